// Table layouts as the preferences hold them, from arbitrary property-list
// bytes: applying what reads to a table of four columns (one hidden) never
// crashes, every column is in at most one of the two lists and points back at
// the table exactly while it is in one (the hidden column leaves the table
// when the layout does not name it), and the table describes itself again
// afterwards.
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
    KTRef<KTTableColumn> columns[4];
    const char* names[4] = {"key", "note", "level", "time"};
    for (int i = 0; i < 4; ++i) {
        columns[i] = KTRef<KTTableColumn>::retain(table->addTableColumnWithTitle(KTString::createWithCString(names[i]), 50));
        columns[i]->setIdentifier(KTString::createWithCString(names[i]));
    }
    table->hideTableColumn(columns[3].get());
    table->setGeometryWithDescription(read);
    KTList* shown = table->getShownTableColumns();
    KTList* hidden = table->getHiddenTableColumns();
    if (shown->getCount() + hidden->getCount() < 3)
        std::abort();
    for (const KTRef<KTTableColumn>& column : columns) {
        const bool isShown = shown->containsObjectIdenticalTo(column.get());
        const bool isHidden = hidden->containsObjectIdenticalTo(column.get());
        if ((isShown && isHidden) || (column->getTableView() == table.get()) != (isShown || isHidden))
            std::abort();
        if (!isShown && !isHidden && column.get() != columns[3].get())
            std::abort();
    }
    if (!KTCast<KTDictionary>(table->getGeometryDescription()))
        std::abort();
    return 0;
}
