// The set-up of a test whose actions run over a workspace with the real kit
// of the program folder: a temporary folder whose "registry" holds the user's
// settings, the kit loaded, and every wipe of a temporary key file recorded.
// The test names the workspace it runs on; it is gone before the kit is.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ProgramFolder.h"
#include "RSAManager.h"
#include "Registry.h"
#include "TempFolder.h"
#include "Wipe.h"

template <class TWs>
class TKitWorkspaceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRegistryRoot(Dir.File("registry"));
        RSAManagerInitialize(KIT_PROGRAM_DIR);
        SetWipeStreamOpener([this](const std::string& name, unsigned mode) {
            Wiped.push_back(name);
            return WipeStream(name, mode);
        });
    }
    void TearDown() override
    {
        Ws.reset();
        SetWipeStreamOpener({});
        RSAManagerFinalize();
        SetRegistryRoot("");
        SetProgramFolder("");
    }

    // The stream a recorded wipe overwrites the file through.
    virtual std::unique_ptr<TFlushedFileStream> WipeStream(const std::string& name, unsigned mode)
    {
        return std::make_unique<TFlushedFileStream>(name, mode);
    }

    TTempFolder Dir;
    std::unique_ptr<TWs> Ws;
    std::vector<std::string> Wiped;
};
