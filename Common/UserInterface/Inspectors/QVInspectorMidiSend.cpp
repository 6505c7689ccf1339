// The MIDI-send pane: its outlets, the destination pop-up, the refresh from
// the melody and the actions it sends to the melody view.
#include "Common/UserInterface/Inspectors/QVInspectorMidiSend.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/UserInterface/Inspectors/QVValueMapView.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Mixer/KTReWireAudioProcessor.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Responders/KTAction.h"

// Keeps a pane of controls in step with the send settings of the current melody and turns each
// control's action into a call on the melody view. Settings flow in through updateControls, which
// on a full refresh rebuilds the destination pop-up before selecting in it. Edits flow out through
// handleAction, which reads the control that belongs to the action's name and passes a number or a
// list to handleInspectorAction. A destination travels as a pop-up position, so the order in which
// updateSendPortIndentifier adds items is part of what the view receives.
KT_IMPLEMENT_CLASS_WITH_SETUP(QVInspectorMidiSend, QVInspector, QVInspectorMidiSend::setUpClassDescription)

namespace {

// Shared by registration, removal and the name test, so a name added here is observed, dropped and
// answered with a full refresh without further changes.
const char* const kMidiSendObservedNotifications[] = {
    "KTMidiPortDefaultConfigurationChangedNotification",
    "KTAudioMixerInstrumentTracksDidChangedNotification",
    "KTReWireHasBusChangesNotification",
};

// Supplies both the first pop-up item and the fallback choice in updateControls. Selection
// compares titles, so the two have to stay the same text.
KTString* midiSendNone() { return KTLocale::getUserLocalizedCString("None", "AudioToMidi"); }

bool isMidiSendNotification(KTString* name)
{
    for (const char* observed : kMidiSendObservedNotifications)
        if (isNamed(name, observed))
            return true;
    return false;
}

// Packs a curve as low limit, high limit and power, in that order; the closing nullptr ends the
// argument list. A view that is null or not a value map gives nullptr, and handleAction then sends
// the action without a list.
KTList* midiSendMapValues(KTView* view)
{
    auto* map = dynamic_cast<QVValueMapView*>(view);
    if (!map)
        return nullptr;
    return KTList::createWithObjects(KTNumber::createWithFloatValue(map->getLowLimit()), KTNumber::createWithFloatValue(map->getHighLimit()),
        KTNumber::createWithFloatValue(map->getCurvePow()), nullptr);
}

// The inbound counterpart of midiSendMapValues. The cast also fails for a null view, so a pane
// without that map is simply passed over.
void setMidiSendMap(KTView* view, float low, float high, float power)
{
    if (auto* map = dynamic_cast<QVValueMapView*>(view)) {
        map->setLowLimit(low);
        map->setHighLimit(high);
        map->setCurvePow(power);
    }
}

} // namespace

// The expansion uses the name d, so the macro works only where a class description of that name is
// in scope.
#define QV_MIDI_SEND_OUTLET(member, classname) \
    KT_RELATIONSHIP_MEMBER(d, QVInspectorMidiSend, member, classname, false)->setSourceOwnsDestination(false)

// This class creates none of these views itself, so the other methods test an outlet, directly or
// through dynamic_cast, before calling it. A new outlet also needs an entry in one of the two
// loops of releaseObjects.
void QVInspectorMidiSend::setUpClassDescription(KTClassDescription* d)
{
    QV_MIDI_SEND_OUTLET(_shouldSendMidiLabel, "KTView");
    QV_MIDI_SEND_OUTLET(_shouldSendMidiButton, "KTControl");
    QV_MIDI_SEND_OUTLET(_midiSendChannelField, "KTControl");
    QV_MIDI_SEND_OUTLET(_midiSendPortIdentifierPopup, "KTControl");
    QV_MIDI_SEND_OUTLET(_velocityMapView, "KTView");
    QV_MIDI_SEND_OUTLET(_shouldUsePitchBendLabel, "KTView");
    QV_MIDI_SEND_OUTLET(_shouldUsePitchBendButton, "KTControl");
    QV_MIDI_SEND_OUTLET(_pitchBendRangeField, "KTControl");
    QV_MIDI_SEND_OUTLET(_pitchBendModePopup, "KTControl");
    QV_MIDI_SEND_OUTLET(_shouldUseEnvelopeLabel, "KTView");
    QV_MIDI_SEND_OUTLET(_shouldUseEnvelopeButton, "KTControl");
    QV_MIDI_SEND_OUTLET(_envelopeCtrlNumField, "KTControl");
    QV_MIDI_SEND_OUTLET(_startEnvelopeFactorSlider, "KTControl");
    QV_MIDI_SEND_OUTLET(_envelopeMapView, "KTView");
}

void QVInspectorMidiSend::initObject()
{
    QVInspector::initObject();
    observePortsAndTracks();
}

// Runs from both initObject and installInView, so the observer may already be registered. Removing
// each name before adding it keeps one registration per notification; otherwise a single change
// could rebuild the pop-up several times.
void QVInspectorMidiSend::observePortsAndTracks()
{
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    for (const char* name : kMidiSendObservedNotifications) {
        KTString* notification = KTString::createWithCString(name);
        center->unregisterObserver(this, notification, nullptr);
        center->registerObserver(this, notification, nullptr);
    }
}

// Observation ends before the outlets go, so that no notification starts a refresh on controls
// that are being released. The base class comes last.
void QVInspectorMidiSend::releaseObjects()
{
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    for (const char* name : kMidiSendObservedNotifications)
        center->unregisterObserver(this, KTString::createWithCString(name), nullptr);
    // The loops take the address of each member so that KTReleaseAndClear resets the member and
    // not a copy. Views and controls need separate loops because KTView** and KTControl** are
    // different pointer types.
    for (KTView** outlet : {&_shouldSendMidiLabel, &_velocityMapView, &_shouldUsePitchBendLabel, &_shouldUseEnvelopeLabel, &_envelopeMapView})
        KTReleaseAndClear(*outlet);
    for (KTControl** outlet : {&_shouldSendMidiButton, &_midiSendChannelField, &_midiSendPortIdentifierPopup, &_shouldUsePitchBendButton,
             &_pitchBendRangeField, &_pitchBendModePopup, &_shouldUseEnvelopeButton, &_envelopeCtrlNumField, &_startEnvelopeFactorSlider})
        KTReleaseAndClear(*outlet);
    KTReleaseAndClear(_unlistedReWireIdentifier);
    QVInspector::releaseObjects();
}

int QVInspectorMidiSend::getInspectorType() { return 24; }

// The item-count test keeps a pop-up that already has items, for example after an earlier call,
// from getting the titles twice. Item positions double as mode values: updateControls selects by
// getPitchBendMode and handleAction sends the selected index.
void QVInspectorMidiSend::makeView()
{
    loadViewWithName(KTSTR("InspectorMidiSend"));
    // The three pitch-bend modes, in the model's order.
    if (auto* modes = dynamic_cast<KTPopUpButton*>(_pitchBendModePopup); modes && modes->getItemCount() == 0)
        for (const char* mode : {"Bend from Scale Note", "Bend from Fixed Key", "Alternating Channels"})
            modes->addItemWithTitle(KTLocale::getUserLocalizedCString(mode, "AudioToMidi"));
}

void QVInspectorMidiSend::installInView(KTView* superview, _KTRect frame)
{
    QVInspector::installInView(superview, frame);
    // Hiding the pane stopped every observation; the pop-up must follow new
    // ports, instrument tracks and host buses again.
    observePortsAndTracks();
}

// A changed port, track or bus list alters the pop-up's items, which a partial refresh does not
// rebuild, hence the full one. Other notifications are left to the base class.
void QVInspectorMidiSend::handleNotification(KTNotification* notification)
{
    if (notification && isMidiSendNotification(notification->getName())) {
        updateControls(true);
        return;
    }
    QVInspector::handleNotification(notification);
}

//==============================================================================
// The destination pop-up and the refresh

void QVInspectorMidiSend::updateSendPortIndentifier()
{
    QVHrmvView* view = getHrmvView();
    QVMelody* melody = view ? view->getCurrentMelody() : nullptr;
    auto* popUp = dynamic_cast<KTPopUpButton*>(_midiSendPortIdentifierPopup);
    if (!melody || !popUp)
        return;
    // Items are rebuilt in a fixed order because handleAction sends the selected position. With
    // two MIDI destinations, one track and one host bus, "None" is 0, the destinations are 1 and
    // 2, the track is 3 and the bus 4, so picking the bus sends 4.5.
    popUp->removeAllItems();
    popUp->addItemWithTitle(midiSendNone());
    KTList* destinations = KTMidiPort::getDestinations();
    for (int i = 0; destinations && i < destinations->getCount(); ++i) {
        // A destination without a description still gets an item. Skipping it would shift every
        // later item against its list.
        KTString* description = static_cast<KTMidiPort*>(destinations->getObjectAtIndex(i))->getDescription();
        popUp->addItemWithTitle(description ? description : KTString::getEmptyString());
    }
    QVArrangement* arrangement = view->getArrangement();
    KTAudioMixer* mixer = arrangement ? arrangement->getMixer() : nullptr;
    KTList* tracks = mixer ? mixer->getInstrumentTracks() : nullptr;
    for (int i = 0; tracks && i < tracks->getCount(); ++i) {
        KTString* title = static_cast<KTAudioMixerTrack*>(tracks->getObjectAtIndex(i))->getTitle();
        popUp->addItemWithTitle(title ? title : KTString::getEmptyString());
    }
    // The identifiers are updated before the list is fetched; the other way round the pop-up could
    // offer outdated buses.
    KTReWireAudioProcessor::updateMidiSendReWireIdentifiers();
    KTList* busDestinations = KTReWireAudioProcessor::getCurrentMidiSendReWireIdentifiers();
    for (int i = 0; busDestinations && i < busDestinations->getCount(); ++i)
        popUp->addItemWithTitle(static_cast<KTString*>(busDestinations->getObjectAtIndex(i)));
    // A melody can name a bus that is not on offer at the moment. Its item goes after all others
    // so that their positions do not move, and the identifier is kept because that position has no
    // entry in the bus list; handleAction sends it along with the index.
    KTString* busDestination = melody->getMidiSendReWireIdentifier();
    if (busDestination && !(busDestinations && busDestinations->containsObject(busDestination))) {
        KTAssign(_unlistedReWireIdentifier, busDestination);
        popUp->addItemWithTitle(busDestination);
    }
}

// Without a current melody the controls keep their last values. A partial refresh leaves the
// destination pop-up and the channel field untouched; everything after the full block is updated
// either way.
void QVInspectorMidiSend::updateControls(bool full)
{
    QVHrmvView* view = getHrmvView();
    QVMelody* melody = view ? view->getCurrentMelody() : nullptr;
    if (!melody)
        return;
    if (full) {
        updateSendPortIndentifier();
        // The melody counts channels from 0 and the field from 1, so channel 0 is shown as 1.
        // handleAction subtracts the 1 again.
        if (_midiSendChannelField)
            _midiSendChannelField->setIntValue(melody->getMidiSendChannel() + 1);
        // One destination is chosen, tried in the order port, instrument track, host bus. A port
        // identifier that finds no port, or a port without a description, leaves "None" in place;
        // the later branches are not tried then.
        KTString* chosen = midiSendNone();
        if (KTString* identifier = melody->getMidiSendPortIdentifier()) {
            KTMidiPort* port = KTMidiPort::getDestinationWithIdentifier(identifier);
            if (port && port->getDescription())
                chosen = port->getDescription();
        } else if (KTObject* track = melody->getMidiSendInstrumentTrack()) {
            // The track's title is read only while the mixer still lists the track, so one that
            // has left the arrangement is shown as "None".
            QVArrangement* arrangement = view->getArrangement();
            KTAudioMixer* mixer = arrangement ? arrangement->getMixer() : nullptr;
            KTList* tracks = mixer ? mixer->getInstrumentTracks() : nullptr;
            if (tracks && tracks->containsObject(track) && static_cast<KTAudioMixerTrack*>(track)->getTitle())
                chosen = static_cast<KTAudioMixerTrack*>(track)->getTitle();
        } else if (KTString* busDestination = melody->getMidiSendReWireIdentifier()) {
            chosen = busDestination;
        }
        // The items carry only titles here, so the choice is found by comparing text and the
        // search stops at the first match. The chosen text therefore has to be what
        // updateSendPortIndentifier added.
        if (auto* popUp = dynamic_cast<KTPopUpButton*>(_midiSendPortIdentifierPopup)) {
            for (int i = 0; i < popUp->getItemCount(); ++i)
                if (KTString* title = popUp->getItemTitleAtIndex(i); title && title->isEqualTo(chosen)) {
                    popUp->setSelectedIndex(i);
                    break;
                }
        }
    }
    if (_shouldSendMidiButton)
        _shouldSendMidiButton->setIntValue(melody->shouldSendMidi() ? 1 : 0);
    setMidiSendMap(_velocityMapView, melody->getVelocityMapLowLimit(), melody->getVelocityMapHighLimit(), melody->getVelocityMapPower());
    if (_shouldUsePitchBendButton)
        _shouldUsePitchBendButton->setIntValue(melody->shouldUsePitchBend() ? 1 : 0);
    if (_pitchBendRangeField)
        _pitchBendRangeField->setIntValue(melody->getPitchBendRange());
    // The mode serves as an item index, so it is checked against the item count first; a mode past
    // the end leaves the selection alone.
    if (auto* modes = dynamic_cast<KTPopUpButton*>(_pitchBendModePopup); modes && melody->getPitchBendMode() < modes->getItemCount())
        modes->setSelectedIndex(melody->getPitchBendMode());
    if (_shouldUseEnvelopeButton)
        _shouldUseEnvelopeButton->setIntValue(melody->shouldUseEnvelope() ? 1 : 0);
    if (_envelopeCtrlNumField)
        _envelopeCtrlNumField->setIntValue(melody->getEnvelopeCtrlNum());
    if (_startEnvelopeFactorSlider)
        _startEnvelopeFactorSlider->setFloatValue(melody->getStartEnvelopeFactor());
    setMidiSendMap(_envelopeMapView, melody->getEnvelopeMapLowLimit(), melody->getEnvelopeMapHighLimit(), melody->getEnvelopeMapPower());
}

//==============================================================================
// Sending

void QVInspectorMidiSend::handleAction(KTAction* action)
{
    QVHrmvView* view = getHrmvView();
    if (!view || !action)
        return;
    // The name alone decides which control is read. The value comes from that control and not from
    // the action.
    KTString* name = action->getName();
    // A missing control reads as 0, so the action still reaches the view instead of being dropped.
    auto integerOf = [](KTControl* control) { return control ? float(control->getIntValue()) : 0.0f; };
    auto indexOf = [](KTControl* control) {
        auto* popUp = dynamic_cast<KTPopUpButton*>(control);
        return popUp ? float(popUp->getSelectedIndex()) : 0.0f;
    };
    // Whole numbers travel in a float with a half added, so that cutting off the fraction gives
    // the integer back. A field showing channel 10 gives 10 - 1 + 0.5 = 9.5, which is channel 9 in
    // the melody. The envelope slider's value is a real fraction and goes without the half.
    float x = 0;
    KTList* list = nullptr;
    if (isNamed(name, "QVSetShouldSendMidiAction"))
        x = integerOf(_shouldSendMidiButton) + 0.5f;
    else if (isNamed(name, "QVSetMidiSendChannelAction"))
        x = integerOf(_midiSendChannelField) - 1 + 0.5f;
    else if (isNamed(name, "QVSetMidiSendPortIdentifierAction")) {
        x = indexOf(_midiSendPortIdentifierPopup) + 0.5f;
        if (_unlistedReWireIdentifier)
            list = KTList::createWithObjects(_unlistedReWireIdentifier, nullptr);
    } else if (isNamed(name, "QVSetVelocityMapValuesAction"))
        list = midiSendMapValues(_velocityMapView);
    else if (isNamed(name, "QVSetShouldUsePitchBendAction"))
        x = integerOf(_shouldUsePitchBendButton) + 0.5f;
    else if (isNamed(name, "QVSetPitchBendRangeAction"))
        x = integerOf(_pitchBendRangeField) + 0.5f;
    else if (isNamed(name, "QVSetPitchBendModeAction"))
        x = indexOf(_pitchBendModePopup) + 0.5f;
    else if (isNamed(name, "QVSetShouldUseEnvelopeAction"))
        x = integerOf(_shouldUseEnvelopeButton) + 0.5f;
    else if (isNamed(name, "QVSetEnvelopeCtrlNumAction"))
        x = integerOf(_envelopeCtrlNumField) + 0.5f;
    else if (isNamed(name, "QVSetStartEnvelopeFactorAction"))
        x = _startEnvelopeFactorSlider ? _startEnvelopeFactorSlider->getFloatValue() : 0;
    else if (isNamed(name, "QVSetEnvelopeMapValuesAction"))
        list = midiSendMapValues(_envelopeMapView);
    else {
        // Actions this pane does not know pass to the melody view unchanged.
        view->handleAction(action);
        return;
    }
    // The two map actions arrive with x at 0 and their values in the list.
    view->handleInspectorAction(action, x, list);
}
