// KTAudioClientDevicePrefCtrl: the preference page shown in place of the
// audio device page while the program runs as the client of a host (the
// default device is then a client device that exchanges buffers with the
// host). It sets the three buffering values the client devices read when
// they are made: "KTAudioClientDeviceBufferSize" (frames, 1024 while unset),
// "KTAudioClientDeviceBufferCount" (8) and "KTAudioClientDeviceBufferPreload"
// (2); a new buffer size also reaches the running default device at once.
// "Reconnect" restarts the default device, reloading its driver when the
// device needs that after a buffer-size change.
//
//     KTRef<KTAudioClientDevicePrefCtrl> page = KTRef<KTAudioClientDevicePrefCtrl>::adopt(KTNewObject<KTAudioClientDevicePrefCtrl>());
//     KTPreferencesPanel::getDefaultPreferencesController()->addPreferenceController(KTSTR("Hardware"), page.get());
//
// Threads: main thread only (the class-wide values too).
#pragma once

#include "KTUserInterface/Preferences/KTPreferenceController.h"

#include <cstdint>

class KTLabel;
class KTList;

// The label rectangle beside a control: (x - labelWidth - 6, y, labelWidth, height).
_KTRect KTAudioClientDevicePrefCtrlLabelRectForControlRect(_KTRect control, float labelWidth);

class KTAudioClientDevicePrefCtrl : public KTPreferenceController {
    KT_DECLARE_CLASS(KTAudioClientDevicePrefCtrl)
public:
    // Copies each of the three keys that is stored into its class-wide value.
    static void initWithPreferences();
    // The class-wide values, their defaults while 0.
    static int32_t getBufferSize();
    static int32_t getBufferCount();
    static int32_t getBufferPreload();
    // The items each pop-up offers, made once per process.
    static KTList* getBufferSizeStrings();
    static KTList* getBufferCountStrings();
    static KTList* getBufferPreloadStrings();
    // Forgets the class-wide values (as a new process starts).
    static void _resetValues();

    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;
    void handleAction(KTAction* action) override;
    // Each pop-up shows its value's item, or none when no item has that title.
    void updateControls() override;
    // The offered width, 104 high.
    _KTSize getSizeForSize(_KTSize offered) override;
    // Nothing shows without a default device.
    void addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame) override;
    void removeViewsFromPreferencesController() override;

    // The controls while shown (nil otherwise).
    KTLabel* getConnectionLabel() const { return _connectionLabel; }
    KTButton* getReconnectButton() const { return _reconnectButton; }
    KTPopUpButton* getBufferSizePopUp() const { return _bufferSizePopUp; }
    KTPopUpButton* getBufferCountPopUp() const { return _bufferCountPopUp; }
    KTPopUpButton* getBufferPreloadPopUp() const { return _bufferPreloadPopUp; }
    KTLabel* getBufferSizeLabel() const { return _bufferSizeLabel; }

private:
    KTPopUpButton* addRow(int row, _KTRect frame, KTList* items, const char* label, const char* action, KTLabel** labelOut);
    void reconnect();

    KTLabel* _connectionLabel = nullptr;
    KTButton* _reconnectButton = nullptr;
    KTPopUpButton* _bufferSizePopUp = nullptr;
    KTLabel* _bufferSizeLabel = nullptr;
    KTPopUpButton* _bufferCountPopUp = nullptr;
    KTLabel* _bufferCountLabel = nullptr;
    KTPopUpButton* _bufferPreloadPopUp = nullptr;
    KTLabel* _bufferPreloadLabel = nullptr;
};

KTObject* _KTNew_KTAudioClientDevicePrefCtrl();
