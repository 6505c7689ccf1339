// Helpers for the melody tests: a root that owns the undo manager (where the
// arrangement stands), a melody whose time map and scale the test chooses and
// which records its table invalidations, stand-in representations that hold
// a selection, and a snapshot of every value an edit may change.
#pragma once

#include "../ModelTestSupport.h"

#include "Common/Model/Curves/QVBezierTimeHandle.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"

#include <string>
#include <utility>
#include <vector>

namespace melodytest {

// Stands above the melody in place of its track and answers for the undo manager, which it owns.
// The undo stack therefore has to be cleared while the root is still alive.
class MelodyRoot : public KTModelObject {
public:
    void initObject() override
    {
        KTModelObject::initObject();
        manager = KTNewObject<KTUndoManager>();
    }
    void releaseObjects() override
    {
        KTReleaseAndClear(manager);
        KTModelObject::releaseObjects();
    }
    KTUndoManager* getUndoManager() override { return manager; }
    // The name is copied into a string, so the record does not depend on how long the kind object
    // lives. Names pile up in arrival order with repeats, and addNotes leaves them in place, so a
    // test that wants only its own changes has to clear kinds first.
    void modelObjectDidChange(KTModelObject*, KTModelObjectChangeKind* kind) override { kinds.emplace_back(kind->getName()->getCString()); }
    bool saw(const char* kind) const
    {
        for (auto& k : kinds)
            if (k == kind)
                return true;
        return false;
    }
    KTUndoManager* manager = nullptr;
    std::vector<std::string> kinds;
};

// The owners' answers that a melody asks for, chosen by the test.
class TestMelody : public QVMelody {
public:
    // timeTrack and scale are released with the melody, so whoever sets them hands over a
    // reference, and a shared scale must be retained first. arrangement is only borrowed.
    void releaseObjects() override
    {
        KTReleaseAndClear(timeTrack);
        KTReleaseAndClear(scale);
        QVMelody::releaseObjects();
    }
    QVTimeTrack* getTimeTrack() override { return timeTrack; }
    TZToneScale* getToneScale() override { return scale; }
    KTModelObject* getArrangement() override { return arrangement; }
    int getTrackIndex() override { return trackIndex; }
    void invalidateAndUpdateParameterTables(KTList* notes, int kind, int flags) override
    {
        // Recorded before the base class runs, so calls it may make in turn to this method come
        // after their cause. A null list is stored with count 0 and looks the same as an empty
        // one.
        invalidations.push_back({kind, notes ? notes->getCount() : 0});
        QVMelody::invalidateAndUpdateParameterTables(notes, kind, flags);
    }
    std::vector<int> kinds() const
    {
        std::vector<int> k;
        for (auto& i : invalidations)
            k.push_back(i.first);
        return k;
    }
    QVTimeTrack* timeTrack = nullptr;
    TZToneScale* scale = nullptr;
    KTModelObject* arrangement = nullptr;
    int trackIndex = -1;
    std::vector<std::pair<int, int>> invalidations;
};

// A representation with sub-representations per note; selecting a note
// selects its sub-representation, in the order the test selects.
class TestRep : public TZDisplayRepBase {
public:
    void releaseObjects() override
    {
        KTReleaseAndClear(subs);
        KTReleaseAndClear(selected);
        KTObject::releaseObjects();
    }
    TZDisplayedItem* getDisplayedItem() override { return item; }
    void _setDisplayedItem(TZDisplayedItem* i) override { item = i; }
    void invalidate(int aspects, int mode) override { log.push_back("invalidate " + std::to_string(aspects) + " " + std::to_string(mode)); }
    bool hasSubRepresentations() override { return subs && subs->getCount() > 0; }
    void updateSubRepresentations() override { log.push_back("update"); }
    void updateSubRepresentationsOfType(KTNumber*) override { log.push_back("update type"); }
    void disposeRepresentation() override
    {
        log.push_back("dispose");
        if (item)
            item->_removeRepresentation(this);
    }
    KTList* getSelectedSubRepresentations() override { return selected; }
    KTObject* getRepresentationViewObject() override { return view; }
    void disableViewDisplay(bool conditionally) override { log.push_back(conditionally ? "disable conditionally" : "disable"); }
    void reenableViewDisplay() override { log.push_back("reenable"); }
    void invalidatePitchCurve() override { log.push_back("pitch curve"); }
    void invalidateEnvelope() override { log.push_back("envelope"); }

    void select(QVMelodyNote* note)
    {
        // Both lists are made on first use, so before the first selection
        // getSelectedSubRepresentations answers null, while after a selection was cleared it
        // answers an empty list.
        if (!subs)
            subs = KTNewObject<KTList>();
        if (!selected)
            selected = KTNewObject<KTList>();
        TestRep* sub = KTNewObject<TestRep>();
        sub->item = note;
        subs->addObject(sub);
        selected->addObject(sub);
        // The two lists now hold the new sub-representation, so the reference from its creation is
        // given up. Selecting the same note twice adds two of them.
        sub->release();
    }
    void clearSelection()
    {
        // subs keeps its entries, so hasSubRepresentations stays true after the selection is
        // cleared.
        if (selected)
            selected->removeAllObjects();
    }

    TZDisplayedItem* item = nullptr;
    KTObject* view = nullptr;
    KTList* subs = nullptr;
    KTList* selected = nullptr;
    std::vector<std::string> log;
};

inline KTRef<QVMelodyNote> makeNote(double start, double end, float pitch)
{
    KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
    // start is passed twice, so the note's anchor lies on its beginning: makeNote(1.0, 1.5, 6000)
    // is anchored at 1.0 and lasts half a second. Pitches count 100 to a scale note, which makes
    // 6000 note 60.
    note->initWithValues(start, start, end, pitch);
    return note;
}

// A melody of consecutive notes, each `length` seconds, under a root with an
// undo manager; the time map is 4/4 at 120 (a quarter is half a second).
class MelodyFixture : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        root = static_cast<MelodyRoot*>((new MelodyRoot)->_initNewObject());
        melody = static_cast<TestMelody*>((new TestMelody)->_initNewObject());
        melody->initEmptyWithName(KTSTR("Vocal"));
        melody->_setTrack(root);
        melody->timeTrack = KTNewObject<QVTimeTrack>();
        rep = static_cast<TestRep*>((new TestRep)->_initNewObject());
    }
    void TearDown() override
    {
        // The order matters: the representation is detached while rep and the melody both exist,
        // the melody lets go of its track before root is released, and root goes last because its
        // manager holds the undo steps.
        melody->disposeRepresentations();
        rep->release();
        melody->_setTrack(nullptr);
        // The recorded steps hold the melody and its notes.
        root->manager->clearStack();
        melody->release();
        root->release();
        ModelTest::TearDown();
    }
    void addNotes(std::vector<float> pitches, double length = 0.5, double start = 0)
    {
        for (size_t i = 0; i < pitches.size(); ++i) {
            // The end is computed by the same expression as the next note's start, so neighbours
            // meet without a rounding gap. Three pitches with the defaults give 0 to 0.5, 0.5 to 1
            // and 1 to 1.5 seconds.
            KTRef<QVMelodyNote> note = makeNote(start + i * length, start + (i + 1) * length, pitches[i]);
            melody->_insertNoteAtIndex(note.get(), melody->melodyNotes()->getCount());
        }
        // Building the melody leaves neither undo steps nor recorded invalidations behind, so a
        // test finds just its own edits in both.
        root->manager->clearStack();
        melody->invalidations.clear();
    }
    QVMelodyNote* note(int i) { return melody->noteAt(i); }
    void select(std::vector<int> indexes)
    {
        // rep is attached with the first selection, so a test that selects nothing has no
        // representation from this fixture. The indexes give the order of selection, and an empty
        // list just clears it.
        if (!melody->getCurrentRepresentation()) {
            melody->addRepresentation(rep);
            melody->setCurrentRepresentation(rep);
        }
        rep->clearSelection();
        for (int i : indexes)
            rep->select(note(i));
    }
    KTList* list(std::vector<int> indexes)
    {
        // The list is autoreleased: the caller does not release it and has to retain it to keep it
        // beyond the current pool.
        KTList* l = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
        for (int i : indexes)
            l->addObject(note(i));
        return l;
    }
    void step() { root->manager->newUndoFrame(); }
    std::vector<float> pitches()
    {
        std::vector<float> p;
        for (int i = 0; i < melody->melodyNotes()->getCount(); ++i)
            p.push_back(note(i)->pitchCenter());
        return p;
    }

    MelodyRoot* root = nullptr;
    TestMelody* melody = nullptr;
    TestRep* rep = nullptr;
};

// Every value an edit may change, note by note, with the notes' identities.
struct MelodyState {
    // Addresses, compared for identity and not owned: replacing a note by an equal copy makes two
    // states differ.
    std::vector<const void*> notes;
    std::vector<double> values;
    // Values are compared exactly, with no tolerance, so an undo has to bring back the very same
    // numbers. A NaN in either state makes them unequal.
    bool operator==(const MelodyState&) const = default;
};

inline MelodyState captureState(QVMelody* melody)
{
    MelodyState s;
    KTList* notes = melody->melodyNotes();
    for (int i = 0; i < notes->getCount(); ++i) {
        QVMelodyNote* n = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i));
        s.notes.push_back(n);
        TZBezierSegment* b = n->getBezierSegment();
        // Each note adds 37 values: 8 for the four curve points, 28 from the list below and 1 for
        // its owner. The six melody values follow the last note. With two notes, a mismatch at
        // index 40 is therefore the y of the second note's second point.
        for (int p = 0; p < 4; ++p) {
            s.values.push_back(b->getPoint(p).x);
            s.values.push_back(b->getPoint(p).y);
        }
        for (double v : {n->startInSourceWave(), n->endInSourceWave(), n->timeAnchorInSourceWave(), n->unquantizedMelodyAnchor(),
                 double(n->originalPitchCenter()), double(n->pitchOffset()), double(n->pitchCorrection()),
                 double(n->pitchDetectCorrection()), double(n->pitchTransition()), double(n->noteCurveAlignRate()),
                 double(n->noteCurveWideAlignRate()), double(n->amplitude()), double(n->ampTransition()), double(n->formant()),
                 double(n->formantTransition()), double(n->quantizeRatio()), double(n->getNoteType()),
                 double(n->assignedScaleNote()), double(n->getCurrentScoreNotePositionQuanta()),
                 double(n->getOrigScoreNotePositionQuanta()), double(n->isMuted()), double(n->wantsPitchTransition()),
                 double(n->isGroupedWithNextNote()), double(n->isGroupMainNote()), double(n->isIncisionAtStart()),
                 double(n->isIncisionAtEnd()), double(n->noteAssignedManually()),
                 n->getBezierHandle()->manualEditedSpeedAngle()})
            s.values.push_back(v);
        // The owner is reduced to 1 or 0, so a note that is still listed but no longer points back
        // to this melody shows up.
        s.values.push_back(n->containingMelody() == melody ? 1 : 0);
    }
    s.values.push_back(melody->getPitchRatio());
    s.values.push_back(melody->getFormantRatio());
    s.values.push_back(melody->getTakesGlobalOffsets());
    s.values.push_back(melody->getMidiSendChannel());
    s.values.push_back(melody->getVelocityMapLowLimit());
    s.values.push_back(melody->getPitchBendRange());
    return s;
}

} // namespace melodytest
