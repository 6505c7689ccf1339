/*
 * Shows one insert slot of a track and turns clicks and menu choices into changes of that slot.
 * setInsert binds the slot, updateUI reads its processor into the pull-down and the switch, and
 * handleAction tells three actions apart by name: the switch, a plug-in chosen from the menu, and
 * a click that opens the editor. The slot may be missing or empty, so the processor is looked up
 * afresh in both methods and a null one means there is nothing to switch or edit.
 */
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackInsertController.h"

#include "KTAudio/Mixer/KTAudioMixerInsert.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackController.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Responders/KTAction.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTAudioMixerTrackInsertController, KTAudioMixerTrackControllerComponent,
    KTAudioMixerTrackInsertController::setUpClassDescription)

namespace {
KTString* localizedInsertText(const char* text) { return KTLocale::getUserLocalizedCString(text, "AudioMixer"); }
void declareInsertOutlet(KTRelationship* relationship) { relationship->setSourceOwnsDestination(false); }
} // namespace

void KTAudioMixerTrackInsertController::setUpClassDescription(KTClassDescription* d)
{
    declareInsertOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackInsertController, _popUp, "KTPullDownButton", false));
    // Controls, not pop-up buttons: the slot's on/off switch is a KTButton in
    // the shipped interface, which a pop-up button outlet would refuse, and
    // the switch would never be connected.
    declareInsertOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackInsertController, _bypassButton, "KTControl", false));
    declareInsertOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackInsertController, _editButton, "KTControl", false));
}

void KTAudioMixerTrackInsertController::releaseObjects()
{
    KTReleaseAndClear(_insert);
    KTReleaseAndClear(_popUp);
    KTReleaseAndClear(_bypassButton);
    KTReleaseAndClear(_editButton);
    KTAudioMixerTrackControllerComponent::releaseObjects();
}

KTString* KTAudioMixerTrackInsertController::getUIName() { return KTSTR("AudioMixerTrackInsert"); }

// Only swaps the reference; the controls keep showing the previous slot until updateUI runs.
void KTAudioMixerTrackInsertController::setInsert(KTAudioMixerInsert* insert) { KTAssign(_insert, insert); }

void KTAudioMixerTrackInsertController::updateUI()
{
    KTAudioMixerTrackController* strip = getTrackController();
    KTAudioMixerTrack* track = strip ? strip->getMixerTrack() : nullptr;
    if (!track)
        return;
    KTAudioProcessor* processor = _insert ? _insert->getProcessor() : nullptr;
    KTString* title = getTitleOfProcessor(processor);
    if (_bypassButton) {
        _bypassButton->setEnabled(processor != nullptr);
        // The switch shows "effect on", the reverse of the slot's bypass flag: a bypassed effect
        // gives 0, an active one 1, an empty slot 0. A non-null processor implies a non-null
        // _insert, so the slot needs no test of its own.
        _bypassButton->setIntValue(processor && !_insert->isBypassing() ? 1 : 0);
    }
    if (!_popUp)
        return;
    // An empty slot has a blank title, and its tool tip falls back to "Insert" so the control can
    // still be identified.
    _popUp->setTitle(title ? title : KTString::getEmptyString());
    _popUp->setToolTip(title ? title : KTSTR("Insert"));
    KTAudioMixerController* controller = getMixerController();
    // The menu follows the track's channel format, so that only effects for that format are
    // offered. Any other format, or a missing window controller, gets an empty menu.
    if (controller && track->getChannelFormat() == KTAudioChannelFormatMono)
        _popUp->setMenu(controller->getMonoEffectMenu());
    else if (controller && track->getChannelFormat() == KTAudioChannelFormatStereo)
        _popUp->setMenu(controller->getStereoEffectMenu());
    else
        _popUp->setMenu(KTRef<KTMenu>::adopt(KTNewObject<KTMenu>()).get());
    _popUp->setResponder(this);
    _popUp->setActionName(KTSTR("KTAudioMixerEditPlugIn"));
    // A click sends the edit action only when there is an effect whose editor can be opened.
    _popUp->setSendsActionOnClick(processor != nullptr);
}

void KTAudioMixerTrackInsertController::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    KTAudioMixerController* controller = getMixerController();
    KTAudioProcessor* processor = _insert ? _insert->getProcessor() : nullptr;
    if (name && name->isEqualTo(componentActionName())) {
        KTControl* sender = action->getSendingControl();
        if (processor && _bypassButton && sender == _bypassButton) {
            const bool on = _bypassButton->getIntValue() != 0;
            // Turns the switch's value back into a bypass flag, mirroring updateUI: value 1 clears
            // the bypass.
            _insert->setIsBypassing(!on);
            if (controller)
                controller->registerActionName(localizedInsertText(on ? "Enable Insert" : "Disable Insert"));
        }
    } else if (name && name->isEqualToCString("KTAudioMixerChoosePlugIn")) {
        if (!_insert)
            return;
        // The callback works on this retained slot rather than on _insert, so the choice lands in
        // the slot it was made for even if the section is bound to another one, or lets go of its
        // slot, during the installation.
        KTRef<KTAudioMixerInsert> slot = KTRef<KTAudioMixerInsert>::retain(_insert);
        installChosenPlugIn(controller, action, processor, [&](KTAudioProcessor* made) {
            slot->setProcessor(made);
            // Reports what the slot really holds after the change, which need not be the processor
            // that was passed in.
            return slot->getProcessor();
        }, "Select Insert Effect");
    } else if (name && name->isEqualToCString("KTAudioMixerEditPlugIn")) {
        if (processor && controller)
            controller->openPanelForAudioProcessor(processor);
    } else {
        KTAudioMixerTrackControllerComponent::handleAction(action);
    }
}
