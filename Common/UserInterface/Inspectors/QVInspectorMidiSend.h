// QVInspectorMidiSend (inspector type 24): the pane that shows how the
// current melody of a melody view is sent out as MIDI while the arrangement
// plays: on or off, the destination (a MIDI destination, an instrument track
// of the arrangement's mixer or a host-bus destination), the channel, pitch
// bend, the envelope controller and the velocity and envelope curves. Every
// change goes to the melody view as a named action; the inspector never
// changes the melody itself. Its view comes from "InspectorMidiSend".
//
//     controller->setShowsViewControllerWithClassname(KTSTR("QVInspectorMidiSend"), true);
//
// The destination pop-up follows new MIDI ports, instrument tracks and
// host-bus changes while the pane is shown, also after it was hidden and
// shown again.
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Inspectors/QVInspector.h"

class KTClassDescription;
class KTControl;
class KTView;

class QVInspectorMidiSend : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorMidiSend)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void initObject() override;
    void releaseObjects() override;
    // Loads "InspectorMidiSend".
    void makeView() override;
    // The port, instrument-track and host-bus notifications refresh fully.
    void handleNotification(KTNotification* notification) override;
    void handleAction(KTAction* action) override;
    // Also observes the port, instrument-track and host-bus notifications again.
    void installInView(KTView* superview, _KTRect frame) override;
    int getInspectorType() override;
    // A full refresh rebuilds the destination pop-up and sets the channel.
    void updateControls(bool full) override;

    // "None", the MIDI destinations, the instrument tracks, the host-bus
    // destinations and, when the melody's host-bus destination is not offered,
    // that one last.
    void updateSendPortIndentifier();

    KTControl* getShouldSendMidiButton() const { return _shouldSendMidiButton; }
    KTControl* getMidiSendChannelField() const { return _midiSendChannelField; }
    KTControl* getMidiSendPortIdentifierPopup() const { return _midiSendPortIdentifierPopup; }
    KTView* getVelocityMapView() const { return _velocityMapView; }
    KTView* getEnvelopeMapView() const { return _envelopeMapView; }
    KTControl* getPitchBendModePopup() const { return _pitchBendModePopup; }
    KTControl* getStartEnvelopeFactorSlider() const { return _startEnvelopeFactorSlider; }

private:
    void observePortsAndTracks();

    KTView* _shouldSendMidiLabel = nullptr;
    KTControl* _shouldSendMidiButton = nullptr;
    KTControl* _midiSendChannelField = nullptr;
    KTControl* _midiSendPortIdentifierPopup = nullptr;
    KTView* _velocityMapView = nullptr;
    KTView* _shouldUsePitchBendLabel = nullptr;
    KTControl* _shouldUsePitchBendButton = nullptr;
    KTControl* _pitchBendRangeField = nullptr;
    KTControl* _pitchBendModePopup = nullptr;
    KTView* _shouldUseEnvelopeLabel = nullptr;
    KTControl* _shouldUseEnvelopeButton = nullptr;
    KTControl* _envelopeCtrlNumField = nullptr;
    KTControl* _startEnvelopeFactorSlider = nullptr;
    KTView* _envelopeMapView = nullptr;
    KTString* _unlistedReWireIdentifier = nullptr;
};

KTObject* _KTNew_QVInspectorMidiSend();
