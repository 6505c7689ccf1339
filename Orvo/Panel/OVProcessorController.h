// OVProcessorController: the controller of the instrument panel, the
// instrument's only window. The instrument names this class as its editor,
// so the processor panel makes it by class name, gives it the instrument and
// shows its view, built from the interface definition "Tivorn", calling
// idle every 0.05 s so that the panel follows the instrument's change flags.
//
//     KTAudioProcessorPanel::openPanelForAudioProcessor(instrument);   // makes an OVProcessorController
//     auto* controller = KTCast<OVProcessorController>(KTAudioProcessorPanel::getPanelForAudioProcessor(instrument)->getController());
//     controller->selectArrangementForKey(60);
//
// The panel is the data source and delegate of its key table (row r is MIDI
// key 72 - r, 37 rows), of the sound-bank browser and of the tab view that
// switches between the browser (tab 0) and the note editor (tab 1).
//
// Threads: main thread only; the instrument raises the change flags on the
// audio thread, and what it writes there (parameters, held keys, host tempo)
// is read here through its atomic readers.
#pragma once

#include "KTAudio/UserInterface/Processors/KTAudioProcessorController.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTUserInterface/Browsers/KTBrowserDataSource.h"
#include "KTUserInterface/Tables/KTTableView.h"
#include "KTUserInterface/Views/KTTabView.h"

#include <cstdint>

class KTAction;
class KTControlMatrix;
class KTCustomCircularSlider;
class KTSoundFile;
class KTTimer;
class KTFileArchive;
class KTFilePath;
class KTPasteboard;
class KTList;
class KTPopUpButton;
class KTPullDownButton;
class KTScroller;
class KTSlider;
class KTSwitchButton;
class KTTextField;
class OVBrowser;
class OVCentFormatter;
class OVDecibelFormatter;
class OVEditorView;
class OVInstrument;
class OVAgreementController;
class OVExportMidiSettings;
class OVInfoPanelController;
class OVKeyMapping;
class OVKeyboardTableView;
class OVParameterMapping;
class OVProgram;
class OVScaledFormatter;
class OVSetupController;
class OVSoundbank;
class OVTabView;
class KTPerCentFormatter;
class QVArrangement;
class QVMelody;
class QVSourceWave;

class OVProcessorController : public KTAudioProcessorController,
                              public KTBrowserDataSource,
                              public KTTableViewDelegate,
                              public KTTableViewDataSource,
                              public KTTabViewDelegate {
    KT_DECLARE_CLASS(OVProcessorController)
    KT_DECLARE_METHOD_TABLE()
public:
    static constexpr int kKeyRowCount = 37;
    static constexpr int kTopKey = 72;

    static void setUpClassDescription(KTClassDescription* d);
    // Makes the list of the banks the browser shows.
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    // Backspace or forward delete on the browser tab removes the selected,
    // unheld key mapping.
    bool handleEvent(KTEvent* event) override;
    // The application's colour from "OVDefaultColorName", then "Tivorn" and
    // the wiring of its key table, browser, tabs and sliders.
    void makeView() override;
    // Stops a running sound-file export first.
    void removeFromView() override;
    // Lets go of the sheets, which hold this controller, then the base.
    void viewWillRemoveFromSuperview() override;
    void updateControlsForChangeFlagAtIndex(int32_t index) override;
    // Follows the flags, and lets go of the key that the editor's Play
    // started once its phrase has ended.
    void idle() override;
    void updateControls() override;
    void updateControls(uint8_t) { updateControls(); }

    //==============================================================================
    // The model

    // The controller's processor as the instrument; nil without one.
    OVInstrument* getInstrument();
    // The instrument's current program; nil without an instrument.
    OVProgram* getCurrentProgram();
    OVBrowser* getBrowser() const { return _browser; }
    OVEditorView* getEditorView() const { return _hrmvView; }
    OVKeyboardTableView* getKeyTableView() const { return _keyTableView; }
    OVTabView* getTabView() const { return _tabView; }
    // The note editor's current melody, or nil.
    QVMelody* getMelody();
    // The last source wave of that melody, which has at most one; nil without.
    QVSourceWave* getSourceWave();
    KTSoundFile* getSoundFile();
    // The first element of the browser's selected item path when it is a bank.
    OVSoundbank* getSelectedSoundbank();
    KTFileArchive* getSelectedFileArchive();
    KTString* getSelectedFileArchiveIdentifier();
    // The sound banks shown at the browser's top level.
    KTList* getSoundbanksOfBrowser() const { return _soundbanks; }
    OVKeyMapping* getSelectedKeyMapping() const { return _selectedKeyMapping; }
    QVArrangement* getSelectedArrangement() const { return _selectedArrangement; }

    // The instrument tempo's limits in beats per minute.
    static float getMinTempo() { return 10.0f; }
    static float getMaxTempo() { return 360.0f; }
    // Row r of the key table is MIDI key 72 - r; row -1 (no selection) gives 73.
    static int getTableViewRowForKey(int key) { return kTopKey - key; }
    static int getKeyForTableViewRow(int row) { return uint8_t(kTopKey - row); }

    //==============================================================================
    // Refreshing

    void updateProgramControls();
    void updateArrangementControls();
    // The loaded banks of the application, their archives registered with
    // the source-wave pool; the browser reloads.
    void updateSoundbanks();
    // The held keys lit in the key table (and handed to a key-zone edit).
    void updateTableViewHighlights();
    // Scrolls the rows from the highest to the lowest mapped key into view.
    void autoscrollMappedKeysToVisible();
    void updateHrmvViewIfNeeded();
    void updateBrowserHorizontalScroller();
    // While a key-zone cell is edited, two held keys write their zone.
    void setPressedNoteNumbers(const uint8_t* keys);
    void makeZoomButtons() {}

    //==============================================================================
    // Parameter rows, shared with the set-up sheet

    // "min-max": the two numbers, each as an unsigned byte, become the
    // mapping's key zone; a text that does not split into exactly two parts
    // at "-" changes nothing (false).
    static bool setKeyZoneOfParameterMapping(OVParameterMapping* mapping, KTString* text);
    // While the window's field editor edits a cell of the matrix and exactly
    // two of the 128 keys are held, their zone, limited to 36 to 72, replaces
    // the edited text and is selected.
    static void takeKeyZoneOfPressedNotes(KTControlMatrix* matrix, const uint8_t* keys);
    // Shows each parameter mapping's target and key zone ("min-max") of the
    // program in the matrices' cells (the panel's rows and the set-up sheet's).
    static void showParameterMappings(OVProgram* program, KTControlMatrix* targets, KTControlMatrix* zones);

    //==============================================================================
    // Sheets and panels (OVProcessorControllerSheets.cpp)

    // The set-up sheet over the panel.
    void setup(KTAction* action);
    // Made on first use with its view built, told this controller.
    OVSetupController* getSetupController();
    // The about sheet; nothing while another sheet is shown.
    void showInfoPanel(KTAction* action);
    virtual OVAgreementController* getAgreementPanel();
    virtual void showAgreementPanel(OVSoundbank* bank);
    // The editor's play cursor runs again when the editor tab is shown.
    void sheetDidClose(KTViewController* controller);
    void setAppearanceColorName(KTString* name);

    //==============================================================================
    // Tempo, audition gain and export of the selected key
    // (OVProcessorControllerExport.cpp)

    // The instrument tempo 1 up (at most 360) or down (at least 10).
    void increaseTempo();
    void decreaseTempo();
    // The selected key mapping's tempo factor times the factor.
    void applyTempoFactor(double factor);
    // The previews' gain of an index 0 to 5 (-12 to +6 dB); others change nothing.
    void setAuditionGainIndex(int index);
    // 0 outside 0 to 5.
    static float getAuditionGainForIndex(int index);

    // Plays the key through the instrument and records one cycle of its
    // phrase into a 24-bit WAVE file the user chooses, with a sheet that
    // cancels it. A phrase whose cycle gives no frames is refused with an alert.
    void exportKeyMapping(OVKeyMapping* mapping);
    // Ends the export, keeping the file (see finishExport).
    void stopExportKeyMapping();
    void stopExportKeyMappingIfNeeded();
    // Ends the export and deletes the unfinished file; a stall says so.
    void cancelExportKeyMapping(bool stalled);
    bool isExportingKeyMapping() const { return _exportedKeyMapping != nullptr; }
    bool isExportingKeyMappingFinished() const;
    OVKeyMapping* getExportedKeyMapping() const { return _exportedKeyMapping; }
    // The export's polling timer: stops a finished export and cancels one
    // whose frame count has not moved for 2 s.
    void exportTimerDidFire();
    static constexpr double kExportTimerInterval = 0.5;
    static constexpr int kExportStallTicks = 4;

    // The settings of the MIDI export, read from the preferences on first use.
    OVExportMidiSettings* getMidiExportSettings();
    // The "ExportMidi" sheet for the selected key; nothing without one.
    void exportMidi();
    // Asks for a file and writes the selected key's notes as a Standard MIDI File.
    void exportCurrentKeyMappingAsMidi();

    //==============================================================================
    // Selecting a key

    void selectArrangementForKey(int key);
    void deselectArrangement();
    void autoselectArrangmentIfNeeded();
    // After the current program was replaced or emptied: the selected key
    // (or the key table's selected row) shows what the current program has
    // on it, and the note editor, off its tab, lets go of a mapping the
    // program no longer holds. Nothing changes while the selection is the
    // program's own. Part of updateControls.
    void followCurrentProgram();

    //==============================================================================
    // Key table

    int getTableViewRowCount(KTTableView* table) override;
    KTObject* getValueForTableViewRow(KTTableView* table, int row, KTTableColumn* column) override;
    void setValueForTableViewRow(KTTableView* table, KTObject* value, int row, KTTableColumn* column) override;

    //==============================================================================
    // Browser

    // The banks at the top level.
    KTList* getSubitemsForBrowserItem(KTBrowser* browser, KTObject* item) override;
    // A bank's title; a file's name without its extension.
    KTObject* getValueForBrowserItem(KTBrowser* browser, KTObject* item) override;

    //==============================================================================
    // Tabs

    void tabViewWillSelectItem(KTTabView*, KTTabViewItem*) override {}
    void tabViewDidSelectItem(KTTabView* tabView, KTTabViewItem* item) override;

private:
    void stepTempo(double delta);
    void refitPreviewToTempo();
    void takeTempo(KTAction* action);
    void takeAuditionGain(KTAction* action);
    // Detaches the file from the key mapping once no buffer renders, then
    // ends its writing and closes it; deletes it unless keeping.
    void finishExport(bool keepsFile);
    // Stops the running sheet and tells this controller, as a sheet's own close does.
    void stopSheet();
    void playKeyOfAction(KTAction* action, bool on);
    // The selection and its arrangement, both retained; nil for none.
    void setSelectedKeyMapping(OVKeyMapping* mapping);
    void selectKeyOfTable();
    void makeSharedFormatters();
    // The scroller that stands in for the browser's own, below it.
    void makeBrowserScroller();

    // Outlets, in the order the class description declares them.
    KTSlider* _pitchSlider = nullptr;
    KTSlider* _formantSlider = nullptr;
    KTSlider* _panoramaSlider = nullptr;
    KTSlider* _quantizeSlider = nullptr;
    KTSlider* _volumeSlider = nullptr;
    OVKeyboardTableView* _keyTableView = nullptr;
    OVEditorView* _hrmvView = nullptr;
    OVBrowser* _browser = nullptr;
    KTTextField* _programNameField = nullptr;
    KTTextField* _tempoField = nullptr;
    KTSwitchButton* _autoselectSwitch = nullptr;
    OVTabView* _tabView = nullptr;
    KTPopUpButton* _voiceModePopUp = nullptr;
    KTPullDownButton* _programPullDown = nullptr;
    KTControlMatrix* _valueMatrix = nullptr;
    KTControlMatrix* _targetMatrix = nullptr;
    KTControlMatrix* _keyZoneMatrix = nullptr;
    KTCustomCircularSlider* _auditionGainControl = nullptr;
    KTPopUpButton* _auditionGainPopUp = nullptr;

    KTScroller* _browserScroller = nullptr; // kept by its superview
    // Retained: a program replaced under the panel (opened, new, loaded by
    // the application or a host) frees its mappings, and the selection must
    // not read a freed one before the panel follows the new program.
    QVArrangement* _selectedArrangement = nullptr;
    OVKeyMapping* _selectedKeyMapping = nullptr;
    KTList* _soundbanks = nullptr;
    // Tool-tip formatters of the parameter rows, made on first use.
    OVDecibelFormatter* _decibelFormatter = nullptr;
    KTPerCentFormatter* _perCentFormatter = nullptr;
    OVCentFormatter* _centFormatter = nullptr;
    OVScaledFormatter* _scaledCentFormatter = nullptr;
    OVScaledFormatter* _scaledPerCentFormatter = nullptr;

    // Sound-bank browser, drags onto keys, programs and key-mapping files
public:
    // True for banks and folders.
    bool browserItemHasSubitems(KTBrowser* browser, KTObject* item) override;
    // The actions below; false for any other name.
    bool handleBrowserAction(KTAction* action);
    // Change flag 12: the preview voice took its queued phrase.
    void auxVoiceDidFinishArrangement();

    // The folders and sound files of the list, in order; nil for nil.
    static KTList* getFilteredDirectoryContent(KTList* list);
    // For KTList::getSortedListUsingFunction: paths by the index of the first
    // of the prefixes (a KTList of strings) their name begins with.
    static int compareUsingFileNamePrefix(KTObject* a, KTObject* b, void* prefixes);
    bool browserWillProvideItems(KTBrowser* browser, KTList* items, KTPasteboard* pasteboard) override;
    bool tableViewWillProvideSelectedObjects(KTTableView* table, KTPasteboard* pasteboard) override;
    int tableViewWillUpdateDraging(KTTableView* table, KTPasteboard* pasteboard, int row) override;
    bool tableViewWillPerformDragging(KTTableView* table, KTPasteboard* pasteboard, int row) override;
    KTFilePath* getFilePathFromPasteboard(KTPasteboard* pasteboard);
    void putFilePathOnPasteboard(KTFilePath* path, KTPasteboard* pasteboard);

    // "init": an empty program called "New Program" on the browser page.
    void newProgram();
    // "save": the program into the file the user chooses; true once it is
    // written (false when the panel was cancelled or the writing failed,
    // which the user is told).
    bool saveProgram();
    void loadProgram();
    // Tells the user which keys play nothing because the recording of their
    // phrase could not be found and its notes were dropped (the pool's
    // records of the read).
    void tellDroppedRecordings(KTList* missing);
    // The program of a bank folder's sound files on the keys from 36 up.
    void chooseDefaultProgram(KTAction* action);
    void saveKeyMapping();
    void loadKeyMapping();
    // With Shift held, the browser shows the sound file of the selected phrase.
    void showSelectedPhraseInBrowserIfShifted();

private:
    // The key table's rows from the selected one down, each item of the list
    // that gives a phrase taking the next key up from key, up to 127.
    void mapSoundFilesFromKey(KTList* items, int key);
    // Sheets, made on first use.
    OVSetupController* _setupController = nullptr;
    OVInfoPanelController* _infoPanelController = nullptr;
    OVAgreementController* _agreementController = nullptr;
    OVExportMidiSettings* _midiExportSettings = nullptr;
    // The running sound-file export.
    OVKeyMapping* _exportedKeyMapping = nullptr; // retained while it runs
    KTTimer* _exportTimer = nullptr;
    int32_t _exportFramesAtLastTick = 0;
    int _exportTicksWithoutProgress = 0;
};

// The export timer's function, with the controller.
void OVProcessorControllerExportTimer(void* controller);

KTObject* _KTNew_OVProcessorController();
