// QVSourceWave: fields, tables and their locked access, time conversions,
// sample reads through the ring buffers, notes and the registry of wave
// segments.
#include "Common/Model/SourceWaves/QVSourceWave.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Analysis/QVDetectionLevels.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

KT_IMPLEMENT_CLASS(QVSourceWave, KTModelObject)

// The by-name entry of the pitch-table undo primitive (with the re-detection).
intptr_t QVSourceWave_invokeSetPitchDetectionValues(KTObject* self, KTStorage* arguments, const char* typeName);

KT_IMPLEMENT_METHOD_TABLE(QVSourceWave, KTModelObject,
    KT_GETTER(QVSourceWave, "getSoundFilePath", "KTFilePath *", getSoundFilePath),
    KT_GETTER(QVSourceWave, "getSoundFile", "KTSoundFile *", getSoundFile),
    KT_GETTER(QVSourceWave, "getDetectSoundfileParameters", "QVDetectSoundfileParameters *", getDetectSoundfileParameters),
    KT_HIDDEN_METHOD("_setPitchDetectionValues", &QVSourceWave_invokeSetPitchDetectionValues))

namespace {
// These three values are shared by every wave. The path and the string are set through KTAssign
// and start as null, so readers must expect null until a setter has run.
KTFilePath* currentMainFilePath = nullptr;
KTString* oldMainFilePosixPath = nullptr;
QVSourceWave::CurrentUndoManagerFunction currentUndoManagerFunction = nullptr;

// KTFree logs a nil block: blocks made on demand are freed only when made.
template <class T>
void freeBlock(T*& block)
{
    if (block)
        KTFree(block);
    // A null pointer marks the block as not made, so a second call does nothing and
    // getNonSilentRmsVals knows to build its block again.
    block = nullptr;
}

} // namespace

KTString* QVSourceWave::waveSegmentDidBecomeUnusedNotificationName()
{
    return KTSTR("QVWaveSegmentDidBecomeUnusedNotification");
}

//==============================================================================
// Class-wide values

void QVSourceWave::setCurrentMainFilePath(KTFilePath* path) { KTAssign(currentMainFilePath, path); }
KTFilePath* QVSourceWave::getCurrentMainFilePath() { return currentMainFilePath; }
void QVSourceWave::setOldMainFilePosixPath(KTString* path) { KTAssign(oldMainFilePosixPath, path); }
KTString* QVSourceWave::getOldMainFilePosixPath() { return oldMainFilePosixPath; }
void QVSourceWave::setCurrentUndoManagerFunction(CurrentUndoManagerFunction function) { currentUndoManagerFunction = function; }

//==============================================================================
// Creation and release

void QVSourceWave::initObject()
{
    KTModelObject::initObject();
    _noteSeparations = KTNewObject<KTList>();
    _percussiveSeparations = KTNewObject<KTList>();
    _waveSegments = KTNewObject<KTList>();
    _notes = KTNewObject<KTList>();
    // getUndoManager answers null while this is set, so nothing done to the new tone scale can
    // record an undo step on a half-built wave.
    _recordsNoUndo = true;
    _toneScale = KTNewObject<TZToneScale>();
    _toneScale->initForNoteCount(12);
    // The scale points back at its wave from here on. releaseObjects has to cut this link before
    // it lets the scale go.
    _toneScale->setSuperobject(this);
    _recordsNoUndo = false;
    _timeTrack = KTNewObject<QVTimeTrack>();
    _detectSoundfileParameters = KTNewObject<QVDetectSoundfileParameters>();
    _detectSoundfileParameters->initWithUndefinedValues();
    setPlayAlgorithm(QVPlayAlgorithmParams::getDefaultAlgorithmParamsForUndetectedSound());
    // No sender is named here, so handleNotification checks for itself whether the segment belongs
    // to this wave.
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, waveSegmentDidBecomeUnusedNotificationName(), nullptr);
}

void QVSourceWave::releaseObjects()
{
    // Stays set for the rest of the wave's life, so no step of the teardown can obtain an undo
    // manager.
    _recordsNoUndo = true;
    // Comes before the lists are released, because handleNotification uses _waveSegments without a
    // null check.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    releaseDataTables();
    disposeAudioRingBuffers();
    KTReleaseAndClear(_soundFile);
    KTReleaseAndClear(_soundFilePath);
    KTReleaseAndClear(_soundFileArchiveIdentifier);
    KTReleaseAndClear(_waveSegments);
    KTReleaseAndClear(_notes);
    // Someone else may still hold the scale after this wave is gone. Without clearing the back
    // link it would point at a dead wave.
    if (_toneScale)
        _toneScale->setSuperobject(nullptr);
    KTReleaseAndClear(_toneScale);
    KTReleaseAndClear(_timeTrack);
    KTReleaseAndClear(_soundFilePosixPath);
    KTReleaseAndClear(_detectSoundfileParameters);
    KTReleaseAndClear(_playAlgorithm);
    KTReleaseAndClear(_noteSeparations);
    KTReleaseAndClear(_percussiveSeparations);
    KTReleaseAndClear(_fallBackUndoManager);
    freeBlock(_pitchMatrix);
    for (void*& block : _additionalWaveData)
        freeBlock(block);
    KTReleaseAndClear(_pitchMatrixPeaks);
    // This list is only borrowed from a segment, so the pointer is cleared and not released.
    _editedNotes = nullptr;
    KTModelObject::releaseObjects();
}

// The lists, the scale and the time track are emptied or set up again in place, so pointers handed
// out by their getters stay valid. The sizes are kept as well, so makeDataTables can follow
// directly.
void QVSourceWave::resetToInitialState()
{
    releaseDataTables();
    _noteSeparations->removeAllObjects();
    _percussiveSeparations->removeAllObjects();
    _notes->removeAllObjects();
    _toneScale->initForNoteCount(12);
    _timeTrack->initFromTimeTrack(QVTimeTrack::defaultTimeTrack());
    _detectSoundfileParameters->initWithUndefinedValues();
    setPlayAlgorithm(QVPlayAlgorithmParams::getDefaultAlgorithmParamsForUndetectedSound());
    _editedNotes = nullptr;
    _needsToBeSaved = true;
    // releaseDataTables drops the RMS table but not this flag. Clearing it keeps isOrigRMSValid
    // from vouching for a table that no longer exists.
    _origRMSValid = false;
}

// Also drops the pitch backups and the tables made on demand, since all of them are laid out for
// the current frame count. Afterwards the plain accessors answer null, while origRMS, testData1
// and testData2 build new tables when asked.
void QVSourceWave::releaseDataTables()
{
    KTReleaseAndClear(_origPeriods);
    KTReleaseAndClear(_origCent);
    KTReleaseAndClear(_origEnvelope);
    KTReleaseAndClear(_origRMS);
    KTReleaseAndClear(_origTonality);
    KTReleaseAndClear(_vibratoAmpCurve);
    KTReleaseAndClear(_testData1);
    KTReleaseAndClear(_testData2);
    for (KTData*& backup : _pitchBackups)
        KTReleaseAndClear(backup);
    KTReleaseAndClear(_legacyPitchValidity);
    KTReleaseAndClear(_legacyVoicedFrames);
    // The silence marks are derived from the RMS table and have its length, so they must go with
    // it.
    freeBlock(_nonSilentRmsVals);
}

KTData* QVSourceWave::newFrameTable()
{
    KTData* table = KTData::createWithSize(int64_t(_parameterDataSize + 1) * int64_t(sizeof(float)));
    table->setDataEncoding(KTDataEncodingFloat32);
    // The retain makes the caller an owner, so a field that takes the table must release it later.
    return static_cast<KTData*>(table->retain());
}

// Call this after _parameterDataSize is set, because the tables take their length from it.
// Pointers to the old tables are invalid afterwards, and the new ones still have to be filled.
void QVSourceWave::makeDataTables()
{
    for (KTData** table : {&_origPeriods, &_origCent, &_origEnvelope, &_origRMS, &_origTonality}) {
        KTReleaseAndClear(*table);
        *table = newFrameTable();
    }
    // The new RMS table has no values yet. With the flag off, the next origRMS call computes them
    // into this same block.
    _origRMSValid = false;
}

//==============================================================================
// Sound file

void QVSourceWave::setSoundFilePath(KTFilePath* path)
{
    KTAssign(_soundFilePath, path);
    // The cached string belongs to the old path. It is fetched again on the next
    // getSoundFilePosixPath call.
    KTReleaseAndClear(_soundFilePosixPath);
}

void QVSourceWave::setSoundFileArchiveIdentifier(KTString* identifier) { KTAssign(_soundFileArchiveIdentifier, identifier); }

KTString* QVSourceWave::getSoundFilePosixPath()
{
    // Without a path nothing is cached, so a later call tries again once a path has been set.
    if (!_soundFilePosixPath && _soundFilePath)
        KTAssign(_soundFilePosixPath, _soundFilePath->getPosixPath());
    return _soundFilePosixPath;
}

void QVSourceWave::setSoundFile(KTSoundFile* soundFile) { KTAssign(_soundFile, soundFile); }

KTSoundFile* QVSourceWave::getSoundFileFromPath(KTFilePath* path)
{
    if (!path)
        return nullptr;
    KTSoundFile* soundFile = nullptr;
    // Opening reads outside input; whatever it raises means "no sound file".
    KTException* failure = KTCatchException([&]() { soundFile = KTSoundFile::createWithContentsOfFile(path); });
    return failure ? nullptr : soundFile;
}

// The sound file object stays with the wave after closing, so a non-null _soundFile does not mean
// that it is open. isStereo therefore tests both.
void QVSourceWave::closeSoundFile()
{
    if (_soundFile && _soundFile->isOpen())
        _soundFile->close();
}

KTSoundFileClient* QVSourceWave::createSoundFileClient() { return _soundFile ? _soundFile->createSoundFileClient() : nullptr; }

void QVSourceWave::deleteSoundFileClient(KTSoundFileClient* client)
{
    if (_soundFile)
        _soundFile->deleteSoundFileClient(client);
}

// Answers false for a closed file whatever its channel count, and for files with more than two
// channels.
bool QVSourceWave::isStereo() { return _soundFile && _soundFile->isOpen() && _soundFile->getChannelCount() == 2; }

bool QVSourceWave::hasAmplitudeValuesOver1NeedsChecking()
{
    return _soundFile && _soundFile->getNativeSampleFormat() == 68 && !_amplitudeOver1Checked;
}

//==============================================================================
// Time conversion

int QVSourceWave::dataIndexForSourceTime(double seconds)
{
    // Adding 0.5 before truncating rounds to the nearest frame: 0.01 s at 441 per second gives
    // 4.41 + 0.5 = 4.91, so frame 4.
    const double index = std::trunc(seconds * _parameterValuesPerSecond + 0.5);
    // Written as a negated comparison so that NaN lands on frame 0 together with negative times.
    if (!(index > 0))
        return 0;
    // The comparison is made in double, before the cast, because converting a value outside the
    // range of int is undefined. N itself is a valid index, as the tables hold N + 1 entries.
    return index >= double(_parameterDataSize) ? _parameterDataSize : int(index);
}

double QVSourceWave::sourceTimeForDataIndex(int index)
{
    // A wave that has not been sized yet has a rate of 0, and dividing by it would give no usable
    // time.
    if (_parameterValuesPerSecond <= 0)
        return 0;
    // With a duration of 1.5 s, index 661 gives about 1.4989 s, while 662 would give about 1.5011
    // s and is cut to 1.5.
    return std::clamp(double(index) / _parameterValuesPerSecond, 0.0, _duration);
}

//==============================================================================
// Tables

float* QVSourceWave::lockTable(KTData* table)
{
    if (!table)
        return nullptr;
    table->lockAddress();
    return reinterpret_cast<float*>(table->getBytes());
}

void QVSourceWave::unlockTable(KTData* table)
{
    if (table)
        table->unlockAddress();
}

float* QVSourceWave::getLockedOrigPeriods() { return lockTable(_origPeriods); }
void QVSourceWave::unlockOrigPeriods() { unlockTable(_origPeriods); }
float* QVSourceWave::getLockedOrigCent() { return lockTable(_origCent); }
void QVSourceWave::unlockOrigCent() { unlockTable(_origCent); }
float* QVSourceWave::getLockedOrigEnvelope() { return lockTable(_origEnvelope); }
void QVSourceWave::unlockOrigEnvelope() { unlockTable(_origEnvelope); }
float* QVSourceWave::getLockedOrigTonality() { return lockTable(_origTonality); }
void QVSourceWave::unlockOrigTonality() { unlockTable(_origTonality); }
// Goes through origRMS(), so this lock may first compute the whole table from the sound file.
float* QVSourceWave::getLockedOrigRMS() { return lockTable(origRMS()); }
// Unlocks the field directly. Calling origRMS() here could start a computation just to unlock.
void QVSourceWave::unlockOrigRMS() { unlockTable(_origRMS); }
float* QVSourceWave::getLockedVibratoAmpCurve() { return lockTable(vibratoAmpCurve()); }
void QVSourceWave::unlockVibratoAmpCurve() { unlockTable(_vibratoAmpCurve); }
float* QVSourceWave::getLockedSourceTestData1() { return lockTable(testData1()); }
void QVSourceWave::unlockSourceTestData1() { unlockTable(_testData1); }
float* QVSourceWave::getLockedSourceTestData2() { return lockTable(testData2()); }
void QVSourceWave::unlockSourceTestData2() { unlockTable(_testData2); }

KTData* QVSourceWave::origRMS()
{
    // A new table falls through to the computation below whatever _origRMSValid says. An existing
    // table is returned as it is only while the flag vouches for it.
    if (!_origRMS) {
        _origRMS = newFrameTable();
    } else if (_origRMSValid) {
        return _origRMS;
    }
    // Locks the field itself. getLockedOrigRMS would call origRMS again before the flag is set and
    // never come back.
    float* rms = lockTable(_origRMS);
    const int frames = _parameterDataSize + 1;
    if (_soundFile && _sampleCount > 0 && _parameterValuesPerSecond > 0) {
        // Read from the sound file a ring buffer at a time.
        QVDetection_calcRmsAndDCData(nullptr, nullptr, this, _sampleCount, _sampleRate, rms, nullptr, frames,
            _parameterValuesPerSecond, 5, 0);
    } else {
        // Without a sound file or sizes each frame reads as 0. These zeros are marked valid too,
        // so they stay until the flag is cleared or the table is dropped.
        std::fill(rms, rms + frames, 0.0f);
    }
    unlockTable(_origRMS);
    _origRMSValid = true;
    return _origRMS;
}

KTData* QVSourceWave::testData1()
{
    if (!_testData1)
        _testData1 = newFrameTable();
    return _testData1;
}

KTData* QVSourceWave::testData2()
{
    if (!_testData2)
        _testData2 = newFrameTable();
    return _testData2;
}

int* QVSourceWave::getNonSilentRmsVals()
{
    if (_nonSilentRmsVals)
        return _nonSilentRmsVals;
    const int frames = _parameterDataSize + 1;
    _nonSilentRmsVals = static_cast<int*>(KTMalloc(int64_t(frames) * int64_t(sizeof(int))));
    // Each frame starts as silent, so a frame that the search does not mark counts as silence.
    std::fill(_nonSilentRmsVals, _nonSilentRmsVals + frames, 0);
    // May compute the RMS table first, so the first call after new tables can read the sound file.
    float* rms = getLockedOrigRMS();
    // The limit is relative to the loudness of the recording: a limit of 0.1 with a reference peak
    // of 0.5 puts the threshold at an RMS of 0.05.
    QVDetection_findSilenceRegions(nullptr, _nonSilentRmsVals, rms, frames, _parameterValuesPerSecond, 0.025f,
        _referencePeakRmsLevel * getSilenceNoteLimit());
    unlockOrigRMS();
    return _nonSilentRmsVals;
}

// Walks the sound twice from position 0, each time stepping by the period found at the current
// position. The first walk checks the periods and counts the steps, the second writes the
// positions. Both do the same float additions, so the second fits exactly the block sized by the
// first.
KTData* QVSourceWave::getRawPeriodData()
{
    float* periods = getLockedOrigPeriods();
    // Interpolation needs two entries, so at least one frame besides the extra one is required.
    // Unlocking is harmless even when the table is missing.
    if (!periods || _parameterDataSize < 1 || _sampleRate <= 0)
        return (unlockOrigPeriods(), nullptr);
    const int n = _parameterDataSize;
    // Turns a sample position into a fractional frame and interpolates linearly. At 44100 Hz and
    // 441 values per second, position 150 is frame 1.5, so periods of 100 and 110 at frames 1 and
    // 2 give 105.
    auto periodAt = [&](float pos) {
        const float f = float(pos / _sampleRate * _parameterValuesPerSecond);
        const int k = int(f);
        // Keeps j + 1 at or below n, the last entry of the table, even when the position lies past
        // the last frame.
        const int j = std::clamp(k, 0, n - 1);
        return periods[j] + (f - float(k)) * (periods[j + 1] - periods[j]);
    };
    // A period that is not a positive number would never move the walk on:
    // decoded tables are checked for that, tables filled elsewhere here.
    int count = 0;
    for (float pos = 0; pos < float(_sampleCount); ++count) {
        const float period = periodAt(pos);
        // The last test catches a period too small to change a large float. At position 16777216,
        // adding 1 rounds back to 16777216 and the loop would never end.
        if (!(period > 0) || !std::isfinite(period) || pos + period == pos) {
            unlockOrigPeriods();
            return nullptr;
        }
        pos += period;
    }
    KTData* data = KTData::createWithSize(int64_t(count) * int64_t(sizeof(float)));
    data->setDataEncoding(KTDataEncodingFloat32);
    data->lockAddress();
    float* out = reinterpret_cast<float*>(data->getBytes());
    float pos = 0;
    for (int i = 0; i < count; ++i) {
        // The position is stored before it is moved on, so the list starts with 0. A constant
        // period of 100 over 250 samples gives 0, 100 and 200.
        out[i] = pos;
        pos += periodAt(pos);
    }
    data->unlockAddress();
    unlockOrigPeriods();
    return data;
}

KTData* QVSourceWave::getNotePitchData()
{
    if (_notes->getCount() == 0)
        return nullptr;
    // Uses the detected pitch centre of the first note in list order and converts it from cents to
    // a frequency.
    const float hz = freqForCent(static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(0))->originalPitchCenter());
    KTData* data = KTData::createWithBytes(&hz, sizeof hz);
    return data;
}

// Frames weigh in the mean by their tonality: 6000 cents at 0.9 and 6200 cents at 0.1 give 6020.
// The table is made anew so that its length follows the current frame count.
bool QVSourceWave::rebuildOrigCent(float* meanCent)
{
    KTReleaseAndClear(_origCent);
    _origCent = newFrameTable();
    float* cents = lockTable(_origCent);
    float* periods = lockTable(_origPeriods);
    float* tonality = lockTable(_origTonality);
    double weighted = 0;
    double weights = 0;
    // The upper bound is inclusive because the table has N + 1 entries. Without a period table the
    // loop does not run and the method answers false.
    for (int i = 0; periods && i <= _parameterDataSize; ++i) {
        cents[i] = centForPeri(periods[i], float(_sampleRate));
        // Frames with practically no tonality still get a cent value but stay out of the mean. If
        // no frame passes, the weight sum remains 0.
        if (tonality && tonality[i] > 1e-6f) {
            weighted += double(tonality[i]) * cents[i];
            weights += tonality[i];
        }
    }
    unlockTable(_origTonality);
    unlockTable(_origPeriods);
    unlockTable(_origCent);
    // When no frame counts, *meanCent keeps its old value, so the caller must look at the answer
    // before using it.
    if (weights > 0 && meanCent)
        *meanCent = float(weighted / weights);
    return weights > 0;
}

//==============================================================================
// Samples

KTAudioRingBuffer* QVSourceWave::getLeftAudioRingBuffer()
{
    // The buffer is made on first use and kept until disposeAudioRingBuffers, so a wave whose
    // samples are not read this way needs no ring memory.
    if (!_leftRingBuffer)
        _leftRingBuffer = KTCreateAudioRingBuffer(kRingBufferFrames);
    return _leftRingBuffer;
}

KTAudioRingBuffer* QVSourceWave::getRightAudioRingBuffer()
{
    if (!_rightRingBuffer)
        _rightRingBuffer = KTCreateAudioRingBuffer(kRingBufferFrames);
    return _rightRingBuffer;
}

void QVSourceWave::disposeAudioRingBuffers()
{
    if (_leftRingBuffer)
        KTDisposeAudioRingBuffer(_leftRingBuffer);
    if (_rightRingBuffer)
        KTDisposeAudioRingBuffer(_rightRingBuffer);
    // Clearing both pointers lets the getters make new buffers later. Pointers fetched earlier are
    // invalid from here on.
    _leftRingBuffer = _rightRingBuffer = nullptr;
}

void QVSourceWave::getSampleValuesForPos(double seconds, float* left, float* right)
{
    *left = 0;
    *right = 0;
    const double position = std::trunc(seconds * _sampleRate);
    // The negated test also turns away NaN. A tiny negative time that truncates to zero still
    // reads sample 0.
    if (!_soundFile || !(position >= 0) || seconds > _duration)
        return;
    const int64_t s = int64_t(position);
    const int channels = _soundFile->getChannelCount();
    KTAudioRingBuffer* leftRing = getLeftAudioRingBuffer();
    // Called only to make the buffer, because the code for the second channel below uses
    // _rightRingBuffer directly.
    if (channels >= 2)
        getRightAudioRingBuffer();
    // Loads just the one frame needed. The mask then folds the absolute position into a slot of
    // the ring: with a mask of 32767, sample 40000 lies in slot 7232.
    _soundFile->fillRingBufferOfChannelForRange(leftRing, 0, s, 1);
    *left = leftRing->samples[s & leftRing->mask];
    if (channels > 1) {
        _soundFile->fillRingBufferOfChannelForRange(_rightRingBuffer, 1, s, 1);
        *right = _rightRingBuffer->samples[s & _rightRingBuffer->mask];
    }
}

//==============================================================================
// Analysis results and derived values

void QVSourceWave::setDetectSoundfileParameters(QVDetectSoundfileParameters* parameters)
{
    KTAssign(_detectSoundfileParameters, parameters);
}

void QVSourceWave::setPlayAlgorithm(QVPlayAlgorithmParams* playAlgorithm) { KTAssign(_playAlgorithm, playAlgorithm); }

void QVSourceWave::setToneScaleTo(TZToneScale* scale)
{
    // The wave's own scale object is kept and only its content changes, so pointers from
    // getToneScale stay valid. A null scale changes nothing.
    if (scale)
        _toneScale->setScaleTo(scale);
}

void QVSourceWave::setTimeTrackTo(QVTimeTrack* track)
{
    if (track)
        _timeTrack->initFromTimeTrack(track);
}

float QVSourceWave::getSilenceNoteLimit() { return _detectSoundfileParameters->getSilenceNoteLimit(); }

void QVSourceWave::setSilenceNoteLimit(float limit)
{
    _detectSoundfileParameters->setSilenceNoteLimit(limit);
    // The cached silence marks were made with the old limit. Dropping them makes
    // getNonSilentRmsVals compute new ones on its next call.
    freeBlock(_nonSilentRmsVals);
}

float QVSourceWave::getRelativeSilenceNoteLimit() { return getSilenceNoteLimit() * _referencePeakRmsLevel; }

float QVSourceWave::getMinAlwaysUsedAttackPeakValue()
{
    // The result never falls below 0.7: a reference peak of 2 gives 0.6 and is raised to 0.7,
    // while a peak of 3 gives 0.9.
    const float v = 0.3f * _referenceAttackPeakValue;
    return v >= 0.7f ? v : 0.7f;
}

// Only the sign of the transposition matters, not its size, so shifts of 100 and 1200 get the same
// default. No transposition gives no formant shift.
float QVSourceWave::getDefaultFormantShiftForTransposition(float transposition)
{
    if (transposition > 0)
        return _formantShiftUp;
    if (transposition < 0)
        return _formantShiftDown;
    return 0;
}

bool QVSourceWave::notesHaveTonalMeaning()
{
    // Comparing with 1 makes every other value of the parameter count as no. Even a 1 answers
    // false until the wave has detected notes.
    return _detectSoundfileParameters->notesHaveTonalMeaning() == 1 && _hasDetectedNotes;
}

void QVSourceWave::setNotesHaveTonalMeaning(bool flag) { _detectSoundfileParameters->setNotesHaveTonalMeaning(flag ? 1 : 0); }

bool QVSourceWave::wantsEventBasedPlayAlgorithm() { return _detectSoundfileParameters->wantsEventBasedPlayAlgorithm() == 1; }

bool QVSourceWave::definitionNeedsChecking() { return _detectSoundfileParameters->needsChecking(); }

void QVSourceWave::setDefinitionNeedsChecking(bool flag) { _detectSoundfileParameters->setNeedsChecking(flag); }

bool QVSourceWave::playAlgorithmCanChangeFormants() { return _playAlgorithm && _playAlgorithm->canChangeFormants(); }

//==============================================================================
// Notes and wave segments

void QVSourceWave::takeNotesFromNotes(KTList* notes)
{
    // A null list leaves the notes alone, whereas an empty list clears them.
    if (!notes)
        return;
    // The list may be this wave's own: copy first, then replace.
    KTRef<KTList> copies = KTRef<KTList>::adopt(KTNewObject<KTList>());
    const int count = notes->getCount();
    for (int i = 0; i < count; ++i) {
        QVMelodyNote* copy = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i)->copy());
        // The copy may come from another wave's note, so it is bound to this wave before it enters
        // the list.
        copy->setContainingSourceWave(this);
        copy->resetEditedValues();
        copies->addObject(copy);
    }
    _notes->removeAllObjects();
    _notes->addObjectsFromList(copies.get());
}

void QVSourceWave::takeEditedNotesFromWaveSegment(QVWaveSegment* segment)
{
    // The list belongs to the segment. Pass null to let go of it before the segment's list dies,
    // because getUndoManager and takeNotesFromEditedNotes read it later.
    _editedNotes = segment ? segment->getNotes() : nullptr;
}

void QVSourceWave::takeNotesFromEditedNotes(bool forget)
{
    if (!_editedNotes)
        return;
    takeNotesFromNotes(_editedNotes);
    // Without forget the edited list stays attached, so it can be taken again and still decides
    // the undo manager.
    if (forget)
        _editedNotes = nullptr;
}

void QVSourceWave::addWaveSegment(QVWaveSegment* segment)
{
    KTObject* object = reinterpret_cast<KTObject*>(segment);
    // Each segment is listed once at most. A single removal therefore takes it out completely, and
    // an empty list really means that no segment uses the wave.
    if (object && !_waveSegments->containsObjectIdenticalTo(object))
        _waveSegments->addObject(object);
}

void QVSourceWave::dropSegment(QVWaveSegment* segment)
{
    // The pool may release this wave: keep it alive until the call is over.
    KTRef<QVSourceWave> self = KTRef<QVSourceWave>::retain(this);
    // The list may be the last holder of the segment, so the pointer must not be used after this
    // line. The removal comes first because the test below counts the remaining segments.
    _waveSegments->removeObjectIdenticalTo(reinterpret_cast<KTObject*>(segment));
    if (!isUsedByWaveSegments())
        QVSourceWavePool::si()->removeSourceWaveIfUnused(this);
}

void QVSourceWave::removeWaveSegment(QVWaveSegment* segment) { dropSegment(segment); }

bool QVSourceWave::isUsedByWaveSegments() { return _waveSegments->getCount() > 0; }

void QVSourceWave::setFallBackUndoManager(KTUndoManager* undoManager) { KTAssign(_fallBackUndoManager, undoManager); }

KTUndoManager* QVSourceWave::getUndoManager()
{
    // Stands before the other sources, so that neither the edited notes nor the application can
    // supply a manager while recording is blocked.
    if (_recordsNoUndo)
        return nullptr;
    // Tries the sources in order: the last edited note, the application's function, then the
    // fallback. Once a note is found its answer is final, even if it is null.
    if (_editedNotes && _editedNotes->getCount() > 0) {
        KTObject* last = _editedNotes->getLastObject();
        if (last && last->isKindOfClassWithName(KTSTR("QVMelodyNote")))
            return static_cast<QVMelodyNote*>(last)->getUndoManager();
    }
    if (currentUndoManagerFunction)
        if (KTUndoManager* undoManager = currentUndoManagerFunction())
            return undoManager;
    return _fallBackUndoManager;
}

void QVSourceWave::handleNotification(KTNotification* notification)
{
    if (notification->getName() && notification->getName()->isEqualTo(waveSegmentDidBecomeUnusedNotificationName())) {
        KTObject* sender = notification->getSender();
        // Two holders while it is delivered: this wave's list and the
        // notification itself; anything more means someone still uses it.
        if (sender && _waveSegments->containsObjectIdenticalTo(sender) && sender->getRetainCount() == 2)
            dropSegment(reinterpret_cast<QVWaveSegment*>(sender));
        // The notification counts as handled even when no segment was dropped, so it is not passed
        // on to the base class.
        return;
    }
    KTModelObject::handleNotification(notification);
}

intptr_t QVSourceWave::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    return KTModelObject::invokeMethodWithArguments(selector, arguments);
}
