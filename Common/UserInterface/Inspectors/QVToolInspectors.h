// The note editor's tool inspectors, one class per inspector type. Each
// keeps the controls of its strip at fixed positions, shows a value of the
// selected notes (name, cents, hertz, decibels, per cent, on or off) and
// turns what the user types, drags or clicks into one named action with one
// number for the melody view; it never edits the model itself.
//
//     QVInspector* pitch = KTNewObject<QVInspectorEditPitch>();   // type 2
//     pitch->initForHrmvView(editorView);
//     pitch->installInView(rootView, controller->getInspectorFrame());
//     pitch->updateControls(true);
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Inspectors/QVInspector.h"
// Type 23, the playback-algorithm pane, has a file of its own.
#include "Common/UserInterface/Inspectors/QVInspectorPlayAlgo.h"

class KTControl;
class KTDecibelFormatter;
class KTLabel;
class KTNumberFormatter;
class KTPerCentFormatter;
class KTPopUpButton;
class KTSwitchButton;
class KTTextField;
class QVCentFormatter;
class QVNoteNameFormatter;

// Type 1: the selected note's detected name and frequency, display only.
class QVInspectorEditSelect : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditSelect)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void makeView() override;
    // Sends no inspector action: every action goes to the melody view.
    void handleAction(KTAction* action) override;
    int getInspectorType() override;
    void updateControls(bool full) override;

protected:
    KTTextField* _noteNameField = nullptr;
    KTTextField* _hertzField = nullptr;
    QVNoteNameFormatter* _noteNameFormatter = nullptr;
    KTNumberFormatter* _hertzFormatter = nullptr;
};

// Type 2: note name, cent offset, frequency and pitch transition.
class QVInspectorEditPitch : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditPitch)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void makeView() override;
    // Drops the controls that would reach past the area: the switch, then
    // the frequency field.
    void installInView(KTView* superview, _KTRect frame) override;
    void handleAction(KTAction* action) override;
    int getInspectorType() override;
    void updateControls(bool full) override;

protected:
    QVNoteNameFormatter* _noteNameFormatter = nullptr;
    KTNumberFormatter* _hertzFormatter = nullptr;
    KTNumberFormatter* _centFormatter = nullptr;
    KTTextField* _noteNameField = nullptr;
    KTTextField* _centOffsetField = nullptr;
    KTTextField* _hertzField = nullptr;
    KTSwitchButton* _wantsTransitionButton = nullptr;
};

// Type 3: pitch modulation or pitch drift of the selected notes.
class QVInspectorEditPitchAlign : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditPitchAlign)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void makeView() override;
    void handleAction(KTAction* action) override;
    int getInspectorType() override;
    void updateControls(bool full) override;

protected:
    KTTextField* _pitchAlignField = nullptr;
};

// Type 4: pitch transition on or off.
class QVInspectorEditPitchTrans : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditPitchTrans)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void makeView() override;
    void handleAction(KTAction* action) override;
    int getInspectorType() override;
    void updateControls(bool full) override;

protected:
    KTSwitchButton* _wantsTransitionButton = nullptr;
};

// Type 5: formant offset of the selected notes.
class QVInspectorEditFormant : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditFormant)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void makeView() override;
    void handleAction(KTAction* action) override;
    int getInspectorType() override;
    void updateControls(bool full) override;

protected:
    KTTextField* _formantOffsetField = nullptr;
};

// Type 6: amplitude offset of the selected notes.
class QVInspectorEditAmp : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditAmp)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void makeView() override;
    void handleAction(KTAction* action) override;
    int getInspectorType() override;
    void updateControls(bool full) override;

protected:
    KTTextField* _ampOffsetField = nullptr;
};

// Type 7: the quantise reference track.
class QVInspectorEditTime : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditTime)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void makeView() override;
    void handleAction(KTAction* action) override;
    int getInspectorType() override;
    void updateControls(bool full) override;

protected:
    KTPopUpButton* _quantizeMasterPopUp = nullptr;
};

// Type 8: attack change of the selected notes.
class QVInspectorEditTimeHandle : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditTimeHandle)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void makeView() override;
    void handleAction(KTAction* action) override;
    int getInspectorType() override;
    void updateControls(bool full) override;

protected:
    KTTextField* _speedAngleField = nullptr;
};

// Type 9: quantise amount and reference track.
class QVInspectorEditQuant : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditQuant)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void makeView() override;
    void handleAction(KTAction* action) override;
    int getInspectorType() override;
    void updateControls(bool full) override;

protected:
    KTTextField* _quantizeAmountField = nullptr;
    KTPopUpButton* _quantizeMasterPopUp = nullptr;
};

// Type 10: nothing: an empty strip.
class QVInspectorEditSeparation : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorEditSeparation)
public:
    void handleAction(KTAction* action) override;
    int getInspectorType() override;
};

// Type 15: the selected note's detected name and frequency, the view's two
// redetection options, and the note-separation settings of the current
// melody's recording (sensitivity, silence limit, mode) with the commands
// that reset or redo its detection. A 700 × 34 strip.
class QVInspectorDefSelect : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorDefSelect)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void makeView() override;
    // The mode pop-up's reset and redetect items go to the application as
    // new actions; the others become inspector actions of the view.
    void handleAction(KTAction* action) override;
    int getInspectorType() override;
    // The flag is not used: every refresh decides the enabling again.
    void updateControls(bool full) override;

protected:
    QVNoteNameFormatter* _noteNameFormatter = nullptr;
    KTNumberFormatter* _hertzFormatter = nullptr;
    KTTextField* _noteNameField = nullptr;
    KTTextField* _hertzField = nullptr;
    KTLabel* _pitchDetectionLabel = nullptr;
    KTSwitchButton* _combFilterButton = nullptr;
    KTSwitchButton* _suboctaveButton = nullptr;
    KTLabel* _separationLabel = nullptr;
    KTTextField* _separationSensitivityField = nullptr;
    KTLabel* _silenceLabel = nullptr;
    KTTextField* _silenceLimitField = nullptr;
    KTPopUpButton* _separationModePopUp = nullptr;

private:
    // Sends what the chosen item stands for, then refreshes the window's
    // controls and this strip, so that the pop-up shows the mode in force.
    void takeSeparationModeItem(KTAction* action);
};

// Type 16: the selected note's detected name and frequency and the view's
// two redetection options as labelled switches. A 500 × 34 strip.
class QVInspectorDefRedetect : public QVInspector {
    KT_DECLARE_CLASS(QVInspectorDefRedetect)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void makeView() override;
    void handleAction(KTAction* action) override;
    int getInspectorType() override;
    void updateControls(bool full) override;

protected:
    QVNoteNameFormatter* _noteNameFormatter = nullptr;
    KTNumberFormatter* _hertzFormatter = nullptr;
    KTTextField* _noteNameField = nullptr;
    KTTextField* _hertzField = nullptr;
    KTSwitchButton* _combFilterButton = nullptr;
    KTSwitchButton* _suboctaveButton = nullptr;
};


KTObject* _KTNew_QVInspectorEditSelect();
KTObject* _KTNew_QVInspectorEditPitch();
KTObject* _KTNew_QVInspectorEditPitchAlign();
KTObject* _KTNew_QVInspectorEditPitchTrans();
KTObject* _KTNew_QVInspectorEditFormant();
KTObject* _KTNew_QVInspectorEditAmp();
KTObject* _KTNew_QVInspectorEditTime();
KTObject* _KTNew_QVInspectorEditTimeHandle();
KTObject* _KTNew_QVInspectorEditQuant();
KTObject* _KTNew_QVInspectorEditSeparation();
KTObject* _KTNew_QVInspectorDefSelect();
KTObject* _KTNew_QVInspectorDefRedetect();

// Type 24 lives in its own file.
#include "Common/UserInterface/Inspectors/QVInspectorMidiSend.h"
