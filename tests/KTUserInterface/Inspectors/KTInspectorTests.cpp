// Inspectors and the inspector window over a small class model: finding the
// inspector for a selection, derived objects, the catalogue, the window's
// title and inspector, and the global selection.
#include "Definitions/KTDefinitionTestSupport.h"
#include "Support/KTObjectTestSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTQualifier.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Inspectors/KTInspector.h"
#include "KTUserInterface/Inspectors/KTInspectorPanel.h"
#include "KTUserInterface/Inspectors/KTInspectorType.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

// Checks how an inspector is chosen for selected objects and how the inspector window follows the
// global selection. Small shape classes serve as the inspected objects, a holder leads to a shape
// through a relationship, and test inspectors enter the catalogue by class name or by definition
// files written to a temporary folder. The inspector catalogue, the panels, the preferences and
// the loader's search paths are process-wide, so the fixture resets them around each test.
// Inspectors are registered before the panel is set up.
class TestShape : public KTObject {
    KT_DECLARE_CLASS(TestShape)
public:
    static void setUpClassDescription(KTClassDescription* d) { KT_ATTRIBUTE_MEMBER(d, TestShape, _title); }
    // Gives up the reference taken in make and clears the field before the base class releases its
    // own.
    void releaseObjects() override
    {
        KTReleaseAndClear(_title);
        KTObject::releaseObjects();
    }
    // Makes a shape of the given class with a title. The shape is autoreleased, so it lives as
    // long as the surrounding pool unless something retains it, and a pool has to exist when this
    // is called. The title is retained because the field owns its reference.
    template <class T>
    static T* make(const char* title)
    {
        T* shape = KTNewObject<T>();
        shape->autorelease();
        shape->_title = KTString::createWithCString(title);
        shape->_title->retain();
        return shape;
    }
    KTString* _title = nullptr;
};

class TestCircle : public TestShape {
    KT_DECLARE_CLASS(TestCircle)
};

// Has no inspector for its own class in the lookup test, so a selected square has to fall back to
// the one for TestShape.
class TestSquare : public TestShape {
    KT_DECLARE_CLASS(TestSquare)
};

// Leads to a shape through "shape".
class TestHolder : public KTObject {
    KT_DECLARE_CLASS(TestHolder)
public:
    // Registers the field as a relationship to TestShape, which makes it reachable by the key
    // "shape" that the derivation path uses.
    static void setUpClassDescription(KTClassDescription* d) { KT_RELATIONSHIP_MEMBER(d, TestHolder, _shape, "TestShape", false); }
    void releaseObjects() override
    {
        KTReleaseAndClear(_shape);
        KTObject::releaseObjects();
    }
    // Owned, and set through KTAssign. While it is null the holder leads to no shape and drops out
    // of the inspected objects.
    KTObject* _shape = nullptr;
};

// Accepts every object but one title.
class TestTitleQualifier : public KTQualifier {
    KT_DECLARE_CLASS(TestTitleQualifier)
public:
    bool isEmpty() override { return false; }
    // Reads the title by key, so it works for any class with such an attribute. An object whose
    // title is missing or not a string is accepted. With "bad" as the rejected text, a circle
    // titled "bad" is refused and one titled "round" passes.
    bool evaluateWithObject(KTObject* object) override
    {
        auto* title = KTCast<KTString>(object->getValueForKey(KTSTR("title")));
        return !(title && title->isEqualToCString(rejected.c_str()));
    }
    std::string rejected;
};

// Inspectors the catalogue makes by class; each counts what it is given.
class TestCircleInspector : public KTInspector {
    KT_DECLARE_CLASS(TestCircleInspector)
public:
    // The base class sets itself up first, then the class and type are filled in. The type name
    // has to equal one of the names given to the panel, or the panel does not offer the inspector.
    void initObject() override
    {
        KTInspector::initObject();
        setObjectClassName(KTSTR("TestCircle"));
        setTypeName(KTSTR("Attributes"));
    }
    // Counts the call and then passes it on; without the base call the inspector would not know
    // its inspected object.
    void setSelectedObjects(KTList* objects) override
    {
        ++selectionCount;
        KTInspector::setSelectedObjects(objects);
    }
    int selectionCount = 0;
};

// Unlike the circle inspector it supports multiple selection, so the panel changes to it as soon
// as two circles are selected.
class TestShapeInspector : public KTInspector {
    KT_DECLARE_CLASS(TestShapeInspector)
public:
    void initObject() override
    {
        KTInspector::initObject();
        setObjectClassName(KTSTR("TestShape"));
        setTypeName(KTSTR("Attributes"));
        setMultipleSelectionSupported(true);
    }
};

// Its type "Nowhere" is not among the types the panel is set up with, which is what provokes the
// message about a probably invalid type.
class TestStrayInspector : public KTInspector {
    KT_DECLARE_CLASS(TestStrayInspector)
public:
    void initObject() override
    {
        KTInspector::initObject();
        setObjectClassName(KTSTR("TestSquare"));
        setTypeName(KTSTR("Nowhere"));
    }
};

// Resources come from the test's folder.
class TestInspectorApplication : public KTApplication {
    KT_DECLARE_CLASS(TestInspectorApplication)
public:
    KTFilePath* getResourceFilePath() override { return resources; }
    // Null until SetUp stores a retained path here; TearDown releases it.
    KTFilePath* resources = nullptr;
};

} // namespace

// Shapes and holders need the variant with a setup function, because it registers their members
// for access by key. The other classes add no members of that kind.
KT_IMPLEMENT_CLASS_WITH_SETUP(TestShape, KTObject, TestShape::setUpClassDescription)
KT_IMPLEMENT_CLASS(TestCircle, TestShape)
KT_IMPLEMENT_CLASS(TestSquare, TestShape)
KT_IMPLEMENT_CLASS_WITH_SETUP(TestHolder, KTObject, TestHolder::setUpClassDescription)
KT_IMPLEMENT_CLASS(TestTitleQualifier, KTQualifier)
KT_IMPLEMENT_CLASS(TestCircleInspector, KTInspector)
KT_IMPLEMENT_CLASS(TestShapeInspector, KTInspector)
KT_IMPLEMENT_CLASS(TestStrayInspector, KTInspector)
KT_IMPLEMENT_CLASS(TestInspectorApplication, KTApplication)

namespace {

// Starts from an empty list, the null pointer ending the argument list at once, and adds the
// objects in order. Empty braces thus give an empty list and not null, which the case without
// objects relies on.
KTList* listOf(std::initializer_list<KTObject*> objects)
{
    KTList* list = KTList::createWithObjects(nullptr);
    for (KTObject* object : objects)
        list->addObject(object);
    return list;
}

// Makes an inspector by hand, outside the catalogue. By default it takes a single object and has
// no qualifier. No type name is set, since the lookup by class does not need one here.
KTRef<KTInspector> inspectorFor(const char* classname, bool multiple = false, KTQualifier* qualifier = nullptr)
{
    KTRef<KTInspector> inspector = make<KTInspector>();
    inspector->setObjectClassName(KTString::createWithCString(classname));
    inspector->setMultipleSelectionSupported(multiple);
    inspector->setQualifier(qualifier);
    return inspector;
}

class KTInspectorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Asks for the descriptions before anything looks a class up by name. A missing one is a
        // fatal failure that ends SetUp, so the test body does not run.
        for (KTClassDescription* d : {TestShape::getClassDescriptionOfClass(), TestCircle::getClassDescriptionOfClass(),
                 TestSquare::getClassDescriptionOfClass(), TestHolder::getClassDescriptionOfClass(),
                 TestCircleInspector::getClassDescriptionOfClass(), TestShapeInspector::getClassDescriptionOfClass(),
                 TestStrayInspector::getClassDescriptionOfClass(), TestDefinitionOwner::getClassDescriptionOfClass()})
            ASSERT_NE(d, nullptr);
        // mkdtemp replaces the X characters in place, so the name has to be a writable array and
        // not a string literal.
        char name[] = "/tmp/zephra-inspectors-XXXXXX";
        folder = mkdtemp(name);
        std::filesystem::create_directories(folder / "Resources");
        application->resources = KTFilePathForSystemPath((folder / "Resources").c_str());
        application->resources->retain();
        // Preferences are emptied and then pointed at a file in the temporary folder, so whatever
        // a test saves stays away from the user's own settings.
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder / "prefs").c_str()));
        // Has to be read before the path is added, because TearDown cuts the list back to this
        // count.
        savedSearchPathCount = KTUIDLoader::getSearchPaths()->getCount();
        KTUIDLoader::addSearchPath(application->resources);
        KTInspector::_resetCatalogue();
        KTInspectorPanel::_resetPanels();
    }
    void TearDown() override
    {
        // Open panels are closed while the registry still lists them; after the reset below they
        // could no longer be found. The list may be null, hence the check in the loop condition.
        KTList* panels = KTInspectorPanel::getRegisteredPanels();
        for (int i = 0; panels && i < panels->getCount(); ++i)
            static_cast<KTInspectorPanel*>(panels->getObjectAtIndex(i))->close();
        KTInspector::_resetCatalogue();
        KTInspectorPanel::_resetPanels();
        // Removes paths from the end until the saved count is reached. This also takes away the
        // path to the shipped resources that one test appends.
        KTList* paths = KTUIDLoader::getSearchPaths();
        while (paths->getCount() > savedSearchPathCount)
            paths->removeLastObject();
        KTReleaseAndClear(application->resources);
        KTPreferences::_resetDefaultPreferences();
        // The overload with an error code does not throw, so a failed removal of the folder cannot
        // end the test run.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when the method returns. SetUp has already made the folder.
    void writeResource(const std::string& name, const std::string& text)
    {
        std::ofstream(folder / "Resources" / name, std::ios::binary) << text;
    }
    // A view-controller definition whose owner entry is given.
    static std::string controllerDefinition(const std::string& ownerEntry)
    {
        // The entries refer to each other by number: document 0 names the root list 1 and the
        // connection list 2, list 1 holds the owner 3 and the window 4, and the window names its
        // root view 5. The owner text follows the prefix that gives it id 3, so it has to start at
        // its class and may not bring an id of its own.
        return definitionText({
            "\"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 1; \"@connections\" = 2;",
            "\"@id\" = 1; \"@isa\" = KTList; count = 2; \"@0\" = 3; \"@1\" = 4;",
            "\"@id\" = 2; \"@isa\" = KTList; count = 0;",
            "\"@id\" = 3; " + ownerEntry,
            "\"@id\" = 4; \"@isa\" = KTWindow; UIDObjectName = Window; contentSize = \"100,50\"; \"@rootView\" = 5;",
            "\"@id\" = 5; \"@isa\" = KTRootView; frame = \"0,0,100,50\";",
        });
    }

    // Declared first, so it is there when the application member is made and is destroyed last,
    // after that reference has been given up.
    ScopedPool pool;
    HeadlessLoopScope loop;
    KTRef<TestInspectorApplication> application = make<TestInspectorApplication>();
    std::filesystem::path folder;
    int savedSearchPathCount = 0;
};

TEST_F(KTInspectorTest, TheInspectorIsFoundForTheMostSpecificClassAndItsQualifierAndMultipleSelection)
{
    KTRef<TestTitleQualifier> refusesBad = make<TestTitleQualifier>();
    refusesBad->rejected = "bad";
    KTRef<KTInspector> shapes = inspectorFor("TestShape", true);
    KTRef<KTInspector> circles = inspectorFor("TestCircle");
    KTRef<KTInspector> manyCircles = inspectorFor("TestCircle", true);
    KTRef<KTInspector> goodCircles = inspectorFor("TestCircle", false, refusesBad.get());
    // The general inspector stands first and the qualified one last. A search that took the first
    // match would answer the shape inspector for each circle, so the expected results depend on
    // class and qualifier and not on the order of the list.
    KTList* inspectors = listOf({shapes.get(), circles.get(), manyCircles.get(), goodCircles.get()});
    TestCircle* circle = TestShape::make<TestCircle>("round");
    TestCircle* badCircle = TestShape::make<TestCircle>("bad");
    TestSquare* square = TestShape::make<TestSquare>("square");
    // For two circles only manyCircles qualifies at the circle level, as the other two take a
    // single object. A circle with a square has TestShape as the nearest common class, whose
    // inspector accepts several objects.
    struct Case {
        const char* what;
        KTList* objects;
        KTInspector* expected;
    } cases[] = {
        {"a subclass without inspector gets its superclass's", listOf({square}), shapes.get()},
        {"a qualified candidate wins", listOf({circle}), goodCircles.get()},
        {"a rejecting qualifier excludes", listOf({badCircle}), circles.get()},
        {"several objects skip single-selection inspectors", listOf({circle, circle}), manyCircles.get()},
        {"mixed classes meet at their common superclass", listOf({circle, square}), shapes.get()},
        {"no objects", listOf({}), nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KTInspector::findInspectorForObjects(inspectors, c.objects, nullptr), c.expected) << c.what;
    // A given class description is where the walk starts.
    EXPECT_EQ(KTInspector::findInspectorForObjects(inspectors, listOf({circle}), TestShape::getClassDescriptionOfClass()), shapes.get());
}

TEST_F(KTInspectorTest, DerivationPathsReplaceOrDropTheSelectedObjects)
{
    TestCircle* circle = TestShape::make<TestCircle>("round");
    TestSquare* square = TestShape::make<TestSquare>("square");
    KTRef<TestHolder> holding = make<TestHolder>();
    KTAssign(holding->_shape, static_cast<KTObject*>(circle));
    KTRef<TestHolder> empty = make<TestHolder>();
    KTRef<KTInspector> inspector = inspectorFor("TestShape", true);
    // The dictionary takes the value before its key: the path "shape" is stored under the class
    // name "TestHolder". That class then counts as inspectable next to TestShape, which makes two
    // class names.
    inspector->setDerivationPaths(KTDictionary::createWithObjectsAndKeys(KTSTR("shape"), KTSTR("TestHolder"), nullptr));
    EXPECT_EQ(inspector->getObjectClassNames()->getCount(), 2);

    // The first holder is replaced by its circle, the empty one is dropped and the square stays
    // itself, so two objects are inspected. The selection still has its three original objects,
    // and the single selected object is null because there is more than one.
    inspector->setSelectedObjects(listOf({holding.get(), empty.get(), square}));
    EXPECT_TRUE(inspector->getInspectedObjects()->isEqualTo(listOf({circle, square})));
    EXPECT_EQ(inspector->getSelectedObjects()->getCount(), 3);
    EXPECT_EQ(inspector->getSelectedObject(), nullptr);
    // A holder leads to its shape's inspector by class.
    EXPECT_EQ(KTInspector::findInspectorForObjects(listOf({inspector.get()}), listOf({holding.get()}), nullptr), inspector.get());
}

TEST_F(KTInspectorTest, TheWindowShowsTheInspectorForTheGlobalSelectionAndTitlesIt)
{
    KTInspector::registerInspectorWithClassname(KTSTR("TestCircleInspector"));
    KTInspector::registerInspectorWithClassname(KTSTR("TestShapeInspector"));
    KTInspectorPanel* panel = KTInspectorPanel::setupInspectorPanelWithTypeNames(listOf({KTSTR("Attributes")}));
    ASSERT_TRUE(KTInspectorPanel::arePanelsRegistered());
    EXPECT_EQ(KTInspectorPanel::getPanelForTypeName(KTSTR("Attributes")), panel);
    // No "InspectorPanel" among the definitions: a window made here.
    KTWindow* window = panel->getWindow();
    ASSERT_NE(window, nullptr);
    // The size of the window that the panel makes itself when the search paths offer no definition
    // for it.
    EXPECT_EQ(window->getContentSize().width, 200);
    EXPECT_EQ(window->getContentSize().height, 400);
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(panel->getInspectorView(), nullptr);
    EXPECT_TRUE(panel->getInspectorView()->autoresizesSubviews());

    TestCircle* circle = TestShape::make<TestCircle>("round");
    KTList* selection = listOf({circle});
    // The only inspector for exactly TestCircle is chosen over the one for its superclass, its
    // view is placed in the panel, and it receives the selection once.
    KTInspectorPanel::setGloballySelectedObjects(selection);
    auto* shown = KTCast<TestCircleInspector>(panel->getCurrentInspector());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getView()->getSuperview(), panel->getInspectorView());
    EXPECT_EQ(shown->getInspectedObject(), circle);
    EXPECT_EQ(shown->selectionCount, 1);
    EXPECT_TRUE(window->getTitle()->isEqualTo(panel->getTitleForObject(circle)));
    // The same selection again reaches nobody.
    KTInspectorPanel::setGloballySelectedObjects(listOf({circle}));
    // The second list is a different object with equal content, so selections are compared by what
    // they contain. A comparison of pointers would have raised the count to 2.
    EXPECT_EQ(shown->selectionCount, 1);

    // The circle inspector takes one object only, so the search moves up to the shape inspector.
    // The view shown before has to leave the panel, or both would lie on top of each other.
    KTInspectorPanel::setGloballySelectedObjects(listOf({circle, TestShape::make<TestCircle>("other")}));
    EXPECT_STREQ(window->getTitle()->getCString(), "Multiple Selection");
    EXPECT_NE(KTCast<TestShapeInspector>(panel->getCurrentInspector()), nullptr);
    EXPECT_EQ(shown->getView()->getSuperview(), nullptr);

    KTInspectorPanel::setGloballySelectedObjects(nullptr);
    EXPECT_STREQ(window->getTitle()->getCString(), "Inspector");
    EXPECT_EQ(panel->getCurrentInspector(), nullptr);
}

TEST_F(KTInspectorTest, TheApplicationHandsItsSelectionToRegisteredPanels)
{
    KTInspector::registerInspectorWithClassname(KTSTR("TestCircleInspector"));
    // No panel has been set up yet, so the change is not passed on and the global selection stays
    // null.
    application->gobalSelectionDidChange();
    EXPECT_EQ(KTInspectorPanel::getGloballySelectedObjects(), nullptr);
    KTInspectorPanel* panel = KTInspectorPanel::setupInspectorPanelWithTypeNames(listOf({KTSTR("Attributes")}));
    // Without a main window the application's own selection counts: none here.
    application->notifyChangedSelection();
    EXPECT_STREQ(panel->getWindow()->getTitle()->getCString(), "Inspector");
}

TEST_F(KTInspectorTest, TheCatalogueMakesInspectorsFromClassesAndDefinitionsAndLogsWrongOnes)
{
    writeResource("CircleInspector.ktui",
        controllerDefinition("\"@isa\" = KTInspector; UIDObjectName = \"Files Owner\"; objectClassName = TestCircle; typeName = Attributes;"));
    writeResource("BareInspector.ktui", controllerDefinition("\"@isa\" = KTInspector; UIDObjectName = \"Files Owner\";"));
    writeResource("PlainController.ktui", controllerDefinition("\"@isa\" = KTViewController; UIDObjectName = \"Files Owner\";"));
    // Its name ends in neither "Inspector" nor "Controller", so the pattern below leaves it out
    // although its owner is an inspector.
    writeResource("Other.ktui", controllerDefinition("\"@isa\" = KTInspector; UIDObjectName = \"Files Owner\";"));
    KTInspector::registerInspectorWithClassname(KTSTR("TestStrayInspector"));
    KTInspector::registerInspectorsWithRegularExpressionPattern(KTSTR("(Inspector|Controller)$"));
    std::vector<std::string> names;
    for (int i = 0; i < KTInspector::getRegisteredInspectorNames()->getCount(); ++i)
        names.push_back(static_cast<KTString*>(KTInspector::getRegisteredInspectorNames()->getObjectAtIndex(i))->getCString());
    // Sorted because the order in which the definitions are found is not part of what is checked.
    // TestStrayInspector is missing from the names, as it was registered by class.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"BareInspector", "CircleInspector", "PlainController"}));

    LogCapture log;
    KTList* inspectors = KTInspector::createInspectors();
    // Three come from four candidates: the stray class, CircleInspector and BareInspector. The
    // plain view controller is logged and dropped, while BareInspector is kept although it lacks
    // both a class and a type.
    EXPECT_EQ(inspectors->getCount(), 3);
    EXPECT_TRUE(log.contains("KTViewController is not a KTInspector (PlainController)"));
    EXPECT_TRUE(log.contains("Inspector BareInspector does not define a class to inspect."));
    EXPECT_TRUE(log.contains("Inspector BareInspector does not define a type."));
    EXPECT_FALSE(log.contains("Inspector CircleInspector does not define a type."));

    KTInspectorPanel* panel = KTInspectorPanel::setupInspectorPanelWithTypeNames(listOf({KTSTR("Attributes"), KTSTR("Connections")}));
    bool strayLogged = false;
    // Only part of the line is compared, since the message begins with text that the test does not
    // fix.
    for (const std::string& line : log.lines())
        strayLogged |= line.find(" for TestSquare has an probably invalid type Nowhere") != std::string::npos;
    EXPECT_TRUE(strayLogged);
    EXPECT_EQ(panel->getInspectorsForTypeName(KTSTR("Attributes"))->getCount(), 1);
    EXPECT_EQ(panel->getInspectorsForTypeName(KTSTR("Connections"))->getCount(), 0);
    // A type without inspectors shows none.
    KTInspectorPanel::setGloballySelectedObjects(listOf({TestShape::make<TestCircle>("round")}));
    EXPECT_NE(panel->getCurrentInspector(), nullptr);
    // The selected circle stays the same, and only the type changes to "Connections", which has no
    // inspectors. The panel then shows none instead of keeping the one from "Attributes".
    panel->setSelectedTypeIndex(1);
    EXPECT_EQ(panel->getSelectedTypeIndex(), 1);
    EXPECT_EQ(panel->getCurrentInspector(), nullptr);
}

TEST_F(KTInspectorTest, TheShippedWindowOffersTheTypesInItsSelector)
{
    // Has to come before the panel is set up, since the definition of the window, with its type
    // selector, is looked up along these paths.
    KTUIDLoader::addSearchPath(KTFilePathForSystemPath(KT_SHIPPED_RESOURCES_DIR));
    KTInspectorType::registerTypeWithName(KTSTR("Attributes"), KTSTR("Attributes"), nullptr);
    KTInspectorPanel* panel = KTInspectorPanel::setupInspectorPanelWithTypeNames(listOf({KTSTR("Attributes"), KTSTR("Connections")}));
    auto* selector = KTCast<KTPopUpButton>(panel->getTypeSelector());
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(selector->getItemCount(), 2);
    EXPECT_STREQ(selector->getItemTitleAtIndex(1)->getCString(), "Connections");
    ASSERT_NE(panel->getInspectorView(), nullptr);
    EXPECT_EQ(panel->getInspectorView()->getRootView(), panel->getWindow()->getRootView());
    // Setting the index alone is not taken as a choice here; the action sent afterwards is what
    // carries it to the panel, as a click would.
    selector->setSelectedIndex(1);
    selector->sendAction();
    EXPECT_STREQ(panel->getSelectedTypeName()->getCString(), "Connections");
}

TEST_F(KTInspectorTest, TheTypeRegistryKeepsOneTypePerNameInOrder)
{
    KTInspectorType::registerTypeWithName(KTSTR("A"), KTSTR("First"), nullptr);
    KTInspectorType::registerTypeWithName(KTSTR("B"), KTSTR("Second"), nullptr);
    // The second registration under "A" takes the place of the first, so a lookup gives the new
    // object. After the replacement is unregistered the name is unknown, and the first type does
    // not come back.
    KTInspectorType* replacement = KTInspectorType::registerTypeWithName(KTSTR("A"), KTSTR("Again"), nullptr);
    EXPECT_EQ(KTInspectorType::getRegisteredTypeWithName(KTSTR("A")), replacement);
    KTList* names = KTInspectorType::getRegisteredTypeNames();
    EXPECT_TRUE(names->containsObject(KTSTR("A")));
    EXPECT_TRUE(names->containsObject(KTSTR("B")));
    // A type without a name has no key to be found by, so registering it raises an assertion
    // exception.
    KTRef<KTInspectorType> nameless = make<KTInspectorType>();
    KTException* failure = KTCatchException([&] { KTInspectorType::registerType(nameless.get()); });
    ASSERT_NE(failure, nullptr);
    EXPECT_STREQ(failure->getName()->getCString(), "KTAssertionException");
    KTInspectorType::unregisterType(replacement);
    EXPECT_EQ(KTInspectorType::getRegisteredTypeWithName(KTSTR("A")), nullptr);
}

} // namespace
