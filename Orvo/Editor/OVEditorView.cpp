// The instrument's note editor: the phrase it shows, its scales and size,
// its controls and actions, and its drawing. The gestures are in
// OVEditorViewMouse.cpp.
#include "Orvo/Editor/OVEditorView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTRulerView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "Orvo/Editor/OVAppearance.h"
#include "Orvo/Editor/OVEditorHorizRulerView.h"
#include "Orvo/Editor/OVEditorMelodyRep.h"
#include "Orvo/Editor/OVEditorVertiRulerView.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/Panel/OVProcessorController.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

// Shows one phrase of the instrument as notes and turns the controls' actions and key events into
// edits, playback and undo steps. The path runs from setKeyMapping through setArrangement, which
// builds one representation per melody, after which the melody, arrangement and undo manager are
// looked up again from the first representation rather than stored. Scales, frame size and content
// anchor depend on each other, so a zoom or a new phrase sets the scales first, then the size and
// anchor, and scrolls last. Edits end by refreshing the play tables, so that the key sounds what
// is displayed, and then the undo button.
KT_IMPLEMENT_CLASS_WITH_SETUP(OVEditorView, QVEditorView, OVEditorView::setUpClassDescription)

namespace {

constexpr float kEditorMaxPixPerSecond = 750;
constexpr float kEditorMinPixPerSecond = 10;
constexpr float kEditorMaxPixPerCent = 1.5f;
constexpr float kEditorMinPixPerCent = 0.05f;
constexpr float kEditorNoMarker = 999998;
constexpr int kForwardDeleteKeyFlag = 0x1000;
constexpr int kBackspaceKeyFlag = 0x4000;

// A null name matches nothing, so handleAction can pass the name of a missing action without a
// test of its own.
bool isEditorAction(KTString* name, const char* text) { return name && name->isEqualToCString(text); }

void declareEditorOutlet(KTRelationship* relationship) { relationship->setSourceOwnsDestination(false); }

KTNumber* editorNoteRepType() { return TZRepresentationTypes::si()->representationTypeFor(OVEditorNoteRepType); }

} // namespace

void OVEditorView::setUpClassDescription(KTClassDescription* d)
{
    declareEditorOutlet(KT_RELATIONSHIP_MEMBER(d, OVEditorView, _keyMapping, "OVKeyMapping", false));
    declareEditorOutlet(KT_RELATIONSHIP_MEMBER(d, OVEditorView, _toneScalePopUp, "KTControl", false));
    declareEditorOutlet(KT_RELATIONSHIP_MEMBER(d, OVEditorView, _toneKeyField, "KTControl", false));
    declareEditorOutlet(KT_RELATIONSHIP_MEMBER(d, OVEditorView, _cycleModeButton, "KTControl", false));
    declareEditorOutlet(KT_RELATIONSHIP_MEMBER(d, OVEditorView, _gridPopUp, "KTControl", false));
    declareEditorOutlet(KT_RELATIONSHIP_MEMBER(d, OVEditorView, _quantPopUp, "KTControl", false));
    declareEditorOutlet(KT_RELATIONSHIP_MEMBER(d, OVEditorView, _snapModePopUp, "KTControl", false));
    declareEditorOutlet(KT_RELATIONSHIP_MEMBER(d, OVEditorView, _nameField, "KTControl", false));
    declareEditorOutlet(KT_RELATIONSHIP_MEMBER(d, OVEditorView, _undoButton, "KTControl", false));
}

void OVEditorView::initObject()
{
    // The base goes first, because the lines after it replace values with the instrument's own and
    // read the _pixPerSecond it leaves.
    QVEditorView::initObject();
    // Equal scales correspond to 60 beats per minute; setArrangement later derives _pixPerSecond
    // from _pixelsPerBeat and the phrase's tempo.
    _pixelsPerBeat = _pixPerSecond;
    if (OVAppearance* appearance = OVAppearance::si())
        _noteHeight = appearance->getNoteHeightInCent();
    else
        _noteHeight = 150;
    // rebuildSnapModePopUp shows the value 4 as "Scale" and any other value as "Semitones".
    _gesturePitchSnapMode = 4;
    // Both steps here must be entries of getQuantForPopUpValue for selectQuantaPopUps to find
    // them: 3072 is index 0 and 768 is index 3.
    _displayGridQuanta = 3072;
    setQuantizeQuanta(768);
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTSTR("KTAppearanceChangedNotification"), nullptr);
}

void OVEditorView::releaseObjects()
{
    // Done before anything is released, so that an appearance notification can't reach a view that
    // has already lost its members.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    // The loop goes over the addresses of the members, so the members themselves are cleared and
    // not copies of their pointers.
    for (KTControl** control : {&_toneScalePopUp, &_toneKeyField, &_cycleModeButton, &_gridPopUp, &_quantPopUp, &_snapModePopUp,
             &_nameField, &_undoButton})
        KTReleaseAndClear(*control);
    KTReleaseAndClear(_keyMapping);
    KTReleaseAndClear(_playedKeyMapping);
    QVEditorView::releaseObjects();
}

void OVEditorView::handleNotification(KTNotification* notification)
{
    // An appearance change only makes the drawn background stale; it is fully dealt with here and
    // isn't passed on to the base.
    if (notification && isEditorAction(notification->getName(), "KTAppearanceChangedNotification")) {
        invalidateAllBackgroundTiles();
        return;
    }
    QVEditorView::handleNotification(notification);
}

void OVEditorView::invalidateAllBackgroundTiles()
{
    // Nothing is drawn here: the flags mark the cached background as stale, and the next display
    // pass makes it again.
    _backImageIsValid = false;
    _displayIsCurrent = false;
    setNeedsDisplay();
}

//==============================================================================
// The shown phrase

void OVEditorView::setKeyMapping(OVKeyMapping* mapping)
{
    // This reference holds the mapping until the method returns, even if something reached from
    // setArrangement replaces _keyMapping.
    KTRef<OVKeyMapping> keep = KTRef<OVKeyMapping>::retain(mapping);
    // The member must be set before setArrangement runs, which reads the title for the name field
    // from _keyMapping.
    KTAssign(_keyMapping, mapping);
    setArrangement(mapping ? mapping->getArrangement() : nullptr);
    setNeedsDisplay();
}

void OVEditorView::setProcessorController(OVProcessorController* controller)
{
    // A plain pointer without a reference: whoever sets the controller must set null here before
    // it goes away, since setArrangement calls it.
    _processorController = controller;
    if (controller)
        attachRulersIfNeeded();
}

void OVEditorView::attachRulersIfNeeded()
{
    // Without an enclosing scroll view there is nowhere to put rulers, and a later call can still
    // attach them.
    auto* scrollView = dynamic_cast<KTScrollView*>(getEnclosingScrollView());
    if (!scrollView)
        return;
    // The test is for the ruler's class, not just for any ruler: one of another kind is replaced,
    // while a second call leaves the right one in place.
    if (!dynamic_cast<OVEditorHorizRulerView*>(scrollView->getHorizontalRulerView())) {
        KTRef<OVEditorHorizRulerView> ruler = KTRef<OVEditorHorizRulerView>::adopt(KTNewObject<OVEditorHorizRulerView>());
        scrollView->setHorizontalRulerView(ruler.get());
    }
    if (!dynamic_cast<OVEditorVertiRulerView*>(scrollView->getVerticalRulerView())) {
        KTRef<OVEditorVertiRulerView> ruler = KTRef<OVEditorVertiRulerView>::adopt(KTNewObject<OVEditorVertiRulerView>());
        scrollView->setVerticalRulerView(ruler.get());
    }
}

OVInstrument* OVEditorView::getInstrument() { return _keyMapping ? _keyMapping->getInstrument() : nullptr; }

bool OVEditorView::isPlaying()
{
    // This tells whether the time manager of the shown mapping runs, not whether the phrase itself
    // still sounds; play also asks hasPlayedToEnd for that.
    KTAudioTimeManager* timeManager = _keyMapping ? _keyMapping->getTimeManager() : nullptr;
    return getInstrument() && timeManager && timeManager->isPlaying();
}

QVMelody* OVEditorView::getMelody()
{
    // The first representation stands for the whole phrase. An arrangement without non-empty
    // melodies gets no representation, so getMelody, getArrangement and getUndoManager then all
    // return null although a key mapping may be set.
    KTList* roots = getObjectRepresentations();
    if (!roots || roots->getCount() == 0)
        return nullptr;
    return dynamic_cast<QVMelody*>(static_cast<TZDisplayRep*>(roots->getObjectAtIndex(0))->getDisplayedItem());
}

QVArrangement* OVEditorView::getArrangement()
{
    QVMelody* melody = getMelody();
    return melody ? dynamic_cast<QVArrangement*>(melody->getArrangement()) : nullptr;
}

KTUndoManager* OVEditorView::getUndoManager()
{
    QVArrangement* arrangement = getArrangement();
    return arrangement ? arrangement->getUndoManager() : nullptr;
}

float OVEditorView::foldedTempo()
{
    // Doubles or halves the tempo until it lies from 80 to 160, both included, so that a beat
    // keeps a usable width: 60 becomes 120, 200 becomes 100 and 40 becomes 80. Doubling a value
    // below 80 stays below 160, so the second loop never undoes the first.
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    double tempo = timeTrack ? timeTrack->getTempoAtTime(0) : 120;
    // The negated comparison also catches NaN. Zero would otherwise be doubled forever and
    // infinity halved forever.
    if (!(tempo > 0) || !std::isfinite(tempo))
        tempo = 120;
    while (tempo < 80)
        tempo *= 2;
    while (tempo > 160)
        tempo /= 2;
    return float(tempo);
}

void OVEditorView::setArrangement(QVArrangement* arrangement)
{
    KTList* shown = getMelodies();
    KTList* melodies = arrangement ? arrangement->getNonEmptyMelodies() : nullptr;
    // When the same melodies are already shown, the representations, scroll position and undo
    // history are left alone.
    if (shown && melodies && shown->isEqualTo(melodies))
        return;

    KTRootView* root = nullptr;
    if (_processorController && _processorController->getView())
        root = _processorController->getView()->getRootView();
    // The controller's root view is preferred; the view's own serves when there is no controller
    // or its view isn't in a window's hierarchy.
    if (!root)
        root = getRootView();
    // The root lets go of the undo manager before the previous arrangement disposes of it, so that
    // it is never left holding a disposed one.
    if (root)
        root->setUndoManager(nullptr);
    // Has to happen before the representations go, because getArrangement finds the previous
    // arrangement through them.
    if (QVArrangement* previous = getArrangement())
        previous->disposeUndoManager();

    // The selected representation is dropped first, as it is one of those about to be disposed of.
    setSelectedRepresentation(nullptr);
    KTList* roots = getObjectRepresentations();
    // The list is read anew on each pass and the loop ends only because disposing of a
    // representation takes it out of this list.
    while (roots && roots->getCount() > 0)
        static_cast<TZDisplayRep*>(roots->getLastObject())->disposeRepresentation();

    for (int i = 0; melodies && i < melodies->getCount(); ++i) {
        auto* melody = static_cast<QVMelody*>(melodies->getObjectAtIndex(i));
        OVEditorMelodyRep* rep = KTNewObject<OVEditorMelodyRep>();
        // The melody is connected before the view gets the representation, so that it already has
        // an item to display when it is added. With several melodies the last one added stays
        // selected.
        melody->addRepresentation(rep);
        addRepresentation(rep);
        setSelectedRepresentation(rep);
        rep->invalidate(TZInvalidAll, 3);
        // Gives up the reference from KTNewObject; from here the representation lives by the
        // references of those it was added to.
        rep->release();
    }

    KTView* enclosing = getEnclosingClipView();
    // Fits the width once, for the first phrase with notes, and later phrases keep the zoom the
    // user has chosen. A clip view 800 pixels wide gives 800 / 16 = 50 pixels per beat.
    if (melodies && melodies->getCount() > 0 && _fitsOnNextAdd && enclosing) {
        _fitsOnNextAdd = false;
        _pixelsPerBeat = enclosing->getBounds().width / 16;
        _calcScalesAndSizes();
    }
    takeToneScaleFromArrangement();
    // Needs the new representations, since foldedTempo finds the time track through them. At 50
    // pixels per beat and a tempo of 120 this gives 50 * 120 / 60 = 100 pixels per second, so
    // beats keep their width from one phrase to the next.
    _pixPerSecond = _pixelsPerBeat * foldedTempo() / 60;

    // Sets the content anchor that the scroll position below is computed from, so it can't move
    // after it.
    _adaptSizeToContent();
    if (arrangement) {
        _calcRepresentationsRect();
        const _KTRect notes = getRepresentationsRect();
        const _KTRect visible = visibleArea();
        // Leaves 30 pixels before time zero and centres the notes vertically: notes at y 400 and
        // 200 high in a visible height of 300 scroll to 400 + 100 - 150 = 350. The limit at 0
        // keeps the view from scrolling above its top.
        scrollTo(getContentAnchor().x - 30, std::max(0.0f, notes.y + 0.5f * notes.height - 0.5f * visible.height));
    }

    _needsFullDisplay = true;
    setNeedsDisplay();
    invalidateVerticalRulerTiles();
    invalidateHorizontalRulerTiles();
    for (KTRulerView* ruler : {getHorizontalRulerView(), getVerticalRulerView()})
        if (ruler)
            ruler->setNeedsDisplay();
    updateEditorControls();

    // An empty editor's switch shows no cycling left over from the phrase before.
    if (_cycleModeButton)
        _cycleModeButton->setIntValue(arrangement && arrangement->getArrangementLoopMode() ? 1 : 0);
    rebuildSnapModePopUp();
    selectQuantaPopUps();
    if (_nameField)
        _nameField->setStringValue(_keyMapping && _keyMapping->getTitle() ? _keyMapping->getTitle() : KTSTR(""));
    if (arrangement) {
        // The sound range covers the notes before the history starts: else
        // the first undo would shrink it below them, the range would grow
        // again after that undo as a new step, and that step would leave
        // nothing to redo.
        if (arrangement->melodyRangeExceedsSoundRange())
            arrangement->updateSoundRange();
        // The history starts only after the set-up above, so that none of it becomes a step the
        // user could undo.
        arrangement->createUndoManager();
        if (root)
            root->setUndoManager(arrangement->getUndoManager());
    }
    // Comes last because it reads the undo manager just created; for an empty editor it disables
    // the button.
    updateUndoButton();
}

void OVEditorView::rebuildSnapModePopUp()
{
    auto* popUp = dynamic_cast<KTPopUpButton*>(_snapModePopUp);
    if (!popUp)
        return;
    // The items are built here rather than taken from the definition, and their order fixes the
    // index chosen below: 0 for semitones, 1 for the scale.
    popUp->removeAllItems();
    popUp->addItemWithTitle(KTSTR("Semitones"));
    popUp->addItemWithTitle(KTSTR("Scale"));
    popUp->setSelectedIndex(_gesturePitchSnapMode == 4 ? 1 : 0);
}

void OVEditorView::selectQuantaPopUps()
{
    // The pop-ups show the steps in force, whatever the definition preselects.
    for (auto [control, quanta] : {std::pair{_gridPopUp, _displayGridQuanta}, std::pair{_quantPopUp, getQuantizeQuanta()}}) {
        // A control that is missing or isn't a pop-up gives null and is passed over. A step that
        // matches no entry, or whose entry the pop-up lacks, leaves the selection unchanged.
        auto* popUp = dynamic_cast<KTPopUpButton*>(control);
        for (int i = 0; popUp && i < 5; ++i)
            if (getQuantForPopUpValue(i) == quanta && i < popUp->getItemCount())
                popUp->setSelectedIndex(i);
    }
}

void OVEditorView::updateEditorControls()
{
    QVArrangement* arrangement = getArrangement();
    if (auto* popUp = dynamic_cast<KTPopUpButton*>(_toneScalePopUp)) {
        // The items are filled in the order of the panel's template list, because takeScale uses
        // the chosen index directly in that list.
        popUp->removeAllItems();
        TZToneScaleController* panel = TZToneScaleController::si();
        KTList* templates = panel ? panel->getScaleStepTemplateScales() : nullptr;
        // The current scale is recognised by its name alone, which is why takeScale copies the
        // name along with the steps. A name found in no template selects the first item.
        KTString* current = arrangement && arrangement->getToneScale() ? arrangement->getToneScale()->scaleName() : nullptr;
        int selected = 0;
        for (int i = 0; templates && i < templates->getCount(); ++i) {
            KTString* name = static_cast<TZToneScale*>(templates->getObjectAtIndex(i))->scaleName();
            popUp->addItemWithTitle(name);
            if (current && name && name->isEqualTo(current))
                selected = i;
        }
        popUp->setSelectedIndex(selected);
    }
    if (_toneKeyField && arrangement && arrangement->getToneScale()) {
        TZToneScale* scale = arrangement->getToneScale();
        _toneKeyField->setStringValue(scale->getRelativeNoteNameForNote(scale->keyBaseNote(), true));
    }
}

//==============================================================================
// Size, scroll and zoom

_KTRect OVEditorView::visibleArea() { return visibleRect(); }

void OVEditorView::scrollTo(float x, float y)
{
    // Without a clip view the target rectangle is given the size of the visible area, so that
    // making it visible brings its corner to x, y.
    if (auto* clip = dynamic_cast<KTClipView*>(getEnclosingClipView()))
        clip->setDocumentViewOffset(KTMakePoint(x, y));
    else {
        const _KTRect visible = visibleArea();
        scrollRectToVisible(KTMakeRect(x, y, visible.width, visible.height));
    }
}

float OVEditorView::getWidthBeforeZero()
{
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    if (!timeTrack)
        return 100;
    // The room before time zero is one bar wide: a bar of 2 seconds at 100 pixels per second takes
    // 200 pixels.
    return float(_pixPerSecond * timeTrack->getBarDurationAtTime(0));
}

bool OVEditorView::_adaptSizeToContent()
{
    // Measures the notes with the anchor at zero, then sets the anchor and frame so that the notes
    // have their margins and are centred when they are lower than the view. Without an arrangement
    // it returns false and leaves the frame as it is.
    QVArrangement* arrangement = getArrangement();
    if (!arrangement)
        return false;
    const float verticalMargin = getDefaultVerticalMargin();
    const float horizontalMargin = getDefaultHorizontalMargin();
    const _KTPoint anchorBefore = getContentAnchor();
    invalidateRoots(TZInvalidAll, 2);
    // With the anchor at zero the measured rectangle no longer contains the old offset, which
    // would otherwise be added to the new one at every call. The invalidation before it makes the
    // representations lay themselves out again.
    setContentAnchor(KTMakePoint(0, 0));
    _calcRepresentationsRect();
    const _KTRect visible = visibleArea();
    const _KTRect reps = getRepresentationsRect();

    float bars = 0;
    if (QVTimeTrack* timeTrack = arrangement->getTimeTrack()) {
        const double barDuration = timeTrack->getBarDurationAtTime(0);
        // A bar duration of 0 would make the division meaningless; bars then stays 0 and the
        // visible width alone decides.
        if (barDuration > 0)
            bars = float(std::ceil(arrangement->getArrangementSoundEnd() / barDuration));
        // Turns the count of bars into pixels: a sound end at 7.2 seconds with bars of 2 seconds
        // gives 4 bars, and at 100 pixels per second 4 * 200 = 800 pixels.
        bars *= float(barDuration * _pixPerSecond);
    }
    const float width = std::max(2 * horizontalMargin + visible.width, horizontalMargin + bars);
    float height = 2 * verticalMargin + reps.height;
    float top = verticalMargin;
    // The frame is at least two margins higher than the visible part, and the surplus is shared
    // above and below. With margin 50, notes 200 high and 400 visible, the height grows from 300
    // to 500 and top from 50 to 150, so the notes end 150 above the bottom.
    if (visible.height + 2 * verticalMargin > height) {
        top += 0.5f * (visible.height + 2 * verticalMargin - height);
        height = visible.height + 2 * verticalMargin;
    }
    // The anchor is cut to whole pixels. The measured top is subtracted so that the highest note
    // lands on top: notes measured from y -300 with top 150 get an anchor of 450.
    const _KTPoint anchor = KTMakePoint(float(int(horizontalMargin)), float(int(top - reps.y)));
    setContentAnchor(anchor);
    invalidateRoots(TZInvalidAll, 2);
    setFrameSize(KTMakeSize(width, height));
    // Measured again, because the rectangle from above still belongs to the anchor at zero.
    _calcRepresentationsRect();
    // The rulers place their names and beats by the anchor: when the notes
    // move with it (a cut that changes the phrase's pitch range re-centres
    // them), the rulers are drawn anew with them.
    if (anchor.x != anchorBefore.x || anchor.y != anchorBefore.y) {
        _needsFullDisplay = true;
        for (KTRulerView* ruler : {getHorizontalRulerView(), getVerticalRulerView()})
            if (ruler)
                ruler->setNeedsDisplay();
    }
    return true;
}

void OVEditorView::_doZoom(float h, float v, int flags)
{
    // The factors are limited, not the resulting scales, so that all scales multiplied by h below
    // stay in proportion: at 500 pixels per second a factor of 2 would give 1000 and is cut to 750
    // / 500 = 1.5.
    if (h * _pixPerSecond > kEditorMaxPixPerSecond)
        h = kEditorMaxPixPerSecond / _pixPerSecond;
    if (h * _pixPerSecond < kEditorMinPixPerSecond)
        h = kEditorMinPixPerSecond / _pixPerSecond;
    if (v * _pixPerCent > kEditorMaxPixPerCent)
        v = kEditorMaxPixPerCent / _pixPerCent;
    if (v * _pixPerCent < kEditorMinPixPerCent)
        v = kEditorMinPixPerCent / _pixPerCent;

    // This and the values below describe the view in the old scales and must be taken before the
    // scales change; they say what has to stay in place afterwards.
    const bool groupsBefore = shouldSelectNoteGroups();
    const _KTRect visible = visibleArea();
    const _KTPoint anchor = getContentAnchor();
    const float marker = getExpectedPositionMarkerCoord();
    const bool markerVisible = marker != kEditorNoMarker && visible.x <= marker && marker <= visible.x + visible.width - 1;
    const float markerOffset = marker - visible.x;
    // The time that keeps its place, in the middle of the view when bit 4 of flags is set and at
    // its left edge otherwise. A left edge at 300 with the anchor at 100 and 100 pixels per second
    // gives 2 seconds.
    const double time = ((flags & 4) ? visible.x + 0.5f * visible.width - anchor.x : visible.x - anchor.x) / _pixPerSecond;
    // The pitch at the middle of the view, counted upwards from the anchor as y grows downwards;
    // vertically the zoom always keeps the middle.
    const float cent = (anchor.y - (visible.y + 0.5f * visible.height)) / _pixPerCent;

    if (flags & 1)
        invalidateVerticalRulerTiles();
    if (flags & 2)
        invalidateHorizontalRulerTiles();
    _previousPixPerSecond = _pixPerSecond;
    _previousVerticalScale = _pixPerCent;
    _pixPerSecond *= h;
    // Scaled by the same factor as _pixPerSecond, so that setArrangement carries the user's zoom
    // over to the next phrase.
    _pixelsPerBeat *= h;
    _pixPerCent *= v;
    // The family rounding to whole pixels per octave would stop the zoom
    // above the instrument's smallest scale: keep the exact value here.
    const float exact = _pixPerCent;
    _calcScalesAndSizes();
    _pixPerCent = exact;
    // Computed from the restored exact scale, so that the background tiles line up with the notes;
    // adding 0.5 before the cut rounds a positive offset to the nearest pixel.
    _tileOffset.y = float(int(_pixPerCent * _rowOffsetCents + 0.5f));
    // The zoom may have crossed a limit of shouldSelectNoteGroups, and the sub-representations are
    // then made again for groups or for single notes.
    if (groupsBefore != shouldSelectNoteGroups() && _currentMelodyRep)
        _currentMelodyRep->updateSubRepresentations();
    _adaptSizeToContent();
    invalidateRoots(TZInvalidAll, 2);
    _needsFullDisplay = true;
    _backImageIsValid = false;
    _displayIsCurrent = false;

    // Read after _adaptSizeToContent, which may have moved the anchor.
    const _KTPoint after = getContentAnchor();
    // A play position that was in view keeps its distance from the left edge; otherwise the time
    // taken above returns to its place. For 2 seconds at a new 200 pixels per second that is 400
    // plus the anchor.
    float x = markerVisible ? getExpectedPositionMarkerCoord() - markerOffset
                            : float(time * _pixPerSecond + after.x) - ((flags & 4) ? 0.5f * visible.width : 0);
    const float newMarker = getExpectedPositionMarkerCoord();
    // When the view follows the play position at its centre, this overrides both choices above, so
    // the zoom doesn't push the position off the middle.
    if (showsPositionMarker() && getFollowMode() == 1 && getFollowFactor() == 0.5f && !isFollowingDisabled()
        && visibleRectShouldFollowPositionMarker() && newMarker != kEditorNoMarker)
        x = newMarker - 0.5f * visible.width;
    const float y = std::max(0.0f, after.y - cent * _pixPerCent - 0.5f * visible.height);
    scrollTo(x, y);
    setNeedsDisplay();
}

void OVEditorView::calcNoteHeight()
{
    OVAppearance* appearance = OVAppearance::si();
    _noteHeight = appearance ? appearance->getNoteHeightInCent() : 150;
}

int OVEditorView::getDrawingLevelCount()
{
    OVAppearance* appearance = OVAppearance::si();
    return appearance ? appearance->getNoteDrawingLevels() : 4;
}

void OVEditorView::_updateSubrepTypes()
{
    // Automatic sizing is off while the types are exchanged, so that the frame isn't fitted to a
    // half-changed set of representations; it must be turned on again at the end.
    setAutosizeToRepresentations(false);
    KTList* types = KTList::createWithObjects(editorNoteRepType(), nullptr);
    KTList* roots = getObjectRepresentations();
    for (int i = 0; roots && i < roots->getCount(); ++i)
        static_cast<TZDisplayRep*>(roots->getObjectAtIndex(i))->setSubRepresentationTypes(types);
    _subrepTypes->removeAllObjects();
    _subrepTypes->addObject(editorNoteRepType());
    _hitSubrepTypes->removeAllObjects();
    _hitSubrepTypes->addObject(editorNoteRepType());
    setAutosizeToRepresentations(true);
}

// The small tolerance lets the smallest zoom count: _doZoom limits the scale to 0.05 through a
// division and a multiplication, which may end just below it.
bool OVEditorView::shouldShowEnvelope() { return _pixPerCent >= 0.05f - 1e-6f; }

// When zoomed out either way, a click takes whole groups. _doZoom and getSelectedNotes both depend
// on this answer, so it must follow from the scales alone.
bool OVEditorView::shouldSelectNoteGroups() { return _pixPerSecond < 50 || _pixPerCent < 0.12f; }

int OVEditorView::getQuantForPopUpValue(int index)
{
    // The order matches the items of the grid and quantize pop-ups; an index outside the table
    // falls back to the first entry.
    static const int quanta[] = {3072, 1536, 1024, 768, 512};
    return index >= 0 && index < 5 ? quanta[index] : 3072;
}

KTList* OVEditorView::getSelectedNotes()
{
    // The result is never null, only empty, and its notes are in the melody's order rather than in
    // the order of selection.
    KTList* notes = KTList::createWithObjects(nullptr);
    QVMelody* melody = getMelody();
    TZDisplayRep* rep = _currentMelodyRep;
    KTList* selectedReps = rep ? rep->getSelectedRepresentations() : nullptr;
    if (!melody || !selectedReps || selectedReps->getCount() == 0)
        return notes;
    const bool groups = shouldSelectNoteGroups();
    KTList* all = melody->melodyNotes();
    for (int i = 0; all && i < all->getCount(); ++i) {
        auto* note = static_cast<QVMelodyNote*>(all->getObjectAtIndex(i));
        bool selected = rep->anyRepForItemIsSelected(note);
        // In group mode only the main note's representation may be selected, so the other members
        // count as selected with it.
        if (!selected && groups && note->isNoteGroupMember())
            selected = rep->anyRepForItemIsSelected(note->getNoteGroupMainNote());
        if (selected)
            notes->addObject(note);
    }
    return notes;
}

void OVEditorView::selectNotes(KTList* notes)
{
    if (!_currentMelodyRep)
        return;
    // The given notes replace the selection, so null or an empty list just clears it.
    _currentMelodyRep->deselectAllSubRepresentations();
    if (notes && notes->getCount() > 0)
        _currentMelodyRep->selectRepsOfTypesForItems(KTList::createWithObjects(editorNoteRepType(), nullptr), notes);
    updateInvalidDisplayRectsFromInvalidReps();
    setNeedsDisplay();
}

//==============================================================================
// Actions

void OVEditorView::updatePlayTables()
{
    if (_keyMapping)
        _keyMapping->updatePlaySegStructs();
}

void OVEditorView::updatePlayTablesOfChangedSegments()
{
    // A cut, or its undo, cuts segments apart or joins them again: they are
    // made playable now, as the application does after every event, so that
    // the tables handed over are the edited phrase's.
    QVWaveSegment::validateInvalidWaveSegments();
    updatePlayTables();
}

void OVEditorView::enqueueKeyEvent(OVKeyMapping* mapping, bool on)
{
    OVInstrument* instrument = mapping ? mapping->getInstrument() : nullptr;
    if (!instrument)
        return;
    KTMidiEvent* event = on ? KTMidiEvent::createNoteOnEvent(0, mapping->getKey(), 127)
                            : KTMidiEvent::createNoteOffEvent(0, mapping->getKey(), 0);
    // The note is only queued: the phrase starts when the instrument takes the event, and until
    // then isPlaying may still be false.
    instrument->enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(event, 0));
}

void OVEditorView::play()
{
    // Works as a switch: a phrase that is still running is stopped, and otherwise a note-on starts
    // it.
    if (!_keyMapping || !getInstrument())
        return;
    // A run that has played past the phrase's end starts again: a note-on
    // for a sounding key restarts it in place.
    if (isPlaying() && !_keyMapping->hasPlayedToEnd()) {
        stop();
        return;
    }
    enqueueKeyEvent(_keyMapping, true);
    // The played mapping is held apart from the shown one, so that its note-off goes to the right
    // key even if another phrase is shown by then.
    KTAssign(_playedKeyMapping, _keyMapping);
    _playedKeyMappingSounded = false;
}

void OVEditorView::stop()
{
    if (!isPlaying())
        return;
    enqueueKeyEvent(_keyMapping, false);
    // If the phrase that was started is a different one from the one shown, it stays remembered
    // and stopPlayedKeyAtPhraseEnd ends it.
    if (_playedKeyMapping == _keyMapping)
        KTReleaseAndClear(_playedKeyMapping);
}

void OVEditorView::stopPlayedKeyAtPhraseEnd()
{
    // Meant to be called again and again while a phrase plays: each call either waits, or ends the
    // played key and forgets it, after which further calls return here.
    if (!_playedKeyMapping)
        return;
    KTAudioTimeManager* timeManager = _playedKeyMapping->getTimeManager();
    OVInstrument* instrument = _playedKeyMapping->getInstrument();
    const bool playing = instrument && timeManager && timeManager->isPlaying();
    // A phrase that left its key (another dropped on it, a new program)
    // stops as at its end.
    OVProgram* program = instrument ? instrument->getCurrentProgram() : nullptr;
    const bool onItsKey = program && program->getMappingForKey(_playedKeyMapping->getKey()) == _playedKeyMapping;
    if (playing && onItsKey && !_playedKeyMapping->hasPlayedToEnd()) {
        // Records that the note-on has arrived, so that a later call finding the transport stopped
        // knows that playback has ended and not that it has yet to begin.
        _playedKeyMappingSounded = true;
        return;
    }
    // Until the note-on has been taken, the phrase is not playing yet.
    if (!playing && !_playedKeyMappingSounded && onItsKey)
        return;
    // With the transport already stopped there is no sounding key left to end, and only the
    // reference is given up.
    if (playing)
        enqueueKeyEvent(_playedKeyMapping, false);
    KTReleaseAndClear(_playedKeyMapping);
}

void OVEditorView::takeScale()
{
    QVArrangement* arrangement = getArrangement();
    if (!arrangement || !arrangement->getToneScale())
        return;
    // The copy must be taken before the steps are changed, because the retuning below needs the
    // scale the notes come from as well as the new one.
    TZToneScale* old = copyOfToneScale();
    TZToneScaleController* panel = TZToneScaleController::si();
    KTList* templates = panel ? panel->getScaleStepTemplateScales() : nullptr;
    const int index = _toneScalePopUp ? _toneScalePopUp->getIntValue() : -1;
    if (!templates || index < 0 || index >= templates->getCount())
        return;
    auto* chosen = static_cast<TZToneScale*>(templates->getObjectAtIndex(index));
    arrangement->setToneScaleStepsTo(chosen);
    arrangement->getToneScale()->setScaleName(chosen->scaleName());
    // The editor has a scale object of its own, which must follow the arrangement's or the grid
    // and the ruler would show the old steps.
    getToneScale()->setScaleTo(arrangement->getToneScale());
    QVMelody* melody = getMelody();
    KTList* notes = getSelectedNotes();
    // Without a selection the whole melody is retuned.
    if (notes->getCount() == 0 && melody)
        notes = melody->melodyNotes();
    // With no notes to move the new scale stays set and only the retuning is left out.
    if (!melody || !notes || notes->getCount() == 0)
        return;
    // The two editing calls enclose the change to the notes, and the play tables are refreshed
    // only after the second, when the notes are final.
    editingStarted(melody, true, false);
    melody->setNotesToToneScale(notes, 4, false, 0, false, arrangement->getToneScale(), old, 1, 0);
    editingFinished();
    updatePlayTables();
    invalidateRoots(TZInvalidAll, 2);
    setNeedsDisplay();
}

void OVEditorView::takeKey()
{
    QVArrangement* arrangement = getArrangement();
    TZToneScale* scale = arrangement ? arrangement->getToneScale() : nullptr;
    if (!scale)
        return;
    TZToneScale* old = copyOfToneScale();
    bool hasOctave = false;
    KTString* text = _toneKeyField ? _toneKeyField->getStringValue() : nullptr;
    const int note = text ? scale->getNoteNumberForNoteName(text, &hasOctave) : -1;
    // A name that isn't understood, or a missing field, changes nothing: the text goes back to the
    // key in force.
    if (note < 0) {
        if (_toneKeyField)
            _toneKeyField->setStringValue(scale->getRelativeNoteNameForNote(scale->keyBaseNote(), true));
        return;
    }
    // The scale is changed in place, which is why the old one was copied above; from here on the
    // steps are those of takeScale.
    scale->setKeyBaseNote(note);
    getToneScale()->setScaleTo(scale);
    QVMelody* melody = getMelody();
    KTList* notes = getSelectedNotes();
    if (notes->getCount() == 0 && melody)
        notes = melody->melodyNotes();
    if (!melody || !notes || notes->getCount() == 0)
        return;
    editingStarted(melody, true, false);
    melody->setNotesToToneScale(notes, 4, false, 0, false, scale, old, 1, 0);
    editingFinished();
    updatePlayTables();
    invalidateRoots(TZInvalidAll, 2);
    setNeedsDisplay();
}

void OVEditorView::takeGrid()
{
    // The display grid is part of the cached background, so it has to be made again; takeQuant
    // changes no drawing and needs no such step.
    _displayGridQuanta = getQuantForPopUpValue(_gridPopUp ? _gridPopUp->getIntValue() : 0);
    invalidateAllBackgroundTiles();
}

void OVEditorView::takeQuant() { setQuantizeQuanta(getQuantForPopUpValue(_quantPopUp ? _quantPopUp->getIntValue() : 0)); }

void OVEditorView::takeCycleMode()
{
    if (getArrangement() && _keyMapping && _cycleModeButton)
        _keyMapping->setCycleMode(_cycleModeButton->getIntValue());
}

void OVEditorView::updateUndoButton()
{
    if (!_undoButton)
        return;
    // One button serves both directions. When undo and redo are both possible it keeps its present
    // action, so repeated clicks go back step by step until nothing is left to undo; only then
    // does it turn to "Redo", and it goes forward in the same way until nothing is left to redo.
    KTUndoManager* manager = getUndoManager();
    if (!manager) {
        _undoButton->setEnabled(false);
        return;
    }
    // The event loop closes the step of an edit only after the event that
    // made it, and the button is brought up to date before that: an open
    // step with changes already counts as undoable, and it will drop the
    // redo steps when it closes.
    const bool pending = manager->hasChangesInCurrentStackFrame();
    const bool undo = manager->canUndo() || pending, redo = manager->canRedo() && !pending;
    _undoButton->setEnabled(undo || redo);
    if (undo && !redo) {
        _undoButton->setActionName(KTSTR("KTUndo"));
        _undoButton->setTitle(KTSTR("Undo"));
    } else if (redo && !undo) {
        _undoButton->setActionName(KTSTR("KTRedo"));
        _undoButton->setTitle(KTSTR("Redo"));
    }
}

void OVEditorView::afterUndoOrRedo()
{
    // The sound is brought up to date first, then the controls, because a step may have brought
    // back another scale or key, and last the notes.
    updatePlayTablesOfChangedSegments();
    updateEditorControls();
    updateNoteRepresentations();
    setNeedsDisplay();
}

void OVEditorView::afterEdit()
{
    updatePlayTablesOfChangedSegments();
    updateNoteRepresentations();
    setNeedsDisplay();
}

// Notes cut, or brought back by an undo, lose or get their representations.
void OVEditorView::updateNoteRepresentations()
{
    KTList* roots = getObjectRepresentations();
    for (int i = 0; roots && i < roots->getCount(); ++i)
        static_cast<TZDisplayRep*>(roots->getObjectAtIndex(i))->updateSubRepresentations();
    // Even notes that kept their representation may have moved or changed length, so all of them
    // are laid out again.
    invalidateRoots(TZInvalidAll, 2);
}

bool OVEditorView::handleNamedAction(const char* name)
{
    // The name must not be null; both callers test it. A false result means that the name isn't
    // known here and the caller passes it on to the base.
    if (std::strcmp(name, "play") == 0)
        play();
    else if (std::strcmp(name, "stop") == 0)
        stop();
    else if (std::strcmp(name, "takeCycleMode") == 0)
        takeCycleMode();
    else if (std::strcmp(name, "takeKey") == 0)
        takeKey();
    else if (std::strcmp(name, "takeScale") == 0)
        takeScale();
    else if (std::strcmp(name, "takeGrid") == 0)
        takeGrid();
    else if (std::strcmp(name, "takeQuant") == 0)
        takeQuant();
    else if (std::strcmp(name, "takeSnapMode") == 0)
        ;
    else
        return false;
    updateUndoButton();
    return true;
}

intptr_t OVEditorView::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    if (selector && handleNamedAction(selector))
        return 0;
    return QVEditorView::invokeMethodWithArguments(selector, arguments);
}

void OVEditorView::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    // An action may lead to the view being released, and the undo button is still updated after
    // it; the reference keeps the view alive until then.
    KTRef<OVEditorView> keep = KTRef<OVEditorView>::retain(this);
    if (isEditorAction(name, "KTUndo") || isEditorAction(name, "KTRedo")) {
        if (KTUndoManager* manager = getUndoManager()) {
            if (isEditorAction(name, "KTUndo"))
                manager->undo();
            else
                manager->redo();
        }
        afterUndoOrRedo();
    } else if (isEditorAction(name, "QVShowPlayPositionAction")) {
        updateAndDisplayPositionMarkerIfPlaying();
    } else if (!name || !handleNamedAction(name->getCString())) {
        // A cut, a paste or a delete sent by a key or a menu edits the notes
        // as a drag does: the key plays the notes now shown, and the notes
        // cut or pasted lose or get their tubes.
        KTUndoManager* manager = getUndoManager();
        // The base doesn't report whether an action edited anything, so the position in the undo
        // history is compared before and after.
        const int steps = manager ? manager->getCurrentMethodInvocationIndex() : 0;
        QVEditorView::handleAction(action);
        // The pointer is compared before it is used: if the action has put another phrase in the
        // editor, the old manager may be gone and must not be called.
        if (manager && manager == getUndoManager() && manager->getCurrentMethodInvocationIndex() != steps)
            afterEdit();
    }
    updateUndoButton();
}

bool OVEditorView::validateActionName(KTString* name)
{
    // Playing needs an instrument to take the note, while the cycle mode needs only the mapping
    // and its phrase, and scale and key just the phrase.
    if (isEditorAction(name, "play") || isEditorAction(name, "stop"))
        return _keyMapping && getArrangement() && getInstrument();
    if (isEditorAction(name, "takeCycleMode"))
        return _keyMapping && getArrangement();
    if (isEditorAction(name, "takeScale") || isEditorAction(name, "takeKey"))
        return getArrangement() != nullptr;
    if (isEditorAction(name, "KTUndo") || isEditorAction(name, "KTRedo")) {
        KTUndoManager* manager = getUndoManager();
        if (!manager)
            return false;
        // As the undo button counts: an open step with changes is undoable.
        const bool pending = manager->hasChangesInCurrentStackFrame();
        return isEditorAction(name, "KTUndo") ? manager->canUndo() || pending : manager->canRedo() && !pending;
    }
    return QVEditorView::validateActionName(name);
}

bool OVEditorView::handleEvent(KTEvent* event)
{
    KTRef<OVEditorView> keep = KTRef<OVEditorView>::retain(this);
    // Both delete keys are consumed here when a mapping is set, and the same refresh as in
    // afterEdit follows. Without a mapping the event takes the normal way below.
    if (event && event->getEventType() == KTKeyDownEvent && (event->getKeyFlags() & (kForwardDeleteKeyFlag | kBackspaceKeyFlag))
        && _keyMapping) {
        _delete();
        updatePlayTablesOfChangedSegments();
        updateNoteRepresentations();
        setNeedsDisplay();
        updateUndoButton();
        return true;
    }
    // Calls QVHrmvView by name, so an override of handleEvent in QVEditorView wouldn't run for
    // this view.
    const bool handled = QVHrmvView::handleEvent(event);
    updateUndoButton();
    return handled;
}

//==============================================================================
// Drawing and the play cursor

void OVEditorView::drawRect(_KTRect rect)
{
    // The appearance is a shared object, so it is given this view's scale anew before every
    // drawing, as the notes' heights depend on it.
    if (OVAppearance* appearance = OVAppearance::si())
        appearance->setCurrentCentHeight(_pixPerCent);
    QVEditorView::drawRect(rect);
}

void OVEditorView::drawSelectionRect(_KTRect rect)
{
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    if (!gc)
        _KTRaiseAssertion(__LINE__, "Orvo/OVEditorView", "gc");
    gc->saveState();
    gc->setColor(KTColor::createWithRGBValues(0.5f, 1, 0.5f));
    gc->setLineWidth(1);
    gc->strokeRect(rect);
    gc->restoreState();
}

void OVEditorView::setNeedsDisplaySelectionRect(_KTRect rect)
{
    OVAppearance* appearance = OVAppearance::si();
    const float s = appearance ? appearance->getMaxShadowWidth() : 15;
    // Only the frame's four sides are marked, so dragging a large selection doesn't redraw its
    // inside. With s = 15 each band is 45 wide: 15 pixels outside the edge and 30 inside it.
    const float band = 3 * s;
    setNeedsDisplayRect(KTMakeRect(rect.x - s, rect.y - s, band, rect.height + 2 * s));
    setNeedsDisplayRect(KTMakeRect(rect.x + rect.width + s - band, rect.y - s, band, rect.height + 2 * s));
    setNeedsDisplayRect(KTMakeRect(rect.x - s, rect.y - s, rect.width + 2 * s, band));
    setNeedsDisplayRect(KTMakeRect(rect.x - s, rect.y + rect.height + s - band, rect.width + 2 * s, band));
}

void OVEditorView::_drawPositionMarkerAtCoord(float x)
{
    const _KTRect visible = visibleArea();
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    // An empty editor has no play position to show.
    if (!gc || !getArrangement() || x < visible.x || x > visible.x + visible.width)
        return;
    gc->saveState();
    gc->setColor(KTColor::createWithRGBValues(1, 1, 1));
    gc->setLineWidth(1);
    gc->strokeLine(x, visible.y, x, visible.y + visible.height);
    gc->restoreState();
}

void OVEditorView::drawRectBehindCursor(_KTRect rect)
{
    KTRootView* root = getRootView();
    if (!root) {
        QVEditorView::drawRectBehindCursor(rect);
        return;
    }
    // The editor's bands and tubes are partly translucent over the window's
    // background: drawn over the line alone, they would let it shine
    // through. The root draws the column as a display pass does, from the
    // window's background up.
    const _KTPoint origin = transformPointToView(KTMakePoint(rect.x, rect.y), root);
    drawOutsideDisplayPass([&] { root->displayRect(KTMakeRect(origin.x, origin.y, rect.width, rect.height)); });
}

float OVEditorView::getExpectedPositionMarkerCoord()
{
    KTAudioTimeManager* timeManager = _keyMapping ? _keyMapping->getTimeManager() : nullptr;
    // The running transport gives the position when it has a song time; when stopped, or without
    // one, the view's own current position is used.
    KTAudioTimeStamp* stamp = timeManager && timeManager->isPlaying() ? timeManager->getCurrentTimeStamp() : nullptr;
    const double seconds = stamp && stamp->isSongTimeValid() ? stamp->getSongTime() : currentPosition();
    // Rounded to a whole pixel so that the line stays sharp; a position of 1.234 seconds at 100
    // pixels per second with the anchor at 100 gives 223.
    return float(int(seconds * _pixPerSecond + getContentAnchor().x + 0.5));
}

void OVEditorView::updateAndDisplayPositionMarkerIfPlaying()
{
    // Without a root view there is nothing to draw into, and when stopped the marker has no reason
    // to move.
    if (getRootView() && isPlaying())
        updateAndDisplayPositionMarker();
}

void OVEditorView::responderHierarchyWillBeReleased()
{
    // The calls below may drop the last reference from outside, and the base is still to be called
    // on this view after them.
    KTRef<OVEditorView> keep = KTRef<OVEditorView>::retain(this);
    // The cursor is stopped before the hierarchy goes, so that it can't ask for drawing in a view
    // that is being taken down.
    _stopPlayCursor();
    windowWillClose();
    QVEditorView::responderHierarchyWillBeReleased();
}
