// QVWaveSegment: the frame grid, the set of tables and their hand-over to the
// play struct, the frame ranges of notes, the time table and its reverse, the
// song-time limits, the output envelope, and the conversions between source
// and song time.
#include "Common/Model/Resynthesis/QVWaveSegment.h"

#include "Common/Model/Melody/QVData.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/Model/Resynthesis/QVSupportingTables.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTAudio/SoundFiles/KTSoundFileClient.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

//==============================================================================
// Sizes

void QVWaveSegment::calcParameterSizeForNotes(KTList* notes, double startFade, double endFade)
{
    // Fits the segment around its notes: from the first note's start minus the fade-in to the last
    // note's end plus the fade-out, cut to the recording. The list must be in time order, since
    // only its first and last notes are looked at. An empty list leaves the size unchanged.
    if (!notes || notes->getCount() == 0)
        return;
    QVMelodyNote* first = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(0));
    QVMelodyNote* last = static_cast<QVMelodyNote*>(notes->getLastObject());
    // A fade takes at most half the length of the note it belongs to.
    startFade = std::min(startFade, 0.5 * first->durationInSourceWave());
    endFade = std::min(endFade, 0.5 * last->durationInSourceWave());
    double offset = first->startInSourceWave() - startFade;
    // There is no sound before time zero, so the fade-in shrinks to what is there. A first note at
    // 0.01 s with a fade of 0.03 s gives offset 0 and a fade of 0.01 s.
    if (offset < 0) {
        startFade = first->startInSourceWave();
        offset = 0;
    }
    double end = last->endInSourceWave() + endFade;
    // The same at the other end: in a recording of 10 s, a last note ending at 9.98 s with a fade
    // of 0.05 s ends the segment at 10 s and leaves a fade of 0.02 s.
    if (_sourceWave && end > _sourceWave->getDuration()) {
        end = _sourceWave->getDuration();
        endFade = end - last->endInSourceWave();
    }
    // Notes that start after the recording's end leave an empty segment
    // there: its tables and samples lie inside the recording.
    if (_sourceWave && offset > end) {
        offset = std::max(0.0, end);
        startFade = 0;
    }
    // Both frame numbers are cut to whole frames, so the grid need not match the duration exactly.
    // The setter allows for this with a table rate of its own.
    _setTimeOffsetToSourceWaveAndDuration(offset, end - offset, int(offset * _parameterValuesPerSecond),
        int((end - offset) * _parameterValuesPerSecond), startFade, endFade);
}

// Starts from the stored fade lengths, which are those already limited by the last call.
void QVWaveSegment::adaptParameterTablesToNotes() { calcParameterSizeForNotes(_notes, _startFadeLength, _endFadeLength); }

// The one place shown here where size and position change. It ends rendering, discards what
// depended on the old size and reports the change, but makes no tables: they follow on the next
// validation.
void QVWaveSegment::_setTimeOffsetToSourceWaveAndDuration(double timeOffset, double duration, int dataOffset, int dataSize,
    double startFade, double endFade)
{
    // The segment holds a reference to itself until the method returns, so no call below can
    // destroy it while its members are still in use.
    KTRef<QVWaveSegment> keep = KTRef<QVWaveSegment>::retain(this);
    // The inverse call must be recorded before the assignments, while the members still hold the
    // former values.
    registerInverseMethodCall("_setTimeOffsetToSourceWaveAndDuration", "vddiidd", _timeOffsetToSourceWave, _duration,
        _parameterDataOffsetToSourceWave, _parameterDataSize, _startFadeLength, _endFadeLength);
    _timeOffsetToSourceWave = timeOffset;
    _duration = duration;
    // Negative sizes are raised to zero, because table lengths are computed from this count.
    _parameterDataOffsetToSourceWave = std::max(0, dataOffset);
    _parameterDataSize = std::max(0, dataSize);
    _startFadeLength = startFade;
    _endFadeLength = endFade;
    // Frames per second as the tables really have them. At 100 values a second, 1.005 s yields 100
    // frames and so a rate of about 99.5. With the nominal rate, the segment's end would not fall
    // on frame n. Zero duration falls back to the nominal rate.
    _tableValuesPerSecond = duration > 0 ? dataSize / duration : _parameterValuesPerSecond;
    // The segment is made inactive before its play state is ended, so that rendering does not go
    // on with tables that no longer fit.
    _playStruct->active.store(false);
    _playStruct->finishPlayState();
    // Clearing these flags makes later calls build the tables, set up the time modifier and
    // compute the song-time limits again.
    _tablesMade = _timeModifierIsSetUp = _externalTimeLimitsValid = false;
    _noteTimeModifier->resetForWaveSegment(this);
    joinInvalidSegments();
    didChange(xxxxDidChangeKind());
}

//==============================================================================
// The tables and their hand-over

QVData* QVWaveSegment::makeTable(int unitSize, int count, int used)
{
    // Gives back a zeroed table that is marked invalid, so its first validation computes it. The
    // caller owns the reference. count is the number of entries allocated, used the index range
    // that is tracked, which for frame tables is one less.
    QVData* table = KTNewObject<QVData>();
    table->setLength(int64_t(unitSize) * count);
    table->lockAddress();
    std::memset(table->getBytes(), 0, size_t(unitSize) * size_t(count));
    table->unlockAddress();
    table->setUnitSizeAndUsedIndexSize(unitSize, used);
    table->invalidate();
    return table;
}

void QVWaveSegment::makeDataTables()
{
    // The play struct may hold the old tables locked: out of rendering first.
    if (_playStruct->prepared.load()) {
        _playStruct->active.store(false);
        _playStruct->finishPlayState();
    }
    // The MIDI tables exist only on demand. Whether they did must be noted before the release
    // below, so that only those in use are made again.
    const bool hadMidiPitch = _midiPitchTable != nullptr;
    const bool hadMidiEnvelope = _midiEnvelopeTable != nullptr;
    releaseDataTables();
    const int n = _parameterDataSize;
    // Frame tables have n + 1 entries: frame n is the segment's end, which also lets code
    // interpolate between k and k + 1 up to the last frame.
    _outFrequency = makeTable(4, n + 1, n);
    _timeTable = makeTable(8, n + 1, n);
    _outEnvelope = makeTable(4, n + 1, n);
    _outFormantsFof = makeTable(4, n + 1, n);
    _outFormantsOsf = makeTable(4, n + 1, n);
    _noteEventData = makeTable(8, 8, 8);
    _phaseContinueModes = makeTable(1, 8, 8);
    _outCent = makeTable(4, n + 1, n);
    _origDistToCentralCurve = makeTable(4, n + 1, n);
    _wideAlignPitchDiff = makeTable(4, n + 1, n);
    _reverseTimeTable = makeTable(8, n + 1, n);
    _noteBlend = makeTable(4, n + 1, n);
    _rawNoteBlend = makeTable(4, n + 1, n);
    if (hadMidiEnvelope)
        _midiEnvelopeTable = makeTable(1, n + 1, n);
    if (hadMidiPitch)
        _midiPitchTable = makeTable(4, n + 1, n);
}

void QVWaveSegment::setParameterTables()
{
    // The play struct is served last, because it must receive the new tables, and the assigned
    // frequencies of the new size where they are played.
    makeDataTables();
    _tablesMade = true;
    // Tables made anew (the segment was resized) keep playing assigned notes.
    if (_playsAssignedNotes)
        calcAssignedNoteFreqs();
    handTablesToPlayStruct();
}

QVPlaySegStruct::Tables QVWaveSegment::getTablesForPlayStruct() const
{
    // The choice between assigned and output frequency must be the same as in
    // handTablesToPlayStruct, or publishing new tables would change what is heard.
    return {_timeTable, _outEnvelope, _outFormantsFof, _outFormantsOsf,
        _playsAssignedNotes && _assignedNoteFreqs ? _assignedNoteFreqs : _outFrequency, _noteEventData, _phaseContinueModes};
}

// Separates the tables being played from those being edited. The segment goes on with copies, and
// the originals stay unchanged for the play struct until publishTablesMadeApart or
// endMakingTablesApart.
void QVWaveSegment::beginMakingTablesApart()
{
    // Nothing to do if the tables are already apart, if none have been made, or if the play struct
    // holds none locked.
    if (_tablesInPlay || !_tablesMade || !_playStruct->areTablesLocked())
        return;
    // The tables a play struct reads (the assigned note frequencies in place
    // of the output frequency while the segment plays assigned notes).
    static QVData* QVWaveSegment::* const played[] = {&QVWaveSegment::_timeTable, &QVWaveSegment::_outEnvelope,
        &QVWaveSegment::_outFormantsFof, &QVWaveSegment::_outFormantsOsf, &QVWaveSegment::_outFrequency,
        &QVWaveSegment::_assignedNoteFreqs, &QVWaveSegment::_noteEventData, &QVWaveSegment::_phaseContinueModes};
    _tablesInPlay = KTNewObject<KTList>();
    for (QVData* QVWaveSegment::*member : played) {
        QVData*& table = this->*member;
        if (!table)
            continue;
        // The list must hold the table before the member gives up its reference, otherwise the
        // table could vanish while it is being played. The member then owns the copy, contents
        // included, so parts that are still valid need no new calculation.
        _tablesInPlay->addObject(table);
        QVData* copy = table->copyTable();
        table->release();
        table = copy;
    }
}

void QVWaveSegment::publishTablesMadeApart(KTList* replaced)
{
    // Does nothing unless beginMakingTablesApart has set tables apart.
    if (!_tablesInPlay)
        return;
    // The play struct changes to the new tables before the list lets go of the old ones. In the
    // other order it could be left reading released tables.
    _playStruct->replaceTables(getTablesForPlayStruct(), replaced);
    endMakingTablesApart();
    // The margins derive from the song-time limits, so they are set again only while those limits
    // are valid.
    if (_externalTimeLimitsValid)
        setPlayStructMargins();
}

void QVWaveSegment::endMakingTablesApart()
{
    // The empty member also serves as the sign that no tables are apart, which lets
    // beginMakingTablesApart start anew.
    KTReleaseAndClear(_tablesInPlay);
}

void QVWaveSegment::handTablesToPlayStruct()
{
    // Brings the play struct in line with the segment: position, size, rates, tables and source
    // data. It has to run after the tables are made, as it passes on the present pointers.
    QVPlaySegStruct* play = _playStruct;
    const double rate = getSampleRate();
    play->setParameterDataOffsetToSourceWave(_parameterDataOffsetToSourceWave);
    play->frameCount = _parameterDataSize;
    play->sourceSampleOffset = int(_timeOffsetToSourceWave * rate);
    play->sourceSampleCount = int(_duration * rate);
    play->sourceSampleRate = rate;
    play->tableRate = _tableValuesPerSecond;
    play->setTimeTable(_timeTable);
    play->setOutFrequency(_playsAssignedNotes && _assignedNoteFreqs ? _assignedNoteFreqs : _outFrequency);
    play->setOutEnvelope(_outEnvelope);
    play->setOutFormantsFof(_outFormantsFof);
    play->setOutFormantsOsf(_outFormantsOsf);
    play->setEventData(_noteEventData);
    play->setAllNotesPhaseContinueModes(_phaseContinueModes);
    // The original curves belong to the source wave and not to the segment. Without a source wave
    // they are set to null so that no earlier ones remain.
    play->setOrigPeriods(_sourceWave ? _sourceWave->origPeriods() : nullptr);
    play->setOrigEnvelope(_sourceWave ? _sourceWave->origEnvelope() : nullptr);
    play->setOrigTonality(_sourceWave ? _sourceWave->origTonality() : nullptr);
    // A sound file client is created only if the play struct has none, so remaking the tables
    // keeps the existing one. The reference from the creation is given up once the play struct has
    // been handed the client.
    if (!play->getSoundFileClient() && _sourceWave) {
        KTSoundFileClient* client = _sourceWave->createSoundFileClient();
        play->setSoundFileClient(client);
        if (client)
            client->release();
    }
    play->setTransformationFilter(_transformationFilter);
    play->sourceWithinUnitRange = !(_sourceWave && _sourceWave->hasAmplitudeValuesOver1());
    if (_melody)
        setMelodyLinks();
    else
        clearMelodyLinks();
}

//==============================================================================
// Frame ranges

void QVWaveSegment::dataIndexRangeForNotes(KTList* notes, int* location, int* length)
{
    *location = -1;
    *length = 0;
    // A location of -1 with length 0 means no frames, and notesForDataIndexRange answers it with
    // null.
    if (!notes || notes->getCount() == 0 || noteCount() == 0)
        return;
    const bool hasFirst = notes->containsObjectIdenticalTo(firstNote());
    const bool hasLast = notes->containsObjectIdenticalTo(lastNote());
    // With both the first and the last note in the list, the whole table is meant, whatever lies
    // between. The pair 0 and _parameterDataSize is the form that notesForDataIndexRange
    // recognises as everything.
    if (hasFirst && hasLast) {
        *location = 0;
        *length = _parameterDataSize;
        return;
    }
    double s = 1e300, e = -1e300;
    for (int i = 0; i < notes->getCount(); ++i) {
        QVMelodyNote* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i));
        KTAssert(_notes->containsObjectIdenticalTo(note));
        s = std::min(s, note->startInSourceWave());
        // The segment's first note extends the range to frame 0 and the last one to the table's
        // end, so the fades outside the notes are included. Otherwise the end frame counts too: a
        // note from frame 20 to 50 gives location 20 and length 31.
        e = std::max(e, note->endInSourceWave());
    }
    *location = hasFirst ? 0 : frameOfSourceTime(s);
    *length = hasLast ? _parameterDataSize - *location : frameOfSourceTime(e) - *location + 1;
    *length = std::clamp(*length, 0, _parameterDataSize + 1 - *location);
}

KTList* QVWaveSegment::notesForDataIndexRange(int location, int length)
{
    if (location < 0)
        return nullptr;
    KTList* result = KTNewObject<KTList>();
    result->autorelease();
    // The complete range takes all notes directly, without comparing frames.
    if (location == 0 && length == _parameterDataSize) {
        result->addObjectsFromList(_notes);
        return result;
    }
    for (int i = 0; i < noteCount(); ++i) {
        QVMelodyNote* note = noteAt(i);
        // Undoes the inclusive length of dataIndexRangeForNotes. For location 20 and length 31, a
        // note must start before frame 50 and end after frame 20, so neighbours that merely touch
        // the range are left out.
        if (frameOfSourceTime(note->startInSourceWave()) < location + length - 1
            && frameOfSourceTime(note->endInSourceWave()) > location)
            result->addObject(note);
    }
    return result;
}

// The common path of the validate methods: make the tables if needed, compute the invalid part and
// mark it valid. A companion is a second table filled by the same calculation. It is not checked
// itself, so the two must be invalidated together.
void QVWaveSegment::validateTable(QVData* QVWaveSegment::*tableMember, QVData* QVWaveSegment::*companionMember,
    void (QVWaveSegment::*compute)(KTList*))
{
    // This has to come before the members are read, because it replaces the tables they point to.
    if (!_tablesMade)
        setParameterTables();
    QVData* table = this->*tableMember;
    QVData* companion = companionMember ? this->*companionMember : nullptr;
    if (!table || table->isValid())
        return;
    if (table->isCompletelyInvalid()) {
        (this->*compute)(_notes);
    } else {
        // Only notes that touch the invalid range are computed again, which is why the
        // calculations accept part of the notes.
        const KTRange range = table->getInvalidRange();
        if (KTList* notes = notesForDataIndexRange(range.location, range.length))
            (this->*compute)(notes);
    }
    // This also runs when the calculation returned early, so it is not tried again until the table
    // is next invalidated.
    table->didValidate();
    if (companion)
        companion->didValidate();
}

//==============================================================================
// Time table

void QVWaveSegment::calcTimeTable(KTList* notes)
{
    if (!notes || notes->getCount() == 0) {
        KTLog("QVWaveSegment::calcTimeTable: hier stimmt was nicht!!");
        return;
    }
    // The modifier is set up with all notes of the segment, even if only some are to be computed.
    // That happens once and is repeated after the size changes.
    if (!_timeModifierIsSetUp) {
        _noteTimeModifier->resetForWaveSegment(this);
        _noteTimeModifier->setupForMelodyNotes(_notes);
        _timeModifierIsSetUp = true;
    }
    int first = 0, last = 0;
    // The modifier reports the range of frames to be inverted. The limits come last, since they
    // are read from the finished reverse table.
    _noteTimeModifier->calcTimeTable(notes, &first, &last);
    calcTimeTableFromReverseTable(first, last);
    calcExternalTimeLimits();
}

void QVWaveSegment::calcTimeTableFromReverseTable(int a, int b)
{
    // The reverse table gives the song position of each source frame, and the time table the
    // source position of each song frame. This method inverts the first into the second for source
    // frames a to b, and is meant to continue from the entries already written before a.
    const int n = _parameterDataSize;
    double* r = getLockedReverseTimeTable();
    double* t = getLockedTimeTable();
    if (!r || !t || n <= 0) {
        // Either lock may have failed, so only those obtained are released.
        if (r) unlockReverseTimeTable();
        if (t) unlockTimeTable();
        return;
    }
    a = std::clamp(a, 0, n);
    b = std::clamp(b, 0, n);
    const double span = r[n] - r[0];
    // The negated comparison also catches a span that is not a number.
    if (!(std::fabs(span) > 1e-12) || !std::isfinite(span)) {
        // A reverse table without extent has no inverse: play the source as
        // recorded rather than divide by zero.
        KTLog("QVWaveSegment::calcTimeTableFromReverseTable: the reverse time table has no extent, using the identity");
        for (int k = 0; k <= n; ++k)
            t[k] = double(k) / n;
        unlockReverseTimeTable();
        unlockTimeTable();
        return;
    }
    // Scales song positions so that the reverse table's extent covers exactly 0 to n, however much
    // the notes are stretched. _tableTimeScale makes up for this in the conversions from song
    // time.
    const double c = n / span;
    auto h = [&](int k) { return (r[k] - r[0]) * c; };
    t[0] = 0;
    int i;
    double f, g;
    if (a < 1) {
        i = 0;
        f = 0;
        g = 0;
    } else {
        // To continue in the middle, the state is rebuilt from the frame before a: f is its song
        // position, g its source position, and i the last song frame taken as filled.
        f = h(a - 1);
        i = int(f);
        g = double(a - 1) / n;
    }
    for (int k = a; k <= b; ++k) {
        const double hk = h(k);
        const double l = double(k) / n;
        // A position that is no number goes nowhere.
        const int target = hk > -1.0 ? (hk < double(n) ? int(hk) : n) : -1;
        // Fills the song frames between the positions of two neighbouring source frames on a
        // straight line. With n = 10, f = 2.5, g = 0.2, hk = 4.5 and l = 0.3, frame 3 gets 0.225
        // and frame 4 gets 0.275. If the song position runs backwards, i stays and nothing is
        // overwritten.
        while (i < target) {
            ++i;
            if (i > 0 && i < n)
                t[i] = (i - f) / (hk - f) * (l - g) + g;
        }
        f = hk;
        g = l;
    }
    i = std::max(i, 0);
    // If the positions stop short of the end, the rest runs straight to 1. With n = 10, i = 7 and
    // t[7] = 0.8, frames 8 and 9 get about 0.867 and 0.933.
    if (b == n && i < n - 1) {
        const double from = t[i];
        for (int j = 1; j <= n - i - 1; ++j)
            t[i + j] = from + (1 - from) * j / (n - i);
    }
    t[n] = 1;
    unlockReverseTimeTable();
    unlockTimeTable();
}

void QVWaveSegment::validateTimeTable()
{
    // The reverse table is the companion, since calcTimeTable brings both directions up to date.
    validateTable(&QVWaveSegment::_timeTable, &QVWaveSegment::_reverseTimeTable, &QVWaveSegment::calcTimeTable);
}

void QVWaveSegment::calcExternalTimeLimits()
{
    const int n = _parameterDataSize;
    double* r = _reverseTimeTable ? getLockedReverseTimeTable() : nullptr;
    // Without notes or a usable reverse table, the segment starts at 0 and keeps its own length.
    if (noteCount() == 0 || !r || n <= 0) {
        _externalTimeStart = 0;
        _externalTimeEnd = _duration;
        _tableTimeScale = 1.0;
    } else {
        QVMelodyNote* first = firstNote();
        // The first note's anchor in frames from the segment's start. The fade-in is added because
        // the segment begins that much before the note.
        const double x = (first->timeAnchorInSourceWave() - first->startInSourceWave() + _startFadeLength) * _tableValuesPerSecond;
        // Limited to n - 1 so that r[i + 1] exists for the interpolation.
        const int i = std::clamp(int(x), 0, n - 1);
        const double y = r[i] + (x - i) * (r[i + 1] - r[i]);
        const double anchor = _melody ? first->timeAnchorInMelody() : first->timeAnchorInSourceWave();
        // The start is placed so that the anchor falls on its melody time. With a duration of 2 s,
        // y = 0.1 and an anchor at 5 s, the segment starts at 4.8 s, and r[n] = 1.5 puts its end
        // at 7.8 s.
        _externalTimeStart = anchor - y * _duration;
        _externalTimeEnd = _externalTimeStart + r[n] * _duration;
        const double span = r[n] - r[0];
        _tableTimeScale = std::fabs(span) > 1e-12 && std::isfinite(span) ? 1.0 / span : 1.0;
    }
    if (r)
        unlockReverseTimeTable();
    // The margins depend on the limits just assigned, so they are set after them.
    setPlayStructMargins();
    _externalTimeLimitsValid = true;
}

//==============================================================================
// Output envelope

void QVWaveSegment::calcOutAmp(KTList* notes)
{
    // Each note gets a constant amplitude, 0 if muted, and a fade to the next note around their
    // boundary. As in the formant calculation, the list may be part of the segment's notes, in
    // order and without gaps.
    if (!hasDetectedNotes() || !notes || notes->getCount() == 0)
        return;
    float* out = _getLockedOutEnvelope();
    if (!out)
        return;
    const int n = _parameterDataSize;
    const QVSupportingTables* tables = QVSupportingTables::si();
    const float* blend = tables->getBlendTable();
    const int size = tables->getBlendTableSize();
    // Ranges may reach beyond the table because of fades and rounding, so frames outside 0 to n
    // are dropped here.
    auto put = [&](int frame, float value) {
        if (frame >= 0 && frame <= n)
            out[frame] = value;
    };

    QVMelodyNote* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(0));
    int b = 0;
    // A list that starts inside the segment leaves the fade from the note before it untouched.
    // Next to a muted note that fade ends at the boundary itself, otherwise it reaches into this
    // note.
    if (QVMelodyNote* previous = previousNote(note)) {
        if (previous->isMuted() || note->isMuted())
            b = frameOfSourceTime(previous->endInSourceWave());
        else
            b = frameOfSourceTime(previous->endInSourceWave()
                + std::max(0.0, std::min(double(previous->ampTransition()), note->durationInSourceWave() / 2)));
    }
    for (int index = 0; index < notes->getCount(); ++index) {
        note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(index));
        QVMelodyNote* next = nextNote(note);
        const float a = note->isMuted() ? 0.0f : note->amplitude();
        // A transition that is not positive crosses nothing.
        const double t = std::max(0.0, double(note->ampTransition()));
        double h;
        int g;
        if (note->isMuted()) {
            // A muted note gets a fixed fade of 3 ms, just enough for its neighbour not to start
            // with a step.
            h = 0.003;
            g = next ? frameOfSourceTime(note->endInSourceWave() - 0.003) : n + 1;
        } else {
            h = std::min(note->durationInSourceWave() / 2, t);
            // A fade into a muted note is short as well, so the audible note keeps its level
            // almost to its end.
            if (next && next->isMuted())
                h = 0.003;
            g = next ? frameOfSourceTime(note->endInSourceWave() - h) : n + 1;
        }
        for (int frame = b; frame < g; ++frame)
            put(frame, a);
        if (!next)
            break;
        const float a2 = next->isMuted() ? 0.0f : next->amplitude();
        // The part of the fade that lies in the next note is dropped if either note is muted. For
        // a transition of 0.05 s, a note of 0.2 s and a next note of 0.06 s, h is 0.05 and l is
        // 0.03, a fade of 80 ms.
        const double l = !note->isMuted() && !next->isMuted() ? std::min(t, next->durationInSourceWave() / 2) : 0.0;
        const int count = transitionFrameCount(l + h, g);
        for (int j = 0; j < count; ++j) {
            // Spreads the fade's frames over the whole blend table: with 512 entries and 8 frames,
            // frame 2 reads entry 128. The limit keeps rounding from reading past the end.
            const float e = blend[std::min(size - 1, int(double(size) / count * j))];
            put(g + j, (1 - e) * a + e * a2);
        }
        b = g + count;
    }
    _unlockOutEnvelope();
}

void QVWaveSegment::validateOutEnvelope()
{
    validateTable(&QVWaveSegment::_outEnvelope, nullptr, &QVWaveSegment::calcOutAmp);
}

//==============================================================================
// Conversions

double QVWaveSegment::externalTimeForSourceTime(double s)
{
    // Validation comes first because it can also recompute _externalTimeStart, which is used
    // below.
    validateTimeTable();
    const int n = _parameterDataSize;
    double* r = getLockedReverseTimeTable();
    if (!r)
        return _externalTimeStart;
    const double x = (s - _timeOffsetToSourceWave) * _tableValuesPerSecond;
    // Limits the value before the conversion to int, which is undefined for values that do not
    // fit.
    const int base = int(std::clamp(x, -1e9, 1e9));
    // Both indices are held inside the table. From frame n on they are equal, so the interpolated
    // part vanishes and r[n] answers.
    const int i = std::clamp(base, 0, n);
    const int j = std::clamp(base + 1, 0, n);
    const double value = (r[i] + (x - i) * (r[j] - r[i])) * _duration + _externalTimeStart;
    unlockReverseTimeTable();
    return value;
}

double QVWaveSegment::displayExternalTimeForSourceTime(double s)
{
    validateTimeTable();
    double* r = getLockedReverseTimeTable();
    if (!r)
        return _externalTimeStart;
    const double x = (s - _timeOffsetToSourceWave) * _tableValuesPerSecond;
    // Takes the nearest frame without interpolating, which makes the result step with the frame
    // grid. Times outside the segment give its first or last frame.
    const int k = std::clamp(int(std::clamp(x + 0.5, -1e9, 1e9)), 0, _parameterDataSize);
    const double value = r[k] * _duration + _externalTimeStart;
    unlockReverseTimeTable();
    return value;
}

double QVWaveSegment::sourceTimeForExternalTime(double time)
{
    validateTimeTable();
    const int n = _parameterDataSize;
    double* t = getLockedTimeTable();
    if (!t)
        return _timeOffsetToSourceWave;
    // Turns song time into a frame of the time table, undoing the scaling done when that table was
    // made. With a reverse table of extent 2, a duration of 1 s and 100 frames, 1 s after the
    // start is frame 50.
    const double y = (time - _externalTimeStart) * _tableTimeScale * _tableValuesPerSecond;
    auto at = [&](double position) {
        const int base = int(std::clamp(position, -1e9, 1e9));
        const int i = std::clamp(base, 0, n);
        const int j = std::clamp(base + 1, 0, n);
        // Past the last frame the segment's end answers.
        if (position > n)
            return t[n];
        return t[i] + (position - i) * (t[j] - t[i]);
    };
    // Times before the segment's start are mirrored: the table is read at the positive distance
    // and the result negated, which gives a source time before the segment's offset.
    const double fraction = y < 0 ? -at(-y) : at(y);
    unlockTimeTable();
    return fraction * _duration + _timeOffsetToSourceWave;
}

double QVWaveSegment::displaySourceTimeForExternalTime(double time)
{
    validateTimeTable();
    double* t = getLockedTimeTable();
    if (!t)
        return _timeOffsetToSourceWave;
    // The same conversion as in sourceTimeForExternalTime, but rounded to the nearest frame and
    // held at the segment's ends instead of mirrored.
    const double y = (time - _externalTimeStart) * _tableTimeScale * _tableValuesPerSecond;
    const int k = std::clamp(int(std::clamp(y + 0.5, -1e9, 1e9)), 0, _parameterDataSize);
    const double value = t[k] * _duration + _timeOffsetToSourceWave;
    unlockTimeTable();
    return value;
}

int QVWaveSegment::displayDataIndexforExternalTime(double time)
{
    validateTimeTable();
    double* t = getLockedTimeTable();
    if (!t)
        return 0;
    const double y = (time - _externalTimeStart) * _tableTimeScale * _tableValuesPerSecond;
    const int k = std::clamp(int(std::clamp(y + 0.5, -1e9, 1e9)), 0, _parameterDataSize);
    // The time table is indexed by song frame, so its value has to be turned into a source frame.
    // The result counts from the segment's start.
    const int index = std::clamp(int(t[k] * _duration * _parameterValuesPerSecond + 0.5), 0, _parameterDataSize);
    unlockTimeTable();
    return index;
}

float QVWaveSegment::displayDataForExternalTimeRange(const float* values, double t0, double t1, bool continues)
{
    // Holds the end of the last call, so that adjoining ranges share their boundary and no frame
    // is skipped or counted twice. It is shared by all segments, so calls with continues set must
    // follow directly on the range before, in the same segment.
    static int previousEnd = 0;
    const int start = continues ? previousEnd : displayDataIndexforExternalTime(t0);
    const int end = displayDataIndexforExternalTime(t1);
    previousEnd = end;
    if (!values)
        return 0;
    // Starting from the first frame gives a value even for a range shorter than a frame. The end
    // frame is left to the next range.
    float maximum = values[std::clamp(start, 0, _parameterDataSize)];
    for (int k = start + 1; k < end; ++k)
        maximum = std::max(maximum, values[k]);
    return maximum;
}

float QVWaveSegment::displayEnvelopeForExternalTimeRange(double t0, double t1, bool continues, bool withOutput)
{
    // Separate from the variable of the same name in displayDataForExternalTimeRange, so the two
    // methods can be used in turn without disturbing each other.
    static int previousEnd = 0;
    validateOutEnvelope();
    const int start = continues ? previousEnd : displayDataIndexforExternalTime(t0);
    const int end = displayDataIndexforExternalTime(t1);
    previousEnd = end;
    float* envelope = getLockedOrigEnvelope();
    if (!envelope)
        return 0;
    float* output = withOutput ? _getLockedOutEnvelope() : nullptr;
    double sum = 0;
    int count = 0;
    // Gives the mean of the range and not its maximum. The output envelope is multiplied in only
    // if asked for and available.
    for (int k = std::max(0, start); k < end; ++k, ++count)
        sum += envelope[k] * (output ? output[k] : 1.0f);
    // A range without frames takes the value at its start, which also avoids a division by zero.
    if (count == 0) {
        const int k = std::clamp(start, 0, _parameterDataSize);
        sum = envelope[k] * (output ? output[k] : 1.0f);
        count = 1;
    }
    if (output)
        _unlockOutEnvelope();
    unlockOrigEnvelope();
    return float(sum / count);
}

float QVWaveSegment::displayEnvelopeForSourceTimeRange(double s0, double s1, bool continues)
{
    static int previousEnd = 0;
    auto frame = [this](double s) {
        // Source time maps straight to frames without the time table, so nothing needs validating.
        // The limits are applied before the conversion to int.
        return int(std::clamp((s - _timeOffsetToSourceWave) * _parameterValuesPerSecond, 0.0, double(_parameterDataSize)));
    };
    const int start = continues ? previousEnd : frame(s0);
    const int end = frame(s1);
    previousEnd = end;
    float* envelope = getLockedOrigEnvelope();
    if (!envelope)
        return 0;
    float maximum = envelope[std::clamp(start, 0, _parameterDataSize)];
    for (int k = start + 1; k < end; ++k)
        maximum = std::max(maximum, envelope[k]);
    unlockOrigEnvelope();
    return maximum;
}

double QVWaveSegment::getPlayTempoAndPitchAdaptionRatio()
{
    // Either of these settings rules the adaption out, whatever the attack value.
    if (_playAlgorithm->getPlaybackMode() == 1 || _playAlgorithm->getTimeMode() == 1)
        return 0;
    const double a = _playStruct->attack;
    if (a > 0.5)
        return 1;
    if (a >= 0.2)
        return (a - 0.2) / 0.3;
    return 0;
}
