// The handles of a note's time curve that the time-handle tool drags: the
// curve's start with its back and forward ends (QVEditorNoteTimeHandleRep,
// type 19) and the curve's end with its back end (QVEditorNoteBackHandleRep,
// type 20). Both lengths are drawn on the time scale, so the handles show
// the curve's angle undistorted on screen. A point hits a handle point
// within 4 pixels on both axes.
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/QVNoteDisplayRep.h"

class QVEditorNoteTimeHandleRep : public QVNoteDisplayRep {
    KT_DECLARE_CLASS(QVEditorNoteTimeHandleRep)
public:
    void initObject() override;
    bool shouldKnowHitPosition() override { return true; }
    void draw(_KTRect rect) override;
    void calcRects() override;
    _KTPoint centerLocation() const { return _centerPoint; }
    _KTPoint backHandleLocation() const { return _backHandlePoint; }
    _KTPoint forwardHandleLocation() const { return _forwardHandlePoint; }
    bool centerLocationHitByPoint(_KTPoint point) const;
    // False for the first note of a wave segment, which shows no back handle.
    bool backHandleLocationHitByPoint(_KTPoint point);
    bool forwardHandleLocationHitByPoint(_KTPoint point) const;

private:
    bool showsBackHandle();

    _KTPoint _centerPoint = {0, 0};
    _KTPoint _backHandlePoint = {0, 0};
    _KTPoint _forwardHandlePoint = {0, 0};
};

class QVEditorNoteBackHandleRep : public QVNoteDisplayRep {
    KT_DECLARE_CLASS(QVEditorNoteBackHandleRep)
public:
    void initObject() override;
    bool shouldKnowHitPosition() override { return true; }
    void draw(_KTRect rect) override;
    void calcRects() override;
    _KTPoint centerLocation() const { return _centerPoint; }
    _KTPoint backHandleLocation() const { return _backHandlePoint; }
    bool centerLocationHitByPoint(_KTPoint point) const;
    bool backHandleLocationHitByPoint(_KTPoint point) const;

private:
    _KTPoint _centerPoint = {0, 0};
    _KTPoint _backHandlePoint = {0, 0};
};

// Within 4 pixels on both axes.
bool QVHandlePointHitByPoint(_KTPoint handle, _KTPoint point);

KTObject* _KTNew_QVEditorNoteTimeHandleRep();
KTObject* _KTNew_QVEditorNoteBackHandleRep();
