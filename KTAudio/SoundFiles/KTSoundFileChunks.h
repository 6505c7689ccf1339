// The chunk objects a sound file keeps under "chunks" in its user info: the
// instrument chunk (WAVE "inst", AIFF "INST") and the loop information of
// Apple Loops (AIFF "basc") and ACID files (WAVE "acid").
//
//     KTSoundFileInstrumentChunk* inst = KTSoundFileInstrumentChunk::createWithParameter(2, 60, 0, 0, 127, 1, 127, 0);
//     chunks->setObjectForKey(inst, inst->getIdentifier());   // "KTSoundFileInstrumentChunk"
//
// Threads: made and read on one thread (the main thread).
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTString;

class KTSoundFileInstrumentChunk : public KTObject {
    KT_DECLARE_CLASS(KTSoundFileInstrumentChunk)
public:
    // For file format 2 (WAVE) or 3 (AIFF); none for any other format.
    static KTSoundFileInstrumentChunk* createWithParameter(int32_t format, int baseNote, int detune, int lowNote,
        int highNote, int lowVelocity, int highVelocity, int gain);
    void initWithParameter(int32_t format, int baseNote, int detune, int lowNote, int highNote, int lowVelocity,
        int highVelocity, int gain);

    KTString* getIdentifier();
    int32_t getFileFormat() const { return _format; }
    int getBaseNote() const { return _baseNote; }
    int getDetune() const { return _detune; }
    int getLowNote() const { return _lowNote; }
    int getHighNote() const { return _highNote; }
    int getLowVelocity() const { return _lowVelocity; }
    int getHighVelocity() const { return _highVelocity; }
    int getGain() const { return _gain; }

private:
    int32_t _format = 0;
    int _baseNote = 60;
    int _detune = 0;
    int _lowNote = 0;
    int _highNote = 127;
    int _lowVelocity = 1;
    int _highVelocity = 127;
    int _gain = 0;
};

// Whether a file is a loop, how many beats it lasts and its time signature
// (0 when unknown).
class KTSoundFileTimeAndScaleChunk : public KTObject {
    KT_DECLARE_CLASS(KTSoundFileTimeAndScaleChunk)
public:
    void initWithLoop(bool isLoop, int beats, int numerator, int denominator);

    KTString* getIdentifier();
    bool isLoop() const { return _isLoop; }
    int getBeats() const { return _beats; }
    int getNumerator() const { return _numerator; }
    int getDenominator() const { return _denominator; }

private:
    bool _isLoop = false;
    int _beats = 0;
    int _numerator = 0;
    int _denominator = 0;
};

// From an AIFF "basc" chunk; also keeps its root note and scale type.
class KTSoundFileAppleLoopTimeAndScaleChunk : public KTSoundFileTimeAndScaleChunk {
    KT_DECLARE_CLASS(KTSoundFileAppleLoopTimeAndScaleChunk)
public:
    int getRootNote() const { return _rootNote; }
    int getScaleType() const { return _scaleType; }
    void setRootNoteAndScaleType(int rootNote, int scaleType);

private:
    int _rootNote = 0;
    int _scaleType = 0;
};

// From a WAVE "acid" chunk; also keeps its root note and tempo.
class KTSoundFileAcidTimeAndScaleChunk : public KTSoundFileTimeAndScaleChunk {
    KT_DECLARE_CLASS(KTSoundFileAcidTimeAndScaleChunk)
public:
    int getRootNote() const { return _rootNote; }
    float getTempo() const { return _tempo; }
    void setRootNoteAndTempo(int rootNote, float tempo);

private:
    int _rootNote = 0;
    float _tempo = 0.0f;
};

KTObject* _KTNew_KTSoundFileInstrumentChunk();
KTObject* _KTNew_KTSoundFileTimeAndScaleChunk();
KTObject* _KTNew_KTSoundFileAppleLoopTimeAndScaleChunk();
KTObject* _KTNew_KTSoundFileAcidTimeAndScaleChunk();
