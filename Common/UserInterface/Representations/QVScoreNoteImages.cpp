// The score-note drawer: glyph choice, spelling, ledger lines, dots, ties.
#include "Common/UserInterface/Representations/QVScoreNoteImages.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Values/KTValue.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Text/KTFont.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

KT_IMPLEMENT_CLASS(QVScoreNoteImages, KTObject)

namespace {

// Main thread only.
QVScoreNoteImages* gShared = nullptr;
// Cleared again by the clean-up handler, so that a drawer made after a clean-up registers the
// handler anew.
bool gScoreNoteImagesCleanUpRegistered = false;

// Each value is the glyph's entry in the size-6 part of the image list. Runs are named by their
// first member only: stem-up notes from half to sixty-fourth are 2 to 7, stem-down notes 8 to 13,
// and rests from quarter to sixty-fourth 15 to 19. layoutGroup reaches the others by adding to the
// first, so the runs must stay contiguous.
enum GlyphType : int {
    kWholeNote = 1,
    kStemUpHalf = 2,
    kStemDownHalf = 8,
    kWholeRest = 14,
    kQuarterRest = 15,
    kSharp = 20,
    kFlat = 21,
    kNatural = 22,
    kDot = 23,
    kTrebleClef = 24,
    // Has the same value as kTrebleClef but is an offset, not a glyph: a stem-up quarter, type 3,
    // becomes 27.
    kSmallSpaceVariant = 24, // added to a size-3 note type whose head sits in a space
};

// The values are glyph types, so an accidental can be handed straight to drawGlyph and
// getImageOffset.
enum Accidental { kNoAccidental = 0, kSharpSign = kSharp, kFlatSign = kFlat, kNaturalSign = kNatural };

// Diatonic step (C = 0 ... B = 6) of each pitch class, black keys spelled as
// sharps or as flats.
constexpr int kSharpSteps[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
// Pitch class 10 is step 5, an A sharp, in the table above and step 6, a B flat, in this one.
constexpr int kFlatSteps[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
constexpr bool kBlackKey[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
// The key's sharps (F C G D A E B) and flats (B E A D G C F) as pitch
// classes, with the naturals of the same degrees.
constexpr int kSharpClasses[7] = {6, 1, 8, 3, 10, 5, 0};
// Runs parallel to kSharpClasses, each entry a semitone below its sharp; layoutGroup reads both
// with one index, so their order must match.
constexpr int kSharpNaturals[7] = {5, 0, 7, 2, 9, 4, 11};
constexpr int kFlatClasses[7] = {10, 3, 8, 1, 6, 11, 4};
// Here each entry lies a semitone above its flat, with 0 following 11.
constexpr int kFlatNaturals[7] = {11, 4, 9, 2, 7, 0, 5};
// The length of the tables above and of the position tables in drawKeySignatureAt; signatures are
// clamped to it before any of them is read.
constexpr int kMaxKeySignature = 7;

// Size 2 has no images of its own and uses those of size 3.
bool isSmallSize(int size) { return size == 3 || size == 2; }

QVScoreNoteImages::DrawingObserver gObserver = nullptr;
void* gObserverContext = nullptr;

// The resource name of a glyph list entry (entry 0 repeats entry 1).
std::string glyphName(int index)
{
    // The offsets follow the load order in initObject: entry 24 is Note6_25, entry 25 is Note3_02
    // and entry 49 is Note3_02a.
    char name[32];
    if (index <= 24)
        std::snprintf(name, sizeof name, "Note6_%02d", std::max(index, 1) + 1);
    else if (index <= 48)
        std::snprintf(name, sizeof name, "Note3_%02d", index - 23);
    else
        std::snprintf(name, sizeof name, "Note3_%02da", index - 47);
    return name;
}

// Type 1 is entry 1 at size 6 and entry 25 at sizes 3 and 2. A space variant is moved on by the
// same 24, so type 25 lands on entry 49.
int glyphIndex(int type, int size) { return isSmallSize(size) ? 24 + type : type; }

} // namespace

//==============================================================================
// Life

void QVScoreNoteImages::initObject()
{
    KTObject::initObject();
    _noteImages = KTNewObject<KTList>();
    auto load = [this](const char* format, int number) {
        KTImage* image = KTImage::createWithResourceNamed(KTString::createWithFormat(format, number));
        // A missing image still takes its place in the list, as otherwise every later glyph would
        // move down by one entry.
        _noteImages->addObject(image ? static_cast<KTObject*>(image) : KTNull::null());
    };
    // Entry 0 pads the list so that a size-6 glyph of type t is entry t.
    load("Note6_%02d", 2);
    // With the padding entry this gives 1 to 24 for Note6, 25 to 48 for Note3 and 49 to 61 for the
    // space variants. glyphIndex and glyphName rely on this order.
    for (int number = 2; number <= 25; ++number)
        load("Note6_%02d", number);
    for (int number = 2; number <= 25; ++number)
        load("Note3_%02d", number);
    for (int number = 2; number <= 14; ++number)
        load("Note3_%02da", number);
}

void QVScoreNoteImages::releaseObjects()
{
    KTReleaseAndClear(_noteImages);
    KTObject::releaseObjects();
}

// The caller does not own the result. Until a complete drawer exists, each call builds and loads
// another temporary one.
QVScoreNoteImages* QVScoreNoteImages::si()
{
    if (gShared)
        return gShared;
    // The drawer is kept only once every glyph loaded: one made before the
    // application's resources can be found is not kept for later views.
    auto* images = KTNewObject<QVScoreNoteImages>();
    KTList* glyphs = images->getNoteImages();
    // The placeholder of a missing image fails the cast, so a single absent glyph is enough to
    // return a temporary drawer.
    for (int i = 0; i < glyphs->getCount(); ++i)
        if (!KTCast<KTImage>(glyphs->getObjectAtIndex(i)))
            return static_cast<QVScoreNoteImages*>(images->autorelease());
    gShared = images;
    if (!gScoreNoteImagesCleanUpRegistered) {
        gScoreNoteImagesCleanUpRegistered = true;
        KTTask::getCurrentTask()->registerCleanUpHandler(&QVScoreNoteImagesCleanUpHandler, nullptr);
    }
    return gShared;
}

void QVScoreNoteImagesCleanUpHandler(void*)
{
    // Clearing the pointer as well as releasing lets a later si() build a new drawer.
    KTReleaseAndClear(gShared);
    gScoreNoteImagesCleanUpRegistered = false;
}

//==============================================================================
// Glyphs

_KTPoint QVScoreNoteImages::getImageOffset(int type, int size)
{
    // One row holds the offsets, for the three sizes, that a range of glyph types shares. An
    // offset leads from the note head's or sign's anchor to the image's origin: type 3 at size 6
    // is drawn 4 left of and 22 above its anchor.
    struct Row {
        int first, last;
        _KTPoint six, three, two;
    };
    // The ranges do not overlap, so the order of the rows has no effect on the result.
    static constexpr Row rows[] = {
        {1, 1, {-4, -3}, {-2, -1}, {-1, -1}},
        {8, 14, {-4, -3}, {-2, -1}, {-1, -1}},
        {2, 2, {-4, -21}, {-2, -10}, {-1, -7}},
        {3, 5, {-4, -22}, {-2, -11}, {-1, -7}},
        {6, 6, {-4, -25}, {-2, -12}, {-1, -8}},
        {7, 7, {-4, -31}, {-2, -15}, {-1, -10}},
        {15, 15, {-3, -12}, {-2, -6}, {-1, -4}},
        {16, 16, {-4, -10}, {-2, -5}, {-1, -3}},
        {17, 17, {-7, -9}, {-3, -4}, {-2, -3}},
        {18, 19, {-11, -10}, {-6, -5}, {-4, -3}},
        {20, 20, {-8, -9}, {-4, -4}, {-3, -3}},
        {21, 21, {-8, -12}, {-4, -6}, {-3, -4}},
        {22, 22, {-7, -8}, {-3, -4}, {-2, -3}},
        {23, 23, {-1, -1}, {-1, -1}, {-1, -1}},
        {24, 24, {-10, -39}, {-5, -20}, {-3, -13}},
    };
    // The space variants exist at size 3 only.
    static constexpr Row smallRows[] = {
        {25, 25, {0, 0}, {-2, -1}, {0, 0}},
        {32, 37, {0, 0}, {-2, -1}, {0, 0}},
        {26, 26, {0, 0}, {-2, -10}, {0, 0}},
        {27, 29, {0, 0}, {-2, -11}, {0, 0}},
        {30, 30, {0, 0}, {-2, -12}, {0, 0}},
        {31, 31, {0, 0}, {-2, -15}, {0, 0}},
    };
    if (size != 6 && size != 3 && size != 2)
        return KTMakePoint(0, 0);
    auto pick = [size](const Row& row) { return size == 6 ? row.six : size == 3 ? row.three : row.two; };
    for (const Row& row : rows)
        if (type >= row.first && type <= row.last)
            return pick(row);
    for (const Row& row : smallRows)
        if (type >= row.first && type <= row.last)
            return pick(row);
    return KTMakePoint(0, 0);
}

// Null for an index outside the list and, through the cast, for an image that did not load;
// drawGlyph then draws nothing and reports nothing.
KTImage* QVScoreNoteImages::getGlyphImage(int type, int size)
{
    const int index = glyphIndex(type, size);
    if (!_noteImages || index < 0 || index >= _noteImages->getCount())
        return nullptr;
    return KTCast<KTImage>(_noteImages->getObjectAtIndex(index));
}

//==============================================================================
// Drawing

// Where each part of one glyph group goes.
struct QVScoreNoteImages::GlyphGroup {
    int type = 0;
    int accidental = kNoAccidental;
    int dots = 0;
    // The 64ths that neither the main value nor its dots express.
    int remainder = 0;
    int ledgerBelow = 0;
    int ledgerAbove = 0;
    bool showsTripletMark = false;
    float x = 0;  // the anchor's x
    float y0 = 0; // staff position 0
    float v = 0;  // the note head's (or the rest's) y
    float w = 0;  // the glyph's origin
    // The y that belongs to w: v plus the image offset.
    float a = 0;
};

// The observer is shared by all drawers rather than kept per object; passing null ends the
// reports.
void QVScoreNoteImages::setDrawingObserver(DrawingObserver observer, void* context)
{
    gObserver = observer;
    gObserverContext = context;
}

void QVScoreNoteImages::drawGlyph(int type, int size, float x, float y)
{
    KTImage* image = getGlyphImage(type, size);
    if (!image)
        return;
    image->drawAtPoint(KTMakePoint(x, y));
    if (gObserver)
        gObserver(gObserverContext, glyphName(glyphIndex(type, size)).c_str(), KTMakePoint(x, y));
}

// Works out the whole placement without drawing, so that drawing and measuring agree. Lengths
// scale with size: u is a sixth of it, and h, half of it, is the distance between neighbouring
// staff positions.
QVScoreNoteImages::GlyphGroup QVScoreNoteImages::layoutGroup(int pitch, int duration64ths, bool isTriplet, bool isRest,
    _KTPoint point, bool hasTonalMeaning, int keySignature, int size, bool showsTripletMark) const
{
    GlyphGroup group;
    const float u = size / 6.0f;
    const float h = size / 2.0f;
    group.x = point.x;
    group.y0 = point.y;
    group.showsTripletMark = isTriplet && showsTripletMark;

    // The main value and its dots.
    int main = 1;
    // The largest power of two that fits, from 1 to 64; a duration of 0 also gives 1.
    while (main * 2 <= duration64ths && main < 64)
        main *= 2;
    int rest = std::max(duration64ths - main, 0);
    if (main > 2)
        for (int half = main / 2; half >= 2 && rest >= half; half /= 2) {
            ++group.dots;
            rest -= half;
        }
    group.remainder = rest;
    // A whole note carries one dot at most; the rest are left unsaid.
    if (main == 64 && group.dots >= 2)
        group.dots = 0;
    int valueIndex = 0; // 0 whole ... 6 sixty-fourth
    // A main value of 16 is reached after two halvings, so the index is 2, a quarter.
    for (int f = 64; f > main; f /= 2)
        ++valueIndex;

    group.v = point.y;
    if (isRest) {
        // Whole and half rests share one glyph and differ only in height. At size 6 with tonal
        // meaning, the whole rest sits at y - 15 and the half rest 4 pixels lower, at y - 11;
        // without it they sit at y + 4 and y.
        group.type = valueIndex <= 1 ? kWholeRest : kQuarterRest + (valueIndex - 2);
        group.v = hasTonalMeaning ? point.y - 5 * h : point.y;
        const bool lowered = (valueIndex == 0 && !hasTonalMeaning) || (valueIndex == 1 && hasTonalMeaning);
        if (lowered)
            group.v += 4 * u;
    } else {
        // Kept by a note without tonal meaning: it stays at the given point, has its stem down and
        // gets no ledger lines.
        int position = 6;
        if (hasTonalMeaning) {
            // Rounding down keeps k within 0 to 11 for negative pitches too: -1 becomes octave -1
            // and k of 11.
            const int octave = int(std::floor(pitch / 12.0));
            const int k = pitch - 12 * octave;
            // A damaged tone-scale file may claim more than seven signs.
            const int key = std::clamp(keySignature, -kMaxKeySignature, kMaxKeySignature);
            const bool sharps = key >= 0;
            if (kBlackKey[k])
                group.accidental = sharps ? kSharpSign : kFlatSign;
            const int* classes = sharps ? kSharpClasses : kFlatClasses;
            const int* naturals = sharps ? kSharpNaturals : kFlatNaturals;
            // The signature overrides the plain spelling. With one sharp, class 6 needs no sign
            // because the signature already carries it, while class 5 needs a natural to cancel
            // it.
            for (int i = 0; i < std::abs(key); ++i) {
                if (k == classes[i]) {
                    group.accidental = kNoAccidental;
                    break;
                }
                if (k == naturals[i]) {
                    group.accidental = kNaturalSign;
                    break;
                }
            }
            // Seven positions make an octave: pitch 14 is octave 1, class 2, step 1, so position
            // 8, which is 24 pixels above the point at size 6.
            position = (sharps ? kSharpSteps[k] : kFlatSteps[k]) + 7 * octave;
            group.v = point.y - position * h;
            // One line for every second position from 0 down: positions 0 and -1 need one, -2
            // needs two. Above the staff, 12 and 13 need one and 14 needs two.
            group.ledgerBelow = position <= 0 ? (2 - position) / 2 : 0;
            group.ledgerAbove = position >= 12 ? (position - 10) / 2 : 0;
        }
        // A whole note has no stem. For the others valueIndex counts from 1, a half note, hence
        // the minus 1; positions up to 5 take the stem-up run.
        group.type = valueIndex == 0 ? kWholeNote : (position <= 5 ? kStemUpHalf : kStemDownHalf) + valueIndex - 1;
        // Lines lie on even positions and spaces on odd ones. The test is limited to size 3
        // because only that size has offsets for the variants.
        if (size == 3 && (position & 1))
            group.type += kSmallSpaceVariant;
    }
    const _KTPoint offset = getImageOffset(group.type, size);
    group.w = point.x + offset.x;
    group.a = group.v + offset.y;
    return group;
}

_KTRect QVScoreNoteImages::rectForGroup(const GlyphGroup& group, int size) const
{
    const float u = size / 6.0f;
    // The box of the main glyph, which the parts below widen as needed.
    _KTRect rect = KTMakeRect(group.w, group.a, 16 * u, 30 * u);
    if (group.showsTripletMark)
        rect = KTUnionRect(rect, KTMakeRect(group.w, group.a - 9 * u, 16 * u, 9 * u));
    if (group.accidental != kNoAccidental)
        rect = KTUnionRect(rect, KTMakeRect(group.w - 7 * u, group.v - 9 * u, 7 * u, 20 * u));
    // The spacing has to match drawNoteImageAt: the first dot 9u right of the glyph's origin, each
    // further one 4u on.
    for (int i = 0; i < group.dots; ++i)
        rect = KTUnionRect(rect, KTMakeRect(group.w + 9 * u + 4 * u * i, group.v - 5 * u, 10 * u, 10 * u));
    return rect;
}

_KTPoint QVScoreNoteImages::drawNoteImageAt(int pitch, int duration64ths, bool isTriplet, bool isRest, _KTPoint point,
    bool hasTonalMeaning, int keySignature, int* remainder, int size, bool showsTripletMark)
{
    const GlyphGroup group
        = layoutGroup(pitch, duration64ths, isTriplet, isRest, point, hasTonalMeaning, keySignature, size, showsTripletMark);
    if (remainder)
        *remainder = group.remainder;
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    const float u = size / 6.0f;
    const float s = float(size);
    if (context && group.ledgerBelow + group.ledgerAbove > 0) {
        context->setColor(KTColor::blackColor());
        context->setLineWidth(1);
        // Starts at position 0 and goes down; one size is two staff positions, the distance
        // between lines.
        for (int i = 0; i < group.ledgerBelow; ++i)
            context->strokeLine(group.x - 5 * u, group.y0 + i * s, group.x + 5 * u, group.y0 + i * s);
        // Starts at 6 sizes above y0, which is position 12, and goes up.
        for (int i = 0; i < group.ledgerAbove; ++i)
            context->strokeLine(group.x - 5 * u, group.y0 - (6 + i) * s, group.x + 5 * u, group.y0 - (6 + i) * s);
    }
    if (group.showsTripletMark && context) {
        context->setFont(KTFont::getSmallSystemFont());
        context->setColor(KTColor::blackColor());
        context->drawString(KTSTR("3"), group.w + 2 * u, group.a - u);
        if (gObserver)
            gObserver(gObserverContext, "3", KTMakePoint(group.w + 2 * u, group.a - u));
    }
    drawGlyph(group.type, size, group.w, group.a);
    if (group.accidental != kNoAccidental) {
        const _KTPoint sign = getImageOffset(group.accidental, size);
        drawGlyph(group.accidental, size, group.w + sign.x, group.v + sign.y);
    }
    const _KTPoint dot = getImageOffset(kDot, size);
    for (int i = 0; i < group.dots; ++i)
        drawGlyph(kDot, size, group.w + 9 * u + 4 * u * i, group.v + dot.y);
    // The anchor's x with the head's y, which walkNote uses as the start of a tie.
    return KTMakePoint(point.x, group.v);
}

// Takes the same arguments as drawNoteImageAt but needs no graphics context.
_KTRect QVScoreNoteImages::calcRectForNoteImageAt(int pitch, int duration64ths, bool isTriplet, bool isRest,
    _KTPoint point, bool hasTonalMeaning, int keySignature, int* remainder, int size, bool showsTripletMark)
{
    const GlyphGroup group
        = layoutGroup(pitch, duration64ths, isTriplet, isRest, point, hasTonalMeaning, keySignature, size, showsTripletMark);
    if (remainder)
        *remainder = group.remainder;
    return rectForGroup(group, size);
}

void QVScoreNoteImages::walkNote(int positionQuanta, int durationQuanta, bool isRest, int pitch, int keySignature,
    _KTPoint point, int barQuanta, float barX, bool hasTonalMeaning, float pixelsPerQuarter, int size,
    bool showsTripletMark, bool fillsRemainderWithRest, _KTRect* rect)
{
    // One glyph group, drawn or measured; answers the note head's point.
    auto group = [&](int duration64ths, bool isTriplet, bool rest, int groupPitch, _KTPoint at, bool mark,
                     int* remainder) {
        // A rectangle to fill means measuring, a null one drawing. When measuring, the answer is
        // merely the given point, which is enough because the tie is then left out.
        if (rect) {
            *rect = KTUnionRect(*rect, calcRectForNoteImageAt(groupPitch, duration64ths, isTriplet, rest, at,
                                           hasTonalMeaning, keySignature, remainder, size, mark));
            return at;
        }
        return drawNoteImageAt(
            groupPitch, duration64ths, isTriplet, rest, at, hasTonalMeaning, keySignature, remainder, size, mark);
    };
    // Any length or position that is not a multiple of 3 quanta marks a triplet.
    const bool isTriplet = durationQuanta % 3 != 0 || positionQuanta % 3 != 0;
    // Three triplet notes fill the time of two plain ones, so 16 quanta are written as 24.
    const int notated = isTriplet ? durationQuanta * 3 / 2 : durationQuanta;
    int remainder = 0;
    // A note across the bar line becomes two groups: position 90, duration 30 and a bar of 96 give
    // 6 quanta before the line and 24 from barX on. One that ends exactly on the line stays whole,
    // and triplets are not split.
    if (!isTriplet && positionQuanta < barQuanta && positionQuanta + durationQuanta > barQuanta) {
        const int first = barQuanta - positionQuanta;
        const _KTPoint head
            = group(first / kQuantaPer64th, false, isRest, pitch, point, showsTripletMark, &remainder);
        group((durationQuanta - first) / kQuantaPer64th, false, isRest, pitch, KTMakePoint(barX, point.y),
            showsTripletMark, &remainder);
        // Both parts have the same pitch, so the tie ends at the first head's height. Rests are
        // not tied.
        if (!isRest && !rect)
            drawArcBetweenPoints(head, KTMakePoint(barX, head.y), size);
        return;
    }
    const int duration64ths = notated / kQuantaPer64th;
    group(duration64ths, isTriplet, isRest, pitch, point, showsTripletMark, &remainder);
    if (fillsRemainderWithRest && remainder > 0 && !isTriplet) {
        // Sixteen 64ths make a quarter, hence 0.0625. A duration of 20 with a remainder of 4, at
        // 40 pixels per quarter, puts the rest 40 pixels to the right.
        const float x = point.x + std::floor((duration64ths - remainder) * 0.0625f * pixelsPerQuarter);
        int ignored = 0;
        // This rest's own remainder is dropped, so at most one rest follows the note.
        group(remainder, false, true, 0, KTMakePoint(x, point.y), false, &ignored);
    }
}

void QVScoreNoteImages::drawNoteAt(int positionQuanta, int durationQuanta, bool isRest, int pitch, int keySignature,
    _KTPoint point, int barQuanta, float barX, bool hasTonalMeaning, float pixelsPerQuarter, int size,
    bool showsTripletMark, bool fillsRemainderWithRest)
{
    if (durationQuanta <= 0)
        return;
    walkNote(positionQuanta, durationQuanta, isRest, pitch, keySignature, point, barQuanta, barX, hasTonalMeaning,
        pixelsPerQuarter, size, showsTripletMark, fillsRemainderWithRest, nullptr);
}

_KTRect QVScoreNoteImages::getRectForNote(int positionQuanta, int durationQuanta, bool isRest, int pitch,
    int keySignature, _KTPoint point, int barQuanta, float barX, bool hasTonalMeaning, float pixelsPerQuarter, int size,
    bool showsTripletMark, bool fillsRemainderWithRest)
{
    // Without a duration nothing is drawn, but the caller still gets a rectangle of one pixel at
    // the point.
    if (durationQuanta <= 0)
        return KTMakeRect(point.x, point.y, 1, 1);
    _KTRect rect = KTZeroRect;
    walkNote(positionQuanta, durationQuanta, isRest, pitch, keySignature, point, barQuanta, barX, hasTonalMeaning,
        pixelsPerQuarter, size, showsTripletMark, fillsRemainderWithRest, &rect);
    return rect;
}

void QVScoreNoteImages::drawArcBetweenPoints(_KTPoint from, _KTPoint to, int size)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (!context)
        return;
    const double u = size / 6.0;
    // The tie is part of a circle with half chord c and depth g, whose centre lies k from the
    // chord. At size 6 and 100 pixels apart, c is 45, g is 4 and k is about 251.
    const double c = 0.45 * (to.x - from.x);
    const double g = 4 * u;
    double k = (c * c - g * g) * 0.5 / g;
    // Limits the curvature of short ties: 20 pixels apart, c is 9 and k is 8.125, a ratio of 1.1,
    // so k becomes about 12.9.
    if (std::fabs(c / k) > 0.7)
        k = c / 0.7;
    const double radius = std::sqrt(k * k + c * c);
    const double theta = std::asin(std::clamp(c / k, -1.0, 1.0));
    const double mx = from.x + (to.x - from.x) / 2;
    // The centre lies above the heads, so the arc hangs below them.
    const double cy = from.y - k + 3 * u;
    context->setColor(KTColor::blackColor());
    context->openPath();
    context->moveTo(float(to.x - 3 * u), float(cy + radius * std::sin(M_PI / 2 - theta)));
    // Goes from right to left in steps of 3u, taking each y from the circle; the clamp keeps the
    // argument within the domain of acos.
    for (double x = to.x - 6 * u; x > from.x + 3 * u; x -= 3 * u)
        context->lineTo(float(x), float(cy + radius * std::sin(std::acos(std::clamp((x - mx) / radius, -1.0, 1.0)))));
    context->lineTo(float(from.x + 3 * u), float(cy + radius * std::sin(theta + M_PI / 2)));
    context->closePath();
    context->strokeCurrentPath();
    context->disposePath();
}

void QVScoreNoteImages::drawClefAt(_KTPoint point, int size)
{
    const _KTPoint offset = getImageOffset(kTrebleClef, size);
    drawGlyph(kTrebleClef, size, point.x + offset.x, point.y + offset.y);
}

void QVScoreNoteImages::drawKeySignatureAt(int keySignature, _KTPoint point, int size)
{
    // Staff positions of the first to seventh sign.
    static constexpr int sharpPositions[kMaxKeySignature] = {10, 7, 11, 8, 5, 10, 7};
    // Counted as in layoutGroup: the first flat, at 6, is the B of octave 0, and the first sharp,
    // at 10, is the F of the octave above.
    static constexpr int flatPositions[kMaxKeySignature] = {6, 9, 5, 8, 4, 6, 9};
    const int key = std::clamp(keySignature, -kMaxKeySignature, kMaxKeySignature);
    const int count = std::abs(key);
    if (count == 0)
        return;
    const float u = size / 6.0f;
    const float h = size / 2.0f;
    // More signs stand closer together: seven of them advance by 24u in all, where a spacing of 7u
    // would take 42u.
    const float spacing = count <= 2 ? 7 * u : count == 3 ? 6 * u : count == 4 ? 5 * u : 4 * u;
    const int type = key > 0 ? kSharp : kFlat;
    const int* positions = key > 0 ? sharpPositions : flatPositions;
    const float dy = getImageOffset(type, size).y;
    float x = point.x + 1;
    // At size 6 the first sharp, at position 10, is anchored 30 pixels above the point; only the y
    // of the image offset is applied.
    for (int i = 0; i < count; ++i, x += spacing)
        drawGlyph(type, size, x, point.y - positions[i] * h + dy);
}
