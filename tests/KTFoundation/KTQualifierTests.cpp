/*
 * Builds trees of and, or, not, list and group qualifiers over a small leaf class, then checks
 * their descriptions, answers, equality, gathered keys and binding substitution. The leaf's name
 * drives everything: it is the leaf's description, key and binding key, so a whole tree can be
 * compared as one string such as "( a OR B )". Tests share no state; each opens a ScopedPool
 * before it creates its first autoreleased object and works on trees of its own.
 */
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTSet.h"
#include "KTFoundation/Model/KTQualifier.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

#include <gtest/gtest.h>

#include <string>

// A leaf that answers a fixed value and counts its evaluations; a name that
// starts with '!' raises when evaluated. Its key is its name, and a binding
// under its name substitutes a leaf of the bound name.
class KTTestLeafQualifier : public KTQualifier {
    KT_DECLARE_CLASS(KTTestLeafQualifier)
public:
    // The new leaf is autoreleased, so callers get a pointer they do not own and must keep a pool
    // open for as long as they use it.
    static KTTestLeafQualifier* create(const char* name, bool answer)
    {
        auto* leaf = KTNewObject<KTTestLeafQualifier>();
        leaf->autorelease();
        leaf->_name = name;
        leaf->_answer = answer;
        return leaf;
    }
    bool isEqualTo(KTObject* other) override
    {
        // The cast gives null for a null or differently typed object, which makes the answer
        // false. Only names are compared: yes("a") equals no("a"), whatever their answers or
        // evaluation counts.
        auto* leaf = dynamic_cast<KTTestLeafQualifier*>(other);
        return leaf && leaf->_name == _name;
    }
    KTString* getObjectDescription() override { return KTString::createWithCString(_name.c_str()); }
    bool isEmpty() override { return _name.empty(); }
    bool evaluateWithObject(KTObject*) override
    {
        // Counted before the possible raise, so an evaluation that ends in an exception is counted
        // too.
        ++evaluations;
        // An empty name is fine here: index 0 of an empty std::string reads the terminating null
        // character, so such a leaf simply returns its answer.
        if (_name[0] == '!')
            KTException::raiseFormat(KTSTR("KTTestException"), "evaluated %s", _name.c_str());
        return _answer;
    }
    KTQualifier* qualifierWithBindingsRequiresAllVariables(KTDictionary* bindings, bool) override
    {
        // This name makes the leaf vanish whatever the bindings hold, which lets tests see how a
        // parent treats a member that answers null.
        if (_name == "gone")
            return nullptr;
        // The cast is unchecked, so values in the bindings must be KTString objects.
        auto* bound = static_cast<KTString*>(bindings->getObjectForKey(KTString::createWithCString(_name.c_str())));
        // Without a binding the leaf returns itself, not a copy, so a parent can tell by pointer
        // that nothing changed. A substituted leaf keeps the answer but starts with zero
        // evaluations.
        return bound ? create(bound->getCString(), _answer) : this;
    }
    void addBindingsToDictionary(KTDictionary* bindings) override
    {
        // Stores the path as the value and the name as the key, so leaf "b" adds "path.b" under
        // "b". Two leaves of the same name write the same entry.
        bindings->setObjectForKey(KTString::createWithFormat("path.%s", _name.c_str()), KTString::createWithCString(_name.c_str()));
    }
    void addQualifierKeysToSet(KTSet* keys) override { keys->addObject(KTString::createWithCString(_name.c_str())); }

    int evaluations = 0;

private:
    std::string _name;
    bool _answer = false;
};

KT_IMPLEMENT_CLASS(KTTestLeafQualifier, KTQualifier)

namespace {
KTTestLeafQualifier* yes(const char* name) { return KTTestLeafQualifier::create(name, true); }
KTTestLeafQualifier* no(const char* name) { return KTTestLeafQualifier::create(name, false); }
// Null becomes "nil", so a result that may be null can be compared as text without a separate
// check.
std::string describe(KTObject* object) { return object ? object->getObjectDescription()->getCString() : "nil"; }
// The closing nullptr ends the argument list, and unused parameters end it earlier: listOf(a)
// gives one member. A null can therefore not be passed as a member.
KTList* listOf(KTObject* a, KTObject* b = nullptr, KTObject* c = nullptr) { return KTList::createWithObjects(a, b, c, nullptr); }
} // namespace

TEST(KTQualifier, EmptyAndAndOrAnswerOppositely)
{
    ScopedPool pool;
    KTAndQualifier* all = KTAndQualifier::createWithQualifierList(KTList::getEmptyList());
    KTOrQualifier* any = KTOrQualifier::createWithQualifierList(KTList::getEmptyList());
    // With no members there is nothing to make an "and" fail and nothing to make an "or" hold,
    // hence true for one and false for the other.
    EXPECT_TRUE(all->evaluateWithObject(KTSTR("x")));
    EXPECT_FALSE(any->evaluateWithObject(KTSTR("x")));
    EXPECT_TRUE(all->isEmpty());
    EXPECT_TRUE(any->isEmpty());
    EXPECT_EQ(describe(all), "");
    EXPECT_FALSE(KTAndQualifier::createWithQualifierList(listOf(yes("a")))->isEmpty());
    // Emptiness is asked of the members, not read from the count: two leaves with empty names
    // still make an empty qualifier.
    EXPECT_TRUE(KTAndQualifier::createWithQualifierList(listOf(yes(""), no("")))->isEmpty());
}

TEST(KTQualifier, EvaluationStopsAtTheDecidingMember)
{
    ScopedPool pool;
    struct Case {
        bool isAnd;
        bool first;
        // Also used as the second leaf's own answer, so in the rows that reach it the second
        // member settles the result: true AND true is true, false OR false is false.
        bool result;
        int secondEvaluations;
    } cases[] = {
        {true, false, false, 0},
        {true, true, true, 1},
        {false, true, true, 0},
        {false, false, false, 1},
    };
    for (const Case& c : cases) {
        KTTestLeafQualifier* second = KTTestLeafQualifier::create("second", c.result);
        // A third member that raises is never reached when the first decides.
        KTList* members = listOf(KTTestLeafQualifier::create("first", c.first), second);
        // Added only where the first member decides. In the other two rows the second member does
        // not stop the evaluation, so a raising third would be reached.
        if (c.secondEvaluations == 0)
            members->addObject(no("!raises"));
        // The two branches have unrelated pointer types, so both are cast to the shared base for
        // the conditional to compile.
        KTQualifier* qualifier = c.isAnd ? (KTQualifier*)KTAndQualifier::createWithQualifierList(members)
                                         : (KTQualifier*)KTOrQualifier::createWithQualifierList(members);
        bool answer = false;
        // Null means nothing was raised. This matters in the rows expecting false, because answer
        // would also stay false if the evaluation were cut short.
        EXPECT_EQ(KTCatchException([&] { answer = qualifier->evaluateWithObject(nullptr); }), nullptr);
        EXPECT_EQ(answer, c.result) << c.isAnd << c.first;
        EXPECT_EQ(second->evaluations, c.secondEvaluations) << c.isAnd << c.first;
    }
    EXPECT_FALSE(KTNotQualifier::createWithQualifier(yes("a"))->evaluateWithObject(nullptr));
    EXPECT_TRUE(KTNotQualifier::createWithQualifier(no("a"))->evaluateWithObject(nullptr));
}

TEST(KTQualifier, JoiningAListByEachOperator)
{
    ScopedPool pool;
    struct Case {
        // Even codes join with OR, odd ones with AND. Codes 2 and 3 negate the joined whole, 4 and
        // 5 negate each member first. With t true and f false, code 2 gives not (true) = false,
        // and code 4 gives false OR true = true.
        int32_t logicalOperator;
        const char* description;
        bool answer; // for a true and a false member
    } cases[] = {
        {0, "( t OR f )", true},
        {1, "( t AND f )", false},
        {2, "not ( ( t OR f ) )", false},
        {3, "not ( ( t AND f ) )", true},
        {4, "( not ( t ) OR not ( f ) )", true},
        {5, "( not ( t ) AND not ( f ) )", false},
    };
    for (const Case& c : cases) {
        KTList* members = listOf(yes("t"), no("f"));
        KTQualifier* joined = KTListQualifier::createWithQualifierList(members, c.logicalOperator);
        ASSERT_NE(joined, nullptr);
        EXPECT_EQ(describe(joined), c.description);
        EXPECT_EQ(joined->evaluateWithObject(nullptr), c.answer) << c.logicalOperator;
        // Codes 4 and 5 wrap the members in negations; the caller's list must come out unaltered.
        EXPECT_EQ(describe(members), "(t, f)");
        // No members gives null here, unlike KTAndQualifier and KTOrQualifier, which build an
        // empty qualifier from an empty list.
        EXPECT_EQ(KTListQualifier::createWithQualifierList(KTList::getEmptyList(), c.logicalOperator), nullptr);
        EXPECT_EQ(KTListQualifier::createWithQualifierList(nullptr, c.logicalOperator), nullptr);
    }
    // Only 0 to 5 are operators; the codes just outside that range give null even though there is
    // a member to join.
    EXPECT_EQ(KTListQualifier::createWithQualifierList(listOf(yes("t")), 6), nullptr);
    EXPECT_EQ(KTListQualifier::createWithQualifierList(listOf(yes("t")), -1), nullptr);
}

TEST(KTQualifier, OrNotUndoesAnExistingNegation)
{
    ScopedPool pool;
    KTTestLeafQualifier* a = yes("a");
    KTTestLeafQualifier* b = yes("b");
    KTList* members = listOf(a, KTNotQualifier::createWithQualifier(b));
    // Code 4 negates each member. The second is already a negation, so it is unwrapped to b
    // instead of becoming a double negation.
    auto* joined = dynamic_cast<KTOrQualifier*>(KTListQualifier::createWithQualifierList(members, 4));
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(describe(joined), "( not ( a ) OR b )");
    // Compares pointers: the joined qualifier holds the very leaf that was inside the negation,
    // not a copy.
    EXPECT_EQ(joined->getQualifiers()->getObjectAtIndex(1), b);
    EXPECT_EQ(describe(members), "(a, not ( b ))");
}

TEST(KTQualifier, Descriptions)
{
    ScopedPool pool;
    EXPECT_EQ(describe(KTAndQualifier::createWithQualifierList(listOf(yes("a"), yes("b")))), "( a AND b )");
    EXPECT_EQ(describe(KTOrQualifier::createWithQualifiers(yes("a"), yes("b"), yes("c"), nullptr)), "( a OR b OR c )");
    // A negation adds its own parentheses around whatever it holds, which is why a negated pair
    // shows two sets, as in "not ( ( t OR f ) )".
    EXPECT_EQ(describe(KTNotQualifier::createWithQualifier(yes("x"))), "not ( x )");
    // A single member stands alone, even a negation.
    EXPECT_EQ(describe(KTAndQualifier::createWithQualifierList(listOf(KTNotQualifier::createWithQualifier(yes("x"))))), "not ( x )");
}

TEST(KTQualifier, Equality)
{
    ScopedPool pool;
    KTQualifier* andAB = KTAndQualifier::createWithQualifierList(listOf(yes("a"), yes("b")));
    // The two sides hold different leaf objects, so this passes only if members are compared with
    // isEqualTo rather than by address.
    EXPECT_TRUE(andAB->isEqualTo(KTAndQualifier::createWithQualifierList(listOf(yes("a"), yes("b")))));
    // Checked in both directions, since each side runs its own comparison; the same members under
    // another operator are not equal.
    EXPECT_FALSE(andAB->isEqualTo(KTOrQualifier::createWithQualifierList(listOf(yes("a"), yes("b")))));
    EXPECT_FALSE(KTOrQualifier::createWithQualifierList(listOf(yes("a"), yes("b")))->isEqualTo(andAB));
    // Member order counts, although swapping a and b would not change the logical answer.
    EXPECT_FALSE(andAB->isEqualTo(KTAndQualifier::createWithQualifierList(listOf(yes("b"), yes("a")))));
    EXPECT_FALSE(andAB->isEqualTo(nullptr));
    EXPECT_TRUE(KTNotQualifier::createWithQualifier(yes("a"))->isEqualTo(KTNotQualifier::createWithQualifier(yes("a"))));
    EXPECT_FALSE(KTNotQualifier::createWithQualifier(yes("a"))->isEqualTo(yes("a")));
    // The base class raises even when compared with itself, so a concrete qualifier has to
    // override isEqualTo.
    EXPECT_EQ(exceptionName(KTCatchException([] {
        KTQualifier* bare = KTNewObject<KTQualifier>();
        bare->autorelease();
        bare->isEqualTo(bare);
    })),
        "KTNotImplementedException");
}

TEST(KTQualifier, AbstractOperationsRaise)
{
    ScopedPool pool;
    KTQualifier* bare = KTNewObject<KTQualifier>();
    bare->autorelease();
    KTListQualifier* plainList = KTNewObject<KTListQualifier>();
    plainList->autorelease();
    KTGroupQualifier* group = KTNewObject<KTGroupQualifier>();
    group->autorelease();
    group->addQualifier(yes("a"));
    LogCapture log;
    EXPECT_EQ(exceptionName(KTCatchException([&] { bare->isEmpty(); })), "KTNotImplementedException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { bare->evaluateWithObject(nullptr); })), "KTNotImplementedException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { bare->allQualifierKeys(); })), "KTNotImplementedException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { plainList->evaluateWithObject(nullptr); })), "KTNotImplementedException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { plainList->qualifierWithBindingsRequiresAllVariables(KTDictionary::create(), false); })),
        "KTNotImplementedException");
    // A group raises even with a member in it. What can be evaluated is the qualifier that
    // getPrimitiveQualifier builds from its members.
    EXPECT_EQ(exceptionName(KTCatchException([&] { group->evaluateWithObject(nullptr); })), "KTNotImplementedException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { group->bindingKeys(); })), "KTNotImplementedException");
    // Unlike the operations above, this one answers null on the bare base class instead of
    // raising.
    EXPECT_EQ(bare->getPrimitiveQualifier(), nullptr);
    // A negation without a qualifier is refused at creation, not later when it is evaluated.
    EXPECT_EQ(exceptionName(KTCatchException([] { KTNotQualifier::createWithQualifier(nullptr); })), "KTAssertionException");
}

TEST(KTQualifier, KeysAndBindingsGatherFromTheWholeTree)
{
    ScopedPool pool;
    // Leaf a appears twice, once at the top and once below the negation, so the checks cover both
    // nesting and duplicates: each key must come out once.
    KTQualifier* tree = KTAndQualifier::createWithQualifierList(
        listOf(yes("a"), KTNotQualifier::createWithQualifier(KTOrQualifier::createWithQualifiers(yes("b"), yes("a"), nullptr))));
    EXPECT_EQ(describe(tree->allQualifierKeys()->getObjects()), "(a, b)");
    EXPECT_EQ(describe(tree->bindingKeys()), "(a, b)");
    EXPECT_EQ(std::string(tree->keyPathForBindingKey(KTSTR("b"))->getCString()), "path.b");
    EXPECT_EQ(tree->keyPathForBindingKey(KTSTR("z")), nullptr);
}

TEST(KTQualifier, SubstitutingBindings)
{
    ScopedPool pool;
    // Values come before their keys: "B" is stored under "b", so leaf b turns into a leaf named B.
    KTDictionary* bindings = KTDictionary::createWithObjectsAndKeys(KTSTR("B"), KTSTR("b"), nullptr);
    KTQualifier* unchanged = KTAndQualifier::createWithQualifierList(listOf(yes("a"), yes("c")));
    // Neither a nor c is bound, so both return themselves and the parent hands back itself, not an
    // equal copy.
    EXPECT_EQ(unchanged->qualifierWithBindingsRequiresAllVariables(bindings, false), unchanged);
    KTQualifier* changed = KTOrQualifier::createWithQualifierList(listOf(yes("a"), yes("b")));
    // One changed member is enough for a new parent of the same kind; a is carried over and b
    // becomes B.
    KTQualifier* substituted = changed->qualifierWithBindingsRequiresAllVariables(bindings, false);
    EXPECT_NE(substituted, changed);
    EXPECT_NE(dynamic_cast<KTOrQualifier*>(substituted), nullptr);
    EXPECT_EQ(describe(substituted), "( a OR B )");
    // One answer left stands alone; none leaves nothing.
    EXPECT_EQ(describe(KTAndQualifier::createWithQualifierList(listOf(yes("gone"), yes("b")))->qualifierWithBindingsRequiresAllVariables(bindings, false)), "B");
    EXPECT_EQ(KTAndQualifier::createWithQualifierList(listOf(yes("gone")))->qualifierWithBindingsRequiresAllVariables(bindings, false), nullptr);
    // A negation follows its single child: the same child gives the same negation, a new child a
    // new negation, and a null child null.
    KTNotQualifier* notA = KTNotQualifier::createWithQualifier(yes("a"));
    EXPECT_EQ(notA->qualifierWithBindingsRequiresAllVariables(bindings, false), notA);
    EXPECT_EQ(describe(KTNotQualifier::createWithQualifier(yes("b"))->qualifierWithBindingsRequiresAllVariables(bindings, false)), "not ( B )");
    EXPECT_EQ(KTNotQualifier::createWithQualifier(yes("gone"))->qualifierWithBindingsRequiresAllVariables(bindings, false), nullptr);
}

TEST(KTQualifier, ListMembership)
{
    ScopedPool pool;
    KTAndQualifier* all = KTNewObject<KTAndQualifier>();
    all->autorelease();
    all->initWithQualifiers(yes("a"), yes("b"), nullptr);
    // A different object but equal to the first member, so it is not added again; c is new and
    // goes to the end.
    all->addQualifier(yes("a"));
    all->addQualifier(yes("c"));
    EXPECT_EQ(describe(all), "( a AND b AND c )");
    // Initializing again replaces the members rather than appending to them, so an empty argument
    // list leaves none.
    all->initWithQualifiers(nullptr);
    EXPECT_EQ(all->getQualifiers()->getCount(), 0);
}

TEST(KTGroupQualifier, PrimitiveQualifierByJoinOperator)
{
    ScopedPool pool;
    struct Case {
        int32_t join;
        // The description with only q in the group. The negation of the whole in codes 2 and 3
        // shows only once there are two members, while 4 and 5 negate even a lone one. Code 6
        // still answers a lone member but gives null for a pair.
        const char* single;
        const char* pair;
    } cases[] = {
        {0, "q", "( q OR r )"},
        {1, "q", "( q AND r )"},
        {2, "q", "not ( ( q OR r ) )"},
        {3, "q", "not ( ( q AND r ) )"},
        {4, "not ( q )", "( not ( q ) OR not ( r ) )"},
        {5, "not ( q )", "( not ( q ) AND not ( r ) )"},
        {6, "q", "nil"},
    };
    for (const Case& c : cases) {
        KTGroupQualifier* group = KTNewObject<KTGroupQualifier>();
        group->autorelease();
        group->setQualifierJoinOperator(c.join);
        group->addQualifier(yes("q"));
        EXPECT_EQ(describe(group->getPrimitiveQualifier()), c.single) << c.join;
        group->addQualifier(yes("r"));
        // Asked again on the same group, so the result must follow the current members and not an
        // answer kept from the first call.
        EXPECT_EQ(describe(group->getPrimitiveQualifier()), c.pair) << c.join;
    }
}

TEST(KTGroupQualifier, MembersAndEquality)
{
    ScopedPool pool;
    KTGroupQualifier* group = KTNewObject<KTGroupQualifier>();
    group->autorelease();
    // A new group starts with 1, the AND code, for both operators; the "( a AND b )" below relies
    // on that.
    EXPECT_EQ(group->getQualifierJoinOperator(), 1);
    EXPECT_EQ(group->getGroupJoinOperator(), 1);
    EXPECT_TRUE(group->isEmpty());
    EXPECT_FALSE(group->isEqualTo(group));
    KTTestLeafQualifier* a = yes("a");
    // The last leaf equals the first and is dropped, and the null added next is ignored, leaving a
    // and b.
    group->addQualifiersFromList(listOf(a, yes("b"), yes("a")));
    group->addQualifier(nullptr);
    EXPECT_EQ(describe(group->getPrimitiveQualifier()), "( a AND b )");
    // Only that very object is removed; an equal one leaves the group alone.
    group->removeQualifier(yes("a"));
    EXPECT_EQ(group->getQualifiers()->getCount(), 2);
    group->removeQualifier(a);
    EXPECT_EQ(describe(group->getPrimitiveQualifier()), "b");

    KTGroupQualifier* other = KTNewObject<KTGroupQualifier>();
    other->autorelease();
    other->addQualifier(yes("b"));
    // Equality rests on equal members and the same join operator. The two b leaves are separate
    // objects, and changing only the operator to 5 is enough to break it.
    EXPECT_TRUE(group->isEqualTo(other));
    other->setQualifierJoinOperator(5);
    EXPECT_FALSE(group->isEqualTo(other));
    // The argument comes from the group itself, so removal has to clear every member even if that
    // list shrinks along the way.
    group->removeQualifiersFromList(group->getQualifiers());
    EXPECT_TRUE(group->isEmpty());
    group->setQualifiers(listOf(yes("x")));
    EXPECT_EQ(describe(group->getPrimitiveQualifier()), "x");
}

TEST(KTQualifier, TitlesOfTheOperators)
{
    ScopedPool pool;
    // Indexed by operator code, with an empty title for 6, the first code past the range. Code -1
    // cannot index the array and is checked on its own below.
    const char* titles[] = {"or", "and", "not or", "not and", "or not", "and not", ""};
    for (int32_t op = 0; op <= 6; ++op)
        EXPECT_EQ(std::string(KTQualifier::getTitleForLogicalOperator(op)->getCString()), titles[op]);
    EXPECT_EQ(std::string(KTQualifier::getTitleForLogicalOperator(-1)->getCString()), "");
}

TEST(KTQualifier, RegisteredMembersDescribeTheTree)
{
    ScopedPool pool;
    KTClassDescription* group = KTGroupQualifier::getClassDescriptionOfClass();
    // Members are looked up by string, so a renamed one shows up here as a failed test rather than
    // as a compile error.
    EXPECT_NE(group->getAttributeForKey(KTSTR("qualifierJoinOperator")), nullptr);
    EXPECT_NE(group->getAttributeForKey(KTSTR("groupJoinOperator")), nullptr);
    EXPECT_TRUE(group->getRelationshipForKey(KTSTR("qualifiers"))->isToMany());
    EXPECT_FALSE(KTNotQualifier::getClassDescriptionOfClass()->getRelationshipForKey(KTSTR("qualifier"))->isToMany());
    EXPECT_TRUE(KTAndQualifier::getClassDescriptionOfClass()->getRelationshipForKey(KTSTR("qualifiers"))->sourceOwnsDestination());
    EXPECT_EQ(describe(KTClassDescription::getRegisteredClassDescriptionWithName(KTSTR("KTOrQualifier"))->getSuperClassname()),
        "KTListQualifier");
}
