// The representation view: its roots, the invalid rectangles it derives from
// them, drawing by levels, growing and the content anchor.
#include "Common/UserInterface/Representations/TZRepresentationView.h"

#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <cmath>
#include <vector>

// Shows a set of root representations and repaints the parts that changed. Roots report themselves
// through addInvalidRepresentation; before display, updateInvalidDisplayRectsFromInvalidReps turns
// the listed roots into rectangles for the view. drawRect then marks what a rectangle touches,
// paints the background and draws the marked representations level by level. _needsFullDisplay
// bypasses the collecting and repaints everything. When autosizing is on, a representation
// reaching beyond the bounds makes the view grow, which moves the content anchor and invalidates
// all positions.
KT_IMPLEMENT_CLASS(TZRepresentationView, KTView)

namespace {

// Above this many rectangles one union is cheaper to repaint than the pieces.
constexpr int kMaxSeparateRects = 40;
// Growing adds this much on every side that grows, so that a representation
// moving slowly outwards does not resize the view at every step.
constexpr float kGrowthMargin = 100;

bool isEmpty(_KTRect rect) { return rect.width <= 0 || rect.height <= 0; }

} // namespace

void TZRepresentationView::initObject()
{
    KTView::initObject();
    _representations = KTNewObject<KTList>();
    _invalidRepresentations = KTNewObject<KTList>();
    // This list does not keep its entries alive; _representations does. A root must therefore
    // leave this list no later than that one.
    _invalidRepresentations->disableRetainCounting();
    _backImages = KTNewObject<KTList>();
}

void TZRepresentationView::releaseObjects()
{
    // The roots point back at the view.
    for (int i = 0; _representations && i < _representations->getCount(); ++i)
        rootAt(i)->_setRepresentationView(nullptr);
    _selectedRepresentation = nullptr;
    _hitRepresentation = nullptr;
    KTReleaseAndClear(_representations);
    KTReleaseAndClear(_invalidRepresentations);
    KTReleaseAndClear(_backImages);
    KTView::releaseObjects();
}

TZDisplayRep* TZRepresentationView::rootAt(int index) const
{
    return static_cast<TZDisplayRep*>(_representations->getBytes()[index]);
}

//==============================================================================
// Roots

void TZRepresentationView::addRepresentation(TZDisplayRep* representation)
{
    if (!representation)
        return;
    _representations->addObject(representation);
    representation->_setRepresentationView(this);
}

void TZRepresentationView::_removeRepresentation(TZDisplayRep* representation)
{
    if (!representation)
        return;
    // The list's own removal ends the program for an absent member.
    if (const int index = _invalidRepresentations->getIndexOfObjectIdenticalTo(representation); index >= 0)
        _invalidRepresentations->removeObjectAtIndex(index);
    // Done while the representation is still among the roots, because deselecting walks that list
    // to reach it.
    if (_selectedRepresentation == representation)
        setSelectedRepresentation(nullptr);
    if (_hitRepresentation == representation)
        _hitRepresentation = nullptr;
    representation->_setRepresentationView(nullptr);
    // Comes last, since dropping the list's hold may end the representation's life and the steps
    // above still use it.
    if (const int index = _representations->getIndexOfObjectIdenticalTo(representation); index >= 0)
        _representations->removeObjectAtIndex(index);
}

int TZRepresentationView::getIndexOfObjectRepresentation(TZDisplayRep* representation)
{
    return _representations->getIndexOfObjectIdenticalTo(representation);
}

TZDisplayRep* TZRepresentationView::getRepresentationForItem(TZDisplayedItem* item)
{
    for (int i = 0; i < _representations->getCount(); ++i)
        if (rootAt(i)->getDisplayedItem() == item)
            return rootAt(i);
    return nullptr;
}

// Returns false if the selection stays the same, and nullptr clears it. The selected root goes to
// the end of the list and is drawn last, over the others: selecting A in A, B, C gives B, C, A. As
// the drawing order may have changed, the next update repaints the whole view.
bool TZRepresentationView::setSelectedRepresentation(TZDisplayRep* representation)
{
    if (representation == _selectedRepresentation)
        return false;
    for (int i = _representations->getCount() - 1; i >= 0; --i)
        rootAt(i)->setSelected(false);
    _selectedRepresentation = representation;
    if (representation) {
        representation->setSelected(true);
        if (shouldRegisterAsCurrentRepresentation())
            representation->registerAsCurrentRepresentation();
        _representations->moveObjectToEnd(representation);
    }
    _needsFullDisplay = true;
    return true;
}

void TZRepresentationView::registerRepresentationsAsCurrent()
{
    for (int i = _representations->getCount() - 1; i >= 0; --i)
        rootAt(i)->registerAsCurrentRepresentation();
}

bool TZRepresentationView::shouldRegisterAsCurrentRepresentation() { return true; }
int TZRepresentationView::getRepresentationViewType() { return 0; }
bool TZRepresentationView::subrepsCanOverlap() { return false; }
void TZRepresentationView::willDrawRepresentationsInRect(_KTRect) {}
void TZRepresentationView::didDrawRepresentationsInRect(_KTRect) {}
// Draws nothing here but still has to set the flag; while it is false, every update takes the full
// repaint path.
void TZRepresentationView::makeBackImage() { _backImageIsValid = true; }
int TZRepresentationView::getDrawingLevelCount() { return 1; }

KTColor* TZRepresentationView::getUnusedColor() { return QVAppearance::si()->getTransparentColor(); }

//==============================================================================
// Invalidation

void TZRepresentationView::addInvalidRepresentation(TZDisplayRep* root, TZDisplayRep* child)
{
    if (!root)
        return;
    // A root is listed once however often it reports, so its rectangles are collected once per
    // update.
    if (!_invalidRepresentations->containsObjectIdenticalTo(root))
        _invalidRepresentations->addObject(root);
    if (KTWindow* window = getEffectiveWindow())
        window->viewWillNeedDisplay(this);
    else if (KTRootView* rootView = getRootView())
        rootView->setNeedsDisplayRect(KTMakeRect(0, 0, 1, 1));
    // Growth starts only when the representations' rectangle already has an area. The child's
    // rectangle is used if there is one, otherwise the root's.
    if (_autosizeToRepresentations && !isEmpty(_representationsRect)) {
        _representationsRect = KTUnionRect(_representationsRect, (child ? child : root)->getNewBackgroundRect());
        resizeToRepresentations();
    }
}

void TZRepresentationView::invalidateAll()
{
    _needsFullDisplay = true;
    // Runs without TZInvalidateRegister, so the roots are not listed here; the flag above covers
    // the repaint.
    for (int i = _representations->getCount() - 1; i >= 0; --i)
        rootAt(i)->invalidate(TZInvalidAll, TZInvalidateRecurse);
}

void TZRepresentationView::updateInvalidDisplayRectsFromInvalidReps()
{
    if (!_superview)
        return;
    // A full repaint makes the single rectangles pointless, so the list is emptied and the test
    // below ends the update.
    if (_needsFullDisplay || !_displayIsCurrent || !_backImageIsValid) {
        setNeedsDisplay();
        _needsFullDisplay = false;
        _invalidRepresentations->removeAllObjects();
    }
    if (_invalidRepresentations->getCount() == 0)
        return;
    _invalidRects->removeAllElements();
    const _KTRect visible = getVisibleRect();
    for (int i = _invalidRepresentations->getCount() - 1; i >= 0; --i)
        static_cast<TZDisplayRep*>(_invalidRepresentations->getBytes()[i])->addInvalidRectsForRectToStorage(visible, _invalidRects);
    const auto* collected = static_cast<const _KTRect*>(_invalidRects->getBytes());
    // Copied because the storage is emptied next, before the rectangles go through
    // setNeedsDisplayRect one by one.
    const std::vector<_KTRect> rects(collected, collected + _invalidRects->getCount());
    _invalidRects->removeAllElements();
    // 40 rectangles are still passed on singly; 41 become one union.
    if (int(rects.size()) > kMaxSeparateRects) {
        _KTRect all = KTZeroRect;
        for (const _KTRect& rect : rects)
            all = KTUnionRect(all, rect);
        setNeedsDisplayRect(all);
        _needsFullDisplay = false;
        return;
    }
    for (const _KTRect& rect : rects)
        setNeedsDisplayRect(rect);
}

void TZRepresentationView::displayIfNeeded()
{
    // Has to run first, so that the inherited display step finds the areas of the invalid roots.
    updateInvalidDisplayRectsFromInvalidReps();
    KTView::displayIfNeeded();
}

bool TZRepresentationView::needsDisplay() { return KTView::needsDisplay(); }

//==============================================================================
// Drawing

void TZRepresentationView::drawBackgroundForRect(_KTRect rect, KTList*)
{
    if (KTGraphicsContext* context = getGraphicsContext()) {
        context->setColor(KTColor::createWithRGBValues(1, 1, 1));
        context->fillRect(rect);
    }
}

void TZRepresentationView::drawRect(_KTRect rect)
{
    KTGraphicsContext* context = getGraphicsContext();
    if (context) {
        context->saveState();
        context->addClipRect(rect);
    }
    const _KTRect visible = getVisibleRect();
    // Exceptions are caught here so that the level is reset and the context restored before they
    // travel on.
    KTException* exception = KTCatchException([&] {
        if (!_backImageIsValid)
            makeBackImage();
        willDrawRepresentationsInRect(rect);
        // Marking comes before any drawing, because drawMarkedRepresentations skips children
        // without a mark.
        for (int i = _representations->getCount() - 1; i >= 0; --i)
            rootAt(i)->markRepresentationsForRect(rect);
        drawBackgroundForRect(rect, _backImages);
        const int levels = getDrawingLevelCount();
        // Levels form the outer loop: every root finishes level 0 before one of them starts level
        // 1, so higher levels lie above all roots.
        for (int level = 0; level < levels; ++level) {
            _currentDrawingLevel = level;
            for (int i = 0; i < _representations->getCount(); ++i)
                rootAt(i)->drawMarkedRepresentations(visible);
        }
        didDrawRepresentationsInRect(rect);
    });
    // Outside the drawing loop the level is -1.
    _currentDrawingLevel = -1;
    // After an exception the roots stay listed, so the next update collects them again.
    if (!exception) {
        _displayIsCurrent = true;
        _invalidRepresentations->removeAllObjects();
    }
    if (context)
        context->restoreState();
    if (exception)
        exception->raise();
}

//==============================================================================
// Size and the content anchor

void TZRepresentationView::_calcRepresentationsRect()
{
    _KTRect all = KTZeroRect;
    for (int i = 0; i < _representations->getCount(); ++i)
        all = KTUnionRect(all, rootAt(i)->getNewBackgroundRect());
    _representationsRect = all;
}

void TZRepresentationView::resizeToRepresentations()
{
    const _KTRect b = getBounds();
    const _KTRect r = _representationsRect;
    if (KTContainsRect(b, r))
        return;
    const _KTRect u = KTUnionRect(b, r);
    // Read before the frame changes, because the scrolling below starts from the old visible area.
    const _KTRect v = getVisibleRect();
    // Drops the fraction and adds the growth margin, but only for a side that is exceeded. With
    // bounds from 0 to 500 and a representation starting at x -20.5, left is 20 + 100 = 120, right
    // is 0 and the width becomes 620.
    auto margin = [](float overshoot) { return overshoot > 0 ? std::trunc(overshoot) + kGrowthMargin : 0.0f; };
    const float left = u.x < b.x ? margin(b.x - u.x) : 0;
    const float right = margin((u.x + u.width - 1) - (b.x + b.width - 1));
    const float top = u.y < b.y ? margin(b.y - u.y) : 0;
    const float bottom = margin((u.y + u.height - 1) - (b.y + b.height - 1));
    setFrameSize(KTMakeSize(b.width + left + right, b.height + top + bottom));
    _contentAnchor.x += left;
    _contentAnchor.y += top;
    // Shifts the visible area by the same amounts as the anchor, 120 to the right in that example.
    scrollRectToVisible(KTMakeRect(std::trunc(v.x + left), std::trunc(v.y + top), v.width, v.height));
    // Without TZInvalidateRegister the roots do not call addInvalidRepresentation, which could
    // start another resize from within this one.
    for (int i = _representations->getCount() - 1; i >= 0; --i)
        rootAt(i)->invalidate(TZInvalidPosition, TZInvalidateRecurse);
    _needsFullDisplay = true;
    // Needs the position bits set above, which make getNewBackgroundRect recalculate instead of
    // returning rectangles from before the growth.
    _calcRepresentationsRect();
}

void TZRepresentationView::scrollHorizontalToContentAnchor()
{
    const _KTRect v = getVisibleRect();
    // Only x goes to the anchor; y keeps its place apart from losing its fraction. The vertical
    // counterpart swaps the two roles.
    scrollRectToVisible(KTMakeRect(std::trunc(_contentAnchor.x), std::trunc(v.y), v.width, v.height));
}

void TZRepresentationView::scrollVerticalToContentAnchor()
{
    const _KTRect v = getVisibleRect();
    scrollRectToVisible(KTMakeRect(std::trunc(v.x), std::trunc(_contentAnchor.y), v.width, v.height));
}
