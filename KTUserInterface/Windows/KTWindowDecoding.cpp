// Windows decoded from interface definitions.
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Finishes a decoded window: one with _private set is left alone, others get a wrapped window or a
// root view.
void KTWindow::awakeAfterUsingCoder(KTCoder* coder)
{
    KTResponder::awakeAfterUsingCoder(coder);
    if (_private)
        return;
    if (createsWrappedWindowOnAwake())
        createWrappedWindow();
    else if (_rootView)
        _setupRootView();
    else
        _makeRootView();
}
