// Helpers of the source-wave tests: a fresh folder per test with a clean
// pool, sound files written on the spot, and waves opened on them.
#pragma once

#include "../../../Platform/Files/TemporaryFolder.h"
#include "ModelTestSupport.h"

#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

class SourceWaveTest : public PlatformTesting::TemporaryFolder {
protected:
    void SetUp() override
    {
        TemporaryFolder::SetUp();
        pool = KTNewObject<KTAutoreleasePool>();
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWavePool::si()->setAutorunsPanels(false);
    }
    void TearDown() override
    {
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWave::setCurrentMainFilePath(nullptr);
        pool->release();
        TemporaryFolder::TearDown();
    }

    KTFilePath* filePath(const std::string& name) const
    {
        return KTFilePathForSystemPath(path(name).c_str());
    }

    // A file whose channel c holds sample(i, c) at frame i.
    KTFilePath* writeSound(const std::string& name, int channels, int frames, double rate = 44100,
        std::function<float(int, int)> sample = nullptr, KTAudioSampleFormat format = KTAudioSampleFormatInt16)
    {
        if (!sample)
            sample = [](int i, int c) { return float(0.5 * std::sin(2 * M_PI * 441 * i / 44100.0 + c)); };
        std::vector<std::vector<float>> data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
        std::vector<float*> pointers;
        for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < frames; ++i)
                data[size_t(c)][size_t(i)] = sample(i, c);
            pointers.push_back(data[size_t(c)].data());
        }
        KTFilePath* file = filePath(name);
        KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        out->initForWritingAtPathWithFormat(file, KTSoundFileFormatWAVE, channels, rate, format, 0, nullptr);
        out->appendSamples(pointers.data(), frames);
        out->close();
        return file;
    }

    // A wave opened on the file and sized for it, not yet analysed.
    KTRef<QVSourceWave> openWave(KTFilePath* file)
    {
        KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
        EXPECT_TRUE(wave->openSoundFileAndPool(nullptr, file));
        return wave;
    }

    KTAutoreleasePool* pool = nullptr;
};
