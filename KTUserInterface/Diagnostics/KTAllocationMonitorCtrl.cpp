/*
 * Lays out a window of controls around a scrolling allocation view and turns the controls' actions
 * into calls on that view. makeWindow gives each active control an action name such as "-11004"
 * and this controller as its responder; handleAction compares the name and acts. Controls that are
 * read again later stay in members that own a reference, while the others are left to the window.
 * The snapshot pop-up's index doubles as the view's shot index, so the two have to change
 * together.
 */
#include "KTUserInterface/Diagnostics/KTAllocationMonitorCtrl.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Diagnostics/KTAllocationMonitorView.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTBoxView.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

KT_IMPLEMENT_CLASS(KTAllocationMonitorCtrl, KTWindowController)

void KTAllocationMonitorCtrl::releaseControls()
{
    // Clearing matters as much as releasing: handleAction tests _monitorView and _textField for
    // null before using them.
    KTReleaseAndClear(_sortPopUp);
    KTReleaseAndClear(_snapshotPopUp);
    KTReleaseAndClear(_monitorView);
    KTReleaseAndClear(_showTotalSwitch);
    KTReleaseAndClear(_showBytesSwitch);
    KTReleaseAndClear(_differenceSwitch);
    KTReleaseAndClear(_textField);
}

void KTAllocationMonitorCtrl::releaseObjects()
{
    releaseControls();
    KTWindowController::releaseObjects();
}

//==============================================================================
// The window

namespace {
// Places a control made by the caller and lets it talk to the controller.
template <class T>
T* place(KTWindow* window, T* control, _KTRect frame, int mask, KTResponder* responder, const char* action)
{
    // The reference count is left to the caller, who either keeps the returned control in a member
    // or passes it to releaseOwned.
    control->setFrame(frame);
    control->setAutoresizingMask(mask);
    // Labels pass a null action and so get neither a name nor a responder.
    if (action) {
        control->setActionName(KTString::createStaticWithConstCString(action));
        control->setResponder(responder);
    }
    window->addView(control);
    return control;
}

KTButton* makeButton(const char* title, const char* toolTip)
{
    KTButton* button = KTNewObject<KTButton>();
    button->setTitle(KTString::createStaticWithConstCString(title));
    if (toolTip)
        button->setToolTip(KTString::createStaticWithConstCString(toolTip));
    return button;
}

KTSwitchButton* makeSwitch(const char* title)
{
    KTSwitchButton* button = KTNewObject<KTSwitchButton>();
    button->setTitle(KTString::createStaticWithConstCString(title));
    return button;
}

KTLabel* makeLabel(const char* title)
{
    KTLabel* label = KTNewObject<KTLabel>();
    label->setTitle(KTString::createStaticWithConstCString(title));
    return label;
}

// Gives up the reference from KTNewObject once the window has the control, for controls no member
// needs.
void releaseOwned(KTObject* object) { object->release(); }
} // namespace

void KTAllocationMonitorCtrl::makeWindow()
{
    // Lets the window be made again without leaking the controls of the previous one.
    releaseControls();
    KTWindow* window = makeWindowWithStyle(KTClosableWindowMask);
    window->setTitle(KTSTR("Object Allocation"));
    window->setContentSize(KTMakeSize(600, 275));

    releaseOwned(place(window, makeButton("Mem", "Check"), KTMakeRect(508, 12, 40, 20), 33, this, "-11008"));
    releaseOwned(place(window, makeButton("XML", "XML"), KTMakeRect(548, 12, 40, 20), 33, this, "-11009"));
    releaseOwned(place(window, makeLabel("Snapshot:"), KTMakeRect(2, 15, 80, 21), 36, nullptr, nullptr));

    _snapshotPopUp = place(window, KTNewObject<KTPopUpButton>(), KTMakeRect(90, 12, 80, 21), 36, this, "-11005");
    // Titles count from 1 and indexes from 0: shot "1" is index 0.
    _snapshotPopUp->addItemWithTitle(KTSTR("1"));
    _snapshotPopUp->setSelectedIndex(0);

    releaseOwned(place(window, makeButton("New", "Tool Tip"), KTMakeRect(180, 12, 70, 21), 36, this, "-11006"));

    _textField = place(window, KTNewObject<KTTextField>(), KTMakeRect(380, 12, 110, 21), 34, this, "-11999");
    KTByteFormatter* formatter = KTNewObject<KTByteFormatter>();
    _textField->setFormatter(formatter);
    formatter->release();

    _differenceSwitch = place(window, makeSwitch("Difference to previous shot"), KTMakeRect(280, 12, 100, 21), 36, this, "-11007");
    _differenceSwitch->setIntValue(0);
    // Index 0 is selected at first and has no earlier shot to compare with. handleAction enables
    // the switch for higher indexes.
    _differenceSwitch->setEnabled(false);

    releaseOwned(place(window, makeLabel("Sort By:"), KTMakeRect(2, 42, 60, 21), 36, nullptr, nullptr));

    KTBoxView* box = KTNewObject<KTBoxView>();
    // The box reaches 2 units past the scroll view on each side: x from -2 to 602 against 0 to
    // 600, y from 73 to 277 against 75 to 275. It is added first, and the scroll view below covers
    // its middle. Change both frames together.
    box->setFrame(KTMakeRect(-2, 73, 604, 204));
    box->setAutoresizingMask(18);
    box->setBorderStyle(3);
    window->addView(box);
    box->release();

    _sortPopUp = place(window, KTNewObject<KTPopUpButton>(), KTMakeRect(70, 39, 100, 21), 36, this, "-11000");
    // The position in this list is what setSortBy receives, so "Bytes" arrives as 2. Reordering or
    // inserting titles changes the meaning of the number for the monitor view.
    _sortPopUp->setItemTitles(KTList::createWithObjects(KTSTR("Current"), KTSTR("Total"), KTSTR("Bytes"), KTSTR("Name"), nullptr));
    _sortPopUp->setSelectedIndex(0);

    _showTotalSwitch = place(window, makeSwitch("Show Total"), KTMakeRect(180, 39, 100, 21), 36, this, "-11001");
    _showTotalSwitch->setIntValue(0);
    _showBytesSwitch = place(window, makeSwitch("Show Bytes"), KTMakeRect(280, 39, 100, 21), 36, this, "-11002");
    _showBytesSwitch->setIntValue(0);
    // No member is needed, because the handler takes the switch's state from the action's sender
    // value.
    releaseOwned(place(window, makeSwitch("Live Update"), KTMakeRect(380, 39, 100, 21), 36, this, "-11003"));
    releaseOwned(place(window, makeButton("Update", "Update"), KTMakeRect(508, 39, 80, 21), 33, this, "-11004"));

    KTScrollView* scroll = KTNewObject<KTScrollView>();
    scroll->setFrame(KTMakeRect(0, 75, 600, 200));
    scroll->setAutoresizingMask(18);
    scroll->setHasHorizontalScroller(true);
    scroll->setHasVerticalScroller(true);
    scroll->getClipView()->setBackgroundColor(KTColor::createWithRGBValues(0.6f, 0.6f, 0.6f));
    // Assigned after all the other members, so a non-null _monitorView tells handleAction that the
    // pop-ups and switches exist too. The member keeps the creation reference until
    // releaseControls.
    _monitorView = KTNewObject<KTAllocationMonitorView>();
    _monitorView->setFrame(KTMakeRect(0, 75, 600, 200));
    scroll->setDocumentView(_monitorView);
    window->addView(scroll);
    scroll->release();
}

_KTSize KTAllocationMonitorCtrl::windowWillSizeContentTo(_KTSize size)
{
    // Each side is raised on its own: 500 x 300 becomes 600 x 300, and 700 x 80 becomes 700 x 100.
    // The minimum width is the one makeWindow lays the controls out for.
    if (size.width < 600)
        size.width = 600;
    if (size.height < 100)
        size.height = 100;
    return size;
}

//==============================================================================
// Actions

// Shows what an XML property-list file holds, for developers who inspect
// preferences and definitions by hand.
static void logXMLFile()
{
    KTApplication* application = KTApplication::getApplication();
    if (!application)
        return;
    KTList* paths = application->runOpenPanel(nullptr, KTList::createWithObjects(KTSTR("xml"), nullptr), false, false);
    // No list and an empty list both count as nothing chosen, and nothing is logged.
    if (!paths || paths->getCount() == 0)
        return;
    KTData* data = KTData::createWithContentsOfFile(static_cast<KTFilePath*>(paths->getLastObject()));
    // A file that gives no data skips the parsing, and without a dictionary an empty string is
    // logged.
    KTDictionary* dictionary = data ? KTDictionary::createWithXMLData(data) : nullptr;
    // The text goes through "%s" so that percent signs in the file are not taken as format
    // directives.
    KTLog("%s", dictionary ? dictionary->getObjectDescription()->getCString() : "");
}

void KTAllocationMonitorCtrl::handleAction(KTAction* action)
{
    KTString* name = action->getName();
    // These eight actions use the monitor view or its companion controls, which are null before
    // makeWindow and after releaseControls. The remaining names work without them and pass
    // through.
    if (!_monitorView && (isNamed(name, "-11000") || isNamed(name, "-11001") || isNamed(name, "-11002") || isNamed(name, "-11003")
                             || isNamed(name, "-11004") || isNamed(name, "-11005") || isNamed(name, "-11006") || isNamed(name, "-11007")))
        return;
    if (isNamed(name, "-11000")) {
        _monitorView->setSortBy(_sortPopUp->getSelectedIndex());
    } else if (isNamed(name, "-11001")) {
        _monitorView->setShowsTotal(_showTotalSwitch->getIntValue() != 0);
    } else if (isNamed(name, "-11002")) {
        const bool bytes = _showBytesSwitch->getIntValue() != 0;
        _monitorView->setShowsBytes(bytes);
        // Show Total can't be operated while bytes are shown. Its value is left alone, so it is
        // still there when the switch is enabled again.
        _showTotalSwitch->setEnabled(!bytes);
    } else if (isNamed(name, "-11003")) {
        _monitorView->setUpdatesAutomatically(action->getSenderValue() != 0);
    } else if (isNamed(name, "-11004")) {
        _monitorView->update();
    } else if (isNamed(name, "-11005")) {
        const int index = _snapshotPopUp->getSelectedIndex();
        // The first shot has no predecessor, so a difference is offered only from index 1 on.
        _differenceSwitch->setEnabled(index != 0);
        _monitorView->setSelectedShotIndex(index);
    } else if (isNamed(name, "-11006")) {
        // The count is taken before the new item is added, so n is the new item's index and n + 1
        // its title. With just "1" in the list, n is 1 and "2" is added at index 1.
        const int n = _snapshotPopUp->getItemCount();
        // The shot has to exist before its index is selected in the view below.
        _monitorView->makeNewSnapshot();
        _snapshotPopUp->addItemWithTitle(KTString::createWithFormat("%i", n + 1));
        _snapshotPopUp->setSelectedIndex(n);
        _monitorView->setSelectedShotIndex(n);
        // The pop-up starts with one item, so n is at least 1 and an earlier shot exists.
        _differenceSwitch->setEnabled(true);
    } else if (isNamed(name, "-11007")) {
        _monitorView->setShowsDifference(action->getSenderValue() != 0);
    } else if (isNamed(name, "-11008")) {
        KTFindMemoryAccessFailures();
    } else if (isNamed(name, "-11009")) {
        logXMLFile();
    } else if (isNamed(name, "-11999")) {
        // The test at the top doesn't cover this action, so the field is checked here.
        KTString* title = _textField ? _textField->getTitle() : nullptr;
        KTLog("Received action from %s", title ? title->getCString() : "");
    } else if (isNamed(name, "-11998")) {
        // Only a menu item as sender has a check mark to flip; from other senders the action does
        // nothing.
        if (KTMenuItem* item = action->getSendingMenuItem())
            item->setChecked(!item->isChecked());
    } else {
        // Names not handled here go to the base class, so inherited actions keep working.
        KTWindowController::handleAction(action);
    }
}
