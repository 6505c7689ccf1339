// Unattended work driven by action scripts: check that a batch of sound
// files exists and is analysed, analyse them, let the user check each
// analysis in turn, and render each file with new pitch, formant and tempo.
// A script is outside input: every parameter is checked for its type and
// value before anything is done, paths must be absolute, and a bad one raises
// "ScriptingException" naming the key. Files are reached only through the
// file layer; no text of a script ever reaches a shell.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Application/QVScriptParameters.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVEditorController.h"
#include "Common/UserInterface/ImportExport/QVExportPanel.h"
#include "Common/UserInterface/ImportExport/QVProcessSoundfileParams.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTActionQueue.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <cmath>
#include <string>

//==============================================================================
// The script's sound files and their state

KTList* QVHarmovaApplication::getBatchDefinitionEditingFilePaths() const { return static_cast<KTList*>(_batchDefinitionPaths.get()); }

// Collects the paths from all actions of the current queue, not just the one being handled, so a
// check placed early in a script covers files that later actions name. Actions without a text
// under the key are passed over, and a path named twice appears twice. Without a queue the result
// is an empty list, not null.
KTList* QVHarmovaApplication::getSoundFilePosixPathsFromActionQueue()
{
    // The null ends the argument list, so this makes an empty list.
    KTList* paths = KTList::createWithObjects(nullptr);
    KTActionQueue* queue = KTActionQueue::getCurrentActionQueue();
    KTList* actions = queue ? queue->getActions() : nullptr;
    for (int i = 0; actions && i < actions->getCount(); ++i) {
        KTDictionary* info = static_cast<KTAction*>(actions->getObjectAtIndex(i))->getUserInfo();
        if (auto* path = KTCast<KTString>(info ? info->getObjectForKey(KTSTR("sourceSoundfile")) : nullptr))
            paths->addObject(path);
    }
    return paths;
}

// Puts each path into at most one list, testing in the order invalid, undetected, unchecked. A
// file that is analysed and checked appears in none of them. A caller passes null for a kind it
// does not care about, and such files are then silently skipped.
void QVHarmovaApplication::checkSoundfilesState(KTObject*, KTList* posixPaths, KTList* invalid, KTList* undetected, KTList* unchecked)
{
    QVSourceWavePool* pool = QVSourceWavePool::si();
    for (int i = 0; posixPaths && i < posixPaths->getCount(); ++i) {
        auto* text = KTCast<KTString>(posixPaths->getObjectAtIndex(i));
        KTFilePath* path = text && QVScriptParameters::isAcceptablePosixPath(text) ? KTFilePath::createWithPosixPath(text) : nullptr;
        bool detected = false, needsChecking = false;
        // The tests run from left to right, so the pool is asked only about an acceptable path
        // that leads to a file. Any answer other than 0 makes the file invalid, whatever the two
        // flags hold.
        if (!path || !path->isFile() || pool->getDetectionStateForSoundFilePath(nullptr, path, &detected, &needsChecking) != 0) {
            // An entry that is not text still adds an element, so the count tells the caller that
            // something was wrong.
            if (invalid)
                invalid->addObject(text ? text : KTSTR(""));
        } else if (!detected) {
            if (undetected)
                undetected->addObject(text);
        } else if (needsChecking && unchecked) {
            unchecked->addObject(text);
        }
    }
}

namespace {

// The format must hold exactly one %s, which receives the path as a C string. Without a current
// queue nothing is logged.
void logPaths(KTList* paths, const char* format)
{
    KTActionQueue* queue = KTActionQueue::getCurrentActionQueue();
    for (int i = 0; queue && i < paths->getCount(); ++i)
        queue->log(format, static_cast<KTString*>(paths->getObjectAtIndex(i))->getCString());
}

// A missing parameter means yes, so a script has to turn the panel off explicitly. This governs
// the questions asked when all is well, while the alerts of reportScriptFileProblem appear
// regardless.
bool wantsPanel(KTAction* action)
{
    KTNumber* show = QVScriptParameters::getNumber(action->getUserInfo(), "shouldShowPanel");
    return !show || show->getBoolValue();
}

} // namespace

// Logs the failures of one kind and alerts them; answers true when the
// application is to end (the caller terminates).
static bool reportScriptFileProblem(QVHarmovaApplication* application, const char* title, KTList* paths, const char* logFormat,
    const char* message)
{
    // An empty list answers false without any alert, which lets callers chain several kinds with
    // || and stop at the first that has failures.
    if (paths->getCount() == 0)
        return false;
    logPaths(paths, logFormat);
    application->runAlertPanel(QVScriptParameters::getLocalizedText(title), QVScriptParameters::getLocalizedText(message), QVScriptParameters::getLocalizedText("Quit"), nullptr, nullptr);
    return true;
}

// Tests only whether the files can be opened. The lists for undetected and unchecked files are
// passed as null, so a file that still needs its analysis passes here and is stopped by
// checkIfAllSoundfilesAreReadyToProcess.
void QVHarmovaApplication::checkIfAllSoundfilePathsAreValid(KTAction* action)
{
    const bool panel = wantsPanel(action);
    KTList* invalid = KTList::createWithObjects(nullptr);
    checkSoundfilesState(nullptr, getSoundFilePosixPathsFromActionQueue(), invalid, nullptr, nullptr);
    if (reportScriptFileProblem(this, "Checking Soundfiles", invalid, "Sound File %s cannot be opened!",
            "There are invalid Soundfiles. See Logfile for Details!")) {
        terminate();
        // Returning here keeps the question below from being asked after termination was
        // requested.
        return;
    }
    // Answer 0 is the first button, OK, and lets the script go on. Any other answer ends the
    // application. With the panel turned off the script goes on without asking.
    if (panel
        && runAlertPanel(QVScriptParameters::getLocalizedText("Checking Soundfiles"), QVScriptParameters::getLocalizedText("All Soundfiles Paths are valid. Go on?"), QVScriptParameters::getLocalizedText("OK"),
               QVScriptParameters::getLocalizedText("Quit"), nullptr, KTAlertNoHarmlessAnswer)
            != 0)
        terminate();
}

// Stricter than checkIfAllSoundfilePathsAreValid: each file must also be analysed and its analysis
// checked by the user.
void QVHarmovaApplication::checkIfAllSoundfilesAreReadyToProcess(KTAction* action)
{
    const bool panel = wantsPanel(action);
    KTList* invalid = KTList::createWithObjects(nullptr);
    KTList* undetected = KTList::createWithObjects(nullptr);
    KTList* unchecked = KTList::createWithObjects(nullptr);
    checkSoundfilesState(nullptr, getSoundFilePosixPathsFromActionQueue(), invalid, undetected, unchecked);
    // The chain stops at the first kind that has failures. With one invalid and three undetected
    // files, only the invalid one is logged and alerted, and the other three come up on a later
    // run once it is put right.
    if (reportScriptFileProblem(this, "Checking Soundfiles", invalid, "Sound File %s cannot be opened!",
            "There are invalid Soundfiles. See Logfile for Details!")
        || reportScriptFileProblem(this, "Checking Soundfiles", undetected, "Sound File %s has to be detected first!",
            "There are undetected Soundfiles. See Logfile for Details!")
        || reportScriptFileProblem(this, "Checking Soundfiles", unchecked, "Melody Definition %s has to be checked first!",
            "There are unchecked Melody Definitions. See Logfile for Details!")) {
        terminate();
        return;
    }
    if (panel
        && runAlertPanel(QVScriptParameters::getLocalizedText("Checking Soundfiles"), QVScriptParameters::getLocalizedText("All Soundfiles are valid for Processing. Go on?"), QVScriptParameters::getLocalizedText("OK"),
               QVScriptParameters::getLocalizedText("Quit"), nullptr, KTAlertNoHarmlessAnswer)
            != 0)
        terminate();
}

//==============================================================================
// Checking the analyses one after another

void QVHarmovaApplication::setBatchDefinitionEditingFilePaths(KTList* posixPaths)
{
    // The old list is dropped first, so leaving early because of bad files does not keep an
    // earlier batch alive.
    _batchDefinitionPaths = KTRef<KTObject>();
    KTList* invalid = KTList::createWithObjects(nullptr);
    KTList* undetected = KTList::createWithObjects(nullptr);
    KTList* unchecked = KTList::createWithObjects(nullptr);
    checkSoundfilesState(nullptr, posixPaths, invalid, undetected, unchecked);
    // Invalid and undetected files end the run, but unchecked ones do not: they are the very work
    // this batch is for.
    if (reportScriptFileProblem(this, "Run Definition Editor", invalid, "Sound File %s cannot be opened!",
            "There are invalid Soundfiles. See Logfile for Details!")
        || reportScriptFileProblem(this, "Run Definition Editor", undetected, "Sound File %s has to be detected first!",
            "There are undetected Soundfiles. See Logfile for Details!")) {
        terminate();
        return;
    }
    // The reference stays null when there is nothing to check, and the other batch methods take
    // null to mean that no batch is running. Files already checked are left out: of five files
    // with two unchecked, the batch holds two.
    if (unchecked->getCount() > 0)
        _batchDefinitionPaths = KTRef<KTObject>::retain(unchecked);
}

// Starts a batch that then advances from one editor's closing to the next. This method opens the
// first editor and enters the queue's modal run, and defineEditorDidClose opens the following ones
// and finally stops that run.
void QVHarmovaApplication::startBatchDefinitionEditing(KTAction* action)
{
    const bool panel = wantsPanel(action);
    setBatchDefinitionEditingFilePaths(getSoundFilePosixPathsFromActionQueue());
    // openNextDefineEditor increments before it reads, so starting at -1 makes it open index 0
    // first.
    _batchDefinitionIndex = -1;
    if (!getBatchDefinitionEditingFilePaths()) {
        runAlertPanel(QVScriptParameters::getLocalizedText("Edit Melody Definitions"), QVScriptParameters::getLocalizedText("No Soundfiles to be checked!"), nullptr, nullptr, nullptr);
        return;
    }
    if (panel
        && runAlertPanel(QVScriptParameters::getLocalizedText("Edit Melody Definitions"), QVScriptParameters::getLocalizedText("Start Checking Melody Definitions?"), QVScriptParameters::getLocalizedText("OK"),
               QVScriptParameters::getLocalizedText("Do it later..."), nullptr, KTAlertAlternateAnswer)
            != 0) {
        // Dropping the list matters: otherwise an editor the user closes later would be taken for
        // part of this batch.
        _batchDefinitionPaths = KTRef<KTObject>();
        return;
    }
    // The first editor has to be open before the modal run begins, because it is the closing of an
    // editor that ends the run.
    openNextDefineEditor();
    if (KTActionQueue* queue = KTActionQueue::getCurrentActionQueue())
        queue->runModal();
}

// Moves the index on before using it, so each call stands for one step of the batch. Past the end,
// or without a list, it opens nothing.
void QVHarmovaApplication::openNextDefineEditor()
{
    KTList* paths = getBatchDefinitionEditingFilePaths();
    ++_batchDefinitionIndex;
    if (paths && _batchDefinitionIndex < paths->getCount())
        openMelodyDefineEditorForSoundFilePath(
            KTFilePath::createWithPosixPath(static_cast<KTString*>(paths->getObjectAtIndex(_batchDefinitionIndex))));
}

void QVHarmovaApplication::defineEditorDidClose(KTViewController*)
{
    KTList* paths = getBatchDefinitionEditingFilePaths();
    // Without a batch list the editor was opened outside a batch, and its closing has no further
    // effect.
    if (!paths)
        return;
    // The index still names the editor that just closed. With three files, closing index 0 gives 1
    // < 3 and asks for the next one, while closing index 2 gives 3 < 3, which is false, and
    // reports that all are done.
    if (_batchDefinitionIndex + 1 < paths->getCount()) {
        if (runAlertPanel(QVScriptParameters::getLocalizedText("Edit Melody Definitions"), QVScriptParameters::getLocalizedText("Check next Melody Definition?"), QVScriptParameters::getLocalizedText("OK"),
                QVScriptParameters::getLocalizedText("Go on later..."), nullptr, KTAlertAlternateAnswer)
            == 0) {
            // Going on returns early, so the list and the modal run stay in place for the next
            // editor. Declining falls through to the same clean-up as reaching the end.
            openNextDefineEditor();
            return;
        }
    } else {
        runAlertPanel(QVScriptParameters::getLocalizedText("Edit Melody Definitions"), QVScriptParameters::getLocalizedText("All Melody Definitions have been checked!"), nullptr, nullptr, nullptr);
    }
    // The batch state is cleared before the modal run is stopped, so whatever runs next finds no
    // batch in progress.
    _batchDefinitionPaths = KTRef<KTObject>();
    _batchDefinitionIndex = -1;
    if (KTActionQueue* queue = KTActionQueue::getCurrentActionQueue())
        queue->stopModal();
}

bool QVHarmovaApplication::openMelodyDefineEditorForSoundFilePath(KTFilePath* path)
{
    return openMelodyDefineEditor(path, nullptr);
}

//==============================================================================
// Analysing and rendering

QVArrangementDocument* QVHarmovaApplication::openSoundFileAsArrangementDocument(KTFilePath* path)
{
    auto* document = KTCast<QVArrangementDocument>(createNewDocument());
    if (!document || !document->getArrangement())
        return nullptr;
    QVArrangement* arrangement = document->getArrangement();
    KTRef<QVMelody> melody = KTRef<QVMelody>::adopt(KTNewObject<QVMelody>());
    // A sound that cannot be loaded gives null, just like a missing document. At this point the
    // document has not been added to the application, so the caller has nothing to close.
    if (KTCatchException([&] { melody->initFromSoundAtPathWithTimeTrack(nullptr, path, arrangement->getTimeTrack()); }))
        return nullptr;
    // From here on the application lists the document. Whoever asked for it has to close it, as
    // the script code does through closeScriptDocument.
    addDocument(document);
    document->addMelodyToArrangement(melody.get());
    return document;
}

// A script that leaves the key out keeps the present setting.
void QVHarmovaApplication::takeConfigurationParameters(KTAction* action)
{
    if (KTNumber* check = QVScriptParameters::getNumber(action->getUserInfo(), "shouldCheckChangedDocuments"))
        _shouldCheckChangedDocuments = check->getBoolValue();
}

// Analyses one file and writes the result, raising at the first thing that is wrong. The tests
// build on each other: the text must be present, then form an acceptable path, then lead to a
// file, then be readable by the pool. The code after each raise relies on the raise not returning.
void QVHarmovaApplication::handleDetectSoundfileAction(KTAction* action)
{
    KTDictionary* info = action->getUserInfo();
    KTString* text = QVScriptParameters::getString(info, "sourceSoundfile");
    if (!text)
        QVScriptParameters::raiseActionError("DetectSoundfile", "%@: %@ not defined.", KTSTR("sourceSoundfile"));
    KTFilePath* path = QVScriptParameters::isAcceptablePosixPath(text) ? KTFilePath::createWithPosixPath(text) : nullptr;
    if (!path)
        QVScriptParameters::raiseActionError("DetectSoundfile", "%@: %@ is invalid.", text);
    if (!path->isFile())
        QVScriptParameters::raiseActionError("DetectSoundfile", "%@: %@ does not exist.", text);
    bool detected = false, needsChecking = false;
    if (QVSourceWavePool::si()->getDetectionStateForSoundFilePath(nullptr, path, &detected, &needsChecking) != 0)
        QVScriptParameters::raiseActionError("DetectSoundfile", "%@: %@ cannot be opened.", text);
    // Every parameter is read before the answer, so a bad script fails alike
    // whatever state its files are in.
    QVDetectSoundfileParameters* parameters = QVScriptParameters::createDetectionParameters(info, path);
    // A file that is already analysed counts as success and is left as it is, so a script can be
    // run again after an interruption and takes up only the files still missing.
    if (detected) {
        if (KTActionQueue* queue = KTActionQueue::getCurrentActionQueue())
            queue->log("Sound File %s has already been detected.", text->getCString());
        return;
    }
    QVSourceWavePool* pool = QVSourceWavePool::si();
    QVSourceWave* wave = nullptr;
    // An exception during the analysis and a null result are brought to the same state, so both
    // raise the one error below.
    KTException* failure = KTCatchException([&] { wave = pool->sourceWaveFromFile(nullptr, path, parameters); });
    if (failure)
        wave = nullptr;
    if (!wave)
        QVScriptParameters::raiseScriptingError(KTString::createWithFormatString(QVScriptParameters::getLocalizedText("%@: %@"), KTSTR("DetectSoundfile"),
            KTString::createWithFormatString(QVScriptParameters::getLocalizedText("Sound File %@ cannot be opened."), path->getLastPathComponent())));
    // This reference keeps the wave alive while it is written and while the pool lets go of it.
    KTRef<QVSourceWave> kept = KTRef<QVSourceWave>::retain(wave);
    // Not being allowed to write counts as not written.
    const bool written = pool->isAllowedToWriteSourceWave(wave) && pool->writeSourceWaveToFile(wave);
    // The pool is tidied before the failure is raised, so a failed write does not leave the wave
    // behind in it.
    pool->removeSourceWaveIfUnused(wave);
    // The message names the file that was to be written when the pool can tell its path, else the
    // sound file from the script.
    if (!written)
        QVScriptParameters::raiseActionError("DetectSoundfile", "%@: %@ cannot be written.",
            pool->sourceWaveFilePathForSoundFilePath(path) ? pool->sourceWaveFilePathForSoundFilePath(path)->getPosixPath() : text);
}

namespace {

// A document made for a script has no window controllers to close it: it
// leaves the application itself.
void closeScriptDocument(QVHarmovaApplication* application, QVArrangementDocument* document)
{
    // Closing and removing may each give up a reference to the document. This one keeps it valid
    // until both are done.
    KTRef<QVArrangementDocument> kept = KTRef<QVArrangementDocument>::retain(document);
    document->close();
    // Closing may already have taken the document out of the list, so it is removed only if that
    // very object is still there.
    if (application->getDocuments() && application->getDocuments()->containsObjectIdenticalTo(document))
        application->removeDocument(document);
}

// The first melody with notes of the arrangement, or none.
QVMelody* firstNonEmptyMelody(QVArrangement* arrangement)
{
    KTList* melodies = arrangement ? arrangement->getNonEmptyMelodies() : nullptr;
    return melodies && melodies->getCount() > 0 ? static_cast<QVMelody*>(melodies->getObjectAtIndex(0)) : nullptr;
}

// handleAddSoundfileForProcessingAction uses this to find the melody it has just added, so it
// depends on new melodies standing at the end of the list.
QVMelody* lastNonEmptyMelody(QVArrangement* arrangement)
{
    KTList* melodies = arrangement ? arrangement->getNonEmptyMelodies() : nullptr;
    return melodies && melodies->getCount() > 0 ? static_cast<QVMelody*>(melodies->getLastObject()) : nullptr;
}

// Gives the tempo that the script's rendering changes are read against. It falls back to 120, the
// same value handleProcessSoundfileAction uses for its trial reading.
double firstSectionTempo(QVArrangement* arrangement)
{
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    QVBarTimeDefinition* first = timeTrack ? timeTrack->getFirstTimeDefinition() : nullptr;
    return first ? first->getTempo() : 120;
}

// The script's algorithm, else the default for the melody's kind of sound.
void givePlayAlgorithm(QVMelody* melody, QVPlayAlgorithmParams* algorithm)
{
    // A melody without a segment or source wave cannot tell its kind and gets the default for
    // pitched sound.
    if (!algorithm) {
        QVWaveSegment* segment = melody->baseWaveSegment();
        QVSourceWave* wave = segment ? segment->getSourceWave() : nullptr;
        algorithm = wave && wave->wantsEventBasedPlayAlgorithm() ? QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedUnpitchedSound()
                                                                 : QVPlayAlgorithmParams::getDefaultAlgorithmParamsForDetectedPitchedSound();
    }
    melody->setPlayAlgorithm(algorithm, nullptr);
}

// The destination's folder made when missing; the file named for the format.
KTFilePath* destinationForRequest(KTFilePath* destination, QVProcessSoundfileParams* request)
{
    // The folder is made at this early point so that an unusable destination is found before any
    // document is opened or rendered.
    KTFilePath* folder = destination->getDirectory();
    if (!folder->isDirectory() && !folder->createDirectoryPath())
        QVScriptParameters::raiseActionError("ProcessSoundfile", "%@: directory %@ cannot be written.", folder->getPosixPath());
    KTFileType* type = KTSoundFile::getFileTypeForFormat(request->getSoundFileFormat());
    KTString* extension = type ? type->getExtension() : nullptr;
    KTString* name = destination->getLastPathComponent();
    KTString* current = destination->getFileExtension();
    // If the format's extension is wav, song.aif becomes song.wav, while song.wav stays as it is.
    // A format without a known file type leaves the name alone.
    if (extension && !(current && current->isEqualTo(extension)))
        name = KTString::createWithFormat("%@.%@", destination->getLastPathComponentWithoutExtension(), extension);
    return folder->getSubpath(name);
}

// Pitch and formant offsets in cents as factors: 1200 cents double.
constexpr double kOctavesPerCent = 0.000833333;

// The note editor in which the user of a script edits the document: its
// editor of the first melody, else a new one for all of them; the first
// note in the middle, titled when a title is given, the played tracks set
// when a mode is given (-1: kept), in front.
QVEditorController* showScriptEditor(QVArrangementDocument* document, KTList* melodies, KTString* title, int playedTracksMode)
{
    // The list must hold at least one melody, as the first is used without a test.
    auto* first = static_cast<QVMelody*>(melodies->getObjectAtIndex(0));
    QVEditorController* editor = nullptr;
    KTList* controllers = document->getWindowControllers();
    // The search ends at the first editor that shows the melody, so an editor already open is used
    // again instead of a second one being opened.
    for (int i = 0; !editor && controllers && i < controllers->getCount(); ++i) {
        auto* candidate = KTCast<QVEditorController>(controllers->getObjectAtIndex(i));
        if (candidate && candidate->getHrmvView() && candidate->getHrmvView()->containsMelody(first))
            editor = candidate;
    }
    if (!editor)
        editor = document->openMelodyEditorForMelodies(melodies);
    if (!editor)
        return nullptr;
    if (auto* view = KTCast<QVEditorView>(editor->getHrmvView())) {
        // The selection needs the number of the track that holds the melody. A melody that is not
        // on a QVTrack leaves the view's selection as it is.
        if (auto* track = dynamic_cast<QVTrack*>(first->getTrack()))
            view->selectMelodyWithTrackIndex(track->getTrackNumber());
        if (QVMelodyNote* note = first->firstNote())
            view->scrollNoteToCenter(note);
        if (playedTracksMode >= 0) {
            // The mode goes both to the view and to the pop-up button, so that the control shows
            // what the view uses.
            view->setPlayedTracksMode(playedTracksMode);
            if (KTPopUpButton* popUp = editor->getPlayedTracksPopUp())
                popUp->setSelectedIndex(playedTracksMode);
        }
    }
    if (KTWindow* window = title ? editor->getWindow() : nullptr)
        window->setTitle(title);
    editor->orderWindowFront();
    return editor;
}

} // namespace

// Sets the requested changes as offsets of the whole arrangement and tells whether there were any.
// The notes themselves are not altered here: the editing path does that afterwards with
// applyGlobalOffsetsToArrangement, while the rendering path leaves the offsets in place.
bool QVHarmovaApplication::applyProcessingChanges(QVArrangement* arrangement, QVProcessSoundfileParams* request)
{
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    bool changed = false;
    // Duration and tempo are inverse: a factor of 2 makes the sound twice as long, so the play
    // tempo becomes 0.5. A factor within 0.00001 of 1 counts as no change.
    if (std::fabs(request->getDurationFactor() - 1.0) > 0.00001) {
        arrangement->setArrangementPlayTempo(1.0 / request->getDurationFactor());
        // Queued notifications are delivered after each change, so observers have dealt with one
        // offset before the next is set.
        center->fireQueuedNotifications();
        changed = true;
    }
    if (std::fabs(request->getPitchOffset()) > 0.1f) {
        // An offset of 1200 cents gives an exponent of about 1 and a factor of about 2, and -1200
        // gives about 0.5. Offsets of up to 0.1 cents either way are ignored.
        arrangement->setArrangementPitch(float(std::pow(2.0, request->getPitchOffset() * kOctavesPerCent)));
        center->fireQueuedNotifications();
        changed = true;
    }
    if (std::fabs(request->getFormantOffset()) > 0.1f) {
        arrangement->setArrangementFormant(float(std::pow(2.0, request->getFormantOffset() * kOctavesPerCent)));
        center->fireQueuedNotifications();
        changed = true;
    }
    return changed;
}

// Processes one file in one of two ways. With user editing it opens an editor and waits in the
// queue's modal run until the window closes; otherwise it renders at once and leaves no document
// behind.
void QVHarmovaApplication::handleProcessSoundfileAction(KTAction* action)
{
    KTDictionary* info = action->getUserInfo();
    KTFilePath* source = QVScriptParameters::getExistingSourcePath(info, "ProcessSoundfile");
    KTRef<KTSoundFile> sourceFile = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(source));
    if (!sourceFile)
        QVScriptParameters::raiseActionError("ProcessSoundfile", "%@: %@ cannot be opened.", source->getPosixPath());
    KTRef<QVProcessSoundfileParams> request = KTRef<QVProcessSoundfileParams>::adopt(KTNewObject<QVProcessSoundfileParams>());
    QVScriptParameters::readSoundFileParameters(info, request.get(), sourceFile.get());
    // Every remaining parameter is checked before anything is made or written.
    QVPlayAlgorithmParams* algorithm = QVScriptParameters::getPlayAlgorithm(info);
    KTRef<QVProcessSoundfileParams> changes = KTRef<QVProcessSoundfileParams>::adopt(KTNewObject<QVProcessSoundfileParams>());
    // This is a trial reading into a throwaway object, made so that a bad value is raised before a
    // document exists. The values that count are read again in prepareProcessingDocument, against
    // the document's own tempo.
    QVScriptParameters::readRenderingChanges(info, changes.get(), 120);
    KTFilePath* destination = QVScriptParameters::getTargetPath(info, "destinationSoundfile", "ProcessSoundfile");
    // This must come before the test for an existing target, because the format may change the
    // extension and so the file to look for.
    destination = destinationForRequest(destination, request.get());
    if (destination->isFile() && request->shouldSkipIfTargetExists())
        return;

    if (request->shouldAllowUserEditing()) {
        QVArrangementDocument* document = prepareProcessingDocument(source, info, request.get(), algorithm);
        if (applyProcessingChanges(document->getArrangement(), request.get())) {
            // For editing, the offsets are worked into the notes. The call acts on the
            // application's current arrangement, so the document opened above has to be the
            // current one by now.
            applyGlobalOffsetsToArrangement(false);
            KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        }
        // The export settings are in place before the editor appears, so they are ready whenever
        // the user exports from it.
        QVExportPanel::exportPanel()->setAutoExportParameters(destination, request->getSoundFileFormat(), request->getSampleFormat(),
            request->getSampleRate());
        QVMelody* melody = firstNonEmptyMelody(document->getArrangement());
        showScriptEditor(document, KTList::createWithObjects(melody, nullptr), destination->getLastPathComponent(), -1);
        // The flag tells arrangementWindowDidClose that this window belongs to a script. It has to
        // be set before the modal run, since the window closes during that run.
        _isProcessingSoundfilesInBatchMode = true;
        if (KTActionQueue* queue = KTActionQueue::getCurrentActionQueue())
            queue->runModal();
        return;
    }
    // The document lives only for the render: it goes, with what it holds,
    // before the next file of a batch is taken. What goes wrong is raised
    // once its pool is gone.
    std::string failureName, failureReason;
    {
        KTScopedAutoreleasePool renderPool;
        KTException* failure = KTCatchException([&] { renderForScript(source, destination, info, request.get(), algorithm); });
        if (failure) {
            // The texts are copied into std::string because the exception and its strings may go
            // away with the pool. A failure without a name gets one here, as the name is what
            // marks a failure below.
            failureName = failure->getName() ? failure->getName()->getCString() : "ScriptingException";
            failureReason = failure->getReason() ? failure->getReason()->getCString() : "";
        }
    }
    // What the render left queued is delivered after a failure too, before the error is raised.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    // The reason is passed as an argument to %s, so a percent sign in a file name is not read as
    // part of a format.
    if (!failureName.empty())
        KTException::raiseFormat(KTString::createWithCString(failureName.c_str()), "%s", failureReason.c_str());
}

// Opens the source as a document, reads the rendering changes into the request and gives the
// melody its algorithm. It either returns a document with at least one melody that has notes,
// which the caller must see closed, or closes the document itself and raises.
QVArrangementDocument* QVHarmovaApplication::prepareProcessingDocument(KTFilePath* source, KTDictionary* info,
    QVProcessSoundfileParams* request, QVPlayAlgorithmParams* algorithm)
{
    QVArrangementDocument* document = openSoundFileAsArrangementDocument(source);
    QVArrangement* arrangement = document ? document->getArrangement() : nullptr;
    QVMelody* melody = firstNonEmptyMelody(arrangement);
    // A file that could not be loaded and one in which no notes were found end in the same error.
    // Only in the second case is there a document to close.
    if (!melody) {
        if (document)
            closeScriptDocument(this, document);
        QVScriptParameters::raiseActionError("ProcessSoundfile", "%@: %@ cannot be opened.", source->getPosixPath());
    }
    // The exception is held back so that the document can be closed first, and is then raised
    // again unchanged.
    KTException* failure = KTCatchException([&] { QVScriptParameters::readRenderingChanges(info, request, firstSectionTempo(arrangement)); });
    if (failure) {
        closeScriptDocument(this, document);
        failure->raise();
    }
    // The request takes an algorithm only if the script named one, while the melody below gets a
    // default in its place.
    if (algorithm)
        request->setPlayAlgorithm(algorithm);
    givePlayAlgorithm(melody, algorithm);
    return document;
}

// Renders one document and then undoes its traces. Failures of the write are held back until the
// panel has its previous arrangement again and the document is closed, and only then raised.
void QVHarmovaApplication::renderForScript(KTFilePath* source, KTFilePath* destination, KTDictionary* info,
    QVProcessSoundfileParams* request, QVPlayAlgorithmParams* algorithm)
{
    QVArrangementDocument* document = prepareProcessingDocument(source, info, request, algorithm);
    QVArrangement* arrangement = document->getArrangement();
    applyProcessingChanges(arrangement, request);
    // The render runs on the export panel's arrangement: this one for the
    // time of the render, the previous one afterwards.
    QVExportPanel* panel = QVExportPanel::exportPanel();
    // The reference keeps the previous arrangement alive while the panel holds another one.
    KTRef<QVArrangement> previous = KTRef<QVArrangement>::retain(panel->getArrangement());
    // A document without a window has not met the device yet; the render
    // gives it back to it afterwards.
    if (KTAudioMixer* mixer = arrangement->getMixer(); mixer && !mixer->getAudioDevice())
        mixer->setAudioDevice(KTAudioDevice::getDefaultDevice());
    panel->setArrangement(arrangement);
    KTList* tracks = KTList::createWithObjects(nullptr);
    // Just the first track is rendered. If it is missing or has no mixer track, the list stays
    // empty, nothing is written and the error at the end is raised.
    if (QVTrack* first = arrangement->getTrackAtIndex(0))
        if (KTAudioMixerTrack* mixerTrack = first->getMixerTrack())
            tracks->addObject(mixerTrack);
    bool written = false;
    KTException* failure = KTCatchException([&] {
        // The range runs from the start to the end of the arrangement's sound, taken after the
        // changes were applied, so a new duration is already part of it.
        written = tracks->getCount() > 0
            && panel->writeSoundfilesWithParameters(tracks, destination, request->getSoundFileFormat(), request->getSampleFormat(), 0,
                request->getSampleRate(), arrangement->getArrangementSoundStart(), arrangement->getArrangementSoundEnd(), false, false,
                false, false, false);
    });
    panel->setArrangement(previous.get());
    closeScriptDocument(this, document);
    // An exception and a plain false from the writer give the same error.
    if (failure || !written)
        QVScriptParameters::raiseActionError("ProcessSoundfile", "%@: %@ cannot be written.", destination->getPosixPath());
}

// First of three actions that build one arrangement: this one creates it,
// handleAddSoundfileForProcessingAction fills it, and handleRunArrangementForUserEditingAction
// opens it for the user. They share it through the application's current document, so a script has
// to issue them in this order.
void QVHarmovaApplication::handleNewArrangementForProcessingAction(KTAction* action)
{
    KTDictionary* info = action->getUserInfo();
    KTFilePath* folder = QVScriptParameters::getTargetPath(info, "destinationFolder", "ProcessSoundfile");
    KTNumber* skip = QVScriptParameters::getNumber(info, "skipIfTargetExists");
    KTNumber* tempo = QVScriptParameters::getNumber(info, "tempo");
    KTNumber* adapt = QVScriptParameters::getNumber(info, "importedSoundsShouldAdaptTempo");
    // Written as a negated comparison so that a value that is not a number is refused along with
    // zero and negative ones.
    if (tempo && !(tempo->getDoubleValue() > 0))
        QVScriptParameters::raiseParameterError("tempo", "' has invalid data!");
    // Only the parent is created here. The destination folder itself is merely tested and handed
    // on to the export panel.
    KTFilePath* parent = folder->getDirectory();
    if (!parent->isDirectory() && !parent->createDirectoryPath())
        QVScriptParameters::raiseActionError("ProcessSoundfile", "%@: directory %@ cannot be written.", parent->getPosixPath());
    if (folder->isFile())
        QVScriptParameters::raiseActionError("ProcessSoundfile", "%@: directory %@ is invalid.", folder->getPosixPath());
    // A missing skip parameter counts as yes. To work with a folder that already exists, the
    // script must set it to false.
    if (folder->isDirectory() && (!skip || skip->getBoolValue()))
        return;
    auto* document = KTCast<QVArrangementDocument>(createNewDocument());
    QVArrangement* arrangement = document ? document->getArrangement() : nullptr;
    if (!arrangement)
        return;
    addDocument(document);
    QVTimeTrack* timeTrack = arrangement->getTimeTrack();
    if (timeTrack)
        timeTrack->setDetectionState(QVTimeTrack::detectionDefined);
    if (tempo)
        if (QVBarTimeDefinition* first = timeTrack ? timeTrack->getFirstTimeDefinition() : nullptr)
            first->setTempo(tempo->getDoubleValue());
    // Without the parameter the new arrangement keeps its own setting, which
    // handleRunArrangementForUserEditingAction consults later.
    if (adapt)
        arrangement->setImportedSoundsShouldAdaptTempo(adapt->getBoolValue());
    // The format values are a starting point: handleRunArrangementForUserEditingAction sets them
    // again from its own parameters.
    QVExportPanel::exportPanel()->setAutoExportParameters(folder, KTSoundFileFormatWAVE, KTAudioSampleFormatInt16, 44100);
}

// Adds one sound to the current arrangement. All parameters are read before the arrangement is
// looked up, so a bad script raises even when there is no arrangement to add to.
void QVHarmovaApplication::handleAddSoundfileForProcessingAction(KTAction* action)
{
    KTDictionary* info = action->getUserInfo();
    KTFilePath* source = QVScriptParameters::getExistingSourcePath(info, "ProcessSoundfile");
    KTFilePath* destination = QVScriptParameters::getTargetPath(info, "destinationSoundfile", "ProcessSoundfile");
    QVPlayAlgorithmParams* algorithm = QVScriptParameters::getPlayAlgorithm(info);
    QVArrangementDocument* document = getCurrentArrangementDocument();
    QVArrangement* arrangement = document ? document->getArrangement() : nullptr;
    if (!arrangement)
        return;
    KTRef<QVMelody> melody = KTRef<QVMelody>::adopt(KTNewObject<QVMelody>());
    // A sound that fails to load is not added, and the arrangement stays open with the sounds
    // added before it.
    if (KTCatchException([&] { melody->initFromSoundAtPathWithTimeTrack(nullptr, source, arrangement->getTimeTrack()); }))
        QVScriptParameters::raiseActionError("ProcessSoundfile", "%@: %@ cannot be opened.", source->getPosixPath());
    document->addMelodyToArrangement(melody.get());
    if (QVMelody* added = lastNonEmptyMelody(arrangement)) {
        // The destination serves only to name the melody here: /out/voice.wav gives the name
        // voice.wav, and nothing is written to that path.
        added->setMelodyName(destination->getLastPathComponent());
        givePlayAlgorithm(added, algorithm);
    }
}

void QVHarmovaApplication::handleRunArrangementForUserEditingAction(KTAction* action)
{
    KTDictionary* info = action->getUserInfo();
    QVArrangementDocument* document = getCurrentArrangementDocument();
    QVArrangement* arrangement = document ? document->getArrangement() : nullptr;
    QVMelody* first = firstNonEmptyMelody(arrangement);
    // An arrangement without notes has nothing to edit, so the action ends without opening an
    // editor or entering the modal run.
    if (!first)
        return;
    QVWaveSegment* segment = first->baseWaveSegment();
    QVSourceWave* wave = segment ? segment->getSourceWave() : nullptr;
    KTRef<QVProcessSoundfileParams> request = KTRef<QVProcessSoundfileParams>::adopt(KTNewObject<QVProcessSoundfileParams>());
    // The first melody's sound file is handed over along with the script's parameters, or null if
    // the melody has no source wave. The other melodies have no say in the format.
    QVScriptParameters::readSoundFileParameters(info, request.get(), wave ? wave->getSoundFile() : nullptr);
    QVExportPanel::exportPanel()->setAutoExportParameters(nullptr, request->getSoundFileFormat(), request->getSampleFormat(),
        request->getSampleRate());
    KTList* melodies = arrangement->getNonEmptyMelodies();
    // Sounds that follow the arrangement's tempo take it from their
    // original score positions.
    if (arrangement->importedSoundsShouldAdaptTempo())
        for (int i = melodies->getCount() - 1; i >= 0; --i)
            static_cast<QVMelody*>(melodies->getObjectAtIndex(i))->adaptAllNotesToScoreUsingOriginal();
    // The range is set after the notes were adapted, since adapting them can move where the sound
    // starts and ends.
    arrangement->setArrangementPlayRange(arrangement->getArrangementSoundStart(), arrangement->getArrangementSoundEnd(), true);
    showScriptEditor(document, melodies, nullptr, 0);
    _isProcessingSoundfilesInBatchMode = true;
    if (KTActionQueue* queue = KTActionQueue::getCurrentActionQueue())
        queue->runModal();
}

// Ends the modal run that an editing action started. A window closed at any other time finds the
// flag unset and asks nothing.
void QVHarmovaApplication::arrangementWindowDidClose(KTViewController*)
{
    if (!_isProcessingSoundfilesInBatchMode)
        return;
    // The flag is cleared before the question, so another window closing while the alert is up or
    // the application ends does not ask again.
    _isProcessingSoundfilesInBatchMode = false;
    if (runAlertPanel(QVScriptParameters::getLocalizedText("Process Soundfiles"), QVScriptParameters::getLocalizedText("Process next Sound File?"), QVScriptParameters::getLocalizedText("OK"), QVScriptParameters::getLocalizedText("Go on later..."),
            nullptr, KTAlertNoHarmlessAnswer)
        != 0) {
        // Declining ends the application, unlike in defineEditorDidClose, where it just ends the
        // batch.
        terminate();
        return;
    }
    // Lets the handler waiting in runModal return, so the script can move on to its next action.
    if (KTActionQueue* queue = KTActionQueue::getCurrentActionQueue())
        queue->stopModal();
}
