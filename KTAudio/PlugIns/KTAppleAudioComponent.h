// KTAppleAudioComponent: one Audio Unit hosted as an audio processor, and the
// Audio Unit side of the catalogue. Audio Units exist only on the desktop
// platform the program was first written for; on Linux the system's
// component registry is empty (Platform/PlugIns), so scans find none. The
// discovery, description and hosting rules are kept so that catalogues and
// songs written there read and list the same, and tests exercise them with
// components (and units) they register themselves.
//
//     KTAppleAudioComponent* unit = KTAppleAudioComponent::createWithPlugInDescription(description);
//     unit->willRun();                                   // rate, slice size and channels
//     unit->processSamples(input, output, frames);       // audio thread
//
// Threads: as KTAudioProcessor: processSamples and the render callback on the
// audio thread, without allocating, waiting or logging (a render failure is
// logged when the processor stops); everything else on the main thread. The
// parameter listener may be called from any thread and only writes change
// flags.
#pragma once

#include "KTAudio/Processors/KTAudioProcessor.h"

#include "Platform/PlugIns/PlatformAudioUnit.h"

#include <atomic>
#include <cstdint>

class KTAudioPlugInBinary;
class KTData;
class KTList;

class KTAppleAudioComponent : public KTAudioProcessor {
    KT_DECLARE_CLASS(KTAppleAudioComponent)
public:
    static constexpr uint32_t kTypeEffect = 0x61756678;      // 'aufx'
    static constexpr uint32_t kTypeMusicEffect = 0x61756D66; // 'aumf'
    static constexpr uint32_t kTypeInstrument = 0x61756D75;  // 'aumu'

    // Every component of the type whose name is readable and not the
    // product family's bridge, as binaries: identifier "type subtype
    // manufacturer" (four characters each), title the name after its
    // "Manufacturer: " prefix, version "%d.%d.%d".
    static KTList* getAudioPlugInBinariesForType(uint32_t type);
    // Inside the test tool: one description per matching component.
    static KTList* getPlugInDescriptionsForPlugInBinary(KTAudioPlugInBinary* binary);
    // The first component with the codes of the description's binary,
    // opened and initialised; nil when none matches, it cannot be opened or
    // it fails to initialise.
    static KTAppleAudioComponent* createWithPlugInDescription(KTAudioPlugInDescription* description);

    // The four characters of a code.
    static KTString* createCodeString(uint32_t code);
    // "Manufacturer: Title" split at the first colon; no colon: title only.
    static void splitComponentName(KTString* name, KTString** title, KTString** manufacturer);

    KTString* getControllerClassname() override;

    //==============================================================================
    // The hosted unit

    void releaseObjects() override;
    // Initialises the unit with its default formats, fetches its parameter
    // list and gives it the host callbacks; false when it cannot initialise.
    virtual bool initialize();
    virtual void uninitialize();
    virtual void _updateParametersIDs();
    PlatformAudioUnit* getAudioUnit() const { return _audioUnit; }
    const PlatformAudioComponent& getComponent() const { return _component; }

    void willRun() override;
    void didStop() override;
    void resetBuffers() override;
    void processSamples(float** input, float** output, int32_t frames) override;
    bool canProcessOnInputBuffers() override;
    bool supportsChannelFormats(KTAudioChannelFormat input, KTAudioChannelFormat output) override;
    KTString* getTitle() override;
    void setTitle(KTString* title);

    //==============================================================================
    // Parameters (global scope, element 0)

    int32_t getParameterCount() override;
    void setParameterAtIndex(float value, int32_t index) override;
    float getParameterAtIndex(int32_t index) override;
    float getParameterMinValueAtIndex(int32_t index) override;
    float getParameterMaxValueAtIndex(int32_t index) override;
    KTString* getParameterTitleAtIndex(int32_t index) override;
    int32_t getParameterTypeAtIndex(int32_t index) override;
    KTString* getParameterUnitStringAtIndex(int32_t index) override;
    KTString* getParameterValueStringAtIndexForValue(int32_t index, float value) override;
    KTList* getStringValuesForIndexedParameterAtIndex(int32_t index) override;
    // Besides the flags, a parameter listener on the unit while storages exist.
    void registerChangeFlagStorage(KTStorage* storage) override;
    void unregisterChangeFlagStorage(KTStorage* storage) override;

    //==============================================================================
    // Presets and state

    // The unit's class information as XML property-list data; nil on failure.
    KTData* getParameterState() override;
    // Applied at once while the unit runs, else when it next runs.
    void setParameterState(KTData* state) override;
    virtual void _setParameterState(KTData* state);
    bool hasFactoryPresets() override;
    int32_t getFactoryPresetCount() override;
    KTString* getFactoryPresetNameAtIndex(int32_t index) override;
    virtual void setCurrentFactoryPresetIndex(int32_t index);
    virtual int32_t getCurrentFactoryPresetIndex();
    // The unit's identifier of parameter index (editors read the unit's own
    // descriptions by it); 0 outside the parameters.
    uint32_t getParameterIDAtIndex(int32_t index) const
    {
        return index >= 0 && index < _parameterCount ? _parameterIDs[index] : 0;
    }

    //==============================================================================
    // What the unit calls

    static int32_t renderCallback(void* processor, uint32_t* actionFlags, double sampleTime, uint32_t bus, uint32_t frames,
        PlatformAudioUnitBufferList* list);
    static int32_t getBeatAndTempo(void* processor, double* beat, double* tempo);
    static void parameterListener(void* processor, void* object, uint32_t parameterID, float value);

    // The unit's parameter list is requested with room for this many IDs.
    static constexpr uint32_t kMaximumParameters = 256;

private:
    // The unit's parameter information; false when it cannot be read.
    bool readParameterInfo(int32_t index, PlatformAudioUnitParameterInfo* info, bool fatal);
    void logDeferredFailures();

    PlatformAudioUnit* _audioUnit = nullptr;
    PlatformAudioUnitListener* _listener = nullptr;
    PlatformAudioComponent _component;
    uint32_t _sampleCount = 0;
    float** _inputBuffers = nullptr;
    KTString* _title = nullptr;
    uint32_t _parameterIDs[kMaximumParameters] = {};
    int32_t _parameterCount = 0;
    bool _unitIsRunning = false;
    KTData* _pendingState = nullptr;
    // Failures met on the audio thread, logged later from the main thread.
    std::atomic<int32_t> _renderFailure{0};
    std::atomic<int32_t> _parameterSetFailure{0};
    std::atomic<int32_t> _parameterNotifyFailure{0};
};

KTObject* _KTNew_KTAppleAudioComponent();
