#include "KTAudio/Base/KTAudioStartUp.h"

#include "KTAudio/Base/KTAudioBase.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"

#include <initializer_list>
#include "KTAudio/Processors/KTAudioFileRecorder.h"

// Classes that only interface definitions and archives name (made by name
// through the registry, never named in code) are named here, so that every
// program that starts this layer links and registers them: the linker takes
// an object of a library only for a symbol some code uses.
void KTRegisterAudioClasses()
{
    KTRegisterRecordedClasses(1, 1);
    KTAudioFileRecorder::getClassDescriptionOfClass();
    // The shared layout lists are made before any audio thread may ask.
    for (KTAudioChannelFormat format : {1, 2, 4, 6})
        KTAudioChannelLayoutsForChannelFormat(format);
}
