/*
 * Checks the core of the string class: interning, equality and hashing, comparison, creation,
 * mutation, substrings, keyed values and archives. A string can hold an 8-bit form, a UTF-16 form
 * or both, and much of the code here builds the same text in each form and demands the same
 * answer. Failed preconditions are caught as exceptions and compared by the text of the assertion,
 * so rewording a condition in the string class breaks these tests. Cases that end the process run
 * in a child. Archive tests write into an in-memory coder and edit its values to imitate other
 * layouts.
 */
#include "KTMemoryCoder.h"
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTSortOrdering.h"
#include "KTFoundation/Runtime/KTByteOrder.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#include <string>

namespace {
// A string that holds only a UTF-16 form.
KTString* unicodeString(std::u16string text)
{
    // The string must be filled before makeImmutable(), since an immutable string refuses changes.
    // The autorelease at the end means that callers need a pool.
    KTString* string = KTNewObject<KTString>();
    string->setCharacters((const unsigned short*)text.data(), int(text.size()));
    string->makeImmutable();
    string->autorelease();
    return string;
}

// Bytes that are not valid UTF-8 are read as Mac OS Roman: caf followed by 0x8E equals the UTF-16
// text ending in U+00E9, whereas E4 B8 80 is taken as UTF-8 for U+4E00.
KTString* eightBitString(const char* text) { return KTString::createWithCString(text); }
} // namespace

TEST(KTString, InterningIsByTheAddressOfTheCharacters)
{
    // Two named arrays are guaranteed to have different addresses, while two equal literals might
    // be merged into one. They are static because the interned strings point at their characters
    // and never copy them.
    static const char first[] = "interned text";
    static const char second[] = "interned text";
    KTString* a = KTString::createStaticWithConstCString(first);
    EXPECT_EQ(KTString::createStaticWithConstCString(first), a);
    KTString* b = KTString::createStaticWithConstCString(second);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->isEqualTo(b));
    EXPECT_EQ(a->getCString(), first); // not copied
    EXPECT_FALSE(a->isMutable());
    // Null is mapped to the shared empty string, so callers get a usable object back.
    EXPECT_EQ(KTString::createStaticWithConstCString(nullptr), KTString::getEmptyString());
}

TEST(KTString, InterningKeepsConstantsApartThatShareTheirLow32Bits)
{
    // Two constants exactly 4 GB apart: their addresses differ only above
    // bit 31. The pages stay mapped, as interned text must.
    const uintptr_t base = uintptr_t(0x3A0000000000ull);
    // MAP_FIXED_NOREPLACE keeps an existing mapping from being overwritten. The kernel may then
    // fail or answer with another address, so the result is compared with the requested address
    // and not just with MAP_FAILED.
    void* low = mmap((void*)base, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    void* high = mmap((void*)(base + 0x100000000ull), 4096, PROT_READ | PROT_WRITE,
        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (low != (void*)base || high != (void*)(base + 0x100000000ull))
        GTEST_SKIP() << "cannot place the two pages";
    std::strcpy((char*)low, "first constant");
    std::strcpy((char*)high, "second constant");
    KTString* a = KTString::createStaticWithConstCString((const char*)low);
    KTString* b = KTString::createStaticWithConstCString((const char*)high);
    // With a key cut to 32 bits, both addresses would lead to the same entry, and the second
    // string would read first constant.
    EXPECT_STREQ(a->getCString(), "first constant");
    EXPECT_STREQ(b->getCString(), "second constant");
}

TEST(KTString, RepresentationsAgreeOnEqualityAndHash)
{
    ScopedPool pool;
    KTString* eightBit = eightBitString("caf\x8E");
    KTString* unicode = unicodeString(u"caf\u00E9");
    // Equality is asked from both sides, because the receiver and the argument hold different
    // forms and might take different paths.
    EXPECT_TRUE(eightBit->isEqualTo(unicode));
    EXPECT_TRUE(unicode->isEqualTo(eightBit));
    EXPECT_EQ(eightBit->getHash(), unicode->getHash());
    // The hash is taken over the UTF-8 form: a character outside Mac OS Roman
    // hashes as its own bytes, so two such characters no longer collide.
    EXPECT_EQ(unicodeString(u"\u4E00")->getHash(), unsigned(sdbm((const unsigned char*)"\xE4\xB8\x80")));
    // Narrowed to Mac OS Roman, these two characters would become the same byte and get equal
    // hashes.
    EXPECT_NE(unicodeString(u"\u4E00")->getHash(), unicodeString(u"\u4E01")->getHash());
    EXPECT_FALSE(unicodeString(u"\u4E00")->isEqualTo(unicodeString(u"\u4E01")));
    EXPECT_TRUE(KTString::createWithCString("\xE4\xB8\x80")->isEqualTo(unicodeString(u"\u4E00")));
    EXPECT_EQ(KTString::getEmptyString()->getHash(), 0u);
}

TEST(KTString, HashFunctions)
{
    EXPECT_EQ(djb2((const unsigned char*)"a"), 177767);
    EXPECT_EQ(sdbm((const unsigned char*)"a"), 97);
    // The step is hash * 65599 + character, so a gives 97 and ab gives 97 * 65599 + 98 = 6363201.
    EXPECT_EQ(sdbm((const unsigned char*)"ab"), 97 * 65599 + 98);
    EXPECT_EQ(sdbm((const unsigned char*)""), 0);
}

TEST(KTString, ComparisonOptions)
{
    ScopedPool pool;
    // Option 1 ignores case by raising letters to upper case, which also moves them relative to
    // punctuation: a is 97 and sorts after the underscore, 95, but as A it is 65 and sorts before
    // it. Bytes from 0x80 up sort before a here, as signed characters do. When one text is the
    // beginning of the other, the shorter comes first.
    const struct {
        const char* a;
        const char* b;
        int options;
        int expected;
    } cases[] = {
        {"abc", "ABD", 1, -1}, {"abc", "ABC", 1, 0}, {"abc", "ABC", 0, 1}, {"a", "_", 1, -1}, {"a", "_", 0, 1},
        {"ab", "abc", 0, -1}, {"abc", "ab", 0, 1}, {"", "", 0, 0}, {"", "a", 0, -1}, {"\x8E", "a", 0, -1},
        {"\xE4", "a", 1, -1}, {"z", "Z", 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eightBitString(c.a)->compareWithOptions(eightBitString(c.b), c.options), c.expected)
            << c.a << " / " << c.b << " options " << c.options;
        // One UTF-16 side still compares on 8-bit forms.
        EXPECT_EQ(unicodeString(std::u16string(c.a, c.a + strlen(c.a)))->compareWithOptions(eightBitString(c.b), c.options), c.expected)
            << c.a << " / " << c.b;
    }
    // Both UTF-16: units compare unsigned, so U+00E9 is above a.
    EXPECT_EQ(unicodeString(u"\u00E9")->compareWithOptions(unicodeString(u"a"), 0), 1);
    // Ignoring case works on UTF-16 units as well.
    EXPECT_EQ(unicodeString(u"ab")->compareWithOptions(unicodeString(u"AB"), 1), 0);
    EXPECT_EQ(unicodeString(u"ab")->compareWithOptions(unicodeString(u"abc"), 0), -1);
    EXPECT_EQ(KTCompareChars('a', 'B', 1), -1);
    EXPECT_EQ(KTCompareUniChars(0xE9, 'a', 0), 1);
    EXPECT_EQ(KTCharToUpper('q'), 'Q');
    // U+00E9 comes back unchanged although it has an upper-case form, so option 1 does not equate
    // é with its capital.
    EXPECT_EQ(KTUniCharToUpper(0xE9), 0xE9);

    // A null argument is not ordered before other strings but raises. The failing condition names
    // this, although it was the argument that was null.
    KTException* caught = KTCatchException([] { eightBitString("a")->compareWithOptions(nullptr, 0); });
    EXPECT_EQ(assertedExpression(caught), "this != 0");
}

TEST(KTString, CaseInsensitiveEqualityIsForStringsOnly)
{
    ScopedPool pool;
    EXPECT_TRUE(eightBitString("Tempo")->isCaseInsensitiveEqualTo(unicodeString(u"tEMPO")));
    EXPECT_FALSE(eightBitString("Tempo")->isCaseInsensitiveEqualTo(eightBitString("Temp")));
    // An object of another class is a caller's mistake, not an unequal value, so it raises instead
    // of answering false.
    KTException* caught = KTCatchException([] { eightBitString("a")->isCaseInsensitiveEqualTo(KTList::getEmptyList()); });
    ASSERT_NE(caught, nullptr);
    EXPECT_STREQ(caught->getName()->getCString(), "KTInternalInconsistencyException");
    EXPECT_STREQ(caught->getReason()->getCString(), "it is only allowed to send isCaseInsensitiveEqualTo() to a string for a string");
}

TEST(KTString, CreationKeepsTheRepresentation)
{
    ScopedPool pool;
    // The first byte of a Pascal string is its length. Here it is 3, so the x behind abc must not
    // be read.
    unsigned char pString[] = {3, 'a', 'b', 'c', 'x'};
    EXPECT_STREQ(KTString::createWithPString(pString)->getCString(), "abc");
    EXPECT_STREQ(KTString::createWithChar('q')->getCString(), "q");
    unsigned short units[] = {'h', 0x20AC};
    KTString* unicode = KTString::createWithCharacters(units, 2);
    // U+20AC takes three bytes in UTF-8, so two units become four bytes.
    EXPECT_STREQ(unicode->getCString(), "h\xE2\x82\xAC");
    // A count of zero is answered with the shared empty string before the check that the count is
    // positive, which is why 0 passes and -1 raises below.
    EXPECT_EQ(KTString::createWithCharacters(units, 0), KTString::getEmptyString());
    KTString* copy = KTString::createWithString(unicode);
    // The copy must keep the character itself; going through a narrower form could lose it.
    EXPECT_EQ(copy->getCharacterAtIndex(1), 0x20AC);
    EXPECT_FALSE(copy->isMutable());
    EXPECT_EQ(KTString::createWithString(nullptr)->getLength(), 0);
    EXPECT_EQ(KTString::createWithCString(nullptr), KTString::getEmptyString());
    KTException* caught = KTCatchException([&] { KTString::createWithCharacters(nullptr, 3); });
    EXPECT_EQ(assertedExpression(caught), "chars");
    caught = KTCatchException([&] { KTString::createWithCharacters(units, -1); });
    EXPECT_EQ(assertedExpression(caught), "numChars > 0");
}

TEST(KTString, SharedStrings)
{
    // The order of the characters is compared too, so rearranging one of these sets breaks this
    // test even if it holds the same characters.
    EXPECT_STREQ(KTString::getStringWithWhitespaceCharacterSet()->getCString(), " \t\n\r");
    EXPECT_STREQ(KTString::getStringWithDigitsCharacterSet()->getCString(), "0123456789");
    EXPECT_STREQ(KTString::getLowercaseChars()->getCString(), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_STREQ(KTString::getUppercaseChars()->getCString(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_STREQ(KTString::getDefaultLineEnding()->getCString(), "\n");
    EXPECT_EQ(KTString::getSystemCStringEncoding(), KTStringEncodingUTF8);
}

TEST(KTString, NewStringIsEmpty)
{
    KTString* string = KTNewObject<KTString>();
    EXPECT_EQ(string->getLength(), 0);
    // A string that was never given text still returns an empty C string and not null, so callers
    // may read it at once.
    EXPECT_STREQ(string->getCString(), "");
    EXPECT_TRUE(string->isMutable());
    string->release();
}

TEST(KTStringDeathTest, CharAtIndexOfAStringWithoutText)
{
    // Nothing catches the failure in the child, so the process ends with code 1. Elsewhere in
    // these tests KTCatchException() turns such a failure into an object to inspect.
    EXPECT_EXIT(
        {
            KTString* string = KTNewObject<KTString>();
            string->getCharAtIndex(0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(KTStringDeathTest, ChangingAnImmutableStringEndsTheProcess)
{
    // This change ends the process with code 1, so callers must check isMutable() before they
    // append to a string of unknown origin.
    EXPECT_EXIT(KTString::createWithCString("fixed")->appendCString("more"), ::testing::ExitedWithCode(1), "");
}

// The child reports through its exit code: 7 if the text stayed fixed and the message was logged,
// 8 if not. Both differ from the code 1 of the normal fatal exit, so a failure to disable the exit
// cannot pass for success. Two different ways to change the string are tried, an append and a
// replacement.
TEST(KTString, ChangingAnImmutableStringLosesNothingWhenExitIsOff)
{
    // Run in a child so that disabling exit stays there.
    EXPECT_EXIT(
        {
            ScopedPool pool;
            LogCapture log;
            KTDisableExit();
            KTString* fixed = KTString::createWithCString("fixed");
            fixed->appendCString("more");
            _KTResetExitInProgress();
            fixed->setCString("other");
            bool ok = std::string(fixed->getCString()) == "fixed" && log.contains("Cannot modify an immutable string fixed");
            std::exit(ok ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST(KTString, IndexedAccessChecksTheRange)
{
    ScopedPool pool;
    KTString* text = eightBitString("abc");
    EXPECT_EQ(text->getCharAtIndex(2), 'c');
    // The last valid index is 2. An index equal to the length is refused, so the terminating zero
    // cannot be read this way.
    EXPECT_EQ(assertedExpression(KTCatchException([&] { text->getCharAtIndex(3); })), "i < getLength()");
    EXPECT_EQ(assertedExpression(KTCatchException([&] { text->getCharAtIndex(-1); })), "i >= 0");
    EXPECT_EQ(text->getCharacterAtIndex(0), 'a');
    // The UTF-16 accessor checks against its own length field, so its failure carries a different
    // text from that of getCharAtIndex().
    EXPECT_EQ(assertedExpression(KTCatchException([&] { text->getCharacterAtIndex(3); })), "i < _uniCharLength");
    EXPECT_EQ(assertedSource(KTCatchException([&] { text->getCharacterAtIndex(-1); })), "KTString");
}

TEST(KTString, PascalStrings)
{
    ScopedPool pool;
    KTString* longText = KTString::createWithCString(std::string(300, 'x').c_str());
    unsigned char* p = longText->getPString();
    // getPString() shortens without complaint: of 300 characters it keeps 254 and says so in the
    // length byte, which puts the last one at index 254.
    EXPECT_EQ(p[0], 254);
    EXPECT_EQ(p[254], 'x');

    // The longest text needs 257 bytes: the length byte, 255 characters and a closing zero at
    // index 256.
    unsigned char buffer[258];
    KTString::createWithCString(std::string(255, 'y').c_str())->fillPString(buffer);
    EXPECT_EQ(buffer[0], 255);
    EXPECT_EQ(buffer[256], 0);
    // fillPString() refuses a text of 300 characters where getPString() cuts it, because the
    // length must fit into one byte.
    EXPECT_EQ(assertedExpression(KTCatchException([&] { longText->fillPString(buffer); })), "length <= 255");
    EXPECT_EQ(assertedExpression(KTCatchException([&] { longText->fillPString(nullptr); })), "c != 0");
}

TEST(KTString, Substrings)
{
    ScopedPool pool;
    KTString* eightBit = eightBitString("melody");
    KTString* unicode = unicodeString(u"m\u00E9lody");
    EXPECT_STREQ(eightBit->getSubstringWithRange(KTMakeRange(1, 3))->getCString(), "elo");
    // The accented letter is a single unit in UTF-16, so the range counts characters and not UTF-8
    // bytes.
    KTString* sub = unicode->getSubstringWithRange(KTMakeRange(1, 3));
    EXPECT_EQ(sub->getCharacterAtIndex(0), 0xE9);
    EXPECT_FALSE(sub->isMutable());
    // An empty range right at the end is valid, since 6 + 0 does not pass the length 6. It gives
    // the shared empty string and not a new object.
    EXPECT_EQ(eightBit->getSubstringWithRange(KTMakeRange(6, 0)), KTString::getEmptyString());
    EXPECT_STREQ(eightBit->getSubstringToIndex(3)->getCString(), "mel");
    EXPECT_STREQ(eightBit->getSubstringFromIndex(3)->getCString(), "ody");
    // 4 + 3 = 7 passes the length 6. The range is refused as a whole and not shortened to the two
    // characters that exist.
    EXPECT_EQ(assertedExpression(KTCatchException([&] { eightBit->getSubstringWithRange(KTMakeRange(4, 3)); })),
        "aRange.location + aRange.length <= getLength()");
    EXPECT_EQ(assertedExpression(KTCatchException([&] { eightBit->getSubstringWithRange(KTMakeRange(-1, 1)); })),
        "aRange.location >= 0");
}

TEST(KTString, AppendingMixesRepresentations)
{
    ScopedPool pool;
    KTString* text = KTNewObject<KTString>();
    text->autorelease();
    text->appendCString("ab");
    // Text in UTF-16 joins a string that has held 8-bit text so far, and the next append brings
    // 8-bit characters again.
    text->appendString(unicodeString(u"\u20AC"));
    text->appendChars("c", 1);
    EXPECT_EQ(text->getLength(), 4);
    // The literal is split before c because a hexadecimal escape would otherwise take the c as one
    // more digit. The length counts 4 units, while this UTF-8 text has 6 bytes.
    EXPECT_STREQ(text->getCString(), "ab\xE2\x82\xAC" "c");
    // Appending a string to itself doubles it, in both representations.
    text->appendString(text);
    EXPECT_STREQ(text->getCString(), "ab\xE2\x82\xAC" "cab\xE2\x82\xAC" "c");
    KTString* plain = KTNewObject<KTString>();
    plain->autorelease();
    plain->appendCString("xy");
    plain->appendString(plain);
    // The source lies inside the string's own buffer: from xyxy it takes the two characters at
    // index 1, yx. If the buffer moved while growing and the source were read only afterwards, the
    // pointer would be stale.
    plain->appendChars(plain->getCString() + 1, 2);
    EXPECT_STREQ(plain->getCString(), "xyxyyx");
}

TEST(KTString, LongAppendsKeepEveryCharacter)
{
    ScopedPool pool;
    KTString* text = KTNewObject<KTString>();
    text->autorelease();
    std::string expected;
    // Appending one letter at a time makes the buffer grow again and again, so a character lost at
    // any growth step shows up in the comparison with expected.
    for (int i = 0; i < 5000; ++i) {
        const char letter[2] = {char('a' + i % 26), 0};
        text->appendCString(letter);
        expected += letter;
    }
    EXPECT_EQ(text->getLength(), 5000);
    EXPECT_EQ(text->getCString(), expected);
    unsigned short unit = 0x20AC;
    // The string held 8-bit text until now, so these appends also check that its 5000 letters are
    // carried over to UTF-16.
    for (int i = 0; i < 1000; ++i)
        text->appendCharacters(&unit, 1);
    EXPECT_EQ(text->getLength(), 6000);
    EXPECT_EQ(text->getCharacterAtIndex(5999), 0x20AC);
    // Index 4999 is the last letter before the first euro sign, where an error of one in the
    // carry-over would show.
    EXPECT_EQ(text->getCharacterAtIndex(4999), expected[4999]);
}

TEST(KTString, ImmutableCopies)
{
    ScopedPool pool;
    KTString* fixed = eightBitString("x");
    // An immutable string can serve as its own copy, so no new object is made.
    EXPECT_EQ(fixed->getImmutableString(), fixed);
    KTString* open = KTNewObject<KTString>();
    open->autorelease();
    open->appendCString("y");
    KTString* copy = open->getImmutableString();
    // A mutable string must give a separate object, or later changes to it would show through the
    // supposedly fixed copy.
    EXPECT_NE(copy, open);
    EXPECT_FALSE(copy->isMutable());
    EXPECT_TRUE(copy->isEqualTo(open));
}

TEST(KTString, Descriptions)
{
    ScopedPool pool;
    KTString* letters = eightBitString("abc");
    // A text made of letters alone describes itself, and the very same object comes back.
    EXPECT_EQ(letters->getObjectDescription(), letters);
    // A space, a digit, a quote or no text at all brings quotes around the description. Quotes
    // inside the text are not escaped, so the description cannot be parsed back reliably.
    const struct {
        const char* text;
        const char* description;
    } cases[] = {{"a b", "\"a b\""}, {"a1", "\"a1\""}, {"", "\"\""}, {"\"q\"", "\"\"q\"\""}};
    for (const auto& c : cases)
        EXPECT_STREQ(eightBitString(c.text)->getObjectDescription()->getCString(), c.description) << c.text;
}

// Bindings and sort orderings ask strings for their derived forms by key.
TEST(KTString, DerivedStringsAnswerByKey)
{
    ScopedPool pool;
    const struct {
        const char* text;
        const char* key;
        const char* value;
    } cases[] = {
        {"/Audio/Take 2.wav", "lastPathComponent", "Take 2.wav"},
        {"hello_world", "capitalizedString", "HelloWorld"},
        {"hello", "capitalizedFirstCharacterString", "Hello"},
        {"cities", "singularizedString", "city"},
        {"city", "pluralizedString", "cities"},
    };
    for (const auto& c : cases) {
        // The cast yields null when the key gives no value or one that is not a string, and the
        // assertion then stops the test before the null is used.
        auto* value = dynamic_cast<KTString*>(eightBitString(c.text)->getValueForKey(KTString::createWithCString(c.key)));
        ASSERT_NE(value, nullptr) << c.key;
        EXPECT_STREQ(value->getCString(), c.value) << c.key;
    }
    EXPECT_TRUE(eightBitString("a")->respondsToSelector("getLastPathComponent"));
    // The key pluralizedString answers above although this selector is not reported, so
    // respondsToSelector() does not tell whether a key will work.
    EXPECT_FALSE(eightBitString("a")->respondsToSelector("getPluralizedString"));

    // What a file list sorted by name shows.
    KTList* paths = KTList::createWithObjects(eightBitString("/b/zeta.wav"), eightBitString("/z/Alpha.wav"),
        eightBitString("/a/mid.wav"), nullptr);
    // The folders are chosen to disagree with the names: sorted by full path, mid.wav would come
    // first and Alpha.wav last.
    paths->sortByFunction(compareUsingSortOrderings,
        KTSortOrdering::createWithKeyAndDirection(KTSTR("lastPathComponent"), KTSortCaseInsensitiveAscending));
    EXPECT_STREQ(static_cast<KTString*>(paths->getObjectAtIndex(0))->getCString(), "/z/Alpha.wav");
    EXPECT_STREQ(static_cast<KTString*>(paths->getObjectAtIndex(1))->getCString(), "/a/mid.wav");
    EXPECT_STREQ(static_cast<KTString*>(paths->getObjectAtIndex(2))->getCString(), "/b/zeta.wav");
}

//==============================================================================
// Archives

TEST(KTStringArchive, EightBitLayout)
{
    ScopedPool pool;
    KTMemoryCoder* coder = KTNewMemoryCoder();
    eightBitString("ab")->encodeWithCoder(coder);
    EXPECT_EQ(coder->versions["KTString"], 3);
    // Version 3 writes three values for 8-bit text: the encoding number, the bytes with their
    // closing zero, and whether the string is mutable. Stored archives depend on this order, so
    // changing it calls for a new version number.
    ASSERT_EQ(coder->values.size(), 3u);
    EXPECT_EQ(std::get<int64_t>(coder->values[0]), 0);
    EXPECT_EQ(std::get<KTMemoryCoder::Bytes>(coder->values[1]), (KTMemoryCoder::Bytes{'a', 'b', 0}));
    EXPECT_EQ(std::get<bool>(coder->values[2]), false);

    KTString* decoded = KTNewObject<KTString>();
    decoded->initWithCoder(coder);
    EXPECT_STREQ(decoded->getCString(), "ab");
    EXPECT_FALSE(decoded->isMutable());
    decoded->release();
    coder->release();
}

TEST(KTStringArchive, UnicodeLayoutAndTheOtherByteOrder)
{
    ScopedPool pool;
    KTMemoryCoder* coder = KTNewMemoryCoder();
    unicodeString(u"A\u20AC")->encodeWithCoder(coder);
    // UTF-16 text takes one more value than 8-bit text, a byte order mark between the encoding
    // number and the units.
    ASSERT_EQ(coder->values.size(), 4u);
    EXPECT_EQ(std::get<int64_t>(coder->values[0]), 5);
    auto mark = std::get<KTMemoryCoder::Bytes>(coder->values[1]);
    // FF FE is the mark U+FEFF with its low byte first, so this expectation holds on a
    // little-endian host.
    EXPECT_EQ(mark, (KTMemoryCoder::Bytes{'\xFF', '\xFE'}));
    auto units = std::get<KTMemoryCoder::Bytes>(coder->values[2]);
    // Six bytes are three units: A, the euro sign and a closing zero.
    EXPECT_EQ(units.size(), 6u);

    // The same archive written on a host of the other byte order.
    std::swap(mark[0], mark[1]);
    coder->values[1] = mark;
    // The bytes are swapped within each unit, to agree with the swapped mark. Swapping one without
    // the other would describe a damaged archive and not a foreign one.
    for (size_t i = 0; i + 1 < units.size(); i += 2)
        std::swap(units[i], units[i + 1]);
    coder->values[2] = units;
    KTString* decoded = KTNewObject<KTString>();
    decoded->initWithCoder(coder);
    EXPECT_EQ(decoded->getLength(), 2);
    // A reader that ignored the mark would see 0xAC20 here.
    EXPECT_EQ(decoded->getCharacterAtIndex(1), 0x20AC);
    decoded->release();

    // This switch affects the whole process, so it is turned off again right after the encoding,
    // before an assertion or another test can run with it on.
    KTString::setUnicodeEncodingDisabled(true);
    KTMemoryCoder* eightBit = KTNewMemoryCoder();
    unicodeString(u"A\u20AC")->encodeWithCoder(eightBit);
    KTString::setUnicodeEncodingDisabled(false);
    EXPECT_EQ(std::get<int64_t>(eightBit->values[0]), 0);
    // With UTF-16 disabled the text is narrowed to Mac OS Roman, where the euro sign is the byte
    // 0xDB.
    EXPECT_EQ(std::get<KTMemoryCoder::Bytes>(eightBit->values[1]), (KTMemoryCoder::Bytes{'A', '\xDB', 0}));
    eightBit->release();
    coder->release();
}

TEST(KTStringArchive, OlderVersionsAndOtherEncodings)
{
    ScopedPool pool;
    KTMemoryCoder* version1 = KTNewMemoryCoder();
    version1->versions["KTString"] = 1;
    // Version 1 has no encoding number: the bytes come first and the flag follows. The flag is
    // true here, so the decoded string must be mutable.
    version1->values = {KTMemoryCoder::Bytes{'o', 'l', 'd', 0}, true};
    KTString* old = KTNewObject<KTString>();
    old->initWithCoder(version1);
    EXPECT_STREQ(old->getCString(), "old");
    EXPECT_TRUE(old->isMutable());
    old->release();
    version1->release();

    KTMemoryCoder* utf8 = KTNewMemoryCoder();
    utf8->versions["KTString"] = 3;
    // The two bytes C3 A9 are one character in UTF-8. Read as Mac OS Roman they would make two, so
    // the length of 1 shows that the stored encoding was followed.
    utf8->values = {int64_t(KTStringEncodingUTF8), KTMemoryCoder::Bytes{'\xC3', '\xA9', 0}, false};
    KTString* decoded = KTNewObject<KTString>();
    decoded->initWithCoder(utf8);
    EXPECT_EQ(decoded->getLength(), 1);
    EXPECT_EQ(decoded->getCharacterAtIndex(0), 0xE9);
    decoded->release();
    utf8->release();

    // A block that lost its terminating NUL still reads as its bytes.
    KTMemoryCoder* unterminated = KTNewMemoryCoder();
    unterminated->versions["KTString"] = 3;
    unterminated->values = {int64_t(0), KTMemoryCoder::Bytes{'x', 'y'}, false};
    KTString* cut = KTNewObject<KTString>();
    cut->initWithCoder(unterminated);
    EXPECT_STREQ(cut->getCString(), "xy");
    cut->release();
    unterminated->release();
}

TEST(KTString, ThreadsSharingAnImmutableStringAgreeOnItsFormsAndHash)
{
    // Each string builds its other form and its hash on first use; two
    // threads ask at once for hundreds of fresh strings of both origins.
    ScopedPool pool;
    std::vector<KTString*> strings;
    std::vector<unsigned> hashes;
    for (int i = 0; i < 400; ++i) {
        const std::string text = "notification name number " + std::to_string(i) + std::string(size_t(i % 37), 'x');
        KTString* reference = KTString::createWithCString(text.c_str());
        // The expected hash comes from a separate string. Asking the strings under test would
        // build the very state that the threads are meant to build.
        hashes.push_back(reference->getHash());
        std::vector<unsigned short> units(text.begin(), text.end());
        strings.push_back(KTString::createWithCString(text.c_str()));
        strings.push_back(KTString::createWithCharacters(units.data(), int(units.size())));
        // Two strings were added for this text, so its hash is stored twice. That keeps hashes[i]
        // in step with strings[i].
        hashes.push_back(hashes.back());
    }
    std::atomic<int> wrong = 0;
    std::atomic<int> ready = 0;
    auto use = [&](bool hashFirst) {
        ++ready;
        // Both threads spin until the other has arrived, so that they start on the same fresh
        // strings together and not one after the other.
        while (ready.load() < 2) {
        }
        for (size_t i = 0; i < strings.size(); ++i) {
            KTString* string = strings[i];
            // One thread asks for the hash first and the other for the character forms, so that
            // the steps overlap in different orders.
            const unsigned hash = hashFirst ? string->getHash() : 0;
            const unsigned short* units = string->getCharactersPtr();
            const char* chars = string->getCString();
            // The unit at index getLength() must be zero, which shows that the UTF-16 form was
            // complete, with its terminator, when this thread received it.
            if ((hashFirst && hash != hashes[i]) || string->getHash() != hashes[i] || string->getLength() != int(std::strlen(chars))
                || units[string->getLength()] != 0 || units[0] != (unsigned char)chars[0])
                ++wrong;
        }
    };
    std::thread a(use, true), b(use, false);
    // Both threads must finish before the count is read and before the pool and the vectors they
    // use are destroyed.
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}
