// The note editor's tool box, the sub-representations the current melody
// shows and hits per tool, the inspector per tool, the pitch snap mode and
// the simple melody-definition mode.
#include "Common/UserInterface/MelodyViews/QVEditorView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/Inspectors/QVToolInspectors.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTToolBox.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Graphics/KTCursor.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <initializer_list>

namespace {

// Keeps what the note editor shows, what it can hit and which inspector is open in step with the
// tool mode and the pitch snap mode. A change runs through _resetToolModeProperties, which saves
// and clears the selection, then _updateSubrepTypes, which rebuilds the shown and hit types, then
// _updateToolModeProperties, which selects the saved notes again through the new hit types. The
// flag _toolModePropertiesReset links the first step to the last. The definition mode hides the
// other melodies on entry, and the reset step brings them back when its tool is left.
KTNumber* repType(int number) { return TZRepresentationTypes::si()->representationTypeFor(number); }


bool isOneOf(int value, std::initializer_list<int> values)
{
    for (int v : values)
        if (v == value)
            return true;
    return false;
}

KTDictionary* toolInfo(const char* actionName)
{
    // The list runs object first and key second, and the nullptr ends it, so the action is stored
    // under the key "action".
    return KTDictionary::createWithObjectsAndKeys(KTAction::createWithName(KTString::createWithCString(actionName)),
        KTSTR("action"), nullptr);
}

// The tool box borrows its pictures from the tools' cursors, so the number passed is a tool mode.
// A mode without a cursor gives a null image.
KTImage* toolImage(int mode)
{
    KTCursor* cursor = QVHrmvView::_cursorForToolMode(mode);
    return cursor ? cursor->getImage() : nullptr;
}

KTString* toolTip(const char* text) { return KTLocale::getUserLocalizedCString(text, "EditorWindow"); }

// The inspector type each tool asks for; 25 has no class of its own.
int inspectorTypeForTool(int tool, int correctDefinitionType)
{
    // setInspectorForCurrentTool compares the result with the open inspector's type, so tools that
    // share a number, such as 8 and 9 with 3, keep the same inspector open. Tool 43 takes the
    // value the caller passes in, and tools without a case, such as 0 or 18, get 1.
    switch (tool) {
    case 6:
        return 2;
    case 8:
    case 9:
        return 3;
    case 31:
        return 4;
    case 14:
    case 32:
        return 5;
    case 16:
    case 17:
    case 33:
        return 6;
    case 10:
    case 11:
        return 7;
    case 13:
        return 8;
    case 12:
        return 9;
    case 3:
    case 4:
        return 10;
    case 43:
        return correctDefinitionType;
    case 7:
        return 16;
    case 35:
        return 25;
    default:
        return 1;
    }
}

} // namespace

//==============================================================================
// Tool box

void QVEditorView::_setupToolBox()
{
    // The box is rebuilt from nothing, so the old one is released first and a second call doubles
    // no tools. Subtools are added to the object the add call returns, which is why pitch, move
    // and separation are kept in variables.
    KTReleaseAndClear(_toolBox);
    _toolBox = KTNewObject<KTToolBox>();
    _toolBox->setResponder(this);
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    _toolBox->addToolWithImageToolTipUserInfo(toolImage(0), toolTip("Select"), toolInfo("QVSetSelectToolAction"));
    KTToolBoxTool* pitch =
        _toolBox->addToolWithImageToolTipUserInfo(toolImage(6), toolTip("Edit Pitch"), toolInfo("QVSetEditPitchToolAction"));
    pitch->addSubtoolWithImageToolTipUserInfo(toolImage(8), toolTip("Pitch Modulation"), toolInfo("QVSetPitchAlignToolAction"));
    pitch->addSubtoolWithImageToolTipUserInfo(toolImage(9), toolTip("Pitch Drift"), toolInfo("QVSetPitchWideAlignToolAction"));
    _toolBox->addToolWithImageToolTipUserInfo(toolImage(14), toolTip("Edit Formant"), toolInfo("QVSetEditFormantToolAction"));
    _toolBox->addToolWithImageToolTipUserInfo(toolImage(16), toolTip("Edit Amplitude"), toolInfo("QVSetEditAmplitudeToolAction"));
    KTToolBoxTool* move =
        _toolBox->addToolWithImageToolTipUserInfo(toolImage(10), toolTip("Move Notes"), toolInfo("QVSetEditTimeToolAction"));
    // With no application object the optional subtool is added; an existing application can leave
    // it out. The segment separation subtool below follows the same rule.
    if (!application || application->noteTimeHandlesCanBeEdited())
        move->addSubtoolWithImageToolTipUserInfo(toolImage(13), toolTip("Edit Time Handle"), toolInfo("QVSetEditTimeHandleToolAction"));
    KTToolBoxTool* separation = _toolBox->addToolWithImageToolTipUserInfo(toolImage(3), toolTip("Note Separation"),
        toolInfo("QVSetNoteSeparationToolAction"));
    if (!application || application->hasDedicatedSegmentSeparationTool())
        separation->addSubtoolWithImageToolTipUserInfo(toolImage(4), toolTip("Segment Separation"),
            toolInfo("QVSetSegmentSeparationToolAction"));
}

//==============================================================================
// Sub-representations per tool

void QVEditorView::_updateSubrepTypes()
{
    // Autosizing stays off until the end of the method, so the view is not fitted to half-finished
    // sets of types.
    setAutosizeToRepresentations(false);
    KTList* single = KTList::createWithObjects(repType(QVEditorNoteRepType), nullptr);
    KTList* roots = getObjectRepresentations();
    for (int i = 0; roots && i < roots->getCount(); ++i) {
        auto* root = static_cast<TZDisplayRep*>(roots->getObjectAtIndex(i));
        if (root != _currentMelodyRep)
            root->setSubRepresentationTypes(single);
    }

    const int tool = _toolMode;
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    // Separators need both a reason and a permission: tool 0, 3, 4 or 43 or the application's
    // wish, and editing of separations enabled. With editing disabled, types 13, 21 and 22 stay
    // out even in tool 3.
    const bool separators = (isOneOf(tool, {0, 3, 4, 43}) || (application && application->alwaysWantsToShowNoteSeparations()))
        && isEditingNoteSeparationsEnabled();
    _subrepTypes->removeAllObjects();
    if (_currentMelodyRep) {
        auto add = [&](int number) { _subrepTypes->addObject(repType(number)); };
        add(8);
        if (separators) {
            add(13);
            add(21);
            add(22);
        }
        QVMelody* melody = getCurrentMelody();
        const bool tonal = melody && melody->notesHaveTonalMeaning();
        if (tool == 5)
            add(17);
        else if (tool == 14 || tool == 32) {
            add(12);
            add(15);
        } else if (tool == 16 || tool == 33)
            add(16);
        else if (tool == 6 && tonal) {
            // Type 18 needs tool 6, tonal notes and a snap mode from 1 to 4. In mode 0, or for
            // notes without tonal meaning, which fall through to the next branch, tool 6 adds type
            // 14 alone.
            if (wantsNoteAssignmentReps() && _noteSnapMode >= 1 && _noteSnapMode <= 4)
                add(18);
            add(14);
        } else if (isOneOf(tool, {6, 8, 9, 31}))
            add(14);
        else if (tool == 13) {
            add(19);
            add(20);
        } else if (tool == 10)
            add(9);
        _currentMelodyRep->setSubRepresentationTypes(_subrepTypes);
        struct Order {
            int type;
            bool front;
        };
        // The sequence of this table matters, because types are moved one after the other. In tool
        // 13 type 20 goes to the front before 19, so 19 ends up ahead of it; in tool 6 type 14
        // goes to the back before 18, so 18 ends up behind it.
        for (Order o : {Order{20, true}, Order{19, true}, Order{14, false}, Order{18, false}, Order{15, false}, Order{16, false},
                 Order{12, true}, Order{9, false}}) {
            if (!_subrepTypes->containsObject(repType(o.type)))
                continue;
            if (o.front)
                _currentMelodyRep->orderSubRepresentationsOfTypeToFront(repType(o.type));
            else
                _currentMelodyRep->orderSubRepresentationsOfTypeToBack(repType(o.type));
        }
    }

    // The hit types are filled even without a current representation, when the shown types stay
    // empty. They are also not a copy of the shown ones: tool 10 shows type 9 but hits type 8
    // alone.
    _hitSubrepTypes->removeAllObjects();
    auto hit = [&](std::initializer_list<int> numbers) {
        for (int n : numbers)
            _hitSubrepTypes->addObject(repType(n));
    };
    // The tests compare tool modes while the braces hold representation types. These are separate
    // series of numbers, so tool 18 and type 18 are different things.
    if (tool == 5)
        hit({11});
    else if (tool == 18)
        wantsNoteAssignmentReps() ? hit({18}) : hit({8});
    else if (tool == 16 || tool == 33)
        hit({16, 8});
    else if (isOneOf(tool, {6, 8, 9, 31}))
        hit({14, 8});
    else if (tool == 14)
        hit({15, 8, 12});
    else if (tool == 32)
        hit({15, 8});
    else if (tool == 13)
        hit({8, 19, 20});
    else if (isOneOf(tool, {0, 3, 4, 43})) {
        hit({8});
        if (isEditingNoteSeparationsEnabled())
            hit({13, 21, 22});
    } else
        hit({8});

    // One melody overlaps nothing by itself unless its tool shows one of the listed types. With a
    // single melody, tool 10 shows 8 and 9 and gives false, while tool 14 shows 12 and 15 and
    // gives true; two melodies give true in either tool.
    _subrepsCanOverlap = getMelodies()->getCount() > 1;
    for (int n : {12, 14, 15, 16, 18, 19})
        if (_subrepTypes->containsObject(repType(n)))
            _subrepsCanOverlap = true;
    setAutosizeToRepresentations(true);
}

//==============================================================================
// Inspectors

int QVEditorView::getInspectorTypeForCorrectDefinitionTool() { return 15; }
bool QVEditorView::isMaintainingInspector() { return true; }

// The caller owns the new inspector; setInspectorForCurrentTool keeps it in _currentInspector and
// releases it at the next change of type. Types without a case, among them 1 and 25, get a
// QVInspectorEditSelect.
QVInspector* QVEditorView::createInspectorForType(int type)
{
    QVInspector* inspector = nullptr;
    switch (type) {
    case 2: inspector = KTNewObject<QVInspectorEditPitch>(); break;
    case 3: inspector = KTNewObject<QVInspectorEditPitchAlign>(); break;
    case 4: inspector = KTNewObject<QVInspectorEditPitchTrans>(); break;
    case 5: inspector = KTNewObject<QVInspectorEditFormant>(); break;
    case 6: inspector = KTNewObject<QVInspectorEditAmp>(); break;
    case 7: inspector = KTNewObject<QVInspectorEditTime>(); break;
    case 8: inspector = KTNewObject<QVInspectorEditTimeHandle>(); break;
    case 9: inspector = KTNewObject<QVInspectorEditQuant>(); break;
    case 10: inspector = KTNewObject<QVInspectorEditSeparation>(); break;
    case 15: inspector = KTNewObject<QVInspectorDefSelect>(); break;
    case 16: inspector = KTNewObject<QVInspectorDefRedetect>(); break;
    case 23: inspector = KTNewObject<QVInspectorPlayAlgo>(); break;
    case 24: inspector = KTNewObject<QVInspectorMidiSend>(); break;
    default: inspector = KTNewObject<QVInspectorEditSelect>(); break;
    }
    return inspector;
}

// Brings the inspector in line with _toolMode. An inspector of the right type is kept and
// refreshed, so going from tool 16 to 33 does not rebuild it; otherwise the old one is taken down
// and a new one created. The controller's controls are updated first, even for a view that
// maintains no inspector.
void QVEditorView::setInspectorForCurrentTool()
{
    QVHrmvViewController* controller = getHrmvViewController();
    if (controller)
        controller->updateControls(true);
    if (!isMaintainingInspector())
        return;
    const int type = inspectorTypeForTool(_toolMode, getInspectorTypeForCorrectDefinitionTool());
    auto* current = dynamic_cast<QVInspector*>(_currentInspector);
    if (current && current->getInspectorType() == type) {
        current->updateControls(true);
        if (controller)
            controller->updateControls(true);
        return;
    }
    // The old inspector leaves the view and is told about its responder hierarchy before the
    // release, while the object still exists.
    if (_currentInspector) {
        _currentInspector->removeFromView();
        _currentInspector->responderHierarchyWillBeReleased();
        KTReleaseAndClear(_currentInspector);
    }
    QVInspector* inspector = createInspectorForType(type);
    _currentInspector = inspector;
    if (!controller)
        return;
    // The inspector is given its view before it is installed, and its controls are updated last.
    // Without a window or root view it is not installed, but it is still initialised and updated.
    inspector->initForHrmvView(this);
    KTWindow* window = getEffectiveWindow();
    if (KTView* root = window ? window->getRootView() : nullptr)
        inspector->installInView(root, controller->getInspectorFrame());
    inspector->updateControls(true);
}

//==============================================================================
// Tool changes

void QVEditorView::_resetToolModeProperties(TZDisplayRep* rep, int previousTool, int newTool, int)
{
    // The flag turns true again at the end of the method. With no representation it stays false,
    // and _updateToolModeProperties then returns at once.
    _toolModePropertiesReset = false;
    if (!rep)
        return;
    // The selection is copied before everything is deselected, because _updateToolModeProperties
    // needs the notes once the sub-representations have changed. Notes left over from an earlier
    // reset are dropped first.
    _savedSelectedNotes->removeAllObjects();
    if (KTList* selected = getSelectedNotes())
        _savedSelectedNotes->addObjectsFromList(selected);
    rep->deselectAllSubRepresentations();
    // The tools must differ because setCurrentNoteSnapMode passes the same tool as old and new.
    // Without that test, a change of snap mode inside the definition tool would end the definition
    // and bring back the hidden melodies.
    if (newTool != previousTool && previousTool == QVCorrectDefinitionTool) {
        // The corrections become the recording's analysis, unless the
        // arrangement's beats differ from those the analysis was made with.
        QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
        auto* corrected = dynamic_cast<QVMelody*>(rep->getDisplayedItem());
        if (corrected && application && application->wantsToWriteSourceWaveAfterLeavingCorrectDetectionMode()
            && corrected->arrangementTimeTrackIsEquivalentToSourceWaveTimeTrack())
            corrected->resetBaseSourceWaveToCurrentMelodyState();
        _editingNoteSeparationsEnabled = true;
        if (QVHrmvViewController* controller = getHrmvViewController()) {
            controller->showMelodySelectorAndPlayedTracksPopup(true);
            controller->updateMenu();
        }
        // A hidden melody comes back if the arrangement still lists that same object among its
        // non-empty melodies, so one deleted or emptied in the meantime stays away. The list is
        // released afterwards whether or not anything came back.
        if (_hiddenMelodies && _hiddenMelodies->getCount() && getArrangement()) {
            KTList* present = getArrangement()->getNonEmptyMelodies();
            KTList* back = KTList::createWithObjects(nullptr);
            for (int i = 0; i < _hiddenMelodies->getCount(); ++i) {
                KTObject* melody = _hiddenMelodies->getObjectAtIndex(i);
                if (present && present->containsObjectIdenticalTo(melody))
                    back->addObject(melody);
            }
            if (back->getCount()) {
                addMelodies(back);
                setSelectedRepresentation(rep);
            }
        }
        KTReleaseAndClear(_hiddenMelodies);
    }
    QVMelody* melody = dynamic_cast<QVMelody*>(rep->getDisplayedItem());
    // A pending reset of the pitch correction is carried out once, at the next tool or snap mode
    // change; clearing the flag keeps later changes from repeating it.
    if (melody && _pitchCorrectionResetPending) {
        freezeInvocations(true);
        melody->resetNotesPitchCorrection();
        _pitchCorrectionResetPending = false;
    }
    // Tools 8 and 9 are spared here but not switched on in _updateToolModeProperties, so they keep
    // what the tool before them left: going from 6 to 8 keeps the setting on, going from 0 to 8
    // keeps it off.
    if (!isOneOf(newTool, {6, 8, 9, 12, 13, 14, 16, 31, 32, 33}))
        rep->setSelectAllRepsOfItem(false);
    _toolModePropertiesReset = true;
}

void QVEditorView::_updateToolModeProperties(int newTool, int previousTool, int, int)
{
    if (!_currentMelodyRep || !_toolModePropertiesReset)
        return;
    if (QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication())
        application->disableRecordingExternalTempo();
    KTNumber* assignment = repType(QVEditorNoteAssignmentRepType);
    // The tile invalidation is for tool 6 with a snap type of 2, and needs a change of tool or of
    // snap type to get there. Staying in tool 6 between two modes of the same type does not
    // trigger it.
    if ((newTool != previousTool || snapType(_noteSnapMode) != snapType(_previousNoteSnapMode)) && newTool == 6
        && snapType(_noteSnapMode) == 2) {
        invalidateVerticalRulerTiles();
        _currentMelodyRep->invalidateSubrepsOfType(TZInvalidPosition, assignment);
    }
    // This compares the modes themselves, not their types, so a change between two modes of one
    // type still invalidates the assignments. It relies on setCurrentNoteSnapMode keeping the old
    // mode until this call is over.
    if (_previousNoteSnapMode != _noteSnapMode) {
        _currentMelodyRep->invalidateSubrepsOfType(TZInvalidPosition, assignment);
        _needsFullDisplay = true;
    }
    if (_wantsPitchCurve != wantsToShowPitchCurve())
        _needsFullDisplay = true;
    if (isOneOf(newTool, {6, 12, 13, 14, 16, 31, 32, 33}))
        _currentMelodyRep->setSelectAllRepsOfItem(true);
    // The saved notes are selected through the hit types of the new tool, so _updateSubrepTypes
    // has to run before this. Emptying the list keeps a later call from restoring an old
    // selection.
    if (_savedSelectedNotes->getCount()) {
        _currentMelodyRep->selectRepsOfTypesForItems(_hitSubrepTypes, _savedSelectedNotes);
        _savedSelectedNotes->removeAllObjects();
    }
    if (getScoreNoteView() && shouldGenerallySelectNoteGroups()
        && toolAllowsNoteGroupSelection(newTool) != toolAllowsNoteGroupSelection(previousTool))
        updateScoreNoteRepresentations();
}

// Runs the tool change steps with the tool unchanged. Going from mode 2 to 3,
// _previousNoteSnapMode is 2 while the steps run, which lets them see the difference, and becomes
// 3 afterwards. Setting it to 3 earlier would hide the change from _updateToolModeProperties.
void QVEditorView::setCurrentNoteSnapMode(int mode)
{
    _previousNoteSnapMode = _noteSnapMode;
    _noteSnapMode = mode;
    const int tool = _toolMode;
    _resetToolModeProperties(_currentMelodyRep, tool, tool, tool);
    _updateSubrepTypes();
    _updateToolModeProperties(tool, tool, tool, tool);
    _previousNoteSnapMode = _noteSnapMode;
    setNeedsDisplay();
    invalidateVerticalRulerTiles();
}

//==============================================================================
// The simple melody-definition mode

void QVEditorView::startSimpleMelodyDefinitionMode()
{
    QVMelody* current = getCurrentMelody();
    if (!current || current->isEmpty())
        return;
    KTList* shown = getMelodies();
    // A view with a single melody has nothing to hide and leaves _hiddenMelodies as it was.
    // Otherwise the others are gathered first and removed together, and the representation
    // remembered beforehand is selected again.
    if (shown->getCount() >= 2) {
        TZDisplayRep* rep = _currentMelodyRep;
        KTReleaseAndClear(_hiddenMelodies);
        _hiddenMelodies = KTNewObject<KTList>();
        for (int i = 0; i < shown->getCount(); ++i)
            if (shown->getObjectAtIndex(i) != current)
                _hiddenMelodies->addObject(shown->getObjectAtIndex(i));
        removeMelodies(_hiddenMelodies);
        setSelectedRepresentation(rep);
    }
    // Tempo edits by moving the background would fight the definition's own;
    // through the application when this is its view, so that its menu follows.
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    if (application && application->getCurrentHrmvView() == this)
        application->performEnableTempoEditingByMovingBackground(false);
    // This runs in both cases, so a view that is not the application's current one has the tempo
    // editing switched off too.
    setTempoEditingByMovingBackgroundEnabled(false);
    // Separations are the analysis's; they are only edited on its own beats.
    _editingNoteSeparationsEnabled = current->arrangementTimeTrackIsEquivalentToSourceWaveTimeTrack();
    if (QVHrmvViewController* controller = getHrmvViewController())
        controller->showMelodySelectorAndPlayedTracksPopup(false);
    // The tool is changed last, after the hidden melodies and the separation flag are in place,
    // since _updateSubrepTypes reads that flag when it chooses the separators.
    _setToolMode(QVCorrectDefinitionTool, KTSTR("QVSetSelectToolAction"));
}

// Nothing is undone here directly. The hidden melodies, the selector popup and the separation
// editing are restored by _resetToolModeProperties when it sees the definition tool being left.
void QVEditorView::stopSimpleMelodyDefinitionMode() { _setToolMode(QVSelectTool, KTSTR("QVSetSelectToolAction")); }

//==============================================================================
// Queries

bool QVEditorView::wantsToShowPitchCurve()
{
    // The application's wish comes first, then the definition mode, then the tool.
    // _updateToolModeProperties compares this answer with _wantsPitchCurve to decide on a full
    // redraw.
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    return (application && application->alwaysWantsToShowPitchCurve()) || isInSimpleMelodyDefinitionMode()
        || isOneOf(_toolMode, {3, 4, 5, 6, 7, 8, 9, 13, 14, 31});
}

bool QVEditorView::wantsPitchCurveInAlertMode() { return _toolMode == QVCorrectPitchCenterTool || isInSimpleMelodyDefinitionMode(); }
bool QVEditorView::wantsPaleNotes() { return isInSimpleMelodyDefinitionMode(); }

bool QVEditorView::shouldChangeToolModeDependingOnRepresentationHitPosition()
{
    return isOneOf(_toolMode, {0, 3, 6, 8, 9, 10, 14, 16, 43});
}

// Mode 31 belongs to this group and to the transition modes below, so the two tests do not exclude
// each other.
bool QVEditorView::isToolOfEditPitchGroup(int tool) { return isOneOf(tool, {6, 7, 8, 9, 31}); }
bool QVEditorView::isEditTransitionMode(int tool) { return isOneOf(tool, {31, 32, 33}); }
bool QVEditorView::isCopyNotesToNeighbourTrackEnabled() { return !isInAnyMelodyDefinitionMode(); }
