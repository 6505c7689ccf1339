// PlatformThemePainter: the desktop theme's drawing of standard controls into
// a cairo context, for the appearance that looks like the user's desktop. The
// caller says what to draw in the desktop-neutral terms below (a button of a
// kind in a state with a value and an adornment, a track with its range and
// value, frames, boxes, tabs, focus rings and backgrounds); the painter
// decides the look. Three painters: GtkThemePainter draws with GTK 3's style
// rendering and the user's theme (the display must be open), the headless
// one draws the same kinds with cairo alone, and the recording one notes every
// call for tests before drawing it as the headless one does.
//
//     Platform::HeadlessThemePainter painter;
//     Platform::ThemeButton button{Platform::ThemeButtonPush, Platform::ThemeStateActive, 0, 0};
//     painter.drawButton(cairo, {10, 10, 60, 20}, button);
//
// Nothing here reports an error: a part the theme cannot draw is left out.
// Coordinates are the cairo context's user space; every call saves and
// restores the cairo state around its drawing.
//
// Threads: main thread only (GTK's styles are not thread-safe).
#pragma once

#include "Platform/Text/PlatformFonts.h"

#include <string>
#include <vector>

typedef struct _cairo cairo_t;

namespace Platform {

struct ThemeRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Button kinds, numbered as the theme interface this layer stands for.
enum : int {
    ThemeButtonPush = 0,
    ThemeButtonRadio = 2,
    ThemeButtonArrow = 4,
    ThemeButtonPopUp = 5,
    ThemeButtonSmallBevel = 8,
    ThemeButtonRound = 11,
    ThemeButtonSmallCheckBox = 13,
    ThemeButtonSmallRadio = 14,
    ThemeButtonRoundedBevel = 15,
};
// Button and frame states.
enum : int { ThemeStateInactive = 0, ThemeStateActive = 1, ThemeStatePressed = 2 };
// Button values and adornments.
enum : int { ThemeValueOff = 0, ThemeValueOn = 1, ThemeValueMixed = 2 };
enum : int { ThemeAdornmentNone = 0, ThemeAdornmentDefault = 1, ThemeAdornmentFocus = 4 };

struct ThemeButton {
    int kind = ThemeButtonPush;
    int state = ThemeStateActive;
    int value = ThemeValueOff;
    int adornment = ThemeAdornmentNone;
};

// Track kinds, attributes, enable states and press states.
enum : int { ThemeTrackScrollBar = 0, ThemeTrackSlider = 2, ThemeTrackProgressBar = 3, ThemeTrackSmallSlider = 6 };
enum : int { ThemeTrackHorizontal = 1, ThemeTrackShowThumb = 4 };
enum : int { ThemeTrackActive = 0, ThemeTrackDisabled = 1, ThemeTrackInactive = 3 };
enum : int { ThemeTrackPressedUpArrow = 1, ThemeTrackPressedThumb = 8, ThemeTrackPressedDownArrow = 0x40 };

struct ThemeTrack {
    int kind = ThemeTrackSlider;
    ThemeRect bounds;
    int minimum = 0;
    int maximum = 0;
    int value = 0;
    // Scroll bars: the length of the view the thumb stands for.
    int viewSize = 0;
    int attributes = 0;
    int enableState = ThemeTrackActive;
    int thumbDirection = 0;
    int pressState = 0;
};

// Frame kinds.
enum : int { ThemeFrameTextField = 0, ThemeFrameListBox = 1 };
// Tab styles and directions.
enum : int { ThemeTabNonFront = 0, ThemeTabFront = 3 };
enum : int { ThemeTabNorth = 0 };

struct ThemeTab {
    int style = ThemeTabNonFront;
    int direction = ThemeTabNorth;
    int adornment = ThemeAdornmentNone;
};

// Background kinds (6: the brushed metal of metal windows) and menu types.
enum : int { ThemeBackgroundMetal = 6 };
enum : int { ThemeMenuTypePullDown = 2 };
// Theme fonts and brushes.
enum : int { ThemeFontSmallSystem = 1, ThemeFontViews = 3 };
enum : int { ThemeBrushPrimaryHighlight = -3, ThemeBrushMenuSelected = 31 };

struct ThemeColor {
    float red = 0;
    float green = 0;
    float blue = 0;
};

// Where the thumb of a track lies inside its bounds, for the painters and for
// hit testing: for sliders a square as thick as the track moving over its
// length, for scroll bars a part as long as the view's share of the range (at
// least as long as thick), for progress bars the filled part from the start.
ThemeRect ThemeTrackThumbRect(const ThemeTrack& track);

class ThemePainter {
public:
    ThemePainter() = default;
    virtual ~ThemePainter() = default;
    ThemePainter(const ThemePainter&) = delete;
    ThemePainter& operator=(const ThemePainter&) = delete;

    virtual void drawButton(cairo_t* cairo, const ThemeRect& rect, const ThemeButton& button) = 0;
    virtual void drawTrack(cairo_t* cairo, const ThemeTrack& track) = 0;
    virtual void drawFrame(cairo_t* cairo, const ThemeRect& rect, int kind, int state, bool focused) = 0;
    virtual void drawGroupBox(cairo_t* cairo, const ThemeRect& rect, int kind, int state) = 0;
    virtual void drawSeparator(cairo_t* cairo, const ThemeRect& rect, int state) = 0;
    virtual void drawTabPane(cairo_t* cairo, const ThemeRect& rect, int state) = 0;
    virtual void drawTab(cairo_t* cairo, const ThemeRect& rect, const ThemeTab& tab) = 0;
    virtual void drawFocusRect(cairo_t* cairo, const ThemeRect& rect, bool focused) = 0;
    virtual void drawBackground(cairo_t* cairo, const ThemeRect& rect, int kind, int state) = 0;
    virtual void drawMenuBackground(cairo_t* cairo, const ThemeRect& rect, int menuType) = 0;
    virtual PlatformThemeFont getThemeFont(int font) = 0;
    virtual ThemeColor getBrushColor(int brush) = 0;
    // 0: one arrow at each end of a scroll bar; -1 when the theme does not say.
    virtual int getScrollBarArrowStyle() = 0;
};

// Cairo alone: the fixed theme fonts of PlatformGetThemeFont, a blue highlight.
class HeadlessThemePainter : public ThemePainter {
public:
    void drawButton(cairo_t* cairo, const ThemeRect& rect, const ThemeButton& button) override;
    void drawTrack(cairo_t* cairo, const ThemeTrack& track) override;
    void drawFrame(cairo_t* cairo, const ThemeRect& rect, int kind, int state, bool focused) override;
    void drawGroupBox(cairo_t* cairo, const ThemeRect& rect, int kind, int state) override;
    void drawSeparator(cairo_t* cairo, const ThemeRect& rect, int state) override;
    void drawTabPane(cairo_t* cairo, const ThemeRect& rect, int state) override;
    void drawTab(cairo_t* cairo, const ThemeRect& rect, const ThemeTab& tab) override;
    void drawFocusRect(cairo_t* cairo, const ThemeRect& rect, bool focused) override;
    void drawBackground(cairo_t* cairo, const ThemeRect& rect, int kind, int state) override;
    void drawMenuBackground(cairo_t* cairo, const ThemeRect& rect, int menuType) override;
    PlatformThemeFont getThemeFont(int font) override;
    ThemeColor getBrushColor(int brush) override;
    int getScrollBarArrowStyle() override;

    static HeadlessThemePainter& shared();
};

// Notes each call, then draws it as the headless painter does.
class RecordingThemePainter : public HeadlessThemePainter {
public:
    enum class Kind { Button, Track, Frame, GroupBox, Separator, TabPane, Tab, FocusRect, Background, MenuBackground };
    struct Call {
        Kind kind;
        ThemeRect rect;
        ThemeButton button;
        ThemeTrack track;
        ThemeTab tab;
        // Frames, group boxes, backgrounds: their kind; menu backgrounds: the menu type.
        int subkind = 0;
        int state = 0;
        bool focused = false;
    };

    void drawButton(cairo_t* cairo, const ThemeRect& rect, const ThemeButton& button) override;
    void drawTrack(cairo_t* cairo, const ThemeTrack& track) override;
    void drawFrame(cairo_t* cairo, const ThemeRect& rect, int kind, int state, bool focused) override;
    void drawGroupBox(cairo_t* cairo, const ThemeRect& rect, int kind, int state) override;
    void drawSeparator(cairo_t* cairo, const ThemeRect& rect, int state) override;
    void drawTabPane(cairo_t* cairo, const ThemeRect& rect, int state) override;
    void drawTab(cairo_t* cairo, const ThemeRect& rect, const ThemeTab& tab) override;
    void drawFocusRect(cairo_t* cairo, const ThemeRect& rect, bool focused) override;
    void drawBackground(cairo_t* cairo, const ThemeRect& rect, int kind, int state) override;
    void drawMenuBackground(cairo_t* cairo, const ThemeRect& rect, int menuType) override;

    std::vector<Call> calls;
};

// GTK 3's style rendering (gtk_render_*) with the style classes of GTK's own
// widgets, the desktop's interface font and the theme's selection colour.
// GTK must be initialised.
class GtkThemePainter : public ThemePainter {
public:
    void drawButton(cairo_t* cairo, const ThemeRect& rect, const ThemeButton& button) override;
    void drawTrack(cairo_t* cairo, const ThemeTrack& track) override;
    void drawFrame(cairo_t* cairo, const ThemeRect& rect, int kind, int state, bool focused) override;
    void drawGroupBox(cairo_t* cairo, const ThemeRect& rect, int kind, int state) override;
    void drawSeparator(cairo_t* cairo, const ThemeRect& rect, int state) override;
    void drawTabPane(cairo_t* cairo, const ThemeRect& rect, int state) override;
    void drawTab(cairo_t* cairo, const ThemeRect& rect, const ThemeTab& tab) override;
    void drawFocusRect(cairo_t* cairo, const ThemeRect& rect, bool focused) override;
    void drawBackground(cairo_t* cairo, const ThemeRect& rect, int kind, int state) override;
    void drawMenuBackground(cairo_t* cairo, const ThemeRect& rect, int menuType) override;
    PlatformThemeFont getThemeFont(int font) override;
    ThemeColor getBrushColor(int brush) override;
    int getScrollBarArrowStyle() override;

    static GtkThemePainter& shared();
};

} // namespace Platform
