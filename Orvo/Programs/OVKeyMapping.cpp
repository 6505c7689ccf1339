// OVKeyMapping: fields, strings, the key-mapping archive, and the operations
// that keep the phrase, its time manager and its processors in step.
#include "Orvo/Programs/OVKeyMapping.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Orvo/Instrument/OVAuxVoice.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/Instrument/OVVoice.h"
#include "Orvo/Programs/OVProgram.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Applies edits to a phrase that a voice may be rendering at the same moment, and reads and writes
// the mapping's archive. Single values are simply stored, cycle stamps and quantised tables are
// swapped while the old ones wait for a render ticket, and changes to play chains, processors or
// cycle mode run under an OVRenderHold. getRenderingInstrument decides whether such care is needed
// by giving null when no voice can reach the phrase. updatePlaySegStructs ties processors, time
// manager and cycle to the phrase. initWithCoder builds no play chains;
// initArrangementAfterLoading does that afterwards.
static void setUpKeyMapping(KTClassDescription* description)
{
    description->setVersion(OVKeyMapping::kClassVersion);
}
KT_IMPLEMENT_CLASS_WITH_SETUP(OVKeyMapping, KTObject, setUpKeyMapping)

namespace {

// The index must lie below trackCount and the track list must exist. Neither is checked here, and
// the cast does not test the element's class.
QVTrack* trackAt(QVArrangement* arrangement, int index)
{
    return static_cast<QVTrack*>(arrangement->getTracks()->getObjectAtIndex(index));
}

int trackCount(QVArrangement* arrangement)
{
    // An emptied phrase has no track list. Counting it as 0 lets the loops over tracks end at once
    // instead of calling through null.
    KTList* tracks = arrangement->getTracks();
    return tracks ? tracks->getCount() : 0;
}

KTAudioTimeStamp* stampWithSongTime(double seconds)
{
    return KTAudioTimeStamp::createWithSongTime(seconds);
}

// A missing stamp and one without a valid song time both read as 0.0, so an unset time looks the
// same as one at 0.
double mappedSongTimeOf(KTAudioTimeStamp* stamp)
{
    return stamp && stamp->isSongTimeValid() ? stamp->getSongTime() : 0.0;
}

} // namespace

//==============================================================================
// Life cycle

void OVKeyMapping::initObject()
{
    KTObject::initObject();
    // The stamp must exist before storeStartSongTime, which writes through it.
    _startTimeStamp = KTNewObject<KTAudioTimeStamp>();
    storeStartSongTime(0.0);
    _timeManager = KTNewObject<KTAudioTimeManager>();
    _replacedWhileRendering = KTNewObject<KTList>();
}

void OVKeyMapping::releaseObjects()
{
    // Processors are stopped and tracks disposed while the phrase is still held; the release below
    // clears the pointer.
    if (_arrangement)
        disposeArrangement();
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_arrangement);
    KTReleaseAndClear(_startTimeStamp);
    KTReleaseAndClear(_timeManager);
    KTReleaseAndClear(_replacedWhileRendering);
    KTReleaseAndClear(_exportSoundFile);
    KTObject::releaseObjects();
}

KTFileType* OVKeyMapping::getFileType()
{
    // The lambda runs once, on the first call, even if threads race for it. Later calls return the
    // same shared object, so callers must not release it.
    static KTFileType* const type = [] {
        KTFileType* t = KTNewObject<KTFileType>();
        t->setTitle(KTSTR("Zephra Key Mapping"));
        t->setIdentifier(KTSTR("org.zephra.keymapping"));
        t->addExtension(KTSTR("zphk"));
        return t;
    }();
    return type;
}

void OVKeyMapping::disposeArrangement()
{
    // A failed archive read may already have emptied the phrase.
    if (!_arrangement->getTracks())
        return;
    // Running processors are stopped first, so that none still works on a track when disposeTracks
    // is called.
    for (int i = 0; i < trackCount(_arrangement); ++i)
        if (QVHarmovaProcessor* processor = trackAt(_arrangement, i)->getProcessor())
            if (processor->isRunning())
                processor->stop();
    _arrangement->disposeTracks();
}

void OVKeyMapping::releaseArrangement()
{
    if (!_arrangement)
        return;
    disposeArrangement();
    KTReleaseAndClear(_arrangement);
}

//==============================================================================
// The key-mapping archive

void OVKeyMapping::encodeWithCoder(KTCoder* coder)
{
    // Values are stored by position, so initWithCoder must read them in this same order. A new
    // field goes at the end, with a higher kClassVersion and its own version test on the reading
    // side, or older archives would be read out of step.
    coder->setVersionForClassname(KTSTR("OVKeyMapping"), kClassVersion);
    KTObject::encodeWithCoder(coder);
    coder->encodeObject(_arrangement);
    coder->encodeInt(_key);
    // The mapping does not own its program, so only a reference is written. awakeAfterUsingCoder
    // checks it after reading.
    coder->encodeObjectReference(_program);
    coder->encodeFloat(_gain);
    coder->encodeFloat(_panorama);
    coder->encodeDouble(getStartSongTime());
    coder->encodeObject(_title);
    coder->encodeDouble(getTempoFactor());
    coder->encodeFloat(_quantizeFactor);
    coder->encodeFloat(_formantOffset);
    coder->encodeInt(_transposeOffset);
    coder->encodeInt(_firstOutputChannelIndex);
}

void OVKeyMapping::initWithCoder(KTCoder* coder)
{
    // Decoded objects belong to the coder's table until they are retained.
    const int version = coder->getVersionForClassname(KTSTR("OVKeyMapping"));
    KTObject::initWithCoder(coder);
    // A phrase already held is disposed here, with its processors stopped. KTAssign below only
    // swaps the pointer and would not do that.
    releaseArrangement();
    KTObject* arrangement = coder->decodeObject();
    // The class is tested before the static_cast. Null passes, since a mapping may be stored
    // without a phrase. An object of another class cancels the read, and the fields after it keep
    // the values they had.
    if (arrangement && !KTCast<QVArrangement>(arrangement)) {
        coder->cancelCodingWithReason(KTSTR("OVKeyMapping: the phrase is not an arrangement."));
        return;
    }
    KTAssign(_arrangement, static_cast<QVArrangement*>(arrangement));
    _key = uint8_t(coder->decodeInt());
    KTObject* program = coder->decodeObject();
    if (program && !KTCast<OVProgram>(program)) {
        coder->cancelCodingWithReason(KTSTR("OVKeyMapping: the program reference is not a program."));
        return;
    }
    // Stored without a retain, unlike the phrase and the title.
    _program = static_cast<OVProgram*>(program);
    _gain = coder->decodeFloat();
    _panorama = coder->decodeFloat();
    storeStartSongTime(coder->decodeDouble());
    KTObject* title = coder->decodeObject();
    if (title && !KTCast<KTString>(title)) {
        coder->cancelCodingWithReason(KTSTR("OVKeyMapping: the title is not a text."));
        return;
    }
    KTAssign(_title, static_cast<KTString*>(title));
    // Each test reads what that version added. A version 2 archive supplies tempo factor, quantize
    // factor and formant offset, while transpose offset and output channel keep their present
    // values, which are 0 in a new mapping.
    if (version >= 1)
        storeTempoFactor(coder->decodeDouble());
    if (version >= 2) {
        _quantizeFactor = coder->decodeFloat();
        _formantOffset = coder->decodeFloat();
    }
    if (version >= 3)
        _transposeOffset = coder->decodeInt();
    if (version >= 4)
        setFirstOutputChannelndex(coder->decodeInt());
    // Runs once all fields are in. The output channel index is not covered there because its
    // setter has already limited it.
    boundReadValues();
}

void OVKeyMapping::boundReadValues()
{
    // A value that is no number takes the value of a new mapping.
    auto bounded = [](auto value, auto low, auto high, auto fallback) {
        // Infinity also takes the fallback, not the nearest limit: a gain of 40 becomes 16, but an
        // infinite gain becomes 1. The test comes first because std::clamp would hand NaN back
        // unchanged, as comparisons with NaN are false.
        return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
    };
    _gain = bounded(_gain, 0.0f, kMaximumGain, 1.0f);
    _panorama = bounded(_panorama, -1.0f, 1.0f, 0.0f);
    // Goes through storeStartSongTime so that the stamp and the number the voices read are
    // corrected together.
    storeStartSongTime(bounded(getStartSongTime(), 0.0, kMaximumStartSongTime, 0.0));
    storeTempoFactor(bounded(getTempoFactor(), QVArrangement::kMinimumPlayTempo, QVArrangement::kMaximumPlayTempo, 1.0));
    _quantizeFactor = bounded(_quantizeFactor, 0.0f, 1.0f, 0.0f);
    _formantOffset = bounded(_formantOffset, -kMaximumFormantOffset, kMaximumFormantOffset, 0.0f);
    _transposeOffset = std::clamp(_transposeOffset, -kMaximumTransposeOffset, kMaximumTransposeOffset);
}

void OVKeyMapping::awakeAfterUsingCoder(KTCoder* coder)
{
    KTObject::awakeAfterUsingCoder(coder);
    // A program that does not hold the mapping would not tell it when it
    // goes, and the reference is not retained: it is dropped.
    if (!_program)
        return;
    // Searches the slots for this very object by pointer, and the first match keeps the reference.
    // The search waits for this step because the program's slots may not be filled yet while the
    // mapping itself is being read.
    for (int key = 0; key < OVProgram::kKeyCount; ++key)
        if (_program->getMappingForKey(uint8_t(key)) == this)
            return;
    _program = nullptr;
}

//==============================================================================
// Plain values and strings

void OVKeyMapping::setFirstOutputChannelndex(int32_t index)
{
    // Input out of range falls to 0, not to the nearest limit: 14 stays 14, while 15 and -1 both
    // become 0.
    _firstOutputChannelIndex = index >= 0 && index <= kMaximumFirstOutputChannelIndex ? index : 0;
}

void OVKeyMapping::setTitle(KTString* title)
{
    KTAssign(_title, title);
}

void OVKeyMapping::setExportSoundFile(KTSoundFile* file)
{
    // Retained before the exchange, so the pointer a voice loads already has the mapping's
    // reference behind it. The order also lets the same file be set again, since its old reference
    // goes only afterwards.
    if (file)
        file->retain();
    KTSoundFile* old = std::atomic_ref<KTSoundFile*>(_exportSoundFile).exchange(file, std::memory_order_acq_rel);
    if (old)
        old->release();
}

void OVKeyMapping::storeStartSongTime(double seconds)
{
    _startTimeStamp->reset();
    _startTimeStamp->setSongTime(seconds);
    // The number is read back from the stamp so that the two agree; it becomes 0.0 if the stamp
    // holds no valid song time.
    KTStoreRelaxed(_startSongTime, mappedSongTimeOf(_startTimeStamp));
}

OVInstrument* OVKeyMapping::getInstrument() const
{
    if (_program)
        return _program->getInstrument();
    if (_voice)
        return _voice->getInstrument();
    return nullptr;
}

OVInstrument* OVKeyMapping::getRenderingInstrument() const
{
    OVInstrument* instrument = getInstrument();
    if (!instrument)
        return nullptr;
    // The test is made against the instrument's current program, even if the mapping belongs to
    // another one, because the two may share a phrase.
    OVProgram* program = instrument->getCurrentProgram();
    if (_voice) {
        // The preview's own mappings: reached while the preview is rendered,
        // or through a key that plays the same phrase.
        auto* preview = KTCast<OVAuxVoice>(_voice);
        // An auxiliary voice that is not being rendered matters only when a key of the current
        // program plays the same phrase. Any other kind of voice counts as reaching the mapping at
        // once.
        if (!preview || preview->isRendered())
            return instrument;
        return program && program->isPhraseOfAKeyMapping(_arrangement) ? instrument : nullptr;
    }
    return program && program->isReachableByVoices(this) ? instrument : nullptr;
}

float OVKeyMapping::getPitch() const
{
    // Undoes the exp2 of setPitch: a factor of 2 reads as 1 octave, 0.5 as -1, and 1 as 0, the
    // same as having no phrase.
    return _arrangement ? std::log2(_arrangement->getArrangementPitch()) : 0.0f;
}

double OVKeyMapping::getCycleStartSongTime() const
{
    return mappedSongTimeOf(_timeManager->getCycleStartTime());
}

double OVKeyMapping::getCycleEndSongTime() const
{
    return mappedSongTimeOf(_timeManager->getCycleEndTime());
}

bool OVKeyMapping::hasPlayedToEnd() const
{
    if (!_timeManager->isPlaying() || _timeManager->getCycleMode() == 1)
        return false;
    const double end = getCycleEndSongTime();
    // Written as a negated comparison so that a NaN range also counts as too short. Two unset
    // stamps read as 0 - 0 and end here too.
    if (!(end - getCycleStartSongTime() > 0.01))
        return false;
    KTAudioTimeStamp* stamp = _timeManager->getCurrentTimeStamp();
    return stamp && stamp->isSongTimeValid() && stamp->getSongTime() >= end;
}

KTString* OVKeyMapping::getOutputChanneString() const
{
    // Channels are shown from 1 while the index counts from 0, so index 14 reads "15-16".
    const int64_t first = int64_t(_firstOutputChannelIndex) + 1;
    return KTString::createWithFormat("%lld-%lld", (long long)first, (long long)(first + 1));
}

void OVKeyMapping::setOutputChanneString(KTString* text)
{
    // Null text, or text that yields no part, leaves the index as it was.
    KTList* parts = text ? text->getComponentsSeparatedByString(KTSTR("-"), false) : nullptr;
    if (!parts || parts->getCount() < 1)
        return;
    const int64_t number = static_cast<KTString*>(parts->getObjectAtIndex(0))->getIntValue();
    // The clamp keeps the narrowing to int32_t from wrapping. "0" gives -1 and is raised to 0,
    // "15-16" gives 14, and "16" gives 15, which the setter turns into 0.
    setFirstOutputChannelndex(int32_t(std::clamp<int64_t>(number - 1, 0, INT32_MAX)));
}

//==============================================================================
// Tempo

double OVKeyMapping::getFirstSectionTempo() const
{
    // Any missing link, from phrase to section, gives 0.0. Callers test for a value above 0 before
    // they divide by it.
    QVTimeTrack* timeTrack = _arrangement ? _arrangement->getTimeTrack() : nullptr;
    QVBarTimeDefinition* section = timeTrack ? timeTrack->getFirstTimeDefinition() : nullptr;
    return section ? section->getTempo() : 0.0;
}

double OVKeyMapping::getPlayTempoForTempo(double tempo) const
{
    // Divides without a test, so the first section tempo must be above 0. A tempo of 120 over a
    // section at 100 with a factor of 0.5 gives 1.2 x 0.5 = 0.6.
    return tempo / getFirstSectionTempo() * getTempoFactor();
}

void OVKeyMapping::applyPlayTempo()
{
    // A phrase without a usable time map keeps its play tempo.
    if (_arrangement && getFirstSectionTempo() > 0.0)
        _arrangement->setArrangementPlayTempo(getPlayTempoForTempo(getTempo()));
}

void OVKeyMapping::setTempo(double tempo)
{
    // The play tempo is one value the voices read each buffer: no hold. The
    // phrase tells its melodies of the new play tempo.
    storeTempo(tempo);
    applyPlayTempo();
}

void OVKeyMapping::setTempoInRenderThread(double tempo) noexcept
{
    // Stored even when no phrase can use it, since setArrangement works out the tempo factor from
    // the stored tempo.
    storeTempo(tempo);
    if (_arrangement && getFirstSectionTempo() > 0.0)
        _arrangement->setArrangementPlayTempoInRenderThread(getPlayTempoForTempo(tempo));
}

void OVKeyMapping::setTempoFactor(double factor)
{
    storeTempoFactor(factor);
    applyPlayTempo();
}

//==============================================================================
// Pitch, formant, quantisation and cycle mode

void OVKeyMapping::setPitch(float octaves)
{
    if (!_arrangement)
        return;
    _arrangement->setArrangementPitch(std::exp2(octaves));
    // The formant is derived from the pitch and has to be worked out again whenever the pitch
    // changes.
    updateArrangementFormant();
}

void OVKeyMapping::setFormant(float octaves)
{
    _formantOffset = octaves;
    updateArrangementFormant();
}

void OVKeyMapping::updateArrangementFormant()
{
    float octaves = getPitch();
    // The offset counts semitones and the pitch octaves: a pitch of 1 with an offset of -6 gives
    // 0.5.
    if (_transposeOffset != 0)
        octaves += float(_transposeOffset) / 12.0f;
    if (!_arrangement)
        return;
    // The direction picks how far the formants follow; at exactly 0 the choice has no effect. With
    // 0.5 octaves, an upward shift of 0.4 and a formant offset of 0.1, the factor is exp2(0.3),
    // about 1.23.
    const float follow = octaves > 0.0f ? _formantShiftUp : _formantShiftDown;
    _arrangement->setArrangementFormant(std::exp2(octaves * follow + _formantOffset));
}

// Needs protection from the caller while a voice can reach the phrase: setArrangement calls it
// under its hold, and setQuantizeFactor between beginMakingTablesApart and publishTablesMadeApart.
void OVKeyMapping::setQuantizeRatioOfMelodies()
{
    for (int i = 0; _arrangement && i < trackCount(_arrangement); ++i)
        if (QVMelody* melody = trackAt(_arrangement, i)->getMelody())
            melody->setNotesQuantizeRatioTo(_quantizeFactor, true, nullptr);
}

void OVKeyMapping::setQuantizeFactor(float factor)
{
    _quantizeFactor = factor;
    OVInstrument* rendering = getRenderingInstrument();
    if (!rendering || !_arrangement) {
        setQuantizeRatioOfMelodies();
        return;
    }
    // A voice may be rendering the phrase: the tables the new ratio changes
    // are made apart and put in place whole, and those they replace are kept
    // until the buffer running then has ended. No buffer is held off or
    // waited for.
    std::vector<QVWaveSegment*> segments;
    // The same gathered set is begun before the ratio change and published after it. The pointers
    // are not retained, so the melodies must keep these segments until the method ends.
    for (int i = 0; i < trackCount(_arrangement); ++i)
        if (QVMelody* melody = trackAt(_arrangement, i)->getMelody())
            if (KTList* own = melody->getWaveSegments())
                for (int j = 0; j < own->getCount(); ++j)
                    segments.push_back(static_cast<QVWaveSegment*>(own->getObjectAtIndex(j)));
    for (QVWaveSegment* segment : segments)
        segment->beginMakingTablesApart();
    setQuantizeRatioOfMelodies();
    // Clears leftovers of earlier edits before this one adds its own. Done after publishing, the
    // test would still use the old ticket and could free tables the running buffer reads.
    releaseReplacedObjects();
    for (QVWaveSegment* segment : segments) {
        // Validation has to finish before publishing, because voices can read the tables from then
        // on.
        segment->validate();
        segment->publishTablesMadeApart(_replacedWhileRendering);
    }
    // Taken after the last swap, so that it covers a buffer that began while segments were still
    // being published. It replaces any earlier ticket, so older leftovers wait along with the new
    // ones.
    _replacedTicket = rendering->getRenderTicket();
}

void OVKeyMapping::setCycleMode(int32_t mode)
{
    OVRenderHold hold(getRenderingInstrument());
    // The phrase keeps only on or off. updatePlaySegStructs sets the time manager's mode again
    // from that flag, as 1 or 0, so a mode set on the time manager alone would not last.
    if (_arrangement)
        _arrangement->setArrangementLoopMode(mode != 0);
    _timeManager->setCycleMode(mode);
}

//==============================================================================
// Start position, cycle and play chains

void OVKeyMapping::setStartSongTime(double seconds)
{
    storeStartSongTime(seconds);
    // With no voice able to reach the phrase, the chains can be rebuilt in full, including the
    // stop and restart of the processors.
    if (!getRenderingInstrument()) {
        updatePlaySegStructs();
        return;
    }
    // A voice may be rendering the phrase: its processor, play state and
    // cycle stay as they are, a note started from now on begins at the new
    // start, and the segments it needs there are made ready beforehand.
    if (_arrangement)
        _arrangement->preparePlaySegStructs(_startTimeStamp);
}

void OVKeyMapping::setCycleStartSongTime(double seconds)
{
    if (!_arrangement)
        return;
    // The voices read the cycle only through the time manager's stamps: the
    // phrase's own range is the main thread's, and no buffer is held off.
    _arrangement->setArrangementPlayRangeStartPos(seconds);
    // The position is read back from the phrase, so any adjustment made there reaches the voices
    // too. The end stamp is handed back unchanged.
    publishCycleRange(stampWithSongTime(_arrangement->getArrangementPlayRangeStartPos()),
        _timeManager->getCycleEndTime());
}

void OVKeyMapping::setCycleEndSongTime(double seconds)
{
    if (!_arrangement)
        return;
    _arrangement->setArrangementPlayRangeEndPos(seconds);
    publishCycleRange(_timeManager->getCycleStartTime(),
        stampWithSongTime(_arrangement->getArrangementPlayRangeEndPos()));
}

void OVKeyMapping::publishCycleRange(KTAudioTimeStamp* start, KTAudioTimeStamp* end)
{
    releaseReplacedObjects();
    OVInstrument* rendering = getRenderingInstrument();
    // A stamp passed back in, as when only one end of the cycle moves, is still in use and is not
    // added to the list.
    if (rendering) {
        // A buffer running now may have read the stamps replaced: they are
        // kept until it has ended, without waiting for it.
        for (KTAudioTimeStamp* stamp : {_timeManager->getCycleStartTime(), _timeManager->getCycleEndTime()})
            if (stamp && stamp != start && stamp != end)
                _replacedWhileRendering->addObject(stamp);
    }
    // The old stamps are listed before this call, because afterwards the time manager no longer
    // leads to them. The ticket is read after it, so that a buffer starting just before the swap
    // is counted as well.
    _timeManager->setCycleRange(start, end);
    if (rendering)
        _replacedTicket = rendering->getRenderTicket();
}

void OVKeyMapping::releaseReplacedObjects()
{
    // Without an instrument the buffer that may read them cannot be told:
    // they stay until the mapping goes.
    OVInstrument* instrument = getInstrument();
    // The list is emptied as a whole once the count reaches the latest ticket. Before the first
    // edit the ticket is 0, so the test passes and clears an empty list.
    if (instrument && instrument->getRenderedBufferCount() >= _replacedTicket)
        _replacedWhileRendering->removeAllObjects();
}

void OVKeyMapping::updatePlaySegStructs()
{
    if (!_arrangement)
        return;
    OVRenderHold hold(getRenderingInstrument());
    for (int i = 0; i < trackCount(_arrangement); ++i) {
        _arrangement->initProcess();
        if (QVHarmovaProcessor* processor = trackAt(_arrangement, i)->getProcessor())
            processor->setTimeManager(_timeManager);
        _arrangement->initProcess();
        _timeManager->setPlayRangeStartTime(_startTimeStamp);
        // Mode and range are taken from the phrase, which overwrites anything set on the time
        // manager alone.
        _timeManager->setCycleMode(_arrangement->getArrangementLoopMode() ? 1 : 0);
        publishCycleRange(stampWithSongTime(_arrangement->getArrangementPlayRangeStartPos()),
            stampWithSongTime(_arrangement->getArrangementPlayRangeEndPos()));
    }
    _arrangement->updatePlaySegStructs(_startTimeStamp);
    // Comes last because it starts the processors, which by now have their time manager and play
    // segments.
    updateSampleRateAndBufferSize();
}

void OVKeyMapping::updateSampleRateAndBufferSize()
{
    // Sample rate, channel count and buffer size come from the instrument, so without one the
    // processors stay as they are.
    OVInstrument* instrument = getInstrument();
    if (!_arrangement || !instrument)
        return;
    OVRenderHold hold(getRenderingInstrument());
    for (int i = 0; i < trackCount(_arrangement); ++i) {
        QVHarmovaProcessor* processor = trackAt(_arrangement, i)->getProcessor();
        if (!processor)
            continue;
        // Settings are changed only while the processor is stopped. run below starts it whether or
        // not it was running before.
        if (processor->isRunning())
            processor->stop();
        processor->setSampleRate(instrument->getSampleRate());
        // One output channel gives mono; two or more give stereo, as a mapping plays on a single
        // pair.
        processor->setOutputChannelFormat(instrument->getOutputChannelCount() < 2 ? KTAudioChannelFormatMono
                                                                                  : KTAudioChannelFormatStereo);
        processor->setSampleFramesPerCycle(instrument->getSampleFramesPerCycle());
        processor->run();
    }
}

void OVKeyMapping::initArrangementAfterLoading()
{
    if (!_arrangement)
        return;
    OVRenderHold hold(getRenderingInstrument());
    // The tracks need their wave segments before updatePlaySegStructs prepares them for playing.
    // With no tracks the index starts at -1 and the loop is skipped.
    for (int i = trackCount(_arrangement) - 1; i >= 0; --i)
        trackAt(_arrangement, i)->addAllWaveSegmentsOfMelody();
    updatePlaySegStructs();
}

//==============================================================================
// Setting the phrase

void OVKeyMapping::setArrangement(QVArrangement* arrangement)
{
    // The new phrase may be one a voice plays already (the preview's).
    OVInstrument* rendering = getRenderingInstrument();
    if (!rendering && arrangement)
        if (OVInstrument* instrument = getInstrument())
            if (OVProgram* program = instrument->getCurrentProgram(); program && program->isPhraseReachableByVoices(arrangement))
                rendering = instrument;
    // Taken before the old phrase goes and kept to the end of the method, so that no buffer meets
    // a half-made exchange.
    OVRenderHold hold(rendering);
    // Setting the same phrase again must not pass through releaseArrangement, which would dispose
    // the tracks about to be used. Everything derived from the phrase is still refreshed below.
    if (arrangement != _arrangement) {
        releaseArrangement();
        if (arrangement)
            _arrangement = static_cast<QVArrangement*>(arrangement->retain());
    }
    if (_arrangement) {
        // The phrase keeps the play tempo it had under the current tempo.
        const double firstSectionTempo = getFirstSectionTempo();
        // Solves the tempo law for the factor: a play tempo of 0.6 at tempo 120 over a section at
        // 100 gives 0.6 / 1.2 = 0.5. The play tempo is unchanged, so applyPlayTempo is not called.
        // A tempo of 0 would mean dividing by zero and leaves the factor alone.
        if (firstSectionTempo > 0.0 && getTempo() != 0.0)
            storeTempoFactor(_arrangement->getArrangementPlayTempo() / (getTempo() / firstSectionTempo));
        KTList* waves = _arrangement->getAllSourceWaves();
        const int waveCount = waves ? waves->getCount() : 0;
        // The last wave in the list decides the title and both formant shifts. Without one, they
        // stay as they were.
        if (QVSourceWave* wave = waveCount ? KTCast<QVSourceWave>(waves->getObjectAtIndex(waveCount - 1)) : nullptr) {
            KTFilePath* path = wave->getSoundFilePath();
            KTString* title = path ? path->getLastPathComponentWithoutExtension() : nullptr;
            if (title && !(_title && _title->isEqualTo(title)))
                setTitle(title);
            _formantShiftUp = wave->getDefaultFormantShiftForUpTranspositions();
            _formantShiftDown = wave->getDefaultFormantShiftForDownTranspositions();
        }
        // The offset may be a number or a text; if it is neither or is missing, the previous one
        // stays. It is read before updateArrangementFormant, which adds it to the pitch.
        KTDictionary* userInfo = _arrangement->getUserInfo();
        KTObject* offset = userInfo ? userInfo->getObjectForKey(KTSTR("OVArrangementUserInfoTransposeOffset")) : nullptr;
        if (KTNumber* number = KTCast<KTNumber>(offset))
            _transposeOffset = number->getIntValue();
        else if (KTString* text = KTCast<KTString>(offset))
            _transposeOffset = text->getIntValue();
        updateArrangementFormant();
        setQuantizeRatioOfMelodies();
    } else {
        KTReleaseAndClear(_title);
        _formantShiftUp = _formantShiftDown = 0.0f;
    }
    updatePlaySegStructs();
}

void OVKeyMapping::takeAttributesFromKeyMapping(OVKeyMapping* other)
{
    if (!other)
        return;
    // Held over the whole transfer, so that no buffer plays a mixture of old and new values. Calls
    // below take further holds inside this one.
    OVRenderHold hold(getRenderingInstrument());
    _gain = other->_gain;
    _panorama = other->_panorama;
    _firstOutputChannelIndex = other->_firstOutputChannelIndex;
    storeTempo(other->getTempo());
    applyPlayTempo();
    storeStartSongTime(other->getStartSongTime());
    updatePlaySegStructs();
    // These write the range to the phrase as well as to the time manager, so a later
    // updatePlaySegStructs keeps it. Without a phrase they do nothing.
    setCycleStartSongTime(other->getCycleStartSongTime());
    setCycleEndSongTime(other->getCycleEndSongTime());
    _formantOffset = other->_formantOffset;
    updateArrangementFormant();
    // Another mapping without a phrase reads as 0 octaves, which sets a pitch factor of 1 here.
    const float octaves = other->getPitch();
    if (_arrangement) {
        _arrangement->setArrangementPitch(std::exp2(octaves));
        updateArrangementFormant();
    }
    // The factor is part of the tempo law, so the play tempo worked out earlier with the old
    // factor is replaced.
    storeTempoFactor(other->getTempoFactor());
    applyPlayTempo();
}
