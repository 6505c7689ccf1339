// QVSourceWave: the archive of every class version from 1 to 27 and the work
// after decoding (opening and checking the sound file, upgrading old
// versions, rebuilding origCent, registering in the pool).
//
// Version 27 writes, in order: int sample count; double sample rate,
// duration, values per second; int N; bool detected; objects origPeriods,
// origEnvelope, origTonality, notes, tone scale, time track, detection
// parameters, play algorithm; bool over-1, over-1 checked; float formant
// shift up, down; bool force scale positions; objects note separations,
// percussive separations; bool percussive; floats pitch barycenter,
// percussive quality, rhythmic quality, six energy-region properties,
// reference attack peak value, reference peak RMS level; object origRMS;
// bool origRMS valid; float phase coherence; bool low phase coherence; int
// save iteration.
#include "Common/Model/SourceWaves/QVSourceWave.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"

#include <cmath>

namespace {
// Key under which the class version is written and looked up again; if writer and reader differed,
// the version branches below would follow the wrong layout.
KTString* sourceWaveClassName() { return KTSTR("QVSourceWave"); }

KTString* localized(const char* text) { return KTLocale::getUserLocalizedCString(text, "SourceWave"); }

// An archived object of the expected class, or none.
template <class T>
T* decodeObjectOfClass(KTCoder* coder, const char* className)
{
    // The object is taken from the coder before its class is tested, so a wrong class yields null
    // without shifting the fields that follow.
    KTObject* object = coder->decodeObject();
    return (object && object->isKindOfClassWithName(KTString::createWithCString(className))) ? static_cast<T*>(object) : nullptr;
}

// Steps over a slot that older versions wrote and this class no longer keeps, so that the next
// read starts at the right field.
void decodeAndDrop(KTCoder* coder) { coder->decodeObject(); }

// What a recording's analysis can hold: the rates the engine plays, a day
// of sound, levels up to +60 dB over full scale (a float recording may pass
// 1), tonality a correlation (a little over 1 by rounding).
constexpr double kMinimumSampleRate = 1000;
constexpr double kMaximumSampleRate = 768000;
constexpr double kMaximumDuration = 86400;
// 60 dB is a factor of 10^(60/20) = 1000 in amplitude, with full scale at 1.
constexpr float kMaximumLevel = 1000.0f;
constexpr float kMaximumTonality = 1.001f;

// A frame table must hold exactly count elements of size bytes.
bool hasElements(KTData* table, int count, int size)
{
    // The count is widened before multiplying, so the product can't overflow 32 bits. For example,
    // 101 frames of 4 bytes need exactly 404 bytes; a longer table is refused like a shorter one.
    return table && count > 0 && table->getLength() == int64_t(count) * size;
}
} // namespace

// The fields go out without names, so their order is the format. A new field needs a higher class
// version, a place in this sequence and a version-guarded read at the same place in initWithCoder.
void QVSourceWave::encodeWithCoder(KTCoder* coder)
{
    KTModelObject::encodeWithCoder(coder);
    coder->setVersionForClassname(sourceWaveClassName(), kClassVersion);
    coder->encodeInt(_sampleCount);
    coder->encodeDouble(_sampleRate);
    coder->encodeDouble(_duration);
    coder->encodeDouble(_parameterValuesPerSecond);
    // This is N, not the table length: the per-frame tables hold N + 1 values.
    coder->encodeInt(_parameterDataSize);
    coder->encodeBool(_hasDetectedNotes);
    coder->encodeObject(_origPeriods);
    coder->encodeObject(_origEnvelope);
    coder->encodeObject(_origTonality);
    coder->encodeObject(_notes);
    coder->encodeObject(_toneScale);
    coder->encodeObject(_timeTrack);
    coder->encodeObject(_detectSoundfileParameters);
    coder->encodeObject(_playAlgorithm);
    coder->encodeBool(_hasAmplitudeValuesOver1);
    coder->encodeBool(_amplitudeOver1Checked);
    coder->encodeFloat(_formantShiftUp);
    coder->encodeFloat(_formantShiftDown);
    coder->encodeBool(_forceNotesToScalePositions);
    coder->encodeObject(_noteSeparations);
    coder->encodeObject(_percussiveSeparations);
    coder->encodeBool(_percussive);
    coder->encodeFloat(_pitchBarycenter);
    coder->encodeFloat(_percussiveQuality);
    coder->encodeFloat(_rhythmicQuality);
    // The length of this array is not written, so it is part of the format; changing it would
    // shift every later field of existing archives.
    for (float property : _energyRegionProperties)
        coder->encodeFloat(property);
    coder->encodeFloat(_referenceAttackPeakValue);
    coder->encodeFloat(_referencePeakRmsLevel);
    coder->encodeObject(_origRMS);
    coder->encodeBool(_origRMSValid);
    coder->encodeFloat(_phaseCoherence);
    coder->encodeBool(_lowPhaseCoherence);
    coder->encodeInt(_saveIteration);
}

// Reads the fields in writing order, with version tests for those that came, went or changed form.
// A field the archive's version lacks is either derived here or keeps the value it had before the
// call: version 17, for instance, leaves both formant shifts untouched.
void QVSourceWave::initWithCoder(KTCoder* coder)
{
    KTModelObject::initWithCoder(coder);
    const int v = coder->getVersionForClassname(sourceWaveClassName());
    // Emptied first, so that a legacy table found later is sure to come from this archive;
    // upgradeLegacyTables decides by their presence alone what to convert.
    KTReleaseAndClear(_soundFilePath);
    KTReleaseAndClear(_soundFilePosixPath);
    KTReleaseAndClear(_origPeriods);
    KTReleaseAndClear(_origEnvelope);
    KTReleaseAndClear(_origTonality);
    KTReleaseAndClear(_legacyPitchValidity);
    KTReleaseAndClear(_legacyVoicedFrames);
    // Objects are decoded later than their owner: only their identity is
    // taken here; their contents are checked after decoding.
    if (v <= 7)
        KTAssign(_soundFilePath, decodeObjectOfClass<KTFilePath>(coder, "KTFilePath"));
    _sampleCount = coder->decodeInt();
    if (v <= 4)
        coder->decodeInt();
    if (v >= 2) {
        _sampleRate = coder->decodeDouble();
        _duration = coder->decodeDouble();
        _parameterValuesPerSecond = coder->decodeDouble();
    } else {
        // Version 1 holds no rate, so 44100 Hz is assumed: 88200 samples give 2.0 seconds, and 441
        // values per second mean one frame per 100 samples. The float in its place is read only to
        // move on.
        _sampleRate = 44100;
        _duration = _sampleCount / 44100.0;
        _parameterValuesPerSecond = 441;
        coder->decodeFloat();
    }
    _parameterDataSize = coder->decodeInt();
    _hasDetectedNotes = coder->decodeBool();
    // Versions 10 and 11 store this flag themselves; for other old versions it is the opposite of
    // the detected flag. It is used only below version 12, where no parameter object is archived.
    bool needsChecking = !_hasDetectedNotes;
    if (v == 10 || v == 11)
        needsChecking = coder->decodeBool();
    KTAssign(_origPeriods, decodeObjectOfClass<KTData>(coder, "KTData"));
    KTAssign(_origEnvelope, decodeObjectOfClass<KTData>(coder, "KTData"));
    KTAssign(_origTonality, decodeObjectOfClass<KTData>(coder, "KTData"));
    // Up to version 21 validity was a table of its own; upgradeLegacyTables folds it into the sign
    // of the tonality.
    if (v <= 21)
        KTAssign(_legacyPitchValidity, decodeObjectOfClass<KTData>(coder, "KTData"));
    if (v <= 18) {
        KTAssign(_legacyVoicedFrames, decodeObjectOfClass<KTData>(coder, "KTData"));
        decodeAndDrop(coder);
        decodeAndDrop(coder);
    }
    // A missing or wrong object leaves the present list in place, because the work after decoding
    // calls _notes without a null test.
    if (KTList* notes = decodeObjectOfClass<KTList>(coder, "KTList"))
        KTAssign(_notes, notes);
    if (TZToneScale* scale = decodeObjectOfClass<TZToneScale>(coder, "TZToneScale")) {
        // The flag is raised only while the scale is exchanged. The old scale is detached before
        // it is replaced, so it doesn't go on naming this wave as its superobject if someone else
        // still holds it.
        _recordsNoUndo = true;
        if (_toneScale)
            _toneScale->setSuperobject(nullptr);
        KTAssign(_toneScale, scale);
        _toneScale->setSuperobject(this);
        _recordsNoUndo = false;
    }
    if (v >= 4)
        if (QVTimeTrack* track = decodeObjectOfClass<QVTimeTrack>(coder, "QVTimeTrack"))
            KTAssign(_timeTrack, track);
    bool pitched = true;
    // Version 3 has the flag in its stream but its value is ignored; only versions 4 to 11 can
    // yield false.
    if (v >= 3 && v <= 11) {
        pitched = coder->decodeBool();
        if (v <= 3)
            pitched = true;
    }
    if (v >= 3 && v <= 23) {
        decodeAndDrop(coder);
        decodeAndDrop(coder);
    }
    if (v >= 9 && v <= 22)
        decodeAndDrop(coder);
    if (v >= 7 && v <= 13)
        coder->decodeBool();
    // From version 12 the parameters are an object; before that, the two loose flags are carried
    // into the existing parameter object.
    if (v >= 12) {
        if (QVDetectSoundfileParameters* parameters = decodeObjectOfClass<QVDetectSoundfileParameters>(coder, "QVDetectSoundfileParameters"))
            KTAssign(_detectSoundfileParameters, parameters);
    } else {
        _detectSoundfileParameters->setOldIsPitchedSound(pitched);
        _detectSoundfileParameters->setNeedsChecking(needsChecking);
    }
    if (v >= 13 && v <= 21)
        decodeAndDrop(coder);
    if (v >= 16)
        if (QVPlayAlgorithmParams* algorithm = decodeObjectOfClass<QVPlayAlgorithmParams>(coder, "QVPlayAlgorithmParams"))
            setPlayAlgorithm(algorithm);
    if (v <= 16)
        _fileFormatIsUpToDate = false;
    if (v >= 18) {
        _hasAmplitudeValuesOver1 = coder->decodeBool();
        _amplitudeOver1Checked = coder->decodeBool();
    }
    // Version 20 has one shift for both directions, and from 21 a second value replaces the
    // downward one. Reading 1.5 gives 1.5 for both in version 20; reading 1.5 and then 0.5 in
    // version 21 gives up 1.5 and down 0.5.
    if (v >= 20)
        _formantShiftUp = _formantShiftDown = coder->decodeFloat();
    if (v >= 21)
        _formantShiftDown = coder->decodeFloat();
    // This version 25 field stands before those of versions 22 and 24 because encodeWithCoder
    // writes it there. The blocks must follow stream order, not version order.
    if (v >= 25)
        _forceNotesToScalePositions = coder->decodeBool();
    if (v >= 22)
        if (KTList* separations = decodeObjectOfClass<KTList>(coder, "KTList"))
            KTAssign(_noteSeparations, separations);
    if (v >= 24) {
        if (KTList* separations = decodeObjectOfClass<KTList>(coder, "KTList"))
            KTAssign(_percussiveSeparations, separations);
        _percussive = coder->decodeBool();
        _pitchBarycenter = coder->decodeFloat();
        _percussiveQuality = coder->decodeFloat();
        _rhythmicQuality = coder->decodeFloat();
        for (float& property : _energyRegionProperties)
            property = coder->decodeFloat();
        _referenceAttackPeakValue = coder->decodeFloat();
        _referencePeakRmsLevel = coder->decodeFloat();
    }
    // The RMS table may be null after this; hasUsableTables accepts its absence but not a wrong
    // size.
    if (v >= 26) {
        KTReleaseAndClear(_origRMS);
        KTAssign(_origRMS, decodeObjectOfClass<KTData>(coder, "KTData"));
        _origRMSValid = coder->decodeBool();
        _phaseCoherence = coder->decodeFloat();
        _lowPhaseCoherence = coder->decodeBool();
    }
    if (v >= 27)
        _saveIteration = coder->decodeInt();
    _needsToBeSaved = v <= 5;
    _version = v;
}

// Passes the coder on so that a sound file that can't be opened or doesn't match can still cancel
// the whole read.
void QVSourceWave::awakeAfterUsingCoder(KTCoder* coder)
{
    KTModelObject::awakeAfterUsingCoder(coder);
    performAdditionalInitsIfNeeded(coder);
}

// Checks the plain numbers first, then table sizes, then the values, each step relying on the one
// before. The ranges are written as negated comparisons so that a NaN, which fails every
// comparison, is refused too.
bool QVSourceWave::hasUsableTables()
{
    // Sizes come from outside: they must agree with each other before any
    // table is read, and before any arithmetic on them.
    if (_parameterDataSize < 0 || _parameterDataSize >= INT32_MAX / 8 || _sampleCount < 0)
        return false;
    // Cannot overflow: N is at most 268435454 here, so there are at most 268435455 frames, and
    // even 4 bytes for each stay within an int.
    const int frames = _parameterDataSize + 1;
    // The rates the engine plays and the analysis' frame rate within them:
    // the rings and grains are sized from these.
    if (!(_sampleRate >= kMinimumSampleRate && _sampleRate <= kMaximumSampleRate)
        || !(_parameterValuesPerSecond >= 1 && _parameterValuesPerSecond <= _sampleRate)
        || !(_duration >= 0 && _duration <= kMaximumDuration))
        return false;
    // Without detected notes the tables aren't needed, because performAdditionalInitsIfNeeded
    // returns before it would use them.
    if (!_hasDetectedNotes)
        return true;
    if (!hasElements(_origPeriods, frames, 4) || !hasElements(_origEnvelope, frames, 4) || !hasElements(_origTonality, frames, 4))
        return false;
    if (_origRMS && !hasElements(_origRMS, frames, 4))
        return false;
    // Only the size matters for the two legacy tables: their values are merely compared with
    // thresholds during the upgrade, and later archives don't have them.
    if (_legacyPitchValidity && !hasElements(_legacyPitchValidity, frames, 4))
        return false;
    if (_legacyVoicedFrames && !hasElements(_legacyVoicedFrames, frames, 1))
        return false;
    // Every value within what an analysis produces: a period of at least a
    // sample and at most a second (else the period walks over the sound
    // would never end, or a grain would span more than its rings hold),
    // levels finite, not negative and below +60 dB over full scale, tonality
    // a correlation.
    auto within = [this, frames](KTData* table, float lowest, float highest) {
        // Only the RMS table can be null here; the other three have already passed hasElements.
        if (!table)
            return true;
        bool inside = true;
        const float* values = lockTable(table);
        // Stops at the first value out of range, and a NaN counts as one. The loop ends by its
        // condition rather than by a return, so the table is always unlocked.
        for (int i = 0; i < frames && inside; ++i)
            inside = values[i] >= lowest && values[i] <= highest;
        unlockTable(table);
        return inside;
    };
    // Periods are counted in samples, so the sample rate itself is the one-second limit: 44100
    // samples at 44100 Hz. Tonality may be negative because its sign marks frames without valid
    // pitch.
    return within(_origPeriods, 1.0f, float(_sampleRate)) && within(_origEnvelope, 0.0f, kMaximumLevel)
        && within(_origRMS, 0.0f, kMaximumLevel) && within(_origTonality, -kMaximumTonality, kMaximumTonality);
}

// Finds the sound file, checks the decoded data against it, upgrades old forms and only then
// registers the wave in the pool. With a coder, a failure cancels the read with a reason.
void QVSourceWave::performAdditionalInitsIfNeeded(KTCoder* coder)
{
    // An attached sound file means the work is done, so a repeated call has no effect. The failure
    // paths below leave _soundFile empty, so a later call can try again.
    if (_soundFile)
        return;
    const int v = coder ? coder->getVersionForClassname(sourceWaveClassName()) : 0;
    // Holds the path from the archive, since setSoundFilePath may replace the member; the search,
    // the log and the pool registration still need the old one.
    KTRef<KTFilePath> archivedPath = KTRef<KTFilePath>::retain(_soundFilePath);
    KTSoundFile* soundFile = getSoundFileFromPath(_soundFilePath);
    // The fallbacks are tried in order: the main file itself, then a file matching the archived
    // path next to it. Archives from version 8 on carry no path, so they depend on the main file.
    KTFilePath* mainFilePath = getCurrentMainFilePath();
    if (!soundFile && mainFilePath) {
        if ((soundFile = getSoundFileFromPath(mainFilePath)))
            setSoundFilePath(mainFilePath);
        else if (archivedPath) {
            KTFilePath* nextTo = archivedPath->findFileNextTo(mainFilePath);
            if (nextTo && (soundFile = getSoundFileFromPath(nextTo))) {
                setSoundFilePath(nextTo);
                KTLog("Missing Sound File was found at %s.", nextTo->getPosixPath() ? nextTo->getPosixPath()->getCString() : "");
            }
        }
    }
    if (!soundFile) {
        // A missing sound file is a failed read, never the end of the program.
        if (coder)
            coder->cancelCodingWithReason(localized("Cannot open Sound File"));
        else
            KTLog("Reading %s failed!", archivedPath && archivedPath->getLastPathComponent()
                    ? archivedPath->getLastPathComponent()->getCString() : "Soundfile");
        return;
    }
    // Attached before the checks, so each rejection below has to close and release it; otherwise
    // the test at the top would take a rejected wave for a finished one.
    setSoundFile(soundFile);
    if (!hasUsableTables()) {
        closeSoundFile();
        KTReleaseAndClear(_soundFile);
        if (coder)
            coder->cancelCodingWithReason(localized("The melody definition file (.qvd) is damaged."));
        return;
    }
    // There is no analysis to restore, so the wave is either just opened and pooled or initialized
    // from its sound file. The version upgrades below are skipped.
    if (!_hasDetectedNotes) {
        if (isDetectionSuppressed())
            openSoundFileAndPool(nullptr, _soundFilePath);
        else
            initFromSoundFilePath(nullptr, _soundFilePath, nullptr);
        return;
    }
    const int64_t actualCount = soundFile->getSampleCount();
    // A differing length is accepted only if a WAVE file's user info stores the archived count.
    // With 1000 archived and 1024 in the file, the stored number must be 1000.
    if (actualCount != _sampleCount) {
        KTLog("sample count qvd: %d   actual: %lld", _sampleCount, static_cast<long long>(actualCount));
        KTDictionary* info = soundFile->getFileFormat() == KTSoundFileFormatWAVE ? soundFile->getUserInfo() : nullptr;
        KTObject* stored = info ? info->getObjectForKey(KTSTR("Harmova1WaveSampleCount")) : nullptr;
        const bool accepted = stored && stored->isKindOfClassWithName(KTSTR("KTNumber"))
            && static_cast<KTNumber*>(stored)->getIntValue() == _sampleCount;
        if (!accepted) {
            KTString* name = _soundFilePath ? _soundFilePath->getLastPathComponent() : nullptr;
            if (coder)
                coder->cancelCodingWithReason(KTString::createWithFormatString(
                    localized("The melody definition file (.qvd) does not fit the corresponding sound file %@."), name));
            closeSoundFile();
            KTReleaseAndClear(_soundFile);
            return;
        }
    }
    // Gives the notes their way back to this wave before the steps below ask for or change their
    // positions in it.
    for (int i = _notes->getCount() - 1; i >= 0; --i)
        if (KTObject* note = _notes->getObjectAtIndex(i); note && note->isKindOfClassWithName(KTSTR("QVMelodyNote")))
            static_cast<QVMelodyNote*>(note)->setContainingSourceWave(this);
    // In old archives a first note that starts at the very beginning gets its anchor there as
    // well: start 0 with anchor 0.02 becomes anchor 0. A start of 1e-5 or later is left alone.
    if (v <= 16 && _detectSoundfileParameters->shouldSetMargins() == 0 && _notes->getCount() > 0) {
        QVMelodyNote* first = static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(0));
        if (first->startInSourceWave() < 1e-5 && first->timeAnchorInSourceWave() > 1e-5)
            first->setTimeAnchorInSourceWave(0);
    }
    // Must precede rebuildOrigCent, so that it finds validity already expressed in the tonality's
    // sign.
    upgradeLegacyTables();
    float meanCent = 0;
    // From version 24 the barycenter comes from the archive and must not be overwritten; older
    // waves derive it from the mean, and only if the rebuild succeeded.
    if (rebuildOrigCent(&meanCent) && v <= 23)
        _pitchBarycenter = freqForCent(meanCent);
    QVSourceWavePool* pool = QVSourceWavePool::si();
    pool->addSourceWave(this);
    pool->registerPathForSourceWave(_soundFilePath, this);
    // If the file was found elsewhere, the wave is registered under its archived path too, so that
    // a lookup by either path can reach it.
    if (archivedPath && _soundFilePath && !archivedPath->isEqualTo(_soundFilePath))
        pool->registerPathForSourceWave(archivedPath.get(), this);
    // These version steps add up rather than exclude each other: version 9 gets the zero
    // crossings, the Bezier segments and the play algorithm, version 12 the first and last,
    // version 15 only the last.
    if (v <= 14)
        for (int i = _notes->getCount() - 1; i >= 0; --i)
            if (QVMelodyNote* note = KTCast<QVMelodyNote>(_notes->getObjectAtIndex(i)))
                note->correctStartInSourceWaveToZeroCrossing();
    if (v <= 10)
        setupNoteBezierSegments(_notes, 0.3f, 0.2f, 0.2f, 0.1f);
    if (v <= 15) {
        if (_hasDetectedNotes)
            setPlayAlgorithm(wantsEventBasedPlayAlgorithm()
                    ? QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedUnpitchedSound()
                    : QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound());
        else
            setPlayAlgorithm(QVPlayAlgorithmParams::getDefaultAlgorithmParamsForUndetectedSound());
    }
}

// Reduces up to two legacy tables to one sign: voiced flags are first folded into the validity,
// then the validity into the tonality. The order matters, as the second step reads what the first
// wrote. Relies on the sizes checked by hasUsableTables.
void QVSourceWave::upgradeLegacyTables()
{
    const int frames = _parameterDataSize + 1;
    if (_legacyVoicedFrames && _legacyPitchValidity) {
        float* validity = lockTable(_legacyPitchValidity);
        _legacyVoicedFrames->lockAddress();
        const char* voiced = _legacyVoicedFrames->getBytes();
        for (int i = 0; i < frames; ++i) {
            // The voiced flag overrules the validity. Unvoiced with validity 0.9 becomes -1e-6,
            // while voiced with validity 0 is raised to 1e-6, which just passes the "less than
            // 1e-6" test below. Both loops must therefore keep the same threshold.
            if (voiced[i] == 0)
                validity[i] = -1e-6f;
            else if (validity[i] < 1e-6f)
                validity[i] = 1e-6f;
        }
        _legacyVoicedFrames->unlockAddress();
        unlockTable(_legacyPitchValidity);
        KTReleaseAndClear(_legacyVoicedFrames);
    }
    if (_legacyPitchValidity) {
        float* validity = lockTable(_legacyPitchValidity);
        float* tonality = lockTable(_origTonality);
        for (int i = 0; i < frames; ++i) {
            // The magnitude is taken first so that an earlier sign has no say: tonality -0.3
            // becomes 0.3 with validity 0.5, and stays -0.3 with validity 0.
            tonality[i] = std::fabs(tonality[i]);
            if (validity[i] < 1e-6f)
                tonality[i] = -tonality[i];
        }
        unlockTable(_origTonality);
        unlockTable(_legacyPitchValidity);
        // Dropped once merged, so the conversion can't run twice and encodeWithCoder has only the
        // tonality to write.
        KTReleaseAndClear(_legacyPitchValidity);
    }
}
