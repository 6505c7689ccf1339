/*
 * Places one arrangement note on a staff near the bottom of its track and draws it there.
 * calcRects obtains the note's position from the inherited computeScoreValues, overrides its
 * height and stores it with takeScoreValues. draw then reads the stored point for the staff's
 * height and _newBackgroundRect for its extent, so a layout must come before drawing. Zoom and
 * horizontal origin come from the arrangement view, reached through the melody's representation.
 */
#include "Common/UserInterface/Representations/QVArrangementScoreNoteRep.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/UserInterface/MelodyViews/QVArrangementView.h"
#include "Common/UserInterface/Representations/QVArrangementMelodyRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"

#include <algorithm>

KT_IMPLEMENT_CLASS(QVArrangementScoreNoteRep, QVScoreNoteRep)

namespace {

// How far the staff reaches beyond the first and the last note.
constexpr float kStaffOverhang = 100;

} // namespace

void QVArrangementScoreNoteRep::initObject()
{
    QVScoreNoteRep::initObject();
    setRepresentationType(TZRepresentationTypes::si()->representationTypeFor(QVArrangementScoreNoteRepType));
}

QVArrangementMelodyRep* QVArrangementScoreNoteRep::getMelodyRep()
{
    return dynamic_cast<QVArrangementMelodyRep*>(_superRepresentation);
}

void QVArrangementScoreNoteRep::calcRects()
{
    auto* note = dynamic_cast<QVMelodyNote*>(_displayedItem);
    QVArrangementMelodyRep* melodyRep = getMelodyRep();
    QVArrangementView* view = melodyRep ? melodyRep->getArrangementView() : nullptr;
    const float pixPerSecond = view ? view->getPixPerSecond() : 0;
    const float anchorX = view ? view->getContentAnchor().x : 0;
    ScoreValues values;
    // On failure the rectangles and stored values of the last layout stay as they were.
    if (!computeScoreValues(note, pixPerSecond, anchorX, false, values))
        return;
    const int trackHeight = melodyRep ? melodyRep->getTrackHeight() : 0;
    const int origin = melodyRep ? melodyRep->getVerticalOrigin() : 0;
    const int h = std::min(trackHeight / 2, 40);
    // Measured up from the bottom of the band. With origin 0 and a track 100 high, h is 40, so a
    // tonal note gets y 78 and any other y 60.
    const float y = float(origin + trackHeight - (values.hasTonalMeaning ? h - 18 : h));
    values.notePoint.y = y;
    takeScoreValues(values);
    _selectionRect = getGlyphRect();

    float left = _selectionRect.x;
    if (!note->previousNoteInScore(false))
        left -= kStaffOverhang;
    // The overhang also serves when a following note exists but its values can't be computed.
    float right = _selectionRect.x + kStaffOverhang;
    ScoreValues next;
    if (QVMelodyNote* following = note->nextNoteInScore(false))
        if (computeScoreValues(following, pixPerSecond, anchorX, false, next)) {
            next.notePoint.y = y;
            right = getGlyphRect(next).x;
        }
    // The five tonal lines lie at y - 6 to y - 30, so 32 pixels leave room for the upper half of
    // the 3 pixel rim.
    const _KTRect staff = values.hasTonalMeaning ? KTMakeRect(left, y - 32, right - left, 32) : KTMakeRect(left, y - 5, right - left, 10);
    _appearanceRect = _newBackgroundRect = KTUnionRect(staff, _selectionRect);
}

void QVArrangementScoreNoteRep::draw(_KTRect rect)
{
    QVNoteDisplayRep::draw(rect);
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (context) {
        const float y = _notePoint.y;
        const float from = _newBackgroundRect.x;
        const float to = _newBackgroundRect.x + _newBackgroundRect.width;
        auto drawStaff = [&]() {
            if (_hasTonalMeaning)
                for (int line = 1; line <= 5; ++line)
                    context->strokeLine(from, y - 6 * line, to, y - 6 * line);
            else
                context->strokeLine(from, y, to, y);
        };
        QVArrangementMelodyRep* melodyRep = getMelodyRep();
        // The wide rim has to come first; stroked later, it would cover the thin dark lines.
        if (melodyRep && melodyRep->isSelected()) {
            context->setColor(KTColor::createWithRGBValues(1, 0.6f, 0.6f));
            context->setLineWidth(3);
            drawStaff();
        }
        context->setColor(KTColor::createWithRGBValues(0.2f, 0.2f, 0.2f));
        context->setLineWidth(1);
        drawStaff();
    }
    drawScoreNote();
    commitDrawing();
}
