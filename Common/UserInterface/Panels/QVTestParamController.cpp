// The test-parameter window: twenty fields, their labels per algorithm.
#include "Common/UserInterface/Panels/QVTestParamController.h"

#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Panels/QVPanelControls.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Runs one shared window of numeric fields through which the application's test parameters are
// read and changed. A field's position in _fields, its tag, its label's position in _labels and
// the parameter number are the same index, and the code relies on that throughout. An edit goes
// through handleAction() to the application; in the other direction a change notification or
// showPanel() reloads the fields from it. The algorithm pop-up only decides which titles the
// labels carry. The two lists are made in initObject() and must exist before makeWindow() fills
// them.
KT_IMPLEMENT_CLASS(QVTestParamController, KTWindowController)

namespace {
QVTestParamController* sharedController = nullptr;

KTString* changedNotification() { return KTSTR("QVTestParametersChangedNotification"); }


// The index goes straight into _labels without a range check, so it must stay below the number of
// labels; the highest used here is 19.
struct LabelTitle {
    int index;
    const char* title;
};

// What the algorithms read from which parameter.
const LabelTitle kFormantLabels[] = {{2, "Period Filter"}, {4, "0: Overlap 4"}, {5, "0: Window 2x"}, {7, "Period Phase"},
    {9, "1: Scale Energy"}, {11, "Processed Bins"}, {12, "Processed Bins 2"}, {17, "WinMode"}, {18, "0: No Out Win"},
    {19, "1: Cubic Intp"}};
const LabelTitle kSmoothenLabels[] = {{8, "0 = fixed Wave"}, {10, "0 = Phase Extrapol"}, {15, "Periodic Amp"}, {16, "Noise Amp"},
    {17, "Filter Decay (0.98)"}, {19, "Filter Size (100)"}};
const LabelTitle kAttackLabels[] = {{10, "Main Sound"}, {11, "Attack"}};
const LabelTitle kSeparateLabels[] = {{2, "Period Filter"}, {15, "on/off"}, {16, "Periodic Amp"}, {17, "Suboctave Amp"},
    {18, "Noise Amp"}, {19, "1 / tonal Width"}};

} // namespace

QVTestParamController* QVTestParamController::si()
{
    if (!sharedController) {
        // Stored before makeWindow() runs, so a call of si() during the building gets this same
        // object.
        sharedController = KTNewObject<QVTestParamController>();
        sharedController->makeWindow();
    }
    return sharedController;
}

void QVTestParamController::initObject()
{
    KTWindowController::initObject();
    _fields = KTNewObject<KTList>();
    _labels = KTNewObject<KTList>();
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, changedNotification(), nullptr);
}

void QVTestParamController::releaseObjects()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_fields);
    KTReleaseAndClear(_labels);
    KTReleaseAndClear(_algorithmPopUp);
    KTReleaseAndClear(_variationPopUp);
    // Clearing the shared pointer lets the next si() build a new controller instead of returning a
    // released one.
    if (sharedController == this)
        sharedController = nullptr;
    KTWindowController::releaseObjects();
}

void QVTestParamController::makeWindow()
{
    KTRef<KTNumberFormatter> formatter = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
    formatter->setPrecision(2);
    KTWindow* window = makeWindowWithStyle(KTPanelWindowMask | KTClosableWindowMask | KTFloatingWindowMask);
    window->setContentSize(KTMakeSize(380, 350));
    window->setTitle(KTSTR("Test"));
    window->setIsWidthSizable(false);
    window->setIsHeightSizable(false);
    for (int i = 0; i < kParameterCount; ++i) {
        // Two columns of ten rows: parameter 3 sits at x 10, y 135 and parameter 13 beside it at x
        // 190, y 135. The last row starts at 315 and ends at 338, inside the height of 350.
        const float y = float(45 + 30 * (i % 10));
        KTTextField* field = QVAddControlToWindow<KTTextField>(window, KTMakeRect(i < 10 ? 10 : 190, y, 50, 23));
        field->setActionName(KTSTR("QVTakeTestValueAction"));
        field->setResponder(this);
        field->setContinuouslySendingActions(true);
        field->setDragAndEditEnabled(true);
        field->setFormatter(formatter.get());
        field->setFloatValue(1.0f);
        // handleAction() finds both the field and the parameter by this tag.
        field->setTag(i);
        _fields->addObject(field);
        // The list keeps the field from here on. The two pop-ups below are not released here,
        // because their members hold them until releaseObjects().
        field->release();
        KTLabel* label = QVAddControlToWindow<KTLabel>(window, KTMakeRect(i < 10 ? 70 : 250, y, 110, 23));
        label->setTextAlignment(0);
        label->setTitle(KTString::createWithFormat("%d", i));
        _labels->addObject(label);
        label->release();
    }
    _algorithmPopUp = QVAddControlToWindow<KTPopUpButton>(window, KTMakeRect(10, 10, 160, 20));
    _algorithmPopUp->setActionName(KTSTR("QVTestParamsTakeAlgorithmIndexAction"));
    _algorithmPopUp->setResponder(this);
    // The order matters: updateLabels() switches on the position of the chosen item, which equals
    // the number its title begins with.
    for (const char* item : {"0 Poly default", "1", "2 Phase Resets", "3", "4 Mono Formant", "5 Mono Formant Double",
             "6 Smoothen Sound", "7 Attack", "8 Mono Separate", "9", "10"})
        _algorithmPopUp->addItemWithTitle(KTString::createWithCString(item));
    _algorithmPopUp->setIntValue(2);
    _variationPopUp = QVAddControlToWindow<KTPopUpButton>(window, KTMakeRect(190, 10, 160, 20));
    _variationPopUp->setResponder(this);
    for (int i = 0; i <= 10; ++i)
        _variationPopUp->addItemWithTitle(KTString::createWithFormat("%d", i));
    _variationPopUp->setIntValue(1);
    // Has to follow the choice of the algorithm; the initial 2 has no titles of its own, so the
    // labels show plain numbers.
    updateLabels();
    window->moveTo(KTMakePoint(50, 50));
}

void QVTestParamController::showPanel()
{
    if (!isWindowVisible())
        orderWindowFront();
    // Loads in any case, since update() skips a hidden window and the fields may be out of date.
    loadFields();
}

void QVTestParamController::update()
{
    if (isWindowVisible())
        loadFields();
}

void QVTestParamController::loadFields()
{
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    for (int i = 0; i < _fields->getCount(); ++i)
        static_cast<KTTextField*>(_fields->getObjectAtIndex(i))->setFloatValue(application ? application->getTestParameter(i) : 0);
}

int QVTestParamController::getAlgorithmIndex() { return _algorithmPopUp ? _algorithmPopUp->getIntValue() : 0; }

int QVTestParamController::getVariationIndex() { return _variationPopUp ? _variationPopUp->getIntValue() : 0; }

void QVTestParamController::updateLabels()
{
    // Back to numbers first, or titles of the previous algorithm would linger: going from 7 to 6
    // replaces label 10, but label 11 would still read "Attack".
    for (int i = 0; i < _labels->getCount(); ++i)
        static_cast<KTLabel*>(_labels->getObjectAtIndex(i))->setTitle(KTString::createWithFormat("%d", i));
    auto apply = [this](const auto& titles) {
        for (const LabelTitle& entry : titles)
            static_cast<KTLabel*>(_labels->getObjectAtIndex(entry.index))->setTitle(KTString::createWithCString(entry.title));
    };
    switch (getAlgorithmIndex()) {
    case 4:
    case 5:
    case 9:
        apply(kFormantLabels);
        break;
    case 6:
        apply(kSmoothenLabels);
        break;
    case 7:
        apply(kAttackLabels);
        break;
    case 8:
        apply(kSeparateLabels);
        break;
    default:
        break;
    }
}

void QVTestParamController::handleAction(KTAction* action)
{
    KTString* name = action->getName();
    if (name && name->isEqualToCString("QVTakeTestValueAction")) {
        const int index = action->getSenderTag();
        // A tag outside the list is ignored, and so is an edit while there is no application.
        if (index >= 0 && index < _fields->getCount())
            if (QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication())
                application->takeTestParameter(index, static_cast<KTTextField*>(_fields->getObjectAtIndex(index))->getFloatValue());
    } else if (name && name->isEqualToCString("QVTestParamsTakeAlgorithmIndexAction")) {
        // The chosen index is not sent on; others can ask for it with getAlgorithmIndex().
        updateLabels();
    } else {
        KTWindowController::handleAction(action);
    }
}

void QVTestParamController::handleNotification(KTNotification* notification)
{
    if (notification->getName()->isEqualTo(changedNotification()))
        update();
    else
        KTWindowController::handleNotification(notification);
}
