// The audio-folder window: the folder's files and the external ones, the
// selected file's properties, and copying, moving and deleting files with
// their analysis files.
#include "Common/UserInterface/SoundFiles/QVAudioFolderPanel.h"
#include "Common/UserInterface/Application/QVNames.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Soundbanks/QVSoundbank.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <cstring>

// Compares the sound files in the current document's audio folder with those the arrangement uses,
// shows both sets through display groups, and copies, moves or deletes what is selected there.
// update() is the hub: it rebuilds _usedFiles and the two lists, and window activation, pool
// changes and the file operations all run it. Selection notifications lead to
// followSelectionOfGroup, which keeps one list selected at a time and fills the properties group.
// What counts as unused is read from _usedFiles as update() last left it, so update() has to
// follow a change to the files.
KT_IMPLEMENT_CLASS_WITH_SETUP(QVAudioFolderPanel, KTWindowController, QVAudioFolderPanel::setUpClassDescription)

namespace {

// The English text passed in is also what the locale lookup receives, so rewording a literal at a
// call changes the key of its translation.
KTString* audioFolderText(const char* text) { return KTLocale::getUserLocalizedCString(text, "AudioFolder"); }



// Every question here has "Cancel" second: the answer Escape gives.
int ask(KTString* text, KTString* defaultButton, KTString* cancelButton)
{
    // Callers take 0 as consent and anything else as refusal. With a cancel button, dismissing the
    // panel therefore counts as refusal; a plain message passes null for both buttons and its
    // answer is ignored.
    return KTApplication::getApplication()->runAlertPanel(nullptr, text, defaultButton, cancelButton, nullptr,
        cancelButton ? KTAlertAlternateAnswer : KTAlertDefaultAnswer);
}

// Gives an empty string rather than null for a missing path or name, so the result can go straight
// into a format's %@.
KTString* nameOf(KTFilePath* path)
{
    KTString* name = path ? path->getLastPathComponent() : nullptr;
    return name ? name : KTSTR("");
}

// The folder of the document's file, none for a document never saved.
KTFilePath* audioFolderOf(QVArrangementDocument* document)
{
    // The folder is derived from the document's file path alone, without a look at the disk: it
    // may not exist yet. update() then finds no content, and moveExternalFilesToAudioFolderAction
    // creates it.
    KTFilePath* file = document ? document->getFilePath() : nullptr;
    return file ? QVArrangementDocument::getAudioDirectoryForArrangmentFilePath(file) : nullptr;
}

} // namespace

void QVAudioFolderPanel::setUpClassDescription(KTClassDescription* d)
{
    // The members registered here are also the ones releaseObjects releases; a member added to one
    // place needs its counterpart in the other.
    KT_RELATIONSHIP_MEMBER(d, QVAudioFolderPanel, _audioFolderDisplayGroup, "KTDisplayGroup", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVAudioFolderPanel, _externalFilesDisplayGroup, "KTDisplayGroup", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVAudioFolderPanel, _selectedFileDisplayGroup, "KTDisplayGroup", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVAudioFolderPanel, _arrangementFolderLabel, "KTLabel", false)->setSourceOwnsDestination(false);
}

void QVAudioFolderPanel::initObject() { KTWindowController::initObject(); }

intptr_t QVAudioFolderPanel::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    return KTWindowController::invokeMethodWithArguments(selector, arguments);
}

void QVAudioFolderPanel::releaseObjects()
{
    // The observers go first, so that no notification reaches the panel while its groups are being
    // released.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    // The delegates are cleared while the groups are still held: a group that someone else keeps
    // alive would otherwise go on asking a panel that is gone.
    for (KTDisplayGroup* group : {_audioFolderDisplayGroup, _externalFilesDisplayGroup, _selectedFileDisplayGroup})
        if (group)
            group->setDelegate(nullptr);
    KTReleaseAndClear(_audioFolderDisplayGroup);
    KTReleaseAndClear(_externalFilesDisplayGroup);
    KTReleaseAndClear(_selectedFileDisplayGroup);
    KTReleaseAndClear(_arrangementFolderLabel);
    KTReleaseAndClear(_usedFiles);
    KTWindowController::releaseObjects();
}

QVAudioFolderPanel* QVAudioFolderPanel::getAudioFolderPanel()
{
    QVAudioFolderPanel* panel = KTNewObject<QVAudioFolderPanel>();
    panel->autorelease();
    return panel;
}

void QVAudioFolderPanel::makeWindow()
{
    // Loading comes first because no code in this class creates the display groups used below. The
    // null checks cover a group that loading did not supply.
    loadWindowWithName(KTSTR("AudioFolderPanel"));
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    center->registerObserver(this, KTSTR("QVSourceWavePoolDidChangeNotification"), nullptr);
    center->registerObserver(this, KTSTR("QVCurrentArrangmentChangedNotification"), nullptr);
    // The two file lists get the delegate and the selection observer; the properties group is
    // merely filled. Naming the group as sender keeps selection changes in other windows' groups
    // away from this panel.
    for (KTDisplayGroup* group : {_audioFolderDisplayGroup, _externalFilesDisplayGroup}) {
        if (!group)
            continue;
        group->setDelegate(this);
        center->registerObserver(this, KTSTR("KTDisplayGroupDidChangeSelectionNotification"), group);
    }
    if (_selectedFileDisplayGroup)
        _selectedFileDisplayGroup->setObject(nullptr);
    update();
}

void QVAudioFolderPanel::windowDidBecomeKey()
{
    KTWindowController::windowDidBecomeKey();
    // Files may have been added or removed on disk while another window was in front, and nothing
    // here watches the folder. This is also where a panel catches up on the notifications it
    // ignored while hidden.
    update();
}

void QVAudioFolderPanel::update()
{
    QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication();
    QVArrangement* arrangement = app ? app->getCurrentArrangement() : nullptr;
    QVArrangementDocument* document = app ? app->getCurrentArrangementDocument() : nullptr;
    // Without an arrangement or a document both lists are emptied, and the method ends before
    // _usedFiles is touched.
    if (!arrangement || !document) {
        if (_audioFolderDisplayGroup)
            _audioFolderDisplayGroup->setObjects(nullptr);
        if (_externalFilesDisplayGroup)
            _externalFilesDisplayGroup->setObjects(nullptr);
        return;
    }
    KTList* used = arrangement->getAllSoundFilePaths();
    // A copy, so that later changes in the arrangement cannot alter the set behind the lists
    // between two updates. A null result becomes an empty list, which lets the loop below do
    // without a null check.
    KTAssign(_usedFiles, used ? KTList::createWithList(used) : KTList::createWithObjects(nullptr));

    // Stays null for a document never saved and for a missing or empty folder; every used file
    // then counts as external.
    KTList* folderFiles = nullptr;
    if (KTFilePath* folder = audioFolderOf(document)) {
        KTList* entries = folder->getDirectoryContent();
        if (entries && entries->getCount() > 0) {
            folderFiles = KTList::createWithObjects(nullptr);
            for (int i = 0; i < entries->getCount(); ++i) {
                auto* entry = static_cast<KTFilePath*>(entries->getObjectAtIndex(i));
                if (KTSoundFile::fileIsSoundfile(entry))
                    folderFiles->addObject(entry);
            }
        }
    }
    KTList* external = KTList::createWithObjects(nullptr);
    for (int i = 0; i < _usedFiles->getCount(); ++i) {
        KTObject* file = _usedFiles->getObjectAtIndex(i);
        // With x.wav and z.wav in the folder, and x.wav plus another folder's y.wav in use,
        // external becomes just y.wav, while z.wav stays in the folder list and reads "not used".
        if (!folderFiles || !folderFiles->containsObject(file))
            external->addObject(file);
    }
    if (_audioFolderDisplayGroup)
        _audioFolderDisplayGroup->setObjects(folderFiles);
    if (_externalFilesDisplayGroup)
        _externalFilesDisplayGroup->setObjects(external);
    updateSelectedFileDisplayGroup();
}

// Does nothing here, as followSelectionOfGroup fills the properties. update() calls it last, with
// both lists already set, so an override can rely on them.
void QVAudioFolderPanel::updateSelectedFileDisplayGroup() {}

KTObject* QVAudioFolderPanel::displayGroupWillGetValueForKey(KTDisplayGroup* group, KTObject* object, KTString* key)
{
    auto* path = KTCast<KTFilePath>(object);
    if (path && QVIsNamed(key, "directory.posixPath")) {
        // The way from a file to its library goes through the archive that holds it and then
        // through that archive's own place on disk. An ordinary file fails at the first step and
        // gets the inherited answer.
        KTFileArchive* archive = QVSourceWavePool::si()->getFileArchiveForFilePath(path);
        QVSoundbank* library = archive ? QVSoundbank::getSoundbankForArchiveAtFilePath(archive->getSourceFilePath()) : nullptr;
        if (!library)
            return KTDisplayGroupDelegate::displayGroupWillGetValueForKey(group, object, key);
        // A library titled "Strings" with the file in /Violin gives "Strings: /Violin". A missing
        // title counts as empty, and without a directory path the title stands alone.
        KTString* title = library->getTitle() ? library->getTitle() : KTSTR("");
        KTFilePath* directory = path->getDirectory();
        if (directory && directory->getPosixPath())
            return KTString::createWithFormat("%@: %@", title, directory->getPosixPath());
        return KTString::createWithFormat("%@", title);
    }
    // The mark is not a property of the path: it is worked out on each request from _usedFiles, so
    // it is as fresh as the last update().
    if (path && QVIsNamed(key, "isUsed"))
        return audioFolderText(_usedFiles && _usedFiles->containsObject(path) ? "used" : "not used");
    return KTDisplayGroupDelegate::displayGroupWillGetValueForKey(group, object, key);
}

void QVAudioFolderPanel::followSelectionOfGroup(KTDisplayGroup* group)
{
    KTList* selection = group->getSelectedObjects();
    if (selection && selection->getCount() > 0) {
        KTDisplayGroup* other = group == _audioFolderDisplayGroup ? _externalFilesDisplayGroup : _audioFolderDisplayGroup;
        // Clearing the other list can bring a second selection notification, this time with an
        // empty selection. That call skips this block, finds below that the first list still has a
        // selection, and leaves the properties alone.
        if (other && other->hasSelection())
            other->setSelectedObjects(nullptr);
        auto* path = KTCast<KTFilePath>(group->getSelectedObject());
        KTObject* shown = nullptr;
        // An unused file is opened directly instead of through the source-wave pool, so looking at
        // its properties does not ask the pool for a wave that deleteUnusedFiles would then have
        // to remove.
        if (path && !(_usedFiles && _usedFiles->containsObject(path))) {
            // Its properties stay readable once the file is closed again.
            if (KTSoundFile* file = KTSoundFile::createWithContentsOfFile(path)) {
                file->close();
                shown = file;
            }
        } else if (path) {
            // A file in use is shown through its wave's own sound file, not through a second one
            // opened for display.
            QVSourceWave* wave = QVSourceWavePool::si()->sourceWaveFromFile(path);
            shown = wave ? wave->getSoundFile() : nullptr;
        }
        // A file that cannot be read leaves shown null, which empties the properties instead of
        // leaving those of the file selected before.
        if (_selectedFileDisplayGroup)
            _selectedFileDisplayGroup->setObject(shown);
        return;
    }
    // Reached when the group has lost its selection. The properties are emptied once neither list
    // has one; otherwise they belong to the other list.
    const bool folderSelected = _audioFolderDisplayGroup && _audioFolderDisplayGroup->getSelectedObject();
    const bool externalSelected = _externalFilesDisplayGroup && _externalFilesDisplayGroup->getSelectedObject();
    if (!folderSelected && !externalSelected && _selectedFileDisplayGroup)
        _selectedFileDisplayGroup->setObject(nullptr);
}

void QVAudioFolderPanel::handleNotification(KTNotification* notification)
{
    KTString* name = notification->getName();
    if (QVIsNamed(name, "KTDisplayGroupDidChangeSelectionNotification")) {
        auto* group = KTCast<KTDisplayGroup>(notification->getSender());
        // Compared by identity, so a selection change from a foreign group falls through to the
        // base class.
        if (group && (group == _audioFolderDisplayGroup || group == _externalFilesDisplayGroup)) {
            followSelectionOfGroup(group);
            return;
        }
    }
    // A hidden panel does not rescan the folder; windowDidBecomeKey does so when the panel is used
    // again.
    const bool visible = getWindow() && getWindow()->isVisible();
    if (QVIsNamed(name, "QVSourceWavePoolDidChangeNotification") && visible) {
        update();
        // A pool change can turn "not used" into "used" without altering which files are listed,
        // so the associations are refreshed in addition to the lists.
        if (_audioFolderDisplayGroup)
            _audioFolderDisplayGroup->updateAssociations();
    } else if (QVIsNamed(name, "QVCurrentArrangmentChangedNotification") && visible) {
        update();
    }
    KTWindowController::handleNotification(notification);
}

void QVAudioFolderPanel::handleAction(KTAction* action)
{
    KTString* name = action->getName();
    // Copy and move share one method. The flag selects the wording of the question and whether the
    // originals are deleted after the copying.
    if (QVIsNamed(name, "QVCopyExternalFilesToAudioFolderAction"))
        moveExternalFilesToAudioFolderAction(false);
    else if (QVIsNamed(name, "QVMoveExternalFilesToAudioFolderAction"))
        moveExternalFilesToAudioFolderAction(true);
    else if (QVIsNamed(name, "QVDeleteUnusedFilesFromAudioFolderAction"))
        deleteUnusedFiles();
    else
        KTWindowController::handleAction(action);
}

bool QVAudioFolderPanel::validateActionName(KTString* name)
{
    // A document that was never saved has no file path and hence no audio folder to copy into.
    if (QVIsNamed(name, "QVCopyExternalFilesToAudioFolderAction") || QVIsNamed(name, "QVMoveExternalFilesToAudioFolderAction")) {
        QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication();
        QVArrangementDocument* document = app ? app->getCurrentArrangementDocument() : nullptr;
        KTList* selection = _externalFilesDisplayGroup ? _externalFilesDisplayGroup->getSelectedObjects() : nullptr;
        return selection && selection->getCount() > 0 && document && document->getFilePath();
    }
    if (QVIsNamed(name, "QVDeleteUnusedFilesFromAudioFolderAction")) {
        KTList* selection = _audioFolderDisplayGroup ? _audioFolderDisplayGroup->getSelectedObjects() : nullptr;
        // One unused file in the selection is enough, because deleteUnusedFiles leaves out the
        // used ones itself: of three selected files with two in use, the command deletes one.
        for (int i = 0; selection && i < selection->getCount(); ++i)
            if (!(_usedFiles && _usedFiles->containsObject(selection->getObjectAtIndex(i))))
                return true;
        return false;
    }
    return KTWindowController::validateActionName(name);
}

void QVAudioFolderPanel::moveExternalFilesToAudioFolderAction(bool move)
{
    QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication();
    QVArrangement* arrangement = app ? app->getCurrentArrangement() : nullptr;
    QVArrangementDocument* document = app ? app->getCurrentArrangementDocument() : nullptr;
    if (!arrangement || !document || !document->getFilePath())
        return;
    KTFilePath* folder = audioFolderOf(document);
    if (!folder)
        return;
    // Playback ends before the files under it are exchanged. This happens ahead of the question,
    // so it stays stopped even if the user cancels.
    KTAudioTimeManager* transport = KTAudioTimeManager::getTimeManager();
    if (transport && transport->isPlaying())
        transport->stop();

    KTString* question = audioFolderText(move
            ? "Do you really want to move the used referred files to the arangement's audio folder? This cannot be undone and will request to save the arrangement."
            : "Do you really want to copy the used referred files to the arangement's audio folder? This cannot be undone and will request to save the arrangement.");
    if (ask(question, audioFolderText("OK"), KTSTR("Cancel")) != 0)
        return;
    // Only now that the user agreed: a cancel keeps the history.
    if (KTUndoManager* undo = document->getUndoManager())
        undo->clearStack();

    if (!folder->isDirectory()) {
        // Something that is not a folder already has the folder's name. It is not removed here;
        // the user gets the place and the name and the operation ends.
        if (folder->isFile() || folder->isLink()) {
            KTFilePath* parent = document->getFilePath()->getDirectory();
            ask(KTString::createWithFormatString(audioFolderText("The directory %@ does already contain a file called '%@'. Please remove that file and try again."),
                    parent && parent->getPosixPath() ? parent->getPosixPath() : KTSTR(""), nameOf(folder)),
                nullptr, nullptr);
            return;
        }
        if (!folder->createDirectory()) {
            ask(KTString::createWithFormatString(audioFolderText("The directory '%@' could not be created."), nameOf(folder)), nullptr, nullptr);
            return;
        }
    }

    KTList* selection = _externalFilesDisplayGroup ? _externalFilesDisplayGroup->getSelectedObjects() : nullptr;
    if (!selection || selection->getCount() == 0)
        return;
    // A copy is needed because update() inside the loop replaces the external group's objects, and
    // with them possibly its selection.
    KTList* files = KTList::createWithList(selection);
    // copied and formerAnalyses run in parallel: entry i of one belongs to entry i of the other,
    // which the removal below depends on.
    KTList* copied = KTList::createWithObjects(nullptr);
    KTList* formerAnalyses = KTList::createWithObjects(nullptr);
    QVSourceWavePool* pool = QVSourceWavePool::si();
    for (int i = 0; i < files->getCount(); ++i) {
        auto* file = static_cast<KTFilePath*>(files->getObjectAtIndex(i));
        QVSourceWave* wave = pool->sourceWaveFromFile(file);
        KTString* problem = nullptr;
        // A file inside a library archive is refused before any copying is tried, since it does
        // not lie on disk as a file of its own.
        if (pool->isFilePathRelatingToFileArchive(file)) {
            problem = KTString::createWithFormatString(audioFolderText("%@ is part of a sound library and cannot be moved or copied."), nameOf(file));
        } else {
            // Taken before the wave rebinds itself to the copy.
            KTFilePath* formerAnalysis = pool->sourceWaveFilePathForSoundFilePath(file);
            if (wave && wave->copySoundFileToDirectory(folder)) {
                copied->addObject(file);
                // A string takes the place of a missing analysis path to keep the indexes aligned;
                // the cast to KTFilePath in the removal loop then turns it into null.
                formerAnalyses->addObject(formerAnalysis ? static_cast<KTObject*>(formerAnalysis) : KTSTR(""));
            } else {
                problem = KTString::createWithFormatString(audioFolderText("%@ cannot be copied to the audio folder."), nameOf(file));
            }
        }
        // "Continue" goes on with the next file. "Cancel" keeps the copies made so far and marks
        // the document as changed for them, but returns before the removal, so even a move then
        // leaves the originals in place.
        if (problem && ask(problem, audioFolderText("Continue"), audioFolderText("Cancel")) != 0) {
            if (copied->getCount() > 0)
                document->setHasChangesOutsideUndo(true);
            return;
        }
        // Run after each file, so the lists follow the progress and a copied file leaves the
        // external list at once.
        update();
    }

    bool removalFailed = false;
    // Originals are deleted after the whole copying loop and solely for files listed in copied, so
    // a file whose copy failed keeps its original.
    if (move) {
        for (int i = copied->getCount() - 1; i >= 0; --i) {
            auto* file = static_cast<KTFilePath*>(copied->getObjectAtIndex(i));
            // If the sound file cannot be deleted its analysis file is kept too, so the pair left
            // behind stays complete.
            if (!file->deleteFile()) {
                removalFailed = true;
                continue;
            }
            auto* analysis = KTCast<KTFilePath>(formerAnalyses->getObjectAtIndex(i));
            // The path says where an analysis would lie, not that there is one; a file without an
            // analysis is no failure.
            if (analysis && analysis->isFile() && !analysis->deleteFile())
                removalFailed = true;
        }
    }
    update();
    if (removalFailed)
        ask(audioFolderText("Some of the files to be moved could not be removed from thier orignal folder. So they were copied instead."), nullptr, nullptr);
    if (copied->getCount() > 0) {
        // The file on disk still names the former places.
        document->setHasChangesOutsideUndo(true);
        // Declining leaves the document marked as changed, so the new places are not forgotten.
        if (ask(audioFolderText("As the location of used files changed, it's recommeded to save the arrangement now to refresh the file references."),
                audioFolderText("Save"), audioFolderText("Cancel"))
            == 0)
            document->save();
    }
}

void QVAudioFolderPanel::deleteUnusedFiles()
{
    KTList* selection = _audioFolderDisplayGroup ? _audioFolderDisplayGroup->getSelectedObjects() : nullptr;
    // The unused files are gathered in a list of their own before the question, because the steps
    // after it can change the selection and _usedFiles.
    KTList* files = KTList::createWithObjects(nullptr);
    for (int i = 0; selection && i < selection->getCount(); ++i)
        if (!(_usedFiles && _usedFiles->containsObject(selection->getObjectAtIndex(i))))
            files->addObject(selection->getObjectAtIndex(i));
    if (files->getCount() == 0)
        return;
    if (ask(audioFolderText("Do you really want to delete the unused soundfiles from the arangement's audio folder? This cannot be undone."), audioFolderText("OK"),
            KTSTR("Cancel"))
        != 0)
        return;

    {
        // Whatever still holds the files' waves lets go of them here.
        KTAutoreleasePool* releasing = KTNewObject<KTAutoreleasePool>();
        KTPasteboard::getGeneralPasteboard()->reset();
        QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication();
        QVArrangement* arrangement = app ? app->getCurrentArrangement() : nullptr;
        if (KTUndoManager* undo = arrangement ? arrangement->getUndoManager() : nullptr)
            undo->clearStack();
        if (app)
            app->updateUndoMenu();
        // Notifications still waiting can hold waves, and their observers may drop some. They are
        // delivered once the pasteboard and the undo history are empty, and inside the inner pool,
        // so that what they autorelease goes with it.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        // Releasing the pool has to be the last step before the files are handled: references it
        // still holds would make the pool of waves regard them as used.
        releasing->release();
    }

    bool failed = false;
    QVSourceWavePool* pool = QVSourceWavePool::si();
    for (int i = 0; i < files->getCount(); ++i) {
        auto* file = static_cast<KTFilePath*>(files->getObjectAtIndex(i));
        // Asked for before the wave is taken out of the pool and before anything is deleted.
        KTFilePath* analysis = pool->sourceWaveFilePathForSoundFilePath(file);
        if (QVSourceWave* wave = pool->sourceWaveFromFileIfPresentInPool(file))
            pool->removeSourceWaveIfUnused(wave);
        // The second lookup tells whether the removal worked. A wave that something still uses
        // remains in the pool; its file is then kept and counted as a failure.
        if (pool->sourceWaveFromFileIfPresentInPool(file)) {
            failed = true;
            continue;
        }
        // The analysis goes first, and if it cannot be deleted the sound file stays as well, so no
        // analysis file is left without its sound file.
        if (analysis && analysis->isFile() && !analysis->deleteFile()) {
            failed = true;
            continue;
        }
        // A file that has disappeared in the meantime counts as deleted.
        if (file->isFile() && !file->deleteFile())
            failed = true;
    }
    update();
    if (failed)
        ask(audioFolderText("Some of the files could not be deleted."), nullptr, nullptr);
}
