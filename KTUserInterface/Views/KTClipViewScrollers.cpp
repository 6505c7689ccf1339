// A clip view's scrollers: making, installing and placing them, keeping their
// knobs in step with the offset and following them.
#include "KTUserInterface/Views/KTClipView.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <algorithm>
#include <cmath>

namespace {

// Scrollers made by setHasVerticalScroller and setHasHorizontalScroller and those handed in
// through the setters get this same action name, so both kinds act alike.
KTString* scrollerActionName() { return KTSTR("KTClipViewScrollerAction"); }

// Puts the scroller into the superview unless it is there already.
void install(KTScroller* scroller, KTView* superview)
{
    if (scroller->getSuperview() == superview)
        return;
    // Taking the scroller out of its old superview may drop a reference to it, so this one keeps
    // it alive until the new superview has it.
    KTRef<KTScroller> keep = KTRef<KTScroller>::retain(scroller);
    scroller->removeFromWindow();
    superview->addSubview(scroller);
}

} // namespace

// Takes the scrollers' room out of the caller's area, which is both input and result. The
// horizontal scroller's top edge becomes the area's bottom and the vertical scroller's left edge
// its right side: with area.x 0 and a vertical scroller at x 185, the width becomes 185. A
// scroller whose geometry is not maintained here is neither moved nor subtracted.
void KTClipView::tileScrollers(_KTRect& area)
{
    if (_hScroller && _maintainsHorizontalScrollerGeometry) {
        const _KTRect frame = getHorizontalScrollerFrame();
        _hScroller->setFrame(frame);
        area.height = frame.y - area.y;
    }
    if (_vScroller && _maintainsVerticalScrollerGeometry) {
        const _KTRect frame = getVerticalScrollerFrame();
        _vScroller->setFrame(frame);
        area.width = frame.x - area.x;
    }
}

// Expects _superview to be set. Scrollers whose geometry is not maintained stay where their owner
// put them.
void KTClipView::attachScrollers()
{
    if (_hScroller && _maintainsHorizontalScrollerGeometry) {
        install(_hScroller, _superview);
        _hScroller->setClipView(this);
    }
    if (_vScroller && _maintainsVerticalScrollerGeometry) {
        install(_vScroller, _superview);
        _vScroller->setClipView(this);
    }
}

void KTClipView::detachScrollers()
{
    // Both scrollers stop naming this clip view, but only those with maintained geometry are also
    // taken out of their superview below.
    for (KTScroller* scroller : {_hScroller, _vScroller})
        if (scroller)
            scroller->setClipView(nullptr);
    if (_hScroller && _maintainsHorizontalScrollerGeometry)
        _hScroller->removeFromWindow();
    if (_vScroller && _maintainsVerticalScrollerGeometry)
        _vScroller->removeFromWindow();
}

void KTClipView::releaseScrollers()
{
    // A scroller can outlive this clip view if something else holds it, so the back pointer goes
    // before the reference does. One that already names another clip view keeps that link.
    for (KTScroller* scroller : {_hScroller, _vScroller})
        if (scroller && scroller->getClipView() == this)
            scroller->setClipView(nullptr);
    KTReleaseAndClear(_hScroller);
    KTReleaseAndClear(_vScroller);
}

void KTClipView::setHasVerticalScroller(bool flag)
{
    if (flag && !_vScroller) {
        KTScroller* scroller = KTNewObject<KTScroller>();
        scroller->setFrame(getVerticalScrollerFrame());
        scroller->setClipView(this);
        scroller->setActionName(scrollerActionName());
        _vScroller = scroller; // the creation reference
        // Without a superview the scroller is only stored, and attachScrollers can install it
        // later.
        if (_superview)
            _superview->addSubview(scroller);
    } else if (!flag && _vScroller) {
        if (_superview)
            _vScroller->removeFromWindow();
        if (_vScroller->getClipView() == this)
            _vScroller->setClipView(nullptr);
        KTReleaseAndClear(_vScroller);
    }
    // Runs even when the flag changed nothing, so each call lays the clip view out again.
    tile();
    adjustViewOffsetAndRulers();
}

void KTClipView::setHasHorizontalScroller(bool flag)
{
    if (flag && !_hScroller) {
        KTScroller* scroller = KTNewObject<KTScroller>();
        scroller->setFrame(getHorizontalScrollerFrame());
        scroller->setClipView(this);
        scroller->setActionName(scrollerActionName());
        _hScroller = scroller;
        if (_superview)
            _superview->addSubview(scroller);
    } else if (!flag && _hScroller) {
        if (_superview)
            _hScroller->removeFromWindow();
        if (_hScroller->getClipView() == this)
            _hScroller->setClipView(nullptr);
        KTReleaseAndClear(_hScroller);
    }
    tile();
    adjustViewOffsetAndRulers();
}

// Swaps the scroller, where null means none. The new one is installed and the view tiled only if
// the old one was maintained here and sat in a superview; otherwise just the reference and the
// links change.
void KTClipView::setVerticalScroller(KTScroller* scroller)
{
    if (scroller == _vScroller)
        return;
    KTRef<KTScroller> keep = KTRef<KTScroller>::retain(scroller);
    bool removed = false;
    if (_vScroller && _maintainsVerticalScrollerGeometry) {
        _vScroller->setClipView(nullptr);
        if (_vScroller->getSuperview()) {
            _vScroller->removeFromWindow();
            removed = true;
        }
    }
    // KTAssign may drop the last reference to the old scroller, which is still examined
    // afterwards.
    KTRef<KTScroller> old = KTRef<KTScroller>::retain(_vScroller);
    KTAssign(_vScroller, scroller);
    // A scroller let go of must not go on naming this clip view.
    if (old && old->getClipView() == this)
        old->setClipView(nullptr);
    if (scroller) {
        scroller->setClipView(this);
        scroller->setActionName(scrollerActionName());
    }
    if (removed && _superview) {
        if (scroller)
            install(scroller, _superview);
        tile();
    }
}

// Works as setVerticalScroller does, on the horizontal scroller.
void KTClipView::setHorizontalScroller(KTScroller* scroller)
{
    if (scroller == _hScroller)
        return;
    KTRef<KTScroller> keep = KTRef<KTScroller>::retain(scroller);
    bool removed = false;
    if (_hScroller && _maintainsHorizontalScrollerGeometry) {
        _hScroller->setClipView(nullptr);
        if (_hScroller->getSuperview()) {
            _hScroller->removeFromWindow();
            removed = true;
        }
    }
    KTRef<KTScroller> old = KTRef<KTScroller>::retain(_hScroller);
    KTAssign(_hScroller, scroller);
    if (old && old->getClipView() == this)
        old->setClipView(nullptr);
    if (scroller) {
        scroller->setClipView(this);
        scroller->setActionName(scrollerActionName());
    }
    if (removed && _superview) {
        if (scroller)
            install(scroller, _superview);
        tile();
    }
}

// Sets the knobs from the document's size and offset, the reverse of scrollWithScroller. A
// document 400 wide in a frame of 100 gives a proportion of 0.25, and an offset of 150 gives the
// value 150 / 300 = 0.5.
void KTClipView::notifyScrollers()
{
    if (!_docView)
        return;
    const _KTRect document = _docView->getBounds();
    const _KTPoint offset = getDocumentViewOffset();
    if (_hScroller) {
        // An empty document counts as fully visible, which also avoids dividing by zero.
        const float proportion = document.width == 0 ? 1 : std::min(1.0f, _frame.width / document.width);
        _hScroller->setKnobProportion(proportion);
        // When the whole width fits there is no range to divide by, and the scroller keeps its
        // last value.
        if (proportion < 1 && document.width - _frame.width != 0)
            _hScroller->setFloatValue(offset.x / (document.width - _frame.width));
    }
    if (_vScroller) {
        const float proportion = document.height == 0 ? 1 : std::min(1.0f, _frame.height / document.height);
        _vScroller->setKnobProportion(proportion);
        if (proportion < 1 && document.height - _frame.height != 0)
            _vScroller->setFloatValue(offset.y / (document.height - _frame.height));
    }
}

void KTClipView::scrollWithScroller(KTScroller* scroller)
{
    KTAssert(_docView);
    KTAssert(scroller);
    // The document's hook and the scrolling below run other code, which must not destroy this clip
    // view midway.
    KTRef<KTClipView> keep = KTRef<KTClipView>::retain(this);
    // Called before the bounds are read, so a size the document changes here is the one used.
    _docView->willScrollWithScroller(scroller);
    const _KTRect document = _docView->getBounds();
    _KTPoint offset = getDocumentViewOffset();
    // Only the moved scroller's axis changes. With a range of 300, a value of 0.333 gives 99.9,
    // cut to 99 to stay on whole pixels.
    if (scroller == _hScroller) {
        const float range = document.width - _frame.width;
        offset.x = range > 0 ? std::trunc(range * scroller->getFloatValue()) : 0;
    } else if (scroller == _vScroller) {
        const float range = document.height - _frame.height;
        offset.y = range > 0 ? std::trunc(range * scroller->getFloatValue()) : 0;
    }
    KTApplication* application = KTApplication::getApplication();
    // In the designer the offset is set directly and the clip view's area is marked for redrawing,
    // bypassing the pixel moving and the followers in scrollToOffsetAndDisplay.
    if (application && application->isUserInterfaceDesigner()) {
        setDocumentViewOffset(offset);
        if (KTRootView* root = scroller->getRootView()) {
            const _KTPoint origin = transformPointToView(KTMakePoint(0, 0), nullptr);
            root->setNeedsDisplayRect(KTMakeRect(origin.x, origin.y, _frame.width, _frame.height));
        }
        return;
    }
    // The moved scroller shows the value already.
    scrollToOffsetAndDisplay(offset);
}
