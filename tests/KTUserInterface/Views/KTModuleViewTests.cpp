// Module views: when they load, how they fit the loaded view, what the
// module's display group and owner receive, reloading and failures.
#include "Views/KTModuleViewTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Bindings/KTAssociation.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"

#include <gtest/gtest.h>

namespace {

KTList* listOfObjects(std::initializer_list<KTObject*> objects)
{
    // The null ends the argument list at once, so the list starts empty and an empty initializer
    // gives an empty list.
    KTList* list = KTList::createWithObjects(nullptr);
    for (KTObject* object : objects)
        list->addObject(object);
    return list;
}

// The cast gives null when no group is loaded, so tests check the result before they use it.
KTDisplayGroup* loadedGroup(KTModuleView* module) { return KTCast<KTDisplayGroup>(module->getLoadedDisplayGroup()); }

using KTModuleViewTest = ModuleViewTest;

TEST_F(KTModuleViewTest, OutsideAWindowItKeepsItsObjectsAndLoadsWhenItJoinsOne)
{
    writeModule("Tracks");
    KTRef<KTModuleView> module = makeModuleView(KTMakeRect(0, 0, 250, 250), "Tracks", false);
    KTList* objects = listOfObjects({KTSTR("a"), KTSTR("b")});
    // Objects given before the load are kept by the module view and handed to the module's group
    // when it loads. They are compared by equality, so the group may hold a list of its own.
    module->setObjects(objects);
    EXPECT_FALSE(module->isUILoaded());
    EXPECT_EQ(module->getSubviews()->getCount(), 0);

    window->addView(module.get());
    ASSERT_TRUE(module->isUILoaded());
    EXPECT_EQ(shownTag(module.get()), "module");
    ASSERT_NE(loadedGroup(module.get()), nullptr);
    EXPECT_TRUE(loadedGroup(module.get())->getObjects()->isEqualTo(objects));

    // The owner got the loaded view before it was told of the load, then joined the chain.
    auto* owner = KTCast<TestModuleController>(module->getLoadedFilesOwner());
    ASSERT_NE(owner, nullptr);
    // One comparison covers both the order and the number of steps: each comes once, and the view
    // is already set when didLoadUI runs.
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"didLoadUI with view", "viewWasAddedToSuperview"}));
    EXPECT_EQ(owner->getView(), module->getSubviews()->getObjectAtIndex(0));
    EXPECT_EQ(owner->getView()->getNextResponder(), owner);
    EXPECT_TRUE(module->getSubresponders()->containsObjectIdenticalTo(owner));

    // Objects given while loaded go straight to the module's group.
    module->setObjects(listOfObjects({KTSTR("c")}));
    EXPECT_EQ(loadedGroup(module.get())->getObjects()->getCount(), 1);
}

TEST_F(KTModuleViewTest, AModuleThatRequiresObjectsWaitsForTheFirstNonEmptyList)
{
    writeModule("Tracks");
    KTRef<KTModuleView> module = makeModuleView(KTMakeRect(0, 0, 250, 250), "Tracks", false);
    module->setRequiresObjectsForLoadingUI(true);
    window->addView(module.get());
    EXPECT_FALSE(module->isUILoaded());
    // An empty list doesn't count as objects, so the module stays unloaded although setObjects was
    // called while the view was in a window.
    module->setObjects(listOfObjects({}));
    EXPECT_FALSE(module->isUILoaded());
    module->setObjects(listOfObjects({KTSTR("a")}));
    ASSERT_TRUE(module->isUILoaded());
    ASSERT_NE(loadedGroup(module.get()), nullptr);
    EXPECT_TRUE(loadedGroup(module.get())->getObjects()->isEqualTo(listOfObjects({KTSTR("a")})));
}

TEST_F(KTModuleViewTest, TheModuleViewGrowsToTheModuleWhenItsSuperviewAllows)
{
    struct Case {
        const char* what;
        std::string contentSize;
        std::string minContentSize;
        bool takesFrameSizeFromUI;
        bool blocked;
        _KTSize expected;
        bool shown;
    } cases[] = {
        {"fits as it is", "250,250", "0,0", false, false, {250, 250}, true},
        {"minimum content size", "250,250", "300,200", false, false, {300, 250}, true},
        {"size of the loaded view", "400,100", "0,0", true, false, {400, 100}, true},
        {"no room beside a fixed sibling", "250,250", "300,200", false, true, {250, 250}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleFixture fixture;
        fixture.contentSize = c.contentSize;
        fixture.minContentSize = c.minContentSize;
        // The cases share one module name, so each writes its file anew before its own module view
        // loads.
        writeModule("Sized", fixture);
        // A new capture for each case keeps the blocked case's message out of the checks of the
        // others.
        LogCapture log;
        KTRef<KTModuleView> module = makeModuleView(KTMakeRect(0, 0, 250, 250), "Sized", false);
        module->setTakesFrameSizeFromUI(c.takesFrameSizeFromUI);
        // The superview asks its other subviews: a fixed sibling below the
        // module view, in its columns, refuses the growth.
        KTRef<KTView> container = KTRef<KTView>::adopt(KTNewObject<KTView>());
        container->setFrame(KTMakeRect(0, 0, 600, 400));
        window->addView(container.get());
        if (c.blocked) {
            KTRef<KTView> sibling = KTRef<KTView>::adopt(KTNewObject<KTView>());
            sibling->setFrame(KTMakeRect(0, 300, 100, 20));
            container->addSubview(sibling.get());
        }
        // The sibling is already in the container at this point, because joining it loads the
        // module and asks for the room at once.
        container->addSubview(module.get());
        EXPECT_TRUE(module->isUILoaded());
        EXPECT_EQ(module->getFrame().width, c.expected.width);
        EXPECT_EQ(module->getFrame().height, c.expected.height);
        // Without room the module still counts as loaded, but its view is not put in, and the
        // module view keeps its 250 x 250.
        EXPECT_EQ(module->getSubviews()->getCount(), c.shown ? 1 : 0);
        if (c.shown) {
            _KTRect loaded = static_cast<KTView*>(module->getSubviews()->getObjectAtIndex(0))->getFrame();
            EXPECT_EQ(loaded.width, c.expected.width);
            EXPECT_EQ(loaded.height, c.expected.height);
        }
        EXPECT_EQ(log.contains("KTModuleView: Not enough space to load module Sized"), c.blocked);
        // The window is shared by the cases, so the container leaves it with the module view
        // inside before the next one comes.
        container->removeFromSuperview();
    }
}

TEST_F(KTModuleViewTest, ATrimmedModuleTakesItsContentsSizeWithTheMargins)
{
    writeModule("Trimmed");
    KTRef<KTModuleView> module = makeModuleView(KTMakeRect(0, 0, 250, 250), "Trimmed", false);
    module->setTrimsLoadedView(true);
    module->setTrimMargins(KTMakeSize(5, 6));
    module->setTakesFrameSizeFromUI(true);
    window->addView(module.get());
    // The fixture's content is 100 x 40, and a margin is added on both sides: 100 + 2 * 5 = 110
    // and 40 + 2 * 6 = 52. The 250 x 250 of the module's window plays no part.
    EXPECT_EQ(module->getFrame().width, 110);
    EXPECT_EQ(module->getFrame().height, 52);
    auto* loaded = static_cast<KTView*>(module->getSubviews()->getObjectAtIndex(0));
    _KTRect content = static_cast<KTView*>(loaded->getSubviews()->getObjectAtIndex(0))->getFrame();
    // The content moves from (10, 10) in the definition to the margins, so the empty space it had
    // there is cut away.
    EXPECT_EQ(content.x, 5);
    EXPECT_EQ(content.y, 6);
}

TEST_F(KTModuleViewTest, RenamingALoadedModuleReplacesItsContentAndKeepsTheObjects)
{
    ModuleFixture second;
    second.tag = "second";
    writeModule("First");
    writeModule("Second", second);
    KTRef<KTModuleView> module = makeModuleView(KTMakeRect(0, 0, 250, 250), "First");
    module->setObjects(listOfObjects({KTSTR("a")}));
    // The first owner is kept alive past the renaming; otherwise the second could be created at
    // the same address and the comparison of pointers would mean nothing.
    KTRef<KTObject> firstOwner = KTRef<KTObject>::retain(module->getLoadedFilesOwner());
    // Loading the first module has already filled the journal, and only the exchange is of
    // interest.
    testJournal().clear();

    module->setUIName(KTSTR("Second"));
    EXPECT_EQ(shownTag(module.get()), "second");
    EXPECT_EQ(module->getSubviews()->getCount(), 1);
    EXPECT_NE(module->getLoadedFilesOwner(), firstOwner.get());
    // The old owner is told that its view goes before the new module loads, so the two are never
    // joined at the same time.
    EXPECT_EQ(testJournal(),
        (std::vector<std::string>{"viewWillRemoveFromSuperview", "didLoadUI with view", "viewWasAddedToSuperview"}));
    EXPECT_EQ(loadedGroup(module.get())->getObjects()->getCount(), 1);
}

TEST_F(KTModuleViewTest, BindingsToTheModulesWindowActOnTheWindowThatShowsIt)
{
    ModuleFixture fixture;
    fixture.bindWindow = true;
    writeModule("Bound", fixture);
    KTRef<KTModuleView> module = makeModuleView(KTMakeRect(0, 0, 250, 250), "Bound");
    KTDisplayGroup* group = loadedGroup(module.get());
    ASSERT_NE(group, nullptr);
    // In the definition the association's object is the module's own window, record 4. After the
    // load it must be found under the window that holds the module view.
    KTList* associations = group->getAssociationsForObject(window.get());
    ASSERT_EQ(associations->getCount(), 1);
    auto* association = static_cast<KTAssociation*>(associations->getObjectAtIndex(0));
    EXPECT_EQ(association->getObject(), window.get());
    EXPECT_TRUE(association->isEstablished());
    EXPECT_EQ(association->getDisplayGroupForAspect(KTSTR("value")), group);
    // The association is established on the test's window, so it is taken apart before the test
    // ends.
    association->breakConnection();
}

TEST_F(KTModuleViewTest, TheEditingContextReachesTheModulesGroups)
{
    writeModule("Tracks");
    KTRef<KTEditingContext> context = KTRef<KTEditingContext>::adopt(KTNewObject<KTEditingContext>());
    KTRef<KTModuleView> module = makeModuleView(KTMakeRect(0, 0, 250, 250), "Tracks", false);
    // The module view is in no window here; this call loads the module by itself and passes the
    // context on to its display group.
    module->loadUIWithEditingContext(context.get());
    ASSERT_TRUE(module->isUILoaded());
    EXPECT_EQ(loadedGroup(module.get())->getEditingContext(), context.get());
}

TEST_F(KTModuleViewTest, MissingModulesRaiseAndModulesWithoutOwnerStayUnloaded)
{
    ModuleFixture ownerless;
    ownerless.withOwner = false;
    writeModule("NoOwner", ownerless);
    LogCapture log;

    KTRef<KTModuleView> missing = makeModuleView(KTMakeRect(0, 0, 250, 250), "Missing", false);
    // The view is kept out of the window and loadUI is called directly, so the exception is raised
    // inside the lambda, where it can be caught and looked at.
    KTException* failure = KTCatchException([&] { missing->loadUI(); });
    ASSERT_NE(failure, nullptr);
    EXPECT_STREQ(failure->getName()->getCString(), "KTResourceException");
    EXPECT_STREQ(failure->getReason()->getCString(), "Missing not found.");
    EXPECT_FALSE(missing->isUILoaded());

    // A module without an owner is found but not used: joining the window raises nothing, a line
    // is logged and the view stays empty.
    KTRef<KTModuleView> module = makeModuleView(KTMakeRect(0, 0, 250, 250), "NoOwner");
    EXPECT_TRUE(log.contains("No files owner in module NoOwner"));
    EXPECT_FALSE(module->isUILoaded());
    EXPECT_EQ(module->getSubviews()->getCount(), 0);
}

TEST_F(KTModuleViewTest, ReleasingTheResponderHierarchyLetsGoOfTheModule)
{
    writeModule("Tracks");
    KTRef<KTModuleView> module = makeModuleView(KTMakeRect(0, 0, 250, 250), "Tracks");
    module->setObjects(listOfObjects({KTSTR("a")}));
    ASSERT_TRUE(module->isUILoaded());
    // The module view is still in its window at this point, so the release alone has to drop the
    // module.
    module->responderHierarchyWillBeReleased();
    EXPECT_FALSE(module->isUILoaded());
    // The objects end as an empty list and not as null, and looking up a name from the dropped
    // module gives null.
    EXPECT_EQ(module->getObjects()->getCount(), 0);
    EXPECT_EQ(module->getLoadedObjectWithName(KTSTR("DisplayGroup")), nullptr);
}

} // namespace
