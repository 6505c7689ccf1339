// KTMenuView: the view of a menu that the framework draws and tracks itself
// (KTMenu::runAtPoint): context menus, pop-up and pull-down buttons, combo
// boxes. It lives for one run in a frameless pop-up window titled "Menu",
// draws its items through the current appearance, and tracks the mouse and
// the arrow keys in a modal loop of its own; submenus open as further menu
// views beside their item, and the pointer may travel back into the menus it
// came from.
//
//     menu->runAtPoint(KTMakePoint(320, 240), -1, KTMakeSize(1, 1));   // makes and tracks a KTMenuView
//     KTMenuItem* chosen = menu->getSelectedItem();
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Views/KTView.h"

class KTControl;
class KTFont;
class KTMenuItem;
class KTStorage;

class KTMenuView : public KTView {
    KT_DECLARE_CLASS(KTMenuView)
public:
    void releaseObjects() override;

    // What runAtPoint gives the view before it tracks.
    void _setUp(KTMenu* menu, int highlightedIndex, KTFont* font, KTControl* sendingControl, KTEdge edge, int alignment,
        KTMenuView* parentMenuView, bool hasCheckColumn, KTStorage* boldPath);
    KTMenu* getMenu() const { return _menu; }
    int getHighlightedIndex() const { return _highlightedIndex; }
    KTEdge getEdge() const { return _edge; }
    void setEdge(KTEdge edge) { _edge = edge; }
    KTMenuView* getParentMenuView() const { return _parentMenuView; }
    KTMenu* getRunningSubmenu() const { return _runningSubmenu; }

    // The item rectangles, one per item, stacked from the top.
    virtual void calcGeometry();
    virtual void closeWindowIfNeeded(bool restoreKeyWindow);
    // The item under a screen point; nil for none.
    virtual KTMenuItem* getMenuItemForPoint(_KTPoint screenPoint);
    // The point that is tested against the items; a hook for subclasses.
    virtual _KTPoint getHitPoint(_KTPoint point);
    // The item's rectangle in view coordinates.
    _KTRect getItemRect(int index);
    // Opens the item's submenu beside it; index is the item to highlight
    // there (-1 by the pointer, 0 by the keyboard).
    void _runSubmenuOfItem(KTMenuItem* item, int index);

    // The tracking loop: fetches its own events until the menu is done.
    bool handleEvent(KTEvent* event) override;
    void drawRect(_KTRect rect) override;

private:
    void finishRun();
    void highlight(int index);
    int indexOfItemAtPoint(_KTPoint point);
    // Hands the tracking back to the parent menu, whose new run starts.
    bool handOverToParent();

    KTMenu* _menu = nullptr;
    int _highlightedIndex = 1;
    KTMenu* _runningSubmenu = nullptr;
    KTMenuView* _parentMenuView = nullptr;
    KTFont* _font = nullptr;
    int _textAlignment = 255;
    KTStorage* _itemRects = nullptr;
    KTControl* _sendingControl = nullptr;
    bool _hasCheckColumn = false;
    KTEdge _edge = KTRightEdge;
    KTStorage* _boldPath = nullptr;
    int _switchCountdown = 35;
    double _switchDelay = 0.9;
};

KTObject* _KTNew_KTMenuView();
