// KTAudioEqualizerGraphView: the combined frequency response of a chain of
// parametric equalisers on a logarithmic frequency axis (8 Hz to 22050 Hz)
// and a decibel axis (+-24 dB from the centre line), one handle per
// equaliser. Dragging a handle changes that equaliser's gain and frequency
// through queued parameter events, never directly, since the equaliser runs
// on the audio thread; the view redraws when the equalisers' change flags,
// polled every 0.05 s, say a parameter changed.
//
//     graph->addParametricEqualizer(lowShelf);
//     graph->addParametricEqualizer(peak);
//     graph->setCurrentParametricEqualizer(peak);    // highlighted
//
// Threads: main thread only; the change-flag bytes are set by the audio
// thread and read and cleared here.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTControl.h"

class KTColor;
class KTList;
class KTParametricEqualizer;
class KTTimer;

class KTAudioEqualizerGraphView : public KTControl {
    KT_DECLARE_CLASS(KTAudioEqualizerGraphView)
public:
    static constexpr float kGainRange = 24.0f;
    static constexpr float kLowestFrequency = 8.0f;
    static constexpr float kHighestFrequency = 22050.0f;
    static constexpr float kLargestDraggedGain = 18.0f;
    static constexpr float kHitMargin = 4.0f;

    // Starts the refresh timer.
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // The chain

    // Retained, with a change-flag storage registered with it; redraws.
    void addParametricEqualizer(KTParametricEqualizer* equalizer);
    // Unregisters every storage and empties the chain; redraws.
    void removeAllParametricEqualizers();
    KTList* getParametricEqualizers() const { return _equalizers; }
    KTList* getChangeFlagStorages() const { return _storages; }
    // Retained; redraws. Counts only while it is in the chain.
    void setCurrentParametricEqualizer(KTParametricEqualizer* equalizer);
    KTParametricEqualizer* getCurrentParametricEqualizer();
    // One timer tick: clears set flags 0 to 2 of every storage; redraws when one was set.
    void updateUIIfNeeded();
    KTTimer* getTimer() const { return _timer; }

    //==============================================================================
    // Mapping between the view and frequency and gain

    float getXCoordForFrequency(float frequency);
    float getFrequencyForXCoord(float x);
    float getFreqForPoint(_KTPoint point) { return getFrequencyForXCoord(point.x); }
    // The centre line less the sum of the chain's gains at the frequency.
    float getYCoordForFrequency(float frequency);
    float getYCoordForFrequencyAndEqualizer(float frequency, KTParametricEqualizer* equalizer);
    float getDbGainForPoint(_KTPoint point);
    _KTPoint getPointForProcessor(KTParametricEqualizer* equalizer);
    float getHitMargin() { return kHitMargin; }
    // The first equaliser whose handle lies strictly within the hit margin of
    // the point's x; the y is not tested. nil when none.
    KTParametricEqualizer* getProcessorForPoint(_KTPoint point);

    //==============================================================================
    // Look

    virtual KTColor* getBackgroundColor();
    virtual KTColor* getFillColor();
    virtual KTColor* getGridColor();
    virtual KTColor* getLineColor();
    virtual KTColor* getCurrentLineColor();
    virtual bool showsGrid() { return true; }

    void drawRect(_KTRect rect) override;
    // A primary mouse-down on a handle drags it until the button goes up.
    bool handleEvent(KTEvent* event) override;

private:
    void strokeCurve(KTParametricEqualizer* only);
    void drawGrid(float width, float height);
    // Queues gain (index 0) and then frequency (index 1) for the point.
    void requestParametersForPoint(KTParametricEqualizer* equalizer, bool isPeaking, _KTPoint point);

    KTList* _equalizers = nullptr;
    KTList* _storages = nullptr;
    KTParametricEqualizer* _currentEqualizer = nullptr;
    KTTimer* _timer = nullptr;
};

KTObject* _KTNew_KTAudioEqualizerGraphView();

// The refresh timer's function: the view's updateUIIfNeeded.
void KTAudioEqualizerGraphViewUpdate(void* view);
