// QVSharedProgressPanelHost: the model's progress panel host over the
// framework's shared progress panel. The family application installs the
// one instance while it lives.
//
//     QVProgressPanelHost::setHost(QVSharedProgressPanelHost::si());
//
// Threads: main thread only.
#pragma once

#include "Common/Model/Arrangement/QVProgressPanelHost.h"

class QVSharedProgressPanelHost : public QVProgressPanelHost {
public:
    static QVSharedProgressPanelHost* si();

    void openProgressPanel(KTString* title, KTString* text, float progress, bool cancelEnabled) override;
    void closeProgressPanel(double delay) override;
};
