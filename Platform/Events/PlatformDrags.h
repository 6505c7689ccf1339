// Drag and drop between windows: a window receives drags through a tracking
// handler (the drag enters, moves in and leaves it) and a receive handler
// (the drop), and the program starts drags of its own with an image and the
// actions it allows, running them until they are dropped or cancelled. The
// dragged data is a pasteboard (PlatformPasteboard.h).
//
//     drags.installHandlers(window, &track, &receive, rootView);
//     int status = 0;
//     std::unique_ptr<Platform::OutgoingDrag> drag = drags.createDrag(pasteboard, status);
//     drag->setAllowableActions(Platform::DragActionCopy | Platform::DragActionMove);
//     drag->setImage(image, x, y);
//     status = drag->track(window, startEvent);     // DragCancelledError when cancelled
//
// Actions are the framework's operation bits (copy 1, link 2, generic 4,
// move 16, delete 32); the private bit 8 never reaches the platform. Two
// backends: GTK drag and drop (copy, link, generic and move as GDK's copy,
// link, default and move), and a headless one that plays drags the test
// scripts, recording the cursors and drop actions the windows answer.
//
// Threads: main thread only.
#pragma once

#include "Platform/Events/PlatformEventLoop.h"
#include "Platform/Events/PlatformPasteboard.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Platform {

class GtkEventLoop;

enum : unsigned {
    DragActionNone = 0,
    DragActionCopy = 1,
    DragActionLink = 2,
    DragActionGeneric = 4,
    DragActionMove = 16,
    DragActionDelete = 32,
    DragActionsOfPlatform = DragActionCopy | DragActionLink | DragActionGeneric | DragActionMove | DragActionDelete,
};

// The tracking messages.
enum : int { DragMessageEnterWindow = 2, DragMessageInWindow = 3, DragMessageLeaveWindow = 4 };

enum : int {
    // The destination refused the drop: the platform animates the drag back.
    DragNotAcceptedError = -1857,
    // The user cancelled the drag, or it ended where nothing took it.
    DragCancelledError = -128,
    // The drag could not be made or started.
    DragCannotStartError = -1850,
    // The image was refused.
    DragBadImageError = -1852,
};

// The pointer's look while it drags over a window, as the window answers it.
enum class DragCursor { Unchanged, NotAllowed, CopyArrow, AliasArrow, Arrow };

// One drag as a receiving window sees it.
class Drag {
public:
    virtual ~Drag() = default;
    // The dragged data; a status when it cannot be read.
    virtual int getPasteboard(std::shared_ptr<Pasteboard>& pasteboard) = 0;
    // The pointer in screen coordinates.
    virtual int getMouseLocation(double& x, double& y) = 0;
    virtual unsigned getAllowableActions() = 0;
    // Whether the Option (Alt) key is held now.
    virtual bool isOptionKeyDown() = 0;
    virtual void setDropAction(unsigned action) = 0;
    virtual unsigned getDropAction() = 0;
    virtual void setCursor(DragCursor cursor) = 0;
};

using DragTrackingHandler = int (*)(int message, WindowIdentifier window, Drag& drag, void* info);
using DragReceiveHandler = int (*)(WindowIdentifier window, Drag& drag, void* info);

// A drag this program starts.
class OutgoingDrag {
public:
    virtual ~OutgoingDrag() = default;
    virtual void setAllowableActions(unsigned actions) = 0;
    // Straight RGBA rows of the image, its top-left corner at (x, y) on the screen.
    virtual int setImage(const std::vector<uint8_t>& rgba, int width, int height, double x, double y) = 0;
    // Runs the drag from the window until it is dropped (0) or cancelled
    // (DragCancelledError); the start event is the press that began it.
    virtual int track(WindowIdentifier window, const InputEvent& startEvent) = 0;
};

class Drags {
public:
    virtual ~Drags() = default;
    virtual int installHandlers(WindowIdentifier window, DragTrackingHandler tracking, DragReceiveHandler receive, void* info) = 0;
    virtual void removeHandlers(WindowIdentifier window) = 0;
    virtual std::unique_ptr<OutgoingDrag> createDrag(std::shared_ptr<Pasteboard> pasteboard, int& status) = 0;
};

// Plays the scripted drags: an outgoing drag's track, or one that another
// program starts (playIncomingDrag), calls the windows' handlers step by step.
class HeadlessDrags : public Drags {
public:
    static HeadlessDrags& shared();

    struct Step {
        enum Kind { Move, Leave, Drop, Cancel };
        Kind kind = Move;
        WindowIdentifier window = 0;
        double x = 0;
        double y = 0;
        bool optionKeyDown = false;
    };
    // What a window answered in one tracking or drop call.
    struct Answer {
        WindowIdentifier window = 0;
        int message = 0;  // 0 for the drop
        int status = 0;
        unsigned dropAction = 0;
        DragCursor cursor = DragCursor::Unchanged;
    };

    int installHandlers(WindowIdentifier window, DragTrackingHandler tracking, DragReceiveHandler receive, void* info) override;
    void removeHandlers(WindowIdentifier window) override;
    bool hasHandlers(WindowIdentifier window) const { return _handlers.count(window) > 0; }
    std::unique_ptr<OutgoingDrag> createDrag(std::shared_ptr<Pasteboard> pasteboard, int& status) override;

    // The steps the next tracked drag takes. A move into another window sends
    // the first window a leave and the new one an enter; a drop the window
    // refuses ends the drag cancelled, as does a Cancel step or running out.
    void setScript(std::vector<Step> steps) { _script = std::move(steps); }
    // Makes the next createDrag or setImage fail with the status.
    void failNextCreate(int status) { _createFailure = status; }
    void failNextImage(int status) { _imageFailure = status; }
    // A drag another program started, over these windows, with its pasteboard.
    int playIncomingDrag(std::shared_ptr<Pasteboard> pasteboard, unsigned allowedActions, const std::vector<Step>& steps);

    const std::vector<Answer>& getAnswers() const { return _answers; }
    void clearAnswers() { _answers.clear(); }
    int getTrackedDragCount() const { return _trackedDrags; }
    // The image and actions of the last tracked drag.
    int getLastImageWidth() const { return _lastImageWidth; }
    unsigned getLastAllowableActions() const { return _lastAllowableActions; }
    void reset();

private:
    friend class HeadlessOutgoingDrag;
    struct Handlers {
        DragTrackingHandler tracking = nullptr;
        DragReceiveHandler receive = nullptr;
        void* info = nullptr;
    };
    int play(std::shared_ptr<Pasteboard> pasteboard, unsigned allowedActions, const std::vector<Step>& steps);

    std::map<WindowIdentifier, Handlers> _handlers;
    std::vector<Step> _script;
    int _createFailure = 0;
    int _imageFailure = 0;
    std::vector<Answer> _answers;
    int _trackedDrags = 0;
    int _lastImageWidth = 0;
    unsigned _lastAllowableActions = 0;
};

// GTK drag and drop on the windows' drawing areas. Drags between windows of
// this program carry their pasteboard as it is; a drag from another program
// brings its text and URIs, read when it enters a window.
class GtkDrags : public Drags {
public:
    explicit GtkDrags(GtkEventLoop& loop);
    ~GtkDrags() override;
    int installHandlers(WindowIdentifier window, DragTrackingHandler tracking, DragReceiveHandler receive, void* info) override;
    void removeHandlers(WindowIdentifier window) override;
    std::unique_ptr<OutgoingDrag> createDrag(std::shared_ptr<Pasteboard> pasteboard, int& status) override;

    struct Destination;

private:
    GtkEventLoop& _loop;
    std::map<WindowIdentifier, std::unique_ptr<Destination>> _destinations;
};

// The pasteboard of the drag this program runs now, nil when none runs:
// windows of this program read a drag of their own from it.
std::shared_ptr<Pasteboard> getRunningOutgoingDragPasteboard();
// The backends set it while their drag runs.
void setRunningOutgoingDragPasteboard(std::shared_ptr<Pasteboard> pasteboard);

} // namespace Platform
