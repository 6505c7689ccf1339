// QVWaveSegment: membership, settings, archive, invalidation and validation.
// The table computations live in QVWaveSegmentTimeTables.cpp,
// QVWaveSegmentPitchTables.cpp and QVWaveSegmentNoteBlend.cpp, the edits in
// QVWaveSegmentEditing.cpp.
#include "Common/Model/Resynthesis/QVWaveSegment.h"

#include "Common/Model/Melody/QVData.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTAudio/SoundFiles/KTSoundFileClient.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <algorithm>
#include <cmath>

// Ties a list of notes to a stretch of a source recording and keeps the play struct, which
// rendering reads, in step with both. Edits register their inverse by name, change the members,
// mark table ranges as stale and put the segment on a shared list. validateInvalidWaveSegments
// drains that list; validate recomputes what is stale and then switches the play struct to active.
// Steps that take something away from rendering clear active and call finishPlayState first.
// Archives are read in two stages: initWithCoder collects raw references, and awakeAfterUsingCoder
// resolves them, links the notes and validates.
static void setUpWaveSegment(KTClassDescription* description) { description->setVersion(QVWaveSegment::kClassVersion); }
KT_IMPLEMENT_CLASS_WITH_SETUP(QVWaveSegment, KTModelObject, setUpWaveSegment)

namespace {
KTList* invalidSegments = nullptr;

// The list holds bare pointers, so whoever adds an object must take it out before it dies. The
// list itself comes with one reference that belongs to the caller, who keeps, adopts or releases
// it.
KTList* newUnretainingList()
{
    KTList* list = KTNewObject<KTList>();
    list->disableRetainCounting();
    return list;
}
} // namespace

KTModelObjectChangeKind* QVWaveSegment::xxxxDidChangeKind()
{
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("xxxxDidChangeKind"));
    return kind;
}

KTString* QVWaveSegment::waveSegmentDidBecomeUnusedNotificationName()
{
    return KTSTR("QVWaveSegmentDidBecomeUnusedNotification");
}

// Made on first use and shared by the segments of the process. Its entries are not retained;
// releaseObjects therefore takes a dying segment out.
KTList* QVWaveSegment::getInvalidWaveSegments()
{
    if (!invalidSegments)
        invalidSegments = newUnretainingList();
    return invalidSegments;
}

// Works from the end until the list is empty, so segments that join while another one is validated
// are handled in the same call. After validate the pointer is compared but not followed.
void QVWaveSegment::validateInvalidWaveSegments()
{
    KTList* list = getInvalidWaveSegments();
    while (list->getCount() > 0) {
        QVWaveSegment* last = static_cast<QVWaveSegment*>(list->getLastObject());
        last->validate();
        // validate always leaves the list; this guards against a segment that
        // another validation put back in the meantime.
        if (list->getCount() > 0 && list->getLastObject() == last)
            list->removeLastObject();
    }
}

// The identity test keeps a segment from being listed twice, however many of its tables are marked
// stale in a row.
void QVWaveSegment::joinInvalidSegments()
{
    KTList* list = getInvalidWaveSegments();
    if (!list->containsObjectIdenticalTo(this))
        list->addObject(this);
}

void QVWaveSegment::leaveInvalidSegments()
{
    // Looks at the static directly instead of through getInvalidWaveSegments, so that leaving does
    // not create a list just to find it empty.
    if (invalidSegments && invalidSegments->containsObjectIdenticalTo(this))
        invalidSegments->removeObjectIdenticalTo(this);
}

//==============================================================================
// Life

void QVWaveSegment::initObject()
{
    // The members are set directly here, without the undoable setters, so a new segment registers
    // no inverse calls. The play struct starts outside rendering and becomes active when validate
    // has filled it.
    KTModelObject::initObject();
    _notes = newUnretainingList();
    _noteTimeModifier = KTNewObject<QVBezierTimeModifier>();
    _playStruct = KTNewObject<QVPlaySegStruct>();
    _playStruct->next = nullptr;
    _playStruct->started.store(false);
    _playStruct->active.store(false);
    _tablesMade = _externalTimeLimitsValid = _timeModifierIsSetUp = false;
    // The default parameters reach the member but not yet the play struct; that happens when
    // setPlayAlgorithm or _setPlayAlgorithm is called.
    _playAlgorithm = QVPlayAlgorithmParams::getDefaultAlgorithmParamsForUndetectedSound();
    _playAlgorithm->retain();
}

void QVWaveSegment::release()
{
    // Whatever the notification test needs is read before the reference is given up. With a count
    // of 1 the release destroys the segment, so its members are left alone in that case.
    const int before = getRetainCount();
    const bool listed = before != 1 && _sourceWave && _sourceWave->waveSegments()
        && _sourceWave->waveSegments()->containsObjectIdenticalTo(this);
    KTModelObject::release();
    // Posted when two references become one while the wave lists the segment. A count going from 3
    // to 2 posts nothing, and neither does the final release.
    if (listed && before - 1 == 1)
        KTNotificationCenter::getDefaultCenter()->postNotification(waveSegmentDidBecomeUnusedNotificationName(), this);
}

void QVWaveSegment::releaseObjects()
{
    // Comes first: the shared list keeps a bare pointer, and validateInvalidWaveSegments would
    // otherwise call validate on a destroyed segment.
    leaveInvalidSegments();
    if (_playStruct) {
        // Nothing of the segment may be read any more: out of rendering first.
        _playStruct->active.store(false);
        _playStruct->finishPlayState();
        if (_playStruct->getSoundFileClient()) {
            if (!_sourceWave)
                KTExitOnError("No sound wave to unregister sound file client");
            // Needs both the play struct and the source wave, which is why it runs before either
            // of them is released further down.
            handBackSoundFileClient();
        }
    }
    KTReleaseAndClear(_playAlgorithm);
    KTReleaseAndClear(_playStruct);
    if (_noteTimeModifier)
        _noteTimeModifier->removeBezierSegments();
    KTReleaseAndClear(_noteTimeModifier);
    KTReleaseAndClear(_melody);
    // Frees the list but not the notes, since the list does not count references.
    KTReleaseAndClear(_notes);
    KTReleaseAndClear(_sourceWave);
    KTReleaseAndClear(_transformationFilter);
    KTReleaseAndClear(_timeManager);
    KTReleaseAndClear(_decodedReference);
    KTReleaseAndClear(_decodedNotes);
    releaseDataTables();
    KTModelObject::releaseObjects();
}

void QVWaveSegment::releaseDataTables()
{
    // The loop goes over the addresses of the members, so each listed member is set to null as
    // well as released. A new table member has to be added here, or it outlives the segment's
    // tables.
    for (QVData** table : {&_timeTable, &_outEnvelope, &_outFrequency, &_outFormantsFof, &_outFormantsOsf, &_noteEventData,
             &_phaseContinueModes, &_reverseTimeTable, &_origDistToCentralCurve, &_wideAlignPitchDiff, &_rawNoteBlend,
             &_noteBlend, &_outCent, &_midiPitchTable, &_midiEnvelopeTable, &_assignedNoteFreqs})
        KTReleaseAndClear(*table);
    // The play struct no longer holds what was kept for it: a caller that
    // frees the tables has taken it out of rendering first.
    endMakingTablesApart();
    // Makes the next validate call setParameterTables before it asks a table whether it is valid.
    _tablesMade = false;
}

KTUndoManager* QVWaveSegment::getUndoManager()
{
    // A segment in a melody shares the melody's undo manager, so edits of both end up in one
    // history. Without a melody, or if the melody has no manager, the base class answers.
    if (_melody)
        if (KTUndoManager* manager = _melody->getUndoManager())
            return manager;
    return KTModelObject::getUndoManager();
}

//==============================================================================
// Accessors

double QVWaveSegment::getSampleRate() const { return _sourceWave ? _sourceWave->getSampleRate() : 0.0; }
bool QVWaveSegment::hasDetectedNotes() { return _sourceWave && _sourceWave->hasDetectedNotes(); }
float QVWaveSegment::getRelativeSilenceNoteLimit() { return _sourceWave ? _sourceWave->getRelativeSilenceNoteLimit() : 0.0f; }
double QVWaveSegment::getSourceDuration() const { return _sourceWave ? _sourceWave->getDuration() : 0.0; }
int QVWaveSegment::noteCount() const { return _notes ? _notes->getCount() : 0; }
// Does no range check of its own; firstNote, lastNote and the neighbour queries test the index
// before they call it.
QVMelodyNote* QVWaveSegment::noteAt(int index) const { return static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(index)); }
QVMelodyNote* QVWaveSegment::firstNote() const { return noteCount() > 0 ? noteAt(0) : nullptr; }
QVMelodyNote* QVWaveSegment::lastNote() const { return noteCount() > 0 ? noteAt(noteCount() - 1) : nullptr; }
bool QVWaveSegment::isFirstNote(QVMelodyNote* note) const { return note && note == firstNote(); }
bool QVWaveSegment::isLastNote(QVMelodyNote* note) const { return note && note == lastNote(); }

QVMelodyNote* QVWaveSegment::nextNote(QVMelodyNote* note) const
{
    // A note that is not in the list gives a negative index and so no neighbour. The same test in
    // previousNote also covers the first note.
    const int index = _notes->getIndexOfObjectIdenticalTo(note);
    return index >= 0 && index + 1 < noteCount() ? noteAt(index + 1) : nullptr;
}

QVMelodyNote* QVWaveSegment::previousNote(QVMelodyNote* note) const
{
    const int index = _notes->getIndexOfObjectIdenticalTo(note);
    return index > 0 ? noteAt(index - 1) : nullptr;
}

double QVWaveSegment::getFirstNoteMelodyAnchor()
{
    QVMelodyNote* first = firstNote();
    return first ? first->timeAnchorInMelody() : 0.0;
}

//==============================================================================
// Undoable note list, source wave and melody

void QVWaveSegment::_insertNoteAtIndex(QVMelodyNote* note, int index)
{
    // A null note is ignored before anything is registered, so no empty undo step arises.
    if (!note)
        return;
    registerInverseMethodCall("_removeNote", "v@", note);
    // The index is clamped instead of refused: with three notes, 9 appends at position 3 and -2
    // inserts at 0.
    _notes->insertObjectAtIndex(note, std::clamp(index, 0, _notes->getCount()));
    note->_setContainingWaveSegment(this);
    didChange(xxxxDidChangeKind());
}

void QVWaveSegment::_addNote(QVMelodyNote* note) { _insertNoteAtIndex(note, noteCount()); }

void QVWaveSegment::_removeNote(QVMelodyNote* note)
{
    const int index = note ? _notes->getIndexOfObjectIdenticalTo(note) : -1;
    if (index < 0)
        return;
    // Holds the segment until didChange has returned, even if one of the steps drops the other
    // references to it.
    KTRef<QVWaveSegment> keep = KTRef<QVWaveSegment>::retain(this);
    // The index is taken before the removal, so undo puts the note back at its old position and
    // not at the end.
    registerInverseMethodCall("_insertNoteAtIndex", "v@i", note, index);
    _notes->removeObjectAtIndex(index);
    note->_setContainingWaveSegment(nullptr);
    didChange(xxxxDidChangeKind());
}

void QVWaveSegment::_setNotes(KTList* list)
{
    KTRef<QVWaveSegment> keep = KTRef<QVWaveSegment>::retain(this);
    // Undo needs the old membership as a list of its own, because the list in _notes is released
    // below.
    KTList* copy = newUnretainingList();
    copy->addObjectsFromList(_notes);
    registerInverseMethodCall("_setNotes", "v@", copy);
    copy->release();
    // Clears the back pointer only where it still names this segment. A note that has already
    // moved to another segment keeps its new owner.
    for (int i = noteCount() - 1; i >= 0; --i)
        if (noteAt(i)->containingWaveSegment() == this)
            noteAt(i)->_setContainingWaveSegment(nullptr);
    // The new list is filled before the old one is released, so the call also works when the
    // argument is _notes itself. A null argument leaves the segment without notes.
    KTList* taken = newUnretainingList();
    if (list)
        taken->addObjectsFromList(list);
    KTReleaseAndClear(_notes);
    _notes = taken;
    for (int i = noteCount() - 1; i >= 0; --i)
        noteAt(i)->_setContainingWaveSegment(this);
    didChange(xxxxDidChangeKind());
}

void QVWaveSegment::_setSourceWave(QVSourceWave* wave)
{
    if (wave == _sourceWave)
        return;
    // Leaving the old wave's list can take away a reference to this segment; this one lasts until
    // the method ends.
    KTRef<QVWaveSegment> keep = KTRef<QVWaveSegment>::retain(this);
    registerInverseMethodCall("_setSourceWave", "v@", _sourceWave);
    // The play struct's client reads the old wave's sound file: it goes back
    // to that wave before the segment leaves it.
    if (_playStruct->getSoundFileClient() || _tablesMade) {
        // Clearing active comes before finishPlayState, and both come before the client is taken
        // away, so that rendering is through with the client and the old tables.
        _playStruct->active.store(false);
        _playStruct->finishPlayState();
        handBackSoundFileClient();
        // The play struct holds the old wave's tables: the next validation
        // hands over everything anew.
        _tablesMade = false;
        joinInvalidSegments();
    }
    // Keeps the old wave alive past the assignment, which gives up the segment's reference to it.
    KTRef<QVSourceWave> old = KTRef<QVSourceWave>::retain(_sourceWave);
    if (_sourceWave && _sourceWave->waveSegments()->containsObjectIdenticalTo(this))
        _sourceWave->removeWaveSegment(this);
    KTAssign(_sourceWave, wave);
    if (_sourceWave)
        _sourceWave->addWaveSegment(this);
    didChange(xxxxDidChangeKind());
}

// Takes the client out of the play struct and disposes of it. A wave with a sound file deletes the
// client itself; without one the reference is simply released. Callers must stop playback first
// and must still have the old _sourceWave set. A second call finds no client and does nothing.
void QVWaveSegment::handBackSoundFileClient()
{
    KTSoundFileClient* client = _playStruct->takeSoundFileClient();
    if (!client)
        return;
    if (_sourceWave && _sourceWave->getSoundFile())
        _sourceWave->deleteSoundFileClient(client);
    else
        client->release();
}

bool QVWaveSegment::sourceWaveMayHaveChangedSinceLastSaveTime()
{
    // -1 means that no save iteration is known, and the answer is then false. Otherwise any
    // difference counts, not just a higher number: 4 stored against 3 in the wave also answers
    // true.
    return _sourceWave && _sourceWaveSaveIteration != -1 && _sourceWaveSaveIteration != _sourceWave->getSaveIteration();
}

// Requires _melody to be set. The play struct receives pointers into the melody rather than
// values, so a later change of pitch or formant ratio reaches it without another call. When the
// segment leaves its melody, clearMelodyLinks must follow.
void QVWaveSegment::setMelodyLinks()
{
    _playStruct->melodyPitchRatio = _melody->getPitchRatioPointer();
    _playStruct->melodyFormantRatio = _melody->getFormantRatioPointer();
    _playStruct->melodyRealtimePitch = _melody->getRealtimePitchPointer();
    _playStruct->melodyTakesGlobalOffsets = _melody->getTakesGlobalOffsetsPointer();
}

void QVWaveSegment::clearMelodyLinks()
{
    _playStruct->melodyPitchRatio = nullptr;
    _playStruct->melodyFormantRatio = nullptr;
    _playStruct->melodyRealtimePitch = nullptr;
    _playStruct->melodyTakesGlobalOffsets = nullptr;
}

void QVWaveSegment::_setMelody(QVMelody* melody)
{
    KTRef<QVWaveSegment> keep = KTRef<QVWaveSegment>::retain(this);
    // Without a melody the segment's own undo manager is the melody's: the
    // inverse goes to the new melody's manager directly.
    if (!_melody && melody && melody->getUndoManager())
        melody->getUndoManager()->registerMethodMethodCallForObject(this, "_setMelody", "v@", (KTObject*)nullptr);
    else
        registerInverseMethodCall("_setMelody", "v@", _melody);
    // The melodies' segment lists follow, also when an undo replays this.
    if (_melody && _melody != melody)
        _melody->removeWaveSegment(this);
    KTAssign(_melody, melody);
    // A segment that gains a melody joins the invalid list, since validate decides by the melody
    // whether the MIDI tables are needed.
    if (_melody) {
        _melody->addWaveSegment(this);
        joinInvalidSegments();
        setMelodyLinks();
    } else {
        clearMelodyLinks();
    }
    didChange(xxxxDidChangeKind());
}

void QVWaveSegment::removeFromMelody()
{
    // Several steps below drop references to the segment, among them its removal from the melody's
    // list; this one carries it to the last line.
    KTRef<QVWaveSegment> keep = KTRef<QVWaveSegment>::retain(this);
    // Playback ends before the notes, tables and melody pointers go, since the play struct refers
    // to the tables and the melody's values.
    _playStruct->active.store(false);
    _playStruct->finishPlayState();
    // A working copy, because taking the notes out of the segment changes _notes while the loops
    // run.
    KTRef<KTList> notes = KTRef<KTList>::adopt(newUnretainingList());
    notes->addObjectsFromList(_notes);
    // The melody retains the notes: keep them alive until they leave the segment too.
    std::vector<KTRef<QVMelodyNote>> held;
    for (int i = 0; i < notes->getCount(); ++i)
        held.push_back(KTRef<QVMelodyNote>::retain(static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i))));
    // Two separate rounds: the notes first leave the melody while they still belong to the
    // segment, and leave the segment only after the segment itself is out of the melody's list.
    for (auto& note : held)
        note->removeFromMelody();
    if (_melody)
        _melody->removeWaveSegment(this);
    for (auto& note : held)
        note->removeFromWaveSegment(0);
    _noteTimeModifier->removeBezierSegments();
    releaseDataTables();
    clearMelodyLinks();
    _tablesMade = false;
    _timeModifierIsSetUp = false;
    _noteTimeModifier->resetForWaveSegment(this);
    // Done last, because getUndoManager answers the melody's manager for as long as _melody is
    // set.
    _setMelody(nullptr);
}

void QVWaveSegment::removeAllNotesFromMelodyIfSourceWaveWasNotFound()
{
    if (_sourceWaveWasNotFound)
        removeFromMelody();
}

//==============================================================================
// Callbacks from the source wave

void QVWaveSegment::sourceWaveWillCopySoundFile()
{
    // First half of a pair with sourceWaveDidCopySoundFile: the client is given back before the
    // file is copied, and a new one is made afterwards. A segment without a client has nothing to
    // do here.
    if (_playStruct->getSoundFileClient()) {
        // The exchange remembers whether the segment was active, so that one outside rendering is
        // not switched on when the state is restored.
        const bool wasActive = _playStruct->active.exchange(false);
        _playStruct->finishPlayState();
        handBackSoundFileClient();
        _playStruct->active.store(wasActive);
    }
}

void QVWaveSegment::sourceWaveDidCopySoundFile()
{
    // The test for an existing client keeps a repeated callback from replacing one that is in use.
    if (!_playStruct->getSoundFileClient() && _sourceWave) {
        KTSoundFileClient* client = _sourceWave->createSoundFileClient();
        _playStruct->setSoundFileClient(client);
        if (client)
            client->release();
    }
    // Undo cannot take back the copying of the file; the registered inverse merely marks the
    // segment as changed again.
    registerInverseMethodCall("_markAsChanged", "v");
}

void QVWaveSegment::sourceWaveAmplitudesOver1WereChecked()
{
    if (_sourceWave)
        _playStruct->sourceWithinUnitRange = !_sourceWave->hasAmplitudeValuesOver1();
}

void QVWaveSegment::sourceWaveTablesChanged(double start, double end)
{
    // Without a melody there is nobody to update the tables, and in define mode the change is
    // ignored here.
    if (!_melody || _melody->isInDefineMode())
        return;
    KTList* notes = getNotesTouchingSourceTimeRange(start, end);
    if (notes->getCount() == 0)
        return;
    // The notes' averages and pitch positions come from the changed tables.
    for (int i = notes->getCount() - 1; i >= 0; --i)
        static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i))->findNoteProperties();
    _melody->invalidateAndUpdateParameterTables(notes, 0, 3);
}

//==============================================================================
// Play settings

void QVWaveSegment::_setPlayAlgorithm(QVPlayAlgorithmParams* params)
{
    if (!params)
        return;
    KTRef<QVWaveSegment> keep = KTRef<QVWaveSegment>::retain(this);
    // Registers the old parameter object itself, so undo restores all settings in one call. The
    // object must therefore not be edited in place once it has been replaced.
    registerInverseMethodCall("_setPlayAlgorithm", "v@", _playAlgorithm);
    KTAssign(_playAlgorithm, params);
    QVPlaySegStruct* play = _playStruct;
    // From here on the settings are copied one by one into the play struct, so rendering does not
    // follow the parameter object. Changing that object later has no effect on the struct until
    // this method runs again.
    play->mode.store(params->getActualProcessingAlgorithm());
    play->formantCorrection = params->getFormantCorrection();
    play->periodMultiple = params->getPeriodMultiple();
    play->stretchPositionRatio = params->getStretchPositionRatio();
    play->stretchScalePow = params->getStretchScalePow();
    play->overallDecayFactor = params->getOverallDecayFactor();
    play->releaseRampTime = params->getReleaseRampTime();
    // The setting has more than two states: setPlayAlgorithm treats 0 as not given, and 2 alone
    // switches the stretch on.
    play->wantsPososcStretch = params->getWantsPososcStretch() == 2;
    play->formantResolution = params->getFormantResolution();
    // Without the polyphonic algorithm the play struct gets fixed values, while the parameter
    // object keeps its own; undo and the archive therefore lose nothing.
    if (QVHarmovaProcessor::isPolyphonicAlgorithmEnabled()) {
        play->attack = params->getAttack();
        play->fourierSize = params->getFourierSize();
    } else {
        play->attack = 1.0f;
        play->fourierSize = 2048;
    }
    // Follows the copying above, because the buffers are made for the mode that has just been
    // stored.
    play->makeWorkBuffersForMode();
    invalidateOutFormantsOsf(_notes);
    invalidateNoteEventData();
    _externalTimeLimitsValid = false;
    updateStereo();
    didChange(xxxxDidChangeKind());
}

void QVWaveSegment::setPlayAlgorithm(QVPlayAlgorithmParams* params)
{
    // Accepts partly filled parameters: 0 in the whole-number settings and anything below -50 in
    // the float settings mean not given and are taken from the current parameters. A formant
    // correction of -60 is replaced, while -50 or 0 counts as a real value. The gaps are filled in
    // the caller's own object, which the segment then keeps, so an object meant for several
    // segments has to be copied first.
    if (!params)
        return;
    if (QVPlayAlgorithmParams* current = _playAlgorithm) {
        if (params->getPlaybackMode() == 0) params->setPlaybackMode(current->getPlaybackMode());
        if (params->getTimeMode() == 0) params->setTimeMode(current->getTimeMode());
        if (params->getTimeModeForPlainPlayback() == 0) params->setTimeModeForPlainPlayback(current->getTimeModeForPlainPlayback());
        if (params->getAlgorithm() == 0) params->setAlgorithm(current->getAlgorithm());
        if (params->getPlayAlgorithmState() == 0) params->setPlayAlgorithmState(current->getPlayAlgorithmState());
        if (params->getPeriodMultiple() == 0) params->setPeriodMultiple(current->getPeriodMultiple());
        if (params->getWantsPososcStretch() == 0) params->setWantsPososcStretch(current->getWantsPososcStretch());
        if (params->getFourierSize() == 0) params->setFourierSize(current->getFourierSize());
        if (params->getFormantCorrection() < -50.0f) params->setFormantCorrection(current->getFormantCorrection());
        if (params->getStretchPositionRatio() < -50.0f) params->setStretchPositionRatio(current->getStretchPositionRatio());
        if (params->getStretchScalePow() < -50.0f) params->setStretchScalePow(current->getStretchScalePow());
        if (params->getOverallDecayFactor() < -50.0f) params->setOverallDecayFactor(current->getOverallDecayFactor());
        if (params->getReleaseRampTime() < -50.0f) params->setReleaseRampTime(current->getReleaseRampTime());
        if (params->getAttack() < -50.0f) params->setAttack(current->getAttack());
        if (params->getFormantResolution() < -50.0f) params->setFormantResolution(current->getFormantResolution());
    }
    _setPlayAlgorithm(params);
}

// Changes nothing but the mode of the play struct: the stored parameters, the undo history and the
// tables stay as they are. A negative number ends the override, for example -1 returns to the
// stored algorithm.
void QVWaveSegment::setTemporaryPlayAlgorithm(int algorithm)
{
    _playStruct->mode.store(algorithm >= 0 ? algorithm : _playAlgorithm->getActualProcessingAlgorithm());
}

bool QVWaveSegment::wantsPlayTempoAdaption()
{
    // Either setting at 1 is enough to switch the tempo adaption off; with any other pair of
    // values it stays on.
    return !(_playAlgorithm->getPlaybackMode() == 1 || _playAlgorithm->getTimeMode() == 1);
}

bool QVWaveSegment::playAlgorithmCanChangeFormants() { return _playAlgorithm->canChangeFormants(); }

void QVWaveSegment::setTransformationFilter(KTObject* filter)
{
    // The segment holds its own reference for the archive, and the play struct is told separately.
    // Passing null clears both.
    KTAssign(_transformationFilter, filter);
    _playStruct->setTransformationFilter(filter);
}

void QVWaveSegment::updateStereo()
{
    const bool stereo = _sourceWave && _sourceWave->isStereo();
    // Leaving early when nothing changes spares a playing segment the interruption below.
    if (stereo == _playStruct->stereo)
        return;
    // The channel layout changes only while the segment is out of rendering. The earlier state is
    // put back afterwards, so an inactive segment stays inactive.
    const bool wasActive = _playStruct->active.exchange(false);
    _playStruct->finishPlayState();
    _playStruct->setStereo(stereo);
    _playStruct->active.store(wasActive);
}

void QVWaveSegment::setTimeManager(KTAudioTimeManager* manager) { KTAssign(_timeManager, manager); }

KTAudioTimeManager* QVWaveSegment::getTimeManager() const
{
    // A manager set on this segment takes precedence over the common one. The caller gets no
    // reference of its own either way.
    return _timeManager ? _timeManager : KTAudioTimeManager::getTimeManager();
}

//==============================================================================
// Note queries

KTList* QVWaveSegment::containedNotesOfNotes(KTList* list)
{
    // The result follows the order of the argument, not that of the segment, and names a note once
    // even if the argument repeats it. A null argument gives an empty list.
    KTList* result = KTNewObject<KTList>();
    result->autorelease();
    for (int i = 0; list && i < list->getCount(); ++i) {
        KTObject* note = list->getObjectAtIndex(i);
        if (_notes->containsObjectIdenticalTo(note) && !result->containsObjectIdenticalTo(note))
            result->addObject(note);
    }
    return result;
}

bool QVWaveSegment::isEntirelyContainedInNotes(KTList* list)
{
    return list && list->getCount() > 0 && list->getCount() == noteCount();
}

bool QVWaveSegment::containsOneOfTheseNotes(KTList* list)
{
    for (int i = 0; list && i < list->getCount(); ++i)
        if (_notes->containsObjectIdenticalTo(list->getObjectAtIndex(i)))
            return true;
    return false;
}

KTList* QVWaveSegment::getNotesTouchingSourceTimeRange(double start, double end)
{
    KTList* result = KTNewObject<KTList>();
    result->autorelease();
    for (int i = 0; i < noteCount(); ++i) {
        QVMelodyNote* note = noteAt(i);
        // Both comparisons are strict, so notes that merely border on the range are left out: a
        // note from 2 s to 3 s is not touched by the range from 3 s to 4 s.
        if (note->endInSourceWave() > start && note->startInSourceWave() < end)
            result->addObject(note);
    }
    return result;
}

// Rounds to the nearest frame and clamps to [0, _parameterDataSize]. With an offset of 2 s and 100
// values per second, 2.126 s gives 12.6 + 0.5 = 13.1 and so frame 13. The upper limit is itself a
// valid answer, since the tables have a closing element there.
int QVWaveSegment::dataIndexForSourceTime(double t) const
{
    const double index = (t - _timeOffsetToSourceWave) * _parameterValuesPerSecond + 0.5;
    // Written as a negation so that a NaN gives frame 0 too. The limits are tested on the double,
    // because converting one that does not fit into an int is undefined.
    if (!(index > 0))
        return 0;
    return index >= _parameterDataSize ? _parameterDataSize : int(index);
}

// The opposite direction of dataIndexForSourceTime. The time within the segment is clamped to [0,
// _duration] before the offset is added, so an index past the end gives the end of the segment:
// with a duration of 1.5 s and an offset of 2 s, frame 900 at 0.01 s each gives 3.5 s.
double QVWaveSegment::sourceTimeForDataIndex(int i) const
{
    return std::min(_duration, std::max(0.0, i * _secondsPerParameterValue)) + _timeOffsetToSourceWave;
}

int QVWaveSegment::frameOfSourceTime(double s) const
{
    // The same rounding, limits and NaN handling as in dataIndexForSourceTime; a change to one has
    // to be made in the other, or the two place the same time on different frames.
    const double x = (s - _timeOffsetToSourceWave) * _parameterValuesPerSecond + 0.5;
    if (!(x > 0))
        return 0;
    if (x >= _parameterDataSize)
        return _parameterDataSize;
    return int(x);
}

// Length of a transition in whole frames, cut off so that it does not run past the closing
// element. With 100 frames and from = 95 there are 6 elements left, so 0.1 s at 100 values per
// second asks for 10 and gets 6. Fractions are dropped, and a zero, negative or NaN length gives
// 0.
int QVWaveSegment::transitionFrameCount(double seconds, int from) const
{
    const double frames = seconds * _parameterValuesPerSecond;
    // A negative start counts as 0, and a start beyond the table leaves 0 elements rather than a
    // negative number.
    const int left = std::max(0, _parameterDataSize + 1 - std::max(from, 0));
    if (!(frames > 0))
        return 0;
    return frames >= left ? left : int(frames);
}

//==============================================================================
// Table access

namespace {
// A missing table gives null and takes no lock, and unlockTable ignores a missing table too, so a
// lock and unlock pair stays balanced without a test by the caller. The pointer may be used until
// the matching unlock; T has to be the element type the table was made with.
template <class T>
T* lockedBytesOf(QVData* table)
{
    if (!table)
        return nullptr;
    table->lockAddress();
    return reinterpret_cast<T*>(table->getBytes());
}
void unlockTable(QVData* table)
{
    if (table)
        table->unlockAddress();
}
} // namespace

double* QVWaveSegment::getLockedTimeTable() { return lockedBytesOf<double>(_timeTable); }
void QVWaveSegment::unlockTimeTable() { unlockTable(_timeTable); }
double* QVWaveSegment::getLockedReverseTimeTable() { return lockedBytesOf<double>(_reverseTimeTable); }
void QVWaveSegment::unlockReverseTimeTable() { unlockTable(_reverseTimeTable); }
float* QVWaveSegment::_getLockedOutEnvelope() { return lockedBytesOf<float>(_outEnvelope); }
void QVWaveSegment::_unlockOutEnvelope() { unlockTable(_outEnvelope); }
float* QVWaveSegment::_getLockedOutFrequency() { return lockedBytesOf<float>(_outFrequency); }
void QVWaveSegment::_unlockOutFrequency() { unlockTable(_outFrequency); }
float* QVWaveSegment::getLockedOutCent() { return lockedBytesOf<float>(_outCent); }
void QVWaveSegment::unlockOutCent() { unlockTable(_outCent); }
float* QVWaveSegment::_getLockedOutFormantsFof() { return lockedBytesOf<float>(_outFormantsFof); }
void QVWaveSegment::_unlockOutFormantsFof() { unlockTable(_outFormantsFof); }
float* QVWaveSegment::_getLockedOutFormantsOsf() { return lockedBytesOf<float>(_outFormantsOsf); }
void QVWaveSegment::_unlockOutFormantsOsf() { unlockTable(_outFormantsOsf); }
float* QVWaveSegment::_getLockedRawNoteBlendTable() { return lockedBytesOf<float>(_rawNoteBlend); }
void QVWaveSegment::_unlockRawNoteBlendTable() { unlockTable(_rawNoteBlend); }
float* QVWaveSegment::getLockedNoteBlendTable() { return lockedBytesOf<float>(_noteBlend); }
void QVWaveSegment::unlockNoteBlendTable() { unlockTable(_noteBlend); }
float* QVWaveSegment::_getLockedOrigDistToCentralCurve() { return lockedBytesOf<float>(_origDistToCentralCurve); }
void QVWaveSegment::_unlockOrigDistToCentralCurve() { unlockTable(_origDistToCentralCurve); }
float* QVWaveSegment::_getLockedWideAlignPitchDiff() { return lockedBytesOf<float>(_wideAlignPitchDiff); }
void QVWaveSegment::_unlockWideAlignPitchDiff() { unlockTable(_wideAlignPitchDiff); }

int32_t* QVWaveSegment::getLockedMidiPitchTable()
{
    // Made on first request, unlike the tables above, because the MIDI tables are needed only by
    // melodies that use them. The size of 4 bytes must match int32_t, and the count includes the
    // closing element.
    if (!_midiPitchTable)
        _midiPitchTable = makeTable(4, _parameterDataSize + 1, _parameterDataSize);
    return lockedBytesOf<int32_t>(_midiPitchTable);
}
void QVWaveSegment::unlockMidiPitchTable() { unlockTable(_midiPitchTable); }

uint8_t* QVWaveSegment::getLockedMidiEnvelopeTable()
{
    // One byte per value here, matching uint8_t.
    if (!_midiEnvelopeTable)
        _midiEnvelopeTable = makeTable(1, _parameterDataSize + 1, _parameterDataSize);
    return lockedBytesOf<uint8_t>(_midiEnvelopeTable);
}
void QVWaveSegment::unlockMidiEnvelopeTable() { unlockTable(_midiEnvelopeTable); }

// The source wave's tables cover the whole recording. The pointer is moved forward so that index 0
// is the segment's first frame: with an offset of 200, index 5 reads value 205 of the wave.
// sourceTablesCoverSegment tells whether the range fits.
float* QVWaveSegment::lockSourceTable(KTData* table)
{
    if (!table)
        return nullptr;
    table->lockAddress();
    return reinterpret_cast<float*>(table->getBytes()) + _parameterDataOffsetToSourceWave;
}

// Takes the table and not the shifted pointer, since the lock belongs to the table.
void QVWaveSegment::unlockSourceTable(KTData* table)
{
    if (table)
        table->unlockAddress();
}

// This pair and those below look up the wave's table anew at unlock. The source wave and its
// tables must therefore not be exchanged between the two calls, or the unlock reaches a different
// table from the one locked.
float* QVWaveSegment::getLockedOrigEnvelope() { return _sourceWave ? lockSourceTable(_sourceWave->origEnvelope()) : nullptr; }
void QVWaveSegment::unlockOrigEnvelope() { if (_sourceWave) unlockSourceTable(_sourceWave->origEnvelope()); }
float* QVWaveSegment::getLockedOrigTonality() { return _sourceWave ? lockSourceTable(_sourceWave->origTonality()) : nullptr; }
void QVWaveSegment::unlockOrigTonality() { if (_sourceWave) unlockSourceTable(_sourceWave->origTonality()); }
float* QVWaveSegment::getLockedOrigPeriods() { return _sourceWave ? lockSourceTable(_sourceWave->origPeriods()) : nullptr; }
void QVWaveSegment::unlockOrigPeriods() { if (_sourceWave) unlockSourceTable(_sourceWave->origPeriods()); }
float* QVWaveSegment::getLockedOrigCent() { return _sourceWave ? lockSourceTable(_sourceWave->origCent()) : nullptr; }
void QVWaveSegment::unlockOrigCent() { if (_sourceWave) unlockSourceTable(_sourceWave->origCent()); }
float* QVWaveSegment::getLockedOrigRMS() { return _sourceWave ? lockSourceTable(_sourceWave->origRMS()) : nullptr; }
void QVWaveSegment::unlockOrigRMS() { if (_sourceWave) unlockSourceTable(_sourceWave->origRMS()); }
float* QVWaveSegment::getLockedVibratoAmpCurve() { return _sourceWave ? lockSourceTable(_sourceWave->vibratoAmpCurve()) : nullptr; }
void QVWaveSegment::unlockVibratoAmpCurve() { if (_sourceWave) unlockSourceTable(_sourceWave->vibratoAmpCurve()); }
float* QVWaveSegment::getLockedSourceTestData1() { return _sourceWave ? lockSourceTable(_sourceWave->testData1()) : nullptr; }
void QVWaveSegment::unlockSourceTestData1() { if (_sourceWave) unlockSourceTable(_sourceWave->testData1()); }
float* QVWaveSegment::getLockedSourceTestData2() { return _sourceWave ? lockSourceTable(_sourceWave->testData2()) : nullptr; }
void QVWaveSegment::unlockSourceTestData2() { if (_sourceWave) unlockSourceTable(_sourceWave->testData2()); }

//==============================================================================
// Invalidation

void QVWaveSegment::invalidateTables(QVData* first, QVData* second, KTList* list)
{
    // Before the tables are made there is nothing to mark: validate has them made while
    // _tablesMade is false.
    if (!first || !_tablesMade)
        return;
    // Preset to an impossible range, so a list that yields no range leaves by the next test and
    // does not put the segment on the invalid list.
    int location = -1, length = 0;
    dataIndexRangeForNotes(list, &location, &length);
    if (location < 0 || length <= 0)
        return;
    // Both tables get the same range because they are validated together; validate looks at just
    // one of such a pair.
    first->invalidateRange({location, length});
    if (second)
        second->invalidateRange({location, length});
    joinInvalidSegments();
}

void QVWaveSegment::invalidateTimeTable(KTList* list) { invalidateTables(_timeTable, _reverseTimeTable, list); }
void QVWaveSegment::invalidateOutFrequency(KTList* list) { invalidateTables(_outFrequency, _outCent, list); }
void QVWaveSegment::invalidateOutFormantsOsf(KTList* list)
{
    // The tables are a pair: validate tests only _outFormantsOsf, so both must be marked together.
    if (_outFormantsFof)
        invalidateTables(_outFormantsOsf, _outFormantsFof, list);
}
void QVWaveSegment::invalidateOutEnvelope(KTList* list) { invalidateTables(_outEnvelope, nullptr, list); }
void QVWaveSegment::invalidateRawNoteBlendTable(KTList* list) { invalidateTables(_rawNoteBlend, _wideAlignPitchDiff, list); }
void QVWaveSegment::invalidateNoteBlendTable(KTList* list) { invalidateTables(_noteBlend, _origDistToCentralCurve, list); }
// For the two MIDI tables a null list stands for the notes of the whole segment.
void QVWaveSegment::invalidateMidiPitchTable(KTList* list) { invalidateTables(_midiPitchTable, nullptr, list ? list : _notes); }
void QVWaveSegment::invalidateMidiEnvelopeTable(KTList* list) { invalidateTables(_midiEnvelopeTable, nullptr, list ? list : _notes); }

void QVWaveSegment::invalidateNoteEventData()
{
    // The event data is marked as a whole and not by range, so no note list is needed.
    if (!_noteEventData || !_tablesMade)
        return;
    _noteEventData->invalidate();
    joinInvalidSegments();
}

void QVWaveSegment::invalidateTablesForModifiedNotes(KTList* list, int kind)
{
    // Columns: raw blend, note blend, frequency, MIDI pitch, formants,
    // envelope, MIDI envelope, time, event data, modifier flag, limits flag.
    struct Row { bool raw, blend, frequency, midiPitch, formants, envelope, midiEnvelope, time, events, flag, limits; };
    // The index is the kind of change. Kind 8 marks the formant tables alone, kind 12 the time
    // tables and the event data. Validate has no test of its own for the two blend tables, so a
    // row that marks one of them must mark the frequency as well. Wherever the frequency is
    // marked, the MIDI pitch and the formants are too, and envelope and MIDI envelope go together.
    static const Row rows[] = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, // 0 global changes
        {1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0}, // 1 pitch redetected
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, // 2 note structure
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, // 3 note start moved
        {0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}, // 4 rhythm separation
        {0, 0, 1, 1, 1, 0, 0, 1, 1, 0, 0}, // 5 pitch edits
        {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}, // 6 amplitude
        {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}, // 7 mute
        {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, // 8 formant
        {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}, // 9 pitch transition
        {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}, // 10 align rates
        {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}, // 11 original pitch centre
        {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0}, // 12 time edits
        {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1}, // 13 melody moved
    };
    // An unknown kind changes nothing; the upper limit follows the length of the table, so a new
    // row is accepted without touching this line.
    if (kind < 0 || kind >= int(std::size(rows)))
        return;
    const Row& row = rows[kind];
    if (row.raw) invalidateRawNoteBlendTable(list);
    if (row.blend) invalidateNoteBlendTable(list);
    if (row.frequency) invalidateOutFrequency(list);
    if (row.midiPitch) invalidateMidiPitchTable(list);
    if (row.formants) invalidateOutFormantsOsf(list);
    if (row.envelope) invalidateOutEnvelope(list);
    if (row.midiEnvelope) invalidateMidiEnvelopeTable(list);
    if (row.time) invalidateTimeTable(list);
    if (row.events) invalidateNoteEventData();
    // The two flags are cleared even when no tables have been made yet, unlike the calls above,
    // which then return early.
    if (row.flag) _timeModifierIsSetUp = false;
    if (row.limits) _externalTimeLimitsValid = false;
}

//==============================================================================
// Validation

void QVWaveSegment::validate()
{
    // Keeps the segment alive through the recomputation and the removal from the shared list at
    // the end.
    KTRef<QVWaveSegment> keep = KTRef<QVWaveSegment>::retain(this);
    if (noteCount() > 0) {
        // A size taken from another recording (or an older analysis) would
        // read past the source wave's tables: size the segment anew first.
        if (!sourceTablesCoverSegment())
            adaptParameterTablesToNotes();
        // Must precede the validity tests below, which call the tables without a null test.
        if (!_tablesMade)
            setParameterTables();
        // Analysed recordings go through the separate table computations; a recording without
        // detected notes, or a missing source wave, takes the one call in the other branch.
        if (_sourceWave && _sourceWave->hasDetectedNotes()) {
            // Four tests stand for more tables: the cent, second formant and reverse time tables
            // were marked together with the ones tested here.
            if (!_outFrequency->isValid())
                validateOutFrequency();
            if (!_outFormantsOsf->isValid())
                validateOutFormantsOsf();
            if (!_outEnvelope->isValid())
                validateOutEnvelope();
            if (!_timeTable->isValid())
                validateTimeTable();
        } else {
            validateForUndetectedNotes();
        }
        // The limits come before the note event data, whose records carry
        // the segment's time start and end.
        if (!_externalTimeLimitsValid)
            calcExternalTimeLimits();
        // A missing table and a stale one both lead in here; the flag is tested again because the
        // steps above may have cleared it.
        if (!_noteEventData || !_noteEventData->isValid()) {
            if (!_tablesMade)
                setParameterTables();
            if (!_noteEventData->isValid()) {
                calcNoteEventData();
                // Marks the data as valid only after it has been computed, so the next validate
                // can skip it.
                _noteEventData->didValidate();
            }
        }
        // The MIDI tables are computed only if the melody uses them. Otherwise they may stay stale
        // or missing, and a later validate makes up for it.
        if (_melody) {
            if (_melody->shouldUsePitchBend() && (!_midiPitchTable || !_midiPitchTable->isValid()))
                validateMidiPitchTable();
            if (_melody->shouldUseEnvelope() && (!_midiEnvelopeTable || !_midiEnvelopeTable->isValid()))
                validateMidiEnvelopeTable();
        }
        // The segment enters rendering only now, when the tables and limits it reads have been
        // brought up to date.
        _playStruct->active.store(true);
    }
    // Stands outside the test for notes, so an empty segment leaves the list as well, without
    // becoming active.
    leaveInvalidSegments();
}

bool QVWaveSegment::sourceTablesCoverSegment() const
{
    // Without a source wave there is no table to overrun, and validate goes on. A missing table is
    // passed over in the loop for the same reason.
    if (!_sourceWave)
        return true;
    // The last element read is the closing one, hence the + 1: an offset of 200 and 100 frames
    // need 301 floats, so a table of 1200 bytes, or 300 floats, is too short. The sum is formed in
    // 64 bits so that it cannot overflow.
    const int64_t needed = int64_t(_parameterDataOffsetToSourceWave) + _parameterDataSize + 1;
    for (KTData* table : {_sourceWave->origPeriods(), _sourceWave->origEnvelope(), _sourceWave->origTonality(),
             _sourceWave->origCent()})
        if (table && table->getLength() / 4 < needed)
            return false;
    return true;
}

//==============================================================================
// Play-struct margins

void QVWaveSegment::setPlayStructMargins()
{
    // Made apart, the margins follow the tables when those are published.
    if (isMakingTablesApart())
        return;
    // Runs whenever the segment's limits have been recomputed and moves a playing segment to them
    // without a jump. The old values are needed for shift and position, so those two are worked
    // out before the struct is overwritten.
    QVPlaySegStruct* play = _playStruct;
    // The distance by which the play limits are displaced from the segment's own times. With
    // timeStart 4 and limitStart 6 it is 2, and a new start of 5 gives a limitStart of 7. An
    // inactive struct starts without displacement.
    const double shift = play->active.load() ? play->limitStart - play->timeStart : 0.0;
    // The place being played, in the time of the limits: table time 3 at scale 1 from limitStart
    // 10 is position 13.
    const double position = play->tableTime / play->timeScale + play->limitStart;
    play->timeScale = _tableTimeScale;
    play->timeStart = _externalTimeStart;
    play->timeEnd = _externalTimeEnd;
    play->fadeInEnd = play->timeStart + 2 * _startFadeLength;
    play->fadeOutStart = play->timeEnd - 2 * _endFadeLength;
    play->limitStart = play->timeStart + shift;
    play->limitEnd = play->timeEnd + shift;
    play->fadeInEndLimit = play->fadeInEnd + shift;
    play->fadeOutStartLimit = play->fadeOutStart + shift;
    if (play->started.load()) {
        // Finds the table time that belongs to the same position under the new limits. With
        // position 13, a new limitStart of 11 and scale 1 it is 2 instead of 3, so -1 is added.
        // The sum collects corrections that have not been taken up yet.
        play->pendingTimeCorrection += (position - play->limitStart) * play->timeScale - play->tableTime;
        // Set after the amount has been written, so a reader that sees the flag also finds the
        // correction.
        play->hasPendingTimeCorrection.store(true);
    }
}

//==============================================================================
// Archive (version 13)

// The source wave is written as a reference: its sound file's POSIX path
// and the identifier of the sound bank that holds the file (nil outside one),
// so that every segment of a recording finds the one pooled wave again.
void QVWaveSegment::encodeSourceWaveReference(KTCoder* coder, QVSourceWave* wave)
{
    if (wave) {
        QVSourceWavePool::si()->encodeSourceWave(coder, wave);
        return;
    }
    // Two empty objects take the place of path and identifier, so the fields that follow stay
    // where the reader expects them.
    coder->encodeObject(nullptr);
    coder->encodeObject(nullptr);
}

void QVWaveSegment::resolveDecodedReferences(KTCoder* coder)
{
    // Called from provideTablesOnAwake as well as from awakeAfterUsingCoder, in whichever order
    // the objects wake. Each decoded member is cleared when it is used, so a second call finds
    // nothing left to do.
    if (_decodedNotes) {
        // The list does not own its notes; the melody that holds the segment
        // does. Until it takes them the current pool keeps the decoded notes.
        KTList* notes = newUnretainingList();
        for (int i = 0; i < _decodedNotes->getCount(); ++i)
            if (QVMelodyNote* note = KTCast<QVMelodyNote>(_decodedNotes->getObjectAtIndex(i))) {
                notes->addObject(note);
                note->retain();
                note->autorelease();
            }
        KTReleaseAndClear(_notes);
        _notes = notes;
        KTReleaseAndClear(_decodedNotes);
    }
    if (!_decodedReference)
        return;
    // The local takes over the member's reference without a further retain. The member is cleared
    // before the pool is asked, so a nested call does not resolve the same reference twice.
    KTRef<KTDictionary> reference = KTRef<KTDictionary>::adopt(_decodedReference);
    _decodedReference = nullptr;
    QVSourceWavePool* pool = QVSourceWavePool::si();
    KTObject* resolved = pool->resolveSourceWaveReference(coder, reference.get());
    if (QVSourceWave* wave = KTCast<QVSourceWave>(resolved)) {
        KTAssign(_sourceWave, wave);
        return;
    }
    // Dropped by the user: the segment keeps its notes but plays nothing,
    // and its owner drops it. Any other failure has cancelled the read with
    // its reason, so nothing half-read is kept.
    if (resolved == QVSourceWavePool::getDroppedSourceWaveMarker() || !resolved) {
        KTString* posixPath = KTCast<KTString>(reference->getObjectForKey(KTSTR("path")));
        KTLog("QVWaveSegment: the recording %s was not found", posixPath ? posixPath->getCString() : "");
        _sourceWaveWasNotFound = true;
        // Whoever reads the phrase learns which recording it misses.
        pool->recordMissingRecording(posixPath, KTCast<KTString>(reference->getObjectForKey(KTSTR("identifier"))), _melody);
    }
}

void QVWaveSegment::encodeWithCoder(KTCoder* coder)
{
    // The order of the calls is the format: initWithCoder reads the same fields in the same
    // sequence. A new field needs a higher class version and a version test there.
    KTModelObject::encodeWithCoder(coder);
    coder->setVersionForClassname(KTSTR("QVWaveSegment"), kClassVersion);
    encodeSourceWaveReference(coder, _sourceWave);
    coder->encodeObject(_notes);
    // Written as a reference and not as contents, since the segment does not own the melody that
    // contains it.
    coder->encodeObjectReference(_melody);
    coder->encodeDouble(_startFadeLength);
    coder->encodeDouble(_endFadeLength);
    coder->encodeObject(_playAlgorithm);
    coder->encodeObject(_transformationFilter);
    // Encoding also updates the member, so sourceWaveMayHaveChangedSinceLastSaveTime compares with
    // this save from now on. Without a wave the last known number is written again.
    if (_sourceWave)
        _sourceWaveSaveIteration = _sourceWave->getSaveIteration();
    coder->encodeInt(_sourceWaveSaveIteration);
}

void QVWaveSegment::initWithCoder(KTCoder* coder)
{
    KTModelObject::initWithCoder(coder);
    // The version decides below which fields the archive holds. It is also remembered, because
    // awakeAfterUsingCoder needs it once this method is over.
    const int v = coder->getVersionForClassname(KTSTR("QVWaveSegment"));
    _decodedVersion = v;
    KTReleaseAndClear(_sourceWave);
    KTReleaseAndClear(_melody);
    // Objects decoded here are filled in later in the pass: the reference
    // and the note list are resolved when the segment wakes.
    KTAssign(_decodedReference, QVSourceWavePool::si()->readSourceWaveReference(coder));
    // Anything but a list is dropped here, and the segment then keeps the empty list made by
    // initObject.
    KTAssign(_decodedNotes, KTCast<KTList>(coder->decodeObject()));
    if (QVMelody* melody = KTCast<QVMelody>(coder->decodeObject()))
        KTAssign(_melody, melody);

    // Replaces NaN, infinite and negative lengths by the default; 0 is a valid length and stays.
    auto positiveOr = [](double value) { return std::isfinite(value) && value >= 0 ? value : kDefaultFadeLength; };
    // Fields that no longer exist are still read, and their values dropped, since skipping them
    // would shift what follows. The types and their order must stay exactly as they are.
    if (v <= 2) {
        if (v <= 1) {
            for (int i = 0; i < 4; ++i) coder->decodeInt();
            coder->decodeFloat();
            coder->decodeInt();
        } else {
            coder->decodeDouble();
            coder->decodeInt();
            coder->decodeDouble();
            coder->decodeInt();
            coder->decodeFloat();
            coder->decodeInt();
        }
        for (int i = 0; i < 3; ++i) coder->decodeFloat();
        _startFadeLength = _endFadeLength = kDefaultFadeLength;
    } else if (v <= 5) {
        _startFadeLength = positiveOr(coder->decodeFloat());
        _endFadeLength = positiveOr(coder->decodeFloat());
        // Version 3 alone has these four values after the fade lengths; versions 4 and 5 end with
        // the lengths.
        if (v == 3) {
            coder->decodeInt();
            for (int i = 0; i < 3; ++i) coder->decodeFloat();
        }
    } else {
        _startFadeLength = positiveOr(coder->decodeDouble());
        _endFadeLength = positiveOr(coder->decodeDouble());
    }
    // Archives before version 8 hold no parameters, so the default set by initObject remains.
    if (v >= 8)
        if (QVPlayAlgorithmParams* params = KTCast<QVPlayAlgorithmParams>(coder->decodeObject()))
            KTAssign(_playAlgorithm, params);
    if (v >= 9) {
        // The object is read even if its class does not fit, so the position in the archive is
        // right for the next field.
        KTObject* filter = coder->decodeObject();
        if (filter && filter->isKindOfClassWithName(KTSTR("QVTransformationFilter")))
            KTAssign(_transformationFilter, filter);
    }
    if (v >= 12)
        _sourceWaveSaveIteration = coder->decodeInt();
}

void QVWaveSegment::provideTablesOnAwake(KTCoder* coder)
{
    resolveDecodedReferences(coder);
    if (!_sourceWave)
        return;
    _sourceWave->performAdditionalInitsIfNeeded(coder);
    // A size that is already known is kept. Otherwise the frame rate comes from the wave and the
    // size from the notes.
    if (_parameterDataSize == 0 && noteCount() > 0) {
        _parameterValuesPerSecond = _tableValuesPerSecond = _sourceWave->getParameterValuesPerSecond();
        // 100 values per second give 0.01 s each; an unknown rate gives 0 instead of a division by
        // zero.
        _secondsPerParameterValue = _parameterValuesPerSecond > 0 ? 1.0 / _parameterValuesPerSecond : 0.0;
        calcParameterSizeForNotes(_notes, _startFadeLength, _endFadeLength);
    }
}

void QVWaveSegment::awakeAfterUsingCoder(KTCoder* coder)
{
    KTModelObject::awakeAfterUsingCoder(coder);
    // Has to come first: the wave and the note list are empty until the references are resolved.
    // If the recording was not found, the segment stops here, with its notes but without tables.
    resolveDecodedReferences(coder);
    if (_sourceWaveWasNotFound || !_sourceWave)
        return;
    // The notes belong to this segment whatever their own archive held.
    for (int i = noteCount() - 1; i >= 0; --i)
        noteAt(i)->_setContainingWaveSegment(this);
    provideTablesOnAwake(coder);
    // Resolving set _sourceWave directly, without the undoable setter, so the wave's list has to
    // be told here.
    _sourceWave->addWaveSegment(this);
    _timeModifierIsSetUp = false;
    // Up to version 12 the parameters are given a formant resolution of 0. This precedes the next
    // call, which copies the value into the play struct; as 0 is not below -50, it counts as
    // given.
    if (_decodedVersion >= 0 && _decodedVersion <= 12)
        _playAlgorithm->setFormantResolution(0.0f);
    // Hands the segment its own parameters, which changes none of them but passes them to the play
    // struct; initWithCoder had set only the member.
    setPlayAlgorithm(_playAlgorithm);
    validate();
    if (_melody) {
        // An older melody may carry parameters for its segments. Each segment takes a copy,
        // because setPlayAlgorithm fills in gaps in the object and keeps it.
        if (QVPlayAlgorithmParams* old = _melody->getOldPlayAlgorithm())
            setPlayAlgorithm(old->copyParams());
        const double start = _melody->melodyStart();
        // Starts within 0.00001 s of zero count as zero, so rounding noise does not set off a move
        // of the segment.
        if (std::fabs(start) > 1e-5)
            offsetInMelodyBy(start, 0);
    }
}

//==============================================================================
// By name: the inverse calls the undo manager performs, and the source
// wave's callbacks.

namespace {
QVWaveSegment* self(KTObject* object) { return static_cast<QVWaveSegment*>(object); }

intptr_t invokeAddNote(KTObject* object, KTStorage* arguments, const char*)
{
    QVWaveSegment* segment = self(object);
    // Arguments are numbered from 1. The position is read at the time of the call, so the note
    // goes to the end of the list as it is then.
    segment->_insertNoteAtIndex(KTGetTypedArgument<QVMelodyNote*>("QVMelodyNote *", 1, arguments), segment->noteCount());
    return 0;
}

intptr_t invokeInsertNoteAtIndex(KTObject* object, KTStorage* arguments, const char*)
{
    self(object)->_insertNoteAtIndex(KTGetTypedArgument<QVMelodyNote*>("QVMelodyNote *", 1, arguments),
        KTGetTypedArgument<int32_t>("int", 2, arguments));
    return 0;
}

intptr_t invokeSetTimeOffset(KTObject* object, KTStorage* arguments, const char*)
{
    // Six arguments in the order double, double, int, int, double, double. The type names and
    // numbers must agree with the signature string used where the call is registered; the compiler
    // does not check this.
    self(object)->_setTimeOffsetToSourceWaveAndDuration(KTGetTypedArgument<double>("double", 1, arguments),
        KTGetTypedArgument<double>("double", 2, arguments), KTGetTypedArgument<int32_t>("int", 3, arguments),
        KTGetTypedArgument<int32_t>("int", 4, arguments), KTGetTypedArgument<double>("double", 5, arguments),
        KTGetTypedArgument<double>("double", 6, arguments));
    return 0;
}

// Serves the methods without arguments or result; the method is a template parameter, so each one
// gets a function of the plain type the table expects.
template <void (QVWaveSegment::*method)()>
intptr_t invokePlain(KTObject* object, KTStorage*, const char*)
{
    (self(object)->*method)();
    return 0;
}

intptr_t invokeTablesChanged(KTObject* object, KTStorage* arguments, const char*)
{
    self(object)->sourceWaveTablesChanged(KTGetTypedArgument<double>("double", 1, arguments),
        KTGetTypedArgument<double>("double", 2, arguments));
    return 0;
}
} // namespace

// The strings must match those passed to registerInverseMethodCall. A method renamed on one side
// only still compiles, but its undo no longer finds it. A new undoable method needs an entry here.
KT_IMPLEMENT_METHOD_TABLE(QVWaveSegment, KTModelObject,
    KT_HIDDEN_METHOD("_addNote", &invokeAddNote),
    KT_HIDDEN_METHOD("_insertNoteAtIndex", &invokeInsertNoteAtIndex),
    KT_HIDDEN_SETTER(QVWaveSegment, "_removeNote", "QVMelodyNote *", _removeNote),
    KT_HIDDEN_SETTER(QVWaveSegment, "_setNotes", "KTList *", _setNotes),
    KT_HIDDEN_SETTER(QVWaveSegment, "_setSourceWave", "QVSourceWave *", _setSourceWave),
    KT_HIDDEN_SETTER(QVWaveSegment, "_setMelody", "QVMelody *", _setMelody),
    KT_HIDDEN_SETTER(QVWaveSegment, "_setPlayAlgorithm", "QVPlayAlgorithmParams *", _setPlayAlgorithm),
    KT_HIDDEN_METHOD("_markAsChanged", &invokePlain<&QVWaveSegment::_markAsChanged>),
    KT_HIDDEN_METHOD("_setTimeOffsetToSourceWaveAndDuration", &invokeSetTimeOffset),
    KT_METHOD("sourceWaveWillCopySoundFile", &invokePlain<&QVWaveSegment::sourceWaveWillCopySoundFile>),
    KT_METHOD("sourceWaveDidCopySoundFile", &invokePlain<&QVWaveSegment::sourceWaveDidCopySoundFile>),
    KT_METHOD("sourceWaveAmplitudesOver1WereChecked", &invokePlain<&QVWaveSegment::sourceWaveAmplitudesOver1WereChecked>),
    KT_METHOD("sourceWaveTablesChanged", &invokeTablesChanged),
    KT_GETTER(QVWaveSegment, "getNotes", "KTList *", getNotes))
