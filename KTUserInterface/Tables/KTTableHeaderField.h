// KTTableHeaderField: the control that draws one header cell of a table:
// the appearance's header background (selected for an integer value of 1)
// and the title at the left, cut to fit. Every new column holds one as its
// header prototype; the table header view fills and draws it column after
// column.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTControl.h"

class KTTableHeaderField : public KTControl {
    KT_DECLARE_CLASS(KTTableHeaderField)
public:
    KTTableHeaderField();
    void drawRect(_KTRect rect) override;
};

KTObject* _KTNew_KTTableHeaderField();
