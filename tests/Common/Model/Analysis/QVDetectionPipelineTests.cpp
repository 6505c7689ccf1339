#include "../ModelTestSupport.h"
#include "SyntheticChords.h"
#include "SyntheticPhrases.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Analysis/QVDetectionPipeline.h"
#include "Common/Model/Analysis/QVDetectionRegion.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using namespace synthetic_phrases;

class PipelineTest : public ModelTest {};


struct Detected {
    KTRef<QVDetectionPipeline> run;
    KTList* notes = nullptr;
    KTRef<QVTimeTrack> track;
};

Detected detect(const std::vector<float>& x, QVDetectSoundfileParameters* parameters = nullptr)
{
    Detected d;
    d.run = KTRef<QVDetectionPipeline>::adopt(KTNewObject<QVDetectionPipeline>());
    d.run->detect(x.data(), nullptr, int(x.size()), 44100, false, parameters, nullptr);
    d.track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    d.notes = d.run->separateAndEvaluateNotes(d.track.get());
    return d;
}

// Each known note must have a detected, sounding note starting within the
// time tolerance with its pitch within the cent tolerance.
void expectNotesFound(KTList* notes, const std::vector<KnownNote>& known, double seconds, double cents)
{
    for (const KnownNote& k : known) {
        bool found = false;
        double nearest = 1e9, pitch = 0;
        for (int i = 0; i < notes->getCount(); ++i) {
            QVMelodyNote* n = noteAt(notes, i);
            if (n->isSilenceOrNoise())
                continue;
            const double d = std::fabs(n->startInSourceWave() - k.start);
            if (d < nearest) {
                nearest = d;
                pitch = n->originalPitchCenter();
            }
        }
        found = nearest <= seconds && std::fabs(pitch - k.cents) <= cents;
        EXPECT_TRUE(found) << "note at " << k.start << " s, " << k.cents << " cents: nearest onset off by " << nearest << " s, pitch " << pitch;
    }
}

TEST_F(PipelineTest, FindsNotesWithVibratoGlidesGapsAndAttacks)
{
    const std::vector<KnownNote> known{
        {0.30, 0.70, 6000},
        {0.75, 1.45, 6400, 30, 5.5},
        {1.50, 2.05, 6700, 0, 5.5, 6400},
        {2.40, 2.90, 6900},
        {2.95, 3.30, 6500, 20, 6.0},
    };
    std::vector<float> x = render(known, 3.5);
    Detected d = detect(x);
    ASSERT_GE(d.notes->getCount(), int(known.size()));
    // The pitch centre is the energy-weighted mean over the whole note: the
    // loud start of the glided note pulls it about 22 cents towards the
    // pitch it glides from.
    expectNotesFound(d.notes, known, 0.020, 25);
    // The notes cover the recording without gaps.
    EXPECT_EQ(noteAt(d.notes, 0)->startInSourceWave(), 0);
    for (int i = 1; i < d.notes->getCount(); ++i)
        EXPECT_NEAR(noteAt(d.notes, i)->startInSourceWave(), noteAt(d.notes, i - 1)->endInSourceWave(), 1e-9);
    EXPECT_NEAR(noteAt(d.notes, d.notes->getCount() - 1)->endInSourceWave(), 3.5, 1e-6);
    // Before the first note the recording is silent.
    EXPECT_TRUE(noteAt(d.notes, 0)->isSilence());
    // The gap is a silent note.
    bool silentGap = false;
    for (int i = 0; i < d.notes->getCount(); ++i)
        silentGap = silentGap || (noteAt(d.notes, i)->isSilence() && noteAt(d.notes, i)->startInSourceWave() < 2.2 && noteAt(d.notes, i)->endInSourceWave() > 2.3);
    EXPECT_TRUE(silentGap);
    EXPECT_FALSE(d.run->isPercussive);
    EXPECT_EQ(d.run->getParameters()->getNoteSeparationMode(), 0);
    EXPECT_EQ(d.run->getParameters()->notesHaveTonalMeaning(), 1);
}

TEST_F(PipelineTest, FindsTheKeyAndTempoOfARhythmicPhrase)
{
    // G major at 120 BPM, one note a beat, with trailing silence so that the
    // file's length does not suggest the tempo.
    const double cents[] = {6700, 7100, 7400, 7900, 7200, 6900, 6600, 6700};
    std::vector<KnownNote> known;
    for (int i = 0; i < 8; ++i)
        known.push_back({0.25 + 0.5 * i, 0.25 + 0.5 * i + 0.4, cents[i]});
    std::vector<float> x = render(known, 4.6);
    Detected d = detect(x);
    expectNotesFound(d.notes, known, 0.020, 20);
    EXPECT_NEAR(d.track->getTempoAtTime(1.0), 120, 2);
    TZToneScale* key = d.run->findKeyAndAssignNotes(d.notes);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->keyBaseNote() % 12, 7);
}

TEST_F(PipelineTest, PostsProgressInOrder)
{
    class Observer : public KTObject {
    public:
        std::vector<float> progress;
        void handleNotification(KTNotification* n) override
        {
            progress.push_back(static_cast<KTNumber*>(n->getUserInfo()->getObjectForKey(KTSTR("progress")))->getFloatValue());
        }
    };
    KTRef<Observer> observer = KTRef<Observer>::adopt(static_cast<Observer*>((new Observer)->_initNewObject()));
    std::vector<float> x = render({{0.05, 0.5, 6000}}, 0.6);
    KTRef<QVDetectionPipeline> run = KTRef<QVDetectionPipeline>::adopt(KTNewObject<QVDetectionPipeline>());
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    center->registerObserver(observer.get(), KTSTR("KTCodingProgressNotification"), run.get());
    run->detect(x.data(), nullptr, int(x.size()), 44100, false, nullptr, run.get());
    center->unregisterObserver(observer.get(), nullptr, nullptr);
    const std::vector<float>& values = observer->progress;
    ASSERT_GE(values.size(), 10u);
    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_GT(values[i], values[i - 1]);
    EXPECT_FLOAT_EQ(values.front(), 0.05f);
    EXPECT_FLOAT_EQ(values.back(), 0.95f);
}

TEST_F(PipelineTest, SilenceAndEmptyInputGiveOneNoteAndFiniteTables)
{
    for (size_t length : {size_t(0), size_t(4410), size_t(44100)}) {
        std::vector<float> x(length, 0.0f);
        Detected d = detect(x);
        ASSERT_GE(d.notes->getCount(), 1) << length;
        for (float v : d.run->getPeriods())
            ASSERT_TRUE(std::isfinite(v) && v > 0);
        for (float v : d.run->getCents())
            ASSERT_TRUE(std::isfinite(v));
        EXPECT_EQ(d.run->getNoteSeparations()->getCount(), 0);
        EXPECT_EQ(d.run->referencePeakRmsLevel, 0.001f);
    }
}

TEST_F(PipelineTest, UndeterminedParametersAreDecidedAndGivenOnesKept)
{
    struct Case {
        bool percussive, lowCoherence, severalPitches;
        int mode, tonal, eventBased;
        float attack;
        int fourier;
    } cases[] = {
        {true, false, false, 1, 0, 1, 1, 2048},
        {true, true, false, 1, 0, 1, 1, 2048},
        {false, true, false, 2, 0, 1, 0.5f, 4096},
        {false, false, false, 0, 1, 0, 0, 0},
        // Several pitches at once are played as low phase coherence is.
        {false, false, true, 2, 0, 1, 0.5f, 4096},
        {false, true, true, 2, 0, 1, 0.5f, 4096},
        {true, false, true, 1, 0, 1, 1, 2048},
    };
    for (const Case& c : cases) {
        KTRef<QVDetectSoundfileParameters> p = KTRef<QVDetectSoundfileParameters>::adopt(KTNewObject<QVDetectSoundfileParameters>());
        p->initWithUndefinedValues();
        bool eventBased = false;
        float attack = -1;
        int fourier = -1;
        QVDetectionPipeline::decideUndeterminedParameters(p.get(), c.percussive, c.lowCoherence, c.severalPitches, &eventBased, &attack, &fourier);
        EXPECT_EQ(p->getNoteSeparationMode(), c.mode);
        EXPECT_EQ(p->notesHaveTonalMeaning(), c.tonal);
        EXPECT_EQ(p->shouldAdaptPitchTransition(), c.tonal);
        EXPECT_EQ(p->wantsEventBasedPlayAlgorithm(), c.eventBased);
        EXPECT_EQ(eventBased, c.eventBased == 1);
        EXPECT_EQ(attack, c.attack);
        EXPECT_EQ(fourier, c.fourier);
        EXPECT_EQ(p->getSeparationPeakLimit(), 1);
        EXPECT_FLOAT_EQ(p->getSilenceNoteLimit(), 0.02f);
    }
    KTRef<QVDetectSoundfileParameters> given = KTRef<QVDetectSoundfileParameters>::adopt(KTNewObject<QVDetectSoundfileParameters>());
    given->initWithDefaultValuesForPitchedSounds();
    given->setSeparationPeakLimit(0.5f);
    bool eventBased;
    float attack;
    int fourier;
    QVDetectionPipeline::decideUndeterminedParameters(given.get(), true, true, true, &eventBased, &attack, &fourier);
    EXPECT_EQ(given->getNoteSeparationMode(), 0);
    EXPECT_EQ(given->notesHaveTonalMeaning(), 1);
    EXPECT_EQ(given->wantsEventBasedPlayAlgorithm(), 0);
    EXPECT_EQ(given->getSeparationPeakLimit(), 0.5f);
}

// Chords, strums and ringing arpeggios are heard as several pitches at once
// and get the decisions of a sound without one followed pitch: event-based
// (Fourier) play, polyphonic separation, no tonal meaning.
TEST_F(PipelineTest, ChordsStrumsAndArpeggiosAreHeardAsSeveralPitchesAndPlayedByFourier)
{
    for (const synthetic_chords::Recording& chord : synthetic_chords::chords()) {
        SCOPED_TRACE(chord.name);
        Detected d = detect(synthetic_chords::render(chord));
        EXPECT_TRUE(d.run->hasSimultaneousPitches) << "share " << d.run->simultaneousPitchShare;
        EXPECT_TRUE(d.run->wantsEventBasedPlayAlgorithm);
        EXPECT_EQ(d.run->getParameters()->wantsEventBasedPlayAlgorithm(), 1);
        EXPECT_EQ(d.run->getParameters()->getNoteSeparationMode(), 2);
        EXPECT_EQ(d.run->getParameters()->notesHaveTonalMeaning(), 0);
        EXPECT_FLOAT_EQ(d.run->playAttack, 0.5f);
        EXPECT_EQ(d.run->playFourierSize, 4096);
    }
}

// One voice at a time stays granular with its tonal notes, however its
// partials lie: vibrato, many even partials, harmonics over the
// fundamental, no fundamental at all, and the melodies of the phrase tests.
TEST_F(PipelineTest, SingleVoicesAreNotTakenForChords)
{
    std::vector<std::pair<std::string, std::vector<float>>> voices;
    for (const synthetic_chords::Recording& voice : synthetic_chords::singleVoices())
        voices.emplace_back(voice.name, synthetic_chords::render(voice));
    voices.emplace_back("melody", render(melody(4.0, 0.4), 4.0));
    voices.emplace_back("melody with 20 harmonics", render(melody(4.0, 0.3, 11), 4.0, 44100, 20));
    for (const auto& [name, samples] : voices) {
        SCOPED_TRACE(name);
        Detected d = detect(samples);
        EXPECT_FALSE(d.run->hasSimultaneousPitches) << "share " << d.run->simultaneousPitchShare;
        EXPECT_LT(d.run->simultaneousPitchShare, 0.2f);
        EXPECT_FALSE(d.run->wantsEventBasedPlayAlgorithm);
        EXPECT_EQ(d.run->getParameters()->getNoteSeparationMode(), 0);
        EXPECT_EQ(d.run->getParameters()->notesHaveTonalMeaning(), 1);
    }
}

// The measure needs moments with a tracked pitch: none (silence, no tonal
// frame, a signal shorter than its window) gives 0; a tone with one other
// pitch beside it at every moment gives 1.
TEST_F(PipelineTest, TheSimultaneousPitchShareNeedsTrackedMoments)
{
    const int frames = 442;
    std::vector<float> periods(frames, float(44100 / 220.0)), tonality(frames, 0.9f), untracked(frames, 0.0f);
    std::vector<float> silence(44100, 0.0f);
    EXPECT_EQ(QVDetectionPipeline::findSimultaneousPitchShare(silence.data(), 44100, 44100, periods.data(), tonality.data(), frames, 441), 0);
    std::vector<float> dyad = render({{0.0, 1.0, 5700}, {0.0, 1.0, 6100}}, 1.0);
    EXPECT_EQ(QVDetectionPipeline::findSimultaneousPitchShare(dyad.data(), 44100, 44100, periods.data(), untracked.data(), frames, 441), 0);
    EXPECT_EQ(QVDetectionPipeline::findSimultaneousPitchShare(dyad.data(), 1000, 44100, periods.data(), tonality.data(), frames, 441), 0);
    EXPECT_FLOAT_EQ(QVDetectionPipeline::findSimultaneousPitchShare(dyad.data(), 44100, 44100, periods.data(), tonality.data(), frames, 441), 1);
    std::vector<float> tone = render({{0.0, 1.0, 5700}}, 1.0);
    EXPECT_EQ(QVDetectionPipeline::findSimultaneousPitchShare(tone.data(), 44100, 44100, periods.data(), tonality.data(), frames, 441), 0);
}

// A stereo file is the mean of its channels, never their sum.
TEST_F(PipelineTest, StereoIsAveraged)
{
    std::vector<float> mono = render({{0.2, 0.6, 6500}}, 0.8);
    std::vector<float> twice(mono);
    for (float& v : twice)
        v *= 2;
    std::vector<float> silent(mono.size(), 0.0f);
    KTRef<QVDetectionPipeline> a = KTRef<QVDetectionPipeline>::adopt(KTNewObject<QVDetectionPipeline>());
    KTRef<QVDetectionPipeline> b = KTRef<QVDetectionPipeline>::adopt(KTNewObject<QVDetectionPipeline>());
    a->detect(mono.data(), nullptr, int(mono.size()), 44100, false, nullptr, nullptr);
    b->detect(twice.data(), silent.data(), int(mono.size()), 44100, false, nullptr, nullptr);
    EXPECT_EQ(a->getRms(), b->getRms());
    EXPECT_EQ(a->getPeriods(), b->getPeriods());
    EXPECT_FLOAT_EQ(a->maximumAmplitude, b->maximumAmplitude);
}

// Phase coherence without any measurable region is 0.1; a pure periodic
// tone comes out high, never infinite.
TEST_F(PipelineTest, PhaseCoherenceStaysFinite)
{
    std::vector<float> x = render({{0.0, 1.0, 6900}}, 1.0);
    const int frames = 442;
    std::vector<float> periods(frames, float(44100 / 440.0)), tonality(frames, 0.9f);
    KTList* none = KTList::createWithObjects(nullptr);
    EXPECT_FLOAT_EQ(QVDetectionPipeline::findPhaseCoherence(x.data(), int(x.size()), 44100, periods.data(), tonality.data(), frames, 441, none), 0.1f);
    KTList* regions = KTList::createWithObjects(QVDetectionRegion::createWith(0.1, 0.9, QVDetectionRegion::kPitch), nullptr);
    const float coherence = QVDetectionPipeline::findPhaseCoherence(x.data(), int(x.size()), 44100, periods.data(), tonality.data(), frames, 441, regions);
    EXPECT_TRUE(std::isfinite(coherence));
    EXPECT_GT(coherence, 0.75f);
}

} // namespace
