// OVEditorHorizRulerView: the time ruler above the instrument's note editor
// (24 pixels high). Its play-range handles edit the key mapping's cycle
// range; a bar between them drags the whole cycle and a white arrow marks
// where the key starts playing. Every position snaps to the editor's display
// grid, the cycle keeps at least one beat and the start marker stays before
// the cycle's end.
//
//     scrollView->setHorizontalRulerView(ruler);     // above an OVEditorView
//     ruler->setStartSongTime(1.5);                   // snapped; the mapping rebuilds its tables
//
// Without an arrangement the setters do nothing; without a key mapping they
// only redraw, and the ruler shows no start marker.
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Rulers/QVEditorHorizRulerView.h"

#include <optional>

class OVEditorView;
class OVKeyMapping;

class OVEditorHorizRulerView : public QVEditorHorizRulerView {
    KT_DECLARE_CLASS(OVEditorHorizRulerView)
public:
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;
    float getRulerWidth() override { return 24; }
    void mouseMovedWithoutClick(_KTPoint, int) override {}
    // The cycle band along the bottom edge, then the family ruler.
    void drawRect(_KTRect rect) override;
    void drawSeperatorLineInRect(_KTRect rect) override;
    // The green arrows at the cycle's ends.
    void drawPlayRangeInRect(float startX, float endX, _KTRect rect) override;
    // The family ruler's, then the white start arrow.
    void drawPlayRangeInRect(_KTRect rect) override;
    KTColor* getTimeMarkerFontColor() override;
    KTColor* getBarFontColor() override;
    KTColor* getSecondsFontColor() override;
    KTColor* getSignatureFontColor() override;
    KTFont* getBarFont() override;
    void setArrangementPlayRangeStartPos(double seconds) override;
    void setArrangementPlayRangeEndPos(double seconds) override;
    // A left-button press on the start marker or the cycle bar drags it
    // until the button comes up; anything else is the family ruler's.
    bool handleEvent(KTEvent* event) override;
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;

    //==============================================================================
    // What the instrument's time ruler adds (in this order of slots)

    // 10 × 10 at the start marker along the bottom; zero without a key mapping.
    virtual _KTRect getStartSongTimeRect();
    // The cycle's span, 10 high along the bottom; zero without a key mapping.
    virtual _KTRect getMoveCycleRect();
    virtual void setStartSongTime(double seconds);

    // g × int(beat / g + 0.49), g the display grid in beats.
    float quantizeLocatorBeat(float beat);

private:
    OVEditorView* editorView();
    OVKeyMapping* keyMapping();
    // The snapped beat of the song time; none without a time track.
    std::optional<double> snappedBeat(double seconds);
    // The snapped song time for a cycle marker, kept before the cycle's end
    // (step −1) or after its start (step +1) by whole beats; none without a
    // time track.
    std::optional<double> cycleSongTimeForMarker(double seconds, int step, OVKeyMapping* mapping);
    // Reads events until the mouse-up and hands each drag's song time offset on.
    void trackHandleDrag(KTEvent* event, bool startMarker);
};

KTObject* _KTNew_OVEditorHorizRulerView();
