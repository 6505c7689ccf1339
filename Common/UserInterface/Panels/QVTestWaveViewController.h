// QVTestWaveViewController: the developer window "Wave View" that shows the
// current melody's recording sample by sample (QVTestWaveView), with a strip
// of controls: how many tracks to show, sync phase, separate tracks and stereo.
//
//     QVTestWaveViewController::si()->activate();
//     QVTestWaveViewController::si()->orderWindowFront();
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTSwitchButton;
class KTTextField;
class QVArrangement;
class QVTestWaveView;

class QVTestWaveViewController : public KTWindowController {
    KT_DECLARE_CLASS(QVTestWaveViewController)
public:
    static QVTestWaveViewController* si();

    void releaseObjects() override;
    void makeWindow() override;
    void handleAction(KTAction* action) override;

    // Makes the window the first time only.
    void activate();
    // These reach the view only while the window is visible.
    void takeParametersFromArrangement(QVArrangement* arrangement);
    void setTime(double t);
    void update();

    QVTestWaveView* getWaveView() const { return _waveView; }
    KTTextField* getTrackCountField() const { return _trackCountField; }
    KTSwitchButton* getSyncPhaseButton() const { return _syncPhaseButton; }
    KTSwitchButton* getSeparateTracksButton() const { return _separateTracksButton; }
    KTSwitchButton* getStereoButton() const { return _stereoButton; }

private:
    QVTestWaveView* _waveView = nullptr;
    bool _windowMade = false;
    KTTextField* _trackCountField = nullptr;
    KTSwitchButton* _syncPhaseButton = nullptr;
    KTSwitchButton* _separateTracksButton = nullptr;
    KTSwitchButton* _stereoButton = nullptr;
};

KTObject* _KTNew_QVTestWaveViewController();
