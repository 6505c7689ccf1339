// XML and ASCII property lists from arbitrary bytes: the read answers nil or
// a dictionary and never crashes; what it answers writes in both forms, each
// form reads back, and what it reads writes the same bytes again.
#include "FuzzSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"

#include <cstring>

ZEPHRA_FUZZ_TARGET(fuzz_property_list)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTDictionary* read = nullptr;
    KTCatchException([&] { read = KTDictionaryWithXMLData(KTData::createWithBytes(data, int(size))); });
    if (!read)
        return 0;
    read->getObjectDescription();
    KTData* xml = nullptr;
    KTData* ascii = nullptr;
    // Values no property list holds make the writer raise; that is a refusal.
    if (KTCatchException([&] { xml = read->getXMLData(); ascii = read->getAsciiPropertyListData(); }))
        return 0;
    KTDictionary* fromXML = xml ? KTDictionaryWithXMLData(xml) : nullptr;
    KTDictionary* fromAscii = ascii ? KTDictionaryWithXMLData(ascii) : nullptr;
    if ((xml && !fromXML) || (ascii && !fromAscii))
        std::abort();
    // Read back, each form writes itself again to the same bytes.
    auto same = [](KTData* a, KTData* b) {
        return a->getLength() == b->getLength() && std::memcmp(a->getBytes(), b->getBytes(), size_t(a->getLength())) == 0;
    };
    if ((xml && !same(xml, fromXML->getXMLData())) || (ascii && !same(ascii, fromAscii->getAsciiPropertyListData())))
        std::abort();
    return 0;
}
