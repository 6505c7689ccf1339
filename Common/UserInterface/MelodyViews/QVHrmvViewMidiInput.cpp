// MIDI keys played into the front melody view: they let the melody sing at
// the key's pitch, step through it note by note, rewrite the pitches of the
// notes under the play position while the transport runs, or transpose.
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/TZPosValue.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Events/KTTimer.h"

#include <cmath>

namespace {


// In seconds. A release is noticed on the first check after kReleaseTime has passed, so a melody
// is let go roughly 0.1 to 0.15 seconds after its key.
constexpr double kMidiCheckInterval = 0.05;
// A key released for longer than this has let go of the melody.
constexpr double kReleaseTime = 0.1;
// The key and release arrays have 17 entries: 0 to 15 belong to the MIDI channels, and 16 to the
// current melody. The number also serves as a channel for getMelodyForMidiChannel.
constexpr int kCurrentMelodyEntry = 16;

// The index is not checked, so callers test it first. In the recorded list, position is a song
// time, value is a key or -1 for a release, and value2 is the system time.
TZPosValue2* positionAt(KTList* list, int index) { return static_cast<TZPosValue2*>(list->getObjectAtIndex(index)); }

// The song time of an event from its system time and the transport's latest
// stamp; false without a usable stamp.
bool songTimeForSystemTime(QVHarmovaApplication* application, double systemTime, double* songTime)
{
    // The stamp ties the two clocks together. With a stamp at system time 100.0 and song time 8.0
    // and a tempo factor of 2, an event at 99.9 lies at -0.1 * 2 + 8.0 = 7.8.
    KTAudioTimeStamp* stamp = application->getCurrentSongTimeStamp();
    if (!stamp || !stamp->isSongTimeValid() || !stamp->isSystemTimeValid())
        return false;
    *songTime = (systemTime - stamp->getSystemTime()) * application->getCurrentTempoFactor() + stamp->getSongTime();
    return true;
}

// The note under the time that is neither silence nor noise, looked for
// from the hint on, since the play position mostly moves forward a little.
QVMelodyNote* nonSilentNoteAtTime(QVMelody* melody, double time, QVMelodyNote* hint)
{
    KTList* notes = melody ? melody->melodyNotes() : nullptr;
    const int count = notes ? notes->getCount() : 0;
    // The hint is looked up by identity, so one that has left the melody gives a negative index
    // and the search starts at the first note.
    int start = hint ? notes->getIndexOfObjectIdenticalTo(hint) : -1;
    if (start < 0)
        start = 0;
    // The search wraps round. With five notes and a start of 3 it visits 3, 4, 0, 1, 2, so a wrong
    // hint costs time but misses no note.
    for (int k = 0; k < count; ++k) {
        auto* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex((start + k) % count));
        // The end is exclusive, so at a boundary shared by two notes the later one is found.
        if (!note->isSilenceOrNoise() && note->externalTimeStart() <= time && time < note->externalTimeEnd())
            return note;
    }
    return nullptr;
}

} // namespace

void QVHrmvViewCheckMidiEventsStateFunction(void* view) { static_cast<QVHrmvView*>(view)->checkMidiEventsState(); }

// A channel from 0 to 15 selects the track with the same index. An empty track melody counts as
// none, whereas the current melody is returned as it is, so callers that need notes must test for
// emptiness themselves.
QVMelody* QVHrmvView::getMelodyForMidiChannel(int channel)
{
    QVArrangement* arrangement = getArrangement();
    if (!arrangement)
        return nullptr;
    if (channel == kCurrentMelodyEntry)
        return getCurrentMelody();
    QVTrack* track = arrangement->getTrackAtIndex(channel);
    QVMelody* melody = track ? track->getMelody() : nullptr;
    return melody && !melody->isEmpty() ? melody : nullptr;
}

// Mode 1 plays the key's pitch, mode 2 also writes it into the notes, mode 3 transposes the
// arrangement and mode 4 transposes one melody. Modes 1 and 2 step through the notes when the
// transport is stopped or step playing. Otherwise they set the live pitch and leave the rest to
// the timer that calls checkMidiEventsState.
void QVHrmvView::handleMidiEvent(KTMidiEvent* event, double systemTime)
{
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    QVArrangement* arrangement = getArrangement();
    // Status bytes from 0xF0 up are system messages, which belong to no channel.
    if (!event || !application || !arrangement || event->getStatus() >= 0xF0)
        return;
    const int mode = application->getMidiMode();
    if (mode <= 0 || mode > 4)
        return;
    // Mode 2 forces the current melody, because evaluateMidiPitchPositions writes only into that
    // one. The field is kept because the timer check reads it later to know which entries to
    // watch.
    _midiChannelMode = mode == 2 ? 0 : application->getMidiChannelMode();
    const int channel = _midiChannelMode == 1 ? event->getChannel() : kCurrentMelodyEntry;
    QVMelody* melody = getMelodyForMidiChannel(channel);
    if (!melody)
        return;
    const int key = event->getNoteNumber();

    if (event->indicatesNoteOn()) {
        _lastMidiNoteNumbers[channel] = key;
        if (mode == 3 || mode == 4) {
            // Key 60 leaves the pitch alone with a factor of 1, key 72 doubles it, key 48 halves
            // it, and key 67 gives about 1.498.
            const float factor = std::pow(2.0f, float(key - 60) / 12.0f);
            if (mode == 3)
                arrangement->setArrangementPitch(factor);
            else
                melody->setPitchRatio(factor);
            KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("QVChangesMadeByRemoteControlNotification"), this);
            return;
        }
        // isPlaying may also be true during a step, so step playing is tested as well. The next
        // key then moves on to the next note instead of bending the one that sounds.
        if (application->isStepPlaying() || !application->isPlaying()) {
            setNextNoteToNoteNumberAndPlay(key, channel, true, mode == 2);
            return;
        }
        // The key is heard at once in mode 2 as well. The notes themselves change later, when the
        // check passes a note boundary or ends.
        melody->setRealtimePitchToNoteNumber(key);
        double songTime = 0;
        if (mode == 2) {
            _isRecordingMidiPitches = true;
            if (songTimeForSystemTime(application, systemTime, &songTime))
                _recordedPitchPositions->addObject(TZPosValue2::createWith(songTime, key, systemTime));
        }
        // One timer serves the whole run of keys. Later presses just add to the recorded list and
        // must not reset the note and song time that the running check is following.
        if (!_midiCheckTimer) {
            KTAssign(_midiCheckTimer, KTTimer::createWithFunction(&QVHrmvViewCheckMidiEventsStateFunction, this, kMidiCheckInterval, true));
            _midiRecordingNote = nonSilentNoteAtTime(melody, songTime, nullptr);
            _lastMidiCheckSongTime = songTime;
        }
        return;
    }

    // Only the latest key of an entry can release it. When 60 is held, 64 is pressed and 60 is let
    // go, nothing happens, and the melody stays at 64 until that key is released.
    if (event->indicatesNoteOff() && key == _lastMidiNoteNumbers[channel]) {
        _lastMidiNoteNumbers[channel] = -1;
        // Taken from KTSystemTime and not from the event, because checkMidiEventsState compares it
        // with the same clock.
        _lastMidiNoteOffTimes[channel] = KTSystemTime();
        double songTime = 0;
        // The -1 closes the key recorded before it. Mode 1 is accepted too while recording is on,
        // so a key pressed in mode 2 still gets its end after a change of mode.
        if ((mode == 1 || mode == 2) && _isRecordingMidiPitches && application->isPlaying()
            && songTimeForSystemTime(application, systemTime, &songTime))
            _recordedPitchPositions->addObject(TZPosValue2::createWith(songTime, -1, systemTime));
    }
}

// Picks a note, gives it the key's pitch and plays just that note. With advance it goes on to the
// next sounding note, otherwise it stays at the one near the play position. With edit the notes
// are changed, otherwise only the live pitch. Returns false when there is no melody with notes to
// play.
bool QVHrmvView::setNextNoteToNoteNumberAndPlay(int noteNumber, int channel, bool advance, bool edit)
{
    QVMelody* melody = getMelodyForMidiChannel(channel);
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    if (!melody || melody->isEmpty() || !application)
        return false;
    KTList* notes = melody->melodyNotes();
    // The step note is not retained: it counts only while the melody still holds it.
    QVMelodyNote* note = application->isStepPlaying() && notes->containsObjectIdenticalTo(_stepNote) ? _stepNote : nullptr;
    // The step note was chosen before this, since stopping may end the step state that
    // isStepPlaying reports, and the place in the sequence would be lost.
    if (application->isPlaying())
        application->stop();
    if (!note) {
        // The nearest note end is used because a position left at the end of a note then picks the
        // note just heard, and advancing leads to the one after it.
        note = melody->noteWithEndClosestToExternalTime(currentPosition());
        if (!note)
            note = melody->firstNote();
    }
    // After the last sounding note the sequence starts again at the first sounding one. A melody
    // without one falls back to its first note, whatever it is.
    if (advance) {
        QVMelodyNote* next = note->nextNonSilentNoteInMelody();
        if (!next) {
            next = melody->firstNote();
            if (next->isSilenceOrNoise() && next->nextNonSilentNoteInMelody())
                next = next->nextNonSilentNoteInMelody();
        }
        note = next;
    } else {
        // From a silence or noise this goes back to the sounding note before it. If there is none,
        // the silence itself is kept.
        while (note->isSilenceOrNoise() && note->previousNonSilentNoteInMelody())
            note = note->previousNonSilentNoteInMelody();
    }
    _stepNote = note;

    // The note sounds with the silences and noises that trail it.
    KTList* played = KTList::createWithObjects(note, nullptr);
    // For the notes A, silence, noise, B, the list ends up as A, silence, noise, and the play
    // range ends where B begins or earlier.
    for (QVMelodyNote* next = note->nextNoteInMelody(); next && next->isSilenceOrNoise(); next = next->nextNoteInMelody())
        played->addObject(next);
    if (edit) {
        melody->moveNotesToNoteNumber(played, noteNumber);
        application->validateWaveSegmentsAndMelodies();
    } else {
        melody->setRealtimePitchToNoteNumber(noteNumber);
    }
    auto* last = static_cast<QVMelodyNote*>(played->getLastObject());
    application->setTemporaryPlayRange(note->externalTimeStart(), last->externalTimeEnd());
    application->playStep();
    return true;
}

// Called by the timer. It first lets go of melodies whose keys have been up long enough, then
// hands the recorded keys to the notes whenever the play position leaves a note or the cycle jumps
// back.
void QVHrmvView::checkMidiEventsState()
{
    if (!_midiCheckTimer)
        return;
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    if (!application || !application->isPlaying()) {
        endMidiCheck();
        // With -1 and time 0 each entry counts as released long ago, so no key from this run holds
        // a melody in the next one.
        for (int i = 0; i < 17; ++i) {
            _lastMidiNoteNumbers[i] = -1;
            _lastMidiNoteOffTimes[i] = 0;
        }
        return;
    }

    const double now = KTSystemTime();
    // The delay bridges the short gap between two keys. A release at 10.00 followed by a press at
    // 10.06 never counts, because the entry holds a key again before 0.1 seconds are over.
    auto released = [&](int entry) { return _lastMidiNoteNumbers[entry] == -1 && now - _lastMidiNoteOffTimes[entry] > kReleaseTime; };
    if (_midiChannelMode == 1) {
        bool anyActive = false;
        // Each channel lets go of its own melody, but the check goes on until all sixteen are
        // released.
        for (int channel = 0; channel < 16; ++channel) {
            if (!released(channel)) {
                anyActive = true;
                continue;
            }
            if (QVMelody* melody = getMelodyForMidiChannel(channel))
                melody->resetRealtimePitch();
        }
        if (!anyActive) {
            endMidiCheck();
            return;
        }
    } else if (released(kCurrentMelodyEntry)) {
        if (QVMelody* melody = getCurrentMelody())
            melody->resetRealtimePitch();
        endMidiCheck();
        return;
    }

    QVMelody* melody = getCurrentMelody();
    KTAudioTimeStamp* stamp = application->getCurrentSongTimeStamp();
    if (!melody || !stamp || !stamp->isSongTimeValid() || !stamp->isSystemTimeValid())
        return;
    const double songTime = stamp->getSongTime();
    KTList* recorded = _recordedPitchPositions;
    const int count = recorded->getCount();
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    KTAudioTimeStamp* cycleStart = manager ? manager->getCycleStartTime() : nullptr;
    KTAudioTimeStamp* cycleEnd = manager ? manager->getCycleEndTime() : nullptr;

    // Song time running backwards counts as a cycle jump only with the cycle on and keys recorded.
    // Otherwise the branch below treats it as an ordinary change of note.
    if (songTime < _lastMidiCheckSongTime && count > 0 && manager && manager->getCycleMode() != 0 && cycleStart
        && cycleStart->isSongTimeValid()) {
        // The cycle jumped back: what was held at its end is released there
        // and pressed again at its start, so both passes keep the key.
        const double factor = application->getCurrentTempoFactor();
        // Works out the system time at which the transport passed the cycle start. With the start
        // at 4.0, the song now at 4.1, a factor of 1 and a stamp at system time 50.0, that is
        // 49.9.
        double restart = cycleStart->getSongTime() - songTime;
        if (factor != 0)
            restart /= factor;
        restart += stamp->getSystemTime();
        // Finds the last entry made before the jump. System time is compared because song times
        // repeat with each pass and can't tell the passes apart.
        int before = count - 1;
        while (before >= 0 && positionAt(recorded, before)->value2 >= restart)
            --before;
        TZPosValue2* stopAt = before + 1 < count ? positionAt(recorded, before + 1) : nullptr;
        if (before >= 0 && positionAt(recorded, before)->value != -1) {
            const double key = positionAt(recorded, before)->value;
            const double end = cycleEnd && cycleEnd->isSongTimeValid() ? cycleEnd->getSongTime() : positionAt(recorded, before)->position;
            TZPosValue2* press = TZPosValue2::createWith(cycleStart->getSongTime(), key, restart);
            // With key 64 held and a cycle from 4 to 8, the list gains a release at 8 and then a
            // press at 4. The release must come first, as evaluation stops at the press and leaves
            // it for the new pass.
            recorded->insertObjectAtIndex(TZPosValue2::createWith(end, -1, restart - 0.001), before + 1);
            recorded->insertObjectAtIndex(press, before + 2);
            stopAt = press;
        }
        evaluateMidiPitchPositions(stopAt);
        _midiRecordingNote = nonSilentNoteAtTime(melody, songTime, nullptr);
    } else {
        QVMelodyNote* note = nonSilentNoteAtTime(melody, songTime, _midiRecordingNote);
        // Entering a silence counts as a change too, with a null note, so the note just left is
        // written without waiting for the next one. The old note is asked for its end only after
        // the melody is seen to hold it still. Failing that, the new note's start or the present
        // time is the boundary.
        if (note != _midiRecordingNote && count > 0) {
            // Each note gets the keys played while it sounded: a key held
            // across the boundary counts for both.
            const double boundary = _midiRecordingNote && melody->melodyNotes()->containsObjectIdenticalTo(_midiRecordingNote)
                ? _midiRecordingNote->externalTimeEnd()
                : (note ? note->externalTimeStart() : songTime);
            int before = count - 1;
            while (before >= 0 && positionAt(recorded, before)->position >= boundary)
                --before;
            // A key 62 pressed at 3.2 and held over a boundary at 4.0 gets a release and a new
            // press, both at 4.0. The first part is evaluated now, and the press stays as the
            // start of the next note's keys.
            if (before >= 0 && positionAt(recorded, before)->value != -1) {
                const double key = positionAt(recorded, before)->value;
                const double system = stamp->getSystemTime();
                TZPosValue2* press = TZPosValue2::createWith(boundary, key, system);
                recorded->insertObjectAtIndex(TZPosValue2::createWith(boundary, -1, system), before + 1);
                recorded->insertObjectAtIndex(press, before + 2);
                evaluateMidiPitchPositions(press);
            } else {
                evaluateMidiPitchPositions(nullptr);
            }
        }
        // Followed also while nothing is recorded, so that a key pressed
        // later is measured against the note it was pressed in.
        _midiRecordingNote = note;
    }
    _lastMidiCheckSongTime = songTime;
}

// Stops the timer and writes whatever is still recorded. With the timer field cleared, the next
// key pressed during playback starts a new check.
void QVHrmvView::endMidiCheck()
{
    if (_midiCheckTimer) {
        _midiCheckTimer->invalidate();
        KTReleaseAndClear(_midiCheckTimer);
    }
    _midiRecordingNote = nullptr;
    evaluateMidiPitchPositions(nullptr);
}

// Takes entries from the front of the recorded list up to stopAt, which stays in the list, or
// takes all of them when it is null. They are used up even if no note is changed.
void QVHrmvView::evaluateMidiPitchPositions(TZPosValue2* stopAt)
{
    QVArrangement* arrangement = getArrangement();
    if (!arrangement || !_recordedPitchPositions)
        return;
    QVTimeTrack* timeTrack = arrangement->getTimeTrack();
    KTList* positions = KTList::createWithObjects(nullptr);
    while (_recordedPitchPositions->getCount() > 0) {
        TZPosValue2* recorded = positionAt(_recordedPitchPositions, 0);
        if (recorded == stopAt)
            break;
        // Without a time track each position becomes 0, so the range below is empty and nothing is
        // written.
        const double quanta = timeTrack ? timeTrack->getQuantaForTime(recorded->position, 1, nullptr) : 0;
        positions->addObject(TZPosValue::createWith(quanta, recorded->value));
        // Removed only after its values have been copied, as the list may hold the last reference.
        _recordedPitchPositions->removeObjectAtIndex(0);
    }
    // A single entry spans no time; it takes a press and a later entry to cover any notes.
    if (positions->getCount() < 2)
        return;
    // Positions at 95.6 and 192.3 give the range 96 to 192. A key so short that both ends round to
    // the same quantum is dropped.
    const int first = int(std::lround(static_cast<TZPosValue*>(positions->getObjectAtIndex(0))->position));
    const int last = int(std::lround(static_cast<TZPosValue*>(positions->getLastObject())->position));
    QVMelody* melody = getCurrentMelody();
    if (last <= first || !melody)
        return;
    melody->setNotePitchesToPitchPositionList(melody->getMelodyNotesTouchingQuantaRange(first, last), positions, 0);
}
