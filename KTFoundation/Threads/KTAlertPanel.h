// KTAlertPanel: the application's modal alert, as the layers below the
// application shell reach it. The shell installs the runner that shows the
// panel; tests install a scripted one. Without a runner the alert is logged
// and answered with its default button, so that a headless process goes on.
//
//     if (KTRunAlertPanel(nullptr, KTSTR("Replace the file?"), KTSTR("Replace"), KTSTR("Cancel"), nullptr) == 0)
//         replace();
//
// Threads: main thread.
#pragma once

class KTString;

// Answers 0 for the default button, 1 for the alternate and 2 for the other.
// The arguments arrive filled in: the title is never nil and the default
// button is never nil or empty; a nil alternate or other button is left out.
using KTAlertPanelRunner = int (*)(const KTString* title, const KTString* text, const KTString* defaultButton,
    const KTString* alternateButton, const KTString* otherButton);

// Nil removes the runner.
void KTSetAlertPanelRunner(KTAlertPanelRunner runner);

// A nil title means the application's title (the process's name until the
// shell runs), a nil or empty default button "OK". Without a runner: logs
// "<title>: <text>" and answers 0.
int KTRunAlertPanel(const KTString* title, const KTString* text, const KTString* defaultButton,
    const KTString* alternateButton, const KTString* otherButton);

