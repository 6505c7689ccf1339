// KTAudioMixerInsert and KTAudioMixerEqualizer: the effect slots of a mixer
// track. An insert slot holds one effect of the track's insert column; an
// equaliser slot holds one equaliser of its equaliser column, undoably, and is
// the equaliser's superobject so that the equaliser's changes reach the track
// and the mixer. A slot's processor is started with the track's channel
// format; a bypassed slot is skipped by the track's chain while its processor
// keeps running.
//
//     track->addNewEqualizer();
//     track->getEqualizerAtIndex(0)->setProcessor(peakingEqualizer);
//
// Threads: main thread. Swapping a processor of a running mixer's slot runs
// inside the mixer's edit handshake, so no slice sees a half-configured effect.
#pragma once

#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Runtime/KTMethodTable.h"

class KTAudioMixer;
class KTAudioMixerTrack;
class KTAudioProcessor;

class KTAudioMixerInsert : public KTModelObject {
    KT_DECLARE_CLASS(KTAudioMixerInsert)
    // By name: "_setTrack" (track), "setProcessor" (processor), "setIsBypassing" (bool).
    KT_DECLARE_METHOD_TABLE()
public:
    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    bool hasSuperobject() override { return true; }
    bool hasSubobjects() override { return false; }
    KTModelObject* getSuperobject() override;
    KTList* getSubobjects() override { return nullptr; }
    void modelObjectDidChange(KTModelObject* object, KTModelObjectChangeKind* kind) override;

    static KTModelObjectChangeKind* processorChangeKind();
    static KTModelObjectChangeKind* bypassChangeKind();

    KTAudioProcessor* getProcessor() const { return _processor; }
    virtual void setProcessor(KTAudioProcessor* processor);
    bool isBypassing() const { return _isBypassing; }
    void setIsBypassing(bool flag);
    KTAudioMixerTrack* getTrack() const { return _track; }
    KTAudioMixer* getMixer() const;
    void _setTrack(KTAudioMixerTrack* track) { _track = track; }

    void willRun();
    void didStop();
    void resetBuffers();
    void _setupAndRunProcessor(KTAudioProcessor* processor);

protected:
    // Stops the old processor, starts the new one when the mixer runs and
    // keeps the old one alive until the pool drains; the caller brackets it
    // with the mixer's edit handshake.
    void swapProcessor(KTAudioProcessor* processor);
    // Reads past the archived track: the track that holds the slot sets it.
    void readTrackReference(KTCoder* coder);

    KTAudioProcessor* _processor = nullptr;
    KTAudioMixerTrack* _track = nullptr; // not retained
    bool _isBypassing = false;
};

class KTAudioMixerEqualizer : public KTAudioMixerInsert {
    KT_DECLARE_CLASS(KTAudioMixerEqualizer)
public:
    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    void setProcessor(KTAudioProcessor* processor) override;
};

KTObject* _KTNew_KTAudioMixerInsert();
KTObject* _KTNew_KTAudioMixerEqualizer();
