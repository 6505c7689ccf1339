// The five-column grid of one tab of the find editor.
#include "KTUserInterface/Editors/KTQualifierEditorLayout.h"

#include "KTFoundation/Collections/KTList.h"

#include <algorithm>
#include <vector>

// Measures the subviews of one tab, places them in a five-column grid and fits the view's own
// frame to the result. A subview's position in the list alone decides its cell: index 7 is row 1,
// column 2. Keyboard navigation and the column width query rely on that same order.
KT_IMPLEMENT_CLASS(KTQualifierEditorLayout, KTView)

namespace {
constexpr int kColumns = 5;
constexpr float kMinimumRowHeight = 18;
} // namespace

void KTQualifierEditorLayout::performLayout()
{
    KTList* views = getSubviews();
    const int count = views ? views->getCount() : 0;
    if (count == 0)
        return;
    KTView* superview = getSuperview();
    const bool subviewsResized = autoresizesSubviews();
    const bool superviewResized = autoresizesSuperview();
    // Both flags stay off while frames are set, so that no intermediate size moves the subviews or
    // reaches the superview.
    setAutoresizesSubviews(false);
    setAutoresizesSuperview(false);

    float widths[kColumns] = {0, 0, 0, 0, 0};
    std::vector<float> rowHeights;
    float rowHeight = kMinimumRowHeight;
    for (int i = 0; i < count; i++) {
        const _KTSize size = static_cast<KTView*>(views->getObjectAtIndex(i))->getSizeToFitCurrentContent();
        widths[i % kColumns] = std::max(widths[i % kColumns], size.width);
        rowHeight = std::max(rowHeight, size.height);
        // An incomplete last row must record its height too, since the second pass reads
        // rowHeights[i / 5]. Seven views push at indexes 4 and 6, giving the two entries needed.
        if (i % kColumns == kColumns - 1 || i == count - 1) {
            rowHeights.push_back(rowHeight);
            rowHeight = kMinimumRowHeight;
        }
    }

    float x[kColumns];
    x[0] = _border.width;
    x[1] = x[0] + widths[0] + 2;
    // Replaces any width set by setTitleWidth: columns of 90 and 60 with a gap of 6 give 156.
    _titleWidth = widths[2] + _offset.width + widths[3];
    x[2] = x[1] + widths[1] + 6;
    x[3] = x[2] + widths[2] + _offset.width;
    x[4] = x[3] + widths[3] + _offset.width;

    float y = _border.height;
    _KTRect all = KTMakeRect(0, 0, 0, 0);
    for (int i = 0; i < count; i++) {
        auto* view = static_cast<KTView*>(views->getObjectAtIndex(i));
        const int column = i % kColumns;
        const float height = rowHeights[size_t(i / kColumns)];
        _KTRect frame = KTMakeRect(x[column], y, widths[column], height);
        // The two pop-up columns sit one unit higher, except at y = 0, where they would leave the
        // view.
        if ((column == 2 || column == 3) && y > 0)
            frame.y -= 1;
        // Only this frame shrinks, not widths[], so value inputs in earlier rows keep the full
        // column width.
        if (i == count - 1)
            frame.width -= kFindButtonRoom;
        view->setFrame(frame);
        view->setAutoresizingMask(column == 4 ? 2 : 4);
        all = i == 0 ? frame : KTUnionRect(all, frame);
        if (column == kColumns - 1)
            y += height + _offset.height;
    }

    const _KTSize natural = KTMakeSize(all.width + 2 * _border.width, all.height + 2 * _border.height);
    const _KTRect current = getFrame();
    // Spare width goes to the subviews through their autoresizing masks. From 600 x 20 with a
    // natural size of 500 x 46, the frame becomes 500 x 46 with the subviews fixed, then 600 x 46
    // with them stretching. It returns to 600 x 20 unnoticed, so that the superview sees a single
    // change, to 600 x 46.
    if (current.width > natural.width && current.height != natural.height) {
        setFrame(KTMakeRect(current.x, current.y, natural.width, natural.height));
        setAutoresizesSubviews(subviewsResized);
        setFrame(KTMakeRect(current.x, current.y, current.width, natural.height));
        setAutoresizesSubviews(false);
        setFrame(current);
        setAutoresizesSuperview(true);
        setFrameSize(KTMakeSize(current.width, natural.height));
    } else if (current.width > natural.width) {
        setFrame(KTMakeRect(current.x, current.y, natural.width, natural.height));
        setAutoresizesSubviews(subviewsResized);
        setFrame(current);
    } else if (current.width < natural.width || current.height != natural.height) {
        setAutoresizesSuperview(true);
        setFrameSize(natural);
    }
    setAutoresizesSubviews(subviewsResized);
    setAutoresizesSuperview(superviewResized);
    if (superview)
        superview->setNeedsDisplay();
}

KTView* KTQualifierEditorLayout::getLastKeyboardNavigationTarget()
{
    KTList* views = getSubviews();
    return views && views->getCount() > 0 ? static_cast<KTView*>(views->getLastObject()) : nullptr;
}

KTView* KTQualifierEditorLayout::getFirstKeyboardNavigationTarget()
{
    KTList* views = getSubviews();
    return views && views->getCount() > 0 ? static_cast<KTView*>(views->getObjectAtIndex(0)) : nullptr;
}

void KTQualifierEditorLayout::activateFirstKeyboardNavigationTarget()
{
    if (KTView* first = getFirstKeyboardNavigationTarget())
        first->becomeKeyboardNavigationTarget();
}

float KTQualifierEditorLayout::getColumnWidthAtIndex(int index)
{
    KTList* views = getSubviews();
    if (index < 0 || index >= kColumns || !views || index >= views->getCount())
        return 0;
    // Reads the first row's frames, so the result is meaningful only after performLayout. With a
    // single row, index 4 is the narrowed value input.
    return static_cast<KTView*>(views->getObjectAtIndex(index))->getFrame().width;
}

bool KTQualifierEditorLayout::becomeKeyboardNavigationTarget()
{
    const bool became = KTView::becomeKeyboardNavigationTarget();
    activateFirstKeyboardNavigationTarget();
    // Reports the base class's answer, even though focus has been passed on to the first subview.
    return became;
}
