// The family's catalogue of user actions in the shared pool: its size and
// shape, the conditional registrations, sampled rows and ranges, and the
// default keys the shortcut handler takes from it.
#include "FamilyPreferencesTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <cmath>

// Stands at the end of the shortcut handler's dispatch: it accepts every action name and notes
// what arrives, in order, without carrying anything out.
class CatalogueActionRecorder : public KTResponder {
    KT_DECLARE_CLASS(CatalogueActionRecorder)
public:
    bool validateActionName(KTString*) override { return true; }
    void handleAction(KTAction* action) override { received.push_back(action->getName()->getCString()); }
    std::vector<std::string> received;
};
KT_IMPLEMENT_CLASS(CatalogueActionRecorder, KTResponder)

namespace {

// Adds the user action catalogue to the preferences fixture. The helpers look actions up in the
// shared pool, so a test calls build() before it uses them.
class CatalogueTest : public FamilyPreferencesTest {
protected:
    // The switches for conditional actions are read during this call, so a test that changes them
    // must do so first.
    KTActionPool* build()
    {
        preferences->setupUserActions();
        return KTActionPool::getActionPool();
    }
    // Gives null for a name that is not registered, which the test of the conditional actions
    // relies on.
    KTActionRegistration* registration(const char* name)
    {
        return KTActionPool::getActionPool()->getActionRegistrationForActionName(text(name));
    }
    // Two results look alike but differ: an empty string is an action without a default key that
    // can still be given one, while "(none)" is an action that can't take a key. An unregistered
    // name also gives "(none)", so check the registration first.
    std::string shortcutOf(const char* name)
    {
        KTActionRegistration* found = registration(name);
        KTString* shortcut = found ? found->getKeyboardShortCut() : nullptr;
        return shortcut ? shortcut->getCString() : "(none)";
    }
    // The name must be registered, because the registration is used without a check. A missing key
    // gives NAN, which equals no number, so a range that was never set can't pass a comparison by
    // chance.
    float userInfoFloat(const char* name, const char* key)
    {
        KTDictionary* info = registration(name)->getUserInfo();
        auto* number = info ? KTCast<KTNumber>(info->getObjectForKey(text(key))) : nullptr;
        return number ? number->getFloatValue() : NAN;
    }
};

} // namespace

TEST_F(CatalogueTest, TheCatalogueHoldsTwentyEightGroupsAndTwoHundredThirtyThreeActions)
{
    // Switched on before building, because one of the 233 actions is registered only with the
    // polyphonic algorithm.
    QVHarmovaProcessor::setPolyphonicAlgorithmEnabled(true);
    KTActionPool* pool = build();
    KTList* groups = pool->getRegisteredActionGroups();
    EXPECT_EQ(groups->getCount(), 28);
    KTList* actions = pool->getActionRegistrations();
    EXPECT_EQ(actions->getCount(), 233);
    int notAssignable = 0;
    // Only a null shortcut counts as not assignable; an empty one does not.
    for (int i = 0; i < actions->getCount(); ++i)
        notAssignable += static_cast<KTActionRegistration*>(actions->getObjectAtIndex(i))->getKeyboardShortCut() == nullptr;
    EXPECT_EQ(notAssignable, 21);
    for (int i = 0; i < groups->getCount(); ++i) {
        auto* group = static_cast<KTActionGroup*>(groups->getObjectAtIndex(i));
        if (KTActionGroup* parent = group->getSupergroup()) {
            // A parent group has to stand before its children in the list, so walking the list
            // from the front meets each parent first.
            EXPECT_LT(groups->getIndexOfObjectIdenticalTo(parent), i) << group->getName()->getCString();
        }
    }
    // 10 of the 28 groups are at the top level, which leaves 18 that belong to another group.
    EXPECT_EQ(pool->getRegisteredActionTopLevelGroups()->getCount(), 10);
    // Neither the mixer's nor the remote control's actions can be given a key.
    EXPECT_FALSE(pool->getActionGroupForIdentifier(KTSTR("QVMixerActionGroup"))->containsActionRegistrationsWithKeyboardShortCuts());
    EXPECT_FALSE(pool->getActionGroupForIdentifier(KTSTR("QVControllerActionGroup"))->containsActionRegistrationsWithKeyboardShortCuts());
}

TEST_F(CatalogueTest, TheConditionalActionsNeedTheirSwitches)
{
    application->addsEmptyTracks = false;
    QVHarmovaProcessor::setPolyphonicAlgorithmEnabled(false);
    KTActionPool* pool = build();
    // The three names below are exactly the difference: 233 less the two track actions and the
    // polyphonic reset makes 230.
    EXPECT_EQ(pool->getActionRegistrations()->getCount(), 230);
    for (const char* name : {"QVAddTrackAction", "QVRemoveTrackAction", "QVResetDetectionToPolyphonicModeAction"})
        EXPECT_EQ(registration(name), nullptr) << name;
    EXPECT_EQ(pool->getActionGroupForIdentifier(KTSTR("QVDefineMelodyActionGroup"))->getActionRegistrations()->getCount(), 7);
}

TEST_F(CatalogueTest, SampledRowsCarryTheirTitlesShortcutsAndRanges)
{
    build();
    struct Row {
        const char* name;
        const char* title;
        const char* shortcut;
    };
    // The names are not a guide to the titles: KTScrollLeft is titled "Scroll Right" and sits on
    // the 6 of the number pad. Marker 10 still has a default key while marker 11 has an empty one,
    // and the "Play next Note" action has none at all, which shortcutOf() reports as "(none)".
    const Row rows[] = {
        {"QVScrollToLeftLocatorAction ", "Scroll to Left Locator", ""},
        {"KTScrollLeft", "Scroll Right", "6 (Num)"},
        {"KTScrollDown", "Scroll Up", "8 (Num)"},
        {"QVScrollToMarker10Action", "Go to Marker 10", "Alt-0"},
        {"QVScrollToMarker11Action", "Go to Marker 11", ""},
        {"KTOpenPreferencesPanel", "Show Preferences", "Command-,"},
        {"QVTogglePlayingAction", "Play/Stop", " "},
        {"QVSelectAndPlayNextNoteAction", "Select and Play next Note", "(none)"},
        {"QVArrTakeDoubleTempoAndStretchAction", "Double Tempo", ""},
        {"QVApplyCorrectPitchAction", "Apply Correct Pitch", "Command-Alt-Shift-P"},
    };
    for (const Row& row : rows) {
        KTActionRegistration* found = registration(row.name);
        // The lines after this one use the registration directly, so a missing row ends the test
        // here and names itself.
        ASSERT_NE(found, nullptr) << row.name;
        EXPECT_STREQ(found->getTitle()->getCString(), row.title);
        EXPECT_EQ(shortcutOf(row.name), row.shortcut) << row.name;
    }
    EXPECT_EQ(registration("QVScrollToLeftLocatorAction"), nullptr) << "the name keeps its trailing blank";

    // These two actions list a second event type and are reported as sensitive to the release of
    // their key; Play/Stop, checked after the loop, is not.
    for (const char* name : {"QVPerformFastForewindAction", "QVPerformFastRewindAction"}) {
        KTList* types = registration(name)->getEventTypes();
        ASSERT_NE(types, nullptr);
        ASSERT_EQ(types->getCount(), 2);
        EXPECT_EQ(KTCast<KTNumber>(types->getObjectAtIndex(0))->getIntValue(), 2);
        EXPECT_EQ(KTCast<KTNumber>(types->getObjectAtIndex(1))->getIntValue(), 9);
        EXPECT_TRUE(KTActionPool::getActionPool()->isActionForActionNameKeyReleaseSensitive(text(name)));
    }
    EXPECT_FALSE(KTActionPool::getActionPool()->isActionForActionNameKeyReleaseSensitive(KTSTR("QVTogglePlayingAction")));

    // The upper ends lie one step of 128 below a round number: -24 plus 127/128 of 48 is 23.625,
    // and 127/128 of 2 is 1.984375. Rounding them up to 24 or 2 would break these checks.
    EXPECT_FLOAT_EQ(userInfoFloat("QVChangeGlobalPitchAction", "minValue"), -24.0f);
    EXPECT_FLOAT_EQ(userInfoFloat("QVChangeGlobalPitchAction", "maxValue"), 23.625f);
    EXPECT_FLOAT_EQ(userInfoFloat("QVChangeGlobalTempoAction", "minValue"), 0.0f);
    EXPECT_FLOAT_EQ(userInfoFloat("QVChangeGlobalTempoAction", "maxValue"), 1.984375f);
    EXPECT_FLOAT_EQ(userInfoFloat("KTMixerSetTrackEQGainAction", "maxValue"), 18.0f);
    EXPECT_TRUE(KTActionPool::getActionPool()->willActionHaveUserInfoKey(KTSTR("KTMixerSetTrackEQGainAction"), KTSTR("index")));
    EXPECT_FALSE(KTActionPool::getActionPool()->willActionHaveUserInfoKey(KTSTR("QVResetTrackPitchAction"), KTSTR("minValue")))
        << "the reset actions take the plain template";
    // The plain template still carries the channel, so the missing minValue above is not simply
    // the result of missing user info.
    EXPECT_TRUE(KTActionPool::getActionPool()->willActionHaveUserInfoKey(KTSTR("QVResetTrackPitchAction"), KTSTR("channel")));
}

TEST_F(CatalogueTest, ADefaultShortcutDispatchesItsActionUnlessTheUserTableOverridesIt)
{
    build();
    KTShortCutHandler* handler = KTShortCutHandler::defaultShortCutHandler();
    KTRef<CatalogueActionRecorder> responder = KTRef<CatalogueActionRecorder>::adopt(KTNewObject<CatalogueActionRecorder>());
    // The same key event serves twice: first to find the default action, later as the key the user
    // assigns to another one.
    KTEvent* comma = KTEvent::createKeyEventWithKeyDescription(KTSTR("Command-,"));
    ASSERT_NE(comma, nullptr);
    EXPECT_TRUE(handler->handleEventForResponder(comma, responder.get()));
    EXPECT_EQ(responder->received, std::vector<std::string>{"KTOpenPreferencesPanel"});

    // A key that does not parse gives no default and leaves the action assignable.
    EXPECT_EQ(handler->getKeyDownEventForActionName(KTSTR("KTZoomIn")), nullptr);
    // Without a default event the action still has a shortcut text, and that text being present,
    // not its content, is what makes it assignable.
    EXPECT_NE(registration("KTZoomIn")->getKeyboardShortCut(), nullptr);

    // Command-comma now belongs to KTZoomIn in the user's table, while the catalogue still lists
    // it for the preferences panel.
    handler->setKeyDownForActionName(comma, KTSTR("KTZoomIn"));
    // Emptied so that the next check sees the second dispatch alone. A single KTZoomIn then proves
    // that the default action was not sent along with it.
    responder->received.clear();
    handler->handleEventForResponder(comma, responder.get());
    EXPECT_EQ(responder->received, std::vector<std::string>{"KTZoomIn"});
}

TEST_F(CatalogueTest, DictWithMinAndMaxValueLeavesTheTemplateAlone)
{
    // One entry goes in. The result must have three, the original plus both limits, while the
    // template keeps its one, since a template that grew would pass its limits on to the next
    // action built from it.
    KTDictionary* plain = KTDictionary::create();
    plain->setObjectForKey(KTNumber::createWithFloatValue(1), KTSTR("value"));
    KTDictionary* ranged = DictWithMinAndMaxValue(plain, -5, 5);
    EXPECT_EQ(plain->getCount(), 1);
    EXPECT_EQ(ranged->getCount(), 3);
    EXPECT_FLOAT_EQ(KTCast<KTNumber>(ranged->getObjectForKey(KTSTR("minValue")))->getFloatValue(), -5);
}
