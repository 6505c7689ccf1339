// The formant mapping window: its controls, the bin table and the spectrum.
#include "Common/UserInterface/Panels/QVFormantMappingController.h"

#include "Common/UserInterface/Panels/QVFormantMappingView.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "Common/UserInterface/Panels/QVPanelControls.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>

// Keeps a table that maps 512 frequency bins to fractional bins, together with the switches and
// number fields that go with it. The controls send named actions to handleAction(), which redraws,
// resets, widens the window or loads samples. The curve view finds this controller through its
// window and writes straight into the table when a curve point is dragged, so the table has to
// exist before the view is used; initObject() sees to that. The getters read the controls
// directly, so there is no second copy of the settings to keep in step.
KT_IMPLEMENT_CLASS(QVFormantMappingController, KTWindowController)

namespace {
QVFormantMappingController* sharedFormantController = nullptr;


// Sets the precision on the formatter it is given, so each field needs a formatter of its own;
// sharing one would change the digits of the fields made earlier. The caller owns the returned
// field, and releaseObjects() lets it go.
KTTextField* addNumberField(KTWindow* window, float x, float y, int precision, float value, KTNumberFormatter* formatter)
{
    formatter->setPrecision(precision);
    KTTextField* field = QVAddControlToWindow<KTTextField>(window, KTMakeRect(x, y, 60, 20));
    field->setDragAndEditEnabled(true);
    field->setFormatter(formatter);
    field->setFloatValue(value);
    return field;
}
} // namespace

QVFormantMappingController* QVFormantMappingController::si()
{
    if (!sharedFormantController) {
        // The pointer is set before makeWindow() runs, so a call of si() made while the window is
        // being built gets this same controller.
        sharedFormantController = KTNewObject<QVFormantMappingController>();
        sharedFormantController->makeWindow();
    }
    return sharedFormantController;
}

void QVFormantMappingController::initObject()
{
    KTWindowController::initObject();
    // Has to come before resetTable(), which writes to every entry. The array lives as long as the
    // controller, and pointers from getFreqValues() end with it in releaseObjects().
    _freqValues = new float[kFreqValuesCount];
    resetTable();
}

void QVFormantMappingController::releaseObjects()
{
    KTReleaseAndClear(_mappingActiveSwitch);
    KTReleaseAndClear(_resetButton);
    KTReleaseAndClear(_showFrequencyMappingSwitch);
    KTReleaseAndClear(_spectrumButton);
    KTReleaseAndClear(_mappingView);
    KTReleaseAndClear(_spectralBoostField);
    KTReleaseAndClear(_hiFreqLimitField);
    KTReleaseAndClear(_factorLimitField);
    delete[] _freqValues;
    _freqValues = nullptr;
    delete[] _averageSpectrum;
    _averageSpectrum = nullptr;
    if (sharedFormantController == this)
        sharedFormantController = nullptr;
    KTWindowController::releaseObjects();
}

// Fills in the identity, so that each bin maps to itself: entry 100 becomes 100.0, which stands
// for about 4306.6 Hz in and out.
void QVFormantMappingController::resetTable()
{
    for (int i = 0; i < _freqValuesCount; ++i)
        _freqValues[i] = float(i);
}

void QVFormantMappingController::makeWindow()
{
    KTViewController::makeWindow();
    KTWindow* window = getWindow();
    window->setContentSize(KTMakeSize(604, 664));
    window->moveTo(KTMakePoint(400, 400));
    window->setTitle(KTSTR("Formant Mapping"));

    // The 600 by 600 view starts at (2, 62), which leaves 2 units beside and below it in the 604
    // by 664 content and a strip of 62 above it for the controls.
    _mappingView = QVAddControlToWindow<QVFormantMappingView>(window, KTMakeRect(2, 62, 600, 600));
    // Gives a control its title, its action name and this controller as responder. The action name
    // must match a string in handleAction() exactly, or the action falls through to the base
    // class.
    auto button = [&](auto* made, const char* title, const char* actionName) {
        made->setTitle(KTString::createWithCString(title));
        made->setActionName(KTString::createWithCString(actionName));
        made->setResponder(this);
        return made;
    };
    _mappingActiveSwitch = button(QVAddControlToWindow<KTSwitchButton>(window, KTMakeRect(20, 5, 100, 20)), "Mapping Active", "UpdateTheTestView");
    // The switch starts on, so isUsed() is true as soon as the window has been made.
    _mappingActiveSwitch->setIntValue(1);
    _resetButton = button(QVAddControlToWindow<KTButton>(window, KTMakeRect(20, 30, 100, 20)), "Reset", "ResetValues");
    _spectrumButton = button(QVAddControlToWindow<KTButton>(window, KTMakeRect(170, 30, 100, 20)), "Spectrum", "LoadSpectrum");
    _showFrequencyMappingSwitch = button(QVAddControlToWindow<KTSwitchButton>(window, KTMakeRect(580, 30, 100, 20)), " ", "ShowFrequencyMapping");
    _showFrequencyMappingSwitch->setIntValue(0);

    const struct {
        const char* title;
        float x, y;
    } labels[] = {{"Spectral Boost", 140, 3}, {"Hi Freq Limit", 300, 3}, {"Factor Limit", 300, 28}};
    for (const auto& entry : labels) {
        KTLabel* label = QVAddControlToWindow<KTLabel>(window, KTMakeRect(entry.x, entry.y, 100, 20));
        label->setTitle(KTString::createWithCString(entry.title));
        label->setTextAlignment(1);
        // No member keeps the labels, so the reference returned here is given up at once, unlike
        // those of the other controls.
        label->release();
    }
    KTRef<KTNumberFormatter> boost = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
    _spectralBoostField = addNumberField(window, 250, 5, 2, 1.0f, boost.get());
    // In kilohertz, from 1 to 20, so getHiFreqLimit() returns 20 and not 20000 for the initial
    // setting.
    KTRef<KTNumberFormatter> limit = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
    limit->setUnitString(KTSTR("KHz"));
    limit->setMinFloatValue(1);
    limit->setMaxFloatValue(20);
    _hiFreqLimitField = addNumberField(window, 410, 5, 1, 20.0f, limit.get());
    KTRef<KTNumberFormatter> factor = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
    factor->setMinFloatValue(0);
    factor->setMaxFloatValue(1);
    _factorLimitField = addNumberField(window, 410, 30, 2, 0.5f, factor.get());
    // The new view starts with its default curve, which maps each frequency to itself, so the
    // table is put back to the identity to agree with it.
    resetTable();
}

void QVFormantMappingController::orderWindowFront()
{
    if (!getWindow())
        makeWindow();
    KTWindowController::orderWindowFront();
}

void QVFormantMappingController::update()
{
    if (_mappingView) {
        _mappingView->setNeedsDisplay();
        _mappingView->displayIfNeeded();
    }
}

void QVFormantMappingController::handleAction(KTAction* action)
{
    KTString* name = action->getName();
    if (name && name->isEqualToCString("UpdateTheTestView")) {
        update();
    } else if (name && name->isEqualToCString("ResetValues")) {
        // Table and curve are reset separately, because the view's reset() rebuilds the curve
        // without writing the table. They still agree, since the default curve is the identity
        // too.
        resetTable();
        if (_mappingView)
            _mappingView->reset();
        update();
    } else if (name && name->isEqualToCString("ShowFrequencyMapping")) {
        // The switch's new state picks the width. The view draws its table panel from a width of
        // 1200 on, so the 1200 used below has to stay at or above that limit; the window adds 4
        // for the margins.
        const bool wide = showsFreqMapping();
        if (KTWindow* window = getWindow())
            window->setContentSize(KTMakeSize(wide ? 1204 : 604, 664));
        if (_mappingView)
            _mappingView->setFrameSize(KTMakeSize(wide ? 1200 : 600, 600));
        update();
    } else if (name && name->isEqualToCString("LoadSpectrum")) {
        loadAverageSpectrum();
    } else {
        KTWindowController::handleAction(action);
    }
}

bool QVFormantMappingController::isUsed() { return _mappingActiveSwitch && _mappingActiveSwitch->getIntValue() != 0; }
bool QVFormantMappingController::showsFreqMapping() { return _showFrequencyMappingSwitch && _showFrequencyMappingSwitch->getIntValue() != 0; }
// The fallbacks of this getter and the two below equal the initial values of their fields, so a
// caller reads the same settings before the window is made as just after.
float QVFormantMappingController::getSpectralBoost() { return _spectralBoostField ? _spectralBoostField->getFloatValue() : 1.0f; }
float QVFormantMappingController::getHiFreqLimit() { return _hiFreqLimitField ? _hiFreqLimitField->getFloatValue() : 20.0f; }
float QVFormantMappingController::getLoFactorLimit() { return _factorLimitField ? _factorLimitField->getFloatValue() : 0.5f; }

void QVFormantMappingController::makeAverageSpectrum()
{
    // The array is allocated once and reused, so a pointer from getAverageSpectrum() stays valid
    // across later loads while its contents change.
    if (!_averageSpectrum)
        _averageSpectrum = new float[kAverageSpectrumLength];
    std::fill(_averageSpectrum, _averageSpectrum + kAverageSpectrumLength, 0.0f);
}

void QVFormantMappingController::loadAverageSpectrum()
{
    KTApplication* application = KTApplication::getApplication();
    KTList* chosen = application ? application->runOpenPanel(nullptr, KTSoundFile::getReadableFileTypes(), false, false) : nullptr;
    // Cancelling returns before makeAverageSpectrum() would zero the array, so values loaded
    // earlier survive.
    if (!chosen || chosen->getCount() == 0)
        return;
    KTSoundFile* file = KTSoundFile::createWithContentsOfFile(static_cast<KTFilePath*>(chosen->getObjectAtIndex(0)));
    if (!file)
        return;
    float samples[kAverageSpectrumLength];
    file->getSamplesOfChannelForRange(samples, 0, 0, kAverageSpectrumLength);
    // Allocates the array on the first load, so it has to come before the copy. The samples are
    // stored as they were read, without any transform.
    makeAverageSpectrum();
    std::copy(samples, samples + kAverageSpectrumLength, _averageSpectrum);
}
