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
// "KTDocumentSaveStateChangedNotification" when idle after a successful write.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Responders/KTResponder.h"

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

    //==============================================================================
    // Life in the application

    // Clears the undo stack.
    virtual void awake();
    virtual void didAddToApplication();
    virtual void willRemoveFromApplication();

    //==============================================================================
    // Contents; the base class reads nothing and writes a placeholder text

    virtual bool loadContentsOfFile(KTFilePath* path);
    virtual bool writeToFile(KTFilePath* path);
    virtual KTFileType* getDefaultFileType();
    KTFilePath* getFilePath() const { return _filePath; }
    // Where the document's file is; a loading subclass sets it.
    void setFilePath(KTFilePath* path);

    //==============================================================================
    // Window controllers

    // Logs that a concrete document must make them.
    virtual void makeWindowControllers();
    virtual void _addWindowController(KTViewController* controller);
    void removeWindowController(KTViewController* controller);
    KTList* getWindowControllers() const { return _windowControllers; }
    // The first controller's window to the front.
    virtual void orderFront();
    virtual bool shouldCloseWindowController(KTViewController* controller);
    virtual void didCloseWindowController(KTViewController* controller);

    //==============================================================================
    // Change state and saving

    // The undo manager's answer; true without an undo manager.
    virtual bool hasChanges();
    virtual void reflectSaveState();
    virtual void saveStateChanged();
    // Writes the document to its file; see the notifications above.
    virtual void save();
    virtual bool registerAsRecentlySaved();

    //==============================================================================
    // Undo

    void setUndoManager(KTUndoManager* manager);
    virtual KTUndoManager* getUndoManager() { return _undoManager; }
    virtual void clearUndoStack();

private:
    KTList* _windowControllers = nullptr;
    KTFilePath* _filePath = nullptr;
    KTUndoManager* _undoManager = nullptr;
    bool _lastReflectedChangeState = false;
};

KTObject* _KTNew_KTDocument();
