// KTMidiControllerDevice: a MIDI device whose events drive actions through
// banks of mappings; KTMidiControllerBank, one bank; KTMidiControllerMapping,
// one event-to-action mapping.
//
//     KTMidiControllerDevice* device = KTNewObject<KTMidiControllerDevice>();
//     device->makeNewMapping();                       // one mapping in every bank
//     device->setMidiControllerNumberOfMappingsAtIndex(7, 0);
//     device->getCurrentBank()->getMappings()...->setActionName(KTSTR("setVolume"));
//
// An event matches a mapping of the current bank by its kind, channel and
// number (the controller or note number; program changes and pitch bends by
// kind and channel). A note-off, or a note-on of velocity 0, carries the value
// 0. The mapped value is min + v / 127 × (max − min); the action goes with
// {"value", "channel", "index"} to the action dispatcher that the application
// installs. The device performs the four bank actions itself.
//
// Threads: main thread; a running device drains its queue when the queue's
// notification arrives there.
#pragma once

#include "KTAudio/Midi/KTMidiDevice.h"

#include <cstdint>
#include <map>

class KTDictionary;
class KTMidiControllerDevice;

// 0 controller, 1 note, 2 program change, 3 pitch bend.
enum KTMidiControllerMappingEventClass : int32_t {
    KTMidiControllerMappingEventClassController = 0,
    KTMidiControllerMappingEventClassNote = 1,
    KTMidiControllerMappingEventClassProgramChange = 2,
    KTMidiControllerMappingEventClassPitchBend = 3,
};

class KTMidiControllerMapping : public KTObject {
    KT_DECLARE_CLASS(KTMidiControllerMapping)
public:
    void releaseObjects() override;
    KTObject* copy() override;
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;

    KTString* getTitle() const { return _title; }
    void setTitle(KTString* title);
    int32_t getMappingEventClass() const { return _eventClass; }
    void setMappingEventClass(int32_t eventClass) { _eventClass = eventClass; }
    int32_t getMidiChannel() const { return _channel; }
    // 0 to 15; others raise "KTAssertionException".
    void setMidiChannel(int32_t channel);
    int32_t getMidiControllerNumber() const { return _number; }
    void setMidiControllerNumber(int32_t number) { _number = number & 127; }
    int32_t getMidiNoteNumber() const { return _number; }
    void setMidiNoteNumber(int32_t number) { _number = number & 127; }
    KTString* getActionName() const { return _actionName; }
    void setActionName(KTString* name);
    int32_t getIndex() const { return _index; }
    void setIndex(int32_t index) { _index = index; }
    int32_t getChannelIndex() const { return _channelIndex; }
    void setChannelIndex(int32_t index) { _channelIndex = index; }
    // The values MIDI 0 and 127 map to.
    float getMinFloatValue() const { return _minValue; }
    void setMinFloatValue(float value) { _minValue = value; }
    float getMaxFloatValue() const { return _maxValue; }
    void setMaxFloatValue(float value) { _maxValue = value; }

private:
    KTString* _title = nullptr;
    int32_t _eventClass = KTMidiControllerMappingEventClassController;
    int32_t _channel = 0;
    int32_t _number = 0;
    KTString* _actionName = nullptr;
    int32_t _index = 0;
    int32_t _channelIndex = 0;
    float _minValue = 0.0f;
    float _maxValue = 1.0f;
};

class KTMidiControllerBank : public KTObject {
    KT_DECLARE_CLASS(KTMidiControllerBank)
public:
    void initObject() override;
    void releaseObjects() override;
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;

    KTString* getTitle() const { return _title; }
    void setTitle(KTString* title);
    KTList* getMappings() const { return _mappings; }
    // After a read: the mappings in a list of the bank's own, without what is
    // no mapping; the device that holds the bank may wake first and asks for
    // it then.
    void _keepOnlyMappingsInAListOfItsOwn();

private:
    KTString* _title = nullptr;
    KTList* _mappings = nullptr;
};

// Offered every event before it is performed; answers the event to perform or none.
class KTMidiControllerDeviceDelegate {
public:
    virtual ~KTMidiControllerDeviceDelegate() = default;
    virtual KTMidiEvent* midiControllerDeviceDidReceiverMidiEvent(KTMidiControllerDevice* device, KTMidiEvent* event);
};

// The application's way to perform an action by name (its dispatchAction),
// installed by the family application at its start.
using KTMidiControllerActionDispatcher = void (*)(KTString* actionName, KTDictionary* userInfo, void* context);

class KTMidiControllerDevice : public KTMidiDevice {
    KT_DECLARE_CLASS(KTMidiControllerDevice)
public:
    void initObject() override;
    void releaseObjects() override;
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    void handleNotification(KTNotification* notification) override;

    KTString* getControllerClassname() override;
    static void setActionDispatcher(KTMidiControllerActionDispatcher dispatcher, void* context);

    //==============================================================================
    // Banks

    KTList* getBanks() const { return _banks; }
    KTMidiControllerBank* getCurrentBank();
    int getCurrentBankIndex() const { return _currentBankIndex; }
    // Rebuilds the lookup; posts "KTMidiControllerDeviceCurrentBankChangedNotification".
    void selectBankAtIndex(int index);
    // A bank with copies of the first bank's mappings.
    KTMidiControllerBank* makeNewBank();
    // Removes the current bank; the last bank stays.
    void removeBank();
    // "Bank 1", "Bank 2" ...
    void autosetBankNames();

    //==============================================================================
    // Mappings, the same position in every bank

    void makeNewMapping();
    void removeMapping(int index);
    void setTitleOfMappingsAtIndex(KTString* title, int index);
    void setMappingEventClassOfMappingsAtIndex(int32_t eventClass, int index);
    void setMidiChannelOfMappingsAtIndex(int32_t channel, int index);
    void setMidiControllerNumberOfMappingsAtIndex(int32_t number, int index);
    void updateMappingArray();

    void setControllerDeviceDelegate(KTMidiControllerDeviceDelegate* delegate);
    KTMidiControllerDeviceDelegate* getControllerDeviceDelegate() const { return _delegate; }

    //==============================================================================
    // Events

    bool mapsMidiEvent(KTMidiEvent* event) override;
    KTMidiControllerMapping* getMappingForMidiEvent(KTMidiEvent* event);
    // Offers the event to the delegate, then performs the mapping it has.
    void processMidiEvent(KTMidiEvent* event);
    // Takes every event out of the source queue and processes it.
    void drainSourceQueue();

    void run() override;
    void stop() override;

private:
    void performMapping(KTMidiControllerMapping* mapping, KTMidiEvent* event);

    KTList* _banks = nullptr;
    int _currentBankIndex = 0;
    KTMidiControllerDeviceDelegate* _delegate = nullptr;
    std::map<uint32_t, KTMidiControllerMapping*> _lookup; // not retained: the current bank holds them
};

KTObject* _KTNew_KTMidiControllerMapping();
KTObject* _KTNew_KTMidiControllerBank();
KTObject* _KTNew_KTMidiControllerDevice();
