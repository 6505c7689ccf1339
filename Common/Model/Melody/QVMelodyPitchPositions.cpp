// Pitch edits that take their pitches from outside: the keys recorded from a
// MIDI keyboard, and the alternating spread the definition editor tries out.
#include "Common/Model/Melody/QVMelody.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/TZPosValue.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"

#include <algorithm>
#include <map>

// A key's length is the distance to the following entry, so the positions must rise through the
// list. The answer is true once at least one note's move reports a change.
bool QVMelody::setNotePitchesToPitchPositionList(KTList* notes, KTList* positions, int minimumQuanta)
{
    if (!notes || !positions || positions->getCount() == 0)
        return false;
    QVTimeTrack* timeTrack = getTimeTrack();
    const int count = positions->getCount();
    auto positionAt = [&](int i) { return static_cast<TZPosValue*>(positions->getObjectAtIndex(i)); };
    bool changed = false;
    for (int n = 0; n < notes->getCount(); ++n) {
        auto* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(n));
        if (note->isSilenceOrNoise())
            continue;
        const double start = note->getCurrentScoreNotePositionQuanta();
        // Without a time track the next note's position closes the span; the melody's last note
        // then has end equal to start and is skipped.
        double end = timeTrack ? timeTrack->getQuantaForTime(note->externalTimeEnd(), 1) : start;
        if (QVMelodyNote* next = note->nextNoteInMelody(); next && !timeTrack)
            end = next->getCurrentScoreNotePositionQuanta();
        if (!(end > start))
            continue;
        // How long each key sounded inside [start, end): a key lasts until
        // the next recorded position.
        std::map<int, double> held;
        for (int i = 0; i < count; ++i) {
            const int key = int(positionAt(i)->value);
            if (key < 0)
                continue;
            const double from = positionAt(i)->position;
            // The last entry has no length and only closes the one before it, so a list of one
            // entry moves nothing.
            const double to = i + 1 < count ? positionAt(i + 1)->position : from;
            // Separate strikes of a key add up: in a note from 0 to 10, with key 60 at 0, 62 at 3,
            // 60 at 7 and a closing entry at 10, key 60 holds 6 and wins over 62 with 4.
            const double overlap = std::min(to, end) - std::max(from, start);
            if (overlap > 0)
                held[key] += overlap;
        }
        int bestKey = -1;
        double longest = 0;
        // The map runs in ascending key order and only a greater length replaces the best, so the
        // lower key wins a tie.
        for (const auto& [key, length] : held)
            if (length > longest && length >= minimumQuanta) {
                longest = length;
                bestKey = key;
            }
        if (bestKey >= 0 && moveNotesToNoteNumber(KTList::createWithObjects(note, nullptr), bestKey))
            changed = true;
    }
    return changed;
}

// Silences and noises take no turn. Of notes A, B and C, 50 cents with direction -1 moves A and C
// by -50 and B by +50.
bool QVMelody::redistributeNotesAlternating(KTList* notes, float cents, int direction, int snapMode, TZToneScale* scale)
{
    if (!notes)
        return false;
    KTList* first = KTList::createWithObjects(nullptr);
    KTList* second = KTList::createWithObjects(nullptr);
    for (int i = 0; i < notes->getCount(); ++i) {
        auto* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i));
        if (!note->isSilenceOrNoise())
            (first->getCount() > second->getCount() ? second : first)->addObject(note);
    }
    const float offset = direction < 0 ? -cents : cents;
    // Both calls run before their results are joined; a direct || would skip the second group
    // whenever the first changed.
    const bool up = addPitchOffsetToNotes(first, offset, snapMode, false, scale, 0);
    const bool down = addPitchOffsetToNotes(second, -offset, snapMode, false, scale, 0);
    return up || down;
}
