// Transformation filters: computed for the current melody from a reference
// recording (the first track's melody), and saved as a file of their own.
// Saved filters are never read back; the open commands say so.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

// Carries a filter from calculation to file. The three generate commands pass a kind number to one
// shared method, which has the current melody's base wave segment calculate the filter against the
// reference segment. Saving later asks that same segment for its filter, so it does nothing while
// the segment has none. The open commands end in an exception instead of loading anything.
KTFileType* QVHarmovaApplication::getTransformationFilterFileType()
{
    static KTFileType* const type = [] {
        KTFileType* made = KTNewObject<KTFileType>();
        made->setTitle(KTLocale::getUserLocalizedCString("Transformation Filter", "Application"));
        made->setIdentifier(KTSTR("com.harmova.transformationfilter"));
        // The save command stamps this same type on the file it has written, so the two strings
        // must stay equal.
        made->addHFSType(KTSTR("HVTF"));
        return made;
    }();
    return type;
}

// Walks from arrangement to track to melody to base segment, testing each link, so an empty
// arrangement or a missing melody ends the command quietly.
void QVHarmovaApplication::generateTransformationFilter(int kind)
{
    QVArrangement* arrangement = getCurrentArrangement();
    QVTrack* first = arrangement ? arrangement->getTrackAtIndex(0) : nullptr;
    QVMelody* referenceMelody = first ? first->getMelody() : nullptr;
    QVWaveSegment* reference = referenceMelody ? referenceMelody->baseWaveSegment() : nullptr;
    QVMelody* melody = getCurrentMelody();
    QVWaveSegment* target = melody ? melody->baseWaveSegment() : nullptr;
    if (!reference || !target)
        return;
    // The calculation runs on the target and takes the reference as its argument; swapping them
    // would change which segment is asked to calculate. Every kind other than 0 and 1 lands in the
    // phases branch.
    if (kind == 0)
        target->calculateTransformationFilterFromParallelRecording(reference);
    else if (kind == 1)
        target->calculateTransformationFilterFromOtherNote(reference);
    else
        target->calculateTransformationFilterFromOtherNoteUsingPhases(reference);
}

void QVHarmovaApplication::generateTransformationFilterFromParallelRecording() { generateTransformationFilter(0); }

void QVHarmovaApplication::generateTransformationFilterFromOtherNote() { generateTransformationFilter(1); }

void QVHarmovaApplication::generateTransformationFilterFromOtherNoteUsingPhases() { generateTransformationFilter(2); }

void QVHarmovaApplication::openTransformationFilter()
{
    KTException::raiseFormat(KTSTR("KTNotImplementedException"), "Function %s not implemented yet in %s.", "openTransformationFilter",
        "QVHarmovaApplicationFilters.cpp");
}

void QVHarmovaApplication::openTransformationFilterForAllTracks()
{
    QVArrangement* arrangement = getCurrentArrangement();
    KTList* melodies = arrangement ? arrangement->getNonEmptyMelodies() : nullptr;
    // Without a non-empty melody the command returns silently; the exception is raised only when
    // there is at least one.
    if (!melodies || melodies->getCount() == 0)
        return;
    KTException::raiseFormat(KTSTR("KTNotImplementedException"), "Function %s not implemented yet in %s.",
        "openTransformationFilterForAllTracks", "QVHarmovaApplicationFilters.cpp");
}

void QVHarmovaApplication::saveTransformationFilter()
{
    QVMelody* melody = getCurrentMelody();
    QVWaveSegment* segment = melody ? melody->baseWaveSegment() : nullptr;
    KTObject* filter = segment ? segment->getTransformationFilter() : nullptr;
    // Tested before the panel opens, so the user is not asked for a file name when there is
    // nothing to write.
    if (!filter)
        return;
    KTHFSFilePath* path = runSavePanel(nullptr, KTList::createWithObjects(getTransformationFilterFileType(), nullptr));
    if (!path)
        return;
    // Adopting takes over the reference from creation, so the archiver is released when the method
    // ends.
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    // Starts false so that an exception during writing and a writer that returns false both lead
    // to the same alert.
    bool written = false;
    KTCatchException([&] { written = archiver->writeObjectToFile(filter, path); });
    if (written)
        path->setHFSType(KTSTR("HVTF"));
    else
        runAlertPanel(KTLocale::getUserLocalizedCString("Save Filter", "Application"),
            KTLocale::getUserLocalizedCString("Transformation Filter could not be saved!", "Application"), nullptr, nullptr, nullptr);
}
