// QVDefEditorController: the window controller of the definition editor, in
// which the user checks and corrects the analysis (the melody definition) of
// one sound file. It shows a QVDefEditorView with the rulers and a score-note
// strip that is always there, the quantise button (without "Autostretch"),
// the tool box with its inspectors and the play-algorithm pane; it has no
// melody selector, no played-tracks pop-up, no score-note button and no
// MIDI-send pane. Everything else is the note editor's.
//
//     document->makeWindowControllers();           // a QVDefArrangementDocument makes one
//     editor->setEditedMelody(firstMelody, nullptr);
//     editor->saveQVD();                          // writes the analysis file
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/EditorWindows/QVEditorController.h"

class QVDefEditorView;
class QVMelody;
class QVScoreNoteView;

class QVDefEditorController : public QVEditorController {
    KT_DECLARE_CLASS(QVDefEditorController)
public:
    // Lets go of the strip and leaves the notification center.
    void releaseObjects() override;
    // "QVToggleShowMidiIOAction" is never enabled here.
    bool validateActionName(KTString* name) override;
    // 900 × 450 at (100, 100), the definition view, the strip and the panes.
    void makeWindow() override;
    // Tells the application, which may offer the next definition of a series.
    void windowDidClose() override;
    _KTRect getInspectorFrame() override;
    void showMelodySelectorAndPlayedTracksPopup(bool show) override;
    // "<melody>.qvd", or "Edit Definition" for a melody without a name.
    void takeWindowTitleFromFilePath(KTFilePath* path) override;

    // Hands both melodies to the definition view.
    void setEditedMelody(QVMelody* edited, QVMelody* melody);
    // The definition view writes the edited definition back and saves it.
    void saveQVD();

    QVScoreNoteView* getDefinitionScoreNoteView() const { return _definitionScoreNoteView; }

private:
    QVDefEditorView* getDefEditorView();

    QVScoreNoteView* _definitionScoreNoteView = nullptr;
};

KTObject* _KTNew_QVDefEditorController();
