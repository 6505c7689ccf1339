// QVAudioFolderPanel: the family editor's window over the current
// arrangement's audio folder ("<file name> Audio" beside the arrangement
// file). It lists the folder's sound files, marked used or not used, and the
// used sound files that lie elsewhere (the external files), shows the
// selected file's properties, and copies or moves the selected external
// files into the folder or deletes the selected unused files from it, each
// with its analysis file.
//
//     QVAudioFolderPanel* panel = QVAudioFolderPanel::getAudioFolderPanel();   // a new one every time
//     panel->orderWindowFront();
//
// The document's undo history is cleared only once the user confirms a copy
// or move, and after files were copied the document counts as changed until
// it is saved, so that its file comes to name the copies.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTLabel;
class KTList;

class QVAudioFolderPanel : public KTWindowController, public virtual KTDisplayGroupDelegate {
    KT_DECLARE_CLASS(QVAudioFolderPanel)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void initObject() override;
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;
    void releaseObjects() override;

    // A new panel on every call (autoreleased); nothing keeps it but its window.
    static QVAudioFolderPanel* getAudioFolderPanel();

    // Recomputes the folder's files, the used files and the external files.
    virtual void update();
    virtual void updateSelectedFileDisplayGroup();
    // "directory.posixPath" of a file in a library archive names the
    // library; "isUsed" reads "used" or "not used".
    KTObject* displayGroupWillGetValueForKey(KTDisplayGroup* group, KTObject* object, KTString* key) override;
    virtual void moveExternalFilesToAudioFolderAction(bool move);
    virtual void deleteUnusedFiles();

    void makeWindow() override;
    void windowDidBecomeKey() override;
    void handleNotification(KTNotification* notification) override;
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;

    KTDisplayGroup* getAudioFolderDisplayGroup() const { return _audioFolderDisplayGroup; }
    KTDisplayGroup* getExternalFilesDisplayGroup() const { return _externalFilesDisplayGroup; }
    KTDisplayGroup* getSelectedFileDisplayGroup() const { return _selectedFileDisplayGroup; }
    KTList* getUsedFiles() const { return _usedFiles; }

private:
    void followSelectionOfGroup(KTDisplayGroup* group);

    KTDisplayGroup* _audioFolderDisplayGroup = nullptr;
    KTDisplayGroup* _externalFilesDisplayGroup = nullptr;
    KTDisplayGroup* _selectedFileDisplayGroup = nullptr;
    KTLabel* _arrangementFolderLabel = nullptr;
    KTList* _usedFiles = nullptr;
};

KTObject* _KTNew_QVAudioFolderPanel();
