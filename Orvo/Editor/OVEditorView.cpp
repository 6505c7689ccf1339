// The instrument's note editor: the key mapping it shows.
#include "Orvo/Editor/OVEditorView.h"

#include "KTUserInterface/Events/KTEvent.h"
#include "Orvo/Programs/OVKeyMapping.h"

KT_IMPLEMENT_CLASS(OVEditorView, QVEditorView)

void OVEditorView::releaseObjects()
{
    KTReleaseAndClear(_keyMapping);
    QVEditorView::releaseObjects();
}

bool OVEditorView::handleEvent(KTEvent* event)
{
    if (!event || event->getEventType() != KTMouseDownEvent)
        return QVEditorView::handleEvent(event);
    // The base tracks the mouse until it comes up.
    _handlingMouseEvent = true;
    struct Lower {
        bool& flag;
        ~Lower() { flag = false; }
    } lower{_handlingMouseEvent};
    return QVEditorView::handleEvent(event);
}

void OVEditorView::setKeyMapping(OVKeyMapping* mapping)
{
    KTRef<OVKeyMapping> keep = KTRef<OVKeyMapping>::retain(mapping);
    KTAssign(_keyMapping, mapping);
    setArrangement(mapping ? mapping->getArrangement() : nullptr);
    setNeedsDisplay();
}

OVInstrument* OVEditorView::getInstrument() { return _keyMapping ? _keyMapping->getInstrument() : nullptr; }

QVMelody* OVEditorView::getMelody() { return getCurrentMelody(); }
