// Wave-segment archives: the current version round trip, every older class
// version read field by field, awakening, and a missing recording.
#include "Resynthesis/WaveSegmentTestSupport.h"

#include "Common/Model/Arrangement/QVTrack.h"
#include "KTFoundation/Threads/KTAlertPanel.h"

#include <gtest/gtest.h>

namespace {

// Fixture that writes archives by hand. archiveOfVersion lays down the values an archive of a
// given class version holds, in the order initWithCoder takes them. The tests then run
// initWithCoder followed by awakeAfterUsingCoder and look at the segment that comes out. The wave
// made in SetUp has two notes and can be found through the pool by its path, so a segment read
// back is expected to hold the very same wave object.
class WaveSegmentArchiveTest : public WaveSegmentTest {
protected:
    void SetUp() override
    {
        WaveSegmentTest::SetUp();
        wave = makeWave(2.0);
        addNote(wave, 0.1, 0.15, 0.9, 6900);
        addNote(wave, 0.9, 0.95, 1.8, 7000);
    }

    // The values an archive of class version v holds, after the reference.
    KTRef<ScriptedCoder> archiveOfVersion(int v, KTString* posixPath, KTList* notes, QVPlayAlgorithmParams* params)
    {
        KTRef<ScriptedCoder> coder = KTRef<ScriptedCoder>::adopt(ScriptedCoder::make());
        coder->versions["QVWaveSegment"] = v;
        auto& values = coder->values;
        // A null object still takes up a slot in the values. Fields that are empty, such as the
        // melody, therefore keep the reader's position in step with the layout.
        auto object = [&](KTObject* o) {
            if (o)
                o->retain();
            values.emplace_back(o);
        };
        // The reference in the form of its version: the path object with
        // "only referenced" set, the path as 8-bit or UTF-16 bytes, the path
        // object alone, then path and bank identifier.
        const std::string posix = posixPath->getCString();
        // Paths of versions 5 to 9 go into byteBlocks, not into values, so they don't count
        // towards coder->position. Version 6 has four values and one byte block, while version 13
        // has nine values and no block.
        if (v <= 4) {
            object(KTFilePath::createWithPosixPath(posixPath));
            values.emplace_back(true);
        } else if (v <= 6) {
            coder->byteBlocks.emplace_back(posix.begin(), posix.end());
        } else if (v <= 9) {
            std::vector<char> units;
            for (char c : posix) {
                // The cast through unsigned char stops sign extension: where char is signed, a
                // byte 0xE9 would otherwise widen to 0xFFE9. Each character gives two bytes in the
                // machine's own order, so a path of 20 characters makes a block of 40.
                const unsigned short unit = static_cast<unsigned char>(c);
                const char* bytes = reinterpret_cast<const char*>(&unit);
                units.insert(units.end(), bytes, bytes + 2);
            }
            coder->byteBlocks.push_back(units);
        } else {
            object(posixPath);
            if (v >= 11)
                object(nullptr);
        }
        object(notes);
        object(nullptr); // melody
        // The 7s and 1.5s are fillers for fields whose values the tests don't look at; what counts
        // is their type and number. No fade lengths are written up to version 2, which is why the
        // test expects 0.002 for both fades there.
        if (v <= 1) {
            for (int i = 0; i < 4; ++i) values.emplace_back(int32_t(7));
            values.emplace_back(1.5f);
            values.emplace_back(int32_t(7));
        } else if (v == 2) {
            values.emplace_back(1.5);
            values.emplace_back(int32_t(7));
            values.emplace_back(1.5);
            values.emplace_back(int32_t(7));
            values.emplace_back(1.5f);
            values.emplace_back(int32_t(7));
        } else if (v <= 5) {
            // The fades are floats in versions 3 to 5 and doubles from version 6 on, so the f
            // suffix is part of the layout. Start and end differ, 0.004 and 0.005, so that a
            // swapped read shows.
            values.emplace_back(0.004f);
            values.emplace_back(0.005f);
            if (v == 3)
                values.emplace_back(int32_t(7));
        } else {
            values.emplace_back(0.004);
            values.emplace_back(0.005);
        }
        // Version 3 passes through two branches: its fades and one integer come from the branch
        // above, and these three floats follow, which makes ten values together with the
        // reference, the notes and the melody.
        if (v <= 3)
            for (int i = 0; i < 3; ++i) values.emplace_back(1.5f);
        if (v >= 8)
            object(params);
        if (v >= 9)
            object(nullptr); // transformation filter
        if (v >= 12)
            values.emplace_back(int32_t(3));
        return coder;
    }

    AnalysedWave* wave = nullptr;
};

TEST_F(WaveSegmentArchiveTest, EveryClassVersionReadsItsFields)
{
    QVWaveSegment* original = makeSegment(wave);
    KTString* posixPath = wave->getSoundFilePosixPath();
    QVPlayAlgorithmParams* params = QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound();
    // Versions 0 to 13 cover every branch of archiveOfVersion. All the archives share one note
    // list and one params object, so the params can be compared by address.
    for (int v = 0; v <= 13; ++v) {
        SCOPED_TRACE(v);
        KTRef<ScriptedCoder> coder = archiveOfVersion(v, posixPath, original->getNotes(), params);
        KTRef<QVWaveSegment> segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
        segment->initWithCoder(coder.get());
        // A version that reads one field too few or too many ends at another position, even if the
        // fields checked below happen to come out right.
        EXPECT_EQ(coder->position, coder->values.size());
        segment->awakeAfterUsingCoder(coder.get());
        EXPECT_EQ(segment->getSourceWave(), wave) << "the pooled wave";
        EXPECT_EQ(segment->noteCount(), 2);
        // The tolerance of 1e-7 lets the float fades of versions 3 to 5 pass, since 0.004f is not
        // exactly 0.004.
        EXPECT_NEAR(segment->startFadeLength(), v <= 2 ? 0.002 : 0.004, 1e-7);
        EXPECT_NEAR(segment->endFadeLength(), v <= 2 ? 0.002 : 0.005, 1e-7);
        if (v >= 8)
            EXPECT_EQ(segment->getPlayAlgorithm(), params);
        else
            EXPECT_EQ(segment->getPlayAlgorithm()->getActualProcessingAlgorithm(), 2) << "the undetected default";
        EXPECT_FALSE(segment->sourceWaveWasNotFound());
        segment->_setSourceWave(nullptr);
    }
}

TEST_F(WaveSegmentArchiveTest, AwakeningSizesValidatesAndUpgradesTheFormantResolution)
{
    QVWaveSegment* original = makeSegment(wave);
    QVPlayAlgorithmParams* params = QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound();
    for (int v : {12, 13}) {
        // Each pass archives its own copy of the params, so whatever awakening does to the formant
        // resolution in the version 12 pass can't reach the version 13 pass or the object the copy
        // came from.
        KTRef<QVPlayAlgorithmParams> own = KTRef<QVPlayAlgorithmParams>::retain(params->copyParams());
        KTRef<ScriptedCoder> coder = archiveOfVersion(v, wave->getSoundFilePosixPath(), original->getNotes(), own.get());
        KTRef<QVWaveSegment> segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
        segment->initWithCoder(coder.get());
        segment->awakeAfterUsingCoder(coder.get());
        EXPECT_FLOAT_EQ(segment->getPlayAlgorithm()->getFormantResolution(), v == 12 ? 0.0f : 0.5f) << v;
        // Fades of 4 and 5 ms around the notes' 0.1 to 1.8 s.
        EXPECT_EQ(segment->getParameterDataSize(), int((1.805 - 0.096) * 441));
        EXPECT_TRUE(segment->areTablesMade());
        EXPECT_TRUE(segment->playStruct()->active.load());
        EXPECT_TRUE(wave->waveSegments()->containsObjectIdenticalTo(segment.get()));
        EXPECT_EQ(segment->playStruct()->mode.load(), 5);
        // Awakening entered the segment in the wave's list, as checked above, so it is detached
        // from the wave before the local reference ends with this pass.
        segment->_setSourceWave(nullptr);
    }
}

TEST_F(WaveSegmentArchiveTest, AMissingRecordingCancelsTheReadUnlessItsNotesAreDropped)
{
    QVWaveSegment* original = makeSegment(wave);
    struct Case {
        bool panels;
        int answer; // 1 cancel, 2 drop the notes
        std::string reason;
    };
    const std::string missing = "/nonexistent/zephra/missing.wav";
    // Without panels there is nobody to ask, and the read is cancelled just as with answer 1.
    // Answer 2 leaves the cancel reason empty. In all three cases the segment itself ends up the
    // same: no wave, both notes, no tables.
    for (const Case& c : {Case{false, 0, "Missing soundfile " + missing}, Case{true, 1, "Missing soundfile " + missing},
             Case{true, 2, ""}}) {
        SCOPED_TRACE(c.answer);
        // The pool is shared by all passes, so names dropped in one case are cleared before the
        // next asks about the same path.
        QVSourceWavePool::si()->cleanupDroppedFileNames();
        QVSourceWavePool::si()->setAutorunsPanels(c.panels);
        // The panel runner is a lambda without captures, and a static can be read in it without
        // one. The value is assigned separately because a static's initialiser would run in the
        // first pass alone.
        static int answer;
        answer = c.answer;
        KTSetAlertPanelRunner([](const KTString*, const KTString*, const KTString*, const KTString*, const KTString*, int) { return answer; });
        LogLines log;
        KTRef<ScriptedCoder> coder = archiveOfVersion(13, KTString::createWithCString(missing.c_str()), original->getNotes(),
            QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound());
        KTRef<QVWaveSegment> segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
        segment->initWithCoder(coder.get());
        EXPECT_EQ(coder->position, coder->values.size());
        segment->awakeAfterUsingCoder(coder.get());
        // The runner is removed before the checks, because a failing ASSERT leaves the test at
        // once and would skip anything placed after it.
        KTSetAlertPanelRunner(nullptr);
        EXPECT_EQ(coder->cancelReason, c.reason);
        EXPECT_TRUE(segment->sourceWaveWasNotFound());
        EXPECT_EQ(segment->getSourceWave(), nullptr);
        EXPECT_EQ(segment->noteCount(), 2) << "the notes are kept";
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines.back(), "QVWaveSegment: the recording " + missing + " was not found");
        EXPECT_FALSE(segment->areTablesMade()) << "nothing happens on awakening";
    }
    // The last case leaves the panels switched on in the shared pool, so they are switched off for
    // the tests that follow.
    QVSourceWavePool::si()->setAutorunsPanels(false);
}

TEST_F(WaveSegmentArchiveTest, TheCurrentArchiveRoundTrips)
{
    QVWaveSegment* original = makeSegment(wave);
    // This choice gives algorithm 4, whereas archives without params fall back to 2. Finding 4
    // after the round trip shows that the params were read and not replaced by the default.
    original->setPlayAlgorithm(QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedUnpitchedSound());
    QVWaveSegment* back = archiveRoundTrip(original);
    ASSERT_NE(back, nullptr);
    KTRef<QVWaveSegment> keep = KTRef<QVWaveSegment>::retain(back);
    EXPECT_EQ(back->getSourceWave(), wave);
    EXPECT_EQ(back->noteCount(), 2);
    EXPECT_DOUBLE_EQ(note(back, 1)->startInSourceWave(), 0.9);
    EXPECT_EQ(note(back, 1)->containingWaveSegment(), back);
    EXPECT_EQ(back->getPlayAlgorithm()->getActualProcessingAlgorithm(), 4);
    EXPECT_EQ(back->getParameterDataSize(), original->getParameterDataSize());
    EXPECT_FALSE(back->sourceWaveMayHaveChangedSinceLastSaveTime());
    // The segment compares the wave's save iteration with the one it knew when it was read, so a
    // single increase turns the answer from false to true.
    wave->increaseSaveIteration();
    EXPECT_TRUE(back->sourceWaveMayHaveChangedSinceLastSaveTime());
}

// A melody's segments are archived with its notes: read back, every note is
// in a segment again and the track that takes the melody plays them.
TEST_F(WaveSegmentArchiveTest, AMelodyReadBackKeepsItsSegmentsAndTheTrackChainsThem)
{
    QVWaveSegment* original = makeSegmentInMelody(wave);
    QVMelody* back = archiveRoundTrip(original->getMelody());
    ASSERT_NE(back, nullptr);
    // The fixture's list takes over one reference for each melody. Melodies made in a test hand
    // over their own; this one comes from the round trip, so it is retained first.
    melodies.push_back(static_cast<QVMelody*>(back->retain()));
    KTList* notes = back->melodyNotes();
    ASSERT_EQ(notes->getCount(), 2);
    QVWaveSegment* segment = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(0))->containingWaveSegment();
    ASSERT_NE(segment, nullptr);
    // The segment is a new object while its wave is the pooled one: archiving copies the segment
    // and refers to the recording.
    EXPECT_NE(segment, original);
    EXPECT_EQ(static_cast<QVMelodyNote*>(notes->getObjectAtIndex(1))->containingWaveSegment(), segment);
    EXPECT_EQ(segment->getSourceWave(), wave);
    EXPECT_EQ(segment->getMelody(), back);

    KTRef<QVTrack> track = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
    track->setMelody(back);
    track->addAllWaveSegmentsOfMelody();
    ASSERT_EQ(back->getWaveSegments()->getCount(), 1);
    EXPECT_EQ(back->getWaveSegments()->getObjectAtIndex(0), segment);
    EXPECT_EQ(track->getFirstPlaySegment(), segment->playStruct());
    track->disposeMelody();
}

} // namespace
