// The cell prototypes of table columns. A table holds no control per cell:
// each column's data prototype is filled with one cell's value and drawn at
// the cell's place, cell after cell. Every kind draws its text the same way
// (one line at a 3-pixel margin in the context's current colour, which the
// table sets) so that all cells of a table look alike whatever edits them.
//
//     KTTableDataField: the default; text through an optional formatter.
//     KTTableBoolDataField: a check box toggled by a click.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTControl.h"

class KTFormatter;
class KTFont;

// The text of a cell: the used font made current, the text cut to the
// bounds less 6 pixels, drawn at the margin from the top-left corner (from
// the top as KTTableCellTextTop says).
void KTDrawTableCellText(KTControl* control, KTString* text, KTFont* font, float margin);
// How far below a cell's top its line of text starts: the margin, or less in
// a cell too low for the margin and the font's ascent and descent, where the
// line is centred so that it is never cut.
float KTTableCellTextTop(KTFont* font, float height, float margin);
// What every cell kind draws with: its own font, else the user font of
// height 10, inside a margin of 3.
KTFont* KTTableCellFont(KTFont* own);
inline constexpr float kKTTableCellMargin = 3;

class KTTableDataField : public KTControl {
    KT_DECLARE_CLASS(KTTableDataField)
public:
    KTTableDataField();
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;

    // Retained; the same object again changes nothing.
    void setFormatter(KTFormatter* formatter);
    KTFormatter* getFormatter() const { return _formatter; }
    // With a formatter the title is the formatter's text of the value.
    void setObjectValue(KTObject* value) override;
    // With a formatter, its object for the string value.
    KTObject* getObjectValue() override;
    // The own font, else the user font of height 10.
    KTFont* getUsedFont() override;
    virtual float getMargin();
    // 10 wide, the used font's height and both margins high.
    _KTSize getMinFrameSize() override;
    void drawRect(_KTRect rect) override;

private:
    KTFormatter* _formatter = nullptr;
};

class KTTableBoolDataField : public KTControl {
    KT_DECLARE_CLASS(KTTableBoolDataField)
public:
    virtual float getMargin();
    _KTSize getMinFrameSize() override;
    // The appearance's check box over the bounds, without a title.
    void drawRect(_KTRect rect) override;
    bool respondsToMouseEvents() override;
    // The value toggles (and the action goes) only for a release inside.
    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override;
    void mouseMoved(_KTPoint point, _KTPoint lastPoint, int keyFlags) override;
    void mouseUp(_KTPoint point, int keyFlags) override;
    // A number of the integer value.
    KTObject* getObjectValue() override;
    void toggleValue();
    // Whether the mouse is held down inside the cell; not archived.
    bool isTrackingPressed() const { return _pressed; }

private:
    bool _pressed = false;
};

KTObject* _KTNew_KTTableDataField();
KTObject* _KTNew_KTTableBoolDataField();
