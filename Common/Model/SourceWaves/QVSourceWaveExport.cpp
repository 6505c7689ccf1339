// QVSourceWave: the second half of an export. The renderer has written the
// pitch periods and tonality of every frame it played; the rest of the
// analysis is built from the melody that was rendered instead of detecting
// the exported file: its notes (mapped into export time), the separation
// candidates of their recordings, the envelope of the new file, the key and
// the time map.
#include "Common/Model/SourceWaves/QVSourceWave.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Analysis/QVDetectionAttacks.h"
#include "Common/Model/Analysis/QVDetectionPeriods.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Analysis/QVScorePositions.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <vector>

namespace {
// The cast is unchecked, so the list must hold nothing but melody notes and the index must be in
// range.
QVMelodyNote* exportNoteAt(KTList* list, int i) { return static_cast<QVMelodyNote*>(list->getObjectAtIndex(i)); }

// The candidates of the notes' recordings between each note's start and end
// there, mapped into export time; kept in [0, duration) and strictly increasing.
void mapSeparations(KTList* into, KTList* notes, bool percussive, double start, double duration)
{
    into->removeAllObjects();
    for (int i = 0; i < notes->getCount(); ++i) {
        QVMelodyNote* note = exportNoteAt(notes, i);
        QVWaveSegment* segment = note->containingWaveSegment();
        QVSourceWave* source = segment ? segment->getSourceWave() : nullptr;
        if (!source)
            continue;
        // Copies are requested because the times are overwritten below; the originals belong to
        // the recording and stay in its own time.
        KTList* copies = percussive ? source->getPercussiveSeparationsForSourceTimeRange(note->startInSourceWave(), note->endInSourceWave(), true)
                                    : source->getNoteSeparationsForSourceTimeRange(note->startInSourceWave(), note->endInSourceWave(), true);
        for (int k = 0; k < copies->getCount(); ++k) {
            QVRawNoteSeparation* s = static_cast<QVRawNoteSeparation*>(copies->getObjectAtIndex(k));
            s->peakTime = segment->externalTimeForSourceTime(s->peakTime) - start;
            // A start that falls before the export is moved to 0, while the peak alone decides
            // whether the candidate is kept.
            s->noteStartTime = std::max(0.0, segment->externalTimeForSourceTime(s->noteStartTime) - start);
            if (s->peakTime >= 0 && s->peakTime < duration)
                into->addObject(s);
        }
    }
    for (int i = 0; i + 1 < into->getCount();) {
        if (static_cast<QVRawNoteSeparation*>(into->getObjectAtIndex(i))->peakTime
            >= static_cast<QVRawNoteSeparation*>(into->getObjectAtIndex(i + 1))->peakTime)
            into->removeObjectAtIndex(i);
        else
            ++i;
    }
}

// Gives the nearest multiple of three. The double remainder keeps r between 0 and 2 for negative
// input as well: 7 becomes 6, 8 becomes 9, and -4 has r = 2 and becomes -3.
int roundedToThree(int b)
{
    const int r = ((b % 3) + 3) % 3;
    return r == 1 ? b - 1 : (r == 2 ? b + 1 : b);
}
} // namespace

// Completes a wave whose tables the renderer has filled up to lastIndex, which is negative if it
// wrote none. Duration and frame count must already be set, as they are used but not changed here.
// Both factors must be positive: one is divided by, the other goes into a logarithm. False can
// also mean that no note was left in the range, and by then the wave already holds the new file.
bool QVSourceWave::finalizeExport(KTFilePath* path, QVMelody* melody, double start, double end, double tempoFactor, double pitchFactor,
    int lastIndex)
{
    if (!path || !melody || !_origPeriods || !_origTonality)
        return false;
    KTSoundFile* soundFile = getSoundFileFromPath(path);
    if (!soundFile)
        return false;
    setSoundFile(soundFile);
    _sampleRate = soundFile->getSampleRate();

    // Frames the renderer did not reach keep its last period, unpitched.
    const int N = _parameterDataSize;
    float* periods = lockTable(_origPeriods);
    float* tonality = lockTable(_origTonality);
    // Used when the renderer left no valid period: a hundredth of a second in samples, so 441 at
    // 44100 Hz.
    float fill = float(_sampleRate / 100);
    int from = 0;
    if (lastIndex >= 0) {
        // N is a valid index, so the fill runs up to and including it. With N = 1000 and lastIndex
        // = 990, frames 991 to 1000 are filled.
        from = lastIndex + 1;
        if (lastIndex <= N && periods[lastIndex] > 0)
            fill = periods[lastIndex];
    }
    for (int i = std::max(0, from); i <= N; ++i) {
        periods[i] = fill;
        tonality[i] = -1e-6f;
    }
    // Ends the locks taken just above. The second pair of unlocks below belongs to the renderer's
    // locks, so both pairs are needed to balance the count.
    unlockTable(_origTonality);
    unlockTable(_origPeriods);
    float meanCent = 0;
    // Follows the filling of the tables, so the cents also cover the frames added at the end.
    if (rebuildOrigCent(&meanCent))
        _pitchBarycenter = freqForCent(meanCent);
    // The renderer's locks of the first half end here.
    unlockTable(_origTonality);
    unlockTable(_origPeriods);

    setSoundFilePath(path);
    _hasDetectedNotes = true;
    _sampleCount = int32_t(std::min<int64_t>(soundFile->getSampleCount(), INT32_MAX));
    if (melody->getToneScale())
        _toneScale->setScaleTo(melody->getToneScale());

    // A list of its own, because the edge notes are removed from it below and the melody must not
    // change.
    KTRef<KTList> inRange = KTRef<KTList>::retain(KTList::createWithList(melody->getMelodyNotesTouchingTimeRange(start, end, true)));
    // Drops a first note that reaches less than 0.05 s into the range, and below a last note whose
    // anchor lies less than 0.05 s before its end. For a range from 10 to 20 s, a note ending at
    // 10.03 and one anchored at 19.97 both go. The count is tested again because the first may
    // have been the only one.
    if (inRange->getCount() > 0 && exportNoteAt(inRange.get(), 0)->externalTimeEnd() < start + 0.05)
        inRange->removeObjectAtIndex(0);
    if (inRange->getCount() > 0 && exportNoteAt(inRange.get(), inRange->getCount() - 1)->timeAnchorInMelody() > end - 0.05)
        inRange->removeObjectAtIndex(inRange->getCount() - 1);
    if (inRange->getCount() == 0)
        return false;

    // The segment that plays the longest run of the notes gives the sound's kind.
    QVWaveSegment* mainSegment = nullptr;
    // Starts below zero so that a run of zero length can still win. Runs are compared singly, not
    // added up per segment: with 2 s of one segment, 3 s of another and 2 s of the first again,
    // the second is chosen. Equal runs keep the earlier one.
    double best = -1;
    for (int i = 0; i < inRange->getCount();) {
        QVWaveSegment* segment = exportNoteAt(inRange.get(), i)->containingWaveSegment();
        double sum = 0;
        int j = i;
        for (; j < inRange->getCount() && exportNoteAt(inRange.get(), j)->containingWaveSegment() == segment; ++j)
            sum += exportNoteAt(inRange.get(), j)->externalTimeDuration();
        if (segment && sum > best) {
            best = sum;
            mainSegment = segment;
        }
        i = j;
    }
    QVSourceWave* source = mainSegment ? mainSegment->getSourceWave() : nullptr;
    if (mainSegment && mainSegment->getPlayAlgorithm()) {
        // Works on a copy, so the playback mode of the melody's segment does not change with it.
        QVPlayAlgorithmParams* algorithm = mainSegment->getPlayAlgorithm()->copyParams();
        algorithm->setPlaybackMode(2);
        setPlayAlgorithm(algorithm);
    }
    // Must come before the envelope, whose threshold uses the reference attack peak taken here.
    // Without a source wave the present values stay.
    if (source) {
        _detectSoundfileParameters->takeValuesFrom(source->getDetectSoundfileParameters());
        _percussive = source->isPercussive();
        _referenceAttackPeakValue = source->getReferenceAttackPeakValue();
        _referencePeakRmsLevel = source->getReferencePeakRmsLevel();
    }
    // Set after the source's parameters were taken over, so the melody's answer is the last one to
    // be stored.
    setNotesHaveTonalMeaning(melody->notesHaveTonalMeaning());
    mapSeparations(_noteSeparations, inRange.get(), false, start, _duration);
    mapSeparations(_percussiveSeparations, inRange.get(), true, start, _duration);

    // The envelope of what was rendered.
    {
        // Starts at zero because the channels are added into it, and ends with 100 zeros beyond
        // the last sample. Two channels are averaged; otherwise the first is used alone.
        std::vector<float> signal(static_cast<size_t>(_sampleCount) + 100, 0.0f);
        const int channels = soundFile->getChannelCount() == 2 ? 2 : 1;
        std::vector<float> channel(static_cast<size_t>(_sampleCount));
        for (int c = 0; c < channels; ++c) {
            soundFile->getSamplesOfChannelForRange(channel.data(), c, 0, _sampleCount);
            for (size_t i = 0; i < channel.size(); ++i)
                signal[i] += channel[i] / float(channels);
        }
        // The lower limit for a strong attack is 0.3 of the reference peak but not less than 0.7:
        // a reference of 4 gives 1.2, while 2 would give 0.6 and is raised to 0.7.
        KTList* strong = QVDetection_getStrongSeparations(_percussiveSeparations, std::max(0.3f * _referenceAttackPeakValue, 0.7f), 0,
            _duration, _duration);
        float* p = lockTable(_origPeriods);
        float* envelope = lockTable(_origEnvelope);
        QVDetection_findAmpEnvelope(signal.data(), nullptr, _sampleCount, _sampleRate, envelope, p, N + 1, _parameterValuesPerSecond,
            strong, &_maxAmplitude);
        unlockTable(_origEnvelope);
        unlockTable(_origPeriods);
        // The file's envelope is new but no RMS was computed with it, so the RMS table must not
        // pass for current.
        _origRMSValid = false;
    }

    // The notes, in export time.
    const float A = float(std::log(pitchFactor) * 1731.234049);
    // Turns melody time into export time: at tempo factor 2, a point 3 s after the start lies at
    // 1.5 s. A above is the transposition in cents; a pitch factor of 2 gives ln 2 × 1731.234 =
    // 1200.
    const double w = 1 / tempoFactor;
    _notes->removeAllObjects();
    // Leads from each copy to the melody note it came from. The silent notes put into gaps are not
    // entered, and the position passes below tell them apart by that.
    std::map<QVMelodyNote*, QVMelodyNote*> copied;
    bool anchorNegative = false, endExceeded = false;
    for (int i = 0; i < inRange->getCount(); ++i) {
        QVMelodyNote* note = exportNoteAt(inRange.get(), i);
        QVMelodyNote* next = i + 1 < inRange->getCount() ? note->nextNoteInMelody() : nullptr;
        double F = w * (note->externalTimeEnd() - start);
        double B = 0;
        bool gap = false;
        if (next) {
            // Closes small gaps. If a note ends at 1.0 and the next starts at 1.15, it is
            // lengthened to 1.15; at 1.5 the gap exceeds 0.2 s and gets a silent note from 1.0 to
            // 1.5. An overlap is cut at the next start. A silence is stretched over a gap of any
            // length.
            B = w * (next->externalTimeStart() - start);
            if (B - F > 0.2 && !note->isSilence())
                gap = true;
            else
                F = B;
        }
        QVWaveSegment* segment = note->containingWaveSegment();
        const bool asRecorded = segment && segment->getPlayAlgorithm() && segment->getPlayAlgorithm()->getPlaybackMode() == 1;
        // A segment in this mode keeps the recorded pitch, so neither the edited pitch nor the
        // transposition enters.
        const float G = asRecorded ? note->originalPitchCenter() : A + note->pitchCenter();
        const double anchor = w * (note->timeAnchorInMelody() - start);
        // Both flags are taken from the unclamped values. The clamps in initWithValues() below
        // hide that a note was cut, and the later steps still need to know.
        anchorNegative = anchorNegative || anchor < 0;
        endExceeded = endExceeded || F > _duration;
        QVMelodyNote* copy = static_cast<QVMelodyNote*>(note->copy());
        copy->setContainingSourceWave(this);
        // A note the export starts inside begins with the file: its onset,
        // found again below, then lies inside the file too.
        copy->initWithValues(std::max(0.0, w * (note->externalTimeStart() - start)), std::max(0.0, anchor), std::min(F, _duration), G);
        if (note->isMuted())
            copy->setSilence(true);
        _notes->addObject(copy);
        copied[copy] = note;
        if (gap) {
            QVMelodyNote* silent = KTNewObject<QVMelodyNote>();
            silent->autorelease();
            silent->initWithValues(std::min(F, _duration), std::min(F, _duration), B, G);
            silent->setContainingSourceWave(this);
            silent->setSilence(true);
            _notes->addObject(silent);
        }
    }
    // Two passes, so every note has its averages before the first final pitch position is looked
    // for.
    for (int i = _notes->getCount() - 1; i >= 0; --i)
        exportNoteAt(_notes, i)->findNoteAverages();
    for (int i = _notes->getCount() - 1; i >= 0; --i)
        exportNoteAt(_notes, i)->findFinalPitchPosition(nullptr);
    // A note cut by the range's ends has its onset found in the export again.
    if (anchorNegative)
        exportNoteAt(_notes, 0)->findTimeAnchorInSourceWave();
    if (endExceeded)
        exportNoteAt(_notes, _notes->getCount() - 1)->findTimeAnchorInSourceWave();

    // The melody's time map, moved to the export's start and tempo.
    QVTimeTrack* melodyTrack = melody->getTimeTrack();
    int f0 = 0;
    if (melodyTrack) {
        // The score position at which the export begins: read from the time map if the first note
        // is cut, otherwise taken from that note. b0 is the bar start before it.
        int q0 = anchorNegative ? melodyTrack->getQuantaForTime(start, 768) : exportNoteAt(inRange.get(), 0)->getCurrentScoreNotePositionQuanta();
        int b0 = q0;
        melodyTrack->getPreviousBarStartForQuanta(&b0);
        _timeTrack->initFromTimeTrack(melodyTrack);
        // Shifts the map while it still runs at the melody's tempo. With the export starting at 10
        // s and the beat origin at 2 s, the origin moves to -8 s. The tempo change follows, and
        // only then does the last call cut at w * (end - start), which is export time.
        _timeTrack->setBarOriginTo(-(start - _timeTrack->getSongTimeForBeatOrigin()));
        _timeTrack->changeTempoByFactor(tempoFactor, 0, 0);
        // The amount by which the origin was reduced; score positions taken from the melody must
        // be lowered by the same f0 below.
        f0 = b0 > 0 ? _timeTrack->reduceOriginByQuanta(b0) : std::max(b0, 0);
        _timeTrack->deleteDefinitionsAfterTime(w * (end - start));
    }

    for (int i = 1; i < _notes->getCount();) {
        if (exportNoteAt(_notes, i)->isSilence() && exportNoteAt(_notes, i - 1)->isSilence()) {
            exportNoteAt(_notes, i - 1)->setEndInSourceWave(exportNoteAt(_notes, i)->endInSourceWave(), false);
            // Erased before the note leaves the list, so the map holds no pointer to a removed
            // note. The loops over the map further down depend on that.
            copied.erase(exportNoteAt(_notes, i));
            _notes->removeObjectAtIndex(i);
        } else {
            ++i;
        }
    }

    // Copied notes get their positions first, because the silent notes in the next loop are placed
    // between them. A position of 1920 with f0 = 1536 becomes 384; a cut first note takes the
    // position at time 0.
    for (int i = 0; i < _notes->getCount(); ++i) {
        QVMelodyNote* note = exportNoteAt(_notes, i);
        auto original = copied.find(note);
        if (original == copied.end())
            continue;
        const int position = (i == 0 && anchorNegative) ? _timeTrack->getQuantaForTime(0, 0)
                                                         : original->second->getCurrentScoreNotePositionQuanta() - f0;
        note->setOrigScoreNotePositionQuanta(position, _timeTrack, true);
    }
    for (int i = 0; i < _notes->getCount(); ++i) {
        QVMelodyNote* note = exportNoteAt(_notes, i);
        if (copied.count(note))
            continue;
        // Looks outward for the nearest sounding note on each side; -1 or the note count means
        // that there is none.
        int p = i - 1, n = i + 1;
        while (p >= 0 && exportNoteAt(_notes, p)->isSilenceOrNoise())
            --p;
        while (n < _notes->getCount() && exportNoteAt(_notes, n)->isSilenceOrNoise())
            ++n;
        int b;
        if (p >= 0 && n < _notes->getCount() && copied.count(exportNoteAt(_notes, p)) && copied.count(exportNoteAt(_notes, n))) {
            QVMelodyNote* P = exportNoteAt(_notes, p);
            QVMelodyNote* Nn = exportNoteAt(_notes, n);
            const double span = Nn->timeAnchorInSourceWave() - P->timeAnchorInSourceWave();
            // Places the silence in proportion to time. Between anchors at 1.0 and 2.0 s with
            // positions 100 and 200, a silence at 1.25 s gets 125, which is then rounded to 126.
            // If both anchors coincide, it takes the earlier note's position.
            const double x = span > 0 ? (note->timeAnchorInSourceWave() - P->timeAnchorInSourceWave()) / span : 0;
            const int pp = P->getOrigScoreNotePositionQuanta(), np = Nn->getOrigScoreNotePositionQuanta();
            b = int(pp + x * (np - pp) + 0.5);
        } else {
            // With no usable neighbour on one side there is nothing to interpolate, so the
            // position comes from the time map.
            b = _timeTrack->getQuantaForTime(note->timeAnchorInSourceWave(), 1);
        }
        note->setOrigScoreNotePositionQuanta(roundedToThree(b), _timeTrack, true);
    }

    QVDetectSoundfileParameters* parameters = _detectSoundfileParameters;
    setupNoteBezierSegments(_notes, parameters->getForwardHandleRatio(), parameters->getBackwardHandleRatio(),
        parameters->getForwardHandleLimit(), parameters->getBackwardHandleLimit());
    // Names just the first note, whose onset was found again above; the others keep the positions
    // taken from the melody. The last note is treated alike below.
    if (_notes->getCount() > 0 && anchorNegative)
        findOriginalScoreNotePositions(_notes, KTList::createWithObjects(_notes->getObjectAtIndex(0), nullptr), true);
    if (_notes->getCount() > 0 && endExceeded)
        findOriginalScoreNotePositions(_notes, KTList::createWithObjects(_notes->getLastObject(), nullptr), true);

    // Scale notes assigned by hand carry over only if the export is practically untransposed: a
    // pitch factor of 1.0005 is about 0.87 cents and passes. The copy must also lie within 1 cent
    // of its own assignment, so a note that has moved away is not forced onto the old one.
    if (std::fabs(A) < 1)
        for (const auto& [copy, original] : copied)
            if (original->noteAssignedManually() && std::fabs(copy->pitchOffset()) < 1)
                copy->setAssignedScaleNote(original->assignedScaleNote(0, _toneScale), true, _toneScale);
    return true;
}
