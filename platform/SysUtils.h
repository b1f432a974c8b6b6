// The exception root of the program and the platform errors that several
// units raise or catch. Every class can name itself, because the windows
// show "<class name> - <message>" for failures they did not expect.
#pragma once

#include <exception>
#include <string>
#include <vector>
#include <utility>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}

    const std::string& Message() const noexcept { return FMessage; }
    virtual const char* ClassName() const noexcept { return "Exception"; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// Declares an exception class that keeps the constructors of its base and
// reports its own name.
#define DECLARE_EXCEPTION(Name, Base)                                          \
    class Name : public Base {                                                 \
    public:                                                                    \
        using Base::Base;                                                      \
        const char* ClassName() const noexcept override { return #Name; }      \
    }

DECLARE_EXCEPTION(EConvertError, Exception);
DECLARE_EXCEPTION(EOutOfMemory, Exception);
DECLARE_EXCEPTION(EOSError, Exception);
DECLARE_EXCEPTION(EInOutError, Exception);
DECLARE_EXCEPTION(EStreamError, Exception);
DECLARE_EXCEPTION(EFileStreamError, EStreamError);
DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
DECLARE_EXCEPTION(EFCreateError, EFileStreamError);
DECLARE_EXCEPTION(EReadError, EStreamError);
DECLARE_EXCEPTION(EWriteError, EStreamError);

// "<class name> - <message>", the form in which the windows report a caught failure.
std::string DescribeException(const Exception& e);

// The text of the system error errorNumber (errno), in English.
std::string SysErrorMessage(int errorNumber);

// The entry names of a folder in byte order, so that the same folder always
// gives the same list; none when it cannot be read, and then the system's
// reason (errno) in *failure when one is given (0 when it could be read).
std::vector<std::string> FolderEntries(const std::string& folder, int* failure = nullptr);

// Runs a function when the scope ends, however it ends.
template <typename F>
class TAtExit {
public:
    explicit TAtExit(F f) : FFunction(std::move(f)) {}
    ~TAtExit() { FFunction(); }
    TAtExit(const TAtExit&) = delete;
    TAtExit& operator=(const TAtExit&) = delete;

private:
    F FFunction;
};
