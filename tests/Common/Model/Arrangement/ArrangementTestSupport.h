// Helpers for the arrangement tests: an arrangement with an undo manager,
// tracks whose melodies hold notes at chosen times, and a recorder of the
// notifications an arrangement posts.
#pragma once

#include "../ModelTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <string>
#include <vector>

namespace arrangementtest {

// Records the names of the notifications that one sender posts.
class NotificationRecorder : public KTObject {
public:
    static KTRef<NotificationRecorder> make(KTObject* sender, std::vector<const char*> names)
    {
        auto* recorder = static_cast<NotificationRecorder*>((new NotificationRecorder)->_initNewObject());
        for (const char* name : names)
            KTNotificationCenter::getDefaultCenter()->registerObserver(recorder, KTString::createWithCString(name), sender);
        return KTRef<NotificationRecorder>::adopt(recorder);
    }
    void releaseObjects() override
    {
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
        KTObject::releaseObjects();
    }
    void handleNotification(KTNotification* notification) override { names.emplace_back(notification->getName()->getCString()); }
    int count(const std::string& name) const
    {
        int n = 0;
        for (const auto& each : names)
            n += each == name ? 1 : 0;
        return n;
    }
    std::vector<std::string> names;
};

// Counts the change kinds that reach an object's observers.
class ChangeRecorder : public KTModelObject {
public:
    void modelObjectDidChange(KTModelObject*, KTModelObjectChangeKind* kind) override { kinds.emplace_back(kind->getName()->getCString()); }
    int count(const std::string& name) const
    {
        int n = 0;
        for (const auto& each : kinds)
            n += each == name ? 1 : 0;
        return n;
    }
    std::vector<std::string> kinds;
};

class ArrangementFixture : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        arrangement = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
        arrangement->createUndoManager();
    }
    void TearDown() override
    {
        arrangement->disposeTracks();
        arrangement = KTRef<QVArrangement>();
        ModelTest::TearDown();
    }
    KTUndoManager* undo() { return arrangement->getUndoManager(); }
    void step() { undo()->newUndoFrame(); }
    // A note of the given span appended to the track's melody, not recorded for undo.
    static void addNote(QVTrack* track, double start, double end, float pitch = 6000)
    {
        KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        note->initWithValues(start, start, end, pitch);
        QVMelody* melody = track->getMelody();
        melody->_insertNoteAtIndex(note.get(), melody->melodyNotes()->getCount());
    }
    // Tracks appended in order; a true entry gets one note.
    void addTracks(std::vector<bool> used)
    {
        for (bool u : used) {
            QVTrack* track = arrangement->addTrack();
            if (u)
                addNote(track, 0, 1);
        }
        undo()->clearStack();
    }
    QVTrack* track(int i) { return arrangement->getTrackAtIndex(i); }
    std::vector<std::string> trackNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < arrangement->getTracks()->getCount(); ++i)
            names.emplace_back(track(i)->getTrackName()->getCString());
        return names;
    }

    KTRef<QVArrangement> arrangement;
};

} // namespace arrangementtest
