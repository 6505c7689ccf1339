// The note editor's melodies, current melody, played tracks, pitch geometry
// and tone scale. Its tools are in QVEditorViewTools.cpp, its zoom, size and
// background in QVEditorViewZoom.cpp.
#include "Common/UserInterface/MelodyViews/QVEditorView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/Inspectors/QVInspector.h"
#include "Common/UserInterface/MelodyViews/QVScoreNoteView.h"
#include "Common/UserInterface/Representations/QVEditorMelodyRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "Common/UserInterface/Rulers/QVHrmvRulerView.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTToolBox.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRulerView.h"

#include <cmath>
#include <cstdlib>

// Shows a set of melodies as root representations, keeps one of them current, and ties them to the
// tracks heard, the pitch grid and the tone scale. The roots themselves are the record of what is
// shown; the list of melodies is read back from them whenever it is needed. Selecting another root
// passes its melody to the score strip and, in played-tracks mode 0, changes the audible tracks.
// Scale changes arrive from the arrangement, from a new base key or as notifications, and
// invalidate the cached background, the rulers and the note assignments. Code that converts notes
// to a new scale needs a copy of the old one, taken before the change.
KT_IMPLEMENT_CLASS(QVEditorView, QVHrmvView)

int snapType(int mode) { return mode > 2 ? mode - 2 : mode; }

QVEditorView::QVEditorView()
{
    _quantizeQuanta = 3072;
    // Mode 3 is folded to type 1 by snapType, as 4 is to 2; modes 0 to 2 stay as they are.
    _noteSnapMode = _previousNoteSnapMode = 3;
    _previousPixPerSecond = _pixPerSecond;
    _previousVerticalScale = 0.1f;
    _tileOffset.y = 5.0f;
}

void QVEditorView::initObject()
{
    QVHrmvView::initObject();
    // The pitch geometry uses this scale without a null test, so none of it may run before this
    // point. Twelve notes suit calcOctaveKeyBoundaries, which asks for notes 0 to 12.
    _toneScale = KTNewObject<TZToneScale>();
    _toneScale->initForNoteCount(12);
    _savedSelectedNotes = KTNewObject<KTList>();
    // The list does not keep its notes alive, so an entry may be used only as long as something
    // else holds the note.
    _savedSelectedNotes->disableRetainCounting();
    // Brings octave height, cent scale and tile offset into agreement before the first drawing.
    _calcScalesAndSizes();
}

void QVEditorView::releaseObjects()
{
    KTReleaseAndClear(_stretchNotes);
    KTReleaseAndClear(_stretchCenterNote);
    KTReleaseAndClear(_savedSelectedNotes);
    KTReleaseAndClear(_hiddenMelodies);
    // The pointer is null from here on, so the pitch geometry can no longer be used.
    KTReleaseAndClear(_toneScale);
    QVHrmvView::releaseObjects();
}

//==============================================================================
// Helpers

TZDisplayRep* QVEditorView::rootForMelody(QVMelody* melody)
{
    // Compares by identity. A null melody ends the loop at once and answers null, which lets
    // callers pass the result of a failed cast.
    KTList* roots = getObjectRepresentations();
    for (int i = 0; melody && roots && i < roots->getCount(); ++i) {
        auto* rep = static_cast<TZDisplayRep*>(roots->getObjectAtIndex(i));
        if (rep->getDisplayedItem() == melody)
            return rep;
    }
    return nullptr;
}

void QVEditorView::invalidateRoots(int aspects, int mode)
{
    KTList* roots = getObjectRepresentations();
    for (int i = 0; roots && i < roots->getCount(); ++i)
        static_cast<TZDisplayRep*>(roots->getObjectAtIndex(i))->invalidate(aspects, mode);
}

void QVEditorView::invalidateVerticalRulerTiles()
{
    KTRulerView* ruler = getVerticalRulerView();
    // The ruler may be of another class, which has no such tiles; it is then only redrawn. Without
    // a ruler nothing happens.
    if (auto* pitchRuler = KTCast<QVHrmvRulerView>(ruler))
        pitchRuler->invalidateBackgroundTiles();
    if (ruler)
        ruler->setNeedsDisplay();
}

void QVEditorView::invalidateHorizontalRulerTiles()
{
    if (KTRulerView* ruler = getHorizontalRulerView())
        ruler->setNeedsDisplay();
}

_KTRect QVEditorView::visibleRect() { return getVisibleRect(); }

// Answers null when there is no strip or when the view in its place is of another class, so
// callers test the result.
QVScoreNoteView* QVEditorView::getScoreNoteStrip() { return dynamic_cast<QVScoreNoteView*>(getScoreNoteView()); }

void QVEditorView::invalidateScoreNoteView()
{
    KTView* strip = getScoreNoteView();
    if (!strip)
        return;
    strip->setNeedsDisplay();
    // The strip's own vertical ruler is marked separately, after the strip itself.
    if (QVScoreNoteView* scoreStrip = getScoreNoteStrip())
        if (KTRulerView* ruler = scoreStrip->getVerticalRulerView())
            ruler->setNeedsDisplay();
}

//==============================================================================
// Melodies shown

void QVEditorView::addRootForMelody(QVMelody* melody)
{
    QVEditorMelodyRep* rep = KTNewObject<QVEditorMelodyRep>();
    // The melody is attached before the root is selected, because selecting asks for the current
    // melody. Adding several melodies therefore leaves the last one current.
    melody->addRepresentation(rep);
    addRepresentation(rep);
    setSelectedRepresentation(rep);
    rep->invalidate(TZInvalidAll, 3);
    // Gives up the reference from KTNewObject. It comes last because the representation is used up
    // to here.
    rep->release();
}

void QVEditorView::addMelodies(KTList* melodies)
{
    for (int i = 0; melodies && i < melodies->getCount(); ++i)
        addRootForMelody(static_cast<QVMelody*>(melodies->getObjectAtIndex(i)));
    invalidateRoots(TZInvalidAll, 3);
    // Needs the new roots in place, since the height is measured over all melodies shown.
    calcNoteHeight();
    const _KTRect visible = visibleRect();
    // The first add after the flag is set also chooses the zoom. This must precede
    // _adaptSizeToContent, while the scrolling needs the adapted size, so the flag is tested twice
    // and cleared only the second time.
    if (_fitsOnNextAdd) {
        takeToneScaleFromArrangement();
        if (melodies && melodies->getCount() > 0) {
            // Only the first melody is measured, and the zoom is raised here but not lowered to
            // fit. In a view 1000 wide, 10 seconds at 50 pixels per second take 500, less than
            // 800, so the scale becomes 80. One second would give 800, which the next step cuts to
            // 512.
            const double d = static_cast<QVMelody*>(melodies->getObjectAtIndex(0))->getMelodySoundDuration();
            if (d > 0.001 && d * _pixPerSecond < 0.8 * visible.width)
                _pixPerSecond = float(0.8 * visible.width / d);
            _pixPerSecond = std::min(_pixPerSecond, 512.0f);
        }
        _adaptScalesToSize();
    }
    _adaptSizeToContent();
    if (_fitsOnNextAdd) {
        // Read again, because adapting the size may have changed the visible part since it was
        // first taken.
        const _KTRect v = visibleRect();
        const _KTRect r = getRepresentationsRect();
        // With nothing wide enough to aim at, the view goes to the content's left anchor and keeps
        // its height. Otherwise the content starts 50 from the left edge and is centred
        // vertically: content at y 400 with height 200 in a view 300 high gives 400 + 100 - 150 =
        // 350.
        if (r.width < 1)
            scrollRectToVisible(KTMakeRect(getContentAnchor().x, v.y, v.width, v.height));
        else
            scrollRectToVisible(KTMakeRect(r.x - 50, r.y + 0.5f * r.height - 0.5f * v.height, v.width, v.height));
        _fitsOnNextAdd = false;
    }
    activatePlayedMelodies();
    setInspectorForCurrentTool();
    _needsFullDisplay = true;
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    // While score notes are shown, each add moves the view by another 32 toward smaller y, which
    // is toward higher pitches: 350 becomes 318.
    if (preferences && preferences->getBoolValueForKey(KTSTR("QVHrmvViewShowsScoreNotes"))) {
        const _KTRect v = visibleRect();
        scrollRectToVisible(KTMakeRect(v.x, v.y - 32, v.width, v.height));
    }
}

// For a caller that wants zoom, size and scroll position left alone; note height and existing
// roots are not recalculated either.
void QVEditorView::addMelodyWithoutSizeChanges(QVMelody* melody)
{
    if (!melody)
        return;
    addRootForMelody(melody);
    activatePlayedMelodies();
    setInspectorForCurrentTool();
}

void QVEditorView::removeMelodies(KTList* melodies)
{
    // The selection is dropped first, so that no root is disposed of while it is the selected one.
    // Melodies that are not shown are skipped.
    setSelectedRepresentation(nullptr);
    for (int i = 0; melodies && i < melodies->getCount(); ++i)
        if (TZDisplayRep* rep = rootForMelody(static_cast<QVMelody*>(melodies->getObjectAtIndex(i))))
            rep->disposeRepresentation();
    KTList* roots = getObjectRepresentations();
    // The first remaining root becomes current, or none when the view is empty.
    setSelectedRepresentation(roots && roots->getCount() ? static_cast<TZDisplayRep*>(roots->getObjectAtIndex(0)) : nullptr);
    activatePlayedMelodies();
    _needsFullDisplay = true;
}

void QVEditorView::removeSelectedMelody()
{
    if (QVMelody* melody = getCurrentMelody())
        removeMelodies(KTList::createWithObjects(melody, nullptr));
}

KTList* QVEditorView::getMelodies()
{
    // The argument list ends at the first null, so a lone null makes an empty list.
    KTList* melodies = KTList::createWithObjects(nullptr);
    KTList* roots = getObjectRepresentations();
    for (int i = 0; roots && i < roots->getCount(); ++i)
        if (KTObject* melody = static_cast<TZDisplayRep*>(roots->getObjectAtIndex(i))->getDisplayedItem())
            melodies->addObject(melody);
    return melodies;
}

bool QVEditorView::containsMelody(QVMelody* melody) { return rootForMelody(melody) != nullptr; }

void QVEditorView::setArrangement(QVArrangement* arrangement)
{
    KTList* shown = getMelodies();
    // Showing the same melodies again would lose the selection, so it is skipped. If an empty
    // melody was left out of the view, the lists differ and the roots are built anew.
    if (shown->getCount() > 0 && arrangement && shown->isEqualTo(arrangement->getMelodies()))
        return;
    setSelectedRepresentation(nullptr);
    if (shown->getCount() > 0)
        removeMelodies(shown);
    if (arrangement) {
        // Empty melodies are left out unless there is nothing else; then the first melody stands
        // in, so that the editor has something to edit. A null arrangement merely clears the view.
        KTList* melodies = arrangement->getNonEmptyMelodies();
        if (!melodies || melodies->getCount() == 0) {
            KTList* all = arrangement->getMelodies();
            melodies = all && all->getCount() ? KTList::createWithObjects(all->getObjectAtIndex(0), nullptr) : nullptr;
        }
        // An arrangement must contain at least one melody; one without any ends in this assertion.
        if (!melodies)
            _KTRaiseAssertion(__LINE__, "UserInterface/QVEditorView", "melodies");
        if (!melodies->getCount())
            _KTRaiseAssertion(__LINE__, "UserInterface/QVEditorView", "melodies->getCount()");
        addMelodies(melodies);
    }
    setNeedsDisplay();
}

void QVEditorView::selectMelodyWithTrackIndex(int index)
{
    QVArrangement* arrangement = getArrangement();
    QVTrack* track = arrangement ? arrangement->getTrackAtIndex(index) : nullptr;
    if (!track)
        return;
    QVMelody* melody = track->getMelody();
    // Collected first and removed together, so the list being walked is not changed. The wanted
    // melody stays even if it is empty, and other melodies with notes remain shown.
    KTList* emptyOthers = KTList::createWithObjects(nullptr);
    KTList* shown = getMelodies();
    for (int i = 0; i < shown->getCount(); ++i) {
        auto* other = static_cast<QVMelody*>(shown->getObjectAtIndex(i));
        if (other != melody && other->isEmpty())
            emptyOthers->addObject(other);
    }
    if (emptyOthers->getCount())
        removeMelodies(emptyOthers);
    // A melody already shown is just selected. One not yet shown is added if its notes are
    // detected or it is empty; a melody that has content but no detected notes is not added.
    if (TZDisplayRep* rep = rootForMelody(melody))
        setSelectedRepresentation(rep);
    else if (melody && (melody->hasDetectedNotes() || melody->isEmpty()))
        addMelodies(KTList::createWithObjects(melody, nullptr));
    updateInspectors(true);
}

KTList* QVEditorView::getMelodiesInTrackOrder()
{
    KTList* shown = getMelodies();
    QVArrangement* arrangement = getArrangement();
    KTList* melodies = arrangement ? arrangement->getMelodies() : nullptr;
    if (!melodies)
        return shown;
    // The first pass takes the shown melodies in the arrangement's order. The second appends those
    // the arrangement does not list, so that none is lost.
    KTList* ordered = KTList::createWithObjects(nullptr);
    for (int i = 0; i < melodies->getCount(); ++i)
        if (shown->containsObjectIdenticalTo(melodies->getObjectAtIndex(i)))
            ordered->addObject(melodies->getObjectAtIndex(i));
    for (int i = 0; i < shown->getCount(); ++i)
        if (!ordered->containsObjectIdenticalTo(shown->getObjectAtIndex(i)))
            ordered->addObject(shown->getObjectAtIndex(i));
    return ordered;
}

void QVEditorView::selectNeighbourTrack(int step)
{
    QVMelody* current = getCurrentMelody();
    // Selecting a root moves it to the top of the drawing order, so the
    // roots' order cannot serve as the tracks' order.
    KTList* shown = getMelodiesInTrackOrder();
    const int index = current ? shown->getIndexOfObjectIdenticalTo(current) : -1;
    // Without a current melody there is no neighbour to step to.
    if (index < 0)
        return;
    const int count = shown->getCount();
    // Adding count before the second remainder handles the step below zero. With 3 melodies at
    // index 0 and step -1, -1 % 3 is -1, and (-1 + 3) % 3 selects index 2.
    auto* melody = static_cast<QVMelody*>(shown->getObjectAtIndex(((index + step) % count + count) % count));
    setSelectedRepresentation(rootForMelody(melody));
}

void QVEditorView::selectNextTrack() { selectNeighbourTrack(1); }
void QVEditorView::selectPreviousTrack() { selectNeighbourTrack(-1); }

bool QVEditorView::setSelectedRepresentation(TZDisplayRep* representation)
{
    const bool changed = QVHrmvView::setSelectedRepresentation(representation);
    // Selecting the same root again must not reload the strip or change the audible tracks.
    if (!changed)
        return false;
    // The strip edits what it shows: it must show the melody the tools edit.
    QVMelody* current = getCurrentMelody();
    // Clearing the selection leaves the strip's melody in place, which is why windowWillClose
    // clears the strip itself.
    if (QVScoreNoteView* strip = getScoreNoteStrip(); strip && current)
        strip->setMelody(current);
    // Only mode 0 depends on which melody is current.
    if (_playedTracksMode == 0)
        activatePlayedMelodies();
    return true;
}

//==============================================================================
// Played tracks

void QVEditorView::setPlayedTracksMode(int mode)
{
    _playedTracksMode = mode;
    activatePlayedMelodies();
}

// Mode 0 makes the current melody's track audible, mode 1 the tracks of the melodies shown, and
// mode 2 passes a null list to the arrangement. Any other mode leaves the audible tracks
// unchanged.
void QVEditorView::activatePlayedMelodies()
{
    QVArrangement* arrangement = getArrangement();
    if (!arrangement)
        return;
    KTList* tracks = nullptr;
    if (_playedTracksMode == 1) {
        tracks = KTList::createWithObjects(nullptr);
        KTList* shown = getMelodies();
        for (int i = 0; i < shown->getCount(); ++i)
            if (KTModelObject* track = static_cast<QVMelody*>(shown->getObjectAtIndex(i))->getTrack())
                tracks->addObject(track);
    } else if (_playedTracksMode == 0) {
        QVMelody* current = getCurrentMelody();
        KTModelObject* track = current ? current->getTrack() : nullptr;
        // With nothing selected, as in the middle of a removal, the audible tracks stay as they
        // were.
        if (!current)
            return;
        // A current melody without a track gives an empty list, which is not the null list of mode
        // 2.
        tracks = KTList::createWithObjects(track, nullptr);
    } else if (_playedTracksMode != 2) {
        return;
    }
    arrangement->setTracksAudible(tracks);
}

QVTrack* QVEditorView::getCurrentQuantizeMasterTrack()
{
    QVArrangement* arrangement = getArrangement();
    return arrangement ? arrangement->getQuantizeMasterTrack() : nullptr;
}

QVMelody* QVEditorView::getCurrentQuantizeMasterMelody()
{
    QVTrack* track = getCurrentQuantizeMasterTrack();
    return track ? track->getMelody() : nullptr;
}

//==============================================================================
// Pitch geometry

float QVEditorView::getCentForViewY(float y) { return (getContentAnchor().y - y) / _pixPerCent - _toneScale->centForNote(0); }

// The octave is rounded to whole pixels first and the cent scale is derived back from it, so that
// both agree. A scale of 0.1 gives an octave of 120; 0.02 would give 24, is raised to 36, and the
// scale becomes 0.03. Any change of the cent scale or row offset has to pass through here or
// repeat the tile offset's formula.
void QVEditorView::_calcScalesAndSizes()
{
    _octaveHeight = std::max(36, int(_pixPerCent * 1200 + 0.5f));
    _pixPerCent = float(_octaveHeight * 0.000833333);
    _tileOffset.y = float(int(_pixPerCent * _rowOffsetCents + 0.5f));
}

void QVEditorView::calcNoteHeight()
{
    KTList* roots = getObjectRepresentations();
    if (!roots || !roots->getCount())
        return;
    float sum = 0, largest = 0.00001f;
    int count = 0;
    for (int i = 0; i < roots->getCount(); ++i) {
        auto* rep = dynamic_cast<QVEditorMelodyRep*>(static_cast<TZDisplayRep*>(roots->getObjectAtIndex(i)));
        QVMelody* melody = rep ? rep->getMelody() : nullptr;
        // Empty melodies and roots of another kind are left out, so they do not pull down the
        // average.
        if (!melody || melody->isEmpty())
            continue;
        float mean = 0, max = 0;
        rep->getNoteAmplitudes(&mean, &max);
        sum += mean;
        ++count;
        largest = std::max(largest, max);
    }
    // With nothing to measure, the present height is kept.
    if (!count)
        return;
    const float m = sum / count;
    // The average of the melodies' mean amplitudes is brought to a height of 100, and the largest
    // amplitude is limited to 240. Means of 0.2 and 0.3 give 100 / 0.25 = 400; a largest amplitude
    // of 0.8 would reach 320, so the factor drops to 300. Near silence a fixed 200 avoids dividing
    // by almost nothing.
    float s = m >= 0.0001f ? 100 / m : 200;
    if (largest * s > 240)
        s = 240 / largest;
    // Changes of up to a tenth are ignored, which spares a full redraw. With 300 computed, a
    // present 290 stays, while 250 is replaced.
    if (std::fabs(_noteHeight / s - 1) > 0.1f) {
        _noteHeight = s;
        invalidateRoots(TZInvalidAll, 2);
        _needsFullDisplay = true;
    }
}

// Expects a step within one octave counted from C; 13 answers false although 1 answers true.
bool QVEditorView::isKeyDisplayedAsBlackKey(int step)
{
    switch (step) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return true;
    default:
        return false;
    }
}

//==============================================================================
// Tone scale

TZToneScale* QVEditorView::getToneScale() { return _toneScale; }

TZToneScale* QVEditorView::copyOfToneScale()
{
    // The copy is autoreleased, so a caller that wants to keep it must retain it. It serves as the
    // old scale when notes are moved to a changed one.
    TZToneScale* copy = static_cast<TZToneScale*>(KTNewObject<TZToneScale>()->autorelease());
    copy->initForNoteCount(_toneScale->notesPerOctave());
    copy->setScaleTo(_toneScale);
    return copy;
}

// The current melody's own scale goes before the one the base view would answer.
TZToneScale* QVEditorView::getCurrentToneScale()
{
    if (QVMelody* melody = getCurrentMelody())
        return melody->getToneScale();
    return QVHrmvView::getCurrentToneScale();
}

bool QVEditorView::takeToneScaleFromArrangement()
{
    // Taken before the scale is overwritten, because moving the notes below needs to know where
    // they came from.
    TZToneScale* previous = copyOfToneScale();
    QVArrangement* arrangement = getArrangement();
    if (arrangement && arrangement->getToneScale()) {
        _toneScale->setScaleTo(arrangement->getToneScale());
        // Grid rows begin half a semitone from their note, less the tuning offset. An offset of 10
        // cents gives 40, which at 0.1 pixels per cent is a tile offset of 4.
        _rowOffsetCents = 50 - _toneScale->tuningOffset();
        _tileOffset.y = float(int(_rowOffsetCents * _pixPerCent + 0.5f));
    }
    invalidateVerticalRulerTiles();
    invalidateScoreNoteView();
    // Either the base view converts the notes from the old scale, or just the selected notes
    // follow, and those only while snapping to the scale is the default.
    if (arrangement && arrangement->toneScaleChangesWillChangeAllNotes())
        QVHrmvView::takeToneScaleFromArrangement(previous);
    else if (getCurrentMelody() && isScaleSnapDefaultActive())
        setSelectedNotesToNewScale(previous);
    _displayIsCurrent = false;
    _backImageIsValid = false;
    setNeedsDisplay();
    // With snapping off the assignments are left alone.
    if (_currentMelodyRep && _noteSnapMode != 0)
        _currentMelodyRep->invalidateSubrepsOfType(TZInvalidPosition, TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteAssignmentRepType));
    return true;
}

void QVEditorView::takeBaseKey(int keyBaseNote, bool toggleMinorMajor)
{
    TZToneScale* previous = copyOfToneScale();
    // The toggle comes before the base note is set, so the requested base note stands whatever the
    // toggle does to the key.
    if (toggleMinorMajor)
        _toneScale->toggleMinorMajor();
    _toneScale->setKeyBaseNote(keyBaseNote);
    QVArrangement* arrangement = getArrangement();
    // Copies the contents, so the arrangement keeps its own scale object.
    if (arrangement && shouldApplyToneScaleChangeToArrangement() && arrangement->getToneScale())
        arrangement->getToneScale()->setScaleTo(_toneScale);
    // True for a view that edits the arrangement's very scale object, as the definition editor
    // does.
    if (arrangement && arrangement->getToneScale() == _toneScale) {
        _toneScale->setDefinitionState(2);
        _updateToneScaleDisplay();
    }
    // While a melody definition is being edited, a new key does not move the selected notes.
    if (!isInAdvancedMelodyDefinitionMode())
        setSelectedNotesToNewScale(previous);
}

void QVEditorView::setSelectedNotesToNewScale(TZToneScale* previousScale)
{
    QVMelody* melody = getCurrentMelody();
    // Leaving before editingStarted when snapping is off or nothing is selected avoids an edit,
    // and a named undo step, in which nothing happened.
    if (!melody || _noteSnapMode == 0)
        return;
    KTList* selected = getSelectedNotes();
    if (!selected || !selected->getCount())
        return;
    editingStarted(melody, true, false);
    // The view's scale is already the new one here, so the old one has to come from the caller.
    melody->setNotesToToneScale(selected, _noteSnapMode, false, 0,
        QVPreferences::si()->shouldConsiderOriginalScaleNotesOnScaleSnap(), _toneScale, previousScale, 1, 0);
    editingFinished();
    setActionNameAndFreezeInvocations(KTLocale::getUserLocalizedCString("Changing Note Pitch", "EditorWindow"), true);
    updateInspectors(false);
}

void QVEditorView::toneScaleTuningDidChange()
{
    _displayIsCurrent = false;
    _backImageIsValid = false;
    invalidateVerticalRulerTiles();
    setNeedsDisplay();
    updateInspectors(true);
    // In tools 18 and 19 the assignments are refreshed even with snapping off.
    if (_currentMelodyRep && (_noteSnapMode != 0 || _toolMode == 18 || _toolMode == 19))
        _currentMelodyRep->invalidateSubrepsOfType(TZInvalidPosition, TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteAssignmentRepType));
}

void QVEditorView::toneScaleKeyStepsDidChange()
{
    // A change of the key's steps discards the cached background only in this tool, whereas a
    // change of tuning discards it in all of them.
    if (_toolMode == 18) {
        _displayIsCurrent = false;
        _backImageIsValid = false;
    }
    invalidateVerticalRulerTiles();
    setNeedsDisplay();
    updateInspectors(true);
    if (_currentMelodyRep && _noteSnapMode != 0)
        _currentMelodyRep->invalidateSubrepsOfType(TZInvalidPosition, TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteAssignmentRepType));
    // Unlike a change of tuning, a change of the key's steps also refreshes the score
    // representations and the strip.
    if (QVMelody* melody = getCurrentMelody())
        melody->invalidateScoreRepresentations();
    invalidateScoreNoteView();
}

// The argument is not used. The time map does not affect the pitch ruler, so only the horizontal
// ruler, the strip and the background are renewed.
void QVEditorView::takeTimeScaleFromArrangement(bool)
{
    invalidateHorizontalRulerTiles();
    invalidateScoreNoteView();
    setNeedsDisplay();
    _displayIsCurrent = false;
    _backImageIsValid = false;
}

//==============================================================================
// Notifications and the window

void QVEditorView::handleNotification(KTNotification* notification)
{
    KTString* name = notification ? notification->getName() : nullptr;
    KTObject* sender = notification ? notification->getSender() : nullptr;
    // Only this view's own scale counts; the same notification from another scale is passed on to
    // the base view.
    if (name && sender == _toneScale && name->isEqualToCString("ToneScaleTuningDidChangeNotification")) {
        toneScaleTuningDidChange();
        return;
    }
    if (name && sender == _toneScale && name->isEqualToCString("ToneScaleKeyStepsDidChangeNotification")) {
        toneScaleKeyStepsDidChange();
        return;
    }
    if (name && name->isEqualToCString("QVNotesWereAddedToMelodyNotification")) {
        auto* melody = dynamic_cast<QVMelody*>(sender);
        TZDisplayRep* root = rootForMelody(melody);
        KTDictionary* info = notification->getUserInfo();
        auto* notes = info ? dynamic_cast<KTList*>(info->getObjectForKey(KTSTR("notes"))) : nullptr;
        // A melody not shown here, or a notification without notes, ends the handling without
        // reaching the base view.
        if (!root || !notes || !notes->getCount())
            return;
        _adaptSizeToContent();
        _KTRect added = KTZeroRect;
        KTNumber* noteType = TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteRepType);
        for (int i = 0; i < notes->getCount(); ++i)
            if (TZDisplayRep* rep = root->getSubRepresentationForItem(static_cast<TZDisplayedItem*>(notes->getObjectAtIndex(i)), noteType))
                added = KTUnionRect(added, rep->getAppearanceRect());
        const _KTRect v = visibleRect();
        // The view moves only when no part of the added notes' area is visible, and then only
        // vertically, to centre it. Notes at y 1000 with height 40 in a view 300 high give 1000 +
        // 20 - 150 = 870.
        if (added.width > 0 && added.height > 0 && !KTIntersectsRect(added, v))
            scrollRectToVisible(KTMakeRect(v.x, added.y + 0.5f * added.height - 0.5f * v.height, v.width, v.height));
        return;
    }
    QVHrmvView::handleNotification(notification);
}

void QVEditorView::windowWillClose()
{
    setSelectedRepresentation(nullptr);
    // Clearing the selection did not reach the strip, so it is emptied here, before the melodies'
    // roots go.
    if (QVScoreNoteView* strip = getScoreNoteStrip())
        strip->setMelody(nullptr);
    KTList* roots = getObjectRepresentations();
    // The list shrinks as each root is disposed of, so the last one is taken until none is left; a
    // counting loop would skip entries.
    while (roots && roots->getCount())
        static_cast<TZDisplayRep*>(roots->getLastObject())->disposeRepresentation();
    if (_currentInspector) {
        // The inspector leaves the view and is told that its responders are going before its
        // reference is released.
        _currentInspector->removeFromView();
        _currentInspector->responderHierarchyWillBeReleased();
        KTReleaseAndClear(_currentInspector);
    }
    if (_toolBox) {
        // Cut before the release, so that a tool box still held elsewhere does not keep sending to
        // this view.
        _toolBox->setResponder(nullptr);
        KTReleaseAndClear(_toolBox);
    }
    QVHrmvView::windowWillClose();
}

//==============================================================================
// Transport and the hooks of later editing

KTObject* QVEditorView::_getTimeManager() { return KTAudioTimeManager::getTimeManager(); }
// A pitch drag lets the user hear the note under the pointer: the transport
// follows the dragged time while the mouse is down.
void QVEditorView::startScrubbing(double time)
{
    auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication());
    if (!application)
        return;
    auto* timeManager = KTCast<KTAudioTimeManager>(_getTimeManager());
    // Playback is started only if the user wants to hear pitch changes and the transport is idle.
    // Playback already running is left alone, and as _scrubbing stays false the drag does not move
    // its time.
    if (_playsNotesOnPitchChange && !_scrubbing && !(timeManager && timeManager->isPlaying())) {
        application->play(QVHarmovaApplication::KTAudioTimeSynchronisationMode(1));
        _scrubbing = true;
    }
    if (_scrubbing)
        application->setScrubTime(time);
}

void QVEditorView::stopScrubbing()
{
    // Only playback begun by startScrubbing is stopped, so ending a drag does not interrupt what
    // the user started.
    if (!_scrubbing)
        return;
    auto* timeManager = KTCast<KTAudioTimeManager>(_getTimeManager());
    auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication());
    if (application && timeManager && timeManager->isPlaying())
        application->stop();
    // Reset even when the transport had already stopped by itself, so the next drag can start it
    // again.
    _scrubbing = false;
}
// Nothing to do in the note editor; the definition editor overrides this.
void QVEditorView::processNotesAfterSeparationChange(KTList*) {}

// Key bands of one octave at the current scales, for the pitch ruler.
float QVEditorView::calcOctaveKeyBoundaries(float b[13])
{
    // Boundaries are measured downward from the top of the octave. With even steps of 100 cents at
    // 0.1 pixels per cent and an octave of 120, b[0] is 120, b[1] is 110 and b[12] is 0, and the
    // tallest key is 10.
    const float base = _toneScale->centForNote(0);
    for (int k = 0; k <= 12; ++k)
        b[k] = float(_octaveHeight - int((_toneScale->centForNote(k) - base) * _pixPerCent + 0.5f));
    // Moves the upper end exactly to 0 when rounding or tuning left it elsewhere; the lowest key
    // absorbs the difference, because b[0] is set to the full height afterwards. b[12] is reduced
    // last, so the earlier entries still subtract its original value.
    for (int k = 1; k <= 12; ++k)
        b[k] -= b[12];
    b[0] = float(_octaveHeight);
    float tallest = 0;
    for (int k = 1; k <= 12; ++k)
        tallest = std::max(tallest, b[k - 1] - b[k]);
    return tallest;
}
