/*
 * Shows an arrangement as horizontal bands stacked from top to bottom, one melody representation
 * per band, and handles selecting, resizing, reordering, zooming and note editing in them.
 * _representations holds the bands, while _trackOrderList lists them in the order of the
 * arrangement's tracks. Vertical geometry is a sum of heights along that second list, so it has to
 * be rebuilt by sortTrackRepresentations whenever tracks come, go or change places. Change
 * notifications lead to adaptTracksToArrangement, which disposes, creates, sorts, sizes and
 * redraws in that order. Hit tests leave their result in _movingTrack or _resizeTrack, and the
 * later drag calls act on these members instead of taking a band as argument.
 */
#include "Common/UserInterface/MelodyViews/QVArrangementView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/Representations/QVArrangementMelodyRep.h"
#include "Common/UserInterface/Rulers/QVHrmvRulerView.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Controls/KTToolBox.h"
#include "KTUserInterface/Views/KTRulerView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <algorithm>
#include <cmath>

// Registered with its C++ superclass, whose name the class description
// needs: KTView::releaseObjects unlinks only subviews that KTCast finds to be
// views, and KTView::awakeAfterUsingCoder refuses a read view tree whose
// subviews are not; registered without a superclass name, the arrangement view would keep a
// dangling superview after its superview went, and a view tree read from an
// archive that holds one would be refused.
KT_IMPLEMENT_CLASS(QVArrangementView, QVHrmvView)

namespace {

// Bounds for the standard band height. The lower one also limits resizing a single band and
// zooming vertically.
constexpr int kLowestTrackHeight = 41;
constexpr int kHighestTrackHeight = 200;

} // namespace

// _previousPixPerSecond copies the scale after the base has set up, so going back to the previous
// size before any zoom gives a horizontal factor of 1. The height is normalised last.
void QVArrangementView::initObject()
{
    QVHrmvView::initObject();
    _trackOrderList = KTNewObject<KTList>();
    _quantizeQuanta = 3072;
    _previousPixPerSecond = _pixPerSecond;
    _previousVerticalScale = 80.0f;
    setAutosizeToRepresentations(true);
    _calcScalesAndSizes();
}

// Observing ends before the arrangement and the order list go, so no notification can reach
// adaptTracksToArrangement while they are already cleared. The base releases its own objects last.
void QVArrangementView::releaseObjects()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_trackOrderList);
    KTReleaseAndClear(_arrangement);
    QVHrmvView::releaseObjects();
}

int QVArrangementView::getTrackRepCount() const { return _trackOrderList ? _trackOrderList->getCount() : 0; }

// Brings _standardTrackHeight into 41 … 200 after any change to it: 83 becomes 84, 250 becomes
// 200, and 30 becomes 41, which a later call turns into 42.
void QVArrangementView::_calcScalesAndSizes()
{
    // The order matters: 200 stays 200, an odd 41 becomes 42.
    if (_standardTrackHeight % 2 != 0)
        ++_standardTrackHeight;
    if (_standardTrackHeight < kLowestTrackHeight)
        _standardTrackHeight = kLowestTrackHeight;
    if (_standardTrackHeight > kHighestTrackHeight)
        _standardTrackHeight = kHighestTrackHeight;
}

// Adds up the heights of the bands above the given one. With a standard height of 80 and factors 1
// and 1.5 for the first two bands, the third starts at 80 + 120 = 200. A null or unlisted
// representation also gives 0, the same value as the first band.
int QVArrangementView::getTrackOriginFor(TZDisplayRep* representation, bool includeMoveOffset)
{
    if (!representation || !_trackOrderList)
        return 0;
    float origin = 0;
    for (int i = 0; i < _trackOrderList->getCount(); ++i) {
        auto* track = static_cast<QVArrangementMelodyRep*>(_trackOrderList->getObjectAtIndex(i));
        if (track == representation) {
            // The drag offset shifts just the dragged band; the others keep their places until the
            // order really changes.
            if (includeMoveOffset && track == _movingTrack)
                origin += _moveOffset;
            return int(origin + 0.5f);
        }
        origin += float(_standardTrackHeight) * track->getTrackHeightFactor();
    }
    return 0;
}

// Finds one amplitude scale for all bands, so that loudness stays comparable between tracks. The
// average of the mean amplitudes should appear as 0.5, but the loudest note may not exceed 1.2.
// Means of 0.1 and 0.3 average 0.2 and give 2.5; with a maximum of 0.6 that would reach 1.5, so
// the scale drops to 1.2 / 0.6 = 2.
void QVArrangementView::calcNoteHeight()
{
    if (!_representations || _representations->getCount() == 0)
        return;
    double sumOfMeans = 0;
    double largest = 0.00001;
    int count = 0;
    for (int i = 0; i < _representations->getCount(); ++i) {
        auto* rep = dynamic_cast<QVArrangementMelodyRep*>(static_cast<KTObject*>(_representations->getObjectAtIndex(i)));
        auto* melody = rep ? dynamic_cast<QVMelody*>(rep->getDisplayedItem()) : nullptr;
        // Empty melodies are left out of the count, otherwise they would pull the average down and
        // enlarge the notes of the others.
        if (!melody || melody->isEmpty())
            continue;
        float mean = 0, maximum = 0;
        rep->getNoteAmplitudes(&mean, &maximum);
        sumOfMeans += mean;
        largest = std::max(largest, double(maximum));
        ++count;
    }
    if (count == 0)
        return;
    const double average = sumOfMeans / count;
    // Near silence takes the plain scale 1 instead of dividing by almost nothing.
    double candidate = average >= 0.0001 ? 0.5 / average : 1;
    if (largest * candidate > 1.2)
        candidate = 1.2 / largest;
    // A change of up to a tenth is ignored, which spares rebuilding the notes of every band after
    // small edits: 2.1 is kept when the candidate is 2.
    if (std::fabs(_noteHeight / candidate - 1) <= 0.1)
        return;
    _noteHeight = float(candidate);
    for (int i = 0; i < _representations->getCount(); ++i)
        static_cast<TZDisplayRep*>(_representations->getObjectAtIndex(i))->invalidate(TZInvalidAll, TZInvalidateRecurse);
    updateInvalidDisplayRectsFromInvalidReps();
}

//==============================================================================
// Band geometry

float QVArrangementView::bandHeightOf(QVArrangementMelodyRep* rep) const
{
    // The factor is a band's own share of the common height, so a zoom scales all bands and keeps
    // their proportions. The result is not rounded here.
    return float(_standardTrackHeight) * rep->getTrackHeightFactor();
}

// Visits the bands from top to bottom. The list is walked directly, not copied, so an action must
// not add, remove or re-sort bands.
void QVArrangementView::forEachTrack(const std::function<void(QVArrangementMelodyRep*)>& action)
{
    if (!_trackOrderList)
        return;
    for (int i = 0; i < _trackOrderList->getCount(); ++i)
        action(static_cast<QVArrangementMelodyRep*>(_trackOrderList->getObjectAtIndex(i)));
}

// The lower edge of a band: its rounded origin plus its height, cut to an integer. With fractional
// heights the next band can start one unit further down: heights 82 and 61.5 give the second band
// the edge 143, while the third starts at 144.
int QVArrangementView::getTrackMarginFor(TZDisplayRep* representation)
{
    auto* rep = dynamic_cast<QVArrangementMelodyRep*>(representation);
    if (!rep)
        return 0;
    return int(float(getTrackOriginFor(rep, false)) + bandHeightOf(rep));
}

void QVArrangementView::getTrackMarginsFor(TZDisplayRep* representation, float* top, float* bottom)
{
    // For a null representation both outputs stay untouched, so the caller has to initialise them.
    if (!representation)
        return;
    *top = float(getTrackOriginFor(representation, false));
    *bottom = float(getTrackMarginFor(representation));
}

bool QVArrangementView::isPointInRangeOfMelodyRep(_KTPoint point, QVMelodyDisplayRep* representation)
{
    auto* rep = dynamic_cast<QVArrangementMelodyRep*>(static_cast<TZDisplayRep*>(representation));
    if (!rep)
        return false;
    const float origin = float(getTrackOriginFor(rep, false));
    // The top edge belongs to the band and the bottom edge does not, so a point on a shared border
    // counts for the lower band.
    return origin <= point.y && point.y < origin + bandHeightOf(rep);
}

// Both edges are excluded here, unlike in isPointInRangeOfMelodyRep: with bands 0 … 80 and 80 …
// 160, y = 80 finds nothing and null comes back.
QVArrangementMelodyRep* QVArrangementView::trackRepForYCoord(float y)
{
    QVArrangementMelodyRep* found = nullptr;
    forEachTrack([&](QVArrangementMelodyRep* rep) {
        if (!found && float(getTrackOriginFor(rep, false)) < y && y < float(getTrackMarginFor(rep)))
            found = rep;
    });
    return found;
}

// Tests for a grab at a band's lower edge and remembers the band in _resizeTrack for
// resizeTrackBy; a miss clears it. The distance must be below 5, so an edge at 80 is hit from just
// above 75 to just below 85. Where two edges are near, the upper band wins.
bool QVArrangementView::trackMarginHit(float y)
{
    _resizeTrack = nullptr;
    forEachTrack([&](QVArrangementMelodyRep* rep) {
        if (!_resizeTrack && std::fabs(float(getTrackMarginFor(rep)) - y) < 5)
            _resizeTrack = rep;
    });
    return _resizeTrack != nullptr;
}

// Sorts a position into border or band, leaving the answer in the two members. Near a lower edge
// _resizeTrack is set, _movingTrack is null and the result is -1. Inside a band _movingTrack is
// set and its track number comes back. As -1 also stands for no band and for a band without a
// track, callers have to look at the members to tell these apart.
int QVArrangementView::trackNumberForPos(float y)
{
    _resizeTrack = nullptr;
    _movingTrack = nullptr;
    if (trackMarginHit(y))
        return -1;
    _movingTrack = trackRepForYCoord(y);
    auto* melody = _movingTrack ? dynamic_cast<QVMelody*>(_movingTrack->getDisplayedItem()) : nullptr;
    auto* track = melody ? dynamic_cast<QVTrack*>(melody->getTrack()) : nullptr;
    return track ? track->getTrackNumber() : -1;
}

QVArrangementMelodyRep* QVArrangementView::trackRepForPos(float y)
{
    // Read before the selection below, so that the comparison after it still sees the band that
    // was current when the call began.
    TZDisplayRep* before = _currentMelodyRep;
    // Called for what it stores in _movingTrack; the track number is not needed.
    trackNumberForPos(y);
    if (_movingTrack)
        setSelectedRepresentation(_movingTrack);
    if (before != _movingTrack)
        updateInspectors(true);
    return _movingTrack;
}

// Taken from the two rounded edges rather than from bandHeightOf, so it matches the distances used
// in hit testing.
float QVArrangementView::getHitTrackHeight()
{
    if (!_movingTrack)
        return 0;
    return float(getTrackMarginFor(_movingTrack) - getTrackOriginFor(_movingTrack, false));
}

// The height of the band that the dragged one would pass next: the one above for a negative dy,
// the one below for a positive dy. It is 0 at either end of the list, when nothing is dragged, and
// for dy = 0.
float QVArrangementView::getNextTrackHeight(float dy)
{
    if (!_movingTrack || dy == 0)
        return 0;
    const int index = _trackOrderList->getIndexOfObjectIdenticalTo(_movingTrack);
    const int neighbour = index + (dy < 0 ? -1 : 1);
    if (index < 0 || neighbour < 0 || neighbour >= getTrackRepCount())
        return 0;
    auto* rep = static_cast<QVArrangementMelodyRep*>(_trackOrderList->getObjectAtIndex(neighbour));
    return float(getTrackMarginFor(rep) - getTrackOriginFor(rep, false));
}

QVMelody* QVArrangementView::getMelodyForDragPoint(_KTPoint point)
{
    QVArrangementMelodyRep* rep = trackRepForYCoord(point.y);
    return rep ? dynamic_cast<QVMelody*>(rep->getDisplayedItem()) : nullptr;
}

// Looks in _representations instead of the order list, so the answer does not depend on a sort
// having been done.
bool QVArrangementView::containsMelody(QVMelody* melody)
{
    if (!melody || !_representations)
        return false;
    for (int i = 0; i < _representations->getCount(); ++i)
        if (static_cast<TZDisplayRep*>(_representations->getObjectAtIndex(i))->getDisplayedItem() == melody)
            return true;
    return false;
}

//==============================================================================
// Changing bands

void QVArrangementView::resizeTrackBy(float dy)
{
    // A step that would go below the minimum is dropped whole, not shortened: from 50, a dy of -9
    // gives 41 and is taken, while -10 changes nothing.
    if (!_resizeTrack || float(_resizeTrack->getTrackHeight()) + dy < kLowestTrackHeight)
        return;
    _resizeTrack->offsetTrackHeightBy(dy);
    bool below = false;
    forEachTrack([&](QVArrangementMelodyRep* rep) {
        // The resized band needs its whole content laid out again, the bands below it just move,
        // and those above are unaffected. This relies on forEachTrack going from top to bottom.
        if (rep == _resizeTrack) {
            rep->invalidate(TZInvalidAll, TZInvalidateRecurse);
            below = true;
        } else if (below) {
            rep->invalidate(TZInvalidPosition, TZInvalidateRecurse);
        }
    });
    updateInvalidDisplayRectsFromInvalidReps();
    setNeedsDisplay();
}

// The offset is the total distance from the band's resting place, not a step added to the last
// one. It shows up where getTrackOriginFor is asked to include the move offset.
void QVArrangementView::showTrackMovedBy(float offset)
{
    if (!_movingTrack)
        return;
    _moveOffset = offset;
    _movingTrack->getAppearanceRect();
    _movingTrack->invalidate(TZInvalidPosition, TZInvalidateRecurse);
    _movingTrack->getAppearanceRect();
    setNeedsDisplay();
}

// Works through the dragged band, so it has to be called while _movingTrack is still set;
// afterwards the old offset would remain stored.
void QVArrangementView::resetMoveOffset() { showTrackMovedBy(0); }

// Moves the dragged band by a number of places. The order list is not edited directly: the track
// gets its new number, and the sort then reads the order back from the arrangement. Targets beyond
// either end are ignored.
void QVArrangementView::resortMovingTrackBy(int positions)
{
    if (!_movingTrack)
        return;
    const int index = _trackOrderList->getIndexOfObjectIdenticalTo(_movingTrack);
    const int target = index + positions;
    if (index < 0 || target < 0 || target >= getTrackRepCount())
        return;
    // Fetched before sorting, because afterwards another band can stand at this index.
    auto* partner = static_cast<QVArrangementMelodyRep*>(_trackOrderList->getObjectAtIndex(target));
    auto* melody = dynamic_cast<QVMelody*>(_movingTrack->getDisplayedItem());
    auto* track = melody ? dynamic_cast<QVTrack*>(melody->getTrack()) : nullptr;
    if (track)
        track->setTrackNumber(target);
    sortTrackRepresentations();
    _movingTrack->invalidate(TZInvalidPosition, TZInvalidateRecurse);
    partner->invalidate(TZInvalidPosition, TZInvalidateRecurse);
    setNeedsDisplay();
}

void QVArrangementView::selectTrackAtIndex(int index)
{
    // An index out of range leaves both selection and inspectors as they are.
    if (index < 0 || index >= getTrackRepCount())
        return;
    // The track headers are redrawn when the selection call reports true; the inspectors are
    // refreshed in either case.
    if (setSelectedRepresentation(static_cast<TZDisplayRep*>(_trackOrderList->getObjectAtIndex(index))))
        if (KTRulerView* headers = getVerticalRulerView())
            headers->setNeedsDisplay();
    updateInspectors(true);
}

// Wraps from the last band to the first: with 4 bands, index 3 leads to (3 + 1) % 4 = 0. Without a
// selected band nothing happens, and a found index means that count is at least 1, so the
// remainder is defined.
void QVArrangementView::selectNextTrack()
{
    const int count = getTrackRepCount();
    const int index = _selectedRepresentation && _trackOrderList ? _trackOrderList->getIndexOfObjectIdenticalTo(_selectedRepresentation) : -1;
    if (index >= 0)
        selectTrackAtIndex((index + 1) % count);
}

void QVArrangementView::selectPreviousTrack()
{
    const int count = getTrackRepCount();
    const int index = _selectedRepresentation && _trackOrderList ? _trackOrderList->getIndexOfObjectIdenticalTo(_selectedRepresentation) : -1;
    // Adding count first keeps the value from going negative, since -1 % 4 is -1 in C++: index 0
    // of 4 gives 3 % 4 = 3.
    if (index >= 0)
        selectTrackAtIndex((index + count - 1) % count);
}

// Rebuilds the order list from the arrangement's tracks. Tracks without a melody, or whose melody
// has no band here, are skipped, so an index in this list can be smaller than the track's index in
// the arrangement. Without an arrangement the list ends up empty.
void QVArrangementView::sortTrackRepresentations()
{
    _trackOrderList->removeAllObjects();
    if (!_arrangement || !_arrangement->getTracks())
        return;
    KTList* tracks = _arrangement->getTracks();
    for (int i = 0; i < tracks->getCount(); ++i) {
        auto* track = static_cast<QVTrack*>(tracks->getObjectAtIndex(i));
        if (TZDisplayRep* rep = track->getMelody() ? getRepresentationForItem(track->getMelody()) : nullptr)
            _trackOrderList->addObject(rep);
    }
}

void QVArrangementView::adaptTracksToArrangement()
{
    // Brings the bands in line with the arrangement's tracks and may be called at any time; bands
    // that still fit are kept with their state.
    if (!_arrangement)
        return;
    KTList* tracks = _arrangement->getTracks();
    // Bands of tracks that left the arrangement go first.
    for (int i = _representations->getCount() - 1; i >= 0; --i) {
        // Running from the end keeps the remaining indices valid when disposing a band shortens
        // the list.
        auto* rep = static_cast<TZDisplayRep*>(_representations->getObjectAtIndex(i));
        auto* melody = dynamic_cast<QVMelody*>(rep->getDisplayedItem());
        KTObject* track = melody ? melody->getTrack() : nullptr;
        if (!track || tracks->getIndexOfObjectIdenticalTo(track) < 0)
            rep->disposeRepresentation();
    }
    bool madeNew = false;
    bool allEmpty = true;
    // Fewer bands than tracks means that some track may need one. A track without a melody keeps
    // the counts apart, which merely costs a pass through the loop that skips it.
    if (_representations->getCount() < tracks->getCount()) {
        const bool isMain = getWindow() && getWindow()->isMainWindow();
        for (int i = 0; i < tracks->getCount(); ++i) {
            QVMelody* melody = static_cast<QVTrack*>(tracks->getObjectAtIndex(i))->getMelody();
            if (!melody)
                continue;
            if (!melody->isEmpty())
                allEmpty = false;
            if (getRepresentationForItem(melody))
                continue;
            // Must be read before the new band is added to the melody, as it would be true from
            // then on.
            const bool hadRepresentation = melody->getRepresentations() && melody->getRepresentations()->getCount() > 0;
            auto* rep = KTNewObject<QVArrangementMelodyRep>();
            melody->addRepresentation(rep);
            addRepresentation(rep);
            rep->setWantsToShowScoreNotes(_showsScoreNotes);
            rep->invalidate(TZInvalidAll, TZInvalidateRegister | TZInvalidateRecurse);
            // A new band with notes takes the selection if this window is the main one or if the
            // melody had no representation anywhere. Another window thus keeps its selection when
            // the material was already on show elsewhere.
            if (!melody->isEmpty() && (isMain || !hadRepresentation))
                setSelectedRepresentation(rep);
            // Gives up the reference from KTNewObject, now that the band has been handed to the
            // melody and to this view.
            rep->release();
            madeNew = true;
        }
    }
    // Has to come before the steps below, because the subrepresentation types, the content height
    // and the band positions are worked out along the order list.
    sortTrackRepresentations();
    // Falls back to the first track when all melodies are empty after an addition, or when nothing
    // is selected, for example because the selected band has just been disposed.
    if (((madeNew && allEmpty) || !_selectedRepresentation) && tracks->getCount() > 0)
        if (QVMelody* first = static_cast<QVTrack*>(tracks->getObjectAtIndex(0))->getMelody())
            if (TZDisplayRep* rep = getRepresentationForItem(first))
                setSelectedRepresentation(rep);
    _updateSubrepTypes();
    calcNoteHeight();
    _adaptSizeToContent();
    updateInvalidDisplayRectsFromInvalidReps();
    if (KTRulerView* headers = getVerticalRulerView())
        headers->setNeedsDisplay();
    updateInspectors(true);
}

void QVArrangementView::setArrangement(QVArrangement* arrangement)
{
    // Giving the same arrangement again is allowed: it skips the assignment but registers and lays
    // out afresh.
    if (arrangement != _arrangement)
        KTAssign(_arrangement, arrangement);
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    for (const char* name : {"ArrangementDidChangeNotification", "MelodyNameDidChangeNotification"}) {
        // Unregistering first prevents a second registration for the same name when this method
        // runs again.
        center->unregisterObserver(this, KTString::createWithCString(name), nullptr);
        center->registerObserver(this, KTString::createWithCString(name), _arrangement);
    }
    for (const char* name : {"ToneScaleTuningDidChangeNotification", "ToneScaleKeyStepsDidChangeNotification"}) {
        center->unregisterObserver(this, KTString::createWithCString(name), nullptr);
        // Registered for any sender; handleNotification compares the sender with the arrangement's
        // present scale. The arrangement can therefore change its scale object without a new
        // registration here.
        center->registerObserver(this, KTString::createWithCString(name), nullptr);
    }
    adaptTracksToArrangement();
    // The band height may be altered here, so the size is adapted once more although
    // adaptTracksToArrangement has already done it; that method also returns early without an
    // arrangement.
    _calcScalesAndSizes();
    _adaptSizeToContent();
    scrollHorizontalToContentAnchor();
}

void QVArrangementView::handleNotification(KTNotification* notification)
{
    KTString* name = notification->getName();
    // Compared by identity, so a message from the scale of another arrangement matches no branch
    // below and goes on to the base class.
    const bool fromScale = _arrangement && notification->getSender() == static_cast<KTObject*>(_arrangement->getToneScale());
    if (name->isEqualToCString("ArrangementDidChangeNotification")) {
        adaptTracksToArrangement();
        invalidateAll();
        setNeedsDisplay();
    } else if (name->isEqualToCString("MelodyNameDidChangeNotification") && _arrangement && notification->getSender() == _arrangement) {
        if (KTRulerView* headers = getVerticalRulerView())
            headers->setNeedsDisplay();
    } else if (name->isEqualToCString("ToneScaleTuningDidChangeNotification") && fromScale) {
        toneScaleTuningDidChange();
    } else if (name->isEqualToCString("ToneScaleKeyStepsDidChangeNotification") && fromScale) {
        toneScaleKeyStepsDidChange();
    } else {
        QVHrmvView::handleNotification(notification);
    }
}

//==============================================================================
// Display

void QVArrangementView::_updateSubrepTypes()
{
    // Autosizing is off while subrepresentations are exchanged, so the view does not size itself
    // to a half-finished state; it is turned on again at the end.
    setAutosizeToRepresentations(false);
    KTNumber* bars = TZRepresentationTypes::si()->representationTypeFor(QVArrangementNoteRepType);
    KTNumber* score = TZRepresentationTypes::si()->representationTypeFor(QVArrangementScoreNoteRepType);
    forEachTrack([&](QVArrangementMelodyRep* rep) {
        KTRef<KTList> types = KTRef<KTList>::adopt(KTNewObject<KTList>());
        // Note bars are present in every band. Score notes are added where the band wants them and
        // are then brought to the front, above the bars.
        types->addObject(bars);
        if (rep->wantsToShowScoreNotes())
            types->addObject(score);
        rep->setSubRepresentationTypes(types.get());
        if (rep->wantsToShowScoreNotes())
            rep->orderSubRepresentationsOfTypeToFront(score);
    });
    // Only the bars take part in hit testing, so score notes are visible without catching clicks.
    // The same list decides what gets selected after copying notes to a neighbouring track.
    _hitSubrepTypes->removeAllObjects();
    _hitSubrepTypes->addObject(bars);
    _subrepsCanOverlap = false;
    setAutosizeToRepresentations(true);
}

// Changes the wish of one band without exchanging its subrepresentations;
// toggleWantsToShowScoreNotes calls _updateSubrepTypes after it has set the flags.
void QVArrangementView::setMelodyRepWantsToShowScoreNotes(QVArrangementMelodyRep* rep, bool flag)
{
    if (rep)
        rep->setWantsToShowScoreNotes(flag);
}

void QVArrangementView::toggleWantsToShowScoreNotes()
{
    // Also read by adaptTracksToArrangement, so bands made later start with the same setting.
    _showsScoreNotes = !_showsScoreNotes;
    auto eachMelody = [&](const std::function<void(QVMelody*)>& action) {
        forEachTrack([&](QVArrangementMelodyRep* rep) {
            if (auto* melody = dynamic_cast<QVMelody*>(rep->getDisplayedItem()))
                action(melody);
        });
    };
    // Editing is opened on all melodies before the first band changes and closed after the last,
    // so the whole switch lies inside one bracket for each melody.
    eachMelody([](QVMelody* melody) { melody->editingStarted(false); });
    forEachTrack([&](QVArrangementMelodyRep* rep) { rep->setWantsToShowScoreNotes(_showsScoreNotes); });
    _updateSubrepTypes();
    setNeedsDisplay();
    eachMelody([](QVMelody* melody) { melody->editingFinished(); });
}

void QVArrangementView::toneScaleKeyStepsDidChange()
{
    // Score notes are what depends on the key steps, so with them hidden there is nothing to
    // renew.
    if (!_showsScoreNotes || !_arrangement)
        return;
    forEachTrack([](QVArrangementMelodyRep* rep) {
        auto* melody = dynamic_cast<QVMelody*>(rep->getDisplayedItem());
        if (melody && !melody->isEmpty())
            melody->invalidateScoreRepresentations();
    });
    invalidateAll();
    setNeedsDisplay();
}

void QVArrangementView::makeBackImage()
{
    // The tile height follows the band height up to 100; taller bands do not make the bitmap
    // larger.
    const float tileHeight = float(std::min(_standardTrackHeight, 100));
    _backImages->removeAllObjects();
    if (!_arrangement)
        return;
    QVTimeTrack* timeTrack = _arrangement->getTimeTrack();
    // A tile is one second wide for the seconds background or without a time track, otherwise as
    // wide as the longest beat, so that shorter beats fit into it.
    const double beat = shouldShowSecondsBackground() || !timeTrack ? 1.0 : timeTrack->getMaximumBeatDuration();
    // The extra unit makes up for the cut fraction: 105 pixels per second and a beat of 0.5 give
    // int(52.5) + 1 = 53.
    const _KTSize size = KTMakeSize(float(int(_pixPerSecond * beat) + 1), tileHeight);
    _backgroundTileSize = size;
    _tileOffset = KTMakePoint(0, 0);
    QVAppearance* appearance = QVAppearance::si();
    for (int variant = 0; variant < 2; ++variant) {
        KTRef<KTImage> tile = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
        tile->initOffscreenBitmapWithSizeAndColorDepth(size, -2, !appearance->backgroundTilesAreOpaque());
        tile->lockFocus();
        appearance->drawHrmvViewBackgroundTile(size, 0, variant, 2);
        tile->unlockFocus();
        _backImages->addObject(tile->createImageWithColorDepth(-2));
    }
    _backImageIsValid = true;
}

void QVArrangementView::takeTimeScaleFromArrangement(bool)
{
    if (KTRulerView* ruler = getHorizontalRulerView()) {
        // Its tiles are a beat wide: a new tempo needs new ones.
        if (auto* timeRuler = dynamic_cast<QVHrmvRulerView*>(ruler))
            timeRuler->invalidateBackgroundTiles();
        ruler->setNeedsDisplay();
    }
    // The view's own tiles also take their width from the beat, see makeBackImage, so they are
    // given up together with those of the ruler.
    _backImageIsValid = false;
    _displayIsCurrent = false;
    setNeedsDisplay();
}

//==============================================================================
// Playback and lifetime

void QVArrangementView::activatePlayedMelodies()
{
    if (_arrangement)
        _arrangement->setTracksAudible(nullptr);
}

// Hands the arrangement a list with just the current track, while activatePlayedMelodies passes no
// list. If the current melody has no track, the audible tracks stay as they were.
void QVArrangementView::temporaryActivateCurrentTrack()
{
    QVMelody* melody = getCurrentMelody();
    auto* track = melody ? dynamic_cast<QVTrack*>(melody->getTrack()) : nullptr;
    if (!_arrangement || !track)
        return;
    KTRef<KTList> audible = KTRef<KTList>::adopt(KTNewObject<KTList>());
    audible->addObject(track);
    _arrangement->setTracksAudible(audible.get());
}

void QVArrangementView::windowWillClose()
{
    // Goes backwards for the same reason as in adaptTracksToArrangement: disposing may shorten the
    // list.
    for (int i = _representations->getCount() - 1; i >= 0; --i)
        static_cast<TZDisplayRep*>(_representations->getObjectAtIndex(i))->disposeRepresentation();
    // The inspector's view leaves the view tree first, then the controller is told that its
    // responders are going, and the reference is dropped last.
    if (_currentInspector) {
        if (KTView* inspectorView = _currentInspector->getView())
            inspectorView->removeFromSuperview();
        _currentInspector->responderHierarchyWillBeReleased();
        KTReleaseAndClear(_currentInspector);
    }
    if (_toolBox) {
        // The tool box can outlive this reference if something else holds it, so it must not keep
        // pointing to this view.
        _toolBox->setResponder(nullptr);
        KTReleaseAndClear(_toolBox);
    }
    QVHrmvView::windowWillClose();
}

void QVArrangementView::_updateToolModeProperties(int mode, int oldMode, int newMode, int previousMode)
{
    QVHrmvView::_updateToolModeProperties(mode, oldMode, newMode, previousMode);
    // Bar-related adapting of the locators is switched off while the score time tool is in use and
    // on again with any other mode.
    if (_arrangement)
        _arrangement->setShouldAdaptLocatorsBarRelated(mode != QVDefineScoreTimeTool);
}

//==============================================================================
// Size and zoom

bool QVArrangementView::_adaptSizeToContent()
{
    // The width covers the longest of three times: the minimal duration, the end of sound, and the
    // first time definition. The last two get 10 seconds of room: with a minimum of 60, sound
    // ending at 55 leaves 60, and sound ending at 65 gives 75.
    double duration = getMinimalDisplayedDuration();
    if (_arrangement) {
        const double soundEnd = _arrangement->getArrangementSoundEnd();
        if (soundEnd > duration)
            duration = soundEnd + 10;
        QVTimeTrack* timeTrack = _arrangement->getTimeTrack();
        QVBarTimeDefinition* first = timeTrack ? timeTrack->getFirstTimeDefinition() : nullptr;
        if (first && first->getExternalTime() > duration)
            duration = first->getExternalTime() + 10;
    }
    const float beforeZero = getWidthBeforeZero();
    const float contentWidth = float(beforeZero + duration * _pixPerSecond);
    float contentHeight = 100;
    // The lower edge of the last band in display order is the content height, which is why the
    // order list must be up to date.
    if (getTrackRepCount() > 0)
        contentHeight = float(getTrackMarginFor(static_cast<TZDisplayRep*>(_trackOrderList->getLastObject())));
    // Set even if the size turns out unchanged, since the room before time zero can differ on its
    // own.
    setContentAnchor(KTMakePoint(float(int(beforeZero)), 0));
    _KTRect clip = getSuperview() ? getSuperview()->getBounds() : KTMakeRect(0, 0, 0, 0);
    // The view is at least as large as its superview's bounds, so a short arrangement still fills
    // the window.
    const _KTSize size = KTMakeSize(std::max(clip.width, contentWidth), std::max(clip.height, contentHeight));
    const _KTRect frame = getFrame();
    // Compared in whole units, so fractions do not cause another layout. False tells the caller
    // that the frame was left alone.
    if (int(size.width) == int(frame.width) && int(size.height) == int(frame.height))
        return false;
    forEachTrack([](QVArrangementMelodyRep* rep) { rep->invalidate(TZInvalidPosition, TZInvalidateRecurse); });
    updateInvalidDisplayRectsFromInvalidReps();
    setFrameSize(size);
    _calcRepresentationsRect();
    return true;
}

void QVArrangementView::resizeToRepresentations()
{
    const _KTRect bounds = getBounds();
    const _KTRect reps = getRepresentationsRect();
    // Nothing to do while the representations lie inside the bounds; this method reacts to content
    // that sticks out and does not shrink the view around smaller content.
    if (reps.x >= bounds.x && reps.y >= bounds.y && reps.x + reps.width <= bounds.x + bounds.width
        && reps.y + reps.height <= bounds.y + bounds.height)
        return;
    // Both values must be taken before the resize, which can move the anchor. The scroll position
    // then shifts by the same amount, so the same time stays at the left edge: if the anchor goes
    // from 50 to 80, x = 300 becomes 330.
    const _KTRect visible = getVisibleRect();
    const float oldAnchor = getContentAnchor().x;
    _adaptSizeToContent();
    scrollVisibleRectTo(float(int(visible.x + getContentAnchor().x - oldAnchor)), float(int(visible.y)));
}

void QVArrangementView::scrollVisibleRectTo(float x, float y)
{
    const _KTRect visible = getVisibleRect();
    // The target is as large as the visible part, so it comes fully into view just when its origin
    // lands on x, y.
    scrollRectToVisible(KTMakeRect(x, y, visible.width, visible.height));
}

// Limits the factors before applying them. Horizontally the result stays in 10 … 750 pixels per
// second: at 500, a factor of 2 is cut to 1.5. Vertically, a height of 150 zoomed by 2 is cut to
// 200 / 150. The lower vertical limit here is a loose one; applyZoom and _calcScalesAndSizes apply
// the minimum of 41.
void QVArrangementView::_doZoom(float horizontal, float vertical, int flags)
{
    const float pps = _pixPerSecond;
    const float height = float(_standardTrackHeight);
    if (horizontal * pps > 750)
        horizontal = 750 / pps;
    if (int(vertical * height + 0.5f) > kHighestTrackHeight)
        vertical = kHighestTrackHeight / height;
    if (horizontal * pps < 10)
        horizontal = 10 / pps;
    if (int(vertical * height + 0.5f) <= 9)
        vertical = 10 / height;
    applyZoom(horizontal, vertical, flags, false, 0);
}

bool QVArrangementView::applyZoom(float horizontal, float vertical, int flags, bool fromRect, double rectTime)
{
    // The base forgets the marker's saved pixels; the marker x is taken before that.
    const _KTRect visible = getVisibleRect();
    // 999998 stands for no marker position, as the test further down shows; a zoom to a rectangle
    // ignores the marker.
    const float markerX = fromRect ? 999998 : getExpectedPositionMarkerCoord();
    QVHrmvView::_doZoom(horizontal, vertical, flags);
    const bool markerInView = !fromRect && markerX >= visible.x && markerX <= visible.x + visible.width - 1;
    const float markerDistance = markerX - visible.x;
    const bool centred = (flags & 4) != 0;
    const float anchorX = getContentAnchor().x;
    // The time that shall keep its place on screen: the left edge, or the middle when centred. It
    // needs the old scale, so it is worked out before _pixPerSecond changes. With x = 300, anchor
    // 100 and 100 pixels per second it is 2 s; at 200 the new x is 100 + 2 × 200 = 500.
    double anchorTime = ((centred ? visible.x + visible.width * 0.5f : visible.x) - anchorX) / _pixPerSecond;
    if (fromRect && !centred)
        anchorTime = rectTime;
    // The vertical scroll position counted in standard band heights, so the same row can be found
    // again: y = 160 at height 80 is row 2, which lies at 240 when the height is 120.
    const float row = visible.y / float(_standardTrackHeight);

    // Bit 1 of the flags marks a vertical zoom, bit 2 a horizontal one, bit 4 centring. A vertical
    // zoom is refused if it would press a single band below the minimum, even when the standard
    // height would still allow it; both scales then keep their values.
    if (flags & 1) {
        bool tooLow = false;
        forEachTrack([&](QVArrangementMelodyRep* rep) { tooLow = tooLow || float(rep->getTrackHeight()) * vertical < kLowestTrackHeight; });
        if (tooLow)
            return false;
        if (KTRulerView* headers = getVerticalRulerView())
            headers->setNeedsDisplay();
    }
    if ((flags & 2) || fromRect)
        if (KTRulerView* ruler = getHorizontalRulerView())
            ruler->setNeedsDisplay();

    // Saved just before the change, for _zoomToPreviousSize. As that method comes through here as
    // well, calling it twice leads back to where it started, unless a limit intervenes.
    _previousPixPerSecond = _pixPerSecond;
    _previousVerticalScale = float(_standardTrackHeight);
    _standardTrackHeight = int(float(_standardTrackHeight) * vertical + 0.5f);
    _calcScalesAndSizes();
    // The horizontal factor is not limited at this point; _doZoom and _zoomToRect do that
    // beforehand.
    _pixPerSecond *= horizontal;

    // The content size has to follow the new scales before the bands are laid out and before
    // scrolling, otherwise the target could lie outside the old frame.
    _adaptSizeToContent();
    forEachTrack([](QVArrangementMelodyRep* rep) { rep->invalidate(TZInvalidAll, TZInvalidateRecurse); });
    updateInvalidDisplayRectsFromInvalidReps();

    float x;
    // A position marker that was in view keeps its distance from the left edge, which takes
    // precedence over the anchor time.
    if (markerInView) {
        x = getExpectedPositionMarkerCoord() - markerDistance;
    } else {
        x = float(int(getContentAnchor().x + anchorTime * _pixPerSecond - (centred ? visible.width * 0.5f : 0)));
    }
    // While the view follows the marker at its centre, the marker is centred again, overriding
    // both choices above.
    if (!fromRect && _showsPositionMarker && getFollowFactor() == 0.5f && !isFollowingDisabled()
        && visibleRectShouldFollowPositionMarker()) {
        const float marker = getExpectedPositionMarkerCoord();
        if (marker != 999998)
            x = marker - visible.width * 0.5f;
    }
    const float y = std::max(0.0f, float(int(float(_standardTrackHeight) * row)));
    scrollVisibleRectTo(x, y);
    // The background tiles have a width that depends on the pixels per second, so the old ones no
    // longer fit.
    _backImageIsValid = false;
    _displayIsCurrent = false;
    return true;
}

void QVArrangementView::_zoomToRect(_KTRect rect, bool centred)
{
    const _KTRect visible = getVisibleRect();
    // The factor that makes the rectangle as wide as the visible part: 800 / 200 = 4. An empty
    // rectangle gives 1, so the scale stays and the view just scrolls.
    float horizontal = rect.width > 0 ? visible.width / rect.width : 1;
    if (horizontal * _pixPerSecond > 750)
        horizontal = 750 / _pixPerSecond;
    // The height is left alone with a factor of 1. The rectangle's left edge is turned into
    // seconds with the old scale, which makes it independent of the zoom to come.
    applyZoom(horizontal, 1, centred ? 4 : 0, true, (rect.x - getContentAnchor().x) / _pixPerSecond);
}

void QVArrangementView::_zoomToPreviousSize()
{
    // Factors are relative to the present scale: going back from 200 to 100 pixels per second is
    // 0.5. The flags 7 combine vertical, horizontal and centred.
    _doZoom(_previousPixPerSecond / _pixPerSecond, _previousVerticalScale / float(_standardTrackHeight), 7);
}

//==============================================================================
// Editing inside the bands

KTList* QVArrangementView::getInvalidActionsNames()
{
    // Built at the first call and kept for the rest of the program, so callers share one list and
    // should not change it.
    static KTList* names = nullptr;
    if (!names) {
        names = KTList::createStaticWithObjects(nullptr);
        for (const char* name : {"QVSetEditPitchToolAction", "QVSetCorrectDetectedPitchToolAction", "QVSetCorrectDefinitionToolAction",
                 "QVSetPitchAlignToolAction", "QVSetPitchWideAlignToolAction", "QVSetEditQuantizeToolAction",
                 "QVSetEditTimeStretchToolAction", "QVSetEditTimeHandleToolAction", "QVSetEditFormantToolAction",
                 "QVSetEditAmplitudeToolAction", "QVSetEditMuteToolAction", "QVSetNoteSeparationToolAction",
                 "QVSetSegmentSeparationToolAction", "QVSetRhythmNoteSeparationToolAction", "QVSetEditPitchAssignmentToolAction",
                 "QVSetCorrectPitchCenterToolAction", "QVSetEditPitchTransitionToolAction", "QVSetEditFormantTransitionToolAction",
                 "QVSetEditAmpTransitionToolAction", "QVSetAssignScoreNoteToolAction", "QVSetMoveNoteAnchorToolAction",
                 "QVSetDefineToneScaleToolAction", "QVSetTool1Action", "QVSetTool2Action", "QVSetTool3Action", "QVSetTool4Action",
                 "QVSetTool5Action", "QVSetTool6Action", "QVSetTool7Action"})
            names->addObject(KTString::createStaticWithConstCString(name));
    }
    return names;
}

int QVArrangementView::getActualUsedToolMode(int toolMode, TZDisplayRep* rep, _KTPoint point, int)
{
    // An explicitly chosen tool is used as it is; just the select tool changes its meaning with
    // the place under the pointer.
    if (toolMode != QVSelectTool)
        return toolMode;
    if (rep) {
        const float width = rep->getAppearanceRect().width;
        // The left edge of a note acts as a time handle. The zone is 20 units wide on notes from
        // 80 upwards and a quarter of the width on shorter ones, so a note of 40 has 10 and most
        // of it remains free for selecting.
        const float zone = width >= 80 ? 20 / width : 0.25f;
        return rep->getRelativeHitPosition().x < zone ? QVEditTimeTool : QVSelectTool;
    }
    if (!_tempoEditingByMovingBackgroundEnabled)
        return QVSelectTool;
    // On the empty background, a point closer than 4 to a beat edits the score time, provided this
    // way of editing is enabled.
    return distanceToNearestBeat(point.x, nullptr) < 4 ? QVDefineScoreTimeTool : QVSelectTool;
}

bool QVArrangementView::copySelectedNotesToNeighbourTrack(bool move, bool downward, bool sameSourceWaveOnly, bool humanise, bool)
{
    // Reduces the result to whether any note was inserted; the last parameter has no effect.
    return copySelectedNotesToNeighbourTrackInDirection(move, downward ? 1 : -1, sameSourceWaveOnly, humanise) != nullptr;
}

KTList* QVArrangementView::copySelectedNotesToNeighbourTrackInDirection(bool move, int direction, bool sameSourceWaveOnly, bool humanise)
{
    QVMelody* melody = getCurrentMelody();
    KTList* selected = melody ? melody->getSelectedNotes() : nullptr;
    if (!_arrangement || !selected || selected->getCount() == 0)
        return nullptr;
    // Counted before copying, because the arrangement may add a track for the notes. That track
    // needs its band before the copied notes can be selected in it.
    const int trackCount = _arrangement->getTracks()->getCount();
    KTList* inserted = _arrangement->copyNotesToNeighbourTrack(selected, move, direction, sameSourceWaveOnly, humanise, false);
    if (!inserted || inserted->getCount() == 0)
        return nullptr;
    if (_arrangement->getTracks()->getCount() != trackCount)
        adaptTracksToArrangement();
    // The first inserted note tells which melody received the notes.
    auto* target = static_cast<QVMelodyNote*>(inserted->getObjectAtIndex(0))->containingMelody();
    if (TZDisplayRep* rep = target ? getRepresentationForItem(target) : nullptr) {
        setSelectedRepresentation(rep);
        // Clearing the old selection first leaves just the copied notes selected, so repeating the
        // command carries them on to the next track.
        rep->deselectAllSubRepresentations();
        rep->selectRepsOfTypesForItems(_hitSubrepTypes, inserted);
    }
    updateInspectors(true);
    return inserted;
}

// Title and message are keys into the localised table ArrangementWindow, so a changed wording here
// needs a matching entry there. Without an application object no panel appears.
void QVArrangementView::showArrangementAlert(const char* title, const char* message)
{
    if (KTApplication* application = KTApplication::getApplication())
        application->runAlertPanel(KTLocale::getUserLocalizedCString(title, "ArrangementWindow"),
            KTLocale::getUserLocalizedCString(message, "ArrangementWindow"), KTLocale::getUserLocalizedCString("OK", "ArrangementWindow"),
            nullptr, nullptr);
}

void QVArrangementView::_delete()
{
    QVMelody* melody = getCurrentMelody();
    if (!melody)
        return;
    // The bracket of editingStarted and editingFinished has to enclose the change, and the
    // inspectors are refreshed after it is closed. _cut and _paste follow the same pattern.
    editingStarted(melody, true, true);
    melody->cutSelectedNotes(false);
    editingFinished();
    updateInspectors(false);
}

void QVArrangementView::_cut()
{
    QVMelody* melody = getCurrentMelody();
    if (!melody)
        return;
    // Checked before editing starts, so a refusal leaves no open edit behind.
    if (!melody->hasDetectedNotes()) {
        showArrangementAlert("Cut", "Please use Backspace key for undetected notes!");
        return;
    }
    editingStarted(melody, true, true);
    melody->cutSelectedNotes(true);
    editingFinished();
    updateInspectors(false);
}

void QVArrangementView::_copy()
{
    if (QVMelody* melody = getCurrentMelody()) {
        if (melody->hasDetectedNotes())
            melody->copySelectedNotesToPasteboard();
        else
            showArrangementAlert("Copy", "Undetected notes cannot be copied!");
    }
    updateInspectors(false);
}

void QVArrangementView::_paste(bool replacePitchPositions)
{
    QVMelody* melody = getCurrentMelody();
    if (!melody)
        return;
    editingStarted(melody, true, true);
    const double position = currentPosition();
    const bool adapting = isNoteAdaptionToTempoActive();
    // Quanta are passed when snapping to beats or adapting notes to the tempo is active; otherwise
    // 0 is passed.
    const int quanta = adapting || isBeatSnapActive() ? getCurrentQuantizeQuanta() : 0;
    // Starts as the requested position, so it holds a usable time even if the insertion does not
    // write to it.
    double pastedTime = position;
    int result = 0;
    melody->insertNotesFromPasteboardAtTime(position, quanta, adapting, &pastedTime, false, replacePitchPositions, &result,
        getPreferredAssignQuantaSize());
    // Closed before the result is looked at, so no alert panel runs inside an open edit.
    editingFinished();
    switch (result) {
    case 0:
        // The pasted notes are drawn first, then the playback position moves to the pasted time,
        // and the view scrolls just if that time lies outside the visible range.
        displayIfNeeded();
        if (_arrangement)
            _arrangement->setArrangementCurrentPos(pastedTime);
        if (const float x = float(getContentAnchor().x + pastedTime * _pixPerSecond);
            x < getVisibleRect().x || x > getVisibleRect().x + getVisibleRect().width - 1)
            scrollToTime(pastedTime, QVScrollToCenter);
        break;
    case 1:
        showArrangementAlert("Paste", "Nothing to paste!");
        break;
    case 3:
        showArrangementAlert("Paste", "Pasted note is too long to replace selection!");
        break;
    case 4:
        showArrangementAlert("Paste", "Not enough space after paste position!");
        break;
    case 5:
    case 6:
        showArrangementAlert("Paste", "Not enough space to paste!");
        break;
    // Other result codes, such as 2, end without a message.
    default:
        break;
    }
    updateInspectors(false);
}

// Works on the current band alone; selections in other bands are not touched.
void QVArrangementView::_selectAll()
{
    if (!_currentMelodyRep)
        return;
    _currentMelodyRep->selectAllSubRepresentations();
    updateInspectors(false);
}

void QVArrangementView::_deselectAll()
{
    if (!_currentMelodyRep)
        return;
    _currentMelodyRep->deselectAllSubRepresentations();
    updateInspectors(false);
}

// Fits the highlight to the band under the pointer: x comes from the point, the width from the
// given rectangle, top and height from the band. At point (120, 100) in a band from 80 to 160, a
// width of 50 gives (120, 80, 50, 80). Outside the bands the rectangle comes back unchanged.
_KTRect QVArrangementView::getDraggingHighlighRect(_KTRect rect, _KTPoint point)
{
    QVArrangementMelodyRep* rep = trackRepForYCoord(point.y);
    if (!rep)
        return rect;
    const int origin = getTrackOriginFor(rep, false);
    return KTMakeRect(point.x, float(origin), rect.width, float(getTrackMarginFor(rep) - origin));
}
