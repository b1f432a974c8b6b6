// Runs the binding against the recording kit double in a temporary program
// folder and registry of its own, and reads back the calls the kit saw.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramFolder.h"
#include "RSAManager.h"
#include "Registry.h"

class KitDoubleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "va-keymedia-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
        SetProgramFolder(FDir.string());
        SetRegistryRoot((FDir / "registry").string());
        ::setenv("KITDOUBLE_LOG", LogPath().c_str(), 1);
        for (const char* name : {"KITDOUBLE_SCRIPT", "KITDOUBLE_USERINFO", "KITDOUBLE_CONTEXT_SIZE"})
            ::unsetenv(name);
        RSAManagerInitialize(KitFolder());
    }

    void TearDown() override
    {
        RSAManagerFinalize();
        SetKitWindowHandle(nullptr);
        for (const char* name : {"KITDOUBLE_LOG", "KITDOUBLE_SCRIPT", "KITDOUBLE_USERINFO", "KITDOUBLE_CONTEXT_SIZE"})
            ::unsetenv(name);
        SetProgramFolder("");
        SetRegistryRoot("");
        std::filesystem::remove_all(FDir);
    }

    // The folder whose kit libraries the test binds to.
    virtual std::string KitFolder() const { return KITDOUBLE_RECORDING_DIR; }

    std::string LogPath() const { return (FDir / "kit-calls.log").string(); }
    std::string Folder() const { return FDir.string() + "/"; }

    static void Script(const std::string& script) { ::setenv("KITDOUBLE_SCRIPT", script.c_str(), 1); }
    void ClearCalls() const { std::filesystem::remove(LogPath()); }

    // Every call as logged: "<export> <details>".
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> lines;
        std::ifstream log(LogPath());
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    }

    // The exports called, in order.
    std::vector<std::string> CallNames() const
    {
        std::vector<std::string> names;
        for (const std::string& line : Calls())
            names.push_back(line.substr(0, line.find(' ')));
        return names;
    }

    // The value of "key=" in the first logged call of the export.
    std::string Detail(const std::string& exportName, const std::string& key) const
    {
        for (const std::string& line : Calls()) {
            if (line.substr(0, line.find(' ')) != exportName)
                continue;
            const std::size_t at = line.find(" " + key + "=");
            if (at == std::string::npos)
                return std::string();
            const std::size_t start = at + key.size() + 2;
            return line.substr(start, line.find(' ', start) - start);
        }
        return std::string();
    }

    std::filesystem::path FDir;
};

// Runs body and gives the exception it raised, or fails the test.
template <typename E>
std::string RaisedMessage(const std::function<void()>& body, std::string* className = nullptr)
{
    try {
        body();
    } catch (const E& e) {
        if (className)
            *className = e.ClassName();
        return e.Message();
    } catch (const Exception& e) {
        ADD_FAILURE() << "unexpected " << e.ClassName() << ": " << e.Message();
        return std::string();
    }
    ADD_FAILURE() << "nothing raised";
    return std::string();
}
