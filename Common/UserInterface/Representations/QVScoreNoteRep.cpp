#include "Common/UserInterface/Representations/QVScoreNoteRep.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/MelodyViews/QVScoreNoteView.h"
#include "Common/UserInterface/Representations/QVScoreNoteImages.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"

#include <cmath>

KT_IMPLEMENT_CLASS(QVScoreNoteRep, QVNoteDisplayRep)

namespace {

constexpr int kStaffSize = 6;
// The score's glyphs stand this far right of their note's time.
constexpr double kGlyphInset = 10.5;

float xForTime(double seconds, float pixPerSecond, float anchorX)
{
    const int column = int(seconds * pixPerSecond + anchorX + 0.5);
    return float(int(column + kGlyphInset));
}

} // namespace

void QVScoreNoteRep::initObject()
{
    QVNoteDisplayRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVScoreNoteRepType));
}

void QVScoreNoteRep::invalidate(int aspects, int mode) { QVNoteDisplayRep::invalidate(aspects, mode); }

bool QVScoreNoteRep::calcScoreValues(float pixPerSecond, float anchorX, bool selectGroups)
{
    auto* note = dynamic_cast<QVMelodyNote*>(_displayedItem);
    QVMelody* melody = note ? note->containingMelody() : nullptr;
    QVTimeTrack* timeTrack = melody ? melody->getTimeTrack() : nullptr;
    if (!timeTrack)
        return false;
    TZToneScale* scale = melody->getToneScale();
    _hasTonalMeaning = melody->notesHaveTonalMeaning();
    _scorePosition = note->getCurrentDisplayScoreNotePositionQuanta(selectGroups);
    _scoreDuration = note->getCurrentDisplayScoreDurationQuanta(selectGroups);
    _isRest = note->isSilenceOrNoise();
    _scorePitch = _isRest ? 0 : note->assignedScaleNote(-1, scale) - 12 * melody->octaveOffsetForScoreNoteDisplay();
    _keySignature = scale ? scale->getKeySignature() : 0;
    const double start = timeTrack->getTimeForQuanta(_scorePosition);
    _pixelsPerQuarter = float(pixPerSecond
        * (timeTrack->getTimeForQuanta(_scorePosition + QVScoreNoteImages::kQuantaPerQuarter) - start));
    _barQuanta = _scorePosition;
    const double barTime = timeTrack->getNextBarStartForQuanta(&_barQuanta);
    _barX = xForTime(barTime, pixPerSecond, anchorX);
    _notePoint.x = xForTime(start, pixPerSecond, anchorX);
    return true;
}

_KTRect QVScoreNoteRep::getGlyphRect()
{
    return QVScoreNoteImages::si()->getRectForNote(_scorePosition, _scoreDuration, _isRest, _scorePitch, _keySignature,
        _notePoint, _barQuanta, _barX, _hasTonalMeaning, _pixelsPerQuarter, kStaffSize, true, true);
}

void QVScoreNoteRep::drawScoreNote()
{
    QVScoreNoteImages::si()->drawNoteAt(_scorePosition, _scoreDuration, _isRest, _scorePitch, _keySignature, _notePoint,
        _barQuanta, _barX, _hasTonalMeaning, _pixelsPerQuarter, kStaffSize, true, true);
}

void QVScoreNoteRep::calcRects()
{
    auto* strip = dynamic_cast<QVScoreNoteView*>(getRepresentationView());
    const float pixPerSecond = strip ? strip->getPixPerSecond() : 0;
    const _KTPoint anchor = strip ? strip->getContentAnchor() : KTMakePoint(0, 0);
    if (!calcScoreValues(pixPerSecond, anchor.x, strip && strip->shouldSelectNoteGroups()))
        return;
    // Staff position 0 lies 18 pixels below the strip's middle; a rhythm
    // line runs through the middle.
    _notePoint.y = float(int(anchor.y)) + (_hasTonalMeaning ? 18 : 0);
    _appearanceRect = _selectionRect = _newBackgroundRect = getGlyphRect();
}

void QVScoreNoteRep::draw(_KTRect rect)
{
    QVNoteDisplayRep::draw(rect);
    drawScoreNote();
    commitDrawing();
}
