// QVWaveSegment: the raw and shaped note blends with the best pitch
// positions, the original distance to the central curve, the wide-align
// pitch difference, and the note event data with the phase-continue modes.
#include "Common/Model/Resynthesis/QVWaveSegment.h"

#include "Common/Model/Analysis/Filters.h"
#include "Common/Model/Analysis/KTFastFourierTransformer.h"
#include "Common/Model/Melody/QVData.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace {
QVMelodyNote* blendNoteIn(KTList* notes, int index) { return static_cast<QVMelodyNote*>(notes->getObjectAtIndex(index)); }
constexpr const char* kNormalisationFailure = "Wave Segment: rawNoteBlendTable: Hier stimmt was nicht!";
} // namespace

//==============================================================================
// Raw note blend

void QVWaveSegment::calcRawNoteBlend(KTList* listed)
{
    // calcRawNoteBlend builds a steadiness curve b over the notes, then stores 1 - b as the raw
    // blend and a second table with the slow pitch drift. It also sets each worked note's best
    // pitch position, which calcNoteBlendTransition depends on.
    if (!hasDetectedNotes() || !listed || listed->getCount() == 0)
        return;
    const int n = _parameterDataSize;
    const double r = _parameterValuesPerSecond;
    // The copy grows by the neighbour notes below, so the caller's list stays as it was.
    KTRef<KTList> notes = KTRef<KTList>::adopt(KTNewObject<KTList>());
    notes->addObjectsFromList(listed);

    // 1. The output range.
    const int o0 = isFirstNote(blendNoteIn(notes.get(), 0)) ? 0 : frameOfSourceTime(blendNoteIn(notes.get(), 0)->startInSourceWave());
    // The note after the listed ones is rewritten too, because the transition at their shared
    // border changes both sides of it.
    int o1 = n;
    if (QVMelodyNote* after = nextNote(static_cast<QVMelodyNote*>(notes->getLastObject()))) {
        notes->addObject(after);
        o1 = isLastNote(after) ? n : frameOfSourceTime(after->endInSourceWave());
    }
    // 2. The working range, one note wider on each side.
    if (QVMelodyNote* before = previousNote(blendNoteIn(notes.get(), 0)))
        notes->insertObjectAtIndex(before, 0);
    // The wider list only gives the filters and notches real surroundings. With note 5 of ten
    // listed, raw is written for notes 5 and 6, while the curve is worked out over notes 4 to 7.
    QVMelodyNote* first = blendNoteIn(notes.get(), 0);
    const int w0 = isFirstNote(first) ? 0 : frameOfSourceTime(first->startInSourceWave());
    if (QVMelodyNote* after = nextNote(static_cast<QVMelodyNote*>(notes->getLastObject())))
        notes->addObject(after);
    QVMelodyNote* last = static_cast<QVMelodyNote*>(notes->getLastObject());
    const int w1 = isLastNote(last) ? n : frameOfSourceTime(last->endInSourceWave());

    float* tonality = getLockedOrigTonality();
    float* envelope = getLockedOrigEnvelope();
    float* cents = getLockedOrigCent();
    float* raw = _getLockedRawNoteBlendTable();
    float* wide = _getLockedWideAlignPitchDiff();
    // Each return from here on, the early ones included, runs this destructor. It unlocks just
    // those tables whose lock gave a pointer.
    struct Unlock {
        QVWaveSegment* s;
        float *t, *e, *c, *r, *w;
        ~Unlock()
        {
            if (t) s->unlockOrigTonality();
            if (e) s->unlockOrigEnvelope();
            if (c) s->unlockOrigCent();
            if (r) s->_unlockRawNoteBlendTable();
            if (w) s->_unlockWideAlignPitchDiff();
        }
    } unlock{this, tonality, envelope, cents, raw, wide};
    if (!tonality || !envelope || !cents || !raw || !wide)
        return;

    // A curve that cannot be normalised leaves neutral blends (every frame a
    // steady core, no slow drift): the stale ones were made for the notes
    // before the edit and would bend the pitch where no transition now is.
    auto neutral = [&] {
        KTLog("%s", kNormalisationFailure);
        // Both range ends are inclusive and capped at n, so the tables need n + 1 entries.
        for (int f = std::max(o0, 0); f <= std::min(o1, n); ++f)
            raw[f] = 0.0f;
        for (int f = std::max(w0, 0); f <= std::min(w1, n); ++f)
            wide[f] = 0.0f;
        wide[n] = 0.0f;
    };
    if (w0 >= w1) {
        neutral();
        return;
    }

    // 3. Tonal, loud frames.
    std::vector<float> b(size_t(n) + 2, 0.0f);
    // Tonality counts by its cube and level only by its fourth root, so a loud but noisy frame
    // stays low. Tonality 0.5 with envelope 16 gives 0.125 * 2 = 0.25. The 1e-5 floor keeps weak
    // frames above the zeros that the notches write.
    for (int f = w0; f <= w1; ++f) {
        float value = 0;
        if (tonality[f] >= 1e-6f)
            value = float(std::pow(double(tonality[f]), 3.0) * std::pow(std::max(0.0, double(envelope[f])), 0.25));
        b[size_t(f)] = std::max(value, 1e-5f);
    }
    // The span includes w1. The filter widths passed with it scale by r / 441, so they cover the
    // same time at any parameter rate: 30 frames at 441 values per second, 60 at 882.
    const int span = w1 - w0 + 1;
    // 4.
    Filters_filter(b.data() + w0, span, float(r / 441.0 * 30.0), 0);
    // 5. Notches at the note starts.
    const int a0 = int(0.023 * r);
    // Clips to the working range, so callers may pass ranges that stick out of it; a count of zero
    // or less clears nothing.
    auto clear = [&](int from, int count) {
        for (int f = from; f < from + count; ++f)
            if (f >= w0 && f <= w1)
                b[size_t(f)] = 0.0f;
    };
    for (int i = 0; i < notes->getCount(); ++i) {
        QVMelodyNote* note = blendNoteIn(notes.get(), i);
        const double duration = note->durationInSourceWave();
        // The notch reaches d frames into this note and a frames back into the previous one. A
        // note under 70 ms gives up only 30 percent of its length, so that its core survives. At
        // 441 values per second a 50 ms note after a long one has d = 6 and a = 10, which clears
        // 16 frames from start - 10.
        const int d = duration < 0.07 ? int(duration * 0.3 * r) : a0;
        QVMelodyNote* previous = previousNote(note);
        const int a = previous && previous->durationInSourceWave() < 0.07 ? int(previous->durationInSourceWave() * 0.3 * r) : a0;
        if (d > -a)
            clear(frameOfSourceTime(note->startInSourceWave()) - a, d + a);
    }
    // 6. Nothing before the first note, nothing after the last one.
    clear(w0, frameOfSourceTime(first->startInSourceWave()) - w0);
    {
        // The end of the last worked note has no following note to cut its notch, so its tail is
        // cleared here, through w1 itself.
        const double duration = last->durationInSourceWave();
        const int a = duration < 0.07 ? int(duration * 0.3 * r) : a0;
        const int from = frameOfSourceTime(last->endInSourceWave()) - a;
        clear(from, w1 - from + 1);
    }
    // 7.
    Filters_filter(b.data() + w0, span, float(r / 441.0 * 10.0), 0);
    // 8. Plateaus between each note's first and last local maximum.
    for (int i = 0; i < notes->getCount(); ++i) {
        QVMelodyNote* note = blendNoteIn(notes.get(), i);
        const int s = std::max(frameOfSourceTime(note->startInSourceWave()), w0);
        const int t = std::min(frameOfSourceTime(note->endInSourceWave()), w1);
        if (s >= t)
            continue;
        // Skips a fall left over from the previous note, then climbs to the first local maximum.
        // The search for m2 does the same backwards from the end.
        int m1 = s;
        while (m1 < t && b[size_t(m1 + 1)] < b[size_t(m1)])
            ++m1;
        while (m1 < t && b[size_t(m1 + 1)] >= b[size_t(m1)])
            ++m1;
        int m2 = t;
        while (m2 > w0 && m2 > s && b[size_t(m2 - 1)] < b[size_t(m2)])
            --m2;
        while (m2 > w0 && m2 > s && b[size_t(m2 - 1)] >= b[size_t(m2)])
            --m2;
        // Dips inside a note must not look like transitions, so all between the two outer peaks is
        // raised to the higher one: 0 3 1 5 0 becomes 0 5 5 5 0. With a single peak m1 equals m2
        // and nothing changes.
        if (m1 < m2) {
            const float top = std::max(b[size_t(m1)], b[size_t(m2)]);
            for (int f = m1; f <= m2; ++f)
                b[size_t(f)] = top;
        }
    }
    // 9.
    Filters_filter(b.data() + w0, span, float(r / 441.0 * 10.0), 0);
    // 10. Ramps from each valley to the next peak and back down to 0..1.
    int k = w0;
    while (k < w1 && b[size_t(k + 1)] <= b[size_t(k)])
        ++k;
    // The curve only falls or stays flat up to the end, so there is no valley to start a ramp
    // from.
    if (k >= w1) {
        neutral();
        return;
    }
    // One round handles valley, peak, next valley, and scales each flank by its own height. With
    // the values 2, 10 and 4, a 6 on the way up becomes (6 - 2) / 8 = 0.5, and a 7 on the way down
    // (7 - 4) / 6 = 0.5.
    while (k < w1) {
        const int l0 = k;
        int p = l0;
        while (p < w1 && b[size_t(p + 1)] >= b[size_t(p)])
            ++p;
        const float low0 = b[size_t(l0)];
        // The 1e-6 minimum keeps a flat flank from dividing by zero.
        const float rise = std::max(b[size_t(p)] - low0, 1e-6f);
        int l1 = p;
        while (l1 < w1 && b[size_t(l1 + 1)] <= b[size_t(l1)])
            ++l1;
        // The peak and the valley must be read before the loops below overwrite the curve.
        const float peak = b[size_t(p)];
        const float low1 = b[size_t(l1)];
        const float fall = std::max(peak - low1, 1e-6f);
        for (int f = l0; f < p; ++f)
            b[size_t(f)] = (b[size_t(f)] - low0) / rise;
        // The peak belongs to this loop and becomes 1. Frame l1 is left unscaled, because the next
        // round reads it as its own low0.
        for (int f = p; f < l1; ++f)
            b[size_t(f)] = (b[size_t(f)] - low1) / fall;
        // Without progress, as when a NaN makes the comparisons false, the loop would never end.
        if (l1 <= l0)
            break;
        k = l1;
    }
    // 11. Best pitch positions; steady cores where no transition is wanted.
    for (int i = 0; i < notes->getCount(); ++i) {
        QVMelodyNote* note = blendNoteIn(notes.get(), i);
        QVMelodyNote* previous = previousNote(note);
        QVMelodyNote* next = nextNote(note);
        const int s = previous ? frameOfSourceTime(note->startInSourceWave()) : 0;
        // The last note runs to n + 1, so that the closing frame n is included.
        const int e = std::min(next ? frameOfSourceTime(note->endInSourceWave()) : n + 1, n + 1);
        auto fill = [&](int from, int to) {
            for (int f = std::max(from, 0); f < to && f <= n; ++f)
                b[size_t(f)] = 1.0f;
        };
        // Turns a frame into source time, held between the start and the end of the segment.
        auto position = [&](int frame) { return _timeOffsetToSourceWave + std::min(_duration, std::max(0.0, frame / r)); };
        int top = s;
        // The strict comparison keeps the earliest frame among equal maxima, so on a plateau the
        // best pitch position is its first frame.
        for (int f = s + 1; f < e && f <= n; ++f)
            if (b[size_t(f)] > b[size_t(top)])
                top = f;
        // Silence and noise have no pitch to glide from or to: the whole note counts as steady and
        // its position is its start.
        if (note->isSilenceOrNoise()) {
            fill(s, e);
            note->setBestPitchPosition(position(s));
            continue;
        }
        note->setBestPitchPosition(position(top));
        // The wish for a transition is asked of the earlier note of a pair. Without a glide into
        // this note, the part before the top becomes steady and the best position moves to the
        // note start.
        if (!previous || previous->isSilenceOrNoise() || !previous->wantsPitchTransition()) {
            fill(s, top);
            note->setBestPitchPosition(position(s));
        }
        // The same choice for the way out, this time with the note's own wish and the next note's
        // kind.
        if (!((next && !next->isSilenceOrNoise() && note->wantsPitchTransition()) || top >= e))
            fill(top, e);
    }
    // 12.
    for (int f = std::max(o0, 0); f <= std::min(o1, n); ++f)
        raw[f] = 1.0f - b[size_t(f)];
    // 13. Wide-align pitch difference: the slow drift of the recorded pitch.
    const int fadeFrames = int(r / 441.0 * 5.0);
    for (int i = 0; i < notes->getCount(); ++i) {
        QVMelodyNote* note = blendNoteIn(notes.get(), i);
        const int i0 = isFirstNote(note) ? 0 : frameOfSourceTime(note->startInSourceWave());
        const int i1 = isLastNote(note) ? n : frameOfSourceTime(note->endInSourceWave());
        if (i1 <= i0)
            continue;
        const float c = note->originalPitchCenter();
        // Frames more than 100 cents off the centre are replaced by the centre in this copy, so
        // that octave errors or slides do not pull the smoothed drift.
        std::vector<float> x(cents + i0, cents + i1);
        for (float& value : x)
            if (std::fabs(value - c) > 100.0f)
                value = c;
        Filters_filterWithMarginValues(x.data(), int(x.size()), float(r / 441.0 * 100.0), c, c);
        // The difference is what has to be added to the pitch to cancel the drift: centre 6000 and
        // smoothed pitch 6020 give -20.
        for (int f = i0; f < i1; ++f)
            wide[f] = c - x[size_t(f - i0)];
        const int start = frameOfSourceTime(note->startInSourceWave());
        const int end = frameOfSourceTime(note->endInSourceWave());
        // Fades the difference to zero at the note borders to avoid a step there. With five fade
        // frames the factors from the start are 0, 0.2, 0.4, 0.6 and 0.8.
        for (int j = 0; j < fadeFrames; ++j) {
            if (start + j >= i0 && start + j < i1)
                wide[start + j] *= float(j) / fadeFrames;
            if (end - j >= i0 && end - j < i1)
                wide[end - j] *= float(j) / fadeFrames;
        }
    }
    // The note loop stops before frame n, so the closing entry is set apart.
    wide[n] = 0.0f;
}

void QVWaveSegment::validateRawNoteBlendTable()
{
    // Both tables are handed over together, because one run of calcRawNoteBlend fills them both.
    validateTable(&QVWaveSegment::_rawNoteBlend, &QVWaveSegment::_wideAlignPitchDiff, &QVWaveSegment::calcRawNoteBlend);
}

//==============================================================================
// Note blend and the central curve

void QVWaveSegment::calcNoteBlendTransition(KTList* listed)
{
    if (!hasDetectedNotes() || !listed || listed->getCount() == 0)
        return;
    // This has to come first: it brings up to date not only the raw table but also the best pitch
    // positions that bound the spans below.
    validateRawNoteBlendTable();
    const int n = _parameterDataSize;
    KTRef<KTList> notes = KTRef<KTList>::adopt(KTNewObject<KTList>());
    notes->addObjectsFromList(listed);
    if (QVMelodyNote* after = nextNote(static_cast<QVMelodyNote*>(notes->getLastObject())))
        notes->addObject(after);
    QVMelodyNote* first = blendNoteIn(notes.get(), 0);
    QVMelodyNote* following = nextNote(static_cast<QVMelodyNote*>(notes->getLastObject()));

    float* raw = _getLockedRawNoteBlendTable();
    float* blend = getLockedNoteBlendTable();
    float* distance = _getLockedOrigDistToCentralCurve();
    float* cents = getLockedOrigCent();
    if (raw && blend && distance && cents) {
        // Spans run from one best pitch position to the next, not from note start to note end, so
        // each holds one whole transition. The raw values are copied first because the shaping
        // below works in place.
        const int from = isFirstNote(first) ? 0 : frameOfSourceTime(first->bestPitchPosition());
        const int to = following ? frameOfSourceTime(following->bestPitchPosition()) : n + 1;
        for (int f = std::max(from, 0); f < to && f <= n; ++f)
            blend[f] = raw[f];
        int index = from;
        for (int i = 0; i < notes->getCount(); ++i) {
            QVMelodyNote* note = blendNoteIn(notes.get(), i);
            QVMelodyNote* next = nextNote(note);
            const int o = std::min(next ? frameOfSourceTime(next->bestPitchPosition()) : n + 1, n + 1);
            // After the last note the step is 0, so the central curve stays on that note's centre.
            const double step = next ? next->originalPitchCenter() - note->originalPitchCenter() : 0.0;
            double rate = std::fabs(note->noteCurveAlignRate());
            // The pair shares the smaller align rate. The floor keeps the exponent below finite.
            if (next)
                rate = std::min(rate, double(std::fabs(next->noteCurveAlignRate())));
            rate = std::max(rate, 1e-4);
            // The transition shapes an exponent: floored like the rate, so
            // that no exponent becomes infinite.
            const double transition = std::max(double(note->pitchTransition()), 1e-4);
            // Blends lie between 0 and 1, so a larger exponent narrows the transition. Rate 0.5
            // with transition 1 gives 2, and a blend of 0.5 drops to 0.25.
            const double exponent = 1.0 / (rate * transition);
            double sum = 0;
            for (int f = std::max(index, 0); f < o; ++f) {
                blend[f] = float(std::pow(std::max(0.0, double(blend[f])), exponent));
                sum += blend[f];
            }
            // The scale makes the summed blend reach 1 at the span's end, so the curve arrives at
            // the next centre. From 6000 to 6200 with sum 4, a running sum of 1 puts the curve at
            // 6050; a recorded 6060 then has distance 10. A sum near zero keeps scale 1 and leaves
            // the curve practically flat.
            const double scale = sum >= 1e-4 ? 1.0 / sum : 1.0;
            note->setTransitionIntegralScale(float(scale));
            double running = 0;
            for (int f = std::max(index, 0); f < o; ++f) {
                running += blend[f];
                distance[f] = float(cents[f] - (step * scale * running + note->originalPitchCenter()));
            }
            index = o;
        }
    }
    if (raw) _unlockRawNoteBlendTable();
    if (blend) unlockNoteBlendTable();
    if (distance) _unlockOrigDistToCentralCurve();
    if (cents) unlockOrigCent();
}

void QVWaveSegment::validateNoteBlendTable()
{
    validateTable(&QVWaveSegment::_noteBlend, &QVWaveSegment::_origDistToCentralCurve, &QVWaveSegment::calcNoteBlendTransition);
}

//==============================================================================
// Note event data

namespace {

// The 1024 start-phase bytes of a note: how much the phase advance of each
// bin changes at the note start, and whether the bin's level jumps.
KTData* computeNoteStartPhases(QVSourceWave* wave, int v, int fourierSize, int h, int g, int usedBins)
{
    KTSoundFile* file = wave->getSoundFile();
    KTAudioRingBuffer* ring = wave->getLeftAudioRingBuffer();
    // The caller accepts null and then keeps its default modes.
    if (!file || !ring)
        return nullptr;
    KTRef<KTFastFourierTransformer> fft = KTRef<KTFastFourierTransformer>::adopt(KTNewObject<KTFastFourierTransformer>());
    fft->initWithTableSize(fourierSize);
    const int span = g > 0 ? fourierSize * g : fourierSize / 2;
    // Two pairs of windows, each a quarter of h apart: one pair before the note start v, one from
    // v on. With v = 5000 and h = 1024 they begin at 3720, 3976, 5000 and 5256.
    const int starts[4] = {v - h - h / 4, v - h, v, v + h / 4};
    std::vector<std::vector<std::complex<double>>> spectra(4);
    std::vector<float> samples(static_cast<size_t>(fourierSize)), packed(static_cast<size_t>(fourierSize));
    for (int i = 0; i < 4; ++i) {
        const int first = std::max(0, starts[i]);
        // The ring has to hold the range before readSourceData takes it from there.
        file->fillRingBufferOfChannelForRange(ring, 0, first, std::min(span, ring->size));
        QVHarmovaProcessor::readSourceData(ring, first, fourierSize, samples.data(), g);
        fft->performFFT(packed.data(), samples.data());
        spectra[size_t(i)].resize(size_t(fourierSize / 2));
        for (int bin = 1; bin < fourierSize / 2; ++bin)
            spectra[size_t(i)][size_t(bin)] = {packed[size_t(2 * bin)], packed[size_t(2 * bin + 1)]};
    }
    // A zero bin counts as phase 0, so the divisions by a unit value below never divide by zero.
    auto unit = [](std::complex<double> x) { return std::abs(x) > 0 ? x / std::abs(x) : std::complex<double>(1, 0); };
    // Bin 0 and the bins from usedBins on are not measured and keep 127.
    std::vector<uint8_t> bytes(1024, 127);
    for (int bin = 1; bin < std::min(usedBins, fourierSize / 2); ++bin) {
        const auto& x1 = spectra[0][size_t(bin)];
        const auto& x2 = spectra[1][size_t(bin)];
        const auto& x3 = spectra[2][size_t(bin)];
        const auto& x4 = spectra[3][size_t(bin)];
        // The quotient of two unit values is the phase advance over a quarter of h, here weighted
        // with the later window's level.
        const std::complex<double> before = std::abs(x2) * unit(x2) / unit(x1);
        const std::complex<double> at = std::abs(x4) * unit(x4) / unit(x3);
        const double j = std::abs(at - before);
        const double k = (std::abs(at) + std::abs(before)) / 2;
        const double divisor = k > 0 ? k : j;
        // An unchanged advance and level give 0. Equal levels with opposite advance give j = 2 and
        // k = 1, so 128, which is capped at 127 to leave the top bit free for the level jump.
        const int measure = divisor > 0 ? std::clamp(int(j / divisor * 0.5 * 128), 0, 127) : 0;
        // A bin that was silent before counts as a jump; otherwise its level must more than
        // double.
        const double ratio = std::abs(before) > 0 ? std::abs(at) / std::abs(before) : 100.0;
        bytes[size_t(bin)] = uint8_t(measure | (ratio > 2 ? 0x80 : 0));
    }
    return KTData::createWithBytes(bytes.data(), 1024);
}

} // namespace

void QVWaveSegment::calcNoteEventData()
{
    // The counted notes: the first, and every later one that sounds.
    std::vector<QVMelodyNote*> counted;
    for (int i = 0; i < noteCount(); ++i)
        if (i == 0 || !noteAt(i)->isSilenceOrNoise())
            counted.push_back(noteAt(i));
    if (counted.empty())
        return;
    const int records = int(counted.size());
    // Room for 2 leading values, 6 for each counted note and 6 for the closing record.
    QVData* events = makeTable(8, 6 * records + 8, 6 * records + 8);
    events->lockAddress();
    double* values = reinterpret_cast<double*>(events->getBytes());
    values[0] = values[1] = records + 0.5;
    // The factor is about 1 / 1200, so 1200 cents give a ratio of 2.
    auto ratioOf = [](QVMelodyNote* note) { return std::pow(2.0, (note->pitchOffset() + note->pitchCorrection()) * 0.000833333); };
    for (int i = 0; i < records; ++i) {
        QVMelodyNote* note = counted[size_t(i)];
        double* record = values + 2 + 6 * i;
        record[0] = note->timeAnchorInMelody();
        record[1] = note->timeAnchorInSourceWave() - _timeOffsetToSourceWave;
        record[2] = note->startInSourceWave() - note->timeAnchorInSourceWave();
        record[3] = ratioOf(note);
        record[4] = freqForCent(note->pitchCenter());
        // The first record starts with the segment, whatever the first note's own external start
        // is.
        record[5] = i == 0 ? _externalTimeStart : note->externalTimeStart();
    }
    // The true last note may be silent and so not among the counted ones, but the closing record
    // must still mark where it ends.
    QVMelodyNote* last = lastNote();
    double* closing = values + 2 + 6 * records;
    closing[0] = _externalTimeEnd;
    closing[1] = last->endInSourceWave() - _timeOffsetToSourceWave;
    closing[2] = 0;
    closing[3] = ratioOf(last);
    closing[4] = freqForCent(last->pitchCenter());
    closing[5] = _externalTimeEnd;
    events->unlockAddress();

    QVData* modes = nullptr;
    if (_playAlgorithm->getActualProcessingAlgorithm() == QVPlayAlgorithmParams::shortTimeFourierAlgorithm && _sourceWave) {
        int fourier = _playAlgorithm->getFourierSize();
        // Only the nine transform sizes have note-start bins.
        if (fourier < 16 || fourier > 4096 || (fourier & (fourier - 1)) != 0)
            fourier = 2048;
        const double rate = _sourceWave->getSampleRate();
        const int g = QVHarmovaProcessor::getSampleRateReductionForSourceSampleRate(rate);
        const int h = g > 0 ? fourier * g : fourier / 2;
        // Scales 400 bins at size 4096 down with the transform: 2048 gives 200 and 16 gives 1. The
        // size check above also keeps the inner division from yielding zero.
        const int used = 400 / (4096 / fourier);
        // Attack 1 gives threshold 0, attack 0.5 gives 64, and attack 0 is capped at 127.
        const int threshold = std::clamp(int((1.0 - _playStruct->attack) * 128), 0, 127);
        modes = makeTable(1, 1024 * records, 1024 * records);
        modes->lockAddress();
        uint8_t* bytes = reinterpret_cast<uint8_t*>(modes->getBytes());
        std::memset(bytes, 0, size_t(1024) * records);
        bool allBeforeSilent = true;
        for (int i = 0; i < records; ++i) {
            QVMelodyNote* note = counted[size_t(i)];
            uint8_t* mode = bytes + 1024 * i;
            // Counted from the start of the source wave, unlike record[1], which is relative to
            // the segment.
            const int v = int(note->timeAnchorInSourceWave() * rate);
            // True for the first record, and for the second if the first note is silent. A later
            // note whose anchor has fewer than 2 * h samples after it keeps its zeros.
            if (allBeforeSilent) {
                std::fill(mode, mode + used, uint8_t(3));
            } else if (_sourceWave->getSampleCount() - 2 * h < v) {
                // all 0
            } else if (threshold == 127) {
                std::fill(mode + used, mode + 1024, uint8_t(1));
            } else if (threshold == 0) {
                std::fill(mode, mode + 1024, uint8_t(1));
                mode[0] = 3;
            } else {
                // The measured bytes do not depend on the threshold, so the note keeps them and
                // another attack value only repeats the comparison below.
                KTData* phases = note->getNoteStartPhasesData();
                if (!phases) {
                    phases = computeNoteStartPhases(_sourceWave, v, fourier, h, g, used);
                    if (phases)
                        note->setNoteStartPhasesData(phases);
                }
                // These stay in place if no phases could be measured; bin 0 keeps its 1 in either
                // case.
                std::fill(mode, mode + 1024, uint8_t(1));
                if (phases && phases->getLength() >= 1024) {
                    phases->lockAddress();
                    const uint8_t* phase = reinterpret_cast<const uint8_t*>(phases->getBytes());
                    // Bit 1 marks a level jump, bit 0 a phase change that reaches the threshold.
                    // At threshold 64 the byte 0xC8, a jump with measure 72, gives 3, and 0x20
                    // gives 0.
                    for (int bin = 1; bin < used; ++bin)
                        mode[bin] = uint8_t(((phase[bin] & 0x80) ? 2 : 0) + ((phase[bin] & 0x7f) >= threshold ? 1 : 0));
                    phases->unlockAddress();
                }
            }
            allBeforeSilent = allBeforeSilent && note->isSilenceOrNoise();
        }
        modes->unlockAddress();
        modes->didValidate();
    }
    // With another algorithm or no source wave, modes is null and the present mode table stays in
    // use. That one was not made here, so only a fresh table is released below.
    swapNoteEventData(events, modes ? modes : _phaseContinueModes);
    events->release();
    if (modes)
        modes->release();
}

void QVWaveSegment::swapNoteEventData(QVData* events, QVData* modes)
{
    if (isMakingTablesApart()) {
        // The play struct takes them with the other tables made apart.
        KTAssign(_noteEventData, events);
        KTAssign(_phaseContinueModes, modes);
        return;
    }
    // The audio thread may read the old tables until the end of the cycle in
    // which they were replaced: wait, swap, wait, and only then let them go.
    KTAudioTimeManager* manager = getTimeManager();
    manager->waitUntilProcessingFinished();
    // These references keep the old tables alive past KTAssign until the function ends, after the
    // second wait.
    KTRef<QVData> oldEvents = KTRef<QVData>::retain(_noteEventData);
    KTRef<QVData> oldModes = KTRef<QVData>::retain(_phaseContinueModes);
    _playStruct->setEventData(events);
    _playStruct->setAllNotesPhaseContinueModes(modes);
    KTAssign(_noteEventData, events);
    KTAssign(_phaseContinueModes, modes);
    manager->waitUntilProcessingFinished();
    _playStruct->releaseReplacedTables();
}

void QVWaveSegment::validateNoteEventData()
{
    // The tables must exist before the validity check reads _noteEventData.
    if (!_tablesMade)
        setParameterTables();
    if (_noteEventData->isValid())
        return;
    calcNoteEventData();
    // The calculation replaces the member, so this marks the new table. Without notes it returns
    // early, and the present table is marked instead.
    _noteEventData->didValidate();
}
