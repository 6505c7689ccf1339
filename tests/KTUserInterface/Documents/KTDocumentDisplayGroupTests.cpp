// A document's root display group and editing context, and windows opened
// from a definition on given objects.
#include "Bindings/KTBindingsTestSupport.h"
#include "Definitions/KTDefinitionTestSupport.h"
#include "Support/KTObjectTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Documents/KTDocument.h"

#include <gtest/gtest.h>

namespace {

// An editing context with an undo manager of its own.
KTRef<KTEditingContext> contextWithUndo()
{
    // The reference from make() ends with this statement, so later use of the manager relies on
    // the context holding it.
    KTRef<KTEditingContext> context = make<KTEditingContext>();
    context->setUndoManager(make<KTUndoManager>().get());
    return context;
}

// Runs the body and returns the reason of the exception it raised. The result is "" both when
// nothing was raised and when the exception has no reason, so a search for a non-empty text fails
// in either case.
std::string reasonOf(const std::function<void()>& body)
{
    KTException* failure = KTCatchException(body);
    return failure && failure->getReason() ? failure->getReason()->getCString() : "";
}

class DocumentDisplayGroupTest : public DefinitionTest {
protected:
    // The objects in the definition refer to each other by id: 0 names list 1 as its root objects
    // and list 2 as its connections. List 1 holds 3, 4 and 6, list 2 holds 5, and connection 5
    // sets the window property of controller 3 to window 4. A new entry needs its own id, a place
    // in a list and a raised count.
    void SetUp() override
    {
        DefinitionTest::SetUp();
        addSearchFolder();
        // A window controller, its window and the display group of the definition.
        write("Items.ktui",
            definitionText({
                "\"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 1; \"@connections\" = 2;",
                "\"@id\" = 1; \"@isa\" = KTList; count = 3; \"@0\" = 3; \"@1\" = 4; \"@2\" = 6;",
                "\"@id\" = 2; \"@isa\" = KTList; count = 1; \"@0\" = 5;",
                "\"@id\" = 3; \"@isa\" = KTViewController; UIDObjectName = \"Files Owner\";",
                "\"@id\" = 4; \"@isa\" = KTWindow; UIDObjectName = Window; contentSize = \"100,60\";",
                "\"@id\" = 5; \"@isa\" = KTUIDObjectConnection; \"@object\" = 3; propertyName = window; \"@target\" = 4; "
                "needsToBeEstablished = YES;",
                "\"@id\" = 6; \"@isa\" = KTDisplayGroup; UIDObjectName = DisplayGroup;",
            }));
    }
    KTRef<KTDocument> document = make<KTDocument>();
};

} // namespace

TEST_F(DocumentDisplayGroupTest, TheRootDisplayGroupCarriesTheEditingContextWhoseUndoManagerTheDocumentUses)
{
    // Asking for the group or the context creates neither; both stay null until one is set.
    EXPECT_EQ(document->getRootDisplayGroup(), nullptr);
    EXPECT_EQ(document->getEditingContext(), nullptr);
    KTRef<KTEditingContext> context = contextWithUndo();
    document->setEditingContext(context.get());
    ASSERT_NE(document->getRootDisplayGroup(), nullptr) << "made for the context";
    EXPECT_EQ(document->getRootDisplayGroup()->getEditingContext(), context.get());
    EXPECT_EQ(document->getEditingContext(), context.get());
    EXPECT_EQ(document->getUndoManager(), context->getUndoManager());

    // A new root group brings its own context's undo manager along.
    KTRef<KTEditingContext> other = contextWithUndo();
    KTRef<KTDisplayGroup> group = make<KTDisplayGroup>();
    // The group gets its context before the document gets the group, so the undo manager is
    // already there to be taken over.
    group->setEditingContext(other.get());
    document->setRootDisplayGroup(group.get());
    EXPECT_EQ(document->getRootDisplayGroup(), group.get());
    EXPECT_EQ(document->getEditingContext(), other.get());
    EXPECT_EQ(document->getUndoManager(), other->getUndoManager());

    // A group without a context leaves the undo manager as it was.
    document->setRootDisplayGroup(make<KTDisplayGroup>().get());
    // The document's context follows the current root group, so it becomes null here, while the
    // undo manager taken from the previous group stays.
    EXPECT_EQ(document->getEditingContext(), nullptr);
    EXPECT_EQ(document->getUndoManager(), other->getUndoManager());
    // No window is opened and close() isn't called in this test, so it makes this call itself
    // before the fixture lets go of the document.
    document->responderHierarchyWillBeReleased();
}

TEST_F(DocumentDisplayGroupTest, AWindowOpensOnTheObjectsThroughTheDefinitionsDisplayGroup)
{
    KTRef<KTEditingContext> context = contextWithUndo();
    document->setEditingContext(context.get());
    TestItem* a = TestItem::create("a");
    TestItem* b = TestItem::create("b");
    // The capture has to exist before the window opens, because the warning counted below is
    // logged while opening.
    LogCapture log;
    // The nullptr ends the argument list and isn't an element. Opening must succeed for the rest
    // to make sense, hence the assertion.
    ASSERT_TRUE(document->openWindowWithRootObjects(KTList::createWithObjects(a, b, nullptr), KTSTR("Items")));
    EXPECT_TRUE(context->containsObject(a));
    EXPECT_TRUE(context->containsObject(b));
    ASSERT_EQ(document->getWindowControllers()->getCount(), 1);
    auto* controller = KTCast<KTViewController>(document->getWindowControllers()->getObjectAtIndex(0));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->getDocument(), document.get());
    EXPECT_TRUE(controller->getWindow()->isVisible());
    // The key is the UIDObjectName of object 6 in the definition, so renaming it there breaks this
    // lookup.
    auto* group = KTCast<KTDisplayGroup>(controller->getNamedObjects()->getObjectForKey(KTSTR("DisplayGroup")));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(titlesOf(group->getDisplayedObjects()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(group->getEditingContext(), context.get()) << "the document's context reached the definition";
    // The text is compared as logged, including the two spaces after DisplayGroup.
    EXPECT_EQ(log.count("Warning: Items DisplayGroup  seems to be root, but does not keep global ids on revert."), 1);
    document->close();
}

TEST_F(DocumentDisplayGroupTest, OpeningWithoutObjectsOrNameFails)
{
    // A null list and an empty one both raise, and the reason quotes the condition that failed.
    // The longer text in the second check tells the count condition from the null one.
    EXPECT_NE(reasonOf([&] { document->openWindowWithRootObjects(nullptr, KTSTR("Items")); }).find("rootObjects"),
        std::string::npos);
    EXPECT_NE(reasonOf([&] { document->openWindowWithRootObjects(KTList::getEmptyList(), KTSTR("Items")); })
                  .find("rootObjects->getCount()"),
        std::string::npos);
    LogCapture log;
    // A missing name is handled differently from missing objects: the call returns false and logs
    // a message, and no window controller is left behind.
    EXPECT_FALSE(document->openWindowWithRootObjects(KTList::createWithObjects(TestItem::create("a"), nullptr), nullptr));
    EXPECT_EQ(log.count("KTDocument::openWindowWithRootObjects() should be implemented for uiName==0 by concrete subclasses"), 1);
    EXPECT_EQ(document->getWindowControllers()->getCount(), 0);
}
