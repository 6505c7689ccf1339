// MIDI time code: the transport as master and as slave by SMPTE time.
// KTMTCSender sends quarter frames ahead for the slice being rendered while
// the time manager plays, and full frames when the position is set or jumps.
// KTMTCReceiver assembles arriving quarter and full frames into song time,
// estimates the frame timing from their arrival times and drives the time
// manager through requests; during playback the application asks it for the
// song time at the start of each slice.
//
//     KTMTCSender* master = KTNewObject<KTMTCSender>();
//     master->setSmpteType(KTSMPTETimeType25);
//     KTMidiConnection::connect(master, outputPort);
//
// Threads. Sender: quarter frames on the audio thread (one packet whose event
// is rewritten per quarter frame: nothing is allocated); full frames, play,
// stop and the play range on the main thread. Receiver: receiveEventPacket on
// the MIDI thread, getSongTimeForSystemTime on the audio thread; the two
// values it reads change only under the time lock, which the audio thread
// only tries. The state flags are single bytes read without the lock.
#pragma once

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Midi/KTMidiComponent.h"
#include "KTAudio/Midi/KTMidiSender.h"

#include <atomic>

class KTAudioTimeManager;
class KTLock;
class KTMidiEvent;
class KTMidiEventPacket;
class KTMidiSystemExclusiveEvent;

class KTMTCSender : public KTMidiSender {
public:
    void initObject() override;
    void releaseObjects() override;

    // Sends the frame of max(seconds, 0) as a full frame stamped time;
    // answers the song time of the frame's start.
    double sendFullFrameSMPTETimeForSongTime(double seconds, double time);
    // Types 0 to 3 (24, 25, 29.97 drop-frame, 30 frames per second); others
    // are ignored.
    void setSmpteType(int type);
    int getSmpteType() const { return _smpteType; }
    double getQuarterFrameInterval() const { return _quarterFrameInterval; }
    void setShouldSendFullFrameOnJumpWhenRunning(bool flag) { _sendsFullFrameOnJump = flag; }
    void setSongPositionToPlayRangeStartTime();
    void handleNotification(KTNotification* notification) override;

    void audioTimeManagerWillStartProcessing(KTAudioTimeManager* manager, int32_t frameCount) override;
    void audioTimeManagerWillStartPlaying(KTAudioTimeManager* manager) override;
    void audioTimeManagerDidStopPlaying(KTAudioTimeManager* manager) override;

    bool isRunning() const { return _isRunning; }
    double getNextQuarterFrameSongTime() const { return _nextQuarterFrameSongTime; }

private:
    KTMidiEventPacket* _quarterFramePacket = nullptr;
    KTMidiEvent* _quarterFrameEvent = nullptr; // the packet's one event
    KTMidiEventPacket* _fullFramePacket = nullptr;
    KTMidiSystemExclusiveEvent* _fullFrameEvent = nullptr; // the packet's one event
    _KTSMPTETime _frameTime{};
    double _nextQuarterFrameSongTime = 0;
    double _quarterFrameInterval = 1.0 / 96.0;
    int32_t _quarterFramePiece = 0;
    int32_t _smpteType = 0;
    bool _isRunning = false;
    bool _sendsFullFrameOnJump = false;
};

class KTMTCReceiver : public KTMidiComponent {
public:
    void initObject() override;
    void releaseObjects() override;

    void receiveEventPacket(KTMidiEventPacket* packet) override;
    double getSongTimeForSystemTime(double seconds);
    void didStartPlaying();
    void didStopPlaying();
    void setStopTimeout(double seconds) { _stopTimeout = seconds; }
    void setIgnoreHours(bool flag) { _ignoresHours = flag; }

    bool isPlaying() const { return _isPlaying; }
    bool isSyncing() const { return _isSyncing; }
    bool isStopRequested() const { return _stopRequested; }
    bool isPlayRequested() const { return _playRequested; }
    double getLastSongTime() const { return _lastSongTime; }
    double getQuarterFrameInterval() const { return _quarterFrameInterval; }

private:
    void receiveQuarterFrame(int piece, int nibble, double time);
    void receiveFullFrame(_KTSMPTETime frame);
    void requestStopOnce();

    _KTSMPTETime _receivedTime{};
    KTLock* _timeLock = nullptr;
    std::atomic<bool> _playRequested{false};
    std::atomic<bool> _isPlaying{false};
    std::atomic<bool> _stopRequested{false};
    std::atomic<bool> _isSyncing{false};
    bool _hasFramePieceZero = false;
    bool _hasRelocated = false;
    bool _ignoresHours = true;
    int32_t _quarterFrameCount = 0;
    double _oneSeventeenth = 1.0 / 17.0;
    double _stopTimeout = 0.1;
    double _quarterFrameTimeSum = 0;
    double _quarterFrameInterval = 0.01;
    double _lastQuarterFrameTime = 0;
    double _referenceTime = 0;
    double _previousReferenceTime = 0;
    double _lastSongTime = 0;
    double _quarterFrameTimes[17] = {};
    double _fullFrameTime = 0.01;
    double _fullFrameSongTime = 0.01;
    double _lastStopTime = 0.01;
};
