// Overlay windows: borderless windows kept over a place of another window
// (the host) for content that must live in a window of its own, such as the
// editor of a hosted plug-in, which draws into the overlay's native window.
// An overlay stacks either in front of the program's other windows or just
// above its host. The owner hears of the host's moves, resizes, showing,
// hiding, minimising, activation and closing, and of the overlay's own
// clicks, activation and resizing, through two handlers.
//
//     Platform::OverlayWindows& overlays = ...;       // GTK over a display, the fake server in tests
//     Platform::OverlayIdentifier overlay = 0;
//     if (int status = overlays.createOverlay(host, Platform::ScreenRect{50, 40, 200, 100}, false, overlay)) ...
//     overlays.installHostHandler(host, &hostEvent, owner, hostHandler);
//     overlays.installOverlayHandler(overlay, &overlayEvent, owner, overlayHandler);
//     overlays.showOverlay(overlay);
//
// Two servers: the GTK one (an undecorated GTK window on GTK's X11 backend,
// kept above all windows in front and transient for its host behind; the
// host's configure, map, unmap, state and focus events become the host
// events) and a fake window server that records bounds, visibility and
// stacking and lets tests send the events.
//
// Threads: main thread only.
#pragma once

#include "Platform/Events/PlatformInput.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Platform {

class GtkEventLoop;

using OverlayIdentifier = uint64_t;
using OverlayHandlerIdentifier = uint64_t;

// Status codes; 0 is success.
enum : int {
    OverlayNoError = 0,
    // No such overlay or host window.
    OverlayUnknownWindowError = -5600,
    // The window could not be made.
    OverlayCannotCreateError = -5601,
    // The handler could not be installed.
    OverlayCannotInstallHandlerError = -5602,
};

// What happens to the host window.
enum class HostWindowEvent { BoundsChanging, BoundsChanged, Activated, Deactivated, Close, Expanded, Shown, Hidden, Collapsed };
// What happens to the overlay window.
enum class OverlayWindowEvent { ClickActivation, BoundsChanged, Activated, FocusAcquired };

// In front: above every other window of the program. Above host: just above
// its host window (and below what lies above the host).
enum class OverlayStacking { InFront, AboveHost };

using HostWindowHandler = void (*)(HostWindowEvent event, void* info);
using OverlayWindowHandler = void (*)(OverlayWindowEvent event, void* info);

class OverlayWindows {
public:
    virtual ~OverlayWindows() = default;

    // A hidden overlay whose content lies at the screen rectangle (whole
    // points); compositing asks for a window drawn through the compositor.
    virtual int createOverlay(WindowIdentifier host, const ScreenRect& content, bool compositing, OverlayIdentifier& overlay) = 0;
    // Removes the overlay and its handlers; unknown overlays are ignored.
    virtual void destroyOverlay(OverlayIdentifier overlay) = 0;
    // The overlay's native window (an X11 window), 0 when it has none.
    virtual uint64_t getNativeWindow(OverlayIdentifier overlay) const = 0;

    virtual void setContentRect(OverlayIdentifier overlay, const ScreenRect& content) = 0;
    virtual ScreenRect getContentRect(OverlayIdentifier overlay) const = 0;
    virtual void showOverlay(OverlayIdentifier overlay) = 0;
    virtual void hideOverlay(OverlayIdentifier overlay) = 0;
    virtual bool isOverlayVisible(OverlayIdentifier overlay) const = 0;
    virtual void setStacking(OverlayIdentifier overlay, OverlayStacking stacking) = 0;
    virtual OverlayStacking getStacking(OverlayIdentifier overlay) const = 0;

    // Handlers are called on the loop's thread; removing an unknown one is allowed.
    virtual int installHostHandler(WindowIdentifier host, HostWindowHandler handler, void* info, OverlayHandlerIdentifier& identifier) = 0;
    virtual int installOverlayHandler(OverlayIdentifier overlay, OverlayWindowHandler handler, void* info,
        OverlayHandlerIdentifier& identifier) = 0;
    virtual void removeHandler(OverlayHandlerIdentifier identifier) = 0;

protected:
    static uint64_t makeIdentifier();
};

// The fake window server: overlays are records; the test sends the events.
class HeadlessOverlayWindows : public OverlayWindows {
public:
    static HeadlessOverlayWindows& shared();

    int createOverlay(WindowIdentifier host, const ScreenRect& content, bool compositing, OverlayIdentifier& overlay) override;
    void destroyOverlay(OverlayIdentifier overlay) override;
    uint64_t getNativeWindow(OverlayIdentifier) const override { return 0; }
    void setContentRect(OverlayIdentifier overlay, const ScreenRect& content) override;
    ScreenRect getContentRect(OverlayIdentifier overlay) const override;
    void showOverlay(OverlayIdentifier overlay) override;
    void hideOverlay(OverlayIdentifier overlay) override;
    bool isOverlayVisible(OverlayIdentifier overlay) const override;
    void setStacking(OverlayIdentifier overlay, OverlayStacking stacking) override;
    OverlayStacking getStacking(OverlayIdentifier overlay) const override;
    int installHostHandler(WindowIdentifier host, HostWindowHandler handler, void* info, OverlayHandlerIdentifier& identifier) override;
    int installOverlayHandler(OverlayIdentifier overlay, OverlayWindowHandler handler, void* info,
        OverlayHandlerIdentifier& identifier) override;
    void removeHandler(OverlayHandlerIdentifier identifier) override;

    // ------------------------------------------------------------------ the test's controls
    enum class Step { Create, InstallHostHandler, InstallOverlayHandler };
    // The next call of that step fails with the status.
    void failNext(Step step, int status);
    // Tells every handler installed on the host.
    void sendHostEvent(WindowIdentifier host, HostWindowEvent event);
    void sendOverlayEvent(OverlayIdentifier overlay, OverlayWindowEvent event);
    // The user drags the overlay's size: it takes the size, then reports it.
    void simulateResize(OverlayIdentifier overlay, double width, double height);
    // Live overlays, oldest first; the host and compositing flag of one.
    std::vector<OverlayIdentifier> getOverlays() const;
    WindowIdentifier getHost(OverlayIdentifier overlay) const;
    bool isCompositing(OverlayIdentifier overlay) const;
    int getHandlerCount() const { return int(_hostHandlers.size() + _overlayHandlers.size()); }
    // Forgets every overlay and handler and the planned failures.
    void reset();

private:
    struct Overlay {
        WindowIdentifier host = 0;
        ScreenRect content;
        bool compositing = false;
        bool isVisible = false;
        OverlayStacking stacking = OverlayStacking::InFront;
    };
    struct HostHandler {
        WindowIdentifier host;
        HostWindowHandler handler;
        void* info;
    };
    struct OverlayHandler {
        OverlayIdentifier overlay;
        OverlayWindowHandler handler;
        void* info;
    };
    int takeFailure(Step step);

    std::map<OverlayIdentifier, Overlay> _overlays;
    std::map<OverlayHandlerIdentifier, HostHandler> _hostHandlers;
    std::map<OverlayHandlerIdentifier, OverlayHandler> _overlayHandlers;
    std::map<Step, int> _failures;
};

// Overlays as undecorated GTK windows on the X11 backend of the loop's display.
class GtkOverlayWindows : public OverlayWindows {
public:
    explicit GtkOverlayWindows(GtkEventLoop& loop);
    ~GtkOverlayWindows() override;

    int createOverlay(WindowIdentifier host, const ScreenRect& content, bool compositing, OverlayIdentifier& overlay) override;
    void destroyOverlay(OverlayIdentifier overlay) override;
    uint64_t getNativeWindow(OverlayIdentifier overlay) const override;
    void setContentRect(OverlayIdentifier overlay, const ScreenRect& content) override;
    ScreenRect getContentRect(OverlayIdentifier overlay) const override;
    void showOverlay(OverlayIdentifier overlay) override;
    void hideOverlay(OverlayIdentifier overlay) override;
    bool isOverlayVisible(OverlayIdentifier overlay) const override;
    void setStacking(OverlayIdentifier overlay, OverlayStacking stacking) override;
    OverlayStacking getStacking(OverlayIdentifier overlay) const override;
    int installHostHandler(WindowIdentifier host, HostWindowHandler handler, void* info, OverlayHandlerIdentifier& identifier) override;
    int installOverlayHandler(OverlayIdentifier overlay, OverlayWindowHandler handler, void* info,
        OverlayHandlerIdentifier& identifier) override;
    void removeHandler(OverlayHandlerIdentifier identifier) override;

    // The overlay's top-level widget (GtkWidget*), nil for an unknown one.
    void* getWidget(OverlayIdentifier overlay) const;

    struct Overlay;
    struct Handler;

private:
    Overlay* find(OverlayIdentifier overlay) const;
    GtkEventLoop& _loop;
    std::map<OverlayIdentifier, Overlay*> _overlays;
    std::map<OverlayHandlerIdentifier, Handler*> _handlers;
};

} // namespace Platform
