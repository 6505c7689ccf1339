// OVInstrument: current program, tempo, voice mode, parameters with their
// key-zone modulation, the held-key table and the renderer guard.
#include "Orvo/Instrument/OVInstrument.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTThread.h"
#include "Orvo/Instrument/OVVoice.h"
#include "Orvo/Programs/OVProgram.h"

#include <cmath>
#include <cstring>

KT_IMPLEMENT_CLASS(OVInstrument, KTPolyMidiInstrument)

namespace {

constexpr int32_t kProgramChangedFlag = 9;
constexpr int32_t kPressedNotesChangedFlag = 10;

} // namespace

void OVInstrument::initObject()
{
    KTPolyMidiInstrument::initObject();
    setUsesSeparateVoiceBuffers(true);
    KTRef<OVProgram> program = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
    setCurrentProgram(program.get());
    std::memset(_pressedNotes, 0, sizeof _pressedNotes);
    _renderState.store(0, std::memory_order_release);
    for (float& value : _parameters)
        value = 0.0f;
}

void OVInstrument::releaseObjects()
{
    if (_currentProgram)
        _currentProgram->setInstrument(nullptr);
    KTReleaseAndClear(_currentProgram);
    KTPolyMidiInstrument::releaseObjects();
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
    if (_currentProgram)
        _currentProgram->setInstrument(nullptr);
    KTAssign(_currentProgram, program);
    program->setInstrument(this);
    program->updateSampleRateAndBufferSize();
    program->setTempo(_tempo);
    updateVoiceMode();
    setChangeFlag(kProgramChangedFlag, 1);
}

void OVInstrument::setTempo(double tempo)
{
    _tempo = tempo;
    if (_currentProgram)
        _currentProgram->setTempo(tempo);
}

OVVoiceMode OVInstrument::getVoiceMode() const
{
    return _currentProgram ? _currentProgram->getVoiceMode() : 0;
}

void OVInstrument::setVoiceMode(OVVoiceMode mode)
{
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
    default: break;
    }
}

//==============================================================================
// Parameters and their modulation

void OVInstrument::setParameterAtIndex(float value, int32_t index)
{
    if (index < 0 || index >= kParameterCount)
        return;
    _parameters[index] = value;
    setChangeFlag(index, 1);
}

float OVInstrument::getParameterAtIndex(int32_t index)
{
    return index >= 0 && index < kParameterCount ? _parameters[index] : 0.0f;
}

float OVInstrument::getCurrentVolumeModulationForKey(uint8_t key) const noexcept
{
    const int32_t mask = _currentProgram ? _currentProgram->getVolumeModulatorMaskForKey(key) : 0;
    float product = 1.0f;
    for (int32_t i = 0; i < kParameterCount; ++i)
        if (mask & (1 << i))
            product *= _parameters[i];
    return product;
}

float OVInstrument::getCurrentPanoramaModulationForKey(uint8_t key) const noexcept
{
    const int32_t mask = _currentProgram ? _currentProgram->getPanoramaModulatorMaskForKey(key) : 0;
    float sum = 0.0f;
    for (int32_t i = 0; i < kParameterCount; ++i)
        if (mask & (1 << i))
            sum += 2.0f * _parameters[i] - 1.0f;
    return sum;
}

float OVInstrument::getProductOfOctaveFactors(int32_t mask) const noexcept
{
    float product = 1.0f;
    for (int32_t i = 0; i < kParameterCount; ++i)
        if (mask & (1 << i))
            product = float(double(product) * std::exp2(2.0 * double(_parameters[i]) - 1.0));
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
    std::memset(_pressedNotes, 0, sizeof _pressedNotes);
    const int count = _voices ? _voices->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        auto* voice = static_cast<KTPolyMidiInstrumentVoice*>(_voices->getObjectAtIndex(i));
        if (voice->getNoteNumber() < KTPolyMidiInstrumentVoice::kFreeNote)
            _pressedNotes[voice->getNoteNumber()] = 1;
    }
    setChangeFlag(kPressedNotesChangedFlag, 1);
}

//==============================================================================
// Renderer guard

bool OVInstrument::beginRender() noexcept
{
    uint32_t idle = 0;
    return _renderState.compare_exchange_strong(idle, kRendering, std::memory_order_acq_rel, std::memory_order_acquire);
}

void OVInstrument::endRender() noexcept
{
    _renderState.fetch_and(~kRendering, std::memory_order_release);
}

void OVInstrument::beginEdit()
{
    if (_editDepth++ > 0)
        return;
    // A buffer lasts milliseconds at most; the audio thread never waits for
    // us, so yielding until it is done cannot stall it.
    for (;;) {
        uint32_t idle = 0;
        if (_renderState.compare_exchange_weak(idle, kHeldOff, std::memory_order_acq_rel, std::memory_order_acquire))
            return;
        KTThread::yieldToOtherThread();
    }
}

void OVInstrument::endEdit()
{
    KTAssert(_editDepth > 0);
    if (--_editDepth == 0)
        _renderState.fetch_and(~kHeldOff, std::memory_order_release);
}
