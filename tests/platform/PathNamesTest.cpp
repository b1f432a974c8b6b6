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

// The restore reads the folders of a name from these parts and the archive
// refuses a name by them, so an empty part and the last one must not be lost.
TEST(PathNames, PathPartsKeepsEmptyPartsAndTheLastOne)
{
    using Parts = std::vector<std::string>;
    EXPECT_EQ(PathParts(""), Parts{""});
    EXPECT_EQ(PathParts("a"), Parts{"a"});
    EXPECT_EQ(PathParts("/a//b/"), (Parts{"", "a", "", "b", ""}));
    EXPECT_EQ(PathParts("sub/../x"), (Parts{"sub", "..", "x"}));
}

}  // namespace
