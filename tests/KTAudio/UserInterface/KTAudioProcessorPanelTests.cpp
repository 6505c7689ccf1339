// Processor panels and the controller base: one panel per processor, the
// window made for the editor's view, the change flags polled on the virtual
// clock, undoable edits, and the two ways the program ends on a processor
// that names no usable editor.
#include "KTAudioUITestSupport.h"
#include "KTAudioTestSupport.h"

#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// Journals the sender of every notification of the name it observes.
class SenderRecorder : public KTObject {
public:
    // The senders are kept as bare addresses to compare, without a reference, so they may be read
    // as objects only while the sender lives.
    void handleNotification(KTNotification* notification) override { senders.push_back(notification->getSender()); }
    std::vector<KTObject*> senders;
};

class KTAudioProcessorPanelTest : public AudioUserInterfaceTest {
protected:
    // Names the journaling editor as the processor's controller class. A processor straight from
    // makeTestProcessor gets the generic controller instead.
    KTRef<TestParameterProcessor> journaled(int parameters)
    {
        KTRef<TestParameterProcessor> processor = makeTestProcessor(parameters);
        processor->controllerClassname = "TestJournalingEditor";
        return processor;
    }
    // Looks the editor up afresh at each call. It gives null both when no panel is open and when
    // the controller is of another class.
    TestJournalingEditor* editorOf(KTAudioProcessor* processor)
    {
        KTAudioProcessorPanel* panel = KTAudioProcessorPanel::getPanelForAudioProcessor(processor);
        return panel ? KTCast<TestJournalingEditor>(panel->getController()) : nullptr;
    }
    // One tick of the panels' timer on the virtual clock.
    void tick() { loop.advanceTime(0.05); }
};

TEST_F(KTAudioProcessorPanelTest, OpeningTwiceShowsOnePanelWithItsEditorInAFixedWindowOfTheViewsSize)
{
    KTRef<TestParameterProcessor> processor = journaled(2);
    // Asking for a panel does not make one; before the first opening the answer is null.
    EXPECT_EQ(KTAudioProcessorPanel::getPanelForAudioProcessor(processor.get()), nullptr);
    KTAudioProcessorPanel::openPanelForAudioProcessor(processor.get());
    KTAudioProcessorPanel* panel = KTAudioProcessorPanel::getPanelForAudioProcessor(processor.get());
    ASSERT_NE(panel, nullptr);
    KTAudioProcessorController* controller = panel->getController();
    ASSERT_NE(KTCast<TestJournalingEditor>(controller), nullptr);
    EXPECT_EQ(controller->getAudioProcessor(), processor.get());
    // The controller knows the panel through its delegate base, so the comparison is made on that
    // type.
    EXPECT_EQ(controller->getProcessorControllerDelegate(), static_cast<KTAudioProcessorControllerDelegate*>(panel));
    EXPECT_EQ(editorOf(processor.get())->journal, (std::vector<std::string>{"updateControls"}));

    KTWindow* window = panel->getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getStyleMask(), 7);
    EXPECT_FALSE(window->isWidthSizable());
    EXPECT_FALSE(window->isHeightSizable());
    // The size of the test view when nothing makes it grow. The next test adds 30 and 50 to it and
    // gets 230 by 150.
    EXPECT_EQ(window->getContentSize().width, 200);
    EXPECT_EQ(window->getContentSize().height, 100);
    EXPECT_STREQ(window->getTitle()->getCString(), "Test Processor");
    EXPECT_STREQ(window->getGeometryName()->getCString(), "KTAudioProcessorPanel");
    EXPECT_EQ(controller->getView()->getRootView(), window->getRootView());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(panel->getUpdateTimer() && panel->getUpdateTimer()->isValid() && panel->getUpdateTimer()->repeats());

    // Another window in front; opening again brings the panel's back, with nothing new made.
    KTRef<KTWindow> other = makeWindow();
    other->orderFront();
    // Makes sure the panel has really lost the key state; otherwise the check after the second
    // opening would pass without showing anything.
    ASSERT_FALSE(window->isKeyWindow());
    KTAudioProcessorPanel::openPanelForAudioProcessor(processor.get());
    EXPECT_EQ(KTAudioProcessorPanel::getPanelForAudioProcessor(processor.get()), panel);
    EXPECT_EQ(panel->getController(), controller);
    EXPECT_TRUE(window->isKeyWindow());
    // Still the one "updateControls" from the first opening, so the editor was neither remade nor
    // loaded again.
    EXPECT_EQ(editorOf(processor.get())->journal.size(), 1u);
    other->close();
}

TEST_F(KTAudioProcessorPanelTest, AViewThatGrowsWhenItJoinsTheWindowGetsAWindowOfTheGrownSizeAloneResized)
{
    // Static members, because the panel makes the editor itself and leaves no moment to configure
    // the object. They have to be set before the panel is opened.
    TestJournalingEditor::growth = KTMakeSize(30, 50);
    TestJournalingEditor::addsSibling = true;
    KTRef<TestParameterProcessor> processor = journaled(1);
    KTAudioProcessorPanel::openPanelForAudioProcessor(processor.get());
    KTAudioProcessorPanel* panel = KTAudioProcessorPanel::getPanelForAudioProcessor(processor.get());
    KTWindow* window = panel->getWindow();
    // 200 + 30 wide and 100 + 50 high: the window takes the size the view has after joining, not
    // the one it was made with.
    EXPECT_EQ(window->getContentSize().width, 230);
    EXPECT_EQ(window->getContentSize().height, 150);
    const _KTRect view = panel->getController()->getView()->getFrame();
    EXPECT_EQ(view.width, 230);
    EXPECT_EQ(view.height, 150);
    // The sibling would have grown with the window had the root view resized its subviews.
    ASSERT_NE(TestJournalingEditor::lastSibling, nullptr);
    const _KTRect sibling = TestJournalingEditor::lastSibling->getFrame();
    EXPECT_EQ(sibling.width, 10);
    EXPECT_EQ(sibling.height, 10);
    // Resizing of subviews is held back for the adjustment alone and must be on again afterwards,
    // or later size changes would not reach the views.
    EXPECT_TRUE(window->getRootView()->autoresizesSubviews());
    KTAudioProcessorPanel::closePanelForAudioProcessor(processor.get());
}

TEST_F(KTAudioProcessorPanelTest, BecomingKeyPostsTheNotificationWithThePanelAsSender)
{
    KTRef<TestParameterProcessor> processor = journaled(1);
    KTAudioProcessorPanel::openPanelForAudioProcessor(processor.get());
    KTAudioProcessorPanel* panel = KTAudioProcessorPanel::getPanelForAudioProcessor(processor.get());
    // SenderRecorder has no class declaration of its own, so it is made with new and
    // _initNewObject instead of KTNewObject. The cast returns to the type that has the senders
    // list.
    KTRef<SenderRecorder> recorder = KTRef<SenderRecorder>::adopt(static_cast<SenderRecorder*>((new SenderRecorder)->_initNewObject()));
    // Registered after the opening, so the key state gained there is not counted. No sender is
    // named, which leaves it to the check below to tell who posted.
    KTNotificationCenter::getDefaultCenter()->registerObserver(recorder.get(), KTSTR("KTAudioProcessorPanelDidBecomeKeyNotification"), nullptr);
    // Called on the window directly. One call must give one notification, as the recorder's list
    // is compared whole.
    panel->getWindow()->becomeKeyWindow();
    // The center has to forget the recorder before the local reference ends at the end of the
    // test.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(recorder.get(), nullptr, nullptr);
    EXPECT_EQ(recorder->senders, (std::vector<KTObject*>{panel}));
}

TEST_F(KTAudioProcessorPanelTest, ClosingForgetsThePanelStopsItsTimerAndTakesTheFlagsOffTheProcessor)
{
    KTRef<TestParameterProcessor> processor = journaled(3);
    KTAudioProcessorPanel::openPanelForAudioProcessor(processor.get());
    KTAudioProcessorPanel* panel = KTAudioProcessorPanel::getPanelForAudioProcessor(processor.get());
    // Flags, timer and controller are retained because closing makes the panel let go of them, and
    // all three are looked at afterwards.
    KTRef<KTStorage> flags = KTRef<KTStorage>::retain(panel->getController()->getChangeFlags());
    KTRef<KTTimer> timer = KTRef<KTTimer>::retain(panel->getUpdateTimer());
    KTRef<KTAudioProcessorController> first = KTRef<KTAudioProcessorController>::retain(panel->getController());

    KTAudioProcessorPanel::closePanelForAudioProcessor(processor.get());
    EXPECT_EQ(KTAudioProcessorPanel::getPanelForAudioProcessor(processor.get()), nullptr);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(first->getAudioProcessor(), nullptr);
    // Were the flag storage still registered with the processor, this change would set byte 1. It
    // stays 0, so closing has taken the storage off.
    runAsAudioThread([&] { processor->setParameterAtIndex(0.5f, 1); });
    EXPECT_EQ(KTAudioProcessor::getChangeFlag(flags.get(), 1), 0);
    // Closing what is not open does nothing.
    KTAudioProcessorPanel::closePanelForAudioProcessor(processor.get());

    KTAudioProcessorPanel::openPanelForAudioProcessor(processor.get());
    KTAudioProcessorPanel* second = KTAudioProcessorPanel::getPanelForAudioProcessor(processor.get());
    ASSERT_NE(second, nullptr);
    // The first controller is still retained, so a new one cannot have been given the same address
    // by chance.
    EXPECT_NE(second->getController(), first.get());
    KTAudioProcessorPanel::closePanelForAudioProcessor(processor.get());
}

TEST_F(KTAudioProcessorPanelTest, AnEditorWithoutViewRaisesAndLeavesThePanelWithoutTimer)
{
    KTRef<TestParameterProcessor> processor = makeTestProcessor(1);
    processor->controllerClassname = "TestViewlessEditor";
    // The helper returns the text of the condition that failed, which tells this assertion from
    // any other that opening might raise.
    EXPECT_EQ(assertionRaisedBy([&] { KTAudioProcessorPanel::openPanelForAudioProcessor(processor.get()); }),
        "_controller->getView()");
    // The panel is entered and has its controller before the view is checked, and the timer comes
    // after that check. An opening that raises therefore leaves a panel that can be found but does
    // not poll.
    KTAudioProcessorPanel* panel = KTAudioProcessorPanel::getPanelForAudioProcessor(processor.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(KTCast<TestViewlessEditor>(panel->getController()), nullptr);
    EXPECT_EQ(panel->getUpdateTimer(), nullptr);
}

TEST_F(KTAudioProcessorPanelTest, ChangingTheProcessorMakesANewEditorOfItsClass)
{
    KTRef<TestParameterProcessor> first = journaled(1);
    // Keeps the default controller class, so the change below must bring another kind of editor
    // and not just another object.
    KTRef<TestParameterProcessor> second = makeTestProcessor(2);
    KTAudioProcessorPanel::openPanelForAudioProcessor(first.get());
    KTAudioProcessorPanel* panel = KTAudioProcessorPanel::getPanelForAudioProcessor(first.get());
    // Held past the change of processor, to see whether the first processor still writes into it.
    KTRef<KTStorage> oldFlags = KTRef<KTStorage>::retain(panel->getController()->getChangeFlags());
    panel->setAudioProcessor(second.get());
    ASSERT_NE(panel->getController(), nullptr);
    EXPECT_STREQ(panel->getController()->getClassDescription()->getClassname()->getCString(), "KTGenericAudioProcessorCtrl");
    EXPECT_EQ(panel->getAudioProcessor(), second.get());
    // The first processor no longer belongs to the panel; if it still knew the old storage, byte 0
    // would become 1.
    runAsAudioThread([&] { first->setParameterAtIndex(1, 0); });
    EXPECT_EQ(KTAudioProcessor::getChangeFlag(oldFlags.get(), 0), 0);
    // The timer goes on polling for the new editor, as a change of processor is no closing.
    EXPECT_TRUE(panel->getUpdateTimer() && panel->getUpdateTimer()->isValid());
    // Closes through the window, the way a user would, instead of through the class method the
    // other tests use.
    panel->getWindow()->close();
}

//==============================================================================
// Change flags on the virtual clock

TEST_F(KTAudioProcessorPanelTest, EachTickClearsASetFlagBeforeItsRefreshInIndexOrder)
{
    KTRef<TestParameterProcessor> processor = journaled(4);
    // Flags beyond the parameters: 4 parameters and 2 extra give 6 bytes, of which 4 and 5 belong
    // to no parameter.
    processor->extraFlags = 2;
    KTAudioProcessorPanel::openPanelForAudioProcessor(processor.get());
    TestJournalingEditor* editor = editorOf(processor.get());
    KTStorage* flags = editor->getChangeFlags();
    ASSERT_EQ(flags->getCount(), 6);
    // Drops the "updateControls" of the opening, so that the comparisons below see the polled
    // flags alone.
    editor->journal.clear();
    // Lets the refresh raise its own flag once. Without it each refresh would raise the flag again
    // and the journal would never fall silent.
    bool setAgain = false;
    // Runs inside the refresh, after "flag n" was journaled, and notes the byte as it is then. It
    // captures locals of this test by reference, so the panel has to be closed before the test
    // returns.
    editor->onFlag = [&](int32_t index) {
        editor->journal.push_back("byte " + std::to_string(KTAudioProcessor::getChangeFlag(flags, index)));
        // A change that arrives during the refresh of its own flag.
        if (index == 1 && !setAgain) {
            setAgain = true;
            runAsAudioThread([&] { processor->setParameterAtIndex(0.25f, 1); });
        }
    };
    // Raised in the order 5, 3, 1 and reported as 1, 3, 5: the poll walks the bytes by index and
    // knows nothing of the order in time.
    runAsAudioThread([&] {
        processor->setChangeFlag(5, 1);
        processor->setParameterAtIndex(0.5f, 3);
        processor->setParameterAtIndex(0.5f, 1);
    });
    // Just short of the interval of 0.05, so nothing may have been polled yet; the next 0.01
    // completes it.
    loop.advanceTime(0.04);
    EXPECT_TRUE(editor->journal.empty());
    loop.advanceTime(0.01);
    // "byte 0" after each flag shows that the byte was cleared before the refresh. Flag 1, raised
    // again during its refresh, is not reported twice in the same tick.
    EXPECT_EQ(editor->journal, (std::vector<std::string>{"flag 1", "byte 0", "flag 3", "byte 0", "flag 5", "byte 0"}));
    editor->journal.clear();
    tick();
    // The change made during the refresh comes with the next tick. Clearing after the refresh
    // would have erased it, and the editor would go on showing the old value.
    EXPECT_EQ(editor->journal, (std::vector<std::string>{"flag 1", "byte 0"}));
    editor->journal.clear();
    tick();
    EXPECT_TRUE(editor->journal.empty());
    KTAudioProcessorPanel::closePanelForAudioProcessor(processor.get());
}

TEST_F(KTAudioProcessorPanelTest, TwoEditorsOfOneProcessorEachSeeTheFlagsSetAfterTheyRegistered)
{
    KTRef<TestParameterProcessor> processor = makeTestProcessor(3);
    // These editors have no panel and no timer, so their flags are looked at just when the test
    // calls idle.
    KTRef<TestJournalingEditor> a = KTRef<TestJournalingEditor>::adopt(KTNewObject<TestJournalingEditor>());
    KTRef<TestJournalingEditor> b = KTRef<TestJournalingEditor>::adopt(KTNewObject<TestJournalingEditor>());
    a->setAudioProcessor(processor.get());
    // Raised between the two registrations: a has a storage by now and sees flag 0, b does not and
    // will not hear of it.
    runAsAudioThread([&] { processor->setParameterAtIndex(1, 0); });
    b->setAudioProcessor(processor.get());
    runAsAudioThread([&] { processor->setParameterAtIndex(1, 2); });
    a->idle();
    EXPECT_EQ(a->journal, (std::vector<std::string>{"flag 0", "flag 2"}));
    // a's poll cleared its own bytes only.
    EXPECT_EQ(KTAudioProcessor::getChangeFlag(b->getChangeFlags(), 2), 1);
    b->idle();
    EXPECT_EQ(b->journal, (std::vector<std::string>{"flag 2"}));

    // The same processor again: sized anew and cleared.
    runAsAudioThread([&] { processor->setParameterAtIndex(1, 1); });
    // A fourth parameter, added behind the editor's back. Setting the same processor again must
    // therefore not be skipped as no change, since the storage still has 3 bytes.
    processor->parameters.push_back(TestParameter());
    a->setAudioProcessor(processor.get());
    EXPECT_EQ(a->getChangeFlags()->getCount(), 4);
    // Byte 1 was raised just before and is gone too: registering again starts from nothing, it
    // does not carry old flags over.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(KTAudioProcessor::getChangeFlag(a->getChangeFlags(), i), 0) << i;
    runAsAudioThread([&] { processor->setParameterAtIndex(1, 3); });
    a->journal.clear();
    a->idle();
    EXPECT_EQ(a->journal, (std::vector<std::string>{"flag 3"}));
    // Takes the storages off the processor while the editors still exist, so it is left with none
    // that belongs to a released editor.
    a->setAudioProcessor(nullptr);
    b->setAudioProcessor(nullptr);
}

// The audio thread of a running null device raises a flag in every cycle
// while the panel polls on the main thread; the cycles never wait, allocate
// or lock.
TEST_F(KTAudioProcessorPanelTest, FlagsRaisedByTheAudioThreadReachThePollingPanel)
{
    KTRef<TestParameterProcessor> processor = journaled(2);
    // Gives the processor an output format before it is connected to the device.
    processor->setOutputChannelFormat(KTAudioChannelFormatStereo);
    KTRef<KTAudioNullDevice> device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
    device->loadDriver();
    KTAudioProcessor::connectProcessors(processor.get(), device.get());
    device->run();
    KTAudioProcessorPanel::openPanelForAudioProcessor(processor.get());
    TestJournalingEditor* editor = editorOf(processor.get());
    editor->journal.clear();
    // Both are shared by the two threads without a lock, hence atomic.
    std::atomic<int> cycles{0};
    std::atomic<bool> done{false};
    std::thread audio([&] {
        // As the device layer prepares its I/O thread before the first cycle:
        // adopted, with a pool that the cycles only fill and drain.
        KTThread::prepareCurrentThread();
        // Owned by the audio thread, which makes it before the first cycle and releases it itself
        // after the last.
        KTAutoreleasePool* threadPool = KTNewObject<KTAutoreleasePool>();
        threadPool->setCapacity(8192);
        while (!done.load()) {
            runAsAudioThread([&] {
                device->ping();
                // The value runs from 0 to 6 and over again, so it differs from cycle to cycle.
                // Index 1 alone is set, which is why no other flag may appear.
                processor->setParameterAtIndex(float(cycles.load() % 7), 1);
            });
            ++cycles;
            std::this_thread::yield();
        }
        threadPool->release();
    });
    // Ends with 20 entries or after 200 ticks, which is 10 seconds on the virtual clock.
    for (int i = 0; i < 200 && editor->journal.size() < 20; ++i) {
        tick();
        // Advancing the virtual clock takes no real time. Without this pause the ticks could be
        // over before the audio thread had run a cycle.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
    // Joined before the device is stopped and disconnected, so that no cycle is still under way in
    // either.
    audio.join();
    device->stop();
    KTAudioProcessor::disconnectProcessors(processor.get(), device.get());
    EXPECT_GT(cycles.load(), 0);
    // An empty journal would let the loop below pass without a check. The number of entries is
    // left open, as it depends on how the threads are scheduled.
    ASSERT_FALSE(editor->journal.empty());
    for (const std::string& entry : editor->journal)
        EXPECT_EQ(entry, "flag 1");
    KTAudioProcessorPanel::closePanelForAudioProcessor(processor.get());
}

//==============================================================================
// Parameter edits

TEST_F(KTAudioProcessorPanelTest, UndoingAnEditRestoresTheOldValueAndRedoingAppliesTheNewOne)
{
    KTRef<TestParameterProcessor> processor = makeTestProcessor(2);
    processor->parameters[1].value = 0.25f;
    // The plain delegate passes an edit straight on to the processor. It stands on the stack and
    // the editor holds a pointer to it, which is taken back further down.
    KTAudioProcessorControllerDelegate appliesAtOnce;
    KTRef<TestJournalingEditor> editor = KTRef<TestJournalingEditor>::adopt(KTNewObject<TestJournalingEditor>());
    editor->setProcessorControllerDelegate(&appliesAtOnce);
    editor->setAudioProcessor(processor.get());
    KTRef<KTUndoManager> undo = KTRef<KTUndoManager>::adopt(KTNewObject<KTUndoManager>());

    // Sets 0.75 and records the way back to 0.25 with the undo manager.
    editor->editProcessorParameterAtIndex(0.75f, 1, undo.get(), 0);
    EXPECT_EQ(processor->parameters[1].value, 0.75f);
    // Ends the frame the edit was recorded in, so that undo finds it as a finished step.
    undo->newUndoFrame();
    undo->undo();
    EXPECT_EQ(processor->parameters[1].value, 0.25f);
    undo->redo();
    EXPECT_EQ(processor->parameters[1].value, 0.75f);
    // Undoing once more after the redo shows that redoing recorded its own way back.
    undo->undo();
    EXPECT_EQ(processor->parameters[1].value, 0.25f);

    // Without an undo manager the edit is a plain set; without a delegate nothing happens.
    editor->editProcessorParameterAtIndex(0.5f, 0, nullptr, 0);
    EXPECT_EQ(processor->parameters[0].value, 0.5f);
    editor->setProcessorControllerDelegate(nullptr);
    // A set goes through the delegate, which is gone now: 0.9 does not arrive and the value stays
    // at 0.5.
    editor->setProcessorParameterAtIndex(0.9f, 0, 0);
    EXPECT_EQ(processor->parameters[0].value, 0.5f);
    editor->setAudioProcessor(nullptr);
    // Each recorded edit holds the editor and the undo manager itself.
    undo->clearStack();
}

//==============================================================================
// Processors that name no usable editor end the program

TEST(KTAudioProcessorPanelDeathTest, AProcessorNamingNoUsableEditorEndsTheProgram)
{
    struct Case {
        const char* classname;
        const char* message;
    };
    // This class can be found by its name, but its factory makes nothing, so opening gets past the
    // lookup and fails at the next step.
    KTClassDescription::registerClassDescription(KTSTR("TestEditorMakingNothing"), []() -> KTObject* { return nullptr; },
        KTSTR("KTAudioProcessorController"));
    // One case for each of the two steps, finding the class and making the object. The messages
    // are regular expressions, so the full stop is escaped to stand for itself.
    const Case cases[] = {
        {"TestNoSuchEditor", "Test Processor does not return the name of a registered class\\."},
        {"TestEditorMakingNothing", "Test Processor does not return the name of class which can instantiate an object by it's name\\."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classname);
        // The block runs in a process of its own, so it sets up its own pool, loop and
        // application. The error handler writes to stderr because that is where the expected
        // message is looked for. If opening returned after all, the exit with 0 would not match
        // EXIT_FAILURE and the test would fail.
        EXPECT_EXIT(
            {
                ScopedPool pool;
                HeadlessLoopScope loop;
                RecordingApplicationScope application;
                KTRegisterErrorHandler([](const char* message) { std::fprintf(stderr, "%s\n", message); });
                KTRef<TestParameterProcessor> processor = makeTestProcessor(1);
                processor->controllerClassname = c.classname;
                KTAudioProcessorPanel::openPanelForAudioProcessor(processor.get());
                std::exit(0);
            },
            ::testing::ExitedWithCode(EXIT_FAILURE), c.message);
    }
}

} // namespace
