// The default-program menu: banks and their folders.
#include "Orvo/Programs/OVProgramComboBox.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Soundbanks/OVSoundbank.h"

// Builds the default-program menu by walking from the loaded banks down through their folders.
// getDefaultProgramMenu makes one item per loaded bank, and setupDefaultProgramMenu fills that
// item, calling itself for each subfolder. The depth of the menu thus follows the depth of the
// folders, and plain files never appear in it.
KT_IMPLEMENT_CLASS(OVProgramComboBox, KTComboBox)

KTMenu* OVProgramComboBox::createMenu() { return getDefaultProgramMenu(); }

KTMenu* OVProgramComboBox::getDefaultProgramMenu()
{
    KTMenu* menu = KTNewObject<KTMenu>();
    menu->autorelease();
    auto* application = KTCast<OVApplication>(KTApplication::getApplication());
    KTList* banks = application ? application->getSoundbanks() : nullptr;
    for (int i = 0; banks && i < banks->getCount(); ++i) {
        auto* bank = KTCast<OVSoundbank>(banks->getObjectAtIndex(i));
        // isLoaded opens the bank's archive if it is not open yet, so building the menu may read
        // from disk.
        if (!bank || !bank->isLoaded())
            continue;
        KTRef<KTMenuItem> item = KTRef<KTMenuItem>::adopt(KTNewObject<KTMenuItem>());
        setupDefaultProgramMenu(item.get(), bank);
        menu->addItem(item.get());
    }
    // A single bank shows its folders at the top.
    if (menu->getItemCount() == 1)
        return menu->getItemAtIndex(0)->getSubmenu();
    // Reached with two or more loaded banks, and with none, when the menu is empty. Banks that are
    // not loaded do not count.
    return menu;
}

void OVProgramComboBox::setupDefaultProgramMenu(KTMenuItem* item, KTObject* object)
{
    KTList* candidates = nullptr;
    if (auto* bank = KTCast<OVSoundbank>(object)) {
        KTFileArchive* archive = bank->getFileArchive();
        if (!archive)
            return;
        item->setTitle(bank->getTitle());
        candidates = archive->getRootFilePath()->getDirectoryContent();
    } else if (auto* folder = KTCast<KTFilePath>(object); folder && folder->isDirectory()) {
        item->setTitle(folder->getLastPathComponent());
        candidates = folder->getDirectoryContent();
    } else {
        return;
    }
    KTMenu* submenu = nullptr;
    for (int i = 0; candidates && i < candidates->getCount(); ++i) {
        auto* candidate = KTCast<KTFilePath>(candidates->getObjectAtIndex(i));
        if (!candidate || !candidate->isDirectory())
            continue;
        // Made only at the first subfolder, so that a null submenu after the loop means there was
        // none. The item holds the submenu once made goes out of scope.
        if (!submenu) {
            KTRef<KTMenu> made = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
            item->setSubmenu(made.get());
            submenu = made.get();
        }
        KTRef<KTMenuItem> child = KTRef<KTMenuItem>::adopt(KTNewObject<KTMenuItem>());
        setupDefaultProgramMenu(child.get(), candidate);
        submenu->addItem(child.get());
    }
    if (submenu)
        return;
    // Only an item without a submenu gets the action. The object stored is the one this call was
    // given.
    item->getUserInfo()->setObjectForKey(object, KTSTR("path"));
    item->setActionName(KTSTR("chooseDefaultProgram"));
    item->setResponder(this);
}
