// The help pages' HTML as the renderer lays it out: a page read into a flat
// list of blocks (headings, paragraphs, list items, preformatted text,
// images, rules), each block a list of runs of text with their emphasis and
// link, and the table cell it stands in. Only that subset is understood; other elements give their text and
// nothing else, and scripts, styles and the head give nothing.
//
//     Platform::HtmlDocument page = Platform::parseHtml(bytes.data(), bytes.size());
//     for (const Platform::HtmlBlock& block : page.blocks)
//         layOut(block);
//
// The bytes come from files on disk, so they are outside input: the parser
// takes any bytes, never fails and never recurses (unclosed, stray and
// misnested tags, cut-off tags and entities, bytes that are not UTF-8 are all
// read as well as they go). Text that is not UTF-8 is read as Latin-1.
//
// Threads: plain values; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// Emphasis bits of a run.
enum : int {
    HtmlBold = 1,
    HtmlItalic = 2,
    HtmlMonospace = 4,
};

struct HtmlRun {
    std::string text;  // UTF-8, white space already collapsed
    int emphasis = 0;
    int link = -1;     // index into HtmlDocument::links, -1 outside links
};

struct HtmlBlock {
    enum Kind { Paragraph, Heading, ListItem, Preformatted, Image, Rule };
    Kind kind = Paragraph;
    int headingLevel = 0;    // 1 to 6 for headings
    int listDepth = 0;       // how many lists hold the block (indentation)
    std::string marker;      // a list item's bullet or number ("•", "3.")
    std::vector<HtmlRun> runs;
    // Images: the source address as written, the alternative text, the size
    // the page asks for (0: the image's own) and the link around it.
    std::string source;
    std::string alternative;
    int width = 0;
    int height = 0;
    int link = -1;
    // The anchor names ("name" and "id") that point at this block.
    std::vector<std::string> anchors;
    // A block inside a table cell: the table row (counted through the whole
    // page, so neighbouring blocks of one row share it) and the cell's place
    // in that row; -1 outside tables. Tables inside a cell are read as text.
    int tableRow = -1;
    int tableCell = -1;
};

struct HtmlDocument {
    std::string title;
    std::vector<HtmlBlock> blocks;
    // Link targets as written in the page (not resolved).
    std::vector<std::string> links;
};

HtmlDocument parseHtml(const char* bytes, size_t length);

// Text with the character references of HTML replaced (named, decimal and
// hexadecimal); unknown or malformed references stay as written.
std::string decodeHtmlEntities(const std::string& text);

} // namespace Platform
