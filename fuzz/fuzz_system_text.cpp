// Text from the system (arguments, variables, file names, the toolkit's
// text): any bytes become a string that gives back exactly those bytes, and
// its toolkit form is always valid UTF-8, which reads back without a kept byte.
#include "FuzzSupport.h"

#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <cstdlib>
#include <string>
#include <string_view>

ZEPHRA_FUZZ_TARGET(fuzz_system_text)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    KTString* text = KTStringForSystemText(bytes);
    if (KTSystemTextForString(text) != bytes)
        std::abort();
    KTString* shown = KTStringForSystemText(KTDisplayTextForString(text));
    for (int i = 0; i < shown->getLength(); ++i) {
        const unsigned short unit = shown->getCharacterAtIndex(i);
        // A letter beyond 16 bits: its second half may lie where kept bytes do.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < shown->getLength()) {
            ++i;
            continue;
        }
        if (unit >= 0xDC80 && unit <= 0xDCFF)
            std::abort();
    }
    return 0;
}
