// QVDefEditorView: the note editor turned into the editor of a sound file's
// melody definition, the analysis kept beside the sound file (notes with
// their separations and pitches, tone scale and key, the time map with the
// beats of the recording, the play algorithm). The user corrects pitch
// detection and note separation, defines score time and beat assignment,
// pitch assignment and pitch transitions; closing the window, or the
// window's save command (saveQVD), writes the corrected analysis back
// through the source-wave pool.
//
//     QVDefEditorView* editor = KTNewObject<QVDefEditorView>();
//     controller->setHrmvView(editor);       // in the definition-editor window
//     editor->setEditedMelody(melody);       // the arrangement takes its scale and time map
//     ...
//     editor->saveQVD();                     // the window's save command
//
// While a definition is edited the hosting arrangement carries the source
// wave's tone scale (the editor's own scale is that very object) and time
// map; in the score tools (38, 39) the arrangement shows an equal-tempo map
// and the real one waits in getSavedTimeTrack().
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/MelodyViews/QVEditorView.h"

class KTUndoManager;
class QVSourceWave;
class QVTimeTrack;

class QVDefEditorView : public QVEditorView {
    KT_DECLARE_CLASS(QVDefEditorView)
public:
    QVDefEditorView();
    void initObject() override;
    // Also leaves the default notification center.
    void releaseObjects() override;

    //==============================================================================
    // The note editor's part, as the definition editor answers it

    // The nine note-type actions (select tool only); the rest to the note editor.
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    int getRepresentationViewType() override { return 3; }
    TZToneScale* getCurrentToneScale() override;
    KTList* getInvalidActionsNames() override;
    // Asks to save a changed definition, then the note editor's.
    void windowWillClose() override;
    bool verticalRulerReflectsScaleSnapState() override { return _toolMode == QVEditPitchAssignmentTool; }
    void setInspectorForCurrentTool() override;
    // Types 16, 17, 18, 20, 21, 22 and 23; the definition select inspector
    // (15) for every other number.
    QVInspector* createInspectorForType(int type) override;
    void handleInspectorAction(KTAction* action, float value, KTList* list) override;
    // Outside tool 35 switches to it; in tool 35 false goes back to select.
    void setTempoEditingByMovingBackgroundEnabled(bool enabled) override;
    void _updateSubrepTypes() override;
    void _setupToolBox() override;
    void _resetToolModeProperties(TZDisplayRep* rep, int previousTool, int newTool, int previousTool2) override;
    void _updateToolModeProperties(int newTool, int previousTool, int newTool2, int previousTool2) override;
    // (1, s, s).
    void _setColorWithSaturation(KTGraphicsContext* context, float saturation) override;
    bool shouldChangeToolModeDependingOnRepresentationHitPosition() override { return _toolMode == QVSelectTool; }
    // In the select tool: 7 in the middle band of a tonal note, 3 elsewhere
    // on the hit representation, 0 outside it.
    int getActualUsedToolMode(int toolMode, TZDisplayRep* rep, _KTPoint point, int keyFlags) override;
    bool isKeyDisplayedAsBlackKey(int key) override;
    bool wantsToShowPitchCurve() override { return true; }
    // One undo step on the defined melody against the real time map.
    void offsetScoreNotePositionBy(QVMelodyNote* note, int quanta) override;
    void processNotesAfterSeparationChange(KTList* notes) override;

    //==============================================================================
    // The definition

    void setEditedMelody(QVMelody* melody);
    QVMelody* getEditedMelody() const { return _definedMelody; }
    QVSourceWave* getEditedSourceWave() const { return _definedSourceWave; }
    QVTimeTrack* getSavedTimeTrack() const { return _savedTimeTrack; }
    float getDiatonicAssignSnapRange() const { return _diatonicAssignSnapRange; }
    int getRedistributionDirection() const { return _redistributionDirection; }
    bool isDefinitionChanged() const { return _definitionChanged; }
    // The arrangement's time map.
    QVTimeTrack* getCurrentTimeTrack();
    // A change outside the undo history.
    void setNotesHaveTonalMeaning(bool flag);
    // The defined melody's undo manager while a melody is shown, else none.
    KTUndoManager* getUndoManager();
    bool hasChanges();
    // Writes the definition while the window stays open (only when there is
    // something to write); the undo history is cleared after a good write.
    void saveQVD();

private:
    // The note types of the selected notes (from the last to the first).
    void setSelectedNotesToNoteType(int type);
    // The score tools' equal-tempo display, entered and left keeping the
    // quanta at the centre of the view.
    void enterScoreTimeDisplay();
    void leaveScoreTimeDisplay();
    // Puts q at the horizontal centre of the view.
    void scrollQuantaToCenter(int quanta);
    int quantaAtCenter();
    // Play tempo and pitch factors further than 0.0001 from 1 back to 1;
    // answers whether any was reset and what they were.
    bool resetGlobalFactors(double* tempo, float* pitch);
    // The source wave takes the arrangement's scale and time map, the play
    // algorithm and the edited notes, and is written; a failed write is
    // alerted. False when it failed.
    bool writeDefinition(bool dropsEditedNotes);
    void showAlert(const char* title, KTString* message);
    float snapCents() const { return 50 * _diatonicAssignSnapRange; }
    void nameUndoStep(const char* name);
    void toneScaleDisplayChanged();
    void invalidateAssignmentsAndInspectors();

    QVMelody* _definedMelody = nullptr;
    QVSourceWave* _definedSourceWave = nullptr;
    QVTimeTrack* _savedTimeTrack = nullptr;
    bool _definitionChanged = false;
    int _redistributionDirection = 1;
    float _diatonicAssignSnapRange = 0.4f;
};

KTObject* _KTNew_QVDefEditorView();
