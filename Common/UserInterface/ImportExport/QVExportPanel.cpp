// The export panel: its window, choices and preferences. The render is in
// QVExportPanelRender.cpp, "Save As ..." and auto export in
// QVExportPanelCommands.cpp.
#include "Common/UserInterface/ImportExport/QVExportPanel.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Mixer/KTAudioMixerAux.h"
#include "KTAudio/Mixer/KTAudioMixerInsert.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTProgressBar.h"
#include "KTUserInterface/Controls/KTRadioButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Views/KTView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <cmath>

// Builds and runs the export window, and turns its menus and switches into the time range, tracks
// and sound format of an export. _runWithArrangement keeps the window between runs but rebuilds
// the controls that depend on the kind of export or the arrangement, then blocks in the modal loop
// while handleAction answers each choice. Menus and switches carry no values of their own: the
// getters use an index to look up the list that filled the control, so both must keep the same
// order. Controls set through placeControl are held by _controls and the view tree; the members
// are borrowed pointers, set to null on removal because the create methods test them.
KT_IMPLEMENT_CLASS(QVExportPanel, KTWindowController)

namespace {

// The program's limits on what it writes.
constexpr double kMaximumSoundSampleRate = 192000;
constexpr int kMaximumSoundBitResolution = 32;

// Track switches: up to this many rows sit in the window, more in a scroll view.
constexpr int kMaximumRowsInWindow = 10;

// The index of a title is the range number kept in _timeRange and in the preferences, so a new
// order would change what stored numbers mean. Range 7 is accepted elsewhere but has no title and
// no menu item.
const char* const kRangeTitles[] = {"Entire Arrangement", "Between Locators", "As Reference Track",
    "From Start of Reference Track until End of Arrangement", "Individual Range for each Track",
    "Individual File for each Marker Region", "Individual File for each Note"};

KTString* exportText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Export"); }

KTString* key(const char* text) { return KTString::createStaticWithConstCString(text); }

KTPreferences* preferences() { return KTPreferences::getDefaultPreferences(); }

// Tells an absent key from a stored 0, which is a valid value: range 0 is the entire arrangement.
bool hasStoredValue(const char* name) { return preferences()->getObjectForKey(key(name)) != nullptr; }

void storeInt(const char* name, int value) { preferences()->setObjectForKey(KTNumber::createWithIntValue(value), key(name)); }

void storeDouble(const char* name, double value)
{
    preferences()->setObjectForKey(KTNumber::createWithDoubleValue(value), key(name));
}

void storeBool(const char* name, bool value) { preferences()->setObjectForKey(KTNumber::createWithBoolValue(value), key(name)); }

// A null list, or an entry that is not a number, reads as 0.
int intAt(KTList* list, int index)
{
    auto* number = list ? KTCast<KTNumber>(list->tryToGetObjectAtIndex(index)) : nullptr;
    return number ? number->getIntValue() : 0;
}

double doubleAt(KTList* list, int index)
{
    auto* number = list ? KTCast<KTNumber>(list->tryToGetObjectAtIndex(index)) : nullptr;
    return number ? number->getDoubleValue() : 0;
}

// Compares exactly: a device rate of 44100 finds the entry 44100, while 44099.9 would find
// nothing. A null list holds no rate.
bool listHoldsRate(KTList* rates, double rate)
{
    for (int i = 0; rates && i < rates->getCount(); ++i)
        if (doubleAt(rates, i) == rate)
            return true;
    return false;
}

double defaultDeviceRate()
{
    KTAudioDevice* device = KTAudioDevice::getDefaultDevice();
    return device ? device->getSampleRate() : 0;
}

_KTRect movedRight(_KTRect frame, float by)
{
    frame.x += by;
    return frame;
}

// The start of the melody's source file in arrangement time and its
// duration; false without a base segment.
bool getSourceFileRange(QVMelody* melody, double* start, double* duration)
{
    // Without a base segment the outputs keep the values the caller gave them. Otherwise the file
    // may start before its segment: a segment at 10 s that begins 3 s into the file gives 7 s, and
    // one at 1 s with the same offset gives −2 s.
    QVWaveSegment* segment = melody ? melody->baseWaveSegment() : nullptr;
    if (!segment)
        return false;
    *start = segment->externalTimeStart() - segment->getTimeOffsetToSourceWave();
    QVSourceWave* wave = segment->getSourceWave();
    *duration = wave ? wave->getDuration() : 0;
    // A segment without a source wave still counts as success, with a duration of 0.
    return true;
}

} // namespace

// 44100 gives "44.100 kHz".
KTString* KTTitleOfSampleRate(float sampleRate) { return KTString::createWithFormat("%0.3f kHz", sampleRate / 1000.0); }

namespace {

// The one shared panel. This pointer holds the reference made in exportPanel() until
// _resetExportPanel drops it.
QVExportPanel* gExportPanel = nullptr;

} // namespace

QVExportPanel* QVExportPanel::exportPanel()
{
    if (!gExportPanel)
        gExportPanel = KTNewObject<QVExportPanel>();
    return gExportPanel;
}

void QVExportPanel::_resetExportPanel()
{
    if (!gExportPanel)
        return;
    // close() leads to forgetControls, which walks _controls, so it has to run before the release
    // can let that list go.
    gExportPanel->close();
    KTReleaseAndClear(gExportPanel);
}

void QVExportPanel::initObject()
{
    KTWindowController::initObject();
    // Made before any window, because placeControl and forgetControls use the list without a null
    // check.
    _controls = KTNewObject<KTList>();
}

void QVExportPanel::releaseObjects()
{
    KTReleaseAndClear(_controls);
    KTReleaseAndClear(_targetPath);
    KTReleaseAndClear(_trackSwitches);
    KTReleaseAndClear(_arrangement);
    KTWindowController::releaseObjects();
}

//==============================================================================
// Running

int QVExportPanel::runAudioExportWithArrangement(QVArrangement* arrangement) { return _runWithArrangement(arrangement, 0); }

int QVExportPanel::runMidiExportWithArrangement(QVArrangement* arrangement) { return _runWithArrangement(arrangement, 1); }

// The number is the kind: 0 is audio, 1 is MIDI, and −1 shows the menu that lets the user choose.
int QVExportPanel::runWithArrangement(QVArrangement* arrangement) { return _runWithArrangement(arrangement, -1); }

// Sets up the state, then the controls, then enters the modal loop. Most steps rely on earlier
// ones, so keep their order when adding to it.
int QVExportPanel::_runWithArrangement(QVArrangement* arrangement, int kind)
{
    KTAudioTimeManager* timeManager = KTAudioTimeManager::getTimeManager();
    if (timeManager && timeManager->isPlaying())
        timeManager->stop();
    // A stored range outside the known ones is ignored like an absent one.
    if (hasStoredValue("QVExportTimeRange")) {
        const int stored = preferences()->getIntValueForKey(key("QVExportTimeRange"));
        if (stored >= 0 && stored <= 7)
            _timeRange = stored;
    }
    if (kind < 0) {
        _showsKindChoice = true;
    } else {
        _showsKindChoice = false;
        _kind = kind;
        // A run with a fixed kind must not show the kind menu that an earlier run may have left in
        // the kept window.
        if (_kindPopUp) {
            removeControl(_kindPopUp);
            _kindPopUp = nullptr;
        }
    }
    // Switches are paired with tracks by index, so the old ones go before the arrangement they
    // were made for is replaced.
    removeTrackSwitches();
    setArrangement(arrangement);
    updateFormat();
    // The create methods return early when their controls exist. Without this removal a kept
    // window would go on showing, for instance, the reference tracks of the previous arrangement.
    if (getWindow()) {
        removeAudioControls();
        removeMidiPositionPopUp();
        removeReferenceTrackControls();
    } else {
        makeWindow();
    }
    KTWindow* window = getWindow();
    if (_kind == 1) {
        window->setTitle(exportText("Save MIDI"));
        _stereoMixRadio->setTitle(exportText("All"));
        createMidiPositionPopUp();
    } else {
        window->setTitle(exportText("Save Audio"));
        _stereoMixRadio->setTitle(exportText("Stereo Mix"));
        createAudioControls();
    }
    setTimeRange(_timeRange);
    // The switches determine _progressBarTop, which resetFramesAndResizeWindow needs next. The
    // audio controls must be there already, since the spot switch adds to the height and the
    // layout menu is placed beside the sample format menu.
    createTrackSwitches();
    resetFramesAndResizeWindow();
    _lastProgress = 0;
    _progressBar->setFloatValue(0);
    window->center();
    window->orderFront();
    // Called with the window already in front, because it can show an alert and close the window
    // again.
    updateUsesRealtimeDevice();
    // The hardware alert may have ended the run already.
    if (!window->isVisible())
        return 0;
    KTApplication* application = KTApplication::getApplication();
    return application ? application->runModalForWindow(window) : 0;
}

void QVExportPanel::endModalRun()
{
    if (KTApplication* application = KTApplication::getApplication())
        application->stopModal();
    closeWindow();
}

void QVExportPanel::setArrangement(QVArrangement* arrangement) { KTAssign(_arrangement, arrangement); }

void QVExportPanel::setFilePath(KTFilePath* path) { KTAssign(_targetPath, path); }

//==============================================================================
// The window

void QVExportPanel::placeControl(KTView* control, _KTRect frame, const char* action, KTView* superview)
{
    control->setFrame(frame);
    // Labels and the progress bar pass no action and are left without a responder. For the others
    // the action name is what handleAction compares.
    if (auto* asControl = KTCast<KTControl>(control); asControl && action) {
        asControl->setActionName(KTString::createStaticWithConstCString(action));
        asControl->setResponder(this);
    }
    if (superview)
        superview->addSubview(control);
    else
        getWindow()->addView(control);
    // performOK disables the controls in this list and forgetControls takes them down, so a
    // control added to the window by another way would be missed by both.
    _controls->addObject(control);
}

void QVExportPanel::removeControl(KTView* control)
{
    if (!control)
        return;
    // Taken out of the window while the list still holds it. The control may be gone after the
    // next line, so a caller that keeps a pointer to it must set that pointer to null.
    control->removeFromWindow();
    _controls->removeObjectIdenticalTo(control);
}

KTPopUpButton* QVExportPanel::makePopUp(_KTRect frame, const char* action)
{
    // The local reference ends with this method. The returned pointer stays valid because
    // _controls and the view tree hold the menu, and becomes stale once removeControl is called
    // for it.
    KTRef<KTPopUpButton> popUp = KTRef<KTPopUpButton>::adopt(KTNewObject<KTPopUpButton>());
    placeControl(popUp.get(), frame, action);
    return popUp.get();
}

void QVExportPanel::close()
{
    // Comes before the base class's close, while the window that holds the controls is still
    // there.
    forgetControls();
    KTWindowController::close();
}

// The controls go with their window: a window made again (the last one was
// closed for good) starts without the controls of the old one.
void QVExportPanel::forgetControls()
{
    // Goes first because it removes entries from _controls through removeControl; done inside the
    // loop below, that would shift the indices being walked.
    removeTrackSwitches();
    for (int i = 0; i < _controls->getCount(); ++i)
        static_cast<KTView*>(_controls->getObjectAtIndex(i))->removeFromWindow();
    _controls->removeAllObjects();
    // The create methods take a non-null member as a control already in place, so a pointer left
    // over here would keep the next window from getting its own.
    _kindPopUp = _fileFormatPopUp = _sampleRatePopUp = _sampleFormatPopUp = _fileLayoutPopUp = nullptr;
    _rangePopUp = _referenceTrackPopUp = _midiPositionPopUp = nullptr;
    _singleFilesRadio = _stereoMixRadio = nullptr;
    _referenceTrackLabel = _statusLabel = nullptr;
    _analysisSwitch = _spotSwitch = nullptr;
    _progressBar = nullptr;
    _saveButton = _cancelButton = nullptr;
}

void QVExportPanel::makeWindow()
{
    forgetControls();
    KTWindow* window = makeWindowWithStyle(1);
    window->setContentSize(KTMakeSize(610, 400));
    window->setTitle(exportText("Save"));

    const char* const rowTitles[] = {"Format:", "Range:", "Channels:", "Tracks:"};
    // The rows lie 28 points apart, at y 14, 42, 70 and 98. The menus below use 14 and 42 as fixed
    // numbers, so a new spacing has to be changed in both places.
    for (int i = 0; i < 4; ++i) {
        KTRef<KTLabel> label = KTRef<KTLabel>::adopt(KTNewObject<KTLabel>());
        label->setTitle(exportText(rowTitles[i]));
        label->setTextAlignment(1);
        placeControl(label.get(), KTMakeRect(14, 14 + 28 * i, getLabelWidth(), 20), nullptr);
    }
    if (_showsKindChoice) {
        _kindPopUp = makePopUp(KTMakeRect(92, 14, getPopUpWidth(), 20), "QVSelectKindAction");
        _kindPopUp->addItemWithTitle(exportText("Audio"));
        _kindPopUp->addItemWithTitle(exportText("MIDI"));
        _kindPopUp->setSelectedIndex(0);
    }
    _rangePopUp = makePopUp(KTMakeRect(92, 42, 248, 20), "QVSelectTimeRangeAction");
    for (const char* title : kRangeTitles)
        _rangePopUp->addItemWithTitle(exportText(title));
    // Range 7 has no item: the menu shows the first title while _timeRange keeps 7.
    _rangePopUp->setSelectedIndex(_timeRange < 7 ? _timeRange : 0);

    KTRef<KTRadioButton> stereoMix = KTRef<KTRadioButton>::adopt(KTNewObject<KTRadioButton>());
    _stereoMixRadio = stereoMix.get();
    _stereoMixRadio->setTitle(exportText("Stereo Mix"));
    placeControl(_stereoMixRadio, KTMakeRect(92, 73, 90, 16), "QVSelectStereoMixAction");
    KTRef<KTRadioButton> singleFiles = KTRef<KTRadioButton>::adopt(KTNewObject<KTRadioButton>());
    _singleFilesRadio = singleFiles.get();
    _singleFilesRadio->setTitle(exportText("Save each track as a single file"));
    placeControl(_singleFilesRadio, KTMakeRect(190, 73, 243, 16), "QVSelectSingleFilesAction");

    const _KTRect range = _rangePopUp->getFrame();
    // With the range menu at y 42 and 20 high this gives 42 + 2 × 28 = 98. It is a first position;
    // resetFramesAndResizeWindow moves the bar and the buttons once the number of track rows is
    // known.
    const float barTop = range.y + 2 * (8 + range.height);
    KTRef<KTProgressBar> bar = KTRef<KTProgressBar>::adopt(KTNewObject<KTProgressBar>());
    _progressBar = bar.get();
    _progressBar->setMinIntValue(0);
    _progressBar->setMaxIntValue(1);
    placeControl(_progressBar, KTMakeRect(92, barTop, 504, 13), nullptr);

    const float contentWidth = 610;
    const float buttonTop = barTop + 21;
    const float saveX = contentWidth - 14 - getButtonWidth();
    const float cancelX = saveX - 108;
    KTRef<KTButton> save = KTRef<KTButton>::adopt(KTNewObject<KTButton>());
    _saveButton = save.get();
    _saveButton->setTitle(exportText("Save As ..."));
    _saveButton->setBorderStyle(7);
    placeControl(_saveButton, KTMakeRect(saveX, buttonTop, getButtonWidth(), 20), "performOK");
    KTRef<KTButton> cancel = KTRef<KTButton>::adopt(KTNewObject<KTButton>());
    _cancelButton = cancel.get();
    _cancelButton->setTitle(exportText("Cancel"));
    _cancelButton->setBorderStyle(7);
    placeControl(_cancelButton, KTMakeRect(cancelX, buttonTop, getButtonWidth(), 20), "performCancel");
    KTRef<KTLabel> status = KTRef<KTLabel>::adopt(KTNewObject<KTLabel>());
    _statusLabel = status.get();
    _statusLabel->setTextAlignment(0);
    _statusLabel->setStringValue(KTString::getEmptyString());
    // Starts at 14 and is cancelX − 22 wide, so it ends 8 points before the Cancel button.
    placeControl(_statusLabel, KTMakeRect(14, buttonTop, cancelX - 22, 20), nullptr);

    // A host's client cannot render the mix: its output belongs to the host.
    KTAudioTimeManager* timeManager = KTAudioTimeManager::getTimeManager();
    if (timeManager && timeManager->getClientMode() != 0 && _stereoMix) {
        _stereoMix = false;
        _stereoMixRadio->setEnabled(false);
    }
    // Comes after the client check, which may just have turned _stereoMix off; the radios are set
    // from that flag.
    setRadiosFromStereoMix();
}

// The two radio buttons are kept opposite by hand. Analysis files go with single files, so
// choosing the mix clears the flag here but leaves the stored preference for createAnalysisSwitch
// to read again.
void QVExportPanel::setRadiosFromStereoMix()
{
    _stereoMixRadio->setIntValue(_stereoMix ? 1 : 0);
    _singleFilesRadio->setIntValue(_stereoMix ? 0 : 1);
    if (_stereoMix)
        _writeAnalysisFiles = false;
}

void QVExportPanel::createAudioControls()
{
    // The file format menu stands for the whole group: if it exists, the other audio controls were
    // made with it.
    if (_fileFormatPopUp)
        return;
    // Starts one step of 128 further right when the kind menu occupies x 92.
    const float x0 = _showsKindChoice ? 220 : 92;
    _fileFormatPopUp = makePopUp(KTMakeRect(x0, 14, getPopUpWidth(), 20), "QVSelectSoundFileFormatAction");
    KTList* formats = KTSoundFile::getWritableFileFormats();
    for (int i = 0; i < formats->getCount(); ++i)
        _fileFormatPopUp->addItemWithTitle(KTSoundFile::getTitleForFormat(intAt(formats, i)));
    const int stored = preferences()->getIntValueForKey(key("QVExportFileFormat"));
    // A stored 0 counts as no choice and gives way to the preferred format. If the list does not
    // hold the wanted format, its first entry is selected.
    const int wanted = stored != 0 ? stored : KTSoundFile::getPreferredFileFormat();
    int selected = 0;
    for (int i = 0; i < formats->getCount(); ++i)
        if (intAt(formats, i) == wanted)
            selected = i;
    _fileFormatPopUp->setSelectedIndex(selected);
    _sampleRatePopUp = makePopUp(KTMakeRect(x0 + 128, 14, getPopUpWidth(), 20), "QVExportPanelSetSampleRate");
    _sampleFormatPopUp = makePopUp(KTMakeRect(x0 + 256, 14, getPopUpWidth(), 20), "QVExportPanelSetSampleFormat");
    // Fills the rate and sample format menus and uses both without a null check, so it cannot run
    // before the two lines above.
    soundFileFormatWasSet();
    if (!_stereoMix)
        createAnalysisSwitch();
    if (preferences()->getBoolValueForKey(key("QVShowsProToolsMenu"))) {
        KTRef<KTSwitchButton> spot = KTRef<KTSwitchButton>::adopt(KTNewObject<KTSwitchButton>());
        _spotSwitch = spot.get();
        _spotSwitch->setTitle(exportText("Spot To ProTools"));
        // The frame's origin is a placeholder: updateSpotToProToolsButton puts the switch below
        // the progress bar.
        placeControl(_spotSwitch, KTMakeRect(0, 0, 300, 20), "QVExportPanelToggleSpotToProTools");
        updateSpotToProToolsButton();
    }
    // Runs after the sample format menu exists, because the layout menu takes its position from
    // that one.
    tracksWereSelected();
}

void QVExportPanel::createAnalysisSwitch()
{
    // Needs the single files radio, whose frame gives the switch its place directly to the right.
    if (_analysisSwitch || !_singleFilesRadio)
        return;
    KTRef<KTSwitchButton> analysis = KTRef<KTSwitchButton>::adopt(KTNewObject<KTSwitchButton>());
    _analysisSwitch = analysis.get();
    _analysisSwitch->setTitle(exportText("Write QVDs"));
    // Read again from the preferences, since setRadiosFromStereoMix may have cleared the flag in
    // the meantime.
    _writeAnalysisFiles = preferences()->getBoolValueForKey(key("QVExportPanelIsWritingQVDs"));
    _analysisSwitch->setIntValue(_writeAnalysisFiles ? 1 : 0);
    const _KTRect radio = _singleFilesRadio->getFrame();
    placeControl(_analysisSwitch, movedRight(radio, radio.width), "QVExportQVDsAction");
}

void QVExportPanel::removeAudioControls()
{
    for (KTView* control : {static_cast<KTView*>(_fileFormatPopUp), static_cast<KTView*>(_sampleRatePopUp),
             static_cast<KTView*>(_sampleFormatPopUp), static_cast<KTView*>(_spotSwitch),
             static_cast<KTView*>(_analysisSwitch), static_cast<KTView*>(_fileLayoutPopUp)})
        removeControl(control);
    // Clearing the pointers lets createAudioControls build the group again, with the choices it
    // finds in the preferences.
    _fileFormatPopUp = _sampleRatePopUp = _sampleFormatPopUp = _fileLayoutPopUp = nullptr;
    _spotSwitch = _analysisSwitch = nullptr;
}

void QVExportPanel::createMidiPositionPopUp()
{
    if (_midiPositionPopUp)
        return;
    const float x0 = _showsKindChoice ? 220 : 92;
    _midiPositionPopUp = makePopUp(KTMakeRect(x0, 14, 248, 20), nullptr);
    // getWantsQuantizedPosition tests for index 1, so the order of these two items matters. The
    // menu has no action and its choice is not stored: a new menu starts at the first item.
    _midiPositionPopUp->addItemWithTitle(exportText("As Specified in Tracks"));
    _midiPositionPopUp->addItemWithTitle(exportText("Quantized for Notation"));
    _midiPositionPopUp->setSelectedIndex(0);
}

void QVExportPanel::removeMidiPositionPopUp()
{
    removeControl(_midiPositionPopUp);
    _midiPositionPopUp = nullptr;
}

// Stores the chosen file format and refills the two menus that depend on it, looking for the
// stored rate and sample format among the new items. Those two preferences are read here and not
// written, so a format that lacks the wanted rate does not lose it.
void QVExportPanel::soundFileFormatWasSet()
{
    const KTSoundFileFormat format = getSoundFileFormat();
    storeInt("QVExportFileFormat", format);
    const double storedRate = preferences()->getDoubleValueForKey(key("QVExportSampleRate"));
    const int storedSampleFormat = hasStoredValue("QVExportSampleFormat")
        ? preferences()->getIntValueForKey(key("QVExportSampleFormat"))
        : 9999;

    _sampleRatePopUp->removeAllItems();
    KTList* rates = KTSoundFile::getSampleRatesForFileFormat(format);
    int rateIndex = -1;
    for (int i = 0; rates && i < rates->getCount(); ++i) {
        const double rate = doubleAt(rates, i);
        // Stops at the first rate above the limit instead of skipping it. The menu then holds an
        // unbroken front part of the list, and item i is still list entry i, which getSampleRate
        // relies on. This takes for granted that the list is in ascending order.
        if (rate > kMaximumSoundSampleRate)
            break;
        _sampleRatePopUp->addItemWithTitle(KTTitleOfSampleRate(float(rate)));
        // Compared in whole hertz, so a stored 44100.5 still selects 44100.
        if (int64_t(rate) == int64_t(storedRate))
            rateIndex = i;
    }
    // Without a match the last rate offered is taken; an empty menu gets −1.
    _sampleRatePopUp->setSelectedIndex(rateIndex >= 0 ? rateIndex : _sampleRatePopUp->getItemCount() - 1);

    _sampleFormatPopUp->removeAllItems();
    KTList* sampleFormats = KTSoundFile::getSampleFormatsForFileFormat(format);
    int formatIndex = -1;
    for (int i = 0; sampleFormats && i < sampleFormats->getCount(); ++i) {
        const KTAudioSampleFormat sampleFormat = intAt(sampleFormats, i);
        if (KTAudioBitsPerSampleForFormat(sampleFormat) > kMaximumSoundBitResolution)
            continue;
        _sampleFormatPopUp->addItemWithTitle(KTTitleOfSampleFormat(sampleFormat));
        if (sampleFormat == storedSampleFormat)
            formatIndex = i;
    }
    _sampleFormatPopUp->setSelectedIndex(formatIndex >= 0 && formatIndex < _sampleFormatPopUp->getItemCount()
            ? formatIndex
            : _sampleFormatPopUp->getItemCount() - 1);
    // The items were just made anew, so the limit set by plug-ins has to be applied to them again.
    autoenableFileFormatsAndSampleRates();
}

// While plug-ins limit the rate, leaves selectable just the device's rate and the file formats
// that offer it. With a device at 48000, the rate menu keeps 48000 enabled and a format without
// that rate is disabled. Without the limit, the items of both menus are enabled.
void QVExportPanel::autoenableFileFormatsAndSampleRates()
{
    if (_kind == 1 || !_fileFormatPopUp)
        return;
    KTList* formats = KTSoundFile::getWritableFileFormats();
    KTList* rates = KTSoundFile::getSampleRatesForFileFormat(getSoundFileFormat());
    if (_rateLimitedByPlugIns) {
        const double deviceRate = defaultDeviceRate();
        for (int i = 0; i < formats->getCount(); ++i)
            _fileFormatPopUp->setItemAtIndexEnabled(
                i, listHoldsRate(KTSoundFile::getSampleRatesForFileFormat(intAt(formats, i)), deviceRate));
        for (int i = 0; rates && i < rates->getCount() && i < _sampleRatePopUp->getItemCount(); ++i) {
            // The same cut as in soundFileFormatWasSet, so that list entries and menu items stay
            // in step.
            if (doubleAt(rates, i) > kMaximumSoundSampleRate)
                break;
            _sampleRatePopUp->setItemAtIndexEnabled(i, doubleAt(rates, i) == deviceRate);
        }
    } else {
        for (int i = 0; i < _sampleRatePopUp->getItemCount(); ++i)
            _sampleRatePopUp->setItemAtIndexEnabled(i, true);
        for (int i = 0; i < _fileFormatPopUp->getItemCount(); ++i)
            _fileFormatPopUp->setItemAtIndexEnabled(i, true);
    }
}

// Works out two facts about the chosen tracks: whether the export must run in real time, and
// whether it is tied to the device's sample rate. Real time implies the rate limit, but not the
// other way round. A change of the limit is then carried into the menus, which can switch the file
// format or, if no writable format offers the device's rate, end the run.
void QVExportPanel::updateUsesRealtimeDevice()
{
    KTAudioMixer* mixer = _arrangement ? _arrangement->getMixer() : nullptr;
    bool realTime = false;
    bool limited = false;
    if (mixer && _kind != 1) {
        // An aux with a processor limits the rate whichever tracks are chosen.
        for (int i = 0; i < mixer->getAuxCount() && !limited; ++i)
            limited = mixer->getAuxAtIndex(i)->getProcessor() != nullptr;
        KTRef<KTList> chosen = KTRef<KTList>::retain(getChosenTracks());
        for (int i = 0; i < chosen->getCount(); ++i) {
            auto* track = static_cast<KTAudioMixerTrack*>(chosen->getObjectAtIndex(i));
            // Ends the loop, because with both flags set no further track can change the outcome.
            if (track->getType() == KTAudioMixerInstrumentTrack || track->getType() == KTAudioMixerReWireTrack) {
                realTime = limited = true;
                break;
            }
            // An insert counts if it holds a processor and is not bypassed. The search goes on
            // after a hit, since a later track may still require real time.
            for (int slot = 0; slot < mixer->getInsertCount(); ++slot) {
                KTAudioMixerInsert* insert = track->getInsertAtIndex(slot);
                if (insert && insert->getProcessor() && !insert->isBypassing())
                    limited = true;
            }
            QVTrack* arrangementTrack = _arrangement->getTrackForMixerTrack(track);
            QVMelody* melody = arrangementTrack ? arrangementTrack->getMelody() : nullptr;
            if (melody && melody->shouldSendMidi()) {
                realTime = limited = true;
                break;
            }
        }
    }
    if (_statusLabel) {
        const char* status = "";
        if (mixer && _kind != 1)
            status = realTime ? "Export will be performed in realtime."
                              : (limited ? "Sample rate is limited by active plug ins." : "");
        _statusLabel->setStringValue(*status ? exportText(status) : KTString::getEmptyString());
    }
    // Stored before the early return, because it can change while the limit does not: adding an
    // instrument track to one with an active plug-in leaves limited true but turns realTime on.
    _usesRealtimeDevice = realTime;
    if (limited == _rateLimitedByPlugIns)
        return;
    // Set before soundFileFormatWasSet is called below, which applies this flag to the menus it
    // refills.
    _rateLimitedByPlugIns = limited;
    if (limited && _fileFormatPopUp) {
        const double deviceRate = defaultDeviceRate();
        if (!listHoldsRate(KTSoundFile::getSampleRatesForFileFormat(getSoundFileFormat()), deviceRate)) {
            // The chosen format lacks the device's rate, so the first writable format that has it
            // takes its place. The test of offering in the loop condition stops at that first hit.
            KTList* formats = KTSoundFile::getWritableFileFormats();
            int offering = -1;
            for (int i = 0; i < formats->getCount() && offering < 0; ++i)
                if (listHoldsRate(KTSoundFile::getSampleRatesForFileFormat(intAt(formats, i)), deviceRate))
                    offering = i;
            if (offering < 0) {
                if (KTApplication* application = KTApplication::getApplication())
                    application->runAlertPanel(exportText("Export"),
                        KTSTR("Cannot export this tracks with the chosen hardware settings."), nullptr, nullptr, nullptr);
                // This can happen before the modal loop has begun; _runWithArrangement then finds
                // the window no longer visible and returns without entering it.
                endModalRun();
                return;
            }
            _fileFormatPopUp->setSelectedIndex(offering);
            soundFileFormatWasSet();
        }
        // Fetched again, as the file format may just have changed.
        KTList* rates = KTSoundFile::getSampleRatesForFileFormat(getSoundFileFormat());
        // The format may list the device's rate although the menu leaves it out for lying above
        // the limit. The index is then past the end of the menu and the last item is selected.
        for (int i = 0; rates && i < rates->getCount(); ++i)
            if (doubleAt(rates, i) == deviceRate && i != _sampleRatePopUp->getSelectedIndex())
                _sampleRatePopUp->setSelectedIndex(
                    i < _sampleRatePopUp->getItemCount() ? i : _sampleRatePopUp->getItemCount() - 1);
        // Stored so that soundFileFormatWasSet finds this rate again when it next refills the
        // menu.
        storeDouble("QVExportSampleRate", getSampleRate());
    }
    autoenableFileFormatsAndSampleRates();
}

//==============================================================================
// Track switches and layout

void QVExportPanel::removeTrackSwitches()
{
    // removeControl takes each switch out of _controls as well, so that list keeps no switch of an
    // earlier arrangement.
    for (int i = 0; _trackSwitches && i < _trackSwitches->getCount(); ++i)
        removeControl(static_cast<KTView*>(_trackSwitches->getObjectAtIndex(i)));
    KTReleaseAndClear(_trackSwitches);
    // The scroll view was not placed through placeControl: it is missing from _controls, and the
    // panel holds its own reference, released below.
    if (_trackScrollView)
        _trackScrollView->removeFromWindow();
    KTReleaseAndClear(_trackScrollView);
}

void QVExportPanel::createTrackSwitches()
{
    if (!_arrangement)
        return;
    removeTrackSwitches();
    _trackSwitches = KTNewObject<KTList>();
    KTList* available = getAvailableTracks();
    KTAudioMixer* mixer = _arrangement->getMixer();
    const bool anySolo = mixer && mixer->isAnyTrackSolo();
    const int count = available->getCount();
    // Three columns, rounded up: 7 tracks give (7 + 2) / 3 = 3 rows. The scroll view comes in at
    // 11 rows, which is from 31 tracks on.
    const int rows = (count + 2) / 3;
    KTView* documentView = nullptr;
    if (rows > kMaximumRowsInWindow) {
        _trackScrollView = KTNewObject<KTScrollView>();
        _trackScrollView->setFrame(KTMakeRect(92, 101, 504, 248));
        _trackScrollView->setHasVerticalScroller(true);
        _trackScrollView->setBordered(true);
        _trackScrollView->setBorderStyle(2);
        KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
        // 24 points a row plus the 8 above the first: 11 rows make 272, more than the 248 visible.
        view->setFrame(KTMakeRect(0, 0, 504, rows * 24 + 8));
        _trackScrollView->setDocumentView(view.get());
        getWindow()->addView(_trackScrollView);
        documentView = view.get();
        // Both branches leave 8 points under the tracks: 101 + 248 + 8 = 357 here, and 101 + 24 ×
        // rows + 8 below, which is 349 for 10 rows.
        _progressBarTop = 357;
    } else {
        _progressBarTop = rows * 24 + 109;
    }
    for (int i = 0; i < count; ++i) {
        auto* track = static_cast<KTAudioMixerTrack*>(available->getObjectAtIndex(i));
        // Fills column by column: with 3 rows, track 4 goes to column 1, row 1.
        const int column = rows > 0 ? i / rows : 0;
        const int row = rows > 0 ? i % rows : 0;
        // Inside the scroll view the frame is relative to the document view, otherwise to the
        // window.
        const _KTRect frame = documentView ? KTMakeRect(8 + 152 * column, 8 + 24 * row, 152, 16)
                                           : KTMakeRect(92 + 170.66667f * column, 101 + 24 * row, 160, 16);
        KTRef<KTSwitchButton> button = KTRef<KTSwitchButton>::adopt(KTNewObject<KTSwitchButton>());
        button->setTitle(track->getTitle());
        bool on = false;
        QVTrack* arrangementTrack = _arrangement->getTrackForMixerTrack(track);
        QVMelody* melody = arrangementTrack ? arrangementTrack->getMelody() : nullptr;
        // An audio track without notes starts switched off; other kinds of track have no such
        // test. If any track is solo, the soloed ones start on, otherwise those that are not
        // muted.
        if (track->getType() != KTAudioMixerAudioTrack || (melody && !melody->isEmpty()))
            on = anySolo ? track->isSolo() : !track->isMuted();
        button->setIntValue(on ? 1 : 0);
        placeControl(button.get(), frame, "QVChooseExportTrackAction", documentView);
        // Switch i belongs to available track i. getChosenTracks depends on this order.
        _trackSwitches->addObject(button.get());
    }
    tracksWereSelected();
}

void QVExportPanel::tracksWereSelected()
{
    // The file layout menu is wanted for the stereo mix, or as soon as one chosen track has
    // channel format 2.
    bool wantsLayout = _stereoMix;
    if (!_stereoMix) {
        KTRef<KTList> chosen = KTRef<KTList>::retain(getChosenTracks());
        for (int i = 0; i < chosen->getCount() && !wantsLayout; ++i)
            wantsLayout = static_cast<KTAudioMixerTrack*>(chosen->getObjectAtIndex(i))->getChannelFormat() == 2;
    }
    if (wantsLayout) {
        // Without the sample format menu, as in a MIDI export, there is nothing to place the
        // layout menu beside and none is made.
        if (_sampleFormatPopUp && !_fileLayoutPopUp) {
            const _KTRect frame = _sampleFormatPopUp->getFrame();
            _fileLayoutPopUp = makePopUp(movedRight(frame, frame.width + 8), "QVExportPanelSetFileLayout");
            _fileLayoutPopUp->addItemWithTitle(KTSTR("Interleaved"));
            _fileLayoutPopUp->addItemWithTitle(KTSTR("Split Stereo"));
            const int stored = preferences()->getIntValueForKey(key("QVExportSoundFileLayout"));
            // The item index is the layout number itself; a stored value other than 1 falls back
            // to interleaved.
            _fileLayoutPopUp->setSelectedIndex(stored == 1 ? 1 : 0);
        }
    } else if (_fileLayoutPopUp) {
        removeControl(_fileLayoutPopUp);
        _fileLayoutPopUp = nullptr;
    }
}

void QVExportPanel::selectAllTracks()
{
    // Works as a toggle: if at least one switch is off, they all go on, and if none is, they all
    // go off.
    bool anyOff = false;
    for (int i = 0; _trackSwitches && i < _trackSwitches->getCount(); ++i)
        anyOff = anyOff || static_cast<KTControl*>(_trackSwitches->getObjectAtIndex(i))->getIntValue() == 0;
    for (int i = 0; _trackSwitches && i < _trackSwitches->getCount(); ++i)
        static_cast<KTControl*>(_trackSwitches->getObjectAtIndex(i))->setIntValue(anyOff ? 1 : 0);
    tracksWereSelected();
}

//==============================================================================
// Ranges, frames and the spot switch

void QVExportPanel::setTimeRange(int range)
{
    // Ranges 2 and 3 are measured from a reference track, so they alone show the menu for choosing
    // one.
    if (range == 2 || range == 3)
        createReferenceTrackControls();
    else
        removeReferenceTrackControls();
    _timeRange = range;
    // A range without a menu item, such as 7, leaves the menu's selection as it is.
    if (_rangePopUp)
        _rangePopUp->setSelectedIndex(range < 7 ? range : _rangePopUp->getSelectedIndex());
    storeInt("QVExportTimeRange", range);
    // Ranges 4 to 7 disable the spot switch, so it has to follow each change of range.
    updateSpotToProToolsButton();
}

void QVExportPanel::createReferenceTrackControls()
{
    if (_referenceTrackPopUp || !_rangePopUp)
        return;
    const _KTRect range = _rangePopUp->getFrame();
    KTRef<KTLabel> label = KTRef<KTLabel>::adopt(KTNewObject<KTLabel>());
    _referenceTrackLabel = label.get();
    _referenceTrackLabel->setTitle(exportText("Reference Track:"));
    _referenceTrackLabel->setTextAlignment(1);
    const _KTRect labelFrame = KTMakeRect(range.x + range.width + 8, range.y, 120, range.height);
    placeControl(_referenceTrackLabel, labelFrame, nullptr);
    _referenceTrackPopUp = makePopUp(movedRight(labelFrame, 128), nullptr);
    KTList* tracks = _arrangement ? _arrangement->getTracks() : nullptr;
    // Item i is track i of the arrangement, as getReferenceTrack expects. Tracks without notes are
    // therefore disabled and not left out, which would shift those after them.
    for (int i = 0; tracks && i < tracks->getCount(); ++i) {
        auto* track = static_cast<QVTrack*>(tracks->getObjectAtIndex(i));
        _referenceTrackPopUp->addItemWithTitle(track->getTrackName());
        QVMelody* melody = track->getMelody();
        _referenceTrackPopUp->setItemAtIndexEnabled(i, melody && !melody->isEmpty());
    }
    _referenceTrackPopUp->setSelectedIndex(0);
}

void QVExportPanel::removeReferenceTrackControls()
{
    removeControl(_referenceTrackLabel);
    removeControl(_referenceTrackPopUp);
    _referenceTrackLabel = nullptr;
    _referenceTrackPopUp = nullptr;
}

void QVExportPanel::setKind(int kind)
{
    if (kind == _kind)
        return;
    _kind = kind;
    // Both groups occupy the same place in the first row, so the old one is removed before the new
    // one is made.
    if (kind == 1) {
        removeAudioControls();
        createMidiPositionPopUp();
        _stereoMixRadio->setTitle(exportText("All"));
    } else {
        removeMidiPositionPopUp();
        createAudioControls();
        _stereoMixRadio->setTitle(exportText("Stereo Mix"));
    }
}

void QVExportPanel::resetFramesAndResizeWindow()
{
    for (int item : {4, 5, 6})
        _rangePopUp->setItemAtIndexEnabled(item, _kind != 1);
    if (_kind == 1 && (_timeRange == 4 || _timeRange == 7)) {
        _timeRange = 0;
        _rangePopUp->setSelectedIndex(0);
    }
    _KTRect bar = _progressBar->getFrame();
    bar.y = _progressBarTop;
    _progressBar->setFrame(bar);
    // Each row below the bar takes 27 points. With 3 rows of tracks the bar is at 3 × 24 + 109 =
    // 181 and the buttons at 208, or at 235 when the spot switch lies between them.
    const float buttonTop = _progressBarTop + 27 + (_spotSwitch ? 27 : 0);
    for (KTButton* button : {_cancelButton, _saveButton}) {
        _KTRect frame = button->getFrame();
        frame.y = buttonTop;
        button->setFrame(frame);
    }
    const _KTRect save = _saveButton->getFrame();
    // The Save button is the lowest and rightmost control, so its corner plus a margin of 13 sets
    // the window's size.
    getWindow()->setContentSize(KTMakeSize(save.x + save.width + 13, save.y + save.height + 13));
    const _KTRect cancel = _cancelButton->getFrame();
    _statusLabel->setFrame(KTMakeRect(bar.x, cancel.y, cancel.x - bar.x, cancel.height));
    // Comes last because the spot switch takes its position from the bar's new frame.
    updateSpotToProToolsButton();
}

void QVExportPanel::updateSpotToProToolsButton()
{
    if (!_spotSwitch)
        return;
    const _KTRect bar = _progressBar->getFrame();
    _spotSwitch->setFrame(KTMakeRect(bar.x, bar.y + bar.height + 8, 300, 20));
    // Switched off without touching the preference, so the tick returns from there when a range
    // from 0 to 3 is chosen again.
    if (_timeRange >= 4 && _timeRange <= 7) {
        _spotSwitch->setIntValue(0);
        _spotSwitch->setEnabled(false);
    } else {
        _spotSwitch->setEnabled(true);
        if (preferences()->getBoolValueForKey(key("QVExportPanelIsSpottingToProTools")))
            _spotSwitch->setIntValue(1);
    }
}

//==============================================================================
// The choices

KTList* QVExportPanel::getAvailableTracks()
{
    KTAudioMixer* mixer = _arrangement ? _arrangement->getMixer() : nullptr;
    // Gives an empty list when there is no mixer, since the callers use the result without a null
    // check.
    return mixer ? mixer->getVisibleTracks() : KTList::createWithObjects(nullptr);
}

KTList* QVExportPanel::getChosenTracks()
{
    KTList* chosen = KTList::createWithObjects(nullptr);
    KTList* available = getAvailableTracks();
    // Pairs switch i with available track i, which holds as long as the mixer's visible tracks are
    // those that createTrackSwitches saw. The second bound keeps the index valid if there are now
    // fewer. Without switches the result is empty.
    for (int i = 0; _trackSwitches && i < _trackSwitches->getCount() && i < available->getCount(); ++i)
        if (static_cast<KTControl*>(_trackSwitches->getObjectAtIndex(i))->getIntValue() != 0)
            chosen->addObject(available->getObjectAtIndex(i));
    return chosen;
}

QVTrack* QVExportPanel::getReferenceTrack()
{
    KTList* tracks = _arrangement ? _arrangement->getTracks() : nullptr;
    // Without the menu the first track serves as the reference.
    const int index = _referenceTrackPopUp ? _referenceTrackPopUp->getSelectedIndex() : 0;
    return tracks ? static_cast<QVTrack*>(tracks->tryToGetObjectAtIndex(index)) : nullptr;
}

double QVExportPanel::getStartTime()
{
    if (!_arrangement)
        return 0;
    switch (_timeRange) {
    case 0:
    case 4:
    case 7:
        // Ranges 4 and 7 get the bounds of the entire arrangement from this method and getEndTime.
        return _arrangement->getArrangementSoundStart();
    case 1:
        return _arrangement->getArrangementPlayRangeStartPos();
    case 2:
    case 3: {
        QVTrack* track = getReferenceTrack();
        double start = 0, duration = 0;
        // The start of the whole source file, not of the notes in the track, so it can be
        // negative. Without a base segment it is 0.
        return getSourceFileRange(track ? track->getMelody() : nullptr, &start, &duration) ? start : 0;
    }
    default:
        return 0;
    }
}

// Where a range gives no end of its own, the answer is 2, which with the 0 from getStartTime makes
// a range from 0 to 2 that is not empty. Ranges 5 and 6 get these two values too.
double QVExportPanel::getEndTime()
{
    if (!_arrangement)
        return 2;
    switch (_timeRange) {
    case 0:
    case 4:
    case 7:
        return _arrangement->getArrangementSoundEnd();
    case 1:
        return _arrangement->getArrangementPlayRangeEndPos();
    case 2: {
        QVTrack* track = getReferenceTrack();
        double start = 0, duration = 0;
        // A file that starts at −2 s and lasts 10 s ends at 8 s.
        return getSourceFileRange(track ? track->getMelody() : nullptr, &start, &duration) ? start + duration : 2;
    }
    case 3:
        // Range 3 takes its start from the reference track but its end from the arrangement.
        return _arrangement->getArrangementSoundEnd();
    default:
        return 2;
    }
}

KTSoundFileFormat QVExportPanel::getSoundFileFormat()
{
    KTList* formats = KTSoundFile::getWritableFileFormats();
    // The index refers to the same list that filled the menu. Without the menu, as in a MIDI
    // export, the format is 0.
    return _fileFormatPopUp ? intAt(formats, _fileFormatPopUp->getSelectedIndex()) : 0;
}

double QVExportPanel::getSampleRate()
{
    if (!_sampleRatePopUp)
        return 0;
    // Looks in the full list of rates, which works because the menu holds an unbroken front part
    // of it.
    return doubleAt(KTSoundFile::getSampleRatesForFileFormat(getSoundFileFormat()), _sampleRatePopUp->getSelectedIndex());
}

KTAudioSampleFormat QVExportPanel::getAudioSampleFormat()
{
    if (!_sampleFormatPopUp)
        return 0;
    return intAt(KTSoundFile::getSampleFormatsForFileFormat(getSoundFileFormat()), _sampleFormatPopUp->getSelectedIndex());
}

KTSoundFileLayout QVExportPanel::getSoundFileLayout() { return _fileLayoutPopUp ? _fileLayoutPopUp->getSelectedIndex() : 0; }

// Reads the button and not _stereoMix. Before the window is made, this method and
// isExportingSingleFiles both return false.
bool QVExportPanel::isExportingStereoMix() { return _stereoMixRadio && _stereoMixRadio->getIntValue() != 0; }

bool QVExportPanel::isExportingSingleFiles() { return _singleFilesRadio && _singleFilesRadio->getIntValue() != 0; }

// Also true when the MIDI menu does not exist, so it tells something about the user's choice just
// in a MIDI export.
bool QVExportPanel::getWantsQuantizedPosition() { return !_midiPositionPopUp || _midiPositionPopUp->getSelectedIndex() == 1; }

//==============================================================================
// Actions

bool QVExportPanel::validateActionName(KTString* name)
{
    // handleAction answers this command itself, so it has to be reported as available here.
    if (isNamed(name, "KTSelectAll"))
        return true;
    return KTViewController::validateActionName(name);
}

void QVExportPanel::handleAction(KTAction* action)
{
    // The action must not be null: its name is read without a check.
    KTString* name = action->getName();
    if (isNamed(name, "KTSelectAll")) {
        selectAllTracks();
    } else if (isNamed(name, "QVChooseExportTrackAction")) {
        updateUsesRealtimeDevice();
        tracksWereSelected();
    } else if (isNamed(name, "QVSelectKindAction")) {
        setKind(_kindPopUp ? _kindPopUp->getSelectedIndex() : _kind);
    } else if (isNamed(name, "QVSelectSoundFileFormatAction")) {
        soundFileFormatWasSet();
    } else if (isNamed(name, "QVSelectTimeRangeAction")) {
        setTimeRange(_rangePopUp->getSelectedIndex());
    } else if (isNamed(name, "QVSelectSingleFilesAction")) {
        // The radios do not switch each other off here, so both are set, and _stereoMix with them,
        // before tracksWereSelected reads that flag.
        _singleFilesRadio->setIntValue(1);
        _stereoMixRadio->setIntValue(0);
        _stereoMix = false;
        // Analysis files belong to audio, so a MIDI export gets no such switch.
        if (_kind == 0)
            createAnalysisSwitch();
        tracksWereSelected();
    } else if (isNamed(name, "QVSelectStereoMixAction")) {
        _singleFilesRadio->setIntValue(0);
        _stereoMixRadio->setIntValue(1);
        _stereoMix = true;
        // The preference is left alone, so the switch comes back with its old setting when single
        // files are chosen again.
        removeControl(_analysisSwitch);
        _analysisSwitch = nullptr;
        tracksWereSelected();
    } else if (isNamed(name, "QVExportQVDsAction")) {
        _writeAnalysisFiles = _analysisSwitch && _analysisSwitch->getIntValue() != 0;
        storeBool("QVExportPanelIsWritingQVDs", _writeAnalysisFiles);
    } else if (isNamed(name, "QVExportPanelToggleSpotToProTools")) {
        storeBool("QVExportPanelIsSpottingToProTools", _spotSwitch && _spotSwitch->getIntValue() != 0);
    } else if (isNamed(name, "QVExportPanelSetFileLayout")) {
        storeInt("QVExportSoundFileLayout", getSoundFileLayout());
    } else if (isNamed(name, "QVExportPanelSetSampleFormat")) {
        storeInt("QVExportSampleFormat", getAudioSampleFormat());
    } else if (isNamed(name, "QVExportPanelSetSampleRate")) {
        storeDouble("QVExportSampleRate", getSampleRate());
    } else if (isNamed(name, "performOK")) {
        // performExport runs inside this action, so the controls are locked for as long as it
        // takes. The cast passes over views in the list that are not controls.
        for (int i = 0; i < _controls->getCount(); ++i)
            if (auto* control = KTCast<KTControl>(_controls->getObjectAtIndex(i)))
                control->setEnabled(false);
        performExport();
        for (int i = 0; i < _controls->getCount(); ++i)
            if (auto* control = KTCast<KTControl>(_controls->getObjectAtIndex(i)))
                control->setEnabled(true);
    } else if (isNamed(name, "performCancel")) {
        // During an export Cancel just sets the flag and leaves the window and the modal loop as
        // they are. With no export running it ends the run at once.
        if (isExporting())
            _stopRequested = true;
        else
            endModalRun();
    } else {
        KTViewController::handleAction(action);
    }
}
