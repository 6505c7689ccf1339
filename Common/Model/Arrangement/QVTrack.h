// QVTrack: one track of an arrangement. It holds one melody, a channel of the
// arrangement's mixer (made on first use), the resynthesis processor that
// renders the melody into that channel, the chain of its wave segments' play
// structures, and, while the melody sends MIDI, a MIDI sender. Mute, solo and
// recording live in the mixer track; the track reads them once per update to
// decide which segments play.
//
//     QVTrack* track = arrangement->addTrack();
//     track->getMelody()->...;                    // edit the phrase
//     track->addAllWaveSegmentsOfMelody();        // after reading: fill the play chain
//     track->updatePlaySegStructs(stamp);         // main thread, ahead of the audio thread
//
// A new play structure is linked in right after the head of the chain; the
// processor is told the head whenever the chain changes.
//
// Threads: main thread. The audio thread reaches the processor, the play
// structures and the MIDI sender; the chain is changed on the main thread and
// the processor is given the new head right after.
#pragma once

#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Runtime/KTMethodTable.h"

class KTAudioMixerTrack;
class KTAudioTimeManager;
class KTAudioTimeStamp;
class KTFilePath;
class KTMidiComponent;
class KTSoundFile;
class QVArrangement;
class QVHarmovaProcessor;
class QVMelody;
class QVMelodyMidiSender;
class QVPlaySegStruct;
class QVWaveSegment;

class QVTrack : public KTModelObject {
    KT_DECLARE_CLASS(QVTrack)
    KT_DECLARE_METHOD_TABLE()
public:
    static constexpr int kClassVersion = 4;

    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    bool hasSuperobject() override { return true; }
    KTModelObject* getSuperobject() override;
    bool hasSubobjects() override { return true; }
    // A new list holding the melody.
    KTList* getSubobjects() override;
    void modelObjectDidChange(KTModelObject* changedObject, KTModelObjectChangeKind* kind) override;

    static KTModelObjectChangeKind* mixerTrackWasExchangedKind();
    static KTModelObjectChangeKind* melodyWasExchangedKind();
    static KTModelObjectChangeKind* playChainDidChangeKind();

    //==============================================================================
    // Structure and naming

    QVArrangement* getArrangement() const { return _arrangement; }
    QVMelody* getMelody() const { return _melody; }
    QVHarmovaProcessor* getProcessor() const { return _processor; }
    QVMelodyMidiSender* getMidiSender() const { return _midiSender; }
    // Not retained; hands the processor the arrangement's play information.
    void _setArrangement(QVArrangement* arrangement);
    KTString* getTrackName();
    void setTrackName(KTString* name);
    // The index in the arrangement's track list; 0 without arrangement.
    int getTrackNumber();
    void setTrackNumber(int index);
    QVMelody* getMelodyIfDetectedOrEmpty();
    // Only to a track without melody (a track never gives a living melody up).
    void setMelody(QVMelody* melody);
    void _setMelody(QVMelody* melody);
    void createEmptyMelody();
    void disposeMelody();
    void arrangementTimeScaleChanged(int state);

    //==============================================================================
    // Mixer channel and its states

    // Made on first use; the track then holds the only reference.
    KTAudioMixerTrack* getMixerTrack();
    // Without making one.
    KTAudioMixerTrack* getExistingMixerTrack() const { return _mixerTrack; }
    void setMixerTrack(KTAudioMixerTrack* mixerTrack);
    void _setMixerTrack(KTAudioMixerTrack* mixerTrack);
    bool isStereo();
    bool isInRecordingState();
    bool isInSoloState();
    bool isInMutedState();
    void setRecordingState(bool flag);
    void setSoloState(bool flag);
    void setMutedState(bool flag);
    KTFilePath* getRecordedFilePath();
    void mixerTrackDidPauseProcessing() {}
    void mixerTrackWillResumeProcessing() {}
    void mixerTrackWillStartProcessing() {}
    void mixerTrackDidStopProcessing() {}

    //==============================================================================
    // Playback

    QVPlaySegStruct* getFirstPlaySegment() const { return _firstPlaySegment; }
    void initProcess();
    void updatePlaySegStructs(KTAudioTimeStamp* timeStamp);
    // While the audio thread may render the chain: prepares what playing
    // from the stamp needs and finishes nothing.
    void preparePlaySegStructs(KTAudioTimeStamp* timeStamp);
    void setTimeManagerTo(KTAudioTimeManager* timeManager);
    void resetRunningState();
    void checkPlaySegmentsForLoopMode();
    void _addWaveSegmentToPlayChain(QVWaveSegment* waveSegment);
    void _removeWaveSegmentFromPlayChain(QVWaveSegment* waveSegment);
    void addAllWaveSegmentsOfMelody();
    // The melody's segments come and go with its notes: the chain follows
    // without undo of its own (the melody's undo brings the segments back).
    void waveSegmentJoinedMelody(QVWaveSegment* waveSegment);
    void waveSegmentLeftMelody(QVWaveSegment* waveSegment);

    //==============================================================================
    // Recording

    // After a recording pass of the mixer channel: every file it recorded
    // becomes notes of the melody at the time it was recorded (cut to the
    // mixer's punch range), their score positions on a grid of quantaSize;
    // with tempoFromRecording the recording sets the time map. Files
    // without a usable recording time are skipped and logged.
    void insertRecordedFile(int quantaSize, bool tempoFromRecording);
    // One recorded file: its "recordingTime" stamp placed against the time
    // manager's first stamp (and its first recording stamp, for the log
    // only) at the tempo factor; false when it was skipped.
    bool insertRecordedSoundFile(KTSoundFile* file, KTAudioTimeStamp* firstStamp, KTAudioTimeStamp* firstRecordingStamp,
        double tempoFactor, int quantaSize, bool tempoFromRecording);

    //==============================================================================
    // MIDI sending

    void connectMidiSenderIfNeeded();
    void connectMidiSender();
    void disconnectMidiSender();
    // The destination that the melody's settings choose, the first that is
    // set: its port, its instrument mixer track's MIDI input, its ReWire
    // channel. None when none of them gives one.
    static KTMidiComponent* getDestinationForMelodySettings(QVMelody* melody);

private:
    // The stamp, or nil while the track is muted or another track's solo
    // silences it.
    KTAudioTimeStamp* getAudibleStamp(KTAudioTimeStamp* timeStamp) const;
    bool isChained(QVPlaySegStruct* playStruct) const;
    bool melodyIsStereo();
    void playChainDidChange();
    bool linkWaveSegment(QVWaveSegment* waveSegment);
    bool unlinkWaveSegment(QVWaveSegment* waveSegment);
    void clearPlayChain();
    // Until the transport's processing cycle (if one runs) has ended.
    static void waitUntilOutsideProcessing();

    QVArrangement* _arrangement = nullptr;
    QVMelody* _melody = nullptr;
    KTAudioMixerTrack* _mixerTrack = nullptr;
    QVHarmovaProcessor* _processor = nullptr;
    QVPlaySegStruct* _firstPlaySegment = nullptr;
    QVMelodyMidiSender* _midiSender = nullptr;
    // The chained segments, retained so that no structure of the chain goes
    // while chained.
    KTList* _chainedWaveSegments = nullptr;
    // The archive's values, checked once every object is read.
    KTObject* _decodedMelody = nullptr;
    int32_t _decodedVersion = kClassVersion;
};

KTObject* _KTNew_QVTrack();
