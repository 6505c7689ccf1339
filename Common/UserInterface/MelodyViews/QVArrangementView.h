// QVArrangementView: the arrangement window's melody view. Every track of the
// arrangement is a horizontal band, stacked top to bottom in track order,
// time running left to right; each band's height is the view's standard track
// height times the track's own factor, kept by its QVArrangementMelodyRep.
// One amplitude scale (the note height) serves the note bars of all tracks.
//
//     int top = view->getTrackOriginFor(melodyRep, true);   // with the drag offset
//     view->calcNoteHeight();                                 // after notes came or went
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/MelodyViews/QVHrmvView.h"

#include <functional>
#include <vector>

class QVArrangementMelodyRep;
class QVArrangementNoteRep;
class KTClipView;

class QVArrangementView : public QVHrmvView {
    KT_DECLARE_CLASS(QVArrangementView)
public:
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;
    int getRepresentationViewType() override { return 1; }
    bool subrepsCanOverlap() override { return _subrepsCanOverlap; }
    // Two tile variants, one beat (or one second) wide, at most 100 high.
    void makeBackImage() override;
    void resizeToRepresentations() override;
    void takeTimeScaleFromArrangement(bool flag) override;
    bool containsMelody(QVMelody* melody) override;
    void selectNextTrack() override;
    void selectPreviousTrack() override;
    void activatePlayedMelodies() override;
    void windowWillClose() override;
    void toneScaleTuningDidChange() override {}
    void toneScaleKeyStepsDidChange() override;
    // No tool box and no tool inspector here.
    void setInspectorForCurrentTool() override {}
    void _setupToolBox() override {}
    void _resetToolModeProperties(TZDisplayRep*, int, int, int) override {}
    void setArrangement(QVArrangement* arrangement) override;
    void _doZoom(float horizontalFactor, float verticalFactor, int flags) override;
    void _zoomToRect(_KTRect rect, bool centred) override;
    void _zoomToPreviousSize() override;
    bool _adaptSizeToContent() override;
    void _updateSubrepTypes() override;
    void _updateToolModeProperties(int mode, int oldMode, int newMode, int previousMode) override;
    bool isPointInRangeOfMelodyRep(_KTPoint point, QVMelodyDisplayRep* rep) override;
    QVMelody* getMelodyForDragPoint(_KTPoint point) override;

    //==============================================================================
    // Editing inside the bands

    // Brings a note editor showing melody to the front (one of the
    // application's, else a new one of the document), scrolled to note when
    // given; nothing for a melody still waiting for its analysis.
    void openEditorOrDetect(QVMelody* melody, QVMelodyNote* note);
    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override;
    void mouseMoved(_KTPoint point, _KTPoint previousPoint, int keyFlags) override;
    void mouseUp(_KTPoint point, int keyFlags) override;
    // The tool acting for the current drag.
    int getEffectiveToolMode() const { return _effectiveToolMode; }
    float getAccumulatedMove() const { return _accumulatedMove; }
    KTList* getInvalidActionsNames() override;
    bool shouldChangeToolModeDependingOnRepresentationHitPosition() override { return true; }
    // The left end of a note grabs the whole melody (move tool); beside a
    // beat line the smart tool edits the time map.
    int getActualUsedToolMode(int toolMode, TZDisplayRep* rep, _KTPoint point, int keyFlags) override;
    // downward: into the track below, else the one above.
    bool copySelectedNotesToNeighbourTrack(bool move, bool downward, bool sameSourceWaveOnly, bool humanise, bool unused) override;
    // The inserted notes, or none.
    KTList* copySelectedNotesToNeighbourTrackInDirection(bool move, int direction, bool sameSourceWaveOnly, bool humanise);
    void _delete() override;
    void _cut() override;
    void _copy() override;
    void _paste(bool replacePitchPositions) override;
    void _selectAll() override;
    void _deselectAll() override;
    bool acceptsDraggedSoundfiles() override { return true; }
    bool acceptsDraggedUndetectedSoundfiles() override { return true; }
    // The highlight (at most 1000 pixels wide) on the band under the drop
    // point and its preview of the file's peaks.
    void createInitialHighlightRectAndImage(KTSoundFile* soundFile, KTList* notes, KTDraggingInfo* info) override;
    _KTRect getDragHighlightRect() const { return _dragHighlightRect; }
    KTImage* getDragHighlightImage() const { return _dragHighlightImage; }
    // Fits the highlight to the band under the point; unchanged over no band.
    _KTRect getDraggingHighlighRect(_KTRect rect, _KTPoint point) override;

    //==============================================================================
    // Band geometry

    // This view's melody representations in the arrangement's track order.
    KTList* getTrackOrderList() const { return _trackOrderList; }
    int getTrackRepCount() const;
    // The standard band height, pixels.
    int getTrackHeight() const { return _standardTrackHeight; }
    // The amplitude scale of the note bars.
    float getNoteHeight() const { return _noteHeight; }
    // The top of the representation's band, rounded; 0 when it is no band here.
    int getTrackOriginFor(TZDisplayRep* representation, bool includeMoveOffset);
    // The bottom edge of the representation's band; 0 for none.
    int getTrackMarginFor(TZDisplayRep* representation);
    void getTrackMarginsFor(TZDisplayRep* representation, float* top, float* bottom);
    // The band strictly containing y; edges belong to no band.
    QVArrangementMelodyRep* trackRepForYCoord(float y);
    // Notes the first track whose bottom edge is less than 5 pixels away.
    bool trackMarginHit(float y);
    // The track number of the band under y (noted as the moving track); -1
    // on a bottom edge (noted as the resize track) or outside every band.
    int trackNumberForPos(float y);
    // As trackNumberForPos, and selects the band found.
    QVArrangementMelodyRep* trackRepForPos(float y);
    QVArrangementMelodyRep* getResizeTrack() const { return _resizeTrack; }
    QVArrangementMelodyRep* getMovingTrack() const { return _movingTrack; }
    float getHitTrackHeight();
    // The band height of the moving track's neighbour above (dy < 0) or below.
    float getNextTrackHeight(float dy);
    float getMoveOffset() const { return _moveOffset; }

    //==============================================================================
    // Changing bands

    void resizeTrackBy(float dy);
    void showTrackMovedBy(float offset);
    void resetMoveOffset();
    void resortMovingTrackBy(int positions);
    void selectTrackAtIndex(int index);
    void adaptTracksToArrangement();
    void sortTrackRepresentations();
    QVArrangement* getShownArrangement() const { return _arrangement; }
    // Evened, then kept within 41 and 200.
    void _calcScalesAndSizes();

    //==============================================================================
    // Display

    // Rescales the note bars to the melodies' peak energies; changes of 10 %
    // or less are ignored.
    void calcNoteHeight();
    void toggleWantsToShowScoreNotes();
    bool wantsToShowScoreNotes() const { return _showsScoreNotes; }
    void setMelodyRepWantsToShowScoreNotes(QVArrangementMelodyRep* rep, bool flag);
    // Only the current melody's track sounds.
    void temporaryActivateCurrentTrack();

protected:
    double timeForX(float x);
    float distanceToNearestBeat(float x, double* beat);
    void setToolCursor(int mode);
    void showTimeChangeFailure();
    void redisplayTrackHeaders();
    void toggleBarSectionAt(double time, int keyFlags);
    void takeHitNote(TZDisplayRep* hitNote, _KTPoint point, int keyFlags, bool selectionChanged);
    void takeHitBackground(_KTPoint point, int keyFlags);
    void handDrag(_KTPoint point, _KTPoint previous, KTClipView* clip);
    void zoomDrag(_KTPoint point, _KTPoint previous);
    // The note's outline follows the pointer over saved pixels.
    void dragOutline(QVArrangementNoteRep* noteRep, _KTPoint step, _KTPoint total, float firstShift, float widen);
    void moveMelodyInTime(QVMelody* melody, QVArrangementNoteRep* noteRep, _KTPoint point, _KTPoint previous, int keyFlags);
    void dropSavedPixels();
    void drawDropPreview(KTSoundFile* soundFile, KTList* notes, int width, float height, double start, double offset, double ratio,
        double skipBefore, bool adaptsTempo);
    // The largest sample of channel 0 in one column's frames from firstSample, at least 0.
    float peakOfColumn(KTSoundFile* soundFile, double firstSample, std::vector<float>& samples);
    void forEachTrack(const std::function<void(QVArrangementMelodyRep*)>& action);
    float bandHeightOf(QVArrangementMelodyRep* rep) const;
    void scrollVisibleRectTo(float x, float y);
    void showArrangementAlert(const char* title, const char* message);
    // Steps 2 to 8 of a zoom; false when a band would get too low.
    bool applyZoom(float horizontal, float vertical, int flags, bool fromRect, double rectTime);

    QVArrangement* _arrangement = nullptr;
    KTList* _trackOrderList = nullptr;
    QVArrangementMelodyRep* _resizeTrack = nullptr; // not retained
    QVArrangementMelodyRep* _movingTrack = nullptr; // not retained
    int _standardTrackHeight = 80;
    float _noteHeight = 1.0f;
    float _moveOffset = 0;
    float _accumulatedMove = 0;
    float _moveStep = 0;
    int _effectiveToolMode = 0;
    bool _rubberBandAllowed = false;
    bool _pixelsSaved = false;
    _KTRect _savedRect = {0, 0, 0, 0};
    bool _showsScoreNotes = false;
    bool _subrepsCanOverlap = false;
};

KTObject* _KTNew_QVArrangementView();
