// The registry of appearances: the built-in ones, bundles found on disk, the
// current appearance chosen by the preference and switched with its hooks and
// notification, lookups by identifier and the fonts of the simple appearance.
#include "Appearances/KTAppearanceTestSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTCarbonAppearance.h"
#include "KTUserInterface/Appearances/KTMetalAppearance.h"
#include "KTUserInterface/Text/KTFont.h"

namespace {

// Counts the hooks of a switch, in the order they come.
class HookedAppearance : public KTAppearance {
public:
    // The hooks write to the journal and do not call the base class. They read the title at the
    // moment of the call, so "First" gives the line "First resigns".
    void willResignCurrentAppearance() override { journal.push_back(textOf(getTitle()) + " resigns"); }
    void willBecomeCurrentAppearance() override { journal.push_back(textOf(getTitle()) + " becomes"); }
    KTString* getTitle() override { return str(title.c_str()); }
    // Title and identifier are the same text, so one name serves for both kinds of lookup.
    KTString* getIdentifier() override { return str(title.c_str()); }
    // Shared by the instances, so that lines from two appearances stand in one sequence and their
    // order can be compared. Being static it outlives a test, and SetUp has to clear it.
    static std::vector<std::string> journal;
    std::string title;
};
std::vector<std::string> HookedAppearance::journal;

// Builds the object step by step: new, _initNewObject, then the title. The title is set before the
// caller can register the object, as the hooks and both lookups read it. The returned reference
// takes over the one that came with new.
KTRef<HookedAppearance> hooked(const std::string& title)
{
    auto* made = new HookedAppearance;
    made->_initNewObject();
    made->title = title;
    return KTRef<HookedAppearance>::adopt(made);
}

class KTAppearanceRegistryTest : public AppearanceTest {
protected:
    void SetUp() override
    {
        // The base class empties the registry first; only then is the observer added, so the count
        // starts with what the test itself causes.
        AppearanceTest::SetUp();
        HookedAppearance::journal.clear();
        KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("KTAppearanceChangedNotification"), nullptr);
    }
    void TearDown() override
    {
        // The default centre is shared by the whole process. The observer leaves it before the
        // base class resets the registry, so neither that nor a later test can reach this
        // fixture's observer.
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
        AppearanceTest::TearDown();
    }

    // Must come before a test stores or reads a preference: from then on the default file lies in
    // the test's own folder, not where the user's preferences are.
    void usePreferences()
    {
        KTPreferences::setDefaultFilePath(pathOf(application.folder() + "/Test Preferences.xml"));
    }

    KTRef<TestNotificationObserver> observer = KTRef<TestNotificationObserver>::adopt(KTNewObject<TestNotificationObserver>());
};

TEST_F(KTAppearanceRegistryTest, WithoutBundlesTheThreeBuiltInAppearancesRegisterAndTheNativeOneIsCurrent)
{
    // Registration is lazy. SetUp left the registry empty, and this first question both fills it
    // and picks the current appearance.
    KTAppearance* current = KTAppearance::getCurrentAppearance();
    ASSERT_TRUE(current);
    // The order is that of registration, and other tests count on it. A title need not resemble
    // its identifier: "Aqua" is the title of "CarbonAppearance".
    EXPECT_EQ(titlesOf(KTAppearance::getRegisteredAppearances()), (std::vector<std::string>{"Simple Appearance", "Metal", "Aqua"}));
    EXPECT_EQ(textOf(current->getIdentifier()), "CarbonAppearance");
    EXPECT_TRUE(KTCast<KTCarbonAppearance>(current));
    EXPECT_EQ(KTAppearance::getNativeAppearance(), current);
    EXPECT_TRUE(KTCast<KTMetalAppearance>(KTAppearance::getAppearanceWithIdentifier(KTSTR("MetalAppearance"))));
    EXPECT_EQ(observer->count, 0) << "choosing the first appearance is not announced";
    // Asking again neither registers again nor changes the choice.
    EXPECT_EQ(KTAppearance::getCurrentAppearance(), current);
    EXPECT_EQ(KTAppearance::getRegisteredAppearances()->getCount(), 3);
}

TEST_F(KTAppearanceRegistryTest, StoredTitlePicksTheAppearanceUnannounced)
{
    usePreferences();
    // The title is stored before the first question for the current appearance, so it guides the
    // first choice and is not a switch. The queue is then emptied and the count set back to 0, so
    // that storing the preference cannot be mistaken for an announcement.
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTSTR("Metal"), KTSTR("KTAppearanceTitle"));
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    observer->count = 0;
    KTAppearance* current = KTAppearance::getCurrentAppearance();
    EXPECT_EQ(textOf(current->getIdentifier()), "MetalAppearance");
    EXPECT_EQ(observer->count, 0);
}

TEST_F(KTAppearanceRegistryTest, ChangingThePreferenceSwitchesWithHooksAndOneNotification)
{
    usePreferences();
    // Makes the first choice now, so that the preference stored next changes an appearance that is
    // already current.
    KTAppearance::getCurrentAppearance();
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTSTR("Simple Appearance"), KTSTR("KTAppearanceTitle"));
    // The change takes effect through queued notifications; firing them by hand stands in for the
    // application's idle time.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(textOf(KTAppearance::getCurrentAppearance()->getIdentifier()), "SimpleAppearance");
    EXPECT_EQ(observer->count, 1);

    // A title no appearance has changes nothing.
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTSTR("Nowhere"), KTSTR("KTAppearanceTitle"));
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(textOf(KTAppearance::getCurrentAppearance()->getIdentifier()), "SimpleAppearance");
    EXPECT_EQ(observer->count, 1);
}

TEST_F(KTAppearanceRegistryTest, SwitchingCallsTheHooksInOrder)
{
    KTRef<HookedAppearance> first = hooked("First");
    KTRef<HookedAppearance> second = hooked("Second");
    KTAppearance::registerAppearance(first.get());
    KTAppearance::registerAppearance(second.get());
    // The notification is delivered when the application is next idle.
    auto switchTo = [](KTAppearance* appearance) {
        KTAppearance::setCurrentAppearance(appearance);
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    };
    // The first switch has nobody to resign, so "First becomes" stands alone. The second gives a
    // pair, the old one resigning before the new one becomes current. The third, to the same
    // appearance, calls only the becoming hook, which is why the journal has four lines and not
    // five.
    switchTo(first.get());
    switchTo(second.get());
    switchTo(second.get());
    EXPECT_EQ(HookedAppearance::journal,
        (std::vector<std::string>{"First becomes", "First resigns", "Second becomes", "Second becomes"}));
    EXPECT_EQ(observer->count, 3) << "switching to the current one still announces";
    // Switching to null still lets the current appearance resign, but the count stays at 3.
    switchTo(nullptr);
    EXPECT_EQ(observer->count, 3) << "nil is not announced";
    EXPECT_EQ(HookedAppearance::journal.back(), "Second resigns");
}

TEST_F(KTAppearanceRegistryTest, ASecondChoiceAfterNilRegistersNothingAgain)
{
    KTAppearance* native = KTAppearance::getCurrentAppearance();
    // Null clears the choice and not the registry: the next question picks the native appearance
    // again from the three already there, and a count of 6 would mean they had been registered
    // twice.
    KTAppearance::setCurrentAppearance(nullptr);
    EXPECT_EQ(KTAppearance::getCurrentAppearance(), native);
    EXPECT_EQ(KTAppearance::getRegisteredAppearances()->getCount(), 3);
    EXPECT_EQ(textOf(static_cast<KTString*>(KTAppearance::getRegisteredTitles()->getObjectAtIndex(2))), "Aqua");
}

TEST_F(KTAppearanceRegistryTest, UnknownIdentifierLogsTheRegisteredOnes)
{
    KTAppearance::getCurrentAppearance();
    // Starts after the registration has run, so the captured lines come from the failed lookup
    // alone. The text is compared letter by letter, one line for each registered identifier in
    // registry order.
    LogCapture log;
    EXPECT_FALSE(KTAppearance::getAppearanceWithIdentifier(KTSTR("Y")));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Appearance with identifer Y not found. Available idnetifiers are:",
                               "SimpleAppearance", "MetalAppearance", "CarbonAppearance"}));
}

TEST_F(KTAppearanceRegistryTest, OnlyFoldersWithTheExtensionAndAnAppearanceClassAreBundles)
{
    // Only the first two bundles should load. Each of the others breaks one condition: the case of
    // the extension, a missing Info.plist, a plain file in place of a folder, a class that does
    // not exist, a class that is no appearance, no class at all, and a plist cut off in the
    // middle.
    const std::string body = bitmapHeader("Green", "org.example.green");
    writeBundle(resources(), "Good.appearance", body);
    writeBundle(userAppearances(), "Mine.appearance", bitmapHeader("Mine", "org.example.mine"));
    writeBundle(resources(), "Y.Appearance", bitmapHeader("Case", "org.example.case"));
    std::filesystem::create_directories(resources() + "/Empty.appearance");
    std::ofstream(resources() + "/Plain.appearance") << xmlPlist("<dict>" + body + "</dict>");
    writeBundle(resources(), "Unknown.appearance", key("classname", "KTNoSuchAppearance") + key("title", "U") + key("identifier", "u"));
    writeBundle(resources(), "Foreign.appearance", key("classname", "KTColor") + key("title", "F") + key("identifier", "f"));
    writeBundle(resources(), "NoClass.appearance", key("title", "N") + key("identifier", "n"));
    std::filesystem::create_directories(resources() + "/Broken.appearance");
    std::ofstream(resources() + "/Broken.appearance/Info.plist") << "<?xml version=\"1.0\"?><plist><dict><key>";

    // The folders must be complete before this call, because it is the one that scans them. The
    // built-in appearances come first, then the resource folder, then the user's folder.
    // Candidates that do not qualify are passed over without an alert.
    KTAppearance::getCurrentAppearance();
    EXPECT_EQ(titlesOf(KTAppearance::getRegisteredAppearances()),
        (std::vector<std::string>{"Simple Appearance", "Metal", "Aqua", "Green", "Mine"}));
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_TRUE(KTCast<KTBitmapAppearance>(KTAppearance::getAppearanceWithIdentifier(KTSTR("org.example.green"))));
}

TEST_F(KTAppearanceRegistryTest, ABundleThatFailsIsReportedAndSkipped)
{
    // This bundle names a proper class and so passes the selection, but has no identifier and
    // fails while being read. That is the difference from the silent cases above: it raises one
    // alert, and the scan still goes on to load "Good".
    const std::string folder = writeBundle(resources(), "Bad.appearance", key("classname", "KTBitmapAppearance") + key("title", "Bad"));
    writeBundle(resources(), "Good.appearance", bitmapHeader("Good", "org.example.good"));
    KTAppearance::getCurrentAppearance();
    EXPECT_EQ(titlesOf(KTAppearance::getRegisteredAppearances()),
        (std::vector<std::string>{"Simple Appearance", "Metal", "Aqua", "Good"}));
    EXPECT_EQ(alerts, (std::vector<std::string>{"Appearance: Cannot load " + folder + ": 'identifier' is required. (KTAppearanceException)"}));
}

TEST_F(KTAppearanceRegistryTest, TheSimpleAppearanceHasItsFonts)
{
    KTRef<KTAppearance> simple = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
    ASSERT_TRUE(simple->getSystemFont());
    EXPECT_EQ(simple->getSystemFont()->getHeight(), 12);
    ASSERT_TRUE(simple->getSmallSystemFont());
    EXPECT_EQ(simple->getSmallSystemFont()->getHeight(), 10);
    ASSERT_TRUE(simple->getFixedWidthFont());
    EXPECT_EQ(simple->getFixedWidthFont()->getHeight(), 12);
    EXPECT_EQ(simple->getUserFont(), simple->getSystemFont());
    EXPECT_FALSE(simple->getLargeFont());
}

TEST_F(KTAppearanceRegistryTest, NamedColoursNeedAColourAndAnIdentifier)
{
    KTRef<KTAppearance> simple = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
    KTColor* red = KTColor::createWithRGBValues(1, 0, 0);
    simple->setColorForIdentifier(red, KTSTR("noteColor"));
    EXPECT_EQ(simple->getColorForIdentifier(KTSTR("noteColor")), red);
    // Asking is lenient: an unknown or null identifier answers null. Storing is strict: a null
    // colour or a null identifier raises an exception.
    EXPECT_FALSE(simple->getColorForIdentifier(KTSTR("other")));
    EXPECT_FALSE(simple->getColorForIdentifier(nullptr));
    EXPECT_TRUE(KTCatchException([&] { simple->setColorForIdentifier(nullptr, KTSTR("x")); }));
    EXPECT_TRUE(KTCatchException([&] { simple->setColorForIdentifier(red, nullptr); }));
}

TEST_F(KTAppearanceRegistryTest, BundleFileTypeIsShared)
{
    KTFileType* type = KTAppearance::getFileType();
    // Both calls must answer the same object, so callers may compare file types by pointer.
    EXPECT_EQ(type, KTAppearance::getFileType());
    EXPECT_EQ(textOf(type->getTitle()), "KT Appearance");
    EXPECT_EQ(textOf(type->getExtension()), "appearance");
}

} // namespace
