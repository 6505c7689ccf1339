// QVEditorHorizRulerView: the note editor's time ruler; the time ruler under
// its own class name, for the editors' definitions and subclasses.
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Rulers/QVHrmvHorizRulerView.h"

class QVEditorHorizRulerView : public QVHrmvHorizRulerView {
    KT_DECLARE_CLASS(QVEditorHorizRulerView)
};

KTObject* _KTNew_QVEditorHorizRulerView();
