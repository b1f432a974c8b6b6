// The application object: its title (the caption of every plain message box),
// its tag (the restart flag of the main routine) and the one place where a
// failure that leaves an event handler is caught and shown.
#pragma once

#include <functional>
#include <string>

#include <QApplication>

class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);

    // Runs the event and shows whatever it throws as a message box; the
    // program goes on. The last net below RunGuarded: what reaches it has
    // unwound through the toolkit. While prompts are scripted, an unscripted
    // prompt aborts instead, so that a test cannot pass by swallowing it.
    bool notify(QObject* receiver, QEvent* event) override;

    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

private:
    int FTag = 0;
};

// Runs an event handler; a failure it does not catch itself goes to the
// general error display, as in notify. Action handlers are connected through
// it (connect(action, &QAction::triggered, this, Guarded([this] { ... })))
// so that no failure has to unwind through the toolkit's own frames, which
// are not built to pass exceptions on.
void RunGuarded(const std::function<void()>& handler);

template <typename F>
auto Guarded(F handler)
{
    return [handler]() { RunGuarded(handler); };
}

// The application's title; "Velsora Ambivar" until the main routine sets it.
std::string ApplicationTitle();
void SetApplicationTitle(const std::string& title);
