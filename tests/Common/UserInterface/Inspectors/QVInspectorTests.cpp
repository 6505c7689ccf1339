// The tool inspectors' base: where a strip lands in the inspector area, and
// that it refreshes on undo only while installed.
#include "Common/UserInterface/Inspectors/QVToolInspectors.h"
#include "KTFoundation/KTTestSupport.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Views/KTView.h"

#include <gtest/gtest.h>

namespace {

// Splits updateControls calls by their argument, so a test can tell a full refresh from a refresh
// of the values alone.
class CountingInspector : public QVInspectorEditSelect {
public:
    static KTRef<CountingInspector> make()
    {
        return KTRef<CountingInspector>::adopt(static_cast<CountingInspector*>((new CountingInspector)->_initNewObject()));
    }
    void updateControls(bool full) override { full ? ++fullUpdates : ++valueUpdates; }
    void setStripHeight(float height)
    {
        // The strip has to exist before its frame can be read and resized. Call this before
        // installInView, which works out the final position from the height set here.
        makeView();
        _KTRect frame = getView()->getFrame();
        frame.height = height;
        getView()->setFrame(frame);
    }
    int fullUpdates = 0, valueUpdates = 0;
};

TEST(InspectorTest, TallerStripsStayCentredOnTheArea)
{
    ScopedPool pool;
    struct Case {
        float strip;
        _KTRect area;
        float y, height;
    } cases[] = {
        {20, KTMakeRect(0, 100, 500, 30), 100, 30},
        {34, KTMakeRect(0, 100, 500, 20), 93, 34},
        {35, KTMakeRect(0, 100, 500, 20), 93, 35},
    };
    for (const Case& c : cases) {
        KTRef<KTView> area = KTRef<KTView>::adopt(KTNewObject<KTView>());
        area->setFrame(KTMakeRect(0, 0, 500, 400));
        KTRef<CountingInspector> inspector = CountingInspector::make();
        inspector->setStripHeight(c.strip);
        // A strip lower than the area is stretched to it: 20 in an area of 30 ends at y 100,
        // height 30. A taller strip keeps its height and overlaps both edges equally: 34 in 20
        // gives 100 + (20 - 34) / 2 = 93. For 35 the exact result would be 92.5, and the expected
        // 93 shows that the position lands on a whole pixel.
        inspector->installInView(area.get(), c.area);
        EXPECT_FLOAT_EQ(inspector->getView()->getFrame().y, c.y) << c.strip;
        EXPECT_FLOAT_EQ(inspector->getView()->getFrame().height, c.height) << c.strip;
        EXPECT_EQ(inspector->getView()->getSuperview(), area.get());
        inspector->removeFromView();
        EXPECT_EQ(inspector->getView()->getSuperview(), nullptr);
    }
}

TEST(InspectorTest, UndoRefreshesOnlyAnInstalledInspector)
{
    ScopedPool pool;
    KTRef<KTView> area = KTRef<KTView>::adopt(KTNewObject<KTView>());
    area->setFrame(KTMakeRect(0, 0, 500, 400));
    KTRef<CountingInspector> inspector = CountingInspector::make();
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // Posted with KTPostNow, so the counters can be checked right after the call without running
    // an event loop.
    auto undo = [&] { center->postNotification(KTSTR("KTUndoManagerDidPerformNotification"), area.get(), nullptr, KTPostNow); };
    undo();
    EXPECT_EQ(inspector->fullUpdates, 0);
    inspector->installInView(area.get(), KTMakeRect(0, 0, 500, 20));
    undo();
    EXPECT_EQ(inspector->fullUpdates, 1);
    inspector->removeFromView();
    // The count has to stay at 1 here; a 2 would mean that the inspector still listens after its
    // removal.
    undo();
    EXPECT_EQ(inspector->fullUpdates, 1);
    // Removing one that was never installed changes nothing.
    KTRef<CountingInspector> loose = CountingInspector::make();
    loose->removeFromView();
    EXPECT_EQ(loose->getInspectorType(), 1);
}

} // namespace
