// Reading a page: one pass over the bytes that cuts them into text, tags and
// skipped parts (comments, declarations, scripts), and a builder that turns
// tags into blocks and emphasis. Nesting is tracked with flat stacks that
// have a fixed ceiling, so no input can make the reader recurse or grow
// without bound beyond the size of its own text.
#include "Platform/Html/PlatformHtmlDocument.h"

#include "Platform/Text/PlatformUtf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace Platform {
namespace {

// Deeper nesting still reads; it is just no longer told apart.
constexpr size_t kMaxOpenInlines = 256;
// Only the stack of lists stops at this depth. The depth counter runs on, so that end tags still
// pair with their start tags.
constexpr int kMaxListDepth = 32;
constexpr int kMaxImageSide = 10000;
// Cells of a row beyond this share the last column.
constexpr int kMaxTableCells = 32;

// Strict check: truncated sequences, overlong forms, surrogates and values above 0x10FFFF all
// fail. A single bad sequence makes toUtf8 read the whole input as Latin-1.
bool isValidUtf8(const unsigned char* s, size_t length)
{
    for (size_t i = 0; i < length;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t lowest;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            lowest = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            lowest = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            lowest = 0x10000;
        } else {
            return false;
        }
        // i + extra is the index of the last continuation byte, which must lie inside the input
        // before the loop below reads it.
        if (i + extra >= length)
            return false;
        // Shifting the mask leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one,
        // two or three further bytes. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        uint32_t value = c & (0x3F >> extra);
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (s[i + k] & 0x3F);
        }
        // The lower bound rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
        if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// UTF-8 as given, or the bytes read as Latin-1. NULs are dropped either way:
// they would end the text for the text engine.
std::string toUtf8(const char* bytes, size_t length)
{
    std::string out;
    out.reserve(length);
    if (isValidUtf8(reinterpret_cast<const unsigned char*>(bytes), length)) {
        for (size_t i = 0; i < length; ++i)
            if (bytes[i])
                out.push_back(bytes[i]);
        return out;
    }
    for (size_t i = 0; i < length; ++i)
        if (bytes[i])
            appendUtf8(out, uint8_t(bytes[i]));
    return out;
}

struct NamedEntity {
    const char* name;
    uint32_t codePoint;
};

// Names are matched with their case, so "Auml" and "auml" differ. decodeReference reads at most
// ten letters and digits, so a longer name added here would not be found.
constexpr NamedEntity kEntities[] = {
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0},
    {"copy", 0xA9}, {"reg", 0xAE}, {"trade", 0x2122}, {"mdash", 0x2014}, {"ndash", 0x2013},
    {"hellip", 0x2026}, {"laquo", 0xAB}, {"raquo", 0xBB}, {"lsquo", 0x2018}, {"rsquo", 0x2019},
    {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bull", 0x2022}, {"middot", 0xB7}, {"deg", 0xB0},
    {"times", 0xD7}, {"divide", 0xF7}, {"plusmn", 0xB1}, {"sect", 0xA7}, {"para", 0xB6},
    {"euro", 0x20AC}, {"pound", 0xA3}, {"yen", 0xA5}, {"cent", 0xA2}, {"larr", 0x2190},
    {"rarr", 0x2192}, {"uarr", 0x2191}, {"darr", 0x2193}, {"szlig", 0xDF},
    {"Auml", 0xC4}, {"Ouml", 0xD6}, {"Uuml", 0xDC}, {"auml", 0xE4}, {"ouml", 0xF6}, {"uuml", 0xFC},
    {"aacute", 0xE1}, {"agrave", 0xE0}, {"acirc", 0xE2}, {"eacute", 0xE9}, {"egrave", 0xE8},
    {"ecirc", 0xEA}, {"iacute", 0xED}, {"oacute", 0xF3}, {"uacute", 0xFA}, {"ccedil", 0xE7},
    {"ntilde", 0xF1}, {"Eacute", 0xC9}, {"iuml", 0xEF}, {"euml", 0xEB},
};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// ASCII only and independent of the locale, so the bytes of multi-byte UTF-8 characters pass
// unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The reference at text[i] ('&'): its characters appended and its length
// answered, or 0 when it is not one.
size_t decodeReference(std::string_view text, size_t i, std::string& out)
{
    size_t j = i + 1;
    if (j < text.size() && text[j] == '#') {
        ++j;
        const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
        if (hex)
            ++j;
        const size_t first = j;
        uint32_t value = 0;
        // Eight digits at most keep the value within 32 bits, even as FFFFFFFF in hexadecimal. A
        // ninth digit stays in the text.
        while (j < text.size() && j - first < 8) {
            const char c = text[j];
            int digit;
            if (isAsciiDigit(c))
                digit = c - '0';
            else if (hex && lower(c) >= 'a' && lower(c) <= 'f')
                digit = lower(c) - 'a' + 10;
            else
                break;
            value = value * (hex ? 16 : 10) + uint32_t(digit);
            ++j;
        }
        if (j == first)
            return 0;
        // The semicolon is optional after a number but required after a name: "&#65" becomes "A",
        // while "&copy 2" stays as written.
        if (j < text.size() && text[j] == ';')
            ++j;
        appendUtf8(out, value);
        return j - i;
    }
    const size_t first = j;
    while (j < text.size() && j - first < 10 && (isAsciiLetter(text[j]) || isAsciiDigit(text[j])))
        ++j;
    if (j == first || j >= text.size() || text[j] != ';')
        return 0;
    const std::string_view name = text.substr(first, j - first);
    for (const NamedEntity& entity : kEntities)
        if (name == entity.name) {
            appendUtf8(out, entity.codePoint);
            return j + 1 - i;
        }
    return 0;
}

struct Attribute {
    std::string name;
    std::string value;
};

struct Tag {
    std::string name;  // lower case
    bool isEnd = false;
    std::vector<Attribute> attributes;

    // Names are stored in lower case and must be asked for that way. The first of repeated
    // attributes wins. An attribute without a value answers an empty string, not null, and the
    // pointer is good only while the tag's attributes are unchanged.
    const std::string* find(const char* attributeName) const
    {
        for (const Attribute& attribute : attributes)
            if (attribute.name == attributeName)
                return &attribute.value;
        return nullptr;
    }
};

// append combines these values with a bitwise or. Zero means the element is not an emphasis, and
// tag() then goes on to its other cases. "th" counts as bold, which is how header cells get their
// weight.
int emphasisOf(std::string_view name)
{
    if (name == "b" || name == "strong" || name == "th")
        return HtmlBold;
    if (name == "i" || name == "em" || name == "cite" || name == "var" || name == "dfn")
        return HtmlItalic;
    if (name == "tt" || name == "code" || name == "kbd" || name == "samp")
        return HtmlMonospace;
    return 0;
}

// The digit check keeps "hr" out, which has the same length and first letter.
int headingLevelOf(std::string_view name)
{
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')
        return name[1] - '0';
    return 0;
}

// Both the start and the end tag of these only end the open block. The next text opens a paragraph
// by itself, so empty elements leave nothing behind.
bool isParagraphLike(std::string_view name)
{
    static constexpr std::array<std::string_view, 14> names{"p", "div", "blockquote", "center", "address", "dl", "dt",
        "dd", "table", "tr", "form", "body", "caption", "section"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A whole non-negative number of at most kMaxImageSide, else 0.
int sideOf(const std::string* value)
{
    if (!value)
        return 0;
    int result = 0;
    // Reading stops at the first character that is no digit, so "120px" gives 120. Limiting the
    // result at each step keeps the intermediate value at 100009 or less, so a long row of digits
    // cannot overflow.
    for (char c : *value) {
        if (!isAsciiDigit(c))
            break;
        result = std::min(kMaxImageSide, result * 10 + (c - '0'));
    }
    return result;
}

// Takes text and tags in document order and collects blocks. At most one block is open at a time,
// in _block, and it reaches the document when flush ends it. Open emphasis and links live apart
// from it in _inlines, so they carry over from one block to the next. finish must come last, or
// the final block is lost.
class Builder {
public:
    HtmlDocument document;

    void text(std::string_view raw)
    {
        if (raw.empty())
            return;
        // Decoding comes before collapsing, so a space written as "&#32;" collapses like any
        // other, while a no-break space is not an HTML space and survives.
        const std::string decoded = decodeHtmlEntities(std::string(raw));
        if (_preDepth > 0) {
            std::string_view kept = decoded;
            // A line break just after the opening tag belongs to the tag.
            if (_atPreStart && !kept.empty() && kept.front() == '\n')
                kept.remove_prefix(1);
            else if (_atPreStart && kept.size() > 1 && kept[0] == '\r' && kept[1] == '\n')
                kept.remove_prefix(2);
            _atPreStart = false;
            if (kept.empty())
                return;
            std::string cleaned;
            // Dropping carriage returns turns "\r\n" into a single "\n".
            for (char c : kept)
                if (c != '\r')
                    cleaned.push_back(c);
            append(cleaned);
            return;
        }
        std::string collapsed;
        // With no block open, the text counts as following a space. White space between two blocks
        // therefore collapses to nothing and opens no paragraph.
        bool space = _open ? _lastWasSpace : true;
        for (char c : decoded) {
            if (isHtmlSpace(c)) {
                if (!space)
                    collapsed.push_back(' ');
                space = true;
            } else {
                collapsed.push_back(c);
                space = false;
            }
        }
        if (collapsed.empty())
            return;
        append(collapsed);
        // Set after append, because append may begin a block and that resets the flag to true.
        _lastWasSpace = space;
    }

    void tag(const Tag& t)
    {
        if (const std::string* id = t.isEnd ? nullptr : t.find("id"))
            addAnchor(*id);
        const std::string& name = t.name;
        // tableStructure has already ended the block and moved to the new cell here. "th" goes on
        // because it also opens or closes bold.
        if (tableStructure(t) && name != "th")
            return;
        if (const int emphasis = emphasisOf(name); emphasis || name == "a") {
            if (t.isEnd)
                closeInline(name);
            else
                openInline(t, emphasis);
            return;
        }
        if (const int level = headingLevelOf(name)) {
            flush();
            if (!t.isEnd)
                begin(HtmlBlock::Heading, level);
            return;
        }
        if (name == "ul" || name == "ol" || name == "menu" || name == "dir") {
            flush();
            if (t.isEnd) {
                // _lists holds one entry per open list up to kMaxListDepth. Going from depth 33 to
                // 32 pops nothing, as the 33rd list was never pushed; going from 32 to 31 pops. A
                // stray end tag at depth 0 is ignored.
                if (_listDepth > 0 && --_listDepth < kMaxListDepth)
                    _lists.pop_back();
            } else {
                if (_listDepth++ < kMaxListDepth) {
                    int start = 1;
                    if (const std::string* value = t.find("start"))
                        start = sideOf(value);
                    // The counter holds the number of the previous item, since an item raises it
                    // before use: start="5" stores 4 and the first marker is "5.".
                    _lists.push_back(List{name == "ol", start - 1});
                }
            }
            return;
        }
        if (name == "li") {
            flush();
            if (!t.isEnd) {
                begin(HtmlBlock::ListItem, 0);
                // An item outside any list is treated as being at depth 1.
                _block.listDepth = std::max(1, std::min(_listDepth, kMaxListDepth));
                if (!_lists.empty() && _lists.back().ordered)
                    _block.marker = std::to_string(++_lists.back().counter) + ".";
                else
                    _block.marker = _block.listDepth > 1 ? "\u25E6" : "\u2022";
            }
            return;
        }
        if (name == "pre" || name == "listing" || name == "xmp") {
            flush();
            if (t.isEnd) {
                if (_preDepth > 0)
                    --_preDepth;
            } else {
                // Nested elements of this kind are counted, so line breaks and spaces are kept
                // until the outermost one ends.
                ++_preDepth;
                _atPreStart = true;
                begin(HtmlBlock::Preformatted, 0);
            }
            return;
        }
        if (name == "br" && !t.isEnd) {
            if (!_open)
                begin(_preDepth > 0 ? HtmlBlock::Preformatted : HtmlBlock::Paragraph, 0);
            append("\n");
            // Spaces that follow the break in the source are dropped, so the new line does not
            // start with one.
            _lastWasSpace = true;
            return;
        }
        if (name == "hr" && !t.isEnd) {
            flush();
            HtmlBlock rule;
            placeInTable(rule);
            rule.kind = HtmlBlock::Rule;
            rule.listDepth = std::min(_listDepth, kMaxListDepth);
            takeAnchors(rule);
            document.blocks.push_back(std::move(rule));
            return;
        }
        if (name == "img" && !t.isEnd) {
            image(t);
            return;
        }
        // A cell that tableStructure did not take, as in a nested table, starts no block. A space
        // keeps its text apart from the text before it.
        if ((name == "td" || name == "th") && !t.isEnd && _open && !_lastWasSpace) {
            append(" ");
            _lastWasSpace = true;
            return;
        }
        if (isParagraphLike(name))
            flush();
    }

    void finish()
    {
        // Flushing first matters: it may hand the anchors of a dropped block to _pendingAnchors.
        // Anchors left at the end of the page then go to the last block, and a page without blocks
        // loses them.
        flush();
        if (!_pendingAnchors.empty() && !document.blocks.empty()) {
            auto& anchors = document.blocks.back().anchors;
            anchors.insert(anchors.end(), _pendingAnchors.begin(), _pendingAnchors.end());
        }
    }

private:
    // link is an index into document.links, or -1 for an element that is not a link.
    struct Inline {
        std::string name;
        int emphasis;
        int link;
    };
    struct List {
        bool ordered;
        int counter;
    };

    // The table, row and cell tags of a table that is not inside a cell:
    // each cell's content starts blocks of its own. Answers whether the tag
    // was one of them.
    bool tableStructure(const Tag& t)
    {
        const std::string& name = t.name;
        if (name == "table") {
            flush();
            // Only the outermost table resets the position. A nested one just raises the depth, so
            // its content stays in the outer cell it stands in.
            if (!t.isEnd && _tableDepth++ == 0) {
                _row = -1;
                _cell = -1;
            } else if (t.isEnd && _tableDepth > 0 && --_tableDepth == 0) {
                _row = -1;
                _cell = -1;
            }
            return true;
        }
        // Rows and cells at any other depth go back to tag(), where "tr" ends the block and "td"
        // adds a space.
        if (_tableDepth != 1 || (name != "tr" && name != "td" && name != "th"))
            return false;
        flush();
        if (t.isEnd)
            return true;
        // A cell without a row before it opens a row. _rowCount is not reset between tables, so
        // row numbers are unique in the document: after a table with rows 0 and 1, the next one
        // starts at 2.
        if (name == "tr" || _row < 0) {
            _row = ++_rowCount;
            _cell = -1;
        }
        if (name != "tr")
            _cell = std::min(_cell + 1, kMaxTableCells - 1);
        return true;
    }

    // Row and cell are both -1 outside a table and before its first row. Content in a row but
    // before its first cell counts as cell 0.
    void placeInTable(HtmlBlock& block) const
    {
        block.tableRow = _tableDepth > 0 ? _row : -1;
        block.tableCell = block.tableRow >= 0 ? std::max(_cell, 0) : -1;
    }

    // Overwrites _block without storing it, so an open block must be flushed before this is
    // called.
    void begin(HtmlBlock::Kind kind, int level)
    {
        _block = HtmlBlock();
        placeInTable(_block);
        _block.kind = kind;
        _block.headingLevel = level;
        _block.listDepth = std::min(_listDepth, kMaxListDepth);
        _open = true;
        _lastWasSpace = true;
    }

    void ensureOpen()
    {
        if (!_open)
            begin(_preDepth > 0 ? HtmlBlock::Preformatted : HtmlBlock::Paragraph, 0);
    }

    // Emphasis is the union of all open elements, and the innermost link wins. Text with the same
    // emphasis and link as the last run joins it, so "<b>a<i>b</i>c</b>" gives three runs: bold,
    // bold italic, bold.
    void append(const std::string& text)
    {
        ensureOpen();
        takeAnchors(_block);
        int emphasis = 0;
        int link = -1;
        for (const Inline& open : _inlines) {
            emphasis |= open.emphasis;
            if (open.link >= 0)
                link = open.link;
        }
        if (!_block.runs.empty() && _block.runs.back().emphasis == emphasis && _block.runs.back().link == link)
            _block.runs.back().text += text;
        else
            _block.runs.push_back(HtmlRun{text, emphasis, link});
    }

    // Ends the open block; one without text is dropped (its anchors wait
    // for the next block).
    void flush()
    {
        if (!_open)
            return;
        _open = false;
        auto& runs = _block.runs;
        // Trailing spaces and breaks may fill whole runs, so emptied runs are removed until one
        // with text remains. Preformatted text keeps its line ends.
        if (_block.kind != HtmlBlock::Preformatted) {
            while (!runs.empty()) {
                std::string& text = runs.back().text;
                while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
                    text.pop_back();
                if (!text.empty())
                    break;
                runs.pop_back();
            }
        }
        // A list item is kept even when empty, because its marker still shows and its number has
        // been used.
        if (runs.empty() && _block.kind != HtmlBlock::ListItem) {
            _pendingAnchors.insert(_pendingAnchors.end(), _block.anchors.begin(), _block.anchors.end());
            return;
        }
        document.blocks.push_back(std::move(_block));
        _block = HtmlBlock();
    }

    void addAnchor(const std::string& name)
    {
        if (name.empty())
            return;
        if (_open)
            _block.anchors.push_back(name);
        else
            _pendingAnchors.push_back(name);
    }

    // Called when a block gets its first content, so that anchors seen between blocks point to
    // what follows them.
    void takeAnchors(HtmlBlock& block)
    {
        if (_pendingAnchors.empty())
            return;
        block.anchors.insert(block.anchors.end(), _pendingAnchors.begin(), _pendingAnchors.end());
        _pendingAnchors.clear();
    }

    void openInline(const Tag& t, int emphasis)
    {
        int link = -1;
        if (t.name == "a") {
            if (const std::string* name = t.find("name"))
                addAnchor(*name);
            if (const std::string* href = t.find("href")) {
                // The index is taken before the push, so it names the entry added next.
                link = int(document.links.size());
                document.links.push_back(*href);
            }
        }
        if (_inlines.size() < kMaxOpenInlines)
            _inlines.push_back(Inline{t.name, emphasis, link});
    }

    // Closes the innermost element of the name together with everything opened inside it: after
    // "<b><i>x</b>" the text is neither bold nor italic. An end tag without a match changes
    // nothing.
    void closeInline(const std::string& name)
    {
        for (size_t i = _inlines.size(); i-- > 0;)
            if (_inlines[i].name == name) {
                _inlines.resize(i);
                return;
            }
    }

    void image(const Tag& t)
    {
        // Kind and level are read before flush, which resets _block once it has stored it.
        const HtmlBlock::Kind resumed = _open ? _block.kind : HtmlBlock::Paragraph;
        const int resumedLevel = _block.headingLevel;
        const bool wasOpen = _open;
        flush();
        HtmlBlock block;
        placeInTable(block);
        block.kind = HtmlBlock::Image;
        block.listDepth = std::min(_listDepth, kMaxListDepth);
        if (const std::string* source = t.find("src"))
            block.source = *source;
        if (const std::string* alternative = t.find("alt"))
            block.alternative = *alternative;
        block.width = sideOf(t.find("width"));
        block.height = sideOf(t.find("height"));
        // No break here: the last match is the innermost link, the same choice append makes.
        for (const Inline& open : _inlines)
            if (open.link >= 0)
                block.link = open.link;
        takeAnchors(block);
        document.blocks.push_back(std::move(block));
        // Text after an image inside a paragraph goes on in a paragraph of
        // its own (a heading stays a heading, a list item loses its marker).
        if (wasOpen)
            begin(resumed == HtmlBlock::ListItem ? HtmlBlock::Paragraph : resumed, resumedLevel);
    }

    HtmlBlock _block;
    bool _open = false;
    // Whether the text so far ends in white space, kept between calls so that "a <b> b</b>" gets
    // one space and not two.
    bool _lastWasSpace = true;
    int _preDepth = 0;
    bool _atPreStart = false;
    int _listDepth = 0;
    // Tables: how deep, the row and cell of the outermost one, rows so far.
    int _tableDepth = 0;
    int _row = -1;
    int _cell = -1;
    // The number of the last row handed out, not a count: -1 until the first row.
    int _rowCount = -1;
    std::vector<List> _lists;
    std::vector<Inline> _inlines;
    // Names seen while no block was open, or left by a dropped block, waiting for the next block
    // that takes them.
    std::vector<std::string> _pendingAnchors;
};

// Where the raw text of a script or style element ends: the start of its
// closing tag, or the end of the text.
size_t findClosing(std::string_view text, size_t from, std::string_view name)
{
    // The bound keeps the whole name inside the text, so the comparison cannot read past its end.
    // The name must be given in lower case.
    for (size_t i = from; i + 2 + name.size() <= text.size(); ++i) {
        if (text[i] != '<' || text[i + 1] != '/')
            continue;
        bool same = true;
        for (size_t k = 0; k < name.size() && same; ++k)
            same = lower(text[i + 2 + k]) == name[k];
        if (same)
            return i;
    }
    return text.size();
}

// The tag at text[i] ('<' followed by a letter, or "</" and a letter);
// answers the position after it, or npos when the text ends inside it.
size_t readTag(std::string_view text, size_t i, Tag& tag)
{
    size_t j = i + 1;
    if (text[j] == '/') {
        tag.isEnd = true;
        ++j;
    }
    while (j < text.size() && (isAsciiLetter(text[j]) || isAsciiDigit(text[j])))
        tag.name.push_back(lower(text[j++]));
    for (;;) {
        // A slash is skipped like a space, so "<br/>" reads as a plain start tag without
        // attributes.
        while (j < text.size() && (isHtmlSpace(text[j]) || text[j] == '/'))
            ++j;
        if (j >= text.size())
            return std::string_view::npos;
        if (text[j] == '>')
            return j + 1;
        Attribute attribute;
        while (j < text.size() && !isHtmlSpace(text[j]) && text[j] != '=' && text[j] != '>' && text[j] != '/')
            attribute.name.push_back(lower(text[j++]));
        if (attribute.name.empty()) {
            // A stray '=' where a name should be: skipped.
            ++j;
            continue;
        }
        while (j < text.size() && isHtmlSpace(text[j]))
            ++j;
        if (j < text.size() && text[j] == '=') {
            ++j;
            while (j < text.size() && isHtmlSpace(text[j]))
                ++j;
            if (j >= text.size())
                return std::string_view::npos;
            std::string value;
            if (text[j] == '"' || text[j] == '\'') {
                const char quote = text[j++];
                // A quoted value runs to the matching quote and may contain '>' and line breaks.
                // Without that quote the tag has no end, and parseHtml stops reading there.
                const size_t end = text.find(quote, j);
                if (end == std::string_view::npos)
                    return std::string_view::npos;
                value.assign(text.substr(j, end - j));
                j = end + 1;
            } else {
                // A slash belongs to an unquoted value, so href=a/b is read whole.
                while (j < text.size() && !isHtmlSpace(text[j]) && text[j] != '>')
                    value.push_back(text[j++]);
            }
            attribute.value = decodeHtmlEntities(value);
        }
        // Further attributes are still read, to find the end of the tag, but are not kept.
        if (tag.attributes.size() < 64)
            tag.attributes.push_back(std::move(attribute));
    }
}

} // namespace

// One pass, and decoded characters are not looked at again: "&amp;lt;" becomes "&lt;", not "<". An
// '&' that starts no known reference is copied as it is.
std::string decodeHtmlEntities(const std::string& text)
{
    if (text.find('&') == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            if (const size_t used = decodeReference(text, i, out)) {
                i += used;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

HtmlDocument parseHtml(const char* bytes, size_t length)
{
    const std::string source = bytes ? toUtf8(bytes, length) : std::string();
    // The views handed out below point into source, which has to live until the loop is done. A
    // null pointer gives an empty document.
    const std::string_view text = source;
    Builder builder;
    size_t i = 0;
    while (i < text.size()) {
        const size_t lt = text.find('<', i);
        if (lt == std::string_view::npos) {
            builder.text(text.substr(i));
            break;
        }
        if (lt > i)
            builder.text(text.substr(i, lt - i));
        i = lt;
        // Comments are tested before other declarations because they may contain '>', which would
        // end a declaration early.
        if (text.compare(i, 4, "<!--") == 0) {
            const size_t end = text.find("-->", i + 4);
            i = end == std::string_view::npos ? text.size() : end + 3;
            continue;
        }
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (next == '!' || next == '?') {
            const size_t end = text.find('>', i);
            i = end == std::string_view::npos ? text.size() : end + 1;
            continue;
        }
        const bool startsTag = isAsciiLetter(next) || (next == '/' && i + 2 < text.size() && isAsciiLetter(text[i + 2]));
        if (!startsTag) {
            // A '<' that starts no tag is text. "a < b" reaches the builder in three pieces, and
            // its space tracking joins them with single spaces.
            builder.text("<");
            ++i;
            continue;
        }
        Tag tag;
        const size_t after = readTag(text, i, tag);
        if (after == std::string_view::npos)
            break;  // the page ends inside a tag: the tag is dropped
        i = after;
        // The content of these is skipped as raw text, so markup inside a script is not read as
        // tags.
        if (!tag.isEnd && (tag.name == "script" || tag.name == "style" || tag.name == "title")) {
            const size_t end = findClosing(text, i, tag.name);
            // The first title with text wins. Its white space is collapsed and trimmed here
            // because it does not pass through the builder.
            if (tag.name == "title" && builder.document.title.empty()) {
                std::string title;
                bool space = true;
                for (char c : decodeHtmlEntities(std::string(text.substr(i, end - i)))) {
                    if (isHtmlSpace(c)) {
                        if (!space)
                            title.push_back(' ');
                        space = true;
                    } else {
                        title.push_back(c);
                        space = false;
                    }
                }
                while (!title.empty() && title.back() == ' ')
                    title.pop_back();
                builder.document.title = title;
            }
            // end is at the "</" of the closing tag, so the search finds the '>' that finishes it.
            // Without one, the rest of the page is skipped.
            const size_t close = end < text.size() ? text.find('>', end) : std::string_view::npos;
            i = close == std::string_view::npos ? text.size() : close + 1;
            continue;
        }
        builder.tag(tag);
    }
    builder.finish();
    // A member of a local object is not moved from implicitly on return, so without std::move the
    // whole document would be copied.
    return std::move(builder.document);
}

} // namespace Platform
