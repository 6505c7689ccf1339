// The scripted drags of the headless backend, and the running drag's pasteboard.
#include "Platform/Events/PlatformDrags.h"

namespace Platform {

namespace {

std::shared_ptr<Pasteboard> gRunningOutgoingPasteboard;

// A drag step as the windows see it: the data, the pointer, the modifiers,
// and what the window answers.
class HeadlessDrag : public Drag {
public:
    HeadlessDrag(std::shared_ptr<Pasteboard> pasteboard, unsigned allowed, const HeadlessDrags::Step& step, unsigned dropAction)
        : _pasteboard(std::move(pasteboard)), _allowed(allowed), _step(step), _dropAction(dropAction)
    {
    }
    int getPasteboard(std::shared_ptr<Pasteboard>& pasteboard) override
    {
        pasteboard = _pasteboard;
        return pasteboard ? 0 : PasteboardBadItemError;
    }
    int getMouseLocation(double& x, double& y) override
    {
        x = _step.x;
        y = _step.y;
        return 0;
    }
    unsigned getAllowableActions() override { return _allowed; }
    bool isOptionKeyDown() override { return _step.optionKeyDown; }
    void setDropAction(unsigned action) override { _dropAction = action & DragActionsOfPlatform; }
    unsigned getDropAction() override { return _dropAction; }
    void setCursor(DragCursor cursor) override { _cursor = cursor; }
    DragCursor getCursor() const { return _cursor; }

private:
    std::shared_ptr<Pasteboard> _pasteboard;
    unsigned _allowed;
    HeadlessDrags::Step _step;
    unsigned _dropAction;
    DragCursor _cursor = DragCursor::Unchanged;
};

} // namespace

std::shared_ptr<Pasteboard> getRunningOutgoingDragPasteboard() { return gRunningOutgoingPasteboard; }
void setRunningOutgoingDragPasteboard(std::shared_ptr<Pasteboard> pasteboard) { gRunningOutgoingPasteboard = std::move(pasteboard); }

class HeadlessOutgoingDrag : public OutgoingDrag {
public:
    HeadlessOutgoingDrag(HeadlessDrags& drags, std::shared_ptr<Pasteboard> pasteboard) : _drags(drags), _pasteboard(std::move(pasteboard)) {}
    void setAllowableActions(unsigned actions) override { _actions = actions & DragActionsOfPlatform; }
    int setImage(const std::vector<uint8_t>& rgba, int width, int height, double, double) override
    {
        if (int failure = _drags._imageFailure) {
            _drags._imageFailure = 0;
            return failure;
        }
        if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4)
            return DragBadImageError;
        _imageWidth = width;
        return 0;
    }
    int track(WindowIdentifier, const InputEvent&) override
    {
        ++_drags._trackedDrags;
        _drags._lastImageWidth = _imageWidth;
        _drags._lastAllowableActions = _actions;
        std::vector<HeadlessDrags::Step> steps = std::move(_drags._script);
        _drags._script.clear();
        std::shared_ptr<Pasteboard> previous = gRunningOutgoingPasteboard;
        gRunningOutgoingPasteboard = _pasteboard;
        const int status = _drags.play(_pasteboard, _actions, steps);
        gRunningOutgoingPasteboard = previous;
        return status;
    }

private:
    HeadlessDrags& _drags;
    std::shared_ptr<Pasteboard> _pasteboard;
    unsigned _actions = 0;
    int _imageWidth = 0;
};

HeadlessDrags& HeadlessDrags::shared()
{
    static HeadlessDrags drags;
    return drags;
}

int HeadlessDrags::installHandlers(WindowIdentifier window, DragTrackingHandler tracking, DragReceiveHandler receive, void* info)
{
    _handlers[window] = Handlers{tracking, receive, info};
    return 0;
}

void HeadlessDrags::removeHandlers(WindowIdentifier window) { _handlers.erase(window); }

std::unique_ptr<OutgoingDrag> HeadlessDrags::createDrag(std::shared_ptr<Pasteboard> pasteboard, int& status)
{
    status = _createFailure;
    _createFailure = 0;
    if (status != 0)
        return nullptr;
    if (!pasteboard) {
        status = DragCannotStartError;
        return nullptr;
    }
    return std::make_unique<HeadlessOutgoingDrag>(*this, std::move(pasteboard));
}

int HeadlessDrags::playIncomingDrag(std::shared_ptr<Pasteboard> pasteboard, unsigned allowedActions, const std::vector<Step>& steps)
{
    return play(std::move(pasteboard), allowedActions & DragActionsOfPlatform, steps);
}

int HeadlessDrags::play(std::shared_ptr<Pasteboard> pasteboard, unsigned allowedActions, const std::vector<Step>& steps)
{
    WindowIdentifier current = 0;
    unsigned dropAction = 0;
    Step lastStep;
    auto track = [&](WindowIdentifier window, int message, const Step& step) {
        auto found = _handlers.find(window);
        if (found == _handlers.end() || !found->second.tracking)
            return;
        HeadlessDrag drag(pasteboard, allowedActions, step, dropAction);
        const int status = found->second.tracking(message, window, drag, found->second.info);
        dropAction = drag.getDropAction();
        _answers.push_back(Answer{window, message, status, dropAction, drag.getCursor()});
    };
    auto leave = [&] {
        if (current != 0)
            track(current, DragMessageLeaveWindow, lastStep);
        current = 0;
    };
    for (const Step& step : steps) {
        switch (step.kind) {
        case Step::Move:
            if (step.window != current) {
                leave();
                current = step.window;
                dropAction = 0;
                track(current, DragMessageEnterWindow, step);
            } else {
                track(current, DragMessageInWindow, step);
            }
            lastStep = step;
            break;
        case Step::Leave:
            leave();
            break;
        case Step::Drop: {
            const WindowIdentifier window = step.window ? step.window : current;
            leave();
            auto found = _handlers.find(window);
            if (found == _handlers.end() || !found->second.receive)
                return DragCancelledError;
            HeadlessDrag drag(pasteboard, allowedActions, step, dropAction);
            const int status = found->second.receive(window, drag, found->second.info);
            _answers.push_back(Answer{window, 0, status, drag.getDropAction(), drag.getCursor()});
            return status == 0 ? 0 : DragCancelledError;
        }
        case Step::Cancel:
            leave();
            return DragCancelledError;
        }
    }
    leave();
    return DragCancelledError;
}

void HeadlessDrags::reset()
{
    _handlers.clear();
    _script.clear();
    _createFailure = 0;
    _imageFailure = 0;
    _answers.clear();
    _trackedDrags = 0;
    _lastImageWidth = 0;
    _lastAllowableActions = 0;
}

} // namespace Platform
