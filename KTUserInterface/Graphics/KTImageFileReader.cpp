// KTImageFileReader and the Windows icon reader.
#include "KTUserInterface/Graphics/KTImageFileReader.h"

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <vector>

// Reads images from a file one at a time: the base class treats a file as a single image and
// leaves decoding to KTImage, while the icon reader parses the icon directory itself. Opening an
// icon file checks its header and stores the count; each request for an image then loads the file
// again and decodes that one entry. A bad header raises, whereas an entry that cannot be used is
// logged and answered as nil.
KT_IMPLEMENT_CLASS(KTImageFileReader, KTObject)
KT_IMPLEMENT_CLASS(KTImageFileIcoReader, KTImageFileReader)

//==============================================================================
// The base reader

void KTImageFileReader::releaseObjects()
{
    KTReleaseAndClear(_filePath);
    KTObject::releaseObjects();
}

void KTImageFileReader::initWithFilePath(KTFilePath* path) { KTAssign(_filePath, path); }

// The index is ignored, as there is just one image. The file is loaded here and not in
// initWithFilePath, so an unreadable one shows up as nil at this point.
KTImage* KTImageFileReader::getImageAtIndex(int) { return KTImage::createWithContentsOfFile(_filePath); }

int KTImageFileReader::getImageCount() { return 1; }

//==============================================================================
// Windows icon files (all numbers little-endian)

namespace {

// Reads inside [bytes, bytes + length) only; a read past the end fails.
class IconBytes {
public:
    IconBytes(const uint8_t* bytes, size_t length) : _bytes(bytes), _length(length) {}
    // Subtracting after the first test avoids the overflow that offset + count could have. With a
    // length of 10, offset 8 and count 4 compare 4 <= 2 and fail.
    bool has(uint64_t offset, uint64_t count) const { return offset <= _length && count <= _length - offset; }
    // Answers 0 past the end, and u16 and u32 inherit that. In contrast, at() checks nothing and
    // needs a has() before it.
    uint32_t u8(uint64_t offset) const { return has(offset, 1) ? _bytes[offset] : 0; }
    uint32_t u16(uint64_t offset) const { return u8(offset) | u8(offset + 1) << 8; }
    uint32_t u32(uint64_t offset) const { return u16(offset) | u16(offset + 2) << 16; }
    const uint8_t* at(uint64_t offset) const { return _bytes + offset; }

private:
    const uint8_t* _bytes;
    size_t _length;
};

struct ColourEntry {
    uint8_t red, green, blue, fourth;
};

// Entries stored blue, green, red, fourth byte; kept red, green, blue, fourth.
bool readColorTable(const IconBytes& file, uint64_t offset, int count, std::vector<ColourEntry>& table)
{
    if (!file.has(offset, uint64_t(count) * 4))
        return false;
    table.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        const uint8_t* entry = file.at(offset + uint64_t(i) * 4);
        table[size_t(i)] = ColourEntry{entry[2], entry[1], entry[0], entry[3]};
    }
    return true;
}

// Rows bottom row first, each exactly as long as its pixels; the result has
// row 0 at the top. False (after a log line) for an index beyond the table.
bool readBitmap(const IconBytes& file, uint64_t offset, int width, int height, int bitCount,
    const std::vector<ColourEntry>& table, std::vector<uint8_t>& pixels)
{
    // Rows are read through raw pointers, so the caller must already have checked rowBytes *
    // height bytes from the offset, and a row must fill whole bytes for this division to be exact.
    const uint64_t rowBytes = uint64_t(width) * uint64_t(bitCount) / 8;
    pixels.assign(size_t(width) * size_t(height) * 4, 0);
    for (int stored = 0; stored < height; ++stored) {
        const uint8_t* in = file.at(offset + uint64_t(stored) * rowBytes);
        // Turns the picture over: with a height of 32, stored row 0 lands in row 31.
        uint8_t* out = pixels.data() + size_t(height - 1 - stored) * size_t(width) * 4;
        for (int x = 0; x < width; ++x, out += 4) {
            if (bitCount == 4 || bitCount == 8) {
                // At 4 bits the high half of a byte is the left pixel: 0x2F gives index 2 at an
                // even x, then 15 at the odd one.
                const unsigned index = bitCount == 8 ? in[x] : (x % 2 == 0 ? in[x / 2] >> 4 : in[x / 2] & 15);
                if (index >= table.size()) {
                    KTLog("Colour index not in table: index %u", index);
                    return false;
                }
                out[0] = table[index].red;
                out[1] = table[index].green;
                out[2] = table[index].blue;
                out[3] = 255;
            } else {
                const uint8_t* p = in + size_t(x) * size_t(bitCount / 8);
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                out[3] = bitCount == 32 ? p[3] : 255;
            }
        }
    }
    return true;
}

// One bit per pixel, most significant first, rows bottom first and padded to
// whole 32-bit words; a set bit makes its pixel transparent.
void applyAndMask(const IconBytes& file, uint64_t offset, int width, int height, std::vector<uint8_t>& pixels)
{
    // A width of 48 needs 6 bytes of mask, padded to 8; a width of 32 needs exactly 4.
    const uint64_t rowBytes = uint64_t(width % 32 == 0 ? width / 8 : (width / 32) * 4 + 4);
    for (int stored = 0; stored < height; ++stored) {
        const uint8_t* in = file.at(offset + uint64_t(stored) * rowBytes);
        uint8_t* row = pixels.data() + size_t(height - 1 - stored) * size_t(width) * 4;
        // Only alpha is cleared, the colour stays. This must run after readBitmap, which writes
        // every alpha value, and needs a width that is a multiple of 8.
        for (int byte = 0; byte < width / 8; ++byte)
            for (int bit = 0; bit < 8; ++bit)
                if (in[byte] & (0x80 >> bit))
                    row[size_t(byte * 8 + bit) * 4 + 3] = 0;
    }
}

} // namespace

int KTImageFileIcoReader::readHeader(const uint8_t* bytes, size_t length)
{
    IconBytes file(bytes, length);
    const int reserved = int(file.u16(0));
    const int type = int(file.u16(2));
    // A file that is too short reads as zeros past its end, so it fails on the type or on has()
    // before the count is used.
    if (type != 1 || reserved != 0 || !file.has(0, 6))
        KTException::raiseFormat(KTSTR("KTImageFileFormatNotSupportedException"), "format:ico type:%d reserved:%d", type, reserved);
    return int16_t(file.u16(4));
}

void KTImageFileIcoReader::initWithFilePath(KTFilePath* path)
{
    KTImageFileReader::initWithFilePath(path);
    KTData* file = path ? KTData::createWithContentsOfFile(path) : nullptr;
    KTAssert(file);
    file->lockAddress();
    // Caught so that unlockAddress runs before the exception goes on.
    KTException* failure = KTCatchException(
        [&] { _count = int16_t(readHeader(reinterpret_cast<const uint8_t*>(file->getBytes()), size_t(file->getLength()))); });
    file->unlockAddress();
    if (failure)
        failure->raise();
}

KTImage* KTImageFileIcoReader::getImageAtIndex(int index)
{
    KTAssert(index >= 0 && index < _count);
    // Loaded anew for each image, so the file may have changed since _count was taken;
    // readImageFromBytes tests the entry against the present length.
    KTData* file = getFilePath() ? KTData::createWithContentsOfFile(getFilePath()) : nullptr;
    KTAssert(file);
    file->lockAddress();
    KTImage* image = nullptr;
    KTException* failure = KTCatchException(
        [&] { image = readImageFromBytes(reinterpret_cast<const uint8_t*>(file->getBytes()), size_t(file->getLength()), index); });
    file->unlockAddress();
    if (failure)
        failure->raise();
    return image;
}

KTImage* KTImageFileIcoReader::readImageFromBytes(const uint8_t* bytes, size_t length, int index)
{
    IconBytes file(bytes, length);
    // Entries of 16 bytes follow the 6-byte header, so index 2 starts at 38. A negative index
    // counts as 0 here to keep the cast from wrapping, and the next test rejects it.
    const uint64_t entry = 6 + 16 * uint64_t(index < 0 ? 0 : index);
    if (index < 0 || !file.has(entry, 16)) {
        KTLog("Icon entry %d lies outside the file", index);
        return nullptr;
    }
    const int width = int(file.u8(entry));
    const int height = int(file.u8(entry + 1));
    const int colourCount = int(file.u8(entry + 2));
    const int reserved = int(file.u8(entry + 3));
    const int planes = int(file.u16(entry + 4));
    const uint64_t offset = file.u32(entry + 12);
    if (reserved != 0) {
        KTLog("Format not supported: reserved %d", reserved);
        return nullptr;
    }
    if (planes > 1) {
        KTLog("Planes not supported: planes %d", planes);
        return nullptr;
    }
    if (!file.has(offset, 16)) {
        KTLog("Icon image %d lies outside the file", index);
        return nullptr;
    }
    const uint64_t headerSize = file.u32(offset);
    const int bitCount = int(file.u16(offset + 14));
    if (bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
        KTLog("Bit count not supported: bitCount %d", bitCount);
        return nullptr;
    }
    // Only what is read exactly: whole bytes per row of pixels, rows that
    // need no padding, masks of whole bytes, a size.
    const uint64_t rowBits = uint64_t(width) * uint64_t(bitCount);
    // Width 20 at 24 bits gives 480 bits, a multiple of 32, but 20 % 8 is 4, so it is refused;
    // width 48 passes.
    if (width == 0 || height == 0 || rowBits % 32 != 0 || width % 8 != 0) {
        KTLog("Size not supported: width %d height %d bitCount %d", width, height, bitCount);
        return nullptr;
    }
    // The count is a single byte and cannot hold 256, so 0 at 8 bits stands for a full table.
    const int tableCount = colourCount != 0 ? colourCount : (bitCount == 8 ? 256 : 0);
    // Table, pixels and mask follow the header in that order. For 32 × 32 at 8 bits with offset
    // 22, headerSize 40 and 256 colours, the table starts at 62, the pixels at 1086 and the mask
    // at 2110, ending at 2238.
    const uint64_t tableOffset = offset + headerSize;
    const uint64_t pixelOffset = tableOffset + uint64_t(tableCount) * 4;
    const uint64_t pixelBytes = rowBits / 8 * uint64_t(height);
    const uint64_t maskRow = uint64_t(width % 32 == 0 ? width / 8 : (width / 32) * 4 + 4);
    const uint64_t maskOffset = pixelOffset + pixelBytes;
    std::vector<ColourEntry> table;
    // All three blocks are checked before any pixel is decoded, because readBitmap and
    // applyAndMask do not check them.
    if (!readColorTable(file, tableOffset, tableCount, table) || !file.has(pixelOffset, pixelBytes)
        || !file.has(maskOffset, maskRow * uint64_t(height))) {
        KTLog("Icon image %d lies outside the file", index);
        return nullptr;
    }
    std::vector<uint8_t> pixels;
    if (!readBitmap(file, pixelOffset, width, height, bitCount, table, pixels))
        return nullptr;
    applyAndMask(file, maskOffset, width, height, pixels);
    // The image copies the bytes, so the local vector may go when this returns.
    return KTImage::createWithRGBAValuesAndSize(pixels.data(), KTMakeSize(float(width), float(height)));
}
