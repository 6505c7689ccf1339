// The track as a model object: configuration, mute and solo, routing, slots,
// MIDI sources and the archive. Its slice work is in
// KTAudioMixerTrackProcessing.cpp, its recording in KTAudioMixerTrackRecording.cpp.
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Mixer/KTReWireAudioProcessor.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Midi/KTMidiComponent.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerInsert.h"
#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <algorithm>
#include <cmath>

namespace {
// Methods with two arguments get a hand-written adapter, because KT_SETTER covers a single value.
// Argument 1 is the gain and argument 2 the index, the order in which setAuxGainFloatValueAtIndex
// registers its inverse call; changing one side alone would make undo pass the index as a gain.
intptr_t invokeSetAuxGain(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<KTAudioMixerTrack*>(self)->setAuxGainFloatValueAtIndex(KTGetTypedArgument<float>("float", 1, arguments),
        KTGetTypedArgument<int>("int", 2, arguments));
    return 0;
}
intptr_t invokeSetAuxBypass(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<KTAudioMixerTrack*>(self)->setIsAuxBypassingAtIndex(KTGetTypedArgument<bool>("bool", 1, arguments),
        KTGetTypedArgument<int>("int", 2, arguments));
    return 0;
}
intptr_t invokeInsertInsert(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<KTAudioMixerTrack*>(self)->_insertInsertAtIndex(KTGetObjectArgument<KTAudioMixerInsert>(1, arguments),
        KTGetTypedArgument<int>("int", 2, arguments));
    return 0;
}
intptr_t invokeInsertEqualizer(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<KTAudioMixerTrack*>(self)->_insertEqualizerAtIndex(KTGetObjectArgument<KTAudioMixerEqualizer>(1, arguments),
        KTGetTypedArgument<int>("int", 2, arguments));
    return 0;
}
// The setter answers whether the route was taken, but the result is dropped here, so a call by
// name gets 0 even when the group was refused.
intptr_t invokeSetOutGroupTrack(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<KTAudioMixerTrack*>(self)->setOutGroupTrack(KTGetObjectArgument<KTAudioMixerTrack>(1, arguments));
    return 0;
}
intptr_t invokeSetOutChannelString(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<KTAudioMixerTrack*>(self)->setOutChannelStringValue(KTGetObjectArgument<KTString>(1, arguments));
    return 0;
}
} // namespace

// The strings in the table are the names that registerInverseMethodCall is given further down, so
// a renamed method needs its entry, its inverse registrations and any adapter changed together.
// The compiler cannot check the strings against each other.
KT_IMPLEMENT_CLASS(KTAudioMixerTrack, KTModelObject)
KT_IMPLEMENT_METHOD_TABLE(KTAudioMixerTrack, KTModelObject,
    KT_SETTER(KTAudioMixerTrack, "_setMixer", "KTAudioMixer *", _setMixer),
    KT_SETTER(KTAudioMixerTrack, "setGainFloatValue", "float", setGainFloatValue),
    KT_SETTER(KTAudioMixerTrack, "setChannelFormat", "int", setChannelFormat),
    KT_SETTER(KTAudioMixerTrack, "setPanFloatValue", "float", setPanFloatValue),
    KT_SETTER(KTAudioMixerTrack, "setIsMuted", "bool", setIsMuted),
    KT_SETTER(KTAudioMixerTrack, "setIsSolo", "bool", setIsSolo),
    KT_SETTER(KTAudioMixerTrack, "setIsRoutedToMainOut", "bool", setIsRoutedToMainOut),
    KT_SETTER(KTAudioMixerTrack, "setIsRecording", "bool", setIsRecording),
    KT_SETTER(KTAudioMixerTrack, "setInChannelStringValue", "KTString *", setInChannelStringValue),
    KT_METHOD("setOutChannelStringValue", &invokeSetOutChannelString),
    KT_METHOD("setOutGroupTrack", &invokeSetOutGroupTrack),
    KT_METHOD("setAuxGainFloatValueAtIndex", &invokeSetAuxGain),
    KT_METHOD("setIsAuxBypassingAtIndex", &invokeSetAuxBypass),
    KT_SETTER(KTAudioMixerTrack, "setOutProcessor", "KTAudioProcessor *", setOutProcessor),
    KT_SETTER(KTAudioMixerTrack, "setTitle", "KTString *", setTitle),
    KT_SETTER(KTAudioMixerTrack, "setIsInvisible", "bool", setIsInvisible),
    KT_SETTER(KTAudioMixerTrack, "setIsApplicationMuted", "bool", setIsApplicationMuted),
    KT_METHOD("_insertInsertAtIndex", &invokeInsertInsert),
    KT_SETTER(KTAudioMixerTrack, "_removeInsert", "KTAudioMixerInsert *", _removeInsert),
    KT_METHOD("_insertEqualizerAtIndex", &invokeInsertEqualizer),
    KT_SETTER(KTAudioMixerTrack, "_removeEqualizer", "KTAudioMixerEqualizer *", _removeEqualizer))

#define KT_TRACK_CHANGE_KIND(name)                                                                     \
    KTModelObjectChangeKind* KTAudioMixerTrack::name()                                                 \
    {                                                                                                  \
        static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR(#name)); \
        return kind;                                                                                   \
    }
KT_TRACK_CHANGE_KIND(titleChangeKind)
KT_TRACK_CHANGE_KIND(gainChangeKind)
KT_TRACK_CHANGE_KIND(soloChangeKind)
KT_TRACK_CHANGE_KIND(muteChangeKind)
KT_TRACK_CHANGE_KIND(recordingChangeKind)
KT_TRACK_CHANGE_KIND(inChangeKind)
KT_TRACK_CHANGE_KIND(outChangeKind)
KT_TRACK_CHANGE_KIND(auxGainChangeKind)
KT_TRACK_CHANGE_KIND(auxBypassChangeKind)
KT_TRACK_CHANGE_KIND(channelFormatChangeKind)
KT_TRACK_CHANGE_KIND(panoramaChangeKind)
KT_TRACK_CHANGE_KIND(configurationChangeKind)
KT_TRACK_CHANGE_KIND(insertsChangeKind)
KT_TRACK_CHANGE_KIND(equalizersChangeKind)
#undef KT_TRACK_CHANGE_KIND

#define KT_TRACK_NOTIFICATION(name)                                         \
    KTString* KTAudioMixerTrack::name##Func()                               \
    {                                                                       \
        static KTString* const text = KTSTR(#name);                         \
        return text;                                                        \
    }
KT_TRACK_NOTIFICATION(KTAudioMixerWillStartProcessingNotification)
KT_TRACK_NOTIFICATION(KTAudioMixerDidStopProcessingNotification)
KT_TRACK_NOTIFICATION(KTAudioMixerWillResumeProcessingNotification)
KT_TRACK_NOTIFICATION(KTAudioMixerDidPauseProcessingNotification)
KT_TRACK_NOTIFICATION(KTAudioMixerTrackChangedNotification)
#undef KT_TRACK_NOTIFICATION

static KTStorage* newSendStorage()
{
    // Each send is one 4-byte float held by value, and its sign carries the bypass state. 0.5 is
    // an active send at 0.5, -0.5 is the same send bypassed, and 0 counts as bypassed. Code that
    // reads the bytes directly must keep to this.
    KTStorage* gains = KTNewObject<KTStorage>();
    gains->setStoresElementsByReference(false);
    gains->setElementSize(4);
    gains->setDataEncoding(KTDataEncodingFloat32);
    return gains;
}

void KTAudioMixerTrack::initObject()
{
    KTModelObject::initObject();
    _inserts = KTNewObject<KTList>();
    _equalizers = KTNewObject<KTList>();
    _auxGains = newSendStorage();
    _recordedSoundFiles = KTNewObject<KTList>();
    _midiSourceConnections = KTNewObject<KTList>();
    _midiEvents = KTNewObject<KTList>();
    // The event list reserves the same number of entries as addMidiReader gives each queue reader.
    _midiEvents->setCapacity(kSliceEventCapacity);
    // The preference counts only when it has been set; otherwise the field keeps the value it had.
    // A negative entry such as -1 becomes channel 0.
    if (KTPreferences* prefs = KTPreferences::getDefaultPreferences())
        if (prefs->getObjectForKey(KTSTR("KTAudioMixerDefaultInput")))
            _inChannelFirstIndex = std::max(0, prefs->getIntValueForKey(KTSTR("KTAudioMixerDefaultInput")));
}

// Takes the track down in dependency order: processing stops first, then the recording file, then
// the MIDI connections and their readers, and only then are the objects they use released. Members
// are tested for null because a track can be released after an incomplete read.
void KTAudioMixerTrack::releaseObjects()
{
    if (_isRunning)
        didStop();
    if (_recordingSoundFile) {
        // The asynchronous writer has to finish before the file is closed under it.
        if (_recordingSoundFile->isWritingAsynchronously())
            _recordingSoundFile->stopAsynchronousWriting();
        // An exception from closing the file is caught here, so that the rest of the release still
        // takes place.
        KTCatchException([&] { _recordingSoundFile->close(); });
    }
    if (_midiSourceConnections)
        removeAllMidiSources();
    // Removing the sources has already dropped their readers. What remains is the reader of
    // _midiInQueue, which belongs to no connection and must go before that queue is released
    // below.
    freeMidiReaders();
    freeBuffers();
    // A read that failed releases the track before awaking checked its slot
    // lists: they may hold anything.
    for (KTList* slots : {_inserts, _equalizers})
        if (slots)
            for (int i = 0; i < slots->getCount(); ++i)
                if (auto* slot = KTCast<KTAudioMixerInsert>(slots->getObjectAtIndex(i)))
                    slot->_setTrack(nullptr);
    KTReleaseAndClear(_inserts);
    KTReleaseAndClear(_equalizers);
    KTReleaseAndClear(_auxGains);
    KTReleaseAndClear(_outProcessor);
    KTReleaseAndClear(_recordingSoundFile);
    KTReleaseAndClear(_recordedSoundFiles);
    KTReleaseAndClear(_recordingFilePath);
    KTReleaseAndClear(_recordingTimeStamp);
    KTReleaseAndClear(_spareRecordingTimeStamp);
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_outGroupTrack);
    KTReleaseAndClear(_reWireDeviceIdentifier);
    KTReleaseAndClear(_reWireProcessor);
    KTReleaseAndClear(_recordingDirectory);
    KTReleaseAndClear(_midiInQueue);
    KTReleaseAndClear(_midiSourceConnections);
    KTReleaseAndClear(_midiEvents);
    KTReleaseAndClear(_eventPool);
    KTModelObject::releaseObjects();
}

KTModelObject* KTAudioMixerTrack::getSuperobject()
{
    return _mixer;
}

KTAudioMixer* KTAudioMixerTrack::editingMixer()
{
    return _mixer;
}

// Tells observers which parameter of the track changed. The info dictionary names the mixer as
// well when there is one.
void KTAudioMixerTrack::_postChangeNotification(KTString* parameter)
{
    KTDictionary* info = KTDictionary::createWithObjectsAndKeys(_mixer, KTSTR("mixer"), parameter, KTSTR("parameter"), nullptr);
    // The argument list ends at a null pointer, so a null mixer in first place would cut it off
    // before the parameter. Without a mixer the dictionary is therefore built again from the
    // parameter alone.
    if (!_mixer)
        info = KTDictionary::createWithObjectsAndKeys(parameter, KTSTR("parameter"), nullptr);
    KTNotificationCenter::getDefaultCenter()->postNotification(KTAudioMixerTrackChangedNotificationFunc(), this, info, 1);
}

// A change in one of the track's own slots is announced again as a change of the track, with the
// same kind. Slots are matched by identity, so an equal object elsewhere does not count. The base
// class gets the original message in either case.
void KTAudioMixerTrack::modelObjectDidChange(KTModelObject* object, KTModelObjectChangeKind* kind)
{
    if (_inserts->containsObjectIdenticalTo(object) || _equalizers->containsObjectIdenticalTo(object))
        didChange(kind);
    KTModelObject::modelObjectDidChange(object, kind);
}

//==============================================================================
// Archive, class version 8

void KTAudioMixerTrack::encodeWithCoder(KTCoder* coder)
{
    // The order of the calls below is the file format, and initWithCoder has to read in exactly
    // the same order. A new field goes at the end, with a higher version here and a version test
    // there. Solo and the application mute are not written, so they do not survive a save.
    coder->setVersionForClassname(KTSTR("KTAudioMixerTrack"), 8);
    KTModelObject::encodeWithCoder(coder);
    _auxGains->setDataEncoding(KTDataEncodingFloat32);
    coder->encodeInt(_inChannelFirstIndex);
    coder->encodeInt(_outChannelFirstIndex);
    coder->encodeInt(_outChannelCount);
    coder->encodeBool(_isLeftChannelOfStereoSignal);
    coder->encodeBool(_isRightChannelOfStereoSignal);
    coder->encodeObject(_inserts);
    coder->encodeObject(_auxGains);
    coder->encodeFloat(_pan);
    coder->encodeFloat(_reservedValue);
    coder->encodeFloat(_gain);
    coder->encodeBool(_isInvisible);
    // The mixer is written as a mere reference, since it is the mixer that holds the track and not
    // the reverse.
    coder->encodeObjectReference(_mixer);
    coder->encodeBool(_isMuted);
    coder->encodeInt(_channelFormat);
    coder->encodeObject(_title);
    coder->encodeInt(_type);
    coder->encodeObject(_equalizers);
    coder->encodeObject(_outGroupTrack);
    coder->encodeObject(_reWireDeviceIdentifier);
    coder->encodeInt(_inChannelCount);
    coder->encodeInt(_reWireDeviceChannel);
    coder->encodeBool(_isRoutedToMainOut);
    // The plug-in is present only for instrument tracks. The reader makes the same test on the
    // type it has just decoded, which is why the type is written earlier.
    if (_type == KTAudioMixerInstrumentTrack)
        KTAudioProcessor::encodePlugInWithCoder(_outProcessor, coder);
}

// Tells whether every entry is a non-null object of the given class and occurs once. The inner
// loop compares each entry with those before it: for A, B, A the third entry meets the first at j
// = 0 and the list fails. An empty list passes.
static bool holdsOnlySlots(KTList* list, KTClassDescription* description)
{
    for (int i = 0; i < list->getCount(); ++i) {
        KTObject* object = list->getObjectAtIndex(i);
        if (!object || !_KTIsKindOfClassDescription(object, description))
            return false;
        for (int j = 0; j < i; ++j)
            if (list->getObjectAtIndex(j) == object)
                return false;
    }
    return true;
}

// Reads the fields in the order of encodeWithCoder and repairs plain numbers at once. Object
// members are only cast here and may stay null until awakeAfterUsingCoder has them checked, so
// nothing in between may rely on the lists.
void KTAudioMixerTrack::initWithCoder(KTCoder* coder)
{
    KTModelObject::initWithCoder(coder);
    // Each version test below guards the fields that came with that version. An archive of version
    // 3, for example, supplies title, type, equalizers and group, but no ReWire identifier and no
    // input channel count; reading those would take bytes that belong to something else.
    const int version = coder->getVersionForClassname(KTSTR("KTAudioMixerTrack"));
    KTReleaseAndClear(_inserts);
    KTReleaseAndClear(_auxGains);
    _inChannelFirstIndex = coder->decodeInt();
    _outChannelFirstIndex = coder->decodeInt();
    _outChannelCount = coder->decodeInt();
    _isLeftChannelOfStereoSignal = coder->decodeBool();
    _isRightChannelOfStereoSignal = coder->decodeBool();
    // An object of the wrong class turns into null through the cast. _validateDecodedState later
    // replaces a null list with an empty one.
    KTAssign(_inserts, KTCast<KTList>(coder->decodeObject()));
    KTAssign(_auxGains, KTCast<KTStorage>(coder->decodeObject()));
    _pan = coder->decodeFloat();
    _reservedValue = coder->decodeFloat();
    _gain = coder->decodeFloat();
    _isInvisible = coder->decodeBool();
    // The mixer's reference is a back reference: the mixer that holds the
    // track sets it when it wakes, and a track no mixer holds has none (an
    // archive may name a mixer that does not hold the track, or one that is
    // not a mixer yet).
    coder->decodeObject();
    _mixer = nullptr;
    _isMuted = coder->decodeBool();
    _channelFormat = version > 0 ? coder->decodeInt() : KTAudioChannelFormatMono;
    if (version > 1)
        KTAssign(_title, KTCast<KTString>(coder->decodeObject()));
    if (version > 2) {
        _type = coder->decodeInt();
        KTAssign(_equalizers, KTCast<KTList>(coder->decodeObject()));
        KTAssign(_outGroupTrack, KTCast<KTAudioMixerTrack>(coder->decodeObject()));
    }
    if (version > 3)
        KTAssign(_reWireDeviceIdentifier, KTCast<KTString>(coder->decodeObject()));
    if (version > 4)
        _inChannelCount = coder->decodeInt();
    // Archives up to version 5 have no separate ReWire channel, so the first input channel stands
    // in for it.
    _reWireDeviceChannel = version > 5 ? coder->decodeInt() : _inChannelFirstIndex;
    _isRoutedToMainOut = version > 6 ? coder->decodeBool() : false;
    // This tests the type as it was read, before the correction below. Correcting it first could
    // change whether a plug-in is expected and put the reader out of step with the data.
    if (version > 7 && _type == KTAudioMixerInstrumentTrack)
        KTAssign(_outProcessor, KTAudioProcessor::decodePlugInWithCoder(coder));

    // Objects read are complete only when awoken; the lists are checked then.
    if (_type < KTAudioMixerAudioTrack || _type > KTAudioMixerReWireTrack)
        _type = KTAudioMixerAudioTrack;
    if (_channelFormat != KTAudioChannelFormatMono && _channelFormat != KTAudioChannelFormatStereo)
        _channelFormat = KTAudioChannelFormatMono;
    if (_outChannelCount != 1 && _outChannelCount != 2)
        _outChannelCount = 2;
    if (_inChannelCount != 1 && _inChannelCount != 2)
        _inChannelCount = 1;
    // Channel indexes are pulled into the range from 0 to one below the maximum, so a stored -4
    // becomes 0. The input index is held to the same limit as the output index.
    _outChannelFirstIndex = std::clamp(_outChannelFirstIndex, 0, KTAudioMixer::kMaximumOutputChannelCount - 1);
    _inChannelFirstIndex = std::clamp(_inChannelFirstIndex, 0, KTAudioMixer::kMaximumOutputChannelCount - 1);
    if (!std::isfinite(_gain))
        _gain = 1.0f;
    // An unusable balance goes to the centre and is not clamped: 1.5 is read as 0, whereas
    // setPanFloatValue would make it 1. The finite test is needed because NaN fails both
    // comparisons.
    if (!std::isfinite(_pan) || _pan < -1.0f || _pan > 1.0f)
        _pan = 0.0f;
    if (_outGroupTrack == this)
        KTReleaseAndClear(_outGroupTrack);
}

void KTAudioMixerTrack::_validateDecodedState()
{
    // Archives are outside input: what does not fit is dropped or made sound.
    // The track keeps copies of the lists and sends it read: another object
    // of the archive may hold the very same ones (or the two lists may be
    // one) and change them afterwards.
    for (KTList** slots : {&_inserts, &_equalizers})
        KTAssign(*slots, *slots ? KTList::createWithList(*slots) : KTList::createWithObjects(nullptr));
    // Sends are read as raw floats throughout, so a storage with another element size or with
    // elements held by reference cannot be used and gives way to an empty one. updateAuxGains
    // brings it up to the mixer's count.
    if (!_auxGains || _auxGains->getElementSize() != 4 || _auxGains->storesElementsByReference()) {
        KTReleaseAndClear(_auxGains);
        _auxGains = newSendStorage();
    } else {
        KTAssign(_auxGains, KTStorage::createWithStorage(_auxGains));
    }
    // The slots are accepted or refused as a whole. Both lists must hold only slots of their own
    // class without repeats, no slot may be in both lists, and none may already belong to another
    // track. The static casts below are valid only because this class test comes first and the
    // loops stop once sound is false.
    bool sound = holdsOnlySlots(_inserts, KTAudioMixerInsert::getClassDescriptionOfClass())
        && holdsOnlySlots(_equalizers, KTAudioMixerEqualizer::getClassDescriptionOfClass());
    for (int i = 0; sound && i < _inserts->getCount(); ++i)
        sound = !_equalizers->containsObjectIdenticalTo(_inserts->getObjectAtIndex(i));
    // A slot has room for one track, so taking over a slot that another track has claimed would
    // leave two tracks using it. A slot with no track yet is acceptable.
    for (int i = 0; sound && i < _inserts->getCount(); ++i) {
        auto* slot = static_cast<KTAudioMixerInsert*>(_inserts->getObjectAtIndex(i));
        sound = !slot->getTrack() || slot->getTrack() == this;
    }
    for (int i = 0; sound && i < _equalizers->getCount(); ++i) {
        auto* slot = static_cast<KTAudioMixerInsert*>(_equalizers->getObjectAtIndex(i));
        sound = !slot->getTrack() || slot->getTrack() == this;
    }
    // The lists are emptied before any slot is given this track, so refused slots keep the track
    // they had.
    if (!sound) {
        KTLog("KTAudioMixerTrack: the slots of an archive are unreadable.");
        _inserts->removeAllObjects();
        _equalizers->removeAllObjects();
    }
    // Only values that are not finite are replaced. Negative ones are legitimate, since they mark
    // bypassed sends. The replacement 0 reads as a bypassed send.
    float* sends = static_cast<float*>(_auxGains->getBytes());
    for (int i = 0; i < _auxGains->getCount(); ++i)
        if (!std::isfinite(sends[i]))
            sends[i] = 0.0f;
    // The group's type can be judged only now, because the group may still have been partly read
    // when initWithCoder stored the pointer.
    if (_outGroupTrack && _outGroupTrack->getType() != KTAudioMixerGroupTrack)
        KTReleaseAndClear(_outGroupTrack);
    // Claiming the slots comes last, once the lists are known to hold nothing but slots that are
    // free or already belong to this track.
    for (KTList* slots : {_inserts, _equalizers})
        for (int i = 0; i < slots->getCount(); ++i)
            static_cast<KTAudioMixerInsert*>(slots->getObjectAtIndex(i))->_setTrack(this);
}

// Validation has to come before everything else, because the other methods use the lists and the
// sends without testing for null. The input queue is made here as well, since the track type is
// known only after decoding.
void KTAudioMixerTrack::awakeAfterUsingCoder(KTCoder* coder)
{
    KTModelObject::awakeAfterUsingCoder(coder);
    _validateDecodedState();
    _updateProcessingFlag();
    updateMidiInQueue();
}

//==============================================================================
// Set-up

void KTAudioMixerTrack::updateMidiInQueue()
{
    // An instrument track has one queue of its own for incoming events, and other types have none.
    // The method can be called repeatedly: it acts only when the queue and the type disagree. The
    // reader is added after the queue exists and removed before the queue is released.
    if (_type == KTAudioMixerInstrumentTrack) {
        if (!_midiInQueue) {
            _midiInQueue = KTNewObject<KTMidiQueue>();
            _midiInQueue->setCopiesOnReceipt(true);
            addMidiReader(_midiInQueue);
        }
    } else if (_midiInQueue) {
        removeMidiReader(_midiInQueue);
        KTReleaseAndClear(_midiInQueue);
    }
}

void KTAudioMixerTrack::initWithType(KTAudioMixerTrackType type)
{
    // The type must be stored first, because updateMidiInQueue decides by it.
    _type = type;
    updateMidiInQueue();
}

void KTAudioMixerTrack::initWithReWireDeviceIdentifierAndChannel(KTString* identifier, int32_t channel)
{
    _type = KTAudioMixerReWireTrack;
    _reWireDeviceChannel = channel;
    KTAssign(_reWireDeviceIdentifier, identifier);
    KTAssign(_reWireProcessor, KTReWireAudioProcessor::getReWireAudioProcessorWithIdentifier(identifier));
    // The processor is asked about a channel only when it exists and the channel lies within its
    // range. Otherwise the track becomes mono.
    const bool stereo = _reWireProcessor && channel >= 0 && channel < KTReWireAudioProcessor::kReWireAudioChannelCount &&
        _reWireProcessor->isChannelWithIndexPartOfStereoChannel(channel);
    // This goes straight to the setter: canSetChannelFormat refuses every ReWire track, but
    // setChannelFormat does not consult it.
    setChannelFormat(stereo ? KTAudioChannelFormatStereo : KTAudioChannelFormatMono);
    updateMidiInQueue();
}

// The mixer is stored as a plain pointer and not retained, as it is the owner. When it goes away,
// _forgetReleasedMixer has to clear the pointer.
void KTAudioMixerTrack::_setMixer(KTAudioMixer* mixer)
{
    registerInverseMethodCall("_setMixer", "v@", _mixer);
    _mixer = mixer;
}

void KTAudioMixerTrack::setMixer(KTAudioMixer* mixer)
{
    KTLog("KTAudioMixerTrack setMixer() is obsolete.");
    _setMixer(mixer);
}

void KTAudioMixerTrack::_forgetReleasedMixer()
{
    // No undo: an inverse would hold the mixer that is going away.
    _mixer = nullptr;
}

//==============================================================================
// Level, balance and sends

void KTAudioMixerTrack::setGainFloatValue(float gain)
{
    // The signature string describes the inverse call: v for no result, then f for a float, i for
    // an int, c for a flag and @ for an object. The old value must be registered before the
    // assignment, or undo would restore the new one. The gain is stored without a limit.
    registerAndFreezeInverseMethodCall("setGainFloatValue", "vf", double(_gain));
    _gain = gain;
    didChange(gainChangeKind());
}

void KTAudioMixerTrack::setPanFloatValue(float pan)
{
    registerAndFreezeInverseMethodCall("setPanFloatValue", "vf", double(_pan));
    // Balance runs from -1 to 1 and values beyond are clamped, so 1.5 is stored as 1.
    _pan = std::clamp(pan, -1.0f, 1.0f);
    didChange(panoramaChangeKind());
}

int32_t KTAudioMixerTrack::getAuxGainCount() const
{
    return _auxGains->getCount();
}

// Changes the level of a send without touching its bypass. An index outside the list is ignored
// and registers no undo.
void KTAudioMixerTrack::setAuxGainFloatValueAtIndex(float gain, int32_t index)
{
    if (index < 0 || index >= _auxGains->getCount())
        return;
    float* sends = static_cast<float*>(_auxGains->getBytes());
    const float old = sends[index];
    // Undo gets the magnitude, because the setter applies the sign itself.
    registerAndFreezeInverseMethodCall("setAuxGainFloatValueAtIndex", "vfi", double(std::fabs(old)), index);
    // The old sign is carried over: with -0.5 stored, a new gain of 0.8 gives -0.8 and the send
    // stays bypassed. A send at 0 has no negative sign to keep, so its first gain makes it active.
    sends[index] = old < 0.0f ? -std::fabs(gain) : std::fabs(gain);
    didChange(auxGainChangeKind());
}

void KTAudioMixerTrack::setIsAuxBypassingAtIndex(bool flag, int32_t index)
{
    if (index < 0 || index >= _auxGains->getCount())
        return;
    float* sends = static_cast<float*>(_auxGains->getBytes());
    registerInverseMethodCall("setIsAuxBypassingAtIndex", "vci", int(isAuxBypassingAtIndex(index)), index);
    // The value is negated only when its sign disagrees with the flag: 0.5 with bypass on becomes
    // -0.5, and a second call leaves it alone. A send at 0 stays 0 either way.
    if ((sends[index] < 0.0f && !flag) || (sends[index] > 0.0f && flag))
        sends[index] = -sends[index];
    didChange(auxBypassChangeKind());
}

float KTAudioMixerTrack::getAuxGainFloatValueAtIndex(int32_t index)
{
    if (index < 0 || index >= _auxGains->getCount())
        return 0.0f;
    return std::fabs(static_cast<float*>(_auxGains->getBytes())[index]);
}

// Zero counts as bypassed, and so does an index with no send. Written as a negated comparison, it
// also answers true for NaN.
bool KTAudioMixerTrack::isAuxBypassingAtIndex(int32_t index)
{
    if (index < 0 || index >= _auxGains->getCount())
        return true;
    return !(static_cast<float*>(_auxGains->getBytes())[index] > 0.0f);
}

// The exact opposite of isAuxBypassingAtIndex for every index, including those outside the list.
// It does not allocate or throw.
bool KTAudioMixerTrack::hasSamplesForAuxAtIndex(int32_t index) noexcept
{
    if (index < 0 || index >= _auxGains->getCount())
        return false;
    return static_cast<float*>(_auxGains->getBytes())[index] > 0.0f;
}

// Matches the number of sends to the mixer's. Sends are added at 0, which means bypassed, and are
// added and removed at the end only. When an aux in the middle comes or goes,
// insertNewAuxGainAtIndex and removeAuxGainAtIndex keep the other sends with their own aux.
void KTAudioMixerTrack::updateAuxGains()
{
    if (!_mixer)
        return;
    const float zero = 0.0f;
    while (_auxGains->getCount() < _mixer->getAuxCount())
        _auxGains->addElement(&zero);
    while (_auxGains->getCount() > _mixer->getAuxCount())
        _auxGains->removeLastElement();
}

void KTAudioMixerTrack::insertNewAuxGainAtIndex(int32_t index)
{
    const float zero = 0.0f;
    // The index is clamped, so with three sends an index of 7 appends a fourth. Removal, by
    // contrast, ignores an index that does not exist.
    _auxGains->insertElementAtIndex(&zero, std::clamp(index, 0, _auxGains->getCount()));
}

void KTAudioMixerTrack::removeAuxGainAtIndex(int32_t index)
{
    if (index >= 0 && index < _auxGains->getCount())
        _auxGains->removeElementAtIndex(index);
}

//==============================================================================
// Title and visibility

void KTAudioMixerTrack::setTitle(KTString* title)
{
    // setOutChannelStringValue takes this word for the main output before it considers groups, so
    // a group with that title could never be chosen by name. Tracks of other types may use it.
    if (_type == KTAudioMixerGroupTrack && title && title->isEqualTo(KTSTR("Main"))) {
        KTLog("Cannot use %s as a group tracks title.", title->getCString());
        return;
    }
    registerInverseMethodCall("setTitle", "v@", _title);
    // Another thread may be taking the titles for a host.
    if (_mixer)
        _mixer->_willChangeTrackTitle();
    KTAssign(_title, title);
    if (_mixer)
        _mixer->_didChangeTrackTitle();
    // Observers are told only after the mixer's bracket around the title has closed.
    didChange(titleChangeKind());
}

void KTAudioMixerTrack::setIsInvisible(bool flag)
{
    if (flag == _isInvisible)
        return;
    registerInverseMethodCall("setIsInvisible", "vc", int(_isInvisible));
    _isInvisible = flag;
    if (_mixer)
        _mixer->_rebuildVisibleTracks();
    // Outside the recording modes an invisible track processes even when it is muted, so the flag
    // has to be worked out again.
    _updateProcessingFlag();
    didChange(configurationChangeKind());
}

//==============================================================================
// Mute, solo and the processing flag

void KTAudioMixerTrack::_updateProcessingFlag()
{
    // Decides whether the track processes, from the recording mode, solo, invisibility and both
    // kinds of mute, in that order of precedence. Every setter that changes one of these inputs
    // has to call this afterwards. k is true for the one track the mixer always keeps processing,
    // and it overrides every reason to stop.
    const bool k = _mixer && _mixer->getPermanentlyProcessedTrack() == this;
    const QVAudioMixerRecordingMode mode = _mixer ? _mixer->getRecordingMode() : QVAudioMixerNoRecording;
    bool value;
    // While track outputs are recorded, a track runs if it is recorded itself or if it is unmuted
    // and feeds a recorded group, directly or through other groups. With a track routed to G1, G1
    // to G2, and only G2 recorded, the walk finds G2 on its second step and the track runs.
    if (mode == QVAudioMixerTrackOutputRecording) {
        if (_isRecordingOutputEnabled)
            value = true;
        else if (_isMuted)
            value = k;
        else {
            value = k;
            // The walk up the groups is bounded: routing refuses loops, and a
            // crafted archive cannot make it spin.
            int steps = 0;
            for (KTAudioMixerTrack* group = _outGroupTrack; group && steps < KTAudioMixer::kMaximumGroupTrackCount;
                 group = group->_outGroupTrack, ++steps)
                if (group->_isRecordingOutputEnabled) {
                    value = true;
                    break;
                }
        }
    } else if (mode == QVAudioMixerMixRecording) {
        // Mix recording depends on the recording flag alone, so mute and solo have no effect in
        // this mode.
        value = _isRecordingOutputEnabled || k;
    } else if (_isSolo || _isInvisible) {
        // Solo is tested before mute, so a soloed track is heard even if it is also muted.
        value = true;
    } else if (_mixer && _mixer->isAnyTrackSolo()) {
        // Here the track itself is not soloed but some other one is, which silences it.
        value = k;
    } else {
        value = (!_isApplicationMuted && !_isMuted) || k;
    }
    // Without a change there is no reset and no notification, so callers may update as often as
    // they like.
    if (value == _isGoingToProcess)
        return;
    // The processors' buffers are cleared on stopping and on starting, so that old sound does not
    // come back when the track resumes.
    _resetBuffers();
    const bool deviceRuns = _mixer && _mixer->deviceIsRunning();
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // The order differs on purpose: observers hear of a resume before the flag lets processing
    // start, and of a pause after the flag has stopped it. Neither is posted while the device is
    // idle.
    if (value) {
        if (deviceRuns)
            center->postNotification(KTAudioMixerWillResumeProcessingNotificationFunc(), this);
        _isGoingToProcess = true;
    } else {
        _isGoingToProcess = false;
        if (deviceRuns)
            center->postNotification(KTAudioMixerDidPauseProcessingNotificationFunc(), this);
    }
}

void KTAudioMixerTrack::setIsMuted(bool flag)
{
    registerInverseMethodCall("setIsMuted", "vc", int(_isMuted));
    _isMuted = flag;
    _updateProcessingFlag();
    didChange(muteChangeKind());
}

// Solo has a meaning only among the tracks of a mixer, so a track without one ignores the call.
// The flag is set before the loop because every other track's processing can depend on whether any
// track is soloed.
void KTAudioMixerTrack::setIsSolo(bool flag)
{
    if (!_mixer || flag == _isSolo)
        return;
    registerInverseMethodCall("setIsSolo", "vc", int(_isSolo));
    _isSolo = flag;
    KTList* tracks = _mixer->getTracks();
    for (int i = tracks->getCount() - 1; i >= 0; --i)
        static_cast<KTAudioMixerTrack*>(tracks->getObjectAtIndex(i))->_updateProcessingFlag();
    didChange(soloChangeKind());
}

// Mutes a track as a user would expect of a group: a group first passes the state down to its
// members. setIsMuted alone changes just the one track. The equality test avoids empty undo steps.
void KTAudioMixerTrack::setIsMutedSyncingDependentTracks(bool flag)
{
    if (flag == _isMuted)
        return;
    if (_mixer) {
        if (_type == KTAudioMixerGroupTrack) {
            KTList* members = _mixer->getTracksForGroupTrack(this);
            for (int i = 0; i < members->getCount(); ++i)
                static_cast<KTAudioMixerTrack*>(members->getObjectAtIndex(i))->_syncToGroupTrackMuteState(flag);
        } else if (_outGroupTrack) {
            _outGroupTrack->_syncToSupertrackMuteState(flag);
        }
    }
    setIsMuted(flag);
}

// The downward half of the mute: nested groups pass the state on before taking it. A member that
// already has the state is skipped together with everything below it.
void KTAudioMixerTrack::_syncToGroupTrackMuteState(bool flag)
{
    if (flag == _isMuted)
        return;
    if (_type == KTAudioMixerGroupTrack && _mixer) {
        KTList* members = _mixer->getTracksForGroupTrack(this);
        for (int i = 0; i < members->getCount(); ++i)
            static_cast<KTAudioMixerTrack*>(members->getObjectAtIndex(i))->_syncToGroupTrackMuteState(flag);
    }
    setIsMuted(flag);
}

// Mute does not travel upwards. Muting one member leaves its group as it is, and this only checks
// that the receiver is a group.
void KTAudioMixerTrack::_syncToSupertrackMuteState(bool)
{
    KTAssert(_type == KTAudioMixerGroupTrack);
}

void KTAudioMixerTrack::setIsSoloSyncingDependentTracks(bool flag)
{
    if (flag == _isSolo)
        return;
    // The group is told before this track's own flag changes. _syncToSupertrackSoloState counts on
    // that order when it looks for members that are still soloed.
    if (_mixer) {
        if (_type == KTAudioMixerGroupTrack) {
            KTList* members = _mixer->getTracksForGroupTrack(this);
            for (int i = 0; i < members->getCount(); ++i)
                static_cast<KTAudioMixerTrack*>(members->getObjectAtIndex(i))->_syncToGroupTrackSoloState(flag);
        } else if (_outGroupTrack) {
            _outGroupTrack->_syncToSupertrackSoloState(flag);
        }
    }
    setIsSolo(flag);
}

void KTAudioMixerTrack::_syncToGroupTrackSoloState(bool flag)
{
    if (flag == _isSolo)
        return;
    if (_type == KTAudioMixerGroupTrack && _mixer) {
        KTList* members = _mixer->getTracksForGroupTrack(this);
        for (int i = 0; i < members->getCount(); ++i)
            static_cast<KTAudioMixerTrack*>(members->getObjectAtIndex(i))->_syncToGroupTrackSoloState(flag);
    }
    setIsSolo(flag);
}

// Carries a member's solo up to its group. Switching solo on always solos the group, while
// switching it off releases the group only when no other member needs it.
void KTAudioMixerTrack::_syncToSupertrackSoloState(bool flag)
{
    KTAssert(_type == KTAudioMixerGroupTrack);
    bool wanted = flag;
    if (!flag) {
        int soloed = 0;
        if (_mixer) {
            KTList* members = _mixer->getTracksForGroupTrack(this);
            for (int i = 0; i < members->getCount(); ++i)
                if (static_cast<KTAudioMixerTrack*>(members->getObjectAtIndex(i))->isSolo())
                    ++soloed;
        }
        // The member being switched off still counts, because its flag changes later. With A and B
        // soloed, switching A off finds 2 and the group stays soloed; switching B off then finds
        // 1, B itself, and the group is released.
        wanted = soloed <= 1 ? false : _isSolo;
    }
    if (wanted == _isSolo)
        return;
    // The outer group is updated before this one for the same reason: its count must still include
    // this group.
    if (_outGroupTrack)
        _outGroupTrack->_syncToSupertrackSoloState(wanted);
    setIsSolo(wanted);
}

// A mute kept apart from the user's own: it registers no undo, announces no model change and is
// not archived. Either mute is enough to silence the track in normal playback.
void KTAudioMixerTrack::setIsApplicationMuted(bool flag)
{
    if (flag == _isApplicationMuted)
        return;
    _isApplicationMuted = flag;
    _updateProcessingFlag();
}

//==============================================================================
// Channels and routing

namespace {
// Brackets a change that frees or reconfigures what the slice reads.
class TrackEdit {
public:
    // A null mixer makes the bracket do nothing. Callers that touch only processing state pass
    // null while the track is not running, as no slice is using it then. The pointer is kept, so
    // both halves reach the same mixer even if the track's own changes meanwhile.
    explicit TrackEdit(KTAudioMixer* mixer) : _mixer(mixer)
    {
        if (_mixer)
            _mixer->_willEditObjectGraph();
    }
    ~TrackEdit()
    {
        if (_mixer)
            _mixer->_didEditObjectGraph();
    }
    // A copy would end the edit a second time, so copying is ruled out.
    TrackEdit(const TrackEdit&) = delete;
    TrackEdit& operator=(const TrackEdit&) = delete;

private:
    KTAudioMixer* _mixer;
};

// The instrument's formats for a track format: no input and the track's
// output, else the track's format in and out; false when it takes neither.
bool configureInstrument(KTAudioProcessor* processor, KTAudioChannelFormat format)
{
    // Support is asked before anything is set, so a refused format leaves the processor as it was.
    // Both callers stop the processor first.
    if (processor->supportsChannelFormats(KTAudioChannelFormatNone, format)) {
        processor->setInputChannelFormat(KTAudioChannelFormatNone);
        processor->setOutputChannelFormat(format);
        return true;
    }
    if (processor->supportsChannelFormats(format, format)) {
        processor->setInputChannelFormat(format);
        processor->setOutputChannelFormat(format);
        return true;
    }
    return false;
}
} // namespace

void KTAudioMixerTrack::setChannelFormat(KTAudioChannelFormat format)
{
    KTAssert(format == KTAudioChannelFormatMono || format == KTAudioChannelFormatStereo);
    // Registered before the change, so the inverse carries the old format.
    registerInverseMethodCall("setChannelFormat", "vi", _channelFormat);
    {
        // The bracket covers the whole sequence of stop, change and restart, and closes before
        // observers are told. The running state is remembered first because the restart depends on
        // how things stood before didStop.
        TrackEdit edit(_isRunning ? _mixer : nullptr);
        const bool wasRunning = _isRunning;
        if (wasRunning)
            didStop();
        _channelFormat = format;
        if (_type == KTAudioMixerInstrumentTrack && _outProcessor) {
            if (_outProcessor->isRunning())
                _outProcessor->stop();
            // An instrument that cannot work in the new format is removed. setOutProcessor
            // registers its own inverse, so undo can bring the instrument back as well as the
            // format.
            if (!configureInstrument(_outProcessor, format))
                setOutProcessor(nullptr);
        }
        if (wasRunning)
            willRun();
    }
    didChange(channelFormatChangeKind());
}

// Tells whether the format may be changed by choice: never for a ReWire track, whose format
// follows its device channel, and not while an insert holds a processor. Equalizers do not stand
// in the way.
bool KTAudioMixerTrack::canSetChannelFormat()
{
    if (_type == KTAudioMixerReWireTrack)
        return false;
    if (!_mixer)
        return true;
    // The mixer's count and the track's list can differ until updateInserts has run, so the
    // smaller one limits the loop.
    const int count = std::min(_mixer->getInsertCount(), _inserts->getCount());
    for (int i = 0; i < count; ++i)
        if (getInsertAtIndex(i)->getProcessor())
            return false;
    return true;
}

// Stores without undo or notification. A negative channel becomes 0, and any count other than 2
// means one channel.
void KTAudioMixerTrack::_storeInChannel(int32_t first, int32_t count)
{
    _inChannelFirstIndex = std::max(first, 0);
    _inChannelCount = count == 2 ? 2 : 1;
}

void KTAudioMixerTrack::setInChannel(int32_t first, int32_t count)
{
    // Undo goes through the text form, since one string carries both the first channel and the
    // count.
    registerInverseMethodCall("setInChannelStringValue", "v@", getInChannelStringValue());
    _storeInChannel(first, count);
    didChange(inChangeKind());
}

void KTAudioMixerTrack::setInChannelStringValue(KTString* text)
{
    if (!text)
        return;
    const int32_t first = KTAudioMixer::getFirstChannelIndexOfStringValue(text);
    const int32_t count = KTAudioMixer::getChannelCountOfStringValue(text);
    // Text that does not describe one or two channels is ignored, leaving the track and the undo
    // history unchanged.
    if (first < 0 || count < 1 || count > 2)
        return;
    setInChannel(first, count);
}

KTString* KTAudioMixerTrack::getInChannelStringValue()
{
    return KTAudioMixer::getStringForFirstChannelIndexAndChannelCount(_inChannelFirstIndex, _inChannelCount);
}

KTString* KTAudioMixerTrack::getOutChannelStringValue()
{
    // The main output outranks a group, and a group outranks plain channels. The text uses the
    // same forms that setOutChannelStringValue accepts, which is what lets that method use it for
    // undo.
    if (_isRoutedToMainOut)
        return KTSTR("Main");
    if (_outGroupTrack)
        return _outGroupTrack->getTitle() ? _outGroupTrack->getTitle() : KTSTR("");
    return KTAudioMixer::getStringForFirstChannelIndexAndChannelCount(_outChannelFirstIndex, _outChannelCount);
}

// Follows the outputs from the proposed group onwards. If G1 feeds G2 and G2 is to be routed into
// G1, the walk starts at G1, reaches G2, which is this track, and answers true. A chain longer
// than the permitted number of groups is taken for a loop, so the walk always ends. Null gives
// false.
bool KTAudioMixerTrack::wouldRouteIntoItself(KTAudioMixerTrack* group)
{
    int steps = 0;
    for (KTAudioMixerTrack* track = group; track; track = track->_outGroupTrack) {
        if (track == this || ++steps > KTAudioMixer::kMaximumGroupTrackCount + 1)
            return true;
    }
    return false;
}

bool KTAudioMixerTrack::setOutChannelStringValue(KTString* text)
{
    if (!text)
        return false;
    // The text is tried as the main output, then as a group title, then as channels. A group whose
    // title looks like a channel text therefore wins over the channels.
    KTAudioMixerTrack* group = _mixer ? _mixer->getGroupTrackWithTitle(text) : nullptr;
    const bool isMain = text->isEqualTo(KTSTR("Main"));
    if (!isMain && group && wouldRouteIntoItself(group)) {
        KTLog("KTAudioMixerTrack: a group cannot be routed into itself.");
        return false;
    }
    // The channels are parsed and checked before anything is changed, so a false result leaves
    // routing and undo untouched.
    int32_t first = 0, count = 0;
    if (!isMain && !group) {
        first = KTAudioMixer::getFirstChannelIndexOfStringValue(text);
        count = KTAudioMixer::getChannelCountOfStringValue(text);
        if (first < 0 || first >= KTAudioMixer::kMaximumOutputChannelCount || count < 1 || count > 2)
            return false;
    }
    registerInverseMethodCall("setOutChannelStringValue", "v@", getOutChannelStringValue());
    if (isMain) {
        // The channel numbers are left alone when the track goes to the main output or a group, so
        // only a new channel text replaces them here.
        KTReleaseAndClear(_outGroupTrack);
        _isRoutedToMainOut = true;
    } else if (group) {
        KTAssign(_outGroupTrack, group);
        _isRoutedToMainOut = false;
    } else {
        KTReleaseAndClear(_outGroupTrack);
        _isRoutedToMainOut = false;
        _outChannelFirstIndex = first;
        _outChannelCount = count;
    }
    // The route decides which groups the track feeds, and during track output recording that
    // decides whether it processes.
    _updateProcessingFlag();
    didChange(outChangeKind());
    return true;
}

bool KTAudioMixerTrack::setOutGroupTrack(KTAudioMixerTrack* group)
{
    // Null is allowed and takes the track out of its group. Anything else must be a group track
    // that does not lead back here.
    if (group && (group->getType() != KTAudioMixerGroupTrack || wouldRouteIntoItself(group))) {
        KTLog("KTAudioMixerTrack: a track can only be routed into a group that does not feed it.");
        return false;
    }
    registerInverseMethodCall("setOutGroupTrack", "v@", _outGroupTrack);
    // Only the group changes. The main output flag stays as it is, and getOutChannelStringValue
    // looks at that flag first.
    KTAssign(_outGroupTrack, group);
    _updateProcessingFlag();
    didChange(outChangeKind());
    return true;
}

void KTAudioMixerTrack::setIsRoutedToMainOut(bool flag)
{
    registerInverseMethodCall("setIsRoutedToMainOut", "vc", int(_isRoutedToMainOut));
    _isRoutedToMainOut = flag;
    _updateProcessingFlag();
    didChange(outChangeKind());
}

// Sets the channels directly and leaves main routing, but does not touch the group or register an
// inverse. Any count other than 1 becomes 2.
void KTAudioMixerTrack::setOutChannel(int32_t first, int32_t count)
{
    _outChannelFirstIndex = std::clamp(first, 0, KTAudioMixer::kMaximumOutputChannelCount - 1);
    _outChannelCount = count == 1 ? 1 : 2;
    _isRoutedToMainOut = false;
    didChange(outChangeKind());
}

//==============================================================================
// Source processor

void KTAudioMixerTrack::setOutProcessor(KTAudioProcessor* processor)
{
    // Setting the same processor again does nothing, so it is neither stopped nor recorded for
    // undo.
    if (processor == _outProcessor)
        return;
    registerInverseMethodCall("setOutProcessor", "v@", _outProcessor);
    {
        TrackEdit edit(_isRunning ? _mixer : nullptr);
        // The old processor must outlive the assignment, because it is still needed afterwards.
        KTRef<KTAudioProcessor> old = KTRef<KTAudioProcessor>::retain(_outProcessor);
        if (_isRunning && old.get() && old->isRunning())
            old->stop();
        // Cycle length and sample rate are set on a stopped processor, and before it runs. The
        // formats are tried only when the track is running. An instrument that takes neither
        // format is still stored, but is not started.
        if (_type == KTAudioMixerInstrumentTrack && processor && _mixer) {
            if (processor->isRunning())
                processor->stop();
            processor->setSampleFramesPerCycle(_mixer->getSampleFramesPerCycle());
            processor->setSampleRate(_mixer->getSampleRate());
            if (_isRunning && configureInstrument(processor, _channelFormat))
                processor->run();
        } else if (processor && _isRunning) {
            // The member has to be set first because _setupAndRunProcessor takes no argument and
            // works on the track's own processor. The assignment below then finds the same object.
            KTAssign(_outProcessor, processor);
            _setupAndRunProcessor();
        }
        KTAssign(_outProcessor, processor);
        // The extra retain is handed to the autorelease pool, so the last release of the old
        // processor does not happen inside the edit.
        if (old.get())
            old->retain()->autorelease();
    }
    didChange(configurationChangeKind());
}

void KTAudioMixerTrack::setupProcessorChain()
{
    if (_outProcessor)
        _outProcessor->setNextProcessor(nullptr);
}

void KTAudioMixerTrack::breakProcessorChain()
{
    if (_outProcessor)
        _outProcessor->setNextProcessor(nullptr);
}

// Looks at the source and then at the slots that the mixer's counts allow. Null is never
// contained, even when the track has no source processor.
bool KTAudioMixerTrack::containsAudioProcessor(KTAudioProcessor* processor)
{
    if (!processor)
        return false;
    if (processor == _outProcessor)
        return true;
    if (!_mixer)
        return false;
    const int inserts = std::min(_mixer->getInsertCount(), _inserts->getCount());
    for (int i = 0; i < inserts; ++i)
        if (getInsertAtIndex(i)->getProcessor() == processor)
            return true;
    const int equalizers = std::min(_mixer->getEqualizerCount(), _equalizers->getCount());
    for (int i = 0; i < equalizers; ++i)
        if (getEqualizerAtIndex(i)->getProcessor() == processor)
            return true;
    return false;
}

void KTAudioMixerTrack::_resetBuffers()
{
    // The source is reset even without a mixer. The slots need one, since its counts limit how
    // many are in use.
    if (_outProcessor)
        _outProcessor->resetBuffers();
    if (!_mixer)
        return;
    const int inserts = std::min(_mixer->getInsertCount(), _inserts->getCount());
    for (int i = 0; i < inserts; ++i)
        getInsertAtIndex(i)->resetBuffers();
    const int equalizers = std::min(_mixer->getEqualizerCount(), _equalizers->getCount());
    for (int i = 0; i < equalizers; ++i)
        getEqualizerAtIndex(i)->resetBuffers();
}

//==============================================================================
// Slots

KTAudioMixerInsert* KTAudioMixerTrack::getInsertAtIndex(int32_t index)
{
    // The unchecked cast holds because only _insertInsertAtIndex adds to this list, and lists read
    // from an archive are checked for their class when the track wakes.
    return static_cast<KTAudioMixerInsert*>(_inserts->tryToGetObjectAtIndex(index));
}

KTAudioMixerEqualizer* KTAudioMixerTrack::getEqualizerAtIndex(int32_t index)
{
    return static_cast<KTAudioMixerEqualizer*>(_equalizers->tryToGetObjectAtIndex(index));
}

// Adds a slot and leaves the list alone if it is already there, as a slot must appear only once.
// Undo and redo come here too, with the index that _removeInsert noted.
void KTAudioMixerTrack::_insertInsertAtIndex(KTAudioMixerInsert* insert, int32_t index)
{
    if (!insert || _inserts->containsObjectIdenticalTo(insert))
        return;
    registerInverseMethodCall("_removeInsert", "v@", insert);
    {
        TrackEdit edit(_isRunning ? _mixer : nullptr);
        // The insert learns its track and is made ready to run before it enters the list, so the
        // slice does not meet one that is not prepared.
        insert->_setTrack(this);
        if (_isRunning)
            insert->willRun();
        _inserts->insertObjectAtIndex(insert, std::clamp(index, 0, _inserts->getCount()));
    }
    didChange(insertsChangeKind());
}

void KTAudioMixerTrack::addNewInsert()
{
    // The reference from creation is adopted, so it is released at the end of the scope and the
    // track's list keeps the insert alive.
    KTRef<KTAudioMixerInsert> insert = KTRef<KTAudioMixerInsert>::adopt(KTNewObject<KTAudioMixerInsert>());
    _insertInsertAtIndex(insert.get(), _inserts->getCount());
}

void KTAudioMixerTrack::_removeInsert(KTAudioMixerInsert* insert)
{
    const int index = _inserts->getIndexOfObjectIdenticalTo(insert);
    if (index < 0)
        return;
    // The position is part of the inverse call, so undo puts the slot back where it was.
    registerInverseMethodCall("_insertInsertAtIndex", "v@i", insert, index);
    {
        TrackEdit edit(_isRunning ? _mixer : nullptr);
        // The list may hold the last reference, and the insert is still used after it has been
        // taken out. It leaves the list before it is stopped, the reverse of the order on
        // insertion.
        insert->retain()->autorelease();
        _inserts->removeObjectAtIndex(index);
        if (_isRunning)
            insert->didStop();
        insert->_setTrack(nullptr);
    }
    didChange(insertsChangeKind());
}

// Gives up the slot that costs least: the last one without a processor, or the very last when all
// are in use. With P, empty, Q the middle slot goes and both processors stay.
void KTAudioMixerTrack::removeOneInsert()
{
    const int count = _inserts->getCount();
    if (count == 0)
        return;
    for (int i = count - 1; i >= 0; --i)
        if (!getInsertAtIndex(i)->getProcessor()) {
            _removeInsert(getInsertAtIndex(i));
            return;
        }
    _removeInsert(getInsertAtIndex(count - 1));
}

// Brings the number of slots to the mixer's count. Each step goes through the ordinary add and
// remove methods, so each registers undo and announces a change.
void KTAudioMixerTrack::updateInserts()
{
    if (!_mixer)
        return;
    while (_inserts->getCount() < _mixer->getInsertCount())
        addNewInsert();
    while (_inserts->getCount() > _mixer->getInsertCount())
        removeOneInsert();
}

// Works as _insertInsertAtIndex does, on the equalizer list and with its own inverse name. The two
// must be kept in step when the order of preparing and inserting changes.
void KTAudioMixerTrack::_insertEqualizerAtIndex(KTAudioMixerEqualizer* equalizer, int32_t index)
{
    if (!equalizer || _equalizers->containsObjectIdenticalTo(equalizer))
        return;
    registerInverseMethodCall("_removeEqualizer", "v@", equalizer);
    {
        TrackEdit edit(_isRunning ? _mixer : nullptr);
        equalizer->_setTrack(this);
        if (_isRunning)
            equalizer->willRun();
        _equalizers->insertObjectAtIndex(equalizer, std::clamp(index, 0, _equalizers->getCount()));
    }
    didChange(equalizersChangeKind());
}

void KTAudioMixerTrack::addNewEqualizer()
{
    KTRef<KTAudioMixerEqualizer> equalizer = KTRef<KTAudioMixerEqualizer>::adopt(KTNewObject<KTAudioMixerEqualizer>());
    _insertEqualizerAtIndex(equalizer.get(), _equalizers->getCount());
}

// An equalizer that is not in the list is ignored, so nothing is registered for undo. Otherwise
// the steps and their order are those of _removeInsert.
void KTAudioMixerTrack::_removeEqualizer(KTAudioMixerEqualizer* equalizer)
{
    const int index = _equalizers->getIndexOfObjectIdenticalTo(equalizer);
    if (index < 0)
        return;
    registerInverseMethodCall("_insertEqualizerAtIndex", "v@i", equalizer, index);
    {
        TrackEdit edit(_isRunning ? _mixer : nullptr);
        equalizer->retain()->autorelease();
        _equalizers->removeObjectAtIndex(index);
        if (_isRunning)
            equalizer->didStop();
        equalizer->_setTrack(nullptr);
    }
    didChange(equalizersChangeKind());
}

// Prefers the last empty equalizer, so that a smaller count drops settings only when every slot is
// in use.
void KTAudioMixerTrack::removeOneEqualizer()
{
    const int count = _equalizers->getCount();
    if (count == 0)
        return;
    for (int i = count - 1; i >= 0; --i)
        if (!getEqualizerAtIndex(i)->getProcessor()) {
            _removeEqualizer(getEqualizerAtIndex(i));
            return;
        }
    _removeEqualizer(getEqualizerAtIndex(count - 1));
}

void KTAudioMixerTrack::updateEqualizers()
{
    if (!_mixer)
        return;
    while (_equalizers->getCount() < _mixer->getEqualizerCount())
        addNewEqualizer();
    while (_equalizers->getCount() > _mixer->getEqualizerCount())
        removeOneEqualizer();
}

//==============================================================================
// Metering

float KTAudioMixerTrack::getAndResetMaxUV()
{
    // Reading and clearing are one atomic step. With a separate load and store, a peak written
    // between the two would be lost.
    return _maxUV.exchange(0.0f, std::memory_order_acq_rel);
}

void KTAudioMixerTrack::setTracksMaxUV(bool flag)
{
    _tracksMaxUV = flag;
    // The peak is cleared when tracking is switched on or off, so an old value is not shown as
    // new.
    _maxUV.store(0.0f, std::memory_order_relaxed);
}

//==============================================================================
// MIDI sources. Each queue has a reader on the audio thread's side, made and
// dropped here inside the mixer's edit handshake.

void KTAudioMixerTrack::addMidiReader(KTMidiQueue* queue)
{
    // The reader is set up before the edit begins, so the bracket covers only the insertion. That
    // needs the bracket even when the track is idle, hence _mixer without a running test: adding
    // to the vector may move all the readers in memory.
    KTMidiQueueReader reader;
    reader.init(queue, kSliceEventCapacity);
    TrackEdit edit(_mixer);
    _midiReaders.push_back(reader);
}

void KTAudioMixerTrack::removeMidiReader(KTMidiQueue* queue)
{
    // The reader is freed inside the edit, so that the audio side is not using it. The bracket
    // also closes on the early return.
    TrackEdit edit(_mixer);
    for (auto it = _midiReaders.begin(); it != _midiReaders.end(); ++it)
        if (it->getQueue() == queue) {
            it->free();
            _midiReaders.erase(it);
            return;
        }
}

// Frees all readers without a handshake, so it may be called only once processing has stopped, as
// releaseObjects does.
void KTAudioMixerTrack::freeMidiReaders()
{
    for (KTMidiQueueReader& reader : _midiReaders)
        reader.free();
    _midiReaders.clear();
}

void KTAudioMixerTrack::addMidiSource(KTMidiComponent* component)
{
    if (!component)
        return;
    KTRef<KTMidiQueue> queue = KTRef<KTMidiQueue>::adopt(KTNewObject<KTMidiQueue>());
    // The reader comes before the connection, so that events have a reader from the moment they
    // can arrive. Adding a component twice makes two queues and two connections.
    addMidiReader(queue.get());
    _midiSourceConnections->addObject(KTMidiConnection::connect(component, queue.get()));
}

KTList* KTAudioMixerTrack::getMidiSources()
{
    KTList* sources = KTList::createWithObjects(nullptr);
    for (int i = 0; i < _midiSourceConnections->getCount(); ++i)
        sources->addObject(static_cast<KTMidiConnection*>(_midiSourceConnections->getObjectAtIndex(i))->getSource());
    return sources;
}

// Removes every connection from the component, not just the first. The loop runs backwards so that
// a removal does not shift entries still to be visited.
void KTAudioMixerTrack::removeMidiSource(KTMidiComponent* component)
{
    for (int i = _midiSourceConnections->getCount() - 1; i >= 0; --i) {
        auto* connection = static_cast<KTMidiConnection*>(_midiSourceConnections->getObjectAtIndex(i));
        if (connection->getSource() != component)
            continue;
        // The connection is held until the end of the pass, because the list may own the last
        // reference to it and to its queue.
        KTRef<KTMidiConnection> keep = KTRef<KTMidiConnection>::retain(connection);
        auto* queue = static_cast<KTMidiQueue*>(connection->getDestination());
        // Delivery ends before the reader goes, the reverse of the order in addMidiSource. The
        // queue was fetched beforehand, while the connection still joined both ends.
        connection->disconnect();
        removeMidiReader(queue);
        _midiSourceConnections->removeObjectAtIndex(i);
    }
}

void KTAudioMixerTrack::receiveOnAllMidiSources()
{
    // Existing connections go first, otherwise a source already in use would deliver each event
    // twice. Sources are taken as they are now; later ones need another call.
    removeAllMidiSources();
    KTList* sources = KTMidiPort::getSources();
    for (int i = 0; i < sources->getCount(); ++i)
        addMidiSource(static_cast<KTMidiComponent*>(sources->getObjectAtIndex(i)));
}

void KTAudioMixerTrack::removeAllMidiSources()
{
    // Each pass removes all connections of the last entry's source, at least that entry itself, so
    // the list shrinks until it is empty.
    while (_midiSourceConnections->getCount() > 0)
        removeMidiSource(static_cast<KTMidiConnection*>(_midiSourceConnections->getLastObject())->getSource());
}
