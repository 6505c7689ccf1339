#include "KTAudio/UserInterface/Processors/KTAudioProcessorPanel.h"

#include "KTAudio/PlugIns/KTAppleAudioComponent.h"
#include "KTAudio/PlugIns/KTAudioVSTPlugIn.h"
#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTView.h"
#include "KTUserInterface/Windows/KTWindow.h"

KT_IMPLEMENT_CLASS(KTAudioProcessorPanel, KTWindowController)

namespace {

constexpr double kUpdateInterval = 0.05;

// The open panels by processor; made by the first open.
KTDictionary* gPanels = nullptr;

const char* descriptionOf(KTAudioProcessor* processor)
{
    KTString* description = processor ? processor->getObjectDescription() : nullptr;
    return description ? description->getCString() : "";
}

} // namespace

void KTAudioProcessorPanelUpdateUI(void* panel)
{
    static_cast<KTAudioProcessorPanel*>(panel)->idle();
}

void KTAudioProcessorPanel::releaseObjects()
{
    if (_controller)
        uninstallController();
    KTReleaseAndClear(_audioProcessor);
    KTWindowController::releaseObjects();
}

//==============================================================================
// The registry of open panels

void KTAudioProcessorPanel::openPanelForAudioProcessor(KTAudioProcessor* processor)
{
    KTAssert(processor);
    if (!gPanels)
        gPanels = KTNewObject<KTDictionary>();
    if (KTAudioProcessorPanel* panel = getPanelForAudioProcessor(processor)) {
        panel->orderFront();
        return;
    }
    auto* panel = static_cast<KTAudioProcessorPanel*>(KTNewObject<KTAudioProcessorPanel>()->autorelease());
    panel->setAudioProcessor(processor);
    gPanels->setObjectForKeyIdenticalTo(panel, processor);
    panel->makeWindow();
    panel->orderFront();
}

KTAudioProcessorPanel* KTAudioProcessorPanel::getPanelForAudioProcessor(KTAudioProcessor* processor)
{
    if (!gPanels || !processor)
        return nullptr;
    return static_cast<KTAudioProcessorPanel*>(gPanels->getObjectForKeyIdenticalTo(processor));
}

void KTAudioProcessorPanel::closePanelForAudioProcessor(KTAudioProcessor* processor)
{
    KTAudioProcessorPanel* panel = getPanelForAudioProcessor(processor);
    if (panel && panel->getWindow())
        panel->closeWindow();
}

void KTAudioProcessorPanel::_resetPanels() { KTReleaseAndClear(gPanels); }

//==============================================================================
// The processor and its editor

void KTAudioProcessorPanel::setAudioProcessor(KTAudioProcessor* processor)
{
    const bool hadController = _controller != nullptr;
    if (hadController)
        uninstallController();
    if (processor != _audioProcessor)
        KTAssign(_audioProcessor, processor);
    if (hadController && _audioProcessor)
        installController();
}

void KTAudioProcessorPanel::installController()
{
    KTAssert(_audioProcessor);
    KTClassDescription* description =
        KTClassDescription::getRegisteredClassDescriptionWithName(_audioProcessor->getControllerClassname());
    if (!description) {
        KTExitOnError("%s does not return the name of a registered class.", descriptionOf(_audioProcessor));
        return;
    }
    auto* controller = KTCast<KTAudioProcessorController>(description->newObject());
    if (!controller) {
        KTExitOnError("%s does not return the name of class which can instantiate an object by it's name.",
            descriptionOf(_audioProcessor));
        return;
    }
    controller->_initNewObject(this);
    _controller = controller;
    _controller->setProcessorControllerDelegate(this);
    _controller->setAudioProcessor(_audioProcessor);
    KTAssert(_controller->getView());

    KTWindow* window = getWindow();
    KTView* view = _controller->getView();
    const _KTSize size = KTMakeSize(view->getFrame().width, view->getFrame().height);
    window->setContentSize(size);
    // The zero rectangle keeps the view's own frame.
    _controller->installInView(window->getRootView(), KTMakeRect(0, 0, 0, 0));
    const _KTRect installed = view->getFrame();
    if (installed.width != size.width || installed.height != size.height) {
        // Only the window follows the grown view; the root view's other
        // subviews keep their frames.
        KTRootView* root = window->getRootView();
        const bool autoresizes = root->autoresizesSubviews();
        root->setAutoresizesSubviews(false);
        window->setContentSize(KTMakeSize(installed.width, installed.height));
        root->setAutoresizesSubviews(autoresizes);
    }
    standForWindow(view);
    window->setTitle(_audioProcessor->getTitle());
    _updateTimer = static_cast<KTTimer*>(KTTimer::createWithFunction(&KTAudioProcessorPanelUpdateUI, this, kUpdateInterval, true)->retain());
    _controller->updateControls();
}

void KTAudioProcessorPanel::uninstallController()
{
    if (_updateTimer) {
        _updateTimer->invalidate();
        KTReleaseAndClear(_updateTimer);
    }
    if (!_controller)
        return;
    KTRef<KTAudioProcessorController> controller = KTRef<KTAudioProcessorController>::adopt(_controller);
    _controller = nullptr;
    controller->setProcessorControllerDelegate(nullptr);
    controller->setAudioProcessor(nullptr);
    if (controller->isInstalled()) {
        stopStandingForWindow(controller->getView());
        controller->removeFromView();
    }
}

// The root view is its window's first responder while no view of the window
// has the focus, and the editor's view lies below it: an action sent to the
// first responder (a menu item without a responder of its own, such as the
// items of the editor's pull-down buttons) or a key no view takes would climb
// from the root view to the window, the panel and the application and never
// reach the editor. The editor's view therefore stands for the window: it is
// the default first responder, and the first responder while the root view
// holds that place, so the chain runs editor view, editor, root view,
// window, panel, application.
void KTAudioProcessorPanel::standForWindow(KTView* editorView)
{
    KTRootView* root = getWindow() ? getWindow()->getRootView() : nullptr;
    if (!root || !editorView || editorView->getRootView() != root)
        return;
    root->setDefaultFirstResponder(editorView);
    KTResponder* first = root->getFirstResponder();
    if (!first || first == root)
        root->setFirstResponder(editorView);
}

void KTAudioProcessorPanel::stopStandingForWindow(KTView* editorView)
{
    KTRootView* root = getWindow() ? getWindow()->getRootView() : nullptr;
    if (!root || !editorView)
        return;
    if (root->getDefaultFirstResponder() == editorView)
        root->setDefaultFirstResponder(root);
    auto* first = KTCast<KTView>(root->getFirstResponder());
    if (first && editorView->isViewPartOfViewHierarchy(first))
        root->setFirstResponder(root);
}

void KTAudioProcessorPanel::idle()
{
    if (_controller)
        _controller->idle();
}

bool KTAudioProcessorPanel::representsAudioComponent() { return KTCast<KTAppleAudioComponent>(_audioProcessor) != nullptr; }

bool KTAudioProcessorPanel::representsVSTPlugIn() { return KTCast<KTAudioVSTPlugIn>(_audioProcessor) != nullptr; }

//==============================================================================
// The window

void KTAudioProcessorPanel::orderFront()
{
    if (!getWindow())
        makeWindow();
    KTWindow* window = getWindow();
    window->orderFront();
    if (representsAudioComponent()) {
        // An Audio Unit draws its own view: the whole platform window is redrawn.
        const _KTSize size = window->getContentSize();
        window->setNeedsDisplayRect(KTMakeRect(-size.width, -size.height, 2 * size.width, 2 * size.height));
        window->setNeedsDisplay();
    }
}

void KTAudioProcessorPanel::makeWindow()
{
    setIsControllingWindow(true);
    KTWindow* window = makeWindowWithStyle(KTPanelWindowMask | KTMiniaturizableWindowMask | KTClosableWindowMask);
    window->setIsWidthSizable(false);
    window->setIsHeightSizable(false);
    if (_audioProcessor)
        installController();
}

void KTAudioProcessorPanel::windowDidBecomeKey()
{
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTAudioProcessorPanelDidBecomeKeyNotification"), this,
        nullptr, KTPostNow);
}

void KTAudioProcessorPanel::windowDidClose()
{
    KTWindowController::windowDidClose();
    // Leaving the registry may let go of the last reference; the panel stays
    // until the pool drains, since the window is still closing.
    retain();
    autorelease();
    uninstallController();
    KTRef<KTAudioProcessor> processor = KTRef<KTAudioProcessor>::adopt(_audioProcessor);
    _audioProcessor = nullptr;
    if (gPanels && processor.get() && gPanels->getObjectForKeyIdenticalTo(processor.get()) == this)
        gPanels->removeObjectForKey(processor.get());
}
