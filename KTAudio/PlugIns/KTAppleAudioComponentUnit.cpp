// KTAppleAudioComponent as a processor: configuring, running and rendering the
// hosted unit, its parameters, presets and saved state.
#include "KTAudio/PlugIns/KTAppleAudioComponent.h"

#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/PlugIns/KTAudioPlugInBinary.h"
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTPlatformValues.h"

#include <cstring>

namespace {
// The render buffer list, shared by every instance: one audio thread renders
// them one after another, and a static list never needs allocating.
PlatformAudioUnitBufferList gRenderBufferList;

// The parts of a property list a unit's class information is made of.
Platform::Value valueForObject(KTObject* object)
{
    // Recursive: lists and dictionaries convert their members through this same function. An
    // object of another class, or nil, ends as an empty value instead of failing the whole
    // conversion.
    if (auto* string = KTCast<KTString>(object))
        return Platform::Value(KTPlatformStringForKTString(string));
    if (auto* number = KTCast<KTNumber>(object)) {
        // The C type decides the kind: a number made from a float or double stays floating point,
        // and any other goes through a 64-bit integer. A unit reading its state back can depend on
        // that difference.
        const char type = number->getCType();
        if (type == 'f' || type == 'd')
            return Platform::Value(number->getDoubleValue());
        return Platform::Value(int64_t(number->getInt64Value()));
    }
    if (auto* data = KTCast<KTData>(object)) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(data->getBytes());
        return Platform::Value(Platform::Value::Data(bytes, bytes + data->getLength()));
    }
    if (auto* list = KTCast<KTList>(object)) {
        Platform::Value::List values;
        for (int i = 0; i < list->getCount(); ++i)
            values.push_back(valueForObject(list->getObjectAtIndex(i)));
        return Platform::Value(std::move(values));
    }
    if (auto* dictionary = KTCast<KTDictionary>(object)) {
        Platform::Value::Dictionary entries;
        KTList* keys = dictionary->getAllKeys();
        for (int i = 0; keys && i < keys->getCount(); ++i) {
            KTObject* key = keys->getObjectAtIndex(i);
            // Keys are converted like values, so a string key arrives as a platform string, the
            // kind stateDataOf looks for.
            entries.emplace_back(valueForObject(key), valueForObject(dictionary->getObjectForKey(key)));
        }
        return Platform::Value(std::move(entries));
    }
    return Platform::Value();
}

// The "data" entry of a class information, nil when there is none.
const Platform::Value::Data* stateDataOf(const Platform::Value& info)
{
    // The result points into info and is valid only as long as info lives. A "data" entry of
    // another kind also gives nil, and the search stops at the first such key.
    if (const auto* entries = info.getDictionary())
        for (const auto& [key, value] : *entries)
            if (key.getString() && *key.getString() == u"data")
                return value.getData();
    return nullptr;
}

KTString* localizedHostingText(const char* text) { return KTLocale::getUserLocalizedCString(text, "AudioPlugInHosting"); }
} // namespace

//==============================================================================
// Creating and closing

KTAppleAudioComponent* KTAppleAudioComponent::createWithPlugInDescription(KTAudioPlugInDescription* description)
{
    KTAudioPlugInBinary* binary = description ? description->getBinary() : nullptr;
    if (!binary || !binary->getIdentifier())
        return nullptr;
    // The first component with a matching identifier decides: if it cannot be opened or
    // initialised the result is nil, and later components with the same codes are not tried.
    for (const PlatformAudioComponent& component : PlatformGetAudioComponents(0)) {
        KTString* identifier = KTString::createWithFormat("%@ %@ %@", createCodeString(component.type),
            createCodeString(component.subtype), createCodeString(component.manufacturer));
        if (!identifier->isEqualTo(binary->getIdentifier()))
            continue;
        PlatformAudioUnit* unit = nullptr;
        if (PlatformOpenAudioComponent(component, &unit) != 0 || !unit)
            return nullptr;
        auto* processor = KTNewObject<KTAppleAudioComponent>();
        processor->autorelease();
        processor->setPlugInDescription(description);
        // The processor owns the unit from here on; releaseObjects closes it.
        processor->_audioUnit = unit;
        processor->_component = component;
        processor->setTitle(description->getTitle());
        if (processor->initialize())
            return processor;
        // Closed now rather than when the pool lets the processor go.
        PlatformCloseAudioComponent(unit);
        // Cleared so that releaseObjects, run when the pool lets the processor go, does not
        // uninitialise and close the unit a second time.
        processor->_audioUnit = nullptr;
        return nullptr;
    }
    return nullptr;
}

void KTAppleAudioComponent::releaseObjects()
{
    // The listener goes first because it watches parameters of the unit closed below. The unit is
    // then uninitialised before it is closed, and the base class is released last.
    if (_listener) {
        PlatformDisposeAudioUnitListener(_listener);
        _listener = nullptr;
    }
    if (_audioUnit) {
        uninitialize();
        PlatformCloseAudioComponent(_audioUnit);
        _audioUnit = nullptr;
    }
    KTReleaseAndClear(_pendingState);
    KTReleaseAndClear(_title);
    KTAudioProcessor::releaseObjects();
}

// Brings the unit up once with its own default formats so that its parameters can be read before
// any run; willRun takes it down again to set the real ones. Missing host callbacks are logged but
// do not fail the call, since the unit can render without beat and tempo.
bool KTAppleAudioComponent::initialize()
{
    if (!_audioUnit)
        return false;
    if (const int32_t error = _audioUnit->initialize()) {
        KTLog("AudioUnitInitialize() failed (%i)", error);
        return false;
    }
    _updateParametersIDs();
    _audioUnit->reset();
    if (const int32_t error = _audioUnit->setHostCallbacks(this, &KTAppleAudioComponent::getBeatAndTempo))
        KTLog("AudioUnitSetProperty(kAudioUnitProperty_HostCallbacks, ...)  = %i", error);
    return true;
}

void KTAppleAudioComponent::uninitialize()
{
    if (!_audioUnit)
        return;
    if (const int32_t error = _audioUnit->uninitialize())
        KTLog("AudioUnitUninitialize() failed (%i)", error);
}

// Needs an open unit, which initialize has checked. The position of an ID in _parameterIDs is the
// parameter index used by the other methods, so reading the list again can change what a stored
// index means.
void KTAppleAudioComponent::_updateParametersIDs()
{
    uint32_t count = 0;
    const int32_t error = _audioUnit->getParameterList(_parameterIDs, kMaximumParameters, &count);
    KTExitOnErrorCode(error, "AudioUnitGetProperty(kAudioUnitProperty_ParameterList) failed.");
    // Keeps the count within the array: a unit reporting 300 parameters is cut to 256. After an
    // error the count is 0, so the index checks of the parameter methods turn down whatever index
    // they get.
    _parameterCount = error ? 0 : int32_t(count < kMaximumParameters ? count : kMaximumParameters);
}

KTString* KTAppleAudioComponent::getTitle()
{
    return _title ? _title : getObjectDescription();
}

void KTAppleAudioComponent::setTitle(KTString* title)
{
    KTAssign(_title, title);
}

//==============================================================================
// Running

void KTAppleAudioComponent::willRun()
{
    if (!_audioUnit)
        return;
    KTAudioProcessor::willRun();
    // initialize left the unit initialised, and an Audio Unit accepts a new slice size or stream
    // format only while uninitialised. The order is therefore uninitialise, configure, initialise,
    // then restore the state.
    KTExitOnErrorCode(_audioUnit->uninitialize(), "KTAppleAudioComponent::deviceWillRun(): AudioUnitUninitialize() failed.");
    KTExitOnErrorCode(_audioUnit->setMaximumFramesPerSlice(uint32_t(getSampleFramesPerCycle())),
        "AudioUnitGetProperty(kAudioUnitProperty_MaximumFramesPerSlice) failed");
    // Reads the unit's current format and replaces just the sample rate and the channel count, so
    // the sample layout the unit prefers is kept. If the format cannot be read, nothing is written
    // back.
    auto configure = [this](PlatformAudioUnitScope scope, int channels, const char* getMessage, const char* setMessage) {
        PlatformAudioStreamFormat format;
        const int32_t error = _audioUnit->getStreamFormat(scope, &format);
        KTExitOnErrorCode(error, "%s", getMessage);
        if (error)
            return;
        format.sampleRate = getSampleRate();
        format.channelsPerFrame = uint32_t(channels);
        KTExitOnErrorCode(_audioUnit->setStreamFormat(scope, format), "%s", setMessage);
    };
    // A processor without input channels, such as an instrument, gets neither an input format nor
    // a callback to pull input through.
    if (getInputChannelCount() > 0) {
        if (const int32_t error = _audioUnit->setRenderCallback(&KTAppleAudioComponent::renderCallback, this))
            KTLog("AudioUnitSetProperty(kAudioUnitProperty_SetRenderCallback) failed %i", error);
        configure(PlatformAudioUnitScope::input, getInputChannelCount(), "AudioUnitGetProperty(kAudioUnitProperty_StreamFormat, in) failed",
            "AudioUnitSetProperty(kAudioUnitProperty_StreamFormat, in) failed");
    }
    configure(PlatformAudioUnitScope::output, getOutputChannelCount(), "AudioUnitGetProperty(kAudioUnitProperty_StreamFormat, out) failed",
        "AudioUnitSetProperty(kAudioUnitProperty_StreamFormat, out) failed");
    KTExitOnErrorCode(_audioUnit->initialize(), "KTAppleAudioComponent::deviceWillRun(): AudioUnitInitialize() failed.");
    _unitIsRunning = true;
    // Re-initialising can lose the unit's settings, so the state saved by didStop, or set while
    // the unit was stopped, is put back. This must follow initialize() and does not clear
    // _pendingState.
    if (_pendingState)
        _setParameterState(_pendingState);
}

void KTAppleAudioComponent::didStop()
{
    // The audio thread no longer renders here, so failures it could only store can be logged.
    logDeferredFailures();
    // Kept for the next run, which re-initialises the unit.
    KTData* state = _audioUnit ? getParameterState() : nullptr;
    // Retained before the old state is let go, because _pendingState holds a reference of its own
    // that releaseObjects or the next replacement gives back.
    if (state)
        state->retain();
    if (_pendingState)
        _pendingState->autorelease();
    _pendingState = state;
    // From here on setParameterState just stores a state for the next willRun.
    _unitIsRunning = false;
    KTAudioProcessor::didStop();
}

void KTAppleAudioComponent::resetBuffers()
{
    if (!_audioUnit)
        return;
    _audioUnit->reset();
}

void KTAppleAudioComponent::logDeferredFailures()
{
    // exchange(0) takes the code and clears it in one step, so a failure stored at the same moment
    // is not lost between reading and clearing. Repeated failures overwrite each other: after a
    // thousand failed cycles one line is logged, with the last code.
    if (const int32_t error = _renderFailure.exchange(0))
        KTLog("AudioUnitRenderSlice() failed: %i", error);
    if (const int32_t error = _parameterSetFailure.exchange(0))
        KTLog("AudioUnitSetParameter() failed. (%i)", error);
    if (const int32_t error = _parameterNotifyFailure.exchange(0))
        KTLog("AUParameterListenerNotify() failed. (%i)", error);
}

bool KTAppleAudioComponent::canProcessOnInputBuffers()
{
    // Input and output may be the same buffers: renderCallback copies the input into the unit's
    // buffers during render(), and processSamples writes the output after render() has returned.
    return true;
}

void KTAppleAudioComponent::processSamples(float** input, float** output, int32_t frames)
{
    if (!_audioUnit)
        return;
    // Must be set before render(), which calls back into renderCallback on this thread to fetch
    // the input from here.
    _inputBuffers = input;
    // Events are handed over before rendering, so that the unit can place them within this cycle
    // by their sample index. Events that are not MIDI have no effect here.
    while (KTAudioProcessorEvent* event = getNextEvent()) {
        if (!event->isMidiEvent() || !event->getMidiEvent())
            continue;
        KTMidiEvent* midi = event->getMidiEvent();
        const uint8_t* bytes = midi->getBytes();
        const int length = bytes ? midi->getLength() : 0;
        // Bytes a short message lacks are sent as 0: a program change C0 05 goes out as C0, 05,
        // 00.
        _audioUnit->midiEvent(length > 0 ? bytes[0] : 0, length > 1 ? bytes[1] : 0, length > 2 ? bytes[2] : 0,
            uint32_t(event->getSampleIndex()));
    }
    // At most two channels are rendered, matching the limit in renderCallback; further output
    // channels are left untouched.
    const int outputs = getOutputChannelCount() < 2 ? getOutputChannelCount() : 2;
    gRenderBufferList.count = uint32_t(outputs);
    // The list is filled in again for each call because other instances share it and a unit may
    // have changed it. One channel of 4-byte floats per buffer makes 2048 bytes for 512 frames.
    // The nil data pointer asks the unit to supply its own buffers, which are copied out below.
    for (int j = 0; j < outputs; ++j)
        gRenderBufferList.buffers[j] = {1, uint32_t(frames) * 4, nullptr};
    uint32_t flags = 0;
    if (const int32_t error = _audioUnit->render(&flags, double(_sampleCount), 0, uint32_t(frames), &gRenderBufferList)) {
        // Stored for logDeferredFailures, as this thread must not log. The output buffers keep
        // their contents and the sample count stands still.
        _renderFailure.store(error);
        return;
    }
    for (int j = 0; j < outputs; ++j)
        if (output[j] && gRenderBufferList.buffers[j].data)
            std::memcpy(output[j], gRenderBufferList.buffers[j].data, size_t(frames) * sizeof(float));
    // Advanced after a successful render only, so the sample time passed to the unit runs on
    // without gaps: with 512 frames it sees 0, 512, 1024.
    _sampleCount += uint32_t(frames);
}

bool KTAppleAudioComponent::supportsChannelFormats(KTAudioChannelFormat input, KTAudioChannelFormat output)
{
    const int inputs = KTAudioChannelCountForFormat(input);
    const int outputs = KTAudioChannelCountForFormat(output);
    if (!_audioUnit)
        return false;
    std::vector<PlatformAudioChannelPair> pairs;
    const int32_t error = _audioUnit->getSupportedNumChannels(&pairs);
    // An invalid-property error means that the unit publishes no list, which leads to the trial
    // below. Any other error is logged and answered with yes, leaving the decision to willRun.
    if (error != kPlatformAudioUnitErrInvalidProperty) {
        if (error) {
            KTLog("AudioUnitGetProperty(%s, kAudioUnitProperty_SupportedNumChannels, ...)  = %i", getTitle()->getCString(), error);
            return true;
        }
        // A count of -1 matches any number of channels: the pair -1 in, 2 out accepts mono to
        // stereo and stereo to stereo but not stereo to mono. A list without a match means no.
        for (const PlatformAudioChannelPair& pair : pairs)
            if ((pair.inputs == inputs || pair.inputs == -1) && (pair.outputs == outputs || pair.outputs == -1))
                return true;
        return false;
    }
    // The unit does not list them: try the counts on it.
    KTExitOnErrorCode(_audioUnit->uninitialize(), "AudioUnitUninitialize() failed.");
    auto apply = [this](PlatformAudioUnitScope scope, int channels) {
        PlatformAudioStreamFormat format;
        if (_audioUnit->getStreamFormat(scope, &format))
            return false;
        format.channelsPerFrame = uint32_t(channels);
        return _audioUnit->setStreamFormat(scope, format) == 0;
    };
    // Without inputs there is no input format to try, so an instrument is judged by its output
    // alone.
    if (inputs != 0 && !apply(PlatformAudioUnitScope::input, inputs))
        return false;
    if (!apply(PlatformAudioUnitScope::output, outputs))
        return false;
    // Some units accept a format when it is set and refuse the combination only here. That refusal
    // is an ordinary no and is not reported as an error.
    const int32_t initialized = _audioUnit->initialize();
    if (initialized == kPlatformAudioUnitErrFormatNotSupported)
        return false;
    KTExitOnErrorCode(initialized, "KTAppleAudioComponent::deviceWillRun(): AudioUnitInitialize() failed.");
    return initialized == 0;
}

//==============================================================================
// What the unit calls

int32_t KTAppleAudioComponent::renderCallback(void* refcon, uint32_t*, double, uint32_t, uint32_t frames,
    PlatformAudioUnitBufferList* list)
{
    // Runs inside render(), called by processSamples, so _inputBuffers holds the current cycle's
    // input. Without input it returns 0, meaning no error, and leaves the unit's buffers as they
    // are.
    auto* processor = static_cast<KTAppleAudioComponent*>(refcon);
    const int channels = processor->getInputChannelCount();
    float** input = processor->_inputBuffers;
    if (!list || !input || channels <= 0)
        return 0;
    for (uint32_t i = 0; i < list->count && i < 2; ++i) {
        PlatformAudioUnitBufferList::Buffer& buffer = list->buffers[i];
        // The remainder spreads mono over both buffers: with one channel, 0 % 1 and 1 % 1 both
        // pick input[0]; with two, each buffer gets its own channel.
        const float* source = input[i % uint32_t(channels)];
        if (!buffer.data || !source)
            continue;
        // Copies the smaller of the unit's buffer and the cycle: for 512 frames, a 4096-byte
        // buffer receives 2048 bytes and a 1024-byte buffer receives 1024.
        uint32_t bytes = buffer.byteSize;
        if (bytes > frames * sizeof(float))
            bytes = frames * uint32_t(sizeof(float));
        std::memcpy(buffer.data, source, bytes);
    }
    return 0;
}

int32_t KTAppleAudioComponent::getBeatAndTempo(void*, double* beat, double* tempo)
{
    // The time is the application's and not the processor's, so the first argument is ignored.
    // Beat and tempo must both be valid; otherwise the result is -1 and neither value is written.
    // The unit may pass nil for a value it does not want.
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    if (!manager)
        return -1;
    KTAudioTimeStamp* stamp = manager->getCurrentTimeStamp();
    KTAudioTimeEnvironment* environment = manager->getCurrentTimeEnvironment();
    if (!stamp || !stamp->isBeatValid() || !environment || !environment->isTempoValid())
        return -1;
    if (tempo)
        *tempo = environment->getTempo();
    if (beat)
        *beat = stamp->getBeat();
    return 0;
}

void KTAppleAudioComponent::parameterListener(void* refcon, void*, uint32_t parameterID, float)
{
    auto* processor = static_cast<KTAppleAudioComponent*>(refcon);
    // The unit reports its own parameter ID, while change flags are kept by index, so the ID is
    // searched for in the list. An ID that is not listed sets no flag.
    for (int32_t i = 0; i < processor->_parameterCount; ++i) {
        if (processor->_parameterIDs[i] == parameterID) {
            processor->setChangeFlag(i, 1);
            return;
        }
    }
}

//==============================================================================
// Parameters

int32_t KTAppleAudioComponent::getParameterCount()
{
    return _parameterCount;
}

void KTAppleAudioComponent::setParameterAtIndex(float value, int32_t index)
{
    // The count is 0 until a list has been read from a unit, so this check also covers a processor
    // that has none yet.
    if (index < 0 || index >= _parameterCount)
        return;
    const uint32_t id = _parameterIDs[index];
    // The audio thread applies parameter events too; it must not log.
    const bool realTime = KTIsInRealTimeScope();
    if (const int32_t error = _audioUnit->setParameter(id, value)) {
        // On the audio thread the code is kept for logDeferredFailures; elsewhere it is logged at
        // once.
        if (realTime)
            _parameterSetFailure.store(error);
        else
            KTLog("AudioUnitSetParameter() failed. (%i)", error);
    }
    // Tells the listeners on this parameter, the processor's own included, so a change made here
    // can raise a change flag like one made in the unit's editor. It runs even if setting the
    // value failed.
    if (const int32_t error = PlatformNotifyAudioUnitParameterListeners(_audioUnit, id)) {
        if (realTime)
            _parameterNotifyFailure.store(error);
        else
            KTLog("AUParameterListenerNotify() failed. (%i)", error);
    }
}

float KTAppleAudioComponent::getParameterAtIndex(int32_t index)
{
    if (index < 0 || index >= _parameterCount)
        return 0.0f;
    float value = 0.0f;
    KTExitOnErrorCode(_audioUnit->getParameter(_parameterIDs[index], &value), "AudioUnitGetParameter() failed.");
    return value;
}

// Fills info only when it returns true. With fatal set, a failed read is reported as an error;
// without it the caller is expected to have a fallback.
bool KTAppleAudioComponent::readParameterInfo(int32_t index, PlatformAudioUnitParameterInfo* info, bool fatal)
{
    if (index < 0 || index >= _parameterCount)
        return false;
    const int32_t error = _audioUnit->getParameterInfo(_parameterIDs[index], info);
    if (error && fatal)
        KTExitOnErrorCode(error, "AudioUnitGetProperty(kAudioUnitProperty_ParameterInfo) failed.");
    return error == 0;
}

float KTAppleAudioComponent::getParameterMinValueAtIndex(int32_t index)
{
    PlatformAudioUnitParameterInfo info;
    // Not fatal, because the base class has a range to fall back on.
    // getStringValuesForIndexedParameterAtIndex relies on this to get a range in either case.
    return readParameterInfo(index, &info, false) ? info.minValue : KTAudioProcessor::getParameterMinValueAtIndex(index);
}

float KTAppleAudioComponent::getParameterMaxValueAtIndex(int32_t index)
{
    PlatformAudioUnitParameterInfo info;
    return readParameterInfo(index, &info, false) ? info.maxValue : KTAudioProcessor::getParameterMaxValueAtIndex(index);
}

KTString* KTAppleAudioComponent::getParameterTitleAtIndex(int32_t index)
{
    PlatformAudioUnitParameterInfo info;
    if (!readParameterInfo(index, &info, true))
        return KTSTR("");
    // A unit gives the name in one of two fields, and hasName says which one is filled.
    return KTString::createWithCString((info.hasName ? info.name : info.cName).c_str());
}

int32_t KTAppleAudioComponent::getParameterTypeAtIndex(int32_t index)
{
    PlatformAudioUnitParameterInfo info;
    if (!readParameterInfo(index, &info, true))
        return KTAudioParameterTypeContinuous;
    if (info.unit == kPlatformAudioUnitParameterUnitIndexed)
        return KTAudioParameterTypeIndexed;
    if (info.unit == kPlatformAudioUnitParameterUnitBoolean)
        return KTAudioParameterTypeSwitch;
    return KTAudioParameterTypeContinuous;
}

namespace {
// integer cuts the fraction off while noDecimals rounds: 2.9 becomes "2" as an integer and "3"
// without decimals. twoDecimals turns 0.5 into "0.50", and none gives an empty string.
enum class ValueForm { none, integer, twoDecimals, noDecimals };
// Unit text and number form are independent: a rate has two decimals but no text.
struct UnitForm {
    const char* text; // nil: empty, not localised
    ValueForm form;
};

// By the platform's parameter unit numbers; nil for units without a form.
const UnitForm* formOfUnit(uint32_t unit)
{
    // Indexed directly by the unit number, so the order is fixed: an entry inserted or removed in
    // the middle would give the units after it the wrong text and form.
    static const UnitForm forms[] = {
        {nullptr, ValueForm::none},            // 0 generic
        {nullptr, ValueForm::none},            // 1 indexed
        {nullptr, ValueForm::none},            // 2 boolean
        {"%", ValueForm::integer},             // 3 percent
        {"sec", ValueForm::twoDecimals},       // 4 seconds
        {"sample frames", ValueForm::integer}, // 5 sample frames
        {"degree", ValueForm::noDecimals},     // 6 phase
        {nullptr, ValueForm::twoDecimals},     // 7 rate
        {"Hz", ValueForm::twoDecimals},        // 8 hertz
        {"cent", ValueForm::integer},          // 9 cents
        {"semi tones", ValueForm::integer},    // 10 relative semitones
        {nullptr, ValueForm::integer},         // 11 MIDI note number
        {nullptr, ValueForm::integer},         // 12 MIDI controller
        {"db", ValueForm::twoDecimals},        // 13 decibels
        {nullptr, ValueForm::integer},         // 14 linear gain
        {"degree", ValueForm::noDecimals},     // 15 degrees
        {nullptr, ValueForm::integer},         // 16 equal-power crossfade
        {nullptr, ValueForm::integer},         // 17 mixer fader curve
        {nullptr, ValueForm::integer},         // 18 pan
        {"meters", ValueForm::integer},        // 19 meters
        {nullptr, ValueForm::integer},         // 20 absolute cents
    };
    // The table covers 0 to 20; unit 21 and above give nil, which callers treat as no text and no
    // form.
    return unit < sizeof(forms) / sizeof(forms[0]) ? &forms[unit] : nullptr;
}

bool isUnsupportedUnit(uint32_t unit)
{
    // These are the table entries with an integer form but no text. They are still formatted as
    // numbers; the answer only decides whether a line is logged.
    switch (unit) {
    case 11: case 12: case 14: case 16: case 17: case 18: case 20:
        return true;
    default:
        return false;
    }
}
} // namespace

KTString* KTAppleAudioComponent::getParameterUnitStringAtIndex(int32_t index)
{
    PlatformAudioUnitParameterInfo info;
    if (!readParameterInfo(index, &info, true))
        return KTSTR("");
    if (isUnsupportedUnit(info.unit))
        KTLog("%s: Unit %i not explicitly supported yet.", getTitle()->getCString(), int(info.unit));
    const UnitForm* form = formOfUnit(info.unit);
    return form && form->text ? localizedHostingText(form->text) : KTSTR("");
}

KTString* KTAppleAudioComponent::getParameterValueStringAtIndexForValue(int32_t index, float value)
{
    PlatformAudioUnitParameterInfo info;
    if (!readParameterInfo(index, &info, true))
        return KTSTR("");
    const UnitForm* form = formOfUnit(info.unit);
    // By unit: 49.9 percent gives "49", 440 hertz "440.00" and 89.6 degrees "90". The unit text is
    // not part of the result; getParameterUnitStringAtIndex returns it separately.
    switch (form ? form->form : ValueForm::none) {
    case ValueForm::integer:
        return KTString::createWithFormat("%i", int(value));
    case ValueForm::twoDecimals:
        return KTString::createWithFormat("%0.2f", double(value));
    case ValueForm::noDecimals:
        return KTString::createWithFormat("%0.0f", double(value));
    case ValueForm::none:
        break;
    }
    return KTSTR("");
}

KTList* KTAppleAudioComponent::getStringValuesForIndexedParameterAtIndex(int32_t index)
{
    KTList* result = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    if (index < 0 || index >= _parameterCount)
        return result;
    std::vector<std::string> strings;
    // The unit's own names come first, even if it returns an empty list. If it has none, the range
    // is counted out: minimum 0 and maximum 3 give "0", "1", "2", "3".
    if (_audioUnit->getParameterValueStrings(_parameterIDs[index], &strings) == 0) {
        for (const std::string& text : strings)
            result->addObject(KTString::createWithCString(text.c_str()));
        return result;
    }
    const int first = int(getParameterMinValueAtIndex(index));
    const int last = int(getParameterMaxValueAtIndex(index));
    for (int value = first; value <= last; ++value)
        result->addObject(KTString::createWithFormat("%i", value));
    return result;
}

void KTAppleAudioComponent::registerChangeFlagStorage(KTStorage* storage)
{
    KTAudioProcessor::registerChangeFlagStorage(storage);
    // The base class has just updated the storages, so their count decides. One listener serves
    // them all, and a second registration finds it and stops here.
    if (!_changeFlagStorages || _changeFlagStorages->getCount() == 0 || _listener)
        return;
    KTAssertNoErr(PlatformCreateAudioUnitListener(&KTAppleAudioComponent::parameterListener, this, &_listener));
    for (int32_t i = 0; i < _parameterCount; ++i)
        KTAssertNoErr(PlatformAddAudioUnitListenerParameter(_listener, this, _audioUnit, _parameterIDs[i]));
}

void KTAppleAudioComponent::unregisterChangeFlagStorage(KTStorage* storage)
{
    KTAudioProcessor::unregisterChangeFlagStorage(storage);
    // Disposed of with the last storage, since without one nobody reads the flags. The next
    // registration creates a new listener.
    if (_listener && (!_changeFlagStorages || _changeFlagStorages->getCount() == 0)) {
        PlatformDisposeAudioUnitListener(_listener);
        _listener = nullptr;
    }
}

//==============================================================================
// Presets and state

int32_t KTAppleAudioComponent::getFactoryPresetCount()
{
    if (!_audioUnit)
        return 0;
    std::vector<PlatformAudioUnitPreset> presets;
    const int32_t error = _audioUnit->getFactoryPresets(&presets);
    // An invalid-property error is how a unit says that it has no factory presets, so it counts as
    // 0 and is not logged.
    if (error == kPlatformAudioUnitErrInvalidProperty)
        return 0;
    if (error) {
        KTLog("AudioUnitGetProperty(kAudioUnitProperty_FactoryPresets) failed. %i", error);
        return 0;
    }
    return int32_t(presets.size());
}

bool KTAppleAudioComponent::hasFactoryPresets()
{
    return getFactoryPresetCount() != 0;
}

KTString* KTAppleAudioComponent::getFactoryPresetNameAtIndex(int32_t index)
{
    if (!_audioUnit)
        return nullptr;
    std::vector<PlatformAudioUnitPreset> presets;
    const int32_t error = _audioUnit->getFactoryPresets(&presets);
    if (error) {
        if (error != kPlatformAudioUnitErrInvalidProperty)
            KTLog("AudioUnitGetProperty(kAudioUnitProperty_FactoryPresets) failed. %i", error);
        return nullptr;
    }
    if (index < 0 || size_t(index) >= presets.size())
        return nullptr;
    return KTString::createWithCString(presets[size_t(index)].name.c_str());
}

int32_t KTAppleAudioComponent::getCurrentFactoryPresetIndex()
{
    if (!_audioUnit)
        return -1;
    std::vector<PlatformAudioUnitPreset> presets;
    int32_t error = _audioUnit->getFactoryPresets(&presets);
    if (error) {
        if (error != kPlatformAudioUnitErrInvalidProperty)
            KTLog("AudioUnitGetProperty(kAudioUnitProperty_FactoryPresets) failed. %i", error);
        return -1;
    }
    PlatformAudioUnitPreset current;
    error = _audioUnit->getCurrentPreset(&current);
    if (error) {
        KTLog("AudioUnitGetProperty(kAudioUnitProperty_CurrentPreset) failed. %i", error);
        return -1;
    }
    // Matched by preset number, because numbers need not equal positions: with presets numbered
    // 10, 20 and 30, a current number of 20 gives index 1. A preset that is not in the list, such
    // as the user preset set by getParameterState, gives -1.
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].number == current.number)
            return int32_t(i);
    return -1;
}

void KTAppleAudioComponent::setCurrentFactoryPresetIndex(int32_t index)
{
    if (!_audioUnit)
        return;
    std::vector<PlatformAudioUnitPreset> presets;
    if (const int32_t error = _audioUnit->getFactoryPresets(&presets)) {
        KTLog("AudioUnitGetProperty(kAudioUnitProperty_FactoryPresets) failed. %i", error);
        return;
    }
    if (index < 0 || size_t(index) >= presets.size())
        return;
    // The index is a position in the unit's list; the unit is given the preset found there, with
    // its number and name.
    if (const int32_t error = _audioUnit->setCurrentPreset(presets[size_t(index)]))
        KTLog("AudioUnitSetProperty(kAudioUnitProperty_CurrentPreset) failed. %i", error);
}

KTData* KTAppleAudioComponent::getParameterState()
{
    if (!_audioUnit)
        return nullptr;
    PlatformAudioUnitPreset user;
    // A negative number marks a user preset. Selecting it first labels the saved state as the
    // user's settings and not as a factory preset. As a side effect the unit no longer reports a
    // factory preset as current, also after didStop, which calls this method.
    user.number = -1;
    user.name = "User Preset";
    if (const int32_t error = _audioUnit->setCurrentPreset(user)) {
        KTLog("KTAppleAudioComponent::getParameterState(): AudioUnitSetProperty(kAudioUnitProperty_CurrentPreset) failed. %i", error);
        return nullptr;
    }
    Platform::Value info;
    if (const int32_t error = _audioUnit->getClassInfo(&info)) {
        KTLog("KTAppleAudioComponent::getParameterState(): AudioUnitSetProperty(kAudioUnitProperty_ClassInfo) failed. %i", error);
        return nullptr;
    }
    KTData* data = nullptr;
    // Conversion may throw, and the exception is turned into a result here, so saving fails with a
    // log line and nil instead of unwinding into the caller. Information that is not a dictionary
    // ends the same way, with data still nil.
    KTException* failure = KTCatchException([&] {
        auto* dictionary = KTCast<KTDictionary>(info.getDictionary() ? KTObjectForPlatformValue(info) : nullptr);
        data = dictionary ? dictionary->getXMLData() : nullptr;
    });
    if (failure || !data) {
        KTLog("KTAppleAudioComponent::getParameterState(): CFPropertyListCreateXMLData() failed.");
        return nullptr;
    }
    // Missing state data is only logged: the dictionary may still hold what the unit needs, so it
    // is returned regardless.
    const Platform::Value::Data* stateData = stateDataOf(info);
    if (!stateData || stateData->empty())
        KTLog("KTAppleAudioComponent::getParameterState(): AU %s does not provide any generic state data.", getTitle()->getCString());
    return data;
}

void KTAppleAudioComponent::setParameterState(KTData* state)
{
    // Retained before the old state is given up, so passing the object already pending works. nil
    // drops the pending state and leaves the unit as it is.
    if (state)
        state->retain();
    if (_pendingState)
        _pendingState->autorelease();
    _pendingState = state;
    // A stopped unit is left alone because willRun re-initialises it and applies _pendingState
    // afterwards.
    if (_unitIsRunning && _pendingState)
        _setParameterState(_pendingState);
}

void KTAppleAudioComponent::_setParameterState(KTData* state)
{
    if (!_audioUnit)
        return;
    // Reverses getParameterState: XML to dictionary, then to a platform value through
    // valueForObject. Data that cannot be parsed is logged and the unit keeps its present
    // settings.
    KTDictionary* dictionary = state ? KTDictionary::createWithXMLData(state) : nullptr;
    if (!dictionary) {
        KTLog("KTAppleAudioComponent::setParameterState(): CFPropertyListCreateFromXMLData failed: %s",
            "the data is not a property list");
        return;
    }
    if (const int32_t error = _audioUnit->setClassInfo(valueForObject(dictionary))) {
        KTLog("KTAppleAudioComponent::setParameterState(): AudioUnitGetProperty(kAudioUnitProperty_ClassInfo) failed. %i", error);
        return;
    }
    // A new state can change any number of parameters without setParameterAtIndex being involved,
    // so listeners are notified for the whole unit instead of one ID.
    PlatformNotifyAudioUnitParameterListeners(_audioUnit, kPlatformAudioUnitAnyParameter);
}
