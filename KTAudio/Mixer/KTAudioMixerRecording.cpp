// The mixer's recording: its mode, the mix file, the frame budget and the
// punch range. The track side lives in KTAudioMixerTrackRecording.cpp.
#include "KTAudio/Mixer/KTAudioMixer.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTRealTimeMailbox.h"
#include "KTFoundation/Values/KTNumber.h"

// The preference holds a format's title, not its number. Missing preferences, a missing key, a
// value of another type or an unknown title all lead to the preferred format.
int32_t KTAudioMixer::getDefaultSoundFileFormat()
{
    KTPreferences* prefs = KTPreferences::getDefaultPreferences();
    if (prefs)
        if (KTString* title = KTCast<KTString>(prefs->getObjectForKey(KTSTR("KTAudioMixerDefaultSoundFileFormat"))))
            if (KTSoundFileFormat format = KTSoundFile::getFormatForTitle(title))
                return format;
    return KTSoundFile::getPreferredFileFormat();
}

// Two keys are tried in turn. The first holds the sample format value itself and wins if it is a
// number. The second is translated: 24 gives Int24, 32 gives float and not an integer format, and
// an unlisted depth such as 20 falls back to Int16.
KTAudioSampleFormat KTAudioMixer::getDefaultSampleFormat()
{
    KTPreferences* prefs = KTPreferences::getDefaultPreferences();
    if (!prefs)
        return KTAudioSampleFormatInt16;
    if (KTNumber* number = KTCast<KTNumber>(prefs->getObjectForKey(KTSTR("KTAudioMixerDefaultSoundFileSampleFormat"))))
        return number->getIntValue();
    // A bit depth, despite the key's name.
    if (KTNumber* bits = KTCast<KTNumber>(prefs->getObjectForKey(KTSTR("KTAudioMixerDefaultSoundFileChannelFormat"))))
        switch (bits->getIntValue()) {
        case 8: return KTAudioSampleFormatInt8;
        case 16: return KTAudioSampleFormatInt16;
        case 24: return KTAudioSampleFormatInt24;
        case 32: return KTAudioSampleFormatFloat;
        default: break;
        }
    return KTAudioSampleFormatInt16;
}

int32_t KTAudioMixer::getRecordingSoundFileFormat()
{
    // Zero means that no format was chosen. The default is looked up on each call, so a changed
    // preference applies to the next file opened.
    return _recordingSoundFileFormat ? _recordingSoundFileFormat : getDefaultSoundFileFormat();
}

KTAudioSampleFormat KTAudioMixer::getRecordingSampleFormat()
{
    return _recordingSampleFormat == KTAudioSampleFormatNoNativeForm ? getDefaultSampleFormat() : _recordingSampleFormat;
}

void KTAudioMixer::setRecordingFilePath(KTFilePath* path)
{
    // The path is read when a file is opened; a file already open is not affected.
    KTAssign(_recordingFilePath, path);
}

void KTAudioMixer::setRecordingDirectory(KTFilePath* path)
{
    KTAssign(_recordingDirectory, path);
}

bool KTAudioMixer::isProcessingOfflineForRecording()
{
    return _device && _device->isProcessingOffline();
}

//==============================================================================
// Mode, start and stop (main thread)

void KTAudioMixer::setRecordingMode(QVAudioMixerRecordingMode mode)
{
    // A value outside the enumeration counts as no recording. The test relies on these two being
    // its first and last values.
    if (mode < QVAudioMixerNoRecording || mode > QVAudioMixerTrackInputRecording)
        mode = QVAudioMixerNoRecording;
    _recordingMode = mode;
    for (int i = 0; i < _trackCount; ++i)
        static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i))->recordingStateDidChange();
    recordingStateDidChange();
    didChange(recordingModeChangeKind());
}

void KTAudioMixer::recordingStateDidChange()
{
    // Brings the file in line with mode and flag: a switch to mix recording while recording opens
    // one, and a switch away closes it. Calling it again without a change does nothing once the
    // file is open.
    if (_recordingMode == QVAudioMixerMixRecording && _isRecording) {
        if (!_recordingSoundFile)
            createAndOpenRecordingSoundFile();
    } else if (_recordingSoundFile) {
        disposeAndCloseRecordingSoundFile();
    }
}

void KTAudioMixer::startRecording()
{
    // Both counters start at zero, so the limit on recorded samples applies to each recording
    // anew.
    _samplesToRecord = 0;
    _recordedSampleCount = 0;
    // The file is opened before the flag lets the slice feed it.
    if (_recordingMode == QVAudioMixerMixRecording) {
        // recordingStateDidChange cannot do this step, as it opens a file only when _isRecording
        // is already set. If opening fails, recording starts all the same: writeMixRecording finds
        // no file and just counts frames.
        if (!_recordingSoundFile)
            createAndOpenRecordingSoundFile();
    } else if (_recordingSoundFile) {
        disposeAndCloseRecordingSoundFile();
    }
    _isRecording = true;
}

void KTAudioMixer::stopRecording()
{
    // Waiting for the slice from within the slice could not end, and closing a file does not
    // belong there. The request is posted instead, and _isRecording is still set when this
    // returns.
    if (isRealTimeCaller()) {
        _mailbox->post(stopRecordingRequestName(), this);
        return;
    }
    // The flag is cleared, and the slice has ended, before the file closes.
    _isRecording = false;
    waitForRenderSliceCompletion();
    if (_recordingSoundFile)
        disposeAndCloseRecordingSoundFile();
}

void KTAudioMixer::createAndOpenRecordingSoundFile()
{
    KTReleaseAndClear(_recordingSoundFile);
    if (!_recordingFilePath) {
        KTLog("Mixer: Cannot record, no path set.");
        return;
    }
    if (!_device) {
        KTLog("Mixer: Cannot record, no device set.");
        return;
    }
    // The local reference owns the new file, so the early return below releases it.
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
    KTException* exception = KTCatchException([&] {
        file->initForWritingAtPathWithFormat(_recordingFilePath, getRecordingSoundFileFormat(), KTAudioChannelFormatStereo,
            _device->getSampleRate(), getRecordingSampleFormat(), _recordingSoundFileLayout, nullptr);
    });
    if (exception) {
        KTString* reason = exception->getReason();
        KTLog("Mixer: Cannot record, can't open soundfile for writing. %s", reason ? reason->getCString() : "");
        return;
    }
    // A live device gets asynchronous writing, as its slice must not wait for the disk; an offline
    // device writes directly in writeMixRecording.
    if (!_device->isProcessingOffline())
        file->startAsynchronousWriting(_device->getSampleFramesPerCycle(), 10.0);
    // Stored last, because the slice uses the file as soon as it finds the pointer set.
    KTAssign(_recordingSoundFile, file.get());
}

void KTAudioMixer::disposeAndCloseRecordingSoundFile()
{
    if (!_recordingSoundFile)
        return;
    // Whatever the slice still reads is gone from here on.
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(_recordingSoundFile);
    {
        // Only the clearing of the pointer is inside the edit bracket. The slow work, ending the
        // asynchronous writing and closing, follows outside it on the local reference.
        _willEditObjectGraph();
        KTReleaseAndClear(_recordingSoundFile);
        _didEditObjectGraph();
    }
    if (file->isWritingAsynchronously())
        file->stopAsynchronousWriting();
    // An exception from closing is caught and dropped, so callers can carry on.
    KTCatchException([&] { file->close(); });
}

//==============================================================================
// Punch range

void KTAudioMixer::setPunchInTimeStamp(KTAudioTimeStamp* stamp)
{
    // Null removes the punch point, and a stamp without valid song time is treated as null. Stored
    // stamps have thus passed this check, and hasValidPunchRange reads their song time without
    // testing again.
    if (stamp && !stamp->isSongTimeValid()) {
        KTLog("KTAudioMixer::setPunchInTimeStamp(): song time is required to be valid.");
        stamp = nullptr;
    }
    // The slice reads the stamp: the old one goes only while no slice runs.
    _willEditObjectGraph();
    KTAssign(_punchInTimeStamp, stamp);
    _didEditObjectGraph();
}

void KTAudioMixer::setPunchOutTimeStamp(KTAudioTimeStamp* stamp)
{
    if (stamp && !stamp->isSongTimeValid()) {
        KTLog("KTAudioMixer::setPunchOutTimeStamp(): song time is required to be valid.");
        stamp = nullptr;
    }
    // The slice reads the stamp: the old one goes only while no slice runs.
    _willEditObjectGraph();
    KTAssign(_punchOutTimeStamp, stamp);
    _didEditObjectGraph();
}

bool KTAudioMixer::hasValidPunchRange() noexcept
{
    if (!_punchInTimeStamp && !_punchOutTimeStamp)
        return false;
    // A single stamp is a valid range that is open at the other end.
    if (!_punchInTimeStamp || !_punchOutTimeStamp)
        return true;
    // With both set, out must follow in by more than 0.1: in 4.0 and out 5.0 is valid, while out
    // 4.05 or an out before the in is not.
    return _punchOutTimeStamp->getSongTime() - _punchInTimeStamp->getSongTime() > double(0.1f);
}

//==============================================================================
// The slice's part (audio thread)

void KTAudioMixer::computeRecordingBudget(int32_t frames) noexcept
{
    // Must run before writeMixRecording in a slice, which writes _samplesToRecord frames. A
    // negative limit means no limit. With a limit of 1000, 768 frames recorded and a slice of 512,
    // the budget is 232; the count then becomes 1280 and the next budget is 0.
    const int64_t limit = _maximumCountOfRecordedSamples;
    if (limit < 0)
        _samplesToRecord = frames;
    else if (_recordedSampleCount < limit)
        _samplesToRecord = int32_t(std::min<int64_t>(frames, limit - _recordedSampleCount));
    else
        _samplesToRecord = 0;
}

void KTAudioMixer::writeMixRecording(float** output, int32_t frames) noexcept
{
    if (!_isRecording)
        return;
    // The file is stereo, so at least two output channels must be running before the output
    // pointers are handed over.
    if (_recordingMode == QVAudioMixerMixRecording && _recordingSoundFile && _samplesToRecord > 0
        && _runningOutputChannelCount >= 2) {
        if (_recordingSoundFile->isWritingAsynchronously()) {
            _recordingSoundFile->appendSamplesAsynchronously(output, _samplesToRecord);
        } else {
            // Only an offline device (no ring) gets here: it renders on an
            // ordinary thread that may write, as its own output file does.
            KTRealTimeCheckSuspension offline;
            KTSoundFile* file = _recordingSoundFile;
            // The method is noexcept, so an exception that left it would end the program. A failed
            // write is dropped here and recording goes on.
            KTCatchException([&] { file->appendSamples(output, _samplesToRecord); });
        }
    }
    // Counts the whole slice, not the part written, and does so in every mode while recording. The
    // count may therefore pass the limit, which computeRecordingBudget treats as used up.
    _recordedSampleCount += frames;
}
