// OVBrowser: the sound-bank browser on the instrument panel's first tab, a
// column browser over the registered banks whose sound-file rows preview
// their phrases through the instrument's auxiliary voice. The panel's
// controller is its data source and tells it the controller. Every phrase
// it hands out is fitted to the instrument tempo and, with scale sync on,
// moved onto the scale and key its controls choose.
//
//     browser->setProcessorController(controller);   // not retained
//     browser->setDisplayMode(1);                      // waveforms
//     QVArrangement* phrase = browser->getArrangementForSoundFilePath(nullptr, path);   // fitted
//
// Threads: main thread only; the auxiliary voice's playing and queued phrase
// are written by the audio thread and only read here.
#pragma once

#include "Common/UserInterface/SoundFiles/KTSoundFileBrowser.h"
#include "KTFoundation/Runtime/KTMethodTable.h"

class KTAction;
class KTControlMatrix;
class KTFilePath;
class KTNotification;
class KTPopUpButton;
class KTString;
class KTSwitchButton;
class KTTextField;
class OVInstrument;
class OVProcessorController;
class QVArrangement;
class TZToneScale;

// 0 sounds while the play button is held, 1 loops until the next click,
// 2 plays on through the column.
using OVBrowserPlayMode = int;
// 0 titles, 1 titles with waveform, 2 titles with waveform and notes.
using OVBrowserDisplayMode = int;

class OVBrowser : public KTSoundFileBrowser {
    KT_DECLARE_CLASS(OVBrowser)
    // "takeScaleAutosync", "takeScaleMode", "takeScale" and "takeKey" by name,
    // each with its action.
    KT_DECLARE_METHOD_TABLE()
public:
    static constexpr OVBrowserPlayMode kPlayWhileHeld = 0;
    static constexpr OVBrowserPlayMode kPlayLooped = 1;
    static constexpr OVBrowserPlayMode kPlayThroughColumn = 2;

    static void setUpClassDescription(KTClassDescription* d);
    // Observes the preview requests, fills the scale pop-up and sets the
    // controls to their starting values.
    void awakeAfterUsingCoder(KTCoder* coder) override;
    // The scale pop-up lists the scale-step templates, the first chosen; sync
    // on, the key "C", the play-mode pop-up at the play mode.
    void setUpControls();
    void responderHierarchyWillBeReleased() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;

    void setProcessorController(OVProcessorController* controller) { _processorController = controller; }
    OVProcessorController* getProcessorController() const { return _processorController; }
    // The controller's instrument, or nil.
    OVInstrument* getInstrument();

    // A change redraws the browser, gives the shared row its mode and reloads
    // the last column.
    void setDisplayMode(OVBrowserDisplayMode mode);
    OVBrowserDisplayMode getDisplayMode() const { return _displayMode; }
    void setPlayMode(OVBrowserPlayMode mode) { _playMode = mode; }
    OVBrowserPlayMode getPlayMode() const { return _playMode; }

    // Redraws every row of the last column.
    void setNeedsDisplayLastColumn();
    // Nothing: the browser's controls follow the model by themselves.
    void updateControls() {}

    //==============================================================================
    // Rows

    // One OVBrowserDataField shared by all instrument browsers.
    KTControl* getDataPrototype() override;
    // Banks draw as no item; the row learns whether it is selected and playing.
    void willDrawItem(KTObject* item, KTControl* cell, KTBrowserColumn* column) override;
    // Every column the column size wide (whole), the last 1.5 times that.
    void _updateColumnGeometry() override;
    void drawRect(_KTRect rect) override;
    // A redraw higher than a row reaches 20 further on every side, over the
    // scroller backgrounds this browser paints across its columns.
    void _setSubviewNeedsDisplayRect(KTView* subview, _KTRect rect) override;
    void _setSubviewNeedsDisplayRect(KTView* subview, _KTRect rect, bool opaque) override;

    //==============================================================================
    // Preview

    // Whether the auxiliary voice plays a phrase made from that file.
    bool isItemPlaying(KTObject* item);
    // The item after path in the last column, or nil.
    KTFilePath* getNextPathForSoundFilePath(KTFilePath* path);
    // Selects the file's row, the bank of the archive standing for its root.
    void setSelectedSoundFilePath(KTString* archiveIdentifier, KTFilePath* path);
    // Moves the play-through-column sequence on after the voice took its queued phrase.
    void playNextArrangement();
    // The path of the last preview started, or nil.
    KTFilePath* getPlayingPath() const { return _playingPath; }

    //==============================================================================
    // Fitting phrases to the instrument

    // The application's phrase for the file, fitted; nil when none can be made.
    QVArrangement* getArrangementForSoundFilePath(KTString* text, KTFilePath* path);
    // Play tempo near the instrument tempo; with scale sync, notes onto the
    // chosen scale and key. Nothing for nil.
    void applyAutoscaleAndTempoToArrangement(QVArrangement* arrangement);
    // Fits the voice's playing and queued phrases again.
    void updatePlayingArrangements();
    void scaleAutosyncDidChange() { updatePlayingArrangements(); }
    // The scale-step template the scale pop-up chooses (the first without one).
    TZToneScale* getSelectedScaleStepTemplate();
    void takeScaleAutosync(KTAction* action);
    void takeScaleMode(KTAction* action);
    void takeScale(KTAction* action);
    void takeKey(KTAction* action);

    KTPopUpButton* getToneScalePopUp() const { return _toneScalePopUp; }
    KTTextField* getToneKeyField() const { return _toneKeyField; }
    KTControlMatrix* getScaleSyncMatrix() const { return _scaleSyncMatrix; }
    KTPopUpButton* getScaleSyncPopUp() const { return _scaleSyncPopUp; }
    KTSwitchButton* getScaleSyncButton() const { return _scaleSyncButton; }
    KTPopUpButton* getPlayModePopUp() const { return _playModePopUp; }

private:
    void startPreview(KTFilePath* path);
    void stopPreview();
    QVArrangement* makeFittedPhrase(KTFilePath* path, bool loops);
    // The list the last column shows, or nil.
    KTList* lastColumnItems();

    KTPopUpButton* _toneScalePopUp = nullptr;
    KTTextField* _toneKeyField = nullptr;
    KTControlMatrix* _scaleSyncMatrix = nullptr;
    KTPopUpButton* _scaleSyncPopUp = nullptr;
    KTSwitchButton* _scaleSyncButton = nullptr;
    KTPopUpButton* _playModePopUp = nullptr;
    OVProcessorController* _processorController = nullptr;
    OVBrowserPlayMode _playMode = kPlayWhileHeld;
    OVBrowserDisplayMode _displayMode = 2;
    KTFilePath* _playingPath = nullptr;
};

KTObject* _KTNew_OVBrowser();
