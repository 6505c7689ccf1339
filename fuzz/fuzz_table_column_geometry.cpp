// Column layouts as the preferences hold them, from arbitrary property-list
// bytes: applying what reads to a table column never crashes; a "width" that
// is a number becomes the width, every other entry of the wrong class
// changes nothing, and the column describes itself again afterwards.
#include "FuzzSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Tables/KTTableColumn.h"

#include <cmath>
#include <cstdlib>

ZEPHRA_FUZZ_TARGET(fuzz_table_column_geometry)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTDictionary* read = nullptr;
    KTCatchException([&] { read = KTDictionaryWithXMLData(KTData::createWithBytes(data, int(size))); });
    if (!read)
        return 0;
    KTRef<KTTableColumn> column = KTRef<KTTableColumn>::adopt(KTNewObject<KTTableColumn>());
    // The description itself, and every dictionary inside it, as a table's
    // "columns" list would hand them on.
    KTList* candidates = KTNewObject<KTList>();
    candidates->autorelease();
    candidates->addObject(read);
    KTList* keys = read->getAllKeys();
    for (int i = 0; keys && i < keys->getCount(); ++i) {
        KTObject* value = read->getObjectForKey(keys->getObjectAtIndex(i));
        if (KTList* list = KTCast<KTList>(value))
            candidates->addObjectsFromList(list);
        else if (value)
            candidates->addObject(value);
    }
    for (int i = 0; i < candidates->getCount(); ++i) {
        KTObject* description = candidates->getObjectAtIndex(i);
        const float before = column->getWidth();
        column->setGeometryWithDescription(description);
        KTDictionary* entries = description->isMemberOfClassWithName(KTSTR("KTDictionary")) ? static_cast<KTDictionary*>(description) : nullptr;
        KTNumber* width = entries ? KTCast<KTNumber>(entries->getObjectForKey(KTSTR("width"))) : nullptr;
        const float expected = width ? width->getFloatValue() : before;
        if (!(column->getWidth() == expected || (std::isnan(expected) && std::isnan(column->getWidth()))))
            std::abort();
        if (!KTCast<KTDictionary>(column->getGeometryDescription()))
            std::abort();
    }
    return 0;
}
