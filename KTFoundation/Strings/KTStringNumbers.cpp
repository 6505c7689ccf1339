// KTString's number parsing through the standard formatter or the scanner,
// and the generated strings: UUIDs, random keys and MD5 digests.

#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTScanner.h"
#include "KTFoundation/Strings/KTString.h"
#include "Platform/Values/PlatformIdentifiers.h"

#include <atomic>
#include <string>
#include <vector>

namespace {
std::atomic<KTFormatter*> gStandardFormatter{nullptr};

bool isDigitOneToNine(unsigned short c) { return c >= '1' && c <= '9'; }
} // namespace

void KTString::setStandardFormatter(KTFormatter* formatter)
{
    if (formatter)
        formatter->retain();
    if (KTFormatter* previous = gStandardFormatter.exchange(formatter))
        previous->autorelease();
}

KTFormatter* KTString::getStandardFormatter()
{
    if (KTFormatter* formatter = gStandardFormatter.load())
        return formatter;
    KTFormatter* created = KTNewObject<KTNumberFormatter>();
    KTFormatter* expected = nullptr;
    if (!gStandardFormatter.compare_exchange_strong(expected, created)) {
        created->release();
        return expected;
    }
    return created;
}

float KTString::getFloatValue()
{
    if (KTFormatter* formatter = gStandardFormatter.load())
        return formatter->getFloatValueForString(this);
    if (getLength() == 0)
        return 0.0f;
    double value = 0;
    return KTScanner::createWithString(this)->scanDouble(&value) ? float(value) : 0.0f;
}

// Integers are read by the scanner even where a standard formatter exists:
// the number formatter reads every text as a float, which turns 16777217 into
// 16777216 and clamps to its limits, so an integer read from text came back
// as another number.
int KTString::getIntValue()
{
    if (getLength() == 0)
        return 0;
    int value = 0;
    return KTScanner::createWithString(this)->scanInt(&value) ? value : 0;
}

KTString* KTString::getStringByRemovingLeadingZerosInString()
{
    KTScanner* scanner = KTScanner::createWithString(this);
    KTString* result = KTNewObject<KTString>();
    result->autorelease();
    KTString* zeroSet = KTSTR("0");
    KTString* digits = KTString::getStringWithDigitsCharacterSet();
    bool checkEnd = true;
    for (;;) {
        if (checkEnd && scanner->isAtEnd())
            return result;
        checkEnd = true;
        KTString* scanned = nullptr;
        if (!scanner->scanUpToCharactersFromStringIntoString(zeroSet, &scanned) && scanner->isAtEnd()) {
            KTString* rest = nullptr;
            if (scanner->scanRestIntoString(&rest))
                result->appendString(rest);
            continue;
        }
        if (scanned && scanned->getLength() > 0) {
            result->appendString(scanned);
            if (isDigitOneToNine(scanned->getCharacterAtIndex(scanned->getLength() - 1))) {
                // The zeros that follow belong to the number.
                KTString* run = nullptr;
                if (scanner->scanCharactersFromStringIntoString(digits, &run))
                    result->appendString(run);
                continue;
            }
        }
        KTString* zeros = nullptr;
        scanner->scanCharactersFromStringIntoString(zeroSet, &zeros);
        if (scanner->isAtEnd()) {
            result->appendString(zeros);
            return result;
        }
        KTString* next = nullptr;
        scanner->scanStringOfLengthIntoString(1, &next);
        if (next && isDigitOneToNine(next->getCharacterAtIndex(0))) {
            result->appendString(next);
            continue;
        }
        result->appendString(zeros);
        result->appendString(next);
        checkEnd = false;
    }
}

KTString* KTString::getMD5Hash()
{
    const char* bytes = getCString();
    const std::array<uint8_t, 16> digest = Platform::computeMD5(bytes, std::strlen(bytes));
    static const char hex[] = "0123456789abcdef";
    char text[32];
    for (size_t i = 0; i < digest.size(); ++i) {
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 15];
    }
    return createWithChars(text, 32);
}

KTString* KTStringCreateUUID()
{
    const std::string uuid = Platform::createUUIDString();
    return KTString::createWithFormat("{%s}", uuid.c_str());
}

KTString* KTStringWithRandomKeyOfLength(int length)
{
    if (length <= 0)
        return KTString::getEmptyString();
    // The key comes from the system's random source, not from the clock: keys
    // made from the time repeat between processes started in the same
    // millisecond and can be guessed from it. Each byte gives one of 32
    // characters; 256 is a multiple of 32, so every character is equally likely.
    std::vector<char> key(static_cast<size_t>(length));
    Platform::fillWithRandomBytes(key.data(), key.size());
    for (char& c : key)
        c = char('1' + (static_cast<unsigned char>(c) & 31));
    return KTString::createWithChars(key.data(), length);
}
