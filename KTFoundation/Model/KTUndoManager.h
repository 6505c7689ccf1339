// KTUndoManager: records, for every change of the model, the calls that take
// it back, groups them into steps (KTUndoStackFrame) and runs them backwards
// on undo; the calls that undo registers become the redo step.
//
//     manager->registerMethodMethodCallForObject(track, "setTitle", "v@", oldTitle);
//     manager->newUndoFrame();   // the event loop closes a step per event
//     manager->undo();           // track->setTitle(oldTitle)
//
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstdarg>

class KTMethodInvocation;

// One undo step: its calls in registration order and the name the Undo and
// Redo menu items show.
class KTUndoStackFrame : public KTObject {
    KT_DECLARE_CLASS(KTUndoStackFrame)
public:
    void initObject() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;

    void addMethodInvocation(KTMethodInvocation* invocation);
    void setActionName(KTString* name) { KTAssign(_actionName, name); }
    KTString* getActionName() const { return _actionName; }
    KTList* getMethodInvocations();
    int getMethodInvocationCount();
    int getCurrentMethodInvocationIndex() { return getMethodInvocationCount(); }
    void clearMethodInvocationsAfterIndex(int index);

    // Each once, in first-seen order.
    KTList* getTargetObjects();
    KTList* getRetainedArgumentObjects();
    KTList* getMethodNames();
    int getUsedMemorySize();

private:
    KTList* _invocations = nullptr;
    KTString* _actionName = nullptr;
};

class KTUndoManager : public KTObject {
    KT_DECLARE_CLASS(KTUndoManager)
public:
    KTUndoManager();

    void initObject() override;
    void releaseObjects() override;
    // The steps are archived with their calls, so a manager read back can
    // undo what was recorded before it was written.
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;

    //==============================================================================
    // Process-wide settings

    static void setDefaultNumberOfLevels(int levels);
    static int getDefaultNumberOfLevels();
    // The undo manager of the main document; the event loop closes its steps.
    static void setCurrentUndoManager(KTUndoManager* manager);
    static KTUndoManager* getCurrentUndoManager();

    //==============================================================================
    // Recording

    void registerMethodInvocation(KTMethodInvocation* invocation);
    // The arguments follow the signature after its result character.
    void registerMethodMethodCallForObjectWithArguments(KTObject* target, const char* methodName, const char* signature, va_list args);
    void registerMethodMethodCallForObject(KTObject* target, const char* methodName, const char* signature, ...);
    // Keeps only the first call per target and method name in a step, so a
    // value changed many times is restored to its value before the step.
    void registerAndFreezeMethodMethodCallForObjectWithArguments(KTObject* target, const char* methodName, const char* signature, va_list args);
    void clearMethodInvocations();
    void freezeMethodInvocations() { _isFrozen = true; }
    void unfreezeMethodInvocations() { _isFrozen = false; }
    bool methodInvocationsAreFrozen() const { return _isFrozen; }
    int getCurrentMethodInvocationIndex();
    void clearMethodInvocationsAfterIndex(int index);
    void registerActionName(KTString* name);
    void registerActionNameIfNeeded(KTString* name);
    void setAutocreateActionNamesEnabled(bool enabled) { _autocreatesActionNames = enabled; }
    bool isAutocreateActionNamesEnabled() const { return _autocreatesActionNames; }
    KTString* autocreateActionNameForFrame(KTUndoStackFrame* frame);

    //==============================================================================
    // Steps

    void newUndoFrame();
    // An exception raised by a call of the step ends the undo: the step is
    // dropped and the exception passes on.
    void undo();
    void redo();
    bool canUndo();
    bool canRedo();
    KTUndoStackFrame* getNextUndoStackFrame();
    bool isPerformingUndo() const { return _isPerformingUndo; }
    bool hasChangesInCurrentStackFrame();
    void clearRedoStack();
    void clearStack();
    void setNumberOfLevels(int levels);
    int getNumberOfLevels() const { return _numberOfLevels; }

    //==============================================================================
    // Saved state

    void objectsWereSaved();
    bool stateIsSaved();
    bool hasChanges();

    //==============================================================================
    // Menu texts and diagnostics

    KTString* getNextUndoActionName();
    KTString* getNextRedoActionName();
    KTList* getUndoActionNames();
    KTList* getRedoActionNames();
    KTString* getUndoStackDescription();
    KTString* getCurrentUndoFrameDescription();

    KTUndoStackFrame* _getCurrentFrame() const { return _currentFrame; }
    KTList* _getUndoStack() const { return _undoStack; }
    KTList* _getRedoStack() const { return _redoStack; }

private:
    // Where the last save left the model. A saved state that undo or the level
    // limit took away is lost, which is not the same as saved with no steps.
    enum class SaveMark { noSteps, frame, lost };

    KTMethodInvocation* newInvocation(KTObject* target, const char* methodName, const char* signature, va_list args);
    void startNewCurrentFrame();
    bool isMark(KTUndoStackFrame* frame) const;
    bool markIsTopOfUndoStack();
    void loseMarkIfIn(KTList* frames);
    void loseMarkIf(KTUndoStackFrame* frame);
    void post(const char* notificationName);
    void perform(bool isUndo);

    int32_t _numberOfLevels = 0;
    KTList* _undoStack = nullptr;
    KTList* _redoStack = nullptr;
    KTUndoStackFrame* _currentFrame = nullptr;
    KTUndoStackFrame* _savedFrame = nullptr;
    SaveMark _saveMark = SaveMark::noSteps;
    bool _isFrozen = false;
    bool _isPerformingUndo = false;
    bool _framesDropped = false;
    KTList* _frozenInvocations = nullptr;
    bool _autocreatesActionNames = false;
};

KTObject* _KTNew_KTUndoStackFrame();
KTObject* _KTNew_KTUndoManager();
