// The key table: highlights, the drawn keyboard and its mouse handling.
#include "Orvo/Panel/OVKeyboardTableView.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Text/KTFont.h"
#include "Orvo/Editor/OVAppearance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Draws a piano keyboard over the first column of a table and turns mouse presses on it into note
// actions. Lit rows are kept in _highlights, one byte per row; the highlight methods write it and
// ask for a redraw of the keyboard strip, and drawRect reads it. A press runs its own event loop
// between the note-on and the note-off action, and handleAction passes both straight to the
// responder. The two keyboard images are shared by the tables, loaded on the first draw and
// dropped by a clean-up handler on the task.
KT_IMPLEMENT_CLASS(OVKeyboardTableView, KTTableView)

namespace {
// Shared by every key table; loaded on the first draw.
KTImage* gKeyboardImage = nullptr;
KTImage* gLightKeyImage = nullptr;
// True while the clean-up handler is registered with the task, so that creating several tables
// registers it once. The handler resets it, and a table made later registers again.
bool gCleanUpRegistered = false;

// Keys 72 down to 36, both included: 72 - 36 + 1 = 37 rows.
constexpr int kDrawnRows = 37;
constexpr float kHighlightStripWidth = 26.0f;
// The keyboard image's tiling starts above the view so that its octave
// pattern lines up with key 72 at the top row.
constexpr float kKeyboardTileOrigin = -64.0f;

void loadImagesIfNeeded()
{
    // Each image is tested by itself, so one that failed to load is tried again on the next draw.
    // drawRect copes with either being null.
    if (!gKeyboardImage)
        KTAssign(gKeyboardImage, KTImage::createWithResourceNamed(KTSTR("keyboard_plain")));
    if (!gLightKeyImage)
        KTAssign(gLightKeyImage, KTImage::createWithResourceNamed(KTSTR("keyboard_plain_light")));
}
} // namespace

void OVKeyboardTableViewCleanUpHandler(void*)
{
    OVKeyboardTableView::clearResourceCache();
    gCleanUpRegistered = false;
}

void OVKeyboardTableView::clearResourceCache()
{
    KTReleaseAndClear(gKeyboardImage);
    KTReleaseAndClear(gLightKeyImage);
}

bool OVKeyboardTableView::_hasLoadedImages() { return gKeyboardImage || gLightKeyImage; }

void OVKeyboardTableView::initObject()
{
    KTTableView::initObject();
    std::memset(_highlights, 0, sizeof _highlights);
    setDropFeedback(KTTableViewDropFeedback(0));
    if (!gCleanUpRegistered) {
        gCleanUpRegistered = true;
        KTTask::getCurrentTask()->registerCleanUpHandler(&OVKeyboardTableViewCleanUpHandler, nullptr);
    }
}

//==============================================================================
// Highlights

void OVKeyboardTableView::highlightRowsInRange(KTRange range)
{
    // Old highlights go first, so an empty range such as (0, 0) simply turns every light off.
    std::memset(_highlights, 0, sizeof _highlights);
    int location = range.location;
    int length = range.length;
    // A start above the first row is cut off along with the rows it covers: location -2 with
    // length 5 becomes location 0 with length 3.
    if (location < 0) {
        length += location;
        location = 0;
    }
    // The end is cut at the array's size: location 126 with length 5 leaves length 2. A start past
    // the end makes the length negative, which the next test catches before it could reach memset
    // as a huge size.
    if (location + length > kHighlightCount)
        length = kHighlightCount - location;
    if (length > 0)
        std::memset(_highlights + location, 1, size_t(length));
    setNeedsDisplayHighlightStrip();
}

void OVKeyboardTableView::setHighlightedRowsArray(const uint8_t* keys)
{
    // The caller's array needs at least this many entries, since keys[rows - 1] is read for row 0.
    // With 37 rows and keys[0] standing for note 36, row 0 reads keys[36], which is note 72, and
    // row 36 reads keys[0].
    const int rows = std::min(getNumberOfRows(), kHighlightCount);
    for (int row = 0; row < rows; ++row)
        _highlights[row] = keys[rows - 1 - row] ? 1 : 0;
    setNeedsDisplayHighlightStrip();
}

bool OVKeyboardTableView::isRowHighlighted(int row)
{
    return row >= 0 && row < kHighlightCount && _highlights[row] != 0;
}

void OVKeyboardTableView::setNeedsDisplayHighlightStrip()
{
    setNeedsDisplayRect(KTMakeRect(0, 0, kHighlightStripWidth, getBounds().height));
}

//==============================================================================
// View

void OVKeyboardTableView::draggingExited(KTDraggingInfo* info)
{
    highlightRowsInRange(KTMakeRange(0, 0));
    KTTableView::draggingExited(info);
}

// A phrase goes onto the key it is dropped on, not between two keys; past the
// first or last row it goes onto that row's key.
int OVKeyboardTableView::getRowForDropLocation(_KTPoint point)
{
    const int rows = getNumberOfRows();
    // Without rows there is no key to drop on, and rows - 1 below would be no row.
    if (rows <= 0)
        return -1;
    const int row = getRowForPoint(point);
    if (row >= 0)
        return row;
    return point.y < 0 ? 0 : rows - 1;
}

void OVKeyboardTableView::setNeedsDisplayRect(_KTRect rect)
{
    // A rect at y 16 with height 16 becomes y 4 with height 40, which reaches 12 pixels past both
    // edges.
    KTTableView::setNeedsDisplayRect(KTMakeRect(rect.x, rect.y - 12.0f, rect.width, rect.height + 24.0f));
}

void OVKeyboardTableView::drawCellInRect(KTControl* prototype, _KTRect rect, int column, int row)
{
    if (column == 0)
        return;
    KTTableView::drawCellInRect(prototype, rect, column, row);
}

void OVKeyboardTableView::sendNoteAction(const char* name, int row)
{
    KTAction* action = KTAction::createWithName(KTString::createWithCString(name));
    // The receiver finds the key through this "row" entry; it is a table row, not a note number.
    action->getUserInfo()->setObjectForKey(KTNumber::createWithIntValue(row), KTSTR("row"));
    handleAction(action);
}

void OVKeyboardTableView::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    // The note actions end here even when there is no responder; they are not handed to the
    // table's own action handling.
    if (name && (name->isEqualTo(KTSTR("OVKeyboardTableViewNoteOnAction")) || name->isEqualTo(KTSTR("OVKeyboardTableViewNoteOffAction")))) {
        if (KTResponder* responder = getResponder())
            responder->handleAction(action);
        return;
    }
    KTTableView::handleAction(action);
}

bool OVKeyboardTableView::handleEvent(KTEvent* event)
{
    if (event && event->getEventType() == KTMouseDownEvent && event->getMouseButton() == KTPrimaryMouseButton) {
        const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
        const int column = getTableColumnIndexForPoint(point);
        if (column == 0) {
            // Keeps the view alive through the actions and the nested event loop, either of which
            // can run code that releases it.
            KTRef<OVKeyboardTableView> keep = KTRef<OVKeyboardTableView>::retain(this);
            // Found once and used for both actions, so the note-off names the same row even if the
            // mouse is released over another key.
            const int row = getRowForPoint(point);
            sendNoteAction("OVKeyboardTableViewNoteOnAction", row);
            // The note sounds until the mouse comes up, wherever that is.
            while (KTEvent* next = getNextEvent()) {
                if (next->getEventType() == KTMouseUpEvent)
                    break;
            }
            // Also reached when getNextEvent returns null, so the note is ended without a mouse-up
            // too. Events read in the loop are dropped, and the press itself does not reach the
            // table's own handling.
            sendNoteAction("OVKeyboardTableViewNoteOffAction", row);
            return true;
        }
        if (column == 1 && event->getClickCount() == 2) {
            KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("OVKeyboardTableViewInitsEdit"), this);
            return true;
        }
    }
    return KTTableView::handleEvent(event);
}

// The label is text of the data-field kind, as the table's own cells, and
// sits on a plate of the grid colour as their text sits on the table's dark
// rows: the keys under it are light (a held one lighter still, and green),
// and the data-field text colour alone would vanish on them.
void OVKeyboardTableView::drawOctaveLabel(KTGraphicsContext* context, KTString* label, float baseline, KTAppearance* theme, KTColor* gridColor)
{
    KTFont* font = theme->getSystemFont();
    // The plate is filled with whatever colour the context has, so callers must have set the grid
    // colour before calling. It is restored at the end, because drawRect goes on to stroke its
    // grid line with it.
    if (gridColor && font) {
        const _KTSize size = font->getSizeOfString(label);
        const float top = std::floor(baseline - font->getAscender());
        context->fillRect(KTMakeRect(1.0f, top, std::ceil(size.width) + 3.0f, std::ceil(size.height)));
    }
    context->setColor(theme->getControlTextColor(KTControlTypeDataField, true, false));
    context->drawString(label, 2.0f, baseline);
    if (gridColor)
        context->setColor(gridColor);
}

void OVKeyboardTableView::drawRect(_KTRect rect)
{
    // The table draws first; the keyboard, labels and lines are then laid over its cells.
    KTTableView::drawRect(rect);
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    if (!context)
        return;
    loadImagesIfNeeded();
    KTAppearance* theme = KTAppearance::getCurrentAppearance();
    OVAppearance* appearance = OVAppearance::si();
    KTColor* gridColor = appearance ? appearance->getGreenGridColor() : nullptr;
    const _KTRect bounds = getBounds();

    // Clip, colour, font and line width are changed below; the saved state keeps them from leaking
    // into later drawing.
    context->saveState();
    context->addClipRect(rect);
    if (gridColor)
        context->setColor(gridColor);
    context->setFont(theme->getSystemFont());
    context->setLineWidth(1.0f);

    const _KTSize keyboardSize = gKeyboardImage ? gKeyboardImage->getSize() : KTMakeSize(0, 0);
    // A height of zero would never advance y, and the tiling loop would not end.
    if (gKeyboardImage && keyboardSize.height > 0) {
        for (float y = kKeyboardTileOrigin; bounds.height > y; y += keyboardSize.height)
            gKeyboardImage->drawAtPoint(KTMakePoint(0, y - 1.0f));
    }
    for (int row = 0; row < kDrawnRows; ++row) {
        // Row 3 gives y = 49: its lit key is drawn at 48 and its line at 47, the last pixel line
        // of row 2.
        const float y = 1.0f + kRowPitch * float(row);
        if (_highlights[row] && gLightKeyImage)
            gLightKeyImage->drawAtPoint(KTMakePoint(0, y - 1.0f));
        // Rows 0, 12, 24 and 36 are the C keys 72, 60, 48 and 36, labelled C4, C3, C2 and C1.
        if (row % 12 == 0)
            drawOctaveLabel(context, KTString::createWithFormat("C%i", 4 - row / 12), y + 12.0f, theme, gridColor);
        context->strokeLine(keyboardSize.width + 3.0f, y - 2.0f, bounds.width - 8.0f, y - 2.0f);
    }
    context->restoreState();
}
