// PlatformTextStyle: the look of a run of characters as the paragraph engine
// takes it: a font family and style (PlatformFonts.h), a size in 16.16 fixed
// point, a colour and rendering options. Whoever owns a style changes it
// through the setters, each of which counts as one write to the engine.
//
//     PlatformTextStyle style;
//     style.setFont(PlatformFindFontFamily("Sans"), PlatformFontBold);
//     style.setSize(12 << 16);
//
// Threads: a plain value; one thread at a time.
#pragma once

#include <cstdint>

// Rendering options: 0 the engine's default, 2 antialiased, 4 without antialiasing.
enum : int {
    PlatformTextRenderingDefault = 0,
    PlatformTextRenderingAntialiased = 2,
    PlatformTextRenderingAliased = 4,
};

class PlatformTextStyle {
public:
    void setFont(int family, int fontStyle) { _family = family; _fontStyle = fontStyle; ++_writeCount; }
    void setSize(int32_t fixedSize) { _size = fixedSize; ++_writeCount; }
    void setColor(float red, float green, float blue, float alpha)
    {
        _red = red; _green = green; _blue = blue; _alpha = alpha;
        ++_writeCount;
    }
    void setRenderingOptions(int options) { _renderingOptions = options; ++_writeCount; }

    int getFamily() const { return _family; }
    int getFontStyle() const { return _fontStyle; }
    int32_t getSize() const { return _size; }
    float getRed() const { return _red; }
    float getGreen() const { return _green; }
    float getBlue() const { return _blue; }
    float getAlpha() const { return _alpha; }
    int getRenderingOptions() const { return _renderingOptions; }
    // How many setter calls reached the style.
    int getWriteCount() const { return _writeCount; }

    // The same look; the write counts take no part.
    bool isSameLook(const PlatformTextStyle& other) const
    {
        return _family == other._family && _fontStyle == other._fontStyle && _size == other._size && _red == other._red
            && _green == other._green && _blue == other._blue && _alpha == other._alpha
            && _renderingOptions == other._renderingOptions;
    }

private:
    int _family = 0;
    int _fontStyle = 0;
    int32_t _size = 12 << 16;  // the engine's default: 12 points
    float _red = 0;
    float _green = 0;
    float _blue = 0;
    float _alpha = 1;
    int _renderingOptions = PlatformTextRenderingDefault;
    int _writeCount = 0;
};
