// The pull-down button.
#include "KTUserInterface/Controls/KTPullDownButton.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Views/KTRootView.h"

// Runs an attached menu below the button, from a click or an arrow key. When _sendsActionOnClick
// is set, handleEvent first waits briefly to tell a click, which sends the button's action, from a
// longer press, which opens the menu. While runMenu is at work, getCurrentPullDownButton answers
// the button concerned. Unlike the pop-up button, it keeps no selection and does not alter the
// menu's items.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTPullDownButton, KTButton, KTPullDownButton::setUpClassDescription)

namespace {

// Main thread only; set while a button's menu runs.
KTPullDownButton* gCurrentPullDownButton = nullptr;

// How long a press may last and still count as a click.
constexpr double kClickInterval = 0.5;

} // namespace

KTPullDownButton::KTPullDownButton()
{
    _controlType = KTControlTypePullDownButton;
    _textAlignment = 0;
}

void KTPullDownButton::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTPullDownButton, _menu, "KTMenu", false);
    KT_ATTRIBUTE_MEMBER(d, KTPullDownButton, _sendsActionOnClick);
}

void KTPullDownButton::releaseObjects()
{
    KTReleaseAndClear(_menu);
    KTButton::releaseObjects();
}

void KTPullDownButton::encodeWithCoder(KTCoder* coder)
{
    KTButton::encodeWithCoder(coder);
    coder->encodeObject(_menu);
}

// The menu is read after the button's fields, in the order encodeWithCoder writes them.
void KTPullDownButton::initWithCoder(KTCoder* coder)
{
    KTButton::initWithCoder(coder);
    KTReleaseAndClear(_menu);
    KTAssign(_menu, KTCast<KTMenu>(coder->decodeObject()));
}

void KTPullDownButton::responderHierarchyWillBeReleased()
{
    KTReleaseAndClear(_menu);
    KTButton::responderHierarchyWillBeReleased();
}

void KTPullDownButton::setMenu(KTMenu* menu)
{
    KTAssert(menu != 0);
    // Retains the new menu and lets the old one go; a menu that is running stays alive through the
    // reference runMenu holds.
    KTAssign(_menu, menu);
}

KTPullDownButton* KTPullDownButton::getCurrentPullDownButton() { return gCurrentPullDownButton; }

void KTPullDownButton::runMenu()
{
    const _KTRect bounds = getBounds();
    // The anchor lies on the last row inside the button: with y 10 and height 20 it is at y 29,
    // converted to screen coordinates for the menu.
    const _KTPoint anchor = transformPointToScreen(KTMakePoint(bounds.x, bounds.y + bounds.height - 1));
    // The destructor clears the global on each way out, including the early return without a menu,
    // so it does not keep pointing to a button that may be gone.
    struct Current {
        Current(KTPullDownButton* button) { gCurrentPullDownButton = button; }
        ~Current() { gCurrentPullDownButton = nullptr; }
    } current(this);
    if (!_menu)
        return;
    KTRef<KTMenu> menu = KTRef<KTMenu>::retain(_menu);
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    // The -1 means that no item is preselected, and the size passes on the button's width with a
    // height of 0.
    menu->runAtPoint(anchor, -1, KTMakeSize(bounds.width, 0), nullptr, appearance ? appearance->getSystemFont() : nullptr, 255,
        nullptr);
}

void KTPullDownButton::setObjectValue(KTObject* value)
{
    // Text becomes the button's title; other values, null included, are left to the base class.
    if (value && value->isMemberOfClassWithName(KTSTR("KTString")))
        setStringValue(static_cast<KTString*>(value));
    else
        KTButton::setObjectValue(value);
}

void KTPullDownButton::localizeWithLocal(KTLocale* locale, KTString* hint)
{
    KTString* table = getLocalizationHint() ? getLocalizationHint() : hint;
    if (_menu)
        _menu->localizeWithLocal(locale, table);
    KTButton::localizeWithLocal(locale, table);
}

bool KTPullDownButton::handleEvent(KTEvent* event)
{
    if (!event)
        return false;
    // The menu, the action or the nested event handling below may release the button, so it holds
    // itself until the return.
    KTRef<KTPullDownButton> keep = KTRef<KTPullDownButton>::retain(this);
    const KTEventType type = event->getEventType();
    if (type == KTMouseDownEvent && event->getMouseButton() == KTPrimaryMouseButton) {
        if (!isEnabled())
            return true;
        if (!_sendsActionOnClick) {
            runMenu();
            return true;
        }
        KTRootView* root = getRootView();
        // Waits up to half a second for the next event. A release after 0.2 seconds sends the
        // action; holding for 0.6 seconds without another event opens the menu. Without a root
        // view there is no wait and the menu opens at once.
        KTRef<KTEvent> next = KTRef<KTEvent>::retain(root ? root->getNextEvent(kClickInterval) : nullptr);
        if (next && next->getEventType() == KTMouseUpEvent) {
            sendAction();
            return true;
        }
        runMenu();
        // A key that came during the wait is handled once the menu has closed.
        if (next && next->getEventType() == KTKeyDownEvent)
            handleEvent(next.get());
        return true;
    }
    if (type == KTKeyDownEvent) {
        // The arrow keys open the menu even when _sendsActionOnClick is set, so it can be reached
        // without a long press.
        if (event->getKeyFlags() & (KTUpArrowKeyFlag | KTDownArrowKeyFlag)) {
            runMenu();
            return true;
        }
        KTString* entered = event->getEnteredString();
        if (entered && entered->isEqualToCString("\t"))
            return KTButton::handleEvent(event);
    }
    return true;
}

void KTPullDownButton::drawRect(_KTRect)
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    const bool focused = isDrawnFocused();
    const _KTRect bounds = getBounds();
    if (isBordered())
        appearance->drawControlBackground(context, KTControlTypePullDownButton, bounds, getBorderStyle(), 0, isEnabled(),
            isPressed(), focused);
    // An image takes the place of the title; the text below is drawn only when there is none.
    if (getImage()) {
        drawShownImage();
        return;
    }
    appearance->drawControlText(context, KTControlTypePullDownButton, bounds, getTitle(), getFont(), getTextAlignment(),
        isEnabled(), isPressed(), focused);
}
