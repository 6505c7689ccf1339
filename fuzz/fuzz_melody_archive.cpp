// Melodies from arbitrary archive bytes, as arrangements, program files and
// the notes pasteboard bring them: the read answers nil or a melody (or a
// note), and whatever reads answers its queries and takes the common edits
// without dividing by zero, looping or touching freed notes.
// A melody is then read again without a list of allowed classes, as a
// program brings it with its wave segments, and played a few buffers as the
// one track of a phrase on a key of the instrument with the demo sound bank
// registered.
// Seeds in fuzz/corpus/fuzz_melody_archive are archives of small melodies
// (three plain notes; moved, grouped and edited notes with MIDI settings), of
// a lone note, and of the melody of one key of the demo program, with its
// wave segment on the demo sound bank.
#include "FuzzInstrument.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"

static void exerciseNote(QVMelodyNote* note)
{
    note->externalTimeStart();
    note->externalTimeEnd();
    note->displayPitchCenter();
    note->assignedPitchCenter(-1, nullptr);
    note->assignedPitchCenter(4, nullptr);
    note->getContainingNoteGroup();
    note->getNoteGroupMainNote();
    note->getCurrentDisplayScoreDurationQuanta(true);
    note->getAnchorDistDurationIncludingSilence(false);
}

static void exercise(QVMelody* melody)
{
    KTList* notes = melody->melodyNotes();
    for (int i = 0; i < notes->getCount(); ++i)
        exerciseNote(melody->noteAt(i));
    melody->getMelodySoundStart();
    melody->getMelodySoundEnd();
    melody->findPitchRange();
    melody->octaveOffsetForScoreNoteDisplay();
    melody->rhythmNotes();
    melody->getMedianAmpScale();
    melody->getMelodyNotesTouchingTimeRange(0, 5, true);
    melody->getMelodyNotesMostlyInTimeRange(0, 5, 0.5);
    melody->addPitchOffsetToNotes(notes, 150, 4, true, nullptr, 0.5f);
    melody->stretchNotesPitchRangeByCent(notes, 100, 3, nullptr);
    melody->stretchNotesBy(notes, true, 0.25, 0);
    melody->makeNoteGroup(notes);
    melody->ungroupNotes(notes);
    melody->copyNotesToPasteboard(notes);
    if (notes->getCount() > 0)
        melody->splitNoteAtSourceTime(melody->noteAt(0), melody->noteAt(0)->startInSourceWave() + 0.01);
    melody->combineNotes(melody->getMelodyNotesTouchingTimeRange(-1e9, 1e9, true));
    double end;
    int result;
    melody->insertNotesFromPasteboardAtTime(1, 0, false, &end, false, false, &result, 0);
    melody->resetAllNotesToSourcePosition();
    melody->validate();
    QVMelody::setNotesPasteboard(nullptr);
    melody->disposeNotes();
}

ZEPHRA_FUZZ_TARGET(fuzz_melody_archive)(const uint8_t* data, size_t size)
{
    static bool registered = [] {
        fuzzStartUp();
        QVRegisterCommonModelClasses();
        return true;
    }();
    (void)registered;
    FuzzPool pool;
    KTObject* root = fuzzDecodeArchive(data, size, KTList::createWithObjects(KTSTR("QVMelody"), KTSTR("QVMelodyNote"),
        KTSTR("QVBezierTimeHandle"), KTSTR("TZBezierSegment"), KTSTR("QVDetectSoundfileParameters"), KTSTR("KTList"),
        KTSTR("KTString"), KTSTR("KTData"), nullptr));
    if (QVMelody* melody = KTCast<QVMelody>(root)) {
        KTCatchException([&] { exercise(melody); });
        FuzzPool playing;
        if (QVMelody* played = KTCast<QVMelody>(fuzzDecodeArchive(data, size, nullptr)))
            fuzzRenderMelody(played);
    }
    else if (QVMelodyNote* note = KTCast<QVMelodyNote>(root))
        KTCatchException([&] { exerciseNote(note); });
    return 0;
}
