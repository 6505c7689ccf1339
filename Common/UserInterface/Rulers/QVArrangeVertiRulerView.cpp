// The arrangement window's track headers: their geometry, buttons, renaming,
// band and column resizing, resorting by drag and drawing.
#include "Common/UserInterface/Rulers/QVArrangeVertiRulerView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/UserInterface/MelodyViews/QVArrangementView.h"
#include "Common/UserInterface/Representations/QVArrangementMelodyRep.h"
#include "Common/UserInterface/Representations/TZDrawFrame.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTCursor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>
#include <cmath>

// Registered with its C++ superclass, whose name the class description
// needs: KTView::releaseObjects unlinks only subviews that KTCast finds to be
// views, and KTView::awakeAfterUsingCoder refuses a read view tree whose
// subviews are not; registered without a superclass name, the ruler would keep a
// dangling superview after its superview went, and a view tree read from an
// archive that holds one would be refused. KTScrollView's
// getVerticalRulerView answers a ruler only when KTCast finds a KTRulerView:
// the arrangement's scroll view would have no vertical ruler to tile.
KT_IMPLEMENT_CLASS(QVArrangeVertiRulerView, QVHrmvVertiRulerView)

namespace {

// A press counts as a column resize when x is beyond the width less this strip: at width 80, x =
// 75 is still inside the header and 75.5 takes the edge.
constexpr float kEdgeGrip = 5;
// Height of the name strip. It is also the top of the button row, for drawing as well as for
// clicks, so changing it moves both.
constexpr float kNameHeight = 20;
constexpr float kButtonSize = 12;
// Larger than the drawn 12, but both rectangles share their top left corner, so the extra room
// lies to the right and below.
constexpr float kButtonHitSize = 14;
constexpr float kButtonSpacing = 20;
constexpr float kNotesAreaTop = 32;
constexpr float kChannelSignTop = 36;
// Vertical travel of exactly 3 still counts as a click; a header starts to move beyond that.
constexpr float kDragThreshold = 3;
constexpr int kHeaderSheenResourceId = 13;
constexpr int kRecordImageId = 156;
constexpr int kSoloImageId = 157;
constexpr int kMuteImageId = 158;
constexpr int kColumnResizeCursorId = 1129;
constexpr int kBandResizeCursorId = 1130;
// The client mode of a Bridge host, whose track order the host owns.
constexpr int kBridgeClientMode = 2;

KTString* headerText(const char* text) { return KTLocale::getUserLocalizedCString(text, "ArrangementWindow"); }

KTColor* headerGrey(float value) { return KTColor::createWithRGBValues(value, value, value); }

// Gives the undo step its localized menu name. It does nothing for a null object or for one
// without an undo manager, so callers need not check.
void nameStep(KTModelObject* object, const char* name)
{
    if (KTUndoManager* manager = object ? object->getUndoManager() : nullptr)
        manager->registerActionName(headerText(name));
}

// Retained because the caller keeps the pointer in a static for the rest of the run. Null when the
// image can't be loaded.
KTCursor* resizeCursor(int resourceId)
{
    KTImage* image = KTImage::imageWithResourceId(resourceId);
    if (!image)
        return nullptr;
    KTCursor* cursor = KTCursor::createWithImageAndHotSpot(image, KTMakePoint(7, 7));
    cursor->retain();
    return cursor;
}

// Both ends are inclusive, hence the "- 1": a width of 14 at x = 15 takes 15 to 28. A rectangle of
// zero width or height takes no point.
bool pointInRect(_KTPoint point, _KTRect rect)
{
    return point.x >= rect.x && point.y >= rect.y && point.x <= rect.x + rect.width - 1 && point.y <= rect.y + rect.height - 1;
}

// Walks from the representation to its melody and on to the track, answering null as soon as one
// link is missing or of another class. Callers have to check the result.
QVTrack* trackOf(QVArrangementMelodyRep* rep)
{
    auto* melody = rep ? KTCast<QVMelody>(rep->getDisplayedItem()) : nullptr;
    return melody ? KTCast<QVTrack>(melody->getTrack()) : nullptr;
}

} // namespace

void QVArrangeVertiRulerView::releaseObjects()
{
    // Goes through the setter so that the ruler is unregistered from the mixer as an observer
    // before it goes away.
    setArrangement(nullptr);
    // The field is a subview of the window, not of this ruler, so it has to be taken out here. Its
    // responder is cleared first: from then on it holds no pointer back to the ruler.
    if (_nameField) {
        _nameField->setResponder(nullptr);
        if (_nameField->getSuperview())
            _nameField->removeFromSuperview();
    }
    KTReleaseAndClear(_nameField);
    KTReleaseAndClear(_editedMelody);
    QVHrmvVertiRulerView::releaseObjects();
}

// Null when there is no document view or it is of another class. The mouse and drawing methods
// return early in that case.
QVArrangementView* QVArrangeVertiRulerView::getArrangementView() { return dynamic_cast<QVArrangementView*>(getDocumentView()); }

void QVArrangeVertiRulerView::setArrangement(QVArrangement* arrangement)
{
    // Setting the same arrangement again must not register the ruler a second time.
    if (arrangement == _arrangement)
        return;
    // Must come before the assignment: KTAssign lets go of the old arrangement, after which its
    // mixer could no longer be reached through it.
    if (KTAudioMixer* mixer = _arrangement ? _arrangement->getMixer() : nullptr)
        mixer->unregisterObserverForChangeNotifications(this);
    KTAssign(_arrangement, arrangement);
    if (KTAudioMixer* mixer = _arrangement ? _arrangement->getMixer() : nullptr)
        mixer->registerObserverForChangeNotifications(this);
}

void QVArrangeVertiRulerView::handleNotification(KTNotification* notification)
{
    // Of the model's change notifications, just the four kinds that alter what a header shows
    // cause a repaint here. Every notification, matched or not, still goes on to the superclass.
    if (notification && notification->getName() && notification->getName()->isEqualTo(KTModelObject::didChangeNotificationName())) {
        KTAssert(notification->getUserInfo());
        KTObject* kind = notification->getUserInfo()->getObjectForKey(KTModelObject::didChangeNotificationChangeKindKey());
        for (KTModelObjectChangeKind* shown : {KTAudioMixerTrack::soloChangeKind(), KTAudioMixerTrack::muteChangeKind(),
                 KTAudioMixerTrack::channelFormatChangeKind(), KTAudioMixerTrack::recordingChangeKind()})
            if (kind && kind->isEqualTo(shown)) {
                setNeedsDisplay();
                break;
            }
    }
    QVHrmvVertiRulerView::handleNotification(notification);
}

void QVArrangeVertiRulerView::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (!name || !name->isEqualToCString("EditTrackTitle")) {
        QVHrmvVertiRulerView::handleAction(action);
        return;
    }
    // The local references keep field and melody alive to the end of this method, whatever the
    // calls below do to the members.
    KTRef<KTTextField> field = KTRef<KTTextField>::retain(_nameField);
    KTRef<QVMelody> melody = KTRef<QVMelody>::retain(_editedMelody);
    if (melody && field) {
        // The field's text belongs to its editor: the melody keeps a copy.
        melody->setMelodyName(KTString::createWithString(field->getTitle() ? field->getTitle() : KTSTR("")));
        nameStep(melody.get(), "Editing Track Name");
    }
    // Taking the field out happens even when there is no melody to rename, so that no orphaned
    // field stays in the window.
    if (field) {
        field->setResponder(nullptr);
        if (field->getSuperview())
            field->removeFromSuperview();
    }
    // A null _nameField is what permits the next renaming: mouseDown starts none while it is set,
    // and drawHeader leaves out the frame of the current track.
    KTReleaseAndClear(_nameField);
    KTReleaseAndClear(_editedMelody);
    setNeedsDisplay();
}

//==============================================================================
// Geometry

float QVArrangeVertiRulerView::getRulerWidth()
{
    // _rulerWidth starts at -1, so the first call falls through to the preferences; later calls
    // answer the cached value.
    if (_rulerWidth >= kMinimumWidth)
        return _rulerWidth;
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (preferences && preferences->getObjectForKey(KTSTR("QVArrangementVerticalRulerWidth")))
        _rulerWidth = preferences->getFloatValueForKey(KTSTR("QVArrangementVerticalRulerWidth"));
    // Covers a stored value that is too small as well as none at all: a stored 60 becomes 80, and
    // without an entry the initial -1 becomes 80. Either way the preference then holds a usable
    // width.
    if (_rulerWidth < kMinimumWidth) {
        _rulerWidth = kMinimumWidth;
        storeWidth();
    }
    return _rulerWidth;
}

void QVArrangeVertiRulerView::storeWidth()
{
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
        preferences->setObjectForKey(KTNumber::createWithFloatValue(_rulerWidth), KTSTR("QVArrangementVerticalRulerWidth"));
}

// Truncated so that the buttons start at a whole coordinate. At width 80 this gives 15, which puts
// the three buttons at 15, 35 and 55; width 81 gives 15.5 and also ends at 15.
float QVArrangeVertiRulerView::getButtonLeft() { return std::trunc((getRulerWidth() - 50) * 0.5f); }

// With width 80 and a band starting at 100, the rectangle is (15, 120, 14, 14). The order solo,
// mute, record in these three methods has to match the buttons array in drawHeader.
_KTRect QVArrangeVertiRulerView::getSoloButtonRect(float origin)
{
    return KTMakeRect(getButtonLeft(), origin + kNameHeight, kButtonHitSize, kButtonHitSize);
}

_KTRect QVArrangeVertiRulerView::getMuteButtonRect(float origin)
{
    return KTMakeRect(getButtonLeft() + kButtonSpacing, origin + kNameHeight, kButtonHitSize, kButtonHitSize);
}

_KTRect QVArrangeVertiRulerView::getRecordButtonRect(float origin)
{
    return KTMakeRect(getButtonLeft() + 2 * kButtonSpacing, origin + kNameHeight, kButtonHitSize, kButtonHitSize);
}

//==============================================================================
// Mouse

void QVArrangeVertiRulerView::mouseMovedWithoutClick(_KTPoint point, int)
{
    QVArrangementView* view = getArrangementView();
    if (!view)
        return;
    // Loaded on the first move and shared by all rulers of this class. A cursor that failed to
    // load stays null, and the pointer is then left as it is.
    static KTCursor* columnCursor = resizeCursor(kColumnResizeCursorId);
    static KTCursor* bandCursor = resizeCursor(kBandResizeCursorId);
    KTCursor* wanted = nullptr;
    // The column edge is tested before the band edge, as in mouseDown, so in the corner where both
    // apply the cursor announces the action a press would start.
    if (point.x > getRulerWidth() - kEdgeGrip)
        wanted = columnCursor;
    else if (view->trackMarginHit(point.y))
        wanted = bandCursor;
    else
        wanted = QVHrmvView::_cursorForToolMode(0);
    if (wanted && wanted != KTCursor::getCurrentCursor())
        KTCursor::setCurrentCursor(wanted);
}

void QVArrangeVertiRulerView::mouseDown(_KTPoint point, int keyFlags, int clickCount)
{
    QVArrangementView* view = getArrangementView();
    if (!view)
        return;
    _mouseDownPoint = point;
    // Decided once, at the press: the drag goes on resizing the column even when the pointer
    // leaves the edge strip.
    _resizesWidth = point.x > getRulerWidth() - kEdgeGrip;
    if (_resizesWidth)
        return;
    // Read before the lookups and actions below, so that the single-click test at the end compares
    // the pressed band with the one that was current before this press.
    TZDisplayRep* currentBefore = view->getCurrentMelodyRep();
    _resizesHeight = view->trackMarginHit(point.y);
    _pressedTrack = view->trackNumberForPos(point.y);
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    // With -1 as the pressed track, mouseMoved stops before its resorting part. Column and band
    // resizing come earlier there and keep working.
    if (manager && manager->getClientMode() == kBridgeClientMode)
        _pressedTrack = -1;
    QVArrangementMelodyRep* rep = view->trackRepForPos(point.y);
    // No band under the pointer, or its margin was grabbed: the buttons and the name must not
    // react to this press.
    if (!rep || _resizesHeight) {
        setNeedsDisplay();
        _movingIndex = -1;
        return;
    }
    QVTrack* track = trackOf(rep);
    auto* melody = KTCast<QVMelody>(rep->getDisplayedItem());
    // The band's resting origin, without a drag offset; all hit tests below are relative to it.
    const float origin = float(view->getTrackOriginFor(rep, false));

    // The check for _nameField keeps a second field from replacing one that is still being edited.
    if (clickCount == 2 && point.y < origin + kNameHeight && !_nameField) {
        startRenaming(melody, origin);
        return;
    }
    // The button rectangles are 14 wide and 20 apart, so a press can match at most one of the
    // three tests.
    if (track && pointInRect(point, getSoloButtonRect(origin))) {
        if (KTAudioMixerTrack* mixerTrack = track->getMixerTrack()) {
            // Read before the reset below, which can clear this track's own solo. Otherwise a
            // plain click on a lit solo button would see it off and switch it on again. With
            // another track soloed, was is false, the reset clears the other, and this one goes
            // on.
            const bool was = mixerTrack->isSolo();
            // A plain click makes the solo exclusive, Shift adds to it.
            if (!(keyFlags & KTShiftKeyFlag))
                if (KTAudioMixer* mixer = mixerTrack->getMixer())
                    mixer->resetTrackSolo();
            mixerTrack->setIsSoloSyncingDependentTracks(!was);
            nameStep(mixerTrack, was ? "Switch Solo Off" : "Switch Solo On");
        }
        setNeedsDisplay();
    }
    if (track && pointInRect(point, getMuteButtonRect(origin))) {
        track->setMutedState(!track->isInMutedState());
        nameStep(track, "Mute");
        setNeedsDisplay();
    }
    if (track && pointInRect(point, getRecordButtonRect(origin))) {
        track->setRecordingState(!track->isInRecordingState());
        nameStep(track, "Activate Recording");
        setNeedsDisplay();
    }
    // Below the button row a double click opens the melody, while a single click selects
    // everything, provided the band was already the current one. The first click on another band
    // therefore doesn't select all.
    if (point.y > origin + kNotesAreaTop) {
        if (clickCount == 2) {
            view->_deselectAll();
            view->openEditorOrDetect(melody, nullptr);
            return;
        }
        if (clickCount == 1 && currentBefore == rep)
            view->_selectAll();
    }
    setNeedsDisplay();
    // The press alone moves nothing: mouseMoved sets the index once the pointer has gone past the
    // threshold.
    _movingIndex = -1;
}

void QVArrangeVertiRulerView::startRenaming(QVMelody* melody, float origin)
{
    KTWindow* window = getEffectiveWindow();
    if (!melody || !window)
        return;
    // Retained for the whole edit, so the new name reaches the melody that was double-clicked,
    // even if another becomes current in the meantime.
    KTAssign(_editedMelody, melody);
    setNeedsDisplay();
    KTTextField::setEditorResignsFirstResponderASAP(true);
    KTTextField* field = KTNewObject<KTTextField>();
    // The member takes over the reference from KTNewObject, hence no further retain; handleAction
    // or releaseObjects gives it back.
    _nameField = field;
    field->setFont(KTFont::getSmallSystemFont());
    // The field is added to the window, so its corner has to be in window coordinates, not in
    // those of the scrolled ruler.
    const _KTPoint corner = transformPointToWindow(KTMakePoint(3, origin + 4));
    field->setFrame(KTMakeRect(corner.x, corner.y, getBounds().width - 10, 18));
    field->setResponder(this);
    // Has to stay equal to the name handleAction compares with, or the edit would never reach the
    // melody.
    field->setActionName(KTSTR("EditTrackTitle"));
    field->setTitle(melody->getMelodyName() ? melody->getMelodyName() : KTSTR(""));
    window->addView(field);
    field->startEditing();
}

void QVArrangeVertiRulerView::mouseMoved(_KTPoint point, _KTPoint previousPoint, int)
{
    QVArrangementView* view = getArrangementView();
    if (!view)
        return;
    if (_resizesWidth) {
        // Adds the step since the previous event: width 100 with the pointer going from 97 to 90
        // gives 93. Steps that would lead below the minimum stop at 80.
        _rulerWidth = std::max(kMinimumWidth, getRulerWidth() + point.x - previousPoint.x);
        const _KTRect frame = getFrame();
        setFrame(KTMakeRect(frame.x, frame.y, _rulerWidth, frame.height));
        // The enclosing view gets the same width; the scroll view is then tiled so that its other
        // parts follow.
        if (KTView* clip = getSuperview()) {
            const _KTRect clipFrame = clip->getFrame();
            clip->setFrame(KTMakeRect(clipFrame.x, clipFrame.y, _rulerWidth, clipFrame.height));
        }
        // The background tile is painted for one particular width, so it is stale as soon as the
        // width changes.
        invalidateBackgroundTiles();
        if (auto* scrollView = dynamic_cast<KTScrollView*>(getEnclosingScrollView()))
            scrollView->tile();
        // Stored on each step of the drag, so mouseUp has nothing left to save.
        storeWidth();
        return;
    }
    if (_resizesHeight) {
        view->resizeTrackBy(point.y - previousPoint.y);
        setNeedsDisplay();
    }
    if (_pressedTrack == -1)
        return;
    // The first movement past the threshold turns the press into a resort and drops the selection.
    // Until then the header stays put.
    if (_movingIndex == -1) {
        if (std::fabs(point.y - _mouseDownPoint.y) <= kDragThreshold)
            return;
        _movingIndex = _pressedTrack;
        view->_deselectAll();
    }
    const int count = view->getTrackRepCount();
    // True when the drag points past the end of the list: upwards from the first track or
    // downwards from the last. An offset of 0 is never at an end.
    auto atEnd = [&](float offset) { return (offset < 0 && _movingIndex == 0) || (offset > 0 && _movingIndex >= count - 1); };
    float offset = point.y - _mouseDownPoint.y;
    if (atEnd(offset))
        offset = 0;
    const float neighbour = view->getNextTrackHeight(offset);
    // Tracks swap once the pointer has passed half of the neighbour's height, at most one place
    // per event. The start point then shifts by that height, so the offset counts from the new
    // slot. With a neighbour of 60 and a press at 100, the pointer at 135 gives 35 > 30: swap,
    // start point 160, offset -25. The header stays under the pointer, and 25 is too little to
    // swap back.
    if (std::fabs(offset) > neighbour * 0.5f) {
        if (offset > 0) {
            view->resortMovingTrackBy(1);
            _mouseDownPoint.y += neighbour;
            // Index and pressed track advance together with the view's order; drawRect uses
            // _movingIndex to look up the dragged header in that list.
            ++_movingIndex;
            ++_pressedTrack;
        } else if (_movingIndex > 0) {
            view->resortMovingTrackBy(-1);
            _mouseDownPoint.y -= neighbour;
            --_movingIndex;
            --_pressedTrack;
        }
    }
    // Computed anew because a swap has moved the start point. A header that reached the end of the
    // list rests in its slot instead of following the pointer out.
    offset = point.y - _mouseDownPoint.y;
    if (atEnd(offset))
        view->resetMoveOffset();
    else
        view->showTrackMovedBy(offset);
    setNeedsDisplay();
}

void QVArrangeVertiRulerView::mouseUp(_KTPoint, int)
{
    QVArrangementView* view = getArrangementView();
    if (!view)
        return;
    _resizesWidth = false;
    // The order was already changed during the drag, so there is nothing to commit: dropping the
    // offset lets the header settle in its slot.
    if (_movingIndex != -1) {
        view->resetMoveOffset();
        _movingIndex = -1;
    }
    setNeedsDisplay();
}

//==============================================================================
// Drawing

void QVArrangeVertiRulerView::makeBackImage()
{
    const float width = getRulerWidth();
    _backgroundTiles->removeAllObjects();
    KTImage* sheen = KTImage::imageWithResourceId(kHeaderSheenResourceId);
    // Without the sheen image, or with one of no height, the tile still needs a height above zero.
    const float height = sheen && sheen->getSize().height > 0 ? sheen->getSize().height : 32;
    _tileRect = KTMakeRect(0, 0, width, height);
    KTRef<KTImage> tile = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    tile->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(width, height), -1, false);
    tile->lockFocus();
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    KTAppearance* appearance = getAppearance();
    KTColor* dark = appearance ? appearance->getDarkGrayColor() : headerGrey(0.4f);
    KTColor* light = appearance ? appearance->getLightGrayColor() : headerGrey(0.8f);
    context->setLineWidth(5);
    // A horizontal blend from dark at the left to light at the right, halfway between them at c =
    // 40 of 80. The strokes are 5 wide but only 1 apart, so each overlaps the last and no gaps
    // show.
    for (float c = 0; c < width; c += 1) {
        context->setColor(KTColor::createWithColors(dark, light, c / width));
        context->strokeLine(c + 2, 0, c + 2, height);
    }
    context->setLineWidth(1);
    if (sheen)
        sheen->compositeAtPoint(KTMakePoint(0, 0), 3);
    tile->unlockFocus();
    _backgroundTiles->addObject(tile->createImageWithColorDepth(-2));
    _tilesAreValid = true;
}

// index must be valid in the view's track order. origin and bottom are passed in rather than
// looked up, since a dragged header is drawn away from its slot. moving leaves out the separators,
// the lit button colours and the current track's frame.
void QVArrangeVertiRulerView::drawHeader(QVArrangementView* view, int index, float origin, float bottom, bool moving, int currentTrack)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    const float width = getRulerWidth();
    auto* rep = static_cast<QVArrangementMelodyRep*>(view->getTrackOrderList()->getObjectAtIndex(index));
    QVTrack* track = trackOf(rep);
    context->setLineWidth(1);
    if (!moving) {
        // The first band has no neighbour above and gets no separator at its top.
        if (index > 0) {
            context->setColor(headerGrey(0.666f));
            context->strokeLine(0, origin, width - 4, origin);
            context->setColor(headerGrey(0));
            context->strokeLine(0, origin + 1, width - 4, origin + 1);
        }
        context->setColor(headerGrey(1));
        context->strokeLine(0, bottom - 2, width - 4, bottom - 2);
    }
    KTString* name = track ? track->getTrackName() : nullptr;
    if (!name)
        name = KTSTR("Track 0");
    KTFont* font = KTFont::getSmallSystemFont();
    context->setFont(font);
    const float boundsWidth = getBounds().width;
    const float nameWidth = font->getSizeOfString(name).width;
    // White text one unit right and below, then black over it, gives the name an engraved look.
    // The order matters: the black has to end up on top.
    context->setColor(headerGrey(1));
    context->drawString(name, (boundsWidth - nameWidth) * 0.5f + 1, origin + 16);
    context->setColor(headerGrey(0));
    context->drawString(name, (boundsWidth - nameWidth) * 0.5f, origin + 15);

    const float left = getButtonLeft();
    // The position in this array is the position on screen, so it must keep the order of the hit
    // rectangles.
    const struct {
        bool on;
        KTColor* colour;
        int imageId;
    } buttons[] = {
        {track && track->isInSoloState(), KTColor::createWithRGBValues(1, 1, 0), kSoloImageId},
        {track && track->isInMutedState(), KTColor::createWithRGBValues(0.7f, 0.2f, 0.2f), kMuteImageId},
        {track && track->isInRecordingState(), KTColor::createWithRGBValues(1, 0.3f, 0.3f), kRecordImageId},
    };
    KTAppearance* appearance = getAppearance();
    for (int b = 0; b < 3; ++b) {
        const _KTRect rect = KTMakeRect(left + b * kButtonSpacing, origin + kNameHeight, kButtonSize, kButtonSize);
        if (appearance)
            appearance->drawControlBackground(context, KTControlTypePushButton, rect, 4, 0, true, false, false);
        // Drawn between the button's background and its image, one unit larger on each side, so
        // the colour fills the button and the symbol stays visible on top.
        if (buttons[b].on && !moving) {
            context->setColor(buttons[b].colour);
            context->fillRect(KTMakeRect(rect.x - 1, rect.y - 1, rect.width + 2, rect.height + 2));
        }
        if (KTImage* image = KTImage::imageWithResourceId(buttons[b].imageId)) {
            const _KTSize size = image->getSize();
            image->compositeAtPoint(KTMakePoint(rect.x + (rect.width - size.width) * 0.5f, rect.y + (rect.height - size.height) * 0.5f), 2);
        }
    }
    // Bands too low for the sign leave it out: a band of 49 gives 47 > 47 and shows none, one of
    // 50 does.
    if (showsChannelSign(origin, bottom)) {
        KTImage* sign = KTImage::createWithResourceNamed(track && track->isStereo() ? KTSTR("Stereo") : KTSTR("Mono"));
        if (sign) {
            const _KTSize size = sign->getSize();
            sign->compositeAtPoint(KTMakePoint((width - size.width) * 0.5f, origin + kChannelSignTop + (12 - size.height) * 0.5f), 2);
        }
    }
    // Compared by track number. While a name is being edited no header gets this frame.
    if (!moving && track && track->getTrackNumber() == currentTrack && !_nameField) {
        context->setLineWidth(3);
        context->setColor(headerGrey(0.3f));
        context->strokeRect(KTMakeRect(1, origin + 3, width - 6, bottom - origin - 8));
        context->setLineWidth(1);
    }
}

void QVArrangeVertiRulerView::drawRect(_KTRect rect)
{
    QVArrangementView* view = getArrangementView();
    if (!view)
        return;
    const float width = getRulerWidth();
    QVHrmvVertiRulerView::drawRect(rect);
    QVMelody* current = view->getCurrentMelody();
    auto* currentTrackObject = current ? KTCast<QVTrack>(current->getTrack()) : nullptr;
    const int currentTrack = currentTrackObject ? currentTrackObject->getTrackNumber() : -1;
    KTList* order = view->getTrackOrderList();
    const int count = order ? order->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        auto* rep = static_cast<QVArrangementMelodyRep*>(order->getObjectAtIndex(i));
        const float origin = float(view->getTrackOriginFor(rep, false));
        const float bottom = float(view->getTrackMarginFor(rep));
        // Skips the dragged header, which is drawn last, and the bands outside the rectangle to
        // repaint. Merely touching isn't enough: for y from 100 to 150, a band starting at 150 is
        // left out.
        if (i == _movingIndex || !(rect.y + rect.height > origin && bottom > rect.y))
            continue;
        drawHeader(view, i, origin, bottom, false, currentTrack);
    }
    // Drawn after the others so that the dragged header lies over them. Its resting slot appears
    // as an empty grey field, and the header itself is drawn at the origin that includes the drag
    // offset.
    if (_movingIndex >= 0 && _movingIndex < count) {
        auto* rep = static_cast<QVArrangementMelodyRep*>(order->getObjectAtIndex(_movingIndex));
        const float origin = float(view->getTrackOriginFor(rep, false));
        const float bottom = float(view->getTrackMarginFor(rep));
        const float moved = float(view->getTrackOriginFor(rep, true));
        KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
        const _KTRect slot = KTMakeRect(0, origin, width - 3, bottom - origin - 2);
        context->setColor(headerGrey(0.666f));
        context->fillRect(slot);
        TZDrawFrame(slot, 2);
        // The header needs its own background here, or the headers beneath it would show through.
        drawBackgroundForRect(KTMakeRect(0, moved, width, bottom - origin), _backgroundTiles);
        drawHeader(view, _movingIndex, moved, moved + bottom - origin, true, currentTrack);
        TZDrawFrame(KTMakeRect(0, moved, width, bottom - origin), 1);
    }
    // The three lines of the right edge come last and run the full height, so they cover whatever
    // a header or the dragged one has drawn there.
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    const float height = getBounds().height;
    context->setLineWidth(1);
    context->setColor(headerGrey(0.94f));
    context->strokeLine(width - 3, 0, width - 3, height);
    context->setColor(headerGrey(0.666f));
    context->strokeLine(width - 2, 0, width - 2, height);
    context->setColor(headerGrey(0));
    context->strokeLine(width - 1, 0, width - 1, height);
}
