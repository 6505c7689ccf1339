// The melody view base: its life, the way to its arrangement, the time
// geometry, zoom, scrolling and the hooks the concrete views fill in.
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"

#include "Common/UserInterface/Representations/TZDisplayRep.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Controls/KTToolBox.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRulerView.h"
#include "KTUserInterface/Windows/KTWindow.h"

KT_IMPLEMENT_CLASS(QVHrmvView, TZRepresentationView)

namespace {

// Room kept before the first bar start, and where a scrolled-to time lands
// from the edge it is aligned to.
constexpr float kMinimumWidthBeforeZero = 500;
constexpr float kScrollMargin = 36;
// Zoom steps: a directional step is √2 (or its inverse); a wheel step 3.3 %.
constexpr float kZoomInFactor = 1.4142136f;
constexpr float kZoomOutFactor = 0.70710700f;
constexpr float kWheelZoomPerStep = 0.033f;

// What every melody view shares; set from the application's menu and preferences.
bool gFollowsPositionMarker = false;
QVHrmvViewFollowMode gFollowMode = 0;
bool gSelectsNoteGroups = false;
bool gMelodyViewCleanUpRegistered = false;

} // namespace

void _QVHrmvViewReleaseClassObjects(void*);

QVHrmvView::QVHrmvView()
{
    // These arrays have no initialiser in the class, so they must be filled before anything reads
    // them. The value -1 is also what getLastMidiNoteNumber answers for an entry outside 0 to 16.
    for (int i = 0; i < 17; ++i) {
        _lastMidiNoteNumbers[i] = -1;
        _lastMidiNoteOffTimes[i] = 0;
    }
    // The handler is registered at most once, however many views are made. The flag is set only
    // when there is a current task, so a view made without one leaves the registration to the next
    // view.
    if (!gMelodyViewCleanUpRegistered) {
        if (KTTask* task = KTTask::getCurrentTask()) {
            task->registerCleanUpHandler(&_QVHrmvViewReleaseClassObjects, nullptr);
            gMelodyViewCleanUpRegistered = true;
        }
    }
}

void QVHrmvView::initObject()
{
    // The base comes first here and last in releaseObjects, so the base part exists for as long as
    // this class's objects do.
    TZRepresentationView::initObject();
    // Both action names start on the select tool to match _toolMode and _previousToolMode, which
    // start at 0, the select tool. A name and its mode have to change together.
    KTAssign(_toolActionName, KTSTR("QVSetSelectToolAction"));
    KTAssign(_previousToolActionName, KTSTR("QVSetSelectToolAction"));
    _subrepTypes = KTNewObject<KTList>();
    _hitSubrepTypes = KTNewObject<KTList>();
    _changedBarDefinitions = KTNewObject<KTList>();
    _recordedPitchPositions = KTNewObject<KTList>();
    _followingDisabledBeforeToolBox = false;

    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences()) {
        _makesGroupOnTrillOrSlideSeparation = preferences->getBoolValueForKey(KTSTR("QVShouldMakeGroupOnTrillOrSlideSeparation"));
        // The cast yields null both for a missing entry and for one that is not a number; the
        // display mode then keeps its initial 0.
        if (auto* mode = dynamic_cast<KTNumber*>(preferences->getObjectForKey(KTSTR("NewArrangementBackgroundShowsBarsAndBeats"))))
            _timeDisplayMode = mode->getIntValue();
        // The entry's presence is tested first because a missing one must leave the member's
        // default (snap on) alone, not be read as false.
        if (preferences->getObjectForKey(KTSTR("NewArrangementBeatSnapActive")))
            _beatSnapActive = preferences->getBoolValueForKey(KTSTR("NewArrangementBeatSnapActive"));
        // The stored value is a plain switch while the member is a mode: on becomes 3, off becomes
        // 0. Without an entry the default 3 stays.
        if (preferences->getObjectForKey(KTSTR("NewArrangementPitchSnapActive")))
            _noteSnapMode = preferences->getBoolValueForKey(KTSTR("NewArrangementPitchSnapActive")) ? 3 : 0;
    }
    // This has to follow the reading of the preferences. Earlier, it would record the default 3
    // even when the stored setting has just turned the snap off.
    _previousNoteSnapMode = _noteSnapMode;
    for (int i = 0; i < 17; ++i) {
        _lastMidiNoteNumbers[i] = -1;
        _lastMidiNoteOffTimes[i] = 0;
    }

    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // The single unregisterObserver call in releaseObjects, with null for name and sender, is the
    // counterpart of all these registrations, so a name added here needs no line of its own there.
    for (const char* name : {"KTAppearanceDidChangeNotification", "QVSyncSlaveChangedNotification",
             "QVWantsNoteGroupSelectionChangedNotification", "KTUndoManagerDidPerformNotification",
             "QVMelodyTimeRangeDidChangeNotification", "QVRecordingExternalTempoEnabledChangedNotification"})
        center->registerObserver(this, KTString::createWithCString(name), nullptr);
    center->registerObserver(this, KTPreferencesDidChangeNotificationFunc(), nullptr);
}

void QVHrmvView::releaseObjects()
{
    // The list holds the addresses of the members, so KTReleaseAndClear empties the member itself
    // and not a copy. Each timer is invalidated before it is released, because dropping this
    // reference alone need not stop a timer that others still hold, and it could then fire into a
    // view being torn down.
    for (KTTimer** timer : {&_dragAutoscrollTimer, &_playCursorTimer})
        if (*timer) {
            (*timer)->invalidate();
            KTReleaseAndClear(*timer);
        }
    KTReleaseAndClear(_autoscrollDraggingInfo);
    // Observation ends before the lists and names below are released, so that no notification
    // reaches a half-emptied view.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    for (KTTimer** timer : {&_selectionCheckTimer, &_midiCheckTimer})
        if (*timer) {
            (*timer)->invalidate();
            KTReleaseAndClear(*timer);
        }
    // The tool box may outlive this reference, so its link back is cut before the release. The
    // comparison leaves the link alone when the box already answers to another responder.
    if (_toolBox && _toolBox->getResponder() == this)
        _toolBox->setResponder(nullptr);
    KTReleaseAndClear(_toolBox);
    KTReleaseAndClear(_subrepTypes);
    KTReleaseAndClear(_hitSubrepTypes);
    KTReleaseAndClear(_changedBarDefinitions);
    KTReleaseAndClear(_rubberBandBaseSelection);
    KTReleaseAndClear(_positionMarkerBackground);
    KTReleaseAndClear(_dragHighlightImage);
    KTReleaseAndClear(_dragNotesInfo);
    KTReleaseAndClear(_currentInspector);
    KTReleaseAndClear(_recordedPitchPositions);
    KTReleaseAndClear(_scoreNoteView);
    KTReleaseAndClear(_toolActionName);
    KTReleaseAndClear(_previousToolActionName);
    // These two are cleared without a release: the view does not own the representation or the
    // melody and must not give up a reference it never took.
    _currentMelodyRep = nullptr;
    _editedMelody = nullptr;
    TZRepresentationView::releaseObjects();
}

void QVHrmvView::responderHierarchyWillBeReleased()
{
    // The tool box sends its choices to this view and keeps it for that.
    if (_toolBox && _toolBox->getResponder() == this)
        _toolBox->setResponder(nullptr);
    TZRepresentationView::responderHierarchyWillBeReleased();
}

//==============================================================================
// The way to the arrangement

QVHrmvViewController* QVHrmvView::getHrmvViewController()
{
    KTWindow* window = getEffectiveWindow();
    return window ? dynamic_cast<QVHrmvViewController*>(window->getWindowController()) : nullptr;
}

KTDocument* QVHrmvView::getDocument()
{
    // Any kind of window controller will do here, unlike in getHrmvViewController, so a document
    // is found even when the controller is not a melody-view controller.
    KTWindow* window = getEffectiveWindow();
    KTViewController* controller = window ? window->getWindowController() : nullptr;
    return controller ? controller->getDocument() : nullptr;
}

QVArrangement* QVHrmvView::getArrangement()
{
    // A dynamic_cast of null gives null, so this one test covers a missing window, controller or
    // document as well as a document of another kind.
    auto* document = dynamic_cast<QVArrangementDocument*>(getDocument());
    return document ? document->getArrangement() : nullptr;
}

QVMelody* QVHrmvView::getCurrentMelody()
{
    // An item that is not a melody gives none, just as a missing representation does, so callers
    // have a single case to check.
    return _currentMelodyRep ? dynamic_cast<QVMelody*>(_currentMelodyRep->getDisplayedItem()) : nullptr;
}

TZToneScale* QVHrmvView::getCurrentToneScale()
{
    QVArrangement* arrangement = getArrangement();
    return arrangement ? arrangement->getToneScale() : nullptr;
}

KTRulerView* QVHrmvView::getHorizontalRulerView()
{
    auto* clip = dynamic_cast<KTClipView*>(getEnclosingClipView());
    return clip ? clip->getHorizontalRulerView() : nullptr;
}

KTRulerView* QVHrmvView::getVerticalRulerView()
{
    auto* clip = dynamic_cast<KTClipView*>(getEnclosingClipView());
    return clip ? clip->getVerticalRulerView() : nullptr;
}

int QVHrmvView::getSmpteType()
{
    auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication());
    return application ? application->getSmpteType() : 0;
}

double QVHrmvView::currentPosition()
{
    auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication());
    // During playback the application's clock is the moving position; the arrangement's own value
    // answers only when nothing plays or there is no application.
    if (application && application->isPlaying())
        return application->getCurrentDisplaySongTime();
    QVArrangement* arrangement = getArrangement();
    return arrangement ? arrangement->getArrangementCurrentPos() : 0;
}

//==============================================================================
// Geometry

float QVHrmvView::getWidthBeforeZero()
{
    // Steps back from the first bar start in whole bars until the sound start is covered, then one
    // bar more, then until 500 pixels are reached. With start 0, bars of 2 s, sound start 0 and 66
    // pixels per second, c goes to -2, -4, -6 (396 pixels) and -8 (528 pixels), and the result is
    // 528. The 500 pixels are measured from the first bar start, the result from time 0: with a
    // start of 4 s, c ends at -4 and the result is 264.
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    QVBarTimeDefinition* first = timeTrack ? timeTrack->getFirstTimeDefinition() : nullptr;
    if (!first)
        return 0;
    const float start = float(first->getExternalTime());
    const float bar = float(first->getBarDuration());
    const float soundStart = float(arrangement->getArrangementSoundStart());
    // A corrupt or degenerate time map (no bar length, no scale, a bar too
    // short to move the position at all) would step back for ever.
    if (!(bar > 0) || !(_pixPerSecond > 0) || start - bar == start)
        return 0;
    float c = start;
    while (c > soundStart) {
        // Floats grow coarser away from zero, so a bar that still moved the position at the start
        // can be rounded away further back. Comparing each step with the last one ends the loop in
        // that case.
        const float next = c - bar;
        if (next == c)
            return 0;
        c = next;
    }
    // This extra bar is taken even when the sound start falls exactly on a bar line, so there is
    // room before the music in every case.
    c -= bar;
    while ((start - c) * _pixPerSecond < kMinimumWidthBeforeZero) {
        const float next = c - bar;
        if (next == c)
            return 0;
        c = next;
    }
    return -c * _pixPerSecond;
}

bool QVHrmvView::setMinimalDisplayedDuration(float seconds)
{
    // Written as a negated comparison so that NaN is refused too. From the initial 60, a request
    // for 61 sets 91; a later request for 80 then returns false without resizing.
    if (!(seconds > _minimalDisplayedDuration))
        return false;
    // The 30 seconds of headroom keep a slowly growing request from resizing the view at each
    // small step.
    _minimalDisplayedDuration = seconds + 30;
    _adaptSizeToContent();
    // True means that the minimum grew; whether the size hook changed anything is not passed on.
    return true;
}

void QVHrmvView::superviewDidChangeSize()
{
    TZRepresentationView::superviewDidChangeSize();
    _adaptSizeToContent();
}

//==============================================================================
// Zoom

void QVHrmvView::zoomInHorizontally() { _doZoom(kZoomInFactor, 1, 2); }
void QVHrmvView::zoomOutHorizontally() { _doZoom(kZoomOutFactor, 1, 2); }
// A factor of 1 leaves the other axis as it is, and the flag names the axis that is meant: 1 here,
// 2 in the horizontal pair.
void QVHrmvView::zoomInVertically() { _doZoom(1, kZoomInFactor, 1); }
void QVHrmvView::zoomOutVertically() { _doZoom(1, kZoomOutFactor, 1); }

void QVHrmvView::zoomWheeled(_KTPoint, float delta)
{
    // The factor is linear in delta: 2 steps give 1.066 and -2 steps give 0.934. Their product is
    // about 0.996, so turning the wheel forth and back does not restore the scale exactly.
    const float factor = 1 + kWheelZoomPerStep * delta;
    // Flag 3 combines 1 and 2, as both axes change. The pointer position is not handed on.
    _doZoom(factor, factor, 3);
}

// The base applies neither factor; _pixPerSecond stays as it is. A view that scales itself in an
// override still needs what is done here, or the marker would be restored from pixels drawn at the
// old scale.
void QVHrmvView::_doZoom(float, float, int)
{
    // The saved pixels under the marker belong to the old scale.
    _positionMarkerRect = KTZeroRect;
    // Back to the member's initial value, because the former coordinate was computed with the old
    // pixels per second.
    _positionMarkerCoord = 999998;
    setNeedsDisplay();
}

//==============================================================================
// Scrolling

void QVHrmvView::scrollToTime(QVHrmvView* view, double seconds, QVScrollingAlignment alignment)
{
    if (!view)
        _KTRaiseAssertion(__LINE__, __FILE__, "this != 0");
    auto* clip = dynamic_cast<KTClipView*>(view->getEnclosingClipView());
    if (!clip)
        return;
    // With 66 pixels per second and an anchor of 528, 10 s lies at x = 1188. In a visible width of
    // 800 the offset becomes 1152 for left, 424 for right and 788 for centre.
    const float x = float(view->_pixPerSecond * seconds + view->getContentAnchor().x);
    const float width = view->getVisibleRect().width;
    // Starting from the present offset keeps the vertical position, since the cases below change x
    // alone.
    _KTPoint offset = clip->getDocumentViewOffset();
    switch (alignment) {
    case QVScrollToLeft:
        offset.x = x - kScrollMargin;
        break;
    case QVScrollToRight:
        offset.x = x - width + kScrollMargin;
        break;
    case QVScrollToCenter:
        offset.x = x - 0.5f * width;
        break;
    default:
        break;
    }
    clip->setDocumentViewOffset(offset);
}

void QVHrmvView::scrollToTimeIfNeeded(double seconds, QVScrollingAlignment alignment)
{
    // What is tested is the play marker's expected place, not the place of the seconds passed in;
    // those serve only as the target once the marker is out of sight.
    const float coord = getExpectedPositionMarkerCoord();
    const _KTRect visible = getVisibleRect();
    // The last visible column is x + width - 1: with x 0 and width 800, a marker at 799 counts as
    // visible and one at 799.5 does not.
    if (coord < visible.x || coord > visible.x + visible.width - 1)
        scrollToTime(seconds, alignment);
}

void QVHrmvView::storeVisibleRect() { _storedVisibleRect = getVisibleRect(); }

void QVHrmvView::scrollBottomEgdeOfStoredRectToVisible()
{
    // An empty rectangle means that nothing is stored, either because storeVisibleRect was not
    // called or because an earlier call here used it up.
    if (_storedVisibleRect.width <= 0 && _storedVisibleRect.height <= 0)
        return;
    const _KTRect visible = getVisibleRect();
    // The bottom edges are lined up while x stays current. A stored y of 100 and height of 300 end
    // at 400; if the view is now 200 high, y becomes 200.
    scrollRectToVisible(KTMakeRect(visible.x, _storedVisibleRect.y + _storedVisibleRect.height - visible.height, visible.width,
        visible.height));
    // Each stored rectangle serves once, so a second call without a new storeVisibleRect does not
    // jump back.
    _storedVisibleRect = KTZeroRect;
}

void QVHrmvView::willScrollWithScroller(KTScroller* scroller)
{
    TZRepresentationView::willScrollWithScroller(scroller);
    _followFactor = 0;
    auto* clip = dynamic_cast<KTClipView*>(getEnclosingClipView());
    // The marker travels horizontally, so vertical scrolling does not take the user away from it
    // and following stays on. A missing clip view or scroller counts as horizontal scrolling and
    // turns it off.
    if (clip && scroller && scroller == clip->getVerticalScroller())
        return;
    disableFollowing();
}

void QVHrmvView::disableFollowing()
{
    // The flag changes before the menu item is updated, so an update that asks isFollowingDisabled
    // finds the new state. The same order holds in reenableFollowing.
    _followingDisabled = true;
    if (auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication()))
        application->updateAutoscrollingMenuItem();
}

void QVHrmvView::reenableFollowing()
{
    _followingDisabled = false;
    if (auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication()))
        application->updateAutoscrollingMenuItem();
}

// This group works on variables shared by all melody views, so a change holds for every one of
// them at once. The setters merely store; redrawing or refreshing menus is up to the caller.
void QVHrmvView::setVisibleRectFollowsPositionMarker(bool flag) { gFollowsPositionMarker = flag; }
bool QVHrmvView::visibleRectShouldFollowPositionMarker() { return gFollowsPositionMarker; }
void QVHrmvView::setFollowMode(QVHrmvViewFollowMode mode) { gFollowMode = mode; }
QVHrmvViewFollowMode QVHrmvView::getFollowMode() { return gFollowMode; }
void QVHrmvView::setShouldSelectNoteGroups(bool flag) { gSelectsNoteGroups = flag; }
bool QVHrmvView::shouldGenerallySelectNoteGroupsSetting() { return gSelectsNoteGroups; }

//==============================================================================
// The tool bar

void QVHrmvView::setShowsToolBar(bool flag)
{
    if (flag == _showsToolBar)
        return;
    // Stored before the inspector or tool hooks run, so that they already see the new state.
    _showsToolBar = flag;
    if (flag) {
        setInspectorForCurrentTool();
        return;
    }
    // Without an inspector there is nothing to take down, and the current tool stays chosen.
    // Otherwise the view falls back to the select tool.
    if (!_currentInspector)
        return;
    _setToolMode(QVSelectTool, KTSTR("QVSetSelectToolAction"));
    // The tool change may have replaced the inspector already.
    if (KTViewController* inspector = _currentInspector) {
        // The member is cleared first, so code reached while the inspector is being removed finds
        // no current inspector. The local pointer carries the reference until the release, which
        // has to be the last use.
        _currentInspector = nullptr;
        inspector->removeFromView();
        inspector->responderHierarchyWillBeReleased();
        inspector->release();
    }
}

//==============================================================================
// What the concrete views fill in: the base answers

bool QVHrmvView::takeToneScaleFromArrangement() { return takeToneScaleFromArrangement(nullptr); }
void QVHrmvView::takeTimeScaleFromArrangement(bool) {}
bool QVHrmvView::containsMelody(QVMelody*) { return false; }
void QVHrmvView::reAdaptScalesToSize() {}
void QVHrmvView::selectNextTrack() {}
void QVHrmvView::selectPreviousTrack() {}

void QVHrmvView::getDocument_arrangementTimeScaleChanged()
{
    if (auto* document = dynamic_cast<QVArrangementDocument*>(getDocument()))
        document->arrangementTimeScaleChanged();
}

KTList* QVHrmvView::getInvalidActionsNames()
{
    // One list serves every view and every call, so callers must neither change nor release it.
    static KTList* none = KTList::createStaticWithObjects(nullptr);
    return none;
}

void QVHrmvView::activatePlayedMelodies() {}
void QVHrmvView::windowWillClose() {}
void QVHrmvView::toneScaleTuningDidChange() {}
void QVHrmvView::toneScaleKeyStepsDidChange() {}

bool QVHrmvView::shouldApplyToneScaleChangeToArrangement() { return false; }
bool QVHrmvView::timeTrackCanBeEditedInHorizontalView() { return true; }
bool QVHrmvView::arrangementSoundRangeCanBeEditedInHorizontalView() { return false; }
// Follows the note adaption default through the virtual call, so a view that overrides that
// default changes this answer too.
bool QVHrmvView::wantsToVisualizeAbsoluteZeroPosition() { return !isNoteAdaptionToTempoDefaultActive(); }
bool QVHrmvView::hasAllPitchSnapModes() { return true; }
bool QVHrmvView::canEditTimeHandles() { return false; }
bool QVHrmvView::canQuantizeToMasterTrack() { return false; }
bool QVHrmvView::notePitchCanBeEditedInScoreNoteView() { return _toolMode == QVEditPitchTool; }
bool QVHrmvView::wantsDynamicQuantizeQuanta() { return true; }
bool QVHrmvView::wantsNoteAssignmentReps() { return false; }
bool QVHrmvView::isInSimpleMelodyDefinitionMode() { return false; }
bool QVHrmvView::isEditingNoteSeparationsEnabled() { return false; }
void QVHrmvView::invalidateScoreNoteView() {}

void QVHrmvView::setInspectorForCurrentTool() {}
bool QVHrmvView::copySelectedNotesToNeighbourTrack(bool, bool, bool, bool, bool) { return false; }
void QVHrmvView::setTempoEditingByMovingBackgroundEnabled(bool flag) { _tempoEditingByMovingBackgroundEnabled = flag; }
void QVHrmvView::_selectAll() {}
void QVHrmvView::_deselectAll() {}
void QVHrmvView::setArrangement(QVArrangement*) { KTNotImplemented("setArrangement", "UserInterface/QVHrmvView"); }
bool QVHrmvView::isSegmentSeparationEnabled() { return false; }
bool QVHrmvView::isTimeHandleAngleEditingEnabled() { return false; }
bool QVHrmvView::isPitchEditingEnabled() { return false; }
bool QVHrmvView::isPitchTransitionEditingEnabled() { return false; }

// Both one-argument forms end in the two-argument _setToolMode, this one directly and the next by
// way of this one. An override there catches every route, while setShowsToolBar calls it directly
// and so bypasses an override of setToolMode. The two-argument form must not call back to either,
// or the calls would never end.
void QVHrmvView::setToolMode(int mode) { _setToolMode(mode, nullptr); }
void QVHrmvView::_setToolMode(int mode) { setToolMode(mode); }

KTToolBox* QVHrmvView::getToolBox()
{
    // The hook may leave the member null, as the empty one here does; the answer is then none and
    // the hook is asked again on the next call.
    if (!_toolBox)
        _setupToolBox();
    return _toolBox;
}

void QVHrmvView::_zoomToRect(_KTRect, bool) {}
void QVHrmvView::_zoomToPreviousSize() {}
bool QVHrmvView::_adaptSizeToContent() { return false; }
void QVHrmvView::_updateSubrepTypes() {}
void QVHrmvView::_setupToolBox() {}
void QVHrmvView::_resetToolModeProperties(TZDisplayRep*, int, int, int) {}
void QVHrmvView::_updateToolModeProperties(int, int, int, int) {}
void QVHrmvView::_delete() {}
void QVHrmvView::_cut() {}
void QVHrmvView::_copy() {}
void QVHrmvView::_paste(bool) {}

// A single bit is tested, so other modifiers held at the same time do not matter, and this and
// zoomModeKeyPressed can both be true.
bool QVHrmvView::navigationModeKeyPressed(int keyFlags) { return (keyFlags & KTCommandKeyFlag) != 0; }
bool QVHrmvView::zoomModeKeyPressed(int keyFlags) { return (keyFlags & KTOptionKeyFlag) != 0; }
void QVHrmvView::handleKeyModifierChangedEvent(KTEvent*) {}
// The point is ignored here: any representation at all counts as in range.
bool QVHrmvView::isPointInRangeOfMelodyRep(_KTPoint, QVMelodyDisplayRep* rep) { return rep != nullptr; }
bool QVHrmvView::shouldChangeToolModeDependingOnRepresentationHitPosition() { return false; }

bool QVHrmvView::acceptsDraggedSoundfiles() { return false; }
bool QVHrmvView::acceptsDraggedUndetectedSoundfiles() { return false; }
_KTRect QVHrmvView::getDraggingHighlighRect(_KTRect, _KTPoint) { return KTZeroRect; }
QVMelody* QVHrmvView::getMelodyForDragPoint(_KTPoint) { return nullptr; }
void QVHrmvView::processInsertedNotes(KTList*, QVMelody*) {}

void QVHrmvView::setScoreNoteView(KTView* view) { KTAssign(_scoreNoteView, view); }

// Background grid lines
void QVHrmvView::appendBeatDivisionLines(std::vector<float>& xs, int gridQuanta, float columnX, float columnWidth,
    int beatQuanta, int beatStart, int gridPoint, bool barStart)
{
    if (gridQuanta == -1) {
        if (barStart)
            xs.push_back(columnX);
        return;
    }
    // A grid of 0 means no lines. The test also keeps the divisions and the remainder below from
    // dividing by zero.
    if (gridQuanta <= 0 || beatQuanta <= 0)
        return;
    // The ratio is taken in floats because the grid need not divide the beat: 96 quanta on a grid
    // of 64 give 1.5 steps, so a 60 pixel column has a spacing of 40.
    float spacing = columnWidth / (float(beatQuanta) / gridQuanta);
    if (beatQuanta % gridQuanta == 0) {
        int count = beatQuanta / gridQuanta;
        // Thins by dropping every second line. With 96 quanta, a grid of 24 and a 20 pixel column,
        // 4 lines at 5 pixels become 2 at 10. An odd count rounds down, so 3 lines at 8 pixels
        // leave just the one at the column start. In a 4 pixel column the count reaches 0 and no
        // line is drawn.
        while (spacing < 10 && count > 0) {
            spacing *= 2;
            count /= 2;
        }
        for (int i = 0; i < count; ++i)
            xs.push_back(columnX + i * spacing);
        return;
    }
    // When the grid does not divide the beat, lines shift from column to column, so they are not
    // thinned but left out altogether.
    if (spacing < 10)
        return;
    const int end = beatStart + beatQuanta;
    // With 96 quanta per beat and a grid of 64, the beat at 96 comes with grid point 64. That
    // moves on to 128, one third into the column; the next, 192, is the end and belongs to the
    // following beat.
    int point = gridPoint;
    if (point < beatStart && point + gridQuanta < end)
        point += gridQuanta;
    // A grid point before the beat lies in the previous column.
    if (gridPoint == beatStart)
        point = beatStart;
    for (; point < end; point += gridQuanta)
        if (point >= beatStart)
            xs.push_back(columnX + columnWidth * float(point - beatStart) / beatQuanta);
}
