// Preference rows: the base row's store and notification, and the check-box row.
#include "KTUserInterface/Preferences/KTPreferenceController.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Ties a row of a preferences panel to one key of the default preferences, and shows a boolean key
// as a check box. A click arrives in handleAction and goes through setValue, which stores the
// value and then posts a notification; updateControls carries the stored value the other way, into
// the box. Key and title have to be set before the views are added, because the box takes both its
// title and its first state at that moment. The row holds the panel from adding to removal and
// reaches the window through it.
KT_IMPLEMENT_CLASS(KTPreferenceController, KTResponder)
KT_IMPLEMENT_CLASS(KTBoolPrefCtrl, KTPreferenceController)

namespace {

// False for a null or unnamed action too, so handleAction passes those on to the base class.
bool isAction(KTAction* action, const char* name) { return action && action->getName() && action->getName()->isEqualToCString(name); }

KTPreferences* preferences()
{
    KTPreferences* store = KTPreferences::getDefaultPreferences();
    KTAssert(store);
    return store;
}

} // namespace

//==============================================================================
// The base row

void KTPreferenceController::releaseObjects()
{
    KTReleaseAndClear(_key);
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_panel);
    KTResponder::releaseObjects();
}

void KTPreferenceController::updateControls() {}

// Takes the offered width and ignores the offered height: 400 by 200 gives 400 by 30.
_KTSize KTPreferenceController::getSizeForSize(_KTSize offered) { return KTMakeSize(offered.width, 30); }

// Overrides call this first, since getPanelWindow asserts the panel stored here.
void KTPreferenceController::addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect)
{
    KTAssign(_panel, panel);
}

void KTPreferenceController::removeViewsFromPreferencesController() { KTReleaseAndClear(_panel); }

void KTPreferenceController::setKey(KTString* key)
{
    KTAssert(key);
    KTAssign(_key, key);
}

// The check box copies its title from here once, when it is made; a later call does not change a
// box already shown.
void KTPreferenceController::setTitle(KTString* title)
{
    KTAssert(title);
    KTAssign(_title, title);
}

// Nil is a possible result, which updateControls shows as off.
KTObject* KTPreferenceController::getValue() { return preferences()->getObjectForKey(_key); }

// Stores before posting, so an observer that reads the key finds the new value. There is no
// comparison with the old value: setting an equal one posts again.
void KTPreferenceController::setValue(KTObject* value)
{
    preferences()->setObjectForKey(value, _key);
    postDidChange(_key);
}

void KTPreferenceController::postDidChange(KTString* key)
{
    // The value comes before its name in the arguments. Observers find the changed key under
    // "key", and the sender is the preferences store, not this row.
    KTDictionary* info = KTDictionary::createWithObjectsAndKeys(key, KTSTR("key"), nullptr);
    // Every change counts: observers see one notification per change.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTPreferencesPanelDidChangeNotification"), preferences(), info,
        KTPostWhenIdle, 0);
}

// Valid only between adding and removing the views, and only for a panel that has a window.
KTWindow* KTPreferenceController::getPanelWindow()
{
    KTAssert(_panel);
    KTWindow* window = _panel->getWindow();
    KTAssert(window);
    return window;
}

void KTPreferenceController::addControl(KTView* control) { getPanelWindow()->addView(control); }

// Takes the pointer by reference and clears it, so a second call with the same variable does
// nothing. The control leaves the window before the row's reference is released.
void KTPreferenceController::removeControl(KTView*& control)
{
    if (!control)
        return;
    control->removeFromWindow();
    KTReleaseAndClear(control);
}

//==============================================================================
// The check-box row

void KTBoolPrefCtrl::releaseObjects()
{
    KTReleaseAndClear(_checkBox);
    KTPreferenceController::releaseObjects();
}

// The height 16 matches the frame given to the box below; change both together.
_KTSize KTBoolPrefCtrl::getSizeForSize(_KTSize offered) { return KTMakeSize(offered.width, 16); }

void KTBoolPrefCtrl::addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame)
{
    KTPreferenceController::addViewsToPreferencesController(panel, frame);
    // Called for its assertions alone: a missing window shows up before the box is created.
    getPanelWindow();
    _checkBox = KTNewObject<KTSwitchButton>();
    _checkBox->setFrame(KTMakeRect(frame.x, frame.y, frame.width, 16));
    _checkBox->setAutoresizingMask(KTViewWidthSizable);
    _checkBox->setTitle(getTitle());
    _checkBox->setIntValue(0);
    // handleAction recognises the box by this exact name, so the two strings must stay equal.
    _checkBox->setActionName(KTSTR("KTBoolPrefCtrlAction"));
    _checkBox->setResponder(this);
    addControl(_checkBox);
    // Comes last because it does nothing until _checkBox is set; it replaces the 0 above with the
    // stored state.
    updateControls();
}

void KTBoolPrefCtrl::removeViewsFromPreferencesController()
{
    // removeControl needs a KTView* variable to clear, which the KTSwitchButton field cannot be.
    // Emptying the field first means updateControls finds no box while it is being removed.
    KTView* box = _checkBox;
    _checkBox = nullptr;
    removeControl(box);
    KTPreferenceController::removeViewsFromPreferencesController();
}

void KTBoolPrefCtrl::updateControls()
{
    if (!_checkBox)
        return;
    KTObject* value = getValue();
    // A key without a value shows as 0 and the store's boolean is not asked for; a stored true
    // shows as 1. Only the box changes here, nothing is written back.
    _checkBox->setIntValue(value && preferences()->getBoolValueForKey(getKey()) ? 1 : 0);
}

void KTBoolPrefCtrl::handleAction(KTAction* action)
{
    if (!isAction(action, "KTBoolPrefCtrlAction")) {
        KTPreferenceController::handleAction(action);
        return;
    }
    KTAssert(_checkBox);
    // The new value is read from the box, not from the action: 0 stores false, any other number
    // true.
    setValue(KTNumber::createWithBoolValue(_checkBox->getIntValue() != 0));
}

