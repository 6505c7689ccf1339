// A graphics context that reaches no backend and records what is drawn: each
// line, path point, fill and stroke with the colour and line width in force.
#pragma once

#include "KTFoundation/KTTestSupport.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTDrawPath.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"

#include <string>
#include <vector>

namespace drawtest {

// Stands in for a real drawing target and turns drawing calls into a list that tests can inspect.
// Path calls gather points, and a fill or stroke turns them into one Drawn entry together with the
// colour and line width set at that moment, then empties the path. Straight lines become entries
// directly, without touching the path. A RecordingScope keeps a recorder focused while a test
// draws, and entries stay in drawing order.
struct Drawn {
    std::string what; // "line", "fill", "stroke", "strokePath"
    float red = 0, green = 0, blue = 0, width = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0; // a line's ends
    std::vector<_KTPoint> points;         // a path's points
};

class DrawingRecorder : public KTGraphicsContext {
public:
    static KTRef<DrawingRecorder> make()
    {
        return KTRef<DrawingRecorder>::adopt(static_cast<DrawingRecorder*>((new DrawingRecorder)->_initNewObject()));
    }

    // These hooks can stay empty because current() reads colour and line width back through the
    // getters when something is drawn.
    void _applyFont(KTFont*) override {}
    void _applyColor(KTColor*) override {}
    void _applyLineWidth(float) override {}
    void _applyTransform(KTAffineTransform*) override {}
    void _applyClipRect(_KTRect) override {}
    void _applyClipPath(KTDrawPath*) override {}
    void _applyAntialiasingEnabled(bool) override {}
    void _applyLockFocus() override {}
    void _applyUnlockFocus() override {}
    void _willSaveState() override {}
    void _didRestoreState() override {}

    void moveTo(float x, float y) override
    {
        // Dropping earlier points means a path holds one run, from its last moveTo on.
        path.clear();
        path.push_back(KTMakePoint(x, y));
    }
    void lineTo(float x, float y) override { path.push_back(KTMakePoint(x, y)); }
    // Adds no point, so point counts in tests cover moveTo and lineTo calls only.
    void closePath() override {}
    void fillCurrentPath() override { record("fill"); }
    void strokeCurrentPath() override { record("stroke"); }
    // The path object passed in is not read; the entry serves to check colour and width.
    void strokePath(KTDrawPath*) override { record("strokePath"); }
    void strokeLine(float x0, float y0, float x1, float y1) override
    {
        Drawn d = current("line");
        d.x0 = x0, d.y0 = y0, d.x1 = x1, d.y1 = y1;
        drawn.push_back(d);
    }

    std::vector<Drawn> of(const std::string& what) const
    {
        std::vector<Drawn> out;
        for (const Drawn& d : drawn)
            if (d.what == what)
                out.push_back(d);
        return out;
    }

    std::vector<Drawn> drawn;
    std::vector<_KTPoint> path;

private:
    Drawn current(const char* what)
    {
        Drawn d;
        d.what = what;
        if (KTColor* color = getColor())
            d.red = color->getRedValue(), d.green = color->getGreenValue(), d.blue = color->getBlueValue();
        d.width = getLineWidth();
        return d;
    }
    void record(const char* what)
    {
        Drawn d = current(what);
        d.points = path;
        drawn.push_back(d);
        path.clear();
    }
};

// Focuses a recorder for the scope of a test.
class RecordingScope {
public:
    RecordingScope() : recorder(DrawingRecorder::make()) { recorder->lockFocus(); }
    ~RecordingScope()
    {
        // Unlocks only while this recorder is still current, so a focus that has moved on is left
        // alone.
        if (KTGraphicsContext::getCurrentContext() == recorder.get())
            recorder->unlockFocus();
    }
    DrawingRecorder* operator->() { return recorder.get(); }
    KTRef<DrawingRecorder> recorder;
};

} // namespace drawtest
