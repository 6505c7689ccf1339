// QVTestWaveView: a developer view of the raw samples (and up to three
// analysis curves) of the current melody's recording at sample resolution
// around a current time. x = time × pixels per second + 1000, so the first
// 1000 pixels show the time before 0; the view is pixels per second ×
// duration + 2000 pixels wide. It redraws on user actions only.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

class QVArrangement;
class QVTestWaveViewController;

class QVTestWaveView : public KTView {
    KT_DECLARE_CLASS(QVTestWaveView)
public:
    // Pixels of the time before 0, and after the end.
    static constexpr float kLeadPixels = 1000;

    // The given arrangement, or else the application's current one, is shown
    // from time 0; nothing without one.
    void takeParametersFromArrangement(QVArrangement* arrangement);
    void centerCurrentTime();
    // Follows t unless sync phase is on and t is less than one period away.
    void setTime(double t);
    // The application's display time, then a redraw.
    void update();
    // With sync phase on, moves by whole periods only.
    void scrollToTimePosition(double t);
    QVTestWaveViewController* getCtrl();

    void _doZoom(float horizontal, float vertical);
    void zoomInHorizontally() override;
    void zoomOutHorizontally() override;
    void zoomInVertically() override;
    void zoomOutVertically() override;

    bool respondsToMouseEvents() override { return true; }
    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override;
    void mouseMoved(_KTPoint point, _KTPoint lastPoint, int keyFlags) override;
    void mouseUp(_KTPoint point, int keyFlags) override;
    void willScrollWithScroller(KTScroller* scroller) override;
    void didScroll() override;
    void drawRect(_KTRect rect) override;

    QVArrangement* getArrangement() const { return _arrangement; }
    double getPixelsPerSecond() const { return _pixelsPerSecond; }
    double getDuration() const { return _duration; }
    double getCurrentTime() const { return _currentTime; }
    double getPeriod() const { return _period; }
    double getLastClickedSourceTime() const { return _lastClickedSourceTime; }

private:
    double timeForX(float x) const { return (x - kLeadPixels) / _pixelsPerSecond; }
    float xForTime(double t) const { return float(t * _pixelsPerSecond + kLeadPixels); }
    void updateWidth();
    void scrollToX(float x);
    double timeAtVisibleMiddle();
    bool isSyncingPhase();

    QVArrangement* _arrangement = nullptr;
    double _pixelsPerSecond = 1600.0;
    double _duration = 1.0;
    double _currentTime = 0;
    double _period = 1.0;
    double _lastClickedSourceTime = 0;
    bool _scrollingByScroller = false;
};

KTObject* _KTNew_QVTestWaveView();
