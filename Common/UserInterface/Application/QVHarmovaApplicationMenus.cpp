// The family's menu bar: File, Edit, Definition, View, Navigation, MIDI,
// Window and Help after the application menu, with the check marks read
// from the preferences and the keys handed to the shortcut handler; the
// MIDI-in modes the MIDI menu shows.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Diagnostics/KTBugReport.h"
#include "KTUserInterface/Diagnostics/KTBugReportWindowController.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTShortCutHandler.h"

namespace {

// Fills the main menu from rows of title key, action name and key description, one submenu after
// another. setupMainMenu attaches each submenu of the bar while it is still empty and then has it
// filled, either in place or by the build methods for Edit, View, MIDI and Help. Some items are
// kept in members as they are added, so that they can be reached without searching the menu.
// Toggles read their preference through the stored-value helpers and pass the result to the check
// mark, to a member or to the melody view's static settings. The shortcut handler comes last
// because it works on the finished bar.
KTString* menuTitle(const char* key, const char* table = "Application") { return KTLocale::getUserLocalizedCString(key, table); }
// Null passes through as null, so a row can leave out its action or its key: "Undo History" has no
// action, and "Open Recent" has an action but no key.
KTString* text(const char* value) { return value ? KTString::createWithCString(value) : nullptr; }

// An item of the table rows: title key, action and key description (none for none).
KTMenuItem* addItem(KTMenu* menu, const char* title, const char* action, const char* key = nullptr)
{
    // The title is a lookup key in the "Application" table, so rewording it in a row also changes
    // which translation is found. Titles from another table have to call addMenuItem directly. The
    // new item is fetched back as the menu's last one, which holds because it has just been
    // appended.
    menu->addMenuItem(menuTitle(title), text(action), text(key));
    return menu->getLastItem();
}

// The stored bool, or the default stored first when the key is missing.
bool storedBool(KTPreferences* preferences, const char* key, bool missing)
{
    // Without preferences the default is returned and nothing is stored. Otherwise the test is for
    // the object, not for its value, so that a stored false is told apart from a missing key. With
    // a default of true, a user's stored false stays false, while a missing key is first written
    // as true and then read back.
    KTString* name = text(key);
    if (!preferences)
        return missing;
    if (!preferences->getObjectForKey(name))
        preferences->setObjectForKey(KTNumber::createWithBoolValue(missing), name);
    return preferences->getBoolValueForKey(name);
}

// Works like storedBool for whole numbers, so a stored 0 counts as present and is not replaced by
// the default. The number comes back without a range check: a stored 7 is returned as 7, and the
// caller has to cope with it.
int storedInt(KTPreferences* preferences, const char* key, int missing)
{
    KTString* name = text(key);
    if (!preferences)
        return missing;
    if (!preferences->getObjectForKey(name))
        preferences->setObjectForKey(KTNumber::createWithIntValue(missing), name);
    return preferences->getIntValueForKey(name);
}

} // namespace

// Appends an item with an empty submenu and returns the submenu, not the item. A caller that needs
// the item must take the parent's getLastItem() before anything else is added there. Both creating
// references are given up here, once the item holds the submenu and the menu holds the item, so
// the returned pointer is borrowed and must not be released by the caller.
KTMenu* QVHarmovaApplication::addSubmenu(KTMenu* menu, KTString* title)
{
    KTMenuItem* item = KTNewObject<KTMenuItem>();
    item->setTitle(title);
    KTMenu* submenu = KTNewObject<KTMenu>();
    item->setSubmenu(submenu);
    submenu->release();
    menu->addItem(item);
    item->release();
    return submenu;
}

// Submenus appear in the bar in the order of these calls, and the items within each in the order
// of their rows. Some rows depend on what the application or the processor supports, so the
// position of an item in the File or Definition menu is not fixed; code that needs a particular
// item should keep the pointer that addItem returns.
void QVHarmovaApplication::setupMainMenu()
{
    KTMenu* mainMenu = getMainMenu();
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();

    KTMenu* file = addSubmenu(mainMenu, menuTitle("File"));
    addItem(file, "New Arrangement", "KTNewDocument", "Command-n");
    addItem(file, "Open...", "KTOpenDocument", "Command-o");
    _openRecentItem = addItem(file, "Open Recent", "KTOpenRecentDocument");
    file->addSeparatorItem();
    addItem(file, "Tunebay...", "QVShowFileBrowserAction", "Command-Shift-b");
    file->addSeparatorItem();
    addItem(file, "Import Audio File...", "QVAddMelodyAction", "Command-Shift-o");
    // Both track items stand or fall together, inside the group of the import item, so leaving
    // them out does not put two separators next to each other.
    if (isAddEmptyTracksEnabled()) {
        addItem(file, "Insert Empty Tracks...", "QVAddTrackAction", "Command-+");
        // The first dash joins the modifier to the key, and the second dash is the key itself.
        addItem(file, "Remove Selected Track", "QVRemoveTrackAction", "Command--");
    }
    file->addSeparatorItem();
    addItem(file, "Save Arrangement", "KTSaveDocument", "Command-s");
    addItem(file, "Save Arrangement As...", "KTSaveDocumentAs", "Command-Shift-s");
    addItem(file, "Save Audio...", "QVExportAudioAction", "Command-e");
    addItem(file, "Save Audio to MIDI...", "QVExportMidiAction");
    addItem(file, "Revert to Saved", "performRevert");

    // The empty submenu is already part of the bar when the builder receives it, so the builder
    // adds to it in place and has nothing to return or release.
    buildEditMenu(addSubmenu(mainMenu, menuTitle("Edit")));

    KTMenu* definition = addSubmenu(mainMenu, menuTitle("Definition"));
    _correctDefinitionItem = addItem(definition, "Correct Detection", "QVToggleCorrectDefinitionToolAction", "Command-Shift-d");
    addItem(definition, "Save QVD from Current Edit State", "QVResetBaseSourceWaveToCurrentMelodyStateAction", "Command-Alt-s");
    definition->addSeparatorItem();
    addItem(definition, "Reset Detection to Melodic Mode", "QVResetDetectionToMelodicModeAction");
    addItem(definition, "Reset Detection to Percussive Mode", "QVResetDetectionToPercussiveModeAction");
    // The test guards this one row. The separator below is added either way and closes the group
    // of melodic and percussive resets when the polyphonic one is absent.
    if (QVHarmovaProcessor::isPolyphonicAlgorithmEnabled())
        addItem(definition, "Reset Detection to Polyphonic Mode", "QVResetDetectionToPolyphonicModeAction");
    definition->addSeparatorItem();
    addItem(definition, "Redetect Audio File", "QVRedetectWithCustomParametersAction");
    addItem(definition, "Select Detection Parameter Set...", "QVShowDetectionPreferencesAction");
    definition->addSeparatorItem();
    addItem(definition, "Apply Arrangement Tempo and Tone Scale to all QVDs", "QVSetAllToArrangementPropertiesAction");
    definition->addSeparatorItem();
    addItem(definition, "Open QVD Editor...", "QVEditAdvancedMelodyDefinitionAction", "Command-Shift-Alt-d");

    buildViewMenu(addSubmenu(mainMenu, menuTitle("View")));

    KTMenu* navigation = addSubmenu(mainMenu, menuTitle("Navigation"));
    addItem(navigation, "Create Marker", "QVCreateMarkerAction");
    // The marker submenus stay empty here. What is kept is the item that carries each submenu,
    // read back from the parent straight after the call; reading it one call later would yield the
    // next submenu's item instead.
    addSubmenu(navigation, menuTitle("Scroll to"));
    _scrollToItem = navigation->getLastItem();
    addSubmenu(navigation, menuTitle("Zoom to"));
    _zoomToItem = navigation->getLastItem();
    addSubmenu(navigation, menuTitle("Delete Marker"));
    _deleteMarkerItem = navigation->getLastItem();

    buildMidiMenu(addSubmenu(mainMenu, menuTitle("MIDI")));

    KTMenu* window = addSubmenu(mainMenu, menuTitle("Window"));
    addItem(window, "Transport Bar", "QVShowTransportBarAction", "Command-Shift-t");
    addItem(window, "Realtime Play Offsets", "QVShowGlobalOffsetsPanelAction", "Command-Shift-g");
    addItem(window, "Mixer", "QVShowMixerAction", "Command-Shift-m");
    addItem(window, "Audio Files", "QVShowSourceWavePoolAction");
    addItem(window, "Tone Scale", "QVShowToneScalePanelAction");
    addItem(window, "ReWire Devices", "QVShowReWireDevicesAction");
    addItem(window, "System Load", "QVShowSystemLoadAction");
    addItem(window, "Sound Libraries", "QVShowSounbanksAction");
    window->addSeparatorItem();
    addItem(window, "Show Arrangement", "QVShowArrangementWindowAction", "Command-Shift-a");
    addItem(window, "Show Editor", "QVShowEditorWindowAction", "Command-Shift-e");
    // The document windows are listed after the first of these two.
    window->addSeparatorItem();
    // A separator is an item like the others, so the menu's last item is at this point the
    // separator just added. Keeping the pointer rather than an index means that rows added above
    // it do not shift the mark.
    _documentWindowItem = window->getLastItem();
    window->addSeparatorItem();
    addItem(window, "Miniaturize", "KTMiniaturizeWindow", "Command-m");
    addItem(window, "Close", "KTCloseWindow", "Command-w");

    buildHelpMenu(addSubmenu(mainMenu, menuTitle("Help")));

    // Every launch asks again whether custom detection parameters are meant.
    if (preferences)
        preferences->setObjectForKeyIfNeeded(KTNumber::createWithBoolValue(true), KTSTR("QVAskIfCustomDetectionParametersAreActive"));
    KTBugReport::setDefaultBugReportText(KTSTR("ENTER DETAILS HERE...\n\n... this can help a lot in chasing and fixing the bug:"
                                               "\n- what did you do before the crash ?"
                                               "\n\t- did you run in Rewire- or HarmovaBridge-mode ?"
                                               "\n\t- what kind of file did you use (16 bit, 24 bit, 44. 1 kHz, 96 kHz, ..., mono / stereo, short / long, etc...) ?"
                                               "\n\t- can you reproduce the crash or not ?"
                                               "\n\nThanks for your help!"));
    // The keys of the tables are the defaults; the user's table may replace them.
    KTShortCutHandler* shortcuts = KTShortCutHandler::defaultShortCutHandler();
    // The two calls must stay in this order and after the last submenu is filled. Updating first
    // would let the user's keys be taken for the defaults, and an item added to the bar further
    // down would miss both steps.
    shortcuts->takeDefaultKeysFromMenu(mainMenu);
    shortcuts->updateMenu(mainMenu);
}

// Besides adding the rows, this restores the compound note setting and hands it to the melody
// view, so building the menu also changes how the view selects notes.
void QVHarmovaApplication::buildEditMenu(KTMenu* edit)
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    _undoItem = addItem(edit, "Undo", "KTUndo", "Command-z");
    _redoItem = addItem(edit, "Redo", "KTRedo", "Command-Shift-z");
    // This item has no action of its own. Its pointer is kept beside those of Undo and Redo.
    _undoHistoryItem = addItem(edit, "Undo History", nullptr);
    KTMenu* revert = addSubmenu(edit, menuTitle("Revert to Audio File", "RevertToAudioFileMenu"));
    // These two titles live in their own locale table, which addItem cannot name, so the rows go
    // to addMenuItem directly.
    revert->addMenuItem(menuTitle("Revert", "RevertToAudioFileMenu"), KTSTR("QVResetMelodyToDefinitionAction"));
    revert->addMenuItem(menuTitle("Revert and Reset Position", "RevertToAudioFileMenu"),
        KTSTR("QVResetMelodyToDefinitionAndOriginalPositionAction"));
    edit->addSeparatorItem();
    addItem(edit, "Cut", "KTCut", "Command-x");
    addItem(edit, "Copy", "KTCopy", "Command-c");
    addItem(edit, "Paste", "KTPaste", "Command-v");
    addItem(edit, "Delete", "KTDelete", "Backspace");

    KTMenu* pasteSpecial = addSubmenu(edit, menuTitle("Paste Special"));
    addItem(pasteSpecial, "Paste Pitches", "QVPasteNotePitchesAction", "Command-Shift-v");
    addItem(pasteSpecial, "Replace Keeping Target Pitches", "QVPasteUsingReplacedPitchPositionsAction", "Command-Alt-v");
    pasteSpecial->addSeparatorItem();
    addItem(pasteSpecial, "Copy and Paste Selection to Parallel Track", "QVCopyAndPasteSelectionToParallelTrackAction", "Command-Shift-c");
    addItem(pasteSpecial, "Cut and Paste Selection to Parallel Track", "QVCutAndPasteSelectionToParallelTrackAction", "Command-Shift-x");

    KTMenu* select = addSubmenu(edit, menuTitle("Select"));
    addItem(select, "Select All", "KTSelectAll", "Command-a");
    addItem(select, "Select following Notes", "QVSelectFollowingNotesAction");
    addItem(select, "Select same Notes", "QVSelectSameNotesAction");
    addItem(select, "Select same Notes in all Octaves", "QVSelectEqualNotesAction");
    addItem(select, "Select same Beats", "QVSelectSameBeatAction");
    addItem(select, "Select Notes between Locators", "QVSelectBetweenLocatorsAction");
    addItem(select, "Invert Note Selection", "QVInvertSelectionAction");
    edit->addSeparatorItem();

    KTMenu* pitch = addSubmenu(edit, menuTitle("Edit Pitch"));
    addItem(pitch, "Reset Pitch Center to Original", "QVResetNotesPitchAction");
    addItem(pitch, "Reset Pitch Modulation to Original", "QVResetNotesPitchAlignAction");
    addItem(pitch, "Reset Pitch Drift to Original", "QVResetNotesPitchWideAlignAction");
    addItem(pitch, "Reset Pitch Transition to Original", "QVResetNotesPitchTransitionAction");
    addItem(pitch, "Reset All Pitch Related Changes to Original", "QVResetNotesPitchRelatedChangesAction");
    addItem(pitch, "Add Random Offset To Pitch Center", "QVRandomizeNotesPitchPositionsAction");
    KTMenu* formant = addSubmenu(edit, menuTitle("Edit Formant"));
    addItem(formant, "Reset Formants to Original", "QVResetNotesFormantAction");
    addItem(formant, "Reset Formant Transition to Default", "QVResetNotesFormantTransitionAction");
    KTMenu* amplitude = addSubmenu(edit, menuTitle("Edit Amplitude"));
    addItem(amplitude, "Reset Amplitudes to Original", "QVResetNotesAmpAction");
    addItem(amplitude, "Reset Amplitude Transitions to Default", "QVResetNotesAmpTransitionAction");
    addItem(amplitude, "Mute Notes", "QVMuteNotesAction");
    addItem(amplitude, "Reset Mute State", "QVResetNotesMuteAction");
    KTMenu* time = addSubmenu(edit, menuTitle("Edit Notes Time"));
    addItem(time, "Reset relative Time Course to Original", "QVResetNotesTimeCurveKeepingLengthAction");
    addItem(time, "Reset Time and Duration to Original", "QVResetNotesTimeCurveToOriginalAction");
    addItem(time, "Reset Note Time Handles to Original", "QVResetNotesSpeedAngleAction");
    addItem(time, "Add Random Offset to Time Course", "QVRandomizeNotesTimeCourseAction");
    time->addSeparatorItem();
    addItem(time, "Adapt all Notes of Track to Arrangement Tempo", "QVTimeAdaptOriginalToScoreAction");
    addItem(time, "Set all Notes of Track to half Tempo", "QVStretchByTwoAction");
    addItem(time, "Set all Notes of Track to double Tempo", "QVReduceByTwoAction");
    KTMenu* separations = addSubmenu(edit, menuTitle("Edit Note Separations"));
    addItem(separations, "Separate Note as Trill", "QVSeparateTrillAction");
    addItem(separations, "Separate Note as Slide", "QVSeparateSlideAction");
    addItem(separations, "Separate Selected Notes to Beats", "QVSeparateNotesToBeatsAction");
    separations->addSeparatorItem();
    _compoundNotesItem = addItem(separations, "Use Compound Notes", "QVToggleShouldSelectGroupAction", "Command-Alt-g");
    // The check mark is set from the preference and the view is then set from the check mark, so
    // all three start with the same value. With no stored key, false is written, the item is
    // unchecked and the view gets false.
    _compoundNotesItem->setChecked(storedBool(preferences, "KTShouldSelectNoteGroups", false));
    QVHrmvView::setShouldSelectNoteGroups(_compoundNotesItem->isChecked());
    addItem(separations, "Compound/De-Compound Notes", "QVToggleNoteGroupAction", "Command-g");
    addItem(separations, "Set Compound Main Note", "QVSetNoteToGroupMainNoteAction");
    addItem(separations, "Show Compound Main Note", "QVSelectGroupMainNoteAction");
    edit->addSeparatorItem();

    // Several titles here return in the Define Tempo submenu with a different action: "Double
    // Tempo" sends QVArrTakeDoubleTempoAndStretchAction here and QVArrTakeDoubleTempoAction there.
    // The action name is therefore what tells such a pair apart, and a change to one list usually
    // has to be weighed for the other.
    KTMenu* change = addSubmenu(edit, menuTitle("Change Tempo (Autostretch)"));
    addItem(change, "Double Tempo", "QVArrTakeDoubleTempoAndStretchAction");
    addItem(change, "Half Tempo", "QVArrTakeHalfTempoAndStretchAction");
    addItem(change, "Equal Tempo", "QVArrTakeEqualTempoAndStretchAction");
    addItem(change, "Same Tempo for Following Bars", "QVSetFollowingBarsToSameTempoAndStretchAction");
    addItem(change, "Equal Beats in Current Bar", "QVSetEqualBeatsInCurrentBarAndStretchAction");
    addItem(change, "Equal Beats in Following Bars", "QVSetEqualBeatsInFollowingBarsAndStretchAction");
    addItem(change, "Smooth Tempo Changes", "QVSetSmoothTempoChangesAndStretchAction");
    change->addSeparatorItem();
    addItem(change, "Take Tempo from QVD", "QVTakeTimeFromMelodyDefinitionAndStretchAction");
    addItem(change, "Take Tempo from Midi File...", "QVTakeTimeFromMidiFileAndStretchAction");
    // The recording items are spread over two submenus but share one array: index 0 is the MIDI
    // clock item that stretches, 1 the MIDI clock item under Define Tempo, and 2 the tapping item.
    // Code that goes through the array depends on all three slots being filled during this method.
    _tempoRecordingItems[0] = addItem(change, "Enable Tempo Recording from Midi Clock", "QVTakeTimeFromMidiClockAndStretchAction");

    KTMenu* define = addSubmenu(edit, menuTitle("Define Tempo"));
    addItem(define, "Re-Assign Notes to Beats", "QVReAssignScoreNotesAction");
    define->addSeparatorItem();
    addItem(define, "Double Tempo", "QVArrTakeDoubleTempoAction");
    addItem(define, "Half Tempo", "QVArrTakeHalfTempoAction");
    addItem(define, "Equal Tempo", "QVArrTakeEqualTempoAction");
    addItem(define, "Same Tempo for Following Bars", "QVSetFollowingBarsToSameTempoAction");
    addItem(define, "Same Signature for Following Bars", "QVSetFollowingBarsToSameSignatureAction");
    addItem(define, "Equal Beats in Current Bar", "QVSetEqualBeatsInCurrentBarAction");
    addItem(define, "Equal Beats in Following Bars", "QVSetEqualBeatsInFollowingBarsAction");
    addItem(define, "Smooth Tempo Changes", "QVSetSmoothTempoChangesAction");
    addItem(define, "Set Tempo Zero to Audio File Start", "QVSetStartToSoundZeroAction");
    addItem(define, "Derive Tempo From Audio File Duration", "QVDeriveTempoFromFileDurationAction");
    addItem(define, "Set Bar Duration to Current Selection", "QVDefineBarDurationFromSelectionAction");
    define->addSeparatorItem();
    addItem(define, "Take Tempo from QVD", "QVTakeTimeFromMelodyDefinitionAction");
    addItem(define, "Take Tempo from Midi File...", "QVTakeTimeFromMidiFileAction");
    _tempoRecordingItems[1] = addItem(define, "Enable Tempo Recording from Midi Clock", "QVTakeTimeFromMidiClockAction");
    _tempoRecordingItems[2] = addItem(define, "Enable Tempo Recording from Tempo Tapping", "QVTakeTimeFromTempoTappingAction");
    // This row goes into the Edit menu itself, below the Define Tempo submenu, and not into that
    // submenu like the rows before it.
    _variableTempoEditingItem = addItem(edit, "Variable Tempo Editing Mode", "QVEnableTempoEditingByMovingBackgroundAction", "Command-Alt-j");
    edit->addSeparatorItem();
    addItem(edit, "Correct Pitch", "QVCorrectPitchAction", "Command-Alt-p");
    addItem(edit, "Quantize Time", "QVQuantizeTempoAction", "Command-Alt-t");
}

// Restores the view settings while it adds their items. Autoscrolling goes to the melody view's
// static setting, whereas the pitch curve, separation and SMPTE settings are held in members of
// the application.
void QVHarmovaApplication::buildViewMenu(KTMenu* view)
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    _autoscrollingItem = addItem(view, "Autoscrolling", "QVToggleAutoscrollingAction", "Command-Alt-f");
    _pitchCurveItem = addItem(view, "Always Show Pitch Curve", "QVToggleAlwaysShowPitchCurveAction", "Command-Alt-c");
    _separationsItem = addItem(view, "Always Show Note Separations", "QVToggleAlwaysShowSeparationsAction", "Command-Alt-e");
    // On a first start the key is written as false, the item is unchecked and the view does not
    // follow the position marker. The view is given the item's state, so the mark has to be set
    // first.
    _autoscrollingItem->setChecked(storedBool(preferences, "KTFollowCursor", false));
    QVHrmvView::setVisibleRectFollowsPositionMarker(_autoscrollingItem->isChecked());
    // The member and the check mark hold the same value twice, so whatever changes one must change
    // the other. The defaults differ: with nothing stored, the pitch curve is shown and the note
    // separations are not.
    _alwaysShowPitchCurve = storedBool(preferences, "QVAlwaysShowPitchCurve", true);
    _pitchCurveItem->setChecked(_alwaysShowPitchCurve);
    _alwaysShowNoteSeparations = storedBool(preferences, "QVAlwaysShowSeparations", false);
    _separationsItem->setChecked(_alwaysShowNoteSeparations);
    view->addSeparatorItem();
    _playAlgorithmItem = addItem(view, "Show Play Algorithm Parameters", "QVToggleShowAlgorithmAction", "Command-Alt-l");
    // The MIDI menu has a second item with this same action. Each has its own member, so a change
    // of state has to reach both check marks; the key is given to this one alone.
    _audioToMidiViewItem = addItem(view, "Show Audio-to-MIDI Parameters", "QVToggleShowMidiIOAction", "Command-Alt-m");
    view->addSeparatorItem();
    // A blank key description: the item has none, and the user may give it one.
    _tonalScoreDisplayItem = addItem(view, "Show Pitched Notation on selected Track", "QVToggleMelodyNotesHaveTonalMeaningAction", "");
    _scoreNotesItem = addItem(view, "Show Score Notes", "QVToggleShowScoreNotesAction", "Command-Alt-n");
    view->addSeparatorItem();

    _smpteMenu = addSubmenu(view, menuTitle("SMPTE Type"));
    // The position in this list is the number stored under QVSmpteType: 0 is "24" and 2 is "29.97
    // drop". Reordering the list or inserting in the middle would give stored settings another
    // meaning.
    const char* types[] = {"24", "25", "29.97 drop", "30"};
    // The four items share one action, and the tag tells which was chosen. They must be the first
    // items of the submenu, because the check marks below are set by index with the tag as the
    // index. For that reason the separator and "Ignore Hours" follow them.
    for (int tag = 0; tag < 4; ++tag)
        addItem(_smpteMenu, types[tag], "QVSelectSmpteTypeAction")->setTag(tag);
    _smpteMenu->addSeparatorItem();
    _ignoreHoursItem = addItem(_smpteMenu, "Ignore Hours", "QVSetSmpteIgnoreHoursAction");
    // With nothing stored, 0 is written and "24" gets the check mark. The number is kept as it was
    // read, even when it lies outside the list.
    _smpteType = storedInt(preferences, "QVSmpteType", 0);
    // A type outside 0 to 3 checks none of the four.
    for (int tag = 0; tag < 4; ++tag)
        _smpteMenu->getItemAtIndex(tag)->setChecked(tag == _smpteType);
    _smpteIgnoresHours = storedBool(preferences, "QVSmpteIgnoreHours", true);
    _ignoreHoursItem->setChecked(_smpteIgnoresHours);
}

// Keeps the menu itself in a member, along with the portamento submenu and one item, and finally
// restores the MIDI-in mode. No check mark is set in this method.
void QVHarmovaApplication::buildMidiMenu(KTMenu* midi)
{
    _midiMenu = midi;
    // The five rows follow the mode numbers 0 to 4, which is also the range setMidiMode accepts,
    // so a mode's number equals its item's index. A sixth mode would need both a row here and a
    // wider range there.
    addItem(midi, "No MIDI In to Tracks", "QVSetMidiMode0Action");
    addItem(midi, "MIDI In Plays Notes", "QVSetMidiMode1Action");
    addItem(midi, "MIDI In Edits Notes", "QVSetMidiMode2Action");
    addItem(midi, "MIDI In Transposes Globally from C3 = 0", "QVSetMidiMode3Action");
    addItem(midi, "MIDI In Transposes Track from C3 = 0", "QVSetMidiMode4Action");
    midi->addSeparatorItem();
    // These rows match the two values, 0 and 1, that setMidiChannelMode accepts. Unlike the
    // MIDI-in mode, the channel mode is not read from the preferences here. After the five modes
    // and a separator, the items stand at indexes 6 and 7.
    addItem(midi, "All MIDI Channels to Selected Track", "QVSetMidiChannelMode0Action");
    addItem(midi, "MIDI Channels to Track Numbers", "QVSetMidiChannelMode1Action");
    midi->addSeparatorItem();
    _portamentoMenu = addSubmenu(midi, menuTitle("MIDI Portamento Time"));
    const char* speeds[] = {"Fast", "Medium", "Slow"};
    // As with the SMPTE types, one action serves all the speeds and the tag carries the choice: 0
    // for "Fast", 1 for "Medium", 2 for "Slow".
    for (int tag = 0; tag < 3; ++tag)
        addItem(_portamentoMenu, speeds[tag], "QVTakeArrangementPortamentoAction")->setTag(tag);
    midi->addSeparatorItem();
    _audioToMidiMidiItem = addItem(midi, "Show Audio-to-MIDI Parameters", "QVToggleShowMidiIOAction");
    addItem(midi, "Show MIDI Ports Preferences", "QVShowMidiPortsPreferencesAction");
    addItem(midi, "Show MIDI Remote Control Preferences", "QVShowMidiRemoteControlPreferencesAction");
    // Mode 1, "MIDI In Plays Notes", is stored and used when the key is missing. The setter
    // ignores numbers outside 0 to 4, so a stored 9 leaves the mode as it was before this call.
    setMidiMode(storedInt(KTPreferences::getDefaultPreferences(), "QVMidiInMode", 1));
}

// Much of this menu depends on what the application offers: documentation, online help, tutorials
// and a slide show each add their items under a condition. The web site rows and the bug report
// item are added in every case.
void QVHarmovaApplication::buildHelpMenu(KTMenu* help)
{
    // Built by hand instead of through addSubmenu, which would attach the item at once. Here the
    // submenu is filled first and joins the menu if it received at least one entry, so no empty
    // Documentation submenu appears.
    KTMenuItem* documentationItem = KTNewObject<KTMenuItem>();
    documentationItem->setTitle(menuTitle("Documentation"));
    KTMenu* documentation = KTNewObject<KTMenu>();
    documentationItem->setSubmenu(documentation);
    addDocumentationsToMenu(documentation);
    if (documentation->getItemCount() > 0)
        help->addItem(documentationItem);
    // These give up the creating references in both cases. If the item was added, the Help menu
    // keeps it and its submenu alive; if not, nothing here holds on to them any longer.
    documentation->release();
    documentationItem->release();

    if (hasOnlineHelp())
        help->addMenuItem(menuTitle("Show Experience Tour"), KTSTR("QVShowExperienceTourAction"));
    if (hasTutorials()) {
        KTMenu* tutorials = addSubmenu(help, menuTitle("Tutorials"));
        // Must directly follow addSubmenu, while the new item is still the last one. Without
        // tutorials the member is not assigned here.
        _tutorialsItem = help->getLastItem();
        // Each root path gives one item, titled with its last path component and not translated: a
        // folder ending in "Basics" shows as "Basics". The item carries neither the full path nor
        // a tag. A null list ends the loop before its first pass and leaves the submenu empty but
        // visible, unlike Documentation above. The cast requires that the list hold file paths and
        // nothing else.
        KTList* roots = getTutorialsRootFilePaths();
        for (int i = 0; roots && i < roots->getCount(); ++i)
            tutorials->addMenuItem(static_cast<KTFilePath*>(roots->getObjectAtIndex(i))->getLastPathComponent(),
                KTSTR("QVOpenTutorialAction"));
    }
    help->addMenuItem(menuTitle("FAQ"), KTSTR("QVOpenFAQWebSiteAction"));
    help->addMenuItem(menuTitle("Support"), KTSTR("QVOpenSupportWebSiteAction"));
    help->addMenuItem(menuTitle("Brevant Web Site"), KTSTR("QVOpenBrevantWebSiteAction"));
    help->addMenuItem(menuTitle("Check for Updates"), KTSTR("QVOpenUpdatesWebSiteAction"));
    help->addMenuItem(menuTitle("IMSTA"), KTSTR("QVOpenIMSTAWebSiteAction"));
    // The separator is inside the condition together with its item, so without a slide show
    // directory the bug report item follows the web site rows directly.
    if (getSlideShowDirectory()) {
        help->addSeparatorItem();
        addItem(help, "Show Slide Show", "QVShowSlideShowAction", "Control-Left");
    }
    help->addItem(KTBugReportWindowController::createBugReportMenuItem());
}

//==============================================================================
// MIDI-in modes

