// Launch, the platform's application events and the event loop.
#include "KTUserInterface/Application/KTApplicationLaunch.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTRunLoopObserver.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Application/KTApplicationSupport.h"
#include "KTUserInterface/Application/KTClassPriming.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Diagnostics/KTDiagnosticsSupport.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformEventLoop.h"
#include "Platform/System/PlatformCrashLog.h"


#include <cerrno>
#include <cstdio>
#include <memory>

// Process-wide launch state, main thread only.
static bool gIsLaunching = false;
// Nil until the first document arrives during the launch. The list is owned here and released by
// KTApplicationRunDidLaunchTimerFunc or by the reset.
static KTList* gLaunchQueue = nullptr;
static bool gArePlatformHandlersInstalled = false;
// The loop the launch made when the program brought none.
static std::unique_ptr<KTEventLoop> gLaunchEventLoop;

bool KTApplicationIsLaunching() { return gIsLaunching; }
KTList* KTApplicationGetLaunchQueue() { return gLaunchQueue; }

// Puts back the three values that a second launch depends on: with the handlers flag still raised,
// KTRegisterPlatformEventHandlersIfNeeded would install nothing. Documents still in the queue are
// dropped unopened.
void _KTApplicationResetLaunchState()
{
    gIsLaunching = false;
    KTReleaseAndClear(gLaunchQueue);
    gArePlatformHandlersInstalled = false;
}

//==============================================================================
// Before the application exists

KTNotificationCenter* KTApplicationWillCreate()
{
    // Raised before anything else, so that a document request arriving at any point of the
    // start-up is queued; KTApplicationDidCreate lowers it again.
    gIsLaunching = true;
    // Seeds the random generator, makes the first pool (released when the
    // task ends), marks the main thread and registers the linked classes.
    KTFoundationStartUp();
    KTThread::getCurrentThread()->setIsMainThread(true);
    KTPrimeClassRegistry();
    // A loop the program installed beforehand is kept. Otherwise one with a display is tried
    // first, and a headless one stands in when no display can be had, so KTApplicationDidCreate
    // and KTApplicationRun find a current loop.
    if (!KTEventLoop::getCurrentEventLoop()) {
        gLaunchEventLoop = KTEventLoop::createWithDisplay();
        if (!gLaunchEventLoop)
            gLaunchEventLoop = KTEventLoop::createHeadless();
        gLaunchEventLoop->install();
    }
    return KTNotificationCenter::getDefaultCenter();
}

//==============================================================================
// Locales

static KTDictionary* readXMLDictionary(KTFilePath* path)
{
    // Assigned inside the block, so it stays nil when the reader raises. Callers see nil for a
    // damaged file and write their own log line.
    KTDictionary* dictionary = nullptr;
    // A damaged file is reported by its reader; the launch goes on without it.
    if (KTCatchException([&] { dictionary = KTDictionaryWithXMLFilePath(path); }))
        return nullptr;
    return dictionary;
}

// Answers nothing: callers find the new locale afterwards through KTLocale, by its language or in
// the list of locales. The folder may be nil, as for the built-in English locale, which has no
// resources of its own on disk.
static void createLocale(KTString* language, KTDictionary* dictionary, KTFilePath* folder)
{
    KTLocale* locale = KTNewObject<KTLocale>();
    locale->initWithLanguageAndDictionary(language, dictionary);
    locale->setResourcePath(folder);
    locale->autorelease();
}

// True when the program must end for a faulty translation.
static bool checkTranslations(KTApplication* application, KTString* language)
{
    // Looks the locale up by language rather than taking it as an argument, so createLocale must
    // have run for this language first. No locale or no faults counts as a pass.
    KTLocale* locale = KTLocale::getLocaleWithLanguage(language);
    KTDictionary* faults = locale ? locale->checkTranslationTable() : nullptr;
    if (!faults)
        return false;
    KTList* lines = KTList::createWithObjects(KTString::createWithFormat("Language:%@\n", language), nullptr);
    KTList* keys = faults->getAllKeys();
    // Each fault becomes one line of the alert, the key on the left and what the check found on
    // the right, under a heading that names the language.
    for (int i = 0; i < keys->getCount(); ++i)
        lines->addObject(KTString::createWithFormat("%@ -> %@", keys->getObjectAtIndex(i), faults->getObjectForKey(keys->getObjectAtIndex(i))));
    lines->addObject(KTSTR("\nApplication will be terminated!"));
    KTString* text = KTString::createWithComponentsJoinedByString(lines, KTSTR("\n"));
    application->runAlertPanel(KTSTR("Translation Error"), text, KTLocale::getUserLocalizedCString("OK", "Application"), nullptr, nullptr);
    // Terminating comes after the alert has been answered, so the user can read which keys are at
    // fault before the program ends.
    application->terminate();
    return true;
}

void KTApplicationLoadLocales(KTApplication* application)
{
    // Every early return below leaves the launch running. If no locale came of it,
    // KTApplicationDidCreate makes an English one from the application's default dictionary.
    KTFilePath* resourceFolder = application->getResourceFilePath();
    KTFilePath* localesPath = resourceFolder ? resourceFolder->getPathToFileWithNameAndType(KTSTR("Locales.xml"), nullptr) : nullptr;
    if (!localesPath || !localesPath->isFile()) {
        KTString* posixPath = resourceFolder ? resourceFolder->getPosixPath() : nullptr;
        KTLog("Locales.xml not found at %s", posixPath ? posixPath->getCString() : "");
        return;
    }
    KTDictionary* locales = readXMLDictionary(localesPath);
    if (!locales) {
        KTLog("Error while reading Locales.xml");
        return;
    }
    // The cast turns a missing entry and one of the wrong class into the same nil, so both are
    // logged as a missing property.
    auto* languages = KTCast<KTList>(locales->getObjectForKey(KTSTR("Languages")));
    if (!languages) {
        KTLog("Missing property 'Languages' in Locales.xml");
        return;
    }
    // One bad entry costs only its own language: it is logged and the loop goes on. Only a faulty
    // translation table stops the loop, since the program has then been told to terminate.
    for (int i = 0; i < languages->getCount(); ++i) {
        auto* language = KTCast<KTString>(languages->getObjectAtIndex(i));
        // A language name is a folder name: nothing that could leave the resource folder.
        if (!language || language->getLength() == 0 || language->containsString(KTSTR("/")) || language->isEqualTo(KTSTR(".."))) {
            KTLog("Resources for language %s not readable.", language ? language->getCString() : "");
            continue;
        }
        KTFilePath* folder = application->getResourceFilePathForLanguage(language);
        KTFilePath* file = folder ? folder->getSubpath(KTSTR("Locale.xml")) : nullptr;
        // A listed language without a folder or Locale.xml still gets a locale, built from the
        // default dictionary. A Locale.xml that exists but cannot be read gets none, so damage is
        // not covered up by default texts.
        if (!file || !folder->isDirectory() || !file->isFile()) {
            createLocale(language, application->getDefaultLocaleDictionary(), folder);
            continue;
        }
        KTDictionary* dictionary = readXMLDictionary(file);
        if (!dictionary) {
            KTLog("Resources for language %s not readable.", language->getCString());
            continue;
        }
        createLocale(language, dictionary, folder);
        // Checked straight after creation, one language at a time, so the alert concerns a single
        // language and the languages after it are not read.
        if (checkTranslations(application, language))
            return;
    }
}

static void selectPreferredLanguage()
{
    // Brings the stored preference and the user locale into agreement. It has to run after the
    // locales are loaded, because a language is looked up among those.
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTString* key = KTSTR("KTPreferredLocaleLanguage");
    auto* preferred = KTCast<KTString>(preferences->getObjectForKey(key));
    if (preferred) {
        KTLocale* locale = KTLocale::getLocaleWithLanguage(preferred);
        // Already in force: neither the locale nor the preference needs writing.
        if (locale && locale == KTLocale::getUserLocale())
            return;
        // A language without a locale keeps the user locale.
        if (locale)
            KTLocale::setUserLocale(locale);
    }
    // Stores the language actually in use. With "Dutch" stored but no Dutch locale, and English as
    // the user locale, English stays in force and "English" replaces "Dutch" in the preferences.
    if (KTLocale* user = KTLocale::getUserLocale())
        preferences->setObjectForKeyIfNeeded(user->getLanguage(), key);
}

//==============================================================================
// The platform's application events

int KTApplicationHandleOpenDocuments(KTList* paths)
{
    // An empty or missing list is no error; the platform gets the same 0 as for documents that
    // were opened.
    if (!paths || paths->getCount() == 0)
        return 0;
    for (int i = 0; i < paths->getCount(); ++i) {
        auto* path = KTCast<KTFilePath>(paths->getObjectAtIndex(i));
        if (!path)
            continue;
        // While launching, the path is only noted: preferences, locales and menus may not be ready
        // for a document yet. The launch timer opens it later.
        if (gIsLaunching) {
            if (!gLaunchQueue)
                gLaunchQueue = KTNewObject<KTList>();
            // Only objects that passed the KTFilePath cast get in, which is what lets the launch
            // timer cast the entries back without a test.
            gLaunchQueue->addObject(path);
        } else if (KTApplication* application = KTApplication::getApplication()) {
            application->openDocumentWithContentsOfFile(path);
        }
    }
    return 0;
}

int KTApplicationHandleQuit()
{
    KTApplication* application = KTApplication::getApplication();
    if (!application)
        return 0;
    // Terminating may return, since the user can cancel it. The application's own state afterwards
    // decides between 0 and the cancelled answer.
    application->terminate();
    return application->isTerminating() ? 0 : -128;
}

namespace {

// Every platform call enters the framework through the loop's barrier, in a
// pool of its own, and ends with the work after an event.
template <class Body>
void fromPlatform(Body&& body)
{
    // The loop takes a plain function and one pointer, so the body travels as the address of this
    // struct. Both live on the stack of this call, which relies on callFromPlatform running the
    // function before it returns.
    struct Call {
        Body* body;
        static void run(void* info)
        {
            // The pool encloses the body and the work after the event alike, so objects
            // autoreleased by either go when this call ends, not when some later event does.
            KTRunInAutoreleasePool(1, [&] {
                (*static_cast<Call*>(info)->body)();
                // Nil stands for the event, as a platform request has no KTEvent of its own. It
                // comes after the body, so the follow-up work sees the changes the body made.
                KTEvent::didDispatchEvent(nullptr);
            });
        }
    } call{&body};
    KTEventLoop::callFromPlatform(&Call::run, &call);
}

void postApplicationNotification(const char* name, KTDictionary* userInfo)
{
    // Requests can arrive while no application object exists. The notification is then dropped, as
    // it would have no sender.
    KTApplication* application = KTApplication::getApplication();
    if (application)
        KTNotificationCenter::getDefaultCenter()->postNotification(KTString::createWithCString(name), application, userInfo);
}

void didActivate(void*)
{
    fromPlatform([] { postApplicationNotification("KTApplicationDidBecomeActiveNotification", nullptr); });
}

void didDeactivate(void*)
{
    fromPlatform([] { postApplicationNotification("KTApplicationDidResignActiveNotification", nullptr); });
}

void openFiles(const std::vector<std::string>& files, void*)
{
    // Paths that cannot be turned into a KTFilePath are left out and the rest keep their order.
    // The list is made inside the call's pool; a path that must outlive it is held by the launch
    // queue.
    fromPlatform([&] {
        KTList* paths = KTList::createWithObjects(nullptr);
        for (const std::string& file : files)
            if (KTFilePath* path = KTFilePathForSystemPath(file))
                paths->addObject(path);
        KTApplicationHandleOpenDocuments(paths);
    });
}

void quit(void*)
{
    // The status of KTApplicationHandleQuit is not passed on here, since this handler has no
    // result to give it in.
    fromPlatform([] { KTApplicationHandleQuit(); });
}

// The user info is empty: observers look at the volumes again themselves.
void volumeChanged(bool mounted)
{
    // The flag picks the notification name; which volume it was is not handed on, and the two
    // platform handlers ignore the path they receive.
    fromPlatform([&] {
        postApplicationNotification(mounted ? "KTApplicationVolumeMountedNotification" : "KTApplicationVolumeUnmountedNotification",
            KTDictionary::create());
    });
}

void volumeMounted(const std::string&, void*) { volumeChanged(true); }
void volumeUnmounted(const std::string&, void*) { volumeChanged(false); }

void windowFocusChanged(Platform::WindowIdentifier window, bool hasFocus, void*)
{
    // The window is known here only by its platform identifier; finding the matching KTWindow is
    // left to the called function, inside the barrier and pool like the other requests.
    fromPlatform([&] { KTWindowPlatformFocusChanged(window, hasFocus); });
}

void windowCloseRequested(Platform::WindowIdentifier window, void*)
{
    fromPlatform([&] { KTWindowPlatformCloseRequested(window); });
}

} // namespace

void KTRegisterPlatformEventHandlersIfNeeded(KTApplication* application)
{
    if (!application || !application->isStandAlone() || gArePlatformHandlersInstalled)
        return;
    KTEventLoop* loop = KTEventLoop::getCurrentEventLoop();
    KTApplicationAssert(loop != 0, "loop != 0");
    // Raised only once a loop is known to exist, and before the handlers go in, so a repeated call
    // leaves at the test above.
    gArePlatformHandlersInstalled = true;
    // The handlers are plain functions that carry no application pointer. Those that need the
    // application ask for the current one when the request arrives.
    Platform::ApplicationHandlers handlers;
    handlers.didActivate = &didActivate;
    handlers.didDeactivate = &didDeactivate;
    handlers.openFiles = &openFiles;
    handlers.quit = &quit;
    handlers.volumeMounted = &volumeMounted;
    handlers.volumeUnmounted = &volumeUnmounted;
    handlers.windowFocusChanged = &windowFocusChanged;
    handlers.windowCloseRequested = &windowCloseRequested;
    loop->getPlatformLoop()->setApplicationHandlers(handlers);
}

//==============================================================================
// Once the application exists

void KTApplicationSetLogFilePath(KTApplication* application)
{
    KTFilePath* home = KTFilePath::homeDirectory();
    // The name comes from the application's title: a program titled "Draw" logs to "Draw.log".
    // Without a home folder the log destination stays as it was.
    KTFilePath* path = home ? home->getSubpath(KTString::createWithFormat("%@.log", application->getTitle())) : nullptr;
    if (!path)
        return;
    path->setHFSType(KTSTR("TEXT"));
    KTSetLogFilePath(path);
}

KTTimer* KTApplicationDidCreate(KTApplication* application)
{
    KTApplicationAssert(application != 0, "application != 0");
    // First of all steps, so that what the later ones log, such as unreadable locale files, goes
    // to the application's own log. The order of the steps below matters: preferences before
    // locales, locales before the interface search paths, and the launching flag lowered only near
    // the end.
    KTApplicationSetLogFilePath(application);
    application->registerClasses();
    // The menu-bar resource lives in the resource folder: without the folder
    // the launch cannot go on.
    KTFilePath* resourceFilePath = application->getResourceFilePath();
    KTApplicationAssert(resourceFilePath != 0, "resourceFilePath != 0");
    application->getMainMenu()->setupAsMainMenu();
    KTHFSFilePath::setDefaultCreatorType(KTHFSFilePath::getCodeForString(application->getCreatorTypeString()));

    KTFilePath* preferencesFilePath = application->getPreferencesFilePath();
    KTApplicationAssert(preferencesFilePath != 0, "preferencesFilePath != 0");
    // The file path is set before the default preferences are first fetched in this function, so
    // that they are read from the application's own file.
    KTPreferences::setDefaultFilePath(preferencesFilePath);
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTApplicationAssert(preferences != 0, "preferences != 0");
    // A place that cannot keep the settings is the user's to know; the
    // program goes on with settings in memory.
    if (KTString* problem = preferences->getProblem())
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, KTSystemTextForString(problem).c_str());
    KTApplicationLoadLocales(application);
    KTList* locales = KTLocale::getLocales();
    KTApplicationAssert(locales != 0, "locales != 0");
    // Guarantees at least one locale for the language choice that follows, even when Locales.xml
    // is missing or unreadable.
    if (locales->getCount() == 0)
        createLocale(KTSTR("English"), application->getDefaultLocaleDictionary(), nullptr);
    selectPreferredLanguage();
    KTLocale::optimizeMemoryUsage();
    // Interface definitions: the resource folder, and before it the user's
    // language folder where there is one.
    KTUIDLoader::addSearchPath(resourceFilePath);
    if (KTLocale* user = KTLocale::getUserLocale()) {
        KTString* language = user->getLanguage();
        // The folder is named after the user locale's language, which is why the choice above must
        // be made first: with "German" in force, "German.lproj" is added if it exists as a folder.
        KTFilePath* languageFolder = language ? resourceFilePath->getSubpath(KTString::createWithFormat("%@.lproj", language)) : nullptr;
        if (languageFolder && languageFolder->isDirectory())
            KTUIDLoader::addSearchPath(languageFolder);
    }

    // Connects the foundation's run loop observers to the event class, which does the actual
    // registering. Done before awake, so that observers the application adds there find the
    // connection in place.
    KTRunLoopObserver::_setRunLoopRegistationFunctions(&KTEvent::_registerRunLoopObserver, &KTEvent::_unregisterRunLoopObserver);
    // From here on the platform's requests arrive. The launching flag is still raised, so
    // documents handed over during awake wait in the queue.
    KTRegisterPlatformEventHandlersIfNeeded(application);
    application->awake();
    application->updateOpenRecentMenu();
    if (KTAllocationStatisticsAreEnabled()) {
        KTMenu* developer = KTNewObject<KTMenu>();
        developer->addMenuItem(KTSTR("Allocation Statistics"), KTSTR("-9999"), KTSTR(""));
        application->getMainMenu()->addMenuItem(KTSTR("Developer"), nullptr);
        // addMenuItem appends, so the last item is the one just added. The menu's creating
        // reference is given up below, once the item holds the menu.
        application->getMainMenu()->getLastItem()->setSubmenu(developer);
        developer->release();
    }
    if (preferences->getBoolValueForKey(KTSTR("KTScriptingEnabled")))
        application->addScriptMenu();
    KTNotificationCenter::getDefaultCenter()->registerObserver(application, KTSTR("KTPreferencesDidChangeNotification"), nullptr);
    // Lowered before the notification goes out, so an observer that asks whether the program is
    // launching is told no, and a document request it causes is opened at once instead of being
    // queued.
    gIsLaunching = false;
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTApplicationFinishedLaunchingNotification"), application);
    // A zero delay still means after this function: the queued documents are opened from the event
    // loop, when the whole launch is done.
    return KTTimer::createWithFunction(&KTApplicationRunDidLaunchTimerFunc, nullptr, 0, false);
}

void KTApplicationRunDidLaunchTimerFunc(void*)
{
    if (!gLaunchQueue)
        return;
    // Documents opened now may queue nothing more: the launch is over.
    KTList* queue = gLaunchQueue;
    // The queue is detached before the first document opens, so code that runs while a document
    // loads finds no queue, and this function alone releases the list.
    gLaunchQueue = nullptr;
    KTApplication* application = KTApplication::getApplication();
    // The application is tested on each pass. If there is none, the documents are dropped and the
    // list is still released.
    for (int i = 0; application && i < queue->getCount(); ++i)
        application->openDocumentWithContentsOfFile(static_cast<KTFilePath*>(queue->getObjectAtIndex(i)));
    queue->release();
}

int KTApplicationRun(KTApplication* application)
{
    KTApplicationAssert(application != 0, "application != 0");
    KTEventLoop* loop = KTEventLoop::getCurrentEventLoop();
    KTApplicationAssert(loop != 0, "loop != 0");
    // A run that ends by a fatal signal leaves an entry for the next run's bug report.
    if (KTString* name = KTDiagnosticsGetProcessName())
        Platform::installCrashHandler(KTSystemTextForString(name), KTSystemTextForString(application->getVersionInfo()));
    loop->run();
    // The first pool belongs to the task, which releases it at clean-up.
    if (KTAutoreleasePool* pool = KTAutoreleasePool::autoreleasePool(); pool && pool != KTFoundationStartUp())
        pool->release();
    return 0;
}

void ActivateCarbonMouseLocationTrackerIfNeeded() {}
void DeactivateCarbonMouseLocationTracker() {}
