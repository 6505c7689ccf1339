// KTBzip2Compressor: libbz2's stream interface over whole data objects.

#include "KTFoundation/Archives/KTBzip2Compressor.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"

#include <bzlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <vector>

KT_IMPLEMENT_CLASS(KTBzip2Compressor, KTCompressor)

namespace {

// In libbz2's unit of 100,000 bytes, so blocks hold up to 500,000 bytes of input.
constexpr int kBlockSize = 5;
constexpr int kWorkFactor = 30;
// 1,073,741,824 bytes. Atomic, because the limit is shared by the whole process and may be set
// while another thread unpacks.
std::atomic<int> gMaximumDecompressedLength{0x40000000};

bool isCompressed(KTData* data)
{
    // Looks at the signature alone; whether the rest is a valid stream shows only on decoding. The
    // length test comes first, so that shorter data is not read past its end.
    return data->getLength() >= 3 && std::memcmp(data->getBytes(), "BZh", 3) == 0;
}

KTData* copyOf(KTData* data)
{
    data->lockAddress();
    KTData* copy = KTData::createWithBytes(data->getBytes(), data->getLength());
    data->unlockAddress();
    return copy;
}

} // namespace

KTBzip2Compressor* KTBzip2Compressor::getSharedCompressor()
{
    return static_cast<KTBzip2Compressor*>(getSharedCompressorWithClassname(KTSTR("KTBzip2Compressor")));
}

int KTBzip2Compressor::getMaximumDecompressedLength() { return gMaximumDecompressedLength.load(); }

void KTBzip2Compressor::setMaximumDecompressedLength(int length)
{
    KTAssert(length >= 0);
    // An unpacking that is already running keeps the limit it read at its start.
    gMaximumDecompressedLength.store(length);
}

KTData* KTBzip2Compressor::getCompressedData(KTData* plainData)
{
    KTAssert(plainData);
    if (isCompressed(plainData))
        return copyOf(plainData);

    bz_stream stream;
    // Zeroed allocator fields make libbz2 use its default malloc and free.
    std::memset(&stream, 0, sizeof(stream));
    if (BZ2_bzCompressInit(&stream, kBlockSize, 0, kWorkFactor) != BZ_OK)
        KTException::raiseFormat(KTSTR("KTBzip2Exception"), "%s", "The bzip2 compressor cannot be set up.");
    // Locked after the set-up, so that the raise above leaves nothing locked.
    plainData->lockAddress();
    const int inputLength = plainData->getLength();
    // The minimum of 64 matters for empty input: a buffer of size 0 would stay at 0 when doubled.
    std::vector<char> output(size_t(std::max(inputLength, 64)));
    stream.next_in = plainData->getBytes();
    stream.avail_in = unsigned(inputLength);
    size_t produced = 0;
    // Only a start value that lets the loop begin. All input is handed over at once, so each call
    // can ask to finish.
    int result = BZ_FINISH_OK;
    while (result != BZ_STREAM_END) {
        if (produced == output.size())
            output.resize(output.size() * 2);
        // Computed anew each round, since resize may move the buffer. With 64 bytes full, the
        // buffer grows to 128 and output goes on at offset 64 with 64 bytes free.
        stream.next_out = output.data() + produced;
        stream.avail_out = unsigned(output.size() - produced);
        result = BZ2_bzCompress(&stream, BZ_FINISH);
        produced = output.size() - stream.avail_out;
        if (result < 0)
            break;
    }
    // Unlocking and freeing the library's state come before the check, because the raise would
    // skip them.
    plainData->unlockAddress();
    BZ2_bzCompressEnd(&stream);
    // Only a broken library fails here: compressing data never does.
    if (result != BZ_STREAM_END || produced > size_t(INT_MAX))
        KTException::raiseFormat(KTSTR("KTBzip2Exception"), "bzip2 compression failed (%i).", result);
    return KTData::createWithBytes(output.data(), int(produced));
}

KTData* KTBzip2Compressor::getDecompressedData(KTData* plainData)
{
    return getDecompressedDataWithMaximumLength(plainData, getMaximumDecompressedLength());
}

KTData* KTBzip2Compressor::getDecompressedDataWithMaximumLength(KTData* plainData, int maximumLength)
{
    KTAssert(plainData);
    // Data without the signature counts as plain and is held to maximumLength too.
    if (!isCompressed(plainData))
        return plainData->getLength() <= maximumLength ? copyOf(plainData) : nullptr;

    bz_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        return nullptr;
    plainData->lockAddress();
    const int inputLength = plainData->getLength();
    stream.next_in = plainData->getBytes();
    stream.avail_in = unsigned(inputLength);
    // The lower of the caller's and the process-wide limit; a negative one becomes 0.
    const size_t limit = size_t(std::max(0, std::min(maximumLength, getMaximumDecompressedLength())));
    std::vector<char> buffer(size_t(std::max(inputLength, 4096)));
    KTData* result = KTData::createWithSize(0);
    size_t total = 0;
    int answer = BZ_OK;
    for (;;) {
        stream.next_out = buffer.data();
        stream.avail_out = unsigned(buffer.size());
        const unsigned inputBefore = stream.avail_in;
        answer = BZ2_bzDecompress(&stream);
        const size_t produced = buffer.size() - stream.avail_out;
        if (answer != BZ_OK && answer != BZ_STREAM_END)
            break;
        // Checked before appending, so the result stays within the limit. With a limit of 10000
        // and a buffer of 4096, full rounds reach 4096 and 8192, and the third would make 12288
        // and fails. BZ_MEM_ERROR merely marks the failure for the return below.
        if (total + produced > limit) {
            answer = BZ_MEM_ERROR;
            break;
        }
        if (produced > 0)
            result->appendBytes(buffer.data(), int(produced));
        total += produced;
        if (answer == BZ_STREAM_END)
            break;
        // No progress with input left to give: the stream ends early.
        if (produced == 0 && stream.avail_in == inputBefore)
            break;
    }
    plainData->unlockAddress();
    BZ2_bzDecompressEnd(&stream);
    // Anything short of the stream's end marker is a failure: the bytes so
    // far are not the data that was compressed.
    return answer == BZ_STREAM_END ? result : nullptr;
}
