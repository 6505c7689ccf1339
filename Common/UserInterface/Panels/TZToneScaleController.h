// TZToneScaleController: the family's tone-scale panel, one floating window
// per process that shows and edits the current tone scale, and the keeper of
// the application-wide scale lists: the base scales (four built-in tunings,
// then every scale added during the run) and the 28 scale-step templates
// that every scale pop-up lists in the same order. The controller exists
// from its first si() call whether or not its window is ever shown.
//
//     TZToneScaleController* panel = TZToneScaleController::si();
//     KTList* templates = panel->getScaleStepTemplateScales();   // 28 scales
//     panel->setScaleStepTemplateIndex(1);                       // natural minor
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Windows/KTWindowController.h"

class KTAction;
class KTButton;
class KTList;
class KTPopUpButton;
class KTTextField;
class TZToneScaleKeyView;
class KTNotification;
class KTString;
class TZToneScale;

// Cents of a frequency ratio and back, as the tuning generators compute them.
float tscCentForRatio(float ratio);
float tscRatioForCent(float cent);

class TZToneScaleController : public KTWindowController {
    KT_DECLARE_CLASS(TZToneScaleController)
public:
    static constexpr int kBuiltInScaleCount = 4;

    // The shared controller, made and initialised on the first call (without
    // a window), kept for the life of the program.
    static TZToneScaleController* si();
    // Closes and lets go of the shared controller: the next call makes one
    // knowing only the built-in scales (for tests).
    static void _resetSharedController();

    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;
    void handleAction(KTAction* action) override;

    //==============================================================================
    // Scale lists

    KTList* getBaseScales() const { return _baseScales; }
    KTList* getScaleStepTemplateScales() const { return _templateScales; }
    // The template whose used steps equal the current scale's, or -1.
    int getScaleStepTemplateIndex();
    // Applies template index (0..27) to the current scale; outside that range
    // the index becomes -1 and the scale stays as it is.
    void setScaleStepTemplateIndex(int index);
    TZToneScale* findScaleStepTemplateScaleEqualTo(TZToneScale* scale);
    KTString* getUniqueNameForName(KTString* name);
    bool containsToneScaleWithName(KTString* name);
    // Registers a document's scale: nil when it is already known or was added
    // under its own name, else the new name the caller should take.
    KTString* addToneScaleIfNeeded(TZToneScale* scale);

    //==============================================================================
    // The current scale

    TZToneScale* currentScale() const { return _currentScale; }
    // nil makes a fresh 12-step scale current.
    void setCurrentScale(TZToneScale* scale);
    void setCurrentScaleTo(TZToneScale* source) { setCurrentScaleTo(source, false); }
    void setCurrentScaleTo(TZToneScale* source, bool alsoKey);
    void setCurrentScaleStepsTo(TZToneScale* source);

    //==============================================================================
    // Tuning generators

    void _setScaleToEqual(TZToneScale* scale);
    void _setScaleToPythagorean(TZToneScale* scale);
    void _setScaleToTritonPythagorean(TZToneScale* scale);
    void _setScaleToMeantone(TZToneScale* scale);
    void _setScaleToPureRatio(TZToneScale* scale);

    //==============================================================================
    // Edits (each ends as one undo step)

    // Sets step k's cents when it stays at least 10 cents inside its
    // neighbours; otherwise nothing changes.
    void _performSetScaleNoteToCent(int k, float cents);
    // Names the pending undo step and marks the scale as edited by the user.
    void _notifyToneScaleChanged();
    void takeBaseKey(int step, bool toggleMinorMajor);
    void toggleScaleUsedNote(int step);
    void takeScaleBaseNote(int step);
    void takeDisplayScaleBase(int step);
    int getDisplayScaleBase() const { return _displayScaleBase; }

    //==============================================================================
    // Panel

    void makeWindow() override;
    void showScalePanel();
    void enableScaleEditing(bool enable);
    void enableScaleKeySelector(bool enable);
    bool isEditViewOpen() const { return _editViewOpen; }
    // The panel's controls, nil until the window (or the edit view) is made.
    TZToneScaleKeyView* getKeyView() const { return _keyView; }
    KTList* getFrequencyFields() const { return _freqFields; }
    KTList* getScaleCentFields() const { return _centFields; }
    KTList* getNoteRelationFields() const { return _relationFields; }
    KTTextField* getOffsetField() const { return _offsetField; }
    KTTextField* getScaleNameField() const { return _nameField; }
    KTPopUpButton* getScaleTypePopUp() const { return _scaleTypePopUp; }
    KTPopUpButton* getTemplatePopUp() const { return _templatePopUp; }
    KTButton* getTuningOnlySwitch() const { return _tuningOnlySwitch; }
    void setupScaleSelectMenu();
    void setupScaleStepTypeMenu();
    void _showScaleEditView();
    void _newCustomScale();
    void _openScale();
    void _saveScale();
    void _takeScaleType();
    void _takeScaleStepTemplate();
    void _takeScaleRelationCent(int step);
    void _takeCurrentScaleFreq(int step);
    void _takeCentOffset();
    void _takeCustomScaleName();
    void _takeNoteRelationChange(int row);
    static void _selectInRadioMode(KTList* controls, int index);
    static int _getSelectedButtonIndex(KTList* controls);
    // Redisplays the controls from the current scale; nothing without a window.
    virtual void displayCurrentScale();
    bool isDisplayUpToDate() const { return _displayUpToDate; }

private:
    // Lets go of the controls of the panel's window, the edit view's among
    // them: when the controller goes, and before a closed window's successor
    // is made.
    void releaseWindowControls();
    void initBaseScales();
    void initScaleStepTemplateScales();
    void findScaleStepTemplateIndex();
    void fillByChainOfFifths(TZToneScale* scale, float factor);
    void fillByRatios(TZToneScale* scale, const float* ratios);
    TZToneScale* _addBaseScale(TZToneScale* scale);
    void commonFinish();

    TZToneScale* _currentScale = nullptr;
    KTList* _baseScales = nullptr;
    KTList* _templateScales = nullptr;
    bool _editViewOpen = false;
    bool _displayUpToDate = false;
    float _displayedNoteRelations[12] = {};
    int _displayScaleBase = 0;
    int _templateIndex = -1;
    TZToneScaleKeyView* _keyView = nullptr;
    TZToneScaleKeyView* _usedKeyView = nullptr;
    TZToneScaleKeyView* _baseKeyView = nullptr;
    TZToneScaleKeyView* _displayKeyView = nullptr;
    KTList* _centFields = nullptr;
    KTList* _relationFields = nullptr;
    KTList* _freqFields = nullptr;
    KTTextField* _offsetField = nullptr;
    KTTextField* _nameField = nullptr;
    KTPopUpButton* _scaleTypePopUp = nullptr;
    KTPopUpButton* _templatePopUp = nullptr;
    KTButton* _editButton = nullptr;
    KTButton* _newButton = nullptr;
    KTButton* _openButton = nullptr;
    KTButton* _saveButton = nullptr;
    KTButton* _tuningOnlySwitch = nullptr;
    // The edit view's controls, in the order they were added.
    KTList* _editControls = nullptr;
};

KTObject* _KTNew_TZToneScaleController();
