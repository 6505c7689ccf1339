// What the note analysis of a detected recording gives the notes, through
// the whole detection of real sound files: their maximum energy (and so the
// MIDI velocities of a melody), their onsets, their pitch glides, the tempo
// of tagged loops, and starts snapped to zero crossings.
#include "../Analysis/SyntheticPhrases.h"
#include "../Resynthesis/WaveSegmentTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace synthetic_phrases;

class DetectedNoteAnalysisTest : public WaveSegmentTest {
protected:
    // A recording of the notes, each scaled by its gain, detected by the pool.
    QVSourceWave* detect(const std::vector<KnownNote>& notes, const std::vector<float>& gains, double seconds, const std::string& name)
    {
        std::vector<float> x(size_t(seconds * 44100), 0.0f);
        for (size_t n = 0; n < notes.size(); ++n) {
            const std::vector<float> one = render({notes[n]}, seconds);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] += (n < gains.size() ? gains[n] : 1.0f) * one[i];
        }
        return detectSamples(x, name);
    }

    QVSourceWave* detectSamples(std::vector<float>& x, const std::string& name, const std::string& extraChunk = "")
    {
        writeSamples(x, name);
        if (!extraChunk.empty())
            appendChunk(name, extraChunk);
        KTFilePath* file = KTFilePathForSystemPath(path(name).c_str());
        return QVSourceWavePool::si()->sourceWaveFromFile(file);
    }

    // A copy of one of the wave's analysis tables.
    static std::vector<float> tableOf(QVSourceWave* wave, float* (QVSourceWave::*lock)(), void (QVSourceWave::*unlock)())
    {
        const float* values = (wave->*lock)();
        if (!values)
            return {};
        std::vector<float> copy(values, values + wave->getParameterDataSize() + 1);
        (wave->*unlock)();
        return copy;
    }

    void writeSamples(std::vector<float>& x, const std::string& name)
    {
        float* channels[] = {x.data()};
        KTFilePath* file = KTFilePathForSystemPath(path(name).c_str());
        KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        out->initForWritingAtPathWithFormat(file, KTSoundFileFormatWAVE, 1, 44100, KTAudioSampleFormatFloatLE, 0, nullptr);
        out->appendSamples(channels, int(x.size()));
        out->close();
    }

    // Appends a chunk to a WAVE file and mends the RIFF size.
    void appendChunk(const std::string& name, const std::string& chunk)
    {
        std::ifstream in(path(name), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        bytes += chunk;
        const uint32_t riffSize = uint32_t(bytes.size() - 8);
        bytes.replace(4, 4, littleEndian(riffSize, 4));
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    static std::string littleEndian(uint32_t v, int n)
    {
        std::string s;
        for (int i = 0; i < n; i++)
            s.push_back(char(v >> (8 * i)));
        return s;
    }

    // An ACID chunk: flags (bit 0 one-shot), root note, beats, signature, tempo.
    static std::string acidChunk(bool oneShot, int beats, int numerator, int denominator)
    {
        const float tempo = 99.0f; // the chunk's own tempo field is not what counts
        uint32_t tempoBits;
        std::memcpy(&tempoBits, &tempo, 4);
        return "acid" + littleEndian(24, 4) + littleEndian(oneShot ? 1 : 0, 4) + littleEndian(60, 2) + littleEndian(0, 2)
            + littleEndian(0, 4) + littleEndian(uint32_t(beats), 4) + littleEndian(uint32_t(denominator), 2)
            + littleEndian(uint32_t(numerator), 2) + littleEndian(tempoBits, 4);
    }

    static QVMelodyNote* detectedNote(QVSourceWave* wave, int i) { return static_cast<QVMelodyNote*>(wave->getNotes()->getObjectAtIndex(i)); }

    // The detected note sounding at the time, or none.
    static QVMelodyNote* noteAtTime(QVSourceWave* wave, double t)
    {
        for (int i = 0; i < wave->getNotes()->getCount(); ++i) {
            QVMelodyNote* note = detectedNote(wave, i);
            if (note->startInSourceWave() <= t && t < note->endInSourceWave())
                return note;
        }
        return nullptr;
    }

    // The velocities of the melody's note-ons, in order.
    static std::vector<int> noteOnVelocities(KTList* packets)
    {
        std::vector<int> velocities;
        for (int i = 0; packets && i < packets->getCount(); ++i) {
            KTList* events = static_cast<KTMidiEventPacket*>(packets->getObjectAtIndex(i))->getEvents();
            for (int k = 0; events && k < events->getCount(); ++k) {
                const uint8_t* b = static_cast<KTMidiEvent*>(events->getObjectAtIndex(k))->getBytes();
                if ((b[0] & 0xF0) == 0x90 && b[2] > 0)
                    velocities.push_back(b[2]);
            }
        }
        return velocities;
    }
};

// A loud, a quiet and a middling note: their note-ons carry three different
// velocities in the order of their loudness.
TEST_F(DetectedNoteAnalysisTest, ALoudQuietLoudPhraseSendsItsLoudnessAsVelocities)
{
    QVSourceWave* wave = detect({{0.1, 0.6, 6000}, {0.8, 1.3, 6400}, {1.5, 2.0, 6700}}, {1.0f, 0.25f, 0.6f}, 2.3, "dynamics.wav");
    ASSERT_NE(wave, nullptr);
    QVMelodyNote* loud = noteAtTime(wave, 0.35);
    QVMelodyNote* quiet = noteAtTime(wave, 1.05);
    QVMelodyNote* middling = noteAtTime(wave, 1.75);
    ASSERT_TRUE(loud && quiet && middling);
    EXPECT_GT(loud->maximumEnergy(), middling->maximumEnergy());
    EXPECT_GT(middling->maximumEnergy(), quiet->maximumEnergy());
    EXPECT_GT(quiet->maximumEnergy(), 0);
    EXPECT_NEAR(loud->maximumEnergyTime(), 0.1, 0.1) << "the peak follows the attack";

    QVMelody* melody = makeSegmentInMelody(wave)->getMelody();
    // Its time map is the arrangement's.
    KTRef<QVArrangement> arrangement = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
    arrangement->createUndoManager();
    KTRef<QVTrack> track = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
    track->setMelody(melody);
    arrangement->insertTrackAtIndex(track.get(), 0);
    std::vector<int> velocities = noteOnVelocities(melody->getMidiEvents(0, -1));
    arrangement->disposeTracks();
    ASSERT_EQ(velocities.size(), 3u);
    EXPECT_GT(velocities[0], velocities[2]);
    EXPECT_GT(velocities[2], velocities[1]);
    EXPECT_GT(velocities[1], 1);
}

// The file starts with 60 ms of silence: the first note starts at the file's
// start, its onset (and its time curve) at the attack.
TEST_F(DetectedNoteAnalysisTest, ALateAttackPutsTheAnchorAtTheAttack)
{
    QVSourceWave* wave = detect({{0.06, 0.5, 6000}, {0.6, 1.0, 6700}}, {}, 1.2, "late.wav");
    ASSERT_NE(wave, nullptr);
    QVMelodyNote* first = detectedNote(wave, 0);
    EXPECT_EQ(first->startInSourceWave(), 0);
    EXPECT_NEAR(first->timeAnchorInSourceWave(), 0.06, 0.01);
    EXPECT_NEAR(first->getBezierSegment()->startPoint().y, first->timeAnchorInSourceWave(), 1e-9);
    for (int i = 0; i < wave->getNotes()->getCount(); ++i) {
        QVMelodyNote* note = detectedNote(wave, i);
        EXPECT_GE(note->timeAnchorInSourceWave(), note->startInSourceWave()) << i;
        EXPECT_LE(note->timeAnchorInSourceWave(), note->startInSourceWave() + 0.1 + 1e-9) << i;
    }
}

// A note that runs straight into one 400 cents higher glides into it; the
// higher note, which ends in silence, does not.
TEST_F(DetectedNoteAnalysisTest, AGlidingNoteWantsAPitchTransitionAndASteadyOneDoesNot)
{
    KnownNote second{0.5, 0.9, 6400};
    second.glideFromCents = 6000;
    second.glideTime = 0.04;
    QVSourceWave* wave = detect({{0.1, 0.5, 6000}, second}, {}, 1.4, "glide.wav");
    ASSERT_NE(wave, nullptr);
    QVMelodyNote* low = noteAtTime(wave, 0.3);
    QVMelodyNote* high = noteAtTime(wave, 0.7);
    ASSERT_TRUE(low && high);
    ASSERT_NE(low, high);
    EXPECT_NEAR(low->originalPitchCenter(), 6000, 30);
    EXPECT_NEAR(high->originalPitchCenter(), 6400, 30);
    EXPECT_TRUE(low->wantsPitchTransition());
    EXPECT_FALSE(high->wantsPitchTransition());
}

// A low note that slides on from the one before it, as a slide guitar does
// (185 Hz down to 147 Hz over 0.3 s): its detected notes are played along
// the recorded slide, at every interval the same slide moved, not held at
// the note's centre while the pitch moves between the two notes. (The last
// 100 cents of the slide are the note's slow drift, which its wide align
// takes out; they are not read here.)
TEST_F(DetectedNoteAnalysisTest, ALowSlideIsPlayedAlongItsRecordedCourse)
{
    KnownNote slide{0.45, 1.3, 5000};
    slide.glideFromCents = 5400;
    slide.glideTime = 0.3;
    QVSourceWave* wave = detect({{0.1, 0.45, 5400}, slide}, {}, 1.5, "low slide.wav");
    ASSERT_NE(wave, nullptr);
    QVMelodyNote* sliding = noteAtTime(wave, 0.6);
    ASSERT_NE(sliding, nullptr);
    EXPECT_EQ(sliding->getNoteType(), QVMelodyNote::tonal);
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    for (float moved : {0.0f, -500.0f, 700.0f}) {  // the phrase moved by 0, -5 and +7 semitones
        for (int i = 0; i < segment->getNotes()->getCount(); ++i)
            note(segment, i)->setPitchOffset(moved);
        segment->invalidateTablesForModifiedNotes(segment->getNotes(), 5);
        segment->validate();
        const auto out = valuesOf<float>(segment->getOutCentData());
        const std::vector<float> recorded = tableOf(wave, &QVSourceWave::getLockedOrigCent, &QVSourceWave::unlockOrigCent);
        const std::vector<float> tonality = tableOf(wave, &QVSourceWave::getLockedOrigTonality, &QVSourceWave::unlockOrigTonality);
        const int offset = segment->getParameterDataOffsetToSourceWave();
        double lowest = 1e9, highest = -1e9;
        int counted = 0;
        for (int f = segment->dataIndexForSourceTime(0.5); f < segment->dataIndexForSourceTime(0.68); ++f) {
            const size_t k = size_t(f + offset);
            if (tonality[k] <= 1e-6)
                continue;
            ++counted;
            lowest = std::min(lowest, double(recorded[k]));
            highest = std::max(highest, double(recorded[k]));
            ASSERT_NEAR(out[size_t(f)], recorded[k] + moved, 20.0) << "at " << double(k) / 441.0 << " s, moved by " << moved;
        }
        EXPECT_GT(counted, 50) << "the slide's frames are pitched";
        EXPECT_GT(highest - lowest, 200) << "the recording slides";
    }
}

// A WAVE tagged as an ACID loop of 8 beats in 3/4 lasting 3 s plays at 160
// BPM; tagged as a one-shot, its tempo is detected.
TEST_F(DetectedNoteAnalysisTest, AnAcidLoopTakesTheTempoOfItsChunk)
{
    for (bool oneShot : {false, true}) {
        std::vector<float> x = render(melody(3.0, 0.37), 3.0);
        const std::string name = oneShot ? "shot.wav" : "loop.wav";
        QVSourceWave* wave = detectSamples(x, name, acidChunk(oneShot, 8, 3, 4));
        ASSERT_NE(wave, nullptr);
        QVTimeTrack* track = wave->getTimeTrack();
        if (oneShot) {
            EXPECT_NE(track->getTempoAtTime(1.0), 160);
        } else {
            EXPECT_NEAR(track->getTempoAtTime(1.0), 160, 1e-6);
            EXPECT_EQ(track->getFirstTimeDefinition()->getSignatureNum(), 3);
            EXPECT_EQ(track->getFirstTimeDefinition()->getSignatureDenom(), 4);
        }
    }
}

// A start set with snap lands on the recording's zero crossing nearest it,
// for a note of the wave as for a note copied into a wave segment.
TEST_F(DetectedNoteAnalysisTest, ASnappedStartLandsOnAZeroCrossing)
{
    AnalysedWave* wave = makeWave(1.0);
    addNote(wave, 0.0, 0.0, 0.5, 6903.9f);
    addNote(wave, 0.5, 0.5, 1.0, 6903.9f);
    // The 441 Hz sine peaks 25 samples into each 100-sample period.
    const double peak = (4400 + 25) / 44100.0;
    auto sample = [](double t) { return 0.5 * std::sin(2 * M_PI * 441 * std::round(t * 44100) / 44100.0); };
    ASSERT_GT(std::fabs(sample(peak)), 0.49);

    QVMelodyNote* own = detectedNote(wave, 0);
    own->setInitialStartInSourceWave(peak, false);
    EXPECT_DOUBLE_EQ(own->startInSourceWave(), peak);
    own->setInitialStartInSourceWave(peak, true);
    EXPECT_LT(std::fabs(sample(own->startInSourceWave())), 0.02);
    EXPECT_NEAR(own->startInSourceWave(), peak, 0.7 * 100 / 44100.0);
    EXPECT_DOUBLE_EQ(own->getBezierSegment()->startPoint().y, own->startInSourceWave());

    QVWaveSegment* segment = makeSegment(wave);
    QVMelodyNote* copied = note(segment, 1);
    ASSERT_EQ(copied->getSourceWave(), nullptr) << "a copy knows its wave through its segment";
    copied->setInitialStartInSourceWave(0.5 + 25 / 44100.0, true);
    EXPECT_LT(std::fabs(sample(copied->startInSourceWave())), 0.02);
}

// A melody of two recordings answers which segments, waves and notes belong
// together.
TEST_F(DetectedNoteAnalysisTest, AMelodyTellsItsSegmentsWavesAndSegmentNotes)
{
    AnalysedWave* first = makeWave(1.0, true, "a.wav");
    addNote(first, 0.0, 0.0, 0.5, 6000);
    addNote(first, 0.5, 0.5, 1.0, 6200);
    AnalysedWave* second = makeWave(1.0, true, "b.wav");
    addNote(second, 0.0, 0.0, 0.5, 6400);
    addNote(second, 0.5, 0.5, 1.0, 6500);
    AnalysedWave* unused = makeWave(1.0, true, "c.wav");
    QVWaveSegment* a = makeSegmentInMelody(first);
    QVMelody* melody = a->getMelody();
    QVWaveSegment* b = makeSegment(second);
    b->insertInMelodyAtTimeAfterNote(melody, 2.0, note(a, 1));
    b->validate();
    ASSERT_EQ(melody->melodyNotes()->getCount(), 4);

    KTList* segments = melody->waveSegmentsForAllNotes();
    ASSERT_EQ(segments->getCount(), 2);
    EXPECT_EQ(segments->getObjectAtIndex(0), a);
    EXPECT_EQ(segments->getObjectAtIndex(1), b);
    EXPECT_TRUE(melody->usesSourceWave(first));
    EXPECT_TRUE(melody->usesSourceWave(second));
    EXPECT_FALSE(melody->usesSourceWave(unused));
    EXPECT_FALSE(melody->usesSourceWave(nullptr));

    KTList* together = melody->getAllNotesOfSegmentsContainingNotes(listOf({note(b, 1)}));
    ASSERT_EQ(together->getCount(), 2);
    EXPECT_EQ(together->getObjectAtIndex(0), note(b, 0));
    EXPECT_EQ(together->getObjectAtIndex(1), note(b, 1));
    EXPECT_EQ(melody->getAllNotesOfSegmentsContainingNotes(listOf({}))->getCount(), 0);
    EXPECT_EQ(melody->getAllNotesOfSegmentsContainingNotes(listOf({note(a, 0), note(b, 0)}))->getCount(), 4);
}

// A note copied into a wave segment reads its analysis through the
// segment's wave: its properties follow the tables again.
TEST_F(DetectedNoteAnalysisTest, ANoteOfASegmentFindsItsPropertiesInTheSegmentsWave)
{
    AnalysedWave* wave = makeWave(1.0);
    addNote(wave, 0.0, 0.0, 1.0, 6000);
    QVWaveSegment* segment = makeSegment(wave);
    QVMelodyNote* copied = note(segment, 0);
    ASSERT_EQ(copied->getSourceWave(), nullptr);
    copied->findNoteProperties();
    EXPECT_NEAR(copied->originalPitchCenter(), 6903.9, 0.01) << "the steady tone of the tables";
    EXPECT_FLOAT_EQ(copied->maximumEnergy(), 0.5f);
    EXPECT_NEAR(copied->pitchQuality(), 0.9, 1e-4);
}

} // namespace
