// OVInstrument: set-up, program, tempo, voice mode, parameters with their
// key-zone modulation and state, notes, the held-key table, rendering with
// the limiter, and the renderer guard.
#include "Orvo/Instrument/OVInstrument.h"

#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTAudio/Processors/KTSimpleLimiter.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Orvo/Instrument/OVAuxVoice.h"
#include "Orvo/Instrument/OVVoice.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Drives the sound of the current program: note events claim pool voices, each buffer renders
// those voices, mixes in the preview and ends with gain and limiter. Three things are shared
// between threads: relaxed single values (parameters, tempo, key table), an event queue that
// carries main-thread key releases to the audio thread, and one atomic word that holds two flags
// and a buffer count. A program swap holds that word's edit flag while it ends voices and
// exchanges pointers. Note-ons arriving meanwhile are queued and started at the head of the next
// rendered buffer.
KT_IMPLEMENT_CLASS(OVInstrument, KTPolyMidiInstrument)

namespace {

// A bus of n channels counts as n.
int channelCountOfFormat(KTAudioChannelFormat format)
{
    // A plain format's value is itself its channel count, so stereo gives 2, and
    // KTAudioChannelFormatBus + 16 gives 16.
    return format >= KTAudioChannelFormatBus ? format - KTAudioChannelFormatBus : format;
}

// Lowers the in-render flag however the buffer ends.
class RenderScope {
public:
    // Construct it only after beginRender has answered true: endRender subtracts a flag that must
    // be up, and without it the sum would corrupt the flags and the count.
    explicit RenderScope(OVInstrument* instrument) noexcept : _instrument(instrument) {}
    ~RenderScope() { _instrument->endRender(); }
    RenderScope(const RenderScope&) = delete;
    RenderScope& operator=(const RenderScope&) = delete;

private:
    OVInstrument* _instrument;
};

} // namespace

void OVInstrument::initObject()
{
    KTPolyMidiInstrument::initObject();
    setUsesSeparateVoiceBuffers(true);
    KTRef<OVProgram> program = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
    // The pool is still empty and there is no previous program, so the swap has nothing to end.
    // The instrument takes its own reference here; the local one goes when this function returns.
    setCurrentProgram(program.get());
    _auxVoice = KTNewObject<OVAuxVoice>();
    _auxVoice->setInstrument(this);
    std::memset(_pressedNotes, 0, sizeof _pressedNotes);
    _lastPressedNote = kNoNote;
    _currentHostTempo = 120.0;
    // The hold taken inside setCurrentProgram has ended by now, so this reset wipes out no flag
    // that is still in use.
    _renderState.store(0);
    for (float& value : _parameters)
        value = 0.0f;
}

void OVInstrument::releaseObjects()
{
    // Stopping runs through the voices, which go below.
    if (_isRunning)
        stop();
    if (_auxVoice) {
        // Stopping the preview puts back the program gain it saved, so this comes while the voice
        // still has its instrument and the instrument its program.
        _auxVoice->stopArrangment();
        _auxVoice->setInstrument(nullptr);
    }
    KTReleaseAndClear(_auxVoice);
    if (_currentProgram)
        _currentProgram->setInstrument(nullptr);
    KTReleaseAndClear(_currentProgram);
    // The table does not retain its voices, so it is emptied before the base releases its objects
    // and could leave the pointers dangling.
    _poolVoices.clear();
    KTPolyMidiInstrument::releaseObjects();
}

//==============================================================================
// Audio processor

void OVInstrument::willRun()
{
    if (_auxVoice) {
        // The preview voice is stopped before its rate, buffer size and formats change, and run
        // again once they are all set.
        _auxVoice->stop();
        _auxVoice->setSampleRate(_sampleRate);
        _auxVoice->setSampleFramesPerCycle(_sampleFramesPerCycle);
        _auxVoice->setInputChannelFormat(KTAudioChannelFormatNone);
        _auxVoice->setOutputChannelFormat(_outputChannelFormat);
        _auxVoice->run();
    }
    if (_currentProgram)
        _currentProgram->updateSampleRateAndBufferSize();
    KTPolyMidiInstrument::willRun();
}

void OVInstrument::didStop()
{
    KTPolyMidiInstrument::didStop();
    if (_auxVoice)
        _auxVoice->stop();
}

bool OVInstrument::supportsChannelFormats(KTAudioChannelFormat input, KTAudioChannelFormat output)
{
    const int outputs = channelCountOfFormat(output);
    // The input must count as zero channels. A bus of 2 is accepted like plain stereo, since only
    // the counts are compared.
    return channelCountOfFormat(input) == 0 && (outputs == 1 || outputs == 2 || outputs == 16);
}

KTString* OVInstrument::getTitle() { return KTSTR("ZephraInstrument"); }

KTString* OVInstrument::getControllerClassname() { return KTSTR("OVProcessorController"); }

KTList* OVInstrument::getOutputChannelLayout()
{
    if (getOutputChannelCount() != 16)
        return KTPolyMidiInstrument::getOutputChannelLayout();
    KTList* pairs = KTNewObject<KTList>();
    pairs->autorelease();
    for (int pair = 0; pair < 8; ++pair) {
        KTDictionary* layout = KTDictionary::create();
        // Channels are numbered from 1: pair 3 gives 2 * 3 + 1 = 7 and 2 * 3 + 2 = 8, so "Zephra
        // 7-8".
        layout->setObjectForKey(KTString::createWithFormat("Zephra %d-%d", 2 * pair + 1, 2 * pair + 2), KTSTR("name"));
        layout->setObjectForKey(KTNumber::createWithIntValue(KTAudioChannelFormatStereo), KTSTR("channelFormat"));
        pairs->addObject(layout);
    }
    return pairs;
}

void OVInstrument::init()
{
    KTPolyMidiInstrument::init();
    // Cleared first so that a repeated init does not list voices twice. The copy is taken before
    // any note has reordered the base's list, and without a list it stays empty.
    _poolVoices.clear();
    const int count = _voices ? _voices->getCount() : 0;
    for (int i = 0; i < count; ++i)
        if (OVVoice* voice = KTCast<OVVoice>(_voices->getObjectAtIndex(i)))
            _poolVoices.push_back(voice);
}

KTPolyMidiInstrumentVoice* OVInstrument::createVoice()
{
    OVVoice* voice = KTNewObject<OVVoice>();
    voice->autorelease();
    return voice;
}

//==============================================================================
// Program, tempo and voice mode

void OVInstrument::setCurrentProgram(OVProgram* program)
{
    KTAssert(program);
    // No buffer renders while the programs change: no voice is left playing
    // a mapping of the old program when it goes, and none renders the new
    // one before its mappings know the audio set-up.
    OVRenderHold hold(this);
    // Setting the program that is already current skips this block: its voices sound on and its
    // keys stay held, while the set-up, tempo and voice mode below are applied again.
    if (_currentProgram && _currentProgram != program) {
        endPoolVoices();
        _currentProgram->setInstrument(nullptr);
        // The voices are gone, but the key table still shows their keys. The note-offs queued here
        // clear those entries when the audio thread next takes its events.
        releaseHeldKeys();
    }
    // The old program may be freed here, so its voices must have ended and its link to the
    // instrument must be cut before this line.
    KTAssign(_currentProgram, program);
    program->setInstrument(this);
    program->updateSampleRateAndBufferSize();
    program->setTempo(getTempo());
    updateVoiceMode();
    setChangeFlag(kProgramChangedFlag, 1);
}

// Needs the renderer held off, since it walks the list that the audio thread reorders and changes
// the playing count that note-ons change.
void OVInstrument::endPoolVoices()
{
    const int count = _voices ? _voices->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        OVVoice* voice = KTCast<OVVoice>(_voices->getObjectAtIndex(i));
        if (!voice || !voice->isPlaying())
            continue;
        // The count covers voices that play and are not released, so isReleased is asked before
        // performStop changes the voice. With five voices sounding, two of them released, the
        // count goes from 3 to 0.
        if (!voice->isReleased() && _playingCount > 0)
            --_playingCount;
        voice->performStop();
    }
}

void OVInstrument::setTempo(double tempo)
{
    // Stored even without a program; setCurrentProgram hands the stored value to the next one.
    KTStoreRelaxed(_tempo, tempo);
    if (_currentProgram)
        _currentProgram->setTempo(tempo);
}

// The audio thread's counterpart of setTempo: the same stored value, but the program is told
// through its own render-thread call.
void OVInstrument::setTempoInRenderThread(double tempo) noexcept
{
    KTStoreRelaxed(_tempo, tempo);
    if (_currentProgram)
        _currentProgram->setTempoInRenderThread(tempo);
}

OVVoiceMode OVInstrument::getVoiceMode() const
{
    return _currentProgram ? _currentProgram->getVoiceMode() : 0;
}

void OVInstrument::setVoiceMode(OVVoiceMode mode)
{
    // The mode lives in the program. Without one nothing is stored, and the update below reads
    // mode 0 back and makes the instrument polyphonic.
    if (_currentProgram)
        _currentProgram->setVoiceMode(mode);
    updateVoiceMode();
}

void OVInstrument::updateVoiceMode()
{
    switch (getVoiceMode()) {
    case 0: setInstrumentVoiceMode(KTInstrumentVoiceModePolyphonic); break;
    case 1: setInstrumentVoiceMode(KTInstrumentVoiceModeMonophonic); break;
    case 2: KTNotImplemented("updateVoiceMode", __FILE__);
    // Any other value leaves the base's voice mode as it was.
    default: break;
    }
}

//==============================================================================
// Parameters and their modulation

void OVInstrument::setParameterAtIndex(float value, int32_t index)
{
    // The test guards the change flag as well as the array, because index serves for both: 9, for
    // instance, would raise the program-changed flag.
    if (index < 0 || index >= kParameterCount)
        return;
    // Hosts, automation and program files all land here.
    KTStoreRelaxed(_parameters[index], std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f));
    // Raised after the store and even when the value is the same as before. A value of 1.7 is
    // stored as 1; not-a-number is caught apart because clamp would pass it through.
    setChangeFlag(index, 1);
}

KTString* OVInstrument::getParameterTitleAtIndex(int32_t index)
{
    // Built once, on the first call, and kept for the life of the process. Index 0 is titled
    // "Zephra Parameter 1".
    static KTList* const titles = [] {
        KTList* list = KTNewObject<KTList>();
        for (int i = 1; i <= kParameterCount; ++i)
            list->addObject(KTString::createWithFormat("Zephra Parameter %i", i));
        return list;
    }();
    return index >= 0 && index < titles->getCount() ? static_cast<KTString*>(titles->getObjectAtIndex(index)) : nullptr;
}

//==============================================================================
// Parameter state

KTData* OVInstrument::getParameterState()
{
    if (!_currentProgram)
        return nullptr;
    KTList* values = KTNewObject<KTList>();
    values->autorelease();
    for (float value : _parameters)
        values->addObject(KTNumber::createWithFloatValue(value));
    // Asking for the state changes the program: the values are written into its user info,
    // replacing the list of an earlier call, so that one archive carries both. setLoadedProgram
    // reads them back under the same key.
    _currentProgram->getUserInfo()->setObjectForKey(values, KTSTR("indexedParameters"));
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    return archiver->getDataForRootObject(_currentProgram);
}

void OVInstrument::setParameterState(KTData* state)
{
    KTObject* root = nullptr;
    if (state) {
        KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
        root = unarchiver->getRootObjectForData(state);
    }
    OVProgram* program = KTCast<OVProgram>(root);
    if (!program) {
        KTLog("OVInstrument::setParameterState(): Not a OVProgram");
        return;
    }
    setLoadedProgram(program);
}

void OVInstrument::setLoadedProgram(OVProgram* program)
{
    KTAssert(program);
    // Keeps the program alive to the end of this function, whatever the calls below release,
    // because its user info is read after the swap.
    KTRef<OVProgram> keep = KTRef<OVProgram>::retain(program);
    program->initArrangementsAfterLoading();
    setCurrentProgram(program);
    KTDictionary* userInfo = program->getUserInfo();
    KTList* values = userInfo ? KTCast<KTList>(userInfo->getObjectForKey(KTSTR("indexedParameters"))) : nullptr;
    // A shorter list sets only what it has: with five entries, parameters 5 to 7 keep their
    // present values. Entries past the eighth are ignored, and one that is no number is skipped.
    const int count = values ? std::min(values->getCount(), int(kParameterCount)) : 0;
    for (int i = 0; i < count; ++i)
        if (KTNumber* number = KTCast<KTNumber>(values->getObjectAtIndex(i)))
            setParameterAtIndex(number->getFloatValue(), i);
}

float OVInstrument::getParameterAtIndex(int32_t index)
{
    return index >= 0 && index < kParameterCount ? KTLoadRelaxed(_parameters[index]) : 0.0f;
}

float OVInstrument::getCurrentVolumeModulationForKey(uint8_t key) const noexcept
{
    // Bit i of the mask stands for parameter i: mask 5 picks parameters 0 and 2, and values 0.5
    // and 0.8 give 0.4. No program means mask 0 and so a factor of 1.
    const int32_t mask = _currentProgram ? _currentProgram->getVolumeModulatorMaskForKey(key) : 0;
    float product = 1.0f;
    for (int32_t i = 0; i < kParameterCount; ++i)
        if (mask & (1 << i))
            product *= KTLoadRelaxed(_parameters[i]);
    return product;
}

float OVInstrument::getCurrentPanoramaModulationForKey(uint8_t key) const noexcept
{
    // A value of 0.5 is the centre and adds nothing. The sum is not clamped here: two parameters
    // at 1 and 0.75 give 1 + 0.5 = 1.5.
    const int32_t mask = _currentProgram ? _currentProgram->getPanoramaModulatorMaskForKey(key) : 0;
    float sum = 0.0f;
    for (int32_t i = 0; i < kParameterCount; ++i)
        if (mask & (1 << i))
            sum += 2.0f * KTLoadRelaxed(_parameters[i]) - 1.0f;
    return sum;
}

// Each parameter spans one octave down to one octave up: 0 gives 0.5, 0.5 gives 1 and 1 gives 2.
// With mask 3 and values 1 and 0.25 the result is 2 * 2^-0.5, about 1.414. The product is rounded
// to float after each factor, so the index order can affect the last bits.
float OVInstrument::getProductOfOctaveFactors(int32_t mask) const noexcept
{
    float product = 1.0f;
    for (int32_t i = 0; i < kParameterCount; ++i)
        if (mask & (1 << i))
            product = float(double(product) * std::exp2(2.0 * double(KTLoadRelaxed(_parameters[i])) - 1.0));
    return product;
}

float OVInstrument::getCurrentPitchModulationForKey(uint8_t key) const noexcept
{
    return getProductOfOctaveFactors(_currentProgram ? _currentProgram->getPitchModulatorMaskForKey(key) : 0);
}

float OVInstrument::getCurrentFormantModulationForKey(uint8_t key) const noexcept
{
    return getProductOfOctaveFactors(_currentProgram ? _currentProgram->getFormantModulatorMaskForKey(key) : 0);
}

//==============================================================================
// Keys

void OVInstrument::updatePressedNoteNumbers()
{
    // Collected apart and then stored entry by entry, so a reader never sees the table blank in
    // between. Only a voice's note number counts, not whether it was released, and two voices on
    // one key give one entry.
    uint8_t held[128] = {};
    const int count = _voices ? _voices->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        auto* voice = static_cast<KTPolyMidiInstrumentVoice*>(_voices->getObjectAtIndex(i));
        if (voice->getNoteNumber() < KTPolyMidiInstrumentVoice::kFreeNote)
            held[voice->getNoteNumber()] = 1;
    }
    for (int key = 0; key < 128; ++key)
        KTStoreRelaxed(_pressedNotes[key], held[key]);
    setChangeFlag(kPressedNotesChangedFlag, 1);
}

void OVInstrument::releaseKey(uint8_t key)
{
    if (key >= kNoNote || !KTLoadRelaxed(_pressedNotes[key]))
        return;
    // Going through the queue leaves the voice to the audio thread. The table entry stays 1 until
    // stopNote has handled the event, so a second call before then queues a second note-off.
    enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOffEvent(0, key, 0), 0));
}

void OVInstrument::releaseHeldKeys()
{
    for (int key = 0; key < 128; ++key)
        releaseKey(uint8_t(key));
}

//==============================================================================
// Notes (audio thread)

void OVInstrument::startVoiceForKey(uint8_t key, uint8_t velocity, int32_t sampleIndex)
{
    // Runs on the audio thread while it has the renderer, and keeps _playingCount equal to the
    // voices that play and are not released. If a released voice restarts with the count at 3, it
    // rises to 4 and falls back to 3 when the key has no phrase.
    if (KTPolyMidiInstrumentVoice* voice = getPlayingVoiceForNoteNumber(key)) {
        // The same voice starts again in its place; a released one counts again.
        if (voice->isReleased())
            ++_playingCount;
        static_cast<OVVoice*>(voice)->performStop();
        voice->startNote(key, velocity, sampleIndex);
        if (!voice->isPlaying() && _playingCount > 0)
            --_playingCount;
        return;
    }
    KTPolyMidiInstrumentVoice* voice = getFreeVoice();
    if (!voice) {
        // With no free voice, one is taken over. Its note leaves the count here unless its release
        // already took it out, so that the increment below does not count the voice twice.
        voice = getLeastAudibleVoice();
        if (!voice)
            return;
        if (voice->isPlaying() && !voice->isReleased() && _playingCount > 0)
            --_playingCount;
        static_cast<OVVoice*>(voice)->performStop();
    }
    // The end of the list is the place of the voice taken last. This reordering is why a table
    // index or list position must not be kept across notes.
    _voices->moveObjectAtIndexToEnd(_voices->getIndexOfObjectIdenticalTo(voice));
    voice->startNote(key, velocity, sampleIndex);
    // A key without a phrase leaves the voice free: it is not counted.
    if (voice->isPlaying())
        ++_playingCount;
}

void OVInstrument::startNote(KTMidiEvent* event, int32_t sampleIndex)
{
    const uint8_t key = event->getNoteNumber();
    if (key >= kNoNote)
        return;
    // The key is marked held before the guard is looked at, so it shows as pressed even while its
    // note has to wait.
    KTStoreRelaxed(_pressedNotes[key], uint8_t(1));
    KTStoreRelaxed(_lastPressedNote, key);
    setChangeFlag(kPressedNotesChangedFlag, 1);
    if (_renderHeldOff) {
        // An edit is changing what the voices read: the note waits a buffer.
        if (_pendingNoteCount == kPendingNoteCapacity) {
            // When 32 notes wait, the oldest is dropped and the other 31 move down one place, so
            // the newest is the one kept.
            std::memmove(_pendingNotes, _pendingNotes + 1, sizeof(PendingNote) * (kPendingNoteCapacity - 1));
            --_pendingNoteCount;
        }
        // The position within the buffer is not kept, as startPendingNotes starts every waiting
        // note at sample 0.
        _pendingNotes[_pendingNoteCount++] = {key, event->getVelocity()};
        return;
    }
    startVoiceForKey(key, event->getVelocity(), sampleIndex);
}

void OVInstrument::stopNote(KTMidiEvent* event, int32_t sampleIndex)
{
    const uint8_t key = event->getNoteNumber();
    if (key >= kNoNote)
        return;
    bool wasPending = false;
    for (int i = _pendingNoteCount - 1; i >= 0 && !wasPending; --i)
        if (_pendingNotes[i].key == key) {
            // Closes the gap so the other notes keep their order: with three waiting and i = 1,
            // one entry moves down. The search runs from the newest, and only one note-on is taken
            // out per note-off.
            std::memmove(_pendingNotes + i, _pendingNotes + i + 1, sizeof(PendingNote) * size_t(_pendingNoteCount - i - 1));
            --_pendingNoteCount;
            wasPending = true;
        }
    // Marking a voice released touches only the voice, never what an edit changes.
    if (!wasPending)
        KTPolyMidiInstrument::stopNote(event, sampleIndex);
    // Only the key pressed last clears this. After C then E, letting C go keeps E; letting E go
    // gives kNoNote, not C, even if C is still down.
    if (KTLoadRelaxed(_lastPressedNote) == key)
        KTStoreRelaxed(_lastPressedNote, kNoNote);
    KTStoreRelaxed(_pressedNotes[key], uint8_t(0));
    setChangeFlag(kPressedNotesChangedFlag, 1);
}

// Call it only when beginRender has succeeded. Notes start in the order they arrived, and before
// the base processes the buffer, so they come ahead of that buffer's own events.
void OVInstrument::startPendingNotes()
{
    for (int i = 0; i < _pendingNoteCount; ++i)
        startVoiceForKey(_pendingNotes[i].key, _pendingNotes[i].velocity, 0);
    _pendingNoteCount = 0;
}

//==============================================================================
// Rendering (audio thread)

void OVInstrument::processSamples(float** input, float** output, int32_t frames)
{
    if (!beginRender()) {
        // An edit holds the renderer off: the events are taken (note-ons kept
        // for the next buffer) and the buffer is silent.
        _renderHeldOff = true;
        // The dispatch leads to startNote and stopNote, which read _renderHeldOff; the flag is
        // therefore up for exactly this call and no voice starts while an edit is under way.
        dispatchProcessorEvents();
        _renderHeldOff = false;
        const int channels = getOutputChannelCount();
        for (int c = 0; output && c < channels; ++c)
            if (output[c])
                std::memset(output[c], 0, size_t(frames) * sizeof(float));
        return;
    }
    RenderScope scope(this);
    if (_pendingNoteCount > 0)
        startPendingNotes();
    KTPolyMidiInstrument::processSamples(input, output, frames);
    // Leaves early when the instrument is not running or there is nothing to write to; scope still
    // ends the render.
    if (!_isRunning || !output)
        return;
    applyHostTempo();
    if (_auxVoice && _auxVoice->isRendered() && _auxVoice->isPlaying())
        if (float** buffers = _auxVoice->getVoiceBuffers()) {
            // The preview renders apart and is mixed in: its gain and
            // crossfades never touch the notes being played.
            KTAudioClearBuffers(reinterpret_cast<void**>(buffers), KTAudioSampleFormatFloat, frames, _outputChannelFormat);
            // Input and output are the same buffers, just cleared, so the voice starts from
            // silence rather than from its previous buffer.
            _auxVoice->processSamples(buffers, buffers, frames);
            KTAudioAddBuffersInPlace(output, buffers, KTAudioSampleFormatFloat, frames, _outputChannelFormat);
        }
    // Comes last, so the preview passes through the same gain and limiter as the notes, and the
    // limiter sees the full sum.
    applyGainAndLimiter(output, frames);
}

void OVInstrument::applyHostTempo() noexcept
{
    KTAudioTimeEnvironment* environment = getCurrentTimeEnvironment();
    if (!environment || !environment->isTempoValid() || !_currentProgram || !_currentProgram->autosyncsTempoToHost())
        return;
    const double tempo = environment->getTempo();
    // A host that reports no usable tempo is not followed.
    if (!(tempo > 0.0) || !std::isfinite(tempo) || tempo == KTLoadRelaxed(_currentHostTempo))
        return;
    // The new tempo is compared with the last one from the host, not with _tempo. A tempo set by
    // setTempo therefore lasts until the host reports a different value: at a steady 120, a set
    // tempo of 100 stays.
    KTStoreRelaxed(_currentHostTempo, tempo);
    setTempoInRenderThread(tempo);
    setChangeFlag(kHostTempoChangedFlag, 1);
}

void OVInstrument::applyGainAndLimiter(float** output, int32_t frames) noexcept
{
    const float gain = _currentProgram ? _currentProgram->getGainFloatValue() : OVProgram::kDefaultGain;
    const int channels = getOutputChannelCount();
    for (int c = 0; c < channels; ++c) {
        float* channel = output[c];
        if (!channel)
            continue;
        // Gain comes before the limiter: at gain 0.5 a sample of 1.6 becomes 0.8, below the knee,
        // and passes unchanged, while at gain 1 it would be limited.
        for (int32_t i = 0; i < frames; ++i)
            channel[i] = KTSimpleLimiter::getLimitedValue(gain * channel[i], kLimiterKnee, 1.0f);
    }
}

//==============================================================================
// Renderer guard

// The guard's operations are sequentially consistent: a pointer the main
// thread stores before it reads the state is seen by every buffer that starts
// after that read (getRenderTicket).
bool OVInstrument::beginRender() noexcept
{
    // A failed exchange, spurious or because another thread changed the word, reloads state, and
    // the loop tests both flags again. An edit that begins between the load and the exchange is
    // thus noticed, and the buffer is refused.
    uint64_t state = _renderState.load();
    while (!(state & (kRendering | kHeldOff)))
        if (_renderState.compare_exchange_weak(state, state | kRendering))
            return true;
    _silencedBufferCount.fetch_add(1, std::memory_order_relaxed);
    return false;
}

void OVInstrument::endRender() noexcept
{
    // Lowers the flag and counts the buffer in one step.
    _renderState.fetch_add((uint64_t(1) << kEpochShift) - kRendering);
}

void OVInstrument::beginEdit()
{
    // An inner hold returns at once, since the outermost one has already waited the buffer out.
    // The depth is a plain integer, so edits belong to one thread.
    if (_editDepth++ > 0)
        return;
    // Held off at once, no buffer starts any more; the one that renders now,
    // if any, is waited for. Waiting for a moment between two buffers
    // instead could take many buffers when they follow each other closely.
    // A buffer lasts milliseconds at most, and the audio thread never waits
    // for us, so yielding until it is done cannot stall it.
    _renderState.fetch_or(kHeldOff);
    while (_renderState.load() & kRendering)
        KTThread::yieldToOtherThread();
}

void OVInstrument::waitForRunningBuffer() const
{
    // Call it after the new pointer is stored. With 7 buffers done and one running the ticket is
    // 8, and the wait ends when that one finishes, even if another has started by then. With none
    // running the ticket is 7 and there is no wait.
    const uint64_t ticket = getRenderTicket();
    while (getRenderedBufferCount() < ticket)
        KTThread::yieldToOtherThread();
}

void OVInstrument::endEdit()
{
    KTAssert(_editDepth > 0);
    // Only the outermost end lets buffers start again: with two nested holds the first call leaves
    // the depth at 1 and the flag up. Clearing the one bit leaves the buffer count intact.
    if (--_editDepth == 0)
        _renderState.fetch_and(~kHeldOff);
}
