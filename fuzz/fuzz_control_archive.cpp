// Archives of buttons, pull-down and pop-up buttons and box views from
// arbitrary bytes (controls saved in documents and interface files): the read
// answers nil or objects that draw, answer their values, titles and sizes,
// and are taken apart without crashing. Objects' own coding may raise; that
// is caught.
#include "FuzzSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Controls/KTRadioButton.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Views/KTBoxView.h"

ZEPHRA_FUZZ_TARGET(fuzz_control_archive)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    // Named here so that the classes are linked and registered.
    KTButton::getClassDescriptionOfClass();
    KTSwitchButton::getClassDescriptionOfClass();
    KTRadioButton::getClassDescriptionOfClass();
    KTPopUpButton::getClassDescriptionOfClass();
    KTPullDownButton::getClassDescriptionOfClass();
    KTBoxView::getClassDescriptionOfClass();
    KTMenu::getClassDescriptionOfClass();
    KTMenuItem::getClassDescriptionOfClass();
    KTObject* root = fuzzDecodeArchive(data, size,
        KTList::createWithObjects(KTSTR("KTView"), KTSTR("KTList"), KTSTR("KTString"), KTSTR("KTButton"), KTSTR("KTSwitchButton"),
            KTSTR("KTRadioButton"), KTSTR("KTPopUpButton"), KTSTR("KTPullDownButton"), KTSTR("KTBoxView"), KTSTR("KTMenu"),
            KTSTR("KTMenuItem"), nullptr));
    KTView* view = KTCast<KTView>(root);
    if (!view)
        return 0;
    KTCatchException([&] {
        if (KTPopUpButton* popUp = KTCast<KTPopUpButton>(view)) {
            popUp->getItemCount();
            popUp->setSelectedIndex(popUp->getSelectedIndex());
            popUp->getSizeToFit();
            popUp->getSizeToFitCurrentContent();
            popUp->addItemWithTitle(KTSTR("Added"));
        }
        if (KTButton* button = KTCast<KTButton>(view)) {
            button->getObjectValue();
            button->getShownImage();
            button->getDrawnControlType();
            button->toggleValue();
        }
        if (KTBoxView* box = KTCast<KTBoxView>(view)) {
            box->getContentRect();
            box->getDrawingFrame();
        }
        view->getDrawingFrame();
    });
    KTCatchException([&] { view->responderHierarchyWillBeReleased(); });
    return 0;
}
