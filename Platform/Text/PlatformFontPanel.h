// PlatformFontPanel: the desktop's font panel, shown beside the program's
// windows (never modal). What the user picks in it, and its closing, reach one
// handler as events. With desktop fonts (PlatformTextSetUsesDesktop) and a
// display it is GTK's font chooser; otherwise it is a scripted panel that only
// remembers whether it is shown and whose picks and closing a test delivers.
//
//     PlatformFontPanel::setHandler(&onFontPanelEvent, nullptr);
//     PlatformFontPanel::setSelection({"Sans", PlatformFontBold, 12});
//     if (!PlatformFontPanel::isVisible())
//         PlatformFontPanel::show();
//
// Threads: main thread only.
#pragma once

#include <string>

struct PlatformFontSelection {
    std::string family;
    int style = 0;  // PlatformFonts.h style bits
    int size = 0;   // points
};

class PlatformFontPanel {
public:
    enum EventKind : int {
        Closed = 1,
        Selected = 2,
    };
    // selection is given for Selected, nil for Closed.
    using Handler = void (*)(void* info, int kind, const PlatformFontSelection* selection);

    static void setHandler(Handler handler, void* info);
    // The font shown as chosen when the panel opens or is open.
    static void setSelection(const PlatformFontSelection& selection);
    static PlatformFontSelection getSelection();
    static bool isVisible();
    static void show();
    static void hide();

    // The scripted panel: a pick and a closing as the user would make them.
    // A pick also becomes the selection. Both do nothing while the desktop
    // panel is in use.
    static void deliverScriptedSelection(const PlatformFontSelection& selection);
    static void deliverScriptedClose();
};
