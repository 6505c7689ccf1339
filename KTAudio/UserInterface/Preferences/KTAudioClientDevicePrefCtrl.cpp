/*
 * Keeps three buffer settings for client audio devices and builds the preferences page that edits
 * them. The settings are process-wide: initWithPreferences loads them, the static getters read
 * them, and the page's pop-ups store them in memory and in the preferences through handleAction. A
 * new buffer size also goes straight to the default device, while count and preload are only
 * stored. The Reconnect button stops the device, reloads its driver if the device asks for it, and
 * restores the state it had before.
 */
#include "KTAudio/UserInterface/Preferences/KTAudioClientDevicePrefCtrl.h"

#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Devices/KTReWireAudioDevice.h"
#include "KTAudio/Devices/KTVstPipeAudioDevice.h"
#include "KTAudio/UserInterface/Preferences/KTAudioDevicePrefCtrl.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTView.h"

KT_IMPLEMENT_CLASS(KTAudioClientDevicePrefCtrl, KTPreferenceController)

namespace {

// Distance from the top of one row to the next; getSizeForSize depends on it.
constexpr float kRowStep = 28;

// One setting with its preferences key. A value of 0 means that none has been loaded or chosen,
// and readers then get defaultValue.
struct ClientValue {
    const char* key;
    int32_t defaultValue;
    int32_t value;
};

ClientValue gBufferSize = {"KTAudioClientDeviceBufferSize", 1024, 0};
ClientValue gBufferCount = {"KTAudioClientDeviceBufferCount", 8, 0};
ClientValue gBufferPreload = {"KTAudioClientDeviceBufferPreload", 2, 0};

// With nothing stored the buffer size reads as 1024; after 4096 is chosen it reads as 4096. A
// stored 0 counts as not set.
int32_t valueOrDefault(const ClientValue& value) { return value.value != 0 ? value.value : value.defaultValue; }

KTString* localized(const char* text) { return KTLocale::getUserLocalizedCString(text, "Audio"); }

// A list of constant strings, made once and kept for the process.
KTList* makeStrings(std::initializer_list<const char*> titles)
{
    KTList* list = KTNewObject<KTList>();
    for (const char* title : titles)
        list->addObject(KTString::createStaticWithConstCString(title));
    return list;
}

// The value a pop-up shows: the integer of its selected item's title.
int32_t selectedValueOf(KTPopUpButton* popUp)
{
    // The titles themselves carry the values: the item "2048" reads as 2048. Titles in the lists
    // below therefore have to stay plain numbers and must not be localized.
    KTString* title = popUp ? popUp->getStringValue() : nullptr;
    return title ? title->getIntValue() : 0;
}

void storeValue(ClientValue& value, int32_t newValue)
{
    // The value in memory changes even when there are no preferences to write to, so the getters
    // follow the choice at once.
    value.value = newValue;
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
        preferences->setObjectForKey(KTNumber::createWithIntValue(newValue), KTString::createWithCString(value.key));
}

} // namespace

_KTRect KTAudioClientDevicePrefCtrlLabelRectForControlRect(_KTRect control, float labelWidth)
{
    return KTLabelRectForControlRect(control, labelWidth);
}

//==============================================================================
// The class-wide values

void KTAudioClientDevicePrefCtrl::initWithPreferences()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (!preferences)
        return;
    for (ClientValue* value : {&gBufferSize, &gBufferCount, &gBufferPreload}) {
        KTString* key = KTString::createWithCString(value->key);
        // Only keys that are present overwrite a value. Without this test a missing key could
        // replace a value set earlier in the process.
        if (preferences->getObjectForKey(key))
            value->value = preferences->getIntValueForKey(key);
    }
}

int32_t KTAudioClientDevicePrefCtrl::getBufferSize() { return valueOrDefault(gBufferSize); }
int32_t KTAudioClientDevicePrefCtrl::getBufferCount() { return valueOrDefault(gBufferCount); }
int32_t KTAudioClientDevicePrefCtrl::getBufferPreload() { return valueOrDefault(gBufferPreload); }

KTList* KTAudioClientDevicePrefCtrl::getBufferSizeStrings()
{
    // The static local is made on the first call, and later calls return the same list, so callers
    // must not change or release it.
    static KTList* const strings = makeStrings({"512", "1024", "2048", "4096", "8192"});
    return strings;
}

KTList* KTAudioClientDevicePrefCtrl::getBufferCountStrings()
{
    static KTList* const strings = makeStrings({"8", "12", "16", "24"});
    return strings;
}

KTList* KTAudioClientDevicePrefCtrl::getBufferPreloadStrings()
{
    static KTList* const strings = makeStrings({"2", "3", "4", "5", "6"});
    return strings;
}

void KTAudioClientDevicePrefCtrl::_resetValues()
{
    // Clears only the values in memory, which brings the defaults back; stored preferences are
    // untouched and the next initWithPreferences reads them again.
    gBufferSize.value = 0;
    gBufferCount.value = 0;
    gBufferPreload.value = 0;
}

//==============================================================================
// The page

void KTAudioClientDevicePrefCtrl::releaseObjects()
{
    // The panel takes the controls out of its window first; here they are only let go.
    KTReleaseAndClear(_connectionLabel);
    KTReleaseAndClear(_reconnectButton);
    KTReleaseAndClear(_bufferSizePopUp);
    KTReleaseAndClear(_bufferSizeLabel);
    KTReleaseAndClear(_bufferCountPopUp);
    KTReleaseAndClear(_bufferCountLabel);
    KTReleaseAndClear(_bufferPreloadPopUp);
    KTReleaseAndClear(_bufferPreloadLabel);
    KTPreferenceController::releaseObjects();
}

void KTAudioClientDevicePrefCtrl::handleNotification(KTNotification* notification)
{
    KTPreferenceController::handleNotification(notification);
}

// Fits the four rows exactly: the last starts at 3 * 28 = 84 and is 20 high, which makes 104.
// Another row needs a larger height here.
_KTSize KTAudioClientDevicePrefCtrl::getSizeForSize(_KTSize offered) { return KTMakeSize(offered.width, 104); }

// Adds a pop-up with its label and hands both to the caller, who keeps them in members that are
// released later. Row 0 is the Reconnect line, so settings start at row 1.
KTPopUpButton* KTAudioClientDevicePrefCtrl::addRow(int row, _KTRect frame, KTList* items, const char* label, const char* action,
    KTLabel** labelOut)
{
    const float labelWidth = getPanel()->getLabelWidth();
    KTPopUpButton* popUp = KTNewObject<KTPopUpButton>();
    // The pop-up takes what the label column leaves, with a gap of 6: a frame 400 wide and labels
    // of 120 give an offset of 126 and a width of 274.
    const _KTRect popUpFrame = KTMakeRect(frame.x + labelWidth + 6, frame.y + kRowStep * float(row), frame.width - labelWidth - 6, 20);
    popUp->setFrame(popUpFrame);
    popUp->setAutoresizingMask(KTViewWidthSizable);
    popUp->setItemTitles(items);
    popUp->setActionName(KTString::createWithCString(action));
    // The page answers its own pop-ups, so the action name given here has to match one tested in
    // handleAction.
    popUp->setResponder(this);
    addControl(popUp);
    KTLabel* text = KTNewObject<KTLabel>();
    text->setStringValue(localized(label));
    text->setFrame(KTAudioClientDevicePrefCtrlLabelRectForControlRect(popUpFrame, labelWidth));
    addControl(text);
    *labelOut = text;
    return popUp;
}

void KTAudioClientDevicePrefCtrl::addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame)
{
    // Loads the stored values first, so that updateControls at the end shows them and not the
    // defaults.
    initWithPreferences();
    KTPreferenceController::addViewsToPreferencesController(panel, frame);
    KTAudioDevice* device = KTAudioDevice::_getDefaultDevice();
    // Without a default device the page gets none of these controls and their members stay null.
    if (!device)
        return;
    const float labelWidth = panel->getLabelWidth();

    _reconnectButton = KTNewObject<KTButton>();
    _reconnectButton->setFrame(KTMakeRect(frame.x + frame.width - labelWidth, frame.y, labelWidth, 20));
    _reconnectButton->setBorderStyle(5);
    _reconnectButton->setAutoresizingMask(KTViewWidthSizable);
    _reconnectButton->setTitle(localized("Reconnect"));
    _reconnectButton->setActionName(KTSTR("GReconnectClickedAction"));
    _reconnectButton->setResponder(this);
    addControl(_reconnectButton);

    _connectionLabel = KTNewObject<KTLabel>();
    _connectionLabel->setFrame(KTMakeRect(frame.x, frame.y, labelWidth, 20));
    _connectionLabel->setTextAlignment(1); // right-aligned
    KTString* connection = KTSTR("Connection I/O:");
    // The label follows the kind of device; any other kind keeps the general text.
    if (KTCast<KTVstPipeAudioDevice>(device))
        connection = localized("Bridge I/O:");
    else if (KTCast<KTReWireAudioDevice>(device))
        connection = localized("ReWire Client I/O:");
    _connectionLabel->setStringValue(connection);
    addControl(_connectionLabel);

    _bufferSizePopUp = addRow(1, frame, getBufferSizeStrings(), "Buffer Size:", "KTSelectBufferSizeAction", &_bufferSizeLabel);
    _bufferCountPopUp = addRow(2, frame, getBufferCountStrings(), "Buffer Count:", "KTSelectBufferCountAction", &_bufferCountLabel);
    _bufferPreloadPopUp =
        addRow(3, frame, getBufferPreloadStrings(), "Buffer Preload:", "KTSelectBufferPreloadAction", &_bufferPreloadLabel);
    // Comes after the rows are made, since it sets the pop-ups they created.
    updateControls();
}

void KTAudioClientDevicePrefCtrl::removeViewsFromPreferencesController()
{
    // Each member is cleared with its control, so a later addViewsToPreferencesController can make
    // new ones.
    removeAndClearControl(_reconnectButton);
    removeAndClearControl(_connectionLabel);
    removeAndClearControl(_bufferSizePopUp);
    removeAndClearControl(_bufferSizeLabel);
    removeAndClearControl(_bufferCountPopUp);
    removeAndClearControl(_bufferCountLabel);
    removeAndClearControl(_bufferPreloadPopUp);
    removeAndClearControl(_bufferPreloadLabel);
    KTPreferenceController::removeViewsFromPreferencesController();
}

void KTAudioClientDevicePrefCtrl::updateControls()
{
    // The pop-ups are null when the page was built without a device. Each shows the value in
    // effect, so with nothing stored they read 1024, 8 and 2.
    if (_bufferSizePopUp)
        _bufferSizePopUp->setStringValue(KTString::createWithFormat("%i", getBufferSize()));
    if (_bufferCountPopUp)
        _bufferCountPopUp->setStringValue(KTString::createWithFormat("%i", getBufferCount()));
    if (_bufferPreloadPopUp)
        _bufferPreloadPopUp->setStringValue(KTString::createWithFormat("%i", getBufferPreload()));
}

//==============================================================================
// Actions

void KTAudioClientDevicePrefCtrl::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (isNamed(name, "KTSelectBufferSizeAction")) {
        const int32_t size = selectedValueOf(_bufferSizePopUp);
        // No item chosen reads as 0, which is no size: nothing changes.
        if (size <= 0)
            return;
        // Stored before the device is told, and kept even when there is no device.
        storeValue(gBufferSize, size);
        if (KTAudioDevice* device = KTAudioDevice::_getDefaultDevice())
            device->setBufferSize(size);
    } else if (isNamed(name, "KTSelectBufferCountAction")) {
        // As with the size, a missing selection reads as 0 and leaves the stored count alone.
        if (const int32_t count = selectedValueOf(_bufferCountPopUp); count > 0)
            storeValue(gBufferCount, count);
    } else if (isNamed(name, "KTSelectBufferPreloadAction")) {
        if (const int32_t preload = selectedValueOf(_bufferPreloadPopUp); preload > 0)
            storeValue(gBufferPreload, preload);
    } else if (isNamed(name, "GReconnectClickedAction")) {
        reconnect();
    } else {
        KTPreferenceController::handleAction(action);
    }
}

void KTAudioClientDevicePrefCtrl::reconnect()
{
    KTAudioDevice* device = KTAudioDevice::_getDefaultDevice();
    if (!device)
        return;
    // Both states are noted before anything is stopped or unloaded, because afterwards the device
    // can no longer tell what it was doing.
    const bool wasRunning = device->isRunning();
    const bool wasLoaded = device->isDriverLoaded();
    if (wasRunning)
        device->stop();
    // A device that needs no reload keeps its driver and is only stopped and started again.
    const bool reloads = device->needsToBeReloadedAfterSettingBufferSize();
    if (device->isDriverLoaded() && reloads)
        device->unloadDriver();
    // Loads only what was loaded before; Reconnect does not bring up a driver that was not in use.
    if (wasLoaded && reloads)
        device->loadDriver();
    // Asks for the driver again because loading may have failed; the device then stays stopped.
    // One that was not running is not started.
    if (device->isDriverLoaded() && wasRunning)
        device->run();
}
