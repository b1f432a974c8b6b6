// What a killed save or key-file action leaves in the program folder: only
// names of exactly the program's own forms go, overwritten first as a key
// file is; a link goes alone, and every other name, the data files among
// them, stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "ActionLeftovers.h"
#include "FailingWipes.h"
#include "TempFolder.h"
#include "Wipe.h"

namespace fs = std::filesystem;

namespace {

const std::string Guid = "{A1B2C3D4-0000-1111-2222-ABCDEFabcdef}";

TEST(ActionLeftovers, OnlyTheProgramsOwnFormsAreLeftovers)
{
    const struct {
        const char* Name;
        bool Leftover;
    } cases[] = {
        {".~va-save-abcdefghij", true},
        {".~va-save-0123456789", true},
        {".~va-save-a1b2c3d4e5", true},
        {"{A1B2C3D4-0000-1111-2222-ABCDEFABCDEF}.PRI", true},
        {"{a1b2c3d4-0000-1111-2222-abcdefabcdef}.PRI", true},
        // Near misses: another length, letters the random part never has,
        // another prefix, another extension or case of it, a GUID not in
        // braces or not of the GUID's shape, and the other own names.
        {".~va-save-abcdefghi", false},
        {".~va-save-abcdefghijk", false},
        {".~va-save-ABCDEFGHIJ", false},
        {".~va-save-abcde.ghij", false},
        {".~va-save-", false},
        {"~va-save-abcdefghij", false},
        {".~va-restore-abcdefghij", false},
        {".~va-client.lock", false},
        {".~va-journal", false},
        {"{A1B2C3D4-0000-1111-2222-ABCDEFABCDEF}.pri", false},
        {"{A1B2C3D4-0000-1111-2222-ABCDEFABCDEF}.PRI.bak", false},
        {"{A1B2C3D4-0000-1111-2222-ABCDEFABCDEF}", false},
        {"A1B2C3D4-0000-1111-2222-ABCDEFABCDEF.PRI", false},
        {"{A1B2C3D4-0000-1111-2222-ABCDEFABCDEG}.PRI", false},
        {"{A1B2C3D4-0000-1111-2222ABCDEFABCDEF0}.PRI", false},
        {"{A1B2C3D4-0000-1111-2222-ABCDEFABCDEF}x.PRI", false},
        {"CERTIFICADO.PRI", false},
        {".PRI", false},
        {"ENTITY.DAT", false},
        {"STORAGE.1.DAT", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsActionLeftoverName(c.Name), c.Leftover) << c.Name;
}

class ActionLeftoversFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetWipeStreamOpener([this](const std::string& name, unsigned mode) {
            Wiped.push_back(fs::path(name).filename().string());
            return std::make_unique<TFlushedFileStream>(name, mode);
        });
    }
    void TearDown() override { SetWipeStreamOpener({}); }

    TTempFolder Dir;
    std::vector<std::string> Wiped;
};

TEST_F(ActionLeftoversFolder, LeftoversOfBothKindsAreWipedAndNothingElseIsTouched)
{
    // The data files and a killed save's copy of one: the old file is whole.
    Dir.Write("ENTITY.DAT", "[General]\r\nCount=1\r\n");
    Dir.Write("STORAGE.1.DAT", "[General]\r\nMasterKey=" + Guid + "\r\n");
    const std::vector<std::string> leftovers = {".~va-save-0123456789", ".~va-save-abcdefghij", Guid + ".PRI"};
    for (const std::string& name : leftovers)
        Dir.Write(name, "a copy with the sealed key files");
    // A link in a leftover's place names a file elsewhere, and a leftover
    // that is also a live file under another name is that file: each loses
    // this name alone.
    TTempFolder elsewhere;
    elsewhere.Write("kept", "what the link names");
    fs::create_symlink(elsewhere.File("kept"), Dir.File(".~va-save-linklinkli"));
    fs::create_hard_link(Dir.File("STORAGE.1.DAT"), Dir.File(".~va-save-hardlinked"));
    // Names that only look like the program's own, a folder of such a name
    // and one in a subfolder stay.
    const std::vector<std::string> lookAlikes = {".~va-save-ABCDEFGHIJ", ".~va-save-abc", ".~va-client.lock",
                                                 Guid + ".pri", "{" + Guid + "}.PRI", "MEU.PRI", "ENTITY.DAT.bak"};
    for (const std::string& name : lookAlikes)
        Dir.Write(name, "not a leftover: " + name);
    fs::create_directory(Dir.File(".~va-save-afolderfor"));
    Dir.Write(".~va-save-afolderfor/inside", "in a folder");
    fs::create_directory(Dir.File("sub"));
    Dir.Write("sub/.~va-save-0123456789", "in a subfolder");
    Dir.Write("sub/" + Guid + ".PRI", "in a subfolder");
    auto expected = FolderContent(Dir.Path());
    for (const std::string& name : leftovers)
        expected.erase(name);
    expected.erase(".~va-save-linklinkli");
    expected.erase(".~va-save-hardlinked");

    RemoveActionLeftovers(Dir.Path());

    std::sort(Wiped.begin(), Wiped.end());
    EXPECT_EQ(Wiped, leftovers);
    EXPECT_EQ(FolderContent(Dir.Path()), expected);
    EXPECT_EQ(FolderContent(Dir.Path() + "sub").size(), 2u);
    EXPECT_EQ(elsewhere.Read("kept"), "what the link names");
}

TEST_F(ActionLeftoversFolder, AFolderThatCannotBeListedOrAWipeThatFailsStopsNothing)
{
    RemoveActionLeftovers(Dir.File("missing"));
    EXPECT_TRUE(Wiped.empty());

    // The overwrite fails at once; the file is deleted all the same.
    const TFailingWipes failing;
    Dir.Write(Guid + ".PRI", "a key file");
    Dir.Write(".~va-save-0123456789", "a copy");
    RemoveActionLeftovers(Dir.Path());
    EXPECT_TRUE(EntryNames(Dir.Path()).empty());
}

}  // namespace
