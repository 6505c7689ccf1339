// QVNote: the base of the two note classes, with the note queries that
// representations draw from. A QVMelodyNote answers them from its own values;
// a QVRhythmNote from the run of melody notes it stands for.
//
// Source times are seconds of the recording the note was cut from; melody
// times are seconds on the melody's time line (the song time of the
// arrangement).
//
// Threads: main thread only.
#pragma once

#include "Common/Model/Melody/TZDisplayedItem.h"

class QVWaveSegment;
class QVMelodyNote;
class TZToneScale;

class QVNote : public TZDisplayedItem {
    KT_DECLARE_CLASS(QVNote)
public:
    static constexpr int kClassVersion = 1;

    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    int getItemType() override { return 2; }

    // The wave segment the note is played from; none while the note belongs
    // to no segment.
    virtual QVWaveSegment* containingWaveSegment() { return nullptr; }

    virtual double startInSourceWave() { return 0; }
    virtual double endInSourceWave() { return 0; }
    virtual double durationInSourceWave() { return endInSourceWave() - startInSourceWave(); }
    virtual double timeAnchorInSourceWave() { return 0; }

    virtual double timeAnchorInMelody() { return 0; }
    virtual double anchorDistDurationInMelody() { return 0; }
    virtual double externalTimeStart() { return 0; }
    virtual double externalTimeEnd() { return 0; }

    // Cents at which the note is drawn.
    virtual float displayPitchCenter() { return 0; }
    // Cents of the pitch the note snaps to for a snap mode.
    virtual float assignedPitchCenter(int snapMode, TZToneScale* scale) { return 0; }

    virtual QVMelodyNote* nextNoteInSegment() { return nullptr; }
    virtual QVMelodyNote* previousNoteInMelody() { return nullptr; }

    virtual bool isMuted() { return false; }
    virtual bool isSilence() { return false; }
    virtual bool isSilenceOrNoise() { return false; }
    // Peak energy times the amplitude factor.
    virtual float getMaximumDisplayAmplitude() { return 0; }

    // Every representation of a note is a note representation.
    void invalidatePitchCurve();
    void invalidateEnvelope();
};

KTObject* _KTNew_QVNote();
