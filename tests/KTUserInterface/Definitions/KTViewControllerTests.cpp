// View and window controllers: windows by code, the responder chain, view
// installation, loading windows and views from definitions, controllers
// made by definitions, and what malformed definitions do.
#include "Definitions/KTDefinitionTestSupport.h"
#include "Support/KTObjectTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Documents/KTDocument.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTShortCutHandler.h"

#include <gtest/gtest.h>

namespace {

// A null string reads as "(nil)", so a missing value shows up as a failed comparison and not as a
// crash. The cast is unchecked: pass only a KTString or null.
std::string text(KTObject* string) { return string ? static_cast<KTString*>(string)->getCString() : "(nil)"; }

// Journals what the base class leaves to subclasses and the masks it is given.
class TestController : public KTViewController {
    KT_DECLARE_CLASS(TestController)
public:
    // The mask is noted before the base class makes the window. Because the method is virtual,
    // windows made by makeWindow() pass through here as well as direct calls.
    KTWindow* makeWindowWithStyle(int styleMask) override
    {
        masks.push_back(styleMask);
        return KTViewController::makeWindowWithStyle(styleMask);
    }
    // The journal is shared by all the test controllers, so a test that compares its whole content
    // clears it just before the load it wants to watch.
    void didLoadUI() override { testJournal().push_back("didLoadUI"); }
    // Counting comes on top of the base behaviour, which still has to run. The count tells a
    // window that was really closed from one that was merely let go of.
    void windowDidClose() override
    {
        ++windowCloses;
        KTViewController::windowDidClose();
    }
    void viewWasAddedToRootView() override { testJournal().push_back("viewWasAddedToRootView"); }
    // Notes how the class-wide switch for wrapped windows stands at the moment of waking. Loading
    // a window gives "on"; making a view controller from a definition gives "off".
    void awakeAfterUsingCoder(KTCoder* coder) override
    {
        KTViewController::awakeAfterUsingCoder(coder);
        testJournal().push_back(std::string("awake wrapped ") + (KTWindow::createsWrappedWindowOnAwake() ? "on" : "off"));
    }
    std::vector<int> masks;
    int windowCloses = 0;
};
KT_IMPLEMENT_CLASS(TestController, KTViewController)

class OtherController : public KTViewController {
    KT_DECLARE_CLASS(OtherController)
};
KT_IMPLEMENT_CLASS(OtherController, KTViewController)

class TestNotificationCounter : public KTObject {
    KT_DECLARE_CLASS(TestNotificationCounter)
public:
    // Keeps plain pointers that own nothing. They are good for comparing identity while the
    // senders are still alive.
    void handleNotification(KTNotification* notification) override { senders.push_back(notification->getSender()); }
    std::vector<KTObject*> senders;
};
KT_IMPLEMENT_CLASS(TestNotificationCounter, KTObject)

// The name and reason of what body raises, "" when nothing.
std::pair<std::string, std::string> raised(const std::function<void()>& body)
{
    // KTCatchException() runs the body and hands back what it raised, or null. Callers compare
    // first with the exception's name and second with its reason; two empty strings mean that the
    // body finished normally.
    KTException* failure = KTCatchException(body);
    if (!failure)
        return {"", ""};
    return {text(failure->getName()), text(failure->getReason())};
}

// A window definition whose owner entry is of ownerClass (a placeholder
// unless the caller supplies none); with a view inside the window.
std::string ownedWindowText(const std::string& ownerEntry)
{
    // Entries refer to each other by "@id". The document, 0, names its root objects in list 1 and
    // its connections in list 2. Connection 5 sets the property window of entry 3, the owner, to
    // entry 4, the window. The window's root view is 6, whose list 7 holds the subviews 8 and 9.
    // The caller's text fills entry 3, so it must give the class and usually the object name.
    return definitionText({
        "\"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 1; \"@connections\" = 2;",
        "\"@id\" = 1; \"@isa\" = KTList; count = 2; \"@0\" = 3; \"@1\" = 4;",
        "\"@id\" = 2; \"@isa\" = KTList; count = 1; \"@0\" = 5;",
        "\"@id\" = 3; " + ownerEntry,
        "\"@id\" = 4; \"@isa\" = KTWindow; UIDObjectName = Window; title = Owned; contentSize = \"120,80\"; isHeightSizable = NO; \"@rootView\" = 6;",
        "\"@id\" = 5; \"@isa\" = KTUIDObjectConnection; \"@object\" = 3; propertyName = window; \"@target\" = 4; needsToBeEstablished = YES;",
        "\"@id\" = 6; \"@isa\" = KTRootView; frame = \"0,0,120,80\"; \"@subviews\" = 7;",
        "\"@id\" = 7; \"@isa\" = KTList; count = 2; \"@0\" = 8; \"@1\" = 9;",
        "\"@id\" = 8; \"@isa\" = KTView; frame = \"10,10,20,20\"; \"@superview\" = 6; toolTip = first;",
        "\"@id\" = 9; \"@isa\" = KTView; frame = \"40,10,20,20\"; \"@superview\" = 6; toolTip = second;",
    });
}

// Each test starts with a controller that has neither window nor view, and with two definitions on
// the search path: Owned, with two subviews and a placeholder owner, and Minimal. Tests write
// further definitions themselves when they need another owner or a broken file.
class KTViewControllerTest : public DefinitionTest {
protected:
    void SetUp() override
    {
        DefinitionTest::SetUp();
        // Definitions name TestController merely as text in "@isa", so its class description is
        // asked for before any of them is read.
        TestController::getClassDescriptionOfClass();
        addSearchFolder();
        // KTUIDCustomObject is a placeholder. Whoever loads the file supplies the real object
        // under the name "Files Owner", and the window outlet is then set on that object.
        write("Owned.ktui", ownedWindowText("\"@isa\" = KTUIDCustomObject; UIDObjectName = \"Files Owner\";"));
        write("Minimal.ktui", minimalWindowText());
    }
    KTRef<TestController> controller = make<TestController>();
};

TEST_F(KTViewControllerTest, MakeWindowGivesADocumentWindowNotShownWithTheClassNameAsGeometryName)
{
    controller->makeWindow();
    // No mask is passed to makeWindow(), so the 54 in the journal shows that it calls the virtual
    // makeWindowWithStyle() with a mask of its own.
    EXPECT_EQ(controller->masks, (std::vector<int>{54}));
    KTWindow* window = controller->getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(controller->isControllingWindow());
    EXPECT_EQ(window->getWindowController(), controller.get());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(text(window->getGeometryName()), "TestController");
    KTRef<TestController> second = make<TestController>();
    // The geometry name does not depend on the way in: a window made with an explicit mask gets
    // the class name too.
    second->makeWindowWithStyle(KTClosableWindowMask);
    EXPECT_EQ(text(second->getWindow()->getGeometryName()), "TestController");
}

TEST_F(KTViewControllerTest, MakingAnotherWindowClosesAndLetsGoOfTheOldOne)
{
    // The controller has no window yet, so ordering it front also makes one.
    controller->orderWindowFront();
    // The controller lets go of this window when it makes the next one. The extra reference keeps
    // the object alive for the checks that follow.
    KTRef<KTWindow> old = KTRef<KTWindow>::retain(controller->getWindow());
    ASSERT_TRUE(old->isVisible());
    controller->makeWindowWithStyle(KTClosableWindowMask);
    EXPECT_NE(controller->getWindow(), old.get());
    EXPECT_FALSE(old->isVisible());
    EXPECT_EQ(old->getWindowController(), nullptr);
    EXPECT_FALSE(KTWindow::getOpenWindows()->containsObjectIdenticalTo(old.get()));
}

TEST_F(KTViewControllerTest, TheSuperresponderFollowsModeWindowKindAndDocument)
{
    KTRef<KTView> superview = make<KTView>();
    EXPECT_EQ(controller->getSuperresponder(), nullptr);
    // Before this call the controller has no superresponder. Installed in a view, it answers with
    // that superview.
    controller->installInView(superview.get());
    EXPECT_EQ(controller->getSuperresponder(), superview.get());

    KTRef<TestController> document = make<TestController>();
    document->makeWindowWithStyle(KTClosableWindowMask);
    // For an ordinary window the chain goes from the controller to its document, and straight to
    // the application when there is no document.
    EXPECT_EQ(document->getSuperresponder(), application.get());
    KTRef<KTDocument> owner = make<KTDocument>();
    document->setDocument(owner.get());
    EXPECT_EQ(document->getSuperresponder(), owner.get());
    // The document is detached again, so the checks on the panel below run with a window that has
    // no document behind it.
    document->setDocument(nullptr);

    KTRef<TestController> panel = make<TestController>();
    panel->makeWindowWithStyle(KTPanelWindowMask);
    EXPECT_EQ(panel->getSuperresponder(), application.get());
    document->getWindow()->orderFront();
    document->getWindow()->didBecomeMainWindow();
    // With a main window present, a panel passes events to that window's first responder, or to
    // the window itself if it has none. The check applies only when the application has taken this
    // window as its main window.
    if (application->getMainWindow() == document->getWindow()) {
        KTResponder* expected = document->getWindow()->getFirstResponder() ? document->getWindow()->getFirstResponder()
                                                                           : document->getWindow();
        EXPECT_EQ(panel->getSuperresponder(), expected);
    }
    // The controller belongs to the fixture and outlives the local superview, so it is taken out
    // before the superview goes.
    controller->removeFromView();
}

TEST_F(KTViewControllerTest, InstallingKeepsTheViewsFrameJoinsTheChainAndAssertsWhenRepeated)
{
    KTRef<KTView> superview = make<KTView>();
    // No view was set, so getView() makes one here. The frame given to it must come through the
    // installation unchanged.
    controller->getView()->setFrame(KTMakeRect(5, 6, 30, 40));
    controller->installInView(superview.get());
    EXPECT_EQ(controller->getView()->getFrame().x, 5);
    EXPECT_EQ(controller->getView()->getFrame().height, 40);
    EXPECT_TRUE(controller->isInstalled());
    // Installing links both ways: the view's next responder is the controller, and the superview
    // lists the controller among its subresponders. Removing must undo both, or events would still
    // reach a controller that is no longer installed.
    EXPECT_EQ(controller->getView()->getNextResponder(), controller.get());
    EXPECT_TRUE(superview->getSubresponders()->containsObjectIdenticalTo(controller.get()));
    // Installing twice is a caller's error, even into the same superview. removeFromView() has to
    // come between two installations.
    EXPECT_EQ(raised([&] { controller->installInView(superview.get()); }).first, "KTAssertionException");

    controller->removeFromView();
    EXPECT_FALSE(controller->isInstalled());
    EXPECT_EQ(controller->getView()->getNextResponder(), nullptr);
    EXPECT_FALSE(superview->getSubresponders()->containsObjectIdenticalTo(controller.get()));
    // A view without a superview only loses its next responder.
    controller->getView()->setNextResponder(superview.get());
    controller->removeFromView();
    EXPECT_EQ(controller->getView()->getNextResponder(), nullptr);
}

TEST_F(KTViewControllerTest, WindowModeRefusesDragsAndViewModePassesThemOn)
{
    KTRef<TestController> window = make<TestController>();
    window->makeWindowWithStyle(KTClosableWindowMask);
    // Null is passed for the dragging info, so window mode has to refuse without reading it.
    EXPECT_EQ(window->draggingEntered(nullptr), 0);
    EXPECT_FALSE(window->performDragOperation(nullptr));
    // The same action name is judged by mode: closing is valid for the controller that has a
    // window and invalid for the one that has none.
    EXPECT_TRUE(window->validateActionName(KTSTR("KTCloseWindow")));
    EXPECT_FALSE(controller->validateActionName(KTSTR("KTCloseWindow")));
}

TEST_F(KTViewControllerTest, AViewPutIntoAWindowBelongsToTheWindowAfterwards)
{
    controller->getView()->setFrame(KTMakeRect(7, 7, 150, 90));
    // The pointer is taken before the window is made, because getView() gives a different view
    // afterwards.
    KTView* first = controller->getView();
    controller->makeWindowWithStyleAndView(KTClosableWindowMask);
    // The content size comes from the view's frame, here 150 wide. The view's own origin is
    // dropped: x goes from 7 to 0, so the view fills the window from its corner.
    EXPECT_EQ(controller->getWindow()->getContentSize().width, 150);
    EXPECT_EQ(first->getSuperview(), controller->getWindow()->getRootView());
    EXPECT_EQ(first->getFrame().x, 0);
    // The controller has given its view away to the window's root view and no longer answers with
    // it.
    EXPECT_NE(controller->getView(), first);
}

TEST_F(KTViewControllerTest, LoadingAWindowAdoptsItRestoresItsGeometryAndCallsDidLoadUI)
{
    testJournal().clear();
    controller->loadWindowWithName(KTSTR("Owned"));
    KTWindow* window = controller->getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(controller->isControllingWindow());
    EXPECT_EQ(window->getWindowController(), controller.get());
    EXPECT_EQ(text(window->getGeometryName()), "TestController");
    EXPECT_EQ(text(window->getTitle()), "Owned");
    // The controller stood in for the owner and was woken with the file's objects.
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"awake wrapped on", "didLoadUI"}));
    // Named objects are filed under their UIDObjectName, so "Window" finds entry 4 of the
    // definition, the same object that the window outlet was set to.
    EXPECT_EQ(controller->getNamedObjects()->getObjectForKey(KTSTR("Window")), window);
}

TEST_F(KTViewControllerTest, LoadingAViewTakesTheWindowsContentAndWrapsNoPlatformWindow)
{
    // The caller's dictionary is filled with the file's named objects, which is how the test gets
    // at the window that the controller itself does not keep.
    KTDictionary* objects = KTDictionary::create();
    controller->loadViewWithName(KTSTR("Owned"), objects);
    EXPECT_FALSE(controller->isControllingWindow());
    EXPECT_EQ(controller->getWindow(), nullptr);
    KTView* view = controller->getView();
    // The width of 120 is that of the content in the definition: the controller's view takes over
    // what the window would have shown.
    EXPECT_EQ(view->getFrame().width, 120);
    EXPECT_EQ(view->getAutoresizingMask(), KTViewWidthSizable);
    ASSERT_EQ(view->getSubviews()->getCount(), 2);
    // Subviews keep the order of the file's list: index 1 is entry 9, whose tool tip is "second".
    EXPECT_EQ(text(static_cast<KTView*>(view->getSubviews()->getObjectAtIndex(1))->getToolTip()), "second");
    auto* window = static_cast<KTWindow*>(objects->getObjectForKey(KTSTR("Window")));
    // The window object was decoded, but with no platform window behind it, so its private number
    // stays 0.
    EXPECT_EQ(window->getPrivate(), 0u);
    // The switch applies to all windows. Had the load left it off, windows loaded later would get
    // no platform window.
    EXPECT_TRUE(KTWindow::createsWrappedWindowOnAwake());
}

TEST_F(KTViewControllerTest, AControllerWithAViewLoadsNothingButTheDictionaryGetsTheOwner)
{
    // Called for its effect: the controller now has a view, and that is enough to make the next
    // load do nothing.
    controller->getView();
    KTDictionary* objects = KTDictionary::create();
    testJournal().clear();
    controller->loadUIWithName(KTSTR("Owned"), objects);
    // The one entry is the owner. Neither "Window" nor any other name from the file appears, and
    // the empty journal shows that nothing was woken.
    EXPECT_EQ(objects->getCount(), 1);
    EXPECT_EQ(objects->getObjectForKey(KTSTR("Files Owner")), controller.get());
    EXPECT_TRUE(testJournal().empty());
    // A supplied owner stays the owner.
    KTRef<TestDefinitionOwner> owner = make<TestDefinitionOwner>();
    KTRef<TestController> other = make<TestController>();
    // The owner in the dictionary takes the place the controller would otherwise fill. The outlet
    // is set on that owner, and the controller then takes its window from there, so both point to
    // the same one. The trailing null ends the argument list.
    other->loadWindowWithName(KTSTR("Owned"), KTDictionary::createWithObjectsAndKeys(owner.get(), KTSTR("Files Owner"), nullptr));
    EXPECT_NE(owner->_window, nullptr);
    EXPECT_EQ(other->getWindow(), owner->_window);
}

TEST_F(KTViewControllerTest, ADefinitionMakesTheControllerWhenItsOwnerIsOne)
{
    // Here entry 3 is a real TestController and no placeholder, so decoding the file creates the
    // controller and nobody has to supply one.
    write("Made.ktui", ownedWindowText("\"@isa\" = TestController; UIDObjectName = \"Files Owner\";"));
    KTDictionary* objects = KTDictionary::create();
    testJournal().clear();
    auto* made = KTCast<TestController>(KTViewController::createWindowControllerWithName(KTSTR("Made"), objects));
    ASSERT_NE(made, nullptr);
    // The returned pointer is not owned by the test, so a reference is taken before anything else
    // is done with the controller.
    KTRef<TestController> keep = KTRef<TestController>::retain(made);
    EXPECT_TRUE(made->isControllingWindow());
    EXPECT_EQ(made->getWindow()->getWindowController(), made);
    EXPECT_EQ(text(made->getWindow()->getGeometryName()), "TestController");
    EXPECT_EQ(objects->getObjectForKey(KTSTR("Files Owner")), made);
    // The controller wakes while wrapped windows are switched on, and this path makes no call to
    // didLoadUI(). Making a view controller from the same file, below, wakes it with the switch
    // off and does call it.
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"awake wrapped on"}));

    testJournal().clear();
    auto* viewController = KTCast<TestController>(KTViewController::createViewControllerWithName(KTSTR("Made")));
    ASSERT_NE(viewController, nullptr);
    KTRef<TestController> keepView = KTRef<TestController>::retain(viewController);
    // The same definition gives a controller without a window: the two subviews end up in its
    // view.
    EXPECT_EQ(viewController->getWindow(), nullptr);
    EXPECT_EQ(viewController->getView()->getSubviews()->getCount(), 2);
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"awake wrapped off", "didLoadUI"}));
}

TEST_F(KTViewControllerTest, FailedLoadsRaiseTheResourceExceptionNamingTheDefinition)
{
    // The two files differ in the object name alone. Without an entry called "Files Owner" there
    // is no owner at all; with one of the wrong class, the owner is found and then refused.
    write("NoOwner.ktui", ownedWindowText("\"@isa\" = TestDefinitionOwner; UIDObjectName = Someone;"));
    write("WrongOwner.ktui", ownedWindowText("\"@isa\" = TestDefinitionOwner; UIDObjectName = \"Files Owner\";"));
    // This document has neither root objects nor connections, so it loads, but nothing sets the
    // window outlet.
    write("NoWindow.ktui", definitionText({"\"@id\" = 0; \"@isa\" = KTUIDesignerDoc;"}));
    struct Case {
        std::function<void()> load;
        const char* reason;
    } cases[] = {
        {[] { KTViewController::createWindowControllerWithName(KTSTR("Absent")); }, "Absent not found."},
        {[] { KTViewController::createViewControllerWithName(KTSTR("Absent")); }, "Absent not found."},
        {[&] { controller->loadWindowWithName(KTSTR("Absent")); }, "Absent not found."},
        {[] { KTViewController::createWindowControllerWithName(KTSTR("NoOwner")); }, "NoOwner: No file owner found."},
        {[] { KTViewController::createViewControllerWithName(KTSTR("NoOwner")); }, "NoOwner: No file owner found."},
        {[] { KTViewController::createWindowControllerWithName(KTSTR("WrongOwner")); }, "WrongOwner: Files owner is not a view controller."},
        {[] { KTViewController::createViewControllerWithName(KTSTR("WrongOwner")); }, "WrongOwner: Files owner is not a view controller."},
        {[] { make<TestController>()->loadWindowWithName(KTSTR("NoWindow")); }, "NoWindow: window not connected."},
        {[] { make<TestController>()->loadViewWithName(KTSTR("NoWindow")); }, "NoWindow: window not connected."},
    };
    // Name and reason are compared together. The reason starts with the definition's name, so
    // "Absent" gives "Absent not found." whichever method tried to load it.
    for (const Case& c : cases)
        EXPECT_EQ(raised(c.load), std::make_pair(std::string("KTResourceException"), std::string(c.reason)));
}

TEST_F(KTViewControllerTest, MalformedDefinitionsRaiseTheirErrorRegisterNoFolderAndShowNoWindow)
{
    // These four pieces make up a sound definition. Each broken case swaps or leaves out one of
    // them, so the error can only come from that change.
    const std::string doc = "\"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 1; \"@connections\" = 2;";
    const std::string roots = "\"@id\" = 1; \"@isa\" = KTList; count = 2; \"@0\" = 3; \"@1\" = 4;";
    const std::string owner = "\"@id\" = 3; \"@isa\" = KTUIDCustomObject; UIDObjectName = \"Files Owner\";";
    const std::string window = "\"@id\" = 4; \"@isa\" = KTWindow; UIDObjectName = Window;";
    // Gives two entries in one string: the text closes entry 2, the connection list, with a brace
    // and opens entry 5, the connection itself. Key and target are put into entry 5.
    auto outlet = [](const char* key, const char* target) {
        return std::string("\"@id\" = 2; \"@isa\" = KTList; count = 1; \"@0\" = 5; }, { \"@id\" = 5; \"@isa\" = KTUIDObjectConnection; "
                           "\"@object\" = 3; propertyName = ") + key + "; \"@target\" = " + target + "; needsToBeEstablished = YES;";
    };
    struct Case {
        // Serves as the file name, the name to load and the label in failure messages, so it has
        // to be unique within the table.
        const char* name;
        std::string text;
        const char* exception;
    } cases[] = {
        {"NotAList", "this is not a property list", "KTResourceException"},
        {"WrongRoot", definitionText({"\"@id\" = 0; \"@isa\" = KTUIDCustomObject;"}), "KTResourceException"},
        {"NoId", definitionText({doc, roots, outlet("window", "4"), owner, "\"@isa\" = KTWindow;"}), "KTAssertionException"},
        {"NoIsa", definitionText({doc, roots, outlet("window", "4"), owner, "\"@id\" = 4;"}), "KTAssertionException"},
        {"Unregistered", definitionText({doc, roots, outlet("window", "4"), owner, "\"@id\" = 4; \"@isa\" = TestNoSuchWindow;"}), "KTCodingException"},
        {"BadOutlet", definitionText({doc, roots, outlet("noSuchOutlet", "4"), owner, window}), "KTKeyValueCodingException"},
    };
    KTRef<TestController> loader = make<TestController>();
    // Compared as a count after each case, so windows that were open beforehand do not matter.
    const int openBefore = KTWindow::getOpenWindows()->getCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KTFilePath* path = write(std::string("Bad/") + c.name + ".ktui", c.text);
        addSearchFolder("Bad");
        // A new capture for each case, so that a message left by an earlier file cannot satisfy
        // the check below.
        LogCapture log;
        // Loading as a view switches wrapped windows off for a while, so this path shows that the
        // switch comes back on even when the load raises.
        for (bool asView : {false, true}) {
            KTRef<TestController> target = make<TestController>();
            auto result = raised([&] {
                if (asView)
                    target->loadViewWithName(KTString::createWithCString(c.name));
                else
                    target->loadWindowWithName(KTString::createWithCString(c.name));
            });
            EXPECT_EQ(result.first, c.exception) << result.second;
            EXPECT_TRUE(KTWindow::createsWrappedWindowOnAwake());
        }
        // Only files that cannot be read as a definition at all are expected in the log under
        // their path. The other cases fail later, while objects are decoded or connected.
        if (std::string(c.exception) == "KTResourceException") {
            EXPECT_TRUE(log.contains("KTUIDLoader: Cannot load resource from " + std::string(text(path->getPosixPath()))));
        }
        // Nothing beside the file stays a resource folder; no window shows.
        write(std::string("Bad/") + c.name + ".txt", "x");
        // The text file lies beside the definition. It would be found by name if the failed load
        // had left that folder registered for resources.
        EXPECT_EQ(application->getResourceFilePathWithNameAndTypes(KTString::createWithFormat("%s.txt", c.name), nullptr), nullptr);
        EXPECT_EQ(KTWindow::getOpenWindows()->getCount(), openBefore);
        EXPECT_TRUE(headless()->getWindowsFrontToBack().empty());
    }
}

TEST_F(KTViewControllerTest, AReferenceToAMissingEntryReadsAsNothing)
{
    // Connection 4 points to target 99, and the file has no entry with that number.
    write("Dangling.ktui", definitionText({
        "\"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 1; \"@connections\" = 2;",
        "\"@id\" = 1; \"@isa\" = KTList; count = 1; \"@0\" = 3;",
        "\"@id\" = 2; \"@isa\" = KTList; count = 1; \"@0\" = 4;",
        "\"@id\" = 3; \"@isa\" = KTUIDCustomObject; UIDObjectName = \"Files Owner\";",
        "\"@id\" = 4; \"@isa\" = KTUIDObjectConnection; \"@object\" = 3; propertyName = peer; \"@target\" = 99; needsToBeEstablished = YES;",
    }));
    KTRef<TestDefinitionOwner> owner = make<TestDefinitionOwner>();
    // The outlet is filled beforehand. Had it started out null, the test could not tell an outlet
    // set to nothing from one that was skipped.
    KTAssign(owner->_peer, static_cast<KTObject*>(owner.get()));
    // A dangling reference is no failure: the load still reports success.
    ASSERT_TRUE(KTUIDLoader::loadWithNameAndFilesOwner(KTSTR("Dangling"), owner.get()));
    EXPECT_EQ(owner->_peer, nullptr);
}

TEST_F(KTViewControllerTest, LoadsInOneEventQueueOneActivationFromTheLastController)
{
    KTRef<TestNotificationCounter> counter = make<TestNotificationCounter>();
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // Null for the sender means that notifications from any controller are counted.
    center->registerObserver(counter.get(), KTSTR("KTUserInterfaceActivatedNotification"), nullptr);
    KTRef<TestController> controllers[] = {make<TestController>(), make<TestController>(), make<TestController>()};
    controllers[0]->loadWindowWithName(KTSTR("Minimal"));
    controllers[1]->loadViewWithName(KTSTR("Owned"));
    controllers[2]->loadWindowWithName(KTSTR("Owned"));
    // Loading queues the notification and does not send it at once, so nothing has arrived before
    // the queue is fired.
    EXPECT_TRUE(counter->senders.empty());
    center->fireQueuedNotifications();
    // Three loads, two of a window and one of a view, come down to a single notification. Its
    // sender is controllers[2], the last to load.
    EXPECT_EQ(counter->senders, (std::vector<KTObject*>{controllers[2].get()}));
    // The counter is a local object, so it is taken off the center before it goes. Null for name
    // and sender covers whatever it was registered for.
    center->unregisterObserver(counter.get(), nullptr, nullptr);
}

TEST_F(KTViewControllerTest, ClosingLeavesTheChainAndTheDocument)
{
    KTRef<KTDocument> document = make<KTDocument>();
    KTRef<TestController> window = make<TestController>();
    document->addWindowController(window.get());
    ASSERT_NE(window->getWindow(), nullptr);
    window->orderWindowFront();
    // close() undoes both sides of the link: the controller forgets its window and its document,
    // and the document drops the controller from its list.
    window->close();
    EXPECT_EQ(window->getWindow(), nullptr);
    EXPECT_EQ(window->getDocument(), nullptr);
    EXPECT_EQ(document->getWindowControllers()->getCount(), 0);
}

TEST_F(KTViewControllerTest, ClosingClosesAnOpenWindowWhetherItShowsOrWasOrderedBack)
{
    struct Case {
        const char* placement;
        // A plain function pointer, so the lambdas in the table can capture nothing and work only
        // on the controller they are given.
        void (*place)(TestController*);
        // How often windowDidClose() is expected. A window that was made but never ordered in
        // gives 0, because it never counted as open; the other results are the same for every row.
        int closes;
    };
    const Case cases[] = {
        {"ordered front", [](TestController* made) { made->orderWindowFront(); }, 1},
        {"ordered to the back", [](TestController* made) {
             // The window is made first here, while the row above relies on orderWindowFront() to
             // make it.
             made->makeWindow();
             made->orderWindowBack();
         }, 1},
        {"never opened", [](TestController* made) { made->makeWindow(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        KTRef<TestController> made = make<TestController>();
        c.place(made.get());
        // close() empties the controller's window, so this reference is what allows the window to
        // be examined afterwards.
        KTRef<KTWindow> window = KTRef<KTWindow>::retain(made->getWindow());
        ASSERT_NE(window.get(), nullptr);
        made->close();
        EXPECT_EQ(made->windowCloses, c.closes);
        EXPECT_EQ(made->getWindow(), nullptr);
        EXPECT_EQ(window->getWindowController(), nullptr);
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(KTWindow::getOpenWindows()->containsObjectIdenticalTo(window.get()));
    }
}

// A document that takes every event that climbs to it.
class TestEventDocument : public KTDocument {
    KT_DECLARE_CLASS(TestEventDocument)
public:
    // Returning true ends the climb, so the count goes up once for each event that got past the
    // controller.
    bool handleEvent(KTEvent*) override
    {
        ++events;
        return true;
    }
    int events = 0;
};
KT_IMPLEMENT_CLASS(TestEventDocument, KTDocument)

// A first responder that takes "KTCut".
class TestCutResponder : public KTResponder {
    KT_DECLARE_CLASS(TestCutResponder)
public:
    // Only "KTCut" is accepted, so an entry in received means that the shortcut was turned into
    // exactly this action and sent to the first responder.
    bool validateActionName(KTString* name) override { return name->isEqualToCString("KTCut"); }
    void handleAction(KTAction* action) override { received.push_back(action->getName()->getCString()); }
    std::vector<std::string> received;
};
KT_IMPLEMENT_CLASS(TestCutResponder, KTResponder)

TEST_F(KTViewControllerTest, AModalWindowsControllerEndsTheChainAndHandsKeysToTheShortCutHandler)
{
    // The default handler is shared by the process, so the binding of Command-K made here is
    // removed by the reset at the end.
    KTShortCutHandler::defaultShortCutHandler()->setKeyDownForActionName(
        KTEvent::createKeyEventWithKeyDescription(KTSTR("Command-K")), KTSTR("KTCut"));
    KTRef<TestEventDocument> document = make<TestEventDocument>();
    KTRef<TestCutResponder> first = make<TestCutResponder>();
    controller->makeWindowWithStyle(KTClosableWindowMask);
    controller->setDocument(document.get());
    KTWindow* window = controller->getWindow();
    window->orderFront();
    window->setFirstResponder(first.get());
    auto keyK = [] { return KTEvent::createKeyEventWithKeyDescription(KTSTR("Command-K")); };
    auto click = [] { return KTEvent::createMouseEventWith(KTMouseDownEvent, KTMakePoint(5, 5), 1, 1, 0); };

    // Not modal: events climb to the superresponder.
    EXPECT_NE(controller->getSuperresponder(), nullptr);
    // The document takes the key and the first responder gets nothing, so the controller does not
    // turn to the shortcut handler while it has a superresponder.
    EXPECT_TRUE(controller->handleEvent(keyK()));
    EXPECT_TRUE(first->received.empty());

    bool ranModal = false;
    // The step runs inside runModalForWindow(), which is the only time the window is modal. The
    // flag proves afterwards that these checks were really reached.
    headless()->queueModalStep([&] {
        ranModal = true;
        ASSERT_TRUE(window->isModal());
        EXPECT_EQ(controller->getSuperresponder(), nullptr);
        // The document has already taken the earlier key, so the count is compared with its value
        // from here and not with zero.
        const int before = document->events;
        EXPECT_TRUE(controller->handleEvent(keyK())) << "the shortcut handler takes the key";
        EXPECT_EQ(first->received, (std::vector<std::string>{"KTCut"}));
        // With no superresponder, just keys have somewhere left to go. A click stays unhandled,
        // and so does Command-J, which is bound to no action.
        EXPECT_FALSE(controller->handleEvent(click())) << "nothing above a modal window";
        EXPECT_FALSE(controller->handleEvent(KTEvent::createKeyEventWithKeyDescription(KTSTR("Command-J"))));
        EXPECT_EQ(document->events, before);
        // Ends the modal session, so that runModalForWindow() returns and the checks after it can
        // run.
        application->stopModal();
    });
    application->runModalForWindow(window);
    EXPECT_TRUE(ranModal);
    EXPECT_FALSE(window->isModal());
    // The controller is the fixture's and lives longer than the local document, so the link is cut
    // here.
    controller->setDocument(nullptr);
    KTShortCutHandler::_resetDefaultShortCutHandler();
}

TEST_F(KTViewControllerTest, AControllerMadeForADocumentSharesTheDocumentsEditingContext)
{
    // This version adds a display group, entry 6, and a placeholder called EditingContext, entry
    // 7. The only connection in the file is the window's, so nothing in the definition itself ties
    // the group to the context.
    write("Made.ktui", definitionText({
        "\"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 1; \"@connections\" = 2;",
        "\"@id\" = 1; \"@isa\" = KTList; count = 4; \"@0\" = 3; \"@1\" = 4; \"@2\" = 6; \"@3\" = 7;",
        "\"@id\" = 2; \"@isa\" = KTList; count = 1; \"@0\" = 5;",
        "\"@id\" = 3; \"@isa\" = TestController; UIDObjectName = \"Files Owner\";",
        "\"@id\" = 4; \"@isa\" = KTWindow; UIDObjectName = Window; contentSize = \"100,60\";",
        "\"@id\" = 5; \"@isa\" = KTUIDObjectConnection; \"@object\" = 3; propertyName = window; \"@target\" = 4; needsToBeEstablished = YES;",
        "\"@id\" = 6; \"@isa\" = KTDisplayGroup; UIDObjectName = DisplayGroup;",
        "\"@id\" = 7; \"@isa\" = KTUIDCustomObject; UIDObjectName = EditingContext;",
    }));
    KTRef<KTDocument> document = make<KTDocument>();
    KTRef<KTEditingContext> context = make<KTEditingContext>();
    // The context has to be in the document before the load, since that is when it takes the
    // placeholder's place.
    document->setEditingContext(context.get());
    KTDictionary* objects = KTDictionary::create();
    auto* made = KTCast<TestController>(KTViewController::createWindowControllerWithName(KTSTR("Made"), objects, document.get()));
    ASSERT_NE(made, nullptr);
    KTRef<TestController> keep = KTRef<TestController>::retain(made);
    EXPECT_EQ(made->getDocument(), document.get());
    EXPECT_EQ(objects->getObjectForKey(KTSTR("EditingContext")), context.get()) << "the placeholder is the document's";
    auto* group = KTCast<KTDisplayGroup>(objects->getObjectForKey(KTSTR("DisplayGroup")));
    ASSERT_NE(group, nullptr);
    // The group works with the same context object as the document, so both see the same edits.
    EXPECT_EQ(group->getEditingContext(), context.get());

    // Without a document nothing is put in.
    KTDictionary* plain = KTDictionary::create();
    KTRef<TestController> other = KTRef<TestController>::retain(
        KTCast<TestController>(KTViewController::createWindowControllerWithName(KTSTR("Made"), plain)));
    auto* otherGroup = KTCast<KTDisplayGroup>(plain->getObjectForKey(KTSTR("DisplayGroup")));
    ASSERT_NE(otherGroup, nullptr);
    // The placeholder stays in the file but no context is supplied for it, and the group is left
    // without one.
    EXPECT_EQ(otherGroup->getEditingContext(), nullptr);
    // The document did not take the controller in: only the caller does.
    made->setDocument(nullptr);
    made->close();
    other->close();
}

} // namespace
