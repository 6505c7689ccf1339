// The import options panel: the files with their tempo, the user's choices
// and where the files go.
#include "Common/UserInterface/ImportExport/QVImportPanel.h"
#include "Common/UserInterface/Application/QVNames.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVMidiFileReaders.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVMusicalFormatters.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Model/KTSortOrdering.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Views/KTView.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Runs a modal options panel over a list of sound files and keeps the user's choices in one
// instance that lives for the process. A run sorts the files, works out what is possible for them,
// corrects a carried-over insert mode that no longer fits, and then blocks in the modal loop until
// handleAction stops it with 0 or 1. While it runs, the display group has the panel as its object
// and asks it, as delegate, for the tempo text of each path. After the run the caller reads the
// choices, and getInsertTime turns the insert mode into a time stamp.
KT_IMPLEMENT_CLASS_WITH_SETUP(QVImportPanel, KTViewController, QVImportPanel::setUpClassDescription)

namespace {

KTString* importPanelText(const char* text) { return KTLocale::getUserLocalizedCString(text, "ImportPanel"); }



} // namespace

void QVImportPanel::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, QVImportPanel, _shouldDetectTempo);
    KT_ATTRIBUTE_MEMBER(d, QVImportPanel, _shouldAdaptTempo);
    KT_ATTRIBUTE_MEMBER(d, QVImportPanel, _hasUndetectedFiles);
    KT_ATTRIBUTE_MEMBER(d, QVImportPanel, _hasTimeStamps);
    KT_ATTRIBUTE_MEMBER(d, QVImportPanel, _hasReferenceFiles);
    KT_ATTRIBUTE_MEMBER(d, QVImportPanel, _insertMode);
    // None of these relationships owns its destination, so the references held in the display
    // group, the two lists and the selected path are given up by hand in releaseObjects.
    KT_RELATIONSHIP_MEMBER(d, QVImportPanel, _displayGroup, "KTDisplayGroup", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVImportPanel, _filePathsScrollView, "KTScrollView", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVImportPanel, _cursorPositionButton, "KTControl", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVImportPanel, _selectedReferencePath, "KTFilePath", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVImportPanel, _filePaths, "KTFilePath", true)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVImportPanel, _referencePaths, "KTFilePath", true)->setSourceOwnsDestination(false);
}

void QVImportPanel::releaseObjects()
{
    // The delegate goes first: the display group may outlive this reference and would otherwise
    // keep pointing at a released panel.
    if (_displayGroup)
        _displayGroup->setDelegate(nullptr);
    KTReleaseAndClear(_displayGroup);
    KTReleaseAndClear(_filePaths);
    KTReleaseAndClear(_referencePaths);
    KTReleaseAndClear(_selectedReferencePath);
    KTViewController::releaseObjects();
}

QVImportPanel* QVImportPanel::getImportPanel()
{
    // Lives for the process, so that the user's choices carry over.
    static QVImportPanel* const shared = KTNewObject<QVImportPanel>();
    return shared;
}

void QVImportPanel::makeView()
{
    loadViewWithName(KTSTR("ImportPanel"));
    if (!getView())
        _KTRaiseAssertion(__LINE__, __FILE__, "_view");
    // The display group is not created in this class; it has to be in place once the named view
    // has loaded, because runModalWithFiles uses it without another check.
    if (!_displayGroup)
        _KTRaiseAssertion(__LINE__, __FILE__, "_displayGroup");
    _displayGroup->setDelegate(this);
}

double QVImportPanel::getTempoOfDetectedSoundFileAtPath(KTFilePath* path)
{
    // A null path leaves the notes null, and getTempoAtBeat then answers its default of 120. A
    // caller that must tell a real 120 from the default has to ask pathPointsToDetectedSoundFile
    // first.
    KTDictionary* notes = path ? QVMidiFileFromQvdReader::si()->getNotesInfoForSoundFilePath(nullptr, path) : nullptr;
    return QVMidiFileFromQvdReader::getTempoAtBeat(0, notes);
}

bool QVImportPanel::pathPointsToDetectedSoundFile(KTFilePath* path)
{
    // Both flags start out false, so a null path counts as undetected. The second one is only
    // there because the pool call fills two results; it is not passed on.
    bool detected = false;
    bool needsChecking = false;
    if (path)
        QVSourceWavePool::si()->getDetectionStateForSoundFilePath(nullptr, path, &detected, &needsChecking);
    return detected;
}

bool QVImportPanel::pathPointsToAFileWithRegions(KTFilePath* path)
{
    if (!path)
        return false;
    // The file's samples and chunks go with the pool before the answer.
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    // Set inside the lambda by reference, so a file that raises before the list is reached leaves
    // it false, and the pool is still released below.
    bool regions = false;
    KTCatchException([&] {
        KTSoundFile* file = KTSoundFile::createWithContentsOfFile(path);
        KTDictionary* info = file ? file->getUserInfo() : nullptr;
        // Walks chunks, regionList and regions one level at a time. A level that is absent or of
        // another type turns the rest of the chain null, which ends as "no regions".
        auto* chunks = info ? KTCast<KTDictionary>(info->getObjectForKey(KTSTR("chunks"))) : nullptr;
        auto* holder = chunks ? KTCast<KTDictionary>(chunks->getObjectForKey(KTSTR("regionList"))) : nullptr;
        auto* list = holder ? KTCast<KTList>(holder->getObjectForKey(KTSTR("regions"))) : nullptr;
        regions = list && list->getCount() > 0;
        if (file)
            file->close();
    });
    pool->release();
    return regions;
}

KTAudioTimeStamp* QVImportPanel::getInsertTime()
{
    // The mode is a plain integer that setInsertMode does not check, so the default branch covers
    // kAtTimeStamps as well as values outside the enum.
    switch (_insertMode) {
    case kAtBeatOne:
        return KTAudioTimeStamp::createWithBeat(1.0);
    case kAtCursor: {
        QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication();
        // The cursor is read when this is called, not when the panel was shown, so the result
        // follows a cursor that has moved since. Without an application it is song time 0.
        return KTAudioTimeStamp::createWithSongTime(app ? app->getCurrentDisplaySongTime() : 0);
    }
    case kAtReferenceFile: {
        KTAudioTimeStamp* stamp = KTNewObject<KTAudioTimeStamp>();
        stamp->autorelease();
        return stamp;
    }
    default:
        return nullptr;
    }
}

int QVImportPanel::runModalWithFiles(KTList* files, QVArrangementDocument* document)
{
    QVArrangement* arrangement = document ? document->getArrangement() : nullptr;
    KTList* soundFiles = arrangement ? arrangement->getAllSoundFilePaths() : nullptr;
    // Taken from the document on each run, and false without one, whereas the detect choice and
    // the insert mode carry over from the run before.
    _shouldAdaptTempo = document && document->isNoteAdaptionToTempoActive();

    // Called for its effect: the view has to be loaded before the scroll view and the button are
    // used below.
    getView();
    if (!_filePathsScrollView)
        _KTRaiseAssertion(__LINE__, __FILE__, "_filePathsScrollView");
    // Measured once only, because the frame is resized further down. With a normal height of 100
    // the list may be left at 200; measuring that on the next run would make the large height 400.
    if (_normalHeight == 0) {
        _normalHeight = _filePathsScrollView->getBounds().height;
        _largeHeight = 2 * _normalHeight;
    }

    // Sorting works on a copy, so the caller's list keeps its order. A null list becomes an empty
    // one, which the loops below accept.
    KTList* sorted = files ? KTList::createWithList(files) : KTList::createWithObjects(nullptr);
    KTSortOrdering* byName = KTSortOrdering::createWithKeyAndDirection(KTSTR("lastPathComponent"), KTSortCaseInsensitiveAscending);
    sorted->sortByFunction(compareUsingSortOrderings, byName);
    KTAssign(_filePaths, sorted);

    KTAssign(_referencePaths, soundFiles ? KTList::createWithList(soundFiles) : KTList::createWithObjects(nullptr));
    _hasReferenceFiles = false;
    if (_referencePaths->getCount() > 0) {
        // Each run that finds sound files in the arrangement selects the first of them again.
        KTAssign(_selectedReferencePath, static_cast<KTFilePath*>(_referencePaths->getObjectAtIndex(0)));
        _hasReferenceFiles = true;
    }

    // The flags start with the answers for an empty list, and one file is enough to turn either:
    // of three files with one lacking regions, _hasTimeStamps ends false.
    _hasUndetectedFiles = false;
    _hasTimeStamps = true;
    for (int i = 0; i < _filePaths->getCount(); ++i) {
        auto* path = static_cast<KTFilePath*>(_filePaths->getObjectAtIndex(i));
        if (!pathPointsToDetectedSoundFile(path))
            _hasUndetectedFiles = true;
        if (!pathPointsToAFileWithRegions(path))
            _hasTimeStamps = false;
    }

    const _KTRect frame = _filePathsScrollView->getFrame();
    // The list gets twice the height when no file is undetected. In that case the detect flag is
    // also forced to true below, so it is left to the user only while some file is still
    // undetected.
    _filePathsScrollView->setFrame(KTMakeRect(frame.x, frame.y, frame.width, _hasUndetectedFiles ? _normalHeight : _largeHeight));
    if (!_hasUndetectedFiles)
        _shouldDetectTempo = true;

    // The mode may come from an earlier run with other files. Mode 2 (reference file) with an
    // arrangement that uses no sound files becomes 1 (cursor).
    if ((_insertMode == kAtReferenceFile && !_hasReferenceFiles) || (_insertMode == kAtTimeStamps && !_hasTimeStamps))
        _insertMode = kAtCursor;

    if (_cursorPositionButton) {
        KTRef<QVBeatPosFormatter> formatter = KTRef<QVBeatPosFormatter>::adopt(KTNewObject<QVBeatPosFormatter>());
        // The formatter turns song time into a bar and beat position, for which it needs the
        // arrangement's time track.
        formatter->setTimeTrack(arrangement ? arrangement->getTimeTrack() : nullptr);
        QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication();
        KTString* position = formatter->getStringForFloatValue(float(app ? app->getCurrentDisplaySongTime() : 0));
        _cursorPositionButton->setTitle(KTString::createWithFormatString(importPanelText("at the Cursor Position %@"), position ? position : KTSTR("")));
    }

    // Bound only after the lists and flags are final, so that the controls show this run's values;
    // it is unbound again after the modal loop.
    _displayGroup->setObject(this);

    KTView* view = getView();
    KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
    window->initWithStyleMask(KTPanelWindowMask);
    window->setContentSize(KTMakeSize(view->getFrame().width, view->getFrame().height));
    // The minimum is the current size and the maximum differs from it only in width, so the window
    // can be made wider but not taller.
    window->setMinContentSize(window->getContentSize());
    window->setMaxContentSize(KTMakeSize(100000, window->getContentSize().height));
    window->setTitle(importPanelText("Import Audio"));
    window->addView(view);
    window->orderFront();
    KTApplication* app = KTApplication::getApplication();
    // Without an application no loop can run, and the result is 1, the same as a cancel.
    const int result = app ? app->runModalForWindow(window.get()) : 1;
    // The window is new for each run but the view is kept, so the view has to leave this window
    // before it closes and can then go into the next one.
    view->removeFromSuperview();
    window->close();
    _displayGroup->setObject(nullptr);
    return result;
}

void QVImportPanel::handleAction(KTAction* action)
{
    KTString* name = action->getName();
    KTApplication* app = KTApplication::getApplication();
    // The value given here is what runModalWithFiles returns. Without an application both names
    // fall through to the base class.
    if (QVIsNamed(name, "performOK") && app)
        app->stopModalWithResult(0);
    else if (QVIsNamed(name, "performCancel") && app)
        app->stopModalWithResult(1);
    else
        KTViewController::handleAction(action);
}

KTObject* QVImportPanel::displayGroupWillGetValueForKey(KTDisplayGroup* group, KTObject* object, KTString* key)
{
    auto* path = KTCast<KTFilePath>(object);
    // Only the "tempo" of a file path is computed here; other objects, such as the panel itself,
    // and other keys get the default lookup.
    if (!path || !QVIsNamed(key, "tempo"))
        return KTDisplayGroupDelegate::displayGroupWillGetValueForKey(group, object, key);
    // Has to come before the tempo is read, or an undetected file would show the default 120 as if
    // it had been measured.
    if (!pathPointsToDetectedSoundFile(path))
        return importPanelText("Undetected");
    // The cast cuts off the fraction: 119.9 shows as "119 bpm".
    return KTString::createWithFormat("%i bpm", int(getTempoOfDetectedSoundFileAtPath(path)));
}
