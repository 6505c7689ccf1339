// The arrangement document's changes that no undo step records.
#include "Common/UserInterface/Documents/QVArrangementDocument.h"

#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "KTUserInterface/Application/KTApplication.h"

void QVArrangementDocument::setHasChangesOutsideUndo(bool flag)
{
    _hasChangesOutsideUndo = flag;
    reflectSaveState();
}

bool QVArrangementDocument::hasChanges() { return _hasChangesOutsideUndo || KTDocument::hasChanges(); }

void QVArrangementDocument::save()
{
    // Read before the inherited save, which may give the document its first path; asked
    // afterwards, a first save and a repeated one would look alike.
    const bool hadFilePath = getFilePath() != nullptr;
    if (!_isSavingAs)
        prepareSave();
    KTDocument::save();
    // After a save that did not go through the flag stays, so hasChanges() goes on answering true.
    if (didSave())
        setHasChangesOutsideUndo(false);
    if (hadFilePath)
        return;
    if (auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication()))
        application->currentArrangementFilePathDidChange();
}
