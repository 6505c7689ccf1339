// Bound controls in a real GTK window: a window built in code holds controls
// bound by control associations to a group of three objects; the window opens,
// a change of the group's selection changes what the controls show, and a
// control's action writes the selected object. Needs a display (CI gives it a
// virtual one); without one the test is skipped, never passed.
#include "Bindings/KTBindingsTestSupport.h"
#include "GtkWindowTestSupport.h"

#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTControlAssoc.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

TEST(KTBindingsWindowSmokeTest, BoundControlsFollowTheSelectionAndWriteBack)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    RecordingApplicationScope application;
    KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
    window->initWithStyleMask(KTClosableWindowMask);

    TestItem* items[] = {TestItem::create("first"), TestItem::create("second"), TestItem::create("third")};
    for (int i = 0; i < 3; ++i)
        items[i]->_count = 10 * (i + 1);
    KTRef<KTDisplayGroup> group = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    group->setObjectClassDescription(TestItem::getClassDescriptionOfClass());
    group->setObjects(KTList::createWithObjects(items[0], items[1], items[2], nullptr));

    struct Bound {
        const char* key;
        KTRef<KTControl> control;
        KTRef<KTControlAssoc> association;
    } bound[] = {{"title", {}, {}}, {"count", {}, {}}};
    int y = 10;
    for (Bound& each : bound) {
        each.control = KTRef<KTControl>::adopt(KTNewObject<KTControl>());
        each.control->setFrame(KTMakeRect(10, y, 120, 20));
        y += 30;
        window->addView(each.control.get());
        each.association = KTRef<KTControlAssoc>::adopt(KTNewObject<KTControlAssoc>());
        each.association->setObject(each.control.get());
        each.association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTString::createWithCString(each.key), group.get());
        each.association->establishConnection();
    }
    window->orderFront();
    ASSERT_TRUE(runUntil([&] { return window->isVisible(); }));

    group->setSelectedObject(items[1]);
    runPendingEvents();
    EXPECT_STREQ(bound[0].control->getTitle()->getCString(), "second");
    EXPECT_EQ(bound[1].control->getIntValue(), 20);

    group->setSelectedObject(items[2]);
    EXPECT_STREQ(bound[0].control->getTitle()->getCString(), "third");
    EXPECT_EQ(bound[1].control->getIntValue(), 30);

    bound[1].control->setObjectValue(KTNumber::createWithIntValue(33));
    bound[1].control->sendAction();
    EXPECT_EQ(items[2]->_count, 33);

    for (Bound& each : bound) {
        each.association->breakConnection();
        each.association->unbind();
    }
    group->responderHierarchyWillBeReleased();
    window->close();
}
