// The set-up windows of the control surfaces, one family of device
// configuration controllers: QVRemoteMixerMackieCtrl ("Mackie Control Setup"),
// QVRemoteMixerLogicCtrl ("Logic Control Setup", only the title differs) and
// QVRemoteMixerSACCtrl ("Radikal SAC Setup", with the system channel). Each
// chooses the surface's MIDI input and output ports and the action of each
// user-assignable key; the port lists are taken once, when the window is made.
//
//     controller->setMidiDevice(surface);   // by the device's getControllerClassname
//     controller->orderWindowFront();
//
// Threads: main thread only.
#pragma once

#include "KTAudio/UserInterface/Midi/KTMidiDeviceConfigCtrl.h"

class KTList;
class KTPopUpButton;
class KTTextField;
class QVRemoteMixerCtrl;
class QVRemoteMixerSAC;

class QVRemoteMixerMackieCtrl : public KTMidiDeviceConfigCtrl {
    KT_DECLARE_CLASS(QVRemoteMixerMackieCtrl)
public:
    void releaseObjects() override;
    // Raises "KTAssertionException" ("_device") without a device.
    QVRemoteMixerCtrl* getDevice();
    void makeWindow() override;
    virtual void updateUI();
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;

    KTPopUpButton* getSourcePopUp() const { return _sourcePopUp; }
    KTPopUpButton* getDestinationPopUp() const { return _destinationPopUp; }
    // The user-action pull-downs in slot order.
    KTList* getUserActionPullDowns() const { return _userActionPullDowns; }

protected:
    KTPopUpButton* _sourcePopUp = nullptr;
    KTPopUpButton* _destinationPopUp = nullptr;
    KTList* _userActionPullDowns = nullptr;
};

class QVRemoteMixerLogicCtrl : public QVRemoteMixerMackieCtrl {
    KT_DECLARE_CLASS(QVRemoteMixerLogicCtrl)
public:
    void makeWindow() override;
};

class QVRemoteMixerSACCtrl : public KTMidiDeviceConfigCtrl {
    KT_DECLARE_CLASS(QVRemoteMixerSACCtrl)
public:
    void releaseObjects() override;
    // Raises "KTAssertionException" ("_device") without a device.
    QVRemoteMixerSAC* getDevice();
    void makeWindow() override;
    virtual void updateUI();
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;

    KTPopUpButton* getSourcePopUp() const { return _sourcePopUp; }
    KTPopUpButton* getDestinationPopUp() const { return _destinationPopUp; }
    KTList* getUserActionPullDowns() const { return _userActionPullDowns; }
    KTTextField* getChannelField() const { return _channelField; }

protected:
    KTPopUpButton* _sourcePopUp = nullptr;
    KTPopUpButton* _destinationPopUp = nullptr;
    KTList* _userActionPullDowns = nullptr;
    KTTextField* _channelField = nullptr;
};

KTObject* _KTNew_QVRemoteMixerMackieCtrl();
KTObject* _KTNew_QVRemoteMixerLogicCtrl();
KTObject* _KTNew_QVRemoteMixerSACCtrl();
