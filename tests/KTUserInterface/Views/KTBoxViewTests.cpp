// The titled group box: defaults, titles that do not change, clipping of its
// subviews on a headless window's surface, and localisation of its title.
#include "KTViewTestSupport.h"
#include "Support/KTObjectTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Views/KTBoxView.h"

#include <gtest/gtest.h>

namespace {

// Opaque red in the order getWindowPixel returns: alpha in the top byte, then red, green and blue.
constexpr uint32_t kRed = 0xFFFF0000u;

class BoxViewTest : public ViewTest {
protected:
    // Locales and the appearance registry are kept outside the fixture, so what one test registers
    // would still be found by the next.
    void TearDown() override
    {
        KTLocale::_removeAllLocales();
        _KTAppearanceResetRegistry();
    }
    KTRef<KTBoxView> box = KTRef<KTBoxView>::adopt(KTNewObject<KTBoxView>());
};

TEST_F(BoxViewTest, ANewBoxHasTheGroupFrameNoTitleAndLocalizesIt)
{
    EXPECT_EQ(box->getBorderStyle(), 3);
    EXPECT_EQ(box->getTitle(), nullptr);
    EXPECT_TRUE(box->localizesTitle());
    EXPECT_EQ(box->getBackgroundTile(), nullptr);
    KTClassDescription* description = box->getClassDescription();
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(testUtf8(description->getSuperClassname()), "KTView");
    for (const char* key : {"borderStyle", "title", "localizesTitle"})
        EXPECT_NE(description->getAttributeForKey(s(key)), nullptr) << key;
    EXPECT_NE(description->getRelationshipForKey(s("backgroundTile")), nullptr);
}

TEST_F(BoxViewTest, AnEqualTitleInAnotherStringChangesAndRedisplaysNothing)
{
    KTRef<KTWindow> window = makeWindow();
    window->orderFront();
    box->setFrame(KTMakeRect(20, 20, 100, 50));
    window->addView(box.get());
    box->setTitle(s("Output"));
    // Kept to compare the object itself later, not just its characters.
    KTString* first = box->getTitle();
    window->getRootView()->displayIfNeeded();
    // The starting point for the counts below: with nothing left to draw, an invalid rectangle can
    // only come from a setTitle call.
    ASSERT_EQ(window->getRootView()->getInvalidRects()->getCount(), 0);

    // Makes a second string object with the same characters. The box must compare contents and
    // keep its first object, since comparing pointers would redisplay for nothing.
    box->setTitle(KTString::createWithCString("Output"));
    EXPECT_EQ(box->getTitle(), first);
    EXPECT_EQ(window->getRootView()->getInvalidRects()->getCount(), 0);

    box->setTitle(s("Input"));
    EXPECT_EQ(testUtf8(box->getTitle()), "Input");
    EXPECT_GT(window->getRootView()->getInvalidRects()->getCount(), 0);
    window->getRootView()->displayIfNeeded();
    // Nil clears a title; nil again does nothing.
    box->setTitle(nullptr);
    EXPECT_EQ(box->getTitle(), nullptr);
    EXPECT_GT(window->getRootView()->getInvalidRects()->getCount(), 0);
    // Draws again so that the count is back at 0 before null is set a second time.
    window->getRootView()->displayIfNeeded();
    box->setTitle(nullptr);
    EXPECT_EQ(window->getRootView()->getInvalidRects()->getCount(), 0);
}

TEST_F(BoxViewTest, ASubviewReachingPastTheBoxIsCutAtItsBounds)
{
    KTRef<KTWindow> window = makeWindow();
    window->orderFront();
    box->setFrame(KTMakeRect(20, 20, 100, 50));
    window->addView(box.get());
    KTRef<TestRecordingView> inner = KTRef<TestRecordingView>::adopt(KTNewObject<TestRecordingView>());
    inner->red = 1;
    // In the window the subview starts at 20 + 50 = 70 and 20 + 10 = 30 and would reach column 269
    // and row 89. The box ends at column 119 and row 69, so the probes beyond lie inside the
    // subview and stay free of red only through clipping.
    inner->setFrame(KTMakeRect(50, 10, 200, 60));
    box->addSubview(inner.get());
    window->getRootView()->display();
    auto pixel = [&](int x, int y) { return headless()->getWindowPixel(window->getPrivate(), x, y); };
    EXPECT_EQ(pixel(70, 30), kRed);
    EXPECT_EQ(pixel(119, 69), kRed) << "the box's last column and row";
    EXPECT_NE(pixel(120, 40), kRed) << "right of the box";
    EXPECT_NE(pixel(100, 70), kRed) << "below the box";
    EXPECT_NE(pixel(180, 40), kRed);
}

TEST_F(BoxViewTest, TheContentRectIsTheBoundsLessTheBorder)
{
    // The default border takes one unit on each side: 100 - 2 = 98 and 50 - 2 = 48. The result is
    // in the box's own coordinates, so its origin is 1 and not 6.
    box->setFrame(KTMakeRect(5, 5, 100, 50));
    const _KTRect content = box->getContentRect();
    EXPECT_EQ(content.x, 1);
    EXPECT_EQ(content.y, 1);
    EXPECT_EQ(content.width, 98);
    EXPECT_EQ(content.height, 48);
    // This style takes no room, so the frame comes back whole. It is also in the coordinates of
    // the frame passed in, hence x = 5.
    box->setBorderStyle(6);
    const _KTRect none = box->getContentRectForFrame(KTMakeRect(5, 5, 100, 50));
    EXPECT_EQ(none.x, 5);
    EXPECT_EQ(none.width, 100);
}

TEST_F(BoxViewTest, LocalisationTranslatesTheTitleUnlessSwitchedOffAndReachesTheSubviews)
{
    // A key is the text followed by " // " and the name of the table, so "Output" is found only
    // when localised with "UserInterface".
    KTDictionary* table = KTDictionary::createWithObjectsAndKeys(s("Ausgabe"), s("Output // UserInterface"), s("Eingabe"),
        s("Input // UserInterface"), nullptr);
    KTLocale* locale = KTNewObject<KTLocale>();
    locale->initWithLanguageAndDictionary(s("English"), KTDictionary::createWithObjectsAndKeys(table, s("Translations"), nullptr));
    locale->release();

    KTRef<KTBoxView> inner = KTRef<KTBoxView>::adopt(KTNewObject<KTBoxView>());
    inner->setTitle(s("Input"));
    box->addSubview(inner.get());
    box->setTitle(s("Output"));
    box->setLocalizesTitle(false);
    // The switch holds for the box's own title alone: "Output" stays, while the inner box, whose
    // switch is still on, is translated.
    box->localizeWithLocal(locale, s("UserInterface"));
    EXPECT_EQ(testUtf8(box->getTitle()), "Output");
    EXPECT_EQ(testUtf8(inner->getTitle()), "Eingabe");

    box->setLocalizesTitle(true);
    box->localizeWithLocal(locale, s("UserInterface"));
    EXPECT_EQ(testUtf8(box->getTitle()), "Ausgabe");
}

} // namespace
