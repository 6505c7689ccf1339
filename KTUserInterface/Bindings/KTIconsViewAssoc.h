// KTIconsViewAssoc: shows in an icons view, as one item over the whole
// view, the icon of the selected object of "displayGroup" or of the object
// that "value" reaches; the icon is the application's for the object's
// class. The user drags the selected objects out of the view, and drops one
// object of the right class on it to make it the bound value. The
// association is the view's delegate while it is connected.
//
//     association->setObject(bankIcon);
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("soundBank"), programs);
//     association->establishConnection();
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Bindings/KTAssociation.h"
#include "KTUserInterface/Views/KTIconsView.h"

class KTEditingContext;

class KTIconsViewAssoc : public KTAssociation, public KTIconsViewDelegate {
    KT_DECLARE_CLASS(KTIconsViewAssoc)
public:
    void initObject() override;
    void releaseObjects() override;
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;

    // "IconsViews".
    KTString* getName() override;
    // Icons views.
    bool isValidForObject(KTObject* object) override;
    // "displayGroup", "value", "values".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    // Makes the item shown and becomes the view's delegate.
    void establishConnection() override;
    void breakConnection() override;
    // The icon of the current value, or an empty view. Raises
    // "KTNotImplementedException" for no value while multiple selection is on.
    void subjectChanged() override;

    // The selected objects onto the drag pasteboard.
    bool iconsViewWillProvideItemAtIndex(KTIconsView* view, KTPasteboard* pasteboard, int index) override;
    // 4 while the pasteboard offers objects of the bound class, else 0.
    uint8_t iconsViewWillUpdateDraging(KTIconsView* view, KTPasteboard* pasteboard, int index) override;
    // Exactly one dropped object becomes the bound value.
    bool iconsViewWillPerformDragging(KTIconsView* view, KTPasteboard* pasteboard, int index) override;

    KTIconsView* getIconsView() const;
    // The group of "value", else of "values", else of "displayGroup".
    KTDisplayGroup* getDisplayGroup();
    KTEditingContext* getEditingContext();
    // The class at the end of the "value" key path, else the class of the
    // "displayGroup" group's objects.
    KTClassDescription* getObjectClassDescription();
    // The object whose icon the last update showed; not retained.
    KTObject* getCurrentValue() const { return _currentValue; }

private:
    KTIconsViewItem* _item = nullptr;
    KTObject* _currentValue = nullptr;
};

KTObject* _KTNew_KTIconsViewAssoc();
