// OVEditorView: the note editor on the instrument panel's editor tab. It
// shows the phrase of the selected key mapping as glass tubes over a pitch
// grid and edits it in place: a drag moves the selected notes in pitch or
// stretches them in time, decided by its first movement; the phrase can be
// retuned to another scale or key, zoomed, deleted from, played, and its
// last edit undone or redone through one button. The horizontal scale
// follows the phrase's tempo folded into 80 to 160 BPM, so that a beat has
// the same width for every phrase.
//
//     editor->setProcessorController(controller);   // not retained
//     editor->setKeyMapping(mapping);               // retained; shows its arrangement
//     if (!editor->isHandlingMouseEvent()) ...
//
// Each shown phrase gets a fresh undo manager, which the panel's root view
// serves the window's undo actions from; every edit reaches the key
// mapping's play tables only through OVKeyMapping::updatePlaySegStructs,
// which holds the renderer off while it rebuilds them.
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/MelodyViews/QVEditorView.h"

class KTControl;
class KTUndoManager;
class OVEditorNoteRep;
class OVInstrument;
class OVKeyMapping;
class OVProcessorController;
class QVMelody;

class OVEditorView : public QVEditorView {
    KT_DECLARE_CLASS(OVEditorView)
public:
    static void setUpClassDescription(KTClassDescription* description);
    void initObject() override;
    void releaseObjects() override;
    void handleNotification(KTNotification* notification) override;

    //==============================================================================
    // What the instrument's editor adds (in this order of slots)

    // Fills the scale pop-up with the scale templates and the key field with
    // the key's name.
    virtual void updateEditorControls();
    virtual bool timeDisplayModeIsIndividualForView() { return false; }
    // The play cursor's timer: follows the key mapping while it plays.
    virtual void updateAndDisplayPositionMarkerIfPlaying();

    //==============================================================================
    // What the panel and the rulers call

    // Retains the mapping and shows its arrangement (none without one).
    void setKeyMapping(OVKeyMapping* mapping);
    OVKeyMapping* getKeyMapping() const { return _keyMapping; }
    // Not retained. The first controller also puts the instrument's time
    // and pitch rulers on the enclosing scroll view.
    void setProcessorController(OVProcessorController* controller);
    OVProcessorController* getProcessorController() const { return _processorController; }
    // True from a mouse-down to its mouse-up.
    bool isHandlingMouseEvent() const { return _handlingMouseEvent; }
    // True while a drag moves the selected notes in pitch steps.
    bool isDraggingPitchInSteps() const;
    // Selects exactly the notes of the list that have a tube.
    void selectNotes(KTList* notes);
    // The key mapping's instrument, or nil.
    OVInstrument* getInstrument();
    // The key mapping has an instrument and its own time manager plays.
    bool isPlaying();
    // The first melody shown, its arrangement and that one's undo manager.
    QVMelody* getMelody();
    QVArrangement* getArrangement() override;
    KTUndoManager* getUndoManager();
    // The selected notes of the shown melody in melody order; a selected
    // group member stands for its whole group while groups are selected.
    KTList* getSelectedNotes() override;
    int getDisplayGridQuanta() override { return _displayGridQuanta; }
    void setDisplayGridQuanta(int quanta) { _displayGridQuanta = quanta; }
    // 3072, 1536, 1024, 768, 512 for 0 to 4; a quarter for anything else.
    static int getQuantForPopUpValue(int index);
    float getPixelsPerBeat() const { return _pixelsPerBeat; }
    // Pixels per cent of at least 0.05.
    bool shouldShowEnvelope();
    // Below 50 pixels per second or 0.12 pixels per cent.
    bool shouldSelectNoteGroups() override;

    //==============================================================================
    // Actions

    // Starts the key; while it sounds, stops it, unless it has played past
    // the phrase's end without cycling, which starts it again.
    void play();
    void stop();
    // The panel's timer: the key that Play started is let go (its note-off)
    // once its phrase has played to its end without cycling, or has left
    // its key (another phrase dropped on it, a new program), so it falls
    // silent and is drawn up again as when a player lets go of it.
    void stopPlayedKeyAtPhraseEnd();
    void takeScale();
    void takeKey();
    // Enables the undo button and names it after what it would do.
    void updateUndoButton();
    void handleAction(KTAction* action) override;
    // Play, Stop, Cycle, the scale and the key need a phrase shown (Play and
    // Stop an instrument too), Undo and Redo a step to take back or again.
    bool validateActionName(KTString* name) override;
    bool handleEvent(KTEvent* event) override;
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;

    //==============================================================================
    // The family editor, adapted

    void setArrangement(QVArrangement* arrangement) override;
    float getWidthBeforeZero() override;
    float getDefaultVerticalMargin() { return 1200 * _pixPerCent; }
    float getDefaultHorizontalMargin() { return getWidthBeforeZero(); }
    void calcNoteHeight() override;
    int getDrawingLevelCount() override;
    void _updateSubrepTypes() override;
    void drawRect(_KTRect rect) override;
    void drawSelectionRect(_KTRect rect) override;
    void setNeedsDisplaySelectionRect(_KTRect rect) override;
    void _drawPositionMarkerAtCoord(float x) override;
    void drawRectBehindCursor(_KTRect rect) override;
    float getExpectedPositionMarkerCoord() override;
    double getMinimumCursorTimerInterval() override { return 0.02; }
    QVHrmvViewController* getHrmvViewController() override { return nullptr; }
    void _doZoom(float horizontalFactor, float verticalFactor, int flags) override;
    bool _adaptSizeToContent() override;
    void responderHierarchyWillBeReleased() override;

    bool isMaintainingInspector() override { return false; }
    bool acceptsDraggedSoundfiles() override { return false; }
    bool acceptsDraggedUndetectedSoundfiles() override { return false; }
    bool displaysTempoAndSignature() override { return false; }
    bool wantsDynamicQuantizeQuanta() override { return false; }
    bool verticalRulerReflectsScaleSnapState() override { return false; }
    bool horizontalRulerReflectsBeatSnapState() override { return false; }
    bool visibleGridAndBeatSnapAreIndependent() override { return false; }
    bool visibleGridDeterminesPreferredAssignQuantaSize() override { return false; }
    bool timeTrackCanBeEditedInHorizontalView() override { return false; }
    bool wantsToVisualizeAbsoluteZeroPosition() override { return false; }
    void _setupToolBox() override {}
    void updateInspectors(bool) override {}
    void setInspectorForCurrentTool() override {}
    void _resetToolModeProperties(TZDisplayRep*, int, int, int) override {}
    void _updateToolModeProperties(int, int, int, int) override {}
    void mouseMovedWithoutClick(_KTPoint, int) override {}
    // The instrument plays the keys of the MIDI keyboard itself: the editor
    // drains the application's MIDI input and does nothing with it, so that
    // a key neither steps through the shown phrase nor sings it a second time.
    void handleMidiEvent(KTMidiEvent*, double) override {}

    //==============================================================================
    // Gestures (OVEditorViewMouse.cpp)

    void mouseDown(_KTPoint point, int flags, int clickCount) override;
    void mouseMoved(_KTPoint point, _KTPoint previousPoint, int flags) override;
    void mouseUp(_KTPoint point, int flags) override;
    int getGesturePitchSnapMode() const { return _gesturePitchSnapMode; }
    int getGestureQuantizeQuanta() const { return _gestureQuantizeQuanta; }
    bool isDragDirectionDecided() const { return _dragDirectionDecided; }
    OVEditorNoteRep* getHitNoteRep();

private:
    void takeGrid();
    void takeQuant();
    void takeCycleMode();
    bool handleNamedAction(const char* name);
    void afterUndoOrRedo();
    // What the phrase plays and shows, after an edit of its notes.
    void afterEdit();
    // Rebuilds the key mapping's play tables after an edit of its phrase.
    void updatePlayTables();
    // The segments waiting for validation validated, then updatePlayTables.
    void updatePlayTablesOfChangedSegments();
    void updateNoteRepresentations();
    void enqueueKeyEvent(OVKeyMapping* mapping, bool on);
    void scrollTo(float x, float y);
    _KTRect visibleArea();
    float foldedTempo();
    void rebuildSnapModePopUp();
    void selectQuantaPopUps();
    void invalidateAllBackgroundTiles();
    void attachRulersIfNeeded();
    // Gestures
    void dragPitch(_KTPoint point, _KTPoint previousPoint);
    void dragStretch(_KTPoint point, _KTPoint previousPoint);
    void dragRubberBand(_KTPoint point);
    void showFeedback(_KTRect moving, bool stretch);
    void nameAndFreeze(const char* name);

    float _pixelsPerBeat = 0;
    int _gestureQuantizeQuanta = 0;
    int _gesturePitchSnapMode = 4;
    bool _dragDirectionDecided = false;
    int _displayGridQuanta = 3072;
    OVKeyMapping* _keyMapping = nullptr;
    // The mapping Play started (retained) until its key is let go, and
    // whether its phrase was seen playing since.
    OVKeyMapping* _playedKeyMapping = nullptr;
    bool _playedKeyMappingSounded = false;
    KTControl* _toneScalePopUp = nullptr;
    KTControl* _toneKeyField = nullptr;
    KTControl* _cycleModeButton = nullptr;
    KTControl* _gridPopUp = nullptr;
    KTControl* _quantPopUp = nullptr;
    KTControl* _snapModePopUp = nullptr;
    KTControl* _nameField = nullptr;
    bool _handlingMouseEvent = false;
    KTControl* _undoButton = nullptr;
    OVProcessorController* _processorController = nullptr;

    // Gesture state the family editor keeps to itself.
    bool _mouseDownRegistered = false;
    bool _pixelsSaved = false;
    bool _stretchFromStart = false;
    bool _pitchChanged = false;
    double _accumulatedTimeOffset = 0;
    double _quantizeStepSeconds = 0;
    _KTRect _savedRect = {0, 0, 0, 0};
};

KTObject* _KTNew_OVEditorView();
