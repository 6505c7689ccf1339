// QVBarTimeDefinition: the arithmetic inside one section of the time map.
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"

#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Converts between seconds, quarter beats and integer quanta inside one section of constant
// signature and tempo that starts at _externalTime. Undoable changes run through the underscore
// primitives, which register the inverse call, store the value, drop the cached values and
// announce the change; the public setters combine them. Durations, neighbours and start values are
// cached behind three flags and computed on demand, the start values by summing over the earlier
// sections of the time track. An optional list of individual beats, in seconds from the section
// start, bends the first bar; elsewhere the beats are even.
static void setUpBarTimeDefinition(KTClassDescription* description) { description->setVersion(6); }
KT_IMPLEMENT_CLASS_WITH_SETUP(QVBarTimeDefinition, KTModelObject, setUpBarTimeDefinition)

namespace {

// The public setter and initWith pass through here. The primitive _setTempo stores what it is
// given, so a caller using it directly has to keep the range itself.
double clampTempo(double tempo)
{
    return std::clamp(tempo, QVBarTimeDefinition::kMinimumTempo, QVBarTimeDefinition::kMaximumTempo);
}

// A power of two has a single bit set, so denom & (denom - 1) is zero: 8 & 7 gives 0, while 12 &
// 11 gives 8 and is refused.
bool isValidDenominator(int denom)
{
    return denom >= 1 && denom <= QVBarTimeDefinition::kMaximumDenominator && (denom & (denom - 1)) == 0;
}

} // namespace

KTModelObjectChangeKind* QVBarTimeDefinition::barTimeDefinitionDidChangeKind()
{
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("barTimeDefinitionDidChangeKind"));
    return kind;
}

void QVBarTimeDefinition::releaseObjects()
{
    // The list of beats is released here, but the time track is not: the section merely points to
    // it.
    KTReleaseAndClear(_individualBeats);
    KTModelObject::releaseObjects();
}

KTModelObject* QVBarTimeDefinition::getSuperobject() { return _timeTrack; }

// Registers no inverse call, unlike the other primitives. The neighbours are looked up in the
// track, so the cached ones go with the old track.
void QVBarTimeDefinition::_setTimeTrack(QVTimeTrack* timeTrack)
{
    _timeTrack = timeTrack;
    invalidateDerivedValues();
}

//==============================================================================
// Archive

void QVBarTimeDefinition::encodeWithCoder(KTCoder* coder)
{
    // The order of these calls is the file format: initWithCoder reads the fields back in the same
    // order, and a new field needs a higher class version. The previous external times are not
    // written.
    KTModelObject::encodeWithCoder(coder);
    coder->encodeObjectReference(_timeTrack);
    coder->encodeInt(_signatureNum);
    coder->encodeInt(_signatureDenom);
    coder->encodeBool(_triplets);
    coder->encodeDouble(_tempo);
    coder->encodeDouble(_externalTime);
    coder->encodeDouble(_externalTimeAnchor);
    coder->encodeBool(_isNewDefinitionSequenceStart);
    coder->encodeObject(_individualBeats);
}

// Reads archives of all versions by skipping fields that came later: the anchor came with 2, the
// track and the sequence flag with 3, doubles instead of floats with 4, triplets with 5 and
// individual beats with 6.
void QVBarTimeDefinition::initWithCoder(KTCoder* coder)
{
    KTModelObject::initWithCoder(coder);
    int version = coder->getVersionForClassname(KTSTR("QVBarTimeDefinition"));
    if (version >= 3) {
        KTObject* track = coder->decodeObject();
        // An object of another class is ignored, which leaves the section without a track.
        _timeTrack = track && track->isKindOfClassWithName(KTSTR("QVTimeTrack")) ? static_cast<QVTimeTrack*>(track) : nullptr;
    }
    _signatureNum = coder->decodeInt();
    _signatureDenom = coder->decodeInt();
    if (version >= 5)
        _triplets = coder->decodeBool();
    if (version >= 4) {
        _tempo = coder->decodeDouble();
        _externalTime = coder->decodeDouble();
        _externalTimeAnchor = coder->decodeDouble();
    } else {
        _tempo = coder->decodeFloat();
        _externalTime = coder->decodeFloat();
        if (version >= 2)
            _externalTimeAnchor = coder->decodeFloat();
    }
    // The previous times are not in the archive. They start equal to the loaded ones, so
    // resetExternalTime goes back to the state of the file.
    _prevExternalTime = _externalTime;
    _prevExternalTimeAnchor = _externalTimeAnchor;
    if (version >= 3)
        _isNewDefinitionSequenceStart = coder->decodeBool();
    if (version >= 6) {
        KTObject* beats = coder->decodeObject();
        // Its elements are read only later; awakeAfterUsingCoder checks them.
        if (beats && beats->isKindOfClassWithName(KTSTR("KTStorage")))
            KTAssign(_individualBeats, static_cast<KTStorage*>(beats));
    }
    // Every unit of the section divides by these; a damaged file must not
    // turn into a division by zero, so it is refused instead.
    if (_signatureNum < 1 || _signatureNum > kMaximumNumerator || !isValidDenominator(_signatureDenom) || !(_tempo >= kMinimumTempo && _tempo <= kMaximumTempo)
        || !std::isfinite(_externalTime) || !std::isfinite(_externalTimeAnchor)) {
        // Decoding is cancelled, yet the section still receives usable values below, so that code
        // touching it before it is discarded divides by valid numbers. The tempo test is written
        // as a negated range, which also catches NaN.
        coder->cancelCodingWithReason(KTString::createWithFormat(
            "QVBarTimeDefinition: invalid section %d/%d at tempo %g.", int(_signatureNum), int(_signatureDenom), _tempo));
        _signatureNum = 4;
        _signatureDenom = 4;
        _tempo = 120.0;
        // Finite times are kept. For the others the previous value is cleared too, or
        // resetExternalTime would bring the bad one back.
        if (!std::isfinite(_externalTime))
            _externalTime = _prevExternalTime = 0;
        if (!std::isfinite(_externalTimeAnchor))
            _externalTimeAnchor = _prevExternalTimeAnchor = 0;
    }
    invalidateDerivedValues();
}

void QVBarTimeDefinition::awakeAfterUsingCoder(KTCoder* coder)
{
    KTModelObject::awakeAfterUsingCoder(coder);
    // Readers of the list treat its bytes as doubles, so another element size or stored references
    // would be misread. Without the list the section falls back to even beats.
    if (_individualBeats && (_individualBeats->storesElementsByReference() || _individualBeats->getElementSize() != int(sizeof(double)))) {
        coder->cancelCodingWithReason(KTSTR("QVBarTimeDefinition: the individual beats are not a list of doubles."));
        KTReleaseAndClear(_individualBeats);
    }
}

//==============================================================================
// Primitives

void QVBarTimeDefinition::didChangeValues()
{
    // The caches must go first, so that whoever reacts to the change by asking for a duration gets
    // the new one.
    invalidateDerivedValues();
    didChange(barTimeDefinitionDidChangeKind());
}

// One undoable change of a stored field: the inverse call restores the old
// value through the same primitive.
void QVBarTimeDefinition::changeField(const char* primitive, double& field, double value)
{
    // The old value is recorded before it is overwritten. The primitive's name must match its
    // entry in the method table below.
    registerInverseMethodCall(primitive, "vd", field);
    field = value;
    didChangeValues();
}

void QVBarTimeDefinition::changeField(const char* primitive, bool& field, bool value)
{
    registerInverseMethodCall(primitive, "vc", int(field));
    field = value;
    didChangeValues();
}

void QVBarTimeDefinition::_setSignatureNum(int num)
{
    // Records the stored value, not the requested one. A request for 0 is stored as 1.
    registerInverseMethodCall("_setSignatureNum", "vi", int(_signatureNum));
    // Kept to what a file can hold and read back: whatever a loop tag, a
    // script or the inspector asks for, the section stays readable.
    _signatureNum = std::clamp(num, 1, kMaximumNumerator);
    didChangeValues();
}

// Stores the power of two nearest to the request on a logarithmic scale: 5 becomes 4, 6 becomes 8
// and 12 becomes 16. Zero and negative requests give 1.
void QVBarTimeDefinition::_setSignatureDenom(int denom)
{
    registerInverseMethodCall("_setSignatureDenom", "vi", int(_signatureDenom));
    int stored = 1;
    if (denom > 0) {
        // The factor is 1 / ln 2, which turns the natural logarithm into one of base 2. For 6 this
        // is 2.58 + 0.5, truncated to 3, hence 8. The exponent is capped at 30 below so that the
        // power still fits an int.
        const int e = std::max(int(std::log(double(denom)) * 1.442695041 + 0.5), 0);
        // Shorter beats have no whole quanta per tick; a file with them
        // would not be read back.
        stored = std::min(int(std::pow(2.0, std::min(e, 30)) + 0.5), kMaximumDenominator);
    }
    _signatureDenom = stored;
    didChangeValues();
}

void QVBarTimeDefinition::_setTriplets(bool triplets) { changeField("_setTriplets", _triplets, triplets); }

void QVBarTimeDefinition::_setTempo(double tempo) { changeField("_setTempo", _tempo, tempo); }

void QVBarTimeDefinition::_setExternalTime(double time) { changeField("_setExternalTime", _externalTime, time); }

void QVBarTimeDefinition::_setExternalTimeAnchor(double time) { changeField("_setExternalTimeAnchor", _externalTimeAnchor, time); }

void QVBarTimeDefinition::_setPrevExternalTime(double time) { changeField("_setPrevExternalTime", _prevExternalTime, time); }

void QVBarTimeDefinition::_setPrevExternalTimeAnchor(double time) { changeField("_setPrevExternalTimeAnchor", _prevExternalTimeAnchor, time); }

void QVBarTimeDefinition::_setIsNewDefinitionSequenceStart(bool flag) { changeField("_setIsNewDefinitionSequenceStart", _isNewDefinitionSequenceStart, flag); }

void QVBarTimeDefinition::_setIndividualBeats(KTStorage* beats)
{
    // The old list goes to the inverse call before KTAssign replaces it.
    registerInverseMethodCall("_setIndividualBeats", "v@", _individualBeats);
    KTAssign(_individualBeats, beats);
    didChangeValues();
}

// Lists the primitives under the names that the inverse calls use. A primitive renamed in one
// place has to be renamed in the other.
KT_IMPLEMENT_METHOD_TABLE(QVBarTimeDefinition, KTModelObject,
    KT_HIDDEN_SETTER(QVBarTimeDefinition, "_setTimeTrack", "QVTimeTrack *", _setTimeTrack),
    KT_HIDDEN_SETTER(QVBarTimeDefinition, "_setSignatureNum", "int", _setSignatureNum),
    KT_HIDDEN_SETTER(QVBarTimeDefinition, "_setSignatureDenom", "int", _setSignatureDenom),
    KT_HIDDEN_SETTER(QVBarTimeDefinition, "_setTriplets", "bool", _setTriplets),
    KT_HIDDEN_SETTER(QVBarTimeDefinition, "_setIsNewDefinitionSequenceStart", "bool", _setIsNewDefinitionSequenceStart),
    KT_HIDDEN_SETTER(QVBarTimeDefinition, "_setTempo", "double", _setTempo),
    KT_HIDDEN_SETTER(QVBarTimeDefinition, "_setExternalTime", "double", _setExternalTime),
    KT_HIDDEN_SETTER(QVBarTimeDefinition, "_setExternalTimeAnchor", "double", _setExternalTimeAnchor),
    KT_HIDDEN_SETTER(QVBarTimeDefinition, "_setPrevExternalTime", "double", _setPrevExternalTime),
    KT_HIDDEN_SETTER(QVBarTimeDefinition, "_setPrevExternalTimeAnchor", "double", _setPrevExternalTimeAnchor),
    KT_HIDDEN_SETTER(QVBarTimeDefinition, "_setIndividualBeats", "KTStorage *", _setIndividualBeats))

//==============================================================================
// Public setters and initialisers

void QVBarTimeDefinition::setSignatureNum(int num)
{
    _setSignatureNum(num);
}

void QVBarTimeDefinition::setSignatureDenom(int denom)
{
    _setSignatureDenom(denom);
    invalidateDerivedValues();
}

void QVBarTimeDefinition::setSignature(int num, int denom)
{
    // Two separate changes, each with its own inverse call and notification: going from 4/4 to
    // 7/8, an observer sees 7/4 in between.
    _setSignatureNum(num);
    _setSignatureDenom(denom);
}

void QVBarTimeDefinition::setTriplets(bool triplets) { _setTriplets(triplets); }
void QVBarTimeDefinition::setNewDefinitionSequenceStart(bool flag) { _setIsNewDefinitionSequenceStart(flag); }

// Changes the tempo and rescales the individual beats to match. A section that stands alone also
// moves its start so that the anchor keeps its musical position; with other sections around, the
// start stays where it is.
void QVBarTimeDefinition::setTempo(double tempo)
{
    double old = _tempo;
    _setTempo(clampTempo(tempo));
    if (!_timeTrack || isTheOnlyDefinition()) {
        double anchor = _externalTimeAnchor;
        // Stretches the distance from start to anchor by old / new tempo. With the start at 8, the
        // anchor at 10 and a change from 120 to 60, the start becomes 10 - 2 * 120 / 60 = 6. It
        // uses the stored tempo, which may have been clamped.
        _setExternalTime(anchor - (anchor - _externalTime) * old / _tempo);
        _setPrevExternalTime(_externalTime);
    }
    invalidateDerivedValues();
    // Must follow the change, since the method scales from the old tempo to the one now stored.
    adaptIndividualBeatsFromOldTempo(old);
}

// Moves start and anchor to one time and makes it the state that resetExternalTime returns to.
void QVBarTimeDefinition::setExternalTime(double time)
{
    _setExternalTime(time);
    _setExternalTimeAnchor(time);
    _setPrevExternalTime(time);
    _setPrevExternalTimeAnchor(time);
}

void QVBarTimeDefinition::offsetExternalTimeBy(double delta, bool alsoAnchor)
{
    _setExternalTime(_externalTime + delta);
    // Reads the start already moved by the line above, so the offset becomes the new state to
    // return to. Adding delta here again would count it twice.
    _setPrevExternalTime(_externalTime);
    if (alsoAnchor) {
        _setExternalTimeAnchor(_externalTimeAnchor + delta);
        _setPrevExternalTimeAnchor(_externalTimeAnchor);
    }
}

// Goes back to the previous times. This undoes moves made through the primitives for start and
// anchor alone; the public setters update the previous values as well.
void QVBarTimeDefinition::resetExternalTime()
{
    _setExternalTime(_prevExternalTime);
    _setExternalTimeAnchor(_prevExternalTimeAnchor);
}

void QVBarTimeDefinition::setIndividualBeats(KTStorage* beats) { _setIndividualBeats(beats); }

void QVBarTimeDefinition::deleteIndividualBeats()
{
    // Without a list there is nothing to change, so no inverse call and no notification are
    // produced.
    if (_individualBeats)
        _setIndividualBeats(nullptr);
}

void QVBarTimeDefinition::adaptIndividualBeatsFromOldTempo(double oldTempo)
{
    const double* b = nullptr;
    int n = beatEntries(&b);
    if (n == 0)
        return;
    // Builds a new list instead of scaling in place, because the old one is handed to the inverse
    // call and has to keep its values.
    KTRef<KTStorage> scaled = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
    scaled->setStoresElementsByReference(false);
    scaled->setElementSize(sizeof(double));
    scaled->setDataEncoding(KTDataEncoding64);
    for (int k = 0; k < n; ++k) {
        // Times shrink as the tempo rises: an entry at 0.5 s goes to 1.0 s when the tempo falls
        // from 120 to 60.
        double value = b[k] * oldTempo / _tempo;
        scaled->addElement(&value);
    }
    setIndividualBeats(scaled.get());
}

// Chooses the tempo at which the given number of bars fills the span to the next section; 0 lets
// the method pick the number. Without a next section nothing changes and the result is true.
bool QVBarTimeDefinition::adaptTempoToNextBarDefinition(int bars)
{
    QVBarTimeDefinition* next = nextDefinition();
    if (!next)
        return true;
    double old = _tempo;
    double span = next->getExternalTime() - _externalTime;
    double barDuration = getBarDuration();
    // Rounds to the nearest whole number of bars at the current tempo: with bars of 2 s and a span
    // of 7.4 s, (1 + 7.4) / 2 = 4.2 gives 4.
    if (bars == 0)
        bars = QVTruncateToInt((barDuration / 2 + span) / barDuration);
    int m = bars <= 0 ? 1 : bars;
    // Quarter beats per minute from the length one beat must have. In 4/4, 7.4 s over 4 bars of 4
    // beats makes 0.4625 s a beat and a tempo of about 129.7.
    double tempo = (60.0 / _signatureDenom * 4) / (span / m / _signatureNum);
    // Becomes false when the tempo had to be limited, in which case the bars do not fill the span
    // exactly.
    bool withinLimits = true;
    // A span of zero or less cannot be filled; it is treated as the fastest tempo.
    if (!(tempo <= kMaximumTempo)) {
        tempo = kMaximumTempo;
        withinLimits = false;
    } else if (tempo < kMinimumTempo) {
        tempo = kMinimumTempo;
        withinLimits = false;
    }
    // Uses the primitive rather than setTempo, which could move the start of the section and with
    // it the span just measured.
    _setTempo(tempo);
    invalidateDerivedValues();
    adaptIndividualBeatsFromOldTempo(old);
    return withinLimits;
}

void QVBarTimeDefinition::initWith(int num, int denom, double tempo, double time)
{
    _setSignatureNum(num);
    _setSignatureDenom(denom);
    // Clamped here because the primitive does not do it; the signature primitives limit their
    // values themselves.
    _setTempo(clampTempo(tempo));
    _setExternalTime(time);
    _setExternalTimeAnchor(time);
    _setPrevExternalTime(time);
    _setPrevExternalTimeAnchor(time);
}

// Copies signature, tempo, times and beats. The time track and the sequence flag are not taken
// over, and the previous times come from the other section's current ones.
void QVBarTimeDefinition::initFromBarTimeDefinition(QVBarTimeDefinition* other)
{
    _setSignatureNum(other->_signatureNum);
    _setSignatureDenom(other->_signatureDenom);
    _setTriplets(other->_triplets);
    _setTempo(other->_tempo);
    _setExternalTime(other->_externalTime);
    _setExternalTimeAnchor(other->_externalTimeAnchor);
    _setPrevExternalTime(other->_externalTime);
    _setPrevExternalTimeAnchor(other->_externalTimeAnchor);
    if (other->_individualBeats)
        _setIndividualBeats(KTStorage::createWithStorage(other->_individualBeats));
}

// Makes a new section that starts at the bar line near the given time, or returns null if no bar
// line inside this section fits. The result is autoreleased and belongs to no track yet, so the
// caller has to insert or retain it.
QVBarTimeDefinition* QVBarTimeDefinition::splitAt(double time)
{
    double barDuration = getBarDuration();
    // Half a beat of tolerance lets a time just before a bar line count as that line. In 4/4 at
    // 120 from 0, a time of 3.8 gives (3.8 + 0.25) / 2 = 2.025, so the split falls on bar 2 at 4.0
    // s.
    int c = QVTruncateToInt((time - _externalTime + getBeatDuration() / 2) / barDuration);
    // Bar 0 is the start of this section itself, where there is nothing to split off.
    if (c <= 0)
        return nullptr;
    // The bar at this count is the start of the next section, so a split has to lie before it.
    if (hasNextDefinition() && c >= getBarCountToNextDefinition())
        return nullptr;
    _setExternalTimeAnchor(_externalTime);
    QVBarTimeDefinition* split = KTNewObject<QVBarTimeDefinition>();
    split->initFromBarTimeDefinition(this);
    double start = _externalTime + c * barDuration;
    split->_setExternalTime(start);
    split->_setExternalTimeAnchor(start);
    split->_setPrevExternalTime(start);
    split->_setPrevExternalTimeAnchor(start);
    return static_cast<QVBarTimeDefinition*>(split->autorelease());
}

// Clears this section's own flags. Later sections sum over this one but have flags of their own,
// which are not reached from here.
void QVBarTimeDefinition::invalidateDerivedValues()
{
    _durationsValid = false;
    _neighboursValid = false;
    _startValuesValid = false;
}

//==============================================================================
// Durations and units

void QVBarTimeDefinition::computeDurations()
{
    // Quanta per beat: 3072 for a denominator of 4, 1536 for 8. Since 12288 is 3 * 4096, the
    // powers of two in use divide it without remainder.
    int q = 12288 / _signatureDenom;
    // The tempo counts quarters, so the denominator scales the beat: at 120 a beat of 6/8 lasts
    // 0.25 s and its bar 1.5 s.
    _beatDuration = (60.0 / _tempo) / _signatureDenom * 4;
    _barDuration = _signatureNum * _beatDuration;
    // At most two entries follow. They name the lengths that split into three parts instead of
    // two: a group of three beats when the numerator is a multiple of 3, and the single beat when
    // triplets are on.
    _tripledQuantaCount = 0;
    if (_signatureNum % 3 == 0)
        _tripledQuanta[_tripledQuantaCount++] = 3 * q;
    if (_triplets)
        _tripledQuanta[_tripledQuantaCount++] = q;
    // Signatures such as 6/8 or 9/8 count in groups of three, so the base beat of 6/8 is 3 * 1536
    // = 4608 quanta. A numerator of 3 keeps its single beats.
    _baseBeatQuanta = (_signatureNum % 3 == 0 && _signatureNum != 3) ? 3 * q : q;
    _durationsValid = true;
}

double QVBarTimeDefinition::getBeatDuration()
{
    if (!_durationsValid)
        computeDurations();
    return _beatDuration;
}

double QVBarTimeDefinition::getBarDuration()
{
    if (!_durationsValid)
        computeDurations();
    return _barDuration;
}

int QVBarTimeDefinition::getBaseBeatQuanta()
{
    if (!_durationsValid)
        computeDurations();
    return _baseBeatQuanta;
}

int QVBarTimeDefinition::getQuantaPerBeat() { return 12288 / _signatureDenom; }
int QVBarTimeDefinition::getQuantaPerBar() { return getQuantaPerBeat() * _signatureNum; }
int QVBarTimeDefinition::getQuantaPerSubBeat() { return getQuantaPerBeat() / 4; }
// A tick is 1/96 of a beat. At a denominator of 128 a beat has 96 quanta and a tick exactly 1; a
// shorter beat would give 0.
int QVBarTimeDefinition::getQuantaPerTick() { return getQuantaPerBeat() / 96; }
double QVBarTimeDefinition::getQuantaPerTime() { return kQuantaPerQuarter * _tempo / 60.0; }
double QVBarTimeDefinition::getTimePerQuanta() { return 1.0 / getQuantaPerTime(); }
// The denominator cancels out, leaving 60 / tempo: 0.5 s at 120, in 4/4 as in 6/8.
double QVBarTimeDefinition::getQuarterBeatDuration() { return 0.25 * getBeatDuration() * _signatureDenom; }
double QVBarTimeDefinition::getQuarterBeatsPerSecond() { return 1.0 / getQuarterBeatDuration(); }
double QVBarTimeDefinition::getQuarterBeatsPerBar() { return double(getQuantaPerBar()) / kQuantaPerQuarter; }
// The list has one entry per sixteenth, which makes 4 steps per beat for a denominator of 4 and 1
// for 16. Above 16 the division gives 0, which callers have to test before stepping by it.
int QVBarTimeDefinition::getSubBeatCountPerDefinedBeatForIndividualBeatsMap() { return 16 / _signatureDenom; }

bool QVBarTimeDefinition::isTripledQuanta(int quanta)
{
    if (!_durationsValid)
        computeDurations();
    for (int i = 0; i < _tripledQuantaCount; ++i)
        if (_tripledQuanta[i] == quanta)
            return true;
    return false;
}

// Returns the next finer grid: 3072 quanta become 1024 where that length is tripled and 1536
// otherwise. An input of 0 or 1 gives 1, so that the result can still serve as a divisor.
int QVBarTimeDefinition::getSubquantaForQuanta(int quanta)
{
    int sub = isTripledQuanta(quanta) ? quanta / 3 : quanta / 2;
    if (sub == 0) {
        KTLog("QVBarTimeDefinition::getSubquantaForQuanta QUANTA TOO SMALL!");
        return 1;
    }
    return sub;
}

// Returns the longest beat of the section. It begins with the even beat, so the result is not
// shorter than that even if every individual beat is.
double QVBarTimeDefinition::getMaximumBeatDuration()
{
    double maximum = getBeatDuration();
    const double* b = nullptr;
    int n = beatEntries(&b);
    int s = getSubBeatCountPerDefinedBeatForIndividualBeatsMap();
    if (n == 0 || s <= 0)
        return maximum;
    double previous = 0;
    // Walks from beat to beat, not entry to entry: in 4/4 with 17 entries it visits 4, 8, 12 and
    // 16, the last being the end of the bar.
    for (int k = s; k < n; k += s) {
        maximum = std::max(maximum, b[k] - previous);
        previous = b[k];
    }
    return maximum;
}

//==============================================================================
// Neighbours and start values

void QVBarTimeDefinition::computeNeighbours()
{
    // These defaults hold for a section without a track. One that is not in its track's list
    // likewise ends up without neighbours.
    _previous = _next = nullptr;
    _isOnly = true;
    if (_timeTrack) {
        KTList* sections = _timeTrack->getBarPositions();
        int index = sections->getIndexOfObjectIdenticalTo(this);
        _isOnly = sections->getCount() == 1;
        if (index >= 0) {
            if (index > 0)
                _previous = static_cast<QVBarTimeDefinition*>(sections->getObjectAtIndex(index - 1));
            if (index + 1 < sections->getCount())
                _next = static_cast<QVBarTimeDefinition*>(sections->getObjectAtIndex(index + 1));
        }
    }
    _neighboursValid = true;
}

QVBarTimeDefinition* QVBarTimeDefinition::nextDefinition()
{
    if (!_neighboursValid)
        computeNeighbours();
    return _next;
}

QVBarTimeDefinition* QVBarTimeDefinition::previousDefinition()
{
    if (!_neighboursValid)
        computeNeighbours();
    return _previous;
}

bool QVBarTimeDefinition::hasPreviousDefinition() { return previousDefinition() != nullptr; }
bool QVBarTimeDefinition::hasNextDefinition() { return nextDefinition() != nullptr; }
bool QVBarTimeDefinition::isFirstDefinition() { return !hasPreviousDefinition(); }
bool QVBarTimeDefinition::isLastDefinition() { return !hasNextDefinition(); }

bool QVBarTimeDefinition::isTheOnlyDefinition()
{
    if (!_neighboursValid)
        computeNeighbours();
    return _isOnly;
}

bool QVBarTimeDefinition::isTheOnlyDefinitionInSequence()
{
    // Asks the track directly instead of using the cached neighbours, so it holds even if the list
    // has changed since they were computed.
    return !_timeTrack || _timeTrack->getBarPositions()->getCount() == 1;
}

// Counts the bars up to the next section and adds up bars and quanta of the sections before this
// one. The last section has a count of 0 since nothing bounds it.
void QVBarTimeDefinition::computeStartValues()
{
    QVBarTimeDefinition* next = nextDefinition();
    _barCountToNext = 0;
    if (next) {
        double barDuration = getBarDuration();
        // Half a beat of tolerance, as in splitAt, keeps a rounding error in the times from losing
        // a bar: 7.9999 s with bars of 2 s still counts as 4.
        _barCountToNext = QVTruncateToInt((next->_externalTime - _externalTime + getBeatDuration() / 2) / barDuration);
    }
    // The sums run over the earlier sections. Walking back only to the
    // nearest section that already knows its own keeps a full recomputation
    // linear instead of quadratic in the number of sections.
    QVBarTimeDefinition* previous = previousDefinition();
    if (!previous) {
        _barNumberAtStart = 0;
        _quantaAtStart = 0;
    } else {
        QVBarTimeDefinition* chain[64];
        int depth = 0;
        QVBarTimeDefinition* known = previous;
        // Stops at a section with valid values, at the beginning, or when the array is full.
        while (known && !known->_startValuesValid && depth < 64) {
            chain[depth++] = known;
            known = known->previousDefinition();
        }
        // Reached when more than 64 sections lack their values. For section 100, counted from 0,
        // the chain holds 99 down to 36 and section 35 recurses, so there is one recursion per 65
        // sections and not one for each.
        if (known && !known->_startValuesValid)
            known->computeStartValues();
        // Runs from the earliest section to the latest, so each finds its predecessor ready. Entry
        // 0 is the direct predecessor, whose values are used next.
        for (int i = depth - 1; i >= 0; --i)
            chain[i]->computeStartValues();
        _barNumberAtStart = QVTruncateToInt(double(previous->_barNumberAtStart) + previous->_barCountToNext);
        // Adds in double so that the sum cannot overflow an int before the conversion. Four bars
        // of 3/4 after a section starting at 0 give 4 * 9216 = 36864.
        _quantaAtStart = QVTruncateToInt(double(previous->_quantaAtStart) + double(previous->_barCountToNext) * previous->getQuantaPerBar());
    }
    _startValuesValid = true;
}

int QVBarTimeDefinition::getBarCountToNextDefinition()
{
    if (!_startValuesValid)
        computeStartValues();
    return _barCountToNext;
}

int QVBarTimeDefinition::getBarNumberForDefinitionStart()
{
    if (!_startValuesValid)
        computeStartValues();
    return _barNumberAtStart;
}

int QVBarTimeDefinition::getQuantaForDefinitionStart()
{
    if (!_startValuesValid)
        computeStartValues();
    return _quantaAtStart;
}

double QVBarTimeDefinition::getQuarterBeatPositionForDefinitionStart()
{
    return double(getQuantaForDefinitionStart()) / kQuantaPerQuarter;
}

double QVBarTimeDefinition::getQuarterBeatPositionForDefinitionEnd()
{
    QVBarTimeDefinition* next = nextDefinition();
    // The last section has no end, which is reported as -1; callers must test for it before using
    // the result as a position.
    return next ? next->getQuarterBeatPositionForDefinitionStart() : -1;
}

double QVBarTimeDefinition::getExternalEndTime()
{
    QVBarTimeDefinition* next = nextDefinition();
    return next ? next->_externalTime : -1;
}

//==============================================================================
// Conversions

bool QVBarTimeDefinition::hasIndividualBeats() const
{
    // A storage of another element size (from a damaged file) is no list of times.
    return _individualBeats && _individualBeats->getCount() >= 2 && !_individualBeats->storesElementsByReference()
        && _individualBeats->getElementSize() == int(sizeof(double));
}

// Returns the number of entries, which is 0 or at least 2. On 0 the pointer is left as it was, and
// otherwise it points into the storage and lasts no longer than that does.
int QVBarTimeDefinition::beatEntries(const double** entries) const
{
    if (!hasIndividualBeats())
        return 0;
    *entries = static_cast<const double*>(_individualBeats->getBytes());
    return _individualBeats->getCount();
}

int QVBarTimeDefinition::entryAtOrBefore(const double* b, int n, double d)
{
    // Starts at n - 2 so that entry k + 1 exists for every result but -1, which means that d lies
    // before the first entry. A d past the last entry gives the last interval.
    for (int k = n - 2; k >= 0; --k)
        if (d >= b[k])
            return k;
    return -1;
}

double QVBarTimeDefinition::getBeatForSongTime(double time)
{
    double d = time - _externalTime;
    double p = getQuarterBeatPositionForDefinitionStart();
    const double* b = nullptr;
    int n = beatEntries(&b);
    // The list describes the first bar alone. Times before the section or after that bar use the
    // even tempo below.
    if (n > 0 && d > 0 && d < getBarDuration()) {
        int k = entryAtOrBefore(b, n, d);
        if (k < 0)
            return p;
        double interval = b[k + 1] - b[k];
        // Two equal entries have no length to divide by; the position is then that of the first.
        double fraction = interval > 0 ? (d - b[k]) / interval : 0;
        // Spreads the bar evenly over the n - 1 intervals. In 4/4 with 17 entries, halfway through
        // interval 4 gives 4 * 4.5 / 16 = 1.125 quarter beats.
        return p + getQuarterBeatsPerBar() * (k + fraction) / (n - 1);
    }
    return p + d * getQuarterBeatsPerSecond();
}

double QVBarTimeDefinition::getSongTimeForBeat(double beat)
{
    double e = beat - getQuarterBeatPositionForDefinitionStart();
    const double* b = nullptr;
    int n = beatEntries(&b);
    // The reverse of getBeatForSongTime, with four entries to a quarter beat. A beat of 1.125
    // gives 4.5, so the time lies halfway between entries 4 and 5. The bound keeps i + 1 inside
    // the list.
    if (n > 0 && e > 0 && 4 * e < n - 1) {
        int i = QVTruncateToInt(4 * e);
        return _externalTime + b[i] + (b[i + 1] - b[i]) * (4 * e - i);
    }
    return _externalTime + e * getQuarterBeatDuration();
}

double QVBarTimeDefinition::getTimeForQuanta(int quanta)
{
    return getSongTimeForBeat(double(quanta) / kQuantaPerQuarter);
}

int QVBarTimeDefinition::getQuantaForTime(double time, int grid)
{
    // Guards the division below; a grid of 1 leaves the quanta as they are.
    grid = std::max(grid, 1);
    double d = time - _externalTime;
    int sign = 1;
    // Works on the distance and restores the sign at the end, so that rounding is symmetric around
    // the section start.
    if (d < 0) {
        sign = -1;
        d = -d;
    }
    double q;
    if (hasIndividualBeats() && sign > 0 && d < getBarDuration())
        q = std::trunc((getBeatForSongTime(time) - getQuarterBeatPositionForDefinitionStart()) * kQuantaPerQuarter + 0.5);
    else
        q = std::trunc(d * getQuantaPerTime() + 0.5);
    // Rounds to the nearest grid step, counted from the section start: with a grid of 768, 1200
    // quanta become trunc(1584 / 768) * 768 = 1536.
    double r = grid * std::trunc((q + grid / 2.0) / grid);
    return QVTruncateToInt(sign * r + getQuantaForDefinitionStart());
}

void QVBarTimeDefinition::getBeatStartTimeForExternalTime(double time, double* beatStart, int* beatInBar)
{
    double d = time - _externalTime;
    double beatDuration = getBeatDuration();
    int num = _signatureNum;
    if (d < 0) {
        // Before the section the beats run on evenly and the beat number wraps backwards. In 4/4
        // with beats of 0.5 s, 0.7 s before the start gives c = 1, a beat start 1.0 s before it
        // and beat 2 of the bar.
        int64_t c = QVTruncateToInt64(-d / beatDuration);
        *beatStart = _externalTime - (c + 1) * beatDuration;
        *beatInBar = int((num - (c + 1) % num) % num);
        return;
    }
    const double* b = nullptr;
    int n = beatEntries(&b);
    int s = getSubBeatCountPerDefinedBeatForIndividualBeatsMap();
    if (n > 0 && s > 0 && d < b[n - 1]) {
        // Looks for the first beat that starts after the time; the one before it contains the
        // time. Beat 0 is taken to start at the section itself.
        for (int k = 1; k * s < n; ++k)
            if (b[k * s] > d) {
                *beatStart = k == 1 ? _externalTime : _externalTime + b[(k - 1) * s];
                *beatInBar = k - 1;
                return;
            }
        *beatStart = _externalTime + getBarDuration();
        *beatInBar = 0;
        return;
    }
    // After the individual beats, counting is even from the section start: 5.2 s with beats of 0.5
    // s is beat 10, which is beat 2 of a 4/4 bar.
    int64_t c = QVTruncateToInt64(d / beatDuration);
    *beatStart = _externalTime + c * beatDuration;
    *beatInBar = int(c % num);
}

// Unlike the method above, this rounds to the nearer beat, and the index counts on from the
// section start: it does not wrap at the bar and is negative before the section.
void QVBarTimeDefinition::getClosestBeatStartTimeForExternalTime(double time, double* beatStart, int* beatIndex)
{
    double d = time - _externalTime;
    double beatDuration = getBeatDuration();
    const double* b = nullptr;
    int n = beatEntries(&b);
    int s = getSubBeatCountPerDefinedBeatForIndividualBeatsMap();
    int64_t c;
    if (d < 0) {
        // Rounds the distance and negates it: 0.7 s before the start with beats of 0.5 s gives
        // trunc(0.95 / 0.5) = 1, so beat -1 at 0.5 s before it.
        c = -QVTruncateToInt64((beatDuration / 2 - d) / beatDuration);
    } else if (n > 0 && s > 0 && d < b[n - 1]) {
        for (int k = 1; k * s < n; ++k) {
            double e2 = b[k * s];
            if (e2 > d) {
                double e1 = k == 1 ? 0 : b[(k - 1) * s];
                // A time exactly halfway goes to the earlier beat here, whereas the even
                // calculation below gives it to the later one.
                if (d - e1 > e2 - d) {
                    *beatStart = _externalTime + e2;
                    *beatIndex = k;
                } else {
                    *beatStart = _externalTime + e1;
                    *beatIndex = k - 1;
                }
                return;
            }
        }
        *beatStart = _externalTime + getBarDuration();
        *beatIndex = _signatureNum;
        return;
    } else {
        c = QVTruncateToInt64((beatDuration / 2 + d) / beatDuration);
    }
    *beatStart = _externalTime + c * beatDuration;
    *beatIndex = int(c);
}

void QVBarTimeDefinition::getBarStartTimeForExternalTime(double time, double* barStart, bool* isSectionStart)
{
    double barDuration = getBarDuration();
    // Truncation goes towards zero, so times before the section need the extra -1: 1 s before the
    // start with bars of 2 s is bar -1, not bar 0. Individual beats do not matter, as they leave
    // the bar lines in place.
    int64_t c = time < _externalTime ? -1 - QVTruncateToInt64(std::fabs(time - _externalTime) / barDuration)
                                     : QVTruncateToInt64((time - _externalTime) / barDuration);
    *barStart = _externalTime + c * barDuration;
    *isSectionStart = c == 0;
}

void QVBarTimeDefinition::getIntegerBarAndBeatCountToTime(double time, int* bars, int* beats)
{
    double barDuration = getBarDuration();
    // The small tolerance counts a time just short of a bar line as being on it: 3.999995 s with
    // bars of 2 s gives 2 bars and 0 beats instead of 1 bar and 3 beats.
    int count = time >= _externalTime ? QVTruncateToInt((time + 0.00001 - _externalTime) / barDuration)
                                      : -1 - QVTruncateToInt((_externalTime - time - 0.00001) / barDuration);
    *bars = count;
    *beats = QVTruncateToInt((time - (_externalTime + count * barDuration)) / getBeatDuration());
}

double QVBarTimeDefinition::getBeatStartForBeatNumber(int beatNumber)
{
    const double* b = nullptr;
    int n = beatEntries(&b);
    int s = getSubBeatCountPerDefinedBeatForIndividualBeatsMap();
    // The product is formed in 64 bits so that a large beat number cannot overflow and pass the
    // test. Beats outside the list, negative ones included, are placed evenly.
    if (n > 0 && s > 0 && beatNumber >= 0 && int64_t(beatNumber) * s < n)
        return _externalTime + b[beatNumber * s];
    return _externalTime + beatNumber * getBeatDuration();
}

// Returns the local tempo, which within the first bar follows the individual beats and elsewhere
// is the section's own.
double QVBarTimeDefinition::getTempoAtSongTime(double time)
{
    double d = time - _externalTime;
    const double* b = nullptr;
    int n = beatEntries(&b);
    if (n > 0 && d >= 0 && d < getBarDuration()) {
        int k = entryAtOrBefore(b, n, d);
        double interval = k >= 0 ? b[k + 1] - b[k] : 0;
        if (interval > 0)
            return _tempo * getBarDuration() / ((n - 1) * interval);
    }
    return _tempo;
}

double QVBarTimeDefinition::getQuarterBeatDurationAtSongTime(double time)
{
    double d = time - _externalTime;
    const double* b = nullptr;
    int n = beatEntries(&b);
    if (n > 0 && d >= 0 && d < getBarDuration()) {
        // The same lookup as for the tempo, with the ratio turned round: the 0.15 s interval makes
        // a quarter last 0.5 * 16 * 0.15 / 2 = 0.6 s, which is 60 / 100.
        int k = entryAtOrBefore(b, n, d);
        if (k >= 0)
            return getQuarterBeatDuration() * (n - 1) * (b[k + 1] - b[k]) / getBarDuration();
    }
    return getQuarterBeatDuration();
}
