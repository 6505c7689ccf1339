// Helpers of the wave-segment tests: a recording of its own per test, opened
// as a source wave whose analysis tables the test writes (441 frames per
// second), detected notes placed by hand, and segments built from them,
// alone or inside a melody.
#pragma once

#include "../../../Platform/Files/TemporaryFolder.h"
#include "ModelTestSupport.h"

#include "Common/Model/Melody/QVData.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Threads/KTMainLoop.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

// A source wave whose detection the test declares.
class AnalysedWave : public QVSourceWave {
public:
    void setDetected(bool flag) { _hasDetectedNotes = flag; }
    void setPitchBarycenter(float hz) { _pitchBarycenter = hz; }
};

class WaveSegmentTest : public PlatformTesting::TemporaryFolder {
protected:
    void SetUp() override
    {
        TemporaryFolder::SetUp();
        KTMainLoop::setMainLoop(&loop);
        pool = KTNewObject<KTAutoreleasePool>();
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWavePool::si()->setAutorunsPanels(false);
        QVWaveSegment::getInvalidWaveSegments()->removeAllObjects();
    }
    void TearDown() override
    {
        // Queued notifications hold segments; they go while the waves and the
        // main loop their sound files use are still there.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        for (QVMelody* melody : melodies) {
            melody->disposeNotes();
            melody->release();
        }
        melodies.clear();
        segments.clear();
        waves.clear();
        QVWaveSegment::getInvalidWaveSegments()->removeAllObjects();
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        pool->release();
        QVSourceWavePool::si()->_resetForTesting();
        // Releasing the pool queues more (segments announce that they are
        // unused); none may outlive this test's main loop.
        KTAutoreleasePool* drain = KTNewObject<KTAutoreleasePool>();
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        drain->release();
        KTMainLoop::setMainLoop(nullptr);
        TemporaryFolder::TearDown();
    }

    // A mono recording of seconds length, analysed as a steady tone: period
    // 100 samples (441 Hz, 6903.9 cents), envelope 0.5, tonality 0.9.
    AnalysedWave* makeWave(double seconds, bool detected = true, const std::string& name = "phrase.wav")
    {
        const int frames = int(seconds * 44100);
        std::vector<float> samples(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            samples[size_t(i)] = float(0.5 * std::sin(2 * M_PI * 441 * i / 44100.0));
        return makeWaveWithSamples(samples, detected, name);
    }

    // A mono 44.1 kHz recording of the samples, analysed as the steady tone above.
    AnalysedWave* makeWaveWithSamples(std::vector<float>& samples, bool detected, const std::string& name)
    {
        const int frames = int(samples.size());
        float* channels[] = {samples.data()};
        KTFilePath* file = KTFilePathForSystemPath(path(name).c_str());
        KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        out->initForWritingAtPathWithFormat(file, KTSoundFileFormatWAVE, 1, 44100, KTAudioSampleFormatFloatLE, 0, nullptr);
        out->appendSamples(channels, frames);
        out->close();
        AnalysedWave* wave = new AnalysedWave;
        wave->_initNewObject();
        waves.push_back(KTRef<AnalysedWave>::adopt(wave));
        EXPECT_TRUE(wave->openSoundFileAndPool(nullptr, file));
        wave->makeDataTables();
        fillTable(wave->origPeriods(), [](int) { return 100.0f; });
        fillTable(wave->origEnvelope(), [](int) { return 0.5f; });
        fillTable(wave->origTonality(), [](int) { return 0.9f; });
        fillTable(wave->origCent(), [](int) { return 6903.9f; });
        wave->setDetected(detected);
        return wave;
    }

    static void fillTable(KTData* table, std::function<float(int)> value)
    {
        ASSERT_NE(table, nullptr);
        table->lockAddress();
        float* values = reinterpret_cast<float*>(table->getBytes());
        const int count = int(table->getLength() / 4);
        for (int k = 0; k < count; ++k)
            values[k] = value(k);
        table->unlockAddress();
    }

    // A detected note of the wave, in source seconds and cents.
    static QVMelodyNote* addNote(QVSourceWave* wave, double start, double anchor, double end, float cents)
    {
        KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        note->initWithValues(start, anchor, end, cents);
        note->setContainingSourceWave(wave);
        wave->getNotes()->addObject(note.get());
        return note.get();
    }

    // A segment of the wave's detected notes (copies), outside any melody.
    QVWaveSegment* makeSegment(QVSourceWave* wave)
    {
        KTRef<QVWaveSegment> segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
        EXPECT_EQ(segment->initFromSourceWave(wave, nullptr, nullptr), segment.get());
        segments.push_back(segment);
        return segment.get();
    }

    // The same inside a new melody, its notes where they were recorded.
    QVWaveSegment* makeSegmentInMelody(QVSourceWave* wave)
    {
        QVWaveSegment* segment = makeSegment(wave);
        QVMelody* melody = KTNewObject<QVMelody>();
        melody->initEmptyWithName(KTSTR("Phrase"));
        melodies.push_back(melody);
        segment->insertInMelodyAtTimeAfterNote(melody, segment->firstNote()->timeAnchorInMelody(), nullptr);
        segment->validate();
        return segment;
    }

    static QVMelodyNote* note(QVWaveSegment* segment, int index)
    {
        return static_cast<QVMelodyNote*>(segment->getNotes()->getObjectAtIndex(index));
    }

    static KTList* listOf(std::initializer_list<QVMelodyNote*> notes)
    {
        KTList* list = KTNewObject<KTList>();
        list->autorelease();
        for (QVMelodyNote* n : notes)
            list->addObject(n);
        return list;
    }

    template <class T>
    static std::vector<T> valuesOf(QVData* table)
    {
        table->lockAddress();
        const T* values = reinterpret_cast<const T*>(table->getBytes());
        std::vector<T> copy(values, values + table->getLength() / int64_t(sizeof(T)));
        table->unlockAddress();
        return copy;
    }

    KTHeadlessMainLoop loop;
    KTAutoreleasePool* pool = nullptr;
    std::vector<KTRef<AnalysedWave>> waves;
    std::vector<KTRef<QVWaveSegment>> segments;
    std::vector<QVMelody*> melodies;
};
