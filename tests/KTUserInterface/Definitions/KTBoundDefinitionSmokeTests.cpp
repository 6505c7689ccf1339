// A window controller loads a definition whose text field is bound through a
// control association to a display group, shows it in a real GTK window,
// follows the group's selection, writes an edit back and closes. Needs a
// display (CI gives it a virtual one); without one the test is skipped.
#include "Bindings/KTBindingsTestSupport.h"
#include "Definitions/KTDefinitionTestSupport.h"
#include "GtkWindowTestSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Bindings/KTControlAssoc.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtk/gtk.h>

#include <filesystem>

namespace {

// Adds nothing to KTViewController, so the loading, outlets and closing seen below are the base
// controller's own behaviour for a registered subclass.
class BoundSmokeController : public KTViewController {
    KT_DECLARE_CLASS(BoundSmokeController)
};
KT_IMPLEMENT_CLASS(BoundSmokeController, KTViewController)

std::string titleOf(KTTextField* field) { return field->getTitle() ? field->getTitle()->getCString() : ""; }

TEST(KTBoundDefinitionSmokeTest, ATextFieldBoundInADefinitionShowsAndEditsTheSelectedObject)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    char name[] = "/tmp/zephra-bound-smoke-XXXXXX";
    // mkdtemp writes the folder's real name over the six X's, which is why name is a writable
    // array and not a string literal.
    const std::filesystem::path folder = mkdtemp(name);
    KTPreferences::_resetDefaultPreferences();
    KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder / "prefs").c_str()));
    KTList* searchPaths = KTUIDLoader::getSearchPaths();
    // The search folders are one list shared by the whole process; the count taken here tells the
    // cleanup at the end how far to shorten it.
    const int savedCount = searchPaths->getCount();
    KTUIDLoader::addSearchPath(KTFilePathForSystemPath(KT_TEST_FIXTURES_DIR "/definitions"));
    {
        // The inner scope lets the application and the controller go before the search folders,
        // the preferences and the scratch folder they may use are taken away.
        RecordingApplicationScope application;
        KTRef<BoundSmokeController> controller = KTRef<BoundSmokeController>::adopt(KTNewObject<BoundSmokeController>());
        controller->loadWindowWithName(KTSTR("BoundFieldWindow"));
        KTDictionary* objects = controller->getNamedObjects();
        ASSERT_NE(objects, nullptr);
        auto* group = KTCast<KTDisplayGroup>(objects->getObjectForKey(KTSTR("DisplayGroup")));
        auto* field = KTCast<KTTextField>(objects->getObjectForKey(KTSTR("Field")));
        ASSERT_NE(group, nullptr);
        ASSERT_NE(field, nullptr);
        auto* association = KTCast<KTControlAssoc>(field->getResponder());
        ASSERT_NE(association, nullptr) << "the association drives the field";
        // The cast makes both sides pointers to the same base: an association with several bases
        // may keep its delegate part at another address than the object itself.
        EXPECT_EQ(field->getTextViewDelegate(), static_cast<KTTextViewDelegate*>(association));

        TestItem* a = TestItem::create("first");
        TestItem* b = TestItem::create("second");
        group->setObjects(KTList::createWithObjects(a, b, nullptr));
        // Refreshes the bound controls at once, so the title can be checked without running the
        // event loop. No selection was made, yet the first object of the list is the one shown.
        group->updateAssociations();
        EXPECT_EQ(titleOf(field), "first");

        controller->orderWindowFront();
        KTWindow* window = controller->getWindow();
        auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(display.loop->getPlatformLoop());
        GtkWidget* area = static_cast<GtkWidget*>(gtkLoop->getWindowDrawingArea(window->getPrivate()));
        ASSERT_NE(area, nullptr);
        // A GTK widget has no GdkWindow until it is realized, hence the null check before asking
        // for viewability. Showing is asynchronous, so the event loop runs until the window is up.
        EXPECT_TRUE(runUntil([&] { return gtk_widget_get_window(area) && gdk_window_is_viewable(gtk_widget_get_window(area)); }));

        group->setSelectedObject(b);
        group->updateAssociations();
        EXPECT_EQ(titleOf(field), "second");
        // Setting the value changes the field; sendAction then carries it through the association
        // to the selected object. Checking both titles shows that b took the edit and a did not.
        field->setObjectValue(KTSTR("edited"));
        field->sendAction();
        EXPECT_STREQ(b->_title->getCString(), "edited");
        EXPECT_STREQ(a->_title->getCString(), "first");

        controller->closeWindow();
        runPendingEvents();
        EXPECT_FALSE(window->isVisible());
        // The association lets go of the field and the group first, while both are still there;
        // the controller that loaded them closes last.
        association->breakConnection();
        group->responderHierarchyWillBeReleased();
        controller->close();
    }
    while (searchPaths->getCount() > savedCount)
        searchPaths->removeLastObject();
    KTPreferences::_resetDefaultPreferences();
    std::filesystem::remove_all(folder);
}

} // namespace
