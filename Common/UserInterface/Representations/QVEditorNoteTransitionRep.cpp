/*
 * Lays out and strokes the three transition curves between a note and its successor. Every
 * calcRects goes through calcTransitionRects, which fills the appearance, selection and background
 * rectangles and the rise flag. The draw methods rebuild the curve from that stored appearance
 * rectangle and flag, so calcRects has to run before draw whenever zoom, pitch or timing changes.
 * Formant and amplitude share drawBlendedTransition, while pitch integrates the segment's blend
 * table itself; both ways end in strokeTwice.
 */
#include "Common/UserInterface/Representations/QVEditorNoteTransitionRep.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVSupportingTables.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/Representations/QVEditorNoteRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <vector>

KT_IMPLEMENT_CLASS(QVEditorNotePitchTransRep, QVNoteDisplayRep)
KT_IMPLEMENT_CLASS(QVEditorNoteFormTransRep, QVNoteDisplayRep)
KT_IMPLEMENT_CLASS(QVEditorNoteAmpTransRep, QVNoteDisplayRep)

using QVEditorNoteDrawing::roundY;

namespace {

enum class Kind { pitch, formant, amplitude };

// The height at which a note's end of the transition is drawn. Only the formant kind is shifted: a
// centre of 6000 cents with an offset of -200 gives 5800, while pitch and amplitude both stay at
// 6000.
float pitchOf(QVMelodyNote* note, Kind kind)
{
    float cents = note->displayPitchCenter();
    if (kind == Kind::formant)
        cents += note->formantOffsetInCent();
    return cents;
}

bool wants(QVMelodyNote* note, Kind kind)
{
    switch (kind) {
    case Kind::pitch:
        return note->wantsPitchTransition();
    case Kind::formant:
        return note->wantsFormantTransition();
    case Kind::amplitude:
        return note->wantsAmpTransition();
    }
    return false;
}

// The strip from the note to the next one; unchanged without a next note.
void calcTransitionRects(TZDisplayRep* rep, Kind kind, _KTRect* appearance, _KTRect* selection, _KTRect* background, bool* rises)
{
    auto* note = dynamic_cast<QVMelodyNote*>(rep->getDisplayedItem());
    QVWaveSegment* segment = note ? note->containingWaveSegment() : nullptr;
    auto* view = dynamic_cast<QVEditorView*>(rep->getRepresentationView());
    QVMelodyNote* next = note ? note->nextNoteInSegment() : nullptr;
    if (!note || !segment || !view || !next)
        return;
    const double pps = view->getPixPerSecond();
    const float pxPerCent = view->getCentHeight();
    const _KTPoint anchor = view->getContentAnchor();
    // Truncation puts the strip's ends and the boundary on whole pixels: anchor 10, 100 pixels per
    // second and time 1.237 give 133.
    auto columnOf = [&](double sourceTime) { return std::trunc(anchor.x + pps * segment->displayExternalTimeForSourceTime(sourceTime)); };
    const double end = note->endInSourceWave();
    const double boundary = columnOf(end);
    double xs = boundary, xe = boundary;
    if (kind == Kind::pitch) {
        // Beside silence or noise both ends stay at the boundary, which leaves a strip 7 pixels
        // wide.
        if (!note->isSilenceOrNoise() && !next->isSilenceOrNoise()) {
            xs = columnOf(note->bestPitchPosition());
            xe = columnOf(next->bestPitchPosition());
        }
    } else {
        const double transition = kind == Kind::amplitude ? note->ampTransition() : note->formantTransition();
        // Each side takes at most half of its note, so the transitions into and out of one note
        // cannot cross. With a transition of 0.2 and durations of 0.3 and 1.0, before is 0.15 and
        // after is 0.2.
        const double before = std::min(transition, note->durationInSourceWave() / 2);
        const double after = std::min(transition, next->durationInSourceWave() / 2);
        xs = columnOf(end - before);
        xe = columnOf(end + after);
    }
    // Three pixels of margin on either side leave room for the thick stroke; the drawing code
    // takes them off again. Ends at 100 and 140 give left 97 and width 47, and the curve starts at
    // 97 + 3 = 100.
    float width = float(xe - xs + 7), left = float(xs - 3);
    // The part that can be hit is 30 percent of the strip, capped at 10 pixels: a width of 20
    // gives 6, a width of 47 gives 10.
    const float handle = std::trunc(width * 0.3f) < 10 ? std::trunc(width * 0.3f) : 10;
    const float handleX = std::trunc(float(boundary) - handle / 2);
    // The rise flag compares these two strictly, so equal pitches count as falling.
    const float v1 = pitchOf(note, kind), v2 = pitchOf(next, kind);
    const float y1 = float(roundY(anchor.y - pxPerCent * v1)), y2 = float(roundY(anchor.y - pxPerCent * v2));
    const float mid = std::trunc((y1 + y2) / 2);
    float height = std::trunc(std::fabs(y1 - y2));
    // At least 200 cents high and centred between the two pitches, so that notes of equal pitch
    // still get a strip with some height.
    height = std::max(height, std::trunc(pxPerCent * 200));
    float top = std::trunc(mid - height / 2);
    // The unwanted transition's box is as wide as the hit strip and centred on this note's pitch,
    // so all three rectangles become the same.
    if (!wants(note, kind)) {
        left = handleX;
        top = y1 - 5;
        width = handle;
        height = 10;
    }
    *rises = v2 > v1;
    *appearance = *background = KTMakeRect(left, top, width, height);
    *selection = KTMakeRect(handleX, top, handle, height);
}

// The outer 5-pixel stroke, then the inner 1-pixel one.
void strokeTwice(const std::vector<_KTPoint>& points, bool selected)
{
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    if (!gc || points.size() < 2)
        return;
    QVAppearance* appearance = QVAppearance::si();
    gc->saveState();
    // The wide pass has to come first, because it would otherwise cover the thin line.
    for (const auto& [inner, width] : {std::pair{false, 5.0f}, std::pair{true, 1.0f}}) {
        appearance->setColorForNoteTransition(inner, selected);
        gc->setLineWidth(width);
        gc->openPath();
        gc->moveTo(points[0].x, points[0].y);
        for (size_t i = 1; i < points.size(); ++i)
            gc->lineTo(points[i].x, points[i].y);
        gc->strokeCurrentPath();
    }
    gc->restoreState();
}

// The raised-cosine blend across the strip of a formant or amplitude
// transition; nothing beside silence or noise or for an unwanted one.
bool drawBlendedTransition(TZDisplayRep* rep, Kind kind, _KTRect r, bool rises, bool selected)
{
    // The result tells the calling draw whether anything was stroked and needs committing.
    auto* note = dynamic_cast<QVMelodyNote*>(rep->getDisplayedItem());
    QVMelodyNote* next = note ? note->nextNoteInSegment() : nullptr;
    if (!note || !next || note->isSilenceOrNoise() || next->isSilenceOrNoise() || !wants(note, kind))
        return false;
    // Both notes must be able to change formants, since the blend runs from one into the other.
    if (kind == Kind::formant && !(note->playAlgorithmCanChangeFormants() && next->playAlgorithmCanChangeFormants()))
        return false;
    // Takes off the margins: 3 pixels at the sides, as added by calcTransitionRects, and 2 at top
    // and bottom.
    const float x0 = r.x + 3, W = r.width - 6, A = r.height - 4;
    // A rising curve starts at the bottom edge and goes up, which is towards smaller y.
    const float y0 = rises ? r.y + r.height - 2 : r.y + 2;
    const float direction = rises ? -1.0f : 1.0f;
    std::vector<_KTPoint> points{KTMakePoint(x0, y0)};
    // Too narrow for a visible blend, so one vertical line spans the full height.
    if (W < 5) {
        points.push_back(KTMakePoint(x0, y0 + direction * A));
    } else {
        QVSupportingTables* tables = QVSupportingTables::si();
        const float* blend = tables->getBlendTable();
        const int size = tables->getBlendTableSize();
        for (int c = 1; c < W; ++c) {
            // Maps the pixel column to a table entry: with 1000 entries and W of 40, column 10
            // reads entry 250. The minimum keeps rounding from reaching past the last entry.
            const int index = std::min(size - 1, int(std::trunc(c * size / W)));
            points.push_back(KTMakePoint(x0 + c, y0 + direction * A * blend[index]));
        }
    }
    strokeTwice(points, selected);
    return true;
}

} // namespace

//==============================================================================
// Pitch (14)

void QVEditorNotePitchTransRep::initObject()
{
    // The base sets the general note type, so it must run before the type is replaced here.
    QVNoteDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVEditorNotePitchTransRepType));
}

// draw reads the blend table afresh each time, so no cached curve has to be dropped here.
void QVEditorNotePitchTransRep::invalidatePitchCurve() { invalidate(1, 1); }

void QVEditorNotePitchTransRep::calcRects()
{
    calcTransitionRects(this, Kind::pitch, &_appearanceRect, &_selectionRect, &_newBackgroundRect, &_risesToNext);
}

void QVEditorNotePitchTransRep::draw(_KTRect rect)
{
    auto* note = dynamic_cast<QVMelodyNote*>(_displayedItem);
    QVMelodyNote* next = note ? note->nextNoteInSegment() : nullptr;
    QVWaveSegment* segment = note ? note->containingWaveSegment() : nullptr;
    if (!note || !next || !segment || note->isSilenceOrNoise() || next->isSilenceOrNoise())
        return;
    // The table is brought up to date before it is locked. From the lock on, control has to reach
    // the unlock at the end, so do not add an early return in between.
    segment->validateNoteBlendTable();
    const float* blend = segment->getLockedNoteBlendTable();
    QVNoteDisplayRep::draw(rect);
    const _KTRect r = _appearanceRect;
    const float x0 = r.x + 3;
    // The lower limit keeps the division by W valid: the box of an unwanted transition can be
    // narrower than the 6 pixels taken off here.
    const float W = std::max(1.0f, r.width - 6);
    float A = std::max(1.0f, r.height - 4);
    if (_risesToNext)
        A = -A;
    const float y0 = _risesToNext ? r.y + r.height - 2 : r.y + 2;
    // The curve covers the n table entries between the two best pitch positions.
    const int i0 = segment->dataIndexForSourceTime(note->bestPitchPosition());
    const int n = segment->dataIndexForSourceTime(next->bestPitchPosition()) - i0;
    // A next note whose best pitch position does not lie after this one's
    // leaves nothing to integrate: no curve.
    if (blend && n > 0) {
        // Builds the running sum of the scaled entries times the signed height. With scale 0.25,
        // four entries of 1 and A of -40, the values are -10, -20, -30 and -40.
        const float scale = note->transitionIntegralScale();
        std::vector<float> values(static_cast<size_t>(n));
        float sum = 0;
        for (int k = 0; k < n; ++k) {
            sum += scale * blend[i0 + k];
            values[size_t(k)] = A * sum;
        }
        // Table entries per pixel column: 200 entries over 40 pixels give 5, so column 3 reads
        // entry 15.
        const double step = double(n) / W;
        auto valueAt = [&](int c) { return values[size_t(std::min(n - 1, int(std::trunc(c * step))))]; };
        // Skips the leading columns in which the curve has moved by less than a pixel. If it never
        // moves that far, first reaches W and nothing is stroked.
        int first = 0;
        while (first < W && int(std::trunc(first * step)) < n && std::fabs(valueAt(first)) < 1)
            ++first;
        if (first < W) {
            std::vector<_KTPoint> points{KTMakePoint(x0 + first, y0)};
            if (W < 5) {
                points.push_back(KTMakePoint(x0 + first, y0 + A));
            } else {
                float previous = y0;
                for (int c = first + 1; c < W; ++c) {
                    const float y = y0 + valueAt(c);
                    // Adds a point only after a move of more than half a pixel from the last one
                    // kept, so flat stretches cost no points and a flat tail is not drawn.
                    if (std::fabs(y - previous) > 0.5f) {
                        points.push_back(KTMakePoint(x0 + c, y));
                        previous = y;
                    }
                }
            }
            strokeTwice(points, _isSelected);
        }
    }
    commitDrawing();
    // The lock is given back only if a table was obtained, and only after the last read from it.
    if (blend)
        segment->unlockNoteBlendTable();
}

//==============================================================================
// Formant (15) and amplitude (16)

void QVEditorNoteFormTransRep::initObject()
{
    QVNoteDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteFormTransRepType));
}

void QVEditorNoteFormTransRep::calcRects()
{
    calcTransitionRects(this, Kind::formant, &_appearanceRect, &_selectionRect, &_newBackgroundRect, &_risesToNext);
}

void QVEditorNoteFormTransRep::draw(_KTRect rect)
{
    QVNoteDisplayRep::draw(rect);
    if (drawBlendedTransition(this, Kind::formant, _appearanceRect, _risesToNext, _isSelected))
        commitDrawing();
}

void QVEditorNoteAmpTransRep::initObject()
{
    QVNoteDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteAmpTransRepType));
}

void QVEditorNoteAmpTransRep::calcRects()
{
    calcTransitionRects(this, Kind::amplitude, &_appearanceRect, &_selectionRect, &_newBackgroundRect, &_risesToNext);
}

void QVEditorNoteAmpTransRep::draw(_KTRect rect)
{
    QVNoteDisplayRep::draw(rect);
    if (drawBlendedTransition(this, Kind::amplitude, _appearanceRect, _risesToNext, _isSelected))
        commitDrawing();
}
