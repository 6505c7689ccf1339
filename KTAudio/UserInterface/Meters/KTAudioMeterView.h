// KTAudioMeterView: the level of one or more audio channels as bars with a
// falling peak-hold mark and an optional clip light. Owners push levels (in
// their own unit, usually fader positions) and the view turns them into whole
// pixel bar and peak positions, so small changes cause no redraw. The current
// appearance draws each bar as the "LevelMeter" control type. The view can
// also poll a meter processor on a timer of its own; the polled maxima take
// the push path, so a polled meter moves as a pushed one does.
//
//     meter->setChannelFormat(KTAudioChannelFormatStereo);
//     float levels[2] = {KTAudioFaderForFactor(left), KTAudioFaderForFactor(right)};
//     meter->setFloatValuesForChannelAtIndexes(levels, 0, 2);   // every 0.05 s
//     meter->setShowsClipLight(true);                           // a click clears it
//
// Threads: main thread only; the processor's maxima are read and reset with
// one atomic exchange per channel while the audio thread raises them.
#pragma once

#include "KTAudio/Base/KTAudioBase.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

class KTAudioMeterProcessor;
class KTTimer;

class KTAudioMeterView : public KTView {
    KT_DECLARE_CLASS(KTAudioMeterView)
public:
    static constexpr int kMaximumChannelCount = 255;

    void releaseObjects() override;

    // Retained.
    void setProcessor(KTAudioMeterProcessor* processor);
    KTAudioMeterProcessor* getProcessor() const { return _processor; }
    // The number of bars; redraws.
    void setChannelFormat(KTAudioChannelFormat format);
    KTAudioChannelFormat getChannelFormat() const { return _channelFormat; }
    // -1: one bar per channel; otherwise only that channel over the whole view.
    void setChannelIndex(int index) { _channelIndex = index; }
    int getChannelIndex() const { return _channelIndex; }
    // The level that fills a bar (1.3 at first); redraws.
    void setMaxFloatValue(float value);
    float getMaxFloatValue() const { return _maxFloatValue; }
    // The bar count of the channel format, at most 255.
    int getBarCount() const;

    // Feeds levels for channels first .. first + count - 1. A level above the
    // new value falls by 0.05 per call; a higher value is taken at once (at
    // most 2); a negative one counts as 0. A run reaching outside 0 .. 254 is
    // ignored as a whole.
    void setFloatValuesForChannelAtIndexes(const float* values, int first, int count);
    void setFloatValueForChannelAtIndex(float value, int channel);
    // Levels, positions and counters of the bars at 0, the processor's maxima
    // reset; redraws.
    void reset();

    // The owners decide when the light goes on; a click clears it.
    void setShowsClipLight(bool flag);
    bool showsClipLight() const { return _showsClipLight; }

    // The polling timer (0.05 s, repeating) and one of its ticks.
    void run();
    void stop();
    void update();
    KTTimer* getTimer() const { return _timer; }

    bool isVertical() { return getBounds().height > getBounds().width; }
    bool isHorizontal() { return !isVertical(); }

    float getLevelOfChannelAtIndex(int channel) const;
    int getBarPositionOfChannelAtIndex(int channel) const;
    int getPeakPositionOfChannelAtIndex(int channel) const;
    // The rectangle of bar i in the view's bounds.
    _KTRect getRectOfBarAtIndex(int index);

    void drawRect(_KTRect rect) override;
    // A primary click inside is consumed and clears a lit clip light.
    bool handleEvent(KTEvent* event) override;

private:
    void drawBar(int channel, _KTRect rect);

    KTAudioMeterProcessor* _processor = nullptr;
    KTAudioChannelFormat _channelFormat = KTAudioChannelFormatMono;
    int _channelIndex = -1;
    float _levels[kMaximumChannelCount] = {};
    KTTimer* _timer = nullptr;
    float _maxFloatValue = 1.3f;
    int _barPositions[kMaximumChannelCount] = {};
    int _peakPositions[kMaximumChannelCount] = {};
    int _peakHoldCounters[kMaximumChannelCount] = {};
    bool _showsClipLight = false;
};

KTObject* _KTNew_KTAudioMeterView();

// The polling timer's function: the meter's update.
void KTAudioMeterViewUpdate(void* meter);
