// KTImageFile: the image file types the framework knows, which files count as
// images, and every image of a multi-image file. The readers
// (KTImageFileReader.h) read files image by image.
//
//     if (KTImageFile::fileIsImageFile(path))
//         KTImageFile* file = KTImageFile::createWithContentsOfFile(path);   // nil when it does not read
//
// Each type is made once and kept for the life of the process. Readable, in
// this order: TIFF, PNG, GIF, BMP, JPEG, BBF, TGA (a TGA file counts as an
// image but fails to load). ICO is read only by the icon reader.
//
// Threads: main thread only (the types are made on first use without a lock).
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"

class KTFilePath;
class KTFileType;
class KTImage;
class KTList;
enum class PlatformImageFormat;

class KTImageFile : public KTObject {
    KT_DECLARE_CLASS(KTImageFile)
public:
    void releaseObjects() override;

    static KTFileType* getTiffFileType();
    static KTFileType* getPngFileType();
    static KTFileType* getGifFileType();
    static KTFileType* getIcoFileType();
    static KTFileType* getBmpFileType();
    static KTFileType* getTgaFileType();
    static KTFileType* getJpegFileType();
    static KTFileType* getBbfFileType();

    // The same list every time.
    static KTList* getReadableFileTypes();
    // Empty: images are never written to files.
    static KTList* getWritableFileTypes();
    static void registerFileTypes();
    static bool fileIsImageFile(KTFilePath* path);

    // Nil unless the path is an image file that reads.
    static KTImageFile* createWithContentsOfFile(KTFilePath* path);
    // Every image the file holds, in order; raises "KTResourceException" when
    // the file does not read or decode.
    void initWithContentsOfFile(KTFilePath* path);
    int getImageCount();
    KTImage* getImageAtIndex(int index);

private:
    KTList* _images = nullptr;
};

KTObject* _KTNew_KTImageFile();

// Whether the path's extension is "bbf" in any case: such files are decoded by
// the framework itself.
bool _KTIsBBFFilePath(KTFilePath* path);
// The platform decoder of a type (PNG, JPEG, TIFF, GIF, BMP); false for every
// other type, an icon or a Targa file among them.
bool _KTPlatformImageFormatForFileType(KTFileType* type, PlatformImageFormat* format);
