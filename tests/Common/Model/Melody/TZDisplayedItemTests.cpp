/*
 * Attaches logging representations to displayed items and checks what reaches them. Adding a
 * representation points it at its item and puts it in the item's list; removing or disposing
 * clears that pointer again. The item's calls for invalidating, disabling and reenabling end up as
 * text in each representation's log, so the tests compare both the arguments and the order within
 * one representation.
 */
#include "MelodyTestSupport.h"

#include "Common/Model/Melody/QVRhythmNote.h"

namespace {

using namespace melodytest;

class DisplayedItemTest : public ModelTest {
protected:
    KTRef<TestRep> makeRep(KTObject* view = nullptr)
    {
        KTRef<TestRep> r = KTRef<TestRep>::adopt(static_cast<TestRep*>((new TestRep)->_initNewObject()));
        r->view = view;
        return r;
    }
};

TEST_F(DisplayedItemTest, ItemTypesOfEachClass)
{
    KTRef<TZDisplayedItem> item = KTRef<TZDisplayedItem>::adopt(KTNewObject<TZDisplayedItem>());
    KTRef<QVMelody> melody = KTRef<QVMelody>::adopt(KTNewObject<QVMelody>());
    KTRef<QVNote> note = KTRef<QVNote>::adopt(KTNewObject<QVNote>());
    KTRef<QVMelodyNote> melodyNote = makeNote(0, 1, 6000);
    // The nullptr ends the variable-length argument list and is not an element.
    QVRhythmNote* rhythm = QVRhythmNote::createWithMelodyNotes(KTList::createWithObjects(melodyNote.get(), nullptr));
    EXPECT_EQ(item->getItemType(), 0);
    EXPECT_EQ(melody->getItemType(), 1);
    EXPECT_EQ(note->getItemType(), 2);
    EXPECT_EQ(melodyNote->getItemType(), 3);
    EXPECT_EQ(rhythm->getItemType(), 4);
}

// An overview adds its representation after the editor made its own
// current: the melody's selection must still be the editor's.
TEST_F(DisplayedItemTest, AddingLeavesTheCurrentRepresentationAndRemovingClearsIt)
{
    KTRef<TZDisplayedItem> item = KTRef<TZDisplayedItem>::adopt(KTNewObject<TZDisplayedItem>());
    KTRef<TestRep> a = makeRep(), b = makeRep();
    item->addRepresentation(a.get());
    EXPECT_EQ(item->getCurrentRepresentation(), nullptr);
    item->addRepresentation(b.get());
    item->setCurrentRepresentation(b.get());
    // The temporary reference ends with this statement, so afterwards the test can see this third
    // representation only through the item's count.
    item->addRepresentation(makeRep().get());
    EXPECT_EQ(item->getCurrentRepresentation(), b.get());
    EXPECT_EQ(a->item, item.get());
    item->_removeRepresentation(b.get());
    EXPECT_EQ(item->getCurrentRepresentation(), nullptr);
    EXPECT_EQ(b->item, nullptr);
    // Three were added and one removed, which leaves a and the unnamed one.
    EXPECT_EQ(item->getRepresentations()->getCount(), 2);
    item->setCurrentRepresentation(a.get());
    EXPECT_EQ(item->getCurrentRepresentation(), a.get());
}

TEST_F(DisplayedItemTest, InvalidationWalksFromTheLastRepresentation)
{
    KTRef<TZDisplayedItem> item = KTRef<TZDisplayedItem>::adopt(KTNewObject<TZDisplayedItem>());
    KTRef<TestRep> a = makeRep(), b = makeRep();
    item->addRepresentation(a.get());
    item->addRepresentation(b.get());
    // The selection is what sets b apart from a: invalidateRepsWithoutSubreps passes b over, so
    // the 8 below appears in a's log only.
    b->select(makeNote(0, 1, 0).get());
    item->invalidate(2);
    item->invalidateRootOnly(4);
    item->invalidateRepsWithoutSubreps(8);
    // The first number is the argument of the call; the second is 3 for the full invalidate and 1
    // for the two narrower ones.
    EXPECT_EQ(a->log, (std::vector<std::string>{"invalidate 2 3", "invalidate 4 1", "invalidate 8 1"}));
    EXPECT_EQ(b->log, (std::vector<std::string>{"invalidate 2 3", "invalidate 4 1"}));
}

TEST_F(DisplayedItemTest, DisposingEmptiesTheItemLastFirst)
{
    KTRef<TZDisplayedItem> item = KTRef<TZDisplayedItem>::adopt(KTNewObject<TZDisplayedItem>());
    KTRef<TestRep> a = makeRep(), b = makeRep();
    item->addRepresentation(a.get());
    item->addRepresentation(b.get());
    item->disposeRepresentations();
    EXPECT_EQ(item->getRepresentations()->getCount(), 0);
    // The local references keep both representations alive after the list is emptied, so their
    // state can still be read.
    EXPECT_EQ(a->item, nullptr);
    EXPECT_EQ(b->log.back(), "dispose");
}

TEST_F(DisplayedItemTest, OnlyTheQuietenedViewsAreReenabled)
{
    KTRef<TZDisplayedItem> item = KTRef<TZDisplayedItem>::adopt(KTNewObject<TZDisplayedItem>());
    KTRef<KTObject> editor = KTRef<KTObject>::adopt(KTNewObject<KTObject>());
    KTRef<KTObject> overview = KTRef<KTObject>::adopt(KTNewObject<KTObject>());
    KTRef<TestRep> dragged = makeRep(editor.get()), other = makeRep(overview.get());
    item->addRepresentation(dragged.get());
    item->addRepresentation(other.get());
    item->disableDisplaysConditionallyExcept(dragged.get());
    item->reenableDisplays();
    // The second call finds nothing left to reenable: the log below holds one "reenable", not two.
    item->reenableDisplays();
    EXPECT_TRUE(dragged->log.empty());
    EXPECT_EQ(other->log, (std::vector<std::string>{"disable conditionally", "reenable"}));
    // Here the exception is chosen by view instead of by representation, so the roles swap: other
    // is spared through its overview view and dragged is disabled, this time without the
    // condition.
    item->disableDisplaysExceptForViews(KTList::createWithObjects(overview.get(), nullptr));
    EXPECT_EQ(dragged->log, (std::vector<std::string>{"disable"}));
    item->reenableDisplays();
    item->disposeRepresentations();
}

TEST_F(DisplayedItemTest, NoteRepresentationsRedrawCurvesAndEnvelopes)
{
    KTRef<QVMelodyNote> note = makeNote(0, 1, 6000);
    KTRef<TestRep> a = makeRep();
    note->addRepresentation(a.get());
    note->invalidatePitchCurve();
    note->invalidateEnvelope();
    // Each request arrives as a call of its own kind, with no general "invalidate" beside it.
    EXPECT_EQ(a->log, (std::vector<std::string>{"pitch curve", "envelope"}));
    note->disposeRepresentations();
}

} // namespace
