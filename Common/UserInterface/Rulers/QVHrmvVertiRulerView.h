// QVHrmvVertiRulerView: the vertical ruler beside a melody view, 30 pixels
// wide. Its tiles repeat only downwards, in step with the pitch grid of the
// document view, and keys typed while it is first responder act on the
// melody view.
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Rulers/QVHrmvRulerView.h"

class QVHrmvVertiRulerView : public QVHrmvRulerView {
    KT_DECLARE_CLASS(QVHrmvVertiRulerView)
public:
    // The document view's answer; false without one.
    bool handleKeyDown(KTString* enteredString, int keyFlags) override;
    // 30.
    float getRulerWidth() override;
    // (0, y).
    _KTPoint adaptTileOffset(_KTPoint point) override;
    _KTPoint adaptContentAncor(_KTPoint point) override;
};

KTObject* _KTNew_QVHrmvVertiRulerView();
