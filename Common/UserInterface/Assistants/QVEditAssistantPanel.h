// QVEditAssistantPanel: the base of the modal edit assistants, small panels
// that apply one kind of note edit to a melody view while the user adjusts
// their controls. Every adjustment takes the panel's previous application
// back and applies again, so at most one application is on the undo stack at
// any moment; OK keeps it as one step named after the panel, Cancel takes it
// back and leaves nothing to redo.
//
//     QVCorrectPitchPanel::getCorrectPitchPanel()->runModalWithHrmvView(view, false);
//     QVCorrectPitchPanel::getCorrectPitchPanel()->applyToHrmvView(view);   // again, no panel
//
// A subclass loads its definition in makeView, names itself in
// getWindowTitle and edits the affected notes in apply.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Controllers/KTViewController.h"

class KTList;
class KTUndoManager;
class QVHrmvView;

class KTFont;

class QVEditAssistantPanel : public KTViewController {
    KT_DECLARE_CLASS(QVEditAssistantPanel)
public:
    void initObject() override;
    void releaseObjects() override;
    // "performOK", "performCancel" and the transport actions.
    void handleAction(KTAction* action) override;
    // The transport actions stay enabled while the panel runs.
    bool validateActionName(KTString* name) override;

    //==============================================================================
    // What the assistants answer (in this order of slots)

    // Applies once at opening and answers when the modal run ends: 1 for OK
    // or all notes, 2 for the selected notes, -1 for Cancel.
    virtual void runModalWithHrmvView(QVHrmvView* view, bool asSheet);
    // The last settings once more, without a panel and without naming a
    // step; runs the panel instead when it was never opened.
    virtual void applyToHrmvView(QVHrmvView* view);
    virtual void stopModalWithResult(int result);
    // Raises "KTNotImplementedException" here.
    virtual KTString* getWindowTitle();
    virtual void update();
    virtual void apply();
    // Takes back the applications still counted, applies, closes one named step.
    virtual void applyInRealtime();

    // The selected notes of the melody view, or all notes of its current
    // melody without a selection; empty without a melody view.
    KTList* getEffectedNotes();
    void willApplyInRealtime();
    void didApplyInRealtime();

    QVHrmvView* getHrmvView() const { return _hrmvView; }
    bool isApplyingInRealtime() const { return _realtime; }
    int getAppliedCount() const { return _appliedCount; }
    bool runsAsSheet() const { return _asSheet; }
    // The result the last modal run ended with.
    int getLastModalResult() const { return _lastResult; }

protected:
    // The labels' font: the appearance's large font, or the system font at height 24.
    static KTFont* getLabelFont();
    // Loads the panel's definition on first use only.
    void makeViewIfNeeded();
    bool hasMadeView() const { return _hasMadeView; }
    // The undo manager of the melody view's arrangement, or none.
    KTUndoManager* getUndoManager();
    // Every application still counted is taken back and cannot be redone.
    void cancelApplications();
    // Whether the current event lets a control change apply: a mouse-up or
    // a wheel turn, not a drag.
    static bool currentEventApplies();

private:
    bool _realtime = false;
    int _appliedCount = 0;
    QVHrmvView* _hrmvView = nullptr;
    bool _asSheet = false;
    bool _hasMadeView = false;
    int _lastResult = 0;
};

KTObject* _KTNew_QVEditAssistantPanel();
