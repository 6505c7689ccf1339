// KTUndoManager and KTUndoStackFrame.
#include "KTFoundation/Model/KTUndoManager.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <cstring>
#include <string>

// Records method calls that reverse changes and replays them for undo and redo. Calls collect in
// an open frame; newUndoFrame() closes it onto the undo stack and empties the redo stack.
// Performing a step runs its calls backwards, and the inverses they register fill the open frame,
// which then goes to the opposite stack. A save mark points at the frame that was newest at the
// last save, and it has to be given up before that frame is dropped. Archives restore the level
// limit, both stacks and the open frame.
KT_IMPLEMENT_CLASS(KTUndoStackFrame, KTObject)
KT_IMPLEMENT_CLASS(KTUndoManager, KTObject)

//==============================================================================
// KTUndoStackFrame

void KTUndoStackFrame::initObject()
{
    KTObject::initObject();
    _invocations = KTNewObject<KTList>();
}

void KTUndoStackFrame::releaseObjects()
{
    KTReleaseAndClear(_invocations);
    KTReleaseAndClear(_actionName);
    KTObject::releaseObjects();
}

void KTUndoStackFrame::encodeWithCoder(KTCoder* coder)
{
    // The order, base part, calls and then name, is the archive format; initWithCoder() must read
    // it in the same order.
    KTObject::encodeWithCoder(coder);
    coder->encodeObject(_invocations);
    coder->encodeObject(_actionName);
}

void KTUndoStackFrame::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    // Both slots are read before either is checked, so a rejected first object does not shift the
    // reading of the second.
    KTObject* invocations = coder->decodeObject();
    KTObject* name = coder->decodeObject();
    // Archives come from files: a slot of the wrong class leaves the default.
    if (invocations && invocations->isKindOfClassWithName(KTSTR("KTList")))
        KTAssign(_invocations, static_cast<KTList*>(invocations));
    if (name && name->isKindOfClassWithName(KTSTR("KTString")))
        KTAssign(_actionName, static_cast<KTString*>(name));
}

void KTUndoStackFrame::addMethodInvocation(KTMethodInvocation* invocation)
{
    KTAssert(_invocations);
    KTAssert(invocation);
    _invocations->addObject(invocation);
}

KTList* KTUndoStackFrame::getMethodInvocations()
{
    KTAssert(_invocations);
    return _invocations;
}

int KTUndoStackFrame::getMethodInvocationCount() { return _invocations ? _invocations->getCount() : 0; }

void KTUndoStackFrame::clearMethodInvocationsAfterIndex(int index)
{
    // The argument is the number of calls to keep: with 5 calls and an index of 3, the last two
    // go. The extra test against 0 ends the loop for a negative index, which empties the list.
    while (_invocations && _invocations->getCount() > index && _invocations->getCount() > 0)
        _invocations->removeLastObject();
}

static KTList* newAutoreleasedList() { return static_cast<KTList*>(KTNewObject<KTList>()->autorelease()); }

static KTMethodInvocation* invocationAt(KTList* invocations, int i)
{
    return static_cast<KTMethodInvocation*>(invocations->getObjectAtIndex(i));
}

KTList* KTUndoStackFrame::getTargetObjects()
{
    KTList* targets = newAutoreleasedList();
    // Targets are compared by identity, so two equal but distinct objects are both listed, each of
    // them once and in order of first use.
    for (int i = 0; i < getMethodInvocationCount(); ++i)
        if (KTObject* target = invocationAt(_invocations, i)->getTarget(); target && !targets->containsObjectIdenticalTo(target))
            targets->addObject(target);
    return targets;
}

KTList* KTUndoStackFrame::getRetainedArgumentObjects()
{
    KTList* objects = newAutoreleasedList();
    for (int i = 0; i < getMethodInvocationCount(); ++i) {
        // An invocation may give no list at all, which is skipped like an empty one.
        KTList* retained = invocationAt(_invocations, i)->getRetainedArgumentObjects();
        for (int j = 0; retained && j < retained->getCount(); ++j)
            if (!objects->containsObjectIdenticalTo(retained->getObjectAtIndex(j)))
                objects->addObject(retained->getObjectAtIndex(j));
    }
    return objects;
}

KTList* KTUndoStackFrame::getMethodNames()
{
    KTList* names = newAutoreleasedList();
    for (int i = 0; i < getMethodInvocationCount(); ++i) {
        const char* selector = invocationAt(_invocations, i)->getSelector();
        KTString* name = KTString::createWithCString(selector ? selector : "");
        // Names are fresh string objects, so the duplicate test has to go by equality and not by
        // identity as for targets.
        if (!names->containsObject(name))
            names->addObject(name);
    }
    return names;
}

int KTUndoStackFrame::getUsedMemorySize()
{
    int size = 0;
    for (int i = 0; i < getMethodInvocationCount(); ++i)
        size += invocationAt(_invocations, i)->getUsedMemorySize();
    return size;
}

//==============================================================================
// Process-wide settings

static int32_t gDefaultNumberOfLevels = 0;
// Holds a reference of its own through KTAssign, so the current manager stays alive until another
// one, or nil, is set.
static KTUndoManager* gCurrentUndoManager = nullptr;

void KTUndoManager::setDefaultNumberOfLevels(int levels)
{
    KTAssert(levels > 0);
    // Affects managers created afterwards; existing ones took their limit in the constructor.
    gDefaultNumberOfLevels = levels;
}

// Gives 0 until a default is set or the first manager is constructed.
int KTUndoManager::getDefaultNumberOfLevels() { return gDefaultNumberOfLevels; }

void KTUndoManager::setCurrentUndoManager(KTUndoManager* manager) { KTAssign(gCurrentUndoManager, manager); }
KTUndoManager* KTUndoManager::getCurrentUndoManager() { return gCurrentUndoManager; }

//==============================================================================
// Lifecycle

KTUndoManager::KTUndoManager()
{
    // Zero stands for "not set". The fallback is stored, so later calls to
    // getDefaultNumberOfLevels() report 25 as well.
    if (gDefaultNumberOfLevels == 0)
        gDefaultNumberOfLevels = 25;
    _numberOfLevels = gDefaultNumberOfLevels;
}

void KTUndoManager::initObject()
{
    KTObject::initObject();
    _undoStack = KTNewObject<KTList>();
    _redoStack = KTNewObject<KTList>();
    _currentFrame = KTNewObject<KTUndoStackFrame>();
    _frozenInvocations = KTNewObject<KTList>();
}

void KTUndoManager::releaseObjects()
{
    KTReleaseAndClear(_undoStack);
    KTReleaseAndClear(_redoStack);
    KTReleaseAndClear(_currentFrame);
    KTReleaseAndClear(_frozenInvocations);
    // The mark is a plain pointer without a reference, so it is cleared and not released.
    _savedFrame = nullptr;
    KTObject::releaseObjects();
}

void KTUndoManager::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    // initWithCoder() reads these four values in this order.
    coder->encodeInt(_numberOfLevels);
    coder->encodeObject(_undoStack);
    coder->encodeObject(_redoStack);
    coder->encodeObject(_currentFrame);
}

// Archives come from files: a stack that is not a list of frames would be
// cast on the next undo, so it leaves the manager's own empty stack in place.
static bool isListOfFrames(KTObject* object)
{
    if (!object || !object->isKindOfClassWithName(KTSTR("KTList")))
        return false;
    KTList* list = static_cast<KTList*>(object);
    // One nil or foreign entry rejects the whole list, since a step left out of the middle would
    // make the remaining ones restore wrong states.
    for (int i = 0; i < list->getCount(); ++i)
        if (!list->getObjectAtIndex(i) || !list->getObjectAtIndex(i)->isKindOfClassWithName(KTSTR("KTUndoStackFrame")))
            return false;
    return true;
}

void KTUndoManager::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    const int32_t levels = coder->decodeInt();
    // A limit below one would drop every step at the next close.
    if (levels > 0)
        _numberOfLevels = levels;
    // All three objects are read before any is judged, which keeps the reading position
    // independent of what is accepted.
    KTObject* undoStack = coder->decodeObject();
    KTObject* redoStack = coder->decodeObject();
    KTObject* currentFrame = coder->decodeObject();
    if (isListOfFrames(undoStack))
        KTAssign(_undoStack, static_cast<KTList*>(undoStack));
    if (isListOfFrames(redoStack))
        KTAssign(_redoStack, static_cast<KTList*>(redoStack));
    if (currentFrame && currentFrame->isKindOfClassWithName(KTSTR("KTUndoStackFrame")))
        KTAssign(_currentFrame, static_cast<KTUndoStackFrame*>(currentFrame));
}

//==============================================================================
// Recording

void KTUndoManager::registerMethodInvocation(KTMethodInvocation* invocation)
{
    KTAssert(_currentFrame);
    KTAssert(invocation);
    // While frozen, the call is ignored without an error.
    if (!_isFrozen)
        _currentFrame->addMethodInvocation(invocation);
}

KTMethodInvocation* KTUndoManager::newInvocation(KTObject* target, const char* methodName, const char* signature, va_list args)
{
    // The caller owns the returned invocation and must release it. The signature is set before the
    // arguments because a va_list can only be read when the types in it are known.
    KTMethodInvocation* invocation = KTNewObject<KTMethodInvocation>();
    invocation->setSelector(methodName);
    invocation->setTarget(target);
    invocation->setMethodSignature(signature);
    invocation->setArgumentsByVAList(args);
    return invocation;
}

void KTUndoManager::registerMethodMethodCallForObjectWithArguments(KTObject* target, const char* methodNameString,
    const char* signatureString, va_list args)
{
    KTAssert(target);
    KTAssert(methodNameString);
    KTAssert(signatureString);
    // Frozen registrations are dropped before any work is done for them.
    if (_isFrozen)
        return;
    KTMethodInvocation* invocation = newInvocation(target, methodNameString, signatureString, args);
    registerMethodInvocation(invocation);
    // The open frame's list keeps its own reference, so the one from newInvocation() is given up
    // here.
    invocation->release();
}

void KTUndoManager::registerMethodMethodCallForObject(KTObject* target, const char* methodName, const char* signature, ...)
{
    // The variable arguments must match the signature string; the compiler cannot check this.
    va_list args;
    va_start(args, signature);
    registerMethodMethodCallForObjectWithArguments(target, methodName, signature, args);
    va_end(args);
}

void KTUndoManager::registerAndFreezeMethodMethodCallForObjectWithArguments(KTObject* target, const char* methodNameString,
    const char* signatureString, va_list args)
{
    KTAssert(target);
    KTAssert(methodNameString);
    KTAssert(signatureString);
    KTAssert(_frozenInvocations);
    // Invocations keep copies of their names, so names are compared by text.
    for (int i = 0; i < _frozenInvocations->getCount(); ++i) {
        KTMethodInvocation* frozen = invocationAt(_frozenInvocations, i);
        if (frozen->getTarget() == target && std::strcmp(frozen->getSelector(), methodNameString) == 0)
            return;
    }
    KTMethodInvocation* invocation = newInvocation(target, methodNameString, signatureString, args);
    registerMethodInvocation(invocation);
    // Remembered until newUndoFrame() empties the list, after which the same method registers
    // again.
    _frozenInvocations->addObject(invocation);
    invocation->release();
}

void KTUndoManager::startNewCurrentFrame()
{
    KTUndoStackFrame* fresh = KTNewObject<KTUndoStackFrame>();
    // KTAssign retains the new frame and lets go of the old one, so the creation reference is
    // released next. A closed frame survives this only because a stack already holds it.
    KTAssign(_currentFrame, fresh);
    fresh->release();
}

void KTUndoManager::clearMethodInvocations()
{
    // The mark goes first: the open frame may be freed below, and a later frame at the same
    // address would otherwise pass for the saved one.
    loseMarkIf(_currentFrame);
    startNewCurrentFrame();
}

// Can be taken as a position and passed to clearMethodInvocationsAfterIndex() later, to drop just
// the calls registered since then.
int KTUndoManager::getCurrentMethodInvocationIndex() { return _currentFrame ? _currentFrame->getMethodInvocationCount() : 0; }

void KTUndoManager::clearMethodInvocationsAfterIndex(int index)
{
    if (_currentFrame)
        _currentFrame->clearMethodInvocationsAfterIndex(index);
}

void KTUndoManager::registerActionName(KTString* name)
{
    KTAssert(_currentFrame);
    _currentFrame->setActionName(name);
}

void KTUndoManager::registerActionNameIfNeeded(KTString* name)
{
    // A name that is already set wins, so a general name can be offered without replacing a more
    // specific one.
    if (_currentFrame && !_currentFrame->getActionName())
        registerActionName(name);
}

KTString* KTUndoManager::autocreateActionNameForFrame(KTUndoStackFrame*)
{
    KTNotImplemented("autocreateActionNameForFrame", "KTFoundation/KTUndoManager");
}

//==============================================================================
// Save mark

bool KTUndoManager::isMark(KTUndoStackFrame* frame) const { return _saveMark == SaveMark::frame && frame && _savedFrame == frame; }

bool KTUndoManager::markIsTopOfUndoStack()
{
    // With no steps on the stack, only a save made in that same condition matches.
    if (_undoStack->getCount() == 0)
        return _saveMark == SaveMark::noSteps;
    // Saved with step B on top, then step C closed and undone: B is on top again and the state
    // counts as saved.
    return isMark(static_cast<KTUndoStackFrame*>(_undoStack->getLastObject()));
}

void KTUndoManager::loseMarkIf(KTUndoStackFrame* frame)
{
    if (isMark(frame)) {
        // "Lost" differs from "no steps": emptying the undo stack later does not make a lost mark
        // match.
        _saveMark = SaveMark::lost;
        _savedFrame = nullptr;
    }
}

void KTUndoManager::loseMarkIfIn(KTList* frames)
{
    // The list is searched by identity, and only while a frame is marked at all.
    if (_saveMark == SaveMark::frame && frames->containsObjectIdenticalTo(_savedFrame))
        loseMarkIf(_savedFrame);
}

void KTUndoManager::objectsWereSaved()
{
    // An open frame with calls is newer than anything on the stack, so it is marked first. When
    // newUndoFrame() moves it to the undo stack, the object stays the same and the mark remains
    // valid.
    if (hasChangesInCurrentStackFrame()) {
        _saveMark = SaveMark::frame;
        _savedFrame = _currentFrame;
    } else if (_undoStack->getCount() > 0) {
        _saveMark = SaveMark::frame;
        _savedFrame = static_cast<KTUndoStackFrame*>(_undoStack->getLastObject());
    } else {
        _saveMark = SaveMark::noSteps;
        _savedFrame = nullptr;
    }
}

bool KTUndoManager::stateIsSaved()
{
    // The marked open frame is checked first, since its calls would otherwise be reported as
    // unsaved changes.
    if (isMark(_currentFrame))
        return true;
    if (hasChangesInCurrentStackFrame())
        return false;
    return markIsTopOfUndoStack();
}

bool KTUndoManager::hasChanges()
{
    if (isMark(_currentFrame))
        return false;
    if (!hasChangesInCurrentStackFrame() && markIsTopOfUndoStack())
        return false;
    // A lost saved state cannot be reached again by undo or redo.
    return _saveMark == SaveMark::lost || _framesDropped || hasChangesInCurrentStackFrame() || _undoStack->getCount() > 0;
}

//==============================================================================
// Steps

void KTUndoManager::post(const char* notificationName)
{
    // Posted immediately with this manager as the sender, so observers run before the calling
    // method continues.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTString::createStaticWithConstCString(notificationName), this,
        nullptr, KTPostNow);
}

bool KTUndoManager::canUndo() { return _undoStack && _undoStack->getCount() > 0; }
bool KTUndoManager::canRedo() { return _redoStack && _redoStack->getCount() > 0; }

KTUndoStackFrame* KTUndoManager::getNextUndoStackFrame()
{
    return canUndo() ? static_cast<KTUndoStackFrame*>(_undoStack->getLastObject()) : nullptr;
}

bool KTUndoManager::hasChangesInCurrentStackFrame() { return _currentFrame && _currentFrame->getMethodInvocationCount() > 0; }

void KTUndoManager::newUndoFrame()
{
    KTAssert(_currentFrame);
    KTAssert(_currentFrame->getMethodInvocations());
    // An empty frame is not pushed and leaves the redo stack alone, so closing twice in a row does
    // no harm.
    if (_currentFrame->getMethodInvocationCount() > 0) {
        // The stack must take the frame before a new one replaces it, as that replacement gives up
        // the manager's reference.
        _undoStack->addObject(_currentFrame);
        startNewCurrentFrame();
        // The mark is checked while the redo frames still exist; the new step makes them
        // unreachable.
        loseMarkIfIn(_redoStack);
        _redoStack->removeAllObjects();
        // With a limit of 25, the 26th step pushes out the one at index 0, the oldest.
        while (_undoStack->getCount() > _numberOfLevels) {
            loseMarkIf(static_cast<KTUndoStackFrame*>(_undoStack->getFirstObject()));
            _undoStack->removeObjectAtIndex(0);
            _framesDropped = true;
        }
        post("KTUndoManagerStackFrameDidChangeNotification");
    }
    // Reached for empty frames too, so a freeze never lasts beyond the end of a step.
    _isFrozen = false;
    _frozenInvocations->removeAllObjects();
}

void KTUndoManager::perform(bool isUndo)
{
    // One routine serves both directions; only the source and target stacks are exchanged.
    KTList* from = isUndo ? _undoStack : _redoStack;
    KTList* to = isUndo ? _redoStack : _undoStack;
    KTAssert(_currentFrame);
    KTAssert(_currentFrame->getMethodInvocations());
    KTAssert(_undoStack);
    KTAssert(_redoStack);
    // Calls still in the open frame become a step of their own. An undo then reverses exactly that
    // step, since it is now on top.
    if (hasChangesInCurrentStackFrame()) {
        KTLog(isUndo ? "KTUndoManager: Current undo frame collected changes before performing undo."
                     : "KTUndoManager: Current undo frame collected changes before performing redo.");
        newUndoFrame();
        // Closing the step emptied the redo stack: nothing is left to redo.
        if (from->getCount() == 0)
            return;
    }
    post("KTUndoManagerWillPerformNotification");
    // The extra reference keeps the frame usable after it is taken off its stack, because its
    // calls and name are needed until then.
    KTRef<KTUndoStackFrame> frame = KTRef<KTUndoStackFrame>::retain(static_cast<KTUndoStackFrame*>(from->getLastObject()));
    KTAssert(frame);
    KTList* invocations = frame->getMethodInvocations();
    KTAssert(invocations);

    // Set for redo as well as for undo.
    _isPerformingUndo = true;
    KTException* failure = KTCatchException([&] {
        // Calls run from last to first, since each one reverses a change made on top of the
        // earlier ones. The inverses they register collect in the open frame, which is empty at
        // this point.
        for (int i = invocations->getCount() - 1; i >= 0; --i)
            invocationAt(invocations, i)->invoke();
    });
    if (failure) {
        // The calls that ran cannot be run again, and the inverses they
        // registered restore only part of the step: both are dropped.
        _isPerformingUndo = false;
        loseMarkIf(frame.get());
        from->removeObjectIdenticalTo(frame.get());
        loseMarkIf(_currentFrame);
        startNewCurrentFrame();
        post("KTUndoManagerStackFrameDidChangeNotification");
        // Raised again only after the stacks, the open frame and the flag are consistent, so a
        // handler can use the manager at once.
        failure->raise();
    }

    // Posted before the open frame is moved, so a call that an observer registers now still
    // belongs to the inverse step.
    post("KTUndoManagerWillFinishPerformingNotification");
    if (!isUndo)
        registerActionName(frame->getActionName());
    if (hasChangesInCurrentStackFrame()) {
        if (isUndo)
            _currentFrame->setActionName(frame->getActionName());
        // Pushed directly and not through newUndoFrame(), which would put the frame on the undo
        // stack in either case and empty the redo stack.
        to->addObject(_currentFrame);
        startNewCurrentFrame();
    }
    loseMarkIf(frame.get());
    // Removed by identity and not as the last entry, so the right frame goes even if the stack
    // changed while the calls ran.
    from->removeObjectIdenticalTo(frame.get());
    _isPerformingUndo = false;
    post("KTUndoManagerDidPerformNotification");
    post("KTUndoManagerStackFrameDidChangeNotification");
}

void KTUndoManager::undo()
{
    if (canUndo())
        perform(true);
}

void KTUndoManager::redo()
{
    if (canRedo())
        perform(false);
}

void KTUndoManager::clearRedoStack()
{
    KTAssert(_redoStack);
    // A saved state that could only be reached by redo is given up along with its frames.
    loseMarkIfIn(_redoStack);
    _redoStack->removeAllObjects();
    post("KTUndoManagerStackFrameDidChangeNotification");
}

void KTUndoManager::clearStack()
{
    KTAssert(_undoStack);
    KTAssert(_redoStack);
    // Nothing is left to undo, so the state now counts as saved with no steps.
    _saveMark = SaveMark::noSteps;
    // Cleared before the stacks are emptied, so the pointer never outlives its frame.
    _savedFrame = nullptr;
    _undoStack->removeAllObjects();
    _redoStack->removeAllObjects();
    // Calls registered but not yet closed into a step are dropped as well.
    startNewCurrentFrame();
    _framesDropped = false;
    post("KTUndoManagerStackFrameDidChangeNotification");
}

void KTUndoManager::setNumberOfLevels(int levels)
{
    KTAssert(levels > 0);
    // The stack is not shortened here. After lowering the limit from 25 to 10 with 20 steps
    // stored, the next closed step makes 21, and newUndoFrame() then drops 11.
    _numberOfLevels = levels;
}

//==============================================================================
// Menu texts and diagnostics

// The conversions of a format in order, each with its flags, width,
// precision and length; a '%' that ends the text counts as a conversion of
// its own, so that it can never match.
static std::string conversionsOf(const char* format)
{
    // "Undo %@" gives "%@|", "%5.2f%%" gives "%5.2f|" and a text ending in a lone '%' gives "%|".
    // The separator keeps neighbouring conversions apart.
    std::string conversions;
    for (const char* c = format; *c; ++c) {
        if (*c != '%')
            continue;
        // An escaped percent sign takes no argument, so both characters are skipped.
        if (c[1] == '%') {
            ++c;
            continue;
        }
        const char* start = c++;
        // The test of *c has to come first: strchr also finds the terminating zero, and the scan
        // would run past the end of the text.
        while (*c && std::strchr("-+ #0123456789.*hlLqjzt", *c))
            ++c;
        // The conversion letter is included in the length, except at the end of the text, where
        // there is none.
        conversions.append(start, size_t(*c ? c - start + 1 : c - start));
        conversions += '|';
        if (!*c)
            break;
    }
    return conversions;
}

// A translated format is used only when it has the original's conversions:
// one that has not (a lone '%', a '%n') would read arguments that are not
// there.
static KTString* formatFor(const char* original, const char* hint)
{
    KTString* translated = KTLocale::getUserLocalizedCString(original, hint);
    // The comparison covers order, flags and widths, so even "% @" in place of "%@" is refused,
    // while the wording around the conversions is free to differ.
    if (conversionsOf(translated->getCString()) == conversionsOf(original))
        return translated;
    KTLog("KTUndoManager: translation \"%s\" of \"%s\" does not match its conversions; the original is used.",
        translated->getCString(), original);
    return KTString::createWithCString(original);
}

static KTString* actionNameFor(KTUndoStackFrame* frame, bool isUndo)
{
    // The plain words are looked up once.
    static KTString* const undoWord = static_cast<KTString*>(KTLocale::getUserLocalizedCString("Undo", "UndoManager")->retain());
    // Both words are retained for the life of the process, so a later change of language does not
    // reach them.
    static KTString* const redoWord = static_cast<KTString*>(KTLocale::getUserLocalizedCString("Redo", "UndoManager")->retain());
    // A missing frame and a frame without a name both give the plain word, so callers may pass nil
    // for an empty stack.
    if (!frame || !frame->getActionName())
        return isUndo ? undoWord : redoWord;
    KTString* format = formatFor(isUndo ? "Undo %@" : "Redo %@", "UndoManager");
    return KTString::createWithFormat(format->getCString(), frame->getActionName());
}

static KTList* actionNamesOf(KTList* stack, bool isUndo)
{
    KTList* names = newAutoreleasedList();
    // Walks from the top of the stack down, so the first name belongs to the step that would be
    // performed next.
    for (int i = stack->getCount() - 1; i >= 0; --i)
        names->addObject(actionNameFor(static_cast<KTUndoStackFrame*>(stack->getObjectAtIndex(i)), isUndo));
    return names;
}

KTString* KTUndoManager::getNextUndoActionName() { return actionNameFor(getNextUndoStackFrame(), true); }

KTString* KTUndoManager::getNextRedoActionName()
{
    // There is no redo counterpart to getNextUndoStackFrame(), so the empty stack is handled here.
    return actionNameFor(canRedo() ? static_cast<KTUndoStackFrame*>(_redoStack->getLastObject()) : nullptr, false);
}

KTList* KTUndoManager::getUndoActionNames() { return actionNamesOf(_undoStack, true); }
KTList* KTUndoManager::getRedoActionNames() { return actionNamesOf(_redoStack, false); }

KTString* KTUndoManager::getUndoStackDescription()
{
    KTString* text = KTString::createWithCString("Current Frame: \n");
    // The output is capped at three frames, counted from the oldest, with up to 30 calls each; the
    // whole text is rebuilt for every line added.
    for (int f = 0; f < 3 && f < _undoStack->getCount(); ++f) {
        text = KTString::createWithFormat("%@Frame %i: \n", text, f);
        KTList* invocations = static_cast<KTUndoStackFrame*>(_undoStack->getObjectAtIndex(f))->getMethodInvocations();
        for (int i = 0; i < 30 && i < invocations->getCount(); ++i)
            text = KTString::createWithFormat("%@    %@\n", text, invocations->getObjectAtIndex(i));
    }
    return text;
}

KTString* KTUndoManager::getCurrentUndoFrameDescription()
{
    KTNotImplemented("getCurrentUndoFrameDescription", "KTFoundation/KTUndoManager");
}
