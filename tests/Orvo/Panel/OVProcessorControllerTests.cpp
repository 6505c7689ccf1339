// The instrument panel's controller on the panel the stand-alone instrument
// opens: the key table's rows and cells, the wiring of "Tivorn", the refresh
// from the instrument's change flags, playing and deleting keys, the key
// controls and the parameter rows.
#include "PanelTestSupport.h"

#include "KTAudio/Base/KTAudioBase.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTUserInterface/Browsers/KTBrowser.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTControlMatrix.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "Orvo/Panel/OVCentFormatter.h"
#include "Orvo/Panel/OVDecibelFormatter.h"
#include "Orvo/Panel/OVScaledFormatter.h"
#include "Orvo/Programs/OVParameterMapping.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Any object that is no string reads as "(nil)", so a wrong value fails a comparison with readable
// text instead of being dereferenced.
std::string text(KTObject* value)
{
    auto* s = KTCast<KTString>(value);
    return s ? s->getCString() : "(nil)";
}

// Everything here works on the panel that PanelTest sets up: its table, controller and instrument.
// The helpers talk to the controller directly, so a test can read a cell or send an action without
// drawing or clicking.
class ProcessorControllerTest : public PanelTest {
protected:
    // Searches by title, so the tests don't depend on the column order. A title that no column has
    // gives null, which would then go to the controller as the column.
    KTTableColumn* columnTitled(const char* title)
    {
        for (int i = 0; i < table->getNumberOfColumns(); ++i)
            if (text(table->getTableColumnAtIndex(i)->getTitle()) == title)
                return table->getTableColumnAtIndex(i);
        return nullptr;
    }
    // Asks the controller as the table's data source, not the drawn cell, so an edit shows here
    // without a redraw. The key is turned into its row first: key 60 asks for row 12.
    std::string cell(int key, const char* column)
    {
        return text(controller->getValueForTableViewRow(table, OVProcessorController::getTableViewRowForKey(key), columnTitled(column)));
    }
    // Hands the action straight to the controller, so what a control itself sends plays no part.
    // Actions that read a value from their control, such as "takeVolume", need the sender;
    // "OVSelectKeyAction" is sent without one.
    void perform(const char* name, KTControl* sender = nullptr)
    {
        KTAction* action = KTAction::createWithName(KTString::createWithCString(name));
        if (sender)
            action->setSendingControl(sender);
        controller->handleAction(action);
    }
    // The cells are the matrix's subviews, so the index here is also the parameter row: cell 2
    // belongs to parameter 2.
    KTControl* matrixCell(KTControlMatrix* matrix, int i) { return KTCast<KTControl>(matrix->getSubviews()->getObjectAtIndex(i)); }
    // Looks the control up by its outlet name. A control of another type comes back as null, which
    // is why the tests assert the pointer before they use it.
    template <typename T>
    T* outlet(const char* name)
    {
        return KTCast<T>(controller->getValueForKey(KTString::createWithCString(name)));
    }
    // A press on the drawn keyboard at key, released over the row of releaseKey.
    void clickKeyboard(int key, int releaseKey)
    {
        // The release has to be waiting before the press is handled: the caller expects both the
        // note on and the note off after this single handleEvent call. Posted afterwards, it would
        // come too late for that.
        postMouse(Platform::InputEvent::MouseUp, keyboardPointOfKey(releaseKey));
        table->handleEvent(KTEvent::createMouseEventWith(KTMouseDownEvent, keyboardPointOfKey(key), 1, KTPrimaryMouseButton, 0));
    }
    // Copies one flag for each of the 128 MIDI notes. Events that were only enqueued don't show
    // yet, so the tests call ping() before they ask.
    bool held(int key)
    {
        uint8_t pressed[128];
        instrument->copyPressedNoteNumbers(pressed);
        return pressed[key] != 0;
    }
};

// The row is 72 minus the key, so high keys stand at the top. Keys 72 down to 36 make 72 - 36 + 1
// = 37 rows.
TEST_F(ProcessorControllerTest, RowsStandForKeys72DownTo36)
{
    EXPECT_EQ(OVProcessorController::getTableViewRowForKey(72), 0);
    EXPECT_EQ(OVProcessorController::getTableViewRowForKey(36), 36);
    EXPECT_EQ(OVProcessorController::getKeyForTableViewRow(12), 60);
    // The conversion is plain arithmetic without clamping: 72 - (-1) = 73. A caller holding -1 for
    // "no row" has to check it before converting, or it gets a key above the table's range.
    EXPECT_EQ(OVProcessorController::getKeyForTableViewRow(-1), 73);
    EXPECT_EQ(controller->getTableViewRowCount(table), 37);
    EXPECT_EQ(table->getNumberOfRows(), 37);
    EXPECT_EQ(OVProcessorController::getMinTempo(), 10.0f);
    EXPECT_EQ(OVProcessorController::getMaxTempo(), 360.0f);
}

// Key 61 stays unmapped throughout and is the counterpart to key 60: its "K" cell still shows the
// number, while the other two cells are empty.
TEST_F(ProcessorControllerTest, CellsShowTheKeyTheOutputPairAndThePhraseTitle)
{
    OVKeyMapping* mapping = mapPhrase(60);
    mapping->setTitle(KTSTR("Phrase sixty"));
    EXPECT_EQ(cell(60, "K"), "60");
    EXPECT_EQ(cell(61, "K"), "61");
    EXPECT_EQ(cell(60, "IO"), "1-2");
    EXPECT_EQ(cell(61, "IO"), "");
    EXPECT_EQ(cell(60, "Phrase"), "Phrase sixty");
    EXPECT_EQ(cell(61, "Phrase"), "");

    const int row = OVProcessorController::getTableViewRowForKey(60);
    // The text counts channels from 1 and the mapping from 0, so "3-4" gives first channel 3 - 1 =
    // 2.
    controller->setValueForTableViewRow(table, KTSTR("3-4"), row, columnTitled("IO"));
    EXPECT_EQ(mapping->getFirstOutputChannelndex(), 2);
    // A number is taken as the index of a pair, not as a channel: pair 3 starts at channel 3 * 2 =
    // 6, which the cell would write as "7-8".
    controller->setValueForTableViewRow(table, KTNumber::createWithIntValue(3), row, columnTitled("IO"));
    EXPECT_EQ(mapping->getFirstOutputChannelndex(), 6);
    controller->setValueForTableViewRow(table, KTSTR("Renamed"), row, columnTitled("Phrase"));
    EXPECT_EQ(text(mapping->getTitle()), "Renamed");
    // The key column can't be edited. The value is dropped, and the row goes on showing the key
    // that its position stands for.
    controller->setValueForTableViewRow(table, KTSTR("99"), row, columnTitled("K"));
    EXPECT_EQ(cell(60, "K"), "60");

    // Edits of an unmapped key change nothing and make no mapping.
    const int unmapped = OVProcessorController::getTableViewRowForKey(61);
    controller->setValueForTableViewRow(table, KTSTR("3-4"), unmapped, columnTitled("IO"));
    controller->setValueForTableViewRow(table, KTSTR("Title"), unmapped, columnTitled("Phrase"));
    EXPECT_EQ(program()->getMappingForKey(61), nullptr);
}

// These connections come from the panel's definition, so a renamed action or a lost outlet there
// shows up here before it breaks a test of behaviour.
TEST_F(ProcessorControllerTest, TheDefinitionIsWiredAsThePanelNeedsIt)
{
    EXPECT_EQ(table->getRowHeight(), 15.0f);
    EXPECT_EQ(text(table->getActionName()), "OVSelectKeyAction");
    EXPECT_EQ(table->getResponder(), controller);
    EXPECT_EQ(table->getTableViewDataSource(), controller);
    OVBrowser* browser = controller->getBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->getRowHeight(), 14.0f);
    EXPECT_EQ(text(browser->getActionName()), "OVBrowserSelectAction");
    EXPECT_EQ(browser->getProcessorController(), controller);
    EXPECT_EQ(controller->getEditorView()->getProcessorController(), controller);
    // The cast turns the controller into its delegate base before comparing, because with several
    // base classes that pointer may hold a different address than the controller's own.
    EXPECT_EQ(controller->getTabView()->getDelegate(), static_cast<KTTabViewDelegate*>(controller));

    // The browser's scroller sits 7 pixels below its enclosing view.
    KTView* enclosing = browser->getEnclosingScrollView() ? browser->getEnclosingScrollView() : browser;
    KTScroller* scroller = browser->getScrollView()->getHorizontalScroller();
    ASSERT_NE(scroller, nullptr);
    // Frames are relative to the superview, so the two comparisons below mean something only when
    // both views share one.
    EXPECT_EQ(scroller->getSuperview(), enclosing->getSuperview());
    EXPECT_FLOAT_EQ(scroller->getFrame().x, enclosing->getFrame().x);
    EXPECT_FLOAT_EQ(scroller->getFrame().y, enclosing->getFrame().y + enclosing->getFrame().height + 7);

    auto* volume = outlet<KTSlider>("volumeSlider");
    auto* panorama = outlet<KTSlider>("panoramaSlider");
    auto* pitch = outlet<KTSlider>("pitchSlider");
    auto* formant = outlet<KTSlider>("formantSlider");
    auto* quantize = outlet<KTSlider>("quantizeSlider");
    ASSERT_TRUE(volume && panorama && pitch && formant && quantize);
    // The volume slider holds fader positions, not gain factors, so its end is the position for
    // 1.995. That factor is 20 * log10(1.995), about 6.00 dB.
    EXPECT_FLOAT_EQ(volume->getMaxFloatValue(), KTAudioFaderForFactor(1.995f));
    auto* decibels = KTCast<OVDecibelFormatter>(volume->getToolTipFormatter());
    ASSERT_NE(decibels, nullptr);
    // The plus only before gains above 0 dB.
    const struct {
        float factor;
        const char* shown;
    } gains[] = {{0.25f, "-12.04 dB"}, {1.0f, "0.00 dB"}, {1.995f, "+6.00 dB"}};
    // Each factor becomes a fader position first, since that is what the formatter receives from
    // the slider. A factor of 0.25 is 20 * log10(0.25) = -12.04 dB.
    for (const auto& gain : gains)
        EXPECT_EQ(text(decibels->getStringForFloatValue(KTAudioFaderForFactor(gain.factor))), gain.shown) << gain.factor;
    auto* perCent = KTCast<KTPerCentFormatter>(panorama->getToolTipFormatter());
    ASSERT_NE(perCent, nullptr);
    EXPECT_FLOAT_EQ(perCent->getMinFloatValue(), -1.0f);
    EXPECT_FLOAT_EQ(perCent->getMaxFloatValue(), 1.0f);
    EXPECT_NE(KTCast<OVCentFormatter>(pitch->getToolTipFormatter()), nullptr);
    // Pitch and formant share one object, so changing the formatter through one slider changes the
    // tool tip of the other as well.
    EXPECT_EQ(pitch->getToolTipFormatter(), formant->getToolTipFormatter()) << "one cent formatter for both";
    EXPECT_NE(KTCast<KTPerCentFormatter>(quantize->getToolTipFormatter()), nullptr);
    // Panorama's formatter is set to the range -1 to 1 while quantize runs from 0 to 1, so these
    // two must not share one.
    EXPECT_NE(quantize->getToolTipFormatter(), panorama->getToolTipFormatter());
    const struct {
        KTSlider* slider;
        float value;
    } defaults[] = {{volume, 1.0f}, {panorama, 0.0f}, {pitch, 0.0f}, {formant, 0.0f}, {quantize, 0.0f}};
    for (const auto& d : defaults) {
        auto* number = KTCast<KTNumber>(d.slider->getDefaultObjectValue());
        ASSERT_NE(number, nullptr);
        EXPECT_FLOAT_EQ(number->getFloatValue(), d.value);
    }
    EXPECT_FLOAT_EQ(quantize->getMinFloatValue(), 0.0f);
    EXPECT_FLOAT_EQ(quantize->getMaxFloatValue(), 1.0f);
    // Nothing selected: the key sliders are off.
    EXPECT_FALSE(volume->isEnabled());
}

// Without a stored preference the pop-up shows index 3. Each change of the preference appears only
// after updateControls(), which reads it again.
TEST_F(ProcessorControllerTest, TheAuditionPopUpShowsTheStoredIndexOrThreeAndTheCircularControlGoes)
{
    auto* popUp = outlet<KTPopUpButton>("auditionGainPopUp");
    auto* circular = outlet<KTControl>("auditionGainControl");
    ASSERT_NE(popUp, nullptr);
    controller->updateControls();
    EXPECT_EQ(popUp->getIntValue(), 3);
    // The circular control may be missing from the definition altogether. When it is there, it
    // must have been taken out of its superview.
    if (circular) {
        EXPECT_EQ(circular->getSuperview(), nullptr);
    }
    preferences()->setObjectForKey(KTNumber::createWithIntValue(1), KTSTR("auditionGainPopupKey"));
    controller->updateControls();
    EXPECT_EQ(popUp->getIntValue(), 1);
    // The stored index may also be text: "4" selects the same item as the number 4 would.
    preferences()->setObjectForKey(KTSTR("4"), KTSTR("auditionGainPopupKey"));
    controller->updateControls();
    EXPECT_EQ(popUp->getIntValue(), 4);
}

// Setting a parameter only raises its flag. The value cell catches up when idle() polls the flags,
// so the instrument's side never writes to a control itself.
TEST_F(ProcessorControllerTest, ParameterFlagsUpdateTheirValueCell)
{
    auto* values = outlet<KTControlMatrix>("valueMatrix");
    ASSERT_NE(values, nullptr);
    // Eight different values, 0.1 to 0.8, so a flag that updated the wrong row would be noticed.
    for (int i = 0; i < 8; ++i) {
        instrument->setParameterAtIndex(0.1f * float(i + 1), i);
        EXPECT_NE(matrixCell(values, i)->getFloatValue(), 0.1f * float(i + 1)) << "not before the poll";
    }
    controller->idle();
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(matrixCell(values, i)->getFloatValue(), 0.1f * float(i + 1)) << i;
}

// Three situations in turn: mapped keys above the visible part, mapped keys below it, and none at
// all. The table is scrolled to the opposite end before each of the first two, so only the refresh
// can bring the rows into view.
TEST_F(ProcessorControllerTest, ProgramFlagRefreshesAndScrollsTheMappedKeysIntoView)
{
    const float height = table->getFrame().height;
    // The highest keys (rows 0 to 4) while the table shows its bottom.
    for (int key = 68; key <= 72; ++key)
        mapPhrase(uint8_t(key));
    program()->setTitle(KTSTR("Loaded"));
    // A rectangle one pixel high on the last line of the table is enough to scroll it to its
    // bottom.
    table->scrollRectToVisible(KTMakeRect(0, height - 1, 1, 1));
    // With a panel that shows every row the table would already stand at 0, and the check after
    // the poll would prove nothing.
    ASSERT_GT(table->getVisibleRect().y, 0.0f) << "the panel is tall enough to need scrolling";
    raiseAndPoll({OVInstrument::kProgramChangedFlag});
    EXPECT_EQ(text(outlet<KTTextField>("programNameField")->getStringValue()), "Loaded");
    EXPECT_LE(table->getVisibleRect().y, 0.0f);

    // The lowest keys, down to key 36 in the bottom row, while it shows its
    // top: the range from the highest mapped key's row (32), as many rows
    // long as the keys span (4), comes into view, and no further.
    program()->resetMappings();
    for (int key = 36; key <= 40; ++key)
        mapPhrase(uint8_t(key));
    table->scrollRectToVisible(KTMakeRect(0, 0, 1, 1));
    raiseAndPoll({OVInstrument::kProgramChangedFlag});
    const _KTRect visible = table->getVisibleRect();
    // Row 72 - 40 = 32 plus four rows ends with row 35, which is key 37. Row 36 with key 36 stays
    // just below the visible part.
    EXPECT_EQ(visible.y + visible.height, table->getRectForRow(35).y + table->getRectForRow(35).height);

    // Without mappings the table stays where it is.
    program()->resetMappings();
    table->scrollRectToVisible(KTMakeRect(0, 0, 1, 1));
    raiseAndPoll({OVInstrument::kProgramChangedFlag});
    EXPECT_EQ(table->getVisibleRect().y, 0.0f);
}

// Parameter 3 raises flag 3. Raising it twice before a poll leaves one raised flag, not a queue of
// two changes, so the cell receives the value current at the poll.
TEST_F(ProcessorControllerTest, FlagEightChangesNothingAndAFlagRaisedTwiceIsHandledOnce)
{
    mapPhrase(60);
    table->selectRow(OVProcessorController::getTableViewRowForKey(60));
    // Selecting the table row alone is not what the controller acts on; the action makes it take
    // over the key. The selection then serves as the state that flag 8 must leave alone.
    perform("OVSelectKeyAction");
    raiseAndPoll({8});
    EXPECT_EQ(controller->getSelectedKeyMapping(), program()->getMappingForKey(60));
    instrument->setParameterAtIndex(0.5f, 3);
    instrument->setParameterAtIndex(0.75f, 3);
    controller->idle();
    // Handling a flag sets it back to 0. If it stayed raised, the next poll would refresh the same
    // cell again.
    EXPECT_EQ(KTAudioProcessor::getChangeFlag(controller->getChangeFlags(), 3), 0);
    EXPECT_FLOAT_EQ(matrixCell(outlet<KTControlMatrix>("valueMatrix"), 3)->getFloatValue(), 0.75f);
}

TEST_F(ProcessorControllerTest, HostTempoFlagTakesTheHostTempo)
{
    // The instrument gets a tempo of its own first, so the match below has to come from the flag,
    // as long as the host runs at some other tempo.
    instrument->setTempo(90.0);
    raiseAndPoll({OVInstrument::kHostTempoChangedFlag});
    EXPECT_DOUBLE_EQ(instrument->getTempo(), instrument->getCurrentHostTempo());
    EXPECT_FLOAT_EQ(outlet<KTTextField>("tempoField")->getFloatValue(), float(instrument->getCurrentHostTempo()));
}

// The release lands on key 50, which is mapped too, yet the note off names key 60. The controller
// has to remember the key it started; going by the mouse position would leave key 60 sounding and
// send an off for 50.
TEST_F(ProcessorControllerTest, APressOnTheDrawnKeyboardPlaysTheKeyUntilTheMouseComesUpAnywhere)
{
    mapPhrase(60);
    mapPhrase(50);
    clickKeyboard(60, 50);
    EXPECT_EQ(takeQueuedMidi(), (std::vector<std::string>{"on 60 127 @0", "off 60 0 @0"}));
    clickKeyboard(61, 61);
    EXPECT_TRUE(takeQueuedMidi().empty()) << "an unmapped key sends nothing";
}

// The action carries a table row, not a key, in its user info under "row": row 12 is key 60 and
// row 11 is key 61.
TEST_F(ProcessorControllerTest, ANoteActionPlaysOnlyAMappedKey)
{
    mapPhrase(60);
    KTAction* on = KTAction::createWithName(KTSTR("OVKeyboardTableViewNoteOnAction"));
    on->getUserInfo()->setObjectForKey(KTNumber::createWithIntValue(12), KTSTR("row"));
    controller->handleAction(on);
    // The note reaches the instrument as a queued event, so the pressed keys change only once
    // ping() has let it work through the queue.
    ping();
    EXPECT_TRUE(held(60));
    KTAction* off = KTAction::createWithName(KTSTR("OVKeyboardTableViewNoteOffAction"));
    off->getUserInfo()->setObjectForKey(KTNumber::createWithIntValue(12), KTSTR("row"));
    controller->handleAction(off);
    ping();
    EXPECT_FALSE(held(60));

    KTAction* unmapped = KTAction::createWithName(KTSTR("OVKeyboardTableViewNoteOnAction"));
    unmapped->getUserInfo()->setObjectForKey(KTNumber::createWithIntValue(11), KTSTR("row"));
    controller->handleAction(unmapped);
    // An action without any "row" entry has to be survived as well. It must not be read as some
    // default row.
    controller->handleAction(KTAction::createWithName(KTSTR("OVKeyboardTableViewNoteOnAction")));
    ping();
    EXPECT_FALSE(held(61));
    EXPECT_EQ(voiceOnKey(61), nullptr);
}

// The table reports the double click and the controller answers by changing tabs. The test maps no
// phrase first, so the editor tab has to open for an empty row too.
TEST_F(ProcessorControllerTest, ADoubleClickOnThePhraseColumnOpensTheEditorTab)
{
    // Row 12 is key 60 and column 1 is the phrase column. The point lies 4 pixels inside the
    // cell's corner, clear of its edges.
    const _KTRect rect = table->getRectForRowAndColumn(12, 1);
    const _KTPoint at = table->transformPointToScreen(KTMakePoint(rect.x + 4, rect.y + 4));
    table->handleEvent(KTEvent::createMouseEventWith(KTMouseDownEvent, at, 2, KTPrimaryMouseButton, 0));
    // The tab changes only when the queued notifications are delivered. Without this call the
    // check below would still see the first tab.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(controller->getTabView()->getSelectedItemIndex(), 1);
}

// Deleting depends on three things: the browser tab, a selected key, and that key not being held.
// The test breaks one condition at a time and then meets them all.
TEST_F(ProcessorControllerTest, BackspaceOnTheBrowserTabRemovesTheSelectedKeyUnlessHeldOrOnTheEditorTab)
{
    mapPhrase(60);
    KTEvent* backspace = KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR(""), 0x4000, 0);
    KTEvent* forwardDelete = KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, KTSTR(""), 0x1000, 0);

    controller->selectArrangementForKey(60);
    controller->getTabView()->selectItemAtIndex(1);
    controller->handleEvent(backspace);
    EXPECT_NE(program()->getMappingForKey(60), nullptr) << "the editor tab keeps it";

    controller->getTabView()->selectItemAtIndex(0);
    // Selected again after the tab change, so that the held key is the only thing left that can
    // stop the deletion.
    controller->selectArrangementForKey(60);
    // Played through the instrument's event queue, as a note from the host would be, and not
    // through the panel. A key held from anywhere protects its mapping.
    instrument->enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOnEvent(0, 60, 100), 0));
    ping();
    controller->handleEvent(forwardDelete);
    EXPECT_NE(program()->getMappingForKey(60), nullptr) << "a held key stays";

    instrument->enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOffEvent(0, 60, 0), 0));
    ping();
    // The key isn't selected again here, so the refused deletion before must have left the
    // selection as it was.
    controller->handleEvent(backspace);
    EXPECT_EQ(program()->getMappingForKey(60), nullptr);
    // The selection has to go together with the mapping, or the controller would keep pointing at
    // one the program no longer holds.
    EXPECT_EQ(controller->getSelectedKeyMapping(), nullptr);
}

// The same action serves both ways: it reads the table's selected row and treats "no row" as a
// request to deselect, which also turns the key sliders off.
TEST_F(ProcessorControllerTest, SelectingARowSelectsItsKeyAndNoRowDeselects)
{
    OVKeyMapping* mapping = mapPhrase(60);
    table->selectRow(12);
    perform("OVSelectKeyAction");
    EXPECT_EQ(controller->getSelectedKeyMapping(), mapping);
    EXPECT_EQ(controller->getSelectedArrangement(), mapping->getArrangement());
    EXPECT_TRUE(outlet<KTSlider>("volumeSlider")->isEnabled());
    table->deselectAllRows();
    perform("OVSelectKeyAction");
    EXPECT_EQ(controller->getSelectedKeyMapping(), nullptr);
    EXPECT_FALSE(outlet<KTSlider>("volumeSlider")->isEnabled());
}

// Following the last key takes the switch and a mapping on that key. Each is missing once before
// both are there, and the selection has to stay empty until then.
TEST_F(ProcessorControllerTest, AutoSelectFollowsAMappedLastKeyOnlyWithTheSwitchOn)
{
    OVKeyMapping* mapping = mapPhrase(60);
    controller->getTabView()->selectItemAtIndex(1);
    auto* autoselect = outlet<KTControl>("autoselectSwitch");
    ASSERT_NE(autoselect, nullptr);
    // The checks run with the editor tab open, since the last one also expects the editor to have
    // moved to the new key.
    ASSERT_NE(controller->getEditorView()->getRootView(), nullptr) << "the editor's page is shown";

    autoselect->setIntValue(0);
    // The note number has to be set before the flag is raised and polled, because the controller
    // reads it while handling the flag.
    instrument->setLastPressedNoteNumber(60);
    raiseAndPoll({OVInstrument::kPressedNotesChangedFlag});
    EXPECT_EQ(controller->getSelectedKeyMapping(), nullptr);

    autoselect->setIntValue(1);
    instrument->setLastPressedNoteNumber(61);
    raiseAndPoll({OVInstrument::kPressedNotesChangedFlag});
    EXPECT_EQ(controller->getSelectedKeyMapping(), nullptr) << "key 61 has no mapping";

    instrument->setLastPressedNoteNumber(60);
    raiseAndPoll({OVInstrument::kPressedNotesChangedFlag});
    EXPECT_EQ(controller->getSelectedKeyMapping(), mapping);
    EXPECT_EQ(controller->getEditorView()->getKeyMapping(), mapping);

    // The action writes the switch's present state, which is on, to the preferences, so the choice
    // outlives the panel.
    perform("takeAutoselect");
    EXPECT_TRUE(preferences()->getBoolValueForKey(KTSTR("OVAutoselectArrangements")));
}

// Each action reads its slider and writes one property of the selected mapping. The mapping, not
// the slider, holds the value, as the reselection at the end shows.
TEST_F(ProcessorControllerTest, KeySlidersEditTheSelectedMapping)
{
    OVKeyMapping* mapping = mapPhrase(60);
    auto* volume = outlet<KTSlider>("volumeSlider");
    auto* panorama = outlet<KTSlider>("panoramaSlider");
    // Key 60 is mapped but not selected, so the action has no target. The gain must stay at 1 and
    // not go to whatever mapping happens to exist.
    perform("takeVolume", volume);
    EXPECT_FLOAT_EQ(mapping->getGain(), 1.0f) << "nothing without a selected key";

    controller->selectArrangementForKey(60);
    // The slider takes the fader position for a factor of 0.5 and the action turns it back into
    // the factor. The round trip costs a little precision, hence the tolerance of 1e-4.
    volume->setFloatValue(KTAudioFaderForFactor(0.5f));
    perform("takeVolume", volume);
    EXPECT_NEAR(mapping->getGain(), 0.5f, 1e-4f);
    panorama->setFloatValue(-0.5f);
    perform("takePanorama", panorama);
    EXPECT_FLOAT_EQ(mapping->getPanorama(), -0.5f);
    auto* quantize = outlet<KTSlider>("quantizeSlider");
    // Quantize, panorama and pitch are stored just as the slider gives them. Volume alone needs
    // the fader conversion.
    quantize->setFloatValue(0.25f);
    perform("takeQuantizeAction", quantize);
    EXPECT_FLOAT_EQ(mapping->getQuantizeFactor(), 0.25f);
    auto* pitch = outlet<KTSlider>("pitchSlider");
    pitch->setFloatValue(0.5f);
    perform("takePitch", pitch);
    EXPECT_FLOAT_EQ(mapping->getPitch(), 0.5f);

    // Selecting the key afresh makes the sliders load from the mapping, so the checks below don't
    // just read back what the test put into them.
    controller->deselectArrangement();
    controller->selectArrangementForKey(60);
    EXPECT_NEAR(volume->getFloatValue(), KTAudioFaderForFactor(0.5f), 1e-5f);
    EXPECT_FLOAT_EQ(panorama->getFloatValue(), -0.5f);
}

// With no key selected (deselected, or an empty key) the key sliders are off
// and show a new key's settings, not the settings of the key before.
TEST_F(ProcessorControllerTest, WithoutAKeyTheSlidersShowNoOtherKeysSettings)
{
    // Four of the settings differ from a new key's, so a slider left unchanged would stand out.
    // Formant keeps its 0 and checks only the enabled state.
    OVKeyMapping* mapping = mapPhrase(60);
    mapping->setGain(0.5f);
    mapping->setPanorama(-0.5f);
    mapping->setQuantizeFactor(0.25f);
    mapping->setPitch(0.5f);
    // What a slider shows with key 60 selected, and what it shows with no key. Both are slider
    // positions, so the volume is given as a fader position.
    struct Slider {
        const char* outlet;
        float selected, none;
    };
    const Slider sliders[] = {
        {"volumeSlider", KTAudioFaderForFactor(0.5f), KTAudioFaderForFactor(1.0f)},
        {"panoramaSlider", -0.5f, 0.0f},
        {"quantizeSlider", 0.25f, 0.0f},
        {"pitchSlider", 0.5f, 0.0f},
        {"formantSlider", 0.0f, 0.0f},
    };
    // Both ways start from key 60 again. The second round therefore can't pass on values that the
    // first one left in the sliders.
    for (const char* way : {"deselected", "an empty key"}) {
        SCOPED_TRACE(way);
        controller->selectArrangementForKey(60);
        for (const Slider& s : sliders) {
            EXPECT_TRUE(outlet<KTSlider>(s.outlet)->isEnabled()) << s.outlet;
            EXPECT_NEAR(outlet<KTSlider>(s.outlet)->getFloatValue(), s.selected, 1e-5f) << s.outlet;
        }
        // Key 72 has no mapping, so selecting it must end in the same state as deselecting: no
        // stale settings and disabled sliders.
        if (std::string(way) == "deselected")
            controller->deselectArrangement();
        else
            controller->selectArrangementForKey(72);
        for (const Slider& s : sliders) {
            EXPECT_FALSE(outlet<KTSlider>(s.outlet)->isEnabled()) << s.outlet;
            EXPECT_NEAR(outlet<KTSlider>(s.outlet)->getFloatValue(), s.none, 1e-5f) << s.outlet;
        }
    }
}

// The sending cell's place in its matrix names the parameter. All three cells have index 2, so
// they must reach parameter 2 and its mapping.
TEST_F(ProcessorControllerTest, ParameterRowsSetValuesTargetsAndKeyZones)
{
    auto* targets = outlet<KTControlMatrix>("targetMatrix");
    auto* zones = outlet<KTControlMatrix>("keyZoneMatrix");
    auto* values = outlet<KTControlMatrix>("valueMatrix");
    ASSERT_TRUE(targets && zones && values);

    KTControl* value = matrixCell(values, 2);
    value->setFloatValue(0.625f);
    perform("OVTakeParameterValueAction", value);
    EXPECT_FLOAT_EQ(instrument->getParameterAtIndex(2), 0.625f);

    KTControl* target = matrixCell(targets, 2);
    target->setIntValue(3);
    perform("OVTakeParameterTargetAction", target);
    OVParameterMapping* mapping = program()->getParameterMappingAtIndex(2);
    EXPECT_EQ(mapping->getTarget(), 3);
    // Choosing a target also changes how the value cell formats its tool tip, because the same
    // value from 0 to 1 means something else for each target.
    EXPECT_NE(KTCast<OVScaledFormatter>(value->getToolTipFormatter()), nullptr) << "pitch shows scaled cents";

    KTControl* zone = matrixCell(zones, 2);
    // Only text that splits at "-" into exactly two parts is taken. "-5-400" has three, the first
    // of them empty, and changes nothing. In "300-20" the 300 becomes 300 - 256 = 44, and a
    // minimum above the maximum is kept. "x" reads as 0. The order matters, since refused text
    // must leave the zone of the case before.
    const struct {
        const char* typed;
        int minKey;
        int maxKey;
    } cases[] = {{"40-50", 40, 50}, {"40", 40, 50}, {"1-2-3", 40, 50}, {"-5-400", 40, 50}, {"40-50-", 40, 50},
        {"300-20", 44, 20}, {"x-60", 0, 60}};
    for (const auto& c : cases) {
        zone->setStringValue(KTString::createWithCString(c.typed));
        perform("OVTakeParameterKeyZoneAction", zone);
        EXPECT_EQ(mapping->getMinKey(), c.minKey) << c.typed;
        EXPECT_EQ(mapping->getMaxKey(), c.maxKey) << c.typed;
        // The action writes the zone back into the cell, so refused text such as "40" doesn't stay
        // there looking accepted.
        EXPECT_EQ(text(zone->getStringValue()), std::to_string(c.minKey) + "-" + std::to_string(c.maxKey))
            << c.typed << ": the cell shows the zone in effect";
    }
    // Refreshing loads the cells from the program again: the last accepted zone, 0 to 60, and
    // target 3.
    controller->updateControls();
    EXPECT_EQ(text(zone->getStringValue()), "0-60");
    EXPECT_EQ(target->getIntValue(), 3);
}

// While a key zone cell is being edited, exactly two held keys write their range as its text. Both
// ends are limited to the table's keys, 36 to 72.
TEST_F(ProcessorControllerTest, TwoHeldKeysWriteTheKeyZoneBeingEdited)
{
    auto* zones = outlet<KTControlMatrix>("keyZoneMatrix");
    auto* zone = KTCast<KTTextField>(matrixCell(zones, 0));
    ASSERT_NE(zone, nullptr);
    // Text being typed lives in the window's field editor, not in the cell. That is why the
    // results are read from there.
    KTTextView* editor = panel->getWindow()->getRootView()->getFieldEditor();
    // Presses go in before releases, and the controller polls once after both. It therefore sees
    // only the keys held at the end, never a state in between.
    auto hold = [&](std::vector<int> down, std::vector<int> up) {
        for (int key : down)
            instrument->enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOnEvent(0, key, 100), 0));
        for (int key : up)
            instrument->enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOffEvent(0, key, 0), 0));
        ping();
        controller->idle();
        return std::string(editor->getString() ? editor->getString()->getCString() : "");
    };
    hold({30, 50}, {});
    EXPECT_NE(text(zone->getStringValue()), "36-50") << "not while no cell is edited";
    // Lets go of both keys again, so the editing part starts with no key held.
    hold({}, {30, 50});

    zone->startEditing();
    ASSERT_TRUE(editor->isEditing());
    // Key 30 lies below the table and is raised to 36, while 50 stays as it is.
    EXPECT_EQ(hold({30, 50}, {}), "36-50");
    EXPECT_EQ(hold({80}, {}), "36-50") << "three keys leave the text";
    // Key 80 is still down from the step before. With 30 and 50 released, 40 and 80 remain, and 80
    // is lowered to 72.
    EXPECT_EQ(hold({40}, {30, 50}), "40-72");
    hold({}, {40, 80});
}

// Actions on the whole program are always available. Those that work on one key need a selection,
// and a mapping that merely exists is not enough.
TEST_F(ProcessorControllerTest, ValidationFollowsTheSelection)
{
    for (const char* always : {"chooseDefaultProgram", "save", "load", "init", "loadKey", "exportSound", "exportMidi"})
        EXPECT_TRUE(controller->validateActionName(KTString::createWithCString(always))) << always;
    for (const char* withKey : {"makeHalfTempo", "makeDoubleTempo", "saveKey"})
        EXPECT_FALSE(controller->validateActionName(KTString::createWithCString(withKey))) << withKey;
    mapPhrase(60);
    controller->selectArrangementForKey(60);
    EXPECT_TRUE(controller->validateActionName(KTSTR("saveKey")));
}

TEST_F(ProcessorControllerTest, ReleasingTheControllerLogsIt)
{
    LogCapture log;
    // adopt() takes over the reference the new object starts with, so "loose" is its only owner
    // and clearing it releases the controller. It was never given a panel, so the release has to
    // cope with unset outlets too.
    KTRef<OVProcessorController> loose = KTRef<OVProcessorController>::adopt(KTNewObject<OVProcessorController>());
    loose = KTRef<OVProcessorController>();
    EXPECT_TRUE(log.contains("OVProcessorController::releaseObjects()"));
}

} // namespace

namespace {

// Every label of the panel keeps clear of the control it names: the control
// to its right on its row starts a few pixels after the label's frame, so the
// right-aligned title never touches the field ("Program", "Tempo", "Audition").
TEST_F(ProcessorControllerTest, LabelsKeepClearOfTheFieldsTheyName)
{
    std::vector<std::string> touching;
    // A std::function and not an auto lambda, because the body has to call itself by name for the
    // subviews.
    std::function<void(KTView*)> visit = [&](KTView* view) {
        KTList* subviews = view ? view->getSubviews() : nullptr;
        for (int i = 0; subviews && i < subviews->getCount(); ++i) {
            auto* label = KTCast<KTLabel>(subviews->getObjectAtIndex(i));
            if (!label || !label->getTitle())
                continue;
            const _KTRect l = label->getFrame();
            for (int j = 0; j < subviews->getCount(); ++j) {
                auto* other = KTCast<KTView>(subviews->getObjectAtIndex(j));
                // Only controls count as neighbours. Two labels may stand close together without
                // hiding anything.
                if (!other || KTCast<KTLabel>(other))
                    continue;
                const _KTRect o = other->getFrame();
                // Two views share a row when their heights overlap. A label at y 10, 15 high,
                // shares one with a field at y 20, but not with a field at 25, where the label
                // ends.
                const bool sameRow = o.y < l.y + l.height && l.y < o.y + o.height;
                // The gap must be at least 3 pixels. For a label at x 10, 50 wide, a field at x 62
                // is reported and one at 63 is not. Views that start left of the label are
                // ignored.
                if (sameRow && o.x >= l.x && o.x < l.x + l.width + 3)
                    touching.push_back(text(label->getTitle()));
            }
        }
        // Goes down in a loop of its own, since the loop above skips whatever is not a titled
        // label. Frames are compared only between siblings, which share one coordinate system.
        for (int i = 0; subviews && i < subviews->getCount(); ++i)
            visit(KTCast<KTView>(subviews->getObjectAtIndex(i)));
    };
    visit(panel->getWindow()->getRootView());
    // Comparing the whole list, not its size, makes a failure print the titles that sit too close.
    EXPECT_EQ(touching, std::vector<std::string>{});
}

} // namespace
