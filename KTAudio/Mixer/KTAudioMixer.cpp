/*
 * Mixes tracks, group tracks and aux buses into the output channels of a device, and keeps the
 * lists, gains, slot counts and channel names that describe the mix. The main thread edits this
 * state while the audio thread reads it in processSamples, so changes to the track and aux lists
 * run between _willEditObjectGraph and _didEditObjectGraph, and slices that meet an edit output
 * silence. Edits register their inverse by name through the method table, then announce a change
 * kind. A device is attached by setAudioDevice, which sizes the gains and links the chain; willRun
 * then fixes rate, cycle size and channel count for the slices. What a real-time thread may not do
 * itself is posted to a mailbox and comes back as a notification on the main thread.
 */
#include "KTAudio/Mixer/KTAudioMixer.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Mixer/KTAudioMixerAux.h"
#include "KTAudio/Mixer/KTAudioMixerInsert.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Processors/KTAudioFilePlayer.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTRealTimeMailbox.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Values/KTNumber.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// What a real-time thread hands to the main thread through the mailbox.
KTString* KTAudioMixer::stopRecordingRequestName()
{
    // Made once, at the first call. registerObservers calls this on initialization, so the static
    // already exists when a real-time thread asks for the name, and handleNotification can usually
    // match it by pointer before comparing characters.
    static KTString* const name = KTSTR("KTAudioMixerStopRecordingRequest");
    return name;
}

KTString* KTAudioMixer::stopPlayingRequestName()
{
    static KTString* const name = KTSTR("KTAudioMixerDidStopPlayingRequest");
    return name;
}

namespace {

// These wrappers unpack the arguments of an invocation and call the method. Positions start at 1,
// and the types read here must agree with the encoding given to registerInverseMethodCall: "v@i"
// is an object at 1 and an int at 2. A changed signature needs the wrapper, the encoding and the
// table changed together.
intptr_t invokeInsertTrackAtIndex(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<KTAudioMixer*>(self)->_insertTrackAtIndex(KTGetObjectArgument<KTAudioMixerTrack>(1, arguments),
        KTGetTypedArgument<int>("int", 2, arguments));
    return 0;
}
intptr_t invokeAddTrack(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<KTAudioMixer*>(self)->_addTrack(KTGetObjectArgument<KTAudioMixerTrack>(1, arguments));
    return 0;
}
intptr_t invokeRemoveTrack(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<KTAudioMixer*>(self)->_removeTrack(KTGetObjectArgument<KTAudioMixerTrack>(1, arguments));
    return 0;
}
intptr_t invokeSetTrackOrder(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<KTAudioMixer*>(self)->_setTrackOrder(KTGetObjectArgument<KTList>(1, arguments));
    return 0;
}
// The gain comes first and the channel index second, the order in which
// _setGainForOutputChannelAtIndex registers its inverse ("vfi").
intptr_t invokeSetGain(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<KTAudioMixer*>(self)->_setGainForOutputChannelAtIndex(KTGetTypedArgument<float>("float", 1, arguments),
        KTGetTypedArgument<int>("int", 2, arguments));
    return 0;
}
intptr_t invokeAddAux(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<KTAudioMixer*>(self)->_addAux(KTGetObjectArgument<KTAudioMixerAux>(1, arguments));
    return 0;
}
intptr_t invokeInsertAuxAtIndex(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<KTAudioMixer*>(self)->_insertAuxAtIndex(KTGetObjectArgument<KTAudioMixerAux>(1, arguments),
        KTGetTypedArgument<int>("int", 2, arguments));
    return 0;
}
intptr_t invokeRemoveAux(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<KTAudioMixer*>(self)->_removeAux(KTGetObjectArgument<KTAudioMixerAux>(1, arguments));
    return 0;
}
intptr_t invokeSetMainOutChannel(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<KTAudioMixer*>(self)->setMainOutChannel(KTGetTypedArgument<int>("int", 1, arguments),
        KTGetTypedArgument<int>("int", 2, arguments));
    return 0;
}
intptr_t invokeSetPermanentlyProcessedTrack(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<KTAudioMixer*>(self)->setPermanentlyProcessedTrack(KTGetObjectArgument<KTAudioMixerTrack>(1, arguments));
    return 0;
}
} // namespace

// Each name passed to registerInverseMethodCall in this class needs an entry here with exactly the
// same spelling, including the small "of" in "_setNumberofInserts". Renaming a method in one place
// alone would leave its undo without a target.
KT_IMPLEMENT_CLASS(KTAudioMixer, KTAudioProcessor)
KT_IMPLEMENT_METHOD_TABLE(KTAudioMixer, KTAudioProcessor,
    KT_METHOD("_addTrack", &invokeAddTrack),
    KT_METHOD("_insertTrackAtIndex", &invokeInsertTrackAtIndex),
    KT_METHOD("_removeTrack", &invokeRemoveTrack),
    KT_METHOD("_setTrackOrder", &invokeSetTrackOrder),
    KT_METHOD("_setGainForOutputChannelAtIndex", &invokeSetGain),
    KT_METHOD("_addAux", &invokeAddAux),
    KT_METHOD("_insertAuxAtIndex", &invokeInsertAuxAtIndex),
    KT_METHOD("_removeAux", &invokeRemoveAux),
    KT_METHOD("setMainOutChannel", &invokeSetMainOutChannel),
    KT_METHOD("setPermanentlyProcessedTrack", &invokeSetPermanentlyProcessedTrack),
    KT_SETTER(KTAudioMixer, "_setNumberofInserts", "int", _setNumberofInserts),
    KT_SETTER(KTAudioMixer, "_setNumberOfEqualizers", "int", _setNumberOfEqualizers),
    KT_SETTER(KTAudioMixer, "setMasterGainFloatValue", "float", setMasterGainFloatValue))

#define KT_MIXER_CHANGE_KIND(name)                                                                     \
    KTModelObjectChangeKind* KTAudioMixer::name()                                                      \
    {                                                                                                  \
        static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR(#name)); \
        return kind;                                                                                   \
    }
KT_MIXER_CHANGE_KIND(audioDeviceChangeKind)
KT_MIXER_CHANGE_KIND(inputChannelCountChangeKind)
KT_MIXER_CHANGE_KIND(outputChannelCountChangeKind)
KT_MIXER_CHANGE_KIND(gainChangeKind)
KT_MIXER_CHANGE_KIND(tracksChangeKind)
KT_MIXER_CHANGE_KIND(auxsChangeKind)
KT_MIXER_CHANGE_KIND(trackChangeKind)
KT_MIXER_CHANGE_KIND(insertsChangeKind)
KT_MIXER_CHANGE_KIND(equalizersChangeKind)
KT_MIXER_CHANGE_KIND(recordingModeChangeKind)
KT_MIXER_CHANGE_KIND(mainOutChangeKind)
#undef KT_MIXER_CHANGE_KIND

void KTAudioMixerDelegate::audioMixerWillCloseRecordedFile(KTAudioMixer*, KTAudioMixerTrack*, KTSoundFile*) {}

KTAudioMixer::KTAudioMixer() = default;

// Makes the storage for the channel gains: floats held by value, 4 bytes each, one per output
// channel and none at first. The caller owns the new reference. initChannels fills it, and
// processSamples reads its bytes directly as a float array, so the element layout must stay as set
// here.
static KTStorage* newGainStorage()
{
    KTStorage* gains = KTNewObject<KTStorage>();
    gains->setStoresElementsByReference(false);
    gains->setElementSize(4);
    gains->setDataEncoding(KTDataEncodingFloat32);
    return gains;
}

void KTAudioMixer::initObject()
{
    KTAudioProcessor::initObject();
    // The lists and the gain storage come before registerObservers, since the notification
    // handlers walk them without testing for null.
    _tracks = KTNewObject<KTList>();
    _auxs = KTNewObject<KTList>();
    _outputGains = newGainStorage();
    for (std::atomic<float>& peak : _maxUV)
        peak.store(0.0f, std::memory_order_relaxed);
    std::fill(std::begin(_maxClippingUV), std::end(_maxClippingUV), 0.0f);
    registerObservers();
    _audioFilePlayer = KTNewObject<KTAudioFilePlayer>();
    // Read before any output channel exists: initChannels later gives new channels the
    // _initialOutputGain found here.
    readPreferences();
}

void KTAudioMixer::registerObservers()
{
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // Drops earlier registrations first, so that a second call does not make each notification
    // arrive twice.
    center->unregisterObserver(this, nullptr, nullptr);
    center->registerObserver(this, KTSTR("KTAudioTimeManagerWillStartPlayingNotification"), nullptr);
    center->registerObserver(this, KTSTR("KTAudioTimeManagerDidStopPlayingNotification"), nullptr);
    center->registerObserver(this, KTSTR("KTPreferencesDidChangeNotification"), nullptr);
    center->registerObserver(this, KTSTR("KTAudioProcessorPanelDidBecomeKeyNotification"), nullptr);
    // What a real-time thread hands over arrives through the distributed
    // center on this thread's center.
    center->registerObserver(this, stopRecordingRequestName(), this);
    // Registered with this mixer as the sender, because several mixers share the request names and
    // each must react to its own requests only.
    center->registerObserver(this, stopPlayingRequestName(), this);
    if (!_mailbox)
        _mailbox = new KTRealTimeMailbox(8);
}

// Takes the defaults from the preferences. A key is looked up as an object first, so that a
// missing entry leaves the member's present value instead of turning it into zero or false.
void KTAudioMixer::readPreferences()
{
    KTPreferences* prefs = KTPreferences::getDefaultPreferences();
    if (!prefs)
        return;
    if (prefs->getObjectForKey(KTSTR("KTAudioMixerIsPlayingThrough")))
        _isPlayingThrough = prefs->getBoolValueForKey(KTSTR("KTAudioMixerIsPlayingThrough"));
    if (prefs->getObjectForKey(KTSTR("KTAudioMixerDefaultMainOut"))) {
        // The stored value is the zero-based index of the left channel: 2 stands for the pair
        // "3-4". The upper bound keeps the right channel, first + 1, within
        // kMaximumOutputChannelCount.
        const int32_t first = prefs->getIntValueForKey(KTSTR("KTAudioMixerDefaultMainOut"));
        // An odd or negative stored pair would break the main-out arithmetic.
        if (first >= 0 && first % 2 == 0 && first < kMaximumOutputChannelCount - 1)
            _mainOutFirstIndex = first;
    }
    if (prefs->getObjectForKey(KTSTR("KTAudioMixerDefaultMasterGain")))
        _initialOutputGain = prefs->getFloatValueForKey(KTSTR("KTAudioMixerDefaultMasterGain"));
    // Runs after the preference was read, so client mode 2 overrides the stored master gain with
    // unity. The manager is only looked up, not created.
    if (KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager())
        if (manager->getClientMode() == 2)
            _initialOutputGain = 1.0f;
}

void KTAudioMixer::releaseObjects()
{
    // Goes first, so that no notification can reach a mixer whose lists are already being
    // released.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    delete _mailbox;
    _mailbox = nullptr;
    // An open recording is closed while the tracks, the delegate and the file's path are still
    // there to be used.
    if (_recordingSoundFile)
        disposeAndCloseRecordingSoundFile();
    // A mixer whose read was refused before it woke holds lists nobody has
    // checked: only the tracks and auxes among them are told.
    if (_tracks)
        for (int i = 0; i < _tracks->getCount(); ++i) {
            auto* track = KTCast<KTAudioMixerTrack>(_tracks->getObjectAtIndex(i));
            if (!track)
                continue;
            // Running tracks are stopped and then made to forget the mixer. A track may outlive
            // the mixer if someone else holds it, and would otherwise keep a pointer to a freed
            // object. The test on getMixer leaves tracks alone that belong to another mixer.
            if (track->isRunning())
                track->didStop();
            if (track->getMixer() == this)
                track->_forgetReleasedMixer();
        }
    if (_auxs)
        for (int i = 0; i < _auxs->getCount(); ++i) {
            auto* aux = KTCast<KTAudioMixerAux>(_auxs->getObjectAtIndex(i));
            if (!aux)
                continue;
            if (aux->isRunning())
                aux->didStop();
            if (aux->getMixer() == this)
                aux->setMixer(nullptr);
        }
    // This pointer is not retained, so it is only cleared, before the tracks it may point into are
    // released.
    _permanentlyProcessedTrack = nullptr;
    // The processor's own release stops a mixer still running: by then it
    // has no tracks or auxes left to tell.
    KTReleaseAndClear(_tracks);
    KTReleaseAndClear(_auxs);
    // The cached counts go to zero with the lists: the loops that run up to _trackCount or
    // _auxCount would otherwise index into lists that are gone.
    _trackCount = 0;
    _auxCount = 0;
    KTReleaseAndClear(_outputGains);
    KTReleaseAndClear(_inChannelStrings);
    KTReleaseAndClear(_mainOutChannelStrings);
    KTReleaseAndClear(_outChannelStrings);
    KTReleaseAndClear(_visibleTracks);
    KTReleaseAndClear(_audioFilePlayer);
    KTReleaseAndClear(_preProcessor);
    KTReleaseAndClear(_masterInsert);
    KTReleaseAndClear(_device);
    KTReleaseAndClear(_recordingSoundFile);
    KTReleaseAndClear(_recordingFilePath);
    KTReleaseAndClear(_recordingDirectory);
    KTReleaseAndClear(_punchInTimeStamp);
    KTReleaseAndClear(_punchOutTimeStamp);
    KTReleaseAndClear(_delegate);
    KTAudioProcessor::releaseObjects();
}

// Returns a new list, tracks first and then auxes, so a caller may change it without touching the
// mixer.
KTList* KTAudioMixer::getSubobjects()
{
    KTList* list = KTList::createWithList(_tracks);
    list->addObjectsFromList(_auxs);
    return list;
}

//==============================================================================
// Archive, class version 4

void KTAudioMixer::encodeWithCoder(KTCoder* coder)
{
    // The order of the writes below is the format: initWithCoder reads the same fields in the same
    // order. A new field goes at the end, with a higher version number here and a version test
    // there.
    coder->setVersionForClassname(KTSTR("KTAudioMixer"), 4);
    KTAudioProcessor::encodeWithCoder(coder);
    coder->encodeInt(_insertCount);
    coder->encodeObject(_tracks);
    coder->encodeObject(_auxs);
    _outputGains->setDataEncoding(KTDataEncodingFloat32);
    coder->encodeObject(_outputGains);
    coder->encodeInt(_equalizerCount);
    coder->encodeInt(_mainOutFirstIndex);
    coder->encodeInt(_mainOutChannelCount);
}

// Archives are outside input: every decoded object must be what its place
// holds, and counts and channels must lie in range, or the archive is refused.
static bool listHoldsOnly(KTList* list, KTClassDescription* description)
{
    // Also rejects a list that names one object twice, by comparing each entry with those before
    // it. The cost grows with the square of the length. An empty list passes.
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

// Reads what encodeWithCoder wrote and also the older layouts. Versions 1 and 2 carry a
// superobject after the gains; the equalizer count exists from version 2 and the main-out pair
// from version 4. So version 2 reads superobject and equalizer count, version 3 the equalizer
// count alone, and version 4 the equalizer count and the pair. Ranges and list contents are
// checked in awakeAfterUsingCoder.
void KTAudioMixer::initWithCoder(KTCoder* coder)
{
    const int version = coder->getVersionForClassname(KTSTR("KTAudioMixer"));
    KTAudioProcessor::initWithCoder(coder);
    // Initialization may already have filled these members, so they are released before the
    // decoded objects take their place.
    KTReleaseAndClear(_tracks);
    KTReleaseAndClear(_auxs);
    KTReleaseAndClear(_outputGains);
    // Puts empty containers in place of whatever is missing before cancelling, because the other
    // methods use the two lists and the gains without a null test.
    auto refuse = [&](const char* reason) {
        if (!_tracks)
            _tracks = KTNewObject<KTList>();
        if (!_auxs)
            _auxs = KTNewObject<KTList>();
        if (!_outputGains)
            _outputGains = newGainStorage();
        coder->cancelCodingWithReason(KTString::createWithCString(reason));
    };
    _insertCount = coder->decodeInt();
    KTObject* tracks = coder->decodeObject();
    KTObject* auxs = coder->decodeObject();
    KTObject* gains = coder->decodeObject();
    // The cast gives null for an object of another class, which the test at the end then treats
    // like a missing one. Decoded objects are retained below, since releaseObjects gives up one
    // reference to each.
    _tracks = KTCast<KTList>(tracks);
    _auxs = KTCast<KTList>(auxs);
    _outputGains = KTCast<KTStorage>(gains);
    if (_tracks)
        _tracks->retain();
    if (_auxs)
        _auxs->retain();
    if (_outputGains)
        _outputGains->retain();
    // Stored without a retain, unlike the lists. For these versions the object has to be decoded
    // in any case, or the integers after it would be read from the wrong place.
    if (version == 1 || version == 2)
        _superobject = KTCast<KTModelObject>(coder->decodeObject());
    if (version > 1)
        _equalizerCount = coder->decodeInt();
    if (version > 3) {
        _mainOutFirstIndex = coder->decodeInt();
        _mainOutChannelCount = coder->decodeInt();
    }
    if (!_tracks || !_auxs || !_outputGains)
        return refuse("A mixer archive lacks its track, aux or gain list.");
}

// Keeps the entries of the class, each once.
static void keepOnly(KTList* list, KTClassDescription* description)
{
    // Walks backwards, so that a removal does not shift entries still to be visited. Of duplicates
    // the first stays: in A, B, A the last entry matches index 0 and is dropped, leaving A, B.
    for (int i = list->getCount() - 1; i >= 0; --i) {
        KTObject* object = list->getObjectAtIndex(i);
        bool drop = !object || !_KTIsKindOfClassDescription(object, description);
        for (int j = 0; !drop && j < i; ++j)
            drop = list->getObjectAtIndex(j) == object;
        if (drop)
            list->removeObjectAtIndex(i);
    }
}

// Brings a decoded mixer into the state that the rest of the class relies on: lists that hold the
// right classes, bounded counts, an even main-out index, tracks that point back to this mixer. The
// lists are cleaned before the counts are cached, and the counts are cached before the tracks are
// updated.
void KTAudioMixer::awakeAfterUsingCoder(KTCoder* coder)
{
    KTAudioProcessor::awakeAfterUsingCoder(coder);
    // Archives are outside input, and the objects read are complete only
    // now: what does not fit is dropped or brought into range.
    keepOnly(_tracks, KTAudioMixerTrack::getClassDescriptionOfClass());
    keepOnly(_auxs, KTAudioMixerAux::getClassDescriptionOfClass());
    // Elements of another size, or held by reference, cannot be read as a float array, so the
    // storage is replaced by an empty one; initChannels later fills it with the default gain.
    if (_outputGains->getElementSize() != 4 || _outputGains->storesElementsByReference()) {
        KTLog("KTAudioMixer: the output gains of an archive are unreadable.");
        KTReleaseAndClear(_outputGains);
        _outputGains = newGainStorage();
    }
    while (_outputGains->getCount() > kMaximumOutputChannelCount)
        _outputGains->removeLastElement();
    _insertCount = std::clamp(_insertCount, 0, 256);
    _equalizerCount = std::clamp(_equalizerCount, 0, 256);
    // The same rule that setMainOutChannel asserts: two channels, even start, both within the
    // maximum. An archive that breaks it falls back to the first pair.
    if (_mainOutChannelCount != 2 || _mainOutFirstIndex < 0 || _mainOutFirstIndex % 2 != 0
        || _mainOutFirstIndex > kMaximumOutputChannelCount - 2) {
        _mainOutFirstIndex = 0;
        _mainOutChannelCount = 2;
    }
    int groups = 0;
    for (int i = 0; i < _tracks->getCount(); ++i) {
        auto* track = static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i));
        // A track that already belongs to another mixer is dropped, since a track has one mixer at
        // a time. The i-- makes the loop look again at the same index, where the next track has
        // moved.
        if (track->getMixer() && track->getMixer() != this) {
            _tracks->removeObjectAtIndex(i--);
            continue;
        }
        // The count rises for group tracks alone, and those beyond the limit are dropped in list
        // order. prepareGroupTracks relies on the limit for its fixed array.
        if (track->getType() == KTAudioMixerGroupTrack && ++groups > kMaximumGroupTrackCount) {
            KTLog("KTAudioMixer: an archive holds more than %d group tracks.", kMaximumGroupTrackCount);
            _tracks->removeObjectAtIndex(i--);
        }
    }
    // Cached only now, after the last removal. The slice loops use these counts together with the
    // raw arrays and do not ask the lists again.
    _trackCount = _tracks->getCount();
    _auxCount = _auxs->getCount();
    for (int i = 0; i < _trackCount; ++i) {
        auto* track = static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i));
        if (track->getMixer() != this)
            track->_setMixer(this);
        // Comes after _setMixer, so that the track already knows its mixer, and before its routing
        // and slots are used below.
        track->_validateDecodedState();
        // A group routing that closes a loop (only a crafted archive has one)
        // is cut where it closes.
        if (KTAudioMixerTrack* group = track->getOutGroupTrack())
            if (group->getType() != KTAudioMixerGroupTrack || track->wouldRouteIntoItself(group)
                || getIndexOfTrack(group) < 0) {
                KTLog("KTAudioMixer: group routing of track %d dropped.", i);
                track->setOutGroupTrack(nullptr);
            }
        track->updateAuxGains();
        track->updateInserts();
        track->updateEqualizers();
    }
    for (int i = 0; i < _auxCount; ++i)
        static_cast<KTAudioMixerAux*>(_auxs->getObjectAtIndex(i))->setMixer(this);
    // Both caches are derived from the final track list, so they are built last; the channel names
    // include the titles of the group tracks.
    _rebuildVisibleTracks();
    _rebuildChannelStrings();
}

//==============================================================================
// The edit handshake. The audio thread raises _isInRenderSlice before it reads
// _isEditingObjectGraph; the main thread raises _isEditingObjectGraph before it
// reads _isInRenderSlice. With both sequentially consistent, an editor that
// sees no slice running cannot overlap one.

static bool renderSliceIsRunning(void* context)
{
    // The void pointer is the mixer itself, passed through KTAudioDevice::_waitWhile, which takes
    // a plain function and a context.
    return static_cast<KTAudioMixer*>(context)->isInRenderSlice();
}

// Waits for a slice in progress and does nothing to hold back the next one. For that the caller
// must have raised _isEditingObjectGraph, as _willEditObjectGraph does, or have disabled
// processing, as setAudioDevice does before it breaks the chain.
void KTAudioMixer::waitForRenderSliceCompletion()
{
    if (!isInRenderSlice())
        return;
    KTAudioDevice::_waitWhile(&renderSliceIsRunning, this);
}

static bool trackTitlesAreBeingRead(void* context)
{
    return static_cast<std::atomic<int>*>(context)->load(std::memory_order_seq_cst) > 0;
}

void KTAudioMixer::_willEditObjectGraph()
{
    // Brackets nest: only the outermost raises the flag and waits. An inner one can return at
    // once, because the audio thread is already kept out.
    if (_editDepth++ > 0)
        return;
    // Must precede the waits. Waiting first would leave a gap in which a new slice or title reader
    // could start, see no edit, and walk the lists while they change.
    _isEditingObjectGraph.store(true, std::memory_order_seq_cst);
    waitForRenderSliceCompletion();
    if (trackTitlesAreBeingRead(&_trackTitleReaders))
        KTAudioDevice::_waitWhile(&trackTitlesAreBeingRead, &_trackTitleReaders);
}

// The same handshake for the readers of the titles, without silencing a slice.
void KTAudioMixer::_willChangeTrackTitle()
{
    // A flag of its own, so that renaming a track makes title readers back off while the audio
    // slices go on. There is no depth counter here: the first _didChangeTrackTitle lowers it, so
    // these calls must not be nested.
    _isChangingTrackTitle.store(true, std::memory_order_seq_cst);
    if (trackTitlesAreBeingRead(&_trackTitleReaders))
        KTAudioDevice::_waitWhile(&trackTitlesAreBeingRead, &_trackTitleReaders);
}

void KTAudioMixer::_didChangeTrackTitle() { _isChangingTrackTitle.store(false, std::memory_order_seq_cst); }

// Copies the titles of the tracks from index first on, callable beside the main thread. Returns
// null when the mixer does not run or an edit or title change is under way, so a caller must be
// ready to try again later. A negative first counts as 0, and one past the last track gives an
// empty list.
KTList* KTAudioMixer::copyTrackTitlesFromIndex(int32_t first)
{
    // The reader is counted before the flags are read, the mirror image of _willEditObjectGraph,
    // which raises its flag before it reads the count. Whichever comes second sees the other.
    // Swapping the two steps would let a reader and an editor overlap.
    _trackTitleReaders.fetch_add(1, std::memory_order_seq_cst);
    KTList* titles = nullptr;
    if (_runsForTitleReaders.load(std::memory_order_seq_cst) && !_isEditingObjectGraph.load(std::memory_order_seq_cst)
        && !_isChangingTrackTitle.load(std::memory_order_seq_cst)) {
        titles = KTList::createWithObjects(nullptr);
        KTObject** tracks = _tracks->getBytes();
        for (int32_t i = std::max(first, 0); i < _trackCount; ++i) {
            KTString* title = static_cast<KTAudioMixerTrack*>(tracks[i])->getTitle();
            // A track without a title still adds an entry, so that entry k of the result belongs
            // to track first + k.
            titles->addObject(title ? title : KTSTR(""));
        }
    }
    // Reached on both paths. An early return above it would leave the count raised, and the next
    // edit would wait without end.
    _trackTitleReaders.fetch_sub(1, std::memory_order_seq_cst);
    return titles;
}

void KTAudioMixer::_didEditObjectGraph()
{
    // Every _didEditObjectGraph needs its _willEditObjectGraph. A surplus call would take the
    // depth below zero and spoil the test for the outermost bracket.
    KTAssert(_editDepth > 0);
    if (--_editDepth == 0)
        _isEditingObjectGraph.store(false, std::memory_order_seq_cst);
}

namespace {
// Opens the mixer's edit bracket for a C++ scope; nothing without a mixer.
class EditBracket {
public:
    explicit EditBracket(KTAudioMixer* mixer) : _mixer(mixer)
    {
        if (_mixer)
            _mixer->_willEditObjectGraph();
    }
    // Closing in the destructor covers early returns and exceptions too; a bracket left open would
    // keep the mixer silent.
    ~EditBracket()
    {
        if (_mixer)
            _mixer->_didEditObjectGraph();
    }
    // A copy would close the same bracket a second time, hence no copying.
    EditBracket(const EditBracket&) = delete;
    EditBracket& operator=(const EditBracket&) = delete;

private:
    KTAudioMixer* _mixer;
};
} // namespace

//==============================================================================
// Tracks

bool KTAudioMixer::addTrack(KTAudioMixerTrack* track)
{
    return _insertTrackAtIndex(track, _trackCount);
}

bool KTAudioMixer::_addTrack(KTAudioMixerTrack* track)
{
    return _insertTrackAtIndex(track, _trackCount);
}

// Inserts a track, which may have no mixer yet or name this one already, and returns false without
// any change for null, a track of another mixer, one already listed, or a group track beyond the
// limit. Adding is the case index == _trackCount, and the undo of _removeTrack comes here as well
// with the old position.
bool KTAudioMixer::_insertTrackAtIndex(KTAudioMixerTrack* track, int32_t index)
{
    if (!track || (track->getMixer() && track->getMixer() != this) || _tracks->containsObjectIdenticalTo(track)) {
        KTLog("KTAudioMixer: cannot insert a track that is nil or already in a mixer.");
        return false;
    }
    if (track->getType() == KTAudioMixerGroupTrack && getGroupTrackCount() >= kMaximumGroupTrackCount) {
        KTLog("KTAudioMixer: cannot insert more than %d group tracks.", kMaximumGroupTrackCount);
        return false;
    }
    // Positions out of range are moved to the nearest end: with 3 tracks, index 9 becomes 3
    // (append) and -1 becomes 0.
    index = std::clamp(index, 0, _trackCount);
    registerInverseMethodCall("_removeTrack", "v@", track);
    {
        // The insertion may move the list's array and changes _trackCount, and processSamples
        // reads both without a lock. The bracket also covers the setup below, so the first slice
        // that sees the track finds it with its mixer, gains and slots in place.
        EditBracket bracket(this);
        _tracks->insertObjectAtIndex(track, index);
        _trackCount = _tracks->getCount();
        track->_setMixer(this);
        track->updateAuxGains();
        track->updateInserts();
        track->updateEqualizers();
        // The mixer's own willRun has already passed, so a track that joins while it runs has to
        // be started here.
        if (isRunning())
            track->willRun();
        // Only group titles appear among the output names, so other track types leave those lists
        // as they are.
        if (track->getType() == KTAudioMixerGroupTrack)
            _rebuildChannelStrings();
        _rebuildVisibleTracks();
    }
    // Sent after the bracket has closed, so that the work done by whoever reacts does not lengthen
    // the silence.
    didChange(tracksChangeKind());
    return true;
}

void KTAudioMixer::_removeTrack(KTAudioMixerTrack* track)
{
    const int index = _tracks->getIndexOfObjectIdenticalTo(track);
    if (index < 0)
        return;
    {
        EditBracket bracket(this);
        // The list may hold the last reference. The track is still used after its removal below,
        // so it is kept alive to the end of the block.
        KTRef<KTAudioMixerTrack> keep = KTRef<KTAudioMixerTrack>::retain(track);
        if (isRunning() && track->isRunning())
            track->didStop();
        registerInverseMethodCall("_insertTrackAtIndex", "v@i", track, index);
        // _permanentlyProcessedTrack is not retained and must not outlive the track's place in the
        // mixer. It is cleared before the flag is updated, so that a track asking the mixer no
        // longer finds itself there.
        if (track == _permanentlyProcessedTrack) {
            registerInverseMethodCall("setPermanentlyProcessedTrack", "v@", track);
            _permanentlyProcessedTrack = nullptr;
            track->_updateProcessingFlag();
        }
        // Tracks routed into a removed group feed nothing until routed again.
        _tracks->removeObjectAtIndex(index);
        track->_setMixer(nullptr);
        _trackCount = _tracks->getCount();
        _rebuildVisibleTracks();
        if (track->getType() == KTAudioMixerGroupTrack)
            _rebuildChannelStrings();
    }
    didChange(tracksChangeKind());
}

// Replaces the order as a whole. Equal count, membership and no repeats together prove that the
// list is a permutation: for tracks A, B, C the list A, A, B passes the first two tests and fails
// the third. _trackCount therefore stays valid.
bool KTAudioMixer::_setTrackOrder(KTList* list)
{
    if (!list || list->getCount() != _trackCount || !_tracks->containsObjectsIdenticalTo(list)
        || !listHoldsOnly(list, KTAudioMixerTrack::getClassDescriptionOfClass())) {
        KTLog("KTAudioMixer: a track order must hold exactly the mixer's tracks.");
        return false;
    }
    {
        EditBracket bracket(this);
        // A copy of the present order, so that the undo keeps the old sequence even if the list is
        // changed afterwards.
        registerInverseMethodCall("_setTrackOrder", "v@", KTList::createWithList(_tracks));
        // The mixer keeps a copy too; a caller changing its own list later cannot reorder the
        // tracks behind the bracket.
        KTList* order = KTList::createWithList(list);
        KTAssign(_tracks, order);
        _rebuildVisibleTracks();
    }
    didChange(tracksChangeKind());
    return true;
}

bool KTAudioMixer::takeTrackOrder(KTList* list)
{
    if (!list || list->getCount() != _trackCount) {
        KTLog("KTAudioMixer::takeTrackOrder(): the list does not hold every track.");
        return false;
    }
    return _setTrackOrder(list);
}

// Accepts a partial or untidy list: known tracks come first in the order given, each once, and the
// others follow in their present order. With tracks A, B, C, D the list C, X, A, C yields C, A, B,
// D. A null list yields the present order, which still registers an undo and announces a change.
bool KTAudioMixer::takeTrackOrderOfPlayOfTracks(KTList* list)
{
    KTList* order = KTList::createWithObjects(nullptr);
    if (list)
        for (int i = 0; i < list->getCount(); ++i) {
            KTObject* track = list->getObjectAtIndex(i);
            if (_tracks->containsObjectIdenticalTo(track) && !order->containsObjectIdenticalTo(track))
                order->addObject(track);
        }
    for (int i = 0; i < _trackCount; ++i)
        if (!order->containsObjectIdenticalTo(_tracks->getObjectAtIndex(i)))
            order->addObject(_tracks->getObjectAtIndex(i));
    return _setTrackOrder(order);
}

KTAudioMixerTrack* KTAudioMixer::getTrackAtIndex(int32_t index)
{
    return static_cast<KTAudioMixerTrack*>(_tracks->tryToGetObjectAtIndex(index));
}

int32_t KTAudioMixer::getIndexOfTrack(KTAudioMixerTrack* track)
{
    return _tracks->getIndexOfObjectIdenticalTo(track);
}

// Refills the cached list in place. It depends on the track list and on isInvisible, so it has to
// run after a change to either; insertion, removal and reordering do so themselves.
void KTAudioMixer::_rebuildVisibleTracks()
{
    if (!_visibleTracks)
        _visibleTracks = KTNewObject<KTList>();
    _visibleTracks->removeAllObjects();
    for (int i = 0; i < _tracks->getCount(); ++i) {
        auto* track = static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i));
        if (!track->isInvisible())
            _visibleTracks->addObject(track);
    }
}

// Hands out the cached list itself, whose contents change with the next rebuild. Copy it to keep a
// snapshot or to edit tracks while walking it.
KTList* KTAudioMixer::getVisibleTracks()
{
    if (!_visibleTracks)
        _rebuildVisibleTracks();
    return _visibleTracks;
}

int32_t KTAudioMixer::getVisibleTrackCount()
{
    return getVisibleTracks()->getCount();
}

KTAudioMixerTrack* KTAudioMixer::getVisibleTrackAtIndex(int32_t index)
{
    return static_cast<KTAudioMixerTrack*>(getVisibleTracks()->tryToGetObjectAtIndex(index));
}

// Builds a new list in mixer order, empty when no track has the type.
static KTList* tracksOfType(KTList* tracks, KTAudioMixerTrackType type)
{
    KTList* list = KTList::createWithObjects(nullptr);
    for (int i = 0; i < tracks->getCount(); ++i)
        if (static_cast<KTAudioMixerTrack*>(tracks->getObjectAtIndex(i))->getType() == type)
            list->addObject(tracks->getObjectAtIndex(i));
    return list;
}

KTList* KTAudioMixer::getGroupTracks()
{
    return tracksOfType(_tracks, KTAudioMixerGroupTrack);
}

KTList* KTAudioMixer::getInstrumentTracks()
{
    return tracksOfType(_tracks, KTAudioMixerInstrumentTrack);
}

int32_t KTAudioMixer::getGroupTrackCount()
{
    int32_t count = 0;
    for (int i = 0; i < _tracks->getCount(); ++i)
        if (static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i))->getType() == KTAudioMixerGroupTrack)
            ++count;
    return count;
}

int32_t KTAudioMixer::getInstrumentTrackCount()
{
    int32_t count = 0;
    for (int i = 0; i < _tracks->getCount(); ++i)
        if (static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i))->getType() == KTAudioMixerInstrumentTrack)
            ++count;
    return count;
}

// Titles need not be unique: the first group in mixer order wins. Null is returned for a null
// title or no match.
KTAudioMixerTrack* KTAudioMixer::getGroupTrackWithTitle(KTString* title)
{
    if (!title)
        return nullptr;
    for (int i = 0; i < _tracks->getCount(); ++i) {
        auto* track = static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i));
        if (track->getType() == KTAudioMixerGroupTrack && track->getTitle() && track->getTitle()->isEqualTo(title))
            return track;
    }
    return nullptr;
}

// Finds the tracks routed directly into the group. With A routed into group G and G into group H,
// asking for H gives G but not A.
KTList* KTAudioMixer::getTracksForGroupTrack(KTAudioMixerTrack* group)
{
    KTList* list = KTList::createWithObjects(nullptr);
    if (!group)
        return list;
    for (int i = 0; i < _tracks->getCount(); ++i) {
        auto* track = static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i));
        if (track->getOutGroupTrack() == group)
            list->addObject(track);
    }
    return list;
}

bool KTAudioMixer::isAnyTrackSolo()
{
    for (int i = 0; i < _tracks->getCount(); ++i)
        if (static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i))->isSolo())
            return true;
    return false;
}

void KTAudioMixer::resetTrackSolo()
{
    for (int i = 0; i < _tracks->getCount(); ++i)
        static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i))->setIsSolo(false);
}

bool KTAudioMixer::didTrackClip()
{
    for (int i = 0; i < _tracks->getCount(); ++i)
        if (static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i))->didClip())
            return true;
    return false;
}

// Makes one track the permanently processed one, or none when null is given. The pointer is not
// retained; _removeTrack and releaseObjects clear it.
void KTAudioMixer::setPermanentlyProcessedTrack(KTAudioMixerTrack* track)
{
    if (track == _permanentlyProcessedTrack)
        return;
    KTAudioMixerTrack* old = _permanentlyProcessedTrack;
    registerInverseMethodCall("setPermanentlyProcessedTrack", "v@", old);
    // Changed before either flag is updated, so that both the new and the old track are judged
    // against the new choice.
    _permanentlyProcessedTrack = track;
    if (track)
        track->_updateProcessingFlag();
    if (old)
        old->_updateProcessingFlag();
}

//==============================================================================
// Aux buses

bool KTAudioMixer::addAux(KTAudioMixerAux* aux)
{
    return _insertAuxAtIndex(aux, _auxCount);
}

bool KTAudioMixer::_addAux(KTAudioMixerAux* aux)
{
    return _insertAuxAtIndex(aux, _auxCount);
}

// Inserts an aux and, at the same index, a gain in every track, because gain i of a track belongs
// to aux i. With auxes R, D and a new one at 1, the gain for D moves to index 2 in each track.
// Refuses null, an aux of another mixer and one already listed.
bool KTAudioMixer::_insertAuxAtIndex(KTAudioMixerAux* aux, int32_t index)
{
    if (!aux || (aux->getMixer() && aux->getMixer() != this) || _auxs->containsObjectIdenticalTo(aux)) {
        KTLog("KTAudioMixer: cannot insert an aux that is nil or already in a mixer.");
        return false;
    }
    index = std::clamp(index, 0, _auxCount);
    registerInverseMethodCall("_removeAux", "v@", aux);
    {
        // One bracket spans the gains and the list. Between the two steps the indexes disagree,
        // and a slice there would send tracks to the wrong bus.
        EditBracket bracket(this);
        for (int i = 0; i < _trackCount; ++i)
            static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i))->insertNewAuxGainAtIndex(index);
        aux->_setMixer(this);
        // Started before it enters the list, so a running mixer lists no aux that has not been
        // prepared.
        if (isRunning())
            aux->willRun();
        _auxs->insertObjectAtIndex(aux, index);
        _auxCount = _auxs->getCount();
    }
    didChange(auxsChangeKind());
    return true;
}

void KTAudioMixer::_removeAux(KTAudioMixerAux* aux)
{
    const int index = _auxs->getIndexOfObjectIdenticalTo(aux);
    if (index < 0)
        return;
    // Registered with the index found above, while the aux still has its place, so the undo puts
    // it back where it was.
    registerInverseMethodCall("_insertAuxAtIndex", "v@i", aux, index);
    {
        EditBracket bracket(this);
        // Keeps the aux alive through the calls after its removal, as the list may hold the last
        // reference.
        KTRef<KTAudioMixerAux> keep = KTRef<KTAudioMixerAux>::retain(aux);
        for (int i = 0; i < _trackCount; ++i)
            static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i))->removeAuxGainAtIndex(index);
        _auxs->removeObjectAtIndex(index);
        if (aux->isRunning())
            aux->didStop();
        aux->_setMixer(nullptr);
        _auxCount = _auxs->getCount();
    }
    didChange(auxsChangeKind());
}

KTAudioMixerAux* KTAudioMixer::getAuxAtIndex(int32_t index)
{
    return static_cast<KTAudioMixerAux*>(_auxs->tryToGetObjectAtIndex(index));
}

int32_t KTAudioMixer::getIndexOfAux(KTAudioMixerAux* aux)
{
    return _auxs->getIndexOfObjectIdenticalTo(aux);
}

//==============================================================================
// Slot counts

void KTAudioMixer::addNewInsert()
{
    for (int i = 0; i < _trackCount; ++i)
        static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i))->addNewInsert();
    registerInverseMethodCall("_setNumberofInserts", "vi", _insertCount);
    ++_insertCount;
    didChange(insertsChangeKind());
}

void KTAudioMixer::removeOneInsert()
{
    // At zero nothing happens: no undo, no change message, and the count cannot go below zero.
    if (_insertCount == 0)
        return;
    registerInverseMethodCall("_setNumberofInserts", "vi", _insertCount);
    --_insertCount;
    didChange(insertsChangeKind());
    for (int i = 0; i < _trackCount; ++i)
        static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i))->removeOneInsert();
}

void KTAudioMixer::addNewEqualizer()
{
    for (int i = 0; i < _trackCount; ++i)
        static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i))->addNewEqualizer();
    registerInverseMethodCall("_setNumberOfEqualizers", "vi", _equalizerCount);
    ++_equalizerCount;
    didChange(equalizersChangeKind());
}

void KTAudioMixer::removeOneEqualizer()
{
    if (_equalizerCount == 0)
        return;
    registerInverseMethodCall("_setNumberOfEqualizers", "vi", _equalizerCount);
    --_equalizerCount;
    didChange(equalizersChangeKind());
    for (int i = 0; i < _trackCount; ++i)
        static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i))->removeOneEqualizer();
}

// Sets the count alone, without touching any track's slots; it is the target of the inverse calls
// above. It registers an inverse in turn, so that an undo can itself be undone. Negative counts
// become 0.
void KTAudioMixer::_setNumberofInserts(int32_t count)
{
    registerInverseMethodCall("_setNumberofInserts", "vi", _insertCount);
    _insertCount = std::max(count, 0);
    didChange(insertsChangeKind());
}

void KTAudioMixer::_setNumberOfEqualizers(int32_t count)
{
    registerInverseMethodCall("_setNumberOfEqualizers", "vi", _equalizerCount);
    _equalizerCount = std::max(count, 0);
    didChange(equalizersChangeKind());
}

// Tidies the mixer so that one aux without a processor is available and each track tends to have
// one free insert and equalizer slot. Auxes are settled in one call; slot counts move by at most
// one step per call.
void KTAudioMixer::autoconfigInsertsAndAUXs()
{
    KTList* empty = KTList::createWithObjects(nullptr);
    for (int i = 0; i < _auxCount; ++i) {
        auto* aux = static_cast<KTAudioMixerAux*>(_auxs->getObjectAtIndex(i));
        if (!aux->getProcessor())
            empty->addObject(aux);
    }
    // With several empty auxes, the loop stops before index 0 and so spares the first. With none,
    // or with no aux at all, a new one is appended. Auxes that have a processor are never touched.
    if (_auxCount > 0 && empty->getCount() > 0) {
        for (int i = empty->getCount() - 1; i > 0; --i)
            _removeAux(static_cast<KTAudioMixerAux*>(empty->getObjectAtIndex(i)));
    } else {
        // The local reference takes over the one from creation and gives it up at the end of the
        // block; from then on the list holds the aux.
        KTRef<KTAudioMixerAux> aux = KTRef<KTAudioMixerAux>::adopt(KTNewObject<KTAudioMixerAux>());
        _insertAuxAtIndex(aux.get(), _auxCount);
    }
    // The highest number of occupied insert and equalizer slots on any one track; the counts are
    // shared by all tracks, so the fullest one decides.
    int32_t mi = 0, me = 0;
    for (int t = 0; t < _trackCount; ++t) {
        auto* track = static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(t));
        int32_t inserts = 0, equalizers = 0;
        for (int i = 0; i < track->getInserts()->getCount(); ++i)
            if (track->getInsertAtIndex(i)->getProcessor())
                ++inserts;
        for (int i = 0; i < track->getEqualizers()->getCount(); ++i)
            if (track->getEqualizerAtIndex(i)->getProcessor())
                ++equalizers;
        mi = std::max(mi, inserts);
        me = std::max(me, equalizers);
    }
    // Aims at one slot more than the fullest track uses. With 3 used and 3 present, a fourth is
    // added. With 1 used and 4 present, one is removed, a second call goes down to 2, and there
    // the count rests.
    if (mi >= _insertCount)
        addNewInsert();
    else if (mi < _insertCount - 1)
        removeOneInsert();
    if (me >= _equalizerCount)
        addNewEqualizer();
    else if (me < _equalizerCount - 1)
        removeOneEqualizer();
}

//==============================================================================
// Output channels and metering

int32_t KTAudioMixer::getOutputChannelCount()
{
    return _outputGains->getCount();
}

float KTAudioMixer::getGainForOutputChannelAtIndex(int32_t index)
{
    // A channel without a stored gain reports the gain it would get from initChannels, so the
    // master gain is meaningful before a device is attached.
    if (index < 0 || index >= _outputGains->getCount())
        return _initialOutputGain;
    return *static_cast<float*>(_outputGains->getElementAtIndex(index));
}

void KTAudioMixer::_setGainForOutputChannelAtIndex(float gain, int32_t index)
{
    if (index < 0 || index >= _outputGains->getCount())
        return;
    // The old gain is read before the store below. It is passed as a double although the encoding
    // says f; invokeSetGain reads it back as a float.
    registerInverseMethodCall("_setGainForOutputChannelAtIndex", "vfi", double(getGainForOutputChannelAtIndex(index)), index);
    // One float: the audio thread sees the old or the new gain, never a mixture.
    static_cast<float*>(_outputGains->getBytes())[index] = gain;
    didChange(gainChangeKind());
}

float KTAudioMixer::getMasterGainFloatValue()
{
    // The mean of the main-out pair: gains of 0.8 and 0.4 read as 0.6. After
    // setMasterGainFloatValue both are equal, and the mean is the value set.
    return 0.5f * (getGainForOutputChannelAtIndex(_mainOutFirstIndex) + getGainForOutputChannelAtIndex(_mainOutFirstIndex + 1));
}

void KTAudioMixer::setMasterGainFloatValue(float gain)
{
    registerAndFreezeInverseMethodCall("setMasterGainFloatValue", "vf", double(getMasterGainFloatValue()));
    // The main-out pair can lie beyond the stored gains, for example when the device has fewer
    // channels, so each index is tested before the write.
    for (int32_t j = _mainOutFirstIndex; j < _mainOutFirstIndex + 2; ++j)
        if (j >= 0 && j < _outputGains->getCount())
            static_cast<float*>(_outputGains->getBytes())[j] = gain;
    didChange(gainChangeKind());
}

void KTAudioMixer::setMainOutChannel(int32_t firstIndex, int32_t channelCount)
{
    // The pair is named by its zero-based left channel, which must be even: 0 is "1-2", 2 is
    // "3-4". These are preconditions on the caller; setMainOutChannelStringValue tests them itself
    // before it calls.
    KTAssert((firstIndex % 2) == 0);
    KTAssert(channelCount == 2);
    KTAssert(firstIndex >= 0 && firstIndex <= kMaximumOutputChannelCount - 2);
    registerInverseMethodCall("setMainOutChannel", "vii", _mainOutFirstIndex, _mainOutChannelCount);
    _mainOutFirstIndex = firstIndex;
    _mainOutChannelCount = channelCount;
    didChange(mainOutChangeKind());
}

KTString* KTAudioMixer::getMainOutChannelStringValue()
{
    return KTString::createWithFormat("%i-%i", _mainOutFirstIndex + 1, _mainOutFirstIndex + 2);
}

void KTAudioMixer::setMainOutChannelStringValue(KTString* string)
{
    KTAssert(string);
    KTList* parts = string->getComponentsSeparatedByString(KTSTR("-"));
    if (!parts || parts->getCount() != 2)
        return;
    // Names count from 1 and indexes from 0: "3-4" gives 2, and "2-3" gives 1, which is odd and
    // ignored. The pair follows from the first number alone; a string without exactly one dash
    // changes nothing.
    const int32_t first = static_cast<KTString*>(parts->getObjectAtIndex(0))->getIntValue() - 1;
    if (first < 0 || first % 2 != 0 || first > kMaximumOutputChannelCount - 2)
        return;
    setMainOutChannel(first, 2);
}

KTList* KTAudioMixer::getInChannelStrings()
{
    // Before the first rebuild an empty list stands in, so callers need no null test.
    return _inChannelStrings ? _inChannelStrings : KTList::createWithObjects(nullptr);
}

KTList* KTAudioMixer::getMainOutChannelStrings()
{
    return _mainOutChannelStrings ? _mainOutChannelStrings : KTList::createWithObjects(nullptr);
}

KTList* KTAudioMixer::getOutChannelStrings()
{
    return _outChannelStrings ? _outChannelStrings : KTList::createWithObjects(nullptr);
}

// Turns a zero-based channel and a count into the name used in the menus: 4 and 1 give "5", 4 and
// 2 give "5-6". Other counts have no name. The two methods below read such names back.
KTString* KTAudioMixer::getStringForFirstChannelIndexAndChannelCount(int32_t first, int32_t count)
{
    if (count == 1)
        return KTString::createWithFormat("%i", first + 1);
    if (count == 2)
        return KTString::createWithFormat("%i-%i", first + 1, first + 2);
    return KTSTR("");
}

// Reads the number before the first dash and makes it zero-based: "5-6" and "5" both give 4. A
// null string gives -1.
int32_t KTAudioMixer::getFirstChannelIndexOfStringValue(KTString* string)
{
    if (!string)
        return -1;
    KTList* parts = string->getComponentsSeparatedByString(KTSTR("-"));
    if (!parts || parts->getCount() == 0)
        return -1;
    return static_cast<KTString*>(parts->getObjectAtIndex(0))->getIntValue() - 1;
}

// Counts the parts between dashes, so "5" is one channel and "5-6" two. It is meant for channel
// names: a title with a dash in it would count as two parts as well.
int32_t KTAudioMixer::getChannelCountOfStringValue(KTString* string)
{
    if (!string)
        return 0;
    KTList* parts = string->getComponentsSeparatedByString(KTSTR("-"));
    return parts ? parts->getCount() : 0;
}

// Fits the number of gains to the device's outputs, or to the output format when there is no
// device. Channels that remain keep their gain: growing from 2 to 4 leaves 0 and 1 alone and gives
// 2 and 3 the initial gain. _runningOutputChannelCount is not changed here, but at the next
// willRun.
void KTAudioMixer::initChannels()
{
    int32_t count;
    if (_device)
        count = _device->getOutputChannelCount();
    else
        count = KTAudioChannelCountForFormat(getOutputChannelFormat());
    count = std::clamp(count, 0, int32_t(kMaximumOutputChannelCount));
    {
        // Adding or removing elements may move the array that processSamples reads, so the resize
        // waits for the slice.
        EditBracket bracket(this);
        while (_outputGains->getCount() > count)
            _outputGains->removeLastElement();
        while (_outputGains->getCount() < count)
            _outputGains->addElement(&_initialOutputGain);
    }
    _rebuildChannelStrings();
}

// Rebuilds the three lists of names. For a device with 4 outputs and a group called Drums, the
// output names are Main, 1, 2, 3, 4, 1-2, 3-4, Drums. It has to run again when the device's
// channels, the set of group tracks or a group title changes. New lists replace the old, so a
// caller that wants to keep one must retain it.
void KTAudioMixer::_rebuildChannelStrings()
{
    KTReleaseAndClear(_inChannelStrings);
    KTReleaseAndClear(_mainOutChannelStrings);
    KTReleaseAndClear(_outChannelStrings);
    _inChannelStrings = KTNewObject<KTList>();
    _mainOutChannelStrings = KTNewObject<KTList>();
    _outChannelStrings = KTNewObject<KTList>();
    _outChannelStrings->addObject(KTSTR("Main"));
    if (_device) {
        const int32_t outputs = _device->getOutputChannelCount();
        for (int32_t i = 0; i < outputs; ++i)
            _outChannelStrings->addObject(KTString::createWithFormat("%i", i + 1));
        for (int32_t j = 0; j < outputs; j += 2) {
            KTString* pair = KTString::createWithFormat("%i-%i", j + 1, j + 2);
            _outChannelStrings->addObject(pair);
            _mainOutChannelStrings->addObject(pair);
        }
        const int32_t inputs = _device->getInputChannelCount();
        for (int32_t i = 0; i < inputs; ++i)
            _inChannelStrings->addObject(KTString::createWithFormat("%i", i + 1));
        for (int32_t j = 0; j < inputs; j += 2)
            _inChannelStrings->addObject(KTString::createWithFormat("%i-%i", j + 1, j + 2));
    }
    for (int i = 0; i < _tracks->getCount(); ++i) {
        auto* track = static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i));
        if (track->getType() == KTAudioMixerGroupTrack && track->getTitle())
            _outChannelStrings->addObject(track->getTitle());
    }
}

float KTAudioMixer::getMaxUVOfChannelAtIndex(int32_t index)
{
    return index >= 0 && index < kMaximumOutputChannelCount ? _maxUV[index].load(std::memory_order_relaxed) : 0.0f;
}

// Reads and clears in one atomic step. A separate load and store could wipe out a peak that the
// audio thread raised between them.
float KTAudioMixer::getAndResetMaxUVOfChannelAtIndex(int32_t index)
{
    if (index < 0 || index >= kMaximumOutputChannelCount)
        return 0.0f;
    return _maxUV[index].exchange(0.0f, std::memory_order_acq_rel);
}

void KTAudioMixer::resetMaxUV()
{
    // Clears the meters of the mixer and its tracks. The clipping peaks are separate and stay
    // until the next willRun.
    for (std::atomic<float>& peak : _maxUV)
        peak.store(0.0f, std::memory_order_relaxed);
    for (int i = 0; i < _trackCount; ++i)
        static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i))->resetMaxUV();
}

bool KTAudioMixer::didClip()
{
    return getMaxClippingUV() > 1.0f;
}

// The highest sample magnitude on any output since the mixer last started, measured after the
// channel gain and before the master insert. A value above 1.0 counts as clipping in didClip.
float KTAudioMixer::getMaxClippingUV()
{
    float peak = 0.0f;
    const int32_t n = std::min(getOutputChannelCount(), int32_t(kMaximumOutputChannelCount));
    for (int32_t j = 0; j < n; ++j)
        peak = std::max(peak, _maxClippingUV[j]);
    return peak;
}

//==============================================================================
// Device and processor chain

void KTAudioMixer::setAudioDevice(KTAudioDevice* device)
{
    if (device == _device)
        return;
    // Processing stays off for the whole exchange, so no slice meets a half-linked chain. Each
    // disable needs its reenable; a new early return in between would have to restore it.
    KTAudioDevice::disableProcessing();
    // Runs while _device still names the old device, since breakProcessorChain uses it to undo the
    // links. The new chain is in turn set up only after the assignment.
    if (_device)
        breakProcessorChain();
    KTPreferences* prefs = KTPreferences::getDefaultPreferences();
    if (prefs && device && prefs->getObjectForKey(KTSTR("KTAudioMixerDefaultMainOut"))
        && device->getOutputChannelCount() < prefs->getIntValueForKey(KTSTR("KTAudioMixerDefaultMainOut")))
        _mainOutFirstIndex = 0;
    KTAssign(_device, device);
    if (_device)
        setupProcessorChain();
    didChange(audioDeviceChangeKind());
    KTAudioDevice::reenableProcessing();
}

KTAudioDevice* KTAudioMixer::loadDevice()
{
    if (!_device)
        setAudioDevice(KTAudioDevice::getDefaultDevice());
    return _device;
}

void KTAudioMixer::unloadDevice()
{
    KTReleaseAndClear(_device);
}

bool KTAudioMixer::deviceIsLoaded()
{
    return _device && _device->isDriverLoaded();
}

bool KTAudioMixer::deviceIsRunning()
{
    return _device && _device->isRunning();
}

void KTAudioMixer::setupProcessorChain()
{
    // The gains must fit the device before the mixer can be started below, because willRun derives
    // the running channel count from them.
    initChannels();
    for (int i = 0; i < _trackCount; ++i)
        static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i))->setupProcessorChain();
    if (!_device)
        return;
    // A device already running would call into the mixer as soon as it is linked, so the mixer is
    // started first and the links follow.
    if (_device->isRunning() && !isRunning())
        deviceWillRun(_device);
    _device->setPreviousProcessor(this);
    setNextProcessor(_device);
}

void KTAudioMixer::breakProcessorChain()
{
    waitForRenderSliceCompletion();
    if (_device) {
        // The link is cleared only if it still leads here; the device may have been given to
        // another processor meanwhile.
        if (_device->previousProcessor() == this)
            _device->setPreviousProcessor(nullptr);
        setNextProcessor(nullptr);
        if (_device->isRunning() && isRunning())
            stop();
    }
    for (int i = 0; i < _trackCount; ++i)
        static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i))->breakProcessorChain();
}

void KTAudioMixer::deviceDidChangeProperty(KTAudioProcessor* device, KTModelObjectChangeKind* kind)
{
    if (device != _device)
        return;
    // Change kinds are single static objects, so comparing pointers is enough. The gains and names
    // are brought up to date before the mixer announces its own change, so that observers find the
    // new counts.
    if (kind == KTAudioDevice::inputChannelCountChangeKind()) {
        initChannels();
        didChange(inputChannelCountChangeKind());
    } else if (kind == KTAudioDevice::outputChannelCountChangeKind()) {
        initChannels();
        didChange(outputChannelCountChangeKind());
    }
}

bool KTAudioMixer::runDevice()
{
    KTLog("KTAudioMixer::runDevice() is obsolete");
    return false;
}

bool KTAudioMixer::stopDevice()
{
    KTLog("KTAudioMixer::runDevice() is obsolete");
    return false;
}

//==============================================================================
// Processing hooks

void KTAudioMixer::setPreProcessor(KTAudioProcessor* processor)
{
    // processSamples tests and then uses the pointer within one slice; the bracket keeps the old
    // processor from being released in between.
    EditBracket bracket(this);
    KTAssign(_preProcessor, processor);
}

// Counts 0, 1 and 2 are their own format values; from 3 on the format is KTAudioChannelFormatBus
// plus the count, so 6 channels give KTAudioChannelFormatBus + 6.
static KTAudioChannelFormat formatForChannelCount(int32_t count)
{
    return count < 3 ? count : KTAudioChannelFormatBus + count;
}

// Gives a processor the same rate, cycle size and channel count as the running mix, for input and
// output alike, because the master insert works in place on the output buffers. It uses
// _runningOutputChannelCount, so it is meaningful once willRun has set that.
void KTAudioMixer::configureForOutputChannels(KTAudioProcessor* processor)
{
    const KTAudioChannelFormat format = formatForChannelCount(_runningOutputChannelCount);
    processor->setSampleRate(getSampleRate());
    processor->setInputChannelFormat(format);
    processor->setOutputChannelFormat(format);
    processor->setSampleFramesPerCycle(getSampleFramesPerCycle());
}

void KTAudioMixer::setMasterInsert(KTAudioProcessor* processor)
{
    if (processor == _masterInsert)
        return;
    // The assignment below may drop the last reference to the old insert, which still has to be
    // stopped afterwards.
    KTRef<KTAudioProcessor> old = KTRef<KTAudioProcessor>::retain(_masterInsert);
    {
        // The swap and the start of the new insert happen while no slice runs.
        EditBracket bracket(this);
        // Configured and started before it becomes the insert, since processSamples skips one that
        // does not run. When the mixer is idle, willRun does this later.
        if (isRunning() && processor && !processor->isRunning()) {
            configureForOutputChannels(processor);
            processor->run();
        }
        KTAssign(_masterInsert, processor);
        if (old.get() && old->isRunning())
            old->stop();
    }
}

void KTAudioMixer::setAudioFilePlayer(KTAudioProcessor* player)
{
    EditBracket bracket(this);
    KTAssign(_audioFilePlayer, player);
}

bool KTAudioMixer::isPlaying() noexcept
{
    // A mixer that does not follow the time manager counts as playing at all times. One that does
    // follow it is not playing when no manager exists.
    if (!_reflectsTimeManager)
        return true;
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    return manager && manager->isPlaying();
}

void KTAudioMixer::willProcessSamplesOfEmbeddedAudioProcessor(KTAudioProcessor* processor) noexcept
{
    if (processor)
        processor->evaluateParameterEvents();
}

void KTAudioMixer::processSamplesOfEmbeddedAudioProcessor(KTAudioProcessor* processor, float** input, float** output,
    int32_t frames) noexcept
{
    if (!processor)
        return;
    // Parameter changes come before the samples, so that this slice is already computed with them.
    processor->evaluateParameterEvents();
    processor->processSamples(input, output, frames);
}

bool KTAudioMixer::isRealTimeCaller() const noexcept
{
    return KTIsInRealTimeScope();
}

void KTAudioMixer::willStartPlaying()
{
    for (int i = 0; i < _trackCount; ++i)
        static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i))->mixerWillStartPlaying();
}

void KTAudioMixer::didStopPlaying()
{
    // On a real-time thread the work is only posted. The mailbox brings the request back under the
    // same name, handleNotification calls this method again on the main thread, and that second
    // call takes the path below.
    if (isRealTimeCaller()) {
        _mailbox->post(stopPlayingRequestName(), this);
        return;
    }
    for (int i = 0; i < _trackCount; ++i)
        static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i))->mixerDidStopPlaying();
    // Ends a recording after the tracks have been told that playing stopped. When none is active,
    // the mode is not set again.
    if (_recordingMode != QVAudioMixerNoRecording)
        setRecordingMode(QVAudioMixerNoRecording);
}

void KTAudioMixer::setAudioMixerDelegate(KTObject* delegate)
{
    KTAssign(_delegate, delegate);
}

KTAudioMixerDelegate* KTAudioMixer::getAudioMixerDelegate() const
{
    return _delegate ? dynamic_cast<KTAudioMixerDelegate*>(_delegate) : nullptr;
}

//==============================================================================
// Notifications and changes

void KTAudioMixer::handleNotification(KTNotification* notification)
{
    KTString* name = notification->getName();
    if (name == stopRecordingRequestName() || name->isEqualTo(stopRecordingRequestName())) {
        // The sender is tested although the registration already names this mixer, so a request
        // meant for another mixer is swallowed here and not passed to the superclass.
        if (notification->getSender() == this)
            stopRecording();
        return;
    }
    if (name == stopPlayingRequestName() || name->isEqualTo(stopPlayingRequestName())) {
        if (notification->getSender() == this)
            didStopPlaying();
        return;
    }
    if (name->isEqualTo(KTSTR("KTDefaultAudioDeviceDidChangeNotification"))) {
        if (_device) {
            KTReleaseAndClear(_device);
            setAudioDevice(KTAudioDevice::_getDefaultDevice());
        }
        return;
    }
    if (name->isEqualTo(KTSTR("KTAudioTimeManagerWillStartPlayingNotification"))) {
        willStartPlaying();
        return;
    }
    if (name->isEqualTo(KTSTR("KTAudioTimeManagerDidStopPlayingNotification"))) {
        didStopPlaying();
        return;
    }
    if (name->isEqualTo(KTSTR("KTAudioProcessorPanelDidBecomeKeyNotification"))) {
        // When a processor's panel becomes active, the first track that contains the processor
        // becomes the permanently processed one. If no track holds it, the previous choice stays.
        KTAudioProcessor* processor = nullptr;
        // The panel answers its processor by key; a sender without one changes nothing.
        if (KTObject* panel = notification->getSender())
            KTCatchException([&] { processor = KTCast<KTAudioProcessor>(panel->getValueForKey(KTSTR("processor"))); });
        if (!processor)
            return;
        for (int i = 0; i < _trackCount; ++i) {
            auto* track = static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i));
            if (track->containsAudioProcessor(processor)) {
                setPermanentlyProcessedTrack(track);
                return;
            }
        }
        return;
    }
    if (name->isEqualTo(KTSTR("KTPreferencesDidChangeNotification"))) {
        KTDictionary* info = notification->getUserInfo();
        KTString* key = info ? KTCast<KTString>(info->getObjectForKey(KTSTR("key"))) : nullptr;
        KTPreferences* prefs = KTPreferences::getDefaultPreferences();
        if (!key || !prefs)
            return;
        if (key->isEqualTo(KTSTR("KTAudioMixerDefaultMainOut"))) {
            const int32_t first = prefs->getIntValueForKey(key);
            // Accepts the same values as readPreferences: even, not negative, with room for the
            // right channel. Anything else leaves the present pair.
            if (first >= 0 && first % 2 == 0 && first <= kMaximumOutputChannelCount - 2)
                _mainOutFirstIndex = first;
        } else if (key->isEqualTo(KTSTR("KTAudioMixerDefaultInput"))) {
            const int32_t value = prefs->getIntValueForKey(key);
            for (int i = 0; i < _trackCount; ++i) {
                auto* track = static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i));
                const int32_t c = track->getChannelFormat();
                // Rounds the input down to a multiple of the track's channel number: for value 3 a
                // stereo track starts at 2 * (3 / 2) = 2 and a mono track at 3. The test c > 0
                // also guards the division.
                if (track->getType() == KTAudioMixerAudioTrack && c > 0 && value >= 0)
                    track->_storeInChannel(c * (value / c), c);
            }
        }
        return;
    }
    KTAudioProcessor::handleNotification(notification);
}

void KTAudioMixer::modelObjectDidChange(KTModelObject* object, KTModelObjectChangeKind* kind)
{
    // Changes of auxes and tracks are passed on as changes of the mixer, so an observer of the
    // mixer need not watch each of them. The superclass is told in every case.
    if (_auxs->containsObjectIdenticalTo(object)) {
        didChange(kind);
    } else if (_tracks->containsObjectIdenticalTo(object)) {
        // Output names include group titles, so they are rebuilt before the change is announced
        // and observers read the new names.
        if (kind == KTAudioMixerTrack::titleChangeKind())
            _rebuildChannelStrings();
        didChange(kind);
    }
    KTAudioProcessor::modelObjectDidChange(object, kind);
}

//==============================================================================
// Start and stop (main thread)

void KTAudioMixer::willRun()
{
    if (_device) {
        _sampleRate = _device->getSampleRate();
        _sampleFramesPerCycle = _device->getSampleFramesPerCycle();
    }
    // The smallest of stored gains, fixed maximum and device channels. With 8 gains and a device
    // of 6 outputs the slices fill 6 buffers; an eighth would lie past the array the device
    // passes.
    _runningOutputChannelCount = std::min(getOutputChannelCount(), int32_t(kMaximumOutputChannelCount));
    // The device hands the mixer as many output buffers as it has channels.
    if (_device)
        _runningOutputChannelCount = std::min(_runningOutputChannelCount, _device->getOutputChannelCount());
    setInputChannelFormat(formatForChannelCount(_runningOutputChannelCount));
    setOutputChannelFormat(formatForChannelCount(_runningOutputChannelCount));
    KTAudioProcessor::willRun();
    if (_audioFilePlayer && !_audioFilePlayer->isRunning()) {
        _audioFilePlayer->setSampleRate(_sampleRate);
        _audioFilePlayer->setSampleFramesPerCycle(_sampleFramesPerCycle);
        _audioFilePlayer->setOutputChannelFormat(KTAudioChannelFormatStereo);
        _audioFilePlayer->setInputChannelFormat(KTAudioChannelFormatNone);
        _audioFilePlayer->run();
    }
    if (_masterInsert && !_masterInsert->isRunning()) {
        configureForOutputChannels(_masterInsert);
        _masterInsert->run();
    }
    if (_preProcessor) {
        _preProcessor->setSampleRate(_sampleRate);
        _preProcessor->setSampleFramesPerCycle(_sampleFramesPerCycle);
        _preProcessor->willRun();
    }
    for (int i = 0; i < _trackCount; ++i)
        static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i))->willRun();
    for (int i = 0; i < _auxCount; ++i)
        static_cast<KTAudioMixerAux*>(_auxs->getObjectAtIndex(i))->willRun();
    // The clipping peaks start afresh with each run, for the channels in use.
    std::fill(_maxClippingUV, _maxClippingUV + _runningOutputChannelCount, 0.0f);
    // Raised last: copyTrackTitlesFromIndex may read the track list from here on.
    _runsForTitleReaders.store(true, std::memory_order_seq_cst);
}

void KTAudioMixer::didStop()
{
    // Lowered first, so that title readers starting from now on get null while the parts are shut
    // down.
    _runsForTitleReaders.store(false, std::memory_order_seq_cst);
    // processSamples and takeSamples test this flag first and return, so it falls before the
    // processors they use are stopped.
    _isRunning = false;
    if (_masterInsert && _masterInsert->isRunning())
        _masterInsert->stop();
    if (_audioFilePlayer && _audioFilePlayer->isRunning())
        _audioFilePlayer->stop();
    for (int i = 0; i < _trackCount; ++i)
        static_cast<KTAudioMixerTrack*>(_tracks->getObjectAtIndex(i))->didStop();
    for (int i = 0; i < _auxCount; ++i)
        static_cast<KTAudioMixerAux*>(_auxs->getObjectAtIndex(i))->didStop();
    if (_preProcessor)
        _preProcessor->didStop();
    KTAudioProcessor::didStop();
}

//==============================================================================
// The slice (audio thread)

void KTAudioMixer::prepareGroupTracks(int32_t frames) noexcept
{
    // A fixed array on the stack, since the audio thread must not allocate. The insertion and
    // archive checks keep the number of groups within it, and the loop below stops at the limit
    // too.
    KTAudioMixerTrack* groups[kMaximumGroupTrackCount];
    int g = 0;
    KTObject** tracks = _tracks->getBytes();
    for (int i = 0; i < _trackCount && g < kMaximumGroupTrackCount; ++i) {
        auto* track = static_cast<KTAudioMixerTrack*>(tracks[i]);
        if (track->getType() == KTAudioMixerGroupTrack)
            groups[g++] = track;
    }
    // A group waits for every group routed into it. Routing refuses loops,
    // and the swaps per place are bounded anyway, so a loop could only cost
    // order, never an endless slice.
    int c = 0;
    int swaps = 0;
    // Groups before c are done. For position c the loop looks among the later ones for a group
    // that feeds it and swaps that one forward. With B, A and A routed into B, A moves to the
    // front, has no feeder itself, is prepared, and B follows with A's output ready.
    while (c < g) {
        int found = -1;
        // After g swaps at one place the search is skipped and the group there is prepared as it
        // stands, so the loop ends even if routing formed a ring.
        if (swaps < g)
            for (int k = c + 1; k < g; ++k)
                if (groups[k]->getOutGroupTrack() == groups[c]) {
                    found = k;
                    break;
                }
        if (found >= 0) {
            std::swap(groups[c], groups[found]);
            ++swaps;
            continue;
        }
        groups[c]->prepareOutBuffers(frames);
        ++c;
        swaps = 0;
    }
}

void KTAudioMixer::processSamples(float** input, float** output, int32_t frames)
{
    const int32_t n = _runningOutputChannelCount;
    // Cycles longer than the size agreed at willRun are refused, as the tracks and processors were
    // configured for that size. The output is left as it was on this path.
    if (!_isRunning || frames <= 0 || frames > _sampleFramesPerCycle)
        return;
    // Raised before the editing flag is read, as the handshake requires. Each return from here on
    // must lower it again, or the next edit would wait for a slice that has long ended.
    _isInRenderSlice.store(true, std::memory_order_seq_cst);
    if (_isEditingObjectGraph.load(std::memory_order_seq_cst)) {
        _isInRenderSlice.store(false, std::memory_order_seq_cst);
        // An edit in progress: silence, never the previous buffer.
        for (int32_t j = 0; j < n; ++j)
            std::memset(output[j], 0, size_t(frames) * sizeof(float));
        return;
    }
    if (_isRecording)
        computeRecordingBudget(frames);
    if (_preProcessor)
        _preProcessor->processSamples(input, output, frames);
    if (_device && !_device->isRunning()) {
        _isInRenderSlice.store(false, std::memory_order_seq_cst);
        return;
    }
    // The raw arrays are fetched once and stay valid for the slice, because an edit that could
    // move them waits until the slice flag falls.
    KTObject** tracks = _tracks->getBytes();
    KTObject** auxs = _auxs->getBytes();
    // Sources before sinks: plain tracks first, then groups, which take in the tracks routed to
    // them, then auxes, which take what tracks send. Another order would mix the previous slice's
    // buffers into this one.
    for (int i = 0; i < _trackCount; ++i) {
        auto* track = static_cast<KTAudioMixerTrack*>(tracks[i]);
        if (track->getType() != KTAudioMixerGroupTrack)
            track->prepareOutBuffers(frames);
    }
    prepareGroupTracks(frames);
    for (int i = 0; i < _auxCount; ++i)
        static_cast<KTAudioMixerAux*>(auxs[i])->prepareOutBuffers(frames);
    // Several sources are mixed into the same channel below, so each buffer starts from silence.
    for (int32_t j = 0; j < n; ++j)
        std::memset(output[j], 0, size_t(frames) * sizeof(float));
    if (_audioFilePlayer && _audioFilePlayer->isRunning() && n >= 2) {
        // Plays on the main-out pair, or on the first two channels if the pair does not exist on
        // this device. With main out at 4, 8 channels give 4 and 5, while 4 channels fall back to
        // 0 and 1.
        float** pair = _mainOutFirstIndex > n - 2 ? output : output + _mainOutFirstIndex;
        _audioFilePlayer->processSamples(pair, pair, frames);
    }
    const float* gains = static_cast<const float*>(_outputGains->getBytes());
    const int32_t gainCount = _outputGains->getCount();
    for (int32_t j = 0; j < n; ++j) {
        float* buffer = output[j];
        for (int i = 0; i < _trackCount; ++i) {
            auto* track = static_cast<KTAudioMixerTrack*>(tracks[i]);
            if (track->hasSamplesForOutChannelAtIndex(j))
                track->processSamplesForOutChannelAtIndex(buffer, j, frames);
        }
        for (int i = 0; i < _auxCount; ++i) {
            auto* aux = static_cast<KTAudioMixerAux*>(auxs[i]);
            if (aux->hasSamplesForOutChannelAtIndex(j))
                aux->processSamplesForOutChannelAtIndex(buffer, j, frames);
        }
        // initChannels may have shortened the gains since willRun fixed n, so a channel past their
        // end takes the initial gain instead of reading beyond the array.
        const float gain = j < gainCount ? gains[j] : _initialOutputGain;
        float slicePeak = 0.0f;
        for (int32_t s = 0; s < frames; ++s) {
            // Gain is applied after all sources are summed, and the peak is taken from the result,
            // so the meters show what goes into the master insert.
            const float value = buffer[s] * gain;
            buffer[s] = value;
            slicePeak = std::max(slicePeak, std::fabs(value));
        }
        // Raised only when the slice's peak is higher; a meter resetting
        // meanwhile keeps the slice's peak for its next read.
        float peak = _maxUV[j].load(std::memory_order_relaxed);
        // On failure the exchange loads the current meter value into peak, and the condition is
        // tested again: a slice peak of 0.7 replaces 0.5, but gives up if the meter meanwhile
        // shows 0.9.
        while (slicePeak > peak && !_maxUV[j].compare_exchange_weak(peak, slicePeak, std::memory_order_acq_rel))
            ;
        if (slicePeak > _maxClippingUV[j])
            _maxClippingUV[j] = slicePeak;
    }
    // Works in place on the finished mix, after the metering, so its effect does not show in the
    // peaks.
    if (_masterInsert && _masterInsert->isRunning())
        _masterInsert->processSamples(output, output, frames);
    // The mix has already been written to the output; a stopped transport only skips the
    // recording, which would otherwise fill with material from outside playback.
    if (_reflectsTimeManager && !isPlaying()) {
        _isInRenderSlice.store(false, std::memory_order_seq_cst);
        return;
    }
    // Records the mix as it leaves the mixer, with gains and master insert applied.
    writeMixRecording(output, frames);
    _isInRenderSlice.store(false, std::memory_order_seq_cst);
}

void KTAudioMixer::takeSamples(float** buffers, int32_t frames, double, KTAudioChannelFormat format, KTAudioProcessor*)
{
    // Such a device delivers its input through takeSamplesAsynchronously. Taking it here as well
    // would hand the tracks the same samples twice.
    if (_nextProcessor && _nextProcessor->supportsAsynchronousInput())
        return;
    if (!_isRunning || !buffers || _isEditingObjectGraph.load(std::memory_order_seq_cst))
        return;
    const int channels = KTAudioChannelCountForFormat(format);
    KTObject** tracks = _tracks->getBytes();
    // Offers each input channel to the tracks that start on it. A stereo track takes buffers i and
    // i + 1 in one call, so it answers for its first channel only.
    for (int i = 0; i < channels; ++i)
        for (int t = 0; t < _trackCount; ++t) {
            auto* track = static_cast<KTAudioMixerTrack*>(tracks[t]);
            if (!track->takesSamplesForInChannelAtIndex(i))
                continue;
            const int32_t c = track->getInChannelCount() == 2 ? 2 : 1;
            // A track whose input runs past the device's channels gets none.
            if (i + c > channels)
                continue;
            track->takeSamplesForInChannelAtIndex(buffers + i, i, c, frames);
        }
}

void KTAudioMixer::takeSamplesAsynchronously(float**, int32_t) {}

void KTAudioMixer::takeSamplesAsynchronously(float** buffers, int32_t frames, int32_t channelIndex,
    KTAudioChannelFormat format, KTAudioTimeStamp* timeStamp) noexcept
{
    // The same handshake as a render slice: counted in before the editing
    // flag is read, so an edit either sees this take or is seen by it.
    _asynchronousTakes.fetch_add(1, std::memory_order_seq_cst);
    // Input that arrives during an edit is dropped, not queued, as the track list cannot be read
    // then. The call delivers one channelIndex, and every track listening on it receives the same
    // buffers and time stamp.
    if (!_isEditingObjectGraph.load(std::memory_order_seq_cst)) {
        KTObject** tracks = _tracks->getBytes();
        for (int t = 0; t < _trackCount; ++t) {
            auto* track = static_cast<KTAudioMixerTrack*>(tracks[t]);
            if (track->takesSamplesForInChannelAtIndex(channelIndex))
                track->takeSamplesForInChannelAtIndexAsynchronously(buffers, frames, channelIndex, format, timeStamp);
        }
    }
    // Lowered on both paths, after the last use of the track array.
    _asynchronousTakes.fetch_sub(1, std::memory_order_seq_cst);
}
