// The export panel singleton and its exporting flag.
#include "Common/UserInterface/ImportExport/QVExportPanel.h"

KT_IMPLEMENT_CLASS(QVExportPanel, KTObject)

QVExportPanel* QVExportPanel::exportPanel()
{
    static QVExportPanel* panel = KTNewObject<QVExportPanel>();
    return panel;
}
