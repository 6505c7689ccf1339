// The value inputs of the find editor's rows.
#include "KTUserInterface/Editors/KTQualifierValueCtrl.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTGlobalID.h"
#include "KTFoundation/Model/KTHighLevelQualifier.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTDate.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTAssociation.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controls/KTComboBox.h"
#include "KTUserInterface/Editors/KTQualifierEditorAssoc.h"
#include "KTUserInterface/Editors/KTQualifierEditorRowCtrl.h"
#include "KTUserInterface/Editors/KTQualifierValueQualifiers.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"

#include <cstdlib>
#include <string>

KT_IMPLEMENT_CLASS(KTQualifierValueCtrl, KTViewController)
KT_IMPLEMENT_CLASS(KTQualifierCaseSensitiveStringValueCtrl, KTQualifierValueCtrl)
KT_IMPLEMENT_CLASS(KTQualifierNumberValueCtrl, KTQualifierValueCtrl)
KT_IMPLEMENT_CLASS(KTQualifierDateValueCtrl, KTQualifierValueCtrl)
KT_IMPLEMENT_CLASS(KTQualifierComboBoxValueCtrl, KTQualifierValueCtrl)

namespace {
const char* const kDateFormat = "%d.%m.%Y";

// "a - b" gives a and b; anything else the whole text and nothing.
void splitRange(KTString* text, std::string& first, std::string& second)
{
    const std::string all = text ? text->getCString() : "";
    const size_t dash = all.find(" - ");
    first = dash == std::string::npos ? all : all.substr(0, dash);
    second = dash == std::string::npos ? std::string() : all.substr(dash + 3);
}

KTNumber* parseNumber(const std::string& text)
{
    if (text.empty())
        return nullptr;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end && *end == 0 ? KTNumber::createWithDoubleValue(value) : nullptr;
}

bool countsDays(KTValueQualifier* proxy)
{
    KTString* op = proxy ? proxy->getOperatorIdentifier() : nullptr;
    return op && op->hasSuffix(KTSTR("N"));
}
} // namespace

//==============================================================================
// Text inputs

void KTQualifierValueCtrl::makeView()
{
    KTRef<KTTextField> field = KTRef<KTTextField>::adopt(KTNewObject<KTTextField>());
    field->setFrame(KTMakeRect(0, 0, 120, 18));
    field->setAutoresizingMask(2);
    field->setResponder(this);
    field->setActionName(KTSTR("valueChanged"));
    _setView(field.get());
}

KTObject* KTQualifierValueCtrl::getProxy() { return _rowController ? _rowController->getQualifierProxy() : nullptr; }

KTObject* KTQualifierValueCtrl::getValueForText(KTString* text) { return text && text->getLength() > 0 ? text : nullptr; }

KTString* KTQualifierValueCtrl::getTextForValue(KTObject* value)
{
    if (!value)
        return KTSTR("");
    if (auto* text = KTCast<KTString>(value))
        return text;
    return value->getObjectDescription();
}

void KTQualifierValueCtrl::adjustContent()
{
    auto* proxy = KTCast<KTValueQualifier>(getProxy());
    auto* field = KTCast<KTControl>(getView());
    if (!proxy || !field)
        return;
    KTString* text = getTextForValue(proxy->getValue());
    if (proxy->operatorNeedsSecondValue() && proxy->getSecondValue())
        text = KTString::createWithFormat("%s - %s", text->getCString(), getTextForValue(proxy->getSecondValue())->getCString());
    field->setStringValue(text);
    field->setEnabled(proxy->operatorNeedsValue());
}

void KTQualifierValueCtrl::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    auto* proxy = KTCast<KTValueQualifier>(getProxy());
    auto* field = KTCast<KTControl>(getView());
    if (!name || !name->isEqualToCString("valueChanged") || !proxy || !field) {
        KTViewController::handleAction(action);
        return;
    }
    if (proxy->operatorNeedsSecondValue()) {
        std::string first, second;
        splitRange(field->getStringValue(), first, second);
        proxy->setValue(getValueForText(KTString::createWithCString(first.c_str())));
        proxy->setSecondValue(getValueForText(KTString::createWithCString(second.c_str())));
    } else {
        proxy->setValue(getValueForText(field->getStringValue()));
        proxy->setSecondValue(nullptr);
    }
}

void KTQualifierValueCtrl::addKeyboardNavigationViewsToList(KTList* list)
{
    if (list && getView())
        list->addObject(getView());
}

KTClassDescription* KTQualifierCaseSensitiveStringValueCtrl::getProxyClassDescription()
{
    return KTStringValueQualifier::getClassDescriptionOfClass();
}

KTClassDescription* KTQualifierNumberValueCtrl::getProxyClassDescription() { return KTNumberValueQualifier::getClassDescriptionOfClass(); }

KTObject* KTQualifierNumberValueCtrl::getValueForText(KTString* text) { return parseNumber(text ? text->getCString() : ""); }

KTClassDescription* KTQualifierDateValueCtrl::getProxyClassDescription() { return KTDateValueQualifier::getClassDescriptionOfClass(); }

KTObject* KTQualifierDateValueCtrl::getValueForText(KTString* text)
{
    if (countsDays(KTCast<KTValueQualifier>(getProxy())))
        return parseNumber(text ? text->getCString() : "");
    return text && text->getLength() > 0 ? KTDate::createWithStringAndFormat(text, KTString::createStaticWithConstCString(kDateFormat), nullptr)
                                         : nullptr;
}

KTString* KTQualifierDateValueCtrl::getTextForValue(KTObject* value)
{
    if (auto* date = KTCast<KTDate>(value))
        return date->getObjectDescriptionWithCalendarFormat(KTString::createStaticWithConstCString(kDateFormat), nullptr);
    return KTQualifierValueCtrl::getTextForValue(value);
}

//==============================================================================
// Related objects

KTClassDescription* KTQualifierComboBoxValueCtrl::getProxyClassDescription() { return KTGlobalIDsQualifier::getClassDescriptionOfClass(); }

KTList* KTQualifierComboBoxValueCtrl::getChoices()
{
    KTQualifierEditorRowCtrl* row = getRowController();
    KTQualifierEditorRowCtrlAssoc* association = row ? row->getObjectsAssociation() : nullptr;
    KTDisplayGroup* group = association ? association->getDisplayGroupForAspect(KTSTR("objects")) : nullptr;
    return group ? group->getDisplayedObjects() : nullptr;
}

void KTQualifierComboBoxValueCtrl::makeView()
{
    KTRef<KTComboBox> box = KTRef<KTComboBox>::adopt(KTNewObject<KTComboBox>());
    box->setFrame(KTMakeRect(0, 0, 120, 18));
    box->setAutoresizingMask(2);
    box->setResponder(this);
    box->setActionName(KTSTR("valueChanged"));
    _setView(box.get());
}

void KTQualifierComboBoxValueCtrl::adjustContent()
{
    auto* box = KTCast<KTComboBox>(getView());
    if (!box)
        return;
    box->removeAllItems();
    KTList* choices = getChoices();
    for (int i = 0; choices && i < choices->getCount(); i++)
        box->addItemWithTitle(choices->getObjectAtIndex(i)->getObjectDescription());
}

void KTQualifierComboBoxValueCtrl::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    auto* proxy = KTCast<KTGlobalIDsQualifier>(getProxy());
    auto* box = KTCast<KTComboBox>(getView());
    if (!name || !name->isEqualToCString("valueChanged") || !proxy || !box) {
        KTViewController::handleAction(action);
        return;
    }
    KTList* choices = getChoices();
    const int index = box->getSelectedItemIndex();
    KTGlobalID* chosen = choices && index >= 0 && index < choices->getCount() ? choices->getObjectAtIndex(index)->getGlobalID() : nullptr;
    proxy->setGlobalids(chosen ? KTList::createWithObjects(chosen, nullptr) : KTList::createWithObjects(nullptr));
}
