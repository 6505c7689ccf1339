// QVArrangementDocument: sound files turned into melodies of new tracks.
// The analysis runs with the audio device stopped (long-term processing) and
// with no current arrangement, so that nothing plays or edits the
// arrangement while its time map may change under the analysis.
#include "Common/UserInterface/Documents/QVArrangementDocument.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTAudio/UserInterface/Panels/KTSoundFileRegionPanel.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"

#include <algorithm>
#include <strings.h>

namespace {

// The English text doubles as the lookup key in the "Arrangement" table, so changing a literal at
// a call site also changes which translation is found.
KTString* soundFileText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Arrangement"); }

// Takes an English format with one %@, which receives the last path component. A null path, or one
// without a last component, shows an empty name instead of passing null to the formatter.
void alertSoundFileCannotBeOpened(const char* format, KTFilePath* path)
{
    KTString* name = path ? path->getLastPathComponent() : nullptr;
    KTRunAlertPanel(soundFileText("Open"), KTString::createWithFormat(soundFileText(format)->getCString(), name ? name : KTSTR("")), nullptr,
        nullptr, nullptr);
}

// Gives null when the running application is of another class. The callers test for that and then
// skip the steps that need the application.
QVHarmovaApplication* soundFileFamilyApplication() { return dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication()); }

// The client mode of a second-generation host that drives our tempo.
constexpr int kReWireClientMode = 3;

// With no time manager the answer is false, so a true result also tells the caller that the
// manager pointer is not null.
bool timeManagerIsReWireClient()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    return manager && manager->getClientMode() == kReWireClientMode;
}

bool isSongTimeStamp(KTAudioTimeStamp* stamp) { return stamp && stamp->isSongTimeValid(); }

// The readable sound-file types, taken once for the life of the program.
KTList* readableSoundFileTypes()
{
    // The language runs this initializer once, on the first call. The list is never released and
    // serves both the open panel's filter and the check in isReadableSoundFile, so the two agree
    // on what can be opened.
    static KTList* types = [] {
        KTList* copy = KTNewObject<KTList>();
        // If no types are reported, the list stays empty rather than null, and isReadableSoundFile
        // then rejects every path.
        if (KTList* readable = KTSoundFile::getReadableFileTypes())
            copy->addObjectsFromList(readable);
        return copy;
    }();
    return types;
}

// Compares file types by equality, not by pointer. A null path or a path without a file type never
// enters the loop and counts as unreadable.
bool isReadableSoundFile(KTFilePath* path)
{
    KTFileType* type = path ? path->getFileType() : nullptr;
    KTList* types = readableSoundFileTypes();
    for (int i = 0; type && i < types->getCount(); ++i)
        if (type->isEqualTo(types->getObjectAtIndex(i)))
            return true;
    return false;
}

} // namespace

// Switches on the region step of addContentsOfFileToArrangement. Were it false, no region panel
// would appear and the three region time stamps would stay null.
bool QVArrangementDocument::addContentsOfFileChecksForSoundFileRegions() { return true; }

void QVArrangementDocument::addMelodies()
{
    KTApplication* application = KTApplication::getApplication();
    if (!application)
        return;
    KTList* chosen = application->runOpenPanel(nullptr, readableSoundFileTypes(), false, false);
    if (!chosen || chosen->getCount() == 0)
        return;
    // Holds the list through the import, which can run modal panels, because it is walked again
    // afterwards for the recently opened paths.
    KTRef<KTList> paths = KTRef<KTList>::retain(chosen);
    addContentsOfFilesToArrangement(paths.get());
    for (int i = 0; i < paths->getCount(); ++i)
        if (KTFilePath* path = KTCast<KTFilePath>(paths->getObjectAtIndex(i)))
            application->addRecentlyOpenedPath(path);
}

// Adds the files one after another in name order. An exception from one file ends the batch: later
// files are not tried, while melodies added before it stay in the arrangement.
void QVArrangementDocument::addContentsOfFilesToArrangement(KTList* paths)
{
    if (!paths || !_arrangement)
        return;
    // willProcess and didProcess must stay paired, which is why the loop below catches its
    // exception and raises it again only after didProcess.
    KTApplication* application = KTApplication::getApplication();
    if (application)
        application->willProcess();
    // Every file of the batch is analysed against one time map.
    if (QVTimeTrack* timeTrack = _arrangement->getTimeTrack(); timeTrack && timeTrack->getDetectionState() == 0)
        timeTrack->setDetectionState(2);
    // Entries that are not file paths are dropped here, so the comparison below can use its
    // elements without a null test.
    std::vector<KTRef<KTFilePath>> sorted;
    for (int i = 0; i < paths->getCount(); ++i)
        if (KTFilePath* path = KTCast<KTFilePath>(paths->getObjectAtIndex(i)))
            sorted.push_back(KTRef<KTFilePath>::retain(path));
    // Order is by file name without regard to case, character by character: "b.wav", "A.wav"
    // becomes "A.wav", "b.wav", but "take10" comes before "take2". Files of equal name from
    // different folders keep their given order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const KTRef<KTFilePath>& a, const KTRef<KTFilePath>& b) {
        KTString* left = a->getLastPathComponent();
        KTString* right = b->getLastPathComponent();
        return strcasecmp(left ? left->getCString() : "", right ? right->getCString() : "") < 0;
    });
    KTException* failure = KTCatchException([&] {
        for (const KTRef<KTFilePath>& path : sorted)
            addContentsOfFileToArrangement(path.get());
    });
    if (application)
        application->didProcess();
    if (failure)
        failure->raise();
}

// Returns false when the file is rejected, the region panel is dismissed, long-term processing is
// refused, the user cancels or no melody results. Exceptions other than the user's cancel are
// raised to the caller after the application state has been restored.
bool QVArrangementDocument::addContentsOfFileToArrangement(KTFilePath* path)
{
    if (!_arrangement || !path)
        return false;
    if (!isReadableSoundFile(path)) {
        alertSoundFileCannotBeOpened("File %@ cannot be opened.", path);
        return false;
    }
    // From here on the unified path stands for the file in parameters, detection lookup and
    // melody. The path as given is the fallback when there is none.
    KTFilePath* unified = KTSoundFile::getUnifiedPath(path);
    if (!unified)
        unified = path;

    // These stay null unless the region panel runs, and are then handed on as null to the melody.
    KTRef<KTAudioTimeStamp> startTime, regionStart, regionEnd;
    if (addContentsOfFileChecksForSoundFileRegions()) {
        KTSoundFile* soundFile = KTSoundFile::createWithContentsOfFile(unified);
        KTDictionary* info = soundFile ? soundFile->getUserInfo() : nullptr;
        KTDictionary* chunks = info ? KTCast<KTDictionary>(info->getObjectForKey(KTSTR("chunks"))) : nullptr;
        // Files without a "chunks" dictionary skip the panel and go straight to the analysis.
        if (chunks) {
            KTPreferences* preferences = KTPreferences::getDefaultPreferences();
            // The autoenabled key marks that this has been done once. A user who later turns the
            // menu off does not get it switched on again by the next file with a region list.
            if (preferences && chunks->getObjectForKey(KTSTR("regionList"))
                && !preferences->getObjectForKey(KTSTR("QVShowsProToolsMenuWasAutoenabled"))) {
                preferences->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("QVShowsProToolsMenuWasAutoenabled"));
                preferences->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("QVShowsProToolsMenu"));
            }
            KTRef<KTSoundFileRegionPanel> panel = KTRef<KTSoundFileRegionPanel>::adopt(KTSoundFileRegionPanel::getSoundFileRegionPanel());
            panel->setCreatesCopyOfSelectedRegion(false);
            // A result of 1 abandons the file without an alert. Nothing has to be undone yet,
            // because long-term processing starts further down.
            if (panel->runModalForFile(soundFile) == 1)
                return false;
            startTime = KTRef<KTAudioTimeStamp>::retain(panel->getStartTime());
            regionStart = KTRef<KTAudioTimeStamp>::retain(panel->getRegionStartTime());
            regionEnd = KTRef<KTAudioTimeStamp>::retain(panel->getRegionEndTime());
            panel->releaseSoundFile();
        }
    }

    QVHarmovaApplication* application = soundFileFamilyApplication();
    // After this succeeds, both the failure path and the common path below must call
    // exitLongTermProcessing. A refusal returns before the progress panel opens.
    if (application && !application->tryToEnterLongTermProcessing())
        return false;
    KTProgressPanel* progress = KTProgressPanel::getProgressPanel();
    progress->setProgress(0);
    progress->setCancelEnabled(false);
    progress->setTitle(soundFileText("Open"));
    KTString* name = unified->getLastPathComponent();
    progress->setText(KTString::createWithFormat(soundFileText("Opening %s")->getCString(), name ? name->getCString() : ""));
    progress->open();

    KTRef<QVDetectSoundfileParameters> parameters = KTRef<QVDetectSoundfileParameters>::retain(
        QVDetectSoundfileParameters::createWithCustomParametersForFilePath(unified));
    bool hasDetectedNotes = false;
    QVSourceWavePool::si()->getDetectionStateForSoundFilePath(nullptr, unified, &hasDetectedNotes, nullptr);

    QVTimeTrack* timeTrack = _arrangement->getTimeTrack();
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    // The host's tempo is taken only while the time track's state is 0. Files from
    // addContentsOfFilesToArrangement come with the state already moved from 0 to 2. The client
    // test stands before getTempo because it also proves that the manager exists.
    if (timeTrack && timeTrack->getDetectionState() == 0 && preferences
        && preferences->getBoolValueForKey(KTSTR("QVOpeningFilesTakesTempoFromReWireHost")) && timeManagerIsReWireClient()
        && manager->getTempo() != 0 && !hasDetectedNotes) {
        timeTrack->setTempo(timeTrack->getFirstTimeDefinition(), manager->getTempo(), true);
        // Example: a start of 7210 s becomes 10 s, and with the region starting at 12 s in the
        // file the bar origin goes to 12 - 10 = 2 s. The region's end must be valid too, though it
        // does not enter the sum.
        if (isSongTimeStamp(startTime.get()) && isSongTimeStamp(regionStart.get()) && isSongTimeStamp(regionEnd.get())) {
            // A host's time line wraps every hour.
            double start = startTime->getSongTime();
            while (start > 3600)
                start -= 3600;
            timeTrack->setBarOriginTo(regionStart->getSongTime() - start);
        }
    }
    // The state is read anew, since setTempo above may have run. At 0 the parameters get no time
    // track.
    if (timeTrack && timeTrack->getDetectionState() != 0 && parameters)
        parameters->setTimeTrack(timeTrack);

    // Remembered so that both ways out of the analysis can put it back.
    QVArrangement* current = application ? application->getCurrentArrangement() : nullptr;
    if (application)
        application->setCurrentArrangement(nullptr);
    QVMelody* melody = nullptr;
    bool cancelled = false;
    // The melody is captured by reference, so a half-built one can still be released after an
    // exception. An init that returns false leaves it null, which leads to the alert further down.
    KTException* failure = KTCatchException([&] {
        melody = KTNewObject<QVMelody>();
        if (!melody->initFromSoundAtPath(nullptr, unified, parameters.get(), startTime.get(), regionStart.get(), regionEnd.get()))
            KTReleaseAndClear(melody);
    });
    if (failure) {
        KTReleaseAndClear(melody);
        if (failure->getName() && failure->getName()->isEqualToCString("QVUserCancelException")) {
            cancelled = true;
        } else {
            // Undoes the set-up in reverse order before raising: current arrangement, progress
            // panel, long-term processing. The common path below does the same for success, cancel
            // and a failed init.
            if (application)
                application->setCurrentArrangement(current);
            progress->close();
            if (application)
                application->exitLongTermProcessing();
            failure->raise();
        }
    }
    if (application)
        application->setCurrentArrangement(current);
    progress->closeDelayed(1.0);
    if (application)
        application->exitLongTermProcessing();

    // A cancel was the user's own choice, so it ends without the alert that a missing melody gets.
    if (cancelled)
        return false;
    if (!melody) {
        alertSoundFileCannotBeOpened("Sound file %@ cannot be opened.", unified);
        return false;
    }
    // Used tracks are counted, not all tracks, which matches the test that enables
    // QVAddMelodyAction.
    if (_arrangement->getNumberOfUsedTracks() < QVArrangement::getMaximumNumberOfMelodyTracks())
        addMelodyToArrangement(melody);
    // Gives up the reference from KTNewObject, whether or not the melody was added.
    melody->release();
    if (timeManagerIsReWireClient())
        askUserToTakeArangementTempoFromReWireHost();
    return true;
}
