// The preferences store: change announcements and one store per idle moment,
// the three file forms by extension, unreadable files kept aside instead of
// lost, and the application's preferences path.
#include "KTFileTestSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

class NotificationRecorder : public KTObject {
public:
    // Flattens a notification to its name, or to name:key if the user info carries a key, so that
    // tests can compare the whole sequence as plain strings in order of arrival.
    void handleNotification(KTNotification* notification) override
    {
        std::string name = textOf(notification->getName());
        KTDictionary* info = notification->getUserInfo();
        KTObject* key = info ? info->getObjectForKey(KTSTR("key")) : nullptr;
        received.push_back(key ? name + ":" + textOf(static_cast<KTString*>(key)) : name);
    }
    std::vector<std::string> received;
};

class KTPreferencesTest : public TemporaryFolderTest {
protected:
    // The folder comes first, and any store left from before is dropped. The recorder is
    // registered before a store exists and without naming a sender, so it hears the stores that
    // open() creates later.
    void SetUp() override
    {
        TemporaryFolderTest::SetUp();
        KTPreferences::_resetDefaultPreferences();
        recorder = KTNewObject<NotificationRecorder>();
        KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
        center->registerObserver(recorder, KTPreferencesDidChangeNotificationFunc(), nullptr);
        center->registerObserver(recorder, KTPreferencesNeedsToBeStoredNotificationFunc(), nullptr);
    }
    void TearDown() override
    {
        // Delivers what is still pending while the recorder, the store and the folder all exist.
        // Without it, a late notification could reach the next test or a store could be attempted
        // after the folder is torn down.
        idle();
        // Unregistering has to come before the release, or the center could be left with a dead
        // observer.
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(recorder, nullptr, nullptr);
        recorder->release();
        KTPreferences::_resetDefaultPreferences();
        TemporaryFolderTest::TearDown();
    }

    // Drops the current default store first, so that the next one starts without loaded settings
    // and has to go to the file. The path must be set before asking for the store, which is null
    // without one. Work on the returned store afterwards, not on one from an earlier call.
    KTPreferences* open(const std::string& name)
    {
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(filePath(name));
        return KTPreferences::getDefaultPreferences();
    }

    // The application's idle moment: one event dispatched by the main loop.
    void idle()
    {
        KTHeadlessMainLoop loop;
        // The event does nothing itself; the loop needs something to dispatch before it reaches
        // the idle moment at which queued notifications go out.
        loop.postEvent([] {});
        loop.runUntilIdle();
    }

    // Counts exact matches, so an entry with a key has to be given as name:key.
    int count(const std::string& entry)
    {
        return int(std::count(recorder->received.begin(), recorder->received.end(), entry));
    }

    NotificationRecorder* recorder = nullptr;
};

TEST_F(KTPreferencesTest, ABurstOfChangesIsAnnouncedPerChangeAndStoredOnce)
{
    KTPreferences* prefs = open("Test.plist");
    prefs->setObjectForKey(KTSTR("Built-in Output"), KTSTR("KTDefaultAudioDeviceName"));
    prefs->setObjectForKey(KTNumber::createWithIntValue(512), KTSTR("KTDefaultAudioBufferSize"));
    prefs->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("KTLoggingEnabled"));
    EXPECT_TRUE(recorder->received.empty()) << "nothing is delivered before the idle moment";
    EXPECT_FALSE(exists("Test.plist")) << "changes never write the file directly";

    idle();
    // Three changes give three announcements in the order they were made, but their requests to
    // store are merged into one that arrives last.
    EXPECT_EQ(recorder->received, (std::vector<std::string>{
                                      "KTPreferencesDidChangeNotification:KTDefaultAudioDeviceName",
                                      "KTPreferencesDidChangeNotification:KTDefaultAudioBufferSize",
                                      "KTPreferencesDidChangeNotification:KTLoggingEnabled",
                                      "KTPreferencesNeedsToBeStoredNotification",
                                  }));
    ASSERT_TRUE(exists("Test.plist"));
    EXPECT_EQ(read("Test.plist").substr(0, 1), "{");

    // Nothing changed since: the next idle moment writes nothing.
    std::filesystem::remove(path("Test.plist"));
    idle();
    EXPECT_FALSE(exists("Test.plist"));
}

TEST_F(KTPreferencesTest, EveryFileFormReadsBackWhatWasStored)
{
    struct Case {
        const char* name;
        const char* start;  // how the file begins; nullptr: a binary archive
    } cases[] = {
        {"Zephra.plist", "{"},
        {"Zephra.xml", "<?xml"},
        {"Zephra Preferences", nullptr},
        {"Zephra.prefs", nullptr},
    };
    for (const Case& c : cases) {
        KTPreferences* prefs = open(c.name);
        // A string of digits is the hard case for the text forms: it must come back as a string
        // and not as the number 123.
        prefs->setObjectForKey(KTSTR("123"), KTSTR("digits"));
        // The sum is 0.30000000000000004, not 0.3, so a form that writes too few digits fails the
        // exact comparison below.
        prefs->setObjectForKey(KTNumber::createWithDoubleValue(0.1 + 0.2), KTSTR("double"));
        prefs->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("flag"));
        // The closing nullptr ends the argument list.
        prefs->setObjectForKey(KTList::createWithObjects(KTSTR("a.bank"), KTSTR("b bank"), nullptr), KTSTR("registeredSoundbanks"));
        // Writes at once, without waiting for an idle moment, so the file can be read in the next
        // line.
        prefs->storeNow();
        std::string text = read(c.name);
        if (c.start) {
            EXPECT_EQ(text.substr(0, std::strlen(c.start)), c.start) << c.name;
        } else {
            // For the binary form the test just rules out the openings of the two text forms.
            EXPECT_NE(text.substr(0, 1), "{") << c.name;
            EXPECT_NE(text.substr(0, 1), "<") << c.name;
        }

        // Starts after the writing, so it covers the reading alone, which must not log a single
        // line.
        LogCapture log;
        KTPreferences* again = open(c.name);
        KTObject* digits = again->getObjectForKey(KTSTR("digits"));
        ASSERT_NE(digits, nullptr) << c.name;
        EXPECT_EQ(digits->getClassDescription(), KTString::getClassDescriptionOfClass()) << c.name;
        EXPECT_EQ(textOf(static_cast<KTString*>(digits)), "123") << c.name;
        EXPECT_EQ(again->getDoubleValueForKey(KTSTR("double")), 0.1 + 0.2) << c.name;
        EXPECT_TRUE(again->getBoolValueForKey(KTSTR("flag"))) << c.name;
        KTObject* banks = again->getObjectForKey(KTSTR("registeredSoundbanks"));
        ASSERT_NE(banks, nullptr) << c.name;
        EXPECT_TRUE(banks->isEqualTo(KTList::createWithObjects(KTSTR("a.bank"), KTSTR("b bank"), nullptr))) << c.name;
        EXPECT_TRUE(log.lines().empty()) << c.name << ": " << (log.lines().empty() ? "" : log.lines()[0]);
        // Clears the announcements still queued from this pass before the next file form begins.
        idle();
    }
}

TEST_F(KTPreferencesTest, RemovingAnAbsentKeyStillAnnouncesAndChangesNothing)
{
    KTPreferences* prefs = open("Test.xml");
    prefs->setObjectForKey(KTSTR("v"), KTSTR("present"));
    idle();
    // Forgets the announcements made while setting up, so that the comparison below sees just
    // those of the removal.
    recorder->received.clear();

    // Null as the object removes the key. The store does not check whether the key was there, so
    // both notifications follow, while the one existing entry stays.
    prefs->setObjectForKey(nullptr, KTSTR("absent"));
    idle();
    EXPECT_EQ(recorder->received, (std::vector<std::string>{"KTPreferencesDidChangeNotification:absent",
                                      "KTPreferencesNeedsToBeStoredNotification"}));
    EXPECT_EQ(prefs->getDictionary()->getCount(), 1);

    prefs->setObjectForKey(nullptr, KTSTR("present"));
    // The removal shows at once; just the announcement and the writing wait for the idle moment.
    EXPECT_EQ(prefs->getObjectForKey(KTSTR("present")), nullptr);
}

TEST_F(KTPreferencesTest, SettingOnlyWhenNeededComparesClassAndValue)
{
    KTPreferences* prefs = open("Test.plist");
    prefs->setObjectForKey(KTNumber::createWithIntValue(1), KTSTR("k"));
    idle();
    recorder->received.clear();

    // Neither call changes anything: the first brings an equal number, the second removes a key
    // that is not there. Unlike setObjectForKey(), this variant then stays silent.
    prefs->setObjectForKeyIfNeeded(KTNumber::createWithIntValue(1), KTSTR("k"));
    prefs->setObjectForKeyIfNeeded(nullptr, KTSTR("neverSet"));
    idle();
    EXPECT_TRUE(recorder->received.empty());

    // The string "1" and the number 1 differ in class, which is enough to count as a change.
    prefs->setObjectForKeyIfNeeded(KTSTR("1"), KTSTR("k"));
    idle();
    EXPECT_EQ(count("KTPreferencesDidChangeNotification:k"), 1);
    EXPECT_EQ(prefs->getObjectForKey(KTSTR("k"))->getClassDescription(), KTString::getClassDescriptionOfClass());
}

TEST_F(KTPreferencesTest, TypedGettersAnswerZeroForAbsentOrForeignValues)
{
    KTPreferences* prefs = open("Test.plist");
    prefs->setObjectForKey(KTSTR("YES"), KTSTR("yesString"));
    prefs->setObjectForKey(KTSTR("2.5"), KTSTR("numberString"));
    prefs->setObjectForKey(KTList::createWithObjects(KTSTR("x"), nullptr), KTSTR("list"));
    EXPECT_FALSE(prefs->getBoolValueForKey(KTSTR("absent")));
    EXPECT_EQ(prefs->getIntValueForKey(KTSTR("absent")), 0);
    EXPECT_EQ(prefs->getFloatValueForKey(KTSTR("absent")), 0.0f);
    // Strings are converted by the bool and number getters, so "YES" reads as true and "2.5" as
    // 2.5. A list has no such reading and gives 0 or false instead of raising.
    EXPECT_TRUE(prefs->getBoolValueForKey(KTSTR("yesString")));
    EXPECT_EQ(prefs->getFloatValueForKey(KTSTR("numberString")), 2.5f);
    EXPECT_EQ(prefs->getIntValueForKey(KTSTR("list")), 0);
    EXPECT_FALSE(prefs->getBoolValueForKey(KTSTR("list")));
    // A user's file may hold any class under any key: no string getter hands
    // back a number or a list as a string.
    prefs->setObjectForKey(KTNumber::createWithIntValue(7), KTSTR("number"));
    // The string getter does not convert the other way: the number 7 gives null, not "7".
    EXPECT_EQ(prefs->getStringValueForKey(KTSTR("number")), nullptr);
    EXPECT_EQ(prefs->getStringValueForKey(KTSTR("list")), nullptr);
    EXPECT_TRUE(prefs->getStringValueForKey(KTSTR("yesString"))->isEqualTo(KTSTR("YES")));

    // A null key is a caller's mistake and raises for reading and writing alike, whereas a null
    // object is the way to remove a setting.
    KTException* failure = KTCatchException([&] { prefs->getObjectForKey(nullptr); });
    EXPECT_EQ(exceptionName(failure), "KTAssertionException");
    failure = KTCatchException([&] { prefs->setObjectForKey(KTSTR("v"), nullptr); });
    EXPECT_EQ(exceptionName(failure), "KTAssertionException");
}

TEST_F(KTPreferencesTest, KeyValueCodingOnTheStoreReadsAndWritesSettings)
{
    KTPreferences* prefs = open("Test.plist");
    // Key-value coding on the store ends up in the settings and not in a member, and it announces
    // the change like setObjectForKey().
    prefs->setValueForKey(KTSTR("v"), KTSTR("viaCoding"));
    EXPECT_EQ(textOf(static_cast<KTString*>(prefs->getValueForKey(KTSTR("viaCoding")))), "v");
    idle();
    EXPECT_EQ(count("KTPreferencesDidChangeNotification:viaCoding"), 1);
}

TEST_F(KTPreferencesTest, AMissingFileGivesEmptySettingsAndIsCreatedByTheFirstChange)
{
    EXPECT_EQ(KTPreferences::getDefaultPreferences(), nullptr) << "no store before the path is set";
    LogCapture log;
    KTPreferences* prefs = open("New.plist");
    // Loading waits for the first access. The dictionary is null until getObjectForKey() reads the
    // file, and empty after that if there was none.
    EXPECT_EQ(prefs->getDictionary(), nullptr) << "creating the store does not load it";
    EXPECT_EQ(prefs->getObjectForKey(KTSTR("anything")), nullptr);
    ASSERT_NE(prefs->getDictionary(), nullptr);
    EXPECT_EQ(prefs->getDictionary()->getCount(), 0);
    // A missing file is the normal first start and must not be logged as a failure.
    EXPECT_TRUE(log.lines().empty()) << (log.lines().empty() ? "" : log.lines()[0]);

    prefs->storeNow();
    EXPECT_TRUE(exists("New.plist")) << "an explicit store writes even empty settings";
    std::filesystem::remove(path("New.plist"));
    prefs->setObjectForKey(KTSTR("v"), KTSTR("k"));
    EXPECT_FALSE(exists("New.plist"));
    idle();
    EXPECT_TRUE(exists("New.plist"));
}

TEST_F(KTPreferencesTest, AnUnreadableFileIsKeptAsideAndReplacedByEmptySettings)
{
    // Each case gives the file's name, which selects the form to decode, its damaged contents, and
    // how the log line has to begin.
    struct Case {
        const char* name;
        std::string contents;
        const char* logPrefix;
    } cases[] = {
        {"Garbage.plist", "{ unterminated = (", "Preferences could not be decoded: "},
        {"Garbage.xml", "<?xml version=\"1.0\"?><plist><dict><key>", "Preferences could not be decoded: "},
        {"Garbage Preferences", std::string("\x00\x00\x00\x01\xFF\xFE garbage", 14), "Preferences could not be decoded: "},
        // A well-formed archive whose root is no dictionary.
        {"List.plist", "{ objects = ( { \"@id\" = 0; \"@isa\" = KTList; count = 0; } ); }", "Preferences could not be decoded: "},
        {"Empty.plist", "", "Cannot read preferences."},
    };
    for (const Case& c : cases) {
        write(c.name, c.contents);
        // An older backup already takes the plain name, which forces the store on to ".backup 2".
        write(std::string(c.name) + ".backup", "an older backup");
        LogCapture log;
        KTPreferences* prefs = open(c.name);
        // This first access is what loads the file, logs the failure and sets the file aside.
        EXPECT_EQ(prefs->getObjectForKey(KTSTR("k")), nullptr) << c.name;
        EXPECT_EQ(prefs->getDictionary()->getCount(), 0) << c.name;
        bool logged = false;
        // rfind() at position 0 tests whether the line starts with the prefix. If the prefix ends
        // in a space, the line must also be longer than it, so "Preferences could not be decoded:
        // " with no reason behind it does not count.
        for (const std::string& line : log.lines())
            // A prefix that ends in a colon has the reason after it.
            logged |= line.rfind(c.logPrefix, 0) == 0
                && (std::string(c.logPrefix).back() != ' ' || line.size() > std::strlen(c.logPrefix));
        EXPECT_TRUE(logged) << c.name;

        EXPECT_EQ(read(std::string(c.name) + ".backup"), "an older backup") << "an earlier backup is not overwritten";
        ASSERT_TRUE(exists(std::string(c.name) + ".backup 2")) << c.name;
        EXPECT_EQ(read(std::string(c.name) + ".backup 2"), c.contents) << c.name;

        // With the damaged file moved away its name is free again, so the next change writes a
        // fresh file that can be read back.
        prefs->setObjectForKey(KTSTR("v"), KTSTR("k"));
        idle();
        EXPECT_TRUE(exists(c.name)) << c.name;
        EXPECT_EQ(read(std::string(c.name) + ".backup 2"), c.contents) << "the store writes over the file, not its backup";
        KTPreferences* again = open(c.name);
        EXPECT_EQ(textOf(static_cast<KTString*>(again->getObjectForKey(KTSTR("k")))), "v") << c.name;
    }
}

TEST_F(KTPreferencesTest, AFileThatCannotBeReadNowIsLeftAloneAndNotWrittenOver)
{
    open("Busy.plist")->setObjectForKey(KTSTR("kept"), KTSTR("k"));
    idle();
    const std::string stored = read("Busy.plist");
    // With nothing stored, the later comparison of the file with itself would prove nothing.
    ASSERT_FALSE(stored.empty());
    // The sanitizer's check of an object's dynamic type, the first time it
    // meets a class, probes memory through a pipe: the failure's exception
    // class is met here, while descriptors are left.
    KTRef<KTException>::adopt(KTNewObject<KTException>());
    // No descriptor left for the read: every number below the limit is taken.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup() answers the lowest free number. If 0 to 6 are taken it gives 7, and a limit of 7 then
    // allows 0 to 6 only, so the next attempt to open a file fails.
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    struct rlimit tight = saved;
    // Just the soft limit is lowered. The hard limit stays as it was, which lets the process raise
    // the soft one again afterwards.
    tight.rlim_cur = rlim_t(lowestFree);
    LogCapture log;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    KTPreferences* prefs = open("Busy.plist");
    // The read happens here and not in open(), so this line has to come while the limit is tight.
    KTObject* value = prefs->getObjectForKey(KTSTR("k"));
    // Restored ahead of the checks, since they open files themselves.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(value, nullptr);
    EXPECT_TRUE(log.contains("Cannot read preferences."));
    // A file that could not be opened says nothing about its contents, so it is not set aside as a
    // damaged one is.
    EXPECT_FALSE(exists("Busy.plist.backup"));
    // This store has not seen the file's contents. Writing its settings out would replace the kept
    // value with a dictionary holding just the new one.
    prefs->setObjectForKey(KTSTR("v"), KTSTR("k"));
    idle();
    EXPECT_EQ(read("Busy.plist"), stored) << "the settings file is neither moved nor written over";
    KTPreferences* again = open("Busy.plist");
    EXPECT_EQ(textOf(static_cast<KTString*>(again->getObjectForKey(KTSTR("k")))), "kept");
}

// A settings file far larger than settings can be (junk after them) is not
// read, said with its size, and neither moved nor written over.
TEST_F(KTPreferencesTest, AFileLargerThanSettingsCanBeIsNotReadNorWrittenOver)
{
    open("Large.plist")->setObjectForKey(KTSTR("kept"), KTSTR("k"));
    idle();
    // A hole after the settings: 20 MB that take no room on the disk.
    std::filesystem::resize_file(path("Large.plist"), 20u << 20);
    LogCapture log;
    KTPreferences* prefs = open("Large.plist");
    // The settings at the front of the file are still intact, yet none is read: the size alone
    // decides. 20 << 20 is 20971520 bytes, which the log gives as 20 MB.
    EXPECT_EQ(prefs->getObjectForKey(KTSTR("k")), nullptr);
    EXPECT_TRUE(log.contains("Cannot read preferences: the file holds 20 MB, more than the 16 MB a settings file can hold."));
    prefs->setObjectForKey(KTSTR("v"), KTSTR("k"));
    idle();
    // The change is not written, as the file would shrink to the size of the new settings.
    EXPECT_EQ(std::filesystem::file_size(path("Large.plist")), 20u << 20);
    EXPECT_FALSE(exists("Large.plist.backup"));
}

TEST_F(KTPreferencesTest, AFailedWriteIsLoggedAndTheSettingsStay)
{
    // The folder in this path does not exist and is not created by the store, so the write at the
    // idle moment has to fail.
    KTPreferences* prefs = open("missing folder/Test.plist");
    prefs->setObjectForKey(KTSTR("v"), KTSTR("k"));
    LogCapture log;
    idle();
    EXPECT_TRUE(log.contains("Cannot write preferences."));
    // The failed write does not undo the change, which stays available in memory.
    EXPECT_EQ(textOf(static_cast<KTString*>(prefs->getObjectForKey(KTSTR("k")))), "v");
}

TEST_F(KTPreferencesTest, TheApplicationsPathIsInItsPreferencesFolder)
{
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied into a string because setenv() may invalidate what getenv() returned. After that, the
    // pointer serves just to tell whether the variable was set.
    std::string savedValue = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);

    KTFilePath* byTitle = KTPreferences::createPreferencesFilePath(KTSTR("Zephra"), nullptr);
    ASSERT_NE(byTitle, nullptr);
    EXPECT_EQ(textOf(byTitle->getLastPathComponent()), "Zephra Preferences");
    // The path has to begin with the test's root folder, which shows that the variable was
    // followed.
    EXPECT_EQ(textOf(byTitle->getPosixPath()).rfind(root + "/", 0), 0u);

    KTDictionary* info = KTDictionary::create();
    // The name tries to climb two folders up; the check below requires the same folder as for the
    // plain title.
    info->setObjectForKey(KTSTR("../../escape.plist"), KTSTR("KTPreferencesNameInfo"));
    KTFilePath* named = KTPreferences::createPreferencesFilePath(KTSTR("Zephra"), info);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(textOf(named->getDirectory()->getPosixPath()), textOf(byTitle->getDirectory()->getPosixPath()))
        << "a name from the bundle stays inside the preferences folder";

    // A variable that was not set is removed again instead of being left empty.
    if (saved)
        setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// A place that cannot keep the file is said once, in one log line, and the
// settings live in memory: a pipe or a link to one is never read as a missing
// file nor replaced, a file where the folder belongs is named, a read-only
// file is read but not written over.
TEST_F(KTPreferencesTest, APlaceThatCannotKeepTheSettingsIsSaidOnceAndLeftAsItWas)
{
    // One case below points the variable at a plain file, so its value and whether it existed at
    // all are noted for restoring after each pass.
    const std::string savedConfiguration = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    const bool hadConfiguration = std::getenv("XDG_CONFIG_HOME") != nullptr;
    struct Case {
        const char* what;
        std::function<KTFilePath*()> make; // the file path the store is given
        const char* watched;               // what must stay as it was
        const char* said;
        const char* kept;                  // the value read from the file, when it can be read
    };
    auto storedAndReadOnly = [this]() -> KTFilePath* {
        open("ReadOnly.plist")->setObjectForKey(KTSTR("kept"), KTSTR("k"));
        idle();
        // The permission is taken away after idle() has written the file, as the store would
        // otherwise refuse to write it.
        chmod(path("ReadOnly.plist").c_str(), 0444);
        return filePath("ReadOnly.plist");
    };
    // The lambdas merely describe the setup. Pipes, links and folders are created when the loop
    // calls make(), one case at a time.
    const std::vector<Case> cases = {
        {"a named pipe", [this] { mkfifo(path("Pipe.plist").c_str(), 0644); return filePath("Pipe.plist"); }, "Pipe.plist",
            "Pipe.plist is a named pipe, not a file, so the settings cannot be kept: changes last only until the program ends.",
            nullptr},
        {"a link to a named pipe",
            [this] {
                mkfifo(path("pipe").c_str(), 0644);
                // The target is relative and so resolves within the link's own folder. The case
                // watches the pipe behind the link and not the link.
                symlink("pipe", path("Link.plist").c_str());
                return filePath("Link.plist");
            },
            "pipe", "Link.plist is a link to a named pipe (", nullptr},
        {"a folder", [this] { mkdir(path("Folder.plist").c_str(), 0755); return filePath("Folder.plist"); }, "Folder.plist",
            "Folder.plist is a folder, so the settings cannot be kept", nullptr},
        {"a file where the configuration folder belongs",
            [this] {
                std::ofstream(path("config")) << "not a folder";
                setenv("XDG_CONFIG_HOME", path("config").c_str(), 1);
                return KTPreferences::createPreferencesFilePath(KTSTR("Zephra"), nullptr);
            },
            "config", "config is a file, so the settings cannot be kept: changes last only until the program ends.", nullptr},
        {"a read-only file", storedAndReadOnly, "ReadOnly.plist", "ReadOnly.plist is read-only, so the settings cannot be kept",
            "kept"},
    };
    // Describes an entry by its type and permission bits, adding the contents for a regular file
    // alone, since opening a pipe for reading would wait for a writer. lstat() looks at a link
    // itself, so a link replaced by a file would show.
    auto stateOf = [this](const std::string& name) {
        struct stat st;
        if (lstat(path(name).c_str(), &st) != 0)
            return std::string("nothing");
        return std::to_string(st.st_mode) + (S_ISREG(st.st_mode) ? ":" + read(name) : std::string());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs before the state is noted and the log is captured, so that neither includes the
        // setup; the read-only case even stores through the default store here.
        KTFilePath* file = c.make();
        ASSERT_NE(file, nullptr) << "a folder in the way still names the file";
        const std::string before = stateOf(c.watched);
        LogCapture log;
        // Does what open() does, but with a path object, because one case gets its path from
        // createPreferencesFilePath() and not from a name in the test folder.
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(file);
        KTPreferences* prefs = KTPreferences::getDefaultPreferences();
        // The problem can be asked for before any setting is read or written.
        KTString* problem = prefs->getProblem();
        ASSERT_NE(problem, nullptr);
        EXPECT_NE(textOf(problem).find(c.said), std::string::npos) << textOf(problem);
        // KTCast gives null when there is no string, which then counts as the empty text. The
        // read-only file is the one case that still delivers its value.
        KTString* kept = KTCast<KTString>(prefs->getObjectForKey(KTSTR("k")));
        EXPECT_EQ(kept ? textOf(kept) : std::string(), c.kept ? c.kept : "");
        prefs->setObjectForKey(KTSTR("changed"), KTSTR("k"));
        // Both ways of writing are tried, the idle moment and the explicit store. Neither may
        // touch the watched entry or add a second log line.
        idle();
        prefs->storeNow();
        EXPECT_EQ(textOf(KTCast<KTString>(prefs->getObjectForKey(KTSTR("k")))), "changed") << "kept in memory";
        EXPECT_EQ(stateOf(c.watched), before);
        EXPECT_EQ(log.countContaining("so the settings cannot be kept"), 1);
        EXPECT_EQ(log.count("Cannot write preferences."), 0) << "said once";
        if (hadConfiguration)
            setenv("XDG_CONFIG_HOME", savedConfiguration.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    // The read-only file gets its write permission back before the fixture's TearDown() runs.
    chmod(path("ReadOnly.plist").c_str(), 0644);
}

}  // namespace
