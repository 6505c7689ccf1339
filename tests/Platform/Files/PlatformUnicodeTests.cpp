#include "Platform/Files/PlatformUnicode.h"

#include "TemporaryFolder.h"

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

TEST(PlatformUnicode, APathReachesTheSystemAsItsOwnBytes)
{
    EXPECT_TRUE(getPathForUnixFunctions(std::string(kMaximumUnixPathLength, 'a')));
    EXPECT_FALSE(getPathForUnixFunctions(std::string(kMaximumUnixPathLength + 1, 'a')));
    EXPECT_FALSE(getPathForUnixFunctions(std::string("/tmp/a\0b", 8))) << "a zero byte would cut the path short";

    // Nothing exists under these names: each stays as typed, in any form and
    // in any letters, and bytes that are no UTF-8 stay too.
    for (const std::string& name : {std::string("/nonexistent-zephra/caf\u00e9"), std::string("/nonexistent-zephra/cafe\u0301"),
             std::string("/nonexistent-zephra/\u0417\u0430\u043f\u0438\u0441\u044c/\u9332\u97f3.wav"),
             std::string("/nonexistent-zephra/\ufb01le x\u00b2"), std::string("/nonexistent-zephra/caf\xe9")})
        EXPECT_EQ(getPathForUnixFunctions(name), name);
    // 1020 bytes as given stay within the limit, however the letters decompose.
    std::string path(980, 'a');
    for (int i = 0; i < 20; ++i)
        path += "\u00e9";
    ASSERT_EQ(path.size(), 1020u);
    EXPECT_EQ(getPathForUnixFunctions(path), path);
}

using PlatformTesting::writeText;

class PlatformUnicodeFiles : public PlatformTesting::TemporaryFolder {};

TEST_F(PlatformUnicodeFiles, AnExistingFileIsFoundUnderTheNameInEitherForm)
{
    const std::string composed = path("\u00dcber caf\u00e9.zphd");
    const std::string decomposed = path("U\u0308ber cafe\u0301.zphd");
    writeText(composed, "composed");
    EXPECT_EQ(getPathForUnixFunctions(composed), composed);
    EXPECT_EQ(getPathForUnixFunctions(decomposed), composed);

    // A file an earlier build wrote decomposed is found under its composed name.
    const std::string old = path("Mu\u0308sik.wav");
    writeText(old, "old");
    EXPECT_EQ(getPathForUnixFunctions(path("M\u00fcsik.wav")), old);
    // Both forms on disk: each name reaches its own file.
    writeText(path("M\u00fcsik.wav"), "new");
    EXPECT_EQ(getPathForUnixFunctions(path("M\u00fcsik.wav")), path("M\u00fcsik.wav"));
    EXPECT_EQ(getPathForUnixFunctions(old), old);
}

// A folder and the file in it may each be in either form on disk, and the
// user types the whole path in one: every name is found as it is there.
TEST_F(PlatformUnicodeFiles, EachNameAlongAPathIsFoundInTheFormOnDisk)
{
    const std::string composed = "M\u00fcsik";
    const std::string decomposed = "Mu\u0308sik";
    struct {
        std::string folderOnDisk, fileOnDisk, typedFolder, typedFile;
    } const cases[] = {
        {composed, decomposed, composed, composed},
        {composed, decomposed, decomposed, composed},
        {decomposed, composed, composed, composed},
        {decomposed, composed, decomposed, decomposed},
        {decomposed, composed, composed, decomposed},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(std::filesystem::create_directory(path(c.folderOnDisk)));
        const std::string onDisk = path(c.folderOnDisk + "/" + c.fileOnDisk + ".mid");
        writeText(onDisk, "notes");
        EXPECT_EQ(getPathForUnixFunctions(path(c.typedFolder + "/" + c.typedFile + ".mid")), onDisk)
            << c.typedFolder << "/" << c.typedFile;

        // A file to be made goes into the folder that is there, under the name as typed.
        EXPECT_EQ(getPathForUnixFunctions(path(c.typedFolder + "/neu " + c.typedFile + ".wav")),
            path(c.folderOnDisk + "/neu " + c.typedFile + ".wav"));
        // Under a folder found in no form, every name stays as typed.
        const std::string elsewhere = path("fehlt \u00e9/" + c.typedFolder + "/" + c.typedFile + ".mid");
        EXPECT_EQ(getPathForUnixFunctions(elsewhere), elsewhere);
        std::filesystem::remove_all(path(c.folderOnDisk));
    }
}
