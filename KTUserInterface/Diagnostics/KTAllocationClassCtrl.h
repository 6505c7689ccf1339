// KTAllocationClassCtrl: the small window the allocation monitor opens for a
// class double-clicked in its list, titled with the class name, with an
// outline of the columns "Address" and "Retains". Instances are not tracked
// one by one, so the outline stays empty. The window owns its controller:
// closing it lets the controller go.
//
//     KTAllocationClassCtrl* controller = KTNewObject<KTAllocationClassCtrl>();   // released when its window closes
//     controller->setShownClassDescription(description);
//     controller->orderWindowFront();
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Tables/KTOutlineView.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTClassDescription;

class KTAllocationClassCtrl : public KTWindowController, public KTOutlineViewDataSource {
    KT_DECLARE_CLASS(KTAllocationClassCtrl)
public:
    // 400 x 200, titled with the class name, the outline filling it.
    void makeWindow() override;
    // The controller lets go of its window and of itself.
    void windowDidClose() override;

    // Not retained: class descriptions live as long as the process.
    void setShownClassDescription(KTClassDescription* description) { _classDescription = description; }
    KTClassDescription* getShownClassDescription() const { return _classDescription; }
    KTOutlineView* getOutlineView() const { return _outlineView; }

    // No items, no values.
    KTList* getSubitemsForOutlineViewItem(KTOutlineView* outlineView, KTObject* item) override;
    KTObject* getValueForOutlineViewItem(KTOutlineView* outlineView, KTObject* item, KTTableColumn* column) override;

private:
    KTClassDescription* _classDescription = nullptr;
    // Not retained: the window's view tree holds it.
    KTOutlineView* _outlineView = nullptr;
    bool _isClosed = false;
};

KTObject* _KTNew_KTAllocationClassCtrl();
