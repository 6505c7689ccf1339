/*
 * Draws the response of a chain of equalisers and turns mouse drags into parameter events for
 * them. Two lists run in parallel: the storage at an index collects the change flags of the
 * equaliser at that index. A drag only queues events; the new values reach the screen when a timer
 * tick finds a flag set and asks for a redraw, which reads gains and frequencies afresh from the
 * equalisers. Drawing, hit testing and dragging share one pair of mappings, pixels to octaves
 * across and pixels to decibels down, so a change to one direction needs the same change in its
 * inverse.
 */
#include "KTAudio/UserInterface/Equalizers/KTAudioEqualizerGraphView.h"

#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTAudio/Processors/KTParametricEqualizer.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTFont.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS(KTAudioEqualizerGraphView, KTControl)

namespace {

constexpr double kGraphUpdateInterval = 0.05;
// The grid's vertical lines and frequency labels, in pixels.
constexpr int kGridSpacing = 60;
constexpr float kGainStep = 6.0f;

// The axis is linear in octaves: log2(8) is 3 and log2(22050) is about 14.43, so the width covers
// about 11.43 octaves.
float lowestOctave() { return std::log2(KTAudioEqualizerGraphView::kLowestFrequency); }
float highestOctave() { return std::log2(KTAudioEqualizerGraphView::kHighestFrequency); }

} // namespace

void KTAudioEqualizerGraphViewUpdate(void* view)
{
    static_cast<KTAudioEqualizerGraphView*>(view)->updateUIIfNeeded();
}

void KTAudioEqualizerGraphView::initObject()
{
    KTControl::initObject();
    _equalizers = KTNewObject<KTList>();
    _storages = KTNewObject<KTList>();
    // The timer gets the view as a plain pointer and repeats, so it has to be invalidated before
    // the view goes away.
    _timer = static_cast<KTTimer*>(KTTimer::createWithFunction(&KTAudioEqualizerGraphViewUpdate, this, kGraphUpdateInterval, true)->retain());
}

void KTAudioEqualizerGraphView::releaseObjects()
{
    // The timer stops first, so that no tick reaches updateUIIfNeeded once the lists are gone. The
    // chain is then emptied while both lists still exist, since unregistering needs the pairs.
    if (_timer) {
        _timer->invalidate();
        KTReleaseAndClear(_timer);
    }
    if (_equalizers)
        removeAllParametricEqualizers();
    KTReleaseAndClear(_equalizers);
    KTReleaseAndClear(_storages);
    KTReleaseAndClear(_currentEqualizer);
    KTControl::releaseObjects();
}

//==============================================================================
// The chain

void KTAudioEqualizerGraphView::addParametricEqualizer(KTParametricEqualizer* equalizer)
{
    KTAssert(equalizer);
    _equalizers->addObject(equalizer);
    // Each entry gets a storage of its own, appended at the same index as its equaliser.
    // removeAllParametricEqualizers relies on that pairing.
    KTRef<KTStorage> storage = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
    equalizer->registerChangeFlagStorage(storage.get());
    _storages->addObject(storage.get());
    setNeedsDisplay();
}

void KTAudioEqualizerGraphView::removeAllParametricEqualizers()
{
    const int count = std::min(_equalizers->getCount(), _storages->getCount());
    for (int i = 0; i < count; ++i)
        static_cast<KTParametricEqualizer*>(_equalizers->getObjectAtIndex(i))
            ->unregisterChangeFlagStorage(static_cast<KTStorage*>(_storages->getObjectAtIndex(i)));
    // The storages get a new list, while the equaliser list is emptied in place, so a pointer from
    // getParametricEqualizers stays valid but loses its contents. _currentEqualizer is left as it
    // is.
    KTRef<KTList> empty = KTRef<KTList>::adopt(KTNewObject<KTList>());
    KTAssign(_storages, empty.get());
    _equalizers->removeAllObjects();
    setNeedsDisplay();
}

void KTAudioEqualizerGraphView::setCurrentParametricEqualizer(KTParametricEqualizer* equalizer)
{
    KTAssign(_currentEqualizer, equalizer);
    setNeedsDisplay();
}

KTParametricEqualizer* KTAudioEqualizerGraphView::getCurrentParametricEqualizer()
{
    // The stored equaliser may have left the chain, so membership is tested by identity on each
    // call. Adding the same object again makes it current again.
    return _currentEqualizer && _equalizers->containsObjectIdenticalTo(_currentEqualizer) ? _currentEqualizer : nullptr;
}

void KTAudioEqualizerGraphView::updateUIIfNeeded()
{
    bool changed = false;
    // The |= operator evaluates its right side every time, so every flag is taken in one tick. A
    // short-circuiting || would leave later flags set and cause further redraws on the following
    // ticks.
    for (int i = 0; i < _storages->getCount(); ++i) {
        auto* storage = static_cast<KTStorage*>(_storages->getObjectAtIndex(i));
        // Gain, frequency and Q.
        for (int flag = 0; flag < 3; ++flag)
            changed |= KTAudioProcessor::takeChangeFlag(storage, flag);
    }
    if (changed)
        setNeedsDisplay();
}

//==============================================================================
// Mapping

float KTAudioEqualizerGraphView::getXCoordForFrequency(float frequency)
{
    // At a width of 300, 8 Hz maps to 0, 1000 Hz to about 183 and 22050 Hz to 300. The frequency
    // must be above zero for the logarithm to be finite.
    return (std::log2(frequency) - lowestOctave()) * getBounds().width / (highestOctave() - lowestOctave());
}

float KTAudioEqualizerGraphView::getFrequencyForXCoord(float x)
{
    const float width = getBounds().width;
    // The inverse of getXCoordForFrequency: at a width of 300, x = 150 gives about 420 Hz. A view
    // without width gives 8 Hz instead of dividing by zero. An x outside the view gives a
    // frequency outside the axis, so callers that need the range must clamp.
    return std::exp2(lowestOctave() + (width > 0 ? x / width : 0.0f) * (highestOctave() - lowestOctave()));
}

float KTAudioEqualizerGraphView::getYCoordForFrequency(float frequency)
{
    const float half = getBounds().height / 2;
    // Gains in decibels add up along a chain. At a height of 200, two equalisers at +6 dB each
    // give 12, and so y = 100 - 12 / 24 * 100 = 50. An empty chain gives the centre line, and a
    // sum beyond 24 dB lies outside the view.
    float gain = 0;
    for (int i = 0; i < _equalizers->getCount(); ++i)
        gain += static_cast<KTParametricEqualizer*>(_equalizers->getObjectAtIndex(i))->getDbGainAtFrequency(frequency);
    return half - gain / kGainRange * half;
}

float KTAudioEqualizerGraphView::getYCoordForFrequencyAndEqualizer(float frequency, KTParametricEqualizer* equalizer)
{
    const float half = getBounds().height / 2;
    return half - equalizer->getDbGainAtFrequency(frequency) / kGainRange * half;
}

float KTAudioEqualizerGraphView::getDbGainForPoint(_KTPoint point)
{
    const float half = getBounds().height / 2;
    // The sign flips because y grows downwards: at a height of 200, y = 75 gives +6 dB. The result
    // is not limited here.
    return half > 0 ? -(point.y - half) * kGainRange / half : 0.0f;
}

_KTPoint KTAudioEqualizerGraphView::getPointForProcessor(KTParametricEqualizer* equalizer)
{
    // This point lies on the equaliser's own curve, not on the combined one, so a drag starts from
    // the gain of this equaliser alone.
    const float frequency = equalizer->getFreq();
    return KTMakePoint(getXCoordForFrequency(frequency), getYCoordForFrequencyAndEqualizer(frequency, equalizer));
}

KTParametricEqualizer* KTAudioEqualizerGraphView::getProcessorForPoint(_KTPoint point)
{
    for (int i = 0; i < _equalizers->getCount(); ++i) {
        auto* equalizer = static_cast<KTParametricEqualizer*>(_equalizers->getObjectAtIndex(i));
        // When two handles are close together, the one earlier in the chain wins. A distance of
        // exactly 4 pixels is a miss.
        if (std::fabs(getXCoordForFrequency(equalizer->getFreq()) - point.x) < kHitMargin)
            return equalizer;
    }
    return nullptr;
}

//==============================================================================
// Look

KTColor* KTAudioEqualizerGraphView::getBackgroundColor()
{
    // Each colour getter makes its colour on the first call and shares it between all views.
    static KTColor* color = KTColor::createStaticWithRGBValues(0, 0.1f, 0);
    return color;
}

KTColor* KTAudioEqualizerGraphView::getFillColor()
{
    static KTColor* color = KTColor::createStaticWithRGBValues(0, 0.2f, 0);
    return color;
}

KTColor* KTAudioEqualizerGraphView::getGridColor()
{
    static KTColor* color = KTColor::createStaticWithRGBValues(0, 0.666f, 0);
    return color;
}

KTColor* KTAudioEqualizerGraphView::getLineColor()
{
    static KTColor* color = KTColor::createStaticWithRGBValues(0.666f, 1, 0.666f);
    return color;
}

KTColor* KTAudioEqualizerGraphView::getCurrentLineColor()
{
    static KTColor* color = KTColor::createStaticWithRGBValues(1, 1, 1);
    return color;
}

//==============================================================================
// Drawing

void KTAudioEqualizerGraphView::strokeCurve(KTParametricEqualizer* only)
{
    KTGraphicsContext* context = getGraphicsContext();
    const float width = getBounds().width;
    context->openPath();
    // One point per whole pixel, each mapped back to a frequency. A null argument selects the
    // combined curve.
    for (int x = 0; float(x) < width; ++x) {
        const float frequency = getFrequencyForXCoord(float(x));
        const float y = only ? getYCoordForFrequencyAndEqualizer(frequency, only) : getYCoordForFrequency(frequency);
        if (x == 0)
            context->moveTo(float(x), y);
        else
            context->lineTo(float(x), y);
    }
    context->strokeCurrentPath();
}

void KTAudioEqualizerGraphView::drawGrid(float width, float height)
{
    KTGraphicsContext* context = getGraphicsContext();
    const float half = height / 2;
    context->setColor(getGridColor());
    context->setLineWidth(1);
    for (int x = 0; float(x) < width; ++x) {
        if (x % kGridSpacing != 0)
            continue;
        context->strokeLine(float(x), 0, float(x), height);
        // A label needs more than one grid spacing of room to its right. At a width of 300, lines
        // fall at 0, 60, 120, 180 and 240, and the first four are labelled 8, 39, 190 and 927 Hz;
        // fractions are cut off.
        if (float(x) < width - kGridSpacing) {
            const float frequency = getFrequencyForXCoord(float(x));
            KTString* label = frequency > 10000 ? KTString::createWithFormat("%i kHz", int(frequency / 1000))
                                                : KTString::createWithFormat("%i Hz", int(frequency));
            context->drawString(label, float(x + 2), height - 2);
        }
    }
    // The steps are 0, 6, 12 and 18 dB; 24 would fall on the view's edges and is left out. At a
    // height of 200, the 6 dB pair lies at y = 75 and y = 125. Zero is a single line without a
    // label.
    for (float db = 0; db < kGainRange; db += kGainStep) {
        const float c = db / kGainRange * half;
        if (db == 0) {
            context->strokeLine(0, half, width, half);
            continue;
        }
        context->strokeLine(0, half - c, width, half - c);
        context->strokeLine(0, half + c, width, half + c);
        context->drawString(KTString::createWithFormat("+ %i db", int(db)), 2, half - c + 12);
        context->drawString(KTString::createWithFormat("- %i db", int(db)), 2, half + c - 2);
    }
}

void KTAudioEqualizerGraphView::drawRect(_KTRect)
{
    KTGraphicsContext* context = getGraphicsContext();
    if (!context)
        return;
    const _KTRect bounds = getBounds();
    const float width = bounds.width;
    const float height = bounds.height;
    // The whole bounds are repainted whatever rectangle was asked for. The state saved here is
    // restored at the end, so a return added in between must restore it too.
    context->saveState();
    context->setColor(getBackgroundColor());
    context->fillRect(bounds);
    if (KTFont* font = KTFont::getUserFontOfHeight(10))
        context->setFont(font);

    // The area under the combined curve.
    context->setColor(getFillColor());
    context->setLineWidth(2);
    context->openPath();
    for (int x = 0; float(x) < width; ++x) {
        const float y = getYCoordForFrequency(getFrequencyForXCoord(float(x)));
        if (x == 0)
            context->moveTo(float(x), y);
        else
            context->lineTo(float(x), y);
    }
    // The curve is closed along the bottom edge, so the fill covers everything below it, including
    // cuts under the centre line.
    context->lineTo(width, bounds.y + height - 1);
    context->lineTo(bounds.x, bounds.y + height - 1);
    context->closePath();
    context->fillCurrentPath();

    if (showsGrid())
        drawGrid(width, height);

    KTParametricEqualizer* current = getCurrentParametricEqualizer();
    // Only the curves are shifted by one pixel. The opposite translation below has to come before
    // the handles, which are drawn at unshifted positions.
    context->translateByPoint(KTMakePoint(-1, -1));
    context->setColor(getLineColor());
    context->setLineWidth(3);
    strokeCurve(nullptr);
    if (current) {
        context->setColor(getCurrentLineColor());
        context->setLineWidth(1);
        strokeCurve(current);
    }
    context->translateByPoint(KTMakePoint(1, 1));

    context->setColor(getLineColor());
    // These discs sit on the combined curve, while the current equaliser also gets a ring on its
    // own curve. With a single equaliser the two coincide and the ring covers the disc.
    for (int i = 0; i < _equalizers->getCount(); ++i) {
        const float frequency = static_cast<KTParametricEqualizer*>(_equalizers->getObjectAtIndex(i))->getFreq();
        context->fillCircle(KTMakePoint(getXCoordForFrequency(frequency), getYCoordForFrequency(frequency)), 4);
    }
    if (current) {
        const _KTPoint point = getPointForProcessor(current);
        context->setColor(getCurrentLineColor());
        context->fillCircle(point, 4);
        // A smaller disc in the background colour leaves a ring one pixel wide.
        context->setColor(getBackgroundColor());
        context->fillCircle(point, 3);
    }
    context->restoreState();
}

//==============================================================================
// Dragging

void KTAudioEqualizerGraphView::requestParametersForPoint(KTParametricEqualizer* equalizer, bool isPeaking, _KTPoint point)
{
    // The mouse can leave the view during a drag, so both values are limited before they are
    // queued.
    const float frequency = std::clamp(getFrequencyForXCoord(point.x), kLowestFrequency, kHighestFrequency);
    float gain = getDbGainForPoint(point);
    // A shelf reaches its gain only far from its corner: the handle asks for twice as much.
    if (!isPeaking)
        gain *= 2;
    // Limiting comes after the doubling: a shelf dragged to +12 dB asks for 24 and gets 18, while
    // a peak at the same height gets 12.
    gain = std::clamp(gain, -kLargestDraggedGain, kLargestDraggedGain);
    equalizer->enqueueEvent(KTAudioProcessorEvent::createWithWithParameter(0, gain, 0));
    // Parameter 1 takes the frequency in the equaliser's logarithmic form, not in hertz.
    equalizer->enqueueEvent(KTAudioProcessorEvent::createWithWithParameter(1, KTParametricEqualizer::getLogFreqForFreq(frequency), 0));
    if (getActionName() && getResponder())
        sendAction();
}

bool KTAudioEqualizerGraphView::handleEvent(KTEvent* event)
{
    if (!event || event->getEventType() != KTMouseDownEvent || event->getMouseButton() != KTPrimaryMouseButton)
        return KTView::handleEvent(event);
    const _KTPoint mouse = transformPointFromScreen(event->getMouseLocation());
    KTParametricEqualizer* equalizer = getProcessorForPoint(mouse);
    // A primary press that hits no handle is still reported as handled, and the current equaliser
    // stays as it was.
    if (!equalizer)
        return true;
    // This reference keeps the equaliser alive for the whole drag, even if the chain is emptied
    // meanwhile.
    KTRef<KTParametricEqualizer> keep = KTRef<KTParametricEqualizer>::retain(equalizer);
    const bool isPeaking = equalizer->isKindOfClassWithName(KTSTR("KTPeakingEqualizer"));
    setCurrentParametricEqualizer(equalizer);
    const _KTPoint handle = getPointForProcessor(equalizer);
    // The offset keeps the handle from jumping to the mouse, which matters most vertically, since
    // a press at any height hits. With the handle at y = 75 and a press at y = 140 the offset is
    // -65, so moving to y = 130 asks for the gain at y = 65.
    const _KTPoint offset = KTMakePoint(handle.x - mouse.x, handle.y - mouse.y);
    _KTPoint point = handle;
    // This loop takes over event handling until the button goes up or no event comes back. An
    // event other than a move queues the last point again, and the position of the release itself
    // is not used.
    for (;;) {
        KTEvent* next = getNextEvent();
        if (!next || next->getEventType() == KTMouseUpEvent)
            break;
        if (next->getEventType() == KTMouseMovedEvent) {
            const _KTPoint location = transformPointFromScreen(next->getMouseLocation());
            point = KTMakePoint(location.x + offset.x, location.y + offset.y);
        }
        requestParametersForPoint(equalizer, isPeaking, point);
    }
    return true;
}
