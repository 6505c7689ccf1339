// The find editor in a real GTK window, bound to a display group as its
// filter: a click on a row's add button adds a row, a click on the new row's
// operator pop-up opens its menu and a click in the menu chooses "does not
// contain", and Find filters the group. Needs a display (CI gives it a
// virtual one); without one the test is skipped, never passed.
#include "Editors/KTEditorsTestSupport.h"
#include "GtkWindowTestSupport.h"

#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Editors/KTQualifierEditor.h"
#include "KTUserInterface/Editors/KTQualifierEditorAssoc.h"
#include "KTUserInterface/Editors/KTQualifierEditorRowCtrl.h"
#include "KTUserInterface/Editors/KTQualifierValueQualifiers.h"
#include "KTUserInterface/Text/KTFont.h"
#include "Platform/Events/PlatformGtkEventLoop.h"

#include <gtest/gtest.h>

namespace {

struct MenuClick {
    Platform::GtkEventLoop* loop;
    int itemY;
    bool sent = false;
};

// Runs inside the pop-up's tracking loop: clicks the item at itemY of the menu window.
gboolean clickMenuItem(gpointer data)
{
    auto* click = static_cast<MenuClick*>(data);
    for (Platform::WindowIdentifier identifier : click->loop->getWindowsFrontToBack()) {
        if (click->loop->getWindowTitle(identifier) != "Menu" || !click->loop->isWindowVisible(identifier))
            continue;
        GtkWidget* area = static_cast<GtkWidget*>(click->loop->getWindowDrawingArea(identifier));
        GdkWindow* window = area ? gtk_widget_get_window(area) : nullptr;
        if (!window || !gdk_window_is_viewable(window))
            return G_SOURCE_CONTINUE;
        for (GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* event = createPointerEvent(type, window, 10, click->itemY, type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0);
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
        click->sent = true;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

gboolean giveUp(gpointer data)
{
    Platform::InputEvent deactivated;
    deactivated.kind = Platform::InputEvent::ApplicationDeactivated;
    static_cast<Platform::GtkEventLoop*>(data)->deliverInput(deactivated);
    return G_SOURCE_REMOVE;
}

struct PendingRelease {
    GdkWindow* area;
    _KTPoint point;
};

// Runs inside a button's tracking loop, as the user's release would.
gboolean releaseButton(gpointer data)
{
    auto* pending = static_cast<PendingRelease*>(data);
    GdkEvent* release = createPointerEvent(GDK_BUTTON_RELEASE, pending->area, int(pending->point.x), int(pending->point.y), GDK_BUTTON1_MASK);
    gtk_main_do_event(release);
    gdk_event_free(release);
    return G_SOURCE_REMOVE;
}

// A button tracks its press until the release, which comes from the main
// context while it waits; a pop-up opens its menu on the press alone.
void clickAt(GdkWindow* area, _KTPoint point, bool withRelease = true)
{
    // Controls that track a press ask where the pointer is: it is put there
    // too (another test process may have left it anywhere).
    int originX = 0, originY = 0;
    gdk_window_get_origin(area, &originX, &originY);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(area)));
    gdk_device_warp(pointer, gdk_window_get_screen(area), originX + int(point.x), originY + int(point.y));
    gdk_display_sync(gdk_window_get_display(area));
    runPendingEvents();
    PendingRelease pending{area, point};
    const guint releaser = withRelease ? g_timeout_add(30, &releaseButton, &pending) : 0;
    GdkEvent* press = createPointerEvent(GDK_BUTTON_PRESS, area, int(point.x), int(point.y), 0);
    gtk_main_do_event(press);
    gdk_event_free(press);
    // The release may not have been needed: the source must not outlive `pending`.
    if (releaser && g_main_context_find_source_by_id(nullptr, releaser))
        g_source_remove(releaser);
    runPendingEvents();
}

_KTPoint middleOf(KTView* view)
{
    const _KTRect bounds = view->getBounds();
    return view->transformPointToView(KTMakePoint(bounds.width / 2, bounds.height / 2), nullptr);
}

} // namespace

TEST(KTQualifierEditorSmokeTest, ARowAddedAndAnOperatorChosenByClicksFilterTheGroup)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    auto* gtkLoop = static_cast<Platform::GtkEventLoop*>(display.loop->getPlatformLoop());
    {
        RecordingApplicationScope application;
        KTRef<KTAppearance> simple = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
        KTAppearance::setCurrentAppearance(simple.get());
        // The appearance goes with this scope: it must not stay current.
        struct ResetAppearance {
            ~ResetAppearance() { KTAppearance::setCurrentAppearance(nullptr); }
        } resetAppearance;
        KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->sizeContentTo(KTMakeSize(420, 140));

        KTRef<KTDisplayGroup> group = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
        group->setObjectClassDescription(TestSong::getClassDescriptionOfClass());
        group->setObjects(KTList::createWithObjects(TestSong::create("Alpha", 1, 1), TestSong::create("Beta", 2, 1),
            TestSong::create("Gamma", 3, 1), TestSong::create("Delta", 4, 1), nullptr));

        KTRef<KTQualifierEditor> editor = KTRef<KTQualifierEditor>::adopt(KTNewObject<KTQualifierEditor>());
        editor->setFrame(KTMakeRect(4, 4, 410, 60));
        editor->addTemplate(KTQualifierEditorRowTemplate::createWithKeyPath(KTSTR("title"), KTSTR("title"), nullptr, true));
        KTRef<KTQualifierEditorAssoc> association = KTRef<KTQualifierEditorAssoc>::adopt(KTNewObject<KTQualifierEditorAssoc>());
        association->setObject(editor.get());
        association->setMode(1);
        association->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, group.get());
        association->establishConnection();
        editor->generateDefaultInputControllers();
        editor->generateCurrentPresetFromItem();
        window->addView(editor.get());

        GdkWindow* area = showAndDrawWindow(display.loop.get(), window.get());
        ASSERT_NE(area, nullptr);
        ASSERT_EQ(editor->getActiveControllers()->getCount(), 1);
        auto row = [&](int i) { return static_cast<KTQualifierEditorRowCtrl*>(editor->getActiveControllers()->getObjectAtIndex(i)); };

        clickAt(area, middleOf(row(0)->getAddButton()));
        ASSERT_EQ(editor->getActiveControllers()->getCount(), 2);
        window->displayContent();

        KTPopUpButton* operators = row(1)->getOperatorPopup();
        ASSERT_GE(operators->getItemCount(), 2);
        EXPECT_STREQ(operators->getItemTitleAtIndex(1)->getCString(), "does not contain");
        KTAppearance* appearance = KTAppearance::getCurrentAppearance();
        KTFont* font = appearance->getSystemFont();
        // The menu opens with the chosen item under the pointer: the first, "contains".
        const float first = appearance->getMenuCellSize(operators->getItemTitleAtIndex(0), font, false).height;
        const float second = appearance->getMenuCellSize(operators->getItemTitleAtIndex(1), font, false).height;
        MenuClick click{gtkLoop, int(first + second / 2)};
        const guint clicker = g_timeout_add(20, &clickMenuItem, &click);
        const guint failsafe = g_timeout_add(5000, &giveUp, gtkLoop);
        clickAt(area, middleOf(operators), false);
        if (!click.sent)
            g_source_remove(clicker);
        g_source_remove(failsafe);
        EXPECT_TRUE(click.sent);
        EXPECT_EQ(operators->getSelectedIndex(), 1);
        KTHighLevelQualifier* proxy = row(1)->getQualifierProxy();
        ASSERT_NE(proxy, nullptr);
        EXPECT_STREQ(proxy->getOperatorIdentifier()->getCString(), "KTHighLevelQualifierOperatorNotContains");

        static_cast<KTValueQualifier*>(proxy)->setValue(KTSTR("l"));
        window->displayContent();
        clickAt(area, middleOf(editor->getFindButton()));
        std::vector<std::string> shown;
        KTList* displayed = group->getDisplayedObjects();
        for (int i = 0; i < displayed->getCount(); i++)
            shown.push_back(static_cast<TestSong*>(displayed->getObjectAtIndex(i))->_title->getCString());
        EXPECT_EQ(shown, (std::vector<std::string>{"Beta", "Gamma"}));

        association->breakConnection();
        association->unbind();
        editor->responderHierarchyWillBeReleased();
        group->responderHierarchyWillBeReleased();
        window->close();
    }
}
