// The transport bar: its view from the "TransportBar" definition, what each
// control shows of the arrangement and the transport, the timers of the play
// position and the meter, and the actions the bar handles itself.
#include "Common/UserInterface/Panels/QVTransportBarController.h"
#include "Common/UserInterface/Application/QVNames.h"
#include "Common/UserInterface/Application/QVPreferences.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVMusicalFormatters.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTAudio/UserInterface/Meters/KTAudioMeterView.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>
#include <cstdio>

// Registered under the class it derives from. Under "KTWindowController" the
// registry would call it a window controller, and KTCast<KTWindowController>,
// which trusts the registry, would hand out as one an object that is none.
KT_IMPLEMENT_CLASS_WITH_SETUP(QVTransportBarViewController, KTViewController, QVTransportBarViewController::setUpClassDescription)
KT_IMPLEMENT_CLASS(QVTransportBarController, KTWindowController)

namespace {

// Set by si() and cleared by releaseObjects of the same instance; null means that no bar exists at
// the moment.
QVTransportBarController* sharedTransportBar = nullptr;

// The limits of the tempo formatter. The lower one is replaced for a while when playback follows
// an external clock.
constexpr float kMinimumTempo = 15;
constexpr float kMaximumTempo = 960;
// Both intervals are in seconds: the position is shown at most 20 times a second, the meter about
// 33 times.
constexpr double kMinimumPlayPositionInterval = 0.05;
constexpr double kMeterInterval = 0.03;

// activateTimeManagerRelection registers for these names from any sender, and handleNotification
// has a branch for each. A name added here without a branch there would just reach the base class.
const char* const kObservedNotifications[] = {"KTAudioTimeManagerDidStartPlayingNotification",
    "KTAudioTimeManagerDidStopPlayingNotification", "KTAudioTimePlayRangeChangedNotification",
    "KTAudioTimeCycleChangedNotification", "QVSyncSlaveChangedNotification", "QVSyncMasterChangedNotification",
    "QVPunchInOutChangedNotification", "ArrangementClickStateDidChangeNotification",
    "QVCurrentArrangmentChangedNotification", "KTUndoManagerDidPerformNotification",
    "QVNoteAdaptionToTempoActiveChangedNotification", "ArrangementLoopStateDidChangeNotification",
    "KTReWire2AudioDeviceLoadedNotification"};

// Takes a reference for a member that will later be given up with KTReleaseAndClear. Null passes
// through.
template <class T>
T* retained(T* object)
{
    if (object)
        object->retain();
    return object;
}

KTString* transportBarText(const char* text) { return KTLocale::getUserLocalizedCString(text, "TransportBar"); }



// True implies that the application exists, which _updateButtonEnabledStates relies on when it
// uses the application pointer.
bool hasCurrentArrangement()
{
    QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication();
    return app && app->getCurrentArrangement();
}

// Modes 1 and 2 count as external. While one of them is set, the tempo field shows the manager's
// tempo during playback and cannot be edited.
bool synchronisesExternally(KTAudioTimeManager* manager)
{
    return manager && (manager->getSynchronisationMode() == 1 || manager->getSynchronisationMode() == 2);
}

// The track behind the volume slider, and behind the meter while recording. Null without a mixer
// or a visible track, so callers need one test.
KTAudioMixerTrack* firstVisibleTrack(KTAudioMixer* mixer)
{
    return mixer && mixer->getVisibleTrackCount() > 0 ? mixer->getVisibleTrackAtIndex(0) : nullptr;
}

// This and the helpers below accept null, because a view definition may leave out controls and an
// outlet then stays null.
void setValue(KTControl* control, int value)
{
    if (control)
        control->setIntValue(value);
}

void setEnabled(KTControl* control, bool enabled)
{
    if (control)
        control->setEnabled(enabled);
}

void setEnabled(KTMenuItem* item, bool enabled)
{
    if (item)
        item->setEnabled(enabled);
}

void setChecked(KTMenuItem* item, bool checked)
{
    if (item)
        item->setChecked(checked);
}

// The timer carries the controller as a bare pointer, so it has to be invalidated before the
// controller goes away; releaseObjects does that first.
void showPlayPositionFired(void* controller) { static_cast<QVTransportBarViewController*>(controller)->_showPlayPosition(); }

void updateMeterFired(void* controller) { static_cast<QVTransportBarViewController*>(controller)->_updateMeter(); }

// Returns a new formatter that belongs to the caller, which is why the callers adopt it into a
// KTRef.
KTDecibelFormatter* createToolTipFormatter(const char* prefix)
{
    KTDecibelFormatter* formatter = KTNewObject<KTDecibelFormatter>();
    formatter->setPrefix(transportBarText(prefix));
    return formatter;
}

} // namespace

// Declares each outlet as a relationship that does not own its destination. A new outlet needs a
// line here and a place in the list in releaseObjects, which drops the reference taken when the
// view was loaded.
void QVTransportBarViewController::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _playStartField, "KTTextField", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _playEndField, "KTTextField", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _playPositionField, "KTTextField", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _tempoField, "KTTextField", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _numeratorField, "KTTextField", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _denominatorField, "KTTextField", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _playButton, "KTButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _stopButton, "KTButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _cycleButton, "KTButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _rewindButton, "KTButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _forewindButton, "KTButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _recordButton, "KTButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _goToLeftLocatorButton, "KTButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _goToRightLocatorButton, "KTButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _punchInButton, "KTButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _punchOutButton, "KTButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _syncMasterButton, "KTButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _syncSlaveButton, "KTButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _clickButton, "KTButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _clickSlider, "KTButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _stretchButton, "KTButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _syncPullDown, "KTPullDownButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _info1Field, "KTButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _info2Field, "KTButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _volumeSlider, "KTSlider", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVTransportBarViewController, _meterView, "KTAudioMeterView", false)->setSourceOwnsDestination(false);
}

void QVTransportBarViewController::releaseObjects()
{
    // Timers and observers go first, while the members they use are still there. The mixer is
    // reached through _arrangement, so its observer has to be removed before the loop releases the
    // arrangement.
    stopPlayPositionTimer();
    stopMeterTimer();
    observeMixerOf(_arrangement, false);
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    // Addresses of the members, so that KTReleaseAndClear can also null them. Outlets, the
    // arrangement, the two retained menu items and the formatters all go through this list.
    for (KTObject** outlet : {(KTObject**)&_playStartField, (KTObject**)&_playEndField, (KTObject**)&_playPositionField,
             (KTObject**)&_tempoField, (KTObject**)&_numeratorField, (KTObject**)&_denominatorField,
             (KTObject**)&_playButton, (KTObject**)&_stopButton, (KTObject**)&_cycleButton, (KTObject**)&_rewindButton,
             (KTObject**)&_forewindButton, (KTObject**)&_recordButton, (KTObject**)&_goToLeftLocatorButton,
             (KTObject**)&_goToRightLocatorButton, (KTObject**)&_punchInButton, (KTObject**)&_punchOutButton,
             (KTObject**)&_syncMasterButton, (KTObject**)&_syncSlaveButton, (KTObject**)&_clickButton,
             (KTObject**)&_clickSlider, (KTObject**)&_stretchButton, (KTObject**)&_syncPullDown,
             (KTObject**)&_info1Field, (KTObject**)&_info2Field, (KTObject**)&_volumeSlider, (KTObject**)&_meterView,
             (KTObject**)&_arrangement, (KTObject**)&_syncMasterItem, (KTObject**)&_syncSlaveItem,
             (KTObject**)&_rangeFormatter, (KTObject**)&_positionFormatter, (KTObject**)&_smpteFormatter,
             (KTObject**)&_secondsFormatter, (KTObject**)&_tempoFormatter})
        KTReleaseAndClear(*outlet);
    KTViewController::releaseObjects();
}

void QVTransportBarViewController::makeView()
{
    // The definition's connections retain the outlets; releaseObjects lets them go.
    loadViewWithName(KTSTR("TransportBar"));
    KTView* view = getView();
    // Without a view the formatters stay null and no control is set up; the window controller
    // raises an assertion in that case.
    if (!view)
        return;

    // Made before the fields are set up, since the helper below hands them over. Range and
    // position have a bar formatter each, while the seconds and SMPTE formatters are shared by all
    // three time fields.
    _rangeFormatter = KTNewObject<QVBeatPosFormatter>();
    _positionFormatter = KTNewObject<QVBeatPosFormatter>();
    _smpteFormatter = KTNewObject<QVSmpteFormatter>();
    _secondsFormatter = KTNewObject<QVSecondsFormatter>();
    _tempoFormatter = KTNewObject<KTNumberFormatter>();
    _tempoFormatter->setPrecision(QVPreferences::getTempoFieldPrecision());
    _tempoFormatter->setMaxFloatValue(kMaximumTempo);
    _tempoFormatter->setMinFloatValue(kMinimumTempo);

    // Sets up a time field if the definition has one. The field sends its action to this
    // controller, whose handleAction reads the value back from the field.
    auto field = [&](KTTextField* made, const char* action, KTFormatter* formatter) {
        if (!made)
            return;
        made->setActionName(KTString::createWithCString(action));
        made->setResponder(this);
        made->setFormatter(formatter);
        made->setTextAlignment(2);
        made->setFloatValue(0);
    };
    field(_playStartField, "QVTakeSetPlayRangeStartAction", _rangeFormatter);
    field(_playEndField, "QVTakeSetPlayRangeEndAction", _rangeFormatter);
    field(_playPositionField, "QVTakeSetPlayStartPosAction", _positionFormatter);
    // A field taller than 21 marks a layout with a large position display, which gets its own font
    // at height 20.
    if (_playPositionField && _playPositionField->getFrame().height > 21)
        _playPositionField->setFont(_playPositionField->getUsedFont()->getFontOfHeight(20));

    // With responder false the button gets an action name but not this controller as its target.
    // Those are actions for which handleAction has no branch.
    auto button = [&](KTButton* made, const char* action, bool responder) {
        if (!made)
            return;
        made->setActionName(KTString::createWithCString(action));
        if (responder)
            made->setResponder(this);
    };
    button(_cycleButton, "QVTakeLoopModeAction", true);
    // Adds to the button helper what the picture buttons share. The empty title leaves just the
    // image, and the type decides whether the button toggles or reports press and release, as the
    // two winding buttons do.
    auto transport = [&](KTButton* made, const char* action, int image, KTButtonType type, bool responder) {
        if (!made)
            return;
        button(made, action, responder);
        made->setImage(KTImage::imageWithResourceId(image));
        made->setButtonType(type);
        made->setTitle(KTString::getEmptyString());
        made->setIntValue(0);
        made->setAcceptsFirstMouse(true);
    };
    transport(_rewindButton, "QVPerformFastRewindAction", 154, KTPressAndReleaseButton, false);
    // Set up by hand because stop keeps the button type, title and value from the definition.
    if (_stopButton) {
        button(_stopButton, "QVStopPlayingAction", true);
        _stopButton->setImage(KTImage::imageWithResourceId(151));
        _stopButton->setAcceptsFirstMouse(true);
    }
    transport(_playButton, "QVStartPlayingAction", 150, KTToggleButton, true);
    if (_playButton)
        _playButton->setAlternateImage(nullptr);
    transport(_forewindButton, "QVPerformFastForewindAction", 153, KTPressAndReleaseButton, false);
    transport(_recordButton, "QVToggleRecordingAction", 152, KTToggleButton, true);
    if (_recordButton)
        _recordButton->setAlternateImage(KTImage::imageWithResourceId(160));
    button(_goToLeftLocatorButton, "QVGoToLeftLocatorAction", true);
    if (_goToLeftLocatorButton)
        _goToLeftLocatorButton->setImageName(KTSTR("LeftLocator"));
    button(_goToRightLocatorButton, "QVGoToRightLocatorAction", true);
    if (_goToRightLocatorButton)
        _goToRightLocatorButton->setImageName(KTSTR("RightLocator"));

    QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication();
    button(_syncMasterButton, "QVToggleSyncMasterAction", false);
    // The initial states are read from the application, since the notifications report only later
    // changes.
    setValue(_syncMasterButton, app && app->isSyncMaster() ? 1 : 0);
    button(_syncSlaveButton, "QVToggleSyncSlaveAction", false);
    setValue(_syncSlaveButton, app && app->isSyncSlave() ? 1 : 0);
    if (_syncPullDown && _syncPullDown->getMenu()) {
        KTMenu* menu = _syncPullDown->getMenu();
        // Must be off, because the items are enabled and disabled by hand here and in
        // _updateButtonEnabledStates; automatic enabling would override that.
        menu->setAutoenablesItems(false);
        const char* actions[] = {"QVToggleSyncMasterAction", "QVToggleSyncSlaveAction",
            "QVShowMidiPortsPreferencesAction", "QVToggleSyncHostTransportAction"};
        // Actions are assigned by position, so the order of the menu in the definition must match
        // this array. A shorter menu gets just the first ones, and items after the fourth are left
        // alone.
        for (int i = 0; i < std::min(menu->getItemCount(), 4); ++i)
            menu->getItemAtIndex(i)->setActionName(KTString::createWithCString(actions[i]));
        if (menu->getItemCount() > 1) {
            // Retained because the items are used again whenever the sync state changes;
            // releaseObjects gives them up.
            _syncMasterItem = retained(menu->getItemAtIndex(0));
            _syncSlaveItem = retained(menu->getItemAtIndex(1));
            _syncMasterItem->setChecked(app && app->isSyncMaster());
            _syncSlaveItem->setChecked(app && app->isSyncSlave());
        }
        // The host transport item stays disabled until KTReWire2AudioDeviceLoadedNotification
        // arrives.
        if (menu->getItemCount() > 3)
            menu->getItemAtIndex(3)->setEnabled(false);
    }
    button(_punchInButton, "QVTogglePunchInAction", false);
    setValue(_punchInButton, app && app->isPunchingIn() ? 1 : 0);
    button(_punchOutButton, "QVTogglePunchOutAction", false);
    setValue(_punchOutButton, app && app->isPunchingOut() ? 1 : 0);
    button(_clickButton, "QVActivateClickAction", false);
    setValue(_clickButton, app && app->getCurrentArrangement() && app->getCurrentArrangement()->isArrangementClickActive() ? 1 : 0);

    if (_tempoField) {
        _tempoField->setActionName(KTSTR("QVTransportBarSetTempoAction"));
        _tempoField->setResponder(this);
        _tempoField->setFormatter(_tempoFormatter);
        _tempoField->setDragAndEditEnabled(true);
        // The tempo is sent continuously while it is being changed, not only at the end of the
        // edit.
        _tempoField->setContinuouslySendingActions(true);
        _tempoField->setRelativeEditingEnabled(true);
    }
    auto signature = [&](KTTextField* made, const char* action, KTFormatter* formatter) {
        if (!made)
            return;
        made->setActionName(KTString::createWithCString(action));
        made->setResponder(this);
        made->setFormatter(formatter);
        made->setDragAndEditEnabled(true);
    };
    // The KTRef gives up the creation reference at the end of the statement, so this controller
    // does not keep the signature formatters, unlike the tempo formatter, whose limits change
    // later.
    signature(_numeratorField, "QVTransportBarSetNumeratorAction",
        KTRef<QVSignatureNumFormatter>::adopt(KTNewObject<QVSignatureNumFormatter>()).get());
    signature(_denominatorField, "QVTransportBarSetDenominatorAction",
        KTRef<QVSignatureDenomFormatter>::adopt(KTNewObject<QVSignatureDenomFormatter>()).get());

    if (_volumeSlider) {
        _volumeSlider->setActionName(KTSTR("QVTransportBarVolumeAction"));
        _volumeSlider->setResponder(this);
        _volumeSlider->setToolTip(transportBarText("Volume"));
        _volumeSlider->setContinuouslySendingActions(true);
        _volumeSlider->setToolTipFormatter(KTRef<KTDecibelFormatter>::adopt(createToolTipFormatter("Volume: ")).get());
    }
    if (_clickSlider) {
        _clickSlider->setActionName(KTSTR("QVClickGainAction"));
        _clickSlider->setResponder(this);
        _clickSlider->setToolTip(transportBarText("Click"));
        // The outlet may be another kind of control; the range of 0 to 1 is set only when it
        // really is a slider.
        if (KTSlider* slider = KTCast<KTSlider>(_clickSlider)) {
            slider->setMinFloatValue(0);
            slider->setMaxFloatValue(1);
        }
        _clickSlider->setContinuouslySendingActions(true);
        _clickSlider->setToolTipFormatter(KTRef<KTDecibelFormatter>::adopt(createToolTipFormatter("Click: ")).get());
    }
    // A starting format; takeParametersFromArrangement replaces it with that of the first visible
    // track.
    if (_meterView)
        _meterView->setChannelFormat(KTAudioChannelFormatStereo);
    button(_stretchButton, "QVToggleIsNoteAdaptionToTempoActiveAction", true);

    view->setAutoresizingMask(2);
    view->setAutoresizesSubviews(true);
    // Written directly instead of through setTimeDisplayMode, which returns early when the mode is
    // unchanged. The call below must run in any case, as it also fills the controls for the first
    // time.
    if (app)
        _timeDisplayMode = app->getTimeDisplayMode();
    timeDisplayModeChanged();
}

void QVTransportBarViewController::removeFromView()
{
    // The meter has nothing to show outside a view. The timer starts again only with
    // activateTimeManagerRelection.
    stopMeterTimer();
    KTViewController::removeFromView();
}

// The two range fields share one formatter and the position field has its own, because the bar
// display uses two separate objects.
void QVTransportBarViewController::setFormatterOnTimeFields(KTFormatter* range, KTFormatter* position)
{
    for (KTTextField* field : {_playStartField, _playEndField})
        if (field)
            field->setFormatter(range);
    if (_playPositionField)
        _playPositionField->setFormatter(position);
}

// Mode 0 shows bars and beats, 1 shows seconds and any other value SMPTE time. The values are
// loaded again afterwards, so that the fields show their text in the new format.
void QVTransportBarViewController::timeDisplayModeChanged()
{
    if (_timeDisplayMode == 0) {
        setFormatterOnTimeFields(_rangeFormatter, _positionFormatter);
    } else if (_timeDisplayMode == 1) {
        setFormatterOnTimeFields(_secondsFormatter, _secondsFormatter);
    } else {
        if (_smpteFormatter)
            _smpteFormatter->setSmpteType(_smpteType);
        setFormatterOnTimeFields(_smpteFormatter, _smpteFormatter);
    }
    takeParametersFromArrangement();
}

void QVTransportBarViewController::setTimeDisplayMode(int mode)
{
    if (mode == _timeDisplayMode)
        return;
    _timeDisplayMode = mode;
    timeDisplayModeChanged();
}

void QVTransportBarViewController::setSmpteType(int type)
{
    // An unchanged type returns early, which spares a full reload of the controls on each display
    // mode notification.
    if (type == _smpteType)
        return;
    _smpteType = type;
    timeDisplayModeChanged();
}

// Tolerates a missing arrangement or mixer, so callers can pass _arrangement as it is when
// attaching and detaching.
void QVTransportBarViewController::observeMixerOf(QVArrangement* arrangement, bool observe)
{
    if (!arrangement)
        return;
    KTAudioMixer* mixer = arrangement->getMixer();
    if (!mixer)
        return;
    if (observe)
        mixer->registerObserverForChangeNotifications(this);
    else
        mixer->unregisterObserverForChangeNotifications(this);
}

void QVTransportBarViewController::setArrangement(QVArrangement* arrangement)
{
    if (arrangement == _arrangement)
        return;
    // The old mixer has to be left before KTAssign, which may give up the last reference to the
    // old arrangement. Afterwards _arrangement already names the new one.
    observeMixerOf(_arrangement, false);
    KTAssign(_arrangement, arrangement);
    observeMixerOf(_arrangement, true);
    takeParametersFromArrangement();
}

void QVTransportBarViewController::updateControls(bool) { takeParametersFromArrangement(); }

// Brings all controls in line with the arrangement. The formatters get the time track before the
// fields get their values, because bars and SMPTE times are worked out from it.
void QVTransportBarViewController::takeParametersFromArrangement()
{
    QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication();
    if (!_arrangement) {
        // Without an arrangement the formatters must let go of the old time track. Click goes to
        // 0, volume to full and the information texts are emptied.
        for (QVBeatPosFormatter* formatter : {_rangeFormatter, _positionFormatter})
            if (formatter)
                formatter->setTimeTrack(nullptr);
        if (_smpteFormatter)
            _smpteFormatter->setTimeTrack(nullptr);
        if (_secondsFormatter)
            _secondsFormatter->setTimeTrack(nullptr);
        setValue(_clickButton, 0);
        if (_clickSlider)
            _clickSlider->setFloatValue(0);
        if (_volumeSlider)
            _volumeSlider->setFloatValue(1);
        for (KTButton* info : {_info1Field, _info2Field})
            if (info)
                info->setTitle(KTString::getEmptyString());
        _showPlayPosition();
        _updateButtonEnabledStates();
        return;
    }
    QVTimeTrack* timeMap = _arrangement->getTimeTrack();
    for (QVBeatPosFormatter* formatter : {_rangeFormatter, _positionFormatter})
        if (formatter)
            formatter->setTimeTrack(timeMap);
    if (_smpteFormatter) {
        _smpteFormatter->setTimeTrack(timeMap);
        if (app)
            _smpteFormatter->setSmpteType(app->getSmpteType());
    }
    if (_secondsFormatter)
        _secondsFormatter->setTimeTrack(timeMap);

    if (_playStartField)
        _playStartField->setFloatValue(float(_arrangement->getArrangementPlayRangeStartPos()));
    if (_playEndField)
        _playEndField->setFloatValue(float(_arrangement->getArrangementPlayRangeEndPos()));
    if (_playPositionField)
        _playPositionField->setFloatValue(float(_arrangement->getArrangementCurrentPos()));

    setValue(_cycleButton, _arrangement->getArrangementLoopMode() ? 1 : 0);
    const bool clickActive = _arrangement->isArrangementClickActive();
    setValue(_clickButton, clickActive ? 1 : 0);
    if (_clickSlider) {
        const float gain = timeMap ? timeMap->getClickGain() : 1.0f;
        // Without a click button the slider is also the switch, so an inactive click shows as 0
        // even though the stored gain is kept. With a button, the slider shows the gain whether
        // the click is on or off.
        _clickSlider->setFloatValue(!_clickButton && !clickActive ? 0.0f : KTAudioFaderForFactor(gain));
    }
    displayRecordingState();

    KTAudioMixerTrack* first = firstVisibleTrack(_arrangement->getMixer());
    // Without a visible track the slider keeps its last position. The gain is a factor and is
    // converted to a fader position; the volume action converts it back.
    if (_volumeSlider) {
        if (first)
            _volumeSlider->setFloatValue(KTAudioFaderForFactor(first->getGainFloatValue()));
        _volumeSlider->setEnabled(true);
    }
    if (_meterView && first)
        _meterView->setChannelFormat(first->getChannelFormat());

    if (_stretchButton) {
        QVArrangementDocument* document = app ? app->getCurrentArrangementDocument() : nullptr;
        // Note adaption belongs to the document, not to the arrangement; without a document the
        // button shows off.
        _stretchButton->setIntValue(document && document->isNoteAdaptionToTempoActive() ? 1 : 0);
    }

    KTList* waves = _arrangement->getAllSourceWaves();
    // Duration and format are shown only when the arrangement has exactly one source wave. With
    // none or several, both texts are empty.
    QVSourceWave* wave = waves && waves->getCount() == 1 ? KTCast<QVSourceWave>(waves->getObjectAtIndex(0)) : nullptr;
    KTSoundFile* soundFile = wave ? wave->getSoundFile() : nullptr;
    if (_info1Field) {
        char duration[64] = "";
        if (soundFile)
            std::snprintf(duration, sizeof duration, "%0.1f secs", soundFile->getDuration());
        _info1Field->setTitle(KTString::createWithCString(duration));
    }
    if (_info2Field) {
        KTString* format = soundFile ? soundFile->getFormatDescription() : nullptr;
        _info2Field->setTitle(format ? format : KTString::getEmptyString());
    }
    _showPlayPosition();
    _updateButtonEnabledStates();
}

// Takes the state from the mixer's recording mode, so it also serves when that mode changes from
// elsewhere. No arrangement or no mixer means off.
void QVTransportBarViewController::displayRecordingState()
{
    KTAudioMixer* mixer = _arrangement ? _arrangement->getMixer() : nullptr;
    setValue(_recordButton, mixer && mixer->getRecordingMode() == QVAudioMixerTrackInputRecording ? 1 : 0);
}

// Runs on every tick of the position timer and after many changes. A field the user is editing is
// left alone, or the typed text would be overwritten several times a second.
void QVTransportBarViewController::_showPlayPosition()
{
    QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication();
    const double t = app ? app->getCurrentDisplaySongTime() : 0;
    if (_playPositionField && !_playPositionField->isEditing())
        _playPositionField->setFloatValue(float(t));
    if (!_arrangement)
        return;
    QVTimeTrack* timeMap = _arrangement->getTimeTrack();
    // The values shown when the arrangement has no time track: 4/4, no triplets, tempo 120.
    int numerator = 4, denominator = 4;
    bool triplets = false;
    double tempo = 120;
    if (timeMap)
        timeMap->getPropertiesWithBarTempoAtTime(t, &numerator, &denominator, &triplets, &tempo);
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // While an external clock drives playback, its measured tempo counts and not the one in the
    // time track.
    if (synchronisesExternally(manager) && manager->isPlaying())
        tempo = manager->getTempo();
    const bool tempoEditing = _tempoField && _tempoField->isEditing();
    const bool numeratorEditing = _numeratorField && _numeratorField->isEditing();
    const bool denominatorEditing = _denominatorField && _denominatorField->isEditing();
    if (_tempoField && !tempoEditing)
        _tempoField->setFloatValue(float(tempo));
    if (_numeratorField && !numeratorEditing && !_numeratorField->isEditingByDragging())
        _numeratorField->setIntValue(numerator);
    if (denominatorEditing)
        return;
    if (_denominatorField && !_denominatorField->isEditingByDragging())
        _denominatorField->setIntValue(denominator);
    // The remembered time stands still while tempo, numerator or denominator is being edited.
    // handleAction uses it to find the section concerned, so an edit begun in one section does not
    // slip into the next during playback.
    if (!tempoEditing && !numeratorEditing)
        _lastShownPlayPosition = t;
}

void QVTransportBarViewController::_updateButtonEnabledStates()
{
    QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication();
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // Every control below also needs a current arrangement. It comes first in each condition, so
    // that the application and the manager are used only after their checks.
    const bool a = hasCurrentArrangement();
    setEnabled(_recordButton, a && app->isRecordingEnabled());
    setEnabled(_playButton, a && manager && manager->applicationCanPlay());
    setEnabled(_stopButton, a && manager && manager->applicationCanStop());
    setEnabled(_forewindButton, a && manager && manager->applicationCanFastForward());
    setEnabled(_rewindButton, a && manager && manager->applicationCanRewind());
    const bool canSetRange = a && manager && manager->applicationCanSetPlayRange();
    setEnabled(_goToLeftLocatorButton, canSetRange);
    setEnabled(_goToRightLocatorButton, canSetRange);
    setEnabled(_cycleButton, a && manager && manager->applicationCanSetCycleMode());
    // Punching can be changed only in client mode 0, and neither during playback nor while
    // playback is about to start.
    const bool canPunch = a && manager && manager->getClientMode() == 0 && !manager->isPlaying() && !manager->isGoingToPlay();
    setEnabled(_punchInButton, canPunch);
    setEnabled(_punchOutButton, canPunch);

    // Mode 2 fixes the bar as slave: master is off, slave is on and both are locked. Mode 1 also
    // locks slave on but leaves master to the user. In any other mode, or without a manager, both
    // can be changed. Buttons and menu items are set in pairs to stay alike.
    const int clientMode = manager ? manager->getClientMode() : 0;
    if (clientMode == 2) {
        setValue(_syncMasterButton, 0);
        setEnabled(_syncMasterButton, false);
        setChecked(_syncMasterItem, false);
        setEnabled(_syncMasterItem, false);
        setValue(_syncSlaveButton, 1);
        setEnabled(_syncSlaveButton, false);
        setChecked(_syncSlaveItem, true);
        setEnabled(_syncSlaveItem, false);
    } else if (clientMode == 1) {
        setEnabled(_syncMasterButton, a);
        setEnabled(_syncMasterItem, a);
        setValue(_syncSlaveButton, 1);
        setEnabled(_syncSlaveButton, false);
        setChecked(_syncSlaveItem, true);
        setEnabled(_syncSlaveItem, false);
    } else {
        setEnabled(_syncMasterButton, a);
        setEnabled(_syncMasterItem, a);
        setEnabled(_syncSlaveButton, a);
        setEnabled(_syncSlaveItem, a);
    }
}

// Invalidating comes before the release, so that no tick reaches this controller afterwards. The
// cleared pointer lets the next start make a new timer.
void QVTransportBarViewController::stopPlayPositionTimer()
{
    if (!_playPositionTimer)
        return;
    _playPositionTimer->invalidate();
    KTReleaseAndClear(_playPositionTimer);
}

void QVTransportBarViewController::stopMeterTimer()
{
    if (!_meterTimer)
        return;
    _meterTimer->invalidate();
    KTReleaseAndClear(_meterTimer);
}

void QVTransportBarViewController::_audioTimeManagerDidStartPlaying()
{
    setValue(_playButton, 1);
    _updateButtonEnabledStates();
    // A second start notification without a stop in between keeps the running timer.
    if (!_playPositionTimer) {
        QVTimeTrack* timeMap = _arrangement ? _arrangement->getTimeTrack() : nullptr;
        const double quarterBeat = timeMap ? timeMap->getAverageBeatDuration() / 4 : 0;
        // A quarter of the average beat, but at least 0.05 seconds: at tempo 120 a beat lasts 0.5
        // seconds and the interval is 0.125. From tempo 300 up, or without a time track, the
        // minimum applies. The interval is fixed until the next start.
        _playPositionInterval = std::max(quarterBeat, kMinimumPlayPositionInterval);
        _playPositionTimer = retained(KTTimer::createWithFunction(&showPlayPositionFired, this, _playPositionInterval, true));
    }
    if (synchronisesExternally(KTAudioTimeManager::getTimeManager())) {
        // The field now just shows the external tempo. The formatter's minimum drops to -960, so
        // values below 15, even negative ones, can be shown; stopping restores 15.
        setEnabled(_tempoField, false);
        if (_tempoFormatter)
            _tempoFormatter->setMinFloatValue(-kMaximumTempo);
    }
}

void QVTransportBarViewController::_audioTimeManagerDidStopPlaying()
{
    stopPlayPositionTimer();
    setValue(_playButton, 0);
    QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication();
    // Recording may outlast or end with playback, so the button takes its state from the
    // application at this moment.
    setValue(_recordButton, app && app->isRecording() ? 1 : 0);
    _updateButtonEnabledStates();
    // The timer is already gone, so the final position has to be shown here.
    _showPlayPosition();
    if (synchronisesExternally(KTAudioTimeManager::getTimeManager())) {
        setEnabled(_tempoField, true);
        if (_tempoFormatter)
            _tempoFormatter->setMinFloatValue(kMinimumTempo);
    }
}

void QVTransportBarViewController::_updateMeter()
{
    if (!_meterView)
        return;
    // Without a mixer the zeros are passed on and the meter falls to the bottom.
    float values[2] = {0, 0};
    KTAudioMixer* mixer = _arrangement ? _arrangement->getMixer() : nullptr;
    QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication();
    if (mixer) {
        KTAudioMixerTrack* first = firstVisibleTrack(mixer);
        // When recording plays through the first track, the meter shows that track's level on both
        // channels. Otherwise it shows the main output pair.
        if (mixer->getRecordingMode() == QVAudioMixerTrackInputRecording && app && app->recordingActivatesTheFirstTrack()) {
            // Reading a peak also resets it, so each tick shows the highest level since the last
            // one. A second reader of the same peaks would take values away from this meter.
            const float level = first ? KTAudioFaderForFactor(first->getAndResetMaxUV()) : 0;
            values[0] = values[1] = level;
            // Set on each tick in both directions, so here the light goes out again as soon as the
            // level is 0.9 or less; the output branch only ever turns it on.
            _meterView->setShowsClipLight(level > 0.9f);
        } else {
            const int channel = mixer->getMainOutChannelFirstIndex();
            values[0] = KTAudioFaderForFactor(mixer->getAndResetMaxUVOfChannelAtIndex(channel));
            values[1] = KTAudioFaderForFactor(mixer->getAndResetMaxUVOfChannelAtIndex(channel + 1));
            // Lit until the user clears it or the meter is reset.
            if (values[0] > 1.0f || values[1] > 1.0f)
                _meterView->setShowsClipLight(true);
        }
    }
    _meterView->setFloatValuesForChannelAtIndexes(values, 0, 2);
}

// Starts the bar's reaction to the transport and brings it up to date, since changes made before
// the registration were not seen. Its counterpart is deactivateTimeManagerRelection.
void QVTransportBarViewController::activateTimeManagerRelection()
{
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    for (const char* name : kObservedNotifications)
        center->registerObserver(this, KTString::createWithCString(name), nullptr);
    // Created only if none is running, so a repeated call does not leave a second meter timer
    // behind.
    if (_meterView && !_meterTimer)
        _meterTimer = retained(KTTimer::createWithFunction(&updateMeterFired, this, kMeterInterval, true));
    _updateButtonEnabledStates();
    updateControls(true);
}

void QVTransportBarViewController::deactivateTimeManagerRelection()
{
    stopMeterTimer();
    // The clip light is switched off separately and the mixer's stored peaks are cleared, so an
    // old overload does not show up at the next activation.
    if (_meterView) {
        _meterView->reset();
        _meterView->setShowsClipLight(false);
    }
    if (KTAudioMixer* mixer = _arrangement ? _arrangement->getMixer() : nullptr)
        mixer->resetMaxUV();
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    setValue(_playButton, 0);
}

void QVTransportBarViewController::setStretchButtonEnabled(bool enabled)
{
    if (!_stretchButton)
        return;
    // The user's choice is remembered only while the button is enabled, because a disabled button
    // shows a forced 0. On, disabled, disabled again, enabled therefore ends as on: the second
    // call does not store the 0.
    if (_stretchButton->isEnabled())
        _stretchButtonValue = _stretchButton->getIntValue() != 0;
    _stretchButton->setIntValue(enabled && _stretchButtonValue ? 1 : 0);
    _stretchButton->setEnabled(enabled);
}

bool QVTransportBarViewController::isStretchButtonEnabled() { return _stretchButton && _stretchButton->isEnabled(); }

void QVTransportBarViewController::handleNotification(KTNotification* notification)
{
    KTString* name = notification->getName();
    QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication();
    if (QVIsNamed(name, "QVCurrentArrangmentChangedNotification")) {
        setArrangement(app ? app->getCurrentArrangement() : nullptr);
        // setArrangement returns early for an unchanged arrangement, so the button states are
        // refreshed here in any case.
        _updateButtonEnabledStates();
    } else if (QVIsNamed(name, "ArrangementLoopStateDidChangeNotification")
        || QVIsNamed(name, "QVNoteAdaptionToTempoActiveChangedNotification")
        || QVIsNamed(name, "KTAudioTimeCycleChangedNotification")) {
        takeParametersFromArrangement();
    } else if (QVIsNamed(name, "KTAudioTimeManagerDidStartPlayingNotification")) {
        _audioTimeManagerDidStartPlaying();
    } else if (QVIsNamed(name, "KTAudioTimeManagerDidStopPlayingNotification")) {
        _audioTimeManagerDidStopPlaying();
    } else if (QVIsNamed(name, "KTAudioTimePlayRangeChangedNotification")) {
        _showPlayPosition();
    } else if (QVIsNamed(name, "QVSyncMasterChangedNotification")) {
        const bool master = app && app->isSyncMaster();
        setValue(_syncMasterButton, master ? 1 : 0);
        setChecked(_syncMasterItem, master);
    } else if (QVIsNamed(name, "QVSyncSlaveChangedNotification")) {
        const bool slave = app && app->isSyncSlave();
        setValue(_syncSlaveButton, slave ? 1 : 0);
        setChecked(_syncSlaveItem, slave);
    } else if (QVIsNamed(name, "QVPunchInOutChangedNotification")) {
        setValue(_punchInButton, app && app->isPunchingIn() ? 1 : 0);
        setValue(_punchOutButton, app && app->isPunchingOut() ? 1 : 0);
    } else if (QVIsNamed(name, "ArrangementClickStateDidChangeNotification")) {
        setValue(_clickButton, _arrangement && _arrangement->isArrangementClickActive() ? 1 : 0);
    } else if (QVIsNamed(name, "KTUndoManagerDidPerformNotification")) {
        // An undo or redo may have changed any of the values shown, so everything is loaded again.
        updateControls(true);
    } else if (QVIsNamed(name, "KTReWire2AudioDeviceLoadedNotification")) {
        KTMenu* menu = _syncPullDown ? _syncPullDown->getMenu() : nullptr;
        // The fourth menu item, disabled by makeView, becomes usable once the device has been
        // loaded, and its check mark is set at the same time.
        if (menu && menu->getItemCount() > 3) {
            menu->getItemAtIndex(3)->setEnabled(true);
            menu->getItemAtIndex(3)->setChecked(app && app->syncsHostTransport());
        }
    } else if (QVIsNamed(name, KTModelObject::didChangeNotificationName()->getCString()) && _arrangement
        && notification->getSender() == _arrangement->getMixer()) {
        // The kind of change is carried in the user info, so a mixer notification without one
        // raises an assertion.
        if (!notification->getUserInfo())
            _KTRaiseAssertion(__LINE__, __FILE__, "notification->getUserInfo()");
        KTObject* kind = notification->getUserInfo()->getObjectForKey(KTModelObject::didChangeNotificationChangeKindKey());
        // Kinds are compared by identity, not by content. Other mixer changes are ignored here and
        // do not reach the base class either.
        if (kind == KTAudioMixer::recordingModeChangeKind())
            displayRecordingState();
    } else {
        KTViewController::handleNotification(notification);
    }
}

void QVTransportBarViewController::handleAction(KTAction* action)
{
    // Before dispatch, each action is given the section at the last shown position, if there is
    // one. Whoever handles the action further along can read it under "barTimeDefinition". This
    // has to precede the branches, since some of them pass the action on.
    if (_arrangement && _arrangement->getTimeTrack())
        if (QVBarTimeDefinition* section = _arrangement->getTimeTrack()->getBarTimeDefinitionForExternalTime(_lastShownPlayPosition))
            action->getUserInfo()->setObjectForKey(section, KTSTR("barTimeDefinition"));
    KTString* name = action->getName();
    QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication();
    if (QVIsNamed(name, "QVTransportBarSetTempoAction") || QVIsNamed(name, "QVTransportBarSetNumeratorAction")
        || QVIsNamed(name, "QVTransportBarSetDenominatorAction")) {
        if (_skipsTempoActions)
            KTViewController::handleAction(action);
    } else if (QVIsNamed(name, "QVTransportBarVolumeAction")) {
        KTAudioMixerTrack* first = _arrangement ? firstVisibleTrack(_arrangement->getMixer()) : nullptr;
        if (first && _volumeSlider) {
            // Converts the fader position back into a gain factor, the reverse of what
            // takeParametersFromArrangement does.
            first->setGainFloatValue(KTFactorForAudioFader(_volumeSlider->getFloatValue()));
            if (KTUndoManager* undo = _arrangement->getUndoManager())
                undo->registerActionName(transportBarText("Edit Volume"));
        }
    } else if (QVIsNamed(name, "QVClickGainAction")) {
        if (_arrangement) {
            const float value = action->getSenderFloatValue();
            // The gain and the click state are changed between freezing and unfreezing the undo
            // manager; the two calls must stay paired on every path.
            KTUndoManager* undo = _arrangement->getUndoManager();
            if (undo)
                undo->freezeMethodInvocations();
            if (QVTimeTrack* timeMap = _arrangement->getTimeTrack())
                timeMap->setClickGain(KTFactorForAudioFader(value));
            // Without a click button the slider switches the click: 0 turns it off, any other
            // value turns it on.
            if (!_clickButton)
                _arrangement->setArrangementClickActive(value != 0);
            if (undo)
                undo->unfreezeMethodInvocations();
        }
    } else if (QVIsNamed(name, "QVStopPlayingAction")) {
        if (app)
            app->stop();
    } else if (QVIsNamed(name, "QVStartPlayingAction")) {
        KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
        // In client mode 1 the master button decides how to play: present and off gives 0, on or
        // absent gives 2. In other modes play is called without an argument.
        if (app && manager && manager->getClientMode() == 1)
            app->play(_syncMasterButton && _syncMasterButton->getIntValue() == 0 ? 0 : 2);
        else if (app)
            app->play();
        // The button toggles on its own when clicked, so it is set to the real state afterwards;
        // if playback has not begun, it goes back to off until the start notification.
        setValue(_playButton, manager && manager->isPlaying() ? 1 : 0);
    } else if (QVIsNamed(name, "QVPausePlayingAction")) {
        KTLog("QVPausePlayingAction not supported anymore.");
    } else if (QVIsNamed(name, "QVTakeLoopModeAction")) {
        if (app && _arrangement)
            app->setArrangementLoopMode(!_arrangement->getArrangementLoopMode());
    } else if (QVIsNamed(name, "QVTakeSetPlayStartPosAction")) {
        if (app && _playPositionField)
            app->setArrangementCurrentPosAndScrollIfNeeded(_playPositionField->getFloatValue(), true);
    } else if (QVIsNamed(name, "QVTakeSetPlayRangeStartAction")) {
        if (app && _playStartField)
            app->setArrangementPlayRangeStartPos(_playStartField->getFloatValue());
    } else if (QVIsNamed(name, "QVTakeSetPlayRangeEndAction")) {
        if (app && _playEndField)
            app->setArrangementPlayRangeEndPos(_playEndField->getFloatValue());
    } else {
        // Actions without a branch, such as recording, the locators and the stretch button, go to
        // the base class.
        KTViewController::handleAction(action);
    }
}

//==============================================================================

QVTransportBarController* QVTransportBarController::si()
{
    QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication();
    // An application without a transport bar must not ask for one. Callers that only want to know
    // whether a bar exists use getExistingTransportBar, which neither creates nor asserts.
    if (!app || !app->hasTransportBar())
        _KTRaiseAssertion(__LINE__, __FILE__, "((QVHarmovaApplication *)KTApplication::getApplication())->_hasTransportBar");
    if (!sharedTransportBar) {
        // Stored before makeWindow runs, so a nested si() during the building finds this instance
        // instead of making another.
        sharedTransportBar = KTNewObject<QVTransportBarController>();
        sharedTransportBar->makeWindow();
    }
    return sharedTransportBar;
}

QVTransportBarController* QVTransportBarController::getExistingTransportBar() { return sharedTransportBar; }

void QVTransportBarController::releaseObjects()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    // Deactivated before the reference is dropped, because the meter is reset through the view
    // controller's outlets and arrangement, which its own release clears.
    if (_viewController)
        _viewController->deactivateTimeManagerRelection();
    KTReleaseAndClear(_viewController);
    if (sharedTransportBar == this)
        sharedTransportBar = nullptr;
    KTWindowController::releaseObjects();
}

// The view comes first because its frame sets the content size of the window. Notifications are
// switched on only when the view is installed, so that the first update meets finished controls.
void QVTransportBarController::makeWindow()
{
    _viewController = KTNewObject<QVTransportBarViewController>();
    _viewController->makeView();
    KTView* view = _viewController->getView();
    if (!view)
        _KTRaiseAssertion(__LINE__, __FILE__, "_viewController->getView()");
    KTWindow* window = makeWindowWithStyle(KTPanelWindowMask | KTClosableWindowMask | KTFloatingWindowMask);
    const _KTSize size = KTMakeSize(view->getFrame().width, view->getFrame().height);
    window->setContentSize(size);
    _viewController->installInView(window->getRootView(), KTMakeRect(0, 0, size.width, size.height));
    window->setTitle(transportBarText("Transport Bar"));
    _viewController->activateTimeManagerRelection();
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTSTR("QVTimeDisplayModeChangedNotification"), nullptr);
}

void QVTransportBarController::showTransportPanel() { orderWindowFront(); }

void QVTransportBarController::takeParametersFromArrangement()
{
    if (_viewController)
        _viewController->takeParametersFromArrangement();
}

void QVTransportBarController::handleNotification(KTNotification* notification)
{
    if (notification->getName() && notification->getName()->isEqualToCString("QVTimeDisplayModeChangedNotification") && _viewController) {
        if (QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication()) {
            // Both setters return early when nothing changed, so the fields are formatted again
            // only for a real change of mode or SMPTE type.
            _viewController->setTimeDisplayMode(app->getTimeDisplayMode());
            _viewController->setSmpteType(app->getSmpteType());
        }
    }
    // The base class gets every notification, including the one handled above.
    KTWindowController::handleNotification(notification);
}

