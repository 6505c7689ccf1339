/*
 * Mirrors one mixer track in the controls of its strip and writes the user's edits back to it.
 * updateUI pulls every shown value from the track; handleAction goes the other way, picking the
 * edit by comparing the sending control with the outlets and handing an undo name to the window
 * controller. Both look the track up through the strip at each call, so no track pointer is kept
 * here. The input pop-up and the instrument button stand in for each other and outlets can be
 * null, so each is tested before use. Metering is a separate, polled path that consumes the
 * track's peak.
 */
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackIOController.h"

#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTAudio/UserInterface/Meters/KTAudioMeterView.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackController.h"
#include "KTAudio/UserInterface/Mixer/KTMixerControllerEffectMenuItem.h"
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTAudioMixerTrackIOController, KTAudioMixerTrackControllerComponent,
    KTAudioMixerTrackIOController::setUpClassDescription)

namespace {

KTString* localizedIOText(const char* text) { return KTLocale::getUserLocalizedCString(text, "AudioMixer"); }

void declareIOOutlet(KTRelationship* relationship) { relationship->setSourceOwnsDestination(false); }

// "<0>" in the centre, "<50" left of it, "25>" right of it.
KTString* panoramaText(float pan)
{
    // The conversion to int cuts off the fraction: a pan of -0.256 gives 25.6 and reads "<25", and
    // 0.5 reads "50>". Only an exact 0 gives the centre text, so a pan of 0.004 reads "0>".
    if (pan == 0)
        return KTSTR("<0>");
    if (pan < 0)
        return KTString::createWithFormat("<%i", int(-100 * pan));
    return KTString::createWithFormat("%i>", int(100 * pan));
}

} // namespace

void KTAudioMixerTrackIOController::setUpClassDescription(KTClassDescription* d)
{
    // Each outlet names the class it accepts, and a control of another class is not connected. The
    // instrument button and the group output menu are absent from this list because they are made
    // in code, not loaded with the interface.
    declareIOOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _meterView, "KTAudioMeterView", false));
    declareIOOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _gainControl, "KTControl", false));
    declareIOOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _panoramaControl, "KTControl", false));
    declareIOOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _muteButton, "KTButton", false));
    declareIOOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _soloButton, "KTButton", false));
    declareIOOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _recordButton, "KTButton", false));
    declareIOOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _inputPopUp, "KTPopUpButton", false));
    declareIOOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _outputPopUp, "KTPopUpButton", false));
    declareIOOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _formatPopUp, "KTPopUpButton", false));
    declareIOOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _panoramaLabel, "KTLabel", false));
    declareIOOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _gainLabel, "KTLabel", false));
    declareIOOutlet(KT_RELATIONSHIP_MEMBER(d, KTAudioMixerTrackIOController, _trackTitleTextField, "KTTextField", false));
}

void KTAudioMixerTrackIOController::releaseObjects()
{
    KTReleaseAndClear(_meterView);
    KTReleaseAndClear(_gainControl);
    KTReleaseAndClear(_panoramaControl);
    KTReleaseAndClear(_muteButton);
    KTReleaseAndClear(_soloButton);
    KTReleaseAndClear(_recordButton);
    KTReleaseAndClear(_inputPopUp);
    KTReleaseAndClear(_outputPopUp);
    KTReleaseAndClear(_formatPopUp);
    KTReleaseAndClear(_panoramaLabel);
    KTReleaseAndClear(_gainLabel);
    KTReleaseAndClear(_trackTitleTextField);
    // These two were created by this section, and the fields hold their creation references.
    // Whichever input control was swapped out is already null here.
    KTReleaseAndClear(_instrumentButton);
    KTReleaseAndClear(_groupOutputMenu);
    KTAudioMixerTrackControllerComponent::releaseObjects();
}

void KTAudioMixerTrackIOController::responderHierarchyWillBeReleased()
{
    // Keeps this section alive until the method returns, since letting go of responders could
    // otherwise drop the last reference to it midway. The loop condition also covers a strip that
    // never built a group output menu.
    KTRef<KTAudioMixerTrackIOController> keep = KTRef<KTAudioMixerTrackIOController>::retain(this);
    for (int i = 0; _groupOutputMenu && i < _groupOutputMenu->getItemCount(); ++i)
        _groupOutputMenu->getItemAtIndex(i)->setResponder(nullptr);
    KTAudioMixerTrackControllerComponent::responderHierarchyWillBeReleased();
}

KTString* KTAudioMixerTrackIOController::getUIName() { return KTSTR("AudioMixerTrackIO"); }

void KTAudioMixerTrackIOController::loadUI()
{
    // The base class loads the interface first; before that the outlets tested below are still
    // null and none of the settings would be applied.
    KTAudioMixerTrackControllerComponent::loadUI();
    for (KTButton* button : {_muteButton, _recordButton, _soloButton})
        if (button)
            button->setButtonType(KTToggleButton);
    for (KTLabel* label : {_gainLabel, _panoramaLabel})
        if (label)
            label->setTextAlignment(2);
    if (_gainControl)
        _gainControl->setDefaultObjectValue(KTNumber::createWithFloatValue(1.0f));
    if (_panoramaControl)
        _panoramaControl->setDefaultObjectValue(KTNumber::createWithFloatValue(0.0f));
}

void KTAudioMixerTrackIOController::updateUI()
{
    KTAudioMixerTrackController* strip = getTrackController();
    KTAudioMixerTrack* track = strip ? strip->getMixerTrack() : nullptr;
    KTAudioMixerController* controller = getMixerController();
    if (!track || !controller)
        return;
    // The track stores a gain factor while the control works in fader positions. handleAction
    // applies the reverse conversion, and the two must stay a pair or the fader would move after
    // each edit.
    if (_gainControl)
        _gainControl->setFloatValue(KTAudioFaderForFactor(track->getGainFloatValue()));
    if (_panoramaControl)
        _panoramaControl->setFloatValue(track->getPanFloatValue());
    if (_muteButton)
        _muteButton->setIntValue(track->isMuted() ? 1 : 0);
    if (_soloButton)
        _soloButton->setIntValue(track->isSolo() ? 1 : 0);
    if (_recordButton) {
        _recordButton->setIntValue(track->isRecording() ? 1 : 0);
        _recordButton->setEnabled(track->canSetRecording());
    }
    // Must run before either input control is touched, because it can release one and create the
    // other. After it, the two null tests below pick the control that fits the track's type.
    swapInputControlForTrackType(track->getType());
    if (_instrumentButton) {
        KTAudioProcessor* instrument = track->getPreviousProcessor();
        KTString* title = instrument ? instrument->getTitle() : nullptr;
        _instrumentButton->setTitle(title ? title : KTString::getEmptyString());
        // Only mono has its own case; every other channel format gets the stereo instrument menu.
        _instrumentButton->setMenu(track->getChannelFormat() == KTAudioChannelFormatMono ? controller->getMonoInstrumentMenu()
                                                                                        : controller->getStereoInstrumentMenu());
    }
    // Inside a host the host routes: the pop-ups only say so.
    const bool isClient = KTAudioTimeManager::getTimeManager()->getClientMode() == 2;
    if (_inputPopUp) {
        KTAudioMixer* mixer = getMixer();
        KTAudioDevice* device = mixer ? mixer->getAudioDevice() : nullptr;
        // The input can be chosen only on an audio track, outside a host, with a device that has
        // input channels. In the other cases the pop-up gets an empty menu and is disabled, with
        // "<->" standing for a host's routing and "-" for no input to choose.
        if (isClient || track->getType() != KTAudioMixerAudioTrack || !device || device->getInputChannelCount() == 0) {
            _inputPopUp->setMenu(KTRef<KTMenu>::adopt(KTNewObject<KTMenu>()).get());
            _inputPopUp->setTitle(isClient ? KTSTR("<->") : KTSTR("-"));
            _inputPopUp->setEnabled(false);
        } else {
            _inputPopUp->setResponder(this);
            _inputPopUp->setMenu(controller->getTrackInMenu());
            _inputPopUp->setStringValue(track->getInChannelStringValue());
            _inputPopUp->setEnabled(true);
        }
    }
    if (_outputPopUp) {
        if (isClient) {
            _outputPopUp->setMenu(KTRef<KTMenu>::adopt(KTNewObject<KTMenu>()).get());
            _outputPopUp->setTitle(KTSTR("<->"));
            _outputPopUp->setEnabled(false);
        } else {
            // A group track gets a menu built anew at each update, because which groups it may
            // feed depends on how the other groups are routed at that moment. Other tracks share
            // the window's output menu.
            _outputPopUp->setMenu(track->getType() == KTAudioMixerGroupTrack ? updateGroupOutputMenu(track) : controller->getTrackOutMenu());
            _outputPopUp->setStringValue(track->getOutChannelStringValue());
            _outputPopUp->setEnabled(true);
        }
    }
    if (_formatPopUp) {
        // The appearance's "Mono" and "Stereo" pictures, when it has both;
        // looked for once, as a missing picture is logged at every look.
        if (!_formatImagesLookedFor) {
            _formatImagesLookedFor = true;
            KTImage* mono = KTImage::imageWithResourceId(164);
            KTImage* stereo = KTImage::imageWithResourceId(163);
            if (mono && stereo)
                _formatPopUp->setImages(KTList::createWithObjects(mono, stereo, nullptr));
        }
        _formatPopUp->setMenu(controller->getTrackFormatMenu());
        // The pop-up counts from 0 and the formats from 1: format 2 shows as value 1, and
        // handleAction adds the 1 back. Both places have to change together.
        _formatPopUp->setIntValue(track->getChannelFormat() - 1);
        _formatPopUp->setEnabled(track->canSetChannelFormat());
    }
    if (_gainLabel) {
        KTString* text = controller->getDecibelFormatter()->getStringForFloatValue(track->getGainFloatValue());
        // The number is read back from the finished text rather than taken from the gain, so any
        // gain the formatter rounds to zero, with or without a minus sign, gets the same "0 db". A
        // null text is passed on as it is.
        _gainLabel->setStringValue(text && text->getFloatValue() == 0 ? KTSTR("0 db") : text);
    }
    if (_panoramaLabel)
        _panoramaLabel->setStringValue(panoramaText(track->getPanFloatValue()));
    if (_trackTitleTextField)
        _trackTitleTextField->setStringValue(track->getTitle() ? track->getTitle() : KTString::getEmptyString());
}

void KTAudioMixerTrackIOController::updateMeterViews()
{
    if (!_meterView)
        return;
    // Returns before the peak is read, so a section that is not installed leaves the track's peak
    // alone. The first reading after it is installed again therefore covers the whole time in
    // between.
    if (!isInstalled()) {
        _meterView->setFloatValueForChannelAtIndex(0, 0);
        return;
    }
    KTAudioMixerTrackController* strip = getTrackController();
    KTAudioMixerTrack* track = strip ? strip->getMixerTrack() : nullptr;
    const float value = track ? KTAudioFaderForFactor(track->getAndResetMaxUV()) : 0.0f;
    _meterView->setFloatValueForChannelAtIndex(value, 0);
    // The limit of 0.8 is compared with the fader position computed above, not with the raw peak
    // factor. A loud track that is not recording never lights it.
    _meterView->setShowsClipLight(track && track->isRecording() && value > 0.8f);
}

void KTAudioMixerTrackIOController::editTitle()
{
    if (_trackTitleTextField)
        _trackTitleTextField->startEditing();
}

void KTAudioMixerTrackIOController::registerActionName(KTString* name)
{
    if (KTAudioMixerController* controller = getMixerController())
        controller->registerActionName(name);
}

// Once the interface has supplied an input pop-up, exactly one of the two controls exists. Each
// branch requires that the wanted control is missing and the other present, so repeated calls with
// the same type change nothing, and a strip without either control stays that way.
void KTAudioMixerTrackIOController::swapInputControlForTrackType(int type)
{
    if (type == KTAudioMixerInstrumentTrack && !_instrumentButton && _inputPopUp) {
        _instrumentButton = KTNewObject<KTPullDownButton>();
        // The old control is the only source of the position and the superview, so both are read
        // before it is removed and released.
        _instrumentButton->setFrame(_inputPopUp->getFrame());
        _instrumentButton->setResponder(this);
        // Carries the common action name, so that handleAction accepts its clicks and recognises
        // the button by its pointer.
        _instrumentButton->setActionName(componentActionName());
        _instrumentButton->setSendsActionOnClick(true);
        if (KTView* superview = _inputPopUp->getSuperview())
            superview->addSubview(_instrumentButton);
        _inputPopUp->removeFromSuperview();
        KTReleaseAndClear(_inputPopUp);
    } else if (type != KTAudioMixerInstrumentTrack && _instrumentButton && !_inputPopUp) {
        _inputPopUp = KTNewObject<KTPopUpButton>();
        _inputPopUp->setFrame(_instrumentButton->getFrame());
        _inputPopUp->setResponder(this);
        _inputPopUp->setActionName(componentActionName());
        if (KTView* superview = _instrumentButton->getSuperview())
            superview->addSubview(_inputPopUp);
        // The button may outlive this release if something else still holds it, so it is cut off
        // from this section first.
        _instrumentButton->setResponder(nullptr);
        _instrumentButton->removeFromSuperview();
        KTReleaseAndClear(_instrumentButton);
    }
}

// Expects a window controller to exist, which updateUI has checked. The returned menu belongs to
// _groupOutputMenu and is valid until the next call replaces it; a missing output menu gives an
// empty one.
KTMenu* KTAudioMixerTrackIOController::updateGroupOutputMenu(KTAudioMixerTrack* track)
{
    KTAudioMixerController* controller = getMixerController();
    KTAudioMixer* mixer = getMixer();
    KTMenu* all = controller->getTrackOutMenu();
    KTMenu* menu = KTNewObject<KTMenu>();
    menu->setAutoenablesItems(false);
    for (int i = 0; all && i < all->getItemCount(); ++i) {
        KTString* title = all->getItemAtIndex(i)->getTitle();
        // A group whose outputs lead back here would close a loop.
        bool feedsThisTrack = false;
        // Follows the candidate's outputs from group to group. If A feeds B and this track is B,
        // the entry A leads to B and is left out, and the entry B matches at the first step.
        // Titles that name no group, such as device outputs, give null at once and stay in the
        // menu.
        for (KTAudioMixerTrack* group = mixer && title ? mixer->getGroupTrackWithTitle(title) : nullptr; group;
             group = group->getOutGroupTrack()) {
            if (group == track) {
                feedsThisTrack = true;
                break;
            }
        }
        if (!feedsThisTrack)
            menu->addMenuItem(title, componentActionName(), nullptr, controller);
    }
    KTReleaseAndClear(_groupOutputMenu);
    _groupOutputMenu = menu;
    return _groupOutputMenu;
}

void KTAudioMixerTrackIOController::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    KTAudioMixerTrackController* strip = getTrackController();
    KTAudioMixerTrack* track = strip ? strip->getMixerTrack() : nullptr;
    KTAudioMixerController* controller = getMixerController();
    KTAudioMixer* mixer = getMixer();
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    if (name && name->isEqualToCString("KTAudioMixerChooseInstrumentPlugIn")) {
        if (!track)
            return;
        // The old instrument's panel is closed while the track still has that instrument; after
        // setOutProcessor the track could no longer supply it.
        if (KTAudioProcessor* old = track->getPreviousProcessor(); old && controller)
            controller->closePanelForAudioProcessor(old);
        // A menu item of another class, or one without a description, ends up as a null
        // instrument. That is not an error: the track's instrument is then cleared, the button's
        // title becomes empty and no panel opens.
        auto* item = KTCast<KTMixerControllerEffectMenuItem>(action->getSendingMenuItem());
        KTAudioPlugInDescription* description = item ? item->getPlugInDescription() : nullptr;
        KTAudioProcessor* instrument = description ? description->createInstance() : nullptr;
        track->setOutProcessor(instrument);
        if (_instrumentButton)
            _instrumentButton->setTitle(instrument && instrument->getTitle() ? instrument->getTitle() : KTString::getEmptyString());
        if (instrument && controller)
            controller->openPanelForAudioProcessor(instrument);
        registerActionName(localizedIOText("Choose Instrument"));
        center->postNotification(KTAudioMixerController::instrumentTracksDidChangeNotificationName(), this, nullptr, KTPostNow);
        return;
    }
    // From here on a track and the common action name are certain. Everything else, including an
    // action without a name, goes to the base class.
    if (!name || !name->isEqualTo(componentActionName()) || !track) {
        KTAudioMixerTrackControllerComponent::handleAction(action);
        return;
    }
    KTControl* sender = action->getSendingControl();
    if (!sender)
        return;
    const char* undoName = nullptr;
    if (sender == _gainControl) {
        track->setGainFloatValue(KTFactorForAudioFader(sender->getFloatValue()));
        undoName = "Edit Track Level";
    } else if (sender == _panoramaControl) {
        track->setPanFloatValue(sender->getFloatValue());
        undoName = "Edit Track Panorama";
    } else if (sender == _muteButton) {
        const bool on = _muteButton->getIntValue() != 0;
        track->setIsMutedSyncingDependentTracks(on);
        undoName = on ? "Mute Track" : "Unmute Track";
    } else if (sender == _soloButton) {
        // Read before resetTrackSolo, which clears the very state being toggled. With A and B
        // soloed, a plain click on A clears both and then sets A to off, so none is left; with
        // Shift only A goes off. Without a current event the other solos are kept, as with Shift.
        const bool wasSolo = track->isSolo();
        // Shift adds to the soloed tracks; a plain click solos this one alone.
        KTEvent* event = KTEvent::getCurrentEvent();
        if (event && !(event->getKeyFlags() & KTShiftKeyFlag) && mixer)
            mixer->resetTrackSolo();
        track->setIsSoloSyncingDependentTracks(!wasSolo);
        undoName = wasSolo ? "Switch Solo Off" : "Switch Solo On";
    } else if (sender == _recordButton) {
        const bool on = _recordButton->getIntValue() != 0;
        track->setIsRecording(on);
        undoName = on ? "Enable Track Recording" : "Disable Track Recording";
    } else if (sender == _instrumentButton) {
        // Opening the editor changes nothing on the track, so undoName stays null and no undo name
        // is registered.
        if (KTAudioProcessor* instrument = track->getPreviousProcessor(); instrument && controller)
            controller->openPanelForAudioProcessor(instrument);
    } else if (sender == _inputPopUp) {
        track->setInChannelStringValue(_inputPopUp->getStringValue());
        undoName = "Select Track Input";
    } else if (sender == _outputPopUp) {
        track->setOutChannelStringValue(_outputPopUp->getStringValue());
        // Runs after the new output is stored, so that the automatic setup works from the new
        // routing.
        if (controller && controller->autoconfigures() && mixer)
            mixer->autoconfigInsertsAndAUXs();
        undoName = "Select Track Output";
    } else if (sender == _formatPopUp) {
        const auto format = KTAudioChannelFormat(_formatPopUp->getIntValue() + 1);
        KTAudioProcessor* instrument = track->getPreviousProcessor();
        KTAudioPlugInDescription* description = instrument ? instrument->getPlugInDescription() : nullptr;
        // The instrument's panel stays open only if its description supports the new format,
        // either paired with 0 or with the same format on both sides. An instrument without a
        // description counts as unsupported. The test comes before the track changes its format.
        if (track->getType() == KTAudioMixerInstrumentTrack && instrument && controller &&
            !(description && (description->supportsChannelFormats(0, format) || description->supportsChannelFormats(format, format))))
            controller->closePanelForAudioProcessor(instrument);
        track->setChannelFormat(format);
        undoName = "Select Track Format";
    } else if (sender == static_cast<KTControl*>(_trackTitleTextField)) {
        // Registers its own undo name and returns, because an instrument track must also announce
        // the new title to listeners of the instrument list.
        track->setTitle(_trackTitleTextField->getStringValue());
        registerActionName(localizedIOText("Edit Track Title"));
        if (track->getType() == KTAudioMixerInstrumentTrack)
            center->postNotification(KTAudioMixerController::instrumentTracksDidChangeNotificationName(), this, nullptr, KTPostNow);
        return;
    }
    // Still null when the sender was the instrument button or none of the known controls; nothing
    // was edited then.
    if (undoName)
        registerActionName(localizedIOText(undoName));
}
