// The arrangement window: its construction, the score-notes toggle and the
// application's menu check mark.
#include "Common/UserInterface/EditorWindows/QVArrangementController.h"

#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewControllerLogic.h"
#include "Common/UserInterface/MelodyViews/QVArrangementView.h"
#include "Common/UserInterface/Rulers/QVArrangeHorizRulerView.h"
#include "Common/UserInterface/Rulers/QVArrangeVertiRulerView.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Registered with its C++ superclass, whose name the class description
// needs: QVHarmovaApplication::getAllOpenHrmvViewControllers and
// getAllOpenHrmvViewsForCurrentArrangement take a document's window
// controllers only when KTCast finds a QVHrmvViewController; registered
// without a superclass name, the arrangement window would be missing from both, so the
// application would not know the editor that shows a recording (a second
// editor could correct the same detection) nor the views to update.
KT_IMPLEMENT_CLASS(QVArrangementController, QVHrmvViewController)

namespace {

constexpr int kArrangementWindowStyle = 54;

KTString* arrangementWindowText(const char* text) { return KTLocale::getUserLocalizedCString(text, "ArrangementWindow"); }

} // namespace

void QVArrangementController::detachRulers()
{
    // The scroll view was given the rulers too, so dropping our references need not destroy them.
    // Their arrangement is cleared first so that a surviving ruler holds no pointer to it. Both
    // close and releaseObjects come here; the second call finds null and does nothing.
    if (_timeRuler)
        _timeRuler->setArrangement(nullptr);
    if (_trackRuler)
        _trackRuler->setArrangement(nullptr);
    KTReleaseAndClear(_timeRuler);
    KTReleaseAndClear(_trackRuler);
}

void QVArrangementController::releaseObjects()
{
    detachRulers();
    KTReleaseAndClear(_scoreNoteButton);
    QVHrmvViewController::releaseObjects();
}

// Gives null when no view is set or it is of another class, so the callers that run outside
// makeWindow test the result.
QVArrangementView* QVArrangementController::getArrangementView() { return dynamic_cast<QVArrangementView*>(getHrmvView()); }

void QVArrangementController::makeWindow()
{
    // The window is built in a fixed order: geometry first, then the scroll view with rulers and
    // document view, then the menu and button that refer to them, and last the arrangement, the
    // panes and the base's part.
    KTWindow* window = makeWindowWithStyle(kArrangementWindowStyle);
    window->setContentSize(KTMakeSize(720, 450));
    window->setPreferresSmallControls(true);
    window->moveTo(QVNextWindowLocation(window));
    // Comes after the default size and position so that stored geometry can replace them. The
    // width and height for the scroll view are read further down for the same reason.
    window->setupGeometryFromPreferences();
    KTRef<KTList> dragTypes = KTRef<KTList>::adopt(KTNewObject<KTList>());
    dragTypes->addObject(KTSTR("KTPosixPathPboardType"));
    window->getRootView()->registerForDraggedTypes(dragTypes.get());
    window->setMinContentSize(KTMakeSize(720, 350));
    window->setTitle(arrangementWindowText("Untitled Arrangement"));
    const float W = window->getContentSize().width;
    const float H = window->getContentSize().height;

    KTScrollView* scrollView = KTNewObject<KTScrollView>();
    scrollView->setFrame(KTMakeRect(0, 0, W, H));
    scrollView->setKeepsSpaceForWindowResizeButton(true);
    scrollView->setAutoresizingMask(18);
    scrollView->setHasHorizontalScroller(true);
    scrollView->setHasVerticalScroller(true);
    scrollView->makeZoomButtons();
    KTAssign(_timeRuler, KTNewObject<QVArrangeHorizRulerView>());
    // KTNewObject hands over one reference and KTAssign takes another. This gives back the first,
    // leaving the member as the controller's only hold; the track ruler below is treated alike.
    _timeRuler->release();
    scrollView->setHorizontalRulerView(_timeRuler);
    KTAssign(_trackRuler, KTNewObject<QVArrangeVertiRulerView>());
    _trackRuler->release();
    scrollView->setVerticalRulerView(_trackRuler);
    scrollView->setBordered(true);
    scrollView->setBorderStyle(2);

    KTRef<QVArrangementView> arrangementView = KTRef<QVArrangementView>::adopt(KTNewObject<QVArrangementView>());
    arrangementView->setFrame(KTMakeRect(0, 0, 5000, 1000));
    // From here on getArrangementView finds the view, which handleAction and updateMenu depend on.
    setHrmvView(arrangementView.get());
    scrollView->setDocumentView(arrangementView.get());
    window->addView(scrollView);

    // The logic object is used below to create the quantise button, so its absence is raised here,
    // before the menu is built.
    if (!getLogic())
        KTException::raiseFormat(KTSTR("KTAssertionException"), "_logic != 0");
    KTRef<KTMenu> quantizeMenu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    // The flag marks the titles that are words and go through the localised texts. Note values and
    // SMPTE are shown as spelled here.
    const struct {
        const char* title;
        bool localizes;
    } grids[] = {{"Bar", true}, {"1/4", false}, {"1/4 T", false}, {"1/8", false}, {"1/8 T", false}, {"1/16", false},
        {"1/16 T", false}, {"1/32", false}, {"1/32 T", false}, {"Seconds", true}, {"SMPTE", false}};
    for (const auto& grid : grids) {
        KTString* title = grid.localizes ? arrangementWindowText(grid.title) : KTString::createWithCString(grid.title);
        // Grid choices are sent to the arrangement view, while the Autostretch item below is sent
        // to this controller.
        quantizeMenu->addItem(KTMenuItem::createWithParameters(title, KTSTR("QVTakeQuantizeSizeAction"), nullptr, arrangementView.get()));
    }
    quantizeMenu->addSeparatorItem();
    quantizeMenu->addItem(
        KTMenuItem::createWithParameters(KTSTR("Autostretch"), KTSTR("QVToggleIsNoteAdaptionToTempoActiveAction"), nullptr, this));
    // Tags follow the position in the menu, starting at 1: Bar gets 1, 1/4 gets 2 and SMPTE gets
    // 11. An entry inserted in between therefore renumbers those after it.
    for (int i = 0; i < quantizeMenu->getItemCount(); ++i)
        quantizeMenu->getItemAtIndex(i)->setTag(i + 1);
    getLogic()->createQuantizeButton(scrollView, quantizeMenu.get());

    setShowsToolBar(false);

    KTButton* scoreNoteButton = KTNewObject<KTButton>();
    KTAssign(_scoreNoteButton, scoreNoteButton);
    // The button fills the corner where the two rulers meet: as wide as the track ruler and as
    // high as the time ruler is thick. Both rulers must exist by now.
    scoreNoteButton->setFrame(KTMakeRect(0, 0, _trackRuler->getRulerWidth(), _timeRuler->getRulerWidth()));
    scoreNoteButton->setImage(KTImage::imageWithResourceId(2028));
    scoreNoteButton->setActionName(KTSTR("QVToggleShowScoreNotesAction"));
    scoreNoteButton->setToolTip(arrangementWindowText("Show Score Notes"));
    // The button calls back into this controller, so close has to clear the responder again.
    scoreNoteButton->setResponder(this);
    scoreNoteButton->setBorderStyle(4);
    scrollView->setRulerAuxiliaryView(scoreNoteButton);
    scoreNoteButton->release();

    auto* document = dynamic_cast<QVArrangementDocument*>(getDocument());
    // A controller without an arrangement document hands null to the view and both rulers, which
    // then start without an arrangement.
    QVArrangement* arrangement = document ? document->getArrangement() : nullptr;
    arrangementView->setArrangement(arrangement);
    _timeRuler->setArrangement(arrangement);
    _trackRuler->setArrangement(arrangement);

    KTRef<KTList> panes = KTRef<KTList>::adopt(KTNewObject<KTList>());
    panes->addObject(KTSTR("QVInspectorMidiSend"));
    panes->addObject(KTSTR("QVInspectorPlayAlgo"));
    showViewControllersAsStoredInPreferences(panes.get());

    // The base's part comes after the view, the rulers and the panes have been set up.
    QVHrmvViewController::makeWindow();
    scrollView->release();

    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    // The preference is applied by a toggle, not a set, which relies on a new view starting with
    // its score notes hidden. A stored false leaves the view as it is.
    if (preferences && preferences->getBoolValueForKey(KTSTR("QVArrangementViewShowsScoreNotes")))
        arrangementView->toggleWantsToShowScoreNotes();
}

_KTRect QVArrangementController::getInspectorFrame() { return QVHrmvViewController::getInspectorFrame(); }

void QVArrangementController::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    QVArrangementView* view = getArrangementView();
    // Without a view even this action goes on to the base, and the preference is not touched.
    if (name && name->isEqualToCString("QVToggleShowScoreNotesAction") && view) {
        view->toggleWantsToShowScoreNotes();
        if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
            preferences->setObjectForKey(KTNumber::createWithBoolValue(view->wantsToShowScoreNotes()), KTSTR("QVArrangementViewShowsScoreNotes"));
        // Brings the check mark in line with the view at once.
        updateMenu();
        return;
    }
    QVHrmvViewController::handleAction(action);
}

void QVArrangementController::updateMenu()
{
    QVHrmvViewController::updateMenu();
    auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication());
    QVArrangementView* view = getArrangementView();
    // Without an application or menu item there is nothing to mark; without a view the item is
    // unchecked.
    if (KTMenuItem* item = application ? application->getScoreNotesMenuItem() : nullptr)
        item->setChecked(view && view->wantsToShowScoreNotes());
}

// A batch of scripted sound files goes on once the user closes the window.
void QVArrangementController::windowDidClose()
{
    // Closing in the base may drop the last other reference to this controller, yet it is still
    // passed to the application afterwards. The local reference keeps it alive until the method
    // ends.
    KTRef<QVArrangementController> keep = KTRef<QVArrangementController>::retain(this);
    QVHrmvViewController::windowDidClose();
    if (auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication()))
        application->arrangementWindowDidClose(this);
}

void QVArrangementController::close()
{
    if (_scoreNoteButton)
        _scoreNoteButton->setResponder(nullptr);
    KTReleaseAndClear(_scoreNoteButton);
    detachRulers();
    QVHrmvViewController::close();
}
