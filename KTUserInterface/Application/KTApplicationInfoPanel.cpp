// The application's information panel: the info view in a small fixed panel,
// shown on request and while the application launches.
#include "KTUserInterface/Application/KTApplication.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Views/KTInfoView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "KTUserInterface/Windows/KTWindowController.h"

namespace {

// Builds the information panel on the first request and keeps it in _infoPanelWindow, so later
// requests only bring it forward and redraw it. Hiding closes the window but leaves the member
// set. Progress messages reach the info view through the window's view tree, since no member
// points to the view itself.
constexpr int kInfoPanelStyle = KTPanelWindowMask | KTClosableWindowMask | KTDoubleBufferedWindowMask;

// The info view: the first subview of the panel's root view.
KTInfoView* infoViewOf(KTWindow* window)
{
    // Answers nil for no window, an empty root view or a first subview of another class, so
    // callers need only test the result.
    KTList* subviews = window ? window->getRootView()->getSubviews() : nullptr;
    return subviews && subviews->getCount() > 0 ? KTCast<KTInfoView>(subviews->getObjectAtIndex(0)) : nullptr;
}

} // namespace

void KTApplication::showInfoPanel()
{
    if (!_infoPanelWindow) {
        KTRef<KTInfoView> infoView = KTRef<KTInfoView>::adopt(KTNewObject<KTInfoView>());
        _infoPanelController = KTNewObject<KTWindowController>();
        KTWindow* window = _infoPanelController->makeWindowWithStyle(kInfoPanelStyle);
        // The member takes a reference of its own beside the controller's window, because
        // hideInfoPanel and the progress messages use it long after this call.
        _infoPanelWindow = static_cast<KTWindow*>(window->retain());
        window->setIsWidthSizable(false);
        window->setIsHeightSizable(false);
        // The content takes the view's preferred size, and the view then fills it from the origin.
        // Since neither side is sizable, this layout is done once.
        const _KTSize size = infoView->getPreferredSize();
        window->setContentSize(size);
        infoView->setFrame(KTMakeRect(0, 0, size.width, size.height));
        KTDictionary* info = getInfoDictionary();
        infoView->setVersionString(info ? KTCast<KTString>(info->getObjectForKey(KTSTR("KTInfoPanelInfo"))) : nullptr);
        window->addView(infoView.get());
        window->center();
        if (auto* version = info ? KTCast<KTString>(info->getObjectForKey(KTSTR("KTVersionInfo"))) : nullptr)
            window->setTitle(KTString::createWithFormatString(KTSTR("%@ %@"), getTitle(), version));
    }
    _infoPanelWindow->orderFront();
    _infoPanelWindow->displayContent();
}

void KTApplication::hideInfoPanel()
{
    if (!_infoPanelWindow)
        return;
    // A window that was closed can be shown again by showInfoPanel, so the progress display is
    // switched off here and does not reappear with it.
    _infoPanelWindow->close();
    if (KTInfoView* infoView = infoViewOf(_infoPanelWindow))
        infoView->setShowsProgress(false);
}

void KTApplication::showLaunchProgressInInfoPanel(KTDictionary* userInfo)
{
    // Without a panel there is no view to update: progress never creates the panel, it only
    // reaches one that showInfoPanel has made.
    KTInfoView* infoView = infoViewOf(_infoPanelWindow);
    if (!infoView)
        return;
    auto* message = userInfo ? KTCast<KTString>(userInfo->getObjectForKey(KTSTR("message"))) : nullptr;
    // A missing message clears the old text, whereas a missing progress number leaves the last
    // value standing.
    infoView->setProgressMessage(message ? message : KTString::getEmptyString());
    if (auto* progress = userInfo ? KTCast<KTNumber>(userInfo->getObjectForKey(KTSTR("progress"))) : nullptr)
        infoView->setProgress(progress->getFloatValue());
}
