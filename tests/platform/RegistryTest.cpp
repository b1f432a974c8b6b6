/*
 * Tests a key store of named string values that keeps each key as a folder under a root set by
 * SetRegistryRoot, with lower-cased folder names as the checks on "software" show. Key paths use
 * backslashes, ignore case and start at the open key unless they begin with a backslash. Each
 * fixture test sets a fresh root in SetUp and clears it in TearDown. A sibling folder "outside"
 * with one file is checked afterwards to show that no spelling of a path, planted link or deletion
 * reaches past the store.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Registry.h"

namespace fs = std::filesystem;

class RegistryTest : public ::testing::Test {
protected:
    // The folder is named by process id only, so it is removed first in case an earlier run with
    // the same id left one behind.
    void SetUp() override
    {
        FDir = fs::temp_directory_path() / ("va-registry-" + std::to_string(::getpid()));
        fs::remove_all(FDir);
        fs::create_directories(FDir / "outside");
        std::ofstream(FDir / "outside" / "keep") << "keep";
        SetRegistryRoot((FDir / "registry").string());
    }
    void TearDown() override
    {
        // An empty root sends RegistryRoot back to its default, so no later test inherits this
        // temporary store.
        SetRegistryRoot("");
        fs::remove_all(FDir);
    }
    bool OutsideIntact() const { return fs::exists(FDir / "outside" / "keep"); }

    fs::path FDir;
};

TEST_F(RegistryTest, CreatedKeysKeepTheirValuesAndNamesIgnoreCase)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Ostrel\\Kovacrypt\\Media1", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Ostrel\\Kovacrypt\\Media1");
    // A value holding a NUL (3 bytes), one with an empty name and one whose name has "..", "\" and
    // "/" are all stored and read back exactly, and OutsideIntact shows the odd name made nothing
    // outside the store.
    reg.WriteString("Port", std::string("a\0b", 3));
    reg.WriteString("", "default");
    reg.WriteString("..\\..\\x/y", "odd name");

    TRegistry other;
    // A second, separate TRegistry finds the key and its values under other capitals, so names
    // ignore case and writes are visible to other instances.
    EXPECT_TRUE(other.KeyExists("SOFTWARE\\ostrel\\KOVACRYPT"));
    ASSERT_TRUE(other.OpenKey("software\\ostrel\\kovacrypt\\media1", false));
    EXPECT_EQ(other.ReadString("PORT"), std::string("a\0b", 3));
    EXPECT_EQ(other.ReadString(""), "default");
    EXPECT_EQ(other.ReadString("..\\..\\x/y"), "odd name");
    EXPECT_FALSE(other.ValueExists("missing"));
    EXPECT_EQ(other.ReadString("missing"), "");
    EXPECT_TRUE(OutsideIntact());
}

TEST_F(RegistryTest, OpeningAMissingKeyWithoutCreateFailsAndCreatesNothing)
{
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\Ostrel", false));
    EXPECT_FALSE(reg.HasCurrentKey());
    EXPECT_FALSE(reg.KeyExists("Software"));
    EXPECT_FALSE(fs::exists(FDir / "registry" / "HKEY_CURRENT_USER" / "software"));
}

TEST_F(RegistryTest, RelativePathsStartAtTheOpenKeyAndABackslashAtTheRoot)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Ostrel", true));
    ASSERT_TRUE(reg.OpenKey("Kovacrypt", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Ostrel\\Kovacrypt");
    // A leading backslash resolves from the root whatever key is open.
    EXPECT_TRUE(reg.KeyExists("\\Software\\Ostrel\\Kovacrypt"));
    EXPECT_FALSE(reg.KeyExists("Software"));  // would be ...\Kovacrypt\Software
    ASSERT_TRUE(reg.OpenKey("\\Other", true));
    // A rooted path replaces the whole current path, and CurrentPath is reported without the
    // leading backslash.
    EXPECT_EQ(reg.CurrentPath(), "Other");
    reg.CloseKey();
    // After CloseKey a path without a backslash resolves from the root again.
    EXPECT_TRUE(reg.KeyExists("Software\\Ostrel\\Kovacrypt"));
}

TEST_F(RegistryTest, DeleteKeyRemovesEverythingUnderItAndNothingAbove)
{
    TRegistry reg;
    for (const char* key : {"Software\\Ostrel\\Kovacrypt\\Media1\\Debug", "Software\\Ostrel\\Kovacrypt\\Manager"}) {
        // Rooted on purpose: after the first pass the open key is Media1\Debug, and a relative
        // path would nest the second key under it.
        ASSERT_TRUE(reg.OpenKey(std::string("\\") + key, true));
        reg.WriteString("Level", "3");
    }
    ASSERT_TRUE(reg.OpenKey("\\Software\\Ostrel", false));
    reg.WriteString("Kept", "yes");

    // Deleting Kovacrypt removes both the nested Media1\Debug and its sibling Manager, while the
    // parent's value "Kept" stays readable through the key still open.
    EXPECT_TRUE(reg.DeleteKey("\\Software\\Ostrel\\Kovacrypt"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Ostrel\\Kovacrypt"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Ostrel\\Kovacrypt\\Media1\\Debug"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\Ostrel"));
    EXPECT_EQ(reg.ReadString("Kept"), "yes");
    EXPECT_FALSE(reg.DeleteKey("\\Software\\Ostrel\\Kovacrypt"));  // gone already
}

// No key path, however it is spelt, reaches outside the store or the store itself.
TEST_F(RegistryTest, InvalidKeyPathsNameNoKey)
{
    TRegistry seed;
    ASSERT_TRUE(seed.OpenKey("Software", true));
    // Empty paths, empty parts from trailing or doubled backslashes, "." and ".." parts, names
    // starting with a dot, forward slashes and an embedded NUL are each refused by open, exists
    // and delete alike.
    const std::string paths[] = {
        "", "\\", "Software\\", "Software\\\\Ostrel", "..", "..\\..\\outside", "Software\\..\\..\\..\\outside",
        ".", "Software\\.\\x", ".hidden", "a/b", "../outside", std::string("a\0b", 3),
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        TRegistry reg;
        EXPECT_FALSE(reg.OpenKey(path, true));
        EXPECT_FALSE(reg.HasCurrentKey());
        EXPECT_FALSE(reg.KeyExists(path));
        EXPECT_FALSE(reg.DeleteKey(path));
    }
    EXPECT_TRUE(OutsideIntact());
    EXPECT_TRUE(seed.KeyExists("\\Software"));
    // Only the one valid key was ever made.
    EXPECT_EQ(std::distance(fs::directory_iterator(FDir / "registry" / "HKEY_CURRENT_USER"), {}), 1);
}

TEST_F(RegistryTest, ALinkPlantedInTheStoreIsNotFollowed)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software", true));
    // The link sits where the folder of key Software\Ostrel would be, pointing at the folder
    // outside the store.
    fs::create_directory_symlink(FDir / "outside", FDir / "registry" / "HKEY_CURRENT_USER" / "software" / "ostrel");
    EXPECT_FALSE(reg.KeyExists("\\Software\\Ostrel"));
    EXPECT_FALSE(reg.DeleteKey("\\Software\\Ostrel"));
    // Opening with create through the link fails instead of making a folder inside the link's
    // target.
    EXPECT_FALSE(reg.OpenKey("\\Software\\Ostrel\\Kovacrypt", true));
    EXPECT_TRUE(reg.DeleteKey("\\Software"));  // removes the link, not what it points to
    EXPECT_TRUE(OutsideIntact());
}

TEST_F(RegistryTest, WritingWithoutAnOpenKeyRaises)
{
    TRegistry reg;
    // Writing needs an open key and throws; reading without one just gives an empty string.
    EXPECT_THROW(reg.WriteString("x", "y"), ERegistryException);
    EXPECT_EQ(reg.ReadString("x"), "");
}

TEST(RegistryRootTest, DefaultsToTheUsersConfigurationFolder)
{
    // The environment is process-wide, so both variables are saved here and restored at the end
    // for the tests that follow.
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    SetRegistryRoot("");
    ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(RegistryRoot(), "/tmp/cfg/VelsoraAmbivar/registry");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as XDG says
    ::setenv("HOME", "/home/someone", 1);
    // A relative XDG_CONFIG_HOME is skipped, so the root falls back to HOME plus ".config" and the
    // same program folder.
    EXPECT_EQ(RegistryRoot(), "/home/someone/.config/VelsoraAmbivar/registry");
    SetRegistryRoot("/tmp/elsewhere");
    // A root set explicitly takes precedence over both environment variables.
    EXPECT_EQ(RegistryRoot(), "/tmp/elsewhere");
    SetRegistryRoot("");
    ::setenv("HOME", savedHome.c_str(), 1);
    if (oldXdg)
        ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}
