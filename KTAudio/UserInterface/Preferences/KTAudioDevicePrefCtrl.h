// KTAudioDevicePrefCtrl: the "Hardware" page of the preferences window. The
// user chooses the default audio device and its sample rate and buffer size,
// with channel limitation its input and output channel counts, optionally the
// mixer's default output pair and input, and whether buffer underruns are
// ignored. Every change reaches the running device at once: the page stops
// what must stop, changes the device through the device layer, and restarts
// the device and the transport as they were, posting
// "KTAudioDevicePrefCtrlWillChangeDefaultDevice" before and
// "KTAudioDevicePrefCtrlDidChangeDefaultDevice" after (both at once, the page
// as sender), so that the application can detach its processor chain meanwhile.
//
//     KTRef<KTAudioDevicePrefCtrl> page = KTRef<KTAudioDevicePrefCtrl>::adopt(KTNewObject<KTAudioDevicePrefCtrl>());
//     page->setShowsMixerDefaultOutput(true);
//     KTPreferencesPanel::getDefaultPreferencesController()->addPreferenceController(KTSTR("Hardware"), page.get());
//
// The page keeps only "KTAudioMixerDefaultMainOut" (the first channel of the
// main output pair, even) and "KTAudioMixerDefaultInput" itself; the rest is
// the device layer's state and preferences.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Preferences/KTPreferenceController.h"

class KTAudioDevice;
class KTLabel;
class KTNumberFormatter;
class KTPopUpButton;

// The label rectangle beside a control: (x - labelWidth - 6, y, labelWidth, height).
_KTRect KTLabelRectForControlRect(_KTRect control, float labelWidth);

class KTAudioDevicePrefCtrl : public KTPreferenceController {
    KT_DECLARE_CLASS(KTAudioDevicePrefCtrl)
public:
    void releaseObjects() override;
    // "KTAudioDeviceDidChangeConfigurationNotification": a refresh.
    void handleNotification(KTNotification* notification) override;
    // Every action posts the two notifications around it; see the class comment.
    void handleAction(KTAction* action) override;
    void updateControls() override;
    // The offered width; 126 high, 182 with channel limitation, + 28 per mixer row.
    _KTSize getSizeForSize(_KTSize offered) override;
    // Nothing shows without a default device.
    void addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame) override;
    void removeViewsFromPreferencesController() override;

    // Set before the page is shown.
    void setShowsMixerDefaultOutput(bool flag) { _showsMixerDefaultOutput = flag; }
    bool showsMixerDefaultOutput() const { return _showsMixerDefaultOutput; }
    void setShowsMixerDefaultInput(bool flag) { _showsMixerDefaultInput = flag; }
    bool showsMixerDefaultInput() const { return _showsMixerDefaultInput; }

    // The controls while shown (nil otherwise).
    KTPopUpButton* getDevicePopUp() const { return _devicePopUp; }
    KTButton* getDirectIOButton() const { return _directIOButton; }
    KTPopUpButton* getSampleRatePopUp() const { return _sampleRatePopUp; }
    KTPopUpButton* getBufferSizePopUp() const { return _bufferSizePopUp; }
    KTPopUpButton* getInputCountPopUp() const { return _inputCountPopUp; }
    KTPopUpButton* getOutputCountPopUp() const { return _outputCountPopUp; }
    KTPopUpButton* getMainOutputPopUp() const { return _mainOutputPopUp; }
    KTPopUpButton* getInputPopUp() const { return _inputPopUp; }
    KTSwitchButton* getIgnoreUnderrunsBox() const { return _ignoreUnderrunsBox; }

private:
    // The rows below the device pop-up; they need a loaded driver.
    void addDeviceRows();
    void removeDeviceRows();
    void updateControlsForDefaultDevice();
    // A width-sizable pop-up at frame sending action to the page, with its
    // label beside it.
    KTPopUpButton* addPopUp(_KTRect frame, const char* label, const char* action, KTLabel** labelOut);
    void removeDirectIOButton();
    // Takes the control out of the window, releases it and clears the member.
    template <class Control>
    static void removeAndClear(Control*& control)
    {
        KTView* view = control;
        control = nullptr;
        removeControl(view);
    }

    bool _showsMixerDefaultOutput = false;
    bool _showsMixerDefaultInput = false;
    KTPopUpButton* _devicePopUp = nullptr;
    KTLabel* _deviceLabel = nullptr;
    KTButton* _directIOButton = nullptr;
    KTPopUpButton* _sampleRatePopUp = nullptr;
    KTLabel* _sampleRateLabel = nullptr;
    KTPopUpButton* _bufferSizePopUp = nullptr;
    KTLabel* _bufferSizeLabel = nullptr;
    KTPopUpButton* _inputCountPopUp = nullptr;
    KTLabel* _inputCountLabel = nullptr;
    KTPopUpButton* _outputCountPopUp = nullptr;
    KTLabel* _outputCountLabel = nullptr;
    KTNumberFormatter* _rateFormatter = nullptr;
    KTNumberFormatter* _sizeFormatter = nullptr;
    KTSwitchButton* _ignoreUnderrunsBox = nullptr;
    KTPopUpButton* _mainOutputPopUp = nullptr;
    KTLabel* _mainOutputLabel = nullptr;
    KTPopUpButton* _inputPopUp = nullptr;
    KTLabel* _inputLabel = nullptr;
    bool _isObserving = false;
};

KTObject* _KTNew_KTAudioDevicePrefCtrl();
