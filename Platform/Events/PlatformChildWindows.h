// Native child windows: a plain window of the desktop's window system placed
// inside a program window's content, for foreign code that draws into a
// native window of its own there (the editors of older hosted plug-ins).
// The child lies at a rectangle of the host's content (top-left origin) and
// moves and resizes only when told.
//
//     Platform::ChildWindows* children = ...;          // X11 over a display, the fake server in tests
//     uint64_t child = 0;
//     if (children && children->createChild(host, Platform::ScreenRect{0, 0, 300, 200}, child) == 0)
//         plugIn->editorOpen(reinterpret_cast<void*>(child));
//     children->destroyChild(child);
//
// Two servers: X11 windows made under the host's X11 window (GTK's X11
// backend only: elsewhere there is no server and nothing is embedded) and a
// fake one that records the children for tests.
//
// Threads: main thread only.
#pragma once

#include "Platform/Events/PlatformInput.h"

#include <cstdint>
#include <map>

namespace Platform {

class GtkEventLoop;

// Status codes; 0 is success.
enum : int {
    ChildWindowNoError = 0,
    // No such host window.
    ChildWindowUnknownHostError = -5610,
    // The window could not be made.
    ChildWindowCannotCreateError = -5611,
};

class ChildWindows {
public:
    virtual ~ChildWindows() = default;
    // child: the native window's identifier (an X11 window id), never 0 on success.
    virtual int createChild(WindowIdentifier host, const ScreenRect& frame, uint64_t& child) = 0;
    virtual void setChildFrame(uint64_t child, const ScreenRect& frame) = 0;
    // Unknown children are ignored.
    virtual void destroyChild(uint64_t child) = 0;
};

// The fake server: children are records with identifiers from 0x10000 on.
class HeadlessChildWindows : public ChildWindows {
public:
    static HeadlessChildWindows& shared();

    int createChild(WindowIdentifier host, const ScreenRect& frame, uint64_t& child) override;
    void setChildFrame(uint64_t child, const ScreenRect& frame) override;
    void destroyChild(uint64_t child) override;

    // ------------------------------------------------------------------ the test's controls
    struct Child {
        WindowIdentifier host = 0;
        ScreenRect frame;
    };
    const std::map<uint64_t, Child>& getChildren() const { return _children; }
    // The next createChild fails with the status.
    void failNextCreate(int status) { _failure = status; }
    void reset();

private:
    std::map<uint64_t, Child> _children;
    uint64_t _next = 0x10000;
    int _failure = ChildWindowNoError;
};

// X11 children of GTK windows; creating fails on another backend.
class GtkChildWindows : public ChildWindows {
public:
    explicit GtkChildWindows(GtkEventLoop& loop) : _loop(loop) {}
    // Whether the loop's display is an X11 one, where children can be made.
    static bool isAvailable(GtkEventLoop& loop);

    int createChild(WindowIdentifier host, const ScreenRect& frame, uint64_t& child) override;
    void setChildFrame(uint64_t child, const ScreenRect& frame) override;
    void destroyChild(uint64_t child) override;

private:
    GtkEventLoop& _loop;
    // Child -> the X display it lives on.
    std::map<uint64_t, void*> _children;
};

} // namespace Platform
