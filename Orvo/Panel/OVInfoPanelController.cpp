// The about sheet: version label and web links.
#include "Orvo/Panel/OVInfoPanelController.h"

#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTFoundation/Files/KTURL.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Application/KTWorkspace.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "Orvo/Panel/OVProcessorController.h"

// Shows the about sheet and opens the web pages its buttons lead to. makeView loads the view and
// then fills the label with text built from the plug-in kind that the processor controller's audio
// processor reports. closeSheet takes the sheet down and afterwards tells the processor
// controller. That controller is retained here, so whoever retains this sheet in turn has to pass
// null to setProcessorController to break the cycle.
KT_IMPLEMENT_CLASS_WITH_SETUP(OVInfoPanelController, KTViewController, OVInfoPanelController::setUpClassDescription)

KT_IMPLEMENT_METHOD_TABLE(OVInfoPanelController, KTViewController,
    KT_SETTER(OVInfoPanelController, "closeSheet", "KTAction *", closeSheet),
    KT_SETTER(OVInfoPanelController, "openDunmarrowWebSite", "KTAction *", openDunmarrowWebSite),
    KT_SETTER(OVInfoPanelController, "openBrevantWebSite", "KTAction *", openBrevantWebSite))

namespace {
constexpr const char* kDunmarrowWebAddress = "https://www.dunmarrow.com/zephra";
constexpr const char* kBrevantWebAddress = "https://www.brevant.com";
} // namespace

void OVInfoPanelController::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, OVInfoPanelController, _label, "KTLabel", false)->setSourceOwnsDestination(false);
}

void OVInfoPanelController::releaseObjects()
{
    KTReleaseAndClear(_label);
    KTReleaseAndClear(_processorController);
    KTViewController::releaseObjects();
}

void OVInfoPanelController::makeView()
{
    // Loading connects _label, so the text can only be set afterwards; a view without a label is
    // accepted.
    loadViewWithName(KTSTR("OVInfoPanel"));
    if (_label)
        _label->setTitle(getLabelText());
}

void OVInfoPanelController::setProcessorController(OVProcessorController* controller)
{
    if (controller != _processorController)
        KTAssign(_processorController, controller);
}

const char* OVInfoPanelController::getPlugInFormatSuffixForKind(int kind)
{
    // Kind 3 has no case and gives the empty suffix, as does a number outside 0 to 4.
    switch (kind) {
    case 0: return "VST";
    case 1: return "AU";
    case 2: return "DXi2";
    case 4: return "RTAS";
    default: return "";
    }
}

KTString* OVInfoPanelController::getLabelText()
{
    // Each link may be missing: no controller, no processor, or a processor without a plug-in
    // description. In those cases the suffix stays empty.
    KTAudioProcessor* processor = _processorController ? _processorController->getAudioProcessor() : nullptr;
    KTAudioPlugInDescription* description = processor ? processor->getPlugInDescription() : nullptr;
    const char* suffix = description ? getPlugInFormatSuffixForKind(int(description->getKind())) : "";
    return KTString::createWithFormat("ZEPHRA INSTRUMENTS %s %s%s%s", suffix, "1.5", ".", "1.2");
}

void OVInfoPanelController::openWebSite(KTString* url)
{
    if (url)
        KTWorkspace::getWorkspace()->openURL(KTURL::createWithStringValue(url));
}

void OVInfoPanelController::closeSheet(KTAction*)
{
    // Goes on only while this controller is the root view's current sheet, so a second close, or
    // one without a window, does nothing.
    KTRootView* rootView = getView() ? getView()->getRootView() : nullptr;
    if (!rootView || rootView->getSheetController() != this)
        return;
    // Held locally because stopping the sheet can lead to _processorController being cleared, and
    // the controller is still called afterwards.
    KTRef<OVProcessorController> controller = KTRef<OVProcessorController>::retain(_processorController);
    // The root view lets go of its sheet: this controller lives until the event ends.
    retain();
    autorelease();
    // The sheet is stopped before the controller hears of it, so sheetDidClose runs with the sheet
    // already taken down.
    rootView->stopSheetController();
    if (controller)
        controller->sheetDidClose(this);
}

void OVInfoPanelController::openDunmarrowWebSite(KTAction*) { openWebSite(KTSTR(kDunmarrowWebAddress)); }

void OVInfoPanelController::openBrevantWebSite(KTAction*) { openWebSite(KTSTR(kBrevantWebAddress)); }
