/*
 * Turns channel levels into whole pixel positions and draws from those. Pushed levels and the
 * maxima polled by update() both end in setFloatValuesForChannelAtIndexes, which applies the fall,
 * the ceiling and the peak hold; drawBar later turns the stored positions back into fractions.
 * run() starts a repeating timer whose ticks call update(), and stop() ends it. Fall and hold are
 * counted in calls and not in seconds, so the pace of the display follows how often levels arrive.
 */
#include "KTAudio/UserInterface/Meters/KTAudioMeterView.h"

#include "KTAudio/Processors/KTAudioMeterProcessor.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS(KTAudioMeterView, KTView)

namespace {

constexpr double kUpdateInterval = 0.05;
// In level units, not pixels: at the timer's 0.05 s a level of 1.0 needs about 20 calls, or one
// second, to reach 0 in silence.
constexpr float kFallPerCall = 0.05f;
constexpr float kHighestLevel = 2.0f;
// A raised peak mark stays for this many calls after the raising one.
constexpr int kPeakHoldCalls = 20;

} // namespace

void KTAudioMeterViewUpdate(void* meter)
{
    static_cast<KTAudioMeterView*>(meter)->update();
}

void KTAudioMeterView::releaseObjects()
{
    KTReleaseAndClear(_processor);
    // The timer knows the meter as a bare pointer, so it must be invalidated before the meter
    // goes, or a later tick would call into a freed object.
    stop();
    KTView::releaseObjects();
}

void KTAudioMeterView::setProcessor(KTAudioMeterProcessor* processor) { KTAssign(_processor, processor); }

void KTAudioMeterView::setChannelFormat(KTAudioChannelFormat format)
{
    _channelFormat = format;
    setNeedsDisplay();
}

void KTAudioMeterView::setMaxFloatValue(float value)
{
    _maxFloatValue = value;
    setNeedsDisplay();
}

int KTAudioMeterView::getBarCount() const
{
    // Keeps loops over the bars inside the fixed arrays, whatever count the format yields.
    return std::clamp(KTAudioChannelCountForFormat(_channelFormat), 0, kMaximumChannelCount);
}

//==============================================================================
// Levels

void KTAudioMeterView::setFloatValuesForChannelAtIndexes(const float* values, int first, int count)
{
    // A run reaching past the stored channels would write beyond them.
    if (!values || count <= 0 || first < 0 || first > kMaximumChannelCount - count)
        return;
    const float height = getBounds().height;
    const int limit = int(height);
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        const int c = first + i;
        const float value = values[i];
        float level = _levels[c];
        if (level > value)
            level -= kFallPerCall;
        else
            level = std::min(value, kHighestLevel);
        // Written as a negation so that NaN, which also fails the test, becomes 0 just as a
        // negative value does.
        if (!(level >= 0.0f))
            level = 0.0f;
        _levels[c] = level;
        const float ratio = _maxFloatValue > 0.0f ? level / _maxFloatValue : 0.0f;
        // With a height of 100 and a maximum of 1.3, level 0.65 gives 50; level 2 gives 153 and is
        // cut to 100. A view of no height keeps its bars at 0.
        const int bar = std::clamp(int(height * ratio), 0, std::max(limit, 0));
        if (bar != _barPositions[c]) {
            _barPositions[c] = bar;
            changed = true;
        }
    }
    for (int i = 0; i < count; ++i) {
        const int c = first + i;
        if (_barPositions[c] > _peakPositions[c]) {
            _peakPositions[c] = _barPositions[c];
            _peakHoldCounters[c] = 0;
            changed = true;
        }
        // The raising call already counts as the first: it leaves the counter at 1, 19 more calls
        // bring it to 20, and the twentieth after it lowers the mark by one pixel.
        if (_peakHoldCounters[c] < kPeakHoldCalls) {
            ++_peakHoldCounters[c];
        } else if (_peakPositions[c] > 0) {
            --_peakPositions[c];
            changed = true;
        }
    }
    if (changed)
        setNeedsDisplay();
}

void KTAudioMeterView::setFloatValueForChannelAtIndex(float value, int channel)
{
    setFloatValuesForChannelAtIndexes(&value, channel, 1);
}

void KTAudioMeterView::reset()
{
    const int n = getBarCount();
    std::fill(_levels, _levels + n, 0.0f);
    std::fill(_barPositions, _barPositions + n, 0);
    std::fill(_peakPositions, _peakPositions + n, 0);
    std::fill(_peakHoldCounters, _peakHoldCounters + n, 0);
    if (_processor)
        _processor->resetMaxUV();
    setNeedsDisplay();
}

float KTAudioMeterView::getLevelOfChannelAtIndex(int channel) const
{
    return channel >= 0 && channel < kMaximumChannelCount ? _levels[channel] : 0.0f;
}

int KTAudioMeterView::getBarPositionOfChannelAtIndex(int channel) const
{
    return channel >= 0 && channel < kMaximumChannelCount ? _barPositions[channel] : 0;
}

int KTAudioMeterView::getPeakPositionOfChannelAtIndex(int channel) const
{
    return channel >= 0 && channel < kMaximumChannelCount ? _peakPositions[channel] : 0;
}

void KTAudioMeterView::setShowsClipLight(bool flag)
{
    if (flag == _showsClipLight)
        return;
    _showsClipLight = flag;
    setNeedsDisplay();
}

//==============================================================================
// Polling

void KTAudioMeterView::run()
{
    // A second run() keeps the running timer. The reference retained here is the one stop()
    // releases.
    if (!_timer)
        _timer = static_cast<KTTimer*>(KTTimer::createWithFunction(&KTAudioMeterViewUpdate, this, kUpdateInterval, true)->retain());
}

void KTAudioMeterView::stop()
{
    if (_timer) {
        _timer->invalidate();
        KTReleaseAndClear(_timer);
    }
}

void KTAudioMeterView::update()
{
    if (!_processor)
        return;
    const int first = _channelIndex == -1 ? 0 : _channelIndex;
    const int count = _channelIndex == -1 ? getBarCount() : 1;
    if (first < 0 || count <= 0 || first > kMaximumChannelCount - count)
        return;
    // Each channel's maximum read and reset at once: a peak the audio thread
    // leaves between a read and a separate reset would never be seen.
    float maxima[kMaximumChannelCount];
    for (int i = 0; i < count; ++i)
        maxima[i] = _processor->getAndResetMaxUVOfChannelAtIndex(first + i);
    int bars[kMaximumChannelCount];
    int peaks[kMaximumChannelCount];
    // The push below overwrites both arrays, so the old positions are copied first; display() then
    // follows only when a bar or a mark has moved by a pixel or more.
    std::copy(_barPositions + first, _barPositions + first + count, bars);
    std::copy(_peakPositions + first, _peakPositions + first + count, peaks);
    setFloatValuesForChannelAtIndexes(maxima, first, count);
    if (!std::equal(bars, bars + count, _barPositions + first) || !std::equal(peaks, peaks + count, _peakPositions + first))
        display();
}

//==============================================================================
// Drawing and events

_KTRect KTAudioMeterView::getRectOfBarAtIndex(int index)
{
    const _KTRect bounds = getBounds();
    if (_channelIndex != -1)
        return bounds;
    const int n = std::max(getBarCount(), 1);
    // n bars and n - 1 gaps of the same width: two bars in a width of 30 make three slots of 10,
    // with bars at 0 and 20.
    const float slots = float(2 * n - 1);
    if (isVertical()) {
        const float width = bounds.width / slots;
        return KTMakeRect(bounds.x + 2 * index * width, bounds.y, width, bounds.height);
    }
    const float height = bounds.height / slots;
    return KTMakeRect(bounds.x, bounds.y + 2 * index * height, bounds.width, height);
}

void KTAudioMeterView::drawBar(int channel, _KTRect rect)
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    const float height = getBounds().height;
    // Undoes the scaling by height, so 50 of 100 is handed on as 0.5 for upright and lying bars
    // alike.
    const float bar = height > 0 ? float(_barPositions[channel]) / height : 0.0f;
    const float peak = height > 0 ? float(_peakPositions[channel]) / height : 0.0f;
    appearance->drawControlBackground(context, KTControlTypeLevelMeter, rect, 2, _showsClipLight ? 1 : 0, true, false, false);
    appearance->drawControlKnob(context, KTControlTypeLevelMeter, rect, bar, peak, true, _showsClipLight, false);
}

void KTAudioMeterView::drawRect(_KTRect rect)
{
    drawBackgroundRect(rect);
    if (_channelIndex != -1) {
        // setChannelIndex takes any number, so the range is checked here before it indexes the
        // arrays.
        if (_channelIndex >= 0 && _channelIndex < kMaximumChannelCount)
            drawBar(_channelIndex, getBounds());
        return;
    }
    const int n = getBarCount();
    for (int i = 0; i < n; ++i)
        drawBar(i, getRectOfBarAtIndex(i));
}

bool KTAudioMeterView::handleEvent(KTEvent* event)
{
    if (event && event->getEventType() == KTMouseDownEvent && event->getMouseButton() == KTPrimaryMouseButton) {
        const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
        if (KTPointInRect(point, getBounds())) {
            if (_showsClipLight) {
                _showsClipLight = false;
                setNeedsDisplay();
            }
            // Consumed even with the light off, so a primary click inside does not go on to
            // KTView.
            return true;
        }
    }
    return KTView::handleEvent(event);
}
