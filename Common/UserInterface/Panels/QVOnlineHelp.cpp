// The online help window and what its action links do to the application.
#include "Common/UserInterface/Panels/QVOnlineHelp.h"

#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTURL.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <cmath>
#include <cstdlib>

// Shows help pages in a window with Home, Back and Forward buttons and turns links that start with
// "action" into commands for the application. htmlViewWillHandleLink() cuts the action's name out
// of the link, copies the link's arguments into the action and hands it to dispatchAction(). That
// method opens the named arrangement if one is given, carries out the arguments in a fixed order
// and last passes on the action itself if the application lists its name. The root file path gives
// both the start page and the folder for example arrangements. One shared controller is made on
// demand, its window when first shown.
KT_IMPLEMENT_CLASS(QVOnlineHelp, KTWindowController)

namespace {
QVOnlineHelp* sharedHelp = nullptr;

// Page arguments are strings; numbers are read in the C locale's form the
// pages are written in.
double numberOf(KTObject* value) { return value ? std::strtod(static_cast<KTString*>(value)->getCString(), nullptr) : 0; }
// Unlike numberOf() it takes no null, so callers test the argument first. Reading stops at the
// first character that is no digit: "12.7" gives 12, and text without a number gives 0.
int integerOf(KTObject* value) { return int(std::strtol(static_cast<KTString*>(value)->getCString(), nullptr, 10)); }

// An example arrangement is named by a page: only a file directly in the
// help's folder may be opened, never a path that leads elsewhere.
bool isPlainFileName(KTString* name)
{
    return name && name->getLength() > 0 && !name->containsChar('/') && !name->isEqualToCString(".") && !name->isEqualToCString("..");
}

// A missing list or name counts as not found, so without a list from the application
// dispatchAction() runs none of the steps that depend on it.
bool listContainsName(KTList* names, KTString* name)
{
    for (int i = 0; names && name && i < names->getCount(); ++i)
        if (static_cast<KTString*>(names->getObjectAtIndex(i))->isEqualTo(name))
            return true;
    return false;
}

// The caller gets the creation reference; makeWindow() keeps it in a member and releaseObjects()
// gives it back.
KTButton* makeButton(KTWindow* window, QVOnlineHelp* responder, float x, const char* title, const char* actionName)
{
    KTButton* button = KTNewObject<KTButton>();
    button->setFrame(KTMakeRect(x, 12, 80, 20));
    button->setTitle(KTString::createWithCString(title));
    button->setResponder(responder);
    button->setActionName(KTString::createWithCString(actionName));
    window->addView(button);
    return button;
}
} // namespace

// Makes only the controller. The window follows in orderWindowFront() or showWindowWithFrame(), so
// a root path set before then is already there when the page view is built.
QVOnlineHelp* QVOnlineHelp::getOnlineHelp()
{
    if (!sharedHelp)
        sharedHelp = KTNewObject<QVOnlineHelp>();
    return sharedHelp;
}

QVOnlineHelp* QVOnlineHelp::getExistingOnlineHelp() { return sharedHelp; }

// The local pointer is needed because the release can run releaseObjects(), which clears
// sharedHelp. The window is closed first, while the controller still exists; the next
// getOnlineHelp() starts afresh.
void QVOnlineHelp::_resetOnlineHelp()
{
    if (!sharedHelp)
        return;
    QVOnlineHelp* help = sharedHelp;
    if (help->getWindow())
        help->close();
    help->release();
    sharedHelp = nullptr;
}

// These two names are not actions themselves. Listed among the application's executable action
// names, each one unlocks a group of arguments in dispatchAction().
KTString* QVOnlineHelp::getActionSetName() { return KTSTR("QVOnlineHelpActions"); }
KTString* QVOnlineHelp::getStretchActionSetName() { return KTSTR("QVOnlineHelpStretchActions"); }

void QVOnlineHelp::releaseObjects()
{
    // The window's view tree may still hold the page view after this reference is gone, so its
    // link to this object is cut first.
    if (_htmlView)
        _htmlView->setHtmlViewDelegate(nullptr);
    KTReleaseAndClear(_htmlView);
    KTReleaseAndClear(_backButton);
    KTReleaseAndClear(_forwardButton);
    KTReleaseAndClear(_homeButton);
    KTReleaseAndClear(_rootFilePath);
    if (sharedHelp == this)
        sharedHelp = nullptr;
    KTWindowController::releaseObjects();
}

// The three buttons take up 16 to 96, 112 to 192 and 208 to 288 of the 300 wide frame.
void QVOnlineHelp::makeWindow()
{
    KTWindowController::makeWindow();
    KTWindow* window = getWindow();
    window->setFrame(KTMakeRect(0, 0, 300, 1000));
    window->setTitle(KTSTR(""));
    window->setMinContentSize(KTMakeSize(200, 200));
    window->getRootView()->setDoubleBufferingEnabled(false);
    _homeButton = makeButton(window, this, 16, "Home", "KTActionGoHome");
    _backButton = makeButton(window, this, 112, "Back", "KTActionGoBack");
    _forwardButton = makeButton(window, this, 208, "Forward", "KTActionGoForward");
    // Read after the frame is set, since the page view fills what is left beyond the 45 points
    // kept for the buttons: a content size of 300 by 980 gives it 300 by 935.
    const _KTSize content = window->getContentSize();
    _htmlView = KTNewObject<KTHtmlView>();
    _htmlView->setFrame(KTMakeRect(0, 45, content.width, content.height - 45));
    _htmlView->setAutoresizingMask(18);
    _htmlView->setHtmlViewDelegate(this);
    // Without a root path the view starts empty; setRootFilePath() loads the page later.
    if (KTURL* url = getRootUrl())
        _htmlView->setUrl(url);
    window->addView(_htmlView);
    // The page has the keyboard: its keys scroll it.
    window->getRootView()->setDefaultFirstResponder(_htmlView);
    window->getRootView()->setFirstResponder(_htmlView);
}

void QVOnlineHelp::orderWindowFront()
{
    if (!getWindow())
        makeWindow();
    KTWindowController::orderWindowFront();
}

// The frame applies only while the window is hidden, so a visible window stays where the user has
// put it and just comes to the front.
void QVOnlineHelp::showWindowWithFrame(_KTRect frame)
{
    if (!getWindow())
        makeWindow();
    if (!isWindowVisible())
        getWindow()->setFrame(frame);
    KTWindowController::orderWindowFront();
}

void QVOnlineHelp::handleAction(KTAction* action)
{
    KTString* name = action->getName();
    if (_htmlView && name && name->isEqualToCString("KTActionGoHome"))
        _htmlView->goHome();
    else if (_htmlView && name && name->isEqualToCString("KTActionGoBack"))
        _htmlView->goBack();
    else if (_htmlView && name && name->isEqualToCString("KTActionGoForward"))
        _htmlView->goForward();
    else
        KTWindowController::handleAction(action);
}

// An equal path returns early, so the page the user has reached is not replaced by the start page.
// Otherwise an existing view loads the new root at once, and a view not yet made gets it in
// makeWindow().
void QVOnlineHelp::setRootFilePath(KTFilePath* path)
{
    if (path == _rootFilePath || (path && _rootFilePath && path->isEqualTo(_rootFilePath)))
        return;
    KTAssign(_rootFilePath, path);
    if (_htmlView)
        _htmlView->setUrl(getRootUrl());
}

KTURL* QVOnlineHelp::getRootUrl()
{
    if (!_rootFilePath)
        return nullptr;
    return KTURL::createWithStringValue(KTString::createWithFormat("file://%@", _rootFilePath->getPosixPath()));
}

// Localized pages lie one folder deeper than the examples they share. "/Help/en.lproj/index.html"
// and "/Help/index.html" both give "/Help".
KTFilePath* QVOnlineHelp::getArrangementDirectory()
{
    if (!_rootFilePath)
        return nullptr;
    KTFilePath* directory = _rootFilePath->getDirectory();
    KTString* extension = directory ? directory->getFileExtension() : nullptr;
    if (extension && extension->isEqualToCString("lproj"))
        directory = directory->getDirectory();
    return directory;
}

// True lets the view follow the link as a normal page; false means it was dealt with here, which
// includes action links without a usable name.
bool QVOnlineHelp::htmlViewWillHandleLink(KTHtmlView*, KTURL* url)
{
    KTString* text = url ? url->getStringValue() : nullptr;
    if (!text || !text->hasPrefix(KTSTR("action")))
        return true;
    // The URL's own path getter asserts on a URL without "://"; nothing
    // after it is no path either.
    KTString* name = text->containsString(KTSTR("://")) ? url->getPathName() : nullptr;
    if (!name || name->getLength() == 0) {
        KTLog("QVOnlineHelp::htmlViewWillHandleLink() cannot get path");
        return false;
    }
    const KTRange doubleSlash = name->getRangeOfSubstring(KTSTR("//"));
    if (doubleSlash.location >= 0)
        name = name->getSubstringFromIndex(doubleSlash.location + 1);
    // The arguments are cut off before the slash, as the slash may stand in front of them:
    // "QVNullAction/?play=1" becomes "QVNullAction/" and then "QVNullAction".
    const int question = name->getIndexOfChar('?');
    if (question >= 0)
        name = name->getSubstringToIndex(question);
    if (name->hasSuffix(KTSTR("/")))
        name = name->getSubstringToIndex(name->getLength() - 1);
    KTRef<KTAction> action = KTRef<KTAction>::retain(KTAction::createWithName(name));
    if (KTDictionary* arguments = url->getArguments()) {
        KTList* keys = arguments->getAllKeys();
        for (int i = 0; i < keys->getCount(); ++i)
            action->getUserInfo()->setObjectForKey(arguments->getObjectForKey(keys->getObjectAtIndex(i)), keys->getObjectAtIndex(i));
    }
    dispatchAction(action.get());
    return false;
}

// The order of the steps matters: the arrangement is opened first because the later ones act on
// the current document, and playing starts only after the locators, loop mode and position are
// set. A file that cannot be used ends the whole action, so its arguments do not reach another
// arrangement.
void QVOnlineHelp::dispatchAction(KTAction* action)
{
    auto* application = dynamic_cast<QVHarmovaApplication*>(KTApplication::getApplication());
    if (!application)
        return;
    KTDictionary* info = action->getUserInfo();
    auto argument = [info](const char* key) { return info->getObjectForKey(KTString::createWithCString(key)); };

    if (KTObject* value = argument("arrangementName")) {
        KTFilePath* directory = getArrangementDirectory();
        KTString* fileName = static_cast<KTString*>(value);
        if (!directory || !directory->isDirectory() || !isPlainFileName(fileName))
            return;
        KTFilePath* file = directory->getSubpath(fileName);
        if (!file || !file->isFile())
            return;
        // An arrangement that is already open is not opened again; its first window comes to the
        // front unless it is the current one.
        if (QVArrangementDocument* open = application->getOpenArrangementDocumentForFilePath(file)) {
            KTList* controllers = open->getWindowControllers();
            if (open != application->getCurrentArrangementDocument() && controllers && controllers->getCount() > 0)
                static_cast<KTViewController*>(controllers->getObjectAtIndex(0))->orderWindowFront();
        } else {
            application->openDocumentWithContentsOfFile(file);
        }
        // Opening may have left no current document, and then the remaining steps have nothing to
        // work on.
        if (!application->getCurrentArrangementDocument())
            return;
    }
    // The presence of the argument counts, its value is not read. Coming after the opening step,
    // this spares the arrangement just opened if it has become current.
    if (argument("closeDocuments"))
        application->closeAllArrangementsExcept(application->getCurrentArrangementDocument());

    KTList* executable = application->getOnlineHelpExecutableActionNames();
    if (listContainsName(executable, getActionSetName())) {
        KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
        auto announce = [&] { center->postNotification(KTSTR("QVChangesMadeByRemoteControlNotification"), this, nullptr, KTPostNow); };
        // Tracks and markers are counted from 1 in the pages.
        if (KTObject* track = argument("selectTrack"))
            application->selectTrackAtIndex(integerOf(track) - 1);
        if (KTObject* track = argument("openEditorForTrack")) {
            KTObject* position = argument("displayPosition");
            application->openEditorForTrackAtIndex(integerOf(track) - 1,
                position ? KTNumber::createWithDoubleValue(numberOf(position)) : nullptr);
        }
        // The factor is 1/1200 rounded, as an octave has 1200 cents: 1200 gives a ratio of about
        // 2, -1200 about 0.5 and 0 exactly 1.
        if (KTObject* cent = argument("globalPitchCent")) {
            application->setArrangementPitch(float(std::pow(2.0, numberOf(cent) * 0.000833333)));
            announce();
        }
        if (KTObject* cent = argument("globalFormantCent")) {
            application->setArrangementFormant(float(std::pow(2.0, numberOf(cent) * 0.000833333)));
            announce();
        }
        if (KTObject* bpm = argument("globalTempoBpm")) {
            application->setArrangementPlayTempo(numberOf(bpm));
            announce();
        }
        if (KTObject* marker = argument("markerNumber"))
            application->scrollToMarkerAtIndex(integerOf(marker) - 1);
    }
    if (listContainsName(executable, getStretchActionSetName())) {
        // With adaption on, the notes keep their bars and beats: the new
        // tempo stretches or squeezes them.
        QVHrmvView* view = application->getCurrentHrmvView();
        // Both the argument and an editor view are needed. The view is fetched after the steps
        // that may open an arrangement or an editor.
        if (KTObject* bpm = argument("stretchToTempoBpm"); bpm && view) {
            view->performSetNoteAdaptionToTempoActive(true);
            view->performSetTempo(float(numberOf(bpm)));
        }
    }

    if (KTObject* left = argument("leftLocator"))
        application->setArrangementPlayRangeStartPos(numberOf(left));
    if (KTObject* right = argument("rightLocator"))
        application->setArrangementPlayRangeEndPos(numberOf(right));
    if (KTObject* cycle = argument("cycle"))
        application->setArrangementLoopMode(integerOf(cycle) != 0);
    if (KTObject* position = argument("playPosition"))
        application->setArrangementCurrentPosAndScrollIfNeeded(numberOf(position), true);
    // An absent argument leaves playback as it is, while "play=0" stops it.
    if (KTObject* play = argument("play")) {
        if (integerOf(play) != 0)
            application->play();
        else
            application->stop();
    }

    // QVNullAction is for links that only carry arguments, so it ends here. Another name must be
    // in the application's list; the current editor's controller gets the action first, and the
    // application only if there is no such controller.
    KTString* name = action->getName();
    if (!name || name->isEqualToCString("QVNullAction") || !listContainsName(executable, name))
        return;
    if (QVHrmvViewController* controller = application->getCurrentHrmvViewController())
        controller->handleAction(action);
    else
        application->dispatchAction(action);
}
