// The edit in which a key-file password is typed. It admits only what a
// password may hold: digits and ASCII letters typed one by one, small letters
// turned into capitals, at most 16 of them. Pasting (by key, by the middle
// mouse button or by drag and drop), input-method composition and the
// context menu are all refused; a validator stands behind the key filter so
// that no other route puts anything else in.
//
// What a QLineEdit can and cannot forget: the typed text lives in one
// buffer inside the control, made large enough at the start that typing
// never moves it, which Wipe() overwrites in place before clearing the
// control. The control also keeps an undo list with one entry
// per typed character, which Wipe() empties but whose memory the control
// gives back without overwriting it, and each key event carries its
// character in a short-lived string of its own. Neither can be reached from
// outside the control; they are the limit of what this edit can promise.
#pragma once

#include <cstddef>

#include <QLineEdit>

class TPasswordEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TPasswordEdit(QWidget* parent);
    ~TPasswordEdit() override;

    // Writes the text as single bytes into buffer, followed by a NUL, without
    // making a copy of it on the way; returns the number of characters.
    // size must leave room for the NUL.
    std::size_t CopyTo(char* buffer, std::size_t size) const;

    // Overwrites the control's text in place with NUL characters and leaves
    // the control empty.
    void Wipe();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Leaves the control empty, on a text buffer large enough for any password.
    void GiveRoom();
};
