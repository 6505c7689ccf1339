/*
 * Puts the audio editors, panels, preference controllers and parameter controls into the class
 * registry, so that a lookup by class name can find them. One function does it in a flat run of
 * static calls, each made for its side effect alone: no result is kept and no call feeds the next.
 * It belongs to start-up, after the base registrations and before the first editor is looked up by
 * name.
 */
#include "KTAudio/UserInterface/KTAudioUserInterfaceStartUp.h"

#include "KTAudio/UserInterface/Equalizers/KTAudioEqualizerGraphCtrl.h"
#include "KTAudio/UserInterface/Equalizers/KTAudioEqualizerGraphView.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTAudio/UserInterface/Preferences/KTAudioDevicePrefCtrl.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorController.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorPanel.h"
#include "KTAudio/UserInterface/Processors/KTGenericAudioParameterCtrl.h"
#include "KTAudio/UserInterface/Processors/KTGenericAudioProcessorCtrl.h"
#include "KTAudio/UserInterface/Midi/KTMidiCtrlDevConfigCtrl.h"
#include "KTAudio/UserInterface/Midi/KTMidiDeviceConfigCtrl.h"
#include "KTAudio/UserInterface/Panels/KTSoundFileRegionPanel.h"
#include "KTAudio/UserInterface/Panels/KTSystemLoadPanel.h"
#include "KTAudio/UserInterface/Preferences/KTMidiDevicesPrefCtrl.h"
#include "KTAudio/UserInterface/Preferences/KTMidiPortPrefCtrl.h"
#include "KTAudio/UserInterface/Preferences/KTAudioClientDevicePrefCtrl.h"
#include "KTAudio/UserInterface/Preferences/KTAudioPlugInPrefCtrl.h"
#include "KTAudio/UserInterface/Preferences/KTAudioSampleFormatFormatter.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorAUController.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorVSTController.h"
#include "KTAudio/UserInterface/Processors/KTVstPlugInView.h"
#include "KTFoundation/Runtime/KTClassDescription.h"

// The list is kept by hand, so a class that has to be found by name alone needs its own line here
// and a header above that declares it.
void KTRegisterAudioUserInterfaceClasses()
{
    // Asking for each description both links the class into the program and
    // registers it.
    KTAudioProcessorController::getClassDescriptionOfClass();
    KTAudioProcessorPanel::getClassDescriptionOfClass();
    KTGenericAudioProcessorCtrl::getClassDescriptionOfClass();
    // No include above bears this class's name; its declaration arrives through one of the other
    // headers, so dropping an include that seems unused can break this line.
    KTGenericDocumentView::getClassDescriptionOfClass();
    KTGenericAudioParameterCtrl::getClassDescriptionOfClass();
    KTGenericAudioFloatParameterCtrl::getClassDescriptionOfClass();
    KTGenericAudioBoolParameterCtrl::getClassDescriptionOfClass();
    KTGenericAudioIndexParameterCtrl::getClassDescriptionOfClass();
    KTAudioDevicePrefCtrl::getClassDescriptionOfClass();
    KTMidiDeviceConfigCtrl::getClassDescriptionOfClass();
    KTMidiDeviceConfigCtrlPupUpButton::getClassDescriptionOfClass();
    KTMidiCtrlDevConfigCtrl::getClassDescriptionOfClass();
    KTMidiDevicesPrefCtrl::getClassDescriptionOfClass();
    KTMidiPortPrefCtrl::getClassDescriptionOfClass();
    KTSystemLoadPanel::getClassDescriptionOfClass();
    KTSoundFileRegionPanel::getClassDescriptionOfClass();
    // The mixer has a registration function of its own, so which classes it adds is decided there
    // and not in this list.
    KTAudioMixerController::registerClasses();
    KTAudioEqualizerGraphView::getClassDescriptionOfClass();
    KTAudioEqualizerGraphCtrl::getClassDescriptionOfClass();
    KTAudioSampleFormatFormatter::getClassDescriptionOfClass();
    KTAudioClientDevicePrefCtrl::getClassDescriptionOfClass();
    KTAudioPlugInPrefCtrl::getClassDescriptionOfClass();
    KTVstPlugInView::getClassDescriptionOfClass();
    // Neither plug-in controller stands under a platform condition, so both classes must compile
    // and link wherever this function does.
    KTAudioProcessorVSTController::getClassDescriptionOfClass();
    KTAudioProcessorAUController::getClassDescriptionOfClass();
    KTAudioUnitBoolParameterCtrl::getClassDescriptionOfClass();
    KTAudioUnitIndexParameterCtrl::getClassDescriptionOfClass();
}
