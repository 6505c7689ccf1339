// "Save As ..." of the export panel: the checks and their alerts, the save
// dialog's proposals, folders and file names for tracks, marker regions and
// notes, MIDI files that other programs read, and auto export's parameters.
#include "ExportPanelTestSupport.h"

#include "Common/Model/TimeMap/QVTimeMarker.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTRadioButton.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace exporttest {
namespace {

// Runs whole exports: a test passes its choices as a function, and saveAs() makes them inside the
// panel's modal loop, where a user would.
class ExportCommandTest : public ExportPanelTest {
protected:
    // Runs the panel and presses "Save As ..." once inside its loop after
    // choose() ran; the dialog answers the path (empty: cancel).
    void saveAs(std::function<void()> choose, const std::string& answer, int kind = 0)
    {
        // The answer has to be waiting before the run starts, because the dialog opens from within
        // the modal step and cannot be answered from outside.
        if (answer.empty())
            dialogs().queueCancel();
        else
            dialogs().queueSaveAnswer(path(answer));
        loop.headless()->queueModalStep([this, choose] {
            if (choose)
                choose();
            perform("performOK");
        });
        if (kind == 1)
            panel->runMidiExportWithArrangement(arrangement.get());
        else
            panel->runAudioExportWithArrangement(arrangement.get());
        // A loop that ends without being stopped raises the count, so an unchanged count means
        // that the panel closed its own run. After a refused export the count goes from 0 to 1 and
        // stopped is false; if the next export succeeds, it stays 1 and stopped is true. The new
        // count is then the base for the next call, so a loop run elsewhere in between would be
        // held against that call.
        stopped = loop.headless()->getUnstoppedModalLoopCount() == unstoppedBefore;
        unstoppedBefore = loop.headless()->getUnstoppedModalLoopCount();
    }
    void chooseFormat(KTSoundFileFormat format)
    {
        // Formats count from 1 and the menu's items from 0. Setting the index is done by code, so
        // the action that a user's choice sends has to be performed as well.
        panel->getFileFormatPopUp()->setSelectedIndex(format - 1);
        perform("QVSelectSoundFileFormatAction");
    }
    void chooseRange(int range)
    {
        // Here the range number is the index of the menu item, with no shift.
        panel->getRangePopUp()->setSelectedIndex(range);
        perform("QVSelectTimeRangeAction");
    }
    std::vector<std::string> listing(const std::string& name)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path(name)))
            names.push_back(entry.path().filename().string());
        // A directory is read in no particular order, so the names are sorted before they are
        // compared with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    int64_t framesOf(const std::string& name)
    {
        KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(filePath(name)));
        // A missing or unreadable file gives -1, which matches no expected length, so the check
        // fails with a message instead of a crash.
        return file ? file->getSampleCount() : -1;
    }
    void addMarker(const char* title, double start, double end)
    {
        // Placed before it joins the track, which keeps its markers in time order.
        KTRef<QVTimeMarker> marker = KTRef<QVTimeMarker>::adopt(KTNewObject<QVTimeMarker>());
        // The marker gets the time track only while its title and times are set, and loses it
        // again before it is added. With its times in place by then, it can be sorted in
        // correctly.
        marker->_setTimeTrack(arrangement->getTimeTrack());
        marker->setTitle(KTString::createWithCString(title));
        marker->setStartTime(start);
        marker->setEndTime(end);
        marker->_setTimeTrack(nullptr);
        arrangement->getTimeTrack()->addTimeMarker(marker.get());
    }

    bool stopped = false;
    // The loop count after the previous saveAs(), against which the next one is measured.
    int unstoppedBefore = 0;
};

TEST_F(ExportCommandTest, InvalidChoicesShowTheirAlertAndWriteNothing)
{
    addTrack("One", {{0, 0.2}});
    addTrack("Two", {{0, 0.2}});
    // The first three cases clash with the stereo mix, the next two with a second chosen track.
    // The last one has a single track and separate files, so it passes those checks and fails only
    // because the arrangement has no markers.
    const struct {
        int range;
        bool stereoMix;
        int tracks;
        const char* alert;
    } cases[] = {
        {4, true, 2, "Cannot use 'Individual Range for each Track' Option when Exporting Stereo Mix."},
        {5, true, 1, "Cannot use 'Individual File for each Marker Region' Option when Exporting Stereo Mix."},
        {6, true, 1, "Cannot use 'Individual File for each Note' Option when Exporting Stereo Mix."},
        {5, false, 2, "You can only use 'Individual File for each Marker Region' Option for a Single Track."},
        {6, false, 2, "You can only use 'Individual File for each Note' Option for a Single Track."},
        {5, false, 1, "There are no Markers defined to use 'Individual File for each Marker Region' Option."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alert);
        saveAs(
            [&] {
                chooseRange(c.range);
                perform(c.stereoMix ? "QVSelectStereoMixAction" : "QVSelectSingleFilesAction");
                // The first track is always chosen and the second only in the cases that ask for
                // two. Both switches are set, so no choice is left over from the case before.
                setSwitches({true, c.tracks > 1});
            },
            "never");
        EXPECT_EQ(takeAlerts(), std::vector<std::string>{c.alert});
        EXPECT_FALSE(stopped) << "the panel stays open";
        EXPECT_FALSE(exists("never"));
        // The checks come before the save dialog, so the dialog never opens and the queued answer
        // stays unused.
        EXPECT_EQ(dialogs().getSaveRecords().size(), 0u);
        // A refused export leaves the window open, so it is closed by hand before the next case
        // runs the panel again.
        panel->close();
    }
    // No chosen track: nothing at all.
    saveAs([&] { setSwitches({false, false}); }, "never");
    EXPECT_TRUE(takeAlerts().empty());
    EXPECT_FALSE(exists("never"));
}

// Separate files go into a folder that the export makes itself. A name already in use is refused,
// whether a folder or a file has it, so nothing that exists gets mixed with the new files or
// replaced.
TEST_F(ExportCommandTest, AFolderExportNeedsANewFolder)
{
    addTrack("One", {{0, 0.2}});
    addTrack("Two", {{0, 0.2}});
    std::filesystem::create_directory(path("taken"));
    std::ofstream(path("file")) << "x";
    const struct {
        const char* answer;
        const char* alert;
    } cases[] = {{"taken", "Cannot overwrite directory."}, {"file", "Cannot overwrite file."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        saveAs([&] { perform("QVSelectSingleFilesAction"); }, c.answer);
        EXPECT_EQ(takeAlerts(), std::vector<std::string>{c.alert});
        EXPECT_FALSE(stopped);
        panel->close();
    }
    // The refusal has to come before the first file is written, not halfway through the tracks.
    EXPECT_TRUE(listing("taken").empty());
    saveAs([&] { perform("QVSelectSingleFilesAction"); chooseFormat(KTSoundFileFormatWAVE); }, "Song");
    EXPECT_TRUE(stopped) << "a successful export ends the run";
    // Inside the folder the files carry the titles of the tracks and the extension of the chosen
    // format.
    EXPECT_EQ(listing("Song"), (std::vector<std::string>{"One.wav", "Two.wav"}));
}

// A file name is the folder's name followed by the marker's title. The second "Verse" would
// collide with the first, so it gets "_1".
TEST_F(ExportCommandTest, MarkerRegionsGiveFilesNamedAfterTheFolderAndTheMarker)
{
    addTrack("Voice", {{0, 1.5}});
    addMarker("Verse", 0, 0.5);
    addMarker("Chorus", 0.5, 1.0);
    addMarker("Verse", 1.0, 1.25);
    saveAs(
        [&] {
            chooseFormat(KTSoundFileFormatAIFF);
            perform("QVSelectSingleFilesAction");
            chooseRange(5);
        },
        "Song");
    EXPECT_TRUE(takeAlerts().empty());
    EXPECT_EQ(listing("Song"), (std::vector<std::string>{"SongChorus.aif", "SongVerse.aif", "SongVerse_1.aif"}));
    // The last region runs from 1.0 to 1.25 seconds, so its file holds a quarter of a second and
    // not the rest of the track: at 44100 samples a second that would be 11025 frames.
    EXPECT_EQ(framesOf("Song/SongVerse_1.aif"), int64_t(0.25 * panel->getSampleRate()));

    // Names already in the folder are not taken; no extension, no dot.
    std::filesystem::create_directory(path("Other"));
    std::ofstream(path("Other/OtherVerse.aif")) << "x";
    KTList* markers = arrangement->getTimeTrack()->getTimeMarkers();
    // The call only works out names, it writes nothing. They come in the order of the markers,
    // unlike the sorted listing above.
    KTList* names = panel->getRecordingFilePathsForMarkers(markers, filePath("Other"), KTSTR("aif"), KTSTR("aif"));
    std::vector<std::string> got;
    for (int i = 0; i < names->getCount(); ++i)
        got.push_back(text(static_cast<KTString*>(names->getObjectAtIndex(i))));
    // The file on disk holds the plain name, so the first "Verse" moves to "_1". That name is then
    // used up within the list, and the second "Verse" moves on to "_2".
    EXPECT_EQ(got, (std::vector<std::string>{"OtherVerse_1.aif", "OtherChorus.aif", "OtherVerse_2.aif"}));
    // This folder does not exist, so only the names within the list can collide: the first "Verse"
    // stays plain and the one at index 2 gets "_1".
    names = panel->getRecordingFilePathsForMarkers(markers, filePath("Bare"), KTSTR(""), KTSTR(""));
    EXPECT_EQ(text(static_cast<KTString*>(names->getObjectAtIndex(2))), "BareVerse_1");

    // A folder named beyond ASCII gives the names all its letters, and a file
    // of such a name already there is not taken.
    const std::string beyond = "M\xC3\xBCsik \xE9\x8C\xB2\xE9\x9F\xB3";
    std::filesystem::create_directory(path(beyond));
    std::ofstream(path(beyond + "/" + beyond + "Verse.aif")) << "x";
    names = panel->getRecordingFilePathsForMarkers(markers, filePath(beyond), KTSTR("aif"), KTSTR("aif"));
    // The list is used again, and without clearing it the names of the previous folder would come
    // first.
    got.clear();
    for (int i = 0; i < names->getCount(); ++i)
        got.push_back(KTSystemTextForString(static_cast<KTString*>(names->getObjectAtIndex(i))));
    EXPECT_EQ(got, (std::vector<std::string>{beyond + "Verse_1.aif", beyond + "Chorus.aif", beyond + "Verse_2.aif"}));
}

// A file runs from the start of its note to the start of the next one, taking in the silence and
// noise between them. Note a gives 0.2 to 0.5, so 0.3 seconds; b gives 0.5 to 0.9, so 0.4; c has
// nothing after it and gives 0.1. The silence before a belongs to no note and gets no file. The
// numbers start at 001 and count files, not entries of the melody.
TEST_F(ExportCommandTest, NotesGiveOneFileEachWithTheSilenceAndNoiseAfterThem)
{
    QVTrack* track = addTrack("Voice", {});
    addNote(track, 0.0, 0.1, 6000, QVMelodyNote::silence);
    addNote(track, 0.1, 0.2, 6000, QVMelodyNote::silence);
    addNote(track, 0.2, 0.4, 6000);                           // a
    addNote(track, 0.4, 0.5, 6000, QVMelodyNote::silence);
    addNote(track, 0.5, 0.6, 6200);                           // b
    addNote(track, 0.6, 0.7, 6000, QVMelodyNote::noise);
    addNote(track, 0.7, 0.9, 6000, QVMelodyNote::noise);
    addNote(track, 0.9, 1.0, 6400);                           // c
    saveAs(
        [&] {
            chooseFormat(KTSoundFileFormatWAVE);
            // The sample rate is picked explicitly, so the lengths below can be worked out with
            // 44100.
            panel->getSampleRatePopUp()->setSelectedIndex(1);
            perform("QVSelectSingleFilesAction");
            chooseRange(6);
        },
        "Take");
    EXPECT_TRUE(takeAlerts().empty());
    EXPECT_EQ(listing("Take"), (std::vector<std::string>{"Take001.wav", "Take002.wav", "Take003.wav"}));
    const struct {
        const char* name;
        double seconds;
    } lengths[] = {{"Take/Take001.wav", 0.3}, {"Take/Take002.wav", 0.4}, {"Take/Take003.wav", 0.1}};
    for (const auto& l : lengths)
        EXPECT_NEAR(double(framesOf(l.name)), l.seconds * 44100, 1) << l.name;
}

TEST_F(ExportCommandTest, TheDialogProposesTheTargetInTheChosenForm)
{
    addTrack("One", {{0, 0.2}});
    addTrack("Two", {{0, 0.2}});
    // A stereo mix is one file, so the proposal carries the extension of the chosen format,
    // replacing another one or added to a bare name. Separate files need a folder, so the
    // extension goes, and with it the ".hrmv" before it: "Song.hrmv.aif" becomes "Song".
    const struct {
        const char* stored;
        bool singleFiles;
        std::string proposed;
    } cases[] = {
        {"Song.aif", false, "Song.wav"},
        {"Song", false, "Song.wav"},
        {"Song.hrmv.aif", true, "Song"},
        {"Song.wav", true, "Song"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Earlier records are dropped, so that exactly one is left and the one at index 0 belongs
        // to this case.
        dialogs().reset();
        panel->setFilePath(filePath(c.stored));
        // The empty answer cancels the dialog: only the proposed name matters here, and nothing is
        // written.
        saveAs(
            [&] {
                chooseFormat(KTSoundFileFormatWAVE);
                perform(c.singleFiles ? "QVSelectSingleFilesAction" : "QVSelectStereoMixAction");
            },
            "");
        ASSERT_EQ(dialogs().getSaveRecords().size(), 1u);
        EXPECT_EQ(dialogs().getSaveRecords()[0].name, c.proposed);
        EXPECT_FALSE(stopped) << "a cancelled dialog keeps the panel";
        panel->close();
    }
}

TEST_F(ExportCommandTest, AMidiExportWritesAFileOtherProgramsPlay)
{
    addTrack("Voice", {{0, 0.5}, {0.5, 1.0}});
    saveAs([&] { perform("QVSelectStereoMixAction"); }, "song.mid", 1);
    EXPECT_TRUE(takeAlerts().empty());
    EXPECT_TRUE(stopped);
    std::ifstream in(path("song.mid"), std::ios::binary);
    // The parentheses around the first iterator are needed, or the line could be read as the
    // declaration of a function.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    // A MIDI file opens with four letters, a four-byte length and six bytes of header data, so 14
    // bytes have to be there before the fields are read.
    ASSERT_GE(bytes.size(), 14u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "MThd");
    EXPECT_EQ(bytes[8] << 8 | bytes[9], 1) << "format 1";
    // The header's numbers have the high byte first: the bytes 12 and 0 give 12 * 256 + 0 = 3072.
    EXPECT_EQ(bytes[12] << 8 | bytes[13], 3072) << "division";
    // A file that cannot be written (a folder is in its place) fails and keeps the window.
    std::filesystem::create_directory(path("folder.mid"));
    // The failure shows only when the file is written, after the dialog has closed. The alert is
    // the general one, and the panel stays open so that another target can be chosen.
    saveAs([&] { perform("QVSelectStereoMixAction"); }, "folder.mid", 1);
    EXPECT_EQ(takeAlerts(), std::vector<std::string>{"Export failed."});
    EXPECT_FALSE(stopped);
    panel->close();
    // Ranges 4 and 7 have no meaning for MIDI.
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTNumber::createWithIntValue(7), KTSTR("QVExportTimeRange"));
    saveAs(nullptr, "never.mid", -1);
    panel->close();

    const char* font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    // The playback check needs a program and a sound font that may not be installed. Being the
    // last part, it can be skipped after the checks above have run.
    if (!hasTool("/usr/bin/fluidsynth") || !std::filesystem::exists(font))
        GTEST_SKIP() << "fluidsynth or its sound font is not installed";
    EXPECT_EQ(runTool({"/usr/bin/fluidsynth", "-n", "-i", "-q", "-F", path("song.wav"), "-r", "44100", font, path("song.mid")}), 0);
    // A WAV file with a plain header takes 44 bytes before its first sample, so a larger file
    // shows that something was rendered.
    EXPECT_GT(std::filesystem::file_size(path("song.wav")), 44u);
}

TEST_F(ExportCommandTest, AutoExportParametersPresetTheNextRun)
{
    addTrack("Voice", {{0, 0.2}});
    // The parameters are set before the run and have to survive it: prepare() builds the window,
    // and its menus must then show these values rather than the ones in the preferences.
    panel->setAutoExportParameters(filePath("Take.hrmv.aif"), KTSoundFileFormatAIFF, KTAudioSampleFormatInt24, 48000);
    prepare();
    EXPECT_EQ(text(panel->getFilePath()->getLastPathComponent()), "Take.hrmv.aif");
    EXPECT_EQ(panel->getSoundFileFormat(), KTSoundFileFormatAIFF);
    EXPECT_EQ(text(panel->getSampleRatePopUp()->getItemTitleAtIndex(panel->getSampleRatePopUp()->getSelectedIndex())),
        "48.000 kHz");
    EXPECT_EQ(panel->getAudioSampleFormat(), KTAudioSampleFormatInt24);
    EXPECT_EQ(panel->getTimeRange(), 0);
    // The time range and the separate files are not among the parameters, they come with an auto
    // export.
    EXPECT_TRUE(panel->isExportingSingleFiles());
    // Without a path the target stays.
    panel->setAutoExportParameters(nullptr, KTSoundFileFormatWAVE, KTAudioSampleFormatInt16, 44100);
    // A null path means that the target is not changed, it does not clear it.
    EXPECT_EQ(text(panel->getFilePath()->getLastPathComponent()), "Take.hrmv.aif");
}

} // namespace
} // namespace exporttest

#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

namespace exporttest {
namespace {

// A document's first export of an arrangement made from one sound file.
class AutoTakeTest : public ExportCommandTest {
protected:
    // The pool of source waves is shared by the whole process, so it is emptied before a test. Its
    // panels are kept from running by themselves, as no step is queued here that would end their
    // loops.
    void SetUp() override
    {
        ExportCommandTest::SetUp();
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWavePool::si()->setAutorunsPanels(false);
    }
    // The base class goes first, because disposing the tracks has to come before the segment and
    // the wave are released. Queued notifications are delivered once before the pool is reset and
    // once after it, so that neither the releases nor the reset leave any for the next test.
    void TearDown() override
    {
        ExportCommandTest::TearDown();
        segment = KTRef<QVWaveSegment>();
        wave = KTRef<QVSourceWave>();
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        QVSourceWavePool::si()->_resetForTesting();
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    }
    // A second of silence in an AIFF file at 48 kHz, 24-bit, as the only
    // source of the arrangement's only used track.
    void takeFile(const std::string& name)
    {
        // The vector starts out as zeros, and 48000 of them at 48 kHz make the one second. The
        // file has a single channel, so one pointer is enough.
        std::vector<float> samples(48000);
        float* channels[] = {samples.data()};
        KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        out->initForWritingAtPathWithFormat(filePath(name), KTSoundFileFormatAIFF, 1, 48000, KTAudioSampleFormatInt24, 0, nullptr);
        out->appendSamples(channels, int(samples.size()));
        // Closed before the same path is opened again below, so that the reader finds a complete
        // file.
        out->close();
        wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
        // A failed ASSERT leaves only this helper and not the test that called it. That test goes
        // on, which is why the first one checks the track and wave counts before it uses them.
        ASSERT_TRUE(wave->openSoundFileAndPool(nullptr, filePath(name)));
        wave->makeDataTables();
        KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        note->initWithValues(0.1, 0.1, 0.9, 6000);
        // No pitch detection runs here. The one note, from 0.1 to 0.9 seconds, is tied to the wave
        // by hand and listed in it, so that the segment made next has a first note.
        note->setContainingSourceWave(wave.get());
        wave->getNotes()->addObject(note.get());
        segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
        // The initializer returns the object itself when it succeeds, so any other result ends the
        // set-up here.
        ASSERT_EQ(segment->initFromSourceWave(wave.get(), nullptr, nullptr), segment.get());
        QVTrack* track = arrangement->addTrack();
        // The segment is inserted at the anchor of its first note, so the sound keeps the time it
        // has in the file.
        segment->insertInMelodyAtTimeAfterNote(track->getMelody(), segment->firstNote()->timeAnchorInMelody(), nullptr);
        segment->validate();
    }
    KTRef<QVSourceWave> wave;
    KTRef<QVWaveSegment> segment;
};

// With one used track and one source wave, the proposal is built from the name of the sound file,
// with ".hrmv" before the extension, so the export does not aim at the recording itself. If that
// name is taken too, a number goes between the two, as in "Take.hrmv.1.aif".
TEST_F(AutoTakeTest, TheFirstExportProposesAProcessedCopyBesideTheSoundFile)
{
    takeFile("Take.aif");
    ASSERT_EQ(arrangement->getNumberOfUsedTracks(), 1);
    ASSERT_EQ(arrangement->getAllSourceWaves()->getCount(), 1);
    const struct {
        bool taken;
        const char* proposed;
    } cases[] = {{false, "Take.hrmv.aif"}, {true, "Take.hrmv.1.aif"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proposed);
        if (c.taken)
            std::ofstream(path("Take.hrmv.aif")) << "x";
        // Switched on anew for each case, and the panel is closed at the end of the loop, so the
        // second proposal is worked out afresh with the blocking file in place.
        panel->setAutotakeFormatEnabled(true);
        prepare();
        ASSERT_TRUE(panel->getFilePath());
        EXPECT_EQ(text(panel->getFilePath()->getLastPathComponent()), c.proposed);
        EXPECT_EQ(panel->getSoundFileFormat(), KTSoundFileFormatAIFF);
        // Rate, sample format and file type are those of the file written in takeFile(): AIFF,
        // 48000 and 24-bit.
        EXPECT_EQ(panel->getSampleRate(), 48000);
        EXPECT_EQ(panel->getAudioSampleFormat(), KTAudioSampleFormatInt24);
        EXPECT_EQ(panel->getTimeRange(), 2);
        EXPECT_TRUE(panel->isExportingSingleFiles());
        panel->close();
    }
    // Without auto-take the stored choices stay.
    panel->setAutotakeFormatEnabled(false);
    panel->setFilePath(nullptr);
    prepare();
    // The same arrangement with auto-take off gives no proposal, so the path above came from
    // auto-take and not from the run as such.
    EXPECT_EQ(panel->getFilePath(), nullptr);
}

// The ending ".hrmv.aif" takes 9 of the 27 characters and stays whole, so 18 of the 36 letters are
// left. Without shortening, the name would have 36 + 9 = 45 characters.
TEST_F(AutoTakeTest, ALongNameIsShortenedToTwentySevenCharacters)
{
    const std::string name = std::string(36, 'a') + ".aif";
    ASSERT_EQ(name.size(), 40u);
    takeFile(name);
    panel->setAutotakeFormatEnabled(true);
    prepare();
    ASSERT_TRUE(panel->getFilePath());
    const std::string proposed = text(panel->getFilePath()->getLastPathComponent());
    EXPECT_EQ(proposed.size(), 27u) << proposed;
    EXPECT_EQ(proposed.substr(proposed.size() - 9), ".hrmv.aif");
}

} // namespace
} // namespace exporttest
