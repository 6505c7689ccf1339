// View-tree archives from arbitrary bytes (a window's views saved in a
// document or an interface file): the read answers nil or a consistent tree,
// which then converts points, hit-tests, invalidates, trims and is taken
// apart without crashing. Objects' own coding may raise; that is caught.
#include "FuzzSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Graphics/KTCursor.h"
#include "KTUserInterface/Views/KTView.h"

ZEPHRA_FUZZ_TARGET(fuzz_view_archive)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    // Named here so that the view classes are linked and registered.
    KTView::getClassDescriptionOfClass();
    KTCursor::getClassDescriptionOfClass();
    KTObject* root = fuzzDecodeArchive(data, size, KTList::createWithObjects(KTSTR("KTView"), KTSTR("KTList"),
        KTSTR("KTString"), KTSTR("KTCursor"), nullptr));
    if (KTView* view = KTCast<KTView>(root)) {
        KTCatchException([&] {
            KTView* top = view;
            while (top->getSuperview())
                top = top->getSuperview();
            KTView* hit = top->getSubviewForPoint(KTMakePoint(5, 5));
            hit->transformPointToView(KTMakePoint(1, 1), view);
            hit->setNeedsDisplay();
            top->needsDisplay();
            view->getOpaqueFrame();
            view->getVisibleRect();
            view->trim();
        });
        KTCatchException([&] { view->responderHierarchyWillBeReleased(); });
    }
    return 0;
}
