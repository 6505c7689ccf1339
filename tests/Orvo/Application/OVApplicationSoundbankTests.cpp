// The instrument application's registry of sound banks: restoring it from the
// preferences (and from the older per-index keys), storing it, registering
// the banks' archives with the source-wave pool, banks that claim the same
// identifier, reordering and the open panel's check.
#include "Common/Model/SoundbankTestSupport.h"

#include "Common/Model/ModelTestSupport.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Application/OVPreferences.h"
#include "Orvo/Soundbanks/OVSoundbank.h"

#include <filesystem>
#include <fstream>

namespace {

// Gives each test a preferences file of its own and an application that has not read it yet. The
// default preferences, the installed preferences, the source-wave pool and the notification center
// are shared by the whole process, so TearDown has to leave nothing in them for the next test.
class ApplicationSoundbankTest : public SoundbankFolderTest {
protected:
    void SetUp() override
    {
        SoundbankFolderTest::SetUp();
        // The store is pointed at the test's file before the application exists, so nothing is
        // read from or written to another file. createPreferences is left to the tests, which can
        // therefore fill the store before the application restores its banks from it.
        usePreferencesFile();
        application = KTRef<OVApplication>::adopt(KTNewObject<OVApplication>());
    }
    void TearDown() override
    {
        // The application goes first, while the shared objects it works with are still as the test
        // left them.
        application = KTRef<OVApplication>();
        // A test that created the preferences installed the application's own.
        QVPreferences::_resetInstalledPreferences();
        // An archive left registered here would be found under its identifier by a later test.
        QVSourceWavePool::si()->_resetForTesting();
        // A change queues the store's writing for the idle time; written now,
        // it lands in this test's file, not in the file of the next test.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        // Only after the queued writing has run may the store be dropped.
        KTPreferences::_resetDefaultPreferences();
        SoundbankFolderTest::TearDown();
    }
    // A fresh store reading the test's preferences file, as at a new start.
    void usePreferencesFile()
    {
        // Dropping the current store makes the next access build a new one from the file. A change
        // made directly by a test needs storeNow first if it is to be found again.
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(posixFilePath(path("instrument.prefs")));
    }
    // Asks anew on each use because usePreferencesFile replaces the store; a pointer kept across
    // that call would refer to the old one.
    static KTPreferences* preferences() { return KTPreferences::getDefaultPreferences(); }
    std::string bankFile(const std::string& name, const std::string& identifier)
    {
        const std::string file = path(name);
        // An expectation, since the ASSERT macros return without a value and cannot stand in a
        // function that returns a string. The title is the file name; only the identifier matters
        // to the registry tests.
        EXPECT_TRUE(writeBankFile(file, {{"/Info.plist", infoPropertyList({{"identifier", identifier}, {"title", name}})},
                                           {"/Phrases/a.wav", "RIFF"}}));
        return file;
    }
    // The file need not exist. Tests pass a path without a file to get a bank that is registered
    // but not loaded.
    KTRef<OVSoundbank> bankAt(const std::string& file)
    {
        KTRef<OVSoundbank> bank = KTRef<OVSoundbank>::adopt(KTNewObject<OVSoundbank>());
        bank->setSourceFilePosixPath(text(file));
        return bank;
    }
    // The stored list as (identifier, path) pairs, "-" for a missing value,
    // read back from the file by a new store.
    std::vector<std::pair<std::string, std::string>> storedList()
    {
        // This replaces the default store as a side effect, so later calls of preferences() in the
        // same test see the reread file as well.
        usePreferencesFile();
        std::vector<std::pair<std::string, std::string>> entries;
        KTList* list = KTCast<KTList>(preferences()->getObjectForKey(KTSTR("registeredSoundbanks")));
        // A missing list gives one marker pair and not an empty result. A test that expects
        // storedList() to be empty thus also proves that a list was written.
        if (!list)
            return {{"no list", ""}};
        for (int i = 0; i < list->getCount(); ++i) {
            KTDictionary* entry = KTCast<KTDictionary>(list->getObjectAtIndex(i));
            KTString* identifier = entry ? KTCast<KTString>(entry->getObjectForKey(KTSTR("identifier"))) : nullptr;
            KTString* posixPath = entry ? KTCast<KTString>(entry->getObjectForKey(KTSTR("path"))) : nullptr;
            entries.emplace_back(identifier ? textOf(identifier) : "-", posixPath ? textOf(posixPath) : "-");
        }
        return entries;
    }
    std::vector<std::string> registryPaths()
    {
        std::vector<std::string> paths;
        // This list includes banks that could not be opened, so the paths show the registry's full
        // order.
        KTList* banks = application->getSoundbanks();
        for (int i = 0; i < banks->getCount(); ++i)
            paths.push_back(textOf(static_cast<OVSoundbank*>(banks->getObjectAtIndex(i))->getSourceFilePosixPath()));
        return paths;
    }
    static KTFileArchive* poolArchive(const char* identifier)
    {
        return QVSourceWavePool::si()->getFileArchiveRegisteredUnderIdentifier(text(identifier));
    }

    KTRef<OVApplication> application;
};

TEST_F(ApplicationSoundbankTest, FirstStartWithoutPreferencesStoresAnEmptyList)
{
    application->createPreferences();
    EXPECT_EQ(application->getSoundbanks()->getCount(), 0);
    EXPECT_FALSE(application->hasUnloadedSoundbanks());
    EXPECT_TRUE(storedList().empty());
}

namespace {

// The program as it ships: its resources folder holds the Soundbanks folder
// with the demo bank the installation places there.
class ShippedApplication : public OVApplication {
public:
    // Sends the search for shipped banks to the test's folder. The resources member must be set
    // before createPreferences, which does the searching.
    KTFilePath* getResourceFilePath() override { return resources.get(); }
    KTRef<KTFilePath> resources;
};

} // namespace

TEST_F(ApplicationSoundbankTest, AFirstStartRegistersTheBanksTheProgramShipsAndALaterStartKeepsTheUsersChoice)
{
    const std::string folder = path("Resources/Soundbanks");
    std::filesystem::create_directories(folder);
    const std::string demo = folder + "/ZephraDemo.zephra";
    // A real bank is copied, as the test needs one that opens and reports its identifier.
    std::filesystem::copy_file(std::string(ZEPHRA_RESOURCES_DIR) + "/Soundbanks/ZephraDemo.zephra", demo);
    // Not a bank: passed over.
    std::filesystem::create_directories(folder + "/Read Me.zephra");
    {
        std::ofstream(folder + "/notes.txt") << "not a bank";
    }
    // One start of the program. The object is made with plain new, so _initNewObject is called by
    // hand before use, and the resource folder is set before the preferences are created.
    auto start = [&] {
        auto* shipped = new ShippedApplication;
        shipped->_initNewObject();
        shipped->resources = KTRef<KTFilePath>::retain(KTFilePath::createWithPosixPath(text(path("Resources"))));
        application = KTRef<OVApplication>::adopt(shipped);
        application->createPreferences();
    };
    start();
    // Exactly one path: the folder that merely carries the .zephra ending and the text file beside
    // the demo bank are both skipped.
    EXPECT_EQ(registryPaths(), std::vector<std::string>{demo});
    ASSERT_EQ(application->getRegisterdSoundbanks()->getCount(), 1) << "the shipped bank opens";
    auto* bank = static_cast<OVSoundbank*>(application->getRegisterdSoundbanks()->getObjectAtIndex(0));
    ASSERT_NE(bank->getIdentifier(), nullptr);
    EXPECT_NE(poolArchive(textOf(bank->getIdentifier()).c_str()), nullptr) << "its phrases can be found";
    ASSERT_EQ(storedList().size(), 1u) << "written at once";
    EXPECT_EQ(storedList()[0].second, demo);

    // The user removes it; the next start keeps the empty list.
    preferences()->setObjectForKey(KTList::createWithObjects(nullptr), KTSTR("registeredSoundbanks"));
    // Writes at once, because the store is replaced below and a writing still queued for idle time
    // would come too late for the next start.
    preferences()->storeNow();
    application = KTRef<OVApplication>();
    QVPreferences::_resetInstalledPreferences();
    usePreferencesFile();
    start();
    // The shipped bank is still in its folder, so it is the stored empty list that keeps it out. A
    // missing list would count as a first start and bring it back.
    EXPECT_TRUE(registryPaths().empty());
    EXPECT_TRUE(storedList().empty());
}

TEST_F(ApplicationSoundbankTest, OlderPerIndexKeysBecomeTheStoredListAtOnce)
{
    const std::string a = bankFile("a.zephra", "com.example.a");
    const std::string c = bankFile("c.zephra", "com.example.c");
    OVPreferences* instrumentPreferences = application->getInstrumentPreferences();
    // The keys leave a gap at index 2, and index 1 names a file that does not exist. The text
    // under index 40 leads to no bank at all, as the three paths expected below show.
    instrumentPreferences->setFilePathForSoundbankAtIndex(posixFilePath(a), 0);
    instrumentPreferences->setFilePathForSoundbankAtIndex(posixFilePath(path("moved.zephra")), 1);
    instrumentPreferences->setFilePathForSoundbankAtIndex(posixFilePath(c), 3);
    preferences()->setObjectForKey(KTSTR("no bank"), OVPreferences::getSoundbankKeyForIndex(40));
    EXPECT_EQ(textOf(OVPreferences::getSoundbankKeyForIndex(3)), "OVSoundbankPath3");
    EXPECT_EQ(textOf(instrumentPreferences->getFilePathForSoundbankAtIndex(3)->getPosixPath()), c);
    EXPECT_EQ(instrumentPreferences->getFilePathForSoundbankAtIndex(2), nullptr);

    application->createPreferences();
    // The order follows the old indices and the gap closes: 0, 1 and 3 become positions 0, 1 and
    // 2.
    EXPECT_EQ(registryPaths(), (std::vector<std::string>{a, path("moved.zephra"), c}));
    EXPECT_TRUE(application->hasUnloadedSoundbanks());
    // Only banks that are open appear in this list, so c, third in the registry, is second here.
    KTList* loaded = application->getRegisterdSoundbanks();
    ASSERT_EQ(loaded->getCount(), 2);
    EXPECT_EQ(textOf(static_cast<OVSoundbank*>(loaded->getObjectAtIndex(1))->getIdentifier()), "com.example.c");
    // Compares pointers: the pool must hold the bank's own archive object, not a second one opened
    // on the same file.
    EXPECT_EQ(poolArchive("com.example.a"), application->getSoundBankForIdentifier(KTSTR("com.example.a"))->getFileArchive());
    EXPECT_NE(poolArchive("com.example.c"), nullptr);
    EXPECT_EQ(application->getSoundBankForIdentifier(KTSTR("com.example.b")), nullptr);
    // A bank that is not loaded has no identifier to be found by, but its path still finds it.
    EXPECT_EQ(application->getSoundBankForPosixPath(text(path("moved.zephra"))),
        application->getSoundbanks()->getObjectAtIndex(1));

    // The legacy keys stay; the list holds what the banks told.
    EXPECT_EQ(storedList(), (std::vector<std::pair<std::string, std::string>>{
                                {"com.example.a", a}, {"-", path("moved.zephra")}, {"com.example.c", c}}));
    EXPECT_NE(preferences()->getObjectForKey(KTSTR("OVSoundbankPath0")), nullptr);
}

TEST_F(ApplicationSoundbankTest, TheStoredListIsRestoredFromPathsAndDamagedEntriesArePassedOver)
{
    const std::string a = bankFile("a.zephra", "com.example.a");
    // Of the four entries only the first has a usable path; the others are a string, a dictionary
    // without a path and one whose path is a list. The closing nullptr ends each argument list.
    KTList* stored = KTList::createWithObjects(
        KTDictionary::createWithObjectsAndKeys(KTSTR("com.example.stale"), KTSTR("identifier"), text(a), KTSTR("path"), nullptr),
        KTSTR("not a dictionary"),
        KTDictionary::createWithObjectsAndKeys(KTSTR("com.example.x"), KTSTR("identifier"), nullptr),
        KTDictionary::createWithObjectsAndKeys(KTList::createWithObjects(nullptr), KTSTR("path"), nullptr), nullptr);
    preferences()->setObjectForKey(stored, KTSTR("registeredSoundbanks"));
    // An older key beside a stored list is ignored: legacy.zephra does not show up in the registry
    // below.
    preferences()->setObjectForKey(text(path("legacy.zephra")), KTSTR("OVSoundbankPath0"));

    application->createPreferences();
    EXPECT_EQ(registryPaths(), std::vector<std::string>{a});
    // The identifier always comes from the bank's own archive.
    EXPECT_EQ(textOf(static_cast<OVSoundbank*>(application->getSoundbanks()->getObjectAtIndex(0))->getIdentifier()),
        "com.example.a");
    EXPECT_NE(poolArchive("com.example.a"), nullptr);
    // The outdated identifier of the stored entry must not reach the pool, where phrases would be
    // looked up under it.
    EXPECT_EQ(poolArchive("com.example.stale"), nullptr);
}

TEST_F(ApplicationSoundbankTest, AddingAndReorderingStoreTheListInTheApplicationsOrder)
{
    application->createPreferences();
    KTRef<OVSoundbank> a = bankAt(bankFile("a.zephra", "com.example.a"));
    // No file is written for b, so it stays without an identifier and is stored as "-" with its
    // path.
    KTRef<OVSoundbank> b = bankAt(path("b.zephra"));
    KTRef<OVSoundbank> c = bankAt(bankFile("c.zephra", "com.example.c"));
    ASSERT_TRUE(a->isLoaded());
    application->addSoundbank(a.get());
    application->addSoundbank(b.get());
    EXPECT_EQ(storedList(), (std::vector<std::pair<std::string, std::string>>{
                                {"com.example.a", path("a.zephra")}, {"-", path("b.zephra")}}));
    // Emptying the list of added banks leaves the registry alone. After c is added this list
    // counts 1, while a and b are still registered, as the reordering below shows.
    application->setAddedSoundbanks(KTList::createWithObjects(nullptr));
    application->addSoundbank(c.get());
    EXPECT_TRUE(c->isLoaded());
    EXPECT_EQ(application->getAddedSoundbanks()->getCount(), 1);

    KTRef<OVSoundbank> stranger = bankAt(path("x.zephra"));
    // The argument gives an order, not a new content. From c, x, a, c the unregistered x is
    // dropped and the second c ignored; b, which is not named, is kept and moves to the end. The
    // result is c, a, b.
    application->setSoundbanks(KTList::createWithObjects(c.get(), stranger.get(), a.get(), c.get(), nullptr));
    EXPECT_EQ(registryPaths(), (std::vector<std::string>{path("c.zephra"), path("a.zephra"), path("b.zephra")}));
    EXPECT_EQ(storedList(), (std::vector<std::pair<std::string, std::string>>{
                                {"com.example.c", path("c.zephra")}, {"com.example.a", path("a.zephra")}, {"-", path("b.zephra")}}));

    // A value of another kind under the key is replaced, not trusted.
    preferences()->setObjectForKey(KTSTR("damaged"), KTSTR("registeredSoundbanks"));
    // Writes the list again from the registry, so the three banks replace the damaged text.
    application->getInstrumentPreferences()->updateSoundbankPreferences();
    EXPECT_EQ(storedList().size(), 3u);
}

TEST_F(ApplicationSoundbankTest, ABankInAFolderNamedBeyondASCIIIsStoredAndRestoredUnderItsPath)
{
    // Folder and file names together mix an umlaut, Cyrillic and CJK characters, which no
    // single-byte character set covers. A lossy conversion anywhere on the way would change the
    // path.
    const std::string folder = path("M\u00fcsik \u0417\u0430\u043f\u0438\u0441\u044c");
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/\u9332\u97f3.zephra";
    ASSERT_TRUE(writeBankFile(file, {{"/Info.plist", infoPropertyList({{"identifier", "com.example.names"}, {"title", "x"}})},
                                     {"/Phrases/a.wav", "RIFF"}}));
    application->createPreferences();
    KTRef<OVSoundbank> bank = KTRef<OVSoundbank>::adopt(KTNewObject<OVSoundbank>());
    // The name is converted from the system's file name text, and the checks below convert it back
    // with KTSystemTextForString, so both directions are covered.
    bank->setSourceFilePosixPath(KTStringForSystemText(file));
    ASSERT_TRUE(bank->isLoaded());
    application->addSoundbank(bank.get());

    // A new start reads the path back from the preferences file and opens the bank there.
    usePreferencesFile();
    KTList* list = KTCast<KTList>(preferences()->getObjectForKey(KTSTR("registeredSoundbanks")));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getCount(), 1);
    KTDictionary* entry = KTCast<KTDictionary>(list->getObjectAtIndex(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(KTSystemTextForString(KTCast<KTString>(entry->getObjectForKey(KTSTR("path")))), file);
    // The test's own reference goes before the application, so the old bank does not live on
    // through it. With the pool emptied as well, whatever is found later comes from the new start.
    bank = KTRef<OVSoundbank>();
    application = KTRef<OVApplication>();
    QVPreferences::_resetInstalledPreferences();
    QVSourceWavePool::si()->_resetForTesting();
    application = KTRef<OVApplication>::adopt(KTNewObject<OVApplication>());
    application->createPreferences();
    ASSERT_EQ(application->getSoundbanks()->getCount(), 1);
    auto* restored = static_cast<OVSoundbank*>(application->getSoundbanks()->getObjectAtIndex(0));
    EXPECT_EQ(KTSystemTextForString(restored->getSourceFilePosixPath()), file);
    EXPECT_TRUE(restored->isLoaded());
    EXPECT_NE(poolArchive("com.example.names"), nullptr);
}

TEST_F(ApplicationSoundbankTest, ABankWithAnotherBanksIdentifierNeverTakesOverItsPhrases)
{
    application->createPreferences();
    KTRef<OVSoundbank> first = bankAt(bankFile("first.zephra", "com.example.same"));
    KTRef<OVSoundbank> copy = bankAt(bankFile("copy.zephra", "com.example.same"));
    application->addSoundbank(first.get());
    application->updateSoundbanks();
    ASSERT_EQ(poolArchive("com.example.same"), first->getFileArchive());
    {
        // The log is watched only inside this block. The comparison covers the whole list, so each
        // message must appear once and nothing else may be logged.
        LogLines log;
        application->addSoundbank(copy.get());
        application->updateSoundbanks();
        EXPECT_EQ(log.lines, (std::vector<std::string>{
                                 "Soundbank " + path("copy.zephra") + " has the same identifier com.example.same as a registered soundbank.",
                                 "Soundbank " + path("copy.zephra")
                                     + " has the identifier com.example.same of another registered soundbank; its phrases are not available."}));
    }
    // Both are registered and stored; the first keeps its phrases.
    EXPECT_EQ(application->getSoundbanks()->getCount(), 2);
    EXPECT_EQ(storedList().size(), 2u);
    EXPECT_EQ(poolArchive("com.example.same"), first->getFileArchive());
    // With two banks of one identifier, the one registered first is found.
    EXPECT_EQ(application->getSoundBankForIdentifier(KTSTR("com.example.same")), first.get());

    // Once the first bank leaves the registry, the copy's archive serves.
    first->unloadFileArchive();
    // Takes the bank straight out of the application's own list, by identity, as the copy has the
    // same identifier. The notification is therefore posted by hand.
    application->getSoundbanks()->removeObjectIdenticalTo(first.get());
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("OVSoundbankConfigurationChangedNotification"), first.get());
    // Runs the queued handling now instead of at idle time; the pool is checked directly
    // afterwards.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(poolArchive("com.example.same"), copy->getFileArchive());
}

TEST_F(ApplicationSoundbankTest, ARelocatedBankRegistersItsNewArchive)
{
    application->createPreferences();
    KTRef<OVSoundbank> bank = bankAt(bankFile("old.zephra", "com.example.moving"));
    application->addSoundbank(bank.get());
    application->updateSoundbanks();
    // Kept only to show that an archive was registered before the move. It must not be used after
    // the path changes, as the old archive may be gone by then.
    KTFileArchive* before = poolArchive("com.example.moving");
    ASSERT_NE(before, nullptr);
    bank->setSourceFilePosixPath(text(bankFile("new.zephra", "com.example.moving")));
    application->updateSoundbanks();
    EXPECT_EQ(poolArchive("com.example.moving"), bank->getFileArchive());
    // The comparison above would also hold if both sides were null, so the new archive has to be
    // checked on its own.
    EXPECT_NE(poolArchive("com.example.moving"), nullptr);
}

TEST_F(ApplicationSoundbankTest, TheOpenPanelRefusesRegisteredBanksOnlyWhileValidating)
{
    application->createPreferences();
    const std::string a = bankFile("a.zephra", "com.example.a");
    KTRef<OVSoundbank> bank = bankAt(a);
    application->addSoundbank(bank.get());
    EXPECT_TRUE(application->validateOpenPanelPosixPath(text(a)));
    application->setValidateOpenPanel(true);
    EXPECT_FALSE(application->validateOpenPanelPosixPath(text(a)));
    // No file exists at this path, yet it is accepted: the check looks at the registry, not at the
    // disk.
    EXPECT_TRUE(application->validateOpenPanelPosixPath(text(path("b.zephra"))));
    application->setValidateOpenPanel(false);
    EXPECT_TRUE(application->validateOpenPanelPosixPath(text(a)));
}

TEST_F(ApplicationSoundbankTest, TheInstrumentsIdentity)
{
    // Needs no createPreferences: the application knows its identity as soon as it is made.
    EXPECT_EQ(textOf(application->getCreatorTypeString()), "????");
    KTDictionary* info = application->getInfoDictionary();
    EXPECT_EQ(textOf(KTCast<KTString>(info->getObjectForKey(KTSTR("KTTitleInfo")))), "ZephraInstrument");
    EXPECT_EQ(textOf(KTCast<KTString>(info->getObjectForKey(KTSTR("KTVersionInfo")))), "1.5.1.2");
    KTString* preferencesName = KTCast<KTString>(info->getObjectForKey(KTSTR("KTPreferencesNameInfo")));
    ASSERT_NE(preferencesName, nullptr);
    // Only the ending of the preferences file name is fixed here.
    EXPECT_TRUE(preferencesName->hasSuffix(KTSTR(".prefs")));
}

} // namespace
