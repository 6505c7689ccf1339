// QVReWireDevicesController: the floating panel of the ReWire devices found
// on the system. It lists the channels of the device chosen in its pop-up
// with a check box each; checking one adds a ReWire input track for that
// channel (or its stereo pair) to the current arrangement's mixer and
// unchecking removes it again. The check boxes always show the ReWire
// tracks of the current arrangement.
//
//     QVReWireDevicesController::getReWireDevicesPanel()->orderWindowFront();
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Tables/KTTableView.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTBoxView;
class KTButton;
class KTPopUpButton;
class KTReWireAudioProcessor;
class KTScrollView;
class KTTableColumn;
class QVArrangement;

class QVReWireDevicesController : public KTWindowController, public KTTableViewDataSource {
    KT_DECLARE_CLASS(QVReWireDevicesController)
public:
    // Observes the current arrangement from here on.
    void initObject() override;
    void releaseObjects() override;

    // The one panel of the process, created on first use and kept.
    static QVReWireDevicesController* getReWireDevicesPanel();

    void makeWindow() override;
    void orderWindowFront() override;
    // The panel keeps its window when it is closed.
    void windowDidClose() override;
    void handleAction(KTAction* action) override;
    void handleNotification(KTNotification* notification) override;

    // One row per channel of the selected device.
    int getTableViewRowCount(KTTableView* table) override;
    KTObject* getValueForTableViewRow(KTTableView* table, int row, KTTableColumn* column) override;
    // The check box sends its action instead.
    void setValueForTableViewRow(KTTableView* table, KTObject* value, int row, KTTableColumn* column) override;

    KTReWireAudioProcessor* getSelectedDevice() const { return _selectedDevice; }
    KTPopUpButton* getDevicePopUp() const { return _devicePopUp; }
    KTTableView* getTableView() const { return _tableView; }
    KTTableColumn* getActiveColumn() const { return _activeColumn; }
    KTTableColumn* getTitleColumn() const { return _titleColumn; }
    QVArrangement* getArrangement() const { return _arrangement; }

private:
    void toggleChannel();
    void selectDeviceAtPopUpIndex();
    void takeCurrentArrangement();
    void reloadTable();

    KTReWireAudioProcessor* _selectedDevice = nullptr;
    KTPopUpButton* _devicePopUp = nullptr;
    KTTableColumn* _titleColumn = nullptr;
    KTTableColumn* _activeColumn = nullptr;
    KTTableView* _tableView = nullptr;
    KTScrollView* _scrollView = nullptr;
    KTBoxView* _boxView = nullptr;
    KTButton* _startButton = nullptr;
    QVArrangement* _arrangement = nullptr;
};

KTObject* _KTNew_QVReWireDevicesController();
