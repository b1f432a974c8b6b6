// What the two recording kit doubles share: the call log and the scripted
// results. Both come from the environment, so the two libraries (loaded
// separately by the binding) write one log in the order of the calls:
//
//   KITDOUBLE_LOG     file to which every call appends one line
//                     "<export> <details>"
//   KITDOUBLE_SCRIPT  "<export>=<r1>,<r2>,...;<export>=..." : the k-th call of
//                     an export returns r(k), the last value repeating; an
//                     export not named returns its success value
//   KITDOUBLE_USERINFO hex text of the 100-byte block px_get_user_data gives
//   KITDOUBLE_CONTEXT_SIZE the digest context size px_get_hash_alg_details
//                     reports, in place of the real one
//
// Everything here is file-local: the doubles must stay free of symbols that
// glibc would keep loaded after dlclose, since a test binary loads and
// unloads several of them in turn.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PxKit.h"

#define KITDOUBLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string EnvText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

[[maybe_unused]] std::string Hex(const void* data, std::size_t length)
{
    static const char digits[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// How often export has been called before, from the log itself, so the
// doubles keep no state of their own between calls.
int PriorCalls(const std::string& exportName)
{
    const std::string path = EnvText("KITDOUBLE_LOG");
    FILE* log = path.empty() ? nullptr : std::fopen(path.c_str(), "r");
    if (!log)
        return 0;
    int count = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, log)) {
        const std::size_t n = exportName.size();
        if (std::strncmp(line, exportName.c_str(), n) == 0 && (line[n] == ' ' || line[n] == '\n'))
            ++count;
    }
    std::fclose(log);
    return count;
}

int32_t ScriptedResult(const std::string& exportName, int32_t success)
{
    const std::string script = EnvText("KITDOUBLE_SCRIPT");
    const std::string key = exportName + "=";
    std::size_t at = 0;
    while (at < script.size()) {
        std::size_t end = script.find(';', at);
        if (end == std::string::npos)
            end = script.size();
        const std::string entry = script.substr(at, end - at);
        if (entry.compare(0, key.size(), key) == 0) {
            const int wanted = PriorCalls(exportName);
            std::size_t pos = key.size();
            int32_t value = success;
            for (int k = 0; pos <= entry.size(); ++k) {
                std::size_t comma = entry.find(',', pos);
                if (comma == std::string::npos)
                    comma = entry.size();
                value = static_cast<int32_t>(std::strtol(entry.substr(pos, comma - pos).c_str(), nullptr, 10));
                if (k == wanted)
                    break;
                pos = comma + 1;
            }
            return value;
        }
        at = end + 1;
    }
    return success;
}

void Record(const std::string& exportName, const std::string& details)
{
    const std::string path = EnvText("KITDOUBLE_LOG");
    FILE* log = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
    if (!log)
        return;
    std::fprintf(log, "%s%s%s\n", exportName.c_str(), details.empty() ? "" : " ", details.c_str());
    std::fclose(log);
}

// Looks up the scripted result, then records the call, so that a script's
// k-th value answers the k-th call.
int32_t Answer(const std::string& exportName, const std::string& details, int32_t success = PX_OK)
{
    const int32_t result = ScriptedResult(exportName, success);
    Record(exportName, details);
    return result;
}

}  // namespace
