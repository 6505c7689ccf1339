// OVKeyMapping: one analysed phrase on one MIDI key, with everything that
// shapes how it plays there: gain, panorama, output pair, tempo following,
// start position, cycle range, pitch, formant, quantisation and the phrase's
// transposition offset. It owns the phrase (a QVArrangement) and a private
// time manager that stands in for the transport while a voice plays it.
//
//     OVKeyMapping* mapping = KTNewObject<OVKeyMapping>();
//     mapping->setTempo(120.0);
//     mapping->setArrangement(arrangement);   // keeps the phrase's play tempo
//     mapping->setTempoFactor(0.5);           // play tempo = 120 / first-section tempo x 0.5
//
// Tempo law: after every change of the tempo, the tempo factor or the phrase,
// the phrase's play tempo is tempo / first-section tempo x tempo factor.
//
// The key-mapping archive, class version 4: arrangement (object), key (int),
// program (weak reference), gain, panorama (floats), start song time
// (double), title (object), then tempo factor (double, version 1 on),
// quantize factor and formant offset (floats, version 2 on), transpose offset
// (int, version 3 on) and first output channel index (int, version 4 on).
// Values an older archive lacks keep their defaults. Archives are outside
// input: a decoded arrangement, program or title of another class is refused
// and a negative output channel index is read as 0.
//
// Threads: main thread, except setTempoInRenderThread (audio thread, while the
// instrument follows the host tempo). Edits that change what a voice renders
// in place (the phrase, the play chains, the processors' set-up) hold the
// instrument's renderer off for the whole change
// (OVRenderHold), but only while a voice can reach the mapping or its phrase:
// a mapping made for a key is set up whole before it goes into its slot, and
// holds nothing. Tempo, tempo factor, gain, panorama, pitch, formant and the
// start are single values the voices read whole and change without a hold;
// the start of a sounding phrase only makes ready what a note starting there
// needs. The cycle is a pair of stamps put in place with one pointer store
// each; an edit keeps the stamps it replaced until the buffer running then
// has ended, and neither waits for it nor holds a buffer off. The
// quantisation of a sounding phrase is made the same way: its wave segments
// make the tables it changes apart and put them in place whole, and the
// tables replaced are kept like the stamps.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTFoundation/Threads/KTRelaxedValue.h"

#include <atomic>
#include <cstdint>

class KTAudioTimeManager;
class KTAudioTimeStamp;
class KTFileType;
class KTList;
class KTSoundFile;
class OVInstrument;
class OVProgram;
class OVVoice;
class QVArrangement;

class OVKeyMapping : public KTObject {
    KT_DECLARE_CLASS(OVKeyMapping)
public:
    static constexpr int kClassVersion = 4;
    // The instrument's widest output has 16 channels: the last pair starts
    // at channel 14. A pair beyond it plays on the first pair of any output.
    static constexpr int32_t kMaximumFirstOutputChannelIndex = 14;
    // The ranges the values read from an archive are brought into, so that
    // the voices and the play tables never see more (a gain of +24 dB, four
    // octaves of formant offset, a start within a day, a transposition
    // within the MIDI keys).
    static constexpr float kMaximumGain = 16.0f;
    static constexpr float kMaximumFormantOffset = 4.0f;
    static constexpr double kMaximumStartSongTime = 86400.0;
    static constexpr int32_t kMaximumTransposeOffset = 127;

    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    // Drops a program reference that the archive's program does not confirm
    // by holding this mapping in a slot: the reference is not retained.
    void awakeAfterUsingCoder(KTCoder* coder) override;

    // "Zephra Key Mapping", extension "zphk"; made once.
    static KTFileType* getFileType();

    //==============================================================================
    // Plain values

    float getGain() const noexcept { return KTLoadRelaxed(_gain); }
    void setGain(float gain) noexcept { KTStoreRelaxed(_gain, gain); }
    float getPanorama() const noexcept { return KTLoadRelaxed(_panorama); }
    void setPanorama(float panorama) noexcept { KTStoreRelaxed(_panorama, panorama); }
    int32_t getFirstOutputChannelndex() const { return _firstOutputChannelIndex; }
    // An index whose pair lies outside the widest output (negative, or
    // above kMaximumFirstOutputChannelIndex) is taken as 0, where the voice
    // plays such a pair on every output.
    void setFirstOutputChannelndex(int32_t index);
    double getTempo() const noexcept { return KTLoadRelaxed(_tempo); }
    double getTempoFactor() const noexcept { return KTLoadRelaxed(_tempoFactor); }
    float getQuantizeFactor() const { return _quantizeFactor; }
    // The formant offset in octaves.
    float getFormant() const { return _formantOffset; }
    // How far the formants follow a transposition up and down: taken from the
    // phrase's last source wave when the phrase is set; not archived.
    float getFormantShiftUp() const { return _formantShiftUp; }
    void setFormantShiftUp(float shift) { _formantShiftUp = shift; }
    float getFormantShiftDown() const { return _formantShiftDown; }
    void setFormantShiftDown(float shift) { _formantShiftDown = shift; }
    int32_t getTransposeOffset() const { return _transposeOffset; }
    uint8_t getKey() const { return _key; }
    void setKey(uint8_t key) { _key = key; }
    // Not retained: the program holds the mapping.
    OVProgram* getProgram() const { return _program; }
    void setProgram(OVProgram* program) { _program = program; }
    // Not retained: the auxiliary voice owns its mappings.
    OVVoice* getVoice() const { return _voice; }
    void setVoice(OVVoice* voice) { _voice = voice; }
    KTString* getTitle() const { return _title; }
    void setTitle(KTString* title);
    QVArrangement* getArrangement() const { return _arrangement; }
    KTAudioTimeStamp* getStartTimeStamp() const { return _startTimeStamp; }
    // Any thread: a voice reads it when its note starts.
    double getStartSongTime() const noexcept { return KTLoadRelaxed(_startSongTime); }
    KTAudioTimeManager* getTimeManager() const { return _timeManager; }
    // Any thread: the rendering voice reads it; the file set before is
    // released at once, so a caller that replaces one a voice may still
    // write into keeps its own reference until that buffer ended.
    KTSoundFile* getExportSoundFile() const { return std::atomic_ref<KTSoundFile*>(const_cast<KTSoundFile*&>(_exportSoundFile)).load(std::memory_order_acquire); }
    void setExportSoundFile(KTSoundFile* file);
    // Counted down by the rendering voice while it writes the export file;
    // the exporter writes it only while no voice can: before it sets the
    // file (whose store publishes the count with it), and after it cleared
    // the file and the running buffer ended. Read whole by the main thread
    // while the voice counts down.
    int32_t getExportFramesLeft() const { return KTLoadRelaxed(_exportFramesLeft); }
    void setExportFramesLeft(int32_t frames) { KTStoreRelaxed(_exportFramesLeft, frames); }

    //==============================================================================
    // Derived values

    // The program's instrument, else the voice's, else nil.
    OVInstrument* getInstrument() const;
    // The instrument whose voices can reach this mapping or its phrase (it is
    // in a slot of the current program or parked there, shares its phrase
    // with one that is, or belongs to the preview voice); nil while none can,
    // so that an edit needs no hold.
    OVInstrument* getRenderingInstrument() const;
    // Main thread: the instrument's render ticket when the mapping was parked.
    uint64_t getParkedRenderTicket() const { return _parkedRenderTicket; }
    void setParkedRenderTicket(uint64_t ticket) { _parkedRenderTicket = ticket; }
    // Octaves: log2 of the phrase's pitch factor; 0 without phrase.
    float getPitch() const;
    double getCycleStartSongTime() const;
    double getCycleEndSongTime() const;
    // Whether the key sounds without cycling and its play position has passed
    // the end of the cycle range: only silence is left until its note-off.
    bool hasPlayedToEnd() const;
    double getCycleDuration() const { return getCycleEndSongTime() - getCycleStartSongTime(); }
    // The output pair as "1-2" for index 0.
    KTString* getOutputChanneString() const;
    // Takes the first number before "-", less one (so "15-16" gives 14).
    void setOutputChanneString(KTString* text);

    //==============================================================================
    // Changes of the phrase (main thread)

    void setArrangement(QVArrangement* arrangement);
    void setTempo(double tempo);
    void setTempoInRenderThread(double tempo) noexcept;
    void setTempoFactor(double factor);
    void setPitch(float octaves);
    void setFormant(float octaves);
    void setQuantizeFactor(float factor);
    void setCycleMode(int32_t mode);
    void setStartSongTime(double seconds);
    void setCycleStartSongTime(double seconds);
    void setCycleEndSongTime(double seconds);
    void updateArrangementFormant();
    void updatePlaySegStructs();
    void updateSampleRateAndBufferSize();
    void initArrangementAfterLoading();
    // Gain, panorama, output pair, tempo, start, cycle, formant offset, pitch
    // and tempo factor of the other mapping; not its quantize factor,
    // transpose offset or title.
    void takeAttributesFromKeyMapping(OVKeyMapping* other);

private:
    // The tempo of the first section of the phrase's time map; 0 when the
    // phrase has none.
    double getFirstSectionTempo() const;
    double getPlayTempoForTempo(double tempo) const;
    void applyPlayTempo();
    void setQuantizeRatioOfMelodies();
    // Main thread: sets the time manager's cycle range while voices may read
    // it, keeping the stamps it replaces until the running buffer has ended.
    void publishCycleRange(KTAudioTimeStamp* start, KTAudioTimeStamp* end);
    // Lets go of what edits replaced while a buffer could read it (cycle
    // stamps, play tables) once no such buffer runs any more.
    void releaseReplacedObjects();
    // Stops the processors and lets the phrase free its tracks' playback
    // data before it is released.
    void disposeArrangement();
    void releaseArrangement();
    // The start stamp (main thread) and the song time the voices read.
    void storeStartSongTime(double seconds);
    void storeTempo(double tempo) noexcept { KTStoreRelaxed(_tempo, tempo); }
    void storeTempoFactor(double factor) noexcept { KTStoreRelaxed(_tempoFactor, factor); }
    // Brings every value just read from an archive into its range.
    void boundReadValues();

    QVArrangement* _arrangement = nullptr;
    uint8_t _key = 0;
    OVProgram* _program = nullptr; // not retained
    OVVoice* _voice = nullptr;     // not retained
    KTAudioTimeStamp* _startTimeStamp = nullptr;
    double _startSongTime = 0.0;
    float _gain = 1.0f;
    float _panorama = 0.0f;
    float _formantOffset = 0.0f;
    float _formantShiftUp = 0.0f;
    float _formantShiftDown = 0.0f;
    int32_t _firstOutputChannelIndex = 0;
    double _tempoFactor = 1.0;
    double _tempo = 120.0;
    float _quantizeFactor = 0.0f;
    int32_t _exportFramesLeft = 0;
    int32_t _transposeOffset = 0;
    KTSoundFile* _exportSoundFile = nullptr;
    KTString* _title = nullptr;
    KTAudioTimeManager* _timeManager = nullptr;
    uint64_t _parkedRenderTicket = 0;
    // What edits replaced while a buffer could read it (cycle stamps, play
    // tables), kept until the instrument's rendered buffer count reaches the
    // ticket.
    KTList* _replacedWhileRendering = nullptr;
    uint64_t _replacedTicket = 0;
};

KTObject* _KTNew_OVKeyMapping();
