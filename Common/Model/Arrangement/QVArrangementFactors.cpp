// QVArrangement: the global play tempo, pitch, formant and portamento values
// and the test parameters (read live through the play information), baking
// them into the arrangement, and the operations on the time map and the tone
// scale of the whole arrangement.
#include "Common/Model/Arrangement/QVArrangement.h"

#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"

#include <algorithm>
#include <cmath>

// Keeps the arrangement-wide factors within their limits and manages the time map and tone scale
// that tracks and melodies follow. Each undoable setter registers the old value first, then stores
// the clamped new one, then reports the change; tempo lives in an atomic, the other factors in the
// play information. Baking reads the factors, sets tempo, pitch and formant back to 1, and writes
// what they did into the time track and the notes. Methods that replace the time track's contents
// from another track finish with arrangementTimeScaleChanged, which places the play range again
// and informs the tracks.
double QVArrangement::clampedPlayTempo(double factor)
{
    // std::clamp would hand a NaN straight through, because comparisons with it are false, and
    // would turn an infinity into a limit. Both give the neutral 1.0 here instead.
    return std::isfinite(factor) ? std::clamp(factor, kMinimumPlayTempo, kMaximumPlayTempo) : 1.0;
}

float QVArrangement::clampedPitchOrFormant(float factor)
{
    return std::isfinite(factor) ? std::clamp(factor, kMinimumPitchOrFormant, kMaximumPitchOrFormant) : 1.0f;
}

float QVArrangement::clampedPortamentoTime(float seconds)
{
    // A non-finite time falls back to 0.03 seconds, not to one of the limits.
    return std::isfinite(seconds) ? std::clamp(seconds, kMinimumPortamentoTime, kMaximumPortamentoTime) : 0.03f;
}

// Takes a pointer to a parameterless QVMelody method, so each caller chooses the message it
// broadcasts. The count is read again on each pass, so a message that altered the list would shift
// the walk.
void QVArrangement::tellMelodies(void (QVMelody::*message)())
{
    KTList* melodies = getMelodies();
    for (int i = 0; i < melodies->getCount(); ++i)
        (static_cast<QVMelody*>(melodies->getObjectAtIndex(i))->*message)();
}

//==============================================================================
// Play tempo

void QVArrangement::setArrangementPlayTempo(double factor)
{
    // The store comes before the broadcast, so melodies that read the tempo while handling the
    // message get the new value.
    _setArrPlayTempo(factor);
    tellMelodies(&QVMelody::arrangementPlayTempoChanged);
}

void QVArrangement::_setArrPlayTempo(double factor)
{
    // Has to run before the store: the argument is the current tempo, and one line later the
    // inverse call would record the new tempo and undo nothing.
    registerAndFreezeInverseMethodCall("_setArrPlayTempo", "vd", getArrangementPlayTempo());
    _playTempo.store(clampedPlayTempo(factor), std::memory_order_relaxed);
    didChange(arrTempoDidChangeKind());
    postNotification("ArrangementPlayTempoDidChangeNotification");
}

// Render-thread variant that does nothing but clamp and store. It registers no undo step, posts
// nothing and tells no melody, so whatever shows the tempo has to learn of the change by another
// route. Relaxed order is enough for a lone value that publishes no other data.
void QVArrangement::setArrangementPlayTempoInRenderThread(double factor) noexcept
{
    _playTempo.store(clampedPlayTempo(factor), std::memory_order_relaxed);
}

double QVArrangement::getArrangementDisplayTempo()
{
    // Uses the first time definition only: a factor of 1.5 over a first tempo of 120 gives 180,
    // whatever tempo changes follow later in the map.
    return getArrangementPlayTempo() * _timeTrack->getFirstTimeDefinition()->getTempo();
}

void QVArrangement::arrangementPlayTempoEditingFinished() { tellMelodies(&QVMelody::arrangementPlayTempoEditingFinished); }

//==============================================================================
// Pitch, formant, portamento

void QVArrangement::_setArrPitch(float factor)
{
    registerAndFreezeInverseMethodCall("_setArrPitch", "vf", _playInfo.pitchFactor);
    // Clamped on the way in, and undo passes back an earlier stored factor, so replaying it gives
    // the same value again.
    KTStoreRelaxed(_playInfo.pitchFactor, clampedPitchOrFormant(factor));
    didChange(arrPitchDidChangeKind());
}

void QVArrangement::arrangementPitchEditingFinished() { tellMelodies(&QVMelody::arrangementPitchEditingFinished); }

void QVArrangement::_setArrFormant(float factor)
{
    registerAndFreezeInverseMethodCall("_setArrFormant", "vf", _playInfo.formantFactor);
    KTStoreRelaxed(_playInfo.formantFactor, clampedPitchOrFormant(factor));
    didChange(arrFormantDidChangeKind());
}

void QVArrangement::_setArrPortamentoTime(float seconds)
{
    registerInverseMethodCall("_setArrPortamentoTime", "vf", _playInfo.portamentoTime);
    KTStoreRelaxed(_playInfo.portamentoTime, clampedPortamentoTime(seconds));
    // Portamento has no change kind of its own and is reported as a pitch change, so observers of
    // the pitch kind are also told about it.
    didChange(arrPitchDidChangeKind());
}

// File-wide, so one function serves all arrangements. It may stay null, which the caller below
// checks.
static QVArrangement::AssignQuantaSizeFunction assignQuantaSizeFunction = nullptr;

void QVArrangement::setAssignQuantaSizeFunction(AssignQuantaSizeFunction function) { assignQuantaSizeFunction = function; }

// Whether a factor differs from 1 by more than about 0.01 % either way.
static bool factorCanBeReset(double factor)
{
    const float x = float(factor);
    const float inverse = 1.0f / x;
    // Taking the inverse above 1 makes the test symmetric: 1.25 becomes 0.8 and counts as changed
    // just as 0.8 does, while 1.00005 becomes about 0.99995 and does not.
    return double(x > 1 ? inverse : x) < 0.9999;
}

bool QVArrangement::arrangementPlayTempoCanBeReset() const { return factorCanBeReset(getArrangementPlayTempo()); }
bool QVArrangement::arrangementPitchCanBeReset() const { return factorCanBeReset(_playInfo.pitchFactor); }
bool QVArrangement::arrangementFormantCanBeReset() const { return factorCanBeReset(_playInfo.formantFactor); }

void QVArrangement::setTestParameter(int index, float value)
{
    if (index >= 0 && index < 20)
        _playInfo.testParameters[index] = value;
}

// Indexes outside 0 to 19 read as 0, matching the setter, which ignores them.
float QVArrangement::getTestParameter(int index) const { return index >= 0 && index < 20 ? _playInfo.testParameters[index] : 0.0f; }

//==============================================================================
// Baking the factors

void QVArrangement::applyGlobalOffsetsToArrangement(bool onlyWithinPlayRange)
{
    // The factors are copied first because the calls below set them back to 1 before the copies
    // are used. Portamento is not baked and keeps its value.
    const double tempo = getArrangementPlayTempo();
    const float pitch = _playInfo.pitchFactor, formant = _playInfo.formantFactor;
    double start = 0, end = 0;
    if (onlyWithinPlayRange) {
        start = _playRangeStart;
        end = _playRangeEnd;
        // A range shorter than 0.1 leaves before anything is reset or disabled. Without the range
        // option, start and end both stay 0 and are passed on like that.
        if (end - start < 0.1)
            return;
    }
    // Holding one list for both loops makes sure that each melody whose display updates are
    // disabled here has them enabled again below.
    KTRef<KTList> melodies = KTRef<KTList>::retain(getMelodies());
    for (int i = 0; i < melodies->getCount(); ++i)
        static_cast<QVMelody*>(melodies->getObjectAtIndex(i))->disableDisplayUpdatesForGlobalChange();
    // The live factor goes back to 1 before the map takes it over. With a tempo of 1.2 in both
    // places, playback would run at 1.44.
    setArrangementPlayTempo(1.0);
    arrangementPlayTempoEditingFinished();
    _setArrPitch(1.0f);
    arrangementPitchEditingFinished();
    _setArrFormant(1.0f);
    if (tempo > 1.0001 || tempo < 0.9999)
        _timeTrack->changeTempoByFactor(tempo, start, end);
    for (int i = 0; i < melodies->getCount(); ++i) {
        auto* melody = static_cast<QVMelody*>(melodies->getObjectAtIndex(i));
        // Needs the changed time track, since the score positions are turned into times through
        // it.
        melody->adaptAllNotesToScorePosition(true);
        melody->changeNotePitchAndFormants(pitch, formant, start, end);
        melody->reenableDisplayUpdatesForGlobalChange();
    }
    const bool adapt = _adaptLocatorsBarRelated;
    // Switched on for this one call so that the play range stays on its bars while the tempo
    // beneath it changes; the previous setting is restored afterwards.
    _adaptLocatorsBarRelated = true;
    arrangementTimeScaleChanged(0);
    _adaptLocatorsBarRelated = adapt;
}

//==============================================================================
// Time map

void QVArrangement::setArrangementTimeTrackTo(QVTimeTrack* timeTrack)
{
    if (!timeTrack)
        return;
    // The existing time track object is refilled, not exchanged, so pointers to it stay valid.
    _timeTrack->initFromTimeTrack(timeTrack);
    arrangementTimeScaleChanged(0);
}

void QVArrangement::takeArrangementTimeTrackFromArrangementOfMelody(QVMelody* melody)
{
    KTModelObject* other = melody ? melody->getArrangement() : nullptr;
    if (!other)
        return;
    _timeTrack->initFromTimeTrack(static_cast<QVArrangement*>(other)->getTimeTrack());
    // The offset is negated here but added in the source wave variant below: a melody offset of 4
    // passes -4 here and +4 there.
    _timeTrack->offsetBy(-melody->getExternalTimeOffset());
    arrangementTimeScaleChanged(0);
}

void QVArrangement::takeArrangementTimeTrackFromSourceWaveOfMelody(QVMelody* melody, bool useMelodyOffset)
{
    QVWaveSegment* segment = melody ? melody->baseWaveSegment() : nullptr;
    QVSourceWave* wave = segment ? segment->getSourceWave() : nullptr;
    // A null melody also ends here, because it yields no segment and so no wave. The melody is
    // therefore known to exist when its offset is read.
    if (!wave || !wave->getTimeTrack())
        return;
    _timeTrack->initFromTimeTrack(wave->getTimeTrack());
    _timeTrack->offsetBy(useMelodyOffset ? melody->getExternalTimeOffset() : 0);
    arrangementTimeScaleChanged(0);
}

void QVArrangement::takeTimeMap(KTList* entries, int mapType, int adaptation, double tempoTolerance, double spreadTolerance)
{
    _timeTrack->takeTimeMap(entries, mapType, tempoTolerance, spreadTolerance);
    KTList* melodies = getNonEmptyMelodies();
    for (int i = melodies->getCount() - 1; i >= 0; --i) {
        auto* melody = static_cast<QVMelody*>(melodies->getObjectAtIndex(i));
        // With 1 the notes move to where their score positions lie in the new map; with 0 the
        // score positions are determined anew instead. Any other value does neither.
        if (adaptation == 1)
            melody->adaptNotesToScorePositionForBarDefRange(true, nullptr);
        else if (adaptation == 0)
            melody->findCurrentScoreNotePositionsForBarDefRange(nullptr, 0);
    }
}

void QVArrangement::arrangementTimeScaleChanged(int state)
{
    // The quanta must exist before the range is recalculated, as they hold its musical position.
    // Four beats last 2 seconds at 120 and 4 seconds at 60, so the seconds alone would drift off
    // the bars.
    ensurePlayRangeQuanta();
    if (_adaptLocatorsBarRelated)
        setArrangementPlayRange(_timeTrack->getTimeForQuanta(_playRangeStartQuanta), _timeTrack->getTimeForQuanta(_playRangeEndQuanta), false, 0);
    for (int i = _tracks->getCount() - 1; i >= 0; --i)
        static_cast<QVTrack*>(_tracks->getObjectAtIndex(i))->arrangementTimeScaleChanged(state);
    postNotification(state == 1 ? "ArrangementTimeScaleDidTempChangeNotification" : "ArrangementTimeScaleDidChangeNotification");
}

// Pairs with undoTimeChanges, which restores the time track and the same kinds of melody state in
// the same order. Call it before a change that may have to be taken back.
void QVArrangement::backupTimeState()
{
    _timeTrack->backup();
    KTList* melodies = getMelodies();
    for (int i = melodies->getCount() - 1; i >= 0; --i)
        static_cast<QVMelody*>(melodies->getObjectAtIndex(i))->backupTimeState();
}

void QVArrangement::undoTimeChanges()
{
    _timeTrack->resetToBackup();
    KTList* melodies = getMelodies();
    for (int i = melodies->getCount() - 1; i >= 0; --i)
        static_cast<QVMelody*>(melodies->getObjectAtIndex(i))->undoTimeChanges();
}

void QVArrangement::setAllMelodiesSourceWaveToArrangementToneScaleAndTimeTrack()
{
    KTRef<KTList> waves = KTRef<KTList>::retain(getAllSourceWaves());
    for (int i = waves->getCount() - 1; i >= 0; --i)
        static_cast<QVSourceWave*>(waves->getObjectAtIndex(i))->setTimeTrackTo(_timeTrack);
    // The grid the user assigns notes on where a melody view shows this
    // arrangement, whatever it is (none gives the variable grid), else an eighth.
    int quantumSize = 1536;
    int shown = 0;
    // The returned flag decides, not the size: true together with 0 passes 0 on, and false keeps
    // the default.
    if (assignQuantaSizeFunction && assignQuantaSizeFunction(this, &shown))
        quantumSize = shown;
    // A separate pass, so that all waves have the new time track before score positions are looked
    // for in any of them.
    for (int i = waves->getCount() - 1; i >= 0; --i)
        static_cast<QVSourceWave*>(waves->getObjectAtIndex(i))->findOriginalScoreNotePositions(_timeTrack, quantumSize);
    for (int i = waves->getCount() - 1; i >= 0; --i)
        static_cast<QVSourceWave*>(waves->getObjectAtIndex(i))->setToneScaleTo(_toneScale);
}

//==============================================================================
// Click and tone scale

void QVArrangement::setArrangementClickActive(bool active)
{
    _timeTrack->activateClick(active);
    postNotification("ArrangementClickStateDidChangeNotification");
}

bool QVArrangement::isArrangementClickActive() { return _timeTrack->isClickActive(); }

void QVArrangement::setArrangementToneScaleTo(TZToneScale* scale, int definitionState)
{
    if (!scale)
        return;
    _toneScale->setScaleTo(scale);
    _toneScale->setDefinitionState(definitionState);
}

void QVArrangement::takeArrangementToneScaleFromArrangementOfMelody(QVMelody* melody)
{
    KTModelObject* other = melody ? melody->getArrangement() : nullptr;
    if (!other)
        return;
    _toneScale->setScaleTo(static_cast<QVArrangement*>(other)->getToneScale());
    _toneScale->setDefinitionState(2);
}

void QVArrangement::setToneScaleStepsTo(TZToneScale* scale)
{
    // Steps are matched by index, so scales with different numbers of notes per octave cannot be
    // combined.
    if (!scale || scale->notesPerOctave() != _toneScale->notesPerOctave())
        return;
    for (int k = 0; k < scale->notesPerOctave(); ++k)
        _toneScale->setScaleNote_used(k, scale->isScaleUsedNote(k), false);
    // The key base note is set to its own value: only the used steps come from the other scale,
    // the key stays.
    _toneScale->setKeyBaseNote(_toneScale->keyBaseNote());
}
