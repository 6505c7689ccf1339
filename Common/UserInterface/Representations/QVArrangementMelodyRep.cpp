/*
 * Decides which notes of the displayed melody are shown in which form, and makes the
 * representation for each form. _displayedSubItemsForType and _newSubrepForType answer to the same
 * two type numbers, so a further form has to be added to both. The track's band comes from the
 * arrangement view: its standard height times a factor kept here, and its origin for this track.
 * The pitch range last used for layout is remembered, so that a note's layout can tell when the
 * whole track must be laid out again.
 */
#include "Common/UserInterface/Representations/QVArrangementMelodyRep.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/UserInterface/MelodyViews/QVArrangementView.h"
#include "Common/UserInterface/Representations/QVArrangementNoteRep.h"
#include "Common/UserInterface/Representations/QVArrangementScoreNoteRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Values/KTNumber.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS(QVArrangementMelodyRep, QVMelodyDisplayRep)

namespace {

constexpr int kLowestRepTrackHeight = 41;

} // namespace

void QVArrangementMelodyRep::initObject()
{
    QVMelodyDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVArrangementMelodyRepType));
}

KTList* QVArrangementMelodyRep::_displayedSubItemsForType(KTNumber* type)
{
    if (!type) {
        KTLog("repType does not exist!!");
        return nullptr;
    }
    // A melody without notes and an unknown type both give this empty list; only a missing type
    // gives null.
    KTList* shown = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    auto* melody = dynamic_cast<QVMelody*>(_displayedItem);
    KTList* notes = melody ? melody->melodyNotes() : nullptr;
    if (!notes)
        return shown;
    if (type->getIntValue() == QVArrangementNoteRepType) {
        shown->addObjectsFromList(notes);
    } else if (type->getIntValue() == QVArrangementScoreNoteRepType) {
        for (int i = 0; i < notes->getCount(); ++i) {
            auto* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i));
            // Notation leaves out silence, noise and muted notes, while the envelope shapes above
            // show every note.
            if (!note->isSilenceOrNoise() && !note->isMuted())
                shown->addObject(note);
        }
    }
    return shown;
}

TZDisplayRep* QVArrangementMelodyRep::_newSubrepForType(KTNumber* type)
{
    const int number = type ? type->getIntValue() : -1;
    if (number == QVArrangementNoteRepType)
        return KTNewObject<QVArrangementNoteRep>();
    if (number == QVArrangementScoreNoteRepType)
        return KTNewObject<QVArrangementScoreNoteRep>();
    return nullptr;
}

void QVArrangementMelodyRep::newSubrepWasAdded()
{
    if (QVArrangementView* view = getArrangementView())
        view->calcNoteHeight();
}

int QVArrangementMelodyRep::drawMarkedRepresentations(_KTRect rect)
{
    const int drawn = QVMelodyDisplayRep::drawMarkedRepresentations(rect);
    // With nothing marked there is nothing to commit.
    if (drawn > 0)
        commitDrawing();
    return drawn;
}

void QVArrangementMelodyRep::draw(_KTRect rect)
{
    QVMelodyDisplayRep::draw(rect);
    commitDrawing();
}

void QVArrangementMelodyRep::calcRects() { QVMelodyDisplayRep::calcRects(); }

void QVArrangementMelodyRep::getNoteAmplitudes(float* average, float* maximum)
{
    *average = 0;
    *maximum = 0;
    auto* melody = dynamic_cast<QVMelody*>(_displayedItem);
    KTList* notes = melody ? melody->melodyNotes() : nullptr;
    if (!notes || notes->getCount() == 0)
        return;
    // Energies of 1, 2 and 6 give an average of 3 and a maximum of 6.
    double sum = 0;
    for (int i = 0; i < notes->getCount(); ++i) {
        const float energy = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i))->maximumEnergy();
        sum += energy;
        *maximum = std::max(*maximum, energy);
    }
    *average = float(sum / notes->getCount());
}

bool QVArrangementMelodyRep::wantsToShowPitch()
{
    auto* melody = dynamic_cast<QVMelody*>(_displayedItem);
    return melody && melody->hasDetectedNotes();
}

QVArrangementView* QVArrangementMelodyRep::getArrangementView()
{
    return dynamic_cast<QVArrangementView*>(getRepresentationView());
}

int QVArrangementMelodyRep::getTrackHeight()
{
    QVArrangementView* view = getArrangementView();
    return view ? int(std::lround(view->getTrackHeight() * _trackHeightFactor)) : 0;
}

void QVArrangementMelodyRep::offsetTrackHeightBy(float dy)
{
    QVArrangementView* view = getArrangementView();
    if (!view || view->getTrackHeight() <= 0)
        return;
    // The limit applies in pixels and is then turned into a factor: at a view height of 100 and
    // factor 1, an offset of -80 gives max(41, 20) / 100 = 0.41. The check above keeps the divisor
    // positive.
    _trackHeightFactor = std::max(float(kLowestRepTrackHeight), float(getTrackHeight()) + dy) / float(view->getTrackHeight());
}

int QVArrangementMelodyRep::getVerticalOrigin()
{
    QVArrangementView* view = getArrangementView();
    return view ? view->getTrackOriginFor(this, true) : 0;
}

bool QVArrangementMelodyRep::takePitchRange(float minPitch, float maxPitch)
{
    // The first call only records and answers false, as no earlier layout can be outdated. After
    // 6000 to 7200, a range of 6000 to 7300 answers true.
    const bool changed = _hasPitchRange && (minPitch != _minPitch || maxPitch != _maxPitch);
    _hasPitchRange = true;
    _minPitch = minPitch;
    _maxPitch = maxPitch;
    return changed;
}
