// The clip view's document view and offset, its layout, rulers, clients,
// background, forwarding and archiving.
#include "KTUserInterface/Views/KTClipView.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTBoxView.h"
#include "KTUserInterface/Views/KTRulerView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Shows part of a document view by moving that subview's origin, and lays out the rulers,
// scrollers, client and border around it. Changes to the layout pass through tile, which shares
// out the enclosing frame and keeps the rest as the clip view's own frame. Changes to the offset
// pass through adjustViewOffsetAndRulers, which clamps it and then carries it to the ruler clip
// views, the horizontal client and the scrollers. The _master pointer marks a clip view that
// another one places, and it stops that clip view's own tile. Drag messages, some clicks and named
// actions are handed to the document, with flags that stop drags and clicks from going round in
// circles.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTClipView, KTView, KTClipView::setUpClassDescription)

namespace {

// A relationship the clip view does not own; retained or not as said.
void clipNotOwned(KTRelationship* relationship, bool retained)
{
    relationship->setSourceOwnsDestination(false);
    relationship->setSourceRetainsDestination(retained);
}

bool isZeroRect(_KTRect r) { return r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0; }

// The actions a clip view hands to its document view.
constexpr const char* kDocumentActions[] = {"KTZoomIn", "KTZoomOut", "KTZoomInVertically", "KTZoomOutVertically",
    "KTZoomInHorizontally", "KTZoomOutHorizontally", "KTScrollLeft", "KTScrollRight", "KTScrollUp", "KTScrollDown",
    "KTZoomToViewSize"};

} // namespace

void KTClipView::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTClipView, _docView, "KTView", false);
    clipNotOwned(KT_RELATIONSHIP_MEMBER(d, KTClipView, _hScroller, "KTScroller", false), true);
    clipNotOwned(KT_RELATIONSHIP_MEMBER(d, KTClipView, _vScroller, "KTScroller", false), true);
    clipNotOwned(KT_RELATIONSHIP_MEMBER(d, KTClipView, _hRulerView, "KTRulerView", false), true);
    clipNotOwned(KT_RELATIONSHIP_MEMBER(d, KTClipView, _vRulerView, "KTRulerView", false), true);
    // Master and client point at each other, so neither direction is declared as retained;
    // retaining both would form a cycle. releaseObjects clears the clients' back pointers instead.
    clipNotOwned(KT_RELATIONSHIP_MEMBER(d, KTClipView, _master, "KTClipView", false), false);
    KT_ATTRIBUTE_MEMBER(d, KTClipView, _enclosingFrame);
    KT_ATTRIBUTE_MEMBER(d, KTClipView, _autoscrollingEnabled);
    KT_RELATIONSHIP_MEMBER(d, KTClipView, _backgroundColor, "KTColor", false);
    clipNotOwned(KT_RELATIONSHIP_MEMBER(d, KTClipView, _cornerView, "KTView", false), true);
    clipNotOwned(KT_RELATIONSHIP_MEMBER(d, KTClipView, _verticalClient, "KTClipView", false), false);
    clipNotOwned(KT_RELATIONSHIP_MEMBER(d, KTClipView, _horizontalClient, "KTClipView", false), false);
    KT_ATTRIBUTE_MEMBER(d, KTClipView, _isWindowAligned);
    KT_ATTRIBUTE_MEMBER(d, KTClipView, _isForwardingDraggingInfoToDocumentView);
    KT_ATTRIBUTE_MEMBER(d, KTClipView, _isForwardingMouseEventsToDocumentView);
    KT_ATTRIBUTE_MEMBER(d, KTClipView, _maintainsVerticalScrollerGeometry);
    KT_ATTRIBUTE_MEMBER(d, KTClipView, _maintainsHorizontalScrollerGeometry);
    KT_ATTRIBUTE_MEMBER(d, KTClipView, _maintainsVerticalRulerGeometry);
    KT_ATTRIBUTE_MEMBER(d, KTClipView, _maintainsHorizontalRulerGeometry);
    KT_ATTRIBUTE_MEMBER(d, KTClipView, _drawsBackground);
    // The zoom buttons are held by the references that made them.
    clipNotOwned(KT_RELATIONSHIP_MEMBER(d, KTClipView, _vZoomInButton, "KTButton", false), true);
    clipNotOwned(KT_RELATIONSHIP_MEMBER(d, KTClipView, _hZoomInButton, "KTButton", false), true);
    clipNotOwned(KT_RELATIONSHIP_MEMBER(d, KTClipView, _vZoomOutButton, "KTButton", false), true);
    clipNotOwned(KT_RELATIONSHIP_MEMBER(d, KTClipView, _hZoomOutButton, "KTButton", false), true);
    KT_RELATIONSHIP_MEMBER(d, KTClipView, _boxView, "KTBoxView", false);
}

void KTClipView::releaseObjects()
{
    // The pieces outlive the clip view in its superview: none may keep
    // pointing at it.
    if (_horizontalClient && _horizontalClient->_master == this)
        _horizontalClient->_master = nullptr;
    if (_verticalClient && _verticalClient->_master == this)
        _verticalClient->_master = nullptr;
    // This has to run before the ruler fields are released, because a ruler clip view is reached
    // through its ruler.
    for (KTRulerView* ruler : {_vRulerView, _hRulerView})
        if (KTClipView* rulerClipView = ruler ? static_cast<KTClipView*>(ruler->getEnclosingClipView()) : nullptr;
            rulerClipView && rulerClipView->_master == this)
            rulerClipView->_master = nullptr;
    releaseScrollers();
    releaseZoomButtonsAndBox();
    KTReleaseAndClear(_hRulerView);
    KTReleaseAndClear(_vRulerView);
    KTReleaseAndClear(_docView);
    KTReleaseAndClear(_backgroundColor);
    KTReleaseAndClear(_cornerView);
    KTView::releaseObjects();
}

void KTClipView::_initWithCoderDirectly(KTCoder* coder)
{
    KTView::_initWithCoderDirectly(coder);
    // With a zero rectangle left here, the next tile would lay the pieces out in an empty area and
    // shrink the frame to match.
    if (isZeroRect(_enclosingFrame))
        _enclosingFrame = _frame;
}

void KTClipView::awakeAfterUsingCoder(KTCoder* coder)
{
    KTView::awakeAfterUsingCoder(coder);
    _adoptArchivedDocumentView();
}

void KTClipView::_adoptArchivedDocumentView()
{
    // A document that is already set wins. With two or more subviews nothing tells which one is
    // the document, so none is taken.
    if (_docView || !_subviews || _subviews->getCount() != 1)
        return;
    if (KTView* view = KTCast<KTView>(_subviews->getObjectAtIndex(0)); view && view->getSuperview() == this)
        KTAssign(_docView, view);
}

intptr_t KTClipView::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    if (std::strcmp(selector, "_editDocumentView") == 0) {
        _editDocumentView(KTGetTypedArgument<KTView*>("KTView *", 1, arguments));
        return 0;
    }
    return KTView::invokeMethodWithArguments(selector, arguments);
}

//==============================================================================
// Document view and offset

void KTClipView::setDocumentView(KTView* view)
{
    // The new view is held for the whole call, since removing the old document or moving the view
    // here may drop the reference that kept it alive.
    KTRef<KTView> keep = KTRef<KTView>::retain(view);
    if (_docView && _docView->getSuperview())
        _docView->removeFromSuperview();
    if (view)
        addSubview(view);
    KTAssign(_docView, view);
    adjustViewOffsetAndRulers();
}

void KTClipView::_editDocumentView(KTView* view)
{
    KTRef<KTView> keep = KTRef<KTView>::retain(view);
    // The key is announced before the subviews or the field change, so the old document is still
    // in place at that moment.
    willSetValueForKey(view, KTSTR("docView"));
    if (_docView && _docView->getSuperview())
        _docView->getSuperview()->_editSubviewsByRemovingView(_docView);
    if (view)
        _editSubviewsByAddingView(view);
    KTAssign(_docView, view);
    adjustViewOffsetAndRulers();
}

_KTPoint KTClipView::getDocumentViewOffset()
{
    if (!_docView)
        return KTMakePoint(0, 0);
    const _KTRect frame = _docView->getFrame();
    // A document whose origin is (-30, -40) is scrolled by (30, 40).
    return KTMakePoint(-frame.x, -frame.y);
}

void KTClipView::setDocumentViewOffset(_KTPoint offset)
{
    const _KTPoint current = getDocumentViewOffset();
    // The comparison is with the whole-pixel offset in place. A request for 12.5 while 12 is shown
    // therefore goes on, ends at 12 again and still redisplays.
    if (offset.x == current.x && offset.y == current.y)
        return;
    // The requested offset is written unclamped, and the next call pulls it back into range. With
    // a document 200 high in a clip view 100 high, a y of 150 is written first and then becomes
    // 100.
    _setDocumentViewOffset(offset);
    adjustViewOffsetAndRulers();
    setNeedsDisplay();
}

// Truncation drops the fraction toward zero, so an offset of 12.7 puts the document's origin at
// -12 and not -13.
void KTClipView::_setDocumentViewOffset(_KTPoint offset)
{
    if (!_docView)
        return;
    // The frame field is written directly: no autoresizing, no notification.
    _docView->_setFrameOrigin(KTMakePoint(-std::trunc(offset.x), -std::trunc(offset.y)));
}

void KTClipView::adjustViewOffsetAndRulers()
{
    if (!_docView)
        return;
    _KTRect document = _docView->getBounds();
    // The stretch to the clip view's height comes before the clamp, and the bounds are read again
    // after it, so that the limits below rest on the new size. With equal heights the y limit is 0
    // and the document cannot scroll vertically.
    if (!_vScroller && (_docView->getAutoresizingMask() & KTViewHeightSizable) && _frame.height != document.height) {
        _docView->setFrameSize(KTMakeSize(document.width, _frame.height));
        document = _docView->getBounds();
    }
    _KTPoint offset = getDocumentViewOffset();
    // The lower limit is applied last, so a document smaller than the clip view stays at its
    // start. Width 150 in a frame of 200 gives a limit of -50, which becomes 0; width 500 in the
    // same frame turns a request for 400 into 300.
    offset.x = std::max(0.0f, std::min(document.width - _frame.width, offset.x));
    offset.y = std::max(0.0f, std::min(document.height - _frame.height, offset.y));
    _setDocumentViewOffset(offset);
    // The offset is read back because writing it dropped the fraction. A limit of 100.5 is stored
    // as 100, and the followers must receive that same number to stay in line.
    offset = getDocumentViewOffset();
    if (_hRulerView) {
        // The size is set before the offset, because the ruler clip view clamps against its own
        // document. A ruler shorter than this document would stop before the end is reached.
        _hRulerView->setFrameSize(KTMakeSize(document.width, _hRulerView->getFrame().height));
        if (KTClipView* rulerClipView = getHorizontalRulerClipView())
            rulerClipView->setDocumentViewOffset(KTMakePoint(offset.x, 0));
    }
    if (_vRulerView) {
        _vRulerView->setFrameSize(KTMakeSize(_vRulerView->getFrame().width, document.height));
        if (KTClipView* rulerClipView = getVerticalRulerClipView())
            rulerClipView->setDocumentViewOffset(KTMakePoint(0, offset.y));
    }
    // The client's document takes this document's width for the same reason, while its height and
    // its own vertical offset are kept. A client without a document is left alone.
    if (_horizontalClient && _horizontalClient->_docView) {
        KTView* clientDocument = _horizontalClient->_docView;
        clientDocument->setFrameSize(KTMakeSize(document.width, clientDocument->getFrame().height));
        _horizontalClient->setDocumentViewOffset(KTMakePoint(offset.x, _horizontalClient->getDocumentViewOffset().y));
    }
    // The scrollers come last, when the offset is clamped and the followers are in place.
    notifyScrollers();
}

//==============================================================================
// Enclosing frame and layout

void KTClipView::setEnclosingFrame(_KTRect rect)
{
    _enclosingFrame = rect;
    tile();
}

void KTClipView::tile()
{
    // A follower still stores the rectangle given to setEnclosingFrame, and the master reads a
    // horizontal client's height from it. Going on here would overwrite the frame that the master
    // has set.
    if (_master)
        return;
    const _KTRect r = getLayoutRect();
    // r stays the whole layout area while c shrinks with each piece and ends as this clip view's
    // frame. If the scrollers leave an area of 200 by 100 at (0, 0) untouched, a horizontal ruler
    // 20 high and a vertical ruler 30 wide reduce c to (30, 20, 170, 80).
    _KTRect c = r;
    // The box takes the full enclosing frame and not r, since the border lies around the area that
    // the other pieces share.
    if (_boxView)
        _boxView->setFrame(_enclosingFrame);
    tileScrollers(c);
    if (_hRulerView && _maintainsHorizontalRulerGeometry) {
        if (KTClipView* rulerClipView = getHorizontalRulerClipView()) {
            rulerClipView->setFrame(getHorizontalRulerClipViewFrame());
            const float height = rulerClipView->getFrame().height;
            c.height -= height;
            c.y += height;
        }
    }
    if (_vRulerView && _maintainsVerticalRulerGeometry) {
        KTAssert(getVerticalRulerClipView());
        KTClipView* rulerClipView = getVerticalRulerClipView();
        rulerClipView->setFrame(getVerticalRulerClipViewFrame());
        const float width = rulerClipView->getFrame().width;
        c.width -= width;
        c.x += width;
        KTRulerView* clientRuler = _horizontalClient ? _horizontalClient->_vRulerView : nullptr;
        if (KTClipView* clientRulerClipView = clientRuler ? _horizontalClient->getVerticalRulerClipView() : nullptr) {
            // The client's ruler heads the ruler column, beside the client.
            const _KTRect f = rulerClipView->getFrame();
            const float h = _horizontalClient->_enclosingFrame.height;
            // The column is split at the client's height. From (0, 20, 30, 80) and a client 25
            // high, the client's ruler gets (0, 20, 30, 25) and this one keeps (0, 45, 30, 55).
            rulerClipView->setFrame(KTMakeRect(f.x, f.y + h, f.width, f.height - h));
            clientRulerClipView->setFrame(KTMakeRect(f.x, f.y, f.width, h));
        }
    }
    // The corner fills the gap that the two ruler frames leave at the top left, so both rulers
    // must be present and placed by this clip view.
    if (_cornerView && _hRulerView && _vRulerView && _maintainsHorizontalRulerGeometry && _maintainsVerticalRulerGeometry)
        _cornerView->setFrame(KTMakeRect(r.x, r.y, _vRulerView->getRulerWidth(), _hRulerView->getRulerWidth()));
    tileZoomButtons();
    // The strip is cut from c after the rulers, so the client shares the left edge and the width
    // of the area below it. The vertical ruler's flag decides this, whether or not there is such a
    // ruler.
    if (_horizontalClient && _maintainsVerticalRulerGeometry) {
        const float h = _horizontalClient->_enclosingFrame.height;
        _horizontalClient->KTView::setFrame(KTMakeRect(c.x, c.y, c.width, h));
        c.height -= h;
        c.y += h;
    }
    // From here the frame is what the pieces left over. The document is told afterwards, so it
    // meets the new size.
    KTView::setFrame(c);
    if (_docView)
        _docView->superviewDidChangeSize();
}

void KTClipView::moveBy(_KTPoint delta)
{
    // The enclosing frame is moved and not the frame, because tile derives the frame from it and
    // would undo a direct move. With a master only the stored rectangle changes.
    _enclosingFrame.x += delta.x;
    _enclosingFrame.y += delta.y;
    tile();
}

void KTClipView::adjust(_KTSize oldSuperviewSize, _KTSize newSuperviewSize)
{
    // The master's own tile places this clip view, so resizing it by the mask as well would apply
    // the change twice.
    if (_master && (_master->_maintainsVerticalRulerGeometry || _master->_maintainsHorizontalRulerGeometry))
        return;
    // The enclosing frame follows the mask in the frame's place.
    KTView::setFrame(_enclosingFrame);
    KTView::adjust(oldSuperviewSize, newSuperviewSize);
    // _frame holds the enclosing rectangle for the moment, and the resized result is taken back
    // before tile shrinks the frame again. For a flexible width with fixed margins, an enclosing
    // width of 200 whose frame was 185 wide becomes 250 when the superview grows by 50, not 235.
    _enclosingFrame = _frame;
    tile();
    // A larger frame could reach past the document's end at the old offset, so the offset is
    // clamped once more.
    adjustViewOffsetAndRulers();
}

void KTClipView::setWindowAligned(bool flag)
{
    _isWindowAligned = flag;
    tile();
    adjustViewOffsetAndRulers();
}

namespace {

float scrollerWidth() { return KTScroller::scrollerWidth(); }

} // namespace

_KTRect KTClipView::getHorizontalZoomOutButtonFrame()
{
    const float w = scrollerWidth();
    const _KTRect r = getLayoutRect();
    // The button sits in the bottom right corner of the layout area. With an area of 200 by 100 at
    // (0, 0) and a scroller width of 15 it starts at (185, 85), and in a resizable window at (170,
    // 85).
    _KTRect frame = KTMakeRect(r.x + r.width - w, r.y + r.height - w, w, w);
    // The window's resize box keeps the corner.
    if (KTWindow* window = getEffectiveWindow(); window && window->isSizable())
        frame.x -= w;
    return frame;
}

_KTRect KTClipView::getHorizontalZoomInButtonFrame()
{
    _KTRect frame = getHorizontalZoomOutButtonFrame();
    // Neighbours share one pixel column so that their borders fall together: a button at 185 puts
    // this one at 171.
    frame.x -= scrollerWidth() - 1;
    return frame;
}

// The buttons' lengths are read from their present frames, so a button needs its size before the
// scroller is laid out.
_KTRect KTClipView::getHorizontalScrollerFrame()
{
    const float w = scrollerWidth();
    const _KTRect r = getLayoutRect();
    _KTRect frame = KTMakeRect(r.x, r.y + r.height - w, r.width, w);
    // A zoom button shortens the scroller by its length less the overlap.
    if (_hZoomInButton)
        frame.width -= _hZoomInButton->getFrame().width - 1;
    if (_hZoomOutButton)
        frame.width -= _hZoomOutButton->getFrame().width - 1;
    // The corner is left free for a vertical scroller, and in a window-aligned clip view even when
    // there is none. A width of 200 with two buttons and a scroller width of 15 gives 200 - 14 -
    // 14 - 14 = 158.
    if (_maintainsVerticalScrollerGeometry && (_vScroller || _isWindowAligned))
        frame.width -= w - 1;
    return frame;
}

_KTRect KTClipView::getVerticalZoomOutButtonFrame()
{
    const float w = scrollerWidth();
    const _KTRect r = getLayoutRect();
    // The button stands just above the corner square and shares one pixel row with it. In an area
    // 100 high with a scroller width of 15 it starts at 71 and its last row is 85, where the
    // corner begins; the window-aligned case moves it up to 70, so the two no longer overlap.
    _KTRect frame = KTMakeRect(r.x + r.width - w, r.y + r.height - 2 * w + 1, w, w);
    if (_isWindowAligned)
        frame.y -= 1;
    return frame;
}

_KTRect KTClipView::getVerticalZoomInButtonFrame()
{
    _KTRect frame = getVerticalZoomOutButtonFrame();
    // The same one-pixel overlap applies upward: a button at 71 puts this one at 57.
    frame.y -= scrollerWidth() - 1;
    return frame;
}

_KTRect KTClipView::getVerticalScrollerFrame()
{
    const float w = scrollerWidth();
    const _KTRect r = getLayoutRect();
    _KTRect frame = KTMakeRect(r.x + r.width - w, r.y, w, r.height);
    // The horizontal rule is mirrored here. A height of 100 loses 14 for the corner and 14 for
    // each button of 15, which leaves 58.
    if (_maintainsHorizontalScrollerGeometry && (_hScroller || _isWindowAligned))
        frame.height -= w - 1;
    if (_vZoomInButton)
        frame.height -= _vZoomInButton->getFrame().height - 1;
    if (_vZoomOutButton)
        frame.height -= _vZoomOutButton->getFrame().height - 1;
    return frame;
}

_KTRect KTClipView::getHorizontalRulerClipViewFrame()
{
    KTAssert(_hRulerView);
    const _KTRect r = getLayoutRect();
    _KTRect frame = KTMakeRect(r.x, r.y, r.width, _hRulerView->getRulerWidth());
    // Here the full scroller width is taken off, with no shared pixel. A width of 200 with a
    // scroller of 15 and a vertical ruler of 30 gives a ruler clip view at x 30 that is 155 wide.
    if (_vScroller && _maintainsVerticalScrollerGeometry)
        frame.width -= scrollerWidth();
    if (_vRulerView) {
        const float t = _vRulerView->getRulerWidth();
        frame.width -= t;
        frame.x += t;
    }
    return frame;
}

_KTRect KTClipView::getVerticalRulerClipViewFrame()
{
    KTAssert(_vRulerView);
    const _KTRect r = getLayoutRect();
    _KTRect frame = KTMakeRect(r.x, r.y, _vRulerView->getRulerWidth(), r.height);
    // Room for a horizontal scroller whoever places it.
    if (_hScroller)
        frame.height -= scrollerWidth();
    // The horizontal ruler runs along the top, so this one starts below it. A height of 100 with a
    // scroller of 15 and a ruler of 20 gives y 20 and height 65.
    if (_hRulerView) {
        const float t = _hRulerView->getRulerWidth();
        frame.height -= t;
        frame.y += t;
    }
    return frame;
}

//==============================================================================
// Rulers and corner

void KTClipView::createRulerClipView(KTRulerView* ruler, bool vertical)
{
    const _KTRect r = getLayoutRect();
    const float t = ruler->getRulerWidth();
    _KTRect frame;
    // These frames are a first placement that ignores scrollers and the other ruler's height; the
    // callers run tile afterwards, which sets the final ones.
    if (vertical) {
        frame = KTMakeRect(r.x, r.y, t, r.height);
    } else {
        frame = KTMakeRect(r.x, r.y, r.width, t);
        if (_vRulerView) {
            const float v = _vRulerView->getRulerWidth();
            frame.x += v;
            frame.width -= v;
        }
    }
    KTRef<KTClipView> rulerClipView = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
    rulerClipView->KTView::setFrame(frame);
    // This must come before the master is set, because tile returns at once for a clip view that
    // has one.
    rulerClipView->setEnclosingFrame(frame);
    ruler->setFrame(KTMakeRect(0, 0, frame.width, frame.height));
    rulerClipView->setDocumentView(ruler);
    // From here on this clip view places and scrolls it.
    rulerClipView->setMasterClipView(this);
    // The callers make sure that there is a superview. It keeps the ruler clip view alive once the
    // local reference ends.
    _superview->addSubview(rulerClipView.get());
}

void KTClipView::dismantleRulerClipView(KTRulerView* ruler)
{
    auto* enclosing = ruler ? static_cast<KTClipView*>(ruler->getEnclosingClipView()) : nullptr;
    // A ruler may sit in a clip view that this one does not control, and that clip view is left as
    // it is.
    if (!enclosing || enclosing->_master != this)
        return;
    // Both objects are held because the steps below take the ruler out of its clip view and the
    // clip view out of its superview, and either could drop a last reference.
    KTRef<KTClipView> rulerClipView = KTRef<KTClipView>::retain(enclosing);
    KTRef<KTRulerView> keep = KTRef<KTRulerView>::retain(ruler);
    rulerClipView->setDocumentView(nullptr);
    rulerClipView->setMasterClipView(nullptr);
    rulerClipView->removeFromWindow();
}

void KTClipView::setVerticalRulerView(KTRulerView* ruler)
{
    // The argument may be the ruler already in use, and dismantling takes it out of its clip view
    // before the assignment.
    KTRef<KTRulerView> keep = KTRef<KTRulerView>::retain(ruler);
    // A stale ruler clip view would stay on screen and go on scrolling.
    dismantleRulerClipView(_vRulerView);
    KTAssign(_vRulerView, ruler);
    // Without a superview the ruler is just stored, and setSuperview builds its clip view later.
    // Clearing the ruler also ends here, so its room is given back at the next tile.
    if (!ruler || !_superview || !_maintainsVerticalRulerGeometry)
        return;
    createRulerClipView(ruler, true);
    tile();
    // The new ruler takes the document's length at once: a shorter one would
    // hold its master back when scrolled.
    adjustViewOffsetAndRulers();
}

void KTClipView::setHorizontalRulerView(KTRulerView* ruler)
{
    KTRef<KTRulerView> keep = KTRef<KTRulerView>::retain(ruler);
    dismantleRulerClipView(_hRulerView);
    KTAssign(_hRulerView, ruler);
    // As with the vertical ruler, storing comes first and the ruler clip view may follow later
    // from setSuperview.
    if (!ruler || !_superview || !_maintainsHorizontalRulerGeometry)
        return;
    createRulerClipView(ruler, false);
    tile();
    // The new ruler takes the document's length at once: a shorter one would
    // hold its master back when scrolled.
    adjustViewOffsetAndRulers();
}

KTClipView* KTClipView::getVerticalRulerClipView()
{
    // No field holds the ruler clip view. It is looked up through the ruler, so the ruler must
    // already be installed when tile asks for it.
    return _vRulerView ? static_cast<KTClipView*>(_vRulerView->getEnclosingClipView()) : nullptr;
}

KTClipView* KTClipView::getHorizontalRulerClipView()
{
    return _hRulerView ? static_cast<KTClipView*>(_hRulerView->getEnclosingClipView()) : nullptr;
}

void KTClipView::setCornerView(KTView* view) { KTAssign(_cornerView, view); }

//==============================================================================
// Master and clients

void KTClipView::setHorizontalClient(KTClipView* client)
{
    // Without a master the old client can tile itself again. Clearing before setting also makes it
    // harmless to pass the present client once more.
    if (_horizontalClient)
        _horizontalClient->_master = nullptr;
    // The client is not retained, so its owner has to keep it alive for as long as it is set here.
    _horizontalClient = client;
    if (client)
        client->_master = this;
    tile();
    adjustViewOffsetAndRulers();
    // The strip for the client moves this clip view's visible area, so the part of the document on
    // show is drawn again.
    if (_docView)
        _docView->setNeedsDisplayRect(_docView->getVisibleRect());
}

void KTClipView::setVerticalClient(KTClipView* client)
{
    if (_verticalClient)
        _verticalClient->_master = nullptr;
    _verticalClient = client;
    // Having a master stops the client's own tile, although this clip view does not place it.
    if (client)
        client->_master = this;
    tile();
}

//==============================================================================
// Background

void KTClipView::setBackgroundColor(KTColor* color) { KTAssign(_backgroundColor, color); }

void KTClipView::setDrawsBackground(bool flag)
{
    _drawsBackground = flag;
    setNeedsDisplay();
}

bool KTClipView::isDrawingBackground()
{
    if (!_drawsBackground)
        return false;
    if (_backgroundColor)
        return true;
    // The order of choice matches drawRect: the clip view's own colour, then the appearance's. The
    // two must stay in step, or scrolling would count on a background that is not painted.
    KTAppearance* appearance = getAppearance();
    return appearance && appearance->getClipViewBackgroundColor();
}

bool KTClipView::isBackgroundVisible()
{
    if (!_docView)
        return true;
    // The offset need not be looked at, since the clamp keeps a document that is at least as large
    // as the frame over the whole of it. Equal sizes count as covered.
    const _KTRect document = _docView->getFrame();
    return document.height < _frame.height || document.width < _frame.width;
}

void KTClipView::drawRect(_KTRect)
{
    // An opaque document that shows over the full frame would paint over the fill, so the fill is
    // skipped. A smaller document leaves a margin, and then the background is needed.
    if (_docView && _docView->isOpaque()) {
        const _KTRect visible = _docView->getVisibleRect();
        if (visible.width == _frame.width && visible.height == _frame.height)
            return;
    }
    if (!_drawsBackground)
        return;
    KTColor* color = _backgroundColor;
    if (!color)
        if (KTAppearance* appearance = getAppearance())
            color = appearance->getClipViewBackgroundColor();
    KTGraphicsContext* context = getGraphicsContext();
    if (!color || !context)
        return;
    context->setColor(color);
    // The whole bounds are filled, whatever rectangle was passed in.
    context->fillRect(getBounds());
}

void KTClipView::drawSubviewsInRect(_KTRect rect)
{
    KTGraphicsContext* context = getGraphicsContext();
    if (!context) {
        KTView::drawSubviewsInRect(rect);
        return;
    }
    context->saveState();
    // The document is usually larger than the clip view, and without the clip it would draw over
    // the rulers and scrollers beside it.
    context->addClipRect(getBounds());
    KTView::drawSubviewsInRect(rect);
    context->restoreState();
}

void KTClipView::_setSubviewNeedsDisplayRect(KTView* subview, _KTRect rect)
{
    _setSubviewNeedsDisplayRect(subview, rect, subview->isOpaque());
}

void KTClipView::_setSubviewNeedsDisplayRect(KTView* subview, _KTRect rect, bool opaque)
{
    // A change to rows 300 to 320 of a document that shows rows 40 to 140 has no overlap and asks
    // for no drawing. A change that is partly in view is cut down to the visible part.
    const _KTRect visible = KTIntersectionRect(rect, subview->getVisibleRect());
    if (visible.width > 0 && visible.height > 0)
        KTView::_setSubviewNeedsDisplayRect(subview, visible, opaque);
}

// The document is free to take any size, since being larger than its clip view is the normal case.
bool KTClipView::canSubviewChangeFrameSize(KTView*, _KTSize, KTView*) { return true; }

void KTClipView::subviewWillChangeFrameSize(KTView*, _KTSize, KTView*) {}

bool KTClipView::shouldDrawDraggingDestinationIndicator() { return false; }

//==============================================================================
// Installing the pieces

void KTClipView::setSuperview(KTView* superview)
{
    // The base goes first because building the ruler clip views below needs the new _superview.
    KTView::setSuperview(superview);
    if (superview) {
        attachZoomButtonsAndBox();
        if (_hRulerView && _maintainsHorizontalRulerGeometry) {
            // A ruler clip view may still stand in an earlier superview, so it is taken down
            // before a new one is made around the same ruler.
            dismantleRulerClipView(_hRulerView);
            createRulerClipView(_hRulerView, false);
        }
        if (_vRulerView && _maintainsVerticalRulerGeometry) {
            dismantleRulerClipView(_vRulerView);
            createRulerClipView(_vRulerView, true);
        }
        tile();
        adjustViewOffsetAndRulers();
        return;
    }
    // The rulers leave their clip views but stay in their fields, so the next superview gets new
    // ruler clip views for them.
    if (_vRulerView && _maintainsVerticalRulerGeometry)
        dismantleRulerClipView(_vRulerView);
    if (_hRulerView && _maintainsHorizontalRulerGeometry)
        dismantleRulerClipView(_hRulerView);
    detachScrollers();
    detachZoomButtonsAndBox();
}

//==============================================================================
// Forwarding to the document view

namespace {

// Sets the guard for the length of one forwarded call.
struct ForwardingGuard {
    explicit ForwardingGuard(bool& flag) : _flag(flag) { _flag = true; }
    // The flag is cleared on every way out, also when the document throws. If it stayed set, later
    // messages would go to KTView and no longer reach the document.
    ~ForwardingGuard() { _flag = false; }
    bool& _flag;
};

} // namespace

int KTClipView::draggingEntered(KTDraggingInfo* info)
{
    // If the document passes the message on to this clip view, the flag is set and the base takes
    // it. Without that test the two could call each other without end.
    if (!_docView || _isForwardingDraggingInfoToDocumentView)
        return KTView::draggingEntered(info);
    // The document is held for the call because its handler may replace the document view, which
    // would release the object that is still running.
    KTRef<KTView> document = KTRef<KTView>::retain(_docView);
    ForwardingGuard guard(_isForwardingDraggingInfoToDocumentView);
    return document->draggingEntered(info);
}

int KTClipView::draggingUpdated(KTDraggingInfo* info)
{
    if (!_docView || _isForwardingDraggingInfoToDocumentView)
        return KTView::draggingUpdated(info);
    KTRef<KTView> document = KTRef<KTView>::retain(_docView);
    ForwardingGuard guard(_isForwardingDraggingInfoToDocumentView);
    return document->draggingUpdated(info);
}

void KTClipView::draggingExited(KTDraggingInfo* info)
{
    if (!_docView || _isForwardingDraggingInfoToDocumentView)
        return KTView::draggingExited(info);
    KTRef<KTView> document = KTRef<KTView>::retain(_docView);
    ForwardingGuard guard(_isForwardingDraggingInfoToDocumentView);
    document->draggingExited(info);
}

// Each message looks up the current document afresh, so one that was replaced during a drag gets
// none of the later messages.
bool KTClipView::prepareForDragOperation(KTDraggingInfo* info)
{
    if (!_docView || _isForwardingDraggingInfoToDocumentView)
        return KTView::prepareForDragOperation(info);
    KTRef<KTView> document = KTRef<KTView>::retain(_docView);
    ForwardingGuard guard(_isForwardingDraggingInfoToDocumentView);
    return document->prepareForDragOperation(info);
}

bool KTClipView::performDragOperation(KTDraggingInfo* info)
{
    if (!_docView || _isForwardingDraggingInfoToDocumentView)
        return KTView::performDragOperation(info);
    KTRef<KTView> document = KTRef<KTView>::retain(_docView);
    ForwardingGuard guard(_isForwardingDraggingInfoToDocumentView);
    return document->performDragOperation(info);
}

void KTClipView::concludeDragOperation(KTDraggingInfo* info)
{
    if (!_docView || _isForwardingDraggingInfoToDocumentView)
        return KTView::concludeDragOperation(info);
    // The reference is declared before the guard, so the guard ends first and the document is
    // still alive when the flag is cleared.
    KTRef<KTView> document = KTRef<KTView>::retain(_docView);
    ForwardingGuard guard(_isForwardingDraggingInfoToDocumentView);
    document->concludeDragOperation(info);
}

bool KTClipView::handleEvent(KTEvent* event)
{
    if (!event)
        return KTView::handleEvent(event);
    const KTEventType type = event->getEventType();
    // Wheel events are taken before the document test, so they scroll this clip view even if its
    // document accepts clicks out of bounds.
    if (type == KTMouseWheelEvent)
        return handleWheelEvent(event);
    if ((type == KTMouseDownEvent || type == KTMouseUpEvent) && _docView && _docView->acceptsMouseEventsOutOfBounds() &&
        !_isForwardingMouseEventsToDocumentView) {
        KTRef<KTView> document = KTRef<KTView>::retain(_docView);
        ForwardingGuard guard(_isForwardingMouseEventsToDocumentView);
        // The document's answer is not used: a forwarded click counts as handled. Other event
        // types go to the base below.
        document->handleEvent(event);
        return true;
    }
    return KTView::handleEvent(event);
}

void KTClipView::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (_docView && name) {
        const char* text = name->getCString();
        // Names are compared by content, and a match hands over the same action object, again with
        // the document held while it runs.
        for (const char* documentAction : kDocumentActions)
            if (std::strcmp(text, documentAction) == 0) {
                KTRef<KTView> document = KTRef<KTView>::retain(_docView);
                document->handleAction(action);
                return;
            }
        if (std::strcmp(text, "KTClipViewScrollerAction") == 0) {
            scrollWithScroller(KTCast<KTScroller>(action->getSendingControl()));
            return;
        }
    }
    // Without a document even the zoom and scroller actions come here, as does an action that is
    // null or has no name.
    KTView::handleAction(action);
}
