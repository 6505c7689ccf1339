// The first-run audio set-up dialog: listing, trying and remembering the device.
#include "Common/UserInterface/Panels/QVSetupAssistant.h"

#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Runs a modal dialog in which the user picks an audio device, tries that device when OK is
// pressed and stores the choice in the preferences. runModal decides whether the dialog is needed,
// fills the pop-up and starts the modal loop. performOK ends the loop only after testChoosenDevice
// succeeds, while windowDidClose ends it when the window closes in another way. The controls are
// not created in code but come with the window definition that makeWindow loads.
KT_IMPLEMENT_CLASS_WITH_SETUP(QVSetupAssistant, KTWindowController, QVSetupAssistant::setUpClassDescription)

namespace {
KTString* setupAssistantText(const char* text) { return KTLocale::getUserLocalizedCString(text, "SetupAssistant"); }

// The text is also the key for its lookup in the "SetupAssistant" table, so a change of wording
// here has to be made to the key there too.
constexpr const char* kExplanation = "Please choose the audio device to play through. It is tried at once; "
                                    "you can choose another one later in the preferences.";

// runModal reads this key and performOK writes it.
KTString* skipKey() { return KTSTR("QVSetupAssistantShouldBeSkipped"); }
} // namespace

// Describes the three control members by name and class. makeWindow relies on them being filled by
// the loading of the window, as no code here assigns them.
void QVSetupAssistant::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, QVSetupAssistant, _devicePopUp, "KTPopUpButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVSetupAssistant, _askSwitch, "KTSwitchButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVSetupAssistant, _infoTextView, "KTTextView", false)->setSourceOwnsDestination(false);
}

void QVSetupAssistant::releaseObjects()
{
    KTReleaseAndClear(_devicePopUp);
    KTReleaseAndClear(_askSwitch);
    KTReleaseAndClear(_infoTextView);
    KTWindowController::releaseObjects();
}

void QVSetupAssistant::makeWindow()
{
    loadWindowWithName(KTSTR("QVSetupAssistant"));
    // The pop-up and the text view must be in the definition. The switch is optional, so each use
    // of _askSwitch tests it for null.
    KTAssert(_devicePopUp);
    KTAssert(_infoTextView);
    _infoTextView->setHorizontallyResizable(false);
    _infoTextView->setVerticallyResizable(false);
    // Definitions carry no text view contents: the explanation comes from
    // the dialog's locale table unless the view already has one.
    KTString* shown = _infoTextView->getString();
    if (!shown || shown->getLength() == 0)
        _infoTextView->setString(setupAssistantText(kExplanation));
}

int QVSetupAssistant::runModal()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    // Asked before the devices are listed, so a user who turned the question off gets neither the
    // dialog nor the alert about missing devices.
    if (preferences && preferences->getBoolValueForKey(skipKey()))
        return 0;
    KTList* names = KTAudioDevice::getDeviceNames();
    if (!names || names->getCount() == 0) {
        KTRunAlertPanel(KTSTR(""),
            setupAssistantText("No proper audio device found. Please quit all other applications before running Harmova or update your audio card drivers."),
            setupAssistantText("Quit"), nullptr, nullptr);
        // Without a device the application ends after the alert; the pop-up is never filled with
        // an empty list.
        KTExit();
        return 0;
    }
    if (!getWindow())
        makeWindow();
    // The items follow the order of the device names. testChoosenDevice uses the same position in
    // the list from getDevices, so both lists must be in the same order.
    _devicePopUp->setItemTitles(names);
    _devicePopUp->setIntValue(0);
    // Set anew for each run: on means that the dialog will be shown again next time.
    if (_askSwitch)
        _askSwitch->setIntValue(1);
    orderWindowFront();
    getWindow()->center();
    KTApplication* application = KTApplication::getApplication();
    return application ? application->runModalForWindow(getWindow()) : 0;
}

bool QVSetupAssistant::testChoosenDevice()
{
    KTList* devices = KTAudioDevice::getDevices();
    // Without a pop-up the index is -1, which counts as a failed test, as does an index beyond the
    // current device list.
    const int index = _devicePopUp ? _devicePopUp->getIntValue() : -1;
    if (!devices || index < 0 || index >= devices->getCount())
        return false;
    return KTAudioDevice::tryToSetDefaultDevice(static_cast<KTAudioDevice*>(devices->getObjectAtIndex(index)));
}

void QVSetupAssistant::performOK()
{
    // The test comes before anything is stored. A device that fails leaves the preferences as they
    // are and the dialog open for another choice.
    if (!testChoosenDevice()) {
        KTRunAlertPanel(KTSTR(""),
            setupAssistantText("This audio device does not work properly. Please quit all other applications before running Harmova or choose a different device."),
            nullptr, nullptr, nullptr);
        return;
    }
    KTList* names = KTAudioDevice::getDeviceNames();
    const int index = _devicePopUp->getIntValue();
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences()) {
        // The name is stored, not the position, which could mean another device once the list
        // changes.
        if (names && index >= 0 && index < names->getCount())
            preferences->setObjectForKey(names->getObjectAtIndex(index), KTSTR("KTDefaultAudioDeviceName"));
        // Only a switch turned off writes the key, and then runModal returns 0 from the next time
        // on. A switch left on writes nothing.
        if (_askSwitch && _askSwitch->getIntValue() == 0)
            preferences->setObjectForKey(KTNumber::createWithBoolValue(true), skipKey());
    }
    KTApplication* application = KTApplication::getApplication();
    if (application && application->getModalWindow())
        application->stopModal();
    closeWindow();
}

void QVSetupAssistant::handleAction(KTAction* action)
{
    KTString* name = action->getName();
    if (name && name->isEqualToCString("performOK"))
        performOK();
    else
        KTViewController::handleAction(action);
}

// Closing the window without OK tries and stores no device, but the modal loop must still end
// here, or runModal would keep waiting for a window that is gone.
void QVSetupAssistant::windowDidClose()
{
    KTApplication* application = KTApplication::getApplication();
    if (application && application->getModalWindow())
        application->stopModal();
    KTWindowController::windowDidClose();
}
