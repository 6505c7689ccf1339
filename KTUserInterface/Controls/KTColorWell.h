// KTColorWell: a control that shows a colour as a swatch and lets the user
// pick another one in the colour panel. Its value is a KTColor or nothing.
// A gradient shows as a row of smaller wells, one per gradient colour, each
// picked on its own; an optional check box (the null-value indicator) tells
// and switches whether there is a colour at all; Backspace removes it. Every
// change the user makes sends the well's action.
//
// The panel is the helper bundle's when that bundle loads, else the
// desktop's colour picker (Platform/Events/PlatformColorPicker.h), which
// reports each colour live and, when cancelled, gives back the start colour.
//
//     KTRef<KTColorWell> well = KTRef<KTColorWell>::adopt(KTNewObject<KTColorWell>());
//     well->setFrame(KTMakeRect(10, 10, 40, 20));
//     well->setColor(KTColor::createWithRGBValues(1, 0, 0));
//     well->setActionName(KTSTR("colorDidChange"));
//
// Binary archive: the control's fields, then the colour (object).
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTControl.h"

class KTColor;
class KTSwitchButton;

namespace Platform {
class ColorPicker;
}

class KTColorWell : public KTControl {
    KT_DECLARE_CLASS(KTColorWell)
public:
    KTColorWell();
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;

    // Retained; nil removes the colour. A gradient makes one sub-well per
    // colour, across the bounds; anything else removes the sub-wells.
    virtual void setColor(KTColor* color);
    virtual KTColor* getColor();
    // A KTColor (gradients included) becomes the colour; anything else
    // removes it.
    void setObjectValue(KTObject* value) override;
    KTObject* getObjectValue() override;
    // Not owned: interface definitions connect it. Shows whether there is a
    // colour; its action "KTColorWellNullValueIndicatorAction" switches it.
    void setNullValueIndicatorButton(KTSwitchButton* button);
    KTSwitchButton* getNullValueIndicatorButton() const { return _nullValueIndicatorButton; }

    // A press inside the well opens the colour panel.
    bool handleEvent(KTEvent* event) override;
    // Backspace removes the colour and sends the action.
    bool handleKeyDown(KTString* enteredString, int keyFlags) override;
    // "KTChooseSubColorAction" from a sub-well, "KTColorWellNullValueIndicatorAction"
    // from the check box; each ends by sending the well's action.
    void handleAction(KTAction* action) override;
    void drawRect(_KTRect rect) override;
    bool respondsToMouseEvents() override { return true; }
    bool becomesFirstResponderOnMouseDown() override { return true; }

    // The helper bundle's panel reports a pick.
    void _colorPanelDidPick(float red, float green, float blue, float alpha);
    // The desktop picker the wells use: the real one over a display, the
    // scripted one without; a test may put its own (nil: back to those).
    static Platform::ColorPicker& getColorPicker();
    static void setColorPicker(Platform::ColorPicker* picker);

private:
    // The picker's live report of a colour while it is open.
    void pickerDidPick(uint16_t red, uint16_t green, uint16_t blue);
    void runColorPanel();
    void takeColor(KTColor* color);

    KTColor* _color = nullptr;
    KTSwitchButton* _nullValueIndicatorButton = nullptr;
    // While the desktop picker runs: the start colour in 16-bit components.
    uint16_t _pickerStart[3] = {0, 0, 0};
};

KTObject* _KTNew_KTColorWell();
