// The instrument panel's controller: its set-up and its model.
#include "Orvo/Panel/OVProcessorController.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Instrument/OVInstrument.h"

KT_IMPLEMENT_CLASS(OVProcessorController, KTAudioProcessorController)

void OVProcessorController::initObject()
{
    KTAudioProcessorController::initObject();
    _soundbanks = KTNewObject<KTList>();
}

void OVProcessorController::releaseObjects()
{
    KTLog("OVProcessorController::releaseObjects()");
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_soundbanks);
    KTAudioProcessorController::releaseObjects();
}

void OVProcessorController::makeView()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTString* colorName = preferences ? KTCast<KTString>(preferences->getObjectForKey(KTSTR("OVDefaultColorName"))) : nullptr;
    if (colorName)
        if (auto* application = KTCast<OVApplication>(KTApplication::getApplication()))
            application->setAppearanceColorName(colorName);
    loadViewWithName(KTSTR("Tivorn"));
}

OVInstrument* OVProcessorController::getInstrument() { return KTCast<OVInstrument>(getAudioProcessor()); }

OVProgram* OVProcessorController::getCurrentProgram()
{
    OVInstrument* instrument = getInstrument();
    return instrument ? instrument->getCurrentProgram() : nullptr;
}
