/*
 * Drives an editing context with small folder objects that are edited through key-value coding,
 * and checks what the context then knows, announces and can undo. The fixture installs a headless
 * main loop, creates the context and subscribes a listener to its change notification. Edits made
 * inside runEvent are collected by the context and announced when that event ends, so the listener
 * is inspected after runEvent returns. Undo is checked in two ways: by reading the calls
 * registered in the still open frame, or by closing the frame with newUndoFrame and then calling
 * undo.
 */
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A plain object edited through key-value coding: a name, a count, an owned
// ordered list of children and a list it does not own. Objects named "bad"
// fail validation.
class KTTestFolder : public KTObject {
    KT_DECLARE_CLASS(KTTestFolder)
public:
    // The superclass is set up first, then both lists are created, so setters and tests can add to
    // them without a null check. The references from KTNewObject are given back in releaseObjects.
    void initObject() override
    {
        KTObject::initObject();
        _children = KTNewObject<KTList>();
        _links = KTNewObject<KTList>();
    }
    void releaseObjects() override
    {
        KTReleaseAndClear(_name);
        KTReleaseAndClear(_children);
        KTReleaseAndClear(_links);
        KTObject::releaseObjects();
    }
    bool performValidation(KTDictionary** details) override
    {
        // A folder without a name passes. The details are written on failure only, so a caller has
        // to look at the return value first. Renaming "bad" to "fixed" is enough to make the next
        // validation succeed.
        if (_name && _name->isEqualToCString("bad")) {
            *details = KTDictionary::createWithObjectsAndKeys(KTSTR("bad name"), KTSTR("reason"), nullptr);
            return false;
        }
        return true;
    }
    // The folder comes back autoreleased and lives until the fixture's pool ends, even after it
    // leaves a context or list. The name is stored directly, not through setValueForKey, so
    // creation registers no undo call and counts as no change. The retain is balanced by
    // releaseObjects.
    static KTTestFolder* create(const char* name)
    {
        auto* folder = KTNewObject<KTTestFolder>();
        folder->autorelease();
        folder->_name = KTString::createWithCString(name);
        folder->_name->retain();
        return folder;
    }
    // List descriptions are put together from these texts, which is why the tests can compare
    // whole lists with strings such as "(a, b, c)". The "?" stands in for a folder that has no
    // name yet.
    KTString* getObjectDescription() override { return _name ? _name : KTSTR("?"); }

    KTString* _name = nullptr;
    int32_t _count = 0;
    KTList* _children = nullptr;
    KTList* _links = nullptr;

    // Makes the members reachable for key-value coding. They are registered under their names with
    // the underscore, while the tests use the keys "name", "children" and "links".
    static void setUp(KTClassDescription* d)
    {
        KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTTestFolder, _name), "_name", '@');
        KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTTestFolder, _count), "_count", 'i');
        // Being ordered matters for undo: removing a child registers an insertion at its old
        // index, not a plain add.
        KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTTestFolder, _children), "_children", "KTTestFolder", true)->setIsDestinationListOrdered(true);
        KTRelationship* links = KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTTestFolder, _links), "_links", "KTTestFolder", true);
        // Without ownership the linked folders stay outside the context of the folder that links
        // them, whereas children join it.
        links->setSourceOwnsDestination(false);
    }
};

KT_IMPLEMENT_CLASS_WITH_SETUP(KTTestFolder, KTObject, KTTestFolder::setUp)

// The same with a slot of its own for its editing context.
class KTTestSlottedFolder : public KTTestFolder {
    KT_DECLARE_CLASS(KTTestSlottedFolder)
public:
    // Hands out the address of the slot, so the context itself writes it: it points to the context
    // after addObject and is null again after forgetObjects.
    KTEditingContext** getEditingContextReference() override { return &_editingContext; }
    KTEditingContext* _editingContext = nullptr;
};

KT_IMPLEMENT_CLASS(KTTestSlottedFolder, KTTestFolder)

namespace {
// Records the change notifications it receives.
class KTTestChangeListener : public KTObject {
public:
    std::vector<std::string> notifications;
    void handleNotification(KTNotification* notification) override
    {
        // The list is turned into text at once. What is recorded is therefore the names at posting
        // time, and later renames do not change it.
        auto* objects = static_cast<KTList*>(notification->getUserInfo()->getObjectForKey(KTSTR("objects")));
        notifications.push_back(objects->getObjectDescription()->getCString());
    }
};

// The selectors of the current undo frame, in registration order.
std::vector<std::string> registeredCalls(KTUndoManager* manager)
{
    std::vector<std::string> calls;
    KTList* invocations = manager->_getCurrentFrame()->getMethodInvocations();
    // A frame without any registered call may have no list at all; the result is then an empty
    // vector.
    for (int i = 0; invocations && i < invocations->getCount(); ++i)
        calls.push_back(static_cast<KTMethodInvocation*>(invocations->getObjectAtIndex(i))->getSelector());
    return calls;
}

// Both indexes are used unchecked, so the frame must hold that call; the tests compare
// registeredCalls first. Index 1 yields the first parameter of the registered call, for example
// the folder to remove in _removeObjectFromRelationshipWithKeyDirectly.
KTObject* argumentOf(KTUndoManager* manager, int call, int index)
{
    auto* invocation = static_cast<KTMethodInvocation*>(manager->_getCurrentFrame()->getMethodInvocations()->getObjectAtIndex(call));
    return KTGetTypedArgument<KTObject*>("KTObject *", index, invocation->getArguments());
}

class EditingContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KTTestFolder::getClassDescriptionOfClass();
        KTTestSlottedFolder::getClassDescriptionOfClass();
        KTMainLoop::setMainLoop(&loop);
        context = KTNewObject<KTEditingContext>();
        listener = new KTTestChangeListener;
        // The listener is made with plain new, not KTNewObject, so its initialisation has to be
        // called by hand.
        listener->_initNewObject();
        // Passing the context as the sender restricts the listener to this context; a second one
        // created inside a test does not add to its records.
        KTNotificationCenter::getDefaultCenter()->registerObserver(listener, KTSTR("KTEditingContextObjectsChangedNotification"), context);
    }
    void TearDown() override
    {
        // The observer is taken out before its release, so the notification center is not left
        // with a pointer to a deleted listener. The two null arguments stand for any name and any
        // sender.
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(listener, nullptr, nullptr);
        listener->release();
        context->responderHierarchyWillBeReleased();
        context->release();
        // The loop is a member of the fixture and is destroyed after this method, so the global
        // pointer to it has to go first.
        KTMainLoop::setMainLoop(nullptr);
    }
    void runEvent(std::function<void()> event)
    {
        // Posting and then running the loop once makes the edits one event, with the work the
        // context does at the end of an event included before this returns.
        loop.postEvent(std::move(event));
        loop.runOnce(0);
    }

    // Declared first and therefore destroyed last of the members: autoreleased folders stay valid
    // throughout the test and TearDown.
    ScopedPool pool;
    KTHeadlessMainLoop loop;
    KTEditingContext* context = nullptr;
    KTTestChangeListener* listener = nullptr;
};
} // namespace

TEST_F(EditingContextTest, ChangesOfOneEventAreAnnouncedOnceInFirstChangeOrder)
{
    KTTestFolder* o1 = KTTestFolder::create("o1");
    KTTestFolder* o2 = KTTestFolder::create("o2");
    KTTestFolder* outsider = KTTestFolder::create("outsider");
    // The context's manager is made current although outsider does not join the context. The
    // announcement expected below shows that sharing the undo manager does not put an object among
    // the changed ones.
    KTUndoManager::setCurrentUndoManager(context->getUndoManager());
    context->addObject(o1);
    context->addObject(o2);
    // An event without edits ends the one in which the folders were added. Joining a context is
    // not announced as a change.
    runEvent([] {});
    EXPECT_TRUE(listener->notifications.empty());
    runEvent([&] {
        // o2 is changed first and three times in all, o1 once in between. The announcement lists
        // o2 once and in front, with its last name: "(d, b)".
        o2->setValueForKey(KTSTR("a"), KTSTR("name"));
        o1->setValueForKey(KTSTR("b"), KTSTR("name"));
        o2->setValueForKey(KTSTR("c"), KTSTR("name"));
        o2->setValueForKey(KTSTR("d"), KTSTR("name"));
        outsider->setValueForKey(KTSTR("e"), KTSTR("name"));
    });
    EXPECT_EQ(listener->notifications, (std::vector<std::string>{"(d, b)"}));
    EXPECT_EQ(context->getChangedObjects()->getCount(), 0);
    // Each event's changes undo as one step.
    runEvent([&] { o1->setValueForKey(KTSTR("f"), KTSTR("name")); });
    KTUndoManager::setCurrentUndoManager(nullptr);
    // Takes back the second event alone: o1 goes from "f" to "b", the name the first event gave
    // it, and outsider keeps its "e" from that first event.
    context->getUndoManager()->undo();
    EXPECT_STREQ(o1->_name->getCString(), "b");
    EXPECT_STREQ(outsider->_name->getCString(), "e");
}

TEST_F(EditingContextTest, ListValuedKeysRegisterMemberCallsWhenTheLengthChanges)
{
    KTTestFolder* folder = KTTestFolder::create("folder");
    KTTestFolder* a = KTTestFolder::create("a");
    KTTestFolder* b = KTTestFolder::create("b");
    KTTestFolder* c = KTTestFolder::create("c");
    // The links are filled before the folder joins the context, so they leave nothing in the undo
    // frame.
    folder->_links->addObject(a);
    folder->_links->addObject(b);
    context->addObject(folder);
    KTUndoManager* undo = context->getUndoManager();

    // The list grows from (a, b) to (a, b, c). Just the difference is registered: one call that
    // removes c again.
    folder->setValueForKey(KTList::createWithObjects(a, b, c, nullptr), KTSTR("links"));
    EXPECT_EQ(registeredCalls(undo), (std::vector<std::string>{"_removeObjectFromRelationshipWithKeyDirectly"}));
    EXPECT_EQ(argumentOf(undo, 0, 1), c);
    // Empties the frame so that call 0 belongs to the next edit.
    undo->clearStack();

    // The same three members in another order: the length stays 3, so the value is registered as a
    // whole, with one call that sets the old list.
    KTList* reordered = KTList::createWithObjects(b, a, c, nullptr);
    KTList* before = folder->_links;
    folder->setValueForKey(reordered, KTSTR("links"));
    EXPECT_EQ(registeredCalls(undo), (std::vector<std::string>{"_setValueForKeyDirectly"}));
    auto* old = static_cast<KTList*>(argumentOf(undo, 0, 1));
    // The undo call carries a list of its own with the old order, not the list object the folder
    // held. Editing that object later cannot alter the undo step.
    EXPECT_NE(old, before);
    EXPECT_EQ(old->getObjectDescription()->getCString(), std::string("(a, b, c)"));
    undo->clearStack();

    folder->setValueForKey(nullptr, KTSTR("links"));
    undo->clearStack();
    // Starting from no links, two arrive, so two removals are registered, in the order of the new
    // list.
    folder->setValueForKey(KTList::createWithObjects(a, b, nullptr), KTSTR("links"));
    EXPECT_EQ(registeredCalls(undo),
        (std::vector<std::string>{"_removeObjectFromRelationshipWithKeyDirectly", "_removeObjectFromRelationshipWithKeyDirectly"}));
    EXPECT_EQ(argumentOf(undo, 0, 1), a);
    EXPECT_EQ(argumentOf(undo, 1, 1), b);
    // Links are not owned: they do not join the context.
    EXPECT_FALSE(context->containsObject(a));
}

TEST_F(EditingContextTest, OwnedObjectsJoinAndLeaveWithTheirOwner)
{
    KTTestFolder* root = KTTestFolder::create("root");
    KTTestFolder* child = KTTestFolder::create("child");
    KTTestFolder* grandchild = KTTestFolder::create("grandchild");
    KTTestFolder* late = KTTestFolder::create("late");
    // The tree is complete before root is added. Adding root alone has to bring in child and,
    // through it, grandchild.
    child->_children->addObject(grandchild);
    root->_children->addObject(child);
    context->addObject(root);
    EXPECT_TRUE(context->containsObject(child));
    EXPECT_TRUE(context->containsObject(grandchild));
    EXPECT_EQ(KTEditingContext::getEditingContextForObject(grandchild), context);

    root->addObjectToRelationshipWithKey(late, KTSTR("children"));
    EXPECT_TRUE(context->containsObject(late));
    // child still owns grandchild, so both leave together, while late stays with root. The folders
    // themselves survive the removal through the pool.
    root->_removeObjectFromRelationshipWithKeyDirectly(child, KTSTR("children"), false);
    EXPECT_FALSE(context->containsObject(child));
    EXPECT_FALSE(context->containsObject(grandchild));
    EXPECT_EQ(KTEditingContext::getEditingContextForObject(child), nullptr);
    EXPECT_TRUE(context->containsObject(late));

    LogCapture log;
    // _addObject insists that the object is new and raises for a duplicate; the reason quotes the
    // failed condition. addObjectIfAbsent takes the same object twice without raising.
    KTException* twice = KTCatchException([&] { context->_addObject(root); });
    ASSERT_NE(twice, nullptr);
    EXPECT_NE(std::string(twice->getReason()->getCString()).find("!_objects->containsObjectIdenticalTo(object)"), std::string::npos);
    context->addObjectIfAbsent(root);
    context->addObjectIfAbsent(child);
    context->addObjectIfAbsent(child);
    EXPECT_TRUE(context->containsObject(child));
}

TEST_F(EditingContextTest, UndoingARemovalFromAnOrderedListRestoresThePosition)
{
    KTTestFolder* root = KTTestFolder::create("root");
    KTTestFolder* a = KTTestFolder::create("a");
    KTTestFolder* b = KTTestFolder::create("b");
    KTTestFolder* c = KTTestFolder::create("c");
    for (KTTestFolder* child : {a, b, c})
        root->_children->addObject(child);
    context->addObject(root);
    root->_removeObjectFromRelationshipWithKeyDirectly(b, KTSTR("children"), false);
    // b was at index 1 of (a, b, c), and the registered call puts it back there. The single entry
    // also shows that adding root to the context registers no undo call.
    EXPECT_EQ(registeredCalls(context->getUndoManager()), (std::vector<std::string>{"_insertObjectIntoRelationshipWithKeyAtIndexDirectly"}));
    EXPECT_STREQ(root->_children->getObjectDescription()->getCString(), "(a, c)");
    // The removal sits in the open frame; closing it turns it into a step that undo can take. The
    // reinserted b has to join the context again as well, not just the list.
    context->getUndoManager()->newUndoFrame();
    context->getUndoManager()->undo();
    EXPECT_STREQ(root->_children->getObjectDescription()->getCString(), "(a, b, c)");
    EXPECT_TRUE(context->containsObject(b));
    // Redo removes it again.
    context->getUndoManager()->redo();
    EXPECT_STREQ(root->_children->getObjectDescription()->getCString(), "(a, c)");
}

TEST_F(EditingContextTest, ActionNamesNameTheKeyOrTheClass)
{
    KTTestFolder* root = KTTestFolder::create("root");
    context->addObject(root);
    KTUndoManager* undo = context->getUndoManager();
    undo->setAutocreateActionNamesEnabled(true);
    // The cases depend on their order: the third removes the folder that the second has added.
    // Attribute edits are named after the key ("name" gives "Name"), relationship edits after the
    // class without its "KT".
    struct Case {
        std::function<void()> change;
        const char* actionName;
    } cases[] = {
        {[&] { root->setValueForKey(KTSTR("x"), KTSTR("name")); }, "Undo Edit Name"},
        {[&] { root->addObjectToRelationshipWithKey(KTTestFolder::create("n"), KTSTR("children")); }, "Undo Add TestFolder"},
        {[&] { root->removeObjectFromRelationshipWithKey(root->_children->getFirstObject(), KTSTR("children")); }, "Undo Remove TestFolder"},
    };
    for (const Case& c : cases) {
        c.change();
        // Closing the frame after each change makes that change the next step to undo, whose name
        // is then read.
        undo->newUndoFrame();
        EXPECT_STREQ(undo->getNextUndoActionName()->getCString(), c.actionName);
    }
}

TEST_F(EditingContextTest, SlotsAndTheMapFindTheFirstHoldingContext)
{
    // Created after the fixture's context. This order decides which of the two is found for an
    // object that both hold.
    KTEditingContext* second = KTNewObject<KTEditingContext>();
    KTTestFolder* shared = KTTestFolder::create("shared");
    // create would return a plain folder without a slot, so this one is made directly.
    KTTestSlottedFolder* slotted = KTNewObject<KTTestSlottedFolder>();
    slotted->autorelease();
    second->addObject(shared);
    EXPECT_EQ(KTEditingContext::getEditingContextForObject(shared), second);
    context->addObject(shared);
    // The context created first wins.
    EXPECT_EQ(KTEditingContext::getEditingContextForObject(shared), context);
    // Membership is kept per context: leaving the first uncovers the second, which still holds the
    // folder.
    context->removeObject(shared);
    EXPECT_EQ(KTEditingContext::getEditingContextForObject(shared), second);
    EXPECT_EQ(KTEditingContext::getEditingContextForObject(nullptr), nullptr);

    second->addObject(slotted);
    EXPECT_EQ(slotted->_editingContext, second);
    EXPECT_FALSE(context->containsObject(slotted));
    // Removing it from a context that does not hold it leaves the slot alone.
    context->_removeObject(slotted);
    EXPECT_EQ(slotted->_editingContext, second);
    // Forgetting clears the slot as well as the lookup for objects without one. shared has already
    // left the first context, so no context is found for it any more.
    second->forgetObjects();
    EXPECT_EQ(slotted->_editingContext, nullptr);
    EXPECT_EQ(KTEditingContext::getEditingContextForObject(shared), nullptr);
    second->responderHierarchyWillBeReleased();
    second->release();
}

TEST_F(EditingContextTest, ValidationAtPostingAndOnRequest)
{
    KTTestFolder* good = KTTestFolder::create("good");
    KTTestFolder* bad = KTTestFolder::create("bad");
    context->addObject(good);
    context->addObject(bad);
    // Validates at once, without waiting for an event to end. A null validation means that the
    // object is valid.
    context->validateAllObjects();
    EXPECT_TRUE(context->hasInvaidObjects());
    EXPECT_EQ(context->getValidationForObject(good), nullptr);
    ASSERT_NE(context->getValidationForObject(bad), nullptr);
    EXPECT_EQ(bad->getValidationResult(), context->getValidationForObject(bad));
    // The changed object is validated again when the event's changes are posted, so the old
    // failure disappears without another request.
    runEvent([&] { bad->setValueForKey(KTSTR("fixed"), KTSTR("name")); });
    EXPECT_FALSE(context->hasInvaidObjects());
    EXPECT_EQ(listener->notifications.size(), 1u);

    context->disableAutovalidation();
    EXPECT_FALSE(context->isAutovalidationEnabled());
    context->reenableAutovalidation();
    LogCapture log;
    // Disabling and reenabling are counted. The pair above goes up to 1 and back to 0; one more
    // reenabling would bring the level below zero and raises.
    KTException* unbalanced = KTCatchException([&] { context->reenableAutovalidation(); });
    ASSERT_NE(unbalanced, nullptr);
    EXPECT_NE(std::string(unbalanced->getReason()->getCString()).find("_autovalidationDisableLevel >= 0"), std::string::npos);
}

TEST_F(EditingContextTest, DiscardingChangesForgetsThemAndTheSteps)
{
    KTTestFolder* folder = KTTestFolder::create("folder");
    context->addObject(folder);
    runEvent([&] {
        folder->setValueForKey(KTSTR("x"), KTSTR("name"));
        EXPECT_TRUE(context->getUndoManager()->hasChangesInCurrentStackFrame());
        // Called within the event, before its changes are posted: the end of the event then finds
        // nothing to announce, and no undo step is left.
        context->discardChanges();
    });
    EXPECT_TRUE(listener->notifications.empty());
    EXPECT_FALSE(context->getUndoManager()->canUndo());
    // Without an undo manager changes are still announced.
    context->setUndoManager(nullptr);
    EXPECT_FALSE(context->hasChanges());
    runEvent([&] { folder->setValueForKey(KTSTR("y"), KTSTR("name")); });
    EXPECT_EQ(listener->notifications, (std::vector<std::string>{"(y)"}));
}

namespace {
// Refuses two of the questions and inherits the answers to the others, which the test expects to
// be yes.
class KTTestStrictRights : public KTAccessRightManager {
public:
    bool isAllowedToShowValueOfObjectForKey(KTObject*, KTString*) override { return false; }
    bool isAllowedToDeleteObject(KTObject*) override { return false; }
};
} // namespace

TEST_F(EditingContextTest, AccessRightsAskTheManagerWhenThereIsOne)
{
    KTTestFolder* folder = KTTestFolder::create("folder");
    EXPECT_TRUE(context->isAllowedToShowValueOfObjectForKey(folder, KTSTR("name")));
    EXPECT_TRUE(context->isAllowedToDeleteObject(folder));
    auto* rights = new KTTestStrictRights;
    rights->_initNewObject();
    context->setAccessRightManager(rights);
    // The context keeps the manager alive from here on; the checks below still reach it after this
    // release.
    rights->release();
    EXPECT_FALSE(context->isAllowedToShowValueOfObjectForKey(folder, KTSTR("name")));
    EXPECT_FALSE(context->isAllowedToDeleteObject(folder));
    EXPECT_TRUE(context->isAllowedToEditValueOfObjectForKey(folder, KTSTR("name")));
    EXPECT_TRUE(context->isAllowedToCreateObjectOfClass(KTTestFolder::getClassDescriptionOfClass()));
    EXPECT_TRUE(context->isAllowedToMakeObjectPerformSelector(folder, KTSTR("x")));
    LogCapture log;
    EXPECT_EQ(exceptionName(KTCatchException([&] { context->getMigratedObject(folder); })), "KTNotImplementedException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { context->addObjects(nullptr); })), "KTAssertionException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { context->canEditObjectsOfClassDescription(nullptr); })), "KTAssertionException");
}

TEST_F(EditingContextTest, TheClassEditorEditsThroughUndoableOperations)
{
    KTClassDescription* description = KTClassDescription::createWithClassDescription(KTTestFolder::getClassDescriptionOfClass());
    context->addObject(description);
    // A static switch that affects objects beyond this test, so it is on for the one edit and
    // turned off right after it.
    KTObject::setIsRuntimeClassEditorEnvironment(true);
    LogCapture log;
    description->setValueForKey(KTSTR("KTRenamed"), KTSTR("superClassname"));
    KTObject::setIsRuntimeClassEditorEnvironment(false);
    // With the switch on, setValueForKey is routed through the edit operation of that key; the log
    // line is the proof that it ran. The change is undoable like others and returns to "KTObject".
    EXPECT_TRUE(log.contains(std::string(description->getFlatObjectDescription()->getCString()) + "::_editSuperClassname() called."));
    EXPECT_STREQ(description->getSuperClassname()->getCString(), "KTRenamed");
    context->getUndoManager()->newUndoFrame();
    context->getUndoManager()->undo();
    EXPECT_STREQ(description->getSuperClassname()->getCString(), "KTObject");
}
