// The playback-algorithm pane over a melody view that records what it
// receives: the strip's size with and without the polyphonic algorithm, what
// an empty melody shows, and the numbers its controls send; and over a
// definition editor whose melody is made of recorded segments: what their
// settings select and what a choice changes in them.
#include "MelodyViews/RecordedEditorTestSupport.h"

#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/UserInterface/Inspectors/QVInspectorPlayAlgo.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTMatrixController.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"

namespace hrmvtest {
namespace {

// Stands in for a melody view and keeps each action's name and number in the order received. The
// base class is not called, so nothing is applied to a melody, and the note list is ignored.
class PlayAlgoView : public TestHrmvView {
public:
    static KTRef<PlayAlgoView> make() { return KTRef<PlayAlgoView>::adopt(static_cast<PlayAlgoView*>((new PlayAlgoView)->_initNewObject())); }
    void handleInspectorAction(KTAction* action, float value, KTList*) override { sent.emplace_back(action->getName()->getCString(), value); }
    std::vector<std::pair<std::string, float>> sent;
};

// The polyphonic setting is static, so it would leak into later tests. The old value is read in
// the initializer list before the body overwrites it, and the destructor puts it back even when an
// assertion leaves the test early.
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
        // An empty holder, such as the fixture's member after its TearDown, has nothing to
        // release. Otherwise the reference is still held during this call, because the member is
        // destroyed only after the destructor's body.
        if (pane)
            pane->responderHierarchyWillBeReleased();
    }
    QVInspectorPlayAlgo* operator->() const { return pane.get(); }
    QVInspectorPlayAlgo* get() const { return pane.get(); }
};

// The view may be null: the strip then still builds its controls, which is enough to measure it.
// The view is set before makeView.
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
        // The setting must be in place before the pane is made, as it decides the width and
        // whether the attack slider exists. Being declared first, the scope also outlives the
        // pane.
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
    // Button 1 stands for processed playback. It is selected yet cannot be clicked, since there
    // are no notes to change.
    EXPECT_EQ(playback->getIntValue(), 1);
    EXPECT_FALSE(playback->controlAtIndex(1)->isEnabled());
    int shown = 0;
    KTList* subviews = pane->getView()->getSubviews();
    // Only direct subviews that are controls count, and the two playback buttons are the ones
    // left. The material buttons are taken out of the strip, so their superview is null.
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
    // These buttons run against the numbers they send: button 0 sends 2.5 and button 1 sends 1.5.
    pane->getAlgorithmMatrix()->setIntValue(0);
    send(pane.get(), "QVSelectPlayAlgorithmAction");
    pane->getAlgorithmMatrix()->setIntValue(1);
    send(pane.get(), "QVSelectPlayAlgorithmAction");
    auto* period = static_cast<KTTextField*>(pane->getValueForKey(KTSTR("periodMultipleField")));
    // The field sends its change, with a half added in the direction of the change. Going from 3
    // back to 1 is a change of -2 and sends -2.5; the first 2.5 fits a start at 1.
    period->setIntValue(3);
    send(pane.get(), "QVTakePeriodMultipleAction");
    send(pane.get(), "QVTakePeriodMultipleAction");    // unchanged: nothing
    period->setIntValue(1);
    send(pane.get(), "QVTakePeriodMultipleAction");
    auto* correction = static_cast<KTSlider*>(pane->getValueForKey(KTSTR("formantCorrectionSlider")));
    correction->setFloatValue(0.6f);
    send(pane.get(), "QVTakeFormantCorrectionAction");
    // The slider also sends the difference from its last value: 0.8 after 0.6 gives 0.2, not 0.8.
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
    // Nine actions went out but eight entries are expected, because the repeated period adds none.
    // The count is asserted since the loop indexes the recorded list.
    ASSERT_EQ(view->sent.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(view->sent[i].first, expected[i].first) << i;
        // The difference of 0.8f and 0.6f is not exactly 0.2f, hence the tolerance.
        EXPECT_NEAR(view->sent[i].second, expected[i].second, 1e-5) << i;
    }
}

TEST(PlayAlgoInspectorTest, AMelodyWithoutSegmentsAnswersDefaultSettingsAndNoDetection)
{
    ScopedPool pool;
    KTRef<QVMelody> melody = KTRef<QVMelody>::adopt(KTNewObject<QVMelody>());
    // Starts as true so that the false checked below can only come from the call.
    bool detected = true;
    QVPlayAlgorithmParams* params = melody->getPlayAlgorithmForSegmentsOfNotes(nullptr, &detected);
    ASSERT_NE(params, nullptr);
    EXPECT_FALSE(detected);
    KTRef<QVPlayAlgorithmParams> defaults = KTRef<QVPlayAlgorithmParams>::adopt(KTNewObject<QVPlayAlgorithmParams>());
    EXPECT_EQ(params->getPlaybackMode(), defaults->getPlaybackMode());
    EXPECT_EQ(params->getTimeMode(), defaults->getTimeMode());
}

class PlayAlgoSegmentsTest : public DefEditorWindowTest {
protected:
    void SetUp() override
    {
        DefEditorWindowTest::SetUp();
        // Both notes come from one recording and form a single segment, which is why appending
        // another makes two.
        AnalysedWave* wave = makeWave(3.0);
        addNote(wave, 0.0, 0.05, 1.0, 6000);
        addNote(wave, 1.0, 1.05, 2.0, 6400);
        editor->setEditedMelody(makeSegmentInMelody(wave)->getMelody());
        // The melody is taken back from the editor, so the tests change the one the editor is
        // working on.
        melody = editor->getCurrentMelody();
        pane = makePane(editor);
    }
    void TearDown() override
    {
        // The pane goes before the base fixture takes down the editor it was made for. Clearing
        // the reference leaves the holder's destructor with nothing to do.
        pane.pane->responderHierarchyWillBeReleased();
        pane.pane = KTRef<QVInspectorPlayAlgo>();
        DefEditorWindowTest::TearDown();
    }
    // A null note list stands for the whole melody, so the index counts through all its segments.
    QVWaveSegment* segmentAt(int index) { return static_cast<QVWaveSegment*>(melody->waveSegmentsForNotes(nullptr)->getObjectAtIndex(index)); }
    // A second recorded segment after the melody's last note.
    QVWaveSegment* appendSegment()
    {
        AnalysedWave* wave = makeWave(2.0, true, "second.wav");
        addNote(wave, 0.1, 0.15, 1.0, 6700);
        QVWaveSegment* segment = makeSegment(wave);
        // The melody needs at least one note here, as the last one is found at count - 1: index 1
        // with the fixture's two.
        segment->insertInMelodyAtTimeAfterNote(melody, 4.0, melody->noteAt(melody->melodyNotes()->getCount() - 1));
        segment->validate();
        return segment;
    }
    // In place: what the recording was set up with, not an edit to undo.
    void setPlaySettings(QVWaveSegment* segment, int playback, int timeMode, int plainTimeMode, int algorithm)
    {
        QVPlayAlgorithmParams* params = segment->getPlayAlgorithm();
        params->setPlaybackMode(playback);
        params->setTimeMode(timeMode);
        params->setTimeModeForPlainPlayback(plainTimeMode);
        params->setAlgorithm(algorithm);
    }
    // A control left out of the strip still answers to its outlet name, so its superview is what
    // tells. The name must belong to an existing view, because the result is used without a null
    // check.
    bool shown(const char* outlet) { return static_cast<KTView*>(pane->getValueForKey(KTString::createWithCString(outlet)))->getSuperview() == pane->getView(); }
    std::string title(KTMatrixController* matrix, int index) { return matrix->controlAtIndex(index)->getTitle()->getCString(); }

    QVMelody* melody = nullptr;
    ShownPane pane;
};

TEST_F(PlayAlgoSegmentsTest, SegmentsThatDifferSelectNoPlaybackButton)
{
    QVWaveSegment* second = appendSegment();
    ASSERT_EQ(melody->waveSegmentsForNotes(nullptr)->getCount(), 2);
    setPlaySettings(segmentAt(0), 2, 2, 1, 1);
    // Only the playback mode differs, 2 against 1, so the -1 for no selected button comes from
    // that alone.
    setPlaySettings(second, 1, 2, 1, 1);
    pane->updateControls(true);
    EXPECT_EQ(pane->getPlaybackModeMatrix()->getIntValue(), -1);
    EXPECT_EQ(pane->getTimeModeMatrix()->controlAtIndex(0)->getSuperview(), nullptr) << "no material to choose for mixed playback";
}

TEST_F(PlayAlgoSegmentsTest, ProcessedMelodicAlgorithmOneSelectsCrispWithTheFineControls)
{
    // Playback 2 and material 2 each select button 1, one less than the stored number, while
    // algorithm 1 selects button 1 itself. The plain material of 1 must not be read here, as it
    // would select button 0.
    setPlaySettings(segmentAt(0), 2, 2, 1, 1);
    pane->updateControls(true);
    EXPECT_EQ(pane->getPlaybackModeMatrix()->getIntValue(), 1);
    EXPECT_EQ(pane->getTimeModeMatrix()->getIntValue(), 1);
    EXPECT_EQ(title(pane->getTimeModeMatrix(), 1), "Melodic");
    EXPECT_EQ(pane->getAlgorithmMatrix()->getIntValue(), 1);
    EXPECT_EQ(title(pane->getAlgorithmMatrix(), 1), "Crisp");
    EXPECT_TRUE(shown("formantCorrectionSlider"));
    EXPECT_TRUE(shown("periodMultipleField"));
}

TEST_F(PlayAlgoSegmentsTest, PlainPlaybackReadsOriginalAndSamplerAndSamplerReachesTheSegment)
{
    // Now the plain material counts: its 1 selects button 0, whereas the processed material's 2
    // would have selected button 1. The same two buttons carry other titles in this mode.
    setPlaySettings(segmentAt(0), 1, 2, 1, 1);
    pane->updateControls(true);
    EXPECT_EQ(pane->getPlaybackModeMatrix()->getIntValue(), 0);
    EXPECT_EQ(title(pane->getTimeModeMatrix(), 0), "Original");
    EXPECT_EQ(title(pane->getTimeModeMatrix(), 1), "Sampler");
    EXPECT_EQ(pane->getTimeModeMatrix()->getIntValue(), 0);
    EXPECT_FALSE(shown("periodMultipleField"));
    // Button 1 is stored as 2 in the plain material, which was 1 before.
    pane->getTimeModeMatrix()->setIntValue(1);
    send(pane.get(), "QVSelectTimeModeAction");
    EXPECT_EQ(segmentAt(0)->getPlayAlgorithm()->getTimeModeForPlainPlayback(), 2);
    EXPECT_EQ(segmentAt(0)->getPlayAlgorithm()->getTimeMode(), 2) << "the processed material is left alone";
}

} // namespace
} // namespace hrmvtest
