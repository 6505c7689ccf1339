// The panel's file writing: the reason a file cannot be written, the alert
// that tells it, and the recently used files.
#include "Orvo/Panel/OVFileWriting.h"

#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "Platform/Files/PlatformSafeFileWriter.h"

#include <cerrno>
#include <optional>

std::string OVDescribeUnwrittenFile(KTFilePath* path, int error)
{
    auto* hfsPath = KTCast<KTHFSFilePath>(path);
    const std::optional<std::string> unixPath = hfsPath ? hfsPath->getUnixPath() : std::nullopt;
    if (!unixPath)
        return "The file has no name the system can write under.";
    // What is there now says it best: a read-only folder, a folder in the
    // file's place. A write that failed on a writable target tells its error
    // (a full disk, a used-up quota, a failing device).
    const int refusal = Platform::SafeFileWriter::checkTarget(*unixPath);
    const int reason = refusal != 0 ? refusal : error != 0 ? error : EIO;
    return "The file " + Platform::SafeFileWriter::describeRefusal(*unixPath, reason) + ".";
}

std::string OVWriteDataToFile(KTData* data, KTFilePath* path)
{
    if (!data || !path)
        return "There is nothing to write.";
    KTFile* file = nullptr;
    KTCatchException([&] { file = path->getFileForWriting(); });
    if (!file)
        return OVDescribeUnwrittenFile(path, 0);
    const bool written = file->writeData(data);
    const bool kept = file->close();
    if (!written || !kept)
        return OVDescribeUnwrittenFile(path, file->getCloseError());
    OVNoteWrittenFile(path);
    return "";
}

void OVAlertAboutUnwrittenFile(const char* title, KTFilePath* path, const std::string& reason)
{
    KTLogSystemText("%s: %s", path && path->getPosixPath() ? KTSystemTextForString(path->getPosixPath()).c_str() : "", reason.c_str());
    KTString* format = KTLocale::getUserLocalizedCString(title, "Application");
    KTRunAlertPanel(KTString::createWithFormat(format->getCString(), path ? path->getPosixPath() : KTSTR("")),
        KTString::createWithCStringAndEncoding(reason.c_str(), KTStringEncodingUTF8),
        KTLocale::getUserLocalizedCString("OK", "Application"), nullptr, nullptr);
}

void OVNoteWrittenFile(KTFilePath* path)
{
    if (KTApplication* application = KTApplication::getApplication())
        application->noteWrittenFile(path);
}
