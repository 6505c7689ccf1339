/*
 * Builds, lays out and refreshes the mixer window's master strip, and carries the user's fader,
 * button and menu choices back to the mixer. The strip makes its first sections while it is itself
 * being initialised and is given its window controller afterwards; it must then be installed
 * before updateUI, which asserts a superview. A layout pass pulls state from the mixer, hands each
 * visible aux section its bus and then has that section refresh its controls. Changes travel the
 * other way through handleAction, which alters the mixer and has the step named for undo. The
 * meters also have a lighter path that skips layout.
 */
#include "KTAudio/UserInterface/Mixer/KTAudioMixerMasterController.h"

#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerAux.h"
#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTAudio/UserInterface/Meters/KTAudioMeterView.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackIOController.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTView.h"


// The two section classes register a set-up function because they have outlets to describe; the
// strip itself has none and uses the plain macro.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTAudioMixerMasterAuxController, KTAudioMixerMasterControllerComponent,
    KTAudioMixerMasterAuxController::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTAudioMixerMasterIOController, KTAudioMixerMasterControllerComponent,
    KTAudioMixerMasterIOController::setUpClassDescription)
KT_IMPLEMENT_CLASS(KTAudioMixerMasterController, KTResponder)

namespace {

void declareMasterOutlet(KTRelationship* relationship) { relationship->setSourceOwnsDestination(false); }

// Looks the text up in the "AudioMixer" table. The master I/O section passes its undo names
// through here just before registering them.
KTString* localizedMasterText(const char* text) { return KTLocale::getUserLocalizedCString(text, "AudioMixer"); }

// The section learns its master before loadUI runs, so an override of loadUI can already reach the
// strip. The result is autoreleased: a caller that wants to keep it must retain it or put it in a
// collection.
template <class Section>
Section* makeSection(KTAudioMixerMasterController* master)
{
    auto* section = static_cast<Section*>(KTNewObject<Section>()->autorelease());
    section->initWithMasterController(master);
    section->loadUI();
    return section;
}

} // namespace

//==============================================================================
// Aux returns

void KTAudioMixerMasterAuxController::setUpClassDescription(KTClassDescription* d)
{
    declareMasterOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerMasterAuxController, _popUp, "KTPullDownButton", false));
}

void KTAudioMixerMasterAuxController::releaseObjects()
{
    // Balances the reference taken by setAux, so a bus lives at least as long as a section shows
    // it.
    KTReleaseAndClear(_aux);
    KTReleaseAndClear(_popUp);
    KTAudioMixerMasterControllerComponent::releaseObjects();
}

// The base loadUI looks the interface definition up by this name, so the two must change together
// or loading raises an exception.
KTString* KTAudioMixerMasterAuxController::getUIName() { return KTSTR("AudioMixerMasterAux"); }

// Passing null lets the current bus go; the strip does this for sections that have no bus to show.
// The controls do not change until the next updateUI.
void KTAudioMixerMasterAuxController::setAux(KTAudioMixerAux* aux) { KTAssign(_aux, aux); }

void KTAudioMixerMasterAuxController::updateUI()
{
    if (!_popUp)
        return;
    // A section without a bus is treated like a bus without an effect: empty title, generic tool
    // tip and no action on click.
    KTAudioProcessor* processor = _aux ? _aux->getProcessor() : nullptr;
    KTString* title = getTitleOfProcessor(processor);
    _popUp->setTitle(title ? title : KTString::getEmptyString());
    _popUp->setToolTip(title ? title : KTSTR("Effect Return"));
    if (KTAudioMixerController* controller = getMixerController())
        _popUp->setMenu(controller->getMonoToStereoEffectMenu());
    // Responder and action name are set again on each refresh. The name differs from the shared
    // component action, so handleAction can tell a click on the button from a choice in its menu.
    _popUp->setResponder(this);
    _popUp->setActionName(KTSTR("KTAudioMixerEditPlugIn"));
    // Without an effect there is no editor to open, so a click sends nothing, while the menu stays
    // available for choosing one.
    _popUp->setSendsActionOnClick(processor != nullptr);
}

void KTAudioMixerMasterAuxController::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    KTAudioProcessor* processor = _aux ? _aux->getProcessor() : nullptr;
    if (name && name->isEqualToCString("KTAudioMixerChoosePlugIn")) {
        // Installing a plug-in can reconfigure the mixer and refresh the strip while this method
        // is still running. The extra reference keeps the section alive until it returns.
        KTRef<KTAudioMixerMasterAuxController> keep = KTRef<KTAudioMixerMasterAuxController>::retain(this);
        if (!_aux)
            return;
        // The callback works on this retained bus and not on _aux, because a refresh during the
        // installation may call setAux and point the section at another bus.
        KTRef<KTAudioMixerAux> bus = KTRef<KTAudioMixerAux>::retain(_aux);
        // The callback returns what the bus holds after the assignment, not the instance it was
        // handed, so the panel that opens belongs to the processor really in place.
        installChosenPlugIn(getMixerController(), action, processor, [&](KTAudioProcessor* made) {
            bus->setProcessor(made);
            return bus->getProcessor();
        }, "Select AUX Effect");
    } else if (name && name->isEqualToCString("KTAudioMixerEditPlugIn")) {
        if (processor && getMixerController())
            getMixerController()->openPanelForAudioProcessor(processor);
    } else {
        KTAudioMixerMasterControllerComponent::handleAction(action);
    }
}

//==============================================================================
// Master I/O

void KTAudioMixerMasterIOController::setUpClassDescription(KTClassDescription* d)
{
    declareMasterOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerMasterIOController, _outputPopUp, "KTPopUpButton", false));
    declareMasterOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerMasterIOController, _syncGainsButton, "KTButton", false));
    declareMasterOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerMasterIOController, _playThoughButton, "KTButton", false));
    declareMasterOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerMasterIOController, _leftGainControl, "KTControl", false));
    declareMasterOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerMasterIOController, _rightGainControl, "KTControl", false));
    declareMasterOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerMasterIOController, _leftMeterView, "KTAudioMeterView", false));
    declareMasterOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerMasterIOController, _rightMeterView, "KTAudioMeterView", false));
    declareMasterOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerMasterIOController, _leftGainLabel, "KTLabel", false));
    declareMasterOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerMasterIOController, _rightGainLabel, "KTLabel", false));
}

void KTAudioMixerMasterIOController::releaseObjects()
{
    KTReleaseAndClear(_outputPopUp);
    KTReleaseAndClear(_syncGainsButton);
    KTReleaseAndClear(_playThoughButton);
    KTReleaseAndClear(_leftGainControl);
    KTReleaseAndClear(_rightGainControl);
    KTReleaseAndClear(_leftMeterView);
    KTReleaseAndClear(_rightMeterView);
    KTReleaseAndClear(_leftGainLabel);
    KTReleaseAndClear(_rightGainLabel);
    KTAudioMixerMasterControllerComponent::releaseObjects();
}

KTString* KTAudioMixerMasterIOController::getUIName() { return KTSTR("AudioMixerMasterIO"); }

// The base call comes first because it loads the definition that supplies the buttons; before it
// the outlets are still null. Sync starts switched on, and its state lives only in the button:
// handleAction reads it there and stores no preference for it.
void KTAudioMixerMasterIOController::loadUI()
{
    KTAudioMixerMasterControllerComponent::loadUI();
    if (_playThoughButton)
        _playThoughButton->setTitle(KTSTR("Rec Monitor"));
    if (_syncGainsButton) {
        _syncGainsButton->setTitle(KTSTR("Sync Faders"));
        _syncGainsButton->setIntValue(1);
    }
}

void KTAudioMixerMasterIOController::updateUI()
{
    KTAudioMixer* mixer = getMixer();
    KTAudioMixerController* controller = getMixerController();
    if (!mixer || !controller)
        return;
    // The main output is a pair of neighbouring channels known by its first index. With a first
    // index of 2, left is channel 2 and right is channel 3.
    const int first = mixer->getMainOutChannelFirstIndex();
    const float left = mixer->getGainForOutputChannelAtIndex(first);
    const float right = mixer->getGainForOutputChannelAtIndex(first + 1);
    // The mixer deals in gain factors and the faders in positions, so values are converted on the
    // way in and back again in handleAction. The default value needs the same conversion, or
    // resetting a fader would land on the wrong level.
    KTNumber* initial = KTNumber::createWithFloatValue(KTAudioFaderForFactor(mixer->getInitialOutputGain()));
    for (KTControl* fader : {_leftGainControl, _rightGainControl})
        if (fader)
            fader->setDefaultObjectValue(initial);
    if (_rightGainControl)
        _rightGainControl->setFloatValue(KTAudioFaderForFactor(right));
    if (_leftGainControl)
        _leftGainControl->setFloatValue(KTAudioFaderForFactor(left));
    KTDecibelFormatter* formatter = controller->getDecibelFormatter();
    // The labels are formatted from the gain factor itself, not from the fader position.
    if (_leftGainLabel)
        _leftGainLabel->setStringValue(KTString::createWithFormat("%@ db", formatter->getStringForFloatValue(left)));
    if (_rightGainLabel)
        _rightGainLabel->setStringValue(KTString::createWithFormat("%@ db", formatter->getStringForFloatValue(right)));
    if (_playThoughButton)
        _playThoughButton->setIntValue(mixer->isPlayingThrough() ? 1 : 0);
    if (_outputPopUp) {
        _outputPopUp->setMenu(controller->getMainOutMenu());
        _outputPopUp->setStringValue(mixer->getMainOutChannelStringValue());
    }
    // This reads and resets the peaks, so a full refresh uses up a meter reading just as a
    // periodic meter update does.
    updateMeterViews();
}

void KTAudioMixerMasterIOController::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    // Actions with another name go on to the base class. Below this point the sending control
    // alone decides what is changed.
    if (!name || !name->isEqualTo(componentActionName())) {
        KTAudioMixerMasterControllerComponent::handleAction(action);
        return;
    }
    KTControl* sender = action->getSendingControl();
    KTAudioMixer* mixer = getMixer();
    KTAudioMixerController* controller = getMixerController();
    if (!sender || !mixer)
        return;
    KTPreferences* prefs = KTPreferences::getDefaultPreferences();
    // Stays null for a sender without a branch below, such as the sync button. Clicking that
    // button changes only its own state, so no undo step is named.
    const char* undoName = nullptr;
    if (sender == _outputPopUp) {
        mixer->setMainOutChannelStringValue(_outputPopUp->getStringValue());
        // The index is read back from the mixer after the change, so the preference holds the
        // channel the mixer settled on and not the menu's text.
        if (prefs)
            prefs->setObjectForKey(KTNumber::createWithIntValue(mixer->getMainOutChannelFirstIndex()), KTSTR("KTAudioMixerDefaultMainOut"));
        undoName = "Select Main Output";
    } else if (sender == _playThoughButton) {
        const bool on = _playThoughButton->getIntValue() != 0;
        mixer->setIsPlayingThrough(on);
        if (prefs)
            prefs->setObjectForKey(KTNumber::createWithBoolValue(on), KTSTR("KTAudioMixerIsPlayingThrough"));
        undoName = "Toggle Rec Monitor";
    } else if (sender == _leftGainControl || sender == _rightGainControl) {
        const bool left = sender == _leftGainControl;
        const float position = sender->getFloatValue();
        const float gain = KTFactorForAudioFader(position);
        // With sync on, moving one fader to 0.8 puts the other at 0.8 too and gives the mixer one
        // master gain, so an earlier difference between left and right is lost. With sync off,
        // only the moved side's channel changes.
        if (_syncGainsButton && _syncGainsButton->getIntValue() != 0) {
            if (KTControl* other = left ? _rightGainControl : _leftGainControl)
                other->setFloatValue(position);
            mixer->setMasterGainFloatValue(gain);
            for (KTAudioMeterView* meter : {_leftMeterView, _rightMeterView})
                if (meter)
                    meter->setShowsClipLight(false);
        } else {
            // The right fader addresses the second channel of the pair. Moving a fader also puts
            // out the clip light of the side it affects, even during playback.
            mixer->setGainForOutputChannelAtIndex(gain, mixer->getMainOutChannelFirstIndex() + (left ? 0 : 1));
            if (KTAudioMeterView* meter = left ? _leftMeterView : _rightMeterView)
                meter->setShowsClipLight(false);
        }
        undoName = "Edit Master Level";
    }
    // Runs after the mixer has been changed. Without a window controller the change still stands
    // and only the naming is skipped.
    if (undoName && controller)
        controller->registerActionName(localizedMasterText(undoName));
}

// Reading a peak also clears it, so each peak is delivered once. The null test comes first, so a
// missing meter leaves its channel's peak untouched.
void KTAudioMixerMasterIOController::updateMeter(KTAudioMeterView* meter, int channel)
{
    KTAudioMixer* mixer = getMixer();
    if (!meter || !mixer)
        return;
    const float value = KTAudioFaderForFactor(mixer->getAndResetMaxUVOfChannelAtIndex(channel));
    // Each meter view shows a single channel, hence index 0 whichever output channel the value
    // came from.
    meter->setFloatValueForChannelAtIndex(value, 0);
    // The light latches during playback: a reading of 1.0 turns it on and a following 0.4 leaves
    // it on. Once the transport has stopped, the next reading below 1.0 turns it off.
    if (value >= 1.0f)
        meter->setShowsClipLight(true);
    else if (meter->showsClipLight() && !KTAudioTimeManager::getTimeManager()->isPlaying())
        meter->setShowsClipLight(false);
}

void KTAudioMixerMasterIOController::updateMeterViews()
{
    KTAudioMixer* mixer = getMixer();
    if (!mixer)
        return;
    const int first = mixer->getMainOutChannelFirstIndex();
    updateMeter(_leftMeterView, first);
    updateMeter(_rightMeterView, first + 1);
}

//==============================================================================
// The master strip

void KTAudioMixerMasterController::initObject()
{
    // The window controller is not known yet while the sections load here, so their loadUI must
    // not depend on it. The view's frame is a starting size that updateUI replaces with one taken
    // from the container.
    KTResponder::initObject();
    _masterView = KTNewObject<KTView>();
    _masterView->setFrame(KTMakeRect(0, 0, 100, 800));
    _ioComponent = makeSection<KTAudioMixerMasterIOController>(this);
    // makeSection returns an autoreleased object, so the strip takes its own reference here and
    // gives it up in releaseObjects.
    _ioComponent->retain();
    _auxComponents = KTNewObject<KTList>();
    for (int i = 0; i < kAuxSectionCount; ++i)
        _auxComponents->addObject(makeSection<KTAudioMixerMasterAuxController>(this));
}

void KTAudioMixerMasterController::releaseObjects()
{
    KTReleaseAndClear(_ioComponent);
    KTReleaseAndClear(_auxComponents);
    // The strip may be released without ever having been installed, so the superview is tested
    // here instead of calling removeFromView, which asserts one.
    if (_masterView && _masterView->getSuperview())
        _masterView->removeFromSuperview();
    KTReleaseAndClear(_masterView);
    KTResponder::releaseObjects();
}

// Must run before releaseObjects, since it uses the I/O section and the aux list without null
// tests. The controls hold their sections as responders, and letting go can drop references, so
// the strip retains itself until the end.
void KTAudioMixerMasterController::responderHierarchyWillBeReleased()
{
    KTRef<KTAudioMixerMasterController> keep = KTRef<KTAudioMixerMasterController>::retain(this);
    _ioComponent->responderHierarchyWillBeReleased();
    for (int i = 0; i < _auxComponents->getCount(); ++i)
        static_cast<KTResponder*>(_auxComponents->getObjectAtIndex(i))->responderHierarchyWillBeReleased();
    KTResponder::responderHierarchyWillBeReleased();
}

KTAudioMixerMasterController* KTAudioMixerMasterController::initWithMixerController(KTAudioMixerController* controller)
{
    _mixerController = controller;
    return this;
}

void KTAudioMixerMasterController::installInView(KTView* superview)
{
    KTAssert(superview);
    KTAssert(_masterView);
    KTAssert(_masterView->getSuperview() == 0);
    superview->addSubview(_masterView);
}

void KTAudioMixerMasterController::removeFromView()
{
    KTAssert(_masterView);
    KTAssert(_masterView->getSuperview() != 0);
    _masterView->removeFromSuperview();
}

bool KTAudioMixerMasterController::isInstalled() { return _masterView && _masterView->getSuperview(); }

void KTAudioMixerMasterController::updateUI()
{
    KTAssert(_masterView && _masterView->getSuperview());
    KTAudioMixer* mixer = _mixerController ? _mixerController->getMixer() : nullptr;
    const _KTRect container = _masterView->getSuperview()->getBounds();
    const float mx = _mixerController ? _mixerController->getHorizontalMargin() : 0;
    const float my = _mixerController ? _mixerController->getVerticalMargin() : 0;
    // The margins shift the strip and leave its size alone: a container at 0, 0 sized 100 by 800
    // with margins 4 and 6 gives a frame at 4, 6 of the same size.
    _masterView->setFrame(KTMakeRect(container.x + mx, container.y + my, container.width, container.height));
    if (!_ioComponent->isInstalled())
        _ioComponent->installInView(_masterView);

    const bool showsAuxs = _mixerController && _mixerController->showsAuxs();
    // Hidden aux returns and a missing mixer both count as zero buses, so the loop below takes
    // every aux section out of the view. A count above zero therefore also guarantees a mixer for
    // getAuxAtIndex.
    const int auxs = showsAuxs && mixer ? mixer->getAuxCount() : 0;
    // The mixer adds a free bus whenever all carry effects, so the count has
    // no ceiling: every bus gets its section.
    while (_auxComponents->getCount() < auxs)
        _auxComponents->addObject(makeSection<KTAudioMixerMasterAuxController>(this));
    // Surplus sections are detached and lose their bus but stay in the list for reuse. With 8
    // sections and 3 buses, sections 0 to 2 are shown and 3 to 7 wait.
    for (int i = 0; i < _auxComponents->getCount(); ++i) {
        auto* section = static_cast<KTAudioMixerMasterAuxController*>(_auxComponents->getObjectAtIndex(i));
        if (i < auxs) {
            if (!section->isInstalled())
                section->installInView(_masterView);
            section->setAux(mixer->getAuxAtIndex(i));
        } else {
            if (section->isInstalled())
                section->removeFromView();
            section->setAux(nullptr);
        }
    }

    const _KTRect bounds = _masterView->getBounds();
    float y = bounds.y;
    KTList* strips = _mixerController ? _mixerController->getTrackControllers() : nullptr;
    // The first track strip serves as the reference for lining up, so the track strips need their
    // final frames before this runs. The I/O view's frame is in its superview's coordinates, so
    // its origin is converted from there into the master view's.
    if (strips && strips->getCount() > 0) {
        auto* strip = static_cast<KTAudioMixerTrackController*>(strips->getObjectAtIndex(0));
        KTView* io = strip->getIOComponent() ? strip->getIOComponent()->getComponentView() : nullptr;
        if (io && io->getSuperview())
            y = io->getSuperview()->transformPointToView(KTMakePoint(io->getFrame().x, io->getFrame().y), _masterView).y;
        _ioComponent->updateUI();
    }
    _ioComponent->setFrame(KTMakeRect(bounds.x, y, bounds.width, bounds.height));
    if (auxs > 0) {
        // The first section's size is used for the whole stack. Index 0 exists because auxs is
        // above zero and the list was filled up to that count.
        const _KTRect first = static_cast<KTAudioMixerMasterAuxController*>(_auxComponents->getObjectAtIndex(0))->getComponentView()->getFrame();
        // Walks from the last bus to the first while y moves upward, which leaves bus 0 on top.
        // With y at 500, a height of 40 and 3 buses, index 2 lands at 460, index 1 at 420 and
        // index 0 at 380.
        for (int i = auxs - 1; i >= 0; --i) {
            y -= first.height;
            auto* section = static_cast<KTAudioMixerMasterAuxController*>(_auxComponents->getObjectAtIndex(i));
            section->setFrame(KTMakeRect(bounds.x, y, first.width, first.height));
            // The buses were assigned earlier in this pass, so the section now shows the title of
            // its current bus.
            section->updateUI();
        }
    }
}

// Refreshes only the meters, without touching layout or the other controls, and unlike updateUI
// does not need the strip to be installed.
void KTAudioMixerMasterController::updateMeterViews() { _ioComponent->updateMeterViews(); }
