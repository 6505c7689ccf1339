// The sheets of the instrument panel: set-up, about and agreement.
#include "Orvo/Panel/OVProcessorController.h"

#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Editor/OVEditorView.h"
#include "Orvo/Panel/OVAgreementController.h"
#include "Orvo/Panel/OVInfoPanelController.h"
#include "Orvo/Panel/OVSetupController.h"
#include "Orvo/Panel/OVTabView.h"

namespace {

// Runs the panel's sheets one at a time on its root view and brings the panel back up to date when
// one closes. Each sheet controller is made on first use and kept for the next. The set-up and
// info sheets stop the editor's play cursor before they run, and sheetDidClose starts it again, so
// a sheet that closes by itself has to call sheetDidClose just as stopSheet does.
constexpr int kSheetsEditorTab = 1;

KTRootView* rootViewOfPanel(OVProcessorController* controller)
{
    KTView* view = controller->getView();
    return view ? view->getRootView() : nullptr;
}

} // namespace

void OVProcessorController::setup(KTAction*)
{
    KTRootView* rootView = rootViewOfPanel(this);
    // One sheet at a time: a second would assert in the root view.
    if (!rootView || rootView->getSheetController())
        return;
    if (!_setupController)
        _setupController = KTNewObject<OVSetupController>();
    // Set before each showing, not just on creation, because this call also refreshes the sheet's
    // controls from the current program.
    _setupController->setProcessorController(this);
    if (_tabView && _tabView->getSelectedItemIndex() == kSheetsEditorTab && _hrmvView)
        _hrmvView->_stopPlayCursor();
    rootView->runSheetController(_setupController);
}

OVSetupController* OVProcessorController::getSetupController()
{
    if (!_setupController)
        _setupController = KTNewObject<OVSetupController>();
    // The view is asked for first: setProcessorController refreshes the controls, and that refresh
    // returns early while there is no view.
    _setupController->getView();
    _setupController->setProcessorController(this);
    return _setupController;
}

void OVProcessorController::showInfoPanel(KTAction*)
{
    KTRootView* rootView = rootViewOfPanel(this);
    if (!rootView || rootView->getSheetController())
        return;
    if (!_infoPanelController)
        _infoPanelController = KTNewObject<OVInfoPanelController>();
    _infoPanelController->setProcessorController(this);
    if (_tabView && _tabView->getSelectedItemIndex() == kSheetsEditorTab && _hrmvView)
        _hrmvView->_stopPlayCursor();
    rootView->runSheetController(_infoPanelController);
}

OVAgreementController* OVProcessorController::getAgreementPanel()
{
    if (!_agreementController) {
        _agreementController = KTNewObject<OVAgreementController>();
        _agreementController->setProcessorController(this);
    }
    return _agreementController;
}

void OVProcessorController::showAgreementPanel(OVSoundbank* bank)
{
    OVAgreementController* agreement = getAgreementPanel();
    // The bank is handed over before the sheet test, so the agreement controller has it even when
    // another sheet keeps this one from showing.
    agreement->addSoundBank(bank);
    KTRootView* rootView = rootViewOfPanel(this);
    if (rootView && !rootView->getSheetController() && agreement->hasSoundbanksToAgree())
        rootView->runSheetController(agreement);
}

void OVProcessorController::sheetDidClose(KTViewController*)
{
    // The set-up sheet edits the program's parameter mappings: the panel's
    // rows show them as the sheet left them.
    showParameterMappings(getCurrentProgram(), _targetMatrix, _keyZoneMatrix);
    // The cursor is started only when the editor tab is in front, the same test that guarded
    // stopping it.
    if (_tabView && _tabView->getSelectedItemIndex() == kSheetsEditorTab && _hrmvView)
        _hrmvView->_startPlayCursor();
}

void OVProcessorController::setAppearanceColorName(KTString* name)
{
    if (auto* application = KTCast<OVApplication>(KTApplication::getApplication()))
        application->setAppearanceColorName(name);
}

void OVProcessorController::stopSheet()
{
    KTRootView* rootView = rootViewOfPanel(this);
    KTViewController* sheet = rootView ? rootView->getSheetController() : nullptr;
    if (!sheet)
        return;
    // The root view may hold the last reference to the sheet, which is still passed to
    // sheetDidClose after it has been let go.
    KTRef<KTViewController> keep = KTRef<KTViewController>::retain(sheet);
    rootView->stopSheetController();
    sheetDidClose(sheet);
}
