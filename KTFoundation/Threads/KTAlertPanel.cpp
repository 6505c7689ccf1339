/*
 * Fills in the missing parts of an alert and hands it to a single process-wide runner, or logs it
 * when none is installed. The runner is looked up on each call, so installing or removing one
 * takes effect from the next alert.
 */
#include "KTFoundation/Threads/KTAlertPanel.h"

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTProcessInfo.h"

static KTAlertPanelRunner gRunner = nullptr;

void KTSetAlertPanelRunner(KTAlertPanelRunner runner)
{
    gRunner = runner;
}

static KTString* getApplicationTitle()
{
    KTProcessInfo* info = KTProcessInfo::processInfo();
    KTString* name = info ? info->getProcessName() : nullptr;
    return name ? name : KTSTR("Zephra");
}

int KTRunAlertPanel(const KTString* title, const KTString* text, const KTString* defaultButton,
    const KTString* alternateButton, const KTString* otherButton, int harmlessAnswer)
{
    KTString* shownTitle = title ? const_cast<KTString*>(title) : getApplicationTitle();
    KTString* shownDefault = const_cast<KTString*>(defaultButton);
    // An empty button title counts as missing; an empty panel title is passed on as it stands.
    if (!shownDefault || shownDefault->getLength() == 0)
        shownDefault = KTSTR("OK");
    if (gRunner)
        return gRunner(shownTitle, text, shownDefault, alternateButton, otherButton, harmlessAnswer);
    KTString* shownText = const_cast<KTString*>(text);
    KTLog("%s: %s", shownTitle->getCString(), shownText ? shownText->getCString() : "");
    return 0;
}
