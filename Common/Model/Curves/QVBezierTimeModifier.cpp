/*
 * Samples the linked time curves of a wave segment's notes into that segment's reverse time table.
 * The chain and the wave segment must be set up before calcTimeTable, which reads both. It walks
 * the chain segment by segment, turns a curve point's y into a frame position and its x into a
 * fraction of the duration, and fills the entries between two points by straight interpolation.
 * During that walk the chain also holds two guard segments and the table stays locked; both are
 * undone on return.
 */
#include "Common/Model/Curves/QVBezierTimeModifier.h"

#include "KTFoundation/Collections/KTList.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS(QVBezierTimeModifier, TZBezierCurve)

static QVTimeModifierNote* noteAt(KTList* notes, int index)
{
    return dynamic_cast<QVTimeModifierNote*>(notes->getObjectAtIndex(index));
}

QVBezierTimeModifier* QVBezierTimeModifier::resetForWaveSegment(QVTimeModifierWaveSegment* waveSegment)
{
    _waveSegment = waveSegment;
    initWithDefaultSegments(waveSegment ? waveSegment->getDuration() : 0);
    return this;
}

// The first note decides the wave segment for the whole list. An empty list changes nothing; a
// first note without a wave segment clears _waveSegment but leaves the segments linked before in
// place.
QVBezierTimeModifier* QVBezierTimeModifier::setupForMelodyNotes(KTList* notes)
{
    if (!notes || notes->getCount() == 0)
        return nullptr;
    QVTimeModifierNote* first = noteAt(notes, 0);
    _waveSegment = first ? first->containingWaveSegment() : nullptr;
    if (!_waveSegment)
        return nullptr;
    removeAllSegments();
    for (int i = 0; i < notes->getCount(); ++i)
        if (QVTimeModifierNote* note = noteAt(notes, i))
            note->getBezierSegment()->addToBezierCurve(this);
    KTList* segments = bezierSegments();
    for (int i = segments->getCount() - 1; i >= 0; --i)
        static_cast<TZBezierSegment*>(segments->getObjectAtIndex(i))->calcCoefficients();
    return this;
}

namespace {

// The fractional table position of a source time, kept within a range that
// converts to an int safely.
int truncatedTablePosition(double position, int n)
{
    // The negated test also catches NaN, which fails every comparison and so ends up at -2 instead
    // of reaching the cast.
    if (!(position > -2))
        return -2;
    if (position > n + 2)
        return n + 2;
    return int(position);
}

} // namespace

void QVBezierTimeModifier::calcTimeTable(KTList* notes, int* outFirst, int* outLast)
{
    *outFirst = 0;
    *outLast = 0;
    if (!notes || notes->getCount() == 0 || !_waveSegment)
        return;
    const int n = _waveSegment->getParameterDataSize();
    const double d = _waveSegment->getDuration();
    *outLast = n;
    double* table = _waveSegment->getLockedReverseTimeTable();
    if (!table)
        return;
    // Unlocks on each way out from here. The guard remover further down is built later and so runs
    // earlier: the chain is restored before the table is unlocked.
    struct Unlock {
        QVTimeModifierWaveSegment* w;
        ~Unlock() { w->unlockReverseTimeTable(); }
    } unlock{_waveSegment};

    if (!_waveSegment->hasDetectedNotes() || !(d > 0) || n <= 0) {
        for (int k = 0; k <= n; ++k)
            table[k] = n > 0 ? k * (1.0 / n) : 0;
        return;
    }

    QVTimeModifierNote* firstNote = noteAt(notes, 0);
    QVTimeModifierNote* lastNote = noteAt(notes, notes->getCount() - 1);
    if (!firstNote || !lastNote || bezierSegments()->getCount() == 0)
        return;
    if (QVTimeModifierNote* previous = firstNote->previousNoteInSegment())
        firstNote = previous;
    if (QVTimeModifierNote* next = lastNote->nextNoteInSegment())
        lastNote = next;
    // Tested after the widening, so a change to the second note, whose previous neighbour is the
    // first, already recomputes the whole table.
    const bool whole = firstNote->isFirstNoteInSegment() || lastNote->isLastNoteInSegment();
    const double offset = _waveSegment->getTimeOffsetToSourceWave();

    // Guards that extend the chain by one duration at both ends, so that the
    // source offset and the table's last frame always lie on the curve.
    KTList* segments = bezierSegments();
    TZBezierSegment* firstSegment = static_cast<TZBezierSegment*>(segments->getFirstObject());
    TZBezierSegment* lastSegment = static_cast<TZBezierSegment*>(segments->getLastObject());
    KTRef<TZBezierSegment> frontGuard = KTRef<TZBezierSegment>::adopt(KTNewObject<TZBezierSegment>());
    {
        // The handle at p mirrors the first segment's start handle, so the tangent runs on without
        // a kink. With d = 3, p = (0, 0) and c = (0.1, 0.2), the guard starts at (-3, -3) with
        // control points (-2, -2) and (-0.1, -0.2).
        _TZBezierPoint p = firstSegment->startPoint(), c = firstSegment->startControlPoint();
        _TZBezierPoint start = {p.x - d, p.y - d};
        frontGuard->initWithPoints(start, start + (1.0 / 3.0) * (p - start), p - (c - p), p);
    }
    KTRef<TZBezierSegment> backGuard = KTRef<TZBezierSegment>::adopt(KTNewObject<TZBezierSegment>());
    {
        _TZBezierPoint q = lastSegment->endPoint(), e = lastSegment->endControlPoint();
        _TZBezierPoint end = {q.x + d, q.y + d};
        backGuard->initWithPoints(q, q - (e - q), end - (1.0 / 3.0) * (end - q), end);
    }
    frontGuard->insertInBezierCurveAfterSegment(this, nullptr);
    backGuard->addToBezierCurve(this);
    struct RemoveGuards {
        TZBezierSegment* front;
        TZBezierSegment* back;
        ~RemoveGuards()
        {
            front->removeFromBezierCurve();
            back->removeFromBezierCurve();
        }
    } removeGuards{frontGuard.get(), backGuard.get()};

    const int count = segments->getCount();
    auto segmentAt = [segments](int i) { return static_cast<TZBezierSegment*>(segments->getObjectAtIndex(i)); };

    // Where the chain reaches the source offset.
    int offsetIndex = count - 1;
    // An offset that lies exactly on a join belongs to the earlier segment. If no segment crosses
    // it, the last one, the back guard, is used.
    for (int i = 0; i < count; ++i)
        if (segmentAt(i)->startPoint().y < offset && segmentAt(i)->endPoint().y >= offset) {
            offsetIndex = i;
            break;
        }
    // Bisection on the parameter, which relies on y rising with t. It stops within 1e-5 seconds of
    // the offset or after 32 evaluations.
    double t = 0.5, step = 0.5;
    _TZBezierPoint p;
    segmentAt(offsetIndex)->getCurvePoint_for(&p, t);
    for (int evaluations = 1; evaluations < 32 && !(std::fabs(p.y - offset) < 1e-5); ++evaluations) {
        step *= 0.5;
        t += p.y < offset ? step : -step;
        segmentAt(offsetIndex)->getCurvePoint_for(&p, t);
    }
    const double xOffset = p.x;
    const double tOffset = t;

    int startIndex, endIndex, j;
    double startParameter, previousPosition, previousValue;
    if (whole) {
        startIndex = offsetIndex;
        // Starts a little before the offset so that, where the segment allows it, entry 0 is
        // interpolated between a sample on either side of it instead of being guessed from one
        // side.
        startParameter = std::max(0.0, tOffset - 0.001);
        previousPosition = 0;
        previousValue = 0;
        j = -1;
        endIndex = count - 1;
    } else {
        startIndex = segments->getIndexOfObjectIdenticalTo(firstNote->getBezierSegment());
        endIndex = segments->getIndexOfObjectIdenticalTo(lastNote->getBezierSegment());
        if (startIndex < 0 || endIndex < 0)
            return;
        startParameter = 0;
        _TZBezierPoint start = segmentAt(startIndex)->startPoint();
        // Frames up to the start of the first curve keep their old values. With offset 1, d = 4, n
        // = 400 and a start at y = 2, the position is 100, so j is 100 and entry 101 is the first
        // to be written.
        previousPosition = (start.y - offset) / d * n;
        j = truncatedTablePosition(previousPosition, n);
        *outFirst = j + 1;
        previousValue = (start.x - xOffset) / d;
    }

    for (int i = startIndex; i <= endIndex && j <= n; ++i) {
        TZBezierSegment* segment = segmentAt(i);
        double span = (segment->endPoint().x - segment->startPoint().x) / d * n * 1.5;
        // About one and a half samples per table frame; a segment that spans
        // less than that (or runs backwards) gives only its first sample. A
        // segment stretched more than forty-fold over the table, which only
        // a damaged curve is, is sampled no finer than that: the table has
        // no more frames to fill.
        int samples = span >= 1 ? int(std::min({span, 64.0 * (n + 1), 16777216.0})) : 0;
        double dt = samples > 0 ? 1.0 / samples : 2.0;
        // The end point at parameter 1 is left out because the next segment's first sample stands
        // at the same join.
        for (double parameter = i == startIndex ? startParameter : 0; parameter < 1 && j <= n; parameter += dt) {
            segment->getCurvePoint_for(&p, parameter);
            double position = (p.y - offset) / d * n;
            double value = (p.x - xOffset) / d;
            int jNext = truncatedTablePosition(position, n);
            // Entries are written only when a sample passes a new whole frame, and j never falls,
            // so none is written twice. From position 10.4 with value 0.100 to 11.2 with value
            // 0.108, entry 11 gets 0.6 / 0.8 * 0.008 + 0.100 = 0.106. The 1e-6 limit keeps
            // backward or nearly equal positions out of the division.
            if (j < jNext && position - previousPosition > 1e-6) {
                for (int k = std::max(j + 1, 0); k <= jNext && k <= n; ++k)
                    table[k] = (k - previousPosition) / (position - previousPosition) * (value - previousValue) + previousValue;
                j = jNext;
            }
            previousPosition = position;
            previousValue = value;
        }
    }
    *outLast = std::min(j, n);
    if (whole) {
        *outFirst = 0;
        *outLast = n;
    }
}
