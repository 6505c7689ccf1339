// What the image tests share: an application whose resource folder is the
// test's own, image files written by gdk-pixbuf from straight RGBA pixels,
// BBF bytes built by hand, and reading an image's pixels back.
#pragma once

#include "Application/KTApplicationTestSupport.h"
#include "Graphics/KTGraphicsTestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using Rgba = std::array<int, 4>;

inline Rgba pixelOf(KTImage* image, int x, int y)
{
    uint8_t r = 0, g = 0, b = 0, a = 0;
    image->getRGBABytesAtPoint(x, y, &r, &g, &b, &a);
    return Rgba{r, g, b, a};
}

inline void expectNear(const Rgba& actual, const Rgba& expected, int tolerance, const std::string& where)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[size_t(i)], expected[size_t(i)], tolerance) << where << " component " << i;
}

// Rows from the top, width × 4 bytes each.
inline std::vector<uint8_t> rgbaOf(int width, int height, const Rgba& fill)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (size_t c = 0; c < 4; ++c)
            pixels[i + c] = uint8_t(fill[c]);
    return pixels;
}

inline void setPixel(std::vector<uint8_t>& pixels, int width, int x, int y, const Rgba& value)
{
    for (size_t c = 0; c < 4; ++c)
        pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + c] = uint8_t(value[c]);
}

// Writes straight RGBA pixels as an image file of the gdk-pixbuf format
// ("png", "bmp", "tiff", "jpeg"); false when the library cannot.
inline bool writeImageFile(const std::string& path, const char* format, int width, int height, const std::vector<uint8_t>& rgba)
{
    const bool alpha = std::string(format) != "jpeg" && std::string(format) != "bmp";
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
    guchar* out = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                out[y * stride + x * channels + c] = rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)];
    const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), format, nullptr, nullptr);
    g_object_unref(pixbuf);
    return saved;
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A BBF file: 16-bit big-endian header length, width and height at 2, 4 and
// 6, pixels (blue, green, red, alpha; bottom row first) at header length + 4.
inline std::vector<uint8_t> bbfBytes(int headerLength, int width, int height, const std::vector<uint8_t>& storedPixels)
{
    std::vector<uint8_t> bytes(size_t(headerLength) + 4, 0);
    auto put = [&](size_t at, int value) {
        bytes[at] = uint8_t(value >> 8);
        bytes[at + 1] = uint8_t(value);
    };
    put(2, headerLength);
    put(4, width);
    put(6, height);
    bytes.insert(bytes.end(), storedPixels.begin(), storedPixels.end());
    return bytes;
}

inline std::string exceptionReason(KTException* exception)
{
    return exception && exception->getReason() ? exception->getReason()->getCString() : "(none)";
}

// The test's application with the folder "Resources" of its own; image caches
// emptied before and after.
class ImageResourcesTest : public testing::Test {
protected:
    void SetUp() override
    {
        KTImage::clearResourceCache();
        application->applicationDirectory = application.folder();
        std::filesystem::create_directories(resources());
    }
    void TearDown() override
    {
        KTGraphicsContext::rollbackToFocusIndex(0);
        KTImage::clearResourceCache();
    }
    std::string resources() const { return application.folder() + "/Resources"; }

    ApplicationScope application;
};
