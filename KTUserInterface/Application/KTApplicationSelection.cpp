// The application's global selection and the inspector windows that follow it.
#include "KTUserInterface/Application/KTApplication.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Inspectors/KTInspectorPanel.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Pushes the global selection to the inspector panels; the main window's root view supplies it, or
// the application's own selected objects when there is no such view.
void KTApplication::notifyChangedSelection() { gobalSelectionDidChange(); }

void KTApplication::gobalSelectionDidChange()
{
    // Tested first, so that the selection is not gathered when no panel would receive it.
    if (KTInspectorPanel::arePanelsRegistered())
        KTInspectorPanel::setGloballySelectedObjects(getGloballySelectedObjects());
}

KTList* KTApplication::getGloballySelectedObjects()
{
    KTRootView* root = _mainWindow ? _mainWindow->getRootView() : nullptr;
    return root ? root->getGloballySelectedObjects() : getSelectedObjects();
}
