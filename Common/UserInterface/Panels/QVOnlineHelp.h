// QVOnlineHelp: a window of local HTML pages (the help tour, each tutorial)
// with Home, Back and Forward buttons. Links whose URL begins with "action"
// are not followed: they become named actions whose query arguments drive
// the application, so that a tutorial page can open its example
// arrangement, set tempo, pitch, formant and locators and start playback.
//
//     QVOnlineHelp* help = QVOnlineHelp::getOnlineHelp();
//     help->setRootFilePath(tourIndexPage);
//     help->orderWindowFront();
//     // a page's <a href="action://QVNullAction?leftLocator=1&rightLocator=5"> sets the locators
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTHtmlView.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTButton;
class KTFilePath;

class QVOnlineHelp : public KTWindowController, public KTHtmlViewDelegate {
    KT_DECLARE_CLASS(QVOnlineHelp)
public:
    void releaseObjects() override;

    // The help's shared window, created on first use; each tutorial has its own.
    static QVOnlineHelp* getOnlineHelp();
    // The shared window's controller when it was made, else none; never makes it.
    static QVOnlineHelp* getExistingOnlineHelp();
    // Closes and lets go of the shared window, so that tests start again without it.
    static void _resetOnlineHelp();
    // The name a help page's actions go by among the application's executable
    // action names: with it listed, pages may select tracks and set the
    // arrangement's tempo, pitch and formant.
    static KTString* getActionSetName();
    // The name of the actions an edition with tempo stretching adds: with it
    // listed, "stretchToTempoBpm" stretches the current melody view's notes
    // to a tempo. The family's own list does not hold it.
    static KTString* getStretchActionSetName();

    void makeWindow() override;
    void orderWindowFront() override;
    // Home, Back and Forward move the HTML view; the rest goes to the view controller.
    void handleAction(KTAction* action) override;

    // Retained; a path equal to the current one changes nothing, another
    // one is shown at once while the window exists.
    void setRootFilePath(KTFilePath* path);
    KTFilePath* getRootFilePath() const { return _rootFilePath; }
    // The folder of the root file, its parent for a language folder
    // ("*.lproj"); where the example arrangements of the pages lie.
    KTFilePath* getArrangementDirectory();

    KTHtmlView* getHtmlView() const { return _htmlView; }
    KTButton* getHomeButton() const { return _homeButton; }
    KTButton* getBackButton() const { return _backButton; }
    KTButton* getForwardButton() const { return _forwardButton; }

    //==============================================================================
    // Operations added by this class, in this order

    // Applies the frame only while the window is hidden.
    virtual void showWindowWithFrame(_KTRect frame);
    // "file://" and the root file's path; nil without a root file.
    virtual KTURL* getRootUrl();
    // Normal links are left to the view; action links run here and are not followed.
    bool htmlViewWillHandleLink(KTHtmlView* view, KTURL* url) override;
    // Applies the action's arguments to the application, then runs the action
    // when the application allows it.
    virtual void dispatchAction(KTAction* action);

private:
    KTHtmlView* _htmlView = nullptr;
    KTButton* _backButton = nullptr;
    KTButton* _forwardButton = nullptr;
    KTButton* _homeButton = nullptr;
    KTFilePath* _rootFilePath = nullptr;
};

KTObject* _KTNew_QVOnlineHelp();
