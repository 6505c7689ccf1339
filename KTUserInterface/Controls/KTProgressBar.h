// KTProgressBar: shows its float value, a fraction from 0 (empty) to 1
// (full), as a bar drawn by the appearance (control type 8). The bar is drawn
// enabled even while the control is disabled; values outside 0 to 1 reach
// the appearance as they are. The indeterminate flag is kept for callers and
// does not change the look.
//
//     KTRef<KTProgressBar> bar = KTRef<KTProgressBar>::adopt(KTNewObject<KTProgressBar>());
//     bar->setFrame(KTMakeRect(24, 272, 202, 12));
//     bar->setFloatValue(0.5f);
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTControl.h"

class KTProgressBar : public KTControl {
    KT_DECLARE_CLASS(KTProgressBar)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void drawRect(_KTRect rect) override;
    // The appearance's answer for the bar's type and bounds.
    bool isOpaque() override;
    // Redisplays.
    void setIndetermined(bool flag);
    bool isIndetermined() const { return _isIndetermined; }

private:
    bool _isIndetermined = false;
};

KTObject* _KTNew_KTProgressBar();
