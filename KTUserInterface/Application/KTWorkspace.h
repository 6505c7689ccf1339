// KTWorkspace: the framework's access to the desktop: it opens URLs (web
// pages, documentation, files) with the application the desktop assigns to
// them, starts other applications by name and opens a file with a named
// application (Platform/Events/PlatformLauncher.h).
//
//     KTWorkspace::getWorkspace()->openURL(KTURL::createWithStringValue(KTSTR("https://example.com/manual")));
//     KTWorkspace::getWorkspace()->startApplication(KTSTR("Orvo"));       // looks for "Orvo.app"
//
// Callers build URLs from sound-bank data, so only http, https, mailto and
// file URLs reach the desktop; any other scheme is logged and left alone, as
// it would start whatever handler the desktop has for it. The desktop entry
// the package installs registers the application; registerApplication has
// nothing left to do.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTApplication;
class KTFilePath;
class KTImage;
class KTURL;

class KTWorkspace : public KTObject {
    KT_DECLARE_CLASS(KTWorkspace)
public:
    // The shared workspace, made on first use and kept for the life of the process.
    static KTWorkspace* getWorkspace();

    // Nothing for nil.
    void openURL(KTURL* url);
    // A nil name opens with the default application.
    void openURLWithApplication(KTURL* url, KTString* applicationName);
    void startApplication(KTString* applicationName);
    void registerApplication(KTApplication* application);
    void open(KTFilePath* filePath);

    // Not provided: each raises "KTNotImplementedException".
    [[noreturn]] bool isApplicationInstalled(KTString* name);
    [[noreturn]] bool isApplicationRunning(KTString* name);
    [[noreturn]] KTString* getDefaultApplicationIdentifierForURL(KTURL* url);
    [[noreturn]] KTImage* getIconForFilePath(KTFilePath* path);

    // Tests over a display: requests go to the recording launcher, never to the desktop.
    static void setRecordsRequests(bool flag);
};

KTObject* _KTNew_KTWorkspace();
