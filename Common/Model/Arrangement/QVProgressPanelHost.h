// QVProgressPanelHost: the application's shared progress panel as the model
// reaches it, for the few model operations that show one while they run
// (detecting a recorded file, reading the notes of old analysis files). The
// user interface installs the host that drives the real panel; without a
// host nothing is shown and the operations run all the same.
//
//     if (QVProgressPanelHost* panel = QVProgressPanelHost::getHost())
//         panel->openProgressPanel(title, text, 0, false);
//     ...
//     if (QVProgressPanelHost* panel = QVProgressPanelHost::getHost())
//         panel->closeProgressPanel(1.0);
//
// Threads: main thread only.
#pragma once

class KTString;

class QVProgressPanelHost {
public:
    virtual ~QVProgressPanelHost() = default;

    // Sets the title, the text, the progress (0 to 1) and whether cancel is
    // offered, then opens the panel.
    virtual void openProgressPanel(KTString* title, KTString* text, float progress, bool cancelEnabled) = 0;
    // Closes the panel after the delay in seconds (0: at once).
    virtual void closeProgressPanel(double delay) = 0;

    // Not retained; nil removes the host.
    static void setHost(QVProgressPanelHost* host);
    static QVProgressPanelHost* getHost();
};
