// QVNoteDisplayRep: the base of every representation of a note. A note of
// the model forwards its invalidatePitchCurve and invalidateEnvelope to each
// of its representations, so every representation of a note derives from
// this class; concrete ones drop what they derived from the curve or the
// envelope and invalidate themselves. It shows type 6 until a subclass sets
// its own.
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/TZDisplayRep.h"

class QVNoteDisplayRep : public TZDisplayRep {
    KT_DECLARE_CLASS(QVNoteDisplayRep)
public:
    void initObject() override;
    // Nothing here.
    void invalidatePitchCurve() override;
    void invalidateEnvelope() override;
};

KTObject* _KTNew_QVNoteDisplayRep();
