// The playback-algorithm pane over a melody view that records what it
// receives: the strip's size with and without the polyphonic algorithm, what
// an empty melody shows, and the numbers its controls send.
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/UserInterface/Inspectors/QVInspectorPlayAlgo.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Controls/KTMatrixController.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"

namespace hrmvtest {
namespace {

class PlayAlgoView : public TestHrmvView {
public:
    static KTRef<PlayAlgoView> make() { return KTRef<PlayAlgoView>::adopt(static_cast<PlayAlgoView*>((new PlayAlgoView)->_initNewObject())); }
    void handleInspectorAction(KTAction* action, float value, KTList*) override { sent.emplace_back(action->getName()->getCString(), value); }
    std::vector<std::pair<std::string, float>> sent;
};

struct PolyphonicScope {
    explicit PolyphonicScope(bool on) : before(QVHarmovaProcessor::isPolyphonicAlgorithmEnabled()) { QVHarmovaProcessor::setPolyphonicAlgorithmEnabled(on); }
    ~PolyphonicScope() { QVHarmovaProcessor::setPolyphonicAlgorithmEnabled(before); }
    bool before;
};

// A pane as a window holds it: closing the window takes its controls' targets
// back, which frees the pane with its controls.
struct ShownPane {
    KTRef<QVInspectorPlayAlgo> pane;
    ~ShownPane()
    {
        if (pane)
            pane->responderHierarchyWillBeReleased();
    }
    QVInspectorPlayAlgo* operator->() const { return pane.get(); }
    QVInspectorPlayAlgo* get() const { return pane.get(); }
};

ShownPane makePane(QVHrmvView* view)
{
    ShownPane shown{KTRef<QVInspectorPlayAlgo>::adopt(KTNewObject<QVInspectorPlayAlgo>())};
    shown->initForHrmvView(view);
    shown->makeView();
    return shown;
}

void send(QVInspector* pane, const char* name) { pane->handleAction(KTAction::createWithName(KTString::createWithCString(name))); }

TEST(PlayAlgoInspectorTest, TheStripIsWiderWithThePolyphonicAlgorithm)
{
    ScopedPool pool;
    for (auto [poly, width] : {std::pair{true, 450.0f}, std::pair{false, 402.0f}}) {
        PolyphonicScope scope(poly);
        ShownPane pane = makePane(nullptr);
        EXPECT_EQ(pane->getView()->getFrame().width, width);
        EXPECT_EQ(pane->getView()->getFrame().height, 36);
        EXPECT_EQ(pane->getInspectorType(), 23);
        EXPECT_EQ(pane->getValueForKey(KTSTR("attackValueSlider")) != nullptr, poly);
    }
}

TEST(PlayAlgoInspectorTest, WithoutNotesOnlyThePlaybackButtonsShowProcessedDisabled)
{
    ScopedPool pool;
    KTRef<PlayAlgoView> view = PlayAlgoView::make();
    ShownPane pane = makePane(view.get());
    pane->updateControls(true);
    KTMatrixController* playback = pane->getPlaybackModeMatrix();
    EXPECT_EQ(playback->getIntValue(), 1);
    EXPECT_FALSE(playback->controlAtIndex(1)->isEnabled());
    int shown = 0;
    KTList* subviews = pane->getView()->getSubviews();
    for (int i = 0; subviews && i < subviews->getCount(); ++i)
        if (dynamic_cast<KTControl*>(subviews->getObjectAtIndex(i)))
            ++shown;
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(pane->getTimeModeMatrix()->controlAtIndex(0)->getSuperview(), nullptr);
}

TEST(PlayAlgoInspectorTest, TheControlsSendTheirNumbers)
{
    ScopedPool pool;
    KTRef<PlayAlgoView> view = PlayAlgoView::make();
    ShownPane pane = makePane(view.get());
    pane->updateControls(true);    // no notes: the strip counts as plain playback

    pane->getTimeModeMatrix()->setIntValue(1);
    send(pane.get(), "QVSelectTimeModeAction");
    pane->getPlaybackModeMatrix()->setIntValue(0);
    send(pane.get(), "QVSelectPlaybackModeAction");
    pane->getAlgorithmMatrix()->setIntValue(0);
    send(pane.get(), "QVSelectPlayAlgorithmAction");
    pane->getAlgorithmMatrix()->setIntValue(1);
    send(pane.get(), "QVSelectPlayAlgorithmAction");
    auto* period = static_cast<KTTextField*>(pane->getValueForKey(KTSTR("periodMultipleField")));
    period->setIntValue(3);
    send(pane.get(), "QVTakePeriodMultipleAction");
    send(pane.get(), "QVTakePeriodMultipleAction");    // unchanged: nothing
    period->setIntValue(1);
    send(pane.get(), "QVTakePeriodMultipleAction");
    auto* correction = static_cast<KTSlider*>(pane->getValueForKey(KTSTR("formantCorrectionSlider")));
    correction->setFloatValue(0.6f);
    send(pane.get(), "QVTakeFormantCorrectionAction");
    correction->setFloatValue(0.8f);
    send(pane.get(), "QVTakeFormantCorrectionAction");

    const std::vector<std::pair<std::string, float>> expected = {
        {"QVSelectTimeModeAction", 10.5f},
        {"QVSelectPlaybackModeAction", 1.5f},
        {"QVSelectPlayAlgorithmAction", 2.5f},
        {"QVSelectPlayAlgorithmAction", 1.5f},
        {"QVTakePeriodMultipleAction", 2.5f},
        {"QVTakePeriodMultipleAction", -2.5f},
        {"QVTakeFormantCorrectionAction", 0.6f},
        {"QVTakeFormantCorrectionAction", 0.2f},
    };
    ASSERT_EQ(view->sent.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(view->sent[i].first, expected[i].first) << i;
        EXPECT_NEAR(view->sent[i].second, expected[i].second, 1e-5) << i;
    }
}

TEST(PlayAlgoInspectorTest, AMelodyWithoutSegmentsAnswersDefaultSettingsAndNoDetection)
{
    ScopedPool pool;
    KTRef<QVMelody> melody = KTRef<QVMelody>::adopt(KTNewObject<QVMelody>());
    bool detected = true;
    QVPlayAlgorithmParams* params = melody->getPlayAlgorithmForSegmentsOfNotes(nullptr, &detected);
    ASSERT_NE(params, nullptr);
    EXPECT_FALSE(detected);
    KTRef<QVPlayAlgorithmParams> defaults = KTRef<QVPlayAlgorithmParams>::adopt(KTNewObject<QVPlayAlgorithmParams>());
    EXPECT_EQ(params->getPlaybackMode(), defaults->getPlaybackMode());
    EXPECT_EQ(params->getTimeMode(), defaults->getTimeMode());
}

} // namespace
} // namespace hrmvtest
