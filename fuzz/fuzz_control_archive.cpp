// Control archives from arbitrary bytes (controls, sliders, scrollers,
// buttons, pull-down and pop-up buttons, box views, labels, text fields with
// their stepper arrows and combo boxes saved in documents and interface
// files): the read answers nil or a view whose values, positions,
// geometry, titles and sizes are then asked for without crashing, and which
// is taken apart. Objects' own coding may raise; that is caught.
#include "FuzzSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTComboBox.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Controls/KTRadioButton.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Text/KTTextFieldArrows.h"
#include "KTUserInterface/Views/KTBoxView.h"

#include <cmath>

// The decoded root goes on only if it is a view, and is then offered to one cast after another.
// The blocks are not exclusive: an object that belongs to several of the classes runs through each
// matching block in order, and sees the changes made by the earlier ones. A single catch spans all
// blocks, so the first raise skips the rest and goes straight to the teardown, which has a catch
// of its own.
ZEPHRA_FUZZ_TARGET(fuzz_control_archive)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    // Named here so that the classes are linked and registered.
    KTControl::getClassDescriptionOfClass();
    KTSlider::getClassDescriptionOfClass();
    KTScroller::getClassDescriptionOfClass();
    KTButton::getClassDescriptionOfClass();
    KTSwitchButton::getClassDescriptionOfClass();
    KTRadioButton::getClassDescriptionOfClass();
    KTPopUpButton::getClassDescriptionOfClass();
    KTPullDownButton::getClassDescriptionOfClass();
    KTBoxView::getClassDescriptionOfClass();
    KTMenu::getClassDescriptionOfClass();
    KTMenuItem::getClassDescriptionOfClass();
    KTLabel::getClassDescriptionOfClass();
    KTTextField::getClassDescriptionOfClass();
    KTTextFieldArrows::getClassDescriptionOfClass();
    KTComboBox::getClassDescriptionOfClass();
    KTComboBoxItem::getClassDescriptionOfClass();
    // The list covers what a control may contain as well as the control itself, so a KTString or
    // KTList can also come back as root; the cast to KTView turns those away.
    KTObject* root = fuzzDecodeArchive(data, size,
        KTList::createWithObjects(KTSTR("KTView"), KTSTR("KTList"), KTSTR("KTString"), KTSTR("KTControl"), KTSTR("KTSlider"),
            KTSTR("KTScroller"), KTSTR("KTButton"), KTSTR("KTSwitchButton"), KTSTR("KTRadioButton"), KTSTR("KTPopUpButton"),
            KTSTR("KTPullDownButton"), KTSTR("KTBoxView"), KTSTR("KTMenu"), KTSTR("KTMenuItem"), KTSTR("KTLabel"), KTSTR("KTTextField"),
            KTSTR("KTTextFieldArrows"), KTSTR("KTComboBox"), KTSTR("KTComboBoxItem"), nullptr));
    KTView* view = KTCast<KTView>(root);
    if (!view)
        return 0;
    KTCatchException([&] {
        if (KTControl* control = KTCast<KTControl>(view)) {
            control->getObjectDescription();
            control->getObjectValue();
        }
        if (KTSlider* slider = KTCast<KTSlider>(view)) {
            // Doubling can push the value past the slider's range: 60 in a range that ends at 100
            // asks for 120.
            slider->setFloatValue(slider->getFloatValue() * 2);
            const float position = slider->getNormalizedFloatValue();
            // NaN is accepted as a position only when the value itself is NaN. With value, minimum
            // and maximum all 5, a plain (value - minimum) / (maximum - minimum) would be 0 / 0
            // and stop here. The trap ends the process and is no exception, so the surrounding
            // catch does not swallow it.
            if (std::isnan(position) && !std::isnan(slider->getFloatValue()))
                __builtin_trap();
            slider->getKnobRect();
            slider->getContentRect();
            // Set last, so that the rectangles above are computed for the doubled value and not
            // for the middle position.
            slider->setNormalizedFloatValue(0.5f);
        }
        if (KTScroller* scroller = KTCast<KTScroller>(view)) {
            scroller->_isUsable();
            scroller->getIncreaseArrowRect();
            scroller->getNormalizedClickIncrement();
        }
        if (KTPopUpButton* popUp = KTCast<KTPopUpButton>(view)) {
            popUp->getItemCount();
            // The index the archive led to is passed back through the setter, whatever it is.
            popUp->setSelectedIndex(popUp->getSelectedIndex());
            popUp->getSizeToFit();
            popUp->getSizeToFitCurrentContent();
            // Added after the size queries, which therefore measure the decoded items alone.
            popUp->addItemWithTitle(KTSTR("Added"));
        }
        if (KTButton* button = KTCast<KTButton>(view)) {
            button->getShownImage();
            button->getDrawnControlType();
            // Toggled only after the image and control type were asked for, so both answer for the
            // state before the change.
            button->toggleValue();
        }
        if (KTLabel* label = KTCast<KTLabel>(view)) {
            label->getSizeToFitCurrentContent();
            label->setObjectValue(label->getTitle());
        }
        if (KTComboBox* combo = KTCast<KTComboBox>(view)) {
            combo->getItemTitles();
            combo->getSelectedItemIndex();
            combo->getSelectedItemIdentifiers();
            combo->setStringValue(combo->getTitle());
            combo->createMenu();
            // Three items give index 2, the last one; an empty combo box gives -1.
            combo->setSelectedItemIndex(combo->getItemCount() - 1);
        }
        if (KTTextFieldArrows* arrows = KTCast<KTTextFieldArrows>(view))
            arrows->isEnabled();
        if (KTTextField* field = KTCast<KTTextField>(view)) {
            field->getArrows();
            field->getObjectValue();
        }
        if (KTBoxView* box = KTCast<KTBoxView>(view)) {
            box->getContentRect();
            box->getDrawingFrame();
        }
        // Outside the casts, so a plain KTView, which matches none of the blocks above, is still
        // asked for its geometry.
        view->getDrawingFrame();
    });
    // Runs even when a block above raised, so a half-exercised view is still taken apart.
    KTCatchException([&] { view->responderHierarchyWillBeReleased(); });
    return 0;
}
