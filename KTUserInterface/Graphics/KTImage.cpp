// KTImage: loading, caches, offscreen bitmaps, compositing and pixel access.
#include "KTUserInterface/Graphics/KTImage.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImageFile.h"
#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageDecoder.h"
#include "Platform/Graphics/PlatformImageSurface.h"

#include <cstring>
#include <new>

static constexpr const char* kSource = "KTUserInterface/KTImage";

KT_IMPLEMENT_CLASS(KTImage, KTObject)

namespace {

int instances = 0;
bool cleanUpRegistered = false;
// Main thread only; both retain their images until clean-up.
KTDictionary* cacheByNumber = nullptr;
KTDictionary* cacheByName = nullptr;
// The candidate files of the search by file name, made once per process.
KTList* oldWayCandidates = nullptr;

constexpr float kMaximumWidth = 10000;
constexpr float kMaximumHeight = 5000;

void releaseCaches(void*) { KTImage::clearResourceCache(); }

KTString* resourceException() { return KTSTR("KTResourceException"); }

const char* nameForNumber(int number)
{
    switch (number) {
    case 1:
        return "ZoomIn";
    case 2:
        return "ZoomOut";
    case 150:
        return "Play";
    case 151:
        return "Stop";
    case 152:
        return "Record";
    case 153:
        return "FastForward";
    case 154:
        return "Rewind";
    case 160:
        return "RecordOn";
    case 163:
        return "Stereo";
    case 164:
        return "Mono";
    case 500:
        return "InfoPanelBackground";
    default:
        return nullptr;
    }
}

bool isInfinite(const _KTRect& r)
{
    return r.x == KTInfiniteRect.x && r.y == KTInfiniteRect.y && r.width == KTInfiniteRect.width
        && r.height == KTInfiniteRect.height;
}

float truncated(float value) { return value == value ? float(int64_t(value)) : 0; }

bool isMainThread() { return KTThread::getCurrentThread()->isMainThread(); }

// A straight RGBA buffer of width × height pixels, or a raise when it cannot be had.
uint8_t* allocatePixels(int width, int height)
{
    const int64_t size = int64_t(width) * int64_t(height) * 4;
    auto* pixels = static_cast<uint8_t*>(KTMalloc(size));
    if (!pixels)
        KTException::raise(resourceException());
    return pixels;
}

void appendDirectoryContent(KTList* list, KTFilePath* folder)
{
    if (folder && folder->isDirectory())
        if (KTList* content = folder->getDirectoryContent())
            for (int i = 0; i < content->getCount(); ++i)
                list->addObject(content->getObjectAtIndex(i));
}

KTList* getOldWayCandidates()
{
    if (oldWayCandidates)
        return oldWayCandidates;
    oldWayCandidates = KTNewObject<KTList>();
    if (KTApplication* application = KTApplication::getApplication()) {
        if (KTLocale* user = KTLocale::getUserLocale())
            appendDirectoryContent(oldWayCandidates, application->getResourceFilePathForLanguage(user->getLanguage()));
        if (KTLocale* standard = KTLocale::getDefaultLocale())
            appendDirectoryContent(oldWayCandidates, application->getResourceFilePathForLanguage(standard->getLanguage()));
        appendDirectoryContent(oldWayCandidates, application->getResourceFilePath());
    }
    return oldWayCandidates;
}

} // namespace

//==============================================================================
// Lifecycle

KTImage::KTImage()
{
    ++instances;
    if (!cleanUpRegistered) {
        cleanUpRegistered = true;
        KTTask::getCurrentTask()->registerCleanUpHandler(releaseCaches, nullptr);
    }
}

KTImage::~KTImage()
{
    dropPixels();
    --instances;
}

int KTImage::getInstanceCount() { return instances; }

void KTImage::dropPixels()
{
    delete _private.imageRef;
    _private.imageRef = nullptr;
    if (_private.pixels)
        KTFree(_private.pixels);
    _private.pixels = nullptr;
}

void KTImage::dropPixelsAndTheirCount()
{
    dropPixels();
    setCountedBytes(0);
}

void KTImage::releaseObjects()
{
    KTReleaseAndClear(_resourceName);
    KTReleaseAndClear(_graphicsContext);
    dropPixelsAndTheirCount();
    KTReleaseAndClear(_backgroundColor);
    KTObject::releaseObjects();
}

void KTImage::setCountedBytes(long long bytes)
{
    if (bytes == _countedBytes)
        return;
    if (KTClassDescription* description = getClassDescription())
        description->_addExtraBytes(bytes - _countedBytes);
    _countedBytes = bytes;
}

KTString* KTImage::getObjectDescription() { return KTString::createWithFormat("KTImage (%0.0f x %0.0f)", _width, _height); }

int KTImage::pixelWidth() const { return int(_width); }
int KTImage::pixelHeight() const { return int(_height); }

void KTImage::setResourceName(KTString* name) { KTAssign(_resourceName, name); }

void KTImage::_setBackgroundColor(KTColor* color) { KTAssign(_backgroundColor, color); }

//==============================================================================
// Archiving: by resource name only

void KTImage::encodeWithCoder(KTCoder* coder)
{
    if (!_resourceName)
        KTNotImplemented("encodeWithCoder", kSource);
    coder->encodeBool(true);
    coder->encodeObject(_resourceName);
}

// Missing artwork must not make the whole archive unreadable: the image keeps
// its name and stays empty.
static void loadNamedForDecoding(KTImage* image, KTString* name)
{
    // The name object is the image's own: keep it alive across the reload.
    KTRef<KTString> held = KTRef<KTString>::retain(name);
    if (KTException* failure = KTCatchException([&] { image->initWithResourceNamed(name); })) {
        KTString* reason = failure->getReason();
        KTLog("KTImage: %s", reason ? reason->getCString() : "cannot load a decoded image");
        image->setResourceName(name);
    }
}

void KTImage::initWithCoder(KTCoder* coder)
{
    if (!coder->decodeBool())
        KTNotImplemented("initWithCoder", kSource);
    // The name's own object may not be decoded yet: it is loaded once the
    // archive is complete.
    setResourceName(KTCast<KTString>(coder->decodeObject()));
}

void KTImage::awakeAfterUsingCoder(KTCoder* coder)
{
    KTObject::awakeAfterUsingCoder(coder);
    if (_resourceName && !_private.imageRef && !_private.pixels)
        loadNamedForDecoding(this, _resourceName);
}

void KTImage::_encodeWithCoderDirectly(KTCoder* coder)
{
    if (!_resourceName)
        KTNotImplemented("encodeWithCoder", kSource);
    coder->encodeObjectForKey(_resourceName, KTSTR("resourceName"));
}

void KTImage::_initWithCoderDirectly(KTCoder* coder)
{
    KTString* name = KTCast<KTString>(coder->decodeObjectForKey(KTSTR("resourceName")));
    if (!name) {
        KTObject::_initWithCoderDirectly(coder);
        return;
    }
    setResourceName(name);
}

//==============================================================================
// Caches

void KTImage::clearResourceCache()
{
    KTReleaseAndClear(cacheByNumber);
    KTReleaseAndClear(cacheByName);
    KTReleaseAndClear(oldWayCandidates);
}

KTImage* KTImage::imageWithResourceId(int number)
{
    KTColor* color = nullptr;
    if (number >= 1000)
        color = KTColor::createWithRGBValues(1, 1, 1);
    else if ((number >= 150 && number <= 999 && number != 159) || number == 102)
        color = KTColor::createWithRGBValues(0, 1, 0);
    return imageWithResourceId(number, color);
}

KTImage* KTImage::imageWithResourceId(int number, KTColor* color)
{
    KTNumber* key = KTNumber::createWithIntValue(number);
    if (cacheByNumber)
        if (auto* cached = static_cast<KTImage*>(cacheByNumber->getObjectForKey(key)))
            return cached;
    KTImage* image = nullptr;
    if (const char* name = nameForNumber(number)) {
        KTString* resourceName = KTString::createWithCString(name);
        if (KTAppearance* appearance = KTAppearance::getCurrentAppearance())
            image = appearance->getImageWithName(resourceName);
        if (!image)
            image = _createWithResourceNamed(resourceName);
    }
    if (!image) {
        KTImage* loaded = KTNewObject<KTImage>();
        if (KTCatchException([&] { loaded->initWithResourceId(number, color); })) {
            loaded->release();
            KTLog("Cannot load resource with id %i", number);
            return nullptr;
        }
        image = static_cast<KTImage*>(loaded->autorelease());
    }
    if (image->_width > 0 && image->_height > 0) {
        if (!cacheByNumber)
            cacheByNumber = KTNewObject<KTDictionary>();
        cacheByNumber->setObjectForKey(image, key);
    } else {
        KTLog("Cannot load resource with id %i", number);
    }
    return image;
}

KTImage* KTImage::createWithResourceId(int number)
{
    KTImage* image = nullptr;
    KTCatchException([&] { image = imageWithResourceId(number); });
    return image;
}

KTImage* KTImage::createWithResourceNamed(KTString* name)
{
    if (KTAppearance* appearance = KTAppearance::getCurrentAppearance())
        if (KTImage* image = appearance->getImageWithName(name))
            return image;
    return _createWithResourceNamed(name);
}

KTImage* KTImage::_createWithResourceNamed(KTString* name)
{
    if (!name)
        return nullptr;
    if (cacheByName)
        if (auto* cached = static_cast<KTImage*>(cacheByName->getObjectForKey(name)))
            return cached;
    KTImage* image = KTNewObject<KTImage>();
    if (KTCatchException([&] { image->initWithResourceNamed(name); })) {
        image->release();
        return nullptr;
    }
    if (!cacheByName)
        cacheByName = KTNewObject<KTDictionary>();
    cacheByName->setObjectForKey(image, name);
    return static_cast<KTImage*>(image->autorelease());
}

//==============================================================================
// Loading

void KTImage::initWithResourceNamed(KTString* name)
{
    setResourceName(name);
    KTApplication* application = KTApplication::getApplication();
    KTFilePath* path
        = application && name ? application->getResourceFilePathWithNameAndTypes(name, KTImageFile::getReadableFileTypes()) : nullptr;
    const char* text = name ? name->getCString() : "";
    if (path) {
        if (KTCatchException([&] { initWithContentsOfFile(path); }))
            KTException::raiseFormat(resourceException(), "Resource named %s cannot be loaded", text);
        return;
    }
    KTLog("KTImage::initWithResourceNamed() asking the application failed. Trying the old way.");
    KTList* candidates = getOldWayCandidates();
    for (int i = 0; name && i < candidates->getCount(); ++i) {
        auto* candidate = static_cast<KTFilePath*>(candidates->getObjectAtIndex(i));
        KTString* full = candidate->getLastPathComponent();
        KTString* stem = candidate->getLastPathComponentWithoutExtension();
        if ((full && full->isEqualTo(name)) || (stem && stem->isEqualTo(name))) {
            initWithContentsOfFile(candidate);
            return;
        }
    }
    KTException::raiseFormat(resourceException(), "Resource named %s not found", text);
}

void KTImage::initWithResourceId(int number, KTColor* color)
{
    KTApplication* application = KTApplication::getApplication();
    if (!application)
        KTException::raise(resourceException());
    application->willAccessResourceFork();
    KTFilePath* path = application->getResourceFilePathWithNameAndTypes(
        KTString::createWithFormat("%d", number + 1000), KTImageFile::getReadableFileTypes());
    application->didAccessResourceFork();
    if (!path)
        KTException::raise(resourceException());
    initWithContentsOfFile(path);
    moveToPixelStore();
    if (!_private.pixels)
        KTException::raise(resourceException());
    uint8_t* p = _private.pixels;
    const int64_t count = int64_t(pixelWidth()) * pixelHeight();
    for (int64_t i = 0; i < count; ++i, p += 4) {
        if (color) {
            // The picture is its own mask: dark opaque, light transparent.
            const int luminance = (p[0] * 299 + p[1] * 587 + p[2] * 114 + 500) / 1000;
            p[3] = uint8_t((p[3] * (255 - luminance) + 127) / 255);
        } else {
            p[3] = 255;
        }
    }
    _isOffscreen = false;
    _isOpaque = color == nullptr;
}

void KTImage::initWithContentsOfFile(KTFilePath* path)
{
    if (_KTIsBBFFilePath(path)) {
        // An unreadable file leaves the image empty.
        if (KTData* data = KTData::createWithContentsOfFile(path))
            intiWithBBFData(data);
        return;
    }
    KTData* data = path ? KTData::createWithContentsOfFile(path) : nullptr;
    KTFileType* type = path ? path->getFileType() : nullptr;
    PlatformImageFormat format;
    if (!data)
        KTLog("KTCreateCGImageFromDataOfType missing data");
    else if (!type)
        KTLog("KTCreateCGImageFromDataOfType missing type");
    if (!data || !type || !_KTPlatformImageFormatForFileType(type, &format))
        KTException::raise(resourceException());
    PlatformDecodedImage decoded;
    data->lockAddress();
    const bool ok = PlatformDecodeImage(data->getBytes(), size_t(data->getLength()), format, decoded);
    data->unlockAddress();
    if (!ok)
        KTException::raise(resourceException());
    uint8_t* pixels = allocatePixels(decoded.width, decoded.height);
    std::memcpy(pixels, decoded.rgba.data(), decoded.rgba.size());
    adoptStraightPixels(pixels, decoded.width, decoded.height);
    _isOffscreen = false;
    _isOpaque = true;
}

KTImage* KTImage::createWithContentsOfFile(KTFilePath* path)
{
    KTImage* image = KTNewObject<KTImage>();
    if (KTCatchException([&] { image->initWithContentsOfFile(path); })) {
        image->release();
        return nullptr;
    }
    return static_cast<KTImage*>(image->autorelease());
}

void KTImage::intiWithBBFData(KTData* data)
{
    if (!data)
        KTException::raise(resourceException());
    data->lockAddress();
    KTException* failure
        = KTCatchException([&] { intiWithBBFBytes(reinterpret_cast<const uint8_t*>(data->getBytes()), data->getLength()); });
    data->unlockAddress();
    if (failure)
        failure->raise();
}

void KTImage::intiWithBBFBytes(const uint8_t* bytes, int64_t length)
{
    auto field = [bytes](int offset) { return int64_t(bytes[offset]) << 8 | int64_t(bytes[offset + 1]); };
    if (!bytes || length < 8)
        KTException::raise(resourceException());
    const int64_t headerLength = field(2);
    const int64_t width = field(4);
    const int64_t height = field(6);
    // Checked before anything is allocated: the pixels must lie within the data.
    if (width == 0 || height == 0 || headerLength + 4 + 4 * width * height > length)
        KTException::raise(resourceException());
    uint8_t* pixels = allocatePixels(int(width), int(height));
    const size_t rowBytes = size_t(width) * 4;
    for (int64_t stored = 0; stored < height; ++stored) {
        // The first stored row is the bottom row.
        const uint8_t* in = bytes + headerLength + 4 + stored * int64_t(rowBytes);
        uint8_t* out = pixels + size_t(height - 1 - stored) * rowBytes;
        for (int64_t x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
    adoptStraightPixels(pixels, int(width), int(height));
    _isOffscreen = false;
    _isOpaque = false;
}

void KTImage::adoptStraightPixels(uint8_t* rgba, int width, int height)
{
    dropPixelsAndTheirCount();
    _private.pixels = rgba;
    _width = float(width);
    _height = float(height);
}

void KTImage::initWithPrivate(KTImagePrivate picture)
{
    if (!picture.imageRef) {
        if (picture.pixels)
            KTFree(picture.pixels);
        KTNotImplemented("initWithPrivate", kSource);
    }
    dropPixelsAndTheirCount();
    _private = picture;
    _width = float(picture.imageRef->getWidth());
    _height = float(picture.imageRef->getHeight());
    if (_private.pixels) {
        // A record holding both is taken as its picture.
        KTFree(_private.pixels);
        _private.pixels = nullptr;
    }
    _isOffscreen = false;
    _isOpaque = true;
}

//==============================================================================
// Offscreen bitmaps

void KTImage::initOffscreenBitmap(_KTSize size, bool withAlpha)
{
    _isOffscreen = true;
    _isOpaque = !withAlpha;
    if (size.width > kMaximumWidth || size.height > kMaximumHeight)
        KTException::raiseFormat(resourceException(), "Cannot create offscreen image. Maybe your displayed objects are too large.");
    if (!(size.width >= 1) || !(size.height >= 1))
        KTException::raiseFormat(resourceException(), "Cannot create image of size (%f,%f): Too small.", double(size.width),
            double(size.height));
    dropPixelsAndTheirCount();
    _width = size.width;
    _height = size.height;
    try {
        // Filled as a whole erase would fill it: transparent, or opaque white.
        _private.imageRef = new PlatformImageSurface(pixelWidth(), pixelHeight(), withAlpha ? 0 : 255);
    } catch (const std::bad_alloc&) {
        KTException::raiseFormat(resourceException(), "Cannot create offscreen image. Maybe your displayed objects are too large.");
    }
    KTGrahicsContextPrivate target{};
    target.image = this;
    KTAssign(_graphicsContext, KTGraphicsContext::createWithGraphicsContextPrivate(target));
    // Offscreen pixels count with the image in the allocation statistics, as
    // a bitmap of 24 bytes a pixel.
    setCountedBytes(KTAllocationStatisticsAreEnabled() ? (long long)(double(_width) * double(_height) * 24) : 0);
}

void KTImage::initOffscreenBitmapWithSizeAndColorDepth(_KTSize size, int, bool withAlpha)
{
    initOffscreenBitmap(size, withAlpha);
}

void KTImage::initOffscreenBitmapWithSizeAndColorDepth(_KTSize size, int, bool withAlpha, KTColor* color)
{
    initOffscreenBitmap(size, withAlpha);
    // An opaque bitmap takes the colour as its background; one with alpha
    // erases to transparency whatever the colour.
    if (color && !withAlpha)
        _setBackgroundColor(color);
    lockFocus();
    eraseRect(getBounds());
    unlockFocus();
}

void KTImage::initOffscreenBitmapWithSize(_KTSize size) { initOffscreenBitmap(size, true); }

KTImage* KTImage::createOffscreenBitmapWithSize(_KTSize size)
{
    KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    image->initOffscreenBitmapWithSize(size);
    return static_cast<KTImage*>(image.get()->retain()->autorelease());
}

void KTImage::initOffscreenBitmapWithSizeForRootView(_KTSize size, KTRootView*) { initOffscreenBitmap(size, false); }

KTImage* KTImage::createOffscreenBitmapWithSizeForRootView(_KTSize size, KTRootView* rootView)
{
    KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    image->initOffscreenBitmapWithSizeForRootView(size, rootView);
    return static_cast<KTImage*>(image.get()->retain()->autorelease());
}

void KTImage::initWithRGBAValuesAndSize(const uint8_t* rgba, _KTSize size)
{
    KTAssert(rgba);
    if (!(size.width >= 1) || !(size.height >= 1) || size.width > 65535 || size.height > 65535)
        KTException::raiseFormat(resourceException(), "Cannot create image of size (%f,%f): Too small.", double(size.width),
            double(size.height));
    const int width = int(size.width);
    const int height = int(size.height);
    uint8_t* pixels = allocatePixels(width, height);
    std::memcpy(pixels, rgba, size_t(width) * size_t(height) * 4);
    adoptStraightPixels(pixels, width, height);
    _width = size.width;
    _height = size.height;
    _isOffscreen = true;
    _isOpaque = false;
    KTGrahicsContextPrivate target{};
    target.image = this;
    KTAssign(_graphicsContext, KTGraphicsContext::createWithGraphicsContextPrivate(target));
}

KTImage* KTImage::createWithRGBAValuesAndSize(const uint8_t* rgba, _KTSize size)
{
    KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    image->initWithRGBAValuesAndSize(rgba, size);
    return static_cast<KTImage*>(image.get()->retain()->autorelease());
}

void KTImage::initWithFocusedViewRect(_KTRect rect)
{
    KTAssert(rect.width >= 1);
    KTAssert(rect.height >= 1);
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    PlatformGraphicsContext* backend = context ? context->_getPrivate().context : nullptr;
    dropPixelsAndTheirCount();
    _isOffscreen = true;
    _isOpaque = true;
    _width = rect.width;
    _height = rect.height;
    const _KTPoint translation = context ? context->getTranslation() : KTMakePoint(0, 0);
    uint8_t* pixels = nullptr;
    bool copied = false;
    if (backend && rect.width <= 65535 && rect.height <= 65535) {
        pixels = static_cast<uint8_t*>(KTMalloc(int64_t(pixelWidth()) * pixelHeight() * 4));
        if (pixels) {
            try {
                copied = backend->readPixels(int(truncated(rect.x + translation.x)), int(truncated(rect.y + translation.y)),
                    pixelWidth(), pixelHeight(), pixels);
            } catch (const std::bad_alloc&) {
                copied = false;
            }
        }
    }
    if (!copied) {
        if (pixels)
            KTFree(pixels);
        _width = _height = 0;
        KTException::raiseFormat(
            resourceException(), "Cannot create image of size %f,%f. (%i)", double(rect.width), double(rect.height), -1);
    }
    _private.pixels = pixels;
}

KTImage* KTImage::createImageWithColorDepth(int depth)
{
    if (depth == -1 || depth == -2 || depth == 32)
        return this;
    KTImage* copy = nullptr;
    KTException* failure = KTCatchException([&] {
        KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
        image->initOffscreenBitmapWithSizeAndColorDepth(getSize(), depth, !_isOpaque);
        image->lockFocus();
        compositeAtPoint(KTMakePoint(0, 0), 2);
        image->unlockFocus();
        copy = static_cast<KTImage*>(image.get()->retain()->autorelease());
    });
    return failure || !copy ? this : copy;
}

//==============================================================================
// Geometry

void KTImage::scaleToSize(_KTSize size)
{
    _scaledWidth = size.width;
    _scaledHeight = size.height;
}

void KTImage::scaleToOriginalSize() { scaleToSize(KTMakeSize(0, 0)); }

void KTImage::scaleProportionallyToSize(_KTSize size)
{
    float factor = 1;
    bool reduced = false;
    if (_width > size.width && _width > 0) {
        factor = size.width / _width;
        reduced = true;
    }
    if (_height > size.height && _height > 0) {
        const float ratio = size.height / _height;
        factor = reduced && factor < ratio ? factor : ratio;
        reduced = true;
    }
    const _KTSize scaled = reduced ? KTMakeSize(truncated(factor * _width), truncated(factor * _height)) : KTMakeSize(0, 0);
    if (scaled.width != _scaledWidth || scaled.height != _scaledHeight)
        scaleToSize(scaled);
}

bool KTImage::hitTest(_KTPoint point)
{
    return (_private.imageRef || _private.pixels) && point.x >= 0 && point.x < _width && point.y >= 0 && point.y < _height;
}

//==============================================================================
// Picture and pixel store

void KTImage::moveToPicture()
{
    if (_private.imageRef || !_private.pixels)
        return;
    auto* picture = new PlatformImageSurface(pixelWidth(), pixelHeight(), 0);
    picture->setStraightRGBA(_private.pixels, false);
    if (_private.pixels)
        KTFree(_private.pixels);
    _private.pixels = nullptr;
    _private.imageRef = picture;
}

void KTImage::moveToPixelStore()
{
    if (_private.pixels || !_private.imageRef)
        return;
    uint8_t* pixels = allocatePixels(pixelWidth(), pixelHeight());
    _private.imageRef->getStraightRGBA(pixels);
    delete _private.imageRef;
    _private.imageRef = nullptr;
    _private.pixels = pixels;
}

void KTImage::getRGBABytesAtPoint(int x, int y, uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha)
{
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight())
        return;
    moveToPixelStore();
    if (!_private.pixels)
        return;
    const uint8_t* p = _private.pixels + (size_t(y) * size_t(pixelWidth()) + size_t(x)) * 4;
    if (red)
        *red = p[0];
    if (green)
        *green = p[1];
    if (blue)
        *blue = p[2];
    if (alpha)
        *alpha = p[3];
}

void KTImage::setRGBABytesAtPoint(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, int x, int y)
{
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight())
        return;
    moveToPixelStore();
    if (!_private.pixels)
        return;
    uint8_t* p = _private.pixels + (size_t(y) * size_t(pixelWidth()) + size_t(x)) * 4;
    p[0] = red;
    p[1] = green;
    p[2] = blue;
    p[3] = alpha;
}

//==============================================================================
// Drawing

void KTImage::compositeRectAtPoint(_KTRect rect, _KTPoint point, KTCompositeMode mode)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    PlatformGraphicsContext* backend = context ? context->_getPrivate().context : nullptr;
    if (!backend)
        return;
    point = KTMakePoint(truncated(point.x), truncated(point.y));
    rect = KTMakeRect(truncated(rect.x), truncated(rect.y), truncated(rect.width), truncated(rect.height));
    moveToPicture();
    if (!_private.imageRef)
        return;
    if (rect.width < 0) {
        rect.x += rect.width;
        rect.width = -rect.width;
    }
    if (rect.height < 0) {
        rect.y += rect.height;
        rect.height = -rect.height;
    }
    const _KTRect part = KTIntersectionRect(rect, getBounds());
    if (!(part.width > 0) || !(part.height > 0))
        return;
    const bool scaled = _scaledWidth != 0 && _scaledHeight != 0;
    const _KTRect area = KTMakeRect(point.x, point.y, scaled ? _scaledWidth : part.width, scaled ? _scaledHeight : part.height);
    _KTRect clip = context->getClipRect();
    if (isInfinite(clip)) {
        const _KTPoint translation = context->getTranslation();
        clip = KTMakeRect(-translation.x, -translation.y, kMaximumWidth, kMaximumHeight);
    }
    if (!KTIntersectsRect(area, clip))
        return;
    const bool drawsScaled = _scaledWidth > 0 && _scaledHeight > 0;
    backend->saveState();
    // Every mode blends over what is there, whatever operator the caller left set.
    backend->setCompositeOperator(PlatformGraphicsContext::CompositeOperator::SourceOver);
    backend->clipToRect(area.x, area.y, area.width, area.height);
    backend->drawImageSurface(*_private.imageRef, point.x - part.x, point.y - part.y, drawsScaled ? _scaledWidth : _width,
        drawsScaled ? _scaledHeight : _height, mode == 3 ? 0.5 : 1.0);
    backend->restoreState();
}

void KTImage::compositeAtPoint(_KTPoint point, KTCompositeMode mode) { compositeRectAtPoint(getBounds(), point, mode); }

void KTImage::drawRectAtPoint(_KTRect rect, _KTPoint point) { compositeRectAtPoint(rect, point, 2); }

void KTImage::drawAtPoint(_KTPoint point) { compositeRectAtPoint(getBounds(), point, 2); }

void KTImage::drawRectInRect(_KTRect rect, _KTRect target)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    PlatformGraphicsContext* backend = context ? context->_getPrivate().context : nullptr;
    if (!backend)
        return;
    moveToPicture();
    const _KTRect part = KTIntersectionRect(rect, getBounds());
    if (!_private.imageRef || !(part.width > 0) || !(part.height > 0))
        return;
    backend->drawImageSurfacePart(*_private.imageRef, part.x, part.y, part.width, part.height, target.x, target.y, target.width,
        target.height);
}

//==============================================================================
// Drawing into an offscreen image

void KTImage::lockFocus()
{
    moveToPicture();
    if (!_private.imageRef)
        return;
    if (!_isOffscreen) {
        KTLog("Cannot lock focus on resource images");
        return;
    }
    if (!_graphicsContext)
        return;
    if (isMainThread())
        _graphicsContext->lockFocus();
    else
        _graphicsContext->lockFocusThreadSave();
    _graphicsContext->saveState();
}

void KTImage::unlockFocus()
{
    if (!_private.imageRef && !_private.pixels)
        return;
    if (!_isOffscreen) {
        KTLog("Cannot unlock focus on resource images ");
        return;
    }
    if (!_graphicsContext)
        return;
    _graphicsContext->restoreState();
    if (isMainThread())
        _graphicsContext->unlockFocus();
    else
        _graphicsContext->unlockFocusThreadSave();
}

void KTImage::eraseRect(_KTRect rect)
{
    KTAssert(rect.width >= 0 && rect.height >= 0);
    if (!_private.imageRef && !_private.pixels)
        return;
    if (!_isOffscreen) {
        KTLog("Cannot draw into resource images ");
        return;
    }
    if (!_graphicsContext || !_graphicsContext->_getPrivate().context)
        return;
    _graphicsContext->saveState();
    if (_isOpaque) {
        _graphicsContext->setColor(_backgroundColor ? _backgroundColor : KTColor::whiteColor());
        _graphicsContext->fillRect(rect);
    } else {
        // Transparent white and transparent black are the same premultiplied pixels.
        _graphicsContext->eraseRect(rect);
    }
    _graphicsContext->restoreState();
}

PlatformImageSurface* KTImage::_createFocusBitmap()
{
    moveToPicture();
    auto* bitmap = new PlatformImageSurface(pixelWidth(), pixelHeight(), _isOpaque ? 255 : 0);
    if (_private.imageRef) {
        PlatformGraphicsContext* backend = PlatformGraphicsContext::createForImageSurface(bitmap);
        if (backend) {
            backend->drawImageSurface(*_private.imageRef, 0, 0, _private.imageRef->getWidth(), _private.imageRef->getHeight(), 1);
            backend->release();
        }
    }
    return bitmap;
}

void KTImage::_adoptFocusBitmap(PlatformImageSurface* bitmap)
{
    if (!bitmap)
        return;
    dropPixels();
    // An opaque image's picture ignores alpha: what was cleared shows black.
    if (_isOpaque)
        bitmap->makeOpaque();
    _private.imageRef = bitmap;
}

//==============================================================================
// Resource numbers

int KTImage::getResourceId()
{
    if (cacheByNumber) {
        KTList* keys = cacheByNumber->getAllKeys();
        KTList* images = cacheByNumber->getAllObjects();
        for (int i = 0; i < images->getCount(); ++i)
            if (images->getObjectAtIndex(i) == this)
                return static_cast<KTNumber*>(keys->getObjectAtIndex(i))->getIntValue();
    }
    KTLog("KTImage::getResourceId(): %s was not loaded from a resource.", getObjectDescription()->getCString());
    return 0;
}

int KTImage::getPictResId()
{
    const int number = getResourceId();
    return number == 0 ? 0 : number + 1000;
}

int KTImage::getIconResId() { return 0; }
int KTImage::getCursorResId() { return 0; }

void KTImage::writeToFile(KTFilePath*, float) { KTNotImplemented("writeToFile", kSource); }

void* KTPixMapOfImage(KTImage*) { KTNotImplemented("KTPixMapOfImage", kSource); }
