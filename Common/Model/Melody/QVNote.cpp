/*
 * Archives a note as its base class does, adding only a class version, and passes pitch curve and
 * envelope invalidations on to the note's representations.
 */
#include "Common/Model/Melody/QVNote.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"

KT_IMPLEMENT_CLASS(QVNote, TZDisplayedItem)

void QVNote::encodeWithCoder(KTCoder* coder)
{
    TZDisplayedItem::encodeWithCoder(coder);
    coder->setVersionForClassname(KTSTR("QVNote"), kClassVersion);
}

void QVNote::initWithCoder(KTCoder* coder) { TZDisplayedItem::initWithCoder(coder); }

void QVNote::invalidatePitchCurve()
{
    KTList* reps = getRepresentations();
    // A null list starts the index at -1, so the loop body is skipped.
    for (int i = reps ? reps->getCount() - 1 : -1; i >= 0; --i)
        representationAt(i)->invalidatePitchCurve();
}

void QVNote::invalidateEnvelope()
{
    KTList* reps = getRepresentations();
    for (int i = reps ? reps->getCount() - 1 : -1; i >= 0; --i)
        representationAt(i)->invalidateEnvelope();
}
