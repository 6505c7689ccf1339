// Helpers of the sound-file tests: a fresh folder per test, a signal that
// differs in every frame and channel, and short ways to write and read files.
#pragma once

#include "../../Platform/Files/TemporaryFolder.h"

#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// Frame i of channel c; never the same twice in a row and kept inside the
// 8-bit range so that every format clips nothing.
inline float testSignal(int64_t i, int c)
{
    return float(((i * 37 + c * 1013) % 2001) - 1000) / 1111.0f;
}

// Channel-major samples of the test signal.
inline std::vector<std::vector<float>> testChannels(int channels, int frames)
{
    std::vector<std::vector<float>> samples(size_t(channels), std::vector<float>(size_t(frames), 0.0f));
    for (int c = 0; c < channels; c++)
        for (int i = 0; i < frames; i++)
            samples[size_t(c)][size_t(i)] = testSignal(i, c);
    return samples;
}

inline std::vector<float*> pointersOf(std::vector<std::vector<float>>& channels)
{
    std::vector<float*> pointers;
    for (auto& channel : channels)
        pointers.push_back(channel.data());
    return pointers;
}

// One step of a sample format, the most a read-back may differ by.
inline float toleranceOf(KTAudioSampleFormat native)
{
    switch (native) {
    case KTAudioSampleFormatInt8: return 1.0f / 64.0f;
    case KTAudioSampleFormatInt16: return 1.0f / 16384.0f;
    case KTAudioSampleFormatInt24: return 1.0f / 4194304.0f;
    default: return 1e-6f;
    }
}

inline std::string exceptionNameOf(KTException* exception)
{
    return exception ? exception->getName()->getCString() : "(none)";
}

class SoundFileTest : public PlatformTesting::TemporaryFolder {
protected:
    void SetUp() override
    {
        TemporaryFolder::SetUp();
        pool = KTNewObject<KTAutoreleasePool>();
    }
    void TearDown() override
    {
        pool->release();
        TemporaryFolder::TearDown();
    }

    KTFilePath* filePath(const std::string& name) const
    {
        return KTFilePathForSystemPath(path(name).c_str());
    }

    // Writes frames of the test signal and closes the file.
    void writeTestFile(const std::string& name, KTSoundFileFormat format, int channels, KTAudioSampleFormat sampleFormat,
        int frames, double rate = 44100.0, KTDictionary* userInfo = nullptr)
    {
        KTRef<KTSoundFile> file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        file->initForWritingAtPathWithFormat(filePath(name), format, channels, rate, sampleFormat, 0, userInfo);
        auto samples = testChannels(channels, frames);
        auto pointers = pointersOf(samples);
        file->appendSamples(pointers.data(), frames);
        file->close();
    }

    // Every channel of a file as Zephra reads it.
    static std::vector<std::vector<float>> readAll(KTSoundFile* file)
    {
        std::vector<std::vector<float>> channels(size_t(file->getChannelCount()),
            std::vector<float>(size_t(file->getSampleCount())));
        auto pointers = pointersOf(channels);
        file->getSamplesForRange(pointers.data(), 0, int(file->getSampleCount()));
        return channels;
    }

    KTAutoreleasePool* pool = nullptr;
};
