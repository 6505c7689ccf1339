// PlatformParagraph: the text engine of the user interface. It is given a
// stretch of a UTF-16 text buffer, a style for every run of characters and a
// line width, breaks the stretch into lines, and answers for each line its
// end, its ascent and descent, the bounds of the glyphs of a range, the
// offset under a point and the drawing of the line at a baseline. Characters
// a run's font lacks are drawn in a fallback font.
//
//     PlatformParagraph paragraph;
//     paragraph.setText(characters, 0, length, length);
//     paragraph.setRunStyle(style, 0, PlatformParagraph::kToTextEnd);
//     paragraph.setLineWidth(400 << 16);
//     int32_t end;
//     for (int32_t start = 0; start < length; start = end)
//         paragraph.breakLine(start, 400 << 16, &end);
//
// Offsets count UTF-16 units of the whole buffer (the stretch starts at its
// offset, not at 0). Geometry crosses in 16.16 fixed point (points × 65536,
// truncated); one point is one pixel. The paragraph copies the characters it
// is given, so the buffer may change afterwards; it lays the text out again
// only after a change.
//
// Threads: main thread only, as the font registry it uses.
#pragma once

#include "Platform/Text/PlatformTextStyle.h"

#include <cstdint>
#include <memory>

class PlatformGraphicsContext;

struct PlatformTextRect {
    double x;
    double y;
    double width;
    double height;
};

class PlatformParagraph {
public:
    // A run length meaning "to the end of the stretch".
    static constexpr int32_t kToTextEnd = -1;

    PlatformParagraph();
    ~PlatformParagraph();
    PlatformParagraph(const PlatformParagraph&) = delete;
    PlatformParagraph& operator=(const PlatformParagraph&) = delete;

    //==============================================================================
    // What is laid out

    // The stretch (offset, length) of a buffer of totalLength units; a range
    // reaching outside the buffer is cut to it. Run styles of the old stretch
    // are kept by their place in it, the last one reaching the new end.
    void setText(const uint16_t* characters, int32_t offset, int32_t length, int32_t totalLength);
    // The style of the characters offset ... offset + length (kToTextEnd: to
    // the end of the stretch); the style is copied.
    void setRunStyle(const PlatformTextStyle& style, int32_t offset, int32_t length);
    void setLineWidth(int32_t fixedWidth);
    // 0 flush left, 0.5 centred, 1 flush right; other values are taken as the
    // nearest of the three.
    void setFlushFactor(double factor);
    // Drops the line breaks found so far.
    void clearSoftLineBreaks(int32_t offset, int32_t length);

    //==============================================================================
    // Lines

    // The end of the line that starts at start (the first character of the
    // next line, or the end of the stretch), for lines of fixedWidth. A line
    // always takes at least one character; a start at or past the end gives
    // the end. Answers 0.
    int breakLine(int32_t start, int32_t fixedWidth, int32_t* end);
    // The ascent and descent of the line that holds the offset, 16.16.
    void getLineAscentDescent(int32_t offset, int32_t* fixedAscent, int32_t* fixedDescent);
    // The rectangle (points) around the glyphs of the characters offset ...
    // offset + length when the line's origin (the left end of its baseline) is
    // at (fixedX, fixedY); the x includes the line's flush offset. A range
    // without glyphs (an empty range, a line break) gives a rectangle of width
    // 0 at the position of offset.
    PlatformTextRect getGlyphBounds(int32_t fixedX, int32_t fixedY, int32_t offset, int32_t length);
    // The offset a point lands on in the line that holds lineStart, the point
    // relative to the line's top-left corner (16.16). leading tells whether
    // the point fell on the leading edge of the glyph at the offset. Answers 0.
    int positionToOffset(int32_t lineStart, int32_t fixedX, int32_t fixedY, int32_t* offset, bool* leading);
    // Draws the lines that hold offset ... offset + length, the first one's
    // origin at (x, baselineY) in the context's current coordinates.
    void drawLine(PlatformGraphicsContext* context, int32_t offset, int32_t length, double x, double baselineY);

private:
    struct Engine;
    std::unique_ptr<Engine> _engine;
};
