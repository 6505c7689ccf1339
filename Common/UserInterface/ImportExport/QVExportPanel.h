// QVExportPanel: the panel that exports arrangements as sound files. This
// class holds what the resynthesis engine asks of it so far: the singleton
// and whether an export renders now (the processors then render in best
// quality). The export's rendering raises the flag for its duration.
//
//     QVExportPanel::exportPanel()->setExporting(true);   // the export starts
//     if (QVExportPanel::exportPanel()->isExporting()) ...
//
// Threads: the singleton is made on the main thread; isExporting from any
// thread, the audio thread included (an atomic flag).
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <atomic>

class QVExportPanel : public KTObject {
    KT_DECLARE_CLASS(QVExportPanel)
public:
    // The panel, made on first use and kept for the life of the program.
    static QVExportPanel* exportPanel();

    bool isExporting() const noexcept { return _isExporting.load(std::memory_order_acquire); }
    void setExporting(bool flag) noexcept { _isExporting.store(flag, std::memory_order_release); }

private:
    std::atomic<bool> _isExporting{false};
};

KTObject* _KTNew_QVExportPanel();
