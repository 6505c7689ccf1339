// KTMenuItem: one item of a menu: a title, the name of the action it sends and
// a tag that callers use freely (the window an item stands for, an index).
// Menus, key equivalents and sending come with the menu classes; this is the
// part that actions read of the item that sent them.
//
//     KTMenuItem* item = KTMenuItem::createWithParameters(KTSTR("Save"), KTSTR("save"));
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTMenuItem : public KTObject {
    KT_DECLARE_CLASS(KTMenuItem)
public:
    void releaseObjects() override;

    static KTMenuItem* createWithParameters(KTString* title, KTString* actionName);

    // The title must be given.
    void setTitle(KTString* title);
    KTString* getTitle() const { return _title; }
    void setActionName(KTString* name);
    KTString* getActionName() const { return _actionName; }
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }

    static void setUpClassDescription(KTClassDescription* d);

private:
    bool _isEnabled = true;
    int32_t _tag = 0;
    KTString* _actionName = nullptr;
    KTString* _title = nullptr;
};

KTObject* _KTNew_KTMenuItem();
