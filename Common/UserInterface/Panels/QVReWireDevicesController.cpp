// The ReWire devices panel: the channel table and the ReWire input tracks
// it keeps in step with the current arrangement's mixer.
#include "Common/UserInterface/Panels/QVReWireDevicesController.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Mixer/KTReWireAudioProcessor.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Views/KTBoxView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Shows the channels of one ReWire device as table rows and translates a click on a check box into
// a device channel switched on or off plus a mixer track added or removed. The table stores no
// state of its own: it asks this controller for its values, which come from the selected device.
// toggleChannel carries changes from the table to device and mixer, while takeCurrentArrangement
// goes the other way and sets the device channels from the mixer's tracks when the current
// arrangement changes. Both end in reloadTable, which makes the result visible.
KT_IMPLEMENT_CLASS(QVReWireDevicesController, KTWindowController)

namespace {
// Holds the reference the panel is made with. releaseObjects clears it, so that a later request
// makes a new panel instead of returning a dead pointer.
QVReWireDevicesController* sharedPanel = nullptr;

KTString* localizedReWireText(const char* text) { return KTLocale::getUserLocalizedCString(text, "ReWire"); }
// Registration and handleNotification both take the name from here, so the two cannot drift apart.
KTString* arrangementChanged() { return KTSTR("QVCurrentArrangmentChangedNotification"); }

// ReWire input tracks are mixer tracks of type 3.
constexpr int kReWireTrackType = 3;

// The cast gives null when there is no application or it is of another class, so callers must be
// ready for a null arrangement.
QVArrangement* currentArrangement()
{
    auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication());
    return application ? application->getCurrentArrangement() : nullptr;
}
} // namespace

QVReWireDevicesController* QVReWireDevicesController::getReWireDevicesPanel()
{
    if (!sharedPanel)
        sharedPanel = KTNewObject<QVReWireDevicesController>();
    return sharedPanel;
}

void QVReWireDevicesController::initObject()
{
    KTWindowController::initObject();
    // Registered here and not in makeWindow, so the panel follows arrangement changes before its
    // window is made. The notification handling must therefore work without any controls.
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, arrangementChanged(), nullptr);
}

void QVReWireDevicesController::releaseObjects()
{
    // Comes first so that no notification reaches the panel while its members are being released.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    // The table and the check box refer back to this panel. These links are cut while the panel
    // still holds the table and the column, as either may be kept alive elsewhere for longer.
    if (_tableView)
        _tableView->setTableViewDataSource(nullptr);
    if (KTControl* checkBox = _activeColumn ? _activeColumn->getDataPrototype() : nullptr)
        checkBox->setResponder(nullptr);
    KTReleaseAndClear(_selectedDevice);
    KTReleaseAndClear(_devicePopUp);
    KTReleaseAndClear(_titleColumn);
    KTReleaseAndClear(_activeColumn);
    KTReleaseAndClear(_tableView);
    KTReleaseAndClear(_scrollView);
    KTReleaseAndClear(_boxView);
    KTReleaseAndClear(_startButton);
    KTReleaseAndClear(_arrangement);
    // Another instance of the class must not clear the shared pointer when it goes.
    if (sharedPanel == this)
        sharedPanel = nullptr;
    KTWindowController::releaseObjects();
}

void QVReWireDevicesController::makeWindow()
{
    KTList* devices = KTReWireAudioProcessor::getAllReWireAudioProcessors();
    KTWindow* window = makeWindowWithStyle(39);
    window->setContentSize(KTMakeSize(300, 200));
    window->setMinContentSize(KTMakeSize(300, 200));
    window->setTitle(localizedReWireText("ReWire Devices"));

    _boxView = KTNewObject<KTBoxView>();
    _boxView->setFrame(KTMakeRect(12, 24, 276, 164));
    _boxView->setBorderStyle(3);
    _boxView->setAutoresizingMask(18);
    window->addView(_boxView);

    _startButton = KTNewObject<KTButton>();
    _startButton->setFrame(KTMakeRect(156, 12, 120, 20));
    _startButton->setTitle(localizedReWireText("Start Application"));
    _startButton->setBorderStyle(5);
    _startButton->setActionName(KTSTR("QVLaunchPanelApplication"));
    _startButton->setResponder(this);
    _startButton->setAutoresizingMask(1);
    window->addView(_startButton);

    _devicePopUp = KTNewObject<KTPopUpButton>();
    _devicePopUp->setFrame(KTMakeRect(24, 12, 120, 20));
    _devicePopUp->setActionName(KTSTR("QVSelectedReWireDeviceChanged"));
    _devicePopUp->setResponder(this);
    // The items are added in the order of the device list, because selectDeviceAtPopUpIndex uses
    // the item's position as an index into that list.
    for (int i = 0; devices && i < devices->getCount(); ++i)
        _devicePopUp->addItemWithTitle(static_cast<KTReWireAudioProcessor*>(devices->getObjectAtIndex(i))->getTitle());
    if (_devicePopUp->getItemCount() > 0)
        _devicePopUp->setIntValue(0);
    window->addView(_devicePopUp);

    const _KTRect tableFrame = KTMakeRect(24, 46, 252, 130);
    _tableView = KTNewObject<KTTableView>();
    _tableView->setFrame(tableFrame);
    _tableView->setDrawsHorizontalGrid(false);
    _tableView->setTableViewDataSource(this);
    const float rowHeight = _tableView->getRowHeight();
    _activeColumn = KTNewObject<KTTableColumn>();
    _activeColumn->setTitle(KTSTR("X"));
    // One switch button serves as the prototype for the whole column. Its action arrives at
    // handleAction without a row, so toggleChannel asks the table which row was selected. The
    // local reference ends with this method; releaseObjects reaches the button through the column.
    KTRef<KTSwitchButton> checkBox = KTRef<KTSwitchButton>::adopt(KTNewObject<KTSwitchButton>());
    checkBox->setIntValue(1);
    checkBox->setTitle(KTString::getEmptyString());
    checkBox->setActionName(KTSTR("QVToggleReWireDeviceChannelActive"));
    checkBox->setResponder(this);
    _activeColumn->setDataPrototype(checkBox.get());
    // The check box column is as wide as a row is high, which makes its cells square, and the
    // title column takes the rest. A row height of 16 would leave 252 - 16 = 236 for the titles.
    _activeColumn->setWidth(rowHeight);
    _activeColumn->setMaxWidth(rowHeight);
    _activeColumn->setDataPrototypeTracksMouseDown(true);
    _tableView->addTableColumn(_activeColumn);
    _titleColumn = KTNewObject<KTTableColumn>();
    _titleColumn->setTitle(localizedReWireText("Title"));
    _titleColumn->setWidth(tableFrame.width - rowHeight);
    _tableView->addTableColumn(_titleColumn);

    _scrollView = KTNewObject<KTScrollView>();
    _scrollView->setFrame(tableFrame);
    _scrollView->setHasVerticalScroller(true);
    _scrollView->setBordered(true);
    _scrollView->setBorderStyle(2);
    _scrollView->setKeepsSpaceForWindowResizeButton(false);
    _scrollView->setDocumentView(_tableView);
    _scrollView->setAutoresizingMask(18);
    window->getRootView()->addSubview(_scrollView);

    // The panel may have been created after the last change of arrangement and so have had no
    // notification of it; the arrangement is fetched here for that case.
    KTAssign(_arrangement, currentArrangement());
    // Has to follow the creation of the pop-up and the table, since it reads the one and reloads
    // the other.
    selectDeviceAtPopUpIndex();
}

void QVReWireDevicesController::orderWindowFront()
{
    if (!getWindow())
        makeWindow();
    KTWindowController::orderWindowFront();
}

// The base class is deliberately not called, so window, controls and selected device remain for
// the next orderWindowFront, which makes a window only when there is none.
void QVReWireDevicesController::windowDidClose() {}

void QVReWireDevicesController::reloadTable()
{
    // An arrangement change can arrive before makeWindow, when there is no table yet.
    if (!_tableView)
        return;
    // The row count is handed to the table before the reload, as another device may have a
    // different number of channels.
    _tableView->setNumberOfRows(getTableViewRowCount(_tableView));
    _tableView->reload();
}

void QVReWireDevicesController::selectDeviceAtPopUpIndex()
{
    // The old device is dropped first, so an empty pop-up or an index beyond the list leaves no
    // device selected and the table without rows.
    KTReleaseAndClear(_selectedDevice);
    KTList* devices = KTReWireAudioProcessor::getAllReWireAudioProcessors();
    const int index = _devicePopUp && _devicePopUp->getItemCount() > 0 ? _devicePopUp->getIntValue() : -1;
    if (devices && index >= 0 && index < devices->getCount())
        KTAssign(_selectedDevice, static_cast<KTReWireAudioProcessor*>(devices->getObjectAtIndex(index)));
    reloadTable();
}

void QVReWireDevicesController::handleAction(KTAction* action)
{
    KTString* name = action->getName();
    if (name && name->isEqualToCString("QVLaunchPanelApplication")) {
        if (_selectedDevice)
            _selectedDevice->launchPanelApplication();
    } else if (name && name->isEqualToCString("QVToggleReWireDeviceChannelActive")) {
        toggleChannel();
    } else if (name && name->isEqualToCString("QVSelectedReWireDeviceChanged")) {
        selectDeviceAtPopUpIndex();
    } else {
        KTViewController::handleAction(action);
    }
}

// Switches the channel of the clicked row to its opposite state and adds or removes the matching
// mixer track. Nothing happens without a device or for a row outside its channels.
void QVReWireDevicesController::toggleChannel()
{
    int channel = _tableView ? _tableView->getLastSelectedRow() : -1;
    if (!_selectedDevice || channel < 0 || channel >= _selectedDevice->getChannelCount())
        return;
    // Both states are read before anything changes, because the steps below still need to know
    // what the channel was.
    const bool active = _selectedDevice->isChannelWithIndexActivated(channel);
    const bool stereo = _selectedDevice->isChannelWithIndexPartOfStereoChannel(channel);
    if (!active && !_selectedDevice->isPanelApplicationRunning())
        _selectedDevice->launchPanelApplication();
    // Checked before any channel is switched, so that without a mixer no box becomes checked for a
    // track that was never added.
    KTAudioMixer* mixer = _arrangement ? _arrangement->getMixer() : nullptr;
    if (!mixer)
        return;
    _selectedDevice->setChannelWithIndexActive(channel, !active);
    if (stereo) {
        // Stereo pairs start at even channels: 0 and 1, 2 and 3. Clicking channel 3 gives partner
        // 2, clicking 2 gives partner 3, and in both cases channel becomes 2, the number under
        // which the pair's single track is stored and later found.
        const int partner = channel % 2 ? channel - 1 : channel + 1;
        _selectedDevice->setChannelWithIndexActive(partner, !active);
        channel -= channel % 2;
    }
    KTString* identifier = _selectedDevice->getTitle();
    if (!active) {
        KTRef<KTAudioMixerTrack> track = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
        track->initWithReWireDeviceIdentifierAndChannel(identifier, channel);
        if (stereo) {
            // Channels count from 0 in the code and from 1 in titles, so the pair starting at
            // channel 2 is titled with "3+4" after the device's name.
            track->setTitle(KTString::createWithFormat("%@ %i+%i", identifier, channel + 1, channel + 2));
            // takeCurrentArrangement reads this format back: 2 tells it to switch on the following
            // channel as well.
            track->setChannelFormat(2);
        } else {
            track->setTitle(KTString::createWithFormat("%@ %i", identifier, channel + 1));
            track->setChannelFormat(1);
        }
        mixer->addTrack(track.get());
    } else {
        // Only this device's track: another device may use the same channel.
        KTList* tracks = mixer->getTracks();
        for (int i = 0; tracks && i < tracks->getCount(); ++i) {
            auto* track = static_cast<KTAudioMixerTrack*>(tracks->getObjectAtIndex(i));
            if (track->getType() == kReWireTrackType && track->getReWireDeviceChannel() == channel && track->getReWireDeviceIdentifier()
                && track->getReWireDeviceIdentifier()->isEqualTo(identifier)) {
                mixer->removeTrack(track);
                // At most one track goes per click, and the loop does not go on with a list that
                // the removal may have changed.
                break;
            }
        }
    }
    // Reads all rows again, so the partner's check box changes along with the clicked one.
    reloadTable();
}

void QVReWireDevicesController::takeCurrentArrangement()
{
    KTAssign(_arrangement, currentArrangement());
    KTList* devices = KTReWireAudioProcessor::getAllReWireAudioProcessors();
    // The active flags belong to the devices, not to the arrangement. Without this reset, channels
    // of the previous arrangement would stay checked. It covers each listed device, not just the
    // selected one, and is all that happens when there is no arrangement.
    for (int i = 0; devices && i < devices->getCount(); ++i)
        static_cast<KTReWireAudioProcessor*>(devices->getObjectAtIndex(i))->setAllChannelActive(false);
    KTAudioMixer* mixer = _arrangement ? _arrangement->getMixer() : nullptr;
    KTList* tracks = mixer ? mixer->getTracks() : nullptr;
    for (int i = 0; tracks && i < tracks->getCount(); ++i) {
        auto* track = static_cast<KTAudioMixerTrack*>(tracks->getObjectAtIndex(i));
        if (track->getType() != kReWireTrackType)
            continue;
        KTReWireAudioProcessor* device = KTReWireAudioProcessor::getReWireAudioProcessorWithIdentifier(track->getReWireDeviceIdentifier());
        // A track whose device is not found stays in the mixer untouched; it just has no channel
        // to switch on.
        if (!device)
            continue;
        device->setChannelWithIndexActive(track->getReWireDeviceChannel(), true);
        // A stereo track stores only its first channel: one at channel 4 switches on 4 and 5.
        if (track->getChannelFormat() == 2)
            device->setChannelWithIndexActive(track->getReWireDeviceChannel() + 1, true);
    }
    reloadTable();
}

void QVReWireDevicesController::handleNotification(KTNotification* notification)
{
    if (notification->getName()->isEqualTo(arrangementChanged()))
        takeCurrentArrangement();
    else
        KTWindowController::handleNotification(notification);
}

int QVReWireDevicesController::getTableViewRowCount(KTTableView*) { return _selectedDevice ? _selectedDevice->getChannelCount() : 0; }

// The row number is the channel index. Cells without a value get an empty string instead of null.
KTObject* QVReWireDevicesController::getValueForTableViewRow(KTTableView*, int row, KTTableColumn* column)
{
    if (!_selectedDevice)
        return KTString::getEmptyString();
    if (column == _titleColumn) {
        KTString* name = _selectedDevice->getChannelNameAtIndex(row);
        return name ? name : KTString::getEmptyString();
    }
    if (column == _activeColumn)
        return KTNumber::createWithBoolValue(_selectedDevice->isChannelWithIndexActivated(row));
    return KTString::getEmptyString();
}

// The value is dropped here. The change takes effect through toggleChannel, and the table then
// reads the new state back through getValueForTableViewRow.
void QVReWireDevicesController::setValueForTableViewRow(KTTableView*, KTObject*, int, KTTableColumn*) {}
