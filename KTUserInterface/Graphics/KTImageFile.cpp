// KTImageFile: the image file types and multi-image files.
#include "KTUserInterface/Graphics/KTImageFile.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "Platform/Graphics/PlatformImageDecoder.h"
#include "Platform/Graphics/PlatformImageSurface.h"

#include <strings.h>

#include <utility>

// Keeps one shared KTFileType per image format and turns a file into a list of KTImage objects.
// fileIsImageFile tests a path's type against the readable list, and createWithContentsOfFile
// decodes only when that test passes. Loading takes one of two routes, chosen by the free
// functions at the end: BBF data goes to KTImage itself, other types go to a platform decoder that
// may return several frames. The result reaches _images only once the whole file has decoded.
KT_IMPLEMENT_CLASS(KTImageFile, KTObject)

namespace {

// The type comes back with the reference KTNewObject gave it, so the caller owns it; the getters
// below hold that reference in a static and never release it.
KTFileType* makeType(const char* title, const char* identifier, std::initializer_list<const char*> extensions,
    std::initializer_list<const char*> hfsTypes)
{
    KTFileType* type = KTNewObject<KTFileType>();
    type->setTitle(KTLocale::getUserLocalizedCString(title, "Images"));
    type->setIdentifier(KTString::createWithCString(identifier));
    for (const char* extension : extensions)
        type->addExtension(KTString::createWithCString(extension));
    for (const char* hfsType : hfsTypes)
        type->addHFSType(KTString::createWithCString(hfsType));
    return type;
}

} // namespace

KTFileType* KTImageFile::getTiffFileType()
{
    static KTFileType* type = makeType("TIFF (Tagged Image File Format)", "global.image.tiff", {"tif", "tiff"}, {"TIFF", "tiff"});
    return type;
}

KTFileType* KTImageFile::getPngFileType()
{
    static KTFileType* type = makeType("PNG (Portable Network Graphic)", "global.image.png", {"png"}, {});
    return type;
}

// Its own extension only: claiming "png" would take PNG files away from the
// PNG type in the registry.
KTFileType* KTImageFile::getGifFileType()
{
    static KTFileType* type = makeType("GIF (Graphics Interchange Format)", "global.image.gif", {"gif"}, {});
    return type;
}

KTFileType* KTImageFile::getIcoFileType()
{
    static KTFileType* type = makeType("ICO (Windows Icon)", "global.image.ico", {"ico"}, {});
    return type;
}

KTFileType* KTImageFile::getBmpFileType()
{
    static KTFileType* type = makeType("BMP (Windows Bitmap)", "global.image.bmp", {"bmp"}, {});
    return type;
}

KTFileType* KTImageFile::getTgaFileType()
{
    static KTFileType* type = makeType("TGA (Targa)", "global.image.tga", {"tga"}, {});
    return type;
}

KTFileType* KTImageFile::getJpegFileType()
{
    static KTFileType* type = makeType("JPEG", "global.image.jpeg", {"jpg", "jpe", "jpeg"}, {"JPEG"});
    return type;
}

KTFileType* KTImageFile::getBbfFileType()
{
    static KTFileType* type = makeType("BBF (Brevant Bitmap Format)", "global.image.bbf", {"bbf"}, {});
    return type;
}

KTList* KTImageFile::getReadableFileTypes()
{
    // The lambda runs on the first call only. Callers receive the shared list itself, so adding or
    // removing an entry would change what fileIsImageFile accepts from then on.
    static KTList* types = [] {
        KTList* list = KTNewObject<KTList>();
        for (KTFileType* type : {getTiffFileType(), getPngFileType(), getGifFileType(), getBmpFileType(), getJpegFileType(),
                 getBbfFileType(), getTgaFileType()})
            list->addObject(type);
        return list;
    }();
    return types;
}

KTList* KTImageFile::getWritableFileTypes()
{
    static KTList* types = KTNewObject<KTList>();
    return types;
}

// ICO is not in the readable list, so this does not register it.
void KTImageFile::registerFileTypes() { KTFileType::registerFileTypes(getReadableFileTypes()); }

bool KTImageFile::fileIsImageFile(KTFilePath* path)
{
    KTFileType* type = path ? path->getFileType() : nullptr;
    if (!type)
        return false;
    KTList* readable = getReadableFileTypes();
    for (int i = 0; i < readable->getCount(); ++i)
        if (type->isEqualTo(readable->getObjectAtIndex(i)))
            return true;
    return false;
}

KTImageFile* KTImageFile::createWithContentsOfFile(KTFilePath* path)
{
    if (!fileIsImageFile(path))
        return nullptr;
    KTImageFile* file = KTNewObject<KTImageFile>();
    // The initialiser raises on failure; catching that here turns it into nil, and the release
    // gives back the reference from KTNewObject.
    if (KTCatchException([&] { file->initWithContentsOfFile(path); })) {
        file->release();
        return nullptr;
    }
    return static_cast<KTImageFile*>(file->autorelease());
}

void KTImageFile::initWithContentsOfFile(KTFilePath* path)
{
    KTData* data = path ? KTData::createWithContentsOfFile(path) : nullptr;
    if (!data)
        KTException::raise(KTSTR("KTResourceException"));
    KTList* images = KTNewObject<KTList>();
    // Caught so that the new list can be released before the exception goes on. A failure at the
    // third frame therefore discards the first two as well.
    KTException* failure = KTCatchException([&] {
        // A BBF file holds one image, which no platform decoder knows: it is
        // decoded as KTImage decodes it, since otherwise a file of a type this
        // class lists as readable would give no image at all.
        if (_KTIsBBFFilePath(path)) {
            // The KTRef gives up its reference at the end of the scope; from then on the list
            // keeps the image alive.
            KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
            image->intiWithBBFData(data);
            images->addObject(image.get());
            return;
        }
        PlatformImageFormat format;
        if (!_KTPlatformImageFormatForFileType(path->getFileType(), &format))
            KTException::raise(KTSTR("KTResourceException"));
        // The file's bytes are used only between lock and unlock; the frames hold their own pixels
        // and are read afterwards.
        data->lockAddress();
        std::vector<PlatformDecodedImage> frames = PlatformDecodeImageFrames(data->getBytes(), size_t(data->getLength()), format);
        data->unlockAddress();
        if (frames.empty())
            KTException::raise(KTSTR("KTResourceException"));
        for (PlatformDecodedImage& frame : frames) {
            // Each frame as a platform picture that the image adopts: not
            // offscreen, opaque, sized by the picture.
            KTImagePrivate picture;
            // The image takes over this surface in initWithPrivate, so it must not be deleted
            // here. Decoded frames are straight RGBA while a picture is premultiplied: red 200 at
            // alpha 128 is held as about 100.
            picture.imageRef = new PlatformImageSurface(frame.width, frame.height, 0);
            picture.imageRef->setStraightRGBA(frame.rgba.data(), false);
            KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
            image->initWithPrivate(picture);
            images->addObject(image.get());
        }
    });
    if (failure) {
        images->release();
        failure->raise();
    }
    // The old list goes only now, so a second load that fails keeps the images of the first.
    KTReleaseAndClear(_images);
    _images = images;
}

int KTImageFile::getImageCount() { return _images ? _images->getCount() : 0; }

KTImage* KTImageFile::getImageAtIndex(int index)
{
    // Also covers an object that has loaded nothing, whose count is 0. The image is returned
    // without an extra reference, so a caller that needs it after this object is gone must retain
    // it.
    if (!_images || index < 0 || index >= _images->getCount())
        return nullptr;
    return static_cast<KTImage*>(_images->getObjectAtIndex(index));
}

void KTImageFile::releaseObjects()
{
    KTReleaseAndClear(_images);
    KTObject::releaseObjects();
}

//==============================================================================
// How files of a type are decoded

bool _KTIsBBFFilePath(KTFilePath* path)
{
    KTString* extension = path ? path->getFileExtension() : nullptr;
    return extension && extension->getLength() == 3 && strcasecmp(extension->getCString(), "bbf") == 0;
}

bool _KTPlatformImageFormatForFileType(KTFileType* type, PlatformImageFormat* format)
{
    if (!type)
        return false;
    // BBF, TGA and ICO have no entry and end in false. The format is written only on a match:
    // initWithContentsOfFile passes it uninitialised and may read it only after true.
    const std::pair<KTFileType*, PlatformImageFormat> decoded[] = {{KTImageFile::getPngFileType(), PlatformImageFormat::Png},
        {KTImageFile::getJpegFileType(), PlatformImageFormat::Jpeg}, {KTImageFile::getTiffFileType(), PlatformImageFormat::Tiff},
        {KTImageFile::getGifFileType(), PlatformImageFormat::Gif}, {KTImageFile::getBmpFileType(), PlatformImageFormat::Bmp}};
    for (const auto& entry : decoded)
        if (type->isEqualTo(entry.first)) {
            *format = entry.second;
            return true;
        }
    return false;
}
