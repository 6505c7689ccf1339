// Opening URLs, files and other applications through the desktop.
#include "KTUserInterface/Application/KTWorkspace.h"

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Files/KTURL.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTStringEncoding.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "Platform/Events/PlatformLauncher.h"

#include <gio/gio.h>

#include <string>

// Hands URLs, files and applications to a launcher chosen anew for each request: the desktop's
// when there is a display, otherwise one that records. URLs are filtered by scheme and passed on
// as UTF-8 URIs, while applications are first located by name and then launched. Callers get no
// result; a refused scheme or a failed lookup or launch shows only in the log.
KT_IMPLEMENT_ROOT_CLASS(KTWorkspace)

namespace {

constexpr const char* kSource = "KTUserInterface/KTWorkspace";

// Sends requests to the recording launcher even when a display is present.
bool gRecordsRequests = false;

// The desktop over a display, the recording launcher without (tests, tools).
Platform::Launcher& launcher()
{
    // A thread without an event loop counts as having no display, so its requests are recorded.
    KTEventLoop* loop = KTEventLoop::getCurrentEventLoop();
    if (loop && !loop->getHeadlessLoop() && !gRecordsRequests)
        return Platform::GioLauncher::shared();
    return Platform::RecordingLauncher::shared();
}

std::string utf8Of(KTString* string)
{
    if (!string)
        return {};
    KTData* data = string->getDataWithEncoding(KTStringEncodingUTF8);
    // Nil, unconvertible and empty strings all come out empty, so callers have a single case to
    // test.
    if (!data || data->getLength() <= 0)
        return {};
    // The bytes are copied while their address is locked; the result no longer depends on the data
    // object.
    data->lockAddress();
    std::string text(data->getBytes(), size_t(data->getLength()));
    data->unlockAddress();
    return text;
}

// The URI of a local path, escaped as URIs are; empty when it cannot be made.
std::string uriOfPath(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return {};
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri)
        return {};
    std::string result = uri;
    // GLib allocates the URI for the caller, so it is released here once copied.
    g_free(uri);
    return result;
}

bool isSchemeHandedToDesktop(KTString* protocol)
{
    for (const char* scheme : {"http", "https", "mailto"})
        if (protocol->isCaseInsensitiveEqualTo(KTString::createWithCString(scheme)))
            return true;
    return false;
}

bool existsAsFileOrFolder(KTFilePath* path) { return path->isFile() || path->isDirectory(); }

} // namespace

KTWorkspace* KTWorkspace::getWorkspace()
{
    // Made on the first request and shared from then on.
    static KTWorkspace* const workspace = KTNewObject<KTWorkspace>();
    return workspace;
}

void KTWorkspace::openURL(KTURL* url)
{
    if (!url)
        return;
    KTString* string = url->getStringValue();
    if (!string)
        return;
    // A "mailto:" URL has no "://": its protocol is read before the colon.
    KTString* protocol = nullptr;
    if (string->containsString(KTSTR("://")))
        protocol = url->getProtocol();
    else if (string->hasPrefix(KTSTR("mailto:")) || string->hasPrefix(KTSTR("MAILTO:")))
        protocol = KTSTR("mailto");
    std::string uri;
    if (protocol && protocol->isEqualTo(KTSTR("file"))) {
        KTFilePath* path = url->getFilePath();
        // The URI is built afresh from the path, so the desktop gets it in GLib's escaping and not
        // as the URL was written.
        uri = path ? uriOfPath(utf8Of(path->getPosixPath())) : std::string();
    } else if (protocol && isSchemeHandedToDesktop(protocol)) {
        uri = utf8Of(string);
    } else {
        KTLog("Not opening %s: only http, https, mailto and file URLs are handed to the desktop", utf8Of(string).c_str());
        return;
    }
    // Reached empty when a file URL has no path, or one that is not absolute.
    if (uri.empty())
        return;
    // The result of the open is not looked at.
    launcher().openURI(uri);
}

void KTWorkspace::openURLWithApplication(KTURL* url, KTString* applicationName)
{
    // Without a name the choice of application is left to the desktop, and the assertions below do
    // not apply: a null URL is then ignored.
    if (!applicationName) {
        openURL(url);
        return;
    }
    KTString* name = applicationName->getStringByAppendingFileExtension(KTSTR("app"));
    KTAssert(url);
    KTAssert(url->getFilePath());
    KTFilePath* path = url->getFilePath();
    // Checked before the lookup, so that no application is started for a file that is not there.
    if (!KTCast<KTHFSFilePath>(path) || !existsAsFileOrFolder(path))
        return;
    const std::string wanted = utf8Of(name);
    std::string location;
    // The lookup takes the name as given; the form with the extension serves the log messages. Any
    // status but 0 is a failure.
    if (int status = launcher().findApplication(utf8Of(applicationName), location)) {
        KTLog("LSFindApplicationForInfo(%s) failed (%i)", wanted.c_str(), status);
        return;
    }
    if (int status = launcher().launchApplication(location, {utf8Of(path->getPosixPath())}))
        KTLog("LSOpenFromRefSpec(%s) failed (%i)", wanted.c_str(), status);
}

void KTWorkspace::startApplication(KTString* applicationName)
{
    if (!applicationName)
        return;
    const std::string wanted = utf8Of(applicationName->getStringByAppendingFileExtension(KTSTR("app")));
    std::string location;
    if (int status = launcher().findApplication(utf8Of(applicationName), location)) {
        KTLog("LSFindApplicationForInfo(%s) failed (%i)", wanted.c_str(), status);
        return;
    }
    KTLog("%s found at %s", wanted.c_str(), location.c_str());
    // The empty list starts the application without a document, where openURLWithApplication
    // passes one path.
    if (int status = launcher().launchApplication(location, {}))
        KTLog("LSOpenFromRefSpec(%s) failed (%i)", wanted.c_str(), status);
}

void KTWorkspace::registerApplication(KTApplication*) {}

void KTWorkspace::open(KTFilePath*) {}

bool KTWorkspace::isApplicationInstalled(KTString*) { KTNotImplemented("isApplicationInstalled", kSource); }
bool KTWorkspace::isApplicationRunning(KTString*) { KTNotImplemented("isApplicationRunning", kSource); }
KTString* KTWorkspace::getDefaultApplicationIdentifierForURL(KTURL*) { KTNotImplemented("getDefaultApplicationIdentifierForURL", kSource); }
KTImage* KTWorkspace::getIconForFilePath(KTFilePath*) { KTNotImplemented("getIconForFilePath", kSource); }

// Takes effect with the next request, since launcher() reads the flag each time; clearing it
// brings the desktop back only where there is a display.
void KTWorkspace::setRecordsRequests(bool flag) { gRecordsRequests = flag; }
