// The sound-file region panel over WAVE files the tests write with their
// regions (cue points with lengths and labels, and broadcast data for a user
// time), run modally on the headless loop with scripted steps: the regions it
// lists and the times it shows and reports, when it has nothing to ask, and
// the copies it writes (their frames, their length, where they go).
#include "KTAudioUITestSupport.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/UserInterface/Panels/KTSoundFileRegionPanel.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <stdlib.h>

namespace {

// Start and length count frames, not bytes or seconds, so in a 44100 Hz file {22050, 11025, ""}
// runs from 0.5 s to 0.75 s.
struct TestRegion {
    uint32_t start;
    uint32_t length;
    std::string name; // none when empty
};

// 16-bit sample i of channel c: different in every frame and channel.
int16_t sampleAt(int64_t i, int c) { return int16_t(((i * 37 + c * 1013) % 20001) - 10000); }

// A WAVE file of 16-bit frames with cue regions and, when given, broadcast
// data carrying a user time.
class WaveWriter {
public:
    void id(const char* text) { bytes.append(text, 4); }
    // Low byte first, as RIFF wants: 44100 is 0xAC44 and goes out as 44 AC. Bits above the
    // sixteenth are dropped.
    void u16(uint32_t v) { bytes.push_back(char(v)), bytes.push_back(char(v >> 8)); }
    void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    // The size field holds the body's true length, without the pad byte that keeps the next chunk
    // on an even offset. A label chunk for "Tail" has 4 + 4 + 1 = 9 bytes: it says 9 and takes up
    // 10.
    void chunk(const char* name, const std::string& body)
    {
        id(name);
        u32(uint32_t(body.size()));
        bytes += body;
        if (body.size() & 1)
            bytes.push_back(0);
    }
    std::string bytes;
};

// Collects the chunks in a body first, because the RIFF header in front needs their total size.
// Regions get cue ids counted from 1 in the order given.
void writeWave(const std::filesystem::path& path, int frames, int channels, const std::vector<TestRegion>& regions,
    std::optional<uint64_t> userTime = std::nullopt)
{
    WaveWriter body;
    WaveWriter fmt;
    // The byte rate and the frame size follow from the channel count: stereo gives 44100 * 2 * 2 =
    // 176400 bytes a second and 4 bytes a frame.
    fmt.u16(1), fmt.u16(uint32_t(channels)), fmt.u32(44100), fmt.u32(44100 * uint32_t(channels) * 2);
    fmt.u16(uint32_t(channels) * 2), fmt.u16(16);
    body.chunk("fmt ", fmt.bytes);
    WaveWriter data;
    // Frames are interleaved: the samples of all channels for frame 0, then those for frame 1.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data.u16(uint16_t(sampleAt(i, c)));
    body.chunk("data", data.bytes);
    // A user time of 0 still writes the chunk; only an absent one leaves it out. The tests rely on
    // the difference.
    if (userTime) {
        std::string bext(602, '\0');
        // The time reference of the broadcast chunk starts at byte 338, low byte first: 4410 is
        // 0x113A and is stored as 3A 11 and six zeros.
        for (int i = 0; i < 8; ++i)
            bext[size_t(338 + i)] = char(*userTime >> (8 * i));
        body.chunk("bext", bext);
    }
    if (!regions.empty()) {
        WaveWriter cue, list;
        cue.u32(uint32_t(regions.size()));
        // The list's type has to stand before its sub-chunks, so it is written ahead of the loop.
        list.id("adtl");
        for (size_t r = 0; r < regions.size(); ++r) {
            // The start frame goes into the last field, the sample offset within the data chunk. A
            // cue point has no length, which is why each region also needs the ltxt chunk below.
            cue.u32(uint32_t(r + 1)), cue.u32(0), cue.id("data"), cue.u32(0), cue.u32(0), cue.u32(regions[r].start);
            WaveWriter ltxt;
            // Repeats the cue id, which is what ties this length to its cue point; the label chunk
            // does the same.
            ltxt.u32(uint32_t(r + 1)), ltxt.u32(regions[r].length), ltxt.id("rgn "), ltxt.u16(0), ltxt.u16(0), ltxt.u16(0),
                ltxt.u16(0);
            list.chunk("ltxt", ltxt.bytes);
            // An unnamed region gets no label chunk at all, so the panel has to make up a title
            // such as "Region 2".
            if (!regions[r].name.empty()) {
                WaveWriter labl;
                labl.u32(uint32_t(r + 1));
                // The terminating zero belongs to the label and counts in the chunk's size.
                labl.bytes += regions[r].name + '\0';
                list.chunk("labl", labl.bytes);
            }
        }
        body.chunk("cue ", cue.bytes);
        body.chunk("LIST", list.bytes);
    }
    WaveWriter riff;
    riff.id("RIFF");
    // The RIFF size counts the "WAVE" id (4 bytes) and the chunks, but not the first 8 bytes of
    // the file.
    riff.u32(uint32_t(body.bytes.size() + 4));
    riff.id("WAVE");
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // the function returns.
    std::ofstream(path, std::ios::binary) << riff.bytes << body.bytes;
}

// A missing control and a control without a string both read as empty, so callers can compare
// without null checks.
std::string text(KTControl* control)
{
    KTString* value = control ? control->getStringValue() : nullptr;
    return value ? value->getCString() : "";
}

class KTSoundFileRegionPanelTest : public AudioUserInterfaceTest {
protected:
    void SetUp() override
    {
        AudioUserInterfaceTest::SetUp();
        char pattern[] = "/tmp/zephra-region-panel-XXXXXX";
        // mkdtemp fills in the X's in place, so the pattern must be a writable array. Each test
        // gets a folder of its own.
        folder = mkdtemp(pattern);
        panel = KTRef<KTSoundFileRegionPanel>::adopt(KTSoundFileRegionPanel::getSoundFileRegionPanel());
    }
    // Closes and lets go of the panel before its files are removed and the base fixture is torn
    // down. The error code overload keeps a failed removal from throwing.
    void TearDown() override
    {
        panel->close();
        panel = KTRef<KTSoundFileRegionPanel>();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        AudioUserInterfaceTest::TearDown();
    }
    // A file that does not open is recorded as a failure, but the test goes on and gets null.
    KTSoundFile* open(const std::string& name)
    {
        KTSoundFile* file = KTSoundFile::createWithContentsOfFile(
            KTFilePathForSystemPath((folder / name).c_str()));
        EXPECT_NE(file, nullptr) << name;
        return file;
    }
    // The outlets by their names in the definition.
    KTControl* outlet(const char* name) { return KTCast<KTControl>(panel->getValueForKey(KTString::createWithCString(name))); }
    KTPopUpButton* regionsPopUp() { return KTCast<KTPopUpButton>(outlet("rangePullDownButton")); }
    void send(const char* action) { panel->handleAction(KTAction::createWithName(KTString::createWithCString(action))); }
    // The selection is set before the action goes out, so that the panel handles the action with
    // the new choice in place.
    void chooseRegion(int index)
    {
        regionsPopUp()->setSelectedIndex(index);
        send("KTSoundFileChooseRegionAction");
    }
    // The matrix holds 0 for the whole file and 1 for the region. It sends the same action as the
    // pop-up button, so the panel tells the cases apart by the controls' values.
    void chooseWholeFile(bool whole)
    {
        outlet("openMatrix")->setIntValue(whole ? 0 : 1);
        send("KTSoundFileChooseRegionAction");
    }
    // Runs the panel with the steps played inside its modal loop.
    int run(KTSoundFile* file, std::function<void()> steps)
    {
        // Queued before the modal call, which does not return until something ends its loop. The
        // steps therefore finish with performOK (answer 0) or performCancel (answer 1).
        headless()->queueModalStep(std::move(steps));
        return panel->runModalForFile(file);
    }
    // Returns samples by channel, then by frame, the layout of sourceFrames, so that the two
    // compare directly.
    std::vector<std::vector<int16_t>> readFrames(KTFilePath* path)
    {
        KTSoundFile* file = KTSoundFile::createWithContentsOfFile(path);
        EXPECT_NE(file, nullptr);
        std::vector<std::vector<int16_t>> channels;
        if (!file)
            return channels;
        std::vector<std::vector<float>> samples(size_t(file->getChannelCount()), std::vector<float>(size_t(file->getSampleCount())));
        std::vector<float*> pointers;
        // The file fills one buffer per channel through this array of pointers. The buffers are
        // already at full size, so the pointers stay valid.
        for (auto& channel : samples)
            pointers.push_back(channel.data());
        file->getSamplesForRange(pointers.data(), 0, int(file->getSampleCount()));
        for (auto& channel : samples) {
            channels.emplace_back();
            // Undoes the scaling to float: -10000 reads as -0.30517578125, and times 32768 gives
            // -10000 again. sampleAt stays within -10000 to 10000, so nothing overflows.
            for (float value : channel)
                channels.back().push_back(int16_t(std::lround(value * 32768.0f)));
        }
        return channels;
    }
    // Computes the frames from start up to but not including stop with sampleAt, without reading
    // the source file, so an error in reading cannot hide in both sides of a comparison.
    std::vector<std::vector<int16_t>> sourceFrames(int channels, int64_t start, int64_t stop)
    {
        std::vector<std::vector<int16_t>> expected(static_cast<size_t>(channels));
        for (int c = 0; c < channels; ++c)
            for (int64_t i = start; i < stop; ++i)
                expected[size_t(c)].push_back(sampleAt(i, c));
        return expected;
    }

    std::filesystem::path folder;
    KTRef<KTSoundFileRegionPanel> panel;
};

TEST_F(KTSoundFileRegionPanelTest, TheRegionsAreListedAndTheChosenOnesTimesShownAndReported)
{
    // The later region is written first, so the list must follow the order in the file and not the
    // start times.
    writeWave(folder / "Take.wav", 3 * 44100, 1, {{44100, 44100, "Verse"}, {22050, 11025, ""}});
    KTSoundFile* file = open("Take.wav");
    const int answer = run(file, [&] {
        ASSERT_TRUE(panel->getWindow()->isVisible());
        ASSERT_EQ(regionsPopUp()->getItemCount(), 2);
        EXPECT_STREQ(regionsPopUp()->getItemTitleAtIndex(0)->getCString(), "Verse");
        EXPECT_STREQ(regionsPopUp()->getItemTitleAtIndex(1)->getCString(), "Region 2");
        EXPECT_EQ(text(outlet("rangeStartField")), "0:1.000000");
        EXPECT_EQ(text(outlet("rangeEndField")), "0:2.000000");
        EXPECT_EQ(text(outlet("userTimeField")), "") << "a region without a user time";
        chooseRegion(1);
        EXPECT_EQ(text(outlet("rangeStartField")), "0:0.500000");
        EXPECT_EQ(text(outlet("rangeEndField")), "0:0.750000");
        chooseWholeFile(true);
        EXPECT_FALSE(regionsPopUp()->isEnabled());
        // The end is the file's own length, 132300 frames or 3 s, not the end of a region.
        EXPECT_EQ(text(outlet("rangeEndField")), "0:3.000000");
        chooseWholeFile(false);
        EXPECT_TRUE(regionsPopUp()->isEnabled());
        // Region 1 was chosen last, so "Verse" has to be picked again for the times checked after
        // the run.
        chooseRegion(0);
        send("performOK");
    });
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(panel->getWindow()->isVisible());
    ASSERT_NE(panel->getRegionStartTime(), nullptr);
    ASSERT_NE(panel->getRegionEndTime(), nullptr);
    EXPECT_EQ(panel->getRegionStartTime()->getSampleIndex(), 44100u);
    EXPECT_DOUBLE_EQ(panel->getRegionStartTime()->getSongTime(), 1.0);
    // The end is the first frame after the region: 44100 + 44100 = 88200.
    EXPECT_EQ(panel->getRegionEndTime()->getSampleIndex(), 88200u);
    // The start time is the region's user time, which this file lacks; the region's position in
    // the file is reported separately.
    EXPECT_EQ(panel->getStartTime(), nullptr);
    EXPECT_FALSE(panel->createdCopy());

    // Minutes are whole, seconds the rest.
    EXPECT_STREQ(panel->getTimeStringForSampleIndex(44100 * 75 + 22050)->getCString(), "1:15.500000");
}

TEST_F(KTSoundFileRegionPanelTest, TheWholeFileAndCancelReportNoTimes)
{
    // The broadcast data's region comes first and carries the user time.
    writeWave(folder / "Take.wav", 44100, 2, {{100, 200, "Hit"}}, 4410);
    KTSoundFile* file = open("Take.wav");
    EXPECT_EQ(run(file, [&] {
        EXPECT_EQ(text(outlet("userTimeField")), "0:0.100000");
        // Gives up the region with its user time, so all three times must be null although OK was
        // pressed.
        chooseWholeFile(true);
        send("performOK");
    }),
        0);
    EXPECT_EQ(panel->getStartTime(), nullptr);
    EXPECT_EQ(panel->getRegionStartTime(), nullptr);
    EXPECT_EQ(panel->getRegionEndTime(), nullptr);

    // A run forgets the last one: the user time of the first region, then Cancel.
    EXPECT_EQ(run(file, [&] {
        // Set explicitly because the run before chose the whole file on the same panel.
        chooseWholeFile(false);
        chooseRegion(0);
        send("performOK");
    }),
        0);
    ASSERT_NE(panel->getStartTime(), nullptr);
    // The user time as stored, 4410, and not the region's position in the file.
    EXPECT_EQ(panel->getStartTime()->getSampleIndex(), 4410u);
    EXPECT_EQ(run(file, [&] { send("performCancel"); }), 1);
    // Cancel must also clear what the OK before it reported, or a caller would take old times for
    // new ones.
    EXPECT_EQ(panel->getStartTime(), nullptr);
    EXPECT_EQ(panel->getRegionStartTime(), nullptr);
}

TEST_F(KTSoundFileRegionPanelTest, AFileWithNothingToChooseAnswersMinusOneWithoutAWindow)
{
    writeWave(folder / "Plain.wav", 1000, 1, {});
    // Broadcast data with user time 0 adds nothing to the whole file, so it counts as nothing to
    // choose.
    writeWave(folder / "Stamped.wav", 1000, 1, {}, 0);
    writeWave(folder / "Later.wav", 1000, 1, {}, 500);
    for (const char* name : {"Plain.wav", "Stamped.wav"}) {
        SCOPED_TRACE(name);
        // No steps are queued here, so a modal loop would have nothing to end it; the answer has
        // to come before one starts.
        EXPECT_EQ(panel->runModalForFile(open(name)), -1);
        EXPECT_FALSE(panel->getWindow()->isVisible());
    }
    EXPECT_EQ(headless()->getUnstoppedModalLoopCount(), 0);
    // One region at frame 0 with another user time is a choice.
    EXPECT_EQ(run(open("Later.wav"), [&] { send("performCancel"); }), 1);
}

TEST_F(KTSoundFileRegionPanelTest, ACopyHoldsExactlyTheRegionsFramesBesideTheSource)
{
    panel->setCreatesCopyOfSelectedRegion(true);
    KTList* choices = outlet("openMatrix")->getSubviews();
    ASSERT_EQ(choices->getCount(), 2);
    EXPECT_STREQ(static_cast<KTControl*>(choices->getObjectAtIndex(0))->getTitle()->getCString(), "Open original file (edit destructively)");
    EXPECT_STREQ(static_cast<KTControl*>(choices->getObjectAtIndex(1))->getTitle()->getCString(), "Create new file by copy:");

    // The file has 132300 frames, and "Tail" asks for 130000 to 230000, so its copy keeps only the
    // last 2300.
    writeWave(folder / "Take.wav", 3 * 44100, 2,
        {{44100, 44100, "Verse"}, {1000, 3500, ""}, {0, 50, "../x"}, {130000, 100000, "Tail"}});
    KTSoundFile* file = open("Take.wav");
    struct Case {
        int region;
        int64_t start, stop;
    } cases[] = {
        {0, 44100, 88200},     // one second
        {1, 1000, 4500},       // no multiple of the block
        {2, 0, 50},            // a name that climbs out of the folder
        {3, 130000, 3 * 44100}, // past the end: up to the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        // Only the region is chosen, not the matrix: with copying on, the panel must start out on
        // the copy choice.
        ASSERT_EQ(run(file, [&] {
            chooseRegion(c.region);
            send("performOK");
        }),
            0);
        ASSERT_TRUE(panel->createdCopy());
        KTFilePath* copy = panel->getNewFilePath();
        ASSERT_NE(copy, nullptr);
        // Both channels go into one file, so there is no second path.
        EXPECT_EQ(panel->getNewComplementaryFilePath(), nullptr);
        const std::filesystem::path written = copy->getPosixPath()->getCString();
        // Comparing the parent folder catches a region name such as "../x" being used as a path.
        EXPECT_EQ(written.parent_path(), folder) << written;
        EXPECT_NE(written.filename().string().find("copy"), std::string::npos) << written;
        // Seconds worked out from the frames written: 3500 frames last 3500 / 44100, about 0.079
        // s.
        EXPECT_DOUBLE_EQ(panel->getDuration(), double(c.stop - c.start) / 44100.0);
        EXPECT_EQ(readFrames(copy), sourceFrames(2, c.start, c.stop));
    }

    // Editing the source itself copies nothing.
    const auto before = std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
    EXPECT_EQ(run(file, [&] {
        chooseWholeFile(true);
        send("performOK");
    }),
        0);
    EXPECT_FALSE(panel->createdCopy());
    // The same number of folder entries as before shows that no file was written on the side.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), before);
}

TEST_F(KTSoundFileRegionPanelTest, ARegionNameBecomesOneFileName)
{
    struct Case {
        const char* name;
        const char* fileName;
    } cases[] = {
        {"Verse", "Verse"}, {"../x", ".._x"}, {"a/b/c", "a_b_c"}, {"", "Region 3"}, {".", "Region 3"}, {"..", "Region 3"},
    };
    // Each slash becomes an underscore, while dots stay if the name has other characters. Empty,
    // "." and ".." cannot name a file, so they fall back to the region's number.
    for (const Case& c : cases)
        EXPECT_STREQ(KTSoundFileRegionPanel::getFileNameForRegionName(KTString::createWithCString(c.name), 3)->getCString(),
            c.fileName)
            << c.name;
    EXPECT_STREQ(KTSoundFileRegionPanel::getFileNameForRegionName(nullptr, 2)->getCString(), "Region 2");
    // Built with an explicit length, since a C string would end at the zero and lose the "b".
    const unsigned short withNul[] = {'a', 0, 'b'};
    EXPECT_STREQ(KTSoundFileRegionPanel::getFileNameForRegionName(KTString::createWithCharacters(withNul, 3), 1)->getCString(), "a_b");

    EXPECT_STREQ(KTSoundFileRegionPanel::getAlternateNameExtension()->getCString(), "copy");
    KTSoundFileRegionPanel::setAlternateNameExtension(KTSTR("part"));
    EXPECT_STREQ(KTSoundFileRegionPanel::getAlternateNameExtension()->getCString(), "part");
    // The extension is static and would outlast this test, so the custom one is taken away again.
    KTSoundFileRegionPanel::setAlternateNameExtension(nullptr);
}

} // namespace
