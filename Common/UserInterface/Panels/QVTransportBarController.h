// QVTransportBarController: the family application's floating transport
// window over the current arrangement and the transport: play, stop, winding,
// record, cycle, locators, punch, synchronisation, click, tempo and signature,
// the play range and position fields, the output volume with its level meter,
// the stretch switch and two lines about the arrangement's sound file. Most
// buttons only send their action up the responder chain to the application;
// the view controller handles the fields, the sliders, play, stop and cycle,
// and keeps every control in step with the notifications.
//
//     QVTransportBarController::si()->showTransportPanel();
//
// Threads: main thread only; its timers run on the main event loop.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTAudioMeterView;
class KTButton;
class KTControl;
class KTFormatter;
class KTMenuItem;
class KTNumberFormatter;
class KTPullDownButton;
class KTSlider;
class KTTextField;
class KTTimer;
class QVArrangement;
class QVBeatPosFormatter;
class QVSecondsFormatter;
class QVSmpteFormatter;

// Owns the view loaded from the interface definition "TransportBar"; every
// outlet is optional, and each operation skips a control that is missing.
class QVTransportBarViewController : public KTViewController {
    KT_DECLARE_CLASS(QVTransportBarViewController)
public:
    static void setUpClassDescription(KTClassDescription* description);
    void releaseObjects() override;

    void makeView() override;
    void removeFromView() override;

    void setArrangement(QVArrangement* arrangement);
    QVArrangement* getArrangement() const { return _arrangement; }
    void takeParametersFromArrangement();
    void updateControls(bool flag);

    void activateTimeManagerRelection();
    void deactivateTimeManagerRelection();

    void setTimeDisplayMode(int mode);
    int getTimeDisplayMode() const { return _timeDisplayMode; }
    void setSmpteType(int type);
    int getSmpteType() const { return _smpteType; }
    void setSkipsHandleTempoActions(bool flag) { _skipsTempoActions = flag; }
    bool skipsHandleTempoActions() const { return _skipsTempoActions; }
    void setStretchButtonEnabled(bool enabled);
    bool isStretchButtonEnabled();

    void displayRecordingState();
    void _showPlayPosition();
    void _updateButtonEnabledStates();
    void _updateMeter();
    void _audioTimeManagerDidStartPlaying();
    void _audioTimeManagerDidStopPlaying();
    void timeDisplayModeChanged();

    void handleAction(KTAction* action) override;
    void handleNotification(KTNotification* notification) override;

    // What the bar shows and runs, for its owner and its tests.
    double getLastShownPlayPosition() const { return _lastShownPlayPosition; }
    KTTimer* getPlayPositionTimer() const { return _playPositionTimer; }
    double getPlayPositionTimerInterval() const { return _playPositionInterval; }
    KTTimer* getMeterTimer() const { return _meterTimer; }
    KTNumberFormatter* getTempoFormatter() const { return _tempoFormatter; }
    KTTextField* getPlayPositionField() const { return _playPositionField; }
    KTTextField* getTempoField() const { return _tempoField; }
    KTButton* getPlayButton() const { return _playButton; }
    KTButton* getStopButton() const { return _stopButton; }
    KTButton* getRecordButton() const { return _recordButton; }
    KTButton* getRewindButton() const { return _rewindButton; }
    KTButton* getForewindButton() const { return _forewindButton; }
    KTButton* getCycleButton() const { return _cycleButton; }
    KTButton* getGoToLeftLocatorButton() const { return _goToLeftLocatorButton; }
    KTButton* getGoToRightLocatorButton() const { return _goToRightLocatorButton; }
    KTButton* getPunchInButton() const { return _punchInButton; }
    KTButton* getPunchOutButton() const { return _punchOutButton; }
    KTButton* getSyncMasterButton() const { return _syncMasterButton; }
    KTButton* getSyncSlaveButton() const { return _syncSlaveButton; }
    KTMenuItem* getSyncMasterItem() const { return _syncMasterItem; }
    KTMenuItem* getSyncSlaveItem() const { return _syncSlaveItem; }
    KTSlider* getVolumeSlider() const { return _volumeSlider; }
    KTControl* getClickSlider() const { return _clickSlider; }
    KTAudioMeterView* getMeterView() const { return _meterView; }

private:
    void setFormatterOnTimeFields(KTFormatter* range, KTFormatter* position);
    void stopPlayPositionTimer();
    void stopMeterTimer();
    void observeMixerOf(QVArrangement* arrangement, bool observe);

    KTTextField* _playStartField = nullptr;
    KTTextField* _playEndField = nullptr;
    KTTextField* _playPositionField = nullptr;
    KTTextField* _tempoField = nullptr;
    KTTextField* _numeratorField = nullptr;
    KTTextField* _denominatorField = nullptr;
    KTButton* _playButton = nullptr;
    KTButton* _stopButton = nullptr;
    KTButton* _cycleButton = nullptr;
    KTButton* _rewindButton = nullptr;
    KTButton* _forewindButton = nullptr;
    KTButton* _recordButton = nullptr;
    KTButton* _goToLeftLocatorButton = nullptr;
    KTButton* _goToRightLocatorButton = nullptr;
    KTButton* _punchInButton = nullptr;
    KTButton* _punchOutButton = nullptr;
    KTButton* _syncMasterButton = nullptr;
    KTButton* _syncSlaveButton = nullptr;
    KTButton* _clickButton = nullptr;
    // A slider is what the definitions connect here.
    KTControl* _clickSlider = nullptr;
    KTButton* _stretchButton = nullptr;
    KTPullDownButton* _syncPullDown = nullptr;
    KTButton* _info1Field = nullptr;
    KTButton* _info2Field = nullptr;
    KTSlider* _volumeSlider = nullptr;
    KTAudioMeterView* _meterView = nullptr;

    QVArrangement* _arrangement = nullptr;
    KTMenuItem* _syncMasterItem = nullptr;
    KTMenuItem* _syncSlaveItem = nullptr;
    QVBeatPosFormatter* _rangeFormatter = nullptr;
    QVBeatPosFormatter* _positionFormatter = nullptr;
    QVSmpteFormatter* _smpteFormatter = nullptr;
    QVSecondsFormatter* _secondsFormatter = nullptr;
    KTNumberFormatter* _tempoFormatter = nullptr;
    KTTimer* _playPositionTimer = nullptr;
    KTTimer* _meterTimer = nullptr;
    bool _skipsTempoActions = true;
    bool _stretchButtonValue = false;
    int _timeDisplayMode = 0;
    int _smpteType = 0;
    double _lastShownPlayPosition = 0;
    double _playPositionInterval = 0;
};

class QVTransportBarController : public KTWindowController {
    KT_DECLARE_CLASS(QVTransportBarController)
public:
    // The application's bar, its window built on first call; asserts that the
    // application has one.
    static QVTransportBarController* si();
    // The application's bar when it has been made, else none.
    static QVTransportBarController* getExistingTransportBar();
    void releaseObjects() override;

    void makeWindow() override;
    void showTransportPanel();
    void takeParametersFromArrangement();
    void handleNotification(KTNotification* notification) override;

    QVTransportBarViewController* getViewController() const { return _viewController; }

private:
    QVTransportBarViewController* _viewController = nullptr;
};

KTObject* _KTNew_QVTransportBarViewController();
KTObject* _KTNew_QVTransportBarController();
