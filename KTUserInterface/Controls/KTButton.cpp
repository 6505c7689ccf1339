// Push, toggle, press-and-release and switch buttons.
#include "KTUserInterface/Controls/KTButton.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <cstring>

// Draws a button as a title or a picture, follows the mouse while it is held down and sends the
// control's action on release, or on both press and release for one type. The look is worked out
// in drawRect from the type, value, pressed and enabled states, so the setters store a field and
// ask for a redraw. Images made from named resources are loaded again when the appearance changes,
// through a registration that setImage and awakeAfterUsingCoder keep in step with the main image.
// The check box inherits tracking and value handling and replaces the drawing.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTButton, KTControl, KTButton::setUpClassDescription)
KT_IMPLEMENT_CLASS(KTSwitchButton, KTButton)

namespace {

KTString* appearanceChangedName() { return KTSTR("KTAppearanceChangedNotification"); }

// Nil for an image without a resource name as well as for no image; either way there is nothing to
// load again by name.
KTString* resourceNameOf(KTImage* image) { return image ? image->getResourceName() : nullptr; }

// The image of the resource name; nil for nil, an empty name or a name
// nothing answers.
KTImage* imageNamed(KTString* name)
{
    if (!name || name->getLength() == 0)
        return nullptr;
    return KTImage::createWithResourceNamed(name);
}

} // namespace

KTButton::KTButton()
{
    _textAlignment = 2;
    _controlType = KTControlTypePushButton;
}

void KTButton::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTButton, _isBordered);
    KT_ATTRIBUTE_MEMBER(d, KTButton, _isDefaultButton);
    KT_ATTRIBUTE_MEMBER(d, KTButton, _type);
    KT_ATTRIBUTE_MEMBER(d, KTButton, _borderStyle);
    KT_RELATIONSHIP_MEMBER(d, KTButton, _image, "KTImage", false);
    KT_RELATIONSHIP_MEMBER(d, KTButton, _alternateImage, "KTImage", false);
    KT_RELATIONSHIP_MEMBER(d, KTButton, _disabledImage, "KTImage", false);
    KT_RELATIONSHIP_MEMBER(d, KTButton, _foregroundColor, "KTColor", false);
}

void KTButton::releaseObjects()
{
    // Comes before the images go, and the flag is cleared with it, so that the flag still tells
    // the truth about the registration. The images are released directly here, which bypasses the
    // bookkeeping in setImage.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    _isObservingAppearance = false;
    KTReleaseAndClear(_foregroundColor);
    KTReleaseAndClear(_image);
    KTReleaseAndClear(_alternateImage);
    KTReleaseAndClear(_alternateTitle);
    KTReleaseAndClear(_disabledImage);
    KTControl::releaseObjects();
}

//==============================================================================
// Archiving

void KTButton::encodeWithCoder(KTCoder* coder)
{
    // The archive has no keys for these values: initWithCoder reads them back by position. A field
    // added, moved or dropped here needs the same change there, or the values after it land in the
    // wrong members.
    KTControl::encodeWithCoder(coder);
    coder->encodeObject(_image);
    coder->encodeObject(_alternateImage);
    coder->encodeObject(_disabledImage);
    coder->encodeObject(_alternateTitle);
    coder->encodeBool(_isBordered);
    coder->encodeInt(_type);
    coder->encodeBool(_isDefaultButton);
    coder->encodeInt(_borderStyle);
}

void KTButton::initWithCoder(KTCoder* coder)
{
    KTControl::initWithCoder(coder);
    // The fields are filled directly, not through the setters, so nothing is registered for
    // appearance changes yet; awakeAfterUsingCoder does that once the image is in place.
    KTReleaseAndClear(_image);
    KTReleaseAndClear(_alternateImage);
    KTReleaseAndClear(_disabledImage);
    KTReleaseAndClear(_alternateTitle);
    // Archives come from files: a slot of the wrong class reads as nil.
    KTAssign(_image, KTCast<KTImage>(coder->decodeObject()));
    KTAssign(_alternateImage, KTCast<KTImage>(coder->decodeObject()));
    KTAssign(_disabledImage, KTCast<KTImage>(coder->decodeObject()));
    KTAssign(_alternateTitle, KTCast<KTString>(coder->decodeObject()));
    _isBordered = coder->decodeBool();
    // Stored as it is: the toggle flag keeps its constructor value.
    _type = coder->decodeInt();
    _isDefaultButton = coder->decodeBool();
    _borderStyle = coder->decodeInt();
}

void KTButton::awakeAfterUsingCoder(KTCoder* coder)
{
    KTControl::awakeAfterUsingCoder(coder);
    updateAppearanceObservation();
    // A button that comes out of decoding with the generic control type gets the push button type
    // that the constructor also sets.
    if (_controlType == KTControlTypeGeneric)
        _controlType = KTControlTypePushButton;
}

//==============================================================================
// Following the appearance

void KTButton::updateAppearanceObservation()
{
    // The main image alone decides whether the button listens. The flag makes repeated calls
    // harmless: replacing one named image by another neither registers a second time nor
    // unregisters.
    const bool follows = resourceNameOf(_image) != nullptr;
    if (follows && !_isObservingAppearance) {
        KTNotificationCenter::getDefaultCenter()->registerObserver(this, appearanceChangedName(), nullptr);
        _isObservingAppearance = true;
    } else if (!follows && _isObservingAppearance) {
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, appearanceChangedName(), nullptr);
        _isObservingAppearance = false;
    }
}

void KTButton::handleNotification(KTNotification* notification)
{
    if (notification && notification->getName() && notification->getName()->isEqualTo(appearanceChangedName())) {
        // The names are held while the images they come from are replaced.
        KTRef<KTString> name = KTRef<KTString>::retain(resourceNameOf(_image));
        KTRef<KTString> alternateName = KTRef<KTString>::retain(resourceNameOf(_alternateImage));
        KTRef<KTString> disabledName = KTRef<KTString>::retain(resourceNameOf(_disabledImage));
        if (name)
            setImage(KTImage::createWithResourceNamed(name.get()));
        if (alternateName)
            setAlternateImage(KTImage::createWithResourceNamed(alternateName.get()));
        if (disabledName)
            setDisabledImage(KTImage::createWithResourceNamed(disabledName.get()));
    }
    // The superclass gets every notification, including the appearance change handled above.
    KTControl::handleNotification(notification);
}

//==============================================================================
// Pictures

void KTButton::setImage(KTImage* image)
{
    // Setting the same image again costs neither a redraw nor a look at the registration.
    if (image == _image)
        return;
    if (image)
        image->retain();
    // Autoreleased: the old image may be the one being drawn or reloaded.
    if (_image)
        _image->autorelease();
    _image = image;
    updateAppearanceObservation();
    setNeedsDisplay();
}

void KTButton::setAlternateImage(KTImage* image)
{
    // Retained before the old one is let go, so setting the image it already has cannot free it in
    // between.
    if (image)
        image->retain();
    if (_alternateImage)
        _alternateImage->autorelease();
    _alternateImage = image;
    setNeedsDisplay();
}

void KTButton::setDisabledImage(KTImage* image)
{
    KTAssign(_disabledImage, image);
    setNeedsDisplay();
}

// A nil or empty name removes the picture, because imageNamed then answers nil and the setter
// stores that.
void KTButton::setImageName(KTString* name) { setImage(imageNamed(name)); }
void KTButton::setAlternateImageName(KTString* name) { setAlternateImage(imageNamed(name)); }
void KTButton::setDisabledImageName(KTString* name) { setDisabledImage(imageNamed(name)); }
KTString* KTButton::getImageName() { return resourceNameOf(_image); }
KTString* KTButton::getAlternateImageName() { return resourceNameOf(_alternateImage); }
KTString* KTButton::getDisabledImageName() { return resourceNameOf(_disabledImage); }

KTImage* KTButton::getShownImage()
{
    // The disabled picture wins over the alternate one. A disabled toggle button with value 1
    // shows its disabled image if it has one, else its alternate image.
    if (!isEnabled() && _disabledImage)
        return _disabledImage;
    // A toggle button picks the alternate image by its value, so it stays after the mouse is
    // released; the other types show it just while pressed.
    if (_alternateImage && ((_type == KTToggleButton && getIntValue() != 0) || (_type != KTToggleButton && isPressed())))
        return _alternateImage;
    return _image;
}

//==============================================================================
// Behaviour and look

void KTButton::setAlternateTitle(KTString* title)
{
    if (title)
        title->retain();
    if (_alternateTitle)
        _alternateTitle->autorelease();
    _alternateTitle = title;
    setNeedsDisplay();
}

void KTButton::setButtonType(KTButtonType type)
{
    _type = type;
    // The type and the toggle flag are separate fields, and tracking reads the flag. Setting them
    // together keeps a toggle button flipping its value and stops the other types from doing so.
    setTogglesValueOnSendingAction(type == KTToggleButton);
    setNeedsDisplay();
}

void KTButton::_editButtonType(int type)
{
    // The new value is announced under the key before the change, while getButtonType still
    // answers the old type. Calling setButtonType first would lose that order.
    willSetValueForKey(KTNumber::createWithIntValue(type), KTSTR("buttonType"));
    setButtonType(type);
}

void KTButton::setBordered(bool flag)
{
    _isBordered = flag;
    setNeedsDisplay();
}

void KTButton::setBorderStyle(KTBorderStyle style)
{
    if (style == _borderStyle)
        return;
    _borderStyle = style;
    setNeedsDisplay();
}

void KTButton::setForegroundColor(KTColor* color)
{
    KTAssign(_foregroundColor, color);
    setNeedsDisplay();
}

// Any value but 0 counts as on: 2 goes to 0, and the next call gives 1.
void KTButton::toggleValue() { setIntValue(getIntValue() == 0 ? 1 : 0); }

//==============================================================================
// Value

void KTButton::setObjectValue(KTObject* value)
{
    // Maps any object to an integer value: nil gives 0, a number its own integer, and an object of
    // another class 1. A string gives 1 for "yes" in any mix of cases and 0 otherwise, so "1" and
    // "true" both give 0.
    if (!value) {
        setIntValue(0);
    } else if (value->isMemberOfClassWithName(KTSTR("KTNumber"))) {
        setIntValue(static_cast<KTNumber*>(value)->getIntValue());
    } else if (value->isMemberOfClassWithName(KTSTR("KTString"))) {
        KTString* upper = static_cast<KTString*>(value)->getUppercaseString();
        setIntValue(upper && upper->isEqualToCString("YES") ? 1 : 0);
    } else {
        setIntValue(1);
    }
}

KTObject* KTButton::getObjectValue() { return KTNumber::createWithIntValue(getIntValue()); }

//==============================================================================
// By name

intptr_t KTButton::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    // The tables pair a selector with a member function, so a further image name method of the
    // same shape needs just one more row.
    struct NameSetter {
        const char* selector;
        void (KTButton::*set)(KTString*);
    };
    static const NameSetter setters[] = {
        {"setImageName", &KTButton::setImageName},
        {"setAlternateImageName", &KTButton::setAlternateImageName},
        {"setDisabledImageName", &KTButton::setDisabledImageName},
    };
    struct NameGetter {
        const char* selector;
        KTString* (KTButton::*get)();
    };
    static const NameGetter getters[] = {
        {"getImageName", &KTButton::getImageName},
        {"getAlternateImageName", &KTButton::getAlternateImageName},
        {"getDisabledImageName", &KTButton::getDisabledImageName},
    };
    // A null selector must skip the comparisons, since strcmp may not be given null. It goes to
    // the superclass, as does a name that matches nothing here.
    if (selector) {
        for (const NameSetter& entry : setters)
            if (std::strcmp(selector, entry.selector) == 0) {
                (this->*entry.set)(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
                return 0;
            }
        for (const NameGetter& entry : getters)
            if (std::strcmp(selector, entry.selector) == 0)
                return KTSetTypedResult<KTString*>("KTString *", arguments, (this->*entry.get)());
        if (std::strcmp(selector, "_editButtonType") == 0) {
            _editButtonType(KTGetTypedArgument<int>("int", 1, arguments));
            return 0;
        }
        if (std::strcmp(selector, "getButtonType") == 0)
            return KTSetTypedResult<int>("int", arguments, getButtonType());
    }
    return KTControl::invokeMethodWithArguments(selector, arguments);
}

//==============================================================================
// Tracking

bool KTButton::handleEvent(KTEvent* event)
{
    if (!event || event->getEventType() != KTMouseDownEvent || event->getMouseButton() != KTPrimaryMouseButton)
        return KTControl::handleEvent(event);
    // A click on a disabled button is reported as handled without any tracking, so neither the
    // value nor the pressed state changes.
    if (!isEnabled())
        return true;
    KTRootView* root = getRootView();
    if (isKeyboardNavigationEnabled() && !isFirstResponder())
        makeFirstResponder();
    // The action may lead to the button being released; this reference keeps it alive for the
    // calls that follow the action, down to the return.
    KTRef<KTButton> keep = KTRef<KTButton>::retain(this);
    // This type sends its action once on the press here and again after the loop, since its
    // pressed state stays true wherever the pointer goes.
    if (_type == KTPressAndReleaseButton) {
        setIsPressed(true);
        sendActionWithTrackingState(0);
    }
    // Starting from false makes a press inside the bounds count as an entry, so the first pass
    // already flips a toggling button.
    bool last = false;
    // Each event is held while the next one is fetched: fetching may drain
    // the pool that holds it.
    KTRef<KTEvent> current = KTRef<KTEvent>::retain(event);
    // Runs its own event loop until the mouse is released or no event comes. The mouse-up position
    // is not tested: the last event before it decides whether the button counts as pressed.
    while (current && current->getEventType() != KTMouseUpEvent) {
        const _KTPoint point = root ? transformPointFromScreen(current->getMouseLocation()) : KTMakePoint(-1, -1);
        const bool pressed = KTPointInRect(point, getBounds()) || _type == KTPressAndReleaseButton;
        setIsPressed(pressed);
        if (pressed != last) {
            // The value flips at each crossing of the edge, not on release. From 0, pressing
            // inside gives 1, dragging out gives 0 again and coming back gives 1. Releasing
            // outside thus leaves the value at 0 and sends nothing.
            if (togglesValueOnSendingAction())
                setIntValue(getIntValue() == 0 ? 1 : 0);
            setNeedsDisplay();
            last = pressed;
        }
        // Without a root view there is nowhere to fetch from, so the loop ends after one pass.
        current = KTRef<KTEvent>::retain(root ? root->getNextEvent(-1.0) : nullptr);
    }
    // Tested before the pressed state is cleared below; the other order would lose the action.
    if (isPressed())
        sendActionWithTrackingState(0);
    setIsPressed(false);
    setNeedsDisplay();
    return true;
}

//==============================================================================
// Drawing

KTControlType KTButton::getDrawnControlType()
{
    KTString* action = getActionName();
    // Worked out at each drawing and not stored, so a momentary button gets or loses the default
    // look with its action name while getControlType keeps its answer.
    if (_type == KTMomentaryButton && action && action->isEqualToCString("performOK"))
        return KTControlTypeDefaultPushButton;
    return getControlType();
}

void KTButton::drawShownImage()
{
    KTImage* image = getShownImage();
    KTGraphicsContext* context = getGraphicsContext();
    if (!image || !context)
        return;
    // The clip cuts off a picture larger than the button. Restoring the state ends the clip, so it
    // does not affect what is drawn afterwards.
    context->saveState();
    context->addClipRect(getBounds());
    const _KTRect place = KTCenteredRect(getBounds(), image->getSize());
    image->compositeAtPoint(KTMakePoint(place.x, place.y), 2);
    context->restoreState();
}

void KTButton::drawRect(_KTRect)
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    const bool focused = isDrawnFocused();
    const KTControlType type = getDrawnControlType();
    const _KTRect bounds = getBounds();
    if (_isBordered)
        appearance->drawControlBackground(context, type, bounds, _borderStyle, getIntValue(), isEnabled(), isPressed(), focused);
    // The main image decides between picture and title. A button with just an alternate or
    // disabled image still draws its title.
    if (_image) {
        drawShownImage();
        return;
    }
    if (_foregroundColor)
        appearance->setControlTextColor(_foregroundColor);
    // The text colour is set on the current appearance, not passed with the call, so it has to be
    // reset after the text or other controls drawn with that appearance would pick it up.
    appearance->drawControlText(context, type, bounds, getTitle(), getFont(), getTextAlignment(), isEnabled(), isPressed(), focused);
    if (_foregroundColor)
        appearance->setControlTextColor(nullptr);
}

//==============================================================================
// The check box

KTSwitchButton::KTSwitchButton()
{
    // Sets the same pair that setButtonType sets for a toggle button, but directly and without
    // asking for a redraw.
    _toggleValueOnSendingAction = true;
    _type = KTToggleButton;
}

void KTSwitchButton::drawRect(_KTRect)
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    const _KTRect bounds = getBounds();
    appearance->drawControlBackground(context, KTControlTypeSwitchButton, bounds, 0, getIntValue(), isEnabled(), isPressed(),
        isDrawnFocused());
    // Focus is passed with the background alone, so the title is drawn as unfocused. The border
    // flag, border style, images and foreground colour of the base class play no part in this
    // drawing.
    appearance->drawControlText(context, KTControlTypeSwitchButton, bounds, getTitle(), getFont(), 0, isEnabled(), isPressed(), false);
}
