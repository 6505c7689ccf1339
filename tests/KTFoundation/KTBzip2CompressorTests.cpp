/*
 * Packs and unpacks byte buffers through the bzip2 compressor and pins down what comes back for
 * plain, already packed, damaged and oversized input, then checks how compressors are looked up by
 * class name. Unpacking reports failure as a null result, while a null argument to packing raises
 * an assertion exception. Most bzip2 tests go through one shared instance, and the maximum
 * decompressed length is static state, so the test that changes it has to put it back for the
 * others.
 */
#include "KTFileTestSupport.h"

#include "KTFoundation/Archives/KTBzip2Compressor.h"

#include <random>

using Bytes = std::vector<unsigned char>;

// Takes the low byte of each generator output. The fixed seed gives the same bytes on each run, so
// a failure can be repeated.
static Bytes randomBytes(size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (auto& b : bytes)
        b = (unsigned char)generator();
    return bytes;
}

static Bytes compressibleBytes(size_t count)
{
    Bytes bytes(count);
    // The eight-letter pattern is raised by 0, 1 or 2 per 4096-byte stretch: byte 0 is 'h', byte
    // 4096 is 'h' + 1 = 'i', and byte 12288 is 'h' again.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = (unsigned char)("harmony "[i % 8] + (i / 4096) % 3);
    return bytes;
}

TEST(KTBzip2Compressor, RoundTrips)
{
    ScopedPool pool;
    KTBzip2Compressor* bzip2 = KTBzip2Compressor::getSharedCompressor();
    for (const Bytes& plain : {Bytes{}, randomBytes(100, 1), compressibleBytes(300000), randomBytes(70000, 2)}) {
        SCOPED_TRACE(plain.size());
        KTData* packed = bzip2->getCompressedData(dataOf(plain));
        ASSERT_GE(packed->getLength(), 4);
        // The digit after "BZh" is the block size in units of 100 kB, so this fixes the level as
        // well as the format. Empty input must produce the header too.
        EXPECT_EQ(std::string(packed->getBytes(), 4), "BZh5");
        KTData* unpacked = bzip2->getDecompressedData(packed);
        ASSERT_NE(unpacked, nullptr);
        EXPECT_EQ(bytesOf(unpacked), plain);
    }
    EXPECT_LT(bzip2->getCompressedData(dataOf(compressibleBytes(300000)))->getLength(), 10000);
}

TEST(KTBzip2Compressor, DataInTheFormAskedForPassesThrough)
{
    ScopedPool pool;
    KTBzip2Compressor* bzip2 = KTBzip2Compressor::getSharedCompressor();
    KTData* once = bzip2->getCompressedData(dataOf(compressibleBytes(1000)));
    KTData* twice = bzip2->getCompressedData(once);
    // Packed input is not packed again, but the caller still gets a separate object with equal
    // bytes.
    EXPECT_NE(twice, once);
    EXPECT_EQ(bytesOf(twice), bytesOf(once));
    const Bytes plain = {'K', 'T', 'O', 'A', 1, 2};
    EXPECT_EQ(bytesOf(bzip2->getDecompressedData(dataOf(plain))), plain);
    // Two bytes are too short for the "BZh" signature, so they count as plain data although they
    // begin like a stream.
    EXPECT_EQ(bytesOf(bzip2->getDecompressedData(dataOf({'B', 'Z'}))), (Bytes{'B', 'Z'}));
    EXPECT_EQ(exceptionName(KTCatchException([&] { bzip2->getCompressedData(nullptr); })), "KTAssertionException");
}

// Streams from files may be cut off or damaged: no such stream may pass for
// the whole data, and none may hang.
TEST(KTBzip2Compressor, TruncatedAndCorruptStreamsFail)
{
    ScopedPool pool;
    KTBzip2Compressor* bzip2 = KTBzip2Compressor::getSharedCompressor();
    const Bytes packed = bytesOf(bzip2->getCompressedData(dataOf(randomBytes(50000, 3))));
    // A cut at 4 leaves just the header, and one at 10 adds the six-byte block marker. The last
    // case lacks a single byte, so a reader has to see the proper end of the stream before it
    // reports success.
    for (size_t cut : {size_t(4), size_t(10), packed.size() / 2, packed.size() - 1})
        EXPECT_EQ(bzip2->getDecompressedData(dataOf(Bytes(packed.begin(), packed.begin() + long(cut)))), nullptr) << cut;
    Bytes corrupt = packed;
    corrupt[packed.size() / 2] ^= 0x55;
    EXPECT_EQ(bzip2->getDecompressedData(dataOf(corrupt)), nullptr);
    // The first four bytes form a valid header, so this is taken for a stream and fails, where
    // text without the signature would pass through.
    Bytes header = {'B', 'Z', 'h', '9', 'n', 'o', 't', ' ', 'b', 'z', 'i', 'p'};
    EXPECT_EQ(bzip2->getDecompressedData(dataOf(header)), nullptr);

    Bytes trailing = packed;
    trailing.insert(trailing.end(), {'j', 'u', 'n', 'k'});
    EXPECT_NE(bzip2->getDecompressedData(dataOf(trailing)), nullptr) << "bytes after the stream are ignored";
}

TEST(KTBzip2Compressor, OutputIsCapped)
{
    ScopedPool pool;
    KTBzip2Compressor* bzip2 = KTBzip2Compressor::getSharedCompressor();
    KTData* packed = bzip2->getCompressedData(dataOf(Bytes(200000, 0)));
    const int saved = KTBzip2Compressor::getMaximumDecompressedLength();
    KTBzip2Compressor::setMaximumDecompressedLength(100000);
    EXPECT_EQ(bzip2->getDecompressedData(packed), nullptr);
    // The cap is inclusive: 200000 bytes fit a limit of exactly 200000.
    KTBzip2Compressor::setMaximumDecompressedLength(200000);
    EXPECT_NE(bzip2->getDecompressedData(packed), nullptr);
    // The checks above are EXPECT and not ASSERT, so a failing one still reaches this line and the
    // old limit is restored.
    KTBzip2Compressor::setMaximumDecompressedLength(saved);
}

TEST(KTCompressor, SharedInstancesByClassName)
{
    ScopedPool pool;
    KTCompressor* first = KTCompressor::getSharedCompressorWithClassname(KTSTR("KTBzip2Compressor"));
    ASSERT_NE(first, nullptr);
    // A string built at run time finds the same instance as the constant, so names are compared by
    // content and not by pointer.
    EXPECT_EQ(KTCompressor::getSharedCompressorWithClassname(KTString::createWithCString("KTBzip2Compressor")), first);
    EXPECT_EQ(KTBzip2Compressor::getSharedCompressor(), first);
    // Naming a class that is not a compressor gives null instead of an object of the wrong type.
    EXPECT_EQ(KTCompressor::getSharedCompressorWithClassname(KTSTR("KTString")), nullptr);
    EXPECT_EQ(KTCompressor::getSharedCompressorWithClassname(nullptr), nullptr);
    LogCapture quiet;
    EXPECT_EQ(KTCompressor::getSharedCompressorWithClassname(KTSTR("NoSuchCompressor")), nullptr);
}

TEST(KTCompressor, TheBaseOffersNothing)
{
    ScopedPool pool;
    KTCompressor* base = KTNewObject<KTCompressor>();
    KTException* failure = KTCatchException([&] { base->startCompression(); });
    EXPECT_EQ(exceptionName(failure), "KTNotImplementedException");
    EXPECT_EQ(textOf(failure->getReason()), "Function startCompression not implemented yet in KTFoundation/KTCompressor.");
    EXPECT_EQ(exceptionName(KTCatchException([&] { base->getDecompressedData(nullptr); })), "KTNotImplementedException");
    base->release();
}

TEST(KTBzip2Compressor, AReaderOfSmallDocumentsStopsUnpackingAtItsCap)
{
    ScopedPool pool;
    KTBzip2Compressor* compressor = KTNewObject<KTBzip2Compressor>();
    const std::string text(100000, 'z');
    KTData* packed = compressor->getCompressedData(KTData::createWithBytes(text.data(), int(text.size())));
    ASSERT_NE(packed, nullptr);
    struct Case {
        int cap;
        bool unpacks;
    };
    // The limit sits exactly at the text length: 99999 fails and 100000 succeeds. A cap of 0
    // allows no output; it does not mean "unlimited".
    for (const Case& c : {Case{99999, false}, Case{100000, true}, Case{4096, false}, Case{0, false}}) {
        KTData* unpacked = compressor->getDecompressedDataWithMaximumLength(packed, c.cap);
        EXPECT_EQ(unpacked != nullptr, c.unpacks) << c.cap;
        if (unpacked) {
            EXPECT_EQ(unpacked->getLength(), 100000);
        }
    }
    // Data that is not compressed passes through under the same cap.
    EXPECT_EQ(compressor->getDecompressedDataWithMaximumLength(KTData::createWithBytes("plain", 5), 4), nullptr);
    EXPECT_NE(compressor->getDecompressedDataWithMaximumLength(KTData::createWithBytes("plain", 5), 5), nullptr);
    compressor->release();
}
