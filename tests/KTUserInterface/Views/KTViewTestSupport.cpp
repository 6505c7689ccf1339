/*
 * Implements the recording view, the window helpers of the fixture and the builders of input
 * records. A test builds a record, hands it to the headless loop, and reads what reached the view
 * from its log, drawnRects and last values. The overrides observe more than they decide: mouse
 * downs and general events go on to KTView, and switches set by the test govern drawing, raising
 * and key handling.
 */
#include "KTViewTestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"

KT_IMPLEMENT_CLASS(TestRecordingView, KTView)

void TestRecordingView::drawRect(_KTRect rect)
{
    // Recorded before anything can raise, so a failed drawing still counts as asked for.
    drawnRects.push_back(rect);
    if (raisesWhileDrawing)
        KTException::raiseFormat(KTSTR("TestException"), "raised while drawing");
    if (red >= 0) {
        KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
        context->setColor(KTColor::createWithRGBValues(red, green, blue));
        // Fills the whole bounds, not just rect, so keeping the paint inside the invalid area is
        // left to the context.
        context->fillRect(getBounds());
    }
}

void TestRecordingView::mouseDown(_KTPoint point, int keyFlags, int clickCount)
{
    KTView::mouseDown(point, keyFlags, clickCount);
    log.push_back("down " + std::to_string(int(point.x)) + "," + std::to_string(int(point.y)) + " flags "
        + std::to_string(keyFlags) + " clicks " + std::to_string(clickCount));
    lastPoint = point;
    lastFlags = keyFlags;
}

void TestRecordingView::mouseMoved(_KTPoint point, _KTPoint, int)
{
    log.push_back("moved " + std::to_string(int(point.x)) + "," + std::to_string(int(point.y)));
}

void TestRecordingView::mouseUp(_KTPoint point, int)
{
    log.push_back("up " + std::to_string(int(point.x)) + "," + std::to_string(int(point.y)));
}

bool TestRecordingView::handleKeyDown(KTString* enteredString, int keyFlags)
{
    // A key without a string is logged with empty text. Returning consumesKeys lets the test
    // decide whether the key ends here.
    log.push_back(std::string("key ") + (enteredString ? enteredString->getCString() : "") + " flags " + std::to_string(keyFlags));
    lastFlags = keyFlags;
    if (requestsTextInput)
        if (KTRootView* root = getRootView())
            root->setTextInputEventRequested(true);
    return consumesKeys;
}

bool TestRecordingView::handleEvent(KTEvent* event)
{
    if (event && event->getEventType() == KTTextInputEvent)
        log.push_back(std::string("text ") + testUtf8(event->getEnteredString()));
    return KTView::handleEvent(event);
}

std::string testUtf8(KTString* string)
{
    if (!string)
        return {};
    char* text = string->getCStringWithEncoding(KTStringEncodingUTF8);
    std::string result = text ? text : "";
    // The encoded buffer belongs to the caller, so it is freed once the text is copied.
    KTFree(text);
    return result;
}

KTRef<KTWindow> ViewTest::makeWindow(int mask)
{
    KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
    window->initWithStyleMask(mask);
    return window;
}

TestRecordingView* ViewTest::addView(KTWindow* window, _KTRect frame)
{
    KTRef<TestRecordingView> view = KTRef<TestRecordingView>::adopt(KTNewObject<TestRecordingView>());
    view->setFrame(frame);
    window->addView(view.get());
    // The window keeps the view alive after the local reference ends.
    return view.get();
}

Platform::InputEvent mouseRecord(Platform::InputEvent::Kind kind, KTWindow* window, double x, double y, int button, unsigned modifiers)
{
    Platform::InputEvent record;
    record.kind = kind;
    // Without a window the record carries identifier 0. x and y are screen coordinates, and a
    // mouse down counts as a single click while other kinds carry 0.
    record.window = window ? window->getPrivate() : 0;
    record.x = x;
    record.y = y;
    record.button = button;
    record.clickCount = kind == Platform::InputEvent::MouseDown ? 1 : 0;
    record.modifiers = modifiers;
    return record;
}

Platform::InputEvent keyRecord(Platform::InputEvent::Kind kind, KTWindow* window, uint32_t keySymbol, uint32_t character,
    uint32_t unmodified, unsigned modifiers)
{
    Platform::InputEvent record;
    record.kind = kind;
    record.window = window ? window->getPrivate() : 0;
    record.keySymbol = keySymbol;
    record.character = character;
    record.unmodifiedCharacter = unmodified;
    record.modifiers = modifiers;
    return record;
}
