/*
 * Records how many instances and bytes each registered class holds and draws them as a sorted
 * table with bars. The counters go from the class descriptions through recordSnapshots into the
 * newest snapshot when update runs; drawRect then asks getRowsToShow for a sorted copy of the
 * selected snapshot, less the one before it in difference mode. Drawing also leaves behind which
 * classes it drew and where they start, and the mouse methods turn a point into a class from that.
 * Sort key and display flags are shared by the views, while the selected snapshot, class and
 * difference flag belong to one view.
 */
#include "KTUserInterface/Diagnostics/KTAllocationMonitorView.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Diagnostics/KTAllocationClassCtrl.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTFont.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_map>

KT_IMPLEMENT_CLASS(KTAllocationMonitorView, KTView)

using Entry = KTAllocationSnapshotEntry;

// A setter changes these for every view, but marks only the view it was called on for redrawing;
// another open view shows the change at its next drawing.
static int gSortBy = KTAllocationSortByCurrent;
static bool gShowsTotal = false;
static bool gShowsBytes = false;
static bool gUpdatesAutomatically = false;
// Made by the first drawRect that has a graphics context and then kept; valueText relies on it
// being there.
static KTByteFormatter* gByteFormatter = nullptr;

// Elements are whole entries inside the storage, not pointers, so an entry built on the stack can
// be added and a recorded snapshot keeps its numbers while the counters move on. The caller owns
// the returned reference.
static KTStorage* newSnapshotStorage()
{
    KTStorage* storage = KTNewObject<KTStorage>();
    storage->setStoresElementsByReference(false);
    storage->setElementSize(int(sizeof(Entry)));
    return storage;
}

void KTAllocationMonitorView::initObject()
{
    KTView::initObject();
    _snapshots = KTNewObject<KTList>();
    // One empty snapshot is there from the start: it matches the initial index 0 and gives update
    // a last object to record into.
    KTStorage* first = newSnapshotStorage();
    _snapshots->addObject(first);
    first->release();
    _drawnClasses = KTNewObject<KTList>();
    _drawnClasses->disableRetainCounting();
}

void KTAllocationMonitorView::releaseObjects()
{
    KTReleaseAndClear(_snapshots);
    KTReleaseAndClear(_drawnClasses);
    // The selection is a borrowed pointer, so it is cleared and not released.
    _selectedClass = nullptr;
    KTView::releaseObjects();
}

//==============================================================================
// Settings

void KTAllocationMonitorView::setSortBy(int key)
{
    gSortBy = key;
    setNeedsDisplay();
}

int KTAllocationMonitorView::getSortBy() { return gSortBy; }

void KTAllocationMonitorView::setShowsTotal(bool flag)
{
    gShowsTotal = flag;
    setNeedsDisplay();
}

bool KTAllocationMonitorView::showsTotal() { return gShowsTotal; }

void KTAllocationMonitorView::setShowsBytes(bool flag)
{
    gShowsBytes = flag;
    setNeedsDisplay();
}

bool KTAllocationMonitorView::showsBytes() { return gShowsBytes; }

void KTAllocationMonitorView::setUpdatesAutomatically(bool flag)
{
    KTLog("KTAllocationMonitorView::setUpdatesAutomatically(YES) is not supported anymore.");
    gUpdatesAutomatically = flag;
}

bool KTAllocationMonitorView::updatesAutomatically() { return gUpdatesAutomatically; }

void KTAllocationMonitorView::handleNotification(KTNotification* notification)
{
    if (gUpdatesAutomatically)
        update();
}

void KTAllocationMonitorView::setShowsDifference(bool flag)
{
    _showsDifference = flag;
    setNeedsDisplay();
}

void KTAllocationMonitorView::setSelectedShotIndex(int index)
{
    // The index is not checked here; getRowsToShow answers an empty table for one outside the
    // list.
    _selectedShotIndex = index;
    setNeedsDisplay();
}

//==============================================================================
// Snapshots

void KTAllocationMonitorView::makeNewSnapshot()
{
    // The new snapshot stays empty until update fills it, and the selected index does not move.
    // From now on update records into this one, which is what freezes the snapshot before it.
    KTStorage* snapshot = newSnapshotStorage();
    _snapshots->addObject(snapshot);
    snapshot->release();
    setNeedsDisplay();
}

KTStorage* KTAllocationMonitorView::recordSnapshots(KTStorage* storage)
{
    if (!storage) {
        storage = newSnapshotStorage();
        storage->autorelease();
    }
    KTList* classes = KTClassDescription::getRegisteredClassDescriptions();
    const int count = classes ? classes->getCount() : 0;
    // Emptied first, so that recording again replaces the old entries instead of adding a second
    // row per class.
    storage->setElementCount(0);
    storage->setCapacity(count);
    for (int i = 0; i < count; i++) {
        auto* d = static_cast<KTClassDescription*>(classes->getObjectAtIndex(i));
        Entry entry{};
        entry.classDescription = d;
        entry.current = d->getCurrentInstanceCount();
        entry.total = d->getAllocationCount();
        // The count is widened before multiplying: 3,000,000 instances of 1000 bytes make
        // 3,000,000,000, more than a 32-bit int can hold.
        entry.instanceBytes = int64_t(entry.current) * d->getInstanceSize();
        entry.totalBytes = entry.instanceBytes + d->getExtraAllocatedBytes();
        storage->addElement(&entry);
    }
    return storage;
}

void KTAllocationMonitorView::update()
{
    recordSnapshots(static_cast<KTStorage*>(_snapshots->getLastObject()));
    KTList* classes = KTClassDescription::getRegisteredClassDescriptions();
    const float height = kRowHeight * float(classes ? classes->getCount() : 0);
    const _KTRect frame = getFrame();
    // The frame is set only when it is too narrow or too low, so a view that is large enough keeps
    // its size across refreshes.
    if (frame.width < 5000 || frame.height < height)
        setFrameSize(KTMakeSize(5000, height));
    setNeedsDisplay();
}

//==============================================================================
// Rows

// Compares instead of subtracting: differences of large byte counts, or of
// negative numbers in difference mode, would overflow an int.
template <class T>
static int descending(T a, T b)
{
    return a > b ? -1 : (a < b ? 1 : 0);
}

// The key comes from the shared setting, not from context, and an unknown key sorts by the current
// count.
int KTCompareClassDescriptionsForAllocationMonitorView(void* a, void* b, void* context)
{
    const Entry* x = static_cast<const Entry*>(a);
    const Entry* y = static_cast<const Entry*>(b);
    switch (gSortBy) {
    case KTAllocationSortByTotal:
        return descending(x->total, y->total);
    case KTAllocationSortByBytes:
        return descending(x->totalBytes, y->totalBytes);
    case KTAllocationSortByName: {
        KTString* nx = x->classDescription ? x->classDescription->getClassname() : nullptr;
        KTString* ny = y->classDescription ? y->classDescription->getClassname() : nullptr;
        // The fallback texts keep null pointers away from strcmp. It compares bytes, so capitals
        // come before small letters.
        const int order = std::strcmp(nx ? nx->getCString() : "", ny ? ny->getCString() : "");
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    default:
        return descending(x->current, y->current);
    }
}

KTStorage* KTAllocationMonitorView::getRowsToShow()
{
    KTStorage* rows = newSnapshotStorage();
    rows->autorelease();
    const int shots = _snapshots->getCount();
    if (_selectedShotIndex < 0 || _selectedShotIndex >= shots)
        return rows;
    auto* shot = static_cast<KTStorage*>(_snapshots->getObjectAtIndex(_selectedShotIndex));
    KTStorage* previous = _showsDifference && _selectedShotIndex > 0
        ? static_cast<KTStorage*>(_snapshots->getObjectAtIndex(_selectedShotIndex - 1))
        : nullptr;
    // Matched by class and not by position, so the two snapshots may differ in length or order.
    // The map points into the elements of previous, which must not change while it is in use.
    std::unordered_map<KTClassDescription*, const Entry*> before;
    for (int i = 0; previous && i < previous->getCount(); i++) {
        auto* e = static_cast<const Entry*>(previous->getElementAtIndex(i));
        before.emplace(e->classDescription, e);
    }
    for (int i = 0; i < shot->getCount(); i++) {
        // Works on a copy, so the subtraction leaves the stored snapshot as it was recorded.
        Entry entry = *static_cast<const Entry*>(shot->getElementAtIndex(i));
        if (_showsDifference) {
            auto found = before.find(entry.classDescription);
            // A class with 25 instances before and 40 now gets a row with 15; one that fell from
            // 40 to 25 gets -15. A class missing from the earlier snapshot keeps its full numbers,
            // as do the classes of the first snapshot, which has none before it.
            if (found != before.end()) {
                entry.current -= found->second->current;
                entry.total -= found->second->total;
                entry.instanceBytes -= found->second->instanceBytes;
                entry.totalBytes -= found->second->totalBytes;
            }
            // Only the live count decides: a class that made and freed 1000 objects in between has
            // a total of 1000 but a current count of 0 and is left out.
            if (entry.current == 0)
                continue;
        }
        rows->addElement(&entry);
    }
    rows->sortByFunction(KTCompareClassDescriptionsForAllocationMonitorView, nullptr);
    return rows;
}

//==============================================================================
// Pointer

bool KTAllocationMonitorView::respondsToMouseEvents() { return true; }

KTClassDescription* KTAllocationMonitorView::classDescriptionAtPoint(_KTPoint point)
{
    for (int i = 0; i < _drawnClasses->getCount(); i++) {
        // With _firstDrawnRow 7 and i = 2 the row starts at 13 + 12 × 9 = 121 and ends before 133.
        // The half-open range gives a point on a border to one row alone.
        const float top = kFirstRowTop + kRowHeight * float(_firstDrawnRow + i);
        if (point.y >= top && point.y < top + kRowHeight)
            return static_cast<KTClassDescription*>(_drawnClasses->getObjectAtIndex(i));
    }
    return nullptr;
}

void KTAllocationMonitorView::selectClassAtPoint(_KTPoint point)
{
    // A point outside the drawn rows answers nil and so clears the selection, even when the
    // pointer only moves there.
    _selectedClass = classDescriptionAtPoint(point);
    setNeedsDisplay();
}

void KTAllocationMonitorView::mouseDown(_KTPoint point, int keyFlags, int clickCount)
{
    // Selects first, since the window opens for the class under this click. Only a count of
    // exactly 2 opens one, so a third quick click adds no second window.
    selectClassAtPoint(point);
    if (clickCount != 2 || !_selectedClass)
        return;
    // The class window owns its controller and lets it go when it closes.
    KTAllocationClassCtrl* controller = KTNewObject<KTAllocationClassCtrl>();
    controller->setShownClassDescription(_selectedClass);
    controller->makeWindow();
    controller->orderWindowFront();
}

void KTAllocationMonitorView::mouseUp(_KTPoint point, int keyFlags) { selectClassAtPoint(point); }

void KTAllocationMonitorView::mouseMoved(_KTPoint point, _KTPoint lastPoint, int keyFlags) { selectClassAtPoint(point); }

//==============================================================================
// Drawing

static int clampToInt(int64_t value)
{
    // The byte formatter takes an int; 3,000,000,000 bytes are shown as the limit 2,147,483,647
    // rather than as a wrapped number.
    return value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : int(value));
}

// Bar widths in whole pixels, as the numbers are whole.
static float bytesWidth(int64_t bytes) { return float(bytes / 16); }

// Bytes win over totals when both switches are on, as they do for the heading and the bars.
static KTString* valueText(const Entry& e)
{
    if (gShowsBytes) {
        KTString* bytes = gByteFormatter->getStringForIntValue(clampToInt(e.totalBytes));
        return KTString::createWithFormat("%i / %s", e.current, bytes ? bytes->getCString() : "");
    }
    if (gShowsTotal)
        return KTString::createWithFormat("%i / %i", e.current, e.total);
    return KTString::createWithFormat("%i", e.current);
}

void KTAllocationMonitorView::drawRect(_KTRect rect)
{
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    if (!gc)
        return;
    if (!gByteFormatter)
        gByteFormatter = KTNewObject<KTByteFormatter>();
    gc->setFont(KTFont::getSmallSystemFont());
    gc->setColor(KTColor::createWithRGBValues(0.95f, 0.95f, 1.0f));
    gc->fillRect(rect);

    gc->setColor(KTColor::blackColor());
    gc->drawString(KTSTR("Classname"), 2, 10);
    KTString* heading = gShowsBytes ? KTSTR("Current Objects / Bytes")
        : gShowsTotal               ? KTSTR("Current Objects / Total Objects")
                                    : KTSTR("Current Objects");
    gc->drawString(heading, kBarsLeft, 10);

    KTStorage* rows = getRowsToShow();
    // This list and _firstDrawnRow belong together: entry i is row _firstDrawnRow + i. Every drawn
    // row has to be added, or clicks would land on the wrong class.
    _drawnClasses->removeAllObjects();
    // Rows above the rectangle are skipped: for rect.y = 100, (100 - 13) / 12 = 7.25 gives row 7,
    // which starts at 97. Up to 25 row 0 still counts, as the lower line of its selection lies at
    // 25.
    _firstDrawnRow = rect.y <= 25 ? 0 : int(std::floor((rect.y - kFirstRowTop) / kRowHeight));
    if (_firstDrawnRow < 0)
        _firstDrawnRow = 0;
    const float width = getFrame().width;
    const float bottom = rect.y + rect.height;
    KTColor* dark = KTColor::createWithRGBValues(0, 0, 0.75f);
    for (int row = _firstDrawnRow; row < rows->getCount(); row++) {
        const Entry& e = *static_cast<const Entry*>(rows->getElementAtIndex(row));
        const float t = kFirstRowTop + kRowHeight * float(row);
        _drawnClasses->addObject(e.classDescription);

        if (e.classDescription && e.classDescription == _selectedClass) {
            gc->setColor(KTColor::createWithRGBValues(0.9f, 0.9f, 0.9f));
            gc->fillRect(KTMakeRect(0, t, width, kRowHeight));
            gc->setColor(KTColor::createWithRGBValues(0.7f, 0.7f, 0.85f));
            gc->strokeLine(0, t, width, t);
            gc->setColor(KTColor::whiteColor());
            gc->strokeLine(0, t + kRowHeight, width, t + kRowHeight);
        }
        gc->setColor(KTColor::blackColor());
        KTString* name = e.classDescription ? e.classDescription->getClassname() : nullptr;
        gc->drawString(name ? name : KTString::getEmptyString(), 2, t + 10);

        // The bars share their left edge and overlap, so the order matters: the sum of bytes
        // first, then the part of the instances, and the live count on top.
        if (gShowsBytes) {
            gc->setColor(KTColor::createWithRGBValues(0.9f, 0.3f, 0.95f));
            gc->fillRect(KTMakeRect(kBarsLeft, t + 1, bytesWidth(e.totalBytes), 9));
            gc->setColor(KTColor::createWithRGBValues(0.8f, 0.1f, 0.9f));
            gc->fillRect(KTMakeRect(kBarsLeft, t + 1, bytesWidth(e.instanceBytes), 9));
        } else if (gShowsTotal) {
            gc->setColor(KTColor::createWithRGBValues(0.5f, 0.5f, 1.0f));
            gc->fillRect(KTMakeRect(kBarsLeft, t + 1, float(e.total), 9));
        }
        gc->setColor(dark);
        gc->fillRect(KTMakeRect(kBarsLeft, t + 1, float(e.current), 9));

        KTString* text = valueText(e);
        // The limits stand for the same bar length: a count takes one pixel per object, bytes one
        // per 16, and 1216 / 16 = 76.
        const bool inside = (gShowsBytes && e.totalBytes > 1215) || (gShowsTotal && e.total > 75) || e.current > 75;
        if (inside) {
            // A light text with a dark outline reads on the bars and beside them.
            gc->drawString(text, kBarsLeft + 3, t + 9);
            gc->drawString(text, kBarsLeft + 1, t + 9);
            gc->drawString(text, kBarsLeft + 2, t + 10);
            gc->drawString(text, kBarsLeft + 2, t + 8);
            // The four copies above still use the dark colour of the bar; this light one has to
            // come last to stay on top.
            gc->setColor(KTColor::createWithRGBValues(0.9f, 0.9f, 1.0f));
            gc->drawString(text, kBarsLeft + 2, t + 9);
        } else {
            const float barEnd = gShowsBytes ? bytesWidth(e.totalBytes) : float(gShowsTotal ? e.total : e.current);
            gc->drawString(text, kBarsLeft + 5 + barEnd, t + 9);
        }
        // Tested after drawing, so the row that crosses the lower edge is still painted: with
        // bottom at 150 the last one is row 11, from 145 to 157.
        if (t + kRowHeight > bottom)
            break;
    }
}
