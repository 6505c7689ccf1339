// The find editor's operators and the global-identifier qualifiers built on them.
#include "KTFileTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTGlobalID.h"
#include "KTFoundation/Model/KTHighLevelQualifier.h"
#include "KTFoundation/Model/KTQualifierOperator.h"

namespace {

using Operator = KTHighLevelQualifierOperator;

// An object with a global identifier and a value under the key "value".
class KTGlobalIDHolder : public KTObject {
public:
    // Both members are plain pointers that are neither retained nor released here. The fixture
    // keeps the identifiers and the holders alive until its TearDown.
    KTGlobalID* globalID = nullptr;
    KTObject* value = nullptr;
    KTGlobalID* getGlobalID() override { return globalID; }
    KTObject* getValueForKey(KTString* key) override
    {
        // Other keys go to the base class, so only the key path "value" leads to the test's
        // object.
        return key->isEqualToCString("value") ? value : KTObject::getValueForKey(key);
    }
};

// Turns a list of operators into their tags in list order, so that a whole list compares at once.
// A null list gives an empty vector.
std::vector<std::string> identifiersOf(KTList* operators)
{
    std::vector<std::string> tags;
    for (int i = 0; operators && i < operators->getCount(); ++i)
        tags.push_back(std::to_string(static_cast<Operator*>(operators->getObjectAtIndex(i))->getTag()));
    return tags;
}

// Makes the identifiers, value holders and qualifiers for each test. TearDown runs before the
// members are destroyed, so the holders and identifiers lose the test's references first and the
// pool is emptied after that.
class KTHighLevelQualifierTest : public testing::Test {
protected:
    void SetUp() override
    {
        a = KTNewObject<KTGlobalID>();
        b = KTNewObject<KTGlobalID>();
        c = KTNewObject<KTGlobalID>();
    }
    void TearDown() override
    {
        for (KTGlobalIDHolder* holder : holders)
            holder->release();
        for (KTGlobalID* id : {a, b, c})
            id->release();
    }
    // An object whose value is an object with that identifier.
    KTObject* holding(KTGlobalID* id)
    {
        // Two holders are needed: the outer one answers "value" with the inner one, and the inner
        // one has the identifier. Evaluation starts at the outer object, which has no identifier
        // of its own.
        KTGlobalIDHolder* target = make(id, nullptr);
        return make(nullptr, target);
    }
    KTObject* holdingList(std::initializer_list<KTGlobalID*> ids)
    {
        // The null ends the argument list, so this makes an empty list; the holders are then added
        // one by one.
        KTList* list = KTList::createWithObjects(nullptr);
        for (KTGlobalID* id : ids)
            list->addObject(make(id, nullptr));
        return make(nullptr, list);
    }
    KTObject* holdingNothing() { return make(nullptr, nullptr); }
    KTGlobalIDHolder* make(KTGlobalID* id, KTObject* value)
    {
        // The holder class has no KT_DECLARE_CLASS, so it is made with new and initialised by
        // hand. The vector keeps it for the release in TearDown.
        auto* holder = static_cast<KTGlobalIDHolder*>((new KTGlobalIDHolder)->_initNewObject());
        holder->globalID = id;
        holder->value = value;
        holders.push_back(holder);
        return holder;
    }
    KTGlobalIDsQualifier* qualifier(const char* findOperator, const char* componentOperator, std::initializer_list<KTGlobalID*> ids)
    {
        KTGlobalIDsQualifier* q = KTNewObject<KTGlobalIDsQualifier>();
        q->autorelease();
        q->setKeyPath(KTSTR("value"));
        // This look-up only finds operators that already exist. The qualifier is made first, and a
        // new one already carries the Equal operator.
        q->setFindOperator(Operator::getOperatorForIdentifier(str(findOperator)));
        q->setComponentOperator(KTComponentQualifierOperator::getOperatorForIdentifier(str(componentOperator)));
        for (KTGlobalID* id : ids)
            q->addGlobalid(id);
        return q;
    }

    ScopedPool pool;
    KTGlobalID *a = nullptr, *b = nullptr, *c = nullptr;
    std::vector<KTGlobalIDHolder*> holders;
};

} // namespace

TEST_F(KTHighLevelQualifierTest, TheRegistryHasFixedTagsTitlesAndLists)
{
    // Must come before the look-up on the next line, because asking for a class's operators builds
    // the tables and the look-up with one argument does not.
    EXPECT_EQ(Operator::getSupportedOperatorsForClassname(KTSTR("KTObject"))->getCount(), 3);
    ASSERT_NE(Operator::getOperatorForIdentifier(KTSTR("KTHighLevelQualifierOperatorEqual")), nullptr);

    // Titles are not unique: tags 2 and 10 both read "is". Only the identifier or the tag tells
    // operators apart.
    const struct {
        int tag;
        const char* identifier;
        const char* title;
    } table[] = {
        {0, "KTHighLevelQualifierOperatorContains", "contains"},
        {2, "KTHighLevelQualifierOperatorEqual", "is"},
        {6, "KTHighLevelQualifierOperatorNotSet", "is not set"},
        {8, "KTHighLevelQualifierOperatorSmallerThan", "is less than"},
        {10, "KTHighLevelQualifierOperatorAtDate", "is"},
        {17, "KTHighLevelQualifierOperatorNotInNextN", "is not in next"},
        {20, "KTHighLevelQualifierOperatorInPast", "was in past"},
        {21, "KTHighLevelQualifierOperatorAny", "any"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(Operator::getTagForIdentifier(str(row.identifier)), row.tag) << row.identifier;
        Operator* op = Operator::getOperatorForTag(row.tag);
        EXPECT_EQ(textOf(op->getIdentifier()), row.identifier);
        EXPECT_EQ(textOf(op->getTitle()), row.title);
        EXPECT_EQ(op->getTag(), row.tag);
    }
    EXPECT_EQ(Operator::getTagForIdentifier(KTSTR("NoSuchOperator")), -1);

    // The order of the tags is checked too, not only which ones are present. KTNumber, for
    // example, ends with 6, "is not set", after the comparisons 7 to 9.
    const struct {
        const char* classname;
        std::vector<std::string> tags;
    } lists[] = {
        {"KTString", {"0", "1", "2", "3", "4", "5", "6"}},
        {"KTNumber", {"2", "3", "7", "8", "9", "6"}},
        {"KTDate", {"10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "6"}},
        {"KTObject", {"2", "3", "6"}},
        {"KTMultipleKeyStringQualifier", {"0", "1"}},
        {"KTBoolQualifier", {"2", "3", "21"}},
    };
    for (const auto& list : lists)
        EXPECT_EQ(identifiersOf(Operator::getSupportedOperatorsForClassname(str(list.classname))), list.tags) << list.classname;
    // An unknown class name and a null name both answer null rather than an empty list, so callers
    // have to check before they count.
    EXPECT_EQ(Operator::getSupportedOperatorsForClassname(KTSTR("KTData")), nullptr);
    EXPECT_EQ(Operator::getSupportedOperatorsForClassname(nullptr), nullptr);
    // One object stands in every list that names it.
    EXPECT_EQ(Operator::getSupportedOperatorsForClassname(KTSTR("KTString"))->getObjectAtIndex(2),
        Operator::getSupportedOperatorsForClassname(KTSTR("KTNumber"))->getObjectAtIndex(0));
}

TEST_F(KTHighLevelQualifierTest, NewIdentifiersGetTheNextTagAndTitlesAreRecomputed)
{
    // The fixed operators must take tags 0 to 21 first. The new one then gets 22, or more if this
    // process has already added others, so the check is for at least 22.
    Operator::initializeOperators();
    Operator* added = Operator::getOperatorForIdentifier(KTSTR("ZephraTestOperatorSoundsLike"), KTSTR("sounds like"));
    EXPECT_GE(added->getTag(), 22);
    EXPECT_EQ(Operator::getOperatorForIdentifier(KTSTR("ZephraTestOperatorSoundsLike"), KTSTR("other")), added);
    EXPECT_EQ(textOf(added->getDefaultTitle()), "sounds like") << "an existing operator keeps its title";
    // The new title does not last: getTitle works it out again and comes back to the default title
    // given at creation.
    added->setTitle(KTSTR("changed"));
    EXPECT_EQ(textOf(added->getTitle()), "sounds like");
}

TEST_F(KTHighLevelQualifierTest, ComponentOperatorsAreOrThenAnd)
{
    KTList* operators = KTComponentQualifierOperator::getOperators();
    // Stops the test before the elements are read by index, since the order "or" at 0 and "and" at
    // 1 is what is checked next.
    ASSERT_EQ(operators->getCount(), 2);
    EXPECT_EQ(KTComponentQualifierOperator::getOperatorForIdentifier(KTSTR("and")), operators->getObjectAtIndex(1));
    EXPECT_EQ(KTComponentQualifierOperator::getOperatorForIdentifier(KTSTR("or")), operators->getObjectAtIndex(0));
    EXPECT_EQ(KTComponentQualifierOperator::getOperatorForIdentifier(KTSTR("xor")), nullptr);
    EXPECT_EQ(KTComponentQualifierOperator::getOperatorForIdentifier(nullptr), nullptr);
    EXPECT_EQ(textOf(static_cast<KTComponentQualifierOperator*>(operators->getObjectAtIndex(0))->getTitle()), "some");
}

TEST_F(KTHighLevelQualifierTest, ANewQualifierIsEmptyAndAcceptsEverything)
{
    KTGlobalIDsQualifier* q = KTNewObject<KTGlobalIDsQualifier>();
    EXPECT_EQ(textOf(q->getFindOperator()->getIdentifier()), "KTHighLevelQualifierOperatorEqual");
    EXPECT_EQ(textOf(q->getComponentOperator()->getIdentifier()), "or");
    EXPECT_EQ(q->getGlobalids()->getCount(), 0);
    EXPECT_TRUE(q->isEmpty());
    q->setKeyPath(KTSTR("value"));
    // Without identifiers there is nothing to test, so even an object whose value is null is
    // accepted. With identifiers the same operator refuses that object, as the table in a later
    // test shows.
    EXPECT_TRUE(q->evaluateWithObject(holdingNothing()));
    q->release();
}

TEST_F(KTHighLevelQualifierTest, IdentifiersMatchUnderTheFindAndComponentOperators)
{
    const char* equal = "KTHighLevelQualifierOperatorEqual";
    const char* notEqual = "KTHighLevelQualifierOperatorNotEqual";
    const char* notSet = "KTHighLevelQualifierOperatorNotSet";
    struct Case {
        const char* find;
        const char* component;
        KTObject* object;
        bool qualifies;
        const char* what;
    };
    // Each row is tried with the identifiers a and b. Under "or" one match is enough, so a value
    // with b qualifies; under "and" the value has to offer both, so b alone fails and the list b,
    // a passes in either order. A null value or an empty list matches no identifier, which makes
    // "is not" true.
    const Case cases[] = {
        {equal, "or", holding(b), true, "single b, some"},
        {equal, "and", holding(b), false, "single b, all"},
        {equal, "or", holdingList({a, b}), true, "list a b, some"},
        {equal, "and", holdingList({b, a}), true, "list a b, all"},
        {equal, "or", holding(c), false, "single c"},
        {equal, "or", holdingNothing(), false, "nil value"},
        {equal, "or", holding(nullptr), false, "value without identifier"},
        {notEqual, "or", holdingNothing(), true, "is not: nil"},
        {notEqual, "or", holding(a), false, "is not: a"},
        {notEqual, "or", holdingList({}), true, "is not: empty list"},
        {notEqual, "or", holding(c), true, "is not: c"},
        {notSet, "or", holdingNothing(), true, "not set: nil"},
        {notSet, "or", holding(a), false, "not set: a, identifiers ignored"},
        {notSet, "or", holdingList({}), true, "not set: empty list"},
    };
    // The loop variable hides the fixture's identifier c. The rows above were built before that
    // and mean the identifier.
    for (const Case& c : cases) {
        KTGlobalIDsQualifier* q = qualifier(c.find, c.component, {a, b});
        EXPECT_EQ(q->evaluateWithObject(c.object), c.qualifies) << c.what;
    }
}

TEST_F(KTHighLevelQualifierTest, IdentifierListsIgnoreNilAndDuplicatesAndMayRemoveThemselves)
{
    // Four entries go in and two remain: the second a and the null are dropped.
    KTGlobalIDsQualifier* q = qualifier("KTHighLevelQualifierOperatorEqual", "or", {a, b, a, nullptr});
    EXPECT_EQ(q->getGlobalids()->getCount(), 2);
    // c is not in the list, and removing it changes nothing.
    q->removeGlobalid(c);
    q->addGlobalidsFromList(KTList::createWithObjects(c, b, nullptr));
    EXPECT_EQ(q->getGlobalids()->getCount(), 3);
    // The argument is the list being emptied. A loop that walked it while removing would skip
    // every other entry and leave some behind.
    q->removeGlobalidsFromList(q->getGlobalids());
    EXPECT_EQ(q->getGlobalids()->getCount(), 0) << "its own list empties it entirely";
    q->setGlobalids(KTList::createWithObjects(a, nullptr));
    EXPECT_EQ(q->getGlobalids()->getFirstObject(), a);
}

TEST_F(KTHighLevelQualifierTest, GlobalIDQualifiersCompareKeysAndIdentifiers)
{
    // Two qualifiers with the same key and no identifier are equal. The mixed pairs below are
    // compared in both directions, because a null may stand on either side.
    KTGlobalIDQualifier* none1 = KTGlobalIDQualifier::createWithKeyAndGlobalID(KTSTR("value"), nullptr);
    KTGlobalIDQualifier* none2 = KTGlobalIDQualifier::createWithKeyAndGlobalID(KTSTR("value"), nullptr);
    KTGlobalIDQualifier* withA = KTGlobalIDQualifier::createWithKeyAndGlobalID(KTSTR("value"), a);
    KTGlobalIDQualifier* withB = KTGlobalIDQualifier::createWithKeyAndGlobalID(KTSTR("value"), b);
    KTGlobalIDQualifier* otherKey = KTGlobalIDQualifier::createWithKeyAndGlobalID(KTSTR("other"), nullptr);
    EXPECT_TRUE(none1->isEqualTo(none2));
    EXPECT_FALSE(withA->isEqualTo(withB));
    EXPECT_FALSE(withA->isEqualTo(none1));
    EXPECT_FALSE(none1->isEqualTo(withA));
    EXPECT_FALSE(none1->isEqualTo(otherKey));
    EXPECT_EQ(withA->getGlobalID(), a);
    EXPECT_FALSE(withA->isEmpty());

    // A qualifier without an identifier looks for a value without one, so an empty list qualifies
    // and a list with an identifier does not.
    EXPECT_TRUE(none1->evaluateWithObject(holdingList({})));
    EXPECT_FALSE(none1->evaluateWithObject(holdingList({a})));
    EXPECT_TRUE(textOf(none1->getObjectDescription()).ends_with(" value null"));

    // The key is required even when there is no identifier; a null key raises at creation.
    KTException* failure = KTCatchException([] { KTGlobalIDQualifier::createWithKeyAndGlobalID(nullptr, nullptr); });
    EXPECT_EQ(exceptionName(failure), "KTAssertionException");
}

TEST_F(KTHighLevelQualifierTest, HighLevelQualifiersAreEqualOnlyThroughTheirPrimitives)
{
    KTGlobalIDsQualifier* first = qualifier("KTHighLevelQualifierOperatorEqual", "or", {a, b});
    KTGlobalIDsQualifier* second = qualifier("KTHighLevelQualifierOperatorEqual", "or", {a, b});
    KTGlobalIDsQualifier* emptyOne = qualifier("KTHighLevelQualifierOperatorEqual", "or", {});
    KTGlobalIDsQualifier* emptyTwo = qualifier("KTHighLevelQualifierOperatorEqual", "or", {});
    EXPECT_TRUE(first->isEqualTo(second));
    EXPECT_TRUE(emptyOne->isEqualTo(emptyOne));
    // Both have the same key, the same operators and no identifiers, and still they differ. An
    // empty qualifier is equal to itself only, so such qualifiers cannot be compared to find
    // duplicates.
    EXPECT_FALSE(emptyOne->isEqualTo(emptyTwo)) << "two distinct empty qualifiers differ";
    EXPECT_FALSE(first->isEqualTo(KTGlobalIDQualifier::createWithKeyAndGlobalID(KTSTR("value"), a)));
    EXPECT_TRUE(textOf(first->getObjectDescription()).ends_with(" value"));
}

TEST_F(KTHighLevelQualifierTest, AbstractQualifiersCannotBeMade)
{
    // The creation functions only allocate; it is the initialisation that raises. The object
    // exists by then, so the test still has to release it.
    for (auto make : {&_KTNew_KTHighLevelQualifier, &_KTNew_KTComponentQualifier}) {
        KTObject* object = make();
        KTException* failure = KTCatchException([&] { object->_initNewObject(); });
        EXPECT_EQ(exceptionName(failure), "KTNotImplementedException");
        object->release();
    }
}

// The child process ends with status 0 only if the look-up fails before the supported operators
// are asked for and succeeds afterwards. It leaves through _exit, which writes out no stdio
// buffers, so they are flushed first.
TEST(KTHighLevelQualifierOperatorDeathTest, TheOneArgumentLookUpBuildsNoTables)
{
    // A fresh process, so that no other test has built the tables yet.
    EXPECT_EXIT(
        {
            KTString* equal = KTSTR("KTHighLevelQualifierOperatorEqual");
            bool before = KTHighLevelQualifierOperator::getOperatorForIdentifier(equal) == nullptr;
            KTHighLevelQualifierOperator::getSupportedOperatorsForClassname(KTSTR("KTObject"));
            bool after = KTHighLevelQualifierOperator::getOperatorForIdentifier(equal) != nullptr;
            std::fflush(nullptr);
            _exit(before && after ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
