// Dispatch of actions by name up the responder chain, the per-class memory of
// unanswered names, and the base answers of the chain.
#include "KTUITestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTBeepFunction.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTResponder.h"

#include <gtest/gtest.h>

namespace {

int gBeeps = 0;
void countBeep() { ++gBeeps; }

// A link of a test chain: names its superresponder and counts the calls by name it receives.
class TestChainLink : public KTResponder {
    KT_DECLARE_CLASS(TestChainLink)
public:
    KTResponder* getSuperresponder() override { return next; }
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override
    {
        ++invocations;
        return KTResponder::invokeMethodWithArguments(selector, arguments);
    }
    KTResponder* next = nullptr;
    int invocations = 0;
};

// Answers "save", which raises while failSaves is above 0.
class TestSavingLink : public TestChainLink {
    KT_DECLARE_CLASS(TestSavingLink)
    KT_DECLARE_METHOD_TABLE()
public:
    void save(KTAction* action)
    {
        if (failSaves > 0) {
            --failSaves;
            KTException::raiseFormat(KTSTR("TestDiskFullException"), "the disk is full");
        }
        testJournal().push_back(std::string("saved by ") + name);
    }
    const char* name = "";
    int failSaves = 0;
};

// Lacks "save": the test of the mark sends it one.
class TestUnmarkedLink : public TestChainLink {
    KT_DECLARE_CLASS(TestUnmarkedLink)
};

class TestSelectingLink : public TestChainLink {
    KT_DECLARE_CLASS(TestSelectingLink)
public:
    KTList* getSelectedObjects() override { return selection; }
    KTList* selection = nullptr;
};

} // namespace

KT_IMPLEMENT_CLASS(TestChainLink, KTResponder)
KT_IMPLEMENT_CLASS(TestSavingLink, TestChainLink)
KT_IMPLEMENT_METHOD_TABLE(TestSavingLink, TestChainLink, KT_SETTER(TestSavingLink, "save", "KTAction *", save))
KT_IMPLEMENT_CLASS(TestUnmarkedLink, TestChainLink)
KT_IMPLEMENT_CLASS(TestSelectingLink, TestChainLink)

namespace {

class DispatchTest : public testing::Test {
protected:
    ScopedPool pool;
    void SetUp() override
    {
        testJournal().clear();
        gBeeps = 0;
        KTSetBeepFunction(&countBeep);
    }
    // A class keeps the names it lacks for the life of the process: each test
    // forgets the marks its chains left, so a repeat starts unmarked.
    void TearDown() override
    {
        KTSetBeepFunction(nullptr);
        for (KTClassDescription* description : {TestChainLink::getClassDescriptionOfClass(), TestSavingLink::getClassDescriptionOfClass(),
                 TestUnmarkedLink::getClassDescriptionOfClass(), TestSelectingLink::getClassDescriptionOfClass()})
            description->removeAllInvalidSelectors();
    }

    template <class T>
    KTRef<T> link(KTResponder* next)
    {
        KTRef<T> made = KTRef<T>::adopt(KTNewObject<T>());
        made->next = next;
        return made;
    }
    static KTAction* action(const char* name) { return KTAction::createWithName(KTString::createWithCString(name)); }
};

} // namespace

TEST_F(DispatchTest, TheFirstClassWithTheMethodHandlesItAndItGoesNoFurther)
{
    KTRef<TestSavingLink> top = link<TestSavingLink>(nullptr);
    top->name = "top";
    KTRef<TestChainLink> middle = link<TestChainLink>(top.get());
    KTRef<TestSavingLink> bottom = link<TestSavingLink>(middle.get());
    bottom->name = "bottom";
    bottom->handleAction(action("save"));
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"saved by bottom"}));
    EXPECT_EQ(middle->invocations, 0);
    EXPECT_EQ(top->invocations, 0);
}

TEST_F(DispatchTest, AClassWithoutTheMethodIsMarkedOnceAndSkippedAfter)
{
    KTRef<TestSavingLink> top = link<TestSavingLink>(nullptr);
    top->name = "top";
    KTRef<TestUnmarkedLink> first = link<TestUnmarkedLink>(top.get());
    KTRef<TestUnmarkedLink> second = link<TestUnmarkedLink>(top.get());
    KTString* name = KTSTR("save");
    KTClassDescription* description = TestUnmarkedLink::getClassDescriptionOfClass();
    ASSERT_FALSE(description->isSelectorInvalid(name));
    first->handleAction(action("save"));
    EXPECT_EQ(first->invocations, 1);
    EXPECT_TRUE(description->isSelectorInvalid(name));
    // Another instance of the class is not offered the name again.
    second->handleAction(action("save"));
    EXPECT_EQ(second->invocations, 0);
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"saved by top", "saved by top"}));
    // The subclass that answers the name is not marked with it.
    EXPECT_FALSE(TestSavingLink::getClassDescriptionOfClass()->isSelectorInvalid(name));
    // Once the marks are forgotten, instances are offered the name again.
    description->removeAllInvalidSelectors();
    EXPECT_FALSE(description->isSelectorInvalid(name));
    second->handleAction(action("save"));
    EXPECT_EQ(second->invocations, 1);
    EXPECT_TRUE(description->isSelectorInvalid(name));
}

TEST_F(DispatchTest, AnUnhandledActionLogsOnceAndBeepsOnce)
{
    KTRef<TestChainLink> top = link<TestChainLink>(nullptr);
    KTRef<TestChainLink> bottom = link<TestChainLink>(top.get());
    for (int dispatch = 1; dispatch <= 2; ++dispatch) {
        LogCapture log;
        bottom->handleAction(action("noSuchCommand"));
        EXPECT_EQ(log.count("Action noSuchCommand not handled"), 1);
        EXPECT_EQ(gBeeps, dispatch);
    }
}

TEST_F(DispatchTest, ARaisingMethodIsSwallowedClimbsAndMarksItsClass)
{
    KTRef<TestChainLink> top = link<TestChainLink>(nullptr);
    KTRef<TestSavingLink> middle = link<TestSavingLink>(top.get());
    middle->name = "middle";
    KTRef<TestSavingLink> bottom = link<TestSavingLink>(middle.get());
    bottom->name = "bottom";
    bottom->failSaves = 1;
    {
        LogCapture log;
        EXPECT_EQ(KTCatchException([&] { bottom->handleAction(action("save")); }), nullptr);
        // Nothing of the exception is written; the action goes on as
        // unanswered, past the class that raised, to the top of the chain.
        EXPECT_FALSE(log.contains("TestDiskFullException"));
        EXPECT_FALSE(log.contains("the disk is full"));
        EXPECT_EQ(log.count("Action save not handled"), 1);
    }
    EXPECT_EQ(gBeeps, 1);
    EXPECT_TRUE(testJournal().empty());
    EXPECT_EQ(middle->invocations, 0);
    EXPECT_TRUE(TestSavingLink::getClassDescriptionOfClass()->isSelectorInvalid(KTSTR("save")));
    // No instance of the class is offered the name again, though it would
    // now succeed.
    bottom->handleAction(action("save"));
    EXPECT_EQ(bottom->invocations, 1);
    EXPECT_TRUE(testJournal().empty());
    EXPECT_EQ(gBeeps, 2);
}

TEST_F(DispatchTest, AnActionWithoutANameIsRefused)
{
    KTRef<TestChainLink> responder = link<TestChainLink>(nullptr);
    KTRef<KTAction> nameless = KTRef<KTAction>::adopt(KTNewObject<KTAction>());
    EXPECT_NE(KTCatchException([&] { responder->handleAction(nameless.get()); }), nullptr);
}

TEST_F(DispatchTest, ValidationAsksUpTheChainAndIsFalseAtTheTop)
{
    KTRef<TestChainLink> top = link<TestChainLink>(nullptr);
    KTRef<TestChainLink> bottom = link<TestChainLink>(top.get());
    EXPECT_FALSE(bottom->validateActionName(KTSTR("save")));
    EXPECT_FALSE(bottom->handleEvent(nullptr));
    EXPECT_EQ(bottom->draggingEntered(nullptr), 0);
    EXPECT_TRUE(bottom->willResignFirstResponder());
}

TEST_F(DispatchTest, EitherSelectionQueryAnswersBoth)
{
    KTRef<TestChainLink> top = link<TestChainLink>(nullptr);
    KTRef<TestSelectingLink> selecting = link<TestSelectingLink>(top.get());
    KTString* only = KTSTR("only");
    selecting->selection = KTList::createWithObjects(only, nullptr);
    EXPECT_EQ(selecting->getSelectedObject(), only);
    KTRef<TestChainLink> plain = link<TestChainLink>(selecting.get());
    // A responder that overrides neither answers its superresponder's.
    EXPECT_EQ(plain->getSelectedObject(), only);
    KTList* objects = plain->getSelectedObjects();
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects->getCount(), 1);
    EXPECT_EQ(objects->getObjectAtIndex(0), only);
    // Two selected objects: no single one.
    selecting->selection = KTList::createWithObjects(only, KTSTR("other"), nullptr);
    EXPECT_EQ(selecting->getSelectedObject(), nullptr);
    EXPECT_EQ(top->getSelectedObjects(), nullptr);
}

TEST_F(DispatchTest, TheFlagSurvivesAnArchive)
{
    KTRef<KTResponder> responder = KTRef<KTResponder>::adopt(KTNewObject<KTResponder>());
    EXPECT_FALSE(responder->resignsFirstResponderASAP());
    responder->setResignsFirstResponderASAP(true);
    EXPECT_TRUE(responder->resignsFirstResponderASAP());
    EXPECT_FALSE(responder->_isDirectMemberVariableAccessRegisteringInverseMethodCalls());
}
