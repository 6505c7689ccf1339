// The definition editor: starting a definition, its tools with their
// sub-representations and inspectors, the note types and the commands it
// leaves out.
#include "Common/UserInterface/MelodyViews/QVDefEditorView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/Inspectors/QVDefEditorInspectors.h"
#include "Common/UserInterface/Inspectors/QVInspector.h"
#include "Common/UserInterface/Inspectors/QVInspectorPlayAlgo.h"
#include "Common/UserInterface/Inspectors/QVToolInspectors.h"
#include "Common/UserInterface/MelodyViews/QVScoreNoteView.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "Common/UserInterface/Rulers/QVHrmvRulerView.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTToolBox.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTCursor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRulerView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>
#include <initializer_list>

// Puts one melody into definition mode, gives the arrangement the scale and time track of its
// source wave, and lets _toolMode decide what is drawn, what can be hit and which inspector shows.
// A tool change has two halves: _resetToolModeProperties undoes the old tool's state, then
// _updateToolModeProperties sets up the new one, which it does only if the first half ran to its
// end. The two score tools rewrite the arrangement's own time track, so _savedTimeTrack keeps the
// real tempo until they are left. Note type commands are caught here and act on the selected
// notes, while other actions go on to QVEditorView.
KT_IMPLEMENT_CLASS(QVDefEditorView, QVEditorView)

namespace {

// getActualUsedToolMode compares the result by pointer, which works only while one number gives
// the same KTNumber object on each call.
KTNumber* repType(int number) { return TZRepresentationTypes::si()->representationTypeFor(number); }

bool isOneOf(int value, std::initializer_list<int> values) { return std::find(values.begin(), values.end(), value) != values.end(); }

// The tools that work on the equal tempo display. Switching between these two neither enters nor
// leaves it, which keeps the saved time track intact.
bool isScoreTool(int tool) { return tool == QVAssignScoreNoteTool || tool == QVMoveNoteAnchorTool; }

struct NoteTypeAction {
    const char* name;
    int type;
};
// The number is what setNoteType receives, so a row can be moved freely but its number can't be
// changed alone.
constexpr NoteTypeAction kNoteTypeActions[] = {
    {"QVSetTonalNoteTypeAction", 0},
    {"QVSetSilenceNoteTypeAction", 1},
    {"QVSetNoiseNoteTypeAction", 2},
    {"QVSetGraceNoteTypeAction", 3},
    {"QVSetUnpitchedPercussiveNoteTypeAction", 4},
    {"QVSetPitchedPercussiveNoteTypeAction", 5},
    {"QVSetSpeechSyllabeNoteTypeAction", 6},
    {"QVSetTrillNoteTypeAction", 7},
    {"QVSetSlideNoteTypeAction", 8},
};

// Gives -1 for a null or unlisted name. Type 0 is a real note type, so callers must test the sign:
// "QVSetGraceNoteTypeAction" gives 3, "QVSetTonalNoteTypeAction" gives 0.
int noteTypeForAction(KTString* name)
{
    for (const NoteTypeAction& entry : kNoteTypeActions)
        if (name && name->isEqualToCString(entry.name))
            return entry.type;
    return -1;
}

// validateActionName refuses these before QVEditorView is asked, whatever the tool or selection.
constexpr const char* kAlwaysInvalidActions[] = {"QVSelectSameNotesAction", "QVSelectEqualNotesAction", "QVSelectSameBeatAction", "KTCopy",
    "KTPaste", "QVPasteUsingReplacedPitchPositionsAction", "QVCopyAndPasteSelectionToParallelTrackAction",
    "QVCutAndPasteSelectionToParallelTrackAction", "QVPasteNotePitchesAction", "QVCorrectPitchAction", "QVQuantizeTempoAction"};

// Handed out by getInvalidActionsNames. validateActionName doesn't read this list itself; the two
// names that must also fail there are repeated in kAlwaysInvalidActions.
constexpr const char* kCommandsNotOffered[] = {"QVSetMidiSendToolAction", "QVSetEditPitchToolAction", "QVSetPitchAlignToolAction",
    "QVSetPitchWideAlignToolAction", "QVSetEditTimeToolAction", "QVSetEditQuantizeToolAction", "QVSetEditTimeStretchToolAction",
    "QVSetEditFormantToolAction", "QVSetEditAmplitudeToolAction", "QVSetEditMuteToolAction", "QVSetRhythmNoteSeparationToolAction",
    "QVSetScrubPlaySoloToolAction", "QVSetEditFormantTransitionToolAction", "QVSetEditAmpTransitionToolAction",
    "QVSetEditScoreTimeToolAction", "QVRandomizeNotesMelodyPositionsAction", "QVRandomizeNotesPitchPositionsAction", "QVSetTool1Action",
    "QVSetTool2Action", "QVSetTool3Action", "QVSetTool4Action", "QVSetTool5Action", "QVSetTool6Action", "QVSetTool7Action",
    "QVCorrectPitchAction", "QVQuantizeTempoAction", "QVApplyCorrectPitchAction", "QVApplyQuantizeTempoAction"};

struct DefinitionTool {
    int mode;
    const char* action;
    const char* tip;
};
// Row order is the order in which _setupToolBox adds the tools. The tip doubles as the key for the
// localized text, so rewording it here also changes the lookup.
constexpr DefinitionTool kDefinitionTools[] = {
    {QVSelectTool, "QVSetSelectToolAction", "Define Pitch Detection and Note Separation"},
    {QVCorrectDetectedPitchTool, "QVSetCorrectDetectedPitchToolAction", "Correct Pitch Detection"},
    {QVNoteSeparationTool, "QVSetNoteSeparationToolAction", "Note Separation"},
    {QVDefineScoreTimeTool, "QVSetDefineScoreTimeToolAction", "Define Score Time"},
    {QVAssignScoreNoteTool, "QVSetAssignScoreNoteToolAction", "Define Beat Assignment"},
    {QVEditPitchAssignmentTool, "QVSetEditPitchAssignmentToolAction", "Define Pitch Assignment"},
    {QVEditPitchTransitionTool, "QVSetEditPitchTransitionToolAction", "Define Pitch Transition"},
};

// The inspector type of each tool of the definition editor.
int definitionInspectorTypeForTool(int tool)
{
    // The three tools sharing 15 can be switched without building a new inspector, as
    // setInspectorForCurrentTool keeps one whose type already matches.
    switch (tool) {
    case QVSelectTool:
    case QVNoteSeparationTool:
    case QVCorrectDetectedPitchTool:
        return 15;
    case QVEditPitchAssignmentTool:
        return 20;
    case QVEditPitchTransitionTool:
        return 21;
    case QVDefineScoreTimeTool:
        return 18;
    // Among the tools in kDefinitionTools, only QVAssignScoreNoteTool ends up here, and so gets
    // the tone scale inspector.
    default:
        return 22;
    }
}

} // namespace

QVDefEditorView::QVDefEditorView() { _quantizeQuanta = 1536; }

void QVDefEditorView::initObject()
{
    QVEditorView::initObject();
    // Set again after the base class has initialised, so the value holds whatever that step does
    // to the field.
    _quantizeQuanta = 1536;
    _isInAdvancedMelodyDefinitionMode = true;
    // Must exist before a score tool is chosen: enterScoreTimeDisplay and leaveScoreTimeDisplay
    // use it without a null check.
    _savedTimeTrack = KTNewObject<QVTimeTrack>();
}

void QVDefEditorView::releaseObjects()
{
    // Unregistering comes first, so that no notification reaches the view once its members are
    // gone. The base class is released last, in the reverse order of initObject.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_definedMelody);
    KTReleaseAndClear(_definedSourceWave);
    KTReleaseAndClear(_savedTimeTrack);
    QVEditorView::releaseObjects();
}

//==============================================================================
// Starting a definition

void QVDefEditorView::setEditedMelody(QVMelody* melody)
{
    // A null melody leaves the present definition as it is; it does not clear it.
    if (!melody)
        return;
    // The scale is copied several times over: nobody needs to hear of each step.
    TZToneScaleNotificationSilence silence;
    KTAssign(_definedMelody, melody);
    melody->setDefineMode(true);
    QVWaveSegment* segment = melody->baseWaveSegment();
    // A melody without a base segment clears the source wave. The steps for scale, time track and
    // backup are then skipped, but the melody is still added to the view.
    KTAssign(_definedSourceWave, segment ? segment->getSourceWave() : nullptr);
    if (_definedSourceWave)
        _definedSourceWave->takeEditedNotesFromWaveSegment(segment);

    QVArrangement* arrangement = getArrangement();
    if (arrangement && _definedSourceWave) {
        if (TZToneScale* scale = _definedSourceWave->getToneScale()) {
            arrangement->setArrangementToneScaleTo(scale, scale->definitionState());
            // The tone-scale actions change the arrangement's scale itself.
            KTAssign(_toneScale, arrangement->getToneScale());
        }
        if (QVTimeTrack* timeTrack = _definedSourceWave->getTimeTrack())
            arrangement->setArrangementTimeTrackTo(timeTrack);
        // Stays off during a definition. Entering or leaving the score time display turns it on
        // just for the length of the switch.
        arrangement->setShouldAdaptLocatorsBarRelated(false);
    }
    if (_definedSourceWave)
        _definedSourceWave->backupPitchDetectionValues();

    // The melody joins the view only after the arrangement has received the scale and time track.
    addMelodies(KTList::createWithObjects(melody, nullptr));
    if (auto* clip = dynamic_cast<KTClipView*>(getEnclosingClipView())) {
        const _KTRect reps = getRepresentationsRect();
        const _KTRect visible = getVisibleRect();
        // Leaves 50 units free to the left of the notes and centres them vertically. With reps.y
        // 200, height 600 and a visible height of 400, the offset is 200 + 300 - 200 = 300, so 300
        // to 700 is seen around the middle at 500.
        clip->setDocumentViewOffset(KTMakePoint(reps.x - 50, reps.y + reps.height / 2 - visible.height / 2));
    }
}

// Hands out the arrangement's own track, not _savedTimeTrack. While a score tool is active this is
// therefore the equal tempo version.
QVTimeTrack* QVDefEditorView::getCurrentTimeTrack()
{
    QVArrangement* arrangement = getArrangement();
    return arrangement ? arrangement->getTimeTrack() : nullptr;
}

void QVDefEditorView::setNotesHaveTonalMeaning(bool flag)
{
    if (_definedSourceWave && _definedSourceWave->getDetectSoundfileParameters())
        _definedSourceWave->getDetectSoundfileParameters()->setNotesHaveTonalMeaning(flag);
    // Makes hasChanges report true even when the undo manager has nothing to show for this
    // setting. It is set even if there was no source wave to change.
    _definitionChanged = true;
}

KTUndoManager* QVDefEditorView::getUndoManager()
{
    // Without a displayed melody there is no undo manager, and hasChanges then rests on
    // _definitionChanged alone.
    return _currentMelodyRep && _definedMelody ? _definedMelody->getUndoManager() : nullptr;
}

bool QVDefEditorView::hasChanges()
{
    KTUndoManager* undo = getUndoManager();
    return (undo && undo->hasChanges()) || _definitionChanged;
}

// Prefers the arrangement's scale taken over in setEditedMelody; until there is one, the general
// view's answer is used.
TZToneScale* QVDefEditorView::getCurrentToneScale() { return _toneScale ? _toneScale : QVHrmvView::getCurrentToneScale(); }

//==============================================================================
// Commands

KTList* QVDefEditorView::getInvalidActionsNames()
{
    static KTList* names = nullptr;
    // Filled on the first call and then shared by every definition editor, so a caller that alters
    // the returned list alters it for all of them.
    if (!names) {
        names = KTList::createStaticWithObjects(nullptr);
        for (const char* name : kCommandsNotOffered)
            names->addObject(KTString::createWithCString(name));
    }
    return names;
}

bool QVDefEditorView::validateActionName(KTString* name)
{
    if (!name)
        return false;
    for (const char* invalid : kAlwaysInvalidActions)
        if (name->isEqualToCString(invalid))
            return false;
    // A definition is trimmed only at its start or its end.
    if (name->isEqualToCString("KTDelete") || name->isEqualToCString("KTCut"))
        return getStartOrEndNotesToCut() != nullptr;
    // The type is set on selected notes with the select tool only; handleAction checks the same
    // condition again before acting.
    if (noteTypeForAction(name) >= 0)
        return _toolMode == QVSelectTool;
    return QVEditorView::validateActionName(name);
}

void QVDefEditorView::handleAction(KTAction* action)
{
    const int type = action ? noteTypeForAction(action->getName()) : -1;
    // A null action also gives -1 and is passed to the base class, which has to cope with it.
    if (type < 0) {
        QVEditorView::handleAction(action);
        return;
    }
    // With another tool a note type action ends here without effect and isn't offered to the base
    // class either.
    if (_toolMode == QVSelectTool)
        setSelectedNotesToNoteType(type);
}

void QVDefEditorView::setSelectedNotesToNoteType(int type)
{
    KTList* selected = getSelectedNotes();
    // A missing or empty selection starts at -1 and skips the loop. Counting down keeps the next
    // index valid even if the current note drops out of the list. The cast is unchecked, so the
    // selection must hold nothing but QVMelodyNote objects.
    for (int i = selected ? selected->getCount() - 1 : -1; i >= 0; --i) {
        auto* note = static_cast<QVMelodyNote*>(selected->getObjectAtIndex(i));
        note->setNoteType(type);
        note->invalidate(-1);
    }
    // Done once after the loop, so the inspector reads the final types of all the notes.
    updateInspectors(false);
}

void QVDefEditorView::processNotesAfterSeparationChange(KTList* notes)
{
    if (notes && notes->getCount() > 0)
        redetectPitchForNotes(notes);
}

void QVDefEditorView::offsetScoreNotePositionBy(QVMelodyNote* note, int quanta)
{
    if (!_definedMelody || !note)
        return;
    editingStarted(_definedMelody, true, true);
    // Takes the saved track because the arrangement's own one has been set to equal tempo while a
    // score tool is active and no longer holds the real tempo. The change has to stay between
    // editingStarted and editingFinished.
    _definedMelody->offsetOrigScoreNotePositionBy(note, quanta, _savedTimeTrack);
    editingFinished();
    setNeedsDisplay();
}

// Nothing is stored here: the setting follows from the tool, and _updateToolModeProperties derives
// _tempoEditingByMovingBackgroundEnabled from it.
void QVDefEditorView::setTempoEditingByMovingBackgroundEnabled(bool enabled)
{
    if (_toolMode == QVDefineScoreTimeTool && !enabled)
        _setToolMode(QVSelectTool, KTSTR("QVSetSelectToolAction"));
    else
        _setToolMode(QVDefineScoreTimeTool, KTSTR("QVSetDefineScoreTimeToolAction"));
}

//==============================================================================
// Tools

void QVDefEditorView::_setupToolBox()
{
    // The old tool box may outlive this release if something else holds it, so it must not keep
    // pointing here. A responder that has since been set to another object is left alone.
    if (_toolBox && _toolBox->getResponder() == this)
        _toolBox->setResponder(nullptr);
    KTReleaseAndClear(_toolBox);
    _toolBox = KTNewObject<KTToolBox>();
    _toolBox->setResponder(this);
    for (const DefinitionTool& tool : kDefinitionTools) {
        KTCursor* cursor = _cursorForToolMode(tool.mode);
        KTDictionary* info = KTDictionary::createWithObjectsAndKeys(KTAction::createWithName(KTString::createWithCString(tool.action)),
            KTSTR("action"), nullptr);
        // The info dictionary carries the action under the key "action". A tool without a cursor
        // is still added, with a null image.
        _toolBox->addToolWithImageToolTipUserInfo(cursor ? cursor->getImage() : nullptr,
            KTLocale::getUserLocalizedCString(tool.tip, "DefinitionWindow"), info);
    }
}

void QVDefEditorView::_updateSubrepTypes()
{
    // Both lists are emptied before the check for a melody, so none of the previous tool's types
    // remain when nothing is displayed.
    _subrepTypes->removeAllObjects();
    _hitSubrepTypes->removeAllObjects();
    if (!_currentMelodyRep)
        return;
    const int tool = _toolMode;
    auto show = [&](int number) { _subrepTypes->addObject(repType(number)); };
    // The beat assignment tool drops type 8 and shows types 10 and 9 instead.
    if (tool != QVAssignScoreNoteTool)
        show(8);
    show(13);
    show(21);
    show(22);
    if (tool == 5)
        show(17);
    if (tool == QVEditPitchAssignmentTool || tool == QVCorrectPitchCenterTool)
        show(18);
    if (tool == QVAssignScoreNoteTool) {
        show(10);
        show(9);
    } else if (tool == 13) {
        show(19);
        show(20);
    } else if (tool == QVEditPitchTransitionTool) {
        show(14);
    }
    _currentMelodyRep->setSubRepresentationTypes(_subrepTypes);
    // Has to follow setSubRepresentationTypes, and touches only types that are now shown. Type 18
    // and the pair 10 and 9 belong to different tools, so one call never moves all three.
    for (int number : {18, 10, 9})
        if (_subrepTypes->containsObject(repType(number)))
            _currentMelodyRep->orderSubRepresentationsOfTypeToBack(repType(number));

    // What can be hit is chosen apart from what is drawn: the pitch assignment tool still shows
    // type 8 but hits only 18, and the pitch transition tool shows 14 but hits only 8.
    // _updateToolModeProperties also uses this list to bring back the selection.
    auto hit = [&](int number) { _hitSubrepTypes->addObject(repType(number)); };
    if (tool == QVEditPitchAssignmentTool) {
        hit(18);
    } else if (tool == 5) {
        hit(11);
    } else if (tool == QVEditPitchTransitionTool) {
        hit(8);
    } else if (tool == QVAssignScoreNoteTool) {
        hit(10);
        hit(9);
    } else {
        hit(8);
        if (isOneOf(tool, {0, 3, 4})) {
            hit(13);
            hit(21);
            hit(22);
        }
        if (tool == 13) {
            hit(19);
            hit(20);
        }
    }
    _subrepsCanOverlap = _subrepTypes->containsObject(repType(18)) || _subrepTypes->containsObject(repType(19));
}

// Only the select tool depends on the pointer position; any other tool, or a missing
// representation, returns the mode unchanged. Inside a representation it becomes the pitch
// correction or the separation tool, outside it stays the select tool.
int QVDefEditorView::getActualUsedToolMode(int toolMode, TZDisplayRep* rep, _KTPoint point, int)
{
    if (toolMode != QVSelectTool || !rep)
        return toolMode;
    const _KTRect r = rep->getAppearanceRect();
    QVMelody* melody = getCurrentMelody();
    // Left and top edges count as inside, right and bottom edges don't, so a point on the border
    // of two touching rectangles belongs to one of them.
    const bool inside = point.x >= r.x && point.x < r.x + r.width && point.y >= r.y && point.y < r.y + r.height;
    if (melody && melody->notesHaveTonalMeaning() && rep->getRepresentationType() == repType(8) && inside) {
        // Leaves a margin of 11 above and below for note separation: a height of 100 gives a band
        // of 78 starting 11 below the top. A height of 20 would leave nothing, so the band is held
        // at 10 and starts 5 below the top. At heights of 10 or less it covers the whole note.
        const float band = std::max(r.height - 22, 10.0f);
        const float top = r.y + (r.height - band) / 2;
        if (point.y >= top && point.y < top + band)
            return QVCorrectDetectedPitchTool;
    }
    return inside ? QVNoteSeparationTool : QVSelectTool;
}

bool QVDefEditorView::isKeyDisplayedAsBlackKey(int key)
{
    // With the pitch assignment tool, black keys are those the scale doesn't use. The ruler
    // therefore looks different with this tool, which is why entering and leaving it invalidate
    // the ruler tiles and the background image.
    if (_toolMode == QVEditPitchAssignmentTool && _toneScale)
        return !_toneScale->isKeyUsedNote(key);
    return QVEditorView::isKeyDisplayedAsBlackKey(key);
}

void QVDefEditorView::_setColorWithSaturation(KTGraphicsContext* context, float saturation)
{
    if (context)
        context->setColor(KTColor::createWithRGBValues(1, saturation, saturation));
}

int QVDefEditorView::quantaAtCenter()
{
    QVTimeTrack* timeTrack = getCurrentTimeTrack();
    const float p = getPixPerSecond();
    // Written as !(p > 0) so that zero, negative and NaN scales are all turned away before the
    // division.
    if (!timeTrack || !(p > 0))
        return 0;
    const _KTRect visible = getVisibleRect();
    // Turns the middle of the visible area into seconds from the content anchor. With visible.x
    // 900, width 800, anchor 100 and 200 pixels per second this is (900 + 400 - 100) / 200 = 6
    // seconds, which the current time track converts to quanta.
    return timeTrack->getQuantaForTime((visible.x + visible.width / 2 - getContentAnchor().x) / p, 1);
}

void QVDefEditorView::scrollQuantaToCenter(int quanta)
{
    // Converts with the time track as it is now. A position measured before a tempo switch and
    // passed here afterwards keeps the same musical place in the middle, though its time has
    // changed.
    if (QVTimeTrack* timeTrack = getCurrentTimeTrack())
        scrollToTime(timeTrack->getTimeForQuanta(quanta), QVScrollToCenter);
}

void QVDefEditorView::leaveScoreTimeDisplay()
{
    QVArrangement* arrangement = getArrangement();
    if (!arrangement || !_definedMelody)
        return;
    // Must be read before the time track is restored, since the same x position means other quanta
    // afterwards.
    const int q = quantaAtCenter();
    arrangement->setShouldAdaptLocatorsBarRelated(true);
    _definedMelody->setNotesQuantizeRatioTo(0, true, nullptr);
    // Puts back the tempo stored on entering. The notes return to their source positions only
    // after this, and arrangementTimeScaleChanged is called once both are in place.
    arrangement->getTimeTrack()->initFromTimeTrack(_savedTimeTrack);
    _definedMelody->resetAllNotesToSourcePosition();
    _needsFullDisplay = true;
    arrangement->arrangementTimeScaleChanged(0);
    arrangement->setShouldAdaptLocatorsBarRelated(false);
    scrollQuantaToCenter(q);
}

void QVDefEditorView::enterScoreTimeDisplay()
{
    QVArrangement* arrangement = getArrangement();
    if (!arrangement || !_definedMelody)
        return;
    const int q = quantaAtCenter();
    arrangement->setShouldAdaptLocatorsBarRelated(true);
    _definedMelody->setNotesQuantizeRatioTo(1, true, nullptr);
    // Has to come before setEqualTempo, which would otherwise destroy the only copy of the real
    // tempo kept here. For the same reason this method must not run twice without leaving in
    // between; the isScoreTool tests on both tools see to that.
    _savedTimeTrack->initFromTimeTrack(arrangement->getTimeTrack());
    arrangement->getTimeTrack()->setEqualTempo();
    // Follows setEqualTempo so that the notes are placed by score position on the evened track.
    _definedMelody->adaptNotesToScorePositionForBarDefRange(true, nullptr);
    _needsFullDisplay = true;
    arrangement->arrangementTimeScaleChanged(0);
    arrangement->setShouldAdaptLocatorsBarRelated(false);
    scrollQuantaToCenter(q);
}

void QVDefEditorView::_resetToolModeProperties(TZDisplayRep* rep, int previousTool, int newTool, int)
{
    // Stays false if there is no representation, and _updateToolModeProperties then does nothing.
    _toolModePropertiesReset = false;
    if (!rep)
        return;
    // The selection is copied before everything is deselected; _updateToolModeProperties selects
    // the same items again for the new tool.
    _savedSelectedNotes->removeAllObjects();
    if (KTList* selected = getSelectedNotes())
        _savedSelectedNotes->addObjectsFromList(selected);
    rep->deselectAllSubRepresentations();
    // Taken from the representation being left rather than from the current melody, and null if it
    // displays something else.
    QVMelody* melody = dynamic_cast<QVMelody*>(rep->getDisplayedItem());
    if (previousTool == QVEditPitchAssignmentTool && melody)
        melody->setPlayNoteAssignMode(false);
    // Runs before the new tool is set up, so the real tempo is back before anything else relies on
    // it.
    if (isScoreTool(previousTool) && !isScoreTool(newTool))
        leaveScoreTimeDisplay();
    if (previousTool == QVCorrectPitchCenterTool && previousTool != newTool) {
        if (melody)
            melody->setCorrectPitchCenterMode(false);
        invalidateRoots(TZInvalidPosition, TZInvalidateRecurse);
        _needsFullDisplay = true;
    }
    // The melody's notes get their original pitch back when the pitch transition tool is left.
    if (previousTool == QVEditPitchTransitionTool && previousTool != newTool && melody) {
        melody->restoreOriginalPitch(melody->melodyNotes(), 0);
        _needsFullDisplay = true;
    }
    if (previousTool == QVEditPitchAssignmentTool && previousTool != newTool) {
        // The background and ruler were drawn with the scale's unused keys as black keys, so they
        // have to be rebuilt for the next tool.
        _displayIsCurrent = false;
        _backImageIsValid = false;
        invalidateVerticalRulerTiles();
        if (KTRulerView* ruler = getVerticalRulerView())
            ruler->setNeedsDisplay();
    }
    if (newTool != 13 && newTool != QVEditPitchTransitionTool)
        rep->setSelectAllRepsOfItem(false);
    _toolModePropertiesReset = true;
}

// Takes the new tool first and the previous one second, the opposite of _resetToolModeProperties;
// swapped arguments would compile without a warning.
void QVDefEditorView::_updateToolModeProperties(int newTool, int previousTool, int, int)
{
    if (!_currentMelodyRep || !_toolModePropertiesReset)
        return;
    QVMelody* melody = getCurrentMelody();
    if (newTool == QVEditPitchAssignmentTool && melody)
        melody->setPlayNoteAssignMode(true);
    // Defining the score time records the tempo itself.
    if (newTool != QVDefineScoreTimeTool)
        if (auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication()))
            application->disableRecordingExternalTempo();
    // Only a change from outside the score tools enters the display. Moving from one score tool to
    // the other would store the equal tempo as the real one.
    if (isScoreTool(newTool) && !isScoreTool(previousTool))
        enterScoreTimeDisplay();
    if (newTool == QVCorrectPitchCenterTool) {
        if (melody)
            melody->setCorrectPitchCenterMode(true);
        _needsFullDisplay = true;
    } else if (newTool == QVEditPitchAssignmentTool) {
        _displayIsCurrent = false;
        _backImageIsValid = false;
        invalidateVerticalRulerTiles();
    }
    if (isOneOf(newTool, {13, 18, 31}))
        _currentMelodyRep->setSelectAllRepsOfItem(true);
    if (_savedSelectedNotes->getCount()) {
        // Relies on _hitSubrepTypes already being that of the new tool, so that the items are
        // selected through representations this tool can hit. The saved list is then emptied and
        // can't be applied a second time.
        _currentMelodyRep->selectRepsOfTypesForItems(_hitSubrepTypes, _savedSelectedNotes);
        _savedSelectedNotes->removeAllObjects();
    }
    // Reads _toolMode, not newTool, so the member must already hold the new tool at this point.
    setInspectorForCurrentTool();
    _tempoEditingByMovingBackgroundEnabled = newTool == QVDefineScoreTimeTool;
    // The score notes are rebuilt only if the two tools differ in whether they allow selecting
    // note groups.
    if (getScoreNoteView() && shouldGenerallySelectNoteGroups()
        && toolAllowsNoteGroupSelection(newTool) != toolAllowsNoteGroupSelection(previousTool))
        updateScoreNoteRepresentations();
}

void QVDefEditorView::setInspectorForCurrentTool()
{
    QVHrmvViewController* controller = getHrmvViewController();
    const int type = definitionInspectorTypeForTool(_toolMode);
    auto* current = dynamic_cast<QVInspector*>(_currentInspector);
    // An inspector that already reports the wanted type is kept and just refreshed, so it isn't
    // torn down on each tool change.
    if (current && current->getInspectorType() == type) {
        current->updateControls(true);
        return;
    }
    if (_currentInspector) {
        // Taken out of the view and told that its responders are going before the reference is
        // dropped; after the release it can't be reached any more.
        _currentInspector->removeFromView();
        _currentInspector->responderHierarchyWillBeReleased();
        KTReleaseAndClear(_currentInspector);
    }
    QVInspector* inspector = createInspectorForType(type);
    _currentInspector = inspector;
    if (!controller || !inspector)
        return;
    inspector->initForHrmvView(this);
    KTWindow* window = getEffectiveWindow();
    // Without a window or root view the inspector is set up and refreshed but not placed anywhere.
    if (KTView* root = window ? window->getRootView() : nullptr)
        inspector->installInView(root, controller->getInspectorFrame());
    inspector->updateControls(true);
}

// Returns a new object that the caller has to release; setInspectorForCurrentTool keeps it in
// _currentInspector until another type is needed.
QVInspector* QVDefEditorView::createInspectorForType(int type)
{
    switch (type) {
    case 16: return KTNewObject<QVInspectorDefRedetect>();
    case 17: return KTNewObject<QVInspectorDefSeparation>();
    case 18: return KTNewObject<QVInspectorDefTimeTrack>();
    case 20: return KTNewObject<QVInspectorDefPitchAssign>();
    case 21: return KTNewObject<QVInspectorDefPitchTrans>();
    case 22: return KTNewObject<QVInspectorDefToneScale>();
    case 23: return KTNewObject<QVInspectorPlayAlgo>();
    // Type 15 has no case of its own and arrives here, as does any number not listed, so the
    // result doesn't depend on the type being known.
    default: return KTNewObject<QVInspectorDefSelect>();
    }
}
