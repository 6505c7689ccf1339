// QVEditorView: the note editor. It shows one or more melodies of an
// arrangement as note blobs over a grid of pitch rows and beat columns, time
// running across (the base's geometry) and pitch upward at a whole number of
// pixels per octave. One melody is current: the tools edit it, its notes can
// be selected and its sub-representations follow the tool. The editor keeps
// a tone scale of its own for the grid rows and pitch snapping, a tool box,
// one inspector per tool, and zooms both axes within their limits.
//
//     QVEditorView* editor = KTNewObject<QVEditorView>();
//     controller->setHrmvView(editor);          // in the note-editor window
//     editor->setArrangement(arrangement);      // one root per non-empty melody
//     float cents = editor->getCentForViewY(y);
//
// The window controller creates the view, registers it for the tone-scale
// and notes-added notifications and owns the inspector area; the definition
// editor and the instrument's editor derive from it.
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/MelodyViews/QVHrmvView.h"

#include <utility>
#include <vector>

class QVEditorMelodyRep;
class QVEditorNoteRep;
class QVInspector;
class QVScoreNoteView;
class QVTrack;

// Compact form of a pitch snap mode: 3 (note) gives 1, 4 (scale) gives 2.
int snapType(int mode);

class QVEditorView : public QVHrmvView {
    KT_DECLARE_CLASS(QVEditorView)
public:
    QVEditorView();
    void initObject() override;
    void releaseObjects() override;
    // The editor's own tone scale changes, and notes added to a shown melody.
    void handleNotification(KTNotification* notification) override;

    //==============================================================================
    // What the note editors answer (in this order of slots)

    // The last one added becomes current.
    virtual void addMelodies(KTList* melodies);
    // Mean amplitude to 100 cents, the largest to at most 240; changes within
    // 10 % are ignored.
    virtual void calcNoteHeight();
    // Steps 1, 3, 6, 8 and 10 of an octave.
    virtual bool isKeyDisplayedAsBlackKey(int step);
    virtual bool wantsToShowPitchCurve();
    virtual bool wantsPitchCurveInAlertMode();
    virtual bool wantsPaleNotes();
    // The editor's own scale.
    virtual TZToneScale* getToneScale();
    virtual int getInspectorTypeForCorrectDefinitionTool();
    // A new inspector of the type's class; the select inspector for unknown types.
    virtual QVInspector* createInspectorForType(int type);
    virtual void offsetScoreNotePositionBy(QVMelodyNote* note, int quanta);
    virtual void setCurrentNoteSnapMode(int mode);
    virtual bool isCopyNotesToNeighbourTrackEnabled();
    virtual bool isMaintainingInspector();
    virtual void processNotesAfterSeparationChange(KTList* notes);
    virtual void startSimpleMelodyDefinitionMode();
    virtual void stopSimpleMelodyDefinitionMode();
    virtual KTObject* _getTimeManager();
    virtual void startScrubbing(double time);
    virtual void stopScrubbing();
    // Whole pixels per octave, at least 36, and the row offset in pixels.
    virtual void _calcScalesAndSizes();

    //==============================================================================
    // The melody view's part

    bool setSelectedRepresentation(TZDisplayRep* representation) override;
    int getRepresentationViewType() override { return 2; }
    bool subrepsCanOverlap() override { return _subrepsCanOverlap; }
    void makeBackImage() override;
    void drawBackgroundForRect(_KTRect rect, KTList* images) override;
    void resizeToRepresentations() override;
    TZToneScale* getCurrentToneScale() override;
    bool takeToneScaleFromArrangement() override;
    using QVHrmvView::takeToneScaleFromArrangement;
    void takeTimeScaleFromArrangement(bool flag) override;
    bool containsMelody(QVMelody* melody) override;
    void reAdaptScalesToSize() override {}
    void selectNextTrack() override;
    void selectPreviousTrack() override;
    void activatePlayedMelodies() override;
    void windowWillClose() override;
    void toneScaleTuningDidChange() override;
    void toneScaleKeyStepsDidChange() override;
    bool canEditTimeHandles() override { return true; }
    bool canQuantizeToMasterTrack() override { return true; }
    bool wantsNoteAssignmentReps() override { return true; }
    bool isInSimpleMelodyDefinitionMode() override { return _toolMode == QVCorrectDefinitionTool; }
    bool isEditingNoteSeparationsEnabled() override { return _editingNoteSeparationsEnabled; }
    void invalidateScoreNoteView() override;
    bool verticalRulerReflectsScaleSnapState() override { return true; }
    bool isScaleSnapDefaultActive() override { return _noteSnapMode == 2 || _noteSnapMode == 4; }
    void setInspectorForCurrentTool() override;
    void setArrangement(QVArrangement* arrangement) override;
    bool isSegmentSeparationEnabled() override { return !isInAnyMelodyDefinitionMode(); }
    bool isTimeHandleAngleEditingEnabled() override { return !isInAnyMelodyDefinitionMode(); }
    bool isPitchEditingEnabled() override { return !isInAnyMelodyDefinitionMode(); }
    bool isPitchTransitionEditingEnabled() override { return !isInAnyMelodyDefinitionMode(); }
    void _doZoom(float horizontalFactor, float verticalFactor, int flags) override;
    void _zoomToRect(_KTRect rect, bool centred) override;
    void _zoomToPreviousSize() override;
    bool _adaptSizeToContent() override;
    void _updateSubrepTypes() override;
    void _setupToolBox() override;
    // (s, s, 1).
    void _setColorWithSaturation(KTGraphicsContext* context, float saturation) override;
    void _resetToolModeProperties(TZDisplayRep* rep, int previousTool, int newTool, int previousTool2) override;
    void _updateToolModeProperties(int newTool, int previousTool, int newTool2, int previousTool2) override;
    bool shouldChangeToolModeDependingOnRepresentationHitPosition() override;

    //==============================================================================
    // Melodies shown

    // Scales, size and scroll position stay.
    void addMelodyWithoutSizeChanges(QVMelody* melody);
    void removeMelodies(KTList* melodies);
    void removeSelectedMelody();
    // A new autoreleased list, in the order of the roots.
    KTList* getMelodies();
    void selectMelodyWithTrackIndex(int index);
    // The shown melodies in the order of their tracks.
    KTList* getMelodiesInTrackOrder();

    //==============================================================================
    // Played tracks: 0 the current melody's, 1 those shown, 2 all.

    void setPlayedTracksMode(int mode);
    int getPlayedTracksMode() const { return _playedTracksMode; }
    QVTrack* getCurrentQuantizeMasterTrack();
    QVMelody* getCurrentQuantizeMasterMelody();

    //==============================================================================
    // Pitch geometry

    float getCentHeight() const { return _pixPerCent; }
    int getOctaveHeight() const { return _octaveHeight; }
    float getNoteHeight() const { return _noteHeight; }
    float getRowOffsetCents() const { return _rowOffsetCents; }
    // (anchor.y − y) / pixels per cent − the cents of the scale's note 0.
    float getCentForViewY(float y);
    // The 13 row boundaries of one octave, from its lower edge (the octave
    // height) to its upper one (0).
    const float* getRowBoundaries() const { return _rowBoundaries; }
    // The four tile images of the grid, made by makeBackImage.
    KTList* getBackImages() const { return _backImages; }

    //==============================================================================
    // Tone scale

    void takeBaseKey(int keyBaseNote, bool toggleMinorMajor);
    void setSelectedNotesToNewScale(TZToneScale* previousScale);

    //==============================================================================
    // Commands (QVEditorViewCommands.cpp)

    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    // The tool actions of the definition editor and the instrument's
    // panel, which the note editor swallows; one list for every editor.
    KTList* getInvalidActionsNames() override;
    void _selectAll() override;
    void _delete() override;
    void _cut() override;
    void _copy() override;
    void _paste(bool replaceSelection) override;
    bool copySelectedNotesToNeighbourTrack(bool cut, bool downward, bool checkTarget, bool humanize, bool extra) override;
    // The copies, selected in their melody (made current), or none.
    KTList* copySelectedNotesToNeighbourTrackInDirection(bool cut, int direction, bool checkTarget, bool humanize);
    // One pitch step: to the next note or scale step with pitch snap, else
    // one pixel's worth of cents.
    void editNotesPitch(bool up);
    // Combining joins the selected notes (a single one with its
    // predecessor); splitting splits the first selected note.
    void editNoteSeparation(bool combine);
    // The selected notes one pitch position up (+1) or down (−1), by the
    // snap mode in force (note steps without one); "Changing Note Pitch".
    // The score strip steps its notes through these two.
    virtual void moveSelectedNotesToNextPitchPosition(int direction);
    // The selected notes' assigned scale notes by steps; "Assigning Note Pitch".
    virtual void offsetNoteAssignBy(int steps);
    void selectSameNotes();
    void selectEqualNotes();
    // The selected notes when they hold the melody's first note or its
    // last one, not both; none otherwise.
    KTList* getStartOrEndNotesToCut();
    // Detects the pitch of the notes (melody order) again; 3 after a
    // redetection, else 0.
    int redetectPitchForNotes(KTList* notes);
    int redetectPitchForSelectedNotes();
    // The runs of melody indexes (ascending) redetected together: a run
    // bridges gaps of up to two notes. Pairs of first and last index.
    static std::vector<std::pair<int, int>> getRedetectionRuns(const std::vector<int>& indexes);
    // Opens the detection range 5 % beyond frequencies outside it.
    static void widenPitchLimitsForFrequencies(class QVDetectSoundfileParameters* parameters, float lowest, float highest);
    bool isUsingSuboctaveOnRedetection() const { return _usesSuboctaveOnRedetection; }
    bool isUsingCombFilterOnRedetection() const { return _usesCombFilterOnRedetection; }
    void setUsesSuboctaveOnRedetection(bool flag) { _usesSuboctaveOnRedetection = flag; }
    void setUsesCombFilterOnRedetection(bool flag) { _usesCombFilterOnRedetection = flag; }
    // The current melody's detection parameters; 0 without them.
    float getPitchDetectionSensitivity();
    float getSeparationSensitivity();
    float getSilenceNoteLimit();
    int getNoteSeparationMode();
    bool shouldSeparateNotesByPitch() { return getNoteSeparationMode() == 0; }

    //==============================================================================
    // Sound-file drops (QVEditorViewDrop.cpp)

    bool acceptsDraggedSoundfiles() override { return !isInAnyMelodyDefinitionMode(); }
    bool acceptsDraggedUndetectedSoundfiles() override { return !isInAnyMelodyDefinitionMode(); }
    QVMelody* getMelodyForDragPoint(_KTPoint point) override { return getCurrentMelody(); }
    _KTRect getDraggingHighlighRect(_KTRect rect, _KTPoint point) override;
    // The preview of the dragged sound over the pitch grid: its peaks per
    // pixel column, following the notes' rows, with captions on how tempo
    // and pitch will be taken.
    void createInitialHighlightRectAndImage(KTSoundFile* soundFile, KTList* notes, KTDraggingInfo* info) override;
    void processInsertedNotes(KTList* notes, QVMelody* melody) override;
    void concludeDragOperation(KTDraggingInfo* info) override;

private:
    void drawDropPreview(KTSoundFile* soundFile, KTList* notes, float width, float height, double drawStart, double skipBefore,
        double ratio, double timeOffset, float centre, float amplitude, float rowTop, float semitone, int highest, bool followsNotes,
        bool detected, bool adapts);

public:
    //==============================================================================
    // Tools and queries

    int getCurrentNoteSnapMode() const { return _noteSnapMode; }
    int getPreviousNoteSnapMode() const { return _previousNoteSnapMode; }
    bool isCorrectPitchCenterMode() const { return _toolMode == QVCorrectPitchCenterTool; }
    bool isPlayAssignmentMode() const { return _toolMode == QVEditPitchAssignmentTool; }
    bool isCorrectDetectedPitchMode() const { return _dragToolMode == QVCorrectDetectedPitchTool; }
    bool isEditQuantizeMode() const { return _toolMode == QVEditQuantizeTool; }
    bool isAssignScoreNoteMode() const { return _toolMode == QVAssignScoreNoteTool || _toolMode == QVMoveNoteAnchorTool; }
    bool isEditNoteSeparationMode() const { return _toolMode == QVNoteSeparationTool || _toolMode == QVSegmentSeparationTool; }
    bool isEditRhythmNoteSeparationMode() const { return _toolMode == 5; }
    bool isEditTimeHandleMode() const { return _toolMode == 13; }
    static bool isToolOfEditPitchGroup(int tool);
    static bool isEditTransitionMode(int tool);
    KTList* getHiddenMelodies() const { return _hiddenMelodies; }
    bool getSubrepsCanOverlapFlag() const { return _subrepsCanOverlap; }

    // Set by the window controller.
    bool usesSuboctaveOnRedetection() const { return _usesSuboctaveOnRedetection; }
    bool usesCombFilterOnRedetection() const { return _usesCombFilterOnRedetection; }
    QVScoreNoteView* getScoreNoteStrip();

protected:
    // The note editor's kind for the appearance: 0 here; the definition
    // editor passes its own.
    int backgroundEditorKind();
    // The root of the melody, or none.
    TZDisplayRep* rootForMelody(QVMelody* melody);
    void invalidateVerticalRulerTiles();
    void invalidateHorizontalRulerTiles();
    _KTRect visibleRect();
    void invalidateRoots(int aspects, int mode);
    bool _adaptSizeToContentIncludingRect(_KTRect extra);
    void selectNeighbourTrack(int step);
    // A new root for the melody, made the current one.
    void addRootForMelody(QVMelody* melody);
    // An autoreleased copy of the editor's scale, to move notes from.
    TZToneScale* copyOfToneScale();
    void _adaptScalesToSize();

    float _pixPerCent = 0.1f;
    float _rowOffsetCents = 50.0f;
    float _noteHeight = 200.0f;
    int _octaveHeight = 120;
    bool _subrepsCanOverlap = false;
    bool _fitsOnNextAdd = true;
    int _playedTracksMode = 1;
    bool _usesSuboctaveOnRedetection = false;
    bool _usesCombFilterOnRedetection = false;
    bool _editingNoteSeparationsEnabled = true;
    TZToneScale* _toneScale = nullptr;
    KTList* _savedSelectedNotes = nullptr;
    KTList* _hiddenMelodies = nullptr;
    float _rowBoundaries[13] = {};
    bool _toolModePropertiesReset = false;
    // Drag state the tools read: the acting tool of the running gesture,
    // the pitch-curve wish at the last mouse down, a pending reset.
    int _dragToolMode = -1;
    bool _wantsPitchCurve = false;
    bool _pitchCorrectionResetPending = false;

    // Key bands of one octave at the current scales, for the pitch ruler.
public:
    // The 13 key boundaries of one octave at the current tone scale and
    // octave height, from its lower edge (the octave height) up to 0, as the
    // grid rows lie; answers the tallest key.
    float calcOctaveKeyBoundaries(float boundaries[13]);

    // Mouse editing: mouse down and up (QVEditorViewMouse.cpp) and the drags
    // between them (QVEditorViewDrag.cpp); every gesture is one undo step.
public:
    void mouseDown(_KTPoint point, int flags, int clickCount) override;
    void mouseMoved(_KTPoint point, _KTPoint previousPoint, int flags) override;
    void mouseUp(_KTPoint point, int flags) override;
    int getDragToolMode() const { return _dragToolMode; }
    // 0 free, -1 a bar, else quanta.
    int getDragQuantizeQuanta() const { return _dragQuantizeQuanta; }
    int getDragPitchSnapMode() const { return _dragPitchSnapMode; }
    double getQuantizeStepDuration() const { return _quantizeStepDuration; }
    double getQuantizeStepAccumulator() const { return _quantizeStepAccumulator; }
    bool isMouseDownHandled() const { return _mouseDownHandled; }
    bool isRubberBandActive() const { return _rubberBandActive; }
    bool isPitchCorrectionResetPending() const { return _pitchCorrectionResetPending; }
    _KTRect getFeedbackRect() const { return _feedbackRect; }

    // Inspector actions of the note editor (QVEditorViewInspectorActions.cpp):
    // a slider's stream of values is one undo step.
    void handleInspectorAction(KTAction* action, float value, KTList* list) override;
    float getInspectorStartValue() const { return _inspectorStartValue; }

private:
    void resetDragState();
    void mouseDownOnRepresentation(TZDisplayRep* holder, TZDisplayRep* hit, _KTPoint point, int flags);
    void mouseDownOnEmptySpace(double time, _KTPoint point, int flags);
    void doubleClick(double time, _KTPoint point, int flags);
    void doubleClickOnEmptySpace(double time, _KTPoint point, int flags);
    bool combineSegmentsAfterDoubleClick(QVMelody* melody, TZDisplayRep* hit);
    void openEditIfNeeded(QVMelody* melody);
    void nameStep(const char* name, bool freeze);
    void showEditorAlert(const char* title, const char* message);
    void showTimeChangeAlert();
    void restoreFeedbackPixels();
    // Drags
    bool navigationDragged(_KTPoint point, _KTPoint previousPoint, int flags);
    void dragRepresentation(QVMelody* melody, _KTPoint point, _KTPoint previousPoint, int flags);
    void dragEmptySpace(_KTPoint point, _KTPoint previousPoint, int flags);
    void dragGridSteps(QVMelody* melody, QVMelodyNote* note, float dx, _KTPoint point);
    void dragBeatAssignment(QVMelodyNote* note, _KTPoint point, int flags);
    void dragTimeHandle(QVMelody* melody, float dx, float dy);
    void dragSeparator(QVMelody* melody, QVMelodyNote* note, float dxT, float dx);
    void dragAssignment(QVMelody* melody, _KTPoint point);
    void dragAssignmentOutline(float dy);
    // Draws the hit note's outline shifted by (dx, dy) from its moving
    // rectangle over freshly saved pixels.
    void dragOutline(float dx, float dy, bool scaled);
    void resetOutlineToNote();
    QVEditorNoteRep* hitNoteRep();
    // Inspector actions
    bool performNotesInspectorAction(KTString* name, float value, KTList* list, bool continuous);
    bool performDetectionInspectorAction(KTString* name, float value);
    void finishInspectorEdit(bool continuous);

    int _dragQuantizeQuanta = 0;
    int _dragPitchSnapMode = 0;
    double _quantizeStepDuration = 0;
    double _quantizeStepAccumulator = 0;
    KTList* _stretchNotes = nullptr;
    QVMelodyNote* _stretchCenterNote = nullptr;
    _KTRect _feedbackRect = {0, 0, 0, 0};
    float _lastVerticalDeltas[2] = {0, 0};
    int _lastVerticalDeltaIndex = 0;
    float _assignReferenceY = 0;
    float _copiedPitchOffset = 0;
    bool _mouseDownHandled = false;
    bool _rubberBandAllowed = true;
    bool _rubberBandActive = false;
    bool _selectionRectOnScreen = false;
    bool _stretchFromLeft = false;
    bool _forwardHandleHit = false;
    bool _backHandleHit = false;
    bool _playsNotesOnPitchChange = false;
    bool _scrubbing = false;
    bool _navigationDrag = false;
    bool _pitchCenterMode = false;
    bool _formantAlertPending = false;
    bool _notesCopiedToNeighbourTrack = false;
    bool _displaysDisabledForDrag = false;
    float _inspectorStartValue = 0;
    bool _inspectorEditIsContinuous = false;
};

KTObject* _KTNew_QVEditorView();
