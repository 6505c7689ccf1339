// The application opening documents and windows from interface definitions:
// the document's editing context, the window controller of the definition,
// the definition's display group following the document's root group, and
// the fetches made with a qualifier.
#include "Definitions/KTDefinitionTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTQualifier.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Documents/KTDocument.h"

#include <gtest/gtest.h>

namespace {

// Answers every fetch with its two objects and records what was asked.
class TestFetchingContext : public KTEditingContext {
    KT_DECLARE_CLASS(TestFetchingContext)
public:
    KTList* getObjectsForClassDescriptionNameAndQualifier(KTString* className, KTQualifier* qualifier, KTList*) override
    {
        // The qualifier is noted as a plain pointer without being kept. Tests compare it for
        // identity, so they must hold the qualifier themselves.
        fetches.emplace_back(className ? className->getCString() : "(nil)", qualifier);
        // Gives the same two objects whatever was asked, so a group holding both proves that a
        // fetch arrived. The null ends the argument list.
        return KTList::createWithObjects(first.get(), second.get(), nullptr);
    }
    std::vector<std::pair<std::string, KTQualifier*>> fetches;
    KTRef<KTObject> first = KTRef<KTObject>::adopt(KTNewObject<KTObject>());
    KTRef<KTObject> second = KTRef<KTObject>::adopt(KTNewObject<KTObject>());
};
KT_IMPLEMENT_CLASS(TestFetchingContext, KTEditingContext)

// A display group of recorders, as a definition's group of one class is.
class TestRecorderGroup : public KTDisplayGroup {
    KT_DECLARE_CLASS(TestRecorderGroup)
public:
    void initObject() override
    {
        // The base class sets itself up first, so the class description set afterwards is not
        // overwritten by it.
        KTDisplayGroup::initObject();
        setObjectClassDescription(TestDefinitionRecorder::getClassDescriptionOfClass());
    }
};
KT_IMPLEMENT_CLASS(TestRecorderGroup, KTDisplayGroup)

// A window owned by a view controller, with a display group of the class
// and the names of the classes its document edits.
std::string groupWindowText(const std::string& groupClass)
{
    // The records refer to each other by number. Record 1 lists the root objects 3, 4 and 6, and
    // record 2 the single connection 5, which sets the window property of controller 3 to window
    // 4. The count of a list must match its entries when one is added.
    std::string text = definitionText({
        "\"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 1; \"@connections\" = 2;",
        "\"@id\" = 1; \"@isa\" = KTList; count = 3; \"@0\" = 3; \"@1\" = 4; \"@2\" = 6;",
        "\"@id\" = 2; \"@isa\" = KTList; count = 1; \"@0\" = 5;",
        "\"@id\" = 3; \"@isa\" = KTViewController; UIDObjectName = \"Files Owner\";",
        "\"@id\" = 4; \"@isa\" = KTWindow; UIDObjectName = Window; contentSize = \"120,80\";",
        "\"@id\" = 5; \"@isa\" = KTUIDObjectConnection; \"@object\" = 3; propertyName = window; \"@target\" = 4; "
        "needsToBeEstablished = YES;",
        "\"@id\" = 6; \"@isa\" = " + groupClass + "; UIDObjectName = DisplayGroup;",
    });
    // The names belong inside the outermost braces, so the text is cut at its last closing brace
    // and the key and a new brace are appended.
    return text.substr(0, text.rfind('}')) + " namesOfEditableClasses = ( Song, Take ); }\n";
}

class ApplicationDefinitionTest : public DefinitionTest {
protected:
    void SetUp() override
    {
        DefinitionTest::SetUp();
        TestFetchingContext::getClassDescriptionOfClass();
        // The definition mentions this class just by its name in the text, so its description is
        // requested before a definition is opened.
        TestRecorderGroup::getClassDescriptionOfClass();
        addSearchFolder();
        write("Songs.ktui", groupWindowText("KTDisplayGroup"));
        write("Recorders.ktui", groupWindowText("TestRecorderGroup"));
        // The flag is read when a document is made, not here, so a test can still switch the
        // contexts off before it opens something.
        application->makesDocument = [this] {
            // Autoreleased, so the caller gets the document without having to release it; it lives
            // on if the application keeps it.
            auto* document = static_cast<KTDocument*>(KTNewObject<KTDocument>()->autorelease());
            if (documentsHaveContexts)
                document->setEditingContext(context.get());
            return document;
        };
    }
    void TearDown() override
    {
        // Closing the last window of a document removes it from the application.
        while (application->getDocuments()->getCount() > 0) {
            auto* document = static_cast<KTDocument*>(application->getDocuments()->getLastObject());
            // The loop ends because each pass removes the document it looked at. That holds for
            // documents with a single window, as the definitions here give them.
            static_cast<KTViewController*>(document->getWindowControllers()->getLastObject())->close();
        }
        // The handler is shared by all display groups and one test points it at this fixture's
        // context, which goes away with the fixture.
        KTDisplayGroup::setDefaultFetchHandler(nullptr);
        // What the windows announced is told now, not in a later test.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        // Comes last, since the steps above still need the application and its documents.
        DefinitionTest::TearDown();
    }

    KTDocument* onlyDocument()
    {
        // An EXPECT rather than an ASSERT, because a fatal check needs a function returning void.
        // A wrong count is reported and the test goes on with the last document.
        EXPECT_EQ(application->getDocuments()->getCount(), 1);
        return static_cast<KTDocument*>(application->getDocuments()->getLastObject());
    }
    // The display group the document's window was loaded with.
    static KTDisplayGroup* loadedGroup(KTViewController* controller)
    {
        // The key is the UIDObjectName written in the definition text, so the two must change
        // together.
        return KTCast<KTDisplayGroup>(controller->getNamedObjects()->getObjectForKey(KTSTR("DisplayGroup")));
    }

    KTRef<TestFetchingContext> context = KTRef<TestFetchingContext>::adopt(KTNewObject<TestFetchingContext>());
    // Turned off by tests that need a document without an editing context; it must be set before
    // the opening call.
    bool documentsHaveContexts = true;
    KTClassDescription* recorders = TestDefinitionRecorder::getClassDescriptionOfClass();
};

TEST_F(ApplicationDefinitionTest, ADocumentOpenedWithAQualifierFetchesIntoTheWindowOfItsDefinition)
{
    // The list is empty because the conditions do not matter: the test just follows this one
    // object from the opening call to the fetch.
    KTQualifier* qualifier = KTAndQualifier::createWithQualifierList(KTList::createWithObjects(nullptr));
    ASSERT_TRUE(application->openDocumentWithQualifier(recorders, qualifier, KTSTR("Songs")));
    KTDocument* document = onlyDocument();
    ASSERT_EQ(document->getWindowControllers()->getCount(), 1);
    auto* controller = static_cast<KTViewController*>(document->getWindowControllers()->getObjectAtIndex(0));
    EXPECT_EQ(controller->getDocument(), document);
    EXPECT_TRUE(controller->getWindow()->isVisible());
    EXPECT_EQ(application->getKeyWindow(), controller->getWindow());
    // The definition names the classes the document edits.
    EXPECT_TRUE(context->canEditObjectsOfClassWithName(KTSTR("Song")));
    EXPECT_TRUE(context->canEditObjectsOfClassWithName(KTSTR("Take")));
    // The root group fetched through the context, and the window's group follows it.
    KTDisplayGroup* root = document->getRootDisplayGroup();
    // The document's own context serves the fetch, and that is why the recording context sees it.
    EXPECT_EQ(root->getFetchHandler(), context.get());
    EXPECT_EQ(root->getObjectClassDescription(), recorders);
    EXPECT_EQ(root->getFetchQualifier(), qualifier);
    // One fetch serves both groups: the window's group gets its two objects from the root group
    // and does not ask the context again.
    ASSERT_EQ(context->fetches.size(), 1u);
    EXPECT_EQ(context->fetches[0].first, "TestDefinitionRecorder");
    EXPECT_EQ(context->fetches[0].second, qualifier);
    KTDisplayGroup* group = loadedGroup(controller);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->getObjects()->getCount(), 2);
    EXPECT_EQ(group->getObjects()->getObjectAtIndex(0), context->first.get());
    // Later changes of the root group reach the window's group too.
    root->setObjects(KTList::createWithObjects(context->second.get(), nullptr));
    // The count falls from two to one, so the group takes over the new list rather than adding to
    // its old one.
    ASSERT_EQ(group->getObjects()->getCount(), 1);
    EXPECT_EQ(group->getObjects()->getObjectAtIndex(0), context->second.get());
}

TEST_F(ApplicationDefinitionTest, WithoutAQualifierOrAContextNothingIsFetched)
{
    // Set before opening, because the document gets its context, or none, while it is being made.
    documentsHaveContexts = false;
    ASSERT_TRUE(application->openDocumentWithQualifier(nullptr, nullptr, KTSTR("Recorders")));
    KTDocument* document = onlyDocument();
    // The root group takes the class of the definition's group.
    ASSERT_NE(document->getRootDisplayGroup(), nullptr);
    // No class was passed, so this one can come only from TestRecorderGroup, which sets it when it
    // is initialised. A plain display group in the definition would not show this.
    EXPECT_EQ(document->getRootDisplayGroup()->getObjectClassDescription(), recorders);
    EXPECT_TRUE(context->fetches.empty());
}

TEST_F(ApplicationDefinitionTest, ADocumentOpenedOnRootObjectsShowsThemAndWarnsOfAForgetfulRootGroup)
{
    KTRef<KTObject> song = KTRef<KTObject>::adopt(KTNewObject<KTObject>());
    // Starts before the opening, as the warning is written while the definition is loaded.
    LogCapture log;
    KTDocument* opened = application->openDocumentWithRootObjects(KTList::createWithObjects(song.get(), nullptr), KTSTR("Recorders"));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(onlyDocument(), opened);
    // The document's context takes in the objects it is opened on, so they can be edited there
    // without having been fetched.
    EXPECT_TRUE(context->containsObject(song.get()));
    KTDisplayGroup* root = opened->getRootDisplayGroup();
    ASSERT_EQ(root->getObjects()->getCount(), 1);
    EXPECT_EQ(root->getObjects()->getObjectAtIndex(0), song.get());
    auto* controller = static_cast<KTViewController*>(opened->getWindowControllers()->getObjectAtIndex(0));
    ASSERT_EQ(loadedGroup(controller)->getObjects()->getCount(), 1);
    EXPECT_EQ(loadedGroup(controller)->getObjects()->getObjectAtIndex(0), song.get());
    // The warning names the definition, the group's object name in it and the class of its
    // objects, so each of these names comes from the test's own definition.
    EXPECT_TRUE(log.contains("Warning: Recorders DisplayGroup TestDefinitionRecorder seems to be root, but does not keep "
                             "global ids on revert."));
    // The objects were handed in, so the context is not asked for them.
    EXPECT_TRUE(context->fetches.empty());
}

TEST_F(ApplicationDefinitionTest, OpeningWithoutADefinitionNameIsLeftToTheConcreteApplication)
{
    LogCapture log;
    EXPECT_FALSE(application->openDocumentWithQualifier(recorders, nullptr));
    // Without a name the call gives null instead of raising, even though the root objects are
    // valid.
    EXPECT_EQ(application->openDocumentWithRootObjects(KTList::createWithObjects(recorders, nullptr), nullptr), nullptr);
    EXPECT_FALSE(application->openWindowControllerWithQualifier(recorders, nullptr, nullptr));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
        "KTApplication::openDocumentWithQualifier() should be implemented for uiName==0 by concrete subclasses",
        "KTApplication::openDocumentWithRootObjects() should be implemented for uiName==0 by concrete subclasses",
        "KTApplication::openDocumentWithQualifier() should be implemented for uiName==0 by concrete subclasses",
    }));
    EXPECT_EQ(application->getDocuments()->getCount(), 0);
    // Root objects are required, and the document must have a context for them.
    KTException* raised = KTCatchException([&] { application->openDocumentWithRootObjects(KTList::createWithObjects(nullptr), KTSTR("Songs")); });
    ASSERT_NE(raised, nullptr);
    EXPECT_NE(std::string(raised->getReason()->getCString()).find("rootObjects->getCount()"), std::string::npos);
    documentsHaveContexts = false;
    raised = KTCatchException(
        [&] { application->openDocumentWithRootObjects(KTList::createWithObjects(recorders, nullptr), KTSTR("Songs")); });
    ASSERT_NE(raised, nullptr);
    // The failure for lack of a context comes while opening, and the half opened document must not
    // stay in the application's list.
    EXPECT_EQ(application->getDocuments()->getCount(), 0);
}

TEST_F(ApplicationDefinitionTest, AWindowWithoutADocumentFetchesWithTheQualifierAndLivesUntilItCloses)
{
    // Without a document there is no editing context to serve the fetch, so the default handler
    // stands in and lets the test see the request.
    KTDisplayGroup::setDefaultFetchHandler(context.get());
    KTQualifier* qualifier = KTAndQualifier::createWithQualifierList(KTList::createWithObjects(nullptr));
    KTRef<KTViewController> watched;
    KTWindow* window = nullptr;
    {
        // What the opening autoreleases goes before the controller is looked at.
        KTScopedAutoreleasePool inner;
        ASSERT_TRUE(application->openWindowControllerWithQualifier(nullptr, qualifier, KTSTR("Recorders")));
        window = application->getKeyWindow();
        ASSERT_NE(window, nullptr);
        // Retained before the pool ends. From then on this reference and those of the application
        // account for the controller's life.
        watched = KTRef<KTViewController>::retain(KTCast<KTViewController>(window->getWindowController()));
        ASSERT_NE(watched.get(), nullptr);
    }
    EXPECT_EQ(application->getDocuments()->getCount(), 0);
    EXPECT_EQ(watched->getDocument(), nullptr);
    EXPECT_EQ(window->getWindowController(), watched.get());
    // One reference is the test's own, so a count above 1 means that somebody else still holds the
    // controller after the pool has gone.
    EXPECT_GT(watched->getRetainCount(), 1) << "the application keeps it while its window is open";
    ASSERT_EQ(context->fetches.size(), 1u);
    EXPECT_EQ(context->fetches[0].second, qualifier);
    EXPECT_EQ(loadedGroup(watched.get())->getObjects()->getCount(), 2);

    // A group without a qualifier of its own is left unfetched.
    ASSERT_TRUE(application->openWindowControllerWithQualifier(nullptr, nullptr, KTSTR("Recorders")));
    // The count is still the 1 of the first window: without a qualifier the group loads empty and
    // asks for nothing.
    EXPECT_EQ(context->fetches.size(), 1u);
    KTWindow* second = application->getKeyWindow();
    ASSERT_NE(second, window);
    {
        // Closing may autorelease what kept the controllers. The pool ends before the count is
        // read, so such references are gone by then.
        KTScopedAutoreleasePool inner;
        window->close();
        second->close();
    }
    // Just the test's own reference is left, which shows that the application let go of the
    // controller when its window closed.
    EXPECT_EQ(watched->getRetainCount(), 1);
}

} // namespace
