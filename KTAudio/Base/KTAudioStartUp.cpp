#include "KTAudio/Base/KTAudioStartUp.h"

#include "KTAudio/Base/KTAudioBase.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"

#include <initializer_list>

void KTRegisterAudioClasses()
{
    KTRegisterRecordedClasses(1, 1);
    // The shared layout lists are made before any audio thread may ask.
    for (KTAudioChannelFormat format : {1, 2, 4, 6})
        KTAudioChannelLayoutsForChannelFormat(format);
}
