// The edit window of one detection-parameter set, and the slider scalings
// of detection parameters.
#include "Common/UserInterface/Preferences/QVDetectParametersController.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Controls/KTControlMatrix.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <cmath>

// Converts detection parameters between their values and slider positions, and runs one shared
// window that edits a parameter set modally. The window is loaded on the first run and adapted
// when the polyphonic algorithm is disabled. Each run puts its set into the display group, shows
// the window and enters the modal loop, which the performOK action ends before closing the window.
KT_IMPLEMENT_CLASS_WITH_SETUP(QVDetectParametersController, KTWindowController, QVDetectParametersController::setUpClassDescription)

//==============================================================================
// Slider scalings (direction 0: value to knob position, 1: position to value)

float QVSqrtScalingFunc(float value, KTSliderScalingFunctionDirection direction)
{
    // The square root gives small values more of the slider's travel: 0.25 sits at 0.5, and 0.5
    // squared leads back to 0.25. Values must not be negative, since their root is not a number.
    return direction == 0 ? std::sqrt(value) : value * value;
}

// Runs the slider backwards, so larger values sit at lower positions: value 0.25 gives position
// 1.5, and (2 - 1.5) squared gives 0.25 again. Values 0 to 4 cover positions 2 down to 0. Beyond
// position 2 the square would rise again, so the two directions are inverses only up to there.
float QVSeparationPeakLimitScalingFunc(float value, KTSliderScalingFunctionDirection direction)
{
    if (direction == 0)
        return float(2.0 - std::sqrt(double(value)));
    const double distance = double(2.0f - value);
    return float(distance * distance);
}

float QVSilenceNoteLimitScalingFunc(float value, KTSliderScalingFunctionDirection)
{
    // Subtracting from 0.1 is its own inverse, so the direction can be ignored: 0.03 becomes 0.07,
    // and 0.07 becomes 0.03.
    return 0.1f - value;
}

//==============================================================================
// The edit window

void QVDetectParametersController::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, QVDetectParametersController, _displayGroup, "KTDisplayGroup", false)->setSourceOwnsDestination(false);
}

void QVDetectParametersController::releaseObjects()
{
    KTReleaseAndClear(_displayGroup);
    KTWindowController::releaseObjects();
}

static QVDetectParametersController* gSharedDetectParametersController = nullptr;

QVDetectParametersController* QVDetectParametersController::getDetectParametersController()
{
    // Created on first use and kept until the reset below; the window itself is not made until a
    // parameter set is run.
    if (!gSharedDetectParametersController)
        gSharedDetectParametersController = KTNewObject<QVDetectParametersController>();
    return gSharedDetectParametersController;
}

void QVDetectParametersController::_resetDetectParametersController()
{
    // The window is closed while the controller still exists. Clearing the pointer afterwards
    // makes the next getter call create a new controller.
    if (gSharedDetectParametersController && gSharedDetectParametersController->getWindow())
        gSharedDetectParametersController->closeWindow();
    KTReleaseAndClear(gSharedDetectParametersController);
}

void QVDetectParametersController::makeWindow()
{
    KTRef<KTDictionary> objects = KTRef<KTDictionary>::adopt(KTNewObject<KTDictionary>());
    loadWindowWithName(KTSTR("DetectSoundfileParameters"), objects.get());
    if (!QVHarmovaProcessor::isPolyphonicAlgorithmEnabled()) {
        // Only three separation types: the polyphonic one becomes "no separation".
        if (auto* matrix = KTCast<KTControlMatrix>(objects->getObjectForKey(KTSTR("SeparationTypeMatrix")))) {
            // The frame is recomputed for the smaller matrix but keeps its origin, so only its
            // width and height change.
            const _KTSize size = KTMakeSize(1, 3);
            matrix->setMatrixSize(size);
            const _KTRect frame = matrix->getFrame();
            const _KTSize needed = matrix->getFrameSizeForMatrixSize(size);
            matrix->setFrame(KTMakeRect(frame.x, frame.y, needed.width, needed.height));
        }
        if (auto* item = KTCast<KTControl>(objects->getObjectForKey(KTSTR("PolyphonicSeparationItem")))) {
            item->setTitle(KTLocale::getUserLocalizedCString("No Separation", "DetectParametersController"));
            // The tag changes along with the title, so the relabelled item stands for a different
            // choice and not just a different text.
            item->setTag(3);
        }
        if (auto* item = KTCast<KTControl>(objects->getObjectForKey(KTSTR("PercussiveAlgoItem"))))
            item->setTitle(KTLocale::getUserLocalizedCString("Percussive", "DetectParametersController"));
    }
    // Loading must have provided both the window and the display group; runWithParameterSet uses
    // them without further checks.
    if (!getWindow())
        _KTRaiseAssertion(__LINE__, __FILE__, "_window");
    if (!_displayGroup)
        _KTRaiseAssertion(__LINE__, __FILE__, "_displayGroup");
}

int QVDetectParametersController::runWithParameterSet(QVDetectSoundfileParameters* set)
{
    if (!getWindow())
        makeWindow();
    // Set on every run because the window is reused, and before the window comes to the front so
    // that it opens on the new set. The set itself is handed over, with no copy made here to
    // return to.
    _displayGroup->setObject(set);
    KTWindow* window = getWindow();
    window->orderFront();
    KTApplication* application = KTApplication::getApplication();
    return application ? application->runModalForWindow(window) : 0;
}

void QVDetectParametersController::handleAction(KTAction* action)
{
    if (isNamed(action ? action->getName() : nullptr, "performOK")) {
        // Ends the modal loop started by runWithParameterSet, which then returns the loop's result
        // to its caller.
        if (KTApplication* application = KTApplication::getApplication())
            application->stopModal();
        closeWindow();
        return;
    }
    KTViewController::handleAction(action);
}
