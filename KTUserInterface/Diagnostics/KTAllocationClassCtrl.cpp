/*
 * Builds a small outline window for one class description and ends the controller's life together
 * with the window's. makeWindow reads the description just once, for the title, so it has to be
 * set before the window is made. The outline then asks this controller for its rows and gets an
 * empty list. windowDidClose drops the outline pointer and gives up the controller's own
 * reference, with _isClosed keeping that to a single pass.
 */
#include "KTUserInterface/Diagnostics/KTAllocationClassCtrl.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTableHeaderView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

KT_IMPLEMENT_CLASS(KTAllocationClassCtrl, KTWindowController)

void KTAllocationClassCtrl::makeWindow()
{
    KTWindowController::makeWindow();
    KTWindow* window = getWindow();
    KTString* name = _classDescription ? _classDescription->getClassname() : nullptr;
    window->setTitle(name ? name : KTString::getEmptyString());
    window->setContentSize(KTMakeSize(400, 200));

    KTRef<KTScrollView> scroll = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
    scroll->setFrame(KTMakeRect(0, 0, 400, 200));
    scroll->setAutoresizingMask(18);
    scroll->setHasVerticalScroller(true);
    scroll->setHasHorizontalScroller(true);

    KTRef<KTOutlineView> outline = KTRef<KTOutlineView>::adopt(KTNewObject<KTOutlineView>());
    outline->setFrameSize(KTMakeSize(400, 200));
    outline->setRowHeight(18);
    KTRef<KTTableHeaderView> header = KTRef<KTTableHeaderView>::adopt(KTNewObject<KTTableHeaderView>());
    scroll->setHorizontalRulerView(header.get());
    scroll->setDocumentView(outline.get());

    KTTableColumn* address = outline->addTableColumnWithTitle(KTSTR("Address"), 100);
    address->setSortingAllowed(true);
    address->setEditable(true);
    KTTableColumn* retains = outline->addTableColumnWithTitle(KTSTR("Retains"), 50);
    // Equal limits pin this column at 50, so sizeColumnsToFit below can give spare width only to
    // Address.
    retains->setMinWidth(50);
    retains->setMaxWidth(50);
    outline->setOutlineViewDataSource(this);
    window->addView(scroll.get());
    outline->reload();
    outline->sizeColumnsToFit();
    _outlineView = outline.get();
    _isClosed = false;
}

void KTAllocationClassCtrl::windowDidClose()
{
    KTWindowController::windowDidClose();
    // A repeated call ends here. The flag is set before close(), so the release below runs once
    // per window made.
    if (_isClosed)
        return;
    _isClosed = true;
    _outlineView = nullptr;
    // The window is still closing: the controller lives until the pool drains.
    retain();
    // From a count of 1, retain makes 2, release leaves 1, and the pool takes the last.
    autorelease();
    close();
    release();
}

KTList* KTAllocationClassCtrl::getSubitemsForOutlineViewItem(KTOutlineView*, KTObject*) { return KTList::createWithObjects(nullptr); }

KTObject* KTAllocationClassCtrl::getValueForOutlineViewItem(KTOutlineView*, KTObject*, KTTableColumn*) { return nullptr; }
