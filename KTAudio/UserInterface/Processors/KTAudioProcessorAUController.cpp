/*
 * Edits an audio unit either through the unit's own view, shown in an overlay, or through generic
 * parameter rows, with a bar above for factory presets and for loading and saving settings.
 * makeView picks the form, installInView adds the overlay, and the overlay's open callback creates
 * the unit's view inside it. If that view fails to open, the editor switches to the rows for good
 * measure of continuity. Boolean and indexed parameters get their own row classes, which write
 * through the editor and then read the value back. Native view and responder links must be undone
 * before the controls are released.
 */
#include "KTAudio/UserInterface/Processors/KTAudioProcessorAUController.h"

#include "KTAudio/PlugIns/KTAppleAudioComponent.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/PlugIns/PlatformAudioUnitViews.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

KT_IMPLEMENT_CLASS(KTAudioProcessorAUController, KTGenericAudioProcessorCtrl)
KT_IMPLEMENT_CLASS(KTAudioUnitBoolParameterCtrl, KTGenericAudioParameterCtrl)
KT_IMPLEMENT_CLASS(KTAudioUnitIndexParameterCtrl, KTGenericAudioParameterCtrl)

namespace {

// The size a unit's own view is asked for before it says its own.
constexpr float kRequestedViewSize = 800;
constexpr float kUnitBorder = 12;
// The sum of border and cell height, 12 + 20, so a bar control ends 12 short of the frame's
// height.
constexpr float kUnitBarOffset = 32;
constexpr float kUnitCellHeight = 20;
constexpr float kPresetWidth = 100;
constexpr float kUnitFileButtonWidth = 100;
constexpr float kRowWidth = 320;

int truncatedValue(float value)
{
    // The negated comparison also catches NaN, which fails every ordering test, and gives -1 for
    // it. The limit rounds up to 2147483648 as a float, so whatever passes fits an int. For
    // example 3.7 gives 3 and -2.5 gives -2.
    if (!(std::fabs(value) < float(std::numeric_limits<int>::max())))
        return -1;
    return int(value);
}

// The view components the unit names; false when it names none.
bool readViewComponents(KTAppleAudioComponent* unit, std::vector<PlatformAudioUnitViewDescription>* views)
{
    PlatformAudioUnit* audioUnit = unit ? unit->getAudioUnit() : nullptr;
    return audioUnit && audioUnit->getViewComponents(views) == 0 && !views->empty();
}

bool readParameterInfo(KTAppleAudioComponent* unit, int32_t index, PlatformAudioUnitParameterInfo* info)
{
    // Rows count parameters by position, while the unit is asked by parameter ID, so the index is
    // translated first. A status of 0 means success, and info is meaningful only when this returns
    // true.
    PlatformAudioUnit* audioUnit = unit ? unit->getAudioUnit() : nullptr;
    return audioUnit && audioUnit->getParameterInfo(unit->getParameterIDAtIndex(index), info) == 0;
}

// The processor of a row's editor as a unit; nil when it is none.
KTAppleAudioComponent* unitOfRow(KTGenericAudioParameterCtrl* row)
{
    KTGenericAudioProcessorCtrl* editor = row->getEditor();
    return editor ? KTCast<KTAppleAudioComponent>(editor->getAudioProcessor()) : nullptr;
}

} // namespace

KTFileType* KTAudioProcessorAUController::getPresetFileType() { return KTApplication::getXmlFileType(); }

void KTAudioProcessorAUController::releaseObjects()
{
    // The native view and the links back to this editor go first, while the controls they belong
    // to still exist. Each step tolerates having been done already by viewWillRemoveFromSuperview.
    closeViewComponent();
    breakControlLinks();
    if (_overlayView)
        _overlayView->setDelegate(nullptr);
    KTReleaseAndClear(_filePullDown);
    KTReleaseAndClear(_presetPopUp);
    KTReleaseAndClear(_overlayView);
    KTGenericAudioProcessorCtrl::releaseObjects();
}

KTAppleAudioComponent* KTAudioProcessorAUController::getUnit()
{
    // Asserts that the processor is an audio unit, unlike hasOwnView, which simply answers false
    // for any other processor.
    auto* appleAudioComponent = KTCast<KTAppleAudioComponent>(getAudioProcessor());
    KTAssert(appleAudioComponent);
    return appleAudioComponent;
}

bool KTAudioProcessorAUController::hasOwnView()
{
    // Once opening the unit's view has failed, the unit counts as having none, so installInView
    // does not make an overlay for it.
    if (_viewFailed)
        return false;
    std::vector<PlatformAudioUnitViewDescription> views;
    return readViewComponents(KTCast<KTAppleAudioComponent>(getAudioProcessor()), &views);
}

void KTAudioProcessorAUController::makeView()
{
    KTGenericAudioParameterCtrl::getClassDescriptionOfClass();
    KTGenericAudioFloatParameterCtrl::getClassDescriptionOfClass();
    KTAudioUnitBoolParameterCtrl::getClassDescriptionOfClass();
    KTAudioUnitIndexParameterCtrl::getClassDescriptionOfClass();
    // The rows are not installed by this call: they are added below, and only when the unit has no
    // view of its own.
    KTAudioProcessorController::makeView();
    KTView* view = getView();
    _KTSize content;
    if (!hasOwnView()) {
        content = installControls(view);
    } else {
        view->setAutoresizesSubviews(true);
        // A provisional size, since the unit's view does not exist yet. overlayedViewOverlayIsOpen
        // later takes off the difference from the real size.
        content = KTMakeSize(kRequestedViewSize, kRequestedViewSize);
    }
    const _KTSize border = getBorderSpacing();
    // The frame must have its final height before installAUControls runs, because the bar is
    // placed from the top of it.
    view->setFrameSize(KTMakeSize(content.width, content.height + 2 * border.height + getCellSize().height));
    installAUControls(view);
    updateControls();
}

void KTAudioProcessorAUController::installAUControls(KTView* view)
{
    KTAppleAudioComponent* unit = getUnit();
    const _KTRect frame = view->getFrame();
    // With a frame 300 high, y is 268 and the controls reach 288. The flexible lower margin set on
    // them keeps that distance to the top when the view changes height.
    const float y = frame.height - kUnitBarOffset;
    const int32_t presets = unit->getFactoryPresetCount();
    if (presets > 0) {
        _presetPopUp = KTNewObject<KTPopUpButton>();
        _presetPopUp->setFrame(KTMakeRect(kUnitBorder, y, kPresetWidth, kUnitCellHeight));
        for (int32_t i = 0; i < presets; ++i) {
            // A preset without a name still gets an item, because the item's index is used as the
            // preset's index in handleAction. Skipping one would shift all later presets.
            KTString* name = unit->getFactoryPresetNameAtIndex(i);
            _presetPopUp->addItemWithTitle(name ? name : KTString::getEmptyString());
        }
        _presetPopUp->setSelectedIndex(unit->getCurrentFactoryPresetIndex());
        _presetPopUp->setResponder(this);
        _presetPopUp->setActionName(KTSTR("KTPresetSelectionChanged"));
        _presetPopUp->setAutoresizingMask(KTViewMinYMargin | KTViewMaxXMargin);
        view->addSubview(_presetPopUp);
    }
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    menu->setAutoenablesItems(false);
    // Each text is both the visible title and the action name that handleAction compares, so a
    // change of wording here must be made there too.
    for (const char* item : {"Load setting ...", "Save setting ..."}) {
        KTString* title = KTString::createWithCString(item);
        menu->addMenuItem(title, title, nullptr, this);
    }
    _filePullDown = KTNewObject<KTPullDownButton>();
    _filePullDown->setFrame(KTMakeRect(frame.width - kUnitFileButtonWidth - kUnitBorder, y, kUnitFileButtonWidth, kUnitCellHeight));
    _filePullDown->setAutoresizingMask(KTViewMinXMargin | KTViewMinYMargin);
    _filePullDown->setResponder(this);
    _filePullDown->setTitle(KTSTR("File"));
    _filePullDown->setMenu(menu.get());
    view->addSubview(_filePullDown);
}

void KTAudioProcessorAUController::installInView(KTView* superview, _KTRect frame)
{
    KTGenericAudioProcessorCtrl::installInView(superview, frame);
    // Needs the view that the superclass call has just installed. The overlay starts at the same
    // 800 by 800 that makeView reserved for it.
    if (hasOwnView() && !_overlayView) {
        _overlayView = KTNewObject<KTOverlayedView>();
        _overlayView->setFrame(KTMakeRect(0, 0, kRequestedViewSize, kRequestedViewSize));
        _overlayView->setDelegate(this);
        getView()->addSubview(_overlayView);
    }
}

void KTAudioProcessorAUController::closeViewComponent()
{
    // Makes repeated calls harmless, as removal from the superview and releaseObjects both come
    // here.
    if (!_viewComponent)
        return;
    // The handler carries a plain pointer to this editor, so it is detached before the close, and
    // no resize can reach the editor from then on.
    _viewComponent->setResizeHandler(nullptr, nullptr);
    // A failed close is only logged. The pointer is cleared either way, so the view is not closed
    // a second time.
    if (const int32_t status = PlatformCloseAudioUnitView(_viewComponent))
        KTLog("Error %i while closing audio component edit view", int(status));
    _viewComponent = nullptr;
}

void KTAudioProcessorAUController::breakControlLinks()
{
    if (_presetPopUp)
        _presetPopUp->setResponder(nullptr);
    if (_filePullDown) {
        _filePullDown->setResponder(nullptr);
        // The menu items were given the editor as their responder separately from the button, so
        // clearing the button's link alone would leave theirs in place.
        KTMenu* menu = _filePullDown->getMenu();
        for (int i = 0; menu && i < menu->getItemCount(); ++i)
            menu->getItemAtIndex(i)->setResponder(nullptr);
    }
}

void KTAudioProcessorAUController::viewWillRemoveFromSuperview()
{
    // The unit's view was created inside the overlay's native window, so it is closed before the
    // overlay closes that window.
    closeViewComponent();
    if (_overlayView) {
        _overlayView->close();
        // The overlay keeps its delegate: let go of the editor here.
        _overlayView->setDelegate(nullptr);
    }
    breakControlLinks();
    KTGenericAudioProcessorCtrl::viewWillRemoveFromSuperview();
}

//==============================================================================
// The unit's own view

void KTAudioProcessorAUController::overlayedViewOverlayIsOpen(KTOverlayedView* overlay)
{
    std::vector<PlatformAudioUnitViewDescription> views;
    KTAppleAudioComponent* unit = getUnit();
    if (!readViewComponents(unit, &views))
        return;
    // Only the first view the unit names is used. A component that cannot be found raises an
    // assertion, while one that is found but fails to open falls back to the generic rows below.
    if (!PlatformFindAudioUnitViewComponent(views[0]))
        _KTRaiseAssertion(__LINE__, __FILE__, "componentView");
    const char* failure = nullptr;
    PlatformAudioUnitView* view = nullptr;
    if (PlatformOpenAudioUnitView(views[0], &view) != 0 || !view) {
        failure = "Open Audio Carbon View Component";
    } else {
        // Stored before create is tried, so that closeViewComponent in the failure branch also
        // closes a view that opened but could not be created.
        _viewComponent = view;
        if (view->create(unit->getAudioUnit(), overlay->getNativeWindow(), kRequestedViewSize, kRequestedViewSize) != 0)
            failure = "AudioUnitCarbonViewCreate() failed.";
    }
    if (failure) {
        // A third-party view's fault must not end the program: say so and
        // edit the unit through the generic rows instead.
        KTLog("%s", failure);
        closeViewComponent();
        _viewFailed = true;
        // Closing the overlay and running the alert can lead to other code that lets go of the
        // editor. This reference keeps it alive until the block ends.
        KTRef<KTAudioProcessorAUController> keep = KTRef<KTAudioProcessorAUController>::retain(this);
        overlay->close();
        // The overlay stays a subview, so it is shrunk to nothing to leave the area to the rows.
        overlay->setFrame(KTMakeRect(0, 0, 0, 0));
        showGenericRows();
        KTRunAlertPanel(nullptr, KTString::createWithCString(failure), nullptr, nullptr, nullptr);
        return;
    }
    float width = 0;
    float height = 0;
    view->getBounds(&width, &height);
    const _KTRect frame = getView()->getFrame();
    // Only the difference from the requested size is taken off, which preserves the height added
    // for borders and bar. A unit view of 500 by 300 makes this view 300 narrower and 500 lower.
    getView()->setFrameSize(KTMakeSize(frame.width - (kRequestedViewSize - width), frame.height - (kRequestedViewSize - height)));
    overlay->setFrame(KTMakeRect(0, 0, width, height));
    // Both sizes are settled before the sizable masks are set, so the masks govern later resizes
    // and not this correction.
    getView()->setAutoresizingMask(KTViewWidthSizable | KTViewHeightSizable);
    overlay->setAutoresizingMask(KTViewWidthSizable | KTViewHeightSizable);
    view->setResizeHandler(&KTAudioProcessorAUController::viewComponentResized, this);
}

void KTAudioProcessorAUController::viewComponentResized(void* info, float width, float height)
{
    // The info pointer is the editor passed to setResizeHandler, valid until closeViewComponent
    // detaches the handler.
    auto* editor = static_cast<KTAudioProcessorAUController*>(info);
    if (editor->_overlayView)
        editor->_overlayView->setOverlaySize(KTMakeSize(width, height));
}

void KTAudioProcessorAUController::overlayedViewOverlayResized(KTOverlayedView*, float dw, float dh)
{
    // The window follows the overlay by the same amounts: content of 600 by 400 with changes of 50
    // and -20 becomes 650 by 380. A view that is in no window is left alone.
    if (KTWindow* window = getView() ? getView()->getEffectiveWindow() : nullptr) {
        const _KTSize content = window->getContentSize();
        window->setContentSize(KTMakeSize(content.width + dw, content.height + dh));
    }
}

void KTAudioProcessorAUController::removeBar()
{
    breakControlLinks();
    // Goes through the addresses of the fields so that the fields themselves become null, not
    // copies of them. Each control leaves its superview before the editor's reference is given up.
    for (KTView** control : {reinterpret_cast<KTView**>(&_presetPopUp), reinterpret_cast<KTView**>(&_filePullDown)}) {
        if (!*control)
            continue;
        (*control)->removeFromSuperview();
        KTReleaseAndClear(*control);
    }
}

void KTAudioProcessorAUController::showGenericRows()
{
    KTView* view = getView();
    // The old bar was placed for the former height, and installAUControls overwrites both fields,
    // so the old controls have to be gone before it makes new ones.
    removeBar();
    // makeView turned this on for the unit's view. It goes off before the rows are added, so that
    // the new frame size below does not move them.
    view->setAutoresizesSubviews(false);
    const _KTSize content = installControls(view);
    const _KTSize border = getBorderSpacing();
    view->setFrameSize(KTMakeSize(content.width, content.height + 2 * border.height + getCellSize().height));
    installAUControls(view);
    updateControls();
}

//==============================================================================
// Rows and actions

KTGenericAudioParameterCtrl* KTAudioProcessorAUController::createControllerForParameterAtIndex(int32_t index)
{
    KTAppleAudioComponent* appleAudioComponent = KTCast<KTAppleAudioComponent>(getAudioProcessor());
    KTAssert(appleAudioComponent);
    PlatformAudioUnitParameterInfo info;
    // Parameters of other kinds, and those whose information cannot be read, get the superclass's
    // row.
    if (readParameterInfo(appleAudioComponent, index, &info)) {
        KTGenericAudioParameterCtrl* row = nullptr;
        if (info.unit == kPlatformAudioUnitParameterUnitIndexed)
            row = KTNewObject<KTAudioUnitIndexParameterCtrl>();
        else if (info.unit == kPlatformAudioUnitParameterUnitBoolean)
            row = KTNewObject<KTAudioUnitBoolParameterCtrl>();
        if (row) {
            // Balances the ownership that KTNewObject gives, so the caller receives a row it does
            // not own.
            row->autorelease();
            return row;
        }
    }
    return KTGenericAudioProcessorCtrl::createControllerForParameterAtIndex(index);
}

void KTAudioProcessorAUController::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (isNamed(name, "KTPresetSelectionChanged")) {
        getUnit()->setCurrentFactoryPresetIndex(action->getSenderValue());
        // A preset can change many parameters at once, so the controls are read again from the
        // unit.
        updateControls();
    } else if (isNamed(name, "Load setting ...")) {
        KTApplication* application = KTApplication::getApplication();
        KTList* chosen = application ? application->runOpenPanel(nullptr, KTList::createWithObjects(getPresetFileType(), nullptr), false, false)
                                     : nullptr;
        // A cancelled panel or a file that cannot be read leaves the unit's settings as they were.
        if (chosen && chosen->getCount() == 1)
            if (KTData* data = KTData::createWithContentsOfFile(static_cast<KTFilePath*>(chosen->getObjectAtIndex(0))))
                getUnit()->setParameterState(data);
        updateControls();
    } else if (isNamed(name, "Save setting ...")) {
        KTApplication* application = KTApplication::getApplication();
        KTFilePath* path = application ? application->runSavePanel(nullptr, KTList::createWithObjects(getPresetFileType(), nullptr)) : nullptr;
        KTString* posix = path ? path->getPosixPath() : nullptr;
        // Cancelling the panel gives no path, and then nothing is written and no alert appears.
        if (posix) {
            KTData* data = getUnit()->getParameterState();
            // A save that did not reach the disk (a folder you may not write,
            // a full disk) is said: closing the panel in silence would let the
            // user believe the settings kept.
            KTString* problem = nullptr;
            if (!data)
                problem = KTSTR("The setting was not saved: the unit gives no settings.");
            else if (!data->writeToFile(posix))
                problem = KTString::createWithFormat("The setting was not saved: %@ cannot be written.", posix);
            if (problem)
                KTRunAlertPanel(KTSTR("Save setting ..."), problem, nullptr, nullptr, nullptr);
        }
        updateControls();
    } else {
        KTGenericAudioProcessorCtrl::handleAction(action);
    }
}

//==============================================================================
// The boolean row

void KTAudioUnitBoolParameterCtrl::releaseObjects()
{
    KTReleaseAndClear(_button);
    KTGenericAudioParameterCtrl::releaseObjects();
}

void KTAudioUnitBoolParameterCtrl::makeView()
{
    KTAudioProcessor* processor = getProcessor();
    // Calls KTViewController directly because the row builds its own contents. The switch carries
    // the parameter's title itself, so there is no separate label.
    KTViewController::makeView();
    KTView* view = getView();
    KTAssert(view);
    view->setFrame(KTMakeRect(0, 0, kRowWidth, kUnitCellHeight));
    _button = KTNewObject<KTSwitchButton>();
    _button->setFrame(KTMakeRect(95, 0, 200, 20));
    _button->setTitle(processor->getParameterTitleAtIndex(getParameterIndex()));
    _button->setResponder(this);
    _button->setActionName(KTSTR("KTAudioUnitBoolParameterCtrlAction"));
    view->addSubview(_button);
}

void KTAudioUnitBoolParameterCtrl::updateControls()
{
    // Does nothing until makeView has made the switch.
    if (_button)
        _button->setFloatValue(getProcessor()->getParameterAtIndex(getParameterIndex()));
}

void KTAudioUnitBoolParameterCtrl::handleAction(KTAction* action)
{
    if (!action || !isNamed(action->getName(), "KTAudioUnitBoolParameterCtrlAction")) {
        KTGenericAudioParameterCtrl::handleAction(action);
        return;
    }
    if (getEditor())
        getEditor()->setProcessorParameterAtIndex(_button ? float(_button->getIntValue()) : 0.0f, getParameterIndex(), 0);
    // Reads the value back from the processor, so the switch shows what the processor holds and
    // not merely what was clicked.
    updateControls();
}

//==============================================================================
// The indexed row

void KTAudioUnitIndexParameterCtrl::releaseObjects()
{
    KTReleaseAndClear(_button);
    KTReleaseAndClear(_label);
    KTGenericAudioParameterCtrl::releaseObjects();
}

void KTAudioUnitIndexParameterCtrl::makeView()
{
    KTAppleAudioComponent* appleAudioComponent = unitOfRow(this);
    KTViewController::makeView();
    KTView* view = getView();
    // An indexed row needs a real audio unit, since the value range and names below come from it
    // and not from the general processor interface.
    if (!appleAudioComponent || !view)
        _KTRaiseAssertion(__LINE__, __FILE__, "appleAudioComponent && _view");
    view->setFrame(KTMakeRect(0, 0, kRowWidth, kUnitCellHeight));
    const int32_t index = getParameterIndex();
    _button = KTNewObject<KTPopUpButton>();
    _button->setFrame(KTMakeRect(95, 0, 165, 20));
    _button->setResponder(this);
    _button->setActionName(KTSTR("KTAudioUnitIndexParameterCtrlAction"));
    _label = KTNewObject<KTLabel>();
    _label->setFrame(KTMakeRect(0, 0, 90, 20));
    _label->setStringValue(appleAudioComponent->getParameterTitleAtIndex(index));

    PlatformAudioUnitParameterInfo info;
    // createControllerForParameterAtIndex chose this class after reading the same information, so
    // a failure here is treated as an assertion and not as a case to recover from.
    if (!readParameterInfo(appleAudioComponent, index, &info))
        _KTRaiseAssertion(__LINE__, __FILE__,
            "AudioUnitGetProperty(appleAudioComponent->_ci, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, "
            "appleAudioComponent->_parameterIDs[_parameterIndex], &info, &dataSize) == noErr");
    // Item i stands for value i: the values below the minimum get empty,
    // disabled items.
    const int minimum = truncatedValue(info.minValue);
    const int maximum = truncatedValue(info.maxValue);
    // A range of 2 to 4 gets two disabled blanks at 0 and 1, then its values at 2, 3 and 4. A
    // minimum of zero or less adds no blanks.
    for (int i = 0; i < minimum; ++i) {
        _button->addItemWithTitle(KTString::getEmptyString());
        _button->setItemAtIndexEnabled(i, false);
    }
    std::vector<std::string> names;
    PlatformAudioUnit* audioUnit = appleAudioComponent->getAudioUnit();
    // The unit's own names are preferred. After the blanks, the first name lands at the index
    // equal to a minimum of zero or more.
    if (audioUnit->getParameterValueStrings(appleAudioComponent->getParameterIDAtIndex(index), &names) == 0) {
        for (const std::string& name : names)
            _button->addItemWithTitle(KTString::createWithCString(name.c_str()));
    } else {
        // Starts at zero for a negative minimum, so item and value still agree. The limit keeps a
        // huge range from flooding the menu: 0 to 10000 stops after 4095.
        for (int value = std::max(0, minimum); value <= maximum && value - minimum < 4096; ++value)
            _button->addItemWithTitle(KTString::createWithFormat("%d", value));
    }
    // Shows the default until updateControls selects the current value.
    _button->setSelectedIndex(truncatedValue(info.defaultValue));
    view->addSubview(_button);
    view->addSubview(_label);
}

void KTAudioUnitIndexParameterCtrl::updateControls()
{
    // The value serves directly as the item index, thanks to the blanks makeView put in front; 3.0
    // selects item 3.
    if (_button)
        _button->setSelectedIndex(truncatedValue(getProcessor()->getParameterAtIndex(getParameterIndex())));
}

void KTAudioUnitIndexParameterCtrl::handleAction(KTAction* action)
{
    if (!action || !isNamed(action->getName(), "KTAudioUnitIndexParameterCtrlAction")) {
        KTGenericAudioParameterCtrl::handleAction(action);
        return;
    }
    // The reverse of updateControls: the selected index is sent unchanged as the parameter's
    // value, with no minimum to add.
    if (getEditor())
        getEditor()->setProcessorParameterAtIndex(_button ? float(_button->getSelectedIndex()) : 0.0f, getParameterIndex(), 0);
    updateControls();
}
