// OVEditorView: the note editor on the instrument panel's editor tab. It
// shows the phrase of the selected key mapping and edits it in place; the
// panel's controller hands it the key mapping and asks, while a gesture is in
// progress, not to be disturbed by the auto-selection of played keys.
//
//     editor->setProcessorController(controller);   // not retained
//     editor->setKeyMapping(mapping);               // retained; shows its arrangement
//     if (!editor->isHandlingMouseEvent()) ...
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/MelodyViews/QVEditorView.h"

class OVInstrument;
class OVKeyMapping;
class OVProcessorController;
class QVMelody;

class OVEditorView : public QVEditorView {
    KT_DECLARE_CLASS(OVEditorView)
public:
    void releaseObjects() override;
    bool handleEvent(KTEvent* event) override;

    //==============================================================================
    // What the panel calls

    // Retains the mapping and shows its arrangement (none without one).
    void setKeyMapping(OVKeyMapping* mapping);
    OVKeyMapping* getKeyMapping() const { return _keyMapping; }
    void setProcessorController(OVProcessorController* controller) { _processorController = controller; }
    OVProcessorController* getProcessorController() const { return _processorController; }
    // True from a mouse-down to its mouse-up.
    bool isHandlingMouseEvent() const { return _handlingMouseEvent; }
    // The key mapping's instrument, or nil.
    OVInstrument* getInstrument();
    // The first melody shown, or nil.
    QVMelody* getMelody();

private:
    OVKeyMapping* _keyMapping = nullptr;
    bool _handlingMouseEvent = false;
    OVProcessorController* _processorController = nullptr;
};

KTObject* _KTNew_OVEditorView();
