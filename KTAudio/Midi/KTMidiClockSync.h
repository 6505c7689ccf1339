// MIDI clock: the transport as master and as slave of other MIDI equipment.
// KTMidiClockSender sends timing clocks (24 per beat) ahead for the slice
// being rendered, with song position pointer, continue and stop, while the
// time manager plays. KTMidiClockReceiver reads clocks arriving from a port,
// estimates the external tempo from their arrival times and drives the time
// manager through requests; during playback the application asks it for the
// beat at the start of each slice.
//
//     KTMidiClockSender* master = KTNewObject<KTMidiClockSender>();
//     KTMidiConnection::connect(master, outputPort);        // becomes active
//     KTMidiClockReceiver* slave = KTNewObject<KTMidiClockReceiver>();
//     KTMidiConnection::connect(inputPort, slave);
//     double beat = slave->getBeatForSystemTime(stamp->getSystemTime());
//
// Threads. Sender: the per-slice clocks on the audio thread (they allocate
// nothing: one packet is stamped anew per clock); play, stop and the play
// range on the main thread. Receiver: receiveEventPacket on the MIDI thread,
// getBeatForSystemTime on the audio thread; the fields the audio thread reads
// change only under the receiver's time lock, which the parser never holds
// while it calls the time manager.
#pragma once

#include "KTAudio/Midi/KTMidiComponent.h"
#include "KTAudio/Midi/KTMidiSender.h"

class KTAudioTimeManager;
class KTList;
class KTLock;
class KTMidiEvent;
class KTMidiEventPacket;

class KTMidiClockSender : public KTMidiSender {
public:
    void initObject() override;
    void releaseObjects() override;

    void sendStart(double time);
    void sendContinue(double time);
    void sendStop(double time);
    // Sends the sixteenth nearest to beat (0 for a negative beat); answers the
    // beat actually sent.
    double sendSongPositionPointer(double beat, double time);
    void setSongPositionToPlayRangeStartTime();
    // The position jumped while running: stop, the new position, continue.
    void runningBeatJumpedTo(double beat);
    void handleNotification(KTNotification* notification) override;

    void audioTimeManagerWillStartProcessing(KTAudioTimeManager* manager, int32_t frameCount) override;
    void audioTimeManagerWillStartPlaying(KTAudioTimeManager* manager) override;
    void audioTimeManagerDidStopPlaying(KTAudioTimeManager* manager) override;

    bool isRunning() const { return _isRunning; }
    double getNextClockBeat() const { return _nextClockBeat; }

private:
    void sendMessage(KTMidiEvent* event, double time);

    KTMidiEventPacket* _clockPacket = nullptr;
    bool _isRunning = false;
    double _nextClockBeat = 0;
    double _beatsPerClock = 1.0 / 24.0;
    double _minutesPerSecond = 1.0 / 60.0;
};

class KTMidiClockReceiver : public KTMidiComponent {
public:
    void initObject() override;
    void releaseObjects() override;

    void receiveEventPacket(KTMidiEventPacket* packet) override;
    double getBeatForSystemTime(double seconds);
    // Records one stamp (system time, beat) per clock while the transport plays.
    void setIsRecordingTimeMap(bool flag);
    KTList* getTimeMap() const { return _timeMap; }

    double getSongPositionBeat() const { return _songPositionBeat; }
    int32_t getClockIndex() const { return _clockIndex; }
    double getReferenceTime() const { return _referenceTime; }
    double getClockInterval() const { return _clockInterval; }

private:
    void countClocks(double time, int count);
    void recordClock(int32_t index, double time, double interval);

    KTList* _timeMap = nullptr;
    int32_t _clockIndex = -1;
    double _clockIntervals[5] = {};
    double _clockTimes[9] = {};
    double _beatsPerClock = 1.0 / 24.0;
    double _oneNinth = 1.0 / 9.0;
    double _clockTimeSum = 0;
    double _lastClockTime = 0;
    double _referenceTime = 0;
    double _clockInterval = 0.025;
    double _lastPacketTime = 0;
    double _smoothedInterval = 0.025;
    double _doubleSmoothedInterval = 0.025;
    double _songPositionBeat = 0;
    double _cycleOffset = 0;
    KTLock* _timeLock = nullptr;
};
