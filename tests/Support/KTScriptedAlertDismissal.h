// What a scripted alert runner answers where the user dismisses the alert
// (Escape, the close box), as the desktop's alert does: the harmless answer
// the caller named; the default button of an alert that has no other; or
// kAlertStaysOpen, where every button acts and the alert waits for one.
#pragma once

#include "KTFoundation/Threads/KTAlertPanel.h"
#include "Platform/Events/PlatformEventLoop.h"

// A scripted answer that dismisses the alert.
constexpr int kScriptedAlertDismissal = -1;
constexpr int kAlertStaysOpen = -2;

inline int answerOfScriptedDismissal(const KTString* alternateButton, const KTString* otherButton, int harmlessAnswer)
{
    Platform::AlertRequest request;
    request.defaultButton = "default";
    request.cancelButton = alternateButton ? "alternate" : "";
    request.otherButton = otherButton ? "other" : "";
    request.dismissalAnswer = harmlessAnswer == KTAlertNoHarmlessAnswer ? int(Platform::AlertKeepsOpen) : harmlessAnswer;
    const int answer = Platform::getAnswerOfDismissedAlert(request);
    return answer == Platform::AlertKeepsOpen ? kAlertStaysOpen : answer;
}
