// KTImage: the framework's bitmap image. Named artwork (the current
// appearance's first, then the application's resource folders), numbered
// pictures, image files (BBF and the formats the platform decodes), offscreen
// bitmaps that views draw into, copies of what a window shows, and images
// built from RGBA bytes all go through it.
//
//     KTImage* play = KTImage::createWithResourceNamed(KTSTR("Play"));    // cached, nil when missing
//     play->compositeAtPoint(KTMakePoint(10, 10), 3);                      // half opacity
//
//     KTRef<KTImage> buffer = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
//     buffer->initOffscreenBitmapWithSize(KTMakeSize(64, 32));             // transparent
//     buffer->lockFocus();
//     KTGraphicsContext::getCurrentContext()->fillRect(KTMakeRect(0, 0, 8, 8));
//     buffer->unlockFocus();                                               // the drawing is the picture now
//
// An image is held either as its picture (premultiplied pixels ready to be
// drawn) or as its pixel store (straight red, green, blue, alpha, rows from
// the top): pixel access moves it to the store, drawing and focusing back to
// the picture. Decoded files and BBF data start as the store, so the bytes
// they hold are read back exactly; each move converts once.
//
// Failures of loading raise "KTResourceException"; the create operations and
// the caches catch it and answer nil. Offscreen sizes outside 1 × 1 to
// 10000 × 5000 raise it too: those sizes come from windows the user resizes,
// and the drawing pass recovers from an exception.
//
// Threads: made, drawn and cached on the main thread. An offscreen image may
// be focused and drawn on another thread (its context then stays off the
// focus stack); the caches take no lock.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"

#include <cstdint>

class KTCoder;
class KTColor;
class KTData;
class KTFilePath;
class KTGraphicsContext;
class KTRootView;
class KTString;
class PlatformImageSurface;

// How compositeRectAtPoint blends: 3 draws at half opacity, every other mode
// (1 and 2 in use) at full opacity; the image's alpha blends in every mode.
using KTCompositeMode = int;

struct KTImagePrivate {
    // The picture: premultiplied pixels, owned.
    PlatformImageSurface* imageRef = nullptr;
    // The pixel store: width × height × 4 straight RGBA bytes, owned (KTMalloc).
    uint8_t* pixels = nullptr;
};

class KTImage : public KTObject {
    KT_DECLARE_CLASS(KTImage)
public:
    KTImage();
    ~KTImage() override;
    KTString* getObjectDescription() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    // Loads the image of the decoded name.
    void awakeAfterUsingCoder(KTCoder* coder) override;
    bool _isDirectCodingEnabled() override { return true; }
    void _initWithCoderDirectly(KTCoder* coder) override;
    void _encodeWithCoderDirectly(KTCoder* coder) override;

    // Live images in the process.
    static int getInstanceCount();

    //==============================================================================
    // Images by number and by name (cached for the life of the process)

    // The cached image of a number: eleven numbers stand for named artwork
    // ("ZoomIn" ... "InfoPanelBackground"), the others and any name not found
    // load the picture file named number + 1000. Nil (after the log line
    // "Cannot load resource with id %i") when nothing loads; an empty image is
    // answered but not cached. The colour, when given, makes the picture's own
    // pixels its mask; the one-argument form chooses it from the number.
    static KTImage* imageWithResourceId(int number, KTColor* color);
    static KTImage* imageWithResourceId(int number);
    static KTImage* createWithResourceId(int number);
    // The current appearance's image of the name, else the resource folders'.
    static KTImage* createWithResourceNamed(KTString* name);
    static KTImage* _createWithResourceNamed(KTString* name);
    // Releases both caches.
    static void clearResourceCache();

    //==============================================================================
    // Initialisation (of a new image) and creation (autoreleased)

    // Raises "KTResourceException" with "Resource named %@ not found" or
    // "Resource named %@ cannot be loaded".
    void initWithResourceNamed(KTString* name);
    // The picture file named number + 1000 among the readable image types.
    void initWithResourceId(int number, KTColor* color);
    void initWithContentsOfFile(KTFilePath* path);
    static KTImage* createWithContentsOfFile(KTFilePath* path);
    // The framework's own bitmap format; raises on a size of 0 and on data
    // shorter than the header announces.
    void intiWithBBFData(KTData* data);
    void intiWithBBFBytes(const uint8_t* bytes, int64_t length);
    // A blank offscreen bitmap: transparent with alpha, else opaque white.
    // The depth is accepted and not used.
    void initOffscreenBitmapWithSizeAndColorDepth(_KTSize size, int depth, bool withAlpha);
    void initOffscreenBitmapWithSizeAndColorDepth(_KTSize size, int depth, bool withAlpha, KTColor* color);
    void initOffscreenBitmapWithSize(_KTSize size);
    static KTImage* createOffscreenBitmapWithSize(_KTSize size);
    // The opaque white double buffer of a window; the root view is not used.
    void initOffscreenBitmapWithSizeForRootView(_KTSize size, KTRootView* rootView);
    static KTImage* createOffscreenBitmapWithSizeForRootView(_KTSize size, KTRootView* rootView);
    // A copy of width × height × 4 bytes laid out as the pixel store.
    void initWithRGBAValuesAndSize(const uint8_t* rgba, _KTSize size);
    static KTImage* createWithRGBAValuesAndSize(const uint8_t* rgba, _KTSize size);
    // Adopts the picture (and store) of the record.
    void initWithPrivate(KTImagePrivate picture);
    // What the current context's target shows under the rectangle (in the
    // context's current coordinates).
    void initWithFocusedViewRect(_KTRect rect);
    // This image for depths -1, -2 (the screen's, 32 here) and 32; else a copy.
    KTImage* createImageWithColorDepth(int depth);

    //==============================================================================
    // Flags and geometry

    bool isOffscreenBitmap() const { return _isOffscreen; }
    bool isOpaque() const { return _isOpaque; }
    void setIsOpaque(bool opaque) { _isOpaque = opaque; }
    _KTSize getSize() const { return KTMakeSize(_width, _height); }
    _KTRect getBounds() const { return KTMakeRect(0, 0, _width, _height); }
    // 0 × 0 when drawn at the natural size.
    _KTSize getScaledSize() const { return KTMakeSize(_scaledWidth, _scaledHeight); }
    void scaleToSize(_KTSize size);
    void scaleToOriginalSize();
    // Shrinks to fit the size keeping the proportions; 0 × 0 when it fits.
    void scaleProportionallyToSize(_KTSize size);
    bool hitTest(_KTPoint point);
    int getBitsPerPixel() const { return 32; }
    KTColor* _getBackgroundColor() const { return _backgroundColor; }
    void _setBackgroundColor(KTColor* color);
    KTGraphicsContext* getGraphicsContext() const { return _graphicsContext; }
    KTString* getResourceName() const { return _resourceName; }
    void setResourceName(KTString* name);

    //==============================================================================
    // Drawing into the current graphics context

    void compositeRectAtPoint(_KTRect rect, _KTPoint point, KTCompositeMode mode);
    void compositeAtPoint(_KTPoint point, KTCompositeMode mode);
    void drawRectAtPoint(_KTRect rect, _KTPoint point);
    void drawAtPoint(_KTPoint point);
    // The part of the image (its pixels, top-left origin) stretched over the
    // target rectangle by repeating pixels, never blending them; composited
    // over at full opacity. The image's drawing scale is not used.
    void drawRectInRect(_KTRect rect, _KTRect target);

    //==============================================================================
    // Drawing into an offscreen image

    void lockFocus();
    void unlockFocus();
    // Fills the rectangle of a focused offscreen image with its background.
    void eraseRect(_KTRect rect);

    //==============================================================================
    // Pixels: column x, row y from the top; outside the image nothing is read
    // or written.

    void getRGBABytesAtPoint(int x, int y, uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha);
    void setRGBABytesAtPoint(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, int x, int y);

    //==============================================================================
    // Resource numbers

    // The number under which the image is cached, else 0 after a log line.
    int getResourceId();
    int getPictResId();
    // Linux has no icon or cursor resources: both answer 0.
    int getIconResId();
    int getCursorResId();

    // Never implemented: raise "KTNotImplementedException".
    void writeToFile(KTFilePath* path, float quality);

    //==============================================================================
    // For the graphics context of an image target

    // New pixels of the image's size, filled as the image is erased, with the
    // picture drawn in; the caller owns them.
    PlatformImageSurface* _createFocusBitmap();
    // The focused pixels become the picture (the image owns them now).
    void _adoptFocusBitmap(PlatformImageSurface* bitmap);
    // The record: picture or store, whichever the image holds now.
    const KTImagePrivate& _getPrivate() const { return _private; }

private:
    void initOffscreenBitmap(_KTSize size, bool withAlpha);
    void adoptStraightPixels(uint8_t* rgba, int width, int height);
    void moveToPicture();
    void moveToPixelStore();
    // The picture and the pixel store go; the image stays what it was (a
    // focused offscreen bitmap takes new pixels this way).
    void dropPixels();
    // The pixels go and the allocation statistics stop counting them: the
    // image is no longer an offscreen bitmap of its own.
    void dropPixelsAndTheirCount();
    // What the class's allocation statistics count for this image's pixels.
    void setCountedBytes(long long bytes);
    int pixelWidth() const;
    int pixelHeight() const;

    bool _isOffscreen = false;
    bool _isOpaque = false;
    float _width = 0;
    float _height = 0;
    float _scaledWidth = 0;
    float _scaledHeight = 0;
    KTColor* _backgroundColor = nullptr;
    KTGraphicsContext* _graphicsContext = nullptr;
    KTString* _resourceName = nullptr;
    KTImagePrivate _private;
    long long _countedBytes = 0;
};

KTObject* _KTNew_KTImage();

// Never implemented: raises "KTNotImplementedException".
void* KTPixMapOfImage(KTImage* image);
