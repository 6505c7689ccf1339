// A minute of playing while the panel is used, with the audio pulled on a
// thread of its own as a device pulls it: keys pressed and released on a MIDI
// keyboard (one held throughout), phrases put on keys that sound, the
// parameters and the key's controls moved, the tempo stepped on the panel and
// changed by the host, phrases of the browser previewed and queued. The panel polls the instrument's flags as its timer
// does, so every key press lets go of parked mappings and every host tempo
// goes to all mappings. No buffer of the minute may be left silent.
#include "PanelTestSupport.h"

#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "Orvo/Instrument/OVAuxVoice.h"
#include "Orvo/Programs/OVProgram.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class PlayingWhileEditingTest : public PanelTest {
protected:
    void performOnPanel(const char* name, KTControl* sender = nullptr)
    {
        KTAction* action = KTAction::createWithName(KTString::createWithCString(name));
        if (sender)
            action->setSendingControl(sender);
        controller->handleAction(action);
    }
    KTSlider* slider(const char* name) { return KTCast<KTSlider>(controller->getValueForKey(KTString::createWithCString(name))); }
};

TEST_F(PlayingWhileEditingTest, AMinuteOfPlayingAndEditingSilencesNoBuffer)
{
    KTAudioNullDevice* device = nullDevice();
    ASSERT_NE(device, nullptr);
    const int buffers = int(60.0 * device->getSampleRate() / device->getSampleFramesPerCycle());
    ASSERT_GT(buffers, 1000);

    const uint8_t keys[] = {60, 62, 64, 65};
    for (uint8_t key : keys)
        mapPhrase(key, makePhrase(2.0));
    // The script's steps are counted in buffers; a second has this many.
    const int second = buffers / 60;
    // The phrases dropped on keys during the minute, analysed beforehand.
    std::vector<QVArrangement*> dropped;
    for (int i = 0; i < 60 / 2 + 1; ++i)
        dropped.push_back(makePhrase(1.0));
    size_t nextDropped = 0;
    std::vector<QVArrangement*> previewed;
    for (int i = 0; i < 4; ++i)
        previewed.push_back(makePhrase(1.0));
    OVAuxVoice* preview = instrument->getAuxVoice();
    KTRef<KTAudioTimeEnvironment> host = KTRef<KTAudioTimeEnvironment>::adopt(KTNewObject<KTAudioTimeEnvironment>());
    host->setTempo(120.0);
    instrument->setTimeEnvironmentForNextProcessingSlice(host.get());
    controller->selectArrangementForKey(60);
    KTSlider* volume = slider("volumeSlider");
    KTSlider* panorama = slider("panoramaSlider");
    KTSlider* pitch = slider("pitchSlider");
    ASSERT_TRUE(volume && panorama && pitch);
    const uint64_t silencedBefore = instrument->getSilencedBufferCount();

    // The audio thread may run a few buffers ahead of the script, so that
    // buffers render while the edits are made.
    constexpr int kLead = 4;
    std::atomic<int> allowed{kLead};
    std::atomic<int> rendered{0};
    std::atomic<int> soundingBuffers{0};
    std::thread audio([&] {
        // Prepared as a device's I/O thread is, before its first buffer.
        KTThread::prepareCurrentThread();
        KTAutoreleasePool* threadPool = KTNewObject<KTAutoreleasePool>();
        threadPool->setCapacity(8192);
        for (int b = 0; b < buffers; ++b) {
            while (allowed.load() < b)
                std::this_thread::yield();
            // The host moves its tempo now and then.
            if (b % (2 * second) == second)
                host->setTempo(100.0 + 10.0 * ((b / (2 * second)) % 5));
            {
                KTRealTimeScope realTime;
                device->ping();
            }
            if (instrument->getPlayingVoiceCount() > 0)
                ++soundingBuffers;
            rendered.store(b + 1);
        }
        threadPool->release();
    });

    int keyPresses = 0, drops = 0, edits = 0, tempoSteps = 0, previews = 0;
    int sounding = -1;
    // Whether buffer b is a step of a series with this period and offset.
    auto at = [](int b, int period, int offset) { return b % period == offset; };
    for (int b = 0; b < buffers; ++b) {
        if (b == 10)
            send({0x90, 64, 100}); // held to the end
        if (b == buffers - 10)
            send({0x80, 64, 0});
        if (at(b, second / 2, 0)) {
            // Every half second a key goes down or comes up.
            const int step = b / (second / 2);
            if (sounding < 0) {
                static const uint8_t played[] = {60, 62, 65};
                sounding = played[(step / 2) % 3];
                send({0x90, uint8_t(sounding), 110});
            } else {
                send({0x80, uint8_t(sounding), 0});
                sounding = -1;
            }
            ++keyPresses;
        }
        if (at(b, 2 * second, second / 3) && nextDropped < dropped.size()) {
            // A phrase dropped on the held key or on the one being played.
            const uint8_t key = sounding >= 0 && (b / (2 * second)) % 2 ? uint8_t(sounding) : uint8_t(64);
            program()->setArrangementForKey(dropped[nextDropped++], key);
            ++drops;
        }
        if (at(b, second / 5, 3)) {
            instrument->setParameterAtIndex(float(b % 100) / 100.0f, edits % OVInstrument::kParameterCount);
            controller->selectArrangementForKey(keys[edits % 4]);
            volume->setFloatValue(0.5f + float(b % 10) / 20.0f);
            performOnPanel("takeVolume", volume);
            panorama->setFloatValue(float(b % 21 - 10) / 10.0f);
            performOnPanel("takePanorama", panorama);
            pitch->setFloatValue(float(b % 13 - 6) / 12.0f);
            performOnPanel("takePitch", pitch);
            ++edits;
        }
        if (at(b, second + second / 10, second / 2)) {
            static const char* const steps[] = {"increaseTempo", "decreaseTempo", "makeHalfTempo", "makeDoubleTempo"};
            performOnPanel(steps[tempoSteps % 4]);
            ++tempoSteps;
        }
        // A preview every three and a half seconds, with a phrase queued behind it.
        const int previewPeriod = 3 * second + second / 2;
        if (at(b, previewPeriod, second / 4)) {
            preview->playArrangment(previewed[size_t(previews) % previewed.size()]);
            ++previews;
        }
        if (at(b, previewPeriod, second))
            preview->setNextArrangement(previewed[size_t(previews) % previewed.size()]);
        if (at(b, previewPeriod, 3 * second))
            preview->stopArrangment();
        // The panel's timer: flags of held keys and host tempo.
        controller->idle();
        allowed.store(b + kLead);
        while (rendered.load() < b)
            std::this_thread::yield();
    }
    audio.join();
    instrument->setTimeEnvironmentForNextProcessingSlice(nullptr);

    EXPECT_GE(soundingBuffers.load(), buffers - 2 * second) << "the held key sounds throughout";
    EXPECT_GE(keyPresses, 119);
    EXPECT_GE(drops, 29);
    EXPECT_GE(edits, 299);
    EXPECT_GE(tempoSteps, 54);
    EXPECT_GE(previews, 17);
    EXPECT_EQ(instrument->getSilencedBufferCount() - silencedBefore, 0u) << "of " << buffers << " buffers";
    // The tempo, from the host or the panel, reached every mapping.
    for (uint8_t key : keys)
        EXPECT_DOUBLE_EQ(program()->getMappingForKey(key)->getTempo(), instrument->getTempo()) << int(key);
}

} // namespace
