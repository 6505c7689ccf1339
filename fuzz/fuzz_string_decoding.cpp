// Text in every encoding the strings decode (UTF-8, UTF-16 with or without a
// byte-order mark, the 8-bit tables, URL escapes): the first byte picks the
// encoding, the rest is the text. Decoding never crashes, and both forms and
// the hash of the result agree in length.
#include "FuzzSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTStringEncoding.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <cstring>

ZEPHRA_FUZZ_TARGET(fuzz_string_decoding)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    if (size == 0)
        return 0;
    static const KTStringEncoding encodings[] = {KTStringEncodingMacRoman, KTStringEncodingWindowsLatin1,
        KTStringEncodingISOLatin1, KTStringEncodingNextStep, KTStringEncodingASCII, KTStringEncodingUnicode,
        KTStringEncodingUTF8, KTStringEncodingURLEncoded, KTStringEncodingUndefined};
    const KTStringEncoding encoding = encodings[data[0] % (sizeof encodings / sizeof encodings[0])];
    KTData* text = KTData::createWithBytes(data + 1, int(size - 1));
    KTCatchException([&] {
        KTString* string = KTString::createWithDataAndEncoding(text, encoding);
        const int length = string->getLength();
        const unsigned short* units = string->getCharactersPtr();
        // The 8-bit form is UTF-8: at most three bytes a unit, and it reads
        // back as the same text unless a NUL unit cuts it short.
        if (units[length] != 0 || int(std::strlen(string->getCString())) > 3 * length)
            std::abort();
        if (std::find(units, units + length, 0) == units + length
            && !KTString::createWithCString(string->getCString())->isEqualTo(string))
            std::abort();
        string->getHash();
    });
    if (encoding != KTStringEncodingUnicode)
        KTCatchException([&] { KTString::createWithCharsAndEncoding((const char*)data + 1, int(size - 1), encoding)->getCString(); });
    return 0;
}
