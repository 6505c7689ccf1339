// A bound table, a bound outline and a bound text view over one display
// group in a real GTK window: a click on a row selects its object in the
// group (and the other views follow), and clicks on the sort area of the
// header reorder the rows. Needs a display (CI gives it a virtual one);
// without one the test is skipped, never passed.
#include "Bindings/KTBindingsTestSupport.h"
#include "GtkWindowTestSupport.h"
#include "Tables/KTTableTestSupport.h"

#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Bindings/KTOutlineViewAssoc.h"
#include "KTUserInterface/Bindings/KTTableColumnAssoc.h"
#include "KTUserInterface/Bindings/KTTableViewAssoc.h"
#include "KTUserInterface/Bindings/KTTextAssoc.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Tables/KTOutlineView.h"
#include "KTUserInterface/Tables/KTTableHeaderView.h"
#include "KTUserInterface/Text/KTTextView.h"

#include <gtk/gtk.h>

namespace {

// Drives three bound views with synthesized GTK pointer events and checks what one display group
// passes between them. A click in the table changes the group's selection, and the associations
// bring the text view and the outline to the same object; clicks in the header reorder the table's
// rows while the selection stays on its object. The bindings are connected and updated before the
// window is shown, and the clicks need the GdkWindow that showing it returns. At the end the
// associations are taken down first, then the group, then the window.
void click(GdkWindow* areaWindow, _KTPoint point)
{
    // The release is queued first because gtk_main_do_event handles the press synchronously: a
    // handler that tracks the mouse until the button comes up would otherwise wait for an event
    // nobody has posted. Its state carries the button 1 mask, since GDK reports the state just
    // before the event.
    putEvent(createPointerEvent(GDK_BUTTON_RELEASE, areaWindow, int(point.x), int(point.y), GDK_BUTTON1_MASK));
    GdkEvent* press = createPointerEvent(GDK_BUTTON_PRESS, areaWindow, int(point.x), int(point.y), 0);
    gtk_main_do_event(press);
    // gtk_main_do_event leaves the event to its caller, so the press is freed here.
    gdk_event_free(press);
    runPendingEvents();
}

KTScrollView* addScrolled(KTWindow* window, KTView* document, _KTRect frame)
{
    KTRef<KTScrollView> scroll = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
    scroll->setFrame(frame);
    scroll->setDocumentView(document);
    window->addView(scroll.get());
    // The local reference ends on return, so the caller gets a borrowed pointer that is good only
    // while the view hierarchy holds the scroll view.
    return scroll.get();
}

TEST(KTBoundViewsWindowSmokeTest, ARowClickSelectsTheObjectAndAHeaderClickSortsTheRows)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    KTEventLoop* loop = display.loop.get();
    RecordingApplicationScope application;
    KTRef<KTAppearance> simple = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
    KTAppearance::setCurrentAppearance(simple.get());

    KTRef<KTDisplayGroup> group = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    group->setObjectClassDescription(TestItem::getClassDescriptionOfClass());
    // The order b, d, a, c is neither ascending nor descending, so either sort visibly moves rows.
    group->setObjects(KTList::createWithObjects(TestItem::create("b"), TestItem::create("d"), TestItem::create("a"),
        TestItem::create("c"), nullptr));

    KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
    window->initWithStyleMask(KTClosableWindowMask);
    window->sizeContentTo(KTMakeSize(400, 300));
    KTRef<KTTableView> table = KTRef<KTTableView>::adopt(KTNewObject<KTTableView>());
    table->addTableColumnWithTitle(KTSTR("Title"), 180);
    // Keeps the column at its width of 180, on which the header click at x = 172 depends.
    table->setAutoresizesAllColumnsToFit(false);
    table->getTableColumnAtIndex(0)->setSortingAllowed(true);
    addScrolled(window.get(), table.get(), KTMakeRect(0, 0, 200, 180));
    table->setShowsHeaderView(true);
    KTRef<KTOutlineView> outline = KTRef<KTOutlineView>::adopt(KTNewObject<KTOutlineView>());
    outline->addTableColumnWithTitle(KTSTR("Title"), 180);
    addScrolled(window.get(), outline.get(), KTMakeRect(200, 0, 200, 180));
    KTRef<KTTextView> text = KTRef<KTTextView>::adopt(KTNewObject<KTTextView>());
    text->setFrame(KTMakeRect(10, 200, 380, 60));
    text->setEditable(true);
    window->addView(text.get());

    // These references keep the associations alive until the loop at the end takes them down.
    std::vector<KTRef<KTAssociation>> associations;
    auto connect = [&](KTAssociation* association, KTObject* object, std::initializer_list<std::pair<const char*, const char*>> bindings) {
        associations.push_back(KTRef<KTAssociation>::adopt(association));
        association->setObject(object);
        // Every aspect is bound before the connection is established. A null second string is
        // passed on as a null key, which is how displayGroup is bound.
        for (const auto& binding : bindings)
            association->bindAspectToKeyOfDisplayGroup(KTString::createWithCString(binding.first),
                binding.second ? KTString::createWithCString(binding.second) : nullptr, group.get());
        association->establishConnection();
    };
    connect(KTNewObject<KTTableViewAssoc>(), table.get(), {{"displayGroup", nullptr}});
    connect(KTNewObject<KTTableColumnAssoc>(), table->getTableColumnAtIndex(0), {{"value", "title"}});
    connect(KTNewObject<KTOutlineViewAssoc>(), outline.get(), {{"objects", "items"}, {"displayGroup", nullptr}});
    connect(KTNewObject<KTTableColumnAssoc>(), outline->getTableColumnAtIndex(0), {{"value", "title"}});
    connect(KTNewObject<KTTextAssoc>(), text.get(), {{"value", "title"}});
    group->updateAssociations();

    GdkWindow* areaWindow = showAndDrawWindow(loop, window.get());
    ASSERT_NE(areaWindow, nullptr);
    auto inWindow = [&](KTView* view, _KTPoint point) { return view->transformPointToView(point, nullptr); };

    // Row 2 begins at 2 * 19 = 38, and 9 more lands in its middle. In the unsorted order that row
    // shows "a".
    click(areaWindow, inWindow(table.get(), KTMakePoint(50, 2 * 19 + 9)));
    EXPECT_EQ(titlesOf(group->getSelectedObjects()), (std::vector<std::string>{"a"}));
    EXPECT_EQ(testUtf8(text->getString()), "a") << "the text view follows";
    EXPECT_EQ(outline->getSelectedItem(), group->getSelectedObject()) << "the outline follows";

    // The sort area at the right end of the header cell: ascending, then descending.
    ASSERT_NE(table->getTableHeaderView(), nullptr);
    // x = 172 is 8 short of the column's right edge at 180.
    const _KTPoint sortArea = inWindow(table->getTableHeaderView(), KTMakePoint(172, 10));
    click(areaWindow, sortArea);
    EXPECT_EQ(testUtf8(static_cast<KTString*>(table->getValueAtRowAndColumn(0, 0))), "a");
    click(areaWindow, sortArea);
    std::vector<std::string> shown;
    for (int row = 0; row < table->getNumberOfRows(); ++row)
        shown.push_back(testUtf8(static_cast<KTString*>(table->getValueAtRowAndColumn(row, 0))));
    EXPECT_EQ(shown, (std::vector<std::string>{"d", "c", "b", "a"}));
    // "a" was selected at row 2, went to row 0 in the ascending order and ends at row 3 in the
    // descending one.
    EXPECT_EQ(table->getLastSelectedRow(), 3) << "the selection moves with its object";

    for (auto& association : associations) {
        association->breakConnection();
        association->unbind();
    }
    group->responderHierarchyWillBeReleased();
    window->close();
    // The current appearance set at the top is shared state that outlasts this test body, so it is
    // reset for the tests that follow.
    _KTAppearanceResetRegistry();
}

} // namespace
