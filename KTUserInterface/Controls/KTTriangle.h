// KTTriangle: the disclosure triangle, a small control the user clicks to
// switch between open (value 1) and closed (0), drawn by the appearance
// (type 20). With a content window it discloses extra controls: opening
// moves the views of the content window's root view into the triangle's
// window at the collapsed content rectangle, grows that window (and its
// minimum height) by the content window's height and moves the views below
// down; closing puts everything back. Every change of state sends the
// action. The content window itself is never shown.
//
//     triangle->setContentWindow(details);                     // 120 high
//     triangle->setCollapsedContentRect(KTMakeRect(0, 60, 300, 0));
//     triangle->open();                                        // the window grows by 120
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTControl.h"

class KTList;
class KTWindow;

class KTTriangle : public KTControl {
    KT_DECLARE_CLASS(KTTriangle)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void initObject() override;
    void releaseObjects() override;

    bool isOpen() { return getIntValue() != 0; }
    bool isClosed() { return getIntValue() == 0; }
    // Nothing when already in that state; else the content moves (with a
    // content window), the action is sent and the triangle redisplayed.
    void open();
    void close();
    // Retained.
    void setContentWindow(KTWindow* window);
    KTWindow* getContentWindow() const { return _contentWindow; }
    // Its origin is added to each disclosed view's frame, its y is where the
    // window opens and its width the width given to the content window.
    void setCollapsedContentRect(_KTRect rect) { _collapsedContentRect = rect; }
    _KTRect getCollapsedContentRect() const { return _collapsedContentRect; }
    // With a content window the collapsed rectangle follows the superview:
    // its width by the width's change, its y by the height's.
    void adjust(_KTSize oldSuperviewSize, _KTSize newSuperviewSize) override;

    // A horizontal band of the window at rect.y, rect.height high: views
    // below it move and views across it grow or shrink.
    static void addRectToWindow(KTWindow* window, _KTRect rect);
    static void removeRectFromWindow(KTWindow* window, _KTRect rect);
    // Without a content window both fail the assertion "_contentWindow".
    void _addContentViews();
    void _removeContentViews();

    void drawRect(_KTRect rect) override;
    // A primary press tracks the mouse; released inside, the state toggles.
    bool handleEvent(KTEvent* event) override;

private:
    void toggle();

    KTWindow* _contentWindow = nullptr;
    _KTRect _collapsedContentRect = {0, 0, 0, 0};
    KTList* _movedViews = nullptr;
};

KTObject* _KTNew_KTTriangle();
