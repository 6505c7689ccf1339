// The title associations: a selected object's value, the titles of a list of
// objects, and a formatted title.
#include "KTUserInterface/Bindings/KTTitleAssoc.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTFormatter.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Bindings/KTControlAssoc.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controls/KTComboBox.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Carries values one way, from display groups to controls and windows; nothing here writes to the
// model. Each class does its work in subjectChanged, which reads the bound aspects afresh and sets
// an object value, a list of item titles or a title. KTFormattedTitleAssoc also keeps a format, a
// null title and formatters by aspect name, and its setters do not refresh the title: the next
// subjectChanged picks them up. Its binding count decides both how many aspects it offers and how
// many values enter the format.
KT_IMPLEMENT_CLASS(KTTitleAssoc, KTAssociation)
KT_IMPLEMENT_CLASS(KTTitlesAssoc, KTAssociation)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTFormattedTitleAssoc, KTAssociation, KTFormattedTitleAssoc::setUpClassDescription)

namespace {

constexpr const char* kSourceName = "KTUserInterface/KTTitleAssoc";
// Sizes the value array in subjectChanged and matches the five arguments passed to the format call
// there; the two have to change together.
constexpr int kMaximumFormattedValues = 5;

// A qualifier editor is turned down even where it is a control; null is turned down too.
bool isControlButNotQualifierEditor(KTObject* object)
{
    return object && object->isKindOfClassWithName(KTSTR("KTControl")) && !object->isKindOfClassWithName(KTSTR("KTQualifierEditor"));
}

// Numbers start at 1, so values[0] in subjectChanged belongs to "value1".
KTString* valueAspect(int number) { return KTString::createWithFormat("value%i", number); }

} // namespace

//==============================================================================
// KTTitleAssoc

void KTTitleAssoc::initObject()
{
    KTAssociation::initObject();
    // Lets subjectChanged show a common value or the placeholder for several objects; without it
    // they would clear the control.
    _isMultipleSelectionSupported = true;
}

KTString* KTTitleAssoc::getName() { return KTSTR("Control Title"); }

bool KTTitleAssoc::isValidForObject(KTObject* object) { return isControlButNotQualifierEditor(object); }

KTList* KTTitleAssoc::getAspects() { return KTList::createWithObjects(KTSTR("value"), KTSTR("enabled"), nullptr); }

KTList* KTTitleAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR("A"), KTSTR("A"), nullptr); }

void KTTitleAssoc::subjectChanged()
{
    KTControl* control = KTCast<KTControl>(_object);
    if (!control)
        return;
    KTRef<KTControl> keep = KTRef<KTControl>::retain(control);
    // Handled before the return for an unbound "value", so an association with only "enabled"
    // bound still works. Unbound, the control's enabled state is left alone.
    if (getDisplayGroupForAspect(KTSTR("enabled")))
        control->setEnabled(getBoolValueForAspect(KTSTR("enabled")));
    KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("value"));
    if (!group)
        return;
    KTList* selection = group->getSelectedObjects();
    const int count = selection ? selection->getCount() : 0;
    if (count > 1 && _isMultipleSelectionSupported) {
        KTObject* value = getValueForAspect(KTSTR("value"));
        control->setObjectValue(value ? value : KTControlAssoc::getMultipleSelectionPlaceholder());
    } else if (count == 1) {
        KTObject* value = getValueForAspect(KTSTR("value"));
        KTObject* current = control->getObjectValue();
        // Skips setting a value the control already shows; a null value is still set and clears
        // it.
        if (!(value && current && value->isEqualTo(current)))
            control->setObjectValue(value);
    } else {
        control->setObjectValue(nullptr);
    }
}

//==============================================================================
// KTTitlesAssoc

void KTTitlesAssoc::initObject()
{
    KTAssociation::initObject();
    _isMultipleSelectionSupported = false;
}

KTString* KTTitlesAssoc::getName() { return KTSTR("Titles"); }

bool KTTitlesAssoc::isValidForObject(KTObject* object) { return isControlButNotQualifierEditor(object); }

KTList* KTTitlesAssoc::getAspects() { return KTList::createWithObjects(KTSTR("values"), nullptr); }

KTList* KTTitlesAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR("A"), nullptr); }

// Lists the group's displayed objects and ignores the selection, so title i belongs to displayed
// object i.
void KTTitlesAssoc::subjectChanged()
{
    KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("values"));
    KTString* key = getDisplayGroupKeyForAspect(KTSTR("values"));
    // The key is needed as well as the group; without it the item titles stay as they are.
    if (!_object || !group || !key)
        return;
    KTList* titles = KTList::createWithObjects(nullptr);
    KTList* displayed = group->getDisplayedObjects();
    // With no displayed objects the list stays empty and is still handed over below, so old titles
    // do not linger.
    for (int i = 0; displayed && i < displayed->getCount(); ++i) {
        // A list holds no nil: an object without a value keeps its place with "".
        KTObject* value = displayed->getObjectAtIndex(i)->getValueForKey(key);
        titles->addObject(value ? value : KTSTR(""));
    }
    // Tests for the exact class, which is what makes the static_cast valid. Other controls,
    // subclasses of these two included, are left unchanged.
    if (_object->isMemberOfClassWithName(KTSTR("KTPopUpButton")))
        static_cast<KTPopUpButton*>(_object)->setItemTitles(titles);
    else if (_object->isMemberOfClassWithName(KTSTR("KTComboBox")))
        static_cast<KTComboBox*>(_object)->setItemTitles(titles);
}

//==============================================================================
// KTFormattedTitleAssoc

void KTFormattedTitleAssoc::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTFormattedTitleAssoc, _formatters, "KTDictionary", false);
    KT_ATTRIBUTE_MEMBER(d, KTFormattedTitleAssoc, _format);
    KT_ATTRIBUTE_MEMBER(d, KTFormattedTitleAssoc, _nullTitle);
}

void KTFormattedTitleAssoc::initObject()
{
    KTAssociation::initObject();
    // An owned reference, given back in releaseObjects.
    _formatters = KTNewObject<KTDictionary>();
}

void KTFormattedTitleAssoc::releaseObjects()
{
    KTReleaseAndClear(_formatters);
    KTReleaseAndClear(_format);
    KTReleaseAndClear(_nullTitle);
    KTAssociation::releaseObjects();
}

intptr_t KTFormattedTitleAssoc::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    return KTAssociation::invokeMethodWithArguments(selector, arguments);
}

KTString* KTFormattedTitleAssoc::getName() { return KTSTR("Formatted Title"); }

bool KTFormattedTitleAssoc::isValidForObject(KTObject* object)
{
    return object && (object->isKindOfClassWithName(KTSTR("KTControl")) || object->isKindOfClassWithName(KTSTR("KTWindow")));
}

// One more than the bindings, so there is a free aspect for the next one: with two bound, "value1"
// to "value3" are offered.
int KTFormattedTitleAssoc::getValueAspectCount() { return _getBindingCount() + 1; }

KTList* KTFormattedTitleAssoc::getAspects()
{
    KTList* aspects = KTList::createWithObjects(nullptr);
    for (int i = 1; i <= getValueAspectCount(); ++i)
        aspects->addObject(valueAspect(i));
    return aspects;
}

KTList* KTFormattedTitleAssoc::getAspectSignatures()
{
    KTList* signatures = KTList::createWithObjects(nullptr);
    // Runs to the same count as getAspects, so both lists pair up index by index.
    for (int i = 1; i <= getValueAspectCount(); ++i)
        signatures->addObject(KTSTR("A"));
    return signatures;
}

KTFormatter* KTFormattedTitleAssoc::getFormatterForAspect(KTString* aspect)
{
    return _formatters && aspect ? KTCast<KTFormatter>(_formatters->getObjectForKey(aspect)) : nullptr;
}

// A null formatter removes the entry, and the aspect's value then goes into the title unformatted.
void KTFormattedTitleAssoc::setFormatterForAspect(KTFormatter* formatter, KTString* aspect)
{
    if (!aspect)
        return;
    if (!_formatters)
        _formatters = KTNewObject<KTDictionary>();
    if (formatter)
        _formatters->setObjectForKey(formatter, aspect);
    else
        _formatters->removeObjectForKey(aspect);
}

// The format is not checked here but at each subjectChanged, because the number of bindings it has
// to fit can change in between.
void KTFormattedTitleAssoc::setFormat(KTString* format) { KTAssign(_format, format); }

void KTFormattedTitleAssoc::setNullTitle(KTString* title) { KTAssign(_nullTitle, title); }

// The arguments are all objects, so "%@" and "%%" are the only sequences let through; "%d" would
// read an object as a number. With two values "%@ of %@" fits, while "%@ %@ %@" asks for one too
// many. Fewer placeholders than values are fine.
bool KTFormattedTitleAssoc::isFormatAcceptable(KTString* format, int valueCount)
{
    if (!format)
        return false;
    const std::string text = format->getCString();
    int placeholders = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        // A percent sign at the very end pairs with '\0' and is refused, as in "100%".
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (next == '@')
            ++placeholders;
        else if (next != '%')
            return false;
        // Steps over the second character of the pair. In "%%@" the second percent sign would
        // otherwise be read with the "@" and counted as a placeholder.
        ++i;
    }
    return placeholders <= valueCount;
}

void KTFormattedTitleAssoc::subjectChanged()
{
    const int bindings = _getBindingCount();
    KTObject* values[kMaximumFormattedValues] = {};
    bool anyValue = false;
    for (int i = 1; i <= bindings + 1; ++i) {
        KTString* aspect = valueAspect(i);
        KTObject* value = getValueForAspect(aspect);
        // A formatter is asked only about a value that exists; if it returns null, the value
        // counts as missing.
        if (value)
            if (KTFormatter* formatter = getFormatterForAspect(aspect))
                value = formatter->getStringValueForObjectValue(value);
        // The aspect one past the binding count takes no part in the title. A missing value leaves
        // its slot null and later values keep their positions: with only "value2" set, values[1]
        // is filled and values[0] stays null.
        if (i > bindings || !value)
            continue;
        anyValue = true;
        // Keeps a sixth and later value from being stored past the end of the array.
        if (i <= kMaximumFormattedValues)
            values[i - 1] = value;
    }
    KTString* title = nullptr;
    if (anyValue && bindings > kMaximumFormattedValues)
        KTNotImplemented("subjectChanged", kSourceName);
    // Five arguments are passed whatever the count. With two bindings the check allows at most two
    // placeholders, so the null slots values[2] to values[4] are not read.
    if (anyValue && isFormatAcceptable(_format, bindings)) {
        title = KTString::createWithFormatString(_format, values[0], values[1], values[2], values[3], values[4]);
    } else {
        // Having no value at all is an ordinary case and is not logged; only a format that does
        // not fit is.
        if (anyValue)
            KTLog("KTFormattedTitleAssoc: format '%s' does not fit %d values", _format ? _format->getCString() : "", bindings);
        // The null title is shown as it is, never read as a format.
        title = _nullTitle ? _nullTitle : KTSTR("");
    }
    // The window or control gets a string of its own rather than the _nullTitle object held here.
    title = KTString::createWithString(title);
    if (auto* window = KTCast<KTWindow>(_object))
        window->setTitle(title);
    else if (auto* control = KTCast<KTControl>(_object))
        control->setTitle(title);
}
