// The abstract qualifier, the logical operators and the compound qualifiers:
// AND, OR, NOT and the find editor's groups.
#include "KTFoundation/Model/KTQualifier.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTSet.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstdarg>

// Represents search conditions as a tree that can be evaluated against an object, have its
// variables replaced and be described as text. The AND and OR classes share a list of members and
// its traversal through KTListQualifier, while KTNotQualifier wraps a single operand; each passes
// a request down to its members and combines what comes back. A KTGroupQualifier is the editable
// form: it keeps members and join operators, and getPrimitiveQualifier turns them into a tree of
// the other classes. In substitution a nil answer means that the member drops out, and the
// enclosing qualifier shrinks accordingly.
static const char* const kBaseQualifierSourceName = "KTFoundation/KTQualifier";

KT_IMPLEMENT_CLASS(KTQualifier, KTObject)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTListQualifier, KTQualifier, KTListQualifier::setUpClassDescription)
KT_IMPLEMENT_CLASS(KTAndQualifier, KTListQualifier)
KT_IMPLEMENT_CLASS(KTOrQualifier, KTListQualifier)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTNotQualifier, KTQualifier, KTNotQualifier::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTGroupQualifier, KTQualifier, KTGroupQualifier::setUpClassDescription)

//==============================================================================
// KTQualifier

bool KTQualifier::isEqualTo(KTObject*) { KTNotImplemented("isEqualTo", kBaseQualifierSourceName); }
// The abstract operations have no return statement after KTNotImplemented, so they rely on that
// call not returning. A concrete qualifier must override each one it can be asked for.
bool KTQualifier::isEmpty() { KTNotImplemented("isEmpty", kBaseQualifierSourceName); }
bool KTQualifier::evaluateWithObject(KTObject*) { KTNotImplemented("evaluateWithObject", kBaseQualifierSourceName); }

KTQualifier* KTQualifier::qualifierWithBindingsRequiresAllVariables(KTDictionary*, bool)
{
    KTNotImplemented("qualifierWithBindingsRequiresAllVariables", kBaseQualifierSourceName);
}

void KTQualifier::addBindingsToDictionary(KTDictionary*) { KTNotImplemented("addBindingsToDictionary", kBaseQualifierSourceName); }
void KTQualifier::addQualifierKeysToSet(KTSet*) { KTNotImplemented("addQualifierKeysToSet", kBaseQualifierSourceName); }
// Nil is the answer for qualifiers with no simpler form to offer; KTGroupQualifier overrides this.
KTQualifier* KTQualifier::getPrimitiveQualifier() { return nullptr; }

KTList* KTQualifier::bindingKeys()
{
    KTDictionary* bindings = KTDictionary::create();
    // The collecting call fills a dictionary made for this request, so nothing is cached and the
    // keys reflect the tree as it is now.
    addBindingsToDictionary(bindings);
    return bindings->getAllKeys();
}

KTString* KTQualifier::keyPathForBindingKey(KTString* key)
{
    KTDictionary* bindings = KTDictionary::create();
    // The whole tree is walked to answer for one key; a caller with many keys does better to
    // collect the bindings once itself.
    addBindingsToDictionary(bindings);
    return static_cast<KTString*>(bindings->getObjectForKey(key));
}

KTSet* KTQualifier::allQualifierKeys()
{
    // Collecting into a set makes a key used by several members, as in "a > 1 AND a < 5", appear
    // once.
    KTSet* keys = KTNewObject<KTSet>();
    keys->autorelease();
    addQualifierKeysToSet(keys);
    return keys;
}

KTString* KTQualifier::getTitleForLogicalOperator(int32_t logicalOperator)
{
    static const char* const titles[] = {"or", "and", "not or", "not and", "or not", "and not"};
    // The operator is used directly as the index, so the order of the titles must follow the
    // operators' numbers, and the bound must grow with the table. For example 4 gives "or not",
    // while 6 and -1 give the empty string.
    if (logicalOperator < 0 || logicalOperator > 5)
        return KTString::getEmptyString();
    return KTLocale::getUserLocalizedCString(titles[logicalOperator], "Qualifier");
}

//==============================================================================
// KTListQualifier

void KTListQualifier::setUpClassDescription(KTClassDescription* d)
{
    KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTListQualifier, _qualifiers), "_qualifiers", "KTQualifier", true);
}

void KTListQualifier::initObject()
{
    KTQualifier::initObject();
    // The methods below use _qualifiers without a null check, so the list has to exist from
    // initialisation on, even while it has no members.
    _qualifiers = KTNewObject<KTList>();
}

void KTListQualifier::releaseObjects()
{
    KTReleaseAndClear(_qualifiers);
    KTQualifier::releaseObjects();
}

void KTListQualifier::initWithQualifierList(KTList* list)
{
    KTAssert(list);
    KTReleaseAndClear(_qualifiers);
    _qualifiers = KTNewObject<KTList>();
    // Members go into a list of this qualifier's own, so later additions to the caller's list
    // don't reach it. Null members and those KTObjectCheck turns down are left out, but duplicates
    // are kept, unlike in addQualifier.
    for (int i = 0; i < list->getCount(); ++i) {
        KTObject* member = list->getObjectAtIndex(i);
        if (member && KTObjectCheck(member))
            _qualifiers->addObject(member);
    }
}

static KTList* collectQualifierArguments(KTQualifier* first, va_list arguments)
{
    KTList* list = KTNewObject<KTList>();
    list->autorelease();
    // With a null first argument the variadic part is not read at all, and the answer is an empty
    // list, not nil.
    if (!first)
        return list;
    list->addObject(first);
    // The walk ends at the first null, so each call must close its arguments with a null pointer:
    // (a, b, nullptr) collects a and b. Without it va_arg would read beyond what was passed. A
    // member that KTObjectCheck turns down is skipped and doesn't end the walk.
    while (KTObject* next = va_arg(arguments, KTObject*))
        if (KTObjectCheck(next))
            list->addObject(next);
    return list;
}

void KTListQualifier::initWithQualifiers(KTQualifier* qualifier, ...)
{
    va_list arguments;
    va_start(arguments, qualifier);
    // After the helper has advanced the va_list, it may only be ended here, not read further.
    KTList* list = collectQualifierArguments(qualifier, arguments);
    va_end(arguments);
    KTReleaseAndClear(_qualifiers);
    _qualifiers = KTList::createWithList(list);
    _qualifiers->retain();
}

// This hands out the list itself, so a change made to it by the caller changes the qualifier.
KTList* KTListQualifier::getQualifiers() { return _qualifiers; }

void KTListQualifier::negateQualifiers()
{
    for (int i = 0; i < _qualifiers->getCount(); ++i) {
        KTObject* member = _qualifiers->getObjectAtIndex(i);
        // A member that is already a negation is unwrapped instead of wrapped twice: [p, not q]
        // becomes [not p, q]. Replacing at the same index keeps order and count, so the loop can
        // run over the list it changes. A nested AND or OR is wrapped whole, not rewritten inside.
        if (auto* negation = dynamic_cast<KTNotQualifier*>(member))
            _qualifiers->setObjectAtIndex(negation->getQualifier(), i);
        else
            _qualifiers->setObjectAtIndex(KTNotQualifier::createWithQualifier(static_cast<KTQualifier*>(member)), i);
    }
}

void KTListQualifier::addQualifier(KTQualifier* qualifier)
{
    // Adding a qualifier the list already contains does nothing, so repeated additions don't
    // lengthen it.
    if (!_qualifiers->containsObject(qualifier))
        _qualifiers->addObject(qualifier);
}

bool KTListQualifier::isEmpty()
{
    // One member with content is enough to make the whole non-empty; a list of nothing but empty
    // qualifiers counts as empty, just like a list without members.
    for (int i = 0; i < _qualifiers->getCount(); ++i)
        if (!static_cast<KTQualifier*>(_qualifiers->getObjectAtIndex(i))->isEmpty())
            return false;
    return true;
}

void KTListQualifier::addBindingsToDictionary(KTDictionary* bindings)
{
    // All members write into the same dictionary, and nested lists pass it on, so one call gathers
    // the bindings of the whole subtree.
    for (int i = 0; i < _qualifiers->getCount(); ++i)
        static_cast<KTQualifier*>(_qualifiers->getObjectAtIndex(i))->addBindingsToDictionary(bindings);
}

void KTListQualifier::addQualifierKeysToSet(KTSet* keys)
{
    for (int i = 0; i < _qualifiers->getCount(); ++i)
        static_cast<KTQualifier*>(_qualifiers->getObjectAtIndex(i))->addQualifierKeysToSet(keys);
}

bool KTListQualifier::isEqualTo(KTObject* other)
{
    auto* list = dynamic_cast<KTListQualifier*>(other);
    return list && _qualifiers->isEqualTo(list->_qualifiers);
}

KTQualifier* KTListQualifier::substituteBindings(KTDictionary* bindings, bool requiresAll, KTListQualifier* (*make)(KTList*))
{
    KTList* answers = KTNewObject<KTList>();
    answers->autorelease();
    for (int i = 0; i < _qualifiers->getCount(); ++i) {
        auto* member = static_cast<KTQualifier*>(_qualifiers->getObjectAtIndex(i));
        // A member that answers nil is dropped from the result. This is how a condition whose
        // variable has no value can vanish while its neighbours stay.
        if (KTQualifier* answer = member->qualifierWithBindingsRequiresAllVariables(bindings, requiresAll))
            answers->addObject(answer);
    }
    // If substitution changed nothing, this object is returned and no copy is made. The test comes
    // before the count is looked at, so an unchanged list with one member keeps its wrapper.
    if (answers->isEqualTo(_qualifiers))
        return this;
    // The wrapper is rebuilt only for two or more survivors. From AND(p, q, r), losing q gives
    // AND(p, r), and losing q and r gives plain p. The make function supplies the right class, so
    // an OR stays an OR.
    if (answers->getCount() > 1)
        return make(answers);
    return static_cast<KTQualifier*>(answers->getFirstObject());
}

KTString* KTListQualifier::describeJoinedBy(const char* separator)
{
    const int count = _qualifiers->getCount();
    // No members give the empty string, one gives its own text without brackets, and two give for
    // example "( p AND q )"; the brackets keep nested conditions unambiguous.
    if (count == 0)
        return KTString::getEmptyString();
    KTList* parts = KTNewObject<KTList>();
    parts->autorelease();
    for (int i = 0; i < count; ++i)
        parts->addObject(_qualifiers->getObjectAtIndex(i)->getObjectDescription());
    KTString* joined = KTString::createWithComponentsJoinedByString(parts, KTString::createWithCString(separator));
    return count == 1 ? joined : KTString::createWithFormat("( %@ )", joined);
}

KTQualifier* KTListQualifier::createWithQualifierList(KTList* list, int32_t logicalOperator)
{
    // An empty list yields nil and not an empty compound, whose truth would otherwise depend on
    // the operator: an empty AND is true, an empty OR false.
    if (!list || list->getCount() == 0)
        return nullptr;
    // The two NOT-first operators negate the joined result, the two NOT-last ones negate each
    // member before joining. With p true and q false, "not or" is not (p or q), which is false,
    // while "or not" is (not p) or (not q), which is true.
    switch (logicalOperator) {
    case KTQualifierOperatorOr: return KTOrQualifier::createWithQualifierList(list);
    case KTQualifierOperatorAnd: return KTAndQualifier::createWithQualifierList(list);
    case KTQualifierOperatorNotOr: return KTNotQualifier::createWithQualifier(KTOrQualifier::createWithQualifierList(list));
    case KTQualifierOperatorNotAnd: return KTNotQualifier::createWithQualifier(KTAndQualifier::createWithQualifierList(list));
    case KTQualifierOperatorOrNot: {
        KTOrQualifier* qualifier = KTOrQualifier::createWithQualifierList(list);
        // The negation works on the new qualifier's own list, so the caller's list keeps its
        // members as they were.
        qualifier->negateQualifiers();
        return qualifier;
    }
    case KTQualifierOperatorAndNot: {
        KTAndQualifier* qualifier = KTAndQualifier::createWithQualifierList(list);
        qualifier->negateQualifiers();
        return qualifier;
    }
    // An operator outside the six gives nil, so callers passing a stored number must be ready for
    // it.
    default: return nullptr;
    }
}

//==============================================================================
// KTAndQualifier and KTOrQualifier

template <class Qualifier>
static Qualifier* createOver(KTList* list)
{
    Qualifier* qualifier = KTNewObject<Qualifier>();
    qualifier->autorelease();
    qualifier->initWithQualifierList(list);
    return qualifier;
}

KTAndQualifier* KTAndQualifier::createWithQualifierList(KTList* list) { return createOver<KTAndQualifier>(list); }
KTOrQualifier* KTOrQualifier::createWithQualifierList(KTList* list) { return createOver<KTOrQualifier>(list); }

KTOrQualifier* KTOrQualifier::createWithQualifiers(KTQualifier* qualifier, ...)
{
    va_list arguments;
    va_start(arguments, qualifier);
    KTList* list = collectQualifierArguments(qualifier, arguments);
    va_end(arguments);
    // The collected list is never nil, which createOver's initialisation asserts; a call with only
    // a null yields an OR without members, and that evaluates to false.
    return createOver<KTOrQualifier>(list);
}

bool KTAndQualifier::isEqualTo(KTObject* other)
{
    // The inherited comparison accepts any list qualifier with equal members, so the class check
    // is what keeps AND(p, q) from equalling OR(p, q).
    return dynamic_cast<KTAndQualifier*>(other) && KTListQualifier::isEqualTo(other);
}

bool KTOrQualifier::isEqualTo(KTObject* other)
{
    return dynamic_cast<KTOrQualifier*>(other) && KTListQualifier::isEqualTo(other);
}

bool KTAndQualifier::evaluateWithObject(KTObject* object)
{
    // Evaluation stops at the first member that fails, so later members may not be asked. Without
    // members the result is true.
    for (int i = 0; i < _qualifiers->getCount(); ++i)
        if (!static_cast<KTQualifier*>(_qualifiers->getObjectAtIndex(i))->evaluateWithObject(object))
            return false;
    return true;
}

bool KTOrQualifier::evaluateWithObject(KTObject* object)
{
    // The first member that holds decides, and the rest are not asked. Without members the result
    // is false, the opposite of an empty AND.
    for (int i = 0; i < _qualifiers->getCount(); ++i)
        if (static_cast<KTQualifier*>(_qualifiers->getObjectAtIndex(i))->evaluateWithObject(object))
            return true;
    return false;
}

KTQualifier* KTAndQualifier::qualifierWithBindingsRequiresAllVariables(KTDictionary* bindings, bool requiresAll)
{
    // The lambda captures nothing, which lets it convert to the plain function pointer that
    // substituteBindings takes.
    return substituteBindings(bindings, requiresAll,
        [](KTList* list) -> KTListQualifier* { return KTAndQualifier::createWithQualifierList(list); });
}

KTQualifier* KTOrQualifier::qualifierWithBindingsRequiresAllVariables(KTDictionary* bindings, bool requiresAll)
{
    return substituteBindings(bindings, requiresAll,
        [](KTList* list) -> KTListQualifier* { return KTOrQualifier::createWithQualifierList(list); });
}

KTString* KTAndQualifier::getObjectDescription() { return describeJoinedBy(" AND "); }
KTString* KTOrQualifier::getObjectDescription() { return describeJoinedBy(" OR "); }

//==============================================================================
// KTNotQualifier

void KTNotQualifier::setUpClassDescription(KTClassDescription* d)
{
    KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTNotQualifier, _qualifier), "_qualifier", "KTQualifier", false);
}

void KTNotQualifier::releaseObjects()
{
    KTReleaseAndClear(_qualifier);
    KTQualifier::releaseObjects();
}

void KTNotQualifier::initWithQualifier(KTQualifier* qualifier)
{
    // A NOT made through this path has an operand, yet setQualifier or a bare KTNewObject can
    // leave none, which is why the methods below check for it.
    KTAssert(qualifier);
    setQualifier(qualifier);
}

KTNotQualifier* KTNotQualifier::createWithQualifier(KTQualifier* qualifier)
{
    KTNotQualifier* negation = KTNewObject<KTNotQualifier>();
    negation->autorelease();
    negation->initWithQualifier(qualifier);
    return negation;
}

bool KTNotQualifier::isEmpty() { return !_qualifier || _qualifier->isEmpty(); }
// Without an operand the NOT holds for every object, so it doesn't narrow an AND that contains it.
bool KTNotQualifier::evaluateWithObject(KTObject* object) { return !_qualifier || !_qualifier->evaluateWithObject(object); }

KTQualifier* KTNotQualifier::qualifierWithBindingsRequiresAllVariables(KTDictionary* bindings, bool requiresAll)
{
    KTQualifier* answer = _qualifier ? _qualifier->qualifierWithBindingsRequiresAllVariables(bindings, requiresAll) : nullptr;
    // When the operand drops out, the NOT drops out with it; kept without an operand it would be
    // true for everything, which would make an enclosing OR always true.
    if (!answer)
        return nullptr;
    // The comparison is by equality, so this object is reused even if the operand answered with an
    // equal copy of itself.
    if (answer->isEqualTo(_qualifier))
        return this;
    return createWithQualifier(answer);
}

void KTNotQualifier::addBindingsToDictionary(KTDictionary* bindings)
{
    if (_qualifier)
        _qualifier->addBindingsToDictionary(bindings);
}

void KTNotQualifier::addQualifierKeysToSet(KTSet* keys)
{
    if (_qualifier)
        _qualifier->addQualifierKeysToSet(keys);
}

bool KTNotQualifier::isEqualTo(KTObject* other)
{
    auto* negation = dynamic_cast<KTNotQualifier*>(other);
    if (!negation)
        return false;
    // The pointers are compared only when at least one is null, so the result is true exactly when
    // both are missing.
    if (!_qualifier || !negation->_qualifier)
        return _qualifier == negation->_qualifier;
    return _qualifier->isEqualTo(negation->_qualifier);
}

KTString* KTNotQualifier::getObjectDescription()
{
    return KTString::createWithFormat("not ( %@ )", _qualifier ? _qualifier->getObjectDescription() : KTString::getEmptyString());
}

//==============================================================================
// KTGroupQualifier

void KTGroupQualifier::setUpClassDescription(KTClassDescription* d)
{
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTGroupQualifier, _qualifierJoinOperator), "_qualifierJoinOperator", 'i');
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTGroupQualifier, _groupJoinOperator), "_groupJoinOperator", 'i');
    KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTGroupQualifier, _qualifiers), "_qualifiers", "KTQualifier", true);
}

void KTGroupQualifier::initObject()
{
    // A new group joins with AND at both levels until told otherwise, and its list exists from
    // here on because the methods below use it unchecked.
    KTQualifier::initObject();
    _qualifierJoinOperator = KTQualifierOperatorAnd;
    _groupJoinOperator = KTQualifierOperatorAnd;
    _qualifiers = KTNewObject<KTList>();
}

void KTGroupQualifier::releaseObjects()
{
    KTReleaseAndClear(_qualifiers);
    KTQualifier::releaseObjects();
}

void KTGroupQualifier::setQualifiers(KTList* qualifiers) { _qualifiers->setObjects(qualifiers); }

void KTGroupQualifier::addQualifier(KTQualifier* qualifier)
{
    // Null and already contained qualifiers are ignored, so adding the same list twice through
    // addQualifiersFromList has no further effect.
    if (qualifier && !_qualifiers->containsObject(qualifier))
        _qualifiers->addObject(qualifier);
}

void KTGroupQualifier::addQualifiersFromList(KTList* qualifiers)
{
    // The null test sits in the loop condition, so a null list adds nothing.
    for (int i = 0; qualifiers && i < qualifiers->getCount(); ++i)
        addQualifier(static_cast<KTQualifier*>(qualifiers->getObjectAtIndex(i)));
}

void KTGroupQualifier::removeQualifier(KTQualifier* qualifier)
{
    // The check asks for this very object: passing an equal qualifier that is a different object
    // leaves the group unchanged.
    if (qualifier && _qualifiers->containsObjectIdenticalTo(qualifier))
        _qualifiers->removeObject(qualifier);
}

void KTGroupQualifier::removeQualifiersFromList(KTList* qualifiers)
{
    if (!qualifiers)
        return;
    // The copy allows the group's own list to be passed. Looping over that list while removing
    // would shift it under the index: from [a, b, c], removing a moves b to index 0, the loop goes
    // on with c at index 1, and b would stay.
    KTList* copy = KTList::createWithList(qualifiers);
    for (int i = 0; i < copy->getCount(); ++i)
        removeQualifier(static_cast<KTQualifier*>(copy->getObjectAtIndex(i)));
}

KTQualifier* KTGroupQualifier::getPrimitiveQualifier()
{
    const int32_t join = _qualifierJoinOperator;
    // Negation below replaces members, so it works on a copy and the group's own members stay as
    // they were entered.
    KTList* members = KTList::createWithList(_qualifiers);
    // Each member is wrapped before the count is examined, so an "and not" group with the single
    // member p still gives not (p). Unlike negateQualifiers, this wraps an existing negation once
    // more.
    if (join == KTQualifierOperatorAndNot || join == KTQualifierOperatorOrNot)
        for (int i = 0; i < members->getCount(); ++i)
            members->setObjectAtIndex(KTNotQualifier::createWithQualifier(static_cast<KTQualifier*>(members->getObjectAtIndex(i))), i);
    if (members->getCount() == 0)
        return nullptr;
    if (members->getCount() == 1)
        return static_cast<KTQualifier*>(members->getFirstObject());
    // For the two NOT-last operators the members are already negated by now, so they share the
    // plain OR and AND branches. Only _qualifierJoinOperator takes part; _groupJoinOperator has no
    // influence on this result.
    switch (join) {
    case KTQualifierOperatorOr:
    case KTQualifierOperatorOrNot: return KTOrQualifier::createWithQualifierList(members);
    case KTQualifierOperatorNotOr: return KTNotQualifier::createWithQualifier(KTOrQualifier::createWithQualifierList(members));
    case KTQualifierOperatorAnd:
    case KTQualifierOperatorAndNot: return KTAndQualifier::createWithQualifierList(members);
    case KTQualifierOperatorNotAnd: return KTNotQualifier::createWithQualifier(KTAndQualifier::createWithQualifierList(members));
    default: return nullptr;
    }
}

// The answer depends on whether a primitive form exists, not on what the members contain: a group
// holding one empty qualifier is not empty, whereas a KTListQualifier with that member is.
bool KTGroupQualifier::isEmpty() { return getPrimitiveQualifier() == nullptr; }

bool KTGroupQualifier::isEqualTo(KTObject* other)
{
    auto* group = dynamic_cast<KTGroupQualifier*>(other);
    if (!group)
        return false;
    // Groups are compared by the condition they amount to, not by their settings: with the single
    // member p, an AND group and an OR group both reduce to p and are equal.
    KTQualifier* mine = getPrimitiveQualifier();
    KTQualifier* theirs = group->getPrimitiveQualifier();
    return mine && theirs && mine->isEqualTo(theirs);
}

KTString* KTGroupQualifier::getObjectDescription()
{
    return KTString::createWithFormat("%@ %@", KTObject::getObjectDescription(), _qualifiers);
}
