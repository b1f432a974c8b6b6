// The main window's menu bar, which holds the keyboard only while it shows
// that it does.
#pragma once

#include <QMenuBar>
#include <QPointer>

class QStyleOptionMenuItem;

// The toolkit's bar takes every plain letter as a title's mnemonic for as
// long as it has the focus, whatever it shows. Escape on one of its menus
// leaves it with the focus and a current title, which this style draws like
// any other; and a window that opens over it takes the focus from it without
// handing it back to the control that had it, so when that window closes the
// focus comes back to the bar, which then opens "Arquivo" at an "a" and runs
// "Sair" at the "s" after it. Here a closed menu and a window that opens give
// the keyboard back to the control that had it before the bar, and a letter
// that reaches the bar without a title in hand does the same and nothing
// else. Alt pressed and released alone still gives the bar the keyboard, and
// then its current title shows highlighted.
class TMainMenuBar : public QMenuBar {
    Q_OBJECT

public:
    explicit TMainMenuBar(QWidget* parent);

protected:
    void actionEvent(QActionEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;

private:
    bool MenuOpen() const;
    // Unless one of the bar's menus is open, the control that had the focus
    // before the bar gets it back (none: the window itself).
    void GiveKeyboardBack();
    void GiveKeyboardBackLater();

    QPointer<QWidget> FReturnTo;
};
