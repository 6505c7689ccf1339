// Voices playing phrases: gains and panorama from velocity, mapping and
// modulation, gain ramps across buffers, release fades per buffer size, the
// start offset, output pairs, pitch modulation, the cycle wrap, export, and
// the preview voice.
#include "InstrumentTestSupport.h"

#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// Plays synthetic phrases through the instrument's voices and compares gains, samples, play
// positions and flags with values worked out by hand or with a reference run. Most tests follow
// one order: map a phrase to a key, start the renderer, send a note-on, render buffer by buffer,
// then look up the voice that sounds on that key. Changes to parameters are checked after the next
// render, since the voice takes them up there. The later tests drive the preview voice, which
// shares the instrument, the program gain and the static audition state with the played notes. One
// of them runs a second thread to fix the order between an edit and a running buffer.
class VoiceTest : public InstrumentTest {
protected:
    // The buffers of one note from its note-on on, with the renderer
    // started afresh so that the phrase plays from its start.
    std::vector<Channels> playNote(uint8_t key, int buffers, int32_t sampleIndex = 0, int noteOffAt = -1, int32_t frames = 512)
    {
        start(frames);
        noteOn(key, 127, sampleIndex);
        std::vector<Channels> out;
        // With the default noteOffAt of -1 no buffer index matches, so the note is held through
        // all the buffers returned.
        for (int b = 0; b < buffers; ++b) {
            // Late in the buffer: the fade starts at its beginning all the same.
            if (b == noteOffAt)
                noteOff(key, frames / 2);
            out.push_back(render());
        }
        // A note still sounding is released and one more buffer rendered for its fade, so that the
        // next run finds the key without a voice. That extra buffer is not part of the result.
        if (voiceOnKey(key)) {
            noteOff(key);
            render();
        }
        return out;
    }
};

// The parameter shifts the panorama by 2 x value - 1, so 0.5 leaves it alone. The sum is kept
// within -1 to 1; a positive panorama lowers only the left gain and a negative one only the right.
// With gain 0.5 and panorama 0.5 the left gets 0.5 x (1 - 0.5) = 0.25 and the right keeps 0.5.
TEST_F(VoiceTest, StartingGainsComeFromVelocityGainAndPanorama)
{
    OVKeyMapping* mapping = mapPhrase(60);
    setRoutes(program(), {{OVParameterMapping::panoramaTarget, 0, 127}});
    start();
    const float g64 = 64.0f / 127.0f;
    struct {
        uint8_t velocity;
        float gain, panorama, parameter;
        float left, right;
    } const cases[] = {
        {127, 1.0f, 0.0f, 0.5f, 1.0f, 1.0f},
        {64, 1.0f, 0.0f, 0.5f, g64, g64},
        {127, 0.5f, 0.5f, 0.5f, 0.25f, 0.5f},
        {127, 1.0f, -1.0f, 0.5f, 1.0f, 0.0f},
        {127, 1.0f, 1.0f, 0.7f, 0.0f, 1.0f},   // 1 + 0.4: the left channel is silent
        {127, 1.0f, -0.5f, 0.0f, 1.0f, 0.0f},  // -0.5 - 1: the right channel is silent
        {127, 3.0f, 0.0f, 0.5f, 2.0f, 2.0f},   // the gain stays within 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.velocity) << " " << c.gain << " " << c.panorama);
        mapping->setGain(c.gain);
        mapping->setPanorama(c.panorama);
        instrument->setParameterAtIndex(c.parameter, 0);
        noteOn(60, c.velocity);
        render();
        OVVoice* voice = voiceOnKey(60);
        ASSERT_NE(voice, nullptr);
        EXPECT_FLOAT_EQ(voice->getCurrentLeftGain(), c.left);
        EXPECT_FLOAT_EQ(voice->getCurrentRightGain(), c.right);
        // No ramp is pending after the first buffer: a new note takes its gains at once rather
        // than gliding from those of the note before.
        EXPECT_EQ(voice->getRampSamplesLeft(), 0);
        // The voice has to end before the next case, or voiceOnKey could return the one with the
        // previous case's gains.
        noteOff(60);
        render();
    }
}

TEST_F(VoiceTest, AVolumeChangeRampsOver441SamplesAcrossBuffers)
{
    mapPhrase(60);
    setRoutes(program(), {{OVParameterMapping::volumeTarget, 0, 127}});
    // Set before the note starts, so that it begins at full gain and the later change to 0.5 is
    // the only ramp.
    instrument->setParameterAtIndex(1.0f, 0);
    start(256);
    noteOn(60);
    render();
    OVVoice* voice = voiceOnKey(60);
    ASSERT_NE(voice, nullptr);
    instrument->setParameterAtIndex(0.5f, 0);
    Channels first = render();
    // The first buffer uses 256 of the 441 ramp samples and leaves 185. The gain has then gone
    // 256/441 of the way from 1 to 0.5, to about 0.71.
    EXPECT_EQ(voice->getRampSamplesLeft(), 441 - 256);
    EXPECT_NEAR(voice->getCurrentLeftGain(), 1.0f - 0.5f * 256 / 441, 1e-4);
    render();
    EXPECT_EQ(voice->getRampSamplesLeft(), 0);
    // Compared exactly: the ramp must land on its target, with no rounding left over from the
    // steps. The remaining 185 samples end inside this second buffer.
    EXPECT_EQ(voice->getCurrentLeftGain(), 0.5f);
    EXPECT_EQ(voice->getCurrentRightGain(), 0.5f);
    // The right channel followed the same ramp.
    EXPECT_EQ(first[0], first[1]);
}

TEST_F(VoiceTest, ANoteOffFadesOverAtMost64SamplesInItsBuffer)
{
    // The two sizes lie on either side of the 64-sample limit: 512 frames fade over 64 and are
    // silent from there on, 32 frames fade over the whole buffer.
    for (int32_t frames : {512, 32}) {
        SCOPED_TRACE(frames);
        // A phrase of its own for each run, so that both start from the same state.
        // The note-off comes once the tone is steady, after 1024 samples.
        const int last = 1024 / frames;
        // Here last is 2 for 512 frames and 32 for 32 frames, so the note-off falls into the
        // buffer that begins at sample 1024 in both runs.
        mapPhrase(60);
        const std::vector<Channels> held = playNote(60, last + 1, 0, -1, frames);
        mapPhrase(60);
        const std::vector<Channels> released = playNote(60, last + 1, 0, last, frames);
        ASSERT_GT(peak(held[size_t(last)][0]), 0.0f);
        // The buffer before the note-off must be identical in both runs; otherwise the held run
        // would be no reference for the faded samples.
        EXPECT_EQ(released[size_t(last - 1)][0], held[size_t(last - 1)][0]);
        const int32_t fade = std::min(frames, 64);
        for (int32_t i = 0; i < frames; ++i) {
            // The fade is linear from the first sample of the buffer: with 64 samples, sample 0
            // keeps its full level, sample 32 half of it and sample 63 one 64th.
            const float expected = i < fade ? held[size_t(last)][0][size_t(i)] * (1.0f - float(i) / float(fade)) : 0.0f;
            ASSERT_NEAR(released[size_t(last)][0][size_t(i)], expected, 1e-5) << i;
        }
        EXPECT_EQ(voiceOnKey(60), nullptr) << "free after the fade";
        instrument->stop();
    }
}

TEST_F(VoiceTest, ANoteStartsAtItsSampleIndexAtMostTheLastSample)
{
    mapPhrase(60);
    const std::vector<Channels> reference = playNote(60, 1, 0);
    mapPhrase(60);
    const std::vector<Channels> offset = playNote(60, 1, 100);
    for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ(offset[0][0][i], 0.0f) << i;
    // The 412 samples left after the offset of 100 equal the start of the reference: the phrase is
    // delayed, and nothing of its beginning is skipped.
    for (size_t i = 0; i < 412; ++i)
        ASSERT_EQ(offset[0][0][100 + i], reference[0][0][i]) << i;
    // 700 in a buffer of 512 (the instrument hands a voice only indices of
    // its buffer; the voice guards itself): the last sample, and the phrase
    // has moved on by one.
    mapPhrase(60);
    start();
    // Started on the voice itself, since the path through the instrument would not deliver an
    // index beyond the buffer. Index 700 is brought down to 511, which leaves room for one sample.
    instrument->getFreeVoice()->startNote(60, 127, 700);
    Channels late = render();
    for (size_t i = 0; i < 511; ++i)
        ASSERT_EQ(late[0][i], 0.0f) << i;
    EXPECT_EQ(late[0][511], reference[0][0][0]);
    ASSERT_NE(voiceOnKey(60), nullptr);
    EXPECT_DOUBLE_EQ(voiceOnKey(60)->getTimeStamp()->getSongTime(), 1 / 44100.0);
    EXPECT_GT(peak(render()[0]), 0.0f);
}

// The mapping asks for channel 6 as the first of its pair. Sixteen channels have room for 6 and 7;
// stereo falls back to 0 and 1, and mono to its only channel.
TEST_F(VoiceTest, TheMappingsOutputPairLiesInsideTheOutput)
{
    OVKeyMapping* mapping = mapPhrase(60);
    mapping->setFirstOutputChannelndex(6);
    struct {
        KTAudioChannelFormat format;
        std::vector<int> sounding;
    } const cases[] = {
        {16, {6, 7}},
        {KTAudioChannelFormatStereo, {0, 1}},
        {KTAudioChannelFormatMono, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        start(512, c.format);
        noteOn(60);
        render();
        Channels out = render();
        for (int channel = 0; channel < int(out.size()); ++channel) {
            const bool sounds = std::find(c.sounding.begin(), c.sounding.end(), channel) != c.sounding.end();
            // Comparing the two truth values checks both directions: the expected channels must
            // sound and the others must stay silent.
            EXPECT_EQ(peak(out[size_t(channel)]) > 0.0f, sounds) << channel;
        }
        noteOff(60);
        render();
        instrument->stop();
    }
}

TEST_F(VoiceTest, PitchAndFormantModulationReachThePlayInfoEveryBuffer)
{
    OVKeyMapping* mapping = mapPhrase(60);
    mapping->setPitch(1.0f);
    setRoutes(program(), {{OVParameterMapping::pitchTarget, 0, 127}, {OVParameterMapping::formantTarget, 0, 127}});
    // At 0.5 the modulation factor is 2^(2 x 0.5 - 1) = 1, so the play info starts out with the
    // phrase's own pitch.
    instrument->setParameterAtIndex(0.5f, 0);
    instrument->setParameterAtIndex(0.5f, 1);
    start();
    noteOn(60);
    render();
    OVVoice* voice = voiceOnKey(60);
    ASSERT_NE(voice, nullptr);
    const float phrasePitch = mapping->getArrangement()->getArrangementPitch();
    EXPECT_FLOAT_EQ(voice->getPlayInfo()->pitchFactor, phrasePitch);
    // The processor must point at the voice's own play info, not at a copy, for the factors
    // written in later buffers to reach it.
    EXPECT_EQ(voice->getProcessor()->getPlayInfo(), voice->getPlayInfo());
    instrument->setParameterAtIndex(1.0f, 0);
    instrument->setParameterAtIndex(1.0f, 1);
    render();
    // 2^(2 x 1 - 1) = 2 for both, the formant within 4 and the pitch within 2.
    EXPECT_FLOAT_EQ(voice->getTargetPitchFactor(), 2.0f);
    EXPECT_FLOAT_EQ(voice->getPlayInfo()->pitchFactor, 2.0f * phrasePitch);
    EXPECT_FLOAT_EQ(voice->getPlayInfo()->formantFactor, 2.0f * mapping->getArrangement()->getArrangementFormant());
    noteOff(60);
    render();
    EXPECT_EQ(voice->getProcessor()->getPlayInfo(), mapping->getArrangement()->getPlayInfo()) << "handed back at the end";
}

TEST_F(VoiceTest, InCycleModeThePlayPositionWrapsWithACrossfade)
{
    OVKeyMapping* mapping = mapPhrase(60, makePhrase(0.5));
    mapping->setCycleMode(1);
    mapping->setCycleStartSongTime(0.1);
    mapping->setCycleEndSongTime(0.2);
    start(512);
    noteOn(60);
    double lastTime = 0.0;
    bool wrapped = false;
    for (int b = 0; b < 30; ++b) {
        render();
        OVVoice* voice = voiceOnKey(60);
        ASSERT_NE(voice, nullptr);
        const double t = voice->getTimeStamp()->getSongTime();
        if (t < lastTime)
            wrapped = true;
        // The position may pass the cycle end by no more than one buffer, which is about 0.0116 s.
        EXPECT_LE(t, 0.2 + 512 / 44100.0 + 1e-9);
        lastTime = t;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(voiceOnKey(60)->getWrapBufferFrames(), 512);
}

// The count of frames left limits what is written: 1000 - 512 = 488 after the first buffer, then
// only 488 of the second buffer's 512 frames, then nothing from the third. The file must hold
// exactly 1000 samples.
TEST_F(VoiceTest, AnExportTakesTheFramesItStillNeeds)
{
    OVKeyMapping* mapping = mapPhrase(60);
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
    KTFilePath* filePath = KTFilePathForSystemPath(path("export.wav").c_str());
    file->initForWritingAtPathWithFormat(filePath, KTSoundFileFormatWAVE, 2, 44100, KTAudioSampleFormatFloatLE, 0, nullptr);
    mapping->setExportSoundFile(file.get());
    mapping->setExportFramesLeft(1000);
    start(512);
    noteOn(60);
    // An offline export renders outside the real-time check and writes.
    std::vector<float> left(512), right(512);
    float* pointers[2] = {left.data(), right.data()};
    beginSlice(instrument.get());
    instrument->processSamples(nullptr, pointers, 512);
    EXPECT_EQ(mapping->getExportFramesLeft(), 488);
    beginSlice(instrument.get());
    instrument->processSamples(nullptr, pointers, 512);
    EXPECT_EQ(mapping->getExportFramesLeft(), 0);
    beginSlice(instrument.get());
    instrument->processSamples(nullptr, pointers, 512);
    // The mapping lets go of the file before it is closed, and the file is closed before it is
    // read back, so that the count is taken from a finished file.
    mapping->setExportSoundFile(nullptr);
    file->close();
    KTRef<KTSoundFile> written = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(filePath));
    ASSERT_NE(written.get(), nullptr);
    EXPECT_EQ(written->getSampleCount(), 1000);
}

//==============================================================================
// The preview voice

TEST_F(VoiceTest, ThePreviewIsMixedInWithoutTouchingThePlayedNotes)
{
    // Each run renders one buffer before the preview starts and records the next three. The note
    // is therefore at the same position in every run, and the outputs can be compared sample by
    // sample.
    mapPhrase(60);
    // Stopping a preview lets go of its phrase: each run previews a new one.
    auto run = [&](bool note, bool withPreview) {
        QVArrangement* preview = withPreview ? makePhrase(1.0) : nullptr;
        start(512);
        program()->setGainFloatValue(0.5f);
        // The note first: a note that starts lowers the audition flag.
        if (note)
            noteOn(60);
        render();
        if (withPreview) {
            instrument->getAuxVoice()->setContinueFlag(false);
            instrument->getAuxVoice()->playArrangment(preview);
        }
        std::vector<Channels> out;
        for (int b = 0; b < 3; ++b)
            out.push_back(render());
        if (withPreview)
            instrument->getAuxVoice()->stopArrangment();
        if (note) {
            noteOff(60);
            render();
        }
        instrument->stop();
        return out;
    };
    OVVoice::setAuditionGain(1.0f);
    const std::vector<Channels> notes = run(true, false);
    const std::vector<Channels> both = run(true, true);
    const std::vector<Channels> alone = run(false, true);
    // Both parts must sound on their own, or the sum below would hold for silence as well.
    ASSERT_GT(peak(alone[1][0]), 0.0f);
    ASSERT_GT(peak(notes[1][0]), 0.0f);
    for (int b = 0; b < 3; ++b)
        for (size_t i = 0; i < 512; ++i)
            ASSERT_NEAR(both[size_t(b)][0][i], notes[size_t(b)][0][i] + alone[size_t(b)][0][i], 1e-5) << b << " " << i;

    // With an audition gain, the notes and the preview each sound at that gain once.
    OVVoice::setAuditionGain(0.5f);
    // Half the gain must give half the mix. A gain applied twice to either part would show up as a
    // quarter.
    const std::vector<Channels> quiet = run(true, true);
    for (size_t i = 0; i < 512; ++i)
        ASSERT_NEAR(quiet[1][0][i], 0.5f * both[1][0][i], 1e-5) << i;
}

TEST_F(VoiceTest, APreviewLeavesTheProgramGainAsItWas)
{
    start();
    OVAuxVoice* aux = instrument->getAuxVoice();
    for (bool withNext : {false, true}) {
        SCOPED_TRACE(withNext);
        program()->setGainFloatValue(0.3f);
        aux->playArrangment(makePhrase(0.2), withNext ? makePhrase(0.2) : nullptr);
        EXPECT_TRUE(OVVoice::isAuditioning());
        EXPECT_NE(aux->getPlayingArrangement(), nullptr);
        EXPECT_EQ(aux->getNextArrangement() != nullptr, withNext);
        program()->setGainFloatValue(0.9f);
        aux->stopArrangment();
        EXPECT_FLOAT_EQ(program()->getGainFloatValue(), 0.3f);
        EXPECT_EQ(aux->getPlayingArrangement(), nullptr);
        // Stopping clears the phrases of both preview mappings, including the one that was queued
        // and never played.
        EXPECT_EQ(aux->getFirstKeyMapping()->getArrangement(), nullptr);
        EXPECT_EQ(aux->getSecondKeyMapping()->getArrangement(), nullptr);
    }
    // A pool voice's note lowers the audition flag.
    mapPhrase(60);
    noteOn(60);
    render();
    EXPECT_FALSE(OVVoice::isAuditioning());
}

TEST_F(VoiceTest, APreviewPassesToTheQueuedPhraseAtItsCycleEnd)
{
    start(512);
    OVAuxVoice* aux = instrument->getAuxVoice();
    KTRef<KTStorage> flags = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
    instrument->registerChangeFlagStorage(flags.get());
    QVArrangement* first = makePhrase(0.2);
    QVArrangement* second = makePhrase(0.2);
    aux->setContinueFlag(true);
    aux->playArrangment(first, second);
    EXPECT_EQ(aux->getPlayingArrangement(), first);
    int b = 0;
    // A phrase of 0.2 s ends after about 18 buffers of 512 frames; the limit of 100 only keeps the
    // loop from running for ever when the preview does not pass on.
    while (aux->getPlayingArrangement() == first && b++ < 100)
        render();
    EXPECT_EQ(aux->getPlayingArrangement(), second);
    EXPECT_NE(static_cast<uint8_t*>(flags->getBytes())[12], 0);
    EXPECT_EQ(aux->getNextArrangement(), first) << "the first mapping keeps its phrase until it is replaced";

    // Without a queued phrase the preview falls silent and says so.
    aux->playArrangment(makePhrase(0.2));
    // Cleared so that the check on byte 12 sees a mark made by the preview falling silent, not the
    // one left from passing to the second phrase.
    std::memset(flags->getBytes(), 0, size_t(flags->getCount()));
    b = 0;
    while (aux->getPlayingArrangement() && b++ < 100)
        render();
    EXPECT_EQ(aux->getPlayingArrangement(), nullptr);
    // Running out of phrases does not stop the preview: it still counts as playing, with no phrase
    // and silent output, until stopArrangment.
    EXPECT_TRUE(aux->isPlaying());
    EXPECT_NE(static_cast<uint8_t*>(flags->getBytes())[12], 0);
    EXPECT_EQ(peak(render()[0]), 0.0f);
    aux->stopArrangment();
    instrument->unregisterChangeFlagStorage(flags.get());
}

// Queuing must pick the free mapping only after the running buffer has ended. If it chose while
// the first phrase still played, the third would land on the mapping the second one has since
// begun to play from.
TEST_F(VoiceTest, APhraseQueuedWhileTheBufferPassesToTheNextOneNeverReplacesThePlayingOne)
{
    start(512);
    OVAuxVoice* aux = instrument->getAuxVoice();
    QVArrangement* first = makePhrase(0.2);
    QVArrangement* second = makePhrase(0.2);
    QVArrangement* third = makePhrase(0.2);
    aux->setContinueFlag(true);
    aux->playArrangment(first, second);
    ASSERT_TRUE(aux->isRendered());
    // A buffer runs when the user queues the third phrase; once the preview
    // is taken out of the rendering, that buffer reaches the first phrase's
    // end and the second one plays.
    std::atomic<bool> inBuffer{false};
    std::atomic<bool> passed{false};
    std::thread audio([&] {
        KTRealTimeScope realTime;
        if (!instrument->beginRender())
            return;
        inBuffer = true;
        // The thread keeps its buffer open until setNextArrangement takes the preview out of the
        // rendering, and only then reports the first phrase as finished. This forces the change of
        // phrase into the middle of the edit on every run.
        while (aux->isRendered())
            std::this_thread::yield();
        aux->playingArrangementFinished();
        passed = true;
        instrument->endRender();
    });
    // The edit may begin only once the buffer is open; otherwise it could finish before the buffer
    // starts and nothing would overlap.
    while (!inBuffer)
        std::this_thread::yield();
    aux->setNextArrangement(third);
    audio.join();
    ASSERT_TRUE(passed);
    EXPECT_EQ(aux->getPlayingArrangement(), second) << "the phrase that plays stays on its mapping";
    // The third phrase took the place of the first, whose mapping became free when the second
    // began to play.
    EXPECT_EQ(aux->getNextArrangement(), third);
    EXPECT_TRUE(aux->isRendered());
    aux->stopArrangment();
}

} // namespace
