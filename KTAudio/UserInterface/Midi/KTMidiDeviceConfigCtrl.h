// KTMidiDeviceConfigCtrl: the common base of the configuration windows of the
// user's MIDI devices. The MIDI devices page makes the controller of the class
// a device names (getControllerClassname), hands it the device and orders its
// window front; a plain device gets the base's empty window.
// KTMidiDeviceConfigCtrlPupUpButton: a pull-down button that remembers the
// last one whose menu ran, so that a window sharing one menu among several
// buttons knows, while handling the menu's action, where it was opened.
//
//     KTRef<KTMidiDeviceConfigCtrl> window = ...;   // by the device's class name
//     window->setMidiDevice(device);
//     window->orderWindowFront();
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTMidiDevice;

class KTMidiDeviceConfigCtrl : public KTWindowController {
    KT_DECLARE_CLASS(KTMidiDeviceConfigCtrl)
public:
    void releaseObjects() override;

    // Retained; nil lets go of the device.
    virtual void setMidiDevice(KTMidiDevice* device);
    KTMidiDevice* getMidiDevice() const { return _device; }

protected:
    KTMidiDevice* _device = nullptr;
};

class KTMidiDeviceConfigCtrlPupUpButton : public KTPullDownButton {
    KT_DECLARE_CLASS(KTMidiDeviceConfigCtrlPupUpButton)
public:
    // A button that goes away stops being the current one.
    void releaseObjects() override;
    // Becomes the current button, then runs the menu.
    void runMenu() override;
    // The button whose menu ran last (kept after the menu closes); nil when
    // none ran or that button is gone.
    static KTMidiDeviceConfigCtrlPupUpButton* getCurrentMidiDeviceConfigCtrlPupUpButton();
};

KTObject* _KTNew_KTMidiDeviceConfigCtrl();
KTObject* _KTNew_KTMidiDeviceConfigCtrlPupUpButton();
