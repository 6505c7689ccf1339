#include "KTAudio/UserInterface/KTAudioUserInterfaceStartUp.h"

#include "KTAudio/UserInterface/Equalizers/KTAudioEqualizerGraphCtrl.h"
#include "KTAudio/UserInterface/Equalizers/KTAudioEqualizerGraphView.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTAudio/UserInterface/Preferences/KTAudioDevicePrefCtrl.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorController.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorPanel.h"
#include "KTAudio/UserInterface/Processors/KTGenericAudioParameterCtrl.h"
#include "KTAudio/UserInterface/Processors/KTGenericAudioProcessorCtrl.h"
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
    KTAudioMixerController::registerClasses();
    KTAudioEqualizerGraphView::getClassDescriptionOfClass();
    KTAudioEqualizerGraphCtrl::getClassDescriptionOfClass();
}
