/*
 * Turns one melody note into the numbers the shared score-note drawer needs, then has that drawer
 * measure and draw them. calcRects reads the note, its melody's time track and tone scale into a
 * ScoreValues, stores that in the members and takes the drawer's rectangle for its own three
 * rectangles. draw works from those members without looking at the melody again, so it shows what
 * the last successful calcRects found. Measuring and drawing must pass the same arguments, or the
 * rectangles stop fitting the glyphs.
 */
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

// The 0.5 rounds a non-negative position to the nearest pixel column, and the outer int() cuts the
// half of the inset off again. With 1.25 s at 100 pixels per second and anchor 0, int(125.5) gives
// 125 and int(135.5) gives 135.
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

bool QVScoreNoteRep::computeScoreValues(
    QVMelodyNote* note, float pixPerSecond, float anchorX, bool selectGroups, ScoreValues& values)
{
    QVMelody* melody = note ? note->containingMelody() : nullptr;
    QVTimeTrack* timeTrack = melody ? melody->getTimeTrack() : nullptr;
    if (!timeTrack)
        return false;
    TZToneScale* scale = melody->getToneScale();
    values.hasTonalMeaning = melody->notesHaveTonalMeaning();
    values.position = note->getCurrentDisplayScoreNotePositionQuanta(selectGroups);
    values.duration = note->getCurrentDisplayScoreDurationQuanta(selectGroups);
    values.isRest = note->isSilenceOrNoise();
    // A rest hands the drawer pitch 0. Otherwise whole octaves come off the scale note: 64 with an
    // octave offset of 5 gives 4.
    values.pitch = values.isRest ? 0 : note->assignedScaleNote(-1, scale) - 12 * melody->octaveOffsetForScoreNoteDisplay();
    values.keySignature = scale ? scale->getKeySignature() : 0;
    const double start = timeTrack->getTimeForQuanta(values.position);
    // Measured on the time map over the quarter that starts at this note, so the width follows the
    // tempo there: a quarter lasting 0.5 s at 100 pixels per second is 50 pixels wide.
    values.pixelsPerQuarter = float(
        pixPerSecond * (timeTrack->getTimeForQuanta(values.position + QVScoreNoteImages::kQuantaPerQuarter) - start));
    // Goes in through the pointer as the note's own position; what it holds after the call is the
    // bar position handed to the drawer, and barTime is its time.
    values.barQuanta = values.position;
    const double barTime = timeTrack->getNextBarStartForQuanta(&values.barQuanta);
    values.barX = xForTime(barTime, pixPerSecond, anchorX);
    values.notePoint.x = xForTime(start, pixPerSecond, anchorX);
    return true;
}

void QVScoreNoteRep::takeScoreValues(const ScoreValues& values)
{
    _scorePosition = values.position;
    _scoreDuration = values.duration;
    _isRest = values.isRest;
    _scorePitch = values.pitch;
    _keySignature = values.keySignature;
    _barQuanta = values.barQuanta;
    _barX = values.barX;
    _pixelsPerQuarter = values.pixelsPerQuarter;
    _hasTonalMeaning = values.hasTonalMeaning;
    _notePoint = values.notePoint;
}

// Measures values that need not be stored in a representation; the overload without arguments
// measures the stored members.
_KTRect QVScoreNoteRep::getGlyphRect(const ScoreValues& v)
{
    return QVScoreNoteImages::si()->getRectForNote(v.position, v.duration, v.isRest, v.pitch, v.keySignature, v.notePoint,
        v.barQuanta, v.barX, v.hasTonalMeaning, v.pixelsPerQuarter, kStaffSize, true, true);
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
    // Without a score strip the scale and anchor are 0, so every time lands on x = 10.
    auto* strip = dynamic_cast<QVScoreNoteView*>(getRepresentationView());
    const float pixPerSecond = strip ? strip->getPixPerSecond() : 0;
    const _KTPoint anchor = strip ? strip->getContentAnchor() : KTMakePoint(0, 0);
    ScoreValues values;
    // On failure the members and rectangles keep what the last successful call gave them.
    if (!computeScoreValues(dynamic_cast<QVMelodyNote*>(_displayedItem), pixPerSecond, anchor.x,
            strip && strip->shouldSelectNoteGroups(), values))
        return;
    // Staff position 0 lies 18 pixels below the strip's middle; a rhythm
    // line runs through the middle.
    values.notePoint.y = float(int(anchor.y)) + (values.hasTonalMeaning ? 18 : 0);
    takeScoreValues(values);
    _appearanceRect = _selectionRect = _newBackgroundRect = getGlyphRect();
}

void QVScoreNoteRep::draw(_KTRect rect)
{
    QVNoteDisplayRep::draw(rect);
    drawScoreNote();
    commitDrawing();
}
