// The registered host of the shared progress panel.
#include "Common/Model/Arrangement/QVProgressPanelHost.h"

namespace {
QVProgressPanelHost* installedProgressPanelHost = nullptr;
} // namespace

void QVProgressPanelHost::setHost(QVProgressPanelHost* host) { installedProgressPanelHost = host; }

QVProgressPanelHost* QVProgressPanelHost::getHost() { return installedProgressPanelHost; }
