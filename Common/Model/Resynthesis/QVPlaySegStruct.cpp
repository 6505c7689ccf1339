// QVPlaySegStruct: table locking, preparation of the source rings, the play
// window and the hand-over rules between the main and the audio thread.
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"

#include "Common/Model/Analysis/KTFastFourierTransformer.h"
#include "Common/Model/Resynthesis/QVTransformationFilter.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/SoundFiles/KTSoundFileClient.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <cmath>

// Gives the audio thread raw pointers into a segment's tables and rings filled with source audio,
// and takes them back without freeing what a running cycle still reads. Preparing locks the
// tables, fills the rings around the song time and sets the prepared flag last. Finishing goes the
// other way: it clears the flag, waits for the running processing to end, then unlocks and
// disposes. A table exchanged while locked is published at once, and the old one stays locked
// until a later release. Work buffers have a separate life, and makeWorkBuffersForMode makes them
// for mode 4 alone.
KT_IMPLEMENT_CLASS(QVPlaySegStruct, KTObject)
KT_IMPLEMENT_CLASS(QVReplacedPlayTable, KTObject)

namespace {
// Seconds before and after the song time within which isNeededForPlayAt wants a segment prepared.
// One value is shared by all structs.
std::atomic<double> preloadDuration{3.0};

// Leaves the table locked, so each call with a table needs a matching unlockAddress later. A
// missing table gives a null pointer and needs no unlock.
template <class T>
const T* lockedBytes(KTData* table)
{
    if (!table)
        return nullptr;
    table->lockAddress();
    return reinterpret_cast<const T*>(table->getBytes());
}

void unlockIfPresent(KTData* table)
{
    if (table)
        table->unlockAddress();
}

// The bytes of a table the struct holds locked, for the audio thread.
template <class T>
void publishBytes(const T*& field, KTData* table)
{
    // The release order makes the table's contents visible before its address. The table must
    // already be locked, since this does not lock it.
    KTStoreRelease(field, table ? reinterpret_cast<const T*>(table->getBytes()) : nullptr);
}

// The same for the fields declared atomic; overloading lets replaceLockedTable serve both kinds of
// field.
template <class T>
void publishBytes(std::atomic<const T*>& field, KTData* table)
{
    field.store(table ? reinterpret_cast<const T*>(table->getBytes()) : nullptr, std::memory_order_release);
}
} // namespace

QVReplacedPlayTable* QVReplacedPlayTable::initWithLockedTable(KTData* table)
{
    // Takes over a lock that already exists and adds none; releaseObjects gives that one lock
    // back.
    KTAssign(_table, table);
    return this;
}

void QVReplacedPlayTable::releaseObjects()
{
    // Unlocks before releasing, because the release may free the table.
    if (_table) {
        _table->unlockAddress();
        KTReleaseAndClear(_table);
    }
    KTObject::releaseObjects();
}

void QVPlaySegStruct::initObject()
{
    // No work buffers yet: made for 4096 points in every struct they held
    // about 230 kB for each segment that only the short-time Fourier
    // algorithm reads (makeWorkBuffersForMode makes what the mode needs).
    KTObject::initObject();
    // The pair exists from here until releaseObjects, even while no rings do, so that
    // _finishPlayState can walk it without a null check.
    ringBuffers = new QVRingBufferPair{{nullptr, nullptr}};
}

void QVPlaySegStruct::releaseObjects()
{
    // The client has to be taken out with takeSoundFileClient, or set to null, before the last
    // release of the struct.
    if (_soundFileClient)
        KTExitOnError("QVPlaySegStruct is still refering to a sound file client.");
    // Rings left here mean the struct was not finished. The forced call waits and disposes even if
    // the prepared flag is already false.
    if (ringBufferCount > 0 || (ringBuffers && (ringBuffers->rings[0] || ringBuffers->rings[1]))) {
        KTLog("Release: QVPlaySegStruct is having a ring buffer.");
        _finishPlayState(true);
    }
    unlockPlaySegmentTables();
    releaseReplacedTables();
    KTReleaseAndClear(_timeManager);
    delete ringBuffers;
    ringBuffers = nullptr;
    freeWorkBuffers();
    KTObject::releaseObjects();
}

//==============================================================================
// Hand-over

void QVPlaySegStruct::setSoundFileClient(KTSoundFileClient* client) { KTAssign(_soundFileClient, client); }

KTSoundFileClient* QVPlaySegStruct::takeSoundFileClient()
{
    // The field is cleared without a release, so the reference that setSoundFileClient took passes
    // to the caller.
    KTSoundFileClient* client = _soundFileClient;
    _soundFileClient = nullptr;
    return client;
}

// Keeps one old table per field. Going from A to B puts A, still locked, into the replaced slot;
// going on to C unlocks A and puts B there. The pointers are stored without a retain, so the owner
// of the tables must keep an old one alive until it is unlocked.
void QVPlaySegStruct::lockSwappable(KTData* table, KTData*& field, KTData*& replaced, bool isLocked)
{
    // Setting the same table again must not lock it twice or put the table in use into the
    // replaced slot.
    if (table == field)
        return;
    if (isLocked) {
        if (table)
            table->lockAddress();
        // An older replacement that was never released is unlocked now: the
        // caller has waited for a cycle end since it was replaced.
        unlockIfPresent(replaced);
        replaced = field;
    }
    field = table;
}

void QVPlaySegStruct::setEventData(KTData* table)
{
    // The new table is locked before its address is published. Without a lock in force just the
    // object is stored, and lockPlaySegmentTables publishes it later. The two setters below work
    // the same way.
    lockSwappable(table, _eventDataData, _replacedEventData, _tablesLocked);
    if (_tablesLocked)
        eventData.store(table ? reinterpret_cast<const double*>(table->getBytes()) : nullptr, std::memory_order_release);
}

void QVPlaySegStruct::setAllNotesPhaseContinueModes(KTData* table)
{
    lockSwappable(table, _phaseModesData, _replacedPhaseModes, _tablesLocked);
    if (_tablesLocked)
        phaseContinueModes.store(table ? reinterpret_cast<const uint8_t*>(table->getBytes()) : nullptr, std::memory_order_release);
}

void QVPlaySegStruct::setOutFrequency(KTData* table)
{
    lockSwappable(table, _outFrequencyData, _replacedOutFrequency, _tablesLocked);
    if (_tablesLocked)
        outFrequency.store(table ? reinterpret_cast<const float*>(table->getBytes()) : nullptr, std::memory_order_release);
}

void QVPlaySegStruct::releaseReplacedTables()
{
    // The caller must make sure that no cycle still reads the old pointers; _finishPlayState calls
    // this after its wait.
    unlockIfPresent(_replacedEventData);
    unlockIfPresent(_replacedPhaseModes);
    unlockIfPresent(_replacedOutFrequency);
    _replacedEventData = _replacedPhaseModes = _replacedOutFrequency = nullptr;
}

template <class Bytes>
void QVPlaySegStruct::replaceLockedTable(KTData* table, KTData*& field, Bytes& bytes, KTList* replaced)
{
    if (table == field)
        return;
    // Unlike lockSwappable this has no limit of one old table: each goes into the caller's list,
    // still locked, and is unlocked when its holder is released. The list must therefore outlive
    // any cycle that may have read the old pointer.
    if (_tablesLocked) {
        if (table)
            table->lockAddress();
        if (field) {
            // Not autoreleased: it goes with the caller's list and no later.
            KTRef<QVReplacedPlayTable> kept = KTRef<QVReplacedPlayTable>::adopt(KTNewObject<QVReplacedPlayTable>());
            replaced->addObject(kept->initWithLockedTable(field));
        }
    }
    // The address is published after the new table is locked and the old one is kept, so both are
    // readable at the moment of the change.
    field = table;
    if (_tablesLocked)
        publishBytes(bytes, table);
}

void QVPlaySegStruct::replaceTables(const Tables& tables, KTList* replaced)
{
    // Each table is whole before its pointer is stored; a buffer reads one
    // table old and the next new at worst, each of them complete.
    replaceLockedTable(tables.timeTable, _timeTableData, timeTable, replaced);
    replaceLockedTable(tables.outEnvelope, _outEnvelopeData, outEnvelope, replaced);
    replaceLockedTable(tables.outFormantsFof, _outFormantsFofData, outFormantsFof, replaced);
    replaceLockedTable(tables.outFormantsOsf, _outFormantsOsfData, outFormantsOsf, replaced);
    replaceLockedTable(tables.outFrequency, _outFrequencyData, outFrequency, replaced);
    replaceLockedTable(tables.eventData, _eventDataData, eventData, replaced);
    // The source tables and the transformation filter are not exchanged here; their pointers are
    // set when the tables are locked.
    replaceLockedTable(tables.phaseContinueModes, _phaseModesData, phaseContinueModes, replaced);
}

//==============================================================================
// Time manager

void QVPlaySegStruct::setTimeManager(KTAudioTimeManager* timeManager) { KTAssign(_timeManager, timeManager); }

KTAudioTimeManager* QVPlaySegStruct::getTimeManager() const
{
    // A manager set on the struct wins over the shared one. The same choice decides whose
    // processing _finishPlayState waits for.
    return _timeManager ? _timeManager : KTAudioTimeManager::getTimeManager();
}

void QVPlaySegStruct::setPreloadDuration(double seconds) { preloadDuration.store(seconds); }

double QVPlaySegStruct::getPreloadDuration() { return preloadDuration.load(); }

//==============================================================================
// Tables

bool QVPlaySegStruct::lockPlaySegmentTables()
{
    // A second lock would need a second unlock, and unlockPlaySegmentTables gives back just one.
    if (_tablesLocked)
        return true;
    eventData.store(lockedBytes<double>(_eventDataData), std::memory_order_release);
    phaseContinueModes.store(lockedBytes<uint8_t>(_phaseModesData), std::memory_order_release);
    timeTable = lockedBytes<double>(_timeTableData);
    outFrequency.store(lockedBytes<float>(_outFrequencyData), std::memory_order_release);
    outFormantsFof = lockedBytes<float>(_outFormantsFofData);
    outFormantsOsf = lockedBytes<float>(_outFormantsOsfData);
    outEnvelope = lockedBytes<float>(_outEnvelopeData);
    // The source tables are shifted by _parameterDataOffset values, so with an offset of 100
    // origPeriods[0] is the table's value 100. A missing table stays null, because a shifted null
    // pointer would pass later null checks.
    const float* periods = lockedBytes<float>(_origPeriodsData);
    const float* envelope = lockedBytes<float>(_origEnvelopeData);
    const float* tonality = lockedBytes<float>(_origTonalityData);
    origPeriods = periods ? periods + _parameterDataOffset : nullptr;
    origEnvelope = envelope ? envelope + _parameterDataOffset : nullptr;
    origTonality = tonality ? tonality + _parameterDataOffset : nullptr;
    lockTransformationFilter();
    _tablesLocked = true;
    // Missing tables do not stop the locking; the result merely reports them. The flag is set in
    // either case, so that the tables that are there get unlocked again.
    return _eventDataData && _phaseModesData && _timeTableData && _outFrequencyData && _outFormantsFofData
        && _outFormantsOsfData && _outEnvelopeData && _origPeriodsData && _origEnvelopeData && _origTonalityData;
}

// The filter's data stays retained while locked: the wave segment may
// replace (and free) its filter before this struct unlocks.
void QVPlaySegStruct::lockTransformationFilter()
{
    transformationData = nullptr;
    transformationPartialCount = transformationPeriodCount = 0;
    QVTransformationFilter* filter = KTCast<QVTransformationFilter>(_transformationFilter);
    KTData* data = filter ? filter->getTransformationData() : nullptr;
    if (!data)
        return;
    KTAssign(_lockedTransformationData, data);
    data->lockAddress();
    const int partials = std::max(0, filter->getPartialCount());
    // With phases a record takes two values per partial. For example, 40 partials make records of
    // 80 values, and data of 1000 values holds 12 whole records, so a stated count of 20 periods
    // is cut to 12.
    const int recordSize = filter->isUsingPhases() ? 2 * partials : partials;
    const int values = filter->getTransformationValueCount();
    // An archive whose counts promise more than its data holds is read only
    // as far as the data goes.
    const int periods = recordSize > 0 ? std::clamp(filter->getPeriodCount(), 0, values / recordSize) : 0;
    transformationPartialCount = partials;
    transformationPeriodCount = periods;
    transformationBaseFrequency = filter->getBaseFrequency();
    transformationUsesPhases = filter->isUsingPhases();
    transformationData = data->getBytes();
}

void QVPlaySegStruct::unlockTransformationFilter()
{
    transformationData = nullptr;
    transformationPartialCount = transformationPeriodCount = 0;
    // Goes by the data kept at locking time and not by the filter, which may have been replaced
    // since.
    if (_lockedTransformationData) {
        _lockedTransformationData->unlockAddress();
        KTReleaseAndClear(_lockedTransformationData);
    }
}

void QVPlaySegStruct::unlockPlaySegmentTables()
{
    if (!_tablesLocked)
        return;
    for (KTData* table : {_eventDataData, _phaseModesData, _timeTableData, _outFrequencyData, _outFormantsFofData,
             _outFormantsOsfData, _outEnvelopeData, _origPeriodsData, _origEnvelopeData, _origTonalityData})
        unlockIfPresent(table);
    // The readers must be gone before this point: clearing a pointer does not help a cycle that
    // has already loaded it. _finishPlayState waits first for that reason.
    eventData.store(nullptr);
    phaseContinueModes.store(nullptr);
    outFrequency.store(nullptr);
    timeTable = nullptr;
    outFormantsFof = outFormantsOsf = outEnvelope = nullptr;
    origPeriods = origEnvelope = origTonality = nullptr;
    unlockTransformationFilter();
    _tablesLocked = false;
}

//==============================================================================
// Preparing and finishing

int QVPlaySegStruct::ringBufferSizeFor(int sourceSampleCount, double sourceSampleRate)
{
    // The next power of two above 1.2 seconds of source: 44100 Hz gives 52920 samples, log2 is
    // 15.7, so the size is 65536.
    const int a = 1 << (int(std::log2(1.2 * sourceSampleRate)) + 1);
    if (sourceSampleCount < 1)
        return a;
    // A short source gets a smaller ring: 30000 samples give 32768. An exact power of two is
    // doubled, so 32768 samples give 65536.
    const int b = 1 << (int(std::log2(double(sourceSampleCount))) + 1);
    return b <= a ? b : a;
}

// The source sample (from the segment's first) under song time d.
double QVPlaySegStruct::sourcePositionForPreparing(double d) const
{
    const double* events = eventData.load(std::memory_order_acquire);
    if (mode.load() == 4 && events) {
        // The first value is the number of notes. The records start at index 2 and take six values
        // each, the first being the note's start time.
        const int n = int(events[0]);
        const double* records = events + 2;
        if (n > 0 && d > records[0]) {
            int i = 0;
            // Finds the note that starts before d and whose successor starts at d or later, or
            // else the last note.
            while (i + 1 < n && !(records[6 * i] < d && records[6 * (i + 1)] >= d))
                ++i;
            const double* note = records + 6 * i;
            const double anchor = note[0];
            double m = 1.0;
            const float realtimePitch = melodyRealtimePitch ? melodyRealtimePitch->load() : 0.0f;
            // A realtime pitch of 0 or less, or a note without a positive pitch value, leaves the
            // ratio at 1.
            if (realtimePitch > 0 && note[4] > 0)
                m = realtimePitch / note[4];
            if (melodyPitchRatio)
                m *= melodyPitchRatio->load();
            const double mr = m * note[3];
            // For the last note this reads one record further, so the table must hold a time after
            // its last note as well.
            double e = records[6 * (i + 1)];
            // A note that runs faster uses up its source earlier: start 2, next start 4 and mr 2
            // give the end 3.
            if (mr > 1)
                e = anchor + (e - anchor) / mr;
            // The straight line holds between the note's beginning and its tail. With start 2, end
            // 3, mr 2 and note[2] 0.2 it covers d from 2.1 to 2.5; for d 2.3, note[1] 1.0 and
            // 44100 Hz the result is 1.6 * 44100 = 70560. Other times fall through to the time
            // table.
            if (mr > 0 && d < e - std::min(0.5, (e - anchor) / 2) && d > anchor + note[2] / mr)
                return ((d - anchor) * mr + note[1]) * sourceSampleRate;
        }
    }
    if (!timeTable || frameCount < 1)
        return 0;
    const double frame = (d - timeStart) * timeScale * tableRate;
    // The comparison is done on the double, so a frame far outside the table is limited before it
    // is converted to int. The table holds fractions of the source, hence the multiplication
    // below.
    const int k = frame > 0 ? (frame < frameCount - 1 ? int(frame) : frameCount - 1) : 0;
    return sourceSampleCount * timeTable[k];
}

void QVPlaySegStruct::prepareForPlay()
{
    KTAudioTimeStamp* stamp = getTimeManager()->getCurrentTimeStamp();
    _prepareForPlay(stamp && stamp->isSongTimeValid() ? stamp->getSongTime() : 0.0);
}

void QVPlaySegStruct::_prepareForPlay(double songTime)
{
    if (prepared.load())
        return;
    // Rings that outlived an earlier preparation are disposed of first, since the pointers to them
    // are overwritten below.
    if (ringBufferCount > 0)
        _finishPlayState(true);
    // Must come before the position and the cycle range are worked out, as both read the locked
    // time table.
    lockPlaySegmentTables();
    currentAlgorithm = mode.load();
    started.store(false);
    // Mode 0 or a struct without a client gets no rings but still becomes prepared.
    if (_soundFileClient && mode.load() != 0) {
        const int size = ringBufferSizeFor(sourceSampleCount, sourceSampleRate);
        ringBuffers->rings[0] = KTCreateAudioRingBuffer(size);
        ringBuffers->rings[1] = stereo ? KTCreateAudioRingBuffer(size) : nullptr;
        ringBufferCount = stereo ? 2 : 1;
        // std::clamp needs its upper bound to be no less than the lower one, so an end before the
        // start is raised to it.
        const double d = std::clamp<double>(songTime, limitStart, std::max<double>(limitStart, limitEnd));
        const double g = sourcePositionForPreparing(d);
        // Forced, because the prepared flag is still false here.
        checkForLoopMode(true);
        // Puts the song position in the middle of the ring and then moves the window back if it
        // passes the segment's end. With size 65536, position 100000 and offset 0 it starts at
        // 67232; a source of 120000 samples pulls that back to 54464.
        int64_t w = std::max<int64_t>(0, int64_t(g + sourceSampleOffset) - size / 2);
        if (w + size > int64_t(sourceSampleOffset) + sourceSampleCount)
            w = int64_t(sourceSampleOffset) + sourceSampleCount - size;
        // A ring longer than the part of the file before the segment's end
        // starts at the file's start, never before it.
        w = std::max<int64_t>(0, w);
        const double before = KTSoundFile::getPreCacheDuration();
        const double after = KTSoundFile::getPostCacheDuration();
        _soundFileClient->loadSamplesForRange(w, size, before, after);
        for (int channel = 0; channel < ringBufferCount; ++channel)
            _soundFileClient->fillRingBufferOfChannelForRange(ringBuffers->rings[channel], channel, w, size, before, after);
    }
    // Stored last and with release order: a thread that reads true with acquire order finds the
    // pointers and rings complete.
    prepared.store(true, std::memory_order_release);
}

bool QVPlaySegStruct::isNeededForPlayAt(KTAudioTimeStamp* timeStamp, double* songTime) const
{
    if (!timeStamp || !timeStamp->isSongTimeValid())
        return false;
    const double s = timeStamp->getSongTime();
    *songTime = s;
    const double p = getPreloadDuration();
    // The segment must touch the span from s - p to s + p. With s 10 and p 3 a segment from 12.5
    // to 14 counts, one starting at 13.5 does not.
    if (!(timeStart > s + p) && !(timeEnd < s - p))
        return true;
    KTAudioTimeManager* manager = getTimeManager();
    KTAudioTimeStamp* c0 = manager->getCycleStartTime();
    KTAudioTimeStamp* c1 = manager->getCycleEndTime();
    // Shortly before the cycle end the song time is about to jump back, so segments around the
    // cycle start are needed too. For a cycle from 20 to 40, s 38 and p 3, a segment from 21 to 22
    // is wanted although it lies far behind.
    if (manager->getCycleMode() == 1 && c0 && c1 && c0->isSongTimeValid() && c1->isSongTimeValid()) {
        const double start = c0->getSongTime();
        const double end = c1->getSongTime();
        return s <= end && end <= s + p && timeStart < start + p && timeEnd > start - p;
    }
    return false;
}

void QVPlaySegStruct::updatePrepareForPlay(KTAudioTimeStamp* timeStamp)
{
    double songTime = 0.0;
    if (isNeededForPlayAt(timeStamp, &songTime))
        _prepareForPlay(songTime);
    else if (prepared.load())
        finishPlayState();
}

// Unlike updatePrepareForPlay this does not finish a struct that is no longer needed.
void QVPlaySegStruct::prepareForPlayIfNeeded(KTAudioTimeStamp* timeStamp)
{
    double songTime = 0.0;
    if (isNeededForPlayAt(timeStamp, &songTime))
        _prepareForPlay(songTime);
}

void QVPlaySegStruct::_finishPlayState(bool force)
{
    if (!force && !prepared.load())
        return;
    // Cleared before the wait: a cycle that starts later skips the struct, and the wait covers the
    // one already running. Unlocking or disposing any earlier would take memory from under that
    // cycle.
    prepared.store(false, std::memory_order_seq_cst);
    started.store(false);
    getTimeManager()->waitUntilProcessingFinished();
    unlockPlaySegmentTables();
    releaseReplacedTables();
    for (KTAudioRingBuffer*& ring : ringBuffers->rings) {
        if (ring)
            KTDisposeAudioRingBuffer(ring);
        ring = nullptr;
    }
    ringBufferCount = 0;
    // The client itself stays, so the struct can be prepared again.
    if (_soundFileClient)
        _soundFileClient->releaseCache();
}

void QVPlaySegStruct::getCycleSourceRange(int64_t* outFirst, int64_t* outLength) const
{
    KTAudioTimeManager* manager = getTimeManager();
    KTAudioTimeStamp* start = manager->getCycleStartTime();
    KTAudioTimeStamp* end = manager->getCycleEndTime();
    const double c0 = start ? start->getSongTime() : 0.0;
    const double c1 = end ? end->getSongTime() : 0.0;
    int64_t first = 0;
    int64_t length = 0;
    // Without an active cycle that overlaps the segment's limits, first and length both stay 0.
    if (timeTable && c1 > limitStart && c0 < limitEnd && manager->getCycleMode() == 1 && frameCount > 0) {
        const int last = frameCount - 1;
        const int k0 = std::clamp(int((std::max<double>(c0, limitStart) - timeStart) * timeScale * tableRate), 0, last);
        const int k1 = std::clamp(int(tableRate * timeScale * (std::min<double>(c1, limitEnd) - timeStart)), 0, last);
        // The range is widened by the margin on both sides. With 100000 source samples, offset 0
        // and table values 0.25 and 0.5 it starts at 25000 less the margin and is 25000 plus two
        // margins long. The length is measured from the limited start, so a start cut at 0
        // shortens it.
        first = std::max<int64_t>(0, int64_t(sourceSampleCount * timeTable[k0]) + sourceSampleOffset - kCycleMarginSamples);
        const int64_t endSample = int64_t(sourceSampleCount * timeTable[k1]) + sourceSampleOffset + kCycleMarginSamples;
        length = endSample < 0 ? -first : endSample - first;
    }
    *outFirst = first;
    *outLength = length;
}

void QVPlaySegStruct::checkForLoopMode(bool force)
{
    if (!(force || prepared.load()) || !timeTable || !_soundFileClient)
        return;
    int64_t first = 0;
    int64_t length = 0;
    getCycleSourceRange(&first, &length);
    // An empty range is handed on as well, so an earlier range does not stay in force once the
    // cycle is gone.
    _soundFileClient->setCycleRange(first, length, KTSoundFile::getPreCacheDuration(), KTSoundFile::getPostCacheDuration());
}

//==============================================================================
// Work buffers

void QVPlaySegStruct::freeWorkBuffers()
{
    for (float*& buffer : _accumulators) {
        delete[] buffer;
        buffer = nullptr;
    }
    for (auto& pair : _magnitudes)
        for (float*& buffer : pair) {
            delete[] buffer;
            buffer = nullptr;
        }
    for (auto& pair : _complexBuffers)
        for (FCOMPLEX*& buffer : pair) {
            delete[] buffer;
            buffer = nullptr;
        }
    delete[] _sharedBuffer;
    _sharedBuffer = nullptr;
    // A size of 0 marks the buffers as gone, so the next call of setFourierSizeAndMakeTables
    // allocates again.
    _workFourierSize = 0;
}

void QVPlaySegStruct::setFourierSizeAndMakeTables(int size)
{
    // Buffers grow but do not shrink: a smaller size keeps the larger ones.
    if (_workFourierSize >= size || size <= 0)
        return;
    // The audio thread renders only active and prepared structs: take this
    // one out of rendering and let the running cycle end before the buffers go.
    const bool wasActive = active.exchange(false);
    // An unprepared struct is not being rendered, so it needs no wait.
    if (prepared.load())
        getTimeManager()->waitUntilProcessingFinished();
    freeWorkBuffers();
    for (float*& buffer : _accumulators)
        buffer = new float[size_t(size) + 1]();
    for (auto& pair : _magnitudes)
        for (float*& buffer : pair)
            buffer = new float[size_t(size / 2)]();
    for (auto& pair : _complexBuffers)
        for (FCOMPLEX*& buffer : pair)
            buffer = new FCOMPLEX[size_t(size / 2)]();
    _sharedBuffer = new float[kSharedBufferSize]();
    _workFourierSize = size;
    // Puts back the earlier state, so a struct that was inactive does not start to render.
    active.store(wasActive);
}

void QVPlaySegStruct::makeWorkBuffersForMode()
{
    // A size of 0 or less counts as 2048, and 8192 is cut to 4096. Other modes leave buffers that
    // already exist in place.
    if (mode.load() == 4)
        setFourierSizeAndMakeTables(std::clamp(fourierSize > 0 ? fourierSize : 2048, 16, 4096));
}

size_t QVPlaySegStruct::getWorkBufferByteCount() const
{
    if (_workFourierSize == 0)
        return 0;
    const size_t n = size_t(_workFourierSize);
    // Mirrors the allocations in setFourierSizeAndMakeTables and has to change with them. For 4096
    // points and complex values of 8 bytes a channel takes 16388 + 16384 + 81920 = 114692 bytes,
    // two channels 229384, plus the shared buffer.
    const size_t perChannel = (n + 1) * sizeof(float) + 2 * (n / 2) * sizeof(float) + 5 * (n / 2) * sizeof(FCOMPLEX);
    return 2 * perChannel + kSharedBufferSize * sizeof(float);
}
