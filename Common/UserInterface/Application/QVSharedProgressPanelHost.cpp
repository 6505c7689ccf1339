/*
 * Forwards each open and close request to the framework's shared progress panel; the host keeps no
 * state of its own, sets progress, cancel button, title and text before the panel opens, and
 * closes later only for a positive delay.
 */
#include "Common/UserInterface/Application/QVSharedProgressPanelHost.h"

#include "KTUserInterface/Windows/KTProgressPanel.h"

QVSharedProgressPanelHost* QVSharedProgressPanelHost::si()
{
    static QVSharedProgressPanelHost shared;
    return &shared;
}

void QVSharedProgressPanelHost::openProgressPanel(KTString* title, KTString* text, float progress, bool cancelEnabled)
{
    KTProgressPanel* panel = KTProgressPanel::getProgressPanel();
    panel->setProgress(progress);
    panel->setCancelEnabled(cancelEnabled);
    panel->setTitle(title);
    panel->setText(text);
    panel->open();
}

void QVSharedProgressPanelHost::closeProgressPanel(double delay)
{
    KTProgressPanel* panel = KTProgressPanel::getProgressPanel();
    if (delay > 0)
        panel->closeDelayed(delay);
    else
        panel->close();
}
