// The family application's class registry and product switches: which
// classes interface definitions, archives, pasteboards and preferences may
// create by name, and what this product does where the family's products differ.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/EditorWindows/QVEditorController.h"
#include "Common/UserInterface/EditorWindows/QVArrangementController.h"
#include "Common/UserInterface/EditorWindows/QVInsertTrackController.h"
#include "Common/UserInterface/Rulers/QVArrangeHorizRulerView.h"
#include "Common/UserInterface/Rulers/QVArrangeVertiRulerView.h"
#include "Common/UserInterface/Inspectors/QVToolInspectors.h"
#include "Common/UserInterface/Inspectors/QVValueMapView.h"
#include "KTUserInterface/Application/KTClassPriming.h"
#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVArrangementPlayer.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Curves/QVBezierTimeHandle.h"
#include "Common/Model/Curves/TZBezierSegment.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/QVNote.h"
#include "Common/Model/Melody/TZDisplayedItem.h"
#include "Common/Model/Melody/TZPosValue.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVTransformationFilter.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/Soundbanks/QVSoundbank.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVMusicalFormatters.h"
#include "Common/Model/TimeMap/QVTimeMarker.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/Assistants/QVCorrectPitchPanel.h"
#include "Common/UserInterface/Assistants/QVQuantizeTimePanel.h"
#include "Common/UserInterface/Documents/QVDefArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVDefEditorController.h"
#include "Common/UserInterface/Preferences/QVDetectParametersController.h"
#include "Common/UserInterface/MelodyViews/QVDefEditorView.h"
#include "Common/UserInterface/Representations/TZColorTable.h"
#include "Common/UserInterface/SoundFiles/KTSoundFileBrowser.h"
#include "Common/UserInterface/SoundFiles/QVSoundFileOverView.h"
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerCtrl.h"
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerLogic.h"
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerMackie.h"
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerMackieCtrl.h"
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerSAC.h"
#include "Common/UserInterface/Inspectors/QVInspector.h"
#include "Common/UserInterface/Inspectors/QVToolInspectors.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/Panels/QVSetupAssistant.h"
#include "Common/UserInterface/Panels/QVSoundbankController.h"
#include "Common/UserInterface/SoundFiles/QVFileBrowser.h"
#include "KTAudio/Devices/KTReWire2AudioDevice.h"
#include "KTAudio/Midi/KTMidiControllerDevice.h"
#include "KTAudio/Midi/KTMidiDevice.h"
#include "KTAudio/PlugIns/KTAudioPlugInBinary.h"
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/Processors/KTAudioFilePlayer.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/UserInterface/Midi/KTMidiCtrlDevConfigCtrl.h"
#include "KTAudio/UserInterface/Midi/KTMidiDeviceConfigCtrl.h"
#include "KTAudio/UserInterface/Panels/KTSoundFileRegionPanel.h"
#include "KTFoundation/Archives/KTBzip2Compressor.h"
#include "KTFoundation/Archives/KTCompressor.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Common/UserInterface/Panels/QVSoundbankController.h"
#include "Common/UserInterface/Panels/QVGlobalEffectsController.h"
#include "Common/UserInterface/Panels/QVTransportBarController.h"
#include "Common/UserInterface/ImportExport/QVImportPanel.h"
#include "Common/UserInterface/SoundFiles/QVAudioFolderPanel.h"
#include "KTFoundation/Values/KTValue.h"
#include "KTUserInterface/Bindings/KTPopUpButtonAssoc.h"
#include "KTUserInterface/Bindings/KTTextAssoc.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklist.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklistController.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklistDocument.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklistEnvironment.h"
#include "KTUserInterface/Diagnostics/KTBugReport.h"
#include "KTUserInterface/Diagnostics/KTBugReportWindowController.h"
#include "KTUserInterface/Text/KTFontDescription.h"
#include "Common/UserInterface/Inspectors/QVDefEditorInspectors.h"

#include <iterator>

namespace {

// In the family's order; a class is asked again where it is listed again.
const KTPrimedClass gFamilyClasses[] = {
    KT_PRIMED(KTValue),
    KT_PRIMED(KTNumber),
    KT_PRIMED(KTCompressor),
    KT_PRIMED(KTBzip2Compressor),
    KT_PRIMED(KTPopUpButtonAssoc),
    KT_PRIMED(KTReWire2AudioDevice),
    KT_PRIMED(KTBugReport),
    KT_PRIMED(KTBugReportWindowController),
    KT_PRIMED(KTBugReportDocument),
    KT_PRIMED(KTBetaChecklistLine),
    KT_PRIMED(KTBetaChecklistChapter),
    KT_PRIMED(KTBetaChecklistController),
    KT_PRIMED(KTBetaChecklistDocument),
    KT_PRIMED(KTBetaChecklistState),
    KT_PRIMED(KTBetaChecklistObjectPool),
    KT_PRIMED(KTBetaChecklistEnvironmentController),
    KT_PRIMED(KTBetaChecklistEnvironment),
    KT_PRIMED(KTBugReportController),
    KT_PRIMED(KTBetaChecklist),
    KT_PRIMED(KTBetaChecklist),
    KT_PRIMED(KTBetaChecklistChapterTemplate),
    KT_PRIMED(KTBetaChecklistLineTemplate),
    KT_PRIMED(KTAudioPlugInDescription),
    KT_PRIMED(KTAudioPlugInBinary),
    KT_PRIMED(KTAudioPlugInChannelFormat),
    KT_PRIMED(KTSoundFile),
    KT_PRIMED(KTMidiDevice),
    KT_PRIMED(KTMidiControllerDevice),
    KT_PRIMED(KTMidiControllerBank),
    KT_PRIMED(KTMidiControllerMapping),
    KT_PRIMED(KTMidiDeviceConfigCtrl),
    KT_PRIMED(KTMidiCtrlDevConfigCtrl),
    KT_PRIMED(QVRemoteMixerCtrl),
    KT_PRIMED(QVRemoteMixerMackie),
    KT_PRIMED(QVRemoteMixerMackieCtrl),
    KT_PRIMED(QVRemoteMixerLogic),
    KT_PRIMED(QVRemoteMixerLogicCtrl),
    KT_PRIMED(QVRemoteMixerSAC),
    KT_PRIMED(QVRemoteMixerSACCtrl),
    KT_PRIMED(QVArrangement),
    KT_PRIMED(QVArrangementController),
    KT_PRIMED(QVTrack),
    KT_PRIMED(QVMelody),
    KT_PRIMED(QVMelodyNote),
    KT_PRIMED(TZToneScale),
    KT_PRIMED(QVWaveSegment),
    KT_PRIMED(QVSourceWave),
    KT_PRIMED(QVBezierTimeHandle),
    KT_PRIMED(TZBezierSegment),
    KT_PRIMED(QVTimeTrack),
    KT_PRIMED(QVBarTimeDefinition),
    KT_PRIMED(TZColorTable),
    KT_PRIMED(TZDisplayedItem),
    KT_PRIMED(QVNote),
    KT_PRIMED(TZPosValue),
    KT_PRIMED(QVRawNoteSeparation),
    KT_PRIMED(QVEditorController),
    KT_PRIMED(QVDefEditorController),
    KT_PRIMED(QVAppearance),
    KT_PRIMED(QVAppearanceX),
    KT_PRIMED(QVAppearanceBlue),
    KT_PRIMED(QVPlayAlgorithmParams),
    KT_PRIMED(QVTimeMarker),
    KT_PRIMED(QVTransformationFilter),
    KT_PRIMED(QVDetectSoundfileParameters),
    KT_PRIMED(QVSoundFileBrowser),
    KT_PRIMED(QVSetupAssistant),
    KT_PRIMED(QVInspector),
    KT_PRIMED(QVTransportBarController),
    KT_PRIMED(QVFileBrowserController),
    KT_PRIMED(QVEditAssistantPanel),
    KT_PRIMED(QVCorrectPitchPanel),
    KT_PRIMED(QVQuantizeTimePanel),
    KT_PRIMED(QVNoteNameFormatter),
    KT_PRIMED(KTFrequencyFormatter),
    KT_PRIMED(KTPerCentFormatter),
    KT_PRIMED(KTDecibelFormatter),
    KT_PRIMED(QVTransportBarViewController),
    KT_PRIMED(QVInspectorMidiSend),
    KT_PRIMED(QVInspectorPlayAlgo),
    KT_PRIMED(KTFontDescription),
    KT_PRIMED(KTTextAssoc),
    KT_PRIMED(KTPopUpButtonAssoc),
    KT_PRIMED(KTBetaChecklistEnvironment),
    KT_PRIMED(KTPopUpButtonAssoc),
    KT_PRIMED(QVValueMapView),
    KT_PRIMED(QVDefArrangementDocument),
    KT_PRIMED(KTPopUpButtonSelectionAssoc),
    KT_PRIMED(QVImportPanel),
    KT_PRIMED(KTSoundFileRegionPanel),
    KT_PRIMED(QVArrangementDocument),
    KT_PRIMED(QVDefArrangementDocument),
    KT_PRIMED(QVEditorView),
    KT_PRIMED(QVDefEditorView),
    KT_PRIMED(KTByteFormatter),
    KT_PRIMED(QVAudioFolderPanel),
    KT_PRIMED(KTAudioFilePlayer),
    KT_PRIMED(QVArrangementPlayer),
    KT_PRIMED(QVSoundbank),
    KT_PRIMED(QVSoundbankController),
    KT_PRIMED(QVBrevantSoundbank),
    KT_PRIMED(QVDunmarrowSoundbank),
    KT_PRIMED(QVFileBrowserOverView),
    KT_PRIMED(KTSoundFileBrowserDataField),
    KT_PRIMED(QVSoundFileOverView),
    KT_PRIMED(QVFileBrowserDataField),
    // The family's own panels, rulers and inspectors, registered at start as
    // well, so that an archive or a definition naming one finds it.
    KT_PRIMED(QVGlobalEffectsController),
    KT_PRIMED(QVDetectParametersController),
    KT_PRIMED(QVInsertTrackController),
    KT_PRIMED(QVArrangeHorizRulerView),
    KT_PRIMED(QVArrangeVertiRulerView),
    KT_PRIMED(QVInspectorDefPitchAssign),
    KT_PRIMED(QVInspectorDefSeparation),
    KT_PRIMED(QVInspectorDefPitchTrans),
    KT_PRIMED(QVInspectorDefTimeTrack),
    KT_PRIMED(QVInspectorDefToneScale),
};

} // namespace

// Hands out the same table that registerClasses() primes, for callers outside this file, which
// cannot reach the array because the unnamed namespace gives it internal linkage. The count is the
// number of rows, not of distinct classes: KTPopUpButtonAssoc, for one, fills three rows, so a
// caller that needs each class once must drop the repeats itself.
const KTPrimedClass* QVGetFamilyPrimedClasses(int* count)
{
    // The count is optional and a null pointer skips it. The table has no end marker, so a caller
    // that walks the rows needs this number. std::size takes it from the array itself, so a row
    // added above is counted without any change here.
    if (count)
        *count = int(std::size(gFamilyClasses));
    // The array lives as long as the program and is const, so the caller neither frees nor changes
    // it, and may keep the pointer.
    return gFamilyClasses;
}

// Runs in three steps: the XML switch, the base class's registration, then the family table. To
// make a further class known, add a KT_PRIMED row to gFamilyClasses and include its header; this
// method and QVGetFamilyPrimedClasses() then both pick it up.
void QVHarmovaApplication::registerClasses()
{
    // This is a static call, so it sets the option for KTDictionary as a whole and not for one
    // dictionary. It stands first so that the option is already on while the base class and the
    // family table are registered.
    KTDictionary::setAllowWhiteSpacesInXML(true);
    // This override replaces the base method, so without this call nothing that KTApplication
    // registers would be registered from here. It comes before the family's rows, which are
    // therefore primed on top of the base's classes.
    KTApplication::registerClasses();
    // Passes the array and its length straight from the definition, so both always match. Rows are
    // handed over in table order, repeats included.
    KTPrimeClasses(gFamilyClasses, int(std::size(gFamilyClasses)));
}

//==============================================================================
// Product switches

bool QVHarmovaApplication::sourceWaveShouldSavePitchDetectCorrectionImmediately()
{
    // While a note editor is current its corrections are written at once.
    KTObject* controller = getCurrentHrmvViewController();
    // The null test has to come first: with no current view controller the && stops there and the
    // answer is false. The class is matched by its name as text, so renaming QVEditorController
    // without changing this string would still compile, but the test would no longer find it.
    return controller && controller->isKindOfClassWithName(KTSTR("QVEditorController"));
}

// This switch and those down to getDefaultNumberOfTracksForNewArrangement() return constants. They
// read no state, so they can be asked at any time and in any order, and changing one takes a new
// build rather than a preference.
bool QVHarmovaApplication::wantsToOpenDocumentAfterLaunching() { return false; }
bool QVHarmovaApplication::wantsToWriteSourceWaveAfterLeavingCorrectDetectionMode() { return true; }
bool QVHarmovaApplication::wantsNotesToExtendToSoundfileLimits() { return false; }
bool QVHarmovaApplication::handlesMultipleTempoDefinitions() { return true; }
bool QVHarmovaApplication::handlesArrangements() { return true; }
bool QVHarmovaApplication::playAlgorithmDeterminesNoteDisplayMode() { return false; }
bool QVHarmovaApplication::locatorsShouldAlwaysAdaptBarRelated() { return false; }
// A starting count, not a limit; the upper bound comes from getMaximumNumberOfMelodyTracks().
int QVHarmovaApplication::getDefaultNumberOfTracksForNewArrangement() { return 8; }

// Returns one shared list, built on the first call. Callers receive the list itself and not a
// copy, so an entry added or removed by one of them would be seen by all later callers.
KTList* QVHarmovaApplication::getOnlineHelpExecutableActionNames()
{
    // A local static is initialised once, even if two threads make the first call together, so the
    // lambda runs a single time and later calls skip it. The const fixes the pointer only; the
    // list behind it can still be changed.
    static KTList* const names = [] {
        // Nothing here gives the list up again, as the static pointer goes on referring to it
        // until the program ends.
        KTList* list = KTNewObject<KTList>();
        // The six names are added in the order written. They are plain text that the compiler does
        // not check against any action, so a renamed action must be changed here by hand.
        for (const char* name : {"QVOnlineHelpActions", "KTOpenPreferencesPanel", "QVShowTransportBarAction",
                 "QVShowGlobalOffsetsPanelAction", "QVShowFileBrowserAction", "QVShowFileBrowserAndSelectTourFolderAction"})
            list->addObject(KTString::createWithCString(name));
        return list;
    }();
    return names;
}

bool QVHarmovaApplication::noteTimeHandlesCanBeEdited() { return true; }
bool QVHarmovaApplication::hasDedicatedSegmentSeparationTool() { return true; }

// Only asks the question: it opens nothing and hands the panel's answer back unchanged. The result
// is an int answer code, so the caller should compare it with the KTAlert constants and not test
// it as true or false.
int QVHarmovaApplication::asksUserToTryOpenFutureQVD(KTFilePath* path)
{
    // A null path is accepted: the fallback string is used and getLastPathComponent() is not
    // called. Otherwise just the last component is shown, so a file Song.qvd in a deep folder
    // appears as Song.qvd.
    KTString* name = path ? path->getLastPathComponent() : KTSTR("");
    // The text is looked up first and filled in afterwards, because the lookup needs the fixed
    // English wording as its key. Each translation must keep exactly one %@, since one object is
    // passed for it.
    KTString* message = KTString::createWithFormatString(
        KTLocale::getUserLocalizedCString("The QVD File %@ was written by a newer version of Harmova.", "Application"), name);
    // The button titles follow the message in order: the one that goes ahead, then Cancel, then
    // null in the third place, which leaves two choices.
    return runAlertPanel(KTLocale::getUserLocalizedCString("Open", "Application"), message,
        KTLocale::getUserLocalizedCString("Try to Open QVD", "Application"), KTLocale::getUserLocalizedCString("Cancel", "Application"),
        nullptr, KTAlertAlternateAnswer);
}

// A plain finite number rather than a special value for no limit, so callers can compare against
// it directly; it fits easily in a 32-bit int.
int QVHarmovaApplication::getMaximumNumberOfMelodyTracks() { return 999999; }
// In hertz. The value is a whole number that a double holds exactly, so a file at exactly 192000
// compares as equal to the limit and not above it.
double QVHarmovaApplication::getMaximumSoundSampleRate() { return 192000.0; }
int QVHarmovaApplication::getMaximumSoundBitResolution() { return 32; }
bool QVHarmovaApplication::isAddEmptyTracksEnabled() { return true; }

// Unlike the constant switches above, this one is passed on to the time manager at every call, so
// the answer can change while the program runs and should be asked afresh rather than stored.
bool QVHarmovaApplication::syncsHostTransport() { return KTAudioTimeManager::getTimeManager()->syncsHostTransport(); }
