// QVEditorController: the window controller of a note-editor window. It
// shows one melody of its document's arrangement at a time in a QVEditorView,
// with the time and pitch rulers, an optional score-note strip below the
// editor, the quantise and scale-snap buttons, the tool box with the current
// tool's inspector, and two pop-ups on the inspector line: the melody
// selector, which chooses the edited melody, and the played-tracks pop-up,
// which chooses what sounds with it. The family application and the
// document find note-editor windows by the class name "QVEditorController".
//
//     KTViewController* editor = document->makeWindowController(KTSTR("QVEditorController"));
//     editor->orderWindowFront();    // makeWindow builds everything once
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"

class KTButton;
class KTFilePath;
class KTPopUpButton;
class QVEditorHorizRulerView;
class QVEditorView;
class QVScoreNoteView;

class QVEditorController : public QVHrmvViewController {
    KT_DECLARE_CLASS(QVEditorController)
public:
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    void makeWindow() override;
    // Detaches the strip, the pop-ups, the button and the time ruler first.
    void close() override;
    _KTRect getInspectorFrame() override;
    // Nothing without an arrangement; a full update rebuilds the melody
    // selector and the title.
    void updateControls(bool full) override;
    void updateMenu() override;
    void showMelodySelectorAndPlayedTracksPopup(bool show) override;
    void _controllerSetupDidChange() override;
    // Keeps the inspector area 4 pixels left of the played-tracks pop-up.
    float getRightInspectorMargin() override;

    //==============================================================================
    // What the note editor adds (in this order of slots)

    // "<document> - <melody>", or the document's name alone.
    virtual void takeWindowTitleFromFilePath(KTFilePath* path);
    // The selector 12 pixels from the right edge, the played-tracks pop-up 8
    // pixels left of it, both on the inspector area's line.
    virtual void _updateMelodySelectorAndPlayedTracksPopupGeometry();

    //==============================================================================
    // The score-note strip

    // A new autoreleased strip, 65 pixels high, below the editor, scrolling
    // across with it.
    static QVScoreNoteView* createScoreNoteViewForEditiorView(QVEditorView* editorView);
    QVScoreNoteView* createScoreNoteView();
    void removeScoreNoteView();
    bool showsScoreNotes() const { return _scoreNoteView != nullptr; }

    // Hands melodies to the editor view.
    void addMelodies(KTList* melodies);

    KTPopUpButton* getMelodySelector() const { return _melodySelector; }
    KTPopUpButton* getPlayedTracksPopUp() const { return _playedTracksPopUp; }
    KTButton* getScoreNoteButton() const { return _scoreNoteButton; }
    QVEditorHorizRulerView* getTimeRuler() const { return _timeRuler; }
    KTList* getMelodyTitles() const { return _melodyTitles; }

private:
    QVEditorView* getEditorView();
    void choosePlayedTracks(int mode);

    QVScoreNoteView* _scoreNoteView = nullptr;
    KTPopUpButton* _melodySelector = nullptr;
    KTPopUpButton* _playedTracksPopUp = nullptr;
    KTButton* _scoreNoteButton = nullptr;
    KTList* _melodyTitles = nullptr;
    QVEditorHorizRulerView* _timeRuler = nullptr;
};

KTObject* _KTNew_QVEditorController();
