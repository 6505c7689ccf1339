// What the text view and text field tests share: a headless window with the
// simple appearance current, text views made in one line, and a delegate that
// records and rewrites what reaches it.
#pragma once

#include "Text/KTTextTestSupport.h"
#include "Views/KTViewTestSupport.h"

#include "KTFoundation/Collections/KTStorage.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Text/KTTextView.h"

#include <string>
#include <vector>

class TextViewTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        _KTAppearanceResetRegistry();
        appearance = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
        KTAppearance::setCurrentAppearance(appearance.get());
        window = makeWindow();
        window->setContentSize(KTMakeSize(300, 200));
        window->orderFront();
        // Typed keys insert at once: the headless platform makes no text
        // input of its own.
        root()->setTextInputEventsEnabled(false);
    }
    void TearDown() override
    {
        window = KTRef<KTWindow>();
        _KTAppearanceResetRegistry();
        ViewTest::TearDown();
    }

    KTRootView* root() const { return window->getRootView(); }

    // An editable, selectable view with the text in DejaVu Sans 12, in the window.
    KTTextView* addTextView(const char* text, _KTRect frame = KTMakeRect(10, 10, 200, 40))
    {
        KTRef<KTTextView> view = KTRef<KTTextView>::adopt(KTNewObject<KTTextView>());
        view->setFrame(frame);
        view->setFont(dejaVuSans(12));
        view->setEditable(true);
        view->setSelectable(true);
        view->setString(utf8(text));
        window->addView(view.get());
        return view.get();
    }

    uint32_t pixel(int x, int y) { return headless()->getWindowPixel(window->getPrivate(), x, y); }

    KTRef<KTAppearance> appearance;
    KTRef<KTWindow> window;
};

inline std::string textOf(KTTextView* view) { return testUtf8(view->getString()); }

inline bool sameRange(KTRange a, KTRange b) { return a.location == b.location && a.length == b.length; }

inline std::string rangeText(KTRange range)
{
    return "{" + std::to_string(range.location) + ", " + std::to_string(range.length) + "}";
}

// Records the delegate calls; replaces every inserted text by `substitute`
// when set, and refuses changes or resigning when told.
class RecordingTextViewDelegate : public KTTextViewDelegate {
public:
    KTString* textViewWillReplaceStringInRangeWithString(KTTextView*, KTRange range, KTString* string) override
    {
        log.push_back("will replace " + rangeText(range) + " by " + testUtf8(string));
        if (refusesChanges)
            return nullptr;
        if (substitute && string->getLength() > 0)
            return KTSTR("z");
        return string;
    }
    bool textViewWillResignFirstResponder(KTTextView*, KTDictionary** errorInfo) override
    {
        log.push_back(errorInfo ? "will resign" : "will resign without slot");
        return !refusesResigning;
    }
    void textViewDidReplaceString(KTTextView* textView) override { log.push_back("did replace: " + textOf(textView)); }
    void textViewWillStartEditing(KTTextView*) override { log.push_back("will start"); }

    std::vector<std::string> log;
    bool substitute = false;
    bool refusesChanges = false;
    bool refusesResigning = false;
};
