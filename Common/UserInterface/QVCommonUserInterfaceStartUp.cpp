#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"

#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorAUController.h"

void QVRegisterCommonUserInterfaceClasses()
{
    KTRegisterRecordedClasses(4, 4);
    // The audio layer's user interface has no start of its own: its classes
    // that only interface definitions name are linked and registered here.
    KTAudioProcessorAUController::getClassDescriptionOfClass();
    KTAudioUnitBoolParameterCtrl::getClassDescriptionOfClass();
    KTAudioUnitIndexParameterCtrl::getClassDescriptionOfClass();
    TZRepresentationTypes::registerStandardTypes();
}
