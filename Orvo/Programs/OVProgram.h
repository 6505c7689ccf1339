// OVProgram: what the instrument plays. 128 key slots, one per MIDI key, each
// empty or holding an OVKeyMapping; a title, a voice mode, eight parameter
// mappings (one per instrument parameter), a user-info dictionary, an output
// gain and the switch that makes the tempo follow the host.
//
//     OVProgram* program = instrument->getCurrentProgram();
//     program->setArrangementForKey(phrase, 60);   // keeps key 60's settings
//     program->performDelayedRelease();            // when the held keys change
//
// A mapping that leaves its slot is parked in the delayed-release list rather
// than released, because a voice may still render it (voices do not retain
// their mapping); performDelayedRelease lets go of the parked mappings that no
// voice plays. A slot changes with one pointer store: the mapping that goes
// in is set up whole before, so that no buffer is held off for it.
//
// The program file (".zphd") is a binary object archive with the program as
// root: title (object), voice mode, slot count 128 (ints), the 128 slots
// (objects, nil for an empty one), the parameter-mapping list and the user
// info (objects) and the host-tempo switch (bool); no class version, and the
// gain is not stored (a loaded program has 0.7). The file is outside input:
// a slot count other than 128, a slot that is not a key mapping, a mapping
// list that is not eight parameter mappings, a title that is not a string or
// user info that is not a dictionary refuse the whole file.
//
// Threads: main thread, except setTempoInRenderThread (audio thread, while the
// instrument follows the host tempo), and getMappingForKey and the masks,
// which the voices read on the audio thread.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTFoundation/Threads/KTRelaxedValue.h"

#include <atomic>
#include <cstdint>

class KTFilePath;
class KTFileType;
class OVInstrument;
class OVKeyMapping;
class OVParameterMapping;
class QVArrangement;

class OVProgram : public KTObject {
    KT_DECLARE_CLASS(OVProgram)
public:
    static constexpr int kKeyCount = 128;
    static constexpr int kParameterMappingCount = 8;
    static constexpr float kDefaultGain = 0.7f;

    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    // Checks the decoded mapping list, now that its members are read, and
    // makes the program the program of the mappings in its slots.
    void awakeAfterUsingCoder(KTCoder* coder) override;

    // "Zephra Program", extension "zphd"; made once.
    static KTFileType* getFileType();

    //==============================================================================
    // Values

    KTString* getTitle() const { return _title; }
    void setTitle(KTString* title);
    int32_t getVoiceMode() const { return _voiceMode; }
    // Stores only: the instrument applies the mode.
    void setVoiceMode(int32_t mode) { _voiceMode = mode; }
    // Any thread: the audio thread reads it every buffer.
    float getGainFloatValue() const noexcept { return KTLoadRelaxed(_gain); }
    void setGainFloatValue(float gain) noexcept { KTStoreRelaxed(_gain, gain); }
    bool autosyncsTempoToHost() const { return _autosyncsTempoToHost; }
    void setAutosyncsTempoToHost(bool flag) { _autosyncsTempoToHost = flag; }
    // Not retained: the instrument holds its current program.
    OVInstrument* getInstrument() const { return _instrument; }
    void setInstrument(OVInstrument* instrument) { _instrument = instrument; }
    KTDictionary* getUserInfo() const { return _userInfo; }
    KTList* getParameterMappings() const { return _parameterMappings; }
    // Nil outside 0 to 7.
    OVParameterMapping* getParameterMappingAtIndex(int index) const;
    // The parked key mappings, not yet released.
    KTList* getDelayedReleaseList() const { return _delayedReleaseList; }

    //==============================================================================
    // Slots

    // Nil for an empty slot and for keys above 127.
    OVKeyMapping* getMappingForKey(uint8_t key) const noexcept;
    QVArrangement* getArrangementForKey(uint8_t key) const;
    // The first key in key order whose mapping holds the arrangement; 0 also
    // when none does.
    uint8_t getKeyForArrangement(QVArrangement* arrangement) const;
    // A new autoreleased list of the mappings of the non-empty slots in key order.
    KTList* getKeyMappings() const;
    OVKeyMapping* getHighestKeyMapping() const;
    OVKeyMapping* getLowestKeyMapping() const;

    // A new mapping of the arrangement on the key; it takes over gain,
    // panorama, quantize factor, formant offset, pitch and output pair of the
    // mapping it replaces, which is parked.
    void setArrangementForKey(QVArrangement* arrangement, uint8_t key);
    // The mapping setArrangementForKey puts on the key, made and set up but
    // not put in the slot (no voice reaches it yet); the caller owns it. Nil
    // for keys above 127.
    OVKeyMapping* createKeyMappingForArrangement(QVArrangement* arrangement, uint8_t key);
    // Puts the mapping on the key and parks the one it replaces.
    void setKeyMappingForKey(OVKeyMapping* mapping, uint8_t key);
    // The application's phrase of the sound file (OVApplication::
    // createArrangementWithSoundFilePath, the text passed along), put on the
    // key as setArrangementForKey does; nil, and the key unchanged, when
    // there is no application or the file gives no phrase.
    QVArrangement* makeMappingWithSoundFilePathAndKey(KTString* text, KTFilePath* filePath, uint8_t key);
    // Parks and empties the first slot that holds exactly this mapping.
    void removeKeyMapping(OVKeyMapping* mapping);
    // Parks and empties every slot.
    void resetMappings();
    // Raises "KTNotImplementedException".
    void addKeyMapping(OVKeyMapping* mapping);
    // Releases the parked mappings that no voice of the instrument plays;
    // all of them without an instrument. It holds no buffer off: a mapping
    // is looked at only once every buffer that could still have found it in
    // its slot has ended, and no voice takes it up after that.
    void performDelayedRelease();
    // Whether a voice of the instrument can reach the mapping or its phrase:
    // it is in a slot or parked, or its phrase is reachable.
    bool isReachableByVoices(const OVKeyMapping* mapping) const;
    // Whether a mapping in a slot or parked, or the preview voice while the
    // instrument renders it, holds the phrase.
    bool isPhraseReachableByVoices(const QVArrangement* arrangement) const;
    // Whether a mapping in a slot or parked holds the phrase.
    bool isPhraseOfAKeyMapping(const QVArrangement* arrangement) const;

    //==============================================================================
    // Forwarded to every mapping in key order

    void setTempo(double tempo);
    void setTempoInRenderThread(double tempo) noexcept;
    void updateSampleRateAndBufferSize();
    void initArrangementsAfterLoading();

    //==============================================================================
    // Modulation masks: bit i is set when parameter mapping i has the target
    // and its zone holds the key.

    int32_t getVolumeModulatorMaskForKey(uint8_t key) const noexcept;
    int32_t getPanoramaModulatorMaskForKey(uint8_t key) const noexcept;
    int32_t getPitchModulatorMaskForKey(uint8_t key) const noexcept;
    int32_t getFormantModulatorMaskForKey(uint8_t key) const noexcept;

private:
    using Slot = std::atomic<OVKeyMapping*>;

    int32_t getModulatorMaskForKey(int32_t target, uint8_t key) const noexcept;
    // Parks the slot's mapping and empties the slot.
    void releaseKeyMappingPointer(Slot* slot);
    // Stores the mapping (whose reference the slot takes over) and parks the
    // one it replaces.
    void replaceKeyMappingAtKey(OVKeyMapping* mapping, uint8_t key);
    void refuseArchive(KTCoder* coder, const char* reason);

    Slot _slots[kKeyCount] = {};
    float _gain = kDefaultGain;
    OVInstrument* _instrument = nullptr; // not retained
    KTString* _title = nullptr;
    int32_t _voiceMode = 0;
    KTList* _parameterMappings = nullptr;
    KTDictionary* _userInfo = nullptr;
    bool _autosyncsTempoToHost = true;
    KTList* _delayedReleaseList = nullptr;
};

KTObject* _KTNew_OVProgram();
