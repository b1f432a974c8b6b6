/*
 * Keeps the application title in a function-local static and sends every exception that escapes a
 * guarded handler or Qt's event dispatch to one display routine. Both RunGuarded and notify call
 * ShowCurrentException from inside their catch-all, where it rethrows the active exception and
 * chooses the message by its type.
 */
#include "Application.h"

#include <exception>

#include "Prompts.h"

namespace {

std::string& Title()
{
    static std::string title = "Velsora Ambivar";
    return title;
}

class EUnknownFailure : public std::exception {
public:
    const char* what() const noexcept override { return "Unknown error."; }
};

// Shows whatever the running handler threw. While prompts are scripted an
// unscripted prompt aborts, so that a test cannot pass by swallowing it.
void ShowCurrentException()
{
    try {
        // Rethrows the exception being handled; this is only valid inside a catch block, which
        // both callers provide.
        throw;
    } catch (const EUnscriptedPrompt& e) {
        if (TPrompts::Scripted())
            qFatal("%s", e.what());
        ShowException(e);
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException(EUnknownFailure());
    }
}

} // namespace

void RunGuarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        ShowCurrentException();
    }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    // After a failure the event is reported as not handled.
    return false;
}

std::string ApplicationTitle()
{
    return Title();
}

void SetApplicationTitle(const std::string& title)
{
    Title() = title;
}
