// The arrangement document's changes that no undo step records.
#include "Common/UserInterface/Documents/QVArrangementDocument.h"

void QVArrangementDocument::setHasChangesOutsideUndo(bool flag)
{
    _hasChangesOutsideUndo = flag;
    reflectSaveState();
}

bool QVArrangementDocument::hasChanges() { return _hasChangesOutsideUndo || KTDocument::hasChanges(); }

void QVArrangementDocument::save()
{
    KTDocument::save();
    if (didSave())
        setHasChangesOutsideUndo(false);
}
