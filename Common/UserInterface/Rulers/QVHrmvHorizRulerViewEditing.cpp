// The time ruler's editing: markers and their titles, the mouse (locators,
// play range, sound range, beats and the bar origin), scrubbing, and the
// fields for tempo, signature and bar offset.
#include "Common/UserInterface/Rulers/QVHrmvHorizRulerView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVMusicalFormatters.h"
#include "Common/Model/TimeMap/QVTimeMarker.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Graphics/KTCursor.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>
#include <cmath>

//==============================================================================
// Markers

void QVHrmvHorizRulerView::setSelectedTimeMarker(QVTimeMarker* marker)
{
    // The selection is stored before the transport is asked, so a marker counts as selected even
    // when the early return below leaves the locators and the position where they are.
    KTAssign(_selectedTimeMarker, marker);
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    const bool playing = manager->isPlaying();
    if ((playing && !manager->applicationCanStop()) || !manager->applicationCanSetPlayRange())
        return;
    // Running playback is halted while the locators and the position move and started again at the
    // end. The restart depends only on playing, so it also happens when the marker is null and
    // nothing was moved.
    if (playing)
        manager->stop();
    QVArrangement* arrangement = getDocumentView() ? getArrangement() : nullptr;
    if (arrangement && marker) {
        arrangement->setArrangementPlayRangeStartPos(marker->getStartTime());
        arrangement->setArrangementPlayRangeEndPos(marker->getEndTime());
        arrangement->setArrangementCurrentPos(marker->getStartTime());
        setNeedsDisplay();
    }
    if (playing)
        manager->play();
}

// Steps through the track's marker list by index and does not wrap: with three markers and the
// second selected it returns the third, and with the third selected null.
QVTimeMarker* QVHrmvHorizRulerView::getNextTimeMarker()
{
    QVTimeTrack* timeTrack = getTimeTrack();
    KTList* markers = timeTrack ? timeTrack->getTimeMarkers() : nullptr;
    if (!markers || markers->getCount() == 0)
        return nullptr;
    if (!_selectedTimeMarker)
        return static_cast<QVTimeMarker*>(markers->getObjectAtIndex(0));
    const int index = markers->getIndexOfObjectIdenticalTo(_selectedTimeMarker);
    // A negative index means the selected marker is not in the track's list, for instance after it
    // was taken out of it; that case ends in null like the last marker does.
    if (index < 0 || index + 1 >= markers->getCount())
        return nullptr;
    return static_cast<QVTimeMarker*>(markers->getObjectAtIndex(index + 1));
}

QVTimeMarker* QVHrmvHorizRulerView::getPreviousTimeMarker()
{
    QVTimeTrack* timeTrack = getTimeTrack();
    KTList* markers = timeTrack ? timeTrack->getTimeMarkers() : nullptr;
    if (!markers || markers->getCount() == 0)
        return nullptr;
    if (!_selectedTimeMarker)
        return static_cast<QVTimeMarker*>(markers->getObjectAtIndex(markers->getCount() - 1));
    const int index = markers->getIndexOfObjectIdenticalTo(_selectedTimeMarker);
    // Covers two cases at once: index 0, where nothing comes before, and a negative index for a
    // selected marker that is not in the list.
    if (index <= 0)
        return nullptr;
    return static_cast<QVTimeMarker*>(markers->getObjectAtIndex(index - 1));
}

_KTRect QVHrmvHorizRulerView::getMarkerTitleRect(QVTimeMarker* marker)
{
    if (!marker)
        return KTZeroRect;
    // Uses the same rounding as getXCoordForSongTime, so the title starts on a whole pixel. With
    // an anchor of 10, 50 pixels per second and a start at 2.5 the result is trunc(10 + 125 + 0.5)
    // = 135.
    const float x = std::trunc(anchorX() + pixPerSecond() * float(marker->getStartTime()) + 0.5f);
    KTString* title = marker->getTitle();
    // A marker without a title counts as width 0; its rectangle is then still 10 wide and can be
    // hit with the mouse.
    const float width = title ? getTimeMarkerFont()->getSizeOfString(title).width : 0;
    return KTMakeRect(x, getBounds().height - 12, width + 10, 12);
}

// Tests the title rectangles in list order, so where two titles overlap the earlier marker in the
// list is returned.
QVTimeMarker* QVHrmvHorizRulerView::getMarkerForPoint(_KTPoint point)
{
    QVTimeTrack* timeTrack = getTimeTrack();
    KTList* markers = timeTrack ? timeTrack->getTimeMarkers() : nullptr;
    for (int i = 0; markers && i < markers->getCount(); ++i) {
        auto* marker = static_cast<QVTimeMarker*>(markers->getObjectAtIndex(i));
        if (KTPointInRect(point, getMarkerTitleRect(marker)))
            return marker;
    }
    return nullptr;
}

void QVHrmvHorizRulerView::startEditingMarkerTitle(QVTimeMarker* marker)
{
    KTWindow* window = getEffectiveWindow();
    if (!marker || !window)
        return;
    closeMarkerTitleField();
    const _KTRect rect = getMarkerTitleRect(marker);
    // The field becomes a child of the window, not of the ruler, so its origin must be converted
    // to window coordinates. It is 18 high over a title row of 12, and starting (18 - 12) / 2 = 3
    // pixels higher centres it on the title.
    const _KTPoint origin = transformPointToWindow(KTMakePoint(rect.x, rect.y - (18 - rect.height) / 2));
    KTRef<KTTextField> field = KTRef<KTTextField>::adopt(KTNewObject<KTTextField>());
    // Any click elsewhere ends the renaming and takes the field away.
    field->setResignsFirstResponderASAP(true);
    field->setFrame(KTMakeRect(origin.x, origin.y, std::max(100.0f, rect.width + 12), 18));
    field->setFont(KTFont::getSmallSystemFont());
    field->setResponder(this);
    field->setActionName(KTSTR("EditMarkerTitle"));
    field->setTitle(marker->getTitle());
    window->addView(field.get());
    field->startEditing();
    // The local reference gives up its hold when this method returns, so the ruler takes one of
    // its own; closeMarkerTitleField or finishEditingMarkerTitle releases it.
    _markerTitleField = field.get();
    _markerTitleField->retain();
    KTAssign(_editedMarker, marker);
    // Opening the field has the full effect of a selection: where the transport allows it, the
    // play range and the position jump to this marker.
    setSelectedTimeMarker(marker);
}

// Closes an open title field without renaming.
void QVHrmvHorizRulerView::closeMarkerTitleField()
{
    if (!_markerTitleField)
        return;
    // The window may have gone with its views first.
    if (_markerTitleField->getSuperview())
        _markerTitleField->removeFromSuperview();
    KTReleaseAndClear(_markerTitleField);
    KTReleaseAndClear(_editedMarker);
}

void QVHrmvHorizRulerView::finishEditingMarkerTitle(KTTextField* field)
{
    if (!field)
        return;
    // The two local references keep the field and the marker alive after the members are cleared
    // below; both are still needed for the rename, the removal and the undo manager.
    KTRef<KTTextField> keep = KTRef<KTTextField>::retain(field);
    KTRef<QVTimeMarker> marker = KTRef<QVTimeMarker>::retain(_editedMarker);
    // Taken out of the window, the field finishes its editing once more and
    // sends its action again: by then it is no longer the ruler's.
    KTReleaseAndClear(_markerTitleField);
    KTReleaseAndClear(_editedMarker);
    // An empty text ends the editing like any other but leaves the marker's title as it was.
    KTString* text = field->getTitle();
    // The field's text belongs to its editor and may change later; the
    // marker keeps a plain copy, which also compares equal to other titles.
    if (marker && text && text->getLength() > 0)
        marker->setSmartTitle(KTString::createWithString(text));
    if (field->getSuperview())
        field->removeFromSuperview();
    // Renaming is not a step of its own.
    if (KTUndoManager* manager = marker ? marker->getUndoManager() : nullptr)
        manager->clearMethodInvocations();
    // The title field held the keyboard focus, so it is handed back to the document view, and the
    // root view repaints the area the field covered in the window.
    if (KTWindow* window = getEffectiveWindow()) {
        window->getRootView()->setNeedsDisplay();
        if (KTView* view = getDocumentView())
            window->setFirstResponder(view);
    }
    setNeedsDisplay();
}

//==============================================================================
// Actions

void QVHrmvHorizRulerView::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (name && name->isEqualToCString("EditMarkerTitle")) {
        // The ruler's own member is passed rather than the action's sender. When the action
        // arrives a second time during removal the member is already null, and
        // finishEditingMarkerTitle returns at once.
        finishEditingMarkerTitle(_markerTitleField);
        return;
    }
    if (name
        && (name->isEqualToCString("EditTimeDefinitionTempo") || name->isEqualToCString("EditTimeDefinitionNumerator")
            || name->isEqualToCString("EditTimeDefinitionDenominator"))) {
        applyTimeDefinitionField(name, _timeDefinitionField);
        return;
    }
    if (name && name->isEqualToCString("EditTimeTrackAnchor")) {
        applyBarOriginField(_barOriginField);
        return;
    }
    QVHrmvRulerView::handleAction(action);
}

//==============================================================================
// Fields

namespace {

// The field's text as it stands now, kept apart from the field's editor.
KTString* textShownBy(KTTextField* field)
{
    // A field without a title yields the empty string, so callers can compare the result without a
    // null check.
    KTString* title = field->getTitle();
    return title ? title->getImmutableString() : KTString::getEmptyString();
}

// Whether the field ends with another text than it opened with: Escape, or
// ending it without typing, leaves the value as it was.
bool isTextChanged(KTTextField* field, KTString* opening)
{
    // The shown texts are compared, not the numbers behind them. A tempo displayed with fewer
    // decimals than it has is therefore not written back rounded when the user typed nothing.
    // Without a recorded opening text the field counts as changed.
    return !opening || !textShownBy(field)->isEqualTo(opening);
}

} // namespace

_KTRect getEditorRectForTextRect(_KTRect rect)
{
    if (rect.width < 20) {
        // A signature label of 7 by 7 at (120, 4) moves left by floor(13 / 2) = 6 and up by
        // floor(6 / 2) = 3, which gives a field at (114, 1) of 20 by 13. The shift must be
        // computed before the width is overwritten, and likewise for the height.
        rect.x -= std::floor((20 - rect.width) / 2);
        rect.width = 20;
    }
    if (rect.height < 13) {
        rect.y -= std::floor((13 - rect.height) / 2);
        rect.height = 13;
    }
    return rect;
}

namespace {

// Must agree with getRulerWidth, which returns the ruler's height: mouseDown derives the top of
// the locator row from this constant as 32 - 12 = 20, mouseMovedWithoutClick from the method.
constexpr float kEditingRulerHeight = 32;
// Pixels within which a dragged sound start or end sticks to a locator or the bar origin.
constexpr float kStickyPixels = 5;
// How long a press must be held still before the timer starts scrubbing; moving the mouse starts
// it sooner, through mouseMoved.
constexpr double kScrubDelay = 0.3;

// Gives null when the running application is of another class, so callers check the result before
// they use the transport.
QVHarmovaApplication* rulerFamilyApplication() { return dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication()); }

// The locator row's cursor, made for all time rulers on first use.
KTCursor* gLocatorCursor = nullptr;

void releaseLocatorCursor(void*) { KTReleaseAndClear(gLocatorCursor); }

KTCursor* locatorCursor()
{
    if (!gLocatorCursor) {
        KTImage* image = KTImage::imageWithResourceId(1131);
        if (!image)
            return nullptr;
        gLocatorCursor = KTCursor::createWithImageAndHotSpot(image, KTMakePoint(7, 9));
        gLocatorCursor->retain();
        // The global holds its own reference until the task's clean-up handler releases it. The
        // handler also clears the pointer, so a later call would build the cursor again.
        if (KTTask* task = KTTask::getCurrentTask())
            task->registerCleanUpHandler(&releaseLocatorCursor, nullptr);
    }
    return gLocatorCursor;
}

// Turns the arrangement's bar-related locator adaption off while alive.
class LocatorAdaptionPause {
public:
    // The old setting is remembered instead of assuming it was on, so pauses can be nested: the
    // inner one restores false, the outer one the original value. The arrangement must not be null
    // and must outlive the object, which keeps no reference to it.
    explicit LocatorAdaptionPause(QVArrangement* arrangement) : _arrangement(arrangement), _was(arrangement->shouldAdaptLocatorsBarRelated())
    {
        _arrangement->setShouldAdaptLocatorsBarRelated(false);
    }
    ~LocatorAdaptionPause() { _arrangement->setShouldAdaptLocatorsBarRelated(_was); }
    // A copy would restore the setting a second time from its own destructor, possibly while
    // another pause is still in force.
    LocatorAdaptionPause(const LocatorAdaptionPause&) = delete;
    LocatorAdaptionPause& operator=(const LocatorAdaptionPause&) = delete;

private:
    QVArrangement* _arrangement;
    bool _was;
};


} // namespace

// Hit-tests the same label positions for each section in turn and returns the first match. On a
// miss the type is QVTimeDefinitionHitNone and the caller's rectangle is left untouched; both
// out-parameters may be null.
QVBarTimeDefinition* QVHrmvHorizRulerView::getTimeDefinitionAtPoint(_KTPoint point, _KTRect* rect, QVTimeDefinitionHitType* type)
{
    if (type)
        *type = QVTimeDefinitionHitNone;
    QVHrmvView* view = getHrmvView();
    QVTimeTrack* timeTrack = getTimeTrack();
    if (!view || !timeTrack || view->shouldShowSecondsBackground())
        return nullptr;
    const float a = anchorX(), p = view->getPixPerSecond();
    KTList* sections = timeTrack->getBarPositions();
    for (int i = 0; sections && i < sections->getCount(); ++i) {
        auto* section = static_cast<QVBarTimeDefinition*>(sections->getObjectAtIndex(i));
        const float x0 = a + p * float(section->getExternalTime());
        // For a section at x0 = 100 the numerator covers x 120 to 127 and y 4 to 11, the
        // denominator the same columns from y 12 to 19, and the tempo x 135 to 165 and y 7 to 14.
        // They do not overlap, so their order here has no effect within one section.
        const struct {
            _KTRect rect;
            QVTimeDefinitionHitType type;
        } labels[] = {
            {KTMakeRect(x0 + 20, 4, 7, 7), QVTimeDefinitionHitNumerator},
            {KTMakeRect(x0 + 20, 12, 7, 7), QVTimeDefinitionHitDenominator},
            {KTMakeRect(x0 + 35, 7, 30, 7), QVTimeDefinitionHitTempo},
        };
        for (const auto& label : labels)
            if (KTPointInRect(point, label.rect)) {
                if (rect)
                    *rect = label.rect;
                if (type)
                    *type = label.type;
                return section;
            }
    }
    return nullptr;
}

void QVHrmvHorizRulerView::startEditTimeDefinition(QVBarTimeDefinition* section, _KTRect rect, QVTimeDefinitionHitType type)
{
    if (!getDocumentView() || !section || type == QVTimeDefinitionHitNone)
        return;
    const int precision = getTempoFieldPrecision();
    // Only one section field exists at a time; an earlier one must go before its member pointers
    // are overwritten below.
    stopEditTimeDefinition();
    KTRef<KTTextField> field = KTRef<KTTextField>::adopt(KTNewObject<KTTextField>());
    // Like the marker-title field: any click elsewhere ends the editing.
    field->setResignsFirstResponderASAP(true);
    field->setFont(getSignatureFont());
    field->setFrame(getEditorRectForTextRect(rect));
    field->setResponder(this);
    field->setTextAlignment(2);
    if (type == QVTimeDefinitionHitTempo) {
        KTRef<KTNumberFormatter> formatter = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
        formatter->setPrecision(precision);
        // Limits tempo entry to 15 through 480; the value reaches performSetTempo from this field
        // without another range check here.
        formatter->setMinFloatValue(15);
        formatter->setMaxFloatValue(480);
        field->setFormatter(formatter.get());
        field->setFloatValue(float(section->getTempo()));
        field->setActionName(KTSTR("EditTimeDefinitionTempo"));
        field->setRelativeEditingEnabled(true);
    } else if (type == QVTimeDefinitionHitNumerator) {
        field->setFormatter(KTRef<QVSignatureNumFormatter>::adopt(KTNewObject<QVSignatureNumFormatter>()).get());
        field->setIntValue(section->getSignatureNum());
        field->setActionName(KTSTR("EditTimeDefinitionNumerator"));
    } else {
        field->setFormatter(KTRef<QVSignatureDenomFormatter>::adopt(KTNewObject<QVSignatureDenomFormatter>()).get());
        field->setIntValue(section->getSignatureDenom());
        field->setActionName(KTSTR("EditTimeDefinitionDenominator"));
    }
    // Unlike the title field this one is a child of the ruler, so the label's rectangle serves as
    // its frame without conversion.
    addSubview(field.get());
    field->startEditing();
    _timeDefinitionField = field.get();
    _timeDefinitionField->retain();
    // Recorded only after the formatter and the value are set and editing has begun, so it is the
    // text the user really sees at the start.
    KTAssign(_timeDefinitionFieldText, textShownBy(field.get()));
    // A plain pointer without a reference, unlike _editedMarker; it is meant to be used only while
    // the field is open, and stopEditTimeDefinition clears it.
    _editedTimeDefinition = section;
}

void QVHrmvHorizRulerView::stopEditTimeDefinition()
{
    // The section is cleared before the field goes. Should the removal send the field's action
    // once more, applyTimeDefinitionField finds no section and applies nothing twice.
    _editedTimeDefinition = nullptr;
    removeField(&_timeDefinitionField);
}

void QVHrmvHorizRulerView::applyTimeDefinitionField(KTString* name, KTTextField* field)
{
    QVHrmvView* view = getHrmvView();
    // The field may be the sender of the action being handled, and stopEditTimeDefinition drops
    // the ruler's reference to it; this one keeps it alive until the method returns.
    KTRef<KTTextField> keep = KTRef<KTTextField>::retain(field);
    if (view && _editedTimeDefinition && field && isTextChanged(field, _timeDefinitionFieldText)) {
        if (name->isEqualToCString("EditTimeDefinitionTempo"))
            view->performSetTempo(field->getFloatValue(), _editedTimeDefinition, false, true);
        else if (name->isEqualToCString("EditTimeDefinitionNumerator"))
            view->performSetBarNumerator(field->getIntValue(), _editedTimeDefinition);
        else
            view->performSetBarDenominator(field->getIntValue(), _editedTimeDefinition);
    }
    stopEditTimeDefinition();
}

void QVHrmvHorizRulerView::startEditTimeTrackAnchor(_KTRect)
{
    // An open field is removed first, even when the checks below then prevent a new one from
    // opening.
    removeField(&_barOriginField);
    QVTimeTrack* timeTrack = getTimeTrack();
    if (!getHrmvView() || !timeTrack)
        return;
    const float origin = float(timeTrack->getSongTimeForBeatOrigin());
    KTRef<KTTextField> field = KTRef<KTTextField>::adopt(KTNewObject<KTTextField>());
    field->setResignsFirstResponderASAP(true);
    field->setFont(getSignatureFont());
    // Placed just right of the bar origin's handle. With the origin at 2 seconds, 50 pixels per
    // second and an anchor of 10, x is trunc(100 + 10 - 4) + 8 = 114.
    field->setFrame(KTMakeRect(std::trunc(origin * pixPerSecond() + anchorX() - 4) + 8, 2, 50, 16));
    field->setResponder(this);
    // The text is a sample of what can be entered. It is also recorded as the opening text, so
    // closing the field without a change shifts nothing by 8 bars.
    field->setTitle(KTSTR("+8 bars"));
    field->setTextAlignment(2);
    field->setActionName(KTSTR("EditTimeTrackAnchor"));
    addSubview(field.get());
    field->startEditing();
    _barOriginField = field.get();
    _barOriginField->retain();
    KTAssign(_barOriginFieldText, textShownBy(field.get()));
}

void QVHrmvHorizRulerView::stopEditTimeTrackAnchor() { removeField(&_barOriginField); }

void QVHrmvHorizRulerView::applyBarOriginField(KTTextField* field)
{
    QVHrmvView* view = getHrmvView();
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    if (view && timeTrack && field && isTextChanged(field, _barOriginFieldText)) {
        const int bars = field->getIntValue();
        QVBarTimeDefinition* first = timeTrack->getFirstTimeDefinition();
        if (bars != 0 && first) {
            LocatorAdaptionPause pause(arrangement);
            // Bars are converted with the first section's bar length, whatever later sections use:
            // -2 bars of 16 quanta each shift the start by -32 quanta. The pause above lasts
            // through the tempo check, so the locators are not adapted to the shifted bars.
            view->offsetBarStartByQuanta(bars * first->getQuantaPerBar());
            view->checkForTempoChange();
        }
    }
    stopEditTimeTrackAnchor();
}

//==============================================================================
// Mouse

bool QVHrmvHorizRulerView::handleEvent(KTEvent* event)
{
    // Caught ahead of the base class because mouseDown would take a double click in the locator
    // row as a request to set the play range.
    if (event && event->getEventType() == KTMouseDownEvent && event->getMouseButton() == KTPrimaryMouseButton && event->getClickCount() == 2)
        if (QVTimeMarker* marker = getMarkerForPoint(transformPointFromScreen(event->getMouseLocation()))) {
            startEditingMarkerTitle(marker);
            return true;
        }
    return QVHrmvRulerView::handleEvent(event);
}

void QVHrmvHorizRulerView::mouseMovedWithoutClick(_KTPoint point, int)
{
    if (!getDocumentView())
        return;
    if (point.y > getRulerWidth() - 12)
        setCursor(locatorCursor());
    else
        setCursor(QVHrmvView::_cursorForToolMode(0));
}

void QVHrmvHorizRulerView::takeCurrentPosition(double seconds)
{
    // The view moves its position marker and tells the inspectors.
    if (QVHrmvView* view = getHrmvView())
        view->takeCurrentPosition(float(seconds));
}

// The timer passes a bare pointer. It must have been a QVHrmvHorizRulerView pointer when it became
// void*, as it is in mouseDown, for this cast to be valid.
void QVHrmvHorizRulerViewStartScrub(void* ruler) { static_cast<QVHrmvHorizRulerView*>(ruler)->startScrub(); }

void QVHrmvHorizRulerView::startScrub()
{
    // The timer that may be calling here stays kept until the press ends.
    if (!_scrubPending || _isScrubbing)
        return;
    QVHarmovaApplication* application = rulerFamilyApplication();
    QVHrmvView* view = getHrmvView();
    if (!application || !view)
        return;
    // Ordinary playback is ended first, together with the view's play cursor, since scrubbing
    // starts the transport anew in its own mode.
    if (application->isPlaying()) {
        view->_stopPlayCursor();
        application->stop();
    }
    if (KTAudioTimeManager::getTimeManager()->getPlayRangeStartTime()) {
        application->setScrubTime(view->currentPosition());
        application->play(1);
        // Set only once play has been called. While it stays false each mouse movement of the same
        // press tries to start scrubbing again.
        _isScrubbing = true;
    }
}

// Tries its targets in a fixed order: a handle, the locator row, a beat with Option, a section
// label, and last the free ruler, which sets the position and arms scrubbing. The flags set here
// decide what mouseMoved and mouseUp do with the rest of the gesture.
void QVHrmvHorizRulerView::mouseDown(_KTPoint point, int keyFlags, int clickCount)
{
    QVHrmvView* view = getHrmvView();
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    if (!view || !timeTrack)
        return;
    const bool shift = (keyFlags & KTShiftKeyFlag) != 0;
    // Shift wins when both keys are held, so a press moves either the start or the end locator,
    // not both.
    const bool command = (keyFlags & KTCommandKeyFlag) != 0 && !shift;
    const float a = anchorX(), p = view->getPixPerSecond();
    _scrubPending = _playRangeWasDragged = _isDrawingPlayRange = _isMovingBeat = false;
    _mouseDownLocation = point;
    _handleOffset = 0;
    _barOriginDragPixels = 0;
    _barOriginDragX = point.x;
    // Inverts the time-to-pixel mapping: x = 135 with an anchor of 10 and 50 pixels per second is
    // 2.5 seconds.
    _clickedTime = (point.x - a) / p;

    if (checkItemHandlesHit(point)) {
        if (clickCount == 2 && _isDraggingBarOrigin) {
            startEditTimeTrackAnchor(KTZeroRect);
            // The press now belongs to the text field; with the flag left on, moving the mouse
            // would drag the origin as well.
            _isDraggingBarOrigin = false;
        }
        return;
    }
    if (point.y > kEditingRulerHeight - 12) {
        _isDrawingPlayRange = true;
        if (clickCount > 1) {
            view->setPlayRange(keyFlags);
            return;
        }
        if (shift) {
            _isDraggingPlayRangeStart = true;
            setArrangementPlayRangeStartPos(_clickedTime);
            // The position is read back because the arrangement may settle on another time than
            // the one asked for. If 2.5 was clicked and 2.4 comes back, the offset is -0.1, and
            // dragging to 3.0 asks for 2.9, so the locator does not jump.
            _handleOffset = float(arrangement->getArrangementPlayRangeStartPos()) - _clickedTime;
            setNeedsDisplay();
        } else if (command) {
            _isDraggingPlayRangeEnd = true;
            setArrangementPlayRangeEndPos(_clickedTime);
            _handleOffset = float(arrangement->getArrangementPlayRangeEndPos()) - _clickedTime;
            setNeedsDisplay();
        } else {
            // A plain press sets the position at once; the play range changes only if the mouse
            // then moves far enough.
            takeCurrentPosition(_clickedTime);
        }
        return;
    }
    if (view->timeTrackCanBeEditedInHorizontalView() && !view->isNoteAdaptionToTempoDefaultActive() && (keyFlags & KTOptionKeyFlag)) {
        const double beat = timeTrack->getClosestBeatStartForExternalTime(_clickedTime);
        if (std::fabs(float(beat) * p + a - point.x) < 4) {
            _isMovingBeat = true;
            // With this offset getClickedTimePosition returns the beat's own time instead of the
            // spot up to 4 pixels beside it.
            _handleOffset = float(beat) - _clickedTime;
            return;
        }
    }
    QVHarmovaApplication* application = rulerFamilyApplication();
    _KTRect labelRect = KTZeroRect;
    QVTimeDefinitionHitType type = QVTimeDefinitionHitNone;
    QVBarTimeDefinition* section = view->isTempoEditingByMovingBackgroundEnabled() ? getTimeDefinitionAtPoint(point, &labelRect, &type) : nullptr;
    // A press on a section label leaves playback running, so tempo and signature can be edited
    // while listening.
    if (!section && application && application->isPlaying())
        application->stop();
    if (clickCount > 1) {
        _scrubPending = false;
        if (section)
            startEditTimeDefinition(section, labelRect, type);
        else if (application)
            application->play();
        return;
    }
    // A single click on a label does nothing more: the position stays put, and a second click can
    // open the field.
    if (section)
        return;
    _scrubPending = true;
    _isScrubbing = false;
    // A timer left from an earlier press must go before the pointer is overwritten, or it could
    // still fire into the new press.
    releaseScrubTimer();
    _scrubTimer = KTTimer::createWithFunction(&QVHrmvHorizRulerViewStartScrub, this, kScrubDelay, false);
    if (_scrubTimer)
        _scrubTimer->retain();
    takeCurrentPosition(_clickedTime);
}

void QVHrmvHorizRulerView::mouseMoved(_KTPoint point, _KTPoint previousPoint, int keyFlags)
{
    QVHrmvView* view = getHrmvView();
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    if (!view || !timeTrack)
        return;
    const float a = anchorX(), p = view->getPixPerSecond();
    const double t = (point.x - a) / p;
    const double previous = (previousPoint.x - a) / p;
    const bool option = (keyFlags & KTOptionKeyFlag) != 0;
    // Distance is measured on screen, so the sticky range in seconds shrinks as the view is zoomed
    // in: at 50 pixels per second, times less than 0.1 seconds apart stick, at 500 less than 0.01.
    const auto pixelsApart = [&](double u, double v) { return std::fabs((u * p + a) - (v * p + a)) < kStickyPixels; };

    if (_scrubPending) {
        if (!_isScrubbing)
            startScrub();
        if (QVHarmovaApplication* application = rulerFamilyApplication())
            application->setScrubTime(t);
    } else if (_isDraggingPlayRangeStart) {
        setArrangementPlayRangeStartPos(t + _handleOffset);
    } else if (_isDraggingPlayRangeEnd) {
        setArrangementPlayRangeEndPos(t + _handleOffset);
    } else if (_isDraggingSoundStart) {
        double v = t + _handleOffset;
        if (!option) {
            // The start locator takes precedence over the bar origin when both are near. Holding
            // Option turns the sticking off.
            if (pixelsApart(v, arrangement->getArrangementPlayRangeStartPos()))
                v = arrangement->getArrangementPlayRangeStartPos();
            else if (pixelsApart(v, timeTrack->getSongTimeForBeatOrigin()))
                v = timeTrack->getSongTimeForBeatOrigin();
        }
        setArrangementSoundStartTime(v);
        view->setNeedsDisplay();
    } else if (_isDraggingSoundEnd) {
        double v = t + _handleOffset;
        if (!option && pixelsApart(v, arrangement->getArrangementPlayRangeEndPos()))
            v = arrangement->getArrangementPlayRangeEndPos();
        setArrangementSoundEndTime(v);
        view->setNeedsDisplay();
    } else if (_isDrawingPlayRange) {
        // Up to 4 pixels of movement still count as a click. Once passed, the flag stays on for
        // the whole press, so the range can also be drawn back to less than that.
        if (std::fabs(point.x - _mouseDownLocation.x) > 4)
            _playRangeWasDragged = true;
        if (_playRangeWasDragged) {
            // The earlier time is passed first whichever way the mouse goes: a press at 2.5
            // dragged back to 1.5 gives the range 1.5 to 2.5.
            if (point.x < _mouseDownLocation.x)
                arrangement->setArrangementPlayRange(t, _clickedTime, true);
            else
                arrangement->setArrangementPlayRange(_clickedTime, t, true);
        }
    } else if (_isDraggingBarOrigin && view->isBeatSnapActive(keyFlags)) {
        _barOriginDragPixels = point.x - _barOriginDragX;
        const double origin = timeTrack->getSongTimeForBeatOrigin();
        int q = view->getCurrentQuantizeQuanta();
        // A grid of -1 stands for whole bars here and is replaced by the bar length in force at
        // the origin.
        if (q == -1)
            q = timeTrack->getBarQuantaAtTime(origin);
        double snapped = origin;
        const int n = q > 0 ? timeTrack->getQuantaForTime(origin + _barOriginDragPixels / p, q, &snapped) : 0;
        const float d = float((snapped - origin) * p);
        // The origin moves only by at least one full grid step. With the origin at 1.0, 50 pixels
        // per second and 30 pixels dragged, the time asked about is 1.6; if it snaps to 1.5, d is
        // 25, and since 30 exceeds 22 the step is taken.
        if (q > 0 && std::abs(n) >= q && std::fabs(_barOriginDragPixels) > std::fabs(d - 3)) {
            {
                LocatorAdaptionPause pause(arrangement);
                view->offsetBarStartByQuanta(n);
                view->checkForTempoChange();
            }
            // The pixels the origin has moved are taken off the drag, leaving 5 of the 30 in the
            // example. Without this the next movement would apply the same step again.
            _barOriginDragX += d;
            _barOriginDragPixels -= d;
        }
        setNeedsDisplay();
    } else if (_isDraggingBarOrigin) {
        const double origin = timeTrack->getSongTimeForBeatOrigin();
        view->modifyTimeByMovingBeat(origin - _handleOffset, t, !option);
        const double soundStart = arrangement->getSoundStartTime();
        // Tested against the origin as it stands after the move, so it is read again from the time
        // track instead of using the value from above.
        if (!option && pixelsApart(timeTrack->getSongTimeForBeatOrigin(), soundStart))
            timeTrack->setBarOriginTo(soundStart);
    } else if (_isMovingBeat) {
        // Beats are moved in increments, from the last mouse position to the present one, not from
        // where the press began.
        view->modifyTimeByMovingBeat(previous, t, !option);
    }
}

void QVHrmvHorizRulerView::mouseUp(_KTPoint point, int keyFlags)
{
    QVHrmvView* view = getHrmvView();
    QVArrangement* arrangement = getArrangement();
    if (!view || !arrangement)
        return;
    if (_scrubPending) {
        // Releasing the timer here keeps a press shorter than the delay a plain click, with no
        // scrubbing started after the button is up.
        releaseScrubTimer();
        QVHarmovaApplication* application = rulerFamilyApplication();
        if (application && application->isPlaying())
            application->stop();
        _scrubPending = false;
        _isScrubbing = false;
        return;
    }
    // Needs more than one pixel of movement, so a click that only sets a locator is not followed
    // by a snap to the grid.
    if (view->isBeatSnapActive(keyFlags) && std::fabs(point.x - _mouseDownLocation.x) > 1) {
        const int q = view->getCurrentQuantizeQuanta();
        if (_isDraggingPlayRangeStart)
            arrangement->snapArrangementPlayRangeStartPos(q);
        else if (_isDraggingPlayRangeEnd)
            arrangement->snapArrangementPlayRangeEndPos(q);
        else if (_playRangeWasDragged)
            arrangement->snapArrangementPlayRangeLocators(q);
        else if (_isDraggingSoundStart) {
            arrangement->snapSoundStartTime(q);
            view->setNeedsDisplay();
            if (KTUndoManager* manager = arrangement->getUndoManager())
                manager->registerActionName(KTLocale::getUserLocalizedCString("Edit File Range", "EditorWindow"));
        } else if (_isDraggingSoundEnd) {
            arrangement->snapSoundEndTime(q);
            view->setNeedsDisplay();
        }
    }
    _barOriginDragPixels = 0;
    if (_isMovingBeat || _isDraggingBarOrigin) {
        _isMovingBeat = _isDraggingBarOrigin = false;
        // Freely dragging a beat or the origin does not check the tempo on each movement; this one
        // check at the end covers the whole drag.
        view->checkForTempoChange();
        setNeedsDisplay();
    }
}
