// The module-view association: which objects the module view gets, how a
// new name from the model replaces the module, delegates, a named display
// group of the module, and the names it refuses.
#include "Bindings/KTBindingsTestSupport.h"
#include "Views/KTModuleViewTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTModuleViewAssoc.h"

#include <gtest/gtest.h>

namespace {

// Answers its own name for a nil proposal and records each question.
class TestModuleNamer : public KTObject, public KTModuleViewAssocDelegate {
    KT_DECLARE_CLASS(TestModuleNamer)
public:
    // A name that the model supplies passes through unchanged, so the namer decides just for a nil
    // proposal. Nil is recorded as "(nil)" and a null list as -1, which keeps them apart from an
    // empty name and an empty list.
    KTString* moduleViewAssocRequestsUIName(KTModuleViewAssoc*, KTList* objects, KTString* proposed) override
    {
        asked.push_back(proposed ? proposed->getCString() : "(nil)");
        objectCounts.push_back(objects ? objects->getCount() : -1);
        return proposed ? proposed : KTSTR("Second");
    }
    std::vector<std::string> asked;
    std::vector<int> objectCounts;
};

} // namespace

KT_IMPLEMENT_CLASS(TestModuleNamer, KTObject)

namespace {

// Two module files stand ready for each test: "First" with the default fixture, whose tag reads
// "module", and "Second" with the tag "second" and an additional group "Extra". Comparing
// shownTag() with these tags tells which of them the view has really loaded, independent of the
// name it reports.
class KTModuleViewAssocTest : public ModuleViewTest {
protected:
    void SetUp() override
    {
        ModuleViewTest::SetUp();
        ModuleFixture second;
        second.tag = "second";
        second.extraGroupName = "Extra";
        // Both modules exist before the view is made, so a test can switch between them at any
        // point without writing files itself.
        writeModule("First");
        writeModule("Second", second);
        module = makeModuleView(KTMakeRect(0, 0, 250, 250), "First");
        items->setObjectClassDescription(TestItem::getClassDescriptionOfClass());
        items->setObjects(KTList::createWithObjects(a, b, c, nullptr));
        // The association gets its target here but no bindings and no established connection. Each
        // test binds the aspects it needs and calls subjectChanged() itself, which fixes the
        // moment at which the module view is updated.
        association->setObject(module.get());
    }
    void TearDown() override
    {
        // The default delegate belongs to the class and would outlast the test that set it.
        // Clearing it here covers a test that ended before its own reset.
        KTModuleViewAssoc::setDefaultModuleViewAssocDelegate(nullptr);
        // The association lets go of the module view and of the group before the group is told
        // that its hierarchy goes away, and the base class cleans up last.
        association->breakConnection();
        association->unbind();
        items->responderHierarchyWillBeReleased();
        ModuleViewTest::TearDown();
    }
    // A null key binds the aspect to the selected objects themselves instead of a value at a key
    // path; without a group the aspect is bound to items.
    void bind(const char* aspect, const char* key, KTDisplayGroup* group = nullptr)
    {
        association->bindAspectToKeyOfDisplayGroup(KTString::createWithCString(aspect), key ? KTString::createWithCString(key) : nullptr,
            group ? group : items.get());
    }
    // Asks the module view anew on each call, because another module brings another group. A
    // pointer kept across a change of name still denotes the group of the old module.
    KTDisplayGroup* moduleGroup() { return KTCast<KTDisplayGroup>(module->getLoadedDisplayGroup()); }

    KTRef<KTDisplayGroup> items = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<KTModuleView> module;
    // Declared after items and module, and therefore destroyed before them: the association drops
    // out while this fixture still holds its references to both.
    KTRef<KTModuleViewAssoc> association = KTRef<KTModuleViewAssoc>::adopt(KTNewObject<KTModuleViewAssoc>());
    TestFolder* folder = TestFolder::create("folder");
    // The titles double as module names. With uiName bound to "title", selecting a asks for
    // "First" and selecting b for "Second"; "Third" has no module file, and the delegate test
    // clears that title before it uses c.
    TestItem* a = TestItem::create("First");
    TestItem* b = TestItem::create("Second");
    TestItem* c = TestItem::create("Third");
};

TEST_F(KTModuleViewAssocTest, TheObjectsAreTheSelectionOrTheValueAtTheKeyPathAsAList)
{
    // Only a and b are put into the folder. That is why "folder" yields one object for a and none
    // for c, and why "folder.items" yields both a and b although b alone is selected.
    folder->addItem(a);
    folder->addItem(b);
    struct Case {
        const char* what;
        const char* key;
        std::vector<TestItem*> selected;
        std::vector<KTObject*> expected;
    } cases[] = {
        {"the selected objects", nullptr, {a, b, c}, {a, b, c}},
        {"a single object", "folder", {a}, {folder}},
        {"no object", "folder", {c}, {}},
        {"a list", "folder.items", {b}, {a, b}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Drops the key of the previous case, so that each pass runs with exactly one binding for
        // "objects".
        association->unbind();
        bind("objects", k.key);
        // The argument list ends at the first nullptr, so this makes an empty list to be filled
        // from the table.
        KTList* selection = KTList::createWithObjects(nullptr);
        for (TestItem* item : k.selected)
            selection->addObject(item);
        items->setSelectedObjects(selection);
        association->subjectChanged();
        // Stops the test here if nothing was loaded, since the lines below go through the module's
        // group without a check.
        ASSERT_TRUE(module->isUILoaded());
        std::vector<KTObject*> shown;
        for (int i = 0; i < module->getObjects()->getCount(); ++i)
            shown.push_back(module->getObjects()->getObjectAtIndex(i));
        EXPECT_EQ(shown, k.expected);
        // The module view has to pass its objects on to the group inside the module. For the key
        // "folder" with a selected, both hold one object; with c selected, both hold none.
        EXPECT_EQ(moduleGroup()->getObjects()->getCount(), int(k.expected.size()));
    }
}

TEST_F(KTModuleViewAssocTest, ANewNameEmptiesTheOldModuleBeforeTheNewOneGetsTheObjects)
{
    bind("objects", nullptr);
    bind("uiName", "title");
    items->setSelectedObject(a);
    association->subjectChanged();
    EXPECT_EQ(shownTag(module.get()), "module");
    // Holds a reference of its own, because the change of name below replaces the module and with
    // it perhaps the last other owner of this group. Without it the count could not be read
    // afterwards.
    KTRef<KTDisplayGroup> firstGroup = KTRef<KTDisplayGroup>::retain(moduleGroup());
    ASSERT_EQ(firstGroup->getObjects()->getCount(), 1);

    items->setSelectedObject(b);
    association->subjectChanged();
    EXPECT_EQ(testUtf8(module->getUIName()), "Second");
    EXPECT_EQ(shownTag(module.get()), "second");
    // The old group must have been emptied, not just dropped: whoever still holds it would
    // otherwise go on showing a.
    EXPECT_EQ(firstGroup->getObjects()->getCount(), 0);
    ASSERT_NE(moduleGroup(), firstGroup.get());
    ASSERT_EQ(moduleGroup()->getObjects()->getCount(), 1);
    EXPECT_EQ(moduleGroup()->getObjects()->getObjectAtIndex(0), b);

    // The same name again keeps the module and its owner.
    KTObject* owner = module->getLoadedFilesOwner();
    // Loading the module again would bring in a new owner object, so an unchanged pointer is the
    // sign that nothing was reloaded.
    association->subjectChanged();
    EXPECT_EQ(module->getLoadedFilesOwner(), owner);
}

TEST_F(KTModuleViewAssocTest, ADelegateNamesTheModuleForANilProposal)
{
    // Runs the same check with the delegate set on the association and then with the one set for
    // the class, which has to step in when the association has none.
    for (bool own : {true, false}) {
        SCOPED_TRACE(own ? "own delegate" : "default delegate");
        KTRef<TestModuleNamer> namer = KTRef<TestModuleNamer>::adopt(KTNewObject<TestModuleNamer>());
        if (own)
            association->setModuleViewAssocDelegate(namer.get());
        else
            KTModuleViewAssoc::setDefaultModuleViewAssocDelegate(namer.get());
        // The first pass ends with "Second" shown. Going back to "First" makes the second pass
        // prove a change of its own.
        module->setUIName(KTSTR("First"));
        bind("objects", nullptr);
        bind("uiName", "title");
        // Without a title the bound uiName is nil, the case in which the namer answers "Second"
        // itself.
        KTReleaseAndClear(c->_title);
        items->setSelectedObject(c);
        association->subjectChanged();
        // One update asks exactly once, and the delegate is handed the list of the one selected
        // object along with the nil name.
        EXPECT_EQ(namer->asked, (std::vector<std::string>{"(nil)"}));
        EXPECT_EQ(namer->objectCounts, (std::vector<int>{1}));
        EXPECT_EQ(shownTag(module.get()), "second");
        // The namer's reference ends with this pass, so neither place may go on pointing to it.
        // Removing the association's own delegate also leaves the second pass to the default one.
        association->setModuleViewAssocDelegate(nullptr);
        KTModuleViewAssoc::setDefaultModuleViewAssocDelegate(nullptr);
    }
}

TEST_F(KTModuleViewAssocTest, ANamedDisplayGroupOfTheModuleReceivesTheObjects)
{
    module->setUIName(KTSTR("Second"));
    bind("objects", nullptr);
    items->setSelectedObjects(KTList::createWithObjects(a, b, nullptr));
    // From here on the objects go to the group of this name. The module view's own list and the
    // module's main group both stay empty, as the counts below show.
    association->setDisplayGroupName(KTSTR("Extra"));
    association->subjectChanged();
    auto* extra = KTCast<KTDisplayGroup>(module->getLoadedObjectWithName(KTSTR("Extra")));
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->getObjects()->getCount(), 2);
    EXPECT_EQ(module->getObjects()->getCount(), 0);
    EXPECT_EQ(moduleGroup()->getObjects()->getCount(), 0);

    // Two different failures: "Absent" is not found among the loaded objects, while "Files Owner"
    // is found but is of the wrong kind. Both are logged, and neither falls back to the module
    // view's own objects.
    struct Case {
        const char* name;
        const char* logged;
    } cases[] = {
        {"Absent", "KTModuleViewAssoc: No object named Absent loaded."},
        {"Files Owner", "KTModuleViewAssoc: Object named Files Owner is not a display group."},
    };
    for (const Case& k : cases) {
        // A new capture for each case, so a message logged for an earlier name cannot satisfy the
        // check.
        LogCapture log;
        association->setDisplayGroupName(KTString::createWithCString(k.name));
        association->subjectChanged();
        EXPECT_TRUE(log.contains(k.logged)) << k.name;
        EXPECT_EQ(module->getObjects()->getCount(), 0);
    }
}

TEST_F(KTModuleViewAssocTest, NameValuesThatAreNoSingleFileNameKeepTheModule)
{
    bind("objects", nullptr);
    bind("uiName", "title");
    // Starts from a loaded "First", which gives every refused name below a module to keep.
    items->setSelectedObject(a);
    association->subjectChanged();
    ASSERT_EQ(shownTag(module.get()), "module");
    // The first case has a usable title but binds "count", so the refusal rests on the value being
    // a number. The others are strings: two contain a slash, while "." and ".." contain none and
    // are refused all the same, since they denote directories.
    struct Case {
        const char* key;
        const char* title;
        const char* logged;
    } cases[] = {
        {"count", "Second", "KTModuleViewAssoc: uiName aspect should return a string"},
        {"title", "../Second", "KTModuleViewAssoc: uiName ../Second is not a single file name"},
        {"title", "sub/Second", "KTModuleViewAssoc: uiName sub/Second is not a single file name"},
        {"title", "..", "KTModuleViewAssoc: uiName .. is not a single file name"},
        {"title", ".", "KTModuleViewAssoc: uiName . is not a single file name"},
    };
    b->_count = 3;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.logged);
        LogCapture log;
        // Both aspects are bound again in each pass because the key of uiName changes from "count"
        // to "title".
        association->unbind();
        bind("objects", nullptr);
        bind("uiName", k.key);
        KTAssign(b->_title, KTString::createWithCString(k.title));
        items->setSelectedObject(b);
        association->subjectChanged();
        EXPECT_TRUE(log.contains(k.logged));
        EXPECT_EQ(testUtf8(module->getUIName()), "First");
        EXPECT_EQ(shownTag(module.get()), "module");
        // The objects still arrive.
        EXPECT_EQ(moduleGroup()->getObjects()->getObjectAtIndex(0), b);
    }
}

TEST_F(KTModuleViewAssocTest, ADisplayGroupNameWithABoundNameIsNotSupported)
{
    bind("objects", nullptr);
    bind("uiName", "title");
    // Each of the two works alone in the tests above: a bound uiName without a group name, and a
    // group name with a fixed uiName. Together they raise on the update instead of ignoring one of
    // them.
    association->setDisplayGroupName(KTSTR("Extra"));
    KTException* failure = KTCatchException([&] { association->subjectChanged(); });
    ASSERT_NE(failure, nullptr);
    EXPECT_STREQ(failure->getName()->getCString(), "KTNotImplementedException");
}

TEST_F(KTModuleViewAssocTest, TheKindDrivesModuleViewsOnly)
{
    EXPECT_EQ(testUtf8(association->getName()), "ModuleView");
    EXPECT_TRUE(association->isValidForObject(module.get()));
    KTRef<KTView> plain = KTRef<KTView>::adopt(KTNewObject<KTView>());
    EXPECT_FALSE(association->isValidForObject(plain.get()));
    EXPECT_TRUE(association->supportsMultipleAssociationsPerTarget());
    KTList* signatures = association->getAspectSignatures();
    // The count is asserted first because the next line reads the element at index 0.
    ASSERT_EQ(signatures->getCount(), 3);
    EXPECT_EQ(testUtf8(static_cast<KTString*>(signatures->getObjectAtIndex(0))), "1M");
    // The position among the prototypes is not part of the check; one entry of this class anywhere
    // in the list is enough.
    bool inPrototypes = false;
    for (int i = 0; i < KTAssociation::getPrototypes()->getCount(); ++i)
        inPrototypes |= KTAssociation::getPrototypes()->getObjectAtIndex(i)->isKindOfClassWithName(KTSTR("KTModuleViewAssoc"));
    EXPECT_TRUE(inPrototypes);
}

} // namespace
