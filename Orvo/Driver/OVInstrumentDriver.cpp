// OVInstrumentDriver: programs, the live chain and offline performances.
#include "Orvo/Driver/OVInstrumentDriver.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Midi/KTMidiAudioEventMapper.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/MidiFiles/KTMidiFile.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/OVSentences.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVProgram.h"
#include "Orvo/Soundbanks/OVSoundbank.h"
#include "Platform/Files/PlatformSafeFileWriter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

KT_IMPLEMENT_CLASS(OVInstrumentDriver, KTObject)

namespace {

// How long a start waits for the sources of a MIDI system that has not
// listed them yet (a sound server stalled while it opened).
constexpr double kMidiSourcesWaitSeconds = 10.0;

// The driver's sentences are made of names as the system gives them (UTF-8):
// printf-style text read back as system text, so a path keeps every letter.
std::string systemText(KTString* text) { return KTSystemTextForString(text); }

std::string pathText(KTFilePath* path)
{
    KTString* text = path ? path->getPosixPath() : nullptr;
    return text ? systemText(text) : "(no file)";
}

[[gnu::format(printf, 1, 2)]] KTString* driverSentence(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = OVTextWithFormatArguments(format, arguments);
    va_end(arguments);
    return KTStringForSystemText(text);
}

// A reason given as a sentence of its own, as the end of the caller's: "The
// file is too short." reads "the file is too short.", with one full stop (a
// word in capitals, such as MIDI, stays).
std::string clauseOf(KTString* reason, const char* otherwise)
{
    const std::string clause = OVClauseOfSentence(reason && reason->getLength() > 0 ? systemText(reason) : otherwise);
    return clause + '.';
}

// Why a sound file could not be written, without the writer's "Cannot
// write <file>: " before it (the driver's sentence names the file itself).
KTString* writeFailureReason(KTException* failure)
{
    KTString* reason = failure ? failure->getReason() : nullptr;
    const std::string text = reason ? systemText(reason) : std::string();
    const size_t colon = text.rfind(": ");
    if (text.rfind("Cannot write ", 0) != 0 || colon == std::string::npos)
        return reason;
    return KTStringForSystemText(text.substr(colon + 2));
}

void setError(KTString** error, KTString* text)
{
    if (error)
        *error = text;
}

// The first reading of a performance: the header, the tempo map and what
// holds channel messages, without keeping the messages.
class PerformanceSurvey : public KTMidiFileReaderDelegate {
public:
    struct Tempo {
        int64_t ticks;
        double secondsPerQuarter;
        double seconds; // the time the change comes at, once the map is made
    };

    void midiFileReaderDidReadHeader(KTMidiFileReader*, int format, int, int division) override
    {
        this->format = format;
        this->division = division;
    }
    void midiFileReaderDidReadMidiEvent(KTMidiFileReader* reader, uint8_t, uint8_t, uint8_t) override
    {
        ++messageCount;
        // Tracks are read one after the other: a track already listed is the last one.
        const int track = reader->getCurrentTrackIndex();
        if (tracks.empty() || tracks.back() != track)
            tracks.push_back(track);
    }
    void midiFileReaderDidReadMetaTempo(KTMidiFileReader* reader, int microsecondsPerQuarterNote) override
    {
        if (microsecondsPerQuarterNote > 0 && tempos.size() <= mostEvents)
            tempos.push_back({reader->getCurrentPPQN(), microsecondsPerQuarterNote / 1e6, 0.0});
    }

    // Orders the tempo changes and gives each the time it comes at (120 beats
    // a minute before the first change).
    void makeTempoMap()
    {
        std::stable_sort(tempos.begin(), tempos.end(), [](const Tempo& a, const Tempo& b) { return a.ticks < b.ticks; });
        double seconds = 0.0, perQuarter = 0.5;
        int64_t at = 0;
        for (Tempo& tempo : tempos) {
            seconds += double(tempo.ticks - at) / division * perQuarter;
            tempo.seconds = seconds;
            at = tempo.ticks;
            perQuarter = tempo.secondsPerQuarter;
        }
    }
    // The seconds of a tick from the tempo map.
    double secondsOfTicks(int64_t ticks) const
    {
        const auto after = std::upper_bound(tempos.begin(), tempos.end(), ticks,
            [](int64_t value, const Tempo& tempo) { return value < tempo.ticks; });
        if (after == tempos.begin())
            return double(ticks) / division * 0.5;
        const Tempo& last = *(after - 1);
        return last.seconds + double(ticks - last.ticks) / division * last.secondsPerQuarter;
    }

    int format = 0;
    int division = 0;
    int64_t messageCount = 0;
    // Tempo changes beyond this many are not kept: the file is refused.
    size_t mostEvents = OVInstrumentDriver::kMostPerformanceEvents;
    std::vector<int> tracks; // those that hold channel messages
    std::vector<Tempo> tempos;
};

// The second reading: the channel messages that are played, each at its time,
// in a compact form; reading stops once more than the bound would be kept.
class PerformanceCollector : public KTMidiFileReaderDelegate {
public:
    PerformanceCollector(const PerformanceSurvey& survey, double playedSeconds, std::vector<OVPerformanceEvent>* events)
        : _survey(survey), _playedSeconds(playedSeconds), _events(events), _mostEvents(survey.mostEvents)
    {
    }
    void midiFileReaderDidReadMidiEvent(KTMidiFileReader* reader, uint8_t status, uint8_t data1, uint8_t data2) override
    {
        const uint8_t kind = status & 0xF0;
        const int length = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
        const OVPerformanceEvent event{_survey.secondsOfTicks(reader->getCurrentPPQN()), {status, data1, data2}, length};
        // Past the seconds played, one message is kept, which carries the
        // performance's length to the render; the others are never heard.
        if (_playedSeconds > 0.0 && event.seconds >= _playedSeconds) {
            if (!_keptOneAfter) {
                _events->push_back(event);
                _keptOneAfter = true;
            }
            return;
        }
        if (_events->size() >= _mostEvents) {
            tooMany = true;
            KTException::raiseFormat(KTSTR("OVPerformanceTooLargeException"), "more messages than a performance holds");
        }
        _events->push_back(event);
    }

    bool tooMany = false;

private:
    const PerformanceSurvey& _survey;
    double _playedSeconds;
    std::vector<OVPerformanceEvent>* _events;
    size_t _mostEvents;
    bool _keptOneAfter = false;
};

// The files under the folder with the extension, depth first in name order.
void collectFiles(KTFilePath* folder, const char* extension, std::vector<KTRef<KTFilePath>>* found)
{
    KTList* content = folder ? folder->getDirectoryContent() : nullptr;
    std::vector<KTFilePath*> entries;
    for (int i = 0; content && i < content->getCount(); ++i)
        if (KTFilePath* entry = KTCast<KTFilePath>(content->getObjectAtIndex(i)))
            entries.push_back(entry);
    std::sort(entries.begin(), entries.end(), [](KTFilePath* a, KTFilePath* b) {
        return pathText(a) < pathText(b);
    });
    for (KTFilePath* entry : entries) {
        if (entry->isDirectory()) {
            collectFiles(entry, extension, found);
            continue;
        }
        KTString* own = entry->getFileExtension();
        if (own && std::string(own->getCString()) == extension)
            found->push_back(KTRef<KTFilePath>::retain(entry));
    }
}

// "key 60", "keys 48 and 50", "keys 48, 50 and 52".
std::string keysText(const std::vector<int>& keys)
{
    std::string text = keys.size() == 1 ? "key " : "keys ";
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0)
            text += i + 1 == keys.size() ? " and " : ", ";
        text += std::to_string(keys[i]);
    }
    return text;
}

// A phrase of the current program with the keys that play it.
struct PhraseKeys {
    OVKeyMapping* mapping;
    std::vector<int> keys;
};

std::vector<PhraseKeys> phrasesOf(OVProgram* program)
{
    std::vector<PhraseKeys> phrases;
    for (int key = 0; program && key < OVProgram::kKeyCount; ++key) {
        OVKeyMapping* mapping = program->getMappingForKey(uint8_t(key));
        if (!mapping || !mapping->getArrangement())
            continue;
        auto found = std::find_if(phrases.begin(), phrases.end(), [&](const PhraseKeys& each) { return each.mapping == mapping; });
        if (found == phrases.end())
            phrases.push_back({mapping, {key}});
        else
            found->keys.push_back(key);
    }
    return phrases;
}

// The wave segments of every melody of the phrase, those whose recording was
// not found among them (their melody may have no note left).
std::vector<QVWaveSegment*> segmentsOf(QVArrangement* phrase)
{
    std::vector<QVWaveSegment*> segments;
    KTList* melodies = phrase ? phrase->getMelodies() : nullptr;
    for (int m = 0; melodies && m < melodies->getCount(); ++m) {
        KTList* list = static_cast<QVMelody*>(melodies->getObjectAtIndex(m))->getWaveSegments();
        for (int i = 0; list && i < list->getCount(); ++i) {
            auto* segment = static_cast<QVWaveSegment*>(list->getObjectAtIndex(i));
            if (std::find(segments.begin(), segments.end(), segment) == segments.end())
                segments.push_back(segment);
        }
    }
    return segments;
}

// The phrase's title, else the name of its recording.
std::string phraseTitle(OVKeyMapping* mapping, KTString* recordingPath)
{
    if (KTString* title = mapping->getTitle(); title && title->getLength() > 0)
        return systemText(title);
    if (recordingPath) {
        std::string name = std::filesystem::path(systemText(recordingPath)).stem().string();
        if (!name.empty())
            return name;
    }
    return "without a title";
}

} // namespace

//==============================================================================
// Life cycle

void OVInstrumentDriver::initObject()
{
    KTObject::initObject();
    _instrument = KTNewObject<OVInstrument>();
    _instrument->init();
    _mapper = KTNewObject<KTMidiAudioEventMapper>();
    KTAudioProcessor::connectProcessors(_instrument, _mapper);
    _demoSoundbanks = KTNewObject<KTList>();
    _soundbankProblems = KTNewObject<KTList>();
}

void OVInstrumentDriver::releaseObjects()
{
    stop();
    if (_mapper)
        _mapper->disconnect();
    KTReleaseAndClear(_mapper);
    KTReleaseAndClear(_instrument);
    KTReleaseAndClear(_demoSoundbanks);
    KTReleaseAndClear(_soundbankProblems);
    KTReleaseAndClear(_missingRecordings);
    KTReleaseAndClear(_programFolder);
    KTReleaseAndClear(_midiProblem);
    KTReleaseAndClear(_renderNotice);
    KTObject::releaseObjects();
}

//==============================================================================
// Programs

void OVInstrumentDriver::setProgram(OVProgram* program)
{
    _instrument->setCurrentProgram(program);
}

bool OVInstrumentDriver::loadProgramFile(KTFilePath* path, KTString** error)
{
    KTString* reason = nullptr;
    KTList* missing = nullptr;
    // A recording that cannot be found leaves its phrase silent, which
    // getSilentPhrases tells, instead of failing the whole program: nobody
    // is there to be asked.
    OVProgramFileStatus status = _instrument->loadProgramFile(path, true, &reason, &missing);
    // Of two banks of one identifier, the one that holds what the program
    // names plays: read again with it.
    if (status == OVProgramFileLoaded && chooseAmongBanksOfOneIdentifier(missing)) {
        missing = nullptr;
        status = _instrument->loadProgramFile(path, true, &reason, &missing);
    }
    tellBanksOfOneIdentifier();
    if (status == OVProgramFileLoaded) {
        KTAssign(_missingRecordings, missing);
        KTFilePath* folder = path ? path->getDirectory() : nullptr;
        KTAssign(_programFolder, folder ? folder->getPosixPath() : nullptr);
        return true;
    }
    setError(error, KTStringForSystemText(OVProgramFileSentence(status, pathText(path), reason ? systemText(reason) : "")));
    return false;
}

int OVInstrumentDriver::registerDemoSoundbanks(KTFilePath* folder)
{
    std::vector<KTRef<KTFilePath>> banks;
    collectFiles(folder, "zephra", &banks);
    int registered = 0;
    QVSourceWavePool* pool = QVSourceWavePool::si();
    for (const KTRef<KTFilePath>& path : banks) {
        // Made here rather than by createWithFilePath, whose alert would
        // stop a program without a window: what is wrong is told as a sentence.
        KTRef<OVSoundbank> made = KTRef<OVSoundbank>::adopt(KTNewObject<OVSoundbank>());
        OVSoundbank* bank = made.get();
        bank->setSourceFilePath(path.get());
        const bool loaded = bank->isLoaded();
        if (KTString* problem = bank->getProblem())
            _soundbankProblems->addObject(KTStringForSystemText(OVSoundbankProblemSentence(pathText(path.get()), systemText(problem))));
        if (!loaded || !bank->getIdentifier())
            continue;
        _demoSoundbanks->addObject(bank);
        // A bank of the user's registry under the same identifier keeps it.
        if (!pool->getFileArchiveRegisteredUnderIdentifier(bank->getIdentifier()))
            pool->registerFileArchiveWithIdentifier(bank->getFileArchive(), bank->getIdentifier());
        ++registered;
    }
    return registered;
}

bool OVInstrumentDriver::loadDemoProgram(KTFilePath* folder, KTString** error)
{
    const int registered = registerDemoSoundbanks(folder);
    if (registered == 0) {
        setError(error, driverSentence("No demo sound bank can be opened in %s.", pathText(folder).c_str()));
        return false;
    }
    // The demo program file holds its phrases with their notes and wave
    // segments; their recordings are read from the banks registered above.
    KTFilePath* programPath = folder->getSubpath(KTSTR("Programs"))->getSubpath(KTSTR("Demo.zphd"));
    if (!loadProgramFile(programPath, error))
        return false;
    // Phrases whose recordings cannot be found still count: getSilentPhrases
    // names them.
    const size_t mapped = phrasesOf(_instrument->getCurrentProgram()).size();
    if (mapped == 0) {
        setError(error, driverSentence("The demo program %s names no phrase of the demo sound banks.", pathText(programPath).c_str()));
        return false;
    }
    return true;
}

// The demo banks under the identifier, in name order.
std::vector<OVSoundbank*> OVInstrumentDriver::getDemoSoundbanksWithIdentifier(KTString* identifier) const
{
    std::vector<OVSoundbank*> banks;
    for (int i = 0; identifier && i < _demoSoundbanks->getCount(); ++i) {
        auto* bank = static_cast<OVSoundbank*>(_demoSoundbanks->getObjectAtIndex(i));
        if (bank->getIdentifier() && bank->getIdentifier()->isEqualTo(identifier))
            banks.push_back(bank);
    }
    return banks;
}

bool OVInstrumentDriver::chooseAmongBanksOfOneIdentifier(KTList* missing)
{
    QVSourceWavePool* pool = QVSourceWavePool::si();
    bool changed = false;
    for (int i = 0; missing && i < missing->getCount(); ++i) {
        auto* record = KTCast<KTDictionary>(missing->getObjectAtIndex(i));
        KTString* identifier = record ? KTCast<KTString>(record->getObjectForKey(KTSTR("identifier"))) : nullptr;
        const std::vector<OVSoundbank*> banks = getDemoSoundbanksWithIdentifier(identifier);
        KTFileArchive* registered = identifier ? pool->getFileArchiveRegisteredUnderIdentifier(identifier) : nullptr;
        const bool registeredIsDemo = std::any_of(banks.begin(), banks.end(), [&](OVSoundbank* bank) {
            return bank->getFileArchive() == registered;
        });
        if (banks.size() < 2 || !registeredIsDemo)
            continue;
        // How many of the recordings asked under the identifier a bank holds.
        auto held = [&](OVSoundbank* bank) {
            int count = 0;
            for (int j = 0; j < missing->getCount(); ++j) {
                auto* each = KTCast<KTDictionary>(missing->getObjectAtIndex(j));
                KTString* ofBank = each ? KTCast<KTString>(each->getObjectForKey(KTSTR("identifier"))) : nullptr;
                KTString* posixPath = each ? KTCast<KTString>(each->getObjectForKey(KTSTR("path"))) : nullptr;
                if (!ofBank || !posixPath || !ofBank->isEqualTo(identifier))
                    continue;
                KTFilePath* file = bank->getFileArchive() ? bank->getFileArchive()->getFilePathWithPosixPath(posixPath) : nullptr;
                count += file && file->isFile();
            }
            return count;
        };
        OVSoundbank* best = nullptr;
        int bestHeld = 0;
        for (OVSoundbank* bank : banks)
            if (const int count = held(bank); count > bestHeld) {
                best = bank;
                bestHeld = count;
            }
        if (!best || best->getFileArchive() == registered)
            continue;
        pool->registerFileArchiveWithIdentifier(best->getFileArchive(), identifier);
        _chosenForHolding.push_back(best);
        changed = true;
    }
    return changed;
}

void OVInstrumentDriver::tellBanksOfOneIdentifier()
{
    QVSourceWavePool* pool = QVSourceWavePool::si();
    std::vector<std::string> told;
    for (int i = 0; i < _demoSoundbanks->getCount(); ++i) {
        KTString* identifier = static_cast<OVSoundbank*>(_demoSoundbanks->getObjectAtIndex(i))->getIdentifier();
        const std::vector<OVSoundbank*> banks = getDemoSoundbanksWithIdentifier(identifier);
        const std::string name = systemText(identifier);
        if (banks.size() < 2 || std::find(told.begin(), told.end(), name) != told.end()
            || std::find(_toldIdentifiers.begin(), _toldIdentifiers.end(), name) != _toldIdentifiers.end())
            continue;
        told.push_back(name);
        KTFileArchive* registered = pool->getFileArchiveRegisteredUnderIdentifier(identifier);
        const auto playing = std::find_if(banks.begin(), banks.end(), [&](OVSoundbank* bank) { return bank->getFileArchive() == registered; });
        std::string all;
        for (size_t b = 0; b < banks.size(); ++b)
            all += (b == 0 ? "" : b + 1 == banks.size() ? " and " : ", ") + systemText(banks[b]->getSourceFilePosixPath());
        std::string which;
        if (playing == banks.end())
            which = "neither plays: a bank of the user's with that identifier does";
        else if (std::find(_chosenForHolding.begin(), _chosenForHolding.end(), *playing) != _chosenForHolding.end())
            which = systemText((*playing)->getSourceFilePosixPath()) + " plays, as it holds the recordings the program names";
        else
            which = systemText((*playing)->getSourceFilePosixPath()) + " plays, the first by name";
        _soundbankProblems->addObject(driverSentence("The sound banks %s have the one identifier %s: %s.", all.c_str(),
            name.c_str(), which.c_str()));
    }
    _toldIdentifiers.insert(_toldIdentifiers.end(), told.begin(), told.end());
}

KTString* OVInstrumentDriver::describeSoundbank(KTString* identifier)
{
    if (!identifier)
        return KTSTR("(no sound bank)");
    for (int i = 0; i < _demoSoundbanks->getCount(); ++i) {
        auto* bank = static_cast<OVSoundbank*>(_demoSoundbanks->getObjectAtIndex(i));
        if (bank->getIdentifier() && bank->getIdentifier()->isEqualTo(identifier) && bank->getSourceFilePosixPath())
            return bank->getSourceFilePosixPath();
    }
    KTFileArchive* archive = QVSourceWavePool::si()->getFileArchiveRegisteredUnderIdentifier(identifier);
    KTFilePath* file = archive ? archive->getSourceFilePath() : nullptr;
    return file && file->getPosixPath() ? file->getPosixPath() : identifier;
}

KTString* OVInstrumentDriver::describeMissingRecording(KTString* identifier, KTString* posixPath)
{
    const std::string recordingText = posixPath ? systemText(posixPath) : "(no name)";
    const char* recording = recordingText.c_str();
    const std::string bankText = systemText(describeSoundbank(identifier));
    const char* bank = bankText.c_str();
    KTFileArchive* archive = identifier ? QVSourceWavePool::si()->getFileArchiveRegisteredUnderIdentifier(identifier) : nullptr;
    if (!identifier) {
        // Where it was looked for: where the program names it, and beside
        // the program, where a recording moved or copied along with it lies.
        if (_programFolder)
            return driverSentence("its recording %s is not there, nor beside the program in %s",
                recording, systemText(_programFolder).c_str());
        return driverSentence("its recording %s is outside every sound bank and cannot be found", recording);
    }
    if (!archive)
        return driverSentence("its sound bank %s is not open", bank);
    KTFilePath* file = posixPath ? archive->getFilePathWithPosixPath(posixPath) : nullptr;
    if (!file || !file->isFile())
        return driverSentence("the sound bank %s holds no recording %s", bank, recording);
    KTFilePath* analysis = archive->getFilePathWithPosixPath(KTString::createWithFormat("%@.qvd", posixPath));
    if (!analysis || !analysis->isFile())
        return driverSentence("the sound bank %s holds no analysis (%s.qvd) of its recording", bank, recording);
    // The recording itself: a sound file with sound in it?
    KTRef<KTSoundFile> made = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
    if (KTException* failure = KTCatchException([&] { made->initWithContentsOfFile(file); })) {
        // A sound file of a form the reader does not read is not damaged.
        KTString* name = failure->getName();
        if (name && name->isEqualTo(KTSTR("KTSoundFileFormatNotSupportedException"))) {
            const std::string reason = failure->getReason() ? systemText(failure->getReason()) : std::string();
            const size_t colon = reason.rfind(": ");
            const std::string why = colon == std::string::npos ? "a form that is not read" : reason.substr(colon + 2);
            return driverSentence("the recording %s in the sound bank %s is a sound file of a form that is not supported (%s)",
                recording, bank, why.c_str());
        }
        return driverSentence("the recording %s in the sound bank %s is damaged: it is no readable sound file", recording, bank);
    }
    KTSoundFile* sound = made.get();
    const int64_t frames = sound->getSampleCount();
    sound->close();
    if (frames <= 0)
        return driverSentence("the recording %s in the sound bank %s holds no sound (0 frames)", recording, bank);
    return driverSentence("the recording %s or its analysis in the sound bank %s is damaged", recording, bank);
}

KTList* OVInstrumentDriver::getSilentPhrases()
{
    KTList* sentences = KTNewObject<KTList>();
    sentences->autorelease();
    const std::vector<PhraseKeys> phrases = phrasesOf(_instrument->getCurrentProgram());
    // One sentence for a phrase and its fault, however many keys play it.
    struct Silent {
        std::string title;
        std::string why;
        std::vector<int> keys;
    };
    std::vector<Silent> silent;
    std::vector<OVKeyMapping*> told;
    for (int i = 0; _missingRecordings && i < _missingRecordings->getCount(); ++i) {
        auto* record = static_cast<KTDictionary*>(_missingRecordings->getObjectAtIndex(i));
        KTString* path = KTCast<KTString>(record->getObjectForKey(KTSTR("path")));
        KTString* identifier = KTCast<KTString>(record->getObjectForKey(KTSTR("identifier")));
        KTObject* melody = record->getObjectForKey(KTSTR("melody"));
        const auto phrase = std::find_if(phrases.begin(), phrases.end(), [&](const PhraseKeys& each) {
            KTList* melodies = each.mapping->getArrangement()->getMelodies();
            return melody && melodies && melodies->containsObjectIdenticalTo(melody);
        });
        const std::string why = systemText(describeMissingRecording(identifier, path));
        if (phrase == phrases.end()) {
            silent.push_back({"", why, {}});
            continue;
        }
        if (std::find(told.begin(), told.end(), phrase->mapping) != told.end())
            continue;
        told.push_back(phrase->mapping);
        const std::string title = phraseTitle(phrase->mapping, path);
        auto same = std::find_if(silent.begin(), silent.end(), [&](const Silent& each) { return each.title == title && each.why == why; });
        if (same == silent.end())
            silent.push_back({title, why, phrase->keys});
        else
            same->keys.insert(same->keys.end(), phrase->keys.begin(), phrase->keys.end());
    }
    for (Silent& each : silent) {
        std::sort(each.keys.begin(), each.keys.end());
        if (each.keys.empty())
            sentences->addObject(driverSentence("A phrase of the program cannot play: %s.", each.why.c_str()));
        else
            sentences->addObject(driverSentence("The phrase \"%s\" (%s) cannot play: %s.", each.title.c_str(),
                keysText(each.keys).c_str(), each.why.c_str()));
    }
    return sentences;
}

OVInstrumentDriver::ReadFailureCounts OVInstrumentDriver::getReadFailureCounts()
{
    ReadFailureCounts counts;
    for (const PhraseKeys& phrase : phrasesOf(_instrument->getCurrentProgram()))
        for (QVWaveSegment* segment : segmentsOf(phrase.mapping->getArrangement()))
            if (KTSoundFile* sound = segment->getSourceWave() ? segment->getSourceWave()->getSoundFile() : nullptr)
                counts.emplace_back(sound, sound->getReadFailureCount());
    return counts;
}

KTString* OVInstrumentDriver::describeReadFailures(const ReadFailureCounts& before)
{
    // A recording the counts do not know (opened since) had none before.
    auto failedSince = [&](const KTSoundFile* sound) {
        const auto known = std::find_if(before.begin(), before.end(), [&](const auto& each) { return each.first == sound; });
        return sound->getReadFailureCount() > (known == before.end() ? 0 : known->second);
    };
    std::string text;
    for (const PhraseKeys& phrase : phrasesOf(_instrument->getCurrentProgram())) {
        for (QVWaveSegment* segment : segmentsOf(phrase.mapping->getArrangement())) {
            QVSourceWave* wave = segment->getSourceWave();
            KTSoundFile* sound = wave ? wave->getSoundFile() : nullptr;
            if (!sound || !failedSince(sound))
                continue;
            KTString* path = wave->getSoundFilePosixPath();
            if (!text.empty())
                text += " ";
            text += systemText(driverSentence("The recording %s of the sound bank %s could not be read while the phrase \"%s\" (%s) played: the bank is damaged or was changed, and the phrase is silent where its recording failed.",
                path ? systemText(path).c_str() : "(no name)", systemText(describeSoundbank(wave->getSoundFileArchiveIdentifier())).c_str(),
                phraseTitle(phrase.mapping, path).c_str(), keysText(phrase.keys).c_str()));
            break;
        }
    }
    return text.empty() ? nullptr : KTStringForSystemText(text);
}

//==============================================================================
// Playing live

void OVInstrumentDriver::connect(KTAudioDevice* device, int32_t channelFormat)
{
    KTAssign(_device, device);
    _instrument->setInputChannelFormat(KTAudioChannelFormatNone);
    _instrument->setOutputChannelFormat(channelFormat);
    _mapper->setInputChannelFormat(channelFormat);
    _mapper->setOutputChannelFormat(channelFormat);
    KTAudioProcessor::connectProcessors(_mapper, device);
}

bool OVInstrumentDriver::startWithDevice(KTAudioDevice* device)
{
    if (!device)
        return false;
    stop();
    connect(device, device->getOutputChannelCount() == 1 ? KTAudioChannelFormatMono : KTAudioChannelFormatStereo);
    // The first listing opens MIDI; without a MIDI system it raises, and the
    // instrument plays on without MIDI input.
    KTReleaseAndClear(_midiProblem);
    if (KTException* failure = KTCatchException([this] { _mapper->receiveOnAllMidiSources(); })) {
        std::string reason = failure->getReason() ? failure->getReason()->getCString() : "";
        if (reason.empty())
            reason = "No MIDI system can be opened.";
        else if (reason.back() != '.')
            reason += '.';
        KTAssign(_midiProblem, KTString::createWithFormat("The instrument plays without MIDI input: %s", reason.c_str()));
    }
    device->run();
    // A server that stalled while MIDI opened has not given its sources
    // yet: the start waits for them (a source there before the start is
    // heard from its first note), as long as a long stall lasts.
    if (!_midiProblem && device->isRunning())
        _mapper->waitForMidiSources(kMidiSourcesWaitSeconds);
    return device->isRunning();
}

void OVInstrumentDriver::stop()
{
    if (!_device)
        return;
    _device->stop();
    _mapper->stopReceiving();
    KTAudioProcessor::disconnectProcessors(_mapper, _device);
    KTReleaseAndClear(_device);
}

//==============================================================================
// Rendering offline

void OVInstrumentDriver::performUpkeep()
{
    KTList* mappings = _instrument->getCurrentProgram()->getKeyMappings();
    for (int i = 0; i < mappings->getCount(); ++i) {
        QVArrangement* phrase = static_cast<OVKeyMapping*>(mappings->getObjectAtIndex(i))->getArrangement();
        KTList* tracks = phrase ? phrase->getTracks() : nullptr;
        for (int t = 0; tracks && t < tracks->getCount(); ++t)
            if (QVHarmovaProcessor* processor = static_cast<QVTrack*>(tracks->getObjectAtIndex(t))->getProcessor())
                processor->performMainThreadUpkeep();
    }
}

bool OVInstrumentDriver::readPerformance(KTFilePath* path, std::vector<OVPerformanceEvent>* events, KTString** error,
    double playedSeconds, size_t mostEvents)
{
    events->clear();
    // The file is read twice: first for its tempo map, then for the messages
    // played, each placed in time as it is read; only those are kept.
    PerformanceSurvey survey;
    survey.mostEvents = mostEvents;
    // Each reading goes through the file a buffer at a time: memory follows
    // what is kept, not the size of the file.
    KTException* failure = KTCatchException([&] {
        KTRef<KTMidiFileReader> parser = KTRef<KTMidiFileReader>::adopt(KTNewObject<KTMidiFileReader>());
        parser->initWithFilePathAndDelegate(path, &survey);
        parser->parse();
    });
    if (failure) {
        setError(error, driverSentence("The MIDI file %s cannot be read: %s", pathText(path).c_str(),
                            clauseOf(failure->getReason(), "unknown fault").c_str()));
        return false;
    }
    // Bit 15 of the division counts time in SMPTE frames: its high byte is
    // then minus the frames a second.
    if (survey.division < 0) {
        setError(error, driverSentence("The MIDI file %s counts time in SMPTE frames (%d a second), which is not played: "
                                       "a performance counts ticks a quarter note.",
                            pathText(path).c_str(), -(survey.division >> 8)));
        return false;
    }
    if (survey.division == 0) {
        setError(error, driverSentence("The MIDI file %s is damaged: its header gives 0 ticks a quarter note, so its "
                                       "events have no time.",
                            pathText(path).c_str()));
        return false;
    }
    // Patterns of a format 2 file are independent songs, and which one is
    // meant nobody can tell: one of them alone plays as a format 0 file would.
    if (survey.format == 2 && survey.tracks.size() > 1) {
        setError(error, driverSentence("The MIDI file %s holds %d independent patterns (format 2), which are not played: "
                                       "a performance is one song, a file of format 0 or 1.",
                            pathText(path).c_str(), int(survey.tracks.size())));
        return false;
    }
    auto refuse = [&] {
        events->clear();
        events->shrink_to_fit();
        // Where --seconds already cut the performance, it is no advice.
        if (playedSeconds > 0.0) {
            char span[64];
            if (playedSeconds == 1.0)
                std::snprintf(span, sizeof span, "second");
            else
                std::snprintf(span, sizeof span, "%g seconds", playedSeconds);
            setError(error, driverSentence("The MIDI file %s holds more than %zu channel messages to play in its first "
                                           "%s, more than a performance may hold, so nothing was rendered.",
                                pathText(path).c_str(), mostEvents, span));
        } else {
            setError(error, driverSentence("The MIDI file %s holds more than %zu channel messages to play, more than "
                                           "a performance may hold, so nothing was rendered: --seconds renders its "
                                           "beginning.",
                                pathText(path).c_str(), mostEvents));
        }
        return false;
    };
    if (survey.tempos.size() > mostEvents) {
        setError(error, driverSentence("The MIDI file %s holds more than %zu tempo changes, more than a performance may "
                                       "hold, so nothing was rendered.",
                            pathText(path).c_str(), mostEvents));
        return false;
    }
    if (playedSeconds <= 0.0 && survey.messageCount > int64_t(mostEvents))
        return refuse();
    survey.makeTempoMap();
    if (playedSeconds <= 0.0)
        events->reserve(size_t(survey.messageCount));
    PerformanceCollector collector(survey, playedSeconds, events);
    failure = KTCatchException([&] {
        KTRef<KTMidiFileReader> parser = KTRef<KTMidiFileReader>::adopt(KTNewObject<KTMidiFileReader>());
        parser->initWithFilePathAndDelegate(path, &collector);
        parser->parse();
    });
    if (collector.tooMany)
        return refuse();
    if (failure) {
        events->clear();
        setError(error, driverSentence("The MIDI file %s cannot be read: %s", pathText(path).c_str(),
                            clauseOf(failure->getReason(), "unknown fault").c_str()));
        return false;
    }
    // Messages of one time keep the order of the file (track by track).
    std::stable_sort(events->begin(), events->end(),
        [](const OVPerformanceEvent& a, const OVPerformanceEvent& b) { return a.seconds < b.seconds; });
    return true;
}

int64_t OVInstrumentDriver::getRenderFrameCount(const std::vector<OVPerformanceEvent>& events, double tailSeconds) const
{
    double end = (events.empty() ? 0.0 : events.back().seconds) + std::max(0.0, tailSeconds);
    if (_maximumRenderSeconds > 0.0)
        end = std::min(end, _maximumRenderSeconds);
    // A file far beyond any limit still counts right.
    return int64_t(std::min(std::ceil(std::max(0.0, end) * kSampleRate - 1e-6), 1e18));
}

bool OVInstrumentDriver::checkRenderLength(const std::vector<OVPerformanceEvent>& events, KTFilePath* output,
    double tailSeconds, KTString** error) const
{
    const int64_t frames = getRenderFrameCount(events, tailSeconds);
    if (frames <= kMaximumRenderFrames)
        return true;
    setError(error, driverSentence("The render to %s would last %.1f hours, longer than the %.1f hours a WAVE file holds, so "
                                   "nothing was rendered: --seconds renders its beginning.",
                        pathText(output).c_str(), double(frames) / kSampleRate / 3600.0,
                        double(kMaximumRenderFrames) / kSampleRate / 3600.0));
    return false;
}

bool OVInstrumentDriver::renderEvents(const std::vector<OVPerformanceEvent>& events, KTFilePath* output,
    double tailSeconds, double* renderedSeconds, KTString** error)
{
    stop();
    if (renderedSeconds)
        *renderedSeconds = 0.0;
    // Refused before the file is begun: nothing is written.
    if (!checkRenderLength(events, output, tailSeconds, error))
        return false;
    // What this render's reads add to each recording's failures fails it.
    const ReadFailureCounts failuresBefore = getReadFailureCounts();
    _renderStopped = false;
    const auto isStopAsked = [this] { return _renderStopFlag && _renderStopFlag->load(std::memory_order_relaxed); };
    // The file is begun only once its first frames are rendered: a stop asked
    // for before then writes nothing, and a file it was to replace stays as it
    // was.
    KTRef<KTSoundFile> file;
    bool isFileRefused = false;
    const auto beginFile = [&] {
        file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        isFileRefused = KTCatchException([&] {
            file->initForWritingAtPathWithFormat(output, KTSoundFileFormatWAVE, KTAudioChannelFormatStereo, kSampleRate,
                KTAudioSampleFormatInt16LE, 0, nullptr);
        }) != nullptr;
        return !isFileRefused;
    };
    if (isStopAsked()) {
        _renderStopped = true;
        return true;
    }
    KTRef<KTAudioNullDevice> device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
    device->setSampleRate(kSampleRate);
    device->setBufferSize(kBufferFrames);
    device->loadDriver();
    connect(device.get(), KTAudioChannelFormatStereo);
    // The first slice's events reach the instrument through a list of its own;
    // the mapper hands it one for every later slice.
    KTRef<KTList> firstSlice = KTRef<KTList>::adopt(KTNewObject<KTList>());
    _instrument->setEventsForNextProcessingSlice(firstSlice.get());
    device->run();

    // The file gets the frames asked for, the last buffer only in part.
    const int64_t frames = getRenderFrameCount(events, tailSeconds);
    const double bufferSeconds = kBufferFrames / kSampleRate;
    const int64_t buffers = (frames + kBufferFrames - 1) / kBufferFrames;
    int64_t written = 0;
    size_t next = 0;
    const int64_t upkeepBuffers = std::max<int64_t>(1, int64_t(0.25 / bufferSeconds));
    KTException* writeFailure = nullptr;
    for (int64_t b = 0; b < buffers; ++b) {
        if (isStopAsked()) {
            _renderStopped = true;
            break;
        }
        // The events of a buffer go with it, not with the render.
        KTScopedAutoreleasePool bufferPool;
        const double start = double(b) * bufferSeconds;
        // More events at one time than any keyboard plays go on in the
        // buffers after it, so a buffer holds a bounded number of them.
        size_t queued = 0;
        for (; next < events.size() && events[next].seconds < start + bufferSeconds && queued < kMostEventsPerBuffer;
             ++next, ++queued) {
            const OVPerformanceEvent& each = events[next];
            const int32_t offset = std::clamp(int32_t((each.seconds - start) * kSampleRate), 0, kBufferFrames - 1);
            KTMidiEvent* midi = each.length == 2 ? KTMidiEvent::createEventWith3Bytes(each.bytes[0], each.bytes[1], 0)
                                                 : KTMidiEvent::createEventWith3Bytes(each.bytes[0], each.bytes[1], each.bytes[2]);
            _instrument->enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(midi, offset));
        }
        device->ping();
        if (!file && (isStopAsked() || !beginFile())) {
            _renderStopped = !isFileRefused;
            break;
        }
        const int count = int(std::min<int64_t>(kBufferFrames, frames - written));
        writeFailure = KTCatchException([&] { file->appendSamples(device->getDeviceOutputBuffers(), count); });
        // The failure outlives the buffer's pool: it is told after the loop.
        if (writeFailure) {
            writeFailure->retain();
            break;
        }
        written += count;
        // The main thread's share of rendering, as often as its timer would run.
        if (b % upkeepBuffers == upkeepBuffers - 1)
            performUpkeep();
    }
    stop();
    if (renderedSeconds)
        *renderedSeconds = double(written) / kSampleRate;
    // A render of no frame at all is still a file, an empty one.
    if (!file && !_renderStopped && !isFileRefused)
        beginFile();
    if (isFileRefused) {
        const std::string target = pathText(output);
        int refusal = Platform::SafeFileWriter::checkTarget(target);
        // What the rule allows may still fail to be made (no space for a new
        // file, a quota, too many open files): the writer asked once more
        // says why.
        if (refusal == 0) {
            Platform::SafeFileWriter again;
            refusal = again.open(target);
        }
        setError(error, refusal != 0 ? driverSentence("The sound file %s cannot be written: it %s.", target.c_str(),
                                           Platform::SafeFileWriter::describeRefusal(target, refusal).c_str())
                                     : driverSentence("The sound file %s cannot be written.", target.c_str()));
        return false;
    }
    if (!file)
        return true;
    if (writeFailure) {
        // A file whose writing failed is never put in place: its temporary
        // file goes and a file it was to replace stays as it was.
        KTCatchException([&] { file->close(); });
        setError(error, driverSentence("The sound file %s could not be written after %.1f seconds of the render: %s "
                                       "Nothing was written.",
                            pathText(output).c_str(), double(written) / kSampleRate,
                            clauseOf(writeFailureReason(writeFailure), "the disk refused it").c_str()));
        writeFailure->autorelease();
        return false;
    }
    if (KTException* closing = KTCatchException([&] { file->close(); })) {
        setError(error, driverSentence("The sound file %s could not be finished: %s Nothing was written.",
                            pathText(output).c_str(), clauseOf(writeFailureReason(closing), "the disk refused it").c_str()));
        return false;
    }
    if (KTString* failures = describeReadFailures(failuresBefore)) {
        setError(error, failures);
        return false;
    }
    KTReleaseAndClear(_renderNotice);
    KTAssign(_renderNotice, describeClipping(output, file->getClippedSampleCount()));
    return true;
}

KTString* OVInstrumentDriver::describeClipping(KTFilePath* output, int64_t clipped)
{
    // The recordings above full scale that the program plays are what the
    // user can mend; without one, the phrases' levels took the sound there.
    std::string loud;
    for (const PhraseKeys& phrase : phrasesOf(_instrument->getCurrentProgram()))
        for (QVWaveSegment* segment : segmentsOf(phrase.mapping->getArrangement())) {
            QVSourceWave* wave = segment->getSourceWave();
            KTString* path = wave && wave->hasAmplitudeValuesOver1() ? wave->getSoundFilePosixPath() : nullptr;
            if (!path || loud.find(systemText(path)) != std::string::npos)
                continue;
            loud += (loud.empty() ? "" : ", ") + systemText(path) + " of the sound bank "
                + systemText(describeSoundbank(wave->getSoundFileArchiveIdentifier()));
        }
    if (loud.empty() && clipped <= 0)
        return nullptr;
    if (loud.empty())
        return driverSentence("The render to %s went beyond full scale in %lld samples, which were written clipped.",
            pathText(output).c_str(), (long long)clipped);
    const std::string written = clipped > 0 ? " and wrote " + std::to_string(clipped) + " samples clipped" : std::string();
    return driverSentence("The recording %s goes above full scale, so the render to %s limits its loudest parts%s.",
        loud.c_str(), pathText(output).c_str(), written.c_str());
}

bool OVInstrumentDriver::renderPerformance(KTFilePath* midiFile, KTFilePath* output, double tailSeconds,
    double* renderedSeconds, KTString** error)
{
    std::vector<OVPerformanceEvent> events;
    return readPerformance(midiFile, &events, error, _maximumRenderSeconds) && renderEvents(events, output, tailSeconds, renderedSeconds, error);
}
