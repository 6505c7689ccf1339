// An offline mix of four tracks with equalisers and a reverb renders to the
// same WAV file every time.
#include "KTAudioMixerTestSupport.h"

#include "KTAudio/Processors/KTParametricEqualizer.h"
#include "KTAudio/Processors/KTSimpleReverb.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace {
// A sine of its own frequency per track, from the first frame it is pulled.
class SineSource : public KTAudioProcessor {
public:
    // Set per track before the device runs.
    double frequency = 440.0;
    // Frames delivered so far. It carries the phase from one slice to the next, so the sine has no
    // jump at slice borders.
    int64_t position = 0;
    void processSamples(float**, float** output, int32_t frames) override
    {
        for (int32_t i = 0; i < frames; ++i) {
            // The phase is computed in double from the absolute frame and narrowed to float at the
            // end. The rate is fixed at 44100, the same as that of the file being written.
            const float value = float(0.3 * std::sin(2.0 * M_PI * frequency * double(position + i) / 44100.0));
            for (int c = 0; c < getOutputChannelCount(); ++c)
                output[c][i] = c == 0 ? value : -value;
        }
        // Moved on after the loop, which adds i to the old value. With slices of 256 frames the
        // second one starts at frame 256.
        position += frames;
        setProcessedSampleRange(KTMakeRange(0, frames));
    }
};

class MixRenderTest : public AudioEngineTest {
protected:
    // Builds the device, mixer, effects and sources anew in each call, so no filter state, reverb
    // tail or sine position is carried over, and returns the bytes of the finished file.
    std::string render(const std::string& name)
    {
        const std::string path = folder + "/" + name;
        KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(KTSoundFile::createForWritingAtPathWithFormat(
            KTFilePathForSystemPath(path.c_str()), KTSoundFileFormatWAVE,
            KTAudioChannelFormatStereo, 44100, KTAudioSampleFormatInt24LE));
        EXPECT_TRUE(file);
        KTAudioNullDevice* device = KTNewObject<KTAudioNullDevice>();
        device->setOutputSoundFile(file.get());
        device->setBufferSize(256);
        device->loadDriver();
        KTRef<KTAudioMixer> mixer = KTRef<KTAudioMixer>::adopt(KTNewObject<KTAudioMixer>());
        mixer->setReflectsTimeManager(false);
        mixer->setAudioDevice(device);
        // The equaliser column and the aux are added before the tracks, so index 0 of both is
        // there once a track has joined the mixer.
        mixer->addNewEqualizer();
        KTRef<KTAudioMixerAux> aux = KTRef<KTAudioMixerAux>::adopt(KTNewObject<KTAudioMixerAux>());
        KTRef<KTSimpleReverb> reverb = KTRef<KTSimpleReverb>::adopt(KTNewObject<KTSimpleReverb>());
        reverb->setRoomSize(0.8f);
        aux->setProcessor(reverb.get());
        mixer->addAux(aux.get());
        const double frequencies[4] = {220.0, 330.0, 495.0, 742.5};
        for (int t = 0; t < 4; ++t) {
            KTRef<KTAudioMixerTrack> track = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
            track->setChannelFormat(t % 2 ? KTAudioChannelFormatStereo : KTAudioChannelFormatMono);
            KTRef<SineSource> source = KTRef<SineSource>::adopt(KTNewObject<SineSource>());
            source->frequency = frequencies[t];
            track->setOutProcessor(source.get());
            // The four tracks are spread from left to right at -0.6, -0.2, 0.2 and 0.6.
            track->setPanFloatValue(-0.6f + 0.4f * float(t));
            track->setGainFloatValue(0.7f);
            mixer->addTrack(track.get());
            KTRef<KTPeakingEqualizer> eq = KTRef<KTPeakingEqualizer>::adopt(KTNewObject<KTPeakingEqualizer>());
            // The peak sits on the track's own frequency, so the 6 dB boost acts on the sine and
            // changes the result.
            eq->setFreq(float(frequencies[t]));
            eq->setDbGain(6.0f);
            track->getEqualizerAtIndex(0)->setProcessor(eq.get());
            track->setAuxGainFloatValueAtIndex(0.3f, 0);
        }
        device->run();
        // Offline rendering writes its file from an ordinary thread; the
        // device's cycle itself runs under the real-time check.
        for (int i = 0; i < 100; ++i)
            device->ping();
        // The device is stopped and separated from the mixer and the file before it is released.
        // The file is closed before it is read back, as the bytes are complete only then.
        device->stop();
        mixer->setAudioDevice(nullptr);
        device->setOutputSoundFile(nullptr);
        device->release();
        file->close();
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};
} // namespace

TEST_F(MixRenderTest, AnOfflineMixRendersTheSameFileTwice)
{
    const std::string first = render("first.wav");
    const std::string second = render("second.wav");
    // 100 cycles of 256 frames with two channels of three bytes make 153600 bytes. The header
    // comes on top, so the file must be larger.
    ASSERT_GT(first.size(), size_t(100 * 256 * 6));
    EXPECT_EQ(first, second);
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(
        KTFilePathForSystemPath((folder + "/first.wav").c_str())));
    ASSERT_TRUE(file);
    std::vector<float> left(256);
    // Frames 20000 to 20255 lie within the 25600 rendered ones, well after the start.
    file->getSamplesOfChannelForRange(left.data(), 0, 20000, 256);
    float peak = 0.0f;
    for (float value : left)
        peak = std::max(peak, std::fabs(value));
    EXPECT_GT(peak, 0.05f) << "the mix is not silent";
}
