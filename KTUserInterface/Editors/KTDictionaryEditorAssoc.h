// KTDictionaryEditorAssoc: feeds the dictionary editor's outline with tree
// items (one KTDictionaryEditorAssocItem per entry of a dictionary) and does
// its editing, dragging and dropping. Aspect "objects" is bound to the group
// whose selected object is the root dictionary, aspect "displayGroup" to a
// group that mirrors the outline's visible and selected items.
//
//     association->setObject(outline);
//     association->setController(editor);
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("objects"), nullptr, treeGroup);
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, selectionGroup);
//     association->establishConnection();
//
// A column's cells show an entry's name unless the column's identifier names
// a value key: an association's "value" key, or a non-empty string.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Bindings/KTAssociation.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Tables/KTOutlineView.h"

class KTDictionaryEditor;

// One entry of the tree: its key, its value and the dictionary that holds it.
class KTDictionaryEditorAssocItem : public KTObject {
    KT_DECLARE_CLASS(KTDictionaryEditorAssocItem)
public:
    void initObject() override;
    void releaseObjects() override;
    KTString* getObjectDescription() override;

    // An autoreleased item for dictionary[key].
    static KTDictionaryEditorAssocItem* createWithTitle(KTString* key, KTDictionary* dictionary);

    void setTitle(KTString* title);
    KTString* getTitle() const { return _title; }
    void setObject(KTObject* object);
    KTObject* getObject() const { return _object; }
    void setDictionary(KTDictionary* dictionary);
    KTDictionary* getDictionary() const { return _dictionary; }
    void setSubitems(KTList* items);
    KTList* getSubitems() const { return _subitems; }
    void setSubitemsDictionary(KTDictionary* dictionary);
    KTDictionary* getSubitemsDictionary() const { return _subitemsDictionary; }
    // The item among this item's subtree whose sub-items hold item; nil when none.
    KTDictionaryEditorAssocItem* getSuperItemForItem(KTDictionaryEditorAssocItem* item);
    // Whether item is this one or lies anywhere below it.
    bool subtreeContainsItem(KTDictionaryEditorAssocItem* item);

private:
    KTString* _title = nullptr;
    KTObject* _object = nullptr;
    KTDictionary* _dictionary = nullptr;
    KTList* _subitems = nullptr;
    KTDictionary* _subitemsDictionary = nullptr;
};

class KTDictionaryEditorAssoc : public KTAssociation,
                                public KTOutlineViewDelegate,
                                public KTOutlineViewDataSource,
                                public KTTableViewDelegate,
                                public KTPasteboardDataSource {
    KT_DECLARE_CLASS(KTDictionaryEditorAssoc)
public:
    void initObject() override;
    void releaseObjects() override;
    // "Dictionary Editor View".
    KTString* getName() override;
    // Outline views.
    bool isValidForObject(KTObject* object) override;
    // "displayGroup", "objects".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    void establishConnection() override;
    void breakConnection() override;
    KTResponder* getSuperresponder() override;
    void subjectChanged() override;
    // Cells are edited through the columns; the outline as a whole is not.
    bool canEdit() override { return false; }
    void startEditing() override {}
    void handleAction(KTAction* action) override;

    //==============================================================================
    // The tree

    virtual void updateMaintainedDisplayGroup(bool fromOutline);
    KTList* getSubitemsForOutlineViewItem(KTOutlineView* outline, KTObject* item) override;
    KTObject* getValueForOutlineViewItem(KTOutlineView* outline, KTObject* item, KTTableColumn* column) override;
    void setValueForOutlineViewItem(KTOutlineView* outline, KTObject* value, KTObject* item, KTTableColumn* column) override;
    void outlineViewDidExpandItem(KTOutlineView* outline, KTObject* item) override;
    void outlineViewDidCollapseItem(KTOutlineView* outline, KTObject* item) override;
    KTColor* getBackgroundColorForOutlineViewItem(KTOutlineView* outline, KTObject* item, KTTableColumn* column) override;
    KTColor* getTextColorForOutlineViewItem(KTOutlineView* outline, KTObject* item, KTTableColumn* column) override;

    //==============================================================================
    // Dragging

    bool tableViewWillProvideSelectedObjects(KTTableView* table, KTPasteboard* pasteboard) override;
    // 16 for dragged items, 1 for files, else 0.
    int tableViewWillUpdateDraging(KTTableView* table, KTPasteboard* pasteboard, int row) override;
    bool tableViewWillPerformDragging(KTTableView* table, KTPasteboard* pasteboard, int row) override;
    void writePasteboardDatasForTypeToDirectory(KTPasteboard* pasteboard, KTString* type, KTString* directory) override;

    //==============================================================================
    // Non-virtual operations

    void setController(KTDictionaryEditor* controller);
    KTDictionaryEditor* getController() const { return _controller; }
    KTOutlineView* getOutlineView() const;
    KTList* getRootItems() const { return _rootItems; }
    KTList* getSubitemsForDictionary(KTDictionary* dictionary);
    // Nil for a top-level item; raises "KTInternalInconsistencyException" for
    // an item in no subtree.
    KTDictionaryEditorAssocItem* getSuperItemForItem(KTDictionaryEditorAssocItem* item);
    // False (and nothing moved) when a folder would go into its own subtree.
    bool moveObjectsToRow(KTList* items, int row);
    void performRemove();
    // Writes the selection's archive into the folder; false when nothing was written.
    bool pasteboardRequestsWriteToFile(KTPasteboard* pasteboard, KTString* folder);

private:
    // The root dictionary: the "objects" group's selected object.
    KTDictionary* getRootDictionary();
    // The list holding item and the dictionary of that level.
    void getLevelOfItem(KTDictionaryEditorAssocItem* item, KTList** list, KTDictionary** dictionary, KTDictionaryEditorAssocItem** parent);
    void renumberLevel(KTList* list, KTDictionary* dictionary);
    // The drag file's path: the process's private folder, the class name and
    // the file type's extension; nil when either is missing or unsafe.
    KTString* getDragFilePathInFolder(KTString* folder);

    bool _reloading = false;
    bool _updating = false;
    KTList* _rootItems = nullptr;
    KTDictionaryEditor* _controller = nullptr;
};

KTObject* _KTNew_KTDictionaryEditorAssoc();
KTObject* _KTNew_KTDictionaryEditorAssocItem();
