// The melody view's edits of the time map: the tempo inspector's actions,
// typed tempos and signatures, beat dragging and the note-adaption switch.
// After a tempo edit the notes either keep their times (their bar positions
// are found again) or keep their bars and beats (they are moved and stretched).
#include "Common/UserInterface/Application/QVNames.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRulerView.h"

#include <cstring>
#include <string>

namespace {

// Tempos typed below this are ignored.
constexpr float kMinimumTypedTempo = 15;

// Gives null when the running application is of another class, so every caller tests the result
// before using it.
QVHarmovaApplication* tempoFamilyApplication() { return dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication()); }

// The locators keep their bars while notes keep theirs, unless the
// application keeps them bar-related whatever the adaption.
void locatorsFollowNoteAdaption(QVArrangement* arrangement, bool on)
{
    // Without such an application the locators take the new state too; only an application that
    // asks for bar-related locators leaves the arrangement's setting as it is.
    QVHarmovaApplication* application = tempoFamilyApplication();
    if (!application || !application->locatorsShouldAlwaysAdaptBarRelated())
        arrangement->setShouldAdaptLocatorsBarRelated(on);
}


} // namespace

//==============================================================================
// Note adaption

bool QVHrmvView::isNoteAdaptionToTempoDefaultActive()
{
    // The document's switch counts only while the grid condition holds; with no arrangement
    // document the answer is false.
    if (!gridConditionHolds())
        return false;
    auto* document = dynamic_cast<QVArrangementDocument*>(getDocument());
    return document && document->isNoteAdaptionToTempoActive();
}

// Nothing changes unless both arrangement and document exist, so the document's switch and the
// locators' setting are not set one without the other. The ruler and inspectors are refreshed
// last, when both already hold the new state.
void QVHrmvView::performSetNoteAdaptionToTempoActive(bool on)
{
    QVArrangement* arrangement = getArrangement();
    auto* document = dynamic_cast<QVArrangementDocument*>(getDocument());
    if (!arrangement || !document)
        return;
    document->setNoteAdaptionToTempoActive(on);
    locatorsFollowNoteAdaption(arrangement, on);
    if (KTRulerView* ruler = getHorizontalRulerView())
        ruler->display();
    updateInspectors(false);
}

void QVHrmvView::performToggleIsNoteAdaptionToTempoActive()
{
    QVArrangement* arrangement = getArrangement();
    auto* document = dynamic_cast<QVArrangementDocument*>(getDocument());
    if (!arrangement || !document)
        return;
    // The document's own switch is flipped, not the answer of isNoteAdaptionToTempoDefaultActive,
    // which is false whenever the grid condition fails and would then turn an active switch on
    // again instead of off.
    const bool on = !document->isNoteAdaptionToTempoActive();
    document->setNoteAdaptionToTempoActive(on);
    locatorsFollowNoteAdaption(arrangement, on);
    if (KTRulerView* ruler = getHorizontalRulerView())
        ruler->display();
}

//==============================================================================
// Typed values

void QVHrmvView::keepPositionAtBeat(double beat)
{
    // Puts the playing position back on a beat after the time map has changed. The caller must
    // work out the beat with the old map and must have checked that arrangement and time track
    // exist. If a doubled tempo moves that beat from 8 s to 4 s, the position becomes 4 s.
    QVArrangement* arrangement = getArrangement();
    QVHarmovaApplication* application = tempoFamilyApplication();
    const bool wasPlaying = application && application->isPlaying();
    // Playback halts around the jump and resumes from the new position, but only if it was
    // running; a stopped arrangement stays stopped.
    if (wasPlaying)
        application->stop();
    arrangement->setArrangementCurrentPos(arrangement->getTimeTrack()->getSongTimeForBeat(beat));
    if (wasPlaying)
        application->play();
}

// Sets the tempo of one section, or scales all bars by the same ratio. Without a section, the one
// at the current position is meant. Everything that depends on the old map (position, factor,
// beats) is read before changeTempo runs, since the same reads afterwards would go by the new
// tempo.
void QVHrmvView::performSetTempo(float tempo, QVBarTimeDefinition* section, bool changeAllBarsByFactor, bool alertOnFailure)
{
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    // NaN compares false with everything: it is refused with the low tempos.
    if (!timeTrack || !(tempo >= kMinimumTypedTempo))
        return;
    const double position = currentPosition();
    if (!section)
        section = timeTrack->getBarTimeDefinitionForExternalTime(position);
    if (!section)
        return;
    KTList* bars = timeTrack->getBarPositions();
    // With a single bar position there is nothing to scale along with it, so the edit takes the
    // plain setTempo path.
    const bool scalesAll = changeAllBarsByFactor && bars && bars->getCount() > 1;
    // The ratio needs the section's old tempo: typing 90 for a section at 120 gives 0.75, which is
    // then applied to the whole track.
    const double factor = tempo / section->getTempo();
    KTRef<KTList> changed;
    // When scaling, all the bars count as changed, so the list is filled beforehand; otherwise
    // changeTempo fills it with what setTempo returns. The reference keeps the list alive for the
    // calls that follow.
    if (scalesAll)
        changed = KTRef<KTList>::retain(KTList::createWithList(bars));
    const double beat = timeTrack->getBeatForSongTime(position);
    // Called once in either branch below. It may replace the changed list, so changed.get() must
    // be read after it, not before.
    const auto changeTempo = [&] {
        if (scalesAll)
            timeTrack->changeTempoByFactor(factor, 0, 0);
        else
            changed = KTRef<KTList>::retain(timeTrack->setTempo(section, tempo, true));
    };

    // The notes keep their bars and beats here, so the sound's start and end are remembered as
    // beats too and turned back into times with the new map.
    if (isNoteAdaptionToTempoActive()) {
        const double startBeat = timeTrack->getBeatForSongTime(arrangement->getSoundStartTime());
        const double endBeat = timeTrack->getBeatForSongTime(arrangement->getSoundEndTime());
        // The backup has to precede the tempo change, because undoTimeChanges is what takes the
        // edit back if the notes cannot be adapted.
        arrangement->backupTimeState();
        changeTempo();
        // The sound's borders and the position move only once the melodies have been adapted;
        // after a failure they are not touched here.
        if (adaptAllMelodiesToChangedScoreTime(nullptr, true, changed.get())) {
            arrangement->setSoundStartTime(timeTrack->getSongTimeForBeat(startBeat));
            arrangement->setSoundEndTime(timeTrack->getSongTimeForBeat(endBeat));
            keepPositionAtBeat(beat);
        } else {
            freezeInvocations(false);
            arrangement->undoTimeChanges();
            if (alertOnFailure)
                showAlert("Time Change", "This Time Change could not be Performed!");
        }
    } else {
        // The notes keep their times, so only their score positions are looked up again, and that
        // has to wait for the new map.
        changeTempo();
        keepPositionAtBeat(beat);
        findAllMelodiesScorePositions(changed.get());
    }
    getDocument_arrangementTimeScaleChanged();
    nameUndoStep("Changing Tempo");
    updateInspectors(false);
}

void QVHrmvView::performSetBarNumerator(int numerator, QVBarTimeDefinition* section)
{
    changeSignature(section, numerator,
        [](QVTimeTrack* timeTrack, QVBarTimeDefinition* edited, int value) { return timeTrack->setSignatureNum(edited, value); });
}

void QVHrmvView::performSetBarDenominator(int denominator, QVBarTimeDefinition* section)
{
    // Only the denominator changes: the section's present numerator is passed along, so 3/4 with a
    // typed 8 becomes 3/8.
    changeSignature(section, denominator, [](QVTimeTrack* timeTrack, QVBarTimeDefinition* edited, int value) {
        return timeTrack->setSignature(edited, edited->getSignatureNum(), value);
    });
}

// Shared path of both signature edits, which differ only in the function passed in; the lambdas
// capture nothing and so convert to a plain function pointer. The notes keep their times whether
// or not note adaption is on.
void QVHrmvView::changeSignature(QVBarTimeDefinition* section, int value, KTList* (*change)(QVTimeTrack*, QVBarTimeDefinition*, int))
{
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    if (!timeTrack)
        return;
    if (!section)
        section = timeTrack->getBarTimeDefinitionForExternalTime(arrangement->getArrangementCurrentPos());
    if (!section)
        return;
    // The edit runs first, as the argument, and the bars it returns are the ones whose notes get
    // new score positions.
    findAllMelodiesScorePositions(change(timeTrack, section, value));
    updateInspectors(false);
    getDocument_arrangementTimeScaleChanged();
    nameUndoStep("Changing Signature");
}

//==============================================================================
// Beat dragging

bool QVHrmvView::modifyTimeByMovingBeat(double fromTime, double toTime, bool flag)
{
    // Runs one beat move and returns true only if it changed a bar. It names no undo step and does
    // not touch the notes; it collects the changed bars in _changedBarDefinitions.
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    if (!timeTrack)
        return false;
    auto* document = dynamic_cast<QVArrangementDocument*>(getDocument());
    // The document's adaption switch picks the kind of move; without a document the per-definition
    // move is used, which also needs the arrangement's sound start.
    KTList* changed = document && document->isNoteAdaptionToTempoActive()
        ? timeTrack->modifyTimeByMovingBeat(fromTime, toTime, flag)
        : timeTrack->modifyTimeByMovingBeatForDefinition(fromTime, toTime, arrangement->getArrangementSoundStart(false), false, flag);
    if (!changed || changed->getCount() == 0)
        return false;
    // The list grows over repeated calls and holds each definition once, compared by identity: a
    // call that changes A and B followed by one that changes B and C leaves A, B, C.
    for (int i = 0; i < changed->getCount(); ++i)
        if (!_changedBarDefinitions->containsObjectIdenticalTo(changed->getObjectAtIndex(i)))
            _changedBarDefinitions->addObject(changed->getObjectAtIndex(i));
    if (QVHrmvViewController* controller = getHrmvViewController())
        controller->updateControls(true);
    takeTimeScaleFromArrangement(false);
    return true;
}

//==============================================================================
// The tempo inspector's actions

void QVHrmvView::handleInspectorAction(KTAction* action, float value, KTList* list)
{
    // The tempo actions get the first look, and a name they do not know goes on to the melody
    // actions with its value and list. An action without a name is dropped.
    if (KTString* name = action ? action->getName() : nullptr)
        if (!performTempoAction(name))
            performMelodyInspectorAction(action, value, list);
}

// Call this after the time track has changed. A null list is passed on as it is by edits that do
// not report single bars.
void QVHrmvView::finishTempoAction(KTList* changed, bool stretch)
{
    if (stretch)
        adaptAllMelodiesToChangedScoreTime(nullptr, true, changed);
    else
        findAllMelodiesScorePositions(changed);
    updateInspectors(false);
    getDocument_arrangementTimeScaleChanged();
}

// True means the name was recognised, even if nothing could be done; false lets
// handleInspectorAction try the melody actions.
bool QVHrmvView::performTempoAction(KTString* name)
{
    if (!name || !name->hasPrefix(KTSTR("QV")))
        return false;
    // The stretch variant of each action keeps the notes' bars and beats.
    const char* text = name->getCString();
    // The length test keeps the suffix comparison from starting before the text.
    // "QVArrTakeHalfTempoAndStretchAction" has 34 characters and the suffix 16, so the first 18
    // remain and "Action" is added, giving the table's "QVArrTakeHalfTempoAction".
    const size_t length = std::strlen(text);
    constexpr const char* kStretch = "AndStretchAction";
    const bool stretch = length > std::strlen(kStretch) && std::strcmp(text + length - std::strlen(kStretch), kStretch) == 0;
    std::string base(text, stretch ? length - std::strlen(kStretch) : length);
    if (stretch)
        base += "Action";

    enum class Operation { none, doubleTempo, halfTempo, equalTempo, sameTempo, sameSignature, equalBeatsCurrent, equalBeatsFollowing, smooth };
    struct Entry {
        const char* name;
        Operation operation;
        // False where no stretch variant exists: such a name then matches no row and is reported
        // as not handled.
        bool hasStretch;
    };
    static constexpr Entry table[] = {
        {"QVArrTakeDoubleTempoAction", Operation::doubleTempo, true},
        {"QVArrTakeHalfTempoAction", Operation::halfTempo, true},
        {"QVArrTakeEqualTempoAction", Operation::equalTempo, true},
        {"QVSetFollowingBarsToSameTempoAction", Operation::sameTempo, true},
        {"QVSetFollowingBarsToSameSignatureAction", Operation::sameSignature, false},
        {"QVSetEqualBeatsInCurrentBarAction", Operation::equalBeatsCurrent, true},
        {"QVSetEqualBeatsInFollowingBarsAction", Operation::equalBeatsFollowing, true},
        {"QVSetSmoothTempoChangesAction", Operation::smooth, true},
    };
    Operation operation = Operation::none;
    for (const Entry& entry : table)
        if (base == entry.name && (!stretch || entry.hasStretch))
            operation = entry.operation;

    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    if (operation != Operation::none) {
        if (!timeTrack)
            return true;
        // May be null; the operations that start from the current bar then do nothing and leave
        // the changed list null.
        QVBarTimeDefinition* current = timeTrack->getBarTimeDefinitionForExternalTime(arrangement->getArrangementCurrentPos());
        KTList* changed = nullptr;
        // Only setEqualTempo reports failure, and then the notes are left alone.
        bool succeeded = true;
        switch (operation) {
        case Operation::doubleTempo:
            timeTrack->setAllDoubleTempo();
            break;
        case Operation::halfTempo:
            timeTrack->setAllHalfTempo();
            break;
        case Operation::equalTempo:
            succeeded = timeTrack->setEqualTempo();
            break;
        case Operation::sameTempo:
            changed = current ? timeTrack->setFollowingBarsToSameTempo(current) : nullptr;
            break;
        case Operation::sameSignature:
            changed = current ? timeTrack->setFollowingBarsToSameSignature(current) : nullptr;
            break;
        case Operation::equalBeatsCurrent:
            changed = current ? timeTrack->setEqualBeatsInCurrentBar(current) : nullptr;
            break;
        case Operation::equalBeatsFollowing:
            changed = current ? timeTrack->setEqualBeatsInFollowingBar(current) : nullptr;
            break;
        case Operation::smooth:
            timeTrack->setSmoothTempoChanges();
            break;
        case Operation::none:
            break;
        }
        if (succeeded)
            finishTempoAction(changed, stretch);
        nameUndoStep("Changing Tempo");
        return true;
    }

    // The full name is compared here, not the shortened base, so the one stretch variant in this
    // group is listed by itself.
    const bool fromDefinition = QVIsNamed(name, "QVTakeTimeFromMelodyDefinitionAction") || QVIsNamed(name, "QVTakeTimeFromMelodyDefinitionAndStretchAction");
    const bool toSoundZero = QVIsNamed(name, "QVSetStartToSoundZeroAction");
    const bool fromDuration = QVIsNamed(name, "QVDeriveTempoFromFileDurationAction");
    const bool fromSelection = QVIsNamed(name, "QVDefineBarDurationFromSelectionAction");
    if (!fromDefinition && !toSoundZero && !fromDuration && !fromSelection)
        return false;
    QVMelody* melody = getCurrentMelody();
    if (!timeTrack || !melody)
        return true;
    if (fromDefinition) {
        // The whole track is replaced from the melody's recording, so no list of changed bars is
        // given. Stretching names this melody to the adaption, whereas the other actions pass
        // null.
        arrangement->takeArrangementTimeTrackFromSourceWaveOfMelody(melody);
        if (stretch)
            adaptAllMelodiesToChangedScoreTime(melody, true, nullptr);
        else
            findAllMelodiesScorePositions(nullptr);
        updateInspectors(false);
        nameUndoStep("Changing Tempo");
        return true;
    }
    QVWaveSegment* segment = melody->baseWaveSegment();
    bool succeeded = false;
    if (toSoundZero) {
        // While a melody is being defined the bar origin is simply zero. Otherwise it is the
        // arrangement time at which the recording itself would begin: a segment starting at 12 s
        // that lies 3 s into its recording puts the origin at 9 s.
        if (_isInAdvancedMelodyDefinitionMode) {
            timeTrack->setBarOriginTo(0);
            succeeded = true;
        } else if (segment) {
            timeTrack->setBarOriginTo(segment->externalTimeStart() - segment->getTimeOffsetToSourceWave());
            succeeded = true;
        }
    } else if (fromDuration) {
        QVSourceWave* wave = segment ? segment->getSourceWave() : nullptr;
        // A wave is found only through a segment, so testing the wave also covers the segment used
        // in the call.
        succeeded = wave
            && timeTrack->deriveTempoFromBarMultipleDuration(segment->externalTimeStart() - segment->getTimeOffsetToSourceWave(), wave->getDuration());
    } else {
        KTRef<KTList> selection = KTRef<KTList>::retain(getSelectedNotes());
        if (melody->isEmpty() || selection->getCount() == 0)
            return true;
        // First and last go by list order, so the selection has to be in time order for the
        // duration to come out positive.
        auto* first = static_cast<QVMelodyNote*>(selection->getObjectAtIndex(0));
        auto* last = static_cast<QVMelodyNote*>(selection->getObjectAtIndex(selection->getCount() - 1));
        const double start = first->timeAnchorInMelody();
        QVMelodyNote* after = last->nextNoteInMelody();
        // The bar runs from anchor to anchor, so it reaches the next note's anchor and not the
        // last note's end: anchors at 4 s and 6 s give 2 s even if the last note stops at 5.8 s.
        // Only the melody's final note is measured by its end.
        const double end = after ? after->timeAnchorInMelody() : last->externalTimeEnd();
        succeeded = timeTrack->defineByBarDuration(start, end - start, arrangement->getArrangementSoundStart());
    }
    // A failed derivation still counts as handled, but adds no undo step and leaves the score
    // positions alone.
    if (!succeeded)
        return true;
    finishTempoAction(nullptr, false);
    nameUndoStep("Changing Tempo");
    return true;
}
