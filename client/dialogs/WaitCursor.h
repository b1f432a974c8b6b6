// The busy cursor over the whole application while a long step runs. Set
// shows or lifts it, each as often as the step likes; it is lifted in any
// case when this goes, however the step ended.
#pragma once

#include <QApplication>
#include <QCursor>

class TWaitCursor {
public:
    TWaitCursor() = default;
    explicit TWaitCursor(bool busy) { Set(busy); }
    ~TWaitCursor() { Set(false); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

    void Set(bool busy)
    {
        if (busy == FBusy)
            return;
        FBusy = busy;
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }

private:
    bool FBusy = false;
};
