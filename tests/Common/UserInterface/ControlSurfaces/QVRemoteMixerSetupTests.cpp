// The control surfaces' set-up windows in headless windows: their layout,
// the port pop-ups that stop and start the surface, the system channel and
// the key-action pull-downs.
#include "RemoteMixerTestSupport.h"

#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerLogic.h"
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerMackie.h"
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerMackieCtrl.h"
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerSAC.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTActionPool.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

namespace {

// Builds on the ports, clock and application of RemoteMixerTest. It adds autorun, so that a
// surface starts from its port choice without a call of run(), and helpers that open a
// controller's window and send it actions as its controls would.
class SetupWindowTest : public RemoteMixerTest {
protected:
    void SetUp() override
    {
        RemoteMixerTest::SetUp();
        // Autorun is switched on after the base set-up; the base TearDown switches it off again.
        KTMidiDevice::setAutorunEnabled(true);
        // The key-action pull-downs list the shared pool: a pool of the
        // test's own, with one action of its own.
        KTActionPool::_resetActionPool();
        KTActionPool::getActionPool()->registerAction(KTSTR("QVSurfaceTestAction"), KTSTR("Surface Test"), KTSTR("Command-Shift-y"));
    }
    void TearDown() override
    {
        // The pool is dropped with the test's action in it, so the next test does not find that
        // action registered.
        KTActionPool::_resetActionPool();
        RemoteMixerTest::TearDown();
    }

    // A registered, enabled surface of the class with both ports chosen.
    template <class Surface>
    KTRef<Surface> makeEnabledSurface()
    {
        // Unlike startSurface() of the base class this never calls run(). The surface is
        // registered and enabled first and gets its ports last, so with autorun on it is the port
        // choice that starts it.
        KTRef<Surface> surface = KTRef<Surface>::adopt(KTNewObject<Surface>());
        surface->setTitle(KTSTR("Desk"));
        KTMidiDevice::addMidiDevice(surface.get());
        KTMidiDevice::setMidiDeviceEnabled(surface.get(), true);
        surface->setMidiSourceIdentifier(sourceIdentifier());
        surface->setMidiDestinationIdentifier(destinationIdentifier());
        return surface;
    }

    // The device has to be set before makeWindow(): a controller without one makes a window
    // without controls, as the last test of this file shows. The window is made but not ordered
    // front.
    template <class Controller>
    KTRef<Controller> openWindow(KTMidiDevice* device)
    {
        KTRef<Controller> controller = KTRef<Controller>::adopt(KTNewObject<Controller>());
        controller->setMidiDevice(device);
        controller->makeWindow();
        return controller;
    }

    // Hands the controller an action by name, as if one of its controls had sent it. The caller
    // sets the control's value first. The item is needed just for menu actions, where the
    // controller reads the choice from the item's tag.
    static void send(KTViewController* controller, const char* name, KTMenuItem* item = nullptr)
    {
        KTAction* action = KTAction::createWithName(KTString::createWithCString(name));
        if (item)
            action->setSendingMenuItem(item);
        controller->handleAction(action);
    }
};

// The titles of the window's labels, in the order they were added.
std::vector<std::string> labelTitles(KTWindow* window)
{
    std::vector<std::string> titles;
    KTList* views = window->getRootView()->getSubviews();
    // The list of subviews may be null, which gives no titles. Views that are not labels fail the
    // cast and are passed over.
    for (int i = 0; views && i < views->getCount(); ++i)
        if (KTLabel* label = KTCast<KTLabel>(views->getObjectAtIndex(i)))
            titles.push_back(label->getTitle()->getCString());
    return titles;
}

TEST_F(SetupWindowTest, EachSurfaceHasItsWindowTitleSizeAndKeyLabels)
{
    KTRef<QVRemoteMixerMackie> mackie = KTRef<QVRemoteMixerMackie>::adopt(KTNewObject<QVRemoteMixerMackie>());
    KTRef<QVRemoteMixerLogic> logic = KTRef<QVRemoteMixerLogic>::adopt(KTNewObject<QVRemoteMixerLogic>());
    KTRef<QVRemoteMixerSAC> sac = KTRef<QVRemoteMixerSAC>::adopt(KTNewObject<QVRemoteMixerSAC>());
    EXPECT_STREQ(mackie->getControllerClassname()->getCString(), "QVRemoteMixerMackieCtrl");
    EXPECT_STREQ(logic->getControllerClassname()->getCString(), "QVRemoteMixerLogicCtrl");
    EXPECT_STREQ(sac->getControllerClassname()->getCString(), "QVRemoteMixerSACCtrl");

    // What each window must show. The case holds its controller, so the window is still there when
    // the loop below looks at it.
    struct Case {
        KTRef<KTViewController> controller;
        const char* title;
        float height;
        bool sizable;
        std::vector<std::string> keys;
    };
    const std::vector<std::string> functionKeys = {"F1 :", "F2 :", "F3 :", "F4 :", "F5 :", "F6 :", "F7 :", "F8 :"};
    // openWindow() returns a reference that ends with the expression it stands in. Retaining the
    // controller under its base type gives each case a reference of its own and lets the three
    // classes share one array.
    const Case cases[] = {
        {KTRef<KTViewController>::retain(openWindow<QVRemoteMixerMackieCtrl>(mackie.get()).get()), "Mackie Control Setup", 400, true, functionKeys},
        {KTRef<KTViewController>::retain(openWindow<QVRemoteMixerLogicCtrl>(logic.get()).get()), "Logic Control Setup", 400, true, functionKeys},
        {KTRef<KTViewController>::retain(openWindow<QVRemoteMixerSACCtrl>(sac.get()).get()), "Radikal SAC Setup", 430, false,
            {"1 :", "2 :", "3 :", "4 :", "5 :", "6 :", "7 :", "8 :", "9 :", "0 :"}},
    };
    for (const Case& c : cases) {
        KTWindow* window = c.controller->getWindow();
        ASSERT_NE(window, nullptr) << c.title;
        EXPECT_STREQ(window->getTitle()->getCString(), c.title);
        EXPECT_EQ(window->getContentSize().width, 280.0f) << c.title;
        EXPECT_EQ(window->getContentSize().height, c.height) << c.title;
        EXPECT_EQ(window->isSizable(), c.sizable) << c.title;
        std::vector<std::string> labels = labelTitles(window);
        // Guards the iterator arithmetic below: with fewer labels than keys, end() minus the key
        // count would lie before the first label.
        ASSERT_GE(labels.size(), c.keys.size()) << c.title;
        // The key labels are added last, so they are compared with the tail of the list: for eight
        // function keys the last eight labels, for the SAC the last ten. Labels between the first
        // one and the keys are not checked.
        EXPECT_EQ(std::vector<std::string>(labels.end() - long(c.keys.size()), labels.end()), c.keys) << c.title;
        EXPECT_EQ(labels.front(), "Midi In Port:") << c.title;
    }
}

TEST_F(SetupWindowTest, ThePortPopUpsListNoneAndThePortsAndStartOrStopTheSurface)
{
    // The second destination is added before the window is made, so the pop-up has three items:
    // "None", "Surface In" and "Other In".
    Platform::InMemoryMidi::addDestination("Other In");
    KTRef<QVRemoteMixerMackie> surface = makeEnabledSurface<QVRemoteMixerMackie>();
    ASSERT_TRUE(surface->isRunning());
    KTRef<QVRemoteMixerMackieCtrl> controller = openWindow<QVRemoteMixerMackieCtrl>(surface.get());
    KTPopUpButton* destinations = controller->getDestinationPopUp();
    ASSERT_EQ(destinations->getItemCount(), 3);
    EXPECT_STREQ(destinations->getItemTitleAtIndex(0)->getCString(), "None");
    EXPECT_STREQ(destinations->getItemTitleAtIndex(1)->getCString(), "Surface In");
    EXPECT_STREQ(destinations->getStringValue()->getCString(), "Surface In");
    EXPECT_STREQ(controller->getSourcePopUp()->getStringValue()->getCString(), "Surface Out");

    // Index 0 is "None": it clears the identifier to null, and without a destination the surface
    // has to stop.
    destinations->setSelectedIndex(0);
    send(controller.get(), "QVChooseMidiDestinationPortAction");
    EXPECT_EQ(surface->getMidiDestinationIdentifier(), nullptr);
    EXPECT_FALSE(surface->isRunning());
    EXPECT_STREQ(destinations->getStringValue()->getCString(), "None");
    // Throws away what the start and the stop have sent, so that front() below is the first
    // message of the restart.
    sent();

    destinations->setSelectedIndex(1);
    send(controller.get(), "QVChooseMidiDestinationPortAction");
    EXPECT_TRUE(surface->isRunning());
    const Messages messages = sent();
    ASSERT_FALSE(messages.empty());
    // The restart has to begin with the identity request, just as a first start does.
    EXPECT_EQ(messages.front(), "F0 7E 00 06 01 F7");
}

TEST_F(SetupWindowTest, TheChannelFieldSetsTheSystemChannel)
{
    KTRef<QVRemoteMixerSAC> surface = makeEnabledSurface<QVRemoteMixerSAC>();
    KTRef<QVRemoteMixerSACCtrl> controller = openWindow<QVRemoteMixerSACCtrl>(surface.get());
    // The field counts channels from 1 to 16 while the surface keeps them from 0 to 15, so the
    // surface's 15 is shown as 16.
    EXPECT_EQ(controller->getChannelField()->getIntValue(), 16);
    sent();
    controller->getChannelField()->setIntValue(1);
    send(controller.get(), "QVChooseMidiSystemChannelAction");
    EXPECT_EQ(surface->getSystemChannel(), 0);
    // The second value goes in as text, as typing would leave it, and has to give the same kind of
    // result: "16" becomes 15.
    controller->getChannelField()->setStringValue(KTSTR("16"));
    send(controller.get(), "QVChooseMidiSystemChannelAction");
    EXPECT_EQ(surface->getSystemChannel(), 15);
    const Messages messages = sent();
    ASSERT_FALSE(messages.empty());
    // BF is a control change (B) on the channel with index 15 (F), so the last message already
    // uses the new system channel.
    EXPECT_EQ(messages.back().substr(0, 2), "BF");
}

TEST_F(SetupWindowTest, APullDownsActionFillsItsSlotWhichItsKeyThenSends)
{
    makeCurrentArrangement(1);
    KTRef<QVRemoteMixerMackie> surface = makeEnabledSurface<QVRemoteMixerMackie>();
    KTRef<QVRemoteMixerMackieCtrl> controller = openWindow<QVRemoteMixerMackieCtrl>(surface.get());
    KTList* pullDowns = controller->getUserActionPullDowns();
    ASSERT_EQ(pullDowns->getCount(), 8);
    auto* third = static_cast<KTMidiDeviceConfigCtrlPupUpButton*>(pullDowns->getObjectAtIndex(2));
    // The tag is the slot's index in the surface, counted from 0, so the third pull-down fills
    // slot 2.
    EXPECT_EQ(third->getTag(), 2);
    // The action sent below carries a menu item but no button. Running the menu makes this button
    // the current one, and that tells which slot the choice is for.
    third->runMenu();
    ASSERT_EQ(KTMidiDeviceConfigCtrlPupUpButton::getCurrentMidiDeviceConfigCtrlPupUpButton(), third);

    KTActionPool* pool = KTActionPool::getActionPool();
    KTRef<KTMenuItem> item =
        KTRef<KTMenuItem>::retain(KTMenuItem::createWithParameters(KTSTR("Surface Test"), KTActionPoolMenuActionName()));
    // The tag is the registration's index in the pool plus one, because 0 is kept for "no action".
    // A registration at index 0 would get the tag 1.
    item->setTag(pool->getActionRegistrations()->getIndexOfObjectIdenticalTo(
                     pool->getActionRegistrationForActionName(KTSTR("QVSurfaceTestAction")))
        + 1);
    send(controller.get(), "KTActionPoolMenuAction", item.get());
    EXPECT_STREQ(surface->getUserAssignableActionNameAtIndex(2)->getCString(), "QVSurfaceTestAction");
    EXPECT_STREQ(third->getTitle()->getCString(), "Surface Test");
    // A note-on (90) for note 56 with velocity 7F is the press of the key that belongs to slot 2.
    // The comparison below is with the whole list, so the press must cause this one call and no
    // other.
    receive({0x90, 56, 0x7F});
    EXPECT_EQ(application->calls, std::vector<std::string>{"action QVSurfaceTestAction"});

    // Tag 0 empties the slot: the name falls back to the placeholder for no action and the
    // button's title becomes empty.
    item->setTag(0);
    send(controller.get(), "KTActionPoolMenuAction", item.get());
    EXPECT_STREQ(surface->getUserAssignableActionNameAtIndex(2)->getCString(), "QVNoUserActionAssigned");
    EXPECT_STREQ(third->getTitle()->getCString(), "");
}

TEST_F(SetupWindowTest, AControllerWithoutADeviceHasNoControlsAndAssertsTheDevice)
{
    // setMidiDevice() is left out on purpose, which is why openWindow() is not used here.
    KTRef<QVRemoteMixerSACCtrl> controller = KTRef<QVRemoteMixerSACCtrl>::adopt(KTNewObject<QVRemoteMixerSACCtrl>());
    controller->makeWindow();
    EXPECT_EQ(controller->getSourcePopUp(), nullptr);
    // assertionText() gives "" when nothing is raised, and then find() returns npos, so this fails
    // both without an assertion and with one about something else.
    EXPECT_NE(assertionText([&] { controller->getDevice(); }).find("_device"), std::string::npos);
    KTRef<QVRemoteMixerMackieCtrl> mackie = KTRef<QVRemoteMixerMackieCtrl>::adopt(KTNewObject<QVRemoteMixerMackieCtrl>());
    EXPECT_NE(assertionText([&] { mackie->getDevice(); }).find("_device"), std::string::npos);
}

} // namespace
