// The combo-box association: items from the model, and the choice in the
// box's four modes both ways.
#include "KTUserInterface/Bindings/KTComboBoxAssoc.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTGlobalID.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTObjectProvider.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTAssociationHooks.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controls/KTComboBox.h"
#include "KTUserInterface/Responders/KTAction.h"

// Keeps a combo box and the display groups behind it in step. subjectChanged carries the model to
// the box: it rebuilds the items when due, works out whether the box is editable, then sets text
// or selection according to the box's mode. handleAction goes the other way and turns the user's
// choice into a model value for the same modes. Items added here carry their model object as
// identifier, so a choice maps back without reading titles. Items have to be in place before the
// selection is set, because the selection is matched against them.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTComboBoxAssoc, KTAssociation, KTComboBoxAssoc::setUpClassDescription)

namespace {

// Adds one item whose title is only for display. The identifier is the model object that the
// identifier modes later read back, so two items may share a title and still be told apart.
void addItem(KTComboBox* comboBox, KTString* title, KTObject* identifier)
{
    // adopt takes over the reference of the new object, so the item is released at the end of this
    // function and lives on only through the box.
    KTRef<KTComboBoxItem> item = KTRef<KTComboBoxItem>::adopt(KTNewObject<KTComboBoxItem>());
    item->setTitle(title);
    item->setIdentifier(identifier);
    comboBox->addItem(item.get());
}

// The rest of path after prefix and its dot; nil when path does not go on.
KTString* pathAfter(KTString* path, KTString* prefix)
{
    // A path that equals the prefix, or adds nothing but the dot, has no rest. With path
    // "tags.title" and prefix "tags" the lengths are 10 and 4, so the rest starts at index 5 and
    // is "title". The character at the dot's place is not looked at: a caller whose prefix may end
    // inside a longer name has to check it.
    if (!path->hasPrefix(prefix) || path->getLength() <= prefix->getLength() + 1)
        return nullptr;
    return path->getSubstringFromIndex(prefix->getLength() + 1);
}

// The nullptr ends the argument list, so this passes an empty list and not a list holding nil.
void deselectAll(KTComboBox* comboBox) { comboBox->setSelectedItems(KTList::createWithObjects(nullptr)); }

} // namespace

void KTComboBoxAssoc::setUpClassDescription(KTClassDescription* d)
{
    // Only the reset flag is registered as an attribute; _isLoaded is not.
    KT_ATTRIBUTE_MEMBER(d, KTComboBoxAssoc, _shouldResetComboBoxOnSubjectChanged);
}

void KTComboBoxAssoc::releaseObjects() { KTAssociation::releaseObjects(); }

void KTComboBoxAssoc::awakeAfterUsingCoder(KTCoder* coder) { KTAssociation::awakeAfterUsingCoder(coder); }

KTString* KTComboBoxAssoc::getName() { return KTSTR("KTComboBox"); }

bool KTComboBoxAssoc::isValidForObject(KTObject* object) { return object && object->isKindOfClassWithName(KTSTR("KTComboBox")); }

KTList* KTComboBoxAssoc::getAspects()
{
    return KTList::createWithObjects(KTSTR("globalIDs"), KTSTR("unselectableTitle"), KTSTR("title"), KTSTR("titles"), KTSTR("objects"),
        KTSTR("value"), KTSTR("values"), KTSTR("enabled"), nullptr);
}

KTList* KTComboBoxAssoc::getAspectSignatures()
{
    // Runs parallel to getAspects: the entry at a position belongs to the aspect at the same
    // position, so "globalIDs" has "1M" and "enabled" has "A". Adding or moving an aspect means
    // changing both lists together.
    return KTList::createWithObjects(KTSTR("1M"), KTSTR("A"), KTSTR("A"), KTSTR("1M"), KTSTR("1M"), KTSTR("A"), KTSTR("1M"), KTSTR("A"),
        nullptr);
}

KTComboBox* KTComboBoxAssoc::getComboBox() const { return KTCast<KTComboBox>(_object); }

//==============================================================================
// Connection

void KTComboBoxAssoc::establishConnection()
{
    KTComboBox* comboBox = getComboBox();
    // These three aspects are the ones handleAction can write to. A box bound only for its items
    // or for "enabled" has no choice to send back, so its responder and action name are left as
    // they are.
    const bool choiceBound = _getBindingForAspect(KTSTR("value")) || _getBindingForAspect(KTSTR("values"))
        || _getBindingForAspect(KTSTR("globalIDs"));
    // The hooks go in before the base class connects, so the box already reports here while the
    // base work runs.
    if (choiceBound)
        KTInstallActionHooks(comboBox, this, KTSTR("KTComboBoxAssocAction"));
    KTAssociation::establishConnection();
}

void KTComboBoxAssoc::breakConnection()
{
    KTAssociation::breakConnection();
    // Stays the last statement: the box may have held the last reference to this association, and
    // the helper's own reference ends when it returns, so no member may be touched afterwards.
    KTRemoveActionHooks(getComboBox(), this);
}

//==============================================================================
// Box to model

void KTComboBoxAssoc::handleAction(KTAction* action)
{
    KTComboBox* comboBox = getComboBox();
    KTString* name = action ? action->getName() : nullptr;
    // Only the action name installed by establishConnection is handled here; other actions, and a
    // missing box or name, go to the base class.
    if (!comboBox || !name || !name->isEqualToCString("KTComboBoxAssocAction")) {
        KTAssociation::handleAction(action);
        return;
    }
    // Writing to the model can set off further changes, so the association holds itself until the
    // switch is done.
    KTRef<KTAssociation> keep = KTRef<KTAssociation>::retain(this);
    switch (comboBox->getMode()) {
    case KTComboBoxTextMode:
        setValueForAspect(comboBox->getStringValue(), KTSTR("value"));
        break;
    case KTComboBoxIndexMode: {
        const int index = comboBox->getSelectedItemIndex();
        // An index of -1 means that no item is selected. Nothing is written then, and the model
        // keeps its number.
        if (index != -1)
            setValueForAspect(KTNumber::createWithIntValue(index), KTSTR("value"));
        break;
    }
    case KTComboBoxIdentifierMode:
        // Unlike index mode there is no test for an empty choice: whatever identifier the box
        // returns is passed on.
        setValueForAspect(comboBox->getSelectedItemIdentifier(), KTSTR("value"));
        break;
    case KTComboBoxIdentifiersMode: {
        KTList* identifiers = comboBox->getSelectedItemIdentifiers();
        // "values" wins over "globalIDs" when both are bound; subjectChanged tests them in the
        // same order, so both directions use the same aspect.
        if (getDisplayGroupForAspect(KTSTR("values"))) {
            setValueForAspect(identifiers, KTSTR("values"));
        } else if (getDisplayGroupForAspect(KTSTR("globalIDs")) && identifiers) {
            KTList* globalIDs = KTList::createWithObjects(nullptr);
            // Identifiers without a global identifier are left out. Three chosen objects of which
            // one has none give a list of two, and a choice without any gives an empty list, which
            // is still written.
            for (int i = 0; i < identifiers->getCount(); ++i)
                if (KTGlobalID* globalID = identifiers->getObjectAtIndex(i)->getGlobalID())
                    globalIDs->addObject(globalID);
            setValueForAspect(globalIDs, KTSTR("globalIDs"));
        }
        break;
    }
    default:
        break;
    }
}

//==============================================================================
// Model to box

void KTComboBoxAssoc::subjectChanged()
{
    KTComboBox* comboBox = getComboBox();
    if (!comboBox)
        return;
    // Both the association and the box are held to the end, since reading model values and showing
    // an alert run code outside this class.
    KTRef<KTAssociation> keep = KTRef<KTAssociation>::retain(this);
    KTRef<KTComboBox> keepBox = KTRef<KTComboBox>::retain(comboBox);
    // The first pass always fills the box. Later passes do so only while the reset flag is set;
    // with the flag off, the items stay and just the selection, text and editability are
    // refreshed.
    if (!_isLoaded || _shouldResetComboBoxOnSubjectChanged)
        resetComboBox();

    bool editable = true;
    // A bound "enabled" decides alone. Otherwise the group of "value", or failing that of
    // "values", needs at least one selected object, because an edit would have no object to go to.
    // Without either group the box stays editable at this point.
    if (getDisplayGroupForAspect(KTSTR("enabled"))) {
        editable = getBoolValueForAspect(KTSTR("enabled"));
    } else {
        KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("value"));
        if (!group)
            group = getDisplayGroupForAspect(KTSTR("values"));
        if (group) {
            KTList* selection = group->getSelectedObjects();
            editable = selection && selection->getCount() >= 1;
        }
    }

    const KTComboBoxMode mode = comboBox->getMode();
    if (mode == KTComboBoxIdentifiersMode) {
        KTString* permissionAspect = nullptr;
        if (getDisplayGroupForAspect(KTSTR("values"))) {
            permissionAspect = KTSTR("values");
            // Anything but a list, nil included, clears the selection, so that the choice of a
            // previously shown object does not linger.
            if (auto* identifiers = KTCast<KTList>(getValueForAspect(permissionAspect)))
                comboBox->setSelectedItemIdentifiers(identifiers);
            else
                deselectAll(comboBox);
        } else if (getDisplayGroupForAspect(KTSTR("globalIDs"))) {
            permissionAspect = KTSTR("globalIDs");
            if (auto* globalIDs = KTCast<KTList>(getValueForAspect(permissionAspect))) {
                KTList* chosen = KTList::createWithObjects(nullptr);
                KTList* items = comboBox->getItems();
                // Works from the items and not from the global identifiers: an item is chosen when
                // its identifier's global identifier is in the model's list. With items for A, B
                // and C and a model list of B and D, only B is selected and D is passed over
                // without notice.
                for (int i = 0; items && i < items->getCount(); ++i) {
                    auto* item = static_cast<KTComboBoxItem*>(items->getObjectAtIndex(i));
                    KTObject* identifier = item->getIdentifier();
                    KTGlobalID* globalID = identifier ? identifier->getGlobalID() : nullptr;
                    if (globalID && globalIDs->containsObject(globalID))
                        chosen->addObject(item);
                }
                comboBox->setSelectedItems(chosen);
            } else {
                deselectAll(comboBox);
            }
        } else {
            comboBox->setEditable(editable);
            return;
        }
        // Permission is asked for the aspect that supplied the list, and can only take editability
        // away, not grant it.
        comboBox->setEditable(editable && isAllowedToEditValueForAspect(permissionAspect));
        comboBox->setNeedsDisplay();
        return;
    }

    KTObject* value = getValueForAspect(KTSTR("value"));
    // Nil empties the text, so the previous object's text does not remain. A value of another
    // class is reported and the text is left alone.
    if (mode == KTComboBoxTextMode) {
        if (!value)
            comboBox->setStringValue(KTSTR(""));
        else if (auto* text = KTCast<KTString>(value))
            comboBox->setStringValue(text);
        else
            showTypeMismatch();
    } else if (mode == KTComboBoxIndexMode) {
        // A value that is not a number becomes -1 and ends like a number out of range. With four
        // items, 0 to 3 select an item, while 4 and -1 clear the selection.
        auto* number = KTCast<KTNumber>(value);
        const int index = number ? number->getIntValue() : -1;
        // The model's number may name no item of the box: it then shows none.
        if (number && index >= 0 && index < comboBox->getItemCount())
            comboBox->setSelectedItemIndex(index);
        else
            deselectAll(comboBox);
        editable = editable && isAllowedToEditValueForAspect(KTSTR("value"));
    } else if (mode == KTComboBoxIdentifierMode) {
        if (value)
            comboBox->setSelectedItemIdentifier(value);
        else
            deselectAll(comboBox);
        editable = editable && isAllowedToEditValueForAspect(KTSTR("value"));
    }
    comboBox->setEditable(editable);
    comboBox->setNeedsDisplay();
}

void KTComboBoxAssoc::showTypeMismatch()
{
    // The objects key is preferred in the message when there is one; the value key is used only
    // without it.
    KTString* objectsKey = getDisplayGroupKeyForAspect(KTSTR("objects"));
    KTString* text;
    if (objectsKey) {
        text = KTString::createWithFormat("typemismatch on setting value by comboboxassociation with objects key '%@'", objectsKey);
    } else {
        KTString* valueKey = getDisplayGroupKeyForAspect(KTSTR("value"));
        text = KTString::createWithFormat("typemismatch on setting value by comboboxassociation with value key '%@'",
            valueKey ? valueKey : KTSTR(""));
    }
    KTRunAlertPanel(nullptr, text, KTSTR("OK"), nullptr, nullptr);
}

//==============================================================================
// Items

void KTComboBoxAssoc::resetComboBox()
{
    // Set before the early return, so that the first pass counts as done even when the mode leaves
    // the items alone.
    _isLoaded = true;
    KTComboBox* comboBox = getComboBox();
    if (!comboBox || comboBox->getMode() == KTComboBoxIndexMode)
        return;
    comboBox->removeAllItems();
    // Each helper returns true when its source is responsible for the items, even if it added
    // none. An "objects" source with an empty list therefore leaves the box empty and does not
    // fall through to the titles.
    if (addItemsFromObjects(comboBox) || addItemsFromTitles(comboBox))
        return;
    addItemsFromPotentialValues(comboBox);
}

bool KTComboBoxAssoc::addItemsFromObjects(KTComboBox* comboBox)
{
    KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("objects"));
    KTClassDescription* description = group ? group->getObjectClassDescription() : nullptr;
    KTString* keyPath = getDisplayGroupKeyForAspect(KTSTR("objects"));
    // Without a class description the key path cannot be examined, and without a key there is no
    // title to read, so the next source gets its turn.
    if (!description || !keyPath)
        return false;
    // The source is bound but its path does not end in something usable as a title: the box stays
    // empty, and true stops the search for other sources.
    if (!description->isAttributePath(keyPath))
        return true;
    KTList* list = nullptr;
    KTString* titleKey = keyPath;
    // Set only for a path that runs through a to-many relationship; nil means that the group's
    // displayed objects are themselves the items.
    KTString* relationshipPath = description->isRelationshipPath(keyPath) && description->isToMany(keyPath)
        ? description->getKeyPathIncludingFirstRelationship(keyPath, true)
        : nullptr;
    if (relationshipPath) {
        // If the relationship path is "tags" and the key path "tags.title", the rest is "title":
        // the items are the tags of the selected object, each titled by its own "title".
        if (KTString* rest = pathAfter(keyPath, relationshipPath)) {
            KTClassDescription* destination = description->getDestinationClassDescriptionForKeyPath(relationshipPath);
            // A second to-many in the rest would give several titles for one item, so it raises.
            // The old items have been removed by then, and the box is left empty.
            if (destination && destination->isRelationshipPath(rest) && destination->isToMany(rest))
                KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"),
                    "multiple toMany relationships in keypath:%s for 'objects' aspect of KTComboBoxAssoc", keyPath->getCString());
            // The relationship is read from the selected object. With none selected there is
            // nothing to list, but the source still counts as found.
            if (!group->getSelectedObject())
                return true;
            list = KTCast<KTList>(group->getValueForKeyAtSelectedIndex(relationshipPath));
            titleKey = rest;
        } else {
            list = group->getDisplayedObjects();
        }
    } else {
        list = group->getDisplayedObjects();
    }
    // Reading titles runs model code, which may replace the list while it is being walked; the
    // reference keeps this one alive.
    KTRef<KTList> keep = KTRef<KTList>::retain(list);
    for (int i = 0; list && i < list->getCount(); ++i) {
        KTObject* object = list->getObjectAtIndex(i);
        addItem(comboBox, KTGetItemTitleForValue(object->getValueForKeyPath(titleKey)), object);
    }
    return true;
}

bool KTComboBoxAssoc::addItemsFromTitles(KTComboBox* comboBox)
{
    KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("titles"));
    if (!group)
        return false;
    KTString* keyPath = getDisplayGroupKeyForAspect(KTSTR("titles"));
    // Without a key the displayed objects are the items and their own titles, and
    // "unselectableTitle" is not consulted.
    if (!keyPath) {
        KTList* displayed = group->getDisplayedObjects();
        for (int i = 0; displayed && i < displayed->getCount(); ++i) {
            KTObject* object = displayed->getObjectAtIndex(i);
            addItem(comboBox, KTGetItemTitleForValue(object), object);
        }
        return true;
    }
    KTObject* excluded = nullptr;
    KTDisplayGroup* unselectableGroup = getDisplayGroupForAspect(KTSTR("unselectableTitle"));
    KTString* unselectableKey = getDisplayGroupKeyForAspect(KTSTR("unselectableTitle"));
    // The excluded title is read from the other group's own object and needs both a group and a
    // key; otherwise nothing is left out.
    if (unselectableGroup && unselectableKey)
        if (KTObject* only = unselectableGroup->getObject())
            excluded = unselectableGroup->getValueOfObjectForKey(only, unselectableKey);
    KTObject* selected = group->getSelectedObject();
    auto* titles = selected ? KTCast<KTList>(group->getValueOfObjectForKey(selected, keyPath)) : nullptr;
    KTRef<KTList> keep = KTRef<KTList>::retain(titles);
    for (int i = 0; titles && i < titles->getCount(); ++i) {
        KTObject* title = titles->getObjectAtIndex(i);
        // Compares by equality, so every equal entry is dropped, not just the first.
        if (excluded && title->isEqualTo(excluded))
            continue;
        addItem(comboBox, KTGetItemTitleForValue(title), title);
    }
    return true;
}

bool KTComboBoxAssoc::addItemsFromPotentialValues(KTComboBox* comboBox)
{
    KTDisplayGroup* valueGroup = getDisplayGroupForAspect(KTSTR("value"));
    KTString* valueKey = getDisplayGroupKeyForAspect(KTSTR("value"));
    if (!valueGroup || !valueKey)
        return false;
    KTClassDescription* description = valueGroup->getObjectClassDescription();
    KTList* candidates = description ? description->getPotentialValuesForKey(valueKey) : nullptr;
    // Without a "title" binding each allowed value serves as both title and identifier.
    if (!_getBindingForAspect(KTSTR("title"))) {
        for (int i = 0; candidates && i < candidates->getCount(); ++i) {
            KTObject* value = candidates->getObjectAtIndex(i);
            addItem(comboBox, KTGetItemTitleForValue(value), value);
        }
        return true;
    }
    KTString* titlePath = getDisplayGroupKeyForAspect(KTSTR("title"));
    if (!titlePath || !description)
        return true;
    KTString* titleKey = titlePath;
    // The dot test guards against a name that merely begins like the value key. For value key
    // "artist", "artist.name" gives "name", but "artistName" has 'N' at index 6 and keeps its full
    // path instead of being cut to "ame".
    if (KTString* rest = pathAfter(titlePath, valueKey); rest && titlePath->getCharacterAtIndex(valueKey->getLength()) == '.')
        titleKey = rest;
    // With no allowed values listed, the provider's objects of the class that the value key leads
    // to are offered. This happens only on the "title" route, where those objects can be given a
    // title.
    if (!candidates || candidates->getCount() == 0) {
        KTClassDescription* destination = description->getDestinationClassDescriptionForKeyPath(valueKey);
        KTObjectProvider* provider = KTObjectProvider::getDefaultProvider();
        candidates = destination && provider ? provider->getBufferedObjectsForClassDescriptionName(destination->getClassname()) : nullptr;
    }
    KTRef<KTList> keep = KTRef<KTList>::retain(candidates);
    for (int i = 0; candidates && i < candidates->getCount(); ++i) {
        KTObject* candidate = candidates->getObjectAtIndex(i);
        KTObject* title = candidate->getValueForKey(titleKey);
        // An object without a title still gets an item, with a nil title, so that it can be
        // selected by identifier.
        addItem(comboBox, title ? title->getObjectDescription() : nullptr, candidate);
    }
    return true;
}
