/*
 * Checks how paths are split, joined and made absolute, using made-up paths that need not exist.
 */
#include "Platform/Files/PlatformPaths.h"

#include <gtest/gtest.h>

using namespace Platform;

struct PathCase {
    const char* path;
    const char* parent;
    const char* last;
};

TEST(PlatformPaths, ParentAndLastComponent)
{
    // Trailing and doubled slashes do not count: "/a/b/" and "/a//b" split like "/a/b". The root
    // is its own parent and has an empty last part; a path without a slash has the parent ".".
    const PathCase cases[] = {
        {"/a/b", "/a", "b"},   {"/a/b/", "/a", "b"}, {"/a", "/", "a"},  {"/", "/", ""},
        {"name", ".", "name"}, {"a/b", "a", "b"},    {"/a//b", "/a", "b"}, {"", ".", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getParentPath(c.path), c.parent) << c.path;
        EXPECT_EQ(getLastPathComponent(c.path), c.last) << c.path;
    }
}

TEST(PlatformPaths, JoinAddsExactlyOneSlash)
{
    EXPECT_EQ(joinPath("/a", "b"), "/a/b");
    EXPECT_EQ(joinPath("/", "b"), "/b");
    EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
}

TEST(PlatformPaths, AbsolutePathsStayAsGiven)
{
    // The ".." is not folded away, since x could be a link and /x/../y then need not be /y.
    EXPECT_EQ(makeAbsolutePath("/x/../y"), "/x/../y");
    const std::string relative = makeAbsolutePath("some/file");
    EXPECT_EQ(relative.front(), '/');
    EXPECT_TRUE(relative.ends_with("/some/file"));
}
