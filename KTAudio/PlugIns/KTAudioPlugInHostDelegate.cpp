/*
 * Answers what plug-in hosting asks of its surroundings when the application has not installed a
 * delegate. The base class is itself the headless implementation: one static instance stands in
 * whenever the pointer is null, so callers use the result of `getDelegate` without a check. An
 * application's subclass overrides just the answers that differ.
 */
#include "KTAudio/PlugIns/KTAudioPlugInHostDelegate.h"

#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "Platform/Files/PlatformSpecialFolders.h"

#include <sys/stat.h>

namespace {
KTAudioPlugInHostDelegate gDefaultDelegate;
// Whoever installs a delegate must set this back to null before destroying it, or `getDelegate`
// goes on returning a dangling pointer.
KTAudioPlugInHostDelegate* gDelegate = nullptr;
} // namespace

KTAudioPlugInHostDelegate* KTAudioPlugInHostDelegate::getDelegate() { return gDelegate ? gDelegate : &gDefaultDelegate; }
void KTAudioPlugInHostDelegate::setDelegate(KTAudioPlugInHostDelegate* delegate) { gDelegate = delegate; }

KTFilePath* KTAudioPlugInHostDelegate::getPlugInTestToolPath()
{
    const std::string tool = Platform::getApplicationDirectory() + "/PlugInTest";
    struct stat info;
    // `stat` follows symbolic links, so a link to the tool counts, while a folder of that name
    // fails `S_ISREG` and the program's own path is used.
    const std::string path = stat(tool.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? tool : Platform::getExecutablePath();
    return KTFilePathForSystemPath(path.c_str());
}

KTFilePath* KTAudioPlugInHostDelegate::getApplicationPlugInFolder()
{
    const std::string folder = Platform::getApplicationDirectory();
    // With an empty folder the text below would become the absolute path "/Plug-Ins/VST", so an
    // unknown folder is answered with null.
    if (folder.empty())
        return nullptr;
    return KTFilePathForSystemPath((folder + "/Plug-Ins/VST").c_str());
}

void KTAudioPlugInHostDelegate::postLaunchingMessage(KTString* message)
{
    KTDictionary* info = message ? KTDictionary::createWithObjectsAndKeys(message, KTSTR("message"), nullptr) : KTDictionary::create();
    // Without an application the catalogue's class sends it, at once, as the
    // hardware search does: a notification needs a sender.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTApplicationLaunchingNotification"),
        KTAudioPlugInDescription::getClassDescriptionOfClass(), info, KTPostNow);
}

bool KTAudioPlugInHostDelegate::receivedStopEvent() { return false; }
KTAudioPlugInProgressPanel* KTAudioPlugInHostDelegate::getProgressPanel() { return nullptr; }
void KTAudioPlugInHostDelegate::beginModal() {}
void KTAudioPlugInHostDelegate::endModal() {}
KTString* KTAudioPlugInHostDelegate::getInfoString(KTString*) { return nullptr; }
bool KTAudioPlugInHostDelegate::hasEditorWindow(KTAudioProcessor*) { return false; }
bool KTAudioPlugInHostDelegate::resizeEditorWindow(KTAudioProcessor*, int32_t, int32_t) { return false; }
void KTAudioPlugInHostDelegate::setEditorWindowNeedsDisplay(KTAudioProcessor*) {}
