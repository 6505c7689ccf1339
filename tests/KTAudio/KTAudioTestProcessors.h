// Processors for the tests: one that stores its parameters and counts what
// happens to it, and a source that renders a known ramp.
#pragma once

#include "KTAudio/Processors/KTAudioProcessor.h"

#include <vector>

class KTTestProcessor : public KTAudioProcessor {
    KT_DECLARE_CLASS(KTTestProcessor)
public:
    // Parameter 0 is a gain applied by processSamples; the others only store.
    static KTTestProcessor* make(int parameterCount = 4, KTAudioChannelFormat in = 2, KTAudioChannelFormat out = 2);

    int32_t getParameterCount() override { return int32_t(parameters.size()); }
    void setParameterAtIndex(float value, int32_t index) override;
    float getParameterAtIndex(int32_t index) override;
    int32_t getParameterTypeAtIndex(int32_t index) override { return index < int(types.size()) ? types[size_t(index)] : 0; }
    KTList* getStringValuesForIndexedParameterAtIndex(int32_t) override { return indexedTexts; }
    bool canProcessOnInputBuffers() override { return processesInPlace; }
    void processSamples(float** input, float** output, int32_t frames) override;
    void deviceWillRun(KTAudioProcessor* device) override;
    void deviceDidStop(KTAudioProcessor* device) override;
    void deviceWillChangeProperty(KTAudioProcessor* device, KTModelObjectChangeKind* kind) override;
    void releaseObjects() override;

    bool hasSeparateBuffers() const { return _separateBuffers != nullptr; }
    KTLock* eventLock() const { return _eventLock; }

    std::vector<float> parameters;
    std::vector<int32_t> types;
    // Every parameter change in order: index and value.
    std::vector<std::pair<int32_t, float>> changes;
    KTList* indexedTexts = nullptr;
    // A change of parameter 0 enqueues the same value for this parameter.
    int echoToParameter = -1;
    bool processesInPlace = false;
    bool appliesGain = false;
    // A source renders frame k of channel c as c * 1000 + k + 1 into its output.
    bool isSource = false;
    int willRunCount = 0;
    int didStopCount = 0;
    int propertyChangeCount = 0;
    int processCount = 0;
};

KTObject* _KTNew_KTTestProcessor();
