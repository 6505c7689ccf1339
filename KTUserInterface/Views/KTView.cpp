// The view tree: membership, geometry, invalidation, drawing and tracking.
#include "KTUserInterface/Views/KTView.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <cmath>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTView, KTResponder, KTView::setUpClassDescription)

namespace {

// The most rectangles a top view collects; when full, the first covers all.
constexpr int kMaxInvalidRects = 16;

// Main thread only.
int gFrameSizeEditCount = 0;
bool gToolTipsEnabled = true;
_KTPoint gMouseDownLocation = {0, 0};

bool isEmptyRect(_KTRect rect) { return rect.width <= 0 || rect.height <= 0; }

bool sameRect(_KTRect a, _KTRect b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }

KTView* subviewAt(KTList* list, int index) { return static_cast<KTView*>(list->getObjectAtIndex(index)); }

KTString* descriptionOf(KTObject* object)
{
    KTString* description = object ? object->getObjectDescription() : nullptr;
    return description ? description : KTSTR("");
}

} // namespace

void KTView::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTView, _window, "KTWindow", false);
    KT_ATTRIBUTE_MEMBER(d, KTView, _autoresizingMask);
    KT_ATTRIBUTE_MEMBER(d, KTView, _autoresizesSubviews);
    KT_ATTRIBUTE_MEMBER(d, KTView, _autoresizesSuperview);
    KT_RELATIONSHIP_MEMBER(d, KTView, _superview, "KTView", false);
    KT_RELATIONSHIP_MEMBER(d, KTView, _subviews, "KTView", true);
    KT_ATTRIBUTE_MEMBER(d, KTView, _acceptsFirstMouse);
    KT_ATTRIBUTE_MEMBER(d, KTView, _toolTip);
    KT_ATTRIBUTE_MEMBER(d, KTView, _toolTipLocation);
    KT_RELATIONSHIP_MEMBER(d, KTView, _nextResponder, "KTResponder", false);
    KT_ATTRIBUTE_MEMBER(d, KTView, _geometryName);
    KT_RELATIONSHIP_MEMBER(d, KTView, _additionalPreviousResponders, "KTResponder", true);
    KT_ATTRIBUTE_MEMBER(d, KTView, _definesViewGrid);
    KT_ATTRIBUTE_MEMBER(d, KTView, _gridViewSize);
    KT_ATTRIBUTE_MEMBER(d, KTView, _gridViewOrigin);
    KT_ATTRIBUTE_MEMBER(d, KTView, _viewLayersEnabled);
    KT_ATTRIBUTE_MEMBER(d, KTView, _frame);
}

void KTView::initObject()
{
    KTResponder::initObject();
    _invalidRects = KTNewObject<KTStorage>();
    _invalidRects->setStoresElementsByReference(false);
    _invalidRects->setElementSize(sizeof(_KTRect));
    _subviews = KTNewObject<KTList>();
    _additionalPreviousResponders = KTNewObject<KTList>();
}

void KTView::releaseObjects()
{
    if (_subviews)
        for (int i = 0; i < _subviews->getCount(); ++i)
            subviewAt(_subviews, i)->setSuperview(nullptr);
    KTReleaseAndClear(_viewLayers);
    KTReleaseAndClear(_additionalPreviousResponders);
    KTReleaseAndClear(_geometryName);
    KTReleaseAndClear(_subviews);
    KTReleaseAndClear(_invalidRects);
    KTReleaseAndClear(_toolTip);
    KTReleaseAndClear(_nextResponder);
    KTResponder::releaseObjects();
}

//==============================================================================
// The responder chain

KTList* KTView::getSubresponders()
{
    KTList* responders = KTList::createWithObjects(nullptr);
    for (int i = 0; i < _subviews->getCount(); ++i) {
        KTView* view = subviewAt(_subviews, i);
        KTResponder* up = view->getSuperresponder();
        if (!up || up == this)
            responders->addObject(view);
    }
    responders->addObjectsFromList(_additionalPreviousResponders);
    return responders;
}

KTResponder* KTView::getSuperresponder() { return _nextResponder ? _nextResponder : _superview; }

void KTView::responderHierarchyWillBeReleased() { KTResponder::responderHierarchyWillBeReleased(); }

void KTView::setNextResponder(KTResponder* responder) { KTAssign(_nextResponder, responder); }

bool KTView::handleEvent(KTEvent* event)
{
    if (!event)
        return false;
    switch (event->getEventType()) {
    case KTMouseDownEvent: {
        if (!respondsToMouseEvents())
            return KTResponder::handleEvent(event);
        const int downFlags = event->getKeyFlags();
        _KTPoint last = transformPointFromScreen(event->getMouseLocation());
        mouseDown(last, downFlags, event->getClickCount());
        for (;;) {
            KTEvent* next = getNextEvent();
            if (!next) {
                mouseUp(last, downFlags);
                break;
            }
            const _KTPoint point = transformPointFromScreen(next->getMouseLocation());
            if (next->getEventType() == KTMouseMovedEvent)
                mouseMoved(point, last, next->getKeyFlags());
            else if (next->getEventType() == KTMouseUpEvent) {
                mouseUp(point, next->getKeyFlags());
                break;
            }
            last = point;
        }
        return true;
    }
    case KTKeyDownEvent:
    case KTKeyRepeatEvent:
        if (handleKeyDown(event->getEnteredString(), event->getKeyFlags()))
            return true;
        break;
    case KTKeyModifiersChangedEvent:
        if (handleKeyDown(KTSTR(""), event->getKeyFlags()))
            return true;
        break;
    default:
        break;
    }
    return KTResponder::handleEvent(event);
}

//==============================================================================
// The tree

bool KTView::isRootView() { return false; }

void KTView::setSuperview(KTView* superview) { _superview = superview; }

void KTView::addSubview(KTView* view)
{
    KTAssert(view != 0);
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

void KTView::removeSubview(KTView* view)
{
    KTAssert(view != 0);
    KTAssert(view->getSuperview() == this);
    KTAssert(_subviews->containsObject(view));
    KTRef<KTView> keep = KTRef<KTView>::retain(view);
    setNeedsDisplayRect(view->getDrawingFrame());
    if (getRootView())
        view->willRemoveFromRootView();
    view->setSuperview(nullptr);
    _subviews->removeObjectIdenticalTo(view);
}

void KTView::removeFromSuperview()
{
    KTAssert(_superview != 0);
    _superview->removeSubview(this);
}

void KTView::removeFromWindow()
{
    if (_superview)
        _superview->removeSubview(this);
}

void KTView::removeAllSubviews()
{
    while (_subviews->getCount() > 0)
        subviewAt(_subviews, _subviews->getCount() - 1)->removeFromSuperview();
}

KTRootView* KTView::getRootView()
{
    KTView* top = this;
    while (top->_superview)
        top = top->_superview;
    return top->isRootView() ? static_cast<KTRootView*>(top) : nullptr;
}

bool KTView::isViewPartOfViewHierarchy(KTView* view)
{
    for (KTView* v = view; v; v = v->_superview)
        if (v == this)
            return true;
    return false;
}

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

void KTView::sendToBack()
{
    if (!_superview)
        return;
    KTList* siblings = _superview->getSubviews();
    const int index = siblings->getIndexOfObjectIdenticalTo(this);
    if (index <= 0)
        return;
    siblings->moveObjectAtIndexTo0(index);
}

void KTView::bringToFront()
{
    if (!_superview)
        return;
    KTList* siblings = _superview->getSubviews();
    const int index = siblings->getIndexOfObjectIdenticalTo(this);
    if (index < 0 || index == siblings->getCount() - 1)
        return;
    siblings->moveObjectAtIndexToEnd(index);
}

void KTView::wasAddedToRootView()
{
    KTAssert(getRootView() != 0);
    for (int i = _subviews->getCount() - 1; i >= 0; --i)
        subviewAt(_subviews, i)->wasAddedToRootView();
}

void KTView::willRemoveFromRootView()
{
    KTRootView* root = getRootView();
    KTAssert(root != 0);
    for (int i = _subviews->getCount() - 1; i >= 0; --i)
        subviewAt(_subviews, i)->willRemoveFromRootView();
    if (root->getFirstResponder() == this)
        releaseFirstResponderState();
}

//==============================================================================
// The window

KTWindow* KTView::getWindow() { return _window; }

void KTView::setWindow(KTWindow* window)
{
    if (window)
        setNeedsDisplay();
    _window = window;
}

KTWindow* KTView::getEffectiveWindow()
{
    if (KTRootView* root = getRootView())
        return root->getWindow();
    return _superview ? _superview->getEffectiveWindow() : _window;
}

//==============================================================================
// Geometry and autoresizing

_KTRect KTView::getFrame() { return _frame; }

void KTView::setFrame(_KTRect frame)
{
    if (sameRect(frame, _frame))
        return;
    if (_superview)
        _superview->_setSubviewNeedsDisplayRect(this, getDrawingBounds());
    const _KTSize oldSize = KTMakeSize(_frame.width, _frame.height);
    _frame = frame;
    setNeedsDisplay();
    autoresizesSubviewsIfNeeded(oldSize, KTMakeSize(frame.width, frame.height));
    absoluteFrameDidChange();
}

void KTView::setFrameSize(_KTSize size)
{
    if (size.width == _frame.width && size.height == _frame.height)
        return;
    if (_autoresizesSuperview && _superview)
        _superview->subviewWillChangeFrameSize(this, KTMakeSize(size.width - _frame.width, size.height - _frame.height), this);
    if (_superview)
        _superview->_setSubviewNeedsDisplayRect(this, getDrawingBounds());
    if (size.width == _frame.width && size.height == _frame.height)
        return;
    const _KTSize oldSize = KTMakeSize(_frame.width, _frame.height);
    _frame.width = size.width;
    _frame.height = size.height;
    setNeedsDisplay();
    autoresizesSubviewsIfNeeded(oldSize, size);
    absoluteFrameDidChange();
}

void KTView::moveBy(_KTPoint delta)
{
    setFrame(KTMakeRect(_frame.x + delta.x, _frame.y + delta.y, _frame.width, _frame.height));
}

_KTRect KTView::getDrawingFrame() { return getFrame(); }

_KTRect KTView::getDrawingBounds() { return getBounds(); }

void KTView::absoluteFrameDidChange()
{
    for (int i = _subviews->getCount() - 1; i >= 0; --i)
        subviewAt(_subviews, i)->absoluteFrameDidChange();
}

_KTSize KTView::getMinFrameSize() { return KTMakeSize(0, 0); }

void KTView::setAutoresizingMask(int mask) { _autoresizingMask = mask; }

int KTView::getAutoresizingMask() { return _autoresizingMask; }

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
    if (!sameRect(frame, getFrame()))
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

// Changes a frame in a negotiation, recorded for undo while a frame-size edit runs.
void setNegotiatedFrame(KTView* view, _KTRect frame)
{
    view->setFrame(frame);
}

[[noreturn]] void raiseConflict(KTView* superview, KTView* subview, KTList* conflicts)
{
    KTException::raiseFormat(KTSTR("KTViewGeometryException"), "%s is not able to resize %s due to conflicting views: %s",
        descriptionOf(superview)->getCString(), descriptionOf(subview)->getCString(), descriptionOf(conflicts)->getCString());
}

} // namespace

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
        if (conflicts->getCount() > 0)
            raiseConflict(this, view, conflicts.get());
        const bool grows = moving->getCount() == 0 || mustGrow;
        if (grows && _superview)
            _superview->subviewWillChangeFrameSize(this, KTMakeSize(0, dh), originator);
        const bool autoresizes = _autoresizesSubviews;
        _autoresizesSubviews = false;
        if (grows)
            setNegotiatedFrame(this, KTMakeRect(_frame.x, _frame.y, _frame.width, _frame.height + dh));
        for (int i = 0; i < moving->getCount(); ++i) {
            KTView* v = subviewAt(moving.get(), i);
            _KTRect f = v->getFrame();
            f.y += dh;
            if (!grows)
                f.height -= dh;
            setNegotiatedFrame(v, f);
        }
        for (int i = 0; i < stretching->getCount(); ++i) {
            KTView* v = subviewAt(stretching.get(), i);
            _KTRect f = v->getFrame();
            f.height += dh;
            setNegotiatedFrame(v, f);
        }
        _autoresizesSubviews = autoresizes;
    }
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
        setNegotiatedFrame(this, KTMakeRect(_frame.x, _frame.y, _frame.width + dw, _frame.height));
        for (int i = 0; i < moving->getCount(); ++i) {
            KTView* v = subviewAt(moving.get(), i);
            _KTRect f = v->getFrame();
            f.x += dw;
            setNegotiatedFrame(v, f);
        }
        for (int i = 0; i < stretching->getCount(); ++i) {
            KTView* v = subviewAt(stretching.get(), i);
            _KTRect f = v->getFrame();
            f.width += dw;
            setNegotiatedFrame(v, f);
        }
        _autoresizesSubviews = autoresizes;
    }
}

void KTView::superviewDidChangeSize() {}

bool KTView::_isEditingFrameSize() { return gFrameSizeEditCount > 0; }

//==============================================================================
// Coordinates

_KTPoint KTView::transformPointToView(_KTPoint point, KTView* view)
{
    for (KTView* v = this; v->_superview && !v->isRootView(); v = v->_superview) {
        point.x += v->_frame.x;
        point.y += v->_frame.y;
    }
    return view ? view->transformPointFromView(point, nullptr) : point;
}

_KTPoint KTView::transformPointFromView(_KTPoint point, KTView* view)
{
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

_KTPoint KTView::transformPointToScreen(_KTPoint point)
{
    KTRootView* root = getRootView();
    KTWindow* window = root ? root->getWindow() : nullptr;
    KTAssert(window != 0);
    return window->transformPointToScreen(transformPointToWindow(point));
}

_KTPoint KTView::transformPointFromScreen(_KTPoint point)
{
    KTRootView* root = getRootView();
    KTWindow* window = root ? root->getWindow() : nullptr;
    KTAssert(window != 0);
    return transformPointFromWindow(window->transformPointFromScreen(point));
}

//==============================================================================
// Invalidation

void KTView::setNeedsDisplay() { setNeedsDisplayRect(getDrawingBounds()); }

void KTView::setNeedsDisplayRect(_KTRect rect)
{
    if (_superview)
        _superview->_setSubviewNeedsDisplayRect(this, rect);
    else
        addInvalidRect(rect);
}

void KTView::setNeedsDisplayRect(_KTRect rect, bool) { KTView::setNeedsDisplayRect(rect); }

void KTView::_setSubviewNeedsDisplayRect(KTView* subview, _KTRect rect)
{
    _setSubviewNeedsDisplayRect(subview, rect, subview->isOpaque());
}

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
    rect = KTIntersectionRect(rect, getDrawingBounds());
    if (isEmptyRect(rect))
        return;
    const int count = _invalidRects->getCount();
    if (count >= kMaxInvalidRects) {
        auto* first = static_cast<_KTRect*>(_invalidRects->getElementAtIndex(0));
        *first = KTUnionRect(*first, rect);
        return;
    }
    _invalidRects->addElement(&rect);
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

void KTView::displayRect(_KTRect rect)
{
    if (!_superview)
        return;
    if (sameRect(rect, KTZeroRect))
        rect = getDrawingBounds();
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

void KTView::drawSubviewsInRect(_KTRect rect)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    for (int i = 0; i < _subviews->getCount(); ++i) {
        KTView* view = subviewAt(_subviews, i);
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
        if (context)
            context->translateByPoint(KTMakePoint(-frame.x, -frame.y));
    }
}

bool KTView::drawsOutsidedSubviews() { return false; }

void KTView::drawBackgroundRect(_KTRect rect)
{
    if (KTWindow* window = getEffectiveWindow())
        window->_drawBackgroundRectForView(rect, this);
}

bool KTView::isOpaque() { return false; }

_KTRect KTView::getOpaqueFrame()
{
    if (isOpaque())
        return getFrame();
    const float width = _frame.width;
    const float height = _frame.height;
    for (int i = 0; i < _subviews->getCount(); ++i) {
        const _KTRect opaque = subviewAt(_subviews, i)->getOpaqueFrame();
        if (sameRect(opaque, KTZeroRect))
            continue;
        if (opaque.x <= 0 && opaque.x + opaque.width >= width && opaque.y + opaque.height >= height && opaque.y > 0)
            return KTMakeRect(_frame.x, _frame.y + opaque.y, width, height - opaque.y);
    }
    return KTZeroRect;
}

KTGraphicsContext* KTView::getGraphicsContext() { return KTGraphicsContext::getCurrentContext(); }

bool KTView::isSmall()
{
    KTRootView* root = getRootView();
    KTWindow* window = root ? root->getWindow() : nullptr;
    return window ? window->preferresSmallControls() : true;
}

void KTView::lockFocus()
{
    KTRootView* root = getRootView();
    KTAssert(root != 0);
    KTGraphicsContext* context = root->getGraphicsContext();
    KTAssert(context != 0);
    context->lockFocus();
    context->saveState();
    context->resetTransform();
    context->translateByPoint(transformPointToView(KTMakePoint(0, 0), nullptr));
    context->addClipRect(getVisibleRect());
}

void KTView::unlockFocus()
{
    KTGraphicsContext* context = getGraphicsContext();
    KTAssert(context != 0);
    context->restoreState();
    context->unlockFocus();
}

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

//==============================================================================
// Mouse and keys

KTEvent* KTView::getNextEvent()
{
    KTRootView* root = getRootView();
    return root ? root->getNextEvent(-1) : nullptr;
}

bool KTView::respondsToMouseEvents() { return false; }

void KTView::mouseDown(_KTPoint point, int, int) { gMouseDownLocation = point; }

void KTView::mouseMoved(_KTPoint, _KTPoint, int) {}

void KTView::mouseUp(_KTPoint, int) {}

_KTPoint KTView::mouseDownLocation() { return gMouseDownLocation; }

bool KTView::becomesFirstResponderOnMouseDown() { return false; }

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

KTString* KTView::getGeometryName() { return _geometryName; }

KTObject* KTView::getGeometryDescription() { return nullptr; }

void KTView::setGeometryWithDescription(KTObject*) {}

void KTView::collectGeometryDescriptions(KTDictionary* descriptions)
{
    for (int i = 0; i < _subviews->getCount(); ++i)
        subviewAt(_subviews, i)->collectGeometryDescriptions(descriptions);
    KTString* name = getGeometryName();
    if (!name)
        return;
    if (KTObject* description = getGeometryDescription()) {
        KTAssert(!descriptions->containsKey(name));
        descriptions->setObjectForKey(description, name);
    }
}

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
    if (_viewLayersEnabled && !_viewLayers)
        _viewLayers = KTNewObject<KTList>();
    return _viewLayers;
}

void KTView::localizeWithLocal(KTLocale* locale, KTString* hint)
{
    for (int i = 0; i < _subviews->getCount(); ++i)
        subviewAt(_subviews, i)->localizeWithLocal(locale, hint);
}

