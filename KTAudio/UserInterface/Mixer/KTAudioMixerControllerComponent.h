// KTAudioMixerControllerComponent: one section of a mixer strip (an EQ slot,
// an insert, an aux send, the I/O block, the master's aux returns and I/O).
// Each section loads its controls from a small interface definition of its
// own (getUIName), whose window content size becomes the section's size;
// the controls are then moved into the section's component view, which the
// strip stacks with the other sections, and the definition's window goes.
// Controls the definition left unconnected send
// "KTAudioMixerControllerComponentAction" to the section, which tells them
// apart by the sending control.
//
//     section->loadUI();                        // once, when the strip makes it
//     if (!section->isInstalled())
//         section->installInView(stripView);
//     section->setFrame(KTMakeRect(0, y, section->getSize().width, section->getSize().height));
//     section->updateUI();
//
// KTAudioMixerTrackControllerComponent and KTAudioMixerMasterControllerComponent
// are the bases of the track strip's and the master strip's sections; each
// knows its strip without retaining it.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTUserInterface/Responders/KTResponder.h"

#include <functional>

class KTAudioMixer;
class KTAudioMixerController;
class KTAudioProcessor;
class KTAudioMixerMasterController;
class KTAudioMixerTrackController;
class KTView;
class KTWindow;

class KTAudioMixerControllerComponent : public KTResponder {
    KT_DECLARE_CLASS(KTAudioMixerControllerComponent)
public:
    static void setUpClassDescription(KTClassDescription* d);
    // The action every unconnected control of a section sends.
    static KTString* componentActionName();
    // What an effect's pull-down shows: the title of the plug-in the processor
    // was made from, else its own; nil without a processor.
    static KTString* getTitleOfProcessor(KTAudioProcessor* processor);
    // An effect menu's choice for a slot or bus: the current processor's
    // panel closes, install puts an instance of the chosen plug-in (none for
    // the untitled item or a plug-in that cannot be made) and returns what the
    // slot then holds, the mixer reconfigures when the window says so, the
    // step is named, and the new processor's panel opens.
    static void installChosenPlugIn(KTAudioMixerController* controller, KTAction* action, KTAudioProcessor* current,
        const std::function<KTAudioProcessor*(KTAudioProcessor*)>& install, const char* undoName);

    void initObject() override;
    void releaseObjects() override;
    // The controls let go of this section (they hold it as their responder).
    void responderHierarchyWillBeReleased() override;

    // Loads the definition and moves its controls into the component view.
    // Raises "KTResourceException" with "%@ not found." or "%@: window not connected.".
    virtual void loadUI();
    // The definition's name; every section names its own (the base asserts).
    virtual KTString* getUIName();
    // The definition's window content size; zero until loaded.
    virtual _KTSize getSize();
    // The component view must exist and have no superview.
    virtual void installInView(KTView* view);
    // The component view must exist and be installed.
    virtual void removeFromView();
    // Only a frame that differs is set, so periodic refreshes invalidate nothing.
    virtual void setFrame(_KTRect frame);
    virtual bool isInstalled();
    // Refreshes the controls from the model; nothing in the base.
    virtual void updateUI();

    KTView* getComponentView() const { return _componentView; }

private:
    _KTSize _size = {0, 0};
    // The definition's window, only while loading.
    KTWindow* _window = nullptr;
    KTView* _componentView = nullptr;
};

class KTAudioMixerTrackControllerComponent : public KTAudioMixerControllerComponent {
    KT_DECLARE_CLASS(KTAudioMixerTrackControllerComponent)
public:
    // Not retained: the strip keeps its sections.
    KTAudioMixerTrackControllerComponent* initWithTrackController(KTAudioMixerTrackController* controller);
    KTAudioMixerTrackController* getTrackController() const { return _trackController; }
    KTAudioMixerController* getMixerController();
    KTAudioMixer* getMixer();

private:
    KTAudioMixerTrackController* _trackController = nullptr;
};

class KTAudioMixerMasterControllerComponent : public KTAudioMixerControllerComponent {
    KT_DECLARE_CLASS(KTAudioMixerMasterControllerComponent)
public:
    // Not retained: the master strip keeps its sections.
    KTAudioMixerMasterControllerComponent* initWithMasterController(KTAudioMixerMasterController* controller);
    KTAudioMixerMasterController* getMasterController() const { return _masterController; }
    KTAudioMixerController* getMixerController();
    KTAudioMixer* getMixer();

private:
    KTAudioMixerMasterController* _masterController = nullptr;
};

KTObject* _KTNew_KTAudioMixerControllerComponent();
KTObject* _KTNew_KTAudioMixerTrackControllerComponent();
KTObject* _KTNew_KTAudioMixerMasterControllerComponent();
