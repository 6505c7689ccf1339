// KTPullDownButton: a button that opens a menu directly below itself when it
// is pressed. The menu's items carry their own actions; the button only shows
// its title or image and pops the menu up. Optionally a short click sends the
// button's own action and only a held press opens the menu.
//
//     KTRef<KTPullDownButton> quantise = KTRef<KTPullDownButton>::adopt(KTNewObject<KTPullDownButton>());
//     quantise->setTitle(KTSTR("Quantise"));
//     quantise->setMenu(quantiseMenu);               // retained
//     quantise->setSendsActionOnClick(true);         // a click acts, a held press opens the menu
//
// Handlers of the menu's actions find the button that opened it with
// getCurrentPullDownButton().
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTButton.h"

class KTLocale;
class KTMenu;

class KTPullDownButton : public KTButton {
    KT_DECLARE_CLASS(KTPullDownButton)
public:
    KTPullDownButton();
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // The button's fields, then the menu.
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    // Drops the menu, then the control's work.
    void responderHierarchyWillBeReleased() override;

    // Must not be nil (assertion "menu != 0"); retained.
    void setMenu(KTMenu* menu);
    KTMenu* getMenu() const { return _menu; }
    void setSendsActionOnClick(bool flag) { _sendsActionOnClick = flag; }
    bool sendsActionOnClick() const { return _sendsActionOnClick; }

    // Opens the menu at the button's bottom-left corner, at least as wide as
    // the button, and returns when it closes.
    virtual void runMenu();
    // The button whose menu is open; nil otherwise.
    static KTPullDownButton* getCurrentPullDownButton();

    // A string becomes the title; anything else, nil included, is the button's value.
    void setObjectValue(KTObject* value) override;
    // The menu, then the title, with the control's localisation hint when it has one.
    void localizeWithLocal(KTLocale* locale, KTString* hint) override;
    // A press opens the menu (or, sending on click, a quick release acts);
    // the up and down arrow keys open it; Tab goes to the button.
    bool handleEvent(KTEvent* event) override;
    void drawRect(_KTRect rect) override;

private:
    KTMenu* _menu = nullptr;
    bool _sendsActionOnClick = false;
};

KTObject* _KTNew_KTPullDownButton();
