// The export render: the arrangement's mixer pulled through a null device on
// the main thread (or played in real time), recording the mix or each track
// into sound files, with analysis files, instrument chunks and the clip question.
#include "Common/UserInterface/ImportExport/QVExportPanel.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Devices/KTBridgeAudioDevice.h"
#include "KTAudio/Devices/KTReWire2AudioDevice.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/SoundFiles/KTSoundFileChunks.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTProgressBar.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Text goes through the "Export" table of the user's language, so every string passed here doubles
// as a lookup key, and changing its wording also changes the key.
KTString* localizedRenderText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Export"); }

// The cast is unchecked: the list must hold only mixer tracks and the index must be below its
// count.
KTAudioMixerTrack* mixerTrackAt(KTList* list, int index) { return static_cast<KTAudioMixerTrack*>(list->getObjectAtIndex(index)); }

// The name without a readable sound-file extension at its end.
std::string withoutSoundFileExtension(const std::string& name)
{
    // Only the last dot counts. "Take.2.wav" is tested for "wav", while "Take.2" is tested for "2"
    // and stays whole unless a readable type lists that extension.
    const size_t dot = name.rfind('.');
    // A dot in first place belongs to the name, so ".wav" comes back whole instead of as an empty
    // stem.
    if (dot == std::string::npos || dot == 0)
        return name;
    const std::string extension = name.substr(dot + 1);
    KTList* types = KTSoundFile::getReadableFileTypes();
    for (int i = 0; types && i < types->getCount(); ++i) {
        KTList* extensions = static_cast<KTFileType*>(types->getObjectAtIndex(i))->getExtensions();
        for (int e = 0; extensions && e < extensions->getCount(); ++e) {
            auto* each = KTCast<KTString>(extensions->getObjectAtIndex(e));
            if (each && each->isEqualToCString(extension.c_str()))
                return name.substr(0, dot);
        }
    }
    return name;
}

KTString* cString(const std::string& text) { return KTStringForSystemText(text); }

// Undoes the render's set-up however the render is left.
class RenderRestore {
public:
    // The callback may hold references to locals. Those locals must be declared before this
    // object, since C++ destroys in reverse order and the callback runs in the destructor.
    explicit RenderRestore(std::function<void()> restore) : _restore(std::move(restore)) {}
    // Runs on a normal end of scope and while an exception unwinds. A destructor is noexcept by
    // default, so an exception that escaped the callback would end the program.
    ~RenderRestore() { _restore(); }
    // A copy would run the same restore a second time, so copying is ruled out.
    RenderRestore(const RenderRestore&) = delete;
    RenderRestore& operator=(const RenderRestore&) = delete;

private:
    std::function<void()> _restore;
};

} // namespace

//==============================================================================
// Track paths

KTList* QVExportPanel::setRecordingFilePathsOfTracks(KTList* tracks, KTFilePath* folder, KTFileType* type)
{
    // Every given track is returned in order, also one for which no path could be made. A null
    // track list gives an empty result.
    KTList* result = KTList::createWithObjects(nullptr);
    // The files of this export do not exist yet, so a disk check alone would let two tracks with
    // the same title share one path. The names handed out in this call are therefore remembered as
    // well.
    std::vector<std::string> given;
    KTString* typeExtension = type ? type->getExtension() : nullptr;
    const std::string extension = typeExtension ? KTSystemTextForString(typeExtension) : "";
    for (int i = 0; tracks && i < tracks->getCount(); ++i) {
        KTAudioMixerTrack* track = mixerTrackAt(tracks, i);
        result->addObject(track);
        KTString* title = track->getTitle() ? track->getTitle() : KTString::getEmptyString();
        KTString* safe = KTFilePath::getFilenameForString(title);
        // An extension in the title is dropped before the type's own is added, so a track called
        // "Vocal.wav" exported with the extension "wav" becomes "Vocal.wav" and not
        // "Vocal.wav.wav".
        const std::string stem = withoutSoundFileExtension(safe ? KTSystemTextForString(safe) : "");
        std::string name = extension.empty() ? stem : stem + "." + extension;
        KTFilePath* path = folder ? folder->getSubpath(cString(name)) : nullptr;
        // Without a folder or a usable subpath the track stays in the result but gets no new
        // recording path.
        if (!path)
            continue;
        auto taken = [&](const std::string& candidate, KTFilePath* at) {
            return std::find(given.begin(), given.end(), candidate) != given.end() || (at && at->isFile());
        };
        // The number is always added to the plain stem, so suffixes do not pile up. Two tracks
        // called "Vocal" give "Vocal.wav" and "Vocal_1.wav"; if "Vocal_1.wav" is already on disk,
        // the second becomes "Vocal_2.wav".
        for (int counter = 1; taken(name, path); ++counter) {
            name = extension.empty() ? stem + "_" + std::to_string(counter)
                                     : stem + "_" + std::to_string(counter) + "." + extension;
            path = folder->getSubpath(cString(name));
        }
        given.push_back(name);
        track->setRecordingFilePath(path);
    }
    return result;
}

//==============================================================================
// The render

bool QVExportPanel::writeSoundfilesWithParameters(KTList* tracks, KTFilePath* path, KTSoundFileFormat format,
    KTAudioSampleFormat sampleFormat, KTSoundFileLayout layout, double sampleRate, double start, double end, bool mix,
    bool individualTimes, bool writeAnalysisFiles, bool writeTimeStampRegion, bool spot)
{
    // Every render starts unstopped, however it was started: a stop asked of
    // an earlier render ended that render only. A stopped piece of a marker
    // or note export leaves the flag set, which ends the export's loop.
    _stopRequested = false;
    _renderStart = start;
    _renderEnd = end;
    if (!_arrangement)
        return false;
    // Kept in a member because audioMixerWillCloseRecordedFile needs it and the mixer's callback
    // has no parameter for it.
    _writeTimeStampRegion = writeTimeStampRegion;
    KTAudioTimeManager* timeManager = KTAudioTimeManager::getTimeManager();
    const double savedCycleMode = timeManager ? timeManager->getCycleMode() : 0;
    const double savedPosition = _arrangement->getArrangementCurrentPos();
    KTAudioMixer* mixer = _arrangement->getMixer();
    // This return comes before the restore guard exists, which is fine only as long as nothing in
    // the mixer, the device or the undo manager has been changed above it.
    if (!mixer || !timeManager || !tracks || tracks->getCount() == 0)
        return false;
    // The render loop fetches window events while it runs, and the restore below still uses the
    // arrangement, the tracks and the path. These references keep all three alive until the
    // restore is done.
    KTRef<QVArrangement> arrangement = KTRef<QVArrangement>::retain(_arrangement);
    KTRef<KTList> givenTracks = KTRef<KTList>::retain(tracks);
    KTRef<KTFilePath> givenPath = KTRef<KTFilePath>::retain(path);
    KTUndoManager* undoManager = arrangement->getUndoManager();
    KTAudioMixerTrack* clickTrack = arrangement->getTimeTrack() ? arrangement->getTimeTrack()->getMixerTrack() : nullptr;

    // The restore reads these variables by reference when the inner block closes, so they must
    // live outside that block and have their final values before it ends.
    bool result = false;
    bool setUpDone = false;
    const int savedClientMode = timeManager->getClientMode();
    KTRef<KTAudioDevice> previousDevice;
    bool previousWasRunning = false;
    bool previousWasLoaded = false;
    bool deviceChanged = false;
    bool clipped = false;
    bool trackClipped = false;
    {
        // The restore runs however the render is left: a processor raising
        // on this thread, or a mixer without a device, must not leave the
        // program on the null device with undo frozen.
        RenderRestore restore([&] {
            KTSoundFile::setSynchronousAccessEnabled(false);
            timeManager->setCycleMode(int(savedCycleMode));
            setExporting(false);
            // Transport first, then recording, and the delegate only after both: a file closed by
            // this stop can still get its chunks from audioMixerWillCloseRecordedFile.
            if (timeManager->isPlaying())
                timeManager->stop();
            if (mixer->isRecording())
                mixer->stopRecording();
            mixer->setAudioMixerDelegate(nullptr);
            // Replaces the sample limit that startRenderRange set for the last range.
            mixer->setMaximumCountOfRecordedSamples(-1);
            mixer->setRecordingMode(QVAudioMixerNoRecording);
            timeManager->setClientMode(savedClientMode);
            // Set only when the mixer was moved to the null device, so a real-time render leaves
            // the device alone here. The null device is stopped and replaced in the mixer before
            // it is unloaded and released further down.
            if (deviceChanged) {
                if (_offlineDevice && _offlineDevice->isRunning())
                    _offlineDevice->stop();
                mixer->setAudioDevice(previousDevice.get());
                // Modes 3 and 2 were put to sleep during set-up, so they are woken; their driver
                // was not unloaded.
                if (savedClientMode == 3) {
                    if (auto* rewire = KTCast<KTReWire2AudioDevice>(previousDevice.get()))
                        rewire->awake();
                } else if (savedClientMode == 2) {
                    if (auto* bridge = KTCast<KTBridgeAudioDevice>(previousDevice.get()))
                        bridge->awake();
                } else if (previousDevice) {
                    // Only what was on before is switched on again, and the driver is loaded
                    // before the device runs. A device that was loaded but idle ends up loaded and
                    // idle.
                    if (previousWasLoaded && !previousDevice->isDriverLoaded())
                        previousDevice->loadDriver();
                    if (previousWasRunning && !previousDevice->isRunning())
                        previousDevice->run();
                }
            }
            // Clearing the member matters as much as the release: the render methods take a
            // non-null _offlineDevice as the sign of an offline render.
            if (_offlineDevice) {
                _offlineDevice->unloadDriver();
                KTReleaseAndClear(_offlineDevice);
            }
            if (clickTrack)
                clickTrack->setIsMuted(false);
            KTList* visible = mixer->getVisibleTracks();
            for (int i = 0; i < visible->getCount(); ++i)
                mixerTrackAt(visible, i)->setRecordingOutputEnabled(false);
            // The position is put back only if set-up got past the device check, and in client
            // mode 3 it is left alone.
            if (setUpDone && savedClientMode != 3)
                arrangement->setArrangementCurrentPos(savedPosition);
            if (undoManager)
                undoManager->unfreezeMethodInvocations();
            // The notification goes out only after a successful render, with the former device and
            // client mode back and undo unfrozen. Its info is null when no existing directory can
            // be named, so observers must cope with that.
            if (result) {
                KTFilePath* directory = givenPath ? givenPath->getDirectory() : nullptr;
                KTDictionary* info = nullptr;
                if (directory && directory->isDirectory()) {
                    info = KTDictionary::create();
                    info->setObjectForKey(directory, KTSTR("directory"));
                }
                KTNotificationCenter::getDefaultCenter()->postNotification(
                    KTSTR("QVDidExportAudioNotification"), this, info);
            }
            // The original list is used because renderTracks is declared after the guard and is
            // already destroyed when this runs.
            for (int i = 0; i < givenTracks->getCount(); ++i)
                mixerTrackAt(givenTracks.get(), i)->setRecordingFilePath(nullptr);
            mixer->setRecordingSoundFileLayout(0);
        });

        mixer->setAudioMixerDelegate(this);
        if (undoManager)
            undoManager->freezeMethodInvocations();

        KTRef<KTList> renderTracks;
        // With one track the path is the file itself and is used as given, with no search for a
        // free name. With several tracks it is the folder in which setRecordingFilePathsOfTracks
        // names one file per track.
        if (tracks->getCount() == 1) {
            renderTracks = KTRef<KTList>::retain(KTList::createWithObjects(tracks->getObjectAtIndex(0), nullptr));
            mixerTrackAt(tracks, 0)->setRecordingFilePath(path);
            QVTrack* track = arrangement->getTrackForMixerTrack(mixerTrackAt(tracks, 0));
            // Individual times of a single track are settled here by replacing start and end,
            // which lets the one-pass render handle it. A track without a melody keeps the range
            // passed in.
            if (individualTimes && track && track->getMelody()) {
                start = track->getMelody()->getMelodySoundStart();
                end = track->getMelody()->getMelodySoundEnd();
            }
        } else {
            renderTracks = KTRef<KTList>::retain(
                setRecordingFilePathsOfTracks(tracks, path, KTSoundFile::getFileTypeForFormat(format)));
        }

        previousDevice = KTRef<KTAudioDevice>::retain(mixer->getAudioDevice());
        // The guard is already in place, so raising here still clears the delegate and unfreezes
        // undo, while deviceChanged is false and no device is touched.
        if (!previousDevice)
            _KTRaiseAssertion(__LINE__, __FILE__, "prevDevice");
        setExporting(true);
        timeManager->setClientMode(4);
        timeManager->setCycleMode(0);
        setUpDone = true;

        // A real-time render skips this block: the mixer keeps its device and _offlineDevice stays
        // null.
        if (!_usesRealtimeDevice) {
            if (savedClientMode == 3) {
                if (auto* rewire = KTCast<KTReWire2AudioDevice>(previousDevice.get()))
                    rewire->sleep();
            } else if (savedClientMode == 2) {
                if (auto* bridge = KTCast<KTBridgeAudioDevice>(previousDevice.get()))
                    bridge->sleep();
            } else {
                // Each state is read before the call that changes it. Read after stop() or
                // unloadDriver(), it would say "off" and the restore would not start the device
                // again.
                previousWasRunning = previousDevice->isRunning();
                if (previousWasRunning)
                    previousDevice->stop();
                previousWasLoaded = previousDevice->isDriverLoaded();
                if (previousWasLoaded)
                    previousDevice->unloadDriver();
            }
            KTSoundFile::setSynchronousAccessEnabled(true);
            _offlineDevice = KTNewObject<KTAudioNullDevice>();
            _offlineDevice->setSampleRate(sampleRate);
            // The device's own rate replaces the requested one, so the sample limit computed later
            // fits what the device really runs at.
            sampleRate = _offlineDevice->getSampleRate();
            _offlineDevice->loadDriver();
            // Set before the swap, so that an exception from setAudioDevice still leads to the
            // previous device being put back.
            deviceChanged = true;
            mixer->setAudioDevice(_offlineDevice);
        }

        // A mix goes into one file at the given path. Otherwise each track records to the path it
        // was assigned above.
        if (mix) {
            mixer->setRecordingMode(QVAudioMixerMixRecording);
            mixer->setRecordingFilePath(path);
        } else {
            mixer->setRecordingMode(QVAudioMixerTrackOutputRecording);
        }
        mixer->setRecordingSoundFileFormat(format);
        mixer->setRecordingSampleFormat(sampleFormat);
        mixer->setRecordingSoundFileLayout(layout);

        // Separate passes are needed only when at least two tracks have their own times, since one
        // pass has a single play range.
        if (!individualTimes || renderTracks->getCount() < 2)
            result = renderOnePass(renderTracks.get(), start, end, sampleRate, mix, writeAnalysisFiles, spot, layout,
                &clipped, &trackClipped);
        else
            result = renderPerTrackPasses(renderTracks.get(), start, end, sampleRate, writeAnalysisFiles, &clipped,
                &trackClipped);
        // This runs before the restore, so a volume change the user agrees to is made while undo
        // is still frozen.
        askAboutClipping(mix, clipped, trackClipped, sampleFormat);
    }
    return result;
}

// Prepares one pass: play range, sample limit and null-device clock must all describe the same
// stretch. Both render methods call it before the device runs and playback starts.
void QVExportPanel::startRenderRange(double start, double end, double sampleRate)
{
    KTAudioTimeManager* timeManager = KTAudioTimeManager::getTimeManager();
    KTAudioMixer* mixer = _arrangement->getMixer();
    const double tempo = _arrangement->getArrangementPlayTempo();
    // Overwrites the range of the whole export with that of this pass, because
    // createInstrumentChunk picks its notes from these two members.
    _renderStart = start;
    _renderEnd = end;
    timeManager->setPlayRange(KTAudioTimeStamp::createWithSongTime(start), KTAudioTimeStamp::createWithSongTime(end));
    // Song time divided by the tempo gives seconds. A range from 8 to 20 at tempo 2 and 44100 Hz
    // lasts 6 seconds, which makes 264600 samples; a fraction of a sample is cut off.
    mixer->setMaximumCountOfRecordedSamples(int64_t((end - start) / tempo * sampleRate));
    if (_offlineDevice)
        _offlineDevice->setSongTimeClock(start, tempo);
}

// Renders all tracks over one shared range. The order is fixed: outputs and analysis targets,
// range, device, peak reset, recording, then playback. Returns false when a sound file could not
// be opened.
bool QVExportPanel::renderOnePass(KTList* tracks, double start, double end, double sampleRate, bool mix,
    bool writeAnalysisFiles, bool spot, KTSoundFileLayout layout, bool* clipped, bool* trackClipped)
{
    KTAudioTimeManager* timeManager = KTAudioTimeManager::getTimeManager();
    KTAudioMixer* mixer = _arrangement->getMixer();
    const double tempo = _arrangement->getArrangementPlayTempo();
    for (int i = 0; i < tracks->getCount(); ++i) {
        KTAudioMixerTrack* track = mixerTrackAt(tracks, i);
        track->setRecordingOutputEnabled(true);
        // Analysis data belongs to a single track's file, so a mix gets none. The length is passed
        // in seconds, after the tempo is applied.
        if (!mix && writeAnalysisFiles)
            startAnalysisTarget(track, (end - start) / tempo);
    }
    // The click must not be heard in the export; the restore unmutes it.
    if (KTAudioMixerTrack* click = _arrangement->getTimeTrack() ? _arrangement->getTimeTrack()->getMixerTrack() : nullptr)
        click->setIsMuted(true);
    startRenderRange(start, end, sampleRate);
    if (_offlineDevice)
        _offlineDevice->run();
    // Clears older peaks, so the clip flags read after the pass speak of this pass alone.
    mixer->resetMaxUV();
    mixer->startRecording();
    bool result = true;
    if (mix) {
        // The mix file is checked straight after startRecording, so playback does not start
        // without it. The track files in the other branch are checked only once playback has
        // begun.
        if (!mixer->getRecordingSoundFile())
            result = false;
        else
            timeManager->play();
    } else {
        timeManager->play();
        // The first track without a file ends the check and fails the whole pass.
        for (int i = 0; i < tracks->getCount() && result; ++i)
            result = mixerTrackAt(tracks, i)->getRecordingSoundFile() != nullptr;
        if (!result)
            timeManager->stop();
    }
    if (result)
        runRenderLoop();
    // Also reached when a file could not be opened, so recording and the device are stopped on
    // both ways out.
    mixer->stopRecording();
    if (_offlineDevice)
        _offlineDevice->stop();
    *clipped = mixer->didClip();
    *trackClipped = mixer->didTrackClip();
    if (!result)
        return false;
    int spotIndex = 0;
    if (!mix) {
        for (int i = 0; i < tracks->getCount(); ++i) {
            KTAudioMixerTrack* track = mixerTrackAt(tracks, i);
            KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(track->getNextRecordedSoundFile());
            // Called even when the file is null, because it also detaches the analysis target from
            // the processor.
            finishAnalysisFile(track, file.get(), start, end);
            if (spot && file) {
                // With layout 1 and channel format 2 a track is spotted twice under one index and
                // then uses up two. If the first track is such a one it uses index 0 for both
                // calls, the next track starts at 2, and after a plain track there the count is 3.
                if (layout == 1 && track->getChannelFormat() == 2) {
                    file->spotToProTools(0, spotIndex);
                    file->spotToProTools(1, spotIndex);
                    spotIndex += 2;
                } else {
                    file->spotToProTools(0, spotIndex);
                    spotIndex += 1;
                }
            }
        }
    } else if (spot) {
        // The finished mix is opened again from its path, and its own layout decides on the second
        // call instead of the parameter.
        if (KTSoundFile* file = KTSoundFile::createWithContentsOfFile(mixer->getRecordingFilePath())) {
            file->spotToProTools(0, 0);
            if (file->getFileLayout() == 1)
                file->spotToProTools(1, 0);
        }
    }
    return result;
}

// Gives each track a full pass of its own, with its own range, sample limit and file, so the
// export takes the sum of all ranges. The first track whose file cannot be opened ends the loop
// and makes the result false.
bool QVExportPanel::renderPerTrackPasses(KTList* tracks, double start, double end, double sampleRate,
    bool writeAnalysisFiles, bool* clipped, bool* trackClipped)
{
    KTAudioTimeManager* timeManager = KTAudioTimeManager::getTimeManager();
    KTAudioMixer* mixer = _arrangement->getMixer();
    const double tempo = _arrangement->getArrangementPlayTempo();
    for (int i = 0; i < tracks->getCount(); ++i)
        mixerTrackAt(tracks, i)->setRecordingOutputEnabled(true);
    if (KTAudioMixerTrack* click = _arrangement->getTimeTrack() ? _arrangement->getTimeTrack()->getMixerTrack() : nullptr)
        click->setIsMuted(true);
    bool result = true;
    *clipped = *trackClipped = false;
    for (int i = 0; i < tracks->getCount() && result; ++i) {
        // A stop by the user ends the whole export: no later file starts.
        if (_stopRequested)
            break;
        KTAudioMixerTrack* track = mixerTrackAt(tracks, i);
        // The range passed in is the fallback for a track with no arrangement track, melody or
        // segment.
        double trackStart = start, trackEnd = end;
        if (QVTrack* arrangementTrack = _arrangement->getTrackForMixerTrack(track)) {
            QVMelody* melody = arrangementTrack->getMelody();
            if (_timeRange == 7) {
                QVWaveSegment* segment = melody ? melody->baseWaveSegment() : nullptr;
                if (segment) {
                    // Going back from the segment's start by its offset finds where the source
                    // wave as a whole would begin. A segment at 10 with offset 3 in a source 20
                    // long gives the range 7 to 27.
                    trackStart = segment->externalTimeStart() - segment->getTimeOffsetToSourceWave();
                    trackEnd = trackStart + (segment->getSourceWave() ? segment->getSourceWave()->getDuration() : 0);
                }
            } else if (melody) {
                trackStart = melody->getMelodySoundStart();
                trackEnd = melody->getMelodySoundEnd();
            }
        }
        if (writeAnalysisFiles)
            startAnalysisTarget(track, (trackEnd - trackStart) / tempo);
        // Only the current track may record in this pass; the outputs of all other visible tracks
        // are switched off, including the one from the pass before.
        KTList* visible = mixer->getVisibleTracks();
        for (int v = 0; v < visible->getCount(); ++v)
            mixerTrackAt(visible, v)->setRecordingOutputEnabled(mixerTrackAt(visible, v) == track);
        startRenderRange(trackStart, trackEnd, sampleRate);
        if (_timeRange == 7)
            if (auto* application = KTCast<QVHarmovaApplication>(KTApplication::getApplication()))
                application->setTemporaryPlayOriginal(true);
        if (_offlineDevice)
            _offlineDevice->run();
        // Peaks start afresh in each pass, which is why the clip flags are combined with those of
        // earlier passes below.
        mixer->resetMaxUV();
        mixer->setRecordingMode(QVAudioMixerTrackOutputRecording);
        mixer->startRecording();
        timeManager->play();
        // The file is looked for only after play(), as in renderOnePass. On failure the pass is
        // still stopped and its analysis target removed before the loop ends.
        if (track->getRecordingSoundFile()) {
            runRenderLoop();
        } else {
            timeManager->stop();
            result = false;
        }
        mixer->stopRecording();
        if (_offlineDevice)
            _offlineDevice->stop();
        *clipped = *clipped || mixer->didClip();
        *trackClipped = *trackClipped || mixer->didTrackClip();
        KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(track->getNextRecordedSoundFile());
        finishAnalysisFile(track, file.get(), trackStart, trackEnd);
    }
    return result;
}

// Blocks until the transport stops. Offline, each ping drives the null device from this thread, so
// the render does not wait for real time; in a real-time render the loop only watches and reports.
// The result is always true, also after a stop by the user.
bool QVExportPanel::runRenderLoop()
{
    KTAudioTimeManager* timeManager = KTAudioTimeManager::getTimeManager();
    while (timeManager->isPlaying()) {
        float progress = 0;
        KTAudioTimeStamp* stamp = nullptr;
        if (_offlineDevice)
            _offlineDevice->ping();
        stamp = timeManager->getCurrentTimeStamp();
        KTAudioTimeStamp* rangeStart = timeManager->getPlayRangeStartTime();
        KTAudioTimeStamp* rangeStop = timeManager->getPlayRangeStopTime();
        // Progress stays 0 while there is no valid song time. At position 11 in a range from 8 to
        // 20 it is 3 / 12 = 0.25, and an empty range is kept out of the division.
        if (stamp && stamp->isSongTimeValid() && rangeStart && rangeStop) {
            const double length = rangeStop->getSongTime() - rangeStart->getSongTime();
            if (length > 0)
                progress = float((stamp->getSongTime() - rangeStart->getSongTime()) / length);
        }
        setProgress(progress);
        // Checked after setProgress because that call is where a click on the cancel button sets
        // the flag, so the stop takes effect in the same turn.
        if (_stopRequested)
            timeManager->stop();
        // The second isPlaying() test avoids another stop when the request above has already ended
        // playback.
        if (timeManager->hasReachedPlayRangeStop() && timeManager->isPlaying())
            timeManager->stop();
    }
    return true;
}

//==============================================================================
// Analysis files and chunks

void QVExportPanel::startAnalysisTarget(KTAudioMixerTrack* track, double duration)
{
    QVTrack* arrangementTrack = _arrangement->getTrackForMixerTrack(track);
    QVMelody* melody = arrangementTrack ? arrangementTrack->getMelody() : nullptr;
    QVHarmovaProcessor* processor = arrangementTrack ? arrangementTrack->getProcessor() : nullptr;
    // Without detected notes there is nothing to analyse and no target is set, which
    // finishAnalysisFile later takes as its sign to do nothing.
    if (!melody || !processor || !melody->hasDetectedNotes())
        return;
    // adopt takes over the reference from KTNewObject, and it ends with this method. From then on
    // the target is reached through the processor.
    KTRef<QVSourceWave> target = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    target->initForExport(duration);
    processor->setTargetSourceWave(target.get());
}

// Counterpart of startAnalysisTarget, called once recording has stopped. The target on the
// processor decides whether there is work, so callers need not know if analysis files were asked
// for.
void QVExportPanel::finishAnalysisFile(KTAudioMixerTrack* track, KTSoundFile* file, double start, double end)
{
    QVTrack* arrangementTrack = _arrangement->getTrackForMixerTrack(track);
    QVHarmovaProcessor* processor = arrangementTrack ? arrangementTrack->getProcessor() : nullptr;
    QVSourceWave* target = processor ? processor->getTargetSourceWave() : nullptr;
    if (!target)
        return;
    // The analysis is tied to the written sound file, so it needs that file's path, and nothing is
    // stored unless finalizeExport succeeds and the pool allows writing.
    if (file && file->getFilePath()
        && target->finalizeExport(file->getFilePath(), arrangementTrack->getMelody(), start, end,
            _arrangement->getArrangementPlayTempo(), _arrangement->getArrangementPitch(),
            processor->getLastWrittenTargetSourceWaveDataIndex())) {
        QVSourceWavePool* pool = QVSourceWavePool::si();
        if (pool && pool->isAllowedToWriteSourceWave(target))
            pool->writeSourceWaveToFile(target);
    }
    // Done in every case, even without a file, so the processor does not go on writing into this
    // target in a later render.
    processor->setTargetSourceWave(nullptr);
}

// Mixer callback for a recorded file about to be closed: the extra chunks are left in the file's
// user info under "chunks". Without a user info dictionary the file gets none.
void QVExportPanel::audioMixerWillCloseRecordedFile(KTAudioMixer* mixer, KTAudioMixerTrack* track, KTSoundFile* soundFile)
{
    KTDictionary* info = soundFile ? soundFile->getUserInfo() : nullptr;
    if (!info)
        return;
    KTDictionary* chunks = KTDictionary::create();
    KTAudioTimeManager* timeManager = KTAudioTimeManager::getTimeManager();
    KTAudioTimeStamp* rangeStart = timeManager ? timeManager->getPlayRangeStartTime() : nullptr;
    if (_writeTimeStampRegion && rangeStart && rangeStart->isSongTimeValid() && _arrangement) {
        KTAudioDevice* device = mixer ? mixer->getAudioDevice() : nullptr;
        const double rate = device ? device->getSampleRate() : 0;
        // Adds the arrangement's place in external time to the start of the range. Offset 3600,
        // location 2 and range start 8 give 3610, which at 48000 Hz is sample 173280000.
        const double seconds = _arrangement->getLocationInExternalTimeOffset() + _arrangement->getLocationInExternalTime()
            + rangeStart->getSongTime();
        KTDictionary* region = KTDictionary::create();
        region->setObjectForKey(KTNumber::createWithInt64Value(int64_t(seconds * rate)), KTSTR("userTimeStamp"));
        KTFilePath* path = soundFile->getFilePath();
        region->setObjectForKey(path ? path->getLastPathComponent() : KTString::getEmptyString(), KTSTR("name"));
        KTDictionary* regionList = KTDictionary::create();
        regionList->setObjectForKey(KTList::createWithObjects(region, nullptr), KTSTR("regions"));
        chunks->setObjectForKey(regionList, KTSTR("regionList"));
    }
    // The chunk is stored under its own identifier beside the region list. It is left out for a
    // panel without a format pop-up or a track without one common note.
    if (getFileFormatPopUp() && _arrangement)
        if (KTSoundFileInstrumentChunk* chunk = createInstrumentChunk(_arrangement->getTrackForMixerTrack(track)))
            chunks->setObjectForKey(chunk, chunk->getIdentifier());
    info->setObjectForKey(chunks, KTSTR("chunks"));
}

// Returns a chunk only if all sounding notes in the current range share one scale note. Notes 60,
// 60, 60 give base note 60, while 60, 60, 62 give null, as no single base note would fit.
KTSoundFileInstrumentChunk* QVExportPanel::createInstrumentChunk(QVTrack* track)
{
    QVMelody* melody = track ? track->getMelody() : nullptr;
    KTList* notes = melody ? melody->getMelodyNotesMostlyInTimeRange(_renderStart, _renderEnd, 0.9) : nullptr;
    if (!notes || notes->getCount() == 0)
        return nullptr;
    // -1 means no note found yet, which relies on real scale notes being 0 or higher.
    int baseNote = -1;
    for (int i = 0; i < notes->getCount(); ++i) {
        auto* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i));
        // Silence and noise have no say in the base note. A range holding nothing else leaves -1
        // and yields no chunk.
        if (note->isSilenceOrNoise())
            continue;
        const int scaleNote = note->assignedScaleNote(0, melody->getToneScale());
        if (baseNote < 0)
            baseNote = scaleNote;
        else if (scaleNote != baseNote)
            return nullptr;
    }
    if (baseNote < 0)
        return nullptr;
    return KTSoundFileInstrumentChunk::createWithParameter(getSoundFileFormat(), baseNote, 0, 0, 127, 1, 127, 0);
}

//==============================================================================
// Progress and the clip question

void QVExportPanel::setProgress(float progress)
{
    KTWindow* window = getWindow();
    if (window && window->isVisible()) {
        // Steps below half a percent are ignored, which spares a redraw on each ping: after 0.500,
        // a value of 0.504 is skipped and 0.506 is shown. The absolute difference lets the bar
        // fall back when a new pass starts near 0.
        if (std::fabs(progress - _lastProgress) < 0.005f)
            return;
        _lastProgress = progress;
        _progressBar->setFloatValue(progress);
        window->displayContent();
        KTRootView* root = window->getRootView();
        // The render holds the main thread, so events have to be fetched here. They are not passed
        // on; only a mouse-up over the cancel button has an effect.
        KTEvent* event = root ? root->getNextEvent(0.01) : nullptr;
        if (event && event->getEventType() == KTMouseUpEvent && _cancelButton) {
            const _KTPoint point = _cancelButton->transformPointFromScreen(event->getMouseLocation());
            const _KTRect bounds = _cancelButton->getBounds();
            // Left and top edges count as inside, right and bottom do not: with x at 0 and a width
            // of 80, 79.5 hits and 80 misses.
            if (point.x >= bounds.x && point.y >= bounds.y && point.x < bounds.x + bounds.width
                && point.y < bounds.y + bounds.height)
                _stopRequested = true;
        }
        return;
    }
    // Used only when the panel's own window is not showing, as the branch above returns.
    KTProgressPanel* panel = KTProgressPanel::getProgressPanel();
    if (panel && panel->isWindowVisible())
        panel->setProgress(progress);
}

// Offers to lower the volume after a render that went over full scale. Track files lead to changed
// track gains, a mix to a changed master gain, and any answer other than 1 leaves the mix as it
// is.
void QVExportPanel::askAboutClipping(bool mix, bool clipped, bool trackClipped, KTAudioSampleFormat sampleFormat)
{
    KTApplication* application = KTApplication::getApplication();
    KTAudioMixer* mixer = _arrangement->getMixer();
    if (!application || !mixer)
        return;
    // Float samples can hold values above full scale, so such a file is intact and the question is
    // worded differently.
    const bool isFloat = sampleFormat == KTAudioSampleFormatFloat;
    if (!mix && trackClipped) {
        const char* text = isFloat
            ? "The exported signal exceeded 0 db. As it was exported to a float file, it was not clipped. Would you like "
              "Harmova to reset the volume of the respective tracks to keep it below 0 db if you export again? Note that "
              "this will modify your current mix."
            : "The exported signal did clip. Would you like Harmova to reset the volume of the clipping tracks to prevent "
              "from clipping if you export again? Note that this will modify your current mix.";
        if (application->runAlertPanel(localizedRenderText("Export"), localizedRenderText(text), localizedRenderText("No"), localizedRenderText("Yes"), nullptr, KTAlertDefaultAnswer) != 1)
            return;
        KTList* all = mixer->getTracks();
        for (int i = 0; all && i < all->getCount(); ++i) {
            KTAudioMixerTrack* track = mixerTrackAt(all, i);
            // Looks at all mixer tracks and changes those that report a clip. Dividing by the peak
            // brings it to 1.0 and the factor 0.999 keeps it just below: gain 0.8 with peak 1.25
            // becomes about 0.639.
            if (track->didClip())
                track->setGainFloatValue(track->getGainFloatValue() / track->getMaxClippingUV() * 0.999f);
        }
    } else if (mix && clipped) {
        KTString* text = nullptr;
        if (isFloat) {
            text = localizedRenderText("The exported signal exceeded 0 db. As it was exported to a float file, it was not clipped. "
                             "Would you like Harmova to reset the master volume in order to keep it below 0 db if you "
                             "export again?");
        } else {
            KTRef<KTDecibelFormatter> formatter = KTRef<KTDecibelFormatter>::adopt(KTNewObject<KTDecibelFormatter>());
            // The %@ takes the peak in decibels, so a translation of this text must keep it.
            text = KTString::createWithFormatString(localizedRenderText("The exported signal did clip at %@. Would you like Harmova "
                                                              "to reset the master volume in order to prevent from "
                                                              "clipping if you export again?"),
                formatter->getStringForFloatValue(mixer->getMaxClippingUV()));
        }
        if (application->runAlertPanel(localizedRenderText("Export"), text, localizedRenderText("No"), localizedRenderText("Yes"), nullptr, KTAlertDefaultAnswer) != 1)
            return;
        // The same sum for the master volume: gain 1.0 with peak 1.6 becomes about 0.624, which
        // puts the next peak at 0.999.
        mixer->setMasterGainFloatValue(mixer->getMasterGainFloatValue() / mixer->getMaxClippingUV() * 0.999f);
    }
}
