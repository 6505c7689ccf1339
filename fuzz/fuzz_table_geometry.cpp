// Table layouts as the preferences hold them, from arbitrary property-list
// bytes: applying what reads to a table of four columns (one hidden) never
// crashes, every column stays in exactly one of the two lists, and the table
// describes itself again afterwards.
#include "FuzzSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTableView.h"

#include <cstdlib>

ZEPHRA_FUZZ_TARGET(fuzz_table_geometry)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTDictionary* read = nullptr;
    KTCatchException([&] { read = KTDictionaryWithXMLData(KTData::createWithBytes(data, int(size))); });
    if (!read)
        return 0;
    KTRef<KTTableView> table = KTRef<KTTableView>::adopt(KTNewObject<KTTableView>());
    KTTableColumn* columns[4];
    const char* names[4] = {"key", "note", "level", "time"};
    for (int i = 0; i < 4; ++i) {
        columns[i] = table->addTableColumnWithTitle(KTString::createWithCString(names[i]), 50);
        columns[i]->setIdentifier(KTString::createWithCString(names[i]));
    }
    table->hideTableColumn(columns[3]);
    table->setGeometryWithDescription(read);
    KTList* shown = table->getShownTableColumns();
    KTList* hidden = table->getHiddenTableColumns();
    if (shown->getCount() + hidden->getCount() != 4)
        std::abort();
    for (KTTableColumn* column : columns) {
        const bool isShown = shown->containsObjectIdenticalTo(column);
        if (isShown == hidden->containsObjectIdenticalTo(column) || column->getTableView() != table.get())
            std::abort();
    }
    if (!KTCast<KTDictionary>(table->getGeometryDescription()))
        std::abort();
    return 0;
}
