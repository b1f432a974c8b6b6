#include "MainMenuBar.h"

#include <QActionEvent>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QStyleOptionMenuItem>

TMainMenuBar::TMainMenuBar(QWidget* parent) : QMenuBar(parent)
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (now == this && old != nullptr && old != this && old->window() == window())
            FReturnTo = old;
    });
}

void TMainMenuBar::actionEvent(QActionEvent* event)
{
    QMenuBar::actionEvent(event);
    if (event->type() != QEvent::ActionAdded)
        return;
    // Queued: Escape sets the bar's keyboard state only after its menu has
    // gone, and Left or Right opens the next menu after this one has.
    if (QMenu* menu = event->action()->menu<QMenu*>())
        connect(menu, &QMenu::aboutToHide, this, &TMainMenuBar::GiveKeyboardBackLater, Qt::UniqueConnection);
}

void TMainMenuBar::focusOutEvent(QFocusEvent* event)
{
    QMenuBar::focusOutEvent(event);
    // Another window came to the front: the bar has left its keyboard state,
    // but stays the control its window gives the focus to when it is back.
    if (event->reason() == Qt::ActiveWindowFocusReason)
        GiveKeyboardBackLater();
}

void TMainMenuBar::keyPressEvent(QKeyEvent* event)
{
    const bool plain = (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier | Qt::ControlModifier)) == 0;
    if (plain && !event->text().isEmpty() && activeAction() == nullptr && !MenuOpen()) {
        GiveKeyboardBack();
        event->accept();
        return;
    }
    QMenuBar::keyPressEvent(event);
}

void TMainMenuBar::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenuBar::initStyleOption(option, action);
    // The style highlights only a title whose menu is open; the one the
    // keyboard is on shows the same.
    if (action == activeAction() && hasFocus() && action->isEnabled())
        option->state |= QStyle::State_Selected | QStyle::State_Sunken;
}

bool TMainMenuBar::MenuOpen() const
{
    for (QAction* action : actions()) {
        if (QMenu* menu = action->menu<QMenu*>(); menu != nullptr && menu->isVisible())
            return true;
    }
    return false;
}

void TMainMenuBar::GiveKeyboardBack()
{
    if (window()->focusWidget() != this || MenuOpen())
        return;
    QWidget* target = FReturnTo;
    if (target != nullptr && target->window() == window() && target->isVisible() && target->isEnabled())
        target->setFocus(Qt::OtherFocusReason);
    else
        clearFocus();
}

void TMainMenuBar::GiveKeyboardBackLater()
{
    QMetaObject::invokeMethod(this, &TMainMenuBar::GiveKeyboardBack, Qt::QueuedConnection);
}
