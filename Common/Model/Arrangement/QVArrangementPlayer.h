// QVArrangementPlayer: the audio-file player of a mixer that can also play a
// whole arrangement. As a file player it previews sound files like its base
// class; given an arrangement (read with QVArrangement::createWithContentsOfFile)
// it renders that arrangement through the arrangement's own mixer, driven by
// a private time manager and time stamp, from the earliest melody start to
// the latest melody end, and reports with
// "KTAudioFilePlayerDidPlayRangeNotification" when that end is passed.
//
//     player->setArrangementFilePath(path);
//     player->setArrangement(QVArrangement::createWithContentsOfFile(path));
//     ...                                       // the mixer pulls processSamples
//     player->setArrangement(nullptr);          // stops, disposes the tracks
//
// Every 0.5 s a main-loop timer prepares the segments that come into reach of
// the advancing song time.
//
// Threads: processSamples on the audio thread; everything else on the main
// thread. Swapping the arrangement raises a flag, during which the audio
// thread renders nothing, and waits until no render call is inside.
#pragma once

#include "KTAudio/Processors/KTAudioFilePlayer.h"

#include <atomic>
#include <cstdint>

class KTAudioTimeManager;
class KTAudioTimeStamp;
class KTFilePath;
class KTRealTimeMailbox;
class QVArrangement;

class QVArrangementPlayer : public KTAudioFilePlayer {
    KT_DECLARE_CLASS(QVArrangementPlayer)
public:
    static constexpr double kUpdateInterval = 0.5;

    void initObject() override;
    void releaseObjects() override;
    void processSamples(float** input, float** output, int32_t frames) override;
    // A sound file replaces an arrangement.
    void setSoundFileAndRange(KTSoundFile* file, KTRange range, int32_t startIndex) override;
    // True while an arrangement is set.
    bool isPlaying() override;

    void setArrangementFilePath(KTFilePath* path);
    KTFilePath* getArrangementFilePath() const { return _arrangementFilePath; }
    QVArrangement* getArrangement() const { return _arrangement; }
    // None stops arrangement playback.
    void setArrangement(QVArrangement* arrangement);
    void updatePlaySegStructs();
    KTAudioTimeManager* getPrivateTimeManager() const { return _timeManager; }
    KTAudioTimeStamp* getPrivateTimeStamp() const { return _timeStamp; }

    void _startArrangement();
    void _stopArrangement();

private:
    static void updateTimerFired(void* player);

    KTFilePath* _arrangementFilePath = nullptr;
    QVArrangement* _arrangement = nullptr;
    KTAudioTimeManager* _timeManager = nullptr;
    KTAudioTimeStamp* _timeStamp = nullptr;
    uint64_t _updateTimer = 0;
    // The render raises _isRendering and then looks at _changingArrangement;
    // the main thread raises _changingArrangement and waits for _isRendering
    // to drop, so a swap never meets a render.
    std::atomic<bool> _changingArrangement{false};
    std::atomic<bool> _isRendering{false};
    // The end of the sound, read by the render.
    double _soundEnd = 1.0;
    KTRealTimeMailbox* _mailbox = nullptr;
};

// The timer's function: prepares the player's arrangement for its position.
void QVArrangementPlayerUpdatePlaySegStructs(void* player);

KTObject* _KTNew_QVArrangementPlayer();
