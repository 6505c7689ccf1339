// KTAudioProcessorPanel: the window of one audio processor, at most one per
// processor. The panel edits nothing itself: it asks the processor for its
// editor's class name (getControllerClassname), makes a controller of that
// class by name, shows the controller's view as the window's content and
// calls the controller's idle every 0.05 s, so the editor follows the changes
// the audio thread announces through change flags. Requested parameter
// changes are applied at once (the default delegate behaviour).
//
//     KTAudioProcessorPanel::openPanelForAudioProcessor(instrument);   // shown, or brought front
//     KTAudioProcessorPanel* panel = KTAudioProcessorPanel::getPanelForAudioProcessor(instrument);
//     KTAudioProcessorPanel::closePanelForAudioProcessor(instrument);  // closed and forgotten
//
// Every panel shares one remembered window position (the geometry name is the
// class name).
//
// Threads: main thread only.
#pragma once

#include "KTAudio/UserInterface/Processors/KTAudioProcessorController.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTAudioProcessor;
class KTTimer;
class KTView;

class KTAudioProcessorPanel : public KTWindowController, public KTAudioProcessorControllerDelegate {
    KT_DECLARE_CLASS(KTAudioProcessorPanel)
public:
    void releaseObjects() override;

    //==============================================================================
    // The registry of open panels (class operations)

    // Brings the processor's panel front, making it (and its window) when
    // there is none.
    static void openPanelForAudioProcessor(KTAudioProcessor* processor);
    // The open panel of the processor; nil when there is none.
    static KTAudioProcessorPanel* getPanelForAudioProcessor(KTAudioProcessor* processor);
    // Closes the window of the processor's panel, which forgets the panel.
    static void closePanelForAudioProcessor(KTAudioProcessor* processor);
    // Forgets every panel, for tests.
    static void _resetPanels();

    //==============================================================================
    // The processor and its editor

    // Uninstalls the controller of the current processor; installs one for the
    // new processor when a controller had been installed.
    void setAudioProcessor(KTAudioProcessor* processor);
    KTAudioProcessor* getAudioProcessor() const { return _audioProcessor; }
    KTAudioProcessorController* getController() const { return _controller; }
    KTTimer* getUpdateTimer() const { return _updateTimer; }
    // Passes to the controller's idle.
    void idle();
    bool representsAudioComponent();
    bool representsVSTPlugIn();
    bool representsDirectXPlugIn() { return false; }
    // Kept for the second way of applying a request (the processor's event
    // queue); requests are applied at once either way.
    void setSetsParametersDirectly(bool flag) { _setsParametersDirectly = flag; }
    bool setsParametersDirectly() const { return _setsParametersDirectly; }

    //==============================================================================
    // The window

    // Makes the window when there is none, then shows it.
    void orderFront();
    // Style 7, neither width- nor height-sizable; installs the controller
    // when a processor is set.
    void makeWindow() override;
    // Posts "KTAudioProcessorPanelDidBecomeKeyNotification" and nothing else.
    void windowDidBecomeKey() override;
    // Uninstalls the controller, lets go of the processor and leaves the registry.
    void windowDidClose() override;

private:
    // Ends the program when the processor names no class that makes an object.
    void installController();
    void uninstallController();
    // The editor's view becomes the window's default first responder, and its
    // first responder when no view has the focus; undone before it goes.
    void standForWindow(KTView* editorView);
    void stopStandingForWindow(KTView* editorView);

    KTAudioProcessorController* _controller = nullptr;
    KTAudioProcessor* _audioProcessor = nullptr;
    KTTimer* _updateTimer = nullptr;
    bool _setsParametersDirectly = false;
};

KTObject* _KTNew_KTAudioProcessorPanel();

// The update timer's function: the panel's idle.
void KTAudioProcessorPanelUpdateUI(void* panel);
