// The text associations: a model value as a text view's text, and a
// property-list value as property-list text.
#include "KTUserInterface/Bindings/KTTextAssoc.h"

#include "KTFoundation/Archives/KTPropertyListParser.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Bindings/KTControlAssoc.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"

// Edits arrive through the text view's delegate calls and model changes through subjectChanged;
// the pending-edit flag ties the two together. A non-continuous edit sets it, showSingleValue
// leaves the typed text alone while it is set, and resigning the focus validates, writes and
// clears it. KTDictionaryTextAssoc keeps this flow and replaces the conversions in both
// directions, adds a parse to the validation and drops a pending edit on a model change. "value"
// has to be bound before establishConnection, which becomes the view's delegate only if it finds a
// group for it.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTTextAssoc, KTAssociation, KTTextAssoc::setUpClassDescription)
KT_IMPLEMENT_CLASS(KTDictionaryTextAssoc, KTTextAssoc)

void KTTextAssoc::setUpClassDescription(KTClassDescription* d) { KT_ATTRIBUTE_MEMBER(d, KTTextAssoc, _takeValuesContinuously); }

void KTTextAssoc::initObject()
{
    KTAssociation::initObject();
    // Without this flag, two or more selected objects would fall into the last branch of
    // subjectChanged: an empty, read-only view.
    _isMultipleSelectionSupported = true;
}

void KTTextAssoc::releaseObjects()
{
    // The view does not retain its delegate.
    if (KTTextView* view = getTextView(); view && view->getTextViewDelegate() == this)
        view->setTextViewDelegate(nullptr);
    KTAssociation::releaseObjects();
}

// Null when the object is missing or no text view, so callers test the result before using it.
KTTextView* KTTextAssoc::getTextView() const { return KTCast<KTTextView>(_object); }

KTString* KTTextAssoc::getName() { return KTSTR("Text"); }

bool KTTextAssoc::isValidForObject(KTObject* object) { return object && object->isKindOfClassWithName(KTSTR("KTTextView")); }

KTList* KTTextAssoc::getAspects() { return KTList::createWithObjects(KTSTR("value"), KTSTR("enabled"), nullptr); }

KTList* KTTextAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR("A"), KTSTR("A"), nullptr); }

//==============================================================================
// Connection

void KTTextAssoc::establishConnection()
{
    KTTextView* view = getTextView();
    // Read before anything here changes the view: subjectChanged overwrites the editable flag, and
    // a false left by an empty selection would otherwise be taken for the view's own setting.
    _initialEditability = view && view->isEditable();
    if (view && getDisplayGroupForAspect(KTSTR("value")))
        view->setTextViewDelegate(this);
    KTAssociation::establishConnection();
}

void KTTextAssoc::breakConnection()
{
    KTAssociation::breakConnection();
    // A delegate that someone else has installed since is left in place.
    if (KTTextView* view = getTextView(); view && getDisplayGroupForAspect(KTSTR("value")) && view->getTextViewDelegate() == this)
        view->setTextViewDelegate(nullptr);
}

bool KTTextAssoc::canEdit()
{
    KTTextView* view = getTextView();
    return view && view->isEditable();
}

void KTTextAssoc::startEditing()
{
    // canEdit is true only with a view present, so the next line needs no null test of its own.
    if (canEdit())
        getTextView()->startEditingWithEvent(nullptr);
}

//==============================================================================
// Model to view

void KTTextAssoc::showSingleValue(KTTextView* view, KTObject* value)
{
    if (_hasPendingTextEdit)
        return;
    KTObject* current = view->getObjectValue();
    // An equal value is not set again. A null value fails the test and is set, which empties the
    // view.
    if (!(value && current && value->isEqualTo(current)))
        view->setObjectValue(value);
}

void KTTextAssoc::subjectChanged()
{
    KTTextView* view = getTextView();
    if (!view)
        return;
    // Holds the view until the method returns, even if a call below makes the association let go
    // of it.
    KTRef<KTTextView> keep = KTRef<KTTextView>::retain(view);
    // Starts from the recorded setting, not from the view's current one, which this method itself
    // writes. A bound "enabled" replaces it: a view recorded as read-only becomes editable when
    // "enabled" is true.
    bool editable = _initialEditability;
    if (getDisplayGroupForAspect(KTSTR("enabled")))
        editable = getBoolValueForAspect(KTSTR("enabled"));
    if (KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("value"))) {
        KTList* selection = group->getSelectedObjects();
        const int count = selection ? selection->getCount() : 0;
        if (count >= 2 && _isMultipleSelectionSupported) {
            KTObject* value = getValueForAspect(KTSTR("value"));
            view->setObjectValue(value ? value : KTControlAssoc::getMultipleSelectionPlaceholder());
            // Both conditions must hold: "enabled" being true does not open a value the
            // association may not edit.
            editable = editable && isAllowedToEditValueForAspect(KTSTR("value"));
        } else if (count == 1) {
            showSingleValue(view, getValueForAspect(KTSTR("value")));
            editable = editable && isAllowedToEditValueForAspect(KTSTR("value"));
        } else {
            view->setObjectValue(nullptr);
            editable = false;
        }
    }
    view->setEditable(editable);
    if (KTAppearance* appearance = KTAppearance::getCurrentAppearance())
        view->setBackgroundColor(appearance->getControlBackgroundColor(KTControlTypeTextField, editable, false));
    // Has to follow the value branches, because it validates the string the view holds by then.
    updateInvalidIndicator();
    view->setNeedsDisplay();
}

void KTTextAssoc::updateInvalidIndicator()
{
    KTTextView* view = getTextView();
    if (!view)
        return;
    KTDictionary* errors = nullptr;
    // The call is virtual, so in KTDictionaryTextAssoc this also marks text that does not parse.
    if (validateValueForAspect(view->getString(), KTSTR("value"), &errors))
        view->setInvalidIndicator(false, nullptr);
    else
        view->setInvalidIndicator(true, errors);
}

//==============================================================================
// View to model

KTObject* KTTextAssoc::getValueForText(KTString* text) { return KTString::createWithString(text ? text : KTSTR("")); }

void KTTextAssoc::textViewDidReplaceString(KTTextView*)
{
    KTTextView* view = getTextView();
    if (!view)
        return;
    // Writing to the model can set off other code that releases this association; the reference
    // keeps it alive to the end.
    KTRef<KTTextAssoc> keep = KTRef<KTTextAssoc>::retain(this);
    if (!_takeValuesContinuously) {
        _hasPendingTextEdit = true;
        updateInvalidIndicator();
        return;
    }
    KTDictionary* errors = nullptr;
    // Invalid text is not written, so the model keeps its last valid value while the user types
    // on.
    if (validateValueForAspect(view->getString(), KTSTR("value"), &errors))
        setValueForAspect(getValueForText(view->getString()), KTSTR("value"));
}

bool KTTextAssoc::textViewWillResignFirstResponder(KTTextView*, KTDictionary** errorInfo)
{
    KTTextView* view = getTextView();
    if (!_hasPendingTextEdit || !view)
        return true;
    KTRef<KTTextAssoc> keep = KTRef<KTTextAssoc>::retain(this);
    // The pending flag stays set on failure, so the text is validated again at the next attempt to
    // leave the view.
    if (!validateValueForAspect(view->getString(), KTSTR("value"), errorInfo))
        return false;
    // The text is converted and the flag cleared before the write. A subjectChanged set off by the
    // write may refill the view, and showSingleValue must then no longer hold the model's value
    // back.
    KTObject* value = getValueForText(view->getString());
    _hasPendingTextEdit = false;
    setValueForAspect(value, KTSTR("value"));
    return true;
}

//==============================================================================
// KTDictionaryTextAssoc

void KTDictionaryTextAssoc::initObject() { KTTextAssoc::initObject(); }

void KTDictionaryTextAssoc::releaseObjects() { KTTextAssoc::releaseObjects(); }

KTString* KTDictionaryTextAssoc::getName() { return KTSTR("Dictionary Text"); }

KTObject* KTDictionaryTextAssoc::getObjectForPropertyListText(KTString* text)
{
    // Empty text gives null just as unparsable text does, so validateValueForAspect turns both
    // down for "value".
    if (!text || text->getLength() == 0)
        return nullptr;
    KTObject* result = nullptr;
    // The text is parsed as it is, so characters beyond ASCII survive.
    KTException* failure = KTCatchException([&] {
        KTPropertyListParser* parser = KTNewObject<KTPropertyListParser>();
        parser->autorelease();
        parser->setContent(text);
        result = parser->parsePlistObject();
        // Whatever the parser returned before it failed is dropped, so a partly read object does
        // not reach the model.
        if (parser->hasFailed())
            result = nullptr;
    });
    return failure ? nullptr : result;
}

bool KTDictionaryTextAssoc::validateValueForAspect(KTObject* value, KTString* aspect, KTDictionary** errors)
{
    if (!KTTextAssoc::validateValueForAspect(value, aspect, errors))
        return false;
    // Other aspects need no parse, and a null value passes without one.
    if (!aspect || !aspect->isEqualToCString("value") || !value)
        return true;
    // A value that is no string is checked through its description, the same text showSingleValue
    // displays.
    KTString* text = KTCast<KTString>(value);
    if (!text)
        text = value->getObjectDescription();
    return getObjectForPropertyListText(text) != nullptr;
}

// Parses the text again; both callers in KTTextAssoc have validated it first.
KTObject* KTDictionaryTextAssoc::getValueForText(KTString* text) { return getObjectForPropertyListText(text); }

// Needs no test for a pending edit, since subjectChanged clears the flag before this is reached.
void KTDictionaryTextAssoc::showSingleValue(KTTextView* view, KTObject* value)
{
    if (value)
        view->setObjectValue(value->getObjectDescription());
}

void KTDictionaryTextAssoc::subjectChanged()
{
    // With the flag cleared, leaving the view afterwards writes nothing back over the model's
    // value.
    _hasPendingTextEdit = false;
    KTTextAssoc::subjectChanged();
}

void KTDictionaryTextAssoc::textViewDidReplaceString(KTTextView* textView) { KTTextAssoc::textViewDidReplaceString(textView); }

bool KTDictionaryTextAssoc::textViewWillResignFirstResponder(KTTextView* textView, KTDictionary** errorInfo)
{
    return KTTextAssoc::textViewWillResignFirstResponder(textView, errorInfo);
}
