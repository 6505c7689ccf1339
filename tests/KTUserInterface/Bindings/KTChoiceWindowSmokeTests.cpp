// The choosing associations and an icons view in a real GTK window: a
// pop-up, a combo box and a group of radio buttons bound to one group, and
// an icons view of 500 icons. The window opens and draws, a choice in the
// pop-up writes the selected object and the other controls follow, and the
// icons are read back in their cells. Needs a display (CI gives it a virtual
// one); without one the test is skipped, never passed.
#include "Bindings/KTChoiceTestSupport.h"
#include "GtkWindowTestSupport.h"

#include "KTUserInterface/Bindings/KTComboBoxAssoc.h"
#include "KTUserInterface/Bindings/KTMatrixControllerAssoc.h"
#include "KTUserInterface/Bindings/KTPopUpButtonAssoc.h"
#include "KTUserInterface/Controls/KTComboBox.h"
#include "KTUserInterface/Controls/KTMatrixController.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTRadioButton.h"
#include "KTUserInterface/Views/KTIconsView.h"

#include <gtest/gtest.h>

namespace {

// Binds a pop-up and a radio group to the selected item's count and a combo box to its title, then
// follows a choice in the pop-up through the group to the item and on to the radio buttons. A
// separate icons view, not bound to anything, is checked by reading pixels from the drawn window.
// The controls are connected and updated before the window is shown, so the first drawing already
// has their values. The associations are taken down before the group, the controller and the
// window.
KTImage* solidIcon(uint8_t red, uint8_t green, uint8_t blue)
{
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = red;
        pixels[i + 1] = green;
        pixels[i + 2] = blue;
        // Alpha 255 makes the icon opaque, so a pixel read back has the icon's colour with no
        // background mixed in.
        pixels[i + 3] = 255;
    }
    return KTImage::createWithRGBAValuesAndSize(pixels.data(), KTMakeSize(16, 16));
}

} // namespace

TEST(KTChoiceWindowSmokeTest, BoundChoicesFollowThePopUpAndIconsSitInTheirCells)
{
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    RecordingApplicationScope application;
    KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
    window->initWithStyleMask(KTClosableWindowMask);
    window->sizeContentTo(420, 560);

    TestItem* items[] = {TestItem::create("first"), TestItem::create("second"), TestItem::create("third")};
    KTRef<KTDisplayGroup> group = KTRef<KTDisplayGroup>::adopt(KTNewObject<KTDisplayGroup>());
    group->setObjectClassDescription(TestItem::getClassDescriptionOfClass());
    group->setObjects(KTList::createWithObjects(items[0], items[1], items[2], nullptr));
    // Selecting the middle item fixes where the pop-up's choice must land: in items[1], whose
    // title the combo box shows.
    group->setSelectedObject(items[1]);

    KTRef<KTPopUpButton> popUp = KTRef<KTPopUpButton>::adopt(KTNewObject<KTPopUpButton>());
    popUp->setFrame(KTMakeRect(4, 4, 100, 20));
    popUp->setItemTitles(KTList::createWithObjects(KTSTR("zero"), KTSTR("one"), KTSTR("two"), nullptr));
    window->addView(popUp.get());
    KTRef<KTComboBox> comboBox = KTRef<KTComboBox>::adopt(KTNewObject<KTComboBox>());
    comboBox->setFrame(KTMakeRect(110, 4, 120, 20));
    window->addView(comboBox.get());
    // The controller gathers the three radio buttons into one value, so a single association
    // serves them all.
    KTRef<KTMatrixController> controller = KTRef<KTMatrixController>::adopt(KTNewObject<KTMatrixController>());
    std::vector<KTRef<KTRadioButton>> radios;
    for (int i = 0; i < 3; ++i) {
        radios.push_back(KTRef<KTRadioButton>::adopt(KTNewObject<KTRadioButton>()));
        radios.back()->setFrame(KTMakeRect(240 + 50 * float(i), 4, 40, 20));
        window->addView(radios.back().get());
        controller->addControl(radios.back().get());
    }

    KTRef<KTPopUpButtonAssoc> popUpAssociation = KTRef<KTPopUpButtonAssoc>::adopt(KTNewObject<KTPopUpButtonAssoc>());
    popUpAssociation->setObject(popUp.get());
    popUpAssociation->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("count"), group.get());
    KTRef<KTComboBoxAssoc> comboAssociation = KTRef<KTComboBoxAssoc>::adopt(KTNewObject<KTComboBoxAssoc>());
    comboAssociation->setObject(comboBox.get());
    // The key "title" has two roles: under objects it supplies a list entry for each of the
    // group's three objects, under value it reads the selected object's own title.
    comboAssociation->bindAspectToKeyOfDisplayGroup(KTSTR("objects"), KTSTR("title"), group.get());
    comboAssociation->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("title"), group.get());
    KTRef<KTMatrixControllerAssoc> radioAssociation = KTRef<KTMatrixControllerAssoc>::adopt(KTNewObject<KTMatrixControllerAssoc>());
    radioAssociation->setObject(controller.get());
    // The same key as the pop-up's, so a count written through one control has to show in the
    // other.
    radioAssociation->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("count"), group.get());
    KTAssociation* associations[] = {popUpAssociation.get(), comboAssociation.get(), radioAssociation.get()};
    for (KTAssociation* association : associations)
        association->establishConnection();
    group->updateAssociations();

    // 20 columns of 16 x 16 cells spaced by 4: 25 rows for 500 icons.
    KTRef<KTIconsView> icons = KTRef<KTIconsView>::adopt(KTNewObject<KTIconsView>());
    // Twenty cells and nineteen gaps take 20 * 16 + 19 * 4 = 396 of the 404 width; a twenty-first
    // cell would need 416. The 25 rows take 25 * 16 + 24 * 4 = 496 of the 504 height.
    icons->setFrame(KTMakeRect(0, 40, 404, 504));
    icons->setMinCellSize(KTMakeSize(16, 16));
    KTImage* red = solidIcon(255, 0, 0);
    KTImage* blue = solidIcon(0, 0, 255);
    for (int i = 0; i < 500; ++i)
        icons->addItem(KTIconsViewItem::createWithTitleAndImage(nullptr, i % 2 ? blue : red));
    window->addView(icons.get());
    ASSERT_EQ(icons->getColumnCount(), 20);
    ASSERT_EQ(icons->getCellSize().width, 16);

    GdkWindow* area = showAndDrawWindow(display.loop.get(), window.get());
    ASSERT_NE(area, nullptr);
    EXPECT_STREQ(comboBox->getStringValue()->getCString(), "second");
    EXPECT_EQ(comboBox->getItemCount(), 3);

    popUp->setSelectedIndex(2);
    // Sending the action is what carries the new index to the association. No update is requested
    // afterwards, so the radio group has to follow from the write itself.
    popUp->sendAction();
    EXPECT_EQ(items[1]->_count, 2);
    EXPECT_EQ(controller->getIntValue(), 2) << "the radio group follows the model";

    // Even indexes are red and odd ones blue. Index 21 is row 1, column 1; 240 is row 12, column
    // 0; 499 is the last cell, row 24, column 19. A cell drawn one column off would show the other
    // colour.
    struct Probe {
        int index;
        Rgb colour;
    } probes[] = {{0, {255, 0, 0}}, {1, {0, 0, 255}}, {21, {0, 0, 255}}, {240, {255, 0, 0}}, {499, {0, 0, 255}}};
    for (const Probe& probe : probes) {
        const _KTRect cell = icons->getCellRectAtIndex(probe.index);
        // The cell rectangle is relative to the icons view, which sits at x = 0, y = 40 in the
        // window; adding 8 reaches the middle of a 16-pixel cell.
        const Rgb colour = readPixel(area, int(cell.x + 8), int(40 + cell.y + 8));
        EXPECT_EQ(colour, probe.colour) << "icon " << probe.index;
    }

    for (KTAssociation* association : associations) {
        association->breakConnection();
        association->unbind();
    }
    group->responderHierarchyWillBeReleased();
    // The controller was never added to the window as a view, so it is told separately, as the
    // group is.
    controller->responderHierarchyWillBeReleased();
    window->close();
}
