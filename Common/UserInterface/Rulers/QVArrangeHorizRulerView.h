// QVArrangeHorizRulerView: the arrangement window's time ruler. It behaves
// exactly like the melody views' time ruler; the arrangement window makes
// it by this name.
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Rulers/QVHrmvHorizRulerView.h"

class QVArrangeHorizRulerView : public QVHrmvHorizRulerView {
    KT_DECLARE_CLASS(QVArrangeHorizRulerView)
public:
    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override;
};

KTObject* _KTNew_QVArrangeHorizRulerView();
