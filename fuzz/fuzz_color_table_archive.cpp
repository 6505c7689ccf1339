// Colour-table archives from arbitrary bytes (an appearance's note colours
// saved with a document): the read answers nil or a table, and a decoded
// table then reads every entry, clamped reads beyond both ends, builds its
// colours and archives itself again, without reading past its arrays.
#include "FuzzSupport.h"

#include "Common/UserInterface/Representations/TZColorTable.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTUserInterface/Graphics/KTColor.h"

ZEPHRA_FUZZ_TARGET(fuzz_color_table_archive)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTObject* root = fuzzDecodeArchive(data, size, KTList::createWithObjects(KTSTR("TZColorTable"), KTSTR("KTData"), nullptr));
    TZColorTable* table = KTCast<TZColorTable>(root);
    if (!table)
        return 0;
    KTCatchException([&] {
        float sum = 0;
        const int n = table->size();
        // Bounded: a forged size that fits its arrays may still be large.
        for (int i = -2; i < n + 2 && i < 4096; ++i) {
            float r = 0, g = 0, b = 0;
            table->getRGB(i, &r, &g, &b);
            sum += r + g + b + table->red(i) + table->green(i) + table->blue(i);
        }
        if (n <= 4096) {
            table->setValid(true);
            if (KTColor* last = table->getColor(n))
                sum += last->getRedValue();
            if (KTColor* first = table->getColor(-1))
                sum += first->getBlueValue();
        }
        table->setRGB(n, sum, sum, sum);
        KTArchiver* archiver = static_cast<KTArchiver*>(KTNewObject<KTArchiver>()->autorelease());
        archiver->getDataForRootObject(table);
    });
    return 0;
}
