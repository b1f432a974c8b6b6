// The two libraries as files of the program folder: their names, exactly the
// exports of the interface and nothing more, and the seed export.
#include "KitLibraries.h"
#include "KitResult.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

namespace {

// The dynamic symbols a library defines, as the dynamic loader sees them.
std::set<std::string> DefinedDynamicSymbols(const std::string& library)
{
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + library + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name)
            names.insert(name.substr(0, name.find('@')));
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return names;
}

}  // namespace

TEST(KitLibraryFiles, EachLibraryExportsExactlyItsInterface)
{
    const std::set<std::string> media = {
        "px_on", "px_off", "px_format", "px_generate", "px_get_user_data", "px_update_user_data",
        "px_put_certificate", "px_get_public_key", "px_change_password", "px_change_def_int_param",
        "px_sign", "px_get_hash_alg_details", "px_init_hash", "px_cont_hash", "px_end_hash"};
    EXPECT_EQ(DefinedDynamicSymbols(TKitLibraries::PathOf(PX_MEDIA_LIBRARY_NAME)), media);
    EXPECT_EQ(DefinedDynamicSymbols(TKitLibraries::PathOf(PX_RSA_LIBRARY_NAME)),
              std::set<std::string>{"GetMouseSeed"});
}

TEST(KitLibraryFiles, BothLoadFromTheProgramFolderAndResolveEveryExport)
{
    const TKitLibraries& kit = TKitLibraries::Get();
    ASSERT_NE(kit.Media, nullptr);
    ASSERT_NE(kit.Rsa, nullptr);
    // The seed lives in the RSA library only.
    EXPECT_EQ(dlsym(kit.Media, "GetMouseSeed"), nullptr);
    EXPECT_EQ(dlsym(kit.Rsa, "px_on"), nullptr);
}

TEST(KitSeed, FillsAllBytesWithFreshRandomnessAndIgnoresTheWindow)
{
    const TKitLibraries& kit = TKitLibraries::Get();
    unsigned char first[PX_SEED_SIZE] = {};
    unsigned char second[PX_SEED_SIZE] = {};
    int window = 0;
    EXPECT_EQ(kit.mouse_seed(0, &window, first), 1);
    EXPECT_EQ(kit.mouse_seed(0, nullptr, second), 1);
    EXPECT_NE(std::memcmp(first, second, PX_SEED_SIZE), 0);
    // The client refuses a seed whose first ten bytes are zero; so would
    // anyone looking at the last bytes of a seed filled only in part.
    EXPECT_NE(std::memcmp(first + PX_SEED_SIZE - 16, second + PX_SEED_SIZE - 16, 16), 0);
}

TEST(KitSeed, NoBufferIsAFailureNotACrash)
{
    EXPECT_LE(TKitLibraries::Get().mouse_seed(0, nullptr, nullptr), 0);
}
