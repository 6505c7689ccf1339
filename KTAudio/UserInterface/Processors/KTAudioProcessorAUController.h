// KTAudioProcessorAUController: the editor of a hosted Audio Unit. A unit
// that names a view component of its own shows that view in an overlay
// window kept over the panel (opened at 800 x 800 and shrunk to the bounds
// the view takes); any other unit gets the generic column, with rows of its
// own for the unit's boolean and indexed parameters. A bar below offers the
// unit's factory presets and a "File" menu that loads and saves its settings
// as XML property lists.
//
//     KTAudioProcessorPanel::openPanelForAudioProcessor(unit);   // a KTAppleAudioComponent names this editor
//
// A view component that cannot be opened, or that fails to make its view,
// is logged and shown in an alert; the overlay then closes and the editor
// shows the generic rows, so that a faulty plug-in costs the user nothing.
//
// KTAudioUnitBoolParameterCtrl: a check box (95, 0, 200, 20) titled with the
// parameter. KTAudioUnitIndexParameterCtrl: a label (0, 0, 90, 20) and a
// pop-up (95, 0, 165, 20) whose item i stands for value i: empty disabled
// items below the minimum, then the unit's value names or the numbers.
// Both rows are 320 x 20 and built in code.
//
// Threads: main thread only.
#pragma once

#include "KTAudio/UserInterface/Processors/KTGenericAudioParameterCtrl.h"
#include "KTAudio/UserInterface/Processors/KTGenericAudioProcessorCtrl.h"
#include "KTUserInterface/Views/KTOverlayedView.h"

class KTAppleAudioComponent;
class KTFileType;
class KTPopUpButton;
class KTPullDownButton;
class PlatformAudioUnitView;

class KTAudioProcessorAUController : public KTGenericAudioProcessorCtrl, public KTOverlayedViewDelegate {
    KT_DECLARE_CLASS(KTAudioProcessorAUController)
public:
    // The application's XML file type: saved settings are XML property lists.
    static KTFileType* getPresetFileType();

    void releaseObjects() override;
    // The unit's view size (800 x 800 until it opens) or the generic
    // column, with the 44-pixel bar below.
    void makeView() override;
    // Adds the overlay for a unit with a view of its own.
    void installInView(KTView* superview, _KTRect frame) override;
    // Closes the view component and the overlay.
    void viewWillRemoveFromSuperview() override;
    void windowDidClose() override {}
    // "KTPresetSelectionChanged", "Load setting ...", "Save setting ...".
    void handleAction(KTAction* action) override;
    // Boolean and indexed parameters get this editor's rows.
    KTGenericAudioParameterCtrl* createControllerForParameterAtIndex(int32_t index) override;

    void overlayedViewOverlayIsOpen(KTOverlayedView* view) override;
    void overlayedViewOverlayWillClose(KTOverlayedView*) override {}
    void overlayedViewOverlayResized(KTOverlayedView* view, float dw, float dh) override;

    // Builds the preset pop-up (only with presets) and the "File" button.
    virtual void installAUControls(KTView* view);

    // Whether the unit names a view component of its own.
    bool hasOwnView();
    KTOverlayedView* getOverlayView() const { return _overlayView; }
    KTPullDownButton* getFilePullDown() const { return _filePullDown; }
    KTPopUpButton* getPresetPopUp() const { return _presetPopUp; }
    PlatformAudioUnitView* getViewComponent() const { return _viewComponent; }

    // The unit's view resized itself.
    static void viewComponentResized(void* info, float width, float height);

private:
    KTAppleAudioComponent* getUnit();
    void closeViewComponent();
    // After a view that failed: the generic column and the bar instead.
    void showGenericRows();
    void removeBar();
    void breakControlLinks();

    PlatformAudioUnitView* _viewComponent = nullptr;
    KTPullDownButton* _filePullDown = nullptr;
    KTPopUpButton* _presetPopUp = nullptr;
    KTOverlayedView* _overlayView = nullptr;
    bool _viewFailed = false;
};

class KTAudioUnitBoolParameterCtrl : public KTGenericAudioParameterCtrl {
    KT_DECLARE_CLASS(KTAudioUnitBoolParameterCtrl)
public:
    void releaseObjects() override;
    void makeView() override;
    void updateControls() override;
    void handleAction(KTAction* action) override;
    KTSwitchButton* getButton() const { return _button; }

private:
    KTSwitchButton* _button = nullptr;
};

class KTAudioUnitIndexParameterCtrl : public KTGenericAudioParameterCtrl {
    KT_DECLARE_CLASS(KTAudioUnitIndexParameterCtrl)
public:
    void releaseObjects() override;
    void makeView() override;
    void updateControls() override;
    void handleAction(KTAction* action) override;
    KTPopUpButton* getButton() const { return _button; }
    KTLabel* getLabel() const { return _label; }

private:
    KTPopUpButton* _button = nullptr;
    KTLabel* _label = nullptr;
};

KTObject* _KTNew_KTAudioProcessorAUController();
KTObject* _KTNew_KTAudioUnitBoolParameterCtrl();
KTObject* _KTNew_KTAudioUnitIndexParameterCtrl();
