// The sound-library panel: the registry in a list, registration of archives
// chosen elsewhere, and the once-a-second save of registry changes.
#include "Common/UserInterface/Panels/QVSoundbankController.h"

#include "Common/Model/Soundbanks/QVSoundbank.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTUserInterface/Events/KTTimer.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(QVSoundbankController, KTViewController, QVSoundbankController::setUpClassDescription)

namespace {
constexpr double kSaveInterval = 1.0;
} // namespace

void QVSoundbankController::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, QVSoundbankController, _displayGroup, "KTDisplayGroup", false)->setSourceOwnsDestination(false);
}

void QVSoundbankController::releaseObjects()
{
    stopSaveTimer();
    if (_displayGroup)
        _displayGroup->setDelegate(nullptr);
    KTReleaseAndClear(_displayGroup);
    KTViewController::releaseObjects();
}

QVSoundbankController* QVSoundbankController::getSoundbankController()
{
    // Lives for the process.
    static QVSoundbankController* const shared = [] {
        QVSoundbankController* controller = KTNewObject<QVSoundbankController>();
        controller->setIsControllingWindow(true);
        return controller;
    }();
    return shared;
}

void QVSoundbankController::makeView()
{
    loadViewWithName(KTSTR("QVSoundbankController"));
    update();
}

void QVSoundbankController::makeWindow()
{
    loadWindowWithName(KTSTR("QVSoundbankController"));
    update();
    if (!_saveTimer) {
        _saveTimer = KTNewObject<KTTimer>();
        _saveTimer->initWithFunction(saveTimerFired, this, kSaveInterval, true);
    }
}

void QVSoundbankController::update()
{
    if (_displayGroup)
        _displayGroup->setObjects(QVSoundbank::getSoundbanks());
}

void QVSoundbankController::saveTimerFired(void* controller)
{
    auto* self = static_cast<QVSoundbankController*>(controller);
    if (QVSoundbank::hasChanges() && self->_displayGroup)
        self->_displayGroup->updateAssociations();
    QVSoundbank::writeSoundbanksToPreferencesIfHavingChanges();
}

void QVSoundbankController::stopSaveTimer()
{
    if (!_saveTimer)
        return;
    _saveTimer->invalidate();
    KTReleaseAndClear(_saveTimer);
}

void QVSoundbankController::handleNotification(KTNotification* notification)
{
    if (notification->getName() && notification->getName()->isEqualToCString("KTWindowDidCloseNotification"))
        stopSaveTimer();
    KTViewController::handleNotification(notification);
}

void QVSoundbankController::registerSoundbankWithFilePath(KTFilePath* archive)
{
    KTDictionary* info = QVSoundbank::getInfoDictionaryForArchiveAtFilePath(archive);
    auto* identifier = info ? KTCast<KTString>(info->getObjectForKey(KTSTR("identifier"))) : nullptr;
    if (!identifier)
        return;
    if (QVSoundbank* registered = QVSoundbank::getSoundbankWithIdentifier(identifier)) {
        registered->setupWithArchiveAtPath(archive);
    } else {
        KTRef<QVSoundbank> library;
        if (identifier->hasPrefix(KTSTR("com.brevantsoftware.")))
            library = KTRef<QVSoundbank>::adopt(KTNewObject<QVBrevantSoundbank>());
        else if (identifier->hasPrefix(KTSTR("com.dunmarrow.")))
            library = KTRef<QVSoundbank>::adopt(KTNewObject<QVDunmarrowSoundbank>());
        else
            library = KTRef<QVSoundbank>::adopt(KTNewObject<QVSoundbank>());
        library->setupWithArchiveAtPath(archive);
        QVSoundbank::addSoundbank(library.get());
    }
    update();
}

void QVSoundbankController::showSoundbankForArchiveWithFilePath(KTFilePath* archive)
{
    orderWindowFront();
    QVSoundbank* library = QVSoundbank::getSoundbankForArchiveAtFilePath(archive);
    if (!library) {
        registerSoundbankWithFilePath(archive);
        library = QVSoundbank::getSoundbankForArchiveAtFilePath(archive);
    }
    if (library && _displayGroup)
        _displayGroup->setSelectedObject(library);
}

void QVSoundbankController::fileBrowserDidSelectArchiveWithFilePath(KTFilePath* archive)
{
    if (QVSoundbank* library = QVSoundbank::getSoundbankForArchiveAtFilePath(archive)) {
        library->updateFromFilePathIfNeeded(archive);
        return;
    }
    if (isWindowVisible())
        return;
    showSoundbankForArchiveWithFilePath(archive);
}
