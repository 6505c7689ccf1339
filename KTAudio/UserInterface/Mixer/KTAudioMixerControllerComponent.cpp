/*
 * Turns the contents of a window loaded from an interface definition into a section of a mixer
 * strip. The loaded views move into one plain hosting view, which can then be put into a strip,
 * taken out and resized as a unit. initObject makes that hosting view, so it must run before
 * loadUI, and the size is known only after loadUI. The two subclasses add the way back from a
 * section to the mixer, through the track or master strip controller that holds it.
 */
#include "KTAudio/UserInterface/Mixer/KTAudioMixerControllerComponent.h"

#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerMasterController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackController.h"
#include "KTAudio/UserInterface/Mixer/KTMixerControllerEffectMenuItem.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTView.h"
#include "KTUserInterface/Windows/KTWindow.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTAudioMixerControllerComponent, KTResponder, KTAudioMixerControllerComponent::setUpClassDescription)
KT_IMPLEMENT_CLASS(KTAudioMixerTrackControllerComponent, KTAudioMixerControllerComponent)
KT_IMPLEMENT_CLASS(KTAudioMixerMasterControllerComponent, KTAudioMixerControllerComponent)

void KTAudioMixerControllerComponent::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTAudioMixerControllerComponent, _window, "KTWindow", false)->setSourceOwnsDestination(false);
}

// Controls adopted by loadUI share this one name, so a handler has to tell them apart by sender.
KTString* KTAudioMixerControllerComponent::componentActionName() { return KTSTR("KTAudioMixerControllerComponentAction"); }

// The plug-in description's title wins over the processor's own; no processor gives no title.
KTString* KTAudioMixerControllerComponent::getTitleOfProcessor(KTAudioProcessor* processor)
{
    if (!processor)
        return nullptr;
    KTAudioPlugInDescription* description = processor->getPlugInDescription();
    return description ? description->getTitle() : processor->getTitle();
}

// The order matters: the old panel closes while its processor is still in place, then install
// swaps in the new one. An action without a plug-in item passes null to install. Without a
// controller the swap still happens, but no undo name is registered and no panel opens.
void KTAudioMixerControllerComponent::installChosenPlugIn(KTAudioMixerController* controller, KTAction* action,
    KTAudioProcessor* current, const std::function<KTAudioProcessor*(KTAudioProcessor*)>& install, const char* undoName)
{
    if (current && controller)
        controller->closePanelForAudioProcessor(current);
    auto* item = KTCast<KTMixerControllerEffectMenuItem>(action ? action->getSendingMenuItem() : nullptr);
    KTAudioPlugInDescription* description = item ? item->getPlugInDescription() : nullptr;
    KTAudioProcessor* chosen = install(description ? description->createInstance() : nullptr);
    if (!controller)
        return;
    // Comes after install so that the fitting sees the slots as the choice left them.
    if (controller->autoconfigures() && controller->getMixer())
        controller->getMixer()->autoconfigInsertsAndAUXs();
    // Registered even when install returns null, so that choice gets its undo name too.
    controller->registerActionName(KTLocale::getUserLocalizedCString(undoName, "AudioMixer"));
    if (chosen)
        controller->openPanelForAudioProcessor(chosen);
}

void KTAudioMixerControllerComponent::initObject()
{
    KTResponder::initObject();
    _componentView = KTNewObject<KTView>();
    // Provisional frame; loadUI replaces it with the bounds of the loaded root view.
    _componentView->setFrame(KTMakeRect(0, 0, 100, 800));
}

void KTAudioMixerControllerComponent::releaseObjects()
{
    KTReleaseAndClear(_window);
    if (_componentView && _componentView->getSuperview())
        _componentView->removeFromSuperview();
    KTReleaseAndClear(_componentView);
    KTResponder::releaseObjects();
}

void KTAudioMixerControllerComponent::responderHierarchyWillBeReleased()
{
    // Letting go of responders may drop the last outside reference, so this one keeps the object
    // alive until both calls are done.
    KTRef<KTAudioMixerControllerComponent> keep = KTRef<KTAudioMixerControllerComponent>::retain(this);
    if (_componentView)
        _componentView->responderHierarchyWillBeReleased();
    KTResponder::responderHierarchyWillBeReleased();
}

void KTAudioMixerControllerComponent::loadUI()
{
    KTString* name = getUIName();
    if (!KTUIDLoader::loadWithNameAndFilesOwner(name, this))
        KTException::raiseFormat(KTSTR("KTResourceException"), "%s not found.", name->getCString());
    if (!_window)
        KTException::raiseFormat(KTSTR("KTResourceException"), "%s: window not connected.", name->getCString());
    // Read now because the window is released below; later setFrame calls don't change it.
    _size = _window->getContentSize();
    KTRootView* root = _window->getRootView();
    if (root) {
        // Iterates over a copy, since removing a view shortens the root's own list. Walking that
        // list with views A, B, C would remove A at index 0, then find C at index 1 and skip B.
        KTRef<KTList> subviews = KTRef<KTList>::adopt(KTNewObject<KTList>());
        subviews->addObjectsFromList(root->getSubviews());
        _componentView->setFrame(root->getBounds());
        for (int i = 0; i < subviews->getCount(); ++i) {
            // Holds the view between leaving the old parent and joining the new one.
            KTRef<KTView> view = KTRef<KTView>::retain(static_cast<KTView*>(subviews->getObjectAtIndex(i)));
            view->removeFromSuperview();
            _componentView->addSubview(view.get());
            // Controls the definition connected elsewhere keep their connection.
            if (auto* control = KTCast<KTControl>(view.get()); control && !control->getResponder()) {
                // Only the root's direct subviews get here; a control nested deeper keeps what the
                // definition gave it.
                control->setResponder(this);
                control->setActionName(componentActionName());
            }
        }
    }
    KTReleaseAndClear(_window);
}

// A subclass that uses loadUI must override this, as the base names no definition.
KTString* KTAudioMixerControllerComponent::getUIName()
{
    KTAssert(0);
    return nullptr;
}

_KTSize KTAudioMixerControllerComponent::getSize() { return _size; }

// Must alternate with removeFromView: installing twice asserts, as does removing a section that
// isn't installed.
void KTAudioMixerControllerComponent::installInView(KTView* view)
{
    KTAssert(_componentView);
    KTAssert(_componentView->getSuperview() == 0);
    view->addSubview(_componentView);
}

void KTAudioMixerControllerComponent::removeFromView()
{
    KTAssert(_componentView);
    KTAssert(_componentView->getSuperview() != 0);
    _componentView->removeFromSuperview();
}

// Repeating a layout with an unchanged rectangle leaves the view untouched.
void KTAudioMixerControllerComponent::setFrame(_KTRect frame)
{
    const _KTRect current = _componentView->getFrame();
    if (current.x != frame.x || current.y != frame.y || current.width != frame.width || current.height != frame.height)
        _componentView->setFrame(frame);
}

bool KTAudioMixerControllerComponent::isInstalled() { return _componentView && _componentView->getSuperview(); }

void KTAudioMixerControllerComponent::updateUI() {}

//==============================================================================
// Sections of a track strip

KTAudioMixerTrackControllerComponent* KTAudioMixerTrackControllerComponent::initWithTrackController(KTAudioMixerTrackController* controller)
{
    _trackController = controller;
    return this;
}

KTAudioMixerController* KTAudioMixerTrackControllerComponent::getMixerController()
{
    return _trackController ? _trackController->getMixerController() : nullptr;
}

// Looked up on each call, so a mixer newly bound to the window is seen without telling the
// section. Null when any link is absent.
KTAudioMixer* KTAudioMixerTrackControllerComponent::getMixer()
{
    KTAudioMixerController* controller = getMixerController();
    return controller ? controller->getMixer() : nullptr;
}

//==============================================================================
// Sections of the master strip

KTAudioMixerMasterControllerComponent* KTAudioMixerMasterControllerComponent::initWithMasterController(KTAudioMixerMasterController* controller)
{
    _masterController = controller;
    return this;
}

KTAudioMixerController* KTAudioMixerMasterControllerComponent::getMixerController()
{
    return _masterController ? _masterController->getMixerController() : nullptr;
}

KTAudioMixer* KTAudioMixerMasterControllerComponent::getMixer()
{
    KTAudioMixerController* controller = getMixerController();
    return controller ? controller->getMixer() : nullptr;
}
