/*
 * Turns notes, song times, time signatures and frequency ratios into text and reads them back.
 * Text that cannot be read gives a fallback value, not an error: the current note, 4 for a
 * signature part, zero for a time field. Where a formatter here steps a text, it reads the text,
 * shifts the value and formats the result, so a step passes through the same parsing as typed
 * input. The SMPTE and clock formatters measure from the track's beat origin, subtracting it to
 * show and adding it back to read; the bar formatter leaves that mapping to the track or its
 * client. Reading a note also changes state, because it moves the current note that later offsets
 * start from.
 */
#include "Common/Model/TimeMap/QVMusicalFormatters.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/Model/TimeMap/QVTimeTrackClient.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Values/KTNumber.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

KT_IMPLEMENT_CLASS(QVNoteNameFormatter, KTFormatter)
KT_IMPLEMENT_CLASS(QVBeatPosFormatter, KTFormatter)
KT_IMPLEMENT_CLASS(QVSmpteFormatter, KTFormatter)
KT_IMPLEMENT_CLASS(QVSecondsFormatter, KTFormatter)
KT_IMPLEMENT_CLASS(QVSignatureNumFormatter, KTFormatter)
KT_IMPLEMENT_CLASS(QVSignatureDenomFormatter, KTFormatter)
KT_IMPLEMENT_CLASS(QVCentFormatter, KTNumberFormatter)

namespace {

// The shell's event type of a mouse moved or dragged.
constexpr int kMouseMovedEventType = 5;
// Cents per natural-log unit of a ratio, and octaves per cent as the
// formatters have always used it (slightly below 1/1200).
constexpr double kCentsPerLogUnit = 1731.234049;
constexpr double kOctavesPerCent = 0.000833333;
// A little above 1/ln 2, so the logarithm of an exact power of two lands just over its whole
// exponent and truncation does not drop it to the one below.
constexpr double kLog2E = 1.442695041;

bool isDragging() { return KTMainLoop::getCurrentEventType() == kMouseMovedEventType; }

// The integer at the start of a text as "%d" reads it.
bool scanInt(KTString* s, int* value) { return s && std::sscanf(s->getCString(), "%d", value) == 1; }

// The scan skips leading blanks and ignores what follows the digits, so "12abc" reads as 12. The
// fallback is used only when no integer starts the text.
int readInt(KTString* s, int fallback)
{
    // Left unset on purpose of the scan: it is read only after scanInt reports success.
    int value;
    return scanInt(s, &value) ? value : fallback;
}

// The texts between the separators, in order.
std::vector<std::string> fieldsOf(KTString* s, char separator)
{
    // The result has at least one field, even for null or empty text, so callers may index
    // fields[0]. Neighbouring separators give an empty field: "1::2" splits into "1", "" and "2".
    std::vector<std::string> fields;
    std::string text = s ? s->getCString() : "";
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

// The sign is dropped because the time formatters take it once from the whole text with
// containsMinus. In "-01:30" the minus would otherwise apply to the minutes alone.
int fieldInt(const std::string& field) { return std::abs(std::atoi(field.c_str())); }
double fieldDouble(const std::string& field) { return std::fabs(std::atof(field.c_str())); }

// A minus anywhere in the text counts, not just at its start.
bool containsMinus(KTString* s) { return s && std::strchr(s->getCString(), '-'); }

double originOf(QVTimeTrack* track) { return track ? track->getSongTimeForBeatOrigin() : 0; }

// Truncates the base-2 logarithm, so 6 gives 2 and 8 gives 3. The value must be above zero, since
// the logarithm of zero has no int to convert to; fractions below 1 end up at exponent 0.
int powerOfTwoExponent(double value) { return std::max(int(std::log(value) * kLog2E), 0); }

} // namespace

//==============================================================================
// Note names

void QVNoteNameFormatter::initObject()
{
    KTFormatter::initObject();
    setToneScale(TZToneScale::defaultScale());
}

void QVNoteNameFormatter::releaseObjects()
{
    KTReleaseAndClear(_toneScale);
    KTFormatter::releaseObjects();
}

void QVNoteNameFormatter::setToneScale(TZToneScale* scale) { KTAssign(_toneScale, scale); }

KTString* QVNoteNameFormatter::getStringForIntValue(int value)
{
    if (_multipleMode) {
        if (value == 0)
            return KTSTR("---");
        return value > 0 ? KTString::createWithFormat("+%d", value) : KTString::createWithFormat("-%d", -value);
    }
    // A number outside the MIDI range is shown as the current note.
    if (value < 0 || value > 127)
        value = _currentNote;
    return _toneScale->getAbsoluteNoteNameForNote(value);
}

int QVNoteNameFormatter::getIntValueForString(KTString* s)
{
    if (_multipleMode) {
        if (s && std::strcmp(s->getCString(), "---") == 0)
            return 0;
        // Text without a leading number counts as no offset, and typed offsets stay within five
        // octaves either way.
        return std::clamp(readInt(s, 0), -60, 60);
    }
    bool hasOctave = false;
    int note = s ? _toneScale->getNoteNumberForNoteName(s, &hasOctave) : -1;
    if (note < 0 || note > 127) {
        // Not a note name: an offset from the current note, when it stays a note.
        int offset = readInt(s, 0);
        // With 60 current, an offset of 5 gives 65, while 70 would give 130 and so leaves 60.
        // Unreadable text is offset 0 and also keeps the current note.
        note = _currentNote + offset >= 0 && _currentNote + offset <= 127 ? _currentNote + offset : _currentNote;
    }
    // Stored so that the next offset counts from this note: entering 5 twice from 60 gives 65,
    // then 70.
    _currentNote = note;
    return note;
}

KTString* QVNoteNameFormatter::getStringValueForObjectValue(KTObject* value)
{
    KTNumber* number = KTCast<KTNumber>(value);
    return number ? getStringForIntValue(number->getIntValue()) : KTString::createWithCString("");
}

KTObject* QVNoteNameFormatter::getObjectValueForStringValue(KTString* s)
{
    return KTNumber::createWithIntValue(getIntValueForString(s));
}

KTString* QVNoteNameFormatter::getIncrementedValueForString(KTString* s, int steps)
{
    // Integer division drops part steps: at 3 pixels per note, 2 pixels move nothing and 7 move
    // two notes. The setter keeps the divisor at 1 or more.
    int value = getIntValueForString(s) + (isDragging() ? steps / _pixelsPerNoteChange : steps);
    if (!_multipleMode) {
        value = std::clamp(value, 0, 127);
        _currentNote = value;
    }
    return getStringForIntValue(value);
}

bool QVNoteNameFormatter::stringIsValid(KTString* s)
{
    // Checks the name without touching the current note, unlike getIntValueForString, so
    // validating a text does not shift later offsets.
    bool hasOctave = false;
    int note = s ? _toneScale->getNoteNumberForNoteName(s, &hasOctave) : -1;
    return note >= 0;
}

//==============================================================================
// Bar positions

void QVBeatPosFormatter::releaseObjects()
{
    // Goes through the setter so that the client is deleted on its track before the track is let
    // go.
    setTimeTrack(nullptr);
    KTFormatter::releaseObjects();
}

void QVBeatPosFormatter::setTimeTrack(QVTimeTrack* track)
{
    // The old client must be removed while _timeTrack still points to the track that made it,
    // hence before the assignment below.
    if (_timeTrack && _timeTrackClient)
        _timeTrack->deleteTimeTrackClient(_timeTrackClient);
    // Cleared here because with a null track no new client replaces it, and the pointer would be
    // left dangling.
    _timeTrackClient = nullptr;
    KTAssign(_timeTrack, track);
    if (_timeTrack)
        _timeTrackClient = _timeTrack->createTimeTrackClient();
}

KTString* QVBeatPosFormatter::getStringForFloatValue(float value)
{
    if (!_timeTrack)
        return KTSTR("0001.01.01.000");
    int bar, beat, subBeat, tick;
    KTAudioTimeManager* transport = KTAudioTimeManager::_getExistingTimeManager();
    // No existing time manager counts as stopped. The client used here is made by setTimeTrack
    // together with the track.
    if (transport && transport->isPlaying()) {
        // During playback the client's cached walk keeps up with the cursor;
        // the tick would only flicker.
        _timeTrackClient->getPositionValuesForTime(value, &bar, &beat, &subBeat, &tick);
        return KTString::createWithFormat("%04d.%02d.%02d.000", bar, beat, subBeat);
    }
    _timeTrack->getPositionValuesForTime(value, &bar, &beat, &subBeat, &tick);
    return KTString::createWithFormat("%04d.%02d.%02d.%03d", bar, beat, subBeat, tick);
}

float QVBeatPosFormatter::getFloatValueForString(KTString* s)
{
    if (!_timeTrack)
        return 0;
    std::vector<std::string> fields = fieldsOf(s, '.');
    // Bars, beats and sub-beats count from 1 and ticks from 0, so "5.3" means 5.3.1.0. These
    // defaults cover only missing fields; one that is present but not a number reads as 0.
    int values[4] = {1, 1, 1, 0};
    for (size_t i = 0; i < 4 && i < fields.size(); ++i)
        values[i] = std::atoi(fields[i].c_str());
    return float(_timeTrack->getTimeForPositionValues(values[0], values[1], values[2], values[3]));
}

//==============================================================================
// SMPTE times

void QVSmpteFormatter::initObject()
{
    KTFormatter::initObject();
    _smpteType = 0;
}

void QVSmpteFormatter::releaseObjects()
{
    KTReleaseAndClear(_timeTrack);
    KTFormatter::releaseObjects();
}

void QVSmpteFormatter::setTimeTrack(QVTimeTrack* track) { KTAssign(_timeTrack, track); }

KTString* QVSmpteFormatter::getStringForFloatValue(float value)
{
    double time = value - originOf(_timeTrack);
    // The sign is taken after the origin is removed and printed separately, since the conversion
    // gets the absolute time. With the origin at 2 s, 1.5 s shows as minus half a second.
    const bool negative = time < 0;
    _KTSMPTETime smpte = KTAudioTimeStamp::getSMPTETimeForSongTime(std::fabs(time), uint32_t(_smpteType));
    return KTString::createWithFormat(negative ? "-%02d:%02d:%02d:%02d" : "%02d:%02d:%02d:%02d", smpte.hours, smpte.minutes,
        smpte.seconds, smpte.frames);
}

float QVSmpteFormatter::getFloatValueForString(KTString* s)
{
    std::vector<std::string> fields = fieldsOf(s, ':');
    int parts[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4 && i < fields.size(); ++i)
        parts[i] = fieldInt(fields[i]);
    _KTSMPTETime smpte{};
    smpte.type = uint32_t(_smpteType);
    // The field count decides the meaning: three fields are minutes, seconds and frames, not hours
    // first, so "01:02:03" is 1 min 2 s 3 frames. Fields after the fourth are ignored, and units
    // not given stay zero from the initialiser.
    switch (std::min<size_t>(fields.size(), 4)) {
    case 1: smpte.seconds = int16_t(parts[0]); break;
    case 2: smpte.minutes = int16_t(parts[0]), smpte.seconds = int16_t(parts[1]); break;
    case 3: smpte.minutes = int16_t(parts[0]), smpte.seconds = int16_t(parts[1]), smpte.frames = int16_t(parts[2]); break;
    default:
        smpte.hours = int16_t(parts[0]), smpte.minutes = int16_t(parts[1]), smpte.seconds = int16_t(parts[2]);
        smpte.frames = int16_t(parts[3]);
        break;
    }
    double time = KTAudioTimeStamp::getSongTimeForSMPTETime(smpte);
    // The sign applies to the distance from the origin, so it must come before the origin is
    // added.
    return float((containsMinus(s) ? -time : time) + originOf(_timeTrack));
}

//==============================================================================
// Clock times

void QVSecondsFormatter::releaseObjects()
{
    KTReleaseAndClear(_timeTrack);
    KTFormatter::releaseObjects();
}

void QVSecondsFormatter::setTimeTrack(QVTimeTrack* track) { KTAssign(_timeTrack, track); }

KTString* QVSecondsFormatter::getStringForFloatValue(float value)
{
    double time = value - originOf(_timeTrack);
    const bool negative = time < 0;
    time = std::fabs(time);
    // Whole minutes are split into hours and minutes only when printed: 3725.25 s gives 62
    // minutes, shown as 01:02, with 5.25 s left over.
    const int minutes = int(time / 60);
    const double seconds = time - 60.0 * minutes;
    const int milliseconds = int((seconds - int(seconds)) * 1000 + 0.5);
    return KTString::createWithFormat(negative ? "-%02d:%02d:%02d.%03d" : "%02d:%02d:%02d.%03d", minutes / 60, minutes % 60,
        int(seconds), milliseconds);
}

float QVSecondsFormatter::getFloatValueForString(KTString* s)
{
    std::vector<std::string> fields = fieldsOf(s, ':');
    double hours = 0, minutes = 0, seconds = 0;
    // Fields are matched from the seconds upwards, and only the seconds may have a fraction:
    // "1:30.5" is 90.5 s. No field is capped at 59, so "90" is also valid. From three fields on,
    // the first three are hours, minutes and seconds.
    if (fields.size() == 1) {
        seconds = fieldDouble(fields[0]);
    } else if (fields.size() == 2) {
        minutes = fieldInt(fields[0]);
        seconds = fieldDouble(fields[1]);
    } else {
        hours = fieldInt(fields[0]);
        minutes = fieldInt(fields[1]);
        seconds = fieldDouble(fields[2]);
    }
    double time = hours * 3600 + minutes * 60 + seconds;
    return float((containsMinus(s) ? -time : time) + originOf(_timeTrack));
}

//==============================================================================
// Signature numerators and denominators

KTString* QVSignatureNumFormatter::getStringForIntValue(int value)
{
    return KTString::createWithFormat("%d", std::clamp(value, _minimum, _maximum));
}

// std::clamp requires _minimum <= _maximum, which callers of the two range setters must keep.
int QVSignatureNumFormatter::getIntValueForString(KTString* s) { return std::clamp(readInt(s, 4), _minimum, _maximum); }

KTString* QVSignatureNumFormatter::getIncrementedValueForString(KTString* s, int steps)
{
    // A drag needs ten pixels per step: 25 pixels add 2, and 9 add nothing.
    return getStringForIntValue(getIntValueForString(s) + (isDragging() ? steps / 10 : steps));
}

// Any text is accepted because reading it always ends in a number within the range.
bool QVSignatureNumFormatter::stringIsValid(KTString*) { return true; }

KTString* QVSignatureDenomFormatter::getStringForIntValue(int value)
{
    // Zero and negative values show as 1, others as the power of two below.
    int exponent = value > 0 ? std::min(powerOfTwoExponent(value), 30) : 0;
    // The cap at 30 keeps the shift inside a signed 32-bit int.
    return KTString::createWithFormat("%d", 1 << exponent);
}

int QVSignatureDenomFormatter::getIntValueForString(KTString* s)
{
    float value;
    if (!s || std::sscanf(s->getCString(), "%f", &value) != 1)
        value = 4;
    // Rounds down to a power of two: "6.5" gives exponent 2, so 4. A range limit is returned as it
    // stands when it applies, so the limits should be powers of two themselves.
    int exponent = value > 0 ? std::min(powerOfTwoExponent(value), 30) : 0;
    return std::clamp(1 << exponent, _minimum, _maximum);
}

KTString* QVSignatureDenomFormatter::getIncrementedValueForString(KTString* s, int steps)
{
    // Steps move the exponent, so each one doubles or halves the value: "8" goes to 16 or to 4.
    int exponent = powerOfTwoExponent(getIntValueForString(s)) + (isDragging() ? steps / 10 : steps);
    // A negative exponent cannot be shifted by; it becomes 0, which the clamp below raises to the
    // minimum.
    int value = exponent < 0 ? 0 : 1 << std::min(exponent, 30);
    return getStringForIntValue(std::clamp(value, _minimum, _maximum));
}

bool QVSignatureDenomFormatter::stringIsValid(KTString*) { return true; }

//==============================================================================
// Cents

void QVCentFormatter::initObject()
{
    KTNumberFormatter::initObject();
    setPrecision(1);
    setUnitString(KTSTR("cent"));
}

KTString* QVCentFormatter::getStringForFloatValue(float value)
{
    // Fixed texts come first, so they can also stand for values that have no logarithm.
    if (KTString* fixed = getDefaultStringValueForFloatValue(value))
        return fixed;
    // Written as a negation so that NaN is caught along with zero and negative ratios.
    if (!(value > 0))
        return KTSTR("---");
    // The limits are the ratio's; the cents themselves are not limited.
    return _getStringForFloatValueWithLimits(float(std::log(value) * kCentsPerLogUnit), -FLT_MAX, FLT_MAX);
}

float QVCentFormatter::getFloatValueForString(KTString* s)
{
    // When the text matches no fixed value, reading goes on with the cases below.
    if (s && hasDefaultStringValues())
        if (KTNumber* fixed = KTCast<KTNumber>(getObjectValueForDefaultStringValue(s)))
            return fixed->getFloatValue();
    if (s && std::strcmp(s->getCString(), "---") == 0)
        return 0;
    double cents = _getFloatValueForStringWithLimits(s, -FLT_MAX, FLT_MAX);
    // Inverse of the logarithm used for display: 0 cents gives ratio 1, and 1200 gives a hair
    // under 2 because of the rounded constant.
    return float(std::exp2(cents * kOctavesPerCent));
}

KTString* QVCentFormatter::getIncrementedValueForString(KTString* s, int steps)
{
    // The step is added in cents, so it is the same interval at any pitch: by default one step
    // from ratio 1 gives 10 cents, about 1.0058. From "---" the ratio is 0 and its logarithm minus
    // infinity, which exp2 turns back into 0 and the clamp into the minimum ratio.
    double cents = std::log(getFloatValueForString(s)) * kCentsPerLogUnit + steps * double(_centIncrement);
    double ratio = std::clamp(std::exp2(cents * kOctavesPerCent), double(getMinFloatValue()), double(getMaxFloatValue()));
    return getStringForFloatValue(float(ratio));
}
