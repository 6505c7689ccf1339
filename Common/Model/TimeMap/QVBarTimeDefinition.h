// QVBarTimeDefinition: one section of a time map. From its start on the song
// timeline until the next section starts, the music runs in one signature at
// one tempo, optionally with the exact time of every sixteenth of its first
// bar (individual beats). The section converts between song seconds, quarter
// beats and quanta (3072 to the quarter note) inside itself; the time track
// chooses the section in force and numbers bars across sections.
//
//     QVBarTimeDefinition* section = KTNewObject<QVBarTimeDefinition>();
//     section->initWith(3, 4, 90.0, 12.0);   // 3/4 at 90 from 12 s
//     timeTrack->_addBarPosition(section);
//
// Threads: main thread only; the getters fill the cache.
#pragma once

#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Runtime/KTMethodTable.h"

#include <cmath>
#include <cstdint>
#include <limits>

class KTStorage;

// Truncation toward zero that saturates instead of overflowing: times far
// from a section (from a damaged file or a far-off song position) must not
// turn into undefined conversions.
inline int64_t QVTruncateToInt64(double value)
{
    if (!(value == value))
        return 0;
    constexpr double limit = 9.2e18;
    return value >= limit ? int64_t(limit) : value <= -limit ? -int64_t(limit) : int64_t(value);
}

inline int32_t QVTruncateToInt(double value)
{
    if (!(value == value))
        return 0;
    return value >= 2147483647.0 ? std::numeric_limits<int32_t>::max()
        : value <= -2147483648.0 ? std::numeric_limits<int32_t>::min() : int32_t(value);
}
class QVTimeTrack;

class QVBarTimeDefinition : public KTModelObject {
    KT_DECLARE_CLASS(QVBarTimeDefinition)
    KT_DECLARE_METHOD_TABLE()
public:
    static constexpr int kQuantaPerQuarter = 3072;
    static constexpr double kMinimumTempo = 15.0;
    static constexpr double kMaximumTempo = 960.0;
    // Far beyond any music, and small enough that quanta per bar fit an int.
    static constexpr int kMaximumNumerator = 1000;
    // The shortest beat whose units are still whole quanta (3072 a quarter).
    static constexpr int kMaximumDenominator = 64;

    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;

    bool hasSuperobject() override { return true; }
    bool hasSubobjects() override { return false; }
    KTModelObject* getSuperobject() override;
    KTList* getSubobjects() override { return nullptr; }

    static KTModelObjectChangeKind* barTimeDefinitionDidChangeKind();

    //==============================================================================
    // Initialisers

    void initWith(int num, int denom, double tempo, double time);
    void initFromBarTimeDefinition(QVBarTimeDefinition* other);
    // An autoreleased section starting at the bar line nearest t, or nil when
    // the split would not leave at least one bar on each side.
    QVBarTimeDefinition* splitAt(double time);

    //==============================================================================
    // Stored values

    QVTimeTrack* getTimeTrack() const { return _timeTrack; }
    // Plain store: the time track sets itself when it takes the section.
    void _setTimeTrack(QVTimeTrack* timeTrack);
    int getSignatureNum() const { return _signatureNum; }
    int getSignatureDenom() const { return _signatureDenom; }
    bool hasTriplets() const { return _triplets; }
    double getTempo() const { return _tempo; }
    double getExternalTime() const { return _externalTime; }
    double getExternalTimeAnchor() const { return _externalTimeAnchor; }
    double getPrevExternalTime() const { return _prevExternalTime; }
    double getPrevExternalTimeAnchor() const { return _prevExternalTimeAnchor; }
    bool isNewDefinitionSequenceStart() const { return _isNewDefinitionSequenceStart; }
    // Nil, or entry k the time after the start of the k-th sixteenth.
    KTStorage* getIndividualBeats() const { return _individualBeats; }
    bool hasIndividualBeats() const;

    //==============================================================================
    // Undoable primitives: each registers its inverse, stores and reports.

    void _setSignatureNum(int num);
    // Rounds to the nearest power of two on a logarithmic scale; 1 for x <= 0.
    void _setSignatureDenom(int denom);
    void _setTriplets(bool triplets);
    void _setTempo(double tempo);
    void _setExternalTime(double time);
    void _setExternalTimeAnchor(double time);
    void _setPrevExternalTime(double time);
    void _setPrevExternalTimeAnchor(double time);
    void _setIsNewDefinitionSequenceStart(bool flag);
    void _setIndividualBeats(KTStorage* beats);

    //==============================================================================
    // Public setters

    void setSignatureNum(int num);
    void setSignatureDenom(int denom);
    void setSignature(int num, int denom);
    void setTriplets(bool triplets);
    void setNewDefinitionSequenceStart(bool flag);
    // Clamps to 15..960; the only section keeps its anchor's musical position.
    void setTempo(double tempo);
    void setExternalTime(double time);
    void offsetExternalTimeBy(double delta, bool alsoAnchor);
    void resetExternalTime();
    void setIndividualBeats(KTStorage* beats);
    void deleteIndividualBeats();
    void adaptIndividualBeatsFromOldTempo(double oldTempo);
    // Sets the tempo so that bars (0: the nearest whole count) fill the span
    // to the next section; false when the tempo had to be limited.
    bool adaptTempoToNextBarDefinition(int bars);
    bool adaptTempoToNextBarDefinition() { return adaptTempoToNextBarDefinition(0); }
    // Discards every cached value, also those that depend on the neighbours.
    void invalidateDerivedValues();

    //==============================================================================
    // Durations and quanta units

    double getBeatDuration();
    double getBarDuration();
    int getBaseBeatQuanta();
    int getQuantaPerBeat();
    int getQuantaPerBar();
    int getQuantaPerSubBeat();
    int getQuantaPerTick();
    double getQuantaPerTime();
    double getTimePerQuanta();
    double getQuarterBeatDuration();
    double getQuarterBeatsPerSecond();
    double getQuarterBeatsPerBar();
    double getMaximumBeatDuration();
    int getSubBeatCountPerDefinedBeatForIndividualBeatsMap();
    bool isTripledQuanta(int quanta);
    int getSubquantaForQuanta(int quanta);

    //==============================================================================
    // Neighbours and values at the start (sums over the earlier sections)

    QVBarTimeDefinition* nextDefinition();
    QVBarTimeDefinition* previousDefinition();
    bool isFirstDefinition();
    bool isLastDefinition();
    bool hasPreviousDefinition();
    bool hasNextDefinition();
    bool isTheOnlyDefinition();
    bool isTheOnlyDefinitionInSequence();
    int getBarCountToNextDefinition();
    int getBarNumberForDefinitionStart();
    int getQuantaForDefinitionStart();
    double getQuarterBeatPositionForDefinitionStart();
    // -1 for the last section.
    double getQuarterBeatPositionForDefinitionEnd();
    double getExternalEndTime();

    //==============================================================================
    // Conversions; beat values are quarter beats from the start of the map.

    double getBeatForSongTime(double time);
    double getSongTimeForBeat(double beat);
    double getTimeForQuanta(int quanta);
    int getQuantaForTime(double time, int grid);
    void getBeatStartTimeForExternalTime(double time, double* beatStart, int* beatInBar);
    void getClosestBeatStartTimeForExternalTime(double time, double* beatStart, int* beatIndex);
    void getBarStartTimeForExternalTime(double time, double* barStart, bool* isSectionStart);
    void getIntegerBarAndBeatCountToTime(double time, int* bars, int* beats);
    double getBeatStartForBeatNumber(int beatNumber);
    double getTempoAtSongTime(double time);
    double getQuarterBeatDurationAtSongTime(double time);

private:
    void didChangeValues();
    void changeField(const char* primitive, double& field, double value);
    void changeField(const char* primitive, bool& field, bool value);
    void computeDurations();
    void computeNeighbours();
    void computeStartValues();
    // Entries and count of the individual beats; 0 when there are fewer than two.
    int beatEntries(const double** entries) const;
    // The largest k <= n-2 with d >= b[k], or -1.
    static int entryAtOrBefore(const double* b, int n, double d);

    QVTimeTrack* _timeTrack = nullptr;
    int32_t _signatureNum = 4;
    int32_t _signatureDenom = 4;
    bool _triplets = false;
    double _tempo = 120.0;
    double _externalTime = 0;
    double _externalTimeAnchor = 0;
    bool _isNewDefinitionSequenceStart = false;
    KTStorage* _individualBeats = nullptr;
    double _prevExternalTime = 0;
    double _prevExternalTimeAnchor = 0;

    // Derived values, in three groups with a validity flag each. The tripled
    // quanta are at most two values, so they live in place of a list.
    bool _durationsValid = false;
    double _beatDuration = 0;
    double _barDuration = 0;
    int32_t _baseBeatQuanta = 0;
    int32_t _tripledQuanta[2] = {0, 0};
    int32_t _tripledQuantaCount = 0;

    bool _neighboursValid = false;
    QVBarTimeDefinition* _previous = nullptr;
    QVBarTimeDefinition* _next = nullptr;
    bool _isOnly = true;

    bool _startValuesValid = false;
    int32_t _barCountToNext = 0;
    int32_t _barNumberAtStart = 0;
    int32_t _quantaAtStart = 0;
};

KTObject* _KTNew_QVBarTimeDefinition();
