// QVInsertTrackController: the modal Insert Tracks dialog, which adds empty
// tracks to an arrangement at its start, before or after a selected track,
// or at its end. One shared instance, made on first use and kept; its
// window keeps the last count and position between runs.
//
//     QVInsertTrackController::getInsertTrackController()->runForArrangementAndSelectedTrack(arrangement, track);
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTControlMatrix;
class KTStorage;
class KTTextField;
class QVArrangement;
class QVTrack;

class QVInsertTrackController : public KTWindowController {
    KT_DECLARE_CLASS(QVInsertTrackController)
public:
    // The chosen cell's index, as the arrangement's addTracks reads it.
    enum Position { AtStart = 0, BeforeSelectedTrack = 1, AfterSelectedTrack = 2, AtEnd = 3 };

    static void setUpClassDescription(KTClassDescription* d);
    static QVInsertTrackController* getInsertTrackController();

    void releaseObjects() override;
    // The window of the definition "QVInsertTrackPanel", titled "Insert Tracks", centred.
    void makeWindow() override;
    void handleAction(KTAction* action) override;
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;

    // 0 after OK, which has inserted the tracks as one named undo step; 1
    // after Cancel. Either may be none.
    int runForArrangementAndSelectedTrack(QVArrangement* arrangement, QVTrack* selectedTrack);
    // Close the window and end the modal run with 0 and 1.
    void performOK(KTAction* action);
    void performCancel(KTAction* action);

    KTTextField* getNumberField() const { return _numberField; }
    KTControlMatrix* getPositionMatrix() const { return _positionMatrix; }

private:
    void endRun(int result);

    KTTextField* _numberField = nullptr;
    KTControlMatrix* _positionMatrix = nullptr;
    QVArrangement* _arrangement = nullptr;
    QVTrack* _selectedTrack = nullptr;
};

KTObject* _KTNew_QVInsertTrackController();
