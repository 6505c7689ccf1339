// The sound-library panel: the registry in a list, registration of archives
// chosen elsewhere, and the once-a-second save of registry changes.
#include "Common/UserInterface/Panels/QVSoundbankController.h"
#include "Common/UserInterface/Application/QVNames.h"

#include "Common/Model/Soundbanks/QVSoundbank.h"
#include "Common/UserInterface/SoundFiles/QVFileBrowser.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Files/KTURL.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Application/KTWorkspace.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Files/PlatformSafeFileWriter.h"

#include <cstring>
#include <string>

// Ties the panel's list to the registry that QVSoundbank keeps and turns file choices, drops and
// removals into registry changes. Registering an archive changes the registry first and then
// refills the list through update(); a removal runs the other way, from the list to the registry.
// A dropped folder is built into an archive by a recursive walk, and the result is not registered
// by that step. The list can be filled only once the display group exists, so loading comes before
// update(). Loading the window also starts the save timer, which holds a bare pointer to the
// controller and must be stopped before the controller goes.
KT_IMPLEMENT_CLASS_WITH_SETUP(QVSoundbankController, KTViewController, QVSoundbankController::setUpClassDescription)

namespace {
// Seconds between two runs of saveTimerFired(): while the timer runs, a registry change waits
// about this long before it is written.
constexpr double kSaveInterval = 1.0;

KTString* soundbankText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Soundbank"); }


// The folder's "Info.plist" as a dictionary; nil when it is not a regular
// file or does not read as an XML property-list dictionary.
KTDictionary* folderInfoDictionary(KTFilePath* folder)
{
    // A null folder ends here too, so callers can hand over the result of
    // getFilePathFromDraggingInfo() without a test of their own.
    KTFilePath* info = folder && folder->isDirectory() ? folder->getSubpath(KTSTR("Info.plist")) : nullptr;
    // Links are refused because _addSourceToArchive() leaves them out: a linked "Info.plist" would
    // be read here and then be absent from the finished archive.
    if (!info || info->isLink() || !info->isFile())
        return nullptr;
    return KTDictionary::createWithXMLFilePath(info);
}

// Makes the archive's folders of the prefix ("Drums/Kicks") that are missing,
// so that a folder holding no file that goes in leaves no entry.
bool makeArchiveFolders(KTFileArchive* archive, KTString* prefix)
{
    if (!prefix)
        return true;
    const std::string components = prefix->getCString();
    // Each pass cuts the prefix one component later, so parents exist before their children. For
    // "Drums/Kicks" the search from 1 finds the slash at 5 and gives "/Drums"; the search from 6
    // finds none, end becomes npos, substr() takes the whole string for "/Drums/Kicks" and the
    // loop stops.
    for (size_t end = 0; end != std::string::npos;) {
        end = components.find('/', end + 1);
        KTString* posixPath = KTString::createWithFormat("/%s", components.substr(0, end).c_str());
        KTFilePath* folder = archive->getFilePathWithPosixPath(posixPath);
        // This runs again for each file below the same prefix, so a folder made earlier counts as
        // success.
        if (!folder || (!folder->isDirectory() && !folder->createDirectory()))
            return false;
    }
    return true;
}

// The path's type is the library type: registered as such, or named by one
// of its extensions when the registry does not know it.
bool isOfType(KTFilePath* path, KTFileType* library)
{
    KTFileType* type = KTFileType::getFileTypeForFilePath(path);
    if (type && library && (type == library || QVIsNamed(type->getIdentifier(), library->getIdentifier()->getCString())))
        return true;
    // Also reached when the path has a registered type that differs, so the extension alone can
    // still decide.
    KTString* extension = path->getFileExtension();
    KTList* extensions = library ? library->getExtensions() : nullptr;
    for (int i = 0; extension && extensions && i < extensions->getCount(); ++i)
        if (extension->isCaseInsensitiveEqualTo(extensions->getObjectAtIndex(i)))
            return true;
    return false;
}
} // namespace

void QVSoundbankController::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, QVSoundbankController, _displayGroup, "KTDisplayGroup", false)->setSourceOwnsDestination(false);
}

void QVSoundbankController::releaseObjects()
{
    // Notifications and the timer are ended first, as either could otherwise call back into a
    // controller whose display group is already gone.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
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
    if (KTWindow* window = getWindow()) {
        // getFilePathFromDraggingInfo() reads this same pasteboard type; a type added here needs a
        // branch there.
        window->getRootView()->registerForDraggedTypes(KTList::createWithObjects(KTSTR("KTPosixPathPboardType"), nullptr));
        // The save timer ends with the window: told by its close.
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, KTSTR("KTWindowDidCloseNotification"), nullptr);
        // Limited to the current window. The line before drops the observation of any earlier
        // window, so loading again leaves a single registration.
        KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTSTR("KTWindowDidCloseNotification"), window);
    }
    update();
    // Keeps a second call from starting another timer beside the first.
    if (!_saveTimer) {
        _saveTimer = KTNewObject<KTTimer>();
        _saveTimer->initWithFunction(saveTimerFired, this, kSaveInterval, true);
    }
}

// May be called before the panel is loaded: without a display group it does nothing, and
// makeView() and makeWindow() call it again after loading.
void QVSoundbankController::update()
{
    if (!_displayGroup)
        return;
    // Removals from the list are asked about and unregistered here.
    _displayGroup->setDelegate(this);
    _displayGroup->setObjects(QVSoundbank::getSoundbanks());
}

void QVSoundbankController::saveTimerFired(void* controller)
{
    auto* self = static_cast<QVSoundbankController*>(controller);
    // Asked before the write, so that the refresh does not depend on what writing does to the
    // change state.
    if (QVSoundbank::hasChanges() && self->_displayGroup)
        self->_displayGroup->updateAssociations();
    QVSoundbank::writeSoundbanksToPreferencesIfHavingChanges();
}

// Can run at the window's close and again from releaseObjects(); the second call finds null and
// returns.
void QVSoundbankController::stopSaveTimer()
{
    if (!_saveTimer)
        return;
    _saveTimer->invalidate();
    KTReleaseAndClear(_saveTimer);
}

void QVSoundbankController::handleNotification(KTNotification* notification)
{
    // The notification is passed on in either case, so the base class sees the close as well.
    if (notification->getName() && notification->getName()->isEqualToCString("KTWindowDidCloseNotification"))
        stopSaveTimer();
    KTViewController::handleNotification(notification);
}

// Goes by the archive's "identifier", not its path: a library whose archive has moved keeps its
// one entry and is set up again from the new path. An identifier that is not a string counts as
// missing.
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
        // The prefix picks the class. Its trailing dot is part of the match, so a longer name that
        // merely begins alike falls to the plain QVSoundbank.
        if (identifier->hasPrefix(KTSTR("com.brevantsoftware.")))
            library = KTRef<QVSoundbank>::adopt(KTNewObject<QVBrevantSoundbank>());
        else if (identifier->hasPrefix(KTSTR("com.dunmarrow.")))
            library = KTRef<QVSoundbank>::adopt(KTNewObject<QVDunmarrowSoundbank>());
        else
            library = KTRef<QVSoundbank>::adopt(KTNewObject<QVSoundbank>());
        // Set up before it is added, so the registry does not receive an entry without its
        // archive.
        library->setupWithArchiveAtPath(archive);
        QVSoundbank::addSoundbank(library.get());
    }
    update();
}

void QVSoundbankController::showSoundbankForArchiveWithFilePath(KTFilePath* archive)
{
    // Comes first, so the panel is brought up even when the archive turns out to be ignored.
    orderWindowFront();
    QVSoundbank* library = QVSoundbank::getSoundbankForArchiveAtFilePath(archive);
    if (!library) {
        registerSoundbankWithFilePath(archive);
        // Looked up again because registration returns nothing; still null when the archive was
        // ignored, and then nothing is selected.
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
    // With the panel open, browsing past unknown archives registers nothing; with it closed, the
    // choice registers the archive and brings the panel up.
    if (isWindowVisible())
        return;
    showSoundbankForArchiveWithFilePath(archive);
}

//==============================================================================
// Building a library from a folder

void QVSoundbankController::createSoundbankWithDirectory(KTFilePath* folder)
{
    KTDictionary* info = folderInfoDictionary(folder);
    if (!info)
        return;
    KTApplication* application = KTApplication::getApplication();
    auto* title = KTCast<KTString>(info->getObjectForKey(KTSTR("title")));
    // The "%@" takes the title, so a translation of this text has to keep it. A missing title, or
    // one that is not a string, shows as empty.
    KTString* question = KTString::createWithFormatString(soundbankText("Going to create a public domain soundbank with name %@."), title ? title : KTSTR(""));
    // 0 stands for the first button, "OK"; any other answer leaves before a file has been made.
    if (application->runAlertPanel(nullptr, question, soundbankText("OK"), soundbankText("Cancel"), nullptr, KTAlertAlternateAnswer) != 0)
        return;
    KTFilePath* target = application->runSavePanel(nullptr, KTList::createWithObjects(QVSoundbank::getFileType(), nullptr));
    if (!target || !target->getPosixPath())
        return;

    // The working file is a name of its own beside the target, never a fixed
    // one that could be a file of the user's; whatever happens below, it is
    // removed when the writer goes.
    Platform::SafeFileWriter working;
    const std::optional<std::string> targetPath = KTHFSFilePath::getUnixPathOfString(target->getPosixPath());
    if (!targetPath || working.open(*targetPath) != 0) {
        application->runAlertPanel(nullptr, soundbankText("Creating archive failed."), nullptr, nullptr, nullptr);
        return;
    }
    KTFilePath* workingPath = KTFilePathForSystemPath(working.getTemporaryPath());
    bool complete = false;
    // Exceptions are held here so that abort() and the message below are reached whatever the
    // archive calls do.
    KTException* failure = KTCatchException([&] {
        KTRef<KTFileArchive> archive = KTRef<KTFileArchive>::adopt(KTNewObject<KTFileArchive>());
        archive->initForWritingAtPath(workingPath);
        // The top folder gives no prefix, so its "Info.plist" lands at "/Info.plist", where a
        // library archive is expected to have it.
        complete = _addSourceToArchive(folder, archive.get(), nullptr) == 0;
        // Closed before the same path is opened for reading, and also when a copy failed.
        archive->close();
        if (!complete)
            return;
        KTRef<KTFileArchive> written = KTRef<KTFileArchive>::adopt(KTNewObject<KTFileArchive>());
        written->initForReadingAtPath(workingPath);
        // The one step of this method that writes to the target, so a failure while collecting
        // files leaves the target as it was.
        complete = written->deployToFilePath(target);
        written->close();
    });
    // Called after success too: deployToFilePath() has filled the target by then, and the working
    // file has served its purpose.
    working.abort();
    // Both tests are needed, since complete can still be true from the copying when a later step
    // raises.
    if (failure || !complete)
        application->runAlertPanel(nullptr, soundbankText("Creating archive failed."), nullptr, nullptr, nullptr);
}

// Calls itself for each entry of a folder, with a prefix that grows by one name per level. Skipped
// entries count as success; a null argument, a failed folder or copy, or an exception gives -1,
// which ends the loops of all outer calls.
int QVSoundbankController::_addSourceToArchive(KTFilePath* source, KTFileArchive* archive, KTString* prefix)
{
    if (!source || !archive)
        return -1;
    // One pool per call keeps the temporary paths and strings of a large tree from piling up until
    // the walk ends. The returns below only leave the lambda, so the release is still reached.
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    int result = 0;
    KTException* failure = KTCatchException([&] {
        if (source->isLink())
            return;
        if (source->isDirectory()) {
            KTList* content = source->getDirectoryContent();
            for (int i = 0; content && i < content->getCount() && result == 0; ++i) {
                auto* entry = static_cast<KTFilePath*>(content->getObjectAtIndex(i));
                KTString* name = entry->getLastPathComponent();
                if (entry->isDirectory() && !entry->isLink()) {
                    if (QVIsNamed(name, "CVS"))
                        continue;
                    // Inside "Drums" the entry "Kicks" gives "Drums/Kicks"; at the top the name
                    // alone is the prefix, without a leading slash.
                    KTString* inner = prefix ? KTString::createWithFormat("%@/%@", prefix, name) : name;
                    result = _addSourceToArchive(entry, archive, inner);
                } else {
                    // A link to a folder takes this branch too and is dropped by the link test of
                    // the inner call.
                    result = _addSourceToArchive(entry, archive, prefix);
                }
            }
            return;
        }
        KTString* name = source->getLastPathComponent();
        // The dot test applies to files only; a folder whose name begins with a dot is walked like
        // others.
        if (!source->isFile() || !name || name->getLength() == 0 || name->getCharacterAtIndex(0) == '.')
            return;
        KTString* archivePath = prefix ? KTString::createWithFormat("/%@/%@", prefix, name) : KTString::createWithFormat("/%@", name);
        KTLog("%s", archivePath->getCString());
        if (!makeArchiveFolders(archive, prefix) || !source->copyToPath(archive->getFilePathWithPosixPath(archivePath))) {
            KTLog("Copy failed.");
            result = -1;
        }
    });
    pool->release();
    // An exception can leave result at 0, so it has to be turned into a failure here.
    if (failure) {
        KTLog("Copy failed.");
        return -1;
    }
    return result;
}

//==============================================================================
// Drops

KTFilePath* QVSoundbankController::getFilePathFromDraggingInfo(KTDraggingInfo* info)
{
    KTPasteboard* pasteboard = info ? info->getDraggingPasteboard() : nullptr;
    KTObject* object = pasteboard ? pasteboard->getObjectForType(KTSTR("KTPosixPathPboardType")) : nullptr;
    if (!object)
        return nullptr;
    if (object->isKindOfClassWithName(KTSTR("KTFilePath")))
        return static_cast<KTFilePath*>(object);
    if (object->isKindOfClassWithName(KTSTR("KTString")))
        return KTFilePath::createWithPosixPath(static_cast<KTString*>(object));
    return nullptr;
}

bool QVSoundbankController::draggingInfoContainsSoundbank(KTDraggingInfo* info)
{
    KTFilePath* path = getFilePathFromDraggingInfo(info);
    if (!path || !path->isFile())
        return false;
    return isOfType(path, QVSoundbank::getFileType()) || isOfType(path, QVDunmarrowSoundbank::getFileType());
}

bool QVSoundbankController::draggingInfoContainsSoundbankDirectory(KTDraggingInfo* info)
{
    KTDictionary* dictionary = folderInfoDictionary(getFilePathFromDraggingInfo(info));
    return dictionary && dictionary->getObjectForKey(KTSTR("title")) && dictionary->getObjectForKey(KTSTR("identifier"));
}

int QVSoundbankController::draggingEntered(KTDraggingInfo* info)
{
    if (draggingInfoContainsSoundbank(info) || draggingInfoContainsSoundbankDirectory(info))
        return KTDragOperationGeneric;
    return KTViewController::draggingEntered(info);
}

int QVSoundbankController::draggingUpdated(KTDraggingInfo* info)
{
    // Nothing is remembered from draggingEntered(), so the path is examined anew on each update.
    if (draggingInfoContainsSoundbank(info) || draggingInfoContainsSoundbankDirectory(info))
        return KTDragOperationGeneric;
    return KTViewController::draggingUpdated(info);
}

void QVSoundbankController::draggingExited(KTDraggingInfo* info)
{
    // The base class hears of the exit only for drags that draggingEntered() passed on to it.
    if (!draggingInfoContainsSoundbank(info) && !draggingInfoContainsSoundbankDirectory(info))
        KTViewController::draggingExited(info);
}

// Accepts without looking; performDragOperation() tests the content itself.
bool QVSoundbankController::prepareForDragOperation(KTDraggingInfo*) { return true; }

bool QVSoundbankController::performDragOperation(KTDraggingInfo* info)
{
    // True says that the drop was taken up, not that a library came of it: an archive without an
    // identifier is ignored, and the user may cancel a build.
    if (draggingInfoContainsSoundbank(info)) {
        registerSoundbankWithFilePath(getFilePathFromDraggingInfo(info));
        return true;
    }
    if (draggingInfoContainsSoundbankDirectory(info)) {
        createSoundbankWithDirectory(getFilePathFromDraggingInfo(info));
        return true;
    }
    return KTViewController::performDragOperation(info);
}

void QVSoundbankController::concludeDragOperation(KTDraggingInfo*) {}

//==============================================================================
// Removing entries

bool QVSoundbankController::displayGroupWillRemoveObjects(KTDisplayGroup*, KTList*)
{
    // Only "Yes", the first button, gives 0 and with it true.
    return KTApplication::getApplication()->runAlertPanel(nullptr, soundbankText("Would you really like to remove the sound library from this list?"),
               soundbankText("Yes"), soundbankText("No"), nullptr, KTAlertAlternateAnswer)
        == 0;
}

void QVSoundbankController::displayGroupDidRemoveObjects(KTDisplayGroup*, KTList* objects)
{
    for (int i = 0; objects && i < objects->getCount(); ++i)
        if (auto* library = KTCast<QVSoundbank>(objects->getObjectAtIndex(i)))
            QVSoundbank::removeSoundbank(library);
}

//==============================================================================
// Actions

QVSoundbank* QVSoundbankController::getSelectedSoundbank() const
{
    // Null without a display group or a selected library; the two actions below then do nothing.
    return _displayGroup ? KTCast<QVSoundbank>(_displayGroup->getSelectedObject()) : nullptr;
}

void QVSoundbankController::openProductWebSite()
{
    QVSoundbank* library = getSelectedSoundbank();
    if (KTURL* url = library ? library->getProductWebSiteURL() : nullptr)
        KTWorkspace::getWorkspace()->openURL(url);
}

void QVSoundbankController::openSoundbankInTunebay()
{
    QVSoundbank* library = getSelectedSoundbank();
    if (!library)
        return;
    QVFileBrowserController* tunebay = QVFileBrowserController::getFileBrowserController();
    tunebay->orderWindowFront();
    tunebay->selectFilePathAndRootPath(library->getFilePath());
}

void QVSoundbankController::handleAction(KTAction* action)
{
    KTString* name = action->getName();
    if (QVIsNamed(name, "openProductWebSite"))
        openProductWebSite();
    else if (QVIsNamed(name, "openSoundbankInTunebay"))
        openSoundbankInTunebay();
    else
        KTViewController::handleAction(action);
}

bool QVSoundbankController::validateActionName(KTString* name)
{
    // True even with nothing selected, as the actions check that themselves. A new action name
    // belongs here, in handleAction() and in invokeMethodWithArguments().
    if (QVIsNamed(name, "openProductWebSite") || QVIsNamed(name, "openSoundbankInTunebay"))
        return true;
    return KTViewController::validateActionName(name);
}

intptr_t QVSoundbankController::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    if (selector && std::strcmp(selector, "openProductWebSite") == 0) {
        openProductWebSite();
        return 0;
    }
    if (selector && std::strcmp(selector, "openSoundbankInTunebay") == 0) {
        openSoundbankInTunebay();
        return 0;
    }
    return KTViewController::invokeMethodWithArguments(selector, arguments);
}
