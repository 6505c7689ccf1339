// The desktop's colour picker: a modal chooser that starts at a colour,
// reports every colour the user moves to while it is open, and tells
// choosing from cancelling. Two backends: GtkColorChooserDialog wherever the
// program runs with a display, and a headless one that plays the picks a
// test queues and records what each picker was started with.
//
//     Platform::ColorPickerRequest request{"Select a color:", {1, 0, 0, 1}};
//     request.picked = [&](const Platform::PickerColor& c) { well.show(c); };
//     Platform::PickerColor chosen;
//     if (!picker.runColorPicker(request, chosen)) restore(request.start);
//
// Threads: main thread only; the picker is application-modal.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace Platform {

// Components from 0 to 1.
struct PickerColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const PickerColor&) const = default;
};

struct ColorPickerRequest {
    // The picker's title.
    std::string prompt;
    PickerColor start;
    // Called for each colour the user moves to while the picker is open;
    // an exception it raises is dropped (it cannot cross the desktop's frames).
    std::function<void(const PickerColor&)> picked;
};

class ColorPicker {
public:
    ColorPicker() = default;
    virtual ~ColorPicker() = default;
    ColorPicker(const ColorPicker&) = delete;
    ColorPicker& operator=(const ColorPicker&) = delete;

    // True when the user chose a colour (in chosen; the last colour reported
    // to picked is that one); false when cancelled or failed.
    virtual bool runColorPicker(const ColorPickerRequest& request, PickerColor& chosen) = 0;
};

// Over GtkColorChooserDialog; the display must be open (GtkEventLoop).
class GtkColorPicker : public ColorPicker {
public:
    bool runColorPicker(const ColorPickerRequest& request, PickerColor& chosen) override;
    // The picker running now (a GtkWidget*), nil when none: for smoke tests.
    static void* getRunningDialogWidget();
};

// Plays the queued scripts: each picker takes the first one, reports its
// picks in order and then chooses the last pick or cancels. An empty queue
// cancels without picks.
class HeadlessColorPicker : public ColorPicker {
public:
    // The one the framework uses when it runs without a display.
    static HeadlessColorPicker& shared();

    // A choosing script without picks cancels, as the desktop's would with
    // nothing chosen.
    void queuePicks(std::vector<PickerColor> picks, bool chooses);
    // Runs inside the next picker, before its picks (for looking at the
    // state the picker holds up).
    void setDuringPicker(std::function<void()> step) { _duringPicker = std::move(step); }
    // What each picker was started with, in order.
    const std::vector<ColorPickerRequest>& getRecords() const { return _records; }
    // Forgets the queue, the step and the records.
    void reset();

    bool runColorPicker(const ColorPickerRequest& request, PickerColor& chosen) override;

private:
    struct Script {
        std::vector<PickerColor> picks;
        bool chooses = false;
    };
    std::deque<Script> _scripts;
    std::function<void()> _duringPicker;
    std::vector<ColorPickerRequest> _records;
};

} // namespace Platform
