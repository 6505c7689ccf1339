// QVScrollerOverview: a miniature of the current melody drawn inside a
// scroller of the scroll view that shows a melody view, under the scroller's
// knob. The horizontal one (QVHorizScrollerOverview) shows the melody's
// loudness over the whole time span of the view, the vertical one
// (QVVertiScrollerOverview) the pitch of every note over the note editor's
// whole pitch span. The ends of the knob are zoom handles: dragging one zooms
// the view along that axis and keeps the other end of the visible range.
//
//     KTRef<QVHorizScrollerOverview> overview = KTRef<QVHorizScrollerOverview>::adopt(KTNewObject<QVHorizScrollerOverview>());
//     scrollView->getHorizontalScroller()->addSubview(overview.get());
//     overview->tile();                      // frame = the scroller's content rectangle
//
// The overview keeps a representation of the melody only to learn of its
// changes; a run-loop observer (after every event, not while the mouse is
// dragged) rebuilds the picture once the melody changed, and every drawing
// rebuilds it when the view's span, the content size or the relevant edges
// of the visible rectangle moved beyond small thresholds.
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/TZRepresentationView.h"
#include "KTFoundation/Threads/KTRunLoopObserver.h"

class KTCursor;
class KTImage;
class KTRunLoopObserver;
class KTScroller;
class QVHrmvView;
class QVMelody;

class QVScrollerOverview : public TZRepresentationView, public virtual KTRunLoopObserverDelegate {
    KT_DECLARE_CLASS(QVScrollerOverview)
public:
    QVScrollerOverview();
    void initObject() override;
    void releaseObjects() override;
    void responderHierarchyWillBeReleased() override;
    void drawRect(_KTRect rect) override;
    bool shouldRegisterAsCurrentRepresentation() override { return false; }
    // Rebuilds the picture when the melody's representation was invalidated.
    void updateInvalidDisplayRectsFromInvalidReps() override;

    //==============================================================================
    // What the two kinds answer (in this order of slots)

    // The frame becomes the scroller's content rectangle, which the scroller
    // keeps in step from then on.
    virtual void tile();
    virtual void makeContentImage() {}
    virtual void updateContentImageIfNeeded() {}
    void runLoopSwitchesState(KTRunLoopObserver* observer, KTRunLoopState state) override;

    //==============================================================================
    // Structure

    KTScroller* getScroller();
    // The document view of the enclosing scroll view when it is a melody view.
    QVHrmvView* getHrmvView();
    // In the overview's coordinates; the zero rectangle without scroller.
    _KTRect getKnobRect();
    _KTRect getContentRect();
    void setCurrentMelody(QVMelody* melody);
    // Follows the melody view's current melody.
    void takeMelodyFromHrmvView();
    QVMelody* getShownMelody();
    KTCursor* getNormalCursor();
    KTCursor* getZoomCursor();
    KTImage* getContentImage() const { return _contentImage; }
    KTRunLoopObserver* getRunLoopObserver() const { return _runLoopObserver; }
    double getImageRangeStart() const { return _imageRangeStart; }
    double getImageRangeLength() const { return _imageRangeLength; }

    // The fraction of the view visible while a handle edge is at e: linear
    // from (e0, P0) to (e1, P1).
    static double interpolatedVisibleFraction(double e, double e0, double e1, double p0, double p1);

protected:
    // The picture and what it was made for.
    void releaseContentImage();
    // Tracks a handle drag until the mouse goes up: the moving edge starts
    // at e0 and may move between low and high; (e1, p1) the far reference.
    void trackHandle(KTEvent* event, bool horizontal, double e0, double low, double high, double e1, double p1, int flags);
    void drawKnob(_KTRect knob);

    KTImage* _contentImage = nullptr;
    KTRunLoopObserver* _runLoopObserver = nullptr;
    KTCursor* _zoomCursor = nullptr;
    KTCursor* _normalCursor = nullptr;
    _KTSize _imageContentSize = {0, 0};
    _KTRect _imageVisibleRect = {0, 0, 0, 0};
    double _imageRangeStart = 0;
    double _imageRangeLength = 0;
};

class QVHorizScrollerOverview : public QVScrollerOverview {
    KT_DECLARE_CLASS(QVHorizScrollerOverview)
public:
    void initObject() override;
    bool handleEvent(KTEvent* event) override;
    KTCursor* getCursorAtPoint(_KTPoint point) override;
    // The loudest column reaches 80 % of half the height; notes outside the
    // pitch range visible in a note editor in dark grey, the rest in black.
    void makeContentImage() override;
    void updateContentImageIfNeeded() override;

    // hw = K.h when K.w ≥ 2 K.h, else 0.25 K.h.
    _KTRect getLeftZoomRect();
    _KTRect getRightZoomRect();
    void setShowsVisiblePitchRange(bool flag) { _showsVisiblePitchRange = flag; }
    bool showsVisiblePitchRange() const { return _showsVisiblePitchRange; }

    // The span the picture covers: (t0, D) from the view's frame width,
    // anchor x and pixels per second.
    static void timeSpanOfView(float frameWidth, float anchorX, float pixPerSecond, double* start, double* length);

private:
    bool usesPitchSplit();
    bool _showsVisiblePitchRange = true;
};

class QVVertiScrollerOverview : public QVScrollerOverview {
    KT_DECLARE_CLASS(QVVertiScrollerOverview)
public:
    void initObject() override;
    bool handleEvent(KTEvent* event) override;
    KTCursor* getCursorAtPoint(_KTPoint point) override;
    // Only for a note editor: a line per note at its pitch, the notes of the
    // visible time range in black over the others in dark grey.
    void makeContentImage() override;
    void updateContentImageIfNeeded() override;

    // hh = K.w when K.h ≥ 2 K.w, else 0.25 K.w.
    _KTRect getTopZoomRect();
    _KTRect getBottomZoomRect();
};

KTObject* _KTNew_QVScrollerOverview();
KTObject* _KTNew_QVHorizScrollerOverview();
KTObject* _KTNew_QVVertiScrollerOverview();
