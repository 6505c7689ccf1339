// QVSourceWave: the vibrato curve, pitch re-detection under a run of notes
// with its undo, the editor's backup of the pitch tables, and the definition
// made from edited notes.
#include "Common/Model/SourceWaves/QVSourceWave.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Analysis/QVDetectionVibrato.h"
#include "Common/Model/Analysis/QVPitchRedetection.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Shared by every wave; null means that a pitch change is not written to the definition file at
// once.
QVSourceWave::ShouldSaveImmediatelyFunction shouldSaveImmediately = nullptr;

// Copies count floats from frame index on; index 441 with count 10 takes 40 bytes from byte 1764.
// The range is not checked here, so callers have to do it. A caller that keeps the copy must
// retain it.
KTData* copyOfFloats(KTData* table, int index, int count)
{
    table->lockAddress();
    KTData* copy = KTData::createWithBytes(table->getBytes() + int64_t(index) * int64_t(sizeof(float)), int64_t(count) * int64_t(sizeof(float)));
    table->unlockAddress();
    copy->setDataEncoding(KTDataEncodingFloat32);
    return copy;
}

void tellSegmentsTablesChanged(KTList* segments, double start, double end)
{
    // Works on a retained copy, so a segment that changes the wave's list while it reacts does not
    // disturb the loop.
    KTRef<KTList> copy = KTRef<KTList>::retain(KTList::createWithList(segments));
    for (int i = 0; i < copy->getCount(); ++i)
        static_cast<QVWaveSegment*>(copy->getObjectAtIndex(i))->sourceWaveTablesChanged(start, end);
}
} // namespace

void QVSourceWave::setShouldSavePitchDetectCorrectionImmediatelyFunction(ShouldSaveImmediatelyFunction function)
{
    shouldSaveImmediately = function;
}

//==============================================================================
// Vibrato curve

KTData* QVSourceWave::vibratoAmpCurve()
{
    // Built on first request. Whatever changes the pitch tables releases the curve, and the next
    // request computes it again.
    if (!_vibratoAmpCurve) {
        _vibratoAmpCurve = newFrameTable();
        calcVibratoCurve();
    }
    return _vibratoAmpCurve;
}

void QVSourceWave::calcVibratoCurve()
{
    if (!_vibratoAmpCurve)
        _vibratoAmpCurve = newFrameTable();
    float* curve = lockTable(_vibratoAmpCurve);
    float* cents = lockTable(_origCent);
    float* tonality = lockTable(_origTonality);
    // The curve is derived from cents and tonality; without either table it is flat zero over all
    // frames, including the extra one at the end.
    if (cents && tonality)
        QVDetection_calcVibratoCurve(cents, tonality, _parameterDataSize, curve);
    else
        std::fill(curve, curve + _parameterDataSize + 1, 0.0f);
    unlockTable(_origTonality);
    unlockTable(_origCent);
    unlockTable(_vibratoAmpCurve);
}

//==============================================================================
// Re-detection

int QVSourceWave::redetectPitchForNotes(KTList* notes, float, bool useCombFilter, bool useSuboctave, bool setPitchDirectly)
{
    // Returns 0 without touching anything if there are no notes, tables or sound file, and 3 once
    // the tracker has run.
    if (!notes || notes->getCount() == 0 || !_origPeriods || !_origCent || !_origTonality || !_soundFile)
        return 0;
    const int F = _parameterDataSize;
    // The span runs from the start of the first note to the end of the last, so the list has to be
    // in time order.
    const double t0 = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(0))->startInSourceWave();
    const double t1 = static_cast<QVMelodyNote*>(notes->getLastObject())->endInSourceWave();
    // The tables hold 441 frames per second. Notes from 1.0 to 1.5 s give a = 441 and b = 661, so
    // 220 frames are kept for undo. The upper limit is F + 1 because the tables have one entry
    // more than the frame count.
    const int a = std::max(0, int(t0 * 441));
    const int b = std::min(int(441 * t1), F + 1);
    // Has to come before the tracker, which overwrites the values that undo needs.
    if (b > a)
        _willSetPitchDetectionValues(a, b - a);

    const int* nonSilent = getNonSilentRmsVals();
    float* periods = lockTable(_origPeriods);
    float* cents = lockTable(_origCent);
    float* tonality = lockTable(_origTonality);
    int first = 0, end = 0;
    // The tracker reads the notes from the sound file, through the left ring buffer.
    QVDetection_redetectPitchForNotes(notes, nullptr, this, _sampleCount, _sampleRate, periods, cents, tonality, nonSilent, F,
        _percussiveSeparations, _referenceAttackPeakValue, _duration, useCombFilter, useSuboctave, setPitchDirectly, &first, &end);
    unlockTable(_origTonality);
    unlockTable(_origCent);
    unlockTable(_origPeriods);
    // The curve was computed from the old cents and tonality.
    KTReleaseAndClear(_vibratoAmpCurve);
    if (shouldSaveImmediately && shouldSaveImmediately()) {
        // The note properties are brought up to date with the new tables before the wave is
        // written.
        for (int i = _notes->getCount() - 1; i >= 0; --i)
            static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(i))->findNoteProperties();
        if (QVSourceWavePool::si()->isAllowedToWriteSourceWave(this))
            QVSourceWavePool::si()->writeSourceWaveToFile(this);
    }
    // Comes last, when the tables are unlocked and the old curve is gone, so segments that read
    // them again get the new values.
    tellSegmentsTablesChanged(_waveSegments, t0, t1);
    return 3;
}

// Registers a call that puts the present values of the range back. Without an undo manager or one
// of the tables it does nothing.
void QVSourceWave::_willSetPitchDetectionValues(int index, int count)
{
    if (!getUndoManager() || !_origPeriods || !_origCent || !_origTonality)
        return;
    const int frames = _parameterDataSize + 1;
    // Comparing count with frames - index avoids the overflow that index + count could give. With
    // 100 frames and index 90, a count of 10 passes and 11 is refused.
    if (index < 0 || count < 0 || index > frames || count > frames - index)
        return;
    // The type string has to match the call: no result, three objects, two ints.
    registerInverseMethodCall("_setPitchDetectionValues", "v@@@ii", copyOfFloats(_origPeriods, index, count),
        copyOfFloats(_origCent, index, count), copyOfFloats(_origTonality, index, count), index, count);
}

// Target of the registered undo call; it repeats the follow-up work of a re-detection.
void QVSourceWave::_setPitchDetectionValues(KTData* periods, KTData* cents, KTData* tonality, int index, int count)
{
    if (!_origPeriods || !_origCent || !_origTonality)
        return;
    const int frames = _parameterDataSize + 1;
    if (index < 0 || count < 0 || index > frames || count > frames - index)
        return;
    // Saves the values about to be replaced, so that undoing registers its own inverse and redo
    // works the same way.
    _willSetPitchDetectionValues(index, count);
    float* p = lockTable(_origPeriods);
    float* c = lockTable(_origCent);
    float* t = lockTable(_origTonality);
    const bool copied = QVDetection_setPitchDetectionValues(p, c, t, frames, periods, cents, tonality, index, count);
    unlockTable(_origTonality);
    unlockTable(_origCent);
    unlockTable(_origPeriods);
    // If nothing was copied, the curve, the notes and the segments still fit the tables and are
    // left alone.
    if (!copied)
        return;
    KTReleaseAndClear(_vibratoAmpCurve);
    if (shouldSaveImmediately && shouldSaveImmediately()) {
        for (int i = _notes->getCount() - 1; i >= 0; --i)
            static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(i))->findNoteProperties();
        if (QVSourceWavePool::si()->isAllowedToWriteSourceWave(this))
            QVSourceWavePool::si()->writeSourceWaveToFile(this);
    }
    // Converts frames back to seconds: index 441 and count 220 report about 1.0 to 1.499 s.
    tellSegmentsTablesChanged(_waveSegments, index / 441.0, (index + count) / 441.0);
}

intptr_t QVSourceWave_invokeSetPitchDetectionValues(KTObject* self, KTStorage* arguments, const char*)
{
    // Unpacks the stored arguments, numbered from 1, in the order and types of the string used at
    // registration. The 0 returned stands for no result.
    static_cast<QVSourceWave*>(self)->_setPitchDetectionValues(KTGetTypedArgument<KTData*>("KTData *", 1, arguments),
        KTGetTypedArgument<KTData*>("KTData *", 2, arguments), KTGetTypedArgument<KTData*>("KTData *", 3, arguments),
        KTGetTypedArgument<int>("int", 4, arguments), KTGetTypedArgument<int>("int", 5, arguments));
    return 0;
}

//==============================================================================
// The editor's backup

void QVSourceWave::backupPitchDetectionValues()
{
    // There is one backup at a time; a new one replaces the last.
    releasePitchDetectionBackup();
    KTData* tables[] = {_origPeriods, _origCent, _origTonality};
    // The slot order, periods, cents, tonality, is the one that restoring relies on. A missing
    // table leaves its slot null and is skipped later.
    for (int k = 0; k < 3; ++k)
        if (tables[k])
            _pitchBackups[k] = static_cast<KTData*>(copyOfFloats(tables[k], 0, int(tables[k]->getLength() / 4))->retain());
}

void QVSourceWave::restorePitchDetectionValues()
{
    KTData* tables[] = {_origPeriods, _origCent, _origTonality};
    for (int k = 0; k < 3; ++k) {
        if (!_pitchBackups[k] || !tables[k])
            continue;
        // The shorter length counts, so a table whose size changed since the backup is neither
        // overrun nor read past its end.
        const int64_t bytes = std::min(_pitchBackups[k]->getLength(), tables[k]->getLength());
        tables[k]->lockAddress();
        _pitchBackups[k]->lockAddress();
        std::memcpy(tables[k]->getBytes(), _pitchBackups[k]->getBytes(), size_t(bytes));
        _pitchBackups[k]->unlockAddress();
        tables[k]->unlockAddress();
    }
    // The backup itself is kept, so it can be restored more than once. No undo is registered here
    // and the segments are not told.
    KTReleaseAndClear(_vibratoAmpCurve);
}

void QVSourceWave::releasePitchDetectionBackup()
{
    // Taken by reference, so the member slots themselves are cleared and not copies of the
    // pointers.
    for (KTData*& backup : _pitchBackups)
        KTReleaseAndClear(backup);
}

//==============================================================================
// Definition from edited notes

bool QVSourceWave::resetDefinitionAndSave(TZToneScale* scale, QVTimeTrack* timeTrack, QVPlayAlgorithmParams* playAlgorithm,
    bool tonalMeaning, KTList* notes)
{
    QVSourceWavePool* pool = QVSourceWavePool::si();
    // Checked before the first change, so a refused wave keeps its definition untouched.
    if (!pool->isAllowedToWriteSourceWave(this))
        return false;
    // A null scale, time track or algorithm leaves the present one in place. Scale and time track
    // are overwritten inside the existing objects, so holders of those objects see the new
    // contents.
    if (scale)
        _toneScale->setScaleTo(scale);
    if (timeTrack)
        _timeTrack->initFromTimeTrack(timeTrack);
    if (playAlgorithm)
        setPlayAlgorithm(playAlgorithm->copyParams());
    setNotesHaveTonalMeaning(tonalMeaning);
    takeNotesFromNotes(notes);
    // Works on the wave's own notes and therefore has to follow their replacement.
    setupNoteBezierSegments(_notes, 0.3f, 0.2f, 0.2f, 0.1f);
    setDefinitionNeedsChecking(false);
    // Set before writing, whose result is what the caller gets.
    _needsToBeSaved = true;
    return pool->writeSourceWaveToFile(this);
}
