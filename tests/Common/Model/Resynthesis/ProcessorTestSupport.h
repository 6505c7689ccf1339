// Helpers of the resynthesis-processor tests: play segments built by hand
// over a sound file of the test's own (tables written by the test), a
// private time manager whose buffer the test places, and buffers rendered as
// the audio thread renders them, under the real-time check.
#pragma once

#include "KTAudio/KTAudioTestSupport.h"
#include "KTAudio/SoundFiles/KTSoundFileTestSupport.h"

#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/SoundFiles/KTSoundFileClient.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Values/KTData.h"

#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class ProcessorTest : public SoundFileTest {
protected:
    static constexpr double kRate = 44100.0;

    void SetUp() override
    {
        SoundFileTest::SetUp();
        KTMainLoop::setMainLoop(&loop);
        manager = KTRef<KTAudioTimeManager>::adopt(KTNewObject<KTAudioTimeManager>());
        stamp = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
        processor = KTRef<QVHarmovaProcessor>::adopt(KTNewObject<QVHarmovaProcessor>());
        processor->setFallBackTimeManager(manager.get());
        processor->setSampleRate(kRate);
        processor->setSampleFramesPerCycle(512);
        processor->setPlayInfo(&playInfo);
        processor->willRun();
    }

    void TearDown() override
    {
        processor->setFirstPlaySegment(nullptr);
        for (Segment& segment : segments) {
            segment.play->_finishPlayState(true);
            if (segment.play->getSoundFileClient())
                segment.file->deleteSoundFileClient(segment.play->takeSoundFileClient());
        }
        segments.clear();
        processor = KTRef<QVHarmovaProcessor>();
        manager->setCurrentTimeStamp(nullptr);
        manager = KTRef<KTAudioTimeManager>();
        KTMainLoop::setMainLoop(nullptr);
        SoundFileTest::TearDown();
    }

    struct Segment {
        KTRef<QVPlaySegStruct> play;
        KTRef<KTSoundFile> file;
        std::vector<KTRef<KTData>> tables;
    };

    // A float table of frames + 1 values.
    KTData* floatTable(Segment& segment, int frames, std::function<float(int)> value)
    {
        KTRef<KTData> data = KTRef<KTData>::retain(KTData::createWithSize(4 * (frames + 1)));
        float* values = reinterpret_cast<float*>(data->getBytes());
        for (int k = 0; k <= frames; ++k)
            values[k] = value(k);
        segment.tables.push_back(data);
        return data.get();
    }

    KTData* doubleTable(Segment& segment, int count, std::function<double(int)> value)
    {
        KTRef<KTData> data = KTRef<KTData>::retain(KTData::createWithSize(8 * count));
        double* values = reinterpret_cast<double*>(data->getBytes());
        for (int k = 0; k < count; ++k)
            values[k] = value(k);
        segment.tables.push_back(data);
        return data.get();
    }

    // A segment over [offset, offset + count) of a file written by the test
    // (channels of the test signal unless samples are given), starting at
    // song time start, with an identity time table of frames frames, a flat
    // output envelope and no fades. Not yet prepared.
    QVPlaySegStruct* addSegment(int fileFrames, int offset, int count, double start, int mode = 2, int channels = 1,
        float envelope = 1.0f, const std::vector<std::vector<float>>* samples = nullptr, double fileRate = kRate)
    {
        segments.emplace_back();
        Segment& segment = segments.back();
        const std::string name = "source" + std::to_string(segments.size()) + ".wav";
        if (samples) {
            KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
            out->initForWritingAtPathWithFormat(filePath(name), KTSoundFileFormatWAVE, channels, fileRate,
                KTAudioSampleFormatFloatLE, 0, nullptr);
            std::vector<std::vector<float>> copy = *samples;
            auto pointers = pointersOf(copy);
            out->appendSamples(pointers.data(), int(copy[0].size()));
            out->close();
        } else {
            writeTestFile(name, KTSoundFileFormatWAVE, channels, KTAudioSampleFormatFloatLE, fileFrames, fileRate);
        }
        segment.file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(filePath(name)));
        segment.play = KTRef<QVPlaySegStruct>::adopt(KTNewObject<QVPlaySegStruct>());
        QVPlaySegStruct* play = segment.play.get();
        KTSoundFileClient* client = segment.file->createSoundFileClient();
        play->setSoundFileClient(client);
        client->release();
        play->setStereo(channels == 2);
        play->sourceSampleOffset = offset;
        play->sourceSampleCount = count;
        play->sourceSampleRate = fileRate;
        const double duration = count / fileRate;
        const int frames = std::max(1, int(duration * 441));
        play->frameCount = frames;
        play->tableRate = frames / duration;
        play->timeStart = play->limitStart = play->fadeInEnd = play->fadeInEndLimit = start;
        play->timeEnd = play->limitEnd = play->fadeOutStart = play->fadeOutStartLimit = start + duration;
        play->setTimeTable(doubleTable(segment, frames + 1, [frames](int k) { return double(k) / frames; }));
        play->setOutEnvelope(floatTable(segment, frames, [envelope](int) { return envelope; }));
        play->mode.store(mode);
        play->active.store(true);
        if (segments.size() > 1)
            segments[segments.size() - 2].play->next = play;
        else
            processor->setFirstPlaySegment(play);
        return play;
    }

    void prepareAt(QVPlaySegStruct* play, double songTime) { play->_prepareForPlay(songTime); }

    // One buffer of frames samples from song time t lasting d song seconds
    // (real time when d is not given), rendered under the real-time check.
    std::vector<std::vector<float>> render(double t, int frames = 512, int channels = 2, double d = NAN)
    {
        if (std::isnan(d))
            d = frames / kRate;
        stamp->setSongTime(t);
        manager->setCurrentTimeStamp(stamp.get());
        manager->setCurrentBufferSongDuration(d);
        std::vector<std::vector<float>> out(size_t(channels), std::vector<float>(size_t(frames), 0.0f));
        float* pointers[2] = {out[0].data(), channels > 1 ? out[1].data() : nullptr};
        runAsAudioThread([&] { processor->processSamples(nullptr, pointers, frames); });
        return out;
    }

    // Buffers of frames samples one after the other from song time t, the
    // left channel joined.
    std::vector<float> renderRun(double t, int buffers, int frames = 512, int channels = 2)
    {
        std::vector<float> joined;
        for (int b = 0; b < buffers; ++b) {
            auto out = render(t + b * frames / kRate, frames, channels);
            joined.insert(joined.end(), out[0].begin(), out[0].end());
        }
        return joined;
    }

    KTHeadlessMainLoop loop;
    KTRef<KTAudioTimeManager> manager;
    KTRef<KTAudioTimeStamp> stamp;
    KTRef<QVHarmovaProcessor> processor;
    playInfoStruct playInfo;
    std::deque<Segment> segments;
};
