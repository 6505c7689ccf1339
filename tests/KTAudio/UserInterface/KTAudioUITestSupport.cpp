/*
 * Backs audio panel tests with a processor built from plain data and an editor that logs its
 * refresh calls. A test fills the processor's parameter list; the getters read from it, and each
 * accepted write raises the change flag of the same index, which an editor sees as a journal
 * entry. The journaling editor's size, growth and sibling settings are static, so they must be set
 * before its view is made or joins a window. The fixture puts them back before each test and
 * clears the panels on both sides of it.
 */
#include "KTAudioUITestSupport.h"

#include "KTAudio/UserInterface/Equalizers/KTAudioEqualizerGraphCtrl.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTView.h"

KT_IMPLEMENT_CLASS(TestParameterProcessor, KTAudioProcessor)
KT_IMPLEMENT_CLASS(TestJournalingEditor, KTAudioProcessorController)
KT_IMPLEMENT_CLASS(TestViewlessEditor, KTAudioProcessorController)

KTString* TestParameterProcessor::getObjectDescription() { return KTSTR("Test Processor"); }

// Builds the string from the field at each call, so a test may change the title at any time before
// it is read.
KTString* TestParameterProcessor::getTitle() { return KTString::createWithCString(title.c_str()); }

KTString* TestParameterProcessor::getControllerClassname() { return KTString::createWithCString(controllerClassname.c_str()); }

// The value is stored as given, without clamping to minimum and maximum. An index outside the list
// changes nothing and raises no flag.
void TestParameterProcessor::setParameterAtIndex(float value, int32_t index)
{
    if (isIndexOutOfRange(index))
        return;
    parameters[size_t(index)].value = value;
    setChangeFlag(index, 1);
}

float TestParameterProcessor::getParameterAtIndex(int32_t index)
{
    return isIndexOutOfRange(index) ? 0.0f : parameters[size_t(index)].value;
}

float TestParameterProcessor::getParameterMinValueAtIndex(int32_t index)
{
    return isIndexOutOfRange(index) ? 0.0f : parameters[size_t(index)].minimum;
}

// The fallback of 1 pairs with the minimum's fallback of 0, so an index outside the list still
// reports a range that is not empty.
float TestParameterProcessor::getParameterMaxValueAtIndex(int32_t index)
{
    return isIndexOutOfRange(index) ? 1.0f : parameters[size_t(index)].maximum;
}

KTString* TestParameterProcessor::getParameterTitleAtIndex(int32_t index)
{
    return isIndexOutOfRange(index) ? KTSTR("") : KTString::createWithCString(parameters[size_t(index)].title.c_str());
}

KTString* TestParameterProcessor::getParameterUnitStringAtIndex(int32_t index)
{
    return isIndexOutOfRange(index) ? KTSTR("") : KTString::createWithCString(parameters[size_t(index)].unit.c_str());
}

int32_t TestParameterProcessor::getParameterTypeAtIndex(int32_t index)
{
    return isIndexOutOfRange(index) ? 0 : parameters[size_t(index)].type;
}

// A parameter without names gives nullptr rather than an empty list, so callers must check before
// using the result.
KTList* TestParameterProcessor::getStringValuesForIndexedParameterAtIndex(int32_t index)
{
    if (isIndexOutOfRange(index) || parameters[size_t(index)].names.empty())
        return nullptr;
    KTList* names = KTList::createWithObjects(nullptr);
    for (const std::string& name : parameters[size_t(index)].names)
        names->addObject(KTString::createWithCString(name.c_str()));
    return names;
}

KTRef<TestParameterProcessor> makeTestProcessor(int continuousParameters)
{
    KTRef<TestParameterProcessor> processor = KTRef<TestParameterProcessor>::adopt(KTNewObject<TestParameterProcessor>());
    for (int i = 0; i < continuousParameters; ++i) {
        TestParameter parameter;
        parameter.title = "P" + std::to_string(i);
        processor->parameters.push_back(parameter);
    }
    return processor;
}

_KTSize TestJournalingEditor::viewSize = {200, 100};
_KTSize TestJournalingEditor::growth = {0, 0};
bool TestJournalingEditor::addsSibling = false;
KTView* TestJournalingEditor::lastSibling = nullptr;

void TestJournalingEditor::makeView()
{
    KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
    view->setFrame(KTMakeRect(0, 0, viewSize.width, viewSize.height));
    _setView(view.get());
}

// The sibling goes in before the view grows, so it is already there if the growth resizes the root
// view. Growth adds to the current frame: 200 x 100 with growth {50, 0} becomes 250 x 100, and
// joining a window again would add it once more.
void TestJournalingEditor::viewWasAddedToRootView()
{
    if (addsSibling) {
        KTView* root = getView()->getRootView();
        KTRef<KTView> sibling = KTRef<KTView>::adopt(KTNewObject<KTView>());
        sibling->setFrame(KTMakeRect(0, 0, 10, 10));
        sibling->setAutoresizingMask(KTViewWidthSizable | KTViewHeightSizable);
        root->setAutoresizesSubviews(true);
        root->addSubview(sibling.get());
        // A plain pointer that holds no reference: it is good only as long as the root view keeps
        // the sibling.
        lastSibling = sibling.get();
    }
    if (growth.width != 0 || growth.height != 0) {
        const _KTRect frame = getView()->getFrame();
        getView()->setFrameSize(KTMakeSize(frame.width + growth.width, frame.height + growth.height));
    }
}

void TestJournalingEditor::updateControlsForChangeFlagAtIndex(int32_t index)
{
    // Journaled before onFlag runs, so entries from refreshes that the callback sets off come
    // after this one.
    journal.push_back("flag " + std::to_string(index));
    if (onFlag)
        onFlag(index);
}

void TestJournalingEditor::updateControls() { journal.push_back("updateControls"); }

void AudioUserInterfaceTest::SetUp()
{
    ViewTest::SetUp();
    KTAudioProcessorPanel::_resetPanels();
    KTAudioEqualizerGraphCtrl::_resetEqualizerGraphCtrl();
    TestJournalingEditor::getClassDescriptionOfClass();
    TestViewlessEditor::getClassDescriptionOfClass();
    // Statics outlive a test, so values left by the previous one are replaced here.
    TestJournalingEditor::viewSize = KTMakeSize(200, 100);
    TestJournalingEditor::growth = KTMakeSize(0, 0);
    TestJournalingEditor::addsSibling = false;
    TestJournalingEditor::lastSibling = nullptr;
}

// Windows are closed from the last to the first, and the count is read again at each step because
// one close may remove several. With three open, if closing index 2 leaves one, index 1 is skipped
// and index 0 is closed. The base fixture is torn down last.
void AudioUserInterfaceTest::TearDown()
{
    KTAudioProcessorPanel::_resetPanels();
    KTAudioEqualizerGraphCtrl::_resetEqualizerGraphCtrl();
    // A window left open (a test that ended in an assertion) would outlive
    // its loop and stand in the way of the next test's window placement.
    for (int i = KTWindow::getOpenWindows()->getCount() - 1; i >= 0; --i)
        if (i < KTWindow::getOpenWindows()->getCount())
            static_cast<KTWindow*>(KTWindow::getOpenWindows()->getObjectAtIndex(i))->close();
    ViewTest::TearDown();
}

// One list for the whole process. The fixture does not empty it, so a test that counts entries
// must clear it first.
std::vector<std::string>& recordedAlertTexts()
{
    static std::vector<std::string> texts;
    return texts;
}

int recordAlertText(const KTString*, const KTString* text, const KTString*, const KTString*, const KTString*, int)
{
    recordedAlertTexts().push_back(testUtf8(const_cast<KTString*>(text)));
    return 0;
}
