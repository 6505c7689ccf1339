// OVInfoPanelController: the about sheet of the instrument panel: a label
// with the product line, the plug-in format (none in the stand-alone
// program) and the version, and two buttons that open the web sites of the
// firm the instrument is made for and of the engine's maker.
//
//     controller->showInfoPanel(nullptr);    // made on first use, run as a sheet
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTUserInterface/Controllers/KTViewController.h"

class KTAction;
class KTLabel;
class OVProcessorController;

class OVInfoPanelController : public KTViewController {
    KT_DECLARE_CLASS(OVInfoPanelController)
    KT_DECLARE_METHOD_TABLE()
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    // "OVInfoPanel", then the label's text.
    void makeView() override;

    // Retained.
    void setProcessorController(OVProcessorController* controller);
    OVProcessorController* getProcessorController() const { return _processorController; }
    KTLabel* getLabel() const { return _label; }
    // "ZEPHRA INSTRUMENTS <format> 1.5.1.2"; the format is empty without a
    // plug-in description, so the stand-alone label has two blanks.
    KTString* getLabelText();
    // The suffix of a plug-in kind: 0 "VST", 1 "AU", 2 "DXi2", 4 "RTAS", else "".
    static const char* getPlugInFormatSuffixForKind(int kind);

    // With the desktop's default application; the workspace lets only web
    // and mail addresses through.
    void openWebSite(KTString* url);

    // Stops the sheet and tells the panel.
    void closeSheet(KTAction* action);
    void openDunmarrowWebSite(KTAction* action);
    void openBrevantWebSite(KTAction* action);

private:
    KTLabel* _label = nullptr;
    OVProcessorController* _processorController = nullptr;
};

KTObject* _KTNew_OVInfoPanelController();
