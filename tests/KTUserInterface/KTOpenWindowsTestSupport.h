// The windows a test opened and left open. A fixture takes the open windows
// when its test starts and hands them to closeWindowsOpenedSince when it ends,
// while the test's application still lives (a window closes only under an
// application): the others close, newest first, so no later test finds them
// among the open windows.
#pragma once

#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>
#include <vector>

inline std::vector<KTWindow*> getOpenWindowList()
{
    std::vector<KTWindow*> windows;
    KTList* open = KTWindow::getOpenWindows();
    for (int i = 0; open && i < open->getCount(); ++i)
        windows.push_back(static_cast<KTWindow*>(open->getObjectAtIndex(i)));
    return windows;
}

inline void closeWindowsOpenedSince(const std::vector<KTWindow*>& before)
{
    if (!KTApplication::getApplication())
        return;
    const std::vector<KTWindow*> now = getOpenWindowList();
    for (auto window = now.rbegin(); window != now.rend(); ++window) {
        if (std::find(before.begin(), before.end(), *window) != before.end())
            continue;
        KTRef<KTWindow> keep = KTRef<KTWindow>::retain(*window);
        if (KTWindow::getOpenWindows()->containsObjectIdenticalTo(keep.get()))
            keep->close();
    }
}
