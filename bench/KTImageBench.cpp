// Images: compositing a 256 × 256 RGBA image into an offscreen bitmap 10^4
// times, and decoding 4096 × 4096 images, BBF by the framework and PNG both
// through the framework and through gdk-pixbuf used directly (the difference
// is the framework's copy into its straight pixel store).
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "Platform/Graphics/PlatformImageDecoder.h"

#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <vector>

namespace {

// Generated pixel ramps feed both the compositing and the decoding benchmarks. The encoded inputs
// are built in memory on first use and kept in statics, so no file is read and encoding stays
// outside the timed loops. Both PNG benchmarks share one encoded buffer, which is what makes their
// times comparable. Each decode starts from a fresh image, result or loader and lets it go within
// the iteration.
constexpr int kLarge = 4096;

void startUp()
{
    static bool started = (KTFoundationStartUp(), true);
    (void)started;
}

std::vector<uint8_t> rampPixels(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Four bytes per pixel, rows without padding: at width 256 the pixel x = 2, y = 1
            // starts at (256 + 2) * 4 = 1032. The casts to size_t keep the product out of int.
            uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // The cast keeps the low eight bits, so the ramp starts again every 256 pixels.
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
            // Alpha stays within 128 to 255: x + y = 127 gives 255, and 128 drops back to 128. No
            // pixel is fully transparent.
            p[3] = uint8_t(128 + (x + y) % 128);
        }
    return pixels;
}

void BM_CompositeRgba256(benchmark::State& state)
{
    startUp();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    const std::vector<uint8_t> pixels = rampPixels(256, 256);
    KTImage* source = KTImage::createWithRGBAValuesAndSize(pixels.data(), KTMakeSize(256, 256));
    KTImage* target = KTImage::createOffscreenBitmapWithSizeForRootView(KTMakeSize(256, 256), nullptr);
    // compositeAtPoint names no destination, so the target has to hold the focus for the whole
    // loop.
    target->lockFocus();
    for (auto _ : state)
        source->compositeAtPoint(KTMakePoint(0, 0), 2);
    target->unlockFocus();
    pool->release();
}
// A fixed count replaces the library's own choice of how many iterations to run.
BENCHMARK(BM_CompositeRgba256)->Iterations(10000)->Unit(benchmark::kMicrosecond);

std::vector<uint8_t> bbfFile()
{
    // Eight header bytes, then the raw pixels. Width and height are stored high byte first: 4096
    // becomes 16, 0. The whole buffer is 8 + 4096 * 4096 * 4 = 67,108,872 bytes.
    std::vector<uint8_t> bytes = {0, 0, 0, 4, uint8_t(kLarge >> 8), uint8_t(kLarge), uint8_t(kLarge >> 8), uint8_t(kLarge)};
    const std::vector<uint8_t> pixels = rampPixels(kLarge, kLarge);
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

void BM_DecodeBbf4096(benchmark::State& state)
{
    startUp();
    static const std::vector<uint8_t> file = bbfFile();
    for (auto _ : state) {
        KTImage* image = KTNewObject<KTImage>();
        image->intiWithBBFBytes(file.data(), int64_t(file.size()));
        benchmark::DoNotOptimize(image);
        image->release();
    }
}
BENCHMARK(BM_DecodeBbf4096)->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& pngFile()
{
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> pixels = rampPixels(kLarge, kLarge);
        // The pixbuf borrows the pixels and has no destroy callback, so the vector must outlive
        // it; it does, as the pixbuf is unreferenced before the lambda returns.
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, kLarge, kLarge, kLarge * 4, nullptr, nullptr);
        gchar* buffer = nullptr;
        gsize length = 0;
        gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", nullptr, "compression", "1", nullptr);
        // Copied out before g_free, because the encoder's buffer belongs to the caller and goes
        // with that call.
        std::vector<uint8_t> bytes(buffer, buffer + length);
        g_free(buffer);
        g_object_unref(pixbuf);
        return bytes;
    }();
    return file;
}

void BM_DecodePng4096(benchmark::State& state)
{
    startUp();
    const std::vector<uint8_t>& file = pngFile();
    for (auto _ : state) {
        // Declared inside the loop so that no iteration can reuse the pixel storage of the one
        // before.
        PlatformDecodedImage decoded;
        PlatformDecodeImage(file.data(), file.size(), PlatformImageFormat::Png, decoded);
        benchmark::DoNotOptimize(decoded.rgba.data());
    }
}
BENCHMARK(BM_DecodePng4096)->Unit(benchmark::kMillisecond);

void BM_DecodePng4096GdkPixbufDirectly(benchmark::State& state)
{
    const std::vector<uint8_t>& file = pngFile();
    for (auto _ : state) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
        gdk_pixbuf_loader_write(loader, file.data(), file.size(), nullptr);
        // The loader must be closed before its last reference goes, and closing also finishes the
        // decode.
        gdk_pixbuf_loader_close(loader, nullptr);
        // The loader owns this pixbuf, so it's looked at before the unref and not released
        // separately.
        benchmark::DoNotOptimize(gdk_pixbuf_loader_get_pixbuf(loader));
        g_object_unref(loader);
    }
}
BENCHMARK(BM_DecodePng4096GdkPixbufDirectly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
