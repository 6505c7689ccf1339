// Recorded files become notes of a track's melody at the time they were
// recorded; and an unquantised melody's MIDI events carry pitch bends and
// envelope values when its settings ask for them. The recordings here are
// analysed by the test (a steady 441 Hz tone), so nothing is detected.
#include "Resynthesis/WaveSegmentTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

class TrackRecordingTest : public WaveSegmentTest {
protected:
    void SetUp() override
    {
        WaveSegmentTest::SetUp();
        arrangement = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
        arrangement->createUndoManager();
        KTRef<QVTrack> made = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
        made->createEmptyMelody();
        arrangement->insertTrackAtIndex(made.get(), 0);
        track = made.get();
        // Two notes of a second each, onsets 50 ms in.
        wave = makeWave(2.0, true, "take.wav");
        addNote(wave, 0.0, 0.05, 1.0, 6000);
        addNote(wave, 1.0, 1.05, 2.0, 6200);
    }
    void TearDown() override
    {
        arrangement->disposeTracks();
        arrangement = KTRef<QVArrangement>();
        WaveSegmentTest::TearDown();
    }
    // The recorded file with its recording time, as the mixer hands it out.
    KTSoundFile* recorded(KTAudioTimeStamp* stamp)
    {
        KTSoundFile* file = wave->getSoundFile();
        if (stamp)
            file->getUserInfo()->setObjectForKey(stamp, KTSTR("recordingTime"));
        else
            file->getUserInfo()->removeObjectForKey(KTSTR("recordingTime"));
        return file;
    }
    static KTAudioTimeStamp* stamp() { return static_cast<KTAudioTimeStamp*>(KTNewObject<KTAudioTimeStamp>()->autorelease()); }
    QVMelodyNote* melodyNote(int i) { return static_cast<QVMelodyNote*>(track->getMelody()->melodyNotes()->getObjectAtIndex(i)); }

    KTRef<QVArrangement> arrangement;
    QVTrack* track = nullptr;
    AnalysedWave* wave = nullptr;
};

TEST_F(TrackRecordingTest, AFileGoesWhereItsRecordingTimeSays)
{
    KTAudioTimeStamp* first = stamp();
    first->setSystemTime(100);
    first->setSongTime(1.0);
    struct Case {
        const char* name;
        KTAudioTimeStamp* stamp;
        double anchor; // of the first note in the melody, < 0 when skipped
        const char* log;
    };
    KTAudioTimeStamp* bySong = stamp();
    bySong->setSongTime(3.0);
    KTAudioTimeStamp* byBeat = stamp();
    byBeat->setBeat(8); // 4 s at 120
    KTAudioTimeStamp* bySystem = stamp();
    bySystem->setSystemTime(101.5);
    KTAudioTimeStamp* noTime = stamp();
    const Case cases[] = {
        {"song time", bySong, 3.05, ""},
        {"beat", byBeat, 4.05, ""},
        {"system time", bySystem, 2.55, "Recoding system time is not available. Inserting the sound file will ignore latencies."},
        {"nothing valid", noTime, -1, "Cannot insert audio file. No recording time stamp available."},
        {"no stamp", nullptr, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        track->getMelody()->deleteAllNotes();
        LogLines log;
        const bool inserted = track->insertRecordedSoundFile(recorded(c.stamp), first, nullptr, 1.0, 1536, false);
        EXPECT_EQ(inserted, c.anchor >= 0);
        EXPECT_EQ(log.lines.empty() ? std::string() : log.lines.back(), c.log);
        if (c.anchor < 0) {
            EXPECT_EQ(track->getMelody()->melodyNotes()->getCount(), 0);
            continue;
        }
        ASSERT_EQ(track->getMelody()->melodyNotes()->getCount(), 2);
        EXPECT_NEAR(melodyNote(0)->timeAnchorInMelody(), c.anchor, 1e-6);
        EXPECT_NEAR(melodyNote(1)->timeAnchorInMelody(), c.anchor + 1.0, 1e-6);
        // Score positions on the eighth-note grid (1536 quanta = a quarter second).
        EXPECT_EQ(melodyNote(0)->getCurrentScoreNotePositionQuanta() % 1536, 0);
        EXPECT_NEAR(arrangement->getTimeTrack()->getTimeForQuanta(melodyNote(0)->getCurrentScoreNotePositionQuanta()), c.anchor, 0.125);
    }
}

TEST_F(TrackRecordingTest, TheRecordingCanSetTheTempoWhereItSounds)
{
    QVTimeTrack* own = wave->getTimeTrack();
    own->setTempo(own->getFirstTimeDefinition(), 90, false);
    KTAudioTimeStamp* at = stamp();
    at->setSongTime(2.0);
    ASSERT_TRUE(track->insertRecordedSoundFile(recorded(at), nullptr, nullptr, 1.0, 0, true));
    QVTimeTrack* map = arrangement->getTimeTrack();
    EXPECT_NEAR(map->getTempoAtTime(2.5), 90, 1e-9);
    // The recording's own beat origin now lies where the recording starts.
    EXPECT_NEAR(map->getSongTimeForBeat(0), 2.0 + own->getSongTimeForBeat(0), 1e-9);
}

TEST_F(TrackRecordingTest, OnlyTheNotesInsideThePunchRangeAreInserted)
{
    // A head cut of a second: the recording's second note sounds at the
    // song time given.
    ASSERT_NE(track->getMelody()->insertRecordedSoundAtPathAtPosition(wave->getSoundFilePath(), 5.0, 1.0, 1.0, 1536, false), nullptr);
    ASSERT_EQ(track->getMelody()->melodyNotes()->getCount(), 1);
    EXPECT_NEAR(melodyNote(0)->timeAnchorInMelody(), 5.05, 1e-6);
    // It is the recording's second note; being the range's first and last,
    // its pitch is taken from the recording again (a steady 6903.9 cents).
    EXPECT_NEAR(melodyNote(0)->timeAnchorInSourceWave(), 1.05, 1e-6);
    EXPECT_NEAR(melodyNote(0)->originalPitchCenter(), 6903.9, 1e-2);
    EXPECT_EQ(track->getMelody()->insertRecordedSoundAtPathAtPosition(KTFilePathForSystemPath(path("absent.wav").c_str()), 0, 1, 0, 1536, false), nullptr);
}

// A dropped analysed file played at 60 beats a minute into an arrangement at
// 120: with adaptation to the tempo its notes keep their beats, not their seconds.
TEST_F(TrackRecordingTest, ADroppedAnalysedFileKeepsItsBeatsWhenAdaptedToTheTempo)
{
    QVTimeTrack* own = wave->getTimeTrack();
    own->setTempo(own->getFirstTimeDefinition(), 60, false);
    ASSERT_NEAR(arrangement->getTimeTrack()->getTempoAtTime(2.0), 120, 1e-9);
    struct Case {
        const char* name;
        int tempoQuanta;
        bool detected;
        double first, second, end;
    };
    for (const Case& c : {Case{"adapted", 3072, true, 2.025, 2.525, 3.0}, Case{"no adaptation", 0, true, 2.05, 3.05, 4.0},
             Case{"detected on the spot", 3072, false, 2.05, 3.05, 4.0}}) {
        SCOPED_TRACE(c.name);
        track->getMelody()->deleteAllNotes();
        KTList* notes = track->getMelody()->insertSoundAtPathAtPosition(wave->getSoundFilePath(), 2.0, 2.0, 0, c.tempoQuanta, c.detected, 1536);
        ASSERT_NE(notes, nullptr);
        ASSERT_EQ(notes->getCount(), 2);
        EXPECT_NEAR(melodyNote(0)->timeAnchorInMelody(), c.first, 1e-3);
        EXPECT_NEAR(melodyNote(1)->timeAnchorInMelody(), c.second, 1e-3);
        EXPECT_NEAR(melodyNote(1)->externalTimeEnd(), c.end, 1e-3);
        EXPECT_NEAR(arrangement->getTimeTrack()->getTimeForQuanta(melodyNote(1)->getCurrentScoreNotePositionQuanta()), c.second, 0.125);
    }
}

//==============================================================================
// Pitch bends and envelope values

// "status data1 data2" of each event in order.
std::vector<std::string> describePackets(KTList* packets)
{
    std::vector<std::string> lines;
    for (int i = 0; packets && i < packets->getCount(); ++i) {
        KTList* events = static_cast<KTMidiEventPacket*>(packets->getObjectAtIndex(i))->getEvents();
        for (int k = 0; events && k < events->getCount(); ++k) {
            const uint8_t* b = static_cast<KTMidiEvent*>(events->getObjectAtIndex(k))->getBytes();
            char line[32];
            std::snprintf(line, sizeof line, "%02X %d %d", b[0], b[1], b[2]);
            lines.emplace_back(line);
        }
    }
    return lines;
}

std::vector<std::string> startingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

TEST_F(TrackRecordingTest, BendsAndEnvelopeValuesLeadAndFollowTheNote)
{
    // The first note (A, 6903.9 cents) rises by 50 cents halfway; the second
    // stays there.
    wave->getNotes()->removeAllObjects();
    addNote(wave, 0.0, 0.0, 1.0, 6903.9f);
    addNote(wave, 1.0, 1.0, 2.0, 6953.9f);
    fillTable(wave->origCent(), [](int k) { return k < 220 ? 6903.9f : 6953.9f; });
    QVMelody* melody = makeSegmentInMelody(wave)->getMelody();
    // Its time map is the arrangement's.
    KTRef<QVTrack> other = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
    other->setMelody(melody);
    arrangement->insertTrackAtIndex(other.get(), 1);

    std::vector<std::string> plain = describePackets(melody->getMidiEvents(0, -1));
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_EQ(plain[0].substr(0, 5), "90 69");
    EXPECT_EQ(plain[1], "80 69 64");
    EXPECT_EQ(plain[2].substr(0, 5), "90 70");

    melody->setShouldUsePitchBend(true);
    melody->setPitchBendRange(2);
    melody->setShouldUseEnvelope(true);
    std::vector<std::string> lines = describePackets(melody->getMidiEvents(0, -1));
    ASSERT_GE(lines.size(), 6u);
    // 3.9 cents above A: 8192 + 160 = 8352, sent as LSB 32, MSB 65, one
    // frame ahead of the note-on together with the envelope controller.
    EXPECT_EQ(lines[0], "E0 32 65");
    EXPECT_EQ(lines[1].substr(0, 5), "B0 11");
    EXPECT_EQ(lines[2].substr(0, 5), "90 69");
    const auto off = std::find(lines.begin(), lines.end(), "80 69 64");
    ASSERT_NE(off, lines.end());
    std::vector<std::string> first(lines.begin(), off);
    // Where the pitch moves, bends follow, each at least 5 cents' worth
    // (205 units at a range of 2 semitones) away from the one sent before.
    std::vector<std::string> bends = startingWith(first, "E0");
    ASSERT_GE(bends.size(), 2u);
    int previous = -1;
    for (const std::string& bend : bends) {
        int lsb = 0, msb = 0;
        ASSERT_EQ(std::sscanf(bend.c_str(), "E0 %d %d", &lsb, &msb), 2);
        const int value = msb * 128 + lsb;
        if (previous >= 0) {
            EXPECT_GE(std::abs(value - previous), 205) << bend;
        }
        previous = value;
    }
    // The second note, on B flat, starts 46.1 cents below it (6304) and holds
    // its pitch and level: nothing is sent along it.
    std::vector<std::string> second(off + 1, lines.end());
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[0], "E0 32 49");
    EXPECT_EQ(second[1].substr(0, 5), "B0 11");
    EXPECT_EQ(second[2].substr(0, 5), "90 70");
    EXPECT_EQ(second[3], "80 70 64");
}

} // namespace
