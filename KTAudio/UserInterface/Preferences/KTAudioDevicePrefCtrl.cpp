/*
 * Fills the page for the default audio device, keeps it in step with that device and applies what
 * the user picks. updateControls is the hub: it loads the driver when needed, then adds, refreshes
 * or removes the rows that depend on a loaded driver; showing the page, the configuration
 * notification and the device-changing actions all lead there. handleAction records what was
 * playing, loaded and running, stops the transport, carries out the action and then restores that
 * state on whichever device is the default by then. A null control member means that the control
 * is not shown, and the sample rate pop-up stands for the whole set of device rows.
 */
#include "KTAudio/UserInterface/Preferences/KTAudioDevicePrefCtrl.h"

#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Devices/KTAudioDirectIODevice.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTView.h"

KT_IMPLEMENT_CLASS(KTAudioDevicePrefCtrl, KTPreferenceController)

namespace {

constexpr float kRowStep = 8;
constexpr float kCheckBoxHeight = 16;

KTString* localized(const char* text) { return KTLocale::getUserLocalizedCString(text, "AudioPreferences"); }

KTString* configurationNotification() { return KTSTR("KTAudioDeviceDidChangeConfigurationNotification"); }

// The index of value in a list of numbers, -1 when absent.
int indexOfNumber(KTList* numbers, double value)
{
    // The comparison is exact, so a device value that differs from the listed one by a rounding
    // error counts as absent. A null list skips the loop and gives -1.
    for (int i = 0; numbers && i < numbers->getCount(); ++i)
        if (static_cast<KTNumber*>(numbers->getObjectAtIndex(i))->getDoubleValue() == value)
            return i;
    return -1;
}

// Fills the pop-up with the titles and selects the current index, the first
// item when current is not among them; an empty list selects nothing and logs.
void fillPopUp(KTPopUpButton* popUp, KTList* titles, int current, const char* emptyLog)
{
    // The titles go in first, so that the index set below refers to the new items and not to the
    // previous ones.
    popUp->setItemTitles(titles);
    if (titles->getCount() == 0) {
        popUp->setSelectedIndex(-1);
        KTLog("%s", emptyLog);
        return;
    }
    // Falling back to the first item changes the display only; the device keeps its value until
    // the user picks an item.
    popUp->setSelectedIndex(current >= 0 ? current : 0);
}

KTPreferences* preferences()
{
    KTPreferences* store = KTPreferences::getDefaultPreferences();
    // Callers use the result without a check of their own.
    KTAssert(store);
    return store;
}

void storeInt(int value, const char* key) { preferences()->setObjectForKey(KTNumber::createWithIntValue(value), KTString::createWithCString(key)); }

// The selected item of a pop-up that a device action reads.
int selectedIndexOf(KTPopUpButton* popUp)
{
    // The sample rate and buffer size actions use the result directly as an index, so a missing
    // pop-up or an empty selection stops here and not in a list access.
    KTAssert(popUp);
    const int index = popUp->getSelectedIndex();
    KTAssert(index >= 0 && index < popUp->getItemCount());
    return index;
}

} // namespace

_KTRect KTLabelRectForControlRect(_KTRect control, float labelWidth)
{
    // With a control at x 126 and a label width of 100, the label starts at 126 - 100 - 6 = 20 and
    // ends at 120, which leaves a gap of 6.
    return KTMakeRect(control.x - labelWidth - 6, control.y, labelWidth, control.height);
}

void KTAudioDevicePrefCtrl::releaseObjects()
{
    // The flag is shared with removeViewsFromPreferencesController, so the page unregisters once,
    // whichever of the two runs first.
    if (_isObserving) {
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
        _isObserving = false;
    }
    // The panel takes the controls out of its window first; here they are only let go.
    KTReleaseAndClear(_devicePopUp);
    KTReleaseAndClear(_deviceLabel);
    KTReleaseAndClear(_directIOButton);
    KTReleaseAndClear(_sampleRatePopUp);
    KTReleaseAndClear(_sampleRateLabel);
    KTReleaseAndClear(_bufferSizePopUp);
    KTReleaseAndClear(_bufferSizeLabel);
    KTReleaseAndClear(_inputCountPopUp);
    KTReleaseAndClear(_inputCountLabel);
    KTReleaseAndClear(_outputCountPopUp);
    KTReleaseAndClear(_outputCountLabel);
    KTReleaseAndClear(_mainOutputPopUp);
    KTReleaseAndClear(_mainOutputLabel);
    KTReleaseAndClear(_inputPopUp);
    KTReleaseAndClear(_inputLabel);
    KTReleaseAndClear(_ignoreUnderrunsBox);
    KTReleaseAndClear(_rateFormatter);
    KTReleaseAndClear(_sizeFormatter);
    KTPreferenceController::releaseObjects();
}

_KTSize KTAudioDevicePrefCtrl::getSizeForSize(_KTSize offered)
{
    // The step from 126 to 182 is two channel count rows of 28, each a pop-up 20 high plus
    // kRowStep. With both mixer rows as well the page asks for 182 + 28 + 28 = 238.
    float height = KTAudioDevice::isChannelLimitationEnabed() ? 182 : 126;
    if (_showsMixerDefaultOutput)
        height += 28;
    if (_showsMixerDefaultInput)
        height += 28;
    return KTMakeSize(offered.width, height);
}

//==============================================================================
// Adding and removing the page

KTPopUpButton* KTAudioDevicePrefCtrl::addPopUp(_KTRect frame, const char* label, const char* action, KTLabel** labelOut)
{
    KTPopUpButton* popUp = KTNewObject<KTPopUpButton>();
    popUp->setFrame(frame);
    popUp->setAutoresizingMask(KTViewWidthSizable);
    popUp->setActionName(KTString::createWithCString(action));
    popUp->setResponder(this);
    addControl(popUp);
    KTLabel* text = KTNewObject<KTLabel>();
    text->setStringValue(localized(label));
    // The panel is read without a null check, so rows can be added only while the page belongs to
    // one.
    text->setFrame(KTLabelRectForControlRect(frame, getPanel()->getLabelWidth()));
    addControl(text);
    *labelOut = text;
    return popUp;
}

void KTAudioDevicePrefCtrl::addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame)
{
    // The base class goes first because addPopUp below already reads the panel through getPanel().
    // When there is no default device the method ends after this call: the members stay null,
    // nothing is observed and updateControls returns at once.
    KTPreferenceController::addViewsToPreferencesController(panel, frame);
    if (!KTAudioDevice::_getDefaultDevice())
        return;
    const float labelWidth = panel->getLabelWidth();
    _devicePopUp = addPopUp(KTMakeRect(frame.x + labelWidth + 6, frame.y, frame.width - labelWidth - 6, 20), "Device Driver:",
        "KTChooseDefaultAudioDeviceAction", &_deviceLabel);
    // The names are filled in here only; updateControls just moves the selection.
    _devicePopUp->setItemTitles(KTAudioDevice::getDeviceNames());
    // Registering waits until the pop-up exists, because handleNotification refreshes only when it
    // is there.
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, configurationNotification(), nullptr);
    _isObserving = true;
    updateControls();
}

void KTAudioDevicePrefCtrl::removeViewsFromPreferencesController()
{
    // Observing ends before the controls go, so that no configuration notification can refresh a
    // page that is half taken down.
    if (_isObserving) {
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
        _isObserving = false;
    }
    removeAndClear(_devicePopUp);
    removeAndClear(_deviceLabel);
    removeDirectIOButton();
    removeDeviceRows();
    KTPreferenceController::removeViewsFromPreferencesController();
}

//==============================================================================
// Refreshing

void KTAudioDevicePrefCtrl::handleNotification(KTNotification* notification)
{
    // While the page is not shown, this notification goes to the base class like any other.
    if (notification->getName()->isEqualTo(configurationNotification()) && _devicePopUp)
        updateControls();
    else
        KTPreferenceController::handleNotification(notification);
}

void KTAudioDevicePrefCtrl::updateControls()
{
    if (!_devicePopUp)
        return;
    KTAudioDevice* device = KTAudioDevice::_getDefaultDevice();
    // The outcome of loading is not read here; the isDriverLoaded test further down decides
    // whether the device rows appear.
    if (device && !device->isDriverLoaded())
        device->loadDriver();
    if (_devicePopUp->getItemCount() > 0) {
        // The titles came from getDeviceNames and the index comes from getDevices, so both lists
        // must keep the same order. handleAction relies on the same match when it turns the
        // selected index back into a device.
        _devicePopUp->setSelectedIndex(device ? KTAudioDevice::getDevices()->getIndexOfObjectIdenticalTo(device) : -1);
    } else {
        _devicePopUp->setSelectedIndex(-1);
        KTLog("KTAudioDevicePrefCtrl: No device available");
    }
    if (device && device->isDriverLoaded()) {
        // The device rows are added and removed as a set, so this one pointer tells whether they
        // exist. addDeviceRows ends with a refresh of its own, hence the either-or.
        if (!_sampleRatePopUp)
            addDeviceRows();
        else
            updateControlsForDefaultDevice();
    } else {
        // Without a loaded driver only the device pop-up stays, so the user can still choose
        // another device.
        removeDeviceRows();
    }

    const bool wantsDirectIO = device && KTAudioDevice::isHighEndHardwareSupportEnabled() && KTCast<KTAudioDirectIODevice>(device);
    // The test for an existing button keeps repeated refreshes from adding a second one.
    if (wantsDirectIO && !_directIOButton) {
        const _KTRect d = _devicePopUp->getFrame();
        _directIOButton = KTNewObject<KTButton>();
        // The button takes the line directly below the device pop-up. addDeviceRows leaves that
        // line free in every case, so the button can come and go without moving the other rows.
        _directIOButton->setFrame(KTMakeRect(d.x, d.y + d.height + kRowStep, d.width, d.height));
        _directIOButton->setBorderStyle(5);
        _directIOButton->setTitle(localized("Configure DirectIO"));
        _directIOButton->setAutoresizingMask(KTViewWidthSizable);
        _directIOButton->setActionName(KTSTR("KTDirectIOConfigAction"));
        _directIOButton->setResponder(this);
        addControl(_directIOButton);
    } else if (!wantsDirectIO) {
        removeDirectIOButton();
    }
}

void KTAudioDevicePrefCtrl::removeDirectIOButton() { removeAndClear(_directIOButton); }

void KTAudioDevicePrefCtrl::addDeviceRows()
{
    KTAudioDevice* device = KTAudioDevice::_getDefaultDevice();
    // These conditions hold when updateControls calls. A second call while the rows are shown
    // would overwrite the members and lose the controls they hold.
    KTAssert(_devicePopUp);
    KTAssert(!_sampleRatePopUp);
    KTAssert(device && device->isDriverLoaded());
    _rateFormatter = KTNewObject<KTNumberFormatter>();
    _rateFormatter->setUnitString(KTSTR("kHz"));
    _rateFormatter->setPrecision(3);
    // This formatter works both ways: it writes the buffer size titles, and handleAction uses it
    // to read the chosen title back into a number.
    _sizeFormatter = KTNewObject<KTNumberFormatter>();
    _sizeFormatter->setUnitString(KTSTR("Samples"));
    _sizeFormatter->setPrecision(0);

    const _KTRect d = _devicePopUp->getFrame();
    const float step = d.height + kRowStep;
    // The line below the device pop-up is the DirectIO button's.
    float y = d.y + 2 * step;
    // Hands out the frame at y and moves on, so rows that are left out leave no gap. With the
    // device pop-up at y 10 and 20 high, the step is 28: the sample rate is at 66, the buffer size
    // at 94 and the check box at 122, or at 178 when the two channel count rows come between.
    auto nextRow = [&] {
        const _KTRect frame = KTMakeRect(d.x, y, d.width, d.height);
        y += step;
        return frame;
    };
    _sampleRatePopUp = addPopUp(nextRow(), "Sample Rate:", "KTSelectSampleRateAction", &_sampleRateLabel);
    _bufferSizePopUp = addPopUp(nextRow(), "Buffer Size:", "KTSelectBufferSizeAction", &_bufferSizeLabel);
    if (KTAudioDevice::isChannelLimitationEnabed()) {
        _inputCountPopUp = addPopUp(nextRow(), "Inputs:", "KTSelectInputChannelCountAction", &_inputCountLabel);
        _outputCountPopUp = addPopUp(nextRow(), "Outputs:", "KTSelectOutputChannelCountAction", &_outputCountLabel);
    }
    if (_showsMixerDefaultOutput) {
        _mainOutputPopUp = addPopUp(nextRow(), "Output:", "KTSelectOutputAction", &_mainOutputLabel);
        // A first showing stores channel 0 explicitly. The refresh below selects an item only when
        // the key is present, so without this the new pop-up would get its titles but no selection
        // from the page.
        if (!preferences()->getObjectForKey(KTSTR("KTAudioMixerDefaultMainOut")))
            storeInt(0, "KTAudioMixerDefaultMainOut");
    }
    if (_showsMixerDefaultInput) {
        _inputPopUp = addPopUp(nextRow(), "Input:", "KTSelectInputAction", &_inputLabel);
        if (!preferences()->getObjectForKey(KTSTR("KTAudioMixerDefaultInput")))
            storeInt(0, "KTAudioMixerDefaultInput");
    }
    _ignoreUnderrunsBox = KTNewObject<KTSwitchButton>();
    _ignoreUnderrunsBox->setFrame(KTMakeRect(d.x, y, d.width, kCheckBoxHeight));
    _ignoreUnderrunsBox->setTitle(localized("Ignore buffer underruns"));
    _ignoreUnderrunsBox->setActionName(KTSTR("KTChangeIgnoreBufferUnderrunsAction"));
    _ignoreUnderrunsBox->setResponder(this);
    addControl(_ignoreUnderrunsBox);
    // This comes last because the refresh uses the sample rate and buffer size pop-ups, both
    // formatters and the check box without null checks.
    updateControlsForDefaultDevice();
}

void KTAudioDevicePrefCtrl::removeDeviceRows()
{
    // updateControls also calls this when no rows were ever added, so every member may be null
    // here. Clearing _sampleRatePopUp is what lets the rows be added again later.
    removeAndClear(_sampleRatePopUp);
    removeAndClear(_sampleRateLabel);
    removeAndClear(_bufferSizePopUp);
    removeAndClear(_bufferSizeLabel);
    removeAndClear(_inputCountPopUp);
    removeAndClear(_inputCountLabel);
    removeAndClear(_outputCountPopUp);
    removeAndClear(_outputCountLabel);
    removeAndClear(_mainOutputPopUp);
    removeAndClear(_mainOutputLabel);
    removeAndClear(_inputPopUp);
    removeAndClear(_inputLabel);
    removeAndClear(_ignoreUnderrunsBox);
    // The formatters are not views, so they are only released. They live exactly as long as the
    // rows whose titles they write.
    KTReleaseAndClear(_rateFormatter);
    KTReleaseAndClear(_sizeFormatter);
}

void KTAudioDevicePrefCtrl::updateControlsForDefaultDevice()
{
    // Reads the device and never changes it; the only things written besides the controls are the
    // two mixer preferences, when a stored channel no longer fits.
    KTAudioDevice* device = KTAudioDevice::_getDefaultDevice();
    KTAssert(device);
    KTList* titles = KTList::createWithObjects(nullptr);
    KTList* rates = device->getSupportedSampleRates();
    for (int i = 0; rates && i < rates->getCount(); ++i)
        titles->addObject(_rateFormatter->getStringForFloatValue(
            float(static_cast<KTNumber*>(rates->getObjectAtIndex(i))->getDoubleValue() / 1000.0)));
    // Titles are in kHz, so 44100 is formatted from 44.1, but the selection compares the unscaled
    // rates. Title i belongs to rate i, which the sample rate action relies on.
    fillPopUp(_sampleRatePopUp, titles, indexOfNumber(rates, device->getSampleRate()),
        "KTAudioDevicePrefCtrl: No sample rate available");

    titles = KTList::createWithObjects(nullptr);
    KTList* sizes = device->getSupportedBufferSizes();
    for (int i = 0; sizes && i < sizes->getCount(); ++i)
        titles->addObject(_sizeFormatter->getStringForIntValue(static_cast<KTNumber*>(sizes->getObjectAtIndex(i))->getIntValue()));
    fillPopUp(_bufferSizePopUp, titles, indexOfNumber(sizes, device->getBufferSize()), "KTAudioDevicePrefCtrl: No buffer size available");

    auto fillCounts = [](KTPopUpButton* popUp, KTList* counts, int current, const char* emptyLog) {
        // The titles are bare numbers because the channel count actions read the count back from
        // the selected title.
        KTList* items = KTList::createWithObjects(nullptr);
        for (int i = 0; counts && i < counts->getCount(); ++i)
            items->addObject(KTString::createWithFormat("%i", static_cast<KTNumber*>(counts->getObjectAtIndex(i))->getIntValue()));
        fillPopUp(popUp, items, indexOfNumber(counts, current), emptyLog);
    };
    if (_inputCountPopUp)
        fillCounts(_inputCountPopUp, device->getSupportedInputChannelCounts(), device->getInputChannelCount(),
            "KTAudioDevicePrefCtrl: No input channel count available");
    if (_outputCountPopUp)
        fillCounts(_outputCountPopUp, device->getSupportedOutputChannelCounts(), device->getOutputChannelCount(),
            "KTAudioDevicePrefCtrl: No output channel count available");

    KTPreferences* prefs = preferences();
    if (_mainOutputPopUp) {
        // One stereo pair per supported count n: channels n - 1 and n. A
        // device without outputs offers the count 0, which names no pair.
        KTList* pairs = KTList::createWithObjects(nullptr);
        KTList* counts = device->getSupportedOutputChannelCounts();
        for (int i = 0; counts && i < counts->getCount(); ++i) {
            const int n = static_cast<KTNumber*>(counts->getObjectAtIndex(i))->getIntValue();
            // Supported counts of 0, 2 and 4 give the two items "1-2" and "3-4".
            if (n >= 2)
                pairs->addObject(KTString::createWithFormat("%i-%i", n - 1, n));
        }
        _mainOutputPopUp->setItemTitles(pairs);
        if (prefs->getObjectForKey(KTSTR("KTAudioMixerDefaultMainOut"))) {
            const int stored = prefs->getIntValueForKey(KTSTR("KTAudioMixerDefaultMainOut"));
            // The stored value is the pair's first channel counted from 0, so 2 selects index 1,
            // "3-4". With two pairs a stored 4 gives index 2, which is out of range, and falls
            // back to 0. The test for negative values is needed because -1 / 2 is 0 in C++ and
            // would pass as the first pair.
            if (stored >= 0 && stored / 2 < pairs->getCount()) {
                _mainOutputPopUp->setSelectedIndex(stored / 2);
            } else {
                _mainOutputPopUp->setSelectedIndex(0);
                storeInt(0, "KTAudioMixerDefaultMainOut");
            }
        }
    }
    if (_inputPopUp) {
        KTList* inputs = KTList::createWithObjects(nullptr);
        // The items follow the number of inputs in use now, not the supported counts, so lowering
        // that number can leave the stored input out of range.
        const int count = device->getInputChannelCount();
        for (int i = 1; i <= count; ++i)
            inputs->addObject(KTString::createWithFormat("%i", i));
        _inputPopUp->setItemTitles(inputs);
        if (prefs->getObjectForKey(KTSTR("KTAudioMixerDefaultInput"))) {
            const int stored = prefs->getIntValueForKey(KTSTR("KTAudioMixerDefaultInput"));
            // The stored input counts from 0 while the titles count from 1: a stored 2 selects
            // "3". With two inputs that 2 is out of range and is replaced by 0.
            if (stored >= 0 && stored < inputs->getCount()) {
                _inputPopUp->setSelectedIndex(stored);
            } else {
                _inputPopUp->setSelectedIndex(0);
                storeInt(0, "KTAudioMixerDefaultInput");
            }
        }
    }
    _ignoreUnderrunsBox->setIntValue(KTAudioDevice::getIgnoreBufferUnderruns() ? 1 : 0);
}

//==============================================================================
// Applying a change

void KTAudioDevicePrefCtrl::handleAction(KTAction* action)
{
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // Posted for every action, even one that ends up changing nothing, and before the transport or
    // the device is touched.
    center->postNotification(KTSTR("KTAudioDevicePrefCtrlWillChangeDefaultDevice"), this, nullptr, KTPostNow);
    KTAudioTimeManager* transport = KTAudioTimeManager::getTimeManager();
    const bool wasPlaying = transport->isPlaying();
    if (wasPlaying)
        transport->stop();
    KTAudioDevice* old = KTAudioDevice::_getDefaultDevice();
    // Both flags describe the device before the action. At the end they are applied to the default
    // device of that moment, so a newly chosen device takes over the loaded and running state of
    // the old one.
    const bool wasLoaded = old && old->isDriverLoaded();
    const bool wasRunning = old && old->isRunning();

    KTString* name = action ? action->getName() : nullptr;
    KTAudioDevice* device = old;
    if (isNamed(name, "KTChooseDefaultAudioDeviceAction")) {
        // The old device is stopped and then unloaded while it is still the default, before
        // another one takes its place.
        if (device && device->isRunning())
            device->stop();
        if (device && device->isDriverLoaded())
            device->unloadDriver();
        const int index = _devicePopUp ? _devicePopUp->getSelectedIndex() : -1;
        KTList* devices = KTAudioDevice::getDevices();
        // An index outside the list leaves the old device as the default; its driver, unloaded
        // above, is then loaded again by updateControls or by the restoring step at the end.
        if (index >= 0 && index < devices->getCount())
            KTAudioDevice::setDefaultDevice(static_cast<KTAudioDevice*>(devices->getObjectAtIndex(index)));
        updateControls();
    } else if (isNamed(name, "KTSelectSampleRateAction")) {
        KTAssert(device);
        KTAssert(_rateFormatter);
        const int index = selectedIndexOf(_sampleRatePopUp);
        KTList* rates = device->getSupportedSampleRates();
        KTAssert(rates && index < rates->getCount());
        // The index has been checked by now, so a device is stopped only for a rate that exists.
        // wasRunning was recorded earlier and brings the device back at the end.
        if (device->isRunning())
            device->stop();
        // The rate comes from the device's list and not from the title, whose kHz text may be
        // rounded.
        device->setSampleRate(static_cast<KTNumber*>(rates->getObjectAtIndex(index))->getDoubleValue());
        device->writeDefaults();
        // Reads the device again, so the page shows the rate it actually took.
        updateControls();
    } else if (isNamed(name, "KTSelectBufferSizeAction")) {
        KTAssert(device);
        KTAssert(_sizeFormatter);
        const int index = selectedIndexOf(_bufferSizePopUp);
        if (device->isRunning())
            device->stop();
        // The title is parsed by the formatter that wrote it, so the "Samples" unit is handled in
        // one place.
        device->setBufferSize(_sizeFormatter->getIntValueForString(_bufferSizePopUp->getItemTitleAtIndex(index)));
        device->writeDefaults();
        updateControls();
    } else if (isNamed(name, "KTChangeIgnoreBufferUnderrunsAction")) {
        KTAudioDevice::setIgnoreBufferUnderruns(_ignoreUnderrunsBox && _ignoreUnderrunsBox->getIntValue() != 0);
    } else if (isNamed(name, "KTSelectInputChannelCountAction") || isNamed(name, "KTSelectOutputChannelCountAction")) {
        const bool inputs = isNamed(name, "KTSelectInputChannelCountAction");
        KTPopUpButton* popUp = inputs ? _inputCountPopUp : _outputCountPopUp;
        // An empty list of counts leaves the selection at -1, and then nothing is changed or
        // stored.
        if (device && popUp && popUp->getSelectedIndex() >= 0) {
            const int count = popUp->getItemTitleAtIndex(popUp->getSelectedIndex())->getIntValue();
            if (inputs)
                device->setInputChannelCount(count);
            else
                device->setOutputChannelCount(count);
            device->writeDefaults();
            updateControls();
        }
    } else if (isNamed(name, "KTDirectIOConfigAction")) {
        if (auto* directIO = KTCast<KTAudioDirectIODevice>(device))
            directIO->runConfigPanel();
    } else if (isNamed(name, "KTSelectOutputAction")) {
        if (_mainOutputPopUp && _mainOutputPopUp->getSelectedIndex() >= 0)
            storeInt(_mainOutputPopUp->getSelectedIndex() * 2, "KTAudioMixerDefaultMainOut");
    } else if (isNamed(name, "KTSelectInputAction")) {
        if (_inputPopUp && _inputPopUp->getSelectedIndex() >= 0)
            storeInt(_inputPopUp->getSelectedIndex(), "KTAudioMixerDefaultInput");
    } else {
        KTPreferenceController::handleAction(action);
    }

    // The default device is asked for again because the action may have replaced it. Driver,
    // device and transport are restored in this order, and the last two only if the driver is
    // loaded; if loading fails, playback stays stopped.
    if (KTAudioDevice* current = KTAudioDevice::_getDefaultDevice()) {
        if (wasLoaded && !current->isDriverLoaded())
            current->loadDriver();
        // A device that kept running through the action is not started a second time.
        if (current->isDriverLoaded() && wasRunning && !current->isRunning())
            current->run();
        if (current->isDriverLoaded() && wasPlaying)
            transport->play();
    }
    // Sent even when nothing changed or no device is left, so that an observer that detached
    // something on the first notification can attach it again.
    center->postNotification(KTSTR("KTAudioDevicePrefCtrlDidChangeDefaultDevice"), this, nullptr, KTPostNow);
}
