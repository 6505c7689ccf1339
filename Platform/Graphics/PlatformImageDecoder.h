// Decoding the bytes of an image file into straight (not premultiplied) red,
// green, blue and alpha pixels, over gdk-pixbuf. Only the five formats the
// framework hands to the platform are decoded, each by its own decoder: bytes
// of any other format (an icon, a Targa file) never reach a decoder, even
// though the library could read them.
//
//     PlatformDecodedImage image;
//     if (PlatformDecodeImage(bytes, length, PlatformImageFormat::Png, image))
//         use(image.width, image.height, image.rgba.data());
//
// Threads: any thread; nothing is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class PlatformImageFormat { Png, Jpeg, Tiff, Gif, Bmp };

struct PlatformDecodedImage {
    int width = 0;
    int height = 0;
    // Rows from the top, width × 4 bytes each, no padding.
    std::vector<uint8_t> rgba;
};

// False for bytes that the format's decoder does not take as a whole image.
bool PlatformDecodeImage(const void* bytes, size_t length, PlatformImageFormat format, PlatformDecodedImage& image);
// Every image the file holds, in order: the frames of an animated GIF, else
// the one image. Empty when the bytes do not decode.
std::vector<PlatformDecodedImage> PlatformDecodeImageFrames(const void* bytes, size_t length, PlatformImageFormat format);
