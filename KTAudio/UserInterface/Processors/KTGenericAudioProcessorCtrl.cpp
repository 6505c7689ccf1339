/*
 * Builds a processor's editor in one pass and then keeps it current by index. makeView has the
 * base class make the plain view, then installControls stacks the rows in a document view inside a
 * scroll view, asking installControl for each one. Finished rows collect in _parameterControllers
 * in parameter order, and both refresh methods walk or index that list. The list exists between
 * initObject and releaseObjects; outside that span the refreshes do nothing.
 */
#include "KTAudio/UserInterface/Processors/KTGenericAudioProcessorCtrl.h"

#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTAudio/UserInterface/Processors/KTGenericAudioParameterCtrl.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTScrollView.h"

KT_IMPLEMENT_CLASS(KTGenericAudioProcessorCtrl, KTAudioProcessorController)
KT_IMPLEMENT_CLASS(KTGenericDocumentView, KTView)

namespace {

// Higher columns scroll.
constexpr float kMaximumColumnHeight = 400;

} // namespace

void KTGenericAudioProcessorCtrl::initObject()
{
    KTAudioProcessorController::initObject();
    _parameterControllers = KTNewObject<KTList>();
}

void KTGenericAudioProcessorCtrl::releaseObjects()
{
    // An installed row and its view hold each other (the view's next
    // responder, the controls' responder); outside a closing window nothing
    // else breaks those links, so the editor does before it lets go.
    for (int i = 0; _parameterControllers && i < _parameterControllers->getCount(); ++i)
        static_cast<KTGenericAudioParameterCtrl*>(_parameterControllers->getObjectAtIndex(i))->responderHierarchyWillBeReleased();
    // Clearing the pointer as well as releasing the list lets the null checks in the refresh
    // methods catch a call that comes after this point.
    KTReleaseAndClear(_parameterControllers);
    KTAudioProcessorController::releaseObjects();
}

void KTGenericAudioProcessorCtrl::makeView()
{
    // Rows are made by name from their definitions' owners: their classes
    // must be registered before the first one loads.
    KTGenericAudioParameterCtrl::getClassDescriptionOfClass();
    KTGenericAudioFloatParameterCtrl::getClassDescriptionOfClass();
    KTGenericAudioBoolParameterCtrl::getClassDescriptionOfClass();
    KTGenericAudioIndexParameterCtrl::getClassDescriptionOfClass();
    KTAudioProcessorController::makeView();
    KTView* view = getView();
    // Filling the view comes before sizing it, because the height is known only once the rows have
    // loaded their views.
    const _KTSize size = installControls(view);
    // Resizing of subviews must be off before the new size is set, or the scroll view, already at
    // its final frame, could be stretched along with its parent.
    view->setAutoresizesSubviews(false);
    view->setFrameSize(size);
    updateControls();
}

void KTGenericAudioProcessorCtrl::updateControls()
{
    for (int i = 0; _parameterControllers && i < _parameterControllers->getCount(); ++i)
        static_cast<KTGenericAudioParameterCtrl*>(_parameterControllers->getObjectAtIndex(i))->updateControls();
}

void KTGenericAudioProcessorCtrl::updateControlsForChangeFlagAtIndex(int32_t index)
{
    // The list position serves as the parameter index, which holds because installControls adds
    // the rows from 0 upwards. An override that skips or reorders rows would make flags refresh
    // the wrong one.
    if (!_parameterControllers || index < 0 || index >= _parameterControllers->getCount())
        return;
    static_cast<KTGenericAudioParameterCtrl*>(_parameterControllers->getObjectAtIndex(index))->updateControls();
}

_KTSize KTGenericAudioProcessorCtrl::getCellSize() { return KTMakeSize(330, 20); }

_KTSize KTGenericAudioProcessorCtrl::getIntercellSpacing() { return KTMakeSize(6, 6); }

_KTSize KTGenericAudioProcessorCtrl::getBorderSpacing() { return KTMakeSize(12, 12); }

_KTSize KTGenericAudioProcessorCtrl::installControls(KTView* view)
{
    KTAudioProcessor* processor = getAudioProcessor();
    const int32_t count = processor ? processor->getParameterCount() : 0;
    const _KTSize cell = getCellSize();
    const _KTSize gap = getIntercellSpacing();
    const _KTSize border = getBorderSpacing();
    view->setAutoresizesSubviews(false);

    // The estimate decides on the scroller; the rows' own heights decide the
    // document's height.
    const float width = cell.width + 2 * border.width;
    // There is one gap fewer than there are rows, hence the subtraction. With the default sizes 14
    // rows give 26 * 14 - 6 + 24 = 382 and stay unscrolled, while 15 give 408 and scroll.
    const float estimatedHeight = (cell.height + gap.height) * float(count) - gap.height + 2 * border.height;
    // adopt takes over the reference that KTNewObject hands out, so both refs give it up when this
    // method returns.
    KTRef<KTScrollView> scrollView = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
    KTRef<KTView> documentView = KTRef<KTView>::adopt(KTNewObject<KTView>());
    documentView->setFrame(KTMakeRect(0, 0, width, estimatedHeight));
    const bool scrolls = estimatedHeight > kMaximumColumnHeight;
    scrollView->setHasHorizontalScroller(false);
    scrollView->setHasVerticalScroller(scrolls);
    // The scroller's width is added to the outside, so the rows keep the full 354 pixels (330 plus
    // two borders of 12) beside it.
    if (scrolls)
        scrollView->setFrame(KTMakeRect(0, 0, width + KTScroller::scrollerWidth(), kMaximumColumnHeight));
    else
        scrollView->setFrame(KTMakeRect(0, 0, width, estimatedHeight));
    scrollView->getClipView()->setBackgroundColor(nullptr);
    view->addSubview(scrollView.get());
    scrollView->setDocumentView(documentView.get());

    _KTRect rect = KTMakeRect(border.width, border.height, cell.width, cell.height);
    for (int32_t i = 0; i < count; ++i) {
        const _KTRect taken = installControl(i, documentView.get(), rect);
        // The next row starts below what this one really took: a first row at 12 that is 20 high
        // puts the second at 38, one that is 30 high puts it at 48.
        rect.y = taken.y + taken.height + gap.height;
    }
    // The start after the last row (the border alone without rows), so the
    // column ends with one gap above the border.
    const float lastY = rect.y;
    // Replaces the estimated height by the real one and keeps the width. Two rows of 20 leave
    // lastY at 64, so the document becomes 76 high; without rows it is 24.
    documentView->setFrame(KTMakeRect(0, 0, documentView->getFrame().width, lastY + border.height));
    // A scrolling column keeps its fixed outer frame however high the document turned out, since
    // the choice made from the estimate is not taken again.
    if (scrolls)
        return KTMakeSize(scrollView->getFrame().width, scrollView->getFrame().height);
    const _KTRect frame = documentView->getFrame();
    scrollView->setFrame(frame);
    view->setFrame(frame);
    return KTMakeSize(frame.width, frame.height);
}

_KTRect KTGenericAudioProcessorCtrl::installControl(int32_t index, KTView* parent, _KTRect rect)
{
    // The row arrives autoreleased; adding it to the list below is what keeps it for the editor's
    // lifetime.
    KTGenericAudioParameterCtrl* row = createControllerForParameterAtIndex(index);
    // Index and editor are set before makeView, so the row already knows its parameter while its
    // view loads. Only after that can the view's height be read.
    row->setParameterIndex(index);
    row->setEditor(this);
    row->makeView();
    const _KTRect taken = KTMakeRect(rect.x, rect.y, rect.width, row->getView()->getFrame().height);
    row->installInView(parent, taken);
    _parameterControllers->addObject(row);
    return taken;
}

KTGenericAudioParameterCtrl* KTGenericAudioProcessorCtrl::createControllerForParameterAtIndex(int32_t index)
{
    KTAudioProcessor* processor = getAudioProcessor();
    // Without a processor the type falls back to continuous, and a type that is neither switch nor
    // indexed also ends in the slider branch, so a row is made in every case.
    const int32_t type = processor ? processor->getParameterTypeAtIndex(index) : KTAudioParameterTypeContinuous;
    KTGenericAudioParameterCtrl* row = nullptr;
    if (type == KTAudioParameterTypeSwitch)
        row = KTNewObject<KTGenericAudioBoolParameterCtrl>();
    else if (type == KTAudioParameterTypeIndexed)
        row = KTNewObject<KTGenericAudioIndexParameterCtrl>();
    else
        row = KTNewObject<KTGenericAudioFloatParameterCtrl>();
    row->autorelease();
    return row;
}

//==============================================================================
// The document view of definitions

void KTGenericDocumentView::drawRect(_KTRect rect)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    // The fill precedes the inherited drawing, which would otherwise be painted over. Without a
    // context or an appearance only the fill is left out.
    if (KTAppearance* appearance = KTAppearance::getCurrentAppearance(); context && appearance) {
        context->setColor(appearance->getWindowBackgroundColor());
        context->fillRect(rect);
    }
    KTView::drawRect(rect);
}
