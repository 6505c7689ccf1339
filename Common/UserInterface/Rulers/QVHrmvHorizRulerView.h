// QVHrmvHorizRulerView: the time ruler above every melody view, 32 pixels
// high, scrolled with the view. Over beat cells (or second cells in a seconds
// display) it shows bar numbers with the tempo and signature of each section,
// or minutes and seconds from the bar origin; the view's time grid; the sound
// start and end and the bar origin; the titles of the time markers; and the
// two locators of the play range in its bottom 12 pixels. With the mouse it
// sets the position, draws and drags the play range, drags the sound range,
// beats and the bar origin, scrubs when the button is held, and opens small
// fields in place for tempo, signature, bar offset and marker titles.
//
//     ruler->setArrangement(arrangement);      // its mixer's recording changes repaint the ruler
//     float x = ruler->getXCoordForSongTime(2.5);
//
// Rows from the top: y < 10 the sound range, labels and beats; 10 to 19 the
// bar origin; y ≥ 20 the locators, play range and marker titles.
//
// Without document view or arrangement the ruler draws nothing and ignores
// input. Threads: main thread only.
#pragma once

#include "Common/UserInterface/Rulers/QVHrmvRulerView.h"

class KTAction;
class KTColor;
class KTFont;
class KTGraphicsContext;
class KTImage;
class KTNotification;
class KTTextField;
class KTTimer;
class QVArrangement;
class QVBarTimeDefinition;
class QVHrmvView;
class QVTimeMarker;
class QVTimeTrack;

// Which value of a section label a point hits.
using QVTimeDefinitionHitType = int;
enum : int {
    QVTimeDefinitionHitNone = 0,
    QVTimeDefinitionHitTempo = 1,
    QVTimeDefinitionHitNumerator = 2,
    QVTimeDefinitionHitDenominator = 3,
};

// The frame of an in-place field for a text rectangle: at least 20 wide and
// 13 high, grown around the rectangle's middle.
_KTRect getEditorRectForTextRect(_KTRect rect);

// The scrub timer's function: the ruler's startScrub.
void QVHrmvHorizRulerViewStartScrub(void* ruler);

class QVHrmvHorizRulerView : public QVHrmvRulerView {
    KT_DECLARE_CLASS(QVHrmvHorizRulerView)
public:
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;
    // "EditMarkerTitle" and the section and bar-offset fields' actions.
    void handleAction(KTAction* action) override;
    // A double click on a marker title opens its field.
    bool handleEvent(KTEvent* event) override;
    bool handleKeyDown(KTString* enteredString, int keyFlags) override;
    void drawRect(_KTRect rect) override;
    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override;
    void mouseMoved(_KTPoint point, _KTPoint previousPoint, int keyFlags) override;
    void mouseUp(_KTPoint point, int keyFlags) override;
    // 32.
    float getRulerWidth() override;
    void makeBackImage() override;
    void drawBackgroundForRect(_KTRect rect, KTList* tiles) override;
    // (x, 0).
    _KTPoint adaptTileOffset(_KTPoint point) override;
    _KTPoint adaptContentAncor(_KTPoint point) override;
    // The locator cursor in the locator row, else the view's select cursor.
    void mouseMovedWithoutClick(_KTPoint point, int keyFlags) override;

    //==============================================================================
    // What the time rulers answer (in this order of slots)

    // trunc(t × p + a + 0.5), p the view's pixels per second, a its anchor x.
    virtual float getXCoordForSongTime(double seconds);
    virtual double getSongTimeForXCoord(float x);
    virtual void drawSeperatorLineInRect(_KTRect rect);
    virtual void drawPunchInOutMarkersInRect(_KTRect rect);
    virtual void drawPlayRangeInRect(_KTRect rect);
    // The start locator (picture 113) left of startX, the end locator (112) at endX.
    virtual void drawPlayRangeInRect(float startX, float endX, _KTRect rect);
    virtual KTFont* getTimeMarkerFont();
    virtual KTFont* getBarFont();
    virtual KTFont* getSecondsFont();
    virtual KTFont* getSignatureFont();
    virtual KTColor* getTimeMarkerFontColor();
    virtual KTColor* getBarFontColor();
    virtual KTColor* getSecondsFontColor();
    virtual KTColor* getSignatureFontColor();
    // Grabs a locator, the bar origin or a sound-range edge within 6 pixels.
    virtual bool checkItemHandlesHit(_KTPoint point);
    // To the document view's arrangement; subclasses route them elsewhere.
    virtual void setArrangementPlayRangeStartPos(double seconds);
    virtual void setArrangementPlayRangeEndPos(double seconds);
    virtual void setArrangementSoundStartTime(double seconds);
    virtual void setArrangementSoundEndTime(double seconds);
    virtual bool showsSnapGrip();

    //==============================================================================
    // Arrangement and geometry

    // Retained; its mixer's recording changes repaint the ruler.
    void setArrangement(QVArrangement* arrangement);
    // The one set, else the document view's.
    QVArrangement* getArrangement();
    // The document view when it is a melody view.
    QVHrmvView* getHrmvView();
    double getClickedTimePosition() const { return _clickedTime + _handleOffset; }
    float getBarOriginDragPixels() const { return _barOriginDragPixels; }

    //==============================================================================
    // Scrubbing

    // Starts scrub playback when a press is still pending and not scrubbing.
    void startScrub();
    bool isScrubPending() const { return _scrubPending; }
    bool isScrubbing() const { return _isScrubbing; }

    //==============================================================================
    // Markers

    // Retained; unless the transport forbids it, the locators move onto the
    // marker and the position to its start.
    void setSelectedTimeMarker(QVTimeMarker* marker);
    QVTimeMarker* getSelectedTimeMarker() const { return _selectedTimeMarker; }
    // After (before) the selected marker; the first (last) without one.
    QVTimeMarker* getNextTimeMarker();
    QVTimeMarker* getPreviousTimeMarker();
    // In the locator row, from the marker's x, as wide as its title + 10.
    _KTRect getMarkerTitleRect(QVTimeMarker* marker);
    QVTimeMarker* getMarkerForPoint(_KTPoint point);
    // A field over the title in the ruler's window.
    void startEditingMarkerTitle(QVTimeMarker* marker);
    KTTextField* getMarkerTitleField() const { return _markerTitleField; }
    QVTimeMarker* getEditedMarker() const { return _editedMarker; }

    //==============================================================================
    // Section and bar-offset fields

    // The section whose numerator, denominator or tempo label lies under the
    // point, with the label's rectangle; none in a seconds display.
    QVBarTimeDefinition* getTimeDefinitionAtPoint(_KTPoint point, _KTRect* rect, QVTimeDefinitionHitType* type);
    void startEditTimeDefinition(QVBarTimeDefinition* section, _KTRect rect, QVTimeDefinitionHitType type);
    void stopEditTimeDefinition();
    KTTextField* getTimeDefinitionField() const { return _timeDefinitionField; }
    // The rectangle is not used.
    void startEditTimeTrackAnchor(_KTRect rect);
    void stopEditTimeTrackAnchor();
    KTTextField* getBarOriginField() const { return _barOriginField; }

protected:
    // The decimals of tempo labels and fields: the preference
    // "QVTempoFieldPrecision", 1 without it.
    static int getTempoFieldPrecision();
    QVTimeTrack* getTimeTrack();
    float anchorX();
    float pixPerSecond();
    // The seconds and bar labels, tempo and signature, and marker titles.
    void drawLabelsInRect(_KTRect rect, KTGraphicsContext* context);
    void drawGridLinesInCell(KTGraphicsContext* context, float x, float xNext, int quantaPerBeat, int beatInBar,
        double beatStart, int grid, bool red, void* client);
    void drawGridLine(KTGraphicsContext* context, float x, bool red);
    void drawImageIfVisible(KTImage* image, _KTPoint point);
    void releaseScrubTimer();
    void finishEditingMarkerTitle(KTTextField* field);
    void closeMarkerTitleField();
    void applyTimeDefinitionField(KTString* name, KTTextField* field);
    void applyBarOriginField(KTTextField* field);
    // The current position moves to the time, as a click in the ruler sets it.
    void takeCurrentPosition(double seconds);
    void removeField(KTTextField** field);

    _KTPoint _mouseDownLocation = {0, 0};
    float _clickedTime = 0;
    float _handleOffset = 0;
    float _barOriginDragX = 0;
    float _barOriginDragPixels = 0;
    bool _isDraggingPlayRangeStart = false;
    bool _isDraggingPlayRangeEnd = false;
    bool _isDraggingSoundStart = false;
    bool _isDraggingSoundEnd = false;
    bool _isDrawingPlayRange = false;
    bool _playRangeWasDragged = false;
    bool _isMovingBeat = false;
    bool _isDraggingBarOrigin = false;
    bool _scrubPending = false;
    bool _isScrubbing = false;
    QVArrangement* _arrangement = nullptr;
    KTTextField* _markerTitleField = nullptr;
    QVTimeMarker* _editedMarker = nullptr;
    QVTimeMarker* _selectedTimeMarker = nullptr;
    QVBarTimeDefinition* _editedTimeDefinition = nullptr;
    KTTextField* _timeDefinitionField = nullptr;
    KTTextField* _barOriginField = nullptr;
    // What each field showed as it opened: a field that ends with the same
    // text (Escape, or a click away without typing) applies nothing.
    KTString* _timeDefinitionFieldText = nullptr;
    KTString* _barOriginFieldText = nullptr;
    // The pending scrub start; it points at the ruler without keeping it.
    KTTimer* _scrubTimer = nullptr;
};

KTObject* _KTNew_QVHrmvHorizRulerView();
