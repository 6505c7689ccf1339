// The menu and text cell prototypes of table columns.
#include "KTUserInterface/Tables/KTTablePopUpDataField.h"

#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Tables/KTTableDataField.h"
#include "KTUserInterface/Text/KTFont.h"

// Draws table cells by routing the text of four control kinds through the shared
// KTDrawTableCellText, and adds arrows for the kinds that have them. Each kind overrides
// getUsedFont and getMargin and passes their results to that call, so a change in either shows in
// the drawn text. Arrow positions come from one function, KTTableCellArrowPoint, which keeps the
// menu kinds aligned with each other in cells of the same size.
KT_IMPLEMENT_CLASS(KTTablePullDownDataField, KTPullDownButton)
KT_IMPLEMENT_CLASS(KTTablePopUpDataField, KTPopUpButton)
KT_IMPLEMENT_CLASS(KTTableTextDataField, KTTextField)
KT_IMPLEMENT_CLASS(KTComboBoxDataField, KTComboBox)

_KTPoint KTTableCellArrowPoint(_KTRect bounds)
{
    // The point lies 3 plus half the cell height in from the right edge, and 1 less than the
    // middle in y. Bounds of (0, 0, 100, 18) give x = 100 - 3 - 9 = 88 and y = 9 - 1 = 8.
    return KTMakePoint(bounds.x + bounds.width - 3 - bounds.height / 2, bounds.y + bounds.height / 2 - 1);
}

//==============================================================================
// KTTablePullDownDataField

void KTTablePullDownDataField::drawRect(_KTRect)
{
    KTGraphicsContext* context = getGraphicsContext();
    if (!context)
        return;
    KTDrawTableCellText(this, getTitle(), getUsedFont(), getMargin());
    KTAppearance::_drawArrow(context, KTEdgeBottom, KTTableCellArrowPoint(getBounds()), 4);
}

KTFont* KTTablePullDownDataField::getUsedFont() { return KTTableCellFont(_font); }

float KTTablePullDownDataField::getMargin() { return kKTTableCellMargin; }

//==============================================================================
// KTTablePopUpDataField

void KTTablePopUpDataField::drawRect(_KTRect)
{
    KTGraphicsContext* context = getGraphicsContext();
    if (!context)
        return;
    KTDrawTableCellText(this, getTitle(), getUsedFont(), getMargin());
    if (!_drawsArrows)
        return;
    const _KTPoint at = KTTableCellArrowPoint(getBounds());
    // The two arrows straddle the arrow point: for (88, 8) the down arrow goes to y = 9 and the up
    // arrow to y = 7. They are drawn at size 3, where a single arrow has 4.
    KTAppearance::_drawArrow(context, KTEdgeBottom, KTMakePoint(at.x, at.y + 1), 3);
    KTAppearance::_drawArrow(context, KTEdgeTop, KTMakePoint(at.x, at.y - 1), 3);
}

KTFont* KTTablePopUpDataField::getUsedFont() { return KTTableCellFont(_font); }

float KTTablePopUpDataField::getMargin() { return kKTTableCellMargin; }

//==============================================================================
// KTTableTextDataField

void KTTableTextDataField::encodeWithCoder(KTCoder* coder) { KTTextField::encodeWithCoder(coder); }

void KTTableTextDataField::initWithCoder(KTCoder* coder) { KTTextField::initWithCoder(coder); }

void KTTableTextDataField::drawRect(_KTRect) { KTDrawTableCellText(this, getTitle(), getUsedFont(), getMargin()); }

KTFont* KTTableTextDataField::getUsedFont() { return KTTableCellFont(_font); }

float KTTableTextDataField::getMargin() { return kKTTableCellMargin; }

//==============================================================================
// KTComboBoxDataField

void KTComboBoxDataField::encodeWithCoder(KTCoder* coder) { KTComboBox::encodeWithCoder(coder); }
// _drawsArrows is not read here, so a decoded cell keeps its initial value of true until
// setDrawsArrows is called.
void KTComboBoxDataField::initWithCoder(KTCoder* coder) { KTComboBox::initWithCoder(coder); }

void KTComboBoxDataField::drawRect(_KTRect)
{
    KTGraphicsContext* context = getGraphicsContext();
    if (!context)
        return;
    KTDrawTableCellText(this, getTitle(), getUsedFont(), getMargin());
    if (_drawsArrows)
        KTAppearance::_drawArrow(context, KTEdgeBottom, KTTableCellArrowPoint(getBounds()), 4);
}

KTFont* KTComboBoxDataField::getUsedFont() { return KTTableCellFont(_font); }
float KTComboBoxDataField::getMargin() { return kKTTableCellMargin; }
