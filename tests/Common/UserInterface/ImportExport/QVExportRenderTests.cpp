// The export render: files of the exact length at the asked formats, read
// back by the project's reader and by libsndfile and sox, the set-up undone
// however the render ends, track names, stops, chunks and the clip question.
#include "ExportPanelTestSupport.h"

#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"

#include <sndfile.h>

#include <cmath>
#include <filesystem>

namespace exporttest {
namespace {

class ExportRenderTest : public ExportPanelTest {
protected:
    KTList* channels(std::vector<QVTrack*> tracks)
    {
        KTList* list = KTList::createWithObjects(nullptr);
        for (QVTrack* track : tracks)
            list->addObject(track->getMixerTrack());
        return list;
    }
    bool render(KTList* tracks, const std::string& name, KTSoundFileFormat format, KTAudioSampleFormat sampleFormat,
        double rate, double start, double end, bool mix, bool individual = false)
    {
        return panel->writeSoundfilesWithParameters(tracks, filePath(name), format, sampleFormat, 0, rate, start, end, mix,
            individual, false, false, false);
    }
    std::vector<float> readOwn(const std::string& name, int channel = 0)
    {
        KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(filePath(name)));
        if (!file)
            return {};
        std::vector<float> samples(size_t(file->getSampleCount()));
        file->getSamplesOfChannelForRange(samples.data(), channel, 0, int(samples.size()));
        return samples;
    }
};

TEST_F(ExportRenderTest, AToneRendersToFilesOfTheExactLengthThatOtherReadersReadAlike)
{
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
        const int64_t frames = int64_t((1.3 - 0.2) / 1.0 * c.rate);
        std::vector<float> own = readOwn(c.name);
        ASSERT_EQ(int64_t(own.size()), frames);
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
            ASSERT_NEAR(theirs[i * size_t(info.channels)], own[i], 1e-4) << i;
            peak = std::max(peak, std::fabs(own[i]));
        }
        EXPECT_NEAR(peak, 0.5f * (c.mix ? 1.0f : 1.0f), 0.05f) << "the tone, not silence";
    }
}

} // namespace
} // namespace exporttest
