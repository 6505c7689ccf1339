// QVArrangementDocument: reading and writing the arrangement document file,
// the analysis files and recorded takes saved with it, and the host-tempo
// question asked after a load.
#include "Common/UserInterface/Documents/QVArrangementDocument.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"

#include <cmath>

namespace {

// "1512" as the four bytes of a big-endian integer.
constexpr int32_t kVersionNumber = 825569586;

KTString* arrangementText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Arrangement"); }

// Localizes the title and button names itself but shows the text as given, so callers localize and
// format that first. The result is the panel's answer; callers compare it with 0, the default
// button, and take everything else as a refusal.
int alert(const char* title, KTString* text, const char* defaultButton = nullptr, const char* cancelButton = nullptr,
    int harmlessAnswer = KTAlertNoHarmlessAnswer)
{
    return KTRunAlertPanel(title ? arrangementText(title) : nullptr, text, defaultButton ? arrangementText(defaultButton) : nullptr,
        cancelButton ? arrangementText(cancelButton) : nullptr, nullptr, harmlessAnswer);
}

// False for an absent key, and without a preferences store.
bool preferenceIsTrue(const char* key)
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    return preferences && preferences->getBoolValueForKey(KTString::createStaticWithConstCString(key));
}

// Never null, so the result can go straight into a %s format: a missing path or name gives "". The
// characters belong to the path's string and are meant for immediate use, not for keeping.
const char* lastComponentOf(KTFilePath* path)
{
    KTString* name = path ? path->getLastPathComponent() : nullptr;
    return name ? name->getCString() : "";
}

// Folds a tempo factor into [0.5, 2]; only called with a finite positive one.
double foldedFactor(double factor)
{
    // Halving or doubling moves the tempo by octaves until the change is moderate: 2.4 becomes 1.2
    // and 0.4 becomes 0.8, while 2 and 0.5 themselves stay. Zero, a negative factor or infinity
    // would never leave one of these loops.
    while (factor > 2)
        factor /= 2;
    while (factor < 0.5)
        factor *= 2;
    return factor;
}

// The decoded root, or nil when the decoder raised: a user cancel sets
// cancelled, anything else is logged.
template <class Decode>
KTObject* decodeCatching(Decode&& decode, bool& cancelled)
{
    // Stays null when the decoder raises, since the assignment in the lambda is then never
    // reached. A decoder that returns null without raising also gives null, but leaves cancelled
    // alone and logs nothing.
    KTObject* root = nullptr;
    KTException* exception = KTCatchException([&] { root = decode(); });
    if (!exception)
        return root;
    if (exception->getName() && exception->getName()->isEqualTo(KTSTR("QVUserCancelException")))
        cancelled = true;
    else
        KTLog("Cannot open file: %s", exception->getReason() ? exception->getReason()->getCString() : "");
    return nullptr;
}

} // namespace

int32_t QVArrangementDocument::getVersionNumber() { return kVersionNumber; }

// Built and registered once, on the first call; every later call returns the same object. The
// reference from KTNewObject is kept for the life of the process, so callers must not release the
// result.
KTFileType* QVArrangementDocument::getArrangementFileType()
{
    static KTFileType* type = [] {
        KTFileType* made = KTNewObject<KTFileType>();
        made->setIdentifier(KTSTR("com.harmova.arrangement"));
        made->setTitle(arrangementText("Harmova Arrangement"));
        made->addExtension(KTSTR("hva"));
        made->addHFSType(KTSTR("HVAR"));
        KTFileType::registerFileType(made);
        return made;
    }();
    return type;
}

KTFilePath* QVArrangementDocument::getAudioDirectoryForArrangmentFilePath(KTFilePath* path)
{
    KTFilePath* directory = path ? path->getDirectory() : nullptr;
    if (!directory)
        return nullptr;
    // The last path component is used whole, extension included: "Song.hva" gets the folder
    // "Song.hva Audio" beside it. Saving under another name therefore leads to another folder.
    return directory->getSubpath(KTString::createWithFormat("%s Audio", lastComponentOf(path)));
}

KTFileType* QVArrangementDocument::getDefaultFileType() { return getArrangementFileType(); }

KTList* QVArrangementDocument::getWritableFileTypes() { return KTList::createWithObjects(getArrangementFileType(), nullptr); }

void QVArrangementDocument::recordToFile(KTFilePath*) { KTLog("QVArrangementDocument::recordToFile() is obsolete."); }

//==============================================================================
// Writing

bool QVArrangementDocument::writeToFile(KTFilePath* path)
{
    // Nothing has been started yet, so this exit needs no cleanup. From willProcess() on, each way
    // out has to pass didProcess() exactly once.
    if (!path || !_arrangement)
        return false;
    KTApplication* application = KTApplication::getApplication();
    if (application)
        application->willProcess();
    KTList* waves = _arrangement->getAllSourceWaves();
    // Both steps come before the archive is made, because the arrangement must be encoded after
    // its recorded takes have left the temporary pool. The || stops at the first refusal: when an
    // analysis file cannot be saved, no sound file is copied.
    if (!saveSourceWavesIfNeeded(waves) || !moveSoundFilesIfNeeded(waves, path)) {
        if (application)
            application->didProcess();
        return false;
    }
    KTArchiver* archiver = KTNewObject<KTArchiver>();
    archiver->setSecureSaveEnabled(true);
    // The arrangement encodes this path first: sound files beside the
    // document are found again after it moved.
    QVArrangement::setCurrentArrangementPosixPath(path->getPosixPath());
    // The two keys are the chunk names that decodeArrangementFile() asks for. Changing either one
    // here makes new files unreadable there, and files already written need the old names.
    KTDictionary* chunks = KTNewObject<KTDictionary>();
    chunks->setObjectForKey(KTNumber::createWithIntValue(getVersionNumber()), KTSTR("VRSN"));
    chunks->setObjectForKey(_arrangement, KTSTR("DATA"));
    bool written = false;
    // An exception is caught here and not passed on, so that the releases, didProcess() and the
    // reset of the static path below run for a failed write as well.
    KTException* failure = KTCatchException([&] { written = archiver->writeTaggedObjectsToFile(chunks, path); });
    chunks->release();
    if (application)
        application->didProcess();
    archiver->release();
    // The path is static, shared by all arrangements. Left set, it would still name this document
    // while another one is encoded or decoded.
    QVArrangement::setCurrentArrangementPosixPath(nullptr);
    if (failure) {
        KTLog("Cannot write file: %s", failure->getReason() ? failure->getReason()->getCString() : "");
        return false;
    }
    // The type is set only on a file that was written, and its outcome does not change the result
    // of the save.
    if (written)
        path->setHFSType(KTSTR("HVAR"));
    return written;
}

bool QVArrangementDocument::saveSourceWavesIfNeeded(KTList* sourceWaves)
{
    const bool update = preferenceIsTrue("QVUpdateQVDsToLatestFormat");
    QVSourceWavePool* pool = QVSourceWavePool::si();
    for (int i = 0; sourceWaves && i < sourceWaves->getCount(); ++i) {
        QVSourceWave* wave = KTCast<QVSourceWave>(sourceWaves->getObjectAtIndex(i));
        if (!wave)
            continue;
        // Two reasons to offer a wave: it has unsaved edits, or the preference asks for the latest
        // format, the file is older and the pool may write it. The permission is asked for the
        // format update alone; a wave with edits is offered without it.
        const bool qualifies = wave->needsToBeSaved() || (update && !wave->fileFormatIsUpToDate() && pool->isAllowedToWriteSourceWave(wave));
        if (!qualifies)
            continue;
        KTString* message = KTString::createWithFormat(arrangementText("Save melody definition of %s?")->getCString(), lastComponentOf(wave->getSoundFilePath()));
        // Either answer acts (one writes, the other leaves the edits unwritten):
        // Escape answers neither.
        if (alert("Save", message, "Save", "Skip", KTAlertNoHarmlessAnswer) != 0)
            continue;
        // The first failure ends the loop, so later waves are not offered, and writeToFile() gives
        // up. Analyses already written in this pass stay written.
        if (!pool->writeSourceWaveToFile(wave)) {
            alert("Save", arrangementText("Saving melody definition failed."));
            return false;
        }
    }
    return true;
}

bool QVArrangementDocument::moveSoundFilesIfNeeded(KTList* sourceWaves, KTFilePath* targetArrangmentFilePath)
{
    // The takes are collected before the disk is touched: an arrangement without recordings
    // returns below and never gets an empty audio folder.
    KTRef<KTList> recorded = KTRef<KTList>::adopt(KTNewObject<KTList>());
    for (int i = 0; sourceWaves && i < sourceWaves->getCount(); ++i) {
        QVSourceWave* wave = KTCast<QVSourceWave>(sourceWaves->getObjectAtIndex(i));
        if (wave && wave->isRecordedInTemporarySoundFilePool())
            recorded->addObject(wave);
    }
    if (recorded->getCount() == 0)
        return true;
    KTFilePath* folder = getAudioDirectoryForArrangmentFilePath(targetArrangmentFilePath);
    if (!folder)
        return false;
    // A folder left by an earlier save is used again. Only when there is none does the code ask
    // whether a file or link occupies the name, which it reports and leaves in place, or tries to
    // create the folder.
    if (!folder->isDirectory()) {
        if (folder->isFile() || folder->isLink()) {
            KTFilePath* directory = targetArrangmentFilePath->getDirectory();
            alert("Save", KTString::createWithFormat(arrangementText("The directory %@ does already contain a file called '%@'. Please remove that file and try again.")->getCString(),
                directory ? directory->getPosixPath() : KTSTR(""), folder->getLastPathComponent()));
            return false;
        }
        if (!folder->createDirectory()) {
            alert("Save", KTString::createWithFormat(arrangementText("The directory '%@' could not be created.")->getCString(), folder->getLastPathComponent()));
            return false;
        }
    }
    // Every take is tried, so that the alerts name each one that failed; a
    // failed one fails the save: the file would point into the temporary
    // pool, whose cleaning would lose the recording.
    bool copied = true;
    for (int i = 0; i < recorded->getCount(); ++i) {
        QVSourceWave* wave = static_cast<QVSourceWave*>(recorded->getObjectAtIndex(i));
        if (wave->copySoundFileToDirectory(folder))
            continue;
        alert("Save", KTString::createWithFormat(arrangementText("The audio file '%@' could not be copied to the '%@' directoy.")->getCString(),
            wave->getSoundFilePath() ? wave->getSoundFilePath()->getLastPathComponent() : KTSTR(""), folder->getLastPathComponent()));
        copied = false;
    }
    return copied;
}

//==============================================================================
// Reading

QVArrangement* QVArrangementDocument::decodeArrangementFile(KTUnarchiver* unarchiver, KTFilePath* path, bool& cancelled)
{
    KTObject* root = nullptr;
    // Tells the two formats apart: a tagged file has its version checked and its "DATA" chunk
    // decoded, the other kind is decoded from its root and carries no version to check.
    if (unarchiver->isContentsOfFileTagged(path)) {
        KTNumber* version = unarchiver->getTaggedVersionFromContentsOfFile(KTSTR("VRSN"), path);
        // The version's four digits compare as one big-endian number, so "1513" (825569587) counts
        // as newer than "1512" (825569586) and asks first. Older and equal versions, and a file
        // without a version chunk, go on without a question.
        if (version && version->getIntValue() > getVersionNumber()
            && alert("Open", arrangementText("This Arrangement was probably written with a newer version of Harmova."), "Try to Open", "Cancel", KTAlertAlternateAnswer) != 0) {
            // Marks the refusal as the user's own, so that loadContentsOfFile() shows no "Open
            // Failed" alert for it.
            cancelled = true;
            return nullptr;
        }
        root = decodeCatching([&] { return unarchiver->getTaggedObjectFromContentsOfFile(KTSTR("DATA"), path); }, cancelled);
    } else {
        // An old file is one bare archive. Its decoding errors are caught too,
        // so that the panel closes and the audio device restarts.
        root = decodeCatching([&]() -> KTObject* {
            // The preference chooses between decoding from the path and reading the whole file
            // into memory first. An unreadable file gives null data on the second way; that raises
            // nothing and is later reported as an ordinary failure.
            if (!preferenceIsTrue("QVFastArchiveAccessEnabled"))
                return unarchiver->getRootObjectWithContentsOfFile(path);
            KTData* data = KTData::createWithContentsOfFile(path);
            return data ? unarchiver->getRootObjectForData(data) : nullptr;
        }, cancelled);
    }
    // A root of another class becomes null here, so a readable archive that holds something else
    // fails like a damaged one.
    return KTCast<QVArrangement>(root);
}

bool QVArrangementDocument::loadContentsOfFile(KTFilePath* path)
{
    if (!path)
        return false;
    KTFileType* type = path->getFileType();
    // Any file that is not of the arrangement type, or has no known type, is handed on as a sound
    // file and added to the present arrangement instead of replacing it.
    if (!type || !type->isEqualTo(getArrangementFileType()))
        return addContentsOfFileToArrangement(path);
    QVHarmovaApplication* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication());
    // Asked before any shared state is set or a panel opened, so a refusal needs no undoing.
    // Without a family application the load goes on, and the matching exit below is skipped too.
    if (application && !application->tryToEnterLongTermProcessing())
        return false;

    QVSourceWave::setCurrentMainFilePath(path);
    KTUnarchiver* unarchiver = KTNewObject<KTUnarchiver>();
    // Must be set before decoding, as writeToFile() does before encoding. Both outcomes clear it
    // again: the failure branch below and installArrangement().
    QVArrangement::setCurrentArrangementPosixPath(path->getPosixPath());
    unarchiver->setAllowedClassnames(QVArrangement::getArchiveClassnames());
    // Archives that name the class KTFreeverb are decoded with KTSimpleReverb in its place.
    unarchiver->registerReplacementClassname(KTSTR("KTFreeverb"), KTSTR("KTSimpleReverb"));
    unarchiver->setPostsProgressNotifications(true);
    KTProgressPanel* panel = KTProgressPanel::getProgressPanel();
    panel->setProgress(0);
    panel->setCancelEnabled(false);
    panel->setTitle(arrangementText("Open"));
    panel->setText(arrangementText("Opening arrangement"));
    panel->open();

    bool cancelled = false;
    QVArrangement* arrangement = decodeArrangementFile(unarchiver, path, cancelled);
    // Every end of a load, cancelled or failed too, closes the panel and
    // restarts the audio device.
    panel->close();
    if (application)
        application->exitLongTermProcessing();

    bool loaded = false;
    if (!arrangement) {
        QVArrangement::setCurrentArrangementPosixPath(nullptr);
        KTDictionary* info = unarchiver->getUserInfo();
        // A cancel can show in two places: the flag set while decoding, or a key left in the
        // unarchiver's user info. Either one keeps the alert away; otherwise the unarchiver's own
        // reason is shown, with a general text when that is empty.
        if (!cancelled && !(info && info->getObjectForKey(KTSTR("QVUserCanceledKey")))) {
            KTString* reason = unarchiver->getReasonString();
            alert("Open Failed", reason && reason->getLength() > 0 ? reason : arrangementText("Cannot open arrangement."));
        }
    } else {
        // The unarchiver is released only after this call, since installArrangement() still reads
        // the list of missing files from its user info. Up to here the document's own arrangement
        // has not been touched.
        installArrangement(arrangement, unarchiver, path);
        loaded = true;
    }
    unarchiver->release();
    return loaded;
}

void QVArrangementDocument::installArrangement(QVArrangement* arrangement, KTUnarchiver* unarchiver, KTFilePath* path)
{
    // The old arrangement is let go with autorelease, not release, so it outlives this call for
    // code further up the stack that may still hold it.
    if (_arrangement) {
        _arrangement->disposeTracks();
        _arrangement->unregisterObserverForChangeNotifications(this);
        _arrangement->autorelease();
        _arrangement = nullptr;
    }
    _arrangement = arrangement;
    // The document takes its own reference, which releaseObjects() or the next load gives back.
    _arrangement->retain();
    // Surplus tracks go from the end, so the first ones keep their places: with a limit of 8, a
    // file of 10 loses its last two. The second condition keeps at least one track whatever the
    // limit is. The undo manager is created only afterwards, so its stack starts without these
    // removals.
    while (_arrangement->getTracks()->getCount() > QVArrangement::getMaximumNumberOfMelodyTracks()
        && _arrangement->getTracks()->getCount() > 1)
        _arrangement->removeTrack(_arrangement->getTrackAtIndex(_arrangement->getTracks()->getCount() - 1));
    // Before the play chains are filled below, so that segments without a source wave do not get
    // into them.
    _arrangement->dropSegmentsMissingSourceWaves();
    _arrangement->createUndoManager();
    _arrangement->registerObserverForChangeNotifications(this);
    setUndoManager(_arrangement->getUndoManager());
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    addAllWaveSegmentsOfArrangement();

    // A file inside a single-file archive cannot be written back there:
    // the next save asks for a place.
    setFilePath(path->isKindOfClassWithName(KTSTR("KTFileArchiveFilePath")) ? nullptr : path);
    // The title is derived from the path, so this has to follow setFilePath().
    takeWindowTitleFromFilePath();
    QVArrangement::setCurrentArrangementPosixPath(nullptr);
    if (TZToneScale* scale = _arrangement->getToneScale())
        TZToneScaleController::si()->addToneScaleIfNeeded(scale);

    // The unarchiver's user info lists sound files whose analysis was not found. A single one is
    // named in the alert, several share a general text. An entry may be a string or a file path;
    // one of another class leaves the name empty.
    KTDictionary* info = unarchiver->getUserInfo();
    KTList* missing = info ? KTCast<KTList>(info->getObjectForKey(KTSTR("MissingSourceWaves"))) : nullptr;
    if (missing && missing->getCount() > 0) {
        KTString* message;
        if (missing->getCount() == 1) {
            KTObject* entry = missing->getObjectAtIndex(0);
            KTString* name = nullptr;
            if (KTString* text = KTCast<KTString>(entry))
                name = text->getLastPathComponent();
            else if (KTFilePath* file = KTCast<KTFilePath>(entry))
                name = file->getLastPathComponent();
            message = KTString::createWithFormat(arrangementText("The QVD file of %s was not found. The sound file was redetected automatically. Please check if everything still sounds as expected!")->getCString(),
                name ? name->getCString() : "");
        } else {
            message = arrangementText("The QVD files of some sound files were not found. The sound files were redetected automatically. Please check if everything still sounds as expected!");
        }
        alert("Missing QVD Files", message);
    }
    // A changed analysis file is only logged, once for each segment concerned; the load still
    // counts as successful.
    KTList* segments = _arrangement->getAllWaveSegments();
    for (int i = 0; segments && i < segments->getCount(); ++i) {
        QVWaveSegment* segment = KTCast<QVWaveSegment>(segments->getObjectAtIndex(i));
        if (segment && segment->sourceWaveMayHaveChangedSinceLastSaveTime())
            KTLog("Harmova Arrangement: The referred QVD File may have changed!");
    }
    // Comes last, because a "Stretch" answer changes the time track and the melodies of the
    // arrangement just installed.
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    if (manager && manager->getClientMode() == 3)
        askUserToTakeArangementTempoFromReWireHost();
}

void QVArrangementDocument::addAllWaveSegmentsOfArrangement()
{
    KTList* tracks = _arrangement ? _arrangement->getTracks() : nullptr;
    // Without an arrangement or a track list the index starts at -1 and the loop does not run.
    for (int i = tracks ? tracks->getCount() - 1 : -1; i >= 0; --i)
        static_cast<QVTrack*>(tracks->getObjectAtIndex(i))->addAllWaveSegmentsOfMelody();
}

//==============================================================================
// The host's tempo

void QVArrangementDocument::askUserToTakeArangementTempoFromReWireHost()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    QVTimeTrack* timeTrack = _arrangement ? _arrangement->getTimeTrack() : nullptr;
    const double hostTempo = manager ? manager->getTempo() : 0;
    // Written as !(hostTempo > 0) so that NaN is turned away together with zero and negative
    // values; infinity needs the second test. The tempo is divided and folded further down, where
    // such values would do harm.
    if (!timeTrack || !(hostTempo > 0) || !std::isfinite(hostTempo))
        return;
    QVBarTimeDefinition* first = timeTrack->getFirstTimeDefinition();
    KTList* sections = timeTrack->getBarPositions();
    const int count = sections ? sections->getCount() : 0;
    if (!first || count == 0)
        return;
    // No question when one section covers the whole piece and lies less than 1 bpm from the host:
    // 120.4 against 120 passes silently, 119 against 120 asks. With several sections the question
    // comes even if the first one matches.
    if (first == timeTrack->getLastTimeDefinition() && std::fabs(first->getTempo() - hostTempo) < 1)
        return;
    // Cut to whole numbers for the message only, so 119.9 reads as 119; the stretch itself uses
    // the exact host tempo.
    const int host = int(hostTempo);
    KTString* message;
    if (count == 1) {
        const int tempo = int(first->getTempo());
        message = KTString::createWithFormat(arrangementText("The opened file has a tempo of %i bpm but the ReWire host is running at %i bpm. Would you like to stretch the opened file to %i bpm, or would you like to keep %i bpm and sync in realtime?")->getCString(),
            tempo, host, host, tempo);
    } else {
        // Starts from the first section, which is why the loop begins at index 1.
        float lowest = float(first->getTempo());
        float highest = lowest;
        for (int i = 1; i < count; ++i) {
            const float tempo = float(static_cast<QVBarTimeDefinition*>(sections->getObjectAtIndex(i))->getTempo());
            lowest = std::min(lowest, tempo);
            highest = std::max(highest, tempo);
        }
        // Compares what the user would read: 119.2 and 119.8 both show as 119 and give "varies
        // around", while 119.8 and 120.1 give "from 119 to 120".
        if (int(lowest) == int(highest))
            message = KTString::createWithFormat(arrangementText("The tempo of the opened file varies around %i bpm but the ReWire host is running at %i bpm. Would you like to stretch the opened file to an equal tempo of %i bpm, or would you like to keep the varying tempo and sync in realtime?")->getCString(),
                int(lowest), host, host);
        else
            message = KTString::createWithFormat(arrangementText("The tempo of the opened file varies from %i to %i bpm but the ReWire host is running at %i bpm. Would you like to stretch the opened file to an equal tempo of %i bpm, or would you like to keep the varying tempo and sync in realtime?")->getCString(),
                int(lowest), int(highest), host, host);
    }
    // "Keep" leaves the arrangement exactly as it was loaded.
    if (KTRunAlertPanel(nullptr, message, arrangementText("Stretch"), arrangementText("Keep"), nullptr, KTAlertAlternateAnswer) != 0)
        return;
    // The factor below comes from the first section's tempo alone, so a varying tempo has to be
    // made equal before it is computed.
    if (count > 1)
        timeTrack->setEqualTempo();
    // A damaged file's tempo of 0 (or worse) would fold for ever.
    auto stretch = [&] {
        // Looked up anew on each call, because setEqualTempo() and the previous stretch may have
        // changed it.
        const double tempo = timeTrack->getFirstTimeDefinition()->getTempo();
        if (!(tempo > 0) || !std::isfinite(tempo))
            return false;
        // With the host at 120, a file at 100 gives 1.2. A file at 50 gives 2.4, folded to 1.2, so
        // the change aims at 60, half the host's tempo, and not at 120.
        timeTrack->changeTempoByFactor(foldedFactor(hostTempo / tempo), 0, 0);
        return true;
    };
    // Without a usable tempo the method ends before any note is adapted.
    if (!stretch())
        return;
    KTList* tracks = _arrangement->getTracks();
    // The notes follow once the time track has its new tempo; tracks without a melody are passed
    // over.
    for (int i = 0; i < tracks->getCount(); ++i)
        if (QVMelody* melody = static_cast<QVTrack*>(tracks->getObjectAtIndex(i))->getMelody())
            melody->adaptAllNotesToScorePosition(true);
    // The factor is computed afresh from the tempo that now holds: it is 1 if the first pass
    // reached the host's tempo, and differs where folding stopped short of it. The result needs no
    // check, as only the score positions remain to be found.
    stretch();
    // A separate loop after the last tempo change, so that the score positions of all melodies are
    // found on the final time map.
    for (int i = 0; i < tracks->getCount(); ++i)
        if (QVMelody* melody = static_cast<QVTrack*>(tracks->getObjectAtIndex(i))->getMelody())
            melody->findCurrentScoreNotePositionsForBarDefRange(nullptr, 1536);
}
