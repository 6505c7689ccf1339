// KTAudioProcessorController: the base of every processor editor. It holds
// the processor it edits, hands every parameter change the user asks for to
// its delegate, and keeps the controls in step with the audio thread through
// change flags: one byte per flag in a storage the processor sets (often on
// the audio thread) and that idle polls and clears on the main thread. Its
// processor panel calls idle every 0.05 s.
//
//     class KTMyEditor : public KTAudioProcessorController {
//         void updateControlsForChangeFlagAtIndex(int32_t index) override { ... refresh what flag index names ... }
//         void updateControls() override { ... refresh every control ... }
//     };
//     editor->setProcessorParameterAtIndex(slider->getFloatValue(), 3, 0);   // from a control's action
//
// KTAudioProcessorControllerDelegate: receives the requested changes; its
// default sets the parameter at once with the processor's setParameterAtIndex.
//
// Threads: main thread only; the processor may set the flag bytes from any thread.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <cstdint>

class KTAudioProcessor;
class KTAudioProcessorController;
class KTStorage;
class KTUndoManager;

class KTAudioProcessorControllerDelegate {
public:
    virtual ~KTAudioProcessorControllerDelegate() = default;
    // Sets the parameter of the controller's processor at once; nothing
    // without a processor.
    virtual void audioProcessorControllerRequestsSetProcessorParameterAtIndex(KTAudioProcessorController* controller,
        float value, int32_t index, KTActionTrackingState trackingState);
};

class KTAudioProcessorController : public KTViewController {
    KT_DECLARE_CLASS(KTAudioProcessorController)
    // By name: "setProcessorParameterAtIndex" (value, index) and
    // "editProcessorParameterAtIndex" (value, index, undo manager), both with
    // tracking state 0; this is how an undo manager replays its calls.
    KT_DECLARE_METHOD_TABLE()
public:
    // Makes the change-flag storage.
    void initObject() override;
    // Unregisters the flags from the processor, lets go of it and of the storage.
    void releaseObjects() override;

    //==============================================================================
    // The processor

    // Unregisters the flags from the current processor (also when it is the
    // same one), keeps the new one and registers the flags with it: setting
    // the same processor again sizes and clears the flags anew.
    virtual void setAudioProcessor(KTAudioProcessor* processor);
    virtual KTAudioProcessor* getAudioProcessor();

    //==============================================================================
    // Parameter changes

    // Hands the request to the delegate; nothing without one.
    virtual void setProcessorParameterAtIndex(float value, int32_t index, KTActionTrackingState trackingState);
    // The undoable form: with an undo manager, first records the call that
    // restores the current value, then sets.
    virtual void editProcessorParameterAtIndex(float value, int32_t index, KTUndoManager* undoManager,
        KTActionTrackingState trackingState);
    // Not retained.
    void setProcessorControllerDelegate(KTAudioProcessorControllerDelegate* delegate) { _processorControllerDelegate = delegate; }
    KTAudioProcessorControllerDelegate* getProcessorControllerDelegate() const { return _processorControllerDelegate; }

    //==============================================================================
    // Polling the change flags

    // Calls updateControlsIfNeeded.
    virtual void idle();
    // For every flag in index order that is set: clears it, then refreshes
    // what it names. A change that arrives during the refresh is seen next time.
    virtual void updateControlsIfNeeded();
    // Nothing here; every editor refreshes what the flag names.
    virtual void updateControlsForChangeFlagAtIndex(int32_t index);
    // Nothing here; every editor refreshes all its controls.
    virtual void updateControls();
    KTStorage* getChangeFlags() const { return _changeFlags; }

private:
    KTAudioProcessorControllerDelegate* _processorControllerDelegate = nullptr;
    KTStorage* _changeFlags = nullptr;
    KTAudioProcessor* _audioProcessor = nullptr;
};

KTObject* _KTNew_KTAudioProcessorController();
