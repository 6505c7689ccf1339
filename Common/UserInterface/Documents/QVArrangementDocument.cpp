// The arrangement document: its arrangement, the tempo-adaption switch and
// the time-map report.
#include "Common/UserInterface/Documents/QVArrangementDocument.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Events/KTEvent.h"

#include <algorithm>

KT_IMPLEMENT_CLASS(QVArrangementDocument, KTDocument)

void QVArrangementDocument::initObject()
{
    KTDocument::initObject();
    _arrangement = KTNewObject<QVArrangement>();
    _arrangement->createUndoManager();
    const int count = std::min(kDefaultNumberOfTracks, QVArrangement::getMaximumNumberOfMelodyTracks());
    for (int i = 0; i < count; ++i)
        _arrangement->addTrack();
    // The document's change state is its arrangement's; making the tracks
    // is no edit the user could undo.
    setUndoManager(_arrangement->getUndoManager());
    if (KTUndoManager* manager = _arrangement->getUndoManager())
        manager->clearStack();
}

void QVArrangementDocument::releaseObjects()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    if (_arrangement)
        _arrangement->disposeTracks();
    KTReleaseAndClear(_arrangement);
    KTDocument::releaseObjects();
}

void QVArrangementDocument::willRemoveFromApplication()
{
    if (_arrangement)
        _arrangement->disposeTracks();
}

KTUndoManager* QVArrangementDocument::getUndoManager() { return _arrangement ? _arrangement->getUndoManager() : nullptr; }

QVArrangement* QVArrangementDocument::getArrangement() { return _arrangement; }

void QVArrangementDocument::arrangementTimeScaleChanged()
{
    if (!_arrangement)
        return;
    const int type = KTEvent::getCurrentEventType();
    _arrangement->arrangementTimeScaleChanged(type == KTMouseMovedEvent || type == KTTimerEvent ? 1 : 0);
}

bool QVArrangementDocument::isNoteAdaptionToTempoActive() { return _noteAdaptionToTempoActive; }

void QVArrangementDocument::setNoteAdaptionToTempoActive(bool flag)
{
    _noteAdaptionToTempoActive = flag;
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("QVNoteAdaptionToTempoActiveChangedNotification"), this, nullptr, KTPostNow);
}
