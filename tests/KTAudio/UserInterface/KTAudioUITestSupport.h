// What the audio user-interface tests share: a processor whose parameters a
// test describes, an editor that journals what its panel asks of it, and the
// fixture with a headless loop (timers on a clock the test advances), an
// application, and the shipped interface definitions on the search path.
#pragma once

#include "Views/KTViewTestSupport.h"

#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorController.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorPanel.h"

#include <functional>
#include <string>
#include <vector>

struct TestParameter {
    int type = KTAudioParameterTypeContinuous;
    std::string title;
    std::string unit;
    float minimum = 0;
    float maximum = 1;
    float value = 0;
    // Value names of a choice parameter; none without names.
    std::vector<std::string> names;
};

// A processor with the described parameters: setParameterAtIndex stores the
// value and then raises its flag, as a processor that keeps values does.
class TestParameterProcessor : public KTAudioProcessor {
    KT_DECLARE_CLASS(TestParameterProcessor)
public:
    KTString* getObjectDescription() override;
    KTString* getTitle() override;
    KTString* getControllerClassname() override;
    int32_t getParameterCount() override { return int32_t(parameters.size()); }
    int32_t getChangeFlagCount() override { return getParameterCount() + extraFlags; }
    void setParameterAtIndex(float value, int32_t index) override;
    float getParameterAtIndex(int32_t index) override;
    float getParameterMinValueAtIndex(int32_t index) override;
    float getParameterMaxValueAtIndex(int32_t index) override;
    KTString* getParameterTitleAtIndex(int32_t index) override;
    KTString* getParameterUnitStringAtIndex(int32_t index) override;
    int32_t getParameterTypeAtIndex(int32_t index) override;
    KTList* getStringValuesForIndexedParameterAtIndex(int32_t index) override;

    std::vector<TestParameter> parameters;
    int extraFlags = 0;
    std::string title = "Test Processor";
    std::string controllerClassname = "KTGenericAudioProcessorCtrl";
    bool isIndexOutOfRange(int32_t index) const { return index < 0 || index >= int32_t(parameters.size()); }
};

// n continuous parameters titled "P0", "P1", ...
KTRef<TestParameterProcessor> makeTestProcessor(int continuousParameters);

// An editor that journals "updateControls" and "flag <i>" and runs onFlag
// (when set) inside each flag's refresh; its view is viewSize, and grows by
// growth when it joins a window.
class TestJournalingEditor : public KTAudioProcessorController {
    KT_DECLARE_CLASS(TestJournalingEditor)
public:
    void makeView() override;
    void viewWasAddedToRootView() override;
    void updateControlsForChangeFlagAtIndex(int32_t index) override;
    void updateControls() override;

    std::vector<std::string> journal;
    std::function<void(int32_t)> onFlag;
    static _KTSize viewSize;
    static _KTSize growth;
    // Before growing, adds a 10 x 10 view that follows the root view's size
    // (and lets the root view resize its subviews).
    static bool addsSibling;
    static KTView* lastSibling;
};

// An editor that makes no view.
class TestViewlessEditor : public KTAudioProcessorController {
    KT_DECLARE_CLASS(TestViewlessEditor)
public:
    void makeView() override {}
};

class AudioUserInterfaceTest : public ViewTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// An alert runner that records each alert's text and answers the default button.
std::vector<std::string>& recordedAlertTexts();
int recordAlertText(const KTString* title, const KTString* text, const KTString* defaultButton, const KTString* alternateButton,
    const KTString* otherButton, int);
