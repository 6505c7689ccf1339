// The export panel's window: what a first run chooses, how the track
// switches lay out, the status line for real-time and plug-in-limited
// exports, the kinds and ranges, the preferences it keeps and its buttons.
#include "ExportPanelTestSupport.h"

#include "KTAudio/Mixer/KTAudioMixerInsert.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTProgressBar.h"
#include "KTUserInterface/Controls/KTRadioButton.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

namespace exporttest {
namespace {

// A missing pop-up gives "none", so a wrong layout shows up as a failed comparison instead of a
// crash on a null pointer.
std::string selectedTitle(KTPopUpButton* popUp) { return popUp ? text(popUp->getItemTitleAtIndex(popUp->getSelectedIndex())) : "none"; }

KTPreferences* prefs() { return KTPreferences::getDefaultPreferences(); }

// Stands in for a choice kept from an earlier run. It has to come before prepare(), since the
// tests expect the panel to show the stored values once that returns.
void store(const char* key, int value) { prefs()->setObjectForKey(KTNumber::createWithIntValue(value), KTString::createWithCString(key)); }

using ExportPanelWindowTest = ExportPanelTest;

TEST_F(ExportPanelWindowTest, AFirstRunChoosesAiffAtTheHighestRateAndTheLastSampleFormat)
{
    addTrack("Voice", {{0, 1}});
    prepare();
    EXPECT_EQ(text(panel->getWindow()->getTitle()), "Save Audio");
    EXPECT_EQ(panel->getSoundFileFormat(), KTSoundFileFormatAIFF);
    EXPECT_EQ(selectedTitle(panel->getFileFormatPopUp()), "AIFF");
    EXPECT_EQ(selectedTitle(panel->getSampleRatePopUp()), "192.000 kHz");
    EXPECT_EQ(panel->getSampleRate(), 192000);
    KTPopUpButton* formats = panel->getSampleFormatPopUp();
    // The last sample format is checked by position as well as by value, so the test also notices
    // when the list gets a new last entry that is not the float format.
    EXPECT_EQ(formats->getSelectedIndex(), formats->getItemCount() - 1);
    EXPECT_EQ(panel->getAudioSampleFormat(), KTAudioSampleFormatFloat);
    EXPECT_EQ(selectedTitle(panel->getFileLayoutPopUp()), "Interleaved");
    EXPECT_EQ(selectedTitle(panel->getRangePopUp()), "Entire Arrangement");
    EXPECT_TRUE(panel->isExportingStereoMix());
    EXPECT_FALSE(panel->isExportingSingleFiles());
    EXPECT_EQ(panel->getKindPopUp(), nullptr) << "an audio export offers no kind";
    EXPECT_EQ(text(KTTitleOfSampleRate(44100)), "44.100 kHz");

    // SND offers two rates; the highest is 44.1 kHz.
    panel->getFileFormatPopUp()->setSelectedIndex(0);
    // Setting the index only changes the control. The action that a user's choice would send is
    // performed by name, and that is what refreshes the rates and stores the format.
    perform("QVSelectSoundFileFormatAction");
    EXPECT_EQ(selectedTitle(panel->getSampleRatePopUp()), "44.100 kHz");
    EXPECT_EQ(prefs()->getIntValueForKey(KTSTR("QVExportFileFormat")), KTSoundFileFormatSND);
}

TEST_F(ExportPanelWindowTest, StoredChoicesComeBackAndTheRangeIsStoredWhenSet)
{
    addTrack("Voice", {{0, 1}});
    store("QVExportFileFormat", KTSoundFileFormatWAVE);
    // The rate is stored and read back as a double, while the other choices are integers.
    prefs()->setObjectForKey(KTNumber::createWithDoubleValue(48000), KTSTR("QVExportSampleRate"));
    store("QVExportSampleFormat", KTAudioSampleFormatInt24);
    store("QVExportSoundFileLayout", 1);
    store("QVExportTimeRange", 1);
    prepare();
    EXPECT_EQ(selectedTitle(panel->getFileFormatPopUp()), "WAVE");
    EXPECT_EQ(panel->getSampleRate(), 48000);
    EXPECT_EQ(panel->getAudioSampleFormat(), KTAudioSampleFormatInt24);
    EXPECT_EQ(panel->getSoundFileLayout(), 1);
    EXPECT_EQ(panel->getTimeRange(), 1);
    panel->getRangePopUp()->setSelectedIndex(3);
    perform("QVSelectTimeRangeAction");
    EXPECT_EQ(prefs()->getIntValueForKey(KTSTR("QVExportTimeRange")), 3);
    EXPECT_TRUE(panel->getReferenceTrackPopUp()) << "ranges 2 and 3 name a reference track";
    // The first entry is the lowest rate, 22050, and so differs from the stored 48000. The check
    // below can only pass if the action wrote the new value.
    panel->getSampleRatePopUp()->setSelectedIndex(0);
    perform("QVExportPanelSetSampleRate");
    EXPECT_EQ(prefs()->getDoubleValueForKey(KTSTR("QVExportSampleRate")), 22050);
}

TEST_F(ExportPanelWindowTest, StoredRangesOutsideTheKnownOnesAreIgnored)
{
    addTrack("Voice", {{0, 1}});
    // The known ranges run from 0 to 7, so -1 and 8 are the nearest values outside on either side,
    // and 99 is far off. Each of them falls back to 0, the entire arrangement.
    for (int stored : {-1, 8, 99}) {
        SCOPED_TRACE(stored);
        store("QVExportTimeRange", stored);
        prepare();
        EXPECT_EQ(panel->getTimeRange(), 0);
        panel->close();
    }
    // The highest known range is still accepted, which fixes the limit between 7 and 8. It is also
    // one that uses the time of each track.
    store("QVExportTimeRange", 7);
    prepare();
    EXPECT_EQ(panel->getTimeRange(), 7);
    EXPECT_TRUE(panel->shouldUseIndividualTrackTime());
}

TEST_F(ExportPanelWindowTest, ThirtyTracksFitTheWindowAndThirtyOneScroll)
{
    // Thirty switches fill three columns of ten. With one more, the scroll view takes a fixed
    // height: it starts at 101 and is 248 high, so it ends at 349, and the progress bar follows 8
    // below at 357.
    const struct {
        int tracks;
        bool scrolls;
        float barTop;
    } cases[] = {{30, false, 349}, {31, true, 357}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tracks);
        // The tracks stay from one case to the next, so the second case adds just one. Counting
        // the mixer's visible tracks includes any that the test did not add itself.
        while (arrangement->getMixer()->getVisibleTrackCount() < c.tracks)
            addTrack("Voice", {{0, 1}});
        ASSERT_EQ(arrangement->getMixer()->getVisibleTrackCount(), c.tracks);
        prepare();
        EXPECT_EQ(panel->getTrackSwitches()->getCount(), c.tracks);
        EXPECT_EQ(panel->getTrackScrollView() != nullptr, c.scrolls);
        EXPECT_FLOAT_EQ(panel->getProgressBar()->getFrame().y, c.barTop);
        // The button keeps its distance of 27 below the bar in both layouts: 376 without scrolling
        // and 384 with it.
        EXPECT_FLOAT_EQ(panel->getCancelButton()->getFrame().y, c.barTop + 27);
        auto* last = static_cast<KTView*>(panel->getTrackSwitches()->getLastObject());
        if (c.scrolls) {
            const _KTRect frame = panel->getTrackScrollView()->getFrame();
            EXPECT_EQ(std::vector<float>({frame.x, frame.y, frame.width, frame.height}), std::vector<float>({92, 101, 504, 248}));
        } else {
            // Ten rows, filled column by column: the last one at row 10 of column 3.
            EXPECT_FLOAT_EQ(last->getFrame().y, 317);
            // Columns are a third of 512 wide, so the third one starts at 92 + 341.33 = 433.33.
            // The width is not a whole number, hence the tolerance.
            EXPECT_NEAR(last->getFrame().x, 92 + 2 * 170.66667f, 0.01);
        }
        panel->close();
    }
}

TEST_F(ExportPanelWindowTest, TheStatusSaysWhenTheExportRunsInRealTimeOrIsLimitedByPlugIns)
{
    QVTrack* plain = addTrack("Plain", {{0, 1}});
    QVTrack* midi = addTrack("Midi", {{0, 1}});
    prepare();
    // The values follow the order of the tracks: Plain is on and Midi is off.
    setSwitches({true, false});
    perform("QVChooseExportTrackAction");
    EXPECT_EQ(text(panel->getStatusLabel()->getStringValue()), "");
    EXPECT_FALSE(panel->usesRealtimeDevice());

    // A track that sends MIDI forces the real-time device, but only once it is chosen; before this
    // step the status was empty with the track switched off.
    midi->getMelody()->_setShouldSendMidi(1);
    setSwitches({true, true});
    perform("QVChooseExportTrackAction");
    EXPECT_EQ(text(panel->getStatusLabel()->getStringValue()), "Export will be performed in realtime.");
    EXPECT_TRUE(panel->usesRealtimeDevice());
    // The rate is limited here as well, yet the status names only real time: that message takes
    // precedence over the one about plug-ins.
    EXPECT_TRUE(panel->isRateLimitedByPlugIns());
    // The device's rate is the only one offered then.
    EXPECT_EQ(panel->getSampleRate(), 44100);

    // MIDI is switched off again first. Otherwise the real-time message would hide the plug-in
    // message that the next step looks for.
    midi->getMelody()->_setShouldSendMidi(0);
    KTRef<ToneSource> effect = KTRef<ToneSource>::adopt(KTNewObject<ToneSource>());
    // getInsertAtIndex(0) below needs at least one insert, and a mixer may start with none.
    if (arrangement->getMixer()->getInsertCount() == 0)
        arrangement->getMixer()->addNewInsert();
    plain->getMixerTrack()->getInsertAtIndex(0)->setProcessor(effect.get());
    perform("QVChooseExportTrackAction");
    EXPECT_EQ(text(panel->getStatusLabel()->getStringValue()), "Sample rate is limited by active plug ins.");
    EXPECT_FALSE(panel->usesRealtimeDevice());
    // A bypassed processor does not count as active, so the limit goes away although the plug-in
    // is still in its insert.
    plain->getMixerTrack()->getInsertAtIndex(0)->setIsBypassing(true);
    perform("QVChooseExportTrackAction");
    EXPECT_EQ(text(panel->getStatusLabel()->getStringValue()), "");
    // The arrangement outlives this test's reference to the effect, so the insert gives the
    // processor up before that reference ends.
    plain->getMixerTrack()->getInsertAtIndex(0)->setProcessor(nullptr);
}

TEST_F(ExportPanelWindowTest, TheMidiKindOffersNoIndividualRanges)
{
    addTrack("Voice", {{0, 1}});
    // One range from the individual group and the last known one: both are valid for audio, but a
    // panel opened for MIDI replaces them with 0.
    for (int stored : {4, 7}) {
        SCOPED_TRACE(stored);
        store("QVExportTimeRange", stored);
        prepare(1);
        EXPECT_EQ(text(panel->getWindow()->getTitle()), "Save MIDI");
        EXPECT_EQ(panel->getTimeRange(), 0);
        EXPECT_EQ(panel->getRangePopUp()->getSelectedIndex(), 0);
        for (int item : {4, 5, 6})
            EXPECT_FALSE(panel->getRangePopUp()->isItemAtIndexEnabled(item)) << item;
        // Range 3 is the last before the individual ones and stays available, so the limit lies
        // between 3 and 4.
        EXPECT_TRUE(panel->getRangePopUp()->isItemAtIndexEnabled(3));
        EXPECT_EQ(panel->getFileFormatPopUp(), nullptr);
        EXPECT_EQ(text(panel->getStereoMixRadio()->getTitle()), "All");
        EXPECT_EQ(selectedTitle(panel->getMidiPositionPopUp()), "As Specified in Tracks");
        EXPECT_FALSE(panel->getWantsQuantizedPosition());
        panel->setKind(0);
        panel->close();
    }
    // The kind pop-up switches the controls, not the range.
    store("QVExportTimeRange", 5);
    // With -1 the kind is left to the user: the pop-up for it appears and the panel starts with
    // the audio controls.
    prepare(-1);
    ASSERT_TRUE(panel->getKindPopUp());
    EXPECT_TRUE(panel->getFileFormatPopUp());
    panel->getKindPopUp()->setSelectedIndex(1);
    perform("QVSelectKindAction");
    EXPECT_EQ(panel->getFileFormatPopUp(), nullptr);
    EXPECT_TRUE(panel->getMidiPositionPopUp());
    // Unlike a panel opened for MIDI, which resets such a range to 0, switching the kind keeps
    // range 5 and leaves its item enabled.
    EXPECT_EQ(panel->getTimeRange(), 5);
    EXPECT_TRUE(panel->getRangePopUp()->isItemAtIndexEnabled(5));
}

TEST_F(ExportPanelWindowTest, SwitchesChannelsAndLayoutFollowTheChoices)
{
    QVTrack* stereo = addTrack("Stereo", {{0, 1}});
    stereo->getMixerTrack()->setChannelFormat(2);
    QVTrack* mono = addTrack("Mono", {{0, 1}});
    mono->getMixerTrack()->setChannelFormat(1);
    QVTrack* empty = addTrack("Empty", {});
    empty->getMixerTrack()->setChannelFormat(1);
    prepare();
    // The mixer may show tracks of its own before the three added here, so the switches are
    // addressed from the end. With four visible tracks, for example, the offset is 1 and Stereo
    // has switch 1.
    const int offset = arrangement->getMixer()->getVisibleTrackCount() - 3;
    KTList* switches = panel->getTrackSwitches();
    auto value = [&](int i) { return static_cast<KTControl*>(switches->getObjectAtIndex(offset + i))->getIntValue(); };
    EXPECT_EQ(std::vector<int>({value(0), value(1), value(2)}), std::vector<int>({1, 1, 0})) << "an empty track starts off";

    perform("QVSelectSingleFilesAction");
    EXPECT_TRUE(panel->isExportingSingleFiles());
    EXPECT_TRUE(panel->getAnalysisSwitch());
    EXPECT_TRUE(panel->getFileLayoutPopUp()) << "a stereo track is chosen";
    // Switching the only stereo track off leaves files with a single channel, for which there is
    // no layout to choose. Setting the value sends no action here, so the action follows by name.
    static_cast<KTControl*>(switches->getObjectAtIndex(offset))->setIntValue(0);
    perform("QVChooseExportTrackAction");
    EXPECT_EQ(panel->getFileLayoutPopUp(), nullptr) << "only mono tracks";
    // The mix brings the layout choice back even though only mono tracks are chosen, and takes
    // away the analysis switch, which belongs to single files.
    perform("QVSelectStereoMixAction");
    EXPECT_TRUE(panel->getFileLayoutPopUp());
    EXPECT_EQ(panel->getAnalysisSwitch(), nullptr);

    // The action toggles. Some switches are off at this point, so the first call turns all of them
    // on; the second finds them all on and turns them off.
    perform("KTSelectAll");
    for (int i = 0; i < switches->getCount(); ++i)
        EXPECT_EQ(static_cast<KTControl*>(switches->getObjectAtIndex(i))->getIntValue(), 1);
    perform("KTSelectAll");
    for (int i = 0; i < switches->getCount(); ++i)
        EXPECT_EQ(static_cast<KTControl*>(switches->getObjectAtIndex(i))->getIntValue(), 0);
    EXPECT_EQ(KTRef<KTList>::retain(panel->getChosenTracks())->getCount(), 0);
    // The action stays valid with no track chosen, otherwise there would be no way back from the
    // empty choice.
    EXPECT_TRUE(panel->validateActionName(KTSTR("KTSelectAll")));
}

TEST_F(ExportPanelWindowTest, AHostsClientExportsSingleFilesOnly)
{
    addTrack("Voice", {{0, 1}});
    // The mode has to be set before prepare(), because it decides which radio button the panel
    // starts with and whether the mix can be chosen.
    KTAudioTimeManager::getTimeManager()->setClientMode(2);
    prepare();
    EXPECT_FALSE(panel->getStereoMixRadio()->isEnabled());
    EXPECT_TRUE(panel->isExportingSingleFiles());
    // The time manager is shared by all tests, so the mode is put back to 0 for those that follow.
    KTAudioTimeManager::getTimeManager()->setClientMode(0);
}

TEST_F(ExportPanelWindowTest, CancelEndsTheRunOutsideARenderAndStopsTheRenderInside)
{
    addTrack("Voice", {{0, 1}});
    // Queued in advance because the run below blocks; the step is carried out inside its modal
    // loop.
    loop.headless()->queueModalStep([this] {
        EXPECT_TRUE(panel->getWindow()->isVisible());
        // Only the flag of a render is set, without rendering. Cancel then has to ask for a stop
        // and leave the window open, since the render must first come to its end.
        panel->setExporting(true);
        perform("performCancel");
        EXPECT_TRUE(panel->shouldStop());
        EXPECT_TRUE(panel->getWindow()->isVisible());
        panel->setExporting(false);
        // With the flag cleared, the same action ends the modal run.
        perform("performCancel");
    });
    panel->runAudioExportWithArrangement(arrangement.get());
    EXPECT_EQ(loop.headless()->getUnstoppedModalLoopCount(), 0);
    // After the run the panel may have no window at all or a hidden one; either will do.
    EXPECT_FALSE(panel->getWindow() && panel->getWindow()->isVisible());
}

} // namespace
} // namespace exporttest
