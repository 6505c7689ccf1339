#include "KTAudio/UserInterface/Processors/KTGenericAudioParameterCtrl.h"

#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTAudio/UserInterface/Processors/KTGenericAudioProcessorCtrl.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"

#include <cmath>
#include <limits>

KT_IMPLEMENT_CLASS(KTGenericAudioParameterCtrl, KTViewController)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTGenericAudioFloatParameterCtrl, KTGenericAudioParameterCtrl,
    KTGenericAudioFloatParameterCtrl::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTGenericAudioBoolParameterCtrl, KTGenericAudioParameterCtrl,
    KTGenericAudioBoolParameterCtrl::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTGenericAudioIndexParameterCtrl, KTGenericAudioParameterCtrl,
    KTGenericAudioIndexParameterCtrl::setUpClassDescription)

namespace {

// A switch or choice value truncated toward zero (1.7 shows as 1). A value
// no int can hold, NaN among them, shows as nothing chosen rather than as
// whatever the conversion would make of it.
int truncatedValue(float value)
{
    if (!(std::fabs(value) < float(std::numeric_limits<int>::max())))
        return value > 0 ? std::numeric_limits<int>::max() : (value < 0 ? std::numeric_limits<int>::min() : 0);
    return int(value);
}

// An outlet: retained by the row, but part of the view tree, not of the
// row's own archive.
void declareOutlet(KTRelationship* relationship) { relationship->setSourceOwnsDestination(false); }

} // namespace

//==============================================================================
// The base row

void KTGenericAudioParameterCtrl::updateControls() {}

KTAudioProcessor* KTGenericAudioParameterCtrl::getProcessor()
{
    KTAudioProcessor* processor = _editor ? _editor->getAudioProcessor() : nullptr;
    KTAssert(processor);
    return processor;
}

void KTGenericAudioParameterCtrl::connectControls(KTLabel* label, KTControl* control)
{
    if (label)
        label->setStringValue(KTString::createWithFormat("%@:", getProcessor()->getParameterTitleAtIndex(_parameterIndex)));
    if (control) {
        control->setResponder(this);
        control->setActionName(getClassDescription()->getClassname());
    }
}

bool KTGenericAudioParameterCtrl::handleOwnAction(KTAction* action, float value)
{
    KTString* name = action ? action->getName() : nullptr;
    if (!name || !name->isEqualTo(getClassDescription()->getClassname()))
        return false;
    if (_editor)
        _editor->setProcessorParameterAtIndex(value, _parameterIndex, 0);
    return true;
}

//==============================================================================
// The continuous row

void KTGenericAudioFloatParameterCtrl::setUpClassDescription(KTClassDescription* d)
{
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTGenericAudioFloatParameterCtrl, _label, "KTLabel *", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTGenericAudioFloatParameterCtrl, _slider, "KTSlider *", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTGenericAudioFloatParameterCtrl, _text, "KTTextField *", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTGenericAudioFloatParameterCtrl, _unit, "KTLabel *", false));
}

void KTGenericAudioFloatParameterCtrl::releaseObjects()
{
    KTReleaseAndClear(_label);
    KTReleaseAndClear(_slider);
    KTReleaseAndClear(_text);
    KTReleaseAndClear(_unit);
    KTGenericAudioParameterCtrl::releaseObjects();
}

void KTGenericAudioFloatParameterCtrl::makeView()
{
    KTAudioProcessor* processor = getProcessor();
    const int32_t index = getParameterIndex();
    loadViewWithName(KTSTR("GenericAudioFloatParamCtrl"));
    connectControls(_label, _slider);
    if (_unit)
        _unit->setStringValue(processor->getParameterUnitStringAtIndex(index));
    if (_slider) {
        _slider->setMinFloatValue(processor->getParameterMinValueAtIndex(index));
        _slider->setMaxFloatValue(processor->getParameterMaxValueAtIndex(index));
    }
    if (_text)
        _text->setEditable(false);
}

void KTGenericAudioFloatParameterCtrl::updateControls()
{
    KTAudioProcessor* processor = getProcessor();
    const int32_t index = getParameterIndex();
    if (_slider)
        _slider->setFloatValue(processor->getParameterAtIndex(index));
    if (_text)
        _text->setStringValue(processor->getParameterValueStringAtIndex(index));
}

void KTGenericAudioFloatParameterCtrl::handleAction(KTAction* action)
{
    if (!handleOwnAction(action, _slider ? _slider->getFloatValue() : 0.0f))
        KTGenericAudioParameterCtrl::handleAction(action);
}

//==============================================================================
// The switch row

void KTGenericAudioBoolParameterCtrl::setUpClassDescription(KTClassDescription* d)
{
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTGenericAudioBoolParameterCtrl, _label, "KTLabel *", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTGenericAudioBoolParameterCtrl, _button, "KTSwitchButton *", false));
}

void KTGenericAudioBoolParameterCtrl::releaseObjects()
{
    KTReleaseAndClear(_label);
    KTReleaseAndClear(_button);
    KTGenericAudioParameterCtrl::releaseObjects();
}

void KTGenericAudioBoolParameterCtrl::makeView()
{
    getProcessor();
    loadViewWithName(KTSTR("GenericAudioBoolParamCtrl"));
    connectControls(_label, _button);
}

void KTGenericAudioBoolParameterCtrl::updateControls()
{
    KTAudioProcessor* processor = getProcessor();
    if (_button)
        _button->setIntValue(truncatedValue(processor->getParameterAtIndex(getParameterIndex())));
}

void KTGenericAudioBoolParameterCtrl::handleAction(KTAction* action)
{
    if (!handleOwnAction(action, _button ? float(_button->getIntValue()) : 0.0f))
        KTGenericAudioParameterCtrl::handleAction(action);
}

//==============================================================================
// The choice row

void KTGenericAudioIndexParameterCtrl::setUpClassDescription(KTClassDescription* d)
{
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTGenericAudioIndexParameterCtrl, _label, "KTLabel *", false));
    declareOutlet(KT_RELATIONSHIP_MEMBER(d, KTGenericAudioIndexParameterCtrl, _button, "KTPopUpButton *", false));
}

void KTGenericAudioIndexParameterCtrl::releaseObjects()
{
    KTReleaseAndClear(_label);
    KTReleaseAndClear(_button);
    KTGenericAudioParameterCtrl::releaseObjects();
}

void KTGenericAudioIndexParameterCtrl::makeView()
{
    getProcessor();
    loadViewWithName(KTSTR("GenericAudioIndexParamCtrl"));
    connectControls(_label, _button);
    if (_button) {
        _button->removeAllItems();
        _button->setEnabled(false);
    }
}

void KTGenericAudioIndexParameterCtrl::updateControls()
{
    KTAudioProcessor* processor = getProcessor();
    if (!_button)
        return;
    const int32_t index = getParameterIndex();
    if (_button->getItemCount() == 0) {
        KTList* names = processor->getStringValuesForIndexedParameterAtIndex(index);
        if (names && names->getCount() > 0) {
            _button->setItemTitles(names);
            _button->setEnabled(true);
        }
    }
    _button->setIntValue(truncatedValue(processor->getParameterAtIndex(index)));
}

void KTGenericAudioIndexParameterCtrl::handleAction(KTAction* action)
{
    if (!handleOwnAction(action, _button ? float(_button->getIntValue()) : 0.0f))
        KTGenericAudioParameterCtrl::handleAction(action);
}
