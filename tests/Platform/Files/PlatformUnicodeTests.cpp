#include "Platform/Files/PlatformUnicode.h"

#include <gtest/gtest.h>

using namespace Platform;

TEST(PlatformUnicode, CompatibilityDecomposition)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain ascii/path", "plain ascii/path"},
        {"caf\u00e9", "cafe\u0301"},           // precomposed letter splits into base and accent
        {"cafe\u0301", "cafe\u0301"},          // already decomposed stays
        {"\ufb01le", "file"},                  // ligature: a compatibility mapping
        {"\u00c5ngstr\u00f6m", "A\u030angstro\u0308m"},
        {"x\u00b2", "x2"},                     // superscript two
        {"", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(normalizeNFKD(input), expected) << input;
}

TEST(PlatformUnicode, InvalidTextIsRefused)
{
    for (const std::string& bad : {std::string("\xff"), std::string("ab\xc3"), std::string("a\0b", 3)})
        EXPECT_EQ(normalizeNFKD(bad), std::nullopt);
}

TEST(PlatformUnicode, UnixPathLengthIsCountedAfterDecomposition)
{
    EXPECT_TRUE(getPathForUnixFunctions(std::string(kMaximumUnixPathLength, 'a')));
    EXPECT_FALSE(getPathForUnixFunctions(std::string(kMaximumUnixPathLength + 1, 'a')));

    // 1020 bytes as given, 1040 once each of the twenty letters takes three bytes.
    std::string path(980, 'a');
    for (int i = 0; i < 20; ++i)
        path += "\u00e9";
    ASSERT_EQ(path.size(), 1020u);
    EXPECT_FALSE(getPathForUnixFunctions(path));
    EXPECT_EQ(getPathForUnixFunctions("/Users/caf\u00e9"), "/Users/cafe\u0301");
}
