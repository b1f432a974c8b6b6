// What the fuzz targets over the request road share beyond the scratch
// folder: the kit started over the scratch program folder, and the unsigned
// certificates of one legal name that their storage files hold.
#pragma once

#include <map>
#include <string>

#include <openssl/evp.h>

#include "FuzzFixture.h"
#include "ProgramFolder.h"
#include "RSAManager.h"
#include "Registry.h"
#include "Request.h"
#include "UserInfoBlock.h"

inline std::string Sha256(const std::string& data)
{
    unsigned char out[32];
    unsigned int length = 0;
    Check(EVP_Digest(data.data(), data.size(), out, &length, EVP_sha256(), nullptr) == 1);
    return std::string(reinterpret_cast<char*>(out), 32);
}

// Data files are saved without flushing: an input must cost milliseconds, and
// no test here cuts the power.
inline void StartRoadKit(const TScratch& scratch)
{
    SetRequestFileSync(false);
    SetRegistryRoot(scratch.Root + "registry");
    RSAManagerInitialize(KIT_PROGRAM_DIR);
    SetProgramFolder(scratch.Program);
}

// Certificate 0, 1, 2, ...: blocks of one legal name, told apart by their
// identity texts and their ids.
inline TFixtureCertificate RoadCertificate(int which)
{
    const std::string identity = "01112223330001810000000" + std::to_string(which + 1);
    const std::string id = "{0A1B2C3D-0000-4000-8000-0000000000" + std::string(1, static_cast<char>('A' + which)) + "0}";
    return MakeFixtureCertificate(id, TUserInfoBlock::Make(identity, "ACME LTDA").AsBytes());
}

// One input's start over the road's scratch folder, emptied first: the
// storage file as the fixture holds it, the input as a file on the drive,
// and what each folder holds before the action runs.
struct TRoadRun {
    std::string StoragePath;
    std::string InputPath;
    std::map<std::string, std::string> Outside;
    std::map<std::string, std::string> Drive;
    std::map<std::string, std::string> Program;
};

inline TRoadRun StartRoadRun(const TScratch& scratch, const std::string& storageText, const std::string& inputName,
                             const std::string& input)
{
    scratch.Reset();
    TRoadRun run;
    run.StoragePath = scratch.Program + "STORAGE.1.DAT";
    WriteFile(run.StoragePath, storageText);
    run.InputPath = scratch.Drive + inputName;
    WriteFile(run.InputPath, input);
    run.Outside = Snapshot(scratch.Outside);
    run.Drive = Snapshot(scratch.Drive);
    run.Program = Snapshot(scratch.Program);
    return run;
}
