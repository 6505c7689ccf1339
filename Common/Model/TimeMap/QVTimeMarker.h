// QVTimeMarker: a titled range on the time line (a verse, a chorus, a cue).
// The range is stored in seconds or in quanta, as the base says; the other
// form is derived through the time track, so a quanta-based marker follows
// tempo changes and a seconds-based one stays where it is.
//
//     QVTimeMarker* marker = KTNewObject<QVTimeMarker>();
//     marker->setSmartTitle(nullptr);        // "Marker", "Marker 1", ...
//     track->addTimeMarker(marker);
//     marker->setStartTime(2.0);            // stored as 12288 quanta at 4/4, 120
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Runtime/KTMethodTable.h"

#include <cstdint>

class QVTimeTrack;

enum QVTimeMarkerBase : int32_t { QVTimeMarkerBaseSeconds = 0, QVTimeMarkerBaseQuanta = 1 };

class QVTimeMarker : public KTModelObject {
    KT_DECLARE_CLASS(QVTimeMarker)
    KT_DECLARE_METHOD_TABLE()
public:
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;

    bool hasSuperobject() override { return true; }
    bool hasSubobjects() override { return false; }
    KTModelObject* getSuperobject() override;

    static KTModelObjectChangeKind* timeMarkerDidChangeKind();

    QVTimeTrack* getTimeTrack() const { return _timeTrack; }
    // Plain store; the time track sets itself.
    void _setTimeTrack(QVTimeTrack* timeTrack) { _timeTrack = timeTrack; }

    KTString* getTitle() const { return _title; }
    QVTimeMarkerBase getBase() const { return _base; }
    // Conversions to the other base need the time track: without one they
    // raise the assertion exception and change nothing.
    double getStartTime();
    double getEndTime();
    int getStartQuanta();
    int getEndQuanta();

    void setTitle(KTString* title) { _setTitle(title); }
    // The first of t, "t 1", "t 2", ... that no other marker of the track
    // carries; an empty title becomes "Marker".
    void setSmartTitle(KTString* title);
    void setStartTime(double time);
    void setEndTime(double time);
    void setStartQuanta(int quanta);
    void setEndQuanta(int quanta);
    // Converts nothing: the fields of the new base must already hold the range.
    void setBase(QVTimeMarkerBase base) { _setBase(base); }

    //==============================================================================
    // Undoable primitives

    void _setTitle(KTString* title);
    void _setStartTime(double time);
    void _setEndTime(double time);
    void _setStartQuanta(int quanta);
    void _setEndQuanta(int quanta);
    void _setBase(QVTimeMarkerBase base);

private:
    QVTimeTrack* requireTimeTrack();

    QVTimeTrack* _timeTrack = nullptr;
    KTString* _title = nullptr;
    double _startTime = 0;
    double _endTime = 0;
    int32_t _startQuanta = 0;
    int32_t _endQuanta = 0;
    QVTimeMarkerBase _base = QVTimeMarkerBaseQuanta;
};

KTObject* _KTNew_QVTimeMarker();
