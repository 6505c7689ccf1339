// The family's sound-library registry: identity from the archive with the
// user's language, libraries that claim the same identifier, storage in the
// preferences with its changed flag, damaged stored values, the vendors and
// their web addresses.
#include "Common/Model/SoundbankTestSupport.h"

#include "Common/Model/ModelTestSupport.h"
#include "Common/Model/Soundbanks/QVSoundbank.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTURL.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTStringEncoding.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <cstdlib>
#include <optional>

namespace {

// Counts the registration notifications of libraries.
class RegistrationObserver : public KTObject {
public:
    std::vector<KTObject*> senders;
    void handleNotification(KTNotification* notification) override { senders.push_back(notification->getSender()); }
};

// The process's language for the time of a test (LC_ALL, which would
// override it, is cleared meanwhile).
class UserLanguage {
public:
    // The old values are copied into strings because a later setenv or unsetenv may invalidate
    // what getenv returned. An optional without a value means that the variable was not set, which
    // differs from an empty one.
    explicit UserLanguage(const char* setting)
    {
        if (const char* old = std::getenv("LC_MESSAGES"))
            _old = old;
        if (const char* all = std::getenv("LC_ALL"))
            _oldAll = all;
        unsetenv("LC_ALL");
        setenv("LC_MESSAGES", setting, 1);
    }
    // Puts both variables back as they were; LC_ALL needs no unset branch, since the constructor
    // has already removed it. The environment belongs to the whole process, so a language left
    // behind would reach later tests.
    ~UserLanguage()
    {
        if (_old)
            setenv("LC_MESSAGES", _old->c_str(), 1);
        else
            unsetenv("LC_MESSAGES");
        if (_oldAll)
            setenv("LC_ALL", _oldAll->c_str(), 1);
    }

private:
    std::optional<std::string> _old;
    std::optional<std::string> _oldAll;
};

class SoundLibraryTest : public SoundbankFolderTest {
protected:
    void SetUp() override
    {
        SoundbankFolderTest::SetUp();
        // The default preferences are dropped first and then pointed at a file in the test's own
        // folder, so nothing stored by an earlier test is read.
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(posixFilePath(path("family.prefs")));
        observer = new RegistrationObserver;
        observer->_initNewObject();
        KTNotificationCenter::getDefaultCenter()->registerObserver(observer, KTSTR("QVSoundbankRegisteredArchiveNotification"), nullptr);
    }
    void TearDown() override
    {
        // Queued notifications are delivered while the observer still exists; then it is
        // unregistered, and only then released. The registry and the pool are emptied so that the
        // next test finds no library of this one. The base class goes last because it releases the
        // autorelease pool.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer, nullptr, nullptr);
        observer->release();
        QVSoundbank::_resetRegistryForTesting();
        QVSourceWavePool::si()->_resetForTesting();
        KTPreferences::_resetDefaultPreferences();
        SoundbankFolderTest::TearDown();
    }
    std::string library(const std::string& name, const std::string& identifier, std::map<std::string, std::string> more = {})
    {
        // The title is the file's own name, which lets a test tell by the title which archive was
        // read. An "/Info.plist" passed in more is replaced.
        more["/Info.plist"] = infoPropertyList({{"identifier", identifier}, {"title", name}});
        const std::string file = path(name);
        EXPECT_TRUE(writeBankFile(file, more));
        return file;
    }
    // T picks the vendor's class. The library reads its archive but is not added to the registry
    // here; tests that need it there call addSoundbank themselves.
    template <class T = QVSoundbank>
    static KTRef<QVSoundbank> make(const std::string& archive)
    {
        KTRef<QVSoundbank> made = KTRef<QVSoundbank>::adopt(KTNewObject<T>());
        made->setupWithArchiveAtPath(posixFilePath(archive));
        return made;
    }
    // Notifications wait in a queue, so without firing them the list could lack the latest ones.
    // The list is not cleared and holds the senders since SetUp.
    std::vector<KTObject*> registrations()
    {
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        return observer->senders;
    }

    RegistrationObserver* observer = nullptr;
};

TEST_F(SoundLibraryTest, IdentityComesFromTheArchiveAndTheUsersLanguage)
{
    KTDictionary* german = KTDictionary::create();
    // The German dictionary has a title and no identifier, so the identifier expected below has to
    // come from the main /Info.plist.
    german->setObjectForKey(KTSTR("Stimmen"), KTSTR("title"));
    KTData* germanXML = german->getXMLData();
    const std::string file = library("voices.hvs", "com.brevantsoftware.voices",
        {{"/German.lproj/Info.plist", std::string(static_cast<const char*>(germanXML->getBytes()), size_t(germanXML->getLength()))}});
    {
        UserLanguage language("de_DE.UTF-8");
        KTRef<QVSoundbank> localized = make(file);
        EXPECT_EQ(textOf(localized->getTitle()), "Stimmen");
        EXPECT_EQ(textOf(localized->getIdentifier()), "com.brevantsoftware.voices");
        EXPECT_EQ(textOf(localized->getFilePath()->getPosixPath()), file);
    }
    {
        UserLanguage language("fr_FR.UTF-8");
        EXPECT_EQ(textOf(make(file)->getTitle()), "voices.hvs");
    }

    // Without Info.plist, or with a damaged one, nothing changes.
    QVSoundbank::setHasChanges(false);
    const std::string plain = path("plain.hvs");
    // The Info.plist here lies in the folder /b and must not be taken for the archive's own.
    ASSERT_TRUE(writeBankFile(plain, {{"/a.wav", "RIFF"}, {"/b/Info.plist", "x"}}));
    const std::string damaged = path("damaged.hvs");
    ASSERT_TRUE(writeBankFile(damaged, {{"/Info.plist", "<plist><dict><key>identifier"}}));
    for (const std::string& archive : {plain, damaged, path("missing.hvs"), path("")}) {
        KTRef<QVSoundbank> none = make(archive);
        EXPECT_EQ(none->getFilePath(), nullptr) << archive;
        EXPECT_EQ(none->getIdentifier(), nullptr);
        EXPECT_EQ(QVSoundbank::getSoundbankForArchiveAtFilePath(posixFilePath(archive)), nullptr);
    }
    EXPECT_FALSE(QVSoundbank::hasChanges());
    EXPECT_EQ(QVSoundbank::getInfoDictionaryForArchiveAtFilePath(nullptr), nullptr);
}

TEST_F(SoundLibraryTest, TheFirstLibraryOfAnIdentifierKeepsItsArchive)
{
    KTRef<QVSoundbank> first = make(library("first.hvs", "com.example.same"));
    KTRef<QVSoundbank> second = make(library("second.hvs", "com.example.same"));
    KTRef<QVSoundbank> other = make(library("other.hvs", "com.example.other.same"));
    QVSoundbank::addSoundbank(first.get());
    // The second library claims an identifier already taken. It is still listed, which makes the
    // count 3, but lookups by the identifier keep answering with the first.
    QVSoundbank::addSoundbank(second.get());
    QVSoundbank::addSoundbank(other.get());
    EXPECT_EQ(QVSoundbank::getSoundbanks()->getCount(), 3);
    EXPECT_EQ(QVSoundbank::getSoundbankWithIdentifier(KTSTR("com.example.same")), first.get());
    // Both archives name the same identifier, so the path of the second one leads to the first
    // library as well.
    EXPECT_EQ(QVSoundbank::getSoundbankForArchiveAtFilePath(posixFilePath(path("second.hvs"))), first.get());
    KTFileArchive* registered = QVSourceWavePool::si()->getFileArchiveRegisteredUnderIdentifier(KTSTR("com.example.same"));
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(textOf(registered->getSourceFilePath()->getPosixPath()), path("first.hvs"));
    // An identifier that only ends alike is a library of its own.
    EXPECT_NE(QVSourceWavePool::si()->getFileArchiveRegisteredUnderIdentifier(KTSTR("com.example.other.same")), registered);
    EXPECT_EQ(registrations(), (std::vector<KTObject*>{first.get(), other.get()}));

    // A library stays registered with its status while its file is gone.
    std::remove(path("first.hvs").c_str());
    EXPECT_EQ(textOf(first->getStatusDescription()), "not found");
    EXPECT_EQ(textOf(second->getStatusDescription()), "OK");
    QVSoundbank::removeSoundbank(first.get());
    EXPECT_EQ(QVSoundbank::getSoundbankWithIdentifier(KTSTR("com.example.same")), second.get());
}

TEST_F(SoundLibraryTest, TheRegistryIsStoredOnlyWhenItChanged)
{
    KTRef<QVSoundbank> voices = make<QVDunmarrowSoundbank>(library("voices.zephra", "com.dunmarrow.voices"));
    // This library was never given an archive, yet it must be stored and come back as its own
    // class.
    KTRef<QVSoundbank> missing = KTRef<QVSoundbank>::adopt(KTNewObject<QVBrevantSoundbank>());
    QVSoundbank::addSoundbank(voices.get());
    QVSoundbank::addSoundbank(missing.get());
    QVSoundbank::writeSoundbanksToPreferencesIfHavingChanges();
    EXPECT_FALSE(QVSoundbank::hasChanges());

    // The registry and the pool are both emptied, so what the checks below find can only stem from
    // the preferences.
    QVSoundbank::_resetRegistryForTesting();
    QVSourceWavePool::si()->_resetForTesting();
    QVSoundbank::initSoundbanksFromPreferences();
    KTList* restored = QVSoundbank::getSoundbanks();
    ASSERT_EQ(restored->getCount(), 2);
    QVSoundbank* first = static_cast<QVSoundbank*>(restored->getObjectAtIndex(0));
    // KTCast gives null for an object of another class, so this check and the next show that the
    // vendor's class and the order survive storage.
    EXPECT_NE(KTCast<QVDunmarrowSoundbank>(first), nullptr);
    EXPECT_NE(KTCast<QVBrevantSoundbank>(restored->getObjectAtIndex(1)), nullptr);
    EXPECT_EQ(textOf(first->getIdentifier()), "com.dunmarrow.voices");
    EXPECT_EQ(textOf(first->getFilePath()->getPosixPath()), path("voices.zephra"));
    EXPECT_NE(QVSourceWavePool::si()->getFileArchiveRegisteredUnderIdentifier(KTSTR("com.dunmarrow.voices")), nullptr);
    // Loading fills the registry but does not count as a change; otherwise the next write would
    // store again what was just read.
    EXPECT_FALSE(QVSoundbank::hasChanges());

    // Nothing is written until the registry changes again.
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    // A string is put where the stored registry belongs. A write would replace it, so finding it
    // again shows that the call left the preferences alone.
    preferences->setObjectForKey(KTSTR("sentinel"), KTSTR("QVSoundbankPreferences"));
    QVSoundbank::writeSoundbanksToPreferencesIfHavingChanges();
    EXPECT_EQ(textOf(KTCast<KTString>(preferences->getObjectForKey(KTSTR("QVSoundbankPreferences")))), "sentinel");
    KTRef<QVSoundbank> stranger = KTRef<QVSoundbank>::adopt(KTNewObject<QVSoundbank>());
    // Removing a library that was never added raises the flag all the same, which brings about a
    // write here without altering the list.
    QVSoundbank::removeSoundbank(stranger.get());
    EXPECT_TRUE(QVSoundbank::hasChanges());
    QVSoundbank::writeSoundbanksToPreferencesIfHavingChanges();
    EXPECT_NE(KTCast<KTData>(preferences->getObjectForKey(KTSTR("QVSoundbankPreferences"))), nullptr);
}

TEST_F(SoundLibraryTest, DamagedStoredRegistriesRegisterNothing)
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTList* notLibraries = KTList::createWithObjects(KTSTR("a"), KTDictionary::create(), nullptr);
    // In turn: an object of the wrong type, bytes that are no archive, and a list whose items are
    // no libraries.
    const std::vector<KTObject*> values = {KTSTR("text"), KTData::createWithBytes("garbage", 7), notLibraries};
    for (KTObject* value : values) {
        preferences->setObjectForKey(value, KTSTR("QVSoundbankPreferences"));
        QVSoundbank::initSoundbanksFromPreferences();
        EXPECT_EQ(QVSoundbank::getSoundbanks()->getCount(), 0);
    }
}

TEST_F(SoundLibraryTest, RelocatingALibraryReadsAndRegistersTheNewArchive)
{
    KTRef<QVSoundbank> moving = make(library("old.hvs", "com.example.moving"));
    QVSoundbank::setHasChanges(false);
    // A null path and the path the library already has are both without effect: no flag, no
    // notification.
    moving->updateFromFilePathIfNeeded(nullptr);
    moving->updateFromFilePathIfNeeded(posixFilePath(path("old.hvs")));
    EXPECT_FALSE(QVSoundbank::hasChanges());
    EXPECT_TRUE(registrations().empty());
    // The new archive carries the same identifier, so the path alone makes the difference. The
    // library is read again and registered although it was never passed to addSoundbank.
    moving->updateFromFilePathIfNeeded(posixFilePath(library("new.hvs", "com.example.moving")));
    EXPECT_TRUE(QVSoundbank::hasChanges());
    EXPECT_EQ(textOf(moving->getTitle()), "new.hvs");
    EXPECT_EQ(registrations(), std::vector<KTObject*>{moving.get()});
}

TEST_F(SoundLibraryTest, VendorsAnswerByNameAndTheirAddressesAreWebAddresses)
{
    KTRef<QVSoundbank> plain = KTRef<QVSoundbank>::adopt(KTNewObject<QVSoundbank>());
    // The part after the identifier's last dot is "/x?y#z", because the dots of "../.." count too.
    // Its slash, question mark and hash would each begin another part of the address if they were
    // not encoded.
    KTRef<QVSoundbank> brevant = make<QVBrevantSoundbank>(library("b.hvs", "com.brevantsoftware.Grand Piano/../../x?y#z"));
    KTRef<QVSoundbank> dunmarrow = KTRef<QVSoundbank>::adopt(KTNewObject<QVDunmarrowSoundbank>());
    struct Case {
        QVSoundbank* library;
        const char* vendor;
    } const cases[] = {{plain.get(), "Unknown"}, {brevant.get(), "Brevant Software"}, {dunmarrow.get(), "Dunmarrow"}};
    for (const Case& c : cases) {
        EXPECT_EQ(textOf(c.library->getVendorTitle()), c.vendor);
        // Calls the method through its name at run time, which must reach the vendor's own version
        // just as the direct call does. The result of invoke() is untyped, hence the cast.
        KTMethodInvocation* byName = KTMethodInvocation::createWithParameters(c.library, "getVendorTitle", "@", nullptr);
        EXPECT_EQ(textOf(reinterpret_cast<KTString*>(byName->invoke())), c.vendor);
        EXPECT_EQ(c.library->getHelpText(), nullptr);
    }
    EXPECT_EQ(plain->getWebSiteURL(), nullptr);
    EXPECT_EQ(plain->getProductWebSiteURL(), nullptr);
    // Without an archive there is no identifier to build a product address from, so the answer is
    // null even for a known vendor.
    EXPECT_EQ(KTRef<QVSoundbank>::adopt(KTNewObject<QVBrevantSoundbank>())->getProductWebSiteURL(), nullptr);
    EXPECT_EQ(textOf(dunmarrow->getWebSiteURL()->getProtocol()), "https");
    {
        // The product address carries the user's language as a number; Japanese gives the lang=4
        // expected below.
        UserLanguage language("ja_JP.UTF-8");
        KTURL* product = brevant->getProductWebSiteURL();
        ASSERT_NE(product, nullptr);
        EXPECT_EQ(textOf(product->getProtocol()), "https");
        EXPECT_EQ(textOf(product->getDomain()), "www.brevantsoftware.com");
        // The identifier's last part, "/x?y#z", cannot leave its place in the path.
        EXPECT_EQ(textOf(product->getPath()), "/products/%2Fx%3Fy%23z/?lang=4");
    }
    EXPECT_EQ(textOf(QVDunmarrowSoundbank::getFileType()->getExtension()), "zephra");
    EXPECT_EQ(textOf(QVSoundbank::getFileType()->getExtension()), "hvs");
    EXPECT_EQ(textOf(QVSoundbank::getFileType()->getHFSType()), "HVSB");
}

TEST_F(SoundLibraryTest, PercentEncodingKeepsOnlyUnreservedCharacters)
{
    struct Case {
        const char *text, *encoded;
    } const cases[] = {
        {"Grand-Piano_2.0~", "Grand-Piano_2.0~"},
        {"a b/c?d#e&f", "a%20b%2Fc%3Fd%23e%26f"},
        {"..", ".."},
        {"%41", "%2541"},
        {"", ""},
    };
    // Letters, digits and - . _ ~ pass unchanged, and a space becomes %20. The percent sign is
    // encoded too: "%41" gives "%2541", so text that is already encoded would be encoded twice.
    for (const Case& c : cases)
        EXPECT_EQ(textOf(QVPercentEncodedURLComponent(text(c.text))), c.encoded) << c.text;
    // One character of two UTF-8 bytes gives two escapes, since the encoding goes byte by byte.
    EXPECT_EQ(textOf(QVPercentEncodedURLComponent(KTString::createWithCStringAndEncoding("\xC3\xA9", KTStringEncodingUTF8))), "%C3%A9");
    EXPECT_EQ(QVPercentEncodedURLComponent(nullptr), nullptr);
}

} // namespace
