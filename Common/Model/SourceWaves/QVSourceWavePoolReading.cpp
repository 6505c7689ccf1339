// QVSourceWavePool: reading and writing melody-definition files, the
// detection state of a sound file, and obtaining a sound file's wave.
//
// Tagged form (all integers big-endian): "KTOA", then chunks of a
// four-character key, an int32 length L and L bytes: "VRSN" (int32 version),
// "INFO" (2 bytes: has detected notes, needs checking), optionally "PERI",
// "PCCV", "NPCH" (little-endian floats: period start positions, origPeriods,
// the first note's frequency), "MIDI" and "MITO" (a Standard MIDI File and its
// time offset as a big-endian double) and "DATA" (the binary archive of the
// wave). Untagged files are one binary archive. Files are outside input: a
// chunk length beyond the file, a damaged archive or a wave that does not fit
// its sound file gives no wave, never a crash.
#include "Common/Model/SourceWaves/QVSourceWavePool.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Arrangement/QVMidiFile.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTByteOrder.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTScopeExit.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"

#include <cstring>
#include <vector>

namespace {
// Reads, writes and queries definition files and obtains the wave of a sound file. A request tries
// the pool, then the current definition file, then the old form, and detects the sound last; the
// state query takes the same path with detection off. Exceptions while a definition is decoded or
// the archiver writes are logged and end as no wave or false, but a declined newer file raises
// through to the caller. Reading changes class-wide state of QVSourceWave, which scope objects put
// back. Methods that only borrow a wave retain it and then let the pool drop it if unused.
QVSourceWavePool::ProgressTextFunction progressTextFunction = nullptr;
QVSourceWavePool::FutureDefinitionFileFunction futureDefinitionFileFunction = nullptr;

KTString* localizedReadingText(const char* text) { return KTLocale::getUserLocalizedCString(text, "SourceWave"); }

// Without a preferences file every preference reads false.
bool preferenceIsOn(const char* key)
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    return preferences && preferences->getBoolValueForKey(KTString::createWithCString(key));
}

void setPreference(KTObject* value, const char* key)
{
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
        preferences->setObjectForKey(value, KTString::createWithCString(key));
}

// The floats of a table in little-endian order, whatever the host's.
KTData* littleEndianFloats(KTData* table)
{
    if (!table)
        return nullptr;
    // Rounds down to whole floats: a table of 10 bytes gives a copy of 8.
    const int64_t length = table->getLength() / 4 * 4;
    KTData* copy = KTData::createWithSize(length);
    // Both byte pointers are taken after locking and are not used after the unlock below.
    table->lockAddress();
    copy->lockAddress();
    const unsigned char* in = reinterpret_cast<const unsigned char*>(table->getBytes());
    unsigned char* out = reinterpret_cast<unsigned char*>(copy->getBytes());
    for (int64_t i = 0; i < length; i += 4) {
        float value;
        // Copying through memcpy avoids reading the bytes through a misaligned or wrongly typed
        // pointer.
        std::memcpy(&value, in + i, 4);
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        // Shifting the bit pattern puts the lowest byte first on any host: 1.0f has the bits
        // 0x3F800000 and is written as 00 00 80 3F.
        for (int b = 0; b < 4; ++b)
            out[i + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    copy->unlockAddress();
    table->unlockAddress();
    return copy;
}

// The wave's notes as a Standard MIDI File (autoreleased), or none when it
// gives no tracks; offset receives the song time of the tracks' origin.
KTData* midiDataForWave(QVSourceWave* wave, double* offset, bool groupAsOne = true)
{
    KTList* tracks = wave->getNotesAsMidiTracks(offset, groupAsOne);
    if (!tracks)
        return nullptr;
    const std::vector<uint8_t> bytes = QVMidiFile::getFileBytes(tracks);
    // An empty file counts as no notes, so the writer then leaves out both "MIDI" and "MITO".
    return bytes.empty() ? nullptr : KTData::createWithBytes(bytes.data(), int64_t(bytes.size()));
}

// Restores the current main file path however the read ends.
class MainFilePathScope {
public:
    // The earlier path is saved in the initializer, before the body replaces it, and retained so
    // that it is still there to be put back.
    explicit MainFilePathScope(KTFilePath* path)
        : _saved(KTRef<KTFilePath>::retain(QVSourceWave::getCurrentMainFilePath()))
    {
        QVSourceWave::setCurrentMainFilePath(path);
    }
    ~MainFilePathScope() { QVSourceWave::setCurrentMainFilePath(_saved.get()); }

private:
    KTRef<KTFilePath> _saved;
};

// Suppresses detection for a scope. The destructor restores the earlier value instead of false, so
// an inner scope does not switch detection back on for an outer one.
class DetectionSuppressedScope {
public:
    DetectionSuppressedScope()
        : _saved(QVSourceWave::isDetectionSuppressed())
    {
        QVSourceWave::setDetectionSuppressed(true);
    }
    ~DetectionSuppressedScope() { QVSourceWave::setDetectionSuppressed(_saved); }

private:
    bool _saved;
};
} // namespace

void QVSourceWavePool::setProgressTextFunction(ProgressTextFunction function) { progressTextFunction = function; }

void QVSourceWavePool::setFutureDefinitionFileFunction(FutureDefinitionFileFunction function)
{
    futureDefinitionFileFunction = function;
}

KTNumber* QVSourceWavePool::getQVDVersionNumber() { return KTNumber::createWithIntValue(kQVDVersionNumber); }

//==============================================================================
// Reading

QVSourceWave* QVSourceWavePool::decodeDefinitionFile(KTFilePath* definitionPath)
{
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    KTObject* root = nullptr;
    // A tagged file is read through its "DATA" chunk alone. An untagged file is one archive,
    // decoded either from data loaded first or directly from the file, depending on the
    // preference.
    if (unarchiver->isContentsOfFileTagged(definitionPath)) {
        root = unarchiver->getTaggedObjectFromContentsOfFile(KTSTR("DATA"), definitionPath);
    } else if (preferenceIsOn("QVFastArchiveAccessEnabled")) {
        KTData* data = KTData::createWithContentsOfFile(definitionPath);
        root = data ? unarchiver->getRootObjectForData(data) : nullptr;
    } else {
        root = unarchiver->getRootObjectWithContentsOfFile(definitionPath);
    }
    // The reason is logged whether or not a root object came out.
    if (KTString* reason = unarchiver->getReasonString())
        KTLog("%s", reason->getCString());
    // The class is checked before the cast below, because a well-formed archive can hold some
    // other object. A missing root passes this test and is returned as none.
    if (root && !root->isKindOfClassWithName(KTSTR("QVSourceWave"))) {
        KTLog("%s does not hold a source wave.", definitionPath->getPosixPath() ? definitionPath->getPosixPath()->getCString() : "");
        return nullptr;
    }
    return static_cast<QVSourceWave*>(root);
}

// The identifier is not used here; the wave receives the one of the archive in which the
// definition file lies.
QVSourceWave* QVSourceWavePool::readSourceWaveFromFile(KTString*, KTFilePath* definitionPath, KTFilePath* soundPath)
{
    if (!definitionPath)
        return nullptr;
    if (progressTextFunction)
        progressTextFunction(KTString::createWithFormatString(localizedReadingText("Reading %@"), definitionPath->getLastPathComponent()));
    // Stays in force until the method returns or raises, so objects that wake up during decoding
    // can ask for the sound file being read.
    MainFilePathScope mainFile(soundPath);

    KTRef<KTUnarchiver> probe = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    // Untagged files and tagged ones without "VRSN" carry no version to compare and are read
    // without a question.
    if (probe->isContentsOfFileTagged(definitionPath) && probe->hasContentsOfFileTag(definitionPath, KTSTR("VRSN"))) {
        KTNumber* version = probe->getTaggedVersionFromContentsOfFile(KTSTR("VRSN"), definitionPath);
        // Only a strictly greater number asks; a file of this version or an older one goes
        // straight on.
        if (version && version->getIntValue() > kQVDVersionNumber) {
            KTString* name = definitionPath->getLastPathComponent();
            // Without panels the non-interactive answer is the default: try.
            const int answer = futureDefinitionFileFunction ? futureDefinitionFileFunction(definitionPath)
                : !_autorunsPanels ? 0
                : KTRunAlertPanel(localizedReadingText("Open"),
                      KTString::createWithFormatString(localizedReadingText("The QVD File %@ was written by a newer version of Harmova."), name),
                      localizedReadingText("Try to Open QVD"), localizedReadingText("Cancel"), nullptr, KTAlertAlternateAnswer);
            // All three sources of the answer use 0 for reading on. The exception is raised
            // outside the KTCatchException call below, so it reaches the caller instead of being
            // logged as a damaged file.
            if (answer != 0)
                KTException::raiseFormat(KTSTR("QVUserCancelException"), "Opening %s was cancelled.", name ? name->getCString() : "");
        }
    }

    // A read that fails part way may have pooled the wave while it woke up:
    // only waves that come out whole stay pooled.
    KTRef<KTList> before = KTRef<KTList>::retain(KTList::createWithList(_sourceWaves));
    QVSourceWave* wave = nullptr;
    // When decoding raises, the assignment does not happen and the wave stays none, so the loop
    // below treats every newly pooled wave as a leftover.
    if (KTException* failure = KTCatchException([&]() { wave = decodeDefinitionFile(definitionPath); }))
        failure->log();
    // Runs backwards because removing a wave shortens the list; the lower indices still to be
    // visited keep their places.
    for (int i = _sourceWaves->getCount() - 1; i >= 0; --i) {
        QVSourceWave* added = static_cast<QVSourceWave*>(_sourceWaves->getObjectAtIndex(i));
        // With A and B pooled before, C and D added and D returned, C is removed and A, B and D
        // stay.
        if (added != wave && !before->containsObjectIdenticalTo(added))
            removeSourceWave(added);
    }
    if (wave)
        wave->setSoundFileArchiveIdentifier(getFileArchiveIdentifierForFilePath(definitionPath));
    return wave;
}

//==============================================================================
// Writing

bool QVSourceWavePool::writeSourceWaveToFile(QVSourceWave* wave)
{
    if (!wave || !wave->getSoundFile() || !wave->getSoundFilePath())
        return false;
    KTFilePath* definitionPath = sourceWaveFilePathForSoundFilePath(wave->getSoundFilePath());
    if (!definitionPath || !isAllowedToWriteSourceWave(wave))
        return false;
    if (wave->hasAmplitudeValuesOver1NeedsChecking())
        wave->checkAmplitudeValuesOver1();
    // Comes before the wave is archived into "DATA", while didSave below waits for a successful
    // write.
    wave->increaseSaveIteration();

    double offset = 0;
    KTDictionary* chunks = KTDictionary::create();
    chunks->setObjectForKey(getQVDVersionNumber(), KTSTR("VRSN"));
    // One byte per flag, in the order in which the state query reads them: detected notes that
    // need no checking give 01 00.
    const char info[2] = {char(wave->hasDetectedNotes() ? 1 : 0), char(wave->definitionNeedsChecking() ? 1 : 0)};
    chunks->setObjectForKey(KTData::createWithBytes(info, 2), KTSTR("INFO"));
    // Each of the three tables is optional by itself; one the wave does not have leaves out its
    // own chunk only.
    if (preferenceIsOn("QVWritePeriodsToQVD")) {
        if (KTData* raw = littleEndianFloats(wave->getRawPeriodData()))
            chunks->setObjectForKey(raw, KTSTR("PERI"));
        if (KTData* periods = littleEndianFloats(wave->origPeriods()))
            chunks->setObjectForKey(periods, KTSTR("PCCV"));
        if (KTData* pitch = littleEndianFloats(wave->getNotePitchData()))
            chunks->setObjectForKey(pitch, KTSTR("NPCH"));
    }
    // The same call fills the offset, so "MITO" is written only together with the "MIDI" it
    // belongs to. Note groups are written as single notes here, the default of the helper.
    if (KTData* midi = midiDataForWave(wave, &offset)) {
        chunks->setObjectForKey(midi, KTSTR("MIDI"));
        unsigned char bytes[8];
        KTWriteBigEndian(bytes, offset);
        chunks->setObjectForKey(KTData::createWithBytes(bytes, 8), KTSTR("MITO"));
    }
    chunks->setObjectForKey(wave, KTSTR("DATA"));

    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    // Stays false when the archiver raises, so an exception and a refused write take the same way
    // out.
    bool written = false;
    if (KTException* failure = KTCatchException([&]() { written = archiver->writeTaggedObjectsToFile(chunks, definitionPath); }))
        failure->log();
    if (!written)
        return false;
    wave->didSave();
    return true;
}

//==============================================================================
// Detection state, detection and updating

int QVSourceWavePool::getDetectionStateForSoundFilePath(KTString* identifier, KTFilePath* soundPath, bool* hasDetectedNotes,
    bool* needsChecking)
{
    return getDetectionStateForSoundFilePath(identifier, soundPath, hasDetectedNotes, needsChecking, nullptr);
}

int QVSourceWavePool::getDetectionStateForSoundFilePath(KTString* identifier, KTFilePath* soundPath, bool* hasDetectedNotes,
    bool* needsChecking, QVDetectSoundfileParameters* parameters)
{
    // The cautious answers, no notes and needs checking, are set before any return, so they hold
    // for a missing sound file too. Either pointer may be null.
    if (hasDetectedNotes)
        *hasDetectedNotes = false;
    if (needsChecking)
        *needsChecking = true;
    if (!soundPath || !soundPath->isFile())
        return 1;
    KTFilePath* definitionPath = getExistingSourceWaveFilePathForSoundFilePath(soundPath);
    // A sound without a definition file is a known state, not an error: 0 with the answers set
    // above.
    if (!definitionPath)
        return 0;
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    if (unarchiver->isContentsOfFileTagged(definitionPath) && unarchiver->hasContentsOfFileTag(definitionPath, KTSTR("INFO"))) {
        KTData* info = unarchiver->getTaggedDataFromContentsOfFile(KTSTR("INFO"), definitionPath);
        // An "INFO" chunk shorter than its two flags is ignored, and the wave is decoded instead.
        if (info && info->getLength() >= 2) {
            info->lockAddress();
            if (hasDetectedNotes)
                *hasDetectedNotes = info->getBytes()[0] != 0;
            if (needsChecking)
                *needsChecking = info->getBytes()[1] != 0;
            info->unlockAddress();
            return 0;
        }
    }
    // A query only reads: a wave that is not analysed yet stays so.
    DetectionSuppressedScope noDetection;
    // The last argument keeps the pool from starting a detection; the scope above covers code that
    // consults QVSourceWave's own switch while the file is decoded.
    QVSourceWave* wave = sourceWaveFromFile(identifier, soundPath, parameters, false);
    if (!wave)
        return 1;
    // Keeps the wave alive through the removal below, which may take away the pool's reference.
    KTRef<QVSourceWave> keep = KTRef<QVSourceWave>::retain(wave);
    if (hasDetectedNotes)
        *hasDetectedNotes = wave->hasDetectedNotes();
    if (needsChecking)
        *needsChecking = wave->definitionNeedsChecking();
    // A wave that was read just for this answer leaves the pool again; one that a segment or the
    // pasteboard uses stays.
    removeSourceWaveIfUnused(wave);
    return 0;
}

void QVSourceWavePool::detectSourceWaveFromFile(KTFilePath* soundPath, QVDetectSoundfileParameters* parameters)
{
    bool detected = false;
    // A state other than 0 means that the sound file is missing or its definition gave no wave,
    // and nothing is attempted then. The second flag is not needed, so null is passed for it.
    if (getDetectionStateForSoundFilePath(nullptr, soundPath, &detected, nullptr, parameters) != 0 || detected)
        return;
    if (QVSourceWave* wave = sourceWaveFromFile(nullptr, soundPath, parameters)) {
        KTRef<QVSourceWave> keep = KTRef<QVSourceWave>::retain(wave);
        removeSourceWaveIfUnused(wave);
    }
}

void QVSourceWavePool::updateQVDToCurrentFormat(KTFilePath* soundPath)
{
    // Detection is allowed here, so a sound without any definition file is analysed and then
    // written in the current form.
    QVSourceWave* wave = sourceWaveFromFile(nullptr, soundPath, nullptr);
    if (!wave || !isAllowedToWriteSourceWave(wave))
        return;
    KTRef<QVSourceWave> keep = KTRef<QVSourceWave>::retain(wave);
    // Must be looked up before writing: once the current-form file exists, this lookup answers
    // none and the old file would stay behind.
    KTRef<KTFilePath> oldForm = KTRef<KTFilePath>::retain(getExisting_OldFashion_SourceWaveFilePathForSoundFilePath(soundPath));
    // The old file is deleted only after the new one was written, so a failed write leaves the
    // earlier analysis in place.
    if (writeSourceWaveToFile(wave) && oldForm)
        oldForm->deleteFile();
    removeSourceWaveIfUnused(wave);
}

//==============================================================================
// Obtaining a wave

QVSourceWave* QVSourceWavePool::sourceWaveFromFile(KTFilePath* soundPath) { return sourceWaveFromFile(nullptr, soundPath, nullptr); }

QVSourceWave* QVSourceWavePool::sourceWaveFromFile(KTString* identifier, KTFilePath* soundPath, QVDetectSoundfileParameters* parameters)
{
    // Callers from outside always allow detection; only the state query passes false.
    return sourceWaveFromFile(identifier, soundPath, parameters, true);
}

// Obtains the wave in order of cost: pooled, decoded from a definition file, detected. The first
// step that gives a wave ends the search.
QVSourceWave* QVSourceWavePool::sourceWaveFromFile(KTString* identifier, KTFilePath* soundPath,
    QVDetectSoundfileParameters* parameters, bool mayDetect)
{
    if (!soundPath)
        return nullptr;
    if (QVSourceWave* pooled = sourceWaveFromFileIfPresentInPool(soundPath))
        return pooled;
    // Set when a definition file exists but gave no wave, which is handled differently from having
    // no definition file at all.
    bool invalid = false;
    KTFilePath* current = sourceWaveFilePathForSoundFilePath(identifier, soundPath);
    if (current && current->isFile()) {
        if (QVSourceWave* wave = readSourceWaveFromFile(identifier, current, soundPath))
            return wave;
        invalid = true;
    }
    // The old form is a file beside the sound file and is tried only when the caller names no
    // bank.
    if (!identifier) {
        KTFilePath* oldForm = sourceWaveFilePathForSoundFilePath_oldFashion(soundPath);
        // Where both names lead to one file it was read above.
        if (oldForm && !(current && oldForm->isEqualTo(current))) {
            if (QVSourceWave* wave = readSourceWaveFromFile(identifier, oldForm, soundPath))
                return wave;
            invalid = true;
        }
    }
    // Stands before the alert, so a state query neither detects nor asks anything.
    if (!mayDetect)
        return nullptr;
    if (invalid) {
        // Without panels nobody can agree to a new detection, so a sound with an unreadable
        // definition gives none.
        if (!_autorunsPanels)
            return nullptr;
        KTString* name = soundPath->getLastPathComponent();
        const int answer = KTRunAlertPanel(localizedReadingText("Open Sound File"),
            KTString::createWithFormatString(localizedReadingText("The Detection File (.qvd) for Sound File %@ is not valid."), name),
            localizedReadingText("Redetect Sound File"), localizedReadingText("Don't Open"), nullptr, KTAlertAlternateAnswer);
        // 0 is the default button, which detects the sound again; any other answer leaves it
        // unopened.
        if (answer != 0)
            return nullptr;
    }
    // Reached only when a detection will follow, so reading an existing analysis does not bring up
    // the question about custom parameters.
    parameters = confirmCustomParameters(parameters);
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    QVSourceWave* detected = wave->initFromSoundFilePath(identifier, soundPath, parameters);
    if (!detected)
        return nullptr;
    // The local reference is released on return; this extra retain, balanced by the autorelease,
    // lets the caller receive a living wave without owning it.
    detected->retain()->autorelease();
    return detected;
}

// Gives back the caller's parameters or an automatic replacement. The caller's object is not
// changed.
QVDetectSoundfileParameters* QVSourceWavePool::confirmCustomParameters(QVDetectSoundfileParameters* parameters)
{
    KTString* title = parameters ? parameters->getTitle() : nullptr;
    // No parameters and the automatic set pass without a question. Parameters without a title
    // count as custom.
    if (!parameters || (title && title->isEqualToCString("QVAutomaticSoundfileParameters")))
        return parameters;
    if (!preferenceIsOn("QVAskIfCustomDetectionParametersAreActive"))
        return parameters;
    // Asked once: the answer holds until the preference is set again.
    setPreference(KTNumber::createWithBoolValue(false), "QVAskIfCustomDetectionParametersAreActive");
    // Without panels this value stands, so custom parameters are replaced by automatic ones.
    bool reset = true;
    if (_autorunsPanels) {
        KTString* text = KTString::createWithFormatString(
            localizedReadingText("Detection Parameters \"%s\" are active. Do you still want to use these Custom Parameters or reset to Automatic Detection?"),
            title ? title->getCString() : "");
        // 1 is the alternate button, the reset; the default button keeps the custom parameters.
        reset = KTRunAlertPanel(localizedReadingText("Detection"), text, localizedReadingText("Use Custom Parameters"),
                    localizedReadingText("Reset to Automatic Detection"), nullptr, KTAlertDefaultAnswer) == 1;
    }
    if (!reset)
        return parameters;
    QVDetectSoundfileParameters* automatic = KTNewObject<QVDetectSoundfileParameters>();
    automatic->autorelease();
    // The detection values start out undefined; only the time track and the tone scale are carried
    // over from the custom set.
    automatic->initWithUndefinedValues();
    automatic->setTimeTrack(parameters->getTimeTrack());
    automatic->setToneScale(parameters->getToneScale());
    // The stored title of the selected set is set to none as well, so the preference no longer
    // names the custom set that was just given up.
    setPreference(nullptr, "QVSelectedDetectSoundFileParameterSetTitle");
    return automatic;
}

//==============================================================================
// The notes as MIDI

KTData* QVSourceWavePool::getMidiDataFromSoundFilePath(KTString* identifier, KTFilePath* soundPath, double* offset, bool groupAsOne)
{
    QVSourceWave* wave = sourceWaveFromFile(identifier, soundPath, nullptr);
    if (!wave)
        return nullptr;
    // The wave is held until the notes are converted. The conversion comes before the removal,
    // which closes the sound file of a wave that nobody uses.
    KTRef<QVSourceWave> keep = KTRef<QVSourceWave>::retain(wave);
    KTData* data = midiDataForWave(wave, offset, groupAsOne);
    removeSourceWaveIfUnused(wave);
    return data;
}
