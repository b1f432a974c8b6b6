// A temporary folder and the kit, with the few steps every key-file test
// takes: connect, make a key file, read and write its bytes.
#pragma once

#include "KitLibraries.h"
#include "KitResult.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

// These two passwords are used by the key-file tests; OtherPassword is the replacement in
// change_password calls.
inline const char* const Password = "SENHA2024ABC";
inline const char* const OtherPassword = "OUTRA99SENHA";
inline const std::string Notice = "Aviso: uso regulado por contrato.";

// A user-information block as the client builds one.
inline std::string SampleUserInfo(const std::string& name = "ACME LTDA")
{
    // The block starts as PX_USER_INFO_SIZE zero bytes. replace overwrites in place as long as the
    // text fits, so the block keeps that size.
    std::string block(PX_USER_INFO_SIZE, '\0');
    block.replace(0, 24, "021234567800019500000004");
    // The name starts at byte 32. The default name is 9 bytes, filling bytes 32 to 40.
    block.replace(32, name.size(), name);
    block[72] = '\x80';
    return block;
}

class TKitTest : public ::testing::Test {
protected:
    // The media library's px_on must have resolved, or there is nothing to test.
    void SetUp() override
    {
        ASSERT_NE(kit.on, nullptr);
        // The folder name holds the process id and the test name, so tests and concurrent runs
        // never share files.
        FDir = fs::temp_directory_path() /
               ("va-kit-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder is removed before creation so no files from a run that ended early can leak
        // into this one.
        fs::remove_all(FDir);
        fs::create_directories(FDir);
    }
    void TearDown() override
    {
        // Connections still open are closed before the folder is removed.
        for (int32_t handle : FOpen)
            kit.off(handle);
        fs::remove_all(FDir);
    }

    std::string PathOf(const std::string& name) const { return (FDir / name).string(); }

    // An open connection to the path, closed at the end of the test.
    int32_t Connect(const std::string& path)
    {
        int32_t handle = -1;
        // The handle is recorded even if the connect fails, so TearDown still closes it.
        EXPECT_EQ(kit.on(&handle, PX_MODE_KEY_FILE, path.c_str()), PX_OK);
        FOpen.push_back(handle);
        return handle;
    }
    int32_t ConnectNoMedia()
    {
        int32_t handle = -1;
        EXPECT_EQ(kit.on(&handle, PX_MODE_NO_MEDIA, nullptr), PX_OK);
        FOpen.push_back(handle);
        return handle;
    }
    void Disconnect(int32_t handle)
    {
        EXPECT_EQ(kit.off(handle), PX_OK);
        // Removing the handle from the list keeps TearDown from closing it a second time.
        std::erase(FOpen, handle);
    }

    // Formats and generates a key file as the client's key generation does.
    int32_t Generate(int32_t handle, const char* password = Password,
                     const std::string& userInfo = SampleUserInfo())
    {
        unsigned char seed[PX_SEED_SIZE];
        unsigned char output[PX_GENERATE_OUTPUT_SIZE];
        // The seed comes from the RSA library's GetMouseSeed, whose success result is 1.
        EXPECT_EQ(kit.mouse_seed(0, nullptr, seed), 1);
        // The file is formatted first. A format failure is returned without any attempt to
        // generate.
        int32_t r = kit.format(handle);
        if (r != PX_OK)
            return r;
        // The same password is passed twice, so the confirmation always matches.
        return kit.generate(handle, userInfo.data(), Notice.data(), static_cast<int32_t>(Notice.size()),
                            password, password, seed, output);
    }
    std::string MakeKeyFile(const std::string& name, const char* password = Password)
    {
        const std::string path = PathOf(name);
        // The connection is closed once the file is made, so a test opens its own connection to
        // the finished file.
        int32_t handle = Connect(path);
        EXPECT_EQ(Generate(handle, password), PX_OK);
        Disconnect(handle);
        return path;
    }

    std::string PublicKey(int32_t handle)
    {
        std::string block(PX_PUBLIC_KEY_SIZE, '\0');
        EXPECT_EQ(kit.get_public_key(handle, block.data()), PX_OK);
        return block;
    }
    std::string UserInfo(int32_t handle)
    {
        std::string block(PX_USER_INFO_SIZE, '\0');
        EXPECT_EQ(kit.get_user_data(handle, block.data()), PX_OK);
        return block;
    }

    static std::string ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // A file that does not exist reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteBytes(const std::string& path, const std::string& bytes)
    {
        // The file is truncated first, so shorter contents leave no old tail behind.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    // All tests share one loaded TKitLibraries.
    const TKitLibraries& kit = TKitLibraries::Get();
    fs::path FDir;
    std::vector<int32_t> FOpen;
};
