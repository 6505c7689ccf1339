// KTDocument: the base of documents: kept in one file, shown by its window
// controllers, edited with undo, saved and closed by the user. It sits in the
// responder chain between its window controllers and the application, which
// keeps the list of open documents. Concrete documents supply loading,
// writing and their windows.
//
//     class KTSongDocument : public KTDocument {
//         bool loadContentsOfFile(KTFilePath* path) override;
//         bool writeToFile(KTFilePath* path) override;
//         void makeWindowControllers() override;
//     };
//
// Notifications (sender: the document): "KTDocumentWillSaveNotification" at
// once before every write, with a mutable user info in which an observer
// vetoes the save by setting "KTDocumentSaveDeniedKey";
// "KTDocumentSaveStateChangedNotification" when idle after a successful write;
// "KTDocumentWillRevertNotification" and "KTDocumentDidRevertNotification" at
// once around reading the file again.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Responders/KTResponder.h"

class KTData;
class KTDisplayGroup;
class KTEditingContext;
class KTFilePath;
class KTFileType;
class KTUndoManager;
class KTViewController;

class KTDocument : public KTResponder {
    KT_DECLARE_CLASS(KTDocument)
public:
    void initObject() override;
    void releaseObjects() override;
    // The window controllers.
    KTList* getSubresponders() override;
    // The application.
    KTResponder* getSuperresponder() override;
    // "KTSaveDocument", "KTSaveDocumentAs", "KTUndo", "KTRedo", "performRevert"
    // and "KTUndoHistory" (the sender's tag n: n > 0 undoes n steps, n < 0
    // redoes -n); anything else climbs the chain.
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    // A window of the document holds edits its views have not passed on.
    bool hasNotPropagatedChanges() override;

    //==============================================================================
    // Life in the application

    // Clears the undo stack.
    virtual void awake();
    virtual void didAddToApplication();
    virtual void willRemoveFromApplication();
    // The document's undo manager becomes the current one, and stops being it.
    virtual void documentDidBecomeMain();
    virtual void documentWillResignMain();

    //==============================================================================
    // Contents; the base class reads nothing and writes a placeholder text

    virtual bool loadContentsOfFile(KTFilePath* path);
    virtual bool loadDataOfType(KTData* data, KTFileType* fileType);
    virtual bool writeToFile(KTFilePath* path);
    virtual bool getDataOfType(KTData* data, KTFileType* fileType);
    // The application's text type here.
    virtual KTFileType* getDefaultFileType();
    // A new list holding the default type.
    virtual KTList* getWritableFileTypes();
    KTFilePath* getFilePath() const { return _filePath; }
    // Where the document's file is; a loading subclass sets it.
    void setFilePath(KTFilePath* path);

    //==============================================================================
    // Window controllers

    // Logs that a concrete document must make them.
    virtual void makeWindowControllers();
    // Raises "KTNotImplementedException" here.
    virtual KTViewController* makeWindowController(KTString* name);
    // Adds the controller, makes its window and titles it after the file.
    virtual void addWindowController(KTViewController* controller);
    // Adds the controller and makes this its document.
    virtual void _addWindowController(KTViewController* controller);
    void removeWindowController(KTViewController* controller);
    KTList* getWindowControllers() const { return _windowControllers; }
    // Every window (the last controller's first) takes the file's name.
    void takeWindowTitleFromFilePath();
    // The first controller's window to the front.
    virtual void orderFront();
    // True for one of several controllers, or without changes; otherwise the
    // should-close question, where Save closes only when the save happened.
    virtual bool shouldCloseWindowController(KTViewController* controller);
    // After the last controller: the document leaves the application.
    virtual void didCloseWindowController(KTViewController* controller);

    //==============================================================================
    // Change state, saving, reverting and closing

    // The undo manager's answer; true without an undo manager.
    virtual bool hasChanges();
    // Tells the windows when the change state differs from the one last shown.
    virtual void reflectSaveState();
    // Every window shows the change state now.
    virtual void saveStateChanged();
    // Writes the document to its file (asking for one first when it has
    // none); see the notifications above. A first save that is cancelled,
    // vetoed or fails leaves the document without a file.
    virtual void save();
    // Saves under a path the user chooses; the old path stays when that save
    // does not happen.
    virtual void saveAs();
    // After the user agreed: reads the file again, with the notifications
    // "KTDocumentWillRevertNotification" and "KTDocumentDidRevertNotification".
    virtual void revert();
    // Closes every window controller, the last first.
    virtual void close();
    virtual bool registerAsRecentlySaved();
    virtual void willRevert();
    virtual void didRevert();

    //==============================================================================
    // Undo

    void setUndoManager(KTUndoManager* manager);
    virtual KTUndoManager* getUndoManager() { return _undoManager; }
    virtual void clearUndoStack();
    // Each also shows the new change state in the windows at once.
    virtual void undo();
    virtual void redo();

private:
    // Whether the last save wrote the file.
    bool _didSave = false;
    KTList* _windowControllers = nullptr;
    KTFilePath* _filePath = nullptr;
    KTUndoManager* _undoManager = nullptr;
    bool _lastReflectedChangeState = false;

public:
    //==============================================================================
    // Root display group and editing context (KTDocumentDisplayGroup.cpp)

    // Retained; the editing context it carries gives the document its undo manager.
    virtual void setRootDisplayGroup(KTDisplayGroup* group);
    virtual KTDisplayGroup* getRootDisplayGroup() { return _rootDisplayGroup; }
    // Makes a root display group when there is none and gives it the
    // context, whose undo manager becomes the document's.
    virtual void setEditingContext(KTEditingContext* context);
    // The root display group's context; nil without a group.
    virtual KTEditingContext* getEditingContext();
    // Opens a window of the named interface definition on the objects (a
    // non-empty list): the editing context takes them, the definition's
    // display group shows them and the window comes to the front. Without a
    // name a concrete document must do it: logged, false.
    virtual bool openWindowWithRootObjects(KTList* rootObjects, KTString* uiName);
    // The responder part, then the root display group and the editing context.
    void responderHierarchyWillBeReleased() override;
    // Whether the last save wrote the file (a cancelled panel or a failed write did not).
    bool didSave() const { return _didSave; }

private:
    KTDisplayGroup* _rootDisplayGroup = nullptr;
};

KTObject* _KTNew_KTDocument();
