// KTMidiSender: a MIDI component that produces packets of its own (the MIDI
// clock and time-code senders) and follows the transport through its hooks.
// A sender sends by passing a packet to its own receiveEventPacket.
//
// Senders with at least one outgoing connection are listed in the process-wide
// active list, which the transport walks from the last to the first on every
// slice.
//
// Threads: connecting (and so entering and leaving the active list) on the
// main thread, under the list's lock; the transport reads the list on the
// audio thread without the lock, so the list keeps room for
// kActiveSenderCapacity senders and never moves while it stays within it.
#pragma once

#include "KTAudio/Midi/KTMidiComponent.h"

#include <cstdint>

class KTAudioTimeManager;
class KTLock;

class KTMidiSender : public KTMidiComponent {
    KT_DECLARE_CLASS(KTMidiSender)
public:
    static constexpr int kActiveSenderCapacity = 256;

    void initObject() override;
    void releaseObjects() override;

    // The senders that have at least one outgoing connection.
    static KTList* getActiveSenders();

    //==============================================================================
    // Transport hooks; empty here.

    virtual void audioTimeManagerWillStartProcessing(KTAudioTimeManager* manager, int32_t frameCount);
    virtual void audioTimeManagerDidStopProcessing(KTAudioTimeManager* manager);
    virtual void audioTimeManagerWillStartPlaying(KTAudioTimeManager* manager);
    virtual void audioTimeManagerDidStartPlaying(KTAudioTimeManager* manager);
    virtual void audioTimeManagerWillStopPlaying(KTAudioTimeManager* manager);
    virtual void audioTimeManagerDidStopPlaying(KTAudioTimeManager* manager);

protected:
    void didBecomeActive() override;
    void didResignActive() override;

private:
    static KTLock* getActiveSendersLock();
};

KTObject* _KTNew_KTMidiSender();
