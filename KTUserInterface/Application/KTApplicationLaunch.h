// How every program built on the framework starts and runs: its main calls
// KTApplicationWillCreate before the application object exists,
// KTApplicationDidCreate once it is made, and returns KTApplicationRun. They
// prepare the runtime, read the preferences and the locales, connect the
// platform's application events to the framework, call the application's
// awake, announce the end of the launch and open the documents handed over
// while the program was launching.
//
//     KTApplicationWillCreate();
//     KTApplication* application = KTNewObject<OVStandAloneApplication>();
//     KTApplicationDidCreate(application);
//     return KTApplicationRun(application);
//
// The platform's requests (open documents, quit, activation, volumes) arrive
// through the handlers KTRegisterPlatformEventHandlersIfNeeded installs on
// the current event loop's platform loop; documents that arrive while the
// launching flag is raised wait in the launch queue for the launch timer.
//
// Threads: main thread only.
#pragma once

class KTApplication;
class KTList;
class KTNotificationCenter;
class KTTimer;

// Raises the launching flag, starts the foundation, primes the class
// registry and installs an event loop when none is; answers the main
// thread's notification center.
KTNotificationCenter* KTApplicationWillCreate();
// The launch proper; answers the 0-second launch timer.
KTTimer* KTApplicationDidCreate(KTApplication* application);
// Runs the event loop; answers 0 when it ends.
int KTApplicationRun(KTApplication* application);

// The log file "<title>.log" in the user's home folder.
void KTApplicationSetLogFilePath(KTApplication* application);
// Installs the application's platform handlers once; nothing for an
// application that is not stand-alone.
void KTRegisterPlatformEventHandlersIfNeeded(KTApplication* application);
// The launch timer's function: opens the queued documents in arrival order.
void KTApplicationRunDidLaunchTimerFunc(void* userData);
// Reads "Locales.xml" and each language's "Locale.xml" from the resource
// folder and creates the locales; a faulty translation table shows the
// "Translation Error" alert and terminates.
void KTApplicationLoadLocales(KTApplication* application);

// The platform's open-documents request (KTFilePaths in arrival order):
// queued while launching, opened at once afterwards. Answers 0.
int KTApplicationHandleOpenDocuments(KTList* paths);
// The platform's quit request: terminate; -128 when the user cancelled.
int KTApplicationHandleQuit();

bool KTApplicationIsLaunching();
// The documents waiting for the launch timer, nil when none.
KTList* KTApplicationGetLaunchQueue();

// Hooks the root view calls around mouse clicks; this system tracks no mouse
// location, so both do nothing.
void ActivateCarbonMouseLocationTrackerIfNeeded();
void DeactivateCarbonMouseLocationTracker();

// Forgets the handlers and the launch state, for tests that launch again.
void _KTApplicationResetLaunchState();
