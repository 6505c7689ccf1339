// KTParagraphLayout: text, formats and runs, editing, the layout pass and
// drawing. The geometry queries are in KTParagraphLayoutGeometry.cpp.
#include "KTUserInterface/Text/KTParagraphLayout.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTCharacterFormat.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTLayoutContainer.h"
#include "KTUserInterface/Text/KTParagraphFormat.h"
#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Text/PlatformParagraph.h"

#include <algorithm>
#include <cmath>

// Lays out, edits and draws one paragraph, a substring of a string, with a platform engine that
// breaks the lines. Text changes reach the engine through stringRangeDidChange; the run formats
// are handed over again at each layout pass, which refills _lines and the container. Run starts
// and line ranges count from the start of the substring, but the engine counts from the start of
// the whole string, so _substringRange.location is added on the way in. Runs are kept in order of
// their start, the first at 0, and hold a reference to their format.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTParagraphLayout, KTTypographicLayout, KTParagraphLayout::setUpClassDescription)

namespace {

// The engine breaks lines of at most 10000 points.
constexpr int32_t kMaximumLineWidth = 655360000;

} // namespace

// Converts to 16.16 fixed point, dropping what is finer than 1/65536: 1.5 becomes 98304. Values
// out of range, infinities included, end at the int32 limits, since casting such a double to an
// integer is undefined; NaN gives 0.
int32_t KTFixedFromFloat(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? 0 : (value > 0 ? INT32_MAX : INT32_MIN);
    const double fixed = std::trunc(value * 65536.0);
    return int32_t(std::clamp(fixed, double(INT32_MIN), double(INT32_MAX)));
}

// The start is an index into the whole string, as the engine counts, not into the substring. The
// last argument is ignored.
_KTRect KTCallATSUIGetGlyphBounds(KTParagraphLayout* layout, int32_t x, int32_t y, int32_t start, int32_t length, int)
{
    KTAssert(layout);
    const PlatformTextRect bounds = layout->_getEngine()->getGlyphBounds(x, y, start, length);
    return KTMakeRect(float(bounds.x), float(bounds.y), float(bounds.width), float(bounds.height));
}

void KTParagraphLayout::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTParagraphLayout, _paragraphFormat, "KTParagraphFormat", false);
    KT_ATTRIBUTE_MEMBER(d, KTParagraphLayout, _substringRange);
}

//==============================================================================
// Lifecycle

void KTParagraphLayout::initObject()
{
    KTTypographicLayout::initObject();
    if (!_private)
        _private = new PlatformParagraph;
    if (!_lines)
        _lines = KTNewObject<KTList>();
    // The lookups below need at least one run. This one has no format until fixCharacterFormatRuns
    // gives it the paragraph's default.
    if (_runs.empty())
        _runs.push_back(Run{0, nullptr});
    _isEditable = true;
}

void KTParagraphLayout::releaseObjects()
{
    releaseRuns();
    delete _private;
    _private = nullptr;
    KTReleaseAndClear(_paragraphFormat);
    KTReleaseAndClear(_lines);
    KTTypographicLayout::releaseObjects();
}

// A run holds its format by a bare pointer with a counted reference, which the vector does not
// give back. Clearing or replacing _runs without this would leak the formats.
void KTParagraphLayout::releaseRuns()
{
    for (Run& run : _runs)
        KTReleaseAndClear(run.format);
    _runs.clear();
}

void KTParagraphLayout::awakeAfterUsingCoder(KTCoder* coder)
{
    KTTypographicLayout::awakeAfterUsingCoder(coder);
    // Decoded objects are made without initObject, and an archive is outside
    // input: what it left out or got wrong is made sound here.
    if (!_private)
        _private = new PlatformParagraph;
    if (!_lines)
        _lines = KTNewObject<KTList>();
    if (_runs.empty())
        _runs.push_back(Run{0, nullptr});
    if (!KTCast<KTString>(_string))
        KTAssign(_string, KTString::getEmptyString());
    const int length = _string->getLength();
    // The location is clamped first because the limit of the length depends on it: location 8 and
    // length 5 in a string of 10 characters become 8 and 2.
    _substringRange.location = std::clamp(_substringRange.location, 0, length);
    _substringRange.length = std::clamp(_substringRange.length, 0, length - _substringRange.location);
    // A format without a usable default character format is replaced as a whole, since
    // paragraphFormatDidChange asserts that both exist.
    if (!KTCast<KTParagraphFormat>(_paragraphFormat) || !_paragraphFormat->getDefaultCharacterFormat()) {
        KTRef<KTParagraphFormat> format = KTRef<KTParagraphFormat>::adopt(KTNewObject<KTParagraphFormat>());
        KTRef<KTCharacterFormat> characterFormat = KTRef<KTCharacterFormat>::adopt(KTNewObject<KTCharacterFormat>());
        characterFormat->initWithFont(KTFont::getSmallSystemFont());
        format->setDefaultCharacterFormat(characterFormat.get());
        KTAssign(_paragraphFormat, format.get());
    }
    // The text goes to the engine before the styles, which are set for ranges of that text.
    stringRangeDidChange();
    paragraphFormatDidChange();
}

//==============================================================================
// Text

void KTParagraphLayout::init()
{
    _setStringValue(KTString::getEmptyString());
    KTRef<KTParagraphFormat> format = KTRef<KTParagraphFormat>::adopt(KTNewObject<KTParagraphFormat>());
    KTRef<KTCharacterFormat> characterFormat = KTRef<KTCharacterFormat>::adopt(KTNewObject<KTCharacterFormat>());
    characterFormat->initWithFont(KTFont::getSmallSystemFont());
    format->setDefaultCharacterFormat(characterFormat.get());
    KTAssign(_paragraphFormat, format.get());
    _substringRange = KTMakeRange(0, 0);
    stringRangeDidChange();
    // Only a first run without a format is filled here; the engine gets its style from the runs at
    // the next layout pass.
    fixCharacterFormatRuns();
}

void KTParagraphLayout::initWithStringAndFont(KTString* string, KTFont* font)
{
    setStringValue(string);
    KTRef<KTCharacterFormat> characterFormat = KTRef<KTCharacterFormat>::adopt(KTNewObject<KTCharacterFormat>());
    characterFormat->initWithFont(font);
    KTRef<KTParagraphFormat> format = KTRef<KTParagraphFormat>::adopt(KTNewObject<KTParagraphFormat>());
    format->setDefaultCharacterFormat(characterFormat.get());
    // Assigned directly and not through setParagraphFormat, so a run that already has a format
    // keeps it. The new default reaches the first run only if that has none yet.
    KTAssign(_paragraphFormat, format.get());
    paragraphFormatDidChange();
}

void KTParagraphLayout::initWithStringFontAndColor(KTString* string, KTFont* font, KTColor* color)
{
    initWithStringAndFont(string, font);
    // The first run of a new layout shares this very object, and each layout pass asks it for its
    // engine style, so the colour needs no further assignment.
    _paragraphFormat->getDefaultCharacterFormat()->setTextColor(color);
}

void KTParagraphLayout::initWithStringFontAndAlignment(KTString* string, KTFont* font, int alignment)
{
    setStringValue(string);
    KTRef<KTCharacterFormat> characterFormat = KTRef<KTCharacterFormat>::adopt(KTNewObject<KTCharacterFormat>());
    characterFormat->initWithFont(font);
    KTRef<KTParagraphFormat> format = KTRef<KTParagraphFormat>::adopt(KTNewObject<KTParagraphFormat>());
    format->setDefaultCharacterFormat(characterFormat.get());
    format->setTextAlignment(alignment);
    KTAssign(_paragraphFormat, format.get());
    paragraphFormatDidChange();
}

void KTParagraphLayout::setStringValue(KTString* string)
{
    _setStringValue(string);
    _substringRange = KTMakeRange(0, _string->getLength());
    stringRangeDidChange();
    invalidateLayoutInCharacterRange(getEntireCharacterRange());
}

void KTParagraphLayout::setSubstring(KTString* string, KTRange range)
{
    _setStringValue(string);
    const int length = _string->getLength();
    // Written as a subtraction because location plus length could overflow for large arguments,
    // while length minus a non-negative number cannot.
    KTAssert(range.location >= 0 && range.length >= 0 && range.location <= length - range.length);
    _substringRange = range;
    stringRangeDidChange();
    invalidateLayoutInCharacterRange(getEntireCharacterRange());
}

void KTParagraphLayout::setSubstringRange(KTRange range)
{
    // An unchanged range keeps the present layout and its line breaks.
    if (range.location == _substringRange.location && range.length == _substringRange.length)
        return;
    const int length = _string ? _string->getLength() : 0;
    KTAssert(range.location >= 0 && range.length >= 0 && range.location <= length - range.length);
    _substringRange = range;
    stringRangeDidChange();
    invalidateLayoutInCharacterRange(getEntireCharacterRange());
}

// Counted from the start of the substring: one that begins at 5 and has 3 characters gives
// location 0 and length 3.
KTRange KTParagraphLayout::getEntireCharacterRange() { return KTMakeRange(0, _substringRange.length); }

void KTParagraphLayout::stringRangeDidChange()
{
    KTString* string = _string ? _string : KTString::getEmptyString();
    const int length = string->getLength();
    // The engine receives the whole string with the substring's place in it, which is why later
    // calls pass indices into the whole string. Empty text is passed as a null pointer with a
    // length of 0.
    _private->setText(length ? string->getCharactersPtr() : nullptr, _substringRange.location, _substringRange.length, length);
}

//==============================================================================
// Formats

void KTParagraphLayout::setParagraphFormat(KTParagraphFormat* format)
{
    KTAssert(format);
    // Retained because the assignment below may release the last reference to the old paragraph
    // format and, with it, to this character format, which the loop still compares.
    KTRef<KTCharacterFormat> oldDefault
        = KTRef<KTCharacterFormat>::retain(_paragraphFormat ? _paragraphFormat->getDefaultCharacterFormat() : nullptr);
    KTAssign(_paragraphFormat, format);
    // Text that had the old default format takes the new one; otherwise the
    // format a layout was set up with would outlive every format given later.
    KTCharacterFormat* newDefault = format->getDefaultCharacterFormat();
    // Runs are matched by identity, so one with an equal but separate format object keeps its own.
    if (oldDefault && newDefault && oldDefault.get() != newDefault) {
        for (Run& run : _runs)
            if (run.format == oldDefault.get())
                KTAssign(run.format, newDefault);
        // The exchange can make neighbours equal: with runs of A and B and a new default B in
        // place of A, both now have B and become one.
        mergeEqualNeighbourRuns();
    }
    paragraphFormatDidChange();
}

void KTParagraphLayout::paragraphFormatDidChange()
{
    KTAssert(_paragraphFormat);
    KTCharacterFormat* defaultFormat = _paragraphFormat->getDefaultCharacterFormat();
    KTAssert(defaultFormat);
    // Lays the default style over the text from the start of the substring on; runs with a format
    // of their own are set over it at the layout pass.
    _private->setRunStyle(defaultFormat->getEngineStyle(), _substringRange.location, PlatformParagraph::kToTextEnd);
    const int alignment = _paragraphFormat->getTextAlignment();
    // Alignment 1 gives 1.0 and 2 gives 0.5; any other value, not just 0, is set flush left.
    _private->setFlushFactor(alignment == 1 ? 1.0 : alignment == 2 ? 0.5 : 0.0);
    // Characters a run's font lacks are drawn in a fallback font: the engine
    // always matches fonts for them.
    fixCharacterFormatRuns();
    invalidateLayoutInCharacterRange(getEntireCharacterRange());
}

// Restores what the lookups rely on: there is at least one run, the first starts at 0, and it has
// the default format if it had none. Call it after every change to _runs.
void KTParagraphLayout::fixCharacterFormatRuns()
{
    if (_runs.empty())
        _runs.push_back(Run{0, nullptr});
    _runs.front().start = 0;
    if (!_runs.front().format && _paragraphFormat)
        KTAssign(_runs.front().format, _paragraphFormat->getDefaultCharacterFormat());
}

// Finds the last run that starts at or before the index: with runs at 0, 4 and 9, index 6 gives
// run 1 and index 9 gives run 2. The index is not checked; a negative one gives run 0 and one past
// the end the last run.
int KTParagraphLayout::getCharacterFormatRunIndexForCharacterAtIndex(int index) const
{
    int found = 0;
    for (int r = 0; r < int(_runs.size()); ++r)
        if (_runs[std::size_t(r)].start <= index)
            found = r;
    return found;
}

KTRange KTParagraphLayout::getCharacterFormatRunRangeAtIndex(int runIndex) const
{
    KTAssert(runIndex >= 0 && runIndex < int(_runs.size()));
    const int start = _runs[std::size_t(runIndex)].start;
    const int end = runIndex + 1 < int(_runs.size()) ? _runs[std::size_t(runIndex) + 1].start : _substringRange.length;
    // Setting a shorter string leaves the runs as they were, so one may start past the end. A last
    // run at 8 in a text of 5 characters then has length 0, not -3.
    return KTMakeRange(start, std::max(0, end - start));
}

KTCharacterFormat* KTParagraphLayout::getCharacterFormatAtIndex(int index, KTRange* range)
{
    KTAssert(range);
    const int run = getCharacterFormatRunIndexForCharacterAtIndex(index);
    *range = getCharacterFormatRunRangeAtIndex(run);
    // The format is returned without a reference for the caller and may be null.
    return _runs[std::size_t(run)].format;
}

void KTParagraphLayout::setCharacterFormatInRange(KTCharacterFormat* format, KTRange range)
{
    const int length = _substringRange.length;
    KTAssert(range.location >= 0 && range.length >= 0 && range.location <= length - range.length);
    if (range.length == 0)
        return;
    // One format per character, the range's replaced, then runs again from
    // the left wherever the format changes.
    std::vector<KTCharacterFormat*> perCharacter(std::size_t(length), nullptr);
    for (std::size_t r = 0; r < _runs.size(); ++r) {
        const KTRange run = getCharacterFormatRunRangeAtIndex(int(r));
        // The test against length matters when a run reaches past a shortened text: with runs at 0
        // and 8 and 5 characters, the first has a range of 8.
        for (int i = run.location; i < run.location + run.length && i < length; ++i)
            perCharacter[std::size_t(i)] = _runs[r].format;
    }
    for (int i = range.location; i < range.location + range.length; ++i)
        perCharacter[std::size_t(i)] = format;
    std::vector<Run> runs;
    for (int i = 0; i < length; ++i) {
        KTCharacterFormat* current = perCharacter[std::size_t(i)];
        if (i > 0) {
            KTCharacterFormat* previous = perCharacter[std::size_t(i - 1)];
            // Equal formats join even when they are separate objects, and the run keeps the
            // leftmost one. Six characters in format A with B set on location 2, length 2 give
            // runs at 0 (A), 2 (B) and 4 (A).
            const bool same = previous == current || (previous && current && previous->isEqualTo(current));
            if (same)
                continue;
        }
        // Retained before releaseRuns drops the old references; a format held only by the old runs
        // would otherwise be destroyed while still in use.
        if (current)
            current->retain();
        runs.push_back(Run{i, current});
    }
    releaseRuns();
    _runs = std::move(runs);
    fixCharacterFormatRuns();
    invalidateLayoutInCharacterRange(range);
}

void KTParagraphLayout::mergeEqualNeighbourRuns()
{
    // Runs that start at one place: the later holds the characters there.
    std::vector<Run> distinct;
    for (Run& run : _runs) {
        if (!distinct.empty() && distinct.back().start == run.start) {
            KTReleaseAndClear(distinct.back().format);
            distinct.pop_back();
        }
        distinct.push_back(run);
        // The reference moves to the copy in distinct, so the old entry must give up its pointer
        // without a release.
        run.format = nullptr;
    }
    // Runs that start at the end hold no characters.
    while (distinct.size() > 1 && distinct.back().start >= _substringRange.length) {
        // The loop condition spares the first run, so a paragraph emptied of its text still keeps
        // a format for what is typed next.
        KTReleaseAndClear(distinct.back().format);
        distinct.pop_back();
    }
    // Neighbours of equal formats are one run.
    std::vector<Run> runs;
    for (Run& run : distinct) {
        if (!runs.empty()) {
            KTCharacterFormat* previous = runs.back().format;
            if (previous == run.format || (previous && run.format && previous->isEqualTo(run.format))) {
                // Dropping the run is enough to lengthen the one before it, because a run's end is
                // worked out from the start of the next.
                KTReleaseAndClear(run.format);
                continue;
            }
        }
        runs.push_back(run);
    }
    _runs = std::move(runs);
}

//==============================================================================
// Editing

void KTParagraphLayout::replaceStringInRangeWithString(KTRange range, KTString* string)
{
    KTAssert(_isEditable);
    KTAssert(range.location >= 0 && range.length >= 0 && range.location <= _substringRange.length - range.length);
    // The string is edited in place, so everything that shares this object sees the change.
    KTAssert(_string && _string->isMutable());
    if (!string)
        string = KTString::getEmptyString();
    const int inserted = string->getLength();
    // The range counts within the substring and is shifted here: location 2 in a substring that
    // begins at 5 is character 7 of the string.
    _string->replaceRangeWithString(KTMakeRange(_substringRange.location + range.location, range.length), string);
    const int difference = inserted - range.length;
    _substringRange.length += difference;
    // Runs after the run that holds the edit move with the text; a run that
    // began inside the replaced characters begins after the new ones, where
    // its remaining characters now stand.
    const int holder = getCharacterFormatRunIndexForCharacterAtIndex(range.location);
    const int replacedEnd = range.location + range.length;
    for (int r = holder + 1; r < int(_runs.size()); ++r) {
        Run& run = _runs[std::size_t(r)];
        // With runs at 0, 4 and 8, replacing location 2, length 4 by one character gives a
        // difference of -3: the run at 4 began inside the replaced part and moves to 3, the run at
        // 8 moves to 5.
        run.start = run.start < replacedEnd ? range.location + inserted : run.start + difference;
    }
    // A run whose characters were all replaced now starts where the next one does, and is dropped
    // here.
    mergeEqualNeighbourRuns();
    fixCharacterFormatRuns();
    invalidateLayoutInCharacterRange(range);
    stringRangeDidChange();
}

//==============================================================================
// Layout

void KTParagraphLayout::invalidateLayoutInCharacterRange(KTRange range)
{
    KTTypographicLayout::invalidateLayoutInCharacterRange(range);
    // The engine's breaks for the range go too, so that the next pass breaks the lines afresh. The
    // engine is still missing on a decoded object until awakeAfterUsingCoder has run.
    if (_private)
        _private->clearSoftLineBreaks(_substringRange.location + range.location, range.length);
}

float KTParagraphLayout::getLineSpacing() const { return _paragraphFormat ? _paragraphFormat->getLineSpacing() : 0; }

// The requested range is ignored and the whole paragraph is laid out again: styles first, since
// the breaks depend on them, then line after line from the top.
void KTParagraphLayout::performLayoutInCharacterRange(KTRange)
{
    const float spacing = getLineSpacing();
    KTLayoutContainer* container = getContainer();
    if (!container)
        _KTRaiseAssertion(__LINE__, __FILE__, "this != 0");
    _lines->removeAllObjects();
    container->removeAllLines();
    const int start = _substringRange.location;
    const int length = _substringRange.length;
    for (std::size_t r = 0; r < _runs.size(); ++r) {
        const KTRange run = getCharacterFormatRunRangeAtIndex(int(r));
        if (_runs[r].format && run.length > 0)
            _private->setRunStyle(_runs[r].format->getEngineStyle(), start + run.location, run.length);
    }
    _KTRect lineRect = container->adjustLineRect(KTMakeRect(0, 0, KTLayoutUnlimited, KTLayoutUnlimited));
    // A width of 300 becomes 19660800. An unlimited container gives INT32_MAX, which is cut to the
    // engine's maximum.
    const int32_t lineWidth = std::min(KTFixedFromFloat(lineRect.width), kMaximumLineWidth);
    _private->setLineWidth(lineWidth);
    KTLayoutLine* lastLine = nullptr;
    for (int lineStart = 0; length > 0 && lineStart < length;) {
        int32_t end = 0;
        // The engine never fails to break, and a line always takes a
        // character, so every character reaches a line.
        _private->breakLine(start + lineStart, lineWidth, &end);
        // The engine answers with an index into the whole string; from here on the end counts
        // within the substring.
        end -= start;
        // A break that made no progress would otherwise keep the loop running for ever.
        if (end <= lineStart)
            break;
        int32_t ascent = 0;
        int32_t descent = 0;
        _private->getLineAscentDescent(start + lineStart, &ascent, &descent);
        KTRef<KTLayoutLine> line = KTRef<KTLayoutLine>::adopt(KTNewObject<KTLayoutLine>());
        // Added as doubles, so the sum cannot overflow an int32. An ascent of 786432 and a descent
        // of 196608 give a height of 15 points.
        const float height = float((double(ascent) + double(descent)) / 65536.0);
        line->setRect(KTMakeRect(lineRect.x, lineRect.y, lineRect.width, height));
        line->setAscender(float(ascent / 65536.0));
        line->setDescender(float(descent / 65536.0));
        line->setCharacterRange(KTMakeRange(lineStart, end - lineStart));
        line->setParagraphLayout(this);
        _lines->addObject(line.get());
        container->addLine(line.get());
        lastLine = line.get();
        // The spacing goes below each line: with heights of 15 and a spacing of 2 the lines start
        // at y 0, 17 and 34.
        lineRect = container->adjustLineRect(KTMakeRect(lineRect.x, lineRect.y + height + spacing, lineRect.width, lineRect.height));
        lineStart = end;
    }
    // Empty text yields no line at all, and so no width to adjust.
    if (lastLine) {
        // The last line is as wide as its glyphs; the others keep the
        // container's width.
        const KTRange range = lastLine->getCharacterRange();
        const _KTRect bounds = KTCallATSUIGetGlyphBounds(this, 0, 0, start + range.location, range.length, 1);
        _KTRect rect = lastLine->getRect();
        rect.width = bounds.width;
        lastLine->setRect(rect);
    }
    _setLaidOutLength(length);
}

int KTParagraphLayout::getLineCount()
{
    validateLayout();
    return _lines->getCount();
}

int KTParagraphLayout::getLineIndexAtCharacterIndex(int index)
{
    validateLayout();
    // Lines are in text order: the first that reaches past the index holds it.
    int low = 0;
    int high = _lines->getCount();
    while (low < high) {
        const int middle = (low + high) / 2;
        const KTRange range = lineAt(middle)->getCharacterRange();
        if (range.location + range.length <= index)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < _lines->getCount()) {
        const KTRange range = lineAt(low)->getCharacterRange();
        if (range.location <= index && index < range.location + range.length)
            return low;
    }
    return -1;
}

// Does not bring the layout up to date. An index is valid only for the lines of the last pass, so
// callers validate first, as getLineCount does.
KTLayoutLine* KTParagraphLayout::lineAt(int lineIndex) const
{
    KTAssert(lineIndex >= 0 && lineIndex < _lines->getCount());
    return static_cast<KTLayoutLine*>(_lines->getObjectAtIndex(lineIndex));
}

KTRange KTParagraphLayout::getCharacterRangeOfLineAtIndex(int lineIndex) { return lineAt(lineIndex)->getCharacterRange(); }

//==============================================================================
// Drawing

void KTParagraphLayout::drawRect(_KTRect rect)
{
    // Must come before the lines are read, since a pass replaces them all.
    validateLayout();
    KTGraphicsContext* context = getGraphicsContext();
    KTAssert(context);
    context->saveState();
    context->addClipRect(rect);
    for (int i = 0; i < _lines->getCount(); ++i) {
        KTLayoutLine* line = lineAt(i);
        if (KTIntersectsRect(line->getRect(), rect))
            drawLine(line);
    }
    context->restoreState();
}

// Also reached from the container through KTLayoutLine::draw. Without a graphics context or a
// platform context it draws nothing, where drawRect asserts.
void KTParagraphLayout::drawLine(KTLayoutLine* line)
{
    KTAssert(line);
    KTGraphicsContext* context = getGraphicsContext();
    if (!context)
        return;
    PlatformGraphicsContext* backend = context->_getPrivate().context;
    if (!backend)
        return;
    const _KTRect rect = line->getRect();
    const KTRange range = line->getCharacterRange();
    // The engine draws from the baseline, not the top of the line: a rectangle at y 17 with an
    // ascender of 12 puts it at 29.
    _private->drawLine(backend, _substringRange.location + range.location, range.length, rect.x, double(rect.y) + line->getAscender());
}

void KTParagraphLayout::drawLineAtIndex(int lineIndex) { drawLine(lineAt(lineIndex)); }
