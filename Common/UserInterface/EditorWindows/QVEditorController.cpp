// The note-editor window: its construction, the score-note strip, the
// melody selector and played-tracks pop-up, its actions and its title.
#include "Common/UserInterface/EditorWindows/QVEditorController.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewControllerLogic.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/MelodyViews/QVScoreNoteView.h"
#include "Common/UserInterface/MelodyViews/QVScrollerOverview.h"
#include "Common/UserInterface/Rulers/QVEditorHorizRulerView.h"
#include "Common/UserInterface/Rulers/QVEditorVertiRulerView.h"
#include "Common/UserInterface/Rulers/QVScoreVertiRulerView.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>

// Registered with its C++ superclass, whose name the class description
// needs: QVHarmovaApplication::getAllOpenHrmvViewControllers and
// getAllOpenHrmvViewsForCurrentArrangement take a document's window
// controllers only when KTCast finds a QVHrmvViewController; registered
// without a superclass name, the note editor would be missing from both, so the
// application would not know the editor that shows a recording (a second
// editor could correct the same detection) nor the views to update.
KT_IMPLEMENT_CLASS(QVEditorController, QVHrmvViewController)

namespace {

constexpr float kTopBand = 45;
constexpr float kPopUpWidth = 110;
constexpr float kPopUpMaxWidth = 200;
constexpr float kScoreStripHeight = 65;
constexpr int kWindowStyle = 54;
constexpr int kFollowsRightEdge = 33;

KTString* editorControllerText(const char* text) { return KTLocale::getUserLocalizedCString(text, "EditorWindow"); }

bool named(KTString* name, const char* text) { return name && name->isEqualToCString(text); }

KTPopUpButton* makePopUp(_KTRect frame, const char* action, const char* toolTip, KTResponder* responder)
{
    KTPopUpButton* popUp = KTNewObject<KTPopUpButton>();
    popUp->setFrame(frame);
    popUp->setAutoresizingMask(kFollowsRightEdge);
    popUp->setToolTip(editorControllerText(toolTip));
    popUp->setActionName(KTString::createWithCString(action));
    popUp->setResponder(responder);
    return popUp;
}

// Wide enough for the longest item, up to 200 pixels; never narrower than before.
void widenToFit(KTPopUpButton* popUp)
{
    const _KTRect frame = popUp->getFrame();
    const float wanted = std::min(popUp->getSizeToFit().width, kPopUpMaxWidth);
    if (wanted > frame.width)
        popUp->setFrame(KTMakeRect(frame.x, frame.y, wanted, frame.height));
}

void setOrigin(KTView* view, float x, float y)
{
    const _KTRect frame = view->getFrame();
    view->setFrame(KTMakeRect(x, y, frame.width, frame.height));
}

} // namespace

void QVEditorController::releaseObjects()
{
    KTReleaseAndClear(_scoreNoteView);
    KTReleaseAndClear(_melodySelector);
    KTReleaseAndClear(_playedTracksPopUp);
    KTReleaseAndClear(_melodyTitles);
    KTReleaseAndClear(_scoreNoteButton);
    KTReleaseAndClear(_timeRuler);
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    if (QVHrmvView* view = getHrmvView())
        center->unregisterObserver(view, nullptr, nullptr);
    center->unregisterObserver(this, nullptr, nullptr);
    QVHrmvViewController::releaseObjects();
}

QVEditorView* QVEditorController::getEditorView() { return dynamic_cast<QVEditorView*>(getHrmvView()); }

//==============================================================================
// The window

void QVEditorController::makeWindow()
{
    KTWindow* window = makeWindowWithStyle(kWindowStyle);
    window->setPreferresSmallControls(true);
    window->setContentSize(KTMakeSize(900, 900 / 1.7f));
    window->moveTo(QVNextWindowLocation(window));
    window->setupGeometryFromPreferences();
    KTRef<KTList> dragTypes = KTRef<KTList>::adopt(KTNewObject<KTList>());
    dragTypes->addObject(KTSTR("KTPosixPathPboardType"));
    window->getRootView()->registerForDraggedTypes(dragTypes.get());
    window->setMinContentSize(KTMakeSize(900, 350));
    window->setTitle(editorControllerText("Edit Melody"));
    const float W = window->getContentSize().width;
    const float H = window->getContentSize().height;
    const _KTRect below = KTMakeRect(0, kTopBand, W, H - kTopBand);

    // The scroll view with both rulers, both scrollers and the zoom buttons.
    KTScrollView* scrollView = KTNewObject<KTScrollView>();
    scrollView->setFrame(below);
    scrollView->setKeepsSpaceForWindowResizeButton(true);
    scrollView->setAutoresizingMask(18);
    scrollView->setHasHorizontalScroller(true);
    scrollView->setHasVerticalScroller(true);
    scrollView->makeZoomButtons();
    KTAssign(_timeRuler, KTNewObject<QVEditorHorizRulerView>());
    _timeRuler->release();
    scrollView->setHorizontalRulerView(_timeRuler);
    KTRef<QVEditorVertiRulerView> pitchRuler = KTRef<QVEditorVertiRulerView>::adopt(KTNewObject<QVEditorVertiRulerView>());
    scrollView->setVerticalRulerView(pitchRuler.get());
    scrollView->setBordered(true);
    scrollView->setBorderStyle(2);
    KTRef<QVHorizScrollerOverview> timeOverview = KTRef<QVHorizScrollerOverview>::adopt(KTNewObject<QVHorizScrollerOverview>());
    scrollView->getHorizontalScroller()->addSubview(timeOverview.get());
    timeOverview->tile();
    KTRef<QVVertiScrollerOverview> pitchOverview = KTRef<QVVertiScrollerOverview>::adopt(KTNewObject<QVVertiScrollerOverview>());
    scrollView->getVerticalScroller()->addSubview(pitchOverview.get());
    pitchOverview->tile();

    KTRef<QVEditorView> editorView = KTRef<QVEditorView>::adopt(KTNewObject<QVEditorView>());
    editorView->setFrame(below);
    setHrmvView(editorView.get());
    scrollView->setDocumentView(editorView.get());
    window->addView(scrollView);

    getLogic()->createScaleSnapButton(scrollView, editorView.get());
    KTRef<KTMenu> quantizeMenu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    const struct {
        const char* title;
        bool localizes;
    } grids[] = {{"Bar", true}, {"1/4", false}, {"1/4 T", false}, {"1/8", false}, {"1/8 T", false}, {"1/16", false},
        {"1/16 T", false}, {"1/32", false}, {"1/32 T", false}, {"Seconds", true}, {"SMPTE", false}};
    for (const auto& grid : grids) {
        KTString* title = grid.localizes ? editorControllerText(grid.title) : KTString::createWithCString(grid.title);
        quantizeMenu->addItem(KTMenuItem::createWithParameters(title, KTSTR("QVTakeQuantizeSizeAction"), nullptr, editorView.get()));
    }
    quantizeMenu->addSeparatorItem();
    quantizeMenu->addItem(
        KTMenuItem::createWithParameters(KTSTR("Autostretch"), KTSTR("QVToggleIsNoteAdaptionToTempoActiveAction"), nullptr, this));
    for (int i = 0; i < quantizeMenu->getItemCount(); ++i)
        quantizeMenu->getItemAtIndex(i)->setTag(i + 1);
    getLogic()->createQuantizeButton(scrollView, quantizeMenu.get());

    makeToolBoxView();
    setShowsToolBar(true);

    KTButton* scoreNoteButton = KTNewObject<KTButton>();
    _scoreNoteButton = scoreNoteButton;
    scoreNoteButton->setFrame(KTMakeRect(0, kTopBand, pitchRuler->getRulerWidth(), _timeRuler->getRulerWidth()));
    scoreNoteButton->setImage(KTImage::imageWithResourceId(2028));
    scoreNoteButton->setActionName(KTSTR("QVToggleShowScoreNotesAction"));
    scoreNoteButton->setToolTip(editorControllerText("Show Score Notes"));
    scoreNoteButton->setResponder(this);
    scoreNoteButton->setBorderStyle(4);
    scrollView->setRulerAuxiliaryView(scoreNoteButton);

    _melodySelector = makePopUp(KTMakeRect(W - 122, 12, kPopUpWidth, 20), "QVSelectEditedMelodyAction", "Select Current Melody", this);
    window->addView(_melodySelector);
    _playedTracksPopUp = makePopUp(KTMakeRect(W - 240, 12, kPopUpWidth, 20), "QVSelectPlayedTracksAction", "Played Tracks Mode", this);
    for (const char* title : {"Play selected", "Play visible", "Play arrangement"})
        _playedTracksPopUp->addItemWithTitle(editorControllerText(title));
    _playedTracksPopUp->setSelectedIndex(0);
    window->addView(_playedTracksPopUp);
    scrollView->release();

    KTRef<KTList> panes = KTRef<KTList>::adopt(KTNewObject<KTList>());
    panes->addObject(KTSTR("QVInspectorMidiSend"));
    panes->addObject(KTSTR("QVInspectorPlayAlgo"));
    showViewControllersAsStoredInPreferences(panes.get());

    auto* document = dynamic_cast<QVArrangementDocument*>(getDocument());
    QVArrangement* arrangement = document ? document->getArrangement() : nullptr;
    _timeRuler->setArrangement(arrangement);
    QVHrmvViewController::makeWindow();

    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    if (arrangement) {
        center->registerObserver(this, KTSTR("ArrangementDidChangeNotification"), arrangement);
        center->registerObserver(this, KTSTR("ArrangementDidResortTracksNotification"), arrangement);
    }
    for (const char* name : {"ToneScaleTuningDidChangeNotification", "ToneScaleKeyStepsDidChangeNotification",
             "QVNotesWereAddedToMelodyNotification"})
        center->registerObserver(editorView.get(), KTString::createWithCString(name), nullptr);

    if (KTPreferences::getDefaultPreferences()->getBoolValueForKey(KTSTR("QVHrmvViewShowsScoreNotes")) && !_scoreNoteView)
        createScoreNoteView();
    updateControls(true);
    widenToFit(_melodySelector);
    widenToFit(_playedTracksPopUp);
    _updateMelodySelectorAndPlayedTracksPopupGeometry();
    _controllerSetupDidChange();
}

_KTRect QVEditorController::getInspectorFrame() { return QVHrmvViewController::getInspectorFrame(); }

//==============================================================================
// Layout

void QVEditorController::_controllerSetupDidChange()
{
    QVHrmvViewController::_controllerSetupDidChange();
    for (KTPopUpButton* popUp : {_melodySelector, _playedTracksPopUp})
        if (popUp && popUp->getSuperview())
            popUp->bringToFront();
    _updateMelodySelectorAndPlayedTracksPopupGeometry();
}

void QVEditorController::_updateMelodySelectorAndPlayedTracksPopupGeometry()
{
    KTWindow* window = getWindow();
    if (!_melodySelector || !_playedTracksPopUp || !window)
        return;
    const float W = window->getContentSize().width;
    const float y = getInspectorView() ? getInspectorView()->getFrame().y : _melodySelector->getFrame().y;
    const float selectorX = W - _melodySelector->getFrame().width - 12;
    setOrigin(_melodySelector, selectorX, y);
    setOrigin(_playedTracksPopUp, selectorX - (_playedTracksPopUp->getFrame().width + 8), y);
}

float QVEditorController::getRightInspectorMargin()
{
    KTWindow* window = getWindow();
    if (!window || !_playedTracksPopUp || !_playedTracksPopUp->getSuperview())
        return 0;
    return window->getContentSize().width - _playedTracksPopUp->getFrame().x - 8;
}

void QVEditorController::showMelodySelectorAndPlayedTracksPopup(bool show)
{
    KTWindow* window = getWindow();
    if (!_melodySelector || !_playedTracksPopUp)
        return;
    for (KTPopUpButton* popUp : {_melodySelector, _playedTracksPopUp}) {
        if (show && !popUp->getSuperview() && window)
            window->addView(popUp);
        else if (!show && popUp->getSuperview())
            popUp->removeFromSuperview();
    }
    _controllerSetupDidChange();
}

//==============================================================================
// The score-note strip

QVScoreNoteView* QVEditorController::createScoreNoteViewForEditiorView(QVEditorView* editorView)
{
    editorView->storeVisibleRect();
    KTView* clip = editorView->getEnclosingClipView();
    const _KTRect r = clip ? clip->getFrame() : editorView->getFrame();
    QVScoreNoteView* scoreView = KTNewObject<QVScoreNoteView>();
    scoreView->setFrame(KTMakeRect(r.x, r.y, r.width, kScoreStripHeight));
    KTRef<KTClipView> scoreClip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
    scoreClip->setEnclosingFrame(KTMakeRect(r.x, r.y, r.width, kScoreStripHeight));
    scoreClip->setAutoresizingMask(KTViewWidthSizable);
    scoreClip->setDocumentView(scoreView);
    KTRef<QVScoreVertiRulerView> staffHead = KTRef<QVScoreVertiRulerView>::adopt(KTNewObject<QVScoreVertiRulerView>());
    scoreClip->setVerticalRulerView(staffHead.get());
    editorView->setScoreNoteView(scoreView);
    scoreView->setHrmvView(editorView);
    scoreView->setMelody(editorView->getCurrentMelody());
    if (auto* scrollView = dynamic_cast<KTScrollView*>(editorView->getEnclosingScrollView()))
        scrollView->setHorizontalClient(scoreClip.get());
    editorView->scrollBottomEgdeOfStoredRectToVisible();
    return static_cast<QVScoreNoteView*>(scoreView->autorelease());
}

QVScoreNoteView* QVEditorController::createScoreNoteView()
{
    if (_scoreNoteView)
        return _scoreNoteView;
    QVEditorView* editor = getEditorView();
    if (!editor)
        return nullptr;
    KTAssign(_scoreNoteView, createScoreNoteViewForEditiorView(editor));
    return _scoreNoteView;
}

void QVEditorController::removeScoreNoteView()
{
    if (!_scoreNoteView)
        return;
    QVEditorView* editor = getEditorView();
    if (editor)
        editor->storeVisibleRect();
    if (auto* scrollView = dynamic_cast<KTScrollView*>(editor ? editor->getEnclosingScrollView() : nullptr))
        scrollView->setHorizontalClient(nullptr);
    _scoreNoteView->setMelody(nullptr);
    if (editor)
        editor->setScoreNoteView(nullptr);
    KTReleaseAndClear(_scoreNoteView);
    if (editor)
        editor->scrollBottomEgdeOfStoredRectToVisible();
}

void QVEditorController::addMelodies(KTList* melodies)
{
    if (QVEditorView* editor = getEditorView())
        editor->addMelodies(melodies);
}

//==============================================================================
// Refreshing

void QVEditorController::updateControls(bool full)
{
    QVEditorView* editor = getEditorView();
    QVArrangement* arrangement = editor ? editor->getArrangement() : nullptr;
    if (!arrangement)
        return;
    QVHrmvViewController::updateControls(full);
    if (!full)
        return;
    QVMelody* current = editor->getCurrentMelody();
    if (_melodySelector) {
        KTRef<KTList> titles = KTRef<KTList>::adopt(KTNewObject<KTList>());
        KTList* tracks = arrangement->getTracks();
        for (int i = 0; tracks && i < tracks->getCount(); ++i) {
            QVMelody* melody = static_cast<QVTrack*>(tracks->getObjectAtIndex(i))->getMelody();
            if (melody && (melody->hasDetectedNotes() || melody->isEmpty()))
                titles->addObject(melody->getUniqueMelodyName());
            else
                titles->addObject(KTString::createWithFormatString(editorControllerText("%d. (not detected)"), i + 1));
        }
        KTAssign(_melodyTitles, titles.get());
        _melodySelector->setItemTitles(titles.get());
        _melodySelector->addItemWithTitle(editorControllerText(current ? "Remove from Editor" : "Nothing in Editor"));
        const int last = _melodySelector->getItemCount() - 1;
        auto* track = current ? dynamic_cast<QVTrack*>(current->getTrack()) : nullptr;
        _melodySelector->setSelectedIndex(track ? track->getTrackNumber() : last);
    }
    if (KTDocument* document = getDocument())
        takeWindowTitleFromFilePath(document->getFilePath());
    if (_playedTracksPopUp)
        _playedTracksPopUp->setSelectedIndex(editor->getPlayedTracksMode());
}

void QVEditorController::takeWindowTitleFromFilePath(KTFilePath* path)
{
    KTWindow* window = getWindow();
    if (!window)
        return;
    KTString* documentName = path ? path->getLastPathComponent() : editorControllerText("Untitled Arrangement");
    QVEditorView* editor = getEditorView();
    QVMelody* melody = editor ? editor->getCurrentMelody() : nullptr;
    KTString* melodyName = melody ? melody->getMelodyName() : nullptr;
    if (melodyName && melodyName->getLength() > 0)
        window->setTitle(KTString::createWithFormat("%s - %s", documentName->getCString(), melodyName->getCString()));
    else
        window->setTitle(documentName);
}

void QVEditorController::updateMenu()
{
    QVHrmvViewController::updateMenu();
    auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication());
    if (KTMenuItem* item = application ? application->getScoreNotesMenuItem() : nullptr)
        item->setChecked(showsScoreNotes());
}

void QVEditorController::close()
{
    removeScoreNoteView();
    for (KTControl* control : std::initializer_list<KTControl*>{_melodySelector, _playedTracksPopUp, _scoreNoteButton})
        if (control)
            control->setResponder(nullptr);
    KTReleaseAndClear(_melodySelector);
    KTReleaseAndClear(_playedTracksPopUp);
    KTReleaseAndClear(_scoreNoteButton);
    if (_timeRuler)
        _timeRuler->setArrangement(nullptr);
    KTReleaseAndClear(_timeRuler);
    QVHrmvViewController::close();
}

//==============================================================================
// Actions and notifications

bool QVEditorController::validateActionName(KTString* name)
{
    for (const char* own :
        {"QVSetPlayedTracksToSelectedTrackAction", "QVSetPlayedTracksToVisibleTracksAction", "QVSetPlayedTracksToArrangementAction"})
        if (named(name, own))
            return true;
    return QVHrmvViewController::validateActionName(name);
}

void QVEditorController::choosePlayedTracks(int mode)
{
    if (_playedTracksPopUp)
        _playedTracksPopUp->setSelectedIndex(mode);
    if (QVEditorView* editor = getEditorView())
        editor->setPlayedTracksMode(mode);
}

void QVEditorController::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    QVEditorView* editor = getEditorView();
    if (named(name, "QVToggleShowScoreNotesAction")) {
        if (_scoreNoteView)
            removeScoreNoteView();
        else
            createScoreNoteView();
        KTPreferences::getDefaultPreferences()->setObjectForKey(
            KTNumber::createWithBoolValue(_scoreNoteView != nullptr), KTSTR("QVHrmvViewShowsScoreNotes"));
        updateMenu();
        return;
    }
    if (named(name, "QVSelectEditedMelodyAction")) {
        if (editor && _melodySelector) {
            const int chosen = _melodySelector->getSelectedIndex();
            const bool last = chosen == _melodySelector->getItemCount() - 1;
            editor->handleInspectorAction(action, last ? -1.0f : float(chosen) + 0.5f, nullptr);
        }
        return;
    }
    if (named(name, "QVSelectPlayedTracksAction")) {
        if (editor && _playedTracksPopUp)
            editor->handleInspectorAction(action, float(_playedTracksPopUp->getSelectedIndex()) + 0.5f, nullptr);
        return;
    }
    const char* const modes[] = {
        "QVSetPlayedTracksToSelectedTrackAction", "QVSetPlayedTracksToVisibleTracksAction", "QVSetPlayedTracksToArrangementAction"};
    for (int mode = 0; mode < 3; ++mode)
        if (named(name, modes[mode])) {
            choosePlayedTracks(mode);
            return;
        }
    QVHrmvViewController::handleAction(action);
}

void QVEditorController::handleNotification(KTNotification* notification)
{
    KTString* name = notification ? notification->getName() : nullptr;
    if (named(name, "ArrangementDidChangeNotification") || named(name, "ArrangementDidResortTracksNotification")) {
        if (QVHrmvView* view = getHrmvView())
            view->updateInspectors(true);
        return;
    }
    QVHrmvViewController::handleNotification(notification);
}
