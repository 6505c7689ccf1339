// The undo manager: steps, the level limit, notifications, freezing, the save
// mark, menu texts and failures inside an undo.
#include "KTModelTestSupport.h"
#include "KTRecordingCoder.h"
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"

#include <gtest/gtest.h>

namespace {

// Undo target: records the calls it receives; "fail" raises.
class KTUndoTestTarget : public KTObject {
public:
    // One entry per call in the order run, such as "note 2". A raising "fail" leaves no entry.
    std::vector<std::string> calls;
    // Not owned. When null, "noteAndRegister" only records and registers no inverse, so the undo
    // that called it yields no redo step.
    KTUndoManager* manager = nullptr;
    // Stands in for real method dispatch: the undo manager replays a recorded call by its selector
    // name, and names not handled here go on to the base class.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override
    {
        if (std::strcmp(selector, "fail") == 0)
            KTException::raiseFormat(KTSTR("KTTestException"), "inverse failed");
        if (std::strcmp(selector, "note") == 0 || std::strcmp(selector, "noteAndRegister") == 0) {
            // Index 1 is the int in the signature "vi", whose first letter stands for the result.
            int value = KTGetTypedArgument<int>("int", 1, arguments);
            calls.push_back(std::string(selector) + " " + std::to_string(value));
            // Character 4 is the "A" of "noteAndRegister" and the terminating zero of "note", so
            // the read stays inside both strings. The inverse carries the negated value: undoing 5
            // registers -5.
            if (manager && selector[4] == 'A')
                manager->registerMethodMethodCallForObject(this, "noteAndRegister", "vi", -value);
            return 0;
        }
        return KTObject::invokeMethodWithArguments(selector, arguments);
    }
};

// Collects the undo manager's notifications by name, in order.
class KTUndoTestListener : public KTObject {
public:
    std::vector<std::string> names;
    // The name is copied into a std::string, so the list does not depend on the notification
    // staying alive.
    void handleNotification(KTNotification* n) override { names.push_back(n->getName()->getCString()); }
};

class UndoManagerTest : public ::testing::Test {
protected:
    // Declared first and therefore destroyed last, after the target and the manager have given up
    // their references.
    ScopedPool pool;
    KTRef<KTUndoManager> manager = KTRef<KTUndoManager>::adopt(KTNewObject<KTUndoManager>());
    KTRef<KTUndoTestTarget> target = KTRef<KTUndoTestTarget>::adopt(static_cast<KTUndoTestTarget*>((new KTUndoTestTarget)->_initNewObject()));

    void SetUp() override { target->manager = manager.get(); }
    // One step whose call, when undone, registers its own inverse.
    void step(int value)
    {
        // The value is what the target receives on undo, not on registration: step(5) records
        // nothing until undo, which then adds "noteAndRegister 5".
        manager->registerMethodMethodCallForObject(target.get(), "noteAndRegister", "vi", value);
        manager->newUndoFrame();
    }
};

TEST_F(UndoManagerTest, AStepRunsItsCallsLastFirst)
{
    // Without the link back to the manager, undoing registers no inverse, which the redo check at
    // the end depends on.
    target->manager = nullptr;
    manager->registerMethodMethodCallForObject(target.get(), "note", "vi", 1);
    manager->registerMethodMethodCallForObject(target.get(), "note", "vi", 2);
    manager->newUndoFrame();
    // Two calls but one step, because only newUndoFrame closes a step.
    EXPECT_EQ(manager->_getUndoStack()->getCount(), 1);
    manager->undo();
    EXPECT_EQ(target->calls, (std::vector<std::string>{"note 2", "note 1"}));
    // Nothing was registered while undoing: no redo step.
    EXPECT_FALSE(manager->canRedo());
    EXPECT_FALSE(manager->canUndo());
}

TEST_F(UndoManagerTest, UndoneCallsBecomeTheRedoStepAndANewStepEmptiesIt)
{
    // Undo runs 5, and the -5 registered meanwhile goes to the redo stack. Redo runs -5, which
    // registers 5 again, this time for the undo stack.
    step(5);
    manager->undo();
    ASSERT_TRUE(manager->canRedo());
    manager->redo();
    EXPECT_EQ(target->calls, (std::vector<std::string>{"noteAndRegister 5", "noteAndRegister -5"}));
    EXPECT_TRUE(manager->canUndo());
    manager->undo();
    EXPECT_TRUE(manager->canRedo());
    // Unlike a call registered during undo or redo, a step made from outside invalidates what
    // could be redone.
    step(6);
    EXPECT_FALSE(manager->canRedo());
}

TEST_F(UndoManagerTest, TheLevelLimitDropsTheOldestStepAndItsMark)
{
    // With a limit of 3, closing step 4 pushes out step 1, the one that carries the save mark, and
    // leaves 2, 3 and 4.
    manager->setNumberOfLevels(3);
    step(1);
    manager->objectsWereSaved();
    for (int i = 2; i <= 4; ++i)
        step(i);
    EXPECT_EQ(manager->_getUndoStack()->getCount(), 3);
    EXPECT_TRUE(manager->hasChanges());
    // Undoing everything that is left cannot reach the saved state again.
    while (manager->canUndo())
        manager->undo();
    EXPECT_FALSE(manager->stateIsSaved());
    EXPECT_TRUE(manager->hasChanges());
}

TEST_F(UndoManagerTest, NotificationsComeInTheirOrder)
{
    KTRef<KTUndoTestListener> listener = KTRef<KTUndoTestListener>::adopt(static_cast<KTUndoTestListener*>((new KTUndoTestListener)->_initNewObject()));
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // Observed for this manager only, so that other undo managers posting the same names do not
    // add to the list.
    for (const char* name : {"KTUndoManagerWillPerformNotification", "KTUndoManagerWillFinishPerformingNotification",
             "KTUndoManagerDidPerformNotification", "KTUndoManagerStackFrameDidChangeNotification"})
        center->registerObserver(listener.get(), KTString::createStaticWithConstCString(name), manager.get());

    manager->newUndoFrame(); // empty: posts nothing
    step(1);
    manager->undo();
    manager->undo(); // nothing to undo: posts nothing
    // The default center is shared with other tests, so the listener leaves it before its
    // reference is given up.
    center->unregisterObserver(listener.get(), nullptr, nullptr);
    // The first entry comes from closing step 1, the other four from the one undo. The stack
    // change is posted last, after the undo has been reported as performed.
    EXPECT_EQ(listener->names, (std::vector<std::string>{
        "KTUndoManagerStackFrameDidChangeNotification",
        "KTUndoManagerWillPerformNotification",
        "KTUndoManagerWillFinishPerformingNotification",
        "KTUndoManagerDidPerformNotification",
        "KTUndoManagerStackFrameDidChangeNotification",
    }));
}

TEST_F(UndoManagerTest, RegisterAndFreezeKeepsTheFirstCallPerStep)
{
    // The method under test takes a va_list, which only a function with variable arguments can
    // build, hence the inner lambda.
    auto registerAndFreeze = [&](int value) {
        auto call = [&](const char* name, const char* signature, ...) {
            va_list args;
            va_start(args, signature);
            manager->registerAndFreezeMethodMethodCallForObjectWithArguments(target.get(), name, signature, args);
            va_end(args);
        };
        call("note", "vi", value);
    };
    target->manager = nullptr;
    registerAndFreeze(1);
    registerAndFreeze(2);
    registerAndFreeze(3);
    // The first call is recorded and freezes the step, so 2 and 3 are dropped and the count stays
    // at 1.
    EXPECT_EQ(manager->getCurrentMethodInvocationIndex(), 1);
    manager->newUndoFrame();
    // Closing the step has lifted the freeze, so 4 is recorded as the first call of the new step.
    registerAndFreeze(4);
    EXPECT_EQ(manager->getCurrentMethodInvocationIndex(), 1);
    manager->newUndoFrame();
    manager->undo();
    manager->undo();
    EXPECT_EQ(target->calls, (std::vector<std::string>{"note 4", "note 1"}));
}

TEST_F(UndoManagerTest, FreezingDropsRegistrationsUntilTheStepCloses)
{
    // A call registered while frozen is lost, not postponed: value 1 does not turn up once the
    // freeze ends.
    manager->freezeMethodInvocations();
    manager->registerMethodMethodCallForObject(target.get(), "note", "vi", 1);
    EXPECT_FALSE(manager->hasChangesInCurrentStackFrame());
    // Lifts the freeze even though the step is empty and nothing is put on the stack.
    manager->newUndoFrame();
    EXPECT_FALSE(manager->methodInvocationsAreFrozen());
    manager->registerMethodMethodCallForObject(target.get(), "note", "vi", 2);
    EXPECT_TRUE(manager->hasChangesInCurrentStackFrame());
}

TEST_F(UndoManagerTest, PendingCallsAreClosedAndUndoneAtOnce)
{
    LogCapture log;
    step(1);
    // Left pending on purpose. Undo first closes it as a step of its own and then undoes that
    // step, so call 1 does not run and its step is the one left on the stack.
    manager->registerMethodMethodCallForObject(target.get(), "noteAndRegister", "vi", 2);
    manager->undo();
    EXPECT_TRUE(log.contains("KTUndoManager: Current undo frame collected changes before performing undo."));
    EXPECT_EQ(target->calls, (std::vector<std::string>{"noteAndRegister 2"}));
    EXPECT_EQ(manager->_getUndoStack()->getCount(), 1);
}

TEST_F(UndoManagerTest, RedoWithPendingCallsRunsNothing)
{
    step(1);
    manager->undo();
    // Drops the entry made by the undo above, so that the check for an empty list covers redo
    // alone.
    target->calls.clear();
    manager->registerMethodMethodCallForObject(target.get(), "noteAndRegister", "vi", 2);
    LogCapture log;
    // Redo closes the pending call into a new step first. That empties the redo stack, so nothing
    // is left to run, and call 2 ends up as the single undo step.
    manager->redo();
    EXPECT_TRUE(target->calls.empty());
    EXPECT_FALSE(manager->canRedo());
    EXPECT_EQ(manager->_getUndoStack()->getCount(), 1);
    EXPECT_FALSE(manager->hasChangesInCurrentStackFrame());
}

TEST_F(UndoManagerTest, AFailingInverseCallDropsTheStepAndPassesTheException)
{
    step(1);
    target->manager = nullptr;
    // Calls run last first: 3 is recorded, "fail" raises, and 2 is never reached.
    manager->registerMethodMethodCallForObject(target.get(), "note", "vi", 2);
    manager->registerMethodMethodCallForObject(target.get(), "fail", "v");
    manager->registerMethodMethodCallForObject(target.get(), "note", "vi", 3);
    manager->newUndoFrame();
    target->calls.clear();

    KTException* e = KTCatchException([&] { manager->undo(); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->getName()->getCString(), "KTTestException");
    // The state must be reset even when an exception leaves undo, or the manager would still count
    // as undoing when the next undo starts.
    EXPECT_FALSE(manager->isPerformingUndo());
    EXPECT_EQ(target->calls, (std::vector<std::string>{"note 3"}));
    // The next undo takes the step below, not the half-run one again.
    target->manager = manager.get();
    manager->undo();
    EXPECT_EQ(target->calls, (std::vector<std::string>{"note 3", "noteAndRegister 1"}));
}

TEST_F(UndoManagerTest, TheSaveMark)
{
    // A fresh manager is saved and unchanged.
    EXPECT_TRUE(manager->stateIsSaved());
    EXPECT_FALSE(manager->hasChanges());

    step(1);
    step(2);
    manager->objectsWereSaved();
    EXPECT_TRUE(manager->stateIsSaved());
    EXPECT_FALSE(manager->hasChanges());
    step(3);
    EXPECT_FALSE(manager->stateIsSaved());
    EXPECT_TRUE(manager->hasChanges());
    // Undoing step 3 puts step 2, which holds the mark, back on top, and the state counts as saved
    // again.
    manager->undo();
    EXPECT_TRUE(manager->stateIsSaved());
    EXPECT_FALSE(manager->hasChanges());
    manager->undo(); // the marked step itself
    EXPECT_FALSE(manager->stateIsSaved());
    // Going back past the mark is a change too, since the saved state included step 2.
    EXPECT_TRUE(manager->hasChanges());

    // Saving while calls are pending marks the pending step.
    KTRef<KTUndoManager> other = KTRef<KTUndoManager>::adopt(KTNewObject<KTUndoManager>());
    other->registerMethodMethodCallForObject(target.get(), "note", "vi", 1);
    other->objectsWereSaved();
    // Closing the frame that was marked while pending does not count as a change.
    other->newUndoFrame();
    EXPECT_TRUE(other->stateIsSaved());
    EXPECT_FALSE(other->hasChanges());
}

TEST_F(UndoManagerTest, SavedThenUndoneToNoStepsStillReportsChanges)
{
    step(1);
    manager->objectsWereSaved();
    manager->undo();
    EXPECT_EQ(manager->_getUndoStack()->getCount(), 0);
    // An empty stack is not enough to be saved. A fresh manager with no steps reports saved, but
    // here the mark went away with the undone step.
    EXPECT_FALSE(manager->stateIsSaved());
    EXPECT_TRUE(manager->hasChanges());
    // Saving with no steps is a saved state.
    manager->objectsWereSaved();
    EXPECT_TRUE(manager->stateIsSaved());
    EXPECT_FALSE(manager->hasChanges());
}

TEST_F(UndoManagerTest, MenuTextsAndTheStackDescription)
{
    EXPECT_TRUE(manager->getNextUndoActionName()->isEqualToCString("Undo"));
    EXPECT_TRUE(manager->getNextRedoActionName()->isEqualToCString("Redo"));
    manager->registerMethodMethodCallForObject(target.get(), "noteAndRegister", "vi", 1);
    manager->registerActionName(KTSTR("Move Note"));
    // Has no effect because the step already has a name, and "Ignored" appears in none of the
    // texts below.
    manager->registerActionNameIfNeeded(KTSTR("Ignored"));
    manager->newUndoFrame();
    step(2);
    // The newest step has no action name, so the plain text is used and the name of the step below
    // does not show through.
    EXPECT_TRUE(manager->getNextUndoActionName()->isEqualToCString("Undo"));
    KTList* names = manager->getUndoActionNames();
    ASSERT_EQ(names->getCount(), 2);
    // The list starts with the newest step, so the named older one is at index 1.
    EXPECT_TRUE(static_cast<KTString*>(names->getObjectAtIndex(1))->isEqualToCString("Undo Move Note"));
    manager->undo();
    manager->undo();
    // The name travels with its step. "Move Note" was undone last and is therefore the next to
    // redo.
    EXPECT_TRUE(manager->getNextRedoActionName()->isEqualToCString("Redo Move Note"));

    manager->redo();
    std::string description = manager->getUndoStackDescription()->getCString();
    // Searching backwards from position 0 makes this a prefix test. It fixes an empty current
    // frame and an indented first line under frame 0, and leaves the text of the call open.
    EXPECT_EQ(description.rfind("Current Frame: \nFrame 0: \n    ", 0), 0u) << description;
}

TEST_F(UndoManagerTest, ATranslatedMenuFormatIsUsedOnlyWithTheOriginalsConversions)
{
    struct Case {
        const char* translation;
        const char* expected;
    };
    // A translation is used if it has exactly one %@ and otherwise only %%, which prints as one
    // percent sign. A stray percent sign, another conversion, a second %@ or none at all makes the
    // manager fall back to the original "Undo %@".
    const Case cases[] = {
        {"Widerrufen: %@", "Widerrufen: Move Note"},
        {"%@ widerrufen (100%%)", "Move Note widerrufen (100%)"},
        {"Undo 100%", "Undo Move Note"},
        {"Undo %n%@", "Undo Move Note"},
        {"Undo %s", "Undo Move Note"},
        {"Undo %@ %@", "Undo Move Note"},
        {"Undo", "Undo Move Note"},
    };
    manager->registerMethodMethodCallForObject(target.get(), "noteAndRegister", "vi", 1);
    manager->registerActionName(KTSTR("Move Note"));
    manager->newUndoFrame();
    for (const Case& c : cases) {
        // Removes the locale of the previous case, so that its translation cannot answer for this
        // one.
        KTLocale::_removeAllLocales();
        // Objects come before their keys. The key is the original format followed by " // " and a
        // context, and the lookup needs this exact text.
        KTDictionary* table = KTDictionary::createWithObjectsAndKeys(KTString::createWithCString(c.translation), KTSTR("Undo %@ // UndoManager"), nullptr);
        KTLocale* locale = KTNewObject<KTLocale>();
        locale->initWithLanguageAndDictionary(KTSTR("English"), KTDictionary::createWithObjectsAndKeys(table, KTSTR("Translations"), nullptr));
        // The test gives up its own reference here, yet the locale stays in use for the lookup
        // below until _removeAllLocales runs.
        locale->release();
        LogCapture log;
        KTList* names = manager->getUndoActionNames();
        ASSERT_EQ(names->getCount(), 1) << c.translation;
        EXPECT_STREQ(static_cast<KTString*>(names->getObjectAtIndex(0))->getCString(), c.expected) << c.translation;
        // A rejected translation must be logged and an accepted one must not. The log has to be
        // empty exactly when the expected text differs from the fallback.
        EXPECT_EQ(log.lines().empty(), std::strcmp(c.expected, "Undo Move Note") != 0) << c.translation;
    }
    // Locales are shared by the whole process, and one left behind would change the menu texts in
    // later tests.
    KTLocale::_removeAllLocales();
}

TEST_F(UndoManagerTest, LevelsMustBePositive)
{
    // The plus sign turns each lambda into a plain function pointer, giving the list one element
    // type. The second ignores its argument because the default limit is static.
    for (auto call : {+[](KTUndoManager* m) { m->setNumberOfLevels(0); }, +[](KTUndoManager*) { KTUndoManager::setDefaultNumberOfLevels(-1); }}) {
        KTException* e = KTCatchException([&] { call(manager.get()); });
        ASSERT_TRUE(e);
        EXPECT_NE(std::string(e->getReason()->getCString()).find("levels > 0"), std::string::npos);
    }
    // The refused call must leave the shared default as it was, since new managers take their
    // limit from it.
    EXPECT_EQ(KTUndoManager::getDefaultNumberOfLevels(), 25);
}

TEST_F(UndoManagerTest, ClearingDropsTentativeCalls)
{
    manager->registerMethodMethodCallForObject(target.get(), "note", "vi", 1);
    // The index is 1 after the first call. Clearing after it later removes 2 and 3 and keeps call
    // 1.
    int index = manager->getCurrentMethodInvocationIndex();
    manager->registerMethodMethodCallForObject(target.get(), "note", "vi", 2);
    manager->registerMethodMethodCallForObject(target.get(), "note", "vi", 3);
    manager->clearMethodInvocationsAfterIndex(index);
    EXPECT_EQ(manager->getCurrentMethodInvocationIndex(), 1);
    manager->clearMethodInvocations();
    EXPECT_FALSE(manager->hasChangesInCurrentStackFrame());
}

TEST_F(UndoManagerTest, ArchivesHoldTheLevelsThenBothStacksThenTheCurrentFrame)
{
    // Two steps, one undo and one pending call put something into the undo stack, the redo stack
    // and the current frame, so a mixed-up order would show.
    step(1);
    step(2);
    manager->undo();
    manager->registerMethodMethodCallForObject(target.get(), "note", "vi", 3);
    manager->setNumberOfLevels(7);
    KTRef<KTRecordingCoder> coder = KTRef<KTRecordingCoder>::adopt(KTRecordingCoder::make());
    manager->encodeWithCoder(coder.get());
    const size_t n = coder->entries.size();
    // The base class may write entries of its own first, so the manager's four are counted from
    // the end.
    ASSERT_GE(n, 4u);
    EXPECT_EQ(coder->entries[n - 4].call, "encodeInt");
    EXPECT_EQ(coder->entries[n - 3].object, manager->_getUndoStack());
    EXPECT_EQ(coder->entries[n - 2].object, manager->_getRedoStack());
    EXPECT_EQ(coder->entries[n - 1].object, manager->_getCurrentFrame());

    KTRef<KTUndoManager> copy = KTRef<KTUndoManager>::adopt(KTNewObject<KTUndoManager>());
    copy->initWithCoder(coder.get());
    EXPECT_EQ(copy->getNumberOfLevels(), 7);
    // The recording coder hands back the very objects it was given, so pointers can be compared.
    // The copy therefore shares its stacks with the first manager, unlike one read from a binary
    // archive.
    EXPECT_EQ(copy->_getUndoStack(), manager->_getUndoStack());
    EXPECT_EQ(copy->_getRedoStack(), manager->_getRedoStack());
    EXPECT_EQ(copy->_getCurrentFrame(), manager->_getCurrentFrame());
    EXPECT_TRUE(copy->canUndo());
    EXPECT_TRUE(copy->canRedo());
    EXPECT_TRUE(copy->hasChangesInCurrentStackFrame());
}

// Written to a binary archive and read back, the recorded step still undoes
// the change on the object read with it.
TEST_F(UndoManagerTest, AStepReadFromABinaryArchiveUndoesItsChange)
{
    KTRef<KTClassDescription> edited = KTRef<KTClassDescription>::adopt(KTNewObject<KTClassDescription>());
    edited->setSuperClassname(KTSTR("KTBefore"));
    // The old name must be registered before the setter replaces it, as it is the argument that
    // undo passes back. The "@" in the signature marks an object argument.
    manager->registerMethodMethodCallForObject(edited.get(), "_editSuperClassname", "v@", edited->getSuperClassname());
    manager->registerActionName(KTSTR("Rename Superclass"));
    edited->setSuperClassname(KTSTR("KTAfter"));
    manager->newUndoFrame();

    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* data = archiver->getDataForRootObject(manager.get());
    ASSERT_NE(data, nullptr);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    KTObject* root = unarchiver->getRootObjectForData(data);
    ASSERT_NE(root, nullptr);
    // The unarchiver returns a plain KTObject, so the class is checked before the cast.
    ASSERT_TRUE(root->isKindOfClassWithName(KTSTR("KTUndoManager")));
    KTUndoManager* read = static_cast<KTUndoManager*>(root);
    ASSERT_TRUE(read->canUndo());
    KTUndoStackFrame* frame = read->getNextUndoStackFrame();
    EXPECT_STREQ(frame->getActionName()->getCString(), "Rename Superclass");
    ASSERT_EQ(frame->getMethodInvocationCount(), 1);
    // Retained because undo takes the step off the stack, and the target is still read after that.
    KTRef<KTObject> readTarget = KTRef<KTObject>::retain(static_cast<KTMethodInvocation*>(frame->getMethodInvocations()->getObjectAtIndex(0))->getTarget());
    ASSERT_NE(readTarget.get(), nullptr);
    // The archive must bring its own copy of the target. If the call still pointed at the first
    // object, undo would change that one instead.
    ASSERT_NE(readTarget.get(), static_cast<KTObject*>(edited.get()));
    KTClassDescription* readDescription = static_cast<KTClassDescription*>(readTarget.get());
    EXPECT_EQ(textOf(readDescription->getSuperClassname()), "KTAfter");

    read->undo();
    EXPECT_EQ(textOf(readDescription->getSuperClassname()), "KTBefore");
    EXPECT_FALSE(read->canUndo());
    EXPECT_EQ(textOf(edited->getSuperClassname()), "KTAfter") << "the original is not touched";
}

// Slots that do not hold a list of frames, as an archive written without the
// steps or a damaged one gives them, leave the manager its own empty stacks.
TEST_F(UndoManagerTest, ArchivedStacksThatAreNotListsOfFramesAreLeftOut)
{
    KTList* listOfText = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    // A real list with the wrong contents, so checking the class of the slot alone is not enough
    // to reject it.
    listOfText->addObject(KTSTR("not a frame"));
    struct Case { const char* name; int levels; KTObject* undoStack; KTObject* redoStack; KTObject* frame; } cases[] = {
        {"nil slots", 5, nullptr, nullptr, nullptr},
        {"wrong classes", 6, KTSTR("undo"), listOfText, listOfText},
        {"no positive limit", 0, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        KTRef<KTRecordingCoder> coder = KTRef<KTRecordingCoder>::adopt(KTRecordingCoder::make());
        KTRef<KTObject> plain = KTRef<KTObject>::adopt(KTNewObject<KTObject>());
        // Writes the base class part first, which initWithCoder reads before the manager's own
        // values. The four slots after it must keep this order: levels, undo stack, redo stack,
        // current frame.
        plain->encodeWithCoder(coder.get());
        coder->encodeInt(c.levels);
        coder->encodeObject(c.undoStack);
        coder->encodeObject(c.redoStack);
        coder->encodeObject(c.frame);
        KTRef<KTUndoManager> read = KTRef<KTUndoManager>::adopt(KTNewObject<KTUndoManager>());
        read->initWithCoder(coder.get());
        // A limit of 0 is not taken over, and the default is used in its place.
        EXPECT_EQ(read->getNumberOfLevels(), c.levels > 0 ? c.levels : KTUndoManager::getDefaultNumberOfLevels()) << c.name;
        EXPECT_FALSE(read->canUndo()) << c.name;
        EXPECT_FALSE(read->canRedo()) << c.name;
        ASSERT_NE(read->_getCurrentFrame(), nullptr) << c.name;
        target->manager = read.get();
        // The replaced stacks and frame must also work: a call can be registered, closed into a
        // step and undone.
        read->registerMethodMethodCallForObject(target.get(), "note", "vi", 4);
        read->newUndoFrame();
        read->undo();
        // The target keeps its entries through all three cases, so only the last one belongs to
        // this case.
        EXPECT_EQ(target->calls.back(), "note 4") << c.name;
        // Set back before the manager of this round is released at the end of the loop body, so
        // that the target does not keep a dangling pointer.
        target->manager = manager.get();
    }
}

} // namespace
