// The open and save panels: the desktop's file dialogs, with the open panel's
// type filter and the save panel's choice of format.
#include "KTUserInterface/Application/KTApplication.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Application/KTApplicationSupport.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

// The real dialogs over a display, the scripted ones without (tests, tools).
Platform::FileDialogs& fileDialogs()
{
    // The choice is made again on each call, so the scripted dialogs serve until an event loop
    // with a display is current. The GTK object is built on the first call that needs it and then
    // kept for the life of the process.
    KTEventLoop* loop = KTEventLoop::getCurrentEventLoop();
    if (loop && !loop->getHeadlessLoop()) {
        static Platform::GtkFileDialogs dialogs;
        return dialogs;
    }
    return Platform::HeadlessFileDialogs::shared();
}

bool isExistingFolder(const std::string& path)
{
    // stat() follows symbolic links, so a link to a folder counts as a folder. A path that cannot
    // be examined counts as not existing.
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The desktop's answer as the panel's path: the longest existing folder of it,
// and everything after that joined with ":" into one name, so that a "/" the
// user typed into the name never reaches into a folder that is not there.
std::string savePathOfAnswer(std::string path)
{
    // A folder chosen as a whole (a bundle, which is a folder) is the answer
    // itself; whoever writes there decides whether it may be replaced.
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    // "/" itself has size 1 and a bare name has no slash, so neither is returned here. They go on
    // to the splitting below, where an existing folder without a further name yields the empty
    // answer.
    if (path.size() > 1 && path.find('/') != std::string::npos && isExistingFolder(path))
        return path;
    std::vector<std::string> components;
    // Moves trailing components off the path until what remains is a folder. With "/home" existing
    // and "/home/a" not, "/home/a/b" gives up "b", then "a", and ends as "/home/a:b". Inserting at
    // the front keeps the components in their typed order.
    while (!isExistingFolder(path)) {
        const size_t slash = path.find_last_of('/');
        // No slash left means no existing folder was found, and the empty string tells
        // runSavePanel() that there is nothing to save to.
        if (slash == std::string::npos)
            return {};
        components.insert(components.begin(), path.substr(slash + 1));
        // Keeps the leading "/" when that is the only slash left: "/x" becomes "/" and not an
        // empty path, which would never count as a folder.
        path.erase(slash == 0 ? 1 : slash);
    }
    std::string name;
    for (const std::string& component : components)
        name += (name.empty() ? "" : ":") + component;
    if (name.empty())
        return {};
    return path + (path.ends_with('/') ? "" : "/") + name;
}

} // namespace

//==============================================================================
// The open panel

bool KTApplication::validateOpenPanelPosixPath(KTString*) { return true; }

// Decides whether one entry is listed. The order matters: validateOpenPanelPosixPath() comes first
// and can hide even folders, then folders pass whatever their type so the user can walk through
// them, and only then does the type filter apply.
bool KTApplication::openPanelShowsPath(KTFilePath* path)
{
    KTString* posixPath = path ? path->getPosixPath() : nullptr;
    KTString* name = path ? path->getLastPathComponent() : nullptr;
    if (!posixPath || !name)
        return false;
    if (!validateOpenPanelPosixPath(posixPath))
        return false;
    if (path->isDirectory())
        return true;
    if (!_openPanelTypeFilter)
        return true;
    // A file passes on any one of three grounds: the type for its HFS code, the type for its
    // extension, or, further down, the bare extension being listed by one of the filter's types.
    KTFileType* byCode = KTFileType::getFileTypeForHFSType(path->getHFSType());
    if (byCode && _openPanelTypeFilter->containsObject(byCode))
        return true;
    KTString* extension = path->getFileExtension();
    KTFileType* byExtension = extension ? KTFileType::getFileTypeForExtension(extension) : nullptr;
    if (byExtension && _openPanelTypeFilter->containsObject(byExtension))
        return true;
    return extension && extension->getLength() > 0 && KTFileType::getExtensionsOfFileTypes(_openPanelTypeFilter)->containsObject(extension);
}

// The returned list belongs to the application and is emptied and refilled by the next run, so a
// caller that needs the choice for longer must copy it. Cancelling gives an empty list, not null.
KTList* KTApplication::runOpenPanel(KTFilePath*, KTList* types, bool choosesFolders, bool)
{
    raisePanelLevel();
    if (!_openPanelResult)
        _openPanelResult = KTNewObject<KTList>();
    _openPanelResult->removeAllObjects();
    KTList* converted = types ? KTFileType::createFileTypesForExtensions(types) : nullptr;
    // Null types leave the filter null, which openPanelShowsPath() takes as "show every file". An
    // empty list is different: it makes a filter that no type belongs to.
    KTAssign(_openPanelTypeFilter, converted);
    Platform::OpenDialogRequest request;
    request.choosesFolders = choosesFolders;
    request.allowsMultipleSelection = true;
    if (!choosesFolders)
        request.filter = [this](const std::string& posixPath) {
            bool shows = false;
            // Each listed entry makes its own path objects; they go with the entry.
            KTScopedAutoreleasePool pool;
            // An entry whose examination raises is hidden, so the exception does not travel
            // through the dialog's own code.
            if (KTCatchException([&] { shows = openPanelShowsPath(KTFilePathForSystemPath(posixPath)); }))
                shows = false;
            return shows;
        };
    std::vector<std::string> chosen;
    // The exception is held until the filter is cleared and the panel level lowered, then raised
    // again. Raising it straight away would skip both steps and leave the application in its panel
    // state.
    KTException* raised = KTCatchException([&] { chosen = fileDialogs().runOpenDialog(request); });
    KTReleaseAndClear(_openPanelTypeFilter);
    lowerPanelLevel();
    if (raised)
        raised->raise();
    for (const std::string& posixPath : chosen) {
        KTFilePath* path = KTFilePathForSystemPath(posixPath);
        // What cannot be found again is left out, as if it had not been chosen.
        if (path && (path->isFile() || path->isDirectory()))
            _openPanelResult->addObject(path);
    }
    return _openPanelResult;
}

//==============================================================================
// The save panel

void KTApplication::noteWrittenFile(KTFilePath* path)
{
    KTString* posixPath = path ? path->getPosixPath() : nullptr;
    if (posixPath && posixPath->getLength() > 0)
        fileDialogs().noteWrittenFile(KTSystemTextForString(posixPath));
}

// Returns null when the user cancels or the answer names no usable file. The result stays owned by
// the application until the next run, which hands it to the autorelease pool.
KTHFSFilePath* KTApplication::runSavePanel(KTFilePath* suggestedPath, KTList* types)
{
    KTList* fileTypes = KTFileType::createFileTypesForExtensions(types ? types : KTList::createWithObjects(nullptr));
    auto* initialType = fileTypes->getCount() > 0 ? static_cast<KTFileType*>(fileTypes->getObjectAtIndex(0)) : nullptr;
    if (_savePanelResult) {
        // Autoreleased rather than released, so that a pointer returned by the previous run
        // survives until the pool drains. Clearing the member makes a cancelled run return null
        // instead of the old path.
        _savePanelResult->autorelease();
        _savePanelResult = nullptr;
    }
    KTString* initialCode = initialType ? initialType->getHFSType() : nullptr;
    uint32_t fileTypeCode = KTHFSFilePath::getCodeForString(initialCode);

    Platform::SaveDialogRequest request;
    if (suggestedPath) {
        KTFilePath* folder = suggestedPath->getDirectory();
        if (folder && folder->isDirectory())
            request.folder = KTSystemTextForString(folder->getPosixPath());
        else if (folder) {
            KTLog("Cannot create AEDesc for preselected file. %i", -43);
            // Dropping the whole suggestion, not just its folder, means that the name falls back
            // to "Untitled" and no suggested type is looked up.
            suggestedPath = nullptr;
        }
    }
    KTString* suggestedName = suggestedPath ? suggestedPath->getLastPathComponent() : nullptr;
    request.name = suggestedName && suggestedName->getLength() > 0 ? KTApplicationUTF8(suggestedName) : "Untitled";
    // With fewer than two types there is nothing to choose: no formats are offered, and a single
    // type still supplies the code and extension through initialType.
    if (fileTypes->getCount() < 2) {
        KTReleaseAndClear(_saveFileType);
    } else {
        KTFileType* suggestedType = suggestedPath ? suggestedPath->getFileType() : nullptr;
        // Must be null before the loop, whose test on _saveFileType lets only the first matching
        // type be preselected.
        KTReleaseAndClear(_saveFileType);
        for (int i = 0; i < fileTypes->getCount(); ++i) {
            auto* fileType = static_cast<KTFileType*>(fileTypes->getObjectAtIndex(i));
            KTApplicationAssert(fileType->getHFSType(), "fileType->getHFSType()");
            KTString* title = fileType->getTitle() ? fileType->getTitle() : KTFileType::getTitleForUnregisteredTypes();
            KTString* extension = fileType->getExtension();
            // One format is added per type, in the same order, so answer.format can be used below
            // as an index into fileTypes.
            request.formats.push_back({KTApplicationUTF8(title), KTApplicationUTF8(extension)});
            if (!_saveFileType && suggestedType && fileType->isEqualTo(suggestedType)) {
                KTAssign(_saveFileType, fileType);
                request.initialFormat = i;
            }
        }
        if (request.initialFormat < 0)
            request.initialFormat = 0;
    }

    // Raised only now: a broken precondition above must not leave it up.
    raisePanelLevel();
    Platform::SaveDialogAnswer answer;
    bool accepted = false;
    // As in runOpenPanel(), the level is lowered before the exception goes on to the caller.
    KTException* raised = KTCatchException([&] { accepted = fileDialogs().runSaveDialog(request, answer); });
    if (raised) {
        lowerPanelLevel();
        raised->raise();
    }
    const std::string savePath = accepted ? savePathOfAnswer(answer.path) : std::string();
    if (!savePath.empty()) {
        // The format the user left chosen in the dialog is the type to save as.
        if (fileTypes->getCount() >= 2 && answer.format >= 0 && answer.format < fileTypes->getCount())
            KTAssign(_saveFileType, static_cast<KTFileType*>(fileTypes->getObjectAtIndex(answer.format)));
        // Replaces the code taken from the first type, so the saved file carries the code of the
        // chosen format.
        if (_saveFileType)
            fileTypeCode = KTHFSFilePath::getCodeForString(_saveFileType->getHFSType());
        KTString* posixPath = KTStringForSystemText(savePath);
        KTFileType* extensionType = _saveFileType ? _saveFileType : initialType;
        KTString* typeExtension = extensionType ? extensionType->getExtension() : nullptr;
        if (typeExtension && typeExtension->getLength() > 0) {
            KTFilePath* probe = KTFilePath::createWithPosixPath(posixPath);
            KTString* extension = probe ? probe->getFileExtension() : nullptr;
            // An extension the type already knows is kept; otherwise the type's own is appended,
            // not swapped in. For a type with "html" and "htm" whose main extension is "html",
            // "page.htm" stays, "page" becomes "page.html" and "page.txt" becomes "page.txt.html".
            if (!extension || extension->getLength() == 0 || !extensionType->getExtensions()->containsObject(extension))
                posixPath = KTString::createWithFormat("%@.%@", posixPath, typeExtension);
        }
        _savePanelResult = KTNewObject<KTHFSFilePath>();
        _savePanelResult->initWithPosixPath(posixPath);
        _savePanelResult->setOSFileType(fileTypeCode);
    }
    lowerPanelLevel();
    return _savePanelResult;
}
