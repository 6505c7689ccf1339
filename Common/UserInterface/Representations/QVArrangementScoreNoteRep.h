// QVArrangementScoreNoteRep: one note of an arrangement track as notation on
// a staff at the bottom of the track's band. Each note draws the staff from
// itself to the next note of the score (100 pixels before the first and after
// the last), so consecutive notes draw an unbroken staff; a selected melody's
// staff has a light red rim.
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/QVScoreNoteRep.h"

class QVArrangementMelodyRep;

class QVArrangementScoreNoteRep : public QVScoreNoteRep {
    KT_DECLARE_CLASS(QVArrangementScoreNoteRep)
public:
    void initObject() override;
    void draw(_KTRect rect) override;
    void calcRects() override;

private:
    QVArrangementMelodyRep* getMelodyRep();
};

KTObject* _KTNew_QVArrangementScoreNoteRep();
