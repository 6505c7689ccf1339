// XML and ASCII property lists from arbitrary bytes: the read answers nil or
// a dictionary and never crashes; what it answers writes in both forms, and
// each form reads back.
#include "FuzzSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"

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
    if ((xml && !KTDictionaryWithXMLData(xml)) || (ascii && !KTDictionaryWithXMLData(ascii)))
        std::abort();
    return 0;
}
