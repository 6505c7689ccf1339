// The time ruler: its state, notifications, tiles and drawing.
#include "Common/UserInterface/Rulers/QVHrmvHorizRulerView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeMarker.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/Model/TimeMap/QVTimeTrackClient.h"
#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTTextField.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

KT_IMPLEMENT_CLASS(QVHrmvHorizRulerView, QVHrmvRulerView)

namespace {

// The ruler's thickness, which getRulerWidth returns; grid lines end here as well.
constexpr float kRulerHeight = 32;
// Grid lines run from here to the bottom.
constexpr float kGridLineTop = 19;
// Grid lines closer than this are thinned by doubling the step.
constexpr float kMinimumGridStep = 10;
constexpr const char* kSourceName = "UserInterface/QVHrmvHorizRulerView";

// trunc(v), one less for a negative v: the whole number at or below v except
// on negative whole numbers, as the label walks count.
int wholeBelow(double v)
{
    // For example 2.3 gives 2, -2.3 gives -3 and -2.0 also gives -3. On negative whole numbers a
    // walk thus starts one step early, which costs one extra pass but misses nothing.
    const double t = std::trunc(v);
    return int(t) - (v < 0 ? 1 : 0);
}

float pixelFor(double seconds, float pixPerSecond, float anchor)
{
    // Adding 0.5 before cutting rounds to the nearest pixel for positions from 0 up: 2.5 seconds
    // at 100 pixels per second with an anchor of 10.3 make 260.8 and so 260. Cells, labels and
    // markers share this rounding, so equal times land on the same pixel.
    return float(std::trunc(seconds * pixPerSecond + anchor + 0.5));
}

// The tempo text at the preferred precision: "%.1f" to "%.3f" with up to
// precision − 1 trailing zeros dropped, so one decimal always remains.
KTString* tempoText(double tempo, int precision)
{
    char text[64];
    std::snprintf(text, sizeof text, precision == 3 ? "%.3f" : precision == 2 ? "%.2f" : "%.1f", tempo);
    size_t length = std::strlen(text);
    // At precision 3, 120.500 loses two zeros and reads 120.5, and 120.000 reads 120.0. At
    // precision 1 the loop does not run.
    for (int removed = 0; removed < precision - 1 && length > 0 && text[length - 1] == '0'; ++removed)
        text[--length] = 0;
    return KTString::createWithCString(text);
}

} // namespace

int QVHrmvHorizRulerView::getTempoFieldPrecision()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    // An unset preference counts as one decimal.
    if (!preferences || !preferences->getObjectForKey(KTSTR("QVTempoFieldPrecision")))
        return 1;
    return preferences->getIntValueForKey(KTSTR("QVTempoFieldPrecision"));
}

namespace {


void drawText(KTGraphicsContext* context, KTString* text, float x, float y) { context->drawString(text, x, y); }

// A client of the time track for one walk, deleted at the end of the scope.
class ClientScope {
public:
    // The time track is held as a plain pointer, so it has to outlive the scope.
    explicit ClientScope(QVTimeTrack* timeTrack) : _timeTrack(timeTrack), _client(timeTrack->createTimeTrackClient()) {}
    ~ClientScope() { _timeTrack->deleteTimeTrackClient(_client); }
    // A copy would delete the same client a second time.
    ClientScope(const ClientScope&) = delete;
    ClientScope& operator=(const ClientScope&) = delete;
    QVTimeTrackClient* operator->() const { return _client; }
    QVTimeTrackClient* get() const { return _client; }

private:
    QVTimeTrack* _timeTrack;
    QVTimeTrackClient* _client;
};

} // namespace

//==============================================================================
// Life

void QVHrmvHorizRulerView::initObject()
{
    QVHrmvRulerView::initObject();
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // handleNotification compares against these same three names, so a name added here needs a
    // branch there too.
    for (const char* name :
        {"KTAudioTimePlayRangeChangedNotification", "KTAudioTimeCycleChangedNotification", "ArrangementTimeRangeDidChangeNotification"})
        center->registerObserver(this, KTString::createWithCString(name), nullptr);
    _isDraggingPlayRangeStart = _isDraggingPlayRangeEnd = _isDraggingSoundStart = _isDraggingSoundEnd = false;
    _isDrawingPlayRange = _playRangeWasDragged = _isMovingBeat = _isDraggingBarOrigin = false;
    _scrubPending = _isScrubbing = false;
}

void QVHrmvHorizRulerView::releaseObjects()
{
    // Comes first, so that no notification from the centre reaches a ruler whose members are
    // already being released.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    releaseScrubTimer();
    KTReleaseAndClear(_selectedTimeMarker);
    closeMarkerTitleField();
    removeField(&_timeDefinitionField);
    removeField(&_barOriginField);
    KTReleaseAndClear(_timeDefinitionFieldText);
    KTReleaseAndClear(_barOriginFieldText);
    // Only cleared and not released, unlike the members around it: the ruler gives back no
    // reference here.
    _editedTimeDefinition = nullptr;
    // The mixer is reached through the arrangement, so the ruler leaves the mixer's observers
    // before it lets go of the arrangement.
    if (_arrangement) {
        if (KTAudioMixer* mixer = _arrangement->getMixer())
            mixer->unregisterObserverForChangeNotifications(this);
        KTReleaseAndClear(_arrangement);
    }
    // The base class comes last, after the members of this class are gone.
    QVHrmvRulerView::releaseObjects();
}

void QVHrmvHorizRulerView::handleNotification(KTNotification* notification)
{
    KTString* name = notification ? notification->getName() : nullptr;
    if (name) {
        // The play range, the cycle and the arrangement's time range are not part of the tiles, so
        // a repaint is enough and the tiles stay valid.
        if (name->isEqualToCString("KTAudioTimePlayRangeChangedNotification") || name->isEqualToCString("KTAudioTimeCycleChangedNotification")
            || name->isEqualToCString("ArrangementTimeRangeDidChangeNotification")) {
            setNeedsDisplay();
        } else if (name->isEqualToCString("KTModelObjectDidChangeNotification")) {
            if (!notification->getUserInfo())
                _KTRaiseAssertion(__LINE__, kSourceName, "notification->getUserInfo()");
            // The kind is compared by identity and not by content, so the sender has to pass the
            // very object that recordingChangeKind returns. Other kinds of change cause no repaint
            // here.
            KTObject* kind = notification->getUserInfo()->getObjectForKey(KTModelObject::didChangeNotificationChangeKindKey());
            if (kind && kind == KTAudioMixerTrack::recordingChangeKind())
                setNeedsDisplay();
        }
    }
    // The base class gets each notification, also those handled above and a null one.
    QVHrmvRulerView::handleNotification(notification);
}

//==============================================================================
// Arrangement and geometry

void QVHrmvHorizRulerView::setArrangement(QVArrangement* arrangement)
{
    // Setting the same arrangement again must not register the ruler with its mixer a second time.
    if (arrangement == _arrangement)
        return;
    // The old mixer is reached only through _arrangement, so it is left before the pointer
    // changes. An arrangement without a mixer is accepted on both sides.
    if (_arrangement)
        if (KTAudioMixer* mixer = _arrangement->getMixer())
            mixer->unregisterObserverForChangeNotifications(this);
    KTAssign(_arrangement, arrangement);
    if (_arrangement)
        if (KTAudioMixer* mixer = _arrangement->getMixer())
            mixer->registerObserverForChangeNotifications(this);
}

// Null when the document view is missing or of another class; the drawing and hit-testing methods
// check for that.
QVHrmvView* QVHrmvHorizRulerView::getHrmvView() { return dynamic_cast<QVHrmvView*>(getDocumentView()); }

QVArrangement* QVHrmvHorizRulerView::getArrangement()
{
    // An arrangement set on the ruler itself takes precedence over the one of the document view.
    if (_arrangement)
        return _arrangement;
    QVHrmvView* view = getHrmvView();
    return view ? view->getArrangement() : nullptr;
}

QVTimeTrack* QVHrmvHorizRulerView::getTimeTrack()
{
    QVArrangement* arrangement = getArrangement();
    return arrangement ? arrangement->getTimeTrack() : nullptr;
}

// The x position of song time 0, before rounding. Times become pixels by scaling and adding this
// value, and pixels become times by the reverse.
float QVHrmvHorizRulerView::anchorX() { return adaptTileOffset(documentContentAnchor()).x; }

float QVHrmvHorizRulerView::pixPerSecond()
{
    QVHrmvView* view = getHrmvView();
    // Without a view the scale is 1 and not 0, because getSongTimeForXCoord divides by it.
    return view ? view->getPixPerSecond() : 1;
}

float QVHrmvHorizRulerView::getXCoordForSongTime(double seconds) { return pixelFor(seconds, pixPerSecond(), anchorX()); }

// The inverse of getXCoordForSongTime but without its rounding, so a round trip can shift a time
// by up to half a pixel. At 100 pixels per second with anchor 10, 2.503 seconds go to pixel 260,
// which comes back as 2.5.
double QVHrmvHorizRulerView::getSongTimeForXCoord(float x) { return (x - anchorX()) / pixPerSecond(); }

// Width here means the thickness across the ruler's direction, which is the height of a horizontal
// ruler.
float QVHrmvHorizRulerView::getRulerWidth() { return kRulerHeight; }
// Dropping y keeps the ruler in place when the document moves vertically; only horizontal offsets
// count.
_KTPoint QVHrmvHorizRulerView::adaptTileOffset(_KTPoint point) { return KTMakePoint(point.x, 0); }
_KTPoint QVHrmvHorizRulerView::adaptContentAncor(_KTPoint point) { return KTMakePoint(point.x, 0); }
// While this is false, drawBackgroundForRect leaves out the grid lines.
bool QVHrmvHorizRulerView::showsSnapGrip() { return true; }

bool QVHrmvHorizRulerView::handleKeyDown(KTString* enteredString, int keyFlags)
{
    // The ruler handles no keys itself: the document view decides, and without one the key counts
    // as not handled.
    KTView* view = getDocumentView();
    return view ? view->handleKeyDown(enteredString, keyFlags) : false;
}

void QVHrmvHorizRulerView::setArrangementPlayRangeStartPos(double seconds)
{
    // This setter and the three below do nothing without a document view, even if an arrangement
    // was set on the ruler directly.
    if (QVArrangement* arrangement = getDocumentView() ? getArrangement() : nullptr)
        arrangement->setArrangementPlayRangeStartPos(seconds);
}

void QVHrmvHorizRulerView::setArrangementPlayRangeEndPos(double seconds)
{
    if (QVArrangement* arrangement = getDocumentView() ? getArrangement() : nullptr)
        arrangement->setArrangementPlayRangeEndPos(seconds);
}

void QVHrmvHorizRulerView::setArrangementSoundStartTime(double seconds)
{
    if (QVArrangement* arrangement = getDocumentView() ? getArrangement() : nullptr)
        arrangement->setSoundStartTime(seconds);
}

void QVHrmvHorizRulerView::setArrangementSoundEndTime(double seconds)
{
    if (QVArrangement* arrangement = getDocumentView() ? getArrangement() : nullptr)
        arrangement->setSoundEndTime(seconds);
}

//==============================================================================
// Fonts and colours

KTFont* QVHrmvHorizRulerView::getBarFont() { return KTFont::getSystemFont(); }
KTFont* QVHrmvHorizRulerView::getSecondsFont() { return KTFont::getSystemFontOfHeight(9); }
KTFont* QVHrmvHorizRulerView::getSignatureFont() { return KTFont::getSystemFontOfHeight(9); }
KTFont* QVHrmvHorizRulerView::getTimeMarkerFont() { return KTFont::getSmallSystemFont(); }

KTColor* QVHrmvHorizRulerView::getBarFontColor()
{
    QVHrmvView* view = getHrmvView();
    // The bar numbers turn grey only when the view wants its snap state shown and beat snapping is
    // off.
    if (view && view->horizontalRulerReflectsBeatSnapState() && !view->isBeatSnapDefaultActive()) {
        // Created on first use and kept by its own retain, so later calls return the same colour.
        static KTColor* dimmed = static_cast<KTColor*>(KTColor::createWithWhiteValue(0.5f)->retain());
        return dimmed;
    }
    return getAppearance()->getBlackColor();
}

KTColor* QVHrmvHorizRulerView::getSecondsFontColor() { return getAppearance()->getDarkGrayColor(); }
KTColor* QVHrmvHorizRulerView::getSignatureFontColor() { return getAppearance()->getBlackColor(); }
KTColor* QVHrmvHorizRulerView::getTimeMarkerFontColor() { return getAppearance()->getBlackColor(); }

//==============================================================================
// Tiles

void QVHrmvHorizRulerView::makeBackImage()
{
    QVHrmvView* view = getHrmvView();
    // Returning before _tilesAreValid is set makes drawRect try again on its next call.
    if (!view)
        return;
    const float height = getRulerWidth();
    // The time map coming from outside (MIDI clock or tapped tempo) tints the ruler red.
    auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication());
    const bool red = application && application->isRecordingExternalTempoEnabled();
    // Type 0 means the view does not show its snap state, 1 that snapping is off and 2 that it is
    // on.
    int type = 0;
    if (view->horizontalRulerReflectsBeatSnapState())
        type = view->isBeatSnapDefaultActive() ? 2 : 1;
    // Cleared before the time track is checked: without a track the list stays empty, and
    // drawBackgroundForRect refuses a list with fewer than two tiles.
    _backgroundTiles->removeAllObjects();
    QVTimeTrack* timeTrack = getTimeTrack();
    if (!timeTrack)
        return;
    const float p = view->getPixPerSecond();
    // A cell is one second or the longest beat of the time map, so one tile is wide enough for
    // each beat. At 100 pixels per second and a longest beat of 0.75 seconds it is 75 pixels; a
    // beat of 0.5 seconds uses 50 of them, and the next cell covers the rest.
    const float cellWidth = view->shouldShowSecondsBackground() ? std::trunc(p) : float(std::trunc(p * timeTrack->getMaximumBeatDuration()));
    _tileRect = KTMakeRect(0, 0, cellWidth + 1, height + 1);
    QVAppearance* appearance = QVAppearance::si();
    // The order matters: drawBackgroundForRect takes index 0 for the first beat of a bar and index
    // 1 for other beats and for seconds.
    for (int highlight = 0; highlight < 2; ++highlight) {
        KTRef<KTImage> tile = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
        tile->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(_tileRect.width, _tileRect.height), -1, !appearance->backgroundTilesAreOpaque());
        tile->lockFocus();
        appearance->drawHrmvHorizRulerViewBackgroundTile(KTMakeSize(_tileRect.width, _tileRect.height), highlight, type, red);
        tile->unlockFocus();
        _backgroundTiles->addObject(tile->createImageWithColorDepth(-2));
    }
    _tilesAreValid = true;
}

void QVHrmvHorizRulerView::drawGridLine(KTGraphicsContext* context, float x, bool red)
{
    const float bottom = kRulerHeight;
    // A red line is six pixels wide: pale at x - 1, dark red at x, white at x + 1 and pale again
    // from x + 2 to x + 4.
    if (red) {
        const float pale[3] = {1, 0.5f, 0.5f};
        context->setColor(KTColor::createWithRGBValues(pale[0], pale[1], pale[2]));
        context->strokeLine(x - 1, kGridLineTop, x - 1, bottom);
        context->setColor(KTColor::createWithRGBValues(0.8f, 0, 0));
        context->strokeLine(x, kGridLineTop, x, bottom);
        context->setColor(KTColor::whiteColor());
        context->strokeLine(x + 1, kGridLineTop, x + 1, bottom);
        context->setColor(KTColor::createWithRGBValues(pale[0], pale[1], pale[2]));
        for (float dx = 2; dx <= 4; ++dx)
            context->strokeLine(x + dx, kGridLineTop, x + dx, bottom);
        return;
    }
    // A dark line with a white one directly to its right looks engraved.
    context->setColor(KTColor::createWithWhiteValue(0.2f));
    context->strokeLine(x, kGridLineTop, x, bottom);
    context->setColor(KTColor::whiteColor());
    context->strokeLine(x + 1, kGridLineTop, x + 1, bottom);
}

void QVHrmvHorizRulerView::drawGridLinesInCell(KTGraphicsContext* context, float x, float xNext, int q, int beatInBar, double beatStart,
    int grid, bool red, void* clientPointer)
{
    auto* client = static_cast<QVTimeTrackClient*>(clientPointer);
    const float w = xNext - x;
    // With a grid of -1 there is one line per bar, drawn in the cell of the bar's first beat.
    if (grid == -1) {
        if (beatInBar == 0)
            drawGridLine(context, std::trunc(x + 0.5f), red);
        return;
    }
    // Keeps zero and negative values away from the remainder and the divisions below.
    if (grid <= 0 || q <= 0)
        return;
    // The grid divides the beat evenly, so the lines can be spread over the cell without asking
    // the time map. A beat of q = 24 with grid 6 has four lines.
    if (q % grid == 0) {
        int count = q / grid;
        float step = w / float(count);
        while (step < kMinimumGridStep && count > 0) {
            step *= 2;
            count /= 2;
        }
        // Each position is computed from the cell's start and rounded by itself, so rounding
        // errors do not add up across the cell.
        for (int i = 0; i < count; ++i)
            drawGridLine(context, std::trunc(float(i) * step + x + 0.5f), red);
        return;
    }
    // The grid does not divide the beat, so its lines fall at different places from beat to beat.
    // Lines that would be too close are left out here instead of being thinned.
    const float step = w / (float(q) / float(grid));
    if (step < kMinimumGridStep)
        return;
    // The beat's start is e and the grid position for the same time is g, both counted in quanta,
    // so that their difference can be scaled to pixels.
    const int e = client->getQuantaForTime(beatStart, 96);
    int g = client->getQuantaForTime(beatStart, grid);
    // A grid position before the beat moves on to the next one if that still lies inside the beat.
    // With q = 24, grid = 16, e = 24 and g = 16, g becomes 32, and its line stands a third of the
    // way into the cell.
    if (g < e && g + grid < e + q)
        g += grid;
    // The end is exclusive: a line exactly on the next beat belongs to the next cell.
    for (int position = g; position < e + q; position += grid)
        drawGridLine(context, std::trunc(x + float(position - e) / float(q) * w + 0.5f), red);
}

void QVHrmvHorizRulerView::drawBackgroundForRect(_KTRect r, KTList* tiles)
{
    QVHrmvView* view = getHrmvView();
    QVTimeTrack* timeTrack = getTimeTrack();
    if (!view || !timeTrack || !tiles || tiles->getCount() < 2)
        return;
    KTGraphicsContext* context = getGraphicsContext();
    if (!context)
        return;
    // A grid of 0 means no grid lines. It stays 0 unless the view shows its snap state and either
    // beat snapping or the adaption to the tempo is active.
    int grid = 0;
    if (view->horizontalRulerReflectsBeatSnapState() && (view->isBeatSnapDefaultActive() || view->isNoteAdaptionToTempoDefaultActive()))
        grid = view->getDisplayGridQuanta();
    const bool drawsGrid = grid != 0 && showsSnapGrip();
    const bool red = view->isNoteAdaptionToTempoDefaultActive();
    const float a = anchorX();
    const float p = view->getPixPerSecond();
    // Written as a negation so that NaN is refused along with zero and negative scales; the next
    // step divides by p.
    if (!(p > 0))
        return;
    const double t0 = (r.x - a) / p;
    const bool seconds = view->shouldShowSecondsBackground();
    auto* firstBeatTile = static_cast<KTImage*>(tiles->getObjectAtIndex(0));
    auto* beatTile = static_cast<KTImage*>(tiles->getObjectAtIndex(1));

    ClientScope client(timeTrack);
    double start = 0;
    // Starting at 1 keeps the first-beat tile out of the picture until the time track reports a
    // real beat.
    int beatInBar = 1, beatIndex = 0, q = 0;
    if (seconds) {
        const double origin = timeTrack->getSongTimeForBeatOrigin();
        // Second cells count from the beat origin and not from song time 0. With origin 0.25 and a
        // left edge at 3.1 the walk starts at 2.25, the cell that contains the edge.
        start = origin + wholeBelow(t0 - origin);
    } else {
        client->getBeatStartTimeForExternalTime(t0, &start, &beatInBar, &beatIndex, &q);
    }
    context->saveState();
    context->setLineWidth(1);
    for (;;) {
        // In seconds mode this is already the next cell; in beat mode the time track client
        // supplies the next start.
        double next = start + 1;
        int nextBeatInBar = 1, nextBeatIndex = 0, nextQ = 0;
        if (!seconds)
            client->getNextBeatStartTime(&next, &nextBeatInBar, &nextBeatIndex, &nextQ);
        const float x = pixelFor(start, p, a);
        const float xNext = pixelFor(next, p, a);
        // The tile is clipped to the rectangle but not to xNext. What reaches past the cell is
        // painted over by the following cell, which is drawn later.
        const _KTRect cell = KTIntersectionRect(KTMakeRect(x, 0, _tileRect.width, _tileRect.height), r);
        if (cell.width > 0 && cell.height > 0) {
            KTImage* tile = !seconds && beatInBar == 0 ? firstBeatTile : beatTile;
            // The part left of the rectangle is skipped inside the tile as well: with the cell at
            // x = 90 and the rectangle from 100, drawing begins 10 pixels into the tile.
            tile->drawRectAtPoint(KTMakeRect(cell.x - x, cell.y, cell.width + 1, _tileRect.height), KTMakePoint(cell.x, cell.y));
        }
        if (drawsGrid && !seconds)
            drawGridLinesInCell(context, x, xNext, q, beatInBar, start, grid, red, client.get());
        // A time map that does not step forward would hold the walk here.
        if (xNext > r.x + r.width - 1 || !(next > start))
            break;
        start = next;
        beatInBar = nextBeatInBar;
        beatIndex = nextBeatIndex;
        q = nextQ;
    }
    // Pairs with saveState above; the loop is left only by its break, so this line is reached.
    context->restoreState();
}

//==============================================================================
// Drawing

void QVHrmvHorizRulerView::drawSeperatorLineInRect(_KTRect r)
{
    KTGraphicsContext* context = getGraphicsContext();
    const float height = getRulerWidth();
    context->setLineWidth(1);
    context->setColor(KTColor::createWithWhiteValue(0.666f));
    // With the height of 32 the grey line lies at y = 30 and the black one at y = 31.
    context->strokeLine(r.x - 1, height - 2, r.x + r.width, height - 2);
    context->setColor(KTColor::blackColor());
    context->strokeLine(r.x - 1, height - 1, r.x + r.width, height - 1);
}

// Draws nothing here. drawRect calls it after the time labels and before the marker titles.
void QVHrmvHorizRulerView::drawPunchInOutMarkersInRect(_KTRect) {}

void QVHrmvHorizRulerView::drawImageIfVisible(KTImage* image, _KTPoint point)
{
    // A picture that could not be found is left out without an error.
    if (!image)
        return;
    const _KTSize size = image->getSize();
    // Tests against the visible part of the ruler and not against the rectangle being drawn.
    if (KTIntersectsRect(KTMakeRect(point.x, point.y, size.width, size.height), getVisibleRect()))
        image->drawAtPoint(point);
}

void QVHrmvHorizRulerView::drawPlayRangeInRect(_KTRect r)
{
    QVArrangement* arrangement = getArrangement();
    if (!getHrmvView() || !arrangement)
        return;
    const float a = anchorX(), p = pixPerSecond();
    // Both ends become pixels here; the overload below works on pixels alone and can draw a range
    // at any given position.
    const float startX = std::trunc(a + float(arrangement->getArrangementPlayRangeStartPos()) * p + 0.5f);
    const float endX = std::trunc(float(arrangement->getArrangementPlayRangeEndPos()) * p + a + 0.5f);
    drawPlayRangeInRect(startX, endX, r);
}

void QVHrmvHorizRulerView::drawPlayRangeInRect(float startX, float endX, _KTRect r)
{
    const float h = getBounds().height;
    // The handles lie beside their time, so one whose time is just outside the rectangle can still
    // reach into it. For a rectangle from 100 with width 50, positions between 90 and 159 count as
    // near.
    const auto near = [&](float x) { return x > r.x - 10 && r.x + r.width - 1 + 10 > x; };
    if (near(startX))
        drawImageIfVisible(KTImage::imageWithResourceId(113), KTMakePoint(startX - 9, h - 12));
    if (near(endX))
        drawImageIfVisible(KTImage::imageWithResourceId(112), KTMakePoint(endX, h - 12));
}

void QVHrmvHorizRulerView::drawRect(_KTRect r)
{
    const int precision = getTempoFieldPrecision();
    QVHrmvView* view = getHrmvView();
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    KTGraphicsContext* context = getGraphicsContext();
    if (!view || !timeTrack || !context)
        return;
    r.y = std::trunc(r.y);
    // Tiles are made on demand. Whatever changes their look has to clear _tilesAreValid, or the
    // old ones stay on screen.
    if (!_tilesAreValid)
        makeBackImage();
    // The order is the layering: background and separator first, then indicators, time labels and
    // marker titles, and the play range handles on top.
    drawBackgroundForRect(r, _backgroundTiles);
    drawSeperatorLineInRect(r);

    const float a = anchorX(), p = view->getPixPerSecond();
    // The same condition guards the grabbing in checkItemHandlesHit, so the indicators can be
    // dragged only while they are shown. Change both together.
    if (view->arrangementSoundRangeCanBeEditedInHorizontalView() && !arrangement->isSoundRangeLocked()) {
        const float xs = std::trunc(float(arrangement->getSoundStartTime()) * p + a + 0.5f);
        const float xe = std::trunc(a + p * float(arrangement->getSoundEndTime()) + 0.5f);
        drawImageIfVisible(KTImage::createWithResourceNamed(KTSTR("IndicatorStart")), KTMakePoint(std::floor(xs - 9), 0));
        drawImageIfVisible(KTImage::createWithResourceNamed(KTSTR("IndicatorEnd")), KTMakePoint(std::floor(xe), 0));
    }
    const double origin = timeTrack->getSongTimeForBeatOrigin();
    if (view->wantsToVisualizeAbsoluteZeroPosition()) {
        const float xo = std::trunc(float(origin) * p + a + 0.5f);
        // The indicator can be displaced by _barOriginDragPixels while the time track keeps its
        // origin.
        drawImageIfVisible(KTImage::createWithResourceNamed(KTSTR("Indicator1")), KTMakePoint(std::floor(xo + _barOriginDragPixels - 9), 0));
    }

    ClientScope client(timeTrack);
    if (view->shouldShowSecondsBackground()) {
        context->setFont(getSecondsFont());
        context->setColor(getSecondsFontColor());
        // The margin of 18 pixels starts the walk early enough for a label whose text, beginning
        // up to 16 pixels left of its time, touches the rectangle.
        int n = wholeBelow((r.x - 18 - a) / p - origin);
        // Seconds between two labels, chosen so that they are more than 30 pixels apart: 10 pixels
        // per second give a label every 4 seconds, 40 pixels apart, and 100 pixels per second give
        // one each second.
        const int k = int(std::trunc(30 / p)) + 1;
        const double end = (r.x + 15 + r.width - a) / p;
        // The time is computed from the origin and n on each pass instead of being added up, so no
        // rounding error grows along the ruler.
        for (double t = origin + n; t < end; t = origin + ++n) {
            const float x = pixelFor(t, p, a);
            // Using the absolute value places the labels at multiples of k on both sides of the
            // origin. There is no field for hours: 3725 seconds read 62:05.
            const int m = std::abs(n);
            if (m % k != 0)
                continue;
            // The minus sign makes the text wider, so it begins 3 pixels further left.
            if (n < 0)
                drawText(context, KTString::createWithFormat("-%02d:%02d", m / 60, m % 60), x - 16, 14);
            else
                drawText(context, KTString::createWithFormat("%02d:%02d", m / 60, m % 60), x - 13, 14);
        }
    } else {
        context->setFont(getBarFont());
        double start = 0;
        int number = 0;
        bool sectionStarts = false;
        // The walk asks for the bar at a time 5 pixels left of the rectangle, so that a number
        // already begun before the edge is drawn again in full.
        client->getBarStartTimeAndNumberForExternalTime((r.x - 5 - a) / p, &start, &number, &sectionStarts);
        const double end = (5 + r.x + r.width - a) / p;
        while (start < end) {
            const float x = pixelFor(start, p, a);
            // Set on each pass, because the signature branch below changes the colour.
            context->setColor(getBarFontColor());
            // Bars are counted from 0 inside but shown without a bar 0: number 0 reads 1, 4 reads
            // 5, and -1 stays -1.
            drawText(context, KTString::createWithFormat("%d", number >= 0 ? number + 1 : number), x + 5, 15);
            // Signature and tempo appear only at the bar where a section of the time map begins,
            // not at each bar.
            if (sectionStarts && view->displaysTempoAndSignature()) {
                context->setFont(getSignatureFont());
                context->setColor(getSignatureFontColor());
                QVBarTimeDefinition* section = client->getCurrentBarTimeDefinition();
                if (!section)
                    _KTRaiseAssertion(__LINE__, kSourceName, "barDef");
                drawText(context, KTString::createWithFormat("%d", section->getSignatureNum()), x + 20, 11);
                drawText(context, KTString::createWithFormat("%d", section->getSignatureDenom()), x + 20, 19);
                drawText(context, tempoText(section->getTempo(), precision), x + 35, 14);
                // The next bar number needs the bar font again; it was set just once before the
                // loop.
                context->setFont(getBarFont());
            }
            const double previous = start;
            client->getNextBarStartTime(&start, &number, &sectionStarts);
            // A time map that does not move forward would otherwise keep this loop running.
            if (!(start > previous))
                break;
        }
    }

    context->setLineWidth(1);
    drawPunchInOutMarkersInRect(r);

    context->setFont(getTimeMarkerFont());
    const float h = getBounds().height;
    KTList* markers = timeTrack->getTimeMarkers();
    // A missing marker list ends the loop at once. Markers are not tested against the rectangle,
    // so each titled one is drawn on every call.
    for (int i = 0; markers && i < markers->getCount(); ++i) {
        auto* marker = static_cast<QVTimeMarker*>(markers->getObjectAtIndex(i));
        KTString* title = marker->getTitle();
        if (!title)
            continue;
        const float x = pixelFor(marker->getStartTime(), p, a);
        // White text one pixel further right goes first, so that the black title on top stands out
        // from the background.
        context->setColor(KTColor::whiteColor());
        drawText(context, title, x + 4, h - 3);
        context->setColor(KTColor::blackColor());
        drawText(context, title, x + 3, h - 3);
    }
    drawPlayRangeInRect(r);
}

//==============================================================================
// Handles

bool QVHrmvHorizRulerView::checkItemHandlesHit(_KTPoint point)
{
    // All flags are cleared before anything is tested. Since a hit returns at once, at most one of
    // them is set afterwards.
    _isDraggingPlayRangeStart = _isDraggingPlayRangeEnd = _isDraggingSoundStart = _isDraggingSoundEnd = false;
    _isDraggingBarOrigin = false;
    QVHrmvView* view = getHrmvView();
    QVArrangement* arrangement = getArrangement();
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    if (!view || !timeTrack)
        return false;
    const float a = anchorX(), p = view->getPixPerSecond(), x = point.x;
    const float height = getRulerWidth();
    // Left-hand items are grabbed left of their time and right-hand ones
    // right of it, where their pictures lie.
    const auto grab = [&](bool* flag, double time) {
        *flag = true;
        // Keeps the distance from the clicked time to the item's own time: an item at 4.0 clicked
        // at 4.5 gives -0.5. _clickedTime therefore has to be set before this method is called.
        _handleOffset = float(time) - _clickedTime;
        return true;
    };
    // The height is split into bands, and a click is tested only against the items of its own
    // band. With a height of 32, y from 20 down belongs to the play range, 10 up to 20 to the bar
    // origin and less than 10 to the sound range.
    if (point.y >= height - 12) {
        const double end = arrangement->getArrangementPlayRangeEndPos();
        const double start = arrangement->getArrangementPlayRangeStartPos();
        // The end is tested before the start, which decides when both lie close together. With
        // both at x = 100 the end takes 98 to 110 and the start 90 to 102, so a click at 100 grabs
        // the end.
        if (std::fabs(x - (p * float(end) + a + 4)) < 6)
            return grab(&_isDraggingPlayRangeEnd, end);
        if (std::fabs(x - (a + p * float(start) - 4)) < 6)
            return grab(&_isDraggingPlayRangeStart, start);
        return false;
    }
    if (point.y >= height - 22) {
        // The origin can be grabbed only while the view lets the time track be edited and notes
        // are not being adapted to the tempo.
        if (view->timeTrackCanBeEditedInHorizontalView() && !view->isNoteAdaptionToTempoDefaultActive()) {
            const double origin = timeTrack->getSongTimeForBeatOrigin();
            if (std::fabs(x - (a + p * float(origin) - 4)) < 6)
                return grab(&_isDraggingBarOrigin, origin);
        }
        return false;
    }
    if (view->arrangementSoundRangeCanBeEditedInHorizontalView() && !arrangement->isSoundRangeLocked()) {
        const double start = arrangement->getSoundStartTime();
        const double end = arrangement->getSoundEndTime();
        // Here the start is tested first, so where the two areas overlap the start wins, the
        // reverse of the play range.
        if (std::fabs(x - (p * float(start) + a - 4)) < 6)
            return grab(&_isDraggingSoundStart, start);
        if (std::fabs(x - (p * float(end) + a + 4)) < 6)
            return grab(&_isDraggingSoundEnd, end);
    }
    return false;
}

//==============================================================================
// Fields and timers

void QVHrmvHorizRulerView::removeField(KTTextField** field)
{
    // The address of the member is passed in, so that the ruler's own pointer can be cleared
    // before the field is touched.
    KTTextField* taken = *field;
    if (!taken)
        return;
    // Taken out of the window while it edits, the field finishes and sends its
    // action once more: by then it is no longer the ruler's.
    *field = nullptr;
    if (taken->getSuperview())
        taken->removeFromSuperview();
    // Gives back the ruler's own reference, whether or not the field was still in a view.
    taken->release();
}

void QVHrmvHorizRulerView::releaseScrubTimer()
{
    if (!_scrubTimer)
        return;
    // The timer is stopped while the ruler still holds it; only then is the reference given up.
    // Calling this again is harmless, since the pointer is null by then.
    _scrubTimer->invalidate();
    KTReleaseAndClear(_scrubTimer);
}
