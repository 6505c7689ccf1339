#include "KTAudio/UserInterface/KTAudioUserInterfaceStartUp.h"

#include "KTAudio/UserInterface/Preferences/KTAudioDevicePrefCtrl.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorController.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorPanel.h"
#include "KTAudio/UserInterface/Processors/KTGenericAudioParameterCtrl.h"
#include "KTAudio/UserInterface/Processors/KTGenericAudioProcessorCtrl.h"
#include "KTAudio/UserInterface/Preferences/KTAudioClientDevicePrefCtrl.h"
#include "KTAudio/UserInterface/Preferences/KTAudioPlugInPrefCtrl.h"
#include "KTAudio/UserInterface/Preferences/KTAudioSampleFormatFormatter.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorAUController.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorVSTController.h"
#include "KTAudio/UserInterface/Processors/KTVstPlugInView.h"
#include "KTFoundation/Runtime/KTClassDescription.h"

void KTRegisterAudioUserInterfaceClasses()
{
    // Asking for each description both links the class into the program and
    // registers it.
    KTAudioProcessorController::getClassDescriptionOfClass();
    KTAudioProcessorPanel::getClassDescriptionOfClass();
    KTGenericAudioProcessorCtrl::getClassDescriptionOfClass();
    KTGenericDocumentView::getClassDescriptionOfClass();
    KTGenericAudioParameterCtrl::getClassDescriptionOfClass();
    KTGenericAudioFloatParameterCtrl::getClassDescriptionOfClass();
    KTGenericAudioBoolParameterCtrl::getClassDescriptionOfClass();
    KTGenericAudioIndexParameterCtrl::getClassDescriptionOfClass();
    KTAudioDevicePrefCtrl::getClassDescriptionOfClass();
    KTAudioSampleFormatFormatter::getClassDescriptionOfClass();
    KTAudioClientDevicePrefCtrl::getClassDescriptionOfClass();
    KTAudioPlugInPrefCtrl::getClassDescriptionOfClass();
    KTVstPlugInView::getClassDescriptionOfClass();
    KTAudioProcessorVSTController::getClassDescriptionOfClass();
    KTAudioProcessorAUController::getClassDescriptionOfClass();
    KTAudioUnitBoolParameterCtrl::getClassDescriptionOfClass();
    KTAudioUnitIndexParameterCtrl::getClassDescriptionOfClass();
}
