// The test wave view: following a time by whole pitch periods, zooming,
// probing samples with the mouse and drawing the samples column by column.
#include "Common/UserInterface/Panels/QVTestWaveView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Panels/QVTestWaveViewController.h"
#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Shows the base wave segment of the current melody as one column of samples per pixel. The x axis
// is fixed by _pixelsPerSecond and the 1000 pixel lead, so timeForX, xForTime, the frame width and
// the scroll offset must all use the same scale. Time from the application enters through update
// and setTime, which scroll and then look up the pitch period at the new place. Scrolling by hand
// or dragging goes the other way and takes _currentTime from the middle of the visible part.
// drawRect reads the application's melody and the controller's buttons afresh, so a changed
// control needs nothing but a redraw.
KT_IMPLEMENT_CLASS(QVTestWaveView, KTView)

namespace {

// Null without an application, without a melody or with an empty one, so callers test one pointer
// for all three cases.
QVWaveSegment* baseSegmentOfCurrentMelody()
{
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    QVMelody* melody = application ? application->getCurrentMelody() : nullptr;
    return melody && !melody->isEmpty() ? melody->baseWaveSegment() : nullptr;
}

// One curve of a column: its lowest and highest sample.
struct ColumnRange {
    // Both stay 0 when no sample reaches the column, which then draws on the middle line.
    float minimum = 0;
    float maximum = 0;
};

// The samples [first, end) of a channel, read through the wave's ring buffer
// one ring's length at a time.
template <class Visit>
void readChannel(QVSourceWave* wave, int channel, int64_t first, int64_t end, Visit visit)
{
    KTSoundFile* file = wave->getSoundFile();
    KTAudioRingBuffer* ring = channel == 0 ? wave->getLeftAudioRingBuffer() : wave->getRightAudioRingBuffer();
    // Visits nothing when the file, the ring or the channel is absent; the caller's columns keep
    // their zeros.
    if (!file || !ring || channel >= file->getChannelCount())
        return;
    for (int64_t from = first; from < end;) {
        // A chunk may not exceed the ring, or its later samples would overwrite earlier ones
        // before they are visited. With a ring of 4096, 10000 samples are read as 4096, 4096 and
        // 1808.
        const int count = int(std::min<int64_t>(end - from, ring->size));
        file->fillRingBufferOfChannelForRange(ring, channel, from, count);
        // A sample's slot is its absolute position masked, not its offset in the chunk: with a
        // mask of 4095, position 5000 lies in slot 904.
        for (int64_t i = from; i < from + count; ++i)
            visit(ring->samples[i & ring->mask]);
        from += count;
    }
}
} // namespace

// Null while the view is in no window, or in a window with another kind of controller. Callers
// then fall back to one track, no stereo and no phase sync.
QVTestWaveViewController* QVTestWaveView::getCtrl()
{
    KTWindow* window = getEffectiveWindow();
    return window ? dynamic_cast<QVTestWaveViewController*>(window->getWindowController()) : nullptr;
}

bool QVTestWaveView::isSyncingPhase()
{
    QVTestWaveViewController* controller = getCtrl();
    return controller && controller->getSyncPhaseButton() && controller->getSyncPhaseButton()->getIntValue() != 0;
}

// The width follows from scale and duration, so this has to run after either changes: 10 seconds
// at 1600 pixels per second give 18000 pixels, lead included at both ends.
void QVTestWaveView::updateWidth() { setFrameSize(KTMakeSize(float(_pixelsPerSecond * _duration + 2 * kLeadPixels), getFrame().height)); }

// Moves horizontally and keeps the vertical offset. Without an enclosing clip view nothing
// happens.
void QVTestWaveView::scrollToX(float x)
{
    if (auto* clip = dynamic_cast<KTClipView*>(getEnclosingClipView()))
        clip->scrollToOffset(KTMakePoint(x, getVisibleRect().y));
}

double QVTestWaveView::timeAtVisibleMiddle()
{
    const _KTRect visible = getVisibleRect();
    return timeForX(visible.x + visible.width / 2);
}

void QVTestWaveView::takeParametersFromArrangement(QVArrangement* arrangement)
{
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    if (!arrangement && application)
        arrangement = application->getCurrentArrangement();
    if (!arrangement)
        return;
    _arrangement = arrangement;
    // One second is added after the last sound and the result is at least 1: a sound end of 3.5
    // gives a duration of 4.5 and, at 1600 pixels per second, a width of 9200.
    _duration = std::max(arrangement->getArrangementSoundEnd() + 1, 1.0);
    updateWidth();
    // Puts x = 1000, which is time 0, at the left edge and leaves the lead scrolled out of view.
    scrollToX(kLeadPixels);
    setNeedsDisplay();
}

void QVTestWaveView::centerCurrentTime() { scrollToX(xForTime(_currentTime) - getVisibleRect().width / 2); }

// With sync on and a period of 0.01, a time 0.004 away is ignored, while one 0.012 away goes on to
// scrollToTimePosition, which moves by exactly one period.
void QVTestWaveView::setTime(double t)
{
    if (!isSyncingPhase() || std::fabs(t - _currentTime) >= _period)
        scrollToTimePosition(t);
}

void QVTestWaveView::update()
{
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    setTime(application ? application->getCurrentDisplaySongTime() : 0);
    // Needed even when the time stands still, because a changed control alters the picture without
    // any scrolling.
    setNeedsDisplay();
}

void QVTestWaveView::scrollToTimePosition(double t)
{
    if (!_arrangement)
        takeParametersFromArrangement(nullptr);
    double d = t - _currentTime;
    // Rounds the distance to the nearest whole number of periods and keeps its sign, so the wave
    // seems to stand still. With a period of 0.01, d = -0.026 gives trunc(2.6 + 0.5) = 3 periods,
    // hence -0.03.
    if (isSyncingPhase() && _period > 0)
        d = std::copysign(std::trunc(std::fabs(d) / _period + 0.5) * _period, d);
    const double newTime = float(_currentTime + d);
    const _KTRect visible = getVisibleRect();
    const float x = float(newTime * _pixelsPerSecond + kLeadPixels - visible.width / 2);
    // A move of half a pixel or less is dropped before _currentTime is stored, so the next call
    // still measures from the old time and small steps add up instead of getting lost.
    if (std::fabs(x - visible.x) <= 0.5f)
        return;
    _currentTime = newTime;
    // The period is read at the new time, ready for the next synced step. The table is locked
    // while it is read, so each successful lock needs its unlock.
    if (QVWaveSegment* segment = baseSegmentOfCurrentMelody()) {
        if (float* periods = segment->getLockedOrigPeriods()) {
            // A table without a period here keeps the one known.
            const double samples = periods[segment->displayDataIndexforExternalTime(_currentTime)];
            // The table holds periods in samples: 441 samples at a rate of 44100 become 0.01
            // seconds.
            if (samples > 0 && segment->getSampleRate() > 0)
                _period = samples / segment->getSampleRate();
            segment->unlockOrigPeriods();
        }
    }
    scrollToX(x);
}

// The vertical factor changes only the frame height; drawRect scales amplitudes by half that
// height, so a taller view shows a larger curve. Centring comes after the new scale and frame, so
// that the current time stays in the middle.
void QVTestWaveView::_doZoom(float horizontal, float vertical)
{
    _pixelsPerSecond *= horizontal;
    setFrameSize(KTMakeSize(float(_pixelsPerSecond * _duration + 2 * kLeadPixels), getFrame().height * vertical));
    if (_arrangement)
        centerCurrentTime();
    setNeedsDisplay();
}

// The horizontal and vertical steps are about the square root of 2 and its inverse: two steps in
// double the size, and one in and one out cancel, as in 1600, 2262.7, 1600.
void QVTestWaveView::zoomInHorizontally() { _doZoom(1.4142137f, 1); }
void QVTestWaveView::zoomOutHorizontally() { _doZoom(0.707107f, 1); }
void QVTestWaveView::zoomInVertically() { _doZoom(1, 1.4142137f); }
void QVTestWaveView::zoomOutVertically() { _doZoom(1, 0.707107f); }

void QVTestWaveView::mouseDown(_KTPoint point, int, int)
{
    const double t = timeForX(point.x);
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    // The play position follows a click only while nothing plays; the sample values are logged in
    // either case.
    if (application && !application->isPlaying())
        application->setArrangementCurrentPos(t);
    QVWaveSegment* segment = baseSegmentOfCurrentMelody();
    QVSourceWave* wave = segment ? segment->getSourceWave() : nullptr;
    if (!wave)
        return;
    const double s = segment->sourceTimeForExternalTime(t);
    // Measured from the previous click to this one, so clicking the same point of two neighbouring
    // periods logs their pitch. After 1.00, a click at 1.01 gives -0.01 and a frequency of -100;
    // the sign shows the direction.
    const double dist = _lastClickedSourceTime - s;
    float left = 0, right = 0;
    wave->getSampleValuesForPos(s, &left, &right);
    const double rate = wave->getSampleRate();
    KTLog("  pos: %d  %f   dist: %d  %f   freq: %f   l: %f   r: %f", int(std::trunc(rate * s)), s, int(std::trunc(rate * dist)), dist,
        dist != 0 ? 1 / dist : 0.0, left, right);
    _lastClickedSourceTime = s;
}

// Keeps the time that was under the pointer under it after the move. pointerOffset works out as
// the new pointer position inside the visible part, and the left edge is placed so that the old
// time lands there.
void QVTestWaveView::mouseMoved(_KTPoint point, _KTPoint lastPoint, int keyFlags)
{
    const float dx = lastPoint.x - point.x, dy = lastPoint.y - point.y;
    const _KTRect visible = getVisibleRect();
    const double timeUnderPointer = timeForX(lastPoint.x);
    const float pointerOffset = lastPoint.x - visible.x - dx;
    bool zoomed = false;
    // A mostly vertical move zooms, unless Shift restricts the drag to scrolling.
    if (!(keyFlags & KTShiftKeyFlag) && std::fabs(dx) < std::fabs(dy)) {
        // The scale grows exponentially with the distance: 35 pixels multiply it by about 2, or by
        // about 1.036 with the Option key. Equal moves up and down therefore cancel.
        _pixelsPerSecond *= std::pow((keyFlags & KTOptionKeyFlag) ? 1.001 : 1.02, double(dy));
        updateWidth();
        zoomed = true;
    }
    // Has to follow the zoom, since xForTime uses the new scale.
    const float left = xForTime(timeUnderPointer) - pointerOffset;
    if (zoomed)
        scrollRectToVisible(KTMakeRect(left, visible.y, visible.width, visible.height));
    else
        scrollToX(left);
    _currentTime = timeAtVisibleMiddle();
    setNeedsDisplay();
}

void QVTestWaveView::mouseUp(_KTPoint, int) {}

void QVTestWaveView::willScrollWithScroller(KTScroller* scroller)
{
    // Marks the scroll as the user's. scrollToX also moves the view, but scrollToTimePosition has
    // then already stored the exact time, which a time derived from pixels should not replace.
    _scrollingByScroller = true;
    KTView::willScrollWithScroller(scroller);
}

void QVTestWaveView::didScroll()
{
    KTView::didScroll();
    if (_scrollingByScroller) {
        _currentTime = timeAtVisibleMiddle();
        _scrollingByScroller = false;
    }
}

void QVTestWaveView::drawRect(_KTRect rect)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    const float height = getBounds().height, middle = height / 2;
    const _KTRect visible = getVisibleRect();
    context->setColor(KTColor::createWithRGBValues(1, 1, 1));
    context->fillRect(rect);
    context->setColor(KTColor::createWithRGBValues(0.5f, 0.5f, 0.5f));
    context->setLineWidth(1);
    context->strokeLine(rect.x, middle, rect.x + rect.width, middle);
    // The vertical line marks the middle of the visible part, where centerCurrentTime puts the
    // current time.
    context->strokeLine(visible.x + visible.width / 2, rect.y, visible.x + visible.width / 2, rect.y + rect.height);
    if (rect.x < kLeadPixels) {
        context->setColor(KTColor::createWithRGBValues(0.7f, 0.7f, 0.7f));
        // Covers just the part of rect that lies before time 0: a rect from 900 with width 300
        // gets 100 grey pixels.
        context->fillRect(KTMakeRect(rect.x, rect.y, std::min(rect.width, kLeadPixels - rect.x), rect.height));
    }

    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    if (application && application->getCurrentArrangement() && application->getCurrentArrangement() != _arrangement)
        _arrangement = application->getCurrentArrangement();
    QVMelody* current = application ? application->getCurrentMelody() : nullptr;
    if (!_arrangement || !current || current->isEmpty())
        return;
    QVTestWaveViewController* controller = getCtrl();
    const int trackCount = controller && controller->getTrackCountField() ? std::max(1, controller->getTrackCountField()->getIntValue()) : 1;
    const bool stereo = controller && controller->getStereoButton() && controller->getStereoButton()->getIntValue() != 0;

    // The current melody's track and the ones after it.
    std::vector<QVMelody*> melodies;
    KTList* tracks = _arrangement->getTracks();
    const int first = tracks ? tracks->getIndexOfObjectIdenticalTo(current->getTrack()) : -1;
    // Empty melodies are skipped and do not count towards trackCount, so later tracks move up. If
    // the current track is not in the list, the loop looks at the first track and stops.
    for (int i = std::max(first, 0); tracks && i < tracks->getCount() && int(melodies.size()) < trackCount; ++i) {
        QVMelody* melody = static_cast<QVTrack*>(tracks->getObjectAtIndex(i))->getMelody();
        if (melody && !melody->isEmpty())
            melodies.push_back(melody);
        if (first < 0)
            break;
    }
    if (melodies.empty())
        melodies.push_back(current);

    QVWaveSegment* firstSegment = melodies[0]->baseWaveSegment();
    if (!firstSegment)
        return;
    // The first melody's segment sets the start time and column count for all the curves, so the
    // tracks stay aligned.
    const double startTime = std::max(timeForX(rect.x), firstSegment->externalTimeStart());
    if (startTime > firstSegment->externalTimeEnd())
        return;
    // Counts pixels from the start time to the right edge: for a rect from 1000 to 1500 and a
    // segment starting at 0.1 seconds, x is 1160 at the default scale and 340 columns remain.
    const int columns = int(rect.x + rect.width - xForTime(startTime));
    if (columns <= 0)
        return;
    const float x0 = xForTime(startTime);
    for (size_t m = 0; m < melodies.size(); ++m) {
        QVWaveSegment* segment = melodies[m]->baseWaveSegment();
        QVSourceWave* wave = segment ? segment->getSourceWave() : nullptr;
        if (!wave || !wave->getSoundFile())
            continue;
        const double rate = wave->getSampleRate();
        const int64_t last = std::max(0, wave->getSampleCount() - 1);
        const double s0 = segment->sourceTimeForExternalTime(startTime);
        void* additional[3] = {wave->getAdditionalWaveData1(), wave->getAdditionalWaveData2(), wave->getAdditionalWaveData3()};
        int additionalCount = 0;
        // Counts up to the first null pointer, so a curve after a gap is not shown.
        while (additionalCount < 3 && additional[additionalCount])
            ++additionalCount;
        // Stereo shows the channels, two at most, and leaves out the analysis curves; otherwise
        // the first channel is followed by the curves found.
        const int layers = stereo ? (wave->getSoundFile()->getChannelCount() >= 2 ? 2 : 1) : 1 + additionalCount;
        for (int layer = 0; layer < layers; ++layer) {
            std::vector<ColumnRange> ranges(static_cast<size_t>(columns));
            for (int k = 0; k < columns; ++k) {
                // Both ends are limited to the last sample, so columns beyond the recording repeat
                // it. At 44100 samples and 1600 pixels per second, the first columns from s0 = 0
                // cover samples 0 to 27 and 27 to 55.
                const int64_t from = std::min<int64_t>(int64_t(std::trunc(rate * (s0 + k / _pixelsPerSecond))), last);
                const int64_t to = std::min<int64_t>(int64_t(std::trunc(rate * (s0 + (k + 1) / _pixelsPerSecond))), last);
                bool any = false;
                auto take = [&](float value) {
                    value = std::clamp(value, -10000.0f, 10000.0f);
                    ColumnRange& range = ranges[size_t(k)];
                    // The first sample sets both bounds; starting from the default 0 would stretch
                    // the range of a column that lies wholly above or below the middle.
                    range.minimum = any ? std::min(range.minimum, value) : value;
                    range.maximum = any ? std::max(range.maximum, value) : value;
                    any = true;
                };
                // When zoomed in so far that a column is narrower than a sample, from equals to;
                // one sample is still read.
                const int64_t end = std::max(to, from + 1);
                // Channels come from the sound file. The analysis curves are float arrays indexed
                // by the same sample positions, starting at layer 1.
                if (layer == 0 || (stereo && layer == 1))
                    readChannel(wave, layer, from, end, take);
                else
                    for (int64_t i = from; i < end; ++i)
                        take(static_cast<float*>(additional[layer - 1])[i]);
            }
            const bool plain = additionalCount == 0 || stereo;
            KTColor* colour = plain ? (m == 0 && layer == 0 ? KTColor::createWithRGBValues(0, 0, 0) : KTColor::createWithRGBValues(1, 0, 0))
                : layer == 0 ? KTColor::createWithRGBValues(0, 0, 0)
                : layer == 1 ? KTColor::createWithRGBValues(1, 0, 0)
                : layer == 2 ? KTColor::createWithRGBValues(0, 0, 1)
                             : KTColor::createWithRGBValues(0, 1, 0);
            context->setColor(colour);
            // Draws two separate lines, one through the maxima and one through the minima, each
            // with a path of its own.
            for (bool maxima : {true, false}) {
                context->openPath();
                for (int k = 0; k < columns; ++k) {
                    const float value = maxima ? ranges[size_t(k)].maximum : ranges[size_t(k)].minimum;
                    // Full scale fills the height: with a middle of 285, a value of 1 gives y = 0,
                    // 0.5 gives 142.5 and -1 gives 570. The clamp bounds the coordinates of larger
                    // values.
                    const float y = std::clamp(middle - value * middle, -1000.0f, 1000.0f);
                    if (k == 0)
                        context->moveTo(x0 + k, y);
                    else
                        context->lineTo(x0 + k, y);
                }
                context->strokeCurrentPath();
                context->disposePath();
            }
        }
    }
}
