// QVWaveSegment: output pitch, formants, assigned note frequencies, the MIDI
// pitch and envelope tables, and the neutral tables of undetected sound.
#include "Common/Model/Resynthesis/QVWaveSegment.h"

#include "Common/Model/Melody/QVData.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/Model/Resynthesis/QVSupportingTables.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// The cast is unchecked, so the list passed in must hold nothing but QVMelodyNote objects and the
// index must lie below its count.
QVMelodyNote* tableNoteIn(KTList* notes, int index) { return static_cast<QVMelodyNote*>(notes->getObjectAtIndex(index)); }
} // namespace

//==============================================================================
// Output pitch

void QVWaveSegment::calcOutPitch(KTList* notes)
{
    // Each note is computed over the stretch from its own best pitch position to that of the next
    // note. A single pass over such a stretch carries the pitch from one centre towards the next.
    // The method can run on part of the segment's notes, provided the list is in time order and
    // without gaps.
    if (!hasDetectedNotes() || !notes || notes->getCount() == 0)
        return;
    // Both blend tables are read frame by frame below, so they are brought up to date before they
    // are locked.
    validateRawNoteBlendTable();
    validateNoteBlendTable();
    const int n = _parameterDataSize;
    float* q = getLockedNoteBlendTable();
    float* w = _getLockedRawNoteBlendTable();
    float* d = _getLockedOrigDistToCentralCurve();
    float* p = _getLockedWideAlignPitchDiff();
    float* cent = getLockedOutCent();
    float* frequency = _getLockedOutFrequency();
    if (q && w && d && p && cent && frequency) {
        QVMelodyNote* first = tableNoteIn(notes, 0);
        // The segment's first note also covers the frames before its best pitch position, as no
        // earlier stretch would fill them.
        int j = isFirstNote(first) ? 0 : frameOfSourceTime(first->bestPitchPosition());
        for (int index = 0; index < notes->getCount(); ++index) {
            QVMelodyNote* note = tableNoteIn(notes, index);
            QVMelodyNote* next = nextNote(note);
            // The tables have n + 1 entries, so n + 1 as the exclusive end lets the last note fill
            // frame n too.
            const int e = next ? frameOfSourceTime(next->bestPitchPosition()) : n + 1;
            const double c = note->pitchCenter();
            const double k = note->transitionIntegralScale();
            const double u = std::fabs(note->noteCurveAlignRate());
            const double r = note->noteCurveAlignRate();
            double step = 0, b = 0, a = 0;
            int v = 0;
            bool negativeNext = false;
            if (next) {
                step = next->pitchCenter() - c;
                // Measures how far the interval to the next note was changed, full at 500 cents.
                // With an original interval of 200 cents and a new one of 450, the change is 250
                // and b is 0.5. Below, b damps the deviation where the blend value q is high: b =
                // 0.5 and q = 0.4 leave 0.8 of it.
                b = std::min(1.0, std::fabs((next->originalPitchCenter() - note->originalPitchCenter()) - step) / 500.0);
                // The align rates are blended as magnitudes, from u here to the next note's by way
                // of a. Their signs are applied separately further down, so that a change of sign
                // does not drag the blend through zero.
                a = std::fabs(next->noteCurveAlignRate()) - u;
                v = frameOfSourceTime(next->startInSourceWave());
                negativeNext = next->noteCurveAlignRate() < 0;
            }
            double z = note->pitchTransition();
            // Values above 1 count as their reciprocal, so 2 acts like 0.5. The base of the power
            // then never exceeds 1.
            if (z > 1)
                z = 1 / z;
            // A negative transition would make the power below undefined.
            z = std::max(z, 0.0);
            // s is a running sum, so the frames of a stretch must be visited in order and from its
            // beginning. Starting in the middle would lose the part of the pitch step already
            // made.
            double s = 0;
            for (int f = std::max(j, 0); f < e && f <= n; ++f) {
                s += k * q[f];
                double deviation = d[f] * (1 - b + (1 - q[f]) * b) * std::pow(z, double(w[f]));
                // The sign of the align rate belongs to the note that sounds: frames before v, the
                // next note's start, take this note's sign and later ones the next note's. Without
                // a next note, v stays 0, which is why that case is tested on its own.
                if ((negativeNext && f >= v) || (r < 0 && (!next || f < v)))
                    deviation = -deviation;
                const double wideRate = next && f >= v ? next->noteCurveWideAlignRate() : note->noteCurveWideAlignRate();
                // With c = 6000, step = 200, s = 0.25, a deviation of 10, u = 1, a = -0.5 and no
                // wide part, the frame gets 6000 + 50 + 10 * 0.875 = 6058.75 cents.
                cent[f] = float(c + step * s + deviation * (u + a * s) + wideRate * p[f]);
                frequency[f] = freqForCent(cent[f]);
            }
            // The next stretch starts at the frame where this one ended, so neighbouring notes
            // leave no gap and write no frame twice.
            j = e;
        }
    }
    // A lock that gave no pointer must not be undone, so each table is released on its own
    // condition, whether or not the computation ran.
    if (q) unlockNoteBlendTable();
    if (w) _unlockRawNoteBlendTable();
    if (d) _unlockOrigDistToCentralCurve();
    if (p) _unlockWideAlignPitchDiff();
    if (cent) unlockOutCent();
    if (frequency) _unlockOutFrequency();
}

void QVWaveSegment::validateOutFrequency()
{
    // calcOutPitch writes cents and frequencies together, so the cent table is marked valid along
    // with the frequency table that is checked.
    validateTable(&QVWaveSegment::_outFrequency, &QVWaveSegment::_outCent, &QVWaveSegment::calcOutPitch);
}

//==============================================================================
// Output formants

void QVWaveSegment::calcOutFormant(KTList* notes)
{
    // Works in two passes: it lays out a formant factor for each frame, with fades between notes,
    // and then combines the factors with the pitch shift. Frames outside the given notes keep
    // their former output.
    if (!hasDetectedNotes() || !notes || notes->getCount() == 0)
        return;
    // The second pass reads the output cents, which calcOutPitch fills along with the frequency
    // table.
    validateOutFrequency();
    const int n = _parameterDataSize;
    std::vector<float> factors(size_t(n) + 2, 1.0f);
    QVMelodyNote* note = tableNoteIn(notes, 0);
    int b = 0;
    // When the list starts inside the segment, the fade from the note before it is left alone:
    // writing begins after that fade, which reaches at most half of this note.
    if (QVMelodyNote* previous = previousNote(note))
        b = frameOfSourceTime(previous->endInSourceWave()
            + std::max(0.0, std::min(note->durationInSourceWave() / 2, double(previous->formantTransition()))));
    // first and coveredEnd bound the frames that received a factor. The second pass keeps to them,
    // since the factors elsewhere are only the initial 1.0.
    const int first = b;
    int coveredEnd = b;
    for (int index = 0; index < notes->getCount(); ++index) {
        note = tableNoteIn(notes, index);
        QVMelodyNote* next = nextNote(note);
        // A transition that is not positive crosses nothing.
        const double h = std::max(0.0, std::min(note->durationInSourceWave() / 2, double(note->formantTransition())));
        const int g = next ? frameOfSourceTime(note->endInSourceWave() - h) : n + 1;
        for (int f = std::max(b, 0); f < g && f <= n; ++f)
            factors[size_t(f)] = note->formant();
        coveredEnd = g;
        if (!next)
            break;
        // The fade reaches h back into this note and up to half of the next note forward. For a
        // transition of 0.1 s, a note of 0.4 s and a next note of 0.12 s, that is 0.1 + 0.06 =
        // 0.16 s.
        const int count = transitionFrameCount(std::min(next->durationInSourceWave() / 2, double(note->formantTransition())) + h, g);
        if (count > 0 && g >= 0 && g <= n) {
            std::vector<float> fade(static_cast<size_t>(count));
            QVBlendValues(fade.data(), count, note->formant(), next->formant());
            for (int j = 0; j < count && g + j <= n; ++j)
                factors[size_t(g + j)] = fade[size_t(j)];
        }
        // The next note's constant part begins behind the fade and so does not overwrite it.
        b = g + count;
        coveredEnd = b;
    }

    const float correction = _playAlgorithm->getFormantCorrection();
    float* cent = getLockedOutCent();
    float* origCent = getLockedOrigCent();
    float* periods = getLockedOrigPeriods();
    float* fof = _getLockedOutFormantsFof();
    float* osf = _getLockedOutFormantsOsf();
    if (cent && origCent && periods && fof && osf) {
        for (int f = std::max(first, 0); f < coveredEnd && f <= n; ++f) {
            const double shift = double(cent[f]) - origCent[f];
            const double ratio = std::pow(2.0, shift / 1200.0);
            const double factor = factors[size_t(f)];
            // With a correction of 1 the exponent is 0 and the formants ignore the pitch shift.
            // With 0 the exponent is 1 and they move with the pitch in full.
            double exponent = 1.0 - correction;
            // If the note's own factor is practically neutral, small pitch shifts carry the
            // formants along, and the correction sets in gradually between 50 and 100 cents. A
            // shift of 75 with a correction of 0.8 gives 1 - 25 * 0.02 * 0.8 = 0.6. At 100 cents
            // the ramp meets the general value of 0.2, so there is no jump.
            if (factor > 0.9975 && factor < 1.0025) {
                const double magnitude = std::fabs(shift);
                if (magnitude < 50)
                    exponent = 1.0;
                else if (magnitude < 100)
                    exponent = 1.0 - (magnitude - 50) * 0.02 * correction;
            }
            const double formant = factor * std::pow(ratio, exponent);
            // The original period is divided by the formant factor: 200 with a factor of 1.25
            // becomes 160. A factor of zero gives 0 instead of a division by zero.
            fof[f] = float(formant != 0 ? periods[f] / formant : 0.0);
            osf[f] = 1.0f;
        }
    }
    if (cent) unlockOutCent();
    if (origCent) unlockOrigCent();
    if (periods) unlockOrigPeriods();
    if (fof) _unlockOutFormantsFof();
    if (osf) _unlockOutFormantsOsf();
}

void QVWaveSegment::validateOutFormantsOsf()
{
    // calcOutFormant writes both formant tables in one pass, so one check serves for both.
    validateTable(&QVWaveSegment::_outFormantsOsf, &QVWaveSegment::_outFormantsFof, &QVWaveSegment::calcOutFormant);
}

//==============================================================================
// Assigned note frequencies

void QVWaveSegment::calcAssignedNoteFreqs()
{
    // Unlike the other calculations this one takes no list: it always rewrites the whole segment.
    // Without detected notes it returns before making a table, and callers then fall back to the
    // output frequency.
    if (!hasDetectedNotes() || noteCount() == 0)
        return;
    const int n = _parameterDataSize;
    if (!_assignedNoteFreqs)
        _assignedNoteFreqs = makeTable(4, n + 1, n);
    _assignedNoteFreqs->lockAddress();
    float* out = reinterpret_cast<float*>(_assignedNoteFreqs->getBytes());
    TZToneScale* scale = _melody ? _melody->scaleOrDefault(nullptr) : nullptr;
    int start = 0;
    for (int index = 0; index < noteCount(); ++index) {
        QVMelodyNote* note = noteAt(index);
        QVMelodyNote* next = nextNote(note);
        const float centre = note->assignedPitchCenter(1, scale);
        // The glide takes a quarter of the note on its side of the boundary, at most 20 ms. A note
        // of 0.06 s gives up 15 ms, one of 0.2 s gives up 20 ms.
        const double e = std::min(note->durationInSourceWave() * 0.25, 0.02);
        const int g = next ? frameOfSourceTime(note->endInSourceWave() - e) : n + 1;
        for (int f = std::max(start, 0); f < g && f <= n; ++f)
            out[f] = freqForCent(centre);
        if (!next)
            break;
        const int count = transitionFrameCount(std::min(next->durationInSourceWave() * 0.25, 0.02) + e, g);
        if (count > 0) {
            std::vector<float> cents(static_cast<size_t>(count));
            // The glide is blended in cents and converted to frequency afterwards, so it is shaped
            // in pitch and not in hertz.
            QVBlendValues(cents.data(), count, centre, next->assignedPitchCenter(1, scale));
            for (int j = 0; j < count; ++j)
                if (g + j >= 0 && g + j <= n)
                    out[g + j] = freqForCent(cents[size_t(j)]);
        }
        start = g + count;
    }
    _assignedNoteFreqs->unlockAddress();
    // This table does not pass through validateTable, so it has to be marked valid here.
    _assignedNoteFreqs->didValidate();
}

// Switches playback between the assigned note frequencies and the computed ones. The order
// matters: build the table, wait, swap table and mode, wait again, and only then release what was
// replaced.
void QVWaveSegment::setPlayNoteAssignMode(bool on)
{
    _playsAssignedNotes = on;
    KTAudioTimeManager* manager = getTimeManager();
    // A table of the segment's former size (it was resized and its tables are
    // not made anew yet) is replaced, not written past its end; it goes once
    // the renderer can no longer read it.
    KTRef<QVData> former;
    if (on && _assignedNoteFreqs && _assignedNoteFreqs->getLength() != int64_t(sizeof(float)) * (_parameterDataSize + 1)) {
        // former takes over the member's reference without adding one. Clearing the member makes
        // calcAssignedNoteFreqs create a table of the present size, while the old one lives until
        // this method returns, after both waits.
        former = KTRef<QVData>::adopt(_assignedNoteFreqs);
        _assignedNoteFreqs = nullptr;
    }
    if (on)
        calcAssignedNoteFreqs();
    // As with the note event data: the audio thread may read the table being
    // replaced until the end of the cycle after the swap.
    manager->waitUntilProcessingFinished();
    // If no assigned table could be made, the output frequency is played even though the mode is
    // on.
    _playStruct->setOutFrequency(on && _assignedNoteFreqs ? _assignedNoteFreqs : _outFrequency);
    _playStruct->mode.store(on ? 5 : _playAlgorithm->getActualProcessingAlgorithm());
    // A cycle that began before the swap may still read the former table, so the replaced tables
    // are let go only after this second wait.
    manager->waitUntilProcessingFinished();
    _playStruct->releaseReplacedTables();
}

//==============================================================================
// MIDI tables

void QVWaveSegment::calcMidiPitchTable(KTList* notes)
{
    if (!notes || notes->getCount() == 0 || !_melody)
        return;
    const int range = _melody->getPitchBendRange();
    // The range is a divisor below, so zero must not get through, and a negative value would turn
    // the pitch upside down.
    if (range < 1) {
        KTLog("QVWaveSegment::calcMidiPitchTable: pitch-bend range %d refused", range);
        return;
    }
    validateOutFrequency();
    const int n = _parameterDataSize;
    // Table units per cent: the range in semitones corresponds to 8192. With a range of 12 that is
    // 8192 / 1200, so 6000 cents become 40960.
    const double o = 8192.0 / (range * 100.0);
    int32_t* table = getLockedMidiPitchTable();
    float* cent = getLockedOutCent();
    float* tonality = getLockedOrigTonality();
    if (table && cent) {
        // Without a tonality table no frame counts as tonal, and the notes are then written at
        // their pitch centre.
        auto tonal = [&](int k) { return tonality && tonality[k] >= 1e-6f; };
        auto write = [&](int k, double value) {
            if (k >= 0 && k <= n)
                table[k] = int32_t(o * value + 0.5);
        };
        for (int index = 0; index < notes->getCount(); ++index) {
            QVMelodyNote* note = tableNoteIn(notes, index);
            QVMelodyNote* next = nextNote(note);
            // A note owns the frames from its time anchor to the next note's anchor. Pitch is
            // taken only from frames before c, which lies just ahead of the next note's start, so
            // that the next note's pitch does not leak in.
            const int f = frameOfSourceTime(note->timeAnchorInSourceWave());
            int end, c;
            if (next) {
                end = frameOfSourceTime(next->timeAnchorInSourceWave());
                c = frameOfSourceTime(next->startInSourceWave()) - 1;
            } else {
                end = c = n + 1;
            }
            // The margin keeps the search for a first usable pitch away from the note's edges. At
            // 200 values a second and a span of 30 frames it is min(10, 6) = 6, so frames 6 to 23
            // are searched.
            const int margin = int(std::min(0.05 * _parameterValuesPerSecond, (c - f) * 0.2));
            // The pitch centre stands in when the search finds no tonal frame.
            double l = note->pitchCenter();
            int j = f + margin;
            if (j < c - margin)
                for (int k = j; k < c - margin && k <= n; ++k)
                    if (k >= 0 && tonal(k)) {
                        l = cent[k];
                        j = k;
                        break;
                    }
            double previous = l;
            double taken = l;
            // From the frame found, the pitch is written back to the anchor, changing by at most 5
            // cents a frame. Starting at 6000 with 6012 in the earlier frames, it goes 6005, 6010,
            // 6012. This keeps wild values at the onset out of the table.
            for (int k = std::min(j, n); k >= f && k >= 0; --k) {
                double value = tonal(k) ? double(cent[k]) : taken;
                value = std::clamp(value, previous - 5, previous + 5);
                write(k, value);
                previous = value;
                taken = value;
            }
            // Forwards the pitch is followed without a limit. Frames that are not tonal, and those
            // from c on, hold the last tonal value.
            for (int k = std::max(j + 1, 0); k < end && k <= n; ++k) {
                if (tonal(k) && k < c)
                    l = cent[k];
                write(k, l);
            }
        }
    }
    if (table) unlockMidiPitchTable();
    if (cent) unlockOutCent();
    if (tonality) unlockOrigTonality();
}

void QVWaveSegment::validateMidiPitchTable()
{
    // validateTable returns at once when the table is missing, so it must exist first. Locking and
    // unlocking it here serves only to have it made.
    if (!_midiPitchTable) {
        getLockedMidiPitchTable();
        unlockMidiPitchTable();
    }
    validateTable(&QVWaveSegment::_midiPitchTable, nullptr, &QVWaveSegment::calcMidiPitchTable);
}

void QVWaveSegment::calcMidiEnvelopeTable(KTList* notes)
{
    if (!notes || notes->getCount() == 0 || !_melody)
        return;
    // The levels are the original envelope times the output envelope, so the latter has to be
    // current.
    validateOutEnvelope();
    const int n = _parameterDataSize;
    double median = _melody->getMedianAmpScale();
    // The negated test also catches a median that is not a number. The median is a divisor below,
    // and 1 leaves the amplitudes unscaled.
    if (!(median > 0))
        median = 1;
    const double startFactor = _melody->getStartEnvelopeFactor();
    const double lo = _melody->getEnvelopeMapLowLimit();
    const double hi = _melody->getEnvelopeMapHighLimit();
    const double power = _melody->getEnvelopeMapPower();
    uint8_t* table = getLockedMidiEnvelopeTable();
    float* original = getLockedOrigEnvelope();
    float* output = _getLockedOutEnvelope();
    if (table && original && output) {
        // Rounds and keeps the result within the 7 bits of a MIDI value: 0.5 gives 64, and
        // anything from 1 up gives 127.
        auto level = [](double value) { return uint8_t(std::clamp(int(value * 127 + 0.5), 0, 127)); };
        for (int index = 0; index < notes->getCount(); ++index) {
            QVMelodyNote* note = tableNoteIn(notes, index);
            QVMelodyNote* next = nextNote(note);
            const int from = frameOfSourceTime(note->timeAnchorInSourceWave());
            const int to = next ? frameOfSourceTime(next->timeAnchorInSourceWave()) : n + 1;
            if (from >= to)
                continue;
            // The attack ends at the energy maximum, but at most 0.1 s after the anchor.
            const int q = frameOfSourceTime(std::min(note->timeAnchorInSourceWave() + 0.1, note->maximumEnergyTime()));
            // Limits in the wrong order span no range, so the note gets the low limit as a
            // constant level.
            if (lo > hi) {
                for (int f = from; f < to && f <= n; ++f)
                    table[f] = level(lo);
                continue;
            }
            // Frames before q are lifted to a share of the level at q. If that level is 1.2 and
            // the factor 0.5, a frame at 0.2 rises to 0.6 while one at 0.8 stays.
            const double start = original[q] * output[q] / median * startFactor;
            for (int f = from; f < to && f <= n; ++f) {
                double x = original[f] * output[f] / median;
                if (x < start && f < q)
                    x = start;
                // The level is bent by the power and then mapped between the limits. For x = 0.25,
                // a power of 0.5 and limits of 0.2 and 1, the result is 0.5 * 0.8 + 0.2 = 0.6,
                // stored as 76. Negative levels are cut off first, as a fractional power of them
                // is undefined.
                table[f] = level(std::pow(std::max(x, 0.0), power) * (hi - lo) + lo);
            }
        }
    }
    if (table) unlockMidiEnvelopeTable();
    if (original) unlockOrigEnvelope();
    if (output) _unlockOutEnvelope();
}

void QVWaveSegment::validateMidiEnvelopeTable()
{
    // As with the MIDI pitch table, it must exist before validateTable can fill it.
    if (!_midiEnvelopeTable) {
        getLockedMidiEnvelopeTable();
        unlockMidiEnvelopeTable();
    }
    validateTable(&QVWaveSegment::_midiEnvelopeTable, nullptr, &QVWaveSegment::calcMidiEnvelopeTable);
}

//==============================================================================
// Undetected sound

void QVWaveSegment::validateForUndetectedNotes()
{
    // Takes the place of the note-based calculations: time runs straight, the envelope is 1 and
    // the pitch stays as recorded.
    if (!_tablesMade)
        setParameterTables();
    const int n = _parameterDataSize;
    const double rate = getSampleRate();
    double* time = getLockedTimeTable();
    double* reverse = getLockedReverseTimeTable();
    float* envelope = _getLockedOutEnvelope();
    float* frequency = _getLockedOutFrequency();
    float* cent = getLockedOutCent();
    float* fof = _getLockedOutFormantsFof();
    float* osf = _getLockedOutFormantsOsf();
    float* periods = getLockedOrigPeriods();
    float* origCent = getLockedOrigCent();
    for (int k = 0; k <= n; ++k) {
        // The time table and its reverse are the same straight line from 0 to 1. An empty segment
        // has just frame 0, where k / n would divide by zero.
        time[k] = reverse[k] = n > 0 ? double(k) / n : 0.0;
        envelope[k] = 1.0f;
        const float period = periods ? periods[k] : 0.0f;
        // The period counts samples, so 441 at a rate of 44100 gives 100 Hz. A frame without a
        // period gets 0.
        frequency[k] = period > 0 ? float(rate / period) : 0.0f;
        cent[k] = origCent ? origCent[k] : 0.0f;
        fof[k] = 1.0f;
        osf[k] = period;
    }
    if (periods) unlockOrigPeriods();
    if (origCent) unlockOrigCent();
    unlockTimeTable();
    unlockReverseTimeTable();
    _unlockOutEnvelope();
    _unlockOutFrequency();
    unlockOutCent();
    _unlockOutFormantsFof();
    _unlockOutFormantsOsf();
    // Marking the tables valid keeps the validate methods from running note-based calculations
    // over these values. The blend and distance tables are included although nothing is written to
    // them here.
    for (QVData* table : {_timeTable, _outEnvelope, _outFrequency, _outFormantsFof, _outFormantsOsf, _reverseTimeTable,
             _origDistToCentralCurve, _wideAlignPitchDiff, _rawNoteBlend, _noteBlend, _outCent})
        table->didValidate();
}
