// Reading help pages into blocks: the subset of HTML the pages use, and
// pages that are cut off, misnested or not HTML at all.
#include "Platform/Html/PlatformHtmlDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Platform::HtmlBlock;
using Platform::HtmlDocument;

// One line per block: its kind (with level, depth and marker), then its
// runs, each as {emphasis bits,link}text.
std::vector<std::string> describe(const HtmlDocument& document)
{
    // Turns a document into plain strings, so that a whole page is compared at once and a failure
    // prints readably. In the emphasis bits 1 is bold, 2 italic and 4 fixed width: italic inside
    // bold shows as 3.
    std::vector<std::string> lines;
    for (const HtmlBlock& block : document.blocks) {
        std::string line;
        switch (block.kind) {
        case HtmlBlock::Paragraph: line = "P"; break;
        case HtmlBlock::Heading: line = "H" + std::to_string(block.headingLevel); break;
        case HtmlBlock::ListItem: line = "LI" + std::to_string(block.listDepth) + " " + block.marker; break;
        case HtmlBlock::Preformatted: line = "PRE"; break;
        case HtmlBlock::Image:
            // A picture has no runs, so its link is a field of the block itself; -1 stands for
            // none.
            line = "IMG " + block.source + " " + std::to_string(block.width) + "x" + std::to_string(block.height) + " alt=" + block.alternative
                + " link=" + std::to_string(block.link);
            break;
        case HtmlBlock::Rule: line = "HR"; break;
        }
        // A block that belongs to a list without being an item shows its depth after an @, as in
        // "P @1:".
        if (block.kind != HtmlBlock::ListItem && block.listDepth > 0)
            line += " @" + std::to_string(block.listDepth);
        line += ":";
        for (const Platform::HtmlRun& run : block.runs) {
            // Plain text stays bare in the result; braces appear only round runs with emphasis or
            // a link. Link 0 is a real link, so the test is for 0 or above.
            if (run.emphasis || run.link >= 0)
                line += "{" + std::to_string(run.emphasis) + "," + std::to_string(run.link) + "}";
            line += run.text;
            if (run.emphasis || run.link >= 0)
                line += "{}";
        }
        lines.push_back(line);
    }
    return lines;
}

// The length is passed along with the pointer, so a page with a NUL inside reaches the parser
// whole.
HtmlDocument parse(const std::string& html) { return Platform::parseHtml(html.data(), html.size()); }

// The page is a std::string, not a character pointer, because one of the cases contains a NUL.
struct Case {
    const char* what;
    std::string html;
    std::vector<std::string> blocks;
};

TEST(PlatformHtmlDocument, TheHelpPageSubsetBecomesBlocksAndRuns)
{
    // Some of the expected results rest on fine rules. An empty trailing paragraph gives no block,
    // but an empty list item does, as its marker is visible. The list started at 3 goes on to 4.
    // The first line break inside pre is dropped. A numeric reference is read without its
    // semicolon, while a named one without it, such as &copy, stays text.
    const Case cases[] = {
        {"white space collapses and blocks split", "<h1>  A \n title </h1>\n<p>one\n\t two</p>two<p>", {"H1:A title", "P:one two", "P:two"}},
        {"emphasis nests and ends", "<p>a <b>b <i>c</i></b> <tt>d</tt></p>", {"P:a {1,-1}b {}{3,-1}c{} {4,-1}d{}"}},
        {"lists count and nest", "<ul><li>one<li>two<ol start=3><li>x</li><li>y</ol></ul><p>after",
            {"LI1 \u2022:one", "LI1 \u2022:two", "LI2 3.:x", "LI2 4.:y", "P:after"}},
        {"links are numbered in page order", "<p>see <a href='b.html'>B</a> and <a href=\"c.html\"><b>C</b></a>.</p>",
            {"P:see {0,0}B{} and {1,1}C{}."}},
        {"an image splits its paragraph", "<p>a <a href=x.html><img src=i.png width=10 height=20 alt='pic'></a> b</p>",
            {"P:a", "IMG i.png 10x20 alt=pic link=0:", "P:b"}},
        {"preformatted text keeps its spaces", "<pre>\n  x\n y  </pre>", {"PRE:  x\n y  "}},
        {"line breaks", "<p>a<br>b<br/>c</p>", {"P:a\nb\nc"}},
        {"a rule between paragraphs", "<p>a<hr>b", {"P:a", "HR:", "P:b"}},
        {"scripts, styles, comments and declarations give nothing", "<!DOCTYPE html><?xml x?><style>p{}</style><script>if (a<b) x('<p>');</script><!-- <p>no</p> --><p>yes",
            {"P:yes"}},
        {"references", "<p>&lt;a&gt; &amp; &#65;&#x42;&#67 &nbsp;|&bogus; &copy &eacute;</p>", {"P:<a> & ABC \u00A0|&bogus; &copy \u00E9"}},
        {"a list item may be empty", "<ol><li></li></ol>", {"LI1 1.:"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(parse(c.html)), c.blocks) << c.what;
}

// Each block as "row.cell:text", "-" outside tables.
std::vector<std::string> cellsOf(const HtmlDocument& document)
{
    // Joins the runs of a block and leaves emphasis out, so these cases check only where text
    // lands. A negative row means the block is not in a table.
    std::vector<std::string> cells;
    for (const HtmlBlock& block : document.blocks) {
        std::string text;
        for (const Platform::HtmlRun& run : block.runs)
            text += run.text;
        cells.push_back((block.tableRow < 0 ? std::string("-") : std::to_string(block.tableRow) + "." + std::to_string(block.tableCell))
            + ":" + text);
    }
    return cells;
}

TEST(PlatformHtmlDocument, TableCellsBecomeBlocksOfTheirRowAndColumn)
{
    // Rows are counted through the whole page: the first row of a second table is 1, not 0. That
    // keeps cells of neighbouring tables apart. A cell without a row opens one, and an inner table
    // adds no rows or cells, only a space between its texts.
    const struct {
        const char* what;
        std::string html;
        std::vector<std::string> cells;
    } cases[] = {
        {"rows of cells", "<p>before<table><tr><th>Key</th><td>Action</td></tr><tr><td>Space</td><td>Play</td></table>after",
            {"-:before", "0.0:Key", "0.1:Action", "1.0:Space", "1.1:Play", "-:after"}},
        {"several blocks in one cell", "<table><tr><td><p>a</p><p>b</p></td><td><ul><li>c</ul></td></tr></table>",
            {"0.0:a", "0.0:b", "0.1:c"}},
        {"cells without a row, rows in a second table", "<table><td>x<td>y</table><table><tr><td>z</table>",
            {"0.0:x", "0.1:y", "1.0:z"}},
        {"a table inside a cell is text of that cell", "<table><tr><td>a<table><tr><td>b</td><td>c</td></tr></table></td><td>d</table>",
            {"0.0:a", "0.0:b c", "0.1:d"}},
        {"unclosed tags end with the page", "<table><tr><td>a<td>b", {"0.0:a", "0.1:b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cellsOf(parse(c.html)), c.cells) << c.what;
    // A header cell's text is bold.
    const HtmlDocument header = parse("<table><tr><th>Key</th><td>Action</td></tr></table>");
    ASSERT_EQ(header.blocks.size(), 2u);
    EXPECT_EQ(header.blocks[0].runs[0].emphasis, Platform::HtmlBold);
    // The bold of the header cell must end with that cell and not run on into the next.
    EXPECT_EQ(header.blocks[1].runs[0].emphasis, 0);
    // Many cells share the last column.
    std::string wide = "<table><tr>";
    // Forty cells would be numbered 0 to 39, but the number stops at 31, so the last nine blocks
    // all report column 31.
    for (int i = 0; i < 40; ++i)
        wide += "<td>" + std::to_string(i);
    EXPECT_EQ(parse(wide).blocks.back().tableCell, 31);
}

TEST(PlatformHtmlDocument, TitleLinksAndAnchors)
{
    const HtmlDocument page = parse("<html><head><title> Help \n Index </title></head><body><a name=top></a>"
                                    "<h2 id=s>S</h2><p>go <a href='b.html#x'>b</a></p><a name=end></a></body>");
    EXPECT_EQ(page.title, "Help Index");
    // The list keeps the address as the page writes it, fragment included; it is not resolved
    // here.
    EXPECT_EQ(page.links, std::vector<std::string>{"b.html#x"});
    ASSERT_EQ(page.blocks.size(), 2u);
    EXPECT_EQ(page.blocks[0].anchors, (std::vector<std::string>{"top", "s"})) << "anchors before a block belong to it";
    EXPECT_EQ(page.blocks[1].anchors, std::vector<std::string>{"end"}) << "anchors after the last block belong to it";
}

TEST(PlatformHtmlDocument, MalformedPagesReadAsFarAsTheyGo)
{
    // What cannot be completed is dropped together with what it swallows, and everything before it
    // is kept. An end tag also closes the emphasis opened inside it, so the later end of the
    // italics has nothing to close. An overlong number reference stops after a fixed run of
    // digits, which is why 999; is left as text. An attribute without a value, such as height,
    // counts as 0.
    const Case cases[] = {
        {"stray end tags", "</b></p></ul></a>text", {"P:text"}},
        {"a tag cut off at the end", "<p>text<b class", {"P:text"}},
        {"an attribute quote never closed", "<p>before<a href='x>never", {"P:before"}},
        {"a comment never closed", "<p>a</p><!-- b", {"P:a"}},
        {"a script never closed", "<p>a</p><script>b", {"P:a"}},
        {"misnested emphasis closes what it encloses", "<b><i>x</b>y</i>", {"P:{3,-1}x{}y"}},
        {"less-than signs that start no tag", "a < b <> c <3 </ d", {"P:a < b <> c <3 </ d"}},
        {"bytes that are not UTF-8 read as Latin-1", "<p>caf\xE9</p>", {"P:caf\u00E9"}},
        {"a NUL is dropped", std::string("<p>a\0b</p>", 10), {"P:ab"}},
        {"references out of range", "<p>&#0;&#xD800;&#99999999999;&#x110000;</p>", {"P:\uFFFD\uFFFD\uFFFD999;\uFFFD"}},
        {"an end of list with no list", "</ol><li>x", {"LI1 \u2022:x"}},
        {"attributes without values or names", "<img src = a.png = width=12 height>", {"IMG a.png 12x0 alt= link=-1:"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(parse(c.html)), c.blocks) << c.what;
}

TEST(PlatformHtmlDocument, DeepNestingStaysFlat)
{
    std::string html;
    // Leaves 80,000 elements open, far more than a parser that called itself for each level could
    // count on having stack for.
    for (int i = 0; i < 20000; ++i)
        html += "<ul><li><b><a href=x>";
    html += "deep";
    const HtmlDocument page = parse(html);
    // An assertion that ends the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(page.blocks.empty());
    EXPECT_EQ(page.blocks.back().listDepth, 32) << "indentation stops at a ceiling";
    EXPECT_EQ(page.blocks.back().runs.back().text, "deep");
    // Bold opened 20,000 times is still the one bit, so nothing builds up in the value.
    EXPECT_EQ(page.blocks.back().runs.back().emphasis, Platform::HtmlBold);
}

TEST(PlatformHtmlDocument, EmptyAndNullInput)
{
    // A null pointer goes with a length of 0 and gives an empty document.
    EXPECT_TRUE(Platform::parseHtml(nullptr, 0).blocks.empty());
    EXPECT_TRUE(parse("").blocks.empty());
    EXPECT_TRUE(parse("   \n <p> </p> <br> ").blocks.empty()) << "white space, empty paragraphs and bare breaks show nothing";
}

} // namespace
