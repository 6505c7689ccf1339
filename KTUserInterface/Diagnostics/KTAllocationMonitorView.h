// KTAllocationMonitorView: the list of the allocation monitor. For every
// registered class a row with the class name, bars for its live (and, on
// request, total or byte) counts and the numbers as text, taken from the
// counters the class descriptions keep while allocation statistics are on.
// Snapshots freeze the counters; a snapshot can be shown as its difference to
// the one before it, so that classes whose instance counts grow stand out.
//
//     monitor->update();            // refreshes the newest snapshot
//     monitor->makeNewSnapshot();   // the next update fills a new one
//
// Threads: main thread only; the counters are read without a lock.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

#include <cstdint>

class KTByteFormatter;
class KTClassDescription;
class KTList;
class KTStorage;

// One row of a snapshot, stored by value. The byte counts are wide so that a
// process beyond 2 GB still sorts and draws its numbers.
struct KTAllocationSnapshotEntry {
    KTClassDescription* classDescription;
    int32_t current;
    int32_t total;
    int64_t instanceBytes;
    int64_t totalBytes;
};

enum : int {
    KTAllocationSortByCurrent = 0,
    KTAllocationSortByTotal = 1,
    KTAllocationSortByBytes = 2,
    KTAllocationSortByName = 3,
};

class KTAllocationMonitorView : public KTView {
    KT_DECLARE_CLASS(KTAllocationMonitorView)
public:
    static constexpr float kRowHeight = 12;
    static constexpr float kFirstRowTop = 13;
    static constexpr float kBarsLeft = 250;

    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // Settings: the first three are shared by every monitor view

    void setSortBy(int key);
    static int getSortBy();
    void setShowsTotal(bool flag);
    static bool showsTotal();
    void setShowsBytes(bool flag);
    static bool showsBytes();
    // Live updating is gone: logs that it is not supported and stores the flag.
    void setUpdatesAutomatically(bool flag);
    static bool updatesAutomatically();
    void setShowsDifference(bool flag);
    bool showsDifference() const { return _showsDifference; }
    void setSelectedShotIndex(int index);
    int getSelectedShotIndex() const { return _selectedShotIndex; }

    //==============================================================================
    // Snapshots

    void makeNewSnapshot();
    // Fills storage (a new autoreleased one for nil) with one entry per
    // registered class, in registry order, and answers it.
    KTStorage* recordSnapshots(KTStorage* storage);
    // Records into the newest snapshot (older ones stay frozen) and sizes the
    // view to hold every row.
    void update();
    KTList* getSnapshots() const { return _snapshots; }
    // The rows drawRect shows, sorted: autoreleased, entries by value.
    KTStorage* getRowsToShow();
    void handleNotification(KTNotification* notification) override;

    //==============================================================================
    // Pointer and drawing

    bool respondsToMouseEvents() override;
    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override;
    void mouseUp(_KTPoint point, int keyFlags) override;
    void mouseMoved(_KTPoint point, _KTPoint lastPoint, int keyFlags) override;
    KTClassDescription* classDescriptionAtPoint(_KTPoint point);
    KTClassDescription* getSelectedClass() const { return _selectedClass; }
    void drawRect(_KTRect rect) override;

private:
    void selectClassAtPoint(_KTPoint point);

    KTList* _snapshots = nullptr;
    int _selectedShotIndex = 0;
    bool _showsDifference = false;
    KTClassDescription* _selectedClass = nullptr;
    // The classes drawn in the last pass, in row order, not retained.
    KTList* _drawnClasses = nullptr;
    int _firstDrawnRow = 0;
};

// The row order of the current sort key: current, total and total bytes
// descending, names ascending.
int KTCompareClassDescriptionsForAllocationMonitorView(void* a, void* b, void* context);

KTObject* _KTNew_KTAllocationMonitorView();
