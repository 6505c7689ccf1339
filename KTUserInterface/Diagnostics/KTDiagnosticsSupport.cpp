/*
 * Supplies small helpers for diagnostic documents: a process name, a machine profile, registered
 * file types and a Save As flow. KTDiagnosticsSaveDocumentAs() carries the main path: it takes the
 * document's own path or asks KTDiagnosticsGetSuggestedPath() for one, runs the panel, and leaves
 * the writing to KTDocument::save(). It asks didSave() directly afterwards, because save() returns
 * nothing. The functions keep no state themselves; what lasts lives in the preferences, the file
 * type registry and the document.
 */
#include "KTUserInterface/Diagnostics/KTDiagnosticsSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTProcessInfo.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Documents/KTDocument.h"
#include "Platform/Files/PlatformPaths.h"
#include "Platform/Files/PlatformSpecialFolders.h"
#include "Platform/System/PlatformMachineProfile.h"

#include <string>

static KTString* utf8(const std::string& text) { return KTStringForSystemText(text); }

KTString* KTDiagnosticsGetProcessName()
{
    KTProcessInfo* info = KTProcessInfo::processInfo();
    KTString* name = info ? info->getProcessName() : nullptr;
    if (name && name->getLength() > 0)
        return name;
    const std::string executable = Platform::getExecutablePath();
    const size_t slash = executable.rfind('/');
    // For "/usr/bin/tool" the last slash is at 8, so substr(9) gives "tool". A path without a
    // slash is taken whole; an empty path or one ending in a slash gives the default name.
    const std::string file = slash == std::string::npos ? executable : executable.substr(slash + 1);
    return file.empty() ? KTSTR("Application") : utf8(file);
}

KTString* KTDiagnosticsGetMachineProfile() { return utf8(Platform::getMachineProfile()); }

KTFileType* KTDiagnosticsCreateFileType(const char* title, const char* identifier, const char* extension, const char* hfsType)
{
    KTFileType* type = KTNewObject<KTFileType>();
    type->setTitle(KTString::createStaticWithConstCString(title));
    type->setIdentifier(KTString::createStaticWithConstCString(identifier));
    type->addExtension(KTString::createStaticWithConstCString(extension));
    type->addHFSType(KTString::createStaticWithConstCString(hfsType));
    KTFileType::registerFileType(type);
    return type;
}

KTFilePath* KTDiagnosticsGetSuggestedPath(KTString* preferenceKey, KTString* name)
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTString* posix = preferences ? preferences->getStringValueForKey(preferenceKey) : nullptr;
    KTFilePath* last = posix && posix->getLength() > 0 ? KTFilePath::createWithPosixPath(posix) : nullptr;
    KTFilePath* folder = last ? last->getDirectory() : nullptr;
    // With "/Users/me/Reports/old.txt" stored and "new.txt" as name, the result is
    // "/Users/me/Reports/new.txt". An unset or empty preference leaves folder null, so it takes
    // the home folder just as a vanished directory does.
    if (!folder || !folder->isDirectory())
        folder = KTFilePath::createWithPosixPath(utf8(Platform::getHomeDirectory()));
    if (!folder || !folder->getPosixPath())
        return nullptr;
    return KTFilePath::createWithPosixPath(folder->getPosixPath()->getStringByAppendingLastPathComponent(name));
}

void KTDiagnosticsSaveDocumentAs(KTDocument* document, KTString* proposedName, KTString* preferenceKey)
{
    KTApplication* application = KTApplication::getApplication();
    if (!application || !document)
        return;
    KTFilePath* suggestion = document->getFilePath();
    if (!suggestion)
        suggestion = KTDiagnosticsGetSuggestedPath(preferenceKey, proposedName);
    KTHFSFilePath* chosen = application->runSavePanel(suggestion, document->getWritableFileTypes());
    if (!chosen)
        return;
    // setFilePath() gives up the document's hold on its old path, so this reference keeps it for a
    // failed save. With a path already set, save() neither asks again nor clears it on failure,
    // which leaves putting it back to this function; after a first save that means back to null.
    KTRef<KTFilePath> previous = KTRef<KTFilePath>::retain(document->getFilePath());
    document->setFilePath(chosen);
    document->save();
    if (!document->didSave())
        document->setFilePath(previous.get());
}
