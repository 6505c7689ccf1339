// The melody view's share of the named actions: tools, editing, selection,
// note groups and pitch ranges, and which of them are enabled. Derived views
// handle their own names first; what nobody here handles goes to KTView.
#include "Common/UserInterface/Application/QVNames.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"

#include "Common/UserInterface/Representations/TZDisplayRep.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <unordered_set>

namespace {

// Enabled whatever the selection (note the blank that ends one of them: the
// menus send it so).
constexpr const char* kAlwaysEnabledNames[] = {
    "KTSelectAll", "QVInvertSelectionAction", "QVSelectNextTrackAction", "QVSelectPreviousTrackAction",
    "QVPlaySelectionAction", "QVSetPlayRangeStartToCurrentPositionAction", "QVSetPlayRangeEndToCurrentPositionAction",
    "QVSetLocatorsToEncloseSelectionQuantizedAction", "QVSetLocatorsToEncloseSelectionExactAction",
    "QVScrollToNextMarkerAction", "QVScrollToPreviousMarkerAction", "QVScrollToLeftLocatorAction ",
    "QVScrollToRightLocatorAction", "QVScrollToMarker1Action", "QVScrollToMarker2Action", "QVScrollToMarker3Action",
    "QVScrollToMarker4Action", "QVScrollToMarker5Action", "QVScrollToMarker6Action", "QVScrollToMarker7Action",
    "QVScrollToMarker8Action", "QVScrollToMarker9Action", "QVScrollToMarker10Action", "QVScrollToMarker11Action",
    "QVScrollToMarker12Action", "QVChangeTrackPitchAction", "QVChangeTrackFormantAction", "QVChangeGlobalPitchAction",
    "QVChangeGlobalFormantAction", "QVChangeGlobalTempoAction", "QVResetTrackPitchAction", "QVResetTrackFormantAction",
    "QVResetGlobalPitchAction", "QVResetGlobalFormantAction", "QVResetGlobalTempoAction",
};

// Filled by the first call of alwaysEnabledNames() and kept from then on, so the names are turned
// into string objects only once however often the menus validate.
KTList* gAlwaysEnabledNames = nullptr;

KTList* alwaysEnabledNames()
{
    if (!gAlwaysEnabledNames) {
        gAlwaysEnabledNames = KTNewObject<KTList>();
        for (const char* name : kAlwaysEnabledNames)
            gAlwaysEnabledNames->addObject(KTString::createStaticWithConstCString(name));
    }
    return gAlwaysEnabledNames;
}


// Neither the index nor the type is checked here: callers look at getCount() first and pass lists
// that hold melody notes.
QVMelodyNote* noteAt(KTList* notes, int index) { return static_cast<QVMelodyNote*>(notes->getObjectAtIndex(index)); }

// A null pasteboard or a null type list counts as having no notes, so the paste commands come out
// disabled instead of failing.
bool pasteboardOffersNotes()
{
    KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
    KTList* types = pasteboard ? pasteboard->getTypes() : nullptr;
    return types && types->containsObject(KTSTR("QVNotesPboardType"));
}


// The editing commands: what they perform and the undo step they name.
struct EditingCommand {
    const char* name;
    const char* undoName; // none: no step is named
};

// A new entry here also needs its branch in handleEditingCommand(); without one it falls into the
// last else there and copies notes to the neighbour track.
constexpr EditingCommand kEditingCommands[] = {
    {"KTDelete", "Deleting Notes"},
    {"KTCut", "Cutting Notes"},
    {"KTCopy", nullptr},
    {"KTPaste", "Pasting Notes"},
    {"QVPasteUsingReplacedPitchPositionsAction", "Pasting Notes"},
    {"QVPasteNotePitchesAction", "Pasting Pitches"},
    {"QVCopyAndPasteSelectionToParallelTrackAction", "Copying Notes"},
    {"QVCutAndPasteSelectionToParallelTrackAction", "Copying Notes"},
};

} // namespace

//==============================================================================
// Dispatch

void QVHrmvView::handleAction(KTAction* action)
{
    // A null action and an action without a name both go straight to the base class, so everything
    // below can rely on a name.
    KTString* name = action ? action->getName() : nullptr;
    if (!name) {
        TZRepresentationView::handleAction(action);
        return;
    }
    // A name on the invalid list is swallowed: the base class doesn't get to see it either.
    if (KTList* invalid = getInvalidActionsNames(); invalid && invalid->containsObject(name))
        return;
    // The responder that sent it may let go of this view while it acts.
    KTRef<QVHrmvView> keep = KTRef<QVHrmvView>::retain(this);
    // Zero is a valid tool mode; a negative result means that the name stands for no tool and the
    // search goes on.
    if (const int mode = getToolModeForActionName(name); mode >= 0) {
        _setToolMode(mode, name);
        return;
    }
    if (QVIsNamed(name, "QVTogglePreviousToolAction")) {
        // The name comes from a field of this view, so it gets its own reference and stays valid
        // even if the tool change replaces that field.
        KTRef<KTString> previousName = KTRef<KTString>::retain(_previousToolActionName);
        _setToolMode(_previousToolMode, previousName.get());
        return;
    }
    if (QVIsNamed(name, "KTToolBoxWillOpen")) {
        // The state before opening is stored rather than assumed, so closing the tool box leaves
        // following off for a user who had it off already. Opening and closing have to alternate:
        // a second opening in a row would store the true set by the first.
        _followingDisabledBeforeToolBox = _followingDisabled;
        _followingDisabled = true;
        return;
    }
    if (QVIsNamed(name, "KTToolBoxDidClose")) {
        _followingDisabled = _followingDisabledBeforeToolBox;
        return;
    }
    // Each handler returns true once it has consumed the name, even if there was nothing to do,
    // and the first true ends the chain. False passes the name on, at last to the base class.
    if (handleEditingCommand(name) || handleSelectionCommand(name) || handleGroupCommand(name) || handlePitchRangeCommand(name))
        return;
    if (handleTransportCommand(name, action) || handleSettingCommand(name, action))
        return;
    TZRepresentationView::handleAction(action);
}

// The English text is the key for the lookup in the "Melody" strings, so it must match the entry
// there. Callers use this after the edit has been made.
void QVHrmvView::nameUndoStep(const char* name)
{
    setActionNameAndFreezeInvocations(KTLocale::getUserLocalizedCString(name, "Melody"), true);
}

bool QVHrmvView::handleEditingCommand(KTString* name)
{
    for (const EditingCommand& command : kEditingCommands) {
        if (!QVIsNamed(name, command.name))
            continue;
        // A disabled command returns false, not true, so its name still travels through the
        // remaining handlers to the base class. The check also covers actions that arrive without
        // a menu having validated them.
        if (!validateActionName(name))
            return false;
        if (QVIsNamed(name, "KTDelete"))
            _delete();
        else if (QVIsNamed(name, "KTCut"))
            _cut();
        else if (QVIsNamed(name, "KTCopy"))
            _copy();
        else if (QVIsNamed(name, "KTPaste"))
            _paste(false);
        else if (QVIsNamed(name, "QVPasteUsingReplacedPitchPositionsAction"))
            _paste(true);
        else if (QVIsNamed(name, "QVPasteNotePitchesAction"))
            _pastePitches();
        else
            copySelectedNotesToNeighbourTrack(QVIsNamed(name, "QVCutAndPasteSelectionToParallelTrackAction"), true, true, false, false);
        // KTCopy has no undo name because it leaves the melody as it is; naming a step for it
        // would label an edit that did not happen.
        if (command.undoName)
            nameUndoStep(command.undoName);
        return true;
    }
    return false;
}

// Three kinds of command are told apart: select all runs unchecked, the gated ones run only if
// validateActionName() agrees, and the steps run unchecked because selectNextNote() copes with a
// missing or empty melody itself.
bool QVHrmvView::handleSelectionCommand(KTString* name)
{
    if (QVIsNamed(name, "KTSelectAll")) {
        _selectAll();
        return true;
    }
    struct Gated {
        const char* name;
        void (QVHrmvView::*perform)();
    };
    // Member pointers keep name and method side by side; a method added here must take no
    // arguments and return nothing.
    static constexpr Gated gated[] = {
        {"QVSelectSameBeatAction", &QVHrmvView::selectSameBeat},
        {"QVSelectFollowingNotesAction", &QVHrmvView::selectFollowingNotes},
        {"QVSelectBetweenLocatorsAction", &QVHrmvView::selectBetweenLocators},
        {"QVInvertSelectionAction", &QVHrmvView::invertSelection},
        {"QVSelectNextTrackAction", &QVHrmvView::selectNextTrack},
        {"QVSelectPreviousTrackAction", &QVHrmvView::selectPreviousTrack},
    };
    for (const Gated& command : gated)
        if (QVIsNamed(name, command.name)) {
            if (!validateActionName(name))
                return false;
            (this->*command.perform)();
            return true;
        }
    struct Step {
        const char* name;
        bool backward, play, extending;
    };
    // The columns are the arguments of selectNextNote() in their order: backward, play, extending.
    // KTMoveLeft, for example, becomes selectNextNote(true, true, false), so it steps back and
    // plays what it lands on.
    static constexpr Step steps[] = {
        {"KTMoveRight", false, true, false},
        {"QVSelectAndPlayNextNoteAction", false, true, false},
        {"KTMoveLeft", true, true, false},
        {"QVSelectAndPlayPreviousNoteAction", true, true, false},
        {"QVSelectNextNoteAction", false, false, false},
        {"QVSelectPreviousNoteAction", true, false, false},
        {"QVSelectNextNoteExtendingAction", false, false, true},
        {"QVSelectPreviousNoteExtendingAction", true, false, true},
    };
    for (const Step& step : steps)
        if (QVIsNamed(name, step.name)) {
            selectNextNote(step.backward, step.play, step.extending);
            return true;
        }
    return false;
}

// The selection without its trailing silence (and, when asked, noise) notes.
KTList* QVHrmvView::selectionWithoutTrailingSilence(bool alsoNoise)
{
    // Removing from this list does not touch the selection itself, since getSelectedNotes() builds
    // a new list for each call. For note, noise, silence the result is note, noise without
    // alsoNoise and just the note with it. A selection of nothing but silence ends up empty.
    KTList* notes = getSelectedNotes();
    while (notes->getCount() > 0) {
        QVMelodyNote* last = noteAt(notes, notes->getCount() - 1);
        if (!(alsoNoise ? last->isSilenceOrNoise() : last->isSilence()))
            break;
        notes->removeLastObject();
    }
    return notes;
}

bool QVHrmvView::handleGroupCommand(KTString* name)
{
    // These three names share one branch below, where the state of the selected notes decides
    // between grouping and ungrouping.
    const bool groups = QVIsNamed(name, "QVToggleNoteGroupAction") || QVIsNamed(name, "QVMakeNoteGroupAction") || QVIsNamed(name, "QVUngroupNotesAction");
    const bool selectGroup = QVIsNamed(name, "QVSelectNoteGroupAction");
    const bool selectMain = QVIsNamed(name, "QVSelectGroupMainNoteAction");
    const bool setMain = QVIsNamed(name, "QVSetNoteToGroupMainNoteAction");
    if (!groups && !selectGroup && !selectMain && !setMain)
        return false;
    // The name is ours from here on, so a missing melody still returns true and the base class is
    // not asked.
    QVMelody* melody = getCurrentMelody();
    if (!melody)
        return true;
    if (groups) {
        KTList* notes = selectionWithoutTrailingSilence(false);
        // Grouped notes are tested first, so a run of adjacent notes with at least one grouped
        // among them is ungrouped; only a run with no grouped note becomes a group. A single note
        // does neither.
        if (notes->getCount() > 1 && melody->isAnyNoteGrouped(notes)) {
            // The first note is held across the ungrouping because it is needed afterwards as the
            // new selection.
            KTRef<QVMelodyNote> first = KTRef<QVMelodyNote>::retain(noteAt(notes, 0));
            // Selection and undo name change only if the melody reports that it ungrouped
            // something.
            if (melody->ungroupNotes(notes)) {
                selectItems(KTList::createWithObjects(first.get(), nullptr), true);
                nameUndoStep("Ungrouping Notes");
            }
        } else if (notes->getCount() > 1 && areNotesSubsequent(notes)) {
            melody->makeNoteGroup(notes);
            nameUndoStep("Grouping Notes");
        }
        if (_scoreNoteView)
            _scoreNoteView->setNeedsDisplay();
        return true;
    }
    if (setMain) {
        // Noise is trimmed as well as silence, so a note selected together with the noise and
        // silence that follow it still counts as one.
        KTList* notes = selectionWithoutTrailingSilence(true);
        if (notes->getCount() == 1 && noteAt(notes, 0)->isNoteGroupMember()) {
            melody->setGroupMainNote(noteAt(notes, 0));
            nameUndoStep("Setting Group Main Note");
            if (_scoreNoteView)
                _scoreNoteView->setNeedsDisplay();
        }
        return true;
    }
    // Both remaining commands go by the first selected note in melody order; if that one is in no
    // group, the selection stays as it is.
    KTList* notes = getSelectedNotes();
    QVMelodyNote* first = notes->getCount() > 0 ? noteAt(notes, 0) : nullptr;
    if (!first || !first->isNoteGroupMember())
        return true;
    if (selectGroup)
        selectItems(melody->getNoteGroupContainingNote(first), true);
    else if (QVMelodyNote* main = melody->getMainNoteOfGroupContainingNote(first))
        selectItems(KTList::createWithObjects(main, nullptr), true);
    return true;
}

bool QVHrmvView::handlePitchRangeCommand(KTString* name)
{
    const bool expand = QVIsNamed(name, "QVExpandNotesPitchRangeAction");
    const bool compress = QVIsNamed(name, "QVCompressNotesPitchRangeAction");
    const bool zero = QVIsNamed(name, "QVZeroNotesPitchRangeAction");
    const bool invert = QVIsNamed(name, "QVInvertNotesPitchRangeAction");
    if (!expand && !compress && !zero && !invert)
        return false;
    QVMelody* melody = getCurrentMelody();
    KTList* notes = melody ? getSelectedNotes() : nullptr;
    if (!notes || notes->getCount() == 0)
        return true;
    // Compressing is the same operation as expanding with the sign turned: 100 cents, a semitone,
    // against -100. The snap mode is passed only while snapping is active, otherwise 0.
    if (expand || compress)
        melody->stretchNotesPitchRangeByCent(notes, expand ? 100 : -100, _beatSnapActive ? _noteSnapMode : 0, nullptr);
    else if (zero)
        melody->zeroNotesPitchRange(notes, melody->notesHaveTonalMeaning() ? 1 : 0, nullptr);
    else
        melody->invertNotesPitchRange(notes, 0, nullptr);
    nameUndoStep("Changing Pitch Positions");
    updateInspectors(false);
    if (_scoreNoteView)
        _scoreNoteView->setNeedsDisplay();
    return true;
}

//==============================================================================
// Enabling

bool QVHrmvView::validateActionName(KTString* name)
{
    if (!name)
        return TZRepresentationView::validateActionName(name);
    if (alwaysEnabledNames()->containsObject(name))
        return true;
    // A plain paste needs only notes on the pasteboard, while the two commands after it also need
    // a selection to work on.
    if (QVIsNamed(name, "KTPaste"))
        return pasteboardOffersNotes();
    if (QVIsNamed(name, "QVPasteNotePitchesAction") || QVIsNamed(name, "QVPasteUsingReplacedPitchPositionsAction"))
        return pasteboardOffersNotes() && getSelectedNotes()->getCount() > 0;
    if (QVIsNamed(name, "QVSelectFollowingNotesAction") || QVIsNamed(name, "QVSelectSameBeatAction"))
        return getSelectedNotes()->getCount() > 0;
    if (QVIsNamed(name, "QVSelectBetweenLocatorsAction")) {
        QVArrangement* arrangement = getArrangement();
        // The limit is the same as in selectBetweenLocators(); the two have to change together, or
        // the command would be enabled and then do nothing. An end before the start gives a
        // negative length and disables it too.
        return arrangement && arrangement->getArrangementPlayRangeEndPos() - arrangement->getArrangementPlayRangeStartPos() > 0.001;
    }
    if (QVIsNamed(name, "KTDelete")) {
        QVMelody* melody = getCurrentMelody();
        if (!melody)
            return false;
        const int selected = getSelectedNotes()->getCount();
        // Without detected notes a part of the melody can't be deleted: the command is enabled
        // only if the number of selected notes equals the number of all notes. With 8 notes, 7
        // selected is refused and 8 accepted.
        return melody->hasDetectedNotes() ? selected > 0 : selected == melody->melodyNotes()->getCount();
    }
    if (QVIsNamed(name, "KTCut") || QVIsNamed(name, "KTCopy") || QVIsNamed(name, "QVCopyAndPasteSelectionToParallelTrackAction")
        || QVIsNamed(name, "QVCutAndPasteSelectionToParallelTrackAction")) {
        QVMelody* melody = getCurrentMelody();
        return melody && melody->hasDetectedNotes() && getSelectedNotes()->getCount() > 0;
    }
    // Answered here so that the base class is not asked: these two are disabled whatever the
    // selection.
    if (QVIsNamed(name, "QVSelectSameNotesAction") || QVIsNamed(name, "QVSelectEqualNotesAction"))
        return false;
    if (QVIsNamed(name, "QVCreateMarkerAction")) {
        QVArrangement* arrangement = getArrangement();
        QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
        return timeTrack
            && timeTrack->canAddMarkerWithStartAndEndTime(
                arrangement->getArrangementPlayRangeStartPos(), arrangement->getArrangementPlayRangeEndPos());
    }
    if (QVIsNamed(name, "QVZoomToMarkerAction") || QVIsNamed(name, "QVScrollToMarkerAction"))
        return KTAudioTimeManager::getTimeManager()->applicationCanSetPlayRange();
    if (QVIsNamed(name, "QVDeleteMarkerAction"))
        return true;
    const bool toggle = QVIsNamed(name, "QVToggleNoteGroupAction");
    const bool make = QVIsNamed(name, "QVMakeNoteGroupAction");
    const bool ungroup = QVIsNamed(name, "QVUngroupNotesAction");
    const bool selectGroup = QVIsNamed(name, "QVSelectNoteGroupAction") || QVIsNamed(name, "QVSelectGroupMainNoteAction");
    const bool setMain = QVIsNamed(name, "QVSetNoteToGroupMainNoteAction");
    if (toggle || make || ungroup || selectGroup || setMain) {
        // Trailing silence is left out before counting, so one note with its silence counts as 1
        // and can't be grouped, and a selection of silence alone disables all the group commands.
        KTList* notes = selectionWithoutTrailingSilence(false);
        const int count = notes->getCount();
        if (count == 0)
            return false;
        QVMelody* melody = getCurrentMelody();
        if (make)
            return count > 1 && areNotesSubsequent(notes);
        // Toggling is possible if either direction is: the notes follow one another, or at least
        // one of them is already grouped.
        if (toggle)
            return count > 1 && (areNotesSubsequent(notes) || (melody && melody->isAnyNoteGrouped(notes)));
        if (ungroup)
            return count > 1 && melody && melody->isAnyNoteGrouped(notes);
        if (selectGroup)
            return noteAt(notes, 0)->isNoteGroupMember();
        // Only setting the main note is left at this point, and it needs exactly one note.
        return count == 1 && noteAt(notes, 0)->isNoteGroupMember();
    }
    return TZRepresentationView::validateActionName(name);
}

//==============================================================================
// Selection commands

KTList* QVHrmvView::getSelectedNotes()
{
    // The result is a new list in melody order, whatever order the items were selected in, and
    // never null. Callers depend on all three: they take the first and last entries as the outer
    // notes, trim the list in place and count it unchecked.
    KTList* notes = KTList::createWithObjects(nullptr);
    QVMelody* melody = getCurrentMelody();
    if (!melody)
        return notes;
    KTList* items = _currentMelodyRep->getItemsForSelectedRepresentations();
    if (!items || items->getCount() == 0)
        return notes;
    // The set compares by identity and makes the pass over the melody a single one, instead of
    // searching the selected items anew for each note. Items that are not notes of this melody
    // drop out.
    std::unordered_set<const KTObject*> selected;
    for (int i = 0; i < items->getCount(); ++i)
        selected.insert(items->getObjectAtIndex(i));
    KTList* all = melody->melodyNotes();
    for (int i = 0; all && i < all->getCount(); ++i)
        if (selected.count(all->getObjectAtIndex(i)))
            notes->addObject(all->getObjectAtIndex(i));
    return notes;
}

bool QVHrmvView::areAllNotesOfCurrentMelodySelected()
{
    QVMelody* melody = getCurrentMelody();
    const int count = getSelectedNotes()->getCount();
    // Without the test for more than zero, an empty melody would count as fully selected, since 0
    // equals 0.
    return melody && count > 0 && count == melody->melodyNotes()->getCount();
}

void QVHrmvView::invertSelection()
{
    QVMelody* melody = getCurrentMelody();
    if (!melody)
        return;
    // The unselected notes are fetched before the selection is cleared, because afterwards the
    // answer would be different. The list is held meanwhile, and a null list leaves the selection
    // alone.
    if (KTList* unselected = melody->getUnselectedNotes()) {
        KTRef<KTList> keep = KTRef<KTList>::retain(unselected);
        _currentMelodyRep->deselectAllSubRepresentations();
        _currentMelodyRep->selectRepsOfTypesForItems(_hitSubrepTypes, unselected);
    }
    updateInspectors(false);
}

void QVHrmvView::selectBetweenLocators()
{
    QVMelody* melody = getCurrentMelody();
    QVArrangement* arrangement = getArrangement();
    if (!melody || !arrangement)
        return;
    const double start = arrangement->getArrangementPlayRangeStartPos();
    const double end = arrangement->getArrangementPlayRangeEndPos();
    if (end - start <= 0.001)
        return;
    selectItems(melody->getMelodyNotesMostlyInTimeRange(start, end, 0.5), true);
}

void QVHrmvView::selectSameBeat()
{
    QVMelody* melody = getCurrentMelody();
    if (!melody)
        return;
    KTList* notes = melody->getAllNotesWithSameBarPositionQuantaAsSelected();
    // A single match is no more than the selected note itself, so the selection is kept and only
    // the inspectors are refreshed.
    if (notes && notes->getCount() > 1)
        selectItems(notes, true);
    else
        updateInspectors(false);
}

void QVHrmvView::selectFollowingNotes()
{
    QVMelody* melody = getCurrentMelody();
    KTList* selection = melody ? getSelectedNotes() : nullptr;
    if (!selection || selection->getCount() == 0)
        return;
    KTList* all = melody->melodyNotes();
    // Everything from the first selected note to the end is taken, gaps included: with notes 0 to
    // 5 and 2 and 4 selected, the result is 2, 3, 4, 5.
    const int first = all->getIndexOfObjectIdenticalTo(selection->getObjectAtIndex(0));
    if (first < 0)
        return;
    KTList* following = KTList::createWithObjects(nullptr);
    for (int i = first; i < all->getCount(); ++i)
        following->addObject(all->getObjectAtIndex(i));
    selectItems(following, true);
}

// Returns the length of the range it starts to play, such as 1.5 for 2.0 to 3.5, and 0 if it plays
// nothing. The selection moves in either case, provided the melody has a note.
double QVHrmvView::selectNextNote(bool backward, bool play, bool extending)
{
    QVMelody* melody = getCurrentMelody();
    if (!melody || !melody->firstNote())
        return 0;
    // Taken and held before the selection is cleared, as extending adds these notes again further
    // down.
    KTRef<KTList> selection = KTRef<KTList>::retain(getSelectedNotes());
    const int count = selection->getCount();
    QVMelodyNote* chosen = nullptr;
    if (backward) {
        QVMelodyNote* start = nullptr;
        if (count > 0)
            start = noteAt(selection.get(), 0);
        else if (QVMelodyNote* closest = melody->noteWithEndClosestToExternalTime(currentPosition()))
            start = closest->nextNoteInMelody();
        if (!start)
            start = melody->firstNote();
        // Backward steps pass over silence and noise.
        chosen = start->previousNoteInMelody();
        while (chosen && chosen->isSilenceOrNoise())
            chosen = chosen->previousNoteInMelody();
        if (!chosen)
            chosen = melody->firstNote();
    } else {
        // Going forward needs no loop over silence after an earlier step: that step also selected
        // the silence behind its note, so the last selected entry is that silence and the next one
        // sounds. Past the last note it starts again at the first.
        QVMelodyNote* reference = count > 0 ? noteAt(selection.get(), count - 1)
                                            : melody->noteWithEndClosestToExternalTime(currentPosition());
        chosen = reference ? reference->nextNoteInMelody() : nullptr;
        if (!chosen)
            chosen = melody->firstNote();
    }
    if (count > 0)
        _currentMelodyRep->deselectAllSubRepresentations();

    KTList* items = shouldSelectNoteGroups() && chosen->isNoteGroupMember() ? melody->getNoteGroupContainingNote(chosen) : nullptr;
    if (!items || items->getCount() == 0)
        items = KTList::createWithObjects(chosen, nullptr);
    // The silence after a note belongs to it when stepping.
    for (QVMelodyNote* next = noteAt(items, items->getCount() - 1)->nextNoteInMelody(); next && next->isSilenceOrNoise();
         next = next->nextNoteInMelody())
        items->addObject(next);
    // Notes already in the new list are skipped, so overlapping selections don't put a note in
    // twice.
    if (extending)
        for (int i = 0; i < count; ++i)
            if (!items->containsObjectIdenticalTo(selection->getObjectAtIndex(i)))
                items->addObject(selection->getObjectAtIndex(i));
    selectItems(items, false);

    if (!play)
        return 0;
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    if (!application)
        return 0;
    if (application->isPlaying())
        application->stop();
    // The range is read after selectItems(), so it covers the new selection with its trailing
    // silence and, when extending, the earlier notes as well.
    double start = 0, end = 0;
    melody->getTimeRangeForSelectedNotes(&start, &end);
    application->validateWaveSegmentsAndMelodies();
    application->setTemporaryPlayRange(start, end);
    application->doPlay();
    return end - start;
}

void QVHrmvView::correctNotePitches(KTList* notes, float a, float b)
{
    if (QVMelody* melody = getCurrentMelody())
        melody->correctNotePitches(notes, a, b);
}

void QVHrmvView::quantizeNoteTimings(KTList* notes, float x, int a, int b)
{
    QVMelody* melody = getCurrentMelody();
    if (!melody)
        return;
    melody->quantizeNoteTimings(notes, x, a, b, true);
    if (_scoreNoteView)
        _scoreNoteView->setNeedsDisplay();
}

void QVHrmvView::updateScoreNoteRepresentations()
{
    if (_scoreNoteView)
        _scoreNoteView->setNeedsDisplay();
}

void QVHrmvView::_pastePitches()
{
    QVMelody* melody = getCurrentMelody();
    if (isInAnyMelodyDefinitionMode() || !melody)
        return;
    // The paste runs between editingStarted() and editingFinished(), and the second is called
    // whatever the result. The alerts wait until the edit is closed; a result other than 1 or 2
    // shows none.
    editingStarted(melody, true, true);
    const int result = melody->pasteNotePitchesFromPasteboard();
    editingFinished();
    if (result == 1)
        showAlert("Paste Pitches", "Nothing to paste!");
    else if (result == 2)
        showAlert("Paste Pitches", "Nothing to replace!");
    updateInspectors(false);
}
