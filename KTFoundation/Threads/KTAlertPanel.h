// KTAlertPanel: the application's modal alert, as the layers below the
// application shell reach it. The shell installs the runner that shows the
// panel; tests install a scripted one. Without a runner the alert is logged
// and answered with its default button, so that a headless process goes on.
//
//     if (KTRunAlertPanel(nullptr, KTSTR("Replace the file?"), KTSTR("Replace"), KTSTR("Cancel"), nullptr,
//             KTAlertAlternateAnswer) == 0)
//         replace();
//
// Threads: main thread.
#pragma once

class KTString;

// The answers of an alert, and the harmless one an alert names: the answer
// that does nothing, which Escape and the close box give. An alert whose
// every button acts names KTAlertNoHarmlessAnswer, and stays open on Escape.
enum : int { KTAlertNoHarmlessAnswer = -1, KTAlertDefaultAnswer = 0, KTAlertAlternateAnswer = 1, KTAlertOtherAnswer = 2 };

// Answers 0 for the default button, 1 for the alternate and 2 for the other.
// The arguments arrive filled in: the title is never nil and the default
// button is never nil or empty; a nil alternate or other button is left out.
// harmlessAnswer is the answer a dismissal gives, as the caller named it.
using KTAlertPanelRunner = int (*)(const KTString* title, const KTString* text, const KTString* defaultButton,
    const KTString* alternateButton, const KTString* otherButton, int harmlessAnswer);

// Nil removes the runner.
void KTSetAlertPanelRunner(KTAlertPanelRunner runner);

// A nil title means the application's title (the process's name until the
// shell runs), a nil or empty default button "OK". harmlessAnswer names the
// button that does nothing (the one titled "Cancel", "No" or "Don't ..."):
// Escape and the close box answer it. Leave it out only for an alert with the
// default button alone; an alert with more buttons that names none stays open
// on Escape. Without a runner: logs "<title>: <text>" and answers 0.
int KTRunAlertPanel(const KTString* title, const KTString* text, const KTString* defaultButton,
    const KTString* alternateButton, const KTString* otherButton, int harmlessAnswer = KTAlertNoHarmlessAnswer);
