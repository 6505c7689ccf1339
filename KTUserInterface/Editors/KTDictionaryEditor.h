// KTDictionaryEditor: a sheet that edits a tree of named entries (a value that
// is itself a dictionary is a folder) in an outline: rename in place, group,
// remove, reorder by dragging, import and export, then OK or Cancel. OK sends
// the configured action to the configured responder.
//
//     KTRef<KTDictionaryEditor> list = KTRef<KTDictionaryEditor>::adopt(KTNewObject<KTDictionaryEditor>());
//     list->setResponder(owner);
//     list->setActionName(KTSTR("listPerformedOK"));
//     list->setFileType(presetFileType);        // offers Import and Export
//     list->setRootObject(tree);                 // edited in place
//     rootView->runSheetController(list.get());
//
// Exchanged files are key-value archives of a dictionary; they are decoded
// with an allow-list of classes (plain values unless the owner adds more).
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controllers/KTViewController.h"

class KTData;
class KTDictionary;
class KTDisplayGroup;
class KTFileType;
class KTFilePath;
class KTList;
class KTMenu;
class KTMenuItem;
class KTOutlineView;
class KTResponder;
class KTTableColumn;

class KTDictionaryEditor : public KTViewController {
    KT_DECLARE_CLASS(KTDictionaryEditor)
public:
    void initObject() override;
    void releaseObjects() override;
    KTList* getSubresponders() override;
    void responderHierarchyWillBeReleased() override;
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    // The values of the selected outline items.
    KTList* getSelectedObjects() override;
    void makeView() override;
    void viewWasAddedToRootView() override {}

    //==============================================================================
    // Configuration (all retained)

    void setActionName(KTString* name);
    void setResponder(KTResponder* responder);
    // Set to an entry's name whenever it is renamed or listed in a menu.
    void setTitleKey(KTString* key);
    KTString* getTitleKey() const { return _titleKey; }
    // Without a file type there is no import and export.
    void setFileType(KTFileType* type);
    KTFileType* getFileType() const { return _fileType; }
    // Base name of the files written when entries are dragged out.
    void setClassname(KTString* name);
    KTString* getClassname() const { return _classname; }
    // The tree; its display group takes it as object and selected object.
    void setRootObject(KTDictionary* dictionary);
    // Appended after the name column by the next makeView.
    void addAdditionalColumn(KTTableColumn* column);
    KTDisplayGroup* getDisplayGroup() const { return _displayGroup; }
    KTDisplayGroup* getSelectionDisplayGroup() const { return _selectionDisplayGroup; }
    KTOutlineView* getOutlineView() const { return _outlineView; }

    //==============================================================================
    // Menus

    // One item per entry, folders as submenus; values travel under
    // "identifier" in the item's user info.
    void addObjectsToMenu(KTDictionary* dictionary, KTMenu* menu, KTString* actionName, KTResponder* responder);
    void addObjectsToMenuItem(KTDictionary* dictionary, KTMenuItem* item, KTString* actionName, KTResponder* responder);

    //==============================================================================
    // Archives

    // The selection (name -> value) as a key-value archive; nil without one.
    KTData* getArchiveDataFromSelection();
    // The dictionary an exchanged archive holds, decoded with the allow-list;
    // nil when the data is missing, damaged or holds anything else.
    KTDictionary* getDictionaryFromArchiveData(KTData* data);
    // The classes exchanged archives may hold besides the plain values
    // (dictionaries, lists, texts, numbers, dates, data).
    void addArchiveClassname(KTString* classname);
    KTList* getArchiveClassnames() const { return _archiveClassnames; }
    // Accepts an exchanged entry that is not a folder or a plain value (texts,
    // numbers, dates, data and rings-free lists and dictionaries of them).
    using ArchiveValueCheck = bool (*)(KTObject* value);
    void setArchiveValueCheck(ArchiveValueCheck check) { _archiveValueCheck = check; }
    // Whether the value holds only plain values, and none of them inside itself.
    static bool isPlainValue(KTObject* value);

    //==============================================================================
    // Commands

    void performDelete();
    // The new folder takes the first free name of "New Group", "New Group1", ...
    void performGroup();
    // Asserts a file type; a failed write is reported to the user.
    void performExport();
    // Asserts a file type; a file that holds no dictionary is reported and adds nothing.
    void performImport();
    void sendAction();
    void ok();
    void cancel();
    void startEditing() {}

    // The first of base, base1, base2, ... that the dictionary lacks.
    static KTString* getFreeKeyInDictionary(KTString* base, KTDictionary* dictionary);

private:
    void stopSheet();
    // The message the user reads when an import or export fails (after logging it).
    void reportFailure(const char* message, KTString* path);

    KTOutlineView* _outlineView = nullptr;
    KTDisplayGroup* _displayGroup = nullptr;
    KTDisplayGroup* _selectionDisplayGroup = nullptr;
    KTString* _actionName = nullptr;
    KTResponder* _responder = nullptr;
    KTList* _additionalColumns = nullptr;
    KTString* _titleKey = nullptr;
    KTFileType* _fileType = nullptr;
    KTString* _classname = nullptr;
    KTList* _archiveClassnames = nullptr;
    ArchiveValueCheck _archiveValueCheck = nullptr;
};

KTObject* _KTNew_KTDictionaryEditor();
