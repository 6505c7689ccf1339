// The interface-definition loader: the three file forms, placeholders,
// connections and waking, the search folders, creation rules, localisation
// and the finding of loaded windows.
#include "Definitions/KTDefinitionTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTUserInterface/Bindings/KTAssociation.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Definitions/KTUIDAssocConnection.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Definitions/KTUIDesignerDoc.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

namespace {

// The argument must be a string or null; the cast is unchecked. Null becomes "(nil)", so a missing
// value shows in the failure message instead of crashing the test.
std::string text(KTObject* string) { return string ? static_cast<KTString*>(string)->getCString() : "(nil)"; }

// Keeps the order getAllKeys gives, so the comparisons below check the order of the keys as well
// as their presence.
std::vector<std::string> keysOf(KTDictionary* dictionary)
{
    std::vector<std::string> keys;
    for (int i = 0; i < dictionary->getAllKeys()->getCount(); ++i)
        keys.push_back(text(dictionary->getAllKeys()->getObjectAtIndex(i)));
    return keys;
}

// Records the views the loader localises.
class TestLocalizedView : public KTView {
    KT_DECLARE_CLASS(TestLocalizedView)
public:
    // The tool tip serves as the view's name in the journal, so that a test can tell from the
    // file's "toolTip" key which view was reached. The base class still does its own part.
    void localizeWithLocal(KTLocale* locale, KTString* hint) override
    {
        testJournal().push_back("localize " + text(getToolTip()));
        KTView::localizeWithLocal(locale, hint);
    }
};
KT_IMPLEMENT_CLASS(TestLocalizedView, KTView)

class TestSubclassWindow : public KTWindow {
    KT_DECLARE_CLASS(TestSubclassWindow)
};
KT_IMPLEMENT_CLASS(TestSubclassWindow, KTWindow)

// Looks for two files beside the definition while it is woken.
class TestResourceProbe : public KTObject {
    KT_DECLARE_CLASS(TestResourceProbe)
public:
    // Looks during waking because that is a moment inside the load; a look-up after it would miss
    // folders that count only while the file is loading. The two names are tried in a fixed order,
    // so the journal's order is fixed too.
    void awakeAfterUsingCoder(KTCoder* coder) override
    {
        KTObject::awakeAfterUsingCoder(coder);
        KTApplication* application = KTApplication::getApplication();
        for (const char* name : {"BesideLocalized.txt", "BesideParent.txt"})
            if (application->getResourceFilePathWithNameAndTypes(KTString::createWithCString(name), nullptr))
                testJournal().push_back(std::string("found ") + name);
    }
};
KT_IMPLEMENT_CLASS(TestResourceProbe, KTObject)

// Count the views of their class alive, so that a test sees what a read
// left behind.
class TestLiveDefinitionView : public KTView {
    KT_DECLARE_CLASS(TestLiveDefinitionView)
public:
    // Counts from construction to destruction, however the object was made. Tests compare the
    // number with the one taken before a load, not with zero, so views alive for other reasons do
    // not matter.
    TestLiveDefinitionView() { ++live; }
    ~TestLiveDefinitionView() override { --live; }
    static inline int live = 0;
};
KT_IMPLEMENT_CLASS(TestLiveDefinitionView, KTView)

class TestLiveDefinitionRootView : public KTRootView {
    KT_DECLARE_CLASS(TestLiveDefinitionRootView)
public:
    // Has a counter separate from the plain view's, so a failure tells whether the root view or
    // its subview was left behind.
    TestLiveDefinitionRootView() { ++live; }
    ~TestLiveDefinitionRootView() override { --live; }
    static inline int live = 0;
};
KT_IMPLEMENT_CLASS(TestLiveDefinitionRootView, KTRootView)

class KTUIDLoaderTest : public DefinitionTest {
protected:
    // These classes are named by "@isa" in definition texts before any code here uses them, so
    // they are registered up front, after the base set-up.
    void SetUp() override
    {
        DefinitionTest::SetUp();
        TestLocalizedView::getClassDescriptionOfClass();
        TestSubclassWindow::getClassDescriptionOfClass();
        TestResourceProbe::getClassDescriptionOfClass();
        TestLiveDefinitionView::getClassDescriptionOfClass();
        TestLiveDefinitionRootView::getClassDescriptionOfClass();
    }

    // Loads the file twice, each time in a pool of its own; answers whether
    // each load made the file's objects (a refused file raises or answers no).
    std::vector<bool> loadTwice(KTFilePath* path)
    {
        std::vector<bool> loaded;
        // The second round repeats the load after the first one's objects are gone, so anything
        // the first left behind has a chance to disturb it.
        for (int i = 0; i < 2; ++i) {
            // The pool ends with the round and releases what the load left in it. The callers'
            // live counts are right only after that.
            ScopedPool inner;
            // Refused files may log; the capture keeps those lines out of the test output.
            LogCapture quiet;
            KTRef<TestDefinitionOwner> owner = KTRef<TestDefinitionOwner>::adopt(KTNewObject<TestDefinitionOwner>());
            bool made = false;
            KTException* raised = KTCatchException(
                [&] { made = KTUIDLoader::loadWithPathAndObjects(path, KTDictionary::createWithObjectsAndKeys(owner.get(), KTSTR("Files Owner"), nullptr)); });
            // A raise leaves made at false, and a load that answers no counts the same, so the
            // callers need not know which way a file was refused.
            loaded.push_back(made && !raised);
            // A window that did load is taken apart before the owner gives up its reference at the
            // end of the round.
            if (owner->_window)
                owner->_window->responderHierarchyWillBeReleased();
        }
        return loaded;
    }
};

// A refused file (here: the document is one of its own connections) is taken
// apart object by object in the file's order; a window whose root view came
// first and has let go of its members already still lets go of it, and
// every view is freed.
TEST_F(KTUIDLoaderTest, ARefusedWindowIsTakenApartWhicheverOfItAndItsRootViewComesFirst)
{
    // The refusal comes from here: the connections of document 5 are list 2, whose only member is
    // 5 again, and that is no connection.
    const std::string document = "\"@id\" = 5; \"@isa\" = KTUIDesignerDoc; \"@connections\" = 2;";
    const std::string connections = "\"@id\" = 2; \"@isa\" = KTList; count = 1; \"@0\" = 5;";
    // Root view 6 lists view 8 through list 7, view 8 names 6 as its superview, and window 3 holds
    // 6. The links run both ways, so a careless release would leave some of them alive.
    const std::string rootView = "\"@id\" = 6; \"@isa\" = TestLiveDefinitionRootView; \"@subviews\" = 7;";
    const std::string subviews = "\"@id\" = 7; \"@isa\" = KTList; count = 1; \"@0\" = 8;";
    const std::string subview = "\"@id\" = 8; \"@isa\" = TestLiveDefinitionView; \"@superview\" = 6;";
    const std::string window = "\"@id\" = 3; \"@isa\" = KTWindow; \"@rootView\" = 6;";
    // Both files hold the same six entries; only the window and the root view change places, which
    // changes the order in which they are taken apart.
    const std::pair<const char*, std::string> files[] = {
        {"root view first", definitionText({document, rootView, connections, window, subviews, subview})},
        {"window first", definitionText({document, window, connections, rootView, subviews, subview})},
    };
    for (const auto& [what, text] : files) {
        SCOPED_TRACE(what);
        // Taken afresh for each file, so views left behind by the first order would not be blamed
        // on the second.
        const int roots = TestLiveDefinitionRootView::live;
        const int views = TestLiveDefinitionView::live;
        // Both loads have to be refused; the two counts after them then show whether the views
        // read on the way were freed.
        EXPECT_EQ(loadTwice(write("Refused.ktui", text)), (std::vector<bool>{false, false}));
        EXPECT_EQ(TestLiveDefinitionRootView::live, roots) << "the root view read is freed";
        EXPECT_EQ(TestLiveDefinitionView::live, views) << "its subview read is freed";
    }
}

// A view retains its subviews: a file in which a view lies among its own
// subviews, or among those of a view below it, is refused and its views
// freed; a plain tree loads.
TEST_F(KTUIDLoaderTest, AViewAmongItsOwnSubviewsIsRefusedAndFreed)
{
    // The shared entries: document 1 has root list 2, which holds view 8, and the subviews of 8
    // are list 7. The cases differ in what lists 7 and 10 contain.
    const std::string document = "\"@id\" = 1; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 2;";
    const std::string roots = "\"@id\" = 2; \"@isa\" = KTList; count = 1; \"@0\" = 8;";
    const std::string top = "\"@id\" = 8; \"@isa\" = TestLiveDefinitionView; \"@subviews\" = 7;";
    const std::string below = "\"@id\" = 9; \"@isa\" = TestLiveDefinitionView; \"@superview\" = 8; \"@subviews\" = 10;";
    // The first case closes the circle at once, 8 to list 7 to 8. The second does it one level
    // down, 8 to 7 to 9 to 10 and back to 8. The third has the first circle but no document entry,
    // and must be refused and freed all the same. In the last, list 10 is empty and nothing leads
    // back, so it loads.
    struct Case {
        const char* what;
        std::string text;
        bool loads;
    } cases[] = {
        {"its own subview", definitionText({document, roots, top, "\"@id\" = 7; \"@isa\" = KTList; count = 1; \"@0\" = 8;"}), false},
        {"the subview of its subview",
            definitionText({document, roots, top, "\"@id\" = 7; \"@isa\" = KTList; count = 1; \"@0\" = 9;", below,
                "\"@id\" = 10; \"@isa\" = KTList; count = 1; \"@0\" = 8;"}),
            false},
        {"no document, its own subview", definitionText({top, "\"@id\" = 7; \"@isa\" = KTList; count = 1; \"@0\" = 8;"}), false},
        {"a plain tree",
            definitionText({document, roots, top, "\"@id\" = 7; \"@isa\" = KTList; count = 1; \"@0\" = 9;", below,
                "\"@id\" = 10; \"@isa\" = KTList; count = 0;"}),
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same count must be reached again for the case that loads: its views belong to a pool
        // that has ended by then.
        const int before = TestLiveDefinitionView::live;
        EXPECT_EQ(loadTwice(write("Subviews.ktui", c.text)), (std::vector<bool>{c.loads, c.loads}));
        EXPECT_EQ(TestLiveDefinitionView::live, before) << "every view read is freed";
    }
}

// Loads the same window from the XML fixture, the old-style fixture and a binary archive made on
// the spot, and expects the same result from all three.
TEST_F(KTUIDLoaderTest, TheMinimalWindowLoadsFromEveryFileForm)
{
    // The binary form: an object archive whose root is the file's dictionary.
    KTDictionary* parsed = KTDictionary::createWithXMLFilePath(fixture("MinimalWindow.ktui"));
    ASSERT_NE(parsed, nullptr);
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* binary = archiver->getDataForRootObject(parsed);
    ASSERT_NE(binary, nullptr);
    // Writing an empty text makes the file and gives its path; the archive's bytes then take its
    // place.
    KTFilePath* binaryPath = write("MinimalWindowBinary.ktui", "");
    ASSERT_TRUE(binary->writeToFile(binaryPath));

    for (KTFilePath* path : {fixture("MinimalWindow.ktui"), fixture("MinimalWindowOldStyle.ktui"), binaryPath}) {
        SCOPED_TRACE(text(path->getPosixPath()));
        // A new owner, a new dictionary and an empty journal for each form, so no result can be
        // left over from the form before.
        KTRef<TestDefinitionOwner> owner = KTRef<TestDefinitionOwner>::adopt(KTNewObject<TestDefinitionOwner>());
        KTDictionary* objects = KTDictionary::createWithObjectsAndKeys(owner.get(), KTSTR("Files Owner"), nullptr);
        testJournal().clear();
        ASSERT_TRUE(KTUIDLoader::loadWithPathAndObjects(path, objects));
        // The caller's entry stays first and the loader adds the window under its UIDObjectName.
        EXPECT_EQ(keysOf(objects), (std::vector<std::string>{"Files Owner", "Window"}));
        ASSERT_NE(owner->_window, nullptr);
        // The outlet and the dictionary must lead to one and the same window, not to two copies.
        EXPECT_EQ(owner->_window, objects->getObjectForKey(KTSTR("Window")));
        EXPECT_EQ(text(owner->_window->getTitle()), "Minimal");
        EXPECT_EQ(owner->_window->getContentSize().width, 300);
        EXPECT_EQ(owner->_window->getStyleMask(), 7);
        // Woken once, with a platform window that is not shown.
        EXPECT_EQ(testJournal(), (std::vector<std::string>{"awake owner"}));
        // A non-zero private handle means that the platform window exists already, although it is
        // not on screen.
        EXPECT_NE(owner->_window->getPrivate(), 0u);
        EXPECT_FALSE(owner->_window->isVisible());
    }
}

TEST_F(KTUIDLoaderTest, ObjectsAreWokenOnceInDecodingOrderAfterAllConnections)
{
    // b's outlet to a is made before anything wakes; the connection that
    // does not need establishing is never made; the owner takes part.
    KTFilePath* path = write("Order.ktui", definitionText({
        "\"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 1; \"@connections\" = 2;",
        "\"@id\" = 1; \"@isa\" = KTList; count = 3; \"@0\" = 3; \"@1\" = 4; \"@2\" = 5;",
        "\"@id\" = 2; \"@isa\" = KTList; count = 2; \"@0\" = 6; \"@1\" = 7;",
        "\"@id\" = 3; \"@isa\" = KTUIDCustomObject; UIDObjectName = \"Files Owner\";",
        "\"@id\" = 4; \"@isa\" = TestDefinitionRecorder; tag = a;",
        "\"@id\" = 5; \"@isa\" = TestDefinitionRecorder; tag = b; UIDObjectName = B;",
        "\"@id\" = 6; \"@isa\" = KTUIDObjectConnection; \"@object\" = 5; propertyName = peer; \"@target\" = 4; needsToBeEstablished = YES;",
        "\"@id\" = 7; \"@isa\" = KTUIDObjectConnection; \"@object\" = 4; propertyName = peer; \"@target\" = 5; needsToBeEstablished = NO;",
    }));
    // The recorders' peers point from b (entry 5) to a (entry 4) through connection 6. Connection
    // 7 would set a's peer to b but says NO, so "set peer of a" must not appear.
    KTRef<TestDefinitionOwner> owner = KTRef<TestDefinitionOwner>::adopt(KTNewObject<TestDefinitionOwner>());
    // The journal is shared, so what earlier steps left in it is dropped before the load under
    // test.
    testJournal().clear();
    ASSERT_TRUE(KTUIDLoader::loadWithPathAndFilesOwner(path, owner.get()));
    // First comes the one connection made, then the waking in the order 3, 4, 5 of the file: the
    // owner through its placeholder, a, then b.
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"set peer of b", "awake owner", "awake a", "awake b"}));
}

// Gives the candidate files different titles, so the title of the loaded window tells which file
// was picked.
TEST_F(KTUIDLoaderTest, FoldersAreSearchedLastAddedFirstAndTheExactNameBeforeTheExtension)
{
    write("A/Both.ktui", minimalWindowText("title = FromA;"));
    write("B/Both.ktui", minimalWindowText("title = FromB;"));
    // "Exact" exists without and with the extension in the same folder, so only the order of the
    // two name forms decides between them.
    write("B/Exact", minimalWindowText("title = Exact;"));
    write("B/Exact.ktui", minimalWindowText("title = Extension;"));
    // B is added after A and is therefore searched first: "Both" lies in both folders and must
    // give "FromB".
    addSearchFolder("A");
    addSearchFolder("B");
    struct Case {
        const char* name;
        const char* title;
    } cases[] = {{"Both", "FromB"}, {"Exact", "Exact"}};
    for (const Case& c : cases) {
        KTRef<TestDefinitionOwner> owner = KTRef<TestDefinitionOwner>::adopt(KTNewObject<TestDefinitionOwner>());
        ASSERT_TRUE(KTUIDLoader::loadWithNameAndFilesOwner(KTString::createWithCString(c.name), owner.get())) << c.name;
        EXPECT_EQ(text(owner->_window->getTitle()), c.title);
    }
}

TEST_F(KTUIDLoaderTest, AMissingNameIsLoggedWithEveryFolderAndNamesThatAreNoFileNameAreRefused)
{
    write("A/Present.ktui", minimalWindowText());
    // Lies one level above search folder A, so "../Outside" would lead to a real definition. Its
    // refusal is therefore due to the form of the name and not to a missing file.
    write("Outside.ktui", minimalWindowText());
    KTFilePath* a = addSearchFolder("A");
    {
        // The capture covers only the look-up of "Absent", so the lines found must come from it.
        LogCapture log;
        EXPECT_EQ(KTUIDLoader::findFilePathForName(KTSTR("Absent")), nullptr);
        EXPECT_TRUE(log.contains("KTUIDLoader: Absent not found in the following folders:"));
        EXPECT_TRUE(log.contains(text(a->getPosixPath())));
    }
    // Names with a folder part, the two dot names and the empty name. Both the look-up and the
    // load by name have to turn them down, since either can be called alone.
    for (const char* name : {"../Outside", "A/Present", ".", "..", ""}) {
        EXPECT_EQ(KTUIDLoader::findFilePathForName(KTString::createWithCString(name)), nullptr) << name;
        KTRef<TestDefinitionOwner> owner = KTRef<TestDefinitionOwner>::adopt(KTNewObject<TestDefinitionOwner>());
        EXPECT_FALSE(KTUIDLoader::loadWithNameAndFilesOwner(KTString::createWithCString(name), owner.get())) << name;
    }
    // The counterpart: the plain name of a file in A is found, so the refusals above do not come
    // from a folder that is not searched.
    EXPECT_NE(KTUIDLoader::findFilePathForName(KTSTR("Present")), nullptr);
}

TEST_F(KTUIDLoaderTest, ALanguageFolderAndItsParentAreResourceFoldersOnlyDuringTheLoad)
{
    // The probe is the file's only root object; it does its look-ups while this definition is
    // being loaded. The two text files it asks for lie in the language folder and in the folder
    // above.
    write("Res/de.lproj/Localized.ktui", definitionText({
        "\"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 1;",
        "\"@id\" = 1; \"@isa\" = KTList; count = 1; \"@0\" = 2;",
        "\"@id\" = 2; \"@isa\" = TestResourceProbe;",
    }));
    write("Res/de.lproj/BesideLocalized.txt", "x");
    write("Res/BesideParent.txt", "x");
    // Only the language folder becomes a search folder. That its parent counts during the load as
    // well must be the loader's doing.
    addSearchFolder("Res/de.lproj");
    testJournal().clear();
    // No owner is needed, as the file has no placeholder; an empty dictionary is enough.
    ASSERT_TRUE(KTUIDLoader::loadWithNameAndObjects(KTSTR("Localized"), KTDictionary::create()));
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"found BesideLocalized.txt", "found BesideParent.txt"}));
    // The same two look-ups after the load must find nothing, which shows that the loader took
    // both folders back.
    EXPECT_EQ(application->getResourceFilePathWithNameAndTypes(KTSTR("BesideLocalized.txt"), nullptr), nullptr);
    EXPECT_EQ(application->getResourceFilePathWithNameAndTypes(KTSTR("BesideParent.txt"), nullptr), nullptr);
}

TEST_F(KTUIDLoaderTest, CallerObjectsStandInForPlaceholdersAndTakenNamesAreNotEnteredAgain)
{
    KTFilePath* path = write("Names.ktui", definitionText({
        "\"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 1;",
        "\"@id\" = 1; \"@isa\" = KTList; count = 3; \"@0\" = 2; \"@1\" = 3; \"@2\" = 4;",
        "\"@id\" = 2; \"@isa\" = TestDefinitionRecorder; UIDObjectName = Supplied; tag = fromFile;",
        "\"@id\" = 3; \"@isa\" = TestDefinitionRecorder; UIDObjectName = Twice; tag = first;",
        "\"@id\" = 4; \"@isa\" = TestDefinitionRecorder; UIDObjectName = Twice; tag = second;",
    }));
    // Starts without a tag, so the "fromFile" found on it later can only have come from the file's
    // entry.
    KTRef<TestDefinitionRecorder> supplied = KTRef<TestDefinitionRecorder>::adopt(KTNewObject<TestDefinitionRecorder>());
    KTDictionary* objects = KTDictionary::createWithObjectsAndKeys(supplied.get(), KTSTR("Supplied"), nullptr);
    testJournal().clear();
    ASSERT_TRUE(KTUIDLoader::loadWithPathAndObjects(path, objects));
    // The caller's object took the entry's values and was woken; the second
    // "Twice" was made and woken but not entered.
    EXPECT_EQ(objects->getObjectForKey(KTSTR("Supplied")), supplied.get());
    EXPECT_EQ(text(supplied->_tag), "fromFile");
    // The first object named "Twice" keeps the name; a later one does not replace it.
    EXPECT_EQ(text(static_cast<TestDefinitionRecorder*>(objects->getObjectForKey(KTSTR("Twice")))->_tag), "first");
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"awake fromFile", "awake first", "awake second"}));
}

TEST_F(KTUIDLoaderTest, ACustomClassIsMadeWhenRegisteredAndLoggedWhenNot)
{
    // Both entries have "@isa" = TestDefinitionRecorder and ask for another class by
    // UIDCustomClassName. SetUp registered the first of those classes; the second does not exist.
    KTFilePath* path = write("Custom.ktui", definitionText({
        "\"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 1;",
        "\"@id\" = 1; \"@isa\" = KTList; count = 2; \"@0\" = 2; \"@1\" = 3;",
        "\"@id\" = 2; \"@isa\" = TestDefinitionRecorder; UIDObjectName = Known; UIDCustomClassName = TestDefinitionSpecialRecorder; tag = k;",
        "\"@id\" = 3; \"@isa\" = TestDefinitionRecorder; UIDObjectName = Unknown; UIDCustomClassName = TestNoSuchClass; tag = u;",
    }));
    KTDictionary* objects = KTDictionary::create();
    LogCapture log;
    ASSERT_TRUE(KTUIDLoader::loadWithPathAndObjects(path, objects));
    KTObject* known = objects->getObjectForKey(KTSTR("Known"));
    KTObject* unknown = objects->getObjectForKey(KTSTR("Unknown"));
    // The custom class wins over "@isa" when it is registered, and the object still takes the
    // entry's values, here the tag "k".
    EXPECT_EQ(known->getClassDescription(), TestDefinitionSpecialRecorder::getClassDescriptionOfClass());
    EXPECT_EQ(text(static_cast<TestDefinitionRecorder*>(known)->_tag), "k");
    // With an unknown custom class the load goes on with the "@isa" class and only logs the
    // failure, so the object is there, though of the plainer class.
    EXPECT_EQ(unknown->getClassDescription(), TestDefinitionRecorder::getClassDescriptionOfClass());
    EXPECT_TRUE(log.contains("Cannot create a TestNoSuchClass. ClassDescription not loaded."));
}

TEST_F(KTUIDLoaderTest, ARegisteredClassDescriptionStandsAndTheCachedFileKeepsItsEntry)
{
    // The entry contradicts the registered class on purpose: it claims KTWindow as superclass and
    // version 9, while the recorder is registered under KTObject.
    KTFilePath* path = write("Description.ktui", definitionText({
        "\"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 1;",
        "\"@id\" = 1; \"@isa\" = KTList; count = 1; \"@0\" = 2;",
        "\"@id\" = 2; \"@isa\" = KTClassDescription; classname = TestDefinitionRecorder; superClassname = KTWindow; version = 9;",
    }));
    KTClassDescription* registered = TestDefinitionRecorder::getClassDescriptionOfClass();
    // Read before the load, so the comparison afterwards would notice a version taken over from
    // the file.
    const int version = registered->getVersion();
    // Caching makes the parsed file outlive the load, so that the entry can be inspected below for
    // changes made by decoding.
    KTKeyValueUnarchiver::setChachingEnabled(true);
    KTDictionary* objects = KTDictionary::create();
    // A loader object is used here instead of the static calls because its root objects are
    // examined after the load.
    KTRef<KTUIDLoader> loader = KTRef<KTUIDLoader>::adopt(KTNewObject<KTUIDLoader>());
    EXPECT_TRUE(loader->loadWithNamedObjects(path, objects));
    // The file's entry must resolve to the very description that is registered, not to a second
    // one for the same class.
    EXPECT_EQ(loader->getRootObjects()->getObjectAtIndex(0), registered);
    EXPECT_EQ(text(registered->getSuperClassname()), "KTObject");
    EXPECT_EQ(registered->getVersion(), version);
    // The caller's cache stays on, with the entry as the file has it.
    ASSERT_TRUE(KTKeyValueUnarchiver::isCachingEnabled());
    KTDictionary* cached = KTKeyValueUnarchiver::_getDictionaryForFilePath(path);
    // Index 2 is the third entry of "objects", the class description. All five of its keys must
    // still be there, so decoding worked without removing any from the shared dictionary.
    auto* entry = static_cast<KTDictionary*>(static_cast<KTList*>(cached->getObjectForKey(KTSTR("objects")))->getObjectAtIndex(2));
    EXPECT_EQ(keysOf(entry), (std::vector<std::string>{"@id", "@isa", "classname", "superClassname", "version"}));
    // The setting is shared by the whole process; it is switched off so that later tests read
    // their files anew.
    KTKeyValueUnarchiver::setChachingEnabled(false);
}

TEST_F(KTUIDLoaderTest, OnlyExactWindowsAreLocalisedAndOnlyWhileAutolocalisationIsOn)
{
    // Two trees of the same shape: window 2 is exactly a KTWindow and holds the view "exact",
    // window 6 is of a subclass and holds the view "subclass". The tool tip journaled tells which
    // of them was localised.
    KTFilePath* path = write("Localise.ktui", definitionText({
        "\"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 1;",
        "\"@id\" = 1; \"@isa\" = KTList; count = 2; \"@0\" = 2; \"@1\" = 6;",
        "\"@id\" = 2; \"@isa\" = KTWindow; \"@rootView\" = 3;",
        "\"@id\" = 3; \"@isa\" = KTRootView; \"@subviews\" = 4; frame = \"0,0,200,100\";",
        "\"@id\" = 4; \"@isa\" = KTList; count = 1; \"@0\" = 5;",
        "\"@id\" = 5; \"@isa\" = TestLocalizedView; \"@superview\" = 3; toolTip = exact;",
        "\"@id\" = 6; \"@isa\" = TestSubclassWindow; \"@rootView\" = 7;",
        "\"@id\" = 7; \"@isa\" = KTRootView; \"@subviews\" = 8; frame = \"0,0,200,100\";",
        "\"@id\" = 8; \"@isa\" = KTList; count = 1; \"@0\" = 9;",
        "\"@id\" = 9; \"@isa\" = TestLocalizedView; \"@superview\" = 7; toolTip = subclass;",
    }));
    for (bool enabled : {true, false}) {
        KTUIDLoader::setAutolocalisationEnabled(enabled);
        testJournal().clear();
        EXPECT_TRUE(KTUIDLoader::loadWithPathAndObjects(path, KTDictionary::create()));
        // While enabled only the view in the plain KTWindow is reached; while disabled the journal
        // stays empty. The load itself succeeds both times.
        EXPECT_EQ(testJournal(), enabled ? std::vector<std::string>{"localize exact"} : std::vector<std::string>{});
    }
    // The switch is shared by all loads in the process and is left on for the tests that follow.
    KTUIDLoader::setAutolocalisationEnabled(true);
}

// Takes the rules one by one, from no hint at all to the owner's outlet, on windows made by hand;
// no file is involved.
TEST_F(KTUIDLoaderTest, FindingTheWindowPrefersTheOwnersOutletThenTheOnlyOneThenTheOneNamedWindow)
{
    KTRef<KTWindow> a = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
    KTRef<KTWindow> b = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
    KTRef<KTWindow> c = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
    KTRef<TestDefinitionOwner> owner = KTRef<TestDefinitionOwner>::adopt(KTNewObject<TestDefinitionOwner>());
    KTDictionary* two = KTDictionary::createWithObjectsAndKeys(a.get(), KTSTR("First"), b.get(), KTSTR("Second"), nullptr);
    {
        LogCapture log;
        // Nothing singles out a window here: the owner's outlet is empty and neither name is
        // "Window". The later of the two entries is answered.
        EXPECT_EQ(KTUIDLoader::findLoadedWindow(owner.get(), two), b.get());
        EXPECT_EQ(KTUIDLoader::findLoadedWindow(nullptr, two), b.get());
        // The two calls above, with and without an owner, each log the message once.
        EXPECT_EQ(log.count("KTModuleView: loaded module was more than one window, but none is connected to the file owner, nor  do we have one named 'Window'"), 2);
    }
    KTDictionary* named = KTDictionary::createWithObjectsAndKeys(a.get(), KTSTR("Window"), b.get(), KTSTR("Second"), nullptr);
    // The name "Window" decides for a, although b stands later in the dictionary.
    EXPECT_EQ(KTUIDLoader::findLoadedWindow(nullptr, named), a.get());
    // A single window needs no particular name.
    EXPECT_EQ(KTUIDLoader::findLoadedWindow(nullptr, KTDictionary::createWithObjectsAndKeys(c.get(), KTSTR("X"), nullptr)), c.get());
    // c is not in the dictionary at all, so getting it back shows that the outlet is asked before
    // the dictionary is looked through.
    KTAssign(owner->_window, c.get());
    EXPECT_EQ(KTUIDLoader::findLoadedWindow(owner.get(), two), c.get());
    // An owner without the key does not fail the search.
    KTRef<KTObject> plain = KTRef<KTObject>::adopt(KTNewObject<KTObject>());
    EXPECT_EQ(KTUIDLoader::findLoadedWindow(plain.get(), named), a.get());
    // With no window to find the answer is null, which callers have to expect.
    EXPECT_EQ(KTUIDLoader::findLoadedWindow(nullptr, KTDictionary::create()), nullptr);
    EXPECT_EQ(KTUIDLoader::findLoadedObjectsWithClassname(nullptr, two, KTSTR("KTWindow"))->getCount(), 2);
}

TEST_F(KTUIDLoaderTest, TopLevelKeysAreReadWithoutMakingObjects)
{
    // The only object entry names a class that is not registered, so the key must be readable
    // without decoding the objects.
    write("A/Info.ktui", "{ objects = ( { \"@id\" = 0; \"@isa\" = TestNoSuchClass; } ); namesOfEditableClasses = ( Song ); }");
    addSearchFolder("A");
    KTObject* names = KTUIDLoader::getObjectFromFileWithNameForKey(KTSTR("Info"), KTSTR("namesOfEditableClasses"));
    ASSERT_NE(KTCast<KTList>(names), nullptr);
    EXPECT_EQ(text(static_cast<KTList*>(names)->getObjectAtIndex(0)), "Song");
    // A missing key gives null, not an exception.
    EXPECT_EQ(KTUIDLoader::getObjectFromFileWithNameForKey(KTSTR("Info"), KTSTR("absent")), nullptr);
}

TEST_F(KTUIDLoaderTest, BindingsAreEstablishedOnLoadAndUnboundWhenTheirConnectionIsRemoved)
{
    // Connection 5 joins group 3 and target 4 through association 6, whose list 7 holds one
    // binding, 8: the aspect "value" shows the key "name" of the objects in group 3.
    KTFilePath* path = write("Bound.ktui", definitionText({
        "\"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 1; \"@connections\" = 2;",
        "\"@id\" = 1; \"@isa\" = KTList; count = 2; \"@0\" = 3; \"@1\" = 4;",
        "\"@id\" = 2; \"@isa\" = KTList; count = 1; \"@0\" = 5;",
        "\"@id\" = 3; \"@isa\" = KTDisplayGroup; UIDObjectName = DisplayGroup;",
        "\"@id\" = 4; \"@isa\" = TestDefinitionRecorder; UIDObjectName = Field; tag = field;",
        "\"@id\" = 5; \"@isa\" = KTUIDAssocConnection; \"@object\" = 3; \"@target\" = 4; \"@association\" = 6; "
        "ownsTarget = YES; needsToBeEstablished = YES;",
        "\"@id\" = 6; \"@isa\" = KTAssociation; \"@object\" = 4; \"@bindings\" = 7;",
        "\"@id\" = 7; \"@isa\" = KTList; count = 1; \"@0\" = 8;",
        "\"@id\" = 8; \"@isa\" = KTAssociationBinding; aspect = value; key = name; \"@displayGroup\" = 3;",
    }));
    KTDictionary* objects = KTDictionary::create();
    // The loader object is kept because the document it read is needed afterwards, to look up and
    // remove a connection.
    KTRef<KTUIDLoader> loader = KTRef<KTUIDLoader>::adopt(KTNewObject<KTUIDLoader>());
    ASSERT_TRUE(loader->loadWithNamedObjects(path, objects));
    auto* group = KTCast<KTDisplayGroup>(objects->getObjectForKey(KTSTR("DisplayGroup")));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(KTUIDLoader::findLoadedDisplayGroup(nullptr, objects), group);
    auto* connection = KTCast<KTUIDAssocConnection>(loader->getRoot()->getConnections()->getObjectAtIndex(0));
    ASSERT_NE(connection, nullptr);
    // Held by the test itself, so the association can still be examined after its connection has
    // been removed from the document.
    KTRef<KTAssociation> association = KTRef<KTAssociation>::retain(connection->getAssociation());
    ASSERT_NE(association.get(), nullptr);
    EXPECT_TRUE(association->isEstablished());
    EXPECT_EQ(association->getDisplayGroupForAspect(KTSTR("value")), group);
    // The search goes by target, association class and aspect together. "value" is bound and leads
    // to the connection; "enabled" is not, so the same target gives null.
    EXPECT_EQ(loader->getRoot()->getAssocConnectionWithTarget(objects->getObjectForKey(KTSTR("Field")),
                  KTAssociation::getClassDescriptionOfClass(), KTSTR("value")), connection);
    EXPECT_EQ(loader->getRoot()->getAssocConnectionWithTarget(objects->getObjectForKey(KTSTR("Field")),
                  KTAssociation::getClassDescriptionOfClass(), KTSTR("enabled")), nullptr);

    // Removal has to undo the binding on both sides: the association no longer has a group for
    // "value", and the group no longer lists an association for the field.
    loader->getRoot()->removeConnection(connection);
    EXPECT_EQ(association->getDisplayGroupForAspect(KTSTR("value")), nullptr);
    EXPECT_EQ(group->getAssociationsForObject(objects->getObjectForKey(KTSTR("Field")))->getCount(), 0);
    // Broken off before the test's own reference, which may be the last one, goes at the end of
    // the scope.
    association->breakConnection();
}

// The first part repeats the windows' rule for groups, the second hands an editing context to a
// dictionary of groups.
TEST_F(KTUIDLoaderTest, DisplayGroupsAreFoundLikeWindowsAndGetTheEditingContextTheyLack)
{
    KTRef<KTDisplayGroup> a = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTRef<KTDisplayGroup> b = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    KTDictionary* two = KTDictionary::createWithObjectsAndKeys(a.get(), KTSTR("Left"), b.get(), KTSTR("Right"), nullptr);
    {
        LogCapture log;
        // Neither group is named "DisplayGroup" and there is no owner, so the later one is
        // answered and the choice is logged.
        EXPECT_EQ(KTUIDLoader::findLoadedDisplayGroup(nullptr, two), b.get());
        EXPECT_TRUE(log.contains("KTModuleView: loaded module was more than one displayGroup, but none is connected to the file owner, nor  do we have one named 'DisplayGroup'"));
    }
    KTRef<KTEditingContext> own = KTRef<KTEditingContext>::adopt(KTNewObject<KTEditingContext>());
    KTRef<KTEditingContext> given = KTRef<KTEditingContext>::adopt(KTNewObject<KTEditingContext>());
    // Only a gets a context of its own beforehand. The propagation must leave that one alone and
    // fill in b, which has none.
    a->setEditingContext(own.get());
    KTUIDLoader::propagateEditingContext(given.get(), two);
    EXPECT_EQ(a->getOwnEditingContext(), own.get());
    EXPECT_EQ(b->getOwnEditingContext(), given.get());
    // The context is also what b fetches through, so a group supplied this way can load its
    // objects.
    EXPECT_EQ(b->getFetchHandler(), given.get());
}

TEST_F(KTUIDLoaderTest, APopUpOfADefinitionTellsWhichOfItsItemsWasChosen)
{
    // The file lists the menu's items but not each item's menu.
    KTFilePath* path = write("PopUp.ktui", definitionText({
        "\"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 1; \"@connections\" = 2;",
        "\"@id\" = 1; \"@isa\" = KTList; count = 2; \"@0\" = 3; \"@1\" = 8;",
        "\"@id\" = 2; \"@isa\" = KTList; count = 1; \"@0\" = 9;",
        "\"@id\" = 3; \"@isa\" = KTUIDCustomObject; UIDObjectName = \"Files Owner\";",
        "\"@id\" = 4; \"@isa\" = KTMenuItem; title = Once; isEnabled = YES; tag = 0;",
        "\"@id\" = 5; \"@isa\" = KTMenuItem; title = Loop; isEnabled = YES; tag = 1;",
        "\"@id\" = 6; \"@isa\" = KTList; count = 2; \"@0\" = 4; \"@1\" = 5;",
        "\"@id\" = 7; \"@isa\" = KTMenu; autoenablesItems = NO; \"@items\" = 6;",
        "\"@id\" = 8; \"@isa\" = KTPopUpButton; frame = \"0,0,100,20\"; \"@menu\" = 7;",
        "\"@id\" = 9; \"@isa\" = KTUIDObjectConnection; \"@object\" = 3; propertyName = peer; \"@target\" = 8; "
        "ownsTarget = NO; needsToBeEstablished = YES;",
    }));
    // The pop-up has no UIDObjectName, so the test reaches it through the owner's "peer" outlet,
    // filled by connection 9.
    KTRef<TestDefinitionOwner> owner = KTRef<TestDefinitionOwner>::adopt(KTNewObject<TestDefinitionOwner>());
    ASSERT_TRUE(KTUIDLoader::loadWithPathAndFilesOwner(path, owner.get()));
    auto* popUp = KTCast<KTPopUpButton>(owner->_peer);
    ASSERT_NE(popUp, nullptr);
    ASSERT_EQ(popUp->getItemCount(), 2);
    KTAction* choice = KTAction::createWithName(KTSTR("KTPopUpButtonAction"));
    // The item is set before the action is handled, because the pop-up learns from the sending
    // item which choice was made. Index 1 is the second item, "Loop".
    choice->setSendingMenuItem(popUp->getItemAtIndex(1));
    popUp->handleAction(choice);
    // Index and title must both follow the choice: with item 0, "Once", still selected, the pop-up
    // would not have recognised the item as its own.
    EXPECT_EQ(popUp->getSelectedIndex(), 1);
    EXPECT_EQ(text(popUp->getTitle()), "Loop");
}

} // namespace
