// The preferences and inspector windows on a real GTK display: the
// preferences window with three groups opens, a click on a check-box row
// stores its key in the preferences file, and an inspector window follows a
// change of the global selection. Needs a display (CI gives it a virtual
// one); without one the test is skipped, never passed.
#include "GtkWindowTestSupport.h"
#include "KTUITestSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Inspectors/KTInspector.h"
#include "KTUserInterface/Inspectors/KTInspectorPanel.h"
#include "KTUserInterface/Preferences/KTPreferenceController.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Preferences/KTShortCutPrefCtrl.h"
#include "KTUserInterface/Responders/KTActionPool.h"
#include "KTUserInterface/Responders/KTShortCutHandler.h"
#include "KTUserInterface/Views/KTView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

// Inspects strings.
class SmokeTextInspector : public KTInspector {
    KT_DECLARE_CLASS(SmokeTextInspector)
public:
    void initObject() override
    {
        KTInspector::initObject();
        // The panel in the test below is set up with the type name "Attributes" and is given
        // strings as its selection, so these two names are what lets it choose this inspector.
        // Changing either one here means changing the test with it.
        setObjectClassName(KTSTR("KTString"));
        setTypeName(KTSTR("Attributes"));
    }
};

} // namespace

// The unnamed namespace is closed before this macro and opened again after it, so the macro
// expands at file scope. The class is still found by its plain name, because names in an unnamed
// namespace are visible in the rest of the same file.
KT_IMPLEMENT_CLASS(SmokeTextInspector, KTInspector)

namespace {

GdkWindow* drawingWindow(Platform::GtkEventLoop* loop, Platform::WindowIdentifier identifier)
{
    GtkWidget* area = static_cast<GtkWidget*>(loop->getWindowDrawingArea(identifier));
    // The result is null when the loop has no drawing area for the identifier, and also when the
    // widget is not yet realized, since GTK gives it a window only then. Callers therefore assert
    // on the result before they send events to it.
    return area ? gtk_widget_get_window(area) : nullptr;
}

std::string contentsOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened puts nothing into the stream, so the result is an empty string.
    // A search for a key in it then finds nothing and the test fails, with no separate check that
    // the file exists.
    text << in.rdbuf();
    return text.str();
}

KTRef<KTBoolPrefCtrl> checkBoxRow(const char* key)
{
    KTRef<KTBoolPrefCtrl> row = KTRef<KTBoolPrefCtrl>::adopt(KTNewObject<KTBoolPrefCtrl>());
    // The key serves as the title too, so a row on the screen can be matched with its entry in the
    // preferences file.
    row->setKey(KTString::createWithCString(key));
    row->setTitle(KTString::createWithCString(key));
    return row;
}

// The preferences in a scratch folder for the length of a test.
struct ScratchPreferences {
    ScratchPreferences()
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/zephra-preferences-smoke-XXXXXX";
        folder = mkdtemp(name);
        file = folder / "Preferences";
        // The shared preferences are reset before the new path is set, and once more in the
        // destructor, so that values from one test do not carry over into the next.
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath(file.c_str()));
    }
    ~ScratchPreferences()
    {
        KTPreferences::_resetDefaultPreferences();
        std::error_code ignored;
        // The overload with an error code reports a failed removal through that code. The throwing
        // one could let an exception leave a destructor, which ends the program.
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    std::filesystem::path file;
};

TEST(KTPreferencesSmokeTest, APreferenceClickIsStoredAndAnInspectorFollowsTheSelection)
{
    // Locals are destroyed in reverse order, so the scratch preferences go first, then the
    // application, the display and finally the pool. Keep this order when adding another scope.
    ScopedPool pool;
    DisplayLoopScope display;
    // GTEST_SKIP returns from the test, so the code below can use the loop without checking it
    // again.
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(display.loop->getPlatformLoop());
    RecordingApplicationScope application;
    ScratchPreferences scratch;
    const std::filesystem::path preferencesFile = scratch.file;
    {
        KTRef<KTPreferencesPanel> panel = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
        // Only this row is kept in a variable, because its check box is read after the click. The
        // other two are temporaries whose references end with their statements, so the panel has
        // to hold them itself.
        KTRef<KTBoolPrefCtrl> playThrough = checkBoxRow("SmokePlayThrough");
        panel->addPreferenceController(KTSTR("Hardware"), playThrough.get());
        panel->addPreferenceController(KTSTR("Files"), checkBoxRow("SmokeAutosave").get());
        panel->addPreferenceController(KTSTR("Display"), checkBoxRow("SmokeMeters").get());
        panel->setWindowWidth(450);
        panel->orderFront();
        KTWindow* window = panel->getWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(panel->getGroupPopUp()->getItemCount(), 3);
        GdkWindow* gdkWindow = drawingWindow(gtkLoop, window->getPrivate());
        ASSERT_NE(gdkWindow, nullptr);
        // The display server maps a window some time after it is asked to, so the loop is turned
        // until the window can be seen. A click sent earlier could be lost.
        ASSERT_TRUE(runUntil([&] { return gdk_window_is_viewable(gdkWindow); }));
        runPendingEvents();

        // A click in the check box of the shown group's row.
        for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            // GDK reports the button state as it was just before the event. The press therefore
            // carries no button, while the release carries button 1, which is still down at that
            // point.
            GdkEvent* event = createPointerEvent(type, gdkWindow, 32, 50, type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0);
            // gdk_event_put queues a copy, so the event made here still belongs to the test and is
            // freed straight after.
            gdk_event_put(event);
            gdk_event_free(event);
        }
        // The scratch file starts without this key, so a value that is not null can only have come
        // from the click.
        EXPECT_TRUE(runUntil([] { return KTPreferences::getDefaultPreferences()->getObjectForKey(KTSTR("SmokePlayThrough")) != nullptr; }));
        EXPECT_EQ(playThrough->getCheckBox()->getIntValue(), 1);
        EXPECT_TRUE(KTPreferences::getDefaultPreferences()->getBoolValueForKey(KTSTR("SmokePlayThrough")));
        // Storing now puts the value on disk before the file is read, so the next check does not
        // depend on when the preferences would be saved otherwise.
        KTPreferences::getDefaultPreferences()->storeNow();
        EXPECT_NE(contentsOf(preferencesFile).find("SmokePlayThrough"), std::string::npos);
        panel->close();
    }
    {
        KTInspector::_resetCatalogue();
        KTInspectorPanel::_resetPanels();
        KTInspector::registerInspectorWithClassname(KTSTR("SmokeTextInspector"));
        SmokeTextInspector::getClassDescriptionOfClass();
        // The nullptr ends the variable argument list; without it the call would read past its
        // last argument.
        KTInspectorPanel* panel = KTInspectorPanel::setupInspectorPanelWithTypeNames(KTList::createWithObjects(KTSTR("Attributes"), nullptr));
        KTWindow* window = panel->getWindow();
        ASSERT_NE(window, nullptr);
        GdkWindow* gdkWindow = drawingWindow(gtkLoop, window->getPrivate());
        ASSERT_NE(gdkWindow, nullptr);
        ASSERT_TRUE(runUntil([&] { return gdk_window_is_viewable(gdkWindow); }));

        KTInspectorPanel::setGloballySelectedObjects(KTList::createWithObjects(KTSTR("a note"), KTSTR("another"), nullptr));
        EXPECT_TRUE(runUntil([&] { return gtkLoop->getWindowTitle(window->getPrivate()) == "Multiple Selection"; }));
        KTInspectorPanel::setGloballySelectedObjects(KTList::createWithObjects(KTSTR("a note"), nullptr));
        // The inspector is asked for without turning the loop, so the new selection must already
        // count when the setter returns. Only the window title is waited for.
        KTInspector* shown = panel->getCurrentInspector();
        ASSERT_NE(KTCast<SmokeTextInspector>(shown), nullptr);
        // Sharing the root view shows that the inspector's view really sits in this window, and
        // was not merely created.
        EXPECT_EQ(shown->getView()->getRootView(), window->getRootView());
        const std::string title = panel->getTitleForSelectedObjects()->getCString();
        EXPECT_TRUE(runUntil([&] { return gtkLoop->getWindowTitle(window->getPrivate()) == title; }));
        panel->close();
        KTInspector::_resetCatalogue();
        KTInspectorPanel::_resetPanels();
    }
}

// A key typed on the shortcut page of a real window becomes the selected
// action's key: the outline hands it to the page instead of moving.
TEST(KTPreferencesSmokeTest, AKeyTypedOnTheShortcutPageBecomesTheSelectedActionsKey)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(display.loop->getPlatformLoop());
    RecordingApplicationScope application;
    ScratchPreferences scratch;
    KTActionPool* actions = KTActionPool::getActionPool();
    // The action pool is shared by the whole process, so the group is looked up first. A repeated
    // run in the same process then does not register it twice.
    if (!actions->getActionGroupForIdentifier(KTSTR("SmokeShortCuts"))) {
        actions->registerActionGroup(KTSTR("SmokeShortCuts"), KTSTR("Smoke"), nullptr);
        actions->registerAction(KTSTR("SmokeShortCutMark"), KTSTR("Smoke Mark"), KTSTR("Command-Shift-U"));
    }
    // A handler left by another test could hold other keys. A fresh one that takes the pool's
    // defaults makes sure that the action starts with Command-Shift-U, the value the wait below
    // compares against.
    KTShortCutHandler::_resetDefaultShortCutHandler();
    KTShortCutHandler* handler = KTShortCutHandler::defaultShortCutHandler();
    handler->takeDefaultKeysFromActionPool(actions);
    {
        KTRef<KTPreferencesPanel> panel = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
        KTRef<KTShortCutPrefCtrl> page = KTRef<KTShortCutPrefCtrl>::adopt(KTNewObject<KTShortCutPrefCtrl>());
        page->setKey(KTSTR("KTShortCuts"));
        page->setTitle(KTSTR("Short Cuts"));
        panel->addPreferenceController(KTSTR("Short Cuts"), page.get());
        panel->setWindowWidth(450);
        panel->orderFront();
        KTWindow* window = panel->getWindow();
        ASSERT_NE(window, nullptr);
        GdkWindow* gdkWindow = drawingWindow(gtkLoop, window->getPrivate());
        ASSERT_NE(gdkWindow, nullptr);
        ASSERT_TRUE(runUntil([&] { return gdk_window_is_viewable(gdkWindow); }));
        runPendingEvents();

        KTShortCutTableView* table = page->getTableView();
        // The group is opened before its action is selected, because an item inside a closed group
        // has no row in the outline.
        table->expandItem(actions->getActionGroupForIdentifier(KTSTR("SmokeShortCuts")));
        table->setSelectedItem(actions->getActionRegistrationForActionName(KTSTR("SmokeShortCutMark")));
        // The key event goes to the window and not to the table, so the table must have the
        // keyboard focus for the page to see the key.
        ASSERT_EQ(window->getFirstResponder(), table);
        const int row = table->getRowForItem(table->getSelectedItem());
        // Down would move the selection of a plain outline.
        putEvent(createKeyEvent(gdkWindow, GDK_KEY_Down, ""));
        // The wait ends on any key other than the old one, so the test does not depend on how Down
        // is spelled in the description. An action without a key does not end it.
        EXPECT_TRUE(runUntil([&] {
            KTEvent* key = handler->getKeyDownEventForActionName(KTSTR("SmokeShortCutMark"));
            return key && std::string(key->getLocalizedKeyDescription()->getCString()) != "Command-Shift-U";
        }));
        EXPECT_EQ(table->getSelectedItem(), actions->getActionRegistrationForActionName(KTSTR("SmokeShortCutMark")));
        EXPECT_EQ(table->getRowForItem(table->getSelectedItem()), row);
        panel->close();
    }
    // The handler now holds the changed key, so it is dropped before other tests can see it.
    KTShortCutHandler::_resetDefaultShortCutHandler();
}

} // namespace
