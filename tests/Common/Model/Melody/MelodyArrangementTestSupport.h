// A melody of a wave segment on a track of a new arrangement that has an
// undo manager: the arrangement's time map and undo reach its notes. The
// test's end disposes the tracks.
#pragma once

#include "../Resynthesis/WaveSegmentTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"

class MelodyArrangementTest : public WaveSegmentTest {
protected:
    void TearDown() override
    {
        if (arrangement)
            arrangement->disposeTracks();
        arrangement = KTRef<QVArrangement>();
        WaveSegmentTest::TearDown();
    }

    // The melody of a segment of the wave, on a track of a new arrangement.
    QVMelody* melodyInArrangement(QVSourceWave* wave)
    {
        QVMelody* melody = makeSegmentInMelody(wave)->getMelody();
        arrangement = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
        arrangement->createUndoManager();
        KTRef<QVTrack> track = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
        track->setMelody(melody);
        arrangement->insertTrackAtIndex(track.get(), 0);
        return melody;
    }

    KTRef<QVArrangement> arrangement;
};
