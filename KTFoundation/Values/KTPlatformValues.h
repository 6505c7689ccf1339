// The one place where the framework's values meet the platform layers' values
// (Platform::Value and the 16-bit window-system geometry): rectangles, points,
// strings, numbers, lists, dictionaries and data in both directions, and
// four-character codes.
//
//     Platform::Value info = device->getProperties();          // from a platform layer
//     KTDictionary* d = static_cast<KTDictionary*>(KTObjectForPlatformValue(info));
//
// Objects answered are autoreleased.
#pragma once

#include "KTFoundation/Runtime/KTGeometry.h"
#include "Platform/Values/PlatformValue.h"

#include <cstdint>
#include <string>
#include <string_view>

class KTObject;
class KTString;

// KTInfiniteRect becomes -10000, -10000, 10000, 10000; other rectangles keep
// the truncated sums x + width and y + height as their right and bottom.
Platform::ShortRect KTShortRectForKTRect(_KTRect rect);
_KTRect KTRectForShortRect(Platform::ShortRect rect);
Platform::ShortPoint KTShortPointForKTPoint(_KTPoint point);
_KTPoint KTPointForShortPoint(Platform::ShortPoint point);

// Nil gives the empty text.
std::u16string KTPlatformStringForKTString(KTString* string);
// Composed (NFKC), so decomposed names from the system arrive composed; the
// empty text gives the interned empty string.
KTString* KTStringForPlatformString(std::u16string_view text);

// Only an object of exactly the class KTData converts (to bytes); anything
// else gives an empty value.
Platform::Value KTPlatformValueForKTObject(KTObject* object);
// Strings, numbers (reals as float numbers, integers as int numbers, 64-bit
// ones beyond 32 bits as 64-bit numbers), lists, dictionaries and non-empty
// data convert; booleans, dates and empty data give nil and are left out of
// lists and dictionaries. An empty value raises the assertion exception.
KTObject* KTObjectForPlatformValue(const Platform::Value& value);

// The code's characters, most significant first; a zero byte ends the text.
KTString* KTStringForOSType(uint32_t code);
// Exactly four characters to a code; anything else (nil included) gives four
// blanks.
uint32_t OSTypeForKTString(KTString* string);

// For a debugger: the object's description ("NULL" for nil, "" for a nil
// description) and the interned string of a C text.
const char* _NSPrintForDebugger(KTObject* object);
KTString* ktstr(const char* text);
