// QVSoundbankController: the family application's panel of registered sound
// libraries. It shows the registry that QVSoundbank keeps, registers a
// library when its archive is chosen in the sound-file manager or dropped on
// the panel, and writes registry changes to the preferences once a second
// while its window is open.
//
//     QVSoundbankController* panel = QVSoundbankController::getSoundbankController();
//     panel->showSoundbankForArchiveWithFilePath(archive);   // registers it when new, selects it
//
// Archives are outside input: one that does not open or whose "/Info.plist"
// has no "identifier" is ignored without a message.
//
// Threads: main thread only; the save timer is an event-loop timer.
#pragma once

#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controllers/KTViewController.h"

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

    KTDisplayGroup* getDisplayGroup() const { return _displayGroup; }
    KTTimer* getSaveTimer() const { return _saveTimer; }

private:
    static void saveTimerFired(void* controller);
    void stopSaveTimer();

    KTDisplayGroup* _displayGroup = nullptr;
    KTTimer* _saveTimer = nullptr;
};

KTObject* _KTNew_QVSoundbankController();
