// Laying out a page: every text block is one paragraph of the text engine,
// its runs styled by emphasis and link; blocks stack with the larger of the
// two gaps between them; list items hang their marker left of their text.
// Link colours follow the visited state at every draw, so a run's style is
// changed (and that paragraph shaped again) only when the state changed.
#include "Platform/Html/PlatformHtmlLayout.h"

#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageSurface.h"
#include "Platform/Text/PlatformFonts.h"
#include "Platform/Text/PlatformParagraph.h"

#include <algorithm>
#include <cmath>

namespace Platform {
namespace {

// Blank border on all four sides: blocks start at x = 8 and y = 8, and layOut() adds the same
// amount below the last block.
constexpr double kMargin = 8;
constexpr double kListIndent = 24;
// Distance from a marker's right edge to the x of the item's text.
constexpr double kMarkerGap = 6;
constexpr double kBodySize = 12;
// Between the cells of a table row, and between rows.
constexpr double kCellGap = 12;
constexpr double kRowGap = 4;

struct Color {
    float red, green, blue;
};
constexpr Color kTextColor{0, 0, 0};
constexpr Color kLinkColor{0, 0, 0.8f};
constexpr Color kVisitedColor{0.4f, 0, 0.5f};
constexpr Color kRuleColor{0.6f, 0.6f, 0.6f};

double sizeOf(const HtmlBlock& block)
{
    // Indexed by level minus one after clamping, so level 0 reads as 1 (size 24) and level 9 as 6
    // (size 11, below body size).
    static constexpr double headingSizes[] = {24, 18, 15, 13, 12, 11};
    if (block.kind == HtmlBlock::Heading)
        return headingSizes[std::clamp(block.headingLevel, 1, 6) - 1];
    if (block.kind == HtmlBlock::Preformatted)
        return 11;
    return kBodySize;
}

// The gaps above and below a block, in units of its text size.
void gapsOf(const HtmlBlock& block, double& before, double& after)
{
    // The caller uses the larger of two neighbouring gaps, not their sum. A level 1 heading asks
    // for 19.2 above and 9.6 below, a paragraph for 7.2 on either side, so paragraph then heading
    // leaves 19.2 between them.
    const double size = sizeOf(block);
    switch (block.kind) {
    case HtmlBlock::Heading:
        before = size * 0.8;
        after = size * 0.4;
        break;
    case HtmlBlock::ListItem:
        before = after = 3;
        break;
    case HtmlBlock::Rule:
        before = after = 6;
        break;
    default:
        before = after = size * 0.6;
        break;
    }
}

int sansFamily()
{
    // Looked up once and kept for the life of the process. Family 0 counts as not found, and a 0
    // from the second lookup is kept too, without another try.
    static const int family = [] {
        const int helvetica = PlatformFindFontFamily("Helvetica");
        return helvetica ? helvetica : PlatformFindFontFamily("Sans");
    }();
    return family;
}

int monospaceFamily()
{
    static const int family = PlatformFindFontFamily("Courier");
    return family ? family : sansFamily();
}

// UTF-8 to UTF-16; bytes that do not decode become U+FFFD.
void appendUtf16(std::u16string& out, const std::string& text)
{
    // Each pass consumes at least one byte, so the loop ends on any input. A bad sequence costs
    // one byte and one U+FFFD, then decoding resumes at the next byte: a cut-off E2 82 gives two
    // U+FFFD.
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t codePoint = 0xFFFD;
        size_t used = 1;
        if (c < 0x80) {
            codePoint = c;
        } else {
            // Number of continuation bytes the lead byte announces; 0 marks a byte that cannot
            // lead a sequence. The size test below keeps the reads of text[i + k] inside the
            // string.
            const size_t extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
            if (extra && i + extra < text.size()) {
                // The mask keeps the payload bits of the lead byte: 5, 4 or 3 bits for 1, 2 or 3
                // continuation bytes. For E2 80 A2 the value goes 0x2, 0x80, 0x2022, the bullet.
                uint32_t value = c & (0x3F >> extra);
                bool valid = true;
                for (size_t k = 1; k <= extra && valid; ++k) {
                    const unsigned char next = static_cast<unsigned char>(text[i + k]);
                    valid = (next & 0xC0) == 0x80;
                    value = (value << 6) | (next & 0x3F);
                }
                // Surrogate values and values above 0x10FFFF are refused, because the code below
                // could not write them as well-formed UTF-16.
                if (valid && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
                    codePoint = value;
                    used = extra + 1;
                }
            }
        }
        i += used;
        // Beyond the 16-bit range a surrogate pair is needed: U+1F600 leaves 0xF600, which splits
        // into D83D and DE00. Offsets into the result therefore count UTF-16 units, not
        // characters.
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            out.push_back(char16_t(0xD800 + (codePoint >> 10)));
            out.push_back(char16_t(0xDC00 + (codePoint & 0x3FF)));
        } else {
            out.push_back(char16_t(codePoint));
        }
    }
}

// The block's kind adds to the run's emphasis: headings are bold and preformatted text is
// monospace whatever the run says. Layout and draw() both build styles here, so recolouring a link
// keeps its font and size.
PlatformTextStyle styleOf(const HtmlBlock& block, int emphasis, Color color)
{
    PlatformTextStyle style;
    const bool monospace = (emphasis & HtmlMonospace) || block.kind == HtmlBlock::Preformatted;
    int fontStyle = 0;
    if ((emphasis & HtmlBold) || block.kind == HtmlBlock::Heading)
        fontStyle |= PlatformFontBold;
    if (emphasis & HtmlItalic)
        fontStyle |= PlatformFontItalic;
    style.setFont(monospace ? monospaceFamily() : sansFamily(), fontStyle);
    // Sizes go to the text engine as 16.16 fixed point: 12 becomes 786432.
    style.setSize(int32_t(sizeOf(block) * 65536));
    style.setColor(color.red, color.green, color.blue, 1);
    style.setRenderingOptions(PlatformTextRenderingAntialiased);
    return style;
}

// Strict comparisons: rectangles that merely share an edge do not intersect.
bool intersects(const HtmlRect& a, const HtmlRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

} // namespace

// The laid-out text of one item. All start, end and length values are UTF-16 offsets into text,
// with end exclusive.
struct HtmlPageLayout::TextBlock {
    struct Line {
        int32_t start;
        int32_t end;
        double baseline;  // page coordinates
    };
    // One per run that carries a link, so a link with mixed emphasis has several. The emphasis is
    // kept so that draw() can rebuild the style in another colour, and drawnVisited records which
    // colour the paragraph holds now.
    struct LinkRun {
        int32_t start;
        int32_t length;
        int link;
        int emphasis;
        bool drawnVisited;
    };
    std::u16string text;
    PlatformParagraph paragraph;
    std::vector<Line> lines;
    std::vector<LinkRun> linkRuns;
    double x = 0;
    // A list item's marker, right-aligned before x on the first baseline.
    std::unique_ptr<PlatformParagraph> marker;
    int32_t markerLength = 0;
    double markerWidth = 0;
};

// The layout result for one block. The block index leads back to _document.blocks and _images, so
// both must stay unchanged while items exist. The text pointer is null for the other kinds and for
// text blocks with nothing to show.
struct HtmlPageLayout::Item {
    enum Kind { Text, Image, Frame, Rule };
    Kind kind = Text;
    int block = 0;
    HtmlRect rect;  // page coordinates
    std::unique_ptr<TextBlock> text;
};

// One clickable rectangle in page coordinates. A link wrapped over three lines yields three of
// these with the same link index.
struct HtmlPageLayout::LinkArea {
    HtmlRect rect;
    // Negative for images, which get no underline.
    double underline;  // page y of the underline
    int link;
};

// Constructor and destructor stand after the nested types because creating and destroying
// containers of them needs their full definitions.
HtmlPageLayout::HtmlPageLayout() = default;
HtmlPageLayout::~HtmlPageLayout() = default;

// Replaces the page and drops the old layout; until layOut() runs there is nothing to draw, click
// or find. Entry i of images belongs to block i, and a null entry means no picture.
void HtmlPageLayout::setDocument(const HtmlDocument& document, std::vector<std::shared_ptr<PlatformImageSurface>> images)
{
    _document = document;
    _images = std::move(images);
    // Pads with null or cuts off extras, so that _images can be indexed by any block index without
    // a check.
    _images.resize(_document.blocks.size());
    _items.clear();
    _linkAreas.clear();
    _width = _height = 0;
}

// Expects item.rect.y to hold the top of the block; fills in the rest of the rect and the text,
// and appends the block's link areas to _linkAreas. No reference to the block is kept, so a
// temporary one will do.
void HtmlPageLayout::layOutText(Item& item, const HtmlBlock& block, double x, double width)
{
    auto text = std::make_unique<TextBlock>();
    text->x = x;
    // Start offset and style of each non-empty run. A style reaches to the next start, so runs of
    // 5 and 3 units cover 0 to 5 and 5 to 8.
    std::vector<std::pair<int32_t, PlatformTextStyle>> styles;
    for (const HtmlRun& run : block.runs) {
        const int32_t start = int32_t(text->text.size());
        appendUtf16(text->text, run.text);
        const int32_t length = int32_t(text->text.size()) - start;
        if (length == 0)
            continue;
        styles.emplace_back(start, styleOf(block, run.emphasis, run.link >= 0 ? kLinkColor : kTextColor));
        if (run.link >= 0)
            text->linkRuns.push_back(TextBlock::LinkRun{start, length, run.link, run.emphasis, false});
    }
    // A list item without text still shows its marker on a line of its own.
    if (text->text.empty() && block.kind != HtmlBlock::ListItem) {
        // Zero height and no text, but the item still exists, so anchors on an empty block can be
        // found. Its gaps still count in layOut().
        item.rect = HtmlRect{x, item.rect.y, width, 0};
        return;
    }
    const auto* characters = reinterpret_cast<const uint16_t*>(text->text.data());
    const int32_t length = int32_t(text->text.size());
    PlatformParagraph& paragraph = text->paragraph;
    paragraph.setText(characters, 0, length, length);
    // The block's plain style goes on first as a base for the whole text; the run styles then
    // replace it piece by piece.
    paragraph.setRunStyle(styleOf(block, 0, kTextColor), 0, PlatformParagraph::kToTextEnd);
    for (size_t i = 0; i < styles.size(); ++i) {
        const int32_t end = i + 1 < styles.size() ? styles[i + 1].first : length;
        paragraph.setRunStyle(styles[i].second, styles[i].first, end - styles[i].first);
    }
    // The upper bound keeps the fixed-point value within 32 bits: 30000 * 65536 is 1966080000,
    // below the limit of 2147483647.
    const int32_t fixedWidth = int32_t(std::clamp(width, 1.0, 30000.0) * 65536);
    paragraph.setLineWidth(fixedWidth);
    double y = item.rect.y;
    // Only a list item gets here without text. The empty line gives its marker a baseline and the
    // item a height; draw() skips the line itself because end equals start.
    if (length == 0) {
        const PlatformFontMetrics metrics = PlatformGetFontMetrics(sansFamily(), 0, int(sizeOf(block)));
        text->lines.push_back(TextBlock::Line{0, 0, y + metrics.ascent});
        y += metrics.ascent + metrics.descent;
    }
    for (int32_t start = 0; start < length;) {
        // Starting from length means the rest of the text forms one line if no break is reported.
        // Forcing end past start guarantees progress, without which a zero-length line would loop
        // forever.
        int32_t end = length;
        paragraph.breakLine(start, fixedWidth, &end);
        end = std::max(end, start + 1);
        int32_t ascent = 0, descent = 0;
        paragraph.getLineAscentDescent(start, &ascent, &descent);
        const double lineAscent = ascent / 65536.0;
        // The baseline lies one ascent below the line's top. With top 8, ascent 11 and descent 3
        // it is 19, and the next line starts at 22.
        text->lines.push_back(TextBlock::Line{start, end, y + lineAscent});
        y += lineAscent + descent / 65536.0;
        start = end;
    }
    // Where each link lies on each line, for clicks and underlines.
    for (const TextBlock::LinkRun& run : text->linkRuns) {
        for (const TextBlock::Line& line : text->lines) {
            // The part of the run that falls on this line. A link over 10 to 25 with a break at 18
            // gives 10 to 18 and 18 to 25; if unit 17 is a space, the first piece ends at 17.
            const int32_t start = std::max(run.start, line.start);
            int32_t end = std::min(run.start + run.length, line.end);
            // A line break at the end of a piece has no glyph to click.
            while (end > start && (text->text[size_t(end - 1)] == u'\n' || text->text[size_t(end - 1)] == u' '))
                --end;
            if (end <= start)
                continue;
            // Passing the line's page position makes the returned bounds page coordinates, ready
            // for hit testing.
            const PlatformTextRect bounds = paragraph.getGlyphBounds(int32_t(x * 65536), int32_t(line.baseline * 65536), start, end - start);
            if (bounds.width <= 0)
                continue;
            _linkAreas.push_back(LinkArea{HtmlRect{bounds.x, bounds.y, bounds.width, bounds.height}, line.baseline + 1.5, run.link});
        }
    }
    // draw() places the marker on lines.front(), so a marker may exist only where there is at
    // least one line.
    if (!block.marker.empty() && !text->lines.empty()) {
        std::u16string marker;
        appendUtf16(marker, block.marker);
        text->marker = std::make_unique<PlatformParagraph>();
        text->markerLength = int32_t(marker.size());
        text->marker->setText(reinterpret_cast<const uint16_t*>(marker.data()), 0, text->markerLength, text->markerLength);
        text->marker->setRunStyle(styleOf(block, 0, kTextColor), 0, PlatformParagraph::kToTextEnd);
        text->marker->setLineWidth(int32_t(kListIndent * 4 * 65536));
        // Measured at the origin, as only the width matters. With text at x = 32 and a marker 5
        // wide, draw() starts the marker at 32 - 6 - 5 = 21.
        text->markerWidth = text->marker->getGlyphBounds(0, 0, 0, text->markerLength).width;
    }
    item.rect = HtmlRect{x, item.rect.y, width, y - item.rect.y};
    item.text = std::move(text);
}

// Lays out one block with its top left corner at x, y. The caller adds the returned item to _items
// and moves y on, but link areas are appended to _linkAreas here.
HtmlPageLayout::Item HtmlPageLayout::layOutBlock(size_t b, double x, double y, double available)
{
    const HtmlBlock& block = _document.blocks[b];
    Item item;
    item.block = int(b);
    item.rect = HtmlRect{x, y, available, 0};
    switch (block.kind) {
    case HtmlBlock::Rule:
        item.kind = Item::Rule;
        item.rect.height = 1;
        break;
    case HtmlBlock::Image: {
        const PlatformImageSurface* image = _images[b].get();
        double w = block.width, h = block.height;
        if (image) {
            const double naturalWidth = image->getWidth(), naturalHeight = image->getHeight();
            // A size missing from the page comes from the picture, and a single given side sets
            // the other by proportion: a 200 by 100 picture with width 50 gets height 25.
            if (w <= 0 && h <= 0) {
                w = naturalWidth;
                h = naturalHeight;
            } else if (w <= 0) {
                w = naturalHeight > 0 ? naturalWidth * h / naturalHeight : 0;
            } else if (h <= 0) {
                h = naturalWidth > 0 ? naturalHeight * w / naturalWidth : 0;
            }
            item.kind = Item::Image;
        } else if (w <= 0 || h <= 0) {
            // Without a picture or a size, the alternative text stands in.
            HtmlBlock stand = block;
            // As a paragraph the copy goes through the ordinary text path. draw() later restyles
            // against the original image block, which sizeOf() and styleOf() treat like a
            // paragraph, so the two agree. Without alternative text the item has zero height.
            stand.kind = HtmlBlock::Paragraph;
            if (!block.alternative.empty())
                stand.runs.push_back(HtmlRun{block.alternative, HtmlItalic, block.link});
            item.kind = Item::Text;
            layOutText(item, stand, x, available);
            break;
        } else {
            // No picture but a full size: the space is reserved and draw() outlines it.
            item.kind = Item::Frame;
        }
        // Wider than the page: scaled down to its width, keeping the shape.
        if (w > available) {
            // The height must be scaled before w is overwritten: 800 by 400 in a width of 400
            // becomes 400 by 200.
            h = h * available / w;
            w = available;
        }
        item.rect.width = std::floor(w);
        item.rect.height = std::floor(h);
        if (block.link >= 0 && item.rect.width > 0 && item.rect.height > 0)
            _linkAreas.push_back(LinkArea{item.rect, -1, block.link});
        break;
    }
    default:
        item.kind = Item::Text;
        layOutText(item, block, x, available);
        break;
    }
    return item;
}

// Rebuilds all items and link areas for a page width, stacking blocks from the top. Call it after
// setDocument() and whenever the width changes; the other methods read what it leaves behind.
void HtmlPageLayout::layOut(double width)
{
    // A width that is NaN, infinite or below 1 is laid out as 1.
    _width = std::max(1.0, std::isfinite(width) ? width : 1.0);
    _items.clear();
    _linkAreas.clear();
    double y = kMargin;
    double lastAfter = 0;
    bool first = true;
    for (size_t b = 0; b < _document.blocks.size();) {
        const HtmlBlock& block = _document.blocks[b];
        double before = 0, after = 0;
        gapsOf(block, before, after);
        const double x = kMargin + kListIndent * block.listDepth;
        // With width 400 and list depth 1, x is 32 and 360 remains. Deep lists on a narrow page
        // would go negative, hence the minimum of 1.
        const double available = std::max(1.0, _width - x - kMargin);
        // A table row is consumed as a whole: the call moves y to the row's bottom and returns the
        // index of the block after it. The blocks' own gap above is not used at the row's top,
        // only kRowGap or the previous block's gap.
        if (block.tableRow >= 0) {
            if (!first)
                y += std::max(kRowGap, lastAfter);
            b = layOutTableRow(b, x, y, available);
            lastAfter = kRowGap;
            first = false;
            continue;
        }
        if (!first)
            y += std::max(before, lastAfter);
        Item item = layOutBlock(b, x, y, available);
        y += item.rect.height;
        lastAfter = after;
        first = false;
        _items.push_back(std::move(item));
        ++b;
    }
    _height = std::ceil(y + kMargin);
}

// Lays out the consecutive blocks that share firstBlock's row number. On entry y is the row's top,
// on return its bottom. The result is greater than firstBlock, so layOut() advances.
size_t HtmlPageLayout::layOutTableRow(size_t firstBlock, double x, double& y, double available)
{
    const int row = _document.blocks[firstBlock].tableRow;
    // The x passed in already includes the first block's list indentation, so blocks in the row
    // are indented only by their extra depth.
    const int rowListDepth = _document.blocks[firstBlock].listDepth;
    size_t end = firstBlock;
    // The highest cell index sets the count, so an empty cell between others keeps its column:
    // blocks in cells 0 and 2 make three columns.
    int columns = 1;
    while (end < _document.blocks.size() && _document.blocks[end].tableRow == row) {
        columns = std::max(columns, _document.blocks[end].tableCell + 1);
        ++end;
    }
    // The cells share the width equally, side by side; each stacks its own
    // blocks from the row's top, and the row is as tall as its tallest cell.
    const double cellWidth = std::max(1.0, (available - kCellGap * (columns - 1)) / columns);
    std::vector<double> bottoms(size_t(columns), y);
    // -1 marks a cell with no block yet. Its first block takes no gap above, so the contents of
    // all cells begin level with the row's top.
    std::vector<double> lastAfters(size_t(columns), -1);
    for (size_t b = firstBlock; b < end; ++b) {
        const HtmlBlock& block = _document.blocks[b];
        const size_t cell = size_t(std::max(0, block.tableCell));
        double before = 0, after = 0;
        gapsOf(block, before, after);
        double top = bottoms[cell];
        if (lastAfters[cell] >= 0)
            top += std::max(before, lastAfters[cell]);
        // The indentation moves the block right and is taken off its width, so the right edge
        // stays at the cell's edge unless the minimum width of 1 applies.
        const double indent = kListIndent * std::max(0, block.listDepth - rowListDepth);
        const double cellX = x + double(cell) * (cellWidth + kCellGap) + indent;
        Item item = layOutBlock(b, cellX, top, std::max(1.0, cellWidth - indent));
        bottoms[cell] = top + item.rect.height;
        lastAfters[cell] = after;
        _items.push_back(std::move(item));
    }
    y = *std::max_element(bottoms.begin(), bottoms.end());
    return end;
}

// The origin is where the page's top left corner lands in the context, and region is in the
// context's coordinates. Not const, since link runs may be restyled on the way. An empty isVisited
// draws all links as unvisited.
void HtmlPageLayout::draw(PlatformGraphicsContext* context, double originX, double originY, const HtmlRect& region,
    const std::function<bool(int link)>& isVisited)
{
    if (!context)
        return;
    // The region in page coordinates.
    const HtmlRect visible{region.x - originX, region.y - originY, region.width, region.height};
    // Every item is tested, with no early stop below the region: the cells of a row stack
    // separately, so item tops do not rise steadily through the list.
    for (Item& item : _items) {
        // Markers hang left of the item, underlines just below it.
        const HtmlRect reach{item.rect.x - kListIndent, item.rect.y, item.rect.width + kListIndent, item.rect.height + 3};
        if (!intersects(reach, visible))
            continue;
        switch (item.kind) {
        case Item::Rule:
            context->setColor(kRuleColor.red, kRuleColor.green, kRuleColor.blue, 1);
            context->fillRect(originX + item.rect.x, originY + item.rect.y, item.rect.width, 1);
            break;
        case Item::Image:
            if (const PlatformImageSurface* image = _images[size_t(item.block)].get())
                context->drawImageSurface(*image, originX + item.rect.x, originY + item.rect.y, item.rect.width, item.rect.height, 1);
            break;
        case Item::Frame:
            context->setColor(kRuleColor.red, kRuleColor.green, kRuleColor.blue, 1);
            // The half-unit inset keeps a line one unit wide, centred on the path, inside the
            // item's rect.
            context->strokeRect(originX + item.rect.x + 0.5, originY + item.rect.y + 0.5, item.rect.width - 1, item.rect.height - 1);
            break;
        case Item::Text: {
            TextBlock* text = item.text.get();
            if (!text)
                break;
            const HtmlBlock& block = _document.blocks[size_t(item.block)];
            // layOutText() starts each run in kLinkColor with drawnVisited false, and the two
            // change together here. The new style differs only in colour, so line breaks and link
            // areas stay valid.
            for (TextBlock::LinkRun& run : text->linkRuns) {
                const bool visited = isVisited && isVisited(run.link);
                if (visited == run.drawnVisited)
                    continue;
                run.drawnVisited = visited;
                text->paragraph.setRunStyle(styleOf(block, run.emphasis, visited ? kVisitedColor : kLinkColor), run.start, run.length);
            }
            for (const TextBlock::Line& line : text->lines) {
                // Spares the off-screen lines of a long block. Two text sizes either side of the
                // baseline (24 units for body text) leave room for glyphs that reach beyond the
                // line.
                if (line.baseline + 2 * sizeOf(block) < visible.y || line.baseline - 2 * sizeOf(block) > visible.y + visible.height)
                    continue;
                if (line.end > line.start)
                    text->paragraph.drawLine(context, line.start, line.end - line.start, originX + text->x, originY + line.baseline);
            }
            if (text->marker)
                text->marker->drawLine(context, 0, text->markerLength, originX + text->x - kMarkerGap - text->markerWidth,
                    originY + text->lines.front().baseline);
            break;
        }
        }
    }
    // Underlines come in a second pass over the link areas, and the colour is asked for again
    // here, so it follows the visited state without any stored flag.
    for (const LinkArea& area : _linkAreas) {
        if (area.underline < 0 || !intersects(area.rect, visible))
            continue;
        const Color color = isVisited && isVisited(area.link) ? kVisitedColor : kLinkColor;
        context->setColor(color.red, color.green, color.blue, 1);
        // Rounded down to a whole page unit: baseline 19 gives underline 20.5, drawn from 20 to
        // 21.
        context->fillRect(originX + area.rect.x, originY + std::floor(area.underline), area.rect.width, 1);
    }
}

// Takes page coordinates, so the caller must first subtract the origin given to draw(). The right
// and bottom edges are exclusive, so a point on the border of two touching areas belongs to just
// one. Returns -1 where there is no link.
int HtmlPageLayout::getLinkAt(double x, double y) const
{
    for (const LinkArea& area : _linkAreas)
        if (x >= area.rect.x && x < area.rect.x + area.rect.width && y >= area.rect.y && y < area.rect.y + area.rect.height)
            return area.link;
    return -1;
}

// Page rectangles of all pieces of a link, in layout order; empty for an unknown link or before
// layOut().
std::vector<HtmlRect> HtmlPageLayout::getLinkRects(int link) const
{
    std::vector<HtmlRect> rects;
    for (const LinkArea& area : _linkAreas)
        if (area.link == link)
            rects.push_back(area.rect);
    return rects;
}

// The page y of the first block carrying the name, so a duplicate name leads to its earliest use.
// Tops start at kMargin, which keeps -1 free to mean not found; that is also the answer before
// layOut().
double HtmlPageLayout::getAnchorTop(const std::string& name) const
{
    for (const Item& item : _items) {
        const auto& anchors = _document.blocks[size_t(item.block)].anchors;
        if (std::find(anchors.begin(), anchors.end(), name) != anchors.end())
            return item.rect.y;
    }
    return -1;
}

} // namespace Platform
