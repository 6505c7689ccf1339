// OVAuxVoice: the instrument's preview voice, outside the voice pool. It
// plays phrases without MIDI (the sound-bank browser's preview) through two
// key mappings of its own, which it alternates so that a queued phrase
// follows the playing one at its cycle end. It renders into buffers of its
// own, which the instrument adds to the pool voices' sum; its gain and
// crossfades act on those buffers only.
//
//     aux->setContinueFlag(false);
//     aux->playArrangment(phrase);          // main thread
//     ...
//     aux->stopArrangment();                // the program gain is as before
//
// Threads: playArrangment, stopArrangment and the queue on the main thread;
// startMapping and playingArrangementFinished also on the audio thread. The
// main thread takes the preview out of the instrument's rendering (and waits
// for the buffer that renders it) while it changes the mappings, and puts it
// back when they are ready: the pool's voices sound on throughout.
#pragma once

#include "Orvo/Instrument/OVVoice.h"

#include <atomic>

class QVArrangement;

class OVAuxVoice : public OVVoice {
    KT_DECLARE_CLASS(OVAuxVoice)
public:
    void initObject() override;
    void releaseObjects() override;

    void playArrangment(QVArrangement* arrangement) { playArrangment(arrangement, nullptr); }
    // Plays arrangement, with next queued behind it; the start of the phrase's
    // sound, or 0 when a next one is queued.
    void playArrangment(QVArrangement* arrangement, QVArrangement* next);
    // Ends the preview, puts back the program gain that the start saved and
    // empties both mappings.
    void stopArrangment();
    void startMapping(OVKeyMapping* mapping);
    void stopMapping(OVKeyMapping* mapping);
    QVArrangement* getPlayingArrangement() const;
    void setNextArrangement(QVArrangement* arrangement);
    QVArrangement* getNextArrangement() const;
    // Passes to the other mapping when it holds a phrase, and raises the
    // instrument's change flag 12.
    void playingArrangementFinished() override;

    // Any thread: whether the instrument renders the preview.
    bool isRendered() const noexcept { return _isRendered.load(); }

    OVKeyMapping* getFirstKeyMapping() const { return _firstKeyMapping; }
    OVKeyMapping* getSecondKeyMapping() const { return _secondKeyMapping; }
    float getSavedProgramGain() const { return _savedProgramGain; }

private:
    OVKeyMapping* otherMapping() const;
    // Takes the preview out of the rendering and waits for the buffer that
    // may render it; whether it was rendered.
    bool unhookFromRendering();

    std::atomic<bool> _isRendered{false};

    OVKeyMapping* _firstKeyMapping = nullptr;
    OVKeyMapping* _secondKeyMapping = nullptr;
    float _savedProgramGain = 0.0f;
};

KTObject* _KTNew_OVAuxVoice();
