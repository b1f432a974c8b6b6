// A temporary key file in the program folder, written out of a storage file
// or made by the kit for one window action, and never left behind; and the
// failure of a wipe that must wait until the action has shown its own
// message. Every action that holds a key file for a moment uses these two.
#pragma once

#include <exception>
#include <string>
#include <utility>

// A failure held back until the action has shown its own message: a wipe
// that failed on the way out of another failure. Raise passes it on then,
// so that it reaches the general error display after that message, as a
// wipe that fails anywhere else does.
class TPendingFailure {
public:
    // The first failure kept is the one raised.
    void Keep(std::exception_ptr failure);
    void Raise();

private:
    std::exception_ptr FFailure;
};

// The temporary key file is never left behind, whichever way the action goes.
class TTemporaryKeyFile {
public:
    explicit TTemporaryKeyFile(std::string path) : FPath(std::move(path)) {}
    // Reached with the file still there only while another failure leaves
    // the action; that failure is the one reported.
    ~TTemporaryKeyFile();
    TTemporaryKeyFile(const TTemporaryKeyFile&) = delete;
    TTemporaryKeyFile& operator=(const TTemporaryKeyFile&) = delete;

    const std::string& Path() const { return FPath; }
    // Once the action is done with the file: a wipe that fails reaches the
    // caller.
    void Wipe();
    // On the way out of a failure that the action reports with a message of
    // its own: the file goes at once, before the message, and a wipe that
    // fails goes to pending, for the action to raise after the message. A
    // file that is not there has nothing to wipe: the kit fails a key
    // file's making before it writes one as well as after.
    void Discard(TPendingFailure& pending) noexcept;

private:
    std::string FPath;
};
