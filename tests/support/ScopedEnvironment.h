// Sets an environment variable (or unsets it, for nullopt) for the life of
// the object, then puts the old value back.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

class TScopedEnvironment {
public:
    TScopedEnvironment(const char* name, const std::optional<std::string>& value) : FName(name)
    {
        if (const char* old = std::getenv(name))
            FOld = old;
        Set(value);
    }
    ~TScopedEnvironment() { Set(FOld); }
    TScopedEnvironment(const TScopedEnvironment&) = delete;
    TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

private:
    void Set(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(FName, value->c_str(), 1);
        else
            ::unsetenv(FName);
    }
    const char* FName;
    std::optional<std::string> FOld;
};
