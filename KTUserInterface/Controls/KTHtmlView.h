// KTHtmlView: shows the online help's HTML pages inside a window. The page
// itself is drawn and clicked by an HTML renderer (Platform/Html), which
// the view creates while it is in a window; on top of it the view keeps the
// back-and-forward history of the pages shown, a list of visited addresses
// shared by every HTML view (so that visited links are marked in all of
// them) and a delegate that may take over or redirect followed links.
//
//     KTRef<KTHtmlView> help = KTRef<KTHtmlView>::adopt(KTNewObject<KTHtmlView>());
//     help->setFrame(KTMakeRect(0, 0, 500, 400));
//     help->setUrl(KTURL::createWithFilePath(indexPage));   // loads once in a window
//     window->addView(help.get());
//     help->goBack();
//
// Links never start programs: a link to an executable file or a desktop
// launcher is refused (status -43, logged) and the page stays; only local
// files are shown.
//
// Threads: main thread only, as every view. The visited list and the load
// guard are class-wide and unguarded.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTControl.h"

#include <string>

class KTHtmlView;
class KTList;
class KTURL;

namespace Platform {
class HtmlRenderer;
}

// What an HTML view asks of its delegate; both operations have defaults.
class KTHtmlViewDelegate {
public:
    // false stops the link, unless the delegate set another URL on the view
    // first: that one is followed instead.
    virtual bool htmlViewWillHandleLink(KTHtmlView*, KTURL*) { return true; }
    // A followed link (or the URL put in its place) is about to be shown.
    virtual void htmlViewDidOpenURL(KTHtmlView*, KTURL*) {}
};

class KTHtmlView : public KTControl {
    KT_DECLARE_CLASS(KTHtmlView)
public:
    KTHtmlView();
    ~KTHtmlView() override;
    // The URL, then the control's release work.
    void releaseObjects() override;
    // True for the events the renderer takes (it handles them then); all
    // events while there is no renderer.
    bool skipsEvent(KTEvent* event) override;
    // Key presses that scroll the page (arrows, page keys, space, Home and
    // End) go to the renderer; others climb the chain.
    bool handleEvent(KTEvent* event) override;
    // The renderer draws where the view now is.
    void setFrame(_KTRect frame) override;
    void drawRect(_KTRect rect) override;
    // The renderer and the history exist from joining a window to leaving
    // it; the URL loads on joining. No automatic enabling.
    void wasAddedToRootView() override;
    void willRemoveFromRootView() override;

    //==============================================================================
    // What is shown

    // Retained; loads at once while the view has a renderer (and is not in
    // the middle of following a link), also when the URL is the same.
    void setUrl(KTURL* url);
    KTURL* getUrl() const { return _url; }
    // Navigation through the history without adding entries; each does
    // nothing without a renderer or where there is nowhere to go.
    void goBack();
    void goForward();
    void goHome();
    void refresh();
    void stop();

    // Not retained: the owner clears it before it goes away.
    void setHtmlViewDelegate(KTHtmlViewDelegate* delegate) { _delegate = delegate; }
    KTHtmlViewDelegate* getHtmlViewDelegate() const { return _delegate; }

    // The renderer (a Platform::HtmlRenderer), nil without one; for glue code.
    void* getPrivate() const;
    // The addresses shown, oldest first (nil without a renderer), and how
    // many entries lead up to the page shown (0 before the first).
    KTList* getHistory() const { return _history; }
    int getHistoryPosition() const { return _historyPosition; }
    // Every address any HTML view added to its history.
    static KTList* getVisitedList();

private:
    friend struct KTHtmlViewCallbacks;
    struct RendererCall;

    void loadUrl();
    void showHistoryEntry(int index);
    void updateRenderingRect();
    void disposeRenderer();

    Platform::HtmlRenderer* _renderer = nullptr;
    KTList* _history = nullptr;
    int _historyPosition = 0;
    KTURL* _url = nullptr;
    KTHtmlViewDelegate* _delegate = nullptr;
    // A renderer that left with its window while it was calling out; it is
    // ended once the call returns.
    Platform::HtmlRenderer* _retiredRenderer = nullptr;
    int _rendererCallDepth = 0;
};

KTObject* _KTNew_KTHtmlView();
