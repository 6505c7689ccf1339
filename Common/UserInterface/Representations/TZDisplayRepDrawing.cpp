// A representation's side of the display cycle: invalid aspects and their
// registration up to the view, the rectangles, the collection of invalid
// rectangles, marking, drawing by levels, and the dragging snapshot.
#include "Common/UserInterface/Representations/TZDisplayRep.h"

#include "Common/UserInterface/Representations/TZRepresentationView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"

namespace {

// Keeps a tree of representations current on screen by redrawing only what changed. invalidate
// sets aspect bits and passes the news up through the ancestors to the view, which later asks the
// tree for the rectangles to repaint. Representations touching such a rectangle are marked, and
// drawMarkedRepresentations follows the marks and removes them on the last drawing level. The
// current background rectangle stands for the area already drawn and the new one for the area to
// draw next; commitDrawing turns the second into the first. While a cached image exists, draw
// shows it instead of the subrepresentations.
constexpr float kMaxCacheWidth = 256;
constexpr float kMaxCacheHeight = 128;

void addClipped(KTStorage* rects, _KTRect rect, _KTRect clip)
{
    if (!KTIntersectsRect(rect, clip))
        return;
    const _KTRect part = KTIntersectionRect(rect, clip);
    rects->addElement(&part);
}

} // namespace

//==============================================================================
// Invalidation

void TZDisplayRep::invalidate(int aspects, int mode)
{
    _invalidMask |= aspects;
    if (mode & TZInvalidateRegister) {
        if (_superRepresentation)
            _superRepresentation->addInvalidRepresentation(this);
        else if (_representationView)
            _representationView->addInvalidRepresentation(this, nullptr);
    }
    if ((mode & TZInvalidateRecurse) && _subRepresentations) {
        for (int i = 0; i < _subRepresentations->getCount(); ++i) {
            TZDisplayRep* rep = subAt(i);
            // TZInvalidateRegister is left out on the way down, so the children do not climb back
            // up to the view one by one. addInvalid below lists each child here, which is what
            // isWhole counts.
            rep->invalidate(aspects, TZInvalidateRecurse);
            addInvalid(rep);
        }
    }
}

// Only the lists change on the way up; the ancestors' masks stay.
void TZDisplayRep::addInvalidRepresentation(TZDisplayRep* child)
{
    if (_invalidRepresentations)
        addInvalid(child);
    // The view gets the root together with the child the call came through. With C inside B inside
    // the root A, invalidating C lists C in B and B in A, then hands A and B to the view.
    if (_superRepresentation)
        _superRepresentation->addInvalidRepresentation(this);
    else if (_representationView)
        _representationView->addInvalidRepresentation(this, child);
}

void TZDisplayRep::invalidateSubrepsOfType(int aspects, KTNumber* type)
{
    if (logsMissingType(type) || !_subRepresentationTypes || !_subRepresentations
        || !_subRepresentationTypes->containsObject(type))
        return;
    _invalidMask |= aspects;
    if (_superRepresentation)
        _superRepresentation->addInvalidRepresentation(this);
    else if (_representationView)
        _representationView->addInvalidRepresentation(this, nullptr);
    for (int i = 0; i < _subRepresentations->getCount(); ++i) {
        TZDisplayRep* rep = subAt(i);
        // Compared by pointer, so the caller must pass the registry's shared number; an equal
        // number made elsewhere would match no child.
        if (rep->_representationType != type)
            continue;
        rep->invalidate(aspects, TZInvalidateRecurse);
        addInvalid(rep);
    }
}

//==============================================================================
// Rectangles

void TZDisplayRep::calcRects()
{
    _appearanceRect = KTZeroRect;
    _selectionRect = KTZeroRect;
    _currentBackgroundRect = KTZeroRect;
    _newBackgroundRect = KTZeroRect;
}

void TZDisplayRep::recalcRectsIfNeeded()
{
    if (!(_invalidMask & (TZInvalidPosition | TZInvalidShape)))
        return;
    calcRects();
    _invalidMask &= ~(TZInvalidPosition | TZInvalidShape);
    // Stays set until commitDrawing, so that the new area is collected for repainting as well as
    // the old one.
    _backgroundRectHasChanged = true;
}

// The union is stored back into the field, so between two runs of calcRects the rectangle can grow
// but not shrink. The selection and background getters work the same way.
_KTRect TZDisplayRep::getAppearanceRect()
{
    recalcRectsIfNeeded();
    for (int i = 0; _subRepresentations && i < _subRepresentations->getCount(); ++i)
        _appearanceRect = KTUnionRect(_appearanceRect, subAt(i)->getAppearanceRect());
    return _appearanceRect;
}

_KTRect TZDisplayRep::getSelectionRect()
{
    recalcRectsIfNeeded();
    for (int i = 0; _subRepresentations && i < _subRepresentations->getCount(); ++i)
        _selectionRect = KTUnionRect(_selectionRect, subAt(i)->getSelectionRect());
    return _selectionRect;
}

_KTRect TZDisplayRep::getNewBackgroundRect()
{
    recalcRectsIfNeeded();
    for (int i = 0; _subRepresentations && i < _subRepresentations->getCount(); ++i)
        _newBackgroundRect = KTUnionRect(_newBackgroundRect, subAt(i)->getNewBackgroundRect());
    return _newBackgroundRect;
}

// Unlike the other three getters this one does not recalculate, so asking for the drawn area
// leaves pending position and shape bits alone.
_KTRect TZDisplayRep::getCurrentBackgroundRect()
{
    for (int i = 0; _subRepresentations && i < _subRepresentations->getCount(); ++i)
        _currentBackgroundRect = KTUnionRect(_currentBackgroundRect, subAt(i)->getCurrentBackgroundRect());
    return _currentBackgroundRect;
}

// Takes in only the invalid subrepresentations, and keeps the enlarged result as the current
// background rectangle.
_KTRect TZDisplayRep::getExpandedRectForInvalidReps()
{
    for (int i = 0; _invalidRepresentations && i < _invalidRepresentations->getCount(); ++i)
        _currentBackgroundRect = KTUnionRect(_currentBackgroundRect,
            static_cast<TZDisplayRep*>(_invalidRepresentations->getBytes()[i])->getCurrentBackgroundRect());
    return _currentBackgroundRect;
}

//==============================================================================
// Collecting and marking

bool TZDisplayRep::isWhole() { return !_subRepresentations || _invalidRepresentations->getCount() == _subRepresentations->getCount(); }

void TZDisplayRep::addInvalidRectsForRectToStorage(_KTRect clip, KTStorage* rects)
{
    if (!_subRepresentations)
        return;
    // Cleared for every child, not just the invalid ones, because collectRect later reads the flag
    // to decide whether a rectangle still has to be added.
    for (int i = _subRepresentations->getCount() - 1; i >= 0; --i)
        subAt(i)->_backgroundRectInList = false;
    for (int i = 0; i < _invalidRepresentations->getCount(); ++i) {
        auto* rep = static_cast<TZDisplayRep*>(_invalidRepresentations->getBytes()[i]);
        // With only some of its children invalid, a representation contributes their rectangles
        // rather than its own larger one.
        if (!rep->isWhole()) {
            rep->addInvalidRectsForRectToStorage(clip, rects);
            continue;
        }
        // Must be read before getNewBackgroundRect, which may run calcRects and so reset the
        // current rectangle. Old and new areas are both needed: for a move from x 10 to x 50 at
        // width 20, with a clip ending at x 60, the spans 10 to 30 and 50 to 60 are added.
        const _KTRect current = rep->getCurrentBackgroundRect();
        if (KTIntersectsRect(current, clip)) {
            addClipped(rects, current, clip);
            rep->_backgroundRectInList = true;
        }
        const _KTRect next = rep->getNewBackgroundRect();
        // The flag is tested after getNewBackgroundRect because the recalculation in that call may
        // be what sets it.
        if (rep->_backgroundRectHasChanged && KTIntersectsRect(next, clip)) {
            addClipped(rects, next, clip);
            rep->_backgroundRectInList = true;
        }
    }
    // Every pending area is consumed, whether it shows or not.
    while (_pendingInvalidRects->getCount() > 0) {
        // Copied out before the removal, since the pointer leads into the storage.
        const _KTRect pending = *static_cast<_KTRect*>(_pendingInvalidRects->getLastElement());
        _pendingInvalidRects->removeLastElement();
        addClipped(rects, pending, clip);
    }
}

// Marks the children to draw for a rectangle and tells whether there were any, so that a partly
// invalid parent is marked only if something below it was. A whole child is tested with the union
// of its old and new areas: after a move from 10 to 30 to 50 to 70, a rectangle at 35 to 45 still
// marks it.
bool TZDisplayRep::markRepresentationsForRect(_KTRect rect)
{
    bool marked = false;
    for (int i = 0; _subRepresentations && i < _subRepresentations->getCount(); ++i) {
        TZDisplayRep* rep = subAt(i);
        if (rep->isWhole()) {
            if (KTIntersectsRect(KTUnionRect(rep->getCurrentBackgroundRect(), rep->getNewBackgroundRect()), rect)) {
                addMarked(rep);
                marked = true;
            }
        } else if (rep->markRepresentationsForRect(rect)) {
            addMarked(rep);
            marked = true;
        }
    }
    return marked;
}

void TZDisplayRep::markRepresentationsForRectAndAddRectsToStorage(_KTRect rect, _KTRect clip, KTStorage* rects)
{
    if (!KTIntersectsRect(rect, clip) || !_subRepresentations)
        return;
    collectRect(KTIntersectionRect(rect, clip), clip, rects);
}

// Requires _subRepresentations, which the caller has checked. Whole children not yet marked are
// marked if their new area meets the given one, and their rectangle is added once at most, guarded
// by _backgroundRectInList.
void TZDisplayRep::collectRect(_KTRect area, _KTRect clip, KTStorage* rects)
{
    for (int i = 0; i < _subRepresentations->getCount(); ++i) {
        TZDisplayRep* rep = subAt(i);
        if (rep->isWhole()) {
            if (rep->_parentListBits & InParentMarked)
                continue;
            const _KTRect next = rep->getNewBackgroundRect();
            if (!KTIntersectsRect(next, area))
                continue;
            addMarked(rep);
            if (!rep->_backgroundRectInList) {
                rep->_backgroundRectInList = true;
                addClipped(rects, next, clip);
            }
        } else if (rep->markRepresentationsForRect(area)) {
            addMarked(rep);
        }
    }
}

//==============================================================================
// Drawing

int TZDisplayRep::drawMarkedRepresentations(_KTRect rect)
{
    // The image stands for the whole subtree, so marks below are not consulted and it counts as
    // one drawing.
    if (_cachedImage) {
        draw(rect);
        return 1;
    }
    if (!_subRepresentations || _markedRepresentations->getCount() == 0)
        return 0;
    TZRepresentationView* view = getRepresentationView();
    // Marks and invalid entries must outlive the earlier levels, or the later ones would find
    // nothing to draw. Without a view there is just one pass, which counts as the last.
    const bool lastLevel = !view || view->isDrawingLastLevel();
    int drawn = 0;
    std::vector<TZDisplayRep*> done;
    for (int i = 0; i < _subRepresentations->getCount(); ++i) {
        TZDisplayRep* rep = subAt(i);
        if (!(rep->_parentListBits & InParentMarked))
            continue;
        if (rep->isWhole()) {
            rep->draw(rect);
            ++drawn;
        } else {
            drawn += rep->drawMarkedRepresentations(rect);
        }
        if (lastLevel)
            done.push_back(rep);
    }
    removeFlaggedFromList(_markedRepresentations, InParentMarked, done);
    removeFlaggedFromList(_invalidRepresentations, InParentInvalid, done);
    return drawn;
}

void TZDisplayRep::draw(_KTRect rect)
{
    recalcRectsIfNeeded();
    if (_cachedImage) {
        const _KTRect appearance = getAppearanceRect();
        _cachedImage->drawAtPoint(KTMakePoint(appearance.x + _cachedImageOffset.x, appearance.y + _cachedImageOffset.y));
        return;
    }
    for (int i = 0; _subRepresentations && i < _subRepresentations->getCount(); ++i) {
        TZDisplayRep* rep = subAt(i);
        if (!KTIntersectsRect(rep->getAppearanceRect(), rect))
            continue;
        // Only children that are really drawn leave the invalid list; those outside the rectangle
        // stay listed.
        removeFromList(_invalidRepresentations, rep, InParentInvalid);
        rep->draw(rect);
    }
}

// Uses the stored new rectangle without recalculating. Pending position or shape changes have to
// be worked out before this call, because clearing the mask drops them.
void TZDisplayRep::commitDrawing()
{
    _currentBackgroundRect = _newBackgroundRect;
    _backgroundRectHasChanged = false;
    _invalidMask = 0;
}

//==============================================================================
// Cached images

bool TZDisplayRep::shouldCacheDrawings()
{
    const _KTRect appearance = getAppearanceRect();
    // Both limits are exclusive: 255 by 127 qualifies, 256 by 100 does not.
    return appearance.width < kMaxCacheWidth && appearance.height < kMaxCacheHeight;
}

_KTSize TZDisplayRep::getMaxCacheImageSize() { return KTMakeSize(kMaxCacheWidth, kMaxCacheHeight); }

void TZDisplayRep::makeMovedImage()
{
    // The old image has to go first, because draw would otherwise paint it into the new one. With
    // no view or no visible part, no image is left.
    KTReleaseAndClear(_cachedImage);
    TZRepresentationView* view = getRepresentationView();
    if (!view)
        return;
    const _KTRect appearance = getAppearanceRect();
    const _KTRect visible = view->getVisibleRect();
    if (!KTIntersectsRect(visible, appearance))
        return;
    const _KTRect part = KTIntersectionRect(visible, appearance);
    KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    image->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(part.width, part.height), 32, true);
    image->lockFocus();
    KTGraphicsContext* context = image->getGraphicsContext();
    context->saveState();
    // Moves the corner of the visible part to the origin of the image.
    context->translateByPoint(KTMakePoint(-part.x, -part.y));
    // An exception is held back until the context state and the focus are restored. It is raised
    // before the image is stored, so a failed drawing never becomes the cached image.
    KTException* exception = KTCatchException([&] { draw(appearance); });
    context->restoreState();
    image->unlockFocus();
    if (exception)
        exception->raise();
    _cachedImage = image.detach();
    // If the appearance starts at x 80 and the visible part at x 100, the offset is 20; after a
    // move to x 200, draw places the image at x 220.
    _cachedImageOffset = KTMakePoint(part.x - appearance.x, part.y - appearance.y);
}

void TZDisplayRep::releaseMovedImage() { KTReleaseAndClear(_cachedImage); }
