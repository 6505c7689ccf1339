/*
 * Drawing requests and actions are turned into plain records that tests can compare, while the spy
 * still passes each drawing request on to the real appearance. The fixture makes a fresh spy
 * current, opens a window under it, and undoes both after each test. Input goes through the
 * headless loop: what should follow a press is posted to the queue first, then the press is
 * delivered directly. Drawing clears the spy's record beforehand, so a test reads only the
 * requests of its latest drawing.
 */
#include "KTButtonTestSupport.h"

#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Graphics/KTColor.h"

KT_IMPLEMENT_CLASS(TestSpyAppearance, KTAppearance)
KT_IMPLEMENT_CLASS(TestButtonActionRecorder, KTResponder)

KTString* testString(const char* text) { return KTString::createWithCString(text); }

void TestSpyAppearance::drawControlBackground(KTGraphicsContext* context, KTControlType type, _KTRect rect, KTBorderStyle border,
    KTButtonState state, char enabled, char pressed, char focused)
{
    TestDrawCall call;
    call.what = "background";
    call.type = type;
    call.rect = rect;
    call.border = border;
    call.state = state;
    // The flags arrive as char and are stored as bool, so any nonzero value counts as true.
    call.enabled = enabled;
    call.pressed = pressed;
    call.focused = focused;
    calls.push_back(call);
    KTAppearance::drawControlBackground(context, type, rect, border, state, enabled, pressed, focused);
}

void TestSpyAppearance::drawControlText(KTGraphicsContext* context, KTControlType type, _KTRect rect, KTString* text, KTFont* font,
    int alignment, char enabled, char pressed, char focused)
{
    TestDrawCall call;
    call.what = "text";
    call.type = type;
    call.rect = rect;
    call.text = testUtf8(text);
    // Kept as a bare pointer without a reference: good for comparing identity, not for use after
    // the font's owner is gone.
    call.font = font;
    call.alignment = alignment;
    call.enabled = enabled;
    call.pressed = pressed;
    call.focused = focused;
    // Has to be read during the call, because a button sets its text colour only around drawing
    // its title.
    call.hadTextColor = KTAppearance::getControlTextColor() != nullptr;
    calls.push_back(call);
    KTAppearance::drawControlText(context, type, rect, text, font, alignment, enabled, pressed, focused);
}

KTImage* TestSpyAppearance::getImageWithName(KTString* name)
{
    // A null name and an unknown one both answer null. The image stays owned by the map, so the
    // pointer lasts until its entry is replaced.
    auto found = name ? images.find(testUtf8(name)) : images.end();
    return found == images.end() ? nullptr : found->second.get();
}

void TestSpyAppearance::setImage(const char* name, int width, int height, uint32_t argb)
{
    std::vector<uint8_t> rgba(size_t(width * height * 4));
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // Moves alpha from the top byte to the end: 0xFF00FF00 becomes 0, 255, 0, 255, an opaque
        // green. A 6 by 4 image takes 96 bytes.
        rgba[i] = uint8_t(argb >> 16);
        rgba[i + 1] = uint8_t(argb >> 8);
        rgba[i + 2] = uint8_t(argb);
        rgba[i + 3] = uint8_t(argb >> 24);
    }
    KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    image->initWithRGBAValuesAndSize(rgba.data(), KTMakeSize(float(width), float(height)));
    image->setResourceName(testString(name));
    // Setting a name again replaces its image and drops the map's reference to the old one.
    images[name] = image;
}

std::vector<TestDrawCall> TestSpyAppearance::callsOf(const char* what) const
{
    std::vector<TestDrawCall> found;
    for (const TestDrawCall& call : calls)
        if (call.what == what)
            found.push_back(call);
    return found;
}

void TestButtonActionRecorder::handleAction(KTAction* action)
{
    // Both lists grow together, so the same index in each belongs to the same action.
    received.push_back(testUtf8(action->getName()));
    values.push_back(action->getSenderValue());
    // Calling an empty std::function throws, so the hook is optional. It runs last and can already
    // see the new entry.
    if (onAction)
        onAction();
}

std::vector<Platform::WindowIdentifier> menuWindows(Platform::HeadlessEventLoop* headless)
{
    std::vector<Platform::WindowIdentifier> found;
    for (Platform::WindowIdentifier identifier : headless->getWindowsFrontToBack())
        if (headless->getWindowTitle(identifier) == "Menu")
            found.push_back(identifier);
    return found;
}

void ControlTest::SetUp()
{
    // Starts without appearances left from an earlier test. The spy is current before the window
    // is made, so nothing in the window begins under another one.
    _KTAppearanceResetRegistry();
    appearance = KTRef<TestSpyAppearance>::adopt(KTNewObject<TestSpyAppearance>());
    KTAppearance::setCurrentAppearance(appearance.get());
    window = makeWindow();
    window->orderFront();
}

void ControlTest::TearDown()
{
    // A test may have released the window itself.
    if (window)
        window->close();
    window = KTRef<KTWindow>();
    _KTAppearanceResetRegistry();
}

void ControlTest::add(KTView* control, _KTRect frame)
{
    control->setFrame(frame);
    window->addView(control);
}

void ControlTest::click(KTView* control, _KTPoint down, std::vector<_KTPoint> moves, _KTPoint up)
{
    using Kind = Platform::InputEvent::Kind;
    // The order matters: a control tracks the mouse while it handles the press and takes the moves
    // and the release from the queue. Delivering the press first would leave it nothing to read.
    // Points are converted when posted, so the control must not move in between.
    for (const _KTPoint& move : moves) {
        const _KTPoint p = screen(control, move);
        headless()->postInputEvent(mouseRecord(Kind::MouseDragged, window.get(), p.x, p.y));
    }
    const _KTPoint released = screen(control, up);
    headless()->postInputEvent(mouseRecord(Kind::MouseUp, window.get(), released.x, released.y));
    const _KTPoint pressed = screen(control, down);
    headless()->deliverInputEvent(mouseRecord(Kind::MouseDown, window.get(), pressed.x, pressed.y));
}

void ControlTest::clickInside(KTView* control)
{
    // For an 80 by 20 control this is (40, 10).
    const _KTPoint middle = KTMakePoint(control->getBounds().width / 2, control->getBounds().height / 2);
    click(control, middle, {middle}, middle);
}

void ControlTest::pressInside(KTView* control)
{
    const _KTPoint middle = screen(control, KTMakePoint(control->getBounds().width / 2, control->getBounds().height / 2));
    headless()->deliverInputEvent(mouseRecord(Platform::InputEvent::Kind::MouseDown, window.get(), middle.x, middle.y));
}

void ControlTest::pressKey(uint32_t keySymbol, uint32_t character)
{
    headless()->deliverInputEvent(keyRecord(Platform::InputEvent::Kind::KeyDown, window.get(), keySymbol, character, character));
}

void ControlTest::drawWindow()
{
    appearance->calls.clear();
    window->getRootView()->display();
}
