// The names of an undo manager's steps, as tests compare them.
#pragma once

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"

#include <string>
#include <vector>

// Closes the open step, as the event loop does after an event, and answers the
// names of all closed steps, oldest first ("(unnamed)" for a step without one).
inline std::vector<std::string> closedUndoStepNames(KTUndoManager* undo)
{
    undo->newUndoFrame();
    std::vector<std::string> names;
    KTList* stack = undo->_getUndoStack();
    for (int i = 0; stack && i < stack->getCount(); ++i) {
        KTString* name = static_cast<KTUndoStackFrame*>(stack->getObjectAtIndex(i))->getActionName();
        names.push_back(name ? name->getCString() : "(unnamed)");
    }
    return names;
}
