// The scroll view: its pieces, their layout by the appearance's metrics, the
// border and indicators, the designer's edits and the binary archive.
#include "KTUserInterface/Views/KTScrollView.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRulerView.h"

#include <cstring>

// Arranges a document's clip view with its scrollers, rulers, client and auxiliary views inside a
// border. Setters that swap a piece end in tile(), which computes the frames from the bounds and
// the pieces present; a change of the view's own frame leads there too. The clip view's own upkeep
// of scroller and ruler geometry is switched off, so that tile() alone decides. Loading from an
// archive restores the members first, and awakeAfterUsingCoder() connects them with each other
// afterwards. The _edit methods for scrollers, border and resize space announce the new value
// before they set it.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTScrollView, KTView, KTScrollView::setUpClassDescription)

namespace {

constexpr const char* kSource = "KTUserInterface/KTScrollView";

// An auxiliary view is shown only while the scroller beside it keeps more
// than this much length.
constexpr float kMinimumScrollerLength = 45;

// For members that are plain pointers: the class description must not claim to own or retain them,
// which matches how replaceAuxiliaryView() stores them.
void notOwned(KTRelationship* relationship)
{
    relationship->setSourceOwnsDestination(false);
    relationship->setSourceRetainsDestination(false);
}

// Asked about the scrollers during layout: one that is held as a member but is not a direct
// subview takes no room.
bool isShownIn(KTView* piece, KTView* view) { return piece && piece->getSuperview() == view; }

} // namespace

void KTScrollView::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTScrollView, _clipView, "KTClipView", false);
    KT_RELATIONSHIP_MEMBER(d, KTScrollView, _horizontalScroller, "KTScroller", false);
    KT_RELATIONSHIP_MEMBER(d, KTScrollView, _verticalScroller, "KTScroller", false);
    KT_RELATIONSHIP_MEMBER(d, KTScrollView, _horizontalRulerClipView, "KTClipView", false);
    KT_RELATIONSHIP_MEMBER(d, KTScrollView, _verticalRulerClipView, "KTClipView", false);
    KT_RELATIONSHIP_MEMBER(d, KTScrollView, _verticalClient, "KTClipView", false);
    KT_RELATIONSHIP_MEMBER(d, KTScrollView, _horizontalClient, "KTClipView", false);
    KT_RELATIONSHIP_MEMBER(d, KTScrollView, _rulerAuxiliaryView, "KTView", false);
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTScrollView, _verticalBottomAuxiliaryView, "KTView", false));
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTScrollView, _verticalTopAuxiliaryView, "KTView", false));
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTScrollView, _horizontalRightAuxiliaryView, "KTView", false));
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTScrollView, _horizontalLeftAuxiliaryView, "KTView", false));
    KT_ATTRIBUTE_MEMBER(d, KTScrollView, _keepsSpaceForWindowResizeButton);
    KT_ATTRIBUTE_MEMBER(d, KTScrollView, _borderStyle);
}

void KTScrollView::initObject()
{
    KTView::initObject();
    _KTScrollViewRegisterCleanUpHandler();
    _frame = KTMakeRect(0, 0, 200, 200);
    _autoresizesSubviews = true;
    // The reference from KTNewObject stays with the member and is given back in releaseObjects().
    _clipView = KTNewObject<KTClipView>();
    // tile() places scrollers and rulers, so the clip view must not move them as well; the four
    // switches turn that off.
    _clipView->setMaintainsVerticalScrollerGeometry(false);
    _clipView->setMaintainsHorizontalScrollerGeometry(false);
    _clipView->setMaintainsVerticalRulerGeometry(false);
    _clipView->setMaintainsHorizontalRulerGeometry(false);
    _clipView->setEnclosingFrame(KTMakeRect(0, 0, 200, 200));
    _clipView->setAutoresizingMask(KTViewWidthSizable | KTViewHeightSizable);
    addSubview(_clipView);
}

void KTScrollView::releaseObjects()
{
    KTReleaseAndClear(_invalidIndicatorInfo);
    KTReleaseAndClear(_clipView);
    // A scroller can outlive this view when others hold it, so its link to the clip view is cut
    // before the member lets go.
    for (KTScroller* scroller : {_horizontalScroller, _verticalScroller})
        if (scroller)
            scroller->setClipView(nullptr);
    KTReleaseAndClear(_horizontalScroller);
    KTReleaseAndClear(_verticalScroller);
    KTReleaseAndClear(_horizontalRulerClipView);
    KTReleaseAndClear(_verticalRulerClipView);
    KTReleaseAndClear(_verticalClient);
    KTReleaseAndClear(_horizontalClient);
    // The last of the retained members. The four auxiliary views beside the scrollers hold no
    // reference, so they need no release here.
    KTReleaseAndClear(_rulerAuxiliaryView);
    KTView::releaseObjects();
}

// The order of these calls is the archive's layout: initWithCoder() reads the same slots in the
// same order. Null members are encoded too, so the slots after them keep their places. A new
// member has to be added to both methods at the same position.
void KTScrollView::encodeWithCoder(KTCoder* coder)
{
    KTView::encodeWithCoder(coder);
    coder->encodeObject(_clipView);
    coder->encodeObject(_horizontalScroller);
    coder->encodeObject(_verticalScroller);
    coder->encodeObject(_horizontalRulerClipView);
    coder->encodeObject(_verticalRulerClipView);
    coder->encodeObject(_verticalClient);
    coder->encodeObject(_horizontalClient);
    coder->encodeObject(_rulerAuxiliaryView);
    coder->encodeObject(_verticalBottomAuxiliaryView);
    coder->encodeObject(_verticalTopAuxiliaryView);
    coder->encodeObject(_horizontalRightAuxiliaryView);
    coder->encodeObject(_horizontalLeftAuxiliaryView);
    coder->encodeInt(_borderStyle);
    coder->encodeBool(_keepsSpaceForWindowResizeButton);
    coder->encodeBool(_showsFocusIndicator);
}

void KTScrollView::initWithCoder(KTCoder* coder)
{
    KTView::initWithCoder(coder);
    // Clears the pieces the object may already hold, so decoding starts from null members.
    KTReleaseAndClear(_clipView);
    KTReleaseAndClear(_horizontalScroller);
    KTReleaseAndClear(_verticalScroller);
    KTReleaseAndClear(_horizontalRulerClipView);
    KTReleaseAndClear(_verticalRulerClipView);
    KTReleaseAndClear(_verticalClient);
    KTReleaseAndClear(_horizontalClient);
    KTReleaseAndClear(_rulerAuxiliaryView);
    // Archives come from files: a slot of the wrong class reads as nil.
    KTAssign(_clipView, KTCast<KTClipView>(coder->decodeObject()));
    KTAssign(_horizontalScroller, KTCast<KTScroller>(coder->decodeObject()));
    KTAssign(_verticalScroller, KTCast<KTScroller>(coder->decodeObject()));
    KTAssign(_horizontalRulerClipView, KTCast<KTClipView>(coder->decodeObject()));
    KTAssign(_verticalRulerClipView, KTCast<KTClipView>(coder->decodeObject()));
    KTAssign(_verticalClient, KTCast<KTClipView>(coder->decodeObject()));
    KTAssign(_horizontalClient, KTCast<KTClipView>(coder->decodeObject()));
    KTAssign(_rulerAuxiliaryView, KTCast<KTView>(coder->decodeObject()));
    // Plain assignment instead of KTAssign, because these four members hold no reference;
    // retaining here would leave one that releaseObjects() never gives back.
    _verticalBottomAuxiliaryView = KTCast<KTView>(coder->decodeObject());
    _verticalTopAuxiliaryView = KTCast<KTView>(coder->decodeObject());
    _horizontalRightAuxiliaryView = KTCast<KTView>(coder->decodeObject());
    _horizontalLeftAuxiliaryView = KTCast<KTView>(coder->decodeObject());
    _borderStyle = coder->decodeInt();
    _keepsSpaceForWindowResizeButton = coder->decodeBool();
    _showsFocusIndicator = coder->decodeBool();
}

// Connects the decoded pieces with each other: masters for the ruler clip views, a clip view for
// the scrollers, and the way back from the clip view to each of them.
void KTScrollView::awakeAfterUsingCoder(KTCoder* coder)
{
    KTView::awakeAfterUsingCoder(coder);
    // When the clip view is absent or is not a direct subview, nothing is connected and the
    // members stay as they were decoded.
    if (!_clipView || _clipView->getSuperview() != this)
        return;
    for (KTClipView* view : {_clipView, _horizontalRulerClipView, _verticalRulerClipView, _horizontalClient}) {
        if (!view)
            continue;
        // Has to come before the ruler code below, where getHorizontalRulerView() and
        // getVerticalRulerView() read the ruler from the document view of these clip views.
        view->_adoptArchivedDocumentView();
        view->setMaintainsVerticalScrollerGeometry(false);
        view->setMaintainsHorizontalScrollerGeometry(false);
        view->setMaintainsVerticalRulerGeometry(false);
        view->setMaintainsHorizontalRulerGeometry(false);
    }
    if (_horizontalRulerClipView) {
        _horizontalRulerClipView->setMasterClipView(_clipView);
        // The clip view is given the ruler itself, not the clip view around it, just as in
        // setHorizontalRulerView().
        _clipView->setHorizontalRulerView(getHorizontalRulerView());
    }
    if (_verticalRulerClipView) {
        _verticalRulerClipView->setMasterClipView(_clipView);
        _clipView->setVerticalRulerView(getVerticalRulerView());
    }
    if (_horizontalScroller) {
        _horizontalScroller->setClipView(_clipView);
        _clipView->setHorizontalScroller(_horizontalScroller);
    }
    if (_verticalScroller) {
        _verticalScroller->setClipView(_clipView);
        _clipView->setVerticalScroller(_verticalScroller);
    }
    if (_horizontalClient)
        _clipView->setHorizontalClient(_horizontalClient);
}

// Compares the selector by its exact text and reads one typed argument where the method takes one.
// Setters return 0, the two queries return their bool as a number, and other names go on to
// KTView.
intptr_t KTScrollView::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    if (std::strcmp(selector, "_editHasVerticalScroller") == 0) {
        _editHasVerticalScroller(KTGetTypedArgument<bool>("bool", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editHasHorizontalScroller") == 0) {
        _editHasHorizontalScroller(KTGetTypedArgument<bool>("bool", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editBorderStyle") == 0) {
        _editBorderStyle(KTGetTypedArgument<int>("int", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editKeepsSpaceForWindowResizeButton") == 0) {
        _editKeepsSpaceForWindowResizeButton(KTGetTypedArgument<bool>("bool", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "setHasHorizontalScroller") == 0) {
        setHasHorizontalScroller(KTGetTypedArgument<bool>("bool", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "setHasVerticalScroller") == 0) {
        setHasVerticalScroller(KTGetTypedArgument<bool>("bool", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "hasVerticalScroller") == 0)
        return hasVerticalScroller();
    if (std::strcmp(selector, "hasHorizontalScroller") == 0)
        return hasHorizontalScroller();
    return KTView::invokeMethodWithArguments(selector, arguments);
}

//==============================================================================
// Document and clip view

void KTScrollView::setDocumentView(KTView* view)
{
    // The document is reached through the clip view alone; this class keeps no pointer to it.
    KTAssert(_clipView);
    _clipView->setDocumentView(view);
}

KTView* KTScrollView::getDocumentView()
{
    KTAssert(_clipView);
    return _clipView->getDocumentView();
}

void KTScrollView::_editDocumentView(KTView* view)
{
    KTAssert(_clipView);
    _clipView->_editDocumentView(view);
}

//==============================================================================
// Scrollers

void KTScrollView::setHasVerticalScroller(bool flag)
{
    // Scrollers are made or dropped only when the state really changes; asking for the present
    // state again just repeats the layout.
    if (flag && !_verticalScroller) {
        KTScroller* scroller = KTNewObject<KTScroller>();
        // Balances the creating reference; the one that lasts is taken by setVerticalScroller()
        // for the member.
        scroller->autorelease();
        setVerticalScroller(scroller);
        addSubview(scroller);
    } else if (!flag && _verticalScroller) {
        // A scroller that has been moved to another superview is left there and only disconnected.
        if (_verticalScroller->getSuperview() == this)
            removeSubview(_verticalScroller);
        setVerticalScroller(nullptr);
    }
    // Needed even though setVerticalScroller() tiles as well: at that moment a new scroller is not
    // yet a subview, so isShownIn() leaves it out and it gets no frame.
    tile();
}

void KTScrollView::setHasHorizontalScroller(bool flag)
{
    if (flag && !_horizontalScroller) {
        KTScroller* scroller = KTNewObject<KTScroller>();
        scroller->autorelease();
        setHorizontalScroller(scroller);
        addSubview(scroller);
    } else if (!flag && _horizontalScroller) {
        if (_horizontalScroller->getSuperview() == this)
            removeSubview(_horizontalScroller);
        setHorizontalScroller(nullptr);
    }
    // As in the vertical case, this is the pass that first sees a new scroller as a subview.
    tile();
}

// Changes the member and the links in both directions but leaves the view tree alone. A caller
// that wants the scroller shown adds it as a subview, as setHasVerticalScroller() does; until then
// tile() gives it no room.
void KTScrollView::setVerticalScroller(KTScroller* scroller)
{
    KTAssert(_clipView);
    // Holds the incoming scroller through the swap, so that passing the current one again cannot
    // free it halfway.
    KTRef<KTScroller> keep = KTRef<KTScroller>::retain(scroller);
    if (_verticalScroller) {
        // Both ends of the old link are cut while the member still points to the old scroller.
        _verticalScroller->setClipView(nullptr);
        _clipView->setVerticalScroller(nullptr);
    }
    KTAssign(_verticalScroller, scroller);
    if (scroller) {
        scroller->setClipView(_clipView);
        // The left margin and the height may change, so the scroller stays at the right edge while
        // the view is resized.
        scroller->setAutoresizingMask(KTViewMinXMargin | KTViewHeightSizable);
        _clipView->setVerticalScroller(scroller);
    }
    tile();
}

void KTScrollView::setHorizontalScroller(KTScroller* scroller)
{
    KTAssert(_clipView);
    KTRef<KTScroller> keep = KTRef<KTScroller>::retain(scroller);
    if (_horizontalScroller) {
        _horizontalScroller->setClipView(nullptr);
        _clipView->setHorizontalScroller(nullptr);
    }
    KTAssign(_horizontalScroller, scroller);
    if (scroller) {
        scroller->setClipView(_clipView);
        // The width and the top margin may change, which keeps the scroller at the bottom edge.
        scroller->setAutoresizingMask(KTViewWidthSizable | KTViewMinYMargin);
        _clipView->setHorizontalScroller(scroller);
    }
    tile();
}

//==============================================================================
// Rulers, corner and clients

void KTScrollView::setHorizontalRulerView(KTRulerView* ruler)
{
    // Removing the old clip view could drop the last reference to the ruler when the same ruler is
    // set again, so it is held until the end.
    KTRef<KTRulerView> keep = KTRef<KTRulerView>::retain(ruler);
    if (_horizontalRulerClipView) {
        _horizontalRulerClipView->setMasterClipView(nullptr);
        _horizontalRulerClipView->removeFromWindow();
        _clipView->setHorizontalRulerView(nullptr);
        KTReleaseAndClear(_horizontalRulerClipView);
    }
    if (ruler) {
        // The ruler gets a clip view of its own, and the member keeps the creating reference.
        // Replacing a ruler therefore always discards the old clip view and builds another.
        _horizontalRulerClipView = KTNewObject<KTClipView>();
        _horizontalRulerClipView->setDocumentView(ruler);
        _horizontalRulerClipView->setMasterClipView(_clipView);
        const _KTRect frame = ruler->getFrame();
        // The ruler's height enters the layout here: tile() reads it back from this frame and
        // replaces only the position and the width.
        _horizontalRulerClipView->setFrame(frame);
        _horizontalRulerClipView->setEnclosingFrame(frame);
        _horizontalRulerClipView->setAutoresizingMask(KTViewWidthSizable);
        addSubview(_horizontalRulerClipView);
        _clipView->setHorizontalRulerView(ruler);
    }
    tile();
}

void KTScrollView::setVerticalRulerView(KTRulerView* ruler)
{
    KTRef<KTRulerView> keep = KTRef<KTRulerView>::retain(ruler);
    if (_verticalRulerClipView) {
        _verticalRulerClipView->setMasterClipView(nullptr);
        _verticalRulerClipView->removeFromWindow();
        _clipView->setVerticalRulerView(nullptr);
        KTReleaseAndClear(_verticalRulerClipView);
    }
    if (ruler) {
        _verticalRulerClipView = KTNewObject<KTClipView>();
        _verticalRulerClipView->setDocumentView(ruler);
        _verticalRulerClipView->setMasterClipView(_clipView);
        // For the vertical ruler it is the width that tile() keeps from this frame; position and
        // height are computed there.
        const _KTRect frame = ruler->getFrame();
        _verticalRulerClipView->setFrame(frame);
        _verticalRulerClipView->setEnclosingFrame(frame);
        _verticalRulerClipView->setAutoresizingMask(KTViewHeightSizable);
        addSubview(_verticalRulerClipView);
        _clipView->setVerticalRulerView(ruler);
    }
    tile();
}

KTRulerView* KTScrollView::getHorizontalRulerView()
{
    // No ruler is stored directly: it is read from its clip view, and a document of another class
    // counts as no ruler.
    return _horizontalRulerClipView ? KTCast<KTRulerView>(_horizontalRulerClipView->getDocumentView()) : nullptr;
}

KTRulerView* KTScrollView::getVerticalRulerView()
{
    return _verticalRulerClipView ? KTCast<KTRulerView>(_verticalRulerClipView->getDocumentView()) : nullptr;
}

void KTScrollView::setRulerAuxiliaryView(KTView* view)
{
    KTRef<KTView> keep = KTRef<KTView>::retain(view);
    if (_rulerAuxiliaryView)
        _rulerAuxiliaryView->removeFromWindow();
    KTAssign(_rulerAuxiliaryView, view);
    if (view) {
        addSubview(view);
        // No side may stretch or move: the view belongs in the top left corner, where tile() gives
        // it the size set by the two rulers.
        view->setAutoresizingMask(0);
    }
    tile();
}

// Serves the four auxiliary views beside the scrollers; member refers to the pointer being
// replaced. A null view just removes the old one.
void KTScrollView::replaceAuxiliaryView(KTView*& member, KTView* view, int mask)
{
    KTRef<KTView> keep = KTRef<KTView>::retain(view);
    if (member)
        member->removeFromWindow();
    // The member takes no reference; keep guards the view only during the swap, including the case
    // where the old and new view are the same.
    member = view;
    if (view) {
        addSubview(view);
        view->setAutoresizingMask(mask);
    }
    tile();
}

void KTScrollView::setHorizontalLeftAuxiliaryView(KTView* view)
{
    replaceAuxiliaryView(_horizontalLeftAuxiliaryView, view, KTViewMinYMargin);
}

void KTScrollView::setHorizontalRightAuxiliaryView(KTView* view)
{
    // The left and top margins may change, which holds the view at the right end of the bottom
    // row.
    replaceAuxiliaryView(_horizontalRightAuxiliaryView, view, KTViewMinXMargin | KTViewMinYMargin);
}

void KTScrollView::setVerticalTopAuxiliaryView(KTView* view)
{
    replaceAuxiliaryView(_verticalTopAuxiliaryView, view, KTViewMinXMargin);
}

void KTScrollView::setVerticalBottomAuxiliaryView(KTView* view)
{
    replaceAuxiliaryView(_verticalBottomAuxiliaryView, view, KTViewMinXMargin | KTViewMinYMargin);
}

// The client is a second clip view that tile() lays across the top of the document area. If it has
// a vertical ruler, the ruler's clip view becomes a subview of this view rather than of the
// client, so that it can share the ruler column.
void KTScrollView::setHorizontalClient(KTClipView* client)
{
    KTRef<KTClipView> keep = KTRef<KTClipView>::retain(client);
    if (_horizontalClient) {
        // Alive until the end of the event.
        _horizontalClient->retain();
        _horizontalClient->autorelease();
        // The ruler's clip view is not inside the client, so removing the client alone would leave
        // it behind.
        if (KTRulerView* ruler = _horizontalClient->getVerticalRulerView())
            if (KTView* rulerClipView = ruler->getEnclosingClipView())
                rulerClipView->removeFromWindow();
        _horizontalClient->removeFromWindow();
    }
    KTAssign(_horizontalClient, client);
    if (client) {
        client->setMaintainsVerticalScrollerGeometry(false);
        client->setMaintainsHorizontalScrollerGeometry(false);
        client->setMaintainsVerticalRulerGeometry(false);
        client->setMaintainsHorizontalRulerGeometry(false);
        addSubview(client);
        if (KTRulerView* ruler = client->getVerticalRulerView()) {
            KTView* rulerClipView = ruler->getEnclosingClipView();
            // A ruler that already sits in a clip view keeps it; only a loose one gets a new one
            // here.
            if (!rulerClipView) {
                KTClipView* made = KTNewObject<KTClipView>();
                made->autorelease();
                made->setFrame(ruler->getBounds());
                made->setDocumentView(ruler);
                made->setMaintainsVerticalScrollerGeometry(false);
                made->setMaintainsHorizontalScrollerGeometry(false);
                made->setMaintainsVerticalRulerGeometry(false);
                made->setMaintainsHorizontalRulerGeometry(false);
                // With the client as master, the ruler's getClipView() answers with the client and
                // not with the clip view made here.
                made->setMasterClipView(client);
                rulerClipView = made;
            }
            if (rulerClipView->getSuperview() != this) {
                // Leaving the old superview could drop the last reference, so the clip view is
                // held across the move.
                KTRef<KTView> keepRuler = KTRef<KTView>::retain(rulerClipView);
                rulerClipView->removeFromWindow();
                addSubview(rulerClipView);
            }
        }
    }
    // Also reached with null, which makes the clip view forget the previous client.
    _clipView->setHorizontalClient(client);
    tile();
}

void KTScrollView::setVerticalClient(KTClipView*) { KTNotImplemented("setVerticalClient", kSource); }

//==============================================================================
// Border, resize button, indicators

void KTScrollView::setBorderStyle(KTBorderStyle style)
{
    _borderStyle = style;
    tile();
}

void KTScrollView::setBordered(bool flag)
{
    // A view that already counts as bordered keeps its present style; only the step from
    // unbordered to bordered chooses style 2.
    if (isBordered() && !flag)
        setBorderStyle(0);
    else if (!isBordered() && flag)
        setBorderStyle(2);
}

void KTScrollView::setKeepsSpaceForWindowResizeButton(bool flag)
{
    _keepsSpaceForWindowResizeButton = flag;
    tile();
}

void KTScrollView::setShowsFocusIndicator(bool flag)
{
    if (flag == _showsFocusIndicator)
        return;
    _showsFocusIndicator = flag;
    setNeedsDisplay();
}

void KTScrollView::setInvalidIndicator(bool show, KTDictionary* info)
{
    // The flag alone decides: info that comes with an unchanged show value is not stored.
    if (show == _showsInvalidIndicator)
        return;
    _showsInvalidIndicator = show;
    setNeedsDisplayRect(KTInsetRect(getBounds(), 4));
    KTAssign(_invalidIndicatorInfo, info);
}

//==============================================================================
// Undoable edits

void KTScrollView::_editHasVerticalScroller(bool flag)
{
    // Announced while the old value is still in place; the three _edit methods below keep the same
    // order. Calling this after the change would announce a value that is already set.
    willSetValueForKey(KTNumber::createWithBoolValue(flag), KTSTR("hasVerticalScroller"));
    setHasVerticalScroller(flag);
}

void KTScrollView::_editHasHorizontalScroller(bool flag)
{
    willSetValueForKey(KTNumber::createWithBoolValue(flag), KTSTR("hasHorizontalScroller"));
    setHasHorizontalScroller(flag);
}

void KTScrollView::_editBorderStyle(int style)
{
    willSetValueForKey(KTNumber::createWithIntValue(style), KTSTR("borderStyle"));
    // Does the same work as setBorderStyle(), with the announcement in front.
    _borderStyle = style;
    tile();
}

void KTScrollView::_editKeepsSpaceForWindowResizeButton(bool flag)
{
    willSetValueForKey(KTNumber::createWithIntValue(flag ? 1 : 0), KTSTR("keepsSpaceForWindowResizeButton"));
    _keepsSpaceForWindowResizeButton = flag;
    tile();
}

//==============================================================================
// Layout and drawing

void KTScrollView::tile()
{
    // Layout can be asked for while there is no clip view, for example after releaseObjects(), so
    // this returns quietly where the setters assert.
    if (!_clipView)
        return;
    KTAppearance* appearance = getAppearance();
    const _KTRect b = getBounds();
    _KTRect c = b;
    float inset = 0;
    if (_borderStyle != 0 && appearance) {
        c = appearance->getContentRectForBorderStyle(_borderStyle, b);
        // Every edge of a border has the same width.
        inset = c.x - b.x;
    }
    // Without an appearance the scrollers count as 16 thick and the border as absent.
    const float vw = appearance ? appearance->getVerticalScrollerWidth() : 16;
    const float hh = appearance ? appearance->getHorizontalScrollerHeight() : 16;
    const bool horizontalShown = isShownIn(_horizontalScroller, this);
    const bool verticalShown = isShownIn(_verticalScroller, this);

    // clip is what remains for the document; each piece cuts its share from it. With bounds of 200
    // by 200, no border and both scrollers 16 thick, clip ends this step at 184 by 184, row starts
    // at y 184 and column at x 184.
    _KTRect clip = KTMakeRect(c.x, c.y, c.width, c.height);
    _KTRect row = KTMakeRect(c.x, c.y + c.height - hh, c.width, hh);
    _KTRect column = KTMakeRect(c.x + c.width - vw, c.y, vw, c.height);
    if (horizontalShown)
        clip.height = c.height - hh;
    if (verticalShown)
        clip.width = c.width - vw;
    const float embedded = (_borderStyle != 0 && appearance) ? appearance->getBorderWidthForEmbeddedScollers() : 0;
    if (embedded != 0) {
        // The scrollers reach into the border.
        row.x = c.x - embedded;
        // An embedded width of 1 starts the row 1 further left, makes it 2 longer and moves it 1
        // down; the column changes likewise the other way round. clip is not touched.
        row.width = c.width + 2 * embedded;
        row.y += embedded;
        column.y = c.y - embedded;
        column.height = c.height + 2 * embedded;
        column.x += embedded;
    }
    // The corner belongs to the column, so the row gives way: in the 200 by 200 case it is 184
    // wide and the column stays 200 high. With space kept for the resize button the row is
    // shortened even when no vertical scroller is shown.
    if (_horizontalScroller && ((horizontalShown && verticalShown) || _keepsSpaceForWindowResizeButton))
        row.width -= vw;
    // Only the resize button makes the column give up the corner; 200 then becomes 184, and a 16
    // by 16 square stays empty.
    if (verticalShown && _keepsSpaceForWindowResizeButton)
        column.height -= hh;

    // Both rulers are cut from clip before either gets its frame, because the horizontal one
    // starts at clip.x and the vertical one at clip.y. Two rulers 15 thick turn a clip of 184 by
    // 184 at the origin into 169 by 169 at (15, 15).
    if (_horizontalRulerClipView) {
        const float height = _horizontalRulerClipView->getFrame().height;
        clip.y += height;
        clip.height -= height;
    }
    if (_verticalRulerClipView) {
        const float width = _verticalRulerClipView->getFrame().width;
        clip.x += width;
        clip.width -= width;
    }
    if (_horizontalRulerClipView) {
        // The strip lies along the top, just inside the border, and spans only the document's
        // width, leaving the corner to the ruler auxiliary view.
        const _KTRect frame = KTMakeRect(clip.x, inset, clip.width, _horizontalRulerClipView->getFrame().height);
        _horizontalRulerClipView->setFrame(frame);
        _horizontalRulerClipView->setEnclosingFrame(frame);
    }
    if (_verticalRulerClipView) {
        const _KTRect frame = KTMakeRect(inset, clip.y, _verticalRulerClipView->getFrame().width, clip.height);
        _verticalRulerClipView->setFrame(frame);
        _verticalRulerClipView->setEnclosingFrame(frame);
    }

    if (horizontalShown) {
        float start = row.x;
        float remaining = row.width;
        if (KTView* left = _horizontalLeftAuxiliaryView) {
            const float width = left->getFrame().width;
            // The comparison is strict: a view 20 wide needs a row wider than 65, since the
            // scroller has to keep more than 45.
            if (row.width > kMinimumScrollerLength + width) {
                left->setFrame(KTMakeRect(row.x, row.y, width, row.height));
                start += width;
                remaining -= width;
            } else {
                left->moveToBeInvisible();
            }
        }
        if (KTView* right = _horizontalRightAuxiliaryView) {
            const float width = right->getFrame().width;
            // Measured against what the left view has left over, so the left one goes first when
            // space is short. In a row of 100, a left view of 20 leaves 80; a right view of 40
            // would need more than 85 and is hidden, and the scroller gets the 80.
            if (remaining > kMinimumScrollerLength + width) {
                right->setFrame(KTMakeRect(row.x + row.width - width, row.y, width, row.height));
                remaining -= width;
            } else {
                right->moveToBeInvisible();
            }
        }
        _horizontalScroller->setFrame(KTMakeRect(start, row.y, remaining, row.height));
    } else {
        // With no horizontal scroller shown there is no row for the auxiliary views to share, so
        // they are hidden with it.
        if (_horizontalLeftAuxiliaryView)
            _horizontalLeftAuxiliaryView->moveToBeInvisible();
        if (_horizontalRightAuxiliaryView)
            _horizontalRightAuxiliaryView->moveToBeInvisible();
    }

    if (verticalShown) {
        float start = column.y;
        float remaining = column.height;
        if (KTView* top = _verticalTopAuxiliaryView) {
            const float height = top->getFrame().height;
            // The same rule along the column, with heights in place of widths and the top view
            // served before the bottom one.
            if (column.height > kMinimumScrollerLength + height) {
                top->setFrame(KTMakeRect(column.x, column.y, column.width, height));
                start += height;
                remaining -= height;
            } else {
                top->moveToBeInvisible();
            }
        }
        if (KTView* bottom = _verticalBottomAuxiliaryView) {
            const float height = bottom->getFrame().height;
            if (remaining > kMinimumScrollerLength + height) {
                bottom->setFrame(KTMakeRect(column.x, column.y + column.height - height, column.width, height));
                remaining -= height;
            } else {
                bottom->moveToBeInvisible();
            }
        }
        _verticalScroller->setFrame(KTMakeRect(column.x, start, column.width, remaining));
    }

    if (_rulerAuxiliaryView) {
        // The corner exists only where two rulers meet; with one ruler or none, the view is
        // hidden.
        if (_horizontalRulerClipView && _verticalRulerClipView)
            _rulerAuxiliaryView->setFrame(KTMakeRect(inset, inset, _verticalRulerClipView->getFrame().width,
                _horizontalRulerClipView->getFrame().height));
        else
            _rulerAuxiliaryView->moveToBeInvisible();
    }

    if (_horizontalClient) {
        // The client keeps its own height and is placed at the top of clip, under the horizontal
        // ruler. A client 30 high turns a clip of 169 by 169 at (15, 15) into one 139 high that
        // starts at y 45.
        const float h = _horizontalClient->getFrame().height;
        _horizontalClient->setFrame(KTMakeRect(clip.x, clip.y, clip.width, h));
        clip.y += h;
        clip.height -= h;
        if (KTRulerView* ruler = _horizontalClient->getVerticalRulerView()) {
            if (KTView* clientRulerClipView = ruler->getEnclosingClipView()) {
                if (_verticalRulerClipView) {
                    // The client's ruler continues the ruler column at the client's height.
                    const _KTRect f = _verticalRulerClipView->getFrame();
                    clientRulerClipView->setFrame(KTMakeRect(f.x, f.y, f.width, h));
                    // The main ruler starts h lower and is h shorter, so it stays level with the
                    // document area, which has just lost the same strip.
                    _verticalRulerClipView->setFrame(KTMakeRect(f.x, f.y + h, f.width, f.height - h));
                } else {
                    // Without a vertical ruler of the scroll view itself there is no column to
                    // stand in.
                    clientRulerClipView->moveToBeInvisible();
                }
            }
        }
    }

    // Comes last, when rulers, scrollers and client have all taken their share; an earlier call
    // would hand the clip view a frame that is still too large.
    _clipView->setEnclosingFrame(clip);
    _clipView->adjustViewOffsetAndRulers();
}

void KTScrollView::absoluteFrameDidChange()
{
    KTView::absoluteFrameDidChange();
    // Runs after the base class, so the frames computed here have the last word over those it
    // leaves.
    tile();
}

void KTScrollView::drawRect(_KTRect)
{
    if (_borderStyle == 0)
        return;
    KTAppearance* appearance = getAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    // The border is drawn around the whole bounds, whatever part was asked for.
    if (appearance && context)
        appearance->drawBorder(context, _borderStyle, getBounds());
}

void KTScrollView::drawSubviewsInRect(_KTRect rect)
{
    // The subviews are drawn first, so that the indicator lies on top of the document and the
    // scrollers instead of being painted over.
    KTView::drawSubviewsInRect(rect);
    if (!_showsInvalidIndicator)
        return;
    KTAppearance* appearance = getAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (appearance && context)
        appearance->drawInvalidIndicator(context, KTControlTypeTextField, getVisibleRect());
}

bool KTScrollView::shouldDrawDraggingDestinationIndicator() { return false; }
