// QVHrmvView: the base of every view that shows melodies on a time axis (the
// note editor, the definition editor, the arrangement view). On top of the
// representation view it maps song time to pixels (content anchor x plus
// seconds times pixels per second, with room before the first bar), zooms
// and scrolls, keeps the tool mode with its cursor and pop-up tool box,
// tracks the mouse itself, decides the time grid and the snaps, brackets drag
// edits as one undo step, chooses the acting tool from what lies under the
// pointer and performs the editing, selection, note-group and pitch-range
// commands. The concrete views fill in the hooks (empty here) that touch
// their own representations.
//
//     class QVEditorView : public QVHrmvView { ... void _delete() override; ... };
//     view->_setToolMode(6, KTSTR("QVSetEditPitchToolAction"));
//     float x = view->getContentAnchor().x + seconds * view->getPixPerSecond();
//
// The view reaches its arrangement through its window's controller (a
// QVHrmvViewController) and that controller's document (a
// QVArrangementDocument); without any of them every query answers its
// neutral value (0, false, none).
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/Representations/TZRepresentationView.h"

#include <functional>
#include <vector>

class KTAction;
class KTCursor;
class KTDocument;
class KTDraggingInfo;
class KTEvent;
class KTGraphicsContext;
class KTImage;
class KTMidiEvent;
class KTNotification;
class KTPasteboard;
class KTRulerView;
class KTScroller;
class KTSoundFile;
class KTTimer;
class KTToolBox;
class KTViewController;
class QVArrangement;
class QVBarTimeDefinition;
class QVHrmvViewController;
class QVMelody;
class QVMelodyDisplayRep;
class QVMelodyNote;
class QVSourceWave;
class TZToneScale;

// Where scrollToTime puts the time: 0 near the right edge, 1 near the left
// edge, 2 in the middle; any other value leaves the offset as it is.
using QVScrollingAlignment = int;
enum : int { QVScrollToRight = 0, QVScrollToLeft = 1, QVScrollToCenter = 2 };

// How the visible area follows the play marker: 0 page by page, 1 smoothly.
using QVHrmvViewFollowMode = int;

// The number of tool modes (0 to 43) and the ones the base refers to by name.
enum : int {
    QVToolModeCount = 44,
    QVSelectTool = 0,
    QVScrollTool = 1,
    QVZoomTool = 2,
    QVNoteSeparationTool = 3,
    QVSegmentSeparationTool = 4,
    QVEditPitchTool = 6,
    QVCorrectDetectedPitchTool = 7,
    QVPitchAlignTool = 8,
    QVPitchWideAlignTool = 9,
    QVEditTimeTool = 10,
    QVEditTimeStretchTool = 11,
    QVEditQuantizeTool = 12,
    QVEditFormantTool = 14,
    QVEditAmplitudeTool = 16,
    QVEditPitchAssignmentTool = 18,
    QVCorrectPitchCenterTool = 19,
    QVEditPitchTransitionTool = 31,
    QVEditFormantTransitionTool = 32,
    QVEditAmpTransitionTool = 33,
    QVEditScoreTimeTool = 34,
    QVDefineScoreTimeTool = 35,
    QVAssignScoreNoteTool = 38,
    QVMoveNoteAnchorTool = 39,
    QVCorrectDefinitionTool = 43,
};

class QVHrmvView : public TZRepresentationView {
    KT_DECLARE_CLASS(QVHrmvView)
public:
    QVHrmvView();
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;

    //==============================================================================
    // What the melody views answer (in this order of slots)

    // Through window, controller and document; none without any of them.
    virtual QVArrangement* getArrangement();
    // The controller of the effective window when it is a melody-view controller.
    virtual QVHrmvViewController* getHrmvViewController();
    virtual TZToneScale* getCurrentToneScale();
    virtual bool takeToneScaleFromArrangement();
    virtual bool takeToneScaleFromArrangement(TZToneScale* scale);
    virtual void setAllArrangementNotesToArrangementToneScale(TZToneScale* scale);
    virtual void takeTimeScaleFromArrangement(bool flag);
    virtual bool containsMelody(QVMelody* melody);
    virtual void reAdaptScalesToSize();

    // Command+Option and the wheel: both scales by 1 + 0.033 per step.
    virtual void zoomWheeled(_KTPoint point, float delta);
    virtual void selectNextTrack();
    virtual void selectPreviousTrack();
    virtual void getDocument_arrangementTimeScaleChanged();
    // The anchor x that leaves whole bars of room before the music.
    virtual float getWidthBeforeZero();
    // A new autoreleased list of the current melody's selected notes, in melody order.
    virtual KTList* getSelectedNotes();
    // Action names a derived view swallows; an empty list shared by all here.
    virtual KTList* getInvalidActionsNames();
    virtual void windowDidBecomeFront();
    virtual void otherHrmvViewControllerDidBecomeCurrent(QVHrmvViewController* controller);
    virtual void activatePlayedMelodies();
    virtual void windowWillClose();
    virtual void toneScaleTuningDidChange();
    virtual void toneScaleKeyStepsDidChange();
    virtual bool checkForTempoChange();

    // Capabilities
    virtual bool shouldApplyToneScaleChangeToArrangement();
    virtual bool timeTrackCanBeEditedInHorizontalView();
    virtual bool arrangementSoundRangeCanBeEditedInHorizontalView();
    virtual bool wantsToVisualizeAbsoluteZeroPosition();
    virtual bool hasAllPitchSnapModes();
    virtual bool canEditTimeHandles();
    virtual bool canQuantizeToMasterTrack();
    virtual bool notePitchCanBeEditedInScoreNoteView();
    virtual bool wantsDynamicQuantizeQuanta();
    virtual bool wantsNoteAssignmentReps();
    virtual bool isInSimpleMelodyDefinitionMode();
    virtual bool isEditingNoteSeparationsEnabled();
    virtual void invalidateScoreNoteView();

    // Grid and snap
    virtual bool verticalRulerReflectsScaleSnapState();
    virtual bool verticalRulerShowsActiveScaleButtons();
    virtual bool horizontalRulerReflectsBeatSnapState();
    virtual bool visibleGridAndBeatSnapAreIndependent();
    virtual bool visibleGridDeterminesPreferredAssignQuantaSize();
    virtual bool supportsBarQuantize();
    virtual bool isNoteAdaptionToTempoDefaultActive();
    virtual bool isBeatSnapDefaultActive();
    virtual bool isScaleSnapDefaultActive();
    virtual bool isNoteAdaptionToTempoActive();
    virtual void setBeatSnapActive(bool flag);
    virtual bool isBeatSnapActive();
    // False while Option is held.
    virtual bool isBeatSnapActive(int keyFlags);
    virtual bool isScaleSnapActive();
    // Shifts every bar-time section by the quanta (undoable).
    virtual bool offsetBarStartByQuanta(int quanta);
    virtual bool shouldSelectNoteGroups();
    virtual bool shouldGenerallySelectNoteGroups();
    virtual bool displaysTempoAndSignature();
    virtual void setTimeDisplayMode(int mode);
    // The grid shown: the quantize size when the grid condition holds, else 0.
    virtual int getDisplayGridQuanta();
    virtual void displayOptionsChanged();
    virtual void checkTimeDisplayMode();

    // Inspectors and editing
    virtual void setInspectorForCurrentTool();
    virtual void handleInspectorAction(KTAction* action, float value, KTList* list);
    // The current inspector's, then the controller's updateControls.
    virtual void updateInspectors(bool flag);
    virtual bool copySelectedNotesToNeighbourTrack(bool cut, bool a, bool b, bool c, bool d);
    virtual void setTempoEditingByMovingBackgroundEnabled(bool flag);
    virtual void _selectAll();
    virtual void _deselectAll();
    // Raises "KTNotImplementedException": only views of a fixed arrangement take one.
    virtual void setArrangement(QVArrangement* arrangement);
    virtual bool isSegmentSeparationEnabled();
    virtual bool isTimeHandleAngleEditingEnabled();
    virtual bool isPitchEditingEnabled();
    virtual bool isPitchTransitionEditingEnabled();

    // Tools, zoom and drawing hooks
    virtual void setToolMode(int mode);
    // Made by _setupToolBox on first use; none when the view offers none.
    virtual KTToolBox* getToolBox();
    virtual double getMinimumCursorTimerInterval();
    // h multiplies the pixels per second, v the vertical scale of views that
    // have one; flags: 1 vertical, 2 horizontal, then which point stays.
    virtual void _doZoom(float horizontalFactor, float verticalFactor, int flags);
    virtual void _zoomToRect(_KTRect rect, bool flag);
    virtual void _zoomToPreviousSize();
    // The subclasses size the view to their content; false here.
    virtual bool _adaptSizeToContent();
    virtual void _setToolMode(int mode);
    virtual void _setToolMode(int mode, KTString* actionName);
    virtual void _updateSubrepTypes();
    virtual void _setupToolBox();
    virtual void _setColorWithSaturation(KTGraphicsContext* context, float saturation);
    virtual void _resetToolModeProperties(TZDisplayRep* rep, int mode, int newMode, int oldMode);
    virtual void _updateToolModeProperties(int mode, int oldMode, int newMode, int previousMode);
    virtual void _delete();
    virtual void _cut();
    virtual void _copy();
    virtual void _paste(bool replacingPitchPositions);
    virtual void _pastePitches();

    // Play marker and input
    virtual float getExpectedPositionMarkerCoord();
    virtual void updateAndDisplayPositionMarker();
    virtual void handleMidiEvent(KTMidiEvent* event, double time);
    // Command (flag 2).
    virtual bool navigationModeKeyPressed(int keyFlags);
    // Option (flag 8).
    virtual bool zoomModeKeyPressed(int keyFlags);
    virtual void handleKeyModifierChangedEvent(KTEvent* event);
    virtual bool isPointInRangeOfMelodyRep(_KTPoint point, QVMelodyDisplayRep* rep);
    // The cursor while no button is held.
    virtual void mouseMovedWithoutClick(_KTPoint point, int keyFlags);
    virtual bool shouldChangeToolModeDependingOnRepresentationHitPosition();
    // The tool that acts for the chosen one over what lies under the point.
    virtual int getActualUsedToolMode(int toolMode, TZDisplayRep* rep, _KTPoint point, int keyFlags);
    virtual bool modifyTimeByMovingBeat(double time, double newTime, bool flag);

    // Rubber band and dropping
    virtual void setNeedsDisplaySelectionRect(_KTRect rect);
    virtual void drawSelectionRect(_KTRect rect);
    virtual bool acceptsDraggedSoundfiles();
    virtual bool acceptsDraggedUndetectedSoundfiles();
    virtual void createInitialHighlightRectAndImage(KTSoundFile* soundFile, KTList* notes, KTDraggingInfo* info);
    virtual _KTRect getDraggingHighlighRect(_KTRect rect, _KTPoint point);
    virtual QVMelody* getMelodyForDragPoint(_KTPoint point);
    virtual void drawRectBehindCursor(_KTRect rect);
    virtual void processInsertedNotes(KTList* notes, QVMelody* melody);
    virtual void _drawPositionMarkerAtCoord(float coord);

    //==============================================================================
    // The view's part

    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    bool handleEvent(KTEvent* event) override;
    // Also lets go of the tool box's link back to this view.
    void responderHierarchyWillBeReleased() override;
    void willScrollWithScroller(KTScroller* scroller) override;
    bool respondsToMouseEvents() override { return true; }
    void zoomInVertically() override;
    void zoomOutVertically() override;
    void zoomInHorizontally() override;
    void zoomOutHorizontally() override;
    void superviewDidChangeSize() override;
    bool setSelectedRepresentation(TZDisplayRep* representation) override;
    // The tone-scale panel shows the current tone scale as it now stands.
    void _updateToneScaleDisplay();

    //==============================================================================
    // Accessors

    int getToolMode() const { return _toolMode; }
    int getPreviousToolMode() const { return _previousToolMode; }
    int getChosenToolMode() const { return _chosenToolMode; }
    KTString* getToolActionName() const { return _toolActionName; }
    KTString* getPreviousToolActionName() const { return _previousToolActionName; }
    int getSelectedToolIndex() const { return _selectedToolIndex; }
    int getSelectedSubtoolIndex() const { return _selectedSubtoolIndex; }
    float getPixPerSecond() const { return _pixPerSecond; }
    TZDisplayRep* getCurrentMelodyRep() const { return _currentMelodyRep; }
    // The item of the current melody representation, or none.
    QVMelody* getCurrentMelody();
    KTViewController* getCurrentInspector() const { return _currentInspector; }
    float getMinimalDisplayedDuration() const { return _minimalDisplayedDuration; }
    _KTPoint getTileOffset() const { return _tileOffset; }
    int getNoteSnapMode() const { return _noteSnapMode; }
    int getTimeDisplayMode() const { return _timeDisplayMode; }
    bool isMouseDraggingActive() const { return _mouseDraggingActive; }
    float getCurrentDragOffset() const { return _currentDragOffset; }
    bool isBeatStartHit() const { return _beatStartHit; }
    QVBarTimeDefinition* getHitTimeDefinition() const { return _hitTimeDefinition; }
    bool isInAdvancedMelodyDefinitionMode() const { return _isInAdvancedMelodyDefinitionMode; }
    void setIsInAdvancedMelodyDefinitionMode(bool flag) { _isInAdvancedMelodyDefinitionMode = flag; }
    bool isTempoEditingByMovingBackgroundEnabled() const { return _tempoEditingByMovingBackgroundEnabled; }
    bool showsSecondsBackground() const { return _showsSecondsBackground; }
    bool showsToolBar() const { return _showsToolBar; }
    bool shouldMakeGroupOnTrillOrSlideSeparation() const { return _makesGroupOnTrillOrSlideSeparation; }
    int getQuantizeQuanta() const { return _quantizeQuanta; }
    void setQuantizeQuanta(int quanta) { _quantizeQuanta = quanta; }
    float getPositionMarkerCoord() const { return _positionMarkerCoord; }
    bool isDragEditing() const { return _isDragEditing; }
    KTList* getSubrepTypes() const { return _subrepTypes; }
    KTList* getHitSubrepTypes() const { return _hitSubrepTypes; }
    KTList* getChangedBarDefinitions() const { return _changedBarDefinitions; }

    //==============================================================================
    // Structure

    // The document of the effective window's controller, or none.
    KTDocument* getDocument();
    KTRulerView* getHorizontalRulerView();
    KTRulerView* getVerticalRulerView();
    int getSmpteType();
    float getFormantFollowRatio() { return 0; }
    // While playing the application's display time, else the arrangement's position.
    double currentPosition();

    //==============================================================================
    // Geometry, scrolling and the class-wide follow settings

    // Only grows: to d + 30 when d exceeds the current minimum.
    bool setMinimalDisplayedDuration(float seconds);
    void adaptSizeToContent() { _adaptSizeToContent(); }
    void scrollToTime(double seconds, QVScrollingAlignment alignment) { scrollToTime(this, seconds, alignment); }
    // The same for a view that may be none: none raises "this != 0".
    static void scrollToTime(QVHrmvView* view, double seconds, QVScrollingAlignment alignment);
    void scrollToTimeIfNeeded(double seconds, QVScrollingAlignment alignment);
    virtual void scrollToTimeRange(double start, double end, QVScrollingAlignment alignment) {}
    void storeVisibleRect();
    _KTRect getStoredVisibleRect() const { return _storedVisibleRect; }
    void scrollBottomEgdeOfStoredRectToVisible();
    void setShowsToolBar(bool flag);
    void disableFollowing();
    void reenableFollowing();
    bool isFollowingDisabled() const { return _followingDisabled; }
    float getFollowFactor() const { return _followFactor; }

    static void setVisibleRectFollowsPositionMarker(bool flag);
    static bool visibleRectShouldFollowPositionMarker();
    static void setFollowMode(QVHrmvViewFollowMode mode);
    static QVHrmvViewFollowMode getFollowMode();
    static void setShouldSelectNoteGroups(bool flag);
    static bool shouldGenerallySelectNoteGroupsSetting();

    //==============================================================================
    // Tools (QVHrmvViewTools.cpp)

    // The class-wide cursor of the mode, made on first use; none outside 0 to 43.
    static KTCursor* _cursorForToolMode(int mode);
    static KTString* getActionNameForToolMode(int mode);
    // -1 for a name that selects no tool.
    static int getToolModeForActionName(KTString* name);
    bool toolAllowsNoteGroupSelection(int mode);
    bool isInDefineOrEditScoreTimeMode();
    bool isInAnyMelodyDefinitionMode();

    //==============================================================================
    // Time display, grid and snap (QVHrmvViewTools.cpp)

    int getCurrentQuantizeQuanta();
    bool shouldShowSecondsBackground();
    // The finer grid used while dragging.
    int getDynamicQuantizeQuanta(int keyFlags);
    int getPreferredAssignQuantaSize();

    //==============================================================================
    // Selection (QVHrmvViewTools.cpp and QVHrmvViewCommands.cpp)

    void selectSingleNote(QVMelodyNote* note);
    bool areNotesSubsequent(KTList* notes);
    bool checkForValidNoteSeparations(QVSourceWave* sourceWave);
    bool areAllNotesOfCurrentMelodySelected();
    void invertSelection();
    void selectBetweenLocators();
    void selectSameBeat();
    void selectFollowingNotes();
    // The length of the played range, or 0.
    double selectNextNote(bool backward, bool play, bool extending);
    double selectNextNote(bool backward) { return selectNextNote(backward, true, false); }
    void correctNotePitches(KTList* notes, float a, float b);
    void quantizeNoteTimings(KTList* notes, float x, int a, int b);
    void updateScoreNoteRepresentations();
    KTView* getScoreNoteView() const { return _scoreNoteView; }
    // Retained; the score strip below the view.
    void setScoreNoteView(KTView* view);

    //==============================================================================
    // Undo bracketing of drag edits (QVHrmvViewTools.cpp)

    void editingStarted(QVMelody* melody, bool notifiesMelody, bool melodyFlag);
    QVMelody* editingFinished();
    void setActionNameAndFreezeInvocations(KTString* name, bool freeze);
    void freezeInvocations(bool freeze);

    //==============================================================================
    // Tempo edits and score positions (QVHrmvViewTools.cpp)

    bool adaptAllMelodiesToChangedScoreTime(QVMelody* melody, bool flag, KTList* definitions);
    void findAllMelodiesScorePositions(KTList* definitions);

private:
    void selectItems(KTList* items, bool deselectFirst);
    // The undo step's English name, localised with the "Melody" table.
    void nameUndoStep(const char* name);
    bool gridConditionHolds();
    void trackMouse(KTEvent* event);
    void setRootCursorToViewCursor();
    bool handleEditingCommand(KTString* name);
    bool handleSelectionCommand(KTString* name);
    bool handleGroupCommand(KTString* name);
    bool handlePitchRangeCommand(KTString* name);
    KTList* selectionWithoutTrailingSilence(bool alsoNoise);
    void showAlert(const char* title, const char* message);

protected:
    float _pixPerSecond = 66.0f;
    float _previousPixPerSecond = 0;
    float _previousVerticalScale = 0;
    _KTPoint _tileOffset = {0, 0};
    _KTSize _backgroundTileSize = {0, 0};
    float _minimalDisplayedDuration = 60.0f;
    _KTRect _storedVisibleRect = {0, 0, 0, 0};
    int _toolMode = 0;
    int _previousToolMode = 0;
    int _chosenToolMode = 0;
    KTString* _toolActionName = nullptr;
    KTString* _previousToolActionName = nullptr;
    KTToolBox* _toolBox = nullptr;
    int _selectedToolIndex = 0;
    int _selectedSubtoolIndex = -1;
    bool _showsToolBar = false;
    KTViewController* _currentInspector = nullptr;
    TZDisplayRep* _currentMelodyRep = nullptr;
    QVMelody* _editedMelody = nullptr;
    bool _isDragEditing = false;
    bool _mouseDraggingActive = false;
    float _currentDragOffset = 0;
    bool _beatStartHit = false;
    QVBarTimeDefinition* _hitTimeDefinition = nullptr;
    bool _abortsMouseTracking = false;
    int _timeDisplayMode = 0;
    int _quantizeQuanta = 3072;
    bool _beatSnapActive = true;
    int _noteSnapMode = 3;
    int _previousNoteSnapMode = 3;
    bool _showsSecondsBackground = false;
    bool _tempoEditingByMovingBackgroundEnabled = false;
    bool _isInAdvancedMelodyDefinitionMode = false;
    bool _makesGroupOnTrillOrSlideSeparation = true;
    KTList* _subrepTypes = nullptr;
    KTList* _hitSubrepTypes = nullptr;
    KTList* _changedBarDefinitions = nullptr;
    KTList* _rubberBandBaseSelection = nullptr;
    KTView* _scoreNoteView = nullptr;
    bool _observesTransport = false;
    bool _isFrontView = false;
    bool _showsPositionMarker = false;
    bool _autosyncsPositionMarker = true;
    float _positionMarkerCoord = 999998;
    _KTRect _positionMarkerRect = {0, 0, 0, 0};
    KTImage* _positionMarkerBackground = nullptr;
    bool _followingDisabled = false;
    float _followFactor = 0;
    bool _followingDisabledBeforeToolBox = false;
    KTTimer* _playCursorTimer = nullptr;
    _KTRect _selectionRect = {0, 0, 0, 0};
    _KTRect _appliedSelectionRect = {0, 0, 0, 0};
    KTTimer* _selectionCheckTimer = nullptr;
    double _selectionCheckInterval = 0;
    bool _acceptsSoundFileDrops = true;
    _KTRect _dragHighlightRect = {0, 0, 0, 0};
    KTImage* _dragHighlightImage = nullptr;
    KTObject* _dragNotesInfo = nullptr;
    int _dragQuantaOffset = 0;
    double _dragTimeOffset = 0;
    double _dragTimeRangeStart = -1;
    double _dragTimeRangeLength = 0;
    bool _dragSourceIsDetected = false;
    KTTimer* _dragAutoscrollTimer = nullptr;
    KTDraggingInfo* _autoscrollDraggingInfo = nullptr;
    int _lastMidiNoteNumbers[17];
    double _lastMidiNoteOffTimes[17];
    KTTimer* _midiCheckTimer = nullptr;
    double _lastMidiCheckSongTime = 0;
    KTList* _recordedPitchPositions = nullptr;
    QVMelodyNote* _midiRecordingNote = nullptr;
    QVMelodyNote* _stepNote = nullptr;
    bool _isRecordingMidiPitches = false;
    int _midiChannelMode = 0;

    // Background grid lines
public:
    // The x of each beat-division line pair in one beat column: the column
    // starts at columnX and is columnWidth pixels wide, the beat has
    // beatQuanta quanta and starts at beatStart (96-quanta grid); gridPoint
    // is the beat start on the grid of gridQuanta (−1: only a bar start,
    // which barStart tells, gets a line). Lines closer than 10 pixels are
    // thinned or left out.
    static void appendBeatDivisionLines(std::vector<float>& xs, int gridQuanta, float columnX, float columnWidth,
        int beatQuanta, int beatStart, int gridPoint, bool barStart);

    //==============================================================================
    // Background and rubber band (QVHrmvViewBackground.cpp)

    // Beat tiles (tile 0 a bar's first beat, tile 1 any other beat and every
    // second), the grid's line pairs and, while the tempo is edited, the
    // marks of individually timed beats and section starts.
    void drawBackgroundForRect(_KTRect rect, KTList* tiles) override;
    // The representations, then the rubber band and the drop highlight.
    void drawRect(_KTRect rect) override;
    // Invalidates the outlines of the old and the new rectangle only.
    void setSelectionRect(_KTRect rect);
    _KTRect getSelectionRect() const { return _selectionRect; }
    // Selects what the rectangle meets when it moved since the last check;
    // with restartTimer the check comes again after _selectionCheckInterval.
    void checkSelectionRect(bool restartTimer);
    bool isSelectionCheckPending() const { return _selectionCheckTimer != nullptr; }

    //==============================================================================
    // Play cursor and position marker (QVHrmvViewPlayCursor.cpp)

    void _startPlayCursor();
    // Whether a timer was running.
    bool _stopPlayCursor();
    bool isPlayCursorRunning() const { return _playCursorTimer != nullptr; }
    double getPlayCursorTimerInterval() const { return _playCursorInterval; }
    float getCurrentPositionMarkerCoord() const { return _positionMarkerCoord; }
    // Without the timer: redisplays the old and the new column.
    void updatePositionMarker();
    // Restores the old column, follows the marker and draws the new one.
    void displayPositionMarker(float oldX, float newX);
    // Runs a drawing of part of the view outside the display pass (the
    // column behind the marker) without using up the representations that
    // wait for the next display.
    void drawOutsideDisplayPass(const std::function<void()>& draw);
    void setShowsPositionMarker(bool show);
    bool showsPositionMarker() const { return _showsPositionMarker; }
    void setAutosyncingPositionMarker(bool flag) { _autosyncsPositionMarker = flag; }
    bool isAutosyncingPositionMarker() const { return _autosyncsPositionMarker; }
    void setArrangementCurrentPos(float seconds);
    void takeCurrentPosition(float seconds) { setArrangementCurrentPos(seconds); }
    void notifyTimePosition(float) {}
    // The transport's notifications, as the view's dispatch passes them on.
    void transportDidStartPlaying();
    void transportDidStopPlaying();
    _KTRect _getRectForPositionMarkerAtCoord(float x);
    void _cacheRectForPositionMarkerAtCoord(float x);
    void _restoreRectForPositionMarker();
    bool _hasCachedRectForPositionMarker() const;
    _KTRect _getCachedRectForPostionMarker() const { return _positionMarkerRect; }
    void _invalidateCachedRectForPostionMarker() { _positionMarkerRect = KTZeroRect; }
    void willScroll(_KTPoint from, _KTPoint to) override;
    void willRemoveFromRootView() override;
    void willDrawRepresentationsInRect(_KTRect rect) override;
    void didDrawRepresentationsInRect(_KTRect rect) override;

    //==============================================================================
    // Dropping sound files (QVHrmvViewDrop.cpp)

    int draggingEntered(KTDraggingInfo* info) override;
    int draggingUpdated(KTDraggingInfo* info) override;
    void draggingExited(KTDraggingInfo* info) override;
    bool prepareForDragOperation(KTDraggingInfo* info) override;
    bool performDragOperation(KTDraggingInfo* info) override;
    void concludeDragOperation(KTDraggingInfo* info) override;
    double getDropSongTimeForXCoord(float x);
    float getDropXCoordForXCoord(float x);
    // The start, in quarter beats, of the bar that holds the beat, counted
    // with the signature entries' bar lengths from beat 0.
    static double getBarPositionForNoteBeat(KTList* timeSignatures, double beat);
    virtual int getTrackIndexForDraggingInfo(KTDraggingInfo*) { return 0; }
    virtual double getSongTimeForDraggingInfo(KTDraggingInfo*) { return 0; }
    _KTRect getDragHighlightRectValue() const { return _dragHighlightRect; }
    KTImage* getDragHighlightImageValue() const { return _dragHighlightImage; }
    int getDragQuantaOffset() const { return _dragQuantaOffset; }
    double getDragTimeOffset() const { return _dragTimeOffset; }
    bool isDragSourceDetected() const { return _dragSourceIsDetected; }
    KTList* getDragNotes();
    // "start,length" in seconds from the drag pasteboard; false unless it is
    // exactly two numbers.
    static bool readDraggedTimeRange(KTPasteboard* pasteboard, double* start, double* length);
    // Keeps the notes (autoreleased list of raw notes) that lie mostly in
    // [start, start + length] seconds from the beat origin.
    static KTList* filterDraggedNotesToRange(KTList* notes, double start, double length);

private:
    void drawTempoMarkers(_KTRect rect, class QVTimeTrack* timeTrack, KTGraphicsContext* gc);
    void followPositionMarker(float x, _KTRect* visible);
    void stopDragAutoscrollTimer();
    void releaseDragState();
    // The first dragged note's offset from the grid and the file's beat grid offset.
    void alignDraggedNotesToGrid(class QVRawNote* first, class KTDictionary* notesInfo);
    friend void QVHrmvViewDraggingAutoscrollFunc(void* view);
    friend void QVHrmvViewCheckSelectionRectFunc(void* view);
    friend void QVHrmvViewOpenPreferencesFunc(void* view);
    double _playCursorInterval = 0;
public:
    //==============================================================================
    // Tempo, bar and score-time edits (QVHrmvViewTempo.cpp)

    // Typed tempos below 15 are ignored. The section defaults to the one at
    // the current position; with several sections and changeAllBarsByFactor
    // the whole map is scaled instead. With note adaption the notes keep their
    // bars and beats, and a failed adaptation undoes the change.
    void performSetTempo(float tempo, QVBarTimeDefinition* section, bool changeAllBarsByFactor, bool alertOnFailure);
    void performSetTempo(float tempo) { performSetTempo(tempo, nullptr, true, true); }
    // The section defaults to the one at the arrangement's current position.
    void performSetBarNumerator(int numerator, QVBarTimeDefinition* section);
    void performSetBarNumerator(int numerator) { performSetBarNumerator(numerator, nullptr); }
    void performSetBarDenominator(int denominator, QVBarTimeDefinition* section);
    void performSetBarDenominator(int denominator) { performSetBarDenominator(denominator, nullptr); }
    void performToggleIsNoteAdaptionToTempoActive();
    void performSetNoteAdaptionToTempoActive(bool on);
    // The tempo actions of the tempo inspector; false for other names.
    bool performTempoAction(KTString* name);

public:
    //==============================================================================
    // Transport, play-range, marker and global-setting commands
    // (QVHrmvViewTransport.cpp)

    // While playing only stops; else plays the selected notes' range.
    void playSelectionRange();
    void playOriginalSound();
    void playDetectedPitch();
    // The locators around the selection (else the sound range), snapped to
    // the grid when asked.
    void setPlayRangeWithBeatSnap(bool snap);
    void setPlayRange(int keyFlags) { setPlayRangeWithBeatSnap(isBeatSnapActive(keyFlags)); }
    // The marker fills the width, a tenth of its length of margin each side.
    void zoomToMarker(class QVTimeMarker* marker);
    // Scrolls the marker's start to the left unless it is wholly visible.
    void scrollToMarker(QVTimeMarker* marker);
    void scrollToMarkerAtIndex(int index);
    void scrollNoteToCenter(QVMelodyNote* note);
    void scrollSongTimeToCenterIfInvisible(double seconds);
    // An old-style algorithm number for every non-empty melody of the
    // arrangement; number 9 instead moves the current melody's notes to
    // their average position.
    void setAllMelodiesPlayAlgorithm(int algorithm);

private:
    bool handleTransportCommand(KTString* name, KTAction* action);
    bool handleSettingCommand(KTString* name, KTAction* action);
    void zoomToViewSize();
    void setPlayRangeEdgeToCurrentPosition(bool end);
    void createMarker();
    void redisplayRulers(bool both);
    class QVHrmvHorizRulerView* getTimeRuler();

private:
    // Stops a running transport, puts the position on the beat and plays again.
    void keepPositionAtBeat(double beat);
    void finishTempoAction(KTList* changed, bool stretch);
    // The section defaults to the one at the arrangement's current position.
    void changeSignature(QVBarTimeDefinition* section, int value, KTList* (*change)(class QVTimeTrack*, QVBarTimeDefinition*, int));

public:
    //==============================================================================
    // Melody inspector actions (QVHrmvViewInspectorActions.cpp)

    // The grid, play-algorithm, MIDI-send, assignment, separation, definition
    // and reset actions; false for a name none of them knows.
    bool performMelodyInspectorAction(KTAction* action, float value, KTList* list);
    // Redraws the quantize targets of the current melody at every level.
    void invalidateQuantReps();

private:
    bool performPlayAlgorithmAction(KTString* name, float value, QVMelody* melody, KTList* selection);
    bool performMidiSendAction(KTString* name, float value, KTList* list, QVMelody* melody);
    bool performSeparationAction(KTString* name, QVMelody* melody, KTList* selection);
    bool performDefinitionAction(KTString* name, QVMelody* melody, KTList* selection);
    bool performResetAction(KTString* name, QVMelody* melody, KTList* selection);

public:
    //==============================================================================
    // Notifications and display settings (QVHrmvViewNotifications.cpp)

    // The grid in quanta (−1 a bar, 0 none); redraws the view and a time
    // ruler that shows the snap state, and refreshes the inspectors.
    void setCurrentQuantizeQuanta(int quanta);

private:
    void handleMelodyViewNotification(KTString* name, KTObject* sender);
    // Every queued event but those a control surface maps goes to handleMidiEvent.
    void drainMidiInput();

public:
    //==============================================================================
    // MIDI note input (QVHrmvViewMidiInput.cpp)

    // Channel 16 is the current melody; a channel 0 to 15 the melody of that
    // track when it has notes. None without an arrangement.
    QVMelody* getMelodyForMidiChannel(int channel);
    // Steps to the next note (or stays, without advance), moves it and its
    // trailing silences to the key (edit) or lets it sing there, and plays
    // that step; false without a melody with notes on the channel.
    bool setNextNoteToNoteNumberAndPlay(int noteNumber, int channel, bool advance, bool edit);
    // The 0.05 s check while keys are handled during playback.
    void checkMidiEventsState();
    // Writes the recorded keys before stopAt (all of them for none) into the
    // current melody's notes.
    void evaluateMidiPitchPositions(class TZPosValue2* stopAt);
    bool isRecordingMidiPitches() const { return _isRecordingMidiPitches; }
    KTList* getRecordedPitchPositions() const { return _recordedPitchPositions; }
    QVMelodyNote* getStepNote() const { return _stepNote; }
    bool isCheckingMidiEvents() const { return _midiCheckTimer != nullptr; }
    int getLastMidiNoteNumber(int entry) const { return entry >= 0 && entry < 17 ? _lastMidiNoteNumbers[entry] : -1; }

private:
    // Stops the check timer and applies what was recorded.
    void endMidiCheck();

    // Inspector actions on recorded timing and on the melody's analyses (QVHrmvViewTimeResets.cpp)
private:
    // The resets of the selected notes' timing and the adaption of all notes
    // to their original score positions; false for other names.
    bool performTimeResetAction(KTString* name, QVMelody* melody);
    // Opening the definition editor of the current note's recording; false
    // for other names.
    bool performDefinitionEditorAction(KTString* name, QVMelody* melody);
    // The arrangement's tone scale and time map into the analyses of all its
    // recordings, saved at once; needs no melody. False for other names.
    bool performArrangementPropertiesAction(KTString* name);
    // Trill, slide and beat separations of the melody inspector (QVHrmvViewSeparations.cpp)
public:
    // The separation actions and the switch of grouping trills and slides;
    // false for any other name.
    bool performNoteSeparationAction(KTString* name, QVMelody* melody, KTList* selection);
};

// The MIDI check timer's function; the argument is the view.
void QVHrmvViewCheckMidiEventsStateFunction(void* view);

KTObject* _KTNew_QVHrmvView();
