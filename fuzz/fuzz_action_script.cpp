// Action scripts from arbitrary bytes: reading either answers a queue whose
// every action has a name, carries no "action" entry in its user info and is
// found again by that name, or raises "ScriptingException"; it never crashes
// and never raises anything else. The script is not run: its action names
// could end the process the way a user's command does.
#include "FuzzSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTActionQueue.h"

ZEPHRA_FUZZ_TARGET(fuzz_action_script)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTFilePath* path = fuzzWriteScratchFile(data, size);
    if (!path)
        return 0;
    KTActionQueue* queue = KTNewObject<KTActionQueue>();
    queue->autorelease();
    KTException* raised = KTCatchException([&] { queue->initWithContentsOfFile(path); });
    if (raised) {
        if (!raised->getName() || !raised->getName()->isEqualToCString("ScriptingException"))
            std::abort();
        return 0;
    }
    KTList* actions = queue->getActions();
    for (int i = 0; i < actions->getCount(); ++i) {
        auto* action = static_cast<KTAction*>(actions->getObjectAtIndex(i));
        KTString* name = action->getName();
        if (!name || action->getUserInfo()->getObjectForKey(KTSTR("action")))
            std::abort();
        if (!queue->getActionsWithName(name)->containsObjectIdenticalTo(action))
            std::abort();
    }
    return 0;
}
