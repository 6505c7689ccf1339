// What the control tests share: an appearance that records what controls ask
// it to draw (and draws it as the simple appearance does), a shown headless
// window to put controls in, clicks and keys posted through the in-process
// queue, and a responder that records the actions it receives.
#pragma once

#include "Views/KTViewTestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// One drawing request: "background" or "text".
struct TestDrawCall {
    std::string what;
    int type = 0;
    _KTRect rect = {0, 0, 0, 0};
    int border = 0;
    int state = 0;
    bool enabled = false;
    bool pressed = false;
    bool focused = false;
    std::string text;
    KTFont* font = nullptr;
    int alignment = 0;
    bool hadTextColor = false;
};

class TestSpyAppearance : public KTAppearance {
    KT_DECLARE_CLASS(TestSpyAppearance)
public:
    void drawControlBackground(KTGraphicsContext* context, KTControlType type, _KTRect rect, KTBorderStyle border,
        KTButtonState state, char enabled, char pressed, char focused) override;
    void drawControlText(KTGraphicsContext* context, KTControlType type, _KTRect rect, KTString* text, KTFont* font,
        int alignment, char enabled, char pressed, char focused) override;
    // The images set below, each with its name as resource name.
    KTImage* getImageWithName(KTString* name) override;
    KTString* getIdentifier() override { return KTSTR("TestSpyAppearance"); }

    // A solid image of the size and colour, answered for the name.
    void setImage(const char* name, int width, int height, uint32_t argb);
    // The calls of one kind, in order.
    std::vector<TestDrawCall> callsOf(const char* what) const;

    std::vector<TestDrawCall> calls;
    std::map<std::string, KTRef<KTImage>> images;
};

// Records the actions it receives (name and the sender's value).
class TestButtonActionRecorder : public KTResponder {
    KT_DECLARE_CLASS(TestButtonActionRecorder)
public:
    bool validateActionName(KTString*) override { return true; }
    void handleAction(KTAction* action) override;
    std::vector<std::string> received;
    std::vector<int> values;
    // Called for every action, after it was recorded.
    std::function<void()> onAction;
};

// A shown window (content at (200, 100), 200 × 100) with the spy appearance current.
class ControlTest : public ViewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds the control to the window at the frame.
    void add(KTView* control, _KTRect frame);
    // The screen point of a point in the control's coordinates.
    _KTPoint screen(KTView* control, _KTPoint local) { return control->transformPointToScreen(local); }
    // Posts the moves (control coordinates) and the release, then delivers the press.
    void click(KTView* control, _KTPoint down, std::vector<_KTPoint> moves, _KTPoint up);
    void clickInside(KTView* control);
    // Delivers a press in the middle of the control and nothing else.
    void pressInside(KTView* control);
    // Whether the body opens a menu: Down and Return are queued for it, so
    // that an opened menu chooses its first item (whose action shows it);
    // what is left of them afterwards is dropped.
    template <class Body>
    bool opensMenu(TestButtonActionRecorder* chosen, Body&& body)
    {
        using Kind = Platform::InputEvent::Kind;
        const size_t before = chosen->received.size();
        headless()->postInputEvent(keyRecord(Kind::KeyDown, window.get(), 0xff54, 0, 0));
        headless()->postInputEvent(keyRecord(Kind::KeyDown, window.get(), 0xff0d, 13, 13));
        body();
        Platform::InputEvent left;
        while (headless()->waitForInputEvent(-1, left) == Platform::EventLoop::WaitResult::Event) {
        }
        return chosen->received.size() > before;
    }
    // Delivers a key-down with the key symbol and character.
    void pressKey(uint32_t keySymbol, uint32_t character);
    // Draws the whole window now.
    void drawWindow();

    KTRef<KTWindow> window;
    KTRef<TestSpyAppearance> appearance;
    KTRef<TestButtonActionRecorder> recorder = KTRef<TestButtonActionRecorder>::adopt(KTNewObject<TestButtonActionRecorder>());
};

KTString* testString(const char* text);

// The expression of the assertion the body raises ("" when it raises
// nothing, the exception's name when it is another exception).
template <class Body>
std::string failedAssertion(Body&& body)
{
    KTException* exception = KTCatchException(body);
    if (!exception)
        return "";
    const std::string name = testUtf8(exception->getName());
    if (name != "KTAssertionException")
        return name;
    std::string reason = testUtf8(exception->getReason());
    const size_t colon = reason.rfind(": ");
    if (colon == std::string::npos)
        return reason;
    reason = reason.substr(colon + 2);
    if (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    return reason;
}

// The headless windows titled "Menu" (closed ones live until the pool drains).
std::vector<Platform::WindowIdentifier> menuWindows(Platform::HeadlessEventLoop* headless);
