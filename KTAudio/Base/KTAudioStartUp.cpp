#include "KTAudio/Base/KTAudioStartUp.h"

#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Midi/KTMidiComponent.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Midi/KTMidiSender.h"
#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTFoundation/Runtime/KTClassDescription.h"

void KTRegisterAudioClasses()
{
    using Registration = KTClassDescription* (*)();
    static const Registration registrations[] = {
        &KTAudioTimeStamp::getClassDescriptionOfClass,
        &KTAudioTimeEnvironment::getClassDescriptionOfClass,
        &KTMidiEvent::getClassDescriptionOfClass,
        &KTMidiSystemExclusiveEvent::getClassDescriptionOfClass,
        &KTMidiEventPacket::getClassDescriptionOfClass,
        &KTMidiComponent::getClassDescriptionOfClass,
        &KTMidiConnection::getClassDescriptionOfClass,
        &KTMidiSender::getClassDescriptionOfClass,
        &KTAudioProcessor::getClassDescriptionOfClass,
        &KTAudioProcessorEvent::getClassDescriptionOfClass,
    };
    for (Registration registration : registrations)
        registration();
    // The shared layout lists are made before any audio thread may ask.
    for (KTAudioChannelFormat format : {1, 2, 4, 6})
        KTAudioChannelLayoutsForChannelFormat(format);
}
