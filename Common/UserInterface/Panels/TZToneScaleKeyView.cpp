// The tone-scale panel's column of step buttons.
#include "Common/UserInterface/Panels/TZToneScaleKeyView.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"

#include <cmath>

// Draws twelve stacked buttons and turns a click on one into a call on the target controller. No
// scale data is stored here: labels and pressed states are read from the target's current scale at
// each draw, so a changed scale shows only after a redraw. The mode selects the label, the pressed
// test and the controller method called, so a new mode needs a case in each of the three switches.
KT_IMPLEMENT_CLASS(TZToneScaleKeyView, KTView)

namespace {
constexpr int kRows = 12;
constexpr float kRowGap = 8;
} // namespace

void TZToneScaleKeyView::setEnabled(bool enabled)
{
    _enabled = enabled;
    setNeedsDisplay();
}

KTString* TZToneScaleKeyView::getSolfegeForStep(int step)
{
    static const char* const syllables[kRows] = {"Do", "", "Re", "", "Mi", "Fa", "", "So", "", "La", "", "Si"};
    // Adding kRows before the second modulo brings negative steps into 0..11: -1 becomes 11 (Si),
    // and 14 becomes 2 (Re).
    const int s = ((step % kRows) + kRows) % kRows;
    return KTString::createStaticWithConstCString(syllables[s]);
}

int TZToneScaleKeyView::getRowForY(float y)
{
    const double height = getBounds().height;
    if (height <= 0)
        return -1;
    // Counts twelfths from the top, then flips them: with height 240, y = 50 gives 2.5, cut to 2,
    // hence row 9. At y = 240 the result is -1, outside the rows. The gap under a button still
    // belongs to its row.
    const int row = kRows - 1 - int(std::trunc(double(y) / height * kRows));
    return row >= 0 && row < kRows ? row : -1;
}

_KTRect TZToneScaleKeyView::getRectForRow(int row)
{
    const _KTRect bounds = getBounds();
    const float h = bounds.height / kRows;
    // With height 240 each twelfth is 20 high, so row 0 starts at y = 220 and is 12 high.
    return KTMakeRect(0, bounds.height - (row + 1) * h, bounds.width, h - kRowGap);
}

int TZToneScaleKeyView::scaleStepForRow(int row)
{
    TZToneScale* scale = _target->currentScale();
    // With scale base note 7, row 7 gives step 0, while row 2 gives -5 and so step 7.
    return ((row - scale->scaleBaseNote()) % kRows + kRows) % kRows;
}

bool TZToneScaleKeyView::isRowPressed(int row)
{
    TZToneScale* scale = _target->currentScale();
    switch (_mode) {
    case kKeyMode:
        return scale->keyBaseNote() == row;
    case kUsedStepsMode:
        return scale->isScaleUsedNote(row);
    case kScaleBaseMode:
        // Pressed marks the used steps here, not the base note, which shows by its Do label.
        return scale->isScaleUsedNote(scaleStepForRow(row));
    default:
        return _target->getDisplayScaleBase() == row;
    }
}

KTString* TZToneScaleKeyView::getLabelForRow(int row)
{
    TZToneScale* scale = _target->currentScale();
    switch (_mode) {
    case kKeyMode: {
        KTString* name = scale->getRelativeNoteNameForNote(row);
        if (name && scale->keyBaseNote() == row && scale->isThirdMinor())
            return KTString::createWithFormat("%sm", name->getCString());
        return name ? name : KTSTR("");
    }
    case kUsedStepsMode:
        return getSolfegeForStep(row);
    case kScaleBaseMode:
        return getSolfegeForStep(scaleStepForRow(row));
    default: {
        KTString* name = scale->getRelativeNoteNameForNote(row);
        return name ? name : KTSTR("");
    }
    }
}

void TZToneScaleKeyView::drawRect(_KTRect)
{
    if (!_target)
        return;
    KTGraphicsContext* context = getGraphicsContext();
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    if (!context || !appearance)
        return;
    context->setFont(appearance->getSystemFont());
    for (int row = 0; row < kRows; ++row) {
        const _KTRect rect = getRectForRow(row);
        appearance->drawControlBackground(context, KTControlTypePushButton, rect, KTBorderStyle(4), KTButtonState(0), _enabled,
            isRowPressed(row), false);
        context->setColor(KTColor::blackColor());
        context->drawStringInRect(getLabelForRow(row), rect, 2);
    }
}

void TZToneScaleKeyView::mouseDown(_KTPoint point, int keyFlags, int)
{
    if (!_target || !_enabled)
        return;
    const int row = getRowForY(point.y);
    if (row < 0)
        return;
    switch (_mode) {
    case kKeyMode:
        _target->takeBaseKey(row, (keyFlags & KTShiftKeyFlag) != 0);
        break;
    case kUsedStepsMode:
        _target->toggleScaleUsedNote(row);
        break;
    case kScaleBaseMode:
        // Passes the row itself, not the rotated step, because the base note is counted in
        // unrotated rows.
        _target->takeScaleBaseNote(row);
        break;
    default:
        _target->takeDisplayScaleBase(row);
        break;
    }
}
