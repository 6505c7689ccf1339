// The family's catalogue of user actions: every named command that a
// keyboard shortcut or a MIDI controller may send, in the groups of the
// "Short Cuts" pane. A shortcut text makes an action assignable (an empty one
// gives it no default key); actions without one are for controller mappings.
#include "Common/UserInterface/Application/QVPreferences.h"

#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Responders/KTActionPool.h"
#include "KTUserInterface/Responders/KTShortCutHandler.h"

namespace {

// The parameters a controller mapping may set with the action.
enum class Info { none, value, channel, index, valueChannel, valueChannelIndex };

// A registration only for controller mappings has no shortcut text.
constexpr const char* kNotAssignable = nullptr;

// The first two conditions decide whether an entry is registered at all. fastWinding leaves
// nothing out: it marks the two winding actions, which are registered with their own list of key
// events. The test is made once, while setupUserActions runs, so a feature enabled later does not
// bring its actions into the pool.
enum class Condition { always, addEmptyTracks, polyphonic, fastWinding };

// One row of the catalogue, either a group or an action. It holds plain pointers to literals and
// numbers so that the whole table can be a compile-time constant. The string objects and
// translations are made when setupUserActions walks the table, and so do not depend on the locale
// being ready during static initialisation. The helpers below fill the fields by position, so a
// new field belongs at the end, with a default.
struct Entry {
    // A group's name is its identifier.
    bool isGroup;
    // Identifies the entry in the action pool and is passed on exactly as written, blanks
    // included. It is what tells actions apart, because titles repeat: "Double Tempo" stands for
    // QVArrTakeDoubleTempoAction under "Define Tempo" and for QVArrTakeDoubleTempoAndStretchAction
    // under "Change Tempo (Autostretch)". Renaming an entry therefore breaks whatever refers to
    // the old name, while a change of title affects the display alone.
    const char* name;
    // The English title, which is also the key for the translation. Changing it without changing
    // the locale table loses the match.
    const char* title;
    // An action has three cases here. Null registers it without a shortcut, for controller
    // mappings; an empty text makes it assignable but gives it no key; any other text is its
    // default key, such as "Command-," or " " for the space bar. For a group, null means that it
    // stands at the top level.
    const char* shortcutOrParent; // a group's parent; an action's shortcut text
    // The parameters the action takes along. With none, the action is registered without a
    // parameter dictionary.
    Info info = Info::none;
    // Both limits are meaningful only when withRange is set. They are in the unit of the action
    // itself, not in controller steps: the track gain runs from 0 to 1.3 and the panorama from -1
    // to 1.
    float minValue = 0;
    float maxValue = 0;
    // Says explicitly that limits were given, since 0 and 0 are also what an entry without limits
    // holds. When it is false the dictionary gets no "minValue" and "maxValue" at all, rather than
    // a range of zero width.
    bool withRange = false;
    // Entries are registered unconditionally unless they are wrapped in only().
    Condition condition = Condition::always;
};

// Declares a group; the fields for parameters, range and condition keep their defaults and are not
// looked at for groups. The parent is given by its identifier and stands earlier in the table than
// its subgroups, so the pool already knows it when a subgroup is registered. Keep that order when
// adding a subgroup.
constexpr Entry group(const char* identifier, const char* title, const char* parent = nullptr)
{
    return {true, identifier, title, parent};
}
// By default the action is assignable without a key, which fits most commands. Passing
// kNotAssignable instead gives a command for controllers that carries no parameters, such as
// QVSelectAndPlayNextNoteAction.
constexpr Entry action(const char* name, const char* title, const char* shortcut = "")
{
    return {false, name, title, shortcut};
}
// Declares an action driven by a knob or fader. It has no shortcut, because a key press supplies
// no value. The info should be one of the kinds that include a value, as it is for each entry in
// the table; otherwise the limits would describe a parameter that is not there.
constexpr Entry ranged(const char* name, const char* title, Info info, float minValue, float maxValue)
{
    return {false, name, title, kNotAssignable, info, minValue, maxValue, true};
}
// Declares a controller action that needs to know its target but takes no limits.
// QVResetTrackPitchAction, for instance, carries only a channel, and
// KTMidiControllerSelectBankByIndexAction only an index.
constexpr Entry plain(const char* name, const char* title, Info info) { return {false, name, title, kNotAssignable, info}; }
// Wraps another helper's result and changes only the condition. The entry is passed by value, so
// the change is made on a copy, which also lets the call be evaluated at compile time. An entry
// holds a single condition, so wrapping twice keeps the outer one.
constexpr Entry only(Entry entry, Condition condition)
{
    entry.condition = condition;
    return entry;
}

// One step of a 7-bit controller: 0.375 semitones, and 1/64 of the tempo factor.
constexpr float kPitchRangeLow = -24.0f, kPitchRangeHigh = -24.0f + 127 * 0.375f;
// The range ends at 127/64 = 1.984375 and not at 2, so that controller value 64 gives exactly
// 64/64 = 1, the unchanged tempo. The pitch range works the same way: it ends at -24 + 47.625 =
// 23.625, and value 64 gives -24 + 64 * 0.375 = 0 semitones. With round ends such as 2 or 24 the
// neutral setting would fall between two steps and could not be reached.
constexpr float kTempoRangeHigh = 127.0f / 64.0f;

// The order of the rows carries meaning. An action does not name its group, and registerAction is
// not told one, so its place after a group row is the only link between the two. Moving a row past
// a group row moves the action to another group. For the same reason a group's own actions stand
// before its first subgroup: "Paste" belongs to "Edit Commands", while a row after "Paste Special"
// belongs there. The default keys differ from one another throughout the table; check this when
// adding one, including the "(Num)" forms, which are separate keys.
constexpr Entry kCatalogue[] = {
    group("QVMixerActionGroup", "Mixer"),
    ranged("KTMixerSetMasterVolumeAction", "Master Gain", Info::value, 0, 1.3f),
    ranged("KTMixerSetTrackEQGainAction", "Equalizer Gain", Info::valueChannelIndex, -18, 18),
    ranged("KTMixerSetTrackEQFreqAction", "Equalizer Freqency", Info::valueChannelIndex, -5, 5),
    ranged("KTMixerSetTrackEQQAction", "Equalizer Q", Info::valueChannelIndex, -5, 5),
    ranged("KTMixerSetTrackAuxGainAction", "Aux Gain", Info::valueChannelIndex, 0, 1.3f),
    ranged("KTMixerSetTrackPanoramaAction", "Panorama", Info::valueChannel, -1, 1),
    ranged("KTMixerSetTrackGainAction", "Track Gain", Info::valueChannel, 0, 1.3f),

    group("QVWindowsActionGroup", "Windows"),
    action("QVShowArrangementWindowAction", "Show Arrangement"),
    action("QVShowEditorWindowAction", "Show Editor"),
    action("QVShowFileBrowserAction", "Show Tunebay"),
    action("QVShowMixerAction", "Show Mixer"),
    action("QVShowTransportBarAction", "Show Transport Bar"),
    action("QVShowGlobalOffsetsPanelAction", "Show Realtime Play Offsets"),
    action("QVShowSourceWavePoolAction", "Show Audio Files"),
    action("QVShowToneScalePanelAction", "Show Tone Scale"),
    action("QVShowReWireDevicesAction", "Show ReWire Devices"),
    action("QVShowSystemLoadAction", "Show System Load"),
    action("KTMiniaturizeWindow", "Miniaturize Window"),
    action("KTCloseWindow", "Close Window"),
    action("KTOpenPreferencesPanel", "Show Preferences", "Command-,"),

    group("QVFileActionGroup", "File Commands"),
    action("KTNewDocument", "New Arrangement"),
    action("KTOpenDocument", "Open..."),
    action("QVAddMelodyAction", "Import Audio File..."),
    only(action("QVAddTrackAction", "Insert Empty Tracks..."), Condition::addEmptyTracks),
    only(action("QVRemoveTrackAction", "Remove Selected Track"), Condition::addEmptyTracks),
    action("KTSaveDocument", "Save Arrangement"),
    action("KTSaveDocumentAs", "Save Arrangement As..."),
    action("QVExportAudioAction", "Save Audio..."),
    action("QVExportMidiAction", "Save Audio to MIDI..."),
    action("KTCloseDocument", "Close Arrangement"),
    action("performRevert", "Revert to Saved"),
    action("KTTerminateApplication", "Quit"),

    group("QVTunebayActionGroup", "Tunebay Commands"),
    action("QVFileBrowserOpenSelectedFileAction", "Open in New Arrangement"),
    action("QVFileBrowserAddSelectedFileToArrangementAction", "Add to Current Arrangement"),
    action("QVFileBrowserEditSelectedFileDefinitionAction", "Open in QVD Editor"),
    action("QVFileBrowserUpdateQvdAction", "Update QVD File"),
    action("QVFileBrowserRescanSelectedFolderAction", "Rescan Directory"),

    group("QVEditActionGroup", "Edit Commands"),
    action("performOK", "OK", "Return"),
    action("performCancel", "Cancel", "Esc"),
    action("KTUndo", "Undo"),
    action("KTRedo", "Redo"),
    action("QVResetMelodyToDefinitionAction", "Revert to Audio File"),
    action("QVResetMelodyToDefinitionAndOriginalPositionAction", "Revert to Audio File and Reset Position"),
    action("KTCut", "Cut"),
    action("KTCopy", "Copy"),
    action("KTDelete", "Delete", "Backspace"),
    action("KTPaste", "Paste"),

    group("QVPasteSpecialActionGroup", "Paste Special", "QVEditActionGroup"),
    action("QVPasteNotePitchesAction", "Paste Pitches"),
    action("QVPasteUsingReplacedPitchPositionsAction", "Replace Keeping Target Pitches"),
    action("QVCopyAndPasteSelectionToParallelTrackAction", "Copy and Paste Selection to Parallel Track"),
    action("QVCutAndPasteSelectionToParallelTrackAction", "Cut and Paste Selection to Parallel Track"),

    group("QVNoteSelectionActionGroup", "Select (Notes)", "QVEditActionGroup"),
    action("KTSelectAll", "Select All"),
    action("QVSelectFollowingNotesAction", "Select following Notes"),
    action("QVSelectSameNotesAction", "Select same Notes"),
    action("QVSelectEqualNotesAction", "Select same Notes in all Octaves"),
    action("QVSelectSameBeatAction", "Select same Beats"),
    action("QVSelectBetweenLocatorsAction", "Select Notes between Locators"),
    action("QVInvertSelectionAction", "Invert Note Selection"),
    action("QVSelectNextNoteAction", "Select next Note"),
    action("QVSelectPreviousNoteAction", "Select previous Note"),
    action("QVSelectNextNoteExtendingAction", "Select next Note (extending)", "Shift-Right"),
    action("QVSelectPreviousNoteExtendingAction", "Select previous Note (extending)", "Shift-Left"),
    action("QVSelectAndPlayNextNoteAction", "Select and Play next Note", kNotAssignable),
    action("QVSelectAndPlayPreviousNoteAction", "Select and Play previous Note", kNotAssignable),

    group("QVTrackSelectionActionGroup", "Select (Tracks)", "QVEditActionGroup"),
    action("QVSelectNextTrackAction", "Select next Track"),
    action("QVSelectPreviousTrackAction", "Select previous Track"),

    group("QVDefineMelodyActionGroup", "Define Melody", "QVEditActionGroup"),
    action("QVToggleCorrectDefinitionToolAction", "Correct Detection", "Command-Shift-d"),
    action("QVEditAdvancedMelodyDefinitionAction", "Open QVD Editor", "Command-Shift-Alt-d"),
    action("QVResetDetectionToMelodicModeAction", "Reset Detection to Melodic Mode"),
    action("QVResetDetectionToPercussiveModeAction", "Reset Detection to Percussive Mode"),
    only(action("QVResetDetectionToPolyphonicModeAction", "Reset Detection to Polyphonic Mode"), Condition::polyphonic),
    action("QVRedetectWithCustomParametersAction", "Redetect Audio File"),
    action("QVShowDetectionPreferencesAction", "Select Detection Parameter Set"),
    action("QVSetAllToArrangementPropertiesAction", "Apply Arrangement Tempo and Tone Scale to all QVDs"),

    group("QVDefineArrangementTempoActionGroup", "Define Tempo", "QVEditActionGroup"),
    action("QVEnableTempoEditingByMovingBackgroundAction", "Variable Tempo Editing Mode on/off"),
    action("QVReAssignScoreNotesAction", "Re-Assign Notes to Beats"),
    action("QVArrTakeDoubleTempoAction", "Double Tempo"),
    action("QVArrTakeHalfTempoAction", "Half Tempo"),
    action("QVArrTakeEqualTempoAction", "Equal Tempo"),
    action("QVSetFollowingBarsToSameTempoAction", "Same Tempo for Following Bars"),
    action("QVSetFollowingBarsToSameSignatureAction", "Same Signature for Following Bars"),
    action("QVSetEqualBeatsInCurrentBarAction", "Equal Beats in Current Bar"),
    action("QVSetEqualBeatsInFollowingBarsAction", "Equal Beats in Following Bars"),
    action("QVSetSmoothTempoChangesAction", "Smooth Tempo Changes"),
    action("QVDeriveTempoFromFileDurationAction", "Derive Tempo From Audio File Duration"),
    action("QVDefineBarDurationFromSelectionAction", "Set Bar Duration to Current Selection"),
    action("QVSetStartToSoundZeroAction", "Set Tempo Zero to Audio File Start"),
    action("QVTakeTimeFromMelodyDefinitionAction", "Take Tempo from QVD"),
    action("QVTakeTimeFromMidiFileAction", "Take Tempo from Midi File..."),
    action("QVTakeTimeFromMidiClockAction", "Enable Tempo Recording from Midi Clock"),
    action("QVTakeTimeFromTempoTappingAction", "Enable Tempo Recording from Tempo Tapping"),

    group("QVChangeArrangementTempoActionGroup", "Change Tempo (Autostretch)", "QVEditActionGroup"),
    action("QVArrTakeDoubleTempoAndStretchAction", "Double Tempo"),
    action("QVArrTakeHalfTempoAndStretchAction", "Half Tempo"),
    action("QVArrTakeEqualTempoAndStretchAction", "Equal Tempo"),
    action("QVSetFollowingBarsToSameTempoAndStretchAction", "Same Tempo for Following Bars"),
    action("QVSetEqualBeatsInCurrentBarAndStretchAction", "Equal Beats in Current Bar"),
    action("QVSetEqualBeatsInFollowingBarsAndStretchAction", "Equal Beats in Following Bars"),
    action("QVSetSmoothTempoChangesAndStretchAction", "Smooth Tempo Changes"),
    action("QVTakeTimeFromMelodyDefinitionAndStretchAction", "Take Tempo from QVD"),
    action("QVTakeTimeFromMidiFileAndStretchAction", "Take Tempo from Midi File..."),
    action("QVTakeTimeFromMidiClockAndStretchAction", "Enable Tempo Recording from Midi Clock"),

    group("QVPitchActionGroup", "Edit Pitch", "QVEditActionGroup"),
    action("QVResetNotesPitchAction", "Reset Pitch Center to Original"),
    action("QVResetNotesPitchAlignAction", "Reset Pitch Modulation to Original"),
    action("QVResetNotesPitchWideAlignAction", "Reset Pitch Drift to Original"),
    action("QVResetNotesPitchTransitionAction", "Reset Pitch Transition to Original"),
    action("QVResetNotesPitchRelatedChangesAction", "Reset All Pitch Related Changes to Original"),
    action("QVIncreasePitchAction", "Increase Pitch"),
    action("QVDecreasePitchAction", "Decrease Pitch"),
    action("QVRandomizeNotesPitchPositionsAction", "Add Random Offset To Pitch Center"),

    group("QVFormantActionGroup", "Edit Formant", "QVEditActionGroup"),
    action("QVResetNotesFormantAction", "Reset Formants to Original"),
    action("QVResetNotesFormantTransitionAction", "Reset Formant Transition to Default"),

    group("QVEditAmplitudeGroup", "Edit Amplitude", "QVEditActionGroup"),
    action("QVResetNotesAmpAction", "Reset Amplitudes to Original"),
    action("QVResetNotesAmpTransitionAction", "Reset Amplitude Transitions to Default"),
    action("QVMuteNotesAction", "Mute Notes"),
    action("QVResetNotesMuteAction", "Reset Mute State"),

    group("QVEditNotesTimeActionGroup", "Edit Notes Time", "QVEditActionGroup"),
    action("QVResetNotesTimeCurveKeepingLengthAction", "Reset relative Time Course to Original"),
    action("QVResetNotesTimeCurveToOriginalAction", "Reset Time and Duration to Original"),
    action("QVResetNotesSpeedAngleAction", "Reset Note Time Handles to Original"),
    action("QVRandomizeNotesTimeCourseAction", "Add Random Offset to Time Course"),
    action("QVTimeAdaptOriginalToScoreAction", "Adapt all Notes of Track to Arrangement Tempo"),
    action("QVStretchByTwoAction", "Set all Notes of Track to half Tempo"),
    action("QVReduceByTwoAction", "Set all Notes of Track to double Tempo"),

    group("QVEditSeparationsActionGroup", "Edit Note Separations", "QVEditActionGroup"),
    action("QVSeparateTrillAction", "Separate Note as Trill"),
    action("QVSeparateSlideAction", "Separate Note as Slide"),
    action("QVSeparateNotesAction", "Separate Note"),
    action("QVCombineNotesAction", "Combine Notes"),
    action("QVToggleShouldSelectGroupAction", "Use Compound Notes on/off"),
    action("QVToggleNoteGroupAction", "Compound/De-Compound Notes"),
    action("QVSetNoteToGroupMainNoteAction", "Set Compound Main Note"),
    action("QVSelectGroupMainNoteAction", "Show Compound Main Note"),

    group("QVCorrectionMacrosActionGroup", "Correction Macros", "QVEditActionGroup"),
    action("QVCorrectPitchAction", "Correct Pitch"),
    action("QVQuantizeTempoAction", "Quantize Time"),
    action("QVApplyCorrectPitchAction", "Apply Correct Pitch", "Command-Alt-Shift-P"),
    action("QVApplyQuantizeTempoAction", "Apply Quantize Time", "Command-Alt-Shift-T"),

    group("QVArrowKeyDefaultActionGroup", "Arrow Key Defaults", "QVEditActionGroup"),
    action("KTMoveLeft", "Default Left", "Left"),
    action("KTMoveRight", "Default Right", "Right"),
    action("KTMoveUp", "Default Up", "Up"),
    action("KTMoveDown", "Default Down", "Down"),

    group("QVToolsActionGroup", "Tools Commands"),
    action("QVSetSelectToolAction", "Select Main Tool", "F1"),
    action("QVSetEditPitchToolAction", "Select Pitch Tool", "F2"),
    action("QVSetPitchAlignToolAction", "Select Pitch Modulation Tool"),
    action("QVSetPitchWideAlignToolAction", "Select Pitch Drift Tool"),
    action("QVSetEditFormantToolAction", "Select Formant Tool", "F3"),
    action("QVSetEditAmplitudeToolAction", "Select Amplitude Tool", "F4"),
    action("QVSetEditTimeToolAction", "Select Time Tool", "F5"),
    action("QVSetEditTimeHandleToolAction", "Select Time Handle Tool"),
    action("QVSetNoteSeparationToolAction", "Select Note Separation Tool", "F6"),
    action("QVSetSegmentSeparationToolAction", "Select Segment Separation Tool"),
    action("QVTogglePreviousToolAction", "Select Previous Tool", "<"),

    group("QVTransportActionGroup", "Transport and Navigation"),
    action("QVStartPlayingAction", "Play", "Return (Num)"),
    action("QVStopPlayingAction", "Stop", "0 (Num)"),
    action("QVTogglePlayingAction", "Play/Stop", " "),
    action("QVToggleRecordingAction", "Record on/off", "* (Num)"),
    only(action("QVPerformFastForewindAction", "Fast Forward"), Condition::fastWinding),
    only(action("QVPerformFastRewindAction", "Rewind"), Condition::fastWinding),
    action("QVTakeLoopModeAction", "Cycle on/off"),
    action("QVPlaySelectionAction", "Play Selection", "Alt- "),
    action("QVPlayOriginalAction", "Play Original", "o"),
    action("QVPlayDetectedPitchAction", "Play Detected Pitch", "p"),
    action("QVSetPlayedTracksToSelectedTrackAction", "Playback in Editor: Selected Track"),
    action("QVSetPlayedTracksToVisibleTracksAction", "Playback in Editor: Visible Tracks"),
    action("QVSetPlayedTracksToArrangementAction", "Playback in Editor: Arrangement Tracks"),
    action("QVActivateClickAction", "Click on/off"),
    action("QVToggleSyncMasterAction", "Sync Master on/off"),
    action("QVToggleSyncSlaveAction", "Sync Slave on/off"),
    action("QVToggleScrubStateAction", "Scrub Play on/off"),
    ranged("QVScrubByValueDifferenceAction", "Scrub by Value Difference", Info::value, 0, 127),
    action("QVTempoTappingHalfBeatAction", "Tempo Tapping: 1/2"),
    action("QVTempoTappingQuarterBeatAction", "Tempo Tapping: 1/4"),
    action("QVTempoTappingEighthBeatAction", "Tempo Tapping: 1/8"),
    action("QVTempoTappingSixteenthBeatAction", "Tempo Tapping: 1/16"),

    group("QVLocatorsActionGroup", "Locators", "QVTransportActionGroup"),
    action("QVSetPlayRangeStartToCurrentPositionAction", "Set left Locator to Current Song Position"),
    action("QVSetPlayRangeEndToCurrentPositionAction", "Set right Locator to Current Song Position"),
    action("QVSetLocatorsToEncloseSelectionQuantizedAction", "Set Locators to Enclose Selection (Quantized)"),
    action("QVSetLocatorsToEncloseSelectionExactAction", "Set Locators to Enclose Selection (Exact)"),
    action("QVMoveLocatorRangeForwardAction", "Move Locator Range Forward"),
    action("QVMoveLocatorRangeBackwardAction", "Move Locator Range Backward"),
    action("QVGoToLeftLocatorAction", "Go to Left Locator"),
    action("QVGoToRightLocatorAction", "Go to Right Locator"),
    // The trailing blank is part of the name: handlers and saved shortcut tables use it.
    action("QVScrollToLeftLocatorAction ", "Scroll to Left Locator"),
    action("QVScrollToRightLocatorAction", "Scroll to Right Locator"),

    group("QVMarkersActionGroup", "Markers", "QVTransportActionGroup"),
    action("QVCreateMarkerAction", "Create Marker", "Alt-c"),
    action("QVScrollToNextMarkerAction", "Go to Next Marker", "Alt-n"),
    action("QVScrollToPreviousMarkerAction", "Go to Previous Marker", "Alt-p"),
    action("QVScrollToMarker1Action", "Go to Marker 1", "Alt-1"),
    action("QVScrollToMarker2Action", "Go to Marker 2", "Alt-2"),
    action("QVScrollToMarker3Action", "Go to Marker 3", "Alt-3"),
    action("QVScrollToMarker4Action", "Go to Marker 4", "Alt-4"),
    action("QVScrollToMarker5Action", "Go to Marker 5", "Alt-5"),
    action("QVScrollToMarker6Action", "Go to Marker 6", "Alt-6"),
    action("QVScrollToMarker7Action", "Go to Marker 7", "Alt-7"),
    action("QVScrollToMarker8Action", "Go to Marker 8", "Alt-8"),
    action("QVScrollToMarker9Action", "Go to Marker 9", "Alt-9"),
    action("QVScrollToMarker10Action", "Go to Marker 10", "Alt-0"),
    action("QVScrollToMarker11Action", "Go to Marker 11"),
    action("QVScrollToMarker12Action", "Go to Marker 12"),

    // Each scroll action carries the title of the direction the content moves.
    group("QVScrollActionGroup", "Scroll", "QVTransportActionGroup"),
    action("KTScrollLeft", "Scroll Right", "6 (Num)"),
    action("KTScrollRight", "Scroll Left", "4 (Num)"),
    action("KTScrollUp", "Scroll Down", "2 (Num)"),
    action("KTScrollDown", "Scroll Up", "8 (Num)"),

    group("QVZoomActionGroup", "Zoom", "QVTransportActionGroup"),
    action("KTZoomIn", "Zoom In"),
    action("KTZoomOut", "Zoom Out"),
    action("KTZoomInVertically", "Zoom In (vertically)", "3 (Num)"),
    action("KTZoomOutVertically", "Zoom Out (vertically)", "1 (Num)"),
    action("KTZoomInHorizontally", "Zoom In (horizontally)", "9 (Num)"),
    action("KTZoomOutHorizontally", "Zoom Out (horizontally)", "7 (Num)"),
    action("KTZoomToViewSize", "No Zoom (Show All)"),

    group("QVGoToActionGroup", "Go to...", "QVTransportActionGroup"),
    action("QVGotoNextBarAction", "Go to Next Bar", "Alt-Right"),
    action("QVGotoPreviousBarAction", "Go to Previous Bar", "Alt-Left"),
    action("QVScrollToCurrentPositionAction", "Go to Current Position", "Shift-5 (Num)"),

    group("QVTemporaryPlayOffsetsActionGroup", "Realtime Play Offsets"),
    ranged("QVChangeGlobalTempoAction", "Change Global Tempo", Info::value, 0, kTempoRangeHigh),
    ranged("QVChangeGlobalPitchAction", "Change Global Pitch", Info::value, kPitchRangeLow, kPitchRangeHigh),
    ranged("QVChangeGlobalFormantAction", "Change Global Formant", Info::value, kPitchRangeLow, kPitchRangeHigh),
    ranged("QVChangeTrackPitchAction", "Change Track Pitch", Info::valueChannel, kPitchRangeLow, kPitchRangeHigh),
    ranged("QVChangeTrackFormantAction", "Change Track Formant", Info::valueChannel, kPitchRangeLow, kPitchRangeHigh),
    action("QVResetGlobalTempoAction", "Reset Global Tempo"),
    action("QVResetGlobalPitchAction", "Reset Global Pitch"),
    action("QVResetGlobalFormantAction", "Reset Global Formant"),
    plain("QVResetTrackPitchAction", "Reset Track Pitch", Info::channel),
    plain("QVResetTrackFormantAction", "Reset Track Formant", Info::channel),

    group("QVOtherActionGroup", "Various Options"),
    action("QVToggleAutoscrollingAction", "Autoscrolling on/off"),
    action("QVToggleAlwaysShowPitchCurveAction", "Always Show Pitch Curve on/off"),
    action("QVToggleAlwaysShowSeparationsAction", "Always Show Note Separations on/off"),
    action("QVToggleShowScoreNotesAction", "Show Score Notes"),
    action("QVToggleMelodyNotesHaveTonalMeaningAction", "Show Pitched Notation on selected Track on/off"),
    action("QVToggleIsNoteAdaptionToTempoActiveAction", "Autostretch on/off"),
    action("KMToggleQuantizeAction", "Time Grid Snap on/off"),
    action("QVToggleShowAlgorithmAction", "Show/Hide Play Algorithm Inspector"),
    action("QVToggleShowMidiIOAction", "Show/Hide Audio-to-MIDI Inspector"),

    group("QVControllerActionGroup", "MIDI Remote Control"),
    plain("KTMidiControllerSelectBankByIndexAction", "Select Bank by Index", Info::index),
    ranged("KTMidiControllerSelectBankByValueAction", "Select Bank by Value", Info::value, 0, 127),
    action("KTMidiControllerSelectNextBankAction", "Select Next Bank", kNotAssignable),
    action("KTMidiControllerSelectPreviousBankAction", "Select Previous Bank", kNotAssignable),
};

// Builds the set of parameters that a controller mapping starts from. The presence of a key tells
// that the action takes this parameter, and the number stored is its starting value. A new
// dictionary is made on every call, so no two actions share one.
KTDictionary* makeTemplate(Info info)
{
    KTDictionary* dictionary = KTDictionary::create();
    // The three flags overlap. valueChannelIndex sets all of them, valueChannel sets the first
    // two, and the simple kinds set one each. A kind added to Info has to be entered in each line
    // that applies, or its parameter is silently left out.
    const bool value = info == Info::value || info == Info::valueChannel || info == Info::valueChannelIndex;
    const bool channel = info == Info::channel || info == Info::valueChannel || info == Info::valueChannelIndex;
    const bool index = info == Info::index || info == Info::valueChannelIndex;
    // For valueChannel the result is value 1.0 and channel 0; for valueChannelIndex, index 0 is
    // added. The value is a float number, while channel and index are integers that count from 0.
    if (value)
        dictionary->setObjectForKey(KTNumber::createWithFloatValue(1.0f), KTSTR("value"));
    if (channel)
        dictionary->setObjectForKey(KTNumber::createWithIntValue(0), KTSTR("channel"));
    if (index)
        dictionary->setObjectForKey(KTNumber::createWithIntValue(0), KTSTR("index"));
    return dictionary;
}

// Passes null through instead of looking it up, so that a missing title stays missing. Titles come
// from the same locale table as those of the panes.
KTString* localizedOrNull(const char* text)
{
    return text ? KTLocale::getUserLocalizedCString(text, "Preferences") : nullptr;
}

} // namespace

// Turns the constant table into registrations in the shared pool, from top to bottom, and finally
// hands the default keys to the shortcut handler. Titles are translated at this moment, so the
// locale must be set up before the call, and the pool receives the texts of the language then in
// force.
void QVPreferences::setupUserActions()
{
    // The cast gives null when the running application is of another class. That counts as the
    // feature being disabled, so "Insert Empty Tracks..." and "Remove Selected Track" are then
    // left out.
    auto* application = KTCast<QVHarmovaApplication>(KTApplication::getApplication());
    const bool addEmptyTracks = application && application->isAddEmptyTracksEnabled();
    // Asked once before the loop, like the switch above, so that one pass over the table works
    // with one consistent answer.
    const bool polyphonic = QVHarmovaProcessor::isPolyphonicAlgorithmEnabled();
    // Key down (2) and key up (9): winding lasts while the key is held.
    KTList* windingEvents = KTList::createWithObjects(KTNumber::createWithIntValue(2), KTNumber::createWithIntValue(9), nullptr);

    KTActionPool* pool = KTActionPool::getActionPool();
    for (const Entry& entry : kCatalogue) {
        // Group rows are dealt with completely here. The rest of the loop would read
        // shortcutOrParent as a shortcut, whereas for a group it holds the parent's identifier.
        if (entry.isGroup) {
            pool->registerActionGroup(KTString::createWithCString(entry.name), localizedOrNull(entry.title),
                entry.shortcutOrParent ? KTString::createWithCString(entry.shortcutOrParent) : nullptr);
            continue;
        }
        // A skipped action is not registered at all, so it offers neither a title nor a default
        // key. fastWinding is deliberately not tested here, since those two actions are registered
        // on every run and differ only in their events.
        if ((entry.condition == Condition::addEmptyTracks && !addEmptyTracks)
            || (entry.condition == Condition::polyphonic && !polyphonic))
            continue;
        // Stays null for ordinary commands, which tells the pool that there are no parameters; an
        // empty dictionary would be something different. QVShowMixerAction is such a case.
        KTDictionary* info = nullptr;
        // A range is merged into the template by DictWithMinAndMaxValue, which answers a new
        // dictionary. For KTMixerSetTrackGainAction the result holds value 1.0, channel 0,
        // minValue 0 and maxValue 1.3. Entries without a range hand over the template as it is.
        if (entry.info != Info::none)
            info = entry.withRange ? DictWithMinAndMaxValue(makeTemplate(entry.info), entry.minValue, entry.maxValue)
                                   : makeTemplate(entry.info);
        // Null and empty text must stay distinct here. An empty text becomes an empty string
        // object, which keeps the action assignable, whereas null reaches the pool as null.
        // Testing for an empty text as well would take most commands out of the user's reach in
        // the "Short Cuts" pane.
        KTString* shortcut = entry.shortcutOrParent ? KTString::createWithCString(entry.shortcutOrParent) : nullptr;
        // The last argument is null for all but the two winding actions, which leaves the choice
        // of events to the pool. Fast forward and rewind get the list with key down and key up,
        // since they need the release of the key in order to stop.
        pool->registerAction(KTString::createWithCString(entry.name), localizedOrNull(entry.title), shortcut, info,
            entry.condition == Condition::fastWinding ? windingEvents : nullptr);
    }
    // Has to come after the loop, because the handler takes the keys from what the pool contains
    // at this point. An action registered later would have its default key missing from the
    // handler until the keys are taken again.
    KTShortCutHandler::defaultShortCutHandler()->takeDefaultKeysFromActionPool(pool);
}
