// Image file types: which files are images, what each type decodes, the
// frames of a multi-image file, and the Windows icon reader on small
// hand-made icon files.
#include "KTImageTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTUserInterface/Graphics/KTImageFile.h"
#include "KTUserInterface/Graphics/KTImageFileReader.h"

namespace {

using KTImageFileTest = ImageResourcesTest;

// A 1 × 1 GIF whose one pixel is index 0 (red) of a two-entry table.
const std::vector<uint8_t> kRedGif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0,
    1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};

// Two frames of 1 × 1: red, then black, each shown for 0.1 s.
std::vector<uint8_t> twoFrameGif()
{
    std::vector<uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0};
    // The frames differ in this one byte: 0x44 draws table entry 0, red, and 0x4C draws entry 1,
    // black.
    for (uint8_t code : {0x44, 0x4C}) {
        const std::vector<uint8_t> frame = {0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, code, 0x01, 0};
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    bytes.push_back(0x3B);
    return bytes;
}

std::vector<std::string> identifiers(KTList* types)
{
    // The list's order is kept, so a comparison with the result checks the order of the types as
    // well as their presence.
    std::vector<std::string> result;
    for (int i = 0; i < types->getCount(); ++i)
        result.emplace_back(static_cast<KTFileType*>(types->getObjectAtIndex(i))->getIdentifier()->getCString());
    return result;
}

TEST_F(KTImageFileTest, ReadableTypesAreTheSameSevenEveryTime)
{
    KTList* first = KTImageFile::getReadableFileTypes();
    // This compares pointers: the second call must answer the same list object, not merely an
    // equal one.
    EXPECT_EQ(KTImageFile::getReadableFileTypes(), first);
    EXPECT_EQ(identifiers(first), (std::vector<std::string>{"global.image.tiff", "global.image.png", "global.image.gif",
                                      "global.image.bmp", "global.image.jpeg", "global.image.bbf", "global.image.tga"}));
    EXPECT_EQ(KTImageFile::getWritableFileTypes()->getCount(), 0);
    KTList* gifExtensions = KTImageFile::getGifFileType()->getExtensions();
    ASSERT_EQ(gifExtensions->getCount(), 1);
    EXPECT_EQ(std::string(static_cast<KTString*>(gifExtensions->getObjectAtIndex(0))->getCString()), "gif");
}

TEST_F(KTImageFileTest, WhichFilesAreImageFiles)
{
    KTImageFile::registerFileTypes();
    // The test writes none of these files, so the answer rests on the extension alone, in either
    // case of letters. An icon file does not count as an image file here, although a reader for
    // icons exists.
    const struct {
        const char* name;
        bool isImage;
    } cases[] = {{"a.png", true}, {"a.PNG", true}, {"a.tif", true}, {"a.jpe", true}, {"a.gif", true}, {"a.bbf", true},
        {"a.tga", true}, {"a.ico", false}, {"a.txt", false}, {"noextension", false}};
    for (const auto& c : cases)
        EXPECT_EQ(KTImageFile::fileIsImageFile(pathOf(application.folder() + "/" + c.name)), c.isImage) << c.name;
    EXPECT_TRUE(pathOf("/x/a.png")->getFileType()->isEqualTo(KTImageFile::getPngFileType())) << "GIF takes no PNG files";
}

TEST_F(KTImageFileTest, EachPlatformTypeDecodesAndOthersFail)
{
    const std::vector<uint8_t> pixels = rgbaOf(3, 2, Rgba{40, 160, 220, 255});
    const struct {
        const char* name;
        const char* format;
        // The largest difference allowed per channel. JPEG is lossy and gets 8, while the other
        // three must give back the exact colour.
        int tolerance;
    } written[] = {{"p.png", "png", 0}, {"p.tiff", "tiff", 0}, {"p.bmp", "bmp", 0}, {"p.jpg", "jpeg", 8}};
    for (const auto& c : written) {
        const std::string path = application.folder() + "/" + c.name;
        ASSERT_TRUE(writeImageFile(path, c.format, 3, 2, pixels)) << c.name;
        KTImage* image = KTImage::createWithContentsOfFile(pathOf(path));
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->getSize().width, 3) << c.name;
        EXPECT_EQ(image->getSize().height, 2) << c.name;
        // Pixel (2, 1) is the last one of a 3 × 2 picture, so a mistake in row length or row order
        // would reach it.
        expectNear(pixelOf(image, 2, 1), Rgba{40, 160, 220, 255}, c.tolerance, c.name);
    }
    writeBytes(application.folder() + "/red.gif", kRedGif);
    KTImage* gif = KTImage::createWithContentsOfFile(pathOf(application.folder() + "/red.gif"));
    ASSERT_TRUE(gif);
    EXPECT_EQ(pixelOf(gif, 0, 0), (Rgba{255, 0, 0, 255}));

    // A PNG named as another type reaches only that type's decoder; icons and
    // Targa files reach none.
    std::ifstream png(application.folder() + "/p.png", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. The file read here is the p.png written by the loop above.
    const std::vector<uint8_t> pngBytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
    for (const char* name : {"png.tga", "png.ico", "png.gif", "png.bmp", "empty.png"}) {
        writeBytes(application.folder() + "/" + name, std::string(name) == "empty.png" ? std::vector<uint8_t>{} : pngBytes);
        KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
        // The initialiser is called directly because it raises on failure, and the exception's
        // name is what gets compared. The empty file has a matching extension and must fail in the
        // same way.
        KTException* failure = KTCatchException([&] { image->initWithContentsOfFile(pathOf(application.folder() + "/" + name)); });
        EXPECT_EQ(exceptionName(failure), "KTResourceException") << name;
    }
}

TEST_F(KTImageFileTest, ImageFileHoldsEveryFrame)
{
    writeBytes(application.folder() + "/two.gif", twoFrameGif());
    KTImageFile* file = KTImageFile::createWithContentsOfFile(pathOf(application.folder() + "/two.gif"));
    ASSERT_TRUE(file);
    // The count is asserted first, as the checks below use the frames without testing them for
    // null.
    ASSERT_EQ(file->getImageCount(), 2);
    EXPECT_EQ(pixelOf(file->getImageAtIndex(0), 0, 0), (Rgba{255, 0, 0, 255}));
    // Black proves that the second frame was decoded and the first not simply repeated.
    EXPECT_EQ(pixelOf(file->getImageAtIndex(1), 0, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_TRUE(file->getImageAtIndex(0)->isOpaque());
    EXPECT_FALSE(file->getImageAtIndex(0)->isOffscreenBitmap());
    // One past the last frame gives null here, whereas the icon reader raises for such an index.
    EXPECT_FALSE(file->getImageAtIndex(2));

    writeBytes(application.folder() + "/one.bbf", bbfBytes(4, 1, 1, {1, 2, 3, 4}));
    KTImageFile* bbf = KTImageFile::createWithContentsOfFile(pathOf(application.folder() + "/one.bbf"));
    ASSERT_TRUE(bbf);
    EXPECT_EQ(bbf->getImageCount(), 1);
    writeBytes(application.folder() + "/x.tga", {1, 2, 3});
    EXPECT_FALSE(KTImageFile::createWithContentsOfFile(pathOf(application.folder() + "/x.tga")));
    // A header of the right type that announces no icons. Like the Targa file above, it yields no
    // image file object, and nothing is raised.
    writeBytes(application.folder() + "/x.ico", {0, 0, 1, 0, 0, 0});
    EXPECT_FALSE(KTImageFile::createWithContentsOfFile(pathOf(application.folder() + "/x.ico")));
}

TEST_F(KTImageFileTest, BaseReaderAnswersTheFilesOneImage)
{
    writeBytes(application.folder() + "/r.bbf", bbfBytes(4, 1, 1, {1, 2, 3, 4}));
    KTRef<KTImageFileReader> reader = KTRef<KTImageFileReader>::adopt(KTNewObject<KTImageFileReader>());
    reader->initWithFilePath(pathOf(application.folder() + "/r.bbf"));
    EXPECT_EQ(reader->getImageCount(), 1);
    // The base reader ignores the index: it announces one image, yet index 5 still gives that
    // image.
    ASSERT_TRUE(reader->getImageAtIndex(5));
    // The stored bytes 1, 2, 3, 4 are blue, green, red, alpha, so they read back as red 3, green
    // 2, blue 1, alpha 4.
    EXPECT_EQ(pixelOf(reader->getImageAtIndex(0), 0, 0), (Rgba{3, 2, 1, 4}));
}

//==============================================================================
// Windows icon files

void putLE(std::vector<uint8_t>& bytes, size_t at, uint32_t value, int width)
{
    // The lowest byte goes first: 40 with width 4 becomes 40, 0, 0, 0. Bits beyond the width are
    // dropped, and the vector must already reach at + width, since nothing here grows it.
    for (int i = 0; i < width; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// The defaults describe an 8 × 1 icon with 8 bits per pixel, but the three byte vectors start
// empty and each test fills them to match. Nothing checks that they agree with the numbers, which
// is what lets tests build faulty files.
struct IconEntry {
    int width = 8;
    int height = 1;
    int colourCount = 0;
    int reserved = 0;
    int planes = 1;
    int bitCount = 8;
    std::vector<uint8_t> table;   // stored blue, green, red, fourth
    std::vector<uint8_t> pixels;  // rows bottom first
    std::vector<uint8_t> mask;    // rows bottom first, padded to 32 bits
};

// A file of one icon: header, one directory entry, a 40-byte bitmap header at 22.
std::vector<uint8_t> iconFile(const IconEntry& e, int type = 1)
{
    // 22 is the 6-byte file header plus one 16-byte directory entry. Everything starts at zero, so
    // fields not set below, such as the data size at 14, stay zero, and the reader must cope with
    // that.
    std::vector<uint8_t> bytes(22 + 40, 0);
    putLE(bytes, 2, uint32_t(type), 2);
    putLE(bytes, 4, 1, 2);
    // The directory has one byte each for width and height, so 256 would be stored as 0. The
    // bitmap header further down takes the full values.
    bytes[6] = uint8_t(e.width);
    bytes[7] = uint8_t(e.height);
    bytes[8] = uint8_t(e.colourCount);
    bytes[9] = uint8_t(e.reserved);
    putLE(bytes, 10, uint32_t(e.planes), 2);
    putLE(bytes, 12, uint32_t(e.bitCount), 2);
    // The bitmap header follows the directory entry directly, so the data offset is 22. Tests
    // overwrite this field and the header size at 22 to point outside the file.
    putLE(bytes, 18, 22, 4);
    putLE(bytes, 22, 40, 4);
    putLE(bytes, 26, uint32_t(e.width), 4);
    // The bitmap header counts colour rows and mask rows together: an icon 32 high is stored as
    // 64.
    putLE(bytes, 30, uint32_t(e.height * 2), 4);
    putLE(bytes, 34, 1, 2);
    putLE(bytes, 36, uint32_t(e.bitCount), 2);
    // The order is fixed by the format: table, pixels, mask. As the mask comes last, removing the
    // final byte of the file shortens the mask.
    for (const auto* part : {&e.table, &e.pixels, &e.mask})
        bytes.insert(bytes.end(), part->begin(), part->end());
    return bytes;
}

class KTIconReaderTest : public ImageResourcesTest {
protected:
    // Every call overwrites the same icon.ico. A wrong file header raises out of initWithFilePath,
    // so the header test builds its readers itself; a bad entry shows only later, in
    // getImageAtIndex.
    KTRef<KTImageFileIcoReader> reader(const std::vector<uint8_t>& bytes)
    {
        const std::string path = application.folder() + "/icon.ico";
        writeBytes(path, bytes);
        KTRef<KTImageFileIcoReader> r = KTRef<KTImageFileIcoReader>::adopt(KTNewObject<KTImageFileIcoReader>());
        r->initWithFilePath(pathOf(path));
        return r;
    }
};

TEST_F(KTIconReaderTest, HeaderOtherThanTypeOneRaises)
{
    IconEntry entry;
    // Table, pixels and mask are complete for an 8 × 1 icon, so the header alone can cause the
    // exception.
    entry.table.assign(256 * 4, 0);
    entry.pixels.assign(8, 0);
    entry.mask.assign(4, 0);
    for (const auto& header : {std::pair<int, int>{2, 0}, {0, 0}}) {
        const std::string path = application.folder() + "/bad.ico";
        std::vector<uint8_t> bytes = iconFile(entry, header.first);
        writeBytes(path, bytes);
        KTRef<KTImageFileIcoReader> r = KTRef<KTImageFileIcoReader>::adopt(KTNewObject<KTImageFileIcoReader>());
        KTException* failure = KTCatchException([&] { r->initWithFilePath(pathOf(path)); });
        EXPECT_EQ(exceptionName(failure), "KTImageFileFormatNotSupportedException");
        EXPECT_EQ(exceptionReason(failure), "format:ico type:" + std::to_string(header.first) + " reserved:0");
    }
    std::vector<uint8_t> reserved = iconFile(entry);
    // iconFile leaves the first two bytes zero. Setting one, while the type stays 1, shows that
    // the reserved field alone is enough for a refusal, and the reason text names both numbers.
    reserved[0] = 3;
    writeBytes(application.folder() + "/reserved.ico", reserved);
    KTRef<KTImageFileIcoReader> r = KTRef<KTImageFileIcoReader>::adopt(KTNewObject<KTImageFileIcoReader>());
    EXPECT_EQ(exceptionReason(KTCatchException([&] { r->initWithFilePath(pathOf(application.folder() + "/reserved.ico")); })),
        "format:ico type:1 reserved:3");
}

TEST_F(KTIconReaderTest, EightBitEntryWithoutColourCountReadsAFullTable)
{
    IconEntry entry;
    // The entry's colour count stays 0, which for 8 bits must be taken as 256 entries; with a
    // shorter table, index 200 would lie outside it.
    entry.table.assign(256 * 4, 0);
    // Entry 200 is stored blue 30, green 20, red 10.
    entry.table[200 * 4] = 30;
    entry.table[200 * 4 + 1] = 20;
    entry.table[200 * 4 + 2] = 10;
    entry.pixels = {200, 0, 0, 0, 0, 0, 0, 200};
    // 0x40 is binary 01000000, the second bit from the left, so only pixel 1 is cleared. Its table
    // entry is black, so the alpha of 0 is what tells masked from merely black.
    entry.mask = {0x40, 0, 0, 0};
    KTImage* image = reader(iconFile(entry))->getImageAtIndex(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelOf(image, 0, 0), (Rgba{10, 20, 30, 255}));
    EXPECT_EQ(pixelOf(image, 7, 0), (Rgba{10, 20, 30, 255}));
    EXPECT_EQ(pixelOf(image, 1, 0), (Rgba{0, 0, 0, 0})) << "masked";
    EXPECT_TRUE(image->isOffscreenBitmap());
    EXPECT_FALSE(image->isOpaque());
}

TEST_F(KTIconReaderTest, MaskBitOfTheFirstByteClearsTheBottomLeftPixel)
{
    IconEntry entry;
    entry.width = 32;
    entry.height = 32;
    entry.bitCount = 24;
    // A row of 32 pixels at 3 bytes each takes 96 bytes. That is already a multiple of four, so
    // the rows need no padding.
    entry.pixels.assign(32 * 96, 0x80);
    entry.mask.assign(32 * 4, 0);
    // The highest bit of a mask byte belongs to its leftmost pixel, and the first stored row is
    // the bottom one, so this bit clears pixel (0, 31). Read top first, it would clear (0, 0),
    // which the last check rules out.
    entry.mask[0] = 0x80;
    KTRef<KTImageFileIcoReader> r = reader(iconFile(entry));
    EXPECT_EQ(r->getImageCount(), 1);
    KTImage* image = r->getImageAtIndex(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelOf(image, 0, 31)[3], 0);
    EXPECT_EQ(pixelOf(image, 1, 31), (Rgba{0x80, 0x80, 0x80, 255}));
    EXPECT_EQ(pixelOf(image, 0, 0)[3], 255);
}

TEST_F(KTIconReaderTest, FourAndThirtyTwoBitEntries)
{
    IconEntry four;
    four.bitCount = 4;
    four.colourCount = 2;
    four.table = {0, 0, 255, 0, 255, 0, 0, 0};  // red, blue
    // Each byte holds two pixels, the left one in the high half: 0x01 gives entry 0 and then entry
    // 1, red and blue. The last byte, 0x11, makes pixel 7 blue.
    four.pixels = {0x01, 0x10, 0x00, 0x11};
    four.mask.assign(4, 0);
    KTImage* image = reader(iconFile(four))->getImageAtIndex(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelOf(image, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelOf(image, 1, 0), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixelOf(image, 7, 0), (Rgba{0, 0, 255, 255}));

    IconEntry wide;
    wide.bitCount = 32;
    wide.pixels.assign(8 * 4, 0);
    wide.pixels[0] = 1;
    wide.pixels[1] = 2;
    wide.pixels[2] = 3;
    // At 32 bits the fourth byte is alpha. With the mask bit clear it must survive as 77 and not
    // be raised to 255.
    wide.pixels[3] = 77;
    wide.mask.assign(4, 0);
    image = reader(iconFile(wide))->getImageAtIndex(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelOf(image, 0, 0), (Rgba{3, 2, 1, 77}));
}

TEST_F(KTIconReaderTest, EntriesItCannotReadExactlyGiveNilWithALogLine)
{
    // A readable 4-bit icon that each case spoils in one respect, so every failure has a single
    // cause. The check after the loop confirms that the unspoiled icon does load.
    IconEntry good;
    good.bitCount = 4;
    good.colourCount = 2;
    good.table.assign(8, 0);
    good.pixels.assign(4, 0);
    good.mask.assign(4, 0);
    auto with = [&](auto change) {
        // The change is made to a copy, so no case inherits the fault of the one before.
        IconEntry e = good;
        change(e);
        return iconFile(e);
    };
    std::vector<uint8_t> farOffset = iconFile(good);
    // Both values sit near the end of their 32-bit range, where a careless bounds check wraps
    // around: 0xFFFFFFF0 + 22 comes to 6 in 32 bits and would seem to lie inside the file.
    putLE(farOffset, 18, 0x7FFFFFF0u, 4);
    std::vector<uint8_t> hugeHeader = iconFile(good);
    putLE(hugeHeader, 22, 0xFFFFFFF0u, 4);
    std::vector<uint8_t> truncated = iconFile(good);
    truncated.pop_back();
    // The index case stores 0x50, whose high half asks for entry 5 of a table that has two.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"reserved byte", with([](IconEntry& e) { e.reserved = 1; })},
        {"two planes", with([](IconEntry& e) { e.planes = 2; })},
        {"bit count 16", with([](IconEntry& e) { e.bitCount = 16; })},
        {"odd 4-bit width", with([](IconEntry& e) { e.width = 9; })},
        {"width 0", with([](IconEntry& e) { e.width = 0; })},
        {"height 0", with([](IconEntry& e) { e.height = 0; })},
        {"index beyond the table", with([](IconEntry& e) { e.pixels[0] = 0x50; })},
        {"4-bit without colour count", with([](IconEntry& e) { e.colourCount = 0; e.table.clear(); })},
        {"data offset outside the file", farOffset},
        {"header size outside the file", hugeHeader},
        {"mask cut short", truncated},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so a line logged by an earlier one cannot satisfy the
        // check. Creating the reader must succeed; only asking for the image gives null.
        LogCapture log;
        KTRef<KTImageFileIcoReader> r = reader(c.bytes);
        EXPECT_FALSE(r->getImageAtIndex(0)) << c.name;
        EXPECT_FALSE(log.lines().empty()) << c.name;
    }
    EXPECT_TRUE(reader(iconFile(good))->getImageAtIndex(0));
    KTRef<KTImageFileIcoReader> r = reader(iconFile(good));
    // An index outside the directory raises, unlike an entry that exists but cannot be read.
    EXPECT_EQ(exceptionName(KTCatchException([&] { r->getImageAtIndex(1); })), "KTAssertionException");
}

} // namespace
