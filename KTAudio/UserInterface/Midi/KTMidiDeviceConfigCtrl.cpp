/*
 * Holds the device being configured and one global pointer to the button whose menu ran last.
 * runMenu sets that pointer before the base class runs the menu, so an action sent from within it
 * already finds its button, and releaseObjects clears it only while it still names this button.
 */
#include "KTAudio/UserInterface/Midi/KTMidiDeviceConfigCtrl.h"

#include "KTAudio/Midi/KTMidiDevice.h"

KT_IMPLEMENT_CLASS(KTMidiDeviceConfigCtrl, KTWindowController)
KT_IMPLEMENT_CLASS(KTMidiDeviceConfigCtrlPupUpButton, KTPullDownButton)

void KTMidiDeviceConfigCtrl::releaseObjects()
{
    KTReleaseAndClear(_device);
    KTWindowController::releaseObjects();
}

void KTMidiDeviceConfigCtrl::setMidiDevice(KTMidiDevice* device) { KTAssign(_device, device); }

namespace {

// Not retained: a button clears it when it goes away.
KTMidiDeviceConfigCtrlPupUpButton* gCurrentButton = nullptr;

} // namespace

void KTMidiDeviceConfigCtrlPupUpButton::releaseObjects()
{
    if (gCurrentButton == this)
        gCurrentButton = nullptr;
    KTPullDownButton::releaseObjects();
}

void KTMidiDeviceConfigCtrlPupUpButton::runMenu()
{
    gCurrentButton = this;
    KTPullDownButton::runMenu();
}

KTMidiDeviceConfigCtrlPupUpButton* KTMidiDeviceConfigCtrlPupUpButton::getCurrentMidiDeviceConfigCtrlPupUpButton()
{
    return gCurrentButton;
}
