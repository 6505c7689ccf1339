/*
 * Turns incoming MIDI events into named actions. The source queue's notification starts a drain;
 * each event passes the delegate, is looked up by a key of kind, channel and number, and then
 * either switches the bank or goes to the installed dispatcher with a scaled value. The lookup
 * covers the current bank alone and holds plain pointers into it, so it has to be rebuilt after a
 * change of bank, of the mapping list or of a key field. Reading an archive takes two steps:
 * initWithCoder takes the stored values, and awakeAfterUsingCoder checks the lists and builds the
 * lookup.
 */
#include "KTAudio/Midi/KTMidiControllerDevice.h"

#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"

KT_IMPLEMENT_CLASS(KTMidiControllerMapping, KTObject)
KT_IMPLEMENT_CLASS(KTMidiControllerBank, KTObject)
KT_IMPLEMENT_CLASS(KTMidiControllerDevice, KTMidiDevice)

//==============================================================================
// KTMidiControllerMapping

void KTMidiControllerMapping::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_actionName);
    KTObject::releaseObjects();
}

// Carries over every field, so a new field has to be added here as well as in the coding methods.
// The caller owns the result; makeNewBank adopts it.
KTObject* KTMidiControllerMapping::copy()
{
    KTMidiControllerMapping* mapping = KTNewObject<KTMidiControllerMapping>();
    mapping->setTitle(_title);
    mapping->_eventClass = _eventClass;
    mapping->_channel = _channel;
    mapping->_number = _number;
    mapping->setActionName(_actionName);
    mapping->_index = _index;
    mapping->_channelIndex = _channelIndex;
    mapping->_minValue = _minValue;
    mapping->_maxValue = _maxValue;
    return mapping;
}

void KTMidiControllerMapping::setTitle(KTString* title)
{
    KTAssign(_title, title);
}

void KTMidiControllerMapping::setMidiChannel(int32_t channel)
{
    // Channels count from 0, and the lookup key has four bits for them.
    KTAssert(channel >= 0 && channel <= 15);
    _channel = channel;
}

void KTMidiControllerMapping::setActionName(KTString* name)
{
    KTAssign(_actionName, name);
}

// Serial in the order of the getters; keyed under their names.
void KTMidiControllerMapping::encodeWithCoder(KTCoder* coder)
{
    if (coder->supportsKeyedEncoding()) {
        coder->encodeObjectForKey(_title, KTSTR("title"));
        coder->encodeIntForKey(_eventClass, KTSTR("mappingEventClass"));
        coder->encodeIntForKey(_channel, KTSTR("midiChannel"));
        coder->encodeIntForKey(_number, KTSTR("midiControllerNumber"));
        coder->encodeObjectForKey(_actionName, KTSTR("actionName"));
        coder->encodeIntForKey(_index, KTSTR("index"));
        coder->encodeIntForKey(_channelIndex, KTSTR("channelIndex"));
        coder->encodeFloatForKey(_minValue, KTSTR("minFloatValue"));
        coder->encodeFloatForKey(_maxValue, KTSTR("maxFloatValue"));
        return;
    }
    // initWithCoder reads these values back by position alone, so a change in their order or
    // number has to be made in both methods.
    coder->encodeObject(_title);
    coder->encodeInt(_eventClass);
    coder->encodeInt(_channel);
    coder->encodeInt(_number);
    coder->encodeObject(_actionName);
    coder->encodeInt(_index);
    coder->encodeInt(_channelIndex);
    coder->encodeFloat(_minValue);
    coder->encodeFloat(_maxValue);
}

void KTMidiControllerMapping::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    // Each statement below takes just one of its two branches, so an unkeyed coder moves on by one
    // value at a time.
    const bool keyed = coder->supportsKeyedDecoding();
    // KTCast answers null for an object of another class, which leaves the mapping without a
    // title.
    KTAssign(_title, KTCast<KTString>(keyed ? coder->decodeObjectForKey(KTSTR("title")) : coder->decodeObject()));
    _eventClass = keyed ? coder->decodeIntForKey(KTSTR("mappingEventClass")) : coder->decodeInt();
    // Stored numbers come from a file: they are kept within their ranges.
    _channel = (keyed ? coder->decodeIntForKey(KTSTR("midiChannel")) : coder->decodeInt()) & 15;
    // The mask wraps instead of raising: a stored 130 becomes 2.
    _number = (keyed ? coder->decodeIntForKey(KTSTR("midiControllerNumber")) : coder->decodeInt()) & 127;
    KTAssign(_actionName, KTCast<KTString>(keyed ? coder->decodeObjectForKey(KTSTR("actionName")) : coder->decodeObject()));
    _index = keyed ? coder->decodeIntForKey(KTSTR("index")) : coder->decodeInt();
    _channelIndex = keyed ? coder->decodeIntForKey(KTSTR("channelIndex")) : coder->decodeInt();
    _minValue = keyed ? coder->decodeFloatForKey(KTSTR("minFloatValue")) : coder->decodeFloat();
    _maxValue = keyed ? coder->decodeFloatForKey(KTSTR("maxFloatValue")) : coder->decodeFloat();
}

//==============================================================================
// KTMidiControllerBank

void KTMidiControllerBank::initObject()
{
    KTObject::initObject();
    _mappings = KTNewObject<KTList>();
}

void KTMidiControllerBank::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_mappings);
    KTObject::releaseObjects();
}

void KTMidiControllerBank::setTitle(KTString* title)
{
    KTAssign(_title, title);
}

void KTMidiControllerBank::encodeWithCoder(KTCoder* coder)
{
    if (coder->supportsKeyedEncoding()) {
        coder->encodeObjectForKey(_title, KTSTR("title"));
        coder->encodeObjectForKey(_mappings, KTSTR("mappings"));
        return;
    }
    coder->encodeObject(_title);
    coder->encodeObject(_mappings);
}

void KTMidiControllerBank::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    // If no list is decoded, the bank keeps the one it has, so _mappings can be used on awakening.
    const bool keyed = coder->supportsKeyedDecoding();
    KTAssign(_title, KTCast<KTString>(keyed ? coder->decodeObjectForKey(KTSTR("title")) : coder->decodeObject()));
    // The list may still be filled after this object: it is checked on awakening.
    if (KTList* mappings = KTCast<KTList>(keyed ? coder->decodeObjectForKey(KTSTR("mappings")) : coder->decodeObject()))
        KTAssign(_mappings, mappings);
}

void KTMidiControllerBank::awakeAfterUsingCoder(KTCoder* coder)
{
    KTObject::awakeAfterUsingCoder(coder);
    _keepOnlyMappingsInAListOfItsOwn();
}

void KTMidiControllerBank::_keepOnlyMappingsInAListOfItsOwn()
{
    // An archive may hand the same list to other objects as well (another
    // bank, the device as its banks), which would change it under the bank.
    KTRef<KTList> mappings = KTRef<KTList>::adopt(KTNewObject<KTList>());
    // The order is kept, since the device addresses mappings by their position in the bank.
    // Entries of another class are dropped, which is what permits the plain static_casts on
    // mappings elsewhere.
    for (int i = 0; i < _mappings->getCount(); ++i)
        if (auto* mapping = KTCast<KTMidiControllerMapping>(_mappings->getObjectAtIndex(i)))
            mappings->addObject(mapping);
    KTAssign(_mappings, mappings.get());
}

//==============================================================================
// KTMidiControllerDeviceDelegate

KTMidiEvent* KTMidiControllerDeviceDelegate::midiControllerDeviceDidReceiverMidiEvent(KTMidiControllerDevice*,
    KTMidiEvent* event)
{
    // The default lets every event through unchanged; an override that answers null suppresses the
    // event.
    return event;
}

//==============================================================================
// KTMidiControllerDevice

namespace {

// Shared by all devices. While it is null, the bank actions still work and other actions are
// dropped.
KTMidiControllerActionDispatcher gDispatcher = nullptr;
void* gDispatcherContext = nullptr;

// The class sits from bit 16 up, the channel in bits 8 to 11 and the number in bits 0 to 6.
// Controller 7 on channel 2 gives 2 × 256 + 7 = 519; note 60 on channel 0 gives 65536 + 60 =
// 65596.
uint32_t lookupKey(int32_t eventClass, int32_t channel, int32_t number)
{
    // Program changes and pitch bends get number 0 on both sides, the mapping's and the event's,
    // so their data bytes cannot prevent a match.
    const bool numbered = eventClass == KTMidiControllerMappingEventClassController
        || eventClass == KTMidiControllerMappingEventClassNote;
    return (uint32_t(eventClass) << 16) | (uint32_t(channel & 15) << 8) | uint32_t(numbered ? number & 127 : 0);
}

// The mapping class of an event, -1 for none.
int32_t eventClassOf(KTMidiEvent* event)
{
    switch (event->getStatus()) {
    case 0xB0:
        return KTMidiControllerMappingEventClassController;
    // Note-off and note-on share one class, so a note mapping is performed on the press and again
    // on the release.
    case 0x80:
    case 0x90:
        return KTMidiControllerMappingEventClassNote;
    case 0xC0:
        return KTMidiControllerMappingEventClassProgramChange;
    case 0xE0:
        return KTMidiControllerMappingEventClassPitchBend;
    default:
        return -1;
    }
}

// The event's value from 0 to 127.
int valueOf(KTMidiEvent* event)
{
    switch (event->getStatus()) {
    case 0x80:
        // The release velocity is ignored.
        return 0;
    case 0x90:
        return event->indicatesNoteOff() ? 0 : event->getVelocity();
    case 0xC0:
        // A program change has a single data byte, and the program number itself serves as the
        // value.
        return event->getBytes()[1];
    default:
        // For a controller this is its value; for a pitch bend it is the upper seven bits, so a
        // centred wheel gives 64. An event too short to have this byte counts as 0.
        return event->getLength() > 2 ? event->getBytes()[2] : 0;
    }
}

} // namespace

void KTMidiControllerDevice::initObject()
{
    KTMidiDevice::initObject();
    _banks = KTNewObject<KTList>();
    // The device starts with one bank and keeps at least one: makeNewBank reads bank 0, and
    // performMapping takes remainders by the number of banks.
    KTRef<KTMidiControllerBank> bank = KTRef<KTMidiControllerBank>::adopt(KTNewObject<KTMidiControllerBank>());
    _banks->addObject(bank.get());
    autosetBankNames();
}

void KTMidiControllerDevice::releaseObjects()
{
    // Stopping comes first because it unregisters the observer with the source queue, which must
    // still be set at that point.
    if (_isRunning)
        stop();
    // The lookup does not retain its mappings, so it is emptied before the banks that hold them
    // go.
    _lookup.clear();
    KTReleaseAndClear(_banks);
    KTMidiDevice::releaseObjects();
}

void KTMidiControllerDevice::encodeWithCoder(KTCoder* coder)
{
    KTMidiDevice::encodeWithCoder(coder);
    if (coder->supportsKeyedEncoding()) {
        coder->encodeObjectForKey(_banks, KTSTR("banks"));
        coder->encodeIntForKey(_currentBankIndex, KTSTR("currentBankIndex"));
        return;
    }
    coder->encodeObject(_banks);
    coder->encodeInt(_currentBankIndex);
}

void KTMidiControllerDevice::initWithCoder(KTCoder* coder)
{
    KTMidiDevice::initWithCoder(coder);
    const bool keyed = coder->supportsKeyedDecoding();
    KTList* banks = KTCast<KTList>(keyed ? coder->decodeObjectForKey(KTSTR("banks")) : coder->decodeObject());
    // Taken as stored; its range can be checked only once the list of banks is complete.
    _currentBankIndex = keyed ? coder->decodeIntForKey(KTSTR("currentBankIndex")) : coder->decodeInt();
    // The list may still be filled after this object: it is checked on awakening.
    if (banks)
        KTAssign(_banks, banks);
}

void KTMidiControllerDevice::awakeAfterUsingCoder(KTCoder* coder)
{
    KTMidiDevice::awakeAfterUsingCoder(coder);
    // The banks in a list of the device's own, which no bank can hold as its
    // mappings. The banks may wake after the device: their mappings are
    // checked here.
    KTRef<KTList> banks = KTRef<KTList>::adopt(KTNewObject<KTList>());
    for (int i = 0; i < _banks->getCount(); ++i)
        if (auto* bank = KTCast<KTMidiControllerBank>(_banks->getObjectAtIndex(i)))
            banks->addObject(bank);
    KTAssign(_banks, banks.get());
    for (int i = 0; i < _banks->getCount(); ++i)
        static_cast<KTMidiControllerBank*>(_banks->getObjectAtIndex(i))->_keepOnlyMappingsInAListOfItsOwn();
    // An archive without a usable bank gets one empty bank, as a new device has.
    if (_banks->getCount() == 0) {
        KTRef<KTMidiControllerBank> bank = KTRef<KTMidiControllerBank>::adopt(KTNewObject<KTMidiControllerBank>());
        _banks->addObject(bank.get());
        autosetBankNames();
    }
    // Checked after the filtering, which may have shortened the list: a stored index of 3 with two
    // banks left becomes 0.
    if (_currentBankIndex < 0 || _currentBankIndex >= _banks->getCount())
        _currentBankIndex = 0;
    // Comes last, since it needs the final lists and a valid bank index.
    updateMappingArray();
}

KTString* KTMidiControllerDevice::getControllerClassname()
{
    return KTSTR("KTMidiCtrlDevConfigCtrl");
}

void KTMidiControllerDevice::setActionDispatcher(KTMidiControllerActionDispatcher dispatcher, void* context)
{
    gDispatcher = dispatcher;
    gDispatcherContext = context;
}

KTMidiControllerBank* KTMidiControllerDevice::getCurrentBank()
{
    return static_cast<KTMidiControllerBank*>(_banks->tryToGetObjectAtIndex(_currentBankIndex));
}

void KTMidiControllerDevice::selectBankAtIndex(int index)
{
    // An index out of range changes nothing and posts nothing. Mappings can ask for a bank that
    // does not exist, as their index is free.
    if (index < 0 || index >= _banks->getCount())
        return;
    _currentBankIndex = index;
    // Rebuilt before the notification, so that observers find the new index and the lookup in
    // agreement.
    updateMappingArray();
    KTNotificationCenter::getDefaultCenter()->postNotification(
        KTSTR("KTMidiControllerDeviceCurrentBankChangedNotification"), this);
}

KTMidiControllerBank* KTMidiControllerDevice::makeNewBank()
{
    KTRef<KTMidiControllerBank> bank = KTRef<KTMidiControllerBank>::adopt(KTNewObject<KTMidiControllerBank>());
    // Starting from the first bank's mappings gives the new bank the same positions, which the
    // methods that edit all banks at one index rely on.
    KTList* first = static_cast<KTMidiControllerBank*>(_banks->getObjectAtIndex(0))->getMappings();
    for (int i = 0; i < first->getCount(); ++i) {
        // Copies, not shared objects: an action set in one bank must leave the others alone.
        KTRef<KTObject> mapping = KTRef<KTObject>::adopt(first->getObjectAtIndex(i)->copy());
        bank->getMappings()->addObject(mapping.get());
    }
    _banks->addObject(bank.get());
    autosetBankNames();
    // The list of banks holds the new bank; the caller gets a pointer without a reference of its
    // own. The current bank stays selected.
    return bank.get();
}

void KTMidiControllerDevice::removeBank()
{
    if (_banks->getCount() <= 1)
        return;
    _banks->removeObjectAtIndex(_currentBankIndex);
    // Removing the last of three banks moves the index from 2 to 1. Removing an earlier one leaves
    // the index as it is, and it then denotes the bank that followed.
    if (_currentBankIndex >= _banks->getCount())
        _currentBankIndex = _banks->getCount() - 1;
    autosetBankNames();
    // The removed bank may have held the last references to the mappings in the lookup.
    updateMappingArray();
}

void KTMidiControllerDevice::autosetBankNames()
{
    // Titles follow the position and replace whatever was set: once the first bank is removed, the
    // former "Bank 2" is "Bank 1".
    for (int i = 0; i < _banks->getCount(); ++i)
        static_cast<KTMidiControllerBank*>(_banks->getObjectAtIndex(i))->setTitle(KTString::createWithFormat("Bank %i", i + 1));
}

void KTMidiControllerDevice::makeNewMapping()
{
    for (int i = 0; i < _banks->getCount(); ++i) {
        // Each bank gets an object of its own, set to controller 0 on channel 0 with the range 0
        // to 1. It has no action name, so it does nothing until one is set.
        KTRef<KTMidiControllerMapping> mapping = KTRef<KTMidiControllerMapping>::adopt(KTNewObject<KTMidiControllerMapping>());
        static_cast<KTMidiControllerBank*>(_banks->getObjectAtIndex(i))->getMappings()->addObject(mapping.get());
    }
    updateMappingArray();
}

void KTMidiControllerDevice::removeMapping(int index)
{
    for (int i = 0; i < _banks->getCount(); ++i) {
        KTList* mappings = static_cast<KTMidiControllerBank*>(_banks->getObjectAtIndex(i))->getMappings();
        // Checked for each bank, since banks read from an archive may differ in length.
        if (index >= 0 && index < mappings->getCount())
            mappings->removeObjectAtIndex(index);
    }
    updateMappingArray();
}

// Runs body once for each bank that has a mapping at index, with that mapping in the local
// variable mapping, and then rebuilds the lookup once. The index is pasted in several places, so
// pass a plain variable, not an expression with side effects.
#define KT_FOR_MAPPINGS_AT(index, body)                                                                     \
    for (int b = 0; b < _banks->getCount(); ++b) {                                                          \
        KTList* mappings = static_cast<KTMidiControllerBank*>(_banks->getObjectAtIndex(b))->getMappings(); \
        if (index >= 0 && index < mappings->getCount()) {                                                   \
            auto* mapping = static_cast<KTMidiControllerMapping*>(mappings->getObjectAtIndex(index));       \
            body;                                                                                           \
        }                                                                                                   \
    }                                                                                                       \
    updateMappingArray();

void KTMidiControllerDevice::setTitleOfMappingsAtIndex(KTString* title, int index)
{
    KT_FOR_MAPPINGS_AT(index, mapping->setTitle(title))
}

void KTMidiControllerDevice::setMappingEventClassOfMappingsAtIndex(int32_t eventClass, int index)
{
    KT_FOR_MAPPINGS_AT(index, mapping->setMappingEventClass(eventClass))
}

void KTMidiControllerDevice::setMidiChannelOfMappingsAtIndex(int32_t channel, int index)
{
    // A channel outside 0 to 15 raises at the first mapping reached, before any bank has changed.
    KT_FOR_MAPPINGS_AT(index, mapping->setMidiChannel(channel))
}

void KTMidiControllerDevice::setMidiControllerNumberOfMappingsAtIndex(int32_t number, int index)
{
    // The setter keeps seven bits, so 128 becomes 0.
    KT_FOR_MAPPINGS_AT(index, mapping->setMidiControllerNumber(number))
}

#undef KT_FOR_MAPPINGS_AT

// Call this after editing a mapping's class, channel or number directly, or after changing a
// bank's list, since neither touches the lookup. Action names, indexes and value ranges are read
// when the mapping is performed and need no rebuild.
void KTMidiControllerDevice::updateMappingArray()
{
    _lookup.clear();
    KTMidiControllerBank* bank = getCurrentBank();
    // Without a current bank the lookup stays empty and no event matches.
    if (!bank)
        return;
    KTList* mappings = bank->getMappings();
    // The first mapping of an event wins.
    for (int i = mappings->getCount() - 1; i >= 0; --i) {
        // Walking backwards lets the lower position overwrite the higher: if mappings 0 and 2
        // share a key, 2 is entered first and 0 replaces it.
        auto* mapping = static_cast<KTMidiControllerMapping*>(mappings->getObjectAtIndex(i));
        _lookup[lookupKey(mapping->getMappingEventClass(), mapping->getMidiChannel(), mapping->getMidiControllerNumber())] =
            mapping;
    }
}

void KTMidiControllerDevice::setControllerDeviceDelegate(KTMidiControllerDeviceDelegate* delegate)
{
    // A plain pointer, not retained: the delegate has to be taken off the device before it is
    // destroyed.
    _delegate = delegate;
    if (!delegate)
        updateMappingArray();
}

KTMidiControllerMapping* KTMidiControllerDevice::getMappingForMidiEvent(KTMidiEvent* event)
{
    if (!event)
        return nullptr;
    const int32_t eventClass = eventClassOf(event);
    if (eventClass < 0)
        return nullptr;
    // The first data byte is passed for every kind; lookupKey drops it where it is no number to
    // match.
    auto found = _lookup.find(lookupKey(eventClass, event->getChannel(), event->getBytes()[1]));
    return found == _lookup.end() ? nullptr : found->second;
}

bool KTMidiControllerDevice::mapsMidiEvent(KTMidiEvent* event)
{
    return getMappingForMidiEvent(event) != nullptr;
}

void KTMidiControllerDevice::processMidiEvent(KTMidiEvent* event)
{
    // The delegate may answer a different event, and both the lookup and the value then use that
    // one. A null answer finds no mapping, so nothing is performed.
    if (_delegate)
        event = _delegate->midiControllerDeviceDidReceiverMidiEvent(this, event);
    // Looked up anew for each event, so a bank switch made by one event already applies to the
    // next in the same drain.
    if (KTMidiControllerMapping* mapping = getMappingForMidiEvent(event))
        performMapping(mapping, event);
}

void KTMidiControllerDevice::performMapping(KTMidiControllerMapping* mapping, KTMidiEvent* event)
{
    KTString* action = mapping->getActionName();
    if (!action)
        return;
    const int value = valueOf(event);
    const int banks = _banks->getCount();
    // The bank actions step on a press (a value above 0), not on its release.
    if (action->isEqualTo(KTSTR("KTMidiControllerSelectBankByIndexAction"))) {
        if (value > 0)
            selectBankAtIndex(mapping->getIndex());
        return;
    }
    if (action->isEqualTo(KTSTR("KTMidiControllerSelectBankByValueAction"))) {
        // Splits the range evenly: with four banks, 0 to 31 select bank 0, 32 to 63 bank 1, and
        // 127 gives 508 / 128 = 3. Dividing by 128 and not 127 keeps the result below the number
        // of banks. A value of 0 counts here and selects the first bank.
        selectBankAtIndex(value * banks / 128);
        return;
    }
    if (action->isEqualTo(KTSTR("KTMidiControllerSelectNextBankAction"))) {
        // Wraps around: from index 2 of three banks, 3 % 3 leads to 0.
        if (value > 0)
            selectBankAtIndex((_currentBankIndex + 1) % banks);
        return;
    }
    if (action->isEqualTo(KTSTR("KTMidiControllerSelectPreviousBankAction"))) {
        // Adding banks first keeps the dividend from going negative: from index 0 of three banks,
        // (0 + 3 - 1) % 3 is 2.
        if (value > 0)
            selectBankAtIndex((_currentBankIndex + banks - 1) % banks);
        return;
    }
    // Checked only here, because the bank actions above need no dispatcher.
    if (!gDispatcher)
        return;
    // With a range of 0 to 10, a value of 64 gives about 5.04 and 127 gives 10. A minimum above
    // the maximum reverses the control: from 1 to 0, the value 127 gives 0.
    const float mapped = mapping->getMinFloatValue() + float(value) / 127.0f * (mapping->getMaxFloatValue() - mapping->getMinFloatValue());
    KTDictionary* userInfo = KTDictionary::create();
    userInfo->setObjectForKey(KTNumber::createWithFloatValue(mapped), KTSTR("value"));
    userInfo->setObjectForKey(KTNumber::createWithIntValue(mapping->getChannelIndex()), KTSTR("channel"));
    userInfo->setObjectForKey(KTNumber::createWithIntValue(mapping->getIndex()), KTSTR("index"));
    gDispatcher(action, userInfo, gDispatcherContext);
}

void KTMidiControllerDevice::drainSourceQueue()
{
    if (!_sourceQueue)
        return;
    // An action performed in the loop may change the device's source queue; the reference keeps
    // this queue alive until it is drained.
    KTRef<KTMidiQueue> queue = KTRef<KTMidiQueue>::retain(_sourceQueue);
    while (KTMidiEvent* event = queue->getNextEvent())
        processMidiEvent(event);
}

void KTMidiControllerDevice::handleNotification(KTNotification* notification)
{
    // Notifications from other senders are ignored.
    if (_sourceQueue && notification->getSender() == _sourceQueue)
        drainSourceQueue();
}

void KTMidiControllerDevice::run()
{
    // A second call must not register the observer again.
    if (_isRunning)
        return;
    KTMidiDevice::run();
    // Picks up edits made directly on the mappings since the last rebuild.
    updateMappingArray();
    if (_sourceQueue) {
        // The queue is told to announce its events, and the device registers for this queue's
        // notification alone; handleNotification then drains it.
        _sourceQueue->setNotifiesOnReceipt(true);
        KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTMidiQueueDidReceiveEventsNotificationFunc(),
            _sourceQueue);
    }
}

void KTMidiControllerDevice::stop()
{
    if (!_isRunning)
        return;
    // The name and sender match the registration in run, and the observer is removed before the
    // base class stops.
    if (_sourceQueue)
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, KTMidiQueueDidReceiveEventsNotificationFunc(),
            _sourceQueue);
    KTMidiDevice::stop();
}
