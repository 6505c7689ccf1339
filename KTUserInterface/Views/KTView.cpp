// The view tree: membership, geometry, invalidation, drawing and tracking.
#include "KTUserInterface/Views/KTView.h"

#include "KTFoundation/Archives/KTArchiveCycles.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValue.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTCursor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTModuleView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTViewLayer.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformEventLoop.h"

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

// Implements a tree of rectangular views: a parent retains its children through a list, and a
// child points back without retaining. Frames are relative to the parent, so coordinate changes,
// invalidation and visible areas are worked out along the superview chain. Invalid rectangles
// travel up and collect in the top view, while drawing runs down the tree from back to front. A
// size change may first be negotiated upwards through the superviews, with a journal that undoes a
// failed attempt. Undoable edits announce the new value before the plain method changes the state.
// The rubber band keeps one saved image for the whole process.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTView, KTResponder, KTView::setUpClassDescription)

namespace {

// The most rectangles a top view collects; when full, the first covers all.
constexpr int kMaxInvalidRects = 16;

// Main thread only.
int gFrameSizeEditCount = 0;
bool gToolTipsEnabled = true;
_KTPoint gMouseDownLocation = {0, 0};

// A zero or negative extent in either direction counts as empty, which also covers an intersection
// that comes out with a negative size.
bool isEmptyRect(_KTRect rect) { return rect.width <= 0 || rect.height <= 0; }


// The cast is unchecked, so the list has to hold views. Code that may meet a list from a damaged
// archive uses KTCast instead.
KTView* subviewAt(KTList* list, int index) { return static_cast<KTView*>(list->getObjectAtIndex(index)); }

// A null object or a null description yields an empty string, so raiseConflict can call getCString
// on the result without a test of its own.
KTString* descriptionOf(KTObject* object)
{
    KTString* description = object ? object->getObjectDescription() : nullptr;
    return description ? description : KTSTR("");
}

} // namespace

namespace {

// A relationship the view neither owns nor (unless told) retains.
void notOwned(KTRelationship* relationship, bool retained)
{
    relationship->setSourceOwnsDestination(false);
    relationship->setSourceRetainsDestination(retained);
}

} // namespace

// Registers the persistent members with the class description. The last argument of
// KT_RELATIONSHIP_MEMBER is true just for the members held in a KTList. The pointers to the window
// and the superview are declared neither owned nor retained, matching the plain assignments in
// setWindow and setSuperview.
void KTView::setUpClassDescription(KTClassDescription* d)
{
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTView, _window, "KTWindow", false), false);
    KT_ATTRIBUTE_MEMBER(d, KTView, _autoresizingMask);
    KT_ATTRIBUTE_MEMBER(d, KTView, _autoresizesSubviews);
    KT_ATTRIBUTE_MEMBER(d, KTView, _autoresizesSuperview);
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTView, _superview, "KTView", false), false);
    KTRelationship* subviews = KT_RELATIONSHIP_MEMBER(d, KTView, _subviews, "KTView", true);
    // The position in the list carries meaning: index 0 is drawn first and lies at the back, and
    // hit testing starts from the end. An unordered relationship would lose the stacking of the
    // views.
    subviews->setIsDestinationListOrdered(true);
    // A view retains its subview list: a file whose list holds the view (or
    // one of the views above it) is a cycle the readers refuse.
    KTArchiveDeclareRetainedReference(d, subviews);
    KT_RELATIONSHIP_MEMBER(d, KTView, _cursor, "KTCursor", false);
    KT_ATTRIBUTE_MEMBER(d, KTView, _acceptsFirstMouse);
    KT_ATTRIBUTE_MEMBER(d, KTView, _toolTip);
    KT_ATTRIBUTE_MEMBER(d, KTView, _toolTipLocation);
    // The next responder and the two keyboard targets are not owned but are retained, in line with
    // the KTAssign in their setters and the releases in releaseObjects.
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTView, _nextResponder, "KTResponder", false), true);
    KT_RELATIONSHIP_MEMBER(d, KTView, _contextMenu, "KTMenu", false);
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTView, _previousKeyboardNavigationTarget, "KTView", false), true);
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTView, _nextKeyboardNavigationTarget, "KTView", false), true);
    KT_ATTRIBUTE_MEMBER(d, KTView, _geometryName);
    KT_RELATIONSHIP_MEMBER(d, KTView, _additionalPreviousResponders, "KTResponder", true);
    KT_ATTRIBUTE_MEMBER(d, KTView, _definesViewGrid);
    KT_ATTRIBUTE_MEMBER(d, KTView, _gridViewSize);
    KT_ATTRIBUTE_MEMBER(d, KTView, _gridViewOrigin);
    KT_ATTRIBUTE_MEMBER(d, KTView, _viewLayersEnabled);
    KT_RELATIONSHIP_MEMBER(d, KTView, _viewLayers, "KTViewLayer", true);
    KT_ATTRIBUTE_MEMBER(d, KTView, _frame);
}

// Creates the collections the other methods use without a null test. _viewLayers stays null until
// layers are enabled.
void KTView::initObject()
{
    KTResponder::initObject();
    _invalidRects = KTNewObject<KTStorage>();
    // The storage holds the rectangles themselves, not pointers to them. addInvalidRect relies on
    // this when it passes the address of a local variable and later reads the bytes as an array of
    // _KTRect.
    _invalidRects->setStoresElementsByReference(false);
    _invalidRects->setElementSize(sizeof(_KTRect));
    _subviews = KTNewObject<KTList>();
    _additionalPreviousResponders = KTNewObject<KTList>();
}

// Detaches the subviews before the list goes. A subview that someone else still retains would
// otherwise keep a _superview pointer to a dead view, because that pointer is not retained. The
// cleared members read as null afterwards, which getSubresponders allows for.
void KTView::releaseObjects()
{
    // Only members that name this view as their superview let go of it: a
    // list read from a damaged archive may hold anything.
    if (_subviews)
        for (int i = 0; i < _subviews->getCount(); ++i)
            if (KTView* view = KTCast<KTView>(_subviews->getObjectAtIndex(i)); view && view->_superview == this)
                view->setSuperview(nullptr);
    KTReleaseAndClear(_viewLayers);
    KTReleaseAndClear(_additionalPreviousResponders);
    KTReleaseAndClear(_contextMenu);
    KTReleaseAndClear(_geometryName);
    KTReleaseAndClear(_subviews);
    KTReleaseAndClear(_invalidRects);
    KTReleaseAndClear(_cursor);
    KTReleaseAndClear(_toolTip);
    KTReleaseAndClear(_nextResponder);
    KTReleaseAndClear(_nextKeyboardNavigationTarget);
    KTReleaseAndClear(_previousKeyboardNavigationTarget);
    KTResponder::releaseObjects();
}

//==============================================================================
// Archives

void KTView::encodeWithCoder(KTCoder* coder)
{
    // The sequence of values is the archive format, and initWithCoder reads them in the same
    // order, so a value added or moved here has to be added or moved there too. Members outside
    // this sequence, such as _autoresizesSubviews and _contextMenu, are not written by this
    // method.
    KTResponder::encodeWithCoder(coder);
    // The window, the superview and the next responder lie outside what this view contains, so
    // they are written as references, whereas the cursor, the tool tip and the subviews are
    // written as objects.
    coder->encodeObjectReference(_window);
    coder->encodeRect(_frame);
    coder->encodeInt(_autoresizingMask);
    coder->encodeObjectReference(_superview);
    coder->encodeObject(_cursor);
    coder->encodeBool(_acceptsFirstMouse);
    coder->encodeObject(_toolTip);
    coder->encodeInt(_toolTipLocation);
    coder->encodeObjectReference(_nextResponder);
    coder->encodeObject(_subviews);
}

void KTView::initWithCoder(KTCoder* coder)
{
    KTResponder::initWithCoder(coder);
    // These three members are overwritten by plain assignment below, so what they hold, such as
    // the list made by initObject, has to be released first or it would leak.
    KTReleaseAndClear(_cursor);
    KTReleaseAndClear(_toolTip);
    KTReleaseAndClear(_subviews);
    // Archives come from files: a slot of the wrong class reads as nil. The
    // members of the subview list are read later; awakeAfterUsingCoder
    // checks them.
    _window = KTCast<KTWindow>(coder->decodeObject());
    _frame = coder->decodeRect();
    _autoresizingMask = coder->decodeInt();
    _superview = KTCast<KTView>(coder->decodeObject());
    _cursor = KTCast<KTCursor>(coder->decodeObject());
    _acceptsFirstMouse = coder->decodeBool();
    _toolTip = KTCast<KTString>(coder->decodeObject());
    _toolTipLocation = coder->decodeInt();
    // Decoded into a local variable because KTAssign has to see the old _nextResponder in the
    // member to release it.
    KTResponder* nextResponder = KTCast<KTResponder>(coder->decodeObject());
    _subviews = KTCast<KTList>(coder->decodeObject());
    // The decoded pointers were stored without a retain. These retains balance the releases in
    // releaseObjects.
    if (_cursor)
        _cursor->retain();
    if (_toolTip)
        _toolTip->retain();
    KTAssign(_nextResponder, nextResponder);
    // A missing list, or a slot that held something else, becomes an empty list, so
    // awakeAfterUsingCoder and the tree methods have one to loop over.
    if (_subviews)
        _subviews->retain();
    else
        _subviews = KTNewObject<KTList>();
}

namespace {

// Whether the view's next responder, through the views' subviews and next
// responders (what views retain of each other), comes back to the view.
bool isNextResponderLeadingBack(KTView* start)
{
    // An explicit stack takes the place of recursion, and the visited set ends the walk even when
    // the archived links form circles that do not pass through the start view.
    std::set<KTView*> visited;
    std::vector<KTView*> pending;
    // The walk begins at the next responder and not at the subviews of the start view. A view
    // without a next responder, or with one that is not a view, gives false at once.
    if (KTView* next = KTCast<KTView>(start->getNextResponder()))
        pending.push_back(next);
    while (!pending.empty()) {
        KTView* view = pending.back();
        pending.pop_back();
        if (view == start)
            return true;
        // A view can be reached both as a subview and as a next responder; its links are followed
        // the first time only.
        if (!visited.insert(view).second)
            continue;
        if (KTView* next = KTCast<KTView>(view->getNextResponder()))
            pending.push_back(next);
        KTList* subviews = view->getSubviews();
        for (int i = 0; subviews && i < subviews->getCount(); ++i)
            if (KTView* subview = KTCast<KTView>(subviews->getObjectAtIndex(i)))
                pending.push_back(subview);
    }
    return false;
}

} // namespace

void KTView::awakeAfterUsingCoder(KTCoder* coder)
{
    // The checks run here and not in initWithCoder because the members of the subview list may not
    // have been read at that time.
    KTResponder::awakeAfterUsingCoder(coder);
    // Every subview names this view as its superview, once; this view is in
    // its superview's list; and no view lies inside itself.
    bool linked = !_superview || (_superview->_subviews && _superview->_subviews->containsObjectIdenticalTo(this));
    for (int i = 0; linked && i < _subviews->getCount(); ++i) {
        KTView* view = KTCast<KTView>(_subviews->getObjectAtIndex(i));
        // The index test finds duplicates. In a list A, B, A the third entry has i = 2, but the
        // first identical entry is at 0, so the tree is refused. Removal takes a view out once,
        // and a second entry would stay behind without a superview.
        linked = view && view->_superview == this && _subviews->getIndexOfObjectIdenticalTo(view) == i;
    }
    // Follows the superview chain upwards. A chain that runs in a circle meets a view already in
    // the set, the insertion fails and the loop stops instead of going round without end.
    std::set<KTView*> seen;
    for (KTView* v = this; linked && v; v = v->_superview)
        linked = seen.insert(v).second;
    if (!linked)
        coder->cancelCodingWithReason(KTSTR("The archived view tree is inconsistent"));
    // A view retains its next responder, and nothing ever clears it when the
    // tree goes: a next responder that leads back to the view (the view
    // itself, a view above it, or a view whose subviews or next responders
    // come back to it) would keep them all alive for ever, and the responder
    // chain would run in a circle. Our views never archive one.
    else if (isNextResponderLeadingBack(this))
        coder->cancelCodingWithReason(KTSTR("An archived view's next responder leads back to the view"));
}

//==============================================================================
// By name

intptr_t KTView::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    // Selectors are compared as literal strings, so renaming one of these methods does not change
    // the name it is called by. The five edits have no result and return 0; other selectors go on
    // to KTObject.
    if (std::strcmp(selector, "_editSubviewsByAddingView") == 0) {
        _editSubviewsByAddingView(KTGetTypedArgument<KTView*>("KTView *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editSubviewsByRemovingView") == 0) {
        _editSubviewsByRemovingView(KTGetTypedArgument<KTView*>("KTView *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editFrame") == 0) {
        _editFrame(KTGetTypedArgument<_KTRect>("KTRect", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editFrameSize") == 0) {
        _editFrameSize(KTGetTypedArgument<_KTSize>("KTSize", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editAutoresizesSubviews") == 0) {
        _editAutoresizesSubviews(KTGetTypedArgument<bool>("bool", 1, arguments));
        return 0;
    }
    return KTObject::invokeMethodWithArguments(selector, arguments);
}

//==============================================================================
// The responder chain

KTList* KTView::getSubresponders()
{
    KTList* responders = KTList::createWithObjects(nullptr);
    // A view that has let go of its members (one of a refused read, taken
    // apart while the window that names it still holds it) has no subviews.
    for (int i = 0; _subviews && i < _subviews->getCount(); ++i) {
        KTView* view = subviewAt(_subviews, i);
        KTResponder* up = view->getSuperresponder();
        if (!up || up == this)
            responders->addObject(view);
    }
    responders->addObjectsFromList(_additionalPreviousResponders);
    return responders;
}

// An explicit next responder takes precedence over the superview. This lets a view controller sit
// in the chain between a view and the view above it.
KTResponder* KTView::getSuperresponder() { return _nextResponder ? _nextResponder : _superview; }

void KTView::responderHierarchyWillBeReleased()
{
    // These members are retained, and two views that name each other as next and previous keyboard
    // target would keep each other alive. Clearing them before the tree is released breaks such
    // circles.
    setContextMenu(nullptr);
    setNextKeyboardNavigationTarget(nullptr);
    setPreviousKeyboardNavigationTarget(nullptr);
    KTResponder::responderHierarchyWillBeReleased();
}

// The responder is retained, so a next responder that in turn retains this view forms a circle
// that lasts until one of the links is cleared.
void KTView::setNextResponder(KTResponder* responder) { KTAssign(_nextResponder, responder); }

// handleEvent: KTViewInput.cpp.

//==============================================================================
// The tree

bool KTView::isRootView() { return false; }

// Sets just the back pointer, without retaining the superview or touching its list. addSubview and
// removeSubview keep the two sides in step, and code that calls this directly has to do the same.
void KTView::setSuperview(KTView* superview)
{
    _superview = superview;
    // Rectangles collected while the view stood alone are stale: it is drawn
    // through its new top view now.
    if (superview && _invalidRects)
        _invalidRects->removeAllElements();
}

// Puts the view at the front. The list takes it before the superview is set, and both links exist
// before the invalidation and the root view notice, since those walk up through the superview. A
// view that is already a member fails the assertion.
void KTView::addSubview(KTView* view)
{
    KTAssert(view);
    KTAssert(!_subviews->containsObject(view));
    _subviews->addObject(view);
    view->setSuperview(this);
    setNeedsDisplayRect(view->getDrawingFrame());
    if (getRootView())
        view->wasAddedToRootView();
}

void KTView::addViewPositionedRelativeTo(KTView* view, KTViewOrderingMode mode, KTView* otherView)
{
    KTAssert(view != 0);
    int index = 0;
    switch (mode) {
    // The view goes directly in front of the other one. With the other view at index 2 the new
    // index is 3; a view that is not in the list gives -1 + 1 = 0, which is the back.
    case KTViewOrderedAbove:
        index = _subviews->getIndexOfObjectIdenticalTo(otherView) + 1;
        break;
    case KTViewOrderedBelow:
        // A relative view that is not a subview puts the view at the back.
        index = std::max(0, _subviews->getIndexOfObjectIdenticalTo(otherView));
        break;
    case KTViewOrderedFront:
        index = _subviews->getCount();
        break;
    default:
        index = 0;
        break;
    }
    _subviews->insertObjectAtIndex(view, index);
    view->setSuperview(this);
    setNeedsDisplayRect(view->getDrawingFrame());
}

// The order matters. The area is invalidated and willRemoveFromRootView is sent while the view is
// still linked, because both have to find the way up to the top view. After that the superview
// pointer and the list entry go.
void KTView::removeSubview(KTView* view)
{
    KTAssert(view);
    KTAssert(view->getSuperview()==this);
    KTAssert(_subviews->containsObject(view));
    // The list may hold the last reference to the view. This one keeps it alive until the method
    // returns.
    KTRef<KTView> keep = KTRef<KTView>::retain(view);
    setNeedsDisplayRect(view->getDrawingFrame());
    if (getRootView())
        view->willRemoveFromRootView();
    view->setSuperview(nullptr);
    _subviews->removeObjectIdenticalTo(view);
}

void KTView::removeFromSuperview()
{
    KTAssert(_superview);
    _superview->removeSubview(this);
}

// Unlike removeFromSuperview, this accepts a view without a superview and does nothing for it.
void KTView::removeFromWindow()
{
    if (_superview)
        _superview->removeSubview(this);
}

// Works from the end of the list and goes through removeFromSuperview, so each subview gets the
// full treatment of removeSubview: invalidation, the root view notice and the cleared superview.
void KTView::removeAllSubviews()
{
    while (_subviews->getCount() > 0)
        subviewAt(_subviews, _subviews->getCount() - 1)->removeFromSuperview();
}

// Takes the subviews from the back and adds them at the front of the target, so their relative
// order is kept. The target has to be a different view, because the loop ends only when this list
// is empty.
void KTView::moveSubviewsToView(KTView* target)
{
    KTAssert(target);
    while (_subviews->getCount() > 0) {
        // Between the removal and the addition no list holds the view, so this reference keeps it
        // alive.
        KTRef<KTView> view = KTRef<KTView>::retain(subviewAt(_subviews, 0));
        removeSubview(view.get());
        target->addSubview(view.get());
    }
}

// Works for a view with or without a superview. The view ends up at the front of the target, and
// the reference covers the moment between the two lists.
void KTView::moveToSuperview(KTView* target)
{
    KTAssert(target);
    KTRef<KTView> keep = KTRef<KTView>::retain(this);
    if (_superview)
        _superview->removeSubview(this);
    target->addSubview(this);
}

// Walks to the top of the tree on each call; nothing is cached. The result is null while the
// topmost view is not a root view, that is, for a tree that is not attached yet.
KTRootView* KTView::getRootView()
{
    KTView* top = this;
    while (top->_superview)
        top = top->_superview;
    return top->isRootView() ? static_cast<KTRootView*>(top) : nullptr;
}

// True when the given view is this view or lies anywhere below it. A null view gives false.
bool KTView::isViewPartOfViewHierarchy(KTView* view)
{
    for (KTView* v = view; v; v = v->_superview)
        if (v == this)
            return true;
    return false;
}

// Searches from the end of the list because later subviews are drawn over earlier ones, so the
// first hit is the frontmost. The point is in the coordinates of this view; a subview with an
// empty frame is not hit.
KTView* KTView::getDirectSubviewForPoint(_KTPoint point)
{
    for (int i = _subviews->getCount() - 1; i >= 0; --i) {
        KTView* view = subviewAt(_subviews, i);
        const _KTRect frame = view->getFrame();
        if (frame.width > 0 && frame.height > 0 && KTPointInRect(point, frame))
            return view;
    }
    return nullptr;
}

// Descends one level at a time and moves the point into the coordinates of each view it enters. A
// point (50, 60) that hits a subview with its origin at (40, 40) goes on as (10, 20). Without a
// hit the view itself is returned, so the result is not null.
KTView* KTView::getSubviewForPoint(_KTPoint point)
{
    KTView* view = this;
    while (KTView* hit = view->getDirectSubviewForPoint(point)) {
        const _KTRect frame = hit->getFrame();
        point = KTMakePoint(point.x - frame.x, point.y - frame.y);
        view = hit;
    }
    return view;
}

KTView* KTView::getSuperviewOfClassWithName(KTString* name)
{
    KTAssert(name);
    for (KTView* v = _superview; v; v = v->_superview)
        if (v->isKindOfClassWithName(name))
            return v;
    return nullptr;
}

// Subclasses of KTScrollView count here, whereas getEnclosingClipView asks for KTClipView itself.
// Callers that cast the clip view to KTClipView depend on that test.
KTView* KTView::getEnclosingScrollView() { return getSuperviewOfClassWithName(KTSTR("KTScrollView")); }

KTView* KTView::getEnclosingClipView()
{
    for (KTView* v = _superview; v; v = v->_superview)
        if (v->isMemberOfClassWithName(KTSTR("KTClipView")))
            return v;
    return nullptr;
}

// The new order goes through reorderSubviews as a list of its own, so that
// the interface designer records the old order for undo.
void KTView::sendToBack()
{
    if (!_superview)
        return;
    const int index = _superview->_subviews->getIndexOfObjectIdenticalTo(this);
    // Covers two cases: 0 means the view is already at the back, and -1 means the list does not
    // contain it.
    if (index <= 0)
        return;
    KTList* order = KTList::createWithList(_superview->_subviews);
    order->moveObjectAtIndexTo0(index);
    _superview->reorderSubviews(order);
}

void KTView::bringToFront()
{
    if (!_superview)
        return;
    const int index = _superview->_subviews->getIndexOfObjectIdenticalTo(this);
    if (index < 0 || index == _superview->_subviews->getCount() - 1)
        return;
    KTList* order = KTList::createWithList(_superview->_subviews);
    order->moveObjectAtIndexToEnd(index);
    _superview->reorderSubviews(order);
}

void KTView::sendToBackOf(KTView*) { KTNotImplemented("sendToBackOf", "KTUserInterface/KTView"); }

void KTView::bringToFrontOf(KTView*) { KTNotImplemented("bringToFrontOf", "KTUserInterface/KTView"); }

// Changes the stacking without going through removal and addition, so no view leaves the window or
// loses the first responder state on the way.
void KTView::reorderSubviews(KTList* order)
{
    KTAssert(order);
    // Only a reordering of the same members is taken.
    KTAssert(order->getCount() == _subviews->getCount());
    for (int i = 0; i < order->getCount(); ++i)
        KTAssert(_subviews->containsObjectIdenticalTo(order->getObjectAtIndex(i)));
    // This has to come before takeOrderFromList, while the old order is still in place.
    if (KTApplication* application = KTApplication::getApplication(); application && application->isUserInterfaceDesigner())
        willSetValueForKey(order, KTSTR("subviews"));
    _subviews->takeOrderFromList(order);
}

// Exchanges the list pointer without retaining the new list or releasing the old one. The caller
// therefore has to keep the returned list and hand it to _resetSubviews, or its reference is lost.
KTList* KTView::_setSubviewsTemporary(KTList* list)
{
    KTList* previous = _subviews;
    _subviews = list;
    return previous;
}

void KTView::_resetSubviews(KTList* list) { _subviews = list; }

// Tells the whole subtree, the subviews before the view itself. A view controller is told when it
// is the next responder of the view, so it hears of it after the views below have been told.
void KTView::wasAddedToRootView()
{
    KTAssert(getRootView());
    for (int i = _subviews->getCount() - 1; i >= 0; --i)
        subviewAt(_subviews, i)->wasAddedToRootView();
    if (KTViewController* controller = KTCast<KTViewController>(_nextResponder))
        controller->viewWasAddedToRootView();
}

// Runs while the tree is still whole, because getRootView has to find the root view. Passing
// through the subtree first lets a first responder deep inside the removed branch give up its
// state too.
void KTView::willRemoveFromRootView()
{
    KTRootView* root = getRootView();
    KTAssert(root);
    for (int i = _subviews->getCount() - 1; i >= 0; --i)
        subviewAt(_subviews, i)->willRemoveFromRootView();
    if (root->getFirstResponder() == this)
        releaseFirstResponderState();
    if (KTViewController* controller = KTCast<KTViewController>(_nextResponder))
        controller->viewWillRemoveFromRootView();
}

//==============================================================================
// Undoable tree edits

void KTView::_editSubviewsByAddingView(KTView* view)
{
    KTAssert(view);
    willAddObjectToRelationshipWithKey(view, KTSTR("subviews"));
    view->willSetValueForKey(this, KTSTR("superview"));
    addSubview(view);
}

void KTView::_editSubviewsByRemovingView(KTView* view)
{
    KTAssert(view);
    // The announcements come before removeSubview, which clears the superview and the list entry
    // that the undo record has to capture.
    view->willSetValueForKey(nullptr, KTSTR("superview"));
    if (KTUndoManager* manager = KTUndoManager::getCurrentUndoManager())
        manager->registerActionName(nullptr);
    willRemoveObjectFromRelationshipWithKey(view, KTSTR("subviews"));
    removeSubview(view);
}

//==============================================================================
// The window

KTWindow* KTView::getWindow() { return _window; }

void KTView::setWindow(KTWindow* window)
{
    KTLog("KTView::setWindow() is obsolete.");
    if (window)
        setNeedsDisplay();
    _window = window;
}

// The root view decides when there is one. In a tree without a root view the question climbs to
// the topmost view, which answers with its own _window.
KTWindow* KTView::getEffectiveWindow()
{
    if (KTRootView* root = getRootView())
        return root->getWindow();
    return _superview ? _superview->getEffectiveWindow() : _window;
}

//==============================================================================
// Geometry and autoresizing

_KTRect KTView::getFrame() { return _frame; }

// Sets position and size without asking the superview for room; only setFrameSize negotiates. An
// unchanged frame returns early, which also ends cascades of resizing that have nothing more to
// change.
void KTView::setFrame(_KTRect frame)
{
    if (KTEqualRects(frame, _frame))
        return;
    // Has to come before the assignment. _setSubviewNeedsDisplayRect adds the frame's origin, so
    // this call marks the old place, and setNeedsDisplay below marks the new one.
    if (_superview)
        _superview->_setSubviewNeedsDisplayRect(this, getDrawingBounds());
    const _KTSize oldSize = KTMakeSize(_frame.width, _frame.height);
    _frame = frame;
    setNeedsDisplay();
    autoresizesSubviewsIfNeeded(oldSize, KTMakeSize(frame.width, frame.height));
    absoluteFrameDidChange();
}

// The frames a size negotiation changed, oldest first, so that a failing
// negotiation puts every one back. Main thread only: one negotiation at a time.
struct KTViewNegotiation {
    // The state before one change, with a reference that keeps the view alive until the journal is
    // gone. The same view can appear more than once.
    struct Change {
        KTRef<KTView> view;
        _KTRect frame;
        bool autoresizesSubviews;
    };
    std::vector<Change> changes;

    // Points to the journal of the running negotiation, or is null when there is none. The result
    // is a reference to the pointer, so setFrameSize can set and clear it.
    static KTViewNegotiation*& current()
    {
        static KTViewNegotiation* negotiation = nullptr;
        return negotiation;
    }

    // Last change first, each with the autoresizing it was made with, then
    // the window's content size (the root view's own size follows it).
    void rollBack(KTWindow* window, _KTSize contentSize)
    {
        // Newest first matters when a view changed twice. For heights 100, 110 and 120 the journal
        // holds 100 and then 110; going backwards restores 110 and then 100, while the other order
        // would end at 110.
        for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
            KTView* view = change->view.get();
            const bool autoresizes = view->_autoresizesSubviews;
            // A superview in negotiation was changed with autoresizing off, and its subviews have
            // entries of their own. A resized sibling may have had it on, so undoing its change
            // has to adjust its subviews back as well.
            view->_autoresizesSubviews = change->autoresizesSubviews;
            view->setFrame(change->frame);
            view->_autoresizesSubviews = autoresizes;
        }
        if (!window)
            return;
        const _KTSize now = window->getContentSize();
        if (now.width == contentSize.width && now.height == contentSize.height)
            return;
        KTView* root = window->getRootView();
        const bool autoresizes = root ? root->_autoresizesSubviews : false;
        // Sizing the window changes the root view too. With autoresizing off, that does not shift
        // the subviews whose frames were restored above.
        if (root)
            root->_autoresizesSubviews = false;
        // An error in here is logged and not raised, so that setFrameSize can still raise the one
        // that made the negotiation fail.
        KTException* exception = KTCatchException([&] { window->sizeContentTo(contentSize); });
        if (root)
            root->_autoresizesSubviews = autoresizes;
        if (exception)
            exception->log();
    }
};

// Changes the size and, when _autoresizesSuperview is set, first lets the superviews make room.
// They move or stretch the neighbours and grow themselves; this view's own frame is set
// afterwards. A conflict raises before that, so the view keeps its old size.
void KTView::setFrameSize(_KTSize size)
{
    if (size.width == _frame.width && size.height == _frame.height)
        return;
    if (_autoresizesSuperview && _superview) {
        // The outermost negotiation keeps the journal; one that fails leaves
        // every frame (and the window) as it was.
        KTViewNegotiation journal;
        KTViewNegotiation*& current = KTViewNegotiation::current();
        // A resize that starts inside a running negotiation writes into the journal already there.
        // Its failure passes outwards, and the outermost call rolls the changes back together.
        const bool outermost = current == nullptr;
        if (outermost)
            current = &journal;
        KTWindow* window = outermost ? getEffectiveWindow() : nullptr;
        KTRef<KTWindow> keepWindow = KTRef<KTWindow>::retain(window);
        const _KTSize contentSize = window ? window->getContentSize() : KTMakeSize(0, 0);
        KTException* exception = KTCatchException([&] {
            _superview->subviewWillChangeFrameSize(this, KTMakeSize(size.width - _frame.width, size.height - _frame.height), this);
        });
        // The journal lives on this stack frame, so the shared pointer is cleared before the
        // method can leave. It is also cleared before rollBack, where sizing the window may start
        // a negotiation of its own.
        if (outermost)
            current = nullptr;
        if (exception) {
            if (outermost)
                journal.rollBack(window, contentSize);
            exception->raise();
        }
    }
    if (_superview)
        _superview->_setSubviewNeedsDisplayRect(this, getDrawingBounds());
    // If the negotiation has already brought the view to the requested size, nothing is left to
    // do.
    if (size.width == _frame.width && size.height == _frame.height)
        return;
    const _KTSize oldSize = KTMakeSize(_frame.width, _frame.height);
    _frame.width = size.width;
    _frame.height = size.height;
    setNeedsDisplay();
    autoresizesSubviewsIfNeeded(oldSize, size);
    // The superview is the enclosing clip view exactly when it is of that class.
    if (_superview && _superview->isMemberOfClassWithName(KTSTR("KTClipView")))
        static_cast<KTClipView*>(_superview)->anySizeDidChange();
    absoluteFrameDidChange();
}

// The setter negotiations use. While _editFrameSize is running, the change is also announced for
// undo. The journal entry is made before setFrame because it has to hold the old frame.
void KTView::setNegotiatedFrame(_KTRect frame)
{
    if (_isEditingFrameSize())
        willSetValueForKey(KTValue::createWithRect(frame), KTSTR("frame"));
    if (KTViewNegotiation* negotiation = KTViewNegotiation::current())
        negotiation->changes.push_back({KTRef<KTView>::retain(this), _frame, _autoresizesSubviews});
    setFrame(frame);
}

void KTView::moveBy(_KTPoint delta)
{
    setFrame(KTMakeRect(_frame.x + delta.x, _frame.y + delta.y, _frame.width, _frame.height));
}

// Moves the view up and to the left by twice its size, so it lies wholly outside the visible area
// of its superview. A view of 100 by 40 goes to (-200, -80) and keeps its size.
void KTView::moveToBeInvisible()
{
    setFrame(KTMakeRect(-2 * _frame.width, -2 * _frame.height, _frame.width, _frame.height));
}

_KTSize KTView::getSizeToFit() { return KTMakeSize(_frame.width, _frame.height); }

_KTSize KTView::getSizeToFitCurrentContent() { return getSizeToFit(); }

// The comparison avoids a call to setFrameSize, and with it a negotiation, when the size already
// fits.
void KTView::sizeToFit()
{
    const _KTSize size = getSizeToFit();
    if (size.width != _frame.width || size.height != _frame.height)
        setFrameSize(size);
}

// Shifts the subviews so that their common bounds start at the margins, then sizes this view
// around them. With margins of 5 and subviews (10, 10, 20, 20) and (40, 30, 10, 10), the bounds
// run from 10 to 49 and 10 to 39; the subviews move by -5 and the view becomes 50 by 40.
void KTView::trimToMargins(_KTSize margins)
{
    const int count = _subviews->getCount();
    if (count == 0)
        return;
    _KTRect first = subviewAt(_subviews, 0)->getFrame();
    float minX = first.x, minY = first.y;
    // The maxima are inclusive, the last unit inside a frame, which is why 1 is added again when
    // the size is computed.
    float maxX = first.x + first.width - 1, maxY = first.y + first.height - 1;
    for (int i = 1; i < count; ++i) {
        const _KTRect f = subviewAt(_subviews, i)->getFrame();
        minX = std::min(minX, f.x);
        minY = std::min(minY, f.y);
        maxX = std::max(maxX, f.x + f.width - 1);
        maxY = std::max(maxY, f.y + f.height - 1);
    }
    const float dx = minX - margins.width;
    const float dy = minY - margins.height;
    for (int i = 0; i < count; ++i)
        subviewAt(_subviews, i)->moveBy(KTMakePoint(-dx, -dy));
    const bool autoresizes = _autoresizesSubviews;
    // The subviews have just been placed. With autoresizing on, the change of size below would
    // move or stretch them again.
    _autoresizesSubviews = false;
    // The exception is caught so that the autoresizing flag is restored before it goes on to the
    // caller.
    KTException* exception = KTCatchException([&] {
        setFrameSize(KTMakeSize(maxX - minX + 1 + 2 * margins.width, maxY - minY + 1 + 2 * margins.height));
    });
    _autoresizesSubviews = autoresizes;
    if (exception)
        exception->raise();
}

void KTView::trim() { trimToMargins(KTMakeSize(0, 0)); }

_KTRect KTView::getDrawingFrame() { return getFrame(); }

_KTRect KTView::getDrawingBounds() { return getBounds(); }

// Passed on to the subviews because moving a view also moves everything in it relative to the
// window, although the frames below stay as they are.
void KTView::absoluteFrameDidChange()
{
    for (int i = _subviews->getCount() - 1; i >= 0; --i)
        subviewAt(_subviews, i)->absoluteFrameDidChange();
}

_KTSize KTView::getMinFrameSize() { return KTMakeSize(0, 0); }

void KTView::setAutoresizingMask(int mask) { _autoresizingMask = mask; }

int KTView::getAutoresizingMask() { return _autoresizingMask; }

// Applies the superview's change of size according to the mask. If the superview grows from 200 to
// 250, a width-sizable view gets 50 more width; with KTViewMinXMargin it moves right by 50
// instead. Sizing takes precedence when both bits are set, and with neither the view stays put.
void KTView::adjust(_KTSize oldSize, _KTSize newSize)
{
    const float dw = newSize.width - oldSize.width;
    const float dh = newSize.height - oldSize.height;
    _KTRect frame = getFrame();
    if (_autoresizingMask & KTViewWidthSizable)
        frame.width += dw;
    else if (_autoresizingMask & KTViewMinXMargin)
        frame.x += dw;
    if (_autoresizingMask & KTViewHeightSizable)
        frame.height += dh;
    else if (_autoresizingMask & KTViewMinYMargin)
        frame.y += dh;
    // Uses setFrame and not setFrameSize, so a view that follows its superview does not ask that
    // superview for room again.
    if (!KTEqualRects(frame, getFrame()))
        setFrame(frame);
}

void KTView::setAutoresizesSubviews(bool flag) { _autoresizesSubviews = flag; }

bool KTView::autoresizesSubviews() { return _autoresizesSubviews; }

void KTView::setAutoresizesSuperview(bool flag) { _autoresizesSuperview = flag; }

bool KTView::autoresizesSuperview() { return _autoresizesSuperview; }

void KTView::autoresizesSubviewsIfNeeded(_KTSize oldSize, _KTSize newSize)
{
    if (!autoresizesSubviews())
        return;
    for (int i = 0; i < _subviews->getCount(); ++i)
        subviewAt(_subviews, i)->adjust(oldSize, newSize);
}

bool KTView::canChangeFrameSize(_KTSize delta)
{
    return _superview ? _superview->canSubviewChangeFrameSize(this, delta, this) : true;
}

// Asks without changing anything whether the superviews and neighbours would allow the resize. The
// views above are asked first, and one refusal there is enough. A neighbour that shares rows with
// the subview blocks a change of height unless its height is sizable; widths work the same way
// with columns.
bool KTView::canSubviewChangeFrameSize(KTView* view, _KTSize delta, KTView* originator)
{
    if (_superview && !_superview->canSubviewChangeFrameSize(this, delta, originator))
        return false;
    const _KTRect s = view->getFrame();
    for (int i = 0; i < _subviews->getCount(); ++i) {
        KTView* v = subviewAt(_subviews, i);
        if (v == view)
            continue;
        const _KTRect f = v->getFrame();
        // The -1 on each side lets frames overlap by one unit, such as a shared border line, and
        // still count as lying apart.
        const bool overlapsVertically = !(f.y + f.height - 1 <= s.y) && !(f.y >= s.y + s.height - 1);
        const bool overlapsHorizontally = !(f.x + f.width - 1 <= s.x) && !(f.x >= s.x + s.width - 1);
        if (delta.height != 0 && overlapsVertically && !(v->getAutoresizingMask() & KTViewHeightSizable))
            return false;
        if (delta.width != 0 && overlapsHorizontally && !(v->getAutoresizingMask() & KTViewWidthSizable))
            return false;
    }
    return true;
}

namespace {

[[noreturn]] void raiseConflict(KTView* superview, KTView* subview, KTList* conflicts)
{
    KTException::raiseFormat(KTSTR("KTViewGeometryException"), "%s is not able to resize %s due to conflicting views: %s",
        descriptionOf(superview)->getCString(), descriptionOf(subview)->getCString(), descriptionOf(conflicts)->getCString());
}

} // namespace

// Makes room for a subview that is about to change by delta. Height and width are handled in two
// passes, and each sorts the neighbours before anything moves. The subview itself is skipped
// because setFrameSize changes it later. With both deltas set, a conflict in width can raise after
// the height was changed, and the journal then undoes that.
void KTView::subviewWillChangeFrameSize(KTView* view, _KTSize delta, KTView* originator)
{
    const float dw = delta.width;
    const float dh = delta.height;
    if (dw == 0 && dh == 0)
        return;
    const _KTRect s = view->getFrame();
    if (dh != 0) {
        KTRef<KTList> moving = KTRef<KTList>::adopt(KTNewObject<KTList>());
        KTRef<KTList> stretching = KTRef<KTList>::adopt(KTNewObject<KTList>());
        KTRef<KTList> conflicts = KTRef<KTList>::adopt(KTNewObject<KTList>());
        bool mustGrow = false;
        // Neighbours below the subview move. Those beside it follow their mask: a flexible top
        // margin moves, a flexible bottom margin stays, and a sizable height stretches. A
        // neighbour with none of the three is a conflict.
        for (int i = 0; i < _subviews->getCount(); ++i) {
            KTView* v = subviewAt(_subviews, i);
            if (v == view)
                continue;
            const _KTRect f = v->getFrame();
            const int mask = v->getAutoresizingMask();
            if (f.y + f.height - 1 <= s.y)
                continue; // above: stays
            if (f.y >= s.y + s.height - 1) {
                moving->addObject(v);
                // A view below can give up height instead of pushing this view larger. With a
                // height of 60 and dh = 10 it would shrink to 50, which works if its height is
                // sizable and its minimum is at most 50. One that cannot shrink makes this view
                // grow.
                if (!(mask & KTViewHeightSizable) || v->getMinFrameSize().height > f.height - dh)
                    mustGrow = true;
            } else if (mask & KTViewMinYMargin)
                moving->addObject(v);
            else if (mask & KTViewMaxYMargin)
                continue;
            else if (mask & KTViewHeightSizable)
                stretching->addObject(v);
            else
                conflicts->addObject(v);
        }
        // Raised before this pass has asked the superview or changed a frame.
        if (conflicts->getCount() > 0)
            raiseConflict(this, view, conflicts.get());
        // With nothing to move there is also nothing that could give up height, so the view has to
        // grow then as well.
        const bool grows = moving->getCount() == 0 || mustGrow;
        // The superview makes its room before this view grows, so a conflict higher up is raised
        // before the frames at this level change.
        if (grows && _superview)
            _superview->subviewWillChangeFrameSize(this, KTMakeSize(0, dh), originator);
        const bool autoresizes = _autoresizesSubviews;
        // Growing with autoresizing on would adjust the subviews by their masks, on top of the
        // moves made explicitly below.
        _autoresizesSubviews = false;
        if (grows)
            setNegotiatedFrame(KTMakeRect(_frame.x, _frame.y, _frame.width, _frame.height + dh));
        for (int i = 0; i < moving->getCount(); ++i) {
            KTView* v = subviewAt(moving.get(), i);
            _KTRect f = v->getFrame();
            f.y += dh;
            // This view keeps its height, so what moves down by dh also loses dh and keeps its
            // bottom edge. A view from 40 to 100 then runs from 50 to 100 when dh = 10.
            if (!grows)
                f.height -= dh;
            v->setNegotiatedFrame(f);
        }
        for (int i = 0; i < stretching->getCount(); ++i) {
            KTView* v = subviewAt(stretching.get(), i);
            _KTRect f = v->getFrame();
            f.height += dh;
            v->setNegotiatedFrame(f);
        }
        _autoresizesSubviews = autoresizes;
    }
    // Works like the pass for the height with one difference: neighbours to the right move but do
    // not shrink, so this view grows by dw in every case and asks its superview first.
    if (dw != 0) {
        KTRef<KTList> moving = KTRef<KTList>::adopt(KTNewObject<KTList>());
        KTRef<KTList> stretching = KTRef<KTList>::adopt(KTNewObject<KTList>());
        KTRef<KTList> conflicts = KTRef<KTList>::adopt(KTNewObject<KTList>());
        for (int i = 0; i < _subviews->getCount(); ++i) {
            KTView* v = subviewAt(_subviews, i);
            if (v == view)
                continue;
            const _KTRect f = v->getFrame();
            const int mask = v->getAutoresizingMask();
            if (f.x + f.width - 1 <= s.x)
                continue;
            if (f.x >= s.x + s.width - 1)
                moving->addObject(v);
            else if (mask & KTViewMinXMargin)
                moving->addObject(v);
            else if (mask & KTViewMaxXMargin)
                continue;
            else if (mask & KTViewWidthSizable)
                stretching->addObject(v);
            else
                conflicts->addObject(v);
        }
        if (conflicts->getCount() > 0)
            raiseConflict(this, view, conflicts.get());
        if (_superview)
            _superview->subviewWillChangeFrameSize(this, KTMakeSize(dw, 0), originator);
        const bool autoresizes = _autoresizesSubviews;
        _autoresizesSubviews = false;
        setNegotiatedFrame(KTMakeRect(_frame.x, _frame.y, _frame.width + dw, _frame.height));
        for (int i = 0; i < moving->getCount(); ++i) {
            KTView* v = subviewAt(moving.get(), i);
            _KTRect f = v->getFrame();
            f.x += dw;
            v->setNegotiatedFrame(f);
        }
        for (int i = 0; i < stretching->getCount(); ++i) {
            KTView* v = subviewAt(stretching.get(), i);
            _KTRect f = v->getFrame();
            f.width += dw;
            v->setNegotiatedFrame(f);
        }
        _autoresizesSubviews = autoresizes;
    }
}

void KTView::superviewDidChangeSize() {}

// The count is above zero while _editFrameSize runs. setNegotiatedFrame uses it to tell an
// undoable resize from an ordinary one.
bool KTView::_isEditingFrameSize() { return gFrameSizeEditCount > 0; }

void KTView::_editFrame(_KTRect frame)
{
    willSetValueForKey(KTValue::createWithRect(frame), KTSTR("frame"));
    setFrame(frame);
}

// One undoable resize can change many views. Raising the count makes setNegotiatedFrame announce
// the frames of the others as well, so an undo can put them back too.
void KTView::_editFrameSize(_KTSize size)
{
    ++gFrameSizeEditCount;
    KTException* exception = KTCatchException([&] {
        willSetValueForKey(KTValue::createWithRect(KTMakeRect(_frame.x, _frame.y, size.width, size.height)), KTSTR("frame"));
        setFrameSize(size);
    });
    // Lowered before the exception is raised again. A count left above zero would make later
    // ordinary resizes announce themselves for undo.
    --gFrameSizeEditCount;
    if (exception)
        exception->raise();
}

void KTView::_editAutoresizesSubviews(bool flag)
{
    willSetValueForKey(KTNumber::createWithBoolValue(flag), KTSTR("autoresizesSubviews"));
    setAutoresizesSubviews(flag);
}

namespace {

// The zoom factor is this decimal constant, not the square root of two.
constexpr double kZoomFactor = 1.41421;

// The result is cut to a whole number, so zooming in and out is not an exact round trip: 100
// becomes 141, and 141 becomes 99.
float zoomed(float length, bool in)
{
    return float(std::trunc(in ? double(length) * kZoomFactor : double(length) / kZoomFactor));
}

} // namespace

// Height and width are set by separate calls, so each may run its own negotiation. Both do nothing
// for a view outside a clip view.
void KTView::zoomIn()
{
    zoomInVertically();
    zoomInHorizontally();
}

void KTView::zoomOut()
{
    zoomOutVertically();
    zoomOutHorizontally();
}

void KTView::zoomInVertically()
{
    if (getEnclosingClipView())
        setFrameSize(KTMakeSize(_frame.width, zoomed(_frame.height, true)));
}

void KTView::zoomOutVertically()
{
    if (getEnclosingClipView())
        setFrameSize(KTMakeSize(_frame.width, zoomed(_frame.height, false)));
}

void KTView::zoomInHorizontally()
{
    if (getEnclosingClipView())
        setFrameSize(KTMakeSize(zoomed(_frame.width, true), _frame.height));
}

void KTView::zoomOutHorizontally()
{
    if (getEnclosingClipView())
        setFrameSize(KTMakeSize(zoomed(_frame.width, false), _frame.height));
}

//==============================================================================
// Coordinates

_KTPoint KTView::transformPointToView(_KTPoint point, KTView* view)
{
    // The loop stops before the topmost view, so its own frame is not added.
    // transformPointToWindow adds the root view's origin separately.
    for (KTView* v = this; v->_superview && !v->isRootView(); v = v->_superview) {
        point.x += v->_frame.x;
        point.y += v->_frame.y;
    }
    return view ? view->transformPointFromView(point, nullptr) : point;
}

_KTPoint KTView::transformPointFromView(_KTPoint point, KTView* view)
{
    // Raises the point to the coordinates of the top view first; the loop then takes off the
    // origins between there and this view.
    if (view)
        point = view->transformPointToView(point, nullptr);
    for (KTView* v = this; v->_superview && !v->isRootView(); v = v->_superview) {
        point.x -= v->_frame.x;
        point.y -= v->_frame.y;
    }
    return point;
}

_KTPoint KTView::transformPointToWindow(_KTPoint point)
{
    KTRootView* root = getRootView();
    KTAssert(root != 0);
    point = transformPointToRootView(point);
    return KTMakePoint(point.x + root->_frame.x, point.y + root->_frame.y);
}

_KTPoint KTView::transformPointFromWindow(_KTPoint point)
{
    KTRootView* root = getRootView();
    KTAssert(root != 0);
    return transformPointFromRootView(KTMakePoint(point.x - root->_frame.x, point.y - root->_frame.y));
}

namespace {

// The top-left corner of the content of a root view's platform window on the
// screen, for a root view without a KTWindow.
_KTPoint platformContentOrigin(KTRootView* root)
{
    const uint64_t platformWindow = root ? root->getWindowPrivate() : 0;
    KTEventLoop* loop = KTEventLoop::getCurrentEventLoop();
    Platform::EventLoop* platformLoop = loop ? loop->getPlatformLoop() : nullptr;
    // Without a platform window and a running event loop there is no screen position to work from,
    // so callers need a root view that is already on the screen.
    KTAssert(platformWindow && platformLoop);
    const Platform::ScreenRect content = platformLoop->getWindowContentRect(platformWindow);
    return KTMakePoint(float(content.x), float(content.y));
}

} // namespace

_KTPoint KTView::transformPointToScreen(_KTPoint point)
{
    KTRootView* root = getRootView();
    KTAssert(root);
    point = transformPointToWindow(point);
    // A KTWindow does the conversion itself. Without one, the origin of the platform window's
    // content is added by hand.
    if (KTWindow* window = root->getWindow())
        return window->transformPointToScreen(point);
    const _KTPoint origin = platformContentOrigin(root);
    return KTMakePoint(point.x + origin.x, point.y + origin.y);
}

_KTPoint KTView::transformPointFromScreen(_KTPoint point)
{
    KTRootView* root = getRootView();
    KTAssert(root);
    if (KTWindow* window = root->getWindow())
        return transformPointFromWindow(window->transformPointFromScreen(point));
    const _KTPoint origin = platformContentOrigin(root);
    return transformPointFromWindow(KTMakePoint(point.x - origin.x, point.y - origin.y));
}

//==============================================================================
// Invalidation

void KTView::setNeedsDisplay() { setNeedsDisplayRect(getDrawingBounds()); }

// The rectangle is in the coordinates of this view. It goes to the superview if there is one and
// is collected here otherwise, so the top view ends up with the invalid area of the whole tree.
void KTView::setNeedsDisplayRect(_KTRect rect)
{
    if (_superview)
        _superview->_setSubviewNeedsDisplayRect(this, rect);
    else
        addInvalidRect(rect);
}

// The flag is not used here. The qualified call goes straight to this class's version with one
// argument, even if a subclass overrides that.
void KTView::setNeedsDisplayRect(_KTRect rect, bool) { KTView::setNeedsDisplayRect(rect); }

void KTView::_setSubviewNeedsDisplayRect(KTView* subview, _KTRect rect)
{
    _setSubviewNeedsDisplayRect(subview, rect, subview->isOpaque());
}

// Converts the rectangle to this view's coordinates and passes it up. The flag becomes true as
// soon as one view on the way is opaque, and it reaches the top view together with the rectangle.
void KTView::_setSubviewNeedsDisplayRect(KTView* subview, _KTRect rect, bool opaque)
{
    const _KTRect frame = subview->getFrame();
    rect.x += frame.x;
    rect.y += frame.y;
    if (_superview)
        _superview->_setSubviewNeedsDisplayRect(this, rect, opaque || isOpaque());
    else
        setNeedsDisplayRect(rect, opaque);
}

void KTView::addInvalidRect(_KTRect rect)
{
    KTAssert(_invalidRects);
    // Parts outside the top view are cut off, so invalidating a view that is scrolled away adds
    // nothing.
    rect = KTIntersectionRect(rect, getDrawingBounds());
    if (isEmptyRect(rect))
        return;
    const int count = _invalidRects->getCount();
    // Once the storage is full its first rectangle already covers the rest. It grows to take in
    // the new one, and the count stays at the maximum.
    if (count >= kMaxInvalidRects) {
        auto* first = static_cast<_KTRect*>(_invalidRects->getElementAtIndex(0));
        *first = KTUnionRect(*first, rect);
        return;
    }
    _invalidRects->addElement(&rect);
    // The sixteenth rectangle has just been added. The union of the sixteen goes into the first
    // slot, which later calls then extend.
    if (count + 1 == kMaxInvalidRects) {
        auto* rects = static_cast<_KTRect*>(_invalidRects->getBytes());
        _KTRect all = rects[0];
        for (int i = 1; i < kMaxInvalidRects; ++i)
            all = KTUnionRect(all, rects[i]);
        rects[0] = all;
    }
}

bool KTView::needsDisplay() { return _invalidRects && _invalidRects->getCount() > 0; }

void KTView::display() { displayRect(getDrawingBounds()); }

// Asks the superview to draw the area, converted to its coordinates, and so climbs the tree.
// Without a superview this version does nothing. A zero rectangle stands for the whole view.
void KTView::displayRect(_KTRect rect)
{
    if (!_superview)
        return;
    if (KTEqualRects(rect, KTZeroRect))
        rect = getDrawingBounds();
    // Only the origin is converted, because views are shifted against each other but not scaled.
    const _KTPoint origin = transformPointToView(KTMakePoint(rect.x, rect.y), _superview);
    _superview->displayRect(KTMakeRect(origin.x, origin.y, rect.width, rect.height));
}

void KTView::displayIfNeeded()
{
    if (KTRootView* root = getRootView())
        root->displayIfNeeded();
}

//==============================================================================
// Drawing

void KTView::drawRect(_KTRect) {}

// Draws from index 0 upwards, so later subviews cover earlier ones. The context is moved to the
// subview's origin for its drawing and moved back afterwards, and the rectangle is converted and
// clipped in the same way.
void KTView::drawSubviewsInRect(_KTRect rect)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    for (int i = 0; i < _subviews->getCount(); ++i) {
        KTView* view = subviewAt(_subviews, i);
        // Skips subviews that do not touch the rectangle, unless the view declares through
        // drawsOutsidedSubviews that they are to be drawn regardless.
        if (!drawsOutsidedSubviews() && !KTIntersectsRect(view->getDrawingFrame(), rect))
            continue;
        const _KTRect frame = view->getFrame();
        if (context)
            context->translateByPoint(KTMakePoint(frame.x, frame.y));
        const _KTRect inner = KTIntersectionRect(
            KTMakeRect(rect.x - frame.x, rect.y - frame.y, rect.width, rect.height), view->getDrawingBounds());
        if (!isEmptyRect(inner)) {
            view->drawRect(inner);
            view->drawSubviewsInRect(inner);
        }
        // Comes after the subview and its own subviews, so the indicator lies on top of their
        // content.
        if (view->shouldDrawDraggingDestinationIndicator())
            view->drawDraggingDestinationIndicator(inner);
        if (context)
            context->translateByPoint(KTMakePoint(-frame.x, -frame.y));
    }
}

bool KTView::drawsOutsidedSubviews() { return false; }

void KTView::drawBackgroundRect(_KTRect rect)
{
    if (_window)
        _window->_drawBackgroundRectForView(rect, this);
}

bool KTView::isOpaque() { return false; }

// Gives an area, in the superview's coordinates, that is covered without gaps, or a zero
// rectangle. A view that is not opaque can still have an opaque lower part: with the frame (10,
// 10, 100, 80) and an opaque subview (0, 20, 100, 60) the result is (10, 30, 100, 60).
_KTRect KTView::getOpaqueFrame()
{
    if (isOpaque())
        return getFrame();
    const float width = _frame.width;
    const float height = _frame.height;
    for (int i = 0; i < _subviews->getCount(); ++i) {
        const _KTRect opaque = subviewAt(_subviews, i)->getOpaqueFrame();
        if (KTEqualRects(opaque, KTZeroRect))
            continue;
        if (opaque.x <= 0 && opaque.x + opaque.width >= width && opaque.y + opaque.height >= height && opaque.y > 0)
            return KTMakeRect(_frame.x, _frame.y + opaque.y, width, height - opaque.y);
    }
    return KTZeroRect;
}

// This version reports no hidden areas. The storage is autoreleased, so a caller that wants to
// keep it has to retain it.
KTStorage* KTView::getHiddenRects()
{
    KTStorage* rects = KTNewObject<KTStorage>();
    rects->setStoresElementsByReference(false);
    rects->setElementSize(sizeof(_KTRect));
    rects->autorelease();
    return rects;
}

KTGraphicsContext* KTView::getGraphicsContext() { return KTGraphicsContext::getCurrentContext(); }

KTAppearance* KTView::getAppearance() { return KTAppearance::getCurrentAppearance(); }

KTColor* KTView::getUnusedColor() { return nullptr; }

bool KTView::shouldDrawDraggingDestinationIndicator()
{
    return isIndicatingDraggingDestination() && !(_superview && _superview->isMemberOfClassWithName(KTSTR("KTClipView")));
}

void KTView::drawDraggingDestinationIndicator(_KTRect)
{
    if (KTAppearance* appearance = getAppearance())
        appearance->drawDraggingDestinationIndicator(getGraphicsContext(), KTMakeRect(0, 0, _frame.width, _frame.height));
}

// Without a window to ask, small controls are assumed.
bool KTView::isSmall()
{
    KTRootView* root = getRootView();
    KTWindow* window = root ? root->getWindow() : nullptr;
    return window ? window->preferresSmallControls() : true;
}

// Prepares the root view's context for drawing outside the normal pass. The view has to be in a
// root view that has a context. Every call needs a matching unlockFocus, so callers in this class
// catch exceptions between the two.
void KTView::lockFocus()
{
    KTRootView* root = getRootView();
    KTAssert(root);
    KTGraphicsContext* context = root->getGraphicsContext();
    KTAssert(context);
    context->lockFocus();
    context->saveState();
    // The transform is reset first because the origin added next is already measured from the root
    // view. The state was saved before that, so unlockFocus can bring the old transform and clip
    // back.
    context->resetTransform();
    context->translateByPoint(transformPointToView(KTMakePoint(0, 0), nullptr));
    context->addClipRect(getVisibleRect());
}

void KTView::unlockFocus()
{
    KTGraphicsContext* context = getGraphicsContext();
    KTAssert(context);
    context->restoreState();
    context->unlockFocus();
}

// Intersects the view with what is visible of the views above. If the superview shows (0, 0, 100,
// 100) and the view's frame is (80, 0, 50, 50), that area is (-80, 0, 100, 100) in the view's
// coordinates, and (0, 0, 20, 50) remains.
_KTRect KTView::getVisibleRect()
{
    if (!_superview)
        return getDrawingBounds();
    _KTRect visible = _superview->getVisibleRect();
    const _KTPoint origin = transformPointFromView(KTMakePoint(visible.x, visible.y), _superview);
    visible.x = origin.x;
    visible.y = origin.y;
    return KTIntersectionRect(visible, getDrawingBounds());
}

// Scrolls just when the view sits directly in a clip view; elsewhere it returns true without doing
// anything. If (0, 0, 100, 100) is visible, a rectangle at y = 150 with height 20 ends at 169
// against 99, so the offset grows by 70.
bool KTView::scrollRectToVisible(_KTRect rect)
{
    if (!_superview || !_superview->isMemberOfClassWithName(KTSTR("KTClipView")))
        return true;
    auto* clipView = static_cast<KTClipView*>(_superview);
    const _KTRect r = KTIntersectionRect(rect, KTMakeRect(0, 0, _frame.width, _frame.height));
    _KTPoint offset = clipView->getDocumentViewOffset();
    const _KTRect v = getVisibleRect();
    // A rectangle wider than the visible area is aligned by its left edge. As w is at most the
    // visible width, no more than one of the two horizontal corrections can apply; the height
    // follows the same rule.
    const float w = std::min(v.width, r.width);
    if (v.x > r.x)
        offset.x -= v.x - r.x;
    if (r.x + w - 1 > v.x + v.width - 1)
        offset.x += (r.x + w - 1) - (v.x + v.width - 1);
    const float h = std::min(v.height, r.height);
    if (v.y > r.y)
        offset.y -= v.y - r.y;
    if (r.y + h - 1 > v.y + v.height - 1)
        offset.y += (r.y + h - 1) - (v.y + v.height - 1);
    clipView->setDocumentViewOffset(offset);
    return true;
}

//==============================================================================
// The rubber band

namespace {

// The pixels under the rubber band, where and by which view they were saved.
// Main thread only.
struct SavedRect {
    KTRef<KTImage> image;
    _KTRect rect = {0, 0, 0, 0};
    KTRef<KTView> view;
    KTRef<KTRootView> root;
};

SavedRect& savedRect()
{
    static SavedRect saved;
    return saved;
}

// A drag up or to the left gives a negative extent. x = 50 with width -20 becomes x = 30 with
// width 20, the same area.
_KTRect normalized(_KTRect rect)
{
    if (rect.width < 0) {
        rect.x += rect.width;
        rect.width = -rect.width;
    }
    if (rect.height < 0) {
        rect.y += rect.height;
        rect.height = -rect.height;
    }
    return rect;
}

// The rectangle grown to whole pixels of the drawing target. Pixels are read
// at whole pixels; put back at a fraction of one they were blended into their
// neighbours, and a drag that saves and restores at every step smeared the
// screen under it a little more each time.
_KTRect onWholePixels(_KTRect rect, _KTPoint translation)
{
    const float left = std::floor(rect.x + translation.x);
    const float top = std::floor(rect.y + translation.y);
    const float right = std::ceil(rect.x + rect.width + translation.x);
    const float bottom = std::ceil(rect.y + rect.height + translation.y);
    return KTMakeRect(left - translation.x, top - translation.y, right - left, bottom - top);
}

} // namespace

// Keeps a copy of the pixels so that restoreRect can remove the rubber band again. It has to run
// before the band is drawn, or the band itself would be saved.
void KTView::saveRect(_KTRect rect)
{
    rect = KTIntersectionRect(rect, getVisibleRect());
    // A rectangle without width still shows as a vertical line. It is widened to cover one unit on
    // either side: x = 50 becomes x = 49 with width 2.
    if (rect.width == 0) {
        rect.x -= 1;
        rect.width = 2;
    }
    if (rect.height == 0) {
        rect.y -= 1;
        rect.height = 2;
    }
    SavedRect& saved = savedRect();
    // Drops the previous image first. If reading the pixels fails, hasSavedRect then reports false
    // and no old image can be put back.
    saved = SavedRect();
    KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    lockFocus();
    KTException* exception = KTCatchException([&] {
        KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
        // The translation is read inside lockFocus, because only then does the context stand at
        // the origin of this view.
        rect = onWholePixels(rect, context ? context->getTranslation() : KTMakePoint(0, 0));
        image->initWithFocusedViewRect(rect);
    });
    unlockFocus();
    if (exception)
        exception->raise();
    saved.image = image;
    saved.rect = rect;
    saved.view = KTRef<KTView>::retain(this);
    saved.root = KTRef<KTRootView>::retain(getRootView());
}

// The pixels go back where the saving view is, whichever view asks; they are
// dropped when that view has left the window it saved them in.
void KTView::restoreRect()
{
    SavedRect saved = savedRect();
    // The shared state is emptied before drawing, so the pixels are put back at most once, even
    // when the drawing raises. The local copy keeps the image and the view alive until the end.
    savedRect() = SavedRect();
    if (!saved.image || !saved.view || saved.view->getRootView() != saved.root.get() || !saved.root->getGraphicsContext())
        return;
    saved.view->lockFocus();
    KTException* exception = KTCatchException([&] { saved.image->drawAtPoint(KTMakePoint(saved.rect.x, saved.rect.y)); });
    saved.view->unlockFocus();
    if (exception)
        exception->raise();
}

bool KTView::hasSavedRect() { return savedRect().image.get() != nullptr; }

_KTRect KTView::getSavedRect() { return savedRect().rect; }

// Meant to be called at each step of a drag. The old band is removed first, so the new copy holds
// the plain content; then the area is saved and the frame drawn over it.
void KTView::drawSelectionRect(_KTRect rect)
{
    if (hasSavedRect())
        restoreRect();
    rect = normalized(rect);
    saveRect(rect);
    lockFocus();
    KTException* exception = KTCatchException([&] {
        KTGraphicsContext* context = getGraphicsContext();
        context->setColor(KTColor::createWithRGBValues(0, 0, 0));
        context->setLineWidth(1.0f);
        context->strokeRect(rect);
    });
    unlockFocus();
    if (exception)
        exception->raise();
}

void KTView::drawSelectionLine(_KTPoint from, _KTPoint to)
{
    if (hasSavedRect())
        restoreRect();
    // The extra 1 keeps a straight line from having an empty area: from (10, 5) to (30, 5) the
    // saved rectangle is 21 by 1.
    saveRect(KTMakeRect(std::min(from.x, to.x), std::min(from.y, to.y), std::fabs(from.x - to.x) + 1, std::fabs(from.y - to.y) + 1));
    lockFocus();
    KTException* exception = KTCatchException([&] {
        KTGraphicsContext* context = getGraphicsContext();
        context->setLineWidth(1.0f);
        context->strokeLine(from.x, from.y, to.x, to.y);
    });
    unlockFocus();
    if (exception)
        exception->raise();
}

void KTView::clearSelectionRect() { restoreRect(); }

void KTView::clearSelectionLine() { restoreRect(); }

void KTView::clearSelectionRectIfNeeded()
{
    if (hasSavedRect())
        restoreRect();
}

// The pixels belong to a fixed place in the view. They have to go back before the content moves,
// or they would land on something else afterwards.
void KTView::willScroll(_KTPoint, _KTPoint)
{
    if (hasSavedRect())
        restoreRect();
}

void KTView::didScroll() {}

void KTView::willScrollWithScroller(KTScroller*) {}

//==============================================================================
// Mouse and keys

KTEvent* KTView::getNextEvent()
{
    KTRootView* root = getRootView();
    if (!root)
        return nullptr;
    // Held outside an enclosing clip view, the mouse scrolls it one step per
    // 0.05 s: without a new event a drag at the same place stands in.
    auto* clipView = static_cast<KTClipView*>(getEnclosingClipView());
    KTEvent* current = KTEvent::getCurrentEvent();
    if (clipView && clipView->isAutoscrollingEnabled() && clipView->getDocumentView() && current) {
        const KTEventType type = current->getEventType();
        if (type == KTMouseDownEvent || type == KTMouseMovedEvent || type == KTMouseUpEvent) {
            const _KTPoint point = clipView->transformPointFromScreen(current->getMouseLocation());
            // Inside the clip view, events are fetched in the normal way. Outside it, each call
            // scrolls one step before it waits.
            if (!KTPointInRect(point, clipView->getBounds())) {
                clipView->performAutoscrollingWithMouseLocation(point);
                if (KTEvent* next = root->getNextEvent(0.05))
                    return next;
                KTEvent* drag = KTEvent::createMouseEventWith(
                    KTMouseMovedEvent, clipView->transformPointToScreen(point), 1, KTPrimaryMouseButton, 0);
                KTEvent::setCurrentEvent(drag);
                return drag;
            }
        }
    }
    return root->getNextEvent(-1);
}

bool KTView::respondsToMouseEvents() { return false; }

// The location is shared by all views and keeps the point exactly as it was passed in.
// mouseDownLocation returns the latest one, whichever view stored it.
void KTView::mouseDown(_KTPoint point, int, int) { gMouseDownLocation = point; }

void KTView::mouseMoved(_KTPoint, _KTPoint, int) {}

void KTView::mouseUp(_KTPoint, int) {}

_KTPoint KTView::mouseDownLocation() { return gMouseDownLocation; }

bool KTView::becomesFirstResponderOnMouseDown() { return false; }

void KTView::setCursor(KTCursor* cursor) { KTAssign(_cursor, cursor); }

KTCursor* KTView::getCursorAtPoint(_KTPoint) { return _cursor; }

void KTView::setContextMenu(KTMenu* menu) { KTAssign(_contextMenu, menu); }

void KTView::setNextKeyboardNavigationTarget(KTView* view) { KTAssign(_nextKeyboardNavigationTarget, view); }

void KTView::setPreviousKeyboardNavigationTarget(KTView* view) { KTAssign(_previousKeyboardNavigationTarget, view); }

// Hands the state to the root view's default first responder. A view that is the default itself
// keeps it, because there is nothing else to hand it to.
void KTView::releaseFirstResponderState()
{
    KTRootView* root = getRootView();
    if (root && root->getFirstResponder() == this && root->getDefaultFirstResponder() != this)
        root->setFirstResponder(root->getDefaultFirstResponder());
}

//==============================================================================
// Help tags

void KTView::setToolTip(KTString* toolTip) { KTAssign(_toolTip, toolTip); }

KTString* KTView::getToolTip() { return _toolTip; }

void KTView::setToolTipLocation(KTToolTipLocation location) { _toolTipLocation = location; }

KTToolTipLocation KTView::getToolTipLocation() { return _toolTipLocation; }

KTString* KTView::getToolTipForPoint(_KTPoint) { return getToolTip(); }

_KTRect KTView::getToolTipRectForPoint(_KTPoint) { return getBounds(); }

// The rectangle arrives in this view's coordinates and is shifted to those of the root view, which
// shows the help tag. Outside a root view nothing happens.
void KTView::showToolTip(KTString* text, KTToolTipLocation location, _KTRect rect)
{
    KTRootView* root = getRootView();
    if (!root)
        return;
    const _KTPoint origin = transformPointToRootView(KTMakePoint(rect.x, rect.y));
    root->showToolTip(text, location, KTMakeRect(origin.x, origin.y, rect.width, rect.height));
}

void KTView::hideToolTip()
{
    if (KTRootView* root = getRootView())
        root->hideToolTip();
}

void KTView::setToolTipsEnabled(bool flag) { gToolTipsEnabled = flag; }

bool KTView::areToolTipsEnabled() { return gToolTipsEnabled; }

//==============================================================================
// Geometry in the preferences

void KTView::setGeometryName(KTString* name) { KTAssign(_geometryName, name); }

// Puts the name of the enclosing module in front, so that equal names in different modules stay
// apart: Main inside a module named Editor becomes Editor.Main. Without a module or a module name
// the plain name is used, and a view without a name takes no part.
KTString* KTView::getGeometryName()
{
    if (!_geometryName)
        return nullptr;
    auto* module = static_cast<KTModuleView*>(getSuperviewOfClassWithName(KTSTR("KTModuleView")));
    KTString* uiName = module ? module->getUIName() : nullptr;
    if (!uiName)
        return _geometryName;
    return KTString::createWithFormat("%s.%s", uiName->getCString(), _geometryName->getCString());
}

KTObject* KTView::getGeometryDescription() { return nullptr; }

void KTView::setGeometryWithDescription(KTObject*) {}

// Fills the dictionary with the descriptions of this view and the views below it. A view needs
// both a name and a description to be included, and the assertion catches two views that arrive at
// the same name.
void KTView::collectGeometryDescriptions(KTDictionary* dict)
{
    for (int i = 0; i < _subviews->getCount(); ++i)
        subviewAt(_subviews, i)->collectGeometryDescriptions(dict);
    KTString* n = getGeometryName();
    if (!n)
        return;
    if (KTObject* description = getGeometryDescription()) {
        KTAssert(!dict->containsKey(n));
        dict->setObjectForKey(description, n);
    }
}

// Sets the view itself before its subviews, the reverse of the collecting order. Resizing a view
// may autoresize what lies in it, so the stored geometry of the inner views has to be applied
// last.
void KTView::setupGeometryWithDescriptions(KTDictionary* descriptions)
{
    KTString* name = getGeometryName();
    if (name && descriptions->containsKey(name))
        setGeometryWithDescription(descriptions->getObjectForKey(name));
    for (int i = 0; i < _subviews->getCount(); ++i)
        subviewAt(_subviews, i)->setupGeometryWithDescriptions(descriptions);
}

//==============================================================================
// Grid and layers

void KTView::alignSubviewOriginsToViewGrid(KTList*)
{
    KTNotImplemented("alignSubviewOriginsToViewGrid", "KTUserInterface/KTView");
}

void KTView::alignSubviewSizesToViewGrid(KTList*) { KTNotImplemented("alignSubviewSizesToViewGrid", "KTUserInterface/KTView"); }

// Switching layers off releases the list, so the layers have to be added again after switching
// them back on.
void KTView::setViewLayersEnabled(bool flag)
{
    _viewLayersEnabled = flag;
    if (flag && !_viewLayers)
        _viewLayers = KTNewObject<KTList>();
    else if (!flag)
        KTReleaseAndClear(_viewLayers);
}

KTList* KTView::getViewLayers()
{
    // The flag is registered as an attribute and can be set without setViewLayersEnabled, so the
    // list is made here if it does not exist yet. With layers disabled the result is null, and
    // adding or removing a layer does nothing.
    if (_viewLayersEnabled && !_viewLayers)
        _viewLayers = KTNewObject<KTList>();
    return _viewLayers;
}

void KTView::addViewLayer(KTViewLayer* layer)
{
    if (KTList* layers = getViewLayers())
        layers->addObject(layer);
}

void KTView::removeViewLayer(KTViewLayer* layer)
{
    if (KTList* layers = getViewLayers())
        layers->removeObjectIdenticalTo(layer);
}

KTViewLayer* KTView::getViewLayerForSubview(KTView* view)
{
    for (int i = 0; _viewLayers && i < _viewLayers->getCount(); ++i) {
        auto* layer = static_cast<KTViewLayer*>(_viewLayers->getObjectAtIndex(i));
        if (layer->getViews()->containsObjectIdenticalTo(view))
            return layer;
    }
    return nullptr;
}

// Climbs from the view and asks each superview whether one of its layers holds the branch it came
// from. A view inside a layered view therefore gets the layer of that nearest ancestor.
KTViewLayer* KTView::getViewLayer()
{
    for (KTView* v = this; v->_superview; v = v->_superview)
        if (KTViewLayer* layer = v->_superview->getViewLayerForSubview(v))
            return layer;
    return nullptr;
}

void KTView::orderViewLayers(KTList*)
{
    getViewLayers();
    KTNotImplemented("orderViewLayers", "KTUserInterface/KTView");
}

void KTView::orderSubviewsByLayers() { KTNotImplemented("orderSubviewsByLayers", "KTUserInterface/KTView"); }

// This version has no text of its own to translate and just passes the request down the tree.
void KTView::localizeWithLocal(KTLocale* locale, KTString* hint)
{
    for (int i = 0; i < _subviews->getCount(); ++i)
        subviewAt(_subviews, i)->localizeWithLocal(locale, hint);
}

