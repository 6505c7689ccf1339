// The control surfaces' set-up windows: ports, system channel and key actions.
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerMackieCtrl.h"

#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerSAC.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTActionPool.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <cstdio>

// Builds the set-up windows and turns their actions into settings on the control surface. Both
// window families share the free functions below: a layout struct describes how a window looks,
// and a second struct refers to the controller fields that receive the new controls. Making a
// window ends with updateUI, which copies the device's ports and key actions into the controls.
// Later actions travel the other way, from a control through handleAction into the device, and
// handled port and key actions are followed by another updateUI. The device must be set before the
// window is made, or the window gets no controls.
KT_IMPLEMENT_CLASS(QVRemoteMixerMackieCtrl, KTMidiDeviceConfigCtrl)
KT_IMPLEMENT_CLASS(QVRemoteMixerLogicCtrl, QVRemoteMixerMackieCtrl)
KT_IMPLEMENT_CLASS(QVRemoteMixerSACCtrl, KTMidiDeviceConfigCtrl)

namespace {
KTString* midiDeviceText(const char* text) { return KTLocale::getUserLocalizedCString(text, "MidiDevice"); }

// What one window of the family looks like.
struct SetupLayout {
    const char* title;
    float height;
    bool hasChannelField;
    // Top of the heading above the key rows; the rows follow at steps of 28, so a value of 76 puts
    // the first row at 104 and the eighth at 300.
    float userActionsTop;
    bool numberKeys; // "1 :" .. "9 :", "0 :"; otherwise "F1 :" onwards
};

// The controls of one window; each pointer is a retained field of its controller.
struct SetupControls {
    // The members are references, so buildSetupWindow writes straight into the controller's own
    // fields and the controls outlive the call.
    KTPopUpButton*& source;
    KTPopUpButton*& destination;
    KTList*& pullDowns;
    // Null for a window without a channel field, since a reference could not express that.
    KTTextField** channelField;
};

void addLabel(KTWindow* window, const char* text, _KTRect frame, bool localize)
{
    KTRef<KTLabel> label = KTRef<KTLabel>::adopt(KTNewObject<KTLabel>());
    label->setFrame(frame);
    label->setTitle(localize ? midiDeviceText(text) : KTString::createWithCString(text));
    label->setTextAlignment(1);
    window->addView(label.get());
}

// Item 0 is "None" and the ports follow from item 1, an offset that portIdentifierAtIndex undoes.
// The caller receives the reference made here and has to release it; the controllers do so in
// releaseObjects.
KTPopUpButton* makePortPopUp(KTWindow* window, float y, const char* actionName, const char* toolTip, KTList* ports)
{
    KTPopUpButton* popUp = KTNewObject<KTPopUpButton>();
    popUp->setFrame(KTMakeRect(108, y, 140, 20));
    popUp->addItemWithTitle(midiDeviceText("None"));
    for (int i = 0; i < ports->getCount(); ++i)
        popUp->addItemWithTitle(static_cast<KTMidiPort*>(ports->getObjectAtIndex(i))->getDescription());
    popUp->setActionName(KTString::createWithCString(actionName));
    popUp->setToolTip(midiDeviceText(toolTip));
    window->addView(popUp);
    return popUp;
}

// Fills a window from its layout. The old control is released before its field is overwritten, so
// building a second time does not leak the first set. The values shown are provisional until
// updateSetupUI has run.
void buildSetupWindow(KTWindow* window, QVRemoteMixerCtrl* device, const SetupLayout& layout, SetupControls controls)
{
    window->setContentSize(KTMakeSize(280, layout.height));
    window->moveTo(KTMakePoint(200, 200));
    window->setTitle(KTString::createWithCString(layout.title));
    if (layout.hasChannelField) {
        window->setIsWidthSizable(false);
        window->setIsHeightSizable(false);
    }
    addLabel(window, "Midi In Port:", KTMakeRect(20, 20, 80, 20), true);
    KTReleaseAndClear(controls.source);
    controls.source = makePortPopUp(window, 20, "QVChooseMidiSourcePortAction", "Select Midi Source Port", KTMidiPort::getSources());
    addLabel(window, "Midi Out Port:", KTMakeRect(20, 48, 80, 20), true);
    KTReleaseAndClear(controls.destination);
    controls.destination = makePortPopUp(window, 48, "QVChooseMidiDestinationPortAction", "Select Midi Destination Port",
        KTMidiPort::getDestinations());
    if (layout.hasChannelField && controls.channelField) {
        addLabel(window, "Midi Channel:", KTMakeRect(20, 79, 80, 20), true);
        KTTextField*& field = *controls.channelField;
        KTReleaseAndClear(field);
        field = KTNewObject<KTTextField>();
        field->setFrame(KTMakeRect(108, 79, 24, 18));
        field->setTextAlignment(2);
        field->setToolTip(midiDeviceText("Select System Channel"));
        field->setActionName(KTSTR("QVChooseMidiSystemChannelAction"));
        // A channel change sends a configuration message, saves the devices and redraws the whole
        // surface, which is too much to repeat for intermediate values.
        field->setContinuouslySendingActions(false);
        field->setDragAndEditEnabled(true);
        // Limits the field to whole numbers from 1 to 16; the device counts the same channels from
        // 0 to 15.
        KTRef<KTNumberFormatter> formatter = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
        formatter->setMinFloatValue(1);
        formatter->setMaxFloatValue(16);
        formatter->setPrecision(0);
        field->setFormatter(formatter.get());
        // A starting value that updateUI replaces with the device's channel.
        field->setIntValue(1);
        window->addView(field);
    }
    addLabel(window, "User Assignable Actions:", KTMakeRect(108, layout.userActionsTop, 140, 20), true);
    KTReleaseAndClear(controls.pullDowns);
    controls.pullDowns = KTNewObject<KTList>();
    // The same menu is handed to every pull-down, so a chosen item does not tell which key it was
    // meant for. handleSetupAction therefore asks for the current pull-down as well.
    KTMenu* menu = KTActionPool::getActionPool()->getMenuWithShortCutEnabledActionsForActionGroup(nullptr);
    for (int i = 0; i < device->getUserAssignableActionCount(); ++i) {
        const float y = layout.userActionsTop + 28.0f * float(i + 1);
        // With number keys the tenth row wraps to zero: i = 9 gives 10 % 10, hence "0 :". Function
        // keys simply count on from "F1 :".
        char key[16];
        if (layout.numberKeys)
            std::snprintf(key, sizeof key, "%d :", (i + 1) % 10);
        else
            std::snprintf(key, sizeof key, "F%d :", i + 1);
        addLabel(window, key, KTMakeRect(20, y, 80, 20), false);
        KTRef<KTMidiDeviceConfigCtrlPupUpButton> pullDown =
            KTRef<KTMidiDeviceConfigCtrlPupUpButton>::adopt(KTNewObject<KTMidiDeviceConfigCtrlPupUpButton>());
        pullDown->setFrame(KTMakeRect(108, y, 140, 20));
        // The tag is the slot index of the key, and handleSetupAction reads it back to know which
        // assignment to change.
        pullDown->setTag(i);
        pullDown->setToolTip(midiDeviceText("Select User Action"));
        if (menu)
            pullDown->setMenu(menu);
        window->addView(pullDown.get());
        controls.pullDowns->addObject(pullDown.get());
    }
}

// Returns null for a null identifier, which updateSetupUI shows as "None".
KTMidiPort* findPort(KTString* identifier, bool source)
{
    if (!identifier)
        return nullptr;
    return source ? KTMidiPort::getSourceWithIdentifier(identifier) : KTMidiPort::getDestinationWithIdentifier(identifier);
}

// Copies the device's settings into the controls without changing the device. A stored identifier
// whose port cannot be found is shown as "None", yet it stays stored. Null controls are skipped.
void updateSetupUI(QVRemoteMixerCtrl* device, KTPopUpButton* source, KTPopUpButton* destination, KTList* pullDowns)
{
    if (source) {
        KTMidiPort* port = findPort(device->getMidiSourceIdentifier(), true);
        source->setStringValue(port ? port->getDescription() : midiDeviceText("None"));
    }
    if (destination) {
        KTMidiPort* port = findPort(device->getMidiDestinationIdentifier(), false);
        destination->setStringValue(port ? port->getDescription() : midiDeviceText("None"));
    }
    for (int i = 0; pullDowns && i < pullDowns->getCount(); ++i) {
        // "QVNoUserActionAssigned" is the name that marks a free slot. It is filtered out before
        // the title lookup, and a free slot, a null name or an action without a title all end up
        // with the empty string.
        KTString* name = device->getUserAssignableActionNameAtIndex(i);
        KTString* title = nullptr;
        if (name && !name->isEqualToCString("QVNoUserActionAssigned"))
            title = KTActionPool::getActionPool()->getActionTitleForActionName(name);
        static_cast<KTControl*>(pullDowns->getObjectAtIndex(i))->setTitle(title ? title : KTString::getEmptyString());
    }
}

// Item 0 ("None") and a negative index give null, which the callers pass on to clear the port.
// Otherwise the "None" item is subtracted: index 3 yields the port at position 2 of the list.
KTString* portIdentifierAtIndex(KTList* ports, int index)
{
    if (index < 1 || index > ports->getCount())
        return nullptr;
    return static_cast<KTMidiPort*>(ports->getObjectAtIndex(index - 1))->getIdentifier();
}

// The port and key actions both windows share; false for other actions.
bool handleSetupAction(QVRemoteMixerCtrl* device, KTAction* action, KTPopUpButton* source, KTPopUpButton* destination)
{
    // Both the action and its name may be null; neither case counts as handled.
    KTString* name = action ? action->getName() : nullptr;
    if (!name)
        return false;
    if (name->isEqualToCString("QVChooseMidiSourcePortAction") && source) {
        device->setMidiSourceIdentifier(portIdentifierAtIndex(KTMidiPort::getSources(), source->getSelectedIndex()));
        return true;
    }
    if (name->isEqualToCString("QVChooseMidiDestinationPortAction") && destination) {
        device->setMidiDestinationIdentifier(
            portIdentifierAtIndex(KTMidiPort::getDestinations(), destination->getSelectedIndex()));
        return true;
    }
    // The menu item identifies the action and the current pull-down identifies the key. If either
    // is missing nothing is assigned, but the action still counts as handled.
    if (name->isEqualTo(KTActionPoolMenuActionName())) {
        KTMidiDeviceConfigCtrlPupUpButton* pullDown = KTMidiDeviceConfigCtrlPupUpButton::getCurrentMidiDeviceConfigCtrlPupUpButton();
        KTMenuItem* item = action->getSendingMenuItem();
        if (pullDown && item)
            device->setUserAssignableActionNameAtIndex(
                KTActionPool::getActionPool()->getActionNameForMenuItemTag(item->getTag()), pullDown->getTag());
        return true;
    }
    return false;
}

// Lists the same names that handleSetupAction deals with. The two must stay in step: a name added
// there alone would not be validated here and would go to the base class instead.
bool isSetupActionName(KTString* name)
{
    return name
        && (name->isEqualToCString("QVChooseMidiSourcePortAction") || name->isEqualToCString("QVChooseMidiDestinationPortAction")
            || name->isEqualTo(KTActionPoolMenuActionName()));
}
} // namespace

//==============================================================================
// Mackie Control and Logic Control

void QVRemoteMixerMackieCtrl::releaseObjects()
{
    KTReleaseAndClear(_sourcePopUp);
    KTReleaseAndClear(_destinationPopUp);
    KTReleaseAndClear(_userActionPullDowns);
    KTMidiDeviceConfigCtrl::releaseObjects();
}

// Meant for code that needs a device. makeWindow and updateUI test _device themselves instead,
// because they may run without one and must not raise.
QVRemoteMixerCtrl* QVRemoteMixerMackieCtrl::getDevice()
{
    KTAssert(_device);
    return KTCast<QVRemoteMixerCtrl>(_device);
}

void QVRemoteMixerMackieCtrl::makeWindow()
{
    // The base class has to run first, because getWindow is tested and filled right afterwards.
    KTMidiDeviceConfigCtrl::makeWindow();
    QVRemoteMixerCtrl* device = _device ? KTCast<QVRemoteMixerCtrl>(_device) : nullptr;
    if (!device || !getWindow())
        return;
    buildSetupWindow(getWindow(), device, {"Mackie Control Setup", 400, false, 76, false},
        {_sourcePopUp, _destinationPopUp, _userActionPullDowns, nullptr});
    // Needed last, as the new pop-ups hold their items but do not yet show the device's choices.
    updateUI();
}

void QVRemoteMixerMackieCtrl::updateUI()
{
    if (QVRemoteMixerCtrl* device = _device ? KTCast<QVRemoteMixerCtrl>(_device) : nullptr)
        updateSetupUI(device, _sourcePopUp, _destinationPopUp, _userActionPullDowns);
}

void QVRemoteMixerMackieCtrl::handleAction(KTAction* action)
{
    // A set-up action ends here even when handleSetupAction declines it, for example because the
    // pop-up is null; the base class does not see it.
    if (isSetupActionName(action ? action->getName() : nullptr)) {
        if (handleSetupAction(getDevice(), action, _sourcePopUp, _destinationPopUp))
            updateUI();
        return;
    }
    KTMidiDeviceConfigCtrl::handleAction(action);
}

bool QVRemoteMixerMackieCtrl::validateActionName(KTString* name)
{
    return isSetupActionName(name) || KTMidiDeviceConfigCtrl::validateActionName(name);
}

void QVRemoteMixerLogicCtrl::makeWindow()
{
    // The inherited method sets the Mackie title, so the new title has to be set after it. The
    // condition matches the inherited one: without a device the window is left as the base class
    // made it.
    QVRemoteMixerMackieCtrl::makeWindow();
    if (_device && getWindow())
        getWindow()->setTitle(KTSTR("Logic Control Setup"));
}

//==============================================================================
// Radikal SAC

void QVRemoteMixerSACCtrl::releaseObjects()
{
    KTReleaseAndClear(_sourcePopUp);
    KTReleaseAndClear(_destinationPopUp);
    KTReleaseAndClear(_userActionPullDowns);
    KTReleaseAndClear(_channelField);
    KTMidiDeviceConfigCtrl::releaseObjects();
}

// Returns the SAC type rather than the general mixer type, and raises when no device is set.
QVRemoteMixerSAC* QVRemoteMixerSACCtrl::getDevice()
{
    KTAssert(_device);
    return KTCast<QVRemoteMixerSAC>(_device);
}

void QVRemoteMixerSACCtrl::makeWindow()
{
    KTMidiDeviceConfigCtrl::makeWindow();
    QVRemoteMixerCtrl* device = _device ? KTCast<QVRemoteMixerCtrl>(_device) : nullptr;
    if (!device || !getWindow())
        return;
    // The layout is taller than the Mackie one and its key rows start at 105, which leaves room
    // for the channel row at 79.
    buildSetupWindow(getWindow(), device, {"Radikal SAC Setup", 430, true, 105, true},
        {_sourcePopUp, _destinationPopUp, _userActionPullDowns, &_channelField});
    updateUI();
}

void QVRemoteMixerSACCtrl::updateUI()
{
    QVRemoteMixerCtrl* device = _device ? KTCast<QVRemoteMixerCtrl>(_device) : nullptr;
    if (!device)
        return;
    updateSetupUI(device, _sourcePopUp, _destinationPopUp, _userActionPullDowns);
    // Channels are stored from 0 and shown from 1, so a stored 15 appears as 16.
    if (_channelField)
        _channelField->setIntValue(device->getSystemChannel() + 1);
}

void QVRemoteMixerSACCtrl::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    // Tested before the shared names because isSetupActionName does not know this action. The
    // subtraction reverses updateUI: a typed 16 is stored as 15.
    if (name && name->isEqualToCString("QVChooseMidiSystemChannelAction")) {
        // The formatter keeps the typed value within 1..16.
        if (_channelField)
            getDevice()->setSystemChannel(_channelField->getIntValue() - 1);
        return;
    }
    if (isSetupActionName(name)) {
        if (handleSetupAction(getDevice(), action, _sourcePopUp, _destinationPopUp))
            updateUI();
        return;
    }
    KTMidiDeviceConfigCtrl::handleAction(action);
}

// Accepts the channel action besides the shared ones, matching the cases of handleAction.
bool QVRemoteMixerSACCtrl::validateActionName(KTString* name)
{
    return (name && name->isEqualToCString("QVChooseMidiSystemChannelAction")) || isSetupActionName(name)
        || KTMidiDeviceConfigCtrl::validateActionName(name);
}
