// KTButton: the clickable control. Push buttons with a title or an image,
// image buttons that swap their picture while pressed or while switched on,
// toggle buttons, and buttons that act on press and again on release
// (transport buttons). KTSwitchButton is the check box: a toggling button
// drawn as a box with its title beside it. Both draw through the current
// appearance; buttons whose images come by resource name reload them when
// the appearance changes.
//
//     KTRef<KTButton> play = KTRef<KTButton>::adopt(KTNewObject<KTButton>());
//     play->setImageName(KTSTR("Play"));          // from the appearance or the resources
//     play->setButtonType(KTToggleButton);        // each click flips 0 and 1
//     play->setActionName(KTSTR("togglePlay"));
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTControl.h"

#include <cstdint>

class KTColor;
class KTImage;

// How a click behaves.
using KTButtonType = int;
enum : KTButtonType {
    KTMomentaryButton = 0,       // acts when released inside
    KTToggleButton = 1,          // the same, and flips the value between 0 and 1
    KTPressAndReleaseButton = 2, // acts on press and again on release, wherever the mouse is
};

class KTButton : public KTControl {
    KT_DECLARE_CLASS(KTButton)
public:
    KTButton();
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // After the control's fields: image, alternate image, disabled image,
    // alternate title, bordered, type, default flag, border style.
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    // Follows the appearance when the image came by resource name; a stored
    // control type of 0 becomes 1.
    void awakeAfterUsingCoder(KTCoder* coder) override;
    // "KTAppearanceChangedNotification": every image with a resource name is
    // loaded again by that name.
    void handleNotification(KTNotification* notification) override;
    // "setImageName", "setAlternateImageName", "setDisabledImageName",
    // their getters, "_editButtonType" and "getButtonType"; the rest to the control.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;

    //==============================================================================
    // Pictures

    void setImage(KTImage* image);
    KTImage* getImage() const { return _image; }
    void setAlternateImage(KTImage* image);
    KTImage* getAlternateImage() const { return _alternateImage; }
    void setDisabledImage(KTImage* image);
    KTImage* getDisabledImage() const { return _disabledImage; }
    // By resource name: the current appearance's image first, else the
    // resource folders'. A name nothing answers leaves the button without that image.
    void setImageName(KTString* name);
    void setAlternateImageName(KTString* name);
    void setDisabledImageName(KTString* name);
    // Nil when there is no image or it did not come by resource name.
    KTString* getImageName();
    KTString* getAlternateImageName();
    KTString* getDisabledImageName();
    // Of a pull-down button's and this button's drawing: the disabled image
    // when disabled and there is one; the alternate image while on (toggle)
    // or pressed (other types); else the image.
    KTImage* getShownImage();

    //==============================================================================
    // Behaviour and look

    // Stored, archived and answered; not drawn.
    void setAlternateTitle(KTString* title);
    KTString* getAlternateTitle() const { return _alternateTitle; }
    // Also switches toggling of the value on for type 1 and off for the others.
    void setButtonType(KTButtonType type);
    void _editButtonType(int type);
    KTButtonType getButtonType() const { return _type; }
    void setBordered(bool flag);
    bool isBordered() const { return _isBordered; }
    void setBorderStyle(KTBorderStyle style);
    KTBorderStyle getBorderStyle() const { return _borderStyle; }
    // Stored and archived; drawing does not depend on it.
    void setDefaultButton(bool flag) { _isDefaultButton = flag; }
    bool isDefaultButton() const { return _isDefaultButton; }
    // The title's colour instead of the appearance's.
    void setForegroundColor(KTColor* color);
    KTColor* getForegroundColor() const { return _foregroundColor; }
    void toggleValue();

    //==============================================================================
    // Value, tracking and drawing

    // A number: its integer value; a string: 1 when it reads "YES" in any
    // case, else 0; any other object 1; nil 0.
    void setObjectValue(KTObject* value) override;
    // A new number of the integer value, never the title.
    KTObject* getObjectValue() override;
    // Tracks a left click until the mouse goes up; other events to the control.
    bool handleEvent(KTEvent* event) override;
    void drawRect(_KTRect rect) override;
    // The stored type, except 45 for a momentary button whose action is "performOK".
    KTControlType getDrawnControlType();

protected:
    // The picture chosen by getShownImage, centred in the bounds and clipped to them.
    void drawShownImage();

    void updateAppearanceObservation();

    KTImage* _image = nullptr;
    KTImage* _alternateImage = nullptr;
    KTImage* _disabledImage = nullptr;
    KTString* _alternateTitle = nullptr;
    bool _isBordered = true;
    KTButtonType _type = KTMomentaryButton;
    bool _isDefaultButton = false;
    KTBorderStyle _borderStyle = 5;
    KTColor* _foregroundColor = nullptr;
    bool _isObservingAppearance = false;
};

KTObject* _KTNew_KTButton();

// The check box: toggles on every click and draws as a box with its title
// beside it, whatever its images, border and colour.
class KTSwitchButton : public KTButton {
    KT_DECLARE_CLASS(KTSwitchButton)
public:
    KTSwitchButton();
    void drawRect(_KTRect rect) override;
};

KTObject* _KTNew_KTSwitchButton();
