// Overlay windows: the shared part and the fake window server.
#include "Platform/Events/PlatformOverlayWindows.h"

#include <atomic>

namespace Platform {

// One counter serves overlays and handlers alike, so a number never names both. It starts at 1,
// leaving 0 for "none".
uint64_t OverlayWindows::makeIdentifier()
{
    static std::atomic<uint64_t> last{0};
    return ++last;
}

HeadlessOverlayWindows& HeadlessOverlayWindows::shared()
{
    // Allocated and never deleted, so no destructor runs at exit and code that runs during
    // shutdown can still reach the server.
    static HeadlessOverlayWindows* const server = new HeadlessOverlayWindows;
    return *server;
}

// Takes the planned status out of the map, so it hits one call only. Without a plan it answers 0,
// which callers treat as "go on".
int HeadlessOverlayWindows::takeFailure(Step step)
{
    auto found = _failures.find(step);
    if (found == _failures.end())
        return OverlayNoError;
    const int status = found->second;
    _failures.erase(found);
    return status;
}

// Each step holds one plan: a second call for the same step replaces the first instead of queueing
// behind it.
void HeadlessOverlayWindows::failNext(Step step, int status) { _failures[step] = status; }

int HeadlessOverlayWindows::createOverlay(WindowIdentifier host, const ScreenRect& content, bool compositing, OverlayIdentifier& overlay)
{
    // Cleared first, so the caller holds 0 rather than an old identifier when the call fails.
    overlay = 0;
    if (const int status = takeFailure(Step::Create))
        return status;
    overlay = makeIdentifier();
    Overlay record;
    record.host = host;
    record.content = content;
    record.compositing = compositing;
    // The record keeps its defaults for the rest: hidden and stacked in front. The host is stored
    // without a check.
    _overlays.emplace(overlay, record);
    return OverlayNoError;
}

void HeadlessOverlayWindows::destroyOverlay(OverlayIdentifier overlay)
{
    if (!_overlays.erase(overlay))
        return;
    // Only handlers on the overlay itself go with it. Host handlers are tied to the host window,
    // so their owner still has to call removeHandler.
    std::erase_if(_overlayHandlers, [overlay](const auto& entry) { return entry.second.overlay == overlay; });
}

// Moves the record silently. Handlers hear of a new size only through simulateResize or an event
// the test sends.
void HeadlessOverlayWindows::setContentRect(OverlayIdentifier overlay, const ScreenRect& content)
{
    if (auto found = _overlays.find(overlay); found != _overlays.end())
        found->second.content = content;
}

// An unknown overlay gives a default rectangle, so the result alone does not tell whether the
// overlay exists.
ScreenRect HeadlessOverlayWindows::getContentRect(OverlayIdentifier overlay) const
{
    auto found = _overlays.find(overlay);
    return found == _overlays.end() ? ScreenRect{} : found->second.content;
}

void HeadlessOverlayWindows::showOverlay(OverlayIdentifier overlay)
{
    if (auto found = _overlays.find(overlay); found != _overlays.end())
        found->second.isVisible = true;
}

void HeadlessOverlayWindows::hideOverlay(OverlayIdentifier overlay)
{
    if (auto found = _overlays.find(overlay); found != _overlays.end())
        found->second.isVisible = false;
}

bool HeadlessOverlayWindows::isOverlayVisible(OverlayIdentifier overlay) const
{
    auto found = _overlays.find(overlay);
    return found != _overlays.end() && found->second.isVisible;
}

void HeadlessOverlayWindows::setStacking(OverlayIdentifier overlay, OverlayStacking stacking)
{
    if (auto found = _overlays.find(overlay); found != _overlays.end())
        found->second.stacking = stacking;
}

// An unknown overlay answers AboveHost, whereas a newly created one answers InFront.
OverlayStacking HeadlessOverlayWindows::getStacking(OverlayIdentifier overlay) const
{
    auto found = _overlays.find(overlay);
    return found == _overlays.end() ? OverlayStacking::AboveHost : found->second.stacking;
}

int HeadlessOverlayWindows::installHostHandler(WindowIdentifier host, HostWindowHandler handler, void* info, OverlayHandlerIdentifier& identifier)
{
    identifier = 0;
    // The planned failure comes before the argument checks, so it is used up even by a call that
    // would have been refused anyway.
    if (const int status = takeFailure(Step::InstallHostHandler))
        return status;
    // Any nonzero host is accepted, since this server keeps no list of host windows.
    if (!host || !handler)
        return OverlayUnknownWindowError;
    identifier = makeIdentifier();
    _hostHandlers.emplace(identifier, HostHandler{host, handler, info});
    return OverlayNoError;
}

int HeadlessOverlayWindows::installOverlayHandler(OverlayIdentifier overlay, OverlayWindowHandler handler, void* info,
    OverlayHandlerIdentifier& identifier)
{
    identifier = 0;
    if (const int status = takeFailure(Step::InstallOverlayHandler))
        return status;
    // Unlike a host, the overlay must exist here, so handlers can be installed only between
    // createOverlay and destroyOverlay.
    if (!_overlays.count(overlay) || !handler)
        return OverlayUnknownWindowError;
    identifier = makeIdentifier();
    _overlayHandlers.emplace(identifier, OverlayHandler{overlay, handler, info});
    return OverlayNoError;
}

void HeadlessOverlayWindows::removeHandler(OverlayHandlerIdentifier identifier)
{
    // The identifier does not say which kind it is. Erasing from both maps is harmless because the
    // shared counter puts it in one of them at most.
    _hostHandlers.erase(identifier);
    _overlayHandlers.erase(identifier);
}

void HeadlessOverlayWindows::sendHostEvent(WindowIdentifier host, HostWindowEvent event)
{
    // A handler may remove handlers (the host closing closes its overlays).
    std::vector<OverlayHandlerIdentifier> identifiers;
    // Collects identifiers in ascending order, which is the order of installation, before any
    // handler runs.
    for (const auto& [identifier, record] : _hostHandlers)
        if (record.host == host)
            identifiers.push_back(identifier);
    // Each identifier is looked up again just before its call. If handlers 3 and 5 are due and 3
    // removes 5, then 5 is skipped; one installed meanwhile waits for the next event.
    for (OverlayHandlerIdentifier identifier : identifiers)
        if (auto found = _hostHandlers.find(identifier); found != _hostHandlers.end()) {
            // A copy, because the handler may remove itself and so destroy the map's record during
            // the call.
            const HostHandler record = found->second;
            record.handler(event, record.info);
        }
}

// Works like sendHostEvent, with the same protection: a handler may destroy the overlay, which
// drops its remaining handlers, and they are then not called.
void HeadlessOverlayWindows::sendOverlayEvent(OverlayIdentifier overlay, OverlayWindowEvent event)
{
    std::vector<OverlayHandlerIdentifier> identifiers;
    for (const auto& [identifier, record] : _overlayHandlers)
        if (record.overlay == overlay)
            identifiers.push_back(identifier);
    for (OverlayHandlerIdentifier identifier : identifiers)
        if (auto found = _overlayHandlers.find(identifier); found != _overlayHandlers.end()) {
            const OverlayHandler record = found->second;
            record.handler(event, record.info);
        }
}

void HeadlessOverlayWindows::simulateResize(OverlayIdentifier overlay, double width, double height)
{
    auto found = _overlays.find(overlay);
    if (found == _overlays.end())
        return;
    // Only the size changes; the origin stays. It is stored before the event, so a handler calling
    // getContentRect sees the new size.
    found->second.content.width = width;
    found->second.content.height = height;
    sendOverlayEvent(overlay, OverlayWindowEvent::BoundsChanged);
}

std::vector<OverlayIdentifier> HeadlessOverlayWindows::getOverlays() const
{
    std::vector<OverlayIdentifier> result;
    // Identifiers only grow and the map is sorted by them, so this is the order of creation.
    for (const auto& entry : _overlays)
        result.push_back(entry.first);
    return result;
}

WindowIdentifier HeadlessOverlayWindows::getHost(OverlayIdentifier overlay) const
{
    auto found = _overlays.find(overlay);
    // 0 stands for an unknown overlay.
    return found == _overlays.end() ? 0 : found->second.host;
}

bool HeadlessOverlayWindows::isCompositing(OverlayIdentifier overlay) const
{
    auto found = _overlays.find(overlay);
    return found != _overlays.end() && found->second.compositing;
}

// Handlers are dropped without an event. The identifier counter runs on, so identifiers kept from
// before stay unknown and cannot match a newer overlay.
void HeadlessOverlayWindows::reset()
{
    _overlays.clear();
    _hostHandlers.clear();
    _overlayHandlers.clear();
    _failures.clear();
}

} // namespace Platform
