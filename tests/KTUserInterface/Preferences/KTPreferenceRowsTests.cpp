// Preference rows: what each shows for the stored value, what its controls
// store, and the queued change notification.
#include "Definitions/KTDefinitionTestSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTColorWell.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Preferences/KTPreferenceController.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTFoundation/Runtime/KTException.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Records the key of every change notification.
class TestChangeObserver : public KTObject {
    // Deliveries are appended in order, so a test can compare the whole list and see both how many
    // changes arrived and in which order.
    KT_DECLARE_CLASS(TestChangeObserver)
public:
    void handleNotification(KTNotification* notification) override
    {
        // A notification without user info, or whose "key" entry is not a string, is recorded as
        // "(none)" instead of being dropped, so the length of the list still counts deliveries.
        KTDictionary* info = notification->getUserInfo();
        auto* key = info ? KTCast<KTString>(info->getObjectForKey(KTSTR("key"))) : nullptr;
        keys.push_back(key ? key->getCString() : "(none)");
        // Overwritten on each delivery: after several changes it tells about the sender of the
        // last one.
        senderIsPreferences = notification->getSender() == KTPreferences::getDefaultPreferences();
    }
    std::vector<std::string> keys;
    bool senderIsPreferences = false;
};

} // namespace

// Stands outside the unnamed namespace, which is closed above and opened again below; the class
// name is still visible here because members of an unnamed namespace can be used from the scope
// around it.
KT_IMPLEMENT_CLASS(TestChangeObserver, KTObject)

namespace {

// A test makes a row, finishes setting it up, then shows it and works its controls. The store
// helpers go straight to the shared preferences, past the row, so they post no change notification
// that would show up in the observer's list.
class KTPreferenceRowsTest : public DefinitionTest {
protected:
    void SetUp() override
    {
        DefinitionTest::SetUp();
        Platform::HeadlessFileDialogs::shared().reset();
        // What earlier tests left queued is not this test's.
        fireNotifications();
        // Comes after the queue is drained, or the observer would record changes of an earlier
        // test. No sender is named here; the handler compares the sender itself.
        KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("KTPreferencesPanelDidChangeNotification"), nullptr);
        // The expected frames depend on this width, so it is set before any row is laid out: 450
        // less 26 on both sides leaves rows 398 wide.
        panel->setWindowWidth(450);
    }
    void TearDown() override
    {
        // Unregistered before the queue is drained, so that changes the test left behind are not
        // delivered to an observer about to be released with the fixture.
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
        fireNotifications();
        panel->close();
        Platform::HeadlessFileDialogs::shared().reset();
        DefinitionTest::TearDown();
    }
    // Gives the row the two properties all these tests need. Anything else, such as values, file
    // types or a formatter, is set by the caller before the row is shown.
    template <class Row>
    KTRef<Row> makeRow(const char* key)
    {
        KTRef<Row> row = KTRef<Row>::adopt(KTNewObject<Row>());
        row->setKey(KTString::createWithCString(key));
        row->setTitle(KTSTR("Title"));
        return row;
    }
    // Files the row and shows its group.
    void show(KTPreferenceController* row)
    {
        // Filed first, so that the group already has its row when the window opens and lays it
        // out. The row's controls can be fetched once this returns.
        panel->addPreferenceController(KTSTR("Group"), row);
        panel->orderFront();
    }
    void fireNotifications() { KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications(); }
    // Null when nothing is stored under the key, which is how the tests tell a value that was
    // never stored from a stored false or zero.
    KTObject* stored(const char* key) { return KTPreferences::getDefaultPreferences()->getObjectForKey(KTString::createWithCString(key)); }
    // A null value clears the key. A row already on screen does not follow a change made this way;
    // it reads the preferences when its views are added.
    void store(KTObject* value, const char* key) { KTPreferences::getDefaultPreferences()->setObjectForKey(value, KTString::createWithCString(key)); }

    KTRef<KTPreferencesPanel> panel = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
    KTRef<TestChangeObserver> observer = KTRef<TestChangeObserver>::adopt(KTNewObject<TestChangeObserver>());
};

TEST_F(KTPreferenceRowsTest, ACheckBoxRowStoresABooleanAndAnnouncesEveryChangeWhenIdle)
{
    KTRef<KTBoolPrefCtrl> row = makeRow<KTBoolPrefCtrl>("playThrough");
    show(row.get());
    KTSwitchButton* box = row->getCheckBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getIntValue(), 0);
    // Showing the row is not a change: the box is unchecked because nothing is stored, and still
    // nothing is stored afterwards.
    EXPECT_EQ(stored("playThrough"), nullptr);
    // The box takes the full width of the row, with no label column, since it carries the row's
    // title itself.
    const _KTRect f = box->getFrame();
    EXPECT_EQ(std::vector<float>({f.x, f.y, f.width, f.height}), std::vector<float>({26, 42, 398, 16}));
    EXPECT_STREQ(box->getTitle()->getCString(), "Title");

    // Setting the value only changes the control; sending the action is what makes the row store
    // it. Two rounds are made, so the last stored value is false.
    box->setIntValue(1);
    box->sendAction();
    box->setIntValue(0);
    box->sendAction();
    // Queued: nothing reaches observers before the loop is idle, then every change does.
    EXPECT_TRUE(observer->keys.empty());
    fireNotifications();
    // Both changes have the same key and sender and are still delivered separately, not merged
    // into one.
    EXPECT_EQ(observer->keys, (std::vector<std::string>{"playThrough", "playThrough"}));
    EXPECT_TRUE(observer->senderIsPreferences);
    auto* value = KTCast<KTNumber>(stored("playThrough"));
    ASSERT_NE(value, nullptr);
    EXPECT_FALSE(value->getBoolValue());

    // A stored true shows checked when the group is shown again.
    store(KTNumber::createWithBoolValue(true), "playThrough");
    // Taking the views away drops the check box, so the pointer fetched earlier must not be used
    // after this line; the box is fetched anew below.
    row->removeViewsFromPreferencesController();
    EXPECT_EQ(row->getCheckBox(), nullptr);
    row->addViewsToPreferencesController(panel.get(), KTMakeRect(26, 42, 398, 16));
    EXPECT_EQ(row->getCheckBox()->getIntValue(), 1);
}

TEST_F(KTPreferenceRowsTest, ANumberRowWithoutFormatterShowsItsSliderAtAThirdOfZeroToOne)
{
    KTRef<KTFloatPrefCtrl> row = makeRow<KTFloatPrefCtrl>("gain");
    show(row.get());
    KTSlider* slider = row->getSlider();
    ASSERT_NE(slider, nullptr);
    // A text field has to be asked for with setShowTextField, so here the slider is the row's one
    // control.
    EXPECT_EQ(row->getTextField(), nullptr);
    EXPECT_FLOAT_EQ(slider->getFloatValue(), 0.3f);
    EXPECT_EQ(slider->getMinFloatValue(), 0);
    EXPECT_EQ(slider->getMaxFloatValue(), 1);
    const _KTRect f = slider->getFrame();
    // The slider starts after a label column of 100 and a gap of 6: 26 + 100 + 6 = 132. It runs to
    // the right end of the row: 424 - 132 = 292.
    EXPECT_EQ(std::vector<float>({f.x, f.width}), std::vector<float>({132, 292}));
    // The 0.3 is a value for display and is not written to the preferences until the slider sends
    // its action.
    EXPECT_EQ(stored("gain"), nullptr);

    slider->setFloatValue(0.75f);
    slider->sendAction();
    auto* value = KTCast<KTNumber>(stored("gain"));
    ASSERT_NE(value, nullptr);
    EXPECT_FLOAT_EQ(value->getFloatValue(), 0.75f);
}

TEST_F(KTPreferenceRowsTest, TypingInANumberRowWithARangeStoresTheValueAndMovesTheSlider)
{
    KTRef<KTNumberFormatter> range = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
    // The formatter's limits become the slider's, in place of the 0 to 1 used without one.
    range->setMinFloatValue(0);
    range->setMaxFloatValue(2000);
    KTRef<KTFloatPrefCtrl> row = makeRow<KTFloatPrefCtrl>("bufferSize");
    row->setRangeFormatter(range.get());
    row->setShowTextField(true);
    // Stored before the row is shown, because the slider takes its position from the preferences
    // when it is made.
    store(KTNumber::createWithFloatValue(500), "bufferSize");
    show(row.get());
    KTSlider* slider = row->getSlider();
    KTTextField* field = row->getTextField();
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(slider->getMinFloatValue(), 0);
    EXPECT_EQ(slider->getMaxFloatValue(), 2000);
    EXPECT_FLOAT_EQ(slider->getFloatValue(), 500);
    // The field sits at the right end, the slider fills the rest.
    EXPECT_EQ(field->getFrame().x + field->getFrame().width, 26 + 398);
    EXPECT_EQ(slider->getFrame().x + slider->getFrame().width + 6, field->getFrame().x);

    field->setStringValue(KTSTR("1500"));
    // One action does both jobs: the typed text is stored as a number, and the slider is moved to
    // match, so the two controls never show different values here.
    field->sendAction();
    auto* value = KTCast<KTNumber>(stored("bufferSize"));
    ASSERT_NE(value, nullptr);
    EXPECT_FLOAT_EQ(value->getFloatValue(), 1500);
    EXPECT_FLOAT_EQ(slider->getFloatValue(), 1500);
}

TEST_F(KTPreferenceRowsTest, APopUpRowSelectsTheLastEqualValueAndFallsBackToTheFirst)
{
    // No group has been filed; this is done for the window alone, which a row needs before its
    // views can be added by hand.
    panel->orderFront();
    // The first and third values are equal on purpose. A stored "44100" matches index 0 and index
    // 2, and the later match is selected.
    KTList* values = KTList::createWithObjects(KTSTR("44100"), KTSTR("48000"), KTSTR("44100"), nullptr);
    struct Case {
        const char* what;
        KTObject* storedValue;
        int selected;
        const char* afterwards;
    } cases[] = {
        {"the later of two equal values", KTSTR("44100"), 2, "44100"},
        {"a value that is no choice", KTSTR("96000"), 0, "44100"},
        {"no value", nullptr, 0, "44100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts the case from a known state. The case before leaves "44100" under the key, so the
        // null of the last case must clear it; otherwise index 2 would be selected instead of 0.
        store(c.storedValue, "rate");
        KTRef<KTPopUpPrefCtrl> row = makeRow<KTPopUpPrefCtrl>("rate");
        row->setValues(values);
        row->setTitles(KTList::createWithObjects(KTSTR("CD"), KTSTR("DAT"), KTSTR("CD again"), nullptr));
        row->addViewsToPreferencesController(panel.get(), KTMakeRect(26, 42, 398, 20));
        ASSERT_NE(row->getPopUp(), nullptr);
        EXPECT_EQ(row->getPopUp()->getItemCount(), 3);
        EXPECT_STREQ(row->getPopUp()->getItemTitleAtIndex(1)->getCString(), "DAT");
        EXPECT_EQ(row->getPopUp()->getSelectedIndex(), c.selected);
        // When nothing matches, the first value is selected and also written: "96000" is replaced
        // by "44100". The preferences then agree with what the pop-up shows.
        EXPECT_STREQ(static_cast<KTString*>(stored("rate"))->getCString(), c.afterwards);
        // The panel is shared by all the cases, so the views of this row go before the next row
        // adds its own.
        row->removeViewsFromPreferencesController();
    }
    fireNotifications();
    // The fallback is stored quietly.
    EXPECT_TRUE(observer->keys.empty());
}

TEST_F(KTPreferenceRowsTest, APopUpRowStoresTheChosenValue)
{
    panel->orderFront();
    KTRef<KTPopUpPrefCtrl> row = makeRow<KTPopUpPrefCtrl>("format");
    // No titles are given, which is allowed: the values alone are enough to build the items.
    row->setValues(KTList::createWithObjects(KTSTR("WAVE"), KTSTR("AIFF"), nullptr));
    row->addViewsToPreferencesController(panel.get(), KTMakeRect(26, 42, 398, 20));
    row->getPopUp()->setSelectedIndex(1);
    row->getPopUp()->sendAction();
    EXPECT_STREQ(static_cast<KTString*>(stored("format"))->getCString(), "AIFF");
    fireNotifications();
    EXPECT_EQ(observer->keys, (std::vector<std::string>{"format"}));
    // New values rebuild the items; nothing matches, nothing is selected or stored.
    row->setValues(KTList::createWithObjects(KTSTR("MP3"), nullptr));
    EXPECT_EQ(row->getPopUp()->getItemCount(), 1);
    // Unlike adding the views, replacing the values of a row on screen does not fall back to the
    // first choice. The stored "AIFF" is not in the new list, so the selection is empty and the
    // preference is left alone.
    EXPECT_EQ(row->getPopUp()->getSelectedIndex(), -1);
    EXPECT_STREQ(static_cast<KTString*>(stored("format"))->getCString(), "AIFF");
    row->removeViewsFromPreferencesController();
}

TEST_F(KTPreferenceRowsTest, AFilePathRowWithoutTypesAsksForAFolderAndResetRemovesTheKey)
{
    KTRef<KTFilePathPrefCtrl> row = makeRow<KTFilePathPrefCtrl>("libraryFolder");
    row->setStringForNullValue(KTSTR("None"));
    show(row.get());
    KTButton* button = row->getButton();
    ASSERT_NE(button, nullptr);
    EXPECT_STREQ(button->getTitle()->getCString(), "Set");
    EXPECT_STREQ(row->getPathField()->getStringValue()->getCString(), "None");
    EXPECT_STREQ(row->getPathField()->getToolTip()->getCString(), "Not set");

    // A cancelled panel stores nothing.
    Platform::HeadlessFileDialogs::shared().queueCancel();
    button->sendAction();
    EXPECT_EQ(stored("libraryFolder"), nullptr);

    const std::string chosen = scratchPath("Library");
    std::filesystem::create_directories(chosen);
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({chosen});
    button->sendAction();
    const auto& records = Platform::HeadlessFileDialogs::shared().getOpenRecords();
    // The cancelled request is recorded too, so the answered one is the second, at index 1.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[1].choosesFolders);
    // The preference holds a path object, not a string, so the cast is part of what is tested.
    auto* path = KTCast<KTFilePath>(stored("libraryFolder"));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path->getPosixPath()->getCString()), chosen);
    EXPECT_EQ(std::string(row->getPathField()->getStringValue()->getCString()), chosen);
    EXPECT_STREQ(button->getTitle()->getCString(), "Reset");
    // One button serves both purposes: once a path is stored, its title and action are switched,
    // so the next click clears the path instead of opening a panel.
    EXPECT_STREQ(button->getActionName()->getCString(), "KTResetPathPrefCtrlAction");

    button->sendAction();
    EXPECT_EQ(stored("libraryFolder"), nullptr);
    EXPECT_STREQ(button->getTitle()->getCString(), "Set");
    EXPECT_STREQ(button->getActionName()->getCString(), "KTSetPathPrefCtrlAction");
}

TEST_F(KTPreferenceRowsTest, AFilePathRowWithTypesAsksForAFile)
{
    KTRef<KTFilePathPrefCtrl> row = makeRow<KTFilePathPrefCtrl>("song");
    // Having file types is what turns the request from folders to files; the row has no separate
    // switch for it.
    row->setFileTypes(KTList::createWithObjects(KTSTR("mid"), nullptr));
    show(row.get());
    // Copied into a string of its own, so the comparison at the end does not depend on how long
    // the path object lives.
    const std::string chosen = write("Song.mid", "x")->getPosixPath()->getCString();
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({chosen});
    row->getButton()->sendAction();
    ASSERT_EQ(Platform::HeadlessFileDialogs::shared().getOpenRecords().size(), 1u);
    EXPECT_FALSE(Platform::HeadlessFileDialogs::shared().getOpenRecords()[0].choosesFolders);
    auto* path = KTCast<KTFilePath>(stored("song"));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path->getPosixPath()->getCString()), chosen);
}

TEST_F(KTPreferenceRowsTest, AColourRowShowsTheStoredColourAndStoresThePickedOne)
{
    // Written past the row, so this adds no notification; the one counted at the end comes from
    // the well.
    store(KTColor::createWithRGBValues(1, 0, 0), "meterColour");
    KTRef<KTColorPrefCtrl> row = makeRow<KTColorPrefCtrl>("meterColour");
    show(row.get());
    KTColorWell* well = row->getColorWell();
    ASSERT_NE(well, nullptr);
    ASSERT_NE(well->getColor(), nullptr);
    // Compared by value, since the expected colour is a newly made object.
    EXPECT_TRUE(well->getColor()->isEqualTo(KTColor::createWithRGBValues(1, 0, 0)));
    const _KTRect f = well->getFrame();
    EXPECT_EQ(std::vector<float>({f.x, f.y, f.width, f.height}), std::vector<float>({132, 42, 30, 20}));
    ASSERT_NE(row->getLabel(), nullptr);
    // The label stands 3 lower than the row's top at 42, beside a well that is 20 high.
    EXPECT_EQ(row->getLabel()->getFrame().y, 45);

    well->setColor(KTColor::createWithRGBValues(0, 0, 1));
    well->sendAction();
    auto* colour = KTCast<KTColor>(stored("meterColour"));
    ASSERT_NE(colour, nullptr);
    EXPECT_TRUE(colour->isEqualTo(KTColor::createWithRGBValues(0, 0, 1)));
    fireNotifications();
    EXPECT_EQ(observer->keys, (std::vector<std::string>{"meterColour"}));
}

TEST_F(KTPreferenceRowsTest, RowsNeedAPanelWithAWindowAndAFilePathRowATextForNoValue)
{
    KTRef<KTBoolPrefCtrl> row = makeRow<KTBoolPrefCtrl>("x");
    KTRef<KTFilePathPrefCtrl> pathRow = makeRow<KTFilePathPrefCtrl>("y");
    // The panel was never brought to the front, so it has no window and adding views fails. The
    // last call fails because the row has no check box to read. Each call is caught separately, so
    // one failure does not hide the next.
    for (auto call : std::vector<std::function<void()>>{
             [&] { row->addViewsToPreferencesController(panel.get(), KTMakeRect(0, 0, 10, 10)); },
             [&] { pathRow->setStringForNullValue(nullptr); },
             [&] { row->handleAction(KTAction::createWithName(KTSTR("KTBoolPrefCtrlAction"))); },
         }) {
        KTException* failure = KTCatchException(call);
        // Null means that the call went through without raising, which is a failure of this test.
        ASSERT_NE(failure, nullptr);
        EXPECT_STREQ(failure->getName()->getCString(), "KTAssertionException");
    }
    // Removing views from a row that has none must be harmless, also after an attempt to add them
    // has failed.
    row->removeViewsFromPreferencesController();
}

} // namespace
