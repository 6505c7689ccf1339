// KTVstPlugInView: the place in a processor panel where the editor of an
// older VST 2 plug-in (before version 2400) draws. Linux gives such editors
// no drawing port, so the view puts a native child window (X11) at its frame
// and opens the editor into it while it is in a window; it still hands the
// plug-in its drawing, left clicks and keys as the plug-in interface knows
// them, and keys the plug-in refuses go on to the view's own handling.
//
//     KTRef<KTVstPlugInView> view = KTRef<KTVstPlugInView>::adopt(KTNewObject<KTVstPlugInView>());
//     view->setVstPlugIn(plugIn);                  // not retained: the editor keeps the plug-in
//     editorView->addSubview(view.get());          // in a window: the editor opens
//
//   key                      virtual key    key                  virtual key
//   left, up, right, down    11, 12, 13, 14 return (13)          4
//   insert (flag 0x2000)     21             space (32)           7
//   forward delete           22             Fn (flag 0x80)       39 + n
//   backspace (8 or flag)    1              anything else        0, with its character
//
// Modifiers: Shift 1, Option 2, Control 4. Keypad keys are not offered; a
// repeat reaches the plug-in as a key up, then a key down.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

#include <cstdint>

class KTAudioVSTPlugIn;
class KTEvent;

namespace Platform {
class ChildWindows;
}

class KTVstPlugInView : public KTView {
    KT_DECLARE_CLASS(KTVstPlugInView)
public:
    void releaseObjects() override;

    void setVstPlugIn(KTAudioVSTPlugIn* plugIn) { _vstPlugIn = plugIn; }
    KTAudioVSTPlugIn* getVstPlugIn() const { return _vstPlugIn; }

    // Whether the running loop can embed native windows (a fake server
    // headless, X11 under GTK); without, editors are left out.
    static bool canEmbedEditors();

    // Makes the child window and opens the editor into it; asserts a
    // plug-in and a window.
    void wasAddedToRootView() override;
    // Closes the editor, then takes the child window away.
    void willRemoveFromRootView() override;
    // The child window follows the frame.
    void setFrame(_KTRect frame) override;
    void drawRect(_KTRect rect) override;
    // The plug-in draws the background itself.
    void drawBackgroundRect(_KTRect) override {}
    bool respondsToMouseEvents() override { return true; }
    // Offers keys and left clicks to the plug-in first; see the class comment.
    bool skipsEvent(KTEvent* event) override;
    // Nothing when the plug-in took the last event.
    bool handleEvent(KTEvent* event) override;

    // The native window the editor draws into, 0 while outside a window.
    uint64_t getChildWindow() const { return _childWindow; }
    bool didPlugInTakeLastEvent() const { return _plugInTookEvent; }

private:
    // The view's frame in its window's content.
    _KTRect getFrameInWindow();
    bool offerKey(KTEvent* event);

    KTAudioVSTPlugIn* _vstPlugIn = nullptr;
    bool _plugInTookEvent = false;
    Platform::ChildWindows* _server = nullptr;
    uint64_t _childWindow = 0;
};

KTObject* _KTNew_KTVstPlugInView();
