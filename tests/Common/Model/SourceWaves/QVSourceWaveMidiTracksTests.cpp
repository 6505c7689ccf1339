// A source wave's detected notes as MIDI tracks: the tempo track and the
// notes placed on their score positions, their anchors and their exact spans,
// relative to the bar of the first note. The wave's time map is the default
// 4/4 at 120, so a second is 6144 quanta.
#include "SourceWaveFixtures.h"

#include "Common/Model/Arrangement/QVMidiEvent.h"

#include <sstream>

namespace {

struct NoteSpec {
    double start, anchor, end;
    float pitch;
    int score;
    bool silent = false;
};

// "time:on|off:key" for each plain event of a track.
std::string describe(KTList* track)
{
    std::ostringstream out;
    for (int i = 0; i < track->getCount(); ++i) {
        auto* event = static_cast<QVMidiEvent*>(track->getObjectAtIndex(i));
        out << (i ? " " : "") << event->getTimeQuanta() << ":" << ((event->getByte1() & 0xF0) == 0x90 ? "on" : "off") << ":"
            << int(event->getByte2());
        EXPECT_EQ(event->getByte3(), 64);
        EXPECT_EQ(event->getChannel(), 0);
    }
    return out.str();
}

class SourceWaveMidiTracksTest : public SourceWaveTest {
protected:
    void SetUp() override
    {
        SourceWaveTest::SetUp();
        wave = decodeLayout(27, Analysis(), writeSound("take.wav", 1, 44100));
        wave->setNotesHaveTonalMeaning(true);
    }

    void setNotes(const std::vector<NoteSpec>& specs)
    {
        KTList* notes = wave->getNotes();
        notes->removeAllObjects();
        for (const NoteSpec& s : specs) {
            KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
            note->initWithValues(s.start, s.anchor, s.end, s.pitch);
            note->setContainingSourceWave(wave.get());
            note->setOrigScoreNotePositionQuanta(s.score, nullptr, false);
            if (s.silent)
                note->setSilence(true);
            notes->addObject(note.get());
        }
    }
    QVMelodyNote* note(int i) { return static_cast<QVMelodyNote*>(wave->getNotes()->getObjectAtIndex(i)); }

    KTList* tracks(bool groupAsOne = true, double* start = nullptr)
    {
        double ignored = -1;
        return wave->getNotesAsMidiTracks(start ? start : &ignored, groupAsOne);
    }
    std::string track(int index, bool groupAsOne = true)
    {
        KTList* all = tracks(groupAsOne);
        if (!all)
            return "none";
        return describe(static_cast<KTList*>(all->getObjectAtIndex(index)));
    }

    KTRef<QVSourceWave> wave;
};

TEST_F(SourceWaveMidiTracksTest, TheSameNotesArePlacedOnTheirScoreTheirAnchorsAndTheirSpans)
{
    setNotes({{0.0, 0.05, 0.25, 6000, 0}, {0.25, 0.26, 0.5, 6200, 1536}});
    double start = -1;
    KTList* all = tracks(true, &start);
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->getCount(), 4);
    EXPECT_EQ(start, 0);
    // The last note lasts whole sixteenths up to its end: 3072 - 1536.
    EXPECT_EQ(describe(static_cast<KTList*>(all->getObjectAtIndex(1))), "0:on:60 1536:off:60 1536:on:62 3072:off:62");
    EXPECT_EQ(describe(static_cast<KTList*>(all->getObjectAtIndex(2))), "307:on:60 1597:off:60 1597:on:62 3072:off:62");
    EXPECT_EQ(describe(static_cast<KTList*>(all->getObjectAtIndex(3))), "0:on:60 1536:off:60 1536:on:62 3072:off:62");

    // The tempo track: signature, tempo and, for the definition file, the key
    // (C major: 0 sharps, so it sorts first at time 0).
    KTList* tempo = static_cast<KTList*>(all->getObjectAtIndex(0));
    std::vector<int> types;
    for (int i = 0; i < tempo->getCount(); ++i)
        types.push_back(static_cast<QVMidiEvent*>(tempo->getObjectAtIndex(i))->getEventType());
    EXPECT_EQ(types, (std::vector<int>{QVMidiEvent::keySignatureEventType, QVMidiEvent::timeSignatureEventType,
                         QVMidiEvent::tempoEventType}));
}

TEST_F(SourceWaveMidiTracksTest, ALastNoteShorterThanASixteenthStillLastsOne)
{
    setNotes({{0.0, 0.0, 0.05, 6000, 0}});
    EXPECT_EQ(track(1), "0:on:60 768:off:60");
}

TEST_F(SourceWaveMidiTracksTest, WithoutTonalMeaningEveryNoteIsMiddleC)
{
    setNotes({{0.0, 0.0, 0.25, 7100, 0}, {0.25, 0.25, 0.5, 4000, 1536}});
    wave->setNotesHaveTonalMeaning(false);
    EXPECT_EQ(track(3), "0:on:60 1536:off:60 1536:on:60 3072:off:60");
}

TEST_F(SourceWaveMidiTracksTest, PositionsCountFromTheBarOfTheFirstNote)
{
    // The first note sits on the second bar's score position, so the origin
    // is 12288 quanta (2 s). Its own span ends before that: no events. The
    // second starts before the origin but ends after it: it starts at 0.
    setNotes({{0.0, 0.05, 0.25, 6000, 12288}, {1.9, 2.1, 2.5, 6200, 12288 + 768}});
    double start = -1;
    KTList* all = tracks(true, &start);
    ASSERT_NE(all, nullptr);
    EXPECT_DOUBLE_EQ(start, 2.0);
    EXPECT_EQ(describe(static_cast<KTList*>(all->getObjectAtIndex(3))), "0:on:62 3072:off:62");
    EXPECT_EQ(describe(static_cast<KTList*>(all->getObjectAtIndex(2))), "614:on:62 3072:off:62");
}

TEST_F(SourceWaveMidiTracksTest, AGroupCountsAsOneNoteKeyedByItsMainNote)
{
    setNotes({{0.0, 0.0, 0.1, 6000, 0}, {0.1, 0.1, 0.2, 6400, 768}, {0.2, 0.2, 0.3, 6700, 1536}, {0.3, 0.3, 0.5, 7200, 2304}});
    note(0)->setIsGroupedWithNextNote(true);
    note(1)->setIsGroupedWithNextNote(true);
    note(1)->setGroupMainNote(true);
    EXPECT_EQ(track(1, true), "0:on:64 2304:off:64 2304:on:72 3072:off:72");
    EXPECT_EQ(track(3, true), "0:on:64 1843:off:64 1843:on:72 3072:off:72");
    EXPECT_EQ(track(1, false), "0:on:60 768:off:60 768:on:64 1536:off:64 1536:on:67 2304:off:67 2304:on:72 3072:off:72");
}

TEST_F(SourceWaveMidiTracksTest, SilenceMakesNoEventsButEndsThePreviousNote)
{
    setNotes({{0.0, 0.0, 0.25, 6000, 0}, {0.25, 0.25, 0.5, 0, 1536, true}});
    EXPECT_EQ(track(1), "0:on:60 1536:off:60");
    setNotes({{0.0, 0.0, 0.5, 0, 0, true}});
    EXPECT_EQ(tracks(), nullptr);
}

TEST_F(SourceWaveMidiTracksTest, AnUndetectedWaveGivesNoTracks)
{
    KTRef<QVSourceWave> undetected = openWave(writeSound("other.wav", 1, 4410));
    double start = -1;
    EXPECT_EQ(undetected->getNotesAsMidiTracks(&start, true), nullptr);
    EXPECT_EQ(start, 0);
}

TEST_F(SourceWaveMidiTracksTest, AKeyBeyondTheMidiRangeStaysADataByte)
{
    setNotes({{0.0, 0.0, 0.25, 13000, 0}});
    EXPECT_EQ(track(1), "0:on:127 1536:off:127");
}

TEST_F(SourceWaveMidiTracksTest, OriginalScorePositionsAreFoundOnTheGridAsked)
{
    // An onset 0.1 s (614 quanta) in: on the eighth grid that is the start,
    // on the sixteenth grid the second sixteenth.
    setNotes({{0.0, 0.1, 0.5, 6000, 5000}, {0.5, 0.5, 1.0, 6200, 5000}});
    wave->findOriginalScoreNotePositions(nullptr, 1536);
    EXPECT_EQ(note(0)->getOrigScoreNotePositionQuanta(), 0);
    EXPECT_EQ(note(1)->getOrigScoreNotePositionQuanta(), 3072);
    wave->findOriginalScoreNotePositions(nullptr, 768);
    EXPECT_EQ(note(0)->getOrigScoreNotePositionQuanta(), 768);
    // Another map: at 60 the onsets are half as many quanta in.
    KTRef<QVTimeTrack> slow = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    slow->setTempo(slow->getFirstTimeDefinition(), 60, false);
    wave->findOriginalScoreNotePositions(slow.get(), 768);
    EXPECT_EQ(note(1)->getOrigScoreNotePositionQuanta(), 1536);
}

} // namespace
