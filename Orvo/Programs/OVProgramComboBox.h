// OVProgramComboBox: the combo box of the instrument panel whose menu offers
// default programs: the sound banks, and in them their folders, as nested
// submenus. Choosing a folder without subfolders sends "chooseDefaultProgram"
// with the folder under "path" in the menu item's user info; the action goes
// up the responder chain to the panel's controller.
//
//     KTMenu* menu = comboBox->getDefaultProgramMenu();   // one bank: its folders directly
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Controls/KTComboBox.h"

class KTMenu;
class KTMenuItem;

class OVProgramComboBox : public KTComboBox {
    KT_DECLARE_CLASS(OVProgramComboBox)
public:
    KTMenu* createMenu() override;
    // A new autoreleased menu of the loaded banks; with one bank, that bank's submenu.
    KTMenu* getDefaultProgramMenu();
    // Fills the item for a bank or a folder (recursively); anything else
    // leaves it as it is.
    void setupDefaultProgramMenu(KTMenuItem* item, KTObject* object);
};

KTObject* _KTNew_OVProgramComboBox();
