// Geometry descriptions from arbitrary bytes: the divider positions and the
// selected page that preferences files keep for split views and tab views,
// read as a property list and handed to both views. Restoring answers
// nothing and changes nothing for the wrong shapes; whatever it takes, the
// layout ends with finite item lengths and a selection within the items.
#include "FuzzSupport.h"

#include "KTFoundation/Archives/KTPropertyListParser.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Views/KTSplitView.h"
#include "KTUserInterface/Views/KTTabView.h"

#include <cmath>

ZEPHRA_FUZZ_TARGET(fuzz_view_geometry)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTObject* description = KTPropertyListParser::createDictionaryWithData(KTData::createWithBytes(data, int64_t(size)));
    // The older preferences form: a bare list of lengths.
    if (KTList* lengths = KTCast<KTList>(description)) {
        KTDictionary* wrapped = static_cast<KTDictionary*>(KTNewObject<KTDictionary>()->autorelease());
        wrapped->setObjectForKey(lengths, KTSTR("items"));
        description = wrapped;
    }

    KTRef<KTSplitView> split = KTRef<KTSplitView>::adopt(KTNewObject<KTSplitView>());
    KTRef<KTTabView> tabs = KTRef<KTTabView>::adopt(KTNewObject<KTTabView>());
    tabs->setFrame(KTMakeRect(0, 0, 300, 200));
    for (float length : {100.0f, 60.0f, 140.0f}) {
        KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
        view->setFrame(KTMakeRect(0, 0, length, length));
        split->addItemForViewAndContrains(view.get(), KTMakeSize(10, 10), false);
        KTRef<KTView> page = KTRef<KTView>::adopt(KTNewObject<KTView>());
        tabs->addItemWithTitleAndView(KTSTR("Page"), page.get());
    }
    split->setFrame(KTMakeRect(0, 0, 300, 324));
    KTException* failure = KTCatchException([&] {
        split->setGeometryWithDescription(description);
        tabs->setGeometryWithDescription(description);
    });
    if (failure)
        __builtin_trap();
    for (int i = 0; i < split->getItems()->getCount(); ++i) {
        const _KTRect frame = static_cast<KTSplitViewItem*>(split->getItems()->getObjectAtIndex(i))->getView()->getFrame();
        if (!std::isfinite(frame.width) || !std::isfinite(frame.height))
            __builtin_trap();
    }
    const int selected = tabs->getSelectedItemIndex();
    if (selected < 0 || selected >= tabs->getNumberOfItems())
        __builtin_trap();
    tabs->responderHierarchyWillBeReleased();
    split->responderHierarchyWillBeReleased();
    return 0;
}
