/*
 * Holds the shared operator tables behind the find editor's rows and answers lookups by
 * identifier, tag or value class. The registry dictionary grows one operator at a time, and a tag
 * is nothing more than a position in it, so the order of registration matters. Initialising
 * registers the fixed table first and then builds, for each value class, a list that points at
 * those same operator objects. The tag and class lookups trigger this themselves, while the lookup
 * by identifier alone does not. Component operators live in a separate two-entry list that is
 * built when first asked for.
 */
#include "KTFoundation/Model/KTQualifierOperator.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTAttributeType.h"
#include "KTFoundation/Model/KTProperty.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstring>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTHighLevelQualifierOperator, KTObject, KTHighLevelQualifierOperator::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTComponentQualifierOperator, KTObject, KTComponentQualifierOperator::setUpClassDescription)

KTObject* _KTNew_KTFindOperator() { return _KTNew_KTHighLevelQualifierOperator(); }
KTObject* _KTNew_KTEditableQualifierComponentOperator() { return _KTNew_KTComponentQualifierOperator(); }

namespace {

// Identifier to operator, in registration order: the position is the tag.
KTDictionary* gRegistry = nullptr;
// Class name to its list of operators.
KTDictionary* gSupportedOperators = nullptr;
// Nil until getOperators first runs; afterwards each caller gets this same list, so a change made
// to it would be seen by all of them.
KTList* gComponentOperators = nullptr;

struct FixedOperator {
    const char* identifier;
    const char* defaultTitle;
};

// An entry's index here is the number used in kSupportedLists and, once registered, the operator's
// tag. Inserting or reordering entries would shift both, so new ones belong at the end. Titles may
// repeat ("is" stands at 2 and 10); identifiers may not, because the registry would answer the
// earlier operator for the second one.
const FixedOperator kFixedOperators[] = {
    {"KTHighLevelQualifierOperatorContains", "contains"},
    {"KTHighLevelQualifierOperatorNotContains", "does not contain"},
    {"KTHighLevelQualifierOperatorEqual", "is"},
    {"KTHighLevelQualifierOperatorNotEqual", "is not"},
    {"KTHighLevelQualifierOperatorHasPrefix", "starts with"},
    {"KTHighLevelQualifierOperatorHasSuffix", "ends with"},
    {"KTHighLevelQualifierOperatorNotSet", "is not set"},
    {"KTHighLevelQualifierOperatorGreaterThan", "is greater than"},
    {"KTHighLevelQualifierOperatorSmallerThan", "is less than"},
    {"KTHighLevelQualifierOperatorInRangeOf", "is in the range"},
    {"KTHighLevelQualifierOperatorAtDate", "is"},
    {"KTHighLevelQualifierOperatorNotAtDate", "is not"},
    {"KTHighLevelQualifierOperatorBeforeDate", "is before"},
    {"KTHighLevelQualifierOperatorAfterDate", "is after"},
    {"KTHighLevelQualifierOperatorInLastN", "is in the last"},
    {"KTHighLevelQualifierOperatorNotInLastN", "is not in the last"},
    {"KTHighLevelQualifierOperatorInNextN", "is in the next"},
    {"KTHighLevelQualifierOperatorNotInNextN", "is not in next"},
    {"KTHighLevelQualifierOperatorInPeriodOf", "is in the range"},
    {"KTHighLevelQualifierOperatorInFuture", "is in future"},
    {"KTHighLevelQualifierOperatorInPast", "was in past"},
    {"KTHighLevelQualifierOperatorAny", "any"},
};

struct SupportedList {
    const char* classname;
    // The KTDate row fills this exactly, with 12 tags and the -1, so a longer row needs a larger
    // bound. The end mark is required because the reading loop checks no length.
    int tags[13]; // -1 ends the list
};

// Each row gives the order in which the editor offers the operators. KTNumber, for example, yields
// "is", "is not", "is greater than", "is less than", "is in the range" and, through tag 6, "is not
// set".
const SupportedList kSupportedLists[] = {
    {"KTString", {0, 1, 2, 3, 4, 5, 6, -1}},
    {"KTNumber", {2, 3, 7, 8, 9, 6, -1}},
    {"KTDate", {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 6, -1}},
    {"KTObject", {2, 3, 6, -1}},
    {"KTMultipleKeyStringQualifier", {0, 1, -1}},
    {"KTBoolQualifier", {2, 3, 21, -1}},
};

} // namespace

void KTAddStringAttributeMember(KTClassDescription* d, int32_t offset, const char* member)
{
    // The underscore is required because the attribute name is made by skipping the first
    // character: "_title" is registered as the member and "title" as the attribute.
    KTAssert(member && member[0] == '_');
    d->addRegisteredMemberVariable(
        KTMemberVariableInfo{offset, int32_t(sizeof(void*)), KTString::createStaticWithConstCString(member)});
    d->addAttribute(KTAttribute::createAttributeWithNameAndType(KTString::createWithCString(member + 1),
        KTAttributeType::getDefaultTypeForClassname(KTSTR("KTString"))));
}

//==============================================================================
// KTHighLevelQualifierOperator

void KTHighLevelQualifierOperator::setUpClassDescription(KTClassDescription* d)
{
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTHighLevelQualifierOperator, _identifier), "_identifier");
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTHighLevelQualifierOperator, _defaultTitle), "_defaultTitle");
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTHighLevelQualifierOperator, _title), "_title");
}

void KTHighLevelQualifierOperator::releaseObjects()
{
    KTReleaseAndClear(_identifier);
    KTReleaseAndClear(_defaultTitle);
    KTReleaseAndClear(_title);
    KTObject::releaseObjects();
}

KTHighLevelQualifierOperator* KTHighLevelQualifierOperator::createWithIdentifierAndDefaultTitle(KTString* identifier,
    KTString* title)
{
    KTHighLevelQualifierOperator* op = KTNewObject<KTHighLevelQualifierOperator>();
    op->setIdentifier(identifier);
    op->setDefaultTitle(title);
    return static_cast<KTHighLevelQualifierOperator*>(op->autorelease());
}

KTHighLevelQualifierOperator* KTHighLevelQualifierOperator::getOperatorForIdentifier(KTString* identifier,
    KTString* defaultTitle)
{
    if (!gRegistry)
        gRegistry = KTNewObject<KTDictionary>();
    if (KTObject* found = gRegistry->getObjectForKey(identifier))
        return static_cast<KTHighLevelQualifierOperator*>(found);
    KTHighLevelQualifierOperator* op = createWithIdentifierAndDefaultTitle(identifier, defaultTitle);
    // The registry's reference keeps the operator alive; the one from creation is only
    // autoreleased.
    gRegistry->setObjectForKey(op, identifier);
    return op;
}

KTHighLevelQualifierOperator* KTHighLevelQualifierOperator::getOperatorForIdentifier(KTString* identifier)
{
    // Before anything is registered this answers nil even for a fixed identifier, so callers that
    // need those must have run initializeOperators.
    if (!gRegistry || !identifier)
        return nullptr;
    return static_cast<KTHighLevelQualifierOperator*>(gRegistry->getObjectForKey(identifier));
}

void KTHighLevelQualifierOperator::initializeOperators()
{
    // Tests the class lists and not the registry, because the registry may already exist through
    // an earlier getOperatorForIdentifier with a title. An operator registered that early takes
    // position 0 and moves the fixed tags up, so additional operators must be registered after
    // this has run.
    if (gSupportedOperators)
        return;
    // Collects the operators by table index, so the class lists come out right whatever positions
    // the registry gave them.
    KTHighLevelQualifierOperator* byTag[std::size(kFixedOperators)];
    for (size_t i = 0; i < std::size(kFixedOperators); ++i)
        byTag[i] = getOperatorForIdentifier(KTString::createStaticWithConstCString(kFixedOperators[i].identifier),
            KTString::createStaticWithConstCString(kFixedOperators[i].defaultTitle));
    gSupportedOperators = KTNewObject<KTDictionary>();
    for (const SupportedList& supported : kSupportedLists) {
        KTList* list = KTNewObject<KTList>();
        // For KTBoolQualifier the tags 2, 3, 21 add "is", "is not" and "any", and -1 stops the
        // loop.
        for (const int* tag = supported.tags; *tag >= 0; ++tag)
            list->addObject(byTag[*tag]);
        gSupportedOperators->setObjectForKey(list, KTString::createStaticWithConstCString(supported.classname));
        // The dictionary now holds the list, so the reference from KTNewObject is given up.
        list->release();
    }
}

KTList* KTHighLevelQualifierOperator::getSupportedOperatorsForClassname(KTString* classname)
{
    initializeOperators();
    if (!classname)
        return nullptr;
    // This is the shared list itself; a caller that wants to alter the choices must work on a
    // copy.
    return static_cast<KTList*>(gSupportedOperators->getObjectForKey(classname));
}

int KTHighLevelQualifierOperator::getTagForIdentifier(KTString* identifier)
{
    initializeOperators();
    // The registry is not nil here, since initializeOperators has registered at least the fixed
    // operators. The position is searched for on each call and not stored in the operator.
    return identifier ? gRegistry->getAllKeys()->getIndexOfObject(identifier) : -1;
}

KTHighLevelQualifierOperator* KTHighLevelQualifierOperator::getOperatorForTag(int tag)
{
    initializeOperators();
    return static_cast<KTHighLevelQualifierOperator*>(gRegistry->getAllObjects()->getObjectAtIndex(tag));
}

int KTHighLevelQualifierOperator::getTag() { return getTagForIdentifier(_identifier); }

KTString* KTHighLevelQualifierOperator::getTitle()
{
    KTString* title = _identifier ? KTString::createWithFormatString(_identifier) : nullptr;
    // Getting the identifier back means that formatting found no other text for it, so the default
    // title is formatted instead. With neither string set the title becomes nil.
    if (!title || title->isEqualTo(_identifier))
        title = _defaultTitle ? KTString::createWithFormatString(_defaultTitle) : nullptr;
    // Storing the result lets the operator own the string it returns; the next getTitle or
    // setTitle replaces it.
    setTitle(title);
    return _title;
}

KT_IMPLEMENT_METHOD_TABLE(KTHighLevelQualifierOperator, KTObject,
    KT_GETTER(KTHighLevelQualifierOperator, "getTitle", "KTString *", getTitle))

//==============================================================================
// KTComponentQualifierOperator

void KTComponentQualifierOperator::setUpClassDescription(KTClassDescription* d)
{
    // There is no default title to register here, because the title is already translated when the
    // operator is created.
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTComponentQualifierOperator, _identifier), "_identifier");
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTComponentQualifierOperator, _title), "_title");
}

void KTComponentQualifierOperator::releaseObjects()
{
    KTReleaseAndClear(_identifier);
    KTReleaseAndClear(_title);
    KTObject::releaseObjects();
}

KTComponentQualifierOperator* KTComponentQualifierOperator::createWithIdentifierAndTitle(KTString* identifier,
    KTString* title)
{
    KTComponentQualifierOperator* op = KTNewObject<KTComponentQualifierOperator>();
    op->setIdentifier(identifier);
    op->setTitle(title);
    return static_cast<KTComponentQualifierOperator*>(op->autorelease());
}

KTList* KTComponentQualifierOperator::getOperators()
{
    // The titles are translated only in this first pass, so they keep the language that was in
    // effect then. The identifiers "or" and "and" stay untranslated, as lookups compare against
    // them.
    if (!gComponentOperators) {
        gComponentOperators = KTNewObject<KTList>();
        gComponentOperators->addObject(
            createWithIdentifierAndTitle(KTSTR("or"), KTLocale::getUserLocalizedCString("some", "Qualifier")));
        gComponentOperators->addObject(
            createWithIdentifierAndTitle(KTSTR("and"), KTLocale::getUserLocalizedCString("all", "Qualifier")));
    }
    return gComponentOperators;
}

KTComponentQualifierOperator* KTComponentQualifierOperator::getOperatorForIdentifier(KTString* identifier)
{
    // The identifier is the receiver of the comparison below, so nil has to be turned away first.
    if (!identifier)
        return nullptr;
    KTList* operators = getOperators();
    for (int i = 0; i < operators->getCount(); ++i) {
        auto* op = static_cast<KTComponentQualifierOperator*>(operators->getObjectAtIndex(i));
        if (identifier->isEqualTo(op->getIdentifier()))
            return op;
    }
    return nullptr;
}
