// KTDisplayGroup: the controller between a list of model objects and the
// user-interface objects bound to it. It holds the objects (set by code or
// fetched from an object provider), derives the displayed objects through a
// filter qualifier and sort orderings, keeps a selection, and refreshes every
// association registered with it whenever objects, order, selection or
// values change. Values are read and written by key path for one displayed
// row, for the selected object or for all selected objects, asking the
// delegate and the editing context first.
//
//     KTDisplayGroup* group = KTNewObject<KTDisplayGroup>();
//     group->setObjectClassDescription(itemDescription);
//     group->setObjects(items);                 // the first item is selected
//     group->takeValueForKeyAtSelectedIndex(title, KTSTR("title"));
//
// Every list the group keeps is its own copy. A selection change is announced
// by "KTDisplayGroupDidChangeSelectionNotification" (sender the group), queued
// until idle and coalesced, so several changes within one event give one.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Responders/KTResponder.h"

class KTAssociation;
class KTClassDescription;
class KTDisplayGroup;
class KTDocument;
class KTEditingContext;
class KTMasterDetailAssoc;
class KTObjectProvider;
class KTPasteboard;
class KTQualifier;
class KTView;

// What a group's delegate may watch and steer. A delegate object derives from
// KTObject (or a subclass) and from this interface; every operation has a
// neutral default.
class KTDisplayGroupDelegate {
public:
    virtual ~KTDisplayGroupDelegate() = default;

    virtual KTObject* displayGroupWillAddObject(KTDisplayGroup* group, KTObject* object);
    virtual void displayGroupDidAddObject(KTDisplayGroup* group, KTObject* object);
    // False cancels the removal.
    virtual bool displayGroupWillRemoveObjects(KTDisplayGroup* group, KTList* objects);
    virtual void displayGroupDidRemoveObjects(KTDisplayGroup* group, KTList* objects);
    // A value that is not nil replaces the object's own.
    virtual KTObject* displayGroupWillGetValueForKey(KTDisplayGroup* group, KTObject* object, KTString* key);
    // True means the delegate wrote the value itself.
    virtual bool displayGroupWillTakeValueForKey(KTDisplayGroup* group, KTObject* object, KTString* keyPath, KTObject* value);
    virtual void displayGroupDidTakeValueForKey(KTDisplayGroup* group, KTObject* object, KTString* keyPath, KTObject* value);
    // True means the delegate performed the selector itself.
    virtual bool displayGroupWillMakeObjectPerformSelector(KTDisplayGroup* group, KTObject* object, KTString* selector);
    virtual bool displayGroupWillValidateValueForKey(KTDisplayGroup* group, KTObject* object, KTString* key, KTObject* value, KTDictionary** errors);
    virtual bool displayGroupWillValidateObject(KTDisplayGroup* group, KTObject* object, KTDictionary** errors);
    // The answer replaces the common value of a multiple selection.
    virtual KTObject* displayGroupWillReturnValueForMultipleSelection(KTDisplayGroup* group, KTList* selectedObjects,
        KTString* key, KTList* values, KTObject* commonValue);
    virtual void displayGroupDidUpdateAssociation(KTDisplayGroup* group);
    virtual void displayGroupDidUpdateAssociationsForKey(KTDisplayGroup* group, KTString* keyPath);
    // The answer is the list the displayed objects are sorted by.
    virtual KTList* displayGroupWillSortDisplayedObjectsWithSortOrderings(KTDisplayGroup* group, KTList* orderings);
    virtual bool isDisplayGroupAllowedToShowValueOfObjectForKey(KTDisplayGroup* group, KTObject* object, KTString* key);
    virtual bool isDisplayGroupAllowedToEditValueOfObjectForKey(KTDisplayGroup* group, KTObject* object, KTString* key);
    virtual bool isDisplayGroupAllowedToEditObject(KTDisplayGroup* group, KTObject* object);
    virtual bool isDisplayGroupAllowedToDeleteObject(KTDisplayGroup* group, KTObject* object);
    virtual bool isDisplayGroupAllowedToCreateObjectOfClass(KTDisplayGroup* group, KTClassDescription* description);
    virtual bool isDisplayGroupAllowedToMakeObjectPerformSelector(KTDisplayGroup* group, KTObject* object, KTString* selector);
    // A colour identifier that is not nil replaces the object's own.
    virtual KTString* displayGroupWillGetColorIdentifierForKey(KTDisplayGroup* group, KTObject* object, KTString* key, int colorContext);
    virtual bool displayGroupWillUpdateDraging(KTDisplayGroup* group, KTPasteboard* pasteboard, int row, KTView* tableView);
    // True means the delegate took the drop.
    virtual bool displayGroupWillPerformDragging(KTDisplayGroup* group, KTPasteboard* pasteboard, int row, KTView* tableView);
    virtual void displayGroupDidReorderByMovingObjectsToIndex(KTDisplayGroup* group, KTList* objects, int index);
    virtual void displayGroupDidChangeDisplayedObjects(KTDisplayGroup* group);
    virtual void displayGroupDidChangeSelection(KTDisplayGroup* group);
};

class KTDisplayGroup : public KTResponder {
    KT_DECLARE_CLASS(KTDisplayGroup)
public:
    void initObject() override;
    void releaseObjects() override;
    // "DisplayGroup (<class name>)", or KTObject's description without a class.
    KTString* getObjectDescription() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    // Schedules the first fetch of an autofetching group and warns when such
    // a group does not refetch on revert.
    void awakeAfterUsingCoder(KTCoder* coder) override;
    void handleNotification(KTNotification* notification) override;
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;
    void responderHierarchyWillBeReleased() override;

    //==============================================================================
    // Operations the group adds

    // "KTAdd" and "KTRemove".
    virtual KTList* getValidActionNames();
    virtual void documentWillRevert(KTDocument* document);
    virtual void documentDidRevert(KTDocument* document);

    //==============================================================================
    // Objects and what is displayed of them

    // A copy of list becomes the objects (nil: empty); the displayed objects
    // follow through the filter qualifier and the sort orderings.
    void setObjects(KTList* list);
    KTList* getObjects() const { return _objects; }
    void setObject(KTObject* object);
    // The only object, else nil.
    KTObject* getObject();
    KTList* getDisplayedObjects();
    void setDisplayedObjects(KTList* list);
    void updateDisplayedObjects();
    void setFilterQualifier(KTQualifier* qualifier);
    KTQualifier* getFilterQualifier() const { return _filterQualifier; }
    // Stored and archived; filters nothing by itself.
    void setDisplayQualifier(KTQualifier* qualifier);
    KTQualifier* getDisplayQualifier() const { return _displayQualifier; }
    void setFetchQualifier(KTQualifier* qualifier);
    KTQualifier* getFetchQualifier() const { return _fetchQualifier; }
    // Stores only: the caller sorts (orderDisplayedObjects) and refreshes
    // (orderDidChange).
    void setSortOrderings(KTList* orderings);
    KTList* getSortOrderings() const { return _sortOrderings; }
    void orderDisplayedObjects();
    void orderDidChange();
    void setObjectClassDescription(KTClassDescription* description);
    KTClassDescription* getObjectClassDescription() const { return _objectClassDescripton; }

    //==============================================================================
    // Selection

    KTList* getSelectedObjects() override;
    void setSelectedObjects(KTList* list);
    void setSelectedObject(KTObject* object);
    // The only selected object, else nil.
    KTObject* getSelectedObject() override;
    // The displayed position of the only selected object; -1 when there is
    // not exactly one or it is not displayed.
    int getSelectedIndex();
    bool hasSelection();
    bool hasMultipleSelection();
    void selectAllObjects();
    void updateSelection();
    void selectionDidChange();
    void setAutoselectObjects(bool flag) { _autoselectObjects = flag; }
    bool autoselectsObjects() const { return _autoselectObjects; }
    void setAutoselectNewObjects(bool flag) { _autoselectNewObjects = flag; }
    bool autoselectsNewObjects() const { return _autoselectNewObjects; }
    void setEmptySelectionAllowed(bool flag) { _emtpySelectionAllowed = flag; }
    bool isEmptySelectionAllowed() const { return _emtpySelectionAllowed; }

    //==============================================================================
    // Fetching and the model context

    // Not retained.
    void setFetchHandler(KTObjectProvider* handler) { _fetchHandler = handler; }
    // The own handler, else the own editing context, else the class default.
    KTObjectProvider* getFetchHandler();
    // Retained while set. The program installs none (its groups fetch through
    // their own handler or editing context): a seam for tests.
    static void setDefaultFetchHandler(KTObjectProvider* handler);
    static KTObjectProvider* getDefaultFetchHandler();
    void setAutofetchEnabled(bool flag) { _autofetchEnabled = flag; }
    bool autofetchEnabled() const { return _autofetchEnabled; }
    void performFetch();
    // True when a fetch waits for the next read of the displayed objects.
    bool needsFetch() const { return _needsFetch; }
    void setEditingContext(KTEditingContext* context);
    // The own context, else the current one.
    KTEditingContext* getEditingContext();
    KTEditingContext* getOwnEditingContext() const { return _editingContext; }
    void setRecommendedKeysForAttributeFaulting(KTList* keys);
    KTList* getRecommendedKeysForAttributeFaulting() const { return _recommendedKeysForAttributeFaulting; }
    bool isAttributeFaultingEnabled() const { return _recommendedKeysForAttributeFaulting != nullptr; }
    // Announced to the editing context first, so that the designer can undo it.
    void _editAttributeFaultingEnabled(bool flag);
    void setRevertsObjectsByKeepingGlobalIDs(bool flag) { _revertsObjectsByKeepingGlobalIDs = flag; }
    bool revertsObjectsByKeepingGlobalIDs() const { return _revertsObjectsByKeepingGlobalIDs; }
    // A group that shows the root objects of a window of the named
    // definition should keep their ids on revert; logs a warning when not.
    void warnIfRootWithoutKeptGlobalIDs(KTString* uiName);
    void setRevertsObjectsByRefetching(bool flag) { _revertsObjectsByRefetching = flag; }
    bool revertsObjectsByRefetching() const { return _revertsObjectsByRefetching; }
    // Not retained; switches both revert strategies off.
    void setMasterDetailAssociation(KTMasterDetailAssoc* association);
    KTMasterDetailAssoc* getMasterDetailAssociation() const { return _masterDetailAssociation; }
    void setNewObjectFirstResponder(KTView* view);
    KTView* getNewObjectFirstResponder() const { return _newObjectFirstResponder; }

    //==============================================================================
    // Associations and refreshing

    // One entry per binding that names this group.
    void _addAssociation(KTAssociation* association);
    // Removes one entry when the list holds the association.
    void _removeAssociation(KTAssociation* association);
    void _removeAllAssociations();
    KTList* getAssociations() const { return _associations; }
    // Every established association in list order, then the delegate.
    void updateAssociations();
    // The established associations that need the key path.
    void updateAssociationsForKey(KTString* keyPath);
    // A refresh for keyPath, or a full one without; the object is not asked.
    void objectDidChange(KTObject* object, KTString* keyPath);

    //==============================================================================
    // Delegate: the KTObject side is retained; an object that is not a
    // KTDisplayGroupDelegate is kept but never asked.

    void setDelegate(KTObject* delegate);
    KTObject* getDelegateObject() const { return _delegate; }
    KTDisplayGroupDelegate* getDelegate() const;

    //==============================================================================
    // Values. A position is an index into the displayed objects; reads and
    // writes at a position outside them give nil or write nothing.

    KTObject* getValueOfObjectForKey(KTObject* object, KTString* keyPath);
    KTObject* getValueOfObjectForKey(KTObject* object, KTString* keyPath, KTList* keys);
    KTObject* getValueForKeyAtIndex(KTString* keyPath, int position);
    KTObject* getValueForKeyAtSelectedIndex(KTString* keyPath);
    // The value all selected objects share, else nil; the delegate may answer
    // in its place.
    KTObject* getValueForKeyAtMultipleSelection(KTString* keyPath);
    // Writes through the last component of keyPath; a value equal to the
    // current one writes, refreshes and announces nothing.
    void takeValueForObjectForKey(KTObject* value, KTObject* object, KTString* keyPath);
    void takeValueForKeyAtIndex(KTObject* value, KTString* keyPath, int position);
    void takeValueForKeyAtSelectedIndex(KTObject* value, KTString* keyPath);
    void takeValueForKeyAtMultipleSelection(KTObject* value, KTString* keyPath);
    // "KTDisplayGroupDidSetValueForKeyNotification" at once after each write.
    void setShouldPostDidSetValueNotification(bool flag) { _shouldPostDidSetValueNotification = flag; }
    bool shouldPostDidSetValueNotification() const { return _shouldPostDidSetValueNotification; }
    void willEditObject(KTObject* object);
    // The colour identifier for showing the key's value: the delegate's when it
    // names one, else the object's answer to "getColorIdentifierForKey" by
    // name; nil for none and at an invalid position.
    KTString* getColorIdentifierOfObjectForKey(KTObject* object, KTString* key, int colorContext);
    KTString* getColorIdentifierForKeyAtIndex(KTString* key, int position, int colorContext);

    //==============================================================================
    // Validation

    bool validateValueForObjectForKey(KTObject* value, KTObject* object, KTString* key, KTDictionary** errors);
    // False at a position outside the displayed objects.
    bool validateValueForKeyAtIndex(KTObject* value, KTString* key, int position, KTDictionary** errors);
    bool validateValueForKeyAtSelectedIndex(KTObject* value, KTString* key, KTDictionary** errors);
    bool validateObject(KTObject* object, KTDictionary** errors);

    //==============================================================================
    // Permissions: the delegate first (a refusal wins), then the editing context.

    bool isAllowedToShowValueOfObjectForKey(KTObject* object, KTString* keyPath);
    bool isAllowedToShowValueForKeyAtIndex(KTString* keyPath, int position);
    bool isAllowedToShowValueForKeyAtSelectedIndex(KTString* keyPath);
    bool isAllowedToEditValueOfObjectForKey(KTObject* object, KTString* keyPath);
    bool isAllowedToEditValueForKeyAtIndex(KTString* keyPath, int position);
    bool isAllowedToEditValueForKeyAtSelectedIndex(KTString* keyPath);
    bool isAllowedToDeleteObject(KTObject* object);
    bool isAllowedToDeleteObjectAtIndex(int position);
    bool isAllowedToDeleteSelectedObjects();
    bool isAllowedToCreateObjectOfClass(KTClassDescription* description);
    bool isAllowedToMakeObjectPerformSelector(KTObject* object, KTString* selector);
    bool isAllowedToMakeObjectPerformSelectorAtIndex(KTString* selector, KTString* keyPath, int position);
    bool isAllowedToMakeObjectPerformSelectorAtSelectedIndex(KTString* selector, KTString* keyPath);
    bool isAllowedToMakeObjectPerformSelectorAtMultipleSelection(KTString* selector, KTString* keyPath);

    //==============================================================================
    // Performing model methods by name (no arguments, no result)

    void makeObjectPerformSelector(KTObject* object, KTString* selector);
    // The displayed object, or, when keyPath ends in a relationship, the
    // related objects (to-many) or the object and the related one (to-one).
    KTList* getMakePerformSelectorObjectsAtIndex(KTString* keyPath, int position);
    void makeObjectPerformSelectorAtIndex(KTString* selector, KTString* keyPath, int position);
    void makeObjectPerformSelectorAtSelectedIndex(KTString* selector, KTString* keyPath);
    void makeObjectPerformSelectorAtMultipleSelection(KTString* selector, KTString* keyPath);

    //==============================================================================
    // Adding, removing and reordering

    void setAddingObjectsEnabled(bool flag) { _isAddingObjectsEnabled = flag; }
    bool isAddingObjectsEnabled() const { return _isAddingObjectsEnabled; }
    void setRemovingObjectsEnabled(bool flag) { _isRemovingObjectsEnabled = flag; }
    bool isRemovingObjectsEnabled() const { return _isRemovingObjectsEnabled; }
    // A new object of the class description, added.
    void performAdd();
    void performAdd(KTObject* object);
    void performInsertAtIndex(KTObject* object, int index);
    void performRemove();
    // Selects the displayed object before the first removed one.
    void performRemove(KTList* objects);
    void reorderByMovingObjectsToIndex(KTList* objects, int index);

    //==============================================================================
    // Navigation and actions: "KTAdd", "KTRemove", "KTSelectNextAction",
    // "KTSelectPreviousAction".

    void selectNextObject();
    void selectPreviousObject();
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;

    //==============================================================================
    // In-place editing

    bool canEditValueForKey(KTString* keyPath);
    void startEditingForKey(KTString* keyPath, KTList* objects);

    //==============================================================================
    // Association queries (new lists)

    KTList* getAssociationsForAspectAndKey(KTString* aspect, KTString* key);
    KTList* getAssociationsForClassname(KTString* classname);
    KTList* getAssociationsForObject(KTObject* object);
    void breakAssociationConnectionsForObject(KTObject* object);
    void removeAssociationsForObject(KTObject* object);

    static void setUpClassDescription(KTClassDescription* d);

private:
    // Clears a due fetch and runs it.
    void fetchIfNeeded();
    // The position of object in the displayed objects (equality), -1 when absent.
    int positionOfObject(KTObject* object);
    bool isValidPosition(int position) const;
    // The one selected object's position, -1 unless exactly one is selected
    // and displayed; no fetch.
    int singleSelectedPosition();
    KTEditingContext* getCurrentOrOwnEditingContext();
    void stopObserving();

    KTList* _objects = nullptr;
    KTList* _displayedObjects = nullptr;
    KTList* _selectedObjects = nullptr;
    KTList* _associations = nullptr;
    KTClassDescription* _objectClassDescripton = nullptr;
    bool _emtpySelectionAllowed = false;
    bool _autoselectNewObjects = true;
    bool _autoselectObjects = true;
    KTObject* _delegate = nullptr;
    KTQualifier* _displayQualifier = nullptr;
    KTQualifier* _fetchQualifier = nullptr;
    KTQualifier* _filterQualifier = nullptr;
    bool _shouldPostDidSetValueNotification = false;
    KTEditingContext* _editingContext = nullptr;
    KTList* _sortOrderings = nullptr;
    bool _autofetchEnabled = false;
    KTObjectProvider* _fetchHandler = nullptr;
    bool _needsFetch = false;
    KTMasterDetailAssoc* _masterDetailAssociation = nullptr;
    KTView* _newObjectFirstResponder = nullptr;
    bool _didChangeSelection = false;
    KTList* _recommendedKeysForAttributeFaulting = nullptr;
    bool _isAddingObjectsEnabled = true;
    bool _isRemovingObjectsEnabled = true;
    bool _revertsObjectsByKeepingGlobalIDs = false;
    bool _revertsObjectsByRefetching = false;
    KTList* _keptGlobalIDs = nullptr;
};

KTObject* _KTNew_KTDisplayGroup();
