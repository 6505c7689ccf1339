// XML and old-style ASCII property lists: the writers' exact texts, round trips
// through both forms, files written by Python's plistlib, and readers fed with
// malformed input from outside.
#include "KTFileTestSupport.h"

#include "KTFoundation/Archives/KTPropertyListParser.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Values/KTDate.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sys/wait.h>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Answers "(nil)" for a null string so that failure messages can print any operand. The result is
// built from the byte count, so a zero character inside the text survives.
std::string utf8Of(KTString* string)
{
    if (!string)
        return "(nil)";
    std::vector<unsigned char> bytes = bytesOf(string->getDataWithEncoding(KTStringEncodingUTF8));
    return std::string(bytes.begin(), bytes.end());
}

// Passes the length along instead of relying on a terminator. The cases with a zero character
// inside, such as "a\0b" with length 3, depend on this.
KTString* u8(const std::string& text)
{
    return KTString::createWithCharsAndEncoding(text.data(), int(text.size()), KTStringEncodingUTF8);
}

std::string textOfData(KTData* data)
{
    std::vector<unsigned char> bytes = bytesOf(data);
    return std::string(bytes.begin(), bytes.end());
}

// The folder comes from a macro that the build has to define; the fixture files lie in its plist
// subfolder.
std::string fixturePath(const char* name) { return std::string(KT_TEST_FIXTURES_DIR) + "/plist/" + name; }

KTFilePath* fixture(const char* name) { return KTFilePath::createWithPosixPath(u8(fixturePath(name))); }

// Compares class descriptions by pointer, so an object of a subclass does not count as the class.
// A null object answers false, which lets callers pass unchecked results.
bool isClass(KTObject* object, KTClassDescription* description)
{
    return object && object->getClassDescription() == description;
}

// Equality that a round trip must keep: the same class and the same value. A
// number keeps its kind (boolean, integer, real) and its exact value.
::testing::AssertionResult sameValue(KTObject* expected, KTObject* actual, const std::string& where = "")
{
    // Two nulls count as equal and a single null fails. This has to come first, since the steps
    // below call methods on both objects.
    if (!expected || !actual)
        return expected == actual ? ::testing::AssertionSuccess()
                                  : ::testing::AssertionFailure() << where << ": nil against an object";
    // Past this check both objects have the same class, which is what makes the casts of the
    // actual object below valid after testing the expected one alone.
    if (expected->getClassDescription() != actual->getClassDescription())
        return ::testing::AssertionFailure() << where << ": class " << textOf(expected->getClassDescription()->getClassname())
                                             << " became " << textOf(actual->getClassDescription()->getClassname());
    if (isClass(expected, KTNumber::getClassDescriptionOfClass())) {
        auto* a = static_cast<KTNumber*>(expected);
        auto* b = static_cast<KTNumber*>(actual);
        // Integers of both widths fall into one kind, so a 7 written as an int may come back as a
        // 64-bit 7. A boolean stays apart from the integer 1, and the remaining types count as
        // real, so a float may come back as a double.
        auto kind = [](char type) { return type == 'b' ? 'b' : (type == 'i' || type == 'l') ? 'i' : 'r'; };
        if (kind(a->getCType()) != kind(b->getCType()))
            return ::testing::AssertionFailure() << where << ": number type " << a->getCType() << " became " << b->getCType();
        // Reals must match exactly, without a tolerance, so a writer that drops digits of 0.1
        // fails here. NaN is unequal to itself and needs its own clause. Booleans and integers are
        // compared as 64-bit integers, because a double can't hold the extreme 64-bit values
        // exactly.
        const bool equal = kind(a->getCType()) == 'r'
            ? (a->getDoubleValue() == b->getDoubleValue() || (std::isnan(a->getDoubleValue()) && std::isnan(b->getDoubleValue())))
            : a->getInt64Value() == b->getInt64Value();
        return equal ? ::testing::AssertionSuccess()
                     : ::testing::AssertionFailure() << where << ": " << utf8Of(a->getObjectDescription()) << " became "
                                                     << utf8Of(b->getObjectDescription());
    }
    if (isClass(expected, KTString::getClassDescriptionOfClass())) {
        auto* a = static_cast<KTString*>(expected);
        auto* b = static_cast<KTString*>(actual);
        return a->isEqualTo(b) ? ::testing::AssertionSuccess()
                               : ::testing::AssertionFailure() << where << ": \"" << utf8Of(a) << "\" became \"" << utf8Of(b) << "\"";
    }
    if (isClass(expected, KTData::getClassDescriptionOfClass()))
        return bytesOf(static_cast<KTData*>(expected)) == bytesOf(static_cast<KTData*>(actual))
            ? ::testing::AssertionSuccess()
            : ::testing::AssertionFailure() << where << ": data bytes differ";
    if (isClass(expected, KTList::getClassDescriptionOfClass())) {
        auto* a = static_cast<KTList*>(expected);
        auto* b = static_cast<KTList*>(actual);
        if (a->getCount() != b->getCount())
            return ::testing::AssertionFailure() << where << ": list of " << a->getCount() << " became " << b->getCount();
        // The index is added to the location, so a difference deep inside is reported with its
        // path, for example "XML nested.v[1].x[0]". Counts were compared before, so the index is
        // valid in both lists.
        for (int i = 0; i < a->getCount(); ++i)
            if (auto r = sameValue(a->getObjectAtIndex(i), b->getObjectAtIndex(i), where + "[" + std::to_string(i) + "]"); !r)
                return r;
        return ::testing::AssertionSuccess();
    }
    if (isClass(expected, KTDictionary::getClassDescriptionOfClass())) {
        auto* a = static_cast<KTDictionary*>(expected);
        auto* b = static_cast<KTDictionary*>(actual);
        // Comparing the key lists as lists checks their number and their order too. Two
        // dictionaries with equal pairs in a different order therefore fail, which is how the
        // tests below notice a reader that loses the order.
        if (auto r = sameValue(a->getAllKeys(), b->getAllKeys(), where + " keys"); !r)
            return r;
        for (int i = 0; i < a->getCount(); ++i) {
            KTObject* key = a->getAllKeys()->getObjectAtIndex(i);
            // The key is cast to a string for the location text, so this helper expects
            // dictionaries with string keys.
            if (auto r = sameValue(a->getObjectForKey(key), b->getObjectForKey(key), where + "." + utf8Of(static_cast<KTString*>(key))); !r)
                return r;
        }
        return ::testing::AssertionSuccess();
    }
    // Classes without a branch of their own, such as KTValue and KTDate, are compared by their own
    // isEqualTo.
    return expected->isEqualTo(actual) ? ::testing::AssertionSuccess()
                                       : ::testing::AssertionFailure() << where << ": values differ";
}

// Wraps one value in a dictionary, since the readers used here answer a dictionary root. The value
// comes before its key in the argument list, and nullptr ends the list.
KTDictionary* dictionaryWith(KTObject* value, const char* key = "v")
{
    return KTDictionary::createWithObjectsAndKeys(value, KTString::createWithCString(key), nullptr);
}

bool logContainsPrefix(LogCapture& log, const std::string& prefix)
{
    // The text must stand at the start of a line. A line shorter than the prefix compares unequal,
    // so it needs no length check.
    for (const std::string& line : log.lines())
        if (line.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

class PropertyListTest : public TemporaryFolderTest {};

//==============================================================================
// The writers' texts

TEST_F(PropertyListTest, XMLWriterProducesTheHeaderTabsAndElementForms)
{
    const uint8_t blob[] = {1, 2, 3};
    // Pairs are given as value, then key, and the writer must keep their order. The list holds
    // 5000000000 because it doesn't fit in 32 bits, so a writer that narrows integers would show
    // up.
    KTDictionary* dictionary = KTDictionary::createWithObjectsAndKeys(
        KTSTR("Zephra"), KTSTR("name"),
        KTNumber::createWithIntValue(3), KTSTR("count"),
        KTList::createWithObjects(KTSTR("a"), KTNumber::createWithInt64Value(5000000000LL), nullptr), KTSTR("list"),
        KTDictionary::createWithObjectsAndKeys(KTNumber::createWithDoubleValue(0.5), KTSTR("ratio"), nullptr), KTSTR("sub"),
        KTData::createWithBytes(blob, 3), KTSTR("blob"),
        KTNumber::createWithBoolValue(true), KTSTR("on"),
        KTNumber::createWithBoolValue(false), KTSTR("off"),
        KTSTR("a<b & \"c\" 'd'>"), KTSTR("text"),
        nullptr);
    // Compared byte for byte, so a change in white space alone fails the test. The data element is
    // followed by no line break: the tab of the next key comes directly after it. AQID is Base64
    // for the bytes 1, 2, 3.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>name</key>\n"
        "\t<string>Zephra</string>\n"
        "\t<key>count</key>\n"
        "\t<integer>3</integer>\n"
        "\t<key>list</key>\n"
        "\t<array>\n"
        "\t\t<string>a</string>\n"
        "\t\t<integer>5000000000</integer>\n"
        "\t</array>\n"
        "\t<key>sub</key>\n"
        "\t<dict>\n"
        "\t\t<key>ratio</key>\n"
        "\t\t<real>0.5</real>\n"
        "\t</dict>\n"
        "\t<key>blob</key>\n"
        "\t<data>AQID</data>"
        "\t<key>on</key>\n"
        "\t<true/>\n"
        "\t<key>off</key>\n"
        "\t<false/>\n"
        "\t<key>text</key>\n"
        "\t<string>a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;</string>\n"
        "</dict>\n"
        "</plist>\n";
    EXPECT_EQ(textOfData(dictionary->getXMLData()), expected);
}

TEST_F(PropertyListTest, AsciiWriterProducesTheSeparatorsAndQuoting)
{
    // A number writes the indentation of its level in front of itself, even after "size = ". At
    // level one that is the single tab before the 3.
    EXPECT_EQ(textOfData(dictionaryWith(KTNumber::createWithIntValue(3), "size")->getAsciiPropertyListData()),
        "{\n\tsize = \t3;\n}");

    const uint8_t bytes[] = {1, 2, 3, 4, 0xFF};
    KTDictionary* dictionary = KTDictionary::createWithObjectsAndKeys(
        KTSTR("Zephra"), KTSTR("name"),
        KTList::createWithObjects(KTSTR("a"), KTSTR("42"), KTNumber::createWithIntValue(-5), nullptr), KTSTR("list"),
        KTData::createWithBytes(bytes, 5), KTSTR("data"),
        KTNumber::createWithBoolValue(true), KTSTR("flag"),
        KTSTR("say \"hi\\\""), KTSTR("two words"),
        KTString::getEmptyString(), KTSTR("empty"),
        KTList::createWithObjects(nullptr), KTSTR("none"),
        nullptr);
    // The string "42" is quoted so that it doesn't read back as a number, while -5 stands bare.
    // That number has four tabs, two from the list and two of its own. Data is grouped by four
    // bytes, which leaves ff alone, and an empty list still writes a blank line between its
    // parentheses.
    EXPECT_EQ(textOfData(dictionary->getAsciiPropertyListData()),
        "{\n"
        "\tname = Zephra;\n"
        "\tlist = (\n"
        "\t\ta,\n"
        "\t\t\"42\",\n"
        "\t\t\t\t-5\n"
        "\t);\n"
        "\tdata = < 01020304 ff>;\n"
        "\tflag = \tYES;\n"
        "\t\"two words\" = \"say \\\"hi\\\\\\\"\";\n"
        "\tempty = \"\";\n"
        "\tnone = (\n"
        "\n"
        "\t);\n"
        "}");
}

TEST_F(PropertyListTest, EscapingReplacesTheFiveMarkupCharacters)
{
    // Each character is replaced once. If the ampersand were replaced after the others, the quote
    // would end up as "&amp;quot;" instead of "&quot;".
    EXPECT_EQ(utf8Of(KTDictionary::_getEscapedStringForXMLStream(KTSTR("a\"&'<>b"))), "a&quot;&amp;&apos;&lt;&gt;b");
    // A null string gives an empty one, not an exception.
    EXPECT_EQ(utf8Of(KTDictionary::_getEscapedStringForXMLStream(nullptr)), "");
    // Characters outside ASCII pass through as they are, without numeric references.
    EXPECT_EQ(utf8Of(KTDictionary::_getEscapedStringForXMLStream(u8("\xC3\xA9t\xC3\xA9"))), "\xC3\xA9t\xC3\xA9");
}

TEST_F(PropertyListTest, ValuesAreWrittenTypedUnlessTheSwitchSaysUntyped)
{
    KTValue* point = KTValue::createWithPoint(KTMakePoint(1, 2));
    KTDictionary* dictionary = dictionaryWith(point);
    // The expected texts are taken from the value itself, so this test depends on which form the
    // writers choose and not on how a point is spelled.
    const std::string typed = utf8Of(point->getTypedStringRepresentation());
    const std::string untyped = utf8Of(point->getStringRepresentation());
    EXPECT_NE(textOfData(dictionary->getXMLData()).find("<string>" + typed + "</string>"), std::string::npos);
    EXPECT_NE(textOfData(dictionary->getAsciiPropertyListData()).find("\"" + typed + "\""), std::string::npos);

    // The switch is static and so outlives this test. Both texts are made while it is on, and it
    // is turned off again before anything is checked.
    KTDictionary::setWritesUntypedValueStringRepresentations(true);
    const std::string xml = textOfData(dictionary->getXMLData());
    const std::string ascii = textOfData(dictionary->getAsciiPropertyListData());
    KTDictionary::setWritesUntypedValueStringRepresentations(false);
    EXPECT_NE(xml.find("<string>" + untyped + "</string>"), std::string::npos);
    EXPECT_NE(ascii.find("\"" + untyped + "\""), std::string::npos);
}

TEST_F(PropertyListTest, XMLWriterRaisesForObjectsItHasNoFormFor)
{
    // A number that was created but given no value has no type to write. It fails at a different
    // place than KTNull, an object of a class without an XML form, and the digit at the end of the
    // reason tells the two apart.
    KTNumber* typeless = KTNewObject<KTNumber>();
    // KTNewObject hands over a reference the caller owns. Passing it to the pool keeps the number
    // alive through the loop without a release at the end.
    typeless->autorelease();
    struct Case {
        KTObject* value;
        const char* reason;
    } cases[] = {
        {KTNull::null(), "KTDictionary::_addObjectToXMLStream failed 2"},
        {typeless, "KTDictionary::_addObjectToXMLStream failed 1"},
    };
    for (const Case& c : cases) {
        KTException* exception = KTCatchException([&] { dictionaryWith(c.value)->getXMLData(); });
        ASSERT_NE(exception, nullptr) << c.reason;
        EXPECT_EQ(exceptionName(exception), "KTInternalInconsistencyException");
        EXPECT_EQ(textOf(exception->getReason()), c.reason);
    }
}

TEST_F(PropertyListTest, AsciiWriterLeavesOutWhatItCannotWriteSoTheTextStillParses)
{
    // KTNull is left out in both positions: as a dictionary value it takes its key "gone" with it,
    // and inside the list the neighbours move together to (a, b).
    KTDictionary* dictionary = KTDictionary::createWithObjectsAndKeys(
        KTNull::null(), KTSTR("gone"),
        KTList::createWithObjects(KTSTR("a"), KTNull::null(), KTSTR("b"), nullptr), KTSTR("list"),
        KTSTR("kept"), KTSTR("name"),
        nullptr);
    // createWithXMLData also accepts the ASCII form, so the same call reads back what either
    // writer produced.
    KTDictionary* read = KTDictionary::createWithXMLData(dictionary->getAsciiPropertyListData());
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(sameValue(KTDictionary::createWithObjectsAndKeys(
        KTList::createWithObjects(KTSTR("a"), KTSTR("b"), nullptr), KTSTR("list"), KTSTR("kept"), KTSTR("name"), nullptr), read));
}

//==============================================================================
// Round trips: every value keeps its class and its value in both forms

struct RoundTripCase {
    // Used as the key in the combined test as well as in failure messages, so two cases must not
    // share a name.
    const char* name;
    // A function rather than an object, because the table is initialised before any test runs. The
    // objects come into being when a test calls it, and a second call gives the value anew.
    KTObject* (*make)();
    // What the XML form reads back as where XML 1.0 has no form for a
    // character; nil when it is the value itself.
    KTObject* (*fromXML)() = nullptr;
};

KTObject* bytesFrom(int first, int last)
{
    std::vector<uint8_t> bytes;
    // The range includes its last value. The counter is an int because a byte would wrap from 255
    // to 0 and the loop for bytesFrom(0, 255) would not end.
    for (int b = first; b <= last; ++b)
        bytes.push_back(uint8_t(b));
    return KTData::createWithBytes(bytes.data(), int(bytes.size()));
}

// Many entries are strings that look like something else: "42", "1e5", "YES" and "inf" must come
// back as strings, not as numbers or booleans, and "(KTPoint)1.000000,2.000000" must not become a
// point. Others sit at the edges of a type, such as the smallest 64-bit integer, or are empty. A
// case with a second function expects U+FFFD from XML for characters that form can't hold.
const RoundTripCase kRoundTripCases[] = {
    {"empty string", [] { return (KTObject*)KTString::getEmptyString(); }},
    {"plain word", [] { return (KTObject*)KTSTR("plain_Word9"); }},
    {"digits", [] { return (KTObject*)KTSTR("42"); }},
    {"leading zero digits", [] { return (KTObject*)KTSTR("0042"); }},
    {"decimal text", [] { return (KTObject*)KTSTR("4.5"); }},
    {"negative text", [] { return (KTObject*)KTSTR("-5"); }},
    {"exponent text", [] { return (KTObject*)KTSTR("1e5"); }},
    {"YES text", [] { return (KTObject*)KTSTR("YES"); }},
    {"NO text", [] { return (KTObject*)KTSTR("NO"); }},
    {"inf text", [] { return (KTObject*)KTSTR("inf"); }},
    {"version text", [] { return (KTObject*)KTSTR("1.2.3"); }},
    {"markup", [] { return (KTObject*)KTSTR("<a href=\"x\">&amp;</a> 'q'"); }},
    {"quotes and backslashes", [] { return (KTObject*)KTSTR("say \"hi\" \\ there\\"); }},
    {"outer and double blanks", [] { return (KTObject*)KTSTR("  lead  and   trail  "); }},
    {"line breaks and tabs", [] { return (KTObject*)KTSTR("line\nbreak\ttab\r\nend\n"); }},
    {"only white space", [] { return (KTObject*)KTSTR(" \n\t "); }},
    {"one blank", [] { return (KTObject*)KTSTR(" "); }},
    {"control characters", [] { return (KTObject*)u8(std::string("a\x01" "b\x1F" "c\x7F", 6)); },
        [] { return (KTObject*)u8("a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\x7F"); }},
    {"zero character", [] { return (KTObject*)u8(std::string("a\0b", 3)); },
        [] { return (KTObject*)u8("a\xEF\xBF\xBD" "b"); }},
    {"non-characters", [] { return (KTObject*)u8("\xEF\xBF\xBE" "x" "\xEF\xBF\xBF"); },
        [] { return (KTObject*)u8("\xEF\xBF\xBD" "x" "\xEF\xBF\xBD"); }},
    {"non-ASCII", [] { return (KTObject*)u8("\xC3\xA9\xE2\x98\x83 \xF0\x9F\x8E\xB9 \xEF\xBB\xBF" "bom"); }},
    {"CDATA end inside", [] { return (KTObject*)KTSTR("]]> and <![CDATA["); }},
    {"text of a whole point", [] { return (KTObject*)KTSTR("(KTPoint)1.000000,2.000000"); }},
    {"text of a whole range with quotes", [] { return (KTObject*)KTSTR("(KTRange)3,'9'\"\\"); }},
    {"text of a character", [] { return (KTObject*)KTSTR("(KTChar)x"); }},
    {"text like a rectangle", [] { return (KTObject*)KTSTR("(KTRect)yes"); }},
    {"int", [] { return (KTObject*)KTNumber::createWithIntValue(7); }},
    {"negative int", [] { return (KTObject*)KTNumber::createWithIntValue(-5); }},
    {"largest int", [] { return (KTObject*)KTNumber::createWithIntValue(2147483647); }},
    {"64-bit int", [] { return (KTObject*)KTNumber::createWithInt64Value(5000000000LL); }},
    {"smallest 64-bit int", [] { return (KTObject*)KTNumber::createWithInt64Value(std::numeric_limits<int64_t>::min()); }},
    {"double tenth", [] { return (KTObject*)KTNumber::createWithDoubleValue(0.1); }},
    {"whole double", [] { return (KTObject*)KTNumber::createWithDoubleValue(3.0); }},
    {"huge double", [] { return (KTObject*)KTNumber::createWithDoubleValue(1e300); }},
    {"tiny double", [] { return (KTObject*)KTNumber::createWithDoubleValue(-2.5e-300); }},
    {"infinity", [] { return (KTObject*)KTNumber::createWithDoubleValue(-std::numeric_limits<double>::infinity()); }},
    {"float tenth", [] { return (KTObject*)KTNumber::createWithFloatValue(0.1f); }},
    {"true", [] { return (KTObject*)KTNumber::createWithBoolValue(true); }},
    {"false", [] { return (KTObject*)KTNumber::createWithBoolValue(false); }},
    {"empty data", [] { return (KTObject*)KTData::createWithSize(0); }},
    {"high bytes", [] { return bytesFrom(0x80, 0xFF); }},
    {"five bytes", [] { return bytesFrom(0, 4); }},
    {"point", [] { return (KTObject*)KTValue::createWithPoint(KTMakePoint(1.5f, -2)); }},
    {"rect", [] { return (KTObject*)KTValue::createWithRect(KTMakeRect(0, 1, 100, 20)); }},
    {"range", [] { return (KTObject*)KTValue::createWithRange(KTMakeRange(3, 9)); }},
    {"empty list", [] { return (KTObject*)KTList::createWithObjects(nullptr); }},
    {"empty dictionary", [] { return (KTObject*)KTDictionary::create(); }},
    {"nested", [] {
         // Puts a dictionary inside a list inside a dictionary, with a key that contains a blank
         // and a key that is empty, so both writers must quote or mark keys as carefully as
         // values.
         return (KTObject*)KTList::createWithObjects(KTSTR("a"),
             KTDictionary::createWithObjectsAndKeys(KTList::createWithObjects(KTNumber::createWithIntValue(1), nullptr),
                 KTSTR("inner key"), KTSTR("x"), KTSTR(""), nullptr),
             KTList::createWithObjects(nullptr), nullptr);
     }},
};

TEST_F(PropertyListTest, EveryValueRoundTripsThroughBothForms)
{
    for (const RoundTripCase& c : kRoundTripCases) {
        // One dictionary is written in both forms, so a writer that changed what it writes would
        // disturb the second half.
        KTDictionary* original = dictionaryWith(c.make());
        KTDictionary* fromXML = KTDictionary::createWithXMLData(original->getXMLData());
        // For "zero character" the XML result must be "a", U+FFFD, "b", while the ASCII form below
        // must give back the zero itself. The location text names both the form and the case.
        EXPECT_TRUE(sameValue(c.fromXML ? dictionaryWith(c.fromXML()) : original, fromXML, std::string("XML ") + c.name));
        KTDictionary* fromAscii = KTDictionary::createWithXMLData(original->getAsciiPropertyListData());
        EXPECT_TRUE(sameValue(original, fromAscii, std::string("ASCII ") + c.name));
    }
}

TEST_F(PropertyListTest, AllValuesTogetherKeepTheirKeyOrder)
{
    // Two dictionaries are filled in step with the same keys. They differ only in the cases whose
    // characters XML replaces, so the first serves as the ASCII expectation and the second as the
    // XML one.
    KTDictionary* original = KTDictionary::create();
    KTDictionary* expectedFromXML = KTDictionary::create();
    for (const RoundTripCase& c : kRoundTripCases) {
        original->setObjectForKey(c.make(), KTString::createWithCString(c.name));
        expectedFromXML->setObjectForKey(c.fromXML ? c.fromXML() : c.make(), KTString::createWithCString(c.name));
    }
    // A key with blanks at both ends, quotes and a character outside ASCII. It must be quoted and
    // escaped in the ASCII form, and keep its outer blanks in XML although the reader condenses
    // white space by default here.
    original->setObjectForKey(KTSTR("key value"), u8(" key with \"quotes\" and \xC3\xA9 "));
    expectedFromXML->setObjectForKey(KTSTR("key value"), u8(" key with \"quotes\" and \xC3\xA9 "));
    // sameValue compares the key lists in order, so a reader that sorted or hashed its keys would
    // fail even with each value intact.
    EXPECT_TRUE(sameValue(expectedFromXML, KTDictionary::createWithXMLData(original->getXMLData()), "XML"));
    EXPECT_TRUE(sameValue(original, KTDictionary::createWithXMLData(original->getAsciiPropertyListData()), "ASCII"));
}

TEST_F(PropertyListTest, RoundTripsKeepWhiteSpaceWhetherOrNotTheReaderCondensesIt)
{
    KTDictionary* original = dictionaryWith(KTSTR("  a \n\n b  "));
    // The switch is static, so it is reset straight after the read. The XML is also written while
    // it is on, because getXMLData runs inside this stretch.
    KTDictionary::setAllowWhiteSpacesInXML(true);
    KTDictionary* read = KTDictionary::createWithXMLData(original->getXMLData());
    KTDictionary::setAllowWhiteSpacesInXML(false);
    EXPECT_TRUE(sameValue(original, read));
}

//==============================================================================
// Property lists written by another program

TEST_F(PropertyListTest, ReadsEveryValueTypeThatPlistlibWrites)
{
    KTDictionary* read = KTDictionary::createWithXMLFilePath(fixture("plistlib_types.plist"));
    ASSERT_NE(read, nullptr);
    // Answers null for a missing key, which sameValue then reports as null against an object
    // instead of crashing.
    auto value = [&](const char* key) { return read->getObjectForKey(u8(key)); };
    EXPECT_TRUE(sameValue(u8("Soundbank \xC3\xA9\xC3\xA8 \xE2\x98\x83 \xF0\x9F\x8E\xB9"), value("Name")));
    // The leading zeros would be lost if the text of a string element were read as a number.
    EXPECT_TRUE(sameValue(KTSTR("0042"), value("Digits")));
    EXPECT_TRUE(sameValue(KTSTR("YES"), value("Yes")));
    EXPECT_TRUE(sameValue(KTNumber::createWithBoolValue(true), value("Enabled")));
    EXPECT_TRUE(sameValue(KTNumber::createWithBoolValue(false), value("Disabled")));
    EXPECT_TRUE(sameValue(KTNumber::createWithIntValue(7), value("Count")));
    EXPECT_TRUE(sameValue(KTNumber::createWithIntValue(-12), value("Negative")));
    // This is two to the power of 40, so it comes back whole only if the reader goes beyond 32
    // bits.
    EXPECT_TRUE(sameValue(KTNumber::createWithInt64Value(1099511627776LL), value("Big")));
    EXPECT_TRUE(sameValue(KTNumber::createWithDoubleValue(0.1), value("Ratio")));
    EXPECT_TRUE(sameValue(KTNumber::createWithDoubleValue(1e300), value("Huge")));
    // Base64 broken into indented lines.
    EXPECT_TRUE(sameValue(bytesFrom(0, 255), value("Blob")));
    EXPECT_TRUE(sameValue(KTData::createWithSize(0), value("Empty")));
    // The mixed list checks that the types stay distinct side by side: the integer 1, the real 2.5
    // and the boolean true differ in kind for sameValue.
    EXPECT_TRUE(sameValue(KTList::createWithObjects(KTSTR("a"), KTNumber::createWithIntValue(1),
                              KTNumber::createWithDoubleValue(2.5),
                              KTList::createWithObjects(KTNumber::createWithBoolValue(true), nullptr),
                              KTDictionary::create(), nullptr),
        value("List")));
    KTDictionary* inner = static_cast<KTDictionary*>(
        static_cast<KTDictionary*>(value("Nested"))->getObjectForKey(KTSTR("Inner")));
    EXPECT_TRUE(sameValue(KTSTR("value & <escaped> \"text\""), inner->getObjectForKey(KTSTR("Deep"))));
    // White space arrives condensed while the reader condenses it.
    EXPECT_TRUE(sameValue(KTSTR("two spaces"), value("Spaces")));
    // The file has a line break between "first line" and "second" and a tab before the last
    // "line"; each has become one blank. The next test reads the same entries uncondensed.
    EXPECT_TRUE(sameValue(KTSTR("first line second line"), value("Lines")));
    EXPECT_TRUE(sameValue(KTString::getEmptyString(), value("EmptyString")));
    // An empty key is a key like any other and must not be dropped.
    EXPECT_TRUE(sameValue(KTSTR("empty key"), value("")));
    // A date arrives as a date with the calendar fields written.
    EXPECT_TRUE(sameValue(KTDate::createWithParameters(2024, 1, 2, 3, 4, 5), value("When")));
}

TEST_F(PropertyListTest, PlistlibWhiteSpaceArrivesWholeWhenAllowed)
{
    // Reading happens between the two calls, and the switch is off again before the ASSERT, which
    // could otherwise leave the function with it still on.
    KTDictionary::setAllowWhiteSpacesInXML(true);
    KTDictionary* read = KTDictionary::createWithXMLFilePath(fixture("plistlib_types.plist"));
    KTDictionary::setAllowWhiteSpacesInXML(false);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(sameValue(KTSTR("  two  spaces  "), read->getObjectForKey(KTSTR("Spaces"))));
    EXPECT_TRUE(sameValue(KTSTR("first line\nsecond\tline"), read->getObjectForKey(KTSTR("Lines"))));
    // The line breaks and indentation inside the Base64 text are now handed on as well, so the
    // decoder has to skip them itself.
    EXPECT_TRUE(sameValue(bytesFrom(0, 255), read->getObjectForKey(KTSTR("Blob"))));
}

TEST_F(PropertyListTest, PlistlibFilesKeepTheirKeyOrderAndAnArrayRootReadsAsNil)
{
    KTDictionary* read = KTDictionaryWithXMLFilePath(fixture("plistlib_unsorted.plist"));
    ASSERT_NE(read, nullptr);
    // zeta, alpha, mid is neither sorted nor reversed, so the order can't come out right by
    // accident.
    EXPECT_TRUE(sameValue(KTList::createWithObjects(KTSTR("zeta"), KTSTR("alpha"), KTSTR("mid"), nullptr), read->getAllKeys()));
    // The file is well formed, but its root is an array and the function answers a dictionary, so
    // the result is null.
    EXPECT_EQ(KTDictionaryWithXMLFilePath(fixture("plistlib_array_root.plist")), nullptr);
}

//==============================================================================
// Readers on malformed input: nil, a reason in the log, never an exception

struct MalformedCase {
    const char* name;
    // Holds its text by value because several cases are put together at run time and run to more
    // than a megabyte.
    std::string text;
    const char* logPrefix; // nullptr: no particular line expected
};

// Inserts the body unchecked. A body that leaves elements open gives a file whose closing plist
// tag doesn't match, which the nesting cases make use of.
std::string plist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "</plist>\n";
}

std::string repeated(const std::string& text, int count)
{
    std::string out;
    // Reserving the final size avoids repeated copying: 200000 times "<array>" is 1400000 bytes.
    out.reserve(text.size() * size_t(count));
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

TEST_F(PropertyListTest, MalformedXMLReadsAsNilWithItsReason)
{
    // The deep nesting cases must be turned away for their depth before their missing end tags
    // matter. Three of them hide a false "</array>" in a comment, an attribute or a CDATA section.
    // A scan that counted it would go one up and one down per repetition and see no depth, while
    // the real nesting grows to 100000.
    const MalformedCase cases[] = {
        {"unknown element", plist("<dict><key>a</key><sample/></dict>"),
            "Function GetObjectForNode not implemented yet in KTFoundation/KTDictionary."},
        {"value where a key belongs", plist("<dict><string>a</string><string>b</string></dict>"), "Assertion failed in line"},
        {"key without value", plist("<dict><key>a</key></dict>"), nullptr},
        {"unknown element deep inside", plist("<dict><key>a</key><array><dict><key>b</key><uid>1</uid></dict></array></dict>"),
            "Function GetObjectForNode not implemented yet in KTFoundation/KTDictionary."},
        {"unclosed element", plist("<dict><key>a</key><string>b</dict>"), "XML Parser Error ID"},
        {"not XML at all", "just some words", "XML Parser Error ID"},
        {"array root", plist("<array/>"), nullptr},
        {"empty plist", plist(""), nullptr},
        {"no plist element", "<?xml version=\"1.0\"?>\n<dict></dict>\n", nullptr},
        {"deep nesting", plist("<dict><key>a</key>" + repeated("<array>", 200000)), "Property list nested deeper than"},
        {"deep nesting behind comments",
            plist("<dict><key>a</key>" + repeated("<array><!-- </array> -->", 100000)), "Property list nested deeper than"},
        {"deep nesting behind attributes",
            plist("<dict><key>a</key>" + repeated("<array x=\"</array>\" y='/>'>", 100000)), "Property list nested deeper than"},
        {"deep nesting behind CDATA",
            plist("<dict><key>a</key>" + repeated("<array><![CDATA[</array>]]>", 100000)), "Property list nested deeper than"},
        // A broken UTF-8 sequence: the parser must neither step past the end
        // nor take the markup after it for part of one character.
        {"cut UTF-8 sequence at the end", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist><dict><key>k\xF0", nullptr},
        {"cut UTF-8 sequences at the end", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist><dict><key>k\xE2\x98", nullptr},
        // Read as the nesting scan reads it: an unclosed comment.
        {"deep nesting behind a broken sequence",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist><dict><key>a</key>\xF0<!--" + repeated("<array>", 50000),
            "XML Parser Error ID"},
    };
    for (const MalformedCase& c : cases) {
        // A new capture for each case, so that a line logged by an earlier case can't satisfy the
        // prefix of a later one.
        LogCapture log;
        KTDictionary* read = nullptr;
        // The result is assigned inside the lambda. Had the reader raised, read would still be
        // null, so the exception needs its own check to tell a proper refusal from an escape.
        KTException* exception = KTCatchException([&] { read = KTDictionaryWithXMLData(dataOfText(c.text)); });
        EXPECT_EQ(exception, nullptr) << c.name << ": " << exceptionName(exception);
        EXPECT_EQ(read, nullptr) << c.name;
        // A null prefix means the case makes no demand on the log; it doesn't demand that the log
        // is empty.
        if (c.logPrefix) {
            EXPECT_TRUE(logContainsPrefix(log, c.logPrefix)) << c.name;
        }
    }
}

TEST_F(PropertyListTest, TextNotInUTF8ThroughoutStillReadsItsStrings)
{
    // Latin-1 bytes in a file that claims UTF-8: read byte by byte, each
    // string decodes as what it is.
    KTDictionary* read = KTDictionaryWithXMLData(dataOfText(plist("<dict><key>a</key><string>caf\xE9</string>"
                                                              "<key>b</key><string>\xE2\x98\x83</string></dict>")));
    ASSERT_NE(read, nullptr);
    // The byte E9 would begin a three-byte sequence in UTF-8. Taken as such it would swallow the
    // "</" behind it, and the element would not be closed.
    EXPECT_TRUE(sameValue(u8("caf\xC3\xA9"), read->getObjectForKey(KTSTR("a"))));
    // The broken first string doesn't change how the second is read: its three bytes still give
    // one snowman and not three Latin-1 characters.
    EXPECT_TRUE(sameValue(u8("\xE2\x98\x83"), read->getObjectForKey(KTSTR("b"))));
}

TEST_F(PropertyListTest, WrittenXMLReadsInAnIndependentParser)
{
    std::string every;
    // Starts at 1, so the character with code n lands at index n - 1. The checks in the script
    // rely on that.
    for (int c = 1; c < 0x80; ++c)
        every += char(c);
    // Besides the ASCII characters this covers strings made up entirely of characters XML forbids,
    // and a key as well as a value with a control character. The lengths are given where a zero is
    // part of the text.
    KTDictionary* dictionary = KTDictionary::createWithObjectsAndKeys(
        u8(every), KTSTR("ascii"),
        u8(std::string("\0\x0B\x0C", 3)), KTSTR("only forbidden"),
        u8("\xEF\xBF\xBE\xEF\xBF\xBF"), KTSTR("non-characters"), KTSTR("(KTPoint)1,2"), KTSTR("typed"),
        u8(std::string("key\x01", 4)), u8(std::string("\x02 in a key", 10)), nullptr);
    KTData* xml = dictionary->getXMLData();
    ASSERT_NE(xml, nullptr);
    write("written.plist", std::string(xml->getBytes(), size_t(xml->getLength())));
    // In the ASCII string, index 0 is the control character 1 and must arrive as U+FFFD, and the
    // slice 8:10 is the tab and line feed with codes 9 and 10. The typed string must show no trace
    // of how the writer marks it as text. Single quotes keep the shell from touching the script.
    const std::string check = "python3 -c 'import plistlib,sys; d=plistlib.load(open(sys.argv[1],\"rb\")); "
                              "sys.exit(0 if d[\"ascii\"][0]==\"\\ufffd\" and d[\"ascii\"][8:10]==\"\\t\\n\" and d[\"typed\"]==\"(KTPoint)1,2\" else 1)' '"
        + path("written.plist") + "'";
    const int status = std::system(check.c_str());
    // std::system answers a wait status, not the exit code, so it has to be decoded first. A shell
    // exits with 127 when it can't find the command, and that is a reason to skip; any other
    // status except zero is a failure.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        GTEST_SKIP() << "python3 is not available to check the XML";
    EXPECT_EQ(status, 0) << "python3 refused or misread the XML the writer wrote";
}

TEST_F(PropertyListTest, XMLStringsBecomeValuesOnlyWhenWholeAndNotMarkedAsText)
{
    // An element becomes a value when the whole text fits its type: blanks around the numbers are
    // accepted, but three numbers are too few for a rectangle and 1.5 is no whole number for a
    // range. A CDATA section around the first parenthesis marks the text as plain, which lets a
    // string that looks like a point survive.
    struct Case {
        const char* element;
        KTObject* (*expected)();
    } cases[] = {
        {"<string>(KTPoint)1,2</string>", [] { return (KTObject*)KTValue::createWithPoint(KTMakePoint(1, 2)); }},
        {"<string>(KTRange) 4 , 5</string>", [] { return (KTObject*)KTValue::createWithRange(KTMakeRange(4, 5)); }},
        {"<string>(KTRect)yes</string>", [] { return (KTObject*)KTSTR("(KTRect)yes"); }},
        {"<string>(KTRect)1,2,3</string>", [] { return (KTObject*)KTSTR("(KTRect)1,2,3"); }},
        {"<string>(KTRange)1.5,2</string>", [] { return (KTObject*)KTSTR("(KTRange)1.5,2"); }},
        {"<string><![CDATA[(]]>KTPoint)1,2</string>", [] { return (KTObject*)KTSTR("(KTPoint)1,2"); }},
        {"<string>a<![CDATA[ & ]]>b</string>", [] { return (KTObject*)KTSTR("a & b"); }},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>v</key>")
            + c.element + "</dict></plist>";
        // The key in the text is v, the default key of dictionaryWith, so the two dictionaries can
        // be compared whole.
        EXPECT_TRUE(sameValue(dictionaryWith(c.expected()), KTDictionaryWithXMLData(dataOfText(text)), c.element));
    }
}

TEST_F(PropertyListTest, ParseErrorsAreLoggedWithTinyXMLsReason)
{
    LogCapture log;
    // The dict end tag arrives while the string element is still open, which makes this an error
    // of the XML parser itself and not of the code that turns nodes into objects.
    EXPECT_EQ(KTDictionaryWithXMLData(dataOfText(plist("<dict><key>a</key>\n<string>b</dict>"))), nullptr);
    // Exactly one line is expected, and ASSERT is needed because the checks below read the first
    // line.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(logContainsPrefix(log, "XML Parser Error ID ")) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(" Row "), std::string::npos);
}

TEST_F(PropertyListTest, NestingUpToTheLimitStillReads)
{
    // The surrounding dictionary takes one level itself, which leaves one less than the maximum
    // for the lists inside it.
    const int depth = KTPropertyListParser::maximumNestingDepth - 1;
    std::string xml = plist("<dict><key>a</key>" + repeated("<array>", depth) + repeated("</array>", depth) + "</dict>");
    KTDictionary* read = KTDictionaryWithXMLData(dataOfText(xml));
    ASSERT_NE(read, nullptr);
    // The same depth in the other grammar: both readers have to accept the limit, not just refuse
    // what lies beyond it.
    std::string ascii = "{a = " + repeated("(", depth) + repeated(")", depth) + ";}";
    EXPECT_NE(KTDictionaryWithXMLData(dataOfText(ascii)), nullptr);
}

TEST_F(PropertyListTest, MalformedAsciiReadsAsNil)
{
    // Several cases end too early, with a brace, a bracket or a value missing. "<abc>" has three
    // digits, which don't make whole bytes. The last two open 200000 levels and close none, and
    // the log must name the depth as the reason, not the missing end.
    const MalformedCase cases[] = {
        {"missing value", "{a = ;}", nullptr},
        {"missing closing brace", "{a = b;", nullptr},
        {"list without comma", "{a = (x y);}", nullptr},
        {"odd hex digits", "{a = <abc>;}", nullptr},
        {"non-hex data", "{a = <0g>;}", nullptr},
        {"unclosed data", "{a = <00", nullptr},
        {"key without separator", "{a b}", nullptr},
        {"octal escape", "{a = \"\\101\";}", "Function getSlashedChar not implemented yet in KTFoundation/KTPropertyListParser."},
        {"deep nesting", "{a = " + repeated("(", 200000), "Property list nested deeper than"},
        {"deep dictionaries", repeated("{a = ", 200000), "Property list nested deeper than"},
    };
    for (const MalformedCase& c : cases) {
        LogCapture log;
        // Starts as null and stays so if the reader raises, which is why the exception is checked
        // apart from the result.
        KTDictionary* read = nullptr;
        KTException* exception = KTCatchException([&] { read = KTDictionaryWithXMLData(dataOfText(c.text)); });
        EXPECT_EQ(exception, nullptr) << c.name << ": " << exceptionName(exception);
        EXPECT_EQ(read, nullptr) << c.name;
        if (c.logPrefix) {
            EXPECT_TRUE(logContainsPrefix(log, c.logPrefix)) << c.name;
        }
    }
}

//==============================================================================
// The ASCII grammar

TEST_F(PropertyListTest, AsciiGrammarReadsHandWrittenLists)
{
    struct Case {
        const char* name;
        const char* text;
        KTObject* (*expected)();
    } cases[] = {
        {"key alone is its own value", "{ flag; }", [] { return (KTObject*)dictionaryWith(KTSTR("flag"), "flag"); }},
        {"last semicolon may be missing", "{a=b}", [] { return (KTObject*)dictionaryWith(KTSTR("b"), "a"); }},
        {"empty list and trailing comma", "{a = (); b = (x, y,);}", [] {
             // An empty list is a value of its own, and the comma after y adds no third element.
             return (KTObject*)KTDictionary::createWithObjectsAndKeys(KTList::createWithObjects(nullptr), KTSTR("a"),
                 KTList::createWithObjects(KTSTR("x"), KTSTR("y"), nullptr), KTSTR("b"), nullptr);
         }},
        {"comments anywhere", "// head\n{ /* c */ a /* c */ = // c\n 1 ; }", [] {
             // Comments are allowed between any two tokens here, even between the equals sign and
             // the value, and the bare 1 still reads as an integer.
             return (KTObject*)dictionaryWith(KTNumber::createWithIntValue(1), "a");
         }},
        {"numbers and words", "{i = -5; r = 4.5; s = 1.2.3; d = -; y = YES; n = NO; p = /usr/lib:$x;}", [] {
             // An unquoted word becomes a number when all of it fits: -5 is an integer and 4.5 a
             // real, but 1.2.3 has a second point and a lone "-" has no digit, so both stay text.
             // A slash starts a comment just before another slash or a star, so /usr/lib:$x is one
             // word.
             return (KTObject*)KTDictionary::createWithObjectsAndKeys(KTNumber::createWithIntValue(-5), KTSTR("i"),
                 KTNumber::createWithDoubleValue(4.5), KTSTR("r"), KTSTR("1.2.3"), KTSTR("s"), KTSTR("-"), KTSTR("d"),
                 KTNumber::createWithBoolValue(true), KTSTR("y"), KTNumber::createWithBoolValue(false), KTSTR("n"),
                 KTSTR("/usr/lib:$x"), KTSTR("p"), nullptr);
         }},
        {"keys are never numbers", "{42 = x;}", [] { return (KTObject*)dictionaryWith(KTSTR("x"), "42"); }},
        {"escapes", "{a = \"\\n\\t\\\"\\\\\\q\\U00e9\"; b = 'single \"quoted\"';}", [] {
             // In the double-quoted text, \n and \t become control characters, a doubled backslash
             // gives one, the unknown \q loses its backslash and gives q, and \U takes four hex
             // digits. Between apostrophes the double quotes need no escape.
             return (KTObject*)KTDictionary::createWithObjectsAndKeys(u8("\n\t\"\\q\xC3\xA9"), KTSTR("a"),
                 KTSTR("single \"quoted\""), KTSTR("b"), nullptr);
         }},
        {"data with spaces and comments", "{d = < 0001 /* x */ FFfe >;}", [] {
             // Blanks and comments between the digits are skipped and both letter cases count, so
             // 0001 and FFfe give the four bytes 00 01 FF FE.
             const uint8_t bytes[] = {0, 1, 0xFF, 0xFE};
             return (KTObject*)dictionaryWith(KTData::createWithBytes(bytes, 4), "d");
         }},
        {"typed value", "{p = \"(KTPoint)1,2\";}", [] {
             return (KTObject*)dictionaryWith(KTValue::createWithPoint(KTMakePoint(1, 2)), "p");
         }},
        {"malformed typed value stays text", "{c = \"(KTChar)ab\";}", [] { return (KTObject*)dictionaryWith(KTSTR("(KTChar)ab"), "c"); }},
        {"typed values with words stay text", "{r = \"(KTRect)yes\"; p = \"(KTPoint)1,2 apples\"; s = \"(KTSize)1,,2\";}", [] {
             // None of the three fits its type as a whole: a word where numbers belong, words
             // after a complete point, and an empty part between two commas. They stay text with
             // their prefix intact.
             return (KTObject*)KTDictionary::createWithObjectsAndKeys(KTSTR("(KTRect)yes"), KTSTR("r"),
                 KTSTR("(KTPoint)1,2 apples"), KTSTR("p"), KTSTR("(KTSize)1,,2"), KTSTR("s"), nullptr);
         }},
        {"typed value between apostrophes stays text", "{p = '(KTPoint)1,2';}", [] {
             // Apostrophes do here what a CDATA section does in XML: the same characters in double
             // quotes would become a point.
             return (KTObject*)dictionaryWith(KTSTR("(KTPoint)1,2"), "p");
         }},
        {"later key replaces earlier value", "{a = 1; a = 2;}", [] {
             return (KTObject*)dictionaryWith(KTNumber::createWithIntValue(2), "a");
         }},
    };
    for (const auto& c : cases) {
        LogCapture log;
        KTDictionary* read = KTDictionaryWithXMLData(dataOfText(c.text));
        EXPECT_TRUE(sameValue(c.expected(), read, c.name));
    }
}

// A "\U" escape can name half of a surrogate pair alone, which has no UTF-8
// form: the ASCII writer escapes it again, so the text reads back to the same
// units and writes the same bytes, while whole pairs stay as they are; XML,
// which has no form for it, writes U+FFFD, and what reads back writes the
// same XML again.
TEST_F(PropertyListTest, EscapedHalvesOfSurrogatePairsWriteWhatReadsBackTheSame)
{
    struct Case {
        const char* text;
        // The units expected from the escapes. In the third case the first D800 stands alone and
        // the second pairs with DC00, so a reader or writer that paired from the left without
        // looking ahead would go wrong.
        std::vector<unsigned short> value;
    } cases[] = {
        {"{a = \"\\UD800\";}", {0xD800}},
        {"{a = \"x\\UDE00y\";}", {'x', 0xDE00, 'y'}},
        {"{a = \"\\UD800\\UD800\\UDC00\";}", {0xD800, 0xD800, 0xDC00}},
        {"{a = \"\\UD83D\\UDE00\\U00e9\";}", {0xD83D, 0xDE00, 0xE9}},
    };
    for (const Case& c : cases) {
        KTDictionary* read = KTDictionaryWithXMLData(dataOfText(c.text));
        ASSERT_NE(read, nullptr) << c.text;
        KTString* value = KTCast<KTString>(read->getObjectForKey(KTSTR("a")));
        ASSERT_NE(value, nullptr) << c.text;
        // Compared as raw units, because turning the string into UTF-8 for the comparison could
        // hide what became of a lone half.
        EXPECT_EQ(std::vector<unsigned short>(value->getCharactersPtr(), value->getCharactersPtr() + value->getLength()), c.value)
            << c.text;
        KTData* ascii = read->getAsciiPropertyListData();
        KTDictionary* again = KTDictionaryWithXMLData(ascii);
        // A null second reading is reported here as a difference; the ASSERT below then stops
        // before it is used.
        EXPECT_TRUE(sameValue(read, again, c.text));
        ASSERT_NE(again, nullptr) << c.text;
        EXPECT_EQ(textOfData(again->getAsciiPropertyListData()), textOfData(ascii)) << c.text;
        KTData* xml = read->getXMLData();
        KTDictionary* fromXML = KTDictionaryWithXMLData(xml);
        ASSERT_NE(fromXML, nullptr) << c.text;
        // The values may differ, since a lone half came back as U+FFFD. What must hold is that
        // writing has settled: the second XML text equals the first.
        EXPECT_EQ(textOfData(fromXML->getXMLData()), textOfData(xml)) << c.text;
    }
    // A lone half as a key is written the same way. Two keys that differ only
    // in characters XML has no form for would be one key in XML: the XML
    // writer refuses them, the ASCII form keeps both.
    KTDictionary* keyed = KTDictionary::create();
    const unsigned short half[] = {'k', 0xDBFF};
    // The zero is part of the key and counts because the length is passed. In XML both keys would
    // read as k followed by U+FFFD.
    const unsigned short zero[] = {'k', 0};
    keyed->setObjectForKey(KTSTR("v"), KTString::createWithCharacters(half, 2));
    keyed->setObjectForKey(KTSTR("w"), KTString::createWithCharacters(zero, 2));
    EXPECT_TRUE(sameValue(keyed, KTDictionaryWithXMLData(keyed->getAsciiPropertyListData()), "keys"));
    KTException* refused = KTCatchException([&] { keyed->getXMLData(); });
    ASSERT_NE(refused, nullptr);
    EXPECT_STREQ(refused->getName()->getCString(), "KTInternalInconsistencyException");
}

TEST_F(PropertyListTest, ParserAnswersWhateverObjectTheTextBeginsWith)
{
    // Despite its name the parser method answers a list when the text starts with one. It stops
    // after the first complete object, so what follows isn't looked at. The dictionary functions
    // tested above are the ones that insist on a dictionary.
    EXPECT_TRUE(sameValue(KTList::createWithObjects(KTSTR("a"), KTNumber::createWithIntValue(1), nullptr),
        KTPropertyListParser::createDictionaryWithData(dataOfText("(a, 1) trailing words are ignored"))));
    // Blanks alone hold no object, so the answer is null, as it is for null data.
    EXPECT_EQ(KTPropertyListParser::createDictionaryWithData(dataOfText("   ")), nullptr);
    EXPECT_EQ(KTPropertyListParser::createDictionaryWithData(nullptr), nullptr);
}

TEST_F(PropertyListTest, HexDigits)
{
    EXPECT_EQ(fromHexDigit('0'), 0);
    EXPECT_EQ(fromHexDigit('9'), 9);
    EXPECT_EQ(fromHexDigit('a'), 10);
    EXPECT_EQ(fromHexDigit('F'), 15);
    // 255 means "no digit" and can't be confused with a digit's value, which is at most 15.
    // Callers must test for it before they combine two digits into a byte.
    EXPECT_EQ(fromHexDigit('g'), 255);
    EXPECT_EQ(fromHexDigit(0xC3), 255);
}

//==============================================================================
// Telling the ASCII form from XML

TEST_F(PropertyListTest, AsciiTestLooksForTheFirstBraceAfterSpaceCommentsAndMark)
{
    struct Case {
        const char* name;
        std::string bytes;
        // The expected answer for bytes in memory. It differs from that for a file in one case: a
        // zero byte before the brace is accepted from a file, as big-endian UTF-16 without a mark
        // begins that way, but not from data.
        bool data;
        bool file;
    } cases[] = {
        {"brace", "{", true, true},
        {"blanks and line comment", " \t\r\n// note\n{", true, true},
        {"block comment", "/* a * / b **/{", true, true},
        {"big-endian mark", "\xFE\xFF\n {", true, true},
        {"little-endian mark", "\xFF\xFE{", true, true},
        {"lone FE", "\xFE{", false, false},
        {"lone FF", "\xFF {", false, false},
        {"XML", "<?xml version=\"1.0\"?>", false, false},
        {"slash alone", "/{", false, false},
        {"list", "(a)", false, false},
        {"empty", "", false, false},
        {"only comment", "// {", false, false},
        {"zero before brace", std::string("\0{", 2), false, true},
        {"UTF-16 without mark", std::string("{\0}\0", 4), true, true},
    };
    // The byte order mark is skipped when both bytes are there, so a lone FE or FF fails. In the
    // block comment "* /" doesn't close it, but the star and slash at the end do. Text that runs
    // out inside a comment holds no brace and answers false.
    for (const Case& c : cases) {
        EXPECT_EQ(KTPropertyListParser::couldDataBePropertyList(dataOfText(c.bytes)), c.data) << c.name;
        // The same file is rewritten for each case, so the file check right after it must run
        // before the next write.
        write("sniff", c.bytes);
        EXPECT_EQ(KTPropertyListParser::couldFileBePropertyList(filePath("sniff")), c.file) << c.name;
    }
    EXPECT_FALSE(KTPropertyListParser::couldDataBePropertyList(nullptr));
    // A file that can't be read answers false like one with other content, so callers need no
    // check beforehand.
    EXPECT_FALSE(KTPropertyListParser::couldFileBePropertyList(filePath("missing")));
}

//==============================================================================
// Files

TEST_F(PropertyListTest, FilesInEitherFormReadBack)
{
    KTDictionary* original = KTDictionary::createWithObjectsAndKeys(
        u8("\xC3\xA9t\xC3\xA9"), KTSTR("season"), KTNumber::createWithDoubleValue(0.25), KTSTR("gain"), nullptr);
    ASSERT_TRUE(original->getXMLData()->writeToFile(filePath("Info.plist")));
    ASSERT_TRUE(original->getAsciiPropertyListData()->writeToFile(filePath("Info.txt")));
    // The two forms go through two different entry points, the class method and the free function,
    // and both have to work out the form from the content.
    EXPECT_TRUE(sameValue(original, KTDictionary::createWithXMLFilePath(filePath("Info.plist"))));
    EXPECT_TRUE(sameValue(original, KTDictionaryWithXMLFilePath(filePath("Info.txt"))));

    // UTF-16 text without a mark, as another editor may have saved it.
    std::string utf16;
    // Puts a zero behind each character, which is little-endian UTF-16 for ASCII text. The file
    // therefore starts with the brace, followed by a zero.
    for (char c : std::string("{ name = \"Zephra\"; }")) {
        utf16 += c;
        utf16 += '\0';
    }
    write("utf16.plist", utf16);
    EXPECT_TRUE(sameValue(dictionaryWith(KTSTR("Zephra"), "name"), KTDictionaryWithXMLFilePath(filePath("utf16.plist"))));

    // A missing file, a null path and an empty file all answer null and raise nothing.
    EXPECT_EQ(KTDictionaryWithXMLFilePath(filePath("missing.plist")), nullptr);
    EXPECT_EQ(KTDictionaryWithXMLFilePath(nullptr), nullptr);
    write("empty.plist", "");
    EXPECT_EQ(KTDictionaryWithXMLFilePath(filePath("empty.plist")), nullptr);
}

TEST_F(PropertyListTest, AsciiFilesReadInEachEncodingTheyAreSavedIn)
{
    // Widens characters by adding a zero byte, which is right for ASCII text alone. The
    // two-character strings are built from braces because a C string would end at the zero.
    auto utf16 = [](const std::string& text, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : text)
            bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return bytes;
    };
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"utf8.plist", "{ name = \"Zephra\"; }"},
        {"mark-le.plist", utf16("{ name = \"Zephra\"; }", false)},
        {"mark-be.plist", utf16("{ name = \"Zephra\"; }", true)},
        {"roman.plist", "{ name = \"Zephra\"; season = \"\x8Et\x8E\"; }"},
        {"season.plist", "{ name = \"Zephra\"; season = \"\xC3\xA9t\xC3\xA9\"; }"},
    };
    // The byte 8E is é in Mac Roman and can't stand by itself in UTF-8, so roman.plist has to be
    // read in the older encoding. In season.plist the same word is valid UTF-8 and must be read as
    // such, or it would come out as five characters.
    for (const auto& c : cases) {
        write(c.name, c.bytes);
        KTDictionary* read = KTDictionaryWithXMLFilePath(filePath(c.name));
        ASSERT_NE(read, nullptr) << c.name;
        EXPECT_TRUE(sameValue(KTSTR("Zephra"), read->getObjectForKey(KTSTR("name")))) << c.name;
        // Two of the files carry a season; the other three are checked by name alone.
        if (KTObject* season = read->getObjectForKey(KTSTR("season"))) {
            EXPECT_TRUE(sameValue(u8("\xC3\xA9t\xC3\xA9"), season)) << c.name;
        }
    }
}

TEST_F(PropertyListTest, DataFormsAnswerNilForNilOrEmptyData)
{
    EXPECT_EQ(KTDictionaryWithXMLData(nullptr), nullptr);
    // Data of length zero is an object, unlike the null above, but holds no list to read.
    EXPECT_EQ(KTDictionary::createWithXMLData(KTData::createWithSize(0)), nullptr);
}

} // namespace

TEST(KTPropertyListKeys, ARepeatedKeyKeepsItsFirstPlaceAndTheLastValue)
{
    // Without a fixture behind it, this test has to bring its own pool for the objects it creates.
    ScopedPool pool;
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                            "\t<key>a</key>\n\t<string>first</string>\n\t<key>b</key>\n\t<string>middle</string>\n"
                            "\t<key>a</key>\n\t<string>last</string>\n</dict>\n</plist>\n";
    const std::string ascii = "{a = first; b = middle; a = last;}";
    for (KTDictionary* read : {KTDictionary::createWithXMLData(dataOfText(xml)), KTDictionary::createWithXMLData(dataOfText(ascii))}) {
        ASSERT_NE(read, nullptr);
        // The second "a" must not add a third entry. The ASSERT also guards the index used next.
        ASSERT_EQ(read->getCount(), 2);
        // Replacing the value doesn't move the key to the end: the order stays a, b although "a"
        // was written last. Both readers must agree on this.
        EXPECT_EQ(textOf(static_cast<KTString*>(read->getAllKeys()->getObjectAtIndex(0))), "a");
        EXPECT_EQ(textOf(static_cast<KTString*>(read->getObjectForKey(KTSTR("a")))), "last");
        EXPECT_EQ(textOf(static_cast<KTString*>(read->getObjectForKey(KTSTR("b")))), "middle");
    }
}

//==============================================================================
// Dates

// The XML writer has no element for a date: writing one fails, as for any
// other value it has no form for.
TEST_F(PropertyListTest, WritingADateAsXMLFails)
{
    KTDate* when = KTDate::createWithParameters(2007, 3, 5, 14, 7, 9);
    // The same date one level down, so that the exception has to pass out of a nested list as
    // well.
    KTDictionary* inList = KTDictionary::createWithObjectsAndKeys(KTList::createWithObjects(KTSTR("a"), when, nullptr), KTSTR("when"), nullptr);
    for (KTDictionary* original : {KTDictionary::createWithObjectsAndKeys(when, KTSTR("when"), nullptr), inList}) {
        KTException* e = KTCatchException([&] { original->getXMLData(); });
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(textOf(e->getName()), "KTInternalInconsistencyException");
        // The reason is the same as for KTNull: the class has no XML form.
        EXPECT_EQ(textOf(e->getReason()), "KTDictionary::_addObjectToXMLStream failed 2");
    }

    // The ASCII form has no dates either; the text keeps the value.
    KTDictionary* original = KTDictionary::createWithObjectsAndKeys(when, KTSTR("when"), nullptr);
    KTDictionary* ascii = KTDictionary::createWithXMLData(original->getAsciiPropertyListData());
    ASSERT_NE(ascii, nullptr);
    // What comes back is a string and not a date, so this is the one value here that changes class
    // on its way through the ASCII form. The text itself is a form the XML date element accepts.
    EXPECT_TRUE(sameValue(KTSTR("2007-03-05T14:07:09Z"), ascii->getObjectForKey(KTSTR("when"))));
}

TEST_F(PropertyListTest, DateElementsOfEveryForm)
{
    // Answers null both when the whole list is refused and when the key is missing, so a failing
    // check below may mean either.
    auto read = [](const char* element) {
        std::string xml = std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>d</key>") + element + "</dict></plist>";
        KTDictionary* d = KTDictionary::createWithXMLData(KTData::createWithBytes(xml.data(), int(xml.size())));
        return d ? d->getObjectForKey(KTSTR("d")) : nullptr;
    };
    KTDate* march5 = KTDate::createWithParameters(2007, 3, 5, 14, 7, 9);
    EXPECT_TRUE(sameValue(march5, read("<date>2007-03-05T14:07:09Z</date>")));
    // Day, month and year with points, and without leading zeros, give the same moment as the form
    // above.
    EXPECT_TRUE(sameValue(march5, read("<date>5.3.2007 14:7:9</date>")));
    KTObject* empty = read("<date/>");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isKindOfClassWithName(KTSTR("KTDate")));
    // An empty element stands for the current time. The five seconds leave room for the time
    // between reading and checking.
    EXPECT_NEAR(static_cast<KTDate*>(empty)->getTimeIntervalSinceNow(), 0, 5);
    LogCapture log;
    // The form is right but month 13 doesn't exist. The reader keeps the original text as a string
    // instead of moving on to January or refusing the whole list.
    EXPECT_TRUE(sameValue(KTSTR("2007-13-05T14:07:09Z"), read("<date>2007-13-05T14:07:09Z</date>")));
    EXPECT_TRUE(sameValue(KTSTR("next Tuesday"), read("<date>next Tuesday</date>")));
    // The log names the text that was kept, so the loss of the date doesn't pass silently.
    EXPECT_TRUE(log.contains("Property list date next Tuesday not readable; kept as text."));
}
