// The cell prototypes that edit a cell through a menu or a text field. In the
// table they draw only the cell's text (as every cell does) and, for the
// menu kinds, small arrows at the right; the working copy that the table
// places over a cell opens the real control's menu or takes the text.
//
//     KTTablePullDownDataField: a pull-down button; one arrow down, always.
//     KTTablePopUpDataField: a pop-up button; an arrow up and one down while
//                            it draws arrows.
//     KTTableTextDataField: a text field; no arrows.
//     KTComboBoxDataField: a combo box; one arrow down while it draws arrows.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTComboBox.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Text/KTTextField.h"

class KTTablePullDownDataField : public KTPullDownButton {
    KT_DECLARE_CLASS(KTTablePullDownDataField)
public:
    void drawRect(_KTRect rect) override;
    // The own font, else the user font of height 10.
    KTFont* getUsedFont() override;
    virtual float getMargin();
};

class KTTablePopUpDataField : public KTPopUpButton {
    KT_DECLARE_CLASS(KTTablePopUpDataField)
public:
    void drawRect(_KTRect rect) override;
    KTFont* getUsedFont() override;
    virtual float getMargin();
    void setDrawsArrows(bool flag) { _drawsArrows = flag; }
    bool drawsArrows() const { return _drawsArrows; }

private:
    bool _drawsArrows = true;
};

class KTTableTextDataField : public KTTextField {
    KT_DECLARE_CLASS(KTTableTextDataField)
public:
    // Archived exactly as a text field.
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    void drawRect(_KTRect rect) override;
    KTFont* getUsedFont() override;
    virtual float getMargin();
};

class KTComboBoxDataField : public KTComboBox {
    KT_DECLARE_CLASS(KTComboBoxDataField)
public:
    // Archived exactly as a combo box.
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    void drawRect(_KTRect rect) override;
    KTFont* getUsedFont() override;
    virtual float getMargin();
    void setDrawsArrows(bool flag) { _drawsArrows = flag; }
    bool drawsArrows() const { return _drawsArrows; }

private:
    bool _drawsArrows = true;
};

// Where the arrows of a menu cell of the bounds go: (x + w - 3 - h/2, y + h/2 - 1).
_KTPoint KTTableCellArrowPoint(_KTRect bounds);

KTObject* _KTNew_KTTablePullDownDataField();
KTObject* _KTNew_KTTablePopUpDataField();
KTObject* _KTNew_KTTableTextDataField();
KTObject* _KTNew_KTComboBoxDataField();
