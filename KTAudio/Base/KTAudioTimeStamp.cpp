/*
 * Keeps five clock readings side by side, each with its own validity bit, and converts between
 * song time and SMPTE labels. A setter stores its value, raises the matching bit and returns the
 * stamp, so calls can be chained; the matching getter asserts that bit before it answers.
 * Resetting lowers the bits alone. The SMPTE functions are static and touch no stamp: one turns a
 * label into seconds, another does the reverse, and the quantizer runs the reverse first and then
 * turns its label back into seconds.
 */
#include "KTAudio/Base/KTAudioTimeStamp.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTRelaxedValue.h"

#include <cmath>

KT_IMPLEMENT_CLASS(KTAudioTimeStamp, KTObject)

void KTAudioTimeStamp::initObject()
{
    KTObject::initObject();
    reset();
}

void KTAudioTimeStamp::releaseObjects()
{
    KTObject::releaseObjects();
}

KTAudioTimeStamp* KTAudioTimeStamp::createWithSongTime(double seconds)
{
    KTAudioTimeStamp* stamp = KTNewObject<KTAudioTimeStamp>();
    stamp->setSongTime(seconds);
    // Hands the new object's reference to the autorelease pool, so a caller that keeps the stamp
    // must retain it. Only the song time is valid in it; no beat is derived.
    stamp->autorelease();
    return stamp;
}

KTAudioTimeStamp* KTAudioTimeStamp::createWithBeat(double beat)
{
    KTAudioTimeStamp* stamp = KTNewObject<KTAudioTimeStamp>();
    stamp->setBeat(beat);
    stamp->autorelease();
    return stamp;
}

KTAudioTimeStamp* KTAudioTimeStamp::setSystemTime(double seconds)
{
    _systemTime = seconds;
    _validity.systemTime = 1;
    return this;
}

KTAudioTimeStamp* KTAudioTimeStamp::setSongTime(double seconds)
{
    _songTime = seconds;
    _validity.songTime = 1;
    return this;
}

KTAudioTimeStamp* KTAudioTimeStamp::setBeat(double beat)
{
    _beat = beat;
    _validity.beat = 1;
    return this;
}

KTAudioTimeStamp* KTAudioTimeStamp::setSampleIndex(uint64_t index)
{
    _sampleIndex = index;
    _validity.sampleIndex = 1;
    return this;
}

KTAudioTimeStamp* KTAudioTimeStamp::setWordClock(uint64_t time)
{
    _wordClockTime = time;
    _validity.wordClockTime = 1;
    return this;
}

KTAudioTimeStamp* KTAudioTimeStamp::reset()
{
    _validity.systemTime = 0;
    _validity.songTime = 0;
    _validity.sampleIndex = 0;
    _validity.beat = 0;
    _validity.wordClockTime = 0;
    return this;
}

void KTAudioTimeStamp::takeAttributeValuesFrom(KTAudioTimeStamp* other)
{
    _systemTime = other->_systemTime;
    _songTime = other->_songTime;
    _sampleIndex = other->_sampleIndex;
    _beat = other->_beat;
    _wordClockTime = other->_wordClockTime;
    _validity = other->_validity;
}

// Relaxed loads and stores set no order between the six copies, so the caller's sequence count
// must tell whether they belong together. The validity bits share one byte and travel as one
// value.
void KTAudioTimeStamp::takeSharedAttributeValuesFrom(KTAudioTimeStamp* other)
{
    KTStoreRelaxed(_systemTime, KTLoadRelaxed(other->_systemTime));
    KTStoreRelaxed(_songTime, KTLoadRelaxed(other->_songTime));
    KTStoreRelaxed(_sampleIndex, KTLoadRelaxed(other->_sampleIndex));
    KTStoreRelaxed(_beat, KTLoadRelaxed(other->_beat));
    KTStoreRelaxed(_wordClockTime, KTLoadRelaxed(other->_wordClockTime));
    KTStoreRelaxed(_validity, KTLoadRelaxed(other->_validity));
}

double KTAudioTimeStamp::getSystemTime()
{
    KTAssert(_validity.systemTime);
    return _systemTime;
}

double KTAudioTimeStamp::getSongTime()
{
    KTAssert(_validity.songTime);
    return _songTime;
}

double KTAudioTimeStamp::getBeat()
{
    KTAssert(_validity.beat);
    return _beat;
}

uint64_t KTAudioTimeStamp::getSampleIndex()
{
    KTAssert(_validity.sampleIndex);
    return _sampleIndex;
}

uint64_t KTAudioTimeStamp::getWordClockTime()
{
    KTAssert(_validity.wordClockTime);
    return _wordClockTime;
}

//==============================================================================
// SMPTE

double KTAudioTimeStamp::getSongTimeForSMPTETime(_KTSMPTETime time)
{
    const int64_t hours = time.hours, minutes = time.minutes;
    const int64_t s = hours * 3600 + minutes * 60 + time.seconds;
    const int64_t f = time.frames;
    switch (time.type) {
    case KTSMPTETimeType24:
        return double(s) + double(f) / 24.0;
    case KTSMPTETimeType25:
        return double(s) + double(f) / 25.0;
    case KTSMPTETimeType30:
        return double(s) + double(f) / 30.0;
    case KTSMPTETimeType2997:
        // Every label counts as a frame here, so 00:01:00 frame 0 is frame 1800 and lies at about
        // 60.06 s.
        return double(30 * s + f) / 29.97;
    case KTSMPTETimeType30Drop:
    case KTSMPTETimeType2997Drop: {
        // Drop-frame labels skip frames 0 and 1 of every minute but each tenth.
        const int64_t m = hours * 60 + minutes;
        // Takes the skipped labels out again: 00:01:00 frame 2 gives 1800 + 2 - 2 * (1 - 0) =
        // 1800, the frame right after 00:00:59 frame 29.
        return double(30 * s + f - 2 * (m - m / 10)) / 29.97;
    }
    default:
        return 0.0;
    }
}

_KTSMPTETime KTAudioTimeStamp::getSMPTETimeForSongTime(double seconds, uint32_t type)
{
    _KTSMPTETime result = {};
    result.type = type;
    double rate;
    int64_t base;
    switch (type) {
    case KTSMPTETimeType24:
        rate = 24.0;
        base = 24;
        break;
    case KTSMPTETimeType25:
        rate = 25.0;
        base = 25;
        break;
    case KTSMPTETimeType30:
        rate = 30.0;
        base = 30;
        break;
    case KTSMPTETimeType30Drop:
    case KTSMPTETimeType2997:
    case KTSMPTETimeType2997Drop:
        rate = 29.97;
        base = 30;
        break;
    default:
        // An unknown type keeps its number in the answer, with all time fields 0.
        return result;
    }
    // The 0.001 frame pulls a time just below a frame boundary onto it. Times
    // beyond any clock (or not a number) are held to a range the integer holds.
    double frameNumber = seconds * rate + 0.001;
    // The negated comparison lets NaN in as well, since comparing it is false either way.
    if (!(frameNumber > -1e15))
        frameNumber = frameNumber != frameNumber ? 0.0 : -1e15;
    else if (frameNumber > 1e15)
        frameNumber = 1e15;
    int64_t n = int64_t(frameNumber);
    if (type == KTSMPTETimeType30Drop || type == KTSMPTETimeType2997Drop) {
        // Puts the skipped labels back in. Ten minutes hold 18000 - 18 = 17982 real frames: 1800
        // in the first minute, 1798 in each other. Frame 1800 gives d = 0, r = 1800 and 1798 /
        // 1798 = 1, so n becomes 1802, which reads 00:01:00 frame 2.
        const int64_t d = n / 17982, r = n % 17982;
        n += r > 1 ? 18 * d + 2 * ((r - 2) / 1798) : 18 * d;
    }
    const int64_t total = n / base;
    result.frames = int16_t(n % base);
    result.seconds = int16_t(total % 60);
    result.minutes = int16_t((total / 60) % 60);
    // Hours wrap after a day, so hour 25 reads 1.
    result.hours = int16_t((total / 3600) % 24);
    return result;
}

double KTAudioTimeStamp::getSMPTEQuantizedSongTimeForSongTime(double seconds, uint32_t type)
{
    // The comparison turns NaN into 0 along with negative times.
    return getSongTimeForSMPTETime(getSMPTETimeForSongTime(seconds > 0.0 ? seconds : 0.0, type));
}
