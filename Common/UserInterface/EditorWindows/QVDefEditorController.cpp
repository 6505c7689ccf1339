// The definition-editor window: its construction with the always-present
// score-note strip, its title and its saving.
#include "Common/UserInterface/EditorWindows/QVDefEditorController.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewControllerLogic.h"
#include "Common/UserInterface/MelodyViews/QVDefEditorView.h"
#include "Common/UserInterface/MelodyViews/QVScoreNoteView.h"
#include "Common/UserInterface/MelodyViews/QVScrollerOverview.h"
#include "Common/UserInterface/Rulers/QVEditorHorizRulerView.h"
#include "Common/UserInterface/Rulers/QVEditorVertiRulerView.h"
#include "Common/UserInterface/Rulers/QVScoreVertiRulerView.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Builds the window in which one melody's definition is edited, and passes editing and saving on
// to its definition view. makeWindow stacks a score-note strip above the main pitch view, links
// the two views to each other and registers the main view for tone-scale notifications;
// releaseObjects undoes that registration. The melody comes in through setEditedMelody, and
// saveQVD goes the same way to the view, so both have an effect only once the view exists. On
// closing, the application is told after the base has finished.
KT_IMPLEMENT_CLASS(QVDefEditorController, QVEditorController)

namespace {

// Space left free above the scroll view. The scroll view and the score strip both start at this
// height, and the height calculations subtract it.
constexpr float kDefinitionTopBand = 45;
constexpr float kDefinitionScoreStripHeight = 65;

KTString* localizedDefinitionText(const char* text) { return KTLocale::getUserLocalizedCString(text, "DefinitionWindow"); }

} // namespace

void QVDefEditorController::releaseObjects()
{
    KTReleaseAndClear(_definitionScoreNoteView);
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // The view was registered in makeWindow, so it must be taken off the notification center while
    // it can still be reached, before the base releases its objects.
    if (QVHrmvView* view = getHrmvView())
        center->unregisterObserver(view, nullptr, nullptr);
    center->unregisterObserver(this, nullptr, nullptr);
    QVEditorController::releaseObjects();
}

QVDefEditorView* QVDefEditorController::getDefEditorView() { return dynamic_cast<QVDefEditorView*>(getHrmvView()); }

//==============================================================================
// The window

void QVDefEditorController::makeWindow()
{
    // Calls the general window creation directly, passing over the versions in between.
    // QVHrmvViewController's part runs at the end, once the views it works with are in place.
    KTViewController::makeWindow();
    KTWindow* window = getWindow();
    window->setPreferresSmallControls(true);
    window->setContentSize(KTMakeSize(900, 450));
    window->moveTo(KTMakePoint(100, 100));
    window->setMinContentSize(KTMakeSize(900, 350));
    window->setupGeometryFromPreferences();
    window->setTitle(localizedDefinitionText("Define Original Melody"));
    // Read after the stored geometry has been applied, so the views are laid out for the size the
    // window really has.
    const float W = window->getContentSize().width;
    const float H = window->getContentSize().height;

    KTScrollView* scrollView = KTNewObject<KTScrollView>();
    // In a window of 900 by 450 the scroll view starts at 45 and is 900 by 405.
    scrollView->setFrame(KTMakeRect(0, kDefinitionTopBand, W, H - kDefinitionTopBand));
    scrollView->setKeepsSpaceForWindowResizeButton(true);
    scrollView->setAutoresizingMask(18);
    scrollView->setHasHorizontalScroller(true);
    scrollView->setHasVerticalScroller(true);
    scrollView->makeZoomButtons();
    KTRef<QVEditorHorizRulerView> timeRuler = KTRef<QVEditorHorizRulerView>::adopt(KTNewObject<QVEditorHorizRulerView>());
    scrollView->setHorizontalRulerView(timeRuler.get());
    KTRef<QVEditorVertiRulerView> pitchRuler = KTRef<QVEditorVertiRulerView>::adopt(KTNewObject<QVEditorVertiRulerView>());
    scrollView->setVerticalRulerView(pitchRuler.get());
    scrollView->setBordered(true);
    scrollView->setBorderStyle(2);
    for (KTScroller* scroller : {scrollView->getHorizontalScroller(), scrollView->getVerticalScroller()}) {
        if (!scroller)
            continue;
        // Each scroller gets an overview of its own direction, chosen by comparing it with the
        // horizontal one. The overview is tiled only after it has been added, when it has a
        // scroller around it.
        KTRef<QVScrollerOverview> overview = scroller == scrollView->getHorizontalScroller()
            ? KTRef<QVScrollerOverview>::adopt(KTNewObject<QVHorizScrollerOverview>())
            : KTRef<QVScrollerOverview>::adopt(KTNewObject<QVVertiScrollerOverview>());
        scroller->addSubview(overview.get());
        overview->tile();
    }

    const float scrollerWidth = KTAppearance::getCurrentAppearance()->getVerticalScrollerWidth();
    const float w = W - pitchRuler->getRulerWidth() - scrollerWidth;
    // What remains for the pitch view once the top band, the time ruler, the scroller and the
    // score strip are taken off. At a window height of 450 that is 340 less the ruler and scroller
    // thickness.
    const float h = (H - kDefinitionTopBand) - timeRuler->getRulerWidth() - scrollerWidth - kDefinitionScoreStripHeight;
    KTRef<QVDefEditorView> definitionView = KTRef<QVDefEditorView>::adopt(KTNewObject<QVDefEditorView>());
    definitionView->setFrame(KTMakeRect(0, kDefinitionTopBand, w, h));
    setHrmvView(definitionView.get());
    scrollView->setDocumentView(definitionView.get());
    window->addView(scrollView);

    KTRef<KTMenu> quantizeMenu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    const struct {
        const char* title;
        bool localizes;
    } grids[] = {{"Bar", true}, {"1/4", false}, {"1/4 T", false}, {"1/8", false}, {"1/8 T", false}, {"1/16", false},
        {"1/16 T", false}, {"1/32", false}, {"1/32 T", false}, {"Seconds", true}, {"SMPTE", false}};
    // All entries are sent to the definition view. There is no separator and no Autostretch entry
    // here, so the tags set below run from 1 for Bar to 11 for SMPTE.
    for (const auto& grid : grids) {
        KTString* title = grid.localizes ? localizedDefinitionText(grid.title) : KTString::createWithCString(grid.title);
        quantizeMenu->addItem(KTMenuItem::createWithParameters(title, KTSTR("QVTakeQuantizeSizeAction"), nullptr, definitionView.get()));
    }
    for (int i = 0; i < quantizeMenu->getItemCount(); ++i)
        quantizeMenu->getItemAtIndex(i)->setTag(i + 1);
    getLogic()->createQuantizeButton(scrollView, quantizeMenu.get());

    KTAssign(_definitionScoreNoteView, KTNewObject<QVScoreNoteView>());
    // Gives back the creation reference; the one KTAssign took stays with the member until
    // releaseObjects.
    _definitionScoreNoteView->release();
    _definitionScoreNoteView->setFrame(KTMakeRect(0, kDefinitionTopBand, w, kDefinitionScoreStripHeight));
    // The strip sits in a clip view of its own, as wide as the pitch view and with its own
    // vertical ruler, so it is not part of the scroll view's document view.
    KTRef<KTClipView> scoreClip = KTRef<KTClipView>::adopt(KTNewObject<KTClipView>());
    scoreClip->setEnclosingFrame(KTMakeRect(0, kDefinitionTopBand, w, kDefinitionScoreStripHeight));
    scoreClip->setAutoresizingMask(KTViewWidthSizable);
    scoreClip->setDocumentView(_definitionScoreNoteView);
    KTRef<QVScoreVertiRulerView> scoreRuler = KTRef<QVScoreVertiRulerView>::adopt(KTNewObject<QVScoreVertiRulerView>());
    scoreClip->setVerticalRulerView(scoreRuler.get());
    // The two views need to know each other, so the link is set in both directions.
    definitionView->setScoreNoteView(_definitionScoreNoteView);
    _definitionScoreNoteView->setHrmvView(definitionView.get());
    scrollView->setHorizontalClient(scoreClip.get());

    makeToolBoxView();
    setShowsToolBar(true);
    scrollView->release();
    setShowsViewControllerWithClassname(KTSTR("QVInspectorPlayAlgo"), true);
    QVHrmvViewController::makeWindow();

    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // The observer is the view, not this controller, which is why releaseObjects unregisters the
    // view separately.
    for (const char* name : {"ToneScaleTuningDidChangeNotification", "ToneScaleKeyStepsDidChangeNotification"})
        center->registerObserver(definitionView.get(), KTString::createWithCString(name), nullptr);
}

_KTRect QVDefEditorController::getInspectorFrame() { return QVHrmvViewController::getInspectorFrame(); }

// The empty body keeps the base's version from running, whichever flag is passed.
void QVDefEditorController::showMelodySelectorAndPlayedTracksPopup(bool) {}

// The path is ignored and the title comes from the melody being shown: one named Verse gives
// "Verse.qvd". With no view, no melody or an empty name the localised general title is used.
void QVDefEditorController::takeWindowTitleFromFilePath(KTFilePath*)
{
    KTWindow* window = getWindow();
    if (!window)
        return;
    QVHrmvView* view = getHrmvView();
    QVMelody* melody = view ? view->getCurrentMelody() : nullptr;
    KTString* name = melody ? melody->getMelodyName() : nullptr;
    if (name && name->getLength() > 0)
        window->setTitle(KTString::createWithFormat("%s.qvd", name->getCString()));
    else
        window->setTitle(localizedDefinitionText("Edit Definition"));
}

//==============================================================================
// The definition

void QVDefEditorController::setEditedMelody(QVMelody* edited, QVMelody*)
{
    // If there is no definition view the call does nothing, and the melody is not remembered for
    // later.
    if (QVDefEditorView* view = getDefEditorView())
        view->setEditedMelody(edited);
}

void QVDefEditorController::saveQVD()
{
    // Reached from the definition document's save, which has stopped playback by then. Without a
    // definition view nothing is written.
    if (QVDefEditorView* view = getDefEditorView())
        view->saveQVD();
}

//==============================================================================
// Actions and closing

bool QVDefEditorController::validateActionName(KTString* name)
{
    // Refused before the base editor is asked, so its own rule cannot enable the action here.
    if (isNamed(name, "QVToggleShowMidiIOAction"))
        return false;
    return QVEditorController::validateActionName(name);
}

// The application's series of definition checks goes on with the next file.
void QVDefEditorController::windowDidClose()
{
    // The base's closing may release this controller, which is still handed to the application
    // below, so it is held until the method ends.
    KTRef<QVDefEditorController> keep = KTRef<QVDefEditorController>::retain(this);
    QVEditorController::windowDidClose();
    if (auto* application = KTCast<QVHarmovaApplication>(KTApplication::getApplication()))
        application->defineEditorDidClose(this);
}
