// What the ruler tests share: the melody-view fixture with its view moved
// into a clip view that carries a time ruler above it and a vertical ruler
// beside it, and a graphics context that records the strings and lines the
// rulers draw (over an image surface, so pictures still draw).
#pragma once

#include "../MelodyViews/HrmvViewTestSupport.h"

#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeMarker.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Rulers/QVHrmvHorizRulerView.h"
#include "Common/UserInterface/Rulers/QVHrmvVertiRulerView.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageSurface.h"

#include <memory>
#include <string>
#include <vector>

namespace rulertest {

struct DrawnString {
    std::string text;
    float x, y;
};

struct DrawnLine {
    float x1, y1, x2, y2;
    float red, green, blue;
};

// A string placed in a rectangle, with the colour's red and the font's height.
struct DrawnBox {
    std::string text;
    _KTRect rect;
    float grey;
    float fontHeight;
};

class RecordingContext : public KTGraphicsContext {
public:
    void drawString(KTString* string, float x, float y) override;
    void strokeLine(float x1, float y1, float x2, float y2) override;
    void drawStringInRect(KTString* string, _KTRect rect, int alignment) override;
    std::vector<DrawnString> strings;
    std::vector<DrawnLine> lines;
    std::vector<DrawnBox> boxes;
};

// What one drawing of a ruler recorded.
struct Drawing {
    std::vector<DrawnString> strings;
    std::vector<DrawnLine> lines;
    std::vector<DrawnBox> boxes;
    // The strings whose text is exactly this.
    std::vector<DrawnString> named(const std::string& text) const;
    bool has(const std::string& text, float x, float y) const;
};

// Draws the view's rectangle into a recording context over a surface of the size.
Drawing drawRecorded(KTView* view, _KTRect rect, int width, int height);

class RulerTest : public hrmvtest::HrmvViewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Draws the time ruler's rectangle into a recording context.
    Drawing drawTimeRuler(_KTRect rect);
    Drawing drawTimeRuler() { return drawTimeRuler(timeRuler->getBounds()); }
    QVTimeTrack* timeTrack() { return arrangement->getTimeTrack(); }
    QVBarTimeDefinition* firstSection() { return timeTrack()->getFirstTimeDefinition(); }
    // A marker of the time track, at its place in time among the others.
    QVTimeMarker* addMarker(const char* title, double start, double end);
    // Shows the view's time at this many pixels per second from a content anchor at x.
    void setGeometry(float pixPerSecond, float anchorX);

    // Holds the preferences file of the test.
    std::string folder;
    KTClipView* clip = nullptr;
    KTRef<QVHrmvHorizRulerView> timeRuler;
    KTRef<QVHrmvVertiRulerView> pitchRuler;
};

} // namespace rulertest
