// The melody view's tool modes and cursors, its own event handling and mouse
// tracking, the time grid and snap queries, note-group selection rules, the
// undo bracketing of drag edits and the score positions after tempo edits.
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/Inspectors/QVInspector.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "Common/UserInterface/Representations/QVMelodyDisplayRep.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTToolBox.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Graphics/KTCursor.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <limits>

namespace {

// One row per tool mode: the action that selects it (none for the modes
// reached only as the acting tool) and its cursor picture with the hot spot.
struct ToolMode {
    // Null for a mode without an action of its own, so both lookups below test it before reading
    // the string.
    const char* actionName;
    int cursorImage;
    // Hot spot in the picture's own coordinates, handed on to the cursor unchanged.
    float hotX, hotY;
};

// The row number is the tool mode: every lookup here indexes by mode, and the cursor list is built
// in the same order. A new mode therefore needs its row at the position of its enumerator; a row
// in the wrong place would give every later mode the cursor and action of its neighbour.
constexpr ToolMode kToolModes[QVToolModeCount] = {
    {"QVSetSelectToolAction", 1101, 2, 2},
    {nullptr, 1120, 6, 6}, // the navigation key: scrolling hand
    {nullptr, 1117, 6, 6}, // navigation and zoom keys: zoom
    {"QVSetNoteSeparationToolAction", 1102, 7, 7},
    {"QVSetSegmentSeparationToolAction", 1115, 7, 7},
    {"QVSetRhythmNoteSeparationToolAction", 1102, 7, 7},
    {"QVSetEditPitchToolAction", 1103, 7, 7},
    {"QVSetCorrectDetectedPitchToolAction", 1103, 7, 7},
    {"QVSetPitchAlignToolAction", 1104, 7, 7},
    {"QVSetPitchWideAlignToolAction", 1123, 7, 7},
    {"QVSetEditTimeToolAction", 1108, 8, 8},
    {"QVSetEditTimeStretchToolAction", 1113, 7, 7},
    {"QVSetEditQuantizeToolAction", 1119, 7, 7},
    {"QVSetEditTimeHandleToolAction", 1112, 7, 7},
    {"QVSetEditFormantToolAction", 1110, 7, 7},
    {nullptr, 1124, 7, 7},
    {"QVSetEditAmplitudeToolAction", 1105, 7, 7},
    {"QVSetEditMuteToolAction", 1100, 7, 7},
    {"QVSetEditPitchAssignmentToolAction", 1111, 7, 7},
    {"QVSetCorrectPitchCenterToolAction", 1114, 7, 7},
    {nullptr, 1106, 7, 7},
    {nullptr, 1107, 7, 7},
    {nullptr, 1107, 7, 7},
    {nullptr, 1106, 7, 7},
    {nullptr, 1106, 7, 7},
    {nullptr, 1106, 7, 7},
    {nullptr, 1106, 7, 7},
    {nullptr, 1106, 7, 7},
    {nullptr, 1116, 7, 7},
    {nullptr, 1106, 7, 7},
    {nullptr, 1106, 7, 7},
    {"QVSetEditPitchTransitionToolAction", 1109, 7, 7},
    {"QVSetEditFormantTransitionToolAction", 1109, 7, 7},
    {"QVSetEditAmpTransitionToolAction", 1109, 7, 7},
    {"QVSetEditScoreTimeToolAction", 1127, 7, 2},
    {"QVSetDefineScoreTimeToolAction", 1126, 7, 2},
    {nullptr, 1106, 7, 7},
    {nullptr, 1106, 7, 7},
    {"QVSetAssignScoreNoteToolAction", 1119, 7, 7},
    {"QVSetMoveNoteAnchorToolAction", 1125, 3, 7},
    {nullptr, 1106, 7, 7},
    {"QVSetPlayAlgoToolAction", 1122, 2, 2},
    {"QVSetMidiSendToolAction", 1128, 2, 2},
    {"QVSetCorrectDefinitionToolAction", 1101, 2, 2},
};

// The cursors of the modes, made the first time any melody view asks.
KTList* gToolCursors = nullptr;

// Pixels one step of the dynamic grid must at least cover while dragging.
constexpr double kMinimumPixelsPerGridStep = 6;

// Compares position by position, so the same types in another order count as different.
bool sameTypes(KTList* a, KTList* b)
{
    // Equal counts also make each index of the loop valid in both lists.
    if (a->getCount() != b->getCount())
        return false;
    for (int i = 0; i < a->getCount(); ++i)
        if (!a->getObjectAtIndex(i)->isEqualTo(b->getObjectAtIndex(i)))
            return false;
    return true;
}

} // namespace

// Runs when the task ends.
void _QVHrmvViewReleaseClassObjects(void*) { KTReleaseAndClear(gToolCursors); }

//==============================================================================
// Tool modes

KTCursor* QVHrmvView::_cursorForToolMode(int mode)
{
    // Checked before the cached list is read, because the mode is used directly as its index.
    // Callers may get null for a mode outside the table.
    if (mode < 0 || mode >= QVToolModeCount)
        return nullptr;
    if (gToolCursors)
        return static_cast<KTCursor*>(gToolCursors->getObjectAtIndex(mode));
    // The table is kept only once every picture loaded: cursors made before
    // the application's resources can be found are not kept for later.
    KTList* cursors = KTNewObject<KTList>();
    // One picture that fails to load turns this false for good, yet the loop goes on, so that the
    // list has an entry for every mode and the index at the end is valid.
    bool complete = true;
    for (const ToolMode& tool : kToolModes) {
        KTImage* image = KTImage::imageWithResourceId(tool.cursorImage);
        complete = complete && image;
        cursors->addObject(KTCursor::createWithImageAndHotSpot(image, KTMakePoint(tool.hotX, tool.hotY)));
    }
    // KTNewObject leaves this function owning the list. A complete one passes to gToolCursors and
    // is released when the task ends; an incomplete one is autoreleased, which keeps it alive long
    // enough to return a cursor from it, and the next call tries again.
    if (complete)
        gToolCursors = cursors;
    else
        cursors->autorelease();
    return static_cast<KTCursor*>(cursors->getObjectAtIndex(mode));
}

// Gives null for a mode out of range as well as for one that has no action, so callers can't tell
// the two apart.
KTString* QVHrmvView::getActionNameForToolMode(int mode)
{
    if (mode < 0 || mode >= QVToolModeCount || !kToolModes[mode].actionName)
        return nullptr;
    return KTString::createStaticWithConstCString(kToolModes[mode].actionName);
}

// The inverse of getActionNameForToolMode. Names are unique in the table, so a name leads back to
// exactly one mode; null or an unknown name gives -1.
int QVHrmvView::getToolModeForActionName(KTString* name)
{
    if (!name)
        return -1;
    for (int mode = 0; mode < QVToolModeCount; ++mode)
        if (kToolModes[mode].actionName && name->isEqualToCString(kToolModes[mode].actionName))
            return mode;
    return -1;
}

// Switches the chosen tool. The old mode's properties are reset first, then the representation
// types are rebuilt for the new mode, then the new mode's properties are applied; the helpers read
// members set at the top, so the order matters.
void QVHrmvView::_setToolMode(int mode, KTString* actionName)
{
    // Choosing the current mode again does nothing, even with another action name, so the
    // remembered previous tool is not overwritten by the current one.
    if (mode == _toolMode)
        return;
    const int oldMode = _toolMode;
    _previousToolMode = _toolMode;
    // Must come before _toolActionName takes the new name, or the previous name would be lost.
    KTAssign(_previousToolActionName, _toolActionName);
    _toolMode = _chosenToolMode = mode;
    KTAssign(_toolActionName, actionName);

    // A copy, because _updateSubrepTypes() works on _subrepTypes itself; the comparison below
    // needs the contents from before the switch.
    KTRef<KTList> oldTypes = KTRef<KTList>::retain(KTList::createWithList(_subrepTypes));
    _resetToolModeProperties(_currentMelodyRep, oldMode, mode, oldMode);
    _updateSubrepTypes();
    // The flag is only raised here, so a change noted earlier and not yet dealt with survives a
    // switch that keeps the types.
    if (!sameTypes(oldTypes.get(), _subrepTypes))
        _subrepTypesChanged = true;
    setCursor(_cursorForToolMode(mode));
    _updateToolModeProperties(mode, oldMode, mode, oldMode);
    checkTimeDisplayMode();
    setInspectorForCurrentTool();
    // Without an action name the tool box keeps its selection, but the indices are read again
    // either way so that they match what it shows.
    if (_toolBox) {
        if (actionName)
            _toolBox->selectToolWithActionName(actionName);
        _selectedToolIndex = _toolBox->indexOfSelectedTool();
        _selectedSubtoolIndex = _toolBox->indexOfSelectedSubtool();
    }
    setNeedsDisplay();
}

// Runs the same reset, rebuild and apply sequence as a tool change, with the current mode as both
// old and new. Cursor, inspector and previous tool stay as they are.
void QVHrmvView::displayOptionsChanged()
{
    _resetToolModeProperties(_currentMelodyRep, _toolMode, _toolMode, _toolMode);
    _updateSubrepTypes();
    _updateToolModeProperties(_toolMode, _toolMode, _toolMode, _toolMode);
    setNeedsDisplay();
}

// Tools listed here work on the single note, so a click must not extend to its group. A mode not
// listed, including a new one, allows groups.
bool QVHrmvView::toolAllowsNoteGroupSelection(int mode)
{
    switch (mode) {
    case QVNoteSeparationTool:
    case QVSegmentSeparationTool:
    case QVCorrectDetectedPitchTool:
    case QVEditQuantizeTool:
    case QVEditPitchAssignmentTool:
    case QVCorrectPitchCenterTool:
    case QVAssignScoreNoteTool:
        return false;
    default:
        return true;
    }
}

// Both the tool and the general setting must agree; either one alone can turn group selection off.
bool QVHrmvView::shouldSelectNoteGroups() { return toolAllowsNoteGroupSelection(_toolMode) && shouldGenerallySelectNoteGroups(); }

bool QVHrmvView::shouldGenerallySelectNoteGroups() { return shouldGenerallySelectNoteGroupsSetting(); }

bool QVHrmvView::isInDefineOrEditScoreTimeMode()
{
    // Tempo editing by moving the background counts as score time editing whichever tool is
    // chosen.
    return _tempoEditingByMovingBackgroundEnabled || _toolMode == QVEditScoreTimeTool || _toolMode == QVDefineScoreTimeTool;
}

bool QVHrmvView::isInAnyMelodyDefinitionMode() { return _isInAdvancedMelodyDefinitionMode || isInSimpleMelodyDefinitionMode(); }

//==============================================================================
// Events

void QVHrmvView::setRootCursorToViewCursor()
{
    if (KTRootView* root = getRootView())
        root->setCurrentCursor(getCursor());
}

bool QVHrmvView::handleEvent(KTEvent* event)
{
    if (!event)
        return false;
    // Any event stops a running autoscroll. This comes before the root view test so that the timer
    // also ends when the view has left its window; it is invalidated before the reference is
    // dropped, so that it can't fire again.
    if (_dragAutoscrollTimer) {
        _dragAutoscrollTimer->invalidate();
        KTReleaseAndClear(_dragAutoscrollTimer);
    }
    if (!getRootView())
        return false;
    const int flags = event->getKeyFlags();
    switch (event->getEventType()) {
    case KTMouseDownEvent:
        // A secondary click or a Control click opens the tool box as a menu. Without a tool box
        // the event is reported as unhandled and doesn't start a drag.
        if (event->getMouseButton() == KTSecondaryMouseButton || (flags & KTControlKeyFlag)) {
            KTToolBox* toolBox = getToolBox();
            if (!toolBox)
                return false;
            // Holds the view while the menu is open, in case something done from it lets go of the
            // view.
            KTRef<QVHrmvView> keep = KTRef<QVHrmvView>::retain(this);
            toolBox->popUpWithMouseDownEvent(nullptr, event);
            return true;
        }
        trackMouse(event);
        return true;
    case KTMouseMovedEvent:
        // Moves with a button held go to the base class; only free movement updates the cursor
        // here. Drags begun in this view get their moves inside trackMouse().
        if (event->getMouseButton() != KTNoMouseButton)
            break;
        mouseMovedWithoutClick(transformPointFromScreen(event->getMouseLocation()), flags);
        return true;
    case KTKeyDownEvent:
    case KTKeyRepeatEvent: {
        // The view's own keys come first, and the base class sees only what they leave.
        bool handled = handleKeyDown(event->getEnteredString(), flags);
        if (!handled)
            handled = TZRepresentationView::handleEvent(event);
        setRootCursorToViewCursor();
        return handled;
    }
    case KTKeyModifiersChangedEvent: {
        handleKeyModifierChangedEvent(event);
        KTWindow* window = getEffectiveWindow();
        // The pointer hasn't moved, but the modifiers can change the acting tool, so the cursor is
        // worked out again at the last known mouse position. Only the key window does so.
        if (window && window->isKeyWindow())
            mouseMovedWithoutClick(transformPointFromScreen(KTEvent::getLastMouseLocation()), flags);
        setRootCursorToViewCursor();
        return true;
    }
    case KTMouseWheelEvent:
        // The wheel zooms only while both keys are held; otherwise the base class handles it.
        if (navigationModeKeyPressed(flags) && zoomModeKeyPressed(flags)) {
            zoomWheeled(transformPointFromScreen(event->getMouseLocation()), float(event->getMouseWheelDelta()));
            return true;
        }
        break;
    default:
        break;
    }
    return TZRepresentationView::handleEvent(event);
}

// Runs a whole drag in its own event loop and returns when it is over. Every way out, be it button
// release, abort or no further event, calls mouseUp() exactly once, so whatever mouseDown() began
// can be ended there.
void QVHrmvView::trackMouse(KTEvent* event)
{
    // The handlers run arbitrary edits, so the view keeps itself alive until the loop has ended.
    KTRef<QVHrmvView> keep = KTRef<QVHrmvView>::retain(this);
    // Cleared before mouseDown(), so that mouseDown() itself can set it; the loop is then skipped
    // and mouseUp() follows at once at the press position.
    _abortsMouseTracking = false;
    _KTPoint last = transformPointFromScreen(event->getMouseLocation());
    int lastFlags = event->getKeyFlags();
    mouseDown(last, lastFlags, event->getClickCount());
    while (!_abortsMouseTracking) {
        KTEvent* next = getNextEvent();
        if (!next)
            break;
        const _KTPoint screen = next->getMouseLocation();
        switch (next->getEventType()) {
        case KTMouseMovedEvent:
            // The handler gets the new point and the one before it, both in view coordinates.
            mouseMoved(transformPointFromScreen(screen), last, next->getKeyFlags());
            // The handler may have scrolled the view under the mouse.
            last = transformPointFromScreen(screen);
            lastFlags = next->getKeyFlags();
            break;
        case KTKeyModifiersChangedEvent:
            handleKeyModifierChangedEvent(next);
            break;
        case KTMouseUpEvent:
            // The return below skips the cursor update at the end of the loop, so it is done here.
            setRootCursorToViewCursor();
            mouseUp(transformPointFromScreen(screen), next->getKeyFlags());
            return;
        default:
            break;
        }
        setRootCursorToViewCursor();
    }
    // Reached on an abort or when no event comes: the drag ends at the last known position, since
    // there is no release event to take one from.
    mouseUp(last, lastFlags);
}

void QVHrmvView::mouseMovedWithoutClick(_KTPoint point, int keyFlags)
{
    if (!shouldChangeToolModeDependingOnRepresentationHitPosition())
        return;
    // Starts from the chosen tool, so that empty background shows that tool's own cursor.
    int mode = _toolMode;
    // The navigation key wins over anything under the pointer, and works without a current melody.
    if (navigationModeKeyPressed(keyFlags)) {
        mode = zoomModeKeyPressed(keyFlags) ? QVZoomTool : QVScrollTool;
    } else {
        if (!_currentMelodyRep)
            return;
        TZDisplayRep* hit = nullptr;
        if (isPointInRangeOfMelodyRep(point, dynamic_cast<QVMelodyDisplayRep*>(_currentMelodyRep)))
            hit = _currentMelodyRep->getRepresentationOfTypesAtPoint(_hitSubrepTypes, point);
        // With nothing hit, only tempo editing asks further, for a nearby beat line. At 100 pixels
        // per second and an anchor of 50, a beat at 2 s lies at 250: the select tool at 253 shows
        // the tempo cursor, at 254 its own.
        if (hit)
            mode = getActualUsedToolMode(_toolMode, hit, point, keyFlags);
        else if (_tempoEditingByMovingBackgroundEnabled)
            mode = getActualUsedToolMode(_toolMode, nullptr, point, keyFlags);
    }
    KTCursor* cursor = _cursorForToolMode(mode);
    // Comparing pointers is enough, as the cached list hands out the same cursor for a mode each
    // time.
    if (cursor != getCursor())
        setCursor(cursor);
}

//==============================================================================
// Time display, grid and snap

void QVHrmvView::setTimeDisplayMode(int mode)
{
    // Stored before the notification is posted, since observers are called at once and may ask for
    // the mode.
    _timeDisplayMode = mode;
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("QVTimeDisplayModeChangedNotification"), this, nullptr, KTPostNow);
    checkTimeDisplayMode();
}

// The musical grid is off in a seconds or SMPTE display, except for the
// tools that work on score time.
bool QVHrmvView::gridConditionHolds()
{
    // Any display mode other than 1 or 2 keeps the grid, whatever the tool.
    if (_timeDisplayMode != 1 && _timeDisplayMode != 2)
        return true;
    if (_tempoEditingByMovingBackgroundEnabled)
        return true;
    switch (_toolMode) {
    case QVEditQuantizeTool:
    case QVEditScoreTimeTool:
    case QVDefineScoreTimeTool:
    case QVAssignScoreNoteTool:
    case QVMoveNoteAnchorTool:
        return true;
    default:
        return false;
    }
}

// 0 stands for no grid. The stored setting comes through unconverted, so callers must be ready for
// -1 as well.
int QVHrmvView::getCurrentQuantizeQuanta() { return gridConditionHolds() ? _quantizeQuanta : 0; }
int QVHrmvView::getDisplayGridQuanta() { return gridConditionHolds() ? _quantizeQuanta : 0; }
bool QVHrmvView::shouldShowSecondsBackground() { return !gridConditionHolds(); }

int QVHrmvView::getPreferredAssignQuantaSize()
{
    // 0 tells the caller that the grid gives no preferred size. Otherwise -1 becomes 3072, one
    // quarter, and a setting such as 768 passes unchanged.
    if (!visibleGridDeterminesPreferredAssignQuantaSize() || !gridConditionHolds())
        return 0;
    return _quantizeQuanta == -1 ? 3072 : _quantizeQuanta;
}

bool QVHrmvView::isBeatSnapDefaultActive()
{
    if (!gridConditionHolds())
        return false;
    // While grid and snap are independent, the separate switch decides; where they are tied, any
    // grid other than 0 means snap.
    return visibleGridAndBeatSnapAreIndependent() ? _beatSnapActive : _quantizeQuanta != 0;
}

bool QVHrmvView::isBeatSnapActive() { return isBeatSnapDefaultActive(); }
// Option suspends the snap while held; it can't turn on a snap that is off.
bool QVHrmvView::isBeatSnapActive(int keyFlags) { return (keyFlags & KTOptionKeyFlag) ? false : isBeatSnapDefaultActive(); }
bool QVHrmvView::isScaleSnapDefaultActive() { return false; }
bool QVHrmvView::isScaleSnapActive() { return isScaleSnapDefaultActive(); }
bool QVHrmvView::isNoteAdaptionToTempoActive() { return isNoteAdaptionToTempoDefaultActive(); }
bool QVHrmvView::verticalRulerReflectsScaleSnapState() { return false; }
bool QVHrmvView::horizontalRulerReflectsBeatSnapState() { return true; }
bool QVHrmvView::visibleGridAndBeatSnapAreIndependent() { return true; }
bool QVHrmvView::visibleGridDeterminesPreferredAssignQuantaSize() { return true; }
bool QVHrmvView::supportsBarQuantize() { return true; }
bool QVHrmvView::displaysTempoAndSignature() { return true; }

bool QVHrmvView::verticalRulerShowsActiveScaleButtons()
{
    // The first condition governs: as long as verticalRulerReflectsScaleSnapState() returns false,
    // the buttons stay inactive even in the pitch assignment tool.
    return verticalRulerReflectsScaleSnapState() && (isScaleSnapDefaultActive() || _toolMode == QVEditPitchAssignmentTool);
}

// The step for dragging: finer than the visible grid where there's room, coarser when zoomed out.
// 0 means no snapping.
int QVHrmvView::getDynamicQuantizeQuanta(int keyFlags)
{
    if (visibleGridAndBeatSnapAreIndependent() && !isBeatSnapActive(keyFlags))
        return 0;
    // A quarter has 3072 quanta. Settings divisible by 3 are split in four and the others in two:
    // 1536 becomes 384, while the triplet 1024 becomes 512. A setting of -1 uses whole quarters
    // and 0 uses 768. Very small settings can shift down to 0.
    int q = _quantizeQuanta;
    if (q == -1)
        q = 3072;
    else if (q == 0)
        q = 768;
    else if (q > 0)
        q = q % 3 == 0 ? q >> 2 : q >> 1;
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    // Without a time track there is no pixel width to test, so the step is returned as it stands.
    if (!timeTrack || q == 0)
        return q;
    // Width of one step on screen, using the tempo at time 0 for the whole view. With a quarter of
    // 0.5 s, 100 pixels per second and q = 192, a step is 3.125 pixels; one doubling gives 6.25
    // and q = 384, which is wide enough.
    double pixels = timeTrack->getQuarterBeatDurationAtTime(0) / (3072.0 / q) * _pixPerSecond;
    // A quarter of no length or a scale of 0 gives no pixels to double, and
    // doubling beyond the integer range would wrap.
    while (pixels < kMinimumPixelsPerGridStep && pixels > 0 && q <= std::numeric_limits<int>::max() / 2) {
        pixels *= 2;
        q *= 2;
    }
    return q;
}

//==============================================================================
// Selection

bool QVHrmvView::setSelectedRepresentation(TZDisplayRep* representation)
{
    TZDisplayRep* previous = _currentMelodyRep;
    const bool changed = TZRepresentationView::setSelectedRepresentation(representation);
    // Read back from the base class rather than taken from the argument, and done even when
    // nothing changed, so that the member agrees with the actual selection.
    _currentMelodyRep = getSelectedRepresentation();
    if (!changed)
        return false;
    // The reset goes to the representation being left; the update after it works with the new one.
    _resetToolModeProperties(previous, _toolMode, _toolMode, _toolMode);
    _updateSubrepTypes();
    _updateToolModeProperties(_toolMode, _toolMode, _toolMode, _toolMode);
    setInspectorForCurrentTool();
    if (representation)
        _updateToneScaleDisplay();
    // Posted last, so that observers find types, tool properties and inspector already switched.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("CurrentMelodySelectionDidChangeNotification"), this, nullptr, KTPostNow);
    return true;
}

void QVHrmvView::_updateToneScaleDisplay()
{
    // The panel shows, and edits, the scale of the melody being edited.
    TZToneScaleController* panel = TZToneScaleController::si();
    TZToneScale* scale = getCurrentToneScale();
    // Setting the scale is avoided when the panel has it already. With no scale at hand, the panel
    // keeps its own and only redraws.
    if (scale && panel->currentScale() != scale)
        panel->setCurrentScale(scale);
    else
        panel->displayCurrentScale();
}

void QVHrmvView::selectItems(KTList* items, bool deselectFirst)
{
    if (!_currentMelodyRep)
        return;
    // Null items together with deselectFirst simply clear the selection.
    if (deselectFirst)
        _currentMelodyRep->deselectAllSubRepresentations();
    if (items)
        _currentMelodyRep->selectRepsOfTypesForItems(_hitSubrepTypes, items);
    updateInspectors(false);
}

void QVHrmvView::selectSingleNote(QVMelodyNote* note)
{
    if (!_currentMelodyRep || !note)
        return;
    // Takes the whole group only if tool and setting allow it and the note belongs to one; if no
    // group list comes back, the note is selected alone.
    KTList* items = shouldSelectNoteGroups() && note->isNoteGroupMember() ? note->getContainingNoteGroup() : nullptr;
    selectItems(items ? items : KTList::createWithObjects(note, nullptr), true);
}

// True only if each note's successor in the melody is the next entry, so the list must be in
// melody order without gaps: for A, B, C in the melody, A and B pass, but A and C or B and A fail.
// Fewer than two notes give false.
bool QVHrmvView::areNotesSubsequent(KTList* notes)
{
    if (!notes || notes->getCount() < 2)
        return false;
    for (int i = 0; i + 1 < notes->getCount(); ++i)
        if (static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i))->nextNoteInMelody() != notes->getObjectAtIndex(i + 1))
            return false;
    return true;
}

void QVHrmvView::updateInspectors(bool flag)
{
    // The tool inspector is the view's own; the window controller refreshes
    // its buttons and the panes it installed.
    if (auto* inspector = dynamic_cast<QVInspector*>(_currentInspector))
        inspector->updateControls(flag);
    if (QVHrmvViewController* controller = getHrmvViewController())
        controller->updateControls(flag);
}

void QVHrmvView::showAlert(const char* title, const char* message)
{
    if (KTApplication* application = KTApplication::getApplication())
        application->runAlertPanel(KTLocale::getUserLocalizedCString(title, "Melody"),
            KTLocale::getUserLocalizedCString(message, "Melody"), KTLocale::getUserLocalizedCString("OK", "Melody"), nullptr,
            nullptr);
}

// A missing source wave counts as having no separations. On false the user has already been told,
// so the caller only has to stop.
bool QVHrmvView::checkForValidNoteSeparations(QVSourceWave* sourceWave)
{
    KTList* separations = sourceWave ? sourceWave->getNoteSeparations() : nullptr;
    if (separations && separations->getCount() > 0)
        return true;
    showAlert("Note Separations",
        "No Data for Re-Separation available! This Audio File has probably been Detected by an older Harmova Version.");
    updateInspectors(true);
    return false;
}

//==============================================================================
// Undo bracketing of drag edits

void QVHrmvView::editingStarted(QVMelody* melody, bool notifiesMelody, bool melodyFlag)
{
    // Cleared first, so that a drag that doesn't notify its melody leaves nothing for
    // editingFinished() to close.
    _editedMelody = nullptr;
    if (notifiesMelody && melody) {
        melody->editingStarted(melodyFlag);
        _editedMelody = melody;
    }
    _isDragEditing = true;
}

// Closes what editingStarted() opened and calls the melody only if it was notified at the start.
// Returns that melody, or null.
QVMelody* QVHrmvView::editingFinished()
{
    QVMelody* melody = _editedMelody;
    if (melody)
        melody->editingFinished();
    _editedMelody = nullptr;
    _isDragEditing = false;
    return melody;
}

// With freeze false this only names the action; it doesn't lift an earlier freeze, which takes
// freezeInvocations(false).
void QVHrmvView::setActionNameAndFreezeInvocations(KTString* name, bool freeze)
{
    QVArrangement* arrangement = getArrangement();
    KTUndoManager* manager = arrangement ? arrangement->getUndoManager() : nullptr;
    if (!manager)
        return;
    manager->registerActionName(name);
    if (freeze)
        manager->freezeMethodInvocations();
}

void QVHrmvView::freezeInvocations(bool freeze)
{
    QVArrangement* arrangement = getArrangement();
    KTUndoManager* manager = arrangement ? arrangement->getUndoManager() : nullptr;
    if (!manager)
        return;
    if (freeze)
        manager->freezeMethodInvocations();
    else
        manager->unfreezeMethodInvocations();
}

//==============================================================================
// Tempo edits and score positions

bool QVHrmvView::offsetBarStartByQuanta(int quanta)
{
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    if (!timeTrack)
        return false;
    // The changed bar definitions pile up over the steps of a drag until checkForTempoChange()
    // handles them. The test by identity keeps a bar moved by several steps from being entered
    // twice.
    if (KTList* changed = timeTrack->offsetByQuanta(quanta))
        for (int i = 0; i < changed->getCount(); ++i)
            if (!_changedBarDefinitions->containsObjectIdenticalTo(changed->getObjectAtIndex(i)))
                _changedBarDefinitions->addObject(changed->getObjectAtIndex(i));
    _adaptSizeToContent();
    return true;
}

// Settles the bar changes gathered so far. With none pending it reports success without touching
// any melody.
bool QVHrmvView::checkForTempoChange()
{
    if (_changedBarDefinitions->getCount() == 0)
        return true;
    getDocument_arrangementTimeScaleChanged();
    // The melodies get a copy, so a change to the member list during their work can't disturb
    // them.
    KTRef<KTList> definitions = KTRef<KTList>::retain(KTList::createWithList(_changedBarDefinitions));
    bool result = true;
    // Either the notes move to follow the new tempo, or they stay and their score positions are
    // found anew. The score time tool forces the first, judged by the chosen tool rather than the
    // acting one.
    if (isNoteAdaptionToTempoActive() || _chosenToolMode == QVEditScoreTimeTool)
        result = adaptAllMelodiesToChangedScoreTime(nullptr, true, definitions.get());
    else
        findAllMelodiesScorePositions(definitions.get());
    // Cleared even if a melody reported failure, so the same changes aren't applied again next
    // time.
    _changedBarDefinitions->removeAllObjects();
    return result;
}

bool QVHrmvView::adaptAllMelodiesToChangedScoreTime(QVMelody* melody, bool flag, KTList* definitions)
{
    QVArrangement* arrangement = getArrangement();
    if (!arrangement)
        return false;
    // Optional extra step for one melody before the common pass; checkForTempoChange() passes null
    // and skips it.
    if (melody)
        melody->adaptAllNotesToScoreUsingOriginal();
    // In the loop the call stands before the && so that every melody is adapted even after one has
    // failed; the result is true only if all succeeded.
    bool result = true;
    if (KTList* melodies = arrangement->getNonEmptyMelodies())
        for (int i = 0; i < melodies->getCount(); ++i)
            result = static_cast<QVMelody*>(melodies->getObjectAtIndex(i))->adaptNotesToScorePositionForBarDefRange(flag, definitions)
                && result;
    return result;
}

void QVHrmvView::findAllMelodiesScorePositions(KTList* definitions)
{
    QVArrangement* arrangement = getArrangement();
    if (!arrangement)
        return;
    // Asked once, so all melodies use the same size; it is 0 when the grid is off.
    const int quanta = getPreferredAssignQuantaSize();
    if (KTList* melodies = arrangement->getNonEmptyMelodies())
        for (int i = melodies->getCount() - 1; i >= 0; --i)
            static_cast<QVMelody*>(melodies->getObjectAtIndex(i))->findCurrentScoreNotePositionsForBarDefRange(definitions, quanta);
    // The score positions just changed, so the representations drawn from them are marked invalid
    // in the current melody.
    if (_currentMelodyRep)
        _currentMelodyRep->invalidateSubrepsOfType(TZInvalidAll, TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteQuantRepType));
}

// False means only that there is no arrangement. In a melody definition mode the call succeeds but
// leaves the notes alone.
bool QVHrmvView::takeToneScaleFromArrangement(TZToneScale* scale)
{
    QVArrangement* arrangement = getArrangement();
    if (!arrangement)
        return false;
    if (isInAnyMelodyDefinitionMode())
        return true;
    if (arrangement->toneScaleChangesWillChangeAllNotes())
        setAllArrangementNotesToArrangementToneScale(scale);
    return true;
}
