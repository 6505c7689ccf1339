// Fonts: the caches, the theme's system fonts, metrics and measuring, font
// descriptions, and the font panel's hand-over to the focused font well.
#include "GtkWindowTestSupport.h"
#include "KTTextTestSupport.h"
#include "KTUITestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTFontWell.h"
#include "KTUserInterface/Tables/KTTableDataField.h"
#include "KTUserInterface/Text/KTCharacterFormat.h"
#include "KTUserInterface/Text/KTParagraphFormat.h"
#include "KTUserInterface/Text/KTTextLayout.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTFontDescription.h"
#include "Platform/Text/PlatformFontPanel.h"
#include "Platform/Text/PlatformFonts.h"

namespace {

// Fonts are looked up by name, style and height, and most checks compare pointers, because equal
// requests must lead to one shared object. The fixture pins the fixed theme before a test body
// runs, so system font sizes are known numbers, and its pool holds what the lookups autorelease.
// One test swaps in the desktop's fonts and checks that the fixed ones come back. The font panel
// tests deliver scripted picks and then read the outcome from the focused well, its responder and
// a notification observer. A derived fixture makes another appearance current for the user font
// and puts the earlier one back in its tear-down.
class KTFontTest : public testing::Test {
protected:
    // A display loop made by another test turns the desktop's fonts on; these
    // tests expect the fixed theme and the scripted font panel.
    void SetUp() override { PlatformTextSetUsesDesktop(false); }
    ScopedPool pool;
};

// Copies the name into a std::string so that EXPECT_EQ compares characters and not addresses. A
// font without a name gives an empty string, but the font itself must not be null, since it is
// dereferenced at once.
std::string nameOf(KTFont* font) { return font->getName() ? font->getName()->getCString() : ""; }

TEST_F(KTFontTest, SameNameStyleAndHeightGiveTheSameFont)
{
    KTFont* font = dejaVuSans(12);
    ASSERT_NE(font, nullptr);
    // A second object with the same values would fail here: callers may compare fonts by pointer.
    EXPECT_EQ(dejaVuSans(12), font);
    EXPECT_NE(dejaVuSans(12, KTFontStyleBold), font);
    // A fraction of a point is an entry of its own, with the same whole size.
    KTFont* larger = dejaVuSans(12.5f);
    // getHeight() reports 12 for 12.5, and the ascender is the same too, so the two fonts can be
    // told apart here by their pointers and not by these numbers.
    EXPECT_NE(larger, font);
    EXPECT_EQ(larger->getHeight(), 12.0f);
    EXPECT_EQ(larger->getAscender(), font->getAscender());
}

TEST_F(KTFontTest, AnUnknownFamilyAnswersNilAndCachesNothing)
{
    // Earlier tests may have left fonts in the caches, so the check is on the difference and not
    // on an absolute count.
    const int before = KTFont::getInstanceCount();
    EXPECT_EQ(KTFont::getFontWithNameAndStyleOfHeight(KTSTR("No Such Family"), 0, 12), nullptr);
    // The repeat shows that a failed lookup answers the same way again and leaves no entry behind
    // for the second one to find.
    EXPECT_EQ(KTFont::getFontWithNameAndStyleOfHeight(KTSTR("No Such Family"), 0, 12), nullptr);
    EXPECT_EQ(KTFont::getInstanceCount(), before);
}

TEST_F(KTFontTest, ANilNameFailsItsAssertion)
{
    // The comparison covers just the end of the reason, so the text in front of the colon is free
    // to change.
    EXPECT_TRUE(endsWith(raisedReason([] { KTFont::getFontWithNameAndStyleOfHeight(nullptr, 0, 12); }), ": fontNameString != 0."));
}

TEST_F(KTFontTest, SystemFontsFollowTheRequestedHeight)
{
    // The headless theme: "Sans" at 13 points, the small one at 11.
    struct Case {
        float height;
        const char* family;
        float size;
    };
    // Height 0 asks for the theme's own size, 13. A request for 10 is answered with the small font
    // at 11, not at 10. Requests for 9 and 8 change the family to Geneva at that size, 15 is taken
    // as it is, and 11.7 reports a height of 11.
    const Case cases[] = {{0, "Sans", 13}, {10, "Sans", 11}, {9, "Geneva", 9}, {8, "Geneva", 8}, {15, "Sans", 15}, {11.7f, "Sans", 11}};
    for (const Case& c : cases) {
        KTFont* font = KTFont::getSystemFontOfHeight(c.height);
        ASSERT_NE(font, nullptr) << c.height;
        EXPECT_EQ(nameOf(font), c.family) << c.height;
        EXPECT_EQ(font->getHeight(), c.size) << c.height;
        // Asking again must lead to the same object, also for the heights that were mapped to
        // another size or family.
        EXPECT_EQ(KTFont::getSystemFontOfHeight(c.height), font) << c.height;
    }
    // The two getters without a height are shorthands: 0 stands for the normal system font and 10
    // for the small one.
    EXPECT_EQ(KTFont::getSystemFont(), KTFont::getSystemFontOfHeight(0));
    EXPECT_EQ(KTFont::getSmallSystemFont(), KTFont::getSystemFontOfHeight(10));
}

// The desktop's interface font for as long as it lives; the earlier one
// comes back at the end.
class DesktopFontScope {
public:
    explicit DesktopFontScope(const char* name)
    {
        // g_object_get hands back a newly allocated copy of the string, which this object owns
        // until its destructor frees it. The default settings object must exist, so a display has
        // to be open before a scope is made.
        g_object_get(gtk_settings_get_default(), "gtk-font-name", &_saved, nullptr);
        g_object_set(gtk_settings_get_default(), "gtk-font-name", name, nullptr);
    }
    ~DesktopFontScope()
    {
        // The old name is set before it is freed; the property takes its own copy, so freeing
        // afterwards is correct. The setting is shared by the whole process, and without this step
        // later tests would see the changed font.
        g_object_set(gtk_settings_get_default(), "gtk-font-name", _saved, nullptr);
        g_free(_saved);
    }
    // A copy would hold the same _saved pointer, and the second destructor would free it again.
    DesktopFontScope(const DesktopFontScope&) = delete;
    DesktopFontScope& operator=(const DesktopFontScope&) = delete;

private:
    gchar* _saved = nullptr;
};

TEST_F(KTFontTest, SystemFontsFollowTheThemeFontsWhereverTheyComeFrom)
{
    struct Heights {
        float system, small, fixedWidth;
    };
    // Asks for the three fonts anew on each call, so the same lambda can be used before, during
    // and after the display loop and shows what a caller would get at that moment.
    auto heightsNow = [] {
        return Heights{KTFont::getSystemFont()->getHeight(), KTFont::getSmallSystemFont()->getHeight(),
            KTFont::getFixedWidthFontOfHeight(0)->getHeight()};
    };
    // Measured before a display loop exists; the same numbers are expected again at the end of the
    // test.
    const Heights fixed = heightsNow();
    EXPECT_EQ(fixed.system, 13.0f);
    EXPECT_EQ(fixed.small, 11.0f);
    EXPECT_EQ(fixed.fixedWidth, 13.0f);
    {
        DisplayLoopScope display;
        // The checks on the fixed theme above have already run at this point, so a machine without
        // a display still covers them.
        if (!display.loop)
            GTEST_SKIP() << "no display";
        ASSERT_TRUE(PlatformTextUsesDesktop());
        KTFont* before = nullptr;
        {
            DesktopFontScope desktop("DejaVu Serif 17");
            // The small font follows the system font two points below it: 17 gives 15 here, 9
            // gives 7 further down, and the fixed theme's 13 gives 11. The fixed-width font takes
            // the system size itself.
            const Heights large = heightsNow();
            EXPECT_EQ(nameOf(KTFont::getSystemFont()), "DejaVu Serif");
            EXPECT_EQ(large.system, 17.0f);
            EXPECT_EQ(large.small, 15.0f);
            EXPECT_EQ(large.fixedWidth, 17.0f);
            // Kept as a plain pointer without a reference of its own, so the later check on it
            // depends on the font surviving the change of the desktop's font.
            before = KTFont::getSystemFont();
        }
        {
            // The desktop's font changed while the loop lives.
            DesktopFontScope desktop("DejaVu Serif 9");
            // Nothing here tells the font code that the setting changed. The new size has to be
            // noticed by the next request, and a system font remembered from the block above would
            // still answer 17.
            EXPECT_EQ(KTFont::getSystemFont()->getHeight(), 9.0f);
            EXPECT_EQ(KTFont::getSmallSystemFont()->getHeight(), 7.0f);
            // A font handed out under the earlier font stays usable.
            EXPECT_EQ(before->getHeight(), 17.0f);
        }
    }
    // The display loop gone, the fixed theme is back, whatever the desktop answered.
    const Heights again = heightsNow();
    EXPECT_EQ(nameOf(KTFont::getSystemFont()), "Sans");
    // Compared with the values read at the start, so leftovers of the 17 or 9 point desktop fonts
    // would show up here.
    EXPECT_EQ(again.system, fixed.system);
    EXPECT_EQ(again.small, fixed.small);
    EXPECT_EQ(again.fixedWidth, fixed.fixedWidth);
}

TEST_F(KTFontTest, TheFixedWidthFontIsBoldCourier)
{
    KTFont* font = KTFont::getFixedWidthFontOfHeight(0);
    EXPECT_EQ(nameOf(font), "Courier");
    EXPECT_EQ(font->getFontStyleMask(), KTFontStyleBold);
    EXPECT_EQ(font->getHeight(), 13.0f);
    // A height of 10 stays 10 for this font, while the system font turns the same request into 11.
    // Height 0 gives the default of 13 for both.
    EXPECT_EQ(KTFont::getFixedWidthFontOfHeight(10)->getHeight(), 10.0f);
    // Every character of a fixed-width font is as wide as the next.
    EXPECT_EQ(font->getSizeOfString(KTSTR("iiii")).width, font->getSizeOfString(KTSTR("WWWW")).width);
}

TEST_F(KTFontTest, FamilyNamesHideDottedNames)
{
    KTList* names = KTFont::getFontNames();
    // Stops here on an empty list, which would otherwise pass through the loop without a single
    // name being looked at.
    ASSERT_GT(names->getCount(), 0);
    bool hasDejaVu = false;
    for (int i = 0; i < names->getCount(); ++i) {
        // The list hands out plain objects; the cast is unchecked and relies on the list holding
        // strings.
        auto* name = static_cast<KTString*>(names->getObjectAtIndex(i));
        EXPECT_NE(name->getCString()[0], '.');
        hasDejaVu = hasDejaVu || name->isEqualToCString("DejaVu Sans");
    }
    EXPECT_TRUE(hasDejaVu);
}

TEST_F(KTFontTest, StyleChangesAnswerCachedFonts)
{
    KTFont* bold = dejaVuSans(12, KTFontStyleBold);
    // Adding a style that is already there, or removing one that is not, leads back to the same
    // font and not to a copy of it.
    EXPECT_EQ(bold->getFontByAddingFontStyle(KTFontStyleBold), bold);
    EXPECT_EQ(dejaVuSans(12)->getFontByRemovingFontStyle(KTFontStyleItalic), dejaVuSans(12));
    EXPECT_EQ(dejaVuSans(12)->getFontByAddingFontStyle(KTFontStyleItalic), dejaVuSans(12, KTFontStyleItalic));
    EXPECT_EQ(bold->getFontByRemovingFontStyle(KTFontStyleBold), dejaVuSans(12));
    // A change of height keeps the bold style: the result is the bold font at 20 points, not the
    // plain one.
    EXPECT_EQ(bold->getFontOfHeight(20), dejaVuSans(20, KTFontStyleBold));
    // Changing the name keeps style 0 and height 12, so the result must be what a direct lookup
    // with those three values gives.
    EXPECT_EQ(dejaVuSans(12)->getFontWithName(KTSTR("Helvetica")), KTFont::getFontWithNameAndStyleOfHeight(KTSTR("Helvetica"), 0, 12));
    // Height 0 is refused here, whereas the system font getters accept it as a request for the
    // default size.
    EXPECT_TRUE(endsWith(raisedReason([] { dejaVuSans(12)->getFontOfHeight(0); }), ": height > 0."));
}

TEST_F(KTFontTest, MetricsAreWholePointsAndTheDescenderIsTheRest)
{
    KTFont* font = dejaVuSans(12);
    const float ascent = font->getAscender();
    // The cast cuts off a fraction, so the two sides are equal only when the ascender is a whole
    // number. With the bounds below that leaves 9 to 12.
    EXPECT_EQ(ascent, float(int(ascent)));
    EXPECT_GT(ascent, 8.0f);
    EXPECT_LT(ascent, 13.0f);
    // The descender is what remains of the font's height: an ascender of 11 would leave 1. It is a
    // different number from the private descent, which can reach below the size.
    EXPECT_EQ(font->getDescender(), 12.0f - ascent);
    EXPECT_GE(font->getPrivate()->widMax, font->getPrivate()->descent);
}

TEST_F(KTFontTest, StringSizes)
{
    KTFont* font = dejaVuSans(12);
    // An empty string has no width but still takes up one line's height, and a nil string is
    // measured the same way, so callers need no special case for the height.
    EXPECT_EQ(font->getSizeOfString(KTSTR("")).width, 0.0f);
    EXPECT_EQ(font->getSizeOfString(KTSTR("")).height, 12.0f);
    EXPECT_EQ(font->getSizeOfString(nullptr).height, 12.0f);
    const _KTSize one = font->getSizeOfString(KTSTR("Zephra"));
    const _KTSize two = font->getSizeOfString(KTSTR("Zephra Zephra"));
    EXPECT_GT(one.width, 20.0f);
    // Strictly more than twice the width, because the space between the words counts as well.
    EXPECT_GT(two.width, 2 * one.width);
    EXPECT_EQ(two.height, one.height);
    // A hard break makes a second line, the spacing between them included.
    const _KTSize lines = font->getSizeOfString(KTSTR("Zephra\nZephra"));
    // The two points of spacing stand between lines and not after the last one: two lines of
    // height h measure 2h + 2, not 2h + 4.
    EXPECT_EQ(lines.height, 2 * one.height + 2.0f);
    EXPECT_EQ(font->getSizeOfCharacter('W', 0).width, font->getSizeOfString(KTSTR("W")).width);
    const unsigned short euro[1] = {0x20AC};
    // The euro sign lies outside ASCII, so this shows that a character code is measured as that
    // character and not as a byte.
    EXPECT_EQ(font->getSizeOfCharacter(0x20AC, 0).width, font->getSizeOfString(KTString::createWithCharacters(euro, 1)).width);
}

TEST_F(KTFontTest, DescriptionsFindTheirFontAgainAfterEveryChange)
{
    KTFontDescription* description = dejaVuSans(14, KTFontStyleItalic)->getFontDescription();
    EXPECT_TRUE(description->getName()->isEqualToCString("DejaVu Sans"));
    EXPECT_EQ(description->getHeight(), 14.0f);
    EXPECT_EQ(description->getStyleMask(), KTFontStyleItalic);
    // The way back from a description must end at the very font it came from, not at an equal one.
    EXPECT_EQ(description->getFont(), dejaVuSans(14, KTFontStyleItalic));
    // KTNewObject returns a reference the caller owns; adopt takes it over without adding another,
    // so the description goes away with the KTRef.
    KTRef<KTFontDescription> other = KTRef<KTFontDescription>::adopt(KTNewObject<KTFontDescription>());
    other->setFont(dejaVuSans(20));
    EXPECT_EQ(other->getFont(), dejaVuSans(20));
    // The same name still drops the kept font; the lookup finds the described one.
    other->setName(KTSTR("DejaVu Sans"));
    other->setHeight(9);
    // Going from 20 to 9 points must not answer the font set earlier, which would be the case if
    // the description kept it after a change.
    EXPECT_EQ(other->getFont(), dejaVuSans(9));
    other->setName(KTSTR("No Such Family"));
    // With a name that cannot be found the answer is nil; neither the 9 nor the 20 point font is
    // handed out in its place.
    EXPECT_EQ(other->getFont(), nullptr);
}

TEST_F(KTFontTest, AFontAndItsDescriptionDoNotKeepEachOther)
{
    KTFont* font = dejaVuSans(14, KTFontStyleItalic);
    // The count is taken before the description is first asked for, so a reference added by any
    // later step shows up in the comparison.
    const int references = font->getRetainCount();
    KTFontDescription* own = font->getFontDescription();
    EXPECT_EQ(own->getFont(), font);
    own->setFont(font);
    EXPECT_EQ(own->getFont(), font);
    // Changed to the same values, it finds the same font again, still without keeping it.
    own->setHeight(14);
    EXPECT_EQ(own->getFont(), font);
    // A reference held by the font's own description would keep the font alive for as long as the
    // description lives, and the two could hold on to each other.
    EXPECT_EQ(font->getRetainCount(), references);
    // A description of its own keeps the font it found.
    KTRef<KTFontDescription> other = KTRef<KTFontDescription>::adopt(KTNewObject<KTFontDescription>());
    other->setName(KTSTR("DejaVu Sans"));
    other->setHeight(14);
    other->setStyleMask(KTFontStyleItalic);
    EXPECT_EQ(other->getFont(), font);
    // Exactly one more: the separate description owns a reference to the font, so its user can
    // rely on the font staying there.
    EXPECT_EQ(font->getRetainCount(), references + 1);
}

TEST_F(KTFontTest, ADescriptionOutlivingItsFontFindsTheFontAgain)
{
    KTRef<KTFontDescription> kept;
    {
        // This inner pool ends before the clean-up below. References autoreleased by the lookup
        // would otherwise last until the fixture's pool ends and keep the font alive past the
        // point where it should go.
        KTScopedAutoreleasePool lookups;
        kept = KTRef<KTFontDescription>::retain(dejaVuSans(23, KTFontStyleBold)->getFontDescription());
    }
    {
        // The caches let go of every font: the description's own font goes.
        KTScopedAutoreleasePool cleanUp;
        KTFontCleanUpHandler(nullptr);
    }
    // The font the description came from has been let go, so the answer has to come from a new
    // lookup by name, style and height.
    KTFont* found = kept->getFont();
    ASSERT_NE(found, nullptr);
    // Compared with a fresh lookup, not with the earlier pointer, which may no longer point to a
    // live font.
    EXPECT_EQ(found, dejaVuSans(23, KTFontStyleBold));
    EXPECT_EQ(found->getHeight(), 23.0f);
    EXPECT_EQ(found->getFontStyleMask(), KTFontStyleBold);
}

//==============================================================================
// The font panel

class ActionRecorder : public KTResponder {
public:
    // The name is copied into a std::string, so the record stays valid after the action object is
    // gone.
    void handleAction(KTAction* action) override { actions.push_back(action->getName()->getCString()); }
    std::vector<std::string> actions;
};

class FontNotificationObserver : public KTObject {
public:
    void handleNotification(KTNotification* notification) override
    {
        ++count;
        KTDictionary* userInfo = notification->getUserInfo();
        // Overwritten by each notification, and set back to null when one arrives without user
        // info, so an older font cannot be mistaken for the latest.
        newFont = userInfo ? userInfo->getObjectForKey(KTSTR("newFont")) : nullptr;
    }
    int count = 0;
    // Not retained: it serves for comparing pointers and should not be used to reach into the font
    // later.
    KTObject* newFont = nullptr;
};

TEST_F(KTFontTest, APanelPickGoesToTheFocusedWellAndIsAnnounced)
{
    HeadlessLoopScope loop;
    RecordingApplicationScope application;
    KTRef<ActionRecorder> responder = KTRef<ActionRecorder>::adopt(static_cast<ActionRecorder*>((new ActionRecorder)->_initNewObject()));
    KTRef<KTFontWell> well = KTRef<KTFontWell>::adopt(KTNewObject<KTFontWell>());
    well->setActionName(KTSTR("takeFont"));
    well->setResponder(responder.get());
    // The pick goes to whichever well has the focus when it arrives, so this has to happen before
    // the selection is delivered.
    KTFontWell::setFocusedFontWell(well.get());
    KTRef<FontNotificationObserver> observer
        = KTRef<FontNotificationObserver>::adopt(static_cast<FontNotificationObserver*>((new FontNotificationObserver)->_initNewObject()));
    // Registered before the panel opens, so the count of 1 further down also shows that opening
    // the panel announces nothing.
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("KTFondChanged"), nullptr);

    KTFont::showFontPanel(dejaVuSans(12));
    EXPECT_TRUE(PlatformFontPanel::isVisible());
    // The font handed to showFontPanel becomes the panel's selection, so the user starts from the
    // current font.
    EXPECT_EQ(PlatformFontPanel::getSelection().family, "DejaVu Sans");
    EXPECT_EQ(PlatformFontPanel::getSelection().size, 12);

    PlatformFontSelection pick;
    pick.family = "DejaVu Sans";
    pick.style = PlatformFontBold;
    pick.size = 18;
    // Takes the place of a user's click. The platform's selection has to be turned into a font,
    // its bold flag into KTFontStyleBold, before the well and the observer see it.
    PlatformFontPanel::deliverScriptedSelection(pick);
    KTFont* chosen = dejaVuSans(18, KTFontStyleBold);
    EXPECT_EQ(well->getSelectedFont(), chosen);
    // One pick sends the action once; a second entry in the vector would make the comparison fail.
    EXPECT_EQ(responder->actions, std::vector<std::string>{"takeFont"});
    EXPECT_EQ(observer->count, 1);
    EXPECT_EQ(observer->newFont, chosen);

    PlatformFontPanel::deliverScriptedClose();
    // Closing the panel also takes the focus from the well, so a later pick cannot change a well
    // the user has finished with.
    EXPECT_EQ(KTFontWell::getFocusedFontWell(), nullptr);
    EXPECT_FALSE(PlatformFontPanel::isVisible());
    // The default centre outlives this test, while the observer is released at its end, so it is
    // taken off the list first.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), KTSTR("KTFondChanged"), nullptr);
}

TEST_F(KTFontTest, APickWithoutAFocusedWellIsStillAnnounced)
{
    HeadlessLoopScope loop;
    RecordingApplicationScope application;
    // The focused well is state shared by the whole process; it is cleared here so that the result
    // does not depend on which test ran before.
    KTFontWell::setFocusedFontWell(nullptr);
    KTRef<FontNotificationObserver> observer
        = KTRef<FontNotificationObserver>::adopt(static_cast<FontNotificationObserver*>((new FontNotificationObserver)->_initNewObject()));
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("KTFondChanged"), nullptr);
    KTFont::showFontPanel(nullptr);
    PlatformFontSelection pick;
    pick.family = "Helvetica";
    pick.size = 10;
    PlatformFontPanel::deliverScriptedSelection(pick);
    EXPECT_EQ(observer->count, 1);
    // The style was left out of the pick, and the expected font has style mask 0.
    EXPECT_EQ(observer->newFont, KTFont::getFontWithNameAndStyleOfHeight(KTSTR("Helvetica"), 0, 10));
    PlatformFontPanel::deliverScriptedClose();
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), KTSTR("KTFondChanged"), nullptr);
}


//==============================================================================
// The user font follows the current appearance

// A look whose user font is not the framework's default.
class NinePointUserFontAppearance : public KTAppearance {
    KT_DECLARE_CLASS(NinePointUserFontAppearance)
public:
    KTString* getIdentifier() override { return KTSTR("NinePointUserFontAppearance"); }
    // Looks the font up on each call; the font cache makes repeated calls answer the same pointer,
    // which the tests below compare.
    KTFont* getUserFont() override { return dejaVuSans(9); }
};
KT_IMPLEMENT_CLASS(NinePointUserFontAppearance, KTAppearance)

class KTUserFontTest : public KTFontTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first: it turns the desktop's fonts off, which this override would
        // otherwise skip.
        KTFontTest::SetUp();
        // Retained before the switch, so the earlier appearance is still alive when TearDown makes
        // it current again.
        previous = KTRef<KTAppearance>::retain(KTAppearance::getCurrentAppearance());
        KTAppearance::setCurrentAppearance(nine.get());
    }
    // Runs after a failed assertion too, so the nine point look does not reach later tests.
    void TearDown() override { KTAppearance::setCurrentAppearance(previous.get()); }
    // Created after the base class's pool and destroyed before it, since C++ builds base members
    // first and tears them down last.
    KTRef<NinePointUserFontAppearance> nine = KTRef<NinePointUserFontAppearance>::adopt(KTNewObject<NinePointUserFontAppearance>());
    KTRef<KTAppearance> previous;
};

TEST_F(KTUserFontTest, TheUserFontIsTheCurrentAppearancesAndReachesTableCellsAndTextLayouts)
{
    // This local hides the fixture's member of the same name: here it is the font, there the
    // appearance.
    KTFont* nine = dejaVuSans(9);
    ASSERT_NE(nine, nullptr);
    // Whatever height is asked for.
    for (float height : {0.0f, 10.0f, 12.0f})
        EXPECT_EQ(KTFont::getUserFontOfHeight(height), nine) << height;

    // A table cell without a font of its own, and its minimum height.
    KTRef<KTTableDataField> cell = KTRef<KTTableDataField>::adopt(KTNewObject<KTTableDataField>());
    EXPECT_EQ(cell->getUsedFont(), nine);
    // The font's nine points plus a margin above and below: a margin of 3 would make 15.
    EXPECT_EQ(cell->getMinFrameSize().height, 9 + 2 * cell->getMargin());
    // A new text layout's paragraphs start in it.
    KTRef<KTTextLayout> layout = KTRef<KTTextLayout>::adopt(KTNewObject<KTTextLayout>());
    EXPECT_EQ(layout->getDefaultParagraphFormat()->getDefaultCharacterFormat()->getFont(), nine);

    // Another look current: the next caller gets that look's font.
    KTAppearance::setCurrentAppearance(previous.get());
    // The user font must be read from the current appearance on each request; one remembered from
    // the first calls would still be the nine point font.
    EXPECT_EQ(KTFont::getUserFontOfHeight(12), previous->getUserFont());
    EXPECT_NE(KTFont::getUserFontOfHeight(12), nine);
}

// A cell's line of text stands a margin below its top where the row holds the
// margin, the ascent and the descent; in a lower row it is centred, never cut.
TEST_F(KTFontTest, ACellsTextStartsAtTheMarginOrIsCentredWhereTheRowIsTooLow)
{
    KTFont* font = dejaVuSans(11);
    ASSERT_NE(font, nullptr);
    // The height the glyphs really need, from the private ascent and descent. It is more than the
    // nominal size, so centring by getHeight() would cut off descenders.
    const float line = float(font->getPrivate()->ascent + font->getPrivate()->descent);
    ASSERT_GT(line, font->getHeight()) << "the descent reaches below the size";
    // The lowest row that still keeps the margin: 3 points above the line, and none required below
    // it.
    EXPECT_EQ(KTTableCellTextTop(font, 3 + line, 3), 3);
    EXPECT_EQ(KTTableCellTextTop(font, 40, 3), 3);
    // These rows hold the line but not the full margin. With 2 points to spare the centred top
    // would be 1, and the bounds below allow for rounding.
    for (float height : {line + 2, line + 1, line}) {
        const float top = KTTableCellTextTop(font, height, 3);
        EXPECT_GE(top, 0) << height;
        EXPECT_LE(top + line, height) << height << ": the descent stays inside";
    }
    // Centring would give (-4) / 2 = -2 here; the top is held at 0, so the start of the letters
    // stays visible and the bottom is cut.
    EXPECT_EQ(KTTableCellTextTop(font, line - 4, 3), 0) << "too low even without a margin: from the top";
}

} // namespace
