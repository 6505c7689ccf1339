// The instrument tempo, the tempo factor of the selected key, the audition
// gain of previews, and the export of the selected key as a WAVE file of one
// cycle or as a Standard MIDI File.
//
// The sound-file export plays the key through the running instrument: the
// key's voice appends its output to the key mapping's export file on the
// audio thread and counts the mapping's frames down; the main thread polls
// the count every 0.5 s. The file is handed to the mapping and taken back
// only while no buffer renders, so the audio thread never appends to a file
// that is being closed.
#include "Orvo/Panel/OVProcessorController.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/MidiFiles/KTMidiFile.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "Orvo/Application/OVPreferences.h"
#include "Orvo/Browser/OVBrowser.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/Instrument/OVVoice.h"
#include "Orvo/Panel/OVExportMidiSettings.h"
#include "Orvo/Panel/OVExportMidiSheet.h"
#include "Orvo/Panel/OVFileWriting.h"
#include "Orvo/Programs/OVKeyMapping.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

// The audio thread's blocks when the instrument has not been given its buffer size yet.
constexpr int kExportFallbackBlockFrames = 512;
// Seconds of audio the export file's ring holds before the main thread writes.
constexpr double kExportWriteCacheSeconds = 10.0;
// Lets the key's note-off reach the instrument before the file is taken back.
constexpr double kExportNoteOffPause = 0.1;

KTRootView* rootViewOfExportingPanel(OVProcessorController* controller)
{
    KTView* view = controller->getView();
    return view ? view->getRootView() : nullptr;
}

void enqueueExportNote(OVInstrument* instrument, int key, bool on)
{
    if (!instrument)
        return;
    KTMidiEvent* event = on ? KTMidiEvent::createNoteOnEvent(0, key, 127) : KTMidiEvent::createNoteOffEvent(0, key, 0);
    instrument->enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(event, 0));
}

void alertAboutExport(const char* text)
{
    KTRunAlertPanel(KTSTR(""), KTLocale::getUserLocalizedCString(text, "Application"),
        KTLocale::getUserLocalizedCString("OK", "Application"), nullptr, nullptr);
}

} // namespace

//==============================================================================
// Tempo

void OVProcessorController::stepTempo(double delta)
{
    OVInstrument* instrument = getInstrument();
    if (!instrument)
        return;
    const double tempo = std::clamp(instrument->getTempo() + delta, double(getMinTempo()), double(getMaxTempo()));
    instrument->setTempo(tempo);
    if (_tempoField)
        _tempoField->setFloatValue(float(tempo));
    refitPreviewToTempo();
}

void OVProcessorController::increaseTempo() { stepTempo(1.0); }

void OVProcessorController::decreaseTempo() { stepTempo(-1.0); }

void OVProcessorController::takeTempo(KTAction* action)
{
    // A typed tempo is taken as typed: the panel's range bounds only the
    // steps. A tempo of zero or below, or not a number, has no beat to fit
    // phrases to and is refused; the field then shows the tempo in effect.
    OVInstrument* instrument = getInstrument();
    if (!instrument)
        return;
    const double typed = double(action->getSenderFloatValue());
    const double tempo = std::isfinite(typed) && typed > 0.0 ? typed : instrument->getTempo();
    instrument->setTempo(tempo);
    if (_tempoField)
        _tempoField->setFloatValue(float(tempo));
    refitPreviewToTempo();
}

void OVProcessorController::applyTempoFactor(double factor)
{
    if (_selectedKeyMapping)
        _selectedKeyMapping->setTempoFactor(_selectedKeyMapping->getTempoFactor() * factor);
    refitPreviewToTempo();
}

// The phrases the browser is previewing, or is about to, follow the tempo at once.
void OVProcessorController::refitPreviewToTempo()
{
    if (_browser)
        _browser->updatePlayingArrangements();
}

//==============================================================================
// Audition gain

float OVProcessorController::getAuditionGainForIndex(int index)
{
    static constexpr double kDecibelTenths[] = {-0.6, -0.3, -0.15, 0.0, 0.15, 0.3};
    if (index < 0 || index >= int(std::size(kDecibelTenths)))
        return 0.0f;
    return float(std::pow(10.0, kDecibelTenths[index]));
}

void OVProcessorController::setAuditionGainIndex(int index)
{
    const float gain = getAuditionGainForIndex(index);
    if (gain > 0.0f)
        OVVoice::setAuditionGain(gain);
}

void OVProcessorController::takeAuditionGain(KTAction* action)
{
    const int index = action->getSenderValue();
    OVPreferences::setAuditionGainIndex(index);
    setAuditionGainIndex(index);
}

//==============================================================================
// Sound-file export

void OVProcessorControllerExportTimer(void* controller) { static_cast<OVProcessorController*>(controller)->exportTimerDidFire(); }

bool OVProcessorController::isExportingKeyMappingFinished() const
{
    return _exportedKeyMapping && _exportedKeyMapping->getExportFramesLeft() <= 0;
}

void OVProcessorController::exportKeyMapping(OVKeyMapping* mapping)
{
    OVInstrument* instrument = getInstrument();
    KTRootView* rootView = rootViewOfExportingPanel(this);
    // One export at a time, and never under another sheet.
    if (!mapping || !instrument || isExportingKeyMapping() || (rootView && rootView->getSheetController()))
        return;
    QVArrangement* arrangement = mapping->getArrangement();
    const double playTempo = arrangement ? arrangement->getArrangementPlayTempo() : 0.0;
    const double sampleRate = instrument->getSampleRate();
    const double frames = playTempo > 0.0 ? mapping->getCycleDuration() * sampleRate / playTempo : 0.0;
    const int32_t frameCount = frames > 0.0 && frames < double(INT32_MAX) ? int32_t(frames) : 0;
    if (frameCount <= 0) {
        alertAboutExport("The key cannot be exported: its phrase has no cycle to record.");
        return;
    }

    KTFilePath* path = KTApplication::getApplication()->runSavePanel(nullptr,
        KTList::createWithObjects(KTSoundFile::getWaveFileType(), nullptr));
    if (!path)
        return;
    const KTAudioChannelFormat channels = instrument->getOutputChannelFormat() == KTAudioChannelFormatMono
        ? KTAudioChannelFormatMono
        : KTAudioChannelFormatStereo;
    KTRef<KTSoundFile> file;
    KTCatchException([&] {
        file = KTRef<KTSoundFile>::retain(KTSoundFile::createForWritingAtPathWithFormat(path, KTSoundFileFormatWAVE, channels,
            sampleRate, KTAudioSampleFormatInt24));
    });
    if (!file) {
        OVAlertAboutUnwrittenFile("The key could not be exported as '%@'.", path, OVDescribeUnwrittenFile(path, errno));
        return;
    }
    const int32_t blockFrames = instrument->getSampleFramesPerCycle() > 0 ? instrument->getSampleFramesPerCycle() : kExportFallbackBlockFrames;
    file->startAsynchronousWriting(blockFrames, kExportWriteCacheSeconds);
    // The voice takes the file up at its next buffer; nothing waits. The
    // count comes first: a voice that sees the file sees its count with it.
    mapping->setExportFramesLeft(frameCount);
    mapping->setExportSoundFile(file.get());
    KTAssign(_exportedKeyMapping, mapping);
    _exportFramesAtLastTick = frameCount;
    _exportTicksWithoutProgress = 0;
    enqueueExportNote(instrument, mapping->getKey(), true);

    if (rootView) {
        KTViewController* sheet = KTViewController::createViewControllerWithName(KTSTR("Export"));
        // The sheet's Cancel button talks to this controller, which owns the export.
        KTDictionary* named = sheet->getNamedObjects();
        if (auto* cancel = named ? KTCast<KTControl>(named->getObjectForKey(KTSTR("CancelButton"))) : nullptr)
            cancel->setResponder(this);
        rootView->runSheetController(sheet);
    }
    if (!_exportTimer) {
        _exportTimer = KTTimer::createWithFunction(&OVProcessorControllerExportTimer, this, kExportTimerInterval, true);
        _exportTimer->retain();
    }
}

void OVProcessorController::exportTimerDidFire()
{
    if (!_exportedKeyMapping)
        return;
    const int32_t left = _exportedKeyMapping->getExportFramesLeft();
    if (left <= 0) {
        stopExportKeyMapping();
        return;
    }
    // A count that stands still means nothing renders the key any more
    // (device stopped, voice stolen, key released): the file would never end.
    if (left != _exportFramesAtLastTick) {
        _exportFramesAtLastTick = left;
        _exportTicksWithoutProgress = 0;
    } else if (++_exportTicksWithoutProgress >= kExportStallTicks) {
        cancelExportKeyMapping(true);
    }
}

void OVProcessorController::finishExport(bool keepsFile)
{
    if (_exportTimer)
        _exportTimer->invalidate();
    KTReleaseAndClear(_exportTimer);
    if (!_exportedKeyMapping)
        return;
    KTRef<OVKeyMapping> mapping = KTRef<OVKeyMapping>::adopt(_exportedKeyMapping);
    _exportedKeyMapping = nullptr;
    OVInstrument* instrument = getInstrument();
    enqueueExportNote(instrument, mapping->getKey(), false);
    KTThread::sleepCurrentThread(kExportNoteOffPause);
    KTRef<KTSoundFile> file;
    file = KTRef<KTSoundFile>::retain(mapping->getExportSoundFile());
    mapping->setExportSoundFile(nullptr);
    // After the buffer being rendered no voice writes into the file, nor
    // counts down what it wrote; no buffer is held off for it. Only then is
    // the count cleared, so that no late count stays behind for the next export.
    if (instrument)
        instrument->waitForRunningBuffer();
    mapping->setExportFramesLeft(0);
    if (file) {
        if (file->isWritingAsynchronously())
            file->stopAsynchronousWriting();
        file->close();
        KTFilePath* path = file->getFilePath();
        if (!keepsFile && path)
            path->deleteFile();
        else if (path)
            OVNoteWrittenFile(path);
    }
    stopSheet();
}

void OVProcessorController::stopExportKeyMapping() { finishExport(true); }

void OVProcessorController::stopExportKeyMappingIfNeeded()
{
    if (isExportingKeyMapping())
        stopExportKeyMapping();
}

void OVProcessorController::cancelExportKeyMapping(bool stalled)
{
    if (!isExportingKeyMapping())
        return;
    finishExport(false);
    if (stalled)
        alertAboutExport("The export stopped because the key was no longer played. The unfinished file was deleted.");
}

//==============================================================================
// MIDI export

OVExportMidiSettings* OVProcessorController::getMidiExportSettings()
{
    if (!_midiExportSettings) {
        _midiExportSettings = KTNewObject<OVExportMidiSettings>();
        _midiExportSettings->initFromPreferences();
    }
    return _midiExportSettings;
}

void OVProcessorController::exportMidi()
{
    KTRootView* rootView = rootViewOfExportingPanel(this);
    if (!_selectedKeyMapping || !rootView || rootView->getSheetController())
        return;
    auto* sheet = KTCast<OVExportMidiSheet>(KTViewController::createViewControllerWithName(KTSTR("ExportMidi")));
    if (!sheet)
        return;
    sheet->setProcessorController(this);
    sheet->setSettings(getMidiExportSettings());
    rootView->runSheetController(sheet);
}

void OVProcessorController::exportCurrentKeyMappingAsMidi()
{
    OVKeyMapping* mapping = _selectedKeyMapping;
    QVArrangement* arrangement = mapping ? mapping->getArrangement() : nullptr;
    if (!arrangement)
        return;
    KTFilePath* path = KTApplication::getApplication()->runSavePanel(nullptr, KTList::createWithObjects(KTMidiFile::getMidiFileType(), nullptr));
    if (!path)
        return;
    KTAudioMixer* mixer = arrangement->getMixer();
    KTList* melodies = arrangement->getMelodies();
    if (!mixer || mixer->getTrackCount() == 0 || !melodies || melodies->getCount() == 0)
        return;
    KTAudioMixerTrack* mixerTrack = mixer->getTrackAtIndex(mixer->getTrackCount() - 1);
    auto* melody = static_cast<QVMelody*>(melodies->getObjectAtIndex(0));
    OVExportMidiSettings* settings = getMidiExportSettings();
    melody->setShouldUsePitchBend(settings->usePitchBend());
    melody->setPitchBendMode(0);
    melody->setPitchBendRange(settings->getPitchBendRange());
    errno = 0;
    const bool written = arrangement->writeMIDITracks(KTList::createWithObjects(mixerTrack, nullptr), true,
        arrangement->getArrangementPlayRangeStartPos(), arrangement->getArrangementPlayRangeEndPos(), settings->quantized(), path);
    if (written)
        OVNoteWrittenFile(path);
    else
        OVAlertAboutUnwrittenFile("The key could not be exported as '%@'.", path, OVDescribeUnwrittenFile(path, errno));
}
