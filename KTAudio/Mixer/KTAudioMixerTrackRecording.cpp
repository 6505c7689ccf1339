// The track's recording: arming, its files and their names, and the capture
// of its input and output on the audio thread.
#include "KTAudio/Mixer/KTAudioMixerTrack.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Strings/KTString.h"

// Only arming can be refused; disarming always goes through. The inverse call is registered before
// the flag changes, as it must carry the old value, and the flag is set before
// recordingStateDidChange, which reads it to open or close files.
void KTAudioMixerTrack::setIsRecording(bool flag)
{
    if (flag && !canSetRecording())
        return;
    registerInverseMethodCall("setIsRecording", "vc", int(_isRecording));
    _isRecording = flag;
    recordingStateDidChange();
    didChange(recordingChangeKind());
}

// Only the processing flag follows at once; the file is opened or closed at the next
// recordingStateDidChange.
void KTAudioMixerTrack::setRecordingOutputEnabled(bool flag)
{
    _isRecordingOutputEnabled = flag;
    _updateProcessingFlag();
}

// A path set here takes precedence over the directory, the title and the numbering in
// getAvailableRecordingFilePath.
void KTAudioMixerTrack::setRecordingFilePath(KTFilePath* path)
{
    KTAssign(_recordingFilePath, path);
}

void KTAudioMixerTrack::setRecordingDirectory(KTFilePath* path)
{
    KTAssign(_recordingDirectory, path);
}

bool KTAudioMixerTrack::didRecord()
{
    return _recordedSoundFiles->getCount() > 0;
}

// Hands out finished takes oldest first and removes each from the list, so a caller can loop until
// null. The retain and autorelease keep the file alive when the list gives up its reference.
KTSoundFile* KTAudioMixerTrack::getNextRecordedSoundFile()
{
    if (_recordedSoundFiles->getCount() == 0)
        return nullptr;
    KTSoundFile* file = static_cast<KTSoundFile*>(_recordedSoundFiles->getObjectAtIndex(0));
    file->retain()->autorelease();
    _recordedSoundFiles->removeObjectAtIndex(0);
    return file;
}

static bool transportPlaysOrIsAboutTo()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    // A transport about to play counts as playing, so the file can be open before the first block
    // arrives. Without a time manager nothing plays.
    return manager && (manager->isPlaying() || manager->isGoingToPlay());
}

// Compares what should be recorded with what is being recorded and starts or stops the difference,
// so repeated calls with nothing changed do no harm. The mixer has one recording mode at a time,
// so input and output are never both wanted, and they share _recordingSoundFile.
void KTAudioMixerTrack::recordingStateDidChange()
{
    _updateProcessingFlag();
    const QVAudioMixerRecordingMode mode = _mixer ? _mixer->getRecordingMode() : QVAudioMixerNoRecording;
    const bool plays = transportPlaysOrIsAboutTo();
    const bool inputWanted = _isRecording && mode == QVAudioMixerTrackInputRecording && plays;
    if (_isRecordingInput && !inputWanted)
        stopRecordingInput();
    else if (!_isRecordingInput && inputWanted)
        startRecordingInput();
    const bool outputWanted = _isRecordingOutputEnabled && mode == QVAudioMixerTrackOutputRecording && plays;
    if (_isRecordingOutput && !outputWanted)
        stopRecordingOutput();
    else if (!_isRecordingOutput && outputWanted)
        startRecordingOutput();
}

void KTAudioMixerTrack::startRecordingInput()
{
    if (_isRecordingInput)
        return;
    createAndOpenRecordingSoundFile();
    // After a failed open the flag stays false, so the next state change tries again.
    if (!_recordingSoundFile)
        return;
    _recordingSoundFile->startAsynchronousWriting(_mixer->getSampleFramesPerCycle(), 10.0);
    // Raised after asynchronous writing has started, because captureInput appends as soon as it
    // sees the flag.
    _isRecordingInput = true;
}

void KTAudioMixerTrack::stopRecordingInput()
{
    if (!_isRecordingInput)
        return;
    // Lowered before the file is closed, so captureInput stops appending first.
    _isRecordingInput = false;
    disposeAndCloseRecordingSoundFile();
}

void KTAudioMixerTrack::startRecordingOutput()
{
    if (_isRecordingOutput)
        return;
    createAndOpenRecordingSoundFile();
    if (!_recordingSoundFile)
        return;
    // A live device hands the blocks to the file's ring; an offline one
    // writes them in the slice.
    if (!_mixer->isProcessingOfflineForRecording())
        _recordingSoundFile->startAsynchronousWriting(_mixer->getSampleFramesPerCycle(), 10.0);
    _isRecordingOutput = true;
}

void KTAudioMixerTrack::stopRecordingOutput()
{
    if (!_isRecordingOutput)
        return;
    _isRecordingOutput = false;
    disposeAndCloseRecordingSoundFile();
}

KTFilePath* KTAudioMixerTrack::getAvailableRecordingFilePath()
{
    if (_recordingFilePath)
        return _recordingFilePath;
    if (!_mixer)
        return nullptr;
    KTFileType* type = KTSoundFile::getFileTypeForFormat(_mixer->getRecordingSoundFileFormat());
    KTString* base = _title ? KTFilePath::getFilenameForString(_title) : nullptr;
    if (!base || base->getLength() == 0)
        base = KTSTR("Soundfile");
    KTFilePath* directory = _recordingDirectory ? _recordingDirectory : _mixer->getRecordingDirectory();
    if (!directory)
        return nullptr;
    // These two cases are only logged; the search still goes on.
    if (!directory->isDirectory())
        KTLog("No Dir");
    if (!directory->getPosixPath())
        KTLog("No posixPath");
    KTString* extension = type ? type->getExtension() : nullptr;
    for (int i = 1; i < kMaximumRecordingFileNumber; ++i) {
        KTString* name = extension ? KTString::createWithFormat("%@_%i.%@", base, i, extension)
                                   : KTString::createWithFormat("%@_%i", base, i);
        KTFilePath* candidate = directory->getSubpath(name);
        if (!candidate)
            return nullptr;
        // A directory of the same name also makes the number count as taken.
        if (!candidate->isFile() && !candidate->isDirectory())
            return candidate;
    }
    return nullptr;
}

// Success shows only in _recordingSoundFile, which stays null on every early return; both start
// methods test it.
void KTAudioMixerTrack::createAndOpenRecordingSoundFile()
{
    _recordingFileHadSamples = false;
    KTReleaseAndClear(_recordingSoundFile);
    KTAudioDevice* device = _mixer ? _mixer->getAudioDevice() : nullptr;
    if (!device) {
        KTLog("Track: Cannot record, no device or mixer set.");
        return;
    }
    // Dropping the old stamp lets the first block of the new take be stamped again.
    KTReleaseAndClear(_recordingTimeStamp);
    KTFilePath* path = getAvailableRecordingFilePath();
    if (!path) {
        KTLog("Track: Cannot record, no path set.");
        return;
    }
    KTAudioChannelFormat format;
    if (_mixer->getRecordingMode() == QVAudioMixerTrackInputRecording)
        format = _inChannelCount;
    else if (_mixer->getRecordingMode() == QVAudioMixerTrackOutputRecording)
        format = _channelFormat;
    else {
        KTLog("Track: Cannot record, no channel format available (mixers recording mode not appropriate).");
        return;
    }
    // The file is set up in a local reference and assigned to the member only at the end, so the
    // audio thread never meets a file whose opening failed or is still under way.
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
    KTException* exception = KTCatchException([&] {
        file->initForWritingAtPathWithFormat(path, _mixer->getRecordingSoundFileFormat(), format, device->getSampleRate(),
            _mixer->getRecordingSampleFormat(), _mixer->getRecordingSoundFileLayout(),
            KTDictionary::createWithObjectsAndKeys(nullptr));
    });
    if (exception) {
        KTString* reason = exception->getReason();
        KTLog("Canot open soundfile for recording (%s)", reason ? reason->getCString() : "");
        return;
    }
    // The audio thread stamps the first block without allocating: the stamp
    // object is made here.
    if (!_spareRecordingTimeStamp)
        _spareRecordingTimeStamp = KTNewObject<KTAudioTimeStamp>();
    KTAssign(_recordingSoundFile, file.get());
}

void KTAudioMixerTrack::mixerDidStopPlaying()
{
    recordingStateDidChange();
    logAudioThreadEvents();
}

void KTAudioMixerTrack::logAudioThreadEvents()
{
    // The exchange reads and clears in one step, so a bit set meanwhile is kept for the next call.
    // However many slices set the same bit, it gives one line in the log.
    const uint32_t events = _audioThreadEvents.exchange(0, std::memory_order_relaxed);
    if (events & kMissedSongTime)
        KTLog("KTAudioMixerTrack misses song time. PunchIn/Out ignored.");
    if (events & kMissedRecordingTimeStamp) {
        KTAudioDevice* device = KTAudioDevice::_getDefaultDevice();
        KTString* hardware = device ? device->getObjectDescription() : nullptr;
        KTLog("No recording time stamp set. Using current time stamp. Hardware was (%s)",
            hardware ? hardware->getCString() : "");
    }
    if (events & kEqualizerCannotProcessInPlace)
        KTLog("EQ cannot process input buffers. Ignoring.");
    if (events & kInsertCannotProcessInPlace)
        KTLog("Insert effect cannot process input buffers. Ignoring.");
}

// Withdraws the file from the audio thread, tells the delegate, closes it, then deletes an empty
// take or lists the recorded one. The order matters: the local reference keeps the file alive
// after the member is cleared.
void KTAudioMixerTrack::disposeAndCloseRecordingSoundFile()
{
    if (!_recordingSoundFile)
        return;
    // No slice may still append while the file closes.
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(_recordingSoundFile);
    if (_mixer) {
        // The member is cleared between these two calls so that no slice is using the file when it
        // goes.
        _mixer->_willEditObjectGraph();
        KTReleaseAndClear(_recordingSoundFile);
        _mixer->_didEditObjectGraph();
    } else {
        KTReleaseAndClear(_recordingSoundFile);
    }
    logAudioThreadEvents();
    if (_mixer)
        if (KTAudioMixerDelegate* delegate = _mixer->getAudioMixerDelegate())
            delegate->audioMixerWillCloseRecordedFile(_mixer, this, file.get());
    if (file->isWritingAsynchronously())
        file->stopAsynchronousWriting();
    // An exception from closing is swallowed, so the take is still judged by its sample count.
    KTCatchException([&] { file->close(); });
    if (file->getSampleCount() > 0)
        _recordingFileHadSamples = true;
    KTFilePath* path = file->getFilePath();
    // A take without samples leaves neither a file on disk nor an entry in the list.
    if (file->getSampleCount() == 0 && !_recordingFileHadSamples) {
        if (path && path->isFile())
            path->deleteFile();
        return;
    }
    if (_recordingTimeStamp)
        file->getUserInfo()->setObjectForKey(_recordingTimeStamp, KTSTR("recordingTime"));
    _recordedSoundFiles->addObject(file.get());
}

//==============================================================================
// Capture (audio thread)

void KTAudioMixerTrack::captureInput(float** buffers, int32_t frames) noexcept
{
    if (!_isRecordingInput || !_mixer->isPlaying())
        return;
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    KTAudioTimeStamp* now = manager ? manager->getCurrentTimeStamp() : nullptr;
    // Without song time the punch range cannot be judged and the block is kept.
    if (!now || !now->isSongTimeValid())
        noteAudioThreadEvent(kMissedSongTime);
    else if (_mixer->hasValidPunchRange()) {
        const double songTime = now->getSongTime();
        const double margin = _mixer->getPunchMargin();
        KTAudioTimeStamp* in = _mixer->getPunchInTimeStamp();
        KTAudioTimeStamp* out = _mixer->getPunchOutTimeStamp();
        // The margin widens the range on both sides. With punch points at 10 and 20 and a margin
        // of 0.5, blocks whose song time lies from 9.5 to 20.5 are kept. A missing point leaves
        // its side open.
        if ((in && in->getSongTime() - margin > songTime) || (out && songTime > out->getSongTime() + margin))
            return;
    }
    KTSoundFile* file = _recordingSoundFile;
    if (!file)
        return;
    // Runs once per take, on the first block that passes the punch test, so the stamp marks where
    // the recorded material begins.
    if (!_recordingTimeStamp && _spareRecordingTimeStamp) {
        KTAudioTimeStamp* source = manager ? manager->getCurrentRecordingTimeStamp() : nullptr;
        if (!source) {
            noteAudioThreadEvent(kMissedRecordingTimeStamp);
            source = now;
        }
        if (source)
            _spareRecordingTimeStamp->takeAttributeValuesFrom(source);
        // The object moves from spare to used with nothing allocated or released, and the empty
        // spare prevents a second stamping.
        _recordingTimeStamp = _spareRecordingTimeStamp;
        _spareRecordingTimeStamp = nullptr;
    }
    // The mixer hands over the track's own channel count; anything else is dropped.
    if (file->getChannelCount() != _inChannelCount)
        return;
    file->appendSamplesAsynchronously(buffers, frames);
}

// Stamps and appends like captureInput, but with the time the caller supplies and without testing
// the punch range or whether the mixer plays. If a block has no stamp, a later one that has it
// sets the take's time.
void KTAudioMixerTrack::takeSamplesForInChannelAtIndexAsynchronously(float** buffers, int32_t frames, int32_t,
    KTAudioChannelFormat format, KTAudioTimeStamp* timeStamp) noexcept
{
    if (!_isRunning)
        return;
    KTSoundFile* file = _recordingSoundFile;
    if (!_recordingTimeStamp && _spareRecordingTimeStamp && timeStamp && file) {
        _spareRecordingTimeStamp->takeAttributeValuesFrom(timeStamp);
        _recordingTimeStamp = _spareRecordingTimeStamp;
        _spareRecordingTimeStamp = nullptr;
    }
    if (file && KTAudioChannelCountForFormat(format) == file->getChannelCount())
        file->appendSamplesAsynchronously(buffers, frames);
}

void KTAudioMixerTrack::captureOutput(int32_t frames) noexcept
{
    KTSoundFile* file = _recordingSoundFile;
    if (!_mixer || !file)
        return;
    // Near the end of a recording fewer samples may be wanted than the slice holds: with 100 left
    // and 512 frames, 100 are written.
    const int32_t n = std::min(_mixer->getSamplesToRecord(), frames);
    if (n <= 0)
        return;
    // _outBuffers still hold the signal before the fader, so gain and balance are applied here
    // with the same factors as the stereo output path. The result goes to _recordingBuffers,
    // because scaling in place would make the summing paths apply them again.
    const float g = _gain;
    if (_channelFormat == KTAudioChannelFormatStereo) {
        const float left = _pan > 0.0f ? (1.0f - _pan) * g : g;
        const float right = _pan < 0.0f ? (_pan + 1.0f) * g : g;
        for (int32_t i = 0; i < frames; ++i) {
            _recordingBuffers[0][i] = _outBuffers[0][i] * left;
            _recordingBuffers[1][i] = _outBuffers[1][i] * right;
        }
    } else {
        for (int32_t i = 0; i < frames; ++i)
            _recordingBuffers[0][i] = _outBuffers[0][i] * g;
    }
    // startRecordingOutput settled this choice when it did or did not start asynchronous writing.
    if (file->isWritingAsynchronously()) {
        file->appendSamplesAsynchronously(_recordingBuffers, n);
    } else {
        // Only an offline device (no ring) gets here: it renders on an
        // ordinary thread that may write.
        KTRealTimeCheckSuspension offline;
        // Caught here because an exception leaving a noexcept method would end the program; a
        // failed write loses the block and rendering goes on.
        KTCatchException([&] { file->appendSamples(_recordingBuffers, n); });
    }
}
