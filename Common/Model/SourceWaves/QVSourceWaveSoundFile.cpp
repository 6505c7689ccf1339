// QVSourceWave: what the wave does with its sound file on disk: renaming or
// copying it together with its definition file, following an MP3-converted
// replacement, writing buffers in its format, and preparing an export.
#include "Common/Model/SourceWaves/QVSourceWave.h"

#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
// Keeps the wave, its sound file and the definition file that the pool pairs with it by path in
// step when the file on disk is moved, copied or replaced. Renaming moves the definition first and
// takes it back if the sound file cannot follow. Copying closes the file, copies both and opens
// the copy, with the segments told before and after. The MP3 adaptation measures how many samples
// later the converted file starts and shifts tables, time track, separations and notes by that
// offset. The remaining methods write buffers in the wave's own file format and size the tables
// for an export.
const char* cString(KTString* text) { return text ? text->getCString() : ""; }
const char* cString(KTFilePath* path) { return path ? cString(path->getPosixPath()) : ""; }
} // namespace

bool QVSourceWave::renameSoundFile(KTString* name)
{
    QVSourceWavePool* pool = QVSourceWavePool::si();
    KTFilePath* definitionPath = _soundFilePath ? pool->sourceWaveFilePathForSoundFilePath(_soundFilePath) : nullptr;
    // Nothing has been touched up to the first move, so these early exits leave both files and the
    // wave as they were.
    if (!_soundFile || !definitionPath || !name)
        return false;
    KTFilePath* directory = _soundFilePath->getDirectory();
    KTFilePath* newPath = directory ? directory->getPathToFileWithNameAndType(name, nullptr) : nullptr;
    KTFilePath* newDefinitionPath = newPath ? pool->sourceWaveFilePathForSoundFilePath(newPath) : nullptr;
    if (!newDefinitionPath)
        return false;
    // Kept for the way back: if the sound file cannot be moved, the definition returns to this
    // path.
    KTRef<KTFilePath> oldDefinitionPath = KTRef<KTFilePath>::retain(definitionPath);
    if (!definitionPath->moveToPath(newDefinitionPath)) {
        KTLog("Cannot move QVD from %s to %s", cString(definitionPath), cString(newDefinitionPath));
        return false;
    }
    if (_soundFile->moveFileToPath(newPath)) {
        // The path the sound file reports after its move wins over the requested one, so the wave
        // follows the file it really holds.
        setSoundFilePath(_soundFile->getFilePath() ? _soundFile->getFilePath() : newPath);
        return true;
    }
    KTLog("Cannot move soundfile from %s to %s", cString(getSoundFilePosixPath()), cString(newPath));
    if (!newDefinitionPath->moveToPath(oldDefinitionPath.get()))
        KTLog("Recovering QVD failed.");
    return false;
}

namespace {
// Does not return, so callers may use the pointer they have just tested without a further check.
[[noreturn]] void raiseMissing(const char* what)
{
    KTException::raiseFormat(KTSTR("KTAssertionException"), "The source wave has no %s.", what);
}

// Tells every segment, last first, about a copy of the sound file.
void tellSegments(KTList* segments, void (QVWaveSegment::*message)())
{
    // Walking down from the end means that a segment leaving the list during its own message does
    // not shift those still to be told.
    for (int i = segments->getCount() - 1; i >= 0; --i)
        if (QVWaveSegment* segment = KTCast<QVWaveSegment>(segments->getObjectAtIndex(i)))
            (segment->*message)();
}
} // namespace

// True when the folder of the sound file equals the recording folder in the preferences. A missing
// sound file, path or folder raises; a missing preference just gives false.
bool QVSourceWave::isRecordedInTemporarySoundFilePool()
{
    if (!_soundFile)
        raiseMissing("sound file");
    if (!_soundFilePath)
        raiseMissing("sound-file path");
    KTFilePath* folder = _soundFilePath->getDirectory();
    if (!folder)
        raiseMissing("sound-file folder");
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTObject* recordings = preferences ? preferences->getObjectForKey(KTSTR("QVDefaultRecordingDirectory")) : nullptr;
    if (!recordings)
        return false;
    // The preference may hold a plain string. It is turned into a path first, because the
    // comparison below is made against a path object.
    if (recordings->isKindOfClassWithName(KTSTR("KTString")))
        recordings = KTFilePath::createWithPosixPath(static_cast<KTString*>(recordings));
    return recordings && recordings->isEqualTo(folder);
}

// Copies the sound file, and its definition if there is one, into the directory and switches the
// wave over to the copy. Every exit after the first message to the segments also sends the second
// one, so a segment can rely on the pair.
bool QVSourceWave::copySoundFileToDirectory(KTFilePath* directory)
{
    if (!_soundFile)
        raiseMissing("sound file");
    if (!_soundFilePath || !_soundFilePath->getDirectory())
        raiseMissing("sound-file folder");
    if (!directory)
        raiseMissing("target folder");
    // Holds the wave until the method returns, whatever the segments let go of when they are told.
    KTRef<QVSourceWave> self = KTRef<QVSourceWave>::retain(this);
    tellSegments(_waveSegments, &QVWaveSegment::sourceWaveWillCopySoundFile);
    QVSourceWavePool* pool = QVSourceWavePool::si();
    // Retained because the wave's own path is replaced further down, while the old one is still
    // needed for copying and for going back.
    KTRef<KTFilePath> oldPath = KTRef<KTFilePath>::retain(_soundFilePath);
    KTRef<KTFilePath> oldDefinition = KTRef<KTFilePath>::retain(pool->sourceWaveFilePathForSoundFilePath(_soundFilePath));
    closeSoundFile();
    KTReleaseAndClear(_soundFile);

    KTFilePath* target = directory->getSubpath(oldPath->getLastPathComponent());
    if (target && (target->isFile() || target->isDirectory())) {
        // The name is taken, so another one is asked for. If a file stands there as well, the copy
        // is given up rather than written over it.
        target = KTSoundFile::createAlternameFilePath(target, nullptr, nullptr, 4, true);
        if (target && target->isFile())
            target = nullptr;
    }
    if (!target || !oldPath->copyToPath(target)) {
        // The sound file was closed and released above, so a failed copy has to open the old one
        // again. The path was not changed yet.
        setSoundFile(getSoundFileFromPath(oldPath.get()));
        tellSegments(_waveSegments, &QVWaveSegment::sourceWaveDidCopySoundFile);
        return false;
    }
    // A wave without a definition file is copied all the same, and a definition that cannot be
    // copied is logged without failing the call.
    if (oldDefinition && oldDefinition->isFile()) {
        KTFilePath* copiedDefinition = pool->sourceWaveFilePathForSoundFilePath(target);
        if (copiedDefinition) {
            // A definition left over from an earlier file of the target's name would stand in the
            // way of the new one, so it is removed first.
            if (copiedDefinition->isDirectory())
                copiedDefinition->deleteDirectory();
            else if (copiedDefinition->isFile())
                copiedDefinition->deleteFile();
        }
        if (!copiedDefinition || !oldDefinition->copyToPath(copiedDefinition))
            KTLog("QVSourceWave::copySoundFileToDirectory(): Cannot copy QVD.");
    }
    KTSoundFile* copy = target->isFile() ? getSoundFileFromPath(target) : nullptr;
    setSoundFile(copy);
    setSoundFilePath(target);
    tellSegments(_waveSegments, &QVWaveSegment::sourceWaveDidCopySoundFile);
    // Tells whether the copy could be opened; the path points to the target in either case.
    return copy != nullptr;
}

// Lines the wave up with a converted file by comparing it with the original, stored beside it
// under the prefix _orig_: for song.mp3 that is _orig_song.mp3. The checks come before the
// changes, so on false just the start offset has been reset.
bool QVSourceWave::tryToAdaptToMP3ConvertedSoundFile()
{
    _mp3ConvertedStartOffset = 0;
    if (!_soundFile || !_soundFilePath)
        return false;
    KTFilePath* folder = _soundFilePath->getDirectory();
    KTFilePath* origPath = folder ? KTFilePath::createWithPosixPath(KTString::createWithFormat("%@/_orig_%@",
                                        folder->getPosixPath(), _soundFilePath->getLastPathComponent()))
                                  : nullptr;
    if (!origPath || !origPath->isFile()) {
        KTLog("tryToAdaptToMP3ConvertedSoundFile: no oldOrigPath");
        return false;
    }
    KTSoundFile* orig = getSoundFileFromPath(origPath);
    if (!orig) {
        KTLog("tryToAdaptToMP3ConvertedSoundFile: no oldOrigSoundFile");
        return false;
    }
    // The lag is counted in samples and applied to both files alike, which needs one common rate.
    if (orig->getSampleRate() != _soundFile->getSampleRate()) {
        KTLog("tryToAdaptToMP3ConvertedSoundFile: different sample rates");
        return false;
    }
    const int64_t origCount = orig->getSampleCount();
    const int64_t convertedCount = _soundFile->getSampleCount();
    // The converted file may be up to 4000 samples longer but not shorter: an original of 100000
    // samples accepts 100000 to 104000.
    if (origCount < 4000 || convertedCount < origCount || convertedCount > origCount + 4000) {
        KTLog("tryToAdaptToMP3ConvertedSoundFile: inconsistent sample count");
        return false;
    }
    const double rate = _soundFile->getSampleRate();
    int64_t s0 = 0;
    // Compares from the first note on, where there is sound to match; without notes it starts at
    // the beginning of the file.
    if (_notes->getCount() > 0)
        s0 = int64_t(static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(0))->timeAnchorInSourceWave() * rate);
    KTAudioRingBuffer* origRing = KTCreateAudioRingBuffer(4096);
    KTAudioRingBuffer* convertedRing = KTCreateAudioRingBuffer(4096);
    orig->fillRingBufferOfChannelForRange(origRing, 0, s0, 4096);
    _soundFile->fillRingBufferOfChannelForRange(convertedRing, 0, s0, 4096);
    int bestLag = 0;
    double bestSum = 100000;
    // Tries each lag and keeps the one with the smallest summed difference over 1000 samples. The
    // furthest sample read is s0 + 1999 + 999, which lies within the 4096 loaded. On a tie the
    // smaller lag stays, so pure silence gives 0.
    for (int lag = 0; lag < 2000; ++lag) {
        double sum = 0;
        for (int i = 0; i < 1000; ++i)
            sum += std::fabs(convertedRing->samples[(s0 + lag + i) & convertedRing->mask] - origRing->samples[(s0 + i) & origRing->mask]);
        if (sum < bestSum) {
            bestSum = sum;
            bestLag = lag;
        }
    }
    KTDisposeAudioRingBuffer(origRing);
    KTDisposeAudioRingBuffer(convertedRing);
    orig->close();
    KTLog("_mp3ConvertedStartOffset samples %d", bestLag);
    // In seconds: a lag of 1105 samples at 44100 Hz gives about 0.02506.
    const double offset = bestLag / rate;
    _mp3ConvertedStartOffset = offset;

    // The old frame count must be saved before it is replaced, since the shift below needs both.
    const int oldN = _parameterDataSize;
    _sampleCount = int32_t(std::min<int64_t>(convertedCount, INT32_MAX));
    _duration = _soundFile->getDuration();
    _parameterDataSize = int32_t(_duration * _parameterValuesPerSecond);
    const int n = _parameterDataSize;
    // Rounded to whole frames: at 200 values per second, 0.02506 s gives 5.01 and so 5 frames.
    const int k = int(std::trunc(offset * _parameterValuesPerSecond + 0.5));
    // Each table moves k frames later; the frames before and after carry the
    // old first and last period, a floor envelope and no pitch.
    auto shifted = [&](KTData*& table, bool isPeriods, float fill) {
        if (!table)
            return;
        KTData* fresh = newFrameTable();
        float* out = lockTable(fresh);
        float* in = lockTable(table);
        // Tables have one frame more than their count, hence the inclusive end. With k = 5, oldN =
        // 100 and n = 105, frames 5 to 104 come from 0 to 99, and for periods frames 0 to 4 repeat
        // in[0] and frame 105 takes in[100].
        for (int i = 0; i <= n; ++i) {
            const int from = i - k;
            if (from >= 0 && from < oldN)
                out[i] = in[from];
            else
                out[i] = isPeriods ? in[from < 0 ? 0 : oldN] : fill;
        }
        unlockTable(table);
        unlockTable(fresh);
        KTReleaseAndClear(table);
        table = fresh;
    };
    shifted(_origPeriods, true, 0);
    shifted(_origEnvelope, false, 1e-4f);
    shifted(_origTonality, false, -1e-6f);
    // An RMS table not marked valid is dropped instead of shifted.
    if (_origRMS && _origRMSValid) {
        shifted(_origRMS, false, 0);
    } else {
        KTReleaseAndClear(_origRMS);
        _origRMSValid = false;
    }
    // Caches of the old frame count go; they are made again on demand.
    if (_nonSilentRmsVals)
        KTFree(_nonSilentRmsVals);
    _nonSilentRmsVals = nullptr;
    KTReleaseAndClear(_vibratoAmpCurve);
    KTReleaseAndClear(_testData1);
    KTReleaseAndClear(_testData2);
    float meanCent = 0;
    // The cents are rebuilt from the periods, so this has to follow their shift.
    if (_origPeriods)
        rebuildOrigCent(&meanCent);

    // Times move by the exact offset, not by the rounded number of frames.
    _timeTrack->offsetBy(offset);
    for (KTList* separations : {_noteSeparations, _percussiveSeparations})
        for (int i = 0; i < separations->getCount(); ++i)
            if (KTObject* object = separations->getObjectAtIndex(i); object->isKindOfClassWithName(KTSTR("QVRawNoteSeparation"))) {
                auto* separation = static_cast<QVRawNoteSeparation*>(object);
                separation->peakTime += offset;
                separation->noteStartTime += offset;
            }
    for (int i = 0; i < _notes->getCount(); ++i)
        static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(i))->offsetPositionForChangedSourceWaveBy(offset, true);
    return true;
}

// Writes the buffers to a new file with the sample rate, sample format and layout of the wave's
// sound file; just the channel format is the caller's choice. Without buffers, path or sound file
// nothing is written.
void QVSourceWave::writeDataWithSoundSizeToFile(float** buffers, int frames, KTAudioChannelFormat channelFormat, KTString* posixPath)
{
    if (!buffers || !posixPath || !_soundFile)
        return;
    KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
    out->initForWritingAtPathWithFormat(KTFilePath::createWithPosixPath(posixPath), _soundFile->getFileFormat(), channelFormat,
        _soundFile->getSampleRate(), _soundFile->getSampleFormat(), _soundFile->getFileLayout(), nullptr);
    out->appendSamples(buffers, frames);
    out->close();
}

void QVSourceWave::writeDataWithSoundSizeToFile(float** buffers, KTString* posixPath)
{
    // Writes one channel of _sampleCount frames, so the buffer must hold at least that many.
    writeDataWithSoundSizeToFile(buffers, _sampleCount, KTAudioChannelFormatMono, posixPath);
}

// Sets the wave up from a duration alone, without a sound file. The frame count drops a trailing
// part of a frame and has to be set before the tables are made.
void QVSourceWave::initForExport(double duration)
{
    _duration = duration;
    _parameterValuesPerSecond = kParameterValuesPerSecond;
    _parameterDataSize = int32_t(duration * kParameterValuesPerSecond);
    makeDataTables();
    // Held locked for the renderer until the export is finished.
    getLockedOrigPeriods();
    getLockedOrigTonality();
}
