// The export render: files of the exact length at the asked formats, read
// back by the project's reader and by libsndfile and sox, the set-up undone
// however the render ends, track names, stops, chunks and the clip question.
#include "ExportPanelTestSupport.h"

#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/SoundFiles/KTSoundFileChunks.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"

#include <fstream>
#include <iterator>

#include <sndfile.h>

#include <cmath>
#include <filesystem>

namespace exporttest {
namespace {

// Drives the panel's render without its window controls: channels() builds the track list,
// render() writes the files into the test's folder, and readOwn() brings the samples back for
// comparison. Tests that doubt the project's own reader open the same files with other tools.
class ExportRenderTest : public ExportPanelTest {
protected:
    // The render works on mixer tracks, not on the arrangement's tracks, so each one is
    // translated. The order is kept, and with it the order of file names and passes.
    KTList* channels(std::vector<QVTrack*> tracks)
    {
        KTList* list = KTList::createWithObjects(nullptr);
        for (QVTrack* track : tracks)
            list->addObject(track->getMixerTrack());
        return list;
    }
    // With mix, name is the one file to write. Without it, several tracks make name a folder with
    // a file for each, while a single track is written to name itself. individual gives each track
    // a pass of its own. start and end are positions in the arrangement, which equal seconds in
    // the file only at play tempo 1.
    bool render(KTList* tracks, const std::string& name, KTSoundFileFormat format, KTAudioSampleFormat sampleFormat,
        double rate, double start, double end, bool mix, bool individual = false)
    {
        return panel->writeSoundfilesWithParameters(tracks, filePath(name), format, sampleFormat, 0, rate, start, end, mix,
            individual, false, false, false);
    }
    std::vector<float> readOwn(const std::string& name, int channel = 0)
    {
        KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(filePath(name)));
        // A file that cannot be opened gives an empty result, so the callers' checks on length
        // fail instead of reading through a null pointer.
        if (!file)
            return {};
        std::vector<float> samples(size_t(file->getSampleCount()));
        file->getSamplesOfChannelForRange(samples.data(), channel, 0, int(samples.size()));
        return samples;
    }
};

TEST_F(ExportRenderTest, AToneRendersToFilesOfTheExactLengthThatOtherReadersReadAlike)
{
    // Two notes that meet at 0.5. The range rendered below starts at 0.2, inside the first note,
    // so a start other than zero is covered too.
    QVTrack* track = addTrack("Voice", {{0.0, 0.5}, {0.5, 1.3}});
    struct Case {
        const char* name;
        KTSoundFileFormat format;
        KTAudioSampleFormat sampleFormat;
        double rate;
        bool mix;
        int sndfileFormat;
    };
    const Case cases[] = {
        {"mix.wav", KTSoundFileFormatWAVE, KTAudioSampleFormatInt16, 44100, true, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"track.wav", KTSoundFileFormatWAVE, KTAudioSampleFormatInt16, 44100, false, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"mix.aif", KTSoundFileFormatAIFF, KTAudioSampleFormatInt24, 48000, true, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"track.aif", KTSoundFileFormatAIFF, KTAudioSampleFormatInt24, 48000, false, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(render(channels({track}), c.name, c.format, c.sampleFormat, c.rate, 0.2, 1.3, c.mix));
        // At play tempo 1 the 1.1 seconds give 48510 frames at 44100 and 52800 at 48000. The
        // division by 1.0 marks the place of the tempo.
        const int64_t frames = int64_t((1.3 - 0.2) / 1.0 * c.rate);
        std::vector<float> own = readOwn(c.name);
        ASSERT_EQ(int64_t(own.size()), frames);
        // libsndfile expects the format field to be zero when it opens a file for reading, hence
        // the empty braces.
        SF_INFO info{};
        SNDFILE* file = sf_open(path(c.name).c_str(), SFM_READ, &info);
        ASSERT_TRUE(file) << sf_strerror(nullptr);
        EXPECT_EQ(info.frames, frames);
        EXPECT_EQ(info.samplerate, int(c.rate));
        EXPECT_EQ(info.format, c.sndfileFormat);
        std::vector<float> theirs(size_t(info.frames * info.channels));
        sf_readf_float(file, theirs.data(), info.frames);
        sf_close(file);
        float peak = 0;
        for (size_t i = 0; i < own.size(); ++i) {
            // The samples are interleaved, so channel 0 of frame i is at i times the channel
            // count. The tolerance is about three steps of a 16-bit sample (1 / 32768 is roughly
            // 0.00003).
            ASSERT_NEAR(theirs[i * size_t(info.channels)], own[i], 1e-4) << i;
            peak = std::max(peak, std::fabs(own[i]));
        }
        // Two readers would also agree on a silent file, so the peak shows that the tone has
        // really reached it.
        EXPECT_NEAR(peak, 0.5f, 0.05f) << "the tone, not silence";
        if (!hasTool("/usr/bin/sox"))
            continue;
        // sox reads the same samples: its raw float output, channel 0.
        const std::string raw = path(std::string(c.name) + ".raw");
        ASSERT_EQ(runTool({"/usr/bin/sox", path(c.name), "-t", "raw", "-e", "floating-point", "-b", "32", raw}), 0);
        std::ifstream in(raw, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_EQ(bytes.size(), size_t(frames) * size_t(info.channels) * sizeof(float));
        const float* soxSamples = reinterpret_cast<const float*>(bytes.data());
        // A sample of the data is enough after the full comparison above: in steps of 97, the
        // 48510 frames give 501 checks.
        for (size_t i = 0; i < own.size(); i += 97)
            ASSERT_NEAR(soxSamples[i * size_t(info.channels)], own[i], 1e-4) << i;
    }
    // Reported only after the loop, so that the checks with libsndfile have run for every case
    // even without sox.
    if (!hasTool("/usr/bin/sox"))
        GTEST_SKIP() << "sox is not installed: the files were checked with libsndfile only";
}

TEST_F(ExportRenderTest, ThePlayTempoStretchesTheFileAndTheSetUpIsUndoneAfterwards)
{
    QVTrack* track = addTrack("Voice", {{0.0, 1.0}});
    // Tempo, position and the running device are given values other than the usual ones, so that a
    // set-up which is not restored shows up in the checks below.
    arrangement->setArrangementPlayTempo(2.0);
    arrangement->setArrangementCurrentPos(0.25);
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    KTAudioMixer* mixer = arrangement->getMixer();
    device->run();
    ASSERT_TRUE(render(channels({track}), "fast.wav", KTSoundFileFormatWAVE, KTAudioSampleFormatInt16, 44100, 0, 1, true));
    // One second of the arrangement at tempo 2 lasts half a second: 22050 frames.
    EXPECT_EQ(readOwn("fast.wav").size(), size_t(1.0 / 2.0 * 44100));
    // The render takes over the mixer and the time manager for its own use. From here on, each
    // check covers one thing that has to be back as it was: device, transport, delegate, recording
    // limits, undo and the position.
    EXPECT_EQ(mixer->getAudioDevice(), device.get());
    EXPECT_TRUE(device->isRunning());
    EXPECT_TRUE(device->isDriverLoaded());
    EXPECT_EQ(manager->getClientMode(), 0);
    EXPECT_FALSE(manager->isPlaying());
    EXPECT_FALSE(panel->isExporting());
    EXPECT_EQ(mixer->getAudioMixerDelegate(), nullptr);
    EXPECT_EQ(mixer->getRecordingMode(), QVAudioMixerNoRecording);
    EXPECT_EQ(mixer->getMaximumCountOfRecordedSamples(), -1);
    EXPECT_FALSE(arrangement->getUndoManager()->methodInvocationsAreFrozen());
    EXPECT_DOUBLE_EQ(arrangement->getArrangementCurrentPos(), 0.25);
    EXPECT_EQ(track->getMixerTrack()->getRecordingFilePath(), nullptr);
}

TEST_F(ExportRenderTest, ARenderThatRaisesUndoesItsSetUpAndRaisesOn)
{
    QVTrack* track = addTrack("Voice", {{0.0, 1.0}});
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    manager->setClientMode(0);
    // A mixer without a device: the render refuses after taking the mixer over.
    arrangement->getMixer()->setAudioDevice(nullptr);
    // The exception has to come through to the caller: null here would mean that the render
    // swallowed it or never failed.
    KTException* exception = KTCatchException([&] {
        render(channels({track}), "none.wav", KTSoundFileFormatWAVE, KTAudioSampleFormatInt16, 44100, 0, 1, true);
    });
    ASSERT_TRUE(exception);
    EXPECT_STREQ(exception->getName()->getCString(), "KTAssertionException");
    EXPECT_FALSE(panel->isExporting());
    EXPECT_EQ(manager->getClientMode(), 0);
    EXPECT_EQ(arrangement->getMixer()->getAudioMixerDelegate(), nullptr);
    EXPECT_FALSE(arrangement->getUndoManager()->methodInvocationsAreFrozen());
    // The state checks above cannot show everything that may be left over, so a real render with
    // the device back in place has the last word.
    arrangement->getMixer()->setAudioDevice(device.get());
    EXPECT_TRUE(render(channels({track}), "after.wav", KTSoundFileFormatWAVE, KTAudioSampleFormatInt16, 44100, 0, 0.1, true))
        << "the next render works";
}

TEST_F(ExportRenderTest, TrackFilesAreNamedAfterTheirTracksWithoutCollisions)
{
    QVTrack* first = addTrack("Voice", {{0.0, 0.2}});
    QVTrack* second = addTrack("Voice", {{0.0, 0.2}});
    // The name already ends in an extension. It is replaced, not extended: Lead.aif for AIFF, and
    // Lead.wav rather than a doubled ending for WAVE.
    QVTrack* third = addTrack("Lead.wav", {{0.0, 0.2}});
    const struct {
        KTSoundFileFormat format;
        const char* folder;
        std::vector<std::string> names;
    } cases[] = {
        {KTSoundFileFormatAIFF, "aiff", {"Voice.aif", "Voice_1.aif", "Lead.aif"}},
        {KTSoundFileFormatWAVE, "wave", {"Voice.wav", "Voice_1.wav", "Lead.wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // With several tracks and no mix the given path is a folder, and the test creates it
        // before the render.
        std::filesystem::create_directory(path(c.folder));
        ASSERT_TRUE(render(channels({first, second, third}), c.folder, c.format, KTAudioSampleFormatInt16, 44100, 0, 0.2, false));
        for (const std::string& name : c.names)
            EXPECT_TRUE(exists(std::string(c.folder) + "/" + name)) << name;
        // The count shows that the second "Voice" has not replaced the first and that no temporary
        // file is left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path(c.folder)), {}), 3);
    }
    // One track without mix: exactly the given path, even when its name is taken.
    ASSERT_TRUE(render(channels({first}), "Exactly here", KTSoundFileFormatWAVE, KTAudioSampleFormatInt16, 44100, 0, 0.2, false));
    EXPECT_TRUE(exists("Exactly here"));
}

TEST_F(ExportRenderTest, AStopInTheSecondOfThreePassesEndsTheExportWithTwoFiles)
{
    addTrack("One", {{0.0, 0.5}});
    QVTrack* second = addTrack("Two", {{0.0, 0.5}});
    addTrack("Three", {{0.0, 0.5}});
    int cycles = 0;
    // tones is filled in the order of addTrack, so index 1 is the tone of "Two". Its third cycle
    // falls into the second pass, after "One" is complete. The comparison with exactly 3 makes the
    // request happen once.
    tones[1]->onCycle = [&] {
        if (++cycles == 3)
            panel->requestStop();
    };
    std::filesystem::create_directory(path("passes"));
    KTList* all = channels({arrangement->getTrackAtIndex(0), second, arrangement->getTrackAtIndex(2)});
    // A stop is not a failure: the render still returns true, keeps the shortened file of the pass
    // it interrupted and does not begin the third.
    EXPECT_TRUE(render(all, "passes", KTSoundFileFormatWAVE, KTAudioSampleFormatInt16, 44100, 0, 0.5, false, true));
    EXPECT_TRUE(exists("passes/One.wav"));
    EXPECT_TRUE(exists("passes/Two.wav"));
    EXPECT_FALSE(exists("passes/Three.wav"));
    EXPECT_EQ(readOwn("passes/One.wav").size(), size_t(0.5 * 44100));
    EXPECT_LT(readOwn("passes/Two.wav").size(), size_t(0.5 * 44100));
    EXPECT_FALSE(panel->isExporting());
}

TEST_F(ExportRenderTest, AClippingMixAsksWithItsPeakAndOnlyYesLowersTheMasterGain)
{
    // The amplitude of 1.6 is well above full scale, so the mix clips.
    QVTrack* track = addTrack("Loud", {{0.0, 0.3}}, 1.6f);
    KTAudioMixer* mixer = arrangement->getMixer();
    const float before = mixer->getMasterGainFloatValue();
    // "No" changes nothing, nor do Escape and the close box, which used to
    // answer the second button, "Yes".
    std::vector<std::string> alerts;
    for (int answer : {0, int(Platform::AlertDismissed)}) {
        SCOPED_TRACE(answer);
        // The question comes up in the middle of the render, so the answer has to be queued before
        // it starts.
        loop.headless()->queueAlertAnswer(answer);
        ASSERT_TRUE(render(channels({track}), "loud.wav", KTSoundFileFormatWAVE, KTAudioSampleFormatInt16, 44100, 0, 0.3, true));
        alerts = takeAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].rfind("The exported signal did clip at ", 0), 0u) << alerts[0];
        EXPECT_NE(alerts[0].find("reset the master volume"), std::string::npos);
        EXPECT_FLOAT_EQ(mixer->getMasterGainFloatValue(), before);
    }
    float peak = 0;
    // The peak is read while the question is open, because the value belongs to this render and
    // the expected gain is worked out from it afterwards.
    loop.headless()->queueAlertAnswer(1, [&] {
        peak = mixer->getMaxClippingUV();
        EXPECT_TRUE(panel->isExporting()) << "the question belongs to the render";
    });
    ASSERT_TRUE(render(channels({track}), "loud.wav", KTSoundFileFormatWAVE, KTAudioSampleFormatInt16, 44100, 0, 0.3, true));
    EXPECT_GT(peak, 1.0f);
    // The new gain brings the peak just below full scale. From a gain of 1 and a peak of 1.6, for
    // example, it becomes 1 / 1.6 * 0.999 = 0.6244.
    EXPECT_NEAR(mixer->getMasterGainFloatValue(), before / peak * 0.999f, 1e-4);
    // A float file asks the float question.
    mixer->setMasterGainFloatValue(before);
    loop.headless()->queueAlertAnswer(0);
    ASSERT_TRUE(render(channels({track}), "loud.aif", KTSoundFileFormatAIFF, KTAudioSampleFormatFloat, 44100, 0, 0.3, true));
    alerts = takeAlerts();
    // The alerts were last taken before the "Yes" render, so the first of these two is that
    // render's and the second belongs to the float file.
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].rfind("The exported signal exceeded 0 db. As it was exported to a float file", 0), 0u) << alerts[1];
}

TEST_F(ExportRenderTest, ASuccessfulRenderAnnouncesTheFolderOfItsResult)
{
    QVTrack* track = addTrack("Voice", {{0.0, 0.2}});
    struct Observer : KTObject {
        std::vector<std::string> directories;
        // Every notification adds an entry, with "none" for one that has no directory or has an
        // object of another type there. The final comparison thus notices wrong contents as well
        // as a wrong number.
        void handleNotification(KTNotification* notification) override
        {
            KTDictionary* info = notification->getUserInfo();
            auto* directory = info ? KTCast<KTFilePath>(info->getObjectForKey(KTSTR("directory"))) : nullptr;
            directories.push_back(directory ? directory->getPosixPath()->getCString() : "none");
        }
    };
    KTRef<Observer> observer = KTRef<Observer>::adopt(static_cast<Observer*>((new Observer)->_initNewObject()));
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("QVDidExportAudioNotification"), panel);
    ASSERT_TRUE(render(channels({track}), "voice.wav", KTSoundFileFormatWAVE, KTAudioSampleFormatInt16, 44100, 0, 0.2, true));
    // The folder "missing" does not exist, so the render fails and must announce nothing.
    EXPECT_FALSE(render(channels({track}), "missing/voice.wav", KTSoundFileFormatWAVE, KTAudioSampleFormatInt16, 44100, 0, 0.2, true));
    // The announcement is queued rather than delivered at once; without this call the observer
    // would have seen nothing yet.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
    // Exactly one entry, from the render that succeeded, and it names the folder and not the file.
    EXPECT_EQ(observer->directories, std::vector<std::string>{folder});
}

} // namespace
} // namespace exporttest

namespace exporttest {
namespace {

using Bytes = std::vector<unsigned char>;

// A file that cannot be opened gives no bytes, in which findChunk() then finds nothing.
Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The payload of the first chunk of that identifier after the form header;
// none when there is none. little: RIFF sizes, else AIFF's.
bool findChunk(const Bytes& file, const char* identifier, bool little, Bytes* payload)
{
    // The form header takes 12 bytes: identifier, size and form type. The loop goes on while a
    // whole chunk header of 8 bytes is left, so a file that is too short ends the search.
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = little ? uint32_t(file[at + 4]) | uint32_t(file[at + 5]) << 8 | uint32_t(file[at + 6]) << 16 | uint32_t(file[at + 7]) << 24
                                     : uint32_t(file[at + 4]) << 24 | uint32_t(file[at + 5]) << 16 | uint32_t(file[at + 6]) << 8 | uint32_t(file[at + 7]);
        if (std::equal(identifier, identifier + 4, file.begin() + long(at))) {
            *payload = Bytes(file.begin() + long(at + 8), file.begin() + long(std::min(file.size(), at + 8 + size)));
            return true;
        }
        // Chunks start at even offsets, and the padding byte is not counted in the size. A payload
        // of 7 bytes moves on by 8 + 7 + 1 = 16.
        at += 8 + size + (size & 1);
    }
    return false;
}

// Adds the set-up for instrument chunks. The first track keeps its notes while the second gets new
// ones for each format, so one arrangement serves several renders.
class ExportChunkTest : public ExportRenderTest {
protected:
    // Per-track files of two tracks in the folder, with the format chosen in the panel.
    void renderTracks(const std::string& name, KTSoundFileFormat format, std::vector<float> secondPitches)
    {
        KTList* formats = KTSoundFile::getWritableFileFormats();
        for (int i = 0; i < formats->getCount(); ++i)
            if (static_cast<KTNumber*>(formats->getObjectAtIndex(i))->getIntValue() == format)
                panel->getFileFormatPopUp()->setSelectedIndex(i);
        std::filesystem::create_directory(path(name));
        QVTrack* second = arrangement->getTrackAtIndex(1);
        // The notes of the previous call are removed first, so that the second track holds just
        // the given pitches, one after another. {6200, 6500} becomes 0 to 0.1 and 0.1 to 0.2.
        second->getMelody()->melodyNotes()->removeAllObjects();
        double start = 0;
        for (float pitch : secondPitches) {
            addNote(second, start, start + 0.1, pitch);
            start += 0.1;
        }
        ASSERT_TRUE(panel->writeSoundfilesWithParameters(channels({arrangement->getTrackAtIndex(0), second}), filePath(name),
            format, KTAudioSampleFormatInt16, 0, 44100, 0, 0.3, false, false, false, false, false));
    }
};

TEST_F(ExportChunkTest, TrackFilesOfOneScaleNoteCarryTheInstrumentChunkThatOtherReadersSee)
{
    QVTrack* first = addTrack("First", {});
    addNote(first, 0, 0.1, 6000);
    // Pitches count hundredths of a semitone, so 6000 and 6004 both belong to key 60. The silence
    // between them has pitch 0, which must not count as a second scale note.
    addNote(first, 0.1, 0.15, 0, QVMelodyNote::silence);
    addNote(first, 0.15, 0.3, 6004);
    addTrack("Second", {});
    prepare();

    renderTracks("aiff", KTSoundFileFormatAIFF, {6200, 6200, 6200});
    SF_INFO info{};
    SNDFILE* file = sf_open(path("aiff/First.aif").c_str(), SFM_READ, &info);
    ASSERT_TRUE(file);
    SF_INSTRUMENT instrument{};
    ASSERT_EQ(sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof(instrument)), SF_TRUE);
    sf_close(file);
    // Key 60 comes from 6000 / 100. The ranges of keys and velocities are left fully open, and the
    // small deviation of 6004 does not appear as detuning.
    EXPECT_EQ(instrument.basenote, 60);
    EXPECT_EQ(instrument.detune, 0);
    EXPECT_EQ(instrument.key_lo, 0);
    EXPECT_EQ(instrument.key_hi, 127);
    EXPECT_EQ(instrument.velocity_lo, 1);
    EXPECT_EQ(instrument.velocity_hi, 127);
    EXPECT_EQ(instrument.gain, 0);
    Bytes payload;
    // The second file is examined byte by byte. AIFF stores sizes with the high byte first, its
    // instrument chunk has 20 bytes, and the base note comes first: 6200 gives 62.
    ASSERT_TRUE(findChunk(readBytes(path("aiff/Second.aif")), "INST", false, &payload));
    EXPECT_EQ(payload.size(), 20u);
    EXPECT_EQ(payload[0], 62);

    renderTracks("wave", KTSoundFileFormatWAVE, {6200, 6500});
    ASSERT_TRUE(findChunk(readBytes(path("wave/First.wav")), "inst", true, &payload));
    // The RIFF form has one byte each for base note, fine tuning, gain, lowest and highest key,
    // and lowest and highest velocity. These are 7 bytes, an odd size, so the chunk needs a
    // padding byte in the file.
    EXPECT_EQ(payload, (Bytes{60, 0, 0, 0, 127, 1, 127}));
    EXPECT_FALSE(findChunk(readBytes(path("wave/Second.wav")), "inst", true, &payload)) << "a second scale note";
    // Both files have to stay readable for others, the one with the chunk of odd size and the one
    // without a chunk.
    for (const char* name : {"wave/First.wav", "wave/Second.wav"}) {
        SF_INFO waveInfo{};
        SNDFILE* wave = sf_open(path(name).c_str(), SFM_READ, &waveInfo);
        EXPECT_TRUE(wave) << name;
        if (wave)
            sf_close(wave);
        if (hasTool("/usr/bin/sox")) {
            EXPECT_EQ(runTool({"/usr/bin/sox", path(name), "-n", "stat"}), 0) << name;
        }
    }

    renderTracks("snd", KTSoundFileFormatSND, {6200});
    int sndFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path("snd"))) {
        // This format is not searched chunk by chunk; instead neither spelling of the identifier
        // may occur anywhere in the file.
        const Bytes bytes = readBytes(entry.path());
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(text.find("INST"), std::string::npos) << entry.path();
        EXPECT_EQ(text.find("inst"), std::string::npos) << entry.path();
        ++sndFiles;
    }
    // Without the count, an empty folder would pass the loop above with no check made.
    EXPECT_EQ(sndFiles, 2);
    // The mix is closed without the delegate: no chunk.
    panel->getFileFormatPopUp()->setSelectedIndex(1);
    ASSERT_TRUE(render(channels({first}), "mix.wav", KTSoundFileFormatWAVE, KTAudioSampleFormatInt16, 44100, 0, 0.3, true));
    EXPECT_FALSE(findChunk(readBytes(path("mix.wav")), "inst", true, &payload));
}

TEST_F(ExportChunkTest, TheChunkNeedsTheNotesOfTheRenderedRange)
{
    QVTrack* track = addTrack("Voice", {});
    addNote(track, 0, 1, 6000);
    addNote(track, 1, 2, 6700);
    prepare();
    const struct {
        double start, end;
        int baseNote;
    } cases[] = {{0, 1, 60}, {1, 2, 67}, {0, 2, -1}, {2.5, 3, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        // The render has to come first: createInstrumentChunk() is given only the track and takes
        // the range from the render before it.
        ASSERT_TRUE(render(channels({track}), "range.wav", KTSoundFileFormatWAVE, KTAudioSampleFormatInt16, 44100, c.start,
            c.end, false));
        KTSoundFileInstrumentChunk* chunk = panel->createInstrumentChunk(track);
        EXPECT_EQ(chunk ? chunk->getBaseNote() : -1, c.baseNote);
    }
    // Without a track there are no notes to go by, and the answer is null rather than an
    // exception.
    EXPECT_EQ(panel->createInstrumentChunk(nullptr), nullptr);
}

} // namespace
} // namespace exporttest
