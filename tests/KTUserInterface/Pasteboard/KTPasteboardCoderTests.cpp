// The pasteboard coders: the choice by type, UTF-8 text, file URLs and archives.
#include "Pasteboard/KTPasteboardTestSupport.h"

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Pasteboard/KTPasteboardCoder.h"

#include <cstdio>
#include <filesystem>

namespace {

// Writes two lower-case digits for a byte, with a space between bytes: C3 A9 becomes "c3 a9". The
// loop variable is unsigned because a negative char would be widened and print as ffffffc3. Four
// characters hold a space, two digits and the terminator.
std::string hex(const std::string& bytes)
{
    std::string text;
    char digits[4];
    for (unsigned char byte : bytes) {
        std::snprintf(digits, sizeof digits, "%s%02x", text.empty() ? "" : " ", byte);
        text += digits;
    }
    return text;
}

// Turns a failed decoding into "(nil)", so that refused URLs can stand in the same table as paths.
std::string posixPathOf(KTObject* object)
{
    KTFilePath* path = KTCast<KTFilePath>(object);
    return path ? utf8Of(path->getPosixPath()) : "(nil)";
}

KTPasteboardCoder* coderFor(const char* type) { return KTPasteboard::getPasteboardCoderForType(ktString(type)); }

} // namespace

TEST_F(PasteboardTest, TheCoderFollowsTheType)
{
    struct Case {
        const char* type;
        const char* classname;
    };
    // The last type is none of the framework's own and shows the fallback to the plain archive
    // coder.
    const Case cases[] = {
        {"KTStringPboardType", "KTStringPasteboardCoder"},
        {"KTPosixPathPboardType", "KTFilePathPasteboardCoder"},
        {"KTClassDescriptionPBoardType", "KTPasteboardKeyCoder"},
        {"TZMelodyPboardType", "KTPasteboardCoder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        KTPasteboardCoder* coder = coderFor(c.type);
        EXPECT_EQ(utf8Of(coder->getClassDescription()->getClassname()), c.classname);
        EXPECT_EQ(coderFor(c.type), coder) << "made once and kept";
    }
    KTRef<KTPasteboardCoder> own = KTRef<KTPasteboardCoder>::adopt(KTNewObject<KTPasteboardKeyCoder>());
    // The loop has already made a coder for this type, so this also shows that registering
    // replaces one in use.
    KTPasteboard::registerPasteboardCoderForType(own.get(), ktString("TZMelodyPboardType"));
    EXPECT_EQ(coderFor("TZMelodyPboardType"), own.get());
    EXPECT_EQ(raisedName(KTCatchException([] { KTPasteboard::getPasteboardCoderForType(nullptr); })), "KTAssertionException");
}

TEST_F(PasteboardTest, TextTravelsAsUTF8WithoutTerminator)
{
    struct Case {
        const char* utf8;
        const char* hexBytes;
    };
    const Case cases[] = {
        {"abc", "61 62 63"},
        {"\xC3\xA9t\xC3\xA9", "c3 a9 74 c3 a9"},
        {"", ""},
    };
    KTPasteboardCoder* coder = coderFor("KTStringPboardType");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        KTString* string = KTString::createWithCStringAndEncoding(c.utf8, KTStringEncodingUTF8);
        KTData* data = coder->getDataForObject(string);
        ASSERT_TRUE(data);
        EXPECT_EQ(hex(bytesOf(data)), c.hexBytes);
        EXPECT_EQ(utf8Of(KTCast<KTString>(coder->getObjectForData(data))), c.utf8);
    }
    // An object of the wrong class is answered with null, while a missing argument raises.
    EXPECT_EQ(coder->getDataForObject(KTNumber::createWithIntValue(3)), nullptr);
    EXPECT_EQ(raisedName(KTCatchException([&] { coder->getDataForObject(nullptr); })), "KTAssertionException");
    EXPECT_EQ(raisedName(KTCatchException([&] { coder->getObjectForData(nullptr); })), "KTAssertionException");
}

TEST_F(PasteboardTest, FilePathsTravelAsFileURLs)
{
    // The space and the plus sign in the name must both survive the trip through a URL.
    const std::filesystem::path existing = std::filesystem::temp_directory_path() / "kt pasteboard+coder.txt";
    { std::FILE* file = std::fopen(existing.c_str(), "w"); ASSERT_TRUE(file); std::fclose(file); }
    KTPasteboardCoder* coder = coderFor("KTPosixPathPboardType");

    KTData* data = coder->getDataForObject(KTFilePathForSystemPath(existing.c_str()));
    ASSERT_TRUE(data);
    // Only the scheme is compared, as the temporary directory differs between machines; the round
    // trip below checks the rest.
    EXPECT_EQ(bytesOf(data).rfind("file://", 0), 0u) << bytesOf(data);
    EXPECT_EQ(posixPathOf(coder->getObjectForData(data)), existing.string());
    EXPECT_EQ(coder->getDataForObject(ktString("/tmp/a")), nullptr) << "a string is not a path";

    struct Case {
        const char* url;
        std::string path;
    };
    // The host "localhost" is accepted like an empty one, and a plus sign stays a plus sign
    // instead of turning into a space. Refused are another scheme, text without a scheme, an
    // escaped zero byte and a URL without a path. The accepted paths need not exist.
    const Case cases[] = {
        {"file:///nowhere/missing%20file.aif", "/nowhere/missing file.aif"},
        {"file://localhost/nowhere/a+b%C3%A9", "/nowhere/a+b\xC3\xA9"},
        {"http://example.com/a", "(nil)"},
        {"x", "(nil)"},
        {"file:///a%00b", "(nil)"},
        {"file://", "(nil)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(posixPathOf(coder->getObjectForData(dataOf(c.url))), c.path);
    }
    std::filesystem::remove(existing);
}

TEST_F(PasteboardTest, ArchiveCodersRoundTripPlainValues)
{
    // The first type gets the plain coder and the second the key coder; both must treat simple
    // values alike.
    for (const char* type : {"TZMelodyPboardType", "KTClassDescriptionPBoardType"}) {
        SCOPED_TRACE(type);
        KTPasteboardCoder* coder = coderFor(type);
        KTList* list = KTList::createWithObjects(ktString("a"), KTNumber::createWithIntValue(7), nullptr);
        KTData* data = coder->getDataForObject(list);
        ASSERT_TRUE(data);
        KTList* back = KTCast<KTList>(coder->getObjectForData(data));
        ASSERT_TRUE(back);
        // Decoding builds a new list, so the values are compared and not the pointers.
        EXPECT_TRUE(back->isEqualTo(list));
        // Bytes that do not decode give null and raise nothing.
        EXPECT_EQ(coder->getObjectForData(dataOf("not an archive")), nullptr);
        // Without a pasteboard and a type the answer is null too, not an assertion.
        EXPECT_EQ(coder->getObjectsFormPasteboardWithType(nullptr, nullptr), nullptr);
    }
}
