// Acts on the next modal window once it is shown and active, from inside the
// modal loop that the code under test runs; and presses keys the way the
// keyboard does, into the control that has the focus.
#pragma once

#include <functional>
#include <memory>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

inline void WhenModal(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, action, waited] {
        QWidget* modal = QApplication::activeModalWidget();
        if ((!modal || !modal->isActiveWindow()) && ++*waited < 2000)
            return;
        timer->stop();
        timer->deleteLater();
        if (modal)
            action(modal);
    });
    timer->start();
}

// The keys that press a button from the keyboard besides the space bar:
// Return, and Enter on the numeric keypad.
inline constexpr Qt::Key PressKeys[] = {Qt::Key_Return, Qt::Key_Enter};

inline const char* KeyName(Qt::Key key)
{
    return key == Qt::Key_Enter ? "Enter" : "Return";
}

// Gives widget the focus, as Tab does, and presses key where the focus then
// is, so that a button reached by Tab is pressed as the user presses it. The
// widget's window must be active. False when the focus did not go there.
inline bool PressWithFocusOn(QWidget* widget, Qt::Key key)
{
    widget->setFocus(Qt::TabFocusReason);
    QWidget* focus = QApplication::focusWidget();
    if (focus != widget)
        return false;
    QTest::keyClick(focus, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    return true;
}
