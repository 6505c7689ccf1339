/*
 * Carries parameter changes from an editor's controls to its processor, and the processor's change
 * flags back to the controls. A request passes through setProcessorParameterAtIndex to the
 * delegate, whose default writes straight into the processor; the undoable form records the way
 * back first. One flag storage serves whichever processor is current, so it is unregistered from
 * the old one before it is registered with the next. On idle, each flag found set becomes one call
 * of a virtual method that subclasses override.
 */
#include "KTAudio/UserInterface/Processors/KTAudioProcessorController.h"

#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"

namespace {

// Unpacks a call made by name. Arguments count from 1, in the order value, index; the tracking
// state is not among them, so 0 is passed.
intptr_t invokeSetProcessorParameterAtIndex(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<KTAudioProcessorController*>(self)->setProcessorParameterAtIndex(
        KTGetTypedArgument<float>("float", 1, arguments), KTGetTypedArgument<int>("int", 2, arguments), 0);
    return 0;
}

intptr_t invokeEditProcessorParameterAtIndex(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<KTAudioProcessorController*>(self)->editProcessorParameterAtIndex(
        KTGetTypedArgument<float>("float", 1, arguments), KTGetTypedArgument<int>("int", 2, arguments),
        KTCast<KTUndoManager>(KTGetTypedArgument<KTObject*>("KTUndoManager *", 3, arguments)), 0);
    return 0;
}

} // namespace

// An undo manager replays calls by these names, so the second one must stay equal to the string
// that editProcessorParameterAtIndex registers.
KT_IMPLEMENT_CLASS(KTAudioProcessorController, KTViewController)
KT_IMPLEMENT_METHOD_TABLE(KTAudioProcessorController, KTViewController,
    KT_METHOD("setProcessorParameterAtIndex", &invokeSetProcessorParameterAtIndex),
    KT_METHOD("editProcessorParameterAtIndex", &invokeEditProcessorParameterAtIndex))

void KTAudioProcessorControllerDelegate::audioProcessorControllerRequestsSetProcessorParameterAtIndex(
    KTAudioProcessorController* controller, float value, int32_t index, KTActionTrackingState)
{
    if (KTAudioProcessor* processor = controller ? controller->getAudioProcessor() : nullptr)
        processor->setParameterAtIndex(value, index);
}

void KTAudioProcessorController::initObject()
{
    KTViewController::initObject();
    // Made before any processor is set, because setAudioProcessor hands the storage over without
    // testing it.
    _changeFlags = KTNewObject<KTStorage>();
}

void KTAudioProcessorController::releaseObjects()
{
    // Unregistering waits for every flag-setting pass under way, so no other
    // thread writes into the storage once it is released.
    if (_audioProcessor && _changeFlags)
        _audioProcessor->unregisterChangeFlagStorage(_changeFlags);
    KTReleaseAndClear(_audioProcessor);
    KTReleaseAndClear(_changeFlags);
    _processorControllerDelegate = nullptr;
    KTViewController::releaseObjects();
}

//==============================================================================
// The processor

void KTAudioProcessorController::setAudioProcessor(KTAudioProcessor* processor)
{
    if (_audioProcessor)
        _audioProcessor->unregisterChangeFlagStorage(_changeFlags);
    // By now the old processor no longer knows the storage, so it can go away here if this was its
    // last reference. For the same processor the assignment is skipped and only the registration
    // is renewed.
    if (processor != _audioProcessor)
        KTAssign(_audioProcessor, processor);
    if (_audioProcessor)
        _audioProcessor->registerChangeFlagStorage(_changeFlags);
}

KTAudioProcessor* KTAudioProcessorController::getAudioProcessor() { return _audioProcessor; }

//==============================================================================
// Parameter changes

void KTAudioProcessorController::setProcessorParameterAtIndex(float value, int32_t index, KTActionTrackingState trackingState)
{
    if (_processorControllerDelegate)
        _processorControllerDelegate->audioProcessorControllerRequestsSetProcessorParameterAtIndex(this, value, index, trackingState);
}

void KTAudioProcessorController::editProcessorParameterAtIndex(float value, int32_t index, KTUndoManager* undoManager,
    KTActionTrackingState trackingState)
{
    if (undoManager && _audioProcessor) {
        // The old value has to be read before the new one is set. With parameter 3 at 0.2, an edit
        // to 0.7 records edit(0.2, 3); replaying that passes the undo manager again, finds 0.7 and
        // records edit(0.7, 3), so the undo can itself be reversed. In "vfi@" the letters stand
        // for no result, a float, an int and an object.
        undoManager->registerMethodMethodCallForObject(this, "editProcessorParameterAtIndex", "vfi@",
            double(_audioProcessor->getParameterAtIndex(index)), int(index), undoManager);
    }
    setProcessorParameterAtIndex(value, index, trackingState);
}

//==============================================================================
// Polling the change flags

void KTAudioProcessorController::idle() { updateControlsIfNeeded(); }

void KTAudioProcessorController::updateControlsIfNeeded()
{
    // The count is read on every step: a refresh may set another processor,
    // which sizes the storage anew.
    for (int32_t index = 0; _changeFlags && index < _changeFlags->getCount(); ++index)
        if (KTAudioProcessor::takeChangeFlag(_changeFlags, index))
            updateControlsForChangeFlagAtIndex(index);
}

void KTAudioProcessorController::updateControlsForChangeFlagAtIndex(int32_t) {}

void KTAudioProcessorController::updateControls() {}
