// The sound-bank browser: its items and columns, the preview in its three
// play modes, selecting a phrase's file, and fitting phrases to the
// instrument's tempo, scale and key.
#include "BrowserTestSupport.h"

#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Browsers/KTBrowserDataSource.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "Orvo/Browser/OVBrowserDataField.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// The cast gives null for a null value and for an object of another class, so both read as "(nil)"
// and a wrong answer fails the comparison instead of crashing the test.
std::string browserText(KTObject* value)
{
    auto* s = KTCast<KTString>(value);
    return s ? s->getCString() : "(nil)";
}

// A null list gives no names, just as an empty one does, so a test that cares about the difference
// must compare the list itself with nullptr. Items that are neither a bank nor a file path are
// left out.
std::vector<std::string> namesOf(KTList* items)
{
    std::vector<std::string> names;
    for (int i = 0; items && i < items->getCount(); ++i) {
        KTObject* item = items->getObjectAtIndex(i);
        if (auto* bank = KTCast<OVSoundbank>(item))
            names.push_back("bank " + textOf(bank->getTitle()));
        else if (auto* file = KTCast<KTFilePath>(item))
            names.push_back(textOf(file->getLastPathComponent()));
    }
    return names;
}

// Nothing is checked on the way: the phrase must have at least one track whose melody rests on a
// wave, as phrases made from a sound file do here.
QVSourceWave* waveOf(QVArrangement* phrase)
{
    auto* track = static_cast<QVTrack*>(phrase->getTracks()->getObjectAtIndex(0));
    return track->getMelody()->baseWaveSegment()->getSourceWave();
}

// Null means that no offset was ever stored, which the tests keep apart from a stored offset of 0.
KTObject* transposeOffsetOf(QVArrangement* phrase)
{
    return phrase->getUserInfo() ? phrase->getUserInfo()->getObjectForKey(KTSTR("OVArrangementUserInfoTransposeOffset")) : nullptr;
}

// Answers every question with a fresh one-row list, and none for the row
// itself; counts the questions.
class CountingBrowserSource : public KTObject, public KTBrowserDataSource {
    KT_DECLARE_CLASS(CountingBrowserSource)
public:
    KTList* getSubitemsForBrowserItem(KTBrowser*, KTObject* item) override
    {
        // Every question counts, also one answered with null, so the counter shows whether the
        // browser answered from its cache.
        ++asked;
        // A new list for each question lets pointer comparison tell a cached answer from a fresh
        // one.
        return item ? nullptr : KTList::createWithObjects(KTSTR("row"), nullptr);
    }
    int asked = 0;
};

KT_IMPLEMENT_CLASS(CountingBrowserSource, KTObject)

class SoundBankBrowserTest : public BrowserTest {
protected:
    // A phrase of a tone outside any bank, in the folder given.
    QVArrangement* tonePhrase(const std::string& folder = "loose")
    {
        // The tone is written once per folder and reused, while each call makes a phrase of its
        // own. A failed write is not reported here, so callers check the phrase for null. The
        // folder's name matters, as its ending can switch the scale fitting off.
        std::filesystem::create_directories(path(folder));
        const std::string tone = path(folder + "/tone.wav");
        if (!std::filesystem::exists(tone))
            writeTone(tone, 0.6, 220.0);
        return application->createArrangementWithSoundFilePath(nullptr, posixFilePath(tone));
    }
    // The tempo of the first time definition is what the fitting takes as the recorded one: the
    // play tempo is the instrument's tempo divided by it.
    static void setRecordedTempo(QVArrangement* phrase, double bpm) { phrase->getTimeTrack()->getFirstTimeDefinition()->setTempo(bpm); }
};

TEST_F(SoundBankBrowserTest, TheRootListsTheBanksAndABankItsFilteredArchiveRoot)
{
    OVSoundbank* bank = addFixtureBank();
    ASSERT_NE(bank, nullptr);
    // A null item stands for the root of the browser, above all banks.
    EXPECT_EQ(namesOf(controller->getSubitemsForBrowserItem(browser, nullptr)), std::vector<std::string>{"bank fixture"});
    EXPECT_EQ(namesOf(controller->getSubitemsForBrowserItem(browser, bank)), std::vector<std::string>{"Phrases"});
    // Folders and sound files only: no text file, no analysis, no plist.
    EXPECT_EQ(namesOf(controller->getSubitemsForBrowserItem(browser, member(bank, "/Phrases"))),
        (std::vector<std::string>{"A1.wav", "B1.wav", "C1.wav"}));
    // A sound file answers with null rather than an empty list, and browserItemHasSubitems() has
    // to agree with that below.
    EXPECT_EQ(controller->getSubitemsForBrowserItem(browser, member(bank, "/Phrases/A1.wav")), nullptr);
    EXPECT_TRUE(controller->browserItemHasSubitems(browser, bank));
    EXPECT_TRUE(controller->browserItemHasSubitems(browser, member(bank, "/Phrases")));
    EXPECT_FALSE(controller->browserItemHasSubitems(browser, member(bank, "/Phrases/A1.wav")));
    EXPECT_EQ(browserText(controller->getValueForBrowserItem(browser, bank)), "fixture");
}

TEST_F(SoundBankBrowserTest, PhraseRowsShowTheirNumberBesideAWaveformAndTheirNameWithout)
{
    OVSoundbank* bank = addFixtureBank();
    ASSERT_NE(bank, nullptr);
    showFolder(bank, {"/Phrases"});
    KTFilePath* second = member(bank, "/Phrases/B1.wav");
    const struct {
        int mode;
        const char* value;
    } cases[] = {{0, "B1"}, {1, "02"}, {2, "02"}};
    for (const auto& c : cases) {
        browser->setDisplayMode(c.mode);
        EXPECT_EQ(browserText(controller->getValueForBrowserItem(browser, second)), c.value) << c.mode;
    }
    // A folder shows its name in every mode.
    EXPECT_EQ(browserText(controller->getValueForBrowserItem(browser, member(bank, "/Phrases"))), "Phrases");
}

TEST_F(SoundBankBrowserTest, EveryColumnIsTheColumnSizeWideAndTheLastHalfAsWideAgain)
{
    OVSoundbank* bank = addFixtureBank();
    ASSERT_NE(bank, nullptr);
    showFolder(bank, {"/Phrases"});
    KTList* columns = browser->getColumns();
    // The columns are the banks, the bank's root and the phrases in the opened folder.
    ASSERT_EQ(columns->getCount(), 3);
    const float size = browser->getColumnSize().width;
    EXPECT_EQ(static_cast<KTBrowserColumn*>(columns->getObjectAtIndex(0))->getWidth(), float(int(size)));
    EXPECT_EQ(static_cast<KTBrowserColumn*>(columns->getObjectAtIndex(1))->getWidth(), float(int(size)));
    // The fraction is cut off after the multiplication, not before. A column size of 125.5 gives
    // columns of 125 and a last one of 188 (from 188.25), where 1.5 times the cut 125 would give
    // 187.
    EXPECT_EQ(static_cast<KTBrowserColumn*>(columns->getObjectAtIndex(2))->getWidth(), float(int(1.5f * size)));
}

TEST_F(SoundBankBrowserTest, ARowOfTheBankColumnScrolledPartlyOutOfViewIsToldHowMuchIsHidden)
{
    OVSoundbank* bank = addFixtureBank();
    ASSERT_NE(bank, nullptr);
    showFolder(bank, {"/Phrases"});
    KTList* columns = browser->getColumns();
    ASSERT_EQ(columns->getCount(), 3);
    // Three columns and a half are wider than the browser: showing the last
    // one whole scrolls the bank column partly out on the left.
    const float shownFrom = browser->getDocumentView()->getVisibleRect().x;
    ASSERT_GT(shownFrom, 0);
    auto* row = KTCast<OVBrowserDataField>(browser->getDataPrototype());
    ASSERT_NE(row, nullptr);
    for (int i = 0; i < columns->getCount(); ++i) {
        auto* column = static_cast<KTBrowserColumn*>(columns->getObjectAtIndex(i));
        const float left = column->getScrollView()->getFrame().x;
        // All columns draw with this one prototype row. The -1 can't be a valid result, so a
        // column that failed to set the width would not pass on the value of the column before.
        row->setHiddenLeftWidth(-1);
        column->tableViewWillDrawCell(column->getTableView(), 0, nullptr, row);
        // The hidden part is the distance from the column's left edge to the left edge of the
        // visible area, never below zero. With the view shown from 60, a column at 0 hides 60 and
        // one at 125 hides nothing.
        EXPECT_FLOAT_EQ(row->getHiddenLeftWidth(), std::max(0.0f, shownFrom - left)) << i;
    }
    auto* first = static_cast<KTBrowserColumn*>(columns->getObjectAtIndex(0));
    first->tableViewWillDrawCell(first->getTableView(), 0, nullptr, row);
    // The loop would also accept a width of 0, so this makes sure that the first column really is
    // partly hidden.
    EXPECT_GT(row->getHiddenLeftWidth(), 0);
    row->setHiddenLeftWidth(0);
}

TEST_F(SoundBankBrowserTest, PlayModesDecideWhenThePreviewStopsAndWhatFollows)
{
    OVSoundbank* bank = addFixtureBank();
    ASSERT_NE(bank, nullptr);
    showFolder(bank, {"/Phrases"});
    KTFilePath* a1 = member(bank, "/Phrases/A1.wav");

    // 0: sounds while the button is held.
    browser->setPlayMode(OVBrowser::kPlayWhileHeld);
    requestPlay(a1);
    // The release in this mode ends the preview at once and clears the playing path too, so the
    // browser no longer marks any row as playing.
    ASSERT_NE(voice()->getPlayingArrangement(), nullptr);
    EXPECT_FALSE(voice()->getPlayingArrangement()->getArrangementLoopMode());
    EXPECT_TRUE(browser->isItemPlaying(a1));
    EXPECT_FALSE(browser->isItemPlaying(member(bank, "/Phrases/B1.wav")));
    EXPECT_TRUE(browser->getPlayingPath() && browser->getPlayingPath()->isEqualTo(a1));
    requestStop();
    EXPECT_EQ(voice()->getPlayingArrangement(), nullptr);
    EXPECT_EQ(browser->getPlayingPath(), nullptr);

    // 1: loops on after the release, and the next click of any button stops it.
    browser->setPlayMode(OVBrowser::kPlayLooped);
    requestPlay(a1);
    // The release is ignored here. The next press, though on another phrase, only stops A1: C1
    // does not start, so nothing is playing afterwards.
    requestStop();
    ASSERT_NE(voice()->getPlayingArrangement(), nullptr);
    EXPECT_TRUE(voice()->getPlayingArrangement()->getArrangementLoopMode());
    requestPlay(member(bank, "/Phrases/C1.wav"));
    EXPECT_EQ(voice()->getPlayingArrangement(), nullptr);

    // 2: through the column; after the last phrase nothing is queued.
    browser->setPlayMode(OVBrowser::kPlayThroughColumn);
    requestPlay(a1);
    requestStop();
    // The following phrase is queued while the current one still plays, so that the voice can go
    // on without waiting for the panel.
    ASSERT_NE(voice()->getNextArrangement(), nullptr);
    EXPECT_TRUE(voice()->getContinueFlag());
    EXPECT_TRUE(voice()->getNextArrangement()->getAllSoundFilePaths()->containsObject(member(bank, "/Phrases/B1.wav")));
    // This call stands in for the voice reaching the end of a phrase. The controller must then
    // handle the finished flag, and only after that are the selection and the queue up to date: B1
    // is selected with C1 queued, and after the second round the queue is empty.
    voice()->playingArrangementFinished();
    controller->updateControlsForChangeFlagAtIndex(OVInstrument::kAuxVoiceFinishedFlag);
    EXPECT_TRUE(browser->getSelectedItem() && browser->getSelectedItem()->isEqualTo(member(bank, "/Phrases/B1.wav")));
    ASSERT_NE(voice()->getNextArrangement(), nullptr);
    EXPECT_TRUE(voice()->getNextArrangement()->getAllSoundFilePaths()->containsObject(member(bank, "/Phrases/C1.wav")));
    voice()->playingArrangementFinished();
    controller->updateControlsForChangeFlagAtIndex(OVInstrument::kAuxVoiceFinishedFlag);
    EXPECT_EQ(voice()->getNextArrangement(), nullptr);
    EXPECT_EQ(browser->getNextPathForSoundFilePath(member(bank, "/Phrases/C1.wav")), nullptr);
}

TEST_F(SoundBankBrowserTest, AFileIsSelectedThroughItsBankAndAnUnknownBankIsLogged)
{
    OVSoundbank* bank = addFixtureBank();
    ASSERT_NE(bank, nullptr);
    browser->setSelectedSoundFilePath(bank->getIdentifier(), member(bank, "/Phrases/C1.wav"));
    KTList* selected = browser->getSelectedItemPath();
    // The selection is a path from the root: the bank, the folder "/Phrases" and the file. The
    // bank must be the very same object, while the file only has to be equal.
    ASSERT_EQ(selected->getCount(), 3);
    EXPECT_EQ(selected->getObjectAtIndex(0), bank);
    EXPECT_TRUE(selected->getObjectAtIndex(2)->isEqualTo(member(bank, "/Phrases/C1.wav")));

    LogLines log;
    browser->setSelectedSoundFilePath(KTSTR("org.zephra.gone"), member(bank, "/Phrases/A1.wav"));
    EXPECT_EQ(log.lines, std::vector<std::string>{"Bank  not found"});
}

TEST_F(SoundBankBrowserTest, SelectingAKeyWithShiftShowsItsPhrasesFileInTheBrowser)
{
    OVSoundbank* bank = addFixtureBank();
    ASSERT_NE(bank, nullptr);
    ASSERT_NE(program()->makeMappingWithSoundFilePathAndKey(nullptr, member(bank, "/Phrases/B1.wav"), 60), nullptr);
    const int row = OVProcessorController::getTableViewRowForKey(60);
    for (int flags : {0, int(KTShiftKeyFlag)}) {
        // The reload before each pass keeps what one pass selected in the browser from counting
        // for the next.
        browser->reload();
        table->selectRow(row, false);
        // The action carries no modifier keys, so the controller has to read them from the current
        // event. It is set just before the call and cleared right after, because it would
        // otherwise stay in force for later actions.
        KTEvent::setCurrentEvent(KTEvent::createMouseEventWith(KTMouseDownEvent, KTMakePoint(0, 0), 1, KTPrimaryMouseButton, flags));
        controller->handleAction(KTAction::createWithName(KTSTR("OVSelectKeyAction")));
        KTEvent::setCurrentEvent(nullptr);
        EXPECT_EQ(controller->getSelectedKeyMapping(), program()->getMappingForKey(60));
        KTObject* shown = browser->getSelectedItem();
        // The key's mapping is selected in both passes. Only the pass with Shift may bring the
        // file up in the browser.
        EXPECT_EQ(shown && shown->isEqualTo(member(bank, "/Phrases/B1.wav")), flags != 0) << flags;
    }
}

TEST_F(SoundBankBrowserTest, ATempoTakenFromTheHostRefitsTheRunningPreview)
{
    OVSoundbank* bank = addFixtureBank();
    ASSERT_NE(bank, nullptr);
    showFolder(bank, {"/Phrases"});
    browser->setPlayMode(OVBrowser::kPlayLooped);
    // The preview starts at 90 beats per minute; the host's tempo is 120.
    instrument->setTempo(90);
    requestPlay(member(bank, "/Phrases/A1.wav"));
    QVArrangement* playing = voice()->getPlayingArrangement();
    ASSERT_NE(playing, nullptr);
    // Multiplying the play tempo by the recorded one gives back the instrument's tempo only while
    // the factor is not folded by an octave. At a recorded tempo of 120 it goes from 0.75 to 1.0
    // here.
    const double recorded = playing->getTimeTrack()->getFirstTimeDefinition()->getTempo();
    ASSERT_NEAR(recorded, 120, 30) << "a phrase near the host tempo keeps the factor out of the octave folding";
    EXPECT_NEAR(playing->getArrangementPlayTempo() * recorded, 90, 1e-6 * recorded);
    // Handling this flag both takes over the host's tempo and fits the phrase already playing. The
    // checks use the pointer fetched before, so it is the running phrase that has to change.
    controller->updateControlsForChangeFlagAtIndex(OVInstrument::kHostTempoChangedFlag);
    ASSERT_EQ(instrument->getTempo(), instrument->getCurrentHostTempo());
    EXPECT_NEAR(playing->getArrangementPlayTempo() * recorded, instrument->getTempo(), 1e-6 * recorded);
}

TEST_F(SoundBankBrowserTest, TheTempoActionsOfThePanelRefitTheRunningPreview)
{
    OVSoundbank* bank = addFixtureBank();
    ASSERT_NE(bank, nullptr);
    showFolder(bank, {"/Phrases"});
    browser->setPlayMode(OVBrowser::kPlayLooped);
    instrument->setTempo(90);
    requestPlay(member(bank, "/Phrases/A1.wav"));
    QVArrangement* playing = voice()->getPlayingArrangement();
    ASSERT_NE(playing, nullptr);
    const double recorded = playing->getTimeTrack()->getFirstTimeDefinition()->getTempo();
    ASSERT_NEAR(recorded, 120, 30) << "a phrase near the tempi used keeps the factor out of the octave folding";
    auto* field = KTCast<KTTextField>(controller->getValueForKey(KTSTR("tempoField")));
    ASSERT_NE(field, nullptr);
    const struct {
        const char* action;
        // The expected tempo is the number put in the field beforehand, for the half and double
        // actions as well: each action leaves the instrument at the value of the control that sent
        // it.
        double tempo;
    } cases[] = {{"takeTempo", 100}, {"increaseTempo", 101}, {"decreaseTempo", 100}, {"makeHalfTempo", 100}, {"makeDoubleTempo", 100}};
    for (const auto& c : cases) {
        // A preview left at another tempo shows whether the action fitted it again.
        playing->setArrangementPlayTempo(1.9);
        field->setFloatValue(float(c.tempo));
        KTAction* action = KTAction::createWithName(KTString::createWithCString(c.action));
        // The sender has to be set by hand, since the action is not sent by a real control here.
        action->setSendingControl(field);
        controller->handleAction(action);
        ASSERT_DOUBLE_EQ(instrument->getTempo(), c.tempo) << c.action;
        EXPECT_NEAR(playing->getArrangementPlayTempo() * recorded, c.tempo, 1e-6 * recorded) << c.action;
    }
}

TEST_F(SoundBankBrowserTest, ThePlayTempoIsTheInstrumentTempoOverTheRecordedOneWithinAnOctave)
{
    // The instrument runs at 120. For 50 the quotient 2.4 is halved to 1.2, and for 300 the
    // quotient 0.4 is doubled to 0.8. The quotients for 100 and 120 are used as they are.
    const struct {
        double recorded;
        double expected;
    } cases[] = {{100, 1.2}, {50, 1.2}, {300, 0.8}, {120, 1.0}};
    for (const auto& c : cases) {
        QVArrangement* phrase = tonePhrase();
        ASSERT_NE(phrase, nullptr);
        setRecordedTempo(phrase, c.recorded);
        browser->applyAutoscaleAndTempoToArrangement(phrase);
        EXPECT_NEAR(phrase->getArrangementPlayTempo(), c.expected, 1e-9) << c.recorded;
    }
    // A null phrase has to be accepted without any effect, so it is enough that the call returns.
    browser->applyAutoscaleAndTempoToArrangement(nullptr);
}

TEST_F(SoundBankBrowserTest, WithSyncAPhraseMovesTheShorterWayIntoTheKeyWithItsFormantShift)
{
    // A fatal assertion inside a helper only leaves the helper. The wrapper ends the test as well,
    // before it uses controls that were not set up.
    ASSERT_NO_FATAL_FAILURE(plugScaleControls());
    ASSERT_EQ(toneScalePopUp->getItemCount(), 28);
    EXPECT_EQ(browserText(keyField->getStringValue()), "C");
    EXPECT_EQ(syncButton->getIntValue(), 1);
    // Keys are counted in semitones from C, which is also the key to reach. Keys below 6 go down
    // by their own number, and from 6 on the phrase goes up by 12 minus the key: 9 gives +3 and 7
    // gives +5. The tie at 6 goes up.
    const struct {
        int phraseKey;
        int transposition;
    } cases[] = {{2, -2}, {9, 3}, {0, 0}, {6, 6}, {7, 5}};
    for (const auto& c : cases) {
        QVArrangement* phrase = tonePhrase();
        ASSERT_NE(phrase, nullptr);
        QVSourceWave* wave = waveOf(phrase);
        wave->getToneScale()->setKeyBaseNote(c.phraseKey);
        // The two shifts differ, so using the one for the wrong direction changes the formant.
        wave->setDefaultFormantShiftForUpTranspositions(0.25f);
        wave->setDefaultFormantShiftForDownTranspositions(0.5f);
        // An earlier fitting's offset must not survive a fitting to the phrase's own key.
        phrase->setUserInfo(KTDictionary::createWithObjectsAndKeys(KTNumber::createWithIntValue(-2),
            KTSTR("OVArrangementUserInfoTransposeOffset"), nullptr));
        browser->applyAutoscaleAndTempoToArrangement(phrase);
        auto* offset = KTCast<KTNumber>(transposeOffsetOf(phrase));
        ASSERT_NE(offset, nullptr) << c.phraseKey;
        EXPECT_EQ(offset->getIntValue(), c.transposition) << c.phraseKey;
        // The formant factor is two to the power of the octaves moved times the shift. Going up 3
        // gives 2^(3/12 * 0.25), about 1.044, and going down 2 gives 2^(-2/12 * 0.5), about 0.944.
        // With no transposition it is 1 whichever shift is taken.
        const float shift = c.transposition > 0 ? 0.25f : 0.5f;
        EXPECT_NEAR(phrase->getArrangementFormant(), std::exp2(c.transposition / 12.0f * shift), 1e-5) << c.phraseKey;
        EXPECT_EQ(phrase->getToneScale()->keyBaseNote(), 0);
    }
}

TEST_F(SoundBankBrowserTest, SyncOffOrAFolderEndingInEqualsFitsTheTempoOnly)
{
    ASSERT_NO_FATAL_FAILURE(plugScaleControls());
    // The first pass has sync off in an ordinary folder, the second has sync on in a folder whose
    // name ends in "=". Each reason alone must be enough to keep the scale fitting away.
    for (bool syncOn : {false, true}) {
        syncButton->setIntValue(syncOn ? 1 : 0);
        QVArrangement* phrase = tonePhrase(syncOn ? "kept=" : "free");
        ASSERT_NE(phrase, nullptr);
        waveOf(phrase)->getToneScale()->setKeyBaseNote(2);
        setRecordedTempo(phrase, 100);
        browser->applyAutoscaleAndTempoToArrangement(phrase);
        EXPECT_NEAR(phrase->getArrangementPlayTempo(), 1.2, 1e-9) << syncOn;
        // The phrase is in key 2 and would get an offset of -2 if it were fitted. Null, not 0,
        // shows that the step was skipped, while the tempo is still fitted to 120 / 100.
        EXPECT_EQ(transposeOffsetOf(phrase), nullptr) << syncOn;
        EXPECT_EQ(phrase->getArrangementFormant(), 1.0f) << syncOn;
    }
}

TEST_F(SoundBankBrowserTest, TheKeyFieldTakesANoteNameAndRefitsTheLoopingPreviewAtOnce)
{
    OVSoundbank* bank = addFixtureBank();
    ASSERT_NE(bank, nullptr);
    ASSERT_NO_FATAL_FAILURE(plugScaleControls());
    showFolder(bank, {"/Phrases"});
    browser->setPlayMode(OVBrowser::kPlayLooped);
    requestPlay(member(bank, "/Phrases/A1.wav"));
    QVArrangement* playing = voice()->getPlayingArrangement();
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing->getToneScale()->keyBaseNote(), 0);

    // The lower-case letter is accepted and written back as "D". The phrase is not started again:
    // the key changes on the arrangement that is already playing.
    keyField->setStringValue(KTSTR("d"));
    browser->handleAction(KTAction::createWithName(KTSTR("takeKey")));
    EXPECT_EQ(browserText(keyField->getStringValue()), "D");
    EXPECT_EQ(playing->getToneScale()->keyBaseNote(), 2);

    // Text that is no note name falls back to C, key 0. It does not bring back the D entered
    // before.
    keyField->setStringValue(KTSTR("xyz"));
    browser->handleAction(KTAction::createWithName(KTSTR("takeKey")));
    EXPECT_EQ(browserText(keyField->getStringValue()), "C");
    EXPECT_EQ(playing->getToneScale()->keyBaseNote(), 0);

    // Sync off disables the scale controls.
    syncButton->setIntValue(0);
    browser->handleAction(KTAction::createWithName(KTSTR("takeScaleAutosync")));
    EXPECT_FALSE(keyField->isEnabled());
    EXPECT_FALSE(toneScalePopUp->isEnabled());
}

TEST_F(SoundBankBrowserTest, TheScaleActionsAnswerByNameWithTheirAction)
{
    OVSoundbank* bank = addFixtureBank();
    ASSERT_NE(bank, nullptr);
    ASSERT_NO_FATAL_FAILURE(plugScaleControls());
    showFolder(bank, {"/Phrases"});
    browser->setPlayMode(OVBrowser::kPlayLooped);
    requestPlay(member(bank, "/Phrases/A1.wav"));
    QVArrangement* playing = voice()->getPlayingArrangement();
    ASSERT_NE(playing, nullptr);
    // Each call refits the looping preview to the key field as it stands.
    const struct {
        const char* name;
        const char* typed;
        const char* shown;
        int key;
    } cases[] = {{"takeKey", "d", "D", 2}, {"takeScale", "E", "E", 4}, {"takeScaleMode", "F", "F", 5}, {"takeScaleAutosync", "G", "G", 7}};
    for (const auto& c : cases) {
        EXPECT_TRUE(browser->respondsToSelector(c.name)) << c.name;
        keyField->setStringValue(KTString::createWithCString(c.typed));
        KTAction* action = KTAction::createWithName(KTString::createWithCString(c.name));
        // The method is looked up by its name and gets the action as its argument, a different
        // route from handleAction() that has to end in the same behaviour.
        KTMethodInvocation::createWithParameters(browser, c.name, "v@", action)->invoke();
        EXPECT_EQ(browserText(keyField->getStringValue()), c.shown) << c.name;
        EXPECT_EQ(playing->getToneScale()->keyBaseNote(), c.key) << c.name;
    }
    syncButton->setIntValue(0);
    KTMethodInvocation::createWithParameters(browser, "takeScaleAutosync", "v@", KTAction::createWithName(KTSTR("takeScaleAutosync")))->invoke();
    EXPECT_FALSE(keyField->isEnabled());
    EXPECT_FALSE(toneScalePopUp->isEnabled());
}

TEST_F(SoundBankBrowserTest, DisplayModeActionsAndFolderActionsOfTheBrowser)
{
    OVSoundbank* bank = addFixtureBank();
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(browser->getDisplayMode(), 2);
    const struct {
        const char* action;
        int mode;
    } cases[] = {{"OVShowTitlesAction", 0}, {"OVShowWaveformAction", 1}, {"OVShowWavenotesAction", 2}};
    // The browser starts in mode 2 and the table begins with 0, so each action has to make a real
    // change, the last one included.
    for (const auto& c : cases) {
        browser->handleAction(KTAction::createWithName(KTString::createWithCString(c.action)));
        EXPECT_EQ(browser->getDisplayMode(), c.mode) << c.action;
    }
    showFolder(bank, {"/Phrases"});
    EXPECT_TRUE(browser->validateActionName(KTSTR("OVCreateArchiveAction")));
    browser->selectItem(member(bank, "/Phrases/A1.wav"));
    EXPECT_FALSE(browser->validateActionName(KTSTR("OVApplyDefaultFormantShiftForTranspositionsAction")));
}


TEST_F(SoundBankBrowserTest, TheShippedPanelGivesTheBrowserItsControlsOnItsPage)
{
    // The matrix and the pop-up for the scale mode are two controls for one setting, so both send
    // the same action.
    const struct {
        KTControl* control;
        const char* action;
    } cases[] = {{browser->getToneScalePopUp(), "takeScale"}, {browser->getToneKeyField(), "takeKey"},
        {browser->getScaleSyncMatrix(), "takeScaleMode"}, {browser->getScaleSyncPopUp(), "takeScaleMode"},
        {browser->getScaleSyncButton(), "takeScaleAutosync"}, {browser->getPlayModePopUp(), "takePlayMode"}};
    for (const auto& c : cases) {
        ASSERT_NE(c.control, nullptr) << c.action;
        // Sharing the browser's superview is what puts a control on the browser's page.
        EXPECT_EQ(c.control->getSuperview(), browser->getSuperview()) << c.action;
        EXPECT_EQ(browserText(c.control->getActionName()), c.action);
        EXPECT_EQ(c.control->getActionHandler(), browser) << c.action;
    }
    // The controls as the browser set them on waking.
    EXPECT_EQ(browser->getToneScalePopUp()->getItemCount(), 28);
    EXPECT_EQ(browser->getToneScalePopUp()->getSelectedIndex(), 0);
    EXPECT_EQ(browserText(browser->getToneKeyField()->getStringValue()), "C");
    EXPECT_EQ(browser->getScaleSyncButton()->getIntValue(), 1);
    // The matrix and the pop-up have to start with the same value, as both show the one scale
    // mode.
    EXPECT_EQ(browser->getScaleSyncMatrix()->getIntValue(), 1);
    EXPECT_EQ(browser->getScaleSyncPopUp()->getIntValue(), 1);
    EXPECT_EQ(browser->getPlayModePopUp()->getItemCount(), 3);
    EXPECT_EQ(browser->getPlayModePopUp()->getIntValue(), browser->getPlayMode());
}

TEST_F(SoundBankBrowserTest, APlayModeChosenInThePanelDecidesHowThePreviewPlays)
{
    OVSoundbank* bank = addFixtureBank();
    ASSERT_NE(bank, nullptr);
    showFolder(bank, {"/Phrases"});
    KTPopUpButton* playMode = browser->getPlayModePopUp();
    ASSERT_NE(playMode, nullptr);
    // The looped mode comes last on purpose, because the playback checks after the loop rely on it
    // being in force.
    for (int mode : {OVBrowser::kPlayThroughColumn, OVBrowser::kPlayWhileHeld, OVBrowser::kPlayLooped}) {
        chooseFromPopUp(playMode, mode);
        EXPECT_EQ(browser->getPlayMode(), mode);
    }
    // Looped: the preview goes on after the button is released.
    requestPlay(member(bank, "/Phrases/A1.wav"));
    requestStop();
    ASSERT_NE(voice()->getPlayingArrangement(), nullptr);
    EXPECT_TRUE(voice()->getPlayingArrangement()->getArrangementLoopMode());
}

TEST_F(SoundBankBrowserTest, TheScaleAndSyncChoicesOfThePanelDecideHowPhrasesAreFitted)
{
    // A scale template chosen in the pop-up, and transposition chosen in the
    // pop-up and with the matrix's cell.
    KTList* templates = TZToneScaleController::si()->getScaleStepTemplateScales();
    ASSERT_GT(templates->getCount(), 3);
    // Index 3 is counted from zero and is the same in the pop-up and in the list of templates, so
    // the choice can be compared with the template object itself.
    auto* third = static_cast<TZToneScale*>(templates->getObjectAtIndex(3));
    chooseFromPopUp(browser->getToneScalePopUp(), 3);
    EXPECT_EQ(browser->getSelectedScaleStepTemplate(), third);
    chooseFromPopUp(browser->getScaleSyncPopUp(), 0);
    KTControlMatrix* matrix = browser->getScaleSyncMatrix();
    auto* transposeCell = KTCast<KTControl>(matrix->getSubviews()->getObjectAtIndex(0));
    ASSERT_NE(transposeCell, nullptr);
    ASSERT_EQ(transposeCell->getTag(), 0);
    // Setting the value does not tell the browser anything. Sending the action afterwards does, as
    // a click would, and the matrix then reports the tag of the chosen cell, 0.
    transposeCell->setIntValue(1);
    transposeCell->sendAction();
    EXPECT_EQ(matrix->getIntValue(), 0);

    QVArrangement* phrase = tonePhrase();
    ASSERT_NE(phrase, nullptr);
    waveOf(phrase)->getToneScale()->setKeyBaseNote(2);
    browser->applyAutoscaleAndTempoToArrangement(phrase);
    // Both choices must show in the phrase: its scale takes the template's name, and its key moves
    // from 2 down to the C of the key field, an offset of -2.
    EXPECT_EQ(browserText(phrase->getToneScale()->scaleName()), browserText(third->scaleName()));
    auto* offset = KTCast<KTNumber>(transposeOffsetOf(phrase));
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->getIntValue(), -2);

    // The sync switch turned off disables the choices.
    KTSwitchButton* sync = browser->getScaleSyncButton();
    sync->setIntValue(0);
    sync->sendAction();
    // The controls are of different classes, and a braced list in a loop needs a single element
    // type, hence the casts to the common base.
    for (KTControl* choice : {(KTControl*)matrix, (KTControl*)browser->getScaleSyncPopUp(),
             (KTControl*)browser->getToneScalePopUp(), (KTControl*)browser->getToneKeyField()})
        EXPECT_FALSE(choice->isEnabled());
}

TEST_F(SoundBankBrowserTest, ATallRedrawOfAColumnReachesTwentyFurtherAndARowRedrawStaysAsAsked)
{
    // A browser outside any window keeps its invalid areas to itself, so nothing but this test
    // adds to them.
    KTRef<OVBrowser> alone = KTRef<OVBrowser>::adopt(KTNewObject<OVBrowser>());
    KTView* scrollView = KTCast<KTView>(alone->getSubviews()->getObjectAtIndex(0));
    ASSERT_NE(scrollView, nullptr);
    // With the scroll view at the origin its coordinates are those of the browser, and the
    // rectangles below need no offset.
    ASSERT_EQ(scrollView->getFrame().x, 0);
    ASSERT_EQ(scrollView->getFrame().y, 0);
    struct Case {
        const char* what;
        _KTRect asked, invalid;
    };
    // Only a height above 20 counts as tall. The area then grows by 20 on each of its four sides:
    // x 40 becomes 20, y 60 becomes 40, width 100 becomes 140 and height 21 becomes 61.
    const Case cases[] = {
        {"a row", KTMakeRect(40, 60, 100, 14), KTMakeRect(40, 60, 100, 14)},
        {"exactly 20 high", KTMakeRect(40, 60, 100, 20), KTMakeRect(40, 60, 100, 20)},
        {"a column", KTMakeRect(40, 60, 100, 21), KTMakeRect(20, 40, 140, 61)},
    };
    for (const Case& c : cases) {
        // Areas from building the browser or from the case before must go first, or the count of
        // one would not hold.
        alone->getInvalidRects()->removeAllElements();
        scrollView->setNeedsDisplayRect(c.asked);
        ASSERT_EQ(alone->getInvalidRects()->getCount(), 1) << c.what;
        const _KTRect got = *static_cast<_KTRect*>(alone->getInvalidRects()->getElementAtIndex(0));
        EXPECT_EQ(got.x, c.invalid.x) << c.what;
        EXPECT_EQ(got.y, c.invalid.y) << c.what;
        EXPECT_EQ(got.width, c.invalid.width) << c.what;
        EXPECT_EQ(got.height, c.invalid.height) << c.what;
    }
}

TEST_F(SoundBankBrowserTest, TearingThePanelDownForgetsTheCachedListingsAndTheContextMenu)
{
    KTRef<OVBrowser> alone = KTRef<OVBrowser>::adopt(KTNewObject<OVBrowser>());
    KTRef<CountingBrowserSource> source = KTRef<CountingBrowserSource>::adopt(KTNewObject<CountingBrowserSource>());
    alone->setBrowserDataSource(source.get());
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    alone->setContextMenu(menu.get());
    // Keeping a reference to the first list matters for the comparison at the end: were it freed
    // with the cache, a new list could land at the same address and look like the old one.
    KTRef<KTList> listed = KTRef<KTList>::retain(alone->_getSubitemsForBrowserItem(nullptr));
    ASSERT_TRUE(listed);
    // The second question must come from the cache, so it gives the same list and the source's
    // counter stays at 1.
    EXPECT_EQ(alone->_getSubitemsForBrowserItem(nullptr), listed.get());
    EXPECT_EQ(source->asked, 1);

    alone->responderHierarchyWillBeReleased();
    EXPECT_EQ(alone->getContextMenu(), nullptr);
    // The tear-down let go of the source too; given it again, the browser
    // asks it afresh instead of answering from before.
    alone->setBrowserDataSource(source.get());
    KTList* again = alone->_getSubitemsForBrowserItem(nullptr);
    EXPECT_EQ(source->asked, 2);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, listed.get());
    // The fresh cache keeps a source's "none" as the browser's own does.
    LogLines log;
    // The row has no subitems, so the source answers null for it. That answer has to pass through
    // the new cache without a line in the log.
    EXPECT_EQ(alone->_getSubitemsForBrowserItem(again->getObjectAtIndex(0)), nullptr);
    EXPECT_EQ(log.lines, std::vector<std::string>{});
}
} // namespace
