// Keyboard shortcuts as they are stored: archived key events from arbitrary
// bytes, and key descriptions from arbitrary text. The read answers nil, an
// event or a coding exception; parsing answers true or false; formatting what
// was parsed never fails. Nothing crashes or ends the process.
#include "FuzzSupport.h"

#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Events/KTEvent.h"

ZEPHRA_FUZZ_TARGET(fuzz_key_events)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTUnarchiver* unarchiver = KTNewObject<KTUnarchiver>();
    KTCatchException([&] {
        if (KTEvent* event = KTCast<KTEvent>(unarchiver->getRootObjectForData(KTData::createWithBytes(data, int(size)))))
            event->getKeyDescription();
    });
    unarchiver->release();
    KTCatchException([&] {
        KTString* description = KTString::createWithChars(reinterpret_cast<const char*>(data), int(size));
        unsigned short character = 0;
        int flags = 0;
        KTEvent::getCharacterAndKeyFlagsForKeyDescription(character, flags, description);
        KTEvent::getKeyDescription(character, nullptr, flags, false);
        KTEvent::createKeyEventWithKeyDescription(description)->getKeyDescription();
    });
    return 0;
}
