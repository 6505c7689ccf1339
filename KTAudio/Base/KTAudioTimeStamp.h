// KTAudioTimeStamp: where one processing slice lies, on up to five clocks
// (host clock, song timeline, device sample counter, musical beats, hardware
// word clock), each with its own validity bit. A producer sets what it knows;
// a consumer tests the validity first, because reading an invalid value raises.
// Also the SMPTE conversions between song time and hours, minutes, seconds and
// frames.
//
//     KTAudioTimeStamp* stamp = KTAudioTimeStamp::createWithSongTime(2.0);
//     if (stamp->isBeatValid()) beat = stamp->getBeat();
//
// Threads: a time stamp belongs to one thread at a time, except one shared
// through takeSharedAttributeValuesFrom; none of it locks or allocates after
// creation.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

// An SMPTE time, laid out field by field like the platform audio layers' record.
struct _KTSMPTETime {
    int16_t subframes;
    int16_t subframeDivisor;
    uint32_t counter;
    uint32_t type;
    uint32_t flags;
    int16_t hours;
    int16_t minutes;
    int16_t seconds;
    int16_t frames;
};

// SMPTE frame-rate types. 2 is treated exactly like 5.
enum : uint32_t {
    KTSMPTETimeType24 = 0,
    KTSMPTETimeType25 = 1,
    KTSMPTETimeType30Drop = 2,
    KTSMPTETimeType30 = 3,
    KTSMPTETimeType2997 = 4,
    KTSMPTETimeType2997Drop = 5,
};

class KTAudioTimeStamp : public KTObject {
    KT_DECLARE_CLASS(KTAudioTimeStamp)
public:
    void initObject() override;
    void releaseObjects() override;
    bool isMutable() override { return false; }

    static KTAudioTimeStamp* createWithSongTime(double seconds);
    static KTAudioTimeStamp* createWithBeat(double beat);

    //==============================================================================
    // Setting: stores the value and marks it valid.

    KTAudioTimeStamp* setSystemTime(double seconds);
    KTAudioTimeStamp* setSongTime(double seconds);
    KTAudioTimeStamp* setBeat(double beat);
    KTAudioTimeStamp* setSampleIndex(uint64_t index);
    KTAudioTimeStamp* setWordClock(uint64_t time);
    // Marks every value invalid; the values stay.
    KTAudioTimeStamp* reset();
    void takeAttributeValuesFrom(KTAudioTimeStamp* other);
    // The same for a stamp that one thread writes while another copies it,
    // each taking turns by a sequence count (the audio thread's stamp and the
    // main thread's copy): every value is read and written whole.
    void takeSharedAttributeValuesFrom(KTAudioTimeStamp* other);

    //==============================================================================
    // Reading: raises "KTAssertionException" for a value that is not valid.

    double getSystemTime();
    double getSongTime();
    double getBeat();
    uint64_t getSampleIndex();
    uint64_t getWordClockTime();

    bool isSystemTimeValid() const { return _validity.systemTime; }
    bool isSongTimeValid() const { return _validity.songTime; }
    bool isSampleIndexValid() const { return _validity.sampleIndex; }
    bool isBeatValid() const { return _validity.beat; }
    bool isWordClockTimeValid() const { return _validity.wordClockTime; }

    //==============================================================================
    // SMPTE

    static double getSongTimeForSMPTETime(_KTSMPTETime time);
    // subframes, subframeDivisor, counter and flags of the answer are 0.
    static _KTSMPTETime getSMPTETimeForSongTime(double seconds, uint32_t type);
    // The start of the frame in which the time lies; negative times give 0.
    static double getSMPTEQuantizedSongTimeForSongTime(double seconds, uint32_t type);

private:
    double _systemTime = 0.0;
    double _songTime = 0.0;
    uint64_t _sampleIndex = 0;
    double _beat = 0.0;
    uint64_t _wordClockTime = 0;
    struct {
        uint8_t systemTime : 1;
        uint8_t songTime : 1;
        uint8_t sampleIndex : 1;
        uint8_t beat : 1;
        uint8_t wordClockTime : 1;
        uint8_t unused : 3;
    } _validity = {};
};

KTObject* _KTNew_KTAudioTimeStamp();
