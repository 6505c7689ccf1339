// The current appearance as the representation views use it: its transparent
// colour, and its generated note colours from dark red to nearly white; the
// registry, selection and colour preferences of the appearances.
#include "Appearances/DrawingRecorder.h"
#include "Representations/RepresentationTestSupport.h"

#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/Representations/TZColorTable.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Strings/KTString.h"

#include <cmath>
#include <filesystem>
#include <stdlib.h>
#include <typeinfo>

namespace {

using namespace reptest;

TEST(AppearanceTest, RepresentationViewsMarkUnusedPartsWithTheTransparentGreen)
{
    // Declared before every other local so that it is destroyed last: the reference in view is
    // dropped while the pool still exists.
    ScopedPool pool;
    QVAppearance* appearance = QVAppearance::si();
    ASSERT_NE(appearance, nullptr);
    EXPECT_EQ(QVAppearance::si(), appearance);
    KTColor* green = appearance->getTransparentColor();
    // The colour is compared by pointer, not just by value. The getter has to hand out one and the
    // same object on each call, because the view's unused colour is checked below to be that very
    // object.
    EXPECT_EQ(appearance->getTransparentColor(), green);
    EXPECT_EQ(green->getRedValue(), 0);
    EXPECT_EQ(green->getGreenValue(), 1);
    EXPECT_EQ(green->getBlueValue(), 0);
    KTRef<TZRepresentationView> view = KTRef<TZRepresentationView>::adopt(KTNewObject<TZRepresentationView>());
    EXPECT_EQ(view->getUnusedColor(), green);
}

TEST(AppearanceTest, NoteColoursRunFromADarkRedOutlineToNearlyWhite)
{
    ScopedPool pool;
    TZColorTable* table = QVAppearance::si()->getNoteColorTable();
    ASSERT_EQ(table->size(), 100);
    ASSERT_TRUE(table->isValid());
    float r = 0, g = 0, b = 0;
    // Hue 1 closes the hue circle and is red again, so full saturation at half brightness gives
    // about (0.5, 0, 0). The expected values come from the conversion itself, which is why the
    // outline entry can be compared exactly instead of within a tolerance.
    KTColor::convertHSBToRGB(1, 1, 0.5f, &r, &g, &b);
    EXPECT_EQ(table->red(0), r);
    EXPECT_EQ(table->green(0), g);
    EXPECT_EQ(table->blue(0), b);
    EXPECT_GT(table->red(99), 0.9f);
    EXPECT_GT(table->green(99), 0.9f);
    EXPECT_GT(table->blue(99), 0.9f);
    // Brighter towards the high indices.
    EXPECT_LT(table->red(10) + table->green(10) + table->blue(10), table->red(90) + table->green(90) + table->blue(90));
    // The table has 100 entries, so index 100 is one past the last. Asking for it must still yield
    // a colour object and not null.
    EXPECT_NE(table->getColor(100), nullptr);
}

// Records the appearance changes posted while it lives.
class ChangeObserver : public KTObject {
public:
    // The reference adopts the newly made object, so the caller holds the only one taken here.
    // Registration is by notification name with a null sender: the tests do not know beforehand
    // which appearance will post, and read it from senders afterwards.
    static KTRef<ChangeObserver> make()
    {
        auto observer = KTRef<ChangeObserver>::adopt(static_cast<ChangeObserver*>((new ChangeObserver)->_initNewObject()));
        KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("KTAppearanceDidChangeNotification"), nullptr);
        return observer;
    }
    // Keeps bare pointers without retaining the senders. They serve for counting and for comparing
    // identity, and must not be followed once the appearance may have been released.
    void handleNotification(KTNotification* notification) override { senders.push_back(notification->getSender()); }
    // Unregisters while the object is still whole, before the base class releases its parts, so
    // that the centre keeps no registration for an observer that is gone. The null name and sender
    // leave the removal unrestricted.
    void releaseObjects() override
    {
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
        KTObject::releaseObjects();
    }
    std::vector<KTObject*> senders;
};

// Appearances over preferences in a temporary store, starting with no
// current appearance and leaving none behind.
class AppearanceRegistryTest : public testing::Test {
protected:
    // The order matters: the preferences must point at the temporary store before any appearance
    // reads them, and the registry is emptied before the standard appearances are entered. No
    // appearance is current afterwards, so the first si() of a test makes the choice, after the
    // test has set its preferences.
    void SetUp() override
    {
        // A writable array, since mkdtemp replaces the X characters in place; a string literal
        // could not be passed.
        char pattern[] = "/tmp/appearance-XXXXXX";
        folder = mkdtemp(pattern);
        KTPreferences::setDefaultFilePath(
            KTFilePathForSystemPath((folder + "/preferences.plist").c_str()));
        // What earlier tests queued is delivered before this test observes.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        QVAppearance::_resetRegistry();
        QVAppearance::registerStandardAppearances();
    }
    // Pending notifications go out first, while the current appearance that may have sent them
    // still exists. The folder is removed last, after the preferences stored in it have been
    // dropped.
    void TearDown() override
    {
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        QVAppearance::releaseCurrentAppearance();
        KTPreferences::_resetDefaultPreferences();
        std::filesystem::remove_all(folder);
    }
    void setPreference(const char* key, KTObject* value)
    {
        KTPreferences::getDefaultPreferences()->setObjectForKey(value, KTString::createWithCString(key));
    }
    // What the preferences announce after a change, at once.
    void announce(const char* key)
    {
        // Posted synchronously with the preferences as sender and the changed key in the info
        // dictionary, so the appearances react inside this call. What they queue in response is
        // flushed by deliver(); the other way round, the queue would be emptied before the
        // reaction had filled it.
        KTNotificationCenter::getDefaultCenter()->postNotification(KTPreferencesDidChangeNotificationFunc(),
            KTPreferences::getDefaultPreferences(),
            KTDictionary::createWithObjectsAndKeys(KTString::createWithCString(key), KTSTR("key"), nullptr), KTPostNow);
        deliver();
    }
    // The appearance changes are delivered when the application is idle.
    static void deliver() { KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications(); }
    // One vector per entry lets a single expectation compare all three components, exactly and not
    // within a tolerance.
    static std::vector<float> rgb(TZColorTable* table, int index)
    {
        return {table->red(index), table->green(index), table->blue(index)};
    }

    // The first member is destroyed last, so the pool outlives the folder name and also the whole
    // of TearDown.
    ScopedPool pool;
    std::string folder;
};

TEST_F(AppearanceRegistryTest, TitlesComeInRegistrationOrderAndAnUnknownStyleGivesThePlainAppearance)
{
    KTList* titles = QVAppearance::getTitlesOfAppearances();
    ASSERT_EQ(titles->getCount(), 3);
    EXPECT_STREQ(static_cast<KTString*>(titles->getObjectAtIndex(0))->getCString(), "Gray");
    EXPECT_STREQ(static_cast<KTString*>(titles->getObjectAtIndex(1))->getCString(), "Blue");
    EXPECT_STREQ(static_cast<KTString*>(titles->getObjectAtIndex(2))->getCString(), "Custom");

    // No registered appearance has this title. The style is stored before the first si(), since
    // that call is the one that reads it.
    setPreference("QVAppearanceStyle", KTSTR("Purple"));
    QVAppearance* appearance = QVAppearance::si();
    // typeid compares the exact dynamic type. A dynamic_cast to QVAppearance would also succeed
    // for Blue or Custom and prove nothing.
    EXPECT_EQ(typeid(*appearance), typeid(QVAppearance));
    EXPECT_FALSE(QVAppearance::selectAppearanceWithTitle(KTSTR("Purple")));
    // A refused selection must leave the current appearance in place, the same object and not a
    // new one of the same kind.
    EXPECT_EQ(QVAppearance::si(), appearance);
}

TEST_F(AppearanceRegistryTest, TheStylePreferenceChoosesAtFirstUseAndOnlyAReplacementIsAnnounced)
{
    // Registered before the first si(), so that an announcement made while the appearance is being
    // chosen could not be missed.
    KTRef<ChangeObserver> observer = ChangeObserver::make();
    setPreference("QVAppearanceStyle", KTSTR("Blue"));
    QVAppearance* blue = QVAppearance::si();
    EXPECT_NE(dynamic_cast<QVAppearanceBlue*>(blue), nullptr);
    EXPECT_FALSE(blue->hasGrayBackground());
    EXPECT_TRUE(observer->senders.empty());

    // Changes are queued, so an empty list before delivery proves little. After the flush it shows
    // that the first choice posted nothing.
    deliver();
    EXPECT_TRUE(observer->senders.empty());
    ASSERT_TRUE(QVAppearance::selectAppearanceWithTitle(KTSTR("Custom")));
    deliver();
    QVAppearance* custom = QVAppearance::si();
    EXPECT_NE(dynamic_cast<QVAppearanceX*>(custom), nullptr);
    EXPECT_TRUE(custom->hasGrayBackground());
    // Exactly one announcement for the replacement, and its sender is the new appearance, not the
    // one replaced.
    ASSERT_EQ(observer->senders.size(), 1u);
    EXPECT_EQ(observer->senders[0], custom);
}

TEST_F(AppearanceRegistryTest, TheCustomRampFollowsTheColourPreferencesAndRebuildsOnlyItsOwnTable)
{
    // All three preferences are stored before the appearances exist, so the first ramp is already
    // built from them and needs no announcement.
    setPreference("QVNoteBrightness", KTNumber::createWithFloatValue(2));
    setPreference("QVNoteColor", KTColor::createWithRGBValues(1, 0.5f, 0));
    setPreference("QVNoteBorderColor", KTColor::createWithRGBValues(0, 0, 0.2f));
    KTRef<QVAppearance> plain = KTRef<QVAppearance>::adopt(KTNewObject<QVAppearance>());
    // A second, active appearance beside the current one. It shows later that a colour preference
    // reaches the custom ramp without disturbing another table.
    plain->activate();
    ASSERT_TRUE(QVAppearance::selectAppearanceWithTitle(KTSTR("Custom")));
    QVAppearance* custom = QVAppearance::si();
    TZColorTable* table = custom->getNoteColorTable();
    EXPECT_EQ(rgb(table, 0), (std::vector<float>{0, 0, 0.2f}));
    for (int i : {1, 25, 50, 99}) {
        // Entry i mixes border and note colour with weight e. At brightness 2 the weight is the
        // square root of i/100: for i = 25, e is 0.5, which gives red 0.5, green 0.25 and blue 0.2
        // - 0.1 = 0.1.
        const float e = std::sqrt(i / 100.0f);
        EXPECT_NEAR(table->red(i), e, 1e-5) << i;
        EXPECT_NEAR(table->green(i), 0.5f * e, 1e-5) << i;
        EXPECT_NEAR(table->blue(i), 0.2f - 0.2f * e, 1e-5) << i;
    }

    const std::vector<float> plainBefore = rgb(plain->getNoteColorTable(), 50);
    KTRef<ChangeObserver> observer = ChangeObserver::make();
    setPreference("QVNoteColor", KTColor::createWithRGBValues(0, 1, 0));
    announce("QVNoteColor");
    // The announcement only marks the table invalid; the rebuilding is seen when the table is next
    // asked for. The old pointer is used here on purpose, because getNoteColorTable() would hand
    // out a usable table again.
    EXPECT_FALSE(table->isValid());
    EXPECT_TRUE(plain->getNoteColorTable()->isValid());
    EXPECT_EQ(rgb(plain->getNoteColorTable(), 50), plainBefore);
    // The new note colour is full green and the border has no green, so the last entry equals the
    // weight alone: the square root of 0.99, about 0.995.
    EXPECT_NEAR(custom->getNoteColorTable()->green(99), std::sqrt(0.99f), 1e-5);
    ASSERT_EQ(observer->senders.size(), 1u);
    EXPECT_EQ(observer->senders[0], custom);

    // Keys of no concern change nothing.
    announce("QVSomethingElse");
    EXPECT_TRUE(custom->getNoteColorTable()->isValid());
    EXPECT_EQ(observer->senders.size(), 1u);
    plain->deactivate();
}

TEST_F(AppearanceRegistryTest, OutOfRangeColourPreferencesStayUsable)
{
    // Missing colour preferences take their defaults.
    ASSERT_TRUE(QVAppearance::selectAppearanceWithTitle(KTSTR("Custom")));
    TZColorTable* table = QVAppearance::si()->getNoteColorTable();
    EXPECT_EQ(rgb(table, 0), (std::vector<float>{0, 0, 0}));
    // Without stored preferences the ramp is linear and starts at black, so entry 50 of 100 has
    // half of full blue.
    EXPECT_NEAR(table->blue(50), 0.5f, 1e-6);

    setPreference("QVNoteBrightness", KTNumber::createWithFloatValue(0));
    announce("QVNoteBrightness");
    table = QVAppearance::si()->getNoteColorTable();
    // A brightness of 0 must not let an infinity or NaN into the ramp. The whole table is walked,
    // as a bad value could sit at one end only.
    for (int i = 0; i < table->size(); ++i)
        ASSERT_TRUE(std::isfinite(table->red(i)) && std::isfinite(table->blue(i))) << i;

    // Values outside 0 to 1 are limited when read: 5 gives 1 and -1 gives 0. No announce() is
    // needed between the two, so the getter does not hold on to the earlier value.
    setPreference("QVUnselectedNoteLightness", KTNumber::createWithFloatValue(5));
    EXPECT_EQ(QVAppearance::getUnselectedNoteLightness(), 1.0f);
    setPreference("QVUnselectedNoteLightness", KTNumber::createWithFloatValue(-1));
    EXPECT_EQ(QVAppearance::getUnselectedNoteLightness(), 0.0f);
}

TEST_F(AppearanceRegistryTest, TransitionAndFormantBarColoursFollowTheBackground)
{
    struct Case {
        const char* title;
        char part, selected;
        std::vector<float> transition, formantBar;
    };
    // The transition colour depends on background, part and selection. The formant bar ignores the
    // selection, and on gray it ignores the part too, so its column repeats there.
    const Case cases[] = {
        {"Gray", 0, 0, {1, 0.5f, 0}, {1, 0.5f, 0}},
        {"Gray", 0, 1, {1, 0.3f, 0}, {1, 0.5f, 0}},
        {"Gray", 1, 0, {1, 0.9f, 0.8f}, {1, 0.5f, 0}},
        {"Gray", 1, 1, {1, 0.75f, 0.5f}, {1, 0.5f, 0}},
        {"Blue", 0, 0, {0.3f, 0.3f, 1}, {1, 0.4f, 0.4f}},
        {"Blue", 0, 1, {0, 0, 1}, {1, 0.4f, 0.4f}},
        {"Blue", 1, 0, {0.8f, 0.8f, 1}, {1, 0, 0}},
        {"Blue", 1, 1, {0.5f, 0.5f, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(QVAppearance::selectAppearanceWithTitle(KTString::createWithCString(c.title)));
        // A new recorder for each case, so no colour set for the previous case can satisfy this
        // one.
        drawtest::RecordingScope scope;
        QVAppearance::si()->setColorForNoteTransition(c.part, c.selected);
        KTColor* color = scope->getColor();
        // The flags are cast to int for the message, because a char of 0 or 1 would be printed as
        // a control character.
        EXPECT_EQ((std::vector<float>{color->getRedValue(), color->getGreenValue(), color->getBlueValue()}), c.transition)
            << c.title << int(c.part) << int(c.selected);
        QVAppearance::si()->setColorForSelectedFormantBar(c.part);
        // Fetched again, since the pointer read above stands for the colour set before the formant
        // bar call.
        color = scope->getColor();
        EXPECT_EQ((std::vector<float>{color->getRedValue(), color->getGreenValue(), color->getBlueValue()}), c.formantBar)
            << c.title << int(c.part);
    }
}

} // namespace
