// The Tunebay window's views: the column browser with its last-column
// geometry and row-height animation, the one entry field that draws every
// entry, the overview embedded in it and the root list.
#include "Common/UserInterface/SoundFiles/QVFileBrowser.h"

#include "Common/Model/Arrangement/QVArrangementPlayer.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Panels/QVSoundbankController.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Browsers/KTBrowserColumn.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>
#include <cmath>

// Draws and operates the columns of a sound file browser whose last column can show waveform
// overviews in taller rows. Before an entry is drawn, willDrawItem loads the shared field and its
// overview with that entry's path, selection and play state; the field's drawRect then paints from
// that state alone. Column geometry gives the last column the visible width, its own row height
// and the controller's shared scroller, and row height changes may run as a timed animation during
// which overviews stay hidden. Mouse presses go from the field to its overview, the play button,
// opening or a drag, and drags begun in the overview return to the field so that both fill the
// pasteboard the same way.
KT_IMPLEMENT_CLASS(QVSoundFileBrowser, KTSoundFileBrowser)
KT_IMPLEMENT_CLASS_WITH_SETUP(QVFileBrowserDataField, KTSoundFileBrowserDataField, QVFileBrowserDataField::setUpClassDescription)
KT_IMPLEMENT_CLASS(QVFileBrowserOverView, QVSoundFileOverView)
KT_IMPLEMENT_CLASS(QVFileBrowserRootTableView, KTTableView)

namespace {

constexpr int kFirstFrameCount = 5;
constexpr int kMinFrameCount = 4;
constexpr int kMaxFrameCount = 25;
constexpr double kAnimationSeconds = 0.2;
constexpr float kMargin = 3;
constexpr float kButtonWidth = 23;
constexpr float kButtonHeight = 16;
constexpr float kFolderArrowMinX = 125;
constexpr float kDragThreshold = 4;
constexpr int kRowDragOperation = 4;

// File-wide, so all browsers share one count. Each animation in _setColumnRowHeight replaces it
// with the count its own measured speed suggests for the next one.
int gAnimationFrameCount = kFirstFrameCount;

KTClipView* clipViewOf(KTScrollView* scroll) { return scroll ? scroll->getClipView() : nullptr; }

} // namespace

//==============================================================================
// The browser

int QVSoundFileBrowser::getAnimationFrameCount() { return gAnimationFrameCount; }

void QVSoundFileBrowser::_setAnimationFrameCount(int frames) { gAnimationFrameCount = frames; }

int QVSoundFileBrowser::getFrameCountForMeasuredTime(int frames, double seconds)
{
    // No measurable time: the drawing is as fast as it gets.
    if (!(seconds > 0))
        return kMaxFrameCount;
    const double next = std::floor(double(frames) / seconds * kAnimationSeconds);
    return int(std::clamp(next, double(kMinFrameCount), double(kMaxFrameCount)));
}

KTControl* QVSoundFileBrowser::getDataPrototype()
{
    return _controller ? reinterpret_cast<KTControl*>(_controller->getBrowserDataPrototype()) : nullptr;
}

// The field is reused from entry to entry, so every state set here needs a value for the negative
// case too. A branch that left one untouched would show the previous entry's selection, cursor or
// play mark on this one.
void QVSoundFileBrowser::willDrawItem(KTObject* item, KTControl* control, KTBrowserColumn* column)
{
    KTSoundFileBrowser::willDrawItem(item, control, column);
    auto* field = KTCast<QVFileBrowserDataField>(control);
    if (!field)
        return;
    auto* path = KTCast<KTFilePath>(item);
    const bool lastColumn = column && column == _getLastColumn();
    // Four conditions must hold together: a file path, a directory the controller shows overviews
    // for, the last column, and no row height animation in progress.
    field->setShowsOverview(path && _controller && _controller->_directoryShowsOverviews(path->getDirectory()) && lastColumn && !_isAnimating);
    QVFileBrowserOverView* overview = field->getOverView();
    const bool soundFile = path && KTSoundFileBrowserDataField::fileIsSoundfile(path);
    // The controller's own overview is left out, so drawing a row never rebinds it to another
    // file. The data field link set here is what later lets a drag begun in the overview reach
    // this field.
    if (overview && _controller && overview != _controller->getOverView() && soundFile) {
        overview->setSoundFilePath(path);
        overview->setDataField(field);
    }
    if (overview) {
        // Entries that are not sound files keep their overview view but have it draw nothing, as
        // do rows in earlier columns and in animation frames.
        const bool draws = path && lastColumn && soundFile && !_isAnimating;
        overview->setDrawsForeground(draws);
        overview->setDrawsBackground(draws);
        KTFilePath* selected = _controller ? _controller->getSelectedFilePath() : nullptr;
        // The controller holds the selection for one path only, so just the row with an equal path
        // receives it. The others get location -1, which writeDragPasteboard reads as no
        // selection.
        if (_controller && _controller->getOverView() && path && selected && path->isEqualTo(selected))
            overview->setSelectedTimeRangeAndPixelRange(_controller->getSelectedTimeRange(), _controller->getSelectedPixelRange());
        else
            overview->setSelectedTimeRangeAndPixelRange(KTMakeFloatRange(-1, 0), KTMakeFloatRange(-1, 0));
    }
    QVArrangementPlayer* player = QVFileBrowserController::getAudioFilePlayer();
    KTFilePath* playing = player && player->isPlaying() && player->getSoundFile() ? player->getSoundFile()->getFilePath() : nullptr;
    // Only a directly played sound file has a sample position to show in its overview. A playing
    // arrangement marks its row as playing but passes -1 as the cursor, the same value that idle
    // rows get.
    if (playing && path && playing->isEqualTo(path)) {
        if (overview)
            overview->setPlayCursorSampleIndex(player->getCurrentSampleIndex());
        field->setIsPlaying(true);
    } else if (player && player->isPlaying() && player->getArrangement() && path && player->getArrangementFilePath()
               && player->getArrangementFilePath()->isEqualTo(path)) {
        if (overview)
            overview->setPlayCursorSampleIndex(-1);
        field->setIsPlaying(true);
    } else {
        if (overview)
            overview->setPlayCursorSampleIndex(-1);
        field->setIsPlaying(false);
    }
}

// Runs from left to right, so a column that has just stopped being the last gives up the shared
// scroller before the new last column takes it in the final pass.
void QVSoundFileBrowser::_updateColumnGeometry()
{
    KTList* columns = getColumns();
    const int count = columns ? columns->getCount() : 0;
    KTScroller* shared = _controller ? _controller->getLastColumnScroller() : nullptr;
    const float visibleWidth = getScrollView() ? getScrollView()->getClipView()->getFrame().width : getFrame().width;
    for (int i = 0; i < count; ++i) {
        auto* column = static_cast<KTBrowserColumn*>(columns->getObjectAtIndex(i));
        KTScrollView* scroll = column->getScrollView();
        if (i < count - 1) {
            _setColumnRowHeight(column, _controller ? _controller->getInitialRowHeight() : getRowHeight());
            column->setWidth(_getColumnWidthForColumn(column));
            // A column that was last until now still holds the shared scroller. It is detached
            // first, which makes the next test find none and give the column a scroller of its
            // own.
            if (scroll && shared && scroll->getVerticalScroller() == shared)
                scroll->setVerticalScroller(nullptr);
            if (scroll && !scroll->getVerticalScroller())
                scroll->setHasVerticalScroller(true);
            continue;
        }
        KTBrowserDataSource* source = dataSourceInterface();
        // A height of -1, from the data source or because there is none, stands for the browser's
        // general row height.
        const float height = source ? source->getRowHeightForBrowserItem(this, column->getItem()) : -1;
        _setColumnRowHeight(column, height == -1 ? getRowHeight() : height);
        column->setWidth(visibleWidth);
        if (scroll && shared) {
            // Skipped when the shared scroller is already in place, so repeated geometry updates
            // do not detach and reattach it. The column's own scroller is switched off before the
            // shared one goes in.
            if (scroll->getVerticalScroller() != shared) {
                scroll->setHasVerticalScroller(false);
                scroll->setVerticalScroller(shared);
            }
        }
    }
}

// Adjusts the width alone. Row heights and scrollers stay as _updateColumnGeometry left them, so
// this cannot start an animation.
void QVSoundFileBrowser::_updateLastColumnGeometry()
{
    if (KTBrowserColumn* last = _getLastColumn())
        last->setWidth(getScrollView() ? getScrollView()->getClipView()->getFrame().width : getFrame().width);
}

void QVSoundFileBrowser::_setColumnWidthForColumn(float width, KTBrowserColumn* column)
{
    KTObject* item = column ? column->getItem() : nullptr;
    // A column without an item stands for the controller's root path. Where the directory shows
    // overviews, the new width goes to the controller and the base class does not get to record
    // it.
    auto* path = item ? KTCast<KTFilePath>(item) : (_controller ? _controller->getRootPath() : nullptr);
    if (_controller && _controller->_directoryShowsOverviews(path)) {
        _controller->setLastColumnWidth(width);
        return;
    }
    KTBrowser::_setColumnWidthForColumn(width, column);
}

void QVSoundFileBrowser::_scrollLastColumnToVisible()
{
    KTList* columns = getColumns();
    KTView* document = getDocumentView();
    if (!columns || columns->getCount() == 0 || !document) {
        if (KTClipView* clip = clipViewOf(getScrollView()))
            clip->scrollRectToVisible(clip->getBounds());
        return;
    }
    const _KTRect frame = getFrameForColumnAtIndex(columns->getCount() - 1);
    const _KTRect visible = document->getVisibleRect();
    const _KTRect shown = KTIntersectionRect(frame, visible);
    // Scrolls only when less than one default column width is showing, and then asks for just that
    // much from the column's left edge. The last column is as wide as the whole visible area, so
    // asking for its full frame would push the earlier columns out of view.
    if (shown.width < QVFileBrowserController::kDefaultBrowserColumnWidth)
        document->scrollRectToVisible(KTMakeRect(frame.x, frame.y, QVFileBrowserController::kDefaultBrowserColumnWidth, frame.height));
}

// Changes the row height while holding the last selected row steady on screen. The animated path
// first applies the final height to measure the target offset and size, then steps there from the
// old values, and finally sets the measured end state again. An unchanged height returns at once,
// which keeps repeated geometry updates from animating.
void QVSoundFileBrowser::_setColumnRowHeight(KTBrowserColumn* column, float h1)
{
    KTTableView* table = column ? column->getTableView() : nullptr;
    if (!table)
        return;
    const float h0 = table->getRowHeight();
    if (h1 == h0)
        return;
    KTClipView* clip = clipViewOf(column->getScrollView());
    const int row = table->getLastSelectedRow();
    if (!_controller || _controller->isSelectingFilePath() || _controller->isReloading() || !clip || !getWindow()) {
        // No animation: the selected row keeps its place on screen.
        const _KTRect before = row >= 0 ? table->getRectForRow(row) : KTMakeRect(0, 0, 0, 0);
        table->setRowHeight(h1);
        // The offset moves by as much as the row's top does. If the top goes from 200 to 600, an
        // offset of 100 becomes 500 and the row stays 100 below the upper edge.
        if (clip && row >= 0 && before.height > 0) {
            const _KTRect after = table->getRectForRow(row);
            const _KTPoint offset = clip->getDocumentViewOffset();
            clip->setDocumentViewOffset(KTMakePoint(offset.x, offset.y + (after.y - before.y)));
        }
        return;
    }
    setNeedsDisplay();
    const _KTPoint o0 = clip->getDocumentViewOffset();
    const _KTRect b0 = table->getBounds();
    float d = 0;
    // Growing rows keep the selected row's top in place, shrinking rows keep its middle. Going
    // from 60 to 20 with the row's top at 600 and the offset at 500, d is 100 + 30 = 130. If the
    // top then lies at 200, the new offset is 200 - 130 + 10 = 80, and the middle is at 130 as
    // before.
    if (row >= 0)
        d = table->getRectForRow(row).y - o0.y + (h0 > h1 ? h0 / 2 : 0);
    table->setRowHeight(h1);
    if (row >= 0)
        clip->setDocumentViewOffset(KTMakePoint(0, table->getRectForRow(row).y - d + (h0 > h1 ? h1 / 2 : 0)));
    // Read back from the clip view rather than taken from the calculation, so the frames head for
    // the offset the clip view really has.
    const _KTPoint o1 = clip->getDocumentViewOffset();
    const _KTRect b1 = table->getBounds();
    // The taller of the two sizes is used for all frames. With the smaller one, the offsets
    // between start and end could lie beyond the end of the table.
    const _KTSize kept = b1.height > b0.height ? KTMakeSize(b1.width, b1.height) : KTMakeSize(b0.width, b0.height);
    const int n = gAnimationFrameCount;
    table->setDrawsTrackedCell(true);
    const double started = KTSystemTime();
    for (int i = 1; i <= n; ++i) {
        // Linear steps that end exactly on the target: from 20 to 60 in five frames the heights
        // are 28, 36, 44, 52 and 60. The last frame drops fractions so that the animation comes to
        // rest on whole coordinates.
        float height = h0 + (h1 - h0) / float(n) * float(i);
        float y = o0.y + (o1.y - o0.y) * float(i) / float(n);
        if (i == n) {
            height = std::trunc(height);
            y = std::trunc(y);
        }
        // Set only around the drawing of a frame. willDrawItem reads it and leaves the overviews
        // out, which keeps each frame cheap and the time measured below short.
        _isAnimating = true;
        table->setRowHeight(height);
        // Has to follow setRowHeight, so that the kept size is the one in force when the frame is
        // drawn, whatever size the new row height implies.
        table->setFrameSize(kept);
        clip->setDocumentViewOffset(KTMakePoint(o0.x, y));
        column->getScrollView()->display();
        _isAnimating = false;
    }
    gAnimationFrameCount = getFrameCountForMeasuredTime(n, KTSystemTime() - started);
    table->setDrawsTrackedCell(false);
    // The last frame may have used a truncated height and had the larger kept size, so the exact
    // height and the table's measured size are restored here.
    table->setRowHeight(h1);
    table->setFrameSize(KTMakeSize(b1.width, b1.height));
}

//==============================================================================
// The entry field

void QVFileBrowserDataField::setUpClassDescription(KTClassDescription* d)
{
    // The field retains the overview without owning it in the model's sense. KTAssign and
    // KTReleaseAndClear keep that reference balanced.
    KTRelationship* overview = KT_RELATIONSHIP_MEMBER(d, QVFileBrowserDataField, _overView, "QVFileBrowserOverView", false);
    overview->setSourceOwnsDestination(false);
    overview->setSourceRetainsDestination(true);
}

void QVFileBrowserDataField::initObject()
{
    KTSoundFileBrowserDataField::initObject();
    setAutoresizesSubviews(true);
}

// The overview can outlive the field if something else retains it, so it is taken out of the view
// tree and its back link cleared before the reference goes. The link is cleared only if it still
// names this field, since another field may have claimed the overview since.
void QVFileBrowserDataField::releaseObjects()
{
    if (_overView) {
        _overView->removeFromSuperview();
        if (_overView->getDataField() == this)
            _overView->setDataField(nullptr);
    }
    KTReleaseAndClear(_overView);
    KTSoundFileBrowserDataField::releaseObjects();
}

// Reads in the order encodeWithCoder writes: the base class first, then the overview. The
// reference is assigned directly because setOverView would add the view as a subview a second
// time.
void QVFileBrowserDataField::initWithCoder(KTCoder* coder)
{
    KTSoundFileBrowserDataField::initWithCoder(coder);
    // The archive already holds it among the subviews.
    KTAssign(_overView, KTCast<QVFileBrowserOverView>(coder->decodeObject()));
}

void QVFileBrowserDataField::encodeWithCoder(KTCoder* coder)
{
    KTSoundFileBrowserDataField::encodeWithCoder(coder);
    coder->encodeObject(_overView);
}

float QVFileBrowserDataField::getMargin() { return kMargin; }

void QVFileBrowserDataField::setFilePath(KTFilePath* path)
{
    KTSoundFileBrowserDataField::setFilePath(path);
    // Any other kind of entry clears the overview's path, so it does not hold on to the previous
    // sound file.
    if (_overView)
        _overView->setSoundFilePath(fileIsSoundfile(path) ? path : nullptr);
}

// Passing null just removes the current overview. Passing the one already set takes it out and
// adds it again with a fresh path and frame.
void QVFileBrowserDataField::setOverView(QVFileBrowserOverView* view)
{
    if (_overView)
        _overView->removeFromSuperview();
    if (view != _overView) {
        KTRef<QVFileBrowserOverView> keep = KTRef<QVFileBrowserOverView>::retain(view);
        KTAssign(_overView, view);
    }
    if (!_overView)
        return;
    _overView->setSoundFilePath(getFilePath());
    const _KTRect bounds = getBounds();
    const float h = QVFileBrowserController::kOverviewHeight;
    // Fills the bottom strip of the field, kOverviewHeight tall, inset by one on each side. The
    // flexible top margin keeps it at the bottom when the row height changes, clear of the button
    // and title above.
    _overView->setFrame(KTMakeRect(1, bounds.height - h + 1, bounds.width - 2, h - 2));
    _overView->setAutoresizingMask(KTViewWidthSizable | KTViewMinYMargin);
    addSubview(_overView);
}

bool QVFileBrowserDataField::isArrangement() { return QVFileBrowserController::fileIsHarmovaArrangement(getFilePath()); }

bool QVFileBrowserDataField::isFileArchive() { return QVFileBrowserController::pathIndicatesFileArchive(getFilePath()); }

// In a field with its origin at zero this is x 4, y 1, 23 wide and 16 high. drawRect and
// handleEvent work out the same rectangle themselves, so a change must be made in all three places
// or clicks will miss the drawn button.
_KTRect QVFileBrowserDataField::getButtonRect()
{
    const _KTRect bounds = getBounds();
    return KTMakeRect(bounds.x + 1 + kMargin, bounds.y + 1, kButtonWidth, kButtonHeight);
}

// Prefers the object value and falls back to the last part of the path. The loading note is added
// before the callers shorten the title, so it counts towards the width.
KTString* QVFileBrowserDataField::getDrawnTitle()
{
    KTFilePath* path = getFilePath();
    KTString* title = KTCast<KTString>(getObjectValue());
    if (!title)
        title = path && path->getPosixPath() ? path->getPosixPath()->getLastPathComponent() : KTString::getEmptyString();
    return _isLoading ? KTString::createWithFormat("%@ ... loading.", title) : title;
}

float QVFileBrowserDataField::getFolderArrowX()
{
    const _KTRect bounds = getBounds();
    KTFont* font = getUsedFont();
    KTString* title = getDrawnTitle();
    if (font)
        title = font->getCuttedStringToFitSize(title, KTMakeSize(bounds.width - bounds.height - 2 * kMargin, bounds.height));
    const float titleWidth = font && title ? font->getSizeOfString(title).width : 0;
    float a = bounds.x + bounds.width - 1;
    // Puts the arrow just behind the title, but not left of 125, so that arrows behind short names
    // line up. In a field 200 wide and 20 high, a title 40 wide gives 46 and is raised to 125,
    // while one 150 wide gives 156.
    a = std::min(a, bounds.x + 2 * kMargin + titleWidth);
    return std::max(a, kFolderArrowMinX);
}

// Separates three kinds of entry: leaves that cannot be played go to the base class, folders get a
// title with an arrow, and sound files and arrangements get a play button before the title.
void QVFileBrowserDataField::drawRect(_KTRect rect)
{
    KTGraphicsContext* context = getGraphicsContext();
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    const bool playable = isSoundfile() || isArrangement();
    if (!playable && isLeaf()) {
        KTSoundFileBrowserDataField::drawRect(rect);
        return;
    }
    if (!context || !appearance)
        return;
    const _KTRect bounds = getBounds();
    KTFont* font = getUsedFont();
    const float ascender = font ? font->getAscender() : 10;
    if (!playable) {
        context->saveState();
        // Keeps the title out of a square at the right end. The state is restored before the arrow
        // is drawn, because the arrow may reach into that square.
        context->addClipRect(KTMakeRect(bounds.x, bounds.y, bounds.width - bounds.height, bounds.height));
        KTString* title = getDrawnTitle();
        if (font)
            title = font->getCuttedStringToFitSize(title, KTMakeSize(bounds.width - bounds.height - 2 * kMargin, bounds.height));
        context->setColor(appearance->getBlackColor());
        context->drawString(title, bounds.x + kMargin, bounds.y + bounds.height / 2 + ascender / 2);
        context->restoreState();
        context->setColor(appearance->getBlackColor());
        KTAppearance::_drawArrow(context, KTEdgeRight, KTMakePoint(getFolderArrowX(), bounds.y + bounds.height / 2), 5);
        return;
    }
    const _KTRect r = KTInsetRect(bounds, 1);
    const _KTRect button = KTMakeRect(r.x + kMargin, r.y, kButtonWidth, kButtonHeight);
    KTString* title = getDrawnTitle();
    if (font)
        title = font->getCuttedStringToFitSize(title, KTMakeSize(bounds.width - (2 * kMargin + kButtonWidth), bounds.height));
    context->setColor(appearance->getBlackColor());
    context->drawString(title, bounds.x + 2 * kMargin + kButtonWidth + kMargin, bounds.y + kMargin + ascender);
    appearance->drawControlBackground(context, KTControlTypePushButton, button, 5, 0, true, isPlayButtonPressed(), false);
    context->setColor(appearance->getBlackColor());
    if (_isPlaying)
        context->fillRect(KTMakeRect(std::floor(button.x + 9.5f), 7, 5, 4));
    else
        KTAppearance::_drawArrow(context, KTEdgeRight, KTMakePoint(button.x + 9.5f, 8), 3);
    // The badge sits at y 19, below the button that ends at 17, so it is drawn only when
    // willDrawItem has marked the row as one of those with overviews.
    if (isArrangement() && _showsOverview)
        if (KTImage* badge = KTImage::createWithResourceNamed(KTSTR("FileBrowserArrangement")))
            badge->drawAtPoint(KTMakePoint(5, 19));
}

bool QVFileBrowserDataField::handleEvent(KTEvent* event)
{
    if (!event || event->getEventType() != KTMouseDownEvent)
        return KTSoundFileBrowserDataField::handleEvent(event);
    // The loops below fetch further events, and their handling or the posted notifications may
    // drop the last outside reference to this field. This one keeps it alive until the method
    // returns.
    KTRef<QVFileBrowserDataField> keep = KTRef<QVFileBrowserDataField>::retain(this);
    KTFilePath* path = getFilePath();
    const _KTPoint p = transformPointFromScreen(event->getMouseLocation());
    const bool left = event->getMouseButton() == KTPrimaryMouseButton;
    // Comes before the button and double click tests, so a press inside a sound file's overview
    // belongs to the overview alone.
    if (left && _overView && _overView->getSuperview() == this && KTPointInRect(p, _overView->getFrame()) && isSoundfile()) {
        _overView->handleEvent(event);
        setNeedsDisplay();
        return true;
    }
    if (left && path && (isSoundfile() || isArrangement() || isFileArchive())) {
        const _KTRect r = KTInsetRect(getBounds(), 1);
        const _KTRect button = KTMakeRect(r.x + kMargin, r.y, kButtonWidth, kButtonHeight);
        // Tested before the click count, so a quick second press on the button plays again instead
        // of opening the file.
        if (KTPointInRect(p, button)) {
            _setPressed(true);
            setNeedsDisplay();
            KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
            center->postNotification(KTSTR("KTSoundFileBrowserRequestsPlayNotification"), this,
                KTDictionary::createWithObjectsAndKeys(path, KTSTR("path"), nullptr));
            // Playing lasts as long as the button is held. The loop takes every event until the
            // mouse goes up and shows the button pressed only while the pointer is over it.
            // Leaving the button does not stop the sound; the stop notification follows once the
            // loop ends, also when no further event arrives.
            for (KTEvent* next = getNextEvent(); next; next = getNextEvent()) {
                _setPressed(KTPointInRect(transformPointFromScreen(next->getMouseLocation()), button));
                setNeedsDisplay();
                if (next->getEventType() == KTMouseUpEvent)
                    break;
            }
            center->postNotification(KTSTR("KTSoundFileBrowserRequestsStopNotification"), this, nullptr);
            _setPressed(false);
            setNeedsDisplay();
            return true;
        }
        if (event->getClickCount() == 2) {
            KTPreferences* preferences = KTPreferences::getDefaultPreferences();
            KTApplication* application = KTApplication::getApplication();
            auto* family = KTCast<QVHarmovaApplication>(application);
            // Archives go to the soundbank whatever the preference says. The preference counts
            // only if the application is a QVHarmovaApplication; otherwise the file opens as a
            // document.
            if (isFileArchive())
                QVSoundbankController::getSoundbankController()->showSoundbankForArchiveWithFilePath(path);
            else if (family && preferences && preferences->getBoolValueForKey(KTSTR("QVOpenDefineEditorOnDoubleClickInTunebay")))
                family->openMelodyDefineEditorForSoundFilePath(path);
            else if (application)
                application->openDocumentWithContentsOfFile(path);
            return true;
        }
    }
    // The press is still undecided here, for folders and other mouse buttons as well. Release
    // without much movement hands the mouse up event to the base class. More than 4 along either
    // axis starts a drag, so a move of exactly 4 is still a click.
    const _KTPoint start = event->getMouseLocation();
    for (KTEvent* next = getNextEvent(); next; next = getNextEvent()) {
        if (next->getEventType() == KTMouseUpEvent)
            return KTSoundFileBrowserDataField::handleEvent(next);
        if (next->getEventType() == KTMouseMovedEvent) {
            const _KTPoint at = next->getMouseLocation();
            if (std::fabs(at.x - start.x) > kDragThreshold || std::fabs(at.y - start.y) > kDragThreshold) {
                performDragWithEvent(next);
                return true;
            }
        }
    }
    return true;
}

void QVFileBrowserDataField::writeDragPasteboard(KTPasteboard* pasteboard)
{
    const KTFloatRange range = _overView ? _overView->getSelectedTimeRange() : KTMakeFloatRange(0, 0);
    const int type = _overView ? _overView->getSelectionType() : 0;
    pasteboard->reset();
    // Negative locations mean no selection, and neither entry is written. A range starting at 1.5
    // with length 2 is written as "1.500000,2.000000".
    if (range.location >= 0) {
        pasteboard->setObjectForType(KTString::createWithFormat("%f,%f", double(range.location), double(range.length)),
            KTSTR("QVTimeRangePBoardType"), 0);
        pasteboard->setObjectForType(KTString::createWithFormat("%d", type), KTSTR("QVSelectionTypePBoardType"), 0);
    }
    KTDictionary* entries = KTDictionary::createWithObjectsAndKeys(nullptr);
    // The pool fills a dictionary whose keys serve as pasteboard types. They are added after the
    // reset above, which would otherwise clear them, and sit beside the selection entries.
    QVSourceWavePool::si()->addFilePathToPasteboard(getFilePath(), entries);
    KTList* types = entries->getAllKeys();
    for (int i = 0; types && i < types->getCount(); ++i) {
        auto* key = KTCast<KTString>(types->getObjectAtIndex(i));
        if (key)
            pasteboard->setObjectForType(entries->getObjectForKey(key), key, 0);
    }
}

void QVFileBrowserDataField::performDragWithEvent(KTEvent* event)
{
    KTFilePath* path = getFilePath();
    KTImage* icon = KTImage::createWithResourceNamed(path && path->isDirectory() ? KTSTR("SoundFolderIcon") : KTSTR("SoundFileIcon"));
    KTImage* image = icon ? KTImage::createOffscreenBitmapWithSize(icon->getSize()) : nullptr;
    if (image) {
        image->lockFocus();
        icon->drawAtPoint(KTMakePoint(0, 0));
        image->unlockFocus();
    }
    KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
    writeDragPasteboard(pasteboard);
    KTRootView* root = getRootView();
    if (!root || !getWindow() || !event)
        return;
    const _KTPoint at = root->transformPointFromScreen(event->getMouseLocation());
    const _KTSize size = image ? image->getSize() : KTMakeSize(0, 0);
    // Centres the image on the pointer: at 100, 50 an icon 32 by 32 has its corner at 84, 34.
    root->dragImage(image, KTMakePoint(at.x - size.width / 2, at.y - size.height / 2), event, pasteboard, kRowDragOperation);
}

//==============================================================================
// The overview and the root list

void QVFileBrowserOverView::performDragWithEvent(KTEvent* event)
{
    // The field writes the file together with the selected range, so a drag from the waveform
    // carries the same data as one from the title. The base class takes over when no field is
    // linked, as after releaseObjects has cleared the link.
    if (_dataField)
        _dataField->performDragWithEvent(event);
    else
        QVSoundFileOverView::performDragWithEvent(event);
}

void QVFileBrowserRootTableView::drawRect(_KTRect rect)
{
    KTTableView::drawRect(rect);
    KTGraphicsContext* context = getGraphicsContext();
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    if (!_controller || !context || !appearance)
        return;
    // Rows count from zero, so the number of system roots is the index of the first row after
    // them. With three roots the line runs just above row 3. It is drawn after the base class so
    // that the rows do not paint over it.
    const _KTRect r = getRectForRow(_controller->getSystemRootPaths()->getCount());
    context->setColor(appearance->getDarkGrayColor());
    context->setLineWidth(1);
    context->strokeLine(r.x, r.y - 1, r.x + r.width - 1, r.y - 1);
}
