// Character and paragraph formats, and the typographic layout's text,
// containers and lazy layout.
#include "KTTextTestSupport.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Text/KTCharacterFormat.h"
#include "KTUserInterface/Text/KTFontDescription.h"
#include "KTUserInterface/Text/KTParagraphFormat.h"
#include "Platform/Text/PlatformFonts.h"
#include "Platform/Text/PlatformTextStyle.h"

namespace {

// Builds formats and layouts on their own, with no window, and reads back the state they expose.
// The character format tests set a font, colour or rendering style and compare what arrives in the
// engine style behind the format, either directly or after a trip through an archive. The layout
// tests look at the containers, at who owns the text, and at when a layout pass runs. For that
// last point a small subclass replaces the real pass with a counter.
class KTTextFormatTest : public testing::Test {
protected:
    // A display loop made by another test turns the desktop's fonts on; these
    // tests expect the fixed theme and the scripted font panel.
    void SetUp() override { PlatformTextSetUsesDesktop(false); }
    ScopedPool pool;
};

// A null font skips initWithFont, which raises an assertion when given one, so the result is a
// format in its untouched initial state. The reference that comes with a new object is adopted
// here, so callers need not release anything.
KTRef<KTCharacterFormat> newFormat(KTFont* font = nullptr)
{
    KTRef<KTCharacterFormat> format = KTRef<KTCharacterFormat>::adopt(KTNewObject<KTCharacterFormat>());
    if (font)
        format->initWithFont(font);
    return format;
}

TEST_F(KTTextFormatTest, ANewCharacterFormatIsBlackWithoutFont)
{
    KTRef<KTCharacterFormat> format = newFormat();
    EXPECT_EQ(format->getFont(), nullptr);
    EXPECT_EQ(format->getRenderingStyle(), 0);
    ASSERT_NE(format->getTextColor(), nullptr);
    EXPECT_TRUE(format->getTextColor()->isEqualTo(KTColor::blackColor()));
    EXPECT_EQ(format->getEngineStyle().getRenderingOptions(), PlatformTextRenderingDefault);
    // The reason ends with the name of the argument that was null, which ties the failure to this
    // check and not to some other assertion.
    EXPECT_TRUE(endsWith(raisedReason([&] { format->initWithFont(nullptr); }), ": font."));
}

TEST_F(KTTextFormatTest, TheFontReachesTheEngineStyleInFixedPoint)
{
    KTRef<KTCharacterFormat> format = newFormat(dejaVuSans(12.75f, KTFontStyleBold));
    // The fraction of the height is dropped before the conversion to 16.16 fixed point: 12.75
    // becomes 12 * 65536 = 786432, where keeping the fraction would give 835584. The font
    // description below shows the same whole height.
    EXPECT_EQ(format->getEngineStyle().getSize(), 12 * 65536);
    EXPECT_EQ(format->getEngineStyle().getFontStyle(), KTFontStyleBold);
    // The family is taken from a plain font of 12 points although the format's font is bold, so
    // this also requires one family number for both styles.
    EXPECT_EQ(format->getEngineStyle().getFamily(), int(dejaVuSans(12)->getPrivate()->font));
    EXPECT_EQ(format->getFontDescription()->getHeight(), 12.0f);
    format->setTextColor(KTColor::createWithRGBValues(1, 0, 0));
    EXPECT_EQ(format->getEngineStyle().getRed(), 1.0f);
}

TEST_F(KTTextFormatTest, ARenderingStyleIsWrittenOnlyWhenItChanges)
{
    KTRef<KTCharacterFormat> format = newFormat(dejaVuSans(12));
    // Setting the font has already written to the engine style, so only the difference from this
    // count matters. Of the two equal calls below, the first adds one write and the second none.
    const int writes = format->getEngineStyle().getWriteCount();
    format->setRenderingStyle(1);
    format->setRenderingStyle(1);
    EXPECT_EQ(format->getEngineStyle().getWriteCount(), writes + 1);
    EXPECT_EQ(format->getEngineStyle().getRenderingOptions(), PlatformTextRenderingAntialiased);
    format->setRenderingStyle(2);
    EXPECT_EQ(format->getEngineStyle().getRenderingOptions(), PlatformTextRenderingAliased);
    format->setRenderingStyle(0);
    EXPECT_EQ(format->getEngineStyle().getRenderingOptions(), PlatformTextRenderingDefault);
}

TEST_F(KTTextFormatTest, EqualityIgnoresTheRenderingStyle)
{
    KTRef<KTCharacterFormat> a = newFormat(dejaVuSans(12));
    KTRef<KTCharacterFormat> b = newFormat(dejaVuSans(12));
    // The styles now differ, 0 against 2, yet the formats must still compare equal; the colour set
    // next is what separates them.
    b->setRenderingStyle(2);
    EXPECT_TRUE(a->isEqualTo(b.get()));
    b->setTextColor(KTColor::createWithRGBValues(0, 0, 1));
    EXPECT_FALSE(a->isEqualTo(b.get()));
    EXPECT_FALSE(a->isEqualTo(newFormat(dejaVuSans(13)).get()));
    // Null and an object of another class are ordinary unequal values here and raise nothing. Two
    // formats that both lack a font count as equal.
    EXPECT_FALSE(a->isEqualTo(nullptr));
    EXPECT_FALSE(a->isEqualTo(KTSTR("a")));
    EXPECT_TRUE(newFormat()->isEqualTo(newFormat().get()));
}

TEST_F(KTTextFormatTest, FormatsAreReachedByName)
{
    KTRef<KTCharacterFormat> format = newFormat();
    EXPECT_TRUE(format->respondsToSelector("setFont"));
    EXPECT_TRUE(format->respondsToSelector("getFont"));
}

// The format archived and read back; renamed gives the family another name
// in the archive's text on the way.
KTCharacterFormat* roundTrip(KTCharacterFormat* format, const char* renamed = nullptr)
{
    KTKeyValueArchiver* archiver = KTNewObject<KTKeyValueArchiver>();
    // The ASCII form keeps the family name readable in the data, which the replacement below
    // depends on.
    archiver->setDataFormat(KTKeyValueArchiveDataFormatASCII);
    KTData* data = archiver->getDataForRootObject(format);
    archiver->release();
    if (renamed) {
        std::string text(static_cast<const char*>(data->getBytes()), std::size_t(data->getLength()));
        // The quotes belong to the match, which makes 11 characters of name plus 2 quotes, the 13
        // replaced below. The replacement must therefore bring its own quotes. If the name is not
        // found, the archive is read back unchanged.
        const std::size_t at = text.find("\"DejaVu Sans\"");
        if (at != std::string::npos)
            text.replace(at, 13, renamed);
        data = KTData::createWithBytes(text.data(), int64_t(text.size()));
    }
    KTKeyValueUnarchiver* unarchiver = KTNewObject<KTKeyValueUnarchiver>();
    KTObject* root = unarchiver->getRootObjectForData(data);
    // The root is kept for the caller before the unarchiver is released, so the returned pointer
    // doesn't depend on the unarchiver's lifetime. The caller gets an autoreleased object and must
    // not release it.
    if (root)
        root->retain()->autorelease();
    unarchiver->release();
    return KTCast<KTCharacterFormat>(root);
}

TEST_F(KTTextFormatTest, ADecodedFormatFindsItsFontAndWritesItsLook)
{
    KTRef<KTCharacterFormat> format = newFormat(dejaVuSans(15));
    format->setTextColor(KTColor::createWithRGBValues(0, 1, 0));
    format->setRenderingStyle(2);
    KTCharacterFormat* decoded = roundTrip(format.get());
    ASSERT_NE(decoded, nullptr);
    // This compares pointers: decoding has to arrive at the very font object that a lookup by the
    // same name, style and height returns.
    EXPECT_EQ(decoded->getFont(), dejaVuSans(15));
    EXPECT_EQ(decoded->getRenderingStyle(), 2);
    EXPECT_EQ(decoded->getEngineStyle().getRenderingOptions(), PlatformTextRenderingAliased);
    EXPECT_EQ(decoded->getEngineStyle().getGreen(), 1.0f);
    EXPECT_EQ(decoded->getEngineStyle().getSize(), 15 * 65536);
}

TEST_F(KTTextFormatTest, ADecodedFormatWithAMissingFamilyHasNoFontOrTheSystemFont)
{
    KTRef<KTCharacterFormat> format = newFormat(dejaVuSans(15));
    KTCharacterFormat* decoded = roundTrip(format.get(), "\"No Such Family\"");
    ASSERT_NE(decoded, nullptr);
    // The description keeps the archived name even when no font matches it, so the missing family
    // can still be told from the decoded format.
    EXPECT_TRUE(decoded->getFontDescription()->getName()->isEqualToCString("No Such Family"));
    EXPECT_EQ(decoded->getFont(), nullptr);
    // The switch belongs to the class and not to one format. It is put back right after decoding,
    // before any assertion that could leave the test early, so later tests don't inherit it.
    KTCharacterFormat::setAutosubstitutesFont(true);
    KTCharacterFormat* substituted = roundTrip(format.get(), "\"No Such Family\"");
    KTCharacterFormat::setAutosubstitutesFont(false);
    ASSERT_NE(substituted, nullptr);
    // The substitute keeps the archived height: 15 points of the system font in place of 15 points
    // of the missing family.
    EXPECT_EQ(substituted->getFont(), KTFont::getSystemFontOfHeight(15));
}

TEST_F(KTTextFormatTest, ANewParagraphFormat)
{
    KTRef<KTParagraphFormat> format = KTRef<KTParagraphFormat>::adopt(KTNewObject<KTParagraphFormat>());
    EXPECT_EQ(format->getTextAlignment(), 0);
    EXPECT_EQ(format->getLineSpacing(), 2.0f);
    EXPECT_EQ(format->getTabs()->getCount(), 0);
    EXPECT_EQ(format->getDefaultCharacterFormat(), nullptr);
    // A new format names itself as the format of the following paragraph, so walking the chain
    // until null would never end.
    EXPECT_EQ(format->getNextParagraphFormat(), format.get());
    KTList* tabs = format->getTabs();
    // The trailing null ends the argument list. setLocation hands back the tab, which lets the new
    // object be set up and autoreleased within one expression.
    KTList* three = KTList::createWithObjects(KTNewObject<KTParagraphTab>()->setLocation(10)->autorelease(),
        KTNewObject<KTParagraphTab>()->autorelease(), KTNewObject<KTParagraphTab>()->autorelease(), nullptr);
    format->setTabs(three);
    // setTabs fills the list the format already has and doesn't adopt the one passed in, so a
    // pointer obtained earlier from getTabs stays current and now shows three tabs.
    EXPECT_EQ(format->getTabs(), tabs);
    EXPECT_EQ(tabs->getCount(), 3);
    EXPECT_EQ(static_cast<KTParagraphTab*>(tabs->getObjectAtIndex(0))->getLocation(), 10.0f);
}

//==============================================================================
// The typographic layout

TEST_F(KTTextFormatTest, ANewLayoutHasOneUnlimitedContainer)
{
    KTRef<KTParagraphLayout> layout = KTRef<KTParagraphLayout>::adopt(KTNewObject<KTParagraphLayout>());
    KTLayoutContainer* container = layout->getContainer();
    ASSERT_NE(container, nullptr);
    // The number is the largest finite float, and a width of that size counts as no limit at all.
    EXPECT_EQ(container->getSize().width, 3.4028235e38f);
    EXPECT_EQ(container->getSize().height, 3.4028235e38f);
    EXPECT_FALSE(container->isWidthLimited());
    EXPECT_EQ(container->getLayout(), layout.get());
    KTRef<KTLayoutContainer> second = KTRef<KTLayoutContainer>::adopt(KTNewObject<KTLayoutContainer>());
    layout->addContainer(second.get());
    // With two containers there is no single one to answer with, so the result is null and callers
    // must be ready for it.
    EXPECT_EQ(layout->getContainer(), nullptr);
}

TEST_F(KTTextFormatTest, AdjustingALineToAContainer)
{
    KTRef<KTLayoutContainer> container = KTRef<KTLayoutContainer>::adopt(KTNewObject<KTLayoutContainer>());
    container->setSize(KTMakeSize(300, KTLayoutUnlimited));
    // The container's width is an upper bound: 500 is cut to 300, while 200 below already fits and
    // is kept. Once the width is unlimited, 500 passes through unchanged.
    EXPECT_EQ(container->adjustLineRect(KTMakeRect(1, 2, 500, 7)).width, 300.0f);
    EXPECT_EQ(container->adjustLineRect(KTMakeRect(1, 2, 200, 7)).width, 200.0f);
    container->setWidth(KTLayoutUnlimited);
    EXPECT_EQ(container->adjustLineRect(KTMakeRect(1, 2, 500, 7)).width, 500.0f);
}

TEST_F(KTTextFormatTest, AnEditableLayoutCopiesItsTextAndAnotherSharesIt)
{
    KTString* text = KTString::createWithCString("abc");
    text = static_cast<KTString*>(text->copy()->autorelease());
    KTRef<KTString> mutableText = KTRef<KTString>::adopt(KTNewObject<KTString>());
    mutableText->setCString("abc");

    KTRef<KTParagraphLayout> editable = KTRef<KTParagraphLayout>::adopt(KTNewObject<KTParagraphLayout>());
    editable->setStringValue(mutableText.get());
    EXPECT_NE(editable->getStringValue(), mutableText.get());
    // Changing the source after it was handed over proves the copy: the layout still reads "abc"
    // while the source has become "abcd".
    mutableText->appendCString("d");
    EXPECT_TRUE(editable->getStringValue()->isEqualToCString("abc"));
    editable->setStringValue(nullptr);
    EXPECT_EQ(editable->getStringValue()->getLength(), 0);
    // Null turns into an empty string that is still mutable, so the layout can go on being edited.
    EXPECT_TRUE(editable->getStringValue()->isMutable());

    KTRef<KTParagraphLayout> shared = KTRef<KTParagraphLayout>::adopt(KTNewObject<KTParagraphLayout>());
    // Editing is turned off before the text is set, because the setter then keeps the caller's own
    // string instead of copying it. Null gives the one shared empty string in this case, not a
    // fresh mutable one.
    shared->setEditable(false);
    shared->setStringValue(mutableText.get());
    EXPECT_EQ(shared->getStringValue(), mutableText.get());
    shared->setStringValue(nullptr);
    EXPECT_EQ(shared->getStringValue(), KTString::getEmptyString());
}

// Stands in for a real layout pass. It counts the call and reports the asked range as laid out, so
// that later validate calls find nothing left to do.
class CountingLayout : public KTTypographicLayout {
public:
    void performLayoutInCharacterRange(KTRange range) override
    {
        ++passes;
        _setLaidOutLength(range.length);
    }
    int passes = 0;
};

TEST_F(KTTextFormatTest, ValidationLaysOutOnlyAnInvalidLayout)
{
    KTRef<CountingLayout> layout = KTRef<CountingLayout>::adopt(static_cast<CountingLayout*>((new CountingLayout)->_initNewObject()));
    layout->setStringValue(KTSTR("text"));
    layout->validateLayout();
    layout->validateLayoutInRect(KTMakeRect(0, 0, 1, 1));
    // The first call lays out all of "text", so the second, limited to a rectangle, must not start
    // another pass.
    EXPECT_EQ(layout->passes, 1);
    // One invalid character makes the layout need work again. The two validations that follow, the
    // first with an empty range, add a single pass between them.
    layout->invalidateLayoutInCharacterRange(KTMakeRange(2, 1));
    layout->validateLayoutInCharacterRange(KTMakeRange(0, 0));
    layout->validateLayout();
    EXPECT_EQ(layout->passes, 2);
    // Counting lines isn't answered by the base class: it raises, and this subclass doesn't
    // override it.
    EXPECT_FALSE(raisedReason([&] { layout->getLineCount(); }).empty());
}

} // namespace
