// QVSetupAssistant: the dialog that lets the user choose the audio device
// the first time the family application starts. It lists the devices, tries
// the chosen one and remembers it ("KTDefaultAudioDeviceName"); unchecking
// its switch keeps it from coming back ("QVSetupAssistantShouldBeSkipped").
// The window, its three outlets and the OK button ("performOK") come from
// the interface definition "QVSetupAssistant".
//
//     KTRef<QVSetupAssistant> assistant = KTRef<QVSetupAssistant>::adopt(KTNewObject<QVSetupAssistant>());
//     assistant->runModal();   // returns once a device works or the window closed
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTPopUpButton;
class KTSwitchButton;
class KTTextView;

class QVSetupAssistant : public KTWindowController {
    KT_DECLARE_CLASS(QVSetupAssistant)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;

    // Loads the definition; raises when the device pop-up or the text view
    // is not connected.
    void makeWindow() override;
    void handleAction(KTAction* action) override;
    // Closing the dialog ends its modal loop; the device in use stays.
    void windowDidClose() override;

    // Shows the dialog unless it was switched off; without any audio device
    // the user is told so and the process ends.
    virtual int runModal();
    // Makes the chosen device the default device; false when it cannot run.
    bool testChoosenDevice();

    KTPopUpButton* getDevicePopUp() const { return _devicePopUp; }
    KTSwitchButton* getAskSwitch() const { return _askSwitch; }
    KTTextView* getInfoTextView() const { return _infoTextView; }

private:
    void performOK();

    KTPopUpButton* _devicePopUp = nullptr;
    KTSwitchButton* _askSwitch = nullptr;
    KTTextView* _infoTextView = nullptr;
};

KTObject* _KTNew_QVSetupAssistant();
