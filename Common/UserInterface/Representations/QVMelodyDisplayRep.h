// QVMelodyDisplayRep: the base of every representation of a melody (the note
// editor's, the arrangement's, the score's, the instrument's). It shows type
// 1 until a subclass sets its own.
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/TZDisplayRep.h"

class QVMelodyDisplayRep : public TZDisplayRep {
    KT_DECLARE_CLASS(QVMelodyDisplayRep)
public:
    void initObject() override;
};

KTObject* _KTNew_QVMelodyDisplayRep();
