// The table column.
#include "KTUserInterface/Tables/KTTableColumn.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Formatters/KTFormatter.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTTableColumnAssoc.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Tables/KTTableDataField.h"
#include "KTUserInterface/Tables/KTTableHeaderField.h"
#include "KTUserInterface/Tables/KTTableView.h"
#include "KTUserInterface/Tables/KTTableHeaderView.h"

// Holds the state of one column and turns changes to it into requests to its table. A new width
// redisplays the table, a new title or sorting permission redisplays the header, and the sorting
// flag and direction do both jobs through sortingDidChange. A column without a table just keeps
// the new values and notifies nobody. The geometry pair writes width and sorting state into a
// dictionary and applies them again through the same notifications, so restoring a layout acts at
// once on a table that is already attached.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTTableColumn, KTObject, KTTableColumn::setUpClassDescription)

void KTTableColumn::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTTableColumn, _headerPrototype, "KTControl", false);
    KT_RELATIONSHIP_MEMBER(d, KTTableColumn, _dataPrototype, "KTControl", false);
    // The table is a plain back pointer, described as neither owned nor retained; releaseObjects
    // leaves _tableView alone for the same reason.
    KTRelationship* table = KT_RELATIONSHIP_MEMBER(d, KTTableColumn, _tableView, "KTTableView", false);
    table->setSourceOwnsDestination(false);
    table->setSourceRetainsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, KTTableColumn, _identifier, "KTObject", false);
    KT_ATTRIBUTE_MEMBER(d, KTTableColumn, _dataPrototypeTracksMouseDown);
    KT_ATTRIBUTE_MEMBER(d, KTTableColumn, _isEditable);
    KT_ATTRIBUTE_MEMBER(d, KTTableColumn, _title);
    KT_ATTRIBUTE_MEMBER(d, KTTableColumn, _width);
    KT_ATTRIBUTE_MEMBER(d, KTTableColumn, _minWidth);
    KT_ATTRIBUTE_MEMBER(d, KTTableColumn, _maxWidth);
    KT_ATTRIBUTE_MEMBER(d, KTTableColumn, _sortingAllowed);
    KT_ATTRIBUTE_MEMBER(d, KTTableColumn, _isSorting);
    KT_ATTRIBUTE_MEMBER(d, KTTableColumn, _shouldUseFormatterToSort);
    KT_ATTRIBUTE_MEMBER(d, KTTableColumn, _sortOrderDirection);
    KT_ATTRIBUTE_MEMBER(d, KTTableColumn, _localizationHint);
}

void KTTableColumn::initObject()
{
    KTObject::initObject();
    // KTNewObject hands over a reference, so the result is stored directly; KTAssign would retain
    // it a second time. This relies on both prototype fields still being null here.
    _headerPrototype = KTNewObject<KTTableHeaderField>();
    _dataPrototype = KTNewObject<KTTableDataField>();
    KTReleaseAndClear(_identifier);
    KTAssign(_title, KTSTR("Column"));
}

void KTTableColumn::releaseObjects()
{
    KTReleaseAndClear(_localizationHint);
    KTReleaseAndClear(_headerPrototype);
    KTReleaseAndClear(_dataPrototype);
    KTReleaseAndClear(_identifier);
    KTReleaseAndClear(_title);
    // The superclass goes last, after the column has dropped its own references.
    KTObject::releaseObjects();
}

//==============================================================================
// Prototypes

void KTTableColumn::setHeaderPrototype(KTControl* control) { KTAssign(_headerPrototype, control); }

void KTTableColumn::setDataPrototype(KTControl* control) { KTAssign(_dataPrototype, control); }

KTFormatter* KTTableColumn::getDataFormatter()
{
    // setDataPrototype accepts null, so a column may have no data prototype to ask.
    if (!_dataPrototype)
        return nullptr;
    // The prototype may be any KTControl, so the formatter is looked up by key instead of through
    // a typed getter, and the cast filters out a value of another class.
    return KTCast<KTFormatter>(_dataPrototype->getValueForKey(KTSTR("formatter")));
}

//==============================================================================
// Geometry

void KTTableColumn::setWidth(float width)
{
    // The limits are not applied here: with the default minimum of 20, a width of 5 stays 5.
    _width = width;
    if (_tableView)
        _tableView->setNeedsDisplay();
}

KTTableHeaderView* KTTableColumn::getTableHeaderView() { return _tableView ? _tableView->getTableHeaderView() : nullptr; }

//==============================================================================
// Identity and title

void KTTableColumn::setIdentifier(KTObject* identifier) { KTAssign(_identifier, identifier); }

void KTTableColumn::setTitle(KTString* title)
{
    // The pointer test covers the same object and two nulls; the text test needs both to be
    // non-null. Going from null to a title, or back, therefore counts as a change.
    if (title == _title || (title && _title && title->isEqualTo(_title)))
        return;
    KTAssign(_title, title);
    if (KTTableHeaderView* header = getTableHeaderView())
        header->setNeedsDisplay();
}

void KTTableColumn::setLocalizationHint(KTString* hint) { KTAssign(_localizationHint, hint); }

void KTTableColumn::localizeWithLocal(KTLocale* locale, KTString* hint)
{
    if (!_title || !locale)
        return;
    // The current title is the lookup key, and setTitle then replaces it with the translation.
    KTString* translated = locale->getLocalizedString(_title, _localizationHint ? _localizationHint : hint);
    if (translated && !translated->isEqualTo(_title))
        setTitle(translated);
}

//==============================================================================
// Sorting

void KTTableColumn::sortingDidChange()
{
    if (!_tableView)
        return;
    // The table receives the column and not the new values, so callers must store the changed
    // field before calling this method.
    _tableView->columnRequestsSorting(this);
    if (KTTableHeaderView* header = getTableHeaderView())
        header->setNeedsDisplay();
}

void KTTableColumn::setSortingAllowed(bool flag)
{
    // This decides whether the header shows a sort icon, hence the header's redisplay; _isSorting
    // and the row order are left as they are.
    _sortingAllowed = flag;
    if (KTTableHeaderView* header = getTableHeaderView())
        header->setNeedsDisplay();
}

void KTTableColumn::setIsSorting(bool flag)
{
    // There is no test for an equal value: setting the same flag again still makes a sorting
    // request.
    _isSorting = flag;
    sortingDidChange();
}

void KTTableColumn::setSortOrderDirection(int direction)
{
    // The request also goes out while _isSorting is false.
    _sortOrderDirection = direction;
    sortingDidChange();
}

//==============================================================================
// Layout in the preferences

KTString* KTTableColumn::getPreferenceIdentifier()
{
    // Without an identifier the title is not used as a substitute, so such a column has no name in
    // the preferences.
    if (!_identifier)
        return nullptr;
    if (KTString* name = KTCast<KTString>(_identifier))
        return name;
    // A bound column is remembered by its key, which stays the same when the
    // title is translated; every other identifier stands for the column by
    // its title.
    if (auto* association = KTCast<KTTableColumnAssoc>(_identifier))
        if (KTString* key = association->getDisplayGroupKeyForAspect(KTSTR("value")))
            return key;
    // Also reached by an association that has no key for "value".
    return _title;
}

KTObject* KTTableColumn::getGeometryDescription()
{
    KTDictionary* description = KTNewObject<KTDictionary>();
    // The caller gets an autoreleased dictionary and must retain it to keep it.
    description->autorelease();
    if (KTString* identifier = getPreferenceIdentifier())
        description->setObjectForKey(identifier, KTSTR("identifier"));
    // A column 160 wide, sorted descending, gives width 160, sortOrderDirection 1 and isSorting 1.
    description->setObjectForKey(KTNumber::createWithFloatValue(_width), KTSTR("width"));
    description->setObjectForKey(KTNumber::createWithIntValue(_sortOrderDirection), KTSTR("sortOrderDirection"));
    description->setObjectForKey(KTNumber::createWithIntValue(_isSorting ? 1 : 0), KTSTR("isSorting"));
    return description;
}

void KTTableColumn::setGeometryWithDescription(KTObject* description)
{
    // The class test is what makes the static cast below valid.
    if (!description || !description->isMemberOfClassWithName(KTSTR("KTDictionary")))
        return;
    KTDictionary* entries = static_cast<KTDictionary*>(description);
    // Each entry is applied on its own; one that is absent leaves the current value in place.
    if (KTNumber* width = KTCast<KTNumber>(entries->getObjectForKey(KTSTR("width"))))
        setWidth(width->getFloatValue());
    if (KTNumber* direction = KTCast<KTNumber>(entries->getObjectForKey(KTSTR("sortOrderDirection")))) {
        // The fields are written directly, followed by one notification per entry. With both
        // entries present the first request sees the new direction together with the old sorting
        // flag.
        _sortOrderDirection = direction->getIntValue();
        sortingDidChange();
    }
    if (KTNumber* sorting = KTCast<KTNumber>(entries->getObjectForKey(KTSTR("isSorting")))) {
        _isSorting = sorting->getIntValue() != 0;
        sortingDidChange();
    }
}

void KTTableColumn::responderHierarchyWillBeReleased()
{
    // Either prototype can have been set to null, so each is tested separately.
    if (_headerPrototype)
        _headerPrototype->responderHierarchyWillBeReleased();
    if (_dataPrototype)
        _dataPrototype->responderHierarchyWillBeReleased();
}
