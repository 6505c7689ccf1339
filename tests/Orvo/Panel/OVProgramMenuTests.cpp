// The panel's "Program" pull-down as a user works it: each item chosen from
// the button's own menu reaches the panel and does its work (a new program,
// the file panels, the sheets), and a program built with the window's
// controls, saved and opened again, comes back as it was, as does a key.
#include "PanelTestSupport.h"

#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTScopeExit.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Controls/KTControlMatrix.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "Orvo/Panel/OVExportMidiSheet.h"
#include "Orvo/Panel/OVInfoPanelController.h"
#include "Orvo/Panel/OVSetupController.h"
#include "Orvo/Programs/OVKeyMapping.h"
#include "Orvo/Programs/OVParameterMapping.h"
#include "Orvo/Programs/OVProgram.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Collects the log lines for as long as the object lives. There is one sink for the whole program,
// and the destructor clears it without restoring an earlier one, so two of these must not overlap;
// the tests give each its own scope.
class ProgramMenuLog {
public:
    ProgramMenuLog() { KTSetLogSink(&ProgramMenuLog::append, this); }
    ~ProgramMenuLog() { KTSetLogSink(nullptr, nullptr); }
    // The sink holds this object's address. A copy would not receive any lines, and its destructor
    // would cut off the original.
    ProgramMenuLog(const ProgramMenuLog&) = delete;
    ProgramMenuLog& operator=(const ProgramMenuLog&) = delete;
    // "not handled" in a line tells that an action found nobody to take it. A menu item wired to a
    // wrong name would otherwise just do nothing.
    bool saysNotHandled() const
    {
        for (const std::string& line : lines)
            if (line.find("not handled") != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    // Static, because the sink is a plain function pointer; the object comes back through the
    // context. The line is copied into a string, so it need not outlive the call.
    static void append(const char* line, void* context) { static_cast<ProgramMenuLog*>(context)->lines.emplace_back(line); }
};

// Works the controls as a user does: values are set and then sent by the control itself, so the
// wiring between control and controller is tested along with the result.
class ProgramMenuTest : public PanelTest {
protected:
    void TearDown() override
    {
        // A test that stops at a failed assertion can leave an export running or a sheet open.
        // Both are ended while the panel still exists, before the base class takes it down.
        if (controller) {
            controller->stopExportKeyMappingIfNeeded();
            if (KTRootView* root = rootView(); root && root->getSheetController())
                root->stopSheetController();
        }
        PanelTest::TearDown();
    }
    // Null when the panel or its window is missing, so TearDown can also run after a set-up that
    // failed halfway.
    KTRootView* rootView() { return panel && panel->getWindow() ? panel->getWindow()->getRootView() : nullptr; }
    // The control's value set and its action sent, as a user's edit of it does.
    static void edit(KTControl* control, float value)
    {
        // A fatal assertion leaves only this helper, not the test that called it. The test goes
        // on, and the failure is still recorded.
        ASSERT_NE(control, nullptr);
        control->setFloatValue(value);
        control->sendAction();
    }
    static void editText(KTControl* control, const char* text)
    {
        ASSERT_NE(control, nullptr);
        control->setStringValue(KTString::createWithCString(text));
        control->sendAction();
    }
    // An unknown matrix gives null, which edit() and editText() report as a failure.
    KTControl* cell(const char* matrix, int index)
    {
        auto* cells = outlet<KTControlMatrix>(matrix);
        return cells ? KTCast<KTControl>(cells->getSubviews()->getObjectAtIndex(index)) : nullptr;
    }
    // The key's row selected in the table, as a click on it does.
    void selectKey(int key)
    {
        table->selectRow(OVProcessorController::getTableViewRowForKey(key), false);
        // Selecting the row changes just the table. The action is what makes the controller take
        // over the key.
        table->sendActionWithClickCount(1);
    }
    // The length is passed along because archives are binary: a string built from the pointer
    // alone would end at the first zero byte. Missing data becomes an empty string.
    static std::string bytesOf(KTData* data)
    {
        return data ? std::string(static_cast<const char*>(data->getBytes()), size_t(data->getLength())) : std::string();
    }
    // The object's archive, as written into the file at documentPath when
    // one is given (its phrases then record where the file lies).
    static std::string archiveOf(KTObject* object, const std::string& documentPath = "")
    {
        // The scope has to stay alive until the archive is made, since phrases look up the
        // document's place while they are being written. Without a path the scope is opened with
        // null.
        QVSourceWavePool::DocumentScope document(documentPath.empty() ? nullptr : posixFilePath(documentPath));
        KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
        return bytesOf(archiver->getDataForRootObject(object));
    }
};

TEST_F(ProgramMenuTest, EveryItemOfTheProgramPullDownReachesThePanel)
{
    // Two keys are mapped so that "New" has more to clear than the selected one. A key is selected
    // because "Save Key..." is available only then.
    mapPhrase(60);
    mapPhrase(64);
    selectKey(64);
    ASSERT_NE(controller->getSelectedKeyMapping(), nullptr);

    // What each item must open: the number of save and open panels, and the class of its sheet, or
    // null when no sheet may appear. A wrongly wired item shows up as a wrong count even if it
    // opens something.
    const struct {
        const char* title;
        int saveDialogs;
        int openDialogs;
        const char* sheetClass;
    } items[] = {
        {"Save...", 1, 0, nullptr},
        {"Open...", 0, 1, nullptr},
        {"Save Key...", 1, 0, nullptr},
        {"Open Key...", 0, 1, nullptr},
        {"Export Sound...", 1, 0, nullptr},
        {"Export MIDI...", 0, 0, "OVExportMidiSheet"},
        {"Setup...", 0, 0, "OVSetupController"},
        {"About...", 0, 0, "OVInfoPanelController"},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.title);
        // Clears what the item before recorded, so the counts below belong to this item alone.
        dialogs().reset();
        // Every file panel is cancelled: what is under test is that it opened.
        for (int i = 0; i < item.saveDialogs + item.openDialogs; ++i)
            dialogs().queueCancel();
        ProgramMenuLog log;
        ASSERT_TRUE(chooseProgramCommand(item.title));
        EXPECT_FALSE(log.saysNotHandled());
        EXPECT_EQ(int(dialogs().getSaveRecords().size()), item.saveDialogs);
        EXPECT_EQ(int(dialogs().getOpenRecords().size()), item.openDialogs);
        KTViewController* sheet = rootView()->getSheetController();
        if (item.sheetClass) {
            ASSERT_NE(sheet, nullptr);
            // Compared by class name, which lets one table cover sheets of different types.
            EXPECT_EQ(textOf(sheet->getClassDescription()->getClassname()), item.sheetClass);
            // Closed as its Cancel button closes it: the export sheet lets go
            // of its bindings as it closes.
            if (auto* exportSheet = KTCast<OVExportMidiSheet>(sheet))
                exportSheet->performCancel(nullptr);
            else
                rootView()->stopSheetController();
        } else {
            EXPECT_EQ(sheet, nullptr);
        }
    }

    // "New" last: it empties the program.
    ProgramMenuLog log;
    ASSERT_TRUE(chooseProgramCommand("New"));
    EXPECT_FALSE(log.saysNotHandled());
    EXPECT_EQ(textOf(program()->getTitle()), "New Program");
    EXPECT_EQ(program()->getMappingForKey(60), nullptr);
    EXPECT_EQ(program()->getMappingForKey(64), nullptr);
    // "New" also returns to the first tab, so the panel doesn't stay on an editor for a phrase
    // that is gone.
    EXPECT_EQ(controller->getTabView()->getSelectedItemIndex(), 0);
}

// The program is built through the controls, saved, cleared and opened again. It is compared
// twice: byte for byte as a state, and value by value, so that a failure also tells which part was
// lost.
TEST_F(ProgramMenuTest, AProgramBuiltInTheWindowComesBackWholeFromItsFile)
{
    // Keys with phrases of their own, each edited with the key controls.
    const struct {
        // Values differ from key to key and include negative ones and the limits 0 and 1, so
        // swapped keys or mixed-up settings can't cancel out. The volumes are slider positions,
        // not gains.
        int key;
        float pitch, formant, volume, panorama, quantize;
    } keys[] = {{48, 0.25f, -0.5f, 0.7f, -0.4f, 0.0f}, {60, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f}, {67, -1.0f, 0.75f, 0.3f, 0.9f, 0.5f}};
    for (const auto& k : keys) {
        // Each phrase gets a number and a file name of its own, here 1.5 for key 48, 1.75 for key
        // 60 and about 1.9 for key 67, so that exchanged phrases would change the state.
        mapPhrase(uint8_t(k.key), makePhrase(0.5 + 0.25 * k.key / 12.0, -1, "key" + std::to_string(k.key) + ".wav"));
        selectKey(k.key);
        // The sliders edit whichever key is selected. Without this check, a failed selection would
        // send the values to another key.
        ASSERT_EQ(controller->getSelectedKeyMapping(), program()->getMappingForKey(uint8_t(k.key)));
        edit(outlet<KTSlider>("pitchSlider"), k.pitch);
        edit(outlet<KTSlider>("formantSlider"), k.formant);
        edit(outlet<KTSlider>("volumeSlider"), k.volume);
        edit(outlet<KTSlider>("panoramaSlider"), k.panorama);
        edit(outlet<KTSlider>("quantizeSlider"), k.quantize);
    }
    program()->getMappingForKey(67)->setTitle(KTSTR("Renamed Phrase"));
    // The program's name, tempo, voice mode and parameter rows.
    editText(outlet<KTTextField>("programNameField"), "Built Here");
    edit(outlet<KTTextField>("tempoField"), 97.0f);
    auto* voiceMode = outlet<KTPopUpButton>("voiceModePopUp");
    ASSERT_NE(voiceMode, nullptr);
    // Item 1 is chosen below, so there have to be at least two.
    ASSERT_GT(voiceMode->getItemCount(), 1);
    voiceMode->setIntValue(1);
    voiceMode->sendAction();
    edit(cell("valueMatrix", 2), 0.8f);
    cell("targetMatrix", 2)->setIntValue(3);
    cell("targetMatrix", 2)->sendAction();
    editText(cell("keyZoneMatrix", 2), "50-70");

    KTData* built = instrument->getParameterState();
    ASSERT_NE(built, nullptr);
    // Copied into a string before saving, since it must survive the clearing and reopening of the
    // program.
    const std::string before = bytesOf(built);
    OVProgram* saved = program();
    // Pitch and gain are noted as plain numbers now, because "New" empties the program. The gain
    // can't be compared with the table above, which holds the fader position it was converted
    // from.
    const float savedPitch = saved->getMappingForKey(48)->getPitch();
    const float savedGain = saved->getMappingForKey(67)->getGain();
    const std::string file = path("Built Here.zphd");
    dialogs().queueSaveAnswer(file);
    ASSERT_TRUE(chooseProgramCommand("Save..."));
    ASSERT_EQ(dialogs().getSaveRecords().size(), 1u);
    // The panel suggests the program's title with the extension added, which shows that the edited
    // name had already reached the program.
    EXPECT_EQ(dialogs().getSaveRecords()[0].name, "Built Here.zphd");
    {
        // The file holds the state with its phrases knowing where it lies.
        QVSourceWavePool::DocumentScope document(posixFilePath(file));
        // The block ends the scope right after this comparison. The state taken after reopening is
        // compared with one made outside any document scope, so it has to be made outside one too.
        EXPECT_EQ(fileContents(file), bytesOf(instrument->getParameterState()));
    }

    // Clears everything first, so whatever is found later can only have come from the file.
    ASSERT_TRUE(chooseProgramCommand("New"));
    ASSERT_EQ(program()->getMappingForKey(48), nullptr);
    dialogs().queueOpenAnswer({file});
    ASSERT_TRUE(chooseProgramCommand("Open..."));

    // The whole state as the instrument writes it, and what it is made of.
    EXPECT_EQ(bytesOf(instrument->getParameterState()), before);
    EXPECT_EQ(textOf(program()->getTitle()), "Built Here");
    EXPECT_EQ(instrument->getTempo(), 97.0);
    EXPECT_EQ(program()->getVoiceMode(), 1);
    EXPECT_EQ(instrument->getParameterAtIndex(2), 0.8f);
    OVParameterMapping* row = program()->getParameterMappingAtIndex(2);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(int(row->getTarget()), 3);
    EXPECT_EQ(row->getMinKey(), 50);
    EXPECT_EQ(row->getMaxKey(), 70);
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        OVKeyMapping* mapping = program()->getMappingForKey(uint8_t(k.key));
        ASSERT_NE(mapping, nullptr);
        ASSERT_NE(mapping->getArrangement(), nullptr);
        EXPECT_EQ(mapping->getPanorama(), k.panorama);
        EXPECT_EQ(mapping->getQuantizeFactor(), k.quantize);
    }
    EXPECT_EQ(program()->getMappingForKey(48)->getPitch(), savedPitch);
    EXPECT_EQ(program()->getMappingForKey(67)->getGain(), savedGain);
    EXPECT_EQ(textOf(program()->getMappingForKey(67)->getTitle()), "Renamed Phrase");
    int mapped = 0;
    // Goes through all 128 keys, not just the three that were built, so a mapping that appeared on
    // some other key is caught too.
    for (int key = 0; key < 128; ++key)
        mapped += program()->getMappingForKey(uint8_t(key)) ? 1 : 0;
    EXPECT_EQ(mapped, 3);
}

// A save that cannot write its file says in an alert of its own title why,
// as the command line says it, and lists nothing among the recently used
// files; a save that writes lists the file under the name it was written
// with, the extension the program adds included.
TEST_F(ProgramMenuTest, ASaveThatCannotWriteSaysWhyAndOnlyWrittenFilesAreListed)
{
    mapPhrase(62);
    selectKey(62);
    // The name mixes spaces, accents and other scripts, so a path damaged anywhere on its way to
    // the alert would no longer match.
    const std::string readOnly = path("lecture seule 読み取り専用");
    std::filesystem::create_directory(readOnly);
    // Reading and entering stay allowed and only writing is taken away. The case needs a user who
    // is bound by these permissions; root could write here all the same.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec
        | std::filesystem::perms::group_read | std::filesystem::perms::group_exec);
    // Gives the permissions back however the test ends, even at a failed assertion, so that the
    // folder can be deleted afterwards.
    KTScopeExit writable([&] { std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all); });
    // A folder that already bears the name of the file to be saved.
    std::filesystem::create_directory(path("Taken.zphd"));
    const struct {
        const char* name;
        const char* command;
        // The answer given in the file panel. It differs from the written path when the extension
        // is added: "Typed Name" becomes "Typed Name.zphd", while "Kept.zphk" stays as it is.
        std::string chosen;
        std::string written; // "" when nothing may be written
        std::string title;
        std::string text;
    } cases[] = {
        {"a read-only folder", "Save...", readOnly + "/録音 Мелодия 🎵.zphd", "",
            "The program could not be saved as '" + readOnly + "/録音 Мелодия 🎵.zphd'.",
            "The file is in the folder " + readOnly + ", which is read-only."},
        {"a folder in the way", "Save...", path("Taken.zphd"), "", "The program could not be saved as '" + path("Taken.zphd") + "'.",
            "The file is a folder."},
        {"a key into the read-only folder", "Save Key...", readOnly + "/Key.zphk", "", "The key could not be saved as '" + readOnly + "/Key.zphk'.",
            "The file is in the folder " + readOnly + ", which is read-only."},
        {"written, the extension added", "Save...", path("Typed Name"), path("Typed Name.zphd"), "", ""},
        {"a key written", "Save Key...", path("Kept.zphk"), path("Kept.zphk"), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs().reset();
        // Each case must see just its own alerts, because the lists are compared as a whole.
        eventLoop->headless()->clearShownAlerts();
        dialogs().queueSaveAnswer(c.chosen);
        ASSERT_TRUE(chooseProgramCommand(c.command));
        std::vector<std::string> shown;
        for (const Platform::AlertRequest& alert : alerts())
            shown.push_back(alert.title + " / " + alert.text);
        if (c.written.empty()) {
            EXPECT_EQ(shown, std::vector<std::string>{c.title + " / " + c.text});
            // A failed save must not list its file, or the recently used files would offer one
            // that isn't there.
            EXPECT_TRUE(dialogs().getWrittenFiles().empty());
        } else {
            EXPECT_TRUE(shown.empty());
            EXPECT_TRUE(std::filesystem::is_regular_file(c.written));
            EXPECT_EQ(dialogs().getWrittenFiles(), std::vector<std::string>{c.written});
        }
    }
    // The refused saves must not leave anything behind either, such as an empty or half-written
    // file.
    EXPECT_TRUE(std::filesystem::is_empty(readOnly));
}

// A key file holds one mapping and not the key it came from, so it can be opened on any row. Here
// key 62 is saved and then opened on key 41.
TEST_F(ProgramMenuTest, AKeySavedAndOpenedOnAnotherKeyComesBackAsItWas)
{
    mapPhrase(62, makePhrase(0.75, -1, "saved-key.wav"));
    selectKey(62);
    edit(outlet<KTSlider>("pitchSlider"), 0.5f);
    edit(outlet<KTSlider>("formantSlider"), -0.25f);
    edit(outlet<KTSlider>("volumeSlider"), 0.6f);
    edit(outlet<KTSlider>("panoramaSlider"), 0.3f);
    edit(outlet<KTSlider>("quantizeSlider"), 0.4f);
    OVKeyMapping* original = program()->getMappingForKey(62);
    // The title ends in ".wav" on purpose: the suggested file name below has to replace that
    // extension and not append to it.
    original->setTitle(KTSTR("Kept Key.wav"));
    const std::string file = path("Kept Key.zphk");
    dialogs().queueSaveAnswer(file);
    ASSERT_TRUE(chooseProgramCommand("Save Key..."));
    ASSERT_EQ(dialogs().getSaveRecords().size(), 1u);
    EXPECT_EQ(dialogs().getSaveRecords()[0].name, "Kept Key.zphk");
    const std::string written = fileContents(file);
    // The file is the mapping's plain archive, made with the file's own path as the document.
    EXPECT_EQ(written, archiveOf(original, file));

    // Only the table's row is selected, without sending its action. "Open Key..." has to take its
    // target from there, since key 41 has no mapping to select.
    table->selectRow(OVProcessorController::getTableViewRowForKey(41), false);
    dialogs().queueOpenAnswer({file});
    ASSERT_TRUE(chooseProgramCommand("Open Key..."));
    OVKeyMapping* opened = program()->getMappingForKey(41);
    ASSERT_NE(opened, nullptr);
    // The opened key must be an object of its own. If both keys shared one mapping, editing either
    // would change the other.
    ASSERT_NE(opened, original);
    EXPECT_EQ(controller->getSelectedKeyMapping(), opened);
    EXPECT_EQ(textOf(opened->getTitle()), "Kept Key.wav");
    // Compared exactly, without a tolerance: the archive has to return the same floating-point
    // values that went in.
    EXPECT_EQ(opened->getPitch(), original->getPitch());
    EXPECT_EQ(opened->getFormant(), original->getFormant());
    EXPECT_EQ(opened->getGain(), original->getGain());
    EXPECT_EQ(opened->getPanorama(), original->getPanorama());
    EXPECT_EQ(opened->getQuantizeFactor(), original->getQuantizeFactor());
    ASSERT_NE(opened->getArrangement(), nullptr);
    // Both archives are made without a document path, so a difference could only come from the
    // phrases themselves.
    EXPECT_EQ(archiveOf(opened->getArrangement()), archiveOf(original->getArrangement()));
    // The original key keeps its own.
    EXPECT_EQ(program()->getMappingForKey(62), original);
}

} // namespace
