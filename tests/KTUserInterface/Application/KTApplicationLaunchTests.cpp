// The launch: its steps in order, the locales, the documents handed over while
// launching and the platform's requests.
#include "KTApplicationTestSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Application/KTApplicationLaunch.h"
#include "KTUserInterface/Application/KTClassPriming.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Menus/KTMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Runs the launch against a scripted platform. SetUp clears the language variables and points the
// application at the fixture folder, launch() performs the two creation calls, and tests then
// advance the platform's clock to let the launch timer fire. What happened is read from the shared
// test journal, the log capture or the notification observer, so tests clear the journal where
// earlier entries would mix in.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The user's language decides nothing here: the locales' order does.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            // The value is copied into a std::string before unsetenv, since the pointer from
            // getenv need not stay valid afterwards. An unset variable is kept as an empty string,
            // which TearDown turns back into unset.
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? value : "");
            unsetenv(name);
        }
        // Set before any launch; tests that need other resources overwrite it before calling
        // launch().
        application->applicationDirectory = fixtureApplicationDirectory();
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved)
            value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    }
    // Answers the launch timer, which has not fired yet. Tests that need the queued files opened
    // or the end announced must advance the clock themselves.
    KTTimer* launch()
    {
        // A program ships its menu-bar resource: resource folders made here get the framework's.
        const std::filesystem::path resources = application->applicationDirectory + "/Resources";
        // The copy is made just when a Resources folder exists without the file: copy_file throws
        // if the target is already there, and a test with no application directory has nowhere to
        // copy to.
        if (!application->applicationDirectory.empty() && std::filesystem::is_directory(resources)
            && !std::filesystem::exists(resources / "MenuBar.plist"))
            std::filesystem::copy_file(KT_FRAMEWORK_RESOURCES_DIR "/MenuBar.plist", resources / "MenuBar.plist");
        // The order matters: KTApplicationWillCreate prepares the launch before
        // KTApplicationDidCreate runs its steps on the application.
        KTApplicationWillCreate();
        return KTApplicationDidCreate(application.get());
    }
    // Keeps the named entries in order and folds repeats into one. The comparison is with the last
    // entry kept, so equal entries separated by unlisted ones fold too: A, x, A gives A when x is
    // not listed, but A, B, A when B is.
    static std::vector<std::string> journalEntries(std::initializer_list<std::string> kept)
    {
        std::vector<std::string> entries;
        for (const std::string& entry : testJournal())
            if (std::find(kept.begin(), kept.end(), entry) != kept.end()
                && (entries.empty() || entries.back() != entry))
                entries.push_back(entry);
        return entries;
    }
    static std::vector<std::string> opened()
    {
        std::vector<std::string> entries;
        // rfind with position 0 can match at the start alone, so this is a prefix test.
        for (const std::string& entry : testJournal())
            if (entry.rfind("open ", 0) == 0)
                entries.push_back(entry);
        return entries;
    }
    std::vector<std::pair<std::string, std::string>> saved;
    // Declared before the application, so it captures what is logged while the application is made
    // and is destroyed after it.
    LogCapture log;
    ApplicationScope application;
    // adopt takes over the reference from KTNewObject without adding one, so the observer goes
    // away with the fixture.
    KTRef<TestNotificationObserver> observer = KTRef<TestNotificationObserver>::adopt(KTNewObject<TestNotificationObserver>());
};

TEST_F(LaunchTest, StepsRunInOrderAndTheLaunchEndsInTheLoop)
{
    // Registered before the launch to catch an announcement that comes too early; the count must
    // still be 0 once launch() has returned.
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("KTApplicationFinishedLaunchingNotification"), nullptr);
    // Leaves a mark from inside awake, which shows that the hook runs before the recent menu is
    // updated.
    application->duringAwake = [] { testJournal().push_back("awake running"); };
    KTTimer* timer = launch();
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isValid());
    // The launching state ends with KTApplicationDidCreate, although the timer is still waiting.
    EXPECT_FALSE(KTApplicationIsLaunching());
    // getResourceFilePath is expected twice because the creator type and the preferences path lie
    // between its two uses, so the folding in journalEntries does not join them.
    EXPECT_EQ(journalEntries({"registerClasses", "getCreatorTypeString", "getPreferencesFilePath", "getResourceFilePath",
                  "getDefaultLocaleDictionary", "awake", "awake running", "updateOpenRecentMenu"}),
        // The resource folder, with the menu-bar resource, comes right after the classes.
        (std::vector<std::string>{"registerClasses", "getResourceFilePath", "getCreatorTypeString", "getPreferencesFilePath",
            "getResourceFilePath", "getDefaultLocaleDictionary", "awake", "awake running", "updateOpenRecentMenu"}));
    EXPECT_TRUE(application->getMainMenu()->isMainMenu());
    EXPECT_NE(KTPreferences::getDefaultFilePath(), nullptr);
    EXPECT_EQ(textOf(KTGetLogFilePath()->getLastPathComponent()), "Application.log");
    // Announced once the loop runs, not before.
    EXPECT_EQ(observer->count, 0);
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("KTApplicationFinishedLaunchingNotification"), nullptr);
    // Advancing the clock fires the timer; firing the queue afterwards delivers the announcement
    // if it was queued rather than posted at once.
    application.platform()->advanceTime(0.01);
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
    EXPECT_EQ(observer->count, 1);
}

TEST_F(LaunchTest, ClassRegistryIsPrimedInTheTablesOrder)
{
    // No launch is needed here: the table and the priming are used directly. The first and last
    // names pin the ends of the order, and the loop checks that each name in between has a
    // registered description.
    int count = 0;
    const char* const* names = KTGetPrimedClassNames(&count);
    ASSERT_GT(count, 0);
    EXPECT_STREQ(names[0], "KTClassDescription");
    EXPECT_STREQ(names[count - 1], "KTHFSFilePath");
    // The answer equals the table's length, so no name was passed over.
    EXPECT_EQ(KTPrimeClassRegistry(), count);
    for (int i = 0; i < count; ++i)
        EXPECT_NE(KTClassDescription::getRegisteredClassDescriptionWithName(str(names[i])), nullptr) << names[i];
    // Priming deletes what it makes directly: nothing is reported as a stray delete.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(LaunchTest, FilesHandedOverDuringAwakeOpenInArrivalOrderFromTheLaunchTimer)
{
    // The files arrive while awake is still running. The document count inside the hook proves
    // that they are held back rather than opened on the spot.
    application->duringAwake = [&] {
        application.platform()->simulateOpenFiles({application.folder() + "/First.hva"});
        application.platform()->simulateOpenFiles({application.folder() + "/Second.hva"});
        EXPECT_EQ(application->getDocuments()->getCount(), 0);
    };
    launch();
    // The queue holds one entry per request until the timer fires, and is nullptr once it has been
    // worked off.
    ASSERT_NE(KTApplicationGetLaunchQueue(), nullptr);
    EXPECT_EQ(KTApplicationGetLaunchQueue()->getCount(), 2);
    // Cleared so that opened() lists just what the timer opens.
    testJournal().clear();
    application.platform()->advanceTime(0.01);
    EXPECT_EQ(opened(), (std::vector<std::string>{"open First.hva", "open Second.hva"}));
    EXPECT_EQ(application->getDocuments()->getCount(), 2);
    EXPECT_EQ(KTApplicationGetLaunchQueue(), nullptr);
    // After the launch a request opens at once.
    testJournal().clear();
    // The clock is not advanced this time: without a queue the request goes straight to opening.
    application.platform()->simulateOpenFiles({application.folder() + "/Third.hva"});
    EXPECT_EQ(opened(), (std::vector<std::string>{"open Third.hva"}));
}

TEST_F(LaunchTest, EmptyOpenRequestAnswersZeroAndCancelledQuitAnswersUserCancelled)
{
    launch();
    // The nullptr ends the argument list, so this is an empty list. It and a missing list both
    // answer 0, which means no error.
    EXPECT_EQ(KTApplicationHandleOpenDocuments(KTList::createWithObjects(nullptr)), 0);
    EXPECT_EQ(KTApplicationHandleOpenDocuments(nullptr), 0);
    // The changed document makes quitting ask first. Answer 1 cancels that alert; without a queued
    // answer and a changed document there would be nothing to cancel.
    application.addDocument("Song.hva", true);
    application.platform()->queueAlertAnswer(1);
    // -128 is the platform's code for an action cancelled by the user, and the terminating flag
    // must be down afterwards so that the application can go on.
    EXPECT_EQ(KTApplicationHandleQuit(), -128);
    EXPECT_FALSE(application->isTerminating());
    EXPECT_EQ(application.platform()->getShownAlerts().back().title, "Quit");
}

TEST_F(LaunchTest, ActivationAndVolumesBecomeNotifications)
{
    launch();
    // Registered after the launch and for this application as sender, so notifications of the
    // launch itself stay out of the result.
    for (const char* name : {"KTApplicationDidBecomeActiveNotification", "KTApplicationDidResignActiveNotification",
             "KTApplicationVolumeMountedNotification", "KTApplicationVolumeUnmountedNotification"})
        KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), str(name), application.get());
    testJournal().clear();
    application.platform()->simulateActivation(true);
    application.platform()->simulateVolume("/media/stick", true);
    application.platform()->simulateVolume("/media/stick", false);
    application.platform()->simulateActivation(false);
    // Queued notifications are delivered here, before the observer is unregistered; unregistering
    // first would lose them. The expected list follows the order of the simulated events.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
    std::vector<std::string> notifications;
    // The prefix "notification " is 13 characters long, so substr(13) leaves the bare name.
    for (const std::string& entry : testJournal())
        if (entry.rfind("notification ", 0) == 0)
            notifications.push_back(entry.substr(13));
    EXPECT_EQ(notifications, (std::vector<std::string>{"KTApplicationDidBecomeActiveNotification", "KTApplicationVolumeMountedNotification",
                                 "KTApplicationVolumeUnmountedNotification", "KTApplicationDidResignActiveNotification"}));
}

// Each volume notification carries an empty user info, whatever the volume.
TEST_F(LaunchTest, VolumeNotificationsCarryAnEmptyUserInfo)
{
    launch();
    struct Observer : KTObject {
        std::vector<int> counts;
        void handleNotification(KTNotification* notification) override
        {
            KTDictionary* info = notification->getUserInfo();
            // -1 stands for a missing user info, which keeps it apart from the empty dictionary's
            // 0.
            counts.push_back(info ? info->getCount() : -1);
        }
    };
    // _initNewObject answers a base pointer, hence the cast back; adopt then takes the object's
    // first reference.
    KTRef<Observer> volumes = KTRef<Observer>::adopt(static_cast<Observer*>((new Observer)->_initNewObject()));
    for (const char* name : {"KTApplicationVolumeMountedNotification", "KTApplicationVolumeUnmountedNotification"})
        KTNotificationCenter::getDefaultCenter()->registerObserver(volumes.get(), str(name), application.get());
    application.platform()->simulateVolume("/media/stick", true);
    application.platform()->simulateVolume("/media/stick", false);
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(volumes.get(), nullptr, nullptr);
    EXPECT_EQ(volumes->counts, (std::vector<int>{0, 0}));
}

TEST_F(LaunchTest, LocalesFromTheResourceFolder)
{
    launch();
    KTList* languages = KTLocale::getLanguages();
    ASSERT_EQ(languages->getCount(), 3);
    EXPECT_EQ(textOf(KTLocale::getDefaultLocale()->getLanguage()), "English");
    EXPECT_EQ(textOf(KTLocale::getLocaleWithLanguage(str("German"))->getDateFormat()), "%d.%m.%Y");
    // French is listed without a Locale.xml: the default dictionary.
    KTLocale* french = KTLocale::getLocaleWithLanguage(str("French"));
    ASSERT_NE(french, nullptr);
    EXPECT_EQ(textOf(french->getDateFormat()), textOf(static_cast<KTString*>(KTGetDefaultLocaleDictionary()->getObjectForKey(KTSTR("DateFormat")))));
    // The launch also writes the chosen language into the preferences, so both must agree even
    // though no preference was set beforehand.
    EXPECT_EQ(textOf(KTPreferences::getDefaultPreferences()->getStringValueForKey(KTSTR("KTPreferredLocaleLanguage"))),
        textOf(KTLocale::getUserLocale()->getLanguage()));
}

TEST_F(LaunchTest, PreferredLanguageChoosesTheUserLocale)
{
    // German is in the language list and is taken. Klingon is not, so the user locale falls back
    // to English and the stored preference is replaced by it.
    const struct {
        const char* preferred;
        const char* user;
    } cases[] = {{"German", "German"}, {"Klingon", "English"}};
    for (const auto& c : cases) {
        // Locales, preferences and launch state outlive a single launch, so each pass clears them;
        // otherwise the second would see the first one's choice.
        KTLocale::_removeAllLocales();
        KTPreferences::_resetDefaultPreferences();
        _KTApplicationResetLaunchState();
        // The preference is stored in the file the launch will use, then the preferences in memory
        // are dropped, so the launch has to read it back from disk.
        KTPreferences::setDefaultFilePath(application->getPreferencesFilePath());
        KTPreferences::getDefaultPreferences()->setObjectForKey(str(c.preferred), KTSTR("KTPreferredLocaleLanguage"));
        KTPreferences::getDefaultPreferences()->storeNow();
        KTPreferences::_resetDefaultPreferences();
        launch();
        EXPECT_EQ(textOf(KTLocale::getUserLocale()->getLanguage()), c.user) << c.preferred;
        EXPECT_EQ(textOf(KTPreferences::getDefaultPreferences()->getStringValueForKey(KTSTR("KTPreferredLocaleLanguage"))), c.user)
            << c.preferred;
    }
}

TEST_F(LaunchTest, WithoutLocalesXmlOneEnglishLocaleExists)
{
    application->applicationDirectory = application.folder();
    // Any file will do: writing it creates the Resources folder, which then lacks Locales.xml. The
    // folder's presence also makes launch() supply the menu bar.
    application.write("Resources/Button.png", "png");
    launch();
    EXPECT_TRUE(log.contains("Locales.xml not found at " + application.folder() + "/Resources"));
    ASSERT_EQ(KTLocale::getLocales()->getCount(), 1);
    EXPECT_EQ(textOf(KTLocale::getUserLocale()->getLanguage()), "English");
    // Compares the objects, not their languages: the single locale serves as both user and default
    // locale.
    EXPECT_EQ(KTLocale::getUserLocale(), KTLocale::getDefaultLocale());
}

TEST_F(LaunchTest, DamagedLocaleFilesAreLoggedAndTheLaunchGoesOn)
{
    // The damage grows more local from case to case: the list itself, its Languages key, one
    // language's file, and a name that points outside the folder. One locale is left in each. In
    // the third, English has no Locale.xml and still counts, while German has an unreadable one
    // and is dropped.
    const struct {
        const char* name;
        std::string locales;
        std::string germanLocale;
        const char* logLine;
        int localeCount;
    } cases[] = {
        {"unreadable list", "<plist><dict", "", "Error while reading Locales.xml", 1},
        {"no languages", xmlPlist("<dict><key>Other</key><string>x</string></dict>"), "", "Missing property 'Languages' in Locales.xml", 1},
        {"unreadable language", xmlPlist("<dict><key>Languages</key><array><string>English</string><string>German</string></array></dict>"),
            "not a property list", "Resources for language German not readable.", 1},
        {"language leaving the folder", xmlPlist("<dict><key>Languages</key><array><string>../x</string></array></dict>"), "",
            "Resources for language ../x not readable.", 1},
    };
    for (const auto& c : cases) {
        KTLocale::_removeAllLocales();
        _KTApplicationResetLaunchState();
        // The resource location is decided once and kept, so without this reset the second case
        // would still read the first one's folder.
        _KTApplicationResetResourceState();
        // A folder per case keeps the files written for one from showing up in the next.
        const std::string program = application.folder() + "/" + c.name;
        application->applicationDirectory = program;
        application.write(std::string(c.name) + "/Resources/Locales.xml", c.locales);
        // An empty text means that no German file is written at all, which is different from
        // writing an empty one.
        if (!c.germanLocale.empty())
            application.write(std::string(c.name) + "/Resources/German.lproj/Locale.xml", c.germanLocale);
        launch();
        EXPECT_TRUE(log.contains(c.logLine)) << c.name;
        EXPECT_EQ(KTLocale::getLocales()->getCount(), c.localeCount) << c.name;
    }
}

TEST_F(LaunchTest, MismatchedTranslationShowsTheErrorAndTerminates)
{
    application->applicationDirectory = application.folder();
    application.write("Resources/Locales.xml", xmlPlist("<dict><key>Languages</key><array><string>German</string></array></dict>"));
    // The key takes a number (%d) and its translation a string (%s). Formatting a number through
    // the translation would read the wrong argument type, so the launch refuses the pair.
    application.write("Resources/German.lproj/Locale.xml",
        xmlPlist("<dict><key>Translations</key><dict><key>%d files</key><string>%s Dateien</string></dict></dict>"));
    // The user cancels the termination with an open changed document, so the test process goes on.
    application.addDocument("Song.hva", true);
    // Answers are used in the order the alerts appear: 0 dismisses the translation error, 1
    // cancels the quit alert that the termination brings up.
    application.platform()->queueAlertAnswer(0);
    application.platform()->queueAlertAnswer(1);
    launch();
    const auto& shown = application.platform()->getShownAlerts();
    // An ASSERT, because the checks below index the first two alerts.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Translation Error");
    EXPECT_EQ(shown[0].text, "Language:German\n\n%d files -> %s Dateien\n\nApplication will be terminated!");
    EXPECT_EQ(shown[0].defaultButton, "OK");
    // No cancel button: the user can acknowledge the error but not decline the termination.
    EXPECT_EQ(shown[0].cancelButton, "");
    EXPECT_EQ(shown[1].title, "Quit");
}

TEST_F(LaunchTest, LaunchPreconditionsRaiseTheirAssertions)
{
    // Without an application directory getResourceFilePath answers nullptr, which trips the first
    // assertion. The creation calls are made directly, since launch() would let the exception
    // escape.
    application->applicationDirectory.clear();
    KTApplicationWillCreate();
    KTException* raised = KTCatchException([&] { KTApplicationDidCreate(application.get()); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(textOf(raised->getName()), "KTAssertionException");
    EXPECT_NE(textOf(raised->getReason()).find("resourceFilePath != 0"), std::string::npos);
    EXPECT_NE(textOf(raised->getReason()).find("KTApplication"), std::string::npos);
    // A null application must be caught by its own assertion, before it is used.
    raised = KTCatchException([&] { KTApplicationDidCreate(nullptr); });
    ASSERT_NE(raised, nullptr);
    EXPECT_NE(textOf(raised->getReason()).find("application != 0"), std::string::npos);
}

TEST_F(LaunchTest, TheResourceFolderBecomesASearchFolderOfInterfaceDefinitions)
{
    // The search paths belong to the loader and not to the application, so they outlast this test.
    // The count taken beforehand is also the index at which the launch's folder must appear.
    KTList* paths = KTUIDLoader::getSearchPaths();
    const int before = paths->getCount();
    launch();
    ASSERT_GT(paths->getCount(), before);
    EXPECT_EQ(textOf(static_cast<KTFilePath*>(paths->getObjectAtIndex(before))->getPosixPath()),
        textOf(application->getResourceFilePath()->getPosixPath()));
    // Trims the list to its former length, so later tests do not search this application's folder.
    while (paths->getCount() > before)
        paths->removeLastObject();
}

} // namespace
