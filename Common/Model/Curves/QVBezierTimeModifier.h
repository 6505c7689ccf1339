// QVBezierTimeModifier: the time curve of one wave segment. It links the
// time curves of the wave segment's notes, in note order, into one chain
// (melody time x, source time y) and samples that chain into the wave
// segment's reverse time table: for every parameter frame of the recording
// the wave segment covers, the melody time at which that frame sounds. The
// wave segment inverts that table into the time table the resynthesis engine
// plays, so every played note is time-stretched through the table built here.
//
//     modifier->resetForWaveSegment(segment);     // identity over the segment
//     modifier->setupForMelodyNotes(notes);       // link the notes' curves
//     modifier->calcTimeTable(changedNotes, &first, &last);
//
// Threads: main thread only; the reverse time table is held locked during
// calcTimeTable.
#pragma once

#include "Common/Model/Curves/TZBezierCurve.h"

// What the modifier reads of the wave segment that owns it (the wave segment
// implements it).
class QVTimeModifierWaveSegment {
public:
    // N, the number of parameter frames of the segment's tables.
    virtual int getParameterDataSize() = 0;
    // D, the segment's duration in seconds.
    virtual double getDuration() = 0;
    // The source time, in seconds, at which the segment begins in its recording.
    virtual double getTimeOffsetToSourceWave() = 0;
    virtual bool hasDetectedNotes() = 0;
    // Locks the N + 1 doubles of the reverse time table and answers the
    // first, or nil when the table does not exist.
    virtual double* getLockedReverseTimeTable() = 0;
    virtual void unlockReverseTimeTable() = 0;

protected:
    ~QVTimeModifierWaveSegment() = default;
};

// What the modifier reads of each note (the melody note implements it).
class QVTimeModifierNote {
public:
    virtual TZBezierSegment* getBezierSegment() = 0;
    virtual QVTimeModifierWaveSegment* containingWaveSegment() = 0;
    // The neighbours in the wave segment's note list, nil at its ends.
    virtual QVTimeModifierNote* previousNoteInSegment() = 0;
    virtual QVTimeModifierNote* nextNoteInSegment() = 0;
    virtual bool isFirstNoteInSegment() = 0;
    virtual bool isLastNoteInSegment() = 0;

protected:
    ~QVTimeModifierNote() = default;
};

class QVBezierTimeModifier : public TZBezierCurve {
    KT_DECLARE_CLASS(QVBezierTimeModifier)
public:
    // Makes the curve the straight identity from (-D, -D) to (2D, 2D).
    QVBezierTimeModifier* resetForWaveSegment(QVTimeModifierWaveSegment* waveSegment);
    // Links the notes' segments (notes are objects that implement
    // QVTimeModifierNote) in list order; nil for an empty list or notes in no
    // wave segment.
    QVBezierTimeModifier* setupForMelodyNotes(KTList* notes);
    void removeBezierSegments() { removeAllSegments(); }
    // Fills the reverse time table for the notes and their two neighbours (the
    // whole table when the notes reach the segment's first or last note) and
    // reports the first and last index it recomputed.
    void calcTimeTable(KTList* notes, int* outFirst, int* outLast);

    QVTimeModifierWaveSegment* getWaveSegment() const { return _waveSegment; }

private:
    QVTimeModifierWaveSegment* _waveSegment = nullptr;
};

KTObject* _KTNew_QVBezierTimeModifier();
