// The sound-bank browser: its controls, its rows and the preview of a phrase
// through the instrument's auxiliary voice.
#include "Orvo/Browser/OVBrowser.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Browsers/KTBrowserColumn.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTControlMatrix.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Browser/OVBrowserDataField.h"
#include "Orvo/Instrument/OVAuxVoice.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/Panel/OVProcessorController.h"
#include "Orvo/Soundbanks/OVSoundbank.h"

#include <algorithm>

// Runs the last column of a bank browser: it draws the rows, previews a clicked sound file through
// the instrument's auxiliary voice and hands the display and scale actions to their methods. A
// play request arrives as a notification, is matched to this browser, and becomes a phrase made by
// the application and fitted to tempo and scale before the voice gets it. What counts as playing
// is read back from the voice, not from a flag kept here, so changes to the preview end with a
// redraw of the last column. The row that draws the items is one object shared by the whole
// process and is given its state afresh before each item is drawn. Awaking registers the observer
// and releasing removes it.
KT_IMPLEMENT_CLASS_WITH_SETUP(OVBrowser, KTSoundFileBrowser, OVBrowser::setUpClassDescription)
KT_IMPLEMENT_METHOD_TABLE(OVBrowser, KTSoundFileBrowser,
    KT_SETTER(OVBrowser, "takeScaleAutosync", "KTAction *", takeScaleAutosync),
    KT_SETTER(OVBrowser, "takeScaleMode", "KTAction *", takeScaleMode),
    KT_SETTER(OVBrowser, "takeScale", "KTAction *", takeScale),
    KT_SETTER(OVBrowser, "takeKey", "KTAction *", takeKey))

namespace {

// A null name matches nothing, so an action or notification without a name falls through the
// comparisons to the superclass.
bool browserActionIs(KTString* name, const char* text) { return name && name->isEqualTo(KTString::createWithCString(text)); }

// The argument counts only in the call that creates the row: if the first call passes 2, a later
// call with 1 still returns the row in mode 2. A change of mode therefore has to be set on the
// returned row, as setDisplayMode does.
OVBrowserDataField* sharedBrowserRow(int displayMode)
{
    // Lives for the process, as the sound-file browser's prototype does.
    static OVBrowserDataField* const row = [displayMode] {
        OVBrowserDataField* field = KTNewObject<OVBrowserDataField>();
        field->setDisplayMode(displayMode);
        return field;
    }();
    return row;
}

// Whether view is the browser or lies inside it; a row the column's table
// copied for tracking the press may hang in no view at all.
bool isRowOfBrowser(KTObject* sender, OVBrowser* browser)
{
    auto* view = KTCast<KTView>(sender);
    // Two cases end here: a sender that is no view gives false, and a data field without a
    // superview gives true, since it has no parents by which its browser could be found.
    if (!view || (KTCast<OVBrowserDataField>(sender) && !view->getSuperview()))
        return view != nullptr;
    for (; view; view = view->getSuperview())
        if (view == browser)
            return true;
    return false;
}

} // namespace

void OVBrowser::setUpClassDescription(KTClassDescription* d)
{
    for (KTRelationship* outlet : {KT_RELATIONSHIP_MEMBER(d, OVBrowser, _toneScalePopUp, "KTPopUpButton", false),
             KT_RELATIONSHIP_MEMBER(d, OVBrowser, _toneKeyField, "KTTextField", false),
             KT_RELATIONSHIP_MEMBER(d, OVBrowser, _scaleSyncMatrix, "KTControlMatrix", false),
             KT_RELATIONSHIP_MEMBER(d, OVBrowser, _scaleSyncPopUp, "KTPopUpButton", false),
             KT_RELATIONSHIP_MEMBER(d, OVBrowser, _scaleSyncButton, "KTSwitchButton", false),
             KT_RELATIONSHIP_MEMBER(d, OVBrowser, _playModePopUp, "KTPopUpButton", false)})
        outlet->setSourceOwnsDestination(false);
    // Unlike the outlets above, the controller is not retained either. This matches
    // setProcessorController, which stores the bare pointer, and releaseObjects, which clears it
    // without a release; the three have to change together.
    KTRelationship* controller = KT_RELATIONSHIP_MEMBER(d, OVBrowser, _processorController, "OVProcessorController", false);
    controller->setSourceOwnsDestination(false);
    controller->setSourceRetainsDestination(false);
}

// The superclass goes first, so that the outlets are in place when setUpControls fills them. The
// registrations name no sender, which leaves it to handleNotification to tell this browser's play
// requests from those of others.
void OVBrowser::awakeAfterUsingCoder(KTCoder* coder)
{
    KTSoundFileBrowser::awakeAfterUsingCoder(coder);
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    center->registerObserver(this, KTSTR("KTSoundFileBrowserRequestsPlayNotification"), nullptr);
    center->registerObserver(this, KTSTR("KTSoundFileBrowserRequestsStopNotification"), nullptr);
    setUpControls();
}

// Each outlet may be missing, and its control is then skipped. The sync state is written to all
// three kinds of sync control, so whichever of them the panel has starts switched on.
void OVBrowser::setUpControls()
{
    if (_toneScalePopUp) {
        _toneScalePopUp->removeAllItems();
        KTList* templates = TZToneScaleController::si()->getScaleStepTemplateScales();
        for (int i = 0; templates && i < templates->getCount(); ++i) {
            KTString* name = static_cast<TZToneScale*>(templates->getObjectAtIndex(i))->scaleName();
            // A template without a name still gets an item, with an empty title, so that the items
            // are added one for one in the order of the templates.
            _toneScalePopUp->addItemWithTitle(name ? name : KTSTR(""));
        }
        _toneScalePopUp->setSelectedIndex(0);
    }
    for (KTControl* sync : {(KTControl*)_scaleSyncButton, (KTControl*)_scaleSyncMatrix, (KTControl*)_scaleSyncPopUp})
        if (sync)
            sync->setIntValue(1);
    if (_toneKeyField)
        _toneKeyField->setStringValue(KTSTR("C"));
    if (_playModePopUp)
        _playModePopUp->setIntValue(_playMode);
}

void OVBrowser::responderHierarchyWillBeReleased()
{
    // The cached listings hold the banks and their archives' paths: they go
    // with the panel, not with the last reference to the browser.
    KTRef<KTDictionary> cache = KTRef<KTDictionary>::adopt(KTNewObject<KTDictionary>());
    // An empty dictionary takes the place of the old cache instead of null.
    cache->setAllowsNullValues(true);
    setCache(cache.get());
    setContextMenu(nullptr);
    KTSoundFileBrowser::responderHierarchyWillBeReleased();
}

void OVBrowser::releaseObjects()
{
    // Unregistering comes before the members go, so that no notification finds a browser that is
    // half taken down.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    // The casts let one loop release outlets of different classes. They hold only while the
    // KTObject part of each class lies at the start of the object.
    for (KTObject** outlet : {(KTObject**)&_toneScalePopUp, (KTObject**)&_toneKeyField, (KTObject**)&_scaleSyncMatrix,
             (KTObject**)&_scaleSyncPopUp, (KTObject**)&_scaleSyncButton, (KTObject**)&_playModePopUp})
        KTReleaseAndClear(*outlet);
    KTReleaseAndClear(_playingPath);
    _processorController = nullptr;
    KTSoundFileBrowser::releaseObjects();
}

// The instrument is asked for anew on each call and not kept here. It may be null, with or without
// a controller, so callers check it.
OVInstrument* OVBrowser::getInstrument() { return _processorController ? _processorController->getInstrument() : nullptr; }

//==============================================================================
// Display

void OVBrowser::setDisplayMode(OVBrowserDisplayMode mode)
{
    if (mode == _displayMode)
        return;
    setNeedsDisplay();
    _displayMode = mode;
    // The mode goes to the shared row explicitly, because the row usually exists already. Since
    // the row is common to all browsers, its mode changes for them too. Both modes are set before
    // the reload, so the column is rebuilt with the new one.
    sharedBrowserRow(mode)->setDisplayMode(mode);
    if (KTBrowserColumn* column = _getLastColumn())
        column->reload();
}

void OVBrowser::setNeedsDisplayLastColumn()
{
    if (KTBrowserColumn* column = _getLastColumn())
        column->setNeedsDisplayAllItems();
}

KTControl* OVBrowser::getDataPrototype() { return sharedBrowserRow(_displayMode); }

void OVBrowser::willDrawItem(KTObject* item, KTControl* cell, KTBrowserColumn* column)
{
    // With the item cleared, a bank's row is neither selected nor playing, and the superclass gets
    // null for it as well.
    if (KTCast<OVSoundbank>(item))
        item = nullptr;
    if (auto* row = KTCast<OVBrowserDataField>(cell)) {
        KTObject* selected = getSelectedItem();
        // The row is shared, so both states are written for every item, false included; otherwise
        // a row would show the state of the one drawn before it.
        row->setSelected(item && selected && item->isEqualTo(selected));
        row->setIsPlaying(isItemPlaying(item));
        // The browser scrolls its last column into view: the columns before
        // it may lie partly left of what the browser shows.
        KTView* document = getDocumentView();
        KTScrollView* columnView = column ? column->getScrollView() : nullptr;
        // The width cut off at the left is how far the visible part starts beyond the column's
        // left edge. With the view scrolled to 300, a column at 200 has 100 hidden; one at 400
        // gives -100, which the maximum below turns into 0.
        const float hidden = document && columnView ? document->getVisibleRect().x - columnView->getFrame().x : 0;
        row->setHiddenLeftWidth(std::max(0.0f, hidden));
    }
    KTSoundFileBrowser::willDrawItem(item, cell, column);
}

void OVBrowser::_updateColumnGeometry()
{
    KTList* columns = getColumns();
    const int count = columns ? columns->getCount() : 0;
    const float size = getColumnSize().width;
    // The cast to int drops the fraction: at a column size of 205 the last column gets 307, from
    // 307.5, and the others 205. A single column is also the last and gets the larger width.
    for (int i = 0; i < count; ++i)
        static_cast<KTBrowserColumn*>(columns->getObjectAtIndex(i))->setWidth(float(int(i == count - 1 ? 1.5f * size : size)));
}

void OVBrowser::_setSubviewNeedsDisplayRect(KTView* subview, _KTRect rect)
{
    // Passing on to the three-argument form of this class, not to the superclass, keeps the change
    // of the rectangle in one place.
    _setSubviewNeedsDisplayRect(subview, rect, subview->isOpaque());
}

void OVBrowser::_setSubviewNeedsDisplayRect(KTView* subview, _KTRect rect, bool opaque)
{
    // A rectangle exactly 20 high still counts as a single row and passes unchanged.
    if (rect.height > 20)
        rect = KTInsetRect(rect, 20);
    KTSoundFileBrowser::_setSubviewNeedsDisplayRect(subview, rect, opaque);
}

void OVBrowser::drawRect(_KTRect rect)
{
    // The superclass draws first; the tracks would otherwise be covered by the background it
    // paints.
    KTSoundFileBrowser::drawRect(rect);
    KTGraphicsContext* context = getGraphicsContext();
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    KTList* columns = getColumns();
    if (!context || !appearance || !columns)
        return;
    // The column scrollers stand on the browser's own background: each wholly
    // shown one gets the appearance's scroller track behind it.
    for (int i = 0; i < columns->getCount(); ++i) {
        KTScrollView* scrollView = static_cast<KTBrowserColumn*>(columns->getObjectAtIndex(i))->getScrollView();
        KTScroller* scroller = scrollView ? scrollView->getVerticalScroller() : nullptr;
        // A scroller that is partly scrolled out of view is left out, because its track would be
        // drawn at full width from its origin.
        if (!scroller || scroller->getVisibleRect().width < scroller->getFrame().width)
            continue;
        const _KTRect bounds = scroller->getBounds();
        // The scroller lies several views deep, so its origin is converted outwards to the common
        // coordinates and from there into the browser's. Width and height are taken over
        // unconverted.
        const _KTPoint origin = transformPointFromView(scroller->transformPointToView(KTMakePoint(bounds.x, bounds.y), nullptr), nullptr);
        appearance->drawControlBackground(context, KTControlTypeVerticalScroller, KTMakeRect(origin.x, origin.y, bounds.width, bounds.height),
            KTBorderStyle(0), KTButtonState(0), true, false, false);
    }
}

//==============================================================================
// Actions

void OVBrowser::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (browserActionIs(name, "takePlayMode")) {
        // Only the mode is stored. A preview already running goes on as it was started, and the
        // new mode counts from the next play or stop request.
        if (_playModePopUp)
            setPlayMode(_playModePopUp->getIntValue());
    } else if (browserActionIs(name, "OVShowTitlesAction")) {
        setDisplayMode(0);
    } else if (browserActionIs(name, "OVShowWaveformAction")) {
        setDisplayMode(1);
    } else if (browserActionIs(name, "OVShowWavenotesAction")) {
        setDisplayMode(2);
    } else if (browserActionIs(name, "takeScaleAutosync")) {
        takeScaleAutosync(action);
    } else if (browserActionIs(name, "takeScaleMode")) {
        takeScaleMode(action);
    } else if (browserActionIs(name, "takeScale")) {
        takeScale(action);
    } else if (browserActionIs(name, "takeKey")) {
        takeKey(action);
    } else if (browserActionIs(name, "OVCreateArchiveAction") || browserActionIs(name, "OVApplyDefaultFormantShiftForTranspositionsAction")) {
        // Offered on bank folders; nothing to do in the instrument.
    } else {
        KTSoundFileBrowser::handleAction(action);
    }
}

bool OVBrowser::validateActionName(KTString* name)
{
    if (browserActionIs(name, "OVCreateArchiveAction") || browserActionIs(name, "OVApplyDefaultFormantShiftForTranspositionsAction")) {
        // Both bank-folder actions are offered only while the selected item is a file path that is
        // a directory; no selection turns them off.
        auto* item = KTCast<KTFilePath>(getSelectedItem());
        return item && item->isDirectory();
    }
    return KTSoundFileBrowser::validateActionName(name);
}

//==============================================================================
// Preview

void OVBrowser::handleNotification(KTNotification* notification)
{
    KTString* name = notification->getName();
    if (browserActionIs(name, "KTSoundFileBrowserRequestsPlayNotification")) {
        KTObject* sender = notification->getSender();
        // The shared row is accepted as sender by every browser that hears the request, since it
        // belongs to none in particular. Other senders must be this browser, a view inside it or a
        // detached row.
        if (sender == this || sender == getDataPrototype() || isRowOfBrowser(sender, this)) {
            KTDictionary* info = notification->getUserInfo();
            // A request without a path is still passed on, because in the looped and column modes
            // it can stop a running preview.
            startPreview(info ? KTCast<KTFilePath>(info->getObjectForKey(KTSTR("path"))) : nullptr);
        }
    } else if (browserActionIs(name, "KTSoundFileBrowserRequestsStopNotification")) {
        stopPreview();
    } else {
        KTSoundFileBrowser::handleNotification(notification);
    }
}

// Gives null when there is no path, no OVApplication or no phrase for the file, so callers can
// pass the result of getNextPathForSoundFilePath unchecked. The loop mode is written in both
// directions, so a phrase looped earlier does not stay so.
QVArrangement* OVBrowser::makeFittedPhrase(KTFilePath* path, bool loops)
{
    auto* application = KTCast<OVApplication>(KTApplication::getApplication());
    QVArrangement* phrase = application && path ? application->getArrangementForSoundFilePath(nullptr, path) : nullptr;
    if (!phrase)
        return nullptr;
    applyAutoscaleAndTempoToArrangement(phrase);
    phrase->setArrangementLoopMode(loops);
    return phrase;
}

void OVBrowser::startPreview(KTFilePath* path)
{
    OVInstrument* instrument = getInstrument();
    OVAuxVoice* voice = instrument ? instrument->getAuxVoice() : nullptr;
    // A second click stops a running preview in the modes that outlast the press.
    if (_playMode != kPlayWhileHeld && voice && voice->getPlayingArrangement()) {
        voice->stopArrangment();
        setNeedsDisplayLastColumn();
        return;
    }
    if (!path || !voice)
        return;
    QVArrangement* phrase = makeFittedPhrase(path, _playMode == kPlayLooped);
    if (!phrase)
        return;
    if (_playMode == kPlayThroughColumn) {
        // At the end of the column there is no next path, so next is null and the phrase plays
        // with nothing queued behind it.
        QVArrangement* next = makeFittedPhrase(getNextPathForSoundFilePath(path), false);
        // The flag is set before the phrase is handed over, so the voice already has it when the
        // phrase starts. The other branch clears it, as it may be left from a preview through the
        // column.
        voice->setContinueFlag(true);
        voice->playArrangment(phrase, next);
    } else {
        voice->setContinueFlag(false);
        voice->playArrangment(phrase);
    }
    setNeedsDisplayLastColumn();
    KTAssign(_playingPath, path);
}

// Only the held mode silences the voice here; in the other two the phrase outlasts the press. The
// path is forgotten in every mode, so a null playing path does not mean silence: isItemPlaying
// asks the voice instead.
void OVBrowser::stopPreview()
{
    OVInstrument* instrument = getInstrument();
    if (_playMode == kPlayWhileHeld && instrument && instrument->getAuxVoice())
        instrument->getAuxVoice()->stopArrangment();
    KTReleaseAndClear(_playingPath);
    setNeedsDisplayLastColumn();
}

// The position in the column is found from the phrase now playing, by the file of its last source
// wave. With rows A, B and C, the start plays A and queues B; once the voice has taken B, this
// selects B and queues C; after C is taken, null is queued and the sequence ends.
void OVBrowser::playNextArrangement()
{
    OVInstrument* instrument = getInstrument();
    OVAuxVoice* voice = instrument ? instrument->getAuxVoice() : nullptr;
    QVArrangement* playing = voice ? voice->getPlayingArrangement() : nullptr;
    KTList* waves = playing ? playing->getAllSourceWaves() : nullptr;
    auto* wave = waves && waves->getCount() > 0 ? static_cast<QVSourceWave*>(waves->getLastObject()) : nullptr;
    KTFilePath* path = wave ? wave->getSoundFilePath() : nullptr;
    if (!path)
        return;
    selectItem(path);
    voice->setNextArrangement(makeFittedPhrase(getNextPathForSoundFilePath(path), false));
    setNeedsDisplayLastColumn();
}

KTList* OVBrowser::lastColumnItems()
{
    KTBrowserColumn* column = _getLastColumn();
    return column ? column->getSubitems() : nullptr;
}

// Gives null for a path not in the column, for the last row and for a following item that is no
// file path. Of three items, index 2 gives 3 >= 3 and so has no successor.
KTFilePath* OVBrowser::getNextPathForSoundFilePath(KTFilePath* path)
{
    KTList* items = lastColumnItems();
    const int index = items && path ? items->getIndexOfObject(path) : -1;
    if (index < 0 || index + 1 >= items->getCount())
        return nullptr;
    return KTCast<KTFilePath>(items->getObjectAtIndex(index + 1));
}

// A phrase can be made from several files, so the item is looked for among all of its paths. Null
// and items that are not file paths are never playing.
bool OVBrowser::isItemPlaying(KTObject* item)
{
    auto* path = KTCast<KTFilePath>(item);
    OVInstrument* instrument = path ? getInstrument() : nullptr;
    QVArrangement* playing = instrument && instrument->getAuxVoice() ? instrument->getAuxVoice()->getPlayingArrangement() : nullptr;
    return playing && playing->getAllSoundFilePaths()->containsObject(path);
}

// Builds the selection from the root down by walking up from the file and putting each directory
// in front: /a/b.wav becomes "/", "/a", "/a/b.wav". The bank then replaces the first entry, as the
// browser's first column lists banks and not the root directory.
void OVBrowser::setSelectedSoundFilePath(KTString* archiveIdentifier, KTFilePath* path)
{
    KTList* chain = KTList::createWithObjects(nullptr);
    for (KTFilePath* step = path; step; step = step->getDirectory()) {
        KTString* posix = step->getPosixPath();
        if (!posix || posix->getLength() == 0)
            break;
        chain->insertObjectAtIndex(step, 0);
        // The walk ends at the root itself, after adding it, and does not depend on what the root
        // gives as its own directory.
        if (posix->isEqualTo(KTSTR("/")))
            break;
    }
    auto* application = KTCast<OVApplication>(KTApplication::getApplication());
    OVSoundbank* bank = archiveIdentifier && application ? application->getSoundBankForArchiveIdentifier(archiveIdentifier) : nullptr;
    if (bank && chain->getCount() > 0)
        chain->setObjectAtIndex(bank, 0);
    else
        KTLog("Bank %s not found", "");
    setSelectedItemPath(chain);
}
