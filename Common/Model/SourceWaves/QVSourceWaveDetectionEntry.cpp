// QVSourceWave: detection. The signal stages run in a QVDetectionPipeline
// that reads the sound file once, block by block, through the wave's ring
// buffers; the wave takes its tables, candidates and measures, makes the
// notes, the tempo map and the key from them, hands the notes to its wave
// segments and keeps the result in the melody-definition file.
#include "Common/Model/SourceWaves/QVSourceWave.h"

#include "Common/Model/Analysis/Filters.h"
#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Analysis/QVDetectionPipeline.h"
#include "Common/Model/Analysis/QVDetectionTables.h"
#include "Common/Model/Analysis/QVKeyDetection.h"
#include "Common/Model/Analysis/QVNoteDetection.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/SoundFiles/KTSoundFileChunks.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
// One switch for the whole process, not for one wave. The detection methods below do not test it,
// so a caller that wants to honour it asks isDetectionSuppressed() before starting.
bool detectionSuppressed = false;

void post(KTString* name, KTObject* sender)
{
    KTNotificationCenter::getDefaultCenter()->postNotification(name, sender, nullptr, KTPostNow);
}

// Copies as many bytes as both sides hold, so a length mismatch cannot run past either buffer. If
// the table has 101 floats (404 bytes) and 100 values arrive, 400 bytes are copied and the last
// float keeps its old value. A null table is skipped.
void copyInto(KTData* table, const std::vector<float>& values)
{
    if (!table)
        return;
    table->lockAddress();
    const size_t bytes = std::min(size_t(table->getLength()), values.size() * sizeof(float));
    std::memcpy(table->getBytes(), values.data(), bytes);
    table->unlockAddress();
}

// Keeps the list object and changes its contents, so pointers to the list stay valid. The list is
// emptied first, so it must not be passed as its own source; null leaves it empty.
void replaceContents(KTList* list, KTList* with)
{
    list->removeAllObjects();
    if (with)
        list->addObjectsFromList(with);
}
// The Apple Loop or ACID chunk the sound file was read with, or nil.
KTSoundFileTimeAndScaleChunk* loopChunkOfSoundFile(KTSoundFile* file)
{
    // Each step of the lookup may come back null and then the result is null. The static cast
    // below is valid because one of the two concrete types has been confirmed by then.
    KTDictionary* info = file ? file->getUserInfo() : nullptr;
    KTDictionary* chunks = info ? KTCast<KTDictionary>(info->getObjectForKey(KTSTR("chunks"))) : nullptr;
    KTObject* chunk = chunks ? chunks->getObjectForKey(KTSTR("KTSoundFileTimeAndScaleChunk")) : nullptr;
    if (KTCast<KTSoundFileAppleLoopTimeAndScaleChunk>(chunk) || KTCast<KTSoundFileAcidTimeAndScaleChunk>(chunk))
        return static_cast<KTSoundFileTimeAndScaleChunk*>(chunk);
    return nullptr;
}
} // namespace

void QVSourceWave::setDetectionSuppressed(bool suppressed) { detectionSuppressed = suppressed; }
bool QVSourceWave::isDetectionSuppressed() { return detectionSuppressed; }

KTString* QVSourceWave::willStartDetectionNotificationName() { return KTSTR("KTSourceWaveWillStartDetectionNotification"); }
KTString* QVSourceWave::didFinishDetectionNotificationName() { return KTSTR("KTSourceWaveDidFinishDetectionNotification"); }

// Attaches a sound file and registers the wave without analysing anything: no tables are made and
// no notes are looked for. A file that is already open is kept, and the path then serves for
// registration alone.
bool QVSourceWave::openSoundFileAndPool(KTString* identifier, KTFilePath* path)
{
    if (!_soundFile) {
        KTSoundFile* soundFile = getSoundFileFromPath(path);
        // Leaves before any size, path or pool entry has been touched.
        if (!soundFile)
            return false;
        setSoundFile(soundFile);
    }
    _sampleRate = _soundFile->getSampleRate();
    _sampleCount = int32_t(std::min<int64_t>(_soundFile->getSampleCount(), INT32_MAX));
    _duration = _soundFile->getDuration();
    _parameterValuesPerSecond = kParameterValuesPerSecond;
    // This is the index of the last analysis frame rather than the number of frames: lockTables()
    // passes it on as lastFrame, and getClosestZeroPositionFor() accepts it as a valid index. The
    // fraction of a frame at the end is cut off.
    _parameterDataSize = int32_t(_duration * kParameterValuesPerSecond);
    setSoundFilePath(path);
    setSoundFileArchiveIdentifier(identifier);
    QVSourceWavePool* pool = QVSourceWavePool::si();
    pool->addSourceWave(this);
    pool->registerPathForSourceWave(path, this);
    return true;
}

//==============================================================================
// The whole detection

QVSourceWave* QVSourceWave::initFromSoundFilePath(KTString* identifier, KTFilePath* path, QVDetectSoundfileParameters* parameters)
{
    // Runs the analysis from start to end. The order is fixed by what each stage reads: the tables
    // feed the note separation, the median rule needs the note durations, scale or key is assigned
    // to finished notes, and segments and definition file get the result last.
    resetToInitialState();
    if (!_soundFile) {
        KTSoundFile* soundFile = getSoundFileFromPath(path);
        if (!soundFile) {
            KTLog("Sound File reading failed!");
            // Returns before the start notification, so observers do not see a start that has no
            // finish. The wave has already been reset by then.
            return nullptr;
        }
        setSoundFile(soundFile);
    }
    // Observers may let go of the wave; it lives until the detection is over.
    KTRef<QVSourceWave> self = KTRef<QVSourceWave>::retain(this);
    post(willStartDetectionNotificationName(), this);
    _sampleRate = _soundFile->getSampleRate();
    _sampleCount = int32_t(std::min<int64_t>(_soundFile->getSampleCount(), INT32_MAX));
    _duration = _soundFile->getDuration();
    _parameterValuesPerSecond = kParameterValuesPerSecond;
    _parameterDataSize = int32_t(kParameterValuesPerSecond * _duration);
    // Comes after the sizes have been set and before detectSourceWave(), which does nothing while
    // _origPeriods is missing.
    makeDataTables();
    _hasDetectedNotes = true;
    // While this is set, separateAndEvaluateNotes() leaves out its own search for score positions.
    _detecting = true;
    setSoundFilePath(path);
    setSoundFileArchiveIdentifier(identifier);
    // The caller's values must be in place before the pipeline runs, as it is given
    // _detectSoundfileParameters. Without a caller's set the wave's present values apply.
    if (parameters)
        _detectSoundfileParameters->takeValuesFrom(parameters);

    detectSourceWave();
    separateAndEvaluateNotes();
    applyMedianRule();
    // A scale given by the caller replaces the key search. It is taken over even when the notes
    // have no tonal meaning; they are then just not assigned to it.
    if (parameters && parameters->getToneScale()) {
        _toneScale->setScaleTo(parameters->getToneScale());
        if (notesHaveTonalMeaning())
            for (int i = _notes->getCount() - 1; i >= 0; --i)
                static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(i))->updateNoteAssign(_toneScale, _toneScale, false, 20);
    } else if (notesHaveTonalMeaning()) {
        assignKeyToNotes();
    }
    propagateNotesDetected();
    _detecting = false;

    _version = kClassVersion;
    QVSourceWavePool* pool = QVSourceWavePool::si();
    // A definition that cannot be written leaves the analysis in memory: the
    // pool holds the wave for the rest of the run rather than detecting it
    // again on every request.
    const bool allowed = _writesDefinitionAfterDetection && pool->isAllowedToWriteSourceWave(this);
    // Counts as written when no file is wanted, so the wave is not marked as held. With a file
    // wanted but not allowed, the write is not tried, written is false and the second message
    // appears. With a write that was allowed and failed, written is false too, but the first
    // message appears.
    const bool written = !_writesDefinitionAfterDetection || (allowed && pool->writeSourceWaveToFile(this));
    _heldWithoutDefinitionFile = !written;
    // Only a write that was tried can have failed; where none may be made (a
    // sound bank is only read) the analysis is kept without a word.
    if (allowed && !written)
        KTLog("The melody definition file of %s could not be written; the analysis is kept in memory.",
            getSoundFilePosixPath() ? getSoundFilePosixPath()->getCString() : "");
    else if (!written)
        KTLog("The melody definition file of %s is not written there; the analysis is kept in memory.",
            getSoundFilePosixPath() ? getSoundFilePosixPath()->getCString() : "");
    post(didFinishDetectionNotificationName(), this);
    pool->addSourceWave(this);
    pool->registerPathForSourceWave(path, this);
    return this;
}

// Lets the pipeline pull the signal through the reader below and then copies its results into the
// wave's own tables, lists and fields. Without a sound file or tables the wave stays as it is.
void QVSourceWave::detectSourceWave()
{
    if (!_soundFile || !_origPeriods)
        return;
    const int channels = _soundFile->getChannelCount();
    KTAudioRingBuffer* left = getLeftAudioRingBuffer();
    // Two channels are averaged to mono; with any other channel count the first channel alone is
    // analysed.
    KTAudioRingBuffer* right = channels == 2 ? getRightAudioRingBuffer() : nullptr;
    KTSoundFile* file = _soundFile;
    // One pass over the file, a ring buffer's worth at a time.
    auto reader = [file, left, right](long first, int count, float* mono) {
        // The ring is addressed by absolute file frame, wrapped with the mask. In a ring of 8
        // frames (mask 7), frame 13 lies in slot 13 & 7 = 5. The fill and the mixing loop must
        // agree on this.
        file->fillRingBufferOfChannelForRange(left, 0, first, count);
        if (right)
            file->fillRingBufferOfChannelForRange(right, 1, first, count);
        for (int i = 0; i < count; ++i) {
            const long at = first + i;
            mono[i] = right ? (left->samples[at & left->mask] + right->samples[at & right->mask]) * 0.5f : left->samples[at & left->mask];
        }
    };
    // A longer block would wrap around and overwrite its own beginning before the loop in the
    // reader has mixed it.
    static_assert(QVDetectionPipeline::kReadBlock <= kRingBufferFrames, "a block must fit the ring buffers");
    // Also false once the check for values over 1 has been made, so a repeated detection keeps the
    // earlier answer instead of overwriting it.
    const bool floatSamples = _soundFile->getNativeSampleFormat() == 68 && !_amplitudeOver1Checked;

    KTRef<QVDetectionPipeline> run = KTRef<QVDetectionPipeline>::adopt(KTNewObject<QVDetectionPipeline>());
    run->detect(reader, _sampleCount, _sampleRate, floatSamples, _detectSoundfileParameters, this);

    copyInto(_origPeriods, run->getPeriods());
    copyInto(_origCent, run->getCents());
    copyInto(_origTonality, run->getTonality());
    copyInto(_origEnvelope, run->getEnvelope());
    copyInto(_origRMS, run->getRms());
    // The RMS table was just filled from the same pass as the other tables. finalizeExport() sets
    // this to false because it computes an envelope but no RMS.
    _origRMSValid = true;
    replaceContents(_noteSeparations, run->getNoteSeparations());
    replaceContents(_percussiveSeparations, run->getPercussiveSeparations());
    if (floatSamples)
        _hasAmplitudeValuesOver1 = run->hasAmplitudeValuesOver1;
    // Set for other sample formats as well; their _hasAmplitudeValuesOver1 stays as it was.
    _amplitudeOver1Checked = true;
    _referencePeakRmsLevel = run->referencePeakRmsLevel;
    _referenceAttackPeakValue = run->referenceAttackPeakValue;
    _pitchBarycenter = run->pitchBarycenter;
    _percussiveQuality = run->percussiveQuality;
    _rhythmicQuality = run->rhythmicQuality;
    std::copy(std::begin(run->energyRegionProperties), std::end(run->energyRegionProperties), _energyRegionProperties);
    _phaseCoherence = run->phaseCoherence;
    _lowPhaseCoherence = run->lowPhaseCoherence;
    _percussive = run->isPercussive;
    _maxAmplitude = run->maximumAmplitude;
    takePlayAlgorithmDecision(run->wantsEventBasedPlayAlgorithm, run->playAttack, run->playFourierSize);
    // Rebuilt on demand with the silence limit the parameters now hold.
    if (_nonSilentRmsVals) {
        KTFree(_nonSilentRmsVals);
        _nonSilentRmsVals = nullptr;
    }
    // Results derived from the previous tables are dropped here. lockTables() obtains the vibrato
    // curve again through vibratoAmpCurve().
    KTReleaseAndClear(_vibratoAmpCurve);
    _pitchMatrixFrameCount = 0;
    KTReleaseAndClear(_pitchMatrixPeaks);
}

// Starts from the default set for pitched or unpitched sound. A Fourier size of 0 or less means
// that the pipeline made no choice: both defaults stay and the attack is ignored too. The set is
// changed in place, which relies on the getters handing out one that may be written to.
void QVSourceWave::takePlayAlgorithmDecision(bool eventBased, float attack, int fourierSize)
{
    QVPlayAlgorithmParams* algorithm = eventBased ? QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedUnpitchedSound()
                                                  : QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound();
    if (fourierSize > 0) {
        algorithm->setAttack(attack);
        algorithm->setFourierSize(fourierSize);
    }
    setPlayAlgorithm(algorithm);
}

// Gathers what the analysis functions need in one struct of raw pointers. They hold until
// unlockTables(), which has to follow each call; analyseWithTables() does this with a guard.
QVDetectionTables QVSourceWave::lockTables()
{
    QVDetectionTables t;
    // Fetched before the RMS table is locked below, and skipped when there is no RMS table to
    // derive it from.
    t.nonSilent = _parameterDataSize >= 0 && _origRMS ? getNonSilentRmsVals() : nullptr;
    t.periods = lockTable(_origPeriods);
    t.cents = lockTable(_origCent);
    t.tonality = lockTable(_origTonality);
    t.rms = lockTable(_origRMS);
    t.envelope = lockTable(_origEnvelope);
    // The curve is requested only when both cents and tonality could be locked.
    t.vibrato = t.cents && t.tonality ? lockTable(vibratoAmpCurve()) : nullptr;
    t.lastFrame = _parameterDataSize;
    t.duration = _duration;
    // Keeps a usable rate in the struct for a wave whose rate has not been set, so that code
    // dividing by it does not meet zero.
    t.sampleRate = _sampleRate > 0 ? _sampleRate : 44100;
    t.noteSeparations = _noteSeparations;
    t.percussiveSeparations = _percussiveSeparations;
    t.parameters = _detectSoundfileParameters;
    t.loopChunk = loopChunkOfSoundFile(_soundFile);
    t.sourceWave = this;
    return t;
}

void QVSourceWave::unlockTables()
{
    unlockTable(_origPeriods);
    unlockTable(_origCent);
    unlockTable(_origTonality);
    unlockTable(_origRMS);
    unlockTable(_origEnvelope);
    // Follows the condition under which lockTables() locked the curve. It uses the field and not
    // vibratoAmpCurve(), so nothing is built just to be unlocked.
    if (_origCent && _origTonality)
        unlockTable(_vibratoAmpCurve);
}

// Makes the notes anew from the tables already in memory, without reading the sound file. If
// cents, tonality or RMS are missing, the old notes stay.
void QVSourceWave::separateAndEvaluateNotes()
{
    if (!_origCent || !_origTonality || !_origRMS)
        return;
    QVDetectionTables tables = lockTables();
    KTList* notes = QVDetection_separateAndEvaluateNotes(tables, _timeTrack);
    unlockTables();
    // The list object itself is kept and refilled, and only after the analysis has returned its
    // result.
    _notes->removeAllObjects();
    _notes->addObjectsFromList(notes);
    for (int i = 0; i < _notes->getCount(); ++i)
        static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(i))->setContainingSourceWave(this);
    // Separated again outside a detection (from a definition editor): the
    // notes take the positions the editor in front assigns them.
    if (!_detecting)
        findOriginalScoreNotePositions(_notes, nullptr, true);
}

void QVSourceWave::findNoteAverages(QVMelodyNote* note)
{
    if (note)
        analyseWithTables([note](const QVDetectionTables& tables) { QVDetection_findNoteAverages(note, tables); });
}

// Runs one analysis between lock and unlock and tells whether it ran. The periods and the envelope
// are not tested here, so an analysis that needs them checks them itself. It must not keep any
// pointer from the struct, as the tables are unlocked on return.
bool QVSourceWave::analyseWithTables(const std::function<void(const QVDetectionTables&)>& analysis)
{
    if (!_origCent || !_origTonality || !_origRMS)
        return false;
    // A raise inside the analysis unwinds through the guard, which unlocks.
    struct Unlocker {
        QVSourceWave* wave;
        ~Unlocker() { wave->unlockTables(); }
    };
    QVDetectionTables tables = lockTables();
    Unlocker unlocker{this};
    analysis(tables);
    return true;
}

// Shortens the Fourier size to 2048 when the notes follow each other quickly. It applies to
// separation mode 2 with at least three notes: durations of 0.1, 0.2 and 0.5 s have the median
// 0.2, which is below 0.22, so the size changes. It has to run after separateAndEvaluateNotes(),
// whose notes it measures.
void QVSourceWave::applyMedianRule()
{
    const int count = _notes->getCount();
    if (count <= 2 || _detectSoundfileParameters->getNoteSeparationMode() != 2)
        return;
    std::vector<float> durations;
    for (int i = 0; i < count; ++i)
        durations.push_back(float(static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(i))->durationInSourceWave()));
    if (Filters_medianOfAllValues(durations.data(), count) < 0.22f && _playAlgorithm && _playAlgorithm->getFourierSize() != 2048) {
        // The set may be held elsewhere too (wave segments copy it): change a copy.
        QVPlayAlgorithmParams* own = _playAlgorithm->copyParams();
        own->setFourierSize(2048);
        setPlayAlgorithm(own);
    }
}

// Copies the key that was found into the wave's own scale object, then assigns each note against
// it. The scale has to be set first, because the notes are given _toneScale and not the search
// result.
void QVSourceWave::assignKeyToNotes()
{
    TZToneScale* key = QVDetection_findKey(_notes, nullptr);
    _toneScale->setScaleTo(key);
    for (int i = _notes->getCount() - 1; i >= 0; --i)
        static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(i))->updateNoteAssign(_toneScale, _toneScale, false, 20);
    _toneScale->setDefinitionState(1);
}

// Reinterprets the existing tables as another kind of sound, without reading the file again. Mode
// 0 is pitched; 1 and every other value are unpitched with different separation and playback
// settings. The result tells whether the definition file was written, not whether notes were
// found, so false does not mean that the change was undone.
bool QVSourceWave::resetDetectionToMode(int mode)
{
    QVDetectSoundfileParameters* p = _detectSoundfileParameters;
    if (mode == 0) {
        p->setNoteSeparationMode(0);
        p->setNotesHaveTonalMeaning(1);
        p->setShouldAdaptPitchTransition(1);
        setPlayAlgorithm(QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound());
    } else {
        p->setNoteSeparationMode(mode == 1 ? 1 : 2);
        p->setNotesHaveTonalMeaning(0);
        p->setShouldAdaptPitchTransition(0);
        QVPlayAlgorithmParams* own = QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedUnpitchedSound();
        own->setAttack(mode == 1 ? 1.0f : 0.5f);
        // The 4096 is provisional: applyMedianRule() below may still lower it to 2048, since
        // separation mode 2 is the one it acts on. Mode 1 already starts at 2048.
        own->setFourierSize(mode == 1 ? 2048 : 4096);
        setPlayAlgorithm(own);
    }
    separateAndEvaluateNotes();
    applyMedianRule();
    if (notesHaveTonalMeaning()) {
        // Passes the default scale before the key search, which reads these same notes.
        // assignKeyToNotes() then assigns them a second time, to the key it found.
        for (int i = _notes->getCount() - 1; i >= 0; --i)
            static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(i))->updateNoteAssign(_toneScale, TZToneScale::defaultScale(), false, 0);
        assignKeyToNotes();
    } else {
        // Without tonal meaning there is no key to find, so the former scale gives way to a plain
        // one of twelve notes.
        _toneScale->initForNoteCount(12);
    }
    _toneScale->setDefinitionState(1);
    propagateNotesDetected();
    QVSourceWavePool* pool = QVSourceWavePool::si();
    return pool->isAllowedToWriteSourceWave(this) && pool->writeSourceWaveToFile(this);
}

// Lighter than resetDetectionToMode(): playback settings, scale and definition file are left
// alone, and the median rule is not applied.
void QVSourceWave::reSeparateNotes()
{
    separateAndEvaluateNotes();
    propagateNotesDetected();
}

// Tells the wave segments to fetch the new notes. While notes are being edited, just the segment
// of the first edited note is told; if that note has no segment, nobody is.
void QVSourceWave::propagateNotesDetected()
{
    if (_editedNotes && _editedNotes->getCount() > 0) {
        QVMelodyNote* first = KTCast<QVMelodyNote>(_editedNotes->getObjectAtIndex(0));
        if (QVWaveSegment* segment = first ? first->containingWaveSegment() : nullptr)
            segment->takeNotesFromDetectedSourceWave();
        return;
    }
    // A segment taking notes may change the list: walk a copy.
    KTRef<KTList> segments = KTRef<KTList>::retain(KTList::createWithList(_waveSegments));
    for (int i = 0; i < segments->getCount(); ++i)
        static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i))->takeNotesFromDetectedSourceWave();
}

// Looks for a sample outside -1 to 1 and stops at the first one; exactly 1.0 does not count. The
// check is marked as done before the file is tested, so a wave without a file is not asked again.
void QVSourceWave::checkAmplitudeValuesOver1()
{
    _amplitudeOver1Checked = true;
    if (!_soundFile)
        return;
    KTAudioRingBuffer* ring = getLeftAudioRingBuffer();
    const int block = ring->size / 2;
    // The position is 64 bits wide, so adding a block near the 32-bit limit of _sampleCount cannot
    // overflow. The last block is shortened: 10 samples in blocks of 4 are read as 4, 4 and 2.
    for (int64_t first = 0; first < _sampleCount && !_hasAmplitudeValuesOver1; first += block) {
        const int count = int(std::min<int64_t>(block, _sampleCount - first));
        _soundFile->fillRingBufferOfChannelForRange(ring, 0, first, count);
        for (int i = 0; i < count; ++i) {
            const float v = ring->samples[(first + i) & ring->mask];
            if (v > 1.0f || v < -1.0f) {
                _hasAmplitudeValuesOver1 = true;
                break;
            }
        }
    }
    // The segments are told even when nothing was found, because they learn here that the check is
    // complete.
    KTRef<KTList> segments = KTRef<KTList>::retain(KTList::createWithList(_waveSegments));
    for (int i = 0; i < segments->getCount(); ++i)
        static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i))->sourceWaveAmplitudesOver1WereChecked();
}

//==============================================================================
// Candidates and note curves

KTList* QVSourceWave::getNoteSeparationsForSourceTimeRange(double from, double to, bool copies)
{
    // Ask for copies when the candidates will be changed, as mapSeparations() does; otherwise the
    // caller may be working on the wave's own objects.
    return QVDetection_getSeparationsForTimeRange(_noteSeparations, from, to, copies);
}

KTList* QVSourceWave::getPercussiveSeparationsForSourceTimeRange(double from, double to, bool copies)
{
    return QVDetection_getSeparationsForTimeRange(_percussiveSeparations, from, to, copies);
}

void QVSourceWave::setupNoteBezierSegments(KTList* notes, float forwardRatio, float backwardRatio, float forwardLimit, float backwardLimit)
{
    // Lists read from archives are outside input: anything but notes leaves them alone.
    for (int i = 0; notes && i < notes->getCount(); ++i)
        if (!KTCast<QVMelodyNote>(notes->getObjectAtIndex(i)))
            return;
    QVDetection_setupNoteBezierSegments(notes, forwardRatio, backwardRatio, forwardLimit, backwardLimit);
}

// Moves a time to a nearby zero crossing of the first channel, searching up to 0.7 of the local
// pitch period to either side. If there is no crossing in reach, the quietest sample found is
// used. Without periods, file or sample rate the time comes back unchanged.
double QVSourceWave::getClosestZeroPositionFor(double time)
{
    if (time < 1e-4)
        return 0;
    if (!_origPeriods || !_soundFile || _sampleRate <= 0)
        return time;
    float* periods = lockTable(_origPeriods);
    // Takes the nearest frame; the clamp includes the last index, so times past the end use the
    // last period.
    const float p = periods[std::clamp(int(std::lround(time * kParameterValuesPerSecond)), 0, _parameterDataSize)];
    unlockTable(_origPeriods);
    const int64_t c = std::llround(time * _sampleRate);
    // The period is in samples: 441 gives a reach of 308. With c = 10000 the window then starts at
    // 9592 and holds 816 samples, 100 spare ones on each side. A zero, negative or non-finite
    // period gives a reach of 0; neither loop runs and the result is the time of sample c.
    const int64_t r = (p > 0 && std::isfinite(p)) ? int64_t(0.7 * p) : 0;
    const int64_t first = std::max<int64_t>(0, c - r - 100);
    const int count = int(std::min<int64_t>(2 * r + 200, kRingBufferFrames));
    KTAudioRingBuffer* ring = getLeftAudioRingBuffer();
    _soundFile->fillRingBufferOfChannelForRange(ring, 0, first, count);
    const int64_t last = std::min<int64_t>(first + count, _sampleCount);
    // Outside the loaded window or the file the signal reads as zero, so the loops may look one
    // sample beyond without touching stale ring contents.
    auto x = [&](int64_t i) { return (i >= first && i < last) ? ring->samples[i & ring->mask] : 0.0f; };
    if (c < first || c >= last)
        return time;

    const float xc = x(c);
    int64_t forward = c, forwardSmallest = c;
    float forwardMagnitude = std::fabs(xc);
    bool forwardCrossing = false;
    for (int64_t i = c + 1; i < std::min<int64_t>(_sampleCount, c + r); ++i) {
        // A product of zero counts too, so a sample that is exactly zero is a crossing. Of the two
        // samples around it the one nearer to zero is taken: for 0.3 and -0.1 that is the second.
        if (x(i - 1) * x(i) <= 0) {
            forward = std::fabs(x(i - 1)) > std::fabs(x(i)) ? i : i - 1;
            forwardCrossing = true;
            break;
        }
        // Remembered separately from the crossing and used only if neither direction finds one.
        if (std::fabs(x(i)) < forwardMagnitude) {
            forwardMagnitude = std::fabs(x(i));
            forwardSmallest = i;
        }
    }
    int64_t backward = c;
    float backwardMagnitude = std::fabs(xc);
    bool backwardCrossing = false;
    // Mirrors the forward search, but one variable serves both purposes: a crossing overwrites the
    // quietest sample found so far.
    for (int64_t j = c - 1; j >= std::max<int64_t>(0, c - r); --j) {
        if (x(j) * x(j + 1) <= 0) {
            backward = std::fabs(x(j + 1)) > std::fabs(x(j)) ? j : j + 1;
            backwardCrossing = true;
            break;
        }
        if (std::fabs(x(j)) < backwardMagnitude) {
            backwardMagnitude = std::fabs(x(j));
            backward = j;
        }
    }
    // Of two crossings the nearer wins, and a tie goes backward: around 1000, 1004 and 996 give
    // 996, while 1003 and 996 give 1003. A single crossing wins over any quiet sample. With none,
    // the smaller magnitude decides, again backward on a tie.
    int64_t chosen;
    if (forwardCrossing)
        chosen = (backwardCrossing && forward - c >= c - backward) ? backward : forward;
    else
        chosen = (backwardCrossing || !(forwardMagnitude < backwardMagnitude)) ? backward : forwardSmallest;
    return double(chosen) / _sampleRate;
}
