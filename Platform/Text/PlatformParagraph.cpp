// PlatformParagraph: the stretch is kept as UTF-8 with maps between UTF-16
// units and UTF-8 bytes both ways; each of its paragraphs (Pango's: the text
// between two delimiters) has a PangoLayout of its own, made again only when
// its text or styles changed, and the lines of all of them, with their
// starts, ascents, descents and flush offsets, are kept in order so that each
// question finds its line by binary search.
#include "Platform/Text/PlatformParagraph.h"

#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Text/PlatformPangoFonts.h"
#include "Platform/Text/PlatformUtf8.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

struct Run {
    int32_t start;  // relative to the stretch
    PlatformTextStyle style;
};

struct LineInfo {
    int32_t start;      // UTF-16 unit, relative
    int32_t startByte;
    int32_t endByte;    // after the last character shown, before a line break
    int ascent;         // Pango units
    int descent;
    int xOffset;        // the flush offset
    int top;            // in the layout
    int baseline;       // in the layout
    PangoLayoutLine* line;
};

int32_t clampIndex(int64_t value, int32_t low, int32_t high)
{
    return int32_t(std::clamp<int64_t>(value, low, high));
}

PlatformTextAntialias antialiasOf(const PlatformTextStyle& style)
{
    switch (style.getRenderingOptions()) {
    case PlatformTextRenderingAntialiased: return PlatformTextAntialias::On;
    case PlatformTextRenderingAliased: return PlatformTextAntialias::Off;
    default: return PlatformTextAntialias::Default;
    }
}

guint16 colorComponent(float value)
{
    if (!(value > 0))
        return 0;
    return value >= 1 ? 65535 : guint16(std::lround(value * 65535.0f));
}


// A paragraph of the stretch in Pango's sense: the text up to and with its
// delimiter ("\n", "\r", "\r\n" or U+2029), or the rest after the last one.
// Pango breaks lines inside a paragraph only, so each block has a layout of
// its own, made again only when its text, its styles or the line geometry
// changed; an edit lays out the blocks it touched.
struct ParagraphBlock {
    int32_t start = 0;          // UTF-16 unit, relative to the stretch
    int32_t length = 0;         // units, with the delimiter
    int32_t startByte = 0;
    int32_t contentBytes = 0;   // without the delimiter: the text Pango gets
    PangoLayout* layout = nullptr;
    std::vector<Run> runs;      // the styles it was laid out with, relative to its start
    PlatformTextStyle emptyStyle;  // the style of an empty line
    std::vector<LineInfo> lines;   // relative to the block: units, bytes and Pango units
    int height = 0;

    ParagraphBlock() = default;
    ParagraphBlock(const ParagraphBlock&) = delete;
    ParagraphBlock& operator=(const ParagraphBlock&) = delete;
    ParagraphBlock(ParagraphBlock&& other) noexcept { *this = std::move(other); }
    ParagraphBlock& operator=(ParagraphBlock&& other) noexcept
    {
        if (this != &other) {
            drop();
            start = other.start;
            length = other.length;
            startByte = other.startByte;
            contentBytes = other.contentBytes;
            layout = std::exchange(other.layout, nullptr);
            runs = std::move(other.runs);
            emptyStyle = other.emptyStyle;
            lines = std::move(other.lines);
            height = other.height;
        }
        return *this;
    }
    ~ParagraphBlock() { drop(); }
    void drop()
    {
        if (layout)
            g_object_unref(layout);
        layout = nullptr;
        lines.clear();
    }
};

bool sameParagraphRuns(const std::vector<Run>& a, const std::vector<Run>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t r = 0; r < a.size(); ++r)
        if (a[r].start != b[r].start || !a[r].style.isSameLook(b[r].style))
            return false;
    return true;
}

} // namespace

struct PlatformParagraph::Engine {
    std::vector<uint16_t> units;      // the stretch as given
    std::string utf8;
    std::vector<int32_t> byteOfUnit;  // length + 1 entries
    std::vector<int32_t> unitOfByte;  // bytes + 1 entries; a character's bytes map to its first unit
    int32_t offset = 0;
    int32_t length = 0;
    std::vector<Run> runs{Run{0, PlatformTextStyle()}};
    int32_t lineWidth = 0;
    double flushFactor = 0;
    std::vector<ParagraphBlock> blocks;
    std::vector<LineInfo> lines;      // every block's lines, relative to the stretch
    std::vector<std::size_t> blockOfLine;
    bool isDirty = true;
    // What every block's layout depends on besides its text and styles.
    bool geometryChanged = true;
    PlatformTextAntialias antialias = PlatformTextAntialias::Default;
    // The fonts measured so far.
    struct FontExtent {
        int family;
        int fontStyle;
        int32_t size;
        PlatformTextAntialias antialias;
        int ascent;
        int descent;
    };
    std::vector<FontExtent> fontExtents;

    void convert(const uint16_t* characters, int32_t count)
    {
        if (characters)
            units.assign(characters, characters + count);
        else
            units.assign(std::size_t(count), 0xFFFD);
        length = count;
        utf8.clear();
        utf8.reserve(std::size_t(length));
        byteOfUnit.assign(std::size_t(length) + 1, 0);
        unitOfByte.clear();
        unitOfByte.reserve(std::size_t(length) + 1);
        for (int32_t i = 0; i < length;) {
            const uint32_t unit = units[std::size_t(i)];
            uint32_t codePoint = unit;
            int units = 1;
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && this->units[std::size_t(i) + 1] >= 0xDC00
                && this->units[std::size_t(i) + 1] <= 0xDFFF) {
                codePoint = 0x10000 + ((unit - 0xD800) << 10) + (this->units[std::size_t(i) + 1] - 0xDC00);
                units = 2;
            } else if ((unit >= 0xD800 && unit <= 0xDFFF) || unit == 0) {
                // A lone surrogate is no character, and a NUL would end the
                // text for the shaper: both show as the replacement character.
                codePoint = 0xFFFD;
            }
            const int32_t firstByte = int32_t(utf8.size());
            Platform::appendUtf8(utf8, codePoint);
            for (int k = 0; k < units; ++k)
                byteOfUnit[std::size_t(i + k)] = firstByte;
            unitOfByte.resize(utf8.size(), i);
            i += units;
        }
        byteOfUnit[std::size_t(length)] = int32_t(utf8.size());
        unitOfByte.push_back(length);
    }

    // The blocks of the new text; those whose text lies wholly in the part
    // that the change left alone keep their layouts.
    void splitIntoBlocks(const std::vector<uint16_t>& old)
    {
        const std::size_t oldLength = old.size();
        const std::size_t newLength = units.size();
        std::size_t prefix = 0;
        const std::size_t shorter = std::min(oldLength, newLength);
        while (prefix < shorter && old[prefix] == units[prefix])
            ++prefix;
        std::size_t suffix = 0;
        while (suffix < shorter - prefix && old[oldLength - 1 - suffix] == units[newLength - 1 - suffix])
            ++suffix;
        const int32_t shift = int32_t(newLength) - int32_t(oldLength);

        std::vector<ParagraphBlock> made;
        made.reserve(blocks.size() + 1);
        std::size_t nextOld = 0;
        int32_t start = 0;
        while (true) {
            int32_t end = start;
            int32_t delimiter = 0;
            while (end < length && delimiter == 0) {
                const uint16_t unit = units[std::size_t(end)];
                ++end;
                if (unit == '\r' && end < length && units[std::size_t(end)] == '\n') {
                    ++end;
                    delimiter = 2;
                } else if (unit == '\n' || unit == '\r' || unit == 0x2029) {
                    delimiter = 1;
                }
            }
            ParagraphBlock block;
            block.start = start;
            block.length = end - start;
            block.startByte = byteOfUnit[std::size_t(start)];
            block.contentBytes = byteOfUnit[std::size_t(end - delimiter)] - block.startByte;
            // An unchanged block: its units are the same units at the same
            // place (before the change) or moved by the change's length (after it).
            const bool before = std::size_t(end) <= prefix;
            const bool after = std::size_t(start) >= newLength - suffix && end - start > 0;
            if (before || after) {
                const int32_t oldStart = before ? start : start - shift;
                while (nextOld < blocks.size() && blocks[nextOld].start < oldStart)
                    ++nextOld;
                if (nextOld < blocks.size() && blocks[nextOld].start == oldStart && blocks[nextOld].length == block.length) {
                    ParagraphBlock& kept = blocks[nextOld];
                    block.layout = std::exchange(kept.layout, nullptr);
                    block.runs = std::move(kept.runs);
                    block.emptyStyle = kept.emptyStyle;
                    block.lines = std::move(kept.lines);
                    block.height = kept.height;
                }
            }
            made.push_back(std::move(block));
            if (end >= length)
                break;
            start = end;
        }
        // After a last delimiter the text ends in an empty paragraph.
        if (made.back().length > 0 && made.back().start + made.back().length == length && length > 0) {
            const uint16_t last = units[std::size_t(length) - 1];
            if (last == '\n' || last == '\r' || last == 0x2029) {
                ParagraphBlock empty;
                empty.start = length;
                empty.startByte = int32_t(utf8.size());
                made.push_back(std::move(empty));
            }
        }
        blocks = std::move(made);
    }

    PangoFontDescription* describe(const PlatformTextStyle& style) const
    {
        return PlatformCreateFontDescription(style.getFamily(), style.getFontStyle(), style.getSize() / 65536.0);
    }

    void layOut(ParagraphBlock& block, std::vector<Run>&& blockRuns, const PlatformTextStyle& emptyStyle)
    {
        block.drop();
        block.runs = std::move(blockRuns);
        block.emptyStyle = emptyStyle;
        PangoLayout* layout = pango_layout_new(PlatformGetPangoContext(antialias));
        block.layout = layout;
        const char* text = utf8.data() + block.startByte;
        pango_layout_set_text(layout, text, block.contentBytes);
        PangoAttrList* attributes = pango_attr_list_new();
        for (std::size_t r = 0; r < block.runs.size(); ++r) {
            const int32_t start = block.runs[r].start;
            const int32_t end = r + 1 < block.runs.size() ? block.runs[r + 1].start : block.length;
            const guint startByte = guint(byteOfUnit[std::size_t(block.start + start)] - block.startByte);
            const guint endByte = guint(std::min(byteOfUnit[std::size_t(block.start + end)] - block.startByte, block.contentBytes));
            if (endByte <= startByte)
                continue;
            const PlatformTextStyle& style = block.runs[r].style;
            PangoFontDescription* description = describe(style);
            PangoAttribute* font = pango_attr_font_desc_new(description);
            pango_font_description_free(description);
            PangoAttribute* color = pango_attr_foreground_new(colorComponent(style.getRed()), colorComponent(style.getGreen()),
                colorComponent(style.getBlue()));
            // Pango reads an alpha of 0 as "none given"; the faintest it draws is 1.
            PangoAttribute* alpha = pango_attr_foreground_alpha_new(std::max<guint16>(1, colorComponent(style.getAlpha())));
            for (PangoAttribute* attribute : {font, color, alpha}) {
                attribute->start_index = startByte;
                attribute->end_index = endByte;
                pango_attr_list_insert(attributes, attribute);
            }
        }
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
        // An empty line takes its height from the style at its place.
        PangoFontDescription* description = describe(emptyStyle);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        pango_layout_set_width(layout, std::max(1, lineWidth / 64));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_auto_dir(layout, FALSE);
        pango_layout_set_alignment(layout, flushFactor >= 0.75 ? PANGO_ALIGN_RIGHT
                : flushFactor >= 0.25 ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);

        PangoLayoutIter* iterator = pango_layout_get_iter(layout);
        do {
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iterator);
            PangoRectangle inLayout;
            pango_layout_iter_get_line_extents(iterator, nullptr, &inLayout);
            PangoRectangle inLine;
            pango_layout_line_get_extents(line, nullptr, &inLine);
            const int baseline = pango_layout_iter_get_baseline(iterator);
            LineInfo info;
            info.startByte = line->start_index;
            info.endByte = line->start_index + line->length;
            info.start = unitOfByte[std::size_t(block.startByte + std::clamp<int>(line->start_index, 0, block.contentBytes))]
                - block.start;
            info.ascent = baseline - inLayout.y;
            info.descent = inLayout.y + inLayout.height - baseline;
            info.xOffset = inLayout.x - inLine.x;
            info.top = inLayout.y;
            info.baseline = baseline;
            info.line = line;
            block.lines.push_back(info);
            block.height = inLayout.y + inLayout.height;
        } while (pango_layout_iter_next_line(iterator));
        pango_layout_iter_free(iterator);
        takeLineHeightsFromOwnFonts(block);
    }

    // The ascent and descent (Pango units) of the font a style names, as the
    // font registry measures it, not of the faces that stand in for it.
    std::pair<int, int> ownFontExtent(const PlatformTextStyle& style)
    {
        for (const FontExtent& known : fontExtents)
            if (known.family == style.getFamily() && known.fontStyle == style.getFontStyle() && known.size == style.getSize()
                && known.antialias == antialias)
                return {known.ascent, known.descent};
        FontExtent made{style.getFamily(), style.getFontStyle(), style.getSize(), antialias, 0, 0};
        PangoFontDescription* description = describe(style);
        if (PangoFont* font = pango_context_load_font(PlatformGetPangoContext(antialias), description)) {
            PangoFontMetrics* metrics = pango_font_get_metrics(font, nullptr);
            made.ascent = pango_font_metrics_get_ascent(metrics);
            made.descent = pango_font_metrics_get_descent(metrics);
            pango_font_metrics_unref(metrics);
            g_object_unref(font);
        }
        pango_font_description_free(description);
        fontExtents.push_back(made);
        return {made.ascent, made.descent};
    }

    // Pango sizes a line by every face it draws with, so that a line whose
    // letters need a fallback face (CJK in a Latin font) would stand taller
    // and sit lower than its neighbour in the same font. A line takes the
    // tallest of the fonts its styles name instead: every line of a font has
    // the font's ascent and descent and its baseline in the same place,
    // whatever faces its letters are drawn in; the lines are stacked by them.
    void takeLineHeightsFromOwnFonts(ParagraphBlock& block)
    {
        int top = 0;
        for (std::size_t i = 0; i < block.lines.size(); ++i) {
            LineInfo& line = block.lines[i];
            const int32_t end = i + 1 < block.lines.size() ? block.lines[i + 1].start : block.length;
            int ascent = 0;
            int descent = 0;
            bool found = false;
            for (std::size_t r = 0; r < block.runs.size(); ++r) {
                const int32_t runStart = block.runs[r].start;
                const int32_t runEnd = r + 1 < block.runs.size() ? block.runs[r + 1].start : block.length;
                if (runStart >= end || runEnd <= line.start)
                    continue;
                const auto [runAscent, runDescent] = ownFontExtent(block.runs[r].style);
                ascent = std::max(ascent, runAscent);
                descent = std::max(descent, runDescent);
                found = true;
            }
            // An empty line is measured by the style at its place, as Pango
            // measures it.
            if (!found)
                std::tie(ascent, descent) = ownFontExtent(block.emptyStyle);
            if (ascent + descent <= 0) {
                ascent = line.ascent;
                descent = line.descent;
            }
            line.top = top;
            line.ascent = ascent;
            line.descent = descent;
            line.baseline = top + ascent;
            top += ascent + descent;
        }
        if (!block.lines.empty())
            block.height = block.lines.back().top + block.lines.back().ascent + block.lines.back().descent;
    }

    void ensureLayout()
    {
        if (!isDirty)
            return;
        const PlatformTextAntialias wanted = antialiasOf(runs.front().style);
        if (geometryChanged || wanted != antialias) {
            for (ParagraphBlock& block : blocks)
                block.drop();
            antialias = wanted;
            geometryChanged = false;
        }
        lines.clear();
        blockOfLine.clear();
        int top = 0;
        std::size_t run = 0;
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            ParagraphBlock& block = blocks[b];
            // The runs that reach into the block, relative to its start.
            while (run + 1 < runs.size() && runs[run + 1].start <= block.start)
                ++run;
            std::vector<Run> blockRuns;
            for (std::size_t r = run; r < runs.size() && (r == run || runs[r].start < block.start + block.length); ++r)
                blockRuns.push_back(Run{std::max(0, runs[r].start - block.start), runs[r].style});
            const PlatformTextStyle& emptyStyle = block.start < length ? runs[run].style : runs.front().style;
            if (!block.layout || !sameParagraphRuns(blockRuns, block.runs) || !emptyStyle.isSameLook(block.emptyStyle))
                layOut(block, std::move(blockRuns), emptyStyle);
            for (const LineInfo& line : block.lines) {
                LineInfo moved = line;
                moved.start += block.start;
                moved.startByte += block.startByte;
                moved.endByte += block.startByte;
                moved.top += top;
                moved.baseline += top;
                lines.push_back(moved);
                blockOfLine.push_back(b);
            }
            top += block.height;
        }
        isDirty = false;
    }

    // The first byte of a line's block: Pango counts a line's bytes from there.
    int32_t blockByteOfLine(std::size_t index) const { return blocks[blockOfLine[index]].startByte; }

    // The line that holds a relative offset (the last line for the end).
    std::size_t lineIndexOf(int32_t relative)
    {
        ensureLayout();
        auto after = std::upper_bound(lines.begin(), lines.end(), relative,
            [](int32_t value, const LineInfo& line) { return value < line.start; });
        return after == lines.begin() ? 0 : std::size_t(after - lines.begin() - 1);
    }

    int32_t lineEnd(std::size_t index) const { return index + 1 < lines.size() ? lines[index + 1].start : length; }

    void setRunStyle(const PlatformTextStyle& style, int32_t start, int32_t end)
    {
        // The style at end continues after the new run.
        std::size_t atEnd = 0;
        for (std::size_t r = 0; r < runs.size(); ++r)
            if (runs[r].start <= end)
                atEnd = r;
        const Run following{end, runs[atEnd].style};
        std::vector<Run> changed;
        changed.reserve(runs.size() + 2);
        for (const Run& run : runs)
            if (run.start < start)
                changed.push_back(run);
        changed.push_back(Run{start, style});
        if (end < length)
            changed.push_back(following);
        for (const Run& run : runs)
            if (run.start > end)
                changed.push_back(run);
        // Neighbours of the same look are one run.
        std::vector<Run> merged;
        for (const Run& run : changed) {
            if (!merged.empty() && merged.back().start == run.start)
                merged.back() = run;
            else if (!merged.empty() && merged.back().style.isSameLook(run.style))
                continue;
            else
                merged.push_back(run);
        }
        merged.front().start = 0;
        bool same = merged.size() == runs.size();
        for (std::size_t r = 0; same && r < runs.size(); ++r)
            same = merged[r].start == runs[r].start && merged[r].style.isSameLook(runs[r].style);
        if (!same) {
            runs = std::move(merged);
            isDirty = true;
        }
    }
};

PlatformParagraph::PlatformParagraph() : _engine(std::make_unique<Engine>()) {}

PlatformParagraph::~PlatformParagraph() = default;

void PlatformParagraph::setText(const uint16_t* characters, int32_t offset, int32_t length, int32_t totalLength)
{
    Engine& e = *_engine;
    totalLength = std::max(0, totalLength);
    e.offset = clampIndex(offset, 0, totalLength);
    const std::vector<uint16_t> old = std::move(e.units);
    e.convert(characters ? characters + e.offset : nullptr, clampIndex(length, 0, totalLength - e.offset));
    e.splitIntoBlocks(old);
    e.isDirty = true;
}

void PlatformParagraph::setRunStyle(const PlatformTextStyle& style, int32_t offset, int32_t length)
{
    Engine& e = *_engine;
    const int32_t start = clampIndex(int64_t(offset) - e.offset, 0, e.length);
    const int32_t end = length == kToTextEnd ? e.length : clampIndex(int64_t(start) + std::max(0, length), start, e.length);
    if (e.length == 0) {
        // An empty stretch keeps one run: the style its empty lines take.
        if (!e.runs.front().style.isSameLook(style) || e.runs.size() != 1) {
            e.runs.assign(1, Run{0, style});
            e.isDirty = true;
        }
        return;
    }
    if (end > start)
        e.setRunStyle(style, start, end);
}

void PlatformParagraph::setLineWidth(int32_t fixedWidth)
{
    if (fixedWidth == _engine->lineWidth)
        return;
    _engine->lineWidth = fixedWidth;
    _engine->geometryChanged = true;
    _engine->isDirty = true;
}

void PlatformParagraph::setFlushFactor(double factor)
{
    if (factor == _engine->flushFactor)
        return;
    _engine->flushFactor = factor;
    _engine->geometryChanged = true;
    _engine->isDirty = true;
}

void PlatformParagraph::clearSoftLineBreaks(int32_t, int32_t) { _engine->isDirty = true; }

int PlatformParagraph::breakLine(int32_t start, int32_t fixedWidth, int32_t* end)
{
    Engine& e = *_engine;
    setLineWidth(fixedWidth);
    const int32_t relative = clampIndex(int64_t(start) - e.offset, 0, e.length);
    int32_t lineEnd = e.length;
    if (relative < e.length) {
        lineEnd = e.lineEnd(e.lineIndexOf(relative));
        // A line that would take nothing takes one character: no text is dropped.
        if (lineEnd <= relative)
            lineEnd = relative + 1;
    }
    if (end)
        *end = e.offset + lineEnd;
    return 0;
}

void PlatformParagraph::getLineAscentDescent(int32_t offset, int32_t* fixedAscent, int32_t* fixedDescent)
{
    Engine& e = *_engine;
    const std::size_t index = e.lineIndexOf(clampIndex(int64_t(offset) - e.offset, 0, e.length));
    const int ascent = e.lines.empty() ? 0 : e.lines[index].ascent;
    const int descent = e.lines.empty() ? 0 : e.lines[index].descent;
    if (fixedAscent)
        *fixedAscent = ascent * 64;
    if (fixedDescent)
        *fixedDescent = descent * 64;
}

PlatformTextRect PlatformParagraph::getGlyphBounds(int32_t fixedX, int32_t fixedY, int32_t offset, int32_t length)
{
    Engine& e = *_engine;
    const int32_t start = clampIndex(int64_t(offset) - e.offset, 0, e.length);
    const int32_t end = clampIndex(int64_t(start) + std::max(0, length), start, e.length);
    const double originX = fixedX / 65536.0;
    const double originY = fixedY / 65536.0;
    const std::size_t first = e.lineIndexOf(start);
    if (e.lines.empty())
        return PlatformTextRect{originX, originY, 0, 0};
    const LineInfo& firstLine = e.lines[first];
    auto lineTop = [&](const LineInfo& line) {
        return originY + (line.top - firstLine.top - firstLine.ascent) / double(PANGO_SCALE);
    };
    const int startByte = e.byteOfUnit[std::size_t(start)];
    const int endByte = e.byteOfUnit[std::size_t(end)];
    bool found = false;
    double left = 0, right = 0, top = 0, bottom = 0;
    for (std::size_t index = first; index < e.lines.size(); ++index) {
        const LineInfo& line = e.lines[index];
        if (index > first && line.start >= end)
            break;
        // Pango stretches a range that reaches past a line to the layout's
        // edge; the range is cut to the line first.
        const int from = std::max(startByte, line.startByte);
        const int to = std::min(endByte, line.endByte);
        if (to <= from)
            continue;
        int* ranges = nullptr;
        int count = 0;
        const int32_t blockByte = e.blockByteOfLine(index);
        pango_layout_line_get_x_ranges(line.line, from - blockByte, to - blockByte, &ranges, &count);
        const double y0 = lineTop(line);
        const double y1 = y0 + (line.ascent + line.descent) / double(PANGO_SCALE);
        for (int k = 0; k < count; ++k) {
            const double x0 = originX + ranges[2 * k] / double(PANGO_SCALE);
            const double x1 = originX + ranges[2 * k + 1] / double(PANGO_SCALE);
            if (x1 <= x0)
                continue;
            if (!found) {
                left = x0; right = x1; top = y0; bottom = y1;
                found = true;
            } else {
                left = std::min(left, x0); right = std::max(right, x1);
                top = std::min(top, y0); bottom = std::max(bottom, y1);
            }
        }
        g_free(ranges);
    }
    if (found)
        return PlatformTextRect{left, top, right - left, bottom - top};
    // No glyphs: the place of the offset, without width.
    int x = 0;
    pango_layout_line_index_to_x(firstLine.line, std::clamp(startByte, firstLine.startByte, firstLine.endByte) - e.blockByteOfLine(first),
        FALSE, &x);
    return PlatformTextRect{originX + (x + firstLine.xOffset) / double(PANGO_SCALE), lineTop(firstLine), 0,
        (firstLine.ascent + firstLine.descent) / double(PANGO_SCALE)};
}

int PlatformParagraph::positionToOffset(int32_t lineStart, int32_t fixedX, int32_t, int32_t* offset, bool* leading)
{
    Engine& e = *_engine;
    const std::size_t index = e.lineIndexOf(clampIndex(int64_t(lineStart) - e.offset, 0, e.length));
    int32_t result = 0;
    bool isLeading = true;
    if (!e.lines.empty()) {
        const LineInfo& line = e.lines[index];
        const int32_t blockByte = e.blockByteOfLine(index);
        int byte = line.startByte - blockByte;
        int trailing = 0;
        pango_layout_line_x_to_index(line.line, fixedX / 64 - line.xOffset, &byte, &trailing);
        byte = std::clamp(byte + blockByte, line.startByte, line.endByte);
        for (int k = 0; k < trailing && byte < line.endByte; ++k)
            byte = int(g_utf8_next_char(e.utf8.data() + byte) - e.utf8.data());
        byte = std::min(byte, line.endByte);
        result = std::clamp(e.unitOfByte[std::size_t(byte)], line.start, std::max(line.start, e.lineEnd(index)));
        isLeading = trailing == 0;
    }
    if (offset)
        *offset = e.offset + result;
    if (leading)
        *leading = isLeading;
    return 0;
}

void PlatformParagraph::drawLine(PlatformGraphicsContext* context, int32_t offset, int32_t length, double x, double baselineY)
{
    Engine& e = *_engine;
    cairo_t* cairo = context ? context->getCairoContext() : nullptr;
    if (!cairo || !std::isfinite(x) || !std::isfinite(baselineY))
        return;
    const int32_t start = clampIndex(int64_t(offset) - e.offset, 0, e.length);
    const int32_t end = clampIndex(int64_t(start) + std::max(0, length), start, e.length);
    const std::size_t first = e.lineIndexOf(start);
    if (e.lines.empty())
        return;
    for (std::size_t index = first; index < e.lines.size(); ++index) {
        const LineInfo& line = e.lines[index];
        if (index > first && line.start >= end)
            break;
        cairo_save(cairo);
        cairo_move_to(cairo, x + line.xOffset / double(PANGO_SCALE),
            baselineY + (line.baseline - e.lines[first].baseline) / double(PANGO_SCALE));
        pango_cairo_show_layout_line(cairo, line.line);
        cairo_restore(cairo);
    }
}
