// QVSoundbankController: the family application's panel of registered sound
// libraries. It shows the registry that QVSoundbank keeps, registers a
// library when its archive is chosen in the sound-file manager or dropped on
// the panel, and writes registry changes to the preferences once a second
// while its window is open.
//
//     QVSoundbankController* panel = QVSoundbankController::getSoundbankController();
//     panel->showSoundbankForArchiveWithFilePath(archive);   // registers it when new, selects it
//
// A folder dropped on the panel becomes a new library archive: its
// "Info.plist" and every regular file below it, byte for byte, leaving out
// "CVS" folders and files whose names begin with "."; links are left out too,
// so that the walk never leaves the folder or runs in a circle.
//
// Archives are outside input: one that does not open or whose "/Info.plist"
// has no "identifier" is ignored without a message.
//
// Threads: main thread only; the save timer is an event-loop timer.
#pragma once

#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controllers/KTViewController.h"

class KTDraggingInfo;
class QVSoundbank;
class KTFileArchive;
class KTFilePath;
class KTTimer;

class QVSoundbankController : public KTViewController, public KTDisplayGroupDelegate {
    KT_DECLARE_CLASS(QVSoundbankController)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;

    // The shared panel, made on first call, controlling its own window.
    static QVSoundbankController* getSoundbankController();
    // Load "QVSoundbankController" and fill the display group; the window
    // also gets the save timer.
    void makeView() override;
    void makeWindow() override;
    // Refills the display group with the registered libraries.
    void update();
    void handleNotification(KTNotification* notification) override;

    // Registers the archive's library (a known identifier re-points the
    // registered one); nothing for an archive without "identifier".
    void registerSoundbankWithFilePath(KTFilePath* archive);
    // Brings the panel to front and selects the archive's library,
    // registering it first when it is not registered.
    void showSoundbankForArchiveWithFilePath(KTFilePath* archive);
    // A registered library refreshes itself from the archive; an unknown one
    // is registered and shown, unless the panel is visible.
    void fileBrowserDidSelectArchiveWithFilePath(KTFilePath* archive);

    // Asks, then builds a library archive of the folder at a path the user
    // chooses. The archive is put together in a fresh working file beside
    // that path and placed there only when every file went in whole.
    void createSoundbankWithDirectory(KTFilePath* folder);
    // Adds the source (a folder with its content, or one file) under the
    // prefix ("" or "Drums/Kicks"); 0, or -1 at the first failed copy.
    int _addSourceToArchive(KTFilePath* source, KTFileArchive* archive, KTString* prefix);

    // Dropped library archives are registered, dropped library folders built.
    int draggingEntered(KTDraggingInfo* info) override;
    int draggingUpdated(KTDraggingInfo* info) override;
    void draggingExited(KTDraggingInfo* info) override;
    bool prepareForDragOperation(KTDraggingInfo* info) override;
    bool performDragOperation(KTDraggingInfo* info) override;
    void concludeDragOperation(KTDraggingInfo* info) override;
    static KTFilePath* getFilePathFromDraggingInfo(KTDraggingInfo* info);
    // The dragged path is a file of the library or the instrument's bank type.
    static bool draggingInfoContainsSoundbank(KTDraggingInfo* info);
    // The dragged path is a folder whose "Info.plist" names a title and an identifier.
    static bool draggingInfoContainsSoundbankDirectory(KTDraggingInfo* info);

    // Removing entries from the list asks first; the archives stay on disk.
    bool displayGroupWillRemoveObjects(KTDisplayGroup* group, KTList* objects) override;
    void displayGroupDidRemoveObjects(KTDisplayGroup* group, KTList* objects) override;

    // "openProductWebSite" and "openSoundbankInTunebay" act on the selected library.
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;
    void openProductWebSite();
    void openSoundbankInTunebay();

    KTDisplayGroup* getDisplayGroup() const { return _displayGroup; }
    KTTimer* getSaveTimer() const { return _saveTimer; }

private:
    static void saveTimerFired(void* controller);
    QVSoundbank* getSelectedSoundbank() const;
    void stopSaveTimer();

    KTDisplayGroup* _displayGroup = nullptr;
    KTTimer* _saveTimer = nullptr;
};

KTObject* _KTNew_QVSoundbankController();
