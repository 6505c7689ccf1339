// KTAudioMixerAux: an aux bus of the mixer. It owns one effect, mixes the
// sends of every track into its input buffers (before or after the faders),
// runs the effect in stereo and returns its output to the mixer's main-out
// pair at its return gain.
//
//     KTAudioMixerAux* aux = KTNewObject<KTAudioMixerAux>();
//     mixer->addAux(aux);                      // every track gets a send of 0
//     aux->setProcessor(reverb);               // swapped inside the mixer's edit handshake
//     track->setAuxGainFloatValueAtIndex(0.5f, 0);
//
// Threads: configuration on the main thread; prepareOutBuffers and the return
// path on the audio thread, which only reads the buffers made in willRun.
#pragma once

#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Runtime/KTMethodTable.h"

#include <cstdint>

class KTAudioMixer;
class KTAudioProcessor;

class KTAudioMixerAux : public KTModelObject {
    KT_DECLARE_CLASS(KTAudioMixerAux)
    // By name: "_setMixer" (mixer), "setProcessor" (processor), "setGainFloatValue" (float).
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

    static KTModelObjectChangeKind* gainChangeKind();
    static KTModelObjectChangeKind* processorChangeKind();

    KTAudioProcessor* getProcessor() const { return _processor; }
    void setProcessor(KTAudioProcessor* processor);
    float getGainFloatValue() const { return _returnGain; }
    void setGainFloatValue(float gain);
    bool isPreFader() const { return _isPreFader; }
    bool isRunning() const { return _isRunning; }

    KTAudioMixer* getMixer() const { return _mixer; }
    void _setMixer(KTAudioMixer* mixer);
    void setMixer(KTAudioMixer* mixer) { _mixer = mixer; }

    //==============================================================================
    // Start and stop (main thread)

    void willRun();
    void didStop();
    void _setupAndRunProcessor(KTAudioProcessor* processor);
    void _setupAndRunProcessor() { _setupAndRunProcessor(_processor); }

    //==============================================================================
    // The slice (audio thread)

    void prepareOutBuffers(int32_t frames) noexcept;
    bool hasSamplesForOutChannelAtIndex(int32_t channel) noexcept;
    void processSamplesForOutChannelAtIndex(float* buffer, int32_t channel, int32_t frames) noexcept;

private:
    void freeBuffers();

    float _returnGain = 0.5f;
    KTAudioMixer* _mixer = nullptr; // not retained
    KTAudioProcessor* _processor = nullptr;
    bool _isPreFader = false;
    bool _isRunning = false;
    float* _inBuffers[2] = {nullptr, nullptr};
    float* _outBuffers[2] = {nullptr, nullptr};
    int32_t _bufferFrames = 0;
};

KTObject* _KTNew_KTAudioMixerAux();
