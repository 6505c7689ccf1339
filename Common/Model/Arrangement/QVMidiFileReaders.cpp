/*
 * Turns Standard MIDI File data into a list of time stamps paired with time environments, or into
 * a dictionary of the notes, tempo changes and time signatures that belong to a sound file. Both
 * readers hand themselves to a KTMidiFileReader as its delegate and gather their result in the
 * callbacks while parse() runs. For a sound file, the MIDI data comes from its definition file or,
 * failing that, from the source wave pool, and dictionaries with notes are cached by path in order
 * of use. The conversions between seconds and beats need nothing but such a dictionary.
 */
#include "Common/Model/Arrangement/QVMidiFileReaders.h"

#include "Common/Model/Arrangement/QVProgressPanelHost.h"
#include "Common/Model/Melody/TZPosValue.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Archives/KTTaggedObjectFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"

#include <algorithm>
#include <cmath>
#include <string>

KT_IMPLEMENT_CLASS(QVMidiFileTimeMapReader, KTObject)
KT_IMPLEMENT_CLASS(QVRawNote, KTObject)
KT_IMPLEMENT_CLASS(QVMidiFileFromQvdReader, KTObject)

namespace {

// A file's position in quarter notes. A division of 0 would put every event
// at infinity: such a file is refused like any other malformed one.
double beatOf(KTMidiFileReader* reader)
{
    if (reader->getDivision() <= 0)
        KTException::raiseFormat(KTSTR("KTMidiFileReaderException"), "The file has no ticks per quarter note.");
    // The cast keeps the fraction: position 4608 at division 3072 is beat 1.5, where integers
    // would give 1.
    return double(reader->getCurrentPPQN()) / reader->getDivision();
}

// Keys of the notes dictionary: getNotesInfoForMidiData stores under them and the conversions look
// up by them, so both sides must go through these functions.
KTString* hasNotesKey() { return KTSTR("hasNotes"); }
KTString* timeOffsetKey() { return KTSTR("timeOffset"); }
KTString* totalBeatDurationKey() { return KTSTR("totalBeatDuration"); }
KTString* keySignatureKey() { return KTSTR("keySignature"); }
KTString* notesKey() { return KTSTR("notes"); }
KTString* tempoChangesKey() { return KTSTR("tempoChanges"); }
KTString* timeSignaturesKey() { return KTSTR("timeSignatures"); }

// The answer for "no notes" is a dictionary with a false flag, not null, so callers must ask
// hasNotes() instead of testing the pointer.
KTDictionary* noNotes()
{
    return KTDictionary::createWithObjectsAndKeys(KTNumber::createWithBoolValue(false), hasNotesKey(), nullptr);
}

// Returned with its creation reference, unlike the autoreleased objects here: whoever stores the
// list must release it, as dropWorkingLists and releaseObjects do.
KTList* newList()
{
    return KTNewObject<KTList>();
}

KTList* tempoChangesOf(KTDictionary* info)
{
    // Null for a null dictionary, a missing entry or one of another class; the conversions take
    // that as having no tempo map.
    return info ? dynamic_cast<KTList*>(info->getObjectForKey(tempoChangesKey())) : nullptr;
}

TZPosValue* posValueAt(KTList* list, int index) { return static_cast<TZPosValue*>(list->getObjectAtIndex(index)); }

double timeOffsetOf(KTDictionary* info, bool useTimeOffset)
{
    if (!useTimeOffset || !info)
        return 0;
    auto* number = dynamic_cast<KTNumber*>(info->getObjectForKey(timeOffsetKey()));
    return number ? number->getDoubleValue() : 0;
}

// The segments of a dictionary's tempo map: start beat (the first at 0),
// start second and seconds per beat.
struct TempoSegment {
    double beat;
    double second;
    double secondsPerBeat;
};

// Walks the changes in order, adding up the seconds spent at each tempo. With 120 from beat 0 and
// 60 from beat 8, the second segment starts at 0 + 8 * 0.5 = 4 seconds and has 1 second per beat.
// The changes must be in ascending order of position.
std::vector<TempoSegment> tempoSegmentsOf(KTList* changes)
{
    std::vector<TempoSegment> segments;
    for (int i = 0; changes && i < changes->getCount(); ++i) {
        TZPosValue* change = posValueAt(changes, i);
        // A tempo of zero or less counts as 120, so that the seconds per beat stay finite and
        // positive.
        const double tempo = change->value > 0 ? change->value : 120;
        // The first change is moved to beat 0 wherever it stands, so its tempo also covers the
        // beats before it.
        TempoSegment segment{i == 0 ? 0 : change->position, 0, 60.0 / tempo};
        if (i > 0) {
            const TempoSegment& previous = segments.back();
            segment.second = previous.second + (segment.beat - previous.beat) * previous.secondsPerBeat;
        }
        segments.push_back(segment);
    }
    return segments;
}

} // namespace

//==============================================================================
// QVMidiFileTimeMapReader

void QVMidiFileTimeMapReader::initObject()
{
    KTObject::initObject();
    _timeMap = newList();
}

void QVMidiFileTimeMapReader::releaseObjects()
{
    // Both point into _timeMap without a reference of their own, so they are cleared before the
    // list is released.
    _currentStamp = nullptr;
    _currentEnvironment = nullptr;
    KTReleaseAndClear(_timeMap);
    KTObject::releaseObjects();
}

QVMidiFileTimeMapReader* QVMidiFileTimeMapReader::initWithMidiFile(KTFilePath* path)
{
    // The parser lives for this call only; the map is complete when parse() returns. Nothing here
    // catches an exception, so one that leaves parse() reaches the caller.
    KTRef<KTMidiFileReader> reader = KTRef<KTMidiFileReader>::adopt(KTNewObject<KTMidiFileReader>());
    reader->initWithFilePathAndDelegate(path, this);
    reader->parse();
    return this;
}

QVMidiFileTimeMapReader* QVMidiFileTimeMapReader::initWithMidiData(KTData* data)
{
    KTRef<KTMidiFileReader> reader = KTRef<KTMidiFileReader>::adopt(KTNewObject<KTMidiFileReader>());
    reader->initWithDataAndDelegate(data, this);
    reader->parse();
    return this;
}

// The map is a flat list of pairs, a stamp at each even index and its environment right after it.
// A tempo and a time signature at the same beat share one pair: the second callback finds the beat
// unchanged and sets its value in the same environment. The callers use _currentEnvironment
// straight afterwards, so it must be set on return.
void QVMidiFileTimeMapReader::_makeMapEntriesForBeat(double beat)
{
    // An exact comparison is enough: equal positions go through the same division in beatOf and
    // give the same double.
    if (_currentStamp && _currentEnvironment && _currentStamp->getBeat() == beat)
        return;
    KTRef<KTAudioTimeStamp> stamp = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
    KTRef<KTAudioTimeEnvironment> environment = KTRef<KTAudioTimeEnvironment>::adopt(KTNewObject<KTAudioTimeEnvironment>());
    stamp->setBeat(beat);
    _timeMap->addObject(stamp.get());
    _timeMap->addObject(environment.get());
    _currentStamp = stamp.get();
    _currentEnvironment = environment.get();
}

void QVMidiFileTimeMapReader::midiFileReaderDidReadTimeSignatur(KTMidiFileReader* reader, int numerator, int denominator, int,
    int)
{
    // Tempo and meter are taken from the first track alone, where a format-1 file keeps its tempo
    // map.
    if (reader->getCurrentTrackIndex() != 0)
        return;
    // Clamped before the cast, which would otherwise wrap: 256 becomes 255 instead of 0.
    _numerator = uint8_t(std::clamp(numerator, 0, 255));
    _denominator = uint8_t(std::clamp(denominator, 0, 255));
    _makeMapEntriesForBeat(beatOf(reader));
    _currentEnvironment->setTimeSignature(_numerator, _denominator);
}

void QVMidiFileTimeMapReader::midiFileReaderDidReadMetaTempo(KTMidiFileReader* reader, int microsecondsPerQuarterNote)
{
    // A quarter note of no time has no tempo.
    if (reader->getCurrentTrackIndex() != 0 || microsecondsPerQuarterNote <= 0)
        return;
    _tempo = 60000000.0 / microsecondsPerQuarterNote;
    _makeMapEntriesForBeat(beatOf(reader));
    _currentEnvironment->setTempo(_tempo);
}

//==============================================================================
// QVRawNote

QVRawNote* QVRawNote::createWith(double beatStart, double secondStart, int note, int channel)
{
    QVRawNote* raw = KTNewObject<QVRawNote>();
    raw->beatStart = beatStart;
    raw->secondStart = secondStart;
    raw->noteNumber = note;
    raw->channel = channel;
    raw->autorelease();
    return raw;
}

//==============================================================================
// QVMidiFileFromQvdReader

namespace {
KTDictionary* gCache = nullptr; // posix path -> notes info
// Each cached dictionary is listed here once, even if several paths lead to it; code that adds to
// or removes from one collection must keep the other in step.
KTList* gCacheUse = nullptr;    // least recently used first

void makeCache()
{
    // The two are made together, so testing one is enough.
    if (!gCache) {
        gCache = KTNewObject<KTDictionary>();
        gCacheUse = KTNewObject<KTList>();
    }
}
} // namespace

namespace {
KTString* showProgressPanelName() { return KTSTR("QVMidiFileFromQvdReaderShowProgressPanel"); }
KTString* hideProgressPanelName() { return KTSTR("QVMidiFileFromQvdReaderHideProgressPanel"); }
} // namespace

void QVMidiFileFromQvdReader::initObject()
{
    KTObject::initObject();
    // The reader observes the notifications it posts itself: posting the closing one for idle time
    // lets a panel stay open over a whole run of files.
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    center->registerObserver(this, showProgressPanelName(), nullptr);
    center->registerObserver(this, hideProgressPanelName(), nullptr);
}

void QVMidiFileFromQvdReader::releaseObjects()
{
    // Unregistered first, so that no notification can reach an object whose lists are gone.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    dropWorkingLists();
    KTObject::releaseObjects();
}

void QVMidiFileFromQvdReader::handleNotification(KTNotification* notification)
{
    QVProgressPanelHost* panel = QVProgressPanelHost::getHost();
    if (notification->getName()->isEqualTo(showProgressPanelName())) {
        if (panel)
            panel->openProgressPanel(KTLocale::getUserLocalizedCString("Opening old QVDs", "Midi"),
                KTLocale::getUserLocalizedCString("", "Midi"), 0.5f, false);
        // Set even without a panel host, so that getMidiDataFromQvdFile posts one opening and one
        // closing notification per run either way.
        _progressPanelShown = true;
    } else if (notification->getName()->isEqualTo(hideProgressPanelName())) {
        if (panel)
            panel->closeProgressPanel(0);
        _progressPanelShown = false;
    } else {
        KTObject::handleNotification(notification);
    }
}

QVMidiFileFromQvdReader* QVMidiFileFromQvdReader::si()
{
    // Made on the first call and not released here, so its two registrations last as long as the
    // process.
    static QVMidiFileFromQvdReader* shared = KTNewObject<QVMidiFileFromQvdReader>();
    return shared;
}

void QVMidiFileFromQvdReader::dropWorkingLists()
{
    // Taken by reference, so that the clearing reaches the member and not a copy of the pointer.
    for (KTList*& list : _notes)
        KTReleaseAndClear(list);
    KTReleaseAndClear(_tempoChanges);
    KTReleaseAndClear(_timeSignatures);
}

// Null comes back for a null path only at this level; a file without notes gives a dictionary
// whose flag is false. A hit costs no file access.
KTDictionary* QVMidiFileFromQvdReader::getNotesInfoForSoundFilePath(KTString* soundName, KTFilePath* soundFile)
{
    if (!soundFile)
        return nullptr;
    makeCache();
    KTString* key = soundFile->getPosixPath();
    if (auto* cached = dynamic_cast<KTDictionary*>(gCache->getObjectForKey(key))) {
        // The end of the list is the most recently used place; eviction takes from the front.
        gCacheUse->moveObjectToIndex(cached, gCacheUse->getCount() - 1);
        return cached;
    }
    KTDictionary* info = getMidiNotesInfoFromQvdFileForSoundFilePath(soundName, soundFile);
    // A result without notes is not cached, so the file is looked at again next time and notes
    // detected meanwhile are found.
    if (!hasNotes(info))
        return info;
    gCache->setObjectForKey(info, key);
    gCacheUse->addObject(info);
    while (gCacheUse->getCount() > kCacheSize) {
        // Held across both removals: leaving the list could otherwise free the dictionary that is
        // still needed to find its keys. All paths leading to it go with it.
        KTRef<KTObject> oldest = KTRef<KTObject>::retain(gCacheUse->getFirstObject());
        gCacheUse->removeObjectAtIndex(0);
        gCache->removeKeysForObject(oldest.get());
    }
    return info;
}

void QVMidiFileFromQvdReader::uncacheNotesInfoForSoundFilePath(KTFilePath* soundFile)
{
    if (!soundFile || !gCache)
        return;
    KTString* key = soundFile->getPosixPath();
    KTObject* cached = gCache->getObjectForKey(key);
    if (!cached)
        return;
    // Keeps the dictionary alive after it leaves the cache, as the next two calls still need its
    // pointer.
    KTRef<KTObject> keep = KTRef<KTObject>::retain(cached);
    gCache->removeObjectForKey(key);
    // Another path may still lead to the same dictionary; it leaves the order of use only with its
    // last key.
    if (!gCache->getKeysForObject(cached))
        gCacheUse->removeObjectIdenticalTo(cached);
}

void QVMidiFileFromQvdReader::_cacheNotesInfoForSoundFilePath(KTDictionary* info, KTFilePath* soundFile)
{
    if (!info || !soundFile)
        return;
    makeCache();
    // The earlier entry goes first; merely overwriting the key would leave the old dictionary in
    // gCacheUse with no path to it. Trimming to kCacheSize happens in
    // getNotesInfoForSoundFilePath, when it next adds an entry.
    si()->uncacheNotesInfoForSoundFilePath(soundFile);
    gCache->setObjectForKey(info, soundFile->getPosixPath());
    gCacheUse->addObject(info);
}

KTFilePath* QVMidiFileFromQvdReader::getQvdFilePath(KTFilePath* soundFile)
{
    return QVSourceWavePool::si()->sourceWaveFilePathForSoundFilePath(soundFile);
}

KTFilePath* QVMidiFileFromQvdReader::getQvdFilePath_oldFashion(KTFilePath* soundFile)
{
    return QVSourceWavePool::si()->sourceWaveFilePathForSoundFilePath_oldFashion(soundFile);
}

namespace {
// The "MIDI" chunk (none when absent or empty) and the "MITO" offset of a
// definition file; an untagged (old) file or a broken chunk list has neither.
KTData* readMidiChunks(KTFilePath* path, double* timeOffset)
{
    KTFile* file = path ? path->getFileForReading() : nullptr;
    if (!file)
        return nullptr;
    KTData* midi = nullptr;
    double offset = 0;
    bool haveOffset = false;
    // An exception ends the reading but keeps what was read before it: if the search for the
    // offset raises, the MIDI data already stands in midi. The file is closed after this call in
    // either case.
    KTCatchException([&] {
        const int length = KTUnarchiverFindKeyInFile(KTSTR("MIDI"), file);
        if (length > 0)
            midi = file->readDataOfLength(length);
        // The chunk must be exactly the eight bytes of one double; any other length is passed
        // over.
        if (KTUnarchiverFindKeyInFile(KTSTR("MITO"), file) == 8)
            haveOffset = file->readDouble(&offset);
    });
    file->close();
    // The caller's value is left alone when there is no usable offset, so it must be set
    // beforehand, as getMidiNotesInfoFromQvdFileForSoundFilePath does with 0.
    if (timeOffset && haveOffset && std::isfinite(offset))
        *timeOffset = offset;
    return midi && midi->getLength() > 0 ? midi : nullptr;
}

KTPreferences* preferences() { return KTPreferences::getDefaultPreferences(); }

// Whether older definition files may be rewritten with their notes as MIDI.
// Asked once and remembered; without panels nothing is asked or stored and
// nothing is rewritten.
bool mayUpdateOlderDefinitionFiles()
{
    KTPreferences* prefs = preferences();
    if (!prefs)
        return false;
    // It is the presence of the entry that counts, not its value: storing false below is what
    // keeps the question from coming up again.
    if (!prefs->getObjectForKey(KTSTR("QVAskForQVDUpdating"))) {
        if (!QVSourceWavePool::si()->autorunsPanels())
            return false;
        auto localized = [](const char* text) { return KTLocale::getUserLocalizedCString(text, "Midi"); };
        const int answer = KTRunAlertPanel(localized("Tunebay"),
            localized("There are some sound files with older QVD files. For faster note display in the Tunebay, Harmova can "
                      "update older files automatically. Updated QVD files cannot be used with older versions of Harmova. "
                      "(This option can be changed in Preferences)"),
            localized("Always Update"), localized("Don't Update"), nullptr, KTAlertAlternateAnswer);
        // Answer 0 is the first button, "Always Update"; any other answer is stored as a refusal.
        prefs->setObjectForKey(KTNumber::createWithBoolValue(answer == 0), KTSTR("QVUpdateQVDsInTunebay"));
        prefs->setObjectForKey(KTNumber::createWithBoolValue(false), KTSTR("QVAskForQVDUpdating"));
    }
    return prefs->getBoolValueForKey(KTSTR("QVUpdateQVDsInTunebay"));
}
} // namespace

// Tries the cheapest source first: the MIDI chunk of the definition file, then a file rewritten to
// hold one, then the notes from the archived analysis. Null means that no notes were found, and
// the caller turns it into noNotes().
KTData* QVMidiFileFromQvdReader::getMidiDataFromQvdFile(KTString*, KTFilePath* soundFile, double* timeOffset)
{
    KTFilePath* path = getQvdFilePath(soundFile);
    // The older location is tried only when no file stands at the present one.
    if (!path || !path->isFile())
        path = getQvdFilePath_oldFashion(soundFile);
    if (!path)
        return nullptr;
    if (KTData* midi = readMidiChunks(path, timeOffset))
        return midi;

    // An older file keeps its notes only in the archived analysis.
    QVSourceWavePool* pool = QVSourceWavePool::si();
    bool hasDetectedNotes = false;
    // Goes on only when the pool answers 0 and reports detected notes, which spares files without
    // notes the question and the panel.
    if (pool->getDetectionStateForSoundFilePath(nullptr, soundFile, &hasDetectedNotes, nullptr) != 0 || !hasDetectedNotes)
        return nullptr;
    if (mayUpdateOlderDefinitionFiles()) {
        pool->updateQVDToCurrentFormat(soundFile);
        KTFilePath* updated = getQvdFilePath(soundFile);
        // Once updating is allowed, the rewritten file is the only source; there is no falling
        // back to the archived analysis.
        return updated && updated->isFile() ? readMidiChunks(updated, timeOffset) : nullptr;
    }
    // The panel opens now and closes when the event loop next becomes idle.
    if (!_progressPanelShown) {
        KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
        center->postNotification(showProgressPanelName(), this, nullptr, KTPostNow);
        center->postNotification(hideProgressPanelName(), this, nullptr, KTPostWhenIdle, KTNotificationCoalescingOnName);
    }
    return pool->getMidiDataFromSoundFilePath(nullptr, soundFile, timeOffset, true);
}

KTDictionary* QVMidiFileFromQvdReader::getMidiNotesInfoFromQvdFileForSoundFilePath(KTString* soundName, KTFilePath* soundFile)
{
    double timeOffset = 0;
    KTData* data = getMidiDataFromQvdFile(soundName, soundFile, &timeOffset);
    if (!data)
        return noNotes();
    return getNotesInfoForMidiData(data, timeOffset);
}

// Parses the data into the working lists, closes notes left open, matches the three note tracks
// and packs the result into a dictionary. The lists are members because the callbacks fill them,
// so one reader can handle only one parse at a time.
KTDictionary* QVMidiFileFromQvdReader::getNotesInfoForMidiData(KTData* data, double timeOffset)
{
    if (!data)
        return noNotes();
    dropWorkingLists();
    for (KTList*& list : _notes)
        list = newList();
    _tempoChanges = newList();
    _timeSignatures = newList();
    _trackIndex = 0;
    // 0.5 seconds per beat is a tempo of 120, in force until a tempo event says otherwise.
    _secondsPerBeat = 0.5;
    _lastTempoBeat = 0;
    _lastTempoSecond = 0;
    _keySignature = 0;
    _nextTempoIndex = 0;
    _nextTempoBeat = 0;
    KTRef<KTMidiFileReader> reader = KTRef<KTMidiFileReader>::adopt(KTNewObject<KTMidiFileReader>());
    reader->initWithDataAndDelegate(data, this);
    // Caught only to let go of the half-filled lists; raise() then passes the failure on, and
    // nothing below runs.
    KTException* failure = KTCatchException([&] { reader->parse(); });
    if (failure) {
        dropWorkingLists();
        failure->raise();
    }

    // The first note track decides: without notes there, notes in the other two do not count.
    if (_notes[0]->getCount() == 0) {
        dropWorkingLists();
        return noNotes();
    }
    for (KTList* list : _notes) {
        const int count = list->getCount();
        for (int i = 0; i < count; ++i) {
            auto* note = static_cast<QVRawNote*>(list->getObjectAtIndex(i));
            // A note that never got its note-off ends where the next in the list starts: one from
            // beat 4 followed by one at beat 6 lasts 2 beats. The last has no successor and gets
            // one beat, at the tempo the parse ended with.
            if (note->beatDuration >= 0)
                continue;
            if (i + 1 < count) {
                auto* next = static_cast<QVRawNote*>(list->getObjectAtIndex(i + 1));
                note->beatDuration = next->beatStart - note->beatStart;
                note->secondDuration = next->secondStart - note->secondStart;
            } else {
                note->beatDuration = 1;
                note->secondDuration = _secondsPerBeat;
            }
        }
    }
    const int count = _notes[0]->getCount();
    // Notes of the three tracks are paired by index, which makes sense only for equal counts.
    // Otherwise each note keeps its own first-track times in the track 2 and 3 fields, so readers
    // of those fields need no special case.
    const bool counterparts = _notes[1]->getCount() == count && _notes[2]->getCount() == count;
    for (int i = 0; i < count; ++i) {
        auto* note = static_cast<QVRawNote*>(_notes[0]->getObjectAtIndex(i));
        note->track2SecondStart = note->track3SecondStart = note->secondStart;
        note->track2SecondDuration = note->track3SecondDuration = note->secondDuration;
        if (counterparts) {
            auto* two = static_cast<QVRawNote*>(_notes[1]->getObjectAtIndex(i));
            auto* three = static_cast<QVRawNote*>(_notes[2]->getObjectAtIndex(i));
            note->track2SecondStart = two->secondStart;
            note->track2SecondDuration = two->secondDuration;
            note->track3SecondStart = three->secondStart;
            note->track3SecondDuration = three->secondDuration;
        }
    }
    // Guarantees at least one tempo segment to the conversions, which index the first without a
    // check.
    if (_tempoChanges->getCount() == 0)
        _tempoChanges->addObject(TZPosValue::createWith(0, 120));
    // Stands for 4/4. The extra 0.1 matches what midiFileReaderDidReadTimeSignatur stores, and a
    // cast to int still gives 4.
    if (_timeSignatures->getCount() == 0)
        _timeSignatures->addObject(TZPosValue2::createWith(0, 4.1, 4.1));
    // The total length is the end of the last note in list order: a start at 6 and a duration of 2
    // give 8 beats.
    auto* last = static_cast<QVRawNote*>(_notes[0]->getLastObject());
    KTDictionary* info = KTDictionary::createWithObjectsAndKeys(KTNumber::createWithBoolValue(true), hasNotesKey(),
        KTNumber::createWithDoubleValue(timeOffset), timeOffsetKey(),
        KTNumber::createWithDoubleValue(last->beatStart + last->beatDuration), totalBeatDurationKey(),
        KTNumber::createWithIntValue(_keySignature), keySignatureKey(), _notes[0], notesKey(), _tempoChanges, tempoChangesKey(),
        _timeSignatures, timeSignaturesKey(), nullptr);
    // The dictionary holds the lists by now; this gives up only the reader's own references.
    dropWorkingLists();
    return info;
}

// Each track counts its beats from 0 again, so the walk through the tempo map starts over. The
// tempo changes must have been read by then, which holds when the first track comes first.
void QVMidiFileFromQvdReader::startTrack(int track)
{
    _trackIndex = track;
    _secondsPerBeat = 0.5;
    _lastTempoBeat = 0;
    _lastTempoSecond = 0;
    _nextTempoIndex = 0;
    const int changes = _tempoChanges->getCount();
    // The first tempo applies from beat 0 even if its event comes later, as in tempoSegmentsOf.
    // The division is sound because midiFileReaderDidReadMetaTempo stores only tempos above zero.
    if (changes > 0)
        _secondsPerBeat = 60.0 / posValueAt(_tempoChanges, 0)->value;
    if (changes > 1) {
        // Index 1 is the next change to reach; 0 means that none is left.
        _nextTempoIndex = 1;
        _nextTempoBeat = posValueAt(_tempoChanges, 1)->position;
    }
}

// Keeps its place between calls, so beats must not decrease within a track; startTrack resets it.
// With 120 from beat 0 and 60 from beat 8, beat 10 first crosses the change, setting the last
// second to 8 * 0.5 = 4, then gives (10 - 8) * 1 + 4 = 6 seconds. The loop can cross several
// changes in one call.
double QVMidiFileFromQvdReader::secondsForBeat(double beat)
{
    while (_nextTempoIndex > 0 && beat >= _nextTempoBeat) {
        _lastTempoSecond += (_nextTempoBeat - _lastTempoBeat) * _secondsPerBeat;
        _lastTempoBeat = _nextTempoBeat;
        _secondsPerBeat = 60.0 / posValueAt(_tempoChanges, _nextTempoIndex)->value;
        if (++_nextTempoIndex < _tempoChanges->getCount()) {
            _nextTempoBeat = posValueAt(_tempoChanges, _nextTempoIndex)->position;
        } else {
            _nextTempoIndex = 0;
        }
    }
    return (beat - _lastTempoBeat) * _secondsPerBeat + _lastTempoSecond;
}

void QVMidiFileFromQvdReader::midiFileReaderDidReadMidiEvent(KTMidiFileReader* reader, uint8_t status, uint8_t data1,
    uint8_t data2)
{
    const double beat = beatOf(reader);
    const int track = reader->getCurrentTrackIndex();
    if (track != _trackIndex)
        startTrack(track);
    // Tracks 1 to 3 fill _notes[0] to _notes[2]; events on others are ignored.
    if (track < 1 || track > 3)
        return;
    const double seconds = secondsForBeat(beat);
    // Status 0x93 splits into kind 0x90, a note-on, and channel 3.
    const int kind = status & 0xF0;
    if (kind != 0x80 && kind != 0x90)
        return;
    const int channel = status & 0x0F;
    const int note = data1 & 0x7F;
    KTList* list = _notes[track - 1];
    // Searches backwards for the latest note of this channel and pitch and ends it if it still
    // sounds. A repeated note-on ends it too: struck at beat 1 and again at 3, the first lasts 2
    // beats. This must come before the new note is added, or the search would find that one.
    for (int i = list->getCount() - 1; i >= 0; --i) {
        auto* raw = static_cast<QVRawNote*>(list->getObjectAtIndex(i));
        if (raw->channel != channel || raw->noteNumber != note)
            continue;
        if (raw->beatDuration < 0) {
            raw->beatDuration = beat - raw->beatStart;
            raw->secondDuration = seconds - raw->secondStart;
        }
        break;
    }
    // A note-on with velocity 0 is a note-off by MIDI convention, so it starts nothing.
    if (kind == 0x90 && data2 > 0)
        list->addObject(QVRawNote::createWith(beat, seconds, note, channel));
}

void QVMidiFileFromQvdReader::midiFileReaderDidReadTimeSignatur(KTMidiFileReader* reader, int numerator, int denominator, int,
    int)
{
    if (reader->getCurrentTrackIndex() != 0)
        return;
    _timeSignatures->addObject(TZPosValue2::createWith(beatOf(reader), numerator + 0.1, denominator + 0.1));
}

void QVMidiFileFromQvdReader::midiFileReaderDidReadMetaTempo(KTMidiFileReader* reader, int microsecondsPerQuarterNote)
{
    if (reader->getCurrentTrackIndex() != 0 || microsecondsPerQuarterNote <= 0)
        return;
    _tempoChanges->addObject(TZPosValue::createWith(beatOf(reader), 60000000.0 / microsecondsPerQuarterNote));
}

void QVMidiFileFromQvdReader::midiFileReaderDidReadKeySignature(KTMidiFileReader* reader, int sharps, bool)
{
    // The last key signature of the first track wins; flats are negative, and major or minor is
    // not kept.
    if (reader->getCurrentTrackIndex() == 0)
        _keySignature = sharps;
}

//==============================================================================
// Conversions

bool QVMidiFileFromQvdReader::hasNotes(KTDictionary* info)
{
    auto* flag = info ? dynamic_cast<KTNumber*>(info->getObjectForKey(hasNotesKey())) : nullptr;
    return flag && flag->getBoolValue();
}

double QVMidiFileFromQvdReader::getSoundFileTimeOffsetToBeatOrigin(KTDictionary* info)
{
    return hasNotes(info) ? timeOffsetOf(info, true) : 0;
}

// Without notes or tempo changes the seconds come back unchanged, as if one beat took one second.
// With an offset of 1, 120 from beat 0 and 60 from beat 8, 7 seconds become 6 after the offset,
// fall into the segment starting at 4 seconds and give 8 + (6 - 4) / 1 = 10 beats.
double QVMidiFileFromQvdReader::getBeatsForSeconds(double seconds, KTDictionary* info, bool useTimeOffset)
{
    KTList* changes = tempoChangesOf(info);
    if (!hasNotes(info) || !changes || changes->getCount() == 0)
        return seconds;
    // Times before the beat origin all map to beat 0.
    const double s = std::max(seconds - timeOffsetOf(info, useTimeOffset), 0.0);
    std::vector<TempoSegment> segments = tempoSegmentsOf(changes);
    size_t i = 0;
    while (i + 1 < segments.size() && segments[i + 1].second <= s)
        ++i;
    return segments[i].beat + (s - segments[i].second) / segments[i].secondsPerBeat;
}

// The way back from getBeatsForSeconds: in its example, beat 10 gives 1 + 4 + (10 - 8) * 1 = 7
// seconds.
double QVMidiFileFromQvdReader::getSecondsForBeats(double beats, KTDictionary* info, bool useTimeOffset)
{
    KTList* changes = tempoChangesOf(info);
    if (!hasNotes(info) || !changes || changes->getCount() == 0)
        return beats;
    std::vector<TempoSegment> segments = tempoSegmentsOf(changes);
    size_t i = 0;
    while (i + 1 < segments.size() && segments[i + 1].beat <= beats)
        ++i;
    const double seconds = timeOffsetOf(info, useTimeOffset) + segments[i].second + (beats - segments[i].beat) * segments[i].secondsPerBeat;
    // Negative beats are carried on at the first tempo, but not to before the start of the sound
    // file.
    return std::max(seconds, 0.0);
}

double QVMidiFileFromQvdReader::getTempoAtBeat(double beat, KTDictionary* info)
{
    KTList* changes = tempoChangesOf(info);
    if (!hasNotes(info) || !changes || changes->getCount() == 0)
        return 120;
    int i = 0;
    // A change counts from its own beat on. A beat before the first change gets the first tempo.
    while (i + 1 < changes->getCount() && posValueAt(changes, i + 1)->position <= beat)
        ++i;
    return posValueAt(changes, i)->value;
}

void QVMidiFileFromQvdReader::getBeatRangeForTimeRange(float location, float length, KTDictionary* info, bool useTimeOffset,
    float* beatLocation, float* beatLength)
{
    if (!hasNotes(info) || location < 0) {
        *beatLocation = -1;
        *beatLength = 0;
        return;
    }
    // Both ends are converted, since the tempo may change in between. With 120 up to beat 8, 60
    // after it and no offset, location 3 and length 2 run from beat 6 to beat 9, a length of 3.
    const double start = getBeatsForSeconds(location, info, useTimeOffset);
    *beatLocation = float(start);
    *beatLength = float(getBeatsForSeconds(double(location) + length, info, useTimeOffset) - start);
}

// Describes the melody by two letters for each note after the first: pitch up, equal or down (U,
// E, D), then longer, equal or shorter than the note before (L, E, S). Pitches 60, 62, 62 starting
// at 0, 1 and 1.5 seconds, the last lasting 0.5, give "USEE". No notes give null, a single note an
// empty string.
KTString* QVMidiFileFromQvdReader::getSearchRepresentationForFilePath(KTFilePath* soundFile)
{
    KTDictionary* info = si()->getNotesInfoForSoundFilePath(nullptr, soundFile);
    auto* notes = hasNotes(info) ? dynamic_cast<KTList*>(info->getObjectForKey(notesKey())) : nullptr;
    if (!notes)
        return nullptr;
    std::string text;
    const int count = notes->getCount();
    auto noteAt = [notes](int i) { return static_cast<QVRawNote*>(notes->getObjectAtIndex(i)); };
    for (int i = 1; i < count; ++i) {
        QVRawNote* p = noteAt(i - 1);
        QVRawNote* n = noteAt(i);
        text += n->noteNumber > p->noteNumber ? 'U' : (n->noteNumber == p->noteNumber ? 'E' : 'D');
        // A note's length is taken as the distance to the next start, so gaps between notes do not
        // matter; the last note has only its own duration.
        const double d = i + 1 < count ? noteAt(i + 1)->track2SecondStart - n->track2SecondStart : n->track2SecondDuration;
        // The previous note's length over this one's: 1 / 0.5 = 2 is above 1.3 and means shorter.
        // Ratios from 0.7 to 1.3 count as equal, which absorbs uneven timing.
        const double r = (n->track2SecondStart - p->track2SecondStart) / d;
        text += r < 0.7 ? 'L' : (r > 1.3 ? 'S' : 'E');
    }
    return KTString::createWithCString(text.c_str());
}
