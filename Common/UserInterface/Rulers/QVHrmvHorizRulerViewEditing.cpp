// The time ruler's editing: markers and their titles, the mouse (locators,
// play range, sound range, beats and the bar origin), scrubbing, and the
// fields for tempo, signature and bar offset.
#include "Common/UserInterface/Rulers/QVHrmvHorizRulerView.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeMarker.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>
#include <cmath>

//==============================================================================
// Markers

void QVHrmvHorizRulerView::setSelectedTimeMarker(QVTimeMarker* marker)
{
    KTAssign(_selectedTimeMarker, marker);
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    const bool playing = manager->isPlaying();
    if ((playing && !manager->applicationCanStop()) || !manager->applicationCanSetPlayRange())
        return;
    if (playing)
        manager->stop();
    QVArrangement* arrangement = getDocumentView() ? getArrangement() : nullptr;
    if (arrangement && marker) {
        arrangement->setArrangementPlayRangeStartPos(marker->getStartTime());
        arrangement->setArrangementPlayRangeEndPos(marker->getEndTime());
        arrangement->setArrangementCurrentPos(marker->getStartTime());
        setNeedsDisplay();
    }
    if (playing)
        manager->play();
}

QVTimeMarker* QVHrmvHorizRulerView::getNextTimeMarker()
{
    QVTimeTrack* timeTrack = getTimeTrack();
    KTList* markers = timeTrack ? timeTrack->getTimeMarkers() : nullptr;
    if (!markers || markers->getCount() == 0)
        return nullptr;
    if (!_selectedTimeMarker)
        return static_cast<QVTimeMarker*>(markers->getObjectAtIndex(0));
    const int index = markers->getIndexOfObjectIdenticalTo(_selectedTimeMarker);
    if (index < 0 || index + 1 >= markers->getCount())
        return nullptr;
    return static_cast<QVTimeMarker*>(markers->getObjectAtIndex(index + 1));
}

QVTimeMarker* QVHrmvHorizRulerView::getPreviousTimeMarker()
{
    QVTimeTrack* timeTrack = getTimeTrack();
    KTList* markers = timeTrack ? timeTrack->getTimeMarkers() : nullptr;
    if (!markers || markers->getCount() == 0)
        return nullptr;
    if (!_selectedTimeMarker)
        return static_cast<QVTimeMarker*>(markers->getObjectAtIndex(markers->getCount() - 1));
    const int index = markers->getIndexOfObjectIdenticalTo(_selectedTimeMarker);
    if (index <= 0)
        return nullptr;
    return static_cast<QVTimeMarker*>(markers->getObjectAtIndex(index - 1));
}

_KTRect QVHrmvHorizRulerView::getMarkerTitleRect(QVTimeMarker* marker)
{
    if (!marker)
        return KTZeroRect;
    const float x = std::trunc(anchorX() + pixPerSecond() * float(marker->getStartTime()) + 0.5f);
    KTString* title = marker->getTitle();
    const float width = title ? getTimeMarkerFont()->getSizeOfString(title).width : 0;
    return KTMakeRect(x, getBounds().height - 12, width + 10, 12);
}

QVTimeMarker* QVHrmvHorizRulerView::getMarkerForPoint(_KTPoint point)
{
    QVTimeTrack* timeTrack = getTimeTrack();
    KTList* markers = timeTrack ? timeTrack->getTimeMarkers() : nullptr;
    for (int i = 0; markers && i < markers->getCount(); ++i) {
        auto* marker = static_cast<QVTimeMarker*>(markers->getObjectAtIndex(i));
        if (KTPointInRect(point, getMarkerTitleRect(marker)))
            return marker;
    }
    return nullptr;
}

void QVHrmvHorizRulerView::startEditingMarkerTitle(QVTimeMarker* marker)
{
    KTWindow* window = getEffectiveWindow();
    if (!marker || !window)
        return;
    closeMarkerTitleField();
    const _KTRect rect = getMarkerTitleRect(marker);
    const _KTPoint origin = transformPointToWindow(KTMakePoint(rect.x, rect.y - (18 - rect.height) / 2));
    KTRef<KTTextField> field = KTRef<KTTextField>::adopt(KTNewObject<KTTextField>());
    field->setFrame(KTMakeRect(origin.x, origin.y, std::max(100.0f, rect.width + 12), 18));
    field->setFont(KTFont::getSmallSystemFont());
    field->setResponder(this);
    field->setActionName(KTSTR("EditMarkerTitle"));
    field->setTitle(marker->getTitle());
    window->addView(field.get());
    field->startEditing();
    _markerTitleField = field.get();
    _markerTitleField->retain();
    KTAssign(_editedMarker, marker);
    setSelectedTimeMarker(marker);
}

// Closes an open title field without renaming.
void QVHrmvHorizRulerView::closeMarkerTitleField()
{
    if (!_markerTitleField)
        return;
    _markerTitleField->removeFromSuperview();
    KTReleaseAndClear(_markerTitleField);
    KTReleaseAndClear(_editedMarker);
}

void QVHrmvHorizRulerView::finishEditingMarkerTitle(KTTextField* field)
{
    KTRef<KTTextField> keep = KTRef<KTTextField>::retain(field);
    KTRef<QVTimeMarker> marker = KTRef<QVTimeMarker>::retain(_editedMarker);
    KTString* text = field ? field->getTitle() : nullptr;
    if (marker && text && text->getLength() > 0)
        marker->setSmartTitle(text);
    if (field)
        field->removeFromSuperview();
    // Renaming is not a step of its own.
    if (KTUndoManager* manager = marker ? marker->getUndoManager() : nullptr)
        manager->clearMethodInvocations();
    KTReleaseAndClear(_markerTitleField);
    KTReleaseAndClear(_editedMarker);
    if (KTWindow* window = getEffectiveWindow()) {
        window->getRootView()->setNeedsDisplay();
        if (KTView* view = getDocumentView())
            window->setFirstResponder(view);
    }
    setNeedsDisplay();
}

//==============================================================================
// Actions

void QVHrmvHorizRulerView::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (name && name->isEqualToCString("EditMarkerTitle")) {
        finishEditingMarkerTitle(_markerTitleField);
        return;
    }
    QVHrmvRulerView::handleAction(action);
}
