// The family's command enabling and dispatch: the table of names with and
// without a document, and the commands run by name as the menus send them.
#include "MelodyViews/HrmvViewTestSupport.h"

#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

using hrmvtest::HrmvViewTest;

class InspectorView : public hrmvtest::TestHrmvView {
public:
    void handleInspectorAction(KTAction* action, float value, KTList*) override
    {
        char text[32];
        std::snprintf(text, sizeof text, " %.1f", value);
        received.push_back(std::string(action->getName()->getCString()) + text);
    }
    std::vector<std::string> received;
};

// Records what the family application passes on to its melody view.
class FamilyCommandsTest : public HrmvViewTest {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/family-commands-XXXXXX";
        folder = mkdtemp(pattern);
        KTPreferences::setDefaultFilePath(KTFilePath::createWithPosixPath(KTString::createWithCString((folder + "/preferences.plist").c_str())));
        HrmvViewTest::SetUp();
        // Editors' mixers take the default device: an offline one, never hardware.
        device = KTNewObject<KTAudioNullDevice>();
        KTAudioDevice::setDefaultDevice(device);
    }
    void TearDown() override
    {
        application->setCurrentHrmvViewController(nullptr);
        HrmvViewTest::TearDown();
        KTAudioDevice::_resetDevices();
        device->release();
        KTPreferences::_resetDefaultPreferences();
        std::filesystem::remove_all(folder);
    }

    // As a menu item with the tag sends it, with the user info's entries.
    void send(const char* name, int tag = 0, std::vector<std::pair<const char*, KTObject*>> info = {})
    {
        KTMenuItem* item = KTMenuItem::createWithParameters(KTSTR("item"), KTString::createWithCString(name));
        item->setTag(tag);
        KTAction* action = KTAction::createWithName(KTString::createWithCString(name));
        action->setSendingMenuItem(item);
        for (auto [key, value] : info)
            action->getUserInfo()->setObjectForKey(value, KTString::createWithCString(key));
        application->handleAction(action);
    }

    bool enabled(KTString* name) { return application->validateActionName(name); }

    std::string folder;
    KTAudioNullDevice* device = nullptr;
};

TEST_F(FamilyCommandsTest, WithoutADocumentOnlyTheAlwaysEnabledNamesAreEnabled)
{
    KTList* always = QVHarmovaApplication::getAlwaysEnabledActionNames();
    KTList* conditional = QVHarmovaApplication::getConditionalActionNames();
    ASSERT_GT(always->getCount(), 100);
    for (int i = 0; i < always->getCount(); ++i)
        EXPECT_TRUE(enabled(static_cast<KTString*>(always->getObjectAtIndex(i)))) << static_cast<KTString*>(always->getObjectAtIndex(i))->getCString();
    // Channel modes depend on the MIDI-in mode alone: a mode without channels.
    application->setMidiMode(0);
    for (int i = 0; i < conditional->getCount(); ++i)
        EXPECT_FALSE(enabled(static_cast<KTString*>(conditional->getObjectAtIndex(i))))
            << static_cast<KTString*>(conditional->getObjectAtIndex(i))->getCString();
    application->setMidiMode(1);
}

TEST_F(FamilyCommandsTest, ChannelModesOnlyInMidiInModesOneAndFour)
{
    for (int mode = 0; mode <= 4; ++mode) {
        application->setMidiMode(mode);
        EXPECT_EQ(enabled(KTSTR("QVSetMidiChannelMode0Action")), mode == 1 || mode == 4) << "mode " << mode;
    }
    application->setMidiMode(1);
}

TEST_F(FamilyCommandsTest, WithAnEditorTheArrangementCommandsAreEnabled)
{
    application->setCurrentHrmvViewController(controller);
    EXPECT_TRUE(enabled(KTSTR("QVTakeArrangementPortamentoAction")));
    EXPECT_TRUE(enabled(KTSTR("QVShowMixerAction")));
    EXPECT_TRUE(enabled(KTSTR("KTCloseDocument")));
    EXPECT_FALSE(enabled(KTSTR("QVSeparateTrillAction"))) << "no melody shown";
}

TEST_F(FamilyCommandsTest, PortamentoTagsSetTheirTimesAndChecks)
{
    application->setCurrentHrmvViewController(controller);
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    for (const char* title : {"Short", "Medium", "Long"})
        menu->addMenuItem(KTString::createWithCString(title), KTSTR("QVTakeArrangementPortamentoAction"));
    application->setPortamentoMenu(menu.get());
    for (auto [tag, seconds] : {std::pair{0, 0.001f}, {1, 0.03f}, {2, 0.1f}, {5, 0.03f}}) {
        SCOPED_TRACE(tag);
        send("QVTakeArrangementPortamentoAction", tag);
        EXPECT_FLOAT_EQ(arrangement->getArrangementPortamentoTime(), seconds);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(menu->getItemAtIndex(i)->isChecked(), i == tag);
    }
    application->setPortamentoMenu(nullptr);
}

TEST_F(FamilyCommandsTest, SmpteTypeChecksItsItemStoresItAndAnnounces)
{
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    for (const char* title : {"24", "25", "29.97 df", "30"})
        menu->addMenuItem(KTString::createWithCString(title), KTSTR("QVSelectSmpteTypeAction"));
    application->setSmpteMenu(menu.get());
    send("QVSelectSmpteTypeAction", 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(menu->getItemAtIndex(i)->isChecked(), i == 3);
    EXPECT_EQ(KTPreferences::getDefaultPreferences()->getIntValueForKey(KTSTR("QVSmpteType")), 3);
    EXPECT_EQ(application->getSmpteType(), 3);
    application->setSmpteMenu(nullptr);
}

TEST_F(FamilyCommandsTest, ThePlayAlgorithmReachesTheViewAsItsIndexPlusAHalfAndForwardedNamesWithZero)
{
    KTRef<InspectorView> recording = KTRef<InspectorView>::adopt(static_cast<InspectorView*>((new InspectorView)->_initNewObject()));
    controller->setHrmvView(recording.get());
    application->setCurrentHrmvViewController(controller);
    send("QVSelectPlayAlgorithmAction", 2);
    send("QVResetNotesPitchAction");
    send("QVShowToneScalePanelAction");
    EXPECT_EQ(recording->received, (std::vector<std::string>{"QVSelectPlayAlgorithmAction 2.5", "QVResetNotesPitchAction 0.0"}))
        << "the tone-scale panel is the application's own";
    application->setCurrentHrmvViewController(nullptr);
    controller->setHrmvView(view);
}

TEST_F(FamilyCommandsTest, ScrubValuesGiveTheirDifferencesToTheJogWheel)
{
    // Stopped, each jog moves the position by an amount of its delta's sign.
    application->setCurrentHrmvViewController(controller);
    arrangement->setArrangementCurrentPos(10);
    std::vector<double> positions;
    for (float value : {64.f, 66.f, 66.f, 10.f, 10.f}) {
        send("QVScrubByValueDifferenceAction", 0, {{"value", KTNumber::createWithFloatValue(value)}});
        positions.push_back(arrangement->getArrangementCurrentPos());
    }
    EXPECT_GT(positions[0], 10) << "64";
    EXPECT_EQ(application->exchangeLastScrubValue(10), 10);
}

TEST_F(FamilyCommandsTest, TheAlwaysShowSwitchesWorkWithoutTheirItemsAndStoreThePreference)
{
    const bool before = application->alwaysWantsToShowPitchCurve();
    send("QVToggleAlwaysShowPitchCurveAction");
    EXPECT_NE(application->alwaysWantsToShowPitchCurve(), before);
    EXPECT_EQ(KTPreferences::getDefaultPreferences()->getIntValueForKey(KTSTR("QVAlwaysShowPitchCurve")) != 0, !before);
}

} // namespace
