// The colour well: its colour and sub-wells, the colour panels, keys,
// actions and drawing.
#include "KTUserInterface/Controls/KTColorWell.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTCocoaBundle.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTColorGradient.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "Platform/Events/PlatformColorPicker.h"

// Keeps the well's colour and routes changes to it through setColor, which also brings the check
// box and the row of sub-wells into line. Picks from a panel reach it by way of takeColor, which
// adds the action and an immediate redraw; picks in sub-wells and clicks on the check box arrive
// as actions in handleAction. A sub-well is itself a KTColorWell with its own panel, and the
// parent writes its colour into a copy of the gradient. runColorPanel must fill _pickerStart
// before the desktop picker runs, because pickerDidPick and the cancel path both read it.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTColorWell, KTControl, KTColorWell::setUpClassDescription)

namespace {

constexpr const char* kChooseSubColorAction = "KTChooseSubColorAction";
constexpr const char* kNullValueIndicatorAction = "KTColorWellNullValueIndicatorAction";

// Main thread only: a test's picker, else nil.
Platform::ColorPicker* gColorPicker = nullptr;

uint16_t sixteenBitsOf(double component)
{
    // The negated test also catches NaN, for which > is false, so NaN becomes 0 instead of
    // reaching the cast.
    if (!(component > 0))
        return 0;
    if (component >= 1)
        return 65535;
    return uint16_t(component * 65535);
}

// refcon is the well's address, which runColorPanel passes as a long; zero is ignored.
void colorPanelDidPick(long refcon, float red, float green, float blue, float alpha)
{
    if (auto* well = reinterpret_cast<KTColorWell*>(refcon))
        well->_colorPanelDidPick(red, green, blue, alpha);
}

// A nil action and an action without a name both count as no match, so handleAction can test
// before it checks for nil.
bool isNamed(KTAction* action, const char* name)
{
    KTString* actionName = action ? action->getName() : nullptr;
    return actionName && actionName->isEqualToCString(name);
}

// The application's panel level stays raised while the picker is open, as
// for the other modal panels: the live picks' end-of-event processing must
// not drain the pool under the caller.
struct PanelLevelScope {
    // The application is looked up once, so the destructor lowers the level on the same object the
    // constructor raised it on.
    PanelLevelScope() : application(KTApplication::getApplication())
    {
        if (application)
            application->raisePanelLevel();
    }
    ~PanelLevelScope()
    {
        if (application)
            application->lowerPanelLevel();
    }
    KTApplication* application;
};

} // namespace

KTColorWell::KTColorWell() { _isContinuous = true; }

void KTColorWell::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTColorWell, _color, "KTColor", false);
    KTRelationship* indicator = KT_RELATIONSHIP_MEMBER(d, KTColorWell, _nullValueIndicatorButton, "KTSwitchButton", false);
    // The button is kept as a plain pointer, neither retained by its setter nor released in
    // releaseObjects, and the relationship has to declare the same ownership.
    if (indicator)
        indicator->setSourceOwnsDestination(false);
    d->addActionName(KTString::createStaticWithConstCString(kNullValueIndicatorAction));
}

void KTColorWell::releaseObjects()
{
    KTReleaseAndClear(_color);
    KTControl::releaseObjects();
}

void KTColorWell::encodeWithCoder(KTCoder* coder)
{
    // The control's fields come first and the colour last; initWithCoder reads in this order, so
    // the two must change together.
    KTControl::encodeWithCoder(coder);
    coder->encodeObject(_color);
}

void KTColorWell::initWithCoder(KTCoder* coder)
{
    KTControl::initWithCoder(coder);
    // Archives come from files: a slot of another class reads as no colour.
    KTAssign(_color, KTCast<KTColor>(coder->decodeObject()));
}

//==============================================================================
// The colour

void KTColorWell::setColor(KTColor* color)
{
    KTAssign(_color, color);
    setNeedsDisplay();
    // The box follows changes made by code as well as by the user, since both end here.
    if (_nullValueIndicatorButton)
        _nullValueIndicatorButton->setIntValue(_color ? 1 : 0);
    // A solid colour, no colour and a gradient without colours all give a count of 0, which makes
    // no sub-wells and lets the loop at the end remove those left over.
    KTColorGradient* gradient = _color && !_color->isSolid() ? KTCast<KTColorGradient>(_color) : nullptr;
    const int count = gradient ? gradient->getColorCount() : 0;
    if (count > 0) {
        const _KTRect bounds = getBounds();
        // The sub-wells share the width equally: bounds 40 wide and 4 colours give 10 each, at
        // offsets 0, 10, 20 and 30.
        const float width = bounds.width / float(count);
        for (int i = 0; i < count; ++i) {
            // Sub-wells from the previous gradient are reused by position; past the end of the
            // subviews a new one is made.
            KTColorWell* subwell = i < _subviews->getCount() ? KTCast<KTColorWell>(_subviews->getObjectAtIndex(i)) : nullptr;
            if (!subwell) {
                KTRef<KTColorWell> made = KTRef<KTColorWell>::adopt(KTNewObject<KTColorWell>());
                addSubview(made.get());
                // The local reference ends with this block, so from here on the well lives through
                // its place among the subviews.
                subwell = made.get();
            }
            subwell->setColor(gradient->getColorAtIndex(i));
            subwell->setFrame(KTMakeRect(bounds.x + float(i) * width, bounds.y, width, bounds.height));
            // The sub-well's action climbs to this well as its superview: a
            // retained responder would hold the parent in a cycle.
            subwell->setActionName(KTString::createStaticWithConstCString(kChooseSubColorAction));
        }
    }
    // Drops surplus sub-wells from the end, so the indices of the remaining ones still match the
    // gradient's: going from 4 colours to 2 removes index 3, then 2.
    while (_subviews->getCount() > count)
        static_cast<KTView*>(_subviews->getLastObject())->removeFromSuperview();
}

KTColor* KTColorWell::getColor() { return _color; }

void KTColorWell::setObjectValue(KTObject* value) { setColor(KTCast<KTColor>(value)); }

KTObject* KTColorWell::getObjectValue() { return _color; }

void KTColorWell::setNullValueIndicatorButton(KTSwitchButton* button) { _nullValueIndicatorButton = button; }

// The path for a user's pick in a panel. setColor alone stays silent, so code can set a colour
// without triggering the well's action.
void KTColorWell::takeColor(KTColor* color)
{
    setColor(color);
    sendAction();
    setNeedsDisplay();
    // The panel stays open: show the change now.
    KTEvent::didDispatchEvent(nullptr);
}

//==============================================================================
// Events and actions

bool KTColorWell::handleEvent(KTEvent* event)
{
    if (!event || event->getEventType() != KTMouseDownEvent)
        return KTControl::handleEvent(event);
    // Focus moves before the panel opens, since the panel may run until the user closes it.
    if (isKeyboardNavigationEnabled() && !isFirstResponder())
        makeFirstResponder();
    const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
    if (KTPointInRect(point, getBounds()))
        runColorPanel();
    // The press counts as handled even when it falls outside the bounds and opens nothing.
    return true;
}

bool KTColorWell::handleKeyDown(KTString* enteredString, int keyFlags)
{
    // Backspace arrives with no text: the key is known by its flag.
    if (keyFlags & KTBackspaceKeyFlag) {
        setColor(nullptr);
        sendAction();
        return true;
    }
    return KTResponder::handleKeyDown(enteredString, keyFlags);
}

void KTColorWell::handleAction(KTAction* action)
{
    KTControl* sender = action ? action->getSendingControl() : nullptr;
    // The superview test keeps out sub-wells of other wells, whose actions carry the same name.
    if (isNamed(action, kChooseSubColorAction) && sender && sender != this && sender->getSuperview() == this) {
        auto* subwell = static_cast<KTColorWell*>(sender);
        KTColorGradient* gradient = KTCast<KTColorGradient>(_color);
        const int index = _subviews->getIndexOfObjectIdenticalTo(subwell);
        if (gradient && index >= 0 && index < gradient->getColorCount()) {
            // The change goes into a copy, so whoever else holds the current gradient does not see
            // it altered. The copy is created from the gradient's own class description and so has
            // the same class.
            auto* copy = static_cast<KTColorGradient*>(gradient->getClassDescription()->newObject()->_initNewObject());
            copy->autorelease();
            copy->initWithColorGradient(gradient);
            copy->setColorAtIndex(subwell->getColor(), index);
            setColor(copy);
        }
        // Sent even when no gradient colour matched the sender's index.
        sendAction();
        return;
    }
    if (isNamed(action, kNullValueIndicatorAction) && sender && sender != this) {
        // Switching the box on starts from black; switching it off removes the colour. setColor
        // then writes the matching state back to the box.
        setColor(action->getSenderValue() != 0 ? KTColor::createWithRGBValues(0, 0, 0) : nullptr);
        sendAction();
        return;
    }
    KTControl::handleAction(action);
}

//==============================================================================
// The colour panels

Platform::ColorPicker& KTColorWell::getColorPicker()
{
    // A picker set through setColorPicker wins over both built-in ones.
    if (gColorPicker)
        return *gColorPicker;
    KTEventLoop* loop = KTEventLoop::getCurrentEventLoop();
    if (loop && !loop->getHeadlessLoop()) {
        static Platform::GtkColorPicker picker;
        return picker;
    }
    return Platform::HeadlessColorPicker::shared();
}

void KTColorWell::setColorPicker(Platform::ColorPicker* picker) { gColorPicker = picker; }

void KTColorWell::runColorPanel()
{
    // An empty well opens the panel on opaque black.
    const float red = _color ? _color->getRedValue() : 0;
    const float green = _color ? _color->getGreenValue() : 0;
    const float blue = _color ? _color->getBlueValue() : 0;
    const float alpha = _color ? _color->getAlphaValue() : 1;
    if (cocoaBundleIsAvailable()) {
        runCocoaColorPanel(&colorPanelDidPick, long(this), red, green, blue, alpha);
        return;
    }
    // Live picks send the well's action while the picker runs, and a receiver may let go of the
    // well; this reference keeps it alive to the end of the method.
    KTRef<KTColorWell> keep = KTRef<KTColorWell>::retain(this);
    const bool hadColor = _color != nullptr;
    _pickerStart[0] = sixteenBitsOf(red);
    _pickerStart[1] = sixteenBitsOf(green);
    _pickerStart[2] = sixteenBitsOf(blue);
    Platform::ColorPickerRequest request;
    request.prompt = "Select a color:";
    request.start = Platform::PickerColor{_pickerStart[0] / 65535.0, _pickerStart[1] / 65535.0, _pickerStart[2] / 65535.0, 1};
    request.picked = [this](const Platform::PickerColor& color) {
        pickerDidPick(sixteenBitsOf(color.red), sixteenBitsOf(color.green), sixteenBitsOf(color.blue));
    };
    Platform::PickerColor chosen;
    bool didChoose;
    {
        // The inner block lowers the panel level again before the cancel path below sends its
        // action.
        PanelLevelScope panel;
        didChoose = getColorPicker().runColorPicker(request, chosen);
    }
    // A confirmed colour needs no more work, because the live reports have already applied it and
    // sent the action.
    if (didChoose)
        return;
    // Cancelling undoes the live picks; a well that was empty becomes empty again rather than
    // black.
    setColor(hadColor ? KTColor::createWithRGBAValues(_pickerStart[0] / 65535.0f, _pickerStart[1] / 65535.0f,
                            _pickerStart[2] / 65535.0f, 1)
                      : nullptr);
    sendAction();
    setNeedsDisplay();
}

void KTColorWell::pickerDidPick(uint16_t red, uint16_t green, uint16_t blue)
{
    // A report equal to the start is ignored, so a picker that echoes its opening colour does not
    // turn an empty well black or send an action.
    if (red == _pickerStart[0] && green == _pickerStart[1] && blue == _pickerStart[2])
        return;
    KTColor* color = KTColor::createWithRGBAValues(red / 65535.0f, green / 65535.0f, blue / 65535.0f, 1);
    if (_color && _color->isEqualTo(color))
        return;
    takeColor(color);
}

void KTColorWell::_colorPanelDidPick(float red, float green, float blue, float alpha)
{
    // Unlike the desktop picker's reports, these carry an alpha, and it is kept.
    KTColor* color = KTColor::createWithRGBAValues(red, green, blue, alpha);
    if (_color && _color->isEqualTo(color))
        return;
    takeColor(color);
}

//==============================================================================
// Drawing

void KTColorWell::drawRect(_KTRect)
{
    KTGraphicsContext* context = getGraphicsContext();
    if (!context)
        return;
    const _KTRect bounds = getBounds();
    context->saveState();
    if (_color) {
        context->setColor(_color);
        context->fillRect(bounds);
    }
    context->setLineWidth(1);
    context->setColor(isFirstResponder() ? KTColor::createWithRGBValues(0, 0, 0) : KTColor::createWithRGBValues(0.94f, 0.94f, 0.94f));
    context->strokeRect(bounds);
    // The bevel lies one unit inside the frame: bounds of 40 by 20 at the origin give left 1, top
    // 1, right 38 and bottom 18.
    const float left = bounds.x + 1;
    const float top = bounds.y + 1;
    const float right = bounds.x + bounds.width - 2;
    const float bottom = bounds.y + bounds.height - 2;
    context->setColor(KTColor::createWithRGBValues(0.666f, 0.666f, 0.666f));
    context->strokeLine(left, bottom, left, top);
    context->strokeLine(left, top, right, top);
    // Drawn after the grey edges, so white covers the corners where the two meet.
    context->setColor(KTColor::createWithRGBValues(1, 1, 1));
    context->strokeLine(left, bottom, right, bottom);
    context->strokeLine(right, bottom, right, top);
    context->restoreState();
}
