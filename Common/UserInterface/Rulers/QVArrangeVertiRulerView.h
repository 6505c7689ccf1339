// QVArrangeVertiRulerView: the column of track headers left of the
// arrangement view's bands, one header per band at the band's height: the
// track's name, its solo, mute and record buttons and a mono/stereo sign. A
// double click on the name renames the track, a drag at a band's bottom
// edge resizes the band, a drag of a header resorts the tracks, and a drag
// at the right edge widens or narrows the whole column (at least 80
// pixels, kept in "QVArrangementVerticalRulerWidth").
//
//     ruler->setArrangement(arrangement);    // the mixer's solo, mute and record changes repaint it
//     _KTRect solo = ruler->getSoloButtonRect(origin);
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Rulers/QVHrmvVertiRulerView.h"

class KTCursor;
class KTTextField;
class QVArrangement;
class QVArrangementView;
class QVMelody;

class QVArrangeVertiRulerView : public QVHrmvVertiRulerView {
    KT_DECLARE_CLASS(QVArrangeVertiRulerView)
public:
    // The narrowest the column gets.
    static constexpr float kMinimumWidth = 80;

    void releaseObjects() override;
    // Solo, mute, channel-format and recording changes of the mixer repaint the headers.
    void handleNotification(KTNotification* notification) override;
    // "EditTrackTitle" from the name field renames the edited track.
    void handleAction(KTAction* action) override;
    void drawRect(_KTRect rect) override;
    bool isOpaque() override { return true; }
    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override;
    void mouseMoved(_KTPoint point, _KTPoint previousPoint, int keyFlags) override;
    void mouseUp(_KTPoint point, int keyFlags) override;
    // The stored width, raised to 80 (and then written back) when it is less.
    float getRulerWidth() override;
    void makeBackImage() override;
    void mouseMovedWithoutClick(_KTPoint point, int keyFlags) override;

    // Observes the arrangement's mixer while it is set; none lets go.
    void setArrangement(QVArrangement* arrangement);
    QVArrangement* getArrangement() const { return _arrangement; }

    //==============================================================================
    // Header geometry, for a band whose top is origin

    float getButtonLeft();
    // The 14 × 14 rectangles that take the clicks of the three buttons.
    _KTRect getSoloButtonRect(float origin);
    _KTRect getMuteButtonRect(float origin);
    _KTRect getRecordButtonRect(float origin);
    // Whether a band of that height shows the mono/stereo sign.
    static bool showsChannelSign(float top, float bottom) { return bottom - 2 > top + 47; }

    KTTextField* getNameField() const { return _nameField; }
    QVMelody* getEditedMelody() const { return _editedMelody; }
    int getMovingIndex() const { return _movingIndex; }

private:
    QVArrangementView* getArrangementView();
    void startRenaming(QVMelody* melody, float origin);
    void drawHeader(QVArrangementView* view, int index, float origin, float bottom, bool moving, int currentTrack);
    void storeWidth();

    bool _resizesHeight = false;
    bool _resizesWidth = false;
    int _pressedTrack = -1;
    int _movingIndex = -1;
    _KTPoint _mouseDownPoint = {0, 0};
    KTTextField* _nameField = nullptr;
    QVMelody* _editedMelody = nullptr;
    QVArrangement* _arrangement = nullptr;
    float _rulerWidth = -1;
};

KTObject* _KTNew_QVArrangeVertiRulerView();
