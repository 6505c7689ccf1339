// The score-note drawer: glyph choice, spelling, ledger lines, dots, ties.
#include "Common/UserInterface/Representations/QVScoreNoteImages.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Values/KTValue.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS(QVScoreNoteImages, KTObject)

namespace {

// Main thread only.
QVScoreNoteImages* gShared = nullptr;
bool gCleanUpRegistered = false;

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
    kSmallSpaceVariant = 24, // added to a size-3 note type whose head sits in a space
};

enum Accidental { kNoAccidental = 0, kSharpSign = kSharp, kFlatSign = kFlat, kNaturalSign = kNatural };

// Diatonic step (C = 0 ... B = 6) of each pitch class, black keys spelled as
// sharps or as flats.
constexpr int kSharpSteps[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
constexpr int kFlatSteps[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
constexpr bool kBlackKey[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
// The key's sharps (F C G D A E B) and flats (B E A D G C F) as pitch
// classes, with the naturals of the same degrees.
constexpr int kSharpClasses[7] = {6, 1, 8, 3, 10, 5, 0};
constexpr int kSharpNaturals[7] = {5, 0, 7, 2, 9, 4, 11};
constexpr int kFlatClasses[7] = {10, 3, 8, 1, 6, 11, 4};
constexpr int kFlatNaturals[7] = {11, 4, 9, 2, 7, 0, 5};
constexpr int kMaxKeySignature = 7;

bool isSmallSize(int size) { return size == 3 || size == 2; }

void drawGlyph(KTImage* image, float x, float y)
{
    if (image)
        image->drawAtPoint(KTMakePoint(x, y));
}

} // namespace

//==============================================================================
// Life

void QVScoreNoteImages::initObject()
{
    KTObject::initObject();
    _noteImages = KTNewObject<KTList>();
    auto load = [this](const char* format, int number) {
        KTImage* image = KTImage::createWithResourceNamed(KTString::createWithFormat(format, number));
        _noteImages->addObject(image ? static_cast<KTObject*>(image) : KTNull::null());
    };
    // Entry 0 pads the list so that a size-6 glyph of type t is entry t.
    load("Note6_%02d", 2);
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

QVScoreNoteImages* QVScoreNoteImages::si()
{
    if (!gShared) {
        gShared = KTNewObject<QVScoreNoteImages>();
        if (!gCleanUpRegistered) {
            gCleanUpRegistered = true;
            KTTask::getCurrentTask()->registerCleanUpHandler(&QVScoreNoteImagesCleanUpHandler, nullptr);
        }
    }
    return gShared;
}

void QVScoreNoteImagesCleanUpHandler(void*)
{
    KTReleaseAndClear(gShared);
    gCleanUpRegistered = false;
}

//==============================================================================
// Glyphs

_KTPoint QVScoreNoteImages::getImageOffset(int type, int size)
{
    struct Row {
        int first, last;
        _KTPoint six, three, two;
    };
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

KTImage* QVScoreNoteImages::getGlyphImage(int type, int size)
{
    const int index = isSmallSize(size) ? 24 + type : type;
    if (!_noteImages || index < 0 || index >= _noteImages->getCount())
        return nullptr;
    return KTCast<KTImage>(_noteImages->getObjectAtIndex(index));
}

//==============================================================================
// Drawing

_KTPoint QVScoreNoteImages::drawNoteImageAt(int pitch, int duration64ths, bool isTriplet, bool isRest, _KTPoint point,
    bool hasTonalMeaning, int keySignature, int* remainder, int size, bool showsTripletMark)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    const float u = size / 6.0f;
    const float h = size / 2.0f;
    const float s = float(size);
    const float y0 = point.y;

    // The main value and its dots.
    int main = 1;
    while (main * 2 <= duration64ths && main < 64)
        main *= 2;
    int rest = std::max(duration64ths - main, 0);
    int dots = 0;
    if (main > 2)
        for (int half = main / 2; half >= 2 && rest >= half; half /= 2) {
            ++dots;
            rest -= half;
        }
    if (remainder)
        *remainder = rest;
    if (main == 64 && dots >= 2)
        dots = 0;
    // 0 whole ... 6 sixty-fourth.
    int valueIndex = 0;
    for (int f = 64; f > main; f /= 2)
        ++valueIndex;

    int type = 0;
    int accidental = kNoAccidental;
    float v = y0;
    if (isRest) {
        type = valueIndex <= 1 ? kWholeRest : kQuarterRest + (valueIndex - 2);
        v = hasTonalMeaning ? y0 - 5 * h : y0;
        const bool lowered = (valueIndex == 0 && !hasTonalMeaning) || (valueIndex == 1 && hasTonalMeaning);
        if (lowered)
            v += 4 * u;
    } else {
        int position = 6;
        if (hasTonalMeaning) {
            const int octave = int(std::floor(pitch / 12.0));
            const int k = pitch - 12 * octave;
            const int key = std::clamp(keySignature, -kMaxKeySignature, kMaxKeySignature);
            const bool sharps = key >= 0;
            const int step = sharps ? kSharpSteps[k] : kFlatSteps[k];
            if (kBlackKey[k])
                accidental = sharps ? kSharpSign : kFlatSign;
            const int* classes = sharps ? kSharpClasses : kFlatClasses;
            const int* naturals = sharps ? kSharpNaturals : kFlatNaturals;
            for (int i = 0; i < std::abs(key); ++i) {
                if (k == classes[i]) {
                    accidental = kNoAccidental;
                    break;
                }
                if (k == naturals[i]) {
                    accidental = kNaturalSign;
                    break;
                }
            }
            position = step + 7 * octave;
            v = y0 - position * h;
            if (context) {
                context->setColor(KTColor::blackColor());
                context->setLineWidth(1);
                const int below = position <= 0 ? (2 - position) / 2 : 0;
                const int above = position >= 12 ? (position - 10) / 2 : 0;
                for (int i = 0; i < below; ++i)
                    context->strokeLine(point.x - 5 * u, y0 + i * s, point.x + 5 * u, y0 + i * s);
                for (int i = 0; i < above; ++i)
                    context->strokeLine(point.x - 5 * u, y0 - (6 + i) * s, point.x + 5 * u, y0 - (6 + i) * s);
            }
        }
        if (valueIndex == 0)
            type = kWholeNote;
        else
            type = (position <= 5 ? kStemUpHalf : kStemDownHalf) + valueIndex - 1;
        if (size == 3 && (position & 1))
            type += kSmallSpaceVariant;
    }

    const _KTPoint offset = getImageOffset(type, size);
    const float w = point.x + offset.x;
    const float a = v + offset.y;
    if (isTriplet && showsTripletMark && context) {
        if (KTAppearance* appearance = KTAppearance::getCurrentAppearance())
            context->setFont(appearance->getSmallSystemFont());
        context->setColor(KTColor::blackColor());
        context->drawString(KTSTR("3"), w + 2 * u, a - u);
    }
    drawGlyph(getGlyphImage(type, size), w, a);
    if (accidental != kNoAccidental) {
        const _KTPoint sign = getImageOffset(accidental, size);
        drawGlyph(getGlyphImage(accidental, size), w + sign.x, v + sign.y);
    }
    const _KTPoint dot = getImageOffset(kDot, size);
    for (int i = 0; i < dots; ++i)
        drawGlyph(getGlyphImage(kDot, size), w + 9 * u + 4 * u * i, v + dot.y);
    return KTMakePoint(point.x, v);
}

void QVScoreNoteImages::drawNoteAt(int positionQuanta, int durationQuanta, bool isRest, int pitch, int keySignature,
    _KTPoint point, int barQuanta, float barX, bool hasTonalMeaning, float pixelsPerQuarter, int size,
    bool showsTripletMark, bool fillsRemainderWithRest)
{
    if (durationQuanta <= 0)
        return;
    const bool isTriplet = durationQuanta % 3 != 0 || positionQuanta % 3 != 0;
    const int notated = isTriplet ? durationQuanta * 3 / 2 : durationQuanta;
    int remainder = 0;
    if (!isTriplet && positionQuanta < barQuanta && positionQuanta + durationQuanta > barQuanta) {
        const int first = barQuanta - positionQuanta;
        const _KTPoint head = drawNoteImageAt(pitch, first / kQuantaPer64th, false, isRest, point, hasTonalMeaning,
            keySignature, &remainder, size, showsTripletMark);
        drawNoteImageAt(pitch, (durationQuanta - first) / kQuantaPer64th, false, isRest, KTMakePoint(barX, point.y),
            hasTonalMeaning, keySignature, &remainder, size, showsTripletMark);
        if (!isRest)
            drawArcBetweenPoints(head, KTMakePoint(barX, head.y), size);
        return;
    }
    const int duration64ths = notated / kQuantaPer64th;
    drawNoteImageAt(pitch, duration64ths, isTriplet, isRest, point, hasTonalMeaning, keySignature, &remainder, size,
        showsTripletMark);
    if (fillsRemainderWithRest && remainder > 0 && !isTriplet) {
        const float x = point.x + std::floor((duration64ths - remainder) * 0.0625f * pixelsPerQuarter);
        int ignored = 0;
        drawNoteImageAt(0, remainder, false, true, KTMakePoint(x, point.y), hasTonalMeaning, keySignature, &ignored,
            size, false);
    }
}

void QVScoreNoteImages::drawArcBetweenPoints(_KTPoint from, _KTPoint to, int size)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (!context)
        return;
    const double u = size / 6.0;
    const double c = 0.45 * (to.x - from.x);
    const double g = 4 * u;
    double k = (c * c - g * g) * 0.5 / g;
    if (std::fabs(c / k) > 0.7)
        k = c / 0.7;
    const double radius = std::sqrt(k * k + c * c);
    const double theta = std::asin(std::clamp(c / k, -1.0, 1.0));
    const double mx = from.x + (to.x - from.x) / 2;
    const double cy = from.y - k + 3 * u;
    context->setColor(KTColor::blackColor());
    context->openPath();
    context->moveTo(float(to.x - 3 * u), float(cy + radius * std::sin(M_PI / 2 - theta)));
    for (double x = to.x - 6 * u; x > from.x + 3 * u; x -= 3 * u)
        context->lineTo(float(x), float(cy + radius * std::sin(std::acos(std::clamp((x - mx) / radius, -1.0, 1.0)))));
    context->lineTo(float(from.x + 3 * u), float(cy + radius * std::sin(theta + M_PI / 2)));
    context->closePath();
    context->strokeCurrentPath();
    context->disposePath();
}
