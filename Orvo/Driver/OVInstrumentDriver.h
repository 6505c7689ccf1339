// OVInstrumentDriver: the instrument as a program without a window. It owns
// the instrument and the MIDI mapper in front of the audio device, loads
// programs, and either plays live (an audio device and every MIDI source of
// the system) or renders a performance read from a Standard MIDI File
// through the offline device into a sound file.
//
//     KTRef<OVInstrumentDriver> driver = KTRef<OVInstrumentDriver>::adopt(KTNewObject<OVInstrumentDriver>());
//     KTString* error = nullptr;
//     if (!driver->loadProgramFile(path, &error)) ...;        // error says why
//     driver->startWithDevice(device);                          // live: MIDI plays it
//     driver->renderPerformance(midiPath, wavPath, 2.0, &error); // or offline
//
// Threads: main thread; the device renders the instrument on its own thread
// between startWithDevice and stop.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class KTAudioDevice;
class KTAudioProcessor;
class KTFilePath;
class KTMidiAudioEventMapper;
class KTSoundFile;
class KTString;
class OVInstrument;
class OVProgram;
class OVSoundbank;

// One channel message of a performance at its time in seconds.
struct OVPerformanceEvent {
    double seconds;
    uint8_t bytes[3];
    int length;
};

class OVInstrumentDriver : public KTObject {
    KT_DECLARE_CLASS(OVInstrumentDriver)
public:
    static constexpr double kSampleRate = 44100.0;
    static constexpr int32_t kBufferFrames = 512;
    // The most frames a render writes: a WAVE file's sizes are 32-bit
    // numbers, and the sound-file writer keeps a megabyte of them for the
    // header and chunks (16-bit stereo: 4 bytes a frame, about 6.8 hours).
    static constexpr int64_t kMaximumRenderFrames = (0xFFFFFFFFLL - (1 << 20)) / 4;
    // The most channel messages a buffer of a render starts; more at one time
    // start in the buffers after it.
    static constexpr size_t kMostEventsPerBuffer = 4096;
    // The most channel messages (and the most tempo changes) a performance
    // holds: 4 million, 64 MB as they are kept, far beyond what is ever
    // played (2 million notes; a piano concerto has some 30 000).
    static constexpr size_t kMostPerformanceEvents = 4000000;

    void initObject() override;
    void releaseObjects() override;

    OVInstrument* getInstrument() const { return _instrument; }
    KTMidiAudioEventMapper* getMapper() const { return _mapper; }
    KTAudioDevice* getDevice() const { return _device; }

    //==============================================================================
    // Programs

    // Makes the program current.
    void setProgram(OVProgram* program);
    // Reads a program file and makes its program current, with the
    // parameter values it stores. False, with *error set to a sentence that
    // names the file and the fault, for a missing, unreadable or damaged file
    // or one that holds no program; the current program stays. A phrase whose
    // recording cannot be found or read does not fail the file: it stays
    // silent and getSilentPhrases names it.
    bool loadProgramFile(KTFilePath* path, KTString** error);
    // One sentence for each phrase of the current program that cannot play,
    // as loaded: its title, its keys, the sound bank (the bank file when the
    // bank is known) and what is wrong with its recording there. Empty when
    // every mapped key plays.
    KTList* getSilentPhrases();
    // One sentence for each bank that registerDemoSoundbanks could not open
    // or found damaged, naming the bank file and the fault.
    KTList* getSoundbankProblems() const { return _soundbankProblems; }
    // Every sound bank (".zephra") in the folder or its subfolders is opened
    // and kept open, and its archive registered with the source-wave pool
    // under the bank's identifier, unless a bank of the user's registry holds
    // it (the banks are not added to the registry). Gives the number of banks
    // opened. A bank that cannot be opened, or whose Info.plist is missing or
    // damaged, is told in getSoundbankProblems. Of banks of one identifier
    // the first by name is registered, unless a program loaded later names
    // recordings that only another of them holds; a sentence names them all
    // and the one that plays.
    int registerDemoSoundbanks(KTFilePath* resourcesFolder);
    // The bundled demo program: the folder's banks are registered as above,
    // then "Programs/Demo.zphd" of the folder is loaded as the current
    // program; its phrases play the banks' recordings. False, with *error
    // set, without a bank, a readable program or a phrase that plays.
    bool loadDemoProgram(KTFilePath* resourcesFolder, KTString** error);

    //==============================================================================
    // Playing live

    // Connects instrument, mapper and device with the device's rate, buffer
    // size and output (stereo, or mono for a one-channel device), listens on
    // every MIDI source and runs the device. False when the device does not run.
    // Without a MIDI system the device runs all the same, without MIDI input,
    // and getMidiProblem says why.
    bool startWithDevice(KTAudioDevice* device);
    // Why the last start listens on no MIDI input (the MIDI system could not
    // be opened), as a sentence; null when MIDI opened.
    KTString* getMidiProblem() const { return _midiProblem; }
    // Stops the device, stops listening and disconnects.
    void stop();

    //==============================================================================
    // Rendering offline

    // The channel messages of a Standard MIDI File in time order, their times
    // from the file's tempo map. False, with *error set to a sentence naming
    // the file, for a file that cannot be read or parsed, that counts time in
    // SMPTE frames, whose division is 0, or that holds more than one pattern
    // with notes in format 2 (independent songs, none of which is the one),
    // and for one that would keep more than mostEvents messages (or tempo
    // changes): kMostPerformanceEvents, which a test may make smaller.
    // With playedSeconds above 0 only the messages before that time are
    // kept, and one after it, which gives the performance's length; memory
    // follows what is played, not the file (about 16 bytes a message kept,
    // besides the file's bytes while it is read).
    static bool readPerformance(KTFilePath* path, std::vector<OVPerformanceEvent>* events, KTString** error,
        double playedSeconds = 0.0, size_t mostEvents = kMostPerformanceEvents);
    // The frames a render of the events writes: until tailSeconds after the
    // last event, at most the maximum render seconds.
    int64_t getRenderFrameCount(const std::vector<OVPerformanceEvent>& events, double tailSeconds) const;
    // False, with *error set, when the render would write more than a WAVE
    // file holds (kMaximumRenderFrames).
    bool checkRenderLength(const std::vector<OVPerformanceEvent>& events, KTFilePath* output, double tailSeconds,
        KTString** error) const;
    // Plays the events through the offline device into a 16-bit stereo WAV
    // file of getRenderFrameCount frames (the release after the last event
    // included). False, with *error set: when the render is too long for the
    // file (refused before the file is begun), when the file cannot be begun
    // or a write fails (nothing is put in place, and a file it was to replace
    // stays as it was), or when a recording could not be read while it
    // played (the file is written, with silence where the recording failed;
    // the sentence names the bank, the phrase and the recording). Only
    // failures of this render count: a recording that failed in an earlier
    // one and reads well now does not fail it. renderedSeconds gets the
    // length written. The phrases read their recordings through the
    // sound-file cache as they do live, unless the caller enabled the
    // synchronous access of KTSoundFile.
    bool renderEvents(const std::vector<OVPerformanceEvent>& events, KTFilePath* output, double tailSeconds,
        double* renderedSeconds, KTString** error);
    bool renderPerformance(KTFilePath* midiFile, KTFilePath* output, double tailSeconds, double* renderedSeconds,
        KTString** error);
    // A render ends early, between two buffers, once the flag reads true (a
    // signal handler sets it); the file written so far is complete. One
    // stopped before its first buffer was written writes nothing: a file it
    // was to replace stays as it was, and renderedSeconds is 0. Null: it runs
    // to the end.
    void setRenderStopFlag(const std::atomic<bool>* flag) { _renderStopFlag = flag; }
    // A render writes at most this many seconds (to the frame); 0 sets no limit.
    void setMaximumRenderSeconds(double seconds) { _maximumRenderSeconds = seconds; }
    // Whether the last render ended on the stop flag.
    bool wasRenderStopped() const { return _renderStopped; }
    // What the user is to know of the last render that wrote its file, once:
    // the recordings of the program that go above full scale (whose loudest
    // parts the output limiter holds back), and the samples that went beyond
    // full scale and were written clipped; null when there is neither.
    KTString* getRenderNotice() const { return _renderNotice; }

private:
    void connect(KTAudioDevice* device, int32_t channelFormat);
    // What the processors' main-loop timer does while a device plays live.
    void performUpkeep();
    // The bank file that holds the archive registered under the identifier,
    // as text for a sentence: the bank's path, else the identifier.
    KTString* describeSoundbank(KTString* identifier);
    // What keeps a recording of the bank from playing, as the end of a sentence.
    KTString* describeMissingRecording(KTString* identifier, KTString* posixPath);
    // The read failures each recording of the current program has had so far.
    using ReadFailureCounts = std::vector<std::pair<const KTSoundFile*, uint64_t>>;
    ReadFailureCounts getReadFailureCounts();
    // Sentences for the phrases whose recording failed to read since the
    // counts were taken (a render notes them when it starts); none when none did.
    KTString* describeReadFailures(const ReadFailureCounts& before);
    KTString* describeClipping(KTFilePath* output, int64_t clipped);
    // Banks of one identifier among the demo banks: where the program's
    // missing recordings are held by another bank of their identifier than
    // the one registered, that one is registered instead (true when one was).
    std::vector<OVSoundbank*> getDemoSoundbanksWithIdentifier(KTString* identifier) const;
    bool chooseAmongBanksOfOneIdentifier(KTList* missing);
    // One sentence for each identifier of several demo banks, naming them all
    // and the one that plays, in getSoundbankProblems.
    void tellBanksOfOneIdentifier();

    OVInstrument* _instrument = nullptr;
    KTMidiAudioEventMapper* _mapper = nullptr;
    KTAudioDevice* _device = nullptr; // retained while connected
    KTList* _demoSoundbanks = nullptr; // kept open while their phrases play
    const std::atomic<bool>* _renderStopFlag = nullptr;
    double _maximumRenderSeconds = 0.0;
    bool _renderStopped = false;
    KTList* _soundbankProblems = nullptr;
    KTList* _missingRecordings = nullptr; // of the current program, as the pool recorded them
    KTString* _programFolder = nullptr;   // where the current program's file lies, when read from one
    KTString* _midiProblem = nullptr;
    KTString* _renderNotice = nullptr;
    std::vector<OVSoundbank*> _chosenForHolding; // of _demoSoundbanks
    std::vector<std::string> _toldIdentifiers;
};

KTObject* _KTNew_OVInstrumentDriver();
