// What the view and window tests share: a headless loop with an application,
// views that record what reaches them, and input records to post.
#pragma once

#include "KTUITestSupport.h"

#include <gtest/gtest.h>

#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformInput.h"

#include <string>
#include <vector>

// Records its drawing, mouse tracking and keys; fills its bounds with its
// colour (when set) and raises while drawing when asked.
class TestRecordingView : public KTView {
    KT_DECLARE_CLASS(TestRecordingView)
public:
    void drawRect(_KTRect rect) override;
    bool respondsToMouseEvents() override { return tracksMouse; }
    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override;
    void mouseMoved(_KTPoint point, _KTPoint lastPoint, int keyFlags) override;
    void mouseUp(_KTPoint point, int keyFlags) override;
    bool handleKeyDown(KTString* enteredString, int keyFlags) override;
    bool handleEvent(KTEvent* event) override;
    bool willResignFirstResponder() override { return resigns; }
    void didBecomeFirstResponder() override { log.push_back("didBecomeFirstResponder"); }

    std::vector<_KTRect> drawnRects;
    std::vector<std::string> log;
    bool tracksMouse = true;
    bool consumesKeys = false;
    bool requestsTextInput = false;
    bool resigns = true;
    bool raisesWhileDrawing = false;
    float red = -1, green = 0, blue = 0;
    _KTPoint lastPoint = {0, 0};
    int lastFlags = 0;
};

// A headless loop, an application and a pool for one test.
class ViewTest : public testing::Test {
protected:
    ScopedPool pool;
    HeadlessLoopScope loop;
    RecordingApplicationScope application;

    Platform::HeadlessEventLoop* headless() const { return loop.headless(); }
    // A window of the mask with its content at (200, 100), 200 x 100.
    KTRef<KTWindow> makeWindow(int mask = KTClosableWindowMask | KTMiniaturizableWindowMask);
    TestRecordingView* addView(KTWindow* window, _KTRect frame);
};

// The string as UTF-8.
std::string testUtf8(KTString* string);

Platform::InputEvent mouseRecord(Platform::InputEvent::Kind kind, KTWindow* window, double x, double y,
    int button = Platform::PrimaryButton, unsigned modifiers = 0);
Platform::InputEvent keyRecord(Platform::InputEvent::Kind kind, KTWindow* window, uint32_t keySymbol, uint32_t character,
    uint32_t unmodified, unsigned modifiers = 0);
