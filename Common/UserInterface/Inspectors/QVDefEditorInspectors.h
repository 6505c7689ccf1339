// The definition editor's inspectors for pitch assignment, note separation,
// pitch redistribution and transition, the time grid and the tone scale
// (types 20, 17, 21, 18 and 22). Each builds its strip in code, whether or
// not a melody view is set, shows what the definition editor holds and turns
// every edit into one named action with one number for the melody view; the
// time-grid fields and every name an inspector does not know go to the
// melody view's handleAction and up the responder chain instead.
//
//     QVInspector* inspector = KTNewObject<QVInspectorDefPitchAssign>();   // type 20
//     inspector->initForHrmvView(definitionEditor);
//     inspector->installInView(rootView, controller->getInspectorFrame());
//     inspector->updateControls(true);
//
// The pull-down menus send their items to the inspector; the inspector lets
// go of them in responderHierarchyWillBeReleased, which the melody views call
// before they release an inspector.
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Inspectors/QVInspector.h"

class KTButton;
class KTLabel;
class KTMenu;
class KTPopUpButton;
class KTPullDownButton;
class KTSlider;
class KTSwitchButton;
class KTTextField;

// Type 20: tone-scale actions, diatonic snap range, key base note, scale
// type and tuning offset of the scale the definition editor edits.
class QVInspectorDefPitchAssign : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorDefPitchAssign)
public:
    void releaseObjects() override;
    void responderHierarchyWillBeReleased() override;
    void makeView() override;
    void handleAction(KTAction* action) override;
    int getInspectorType() override;
    // The flag is not used.
    void updateControls(bool full) override;

    // The base-note items run in fourths from note 6: item i is the key base
    // note (6 + 5i) mod 12, and the same formula maps a note back to its item.
    static int getBaseNoteForItem(int item);
    static int getItemForBaseNote(int note);

    KTPullDownButton* getActionsButton() const { return _actionsButton; }
    KTMenu* getActionsMenu() const { return _actionsMenu; }
    KTTextField* getSnapRangeField() const { return _snapRangeField; }
    KTPopUpButton* getBaseNotePopUp() const { return _baseNotePopUp; }
    KTPopUpButton* getScaleTypePopUp() const { return _scaleTypePopUp; }
    KTTextField* getTuningOffsetField() const { return _tuningOffsetField; }

private:
    KTPullDownButton* _actionsButton = nullptr;
    KTMenu* _actionsMenu = nullptr;
    KTTextField* _snapRangeField = nullptr;
    KTPopUpButton* _baseNotePopUp = nullptr;
    KTPopUpButton* _scaleTypePopUp = nullptr;
    KTTextField* _tuningOffsetField = nullptr;
};

// Type 17: trill and slide separation, separation and silence sensitivity
// and separating by pitch, for the source wave being defined.
class QVInspectorDefSeparation : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorDefSeparation)
public:
    void releaseObjects() override;
    void responderHierarchyWillBeReleased() override;
    // 500 × 34.
    void makeView() override;
    void handleAction(KTAction* action) override;
    int getInspectorType() override;
    // The flag is not used.
    void updateControls(bool full) override;

    KTPullDownButton* getActionsButton() const { return _actionsButton; }
    KTMenu* getActionsMenu() const { return _actionsMenu; }
    KTSlider* getSeparationSlider() const { return _separationSlider; }
    KTSlider* getSilenceSlider() const { return _silenceSlider; }
    KTSwitchButton* getByPitchSwitch() const { return _byPitchSwitch; }

private:
    KTPullDownButton* _actionsButton = nullptr;
    KTMenu* _actionsMenu = nullptr;
    KTLabel* _separationLabel = nullptr;
    KTSlider* _separationSlider = nullptr;
    KTLabel* _silenceLabel = nullptr;
    KTSlider* _silenceSlider = nullptr;
    KTSwitchButton* _byPitchSwitch = nullptr;
};

// Type 21: redistributing and resetting note pitches, and the transition
// switch of the selected notes.
class QVInspectorDefPitchTrans : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorDefPitchTrans)
public:
    void releaseObjects() override;
    // 500 × 34.
    void makeView() override;
    void handleAction(KTAction* action) override;
    int getInspectorType() override;
    // The flag is not used.
    void updateControls(bool full) override;

    KTButton* getChangeNotesButton() const { return _changeNotesButton; }
    KTButton* getResetNotesButton() const { return _resetNotesButton; }
    KTSwitchButton* getTransitionSwitch() const { return _transitionSwitch; }

private:
    KTButton* _changeNotesButton = nullptr;
    KTButton* _resetNotesButton = nullptr;
    KTSwitchButton* _transitionSwitch = nullptr;
};

// Type 18: time signature and tempo at the arrangement's current position.
// Its fields' actions go up the responder chain to the window controller.
class QVInspectorDefTimeTrack : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorDefTimeTrack)
public:
    void releaseObjects() override;
    void makeView() override;
    void handleAction(KTAction* action) override;
    int getInspectorType() override;
    // The flag is not used.
    void updateControls(bool full) override;

    KTTextField* getNumeratorField() const { return _numeratorField; }
    KTTextField* getDenominatorField() const { return _denominatorField; }
    KTTextField* getTempoField() const { return _tempoField; }

private:
    KTTextField* _numeratorField = nullptr;
    KTLabel* _slashLabel = nullptr;
    KTTextField* _denominatorField = nullptr;
    KTTextField* _tempoField = nullptr;
};

// Type 22: an empty strip; every action goes to the melody view.
class QVInspectorDefToneScale : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorDefToneScale)
public:
    void handleAction(KTAction* action) override;
    int getInspectorType() override;
    void updateControls(bool full) override;
};

KTObject* _KTNew_QVInspectorDefPitchAssign();
KTObject* _KTNew_QVInspectorDefSeparation();
KTObject* _KTNew_QVInspectorDefPitchTrans();
KTObject* _KTNew_QVInspectorDefTimeTrack();
KTObject* _KTNew_QVInspectorDefToneScale();
