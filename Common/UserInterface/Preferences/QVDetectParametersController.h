// QVDetectParametersController: the modal window that edits one
// detection-parameter set. Its controls are bound through the "_displayGroup"
// outlet to the set itself, so every change is in the set at once and there
// is no Cancel; "performOK" ends the run.
//
//     QVDetectParametersController::getDetectParametersController()->runWithParameterSet(set);
//
// Without the polyphonic algorithm the window offers three separation types
// and titles the last one "No Separation".
//
// Also the slider scalings of detection parameters, under which a slider
// reads as a sensitivity: moving its knob to the right lowers the limit.
//
//     slider->setScalingFunction(&QVSeparationPeakLimitScalingFunc);   // range 0 to 2
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTClassDescription;
class KTDisplayGroup;
class QVDetectSoundfileParameters;

// p = sqrt(v) and v = p * p.
float QVSqrtScalingFunc(float value, KTSliderScalingFunctionDirection direction);
// p = 2 - sqrt(v) and v = (2 - p)^2: position 0 is the limit 4, 1 is 1, 2 is 0.
float QVSeparationPeakLimitScalingFunc(float value, KTSliderScalingFunctionDirection direction);
// p = 0.1 - v both ways: the limit 0.02 sits at 0.08.
float QVSilenceNoteLimitScalingFunc(float value, KTSliderScalingFunctionDirection direction);

class QVDetectParametersController : public KTWindowController {
    KT_DECLARE_CLASS(QVDetectParametersController)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    // Loads "DetectSoundfileParameters"; asserts the window and the display group.
    void makeWindow() override;
    // "performOK" ends the modal run and closes the window.
    void handleAction(KTAction* action) override;

    // The one edit window of the process, made on first use.
    static QVDetectParametersController* getDetectParametersController();
    // Closes and lets go of that window's controller: the next use makes one
    // on the current loop (for tests, whose loops end with them).
    static void _resetDetectParametersController();

    // Shows the set and runs the window modally; answers the modal result.
    int runWithParameterSet(QVDetectSoundfileParameters* set);

    KTDisplayGroup* getDisplayGroup() const { return _displayGroup; }

private:
    KTDisplayGroup* _displayGroup = nullptr;
};

KTObject* _KTNew_QVDetectParametersController();
