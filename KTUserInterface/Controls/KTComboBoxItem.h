// KTComboBoxItem: one entry of a combo box: the title shown in its menu and
// field, the model object or key it stands for, whether it can be chosen, and
// keyboard shortcuts (kept and archived only).
//
//     KTRef<KTComboBoxItem> item = KTRef<KTComboBoxItem>::adopt(KTNewObject<KTComboBoxItem>());
//     item->setTitle(KTSTR("Grand Piano"));
//     item->setIdentifier(program);
//     programs->addItem(item.get());
//
// Archive: title, identifier (objects), enabled (bool), shortcuts (object).
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTList;

class KTComboBoxItem : public KTObject {
    KT_DECLARE_CLASS(KTComboBoxItem)
public:
    // Titled "", enabled, without identifier, with no shortcuts.
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    void encodeWithCoder(KTCoder* coder) override;
    // Slots of the wrong class read as the defaults.
    void initWithCoder(KTCoder* coder) override;
    // An identifier or shortcut list that leads back to the item, or to a
    // view (whose tree may hold the item's combo box), reads as absent: the
    // item would hold itself.
    void awakeAfterUsingCoder(KTCoder* coder) override;

    // Retained.
    void setTitle(KTString* title);
    KTString* getTitle() const { return _title; }
    // Retained.
    void setIdentifier(KTObject* identifier);
    KTObject* getIdentifier() const { return _identifier; }
    void setEnabled(bool flag) { _enabled = flag; }
    bool isEnabled() const { return _enabled; }
    // Retained.
    void setShortCuts(KTList* shortCuts);
    KTList* getShortCuts() const { return _shortCuts; }

private:
    KTString* _title = nullptr;
    KTObject* _identifier = nullptr;
    bool _enabled = false;
    KTList* _shortCuts = nullptr;
};

KTObject* _KTNew_KTComboBoxItem();
