// KTPopUpButtonAssoc: lets the user choose a value with a pop-up button, in
// one of three ways decided by the bindings:
//   "titles" bound: the item whose title is the model's title is selected,
//     and a choice writes the chosen title;
//   "value" and "objects" bound: the pop-up lists the objects of "objects"
//     (the key path names the list and, after its first to-many
//     relationship, each object's title) behind a blank item that stands
//     for no object, selects the value by identity and writes the chosen
//     object;
//   "value" alone: the value is the selected index.
//
//     association->setObject(bankPopUp);
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("soundBank"), programs);
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("objects"), KTSTR("library.banks.name"), programs);
//     association->establishConnection();
//
// KTPopUpButtonSelectionAssoc is the variant for a list hanging off the
// selected object (such as a find row's supported operators): from the one
// "objects" key path it works out the part that names the list and the part
// that names each item's title, reloads the items on every update (unless
// told to load them once) and selects the bound object by equality.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Bindings/KTAssociation.h"

class KTPopUpButton;

class KTPopUpButtonAssoc : public KTAssociation {
    KT_DECLARE_CLASS(KTPopUpButtonAssoc)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // "popUpButtonChanged": the choice into the model.
    void handleAction(KTAction* action) override;

    // "PopUpButton".
    KTString* getName() override;
    // Pop-up buttons.
    bool isValidForObject(KTObject* object) override;
    // "value", "objects", "titles".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    // Becomes the pop-up's responder with the action "popUpButtonChanged".
    void establishConnection() override;
    void breakConnection() override;
    // Items, selection and enabled state from the model; a nested call
    // while one runs returns at once.
    void subjectChanged() override;

    // Whether the objects offer a blank first item for no object: true.
    virtual bool isNullAllowed();
    // The blank item's title: a single space.
    virtual KTString* getTitleForNullValue();

    KTPopUpButton* getPopUpButton() const;
    // The objects the items after the blank one stand for, from the last rebuild.
    KTList* getItemObjects() const { return _itemObjects; }

protected:
    void setItemObjects(KTList* objects);

private:
    void rebuildObjectItems(bool& enabled);
    void logValueNotListed(KTObject* value, KTList* list);

    KTList* _itemObjects = nullptr;
    bool _isUpdating = false;
};

class KTPopUpButtonSelectionAssoc : public KTPopUpButtonAssoc {
    KT_DECLARE_CLASS(KTPopUpButtonSelectionAssoc)
public:
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // A choice writes the object at the chosen index; without "value" bound
    // the action is swallowed.
    void handleAction(KTAction* action) override;

    // "Selection".
    KTString* getName() override;
    // "value", "objects".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    // Also empties the pop-up.
    void establishConnection() override;
    void breakConnection() override;
    void subjectChanged() override;

    // One item per object of getObjects, titled by its value at the title key.
    virtual void loadItems();
    // The list at the objects key of the selected object, or the displayed
    // objects without an objects key; nil without an "objects" group.
    virtual KTList* getObjects();
    virtual void setObjectsKey(KTString* key);
    virtual void setTitleKey(KTString* key);
    // Splits the "objects" key path at the shortest prefix that names a list.
    virtual void establishKeys();
    virtual void setShouldLoadItemsOnSubjectChanged(bool flag);

    KTString* getObjectsKey() const { return _objectsKey; }
    KTString* getTitleKey() const { return _titleKey; }
    bool shouldLoadItemsOnSubjectChanged() const { return _shouldLoadItemsOnSubjectChanged; }

private:
    KTString* _objectsKey = nullptr;
    KTString* _titleKey = nullptr;
    bool _shouldLoadItemsOnSubjectChanged = true;
    bool _itemsLoaded = false;
};

KTObject* _KTNew_KTPopUpButtonAssoc();
KTObject* _KTNew_KTPopUpButtonSelectionAssoc();
