// QVRhythmNote: a run of consecutive melody notes shown as one rhythmic unit
// (a note group, or one ungrouped note). Its note answers come from its
// notes: times and anchors from the first, the end from the last, the pitch
// from the first non-silent one; it is muted or silent when all its notes are.
// The melody makes them (rhythmNotes) and remakes them when notes or groups
// change; they are never archived.
//
// Threads: main thread only.
#pragma once

#include "Common/Model/Melody/QVNote.h"

class QVRhythmNote : public QVNote {
    KT_DECLARE_CLASS(QVRhythmNote)
public:
    void releaseObjects() override;
    int getItemType() override { return 4; }

    // An autoreleased rhythm note of the notes (consecutive, in melody order).
    static QVRhythmNote* createWithMelodyNotes(KTList* notes);
    KTList* melodyNotes() const { return _notes; }

    // Its first note's.
    QVWaveSegment* containingWaveSegment() override;
    double startInSourceWave() override;
    double endInSourceWave() override;
    double timeAnchorInSourceWave() override;
    double timeAnchorInMelody() override;
    double anchorDistDurationInMelody() override;
    double externalTimeStart() override;
    double externalTimeEnd() override;
    float displayPitchCenter() override;
    float assignedPitchCenter(int snapMode, TZToneScale* scale) override;
    QVMelodyNote* nextNoteInSegment() override;
    QVMelodyNote* previousNoteInMelody() override;
    bool isMuted() override;
    bool isSilence() override;
    bool isSilenceOrNoise() override;
    float getMaximumDisplayAmplitude() override;

private:
    QVMelodyNote* first() const;
    QVMelodyNote* last() const;
    QVMelodyNote* firstVoiced() const;

    KTList* _notes = nullptr;
};

KTObject* _KTNew_QVRhythmNote();
