/*
 * Lets the user choose, adjust and bypass the equalizer in one slot of the strip's track.
 * handleAction writes control values to the slot or its processor, while updateUIIfNeeded polls
 * change flags registered with the processor and refreshes the controls when one is set. That
 * registration follows the processor bound here, so setEqualizer has to be called again after the
 * slot's processor is replaced. Each action handled here ends by posting the track's active
 * equalizers in a notification.
 */
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackEQController.h"

#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerInsert.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Processors/KTParametricEqualizer.h"
#include "KTAudio/UserInterface/Equalizers/KTAudioEqualizerGraphCtrl.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackController.h"
#include "KTAudio/UserInterface/Mixer/KTEQFreqFormatter.h"
#include "KTAudio/UserInterface/Mixer/KTEQQFormatter.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Responders/KTAction.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTAudioMixerTrackEQController, KTAudioMixerTrackControllerComponent,
    KTAudioMixerTrackEQController::setUpClassDescription)

namespace {

KTNumberFormatter* gGainFormatter = nullptr;

KTString* localized(const char* text) { return KTLocale::getUserLocalizedCString(text, "AudioMixer"); }

void declareOutlet(KTRelationship* relationship) { relationship->setSourceOwnsDestination(false); }

// The equaliser kinds in the order of the type menu, after the blank item.
int typeIndexOf(KTAudioProcessor* processor)
{
    if (processor->isMemberOfClassWithName(KTSTR("KTHiShelfEqualizer")))
        return 1;
    if (processor->isMemberOfClassWithName(KTSTR("KTPeakingEqualizer")))
        return 2;
    if (processor->isMemberOfClassWithName(KTSTR("KTLoShelfEqualizer")))
        return 3;
    // Any other kind of processor has no menu item; updateUI then leaves the menu's selection as
    // it is.
    return -1;
}

void showParameter(KTControl* control, KTParametricEqualizer* equalizer, float value)
{
    if (!control)
        return;
    if (equalizer) {
        // A control the user is holding keeps its value, so a refresh during a drag does not pull
        // it away from the pointer.
        if (!control->isPressed())
            control->setFloatValue(value);
        control->setEnabled(true);
    } else {
        // Without a parametric equalizer the value argument is ignored: the control goes to 0 and
        // is disabled.
        control->setFloatValue(0);
        control->setEnabled(false);
    }
}

void setDefaultToZero(KTControl* control)
{
    if (control)
        control->setDefaultObjectValue(KTNumber::createWithFloatValue(0));
}

} // namespace

KTNumberFormatter* KTAudioMixerTrackEQController::getGainFormatter()
{
    // Made on first use and then shared by every EQ section.
    if (!gGainFormatter) {
        gGainFormatter = KTNewObject<KTNumberFormatter>();
        gGainFormatter->setPrecision(1);
        gGainFormatter->setUnitString(KTSTR("db"));
        gGainFormatter->setPositivePrefix(KTSTR("+"));
        gGainFormatter->setNegativePrefix(KTSTR("-"));
    }
    return gGainFormatter;
}

KTString* KTAudioMixerTrackEQController::selectedEqualizerNotificationName()
{
    return KTSTR("KTAudioMixerSelectedEqualizerNotification");
}

void KTAudioMixerTrackEQController::setUpClassDescription(KTClassDescription* d)
{
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackEQController, _gainControl, "KTControl", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackEQController, _freqControl, "KTControl", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackEQController, _qControl, "KTControl", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackEQController, _popUp, "KTPopUpButton", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackEQController, _bypassButton, "KTButton", false));
}

void KTAudioMixerTrackEQController::releaseObjects()
{
    // Has to come first: it unregisters the change flags while the processor is still held, and
    // detaches the frequency formatter before that is released.
    _setEqualizerProcessor(nullptr);
    KTReleaseAndClear(_equalizer);
    KTReleaseAndClear(_gainControl);
    KTReleaseAndClear(_freqControl);
    KTReleaseAndClear(_qControl);
    KTReleaseAndClear(_popUp);
    KTReleaseAndClear(_bypassButton);
    KTReleaseAndClear(_freqFormatter);
    KTReleaseAndClear(_qFormatter);
    KTAudioMixerTrackControllerComponent::releaseObjects();
}

KTString* KTAudioMixerTrackEQController::getUIName() { return KTSTR("AudioMixerTrackEQ"); }

void KTAudioMixerTrackEQController::loadUI()
{
    // The graph follows every equaliser the sections select from now on, so
    // that it shows them when the user opens it.
    KTAudioEqualizerGraphCtrl::getEqualizerGraphCtrl();
    KTNumberFormatter* gainFormatter = getGainFormatter();
    // The formatters are made only if missing, so a second load reuses them.
    if (!_qFormatter)
        _qFormatter = KTNewObject<KTEQQFormatter>();
    if (!_freqFormatter) {
        _freqFormatter = KTNewObject<KTEQFreqFormatter>();
        // A processor may already be bound here, because _setEqualizerProcessor assigns it before
        // it calls loadUI. Setting _freqFormatter also stops that method from loading the section
        // again.
        _freqFormatter->setEqualizer(KTCast<KTParametricEqualizer>(_processor));
    }
    KTAudioMixerTrackControllerComponent::loadUI();
    if (_gainControl)
        _gainControl->setToolTipFormatter(gainFormatter);
    if (_freqControl)
        _freqControl->setToolTipFormatter(_freqFormatter);
    if (_qControl)
        _qControl->setToolTipFormatter(_qFormatter);
    // Frequency and Q are held as logarithms, so 0 is not a zero quantity: on the Q control's
    // base-2 scale it stands for a Q of 1. For the gain it is 0 dB.
    setDefaultToZero(_freqControl);
    setDefaultToZero(_gainControl);
    setDefaultToZero(_qControl);
}

void KTAudioMixerTrackEQController::setEqualizer(KTAudioMixerEqualizer* equalizer)
{
    KTAssign(_equalizer, equalizer);
    // Runs even when the slot has not changed, so a processor replaced inside the same slot is
    // noticed.
    _setEqualizerProcessor(_equalizer ? _equalizer->getProcessor() : nullptr);
}

void KTAudioMixerTrackEQController::_setEqualizerProcessor(KTAudioProcessor* processor)
{
    // An unchanged processor keeps its registration and any flags not yet polled.
    if (processor == _processor)
        return;
    // The old processor must forget the storage before either is released; otherwise it could
    // still raise flags in a storage that is gone.
    if (_changeFlags && _processor)
        _processor->unregisterChangeFlagStorage(_changeFlags);
    KTReleaseAndClear(_changeFlags);
    KTAssign(_processor, processor);
    // A processor bound before the strip loaded the section loads it here,
    // so that the frequency tip can follow the processor.
    if (!_freqFormatter && _processor)
        loadUI();
    // The formatter is still null when no processor has been bound and the section was never
    // loaded. A processor that is not parametric reaches it as null.
    if (_freqFormatter)
        _freqFormatter->setEqualizer(KTCast<KTParametricEqualizer>(_processor));
    if (_processor) {
        // A new storage for each processor keeps flags raised by the previous one from causing a
        // refresh.
        _changeFlags = KTNewObject<KTStorage>();
        _processor->registerChangeFlagStorage(_changeFlags);
    }
}

void KTAudioMixerTrackEQController::updateUIIfNeeded()
{
    // There is no storage while no processor is bound, so there is nothing to poll.
    if (!_changeFlags)
        return;
    bool changed = false;
    // The loop takes every flag and does not stop at the first one set, so several changes between
    // two polls cost a single refresh.
    for (int i = 0; i < _changeFlags->getCount(); ++i)
        changed |= KTAudioProcessor::takeChangeFlag(_changeFlags, i);
    if (changed)
        updateUI();
}

void KTAudioMixerTrackEQController::updateUI()
{
    KTAudioMixerTrackController* strip = getTrackController();
    // Without a track the controls are left as they are.
    if (!strip || !strip->getMixerTrack())
        return;
    // Two pointers are needed: the bypass button works for any processor, but the parameter
    // controls need a parametric one.
    KTAudioProcessor* processor = _equalizer ? _equalizer->getProcessor() : nullptr;
    auto* equalizer = KTCast<KTParametricEqualizer>(processor);
    if (_popUp) {
        // The menu is set before the value that selects an item from it.
        if (KTAudioMixerController* controller = getMixerController())
            _popUp->setMenu(controller->getTrackEQMenu());
        // An empty slot selects item 0, the blank one.
        const int type = processor ? typeIndexOf(processor) : 0;
        if (type >= 0)
            _popUp->setIntValue(type);
    }
    showParameter(_gainControl, equalizer, equalizer ? equalizer->getDbGain() : 0);
    showParameter(_freqControl, equalizer, equalizer ? equalizer->getLogFreq() : 0);
    showParameter(_qControl, equalizer, equalizer ? equalizer->getLogQ() : 0);
    if (auto* slider = KTCast<KTSlider>(_qControl); slider && equalizer) {
        // Shelves take Q from about 0.41 to 0.81, peaks from 1/32 to 32.
        const bool shelf = typeIndexOf(equalizer) == 1 || typeIndexOf(equalizer) == 3;
        // The limits are base-2 logarithms: 2^-1.3 is about 0.41 and 2^-0.3 about 0.81, while 2^-5
        // is 1/32 and 2^5 is 32.
        slider->setMinFloatValue(shelf ? -1.3f : -5.0f);
        slider->setMaxFloatValue(shelf ? -0.3f : 5.0f);
    }
    if (_bypassButton) {
        // A processor can only have come from _equalizer, so testing it first also guards the slot
        // pointer. The button shows 1 for active, the opposite of the slot's bypass flag.
        _bypassButton->setIntValue(processor && !_equalizer->isBypassing() ? 1 : 0);
        _bypassButton->setEnabled(processor != nullptr);
    }
}

void KTAudioMixerTrackEQController::handleAction(KTAction* action)
{
    KTAudioMixerTrackController* strip = getTrackController();
    KTAudioMixerTrack* track = strip ? strip->getMixerTrack() : nullptr;
    KTString* name = action ? action->getName() : nullptr;
    // Actions with another name, and any action while the strip has no track, go to the base
    // class.
    if (!track || !name || !name->isEqualTo(componentActionName())) {
        KTAudioMixerTrackControllerComponent::handleAction(action);
        return;
    }
    // Removing the processor may let the strip drop this section and its
    // slot: both stay until the action is done.
    KTRef<KTAudioMixerTrackEQController> keepSelf = KTRef<KTAudioMixerTrackEQController>::retain(this);
    KTRef<KTAudioMixerEqualizer> keepSlot = KTRef<KTAudioMixerEqualizer>::retain(_equalizer);
    KTAudioMixerController* controller = getMixerController();
    auto nameAction = [controller](const char* text) {
        if (controller)
            controller->registerActionName(localized(text));
    };
    KTControl* sender = action->getSendingControl();
    KTAudioProcessor* processor = _equalizer ? _equalizer->getProcessor() : nullptr;
    if (_popUp && sender == _popUp && _equalizer) {
        const int type = _popUp->getIntValue();
        // Stays empty for the blank item and for any type outside 1 to 3, and setting an empty
        // processor clears the slot.
        KTRef<KTAudioProcessor> made;
        // adopt takes over the reference from KTNewObject, so the local one ends with this scope
        // and the slot has to hold its own.
        if (type == 1)
            made = KTRef<KTAudioProcessor>::adopt(KTNewObject<KTHiShelfEqualizer>());
        else if (type == 2)
            made = KTRef<KTAudioProcessor>::adopt(KTNewObject<KTPeakingEqualizer>());
        else if (type == 3)
            made = KTRef<KTAudioProcessor>::adopt(KTNewObject<KTLoShelfEqualizer>());
        _equalizer->setProcessor(made.get());
        KTAudioMixer* mixer = getMixer();
        // Runs after the slot has its new processor, so the reconfiguration works from the new
        // state.
        if (controller && controller->autoconfigures() && mixer)
            mixer->autoconfigInsertsAndAUXs();
        nameAction(type >= 1 && type <= 3 ? "Select Equalizer" : "Remove Equalizer");
    } else if (auto* equalizer = KTCast<KTParametricEqualizer>(processor); equalizer && sender &&
               (sender == _gainControl || sender == _freqControl || sender == _qControl)) {
        // The same index picks the equalizer's parameter and the undo name, so the order gain,
        // frequency, Q must match kNames as well as editParameterAtIndex.
        const int index = sender == _gainControl ? 0 : sender == _freqControl ? 1 : 2;
        // The control's value goes in unconverted; for frequency and Q it is a logarithm, the same
        // form updateUI reads with getLogFreq and getLogQ.
        equalizer->editParameterAtIndex(sender->getFloatValue(), index);
        static const char* const kNames[] = {"Edit Equalizer Gain", "Edit Equalizer Frequency", "Edit Equalizer Q"};
        nameAction(kNames[index]);
    } else if (processor && sender && sender == _bypassButton) {
        // Inverted as in updateUI: a button value of 1 turns bypassing off.
        const bool on = _bypassButton->getIntValue() != 0;
        _equalizer->setIsBypassing(!on);
        nameAction(on ? "Enable Equalizer" : "Disable Equalizer");
    }
    // Comes after the edit so that observers are told of the new state, whichever control was
    // used.
    postSelectedEqualizers();
}

void KTAudioMixerTrackEQController::postSelectedEqualizers()
{
    // Needs a strip with a track; handleAction tests for both before it gets this far.
    KTAudioMixerTrack* track = getTrackController()->getMixerTrack();
    KTAudioMixer* mixer = getMixer();
    KTRef<KTList> processors = KTRef<KTList>::adopt(KTNewObject<KTList>());
    const int count = mixer ? mixer->getEqualizerCount() : 0;
    for (int i = 0; i < count; ++i) {
        KTAudioMixerEqualizer* slot = track->getEqualizerAtIndex(i);
        // Empty and bypassed slots are left out: with three slots, one empty and one bypassed, the
        // list holds one processor.
        if (slot && slot->getProcessor() && !slot->isBypassing())
            processors->addObject(slot->getProcessor());
    }
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    if (processors->getCount() == 0) {
        // A notification without info tells observers that the track has no active equalizer. This
        // path leaves the mixer's permanently processed track unchanged.
        center->postNotification(selectedEqualizerNotificationName(), this, nullptr, KTPostNow);
        return;
    }
    KTDictionary* info = KTDictionary::create();
    // The title may be null, so an empty string takes its place and the key is present whenever
    // there is info.
    info->setObjectForKey(track->getTitle() ? track->getTitle() : KTString::getEmptyString(), KTSTR("title"));
    info->setObjectForKey(processors.get(), KTSTR("processors"));
    // Observers must cope with a missing currentProcessor key, since the section may have no
    // processor bound.
    if (_processor)
        info->setObjectForKey(_processor, KTSTR("currentProcessor"));
    center->postNotification(selectedEqualizerNotificationName(), this, info, KTPostNow);
    // The mixer cannot be null here: without one the count is 0, the list stays empty and the
    // method has already returned.
    mixer->setPermanentlyProcessedTrack(track);
}
