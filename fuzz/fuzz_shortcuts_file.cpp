// Shortcuts files as the shortcut handler imports them: arbitrary bytes read
// as a file. The read answers false and leaves the table as it was, or takes
// a table of key events whose look-ups and menu updates never fail. Nothing
// crashes or ends the process.
#include "FuzzSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTShortCutHandler.h"

#include <cstdlib>

ZEPHRA_FUZZ_TARGET(fuzz_shortcuts_file)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTFilePath* path = fuzzWriteScratchFile(data, size);
    if (!path)
        return 0;
    KTShortCutHandler* handler = KTNewObject<KTShortCutHandler>();
    KTCatchException([&] {
        KTDictionary* before = KTDictionary::createWithDictionary(handler->getUserTable());
        if (!handler->readFromFileAtPath(path)) {
            // A refused file changes nothing.
            if (!handler->getUserTable()->isEqualTo(before))
                std::abort();
            return;
        }
        KTList* keys = handler->getUserTable()->getAllKeys();
        KTMenu* menu = KTNewObject<KTMenu>();
        for (int i = 0; i < keys->getCount(); ++i) {
            auto* key = static_cast<KTEvent*>(keys->getObjectAtIndex(i));
            key->getKeyDescription();
            if (KTString* action = handler->getActionNameForKeyDown(key)) {
                menu->addMenuItem(action, action);
                handler->getKeyDownEventForActionName(action);
            }
        }
        handler->updateMenu(menu);
        menu->release();
    });
    handler->release();
    return 0;
}
