/*
 * Checks path handling from pure text up to real files. The first tests work on KTString and
 * KTFilePath values and need no disk; the later ones build a temporary folder through the fixture,
 * act on it through KTHFSFilePath, and then look at the result with std::filesystem or the
 * Platform functions, so that a path object's own answers are not the sole evidence. Objects made
 * by the create calls are left to the ScopedPool, while those from KTNewObject or newObject are
 * released by hand or adopted by a KTRef. Tests that change process-wide state, such as the
 * default creator, must put it back before they end.
 */
#include "KTFileTestSupport.h"
#include "KTMemoryCoder.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTResourceFork.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTDate.h"
#include "KTFoundation/Values/KTNumber.h"

#include "Platform/Files/PlatformFileMetadata.h"
#include "Platform/Files/PlatformVolumes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

using Platform::makeFourCharCode;

//==============================================================================
// Path strings

TEST(KTStringPaths, ComponentsAndExtensions)
{
    ScopedPool pool;
    struct Case {
        const char* path;
        const char* last;
        const char* withoutLast;
        const char* extension;
        const char* withoutExtension;
    };
    // The extension is looked for in the last component alone, so "/a/b.c/d" has none although its
    // folder has a dot. A dot that opens or closes a name starts no extension either: ".profile"
    // and "name." come back whole. Without a slash there is no folder to answer, and "a" answers
    // itself; "/" answers an empty string.
    const Case cases[] = {
        {"/a/b.c/d.txt", "d.txt", "/a/b.c", "txt", "/a/b.c/d"},
        {"/a/b.c/d", "d", "/a/b.c", "", "/a/b.c/d"},
        {".profile", ".profile", ".profile", "", ".profile"},
        {"name.", "name.", "name.", "", "name."},
        {"a/", "", "a", "", "a/"},
        {"/a", "a", "/", "", "/a"},
        {"/", "", "", "", "/"},
        {"a", "a", "a", "", "a"},
        {"Song.wav", "Song.wav", "Song.wav", "wav", "Song"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        KTString* path = str(c.path);
        EXPECT_EQ(textOf(path->getLastPathComponent()), c.last);
        EXPECT_EQ(textOf(path->getStringByDeletingLastPathComponent()), c.withoutLast);
        EXPECT_EQ(textOf(path->getFileExtension()), c.extension);
        EXPECT_EQ(textOf(path->getStringByDeletingFileExtension()), c.withoutExtension);
    }
    KTString* plain = str("/a/b.c/d");
    // This compares pointers, not text: with no extension to take off, the receiver itself comes
    // back and no copy is made.
    EXPECT_EQ(plain->getStringByDeletingFileExtension(), plain);
    EXPECT_EQ(plain->getFileExtension(), str("x")->getFileExtension()) << "one shared empty string";
}

TEST(KTStringPaths, AppendingComponents)
{
    ScopedPool pool;
    // One slash is put in when neither side brings one. Slashes already there are not merged, so
    // "a/" and "/b" give "a//b", and an empty side still gets its slash: "" and "b" give "/b".
    const char* cases[][3] = {
        {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"a/", "/b", "a//b"}, {"", "b", "/b"}, {"a", "", "a/"},
    };
    for (auto& c : cases)
        EXPECT_EQ(textOf(str(c[0])->getStringByAppendingLastPathComponent(str(c[1]))), c[2]) << c[0] << " + " << c[1];
    // A null component joins like an empty one and leaves the trailing slash, whereas a null
    // extension adds nothing, not even the dot.
    EXPECT_EQ(textOf(str("a")->getStringByAppendingLastPathComponent(nullptr)), "a/");
    EXPECT_EQ(textOf(str("a")->getStringByAppendingFileExtension(str("txt"))), "a.txt");
    EXPECT_EQ(textOf(str("a")->getStringByAppendingFileExtension(nullptr)), "a");
}

TEST(KTStringPaths, Cropping)
{
    ScopedPool pool;
    KTString* text = str("abcdefghij");
    // The three dots count towards the limit. With 7 allowed, 4 characters of the text remain: the
    // last four, the first four, or two from either end, depending on the mode.
    EXPECT_EQ(textOf(text->getCroppedString(KTTextCroppingHead, 7)), "...ghij");
    EXPECT_EQ(textOf(text->getCroppedString(KTTextCroppingTail, 7)), "abcd...");
    EXPECT_EQ(textOf(text->getCroppedString(KTTextCroppingMiddle, 7)), "ab...ij");
    // With 8 allowed, 5 characters remain, which do not split evenly; the odd one goes to the end,
    // giving "ab" and "ijk".
    EXPECT_EQ(textOf(str("abcdefghijk")->getCroppedString(KTTextCroppingMiddle, 8)), "ab...ijk");
    // A text of 10 characters fits a limit of 10, so the same object is returned.
    EXPECT_EQ(text->getCroppedString(KTTextCroppingTail, 10), text);
    // A mode of 0 switches cropping off, even where the text is far longer than the limit.
    EXPECT_EQ(text->getCroppedString(KTTextCropping(0), 3), text);
    // From 3, where the dots alone use up the limit, to 9, one short of the full text, the result
    // must fill the limit exactly in the three modes.
    for (int max = 3; max < 10; ++max)
        for (KTTextCropping mode : {KTTextCroppingHead, KTTextCroppingMiddle, KTTextCroppingTail})
            EXPECT_EQ(text->getCroppedString(mode, max)->getLength(), max);

    // The limit of 15 covers the whole result, extension included, so the characters for ".wav"
    // are taken from what is left for the stem.
    KTString* cropped = str("A very long recording name.wav")->getCroppedStringByPreservingFileExtension(KTTextCroppingMiddle, 15);
    EXPECT_EQ(cropped->getLength(), 15);
    EXPECT_EQ(textOf(cropped->getFileExtension()), "wav");

    // A column too narrow for the ellipsis keeps the first characters that fit.
    for (KTTextCropping mode : {KTTextCroppingHead, KTTextCroppingMiddle, KTTextCroppingTail}) {
        // Below 3 the mode no longer matters: even cropping at the head keeps "ab" and not the end
        // of the text.
        EXPECT_EQ(textOf(text->getCroppedString(mode, 2)), "ab");
        EXPECT_EQ(textOf(text->getCroppedString(mode, 0)), "");
    }
}

//==============================================================================
// Path operations that need no disk

TEST(KTFilePath, RelativePaths)
{
    ScopedPool pool;
    struct Case {
        const char* base;
        const char* argument;
        const char* expected; // nullptr: nil
    };
    // A leading slash makes the argument replace the base. Otherwise it is walked component by
    // component: "." and empty parts are skipped, ".." drops one. From "/a/b", "../.." arrives at
    // "/", and one more ".." has nothing to drop, which makes the whole result null instead of
    // stopping at the root.
    const Case cases[] = {
        {"/a/b", "../x", "/a/x"},
        {"/", "../x", nullptr},
        {"/a/b", "/a/./b/../c", "/a/c"},
        {"/a/b", "/", "/"},
        {"/a/b", "c//d/", "/a/b/c/d"},
        {"/a/b", "../..", "/"},
        {"/a/b", "../../..", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.argument);
        KTFilePath* result = KTFilePath::createWithPosixPath(str(c.base))->getRelativePath(str(c.argument));
        if (!c.expected)
            EXPECT_EQ(result, nullptr);
        else {
            // A fatal check, because the next lines dereference the result; it ends the test and
            // leaves the remaining cases unrun.
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(textOf(result->getPosixPath()), c.expected);
            // The concrete class is asked for by name, since the static type says KTFilePath
            // whatever the object is.
            EXPECT_TRUE(result->isKindOfClassWithName(KTSTR("KTHFSFilePath")));
        }
    }
}

TEST(KTFilePath, RelativePathsKeepNamesOutsideMacRoman)
{
    ScopedPool pool;
    // The escaped bytes are two characters of three UTF-8 bytes each that MacRoman cannot express.
    // Were the path converted to MacRoman while ".." is resolved, they would be lost, so they
    // stand in a folder that survives into the result.
    KTString* base = KTString::createWithCStringAndEncoding("/a/\xE6\x97\xA5\xE6\x9C\xAC/b", KTStringEncodingUTF8);
    KTFilePath* result = KTFilePath::createWithPosixPath(base)->getRelativePath(str("../c"));
    ASSERT_NE(result, nullptr);
    char* utf8 = result->getPosixPath()->getCStringWithEncoding(KTStringEncodingUTF8);
    EXPECT_STREQ(utf8, "/a/\xE6\x97\xA5\xE6\x9C\xAC/c");
    // The encoded C string belongs to the caller and is freed here. The check above is a non-fatal
    // one, so this line is reached even when the comparison fails.
    KTFree(utf8);
}

TEST(KTFilePath, PathFromOneFolderToAnother)
{
    ScopedPool pool;
    // One ".." is written for each folder to climb, then the way down follows: "/a/b" to "/x/y"
    // climbs two levels and descends through x and y. Equal paths give an empty string. From "/a"
    // to "/a/b" the answer goes by way of the parent, "../a/b", which getRelativePath resolves to
    // "/a/b" again.
    const char* cases[][3] = {
        {"/a/b/c", "/a", "../.."}, {"/a/b", "/x/y", "../../x/y"}, {"/a/b", "/a/b", ""}, {"/a", "/a/b", "../a/b"},
    };
    for (auto& c : cases)
        EXPECT_EQ(textOf(KTFilePath::createWithPosixPath(str(c[0]))->getPosixPathRelativeToFilePath(
                      KTFilePath::createWithPosixPath(str(c[1])))),
            c[2])
            << c[0] << " -> " << c[1];
}

TEST(KTFilePath, FileNamesForStrings)
{
    ScopedPool pool;
    // Slash, colon and backslash are dropped, not replaced, so different strings can end up as the
    // same file name.
    EXPECT_EQ(textOf(KTFilePath::getFilenameForString(str("a/b:c\\d"))), "abcd");
    KTString* clean = str("Take 1");
    // A string with nothing to drop is returned as the same object.
    EXPECT_EQ(KTFilePath::getFilenameForString(clean), clean);
}

TEST(KTFilePath, DirectoriesFollowTheStringRules)
{
    ScopedPool pool;
    // The answers match getStringByDeletingLastPathComponent, including the empty path above "/".
    EXPECT_EQ(textOf(KTFilePath::createWithPosixPath(str("/a"))->getDirectory()->getPosixPath()), "/");
    EXPECT_EQ(textOf(KTFilePath::createWithPosixPath(str("/"))->getDirectory()->getPosixPath()), "");
    // Here the path departs from the string: the string "name" would answer itself, but a path
    // without a slash has no folder and gives null. Callers must check before they chain another
    // call.
    EXPECT_EQ(KTFilePath::createWithPosixPath(str("name"))->getDirectory(), nullptr);
    EXPECT_EQ(textOf(KTFilePath::createWithPosixPath(str("/a/b/c"))->getRootDirectory()->getPosixPath()), "/");
    // The root already ends in a slash, so joining adds none and the result is not "//tmp".
    EXPECT_EQ(textOf(KTFilePath::createWithPosixPath(str("/"))->getSubpath(str("tmp"))->getPosixPath()), "/tmp");
}

TEST(KTFilePath, EqualityAndDescription)
{
    ScopedPool pool;
    KTFilePath* a = KTFilePath::createWithPosixPath(str("/x/Song.wav"));
    EXPECT_TRUE(a->isEqualTo(KTFilePath::createWithPosixPath(str("/x/Song.wav"))));
    EXPECT_FALSE(a->isEqualTo(KTFilePath::createWithPosixPath(str("/x/Other.wav"))));
    // A string with the same text is not equal to the path; the kind of object counts as well as
    // the characters.
    EXPECT_FALSE(a->isEqualTo(str("/x/Song.wav")));
    // Equal paths must have equal hashes, or a path could not be found again as a key in a hashed
    // collection.
    EXPECT_EQ(a->getHash(), KTFilePath::createWithPosixPath(str("/x/Song.wav"))->getHash());
    EXPECT_EQ(textOf(a->getObjectDescription()), "Path to Song.wav");
    EXPECT_EQ(textOf(a->getLastPathComponentWithoutExtension()), "Song");
    // Without a string there is no path object at all, as opposed to one with an empty path.
    EXPECT_EQ(KTFilePath::createWithPosixPath(nullptr), nullptr);
}

TEST(KTFilePath, SortsByNameWithCaseFolded)
{
    ScopedPool pool;
    // In plain byte order "Beta" comes before "alpha", because capital letters have lower codes.
    // Only with case folded does alpha sort first.
    KTFilePath* upper = KTFilePath::createWithPosixPath(str("/z/Beta"));
    KTFilePath* lower = KTFilePath::createWithPosixPath(str("/a/alpha"));
    EXPECT_LT(KTFilePath::compareFilePathsByName(lower, upper, nullptr), 0);
    EXPECT_GT(KTFilePath::compareFilePathsByName(upper, lower, nullptr), 0);
    // Two nulls count as equal, so the comparison can be handed nulls on both sides without being
    // guarded.
    EXPECT_EQ(KTFilePath::compareFilePathsByName(nullptr, nullptr, nullptr), 0);
}

TEST(KTFilePath, ArchivesAsKTFilePathAndDecodesAsHFSPath)
{
    ScopedPool pool;
    KTFilePath* path = KTFilePath::createWithPosixPath(str("/x/Song.wav"));
    // The object's own class is KTHFSFilePath, yet it names KTFilePath as the class to archive.
    // The archive is thus free of the concrete class, and the decoding below has to find its way
    // back.
    EXPECT_EQ(path->getEncodedClassDescription(), KTFilePath::getClassDescriptionOfClass());

    KTRef<KTMemoryCoder> serial = KTRef<KTMemoryCoder>::adopt(KTNewMemoryCoder());
    path->encodeWithCoder(serial.get());
    // One value and one class version make up the whole archived form; adding a second value or
    // raising the version changes what existing archives must match.
    ASSERT_EQ(serial->values.size(), 1u);
    EXPECT_EQ(serial->versions["KTFilePath"], 1);

    // These three calls take the steps of creating an object from its class description by hand:
    // allocate, set up, then fill from the coder. Starting from KTFilePath's description is the
    // point, as that is the class the archive names.
    KTObject* decoded = KTFilePath::getClassDescriptionOfClass()->newObject();
    decoded->_initNewObject();
    decoded->initWithCoder(serial.get());
    // Although the base class was asked for, the object is an exact member of the concrete class,
    // not merely a kind of it.
    EXPECT_TRUE(decoded->isMemberOfClassWithName(KTSTR("KTHFSFilePath")));
    EXPECT_TRUE(decoded->isEqualTo(path));
    // newObject hands over ownership and the pool does not release the object, so the test must.
    decoded->release();
}

TEST(KTFilePath, KeyedCodingUsesThePosixPath)
{
    ScopedPool pool;
    // The argument switches the memory coder to keyed mode, where values are filed under names
    // instead of in sequence.
    KTRef<KTMemoryCoder> keyedCoder = KTRef<KTMemoryCoder>::adopt(KTNewMemoryCoder(true));
    KTMemoryCoder& keyed = *keyedCoder.get();
    KTFilePath* path = KTFilePath::createWithPosixPath(str("/x/Song.wav"));
    // In this mode encodeWithCoder ends by raising KTCodingDoneSignal. That is the normal way out
    // and not a failure, so the call has to be wrapped for the test to go on.
    EXPECT_EQ(exceptionName(KTCatchException([&] { path->encodeWithCoder(&keyed); })), "KTCodingDoneSignal");
    // The key is part of the stored format: renaming it would make existing keyed archives
    // unreadable.
    ASSERT_EQ(keyed.keyed.count("posixPath"), 1u);

    KTHFSFilePath* decoded = KTNewObject<KTHFSFilePath>();
    // Decoding leaves by the same signal, but by then the object is filled, as the comparison with
    // the original shows.
    EXPECT_EQ(exceptionName(KTCatchException([&] { decoded->initWithCoder(&keyed); })), "KTCodingDoneSignal");
    EXPECT_TRUE(decoded->isEqualTo(path));
    decoded->release();

    KTRef<KTMemoryCoder> emptyCoder = KTRef<KTMemoryCoder>::adopt(KTNewMemoryCoder(true));
    KTMemoryCoder& empty = *emptyCoder.get();
    KTHFSFilePath* missing = KTNewObject<KTHFSFilePath>();
    // A coder without the key raises a different exception, which lets callers tell a missing path
    // from the normal end of coding.
    EXPECT_EQ(exceptionName(KTCatchException([&] { missing->initWithCoder(&empty); })), "KTCodingException");
    // After the failed decoding the object holds no path, and encoding it is refused in the same
    // way instead of storing an empty value.
    EXPECT_EQ(exceptionName(KTCatchException([&] { missing->encodeWithCoder(&empty); })), "KTCodingException");
    // Raising from initWithCoder does not give up the object; the reference from KTNewObject still
    // has to be released.
    missing->release();
}

TEST(KTFilePath, ByNameCalls)
{
    ScopedPool pool;
    KTFilePath* path = KTFilePath::createWithPosixPath(str("/x/Song.wav"));
    EXPECT_TRUE(path->respondsToSelector("getPosixPath"));
    EXPECT_FALSE(path->respondsToSelector("noSuchOperation"));
}

//==============================================================================
// Paths on the disk

using KTHFSFilePathTest = TemporaryFolderTest;

TEST_F(KTHFSFilePathTest, APathBecomesValidOnceItsFileExists)
{
    // The same path object is kept through the whole test. It is made before the file exists, so
    // its answers must follow the disk and not what was found at the first question.
    KTHFSFilePath* path = filePath("later.txt");
    EXPECT_FALSE(path->isFile());
    EXPECT_FALSE(path->isDirectory());
    // A missing file answers -1, which keeps it apart from an empty one, whose size is 0.
    EXPECT_EQ(path->getFileSize(), -1);
    write("later.txt", "12345");
    EXPECT_TRUE(path->isFile());
    EXPECT_EQ(path->getFileSize(), 5);
    // And goes back once the file is gone behind its back.
    std::filesystem::remove(this->path("later.txt"));
    // The removal went past the path object, so an earlier positive answer must not be kept
    // without looking again.
    EXPECT_FALSE(path->isFile());
}

TEST_F(KTHFSFilePathTest, SizesBeyondThirtyTwoBitsAreRefusedNotWrapped)
{
    const int fd = ::open(path("big").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // This is 4294967303. Cut to 32 bits it would read as 7, a size that looks perfectly
    // plausible, which is why the narrow calls must refuse.
    const int64_t size = (int64_t(1) << 32) + 7;
    // Setting the length without writing gives a file of more than 4 GiB that takes hardly any
    // disk space where sparse files are supported.
    const bool sparse = ftruncate(fd, off_t(size)) == 0;
    ::close(fd);
    if (!sparse)
        GTEST_SKIP() << "no sparse files here";
    LogCapture log;
    KTHFSFilePath* big = filePath("big");
    EXPECT_EQ(big->getFileSize64(), size);
    EXPECT_EQ(big->getFileSize(), -1);
    // The root folder contains this one file, so the sum over the folder meets the same limit as
    // the file itself.
    EXPECT_EQ(filePath("")->getDirectoryContentSize(), -1);
    EXPECT_EQ(filePath("")->getDirectoryContentSize64(), size);
    // Four questions were asked and two refused; the 64-bit answers must not log anything.
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(KTHFSFilePathTest, TypeAndCreator)
{
    write("a.txt", "x");
    ASSERT_EQ(Platform::setTypeAndCreator(path("a.txt"), {makeFourCharCode("TEXT"), makeFourCharCode("ttxt")}), 0);
    EXPECT_EQ(textOf(filePath("a.txt")->getHFSType()), "TEXT");
    EXPECT_EQ(textOf(filePath("a.txt")->getCreatorTypeString()), "ttxt");

    // A fresh path object, which has not yet looked at the file when its type is set.
    KTHFSFilePath* early = filePath("a.txt");
    early->setHFSType(str("WAVE"));
    // The file on disk still says "TEXT"; setting the type on the object does not write it there,
    // and resolving the path later must not overwrite the value.
    EXPECT_EQ(textOf(early->getHFSType()), "WAVE") << "a type set before resolution wins";

    LogCapture log;
    KTHFSFilePath* wrong = filePath("not-there.txt");
    wrong->setHFSType(str("WAVES"));
    EXPECT_TRUE(log.contains("KTHFSFilePath::setHFSType(WAVES) required 4 chars"));
    // A valid type is set first so that the effect of the next call can be seen.
    wrong->setOSFileType(makeFourCharCode("TEXT"));
    wrong->setHFSType(str("WAVES"));
    // A type of the wrong length is not ignored: the five characters of "WAVES" replace the
    // earlier "TEXT" with four blanks.
    EXPECT_EQ(textOf(wrong->getHFSType()), "    ");
}

TEST_F(KTHFSFilePathTest, BlankCreatorsAnswerTheDefaultCreator)
{
    write("a", "x");
    // The default creator is shared by the whole process, so it is kept here and put back below
    // for the tests that follow.
    const uint32_t saved = KTHFSFilePath::getDefaultCreatorType();
    KTHFSFilePath::setDefaultCreatorType(makeFourCharCode("ZPHR"));
    // The file was written without a creator, and the getter fills in the default in its place.
    EXPECT_EQ(filePath("a")->getOSCreatorType(), makeFourCharCode("ZPHR"));
    KTHFSFilePath* path = filePath("a");
    path->setHFSType(str("TEXT"));
    EXPECT_TRUE(path->applyTypeAndCreator());
    Platform::TypeAndCreator codes;
    // Read through the Platform call and not the path object, to prove that the codes reached the
    // file.
    ASSERT_EQ(Platform::getTypeAndCreator(this->path("a"), codes), 0);
    EXPECT_EQ(codes.type, makeFourCharCode("TEXT"));
    // The creator was not set on the path, so applying the type stored the default creator along
    // with it.
    EXPECT_EQ(codes.creator, makeFourCharCode("ZPHR"));
    KTHFSFilePath::setDefaultCreatorType(saved);
    EXPECT_FALSE(filePath("missing")->applyTypeAndCreator());
}

TEST_F(KTHFSFilePathTest, AlternateNames)
{
    // The first two names that an alternate could take are occupied on purpose.
    write("Song.wav", "x");
    write("Song.wav~", "x");
    write("Song.wav~1", "x");
    KTFilePath* song = filePath("Song.wav");
    // With true the call passes over names in use: "~" and "~1" exist, so "~2" is the first free
    // one. With false it answers "~" without regard to the existing file.
    EXPECT_EQ(textOf(song->getAlternateFilePath(0, true)->getLastPathComponent()), "Song.wav~2");
    EXPECT_EQ(textOf(song->getAlternateFilePath(0, false)->getLastPathComponent()), "Song.wav~");
    // A name without an extension gets a dot before the mark, so "Song" becomes "Song.~".
    EXPECT_EQ(textOf(filePath("Song")->getAlternateFilePath(0, false)->getLastPathComponent()), "Song.~");
    // The original name has 20 characters; the limit of 12 applies to the finished name with its
    // mark, not to the part before it.
    KTString* cropped = filePath("A long recording.wav")->getAlternateFilePath(12, false)->getLastPathComponent();
    EXPECT_LE(cropped->getLength(), 12);
    // A bare name has no folder, as getDirectory() shows, and so no place for an alternate either.
    EXPECT_EQ(KTFilePath::createWithPosixPath(str("name"))->getAlternateFilePath(0, false), nullptr);
}

TEST_F(KTHFSFilePathTest, ListingAndFinding)
{
    write("a", "1");
    std::filesystem::create_directory(path("sub"));
    write("sub/b", "22");
    KTList* content = filePath("")->getDirectoryContent();
    ASSERT_NE(content, nullptr);
    // The listing goes one level deep: "a" and "sub" are counted, "sub/b" is not.
    EXPECT_EQ(content->getCount(), 2);
    // A folder that cannot be listed gives null, while an empty list would mean a folder with
    // nothing in it.
    EXPECT_EQ(filePath("missing")->getDirectoryContent(), nullptr);

    // The receiver lends its last component and the argument its folder. "sub/a" does not exist,
    // but a file named "a" does exist in the folder that holds "a". In the next check nothing
    // named "zzz" lies there, and the answer is null.
    EXPECT_EQ(textOf(filePath("sub/a")->findFileNextTo(filePath("a"))->getPosixPath()), path("a"));
    EXPECT_EQ(filePath("a/zzz")->findFileNextTo(filePath("a")), nullptr);
    // Unlike the listing, the size includes subfolders: 1 byte in "a" and 2 in "sub/b".
    EXPECT_EQ(filePath("")->getDirectoryContentSize(), 3);
}

TEST_F(KTHFSFilePathTest, DecomposedAndComposedNamesReachTheSameFile)
{
    // The accented letter is one code point here and a plain "e" followed by a combining accent
    // below. The two look alike on screen but differ in their bytes.
    KTString* composed = KTString::createWithCStringAndEncoding((path("") + "/caf\xC3\xA9").c_str(), KTStringEncodingUTF8);
    KTString* decomposed = KTString::createWithCStringAndEncoding((path("") + "/cafe\xCC\x81").c_str(), KTStringEncodingUTF8);
    KTFile* file = KTFile::createForWritingAtPath(KTFilePath::createWithPosixPath(composed));
    ASSERT_NE(file, nullptr);
    file->writeInt(7);
    ASSERT_TRUE(file->close());
    // The file was created under the composed name and is asked for under the other, so a lookup
    // by exact bytes alone would miss it.
    EXPECT_TRUE(KTFilePath::createWithPosixPath(decomposed)->isFile());
    // The file bears the name as it was given.
    EXPECT_TRUE(exists("caf\xC3\xA9"));
    // The fixture's exists() asks the file system with the bytes as given. Finding nothing here
    // shows that the lookup adapts to the name on disk and that no second file was made.
    EXPECT_FALSE(exists("cafe\xCC\x81"));
}

TEST_F(KTHFSFilePathTest, CreatingFolderChains)
{
    // None of the three folders exists beforehand, so the call has to make the parents before the
    // last one.
    EXPECT_TRUE(filePath("x/y/z")->createDirectoryPath());
    EXPECT_TRUE(std::filesystem::is_directory(path("x/y/z")));
    EXPECT_TRUE(KTFilePath::createDirectoryPathWithPosixPath(KTStringForSystemText(path("p/q").c_str())));
    EXPECT_TRUE(std::filesystem::is_directory(path("p/q")));

    write("file", "x");
    LogCapture log;
    EXPECT_FALSE(filePath("file")->createDirectoryPath());
    EXPECT_TRUE(log.contains("KTFilePath::createDirectoryPath() failed because path is a file!"));
    // A file in the middle of the chain blocks it just as one at the end does, both here and in
    // the static form.
    EXPECT_FALSE(filePath("file/inner")->createDirectoryPath());
    EXPECT_FALSE(KTFilePath::createDirectoryPathWithPosixPath(KTStringForSystemText(path("file/inner").c_str())));
    // A path that does not start at the root is refused, so no folders appear wherever the process
    // happens to run.
    EXPECT_FALSE(KTFilePath::createWithPosixPath(str("relative/folder"))->createDirectoryPath());

    KTHFSFilePath* existing = filePath("x");
    EXPECT_TRUE(existing->isDirectory());
    // createDirectory() treats an existing folder as a broken precondition and raises an
    // assertion, where createDirectoryPath() reports its failures by returning false.
    EXPECT_EQ(exceptionName(KTCatchException([&] { existing->createDirectory(); })), "KTAssertionException");
}

// A link inside a tree points at a folder outside it, and another loops back:
// walks must neither touch nor count what is outside, and must end.
class KTHFSFilePathTreeTest : public TemporaryFolderTest {
protected:
    void SetUp() override
    {
        // The base goes first, because everything below is built under the root folder it
        // provides.
        TemporaryFolderTest::SetUp();
        std::filesystem::create_directories(path("tree/inner"));
        std::filesystem::create_directories(path("outside"));
        write("tree/a", "1234");
        write("tree/inner/b", "56");
        write("outside/precious", "0123456789");
        // This link lies one level down, so a walk that checks for links only at the top would
        // still follow it.
        std::filesystem::create_directory_symlink(path("outside"), path("tree/inner/link"));
        // Followed blindly, this would lead to tree/loop/loop and on without end.
        std::filesystem::create_directory_symlink(path("tree"), path("tree/loop"));
        std::filesystem::create_symlink(path("outside/precious"), path("tree/fileLink"));
    }
};

TEST_F(KTHFSFilePathTreeTest, SizesSkipLinks)
{
    // The 4 bytes of "a" and the 2 of "inner/b" count. Following the file link would add 10 and
    // give 16.
    EXPECT_EQ(filePath("tree")->getDirectoryContentSize(), 6);
    EXPECT_TRUE(filePath("tree/fileLink")->isLink());
    EXPECT_FALSE(filePath("tree/a")->isLink());
    // The expected path is made canonical because the temporary folder may itself be reached
    // through a link, and the resolved answer would then differ from the plain spelling.
    EXPECT_EQ(textOf(filePath("tree/fileLink")->getLinkOriginal()->getPosixPath()),
        std::filesystem::canonical(path("outside/precious")).string());
}

TEST_F(KTHFSFilePathTreeTest, DeletingATreeLeavesWhatLinksPointAt)
{
    // Asking to empty something that is a file fails and leaves the file where it is.
    EXPECT_FALSE(filePath("tree/a")->deleteDirectoryContent());
    EXPECT_TRUE(exists("tree/a"));
    // The folder is full and contains links, so its contents must go first; the links are removed
    // as entries and not entered.
    EXPECT_TRUE(filePath("tree")->deleteDirectory());
    EXPECT_FALSE(exists("tree"));
    EXPECT_EQ(read("outside/precious"), "0123456789");
}

TEST_F(KTHFSFilePathTreeTest, CopyingATreeCopiesLinksAsLinks)
{
    // The target exists already, so the tree is placed inside it under its own name, as
    // "copy/tree".
    std::filesystem::create_directory(path("copy"));
    EXPECT_TRUE(filePath("tree")->copyToPath(filePath("copy")));
    EXPECT_EQ(read("copy/tree/inner/b"), "56");
    // The loop must arrive as a link. Copying what it points at would descend into the tree again
    // and again.
    EXPECT_TRUE(std::filesystem::is_symlink(path("copy/tree/loop")));
    // A folder cannot be copied into its own subfolder, since the copy would become part of what
    // is still being copied.
    EXPECT_FALSE(filePath("tree")->copyToPath(filePath("tree/inner")));
}

TEST_F(KTHFSFilePathTest, CopyAndMoveKeepTypeCreatorAndResourceFork)
{
    write("song.aif", "sound");
    ASSERT_EQ(Platform::setTypeAndCreator(path("song.aif"), {makeFourCharCode("AIFF"), makeFourCharCode("ZPHR")}), 0);
    // Three arbitrary bytes do not form a valid resource map. They must be carried over as they
    // are, so copying must not depend on parsing the fork.
    ASSERT_EQ(Platform::writeResourceFork(path("song.aif"), {1, 2, 3}), 0);
    std::filesystem::create_directories(path("copies"));
    std::filesystem::create_directories(path("moved"));

    // A fatal check inside a lambda leaves the lambda alone, so the steps after a failed call
    // still run; the trace names the file concerned.
    auto expectMetadata = [&](const std::string& relative) {
        SCOPED_TRACE(relative);
        Platform::TypeAndCreator codes;
        ASSERT_EQ(Platform::getTypeAndCreator(path(relative), codes), 0);
        EXPECT_EQ(codes.type, makeFourCharCode("AIFF"));
        EXPECT_EQ(codes.creator, makeFourCharCode("ZPHR"));
        std::vector<uint8_t> fork;
        ASSERT_EQ(Platform::readResourceFork(path(relative), fork), 0);
        EXPECT_EQ(fork, (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_EQ(read(relative), "sound");
    };
    EXPECT_TRUE(filePath("song.aif")->copyToPath(filePath("copies")));
    expectMetadata("copies/song.aif");
    // Where the target is an existing folder, the file keeps its name inside it; where nothing
    // exists yet, as here, the last component becomes the new name.
    EXPECT_TRUE(filePath("song.aif")->copyToPath(filePath("copies/renamed.aif")));
    expectMetadata("copies/renamed.aif");

    // The object is kept in a variable because the move changes it.
    KTHFSFilePath* moving = filePath("song.aif");
    EXPECT_TRUE(moving->moveToPath(filePath("moved")));
    expectMetadata("moved/song.aif");
    EXPECT_FALSE(exists("song.aif"));
    EXPECT_EQ(textOf(moving->getPosixPath()), path("moved/song.aif")) << "the path follows what it moved";
}

TEST_F(KTHFSFilePathTest, MovesNeverReplaceWhatIsThere)
{
    write("a", "new");
    write("b", "old");
    LogCapture log;
    EXPECT_FALSE(filePath("a")->moveToPath(filePath("b")));
    EXPECT_EQ(read("b"), "old");
    // A refused move must leave both sides intact, so the source is checked as well as the target.
    EXPECT_EQ(read("a"), "new");
    EXPECT_TRUE(filePath("a")->moveToPath(filePath("c")));
    EXPECT_EQ(read("c"), "new");
    EXPECT_FALSE(filePath("missing")->moveToPath(filePath("d")));
}

TEST_F(KTHFSFilePathTest, CopyingAnEmptyFolderIntoAFolder)
{
    std::filesystem::create_directories(path("empty"));
    std::filesystem::create_directories(path("into"));
    EXPECT_TRUE(filePath("empty")->copyToPath(filePath("into")));
    // With no files inside to bring the folder about, the copy has to create it for its own sake.
    EXPECT_TRUE(std::filesystem::is_directory(path("into/empty")));
}

TEST_F(KTHFSFilePathTest, DeletingFilesAndDanglingLinks)
{
    write("a", "x");
    KTHFSFilePath* a = filePath("a");
    EXPECT_TRUE(a->deleteFile());
    // Deleting the same path twice reports false the second time, as there is nothing left to
    // delete.
    EXPECT_FALSE(a->deleteFile());
    EXPECT_FALSE(exists("a"));
    std::filesystem::create_symlink(path("nowhere"), path("dangling"));
    // The link points at nothing, so a check that followed it would call the file missing; the
    // link itself has to be seen and removed.
    EXPECT_TRUE(filePath("dangling")->deleteFile());
    EXPECT_FALSE(exists("dangling"));
}

TEST_F(KTHFSFilePathTest, FreeSpaceIsTheVolumesOwn)
{
    int64_t expected = 0;
    ASSERT_EQ(Platform::getFreeSpace(root, expected), 0);
    // No part of this path exists, yet the answer must be that of the volume where it would be
    // created.
    const int64_t answered = filePath("not/yet/there")->getFreeSpace64();
    // Other processes write meanwhile: close, not equal.
    EXPECT_NEAR(double(answered), double(expected), 64.0 * 1024 * 1024);
    // Free space too large for an int is answered as INT_MAX, unlike file sizes, which answer -1.
    // A caller asking whether something fits still gets a usable number.
    const int narrow = filePath("")->getFreeSpace();
    EXPECT_EQ(narrow, expected > INT_MAX ? INT_MAX : int(expected));
}

TEST_F(KTHFSFilePathTest, AttributesReadAndChange)
{
    write("a", "x");
    KTDictionary* attributes = filePath("a")->getFileAttributes();
    ASSERT_NE(attributes, nullptr);
    ASSERT_NE(attributes->getObjectForKey(KTSTR("KTFilePathUnixPermissions")), nullptr);
    KTDictionary* change = KTDictionary::create();
    // In octal, the leading 0100000 marks a regular file and 0600 lets the owner read and write.
    // The number thus has the form of a full mode, and type bits in it must not disturb the
    // change.
    change->setObjectForKey(KTNumber::createWithIntValue(0100600), KTSTR("KTFilePathUnixPermissions"));
    EXPECT_TRUE(filePath("a")->modifyFileAttributes(change));
    const int mode = static_cast<KTNumber*>(filePath("a")->getFileAttributes()->getObjectForKey(KTSTR("KTFilePathUnixPermissions")))->getIntValue();
    // The mask leaves the nine permission bits, so the file type in the mode does not take part in
    // the comparison.
    EXPECT_EQ(mode & 0777, 0600);
    // Attributes of a missing file are an empty dictionary and not null, so a caller can look up a
    // key without checking first.
    EXPECT_EQ(filePath("missing")->getFileAttributes()->getCount(), 0);
    EXPECT_FALSE(filePath("missing")->modifyFileAttributes(change));
}

TEST_F(KTHFSFilePathTest, TrashTakesTheFileUnderAFreeName)
{
    // Points the trash into the temporary folder, so the user's own trash is not touched. It must
    // be set before the first move and stay until after the second.
    setenv("XDG_DATA_HOME", path("data").c_str(), 1);
    write("Song.wav", "first");
    KTHFSFilePath* first = filePath("Song.wav");
    EXPECT_TRUE(first->moveToRecycler());
    write("Song.wav", "second");
    KTHFSFilePath* second = filePath("Song.wav");
    EXPECT_TRUE(second->moveToRecycler());
    unsetenv("XDG_DATA_HOME");
    EXPECT_FALSE(exists("Song.wav"));
    EXPECT_EQ(read("data/Trash/files/Song.wav"), "first");
    // "Song.wav" is taken in the trash by the first file, so the second gets the "~" mark as in
    // getAlternateFilePath() and replaces nothing.
    EXPECT_EQ(read("data/Trash/files/Song.wav~"), "second");
    // The path object follows the file and takes on its new name.
    EXPECT_EQ(textOf(second->getLastPathComponent()), "Song.wav~");
}

TEST_F(KTHFSFilePathTest, SpecialFolders)
{
    setenv("HOME", root.c_str(), 1);
    EXPECT_EQ(textOf(KTFilePath::homeDirectory()->getPosixPath()), root);
    ASSERT_NE(KTFilePath::temporaryDirectory(), nullptr);
    EXPECT_TRUE(KTFilePath::temporaryDirectory()->isDirectory());
    EXPECT_NE(KTFilePath::applicationDirectory(), nullptr);
    KTList* roots = KTFilePath::getSystemRootPathesOfType(nullptr);
    ASSERT_GT(roots->getCount(), 0);
    EXPECT_EQ(textOf(static_cast<KTFilePath*>(roots->getObjectAtIndex(0))->getPosixPath()), "/");
}

TEST(KTHFSFilePath, FindsAFileOnItsVolumeByNameAndType)
{
    // The search walks a whole volume: a small memory volume keeps it short.
    ScopedPool pool;
    std::string shared;
    std::string pattern = "/dev/shm/ktfind-XXXXXX";
    // The order matters. If /dev/shm is not a volume of its own, the search would walk the larger
    // one it belongs to, so the test stops there; mkdtemp comes last and thus leaves no folder
    // behind when the test is skipped. It writes the final name into the pattern string.
    if (Platform::getVolumeRoot("/dev/shm", shared) != 0 || shared != "/dev/shm" || !mkdtemp(pattern.data()))
        GTEST_SKIP() << "no separate memory volume";
    const std::string folder = pattern;
    std::filesystem::create_directories(folder + "/deep/er");
    // The process number keeps apart the files of test runs going on at the same time, which the
    // search would otherwise meet on the shared volume.
    const std::string name = "zephra-find-" + std::to_string(getpid());
    const std::string file = folder + "/deep/er/" + name;
    std::ofstream(file) << "x";
    ASSERT_EQ(Platform::setTypeAndCreator(file, {makeFourCharCode("ZFND"), Platform::kBlankCode}), 0);
    KTFilePath* start = KTFilePathForSystemPath(folder.c_str());
    KTFilePath* found = start->findFileWithNameAndType(str(name.c_str()), str("ZFND"));
    // The guard lets a failed search show up as "(nil)" in the message instead of dereferencing
    // null.
    EXPECT_EQ(found ? textOf(found->getPosixPath()) : "(nil)", file);
    // The name matches but the type does not, so both must agree for a file to be found. A null
    // type, as in the next check, leaves the name to decide.
    EXPECT_EQ(start->findFileWithNameAndType(str(name.c_str()), str("ZNOT")), nullptr);
    EXPECT_NE(start->findFileWithNameAndType(str(name.c_str()), nullptr), nullptr);
    std::error_code ignored;
    // This folder lies outside the fixture's root, so the test removes it itself. With an error
    // code passed in, a failed removal is not thrown.
    std::filesystem::remove_all(folder, ignored);
}

//==============================================================================
// Dates

TEST_F(KTHFSFilePathTest, DatesAreLocalWallClockTimes)
{
    KTHFSFilePath* path = filePath("dated.txt");
    // Without a file there are no dates to read, and setting one fails without creating the file.
    EXPECT_EQ(path->getModificationDate(), nullptr);
    EXPECT_EQ(path->getCreationDate(), nullptr);
    EXPECT_FALSE(path->setModificationDate(KTDate::createWithTimeIntervalSinceNow(0)));
    write("dated.txt", "x");
    KTDate* modified = path->getModificationDate();
    ASSERT_NE(modified, nullptr);
    // A minute is allowed between writing and asking. An offset by a time zone would be far larger
    // and would show.
    EXPECT_NEAR(modified->getTimeIntervalSinceNow(), 0, 60);
    ASSERT_NE(path->getCreationDate(), nullptr);
    EXPECT_LE(path->getCreationDate()->getAbsoluteTime(), modified->getAbsoluteTime() + 1);

    KTDate* wanted = KTDate::createWithParameters(2007, 3, 5, 14, 7, 9);
    EXPECT_TRUE(path->setModificationDate(wanted));
    // Whole seconds move; the file's fraction of a second stays.
    KTDate* readBack = path->getModificationDate();
    // A centre of 0.5 with a tolerance of 0.5 accepts 0 to 1 second: the kept fraction can put the
    // time read back later than the one set, but not earlier.
    EXPECT_NEAR(readBack->getTimeIntervalSinceDate(wanted), 0.5, 0.5) << "set and read back in local time";
    EXPECT_EQ(textOf(readBack->getObjectDescriptionWithCalendarFormat(KTSTR("%d.%m.%Y %H:%M:%S"), nullptr)), "05.03.2007 14:07:09");
    EXPECT_FALSE(path->setCreationDate(wanted)) << "Linux keeps no settable creation time";
}

TEST(KTFilePath, TheBaseClassKeepsNoDates)
{
    ScopedPool pool;
    LogCapture log;
    // The base class is created directly, without a path, and the KTRef takes over the reference
    // so that it is released at the end.
    KTRef<KTFilePath> path = KTRef<KTFilePath>::adopt(KTNewObject<KTFilePath>());
    EXPECT_EQ(path->getModificationDate(), nullptr);
    // The base class logs and returns false instead of raising, so a subclass without dates shows
    // up in the log and not as a stopped program.
    EXPECT_FALSE(path->setModificationDate(KTDate::createWithTimeIntervalSinceNow(0)));
    EXPECT_TRUE(log.contains("KTFilePath::setModificationDate() should be implemented by all concrete subclasses"));
}

//==============================================================================
// Resources

TEST_F(KTHFSFilePathTest, ResourcesByTypeAndId)
{
    write("res.txt", "data fork");
    KTHFSFilePath* path = filePath("res.txt");
    const uint32_t type = makeFourCharCode("STR ");
    // The file has no resource fork yet; that counts as the resource being absent, not as an
    // error.
    EXPECT_EQ(KTReadDataFromHFSResourceFork(path, type, 128), nullptr);
    KTWriteDataToHFSResourceFork(path, type, 128, KTData::createWithBytes("first", 5));
    KTWriteDataToHFSResourceFork(path, type, 129, KTData::createWithBytes("second", 6));
    KTWriteDataToHFSResourceFork(path, type, 128, KTData::createWithBytes("again", 5));
    // Null data leaves no resource that can be read back, as the check on 130 shows further down.
    KTWriteDataToHFSResourceFork(path, type, 130, nullptr);
    KTData* read = KTReadDataFromHFSResourceFork(path, type, 128);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(read->getBytes()), size_t(read->getLength())), "again")
        << "a resource of the same type and id is replaced";
    // Replacing 128 must rebuild the fork around its neighbour, so 129 is checked for its 6 bytes.
    EXPECT_EQ(KTReadDataFromHFSResourceFork(path, type, 129)->getLength(), 6);
    EXPECT_EQ(KTReadDataFromHFSResourceFork(path, type, 130), nullptr);
    // The id is the same but the type differs; a resource is found by the two together.
    EXPECT_EQ(KTReadDataFromHFSResourceFork(path, makeFourCharCode("snd "), 128), nullptr);

    // A fork of another layout is never overwritten.
    ASSERT_EQ(Platform::writeResourceFork(this->path("res.txt"), {1, 2, 3}), 0);
    EXPECT_EQ(KTReadDataFromHFSResourceFork(path, type, 128), nullptr);
    // Reading a damaged fork merely answers null, but writing raises: building a new fork from one
    // that cannot be parsed would throw away whatever it holds.
    KTException* damaged = KTCatchException([&] {
        KTWriteDataToHFSResourceFork(path, type, 128, KTData::createWithBytes("x", 1));
    });
    EXPECT_EQ(exceptionName(damaged), "KTFileException");
    ASSERT_NE(damaged, nullptr);
    ASSERT_NE(damaged->getReason(), nullptr);
    EXPECT_NE(std::string(damaged->getReason()->getCString()).find(" is damaged: its header is cut short"), std::string::npos)
        << damaged->getReason()->getCString();
    std::vector<uint8_t> fork;
    // Read again after the failed write, to show that it left the bytes as they were.
    ASSERT_EQ(Platform::readResourceFork(this->path("res.txt"), fork), 0);
    EXPECT_EQ(fork, (std::vector<uint8_t>{1, 2, 3}));
    // A resource needs a file to belong to; writing to a missing one raises and does not create
    // it.
    EXPECT_EQ(exceptionName(KTCatchException([&] {
        KTWriteDataToHFSResourceFork(filePath("missing.txt"), type, 1, KTData::createWithBytes("x", 1));
    })), "KTFileException");
}
