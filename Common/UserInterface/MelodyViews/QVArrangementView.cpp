#include "Common/UserInterface/MelodyViews/QVArrangementView.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/UserInterface/Representations/QVArrangementMelodyRep.h"
#include "KTFoundation/Collections/KTList.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS(QVArrangementView, QVHrmvView)

namespace {

constexpr int kLowestTrackHeight = 41;
constexpr int kHighestTrackHeight = 200;

} // namespace

void QVArrangementView::initObject()
{
    QVHrmvView::initObject();
    _trackOrderList = KTNewObject<KTList>();
    _calcScalesAndSizes();
}

void QVArrangementView::releaseObjects()
{
    KTReleaseAndClear(_trackOrderList);
    QVHrmvView::releaseObjects();
}

int QVArrangementView::getTrackRepCount() const { return _trackOrderList ? _trackOrderList->getCount() : 0; }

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

int QVArrangementView::getTrackOriginFor(TZDisplayRep* representation, bool includeMoveOffset)
{
    if (!representation || !_trackOrderList)
        return 0;
    float origin = 0;
    for (int i = 0; i < _trackOrderList->getCount(); ++i) {
        auto* track = static_cast<QVArrangementMelodyRep*>(_trackOrderList->getObjectAtIndex(i));
        if (track == representation) {
            if (includeMoveOffset && track == _movingTrack)
                origin += _moveOffset;
            return int(origin + 0.5f);
        }
        origin += float(_standardTrackHeight) * track->getTrackHeightFactor();
    }
    return 0;
}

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
    double candidate = average >= 0.0001 ? 0.5 / average : 1;
    if (largest * candidate > 1.2)
        candidate = 1.2 / largest;
    if (std::fabs(_noteHeight / candidate - 1) <= 0.1)
        return;
    _noteHeight = float(candidate);
    for (int i = 0; i < _representations->getCount(); ++i)
        static_cast<TZDisplayRep*>(_representations->getObjectAtIndex(i))->invalidate(TZInvalidAll, TZInvalidateRecurse);
    updateInvalidDisplayRectsFromInvalidReps();
}
