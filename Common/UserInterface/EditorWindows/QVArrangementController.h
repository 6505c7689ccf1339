// QVArrangementController: the window controller of the arrangement window.
// All tracks of the document's arrangement lie one below the other in a
// QVArrangementView that fills the window below the shown panes; the window
// has the quantise button and a score-notes button, but no tool box, no
// inspector strip and no pop-ups. The family application and the document
// find arrangement windows by the class name "QVArrangementController".
//
//     QVArrangementController* window = document->openArrangementController();
//     window->orderWindowFront();     // makeWindow builds everything once
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"

class KTButton;
class QVArrangeHorizRulerView;
class QVArrangeVertiRulerView;
class QVArrangementView;

class QVArrangementController : public QVHrmvViewController {
    KT_DECLARE_CLASS(QVArrangementController)
public:
    void releaseObjects() override;
    // "QVToggleShowScoreNotesAction" toggles the tracks' score notes and
    // remembers the choice ("QVArrangementViewShowsScoreNotes"); every other
    // action is the base's.
    void handleAction(KTAction* action) override;
    void makeWindow() override;
    void windowDidClose() override;
    void close() override;
    _KTRect getInspectorFrame() override;
    // Checks the application's score-notes item when the tracks show score notes.
    void updateMenu() override;
    // While panes come and go the arrangement keeps its top in view.
    bool shouldKeepHrmvViewBottomEgde() override { return false; }

    QVArrangementView* getArrangementView();
    KTButton* getScoreNoteButton() const { return _scoreNoteButton; }
    QVArrangeHorizRulerView* getTimeRuler() const { return _timeRuler; }
    QVArrangeVertiRulerView* getTrackRuler() const { return _trackRuler; }

private:
    void detachRulers();

    KTButton* _scoreNoteButton = nullptr;
    QVArrangeHorizRulerView* _timeRuler = nullptr;
    QVArrangeVertiRulerView* _trackRuler = nullptr;
};

KTObject* _KTNew_QVArrangementController();
