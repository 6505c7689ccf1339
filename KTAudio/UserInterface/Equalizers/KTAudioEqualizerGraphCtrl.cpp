/*
 * Turns the mixer's selection notifications into the contents of one shared window. The controller
 * registers for them in initObject, so the graph view and the track title are filled in whether or
 * not a window exists. makeWindow later adopts that same view and applies the stored title, which
 * lets selection and opening happen in either order. The graph view does the drawing and dragging
 * itself; this class only decides which equalisers it holds and which one is current.
 */
#include "KTAudio/UserInterface/Equalizers/KTAudioEqualizerGraphCtrl.h"

#include "KTAudio/Processors/KTParametricEqualizer.h"
#include "KTAudio/UserInterface/Equalizers/KTAudioEqualizerGraphView.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Windows/KTWindow.h"

KT_IMPLEMENT_CLASS(KTAudioEqualizerGraphCtrl, KTWindowController)

namespace {

KTAudioEqualizerGraphCtrl* gSharedController = nullptr;

KTString* selectedEqualizerNotificationName() { return KTSTR("KTAudioMixerSelectedEqualizerNotification"); }

} // namespace

KTAudioEqualizerGraphCtrl* KTAudioEqualizerGraphCtrl::getEqualizerGraphCtrl()
{
    if (!gSharedController)
        gSharedController = KTNewObject<KTAudioEqualizerGraphCtrl>();
    return gSharedController;
}

void KTAudioEqualizerGraphCtrl::_resetEqualizerGraphCtrl()
{
    // The global is cleared before close() runs, so a call to getEqualizerGraphCtrl from then on
    // makes a new controller instead of returning the one being shut down.
    KTAudioEqualizerGraphCtrl* controller = gSharedController;
    gSharedController = nullptr;
    if (!controller)
        return;
    controller->close();
    controller->release();
}

void KTAudioEqualizerGraphCtrl::initObject()
{
    KTWindowController::initObject();
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, selectedEqualizerNotificationName(), nullptr);
}

void KTAudioEqualizerGraphCtrl::releaseObjects()
{
    // Unregistering comes before the fields are released, because handleNotification makes a new
    // _graphView whenever it finds none.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_graphView);
    KTReleaseAndClear(_trackTitle);
    KTWindowController::releaseObjects();
}

void KTAudioEqualizerGraphCtrl::makeWindow()
{
    KTWindow* window = makeWindowWithStyle(5);
    window->setContentSize(KTMakeSize(300, 200));
    window->setIsWidthSizable(true);
    window->setIsHeightSizable(true);
    // A selection may already have made the view and filled its chain. It is reused, and taken out
    // of any earlier superview first, so that a newly made window shows the same equalisers.
    if (!_graphView)
        _graphView = KTNewObject<KTAudioEqualizerGraphView>();
    if (_graphView->getSuperview())
        _graphView->removeFromSuperview();
    _graphView->setFrame(KTMakeRect(0, 0, 300, 200));
    _graphView->setAutoresizingMask(KTViewWidthSizable | KTViewHeightSizable);
    window->addView(_graphView);
    applyTitle();
}

void KTAudioEqualizerGraphCtrl::applyTitle()
{
    if (KTWindow* window = getWindow(); window && _trackTitle)
        window->setTitle(KTString::createWithFormatString(KTLocale::getUserLocalizedCString("EQ: %@", "AudioMixer"), _trackTitle));
}

void KTAudioEqualizerGraphCtrl::showWindow()
{
    if (!getWindow())
        makeWindow();
    orderWindowFront();
}

void KTAudioEqualizerGraphCtrl::handleNotification(KTNotification* notification)
{
    KTString* name = notification ? notification->getName() : nullptr;
    if (!name || !name->isEqualTo(selectedEqualizerNotificationName())) {
        KTWindowController::handleNotification(notification);
        return;
    }
    if (!_graphView)
        _graphView = KTNewObject<KTAudioEqualizerGraphView>();
    KTDictionary* info = notification->getUserInfo();
    auto* processors = info ? KTCast<KTList>(info->getObjectForKey(KTSTR("processors"))) : nullptr;
    KTList* shown = _graphView->getParametricEqualizers();
    // An equal list leaves the chain alone, so its change-flag storages stay registered. A missing
    // list empties the graph.
    if (!processors || !shown->isEqualTo(processors)) {
        _graphView->removeAllParametricEqualizers();
        for (int i = 0; processors && i < processors->getCount(); ++i)
            if (auto* equalizer = KTCast<KTParametricEqualizer>(processors->getObjectAtIndex(i)))
                _graphView->addParametricEqualizer(equalizer);
    }
    if (auto* title = info ? KTCast<KTString>(info->getObjectForKey(KTSTR("title"))) : nullptr) {
        KTAssign(_trackTitle, title);
        applyTitle();
    }
    // Set after the chain is rebuilt. Without this key the earlier choice stays stored, but the
    // view ignores it unless it is in the new chain.
    if (auto* current = info ? KTCast<KTParametricEqualizer>(info->getObjectForKey(KTSTR("currentProcessor"))) : nullptr)
        _graphView->setCurrentParametricEqualizer(current);
}
