// The mixer window on headless windows and the virtual clock: strips laid out
// from the shipped section definitions, sized and reused, the configure
// menu's actions and their undo names, the change kinds the window answers,
// the meters fed only while the window shows and the EQ sections polled
// through their change flags.
#include "KTAudioMixerUITestSupport.h"
#include "KTAudioTestSupport.h"
#include "KTAudioUITestSupport.h"

#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerAux.h"
#include "KTAudio/Mixer/KTAudioMixerInsert.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Processors/KTParametricEqualizer.h"
#include "KTAudio/UserInterface/Equalizers/KTAudioEqualizerGraphCtrl.h"
#include "KTAudio/UserInterface/Equalizers/KTAudioEqualizerGraphView.h"
#include "KTAudio/UserInterface/Meters/KTAudioMeterView.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerMasterController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackAuxController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackEQController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackIOController.h"
#include "KTAudio/UserInterface/Mixer/KTAudioMixerTrackInsertController.h"
#include "KTAudio/UserInterface/Mixer/KTEQFreqFormatter.h"
#include "KTAudio/UserInterface/Mixer/KTEQQFormatter.h"
#include "KTAudio/UserInterface/Mixer/KTMixerControllerEffectMenuItem.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorPanel.h"
#include "KTAudio/PlugIns/KTAudioPlugInBinary.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUITestSupport.h"
#include <algorithm>
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTScopeExit.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A root above the mixer that owns the undo manager, as a document does.
class UndoRoot : public KTModelObject {
public:
    // A plain pointer that does not own the manager. The fixture holds the reference, and it takes
    // the mixer off this root in TearDown before either of them is released.
    KTUndoManager* undo = nullptr;
    KTUndoManager* getUndoManager() override { return undo; }
};

// The shipped sections: EQ 100 x 110, insert 100 x 30, aux 100 x 40, I/O 100 x 450.
constexpr float kEQHeight = 110, kInsertHeight = 30, kAuxHeight = 40, kIOHeight = 450;

// Builds a complete environment for each test: a device that makes no sound, a mixer on it, an
// undo root above the mixer and a window controller. The controller starts unbound, so a test
// fills the mixer first and then calls setMixer, which loads the window and lays out the strips.
class KTAudioMixerControllerTest : public AudioUserInterfaceTest {
protected:
    void SetUp() override
    {
        AudioUserInterfaceTest::SetUp();
        device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
        device->loadDriver();
        mixer = KTRef<KTAudioMixer>::adopt(KTNewObject<KTAudioMixer>());
        // Keeps the mixer apart from the time manager, which is one object for the whole process
        // and would carry state from one test into another.
        mixer->setReflectsTimeManager(false);
        mixer->setAudioDevice(device.get());
        root = KTRef<UndoRoot>::adopt(KTNewObject<UndoRoot>());
        undo = KTRef<KTUndoManager>::adopt(KTNewObject<KTUndoManager>());
        root->undo = undo.get();
        // Edits to the mixer and its tracks find their undo manager by way of this superobject.
        // Without it currentUndoName would have nothing to report.
        mixer->setSuperobject(root.get());
        controller = KTRef<KTAudioMixerController>::adopt(KTNewObject<KTAudioMixerController>());
        // With automatic configuration on, binding a mixer adds an empty insert slot and an empty
        // bus, as a test below shows. That would change the counts and heights that the layout
        // tests work out from configure.
        controller->setAutoconfigures(false);
    }
    void TearDown() override
    {
        // The order matters: the controller lets go of the mixer and closes its window while the
        // mixer still exists, then the mixer leaves the undo root, then a running device is
        // stopped, and the mixer gives the device up last. A test that bound another mixer or
        // device has to undo that itself first.
        controller->setMixer(nullptr);
        controller->close();
        controller = KTRef<KTAudioMixerController>();
        mixer->setSuperobject(nullptr);
        if (device->isRunning())
            device->stop();
        mixer->setAudioDevice(nullptr);
        mixer = KTRef<KTAudioMixer>();
        AudioUserInterfaceTest::TearDown();
    }
    // Slots and buses first, so every track gets them.
    void configure(int equalizers, int inserts, int auxs)
    {
        for (int i = 0; i < equalizers; ++i)
            mixer->addNewEqualizer();
        for (int i = 0; i < inserts; ++i)
            mixer->addNewInsert();
        for (int i = 0; i < auxs; ++i) {
            // The local reference ends with each pass, so from then on the bus lives because the
            // mixer holds it.
            KTRef<KTAudioMixerAux> aux = KTRef<KTAudioMixerAux>::adopt(KTNewObject<KTAudioMixerAux>());
            mixer->addAux(aux.get());
        }
    }
    // The track is given its type before it joins the mixer, which sorts tracks into groups and
    // instruments by it. The returned pointer is not owned by the caller and stays good as long as
    // the track is in the mixer or the caller retains it.
    KTAudioMixerTrack* addTrack(int type = KTAudioMixerAudioTrack)
    {
        KTRef<KTAudioMixerTrack> track = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
        track->initWithType(KTAudioMixerTrackType(type));
        mixer->addTrack(track.get());
        return track.get();
    }
    KTAudioMixerTrackController* strip(int i) { return controller->getTrackControllerAtIndex(i); }
    // Hands the action straight to the controller by name. This skips the menu and the search for
    // a responder, which have their own test with a real pull-down.
    void action(const char* name) { controller->handleAction(KTAction::createWithName(KTString::createWithCString(name))); }
    KTMenu* configureMenu() { return controller->getConfigurePullDown()->getMenu(); }
    // Yields an empty string both when there is no undo frame and when the frame has no name. A
    // test that wants to see one action's name alone calls newUndoFrame first.
    std::string currentUndoName()
    {
        KTUndoStackFrame* frame = undo->_getCurrentFrame();
        KTString* name = frame ? frame->getActionName() : nullptr;
        return name ? name->getCString() : "";
    }

    KTRef<KTAudioNullDevice> device;
    KTRef<KTAudioMixer> mixer;
    KTRef<UndoRoot> root;
    KTRef<KTUndoManager> undo;
    KTRef<KTAudioMixerController> controller;
    SimpleAppearanceScope simple;
};

TEST_F(KTAudioMixerControllerTest, TheWindowShowsOneStripPerTrackSizedFromTheSectionDefinitions)
{
    configure(2, 3, 1);
    for (int i = 0; i < 8; ++i)
        addTrack();
    controller->setMixer(mixer.get());
    KTWindow* window = controller->getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->getTitle()->getCString(), "Mixer");
    EXPECT_TRUE(controller->getScrollView()->hasHorizontalScroller());
    EXPECT_FALSE(controller->getScrollView()->hasVerticalScroller());
    const _KTSize size = controller->getTrackSize();
    EXPECT_EQ(size.width, 100);
    // Two EQs, three inserts, one aux send and the I/O section: 2 * 110 + 3 * 30 + 40 + 450 = 800.
    EXPECT_EQ(size.height, 2 * kEQHeight + 3 * kInsertHeight + kAuxHeight + kIOHeight);
    ASSERT_EQ(size.height, 800);
    _KTRect document = controller->getDocumentView()->getFrame();
    // Eight strips of 100 and 11 pixels for the margins. The same 11 are added to the height of
    // 800, and a single strip gives the width 111 further down.
    EXPECT_EQ(document.width, 811);
    EXPECT_EQ(document.height, 811);
    for (int i = 0; i < 8; ++i) {
        const _KTRect frame = strip(i)->getTrackView()->getFrame();
        EXPECT_EQ(frame.x, 6 + 100 * i) << "strip " << i;
        EXPECT_EQ(frame.y, 6);
        EXPECT_EQ(strip(i)->getMixerTrack(), mixer->getVisibleTrackAtIndex(i));
    }
    // The scroll view holds exactly one strip, the margins and the scroller.
    const float scroller = controller->getScrollView()->getHorizontalScroller()->getFrame().height;
    EXPECT_EQ(controller->getScrollView()->getFrame().height, 6 + 800 + 6 + scroller);

    // Fewer tracks: the surplus strips stay, uninstalled, and come back.
    KTList* tracks = KTList::createWithList(mixer->getTracks());
    for (int i = 1; i < 8; ++i)
        mixer->removeTrack(static_cast<KTAudioMixerTrack*>(tracks->getObjectAtIndex(i)));
    document = controller->getDocumentView()->getFrame();
    EXPECT_EQ(document.width, 111);
    EXPECT_EQ(document.height, 811);
    ASSERT_EQ(controller->getTrackControllers()->getCount(), 8);
    // Remembered so that the end of the test can tell reuse from a new strip: after a track is
    // added the count must still be 8 and this same object must be showing the new track.
    KTAudioMixerTrackController* second = strip(1);
    EXPECT_TRUE(strip(0)->isInstalled());
    for (int i = 1; i < 8; ++i) {
        EXPECT_FALSE(strip(i)->isInstalled()) << "strip " << i;
        EXPECT_EQ(strip(i)->getMixerTrack(), nullptr);
    }
    KTAudioMixerTrack* again = addTrack();
    EXPECT_EQ(controller->getTrackControllers()->getCount(), 8);
    EXPECT_EQ(strip(1), second);
    EXPECT_TRUE(second->isInstalled());
    EXPECT_EQ(second->getMixerTrack(), again);
}

TEST_F(KTAudioMixerControllerTest, OnlyTheWidthFollowsAResizeAndNotBelowTwoHundred)
{
    configure(2, 3, 1);
    addTrack();
    controller->setMixer(mixer.get());
    KTWindow* window = controller->getWindow();
    const float fixed = window->getContentSize().height;
    struct Case {
        float width;
        float height;
        float expectedWidth;
    };
    // The width is raised to 200 and otherwise taken as asked; the height asked for is replaced by
    // the present one, whether it is smaller, larger or the same.
    for (const Case& c : {Case{150, 300, 200}, Case{640, 1200, 640}, Case{199, fixed, 200}}) {
        const _KTSize answer = controller->windowWillSizeContentTo(KTMakeSize(c.width, c.height));
        EXPECT_EQ(answer.width, c.expectedWidth) << c.width;
        EXPECT_EQ(answer.height, fixed) << c.height;
    }
}

TEST_F(KTAudioMixerControllerTest, AMixerWithoutTracksIsSizedFromAStripMadeForThePurpose)
{
    configure(2, 3, 1);
    controller->setMixer(mixer.get());
    // The strip used for measuring is not put into the list, so no controller remains for a track
    // that does not exist. The heights are known all the same: the document has the 811 of a mixer
    // with tracks.
    EXPECT_EQ(controller->getTrackControllers()->getCount(), 0);
    const _KTRect document = controller->getDocumentView()->getFrame();
    EXPECT_EQ(document.height, 811);
    // Places can be worked out for tracks that are not there: 6 + 2 * 100 = 206.
    EXPECT_EQ(controller->getRectForTrackAtIndex(2).x, 206);
    // Asking for the track size itself is different: it is an assertion when there is no strip to
    // measure, so callers must make sure that a track is bound first.
    EXPECT_EQ(assertionRaisedBy([&] { controller->getTrackSize(); }), "NoTrackSize");
    ASSERT_EQ(controller->getMasterControllers()->getCount(), 1);
    EXPECT_TRUE(controller->getMasterControllerAtIndex(0)->isInstalled());
}

TEST_F(KTAudioMixerControllerTest, ShowingBeforeAnyMixerShowsTheWindowWithoutStrips)
{
    controller->showPanel();
    ASSERT_NE(controller->getWindow(), nullptr);
    EXPECT_TRUE(controller->isVisible());
    // The update timer exists just while the panel is showing; hiding it removes the timer, and
    // with it the polling of meters and EQ flags.
    EXPECT_NE(controller->getUpdateTimer(), nullptr);
    EXPECT_EQ(controller->getTrackControllers()->getCount(), 0);
    controller->hidePanel();
    EXPECT_FALSE(controller->isVisible());
    EXPECT_EQ(controller->getUpdateTimer(), nullptr);
    KTException* failure = KTCatchException([&] { controller->showPanelInBackground(); });
    ASSERT_NE(failure, nullptr);
    EXPECT_STREQ(failure->getName()->getCString(), "KTNotImplementedException");
}

TEST_F(KTAudioMixerControllerTest, BindingTheSameMixerKeepsThePanelsAndAnotherClosesThemFirst)
{
    configure(1, 1, 1);
    addTrack();
    controller->setMixer(mixer.get());
    KTRef<TestParameterProcessor> processor = makeTestProcessor(1);
    KTAudioProcessorPanel* panel = controller->openPanelForAudioProcessor(processor.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(controller->getAudioProcessorPanels()->getCount(), 1);
    // Binding the mixer that is already bound must not count as a change. Otherwise each such call
    // would close the plug-in windows that the user has open.
    controller->setMixer(mixer.get());
    EXPECT_EQ(controller->getAudioProcessorPanels()->getCount(), 1);
    EXPECT_NE(KTAudioProcessorPanel::getPanelForAudioProcessor(processor.get()), nullptr);

    KTRef<KTAudioMixer> other = KTRef<KTAudioMixer>::adopt(KTNewObject<KTAudioMixer>());
    other->setReflectsTimeManager(false);
    other->setAudioDevice(device.get());
    // Panels belong to processors of the mixer that is leaving, so they are closed on the change
    // and also disappear from the lookup by processor. The strips are kept for reuse, which is why
    // strip 0 still exists here and has no track.
    controller->setMixer(other.get());
    EXPECT_EQ(controller->getAudioProcessorPanels()->getCount(), 0);
    EXPECT_EQ(KTAudioProcessorPanel::getPanelForAudioProcessor(processor.get()), nullptr);
    EXPECT_EQ(strip(0)->getMixerTrack(), nullptr) << "the other mixer has no tracks";
    // The second mixer is local to the test, so the controller lets go of it and it gives the
    // shared device up before it is released.
    controller->setMixer(nullptr);
    other->setAudioDevice(nullptr);
}

TEST_F(KTAudioMixerControllerTest, FittingTheSlotsToABoundMixerLeavesNoUndoStepAndKeepsAFreezeItFound)
{
    controller->setAutoconfigures(true);
    // Two rounds: the undo manager records when the mixer is bound, or something else has frozen
    // it already. Fitting the slots has to suppress recording for itself and then leave the
    // manager in the state it found, which a plain freeze and thaw would not do in the second
    // round.
    for (bool frozenBefore : {false, true}) {
        SCOPED_TRACE(frozenBefore);
        KTRef<KTAudioMixer> bound = KTRef<KTAudioMixer>::adopt(KTNewObject<KTAudioMixer>());
        bound->setReflectsTimeManager(false);
        bound->setSuperobject(root.get());
        // Refers to this round's mixer, not the fixture's. It is used before binding to have a
        // strip to fit, and after it to make a change that ought to be recorded.
        auto addTrackTo = [&] {
            KTRef<KTAudioMixerTrack> track = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
            track->initWithType(KTAudioMixerAudioTrack);
            bound->addTrack(track.get());
        };
        addTrackTo();
        // Clears what adding the first track recorded, so that anything found on the stack later
        // can only come from binding.
        undo->clearStack();
        if (frozenBefore)
            undo->freezeMethodInvocations();
        controller->setMixer(bound.get());
        EXPECT_EQ(bound->getAuxCount(), 1) << "one empty bus to send to";
        EXPECT_EQ(bound->getInsertCount(), 1) << "one empty insert slot";
        EXPECT_EQ(undo->methodInvocationsAreFrozen(), frozenBefore);
        // Closes the current frame, so that a step recorded while binding would now be complete
        // and show up in canUndo.
        undo->newUndoFrame();
        EXPECT_FALSE(undo->canUndo());
        EXPECT_FALSE(undo->hasChanges());
        // What follows is recorded as before.
        addTrackTo();
        undo->newUndoFrame();
        // Expected in both rounds, so recording goes on after the new frame even where the manager
        // had been frozen beforehand.
        EXPECT_TRUE(undo->canUndo());
        controller->setMixer(nullptr);
        bound->setSuperobject(nullptr);
    }
}

TEST_F(KTAudioMixerControllerTest, ChangeKindsDecideWhatTheWindowRebuilds)
{
    struct Case {
        const char* what;
        KTModelObjectChangeKind* kind;
        KTAudioMixerChangeReaction reaction;
    };
    // The table fixes how much work a change costs. A plain refresh updates the strips and leaves
    // the routing menus as they are. Titles and the set of tracks rebuild the output menus because
    // group tracks appear there under their titles. Kinds the window has no use for, and a missing
    // kind, are ignored.
    const Case cases[] = {
        {"device", KTAudioMixer::audioDeviceChangeKind(), KTAudioMixerRebuildRoutingMenus},
        {"inputs", KTAudioMixer::inputChannelCountChangeKind(), KTAudioMixerRebuildInputMenu},
        {"outputs", KTAudioMixer::outputChannelCountChangeKind(), KTAudioMixerRebuildOutputMenus},
        {"track title", KTAudioMixerTrack::titleChangeKind(), KTAudioMixerRebuildOutputMenus},
        {"tracks", KTAudioMixer::tracksChangeKind(), KTAudioMixerRebuildOutputMenus},
        {"inserts", KTAudioMixer::insertsChangeKind(), KTAudioMixerRefresh},
        {"equalizers", KTAudioMixer::equalizersChangeKind(), KTAudioMixerRefresh},
        {"mixer gain", KTAudioMixer::gainChangeKind(), KTAudioMixerRefresh},
        {"main out", KTAudioMixer::mainOutChangeKind(), KTAudioMixerRefresh},
        {"auxs", KTAudioMixer::auxsChangeKind(), KTAudioMixerRefresh},
        {"track gain", KTAudioMixerTrack::gainChangeKind(), KTAudioMixerRefresh},
        {"panorama", KTAudioMixerTrack::panoramaChangeKind(), KTAudioMixerRefresh},
        {"aux bypass", KTAudioMixerTrack::auxBypassChangeKind(), KTAudioMixerRefresh},
        {"aux gain", KTAudioMixerTrack::auxGainChangeKind(), KTAudioMixerRefresh},
        {"solo", KTAudioMixerTrack::soloChangeKind(), KTAudioMixerRefresh},
        {"mute", KTAudioMixerTrack::muteChangeKind(), KTAudioMixerRefresh},
        {"recording", KTAudioMixerTrack::recordingChangeKind(), KTAudioMixerRefresh},
        {"in", KTAudioMixerTrack::inChangeKind(), KTAudioMixerRefresh},
        {"out", KTAudioMixerTrack::outChangeKind(), KTAudioMixerRefresh},
        {"channel format", KTAudioMixerTrack::channelFormatChangeKind(), KTAudioMixerRefresh},
        {"aux processor", KTAudioMixerAux::processorChangeKind(), KTAudioMixerRefresh},
        {"insert processor", KTAudioMixerInsert::processorChangeKind(), KTAudioMixerRefresh},
        {"insert bypass", KTAudioMixerInsert::bypassChangeKind(), KTAudioMixerRefresh},
        {"recording mode", KTAudioMixer::recordingModeChangeKind(), KTAudioMixerIgnoreChange},
        {"none", nullptr, KTAudioMixerIgnoreChange},
    };
    // The decision is a static function of the kind alone, so the table runs without a window, a
    // bound mixer or a real change.
    for (const Case& c : cases)
        EXPECT_EQ(KTAudioMixerController::getReactionToChangeKind(c.kind), c.reaction) << c.what;
}

TEST_F(KTAudioMixerControllerTest, AChangeNotificationWithoutUserInfoIsAnAssertion)
{
    controller->setMixer(mixer.get());
    // Name and sender are those of a genuine change of the bound mixer, so the handler accepts the
    // notification and gets as far as asking for the user info. The expected text is the asserted
    // expression itself.
    KTRef<KTNotification> bare = KTRef<KTNotification>::adopt(KTNewObject<KTNotification>());
    bare->setName(KTModelObject::didChangeNotificationName());
    bare->setSender(mixer.get());
    EXPECT_EQ(assertionRaisedBy([&] { controller->handleNotification(bare.get()); }), "noti->getUserInfo()");
}

TEST_F(KTAudioMixerControllerTest, AddingAGroupTrackMakesAStereoGroupScrolledIntoViewAndNamesTheUndo)
{
    configure(2, 3, 1);
    for (int i = 0; i < 8; ++i)
        addTrack();
    controller->setMixer(mixer.get());
    // Narrow enough for about three strips, while the eight tracks and the new group need more
    // than 900 pixels. Without scrolling, the new strip would lie outside the visible part.
    controller->getWindow()->setContentSize(KTMakeSize(300, controller->getWindow()->getContentSize().height));
    EXPECT_TRUE(controller->validateActionName(KTSTR("KTAudioMixerAddGroupTrackAction")));
    EXPECT_FALSE(controller->validateActionName(KTSTR("KTAudioMixerDeleteGroupTrackAction")));
    // Starts a fresh frame so that the name read below was given by this action and not left by
    // adding the tracks.
    undo->newUndoFrame();
    action("KTAudioMixerAddGroupTrackAction");
    ASSERT_EQ(mixer->getGroupTrackCount(), 1);
    auto* group = static_cast<KTAudioMixerTrack*>(mixer->getGroupTracks()->getObjectAtIndex(0));
    EXPECT_STREQ(group->getTitle()->getCString(), "G1");
    EXPECT_EQ(group->getChannelFormat(), KTAudioChannelFormatStereo);
    EXPECT_EQ(currentUndoName(), "Add Group Track");
    // Found by its track and not by an index, as the place of a group among the strips is up to
    // the mixer. The checks that follow compare the strip's edges with the visible rectangle, with
    // one pixel of tolerance on the right.
    KTAudioMixerTrackController* shown = controller->getTrackControllerForTrack(group);
    ASSERT_NE(shown, nullptr);
    const _KTRect visible = controller->getDocumentView()->getVisibleRect();
    const _KTRect frame = shown->getTrackView()->getFrame();
    EXPECT_GE(frame.x, visible.x);
    EXPECT_LE(frame.x + frame.width, visible.x + visible.width + 1) << "scrolled into view";
    // The delete action is allowed once there is a group to delete; before the add it was refused.
    EXPECT_TRUE(controller->validateActionName(KTSTR("KTAudioMixerDeleteGroupTrackAction")));
    undo->newUndoFrame();
    action("KTAudioMixerDeleteGroupTrackAction");
    EXPECT_EQ(mixer->getGroupTrackCount(), 0);
    EXPECT_EQ(currentUndoName(), "Delete Last Group Track");
}

TEST_F(KTAudioMixerControllerTest, InstrumentTracksAnnounceEveryChangeAndADeleteOfNoneNamesNoUndo)
{
    controller->setMixer(mixer.get());
    KTRef<TestNotificationObserver> observer = KTRef<TestNotificationObserver>::adopt(KTNewObject<TestNotificationObserver>());
    // Registered for a null sender, so the announcement counts whichever object posts it.
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTAudioMixerController::instrumentTracksDidChangeNotificationName(), nullptr);
    EXPECT_FALSE(controller->validateActionName(KTSTR("KTAudioMixerDeleteInstrumentTrack")));
    undo->newUndoFrame();
    // Sent although validation refuses it. Nothing is deleted, and so no undo name is set, yet the
    // announcement is still posted: observers must expect to be told without a change.
    action("KTAudioMixerDeleteInstrumentTrack");
    EXPECT_EQ(observer->count, 1);
    EXPECT_EQ(currentUndoName(), "");
    action("KTAudioMixerAddInstrumentTrack");
    ASSERT_EQ(mixer->getInstrumentTrackCount(), 1);
    EXPECT_STREQ(static_cast<KTAudioMixerTrack*>(mixer->getInstrumentTracks()->getObjectAtIndex(0))->getTitle()->getCString(), "Inst 1");
    EXPECT_EQ(currentUndoName(), "Add Instrument Track");
    EXPECT_EQ(observer->count, 2);
    EXPECT_TRUE(controller->validateActionName(KTSTR("KTAudioMixerDeleteInstrumentTrack")));
    // The observer is released at the end of this test, while the notification centre is shared
    // and goes on; it must not keep the registration.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
}

TEST_F(KTAudioMixerControllerTest, ItemsChosenFromTheConfigurePullDownReachTheMixerWindowsController)
{
    configure(2, 3, 1);
    addTrack();
    controller->setMixer(mixer.get());
    ASSERT_NE(controller->getWindow(), nullptr);
    controller->getWindow()->orderFront();
    // Whatever holds the focus of the window: nothing, then a view of it.
    EXPECT_TRUE(choosePullDownItem(headless(), controller->getConfigurePullDown(), "Hide EQs"));
    EXPECT_FALSE(controller->showsEQs());
    // The choice must arrive even when a view inside the window has the focus and the search for a
    // responder starts from there. The item is looked up by its title, which the first choice has
    // changed to \"Show EQs\".
    ASSERT_TRUE(controller->getScrollView()->makeFirstResponder());
    EXPECT_TRUE(choosePullDownItem(headless(), controller->getConfigurePullDown(), "Show EQs"));
    EXPECT_TRUE(controller->showsEQs());
}

TEST_F(KTAudioMixerControllerTest, TogglesRetitleTheirItemsAndShowOrHideTheSections)
{
    configure(2, 3, 1);
    addTrack();
    controller->setMixer(mixer.get());
    KTMenu* menu = configureMenu();
    ASSERT_NE(menu, nullptr);
    struct Item {
        int index;
        const char* title;
        const char* action;
    };
    // Indexes into the configure menu as it is loaded. Index 4 carries the submenu for groups,
    // checked separately below; a new item in the definition would shift these numbers.
    const Item items[] = {{0, "Hide EQs", "KTAudioMixerToggleEQs"}, {1, "Hide Inserts", "KTAudioMixerToggleInserts"},
        {2, "Hide Aux Sends", "KTAudioMixerToggleAuxs"}, {7, "Show EQ Graph", "KTAudioMixerShowEQGraphAction"}};
    for (const Item& item : items) {
        EXPECT_STREQ(menu->getItemAtIndex(item.index)->getTitle()->getCString(), item.title);
        EXPECT_STREQ(menu->getItemAtIndex(item.index)->getActionName()->getCString(), item.action);
    }
    KTMenu* groups = menu->getItemAtIndex(4)->getSubmenu();
    ASSERT_NE(groups, nullptr);
    EXPECT_STREQ(groups->getItemAtIndex(0)->getActionName()->getCString(), "KTAudioMixerAddGroupTrackAction");

    action("KTAudioMixerToggleEQs");
    EXPECT_STREQ(menu->getItemAtIndex(0)->getTitle()->getCString(), "Show EQs");
    EXPECT_FALSE(controller->showsEQs());
    action("KTAudioMixerToggleEQs");
    EXPECT_STREQ(menu->getItemAtIndex(0)->getTitle()->getCString(), "Hide EQs");
    // The title written by the toggle is not the one the menu is loaded with: \"Hide Aux Sends\"
    // becomes \"Show Auxs\" and then \"Hide Auxs\".
    action("KTAudioMixerToggleAuxs");
    EXPECT_STREQ(menu->getItemAtIndex(2)->getTitle()->getCString(), "Show Auxs");
    action("KTAudioMixerToggleAuxs");
    EXPECT_STREQ(menu->getItemAtIndex(2)->getTitle()->getCString(), "Hide Auxs");
    action("KTAudioMixerToggleInserts");
    EXPECT_STREQ(menu->getItemAtIndex(1)->getTitle()->getCString(), "Show Inserts");
    // The EQs and aux sends are shown again by now and the inserts are not, so the strip is 2 *
    // 110 + 40 + 450 = 710 high.
    EXPECT_EQ(controller->getTrackSize().height, 2 * kEQHeight + kAuxHeight + kIOHeight);
}

//==============================================================================
// Strips

TEST_F(KTAudioMixerControllerTest, AStripStacksItsSectionsFromTheTopAndListsThemBottomUp)
{
    configure(2, 3, 1);
    KTAudioMixerTrack* track = addTrack();
    controller->setMixer(mixer.get());
    KTAudioMixerTrackController* s = strip(0);
    struct Expected {
        KTAudioMixerControllerComponent* section;
        float y;
        float height;
    };
    // The three lists hold their sections in slot order, top to bottom. The lambdas bring them to
    // their common base so that a single table can hold the whole stack.
    auto eq = [&](int i) { return static_cast<KTAudioMixerControllerComponent*>(s->getEQComponents()->getObjectAtIndex(i)); };
    auto insert = [&](int i) { return static_cast<KTAudioMixerControllerComponent*>(s->getInsertComponents()->getObjectAtIndex(i)); };
    auto aux = [&](int i) { return static_cast<KTAudioMixerControllerComponent*>(s->getAuxComponents()->getObjectAtIndex(i)); };
    // Each y is the sum of the heights above it: the inserts start at 2 * 110 = 220, the aux send
    // at 220 + 90 = 310 and the I/O section at 350, which ends at 800, the strip's height.
    const Expected stack[] = {
        {eq(0), 0, kEQHeight}, {eq(1), 110, kEQHeight}, {insert(0), 220, kInsertHeight}, {insert(1), 250, kInsertHeight},
        {insert(2), 280, kInsertHeight}, {aux(0), 310, kAuxHeight}, {s->getIOComponent(), 350, kIOHeight},
    };
    for (const Expected& e : stack) {
        ASSERT_TRUE(e.section->isInstalled());
        const _KTRect frame = e.section->getComponentView()->getFrame();
        EXPECT_EQ(frame.x, 0);
        EXPECT_EQ(frame.y, e.y);
        EXPECT_EQ(frame.height, e.height);
        EXPECT_EQ(e.section->getComponentView()->getSuperview(), s->getTrackView());
    }
    // Position on screen is not enough: a section must also be bound to the slot with its own
    // index. The last insert and the second EQ would show a mix-up that index 0 could hide.
    EXPECT_EQ(static_cast<KTAudioMixerTrackEQController*>(eq(1))->getEqualizer(), track->getEqualizerAtIndex(1));
    EXPECT_EQ(static_cast<KTAudioMixerTrackInsertController*>(insert(2))->getInsert(), track->getInsertAtIndex(2));
    EXPECT_EQ(static_cast<KTAudioMixerTrackAuxController*>(aux(0))->getAux(), mixer->getAuxAtIndex(0));

    KTList* components = s->getComponents();
    // getComponents runs against the layout, from the I/O section at the bottom up to the first
    // EQ, so an index here is not an index into the slot lists.
    const KTAudioMixerControllerComponent* order[] = {s->getIOComponent(), aux(0), insert(2), insert(1), insert(0), eq(1), eq(0)};
    ASSERT_EQ(components->getCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(components->getObjectAtIndex(i), order[i]) << "component " << i;
}

TEST_F(KTAudioMixerControllerTest, HidingTheEQsDropsTheirProcessorsAndKeepsTheWidth)
{
    configure(2, 3, 1);
    KTAudioMixerTrack* track = addTrack();
    KTRef<KTPeakingEqualizer> peak = KTRef<KTPeakingEqualizer>::adopt(KTNewObject<KTPeakingEqualizer>());
    // The processor goes into the slot before the mixer is bound, so the section picks it up
    // during setMixer and registers a storage for its change flags with it.
    track->getEqualizerAtIndex(0)->setProcessor(peak.get());
    controller->setMixer(mixer.get());
    auto* first = static_cast<KTAudioMixerTrackEQController*>(strip(0)->getEQComponents()->getObjectAtIndex(0));
    EXPECT_EQ(first->getEqualizerProcessor(), peak.get());
    EXPECT_NE(first->getChangeFlagStorage(), nullptr);
    const float width = controller->getTrackSize().width;

    action("KTAudioMixerToggleEQs");
    EXPECT_FALSE(first->isInstalled());
    // Hiding has to unbind as well. A hidden section that stayed bound would keep its processor
    // and leave a flag storage registered for a section that no one sees.
    EXPECT_EQ(first->getEqualizer(), nullptr);
    EXPECT_EQ(first->getEqualizerProcessor(), nullptr);
    EXPECT_EQ(first->getChangeFlagStorage(), nullptr);
    EXPECT_EQ(controller->getTrackSize().width, width);
    // What is left is 3 * 30 + 40 + 450 = 580. The width is still 100, as the remaining sections
    // have the same width.
    EXPECT_EQ(controller->getTrackSize().height, 3 * kInsertHeight + kAuxHeight + kIOHeight);
    auto* insert = static_cast<KTAudioMixerControllerComponent*>(strip(0)->getInsertComponents()->getObjectAtIndex(0));
    EXPECT_EQ(insert->getComponentView()->getFrame().y, 0) << "the other sections move up";

    // A slot count that drops leaves the section kept, uninstalled and unbound.
    action("KTAudioMixerToggleEQs");
    auto* second = static_cast<KTAudioMixerTrackEQController*>(strip(0)->getEQComponents()->getObjectAtIndex(1));
    EXPECT_TRUE(second->isInstalled());
    // No updateUI follows: the window hears of the change through the mixer's notification and
    // lays the strip out again by itself.
    mixer->removeOneEqualizer();
    EXPECT_EQ(strip(0)->getEQComponents()->getCount(), 2);
    EXPECT_FALSE(second->isInstalled());
    EXPECT_EQ(second->getEqualizer(), nullptr);
}

TEST_F(KTAudioMixerControllerTest, UnbindingTheMixerDetachesEverySection)
{
    configure(1, 1, 1);
    KTAudioMixerTrack* track = addTrack();
    KTRef<KTPeakingEqualizer> peak = KTRef<KTPeakingEqualizer>::adopt(KTNewObject<KTPeakingEqualizer>());
    track->getEqualizerAtIndex(0)->setProcessor(peak.get());
    controller->setMixer(mixer.get());
    // The pointer stays good after unbinding, because the controller keeps its strips for the next
    // mixer. The sections must nevertheless let go of slots, processors and buses, which belong to
    // the mixer that is leaving.
    KTAudioMixerTrackController* s = strip(0);
    controller->setMixer(nullptr);
    EXPECT_EQ(s->getMixerTrack(), nullptr);
    auto* eq = static_cast<KTAudioMixerTrackEQController*>(s->getEQComponents()->getObjectAtIndex(0));
    EXPECT_EQ(eq->getEqualizer(), nullptr);
    EXPECT_EQ(eq->getEqualizerProcessor(), nullptr);
    EXPECT_EQ(static_cast<KTAudioMixerTrackInsertController*>(s->getInsertComponents()->getObjectAtIndex(0))->getInsert(), nullptr);
    EXPECT_EQ(static_cast<KTAudioMixerTrackAuxController*>(s->getAuxComponents()->getObjectAtIndex(0))->getAux(), nullptr);
}

TEST_F(KTAudioMixerControllerTest, MetersAreFedOnlyWhileTheWindowShowsAndFlaggedEQSectionsRefreshOnce)
{
    configure(1, 0, 0);
    KTAudioMixerTrack* track = addTrack();
    KTRef<SineSource> tone = KTRef<SineSource>::adopt(KTNewObject<SineSource>());
    // The tone takes the place of the track's sound, so that a cycle of the device leaves a peak
    // to be metered.
    track->setOutProcessor(tone.get());
    device->run();
    // One cycle of the device, run in the role of the audio thread. The track gathers its peak
    // there, and the window fetches it later on the main thread.
    auto play = [&] { runAsAudioThread([&] { device->ping(); }); };
    KTRef<KTPeakingEqualizer> peak = KTRef<KTPeakingEqualizer>::adopt(KTNewObject<KTPeakingEqualizer>());
    peak->setSampleRate(44100);
    track->getEqualizerAtIndex(0)->setProcessor(peak.get());
    controller->setMixer(mixer.get());
    KTAudioMeterView* meter = strip(0)->getIOComponent()->getMeterView();
    ASSERT_NE(meter, nullptr);

    // Not shown: no timer, and a tick of the window's function feeds nothing.
    play();
    // Reading the peak through getMaxUV leaves it in place; it is the meter update that resets it.
    // That is why the same value can be expected again after the tick below.
    const float peakBefore = track->getMaxUV();
    ASSERT_GT(peakBefore, 0.1f);
    // Calls the timer's function by hand, since a hidden window has no timer. It has to check the
    // visibility itself and must not consume the peak.
    KTAudioMixerTimerFunc(controller.get());
    EXPECT_EQ(meter->getBarPositionOfChannelAtIndex(0), 0);
    EXPECT_EQ(track->getMaxUV(), peakBefore) << "the peak waits for a visible window";

    controller->showPanel();
    // The first tick after showing feeds the meter with the peak gathered while the window was
    // hidden, and resets it.
    loop.advanceTime(0.05);
    EXPECT_GT(meter->getBarPositionOfChannelAtIndex(0), 0);
    EXPECT_EQ(track->getMaxUV(), 0.0f) << "read and reset";

    // The section does not watch the processor's values. It looks at its own flag storage on each
    // tick, refreshes its controls if something is set, and clears the flag.
    auto* section = static_cast<KTAudioMixerTrackEQController*>(strip(0)->getEQComponents()->getObjectAtIndex(0));
    KTControl* gain = section->getGainControl();
    ASSERT_NE(gain, nullptr);
    // Setting the gain raises the equaliser's flag 0.
    peak->setDbGain(9);
    EXPECT_NE(gain->getFloatValue(), 9) << "not refreshed before the tick";
    loop.advanceTime(0.05);
    EXPECT_FLOAT_EQ(gain->getFloatValue(), 9);
    EXPECT_EQ(KTAudioProcessor::getChangeFlag(section->getChangeFlagStorage(), 0), 0);
    // Puts a wrong value into the control without sending its action. A section that refreshed
    // without a flag would bring it back to 9, so a 0 that stays proves that nothing was done.
    gain->setFloatValue(0);
    loop.advanceTime(0.05);
    EXPECT_FLOAT_EQ(gain->getFloatValue(), 0) << "without a set flag the section is not refreshed";

    controller->hidePanel();
    play();
    loop.advanceTime(0.1);
    // Hidden again, the window leaves the peak alone although time passes.
    EXPECT_GT(track->getMaxUV(), 0.1f);
}

} // namespace

namespace {

// A section of its own definition, loaded from the test's folder.
class FixtureSection : public KTAudioMixerTrackControllerComponent {
public:
    // loadUI looks for a definition file of this name in the search paths. Since the name is a
    // member, a test can point the same class at a missing or a faulty definition before loading.
    KTString* getUIName() override { return KTString::createWithCString(name.c_str()); }
    std::string name = "MixerSectionFixture";
};

// Two buttons and a label; the second button already sends to the label.
const char* kFixtureSection = R"({
    objects = (
        { "@id" = 0; "@isa" = KTUIDesignerDoc; "@rootObjects" = 1; "@connections" = 2; },
        { "@id" = 1; "@isa" = KTList; count = 2; "@0" = 3; "@1" = 4; },
        { "@id" = 2; "@isa" = KTList; count = 1; "@0" = 10; },
        { "@id" = 3; "@isa" = KTUIDCustomObject; UIDObjectName = "Files Owner"; },
        { "@id" = 4; "@isa" = KTWindow; title = Fixture; contentSize = "90,64"; styleMask = 7; "@rootView" = 5; },
        { "@id" = 5; "@isa" = KTRootView; frame = "0,0,90,64"; "@subviews" = 6; },
        { "@id" = 6; "@isa" = KTList; count = 3; "@0" = 7; "@1" = 8; "@2" = 9; },
        { "@id" = 7; "@isa" = KTButton; frame = "2,2,40,20"; title = A; "@superview" = 5; },
        { "@id" = 8; "@isa" = KTButton; frame = "2,24,40,20"; title = B; actionName = labelAction; "@responder" = 9; "@superview" = 5; },
        { "@id" = 9; "@isa" = KTLabel; frame = "2,46,80,16"; "@superview" = 5; },
        { "@id" = 10; "@isa" = KTUIDObjectConnection; "@object" = 3; propertyName = window; "@target" = 4; ownsTarget = NO; needsToBeEstablished = YES; }
    );
})";

// The same without the window outlet.
const char* kFixtureWithoutWindow = R"({
    objects = (
        { "@id" = 0; "@isa" = KTUIDesignerDoc; "@rootObjects" = 1; },
        { "@id" = 1; "@isa" = KTList; count = 2; "@0" = 2; "@1" = 3; },
        { "@id" = 2; "@isa" = KTUIDCustomObject; UIDObjectName = "Files Owner"; },
        { "@id" = 3; "@isa" = KTWindow; title = Fixture; contentSize = "90,64"; styleMask = 7; }
    );
})";

} // namespace

TEST_F(KTAudioMixerControllerTest, LoadingASectionMovesItsControlsAndWiresOnlyTheUnconnectedOnes)
{
    // mkdtemp writes the final name into this buffer, so it must be an array that can be changed
    // and not a string literal.
    char name[] = "/tmp/zephra-mixer-section-XXXXXX";
    const std::string folder = mkdtemp(name);
    // Both definitions go into one folder, which then serves as a search path. The section finds
    // them by file name without the extension.
    for (auto [file, text] : {std::pair{"MixerSectionFixture.ktui", kFixtureSection}, std::pair{"MixerSectionWithoutWindow.ktui", kFixtureWithoutWindow}}) {
        FILE* out = fopen((folder + "/" + file).c_str(), "w");
        ASSERT_NE(out, nullptr);
        fputs(text, out);
        fclose(out);
    }
    KTUIDLoader::addSearchPath(KTFilePathForSystemPath(folder.c_str()));

    KTRef<FixtureSection> section = KTRef<FixtureSection>::adopt(static_cast<FixtureSection*>((new FixtureSection)->_initNewObject()));
    section->loadUI();
    // The size comes from the contentSize of the window in the definition. The window is only a
    // carrier: its controls move into the section's own view, which takes that size.
    EXPECT_EQ(section->getSize().width, 90);
    EXPECT_EQ(section->getSize().height, 64);
    KTView* view = section->getComponentView();
    EXPECT_EQ(view->getFrame().width, 90);
    EXPECT_EQ(view->getFrame().height, 64);
    ASSERT_EQ(view->getSubviews()->getCount(), 3);
    auto* a = KTCast<KTControl>(view->getSubviews()->getObjectAtIndex(0));
    auto* b = KTCast<KTControl>(view->getSubviews()->getObjectAtIndex(1));
    auto* label = KTCast<KTView>(view->getSubviews()->getObjectAtIndex(2));
    ASSERT_TRUE(a && b && label);
    // Button A has no responder in the definition, so the section makes itself the responder and
    // sets the common action. Button B names the label as its responder and keeps both its target
    // and its action; wiring it again would cut a connection that was made on purpose.
    EXPECT_EQ(a->getResponder(), section.get());
    EXPECT_STREQ(a->getActionName()->getCString(), "KTAudioMixerControllerComponentAction");
    EXPECT_EQ(b->getResponder(), label) << "connected in the definition";
    EXPECT_STREQ(b->getActionName()->getCString(), "labelAction");
    EXPECT_EQ(label->getSuperview(), view);
    section->responderHierarchyWillBeReleased();

    struct Case {
        const char* name;
        const char* reason;
    };
    // Two ways to fail: no file of that name, and a file whose window is not connected to the
    // owner. Both give the same kind of exception, and the reason begins with the section's name
    // so that the faulty definition can be found.
    for (const Case& c : {Case{"MixerSectionMissing", "MixerSectionMissing not found."},
             Case{"MixerSectionWithoutWindow", "MixerSectionWithoutWindow: window not connected."}}) {
        KTRef<FixtureSection> broken = KTRef<FixtureSection>::adopt(static_cast<FixtureSection*>((new FixtureSection)->_initNewObject()));
        broken->name = c.name;
        KTException* failure = KTCatchException([&] { broken->loadUI(); });
        ASSERT_NE(failure, nullptr) << c.name;
        EXPECT_STREQ(failure->getName()->getCString(), "KTResourceException");
        EXPECT_STREQ(failure->getReason()->getCString(), c.reason);
    }
    // The search paths are shared by the whole process. The folder added above is the last entry
    // and is taken off again before it is deleted.
    KTUIDLoader::getSearchPaths()->removeLastObject();
    std::filesystem::remove_all(folder);
}

TEST_F(KTAudioMixerControllerTest, AWindowDefinitionWithoutItsViewsIsAResourceError)
{
    // The master view missing: an owner whose definition connects only the scroll view.
    char name[] = "/tmp/zephra-mixer-window-XXXXXX";
    const std::string folder = mkdtemp(name);
    FILE* out = fopen((folder + "/AudioMixer.ktui").c_str(), "w");
    ASSERT_NE(out, nullptr);
    // The owner has a single connection, scrollView. Everything else needed to load the window is
    // present, so the failure can only be about the outlet that is not connected.
    fputs(R"({
    objects = (
        { "@id" = 0; "@isa" = KTUIDesignerDoc; "@rootObjects" = 1; "@connections" = 2; },
        { "@id" = 1; "@isa" = KTList; count = 2; "@0" = 3; "@1" = 4; },
        { "@id" = 2; "@isa" = KTList; count = 1; "@0" = 8; },
        { "@id" = 3; "@isa" = KTUIDCustomObject; UIDObjectName = "Files Owner"; },
        { "@id" = 4; "@isa" = KTWindow; UIDObjectName = Window; title = Mixer; contentSize = "300,300"; styleMask = 7; "@rootView" = 5; },
        { "@id" = 5; "@isa" = KTRootView; frame = "0,0,300,300"; "@subviews" = 6; },
        { "@id" = 6; "@isa" = KTList; count = 1; "@0" = 7; },
        { "@id" = 7; "@isa" = KTScrollView; frame = "0,0,300,300"; "@superview" = 5; },
        { "@id" = 8; "@isa" = KTUIDObjectConnection; "@object" = 3; propertyName = scrollView; "@target" = 7; ownsTarget = NO; needsToBeEstablished = YES; }
    );
})", out);
    fclose(out);
    // Searched last added first: this folder's definition stands in for the shipped one.
    KTUIDLoader::addSearchPath(KTFilePathForSystemPath(folder.c_str()));
    configure(1, 1, 1);
    addTrack();
    // The window is loaded when the mixer is bound, so this is where the error surfaces. It has to
    // be an exception naming the outlet, not a null view met later during layout.
    KTException* failure = KTCatchException([&] { controller->setMixer(mixer.get()); });
    ASSERT_NE(failure, nullptr);
    EXPECT_STREQ(failure->getName()->getCString(), "KTResourceException");
    EXPECT_STREQ(failure->getReason()->getCString(), "AudioMixer: masterView not connected.");
    KTUIDLoader::getSearchPaths()->removeLastObject();
    std::filesystem::remove_all(folder);
}

//==============================================================================
// The EQ, insert and aux send sections

namespace {

TEST(KTEQFormatters, QShowsTwoDecimalsBelowTenAndOneAboveAndFrequencyReadsTheEqualizer)
{
    KTRef<KTEQQFormatter> q = KTRef<KTEQQFormatter>::adopt(KTNewObject<KTEQQFormatter>());
    // The control carries the base-two logarithm of Q and the formatter shows Q itself: 2^3 =
    // 8.00, 2^3.5 = 11.31 and so \"11.3\", 2^-5 = 0.03125 and so \"0.03\".
    const struct {
        float value;
        const char* text;
    } cases[] = {{0, "1.00"}, {3, "8.00"}, {3.5f, "11.3"}, {-5, "0.03"}};
    for (const auto& c : cases)
        EXPECT_STREQ(q->getStringForFloatValue(c.value)->getCString(), c.text) << c.value;

    KTRef<KTEQFreqFormatter> freq = KTRef<KTEQFreqFormatter>::adopt(KTNewObject<KTEQFreqFormatter>());
    // Without an equaliser there is no frequency to show, and the text is empty whatever value
    // comes in.
    EXPECT_STREQ(freq->getStringForFloatValue(1.5f)->getCString(), "");
    KTRef<KTPeakingEqualizer> peak = KTRef<KTPeakingEqualizer>::adopt(KTNewObject<KTPeakingEqualizer>());
    peak->setFreq(1000);
    freq->setEqualizer(peak.get());
    EXPECT_STREQ(freq->getStringForFloatValue(-3)->getCString(), "1000 Hz") << "the value passed in is not used";
}

// Keeps the user info of the last announcement of the active equalisers.
class SelectedEqualizerObserver : public KTObject {
public:
    void handleNotification(KTNotification* notification) override
    {
        ++count;
        // Retained, since the test looks at the dictionary after the notification is gone. An
        // announcement without user info replaces the previous one with null, which the tests read
        // as: no active equaliser.
        lastUserInfo = KTRef<KTDictionary>::retain(notification->getUserInfo());
    }
    int count = 0;
    KTRef<KTDictionary> lastUserInfo;
};

// Adds helpers for working the sections of the first strip the way a user does, and listens for
// the announcements that the EQ graph lives on. Tests must have a track and a bound mixer before
// they ask for a section.
class KTAudioMixerSectionTest : public KTAudioMixerControllerTest {
protected:
    void SetUp() override
    {
        KTAudioMixerControllerTest::SetUp();
        KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTAudioMixerTrackEQController::selectedEqualizerNotificationName(), nullptr);
    }
    void TearDown() override
    {
        // Unregistered before the base takes the mixer and the window apart, so that nothing
        // announced during that time reaches the observer.
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
        KTAudioMixerControllerTest::TearDown();
    }
    KTAudioMixerTrackEQController* eqSection(int i)
    {
        return static_cast<KTAudioMixerTrackEQController*>(strip(0)->getEQComponents()->getObjectAtIndex(i));
    }
    KTAudioMixerTrackInsertController* insertSection(int i)
    {
        return static_cast<KTAudioMixerTrackInsertController*>(strip(0)->getInsertComponents()->getObjectAtIndex(i));
    }
    KTAudioMixerTrackAuxController* auxSection(int i)
    {
        return static_cast<KTAudioMixerTrackAuxController*>(strip(0)->getAuxComponents()->getObjectAtIndex(i));
    }
    // The control takes the value and sends its action as a user's edit does.
    void edit(KTControl* control, float value)
    {
        // A fatal gtest check leaves just the function it is in. The helper returns without
        // touching the null control, and the calling test goes on with its next line.
        ASSERT_NE(control, nullptr);
        // Setting the value does not send the action, so both calls are needed. Setting alone is
        // what a refresh does.
        control->setFloatValue(value);
        control->sendAction();
    }
    void choose(KTPopUpButton* popUp, int index)
    {
        ASSERT_NE(popUp, nullptr);
        popUp->setIntValue(index);
        // Reading the value back catches an index for which the menu has no item, before the
        // action could be sent with another choice.
        ASSERT_EQ(popUp->getIntValue(), index);
        popUp->sendAction();
    }

    KTRef<SelectedEqualizerObserver> observer = KTRef<SelectedEqualizerObserver>::adopt(KTNewObject<SelectedEqualizerObserver>());
};

TEST_F(KTAudioMixerSectionTest, TheTypePopUpPutsOrRemovesTheEqualizerAndTheRefreshFollows)
{
    configure(1, 0, 0);
    KTAudioMixerTrack* track = addTrack();
    track->setTitle(KTSTR("Drums"));
    controller->setMixer(mixer.get());
    KTAudioMixerTrackEQController* section = eqSection(0);
    auto* qSlider = KTCast<KTSlider>(section->getQControl());
    ASSERT_NE(qSlider, nullptr);

    // Pop-up index 0 stands for no equaliser, and 1 to 3 for the high shelf, the peak and the low
    // shelf. Going through them downwards makes each case after the first replace a processor of
    // another class. The Q limits are base-two logarithms: a shelf gets 2^-1.3 to 2^-0.3, about
    // 0.41 to 0.81, and a peak 1/32 to 32.
    const struct {
        int type;
        const char* className;
        const char* undoName;
        float qMin, qMax;
    } cases[] = {
        {3, "KTLoShelfEqualizer", "Select Equalizer", -1.3f, -0.3f},
        {2, "KTPeakingEqualizer", "Select Equalizer", -5.0f, 5.0f},
        {1, "KTHiShelfEqualizer", "Select Equalizer", -1.3f, -0.3f},
    };
    for (const auto& c : cases) {
        choose(section->getPopUp(), c.type);
        KTAudioProcessor* processor = track->getEqualizerAtIndex(0)->getProcessor();
        ASSERT_NE(processor, nullptr) << c.type;
        EXPECT_TRUE(processor->isMemberOfClassWithName(KTString::createWithCString(c.className))) << c.type;
        EXPECT_EQ(currentUndoName(), c.undoName);
        // Called directly because the test does not wait for the window to refresh. Only after it
        // do the Q slider's limits fit the new class.
        section->updateUI();
        EXPECT_FLOAT_EQ(qSlider->getMinFloatValue(), c.qMin) << c.type;
        EXPECT_FLOAT_EQ(qSlider->getMaxFloatValue(), c.qMax) << c.type;
        EXPECT_EQ(section->getPopUp()->getIntValue(), c.type);
        EXPECT_TRUE(section->getGainControl()->isEnabled());
        ASSERT_GT(observer->count, 0);
        // The dictionary tells the graph the track's title, the active processors and the one just
        // worked on. The current processor is the new one, so the announcement must come after the
        // slot has been filled.
        KTDictionary* info = observer->lastUserInfo.get();
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(KTCast<KTString>(info->getObjectForKey(KTSTR("title")))->getCString(), "Drums");
        EXPECT_EQ(info->getObjectForKey(KTSTR("currentProcessor")), processor);
        EXPECT_EQ(mixer->getPermanentlyProcessedTrack(), track);
    }
    EXPECT_EQ(section->getFreqFormatter()->getEqualizer(), track->getEqualizerAtIndex(0)->getProcessor())
        << "the frequency tip follows the bound processor";

    // The empty choice takes the processor out. As the track had no other equaliser, the
    // announcement carries no user info, and the next refresh disables the controls and takes the
    // processor away from the frequency formatter.
    choose(section->getPopUp(), 0);
    EXPECT_EQ(track->getEqualizerAtIndex(0)->getProcessor(), nullptr);
    EXPECT_EQ(currentUndoName(), "Remove Equalizer");
    EXPECT_EQ(observer->lastUserInfo.get(), nullptr) << "no active equaliser, no user info";
    section->updateUI();
    for (KTControl* control : {section->getGainControl(), section->getFreqControl(), section->getQControl(),
             static_cast<KTControl*>(section->getBypassButton())})
        EXPECT_FALSE(control->isEnabled());
    EXPECT_EQ(section->getFreqFormatter()->getEqualizer(), nullptr);
    EXPECT_STREQ(section->getFreqControl()->getToolTipFormatter()->getStringForFloatValue(0)->getCString(), "");
}

TEST_F(KTAudioMixerSectionTest, ParameterEditsReachTheEqualizerOnTheAudioThreadAndAreNamed)
{
    configure(1, 0, 0);
    KTAudioMixerTrack* track = addTrack();
    KTRef<SineSource> tone = KTRef<SineSource>::adopt(KTNewObject<SineSource>());
    track->setOutProcessor(tone.get());
    KTRef<KTPeakingEqualizer> peak = KTRef<KTPeakingEqualizer>::adopt(KTNewObject<KTPeakingEqualizer>());
    peak->setSampleRate(44100);
    track->getEqualizerAtIndex(0)->setProcessor(peak.get());
    device->run();
    controller->setMixer(mixer.get());
    KTAudioMixerTrackEQController* section = eqSection(0);
    EXPECT_EQ(section->getGainControl()->getToolTipFormatter(), KTAudioMixerTrackEQController::getGainFormatter());
    EXPECT_STREQ(section->getGainControl()->getToolTipFormatter()->getStringForFloatValue(3)->getCString(), "+3.0 db");
    EXPECT_STREQ(section->getQControl()->getToolTipFormatter()->getStringForFloatValue(3)->getCString(), "8.00");

    // The three edits change parameters of a processor that may be running, so they are queued for
    // it and their effect is not checked yet. The undo name is there at once, because it is set on
    // the main thread.
    edit(section->getGainControl(), 6);
    EXPECT_EQ(currentUndoName(), "Edit Equalizer Gain");
    edit(section->getFreqControl(), 1);
    EXPECT_EQ(currentUndoName(), "Edit Equalizer Frequency");
    edit(section->getQControl(), 2);
    EXPECT_EQ(currentUndoName(), "Edit Equalizer Q");
    // One cycle lets the equaliser take up the queued values. Frequency and Q are compared through
    // getLogFreq and getLogQ, since their controls work with logarithms.
    runAsAudioThread([&] { device->ping(); });
    EXPECT_FLOAT_EQ(peak->getDbGain(), 6);
    EXPECT_NEAR(peak->getLogFreq(), 1, 1e-4);
    EXPECT_NEAR(peak->getLogQ(), 2, 1e-4);
}

TEST_F(KTAudioMixerSectionTest, BypassSwitchesTheSlotAndTheAnnouncementListsOnlyActiveEqualizers)
{
    configure(2, 0, 0);
    KTAudioMixerTrack* track = addTrack();
    KTRef<KTPeakingEqualizer> peak = KTRef<KTPeakingEqualizer>::adopt(KTNewObject<KTPeakingEqualizer>());
    track->getEqualizerAtIndex(0)->setProcessor(peak.get());
    controller->setMixer(mixer.get());

    // Without a processor the parameter and bypass controls change nothing.
    const std::string before = currentUndoName();
    // The second slot is empty. Its controls may still send actions, and those must neither name
    // an undo step nor change the slot's bypass state.
    edit(eqSection(1)->getGainControl(), 4);
    edit(eqSection(1)->getBypassButton(), 0);
    EXPECT_EQ(currentUndoName(), before);
    EXPECT_FALSE(track->getEqualizerAtIndex(1)->isBypassing());

    // The button shows that the slot is on, so its value is the opposite of the bypass: 0 bypasses
    // the equaliser and 1 brings it back.
    edit(eqSection(0)->getBypassButton(), 0);
    EXPECT_TRUE(track->getEqualizerAtIndex(0)->isBypassing());
    EXPECT_EQ(currentUndoName(), "Disable Equalizer");
    EXPECT_EQ(observer->lastUserInfo.get(), nullptr) << "its only active equaliser went off";

    edit(eqSection(0)->getBypassButton(), 1);
    EXPECT_FALSE(track->getEqualizerAtIndex(0)->isBypassing());
    EXPECT_EQ(currentUndoName(), "Enable Equalizer");
    ASSERT_NE(observer->lastUserInfo.get(), nullptr);
    auto* processors = KTCast<KTList>(observer->lastUserInfo->getObjectForKey(KTSTR("processors")));
    ASSERT_NE(processors, nullptr);
    // The track has two slots, but the list names active processors and not slots, so the empty
    // one leaves no gap or null entry.
    ASSERT_EQ(processors->getCount(), 1);
    EXPECT_EQ(processors->getObjectAtIndex(0), peak.get());

    // Announced from the empty slot's section: the list, but no current processor.
    choose(eqSection(1)->getPopUp(), 0);
    ASSERT_NE(observer->lastUserInfo.get(), nullptr);
    EXPECT_EQ(observer->lastUserInfo->getObjectForKey(KTSTR("currentProcessor")), nullptr);
}

TEST_F(KTAudioMixerSectionTest, TheEQGraphOpenedLaterShowsTheEqualizersChosenBefore)
{
    configure(2, 0, 0);
    KTAudioMixerTrack* track = addTrack();
    track->setTitle(KTSTR("Drums"));
    controller->setMixer(mixer.get());
    // Both choices are made while the graph's window has not been opened by this test. The graph
    // must therefore get at the earlier announcement when it opens, because none comes afterwards.
    choose(eqSection(0)->getPopUp(), 3);
    choose(eqSection(1)->getPopUp(), 2);
    KTAudioProcessor* shelf = track->getEqualizerAtIndex(0)->getProcessor();
    KTAudioProcessor* peak = track->getEqualizerAtIndex(1)->getProcessor();
    ASSERT_NE(shelf, nullptr);
    ASSERT_NE(peak, nullptr);

    // The user opens the graph from the window's configure menu afterwards.
    controller->getWindow()->orderFront();
    ASSERT_TRUE(choosePullDownItem(headless(), controller->getConfigurePullDown(), "Show EQ Graph"));
    // The graph's controller is shared, and the menu item works on this same object.
    KTAudioEqualizerGraphCtrl* graph = KTAudioEqualizerGraphCtrl::getEqualizerGraphCtrl();
    ASSERT_NE(graph->getWindow(), nullptr);
    EXPECT_TRUE(graph->getWindow()->isVisible());
    EXPECT_STREQ(graph->getWindow()->getTitle()->getCString(), "EQ: Drums");
    KTList* shown = graph->getGraphView()->getParametricEqualizers();
    ASSERT_EQ(shown->getCount(), 2);
    // The order is that of the slots, not that of the choices, while the current one is the
    // equaliser that was chosen last. Here both orders agree: slot 0 first, then slot 1.
    EXPECT_EQ(shown->getObjectAtIndex(0), shelf);
    EXPECT_EQ(shown->getObjectAtIndex(1), peak);
    EXPECT_EQ(graph->getGraphView()->getCurrentParametricEqualizer(), peak) << "the one chosen last";
}

TEST_F(KTAudioMixerSectionTest, TheAuxSendEditsItsBusAndIgnoresABusThatLeftTheMixer)
{
    configure(0, 0, 2);
    KTAudioMixerTrack* track = addTrack();
    controller->setMixer(mixer.get());
    // The second of two buses, so that a section which always wrote to index 0 would be found out.
    KTAudioMixerTrackAuxController* section = auxSection(1);
    auto* level = KTCast<KTSlider>(section->getGainControl());
    ASSERT_NE(level, nullptr);
    // The slider works in fader positions from which KTFactorForAudioFader makes the gain factor.
    // The default of 1.0 lies below the upper end of 1.5, so a send can also be raised above it.
    EXPECT_FLOAT_EQ(level->getMaxFloatValue(), 1.5f);
    auto* defaultValue = KTCast<KTNumber>(level->getDefaultObjectValue());
    ASSERT_NE(defaultValue, nullptr);
    EXPECT_FLOAT_EQ(defaultValue->getFloatValue(), 1.0f);
    EXPECT_EQ(level->getToolTipFormatter(), KTAudioMixerTrackAuxController::getLevelFormatter());

    edit(level, 0.5f);
    EXPECT_FLOAT_EQ(track->getAuxGainFloatValueAtIndex(1), KTFactorForAudioFader(0.5f));
    EXPECT_EQ(currentUndoName(), "Edit AUX Send Gain");
    edit(section->getBypassButton(), 0);
    EXPECT_TRUE(track->isAuxBypassingAtIndex(1));
    EXPECT_EQ(currentUndoName(), "Disable AUX Send");
    edit(section->getBypassButton(), 1);
    EXPECT_FALSE(track->isAuxBypassingAtIndex(1));
    EXPECT_EQ(currentUndoName(), "Enable AUX Send");

    // The section keeps a bus the mixer no longer has until the strip rebinds it.
    KTRef<KTAudioMixerAux> gone = KTRef<KTAudioMixerAux>::retain(mixer->getAuxAtIndex(0));
    KTRef<KTAudioMixerTrackAuxController> first = KTRef<KTAudioMixerTrackAuxController>::retain(auxSection(0));
    mixer->removeAux(gone.get());
    // Binds the removed bus by hand to produce the moment between its removal and the next
    // rebinding. The mixer no longer knows an index for it, hence -1.
    first->setAux(gone.get());
    ASSERT_EQ(first->getAuxIndex(), -1);
    const float gain = track->getAuxGainFloatValueAtIndex(0);
    const std::string name = currentUndoName();
    // With index -1 the edit must stop before it reaches the track. The gain is compared at index
    // 0, where the remaining bus now sits and where a mistaken write would land.
    edit(first->getGainControl(), 1.2f);
    EXPECT_EQ(track->getAuxGainFloatValueAtIndex(0), gain);
    EXPECT_EQ(currentUndoName(), name);
    first->setAux(nullptr);
}

// A built-in plug-in: the catalogue makes an instance of the class its binary names.
KTRef<KTAudioPlugInDescription> builtInDescription(const char* className, const char* title)
{
    // The description is not added to the catalogue; it is handed to a section directly. The class
    // name may be one that does not exist, which is how the tests get a plug-in that cannot be
    // made.
    KTRef<KTAudioPlugInDescription> description = KTRef<KTAudioPlugInDescription>::adopt(KTNewObject<KTAudioPlugInDescription>());
    description->_setKind(KTAudioPlugInKindInternal);
    description->_setTitle(KTString::createWithCString(title));
    description->setBinary(KTAudioPlugInBinary::createWithParameters(
        KTAudioPlugInKindInternal, KTString::createWithCString(className), KTString::createWithCString(title), KTSTR("1")));
    return description;
}

// What choosing the plug-in's item in a shared menu hands the section that opened it.
void sendChoice(KTResponder* section, KTAudioPlugInDescription* description, const char* actionName = "KTAudioMixerChoosePlugIn")
{
    // Builds the action with an item that carries the plug-in, as the section reads its choice
    // from the sending item. No menu is opened, so the routing by the open pull-down is left out
    // here and has tests of its own.
    KTRef<KTMixerControllerEffectMenuItem> item = KTRef<KTMixerControllerEffectMenuItem>::adopt(KTNewObject<KTMixerControllerEffectMenuItem>());
    item->setPlugInDescription(description);
    KTAction* choice = KTAction::createWithName(KTString::createWithCString(actionName));
    choice->setSendingMenuItem(item.get());
    section->handleAction(choice);
}

TEST_F(KTAudioMixerSectionTest, ChoosingAnEffectMovesTheEditorPanelAndAFailedOneLeavesTheSlotEmpty)
{
    configure(0, 1, 0);
    KTAudioMixerTrack* track = addTrack();
    track->setChannelFormat(KTAudioChannelFormatStereo);
    // The slot starts with a processor whose panel is open. Replacing it should close that panel
    // and open one for the new effect, so that the user still has an editor for the slot.
    KTRef<TestParameterProcessor> old = makeTestProcessor(1);
    track->getInsertAtIndex(0)->setProcessor(old.get());
    controller->setMixer(mixer.get());
    KTAudioMixerTrackInsertController* section = insertSection(0);
    ASSERT_NE(controller->openPanelForAudioProcessor(old.get()), nullptr);

    // Hides the fixture's choose, which works on pop-ups, for the rest of this test.
    auto choose = [&](KTAudioPlugInDescription* description) { sendChoice(section, description); };
    KTRef<KTAudioPlugInDescription> peakPlugIn = builtInDescription("KTPeakingEqualizer", "Peak");
    choose(peakPlugIn.get());
    KTAudioProcessor* chosen = track->getInsertAtIndex(0)->getProcessor();
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(chosen->isMemberOfClassWithName(KTSTR("KTPeakingEqualizer")));
    EXPECT_EQ(currentUndoName(), "Select Insert Effect");
    EXPECT_EQ(KTAudioProcessorPanel::getPanelForAudioProcessor(old.get()), nullptr) << "the old panel closed";
    KTAudioProcessorPanel* panel = KTAudioProcessorPanel::getPanelForAudioProcessor(chosen);
    ASSERT_NE(panel, nullptr);
    // The count of one shows that the panel was replaced and not added, and the next line that the
    // controller's list agrees with the lookup by processor.
    EXPECT_EQ(controller->getAudioProcessorPanels()->getCount(), 1);
    EXPECT_EQ(controller->getAudioProcessorPanels()->getObjectAtIndex(0), panel);

    section->updateUI();
    EXPECT_STREQ(section->getPopUp()->getTitle()->getCString(), "Peak");
    EXPECT_EQ(section->getPopUp()->getMenu(), controller->getStereoEffectMenu());

    edit(section->getBypassButton(), 0);
    EXPECT_TRUE(track->getInsertAtIndex(0)->isBypassing());
    EXPECT_EQ(currentUndoName(), "Disable Insert");

    KTRef<KTAudioPlugInDescription> broken = builtInDescription("NoSuchProcessorClass", "Broken");
    // No instance can be made of this class. The slot ends up empty instead of keeping the
    // previous effect, and the previous panel is closed with it.
    choose(broken.get());
    EXPECT_EQ(track->getInsertAtIndex(0)->getProcessor(), nullptr);
    EXPECT_EQ(controller->getAudioProcessorPanels()->getCount(), 0);
    section->updateUI();
    EXPECT_STREQ(section->getPopUp()->getTitle()->getCString(), "");
    EXPECT_STREQ(section->getPopUp()->getToolTip()->getCString(), "Insert");
    EXPECT_FALSE(section->getBypassButton()->isEnabled());

    // A click on an empty slot's pull-down opens nothing.
    section->handleAction(KTAction::createWithName(KTSTR("KTAudioMixerEditPlugIn")));
    EXPECT_EQ(controller->getAudioProcessorPanels()->getCount(), 0);
}

TEST_F(KTAudioMixerSectionTest, TheInsertMenuFollowsTheMonoOrStereoFormat)
{
    configure(0, 1, 0);
    KTAudioMixerTrack* track = addTrack();
    controller->setMixer(mixer.get());
    KTAudioMixerTrackInsertController* section = insertSection(0);
    track->setChannelFormat(KTAudioChannelFormatMono);
    section->updateUI();
    // The effect menus belong to the controller and are shared by the sections, so the comparison
    // is by identity. Changing the format does not swap the menu by itself in this test; updateUI
    // is called each time before the check.
    EXPECT_EQ(section->getPopUp()->getMenu(), controller->getMonoEffectMenu());
    track->setChannelFormat(KTAudioChannelFormatStereo);
    section->updateUI();
    EXPECT_EQ(section->getPopUp()->getMenu(), controller->getStereoEffectMenu());
}

} // namespace

//==============================================================================
// The master strip

namespace {

// A silent device with two output pairs.
class FourOutputDevice : public KTAudioNullDevice {
public:
    // Count and format have to agree: four channels, and a bus format with four added. The output
    // pop-up then offers the two pairs that start at channels 0 and 2.
    FourOutputDevice()
    {
        _outputChannelCount = 4;
        _outputChannelFormat = KTAudioChannelFormatBus + 4;
    }
};

// The master strip stores settings for later sessions, so these tests run on a preferences file in
// a temporary folder. That keeps the real file unchanged and gives each test empty settings to
// start from.
class KTAudioMixerMasterTest : public KTAudioMixerSectionTest {
protected:
    void SetUp() override
    {
        KTAudioMixerSectionTest::SetUp();
        char pattern[] = "/tmp/zephra-mixer-master-XXXXXX";
        folder = mkdtemp(pattern);
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/Test Preferences.plist").c_str()));
    }
    void TearDown() override
    {
        // The mixer and the window go first, while the test's preferences are still in force; the
        // preferences are then dropped before their folder is deleted. The form of remove_all with
        // an error code does not throw if that fails.
        KTAudioMixerSectionTest::TearDown();
        KTPreferences::_resetDefaultPreferences();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // The window has a single master controller. It stays the same when strips are rebuilt, so the
    // sections can be fetched again at any time after setMixer.
    KTAudioMixerMasterController* master() { return controller->getMasterControllerAtIndex(0); }
    KTAudioMixerMasterIOController* io() { return master()->getIOComponent(); }
    KTAudioMixerMasterAuxController* auxReturn(int i)
    {
        return static_cast<KTAudioMixerMasterAuxController*>(master()->getAuxComponents()->getObjectAtIndex(i));
    }

    std::string folder;
};

TEST_F(KTAudioMixerMasterTest, CoupledFadersMoveTogetherAndUncoupledOnesMoveOneChannel)
{
    addTrack();
    controller->setMixer(mixer.get());
    KTAudioMixerMasterIOController* section = io();
    ASSERT_NE(section->getSyncGainsButton(), nullptr);
    EXPECT_STREQ(section->getSyncGainsButton()->getTitle()->getCString(), "Sync Faders");
    EXPECT_STREQ(section->getPlayThroughButton()->getTitle()->getCString(), "Rec Monitor");
    EXPECT_EQ(section->getSyncGainsButton()->getIntValue(), 1) << "coupled at start";
    // The faders act on the main output's pair, so the mixer's gains are read relative to its
    // first channel.
    const int first = mixer->getMainOutChannelFirstIndex();
    // While the transport plays, only the faders put a clip light out.
    KTAudioTimeManager::getTimeManager()->_setPlayingDirectly(true);
    // The time manager is shared by the whole process. The scope exit stops it even when a fatal
    // check leaves the test early.
    KTScopeExit stopped([] { KTAudioTimeManager::getTimeManager()->_setPlayingDirectly(false); });

    // The light is lit on the right while the left fader is moved: it can only go out because the
    // coupled edit treats both channels.
    section->getRightMeterView()->setShowsClipLight(true);
    edit(section->getLeftGainControl(), 0.5f);
    EXPECT_FLOAT_EQ(section->getRightGainControl()->getFloatValue(), 0.5f);
    EXPECT_FLOAT_EQ(mixer->getGainForOutputChannelAtIndex(first), KTFactorForAudioFader(0.5f));
    EXPECT_FLOAT_EQ(mixer->getGainForOutputChannelAtIndex(first + 1), KTFactorForAudioFader(0.5f));
    EXPECT_FALSE(section->getRightMeterView()->showsClipLight()) << "both clip lights go out";
    EXPECT_EQ(currentUndoName(), "Edit Master Level");

    // Uncoupling by itself moves nothing. Afterwards the left fader and its gain must stay at 0.5
    // while the right goes to 0.9, and the left light stays on.
    edit(section->getSyncGainsButton(), 0);
    section->getLeftMeterView()->setShowsClipLight(true);
    edit(section->getRightGainControl(), 0.9f);
    EXPECT_FLOAT_EQ(section->getLeftGainControl()->getFloatValue(), 0.5f);
    EXPECT_FLOAT_EQ(mixer->getGainForOutputChannelAtIndex(first), KTFactorForAudioFader(0.5f));
    EXPECT_FLOAT_EQ(mixer->getGainForOutputChannelAtIndex(first + 1), KTFactorForAudioFader(0.9f));
    EXPECT_TRUE(section->getLeftMeterView()->showsClipLight()) << "only the moved channel's light goes out";
}

TEST_F(KTAudioMixerMasterTest, AFullScaleBurstLightsTheClipLightsUntilTheFirstUpdateAfterTheTransportStops)
{
    KTAudioMixerTrack* track = addTrack();
    track->setChannelFormat(KTAudioChannelFormatStereo);
    KTRef<SineSource> tone = KTRef<SineSource>::adopt(KTNewObject<SineSource>());
    track->setOutProcessor(tone.get());
    device->run();
    controller->setMixer(mixer.get());
    KTAudioMixerMasterIOController* section = io();
    ASSERT_NE(section->getLeftMeterView(), nullptr);
    ASSERT_NE(section->getRightMeterView(), nullptr);
    // One full round: set the loudness, let the device run a cycle so that the mixer gathers new
    // peaks, then have the section read them. Without a new cycle the update would find no fresh
    // peak.
    auto update = [&](float amplitude) {
        tone->amplitude = amplitude;
        runAsAudioThread([&] { device->ping(); });
        section->updateMeterViews();
    };
    // Two separate tests instead of one and its negation. With one light on and the other off,
    // both give false, so a state that is half right cannot pass.
    auto lit = [&] { return section->getLeftMeterView()->showsClipLight() && section->getRightMeterView()->showsClipLight(); };
    auto dark = [&] { return !section->getLeftMeterView()->showsClipLight() && !section->getRightMeterView()->showsClipLight(); };
    KTAudioTimeManager* time = KTAudioTimeManager::getTimeManager();
    KTScopeExit stopped([time] { time->_setPlayingDirectly(false); });

    update(0.3f);
    EXPECT_TRUE(dark()) << "below full scale";
    time->_setPlayingDirectly(true);
    update(1.0f);
    EXPECT_GE(section->getLeftMeterView()->getLevelOfChannelAtIndex(0), 1.0f) << "the burst reached the meter";
    EXPECT_TRUE(lit());
    // The quiet update would put the lights out if the transport stood still; while it plays they
    // are held so that a short burst is not missed.
    update(0.1f);
    EXPECT_TRUE(lit()) << "the lights hold while the transport plays";
    // Stopping alone changes nothing on screen. It takes the next update to see that the transport
    // no longer plays.
    time->_setPlayingDirectly(false);
    update(0.1f);
    EXPECT_TRUE(dark()) << "the first update after the stop puts them out";

    // Stopped, a burst still lights them and the next quiet update puts them out.
    update(1.0f);
    EXPECT_TRUE(lit());
    update(0.1f);
    EXPECT_TRUE(dark());
}

TEST_F(KTAudioMixerMasterTest, TheMainOutputAndTheRecordMonitorAreStoredForTheNextMixer)
{
    KTRef<FourOutputDevice> wide = KTRef<FourOutputDevice>::adopt(KTNewObject<FourOutputDevice>());
    wide->loadDriver();
    // Replaces the fixture's device before binding, so that the output menu is built for four
    // channels. With the usual device there would be no second pair to choose.
    mixer->setAudioDevice(wide.get());
    addTrack();
    controller->setMixer(mixer.get());
    KTAudioMixerMasterIOController* section = io();
    KTPopUpButton* output = section->getOutputPopUp();
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(output->getMenu()->getItemCount(), 2);
    // Menu index 1 is the second pair, which begins at channel 2. The stored number is that
    // channel and not the menu index.
    choose(output, 1);
    EXPECT_EQ(mixer->getMainOutChannelFirstIndex(), 2);
    EXPECT_EQ(currentUndoName(), "Select Main Output");
    // Flips whatever state the mixer is in, so the test does not rely on the default.
    edit(section->getPlayThroughButton(), mixer->isPlayingThrough() ? 0 : 1);
    const bool playingThrough = mixer->isPlayingThrough();
    EXPECT_EQ(currentUndoName(), "Toggle Rec Monitor");

    KTPreferences* prefs = KTPreferences::getDefaultPreferences();
    EXPECT_EQ(prefs->getIntValueForKey(KTSTR("KTAudioMixerDefaultMainOut")), 2);
    EXPECT_EQ(prefs->getBoolValueForKey(KTSTR("KTAudioMixerIsPlayingThrough")), playingThrough);
    // Stands for the next document: a new mixer takes its main output and monitor setting from the
    // preferences. It is given the four-channel device too, since channel 2 must exist there.
    KTRef<KTAudioMixer> next = KTRef<KTAudioMixer>::adopt(KTNewObject<KTAudioMixer>());
    next->setReflectsTimeManager(false);
    next->setAudioDevice(wide.get());
    EXPECT_EQ(next->getMainOutChannelFirstIndex(), 2);
    EXPECT_EQ(next->isPlayingThrough(), playingThrough);
    // The four-channel device is local to this test. Both mixers let go of it before it is
    // released, and the fixture's device is back in place for TearDown.
    next->setAudioDevice(nullptr);
    controller->setMixer(nullptr);
    mixer->setAudioDevice(device.get());
}

TEST_F(KTAudioMixerMasterTest, AuxReturnsStackUpwardFromTheIOSectionAndEveryBusGetsOne)
{
    configure(0, 0, 3);
    addTrack();
    controller->setMixer(mixer.get());
    const float y = io()->getComponentView()->getFrame().y;
    const float h1 = auxReturn(0)->getComponentView()->getFrame().height;
    ASSERT_GT(h1, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(auxReturn(i)->isInstalled());
        // The first bus is at the top and the last one directly above the I/O section: with three
        // buses, bus 1 lies three heights above it and bus 3 one height.
        EXPECT_EQ(auxReturn(i)->getComponentView()->getFrame().y, y - float(3 - i) * h1) << "bus " << i + 1;
        EXPECT_EQ(auxReturn(i)->getAux(), mixer->getAuxAtIndex(i));
    }
    // The strip holds more return sections than there are buses; the surplus ones are kept but not
    // installed.
    EXPECT_FALSE(auxReturn(3)->isInstalled());
    ASSERT_NE(auxReturn(0)->getPopUp(), nullptr);
    EXPECT_STREQ(auxReturn(0)->getPopUp()->getToolTip()->getCString(), "Effect Return");
    EXPECT_STREQ(auxReturn(0)->getPopUp()->getTitle()->getCString(), "");

    action("KTAudioMixerToggleAuxs");
    // Runs over the whole list, so that the spare sections are covered as well: hidden returns
    // must not hold on to a bus.
    for (int i = 0; i < master()->getAuxComponents()->getCount(); ++i) {
        EXPECT_FALSE(auxReturn(i)->isInstalled()) << i;
        EXPECT_EQ(auxReturn(i)->getAux(), nullptr) << i;
    }
    action("KTAudioMixerToggleAuxs");

    // A ninth bus, as the mixer adds when every bus carries an effect.
    configure(0, 0, 6);
    // The three buses from the start and the six new ones. The strip has to add return sections
    // when the buses outnumber those it has, and the ninth then sits directly above the I/O
    // section.
    ASSERT_EQ(mixer->getAuxCount(), 9);
    controller->updateUI();
    ASSERT_GE(master()->getAuxComponents()->getCount(), 9);
    EXPECT_TRUE(auxReturn(8)->isInstalled());
    EXPECT_EQ(auxReturn(8)->getAux(), mixer->getAuxAtIndex(8));
    EXPECT_EQ(auxReturn(8)->getComponentView()->getFrame().y, io()->getComponentView()->getFrame().y - h1);
}

TEST_F(KTAudioMixerMasterTest, ChoosingABusEffectOpensItsPanelAndAFailedOneLeavesTheBusEmpty)
{
    configure(0, 0, 1);
    addTrack();
    controller->setMixer(mixer.get());
    KTAudioMixerMasterAuxController* section = auxReturn(0);
    auto chooseFor = [&](KTAudioPlugInDescription* description) { sendChoice(section, description); };
    KTRef<KTAudioPlugInDescription> plugIn = builtInDescription("KTPeakingEqualizer", "Peak");
    chooseFor(plugIn.get());
    KTAudioProcessor* chosen = mixer->getAuxAtIndex(0)->getProcessor();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(currentUndoName(), "Select AUX Effect");
    // Unlike the insert test above, no panel was open beforehand: choosing an effect for a bus
    // opens one in any case.
    EXPECT_NE(KTAudioProcessorPanel::getPanelForAudioProcessor(chosen), nullptr);
    section->updateUI();
    EXPECT_STREQ(section->getPopUp()->getTitle()->getCString(), "Peak");

    KTRef<KTAudioPlugInDescription> broken = builtInDescription("NoSuchProcessorClass", "Broken");
    chooseFor(broken.get());
    // As with an insert, a plug-in that cannot be made empties the bus and closes the panel of the
    // effect before it.
    EXPECT_EQ(mixer->getAuxAtIndex(0)->getProcessor(), nullptr);
    EXPECT_EQ(controller->getAudioProcessorPanels()->getCount(), 0);
}

} // namespace

//==============================================================================
// The track I/O section

namespace {

class KTAudioMixerTrackIOTest : public KTAudioMixerSectionTest {
protected:
    KTAudioMixerTrackIOController* io(int i) { return strip(i)->getIOComponent(); }
    // A null menu gives an empty list, so a comparison of titles fails with a readable message
    // instead of crashing.
    std::vector<std::string> titlesOf(KTMenu* menu)
    {
        std::vector<std::string> titles;
        for (int i = 0; menu && i < menu->getItemCount(); ++i)
            titles.push_back(menu->getItemAtIndex(i)->getTitle()->getCString());
        return titles;
    }
};

TEST_F(KTAudioMixerTrackIOTest, LabelsShowPanoramaSidesAndUnityGainAsZeroDecibels)
{
    KTAudioMixerTrack* track = addTrack();
    controller->setMixer(mixer.get());
    // The number is the percentage without its fraction, 0.257 giving 25, and the arrow stands on
    // the side the sound is moved to. In the middle both arrows are shown.
    const struct {
        float pan;
        const char* text;
    } cases[] = {{0, "<0>"}, {-0.5f, "<50"}, {0.257f, "25>"}, {-1, "<100"}, {1, "100>"}};
    for (const auto& c : cases) {
        track->setPanFloatValue(c.pan);
        io(0)->updateUI();
        EXPECT_STREQ(io(0)->getPanoramaLabel()->getStringValue()->getCString(), c.text) << c.pan;
    }
    // Gain is a factor, and the label shows it in decibels: a factor of 1 is 20 * log10(1) = 0.
    track->setGainFloatValue(1.0f);
    io(0)->updateUI();
    EXPECT_STREQ(io(0)->getGainLabel()->getStringValue()->getCString(), "0 db");
}

TEST_F(KTAudioMixerTrackIOTest, SoloWithoutShiftClearsTheOthersAndWithShiftKeepsThem)
{
    KTAudioMixerTrack* a = addTrack();
    KTAudioMixerTrack* b = addTrack();
    controller->setMixer(mixer.get());
    auto clickSolo = [&](int strip, int keyFlags) {
        // The handler learns about the Shift key from the current event, so a mouse event with the
        // wanted flags is put in place first. It is cleared afterwards so that no later action
        // sees the key as held.
        KTEvent::setCurrentEvent(KTEvent::createMouseEventWith(KTMouseUpEvent, KTMakePoint(0, 0), 1, KTPrimaryMouseButton, keyFlags));
        KTButton* solo = io(strip)->getSoloButton();
        // A real click would switch the button before its action goes out. Here that is done by
        // hand, from the state the last refresh left.
        solo->setIntValue(solo->getIntValue() ? 0 : 1);
        solo->sendAction();
        KTEvent::setCurrentEvent(nullptr);
    };
    clickSolo(0, 0);
    EXPECT_TRUE(a->isSolo());
    EXPECT_EQ(currentUndoName(), "Switch Solo On");
    clickSolo(1, 0);
    EXPECT_FALSE(a->isSolo()) << "a plain click solos one track";
    EXPECT_TRUE(b->isSolo());
    clickSolo(0, KTShiftKeyFlag);
    EXPECT_TRUE(a->isSolo());
    EXPECT_TRUE(b->isSolo()) << "Shift adds";
    // Shift-clicking a track that is already solo takes just that one out and leaves the other
    // alone.
    clickSolo(1, KTShiftKeyFlag);
    EXPECT_FALSE(b->isSolo());
    EXPECT_TRUE(a->isSolo());
    EXPECT_EQ(currentUndoName(), "Switch Solo Off");
}

TEST_F(KTAudioMixerTrackIOTest, AGroupCannotBeRoutedIntoItselfOrIntoAGroupThatFeedsIt)
{
    KTAudioMixerTrack* g1 = addTrack(KTAudioMixerGroupTrack);
    KTAudioMixerTrack* g2 = addTrack(KTAudioMixerGroupTrack);
    KTAudioMixerTrack* g3 = addTrack(KTAudioMixerGroupTrack);
    g1->setTitle(KTSTR("G1"));
    g2->setTitle(KTSTR("G2"));
    g3->setTitle(KTSTR("G3"));
    // G1 feeds G2, which feeds G3.
    ASSERT_TRUE(g1->setOutGroupTrack(g2));
    ASSERT_TRUE(g2->setOutGroupTrack(g3));
    controller->setMixer(mixer.get());
    // The controller's shared menu lists all destinations and serves as the reference. The check
    // for G1 makes sure that the groups are in it, since otherwise leaving them out would prove
    // nothing.
    const std::vector<std::string> all = titlesOf(controller->getTrackOutMenu());
    ASSERT_NE(std::find(all.begin(), all.end(), "G1"), all.end());

    auto offered = [&](KTAudioMixerTrack* group) {
        KTAudioMixerTrackIOController* section = controller->getTrackControllerForTrack(group)->getIOComponent();
        section->updateUI();
        return titlesOf(section->getOutputPopUp()->getMenu());
    };
    // Keeps the order of the full menu, so the comparison also shows that a section's own menu is
    // not sorted differently.
    auto without = [&](std::vector<std::string> titles) {
        std::vector<std::string> kept;
        for (const std::string& title : all)
            if (std::find(titles.begin(), titles.end(), title) == titles.end())
                kept.push_back(title);
        return kept;
    };
    // Sending G3 into G1 or G2 would close a loop, as both end up in G3. G2 may still go to G3 but
    // not to G1, which feeds it, and G1 is fed by none, so just G1 itself is missing.
    EXPECT_EQ(offered(g3), without({"G1", "G2", "G3"}));
    EXPECT_EQ(offered(g2), without({"G1", "G2"}));
    EXPECT_EQ(offered(g1), without({"G1"}));
    EXPECT_EQ(titlesOf(io(0)->getOutputPopUp()->getMenu()).size(), all.size() - 1);
}

TEST_F(KTAudioMixerTrackIOTest, RoutingPopUpsSayWhenTheyCannotRoute)
{
    addTrack();
    controller->setMixer(mixer.get());
    io(0)->updateUI();
    // States the condition for the next two checks: the plain null device offers no inputs, so the
    // pop-up shows a dash and cannot be used.
    ASSERT_EQ(device->getInputChannelCount(), 0);
    EXPECT_STREQ(io(0)->getInputPopUp()->getTitle()->getCString(), "-");
    EXPECT_FALSE(io(0)->getInputPopUp()->isEnabled());

    KTAudioTimeManager::getTimeManager()->setClientMode(KTAudioTimeClientMode(2));
    // The mode belongs to the shared time manager and is put back to 0 even if a check ends the
    // test early. While it is 2, neither input nor output can be chosen here.
    KTScopeExit standalone([] { KTAudioTimeManager::getTimeManager()->setClientMode(KTAudioTimeClientMode(0)); });
    io(0)->updateUI();
    for (KTPopUpButton* popUp : {io(0)->getInputPopUp(), io(0)->getOutputPopUp()}) {
        EXPECT_STREQ(popUp->getTitle()->getCString(), "<->");
        EXPECT_FALSE(popUp->isEnabled());
    }
}

TEST_F(KTAudioMixerTrackIOTest, AnInstrumentTrackChoosesItsInstrumentFromAPullDownInTheInputsPlace)
{
    KTAudioMixerTrack* track = addTrack(KTAudioMixerInstrumentTrack);
    track->setChannelFormat(KTAudioChannelFormatStereo);
    controller->setMixer(mixer.get());
    KTAudioMixerTrackIOController* section = io(0);
    KTPullDownButton* button = section->getInstrumentButton();
    ASSERT_NE(button, nullptr);
    // An instrument track has no recorded input, so the pull-down stands in the same place and the
    // section has no input pop-up. Code that uses getInputPopUp has to allow for null.
    EXPECT_EQ(section->getInputPopUp(), nullptr);
    EXPECT_EQ(button->getSuperview(), section->getComponentView());
    EXPECT_EQ(button->getMenu(), controller->getStereoInstrumentMenu());

    KTRef<TestNotificationObserver> announced = KTRef<TestNotificationObserver>::adopt(KTNewObject<TestNotificationObserver>());
    KTNotificationCenter::getDefaultCenter()->registerObserver(announced.get(), KTAudioMixerController::instrumentTracksDidChangeNotificationName(), nullptr);
    KTScopeExit unregister([&] { KTNotificationCenter::getDefaultCenter()->unregisterObserver(announced.get(), nullptr, nullptr); });
    // A stereo-only instrument: switching to mono closes its panel.
    KTRef<KTAudioPlugInDescription> plugIn = builtInDescription("KTPeakingEqualizer", "Synth");
    // The format pair says no input and stereo output. Since this is the only pair, the mono
    // format chosen below is one the instrument does not support.
    plugIn->_addSupportedChannelFormat(KTAudioChannelFormatNone, KTAudioChannelFormatStereo);
    sendChoice(section, plugIn.get(), "KTAudioMixerChooseInstrumentPlugIn");
    // The instrument is the processor in front of the track and feeds it; it does not sit in an
    // insert slot.
    KTAudioProcessor* instrument = track->getPreviousProcessor();
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(currentUndoName(), "Choose Instrument");
    EXPECT_EQ(announced->count, 1);
    EXPECT_NE(KTAudioProcessorPanel::getPanelForAudioProcessor(instrument), nullptr);

    // Index 0 of the format pop-up is mono. The choice changes the track at once and closes the
    // panel, while the menu of mono instruments appears with the next updateUI.
    choose(section->getFormatPopUp(), 0);
    EXPECT_EQ(track->getChannelFormat(), KTAudioChannelFormatMono);
    EXPECT_EQ(KTAudioProcessorPanel::getPanelForAudioProcessor(instrument), nullptr);
    section->updateUI();
    EXPECT_EQ(section->getInstrumentButton()->getMenu(), controller->getMonoInstrumentMenu());
}

TEST_F(KTAudioMixerTrackIOTest, ATrackThatIsNotRecordingNeverLightsTheClipLight)
{
    KTAudioMixerTrack* track = addTrack();
    KTRef<SineSource> tone = KTRef<SineSource>::adopt(KTNewObject<SineSource>());
    tone->amplitude = 1.0f;
    track->setOutProcessor(tone.get());
    device->run();
    controller->setMixer(mixer.get());
    KTAudioMeterView* meter = io(0)->getMeterView();
    ASSERT_NE(meter, nullptr);
    runAsAudioThread([&] { device->ping(); });
    io(0)->updateMeterViews();
    // Makes sure that the light is dark for the right reason. At this level it would be lit on a
    // recording track, as the next test shows.
    EXPECT_GT(meter->getLevelOfChannelAtIndex(0), 0.8f) << "the tone reached the meter";
    EXPECT_FALSE(meter->showsClipLight());
}

TEST_F(KTAudioMixerTrackIOTest, ARecordingTrackLightsTheClipLightOnlyAboveFourFifths)
{
    KTAudioMixerTrack* track = addTrack();
    track->setIsRecording(true);
    ASSERT_TRUE(track->isRecording());
    device->run();
    controller->setMixer(mixer.get());
    KTAudioMeterView* meter = io(0)->getMeterView();
    ASSERT_NE(meter, nullptr);
    // A recording track meters what comes in. Fader 0.8 is a factor of about
    // 0.5: 0.3 stays below, 0.7 and 1.0 lie above.
    const struct {
        float peak;
        bool lit;
    } cases[] = {{1.0f, true}, {0.3f, false}, {0.7f, true}, {0.0f, false}};
    // Samples are handed to the track directly in place of a device's input. The vector is
    // allocated here, outside the part that plays the audio thread.
    std::vector<float> samples(64);
    // Loud and quiet peaks alternate, so the light has to go out again as well as come on; it
    // follows the last peak and does not hold.
    for (const auto& c : cases) {
        std::fill(samples.begin(), samples.end(), 0.0f);
        // A single negative sample: the meter must take the size of the swing, not just its upper
        // side.
        samples[10] = -c.peak;
        runAsAudioThread([&] {
            float* input[] = {samples.data()};
            track->takeSamplesForInChannelAtIndex(input, 0, KTAudioChannelFormatMono, int32_t(samples.size()));
        });
        io(0)->updateMeterViews();
        EXPECT_EQ(meter->showsClipLight(), c.lit) << c.peak;
    }
    // The loudest peak again, with the one difference that recording is off. The light is dark
    // although the input would be far above the limit.
    track->setIsRecording(false);
    samples[10] = 1.0f;
    runAsAudioThread([&] {
        float* input[] = {samples.data()};
        track->takeSamplesForInChannelAtIndex(input, 0, KTAudioChannelFormatMono, int32_t(samples.size()));
    });
    io(0)->updateMeterViews();
    EXPECT_FALSE(meter->showsClipLight()) << "no longer recording";
}

// A device with two inputs, so that the input pop-up has channels to offer.
class TwoInputDevice : public KTAudioNullDevice {
public:
    // Only the number of inputs is changed; the outputs stay those of the null device.
    TwoInputDevice() { _inputChannelCount = 2; }
};

TEST_F(KTAudioMixerTrackIOTest, EachControlEditsItsTrackAndNamesTheUndo)
{
    KTRef<TwoInputDevice> inputs = KTRef<TwoInputDevice>::adopt(KTNewObject<TwoInputDevice>());
    inputs->loadDriver();
    mixer->setAudioDevice(inputs.get());
    // Declared after the local device and therefore run before that is released, so the mixer is
    // back on the fixture's device by then.
    KTScopeExit back([&] { mixer->setAudioDevice(device.get()); });
    KTAudioMixerTrack* track = addTrack();
    // Gives the output pop-up a destination besides the hardware channels.
    addTrack(KTAudioMixerGroupTrack)->setTitle(KTSTR("G1"));
    controller->setMixer(mixer.get());
    KTAudioMixerTrackIOController* section = controller->getTrackControllerForTrack(track)->getIOComponent();
    section->updateUI();

    // Each control is switched on and off again, because the undo name depends on the direction.
    // The state is a function and not a value, as it must be read after the edit.
    const struct {
        KTButton* button;
        int value;
        const char* undoName;
        std::function<bool()> state;
    } toggles[] = {
        {section->getMuteButton(), 1, "Mute Track", [&] { return track->isMuted(); }},
        {section->getMuteButton(), 0, "Unmute Track", [&] { return !track->isMuted(); }},
        {section->getRecordButton(), 1, "Enable Track Recording", [&] { return track->isRecording(); }},
        {section->getRecordButton(), 0, "Disable Track Recording", [&] { return !track->isRecording(); }},
    };
    for (const auto& t : toggles) {
        ASSERT_NE(t.button, nullptr) << t.undoName;
        edit(t.button, float(t.value));
        EXPECT_TRUE(t.state()) << t.undoName;
        EXPECT_EQ(currentUndoName(), t.undoName);
    }

    KTPopUpButton* input = section->getInputPopUp();
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(input->isEnabled()) << "the device has inputs";
    ASSERT_GE(input->getMenu()->getItemCount(), 2);
    choose(input, 1);
    // Track, pop-up and menu item must agree on the text, which shows that the item at index 1 was
    // the one taken and not its neighbour.
    EXPECT_STREQ(track->getInChannelStringValue()->getCString(), input->getStringValue()->getCString());
    EXPECT_STREQ(track->getInChannelStringValue()->getCString(), input->getMenu()->getItemAtIndex(1)->getTitle()->getCString());
    EXPECT_EQ(currentUndoName(), "Select Track Input");

    KTPopUpButton* output = section->getOutputPopUp();
    ASSERT_NE(output, nullptr);
    const std::vector<std::string> destinations = titlesOf(output->getMenu());
    const auto group = std::find(destinations.begin(), destinations.end(), "G1");
    ASSERT_NE(group, destinations.end());
    // The place of the group depends on how many hardware outputs come before it, so the index is
    // looked up by title.
    choose(output, int(group - destinations.begin()));
    EXPECT_STREQ(track->getOutChannelStringValue()->getCString(), "G1");
    EXPECT_EQ(currentUndoName(), "Select Track Output");

    KTTextField* title = section->getTrackTitleTextField();
    ASSERT_NE(title, nullptr);
    title->setStringValue(KTSTR("Bass"));
    // A text field hands over its value just like the other controls: setting the string changes
    // the display, and the action carries it to the track.
    title->sendAction();
    EXPECT_STREQ(track->getTitle()->getCString(), "Bass");
    EXPECT_EQ(currentUndoName(), "Edit Track Title");
}

TEST_F(KTAudioMixerTrackIOTest, RetitlingAnInstrumentTrackAnnouncesTheInstrumentTracks)
{
    KTAudioMixerTrack* instrument = addTrack(KTAudioMixerInstrumentTrack);
    KTAudioMixerTrack* audio = addTrack();
    controller->setMixer(mixer.get());
    KTRef<TestNotificationObserver> announced = KTRef<TestNotificationObserver>::adopt(KTNewObject<TestNotificationObserver>());
    KTNotificationCenter::getDefaultCenter()->registerObserver(announced.get(), KTAudioMixerController::instrumentTracksDidChangeNotificationName(), nullptr);
    KTScopeExit unregister([&] { KTNotificationCenter::getDefaultCenter()->unregisterObserver(announced.get(), nullptr, nullptr); });
    // Both tracks get the same new title, and the audio track goes first. If its title were
    // announced too, the count would be 2 at the end.
    for (KTAudioMixerTrack* track : {audio, instrument}) {
        KTTextField* title = controller->getTrackControllerForTrack(track)->getIOComponent()->getTrackTitleTextField();
        ASSERT_NE(title, nullptr);
        title->setStringValue(KTSTR("Lead"));
        title->sendAction();
        EXPECT_STREQ(track->getTitle()->getCString(), "Lead");
    }
    EXPECT_EQ(announced->count, 1) << "only the instrument track's title is announced";
}

} // namespace

//==============================================================================
// The shared plug-in menus

namespace {

class KTAudioMixerPlugInMenuTest : public KTAudioMixerMasterTest {
protected:
    void TearDown() override
    {
        // The catalogue is kept for the whole process and was filled from this test's preferences.
        // It is dropped once before the base resets them and once after, so that the next test
        // cannot find plug-ins from this one.
        KTAudioPlugInDescription::_releaseCatalogue();
        KTAudioMixerMasterTest::TearDown();
        KTAudioPlugInDescription::_releaseCatalogue();
    }
    struct PlugIn {
        const char* title;
        const char* manufacturer;
        KTAudioPlugInType type;
        // Pairs of input and output format as numbers: 1 is mono, 2 is stereo, and 0 means no
        // input, as for an instrument.
        std::vector<std::pair<int, int>> formats;
        bool enabled = true;
    };
    void storeCatalogue(const std::vector<PlugIn>& plugIns)
    {
        KTList* list = KTList::createWithObjects(nullptr);
        for (const PlugIn& p : plugIns) {
            KTRef<KTAudioPlugInDescription> d = builtInDescription("KTPeakingEqualizer", p.title);
            d->_setIdentifier(KTString::createWithCString(p.title));
            d->_setManufacturer(KTString::createWithCString(p.manufacturer));
            d->_setType(p.type);
            for (const auto& [input, output] : p.formats)
                d->_addSupportedChannelFormat(KTAudioChannelFormat(input), KTAudioChannelFormat(output));
            d->setIsEnabled(p.enabled);
            list->addObject(d.get());
        }
        // The catalogue is read from the preferences. Storing the list and then releasing the
        // catalogue in memory makes the next access load exactly these plug-ins.
        KTPreferences::getDefaultPreferences()->setObjectForKey(list, KTSTR("KTAudioKnownPlugIns2"));
        KTAudioPlugInDescription::_releaseCatalogue();
    }
    // The plug-in titles of the menu, depth first.
    std::vector<std::string> plugInsOf(KTMenu* menu)
    {
        std::vector<std::string> titles;
        for (int i = 0; menu && i < menu->getItemCount(); ++i) {
            KTMenuItem* item = menu->getItemAtIndex(i);
            // The item class shares its description with KTMenuItem: only the C++ type tells them apart.
            if (auto* effect = dynamic_cast<KTMixerControllerEffectMenuItem*>(item); effect && effect->getPlugInDescription())
                titles.push_back(item->getTitle()->getCString());
            // The shared menus are nested by kind and manufacturer, so the plug-ins are found a
            // few levels down. An item without a submenu gives a null menu, which ends the
            // descent.
            for (const std::string& t : plugInsOf(item->getSubmenu()))
                titles.push_back(t);
        }
        return titles;
    }
};

using Strings = std::vector<std::string>;

TEST_F(KTAudioMixerPlugInMenuTest, EachMenuOffersTheEnabledPlugInsOfItsChannelFormats)
{
    storeCatalogue({
        {"StereoFx", "Acme", KTAudioPlugInTypeEffect, {{2, 2}}},
        {"MonoFx", "Acme", KTAudioPlugInTypeEffect, {{1, 1}}},
        {"Widener", "Bolt", KTAudioPlugInTypeEffect, {{1, 2}}},
        {"Off", "Bolt", KTAudioPlugInTypeEffect, {{1, 1}, {2, 2}}, false},
        {"StereoSynth", "Acme", KTAudioPlugInTypeInstrument, {{0, 2}}},
        {"MonoSynth", "Bolt", KTAudioPlugInTypeInstrument, {{0, 1}}},
    });
    controller->updateEffectMenus();
    controller->updateInstrumentMenus();
    // Mono takes the pair 1 to 1 and stereo 2 to 2. The plug-in that is switched off has both
    // pairs and still appears in neither.
    EXPECT_EQ(plugInsOf(controller->getMonoEffectMenu()), Strings({"MonoFx"}));
    EXPECT_EQ(plugInsOf(controller->getStereoEffectMenu()), Strings({"StereoFx"}));
    // The built-in reverb is always in the catalogue.
    EXPECT_EQ(plugInsOf(controller->getMonoToStereoEffectMenu()), Strings({"StereoFx", "Widener", "Reverb"}));
    EXPECT_EQ(plugInsOf(controller->getStereoInstrumentMenu()), Strings({"StereoSynth"}));
    EXPECT_EQ(plugInsOf(controller->getMonoInstrumentMenu()), Strings({"MonoSynth"}));

    // The untitled first item is one object in all three effect menus, and
    // manufacturers without an accepted plug-in are trimmed away.
    KTMenuItem* none = controller->getMonoEffectMenu()->getItemAtIndex(0);
    EXPECT_EQ(controller->getStereoEffectMenu()->getItemAtIndex(0), none);
    EXPECT_EQ(controller->getMonoToStereoEffectMenu()->getItemAtIndex(0), none);
    EXPECT_EQ(static_cast<KTMixerControllerEffectMenuItem*>(none)->getPlugInDescription(), nullptr);
    KTMenu* mono = controller->getMonoEffectMenu();
    ASSERT_EQ(mono->getItemCount(), 2) << "the first item and one kind";
    KTMenu* manufacturers = mono->getItemAtIndex(1)->getSubmenu();
    ASSERT_NE(manufacturers, nullptr);
    // Bolt makes one effect for mono to stereo and one that is switched off, so nothing of it is
    // left for the mono menu and its entry is gone.
    ASSERT_EQ(manufacturers->getItemCount(), 1);
    EXPECT_STREQ(manufacturers->getItemAtIndex(0)->getTitle()->getCString(), "Acme");

    // Menus are refilled in place when a plug-in is switched off.
    KTAudioPlugInDescription* stereoFx = KTAudioPlugInDescription::getPlugInDescriptionWithIdentifier(KTSTR("StereoFx"));
    ASSERT_NE(stereoFx, nullptr);
    KTMenu* stereo = controller->getStereoEffectMenu();
    stereoFx->setIsEnabled(false);
    // The change of a plug-in is announced through a queue. Firing it here delivers the
    // announcement without waiting for the event loop.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    // The pull-downs of the sections hold these menu objects, so a refill must keep the object. A
    // new one would leave them showing the old contents.
    EXPECT_EQ(controller->getStereoEffectMenu(), stereo);
    EXPECT_EQ(plugInsOf(stereo), Strings());
    EXPECT_EQ(stereo->getItemCount(), 1) << "only the untitled item is left";
}

TEST_F(KTAudioMixerPlugInMenuTest, APlugInRecordedAsCrashedIsDisabledAtEveryRebuild)
{
    storeCatalogue({{"Crashy", "Acme", KTAudioPlugInTypeEffect, {{2, 2}}}});
    // Names the plug-in by its identifier, which storeCatalogue makes the same as its title, as
    // the one last being activated.
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTSTR("Crashy"), KTSTR("KTAudioLastActivatedPlugInIdentifer"));
    // Catches the text of the alert in place of a panel that would wait for an answer. The list of
    // texts is shared between tests and is emptied before the rebuild.
    KTSetAlertPanelRunner(&recordAlertText);
    KTScopeExit noRunner([] { KTSetAlertPanelRunner(nullptr); });
    recordedAlertTexts().clear();
    controller->updateEffectMenus();
    KTAudioPlugInDescription* crashy = KTAudioPlugInDescription::getPlugInDescriptionWithIdentifier(KTSTR("Crashy"));
    ASSERT_NE(crashy, nullptr);
    EXPECT_FALSE(crashy->isEnabled());
    EXPECT_EQ(recordedAlertTexts(), Strings({"PlugIn Crashy was disabled due to crashing on last lauch."}));
    EXPECT_EQ(plugInsOf(controller->getStereoEffectMenu()), Strings());

    // The stored record is not erased by the first rebuild. Switching the plug-in on therefore
    // lasts until the next rebuild, which disables it and shows the alert again.
    crashy->setIsEnabled(true);
    controller->updateEffectMenus();
    EXPECT_FALSE(crashy->isEnabled()) << "the record outlives a re-enabling";
    EXPECT_EQ(recordedAlertTexts().size(), 2u);
}

TEST_F(KTAudioMixerPlugInMenuTest, AChoiceWithoutAnOpenPullDownIsIgnored)
{
    configure(0, 1, 0);
    KTAudioMixerTrack* track = addTrack();
    // Stored before the mixer is bound, so that the menus are filled from this catalogue and hold
    // an item to choose.
    storeCatalogue({{"StereoFx", "Acme", KTAudioPlugInTypeEffect, {{2, 2}}}});
    controller->setMixer(mixer.get());
    // States the condition that is tested. The shared items send to the window's controller, which
    // finds the right section by the pull-down that is open; with none open it has no section to
    // pass the choice to and must drop it.
    ASSERT_EQ(KTPullDownButton::getCurrentPullDownButton(), nullptr);
    KTMenuItem* item = controller->getStereoEffectMenu()->getItemWithActionName(KTSTR("KTAudioMixerChoosePlugIn"));
    ASSERT_NE(item, nullptr);
    KTAction* choice = KTAction::createWithName(KTSTR("KTAudioMixerChoosePlugIn"));
    choice->setSendingMenuItem(item);
    controller->handleAction(choice);
    EXPECT_EQ(track->getInsertAtIndex(0)->getProcessor(), nullptr);
}

// Records the choices it is sent; may send one back to the mixer window as
// it arrives, as a section that passes a choice on would.
class ChoiceRecorder : public KTResponder {
public:
    void handleAction(KTAction* action) override
    {
        // Recorded before the echo is sent. If the controller passed the echo on, it would arrive
        // here again and leave a second entry.
        received.push_back(action->getName()->getCString());
        if (echoTo)
            echoTo->handleAction(action);
    }
    std::vector<std::string> received;
    // Not owned. While it is null the recorder just records and passes nothing on.
    KTResponder* echoTo = nullptr;
};

TEST_F(KTAudioMixerPlugInMenuTest, AChoiceGoesToTheSectionWhosePullDownIsOpenAndAReentrantOneIsDropped)
{
    configure(0, 2, 0);
    KTAudioMixerTrack* track = addTrack();
    track->setChannelFormat(KTAudioChannelFormatStereo);
    controller->setMixer(mixer.get());
    // Held by the test and not in the catalogue, so that the description found on the slot's
    // processor can be compared by identity.
    KTRef<KTAudioPlugInDescription> room = builtInDescription("KTPeakingEqualizer", "Room");
    // One item holding the plug-in, sent to the window as the shared menus' items are.
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    menu->setAutoenablesItems(false);
    KTRef<KTMixerControllerEffectMenuItem> item = KTRef<KTMixerControllerEffectMenuItem>::adopt(KTNewObject<KTMixerControllerEffectMenuItem>());
    item->setTitle(KTSTR("Room"));
    item->setActionName(KTSTR("KTAudioMixerChoosePlugIn"));
    item->setResponder(controller.get());
    item->setPlugInDescription(room.get());
    menu->addItem(item.get());
    // Down and Return choose the first item of the menu the pull-down opens.
    auto runMenuOf = [&](KTPullDownButton* button) {
        using Kind = Platform::InputEvent::Kind;
        KTWindow* window = controller->getWindow();
        // The keys are posted before the menu runs, because runMenu does not return until the menu
        // is closed. Posted later they could no longer close it.
        headless()->postInputEvent(keyRecord(Kind::KeyDown, window, 0xff54, 0, 0));
        headless()->postInputEvent(keyRecord(Kind::KeyDown, window, 0xff0d, 13, 13));
        // Held here because setMenu puts another menu in its place for the moment; it goes back to
        // the button afterwards.
        KTRef<KTMenu> shared = KTRef<KTMenu>::retain(button->getMenu());
        button->setMenu(menu.get());
        button->runMenu();
        button->setMenu(shared.get());
        Platform::InputEvent left;
        // Takes out whatever events the menu left unread, such as a key it did not need, so that
        // they cannot work the next menu.
        while (headless()->waitForInputEvent(-1, left) == Platform::EventLoop::WaitResult::Event) {
        }
    };

    // The second section is used first. If the choice always went to the first one, slot 0 would
    // be filled and the check below would notice.
    runMenuOf(insertSection(1)->getPopUp());
    EXPECT_EQ(track->getInsertAtIndex(0)->getProcessor(), nullptr);
    ASSERT_NE(track->getInsertAtIndex(1)->getProcessor(), nullptr) << "the second section opened the menu";
    EXPECT_EQ(track->getInsertAtIndex(1)->getProcessor()->getPlugInDescription(), room.get());

    KTPullDownButton* button = insertSection(0)->getPopUp();
    KTRef<ChoiceRecorder> recorder = KTRef<ChoiceRecorder>::adopt(KTNewObject<ChoiceRecorder>());
    recorder->echoTo = controller.get();
    KTResponder* section = button->getResponder();
    // The recorder takes the section's place as the receiver, so the choice is seen but no slot is
    // filled. The section is put back at the end, before the recorder is released.
    button->setResponder(recorder.get());
    KTScopeExit restore([&] { button->setResponder(section); });
    runMenuOf(button);
    // Exactly one entry: the choice arrives once, and when the recorder sends it back while it is
    // still being handled, the controller does not pass it on a second time. Otherwise the two
    // would call each other without end.
    EXPECT_EQ(recorder->received, std::vector<std::string>{"KTAudioMixerChoosePlugIn"}) << "the echo was dropped";
    EXPECT_EQ(track->getInsertAtIndex(0)->getProcessor(), nullptr);
}

} // namespace
