// The quantise and scale-snap buttons of the melody-view windows and the
// process-wide cache of the quantise button's faces.
#include "Common/UserInterface/EditorWindows/QVHrmvViewControllerLogic.h"

#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Views/KTRulerView.h"
#include "KTUserInterface/Views/KTScrollView.h"

// Builds the two pull-down buttons beside a scroll view's rulers and keeps them in step with the
// melody view. A controller makes one logic object, has it create the buttons once, then calls the
// update methods whenever the view's state may have changed. Menu choices come back through
// handleAction, which turns item tags into display modes, grids or snap modes on the view. The
// quantise button shows a drawn bitmap instead of a title, and these bitmaps are shared by all
// logic objects through one cache that lasts until the task's clean-up handler runs.
KT_IMPLEMENT_CLASS(QVHrmvViewControllerLogic, KTObject)

namespace {

KTDictionary* gImageCache = nullptr;
bool gControllerCleanUpRegistered = false;

// Clearing the flag along with the cache lets a logic object made afterwards register the handler
// again; otherwise a cache rebuilt after clean-up would never be released.
void QVHrmvViewControllerLogicCleanUpHandler(void*)
{
    KTReleaseAndClear(gImageCache);
    gControllerCleanUpRegistered = false;
}

// One row ties together a menu tag, the grid's length in quanta and the two texts drawn above and
// below the line on the face. Tag lookup and face drawing both read this table, so a new grid
// needs just one row, provided its menu item carries the same tag.
struct GridEntry {
    int tag;
    int quanta;
    const char* upper;
    const char* lower;
};

// Tags 1 to 9 of the quantise menu: the grids, with the texts of their faces.
constexpr GridEntry kGrids[] = {
    {1, -1, "1", "1"},
    {2, 3072, "1", "4"},
    {3, 2048, "T", "4"},
    {4, 1536, "1", "8"},
    {5, 1024, "T", "8"},
    {6, 768, "1", "16"},
    {7, 512, "T", "16"},
    {8, 384, "1", "32"},
    {9, 256, "T", "32"},
};

// Tags 10 and 11 follow directly on the grid tags; handleAction relies on this when it treats
// everything up to 9 as a grid.
constexpr int kSecondsTag = 10;
constexpr int kSmpteTag = 11;
// The two face codes travel in the same int as a quanta value. They are negative and avoid -1,
// which the first grid already uses, so no table row can match them.
constexpr int kSmpteFace = -2;
constexpr int kSecondsFace = -3;

KTString* melodyText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Melody"); }

// The choice indexes the array unchecked, so callers must pass 0 to 2;
// setScaleSnapModeForEditorView tests the range first.
KTString* snapTitle(int choice)
{
    static const char* const titles[] = {"None", "Note", "Scale"};
    return melodyText(titles[choice]);
}

bool named(KTAction* action, const char* name) { return action->getName() && action->getName()->isEqualToCString(name); }

// The chosen item's tag: a pull-down button passes itself along as the
// sending control, whose own tag says nothing about the choice.
int senderTag(KTAction* action)
{
    KTMenuItem* item = action->getSendingMenuItem();
    return item ? item->getTag() : action->getSenderTag();
}

} // namespace

void QVHrmvViewControllerLogic::initObject()
{
    KTObject::initObject();
    // The flag is shared by all instances, so the handler is registered by the first logic object
    // and not again by later ones.
    if (!gControllerCleanUpRegistered) {
        gControllerCleanUpRegistered = true;
        KTTask::getCurrentTask()->registerCleanUpHandler(QVHrmvViewControllerLogicCleanUpHandler, nullptr);
    }
}

void QVHrmvViewControllerLogic::releaseObjects()
{
    KTReleaseAndClear(_scaleSnapPullDownButton);
    KTReleaseAndClear(_quantizePullDownButton);
    // The controller was never retained, so the pointer is just dropped here, unlike the two
    // buttons, whose creation references this object owns.
    _controller = nullptr;
    KTObject::releaseObjects();
}

// Returns an autoreleased object, so a caller that keeps it must retain it. The controller is held
// as a plain pointer and has to outlive the logic's use of it.
QVHrmvViewControllerLogic* QVHrmvViewControllerLogic::createWithController(KTResponder* controller)
{
    QVHrmvViewControllerLogic* logic = KTNewObject<QVHrmvViewControllerLogic>();
    logic->_controller = controller;
    return static_cast<QVHrmvViewControllerLogic*>(logic->autorelease());
}

KTDictionary* QVHrmvViewControllerLogic::_getImageCache()
{
    if (!gImageCache)
        gImageCache = KTNewObject<KTDictionary>();
    return gImageCache;
}

int QVHrmvViewControllerLogic::getTagForQuanta(int quanta)
{
    for (const GridEntry& grid : kGrids)
        if (grid.quanta == quanta)
            return grid.tag;
    // A length that is not in the table falls back to the quarter grid: 768 gives tag 6, while
    // 1000 gives tag 2.
    return 2;
}

//==============================================================================
// The buttons

void QVHrmvViewControllerLogic::createQuantizeButton(KTScrollView* scrollView, KTMenu* menu)
{
    // A second call would overwrite the owned pointer and leak the first button, hence the check
    // that none exists yet.
    KTAssert(_quantizePullDownButton == 0 && _controller != 0);
    KTPullDownButton* button = KTNewObject<KTPullDownButton>();
    _quantizePullDownButton = button;
    button->setBorderStyle(6);
    KTRulerView* ruler = scrollView ? scrollView->getHorizontalRulerView() : nullptr;
    // The horizontal ruler's thickness becomes the button's height, so the button fills the corner
    // next to it. Without a ruler the height is 10.
    button->setFrame(KTMakeRect(0, 0, 10, ruler ? ruler->getRulerWidth() : 10));
    button->setSendsActionOnClick(true);
    button->setActionName(KTSTR("KMToggleQuantizeAction"));
    button->setResponder(_controller);
    button->setMenu(menu);
    if (scrollView)
        scrollView->setVerticalTopAuxiliaryView(button);
}

void QVHrmvViewControllerLogic::createScaleSnapButton(KTScrollView* scrollView, QVHrmvView* view)
{
    KTAssert(_scaleSnapPullDownButton == 0 && _controller != 0);
    KTPullDownButton* button = KTNewObject<KTPullDownButton>();
    _scaleSnapPullDownButton = button;
    button->setBorderStyle(6);
    KTRulerView* ruler = scrollView ? scrollView->getVerticalRulerView() : nullptr;
    button->setFrame(KTMakeRect(0, 0, ruler ? ruler->getRulerWidth() : 10, 10));
    if (KTFont* font = button->getUsedFont())
        button->setFont(font->getFontOfHeight(9));
    button->setTitle(melodyText("Note"));
    button->setResponder(_controller);
    KTString* key = KTSTR("NewArrangementPitchSnapActive");
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    // The stored object is tested first because a missing entry must leave the title at "Note";
    // read as a bool alone it could not be told from a stored false.
    if (preferences->getObjectForKey(key))
        button->setTitle(melodyText(preferences->getBoolValueForKey(key) ? "Note" : "None"));
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    // Tags 0, 1 and 2 are the choices setScaleSnapModeForEditorView expects, so the order of these
    // titles must match its mode table and snapTitle.
    int tag = 0;
    for (const char* title : {"No Pitch Snap", "Note Snap", "Scale Snap"}) {
        KTMenuItem* item = KTMenuItem::createWithParameters(melodyText(title), KTSTR("QVTakeSnapModeAction"), nullptr, view);
        item->setTag(tag++);
        menu->addItem(item);
    }
    button->setMenu(menu.get());
    if (scrollView)
        scrollView->setHorizontalLeftAuxiliaryView(button);
}

void QVHrmvViewControllerLogic::updateQuantizeButton(QVHrmvView* view, QVArrangementDocument* document)
{
    if (!_quantizePullDownButton || !view)
        return;
    const int mode = view->getTimeDisplayMode();
    const int quanta = view->getCurrentQuantizeQuanta();
    // The display mode wins over the grid: mode 1 ticks tag 10 and mode 2 ticks tag 11 whatever
    // the quanta. In any other mode a quanta of 768 ticks tag 6 and draws 1 over 16.
    const int tag = mode == 1 ? kSecondsTag : mode == 2 ? kSmpteTag : getTagForQuanta(quanta);
    if (KTMenu* menu = _quantizePullDownButton->getMenu()) {
        for (int i = 0; i < menu->getItemCount(); ++i) {
            KTMenuItem* item = menu->getItemAtIndex(i);
            item->setChecked(item->getTag() == tag);
        }
        // This has to come after the loop, which sets the tick of every item by its tag and so
        // would overwrite this one. Without a document the item keeps what the loop gave it.
        KTMenuItem* autostretch = menu->getItemWithActionName(KTSTR("QVToggleIsNoteAdaptionToTempoActiveAction"));
        if (autostretch && document)
            autostretch->setChecked(document->isNoteAdaptionToTempoActive());
    }
    const int face = mode == 1 ? kSecondsFace : mode == 2 ? kSmpteFace : quanta;
    _quantizePullDownButton->setImage(getQuantizePopUpImageForQuanta(face, view->isBeatSnapDefaultActive()));
}

void QVHrmvViewControllerLogic::updateScaleSnapButton(QVHrmvView* view)
{
    if (_scaleSnapPullDownButton && view)
        _scaleSnapPullDownButton->setIntValue(view->isScaleSnapDefaultActive() ? 1 : 0);
}

int QVHrmvViewControllerLogic::getScaleSnapModeForEditorView(QVEditorView* view)
{
    // The inverse of the mode table in setScaleSnapModeForEditorView: 3 gives choice 1, 4 gives
    // choice 2, and any other mode or a null view gives 0.
    const int mode = view ? view->getCurrentNoteSnapMode() : 0;
    return mode == 3 ? 1 : mode == 4 ? 2 : 0;
}

// Choice 2, for example, sets mode 4 and the title "Scale". A choice outside 0 to 2 changes
// neither view nor title; a null view still lets the title change.
void QVHrmvViewControllerLogic::setScaleSnapModeForEditorView(int choice, QVEditorView* view)
{
    static const int modes[] = {0, 3, 4};
    if (choice < 0 || choice > 2)
        return;
    if (view)
        view->setCurrentNoteSnapMode(modes[choice]);
    if (_scaleSnapPullDownButton)
        _scaleSnapPullDownButton->setTitle(snapTitle(choice));
}

// True means the action name belongs to this class, even if a missing view or button meant nothing
// was done. False leaves the action to the caller.
bool QVHrmvViewControllerLogic::handleAction(KTAction* action, QVHrmvView* view)
{
    if (!action)
        return false;
    // Null for a melody view that is not an editor view; the two snap actions then do nothing but
    // still count as handled.
    auto* editor = dynamic_cast<QVEditorView*>(view);
    if (named(action, "QVToggleScaleSnapAction")) {
        // The button's int value picks between scale snap (4) and note snap (3); this path never
        // turns snapping off.
        if (editor && _scaleSnapPullDownButton)
            editor->setCurrentNoteSnapMode(_scaleSnapPullDownButton->getIntValue() != 0 ? 4 : 3);
        return true;
    }
    if (named(action, "QVTakeSnapModeAction")) {
        if (editor && _scaleSnapPullDownButton)
            setScaleSnapModeForEditorView(senderTag(action), editor);
        return true;
    }
    if (named(action, "QVTakeQuantizeSizeAction")) {
        if (view && _quantizePullDownButton) {
            const int tag = senderTag(action);
            // Tags 10 and 11 change the time display alone and leave the grid as it is.
            const int mode = tag == kSecondsTag ? 1 : tag == kSmpteTag ? 2 : 0;
            if (mode != view->getTimeDisplayMode())
                view->setTimeDisplayMode(mode);
            // The view takes its grid from the tag, so a grid also returns
            // the display to bars.
            if (tag <= 9)
                view->handleInspectorAction(action, float(tag) + 0.5f, nullptr);
        }
        return true;
    }
    return false;
}

//==============================================================================
// The button's face

KTImage* QVHrmvViewControllerLogic::getQuantizePopUpImageForQuanta(int quanta, bool pressed)
{
    // "S" stays as the face for a quanta that is neither in the table nor one of the two special
    // codes.
    const char* upper = "S";
    const char* lower = nullptr;
    for (const GridEntry& grid : kGrids)
        if (grid.quanta == quanta) {
            upper = grid.upper;
            lower = grid.lower;
        }
    if (quanta == kSmpteFace)
        upper = "SMPTE";
    else if (quanta == kSecondsFace)
        upper = "SEC";

    const _KTRect bounds = _quantizePullDownButton ? _quantizePullDownButton->getBounds() : KTMakeRect(0, 0, 10, 20);
    const _KTSize size = KTMakeSize(bounds.width, bounds.height);
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    KTString* identifier = appearance ? appearance->getIdentifier() : nullptr;
    // A face drawn for one appearance or button size must not stand in for another.
    KTString* key = KTString::createWithFormat("%s%s%i|%gx%g|%s", upper, lower ? lower : "", pressed ? 1 : 0, double(size.width),
        double(size.height), identifier ? identifier->getCString() : "");
    // The cache holds the reference, so callers get a borrowed image. Nothing here evicts entries:
    // each new size or appearance adds faces that stay until clean-up.
    KTDictionary* cache = _getImageCache();
    if (auto* cached = static_cast<KTImage*>(cache->getObjectForKey(key)))
        return cached;

    KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    image->initOffscreenBitmapWithSize(size);
    // The current context is fetched after this call so that the drawing lands in the bitmap;
    // unlockFocus must follow before the image is cached.
    image->lockFocus();
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (appearance) {
        appearance->drawControlBackground(context, 5, KTMakeRect(0, 0, size.width, size.height), 6, pressed ? 1 : 0, true, false, false);
        context->setColor(appearance->getBlackColor());
        if (KTFont* font = appearance->getSmallSystemFont())
            context->setFont(font->getFontOfHeight(9));
    }
    // Grids are drawn as a fraction, the upper text in the top 10 units, the lower text in the
    // next 10 and the line between them at 10. For the two time displays the texts chosen above
    // serve just as cache keys, and a picture is drawn instead; if it cannot be loaded, the face
    // stays at its background.
    if (lower) {
        context->drawStringInRect(KTString::createWithCString(upper), KTMakeRect(0, 0, 15, 10), 2);
        context->drawStringInRect(KTString::createWithCString(lower), KTMakeRect(0, 10, 15, 10), 2);
        context->setLineWidth(1);
        context->strokeLine(3, 10, 10, 10);
    } else if (quanta == kSmpteFace || quanta == kSecondsFace) {
        if (KTImage* picture = KTImage::createWithResourceNamed(KTString::createWithCString(quanta == kSmpteFace ? "TinySMPTE" : "TinySEC")))
            picture->compositeAtPoint(KTMakePoint(5, 3), 2);
    } else
        context->drawStringInRect(KTString::createWithCString(upper), KTMakeRect(0, 5, 15, 10), 2);
    image->unlockFocus();
    cache->setObjectForKey(image.get(), key);
    return image.get();
}
