/*
 * Turns the queued events of a slice into calls on the note and parameter methods, which
 * subclasses override to make sound. processSamples() does nothing but run this dispatch, so an
 * override has to call dispatchProcessorEvents() itself. The note methods are empty here.
 */
#include "KTAudio/Instruments/KTMidiInstrument.h"

#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"

KT_IMPLEMENT_CLASS(KTMidiInstrument, KTAudioProcessor)

static constexpr uint8_t kAllSoundOffController = 120;
static constexpr uint8_t kAllNotesOffController = 123;

void KTMidiInstrument::dispatchProcessorEvents()
{
    evaluateParameterEvents();
    while (KTAudioProcessorEvent* event = getNextEvent()) {
        if (event->isParameterEvent()) {
            processParameterEvent(event);
            continue;
        }
        KTMidiEvent* midi = event->getMidiEvent();
        const int32_t sampleIndex = event->getSampleIndex();
        if (midi->indicatesNoteOn()) {
            // The sounding notes stop at the sample where the new one starts, and before
            // startNote(), or the new note would be stopped too.
            if (_voiceMode == KTInstrumentVoiceModeMonophonic)
                stopAllNotes(sampleIndex);
            startNote(midi, sampleIndex);
        } else if (midi->indicatesNoteOff()) {
            stopNote(midi, sampleIndex);
        } else if (midi->getStatus() == 0xB0
            && (midi->getControllerNumber() == kAllNotesOffController || midi->getControllerNumber() == kAllSoundOffController)) {
            // All sound off ends the notes as all notes off does: what a
            // source sends to silence everything never leaves a note sounding.
            stopAllNotes(sampleIndex);
        } else if (midi->getBytes()[0] < 0xF0) {
            // Lets channel messages through, such as pitch bend on channel 3 (0xE2), and drops
            // system messages such as clock (0xF8).
            processChannelStatusEvent(midi, sampleIndex);
        }
    }
}

void KTMidiInstrument::startNote(KTMidiEvent*, int32_t) {}

void KTMidiInstrument::stopNote(KTMidiEvent*, int32_t) {}

void KTMidiInstrument::stopAllNotes(int32_t) {}

void KTMidiInstrument::processChannelStatusEvent(KTMidiEvent*, int32_t) {}

void KTMidiInstrument::processParameterEvent(KTAudioProcessorEvent* event)
{
    // Applied directly, without using the event's sample index.
    setParameterAtIndex(event->getParameterValue(), event->getParameterIndex());
}

void KTMidiInstrument::processSamples(float**, float**, int32_t)
{
    dispatchProcessorEvents();
}
