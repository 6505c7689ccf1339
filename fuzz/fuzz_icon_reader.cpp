// Windows icon files from arbitrary bytes: the header is accepted or raises,
// and every entry gives an image of its directory size or nil, never reading
// outside the file or its buffers.
#include "FuzzSupport.h"

#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Graphics/KTImageFileReader.h"

ZEPHRA_FUZZ_TARGET(fuzz_icon_reader)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    std::vector<uint8_t> bytes(data, data + size);
    int count = 0;
    if (KTCatchException([&] { count = KTImageFileIcoReader::readHeader(bytes.data(), bytes.size()); }))
        return 0;
    for (int index = 0; index < count && index < 16; ++index) {
        KTImage* image = nullptr;
        if (KTCatchException([&] { image = KTImageFileIcoReader::readImageFromBytes(bytes.data(), bytes.size(), index); }))
            __builtin_trap();  // entries fail with nil, not with a raise
        if (image && (image->getSize().width != float(data[6 + 16 * index]) || image->getSize().height != float(data[7 + 16 * index])))
            __builtin_trap();
    }
    return 0;
}
