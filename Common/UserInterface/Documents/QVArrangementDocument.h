// QVArrangementDocument: the family editor's document, one QVArrangement
// with its window controllers. It makes the arrangement (with its undo
// manager and the new document's empty tracks) when it is made, keeps the
// switch that lets notes follow tempo edits in the editors, and passes on
// that the arrangement's time map changed.
//
//     KTRef<QVArrangementDocument> document = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
//     document->getArrangement()->getTrackAtIndex(0);       // one of 8 empty tracks
//     document->setNoteAdaptionToTempoActive(true);         // "Autostretch"
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Documents/KTDocument.h"

class QVArrangement;

class QVArrangementDocument : public KTDocument {
    KT_DECLARE_CLASS(QVArrangementDocument)
public:
    // The empty tracks of a new arrangement when no family application says otherwise.
    static constexpr int kDefaultNumberOfTracks = 8;

    void initObject() override;
    void releaseObjects() override;
    // Disposes the tracks' melodies and the undo manager: the arrangement's
    // undo steps hold its notes.
    void willRemoveFromApplication() override;
    // The arrangement's; none without one.
    KTUndoManager* getUndoManager() override;

    virtual QVArrangement* getArrangement();
    // The arrangement is told with state 1 while a mouse drag or a timer
    // event is being handled (a change in progress), else 0.
    virtual void arrangementTimeScaleChanged();
    virtual bool isNoteAdaptionToTempoActive();

    // Posts "QVNoteAdaptionToTempoActiveChangedNotification" every time.
    void setNoteAdaptionToTempoActive(bool flag);
    void setIsStartupDocument(bool flag) { _isStartupDocument = flag; }
    bool isStartupDocument() const { return _isStartupDocument; }

private:
    QVArrangement* _arrangement = nullptr;
    bool _isStartupDocument = false;
    bool _noteAdaptionToTempoActive = false;
};

KTObject* _KTNew_QVArrangementDocument();
