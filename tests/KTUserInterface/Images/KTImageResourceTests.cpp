// Images by name and by number: the appearance first, then the resource
// folders, then numbered picture files masked by their own pixels; the
// caches; the pictures the framework ships; archiving by name.
#include "KTImageTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"

namespace {

// An appearance with images of its own, current while it lives.
class TestImageAppearance : public KTAppearance {
public:
    KTImage* getImageWithName(KTString* name) override
    {
        // The count shows whether a lookup reached the appearance or was answered from a cache
        // before it.
        ++asked;
        return images ? static_cast<KTImage*>(images->getObjectForKey(name)) : nullptr;
    }
    KTString* getIdentifier() override { return KTSTR("TestImageAppearance"); }
    KTDictionary* images = nullptr;
    int asked = 0;
};

// Ties the appearance to a scope, so that a test which ends early through a failed assertion still
// takes it down again.
class CurrentAppearance {
public:
    CurrentAppearance() : appearance(new TestImageAppearance)
    {
        // The object comes from plain new and not from KTNewObject, so this step is done by hand,
        // before the appearance is registered.
        appearance->_initNewObject();
        appearance->images = KTNewObject<KTDictionary>();
        KTAppearance::registerAppearance(appearance);
        KTAppearance::setCurrentAppearance(appearance);
    }
    ~CurrentAppearance()
    {
        // The appearance stops being current and leaves the registered list before its dictionary
        // and the last reference held here are released, so no lookup can reach it half
        // dismantled.
        KTAppearance::setCurrentAppearance(nullptr);
        KTAppearance::getRegisteredAppearances()->removeObject(appearance);
        KTReleaseAndClear(appearance->images);
        appearance->release();
    }
    TestImageAppearance* appearance;
};

class KTImageResourceTest : public ImageResourcesTest {
protected:
    // A picture file of the resource folder: a dark and a light pixel.
    void writePicture(const std::string& name)
    {
        // Both pixels start black and the right one is then made white, so (0, 0) is the dark
        // pixel and (1, 0) the light one in every test that uses such a picture.
        std::vector<uint8_t> pixels = rgbaOf(2, 1, Rgba{0, 0, 0, 255});
        setPixel(pixels, 2, 1, 0, Rgba{255, 255, 255, 255});
        ASSERT_TRUE(writeImageFile(resources() + "/" + name, "png", 2, 1, pixels));
    }
};

TEST_F(KTImageResourceTest, ElevenNumbersStandForNamedArtwork)
{
    const struct {
        int number;
        const char* name;
    } cases[] = {{1, "ZoomIn"}, {2, "ZoomOut"}, {150, "Play"}, {151, "Stop"}, {152, "Record"}, {153, "FastForward"},
        {154, "Rewind"}, {160, "RecordOn"}, {163, "Stereo"}, {164, "Mono"}, {500, "InfoPanelBackground"}};
    for (const auto& c : cases)
        writePicture(std::string(c.name) + ".png");
    for (const auto& c : cases) {
        KTImage* image = KTImage::imageWithResourceId(c.number);
        ASSERT_TRUE(image) << c.number;
        EXPECT_EQ(std::string(image->getResourceName()->getCString()), c.name);
        // Pointer comparison: the number and the name must both lead to the one image object
        // already loaded, not to equal copies.
        EXPECT_EQ(KTImage::imageWithResourceId(c.number), image) << "cached by number";
        EXPECT_EQ(KTImage::createWithResourceNamed(str(c.name)), image) << "cached by name";
        EXPECT_EQ(image->getResourceId(), c.number);
        // The picture number lies 1000 above the resource number, so 150 stands for picture 1150.
        // The file names in the tests below follow the same rule.
        EXPECT_EQ(image->getPictResId(), c.number + 1000);
    }
}

TEST_F(KTImageResourceTest, NumberedPicturesAreMaskedByTheirOwnPixelsWhenTheNumberChoosesAColour)
{
    // Each number without a named picture is read from a file 1000 higher, such as 1200.png for
    // 200. The pairs 101 and 102, and 159 and 200, fall on different sides of the choice whether a
    // mask is applied.
    const struct {
        int number;
        bool masked;
    } cases[] = {{1000, true}, {2500, true}, {200, true}, {999, true}, {159, false}, {102, true}, {101, false}, {7, false}};
    for (const auto& c : cases)
        writePicture(std::to_string(c.number + 1000) + ".png");
    writePicture("1003.png");
    for (const auto& c : cases) {
        KTImage* image = KTImage::imageWithResourceId(c.number);
        ASSERT_TRUE(image) << c.number;
        EXPECT_EQ(pixelOf(image, 0, 0), (Rgba{0, 0, 0, 255})) << c.number << ": dark stays opaque";
        // Where a mask applies, the light pixel turns transparent and the image is no longer
        // opaque; otherwise both pixels keep alpha 255.
        EXPECT_EQ(pixelOf(image, 1, 0)[3], c.masked ? 0 : 255) << c.number;
        EXPECT_EQ(image->isOpaque(), !c.masked) << c.number;
        EXPECT_FALSE(image->isOffscreenBitmap());
    }
    // A colour passed by the caller brings masking to a low number too: 3 loses its light pixel,
    // while 7, asked for without a colour, kept it above.
    EXPECT_EQ(pixelOf(KTImage::imageWithResourceId(3, KTColor::createWithRGBValues(0, 1, 0)), 1, 0)[3], 0);
}

TEST_F(KTImageResourceTest, NamedArtworkFallsBackFromTheAppearanceToFoldersToThePicture)
{
    // The appearance has no images yet, so lookups pass through it to the folders.
    CurrentAppearance theme;
    writePicture("1150.png");
    KTImage* fromPicture = KTImage::imageWithResourceId(150);
    ASSERT_TRUE(fromPicture);
    // An image found through its number carries no resource name, which tells it from one found as
    // Play.
    EXPECT_FALSE(fromPicture->getResourceName());
    EXPECT_EQ(pixelOf(fromPicture, 1, 0)[3], 0);

    // Without clearing, the cached picture would keep answering for 150 and the new file would
    // never be looked at.
    KTImage::clearResourceCache();
    writePicture("Play.png");
    KTImage* fromFolder = KTImage::imageWithResourceId(150);
    ASSERT_TRUE(fromFolder);
    EXPECT_EQ(std::string(fromFolder->getResourceName()->getCString()), "Play");

    KTImage::clearResourceCache();
    KTRef<KTImage> themed = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    // The image needs a size: one without any counts as empty and is reported as a failed load, as
    // the next test shows.
    themed->initOffscreenBitmapWithSize(KTMakeSize(5, 5));
    theme.appearance->images->setObjectForKey(themed.get(), KTSTR("Play"));
    EXPECT_EQ(KTImage::imageWithResourceId(150), themed.get());
    EXPECT_EQ(KTImage::createWithResourceNamed(KTSTR("Play")), themed.get());
}

TEST_F(KTImageResourceTest, EmptyResultIsLoggedAndNotCached)
{
    CurrentAppearance theme;
    // This image is never given any content. The lookup still hands it out, but logs a failure
    // each time.
    KTRef<KTImage> empty = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    theme.appearance->images->setObjectForKey(empty.get(), KTSTR("Play"));
    LogCapture log;
    EXPECT_EQ(KTImage::imageWithResourceId(150), empty.get());
    EXPECT_EQ(KTImage::imageWithResourceId(150), empty.get());
    EXPECT_EQ(log.count("Cannot load resource with id 150"), 2);
    // Two log lines and two questions to the appearance together prove that the empty result was
    // not kept.
    EXPECT_EQ(theme.appearance->asked, 2) << "the second lookup asks again";
}

TEST_F(KTImageResourceTest, MissingResourcesAnswerNilAndRaiseTheirReasons)
{
    // The file exists but breaks off after its first bytes, so the lookup finds it and the
    // decoding fails.
    writeBytes(resources() + "/Broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    LogCapture log;
    EXPECT_FALSE(KTImage::imageWithResourceId(42));
    EXPECT_TRUE(log.contains("Cannot load resource with id 42"));
    EXPECT_FALSE(KTImage::createWithResourceId(42));
    EXPECT_FALSE(KTImage::createWithResourceNamed(KTSTR("Nowhere")));
    KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    // The exception has the same name in both cases; the reason text separates a name that was not
    // found from a file that could not be loaded.
    KTException* missing = KTCatchException([&] { image->initWithResourceNamed(KTSTR("Nowhere")); });
    EXPECT_EQ(exceptionName(missing), "KTResourceException");
    EXPECT_EQ(exceptionReason(missing), "Resource named Nowhere not found");
    KTException* broken = KTCatchException([&] { image->initWithResourceNamed(KTSTR("Broken")); });
    EXPECT_EQ(exceptionReason(broken), "Resource named Broken cannot be loaded");
    // The factory answers null for the very file that makes the initialiser raise.
    EXPECT_FALSE(KTImage::_createWithResourceNamed(KTSTR("Broken")));
}

TEST_F(KTImageResourceTest, ShippedPicturesLoad)
{
    application->registerResourceDirectory(pathOf(KT_FRAMEWORK_RESOURCES_DIR));
    for (int number : {1, 2, 5, 6, 500}) {
        KTImage* image = KTImage::imageWithResourceId(number, number == 500 ? nullptr : KTColor::createWithRGBValues(0, 1, 0));
        ASSERT_TRUE(image) << number;
        // Only a width above zero is required, so the artwork can be redrawn without touching this
        // test.
        EXPECT_GT(image->getSize().width, 0) << number;
    }
}

TEST_F(KTImageResourceTest, ArchivedByResourceName)
{
    writePicture("Knob.png");
    KTImage* knob = KTImage::createWithResourceNamed(KTSTR("Knob"));
    ASSERT_TRUE(knob);
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* archive = archiver->getDataForRootObject(knob);
    ASSERT_TRUE(archive);
    // With the cache emptied, decoding has to load the picture from the resource folder again, so
    // Knob.png must still be there. The width of 2 shows that the file was really read.
    KTImage::clearResourceCache();
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    auto* decoded = KTCast<KTImage>(unarchiver->getRootObjectForData(archive));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->getResourceName()->getCString()), "Knob");
    EXPECT_EQ(decoded->getSize().width, 2);
    KTRef<KTImage> unnamed = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    KTRef<KTArchiver> second = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* refused = nullptr;
    KTException* failure = KTCatchException([&] { refused = second->getDataForRootObject(unnamed.get()); });
    // Either outcome counts as a refusal, an exception or a null archive. If the call raises,
    // refused keeps its initial null.
    EXPECT_TRUE(failure || !refused) << "an image without a name is not archived";
}

TEST(KTAppearanceTest, NativeAppearanceIsCurrentAndTheSimpleOneHasNoImages)
{
    ScopedPool pool;
    KTAppearance* current = KTAppearance::getCurrentAppearance();
    ASSERT_TRUE(current);
    // This relies on earlier tests having set the current appearance back to null, which lets the
    // default one be chosen again.
    EXPECT_EQ(std::string(current->getIdentifier()->getCString()), "CarbonAppearance");
    EXPECT_EQ(KTAppearance::getCurrentAppearance(), current);
    KTAppearance* simple = KTAppearance::getAppearanceWithIdentifier(KTSTR("SimpleAppearance"));
    ASSERT_TRUE(simple);
    EXPECT_EQ(std::string(simple->getTitle()->getCString()), "Simple Appearance");
    // With null from the appearance, a lookup by name goes on to the resource folders.
    EXPECT_FALSE(simple->getImageWithName(KTSTR("Play")));
}

} // namespace
