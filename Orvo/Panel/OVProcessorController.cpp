// The instrument panel's controller: its set-up, its refresh from the
// instrument's change flags, the key controls and the parameter rows.
#include "Orvo/Panel/OVProcessorController.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/SoundFiles/KTSoundFileBrowser.h"
#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTControlMatrix.h"
#include "KTUserInterface/Controls/KTCustomSlider.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Application/OVPreferences.h"
#include "Orvo/Browser/OVBrowser.h"
#include "Orvo/Editor/OVEditorView.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/Panel/OVCentFormatter.h"
#include "Orvo/Panel/OVDecibelFormatter.h"
#include "Orvo/Panel/OVExportMidiSettings.h"
#include "Orvo/Panel/OVAgreementController.h"
#include "Orvo/Panel/OVInfoPanelController.h"
#include "Orvo/Panel/OVSetupController.h"
#include "Orvo/Panel/OVKeyboardTableView.h"
#include "Orvo/Panel/OVScaledFormatter.h"
#include "Orvo/Panel/OVTabView.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVParameterMapping.h"
#include "Orvo/Programs/OVProgram.h"
#include "Orvo/Soundbanks/OVSoundbank.h"

#include <algorithm>

// Runs the instrument panel: it fills the loaded view from the instrument's current program and
// carries control changes back. makeView wires the outlets; later refreshes arrive as indices in
// updateControlsForChangeFlagAtIndex, user input as named actions in handleAction, and broadcasts
// in handleNotification. The sliders, the Delete key and the editor act on _selectedKeyMapping,
// which setSelectedKeyMapping sets together with _selectedArrangement. Loaded soundbanks are
// gathered in _soundbanks, the browser's root level. Table rows and keys run in opposite
// directions, with the highest key in row 0.
KT_IMPLEMENT_CLASS_WITH_SETUP(OVProcessorController, KTAudioProcessorController, OVProcessorController::setUpClassDescription)

KT_IMPLEMENT_METHOD_TABLE(OVProcessorController, KTAudioProcessorController,
    KT_SETTER(OVProcessorController, "setup", "KTAction *", setup))

namespace {
// The key of the bottom table row. It is also the offset into the 128 pressed-note flags at which
// the table's part starts.
constexpr int kLowestShownKey = 36;
// One past the highest MIDI note, 127. It stands for "no key", so a key must be tested against it
// before it is cast to uint8_t and looked up in a program.
constexpr int kNoKey = 128;
// The editor's place in the tab view; the tab at index 0 is the one on which Delete removes a
// mapping.
constexpr int kEditorTab = 1;
// The volume slider reaches a little above +6 dB.
constexpr float kMaximumVolumeFactor = 1.995f;
// The drawn keyboard uses its own fixed pitch of 16 pixels, not this height, so changing one
// without the other moves the cells away from their keys.
constexpr float kKeyRowHeight = 15.0f;
constexpr float kBrowserRowHeight = 14.0f;
constexpr float kBrowserScrollerGap = 7.0f;

// A null name matches nothing, so actions without a name and columns without a title fall through
// to the last branch of their chain.
bool isNamed(KTString* name, const char* text) { return name && name->isEqualTo(KTString::createWithCString(text)); }

// May be null; callers test the result before they read or write a preference.
KTPreferences* preferences() { return KTPreferences::getDefaultPreferences(); }

// Finds a cell by its position among the matrix's subviews. A null matrix, an index outside the
// list or a subview that is no control gives null, so callers need only test the result.
KTControl* cellAtIndex(KTControlMatrix* matrix, int index)
{
    KTList* cells = matrix ? matrix->getSubviews() : nullptr;
    return cells && index >= 0 && index < cells->getCount() ? KTCast<KTControl>(cells->getObjectAtIndex(index)) : nullptr;
}

void declareOutlet(KTRelationship* relationship) { relationship->setSourceOwnsDestination(false); }
} // namespace

void OVProcessorController::setUpClassDescription(KTClassDescription* d)
{
    // Each outlet connected here is also cleared in the list in releaseObjects; a new one has to
    // be added in both places.
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, OVProcessorController, _pitchSlider, "KTSlider", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, OVProcessorController, _formantSlider, "KTSlider", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, OVProcessorController, _panoramaSlider, "KTSlider", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, OVProcessorController, _quantizeSlider, "KTSlider", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, OVProcessorController, _volumeSlider, "KTSlider", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, OVProcessorController, _keyTableView, "KTTableView", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, OVProcessorController, _hrmvView, "OVEditorView", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, OVProcessorController, _browser, "OVBrowser", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, OVProcessorController, _programNameField, "KTTextField", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, OVProcessorController, _tempoField, "KTTextField", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, OVProcessorController, _autoselectSwitch, "KTSwitchButton", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, OVProcessorController, _tabView, "KTTabView", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, OVProcessorController, _voiceModePopUp, "KTPopUpButton", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, OVProcessorController, _programPullDown, "KTPullDownButton", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, OVProcessorController, _valueMatrix, "KTControlMatrix", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, OVProcessorController, _targetMatrix, "KTControlMatrix", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, OVProcessorController, _keyZoneMatrix, "KTControlMatrix", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, OVProcessorController, _auditionGainControl, "KTCustomCircularSlider", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, OVProcessorController, _auditionGainPopUp, "KTPopUpButton", false));
}

void OVProcessorController::initObject()
{
    KTAudioProcessorController::initObject();
    // Made once and refilled in place by updateSoundbanks, because the browser is handed this very
    // list as its root items.
    _soundbanks = KTNewObject<KTList>();
}

void OVProcessorController::releaseObjects()
{
    KTLog("OVProcessorController::releaseObjects()");
    // Comes first, so that no notification reaches an object that is already partly torn down.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    // The editor and the browser point back at this controller and may outlive it in the view
    // tree, so those pointers are cleared while the outlets can still be reached.
    if (_hrmvView)
        _hrmvView->setProcessorController(nullptr);
    if (_browser)
        _browser->setProcessorController(nullptr);
    for (KTObject** outlet : {(KTObject**)&_pitchSlider, (KTObject**)&_formantSlider, (KTObject**)&_panoramaSlider,
             (KTObject**)&_quantizeSlider, (KTObject**)&_volumeSlider, (KTObject**)&_keyTableView, (KTObject**)&_hrmvView,
             (KTObject**)&_browser, (KTObject**)&_programNameField, (KTObject**)&_tempoField, (KTObject**)&_autoselectSwitch,
             (KTObject**)&_tabView, (KTObject**)&_voiceModePopUp, (KTObject**)&_programPullDown, (KTObject**)&_valueMatrix,
             (KTObject**)&_targetMatrix, (KTObject**)&_keyZoneMatrix, (KTObject**)&_auditionGainControl,
             (KTObject**)&_auditionGainPopUp})
        KTReleaseAndClear(*outlet);
    KTReleaseAndClear(_soundbanks);
    KTReleaseAndClear(_decibelFormatter);
    KTReleaseAndClear(_perCentFormatter);
    KTReleaseAndClear(_centFormatter);
    KTReleaseAndClear(_scaledCentFormatter);
    KTReleaseAndClear(_scaledPerCentFormatter);
    for (KTObject** sheet : {(KTObject**)&_setupController, (KTObject**)&_infoPanelController, (KTObject**)&_agreementController})
        KTReleaseAndClear(*sheet);
    KTReleaseAndClear(_midiExportSettings);
    // The timer is stopped before it is let go; releasing alone would not stop it if something
    // else still holds it.
    if (_exportTimer)
        _exportTimer->invalidate();
    KTReleaseAndClear(_exportTimer);
    KTReleaseAndClear(_exportedKeyMapping);
    KTReleaseAndClear(_selectedArrangement);
    KTReleaseAndClear(_selectedKeyMapping);
    KTAudioProcessorController::releaseObjects();
}

//==============================================================================
// The model

OVInstrument* OVProcessorController::getInstrument() { return KTCast<OVInstrument>(getAudioProcessor()); }

// A program returned here implies an instrument, since without one the result is null. Callers
// such as updateProgramControls rely on that and test the program alone.
OVProgram* OVProcessorController::getCurrentProgram()
{
    OVInstrument* instrument = getInstrument();
    return instrument ? instrument->getCurrentProgram() : nullptr;
}

QVMelody* OVProcessorController::getMelody() { return _hrmvView ? _hrmvView->getMelody() : nullptr; }

QVSourceWave* OVProcessorController::getSourceWave()
{
    QVMelody* melody = getMelody();
    if (!melody)
        return nullptr;
    // The melody in the editor is expected to have one source wave at most, which the assertion
    // states; no waves gives null.
    KTList* waves = melody->getAllSourceWaves();
    KTAssert(melody->getAllSourceWaves()->getCount() <= 1);
    return waves->getCount() > 0 ? static_cast<QVSourceWave*>(waves->getObjectAtIndex(waves->getCount() - 1)) : nullptr;
}

KTSoundFile* OVProcessorController::getSoundFile()
{
    QVSourceWave* wave = getSourceWave();
    return wave ? wave->getSoundFile() : nullptr;
}

OVSoundbank* OVProcessorController::getSelectedSoundbank()
{
    // The browser's root items are soundbanks, so the first element of the selected path is the
    // bank, however deep the selection lies. An empty path gives null.
    KTList* path = _browser ? _browser->getSelectedItemPath() : nullptr;
    return path && path->getCount() > 0 ? KTCast<OVSoundbank>(path->getObjectAtIndex(0)) : nullptr;
}

KTFileArchive* OVProcessorController::getSelectedFileArchive()
{
    OVSoundbank* bank = getSelectedSoundbank();
    return bank ? bank->getFileArchive() : nullptr;
}

KTString* OVProcessorController::getSelectedFileArchiveIdentifier()
{
    OVSoundbank* bank = getSelectedSoundbank();
    return bank ? bank->getIdentifier() : nullptr;
}

//==============================================================================
// Building the panel

void OVProcessorController::makeView()
{
    // The saved colour is applied before the view is loaded, so that the view is built with it.
    // Without a saved name, or with a value that is no string, the appearance is left as it is.
    KTString* colorName = preferences() ? KTCast<KTString>(preferences()->getObjectForKey(KTSTR("OVDefaultColorName"))) : nullptr;
    if (colorName)
        if (auto* application = KTCast<OVApplication>(KTApplication::getApplication()))
            application->setAppearanceColorName(colorName);
    loadViewWithName(KTSTR("Tivorn"));
    if (_hrmvView)
        _hrmvView->setProcessorController(this);

    if (_keyTableView) {
        // The data source has to be in place before the reload below, which asks it for the rows.
        _keyTableView->setTableViewDataSource(this);
        _keyTableView->setTableViewDelegate(this);
        _keyTableView->setActionName(KTSTR("OVSelectKeyAction"));
        _keyTableView->setResponder(this);
        _keyTableView->setDropEnabled(true);
        _keyTableView->setDragEnabled(true);
        _keyTableView->setMultipleSelectionAllowed(false);
        if (auto* scrollView = KTCast<KTScrollView>(_keyTableView->getEnclosingScrollView())) {
            scrollView->getClipView()->setBackgroundColor(nullptr);
            scrollView->setBordered(false);
        }
        _keyTableView->setRowHeight(kKeyRowHeight);
        _keyTableView->reload();
        // Read after the reload, when the table has its rows. The one-pixel rect at the lower edge
        // scrolls the table to its bottom row, the lowest key; a program change later scrolls to
        // the mapped keys.
        const _KTRect frame = _keyTableView->getFrame();
        _keyTableView->scrollRectToVisible(KTMakeRect(0, frame.height - 1, 1, 1));
    }

    if (_browser) {
        // Set here because updateSoundbanks, called further down, reloads the browser through it.
        _browser->setBrowserDataSource(this);
        _browser->setAutoresizesSubviews(true);
        _browser->setDragEnabled(true);
        _browser->setBordered(false);
        _browser->setActionName(KTSTR("OVBrowserSelectAction"));
        _browser->setResponder(this);
        _browser->setRowHeight(kBrowserRowHeight);
        makeBrowserScroller();
    }

    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    center->registerObserver(this, KTSTR("KTSplitViewDidResizeNotification"), nullptr);
    center->registerObserver(this, KTSTR("OVSoundbankConfigurationChangedNotification"), nullptr);
    // Only this panel's own table is observed, since the table of another open panel posts the
    // same name. The other notifications are taken from any sender.
    if (_keyTableView)
        center->registerObserver(this, KTSTR("OVKeyboardTableViewInitsEdit"), _keyTableView);
    center->registerObserver(this, KTSTR("KTUndoManagerDidPerformNotification"), nullptr);

    // Fills the browser's root list for the first time; later calls come with the soundbank
    // notification.
    updateSoundbanks();

    if (_hrmvView)
        if (auto* scrollView = KTCast<KTScrollView>(_hrmvView->getEnclosingScrollView()))
            scrollView->getClipView()->setBackgroundColor(nullptr);

    if (_tabView)
        _tabView->setDelegate(this);
    if (_browser)
        _browser->setProcessorController(this);

    // First filling of the controls, before any change flag has arrived. The call also makes the
    // shared formatters.
    updateProgramControls();
    updateArrangementControls();

    if (_volumeSlider && _panoramaSlider) {
        KTRef<OVDecibelFormatter> volume = KTRef<OVDecibelFormatter>::adopt(KTNewObject<OVDecibelFormatter>());
        volume->setPositivePrefix(KTSTR("+"));
        _volumeSlider->setToolTipFormatter(volume.get());
        _volumeSlider->setDefaultObjectValue(KTNumber::createWithFloatValue(1.0f));
        // The slider works in fader positions, not gain factors, so the limit is converted in the
        // same way as the gain in updateArrangementControls. The factor 1.995 is about 6.0 dB.
        _volumeSlider->setMaxFloatValue(KTAudioFaderForFactor(kMaximumVolumeFactor));

        KTRef<KTPerCentFormatter> panorama = KTRef<KTPerCentFormatter>::adopt(KTNewObject<KTPerCentFormatter>());
        panorama->setMinFloatValue(-1.0f);
        panorama->setMaxFloatValue(1.0f);
        _panoramaSlider->setToolTipFormatter(panorama.get());
        _panoramaSlider->setDefaultObjectValue(KTNumber::createWithFloatValue(0.0f));

        KTRef<OVCentFormatter> cents = KTRef<OVCentFormatter>::adopt(KTNewObject<OVCentFormatter>());
        // Both sliders share one formatter, and 0 is the value they return to.
        for (KTSlider* slider : {_pitchSlider, _formantSlider})
            if (slider) {
                slider->setToolTipFormatter(cents.get());
                slider->setDefaultObjectValue(KTNumber::createWithFloatValue(0.0f));
            }
        if (_quantizeSlider) {
            KTRef<KTPerCentFormatter> quantize = KTRef<KTPerCentFormatter>::adopt(KTNewObject<KTPerCentFormatter>());
            _quantizeSlider->setToolTipFormatter(quantize.get());
            _quantizeSlider->setDefaultObjectValue(KTNumber::createWithFloatValue(0.0f));
            _quantizeSlider->setMinFloatValue(0.0f);
            _quantizeSlider->setMaxFloatValue(1.0f);
        }
    }

    // The key's presence is tested first, so that without a saved mode the browser keeps the one
    // it came with instead of a number read from a missing entry.
    if (_browser && preferences() && preferences()->getObjectForKey(KTSTR("OVDefaultBrowserDisplayMode")))
        _browser->setDisplayMode(preferences()->getIntValueForKey(KTSTR("OVDefaultBrowserDisplayMode")));

    if (_autoselectSwitch) {
        // Starts from the saved choice, or off without preferences. The "takeAutoselect" action
        // writes the switch's state back under the same key.
        _autoselectSwitch->setIntValue(preferences() && preferences()->getBoolValueForKey(KTSTR("OVAutoselectArrangements")) ? 1 : 0);
        _autoselectSwitch->setActionName(KTSTR("takeAutoselect"));
        _autoselectSwitch->setResponder(this);
    }
    if (_browser)
        setFirstKeyboardNavigationTarget(_browser);
}

// Replaces the browser's own horizontal scroller with one that lies below it in the superview,
// then connects that one to the scroll view. Without a scroll view or a superview it returns early
// and _browserScroller stays null, which updateBrowserHorizontalScroller tests for.
void OVProcessorController::makeBrowserScroller()
{
    KTScrollView* scrollView = _browser->getScrollView();
    if (scrollView)
        scrollView->setHasHorizontalScroller(false);
    // The frame is taken from the outermost view of the browser, so that the scroller lies below
    // everything belonging to it.
    KTView* enclosing = _browser->getEnclosingScrollView() ? _browser->getEnclosingScrollView() : _browser;
    KTView* superview = enclosing->getSuperview();
    if (!superview || !scrollView)
        return;
    const _KTRect frame = enclosing->getFrame();
    // With a browser frame at y 20 and height 200, the scroller is placed at y 20 + 200 + 7 = 227.
    KTRef<KTScroller> scroller = KTRef<KTScroller>::adopt(KTNewObject<KTScroller>());
    scroller->setFrame(KTMakeRect(frame.x, frame.y + frame.height + kBrowserScrollerGap, frame.width,
        KTAppearance::getCurrentAppearance()->getHorizontalScrollerHeight()));
    superview->addSubview(scroller.get());
    scrollView->setHorizontalScroller(scroller.get());
    // A plain pointer without a reference of its own: the local one ends with this method, and the
    // view tree keeps the scroller alive.
    _browserScroller = scroller.get();
    updateBrowserHorizontalScroller();
}

void OVProcessorController::updateBrowserHorizontalScroller()
{
    if (!_browserScroller || !_browser)
        return;
    // Only the width follows the browser, which changes when a split view is resized; position and
    // height stay as makeBrowserScroller set them.
    _KTRect frame = _browserScroller->getFrame();
    frame.width = _browser->getVisibleRect().width;
    _browserScroller->setFrame(frame);
}

void OVProcessorController::removeFromView()
{
    // An export still running is stopped while the panel is in place, before the base class takes
    // the view away.
    stopExportKeyMappingIfNeeded();
    KTAudioProcessorController::removeFromView();
}

void OVProcessorController::viewWillRemoveFromSuperview()
{
    // The sheets hold this controller: they go first, so neither keeps the other.
    if (_setupController) {
        _setupController->responderHierarchyWillBeReleased();
        _setupController->setProcessorController(nullptr);
        KTReleaseAndClear(_setupController);
    }
    // Each sheet's back pointer is cleared before the sheet is released, because someone else may
    // still hold the sheet, which would then keep this controller alive.
    if (_infoPanelController) {
        _infoPanelController->responderHierarchyWillBeReleased();
        _infoPanelController->setProcessorController(nullptr);
        KTReleaseAndClear(_infoPanelController);
    }
    if (_agreementController) {
        _agreementController->setProcessorController(nullptr);
        KTReleaseAndClear(_agreementController);
    }
    // This controller's own responders are let go after the sheets, whose responders are handled
    // above.
    responderHierarchyWillBeReleased();
    KTAudioProcessorController::viewWillRemoveFromSuperview();
}

//==============================================================================
// Refreshing

void OVProcessorController::makeSharedFormatters()
{
    // One formatter stands for all five: they are made together here and cleared together in
    // releaseObjects. That makes it cheap to call this on every refresh.
    if (_decibelFormatter)
        return;
    _decibelFormatter = KTNewObject<OVDecibelFormatter>();
    _decibelFormatter->setPositivePrefix(KTSTR("+"));
    _perCentFormatter = KTNewObject<KTPerCentFormatter>();
    _perCentFormatter->setMinFloatValue(-1.0f);
    _perCentFormatter->setMaxFloatValue(1.0f);
    _centFormatter = KTNewObject<OVCentFormatter>();
    // The scaled formatters wrap the plain ones, so the cent and per cent formatters must exist
    // before this point.
    _scaledCentFormatter = KTNewObject<OVScaledFormatter>();
    _scaledCentFormatter->initWithNumberFormatter(_centFormatter);
    _scaledCentFormatter->setRanges(KTMakeFloatRange(0, 1), KTMakeFloatRange(-1, 2));
    _scaledPerCentFormatter = KTNewObject<OVScaledFormatter>();
    _scaledPerCentFormatter->initWithNumberFormatter(_perCentFormatter);
    _scaledPerCentFormatter->setRanges(KTMakeFloatRange(0, 1), KTMakeFloatRange(-1, 2));
}

// The full refresh after a program change. The table is reloaded first, then the selection is
// moved to the new program's mapping, and only then are the controls that show the selection
// brought up to date.
void OVProcessorController::updateControls()
{
    if (_keyTableView)
        _keyTableView->reload();
    followCurrentProgram();
    showParameterMappings(getCurrentProgram(), _targetMatrix, _keyZoneMatrix);
    // The superview test lets this run on every refresh, though there is something to remove only
    // the first time.
    if (_auditionGainControl && _auditionGainControl->getSuperview())
        _auditionGainControl->removeFromSuperview();
    if (_auditionGainPopUp) {
        // The index is read back from the pop-up, so the gain applied is the one the pop-up shows.
        _auditionGainPopUp->setIntValue(OVPreferences::getAuditionGainIndex());
        setAuditionGainIndex(_auditionGainPopUp->getIntValue());
    }
    updateProgramControls();
    updateArrangementControls();
}

void OVProcessorController::updateProgramControls()
{
    makeSharedFormatters();
    OVInstrument* instrument = getInstrument();
    OVProgram* program = getCurrentProgram();
    // Without a program the two text fields are emptied and disabled; the voice mode and the
    // parameter cells keep what they last showed.
    if (!program) {
        for (KTTextField* field : {_programNameField, _tempoField})
            if (field) {
                field->setStringValue(KTSTR(""));
                field->setEnabled(false);
            }
        return;
    }
    if (_programNameField) {
        _programNameField->setStringValue(program->getTitle() ? program->getTitle() : KTSTR(""));
        _programNameField->setEnabled(true);
    }
    if (_tempoField) {
        // The instrument is not null here, because getCurrentProgram gave a program.
        _tempoField->setFloatValue(float(instrument->getTempo()));
        _tempoField->setEnabled(true);
    }
    if (_voiceModePopUp)
        _voiceModePopUp->setIntValue(program->getVoiceMode());
    if (_valueMatrix) {
        for (int i = 0; i < OVInstrument::kParameterCount; ++i) {
            KTControl* cell = cellAtIndex(_valueMatrix, i);
            if (!cell)
                continue;
            cell->setFloatValue(instrument->getParameterAtIndex(i));
            OVParameterMapping* mapping = program->getParameterMappingAtIndex(i);
            KTFormatter* formatter = nullptr;
            // The formatter follows what the parameter is mapped to: target 1 shows decibels, 2
            // per cent, 3 and 4 cents. A missing mapping counts as 0 and, like other targets, sets
            // null, which takes away the formatter of an earlier target.
            switch (mapping ? mapping->getTarget() : 0) {
            case 1:
                formatter = _decibelFormatter;
                break;
            case 2:
                formatter = _scaledPerCentFormatter;
                break;
            case 3:
            case 4:
                formatter = _scaledCentFormatter;
                break;
            default:
                break;
            }
            cell->setToolTipFormatter(formatter);
        }
    }
}

void OVProcessorController::updateArrangementControls()
{
    // A mapping without an arrangement counts as not selected, so the sliders are disabled and
    // show defaults for it too.
    const bool selected = _selectedArrangement && _selectedKeyMapping;
    for (KTSlider* slider : {_pitchSlider, _formantSlider, _volumeSlider, _panoramaSlider, _quantizeSlider})
        if (slider)
            slider->setEnabled(selected);
    // Without a key the disabled sliders show a new key's settings, never
    // those of the key selected before.
    KTRef<OVKeyMapping> blank;
    // Never null when it is read below: it is either the selected mapping or the blank one. The
    // blank's reference is declared outside the if so that the object outlives the block that
    // makes it.
    OVKeyMapping* shown = _selectedKeyMapping;
    if (!selected) {
        blank = KTRef<OVKeyMapping>::adopt(KTNewObject<OVKeyMapping>());
        shown = blank.get();
    }
    if (_pitchSlider)
        _pitchSlider->setFloatValue(shown->getPitch());
    if (_formantSlider)
        _formantSlider->setFloatValue(shown->getFormant());
    // The mapping stores a gain factor and the slider shows a fader position; the "takeVolume"
    // action converts back. The other four values go through unchanged.
    if (_volumeSlider)
        _volumeSlider->setFloatValue(KTAudioFaderForFactor(shown->getGain()));
    if (_panoramaSlider)
        _panoramaSlider->setFloatValue(shown->getPanorama());
    if (_quantizeSlider)
        _quantizeSlider->setFloatValue(shown->getQuantizeFactor());
}

void OVProcessorController::updateSoundbanks()
{
    // Built anew from the application's list each time, so a bank that was removed there
    // disappears here as well.
    _soundbanks->removeAllObjects();
    auto* application = KTCast<OVApplication>(KTApplication::getApplication());
    KTList* registered = application ? application->getSoundbanks() : nullptr;
    const int count = registered ? registered->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        auto* bank = KTCast<OVSoundbank>(registered->getObjectAtIndex(i));
        // Banks that are not loaded stay out of the browser and are not registered with the wave
        // pool.
        if (!bank || !bank->isLoaded())
            continue;
        _soundbanks->addObject(bank);
        // Registered before the browser reloads, so that the waves of a listed bank can be found
        // by its identifier.
        QVSourceWavePool::si()->registerFileArchiveWithIdentifier(bank->getFileArchive(), bank->getIdentifier());
    }
    if (_browser)
        _browser->reload();
}

void OVProcessorController::updateTableViewHighlights()
{
    OVInstrument* instrument = getInstrument();
    if (!instrument)
        return;
    // One copy of the instrument's 128 note flags serves the table, the set-up sheet and the key
    // zone cells, so all three show the same moment.
    uint8_t pressed[128];
    instrument->copyPressedNoteNumbers(pressed);
    // Moved on by 36, so that entry 0 is note 36, the bottom row, as setHighlightedRowsArray
    // expects.
    if (_keyTableView)
        _keyTableView->setHighlightedRowsArray(pressed + kLowestShownKey);
    if (_setupController)
        _setupController->setPressedNoteNumbers(pressed);
    if (_keyZoneMatrix)
        setPressedNoteNumbers(pressed);
}

void OVProcessorController::setPressedNoteNumbers(const uint8_t* keys) { takeKeyZoneOfPressedNotes(_keyZoneMatrix, keys); }

// Lets a key zone be played instead of typed: while a cell of the matrix is being edited, two held
// keys are written into the edit field as its text. Only the field changes here; the mapping takes
// the zone when the cell sends its key zone action.
void OVProcessorController::takeKeyZoneOfPressedNotes(KTControlMatrix* matrix, const uint8_t* keys)
{
    // Each step up from the field editor may be missing. The editor belongs to this matrix only if
    // the matrix is exactly three levels above it, so editing elsewhere in the window is left
    // alone.
    KTRootView* rootView = matrix ? matrix->getRootView() : nullptr;
    KTTextView* editor = rootView ? rootView->getFieldEditor() : nullptr;
    KTView* cell = editor ? editor->getSuperview() : nullptr;
    KTView* scroller = cell ? cell->getSuperview() : nullptr;
    if (!scroller || scroller->getSuperview() != matrix || !editor->isEditing())
        return;
    int count = 0;
    int lowest = 127;
    int highest = 0;
    for (int key = 0; key < 128; ++key) {
        if (!keys[key])
            continue;
        ++count;
        lowest = std::min(lowest, key);
        highest = std::max(highest, key);
    }
    // A zone needs exactly two keys. One key, or a chord of three, leaves the text as it is.
    if (count != 2)
        return;
    // Keeps the zone within the keys of the table: notes 48 and 60 give "48-60", while 24 and 60
    // give "36-60".
    lowest = std::max(lowest, kLowestShownKey);
    highest = std::min(highest, int(kTopKey));
    editor->setString(KTString::createWithFormat("%i-%i", lowest, highest));
    // With the text selected, typing replaces it and the next pair of keys does not add to it.
    editor->selectAll();
}

void OVProcessorController::showParameterMappings(OVProgram* program, KTControlMatrix* targets, KTControlMatrix* zones)
{
    // The matrices are parameters, so the caller chooses which pair to fill. If the program or
    // either matrix is missing, both keep what they show.
    if (!program || !targets || !zones)
        return;
    for (int i = 0; i < OVInstrument::kParameterCount; ++i) {
        OVParameterMapping* mapping = program->getParameterMappingAtIndex(i);
        if (!mapping)
            continue;
        if (KTControl* target = cellAtIndex(targets, i))
            target->setIntValue(mapping->getTarget());
        // Written in the same "low-high" form that setKeyZoneOfParameterMapping reads back.
        if (KTControl* zone = cellAtIndex(zones, i))
            zone->setStringValue(KTString::createWithFormat("%i-%i", mapping->getMinKey(), mapping->getMaxKey()));
    }
}

bool OVProcessorController::setKeyZoneOfParameterMapping(OVParameterMapping* mapping, KTString* text)
{
    // Empty parts count: "-5-400" is three parts, not a zone.
    KTList* parts = mapping && text ? text->getComponentsSeparatedByString(KTSTR("-"), false) : nullptr;
    // Returns false and leaves the mapping untouched unless there are exactly two parts: "36-48"
    // sets 36 and 48, while "48" alone has one part and is refused. A null mapping or text is
    // refused in the same way.
    if (!parts || parts->getCount() != 2)
        return false;
    mapping->setMinKey(uint8_t(KTCast<KTString>(parts->getObjectAtIndex(0))->getIntValue()));
    mapping->setMaxKey(uint8_t(KTCast<KTString>(parts->getObjectAtIndex(1))->getIntValue()));
    return true;
}

void OVProcessorController::autoscrollMappedKeysToVisible()
{
    OVProgram* program = getCurrentProgram();
    OVKeyMapping* highest = program ? program->getHighestKeyMapping() : nullptr;
    OVKeyMapping* lowest = program ? program->getLowestKeyMapping() : nullptr;
    // A program without mapped keys has neither end, and the table stays where it is.
    if (!highest || !lowest || !_keyTableView)
        return;
    const int h = highest->getKey();
    const int l = lowest->getKey();
    // From the highest mapped key's row, as many rows as the keys span.
    _keyTableView->scrollRowRangeToVisible(KTMakeRange(getTableViewRowForKey(h), h - l));
}

void OVProcessorController::idle()
{
    KTAudioProcessorController::idle();
    // Polled from idle, so a key started by the editor is ended shortly after its phrase runs out,
    // not at the exact moment.
    if (_hrmvView)
        _hrmvView->stopPlayedKeyAtPhraseEnd();
}

void OVProcessorController::updateControlsForChangeFlagAtIndex(int32_t index)
{
    OVInstrument* instrument = getInstrument();
    // The instrument numbers its change flags so that the first kParameterCount are the parameters
    // themselves; the named flags are handled in the switch below. A changed parameter updates one
    // cell rather than the whole panel.
    if (index >= 0 && index < OVInstrument::kParameterCount) {
        if (_setupController)
            _setupController->updateControlsForChangeFlagAtIndex(index);
        if (KTControl* cell = cellAtIndex(_valueMatrix, index))
            if (instrument)
                cell->setFloatValue(instrument->getParameterAtIndex(index));
        return;
    }
    switch (index) {
    case OVInstrument::kProgramChangedFlag:
        // Controls first, because the refresh reloads the table that is then scrolled.
        updateControls();
        autoscrollMappedKeysToVisible();
        break;
    case OVInstrument::kPressedNotesChangedFlag:
        // The lights are brought up to date before autoselect moves the selection to the key just
        // played. The program's delayed release comes last, after the mappings have been used.
        updateTableViewHighlights();
        autoselectArrangmentIfNeeded();
        if (OVProgram* program = getCurrentProgram())
            program->performDelayedRelease();
        break;
    case OVInstrument::kAuxVoiceFinishedFlag:
        auxVoiceDidFinishArrangement();
        break;
    case OVInstrument::kHostTempoChangedFlag:
        if (instrument) {
            // The field shows the tempo read back from the instrument, not the host's number, and
            // the browser is told after the new tempo is in force.
            instrument->setTempo(instrument->getCurrentHostTempo());
            if (_tempoField)
                _tempoField->setFloatValue(float(instrument->getTempo()));
            if (_browser)
                _browser->updatePlayingArrangements();
        }
        break;
    default:
        break;
    }
}

//==============================================================================
// Selecting a key

void OVProcessorController::setSelectedKeyMapping(OVKeyMapping* mapping)
{
    // Both are retained, so they stay valid if the program drops them. The arrangement is the one
    // the mapping has at this moment; if the mapping is given another, this has to be called
    // again.
    KTAssign(_selectedKeyMapping, mapping);
    KTAssign(_selectedArrangement, mapping ? mapping->getArrangement() : nullptr);
}

void OVProcessorController::selectArrangementForKey(int key)
{
    // Selects what the current program has on a key. A key outside 0 to 127, a key without a
    // mapping or a missing program clears the selection, and the editor and sliders follow in
    // either case.
    OVProgram* program = getCurrentProgram();
    setSelectedKeyMapping(program && key >= 0 && key < kNoKey ? program->getMappingForKey(uint8_t(key)) : nullptr);
    // The table's selected row follows a key selected by playing it: else the
    // sliders, the exports and Delete on the browser tab would act on a key
    // other than the one the table shows selected.
    const int row = getTableViewRowForKey(key);
    // The table is touched only if there is a mapping, its row exists and is not yet selected, so
    // a key chosen in the table itself is not selected a second time.
    if (_keyTableView && _selectedKeyMapping && row >= 0 && row < _keyTableView->getNumberOfRows()
        && _keyTableView->getLastSelectedRow() != row)
        _keyTableView->selectRow(row);
    updateHrmvViewIfNeeded();
    updateArrangementControls();
}

void OVProcessorController::deselectArrangement()
{
    // The table's selected row is left alone. followCurrentProgram falls back on that row to find
    // the key again.
    setSelectedKeyMapping(nullptr);
    updateHrmvViewIfNeeded();
    updateArrangementControls();
}

void OVProcessorController::followCurrentProgram()
{
    OVProgram* program = getCurrentProgram();
    // The key the user selected stays selected, with what is on it now.
    const int row = _keyTableView ? _keyTableView->getLastSelectedRow() : -1;
    // The key comes from the selected mapping, else from the table's selected row, else there is
    // none. The row matters when the previous program had nothing on the key: row 12 still stands
    // for key 60, and a program that maps 60 gets it selected.
    const int key = _selectedKeyMapping ? int(_selectedKeyMapping->getKey()) : row >= 0 ? getKeyForTableViewRow(row) : kNoKey;
    OVKeyMapping* onKey = program && key < kNoKey ? program->getMappingForKey(uint8_t(key)) : nullptr;
    // Mappings are compared as objects, not by key: another program's mapping on the same key 60
    // is a different one and must be taken over. If nothing changed, the editor and sliders are
    // not set again.
    if (onKey != _selectedKeyMapping)
        selectArrangementForKey(key);
    // Off its tab the editor keeps the phrase it showed until the tab is
    // shown again; a phrase of a program that is gone it lets go of now.
    OVKeyMapping* shown = _hrmvView && !_hrmvView->getRootView() ? _hrmvView->getKeyMapping() : nullptr;
    // The phrase is kept only if the current program still has this very mapping on its key.
    if (shown && !(program && program->getMappingForKey(shown->getKey()) == shown))
        _hrmvView->setKeyMapping(nullptr);
}

void OVProcessorController::updateHrmvViewIfNeeded()
{
    if (!_hrmvView)
        return;
    // A root view means that the editor's tab is showing. Off the window a new selection is not
    // passed on; it is caught up when the tab is selected. A cleared selection is passed on at
    // once, so that the editor does not hold on to a removed mapping.
    if (_hrmvView->getRootView()) {
        _hrmvView->setKeyMapping(_selectedKeyMapping);
        _hrmvView->windowDidBecomeFront();
    } else if (!_selectedKeyMapping) {
        _hrmvView->setKeyMapping(nullptr);
    }
}

void OVProcessorController::autoselectArrangmentIfNeeded()
{
    // Works only with the switch on and the editor in the window; on the other tab, playing keys
    // leaves the selection alone.
    if (!_autoselectSwitch || !_autoselectSwitch->getIntValue() || !_hrmvView || !_hrmvView->getRootView())
        return;
    OVInstrument* instrument = getInstrument();
    OVProgram* program = getCurrentProgram();
    // kNoKey covers both a missing instrument and the case that no note was played yet.
    const int key = instrument ? instrument->getLastPressedNoteNumber() : kNoKey;
    // A key without a mapping keeps the current phrase in the editor, and so does a mouse drag in
    // progress, whose phrase must not be exchanged under it.
    if (key >= kNoKey || !program || !program->getMappingForKey(uint8_t(key)) || _hrmvView->isHandlingMouseEvent())
        return;
    selectArrangementForKey(key);
}

void OVProcessorController::tabViewDidSelectItem(KTTabView* tabView, KTTabViewItem*)
{
    if (tabView->getSelectedItemIndex() == kEditorTab) {
        // As when a key is selected: the editor, now in the window, comes to the front.
        updateHrmvViewIfNeeded();
        // Runs after the editor has taken the selected key, so with the switch on the last key
        // played wins.
        autoselectArrangmentIfNeeded();
        if (_hrmvView)
            _hrmvView->_startPlayCursor();
    } else if (_hrmvView) {
        // The play cursor runs only while the editor's tab is the selected one.
        _hrmvView->_stopPlayCursor();
    }
}

//==============================================================================
// Actions

void OVProcessorController::selectKeyOfTable()
{
    const int key = getKeyForTableViewRow(_keyTableView ? _keyTableView->getLastSelectedRow() : -1);
    // No selected row names key 73: the selection is cleared rather than
    // a mapping chosen that the table does not show.
    if (key > kTopKey) {
        deselectArrangement();
        return;
    }
    selectArrangementForKey(key);
    // Only a choice made in the table gets here; keys selected by playing go directly to
    // selectArrangementForKey and leave the browser alone.
    showSelectedPhraseInBrowserIfShifted();
}

void OVProcessorController::playKeyOfAction(KTAction* action, bool on)
{
    // The row is the one the key table put into the action's user info. Without it the action is
    // ignored.
    auto* row = KTCast<KTNumber>(action->getUserInfo()->getObjectForKey(KTSTR("row")));
    OVInstrument* instrument = getInstrument();
    OVProgram* program = getCurrentProgram();
    if (!row || !instrument || !program)
        return;
    const int key = getKeyForTableViewRow(row->getIntValue());
    // Rows without a mapping make no event; a press below or above the rows ends here or at the
    // lookup.
    if (key >= kNoKey || !program->getMappingForKey(uint8_t(key)))
        return;
    KTMidiEvent* event = on ? KTMidiEvent::createNoteOnEvent(0, key, 127) : KTMidiEvent::createNoteOffEvent(0, key, 0);
    // The note goes through the instrument's event queue, like other events, rather than starting
    // a voice from here.
    instrument->enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(event, 0));
}

void OVProcessorController::handleAction(KTAction* action)
{
    // The browser's actions are offered first; what that call takes does not reach the names
    // below.
    if (handleBrowserAction(action))
        return;
    KTString* name = action ? action->getName() : nullptr;
    // The mapping that the slider actions change; it may be null, so each branch tests it and does
    // nothing without a selected key.
    OVKeyMapping* mapping = _selectedKeyMapping;
    if (isNamed(name, "OVKeyboardTableViewNoteOnAction") || isNamed(name, "OVKeyboardTableViewNoteOffAction")) {
        playKeyOfAction(action, isNamed(name, "OVKeyboardTableViewNoteOnAction"));
    } else if (isNamed(name, "OVSelectKeyAction")) {
        selectKeyOfTable();
    } else if (isNamed(name, "OVBrowserSelectAction")) {
    } else if (isNamed(name, "takeAutoselect")) {
        if (_autoselectSwitch && preferences())
            preferences()->setObjectForKey(KTNumber::createWithBoolValue(_autoselectSwitch->getIntValue() != 0),
                KTSTR("OVAutoselectArrangements"));
    } else if (isNamed(name, "takePitch")) {
        if (mapping && _pitchSlider)
            mapping->setPitch(_pitchSlider->getFloatValue());
    } else if (isNamed(name, "takeFormant")) {
        if (mapping && _formantSlider)
            mapping->setFormant(_formantSlider->getFloatValue());
    } else if (isNamed(name, "takePanorama")) {
        if (mapping)
            mapping->setPanorama(action->getSenderFloatValue());
    } else if (isNamed(name, "takeQuantizeAction")) {
        if (mapping)
            mapping->setQuantizeFactor(action->getSenderFloatValue());
    } else if (isNamed(name, "takeVolume")) {
        if (mapping && _volumeSlider)
            mapping->setGain(KTFactorForAudioFader(_volumeSlider->getFloatValue()));
    } else if (isNamed(name, "OVTakeParameterValueAction")) {
        // The sender's tag is the parameter's index, whereas refreshes find the cells by their
        // position in the matrix. Tags and positions therefore have to agree in the view.
        setProcessorParameterAtIndex(action->getSenderFloatValue(), action->getSenderTag(), action->getTrackingState());
    } else if (isNamed(name, "OVTakeParameterTargetAction")) {
        OVProgram* program = getCurrentProgram();
        OVParameterMapping* parameter = program ? program->getParameterMappingAtIndex(action->getSenderTag()) : nullptr;
        if (parameter)
            parameter->setTarget(action->getSenderValue());
        // The target decides how the parameter's tool tip is formatted, so the formatters have to
        // be chosen again.
        updateProgramControls();
    } else if (isNamed(name, "OVTakeParameterKeyZoneAction")) {
        KTControl* sender = action->getSendingControl();
        OVProgram* program = getCurrentProgram();
        if (sender && program)
            setKeyZoneOfParameterMapping(program->getParameterMappingAtIndex(sender->getTag()), sender->getStringValue());
        // The cell shows the zone in effect, also after a text that set none.
        showParameterMappings(program, _targetMatrix, _keyZoneMatrix);
    } else if (isNamed(name, "takeTempo")) {
        takeTempo(action);
    } else if (isNamed(name, "increaseTempo")) {
        increaseTempo();
    } else if (isNamed(name, "decreaseTempo")) {
        decreaseTempo();
    } else if (isNamed(name, "makeHalfTempo")) {
        applyTempoFactor(0.5);
    } else if (isNamed(name, "makeDoubleTempo")) {
        applyTempoFactor(2.0);
    } else if (isNamed(name, "takeAuditionGain")) {
        takeAuditionGain(action);
    } else if (isNamed(name, "exportSound")) {
        if (mapping)
            exportKeyMapping(mapping);
    } else if (isNamed(name, "cancelExport")) {
        cancelExportKeyMapping(false);
    } else if (isNamed(name, "exportMidi")) {
        exportMidi();
    } else if (isNamed(name, "setup")) {
        setup(action);
    } else if (isNamed(name, "showInfoPanel")) {
        showInfoPanel(action);
    } else {
        KTAudioProcessorController::handleAction(action);
    }
}

bool OVProcessorController::validateActionName(KTString* name)
{
    // These are enabled whatever is selected; "exportSound" without a key simply does nothing when
    // it arrives.
    for (const char* always : {"chooseDefaultProgram", "OVToggleTransportBarAction", "save", "loadKey", "load", "init",
             "exportSound", "exportMidi", "cancelExport"})
        if (isNamed(name, always))
            return true;
    // These need a selected key that has an arrangement. Other names are left to the base class.
    for (const char* withKey : {"makeHalfTempo", "makeDoubleTempo", "saveKey"})
        if (isNamed(name, withKey))
            return _selectedArrangement != nullptr;
    return KTAudioProcessorController::validateActionName(name);
}

bool OVProcessorController::handleEvent(KTEvent* event)
{
    // Delete or Backspace removes the selected key's mapping, but only on the tab at index 0; in
    // other cases the event goes to the base class.
    if (event && (event->getEventType() == KTKeyDownEvent) && (event->getKeyFlags() & (KTForwardDeleteKeyFlag | KTBackspaceKeyFlag))
        && _tabView && _tabView->getSelectedItemIndex() == 0 && _selectedKeyMapping) {
        OVInstrument* instrument = getInstrument();
        OVProgram* program = getCurrentProgram();
        uint8_t pressed[128] = {};
        if (instrument)
            instrument->copyPressedNoteNumbers(pressed);
        // A key that is sounding is not removed while it is held. The mask keeps the index within
        // the 128 flags.
        if (program && !pressed[_selectedKeyMapping->getKey() & 0x7F]) {
            // _selectedKeyMapping holds a reference, so the mapping survives its removal from the
            // program until deselectArrangement lets go of it.
            program->removeKeyMapping(_selectedKeyMapping);
            deselectArrangement();
            if (_keyTableView)
                _keyTableView->reload();
            return true;
        }
    }
    return KTAudioProcessorController::handleEvent(event);
}

void OVProcessorController::handleNotification(KTNotification* notification)
{
    KTString* name = notification->getName();
    if (isNamed(name, "OVSoundbankConfigurationChangedNotification"))
        updateSoundbanks();
    else if (isNamed(name, "KTUndoManagerDidPerformNotification"))
        updateArrangementControls();
    else if (isNamed(name, "OVKeyboardTableViewInitsEdit")) {
        if (_tabView)
            _tabView->selectItemAtIndex(kEditorTab);
    } else if (isNamed(name, "KTSplitViewDidResizeNotification"))
        updateBrowserHorizontalScroller();
    else
        KTAudioProcessorController::handleNotification(notification);
}

//==============================================================================
// Key table

int OVProcessorController::getTableViewRowCount(KTTableView*) { return kKeyRowCount; }

KTObject* OVProcessorController::getValueForTableViewRow(KTTableView*, int row, KTTableColumn* column)
{
    const int key = getKeyForTableViewRow(row);
    KTString* title = column ? column->getTitle() : nullptr;
    // Columns are told apart by their titles: "K" is the key number, "IO" the output, and any
    // other the phrase title. Renaming a column in the view changes what it shows.
    if (isNamed(title, "K"))
        return KTString::createWithFormat("%i", key);
    OVProgram* program = getCurrentProgram();
    OVKeyMapping* mapping = program && key < kNoKey ? program->getMappingForKey(uint8_t(key)) : nullptr;
    if (isNamed(title, "IO"))
        return mapping ? mapping->getOutputChanneString() : KTSTR("");
    return mapping && mapping->getTitle() ? mapping->getTitle() : KTSTR("");
}

void OVProcessorController::setValueForTableViewRow(KTTableView*, KTObject* value, int row, KTTableColumn* column)
{
    const int key = getKeyForTableViewRow(row);
    KTString* title = column ? column->getTitle() : nullptr;
    // The key number follows from the row and cannot be edited.
    if (isNamed(title, "K"))
        return;
    OVProgram* program = getCurrentProgram();
    OVKeyMapping* mapping = program && key < kNoKey ? program->getMappingForKey(uint8_t(key)) : nullptr;
    if (!mapping)
        return;
    if (isNamed(title, "IO")) {
        // A number counts pairs of outputs, so 3 stands for channel index 6. Text is handed to the
        // mapping to read; any other value is dropped without a reload.
        if (auto* number = KTCast<KTNumber>(value))
            mapping->setFirstOutputChannelndex(2 * number->getIntValue());
        else if (auto* text = KTCast<KTString>(value))
            mapping->setOutputChanneString(text);
        else
            return;
        // The cell shows text that the mapping makes from its channel, which can differ from what
        // was entered.
        if (_keyTableView)
            _keyTableView->reload();
        return;
    }
    if (auto* text = KTCast<KTString>(value))
        mapping->setTitle(text);
}

//==============================================================================
// Browser

KTList* OVProcessorController::getSubitemsForBrowserItem(KTBrowser*, KTObject* item)
{
    // A null item asks for the root level, which is the list updateSoundbanks fills.
    if (!item)
        return _soundbanks;
    // A bank opens at the root folder of its archive; one without an archive gives null, as do
    // files, which have no subitems.
    if (auto* bank = KTCast<OVSoundbank>(item))
        return bank->getFileArchive() ? getFilteredDirectoryContent(bank->getFileArchive()->getRootFilePath()->getDirectoryContent()) : nullptr;
    auto* folder = KTCast<KTFilePath>(item);
    return folder && folder->isDirectory() ? getFilteredDirectoryContent(folder->getDirectoryContent()) : nullptr;
}

KTObject* OVProcessorController::getValueForBrowserItem(KTBrowser* browser, KTObject* item)
{
    if (auto* bank = KTCast<OVSoundbank>(item))
        return bank->getTitle() ? bank->getTitle() : KTSTR("");
    auto* path = KTCast<KTFilePath>(item);
    // In display modes other than 0 a sound file shows its place in the list instead of its name,
    // counted from 1 and at least two digits wide: row 0 gives "01". Folders keep their names.
    if (path && _browser && _browser->getDisplayMode() != 0 && KTSoundFileBrowserDataField::fileIsSoundfile(path))
        return KTString::createWithFormat("%02i", browser->getRowIndexForItem(item) + 1);
    if (path)
        return path->getLastPathComponentWithoutExtension();
    return KTBrowserDataSource::getValueForBrowserItem(browser, item);
}
