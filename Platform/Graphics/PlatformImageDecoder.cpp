// Image decoding over gdk-pixbuf loaders chosen by format name.
#include "Platform/Graphics/PlatformImageDecoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <climits>
#include <cstring>

namespace {

const char* loaderName(PlatformImageFormat format)
{
    switch (format) {
    case PlatformImageFormat::Png:
        return "png";
    case PlatformImageFormat::Jpeg:
        return "jpeg";
    case PlatformImageFormat::Tiff:
        return "tiff";
    case PlatformImageFormat::Gif:
        return "gif";
    case PlatformImageFormat::Bmp:
        return "bmp";
    }
    return nullptr;
}

// Feeds the whole file to the format's own loader; the caller unrefs it.
GdkPixbufLoader* loadBytes(const void* bytes, size_t length, PlatformImageFormat format)
{
    if (!bytes || length == 0)
        return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(loaderName(format), nullptr);
    if (!loader)
        return nullptr;
    const bool written = gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(bytes), length, nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    if (!written || !closed) {
        g_object_unref(loader);
        return nullptr;
    }
    return loader;
}

bool copyPixbuf(GdkPixbuf* pixbuf, PlatformDecodedImage& image)
{
    if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        return false;
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4) || size_t(width) * size_t(height) > size_t(INT_MAX) / 4)
        return false;
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    image.width = width;
    image.height = height;
    image.rgba.resize(size_t(width) * size_t(height) * 4);
    uint8_t* out = image.rgba.data();
    for (int y = 0; y < height; ++y) {
        const guchar* in = pixels + size_t(y) * size_t(stride);
        if (channels == 4) {
            std::memcpy(out, in, size_t(width) * 4);
            out += size_t(width) * 4;
            continue;
        }
        for (int x = 0; x < width; ++x, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
    }
    return true;
}

} // namespace

bool PlatformDecodeImage(const void* bytes, size_t length, PlatformImageFormat format, PlatformDecodedImage& image)
{
    GdkPixbufLoader* loader = loadBytes(bytes, length, format);
    if (!loader)
        return false;
    const bool copied = copyPixbuf(gdk_pixbuf_loader_get_pixbuf(loader), image);
    g_object_unref(loader);
    return copied;
}

std::vector<PlatformDecodedImage> PlatformDecodeImageFrames(const void* bytes, size_t length, PlatformImageFormat format)
{
    std::vector<PlatformDecodedImage> frames;
    GdkPixbufLoader* loader = loadBytes(bytes, length, format);
    if (!loader)
        return frames;
    GdkPixbufAnimation* animation = gdk_pixbuf_loader_get_animation(loader);
    if (format == PlatformImageFormat::Gif && animation && !gdk_pixbuf_animation_is_static_image(animation)) {
        // Walks the frames by their own delays from a fixed start, so that
        // the answer does not depend on the clock. The library composes each
        // frame into one reused picture, so frames are told apart by time: a
        // delay of -1 marks the end of an animation that plays once,
        // and a looping one is done when its first frame comes round again.
        // A bound keeps a broken file finite.
        // The library walks an animation by GTimeVal only.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GTimeVal now{0, 0};
        GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(animation, &now);
        for (int n = 0; n < 4096; ++n) {
            PlatformDecodedImage image;
            if (!copyPixbuf(gdk_pixbuf_animation_iter_get_pixbuf(iter), image))
                break;
            const int delay = gdk_pixbuf_animation_iter_get_delay_time(iter);
            auto same = [&image](const PlatformDecodedImage& other) {
                return image.width == other.width && image.height == other.height && image.rgba == other.rgba;
            };
            // Past the end of a played-once animation the last frame stays,
            // without a delay.
            if (n > 0 && (same(frames.front()) || (delay < 0 && same(frames.back()))))
                break;
            frames.push_back(std::move(image));
            if (delay < 0)
                break;
            g_time_val_add(&now, glong(delay > 0 ? delay : 1) * 1000);
            gdk_pixbuf_animation_iter_advance(iter, &now);
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_unref(iter);
    } else {
        PlatformDecodedImage image;
        if (copyPixbuf(gdk_pixbuf_loader_get_pixbuf(loader), image))
            frames.push_back(std::move(image));
    }
    g_object_unref(loader);
    return frames;
}
