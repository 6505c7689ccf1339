// KTAudioPlugInDescription and KTAudioPlugInChannelFormat: the plug-in
// catalogue, the program's persistent list of every hostable plug-in it knows
// (kind, type, title, manufacturer, the channel-format pairs it takes, its
// test verdict and the user's switch). A scan lists the VST folders and the
// system's Audio Units as binaries, tests each new or changed binary once in
// a separate process, and keeps the descriptions under the preference
// "KTAudioKnownPlugIns2"; binaries that disappeared stay, marked missing.
//
//     KTList* effects = KTAudioPlugInDescription::getEffectPlugInDescriptions();
//     KTAudioPlugInDescription* reverb = KTAudioPlugInDescription::getPlugInDescriptionWithIdentifier(KTSTR("Brevant Reverb"));
//     KTAudioProcessor* processor = reverb->createInstance();   // autoreleased
//
// Threads: main thread. The descriptions are read-only for the audio thread;
// the catalogue list is changed only on the main thread.
#pragma once

#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/PlugIns/KTAudioPlugInBinary.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTAudioProcessor;
class KTAudioPlugInProgressPanel;
class KTDictionary;
class KTList;

using KTAudioPlugInType = int32_t;
enum : int32_t {
    KTAudioPlugInTypeEffect = 0,
    KTAudioPlugInTypeInstrument = 1,
};

using KTAudioPlugInValidationState = int32_t;
enum : int32_t {
    KTAudioPlugInNoVerdict = 0,
    KTAudioPlugInMissing = 1,
    KTAudioPlugInFailed = 2,
    KTAudioPlugInPassed = 3,
};

class KTAudioPlugInChannelFormat : public KTObject {
    KT_DECLARE_CLASS(KTAudioPlugInChannelFormat)
public:
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    static KTAudioPlugInChannelFormat* createWithFormat(KTAudioChannelFormat input, KTAudioChannelFormat output);
    KTAudioChannelFormat getInputChannelFormat() const { return _inputChannelFormat; }
    KTAudioChannelFormat getOutputChannelFormat() const { return _outputChannelFormat; }

private:
    KTAudioChannelFormat _inputChannelFormat = 0;
    KTAudioChannelFormat _outputChannelFormat = 0;
};

class KTAudioPlugInDescription : public KTObject {
    KT_DECLARE_CLASS(KTAudioPlugInDescription)
    KT_DECLARE_METHOD_TABLE()
public:
    static void setUpClassDescription(KTClassDescription* d);
    void initObject() override;
    void releaseObjects() override;
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    bool isEqualTo(KTObject* other) override;
    KTString* getObjectDescription() override;
    // Archived by its own coding, keyed too: the catalogue is read from the
    // preferences file and from the test tool's report, outside input whose
    // values are taken only when they are of their member's class, and the
    // report holds no empty user dictionary (its reader admits the
    // catalogue's classes alone). Direct coding would store whatever object
    // a file puts under a key.
    bool _isDirectCodingEnabled() override { return false; }

    //==============================================================================
    // One plug-in

    KTString* getIdentifier() const { return _identifier; }
    KTString* getTitle() const { return _title; }
    KTString* getManufacturer() const { return _manufacturer; }
    KTAudioPlugInKind getKind() const { return _kind; }
    KTAudioPlugInType getType() const { return _type; }
    KTAudioPlugInBinary* getBinary() const { return _binary; }
    KTAudioPlugInValidationState getValidationState() const { return _validationState; }
    bool isEnabled() const { return _isEnabled; }
    KTDictionary* getUserDictionary() const { return _userDictionary; }
    KTString* getLastTestResults() const { return _lastTestResults; }
    KTList* _getSupportedChannelFormats() const { return _supportedChannelFormats; }
    bool _isPresentInScan() const { return _isPresent; }

    void _setIdentifier(KTString* identifier);
    void _setTitle(KTString* title);
    void _setManufacturer(KTString* manufacturer);
    void setBinary(KTAudioPlugInBinary* binary);
    void setUserDictionary(KTDictionary* dictionary);
    void setLastTestResults(KTString* results);
    void _setKind(KTAudioPlugInKind kind) { _kind = kind; }
    void _setType(KTAudioPlugInType type) { _type = type; }
    void setValidationState(KTAudioPlugInValidationState state) { _validationState = state; }
    // Nil empties the list; otherwise the pairs become a copy of the list.
    void _setSupportedChannelFormats(KTList* formats);
    void _addSupportedChannelFormat(KTAudioChannelFormat input, KTAudioChannelFormat output);
    // Probes (1,1), (1,2), (2,2), (0,1), (0,2) in this order.
    void _takeSupportedChannelFormatsFromProcessor(KTAudioProcessor* processor);
    bool supportsChannelFormats(KTAudioChannelFormat input, KTAudioChannelFormat output);
    // Posts "KTAudioPlugInEnabledNotification" when the value changes.
    void setIsEnabled(bool enabled);

    // A new running processor for this plug-in (autoreleased), nil for a
    // missing or failed plug-in, another kind, or a host that fails to load.
    KTAudioProcessor* createInstance();
    // Inside the test tool: creates an instance and sets the verdict.
    void testAudioPlugIn();

    //==============================================================================
    // The catalogue

    static KTList* getPlugInDescriptions();
    static void rescanPlugInDescriptions();
    static void rescanPlugInDescriptionsOfBinaries(KTList* binaries);
    static KTAudioPlugInDescription* getPlugInDescriptionWithIdentifier(KTString* identifier);
    static KTList* getPlugInDescriptionsOfBinary(KTAudioPlugInBinary* binary);
    static KTList* getPlugInDescriptionsOfKind(KTAudioPlugInKind kind);
    static KTList* getEffectPlugInDescriptions();
    static KTList* getInstrumentPlugInDescriptions();
    static KTDictionary* getHierarchicalEffectPlugInDescriptions();
    static KTDictionary* getHierarchicalIntrumentPlugInDescriptions();
    static KTString* getTitleForKind(KTAudioPlugInKind kind);
    static KTString* getPreferencesKeyForPlugInKind(KTAudioPlugInKind kind);
    static bool isPlugInKindEnabled(KTAudioPlugInKind kind);
    static void setPlugInKindEnabled(KTAudioPlugInKind kind, bool enabled);
    static void setWellKnownBinaries(KTList* binaries);
    static KTList* getWellKnownBinaries();
    static KTAudioPlugInDescription* createCrashDescription(KTAudioPlugInBinary* binary);
    static KTList* getTestetDescriptionFromBinary(KTAudioPlugInBinary* binary, KTAudioPlugInProgressPanel* panel, bool* cancelled);
    // Forgets the loaded catalogue and the caches (the preferences keep the list).
    static void _releaseCatalogue();

private:
    friend class KTAudioPlugInCatalogueScan;
    KTAudioPlugInBinary* _binary = nullptr;
    KTString* _lastTestResults = nullptr;
    bool _isEnabled = false;
    bool _isPresent = false;
    KTList* _supportedChannelFormats = nullptr;
    KTString* _title = nullptr;
    KTString* _identifier = nullptr;
    KTString* _manufacturer = nullptr;
    KTDictionary* _userDictionary = nullptr;
    KTAudioPlugInKind _kind = 0;
    KTAudioPlugInType _type = 0;
    KTAudioPlugInValidationState _validationState = 0;
};

// Orders descriptions by title, and manufacturer texts, with ASCII case folding.
int KTAudioPlugInDescriptionCompareTitle(KTObject* a, KTObject* b, void* context);
int KTAudioPlugInDescriptionManufacturerCompare(KTObject* a, KTObject* b, void* context);

KTObject* _KTNew_KTAudioPlugInChannelFormat();
KTObject* _KTNew_KTAudioPlugInDescription();
