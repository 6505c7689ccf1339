/*
 * Gives an application test its own temporary folder and clean process state, plus an application
 * and a document that note their calls in the test journal. The ApplicationScope constructor
 * redirects the environment, resets the shared state and only then creates the application, since
 * creation may already look at that state. The destructor empties the document list and the
 * notification queue before it releases the application, then restores the environment and deletes
 * the folder. The TestApplication overrides that record do so before handing on to the base class,
 * so the journal shows the order of the calls, even for one that fails later.
 */
#include "KTApplicationTestSupport.h"
#include "../../Support/FoldersRemovedAtExit.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTUserInterface/Application/KTApplicationLaunch.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

KT_IMPLEMENT_CLASS(TestApplication, KTApplication)
KT_IMPLEMENT_CLASS(TestDocument, KTDocument)

static void record(const std::string& entry) { testJournal().push_back(entry); }

// Drops this class's own reference first and lets the base class release its objects last.
void TestApplication::releaseObjects()
{
    KTReleaseAndClear(info);
    KTApplication::releaseObjects();
}

KTFilePath* TestApplication::getApplicationDirectory()
{
    return applicationDirectory.empty() ? nullptr : pathOf(applicationDirectory);
}

KTString* TestApplication::getCreatorTypeString()
{
    record("getCreatorTypeString");
    return KTSTR("ZPHR");
}

// Records the call without passing it on to the base class, as does updateOpenRecentMenu.
void TestApplication::registerClasses() { record("registerClasses"); }

// The hook runs after the base class's awake has finished, so a test acts on an application that
// is already awake.
void TestApplication::awake()
{
    record("awake");
    KTApplication::awake();
    if (duringAwake)
        duringAwake();
}

KTFilePath* TestApplication::getPreferencesFilePath()
{
    record("getPreferencesFilePath");
    return KTApplication::getPreferencesFilePath();
}

KTFilePath* TestApplication::getResourceFilePath()
{
    record("getResourceFilePath");
    return KTApplication::getResourceFilePath();
}

KTDictionary* TestApplication::getDefaultLocaleDictionary()
{
    record("getDefaultLocaleDictionary");
    return KTApplication::getDefaultLocaleDictionary();
}

void TestApplication::updateOpenRecentMenu() { record("updateOpenRecentMenu"); }

// Returns an autoreleased document: a caller that wants to keep it past the pool must retain it.
KTDocument* TestApplication::createNewDocument()
{
    return static_cast<KTDocument*>(KTNewObject<TestDocument>()->autorelease());
}

bool TestApplication::openDocumentWithContentsOfFile(KTFilePath* path)
{
    record("open " + textOf(path->getLastPathComponent()));
    return KTApplication::openDocumentWithContentsOfFile(path);
}

// Nothing is read from disk, so a test can open a path where no file exists. The last path
// component becomes the name used in the journal: "/tmp/x/Song.hva" gives "Song.hva".
bool TestDocument::loadContentsOfFile(KTFilePath* path)
{
    setFilePath(path);
    name = textOf(path->getLastPathComponent());
    return true;
}

// Ignores the path and writes nothing. The attempt is recorded even when it fails, and changed is
// cleared only on success, so after a failure hasChanges still answers true.
bool TestDocument::writeToFile(KTFilePath*)
{
    record("save " + name);
    if (writeSucceeds)
        changed = false;
    return writeSucceeds;
}

void TestDocument::orderFront() { record("front " + name); }

ApplicationScope::ApplicationScope()
{
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char pattern[] = "/tmp/kt-application-XXXXXX";
    if (mkdtemp(pattern))
        _folder = pattern;
    // A death test's child ends the process inside the scope, through the
    // task's exit (clean-up handlers, then _exit) or std::exit (static
    // destructors): the folder goes either way.
    FoldersRemovedAtExit::add(_folder);
    // The handler gets this scope as its argument, so the destructor must unregister the same
    // function and argument pair before the object goes away.
    KTTask::getCurrentTask()->registerCleanUpHandler(&ApplicationScope::removeFolder, this);
    // The log file and the preferences land in this test's folder.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
        // An unset variable is saved as an empty string, which the destructor takes as the sign to
        // unset it again.
        const char* value = std::getenv(name);
        _savedEnvironment.emplace_back(name, value ? value : "");
        setenv(name, _folder.c_str(), 1);
    }
    KTLocale::_removeAllLocales();
    KTPreferences::_resetDefaultPreferences();
    _KTApplicationResetResourceState();
    _KTApplicationResetLaunchState();
    testJournal().clear();
    _application = KTNewObject<TestApplication>();
    // If an earlier application had survived, the singleton would still be that one, and the calls
    // that go through it would miss the application made here.
    EXPECT_EQ(KTApplication::getApplication(), _application) << "an application of an earlier test is still alive";
}

ApplicationScope::~ApplicationScope()
{
    // removeDocument shrinks the list, so the loop takes the last document until none is left
    // instead of walking by index.
    KTList* documents = _application->getDocuments();
    while (documents->getCount() > 0)
        _application->removeDocument(static_cast<KTDocument*>(documents->getLastObject()));
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(_application, nullptr, nullptr);
    // Queued notifications keep their sender: deliver them while the test's
    // application is still the singleton, so that it goes with the test.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    _application->release();
    KTSetLogFilePath(nullptr);
    KTLocale::_removeAllLocales();
    KTPreferences::_resetDefaultPreferences();
    _KTApplicationResetResourceState();
    _KTApplicationResetLaunchState();
    for (const auto& [name, value] : _savedEnvironment)
        value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    // Unregistered before the direct call below, so the task keeps no pointer to a destroyed
    // scope.
    KTTask::getCurrentTask()->unregisterCleanUpHandler(&ApplicationScope::removeFolder, this);
    removeFolder(this);
    FoldersRemovedAtExit::remove(_folder);
}

// Static and with a void pointer to fit the clean-up handler's signature. The error_code overload
// reports a failure through its argument instead of throwing, which matters inside a destructor
// and at process end.
void ApplicationScope::removeFolder(void* scope)
{
    std::error_code ignored;
    std::filesystem::remove_all(static_cast<ApplicationScope*>(scope)->_folder, ignored);
}

// Makes the missing parent folders first, since an output stream creates a file but no folders.
// Binary mode keeps the contents byte for byte.
void ApplicationScope::write(const std::string& relative, const std::string& contents) const
{
    std::filesystem::path path = std::filesystem::path(_folder) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// Puts the document straight into the list without going through the application's addDocument. No
// file is created, but the document has a path in the test's folder and so counts as saved before.
TestDocument* ApplicationScope::addDocument(const std::string& name, bool changed)
{
    auto* document = static_cast<TestDocument*>(KTNewObject<TestDocument>()->autorelease());
    document->loadContentsOfFile(pathOf(_folder + "/" + name));
    document->changed = changed;
    _application->getDocuments()->addObject(document);
    return document;
}
