// The VST editor over a plug-in of the test's own made in this process: the
// generic column or the plug-in's editor (in a native child window before
// version 2400, in an overlay from it on) with the program bar below, the
// keys and clicks an older editor gets, program renaming and selection,
// bank and program files, and size requests from the plug-in.
#include "GtkWindowTestSupport.h"
#include "KTAudioUITestSupport.h"

#include "KTAudio/PlugIns/KTAudioPlugInBinary.h"
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/PlugIns/KTAudioPlugInHostDelegate.h"
#include "KTAudio/PlugIns/KTAudioVSTPlugIn.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorVSTController.h"
#include "KTAudio/UserInterface/Processors/KTVstPlugInView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "Platform/Events/PlatformChildWindows.h"
#include "Platform/Events/PlatformFileDialogs.h"
#include "Platform/Events/PlatformOverlayWindows.h"

#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <stdlib.h>

namespace {

// The size of the plug-in's tables, the counts it reports to the host and the numbers the tests
// expect all come from these two.
constexpr int kPrograms = 4;
constexpr int kParameters = 2;

// A VST 2 plug-in with programs, two parameters and, when asked, an editor;
// it records the editor calls it gets.
struct FakeEditorPlugIn {
    // The host works with the address of this member, so the struct has to stay in place while a
    // plug-in made from it exists.
    KTVSTEffect effect = {};
    // What the plug-in answers when asked for its interface version. It decides how the editor is
    // hosted, so a test sets it before opening.
    int32_t version = 2400;
    KTVSTRect rect = {0, 0, 300, 400}; // top, left, bottom, right: 400 x 300
    // The editor's size once open (a plug-in may change it then); 0: unchanged.
    int16_t openedWidth = 0, openedHeight = 0;
    // The current program. Names and parameter values are read and written through it, so it must
    // stay within 0 and kPrograms - 1.
    int32_t program = 0;
    // A rename copies at most 24 bytes, so the last four stay zero and end even a name of full
    // length.
    char names[kPrograms][28] = {};
    // One row for each program: selecting another program changes what the host reads without any
    // value being written.
    float parameters[kPrograms][kParameters] = {};
    // What the plug-in answers to a key down or key up; the next flag does the same for the older
    // key call. A true answer means the key was taken.
    bool takesKeys = false;
    bool takesCarbonKeys = false;
    bool takesMouse = false;
    // The pointer handed over when the editor opens. For an older plug-in it is the native
    // window's number in the form of a pointer, not something to read through.
    void* parent = nullptr;
    bool isOpen = false;
    // The editor calls in the order they came, as text, so that a test can compare a whole
    // sequence.
    std::vector<std::string> calls;
};

// entry gets nothing from which it could tell which plug-in to return, so it takes it from here.
// It must be set before a plug-in is made.
FakeEditorPlugIn* gPlugIn = nullptr;

// The plug-in's storage outlives every test: a released processor closes its
// effect when the test's autorelease pool drains, after the test's own objects.
FakeEditorPlugIn& sharedFake()
{
    // Made at the first call and never deleted, so no destructor at the end of the program can
    // take it away from an effect that is closed late.
    static FakeEditorPlugIn* const fake = new FakeEditorPlugIn;
    return *fake;
}

// Goes through the pointer entry has stored in the effect and not through gPlugIn, so calls still
// find their plug-in after TearDown has cleared the global.
FakeEditorPlugIn* fakeOf(KTVSTEffect* effect) { return static_cast<FakeEditorPlugIn*>(effect->object); }

// The single entry point for nearly all calls of the host: the opcode says which call it is and
// what the other arguments mean. An opcode not listed gets 0, the usual answer of a plug-in that
// does not know a call.
intptr_t dispatch(KTVSTEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* pointer, float option)
{
    FakeEditorPlugIn* fake = fakeOf(effect);
    switch (opcode) {
    case kKTVSTEffGetVstVersion: return fake->version;
    case kKTVSTEffSetProgram:
        // A program out of range is ignored, so fake->program can index the tables elsewhere
        // without a check.
        if (value >= 0 && value < kPrograms)
            fake->program = int32_t(value);
        return 0;
    case kKTVSTEffGetProgram: return fake->program;
    // Renames the current program, whichever that is; the call carries no index of its own that
    // would be used.
    case kKTVSTEffSetProgramName: std::strncpy(fake->names[fake->program], static_cast<char*>(pointer), 24); return 0;
    case kKTVSTEffGetProgramName: std::strcpy(static_cast<char*>(pointer), fake->names[fake->program]); return 0;
    case kKTVSTEffGetParamName: std::strcpy(static_cast<char*>(pointer), index == 0 ? "Cutoff" : "Drive"); return 0;
    // Gives out the address of the member, not a copy. The host reads the size through it after
    // this call has returned.
    case kKTVSTEffEditGetRect: *static_cast<KTVSTRect**>(pointer) = &fake->rect; return 1;
    case kKTVSTEffEditOpen:
        fake->parent = pointer;
        fake->isOpen = true;
        // The host sees 400 by 300 before the opening and the new size after it. The order is top,
        // left, bottom, right, so 450 by 320 becomes {0, 0, 320, 450}.
        if (fake->openedWidth)
            fake->rect = {0, 0, fake->openedHeight, fake->openedWidth};
        fake->calls.push_back("open");
        return 1;
    case kKTVSTEffEditClose:
        fake->isOpen = false;
        fake->calls.push_back("close");
        return 0;
    case kKTVSTEffEditDraw: fake->calls.push_back("draw"); return 0;
    case kKTVSTEffEditMouse:
        fake->calls.push_back("mouse " + std::to_string(index) + "," + std::to_string(value));
        return fake->takesMouse;
    case kKTVSTEffEditKey:
        // The value carries two things, the key in the high byte and the character in the low one.
        fake->calls.push_back("key " + std::to_string(value));
        return fake->takesCarbonKeys;
    case kKTVSTEffEditKeyDown:
    case kKTVSTEffEditKeyUp:
        // Journaled as character, virtual key and modifiers: a plain "a" going down reads "down 97
        // 0 0". The modifiers come in the float argument and are turned back into a whole number.
        fake->calls.push_back(std::string(opcode == kKTVSTEffEditKeyDown ? "down " : "up ") + std::to_string(index) + " "
            + std::to_string(value) + " " + std::to_string(int(option)));
        return fake->takesKeys;
    default: return 0;
    }
}

// Writes into the current program's row alone; an index outside the two parameters is dropped.
void setParameter(KTVSTEffect* effect, int32_t index, float value)
{
    FakeEditorPlugIn* fake = fakeOf(effect);
    if (index >= 0 && index < kParameters)
        fake->parameters[fake->program][index] = value;
}

// Reads from the current program's row, and gives 0 for an index outside it.
float getParameter(KTVSTEffect* effect, int32_t index)
{
    FakeEditorPlugIn* fake = fakeOf(effect);
    return index >= 0 && index < kParameters ? fake->parameters[fake->program][index] : 0.0f;
}

KTVSTEffect* entry(KTVSTHostCallback)
{
    // The flags are not filled in here, as the tests set them beforehand to choose whether the
    // plug-in has an editor. Whatever stands in them reaches the host as it is.
    KTVSTEffect& e = gPlugIn->effect;
    e.magic = kKTVSTMagic;
    e.dispatcher = dispatch;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.numPrograms = kPrograms;
    e.numParams = kParameters;
    e.numInputs = 2;
    e.numOutputs = 2;
    e.uniqueID = 0x54655374;
    e.version = 3;
    // The way back from the effect to its plug-in; without it fakeOf would have nothing to return.
    e.object = gPlugIn;
    return &e;
}

// The host asks the panel of an editor, as the application's delegate does.
class EditorHostDelegate : public KTAudioPlugInHostDelegate {
public:
    bool hasEditorWindow(KTAudioProcessor* processor) override
    {
        return KTAudioProcessorVSTController::hasEditorWindowForProcessor(processor);
    }
    // The last part of the way a size request takes: the plug-in calls audiomaster, the host asks
    // this delegate, and the controller's class method finds the panel of that processor.
    bool resizeEditorWindow(KTAudioProcessor* processor, int32_t width, int32_t height) override
    {
        return KTAudioProcessorVSTController::resizeEditorWindowForProcessor(processor, width, height);
    }
};

class KTAudioProcessorVSTControllerTest : public AudioUserInterfaceTest {
protected:
    void SetUp() override
    {
        AudioUserInterfaceTest::SetUp();
        // An array and not a pointer to a literal, because mkdtemp writes the folder's real name
        // over the X characters.
        char pattern[] = "/tmp/zephra-vst-editor-XXXXXX";
        folder = mkdtemp(pattern);
        // The host keeps a pointer to a member of this fixture, so TearDown has to take it back.
        KTAudioPlugInHostDelegate::setDelegate(&hostDelegate);
        KTSetAlertPanelRunner(&recordAlertText);
        recordedAlertTexts().clear();
        Platform::HeadlessFileDialogs::shared().reset();
        Platform::HeadlessChildWindows::shared().reset();
        // The fake is shared by all tests, so it is set back as a whole: version, size, journal
        // and the answers to keys. The effect is emptied too and is filled in again by entry.
        fake = FakeEditorPlugIn();
        for (int p = 0; p < kPrograms; ++p) {
            std::snprintf(fake.names[p], sizeof(fake.names[p]), "Program %d", p + 1);
            // Values by which the rows can be told apart: the first program has 0.0 and 0.1, the
            // second 0.1 and 0.2, the fourth 0.3 and 0.4.
            for (int i = 0; i < kParameters; ++i)
                fake.parameters[p][i] = 0.1f * float(p + i);
        }
        gPlugIn = &fake;
    }
    void TearDown() override
    {
        // Closing comes first, since it closes the plug-in's editor and needs the plug-in for
        // that. A test that made no plug-in has none to close.
        if (plugIn)
            KTAudioProcessorPanel::closePanelForAudioProcessor(plugIn.get());
        // Forgets panels that are still entered, such as one whose opening raised halfway.
        KTAudioProcessorPanel::_resetPanels();
        plugIn = KTRef<KTAudioVSTPlugIn>();
        gPlugIn = nullptr;
        KTSetAlertPanelRunner(nullptr);
        KTAudioPlugInHostDelegate::setDelegate(nullptr);
        Platform::HeadlessFileDialogs::shared().reset();
        Platform::HeadlessChildWindows::shared().reset();
        std::error_code ignored;
        // With an error code the call does not throw, so a folder that cannot be removed does not
        // keep the rest from being taken down.
        std::filesystem::remove_all(folder, ignored);
        AudioUserInterfaceTest::TearDown();
    }
    // The plug-in in its panel; withEditor false clears the editor flag.
    KTAudioProcessorVSTController* open(bool withEditor = true)
    {
        // Set before the plug-in is made, as entry leaves the flags alone.
        fake.effect.flags = kKTVSTFlagCanReplacing | (withEditor ? kKTVSTFlagHasEditor : 0);
        // Just a name for the description. No such file is written: the entry function is handed
        // over directly below, so no library has to be loaded.
        const std::string file = (folder / "Fake Filter.so").string();
        KTAudioPlugInDescription* description = KTNewObject<KTAudioPlugInDescription>();
        description->autorelease();
        description->setBinary(KTAudioPlugInBinary::createWithParameters(KTAudioPlugInKindVST, KTStringForSystemText(file.c_str()),
            KTSTR("Fake Filter"), KTSTR("1")));
        description->_setIdentifier(KTSTR("Fake Filter"));
        description->_setTitle(KTSTR("Fake Filter"));
        // retain and not adopt: the call gives a plug-in the caller does not own, and the fixture
        // needs it beyond this method.
        plugIn = KTRef<KTAudioVSTPlugIn>::retain(KTAudioVSTPlugIn::_createWithPlugInDescription(description, &KTAudioVSTPlugIn::audiomaster, &entry));
        // An EXPECT because the ASSERT macros return without a value and so cannot stand in a
        // method that returns one.
        EXPECT_TRUE(plugIn);
        KTAudioProcessorPanel::openPanelForAudioProcessor(plugIn.get());
        KTAudioProcessorPanel* panel = KTAudioProcessorPanel::getPanelForAudioProcessor(plugIn.get());
        // Null when the panel or a controller of this class is missing, which the tests check
        // before they use the editor.
        return panel ? KTCast<KTAudioProcessorVSTController>(panel->getController()) : nullptr;
    }
    // Looks the panel up without a check, so it may be called just while the panel is open.
    KTWindow* window() { return KTAudioProcessorPanel::getPanelForAudioProcessor(plugIn.get())->getWindow(); }
    std::vector<std::string> titlesOf(KTMenu* menu)
    {
        std::vector<std::string> titles;
        for (int i = 0; i < menu->getItemCount(); ++i)
            titles.push_back(testUtf8(menu->getItemAtIndex(i)->getTitle()));
        return titles;
    }
    // Gives the index if exactly one item is checked, -1 for none and -2 for more. With items 1
    // and 3 checked it goes from -1 to 1 and then to -2, so two check marks cannot pass for one.
    int checkedIndex(KTMenu* menu)
    {
        int checked = -1;
        for (int i = 0; i < menu->getItemCount(); ++i)
            if (menu->getItemAtIndex(i)->isChecked())
                checked = checked == -1 ? i : -2;
        return checked;
    }
    // Gives the action to the editor itself, without a menu or a window in between. For the file
    // commands the name is the same as the item's title.
    void send(KTAudioProcessorVSTController* editor, const char* name)
    {
        editor->handleAction(KTAction::createWithName(KTString::createWithCString(name)));
    }

    std::filesystem::path folder;
    FakeEditorPlugIn& fake = sharedFake();
    EditorHostDelegate hostDelegate;
    KTRef<KTAudioVSTPlugIn> plugIn;
};

TEST_F(KTAudioProcessorVSTControllerTest, WithoutAnEditorTheGenericColumnStandsAboveTheBar)
{
    KTAudioProcessorVSTController* editor = open(false);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getVstPlugInView(), nullptr);
    EXPECT_EQ(editor->getParameterControllers()->getCount(), kParameters);
    const _KTRect view = editor->getView()->getFrame();
    // The column of two rows, the bar 44 more.
    const _KTRect column = static_cast<KTView*>(editor->getView()->getSubviews()->getObjectAtIndex(0))->getFrame();
    EXPECT_EQ(editor->getEditorSize().height, column.height);
    EXPECT_EQ(view.height, column.height + 44);
    EXPECT_EQ(view.width, 354);
    EXPECT_EQ(window()->getContentSize().height, view.height);

    KTPullDownButton* file = editor->getFilePullDown();
    EXPECT_EQ(testUtf8(file->getTitle()), "File");
    EXPECT_EQ(titlesOf(file->getMenu()), (std::vector<std::string>{"Load bank", "Save bank", "Load effect", "Save effect"}));
    // 50 wide and 12 from the right edge, which puts it at 292 in a view of 354.
    EXPECT_EQ(file->getFrame().x, 354 - 50 - 12);
    // The bar begins 44 above the lower edge and the button stands 12 further down, hence 32.
    EXPECT_EQ(file->getFrame().y, view.height - 32);
    EXPECT_EQ(file->getAutoresizingMask(), 9);

    const float n = 150; // 354 - 104, limited
    KTPullDownButton* programs = editor->getProgramPullDown();
    // The name field begins at 12 and is 150 wide, then comes a gap of 6: the arrow stands at 168.
    EXPECT_EQ(programs->getFrame().x, 12 + n + 6);
    EXPECT_EQ(programs->getFrame().y, view.height - 32);
    EXPECT_EQ(programs->getFrame().width, 18);
    EXPECT_EQ(programs->getFrame().height, 20);
    EXPECT_EQ(programs->getAutoresizingMask(), 12);
    EXPECT_EQ(titlesOf(programs->getMenu()), (std::vector<std::string>{"Program 1", "Program 2", "Program 3", "Program 4"}));
    // The tag is the program's index.
    for (int i = 0; i < kPrograms; ++i)
        EXPECT_EQ(programs->getMenu()->getItemAtIndex(i)->getTag(), i);
    // The plug-in starts with program 0, so its item has the one check mark.
    EXPECT_EQ(checkedIndex(programs->getMenu()), 0);
    EXPECT_EQ(editor->getProgramNameField()->getFrame().width, n);
    EXPECT_EQ(testUtf8(editor->getProgramNameField()->getStringValue()), "Program 1");
}

TEST_F(KTAudioProcessorVSTControllerTest, TheNameFieldWidthFollowsTheEditorWidthWithinItsLimits)
{
    // The field gets the editor's width less 104, within 20 and 150: 400 gives 296 and is cut to
    // 150, 200 gives 96 and stays, 100 gives -4 and is raised to 20.
    const std::pair<int16_t, float> cases[] = {{400, 150}, {200, 96}, {100, 20}};
    for (const auto& [width, field] : cases) {
        SCOPED_TRACE(width);
        // Top, left, bottom, right: the height stays 200 while the width changes.
        fake.rect = {0, 0, 200, width};
        KTAudioProcessorVSTController* editor = open();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getView()->getFrame().width, width);
        EXPECT_EQ(editor->getView()->getFrame().height, 200 + 44);
        EXPECT_EQ(editor->getProgramNameField()->getFrame().width, field);
        EXPECT_EQ(editor->getProgramPullDown()->getFrame().x, 12 + field + 6);
        // Closed inside the loop, so that the next round makes a new panel and plug-in with the
        // new size.
        KTAudioProcessorPanel::closePanelForAudioProcessor(plugIn.get());
    }
}

TEST_F(KTAudioProcessorVSTControllerTest, OlderPlugInsDrawIntoAChildWindowNewerOnesIntoAnOverlay)
{
    // The last version before the limit; the second half of the test uses the first one from it
    // on.
    fake.version = 2399;
    KTAudioProcessorVSTController* editor = open();
    ASSERT_NE(editor, nullptr);
    auto* hosting = KTCast<KTVstPlugInView>(editor->getVstPlugInView());
    ASSERT_NE(hosting, nullptr);
    EXPECT_EQ(hosting->getAutoresizingMask(), 18);
    const auto& children = Platform::HeadlessChildWindows::shared().getChildren();
    ASSERT_EQ(children.size(), 1u);
    // The plug-in got the child window's number cast to a pointer, so the test makes the same cast
    // to compare.
    EXPECT_EQ(fake.parent, reinterpret_cast<void*>(uintptr_t(children.begin()->first)));
    EXPECT_EQ(children.begin()->second.frame.width, 400);
    EXPECT_EQ(children.begin()->second.frame.height, 300);
    EXPECT_TRUE(fake.isOpen);
    hosting->display();
    // Displaying the view has to ask the plug-in to draw, since the host does not know what the
    // editor looks like.
    EXPECT_EQ(fake.calls.back(), "draw");
    KTAudioProcessorPanel::closePanelForAudioProcessor(plugIn.get());
    EXPECT_FALSE(fake.isOpen) << "closing the panel closes the editor";
    EXPECT_TRUE(Platform::HeadlessChildWindows::shared().getChildren().empty());

    fake.version = 2400;
    // Still holds the calls of the first half, and the comparison below wants the list to be
    // "open" alone.
    fake.calls.clear();
    editor = open();
    ASSERT_NE(editor, nullptr);
    auto* overlay = KTCast<KTOverlayedView>(editor->getVstPlugInView());
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isOpen());
    EXPECT_TRUE(Platform::HeadlessOverlayWindows::shared().isCompositing(overlay->getOverlayIdentifier()));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"open"}));
    EXPECT_EQ(overlay->getFrame().width, 400);
    EXPECT_EQ(overlay->getFrame().height, 300);
    EXPECT_EQ(editor->getView()->getAutoresizingMask(), 18);
    KTAudioProcessorPanel::closePanelForAudioProcessor(plugIn.get());
    EXPECT_FALSE(fake.isOpen);
}

TEST_F(KTAudioProcessorVSTControllerTest, AnEditorThatGrowsOnOpeningGrowsThePanel)
{
    fake.version = 2399;
    // The size before opening stays 400 by 300, so the larger numbers below can come from nowhere
    // but a second look after the opening.
    fake.openedWidth = 450;
    fake.openedHeight = 320;
    KTAudioProcessorVSTController* editor = open();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getView()->getFrame().width, 450);
    // The bar keeps its 44 under the larger editor: 320 + 44 is 364.
    EXPECT_EQ(editor->getView()->getFrame().height, 320 + 44);
    EXPECT_EQ(window()->getContentSize().width, 450);
    EXPECT_EQ(window()->getContentSize().height, 320 + 44);
}

TEST_F(KTAudioProcessorVSTControllerTest, ASizeRequestFromThePlugInGrowsTheWindowByTheDifference)
{
    KTAudioProcessorVSTController* editor = open();
    ASSERT_NE(editor, nullptr);
    const _KTSize before = window()->getContentSize();
    // Calls the host as the plug-in would, with the width as index and the height as value. The 1
    // says that the request was carried out.
    EXPECT_EQ(KTAudioVSTPlugIn::audiomaster(&fake.effect, kKTVSTHostSizeWindow, 460, 340, nullptr, 0.0f), 1);
    // The editor goes from 400 by 300 to 460 by 340, so the window gains 60 and 40 and the bar
    // keeps its height.
    EXPECT_EQ(window()->getContentSize().width, before.width + 60);
    EXPECT_EQ(window()->getContentSize().height, before.height + 40);
    EXPECT_EQ(editor->getVstPlugInView()->getFrame().width, 460);
    EXPECT_EQ(editor->getVstPlugInView()->getFrame().height, 340);
}

// One key as the event carries it and the call the plug-in should get for it. Title is the event's
// last argument, which for F1 is the number of the function key.
struct KeyCase {
    const char* name;
    const char* entered;
    int flags;
    unsigned short title;
    std::string expected; // "down <character> <virtual key> <modifiers>", or "" when not offered
};

TEST_F(KTAudioProcessorVSTControllerTest, KeysReachAnOlderEditorAsThePlugInInterfaceNamesThem)
{
    fake.version = 2399;
    KTAudioProcessorVSTController* editor = open();
    ASSERT_NE(editor, nullptr);
    auto* hosting = KTCast<KTVstPlugInView>(editor->getVstPlugInView());
    ASSERT_NE(hosting, nullptr);
    // Keys that type nothing come as character 0 with a virtual key, letters as their character
    // with virtual key 0. Shift adds 1, option 2 and control 4, so all three give 7. The keypad
    // digit and the empty event are not offered as a key down.
    const KeyCase cases[] = {
        {"left", "", KTLeftArrowKeyFlag, 0, "down 0 11 0"},
        {"up", "", KTUpArrowKeyFlag, 0, "down 0 12 0"},
        {"right", "", KTRightArrowKeyFlag, 0, "down 0 13 0"},
        {"down", "", KTDownArrowKeyFlag, 0, "down 0 14 0"},
        {"insert", "", KTInsertKeyFlag, 0, "down 0 21 0"},
        {"forward delete", "", KTForwardDeleteKeyFlag, 0, "down 0 22 0"},
        {"backspace", "\b", 0, 0, "down 0 1 0"},
        {"backspace flag", "", KTBackspaceKeyFlag, 0, "down 0 1 0"},
        {"return", "\r", 0, 0, "down 0 4 0"},
        {"space", " ", 0, 0, "down 0 7 0"},
        {"F1", "", KTFunctionKeyFlag, 1, "down 0 40 0"},
        {"letter", "a", 0, 0, "down 97 0 0"},
        {"shift", "A", KTShiftKeyFlag, 0, "down 65 0 1"},
        {"option", "a", KTOptionKeyFlag, 0, "down 97 0 2"},
        {"control", "a", KTControlKeyFlag, 0, "down 97 0 4"},
        {"all three", "a", KTShiftKeyFlag | KTOptionKeyFlag | KTControlKeyFlag, 0, "down 97 0 7"},
        {"keypad", "5", KTKeypadKeyFlag, 0, ""},
        {"nothing", "", 0, 0, ""},
    };
    // The plug-in takes all it is offered, so a skipped event in a case means that it was not
    // offered.
    fake.takesKeys = true;
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake.calls.clear();
        KTEvent* event = KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTString::createWithCString(c.entered), c.flags, c.title);
        // False means that the plug-in took the key and the view has nothing left to do with it;
        // true leaves the event to others.
        const bool skipped = hosting->skipsEvent(event);
        if (c.expected.empty()) {
            // Not offered concerns the newer call. The older one, which journals "key ", may still
            // have been tried.
            EXPECT_TRUE(fake.calls.empty() || fake.calls[0].rfind("key ", 0) == 0) << (fake.calls.empty() ? "" : fake.calls[0]);
            EXPECT_TRUE(skipped);
        } else {
            // Stops here on an empty list, as the next line reads its first entry.
            ASSERT_FALSE(fake.calls.empty());
            EXPECT_EQ(fake.calls[0], c.expected);
            EXPECT_FALSE(skipped) << "the plug-in took it";
        }
    }

    // A repeat is a key up, then a key down; a key up is a key up.
    fake.calls.clear();
    // The answer is not looked at here; what counts is that the plug-in gets two calls for one
    // event.
    hosting->skipsEvent(KTEvent::createKeyEventWithStringAndFlags(KTKeyRepeatEvent, KTSTR("a"), 0, 0));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"up 97 0 0", "down 97 0 0"}));
    fake.calls.clear();
    hosting->skipsEvent(KTEvent::createKeyEventWithStringAndFlags(KTKeyUpEvent, KTSTR("a"), 0, 0));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"up 97 0 0"}));

    // A refused key goes on to the older key call, then to the view's own handling.
    fake.takesKeys = false;
    fake.calls.clear();
    EXPECT_TRUE(hosting->skipsEvent(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR("b"), 0, 'B')));
    // The title goes into the high byte and the character into the low one: 66 * 256 + 98 is
    // 16994. It follows the refused "down" and must not come before it.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"down 98 0 0", "key " + std::to_string(('B' << 8) | 'b')}));
    fake.takesCarbonKeys = true;
    // The newer call still refuses, but the older one takes the key now, and that is enough for
    // the event not to be skipped.
    EXPECT_FALSE(hosting->skipsEvent(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR("b"), 0, 'B')));
    EXPECT_FALSE(hosting->handleEvent(KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR("b"), 0, 'B')))
        << "what the plug-in took is not handled again";
}

TEST_F(KTAudioProcessorVSTControllerTest, RenamingAProgramUpdatesFieldMenuItemAndTheHostsName)
{
    KTAudioProcessorVSTController* editor = open(false);
    ASSERT_NE(editor, nullptr);
    KTMenu* menu = editor->getProgramPullDown()->getMenu();
    // Sends the item's action as choosing it would. The plug-in, the check mark and the name field
    // all have to follow.
    menu->getItemAtIndex(2)->sendAction();
    EXPECT_EQ(plugIn->getIndexOfCurrentProgram(), 2);
    EXPECT_EQ(checkedIndex(menu), 2);
    EXPECT_EQ(testUtf8(editor->getProgramNameField()->getStringValue()), "Program 3");

    editor->getProgramNameField()->setStringValue(KTSTR("Warm Pad"));
    // Setting the text from code stands in for typing, so the action that ends an edit is sent by
    // hand.
    send(editor, "KTVstProgramNameChanged");
    // The new name lands in row 2 because that program was selected before; the rename itself
    // applies to the current program.
    EXPECT_EQ(std::string(fake.names[2]), "Warm Pad");
    EXPECT_EQ(testUtf8(menu->getItemAtIndex(2)->getTitle()), "Warm Pad");
    EXPECT_EQ(testUtf8(editor->getProgramNameField()->getStringValue()), "Warm Pad");
    // The list the host keeps has to change along with the plug-in, or the next menu made from it
    // would show the old name.
    EXPECT_EQ(testUtf8(static_cast<KTString*>(plugIn->getProgamNames()->getObjectAtIndex(2))), "Warm Pad");
}

TEST_F(KTAudioProcessorVSTControllerTest, ABankSavedAndLoadedBackListsItsNamesAndKeepsTheProgram)
{
    KTAudioProcessorVSTController* editor = open(false);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(testUtf8(KTAudioProcessorVSTController::getBankFileType()->getExtension()), "fxb");
    EXPECT_EQ(testUtf8(KTAudioProcessorVSTController::getPresetFileType()->getTitle()), "VST Preset");
    const std::string bank = (folder / "Saved.fxb").string();
    // The answer has to be waiting before the command is sent, as the dialog takes it instead of
    // asking anyone.
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(bank);
    send(editor, "Save bank");
    ASSERT_TRUE(std::filesystem::exists(bank));

    // Changed in the plug-in itself and past the host, so that nothing but loading the bank can
    // bring the old names back.
    std::strcpy(fake.names[0], "Changed");
    std::strcpy(fake.names[3], "Changed too");
    // The bank was saved with program 0 current. Selecting 1 now shows that loading keeps the
    // present choice and not the one at the time of saving.
    editor->getProgramPullDown()->getMenu()->getItemAtIndex(1)->sendAction();
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({bank});
    send(editor, "Load bank");
    KTMenu* menu = editor->getProgramPullDown()->getMenu();
    // All four names are as they were when the bank was saved, the two overwritten ones included.
    EXPECT_EQ(titlesOf(menu), (std::vector<std::string>{"Program 1", "Program 2", "Program 3", "Program 4"}));
    EXPECT_EQ(checkedIndex(menu), 1);
    EXPECT_EQ(plugIn->getIndexOfCurrentProgram(), 1);
    EXPECT_EQ(testUtf8(editor->getProgramNameField()->getStringValue()), "Program 2");
    EXPECT_TRUE(recordedAlertTexts().empty());
}

TEST_F(KTAudioProcessorVSTControllerTest, ARefusedUnreadableCancelledOrSeveralFilesChangeNothing)
{
    KTAudioProcessorVSTController* editor = open(false);
    ASSERT_NE(editor, nullptr);
    const std::string refused = (folder / "Other.fxp").string();
    // A file that can be read but holds no program for this plug-in, so it is refused with an
    // alert and not passed over.
    std::ofstream(refused) << "CcnK this is no program of this plug-in";
    const std::string other = (folder / "Another.fxp").string();
    std::ofstream(other) << "x";
    const float before = fake.parameters[0][0];
    auto& dialogs = Platform::HeadlessFileDialogs::shared();

    dialogs.queueOpenAnswer({refused});
    send(editor, "Load effect");
    ASSERT_EQ(recordedAlertTexts().size(), 1u);
    // The alert has to name the file that was refused.
    EXPECT_NE(recordedAlertTexts()[0].find("Other.fxp"), std::string::npos);

    recordedAlertTexts().clear();
    // No file of this name was written. Unlike the refused one, it is passed over without an
    // alert.
    dialogs.queueOpenAnswer({(folder / "missing.fxp").string()});
    send(editor, "Load effect");
    dialogs.queueCancel();
    send(editor, "Load bank");
    // Two files at once are not taken at all, not even the first of them; it would have raised an
    // alert as before.
    dialogs.queueOpenAnswer({refused, other});
    send(editor, "Load effect");
    // Covers the three commands since the list was cleared: the missing file, the cancelled dialog
    // and the two files.
    EXPECT_TRUE(recordedAlertTexts().empty());
    EXPECT_EQ(fake.parameters[0][0], before);
    EXPECT_EQ(std::string(fake.names[0]), "Program 1");
    EXPECT_EQ(checkedIndex(editor->getProgramPullDown()->getMenu()), 0);
}

TEST_F(KTAudioProcessorVSTControllerTest, ProgramNamesThatDoNotMatchTheCountFailTheAssertion)
{
    // The plug-in is made here and not with open, which would also open the panel, and that has to
    // wait until the counts differ.
    fake.effect.flags = 0;
    gPlugIn = &fake;
    const std::string file = (folder / "Fake Filter.so").string();
    KTAudioPlugInDescription* description = KTNewObject<KTAudioPlugInDescription>();
    description->autorelease();
    description->setBinary(KTAudioPlugInBinary::createWithParameters(KTAudioPlugInKindVST, KTStringForSystemText(file.c_str()),
        KTSTR("Fake Filter"), KTSTR("1")));
    description->_setTitle(KTSTR("Fake Filter"));
    plugIn = KTRef<KTAudioVSTPlugIn>::retain(KTAudioVSTPlugIn::_createWithPlugInDescription(description, &KTAudioVSTPlugIn::audiomaster, &entry));
    ASSERT_TRUE(plugIn);
    // Called for its effect: the list is made while the plug-in reports 4 programs.
    plugIn->getProgamNames();
    // Now the plug-in reports 5 while the list has 4 names, the mismatch the controller checks for
    // before it makes the menu.
    fake.effect.numPrograms = kPrograms + 1;
    KTException* failure = KTCatchException([&] { KTAudioProcessorPanel::openPanelForAudioProcessor(plugIn.get()); });
    ASSERT_NE(failure, nullptr);
    // The reason contains the text of the failed condition, which tells this assertion from others
    // on the way.
    EXPECT_NE(testUtf8(failure->getReason()).find("audioVSTPlugIn->getProgamCount() == programNames->getCount()"), std::string::npos);
    // Set back before TearDown closes the plug-in, so that the count agrees with the tables again.
    fake.effect.numPrograms = kPrograms;
}

} // namespace

//==============================================================================
// On the display: an older plug-in's editor gets an X11 window of its own
// inside the panel, at the editor's place and size, gone with the panel.

namespace {

TEST(KTAudioProcessorVSTControllerSmokeTest, AnOlderEditorDrawsIntoAnX11ChildWindowOfThePanel)
{
    // Declared first and so destroyed last: objects released late go while the pool's scope is
    // ending, after application and display.
    ScopedPool pool;
    DisplayLoopScope display;
    if (!display.loop)
        GTEST_SKIP() << "no display to open a window on";
    // The checks below treat the plug-in's parent as an X11 window, which it cannot be on a
    // display of another kind.
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()))
        GTEST_SKIP() << "the display is not an X11 one";
    RecordingApplicationScope application;
    // Begins without panels from earlier tests, as there is no fixture here to do it.
    KTAudioProcessorPanel::_resetPanels();
    FakeEditorPlugIn& fake = sharedFake();
    fake = FakeEditorPlugIn();
    fake.version = 2399;
    fake.effect.flags = kKTVSTFlagHasEditor;
    gPlugIn = &fake;
    {
        // The inner block ends the reference to the plug-in before gPlugIn is cleared.
        KTAudioPlugInDescription* description = KTNewObject<KTAudioPlugInDescription>();
        description->autorelease();
        description->setBinary(KTAudioPlugInBinary::createWithParameters(KTAudioPlugInKindVST, KTSTR("/tmp/Fake Filter.so"),
            KTSTR("Fake Filter"), KTSTR("1")));
        description->_setTitle(KTSTR("Fake Filter"));
        KTRef<KTAudioVSTPlugIn> plugIn =
            KTRef<KTAudioVSTPlugIn>::retain(KTAudioVSTPlugIn::_createWithPlugInDescription(description, &KTAudioVSTPlugIn::audiomaster, &entry));
        ASSERT_TRUE(plugIn);
        KTAudioProcessorPanel::openPanelForAudioProcessor(plugIn.get());
        KTAudioProcessorPanel* panel = KTAudioProcessorPanel::getPanelForAudioProcessor(plugIn.get());
        ASSERT_NE(panel, nullptr);
        // The window is shown and drawn before the attributes are read; until then its child could
        // not be viewable.
        ASSERT_NE(showAndDrawWindow(display.loop.get(), panel->getWindow()), nullptr);
        ASSERT_NE(fake.parent, nullptr) << "the editor got a native window";
        Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        XWindowAttributes attributes;
        // The number comes back from the pointer by the opposite cast. XGetWindowAttributes
        // returns 0 when it fails, so the fields are read after a success.
        ASSERT_NE(XGetWindowAttributes(x, Window(uintptr_t(fake.parent)), &attributes), 0);
        EXPECT_EQ(attributes.width, 400);
        EXPECT_EQ(attributes.height, 300);
        // X11 gives the position relative to the parent window, so 0, 0 is the upper left corner,
        // where the editor's view stands above the bar.
        EXPECT_EQ(attributes.x, 0);
        EXPECT_EQ(attributes.y, 0);
        // Viewable is more than mapped: the windows around it have to be mapped as well.
        EXPECT_EQ(attributes.map_state, IsViewable);
        KTAudioProcessorPanel::closePanelForAudioProcessor(plugIn.get());
        // Lets the events that closing has left in the queue run before the result is checked.
        runPendingEvents();
        EXPECT_FALSE(fake.isOpen);
    }
    KTAudioProcessorPanel::_resetPanels();
    gPlugIn = nullptr;
}

} // namespace
