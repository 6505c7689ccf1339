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

// Collects channel messages with their ticks and the tempo changes of a file.
class PerformanceReader : public KTMidiFileReaderDelegate {
public:
    struct Timed {
        int64_t ticks;
        int order;
        int track;
        OVPerformanceEvent event;
    };
    struct Tempo {
        int64_t ticks;
        double secondsPerQuarter;
    };

    void midiFileReaderDidReadHeader(KTMidiFileReader*, int format, int, int division) override
    {
        this->format = format;
        this->division = division;
    }
    void midiFileReaderDidReadMidiEvent(KTMidiFileReader* reader, uint8_t status, uint8_t data1, uint8_t data2) override
    {
        const uint8_t kind = status & 0xF0;
        const int length = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
        events.push_back({reader->getCurrentPPQN(), int(events.size()), reader->getCurrentTrackIndex(),
            {0.0, {status, data1, data2}, length}});
    }

    // The tracks that hold channel messages.
    int countPlayedTracks() const
    {
        std::vector<int> tracks;
        for (const Timed& each : events)
            if (std::find(tracks.begin(), tracks.end(), each.track) == tracks.end())
                tracks.push_back(each.track);
        return int(tracks.size());
    }
    void midiFileReaderDidReadMetaTempo(KTMidiFileReader* reader, int microsecondsPerQuarterNote) override
    {
        if (microsecondsPerQuarterNote > 0)
            tempos.push_back({reader->getCurrentPPQN(), microsecondsPerQuarterNote / 1e6});
    }

    // Seconds of each event from the tempo map (120 beats a minute before
    // the first change).
    std::vector<OVPerformanceEvent> timedEvents()
    {
        std::stable_sort(tempos.begin(), tempos.end(), [](const Tempo& a, const Tempo& b) { return a.ticks < b.ticks; });
        std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) {
            return a.ticks != b.ticks ? a.ticks < b.ticks : a.order < b.order;
        });
        std::vector<OVPerformanceEvent> timed;
        for (Timed& each : events) {
            double seconds = 0.0, perQuarter = 0.5;
            int64_t at = 0;
            for (const Tempo& tempo : tempos) {
                if (tempo.ticks > each.ticks)
                    break;
                seconds += double(tempo.ticks - at) / division * perQuarter;
                at = tempo.ticks;
                perQuarter = tempo.secondsPerQuarter;
            }
            each.event.seconds = seconds + double(each.ticks - at) / division * perQuarter;
            timed.push_back(each.event);
        }
        return timed;
    }

    int format = 0;
    int division = 0;
    std::vector<Timed> events;
    std::vector<Tempo> tempos;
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
    KTReleaseAndClear(_midiProblem);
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
    switch (_instrument->loadProgramFile(path, true, &reason, &missing)) {
    case OVProgramFileLoaded:
        KTAssign(_missingRecordings, missing);
        return true;
    case OVProgramFileMissing:
        setError(error, driverSentence("The program file %s does not exist.", pathText(path).c_str()));
        return false;
    case OVProgramFileUnreadable:
        setError(error, driverSentence("The program file %s cannot be read.", pathText(path).c_str()));
        return false;
    case OVProgramFileNotAProgram:
        if (reason)
            setError(error, driverSentence("The file %s is damaged or is not a Zephra program: %s", pathText(path).c_str(),
                                clauseOf(reason, "").c_str()));
        else
            setError(error, driverSentence("The file %s is damaged or is not a Zephra program.", pathText(path).c_str()));
        return false;
    case OVProgramFileNotPlayable:
        break;
    }
    setError(error, driverSentence("The program of %s cannot be played: %s", pathText(path).c_str(),
                        clauseOf(reason, "unknown fault").c_str()));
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
            _soundbankProblems->addObject(driverSentence("The sound bank %s %s.", pathText(path.get()).c_str(), systemText(problem).c_str()));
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
    if (!identifier)
        return driverSentence("its recording %s is outside every sound bank and cannot be found", recording);
    if (!archive)
        return driverSentence("its sound bank %s is not open", bank);
    KTFilePath* file = posixPath ? archive->getFilePathWithPosixPath(posixPath) : nullptr;
    if (!file || !file->isFile())
        return driverSentence("the sound bank %s holds no recording %s", bank, recording);
    KTFilePath* analysis = archive->getFilePathWithPosixPath(KTString::createWithFormat("%@.qvd", posixPath));
    if (!analysis || !analysis->isFile())
        return driverSentence("the sound bank %s holds no analysis (%s.qvd) of its recording", bank, recording);
    // The recording itself: a sound file with sound in it?
    KTSoundFile* sound = KTSoundFile::createWithContentsOfFile(file);
    if (!sound)
        return driverSentence("the recording %s in the sound bank %s is damaged: it is no readable sound file", recording, bank);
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

bool OVInstrumentDriver::readPerformance(KTFilePath* path, std::vector<OVPerformanceEvent>* events, KTString** error)
{
    PerformanceReader reader;
    KTException* failure = KTCatchException([&] {
        KTRef<KTMidiFileReader> parser = KTRef<KTMidiFileReader>::adopt(KTNewObject<KTMidiFileReader>());
        parser->initWithFilePathAndDelegate(path, &reader);
        parser->parse();
    });
    if (failure) {
        setError(error, driverSentence("The MIDI file %s cannot be read: %s", pathText(path).c_str(),
                            clauseOf(failure->getReason(), "unknown fault").c_str()));
        return false;
    }
    // Bit 15 of the division counts time in SMPTE frames: its high byte is
    // then minus the frames a second.
    if (reader.division < 0) {
        setError(error, driverSentence("The MIDI file %s counts time in SMPTE frames (%d a second), which is not played: "
                                       "a performance counts ticks a quarter note.",
                            pathText(path).c_str(), -(reader.division >> 8)));
        return false;
    }
    if (reader.division == 0) {
        setError(error, driverSentence("The MIDI file %s is damaged: its header gives 0 ticks a quarter note, so its "
                                       "events have no time.",
                            pathText(path).c_str()));
        return false;
    }
    // Patterns of a format 2 file are independent songs, and which one is
    // meant nobody can tell: one of them alone plays as a format 0 file would.
    if (reader.format == 2 && reader.countPlayedTracks() > 1) {
        setError(error, driverSentence("The MIDI file %s holds %d independent patterns (format 2), which are not played: "
                                       "a performance is one song, a file of format 0 or 1.",
                            pathText(path).c_str(), reader.countPlayedTracks()));
        return false;
    }
    *events = reader.timedEvents();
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
        const double start = double(b) * bufferSeconds;
        for (; next < events.size() && events[next].seconds < start + bufferSeconds; ++next) {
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
        if (writeFailure)
            break;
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
        const int refusal = Platform::SafeFileWriter::checkTarget(target);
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
        writeFailure->retain();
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
    return true;
}

bool OVInstrumentDriver::renderPerformance(KTFilePath* midiFile, KTFilePath* output, double tailSeconds,
    double* renderedSeconds, KTString** error)
{
    std::vector<OVPerformanceEvent> events;
    return readPerformance(midiFile, &events, error) && renderEvents(events, output, tailSeconds, renderedSeconds, error);
}
