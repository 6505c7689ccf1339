/*
 * Puts a recording melody view over a real arrangement, so that input and commands can be followed
 * from the window down to the model. The fixture builds application, document, controller, window
 * and view in that order; addNotes fills the first track's melody, and showMelody must then run
 * before notes can be selected or their representations looked up. From there an action or mouse
 * record reaches the view, whose hooks write to its log and, for the editing commands, change the
 * melody itself. The representations compute their rectangles from the view's scale and anchor,
 * which ties screen points to note times.
 */
#include "HrmvViewTestSupport.h"

#include "Common/Model/Melody/QVNotesPasteboardHost.h"

#include "KTUserInterface/Views/KTClipView.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTToolBox.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Support/KTUndoTestSupport.h"

namespace hrmvtest {

// The second argument repeats the base class from the header and has to change along with it.
KT_IMPLEMENT_CLASS(TestFamilyApplication, QVHarmovaApplication)
KT_IMPLEMENT_CLASS(TestHrmvView, QVHrmvView)
KT_IMPLEMENT_CLASS(TestMelodyRep, QVMelodyDisplayRep)
KT_IMPLEMENT_CLASS(TestNoteRep, QVNoteDisplayRep)
KT_IMPLEMENT_CLASS(RecordingResponder, KTResponder)

void RecordingResponder::handleAction(KTAction* action) { actions.push_back(action->getName()->getCString()); }

KTNumber* type(int number) { return TZRepresentationTypes::si()->representationTypeFor(number); }

// The casts cut fractions off towards zero, so the point (12.9, -0.5) reads "12,0" in the log.
std::string describe(_KTPoint point) { return std::to_string(int(point.x)) + "," + std::to_string(int(point.y)); }

//==============================================================================
// TestHrmvView

void TestHrmvView::releaseObjects()
{
    // The view gives up a reference here, so a test that sets invalidNames has to hand over one of
    // its own.
    KTReleaseAndClear(invalidNames);
    QVHrmvView::releaseObjects();
}

// The three mouse hooks log and stop there: the base class's own mouse handling does not run, so a
// click changes no selection through them.
void TestHrmvView::mouseDown(_KTPoint point, int keyFlags, int clickCount)
{
    log.push_back("down " + describe(point) + " flags " + std::to_string(keyFlags) + " clicks " + std::to_string(clickCount));
}

void TestHrmvView::mouseMoved(_KTPoint point, _KTPoint lastPoint, int keyFlags)
{
    log.push_back("moved " + describe(point) + " from " + describe(lastPoint) + " flags " + std::to_string(keyFlags));
}

void TestHrmvView::mouseUp(_KTPoint point, int keyFlags) { log.push_back("up " + describe(point) + " flags " + std::to_string(keyFlags)); }

// Logs before calling the base class, so the zoom's entry precedes whatever the base logs through
// other hooks. Factors 1.5 and 1 with flags 0 give "zoom 1.50000000 1.00000000 flags 0".
void TestHrmvView::_doZoom(float horizontalFactor, float verticalFactor, int flags)
{
    char line[96];
    std::snprintf(line, sizeof line, "zoom %.8f %.8f flags %d", horizontalFactor, verticalFactor, flags);
    log.push_back(line);
    QVHrmvView::_doZoom(horizontalFactor, verticalFactor, flags);
}

void TestHrmvView::_setupToolBox()
{
    // offersToolBox has to be set before the view sets up its tool box; otherwise _toolBox is left
    // untouched.
    if (!offersToolBox)
        return;
    _toolBox = KTNewObject<KTToolBox>();
    _toolBox->setResponder(this);
    for (int mode : {QVSelectTool, QVEditPitchTool, QVEditTimeTool}) {
        KTDictionary* info =
            KTDictionary::createWithObjectsAndKeys(KTAction::createWithName(getActionNameForToolMode(mode)), KTSTR("action"), nullptr);
        _toolBox->addToolWithImageToolTipUserInfo(KTImage::imageWithResourceId(1101), getActionNameForToolMode(mode), info);
    }
}

// The list is emptied first, so repeated calls leave exactly one type in it whatever the tool
// mode. _selectAll and the fixture's select both pass this list on.
void TestHrmvView::_updateSubrepTypes()
{
    _hitSubrepTypes->removeAllObjects();
    _hitSubrepTypes->addObject(type(QVEditorNoteRepType));
}

void TestHrmvView::handleAction(KTAction* action)
{
    actions.push_back(action->getName()->getCString());
    QVHrmvView::handleAction(action);
}

bool TestHrmvView::validateActionName(KTString* name)
{
    // For these five names the answer rests on the current melody and a non-empty selection alone,
    // and the base class is not asked. Other names, pasting among them, still go to it.
    if (treatsNotesAsDetected
        && (name->isEqualToCString("KTCut") || name->isEqualToCString("KTCopy") || name->isEqualToCString("KTDelete")
            || name->isEqualToCString("QVCopyAndPasteSelectionToParallelTrackAction")
            || name->isEqualToCString("QVCutAndPasteSelectionToParallelTrackAction")))
        return getCurrentMelody() && getSelectedNotes()->getCount() > 0;
    return QVHrmvView::validateActionName(name);
}

namespace {

// Without the application's notes pasteboard the copies stay in the model:
// a marker stands for them on the general pasteboard.
void offerNotesOnPasteboard()
{
    if (QVNotesPasteboardHost::getHost())
        return;
    const char marker = 1;
    KTPasteboard::getGeneralPasteboard()->reset();
    KTPasteboard::getGeneralPasteboard()->setDataForType(KTData::createWithBytes(&marker, 1), KTSTR("QVNotesPboardType"), 0);
}

} // namespace

// Passes false where _cut passes true, and puts no marker on the pasteboard, so what was offered
// there before a delete stays.
void TestHrmvView::_delete()
{
    log.push_back("_delete");
    if (QVMelody* melody = getCurrentMelody())
        melody->cutSelectedNotes(false);
}

void TestHrmvView::_cut()
{
    log.push_back("_cut");
    if (QVMelody* melody = getCurrentMelody()) {
        melody->cutSelectedNotes(true);
        offerNotesOnPasteboard();
    }
}

void TestHrmvView::_copy()
{
    log.push_back("_copy");
    if (QVMelody* melody = getCurrentMelody()) {
        melody->copySelectedNotesToPasteboard();
        offerNotesOnPasteboard();
    }
}

// Inserts at the end of the melody's sound, so the pasted notes follow the existing ones. The end
// time and result that come back are dropped; the log entry is made even when there is no current
// melody.
void TestHrmvView::_paste(bool replacing)
{
    log.push_back(replacing ? "_paste replacing" : "_paste");
    QVMelody* melody = getCurrentMelody();
    if (!melody)
        return;
    double end = 0;
    int result = 0;
    melody->insertNotesFromPasteboardAtTime(melody->getMelodySoundEnd(), 0, false, &end, false, replacing, &result, 0);
}

void TestHrmvView::_selectAll()
{
    log.push_back("_selectAll");
    if (QVMelody* melody = getCurrentMelody())
        _currentMelodyRep->selectRepsOfTypesForItems(_hitSubrepTypes, melody->melodyNotes());
}

// The four flags are logged but not passed on: the arrangement gets fixed arguments. A cut with
// true, false, false, true logs "neighbour cut 1001". Without an arrangement the answer is false.
bool TestHrmvView::copySelectedNotesToNeighbourTrack(bool cut, bool a, bool b, bool c, bool d)
{
    log.push_back(std::string("neighbour ") + (cut ? "cut" : "copy") + (a ? " 1" : " 0") + (b ? "1" : "0") + (c ? "1" : "0")
        + (d ? "1" : "0"));
    QVArrangement* arrangement = getArrangement();
    return arrangement && arrangement->copyNotesToNeighbourTrack(getSelectedNotes(), cut, 1, true, false, false);
}

//==============================================================================
// Representations

KTList* TestMelodyRep::_displayedSubItemsForType(KTNumber* t)
{
    // A null type, another type or a displayed item that is no melody yields null instead of a
    // list.
    auto* melody = dynamic_cast<QVMelody*>(_displayedItem);
    return melody && t && t->getIntValue() == QVEditorNoteRepType ? melody->melodyNotes() : nullptr;
}

// The new representation is returned with the reference it was created with, which passes to the
// caller.
TZDisplayRep* TestMelodyRep::_newSubrepForType(KTNumber* t)
{
    TestNoteRep* rep = KTNewObject<TestNoteRep>();
    rep->setType(t->getIntValue());
    return rep;
}

void TestMelodyRep::calcRects()
{
    TZRepresentationView* view = getRepresentationView();
    _appearanceRect = _selectionRect = _newBackgroundRect = view ? view->getBounds() : KTZeroRect;
    // Clearing just this bit marks the rectangles as computed and keeps the other invalid flags.
    _invalidMask &= ~TZInvalidShape;
}

// With the anchor at 10 and 100 pixels per second, a note from 1 s to 2.5 s starts at x 110 and is
// 150 wide. In a view of another class, or without a note, the rectangle is zero.
void TestNoteRep::calcRects()
{
    auto* note = dynamic_cast<QVMelodyNote*>(_displayedItem);
    auto* view = dynamic_cast<TestHrmvView*>(getRepresentationView());
    _KTRect r = KTZeroRect;
    if (note && view) {
        const float pps = view->getPixPerSecond();
        const float anchor = view->getContentAnchor().x;
        r = KTMakeRect(anchor + float(note->externalTimeStart()) * pps, view->noteTop,
            float(note->externalTimeEnd() - note->externalTimeStart()) * pps, view->noteHeight);
    }
    _appearanceRect = _selectionRect = _newBackgroundRect = r;
    _invalidMask &= ~TZInvalidShape;
}

//==============================================================================
// The fixture

void HrmvViewTest::SetUp()
{
    // The file panels answer from a queue and keep what they were asked: each
    // test starts with none and leaves none.
    Platform::HeadlessFileDialogs::shared().reset();
    application = KTNewObject<TestFamilyApplication>();
    application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
    document = KTNewObject<QVArrangementDocument>();
    arrangement = document->getArrangement();
    melody = arrangement->getTrackAtIndex(0)->getMelody();
    controller = KTNewObject<QVHrmvViewController>();
    KTWindow* window = controller->makeWindowWithStyle(KTClosableWindowMask);
    window->setContentSize(KTMakeSize(600, 300));
    document->_addWindowController(controller);
    // This reference ends with SetUp; afterwards the window keeps the view alive, and the
    // fixture's pointer is merely borrowed.
    KTRef<TestHrmvView> made = KTRef<TestHrmvView>::adopt(KTNewObject<TestHrmvView>());
    view = made.get();
    view->setFrame(KTMakeRect(0, 0, 600, 300));
    view->setAutosizeToRepresentations(false);
    window->addView(view);
    controller->setHrmvView(view);
    controller->makeWindow();
    window->orderFront();
}

void HrmvViewTest::TearDown()
{
    // melodyRep is set only by showMelody. The representations go while melody, view and document
    // still exist; the controller, document and application follow in that order.
    if (melodyRep)
        melody->disposeRepresentations();
    melodyRep = KTRef<TestMelodyRep>();
    controller->close();
    controller->release();
    document->release();
    application->release();
    // Queued notifications may hold wave segments whose file caches fill on
    // this test's loop: they go before the loop does.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    // Reading sound files shows the process's progress panel, whose window
    // lives on this test's loop: it goes with the loop.
    KTProgressPanel::setProgressPanel(nullptr);
    Platform::HeadlessFileDialogs::shared().reset();
}

// Pitches 6000 and 6200 with length 0.5 and start 1 give notes from 1 to 1.5 s and from 1.5 to 2
// s. A second call does not continue after the first: it begins at its own start, 0 by default.
void HrmvViewTest::addNotes(std::vector<float> pitches, double length, double start)
{
    for (size_t i = 0; i < pitches.size(); ++i) {
        KTRef<QVMelodyNote> made = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        made->initWithValues(start + i * length, start + i * length, start + (i + 1) * length, pitches[i]);
        melody->_insertNoteAtIndex(made.get(), melody->melodyNotes()->getCount());
    }
    // Empties the whole stack, so steps recorded earlier in the test are lost too.
    undo()->clearStack();
}

KTClipView* HrmvViewTest::putIntoClipView()
{
    // The window is fetched before the view is detached, because the view is no longer in it
    // afterwards.
    KTWindow* window = view->getEffectiveWindow();
    // Leaving the window can drop the last other reference to the view; this one bridges the gap
    // until the clip view takes it.
    KTRef<TestHrmvView> keep = KTRef<TestHrmvView>::retain(view);
    view->removeFromSuperview();
    view->setFrame(KTMakeRect(0, 0, 8000, 600));
    KTRef<KTClipView> clip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
    window->addView(clip.get());
    clip->setDocumentView(view);
    clip->setHasHorizontalScroller(true);
    clip->setHasVerticalScroller(true);
    clip->setEnclosingFrame(KTMakeRect(0, 0, 400, 200));
    return clip.get();
}

void HrmvViewTest::showMelody()
{
    melodyRep = KTRef<TestMelodyRep>::adopt(KTNewObject<TestMelodyRep>());
    melody->addRepresentation(melodyRep.get());
    view->addRepresentation(melodyRep.get());
    view->setSelectedRepresentation(melodyRep.get());
    // Going through the pitch tool makes the second call a real change of mode, whatever mode the
    // view was in.
    view->setToolMode(QVEditPitchTool);
    view->setToolMode(QVSelectTool);
    // Comes last, when the representation already belongs to both the melody and the view: the
    // note rectangles are computed from that view.
    melodyRep->addSubRepresentationsOfType(type(QVEditorNoteRepType));
}

// Replaces the selection instead of adding to it; an empty list of indexes leaves nothing
// selected.
void HrmvViewTest::select(std::vector<int> indexes)
{
    melodyRep->deselectAllSubRepresentations();
    KTList* items = KTList::createWithObjects(nullptr);
    for (int i : indexes)
        items->addObject(note(i));
    melodyRep->selectRepsOfTypesForItems(view->getHitSubrepTypes(), items);
}

// The indexes come in the order of the view's selection list. Notes are matched by identity, so
// two notes of equal pitch and length stay distinct.
std::vector<int> HrmvViewTest::selectedIndexes()
{
    std::vector<int> indexes;
    KTList* selected = view->getSelectedNotes();
    for (int i = 0; i < selected->getCount(); ++i)
        indexes.push_back(melody->melodyNotes()->getIndexOfObjectIdenticalTo(selected->getObjectAtIndex(i)));
    return indexes;
}

TZDisplayRep* HrmvViewTest::noteRep(int index) { return melodyRep->getSubRepresentationForItem(note(index), type(QVEditorNoteRepType)); }

std::vector<std::string> HrmvViewTest::undoSteps() { return closedUndoStepNames(undo()); }

// Calls the view's handler directly, with no menu or key event in between, so the name also lands
// in the view's actions.
void HrmvViewTest::perform(const char* name) { view->handleAction(KTAction::createWithName(KTString::createWithCString(name))); }

void HrmvViewTest::postMouse(Platform::InputEvent::Kind kind, float x, float y, unsigned modifiers, int button)
{
    // The screen point is fixed at the time of the call; scrolling or moving the view afterwards
    // does not shift the posted event.
    const _KTPoint p = screen(x, y);
    headless()->postInputEvent(mouseRecord(kind, view->getEffectiveWindow(), p.x, p.y, button, modifiers));
}

// Unlike postMouse, hands the record over for delivery within the call and returns the loop's
// answer.
bool HrmvViewTest::deliverMouse(Platform::InputEvent::Kind kind, float x, float y, unsigned modifiers, int button)
{
    const _KTPoint p = screen(x, y);
    return headless()->deliverInputEvent(mouseRecord(kind, view->getEffectiveWindow(), p.x, p.y, button, modifiers));
}

} // namespace hrmvtest
