// URLs: completing partial input, splitting, queries, file paths, and reading
// file URLs into data. Nothing here touches the network.
#include "KTFileTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTURL.h"

namespace {

// Members of the fixture outlive the test body, so objects a test gets from the create calls can
// be used without releasing them by hand.
class KTURLTest : public TemporaryFolderTest {
protected:
    ScopedPool pool;
};

// Turns a null result into "(nil)", so refused inputs can sit in the same table as completed ones.
std::string urlText(const char* input)
{
    KTURL* url = KTURL::createWithStringValue(str(input));
    return url ? textOf(url->getStringValue()) : "(nil)";
}

// Without an exception this gives "(none)", so a missing raise fails the text search instead of
// dereferencing null.
std::string assertionReason(KTException* e) { return e ? textOf(e->getReason()) : "(none)"; }

} // namespace

TEST_F(KTURLTest, PartialInputIsCompleted)
{
    const struct {
        const char* input;
        const char* url;
    } cases[] = {
        {"/Volumes/Data/a.aif", "file://localhost/Volumes/Data/a.aif"},
        {"//server/share", "file://server/share"},
        {"www.example.org/index.html", "http://www.example.org/index.html"},
        {"WWW.example.org", "http://WWW.example.org"},
        {"weird+scheme://x/y", "weird+scheme://x/y"},
        {"mailto:someone", "(nil)"},
        {"ww", "(nil)"},
        {"web.example.org", "(nil)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlText(c.input), c.url) << c.input;
}

TEST_F(KTURLTest, TooShortInputRaisesTheAssertion)
{
    // "/" has length 1 and fails the condition. "ww" in the table above has length 2, so it passes
    // the assertion and comes back as null instead.
    KTException* failure = KTCatchException([] { KTURL::createWithStringValue(str("/")); });
    EXPECT_NE(assertionReason(failure).find("string && string->getLength() > 1"), std::string::npos);
}

TEST_F(KTURLTest, FileUrlsSplitIntoProtocolDomainAndPath)
{
    KTURL* url = KTURL::createWithStringValue(str("/Volumes/Data/a.aif"));
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(textOf(url->getProtocol()), "file");
    EXPECT_EQ(textOf(url->getDomain()), "localhost");
    EXPECT_EQ(textOf(url->getPath()), "/Volumes/Data/a.aif");
    // Asserted first because getFilePath returns null for URLs that are not file URLs, as the http
    // case in the next test shows.
    ASSERT_NE(url->getFilePath(), nullptr);
    EXPECT_EQ(textOf(url->getFilePath()->getPosixPath()), "/Volumes/Data/a.aif");
}

TEST_F(KTURLTest, ThreeSlashesGiveTheAbsolutePathThatFollows)
{
    // The protocol is recognised in upper case too. The domain between the second and third slash
    // is empty, so the path starts at the third slash.
    KTURL* url = KTURL::createWithStringValue(str("FILE:///tmp/x.txt"));
    ASSERT_NE(url->getFilePath(), nullptr);
    EXPECT_EQ(textOf(url->getFilePath()->getPosixPath()), "/tmp/x.txt");
    EXPECT_EQ(KTURL::createWithStringValue(str("http://host/x"))->getFilePath(), nullptr);
}

TEST_F(KTURLTest, ADomainWithoutPathHasAnEmptyPathAndNoDomain)
{
    KTURL* url = KTURL::createWithStringValue(str("http://example.org"));
    EXPECT_EQ(textOf(url->getPath()), "");
    // With no slash after the domain the path is empty, yet the path name falls back to the text
    // after "://".
    EXPECT_EQ(textOf(url->getPathName()), "example.org");
    // getDomain needs a slash that ends the domain, and raises when the search for it finds
    // nothing. Callers cannot expect an empty string here.
    KTException* failure = KTCatchException([&] { url->getDomain(); });
    EXPECT_NE(assertionReason(failure).find("range.location != KTInvalidCharacterRangeLocation"), std::string::npos);
}

TEST_F(KTURLTest, ArgumentsBecomeAnEncodedQueryInDictionaryOrder)
{
    KTDictionary* arguments = KTDictionary::create();
    // The value comes first and the key second, so this stores "x y" under "a".
    arguments->setObjectForKey(str("x y"), str("a"));
    arguments->setObjectForKey(str("1&2"), str("b"));
    KTURL* url = KTURL::createWithStringValueAndArguments(str("http://host/p"), arguments);
    // The ampersand inside a value must be escaped or it would start a new pair: "1&2" becomes
    // "1", "%26" and "2", which reads as 1%262.
    EXPECT_EQ(textOf(url->getStringValue()), "http://host/p?a=x+y&b=1%262");
    EXPECT_EQ(url->getArguments(), arguments);
    EXPECT_EQ(textOf(url->getPath()), "/p?a=x+y&b=1%262") << "the query stays part of the path";

    // An empty dictionary adds no question mark.
    KTURL* plain = KTURL::createWithStringValueAndArguments(str("http://host/p"), KTDictionary::create());
    EXPECT_EQ(textOf(plain->getStringValue()), "http://host/p");
}

TEST_F(KTURLTest, EncodedQueriesParseBackIntoArguments)
{
    // Four parts give two entries: the second "a" replaces the first, and "junk" has no equals
    // sign and is skipped.
    KTURL* url = KTURL::createWithURLEncodedCString("http://host/p?a=1&b=x%20y&a=3&junk");
    ASSERT_NE(url, nullptr);
    KTDictionary* arguments = url->getArguments();
    ASSERT_NE(arguments, nullptr);
    EXPECT_EQ(arguments->getCount(), 2);
    EXPECT_EQ(textOf(static_cast<KTString*>(arguments->getObjectForKey(str("a")))), "3") << "a later pair wins";
    EXPECT_EQ(textOf(static_cast<KTString*>(arguments->getObjectForKey(str("b")))), "x y");
    // The string is rebuilt from the parsed arguments, not kept from the input: the repeated "a"
    // is gone, "junk" is gone, and the %20 comes back as a plus sign.
    EXPECT_EQ(textOf(url->getStringValue()), "http://host/p?a=3&b=x+y");

    KTURL* simple = KTURL::createWithURLEncodedCString("http://host/p?a=1&b=2");
    EXPECT_EQ(textOf(simple->getStringValue()), "http://host/p?a=1&b=2");
    // Escapes in the path are decoded as well. Without a query the arguments are an empty
    // dictionary, not null.
    KTURL* none = KTURL::createWithURLEncodedCString("http://host/a%20b");
    EXPECT_EQ(textOf(none->getStringValue()), "http://host/a b");
    EXPECT_EQ(none->getArguments()->getCount(), 0);
}

TEST_F(KTURLTest, FilePathsMakeFileUrls)
{
    KTURL* url = KTURL::createWithFilePath(filePath("some file.txt"));
    EXPECT_EQ(textOf(url->getStringValue()), "file://localhost" + path("some file.txt"));
}

TEST_F(KTURLTest, DataReadsFileUrlsAndRefusesEverythingElse)
{
    // The length is given because the text holds a zero byte: 3 + 1 + 3 = 7. Without it the string
    // would end after "abc".
    PlatformTesting::writeText(path("a.bin"), std::string("abc\0def", 7));
    KTData* data = KTData::createWithContentsOfURL(KTURL::createWithFilePath(filePath("a.bin")), nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data->getBytes(), size_t(data->getLength())), std::string("abc\0def", 7));

    LogCapture log;
    EXPECT_EQ(KTData::createWithContentsOfURL(KTURL::createWithFilePath(filePath("missing")), nullptr), nullptr);
    EXPECT_TRUE(log.contains("CFURLCreateDataAndPropertiesFromResource failed with error:-12 for url:file://localhost"
        + path("missing")));
    // A protocol other than file is refused with -11, while a missing file gives -12, so the log
    // tells the two apart.
    EXPECT_EQ(KTData::createWithContentsOfURL(KTURL::createWithStringValue(str("http://127.0.0.1:9/x")), nullptr), nullptr);
    EXPECT_TRUE(log.contains("CFURLCreateDataAndPropertiesFromResource failed with error:-11 for url:http://127.0.0.1:9/x"));
    EXPECT_EQ(KTData::createWithContentsOfURL(nullptr, nullptr), nullptr);
}
