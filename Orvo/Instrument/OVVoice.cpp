// OVVoice: the voice's instrument and key mapping.
#include "Orvo/Instrument/OVVoice.h"

#include "Orvo/Instrument/OVInstrument.h"

KT_IMPLEMENT_CLASS(OVVoice, KTPolyMidiInstrumentVoice)

OVInstrument* OVVoice::getInstrument() const
{
    return KTCast<OVInstrument>(_instrument);
}
