// The disclosure triangle: its state, moving the disclosed views in and out
// of its window, tracking and drawing.
#include "KTUserInterface/Controls/KTTriangle.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Switches a control between open and closed and, given a content window, lends that window's
// views to the triangle's own window while it is open. A mouse press is tracked in handleEvent,
// which ends in toggle and so in open or close. _movedViews is both the list of lent views and the
// mark that they are out: null means nothing has been moved. Opening and closing each work out the
// band from the collapsed rectangle and the content window's height, so these must still agree
// when the triangle closes.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTTriangle, KTControl, KTTriangle::setUpClassDescription)

namespace {

// Subviews walked over a copy: the moves change the list.
KTList* copyOfSubviews(KTView* view)
{
    KTList* copy = KTNewObject<KTList>();
    copy->autorelease();
    KTList* subviews = view->getSubviews();
    for (int i = 0; i < subviews->getCount(); ++i)
        copy->addObject(subviews->getObjectAtIndex(i));
    return copy;
}

// Turns a view's autoresizing off for one scope and then restores the setting it found, rather
// than simply turning it on. The band functions place the root view's subviews by hand;
// autoresizing during the change of height would move them a second time.
struct AutoresizingOff {
    explicit AutoresizingOff(KTView* view) : view(view), saved(view->autoresizesSubviews()) { view->setAutoresizesSubviews(false); }
    ~AutoresizingOff() { view->setAutoresizesSubviews(saved); }
    KTView* view;
    bool saved;
};

} // namespace

void KTTriangle::setUpClassDescription(KTClassDescription* d) { KT_RELATIONSHIP_MEMBER(d, KTTriangle, _contentWindow, "KTWindow", false); }

void KTTriangle::initObject()
{
    KTReleaseAndClear(_movedViews);
    KTControl::initObject();
}

void KTTriangle::releaseObjects()
{
    KTReleaseAndClear(_contentWindow);
    KTReleaseAndClear(_movedViews);
    KTControl::releaseObjects();
}

void KTTriangle::setContentWindow(KTWindow* window) { KTAssign(_contentWindow, window); }

void KTTriangle::open()
{
    if (isOpen())
        return;
    // The value changes first and the action goes out last, so a receiver that asks isOpen or
    // looks at the views finds the move finished.
    setIntValue(1);
    if (_contentWindow)
        _addContentViews();
    sendAction();
    setNeedsDisplay();
}

void KTTriangle::close()
{
    if (isClosed())
        return;
    setIntValue(0);
    if (_contentWindow)
        _removeContentViews();
    sendAction();
    setNeedsDisplay();
}

void KTTriangle::toggle()
{
    if (isOpen())
        close();
    else
        open();
}

void KTTriangle::adjust(_KTSize oldSuperviewSize, _KTSize newSuperviewSize)
{
    if (_contentWindow) {
        // When the superview grows from 400 by 300 to 450 by 340, the rectangle becomes 50 wider
        // and moves 40 down.
        _collapsedContentRect.width += newSuperviewSize.width - oldSuperviewSize.width;
        _collapsedContentRect.y += newSuperviewSize.height - oldSuperviewSize.height;
    }
    KTControl::adjust(oldSuperviewSize, newSuperviewSize);
}

//==============================================================================
// Bands

void KTTriangle::addRectToWindow(KTWindow* window, _KTRect rect)
{
    KTAssert(window);
    KTRootView* root = window->getRootView();
    AutoresizingOff off(root);
    const _KTSize size = window->getContentSize();
    window->sizeContentTo(size.width, size.height + rect.height);
    KTList* subviews = copyOfSubviews(root);
    for (int i = 0; i < subviews->getCount(); ++i) {
        auto* view = static_cast<KTView*>(subviews->getObjectAtIndex(i));
        _KTRect frame = view->getFrame();
        // For a band at y 60, 120 high: a view from 10 to 30 stays, one at y 80 moves to 200, and
        // one from 40 to 90 stretches to 170. The 1 is a tolerance: a view ending at 61 still
        // counts as above the band.
        if (!(rect.y < frame.y + frame.height - 1))
            continue;
        if (rect.y <= frame.y)
            frame.y += rect.height;
        else
            frame.height += rect.height;
        view->setFrame(frame);
    }
}

void KTTriangle::removeRectFromWindow(KTWindow* window, _KTRect rect)
{
    KTAssert(window);
    KTRootView* root = window->getRootView();
    AutoresizingOff off(root);
    KTList* subviews = copyOfSubviews(root);
    for (int i = 0; i < subviews->getCount(); ++i) {
        auto* view = static_cast<KTView*>(subviews->getObjectAtIndex(i));
        _KTRect frame = view->getFrame();
        if (!(rect.y < frame.y + frame.height - 1))
            continue;
        // Undoes the example of addRectToWindow: the view at 200 is past the band's end at 179 and
        // returns to 80, the one from 40 to 170 shrinks back to 90. A view standing inside the
        // band would lose the height too, so the disclosed views must be out beforehand.
        if (rect.y + rect.height - 1 <= frame.y)
            frame.y -= rect.height;
        else
            frame.height -= rect.height;
        view->setFrame(frame);
    }
    const _KTSize size = window->getContentSize();
    window->sizeContentTo(size.width, size.height - rect.height);
}

//==============================================================================
// Moving the content

void KTTriangle::_addContentViews()
{
    KTAssert(_contentWindow);
    // A second call would open another band for views that are already here.
    if (_movedViews)
        return;
    KTWindow* window = getEffectiveWindow();
    KTView* superview = getSuperview();
    KTAssert(window);
    KTAssert(superview);
    _movedViews = KTNewObject<KTList>();
    const float h = _contentWindow->getContentSize().height;
    // The rectangle's own height plays no part; the content window's height decides how much
    // opens.
    const _KTRect band = KTMakeRect(_collapsedContentRect.x, _collapsedContentRect.y, _collapsedContentRect.width, h);
    // The band opens before the disclosed views arrive, or they would be pushed down with the
    // window's own views.
    addRectToWindow(window, band);
    // Done while the views are still inside, so that their autoresizing can follow the new width.
    _contentWindow->sizeContentTo(band.width, h);
    KTList* views = copyOfSubviews(_contentWindow->getRootView());
    for (int i = 0; i < views->getCount(); ++i) {
        auto* view = static_cast<KTView*>(views->getObjectAtIndex(i));
        // Keeps the view alive between leaving one window and joining the other.
        KTRef<KTView> keep = KTRef<KTView>::retain(view);
        _movedViews->addObject(view);
        view->removeFromWindow();
        const _KTRect frame = view->getFrame();
        // With the band at (0, 60), a view at (10, 20) of the content window lands at (10, 80).
        view->setFrame(KTMakeRect(band.x + frame.x, band.y + frame.y, frame.width, frame.height));
        superview->addSubview(view);
    }
    const _KTSize minimum = window->getMinContentSize();
    window->setMinContentSize(KTMakeSize(minimum.width, minimum.height + h));
}

void KTTriangle::_removeContentViews()
{
    KTAssert(_contentWindow);
    if (!_movedViews)
        return;
    KTWindow* window = getEffectiveWindow();
    KTAssert(window);
    const float h = _contentWindow->getContentSize().height;
    const _KTRect band = KTMakeRect(_collapsedContentRect.x, _collapsedContentRect.y, _collapsedContentRect.width, h);
    // The minimum comes down before the window shrinks at the end, so that the raised minimum
    // cannot stand in the way.
    const _KTSize minimum = window->getMinContentSize();
    window->setMinContentSize(KTMakeSize(minimum.width, minimum.height - h));
    // The rectangle may have changed width while open. The content window takes that width before
    // the views return, so the change does not resize them again.
    _contentWindow->sizeContentTo(band.width, h);
    for (int i = 0; i < _movedViews->getCount(); ++i) {
        auto* view = static_cast<KTView*>(_movedViews->getObjectAtIndex(i));
        KTRef<KTView> keep = KTRef<KTView>::retain(view);
        view->removeFromSuperview();
        const _KTRect frame = view->getFrame();
        view->setFrame(KTMakeRect(frame.x - band.x, frame.y - band.y, frame.width, frame.height));
        _contentWindow->addView(view);
    }
    removeRectFromWindow(window, band);
    // Null again, so the next opening moves the views once more.
    KTReleaseAndClear(_movedViews);
}

//==============================================================================
// Drawing and tracking

void KTTriangle::drawRect(_KTRect)
{
    KTAppearance* appearance = getAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    appearance->drawControlBackground(context, KTControlTypeTriangle, getBounds(), 0, isOpen() ? 1 : 0, isEnabled(), isPressed(), false);
}

bool KTTriangle::handleEvent(KTEvent* event)
{
    if (!event || event->getEventType() != KTMouseDownEvent || event->getMouseButton() != KTPrimaryMouseButton)
        return KTControl::handleEvent(event);
    // A disabled triangle swallows the press: it counts as handled, but nothing is tracked.
    if (!isEnabled())
        return true;
    // The action sent by toggle may drop the last other reference to the triangle.
    KTRef<KTTriangle> keep = KTRef<KTTriangle>::retain(this);
    setIsPressed(KTPointInRect(transformPointFromScreen(event->getMouseLocation()), getBounds()));
    // Takes events itself until the button goes up. Dragging out of the bounds ends the pressed
    // look and dragging back restores it; the position of the release decides.
    for (;;) {
        KTRootView* root = getRootView();
        KTEvent* next = root ? root->getNextEvent(-1) : nullptr;
        if (!next)
            break;
        setIsPressed(KTPointInRect(transformPointFromScreen(next->getMouseLocation()), getBounds()));
        if (next->getEventType() == KTMouseUpEvent)
            break;
    }
    // The pressed look ends before toggle, so it does not last while views move and the action
    // runs.
    if (isPressed()) {
        setIsPressed(false);
        toggle();
    }
    return true;
}
