#include "PathNames.h"

#include <gtest/gtest.h>

namespace {

// The two joins differ only where the folder is the current one: JoinPath
// keeps the folder as written, InFolder takes "." for no folder at all.
TEST(PathNames, JoinPathKeepsTheFolderAsWrittenAndInFolderDropsTheCurrentOne)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* joined;
        const char* inFolder;
    };
    const Case cases[] = {
        {"/home/user", "ENTITY.DAT", "/home/user/ENTITY.DAT", "/home/user/ENTITY.DAT"},
        {"/home/user/", "ENTITY.DAT", "/home/user/ENTITY.DAT", "/home/user/ENTITY.DAT"},
        {"/", "tmp", "/tmp", "/tmp"},
        {"sub", "a", "sub/a", "sub/a"},
        {".", "a", "./a", "a"},
        {"./", "a", "./a", "./a"},
        {"", "a", "a", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " | " + c.name);
        EXPECT_EQ(JoinPath(c.folder, c.name), c.joined);
        EXPECT_EQ(InFolder(c.folder, c.name), c.inFolder);
    }
}

}  // namespace
