// KTImageFileReader: reads the images of one file by index. The base reader
// answers the file's one image; KTImageFileIcoReader reads Windows icon files,
// which the platform decoders are never asked for.
//
//     KTRef<KTImageFileIcoReader> reader = KTRef<KTImageFileIcoReader>::adopt(KTNewObject<KTImageFileIcoReader>());
//     reader->initWithFilePath(path);              // raises for a file that is no icon file
//     KTImage* first = reader->getImageAtIndex(0); // nil, after a log line, for an entry it cannot read
//
// The icon reader reads 4-, 8-, 24- and 32-bit entries whose rows need no
// padding and whose masks cover whole bytes; other entries (odd 4-bit widths,
// a size of 0, colour indices beyond the table, data outside the file) give
// nil. Nothing is read outside the file or the buffers.
//
// Threads: one thread at a time.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"

#include <cstddef>
#include <cstdint>

class KTFilePath;
class KTImage;

class KTImageFileReader : public KTObject {
    KT_DECLARE_CLASS(KTImageFileReader)
public:
    void releaseObjects() override;

    virtual void initWithFilePath(KTFilePath* path);
    // The base reader ignores the index: the file's image, or nil.
    virtual KTImage* getImageAtIndex(int index);
    virtual int getImageCount();

    KTFilePath* getFilePath() const { return _filePath; }

private:
    KTFilePath* _filePath = nullptr;
};

class KTImageFileIcoReader : public KTImageFileReader {
    KT_DECLARE_CLASS(KTImageFileIcoReader)
public:
    // Raises "KTImageFileFormatNotSupportedException" with
    // "format:ico type:%d reserved:%d" unless the header has type 1 and
    // reserved 0.
    void initWithFilePath(KTFilePath* path) override;
    KTImage* getImageAtIndex(int index) override;
    int getImageCount() override { return _count; }

    // The same on the bytes of an icon file: the header's image count, and
    // the image of one entry (autoreleased) or nil.
    static int readHeader(const uint8_t* bytes, size_t length);
    static KTImage* readImageFromBytes(const uint8_t* bytes, size_t length, int index);

private:
    int16_t _count = 0;
};

KTObject* _KTNew_KTImageFileReader();
KTObject* _KTNew_KTImageFileIcoReader();
