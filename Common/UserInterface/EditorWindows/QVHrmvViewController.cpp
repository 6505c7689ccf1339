// The editor window controllers' shared base: panes, tool bar, layout,
// common actions and the current-window bookkeeping.
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"

#include "Common/UserInterface/Assistants/QVCorrectPitchPanel.h"
#include "Common/UserInterface/Assistants/QVQuantizeTimePanel.h"
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewControllerLogic.h"
#include "Common/UserInterface/Inspectors/QVInspector.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTToolBoxView.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <algorithm>

KT_IMPLEMENT_CLASS(QVHrmvViewController, KTWindowController)

namespace {

constexpr float kMargin = 12;
constexpr float kInspectorAreaHeight = 20;
constexpr float kToolBarHeight = 32;

bool named(KTString* name, const char* text) { return name && name->isEqualToCString(text); }

KTNotificationCenter* center() { return KTNotificationCenter::getDefaultCenter(); }

} // namespace

_KTPoint QVNextWindowLocation(KTWindow*) { return KTMakePoint(50, 50); }

void QVHrmvViewController::initObject()
{
    KTWindowController::initObject();
    _logic = QVHrmvViewControllerLogic::createWithController(this);
    _logic->retain();
    _installedViewControllers = KTNewObject<KTList>();
    _viewControllersByClassname = KTNewObject<KTDictionary>();
}

void QVHrmvViewController::releaseObjects()
{
    center()->unregisterObserver(this, nullptr, nullptr);
    if (_hrmvView)
        center()->unregisterObserver(_hrmvView, nullptr, nullptr);
    KTReleaseAndClear(_toolBoxView);
    KTReleaseAndClear(_inspectorView);
    KTReleaseAndClear(_installedViewControllers);
    KTReleaseAndClear(_viewControllersByClassname);
    KTReleaseAndClear(_hrmvView);
    KTReleaseAndClear(_logic);
    KTWindowController::releaseObjects();
}

void QVHrmvViewController::setHrmvView(QVHrmvView* view) { KTAssign(_hrmvView, view); }

QVHrmvView* QVHrmvViewController::getHrmvView() { return _hrmvView; }

void QVHrmvViewController::makeWindow()
{
    if (!_hrmvView)
        return;
    for (const char* name : {"ArrangementToneScaleDidChangeNotification", "ArrangementTimeScaleDidChangeNotification",
             "ArrangementTimeScaleDidTempChangeNotification"})
        center()->registerObserver(_hrmvView, KTString::createWithCString(name), nullptr);
}

//==============================================================================
// Tool bar

void QVHrmvViewController::makeToolBoxView()
{
    KTReleaseAndClear(_toolBoxView);
    _toolBoxView = KTNewObject<KTToolBoxView>();
    _toolBoxView->setFrame(KTMakeRect(12, 38, 120, 20));
    if (_hrmvView)
        _toolBoxView->setToolBox(_hrmvView->getToolBox());
    _toolBoxView->sizeToFit();
    KTReleaseAndClear(_inspectorView);
    _inspectorView = KTNewObject<KTView>();
    _inspectorView->setAutoresizingMask(KTViewWidthSizable);
}

void QVHrmvViewController::setShowsToolBar(bool show)
{
    if (_showsToolBar == show)
        return;
    const bool keepBottom = shouldKeepHrmvViewBottomEgde() && _hrmvView;
    if (keepBottom)
        _hrmvView->storeVisibleRect();
    _showsToolBar = show;
    KTWindow* window = getWindow();
    if (show) {
        if (window) {
            if (_toolBoxView)
                window->addView(_toolBoxView);
            if (_inspectorView)
                window->addView(_inspectorView);
        }
        if (_hrmvView)
            _hrmvView->setShowsToolBar(true);
    } else {
        if (_hrmvView)
            _hrmvView->setShowsToolBar(false);
        if (_toolBoxView)
            _toolBoxView->removeFromSuperview();
        if (_inspectorView)
            _inspectorView->removeFromSuperview();
    }
    _controllerSetupDidChange();
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTNumber::createWithBoolValue(show), KTSTR("QVShowsToolBar"));
    if (keepBottom)
        _hrmvView->scrollBottomEgdeOfStoredRectToVisible();
}

bool QVHrmvViewController::shouldKeepHrmvViewBottomEgde() { return true; }

//==============================================================================
// Panes

KTViewController* QVHrmvViewController::getViewControllerWithClassname(KTString* name)
{
    if (!name)
        return nullptr;
    if (auto* kept = static_cast<KTViewController*>(_viewControllersByClassname->getObjectForKey(name)))
        return kept;
    KTClassDescription* description = KTClassDescription::getRegisteredClassDescriptionWithName(name);
    if (!description || !description->canCreateNewObjects())
        return nullptr;
    KTObject* object = description->newObject();
    object->_initNewObject();
    KTRef<KTObject> made = KTRef<KTObject>::adopt(object);
    auto* pane = dynamic_cast<KTViewController*>(object);
    if (!pane)
        return nullptr;
    if (auto* inspector = dynamic_cast<QVInspector*>(pane))
        inspector->initForHrmvView(_hrmvView);
    pane->makeView();
    pane->trimView();
    pane->getView()->setAutoresizesSubviews(true);
    pane->getView()->setAutoresizingMask(KTViewWidthSizable);
    _viewControllersByClassname->setObjectForKey(pane, name);
    return pane;
}

void QVHrmvViewController::setShowsViewControllerWithClassname(KTString* name, bool show)
{
    KTViewController* pane = getViewControllerWithClassname(name);
    if (!pane)
        return;
    KTString* key = getPreferencesKeyForViewControllerVisibility(name);
    const bool keepBottom = shouldKeepHrmvViewBottomEgde() && _hrmvView;
    if (keepBottom)
        _hrmvView->storeVisibleRect();
    if (show && !pane->isInstalled()) {
        if (KTWindow* window = getWindow()) {
            KTView* view = pane->getView();
            pane->installInView(window->getRootView(), view->getBounds());
            _installedViewControllers->addObject(pane);
        }
    } else if (!show && pane->isInstalled()) {
        KTRef<KTViewController> keep = KTRef<KTViewController>::retain(pane);
        pane->removeFromView();
        _installedViewControllers->removeObjectIdenticalTo(pane);
    }
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (!preferences->getObjectForKey(key) || preferences->getBoolValueForKey(key) != show)
        preferences->setObjectForKey(KTNumber::createWithBoolValue(show), key);
    _controllerSetupDidChange();
    if (keepBottom)
        _hrmvView->scrollBottomEgdeOfStoredRectToVisible();
    updateControls(true);
}

bool QVHrmvViewController::showsViewControllerWithClassname(KTString* name)
{
    for (int i = 0; name && i < _installedViewControllers->getCount(); ++i)
        if (_installedViewControllers->getObjectAtIndex(i)->isMemberOfClassWithName(name))
            return true;
    return false;
}

void QVHrmvViewController::toggleShowsViewControllerWithClassname(KTString* name)
{
    setShowsViewControllerWithClassname(name, !showsViewControllerWithClassname(name));
}

KTString* QVHrmvViewController::getPreferencesKeyForViewControllerVisibility(KTString* name)
{
    return KTString::createWithFormat("%s_Shows_%s", getClassDescription()->getClassname()->getCString(), name ? name->getCString() : "");
}

void QVHrmvViewController::showViewControllersAsStoredInPreferences(KTList* names)
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    if (!names || !preferences)
        return;
    for (int i = 0; i < names->getCount(); ++i) {
        auto* name = static_cast<KTString*>(names->getObjectAtIndex(i));
        setShowsViewControllerWithClassname(name, preferences->getBoolValueForKey(getPreferencesKeyForViewControllerVisibility(name)));
    }
}

void QVHrmvViewController::sortViewControllers() {}

bool QVHrmvViewController::allowsMultipleViewControllersPerRow() { return true; }

_KTRect QVHrmvViewController::getFrameForViewController(KTViewController* controller)
{
    KTWindow* window = getWindow();
    const float available = (window ? window->getContentSize().width : 0) - 2 * kMargin;
    float x = kMargin, rowY = kMargin, rowBase = kMargin, remaining = available, tallest = 0;
    const bool shareRows = allowsMultipleViewControllersPerRow();
    for (int i = 0; i < _installedViewControllers->getCount(); ++i) {
        auto* pane = static_cast<KTViewController*>(_installedViewControllers->getObjectAtIndex(i));
        const _KTRect own = pane->getView()->getFrame();
        _KTRect frame;
        if (!shareRows) {
            frame = KTMakeRect(x, rowY, available, own.height);
            tallest = std::max(tallest, own.height);
            rowBase += tallest + kMargin;
            rowY = rowBase;
            x = kMargin;
            remaining = available;
        } else if (remaining > own.width) {
            frame = KTMakeRect(x, rowY, own.width, own.height);
            tallest = std::max(tallest, own.height);
            x += own.width + kMargin;
            remaining -= own.width + kMargin;
        } else {
            // A pane that opens a row takes the row's start; those after it
            // in the same row follow it rather than cover it.
            rowBase += tallest + kMargin;
            frame = KTMakeRect(kMargin, rowBase, own.width, own.height);
            rowY = rowBase;
            tallest = own.height;
            x = kMargin + own.width + kMargin;
            remaining = available - (own.width + kMargin);
        }
        if (pane == controller)
            return frame;
    }
    KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"), "getFrameForViewController(): controller not installed");
}

void QVHrmvViewController::_controllerSetupDidChange()
{
    sortViewControllers();
    KTWindow* window = getWindow();
    const _KTSize content = window ? window->getContentSize() : KTMakeSize(0, 0);
    float bottom = kMargin;
    for (int i = 0; i < _installedViewControllers->getCount(); ++i) {
        auto* pane = static_cast<KTViewController*>(_installedViewControllers->getObjectAtIndex(i));
        const _KTRect frame = getFrameForViewController(pane);
        pane->getView()->setFrame(frame);
        pane->getView()->setAutoresizingMask(0);
        bottom = std::max(bottom, frame.y + frame.height - 1);
    }
    float top = _installedViewControllers->getCount() > 0 ? bottom + kMargin : kMargin;

    if (_showsToolBar && _inspectorView) {
        if (_toolBoxView) {
            const _KTRect box = _toolBoxView->getFrame();
            _toolBoxView->setFrame(KTMakeRect(kMargin, top, box.width, box.height));
            _inspectorView->setFrame(KTMakeRect(kMargin + box.width + kMargin, top,
                content.width - 2 * kMargin - (box.width + kMargin) - getRightInspectorMargin(), kInspectorAreaHeight));
        } else
            _inspectorView->setFrame(KTMakeRect(kMargin, top, content.width - 2 * kMargin, kInspectorAreaHeight));
    }

    if (_hrmvView) {
        if (KTView* scrollView = _hrmvView->getEnclosingScrollView()) {
            if (_showsToolBar)
                top += kToolBarHeight;
            // One pixel beyond each side hides the scroll view's side borders.
            scrollView->setFrame(KTMakeRect(-1, top, content.width + 2, content.height - top + 1));
        }
        if (_inspectorView) {
            KTViewController* inspector = _hrmvView->getCurrentInspector();
            if (inspector && inspector->getView() && inspector->isInstalled()) {
                const _KTRect area = _inspectorView->getBounds();
                const _KTPoint origin = _inspectorView->transformPointToRootView(KTMakePoint(0, 0));
                const float height = inspector->getView()->getFrame().height;
                float y = origin.y, h = area.height;
                if (height > h) {
                    y -= float(int((height - h) * 0.5f));
                    h = height;
                }
                inspector->getView()->setFrame(KTMakeRect(origin.x, y, area.width, h));
            }
        }
    }
    if (window && window->getRootView())
        window->getRootView()->setNeedsDisplay();
    if (QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication())
        application->updateControllerViewMenu();
}

float QVHrmvViewController::getRightInspectorMargin() { return 0; }

//==============================================================================
// Window events and the current window

void QVHrmvViewController::windowDidBecomeMain()
{
    if (_hrmvView) {
        if (QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication())
            application->setCurrentHrmvViewController(this);
        if (KTWindow* window = getWindow()) {
            window->setDefaultFirstResponder(_hrmvView);
            window->setFirstResponder(_hrmvView);
        }
        _hrmvView->windowDidBecomeFront();
    }
    KTViewController::windowDidBecomeMain();
}

void QVHrmvViewController::windowDidResignMain()
{
    if (_hrmvView)
        if (KTWindow* window = getWindow())
            window->setFirstResponder(_hrmvView);
}

void QVHrmvViewController::windowDidSize()
{
    KTWindowController::windowDidSize();
    _controllerSetupDidChange();
}

void QVHrmvViewController::otherHrmvViewControllerDidBecomeCurrent(QVHrmvViewController* other)
{
    if (_hrmvView)
        _hrmvView->otherHrmvViewControllerDidBecomeCurrent(other);
}

_KTRect QVHrmvViewController::getInspectorFrame()
{
    if (!_inspectorView)
        KTNotImplemented("getInspectorFrame", "Common/UserInterface/QVHrmvViewController");
    return _inspectorView->getFrame();
}

void QVHrmvViewController::updateControls(bool full)
{
    KTAssert(_logic);
    _logic->updateQuantizeButton(_hrmvView, dynamic_cast<QVArrangementDocument*>(getDocument()));
    _logic->updateScaleSnapButton(_hrmvView);
    for (int i = 0; i < _installedViewControllers->getCount(); ++i)
        if (auto* inspector = dynamic_cast<QVInspector*>(_installedViewControllers->getObjectAtIndex(i)))
            inspector->updateControls(full);
}

void QVHrmvViewController::updateMenu()
{
    QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
    if (!application || !_hrmvView)
        return;
    if (KTMenuItem* item = application->getCorrectDefinitionMenuItem())
        item->setChecked(_hrmvView->isInSimpleMelodyDefinitionMode());
    if (KTMenuItem* item = application->getTonalScoreDisplayMenuItem()) {
        QVMelody* melody = _hrmvView->getCurrentMelody();
        item->setChecked(melody && melody->notesHaveTonalMeaning());
    }
}

void QVHrmvViewController::showMelodySelectorAndPlayedTracksPopup(bool) {}

void QVHrmvViewController::close()
{
    KTRef<QVHrmvViewController> keep = KTRef<QVHrmvViewController>::retain(this);
    if (_hrmvView) {
        QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication();
        const int type = _hrmvView->getRepresentationViewType();
        if (application && (type == 1 || type == 3)) {
            if (application->getCurrentHrmvViewController() == this)
                application->setCurrentHrmvViewController(nullptr);
        } else if (application && type == 2) {
            if (!application->orderArrangementWindowOfCurrentArrangementToFront())
                application->setCurrentHrmvViewController(nullptr);
        }
        _hrmvView->windowWillClose();
        center()->unregisterObserver(_hrmvView, nullptr, nullptr);
        while (_installedViewControllers->getCount() > 0) {
            const int last = _installedViewControllers->getCount() - 1;
            KTRef<KTViewController> pane = KTRef<KTViewController>::retain(
                static_cast<KTViewController*>(_installedViewControllers->getObjectAtIndex(last)));
            pane->removeFromView();
            _installedViewControllers->removeObjectAtIndex(last);
        }
        KTRef<KTList> names = KTRef<KTList>::adopt(KTNewObject<KTList>());
        names->addObjectsFromList(_viewControllersByClassname->getAllKeys());
        for (int i = names->getCount() - 1; i >= 0; --i) {
            KTObject* key = names->getObjectAtIndex(i);
            if (auto* pane = static_cast<KTViewController*>(_viewControllersByClassname->getObjectForKey(key)))
                pane->responderHierarchyWillBeReleased();
            _viewControllersByClassname->removeObjectForKey(key);
        }
    }
    KTWindowController::close();
}

//==============================================================================
// Actions

bool QVHrmvViewController::validateActionName(KTString* name)
{
    for (const char* own : {"QVToggleShowScoreNotesAction", "KMToggleQuantizeAction", "QVToggleShowMidiIOAction",
             "QVToggleShowAlgorithmAction", "QVToggleIsNoteAdaptionToTempoActiveAction"})
        if (named(name, own))
            return true;
    if (named(name, "QVToggleCorrectDefinitionToolAction"))
        return _hrmvView && _hrmvView->isMemberOfClassWithName(KTSTR("QVEditorView"));
    return KTViewController::validateActionName(name);
}

void QVHrmvViewController::handleAction(KTAction* action)
{
    if (!action)
        return;
    if (_logic->handleAction(action, _hrmvView)) {
        if (named(action->getName(), "QVTakeQuantizeSizeAction"))
            updateControls(true);
        return;
    }
    // Applying an assistant again goes on to the chain afterwards.
    if (named(action->getName(), "QVApplyCorrectPitchAction") && _hrmvView)
        QVCorrectPitchPanel::getCorrectPitchPanel()->applyToHrmvView(_hrmvView);
    else if (named(action->getName(), "QVApplyQuantizeTempoAction") && _hrmvView)
        QVQuantizeTimePanel::getQuantizeTimePanel()->applyToHrmvView(_hrmvView);
    else if (handleCommonAction(action))
        return;
    KTViewController::handleAction(action);
}

bool QVHrmvViewController::handleCommonAction(KTAction* action)
{
    KTString* name = action->getName();
    if (named(name, "QVCorrectPitchAction") && _hrmvView) {
        QVCorrectPitchPanel::getCorrectPitchPanel()->runModalWithHrmvView(_hrmvView, false);
        return true;
    }
    if (named(name, "QVQuantizeTempoAction") && _hrmvView) {
        QVQuantizeTimePanel::getQuantizeTimePanel()->runModalWithHrmvView(_hrmvView, false);
        return true;
    }
    if (named(name, "QVToggleShowMidiIOAction")) {
        toggleShowsViewControllerWithClassname(KTSTR("QVInspectorMidiSend"));
        return true;
    }
    if (named(name, "QVToggleShowAlgorithmAction")) {
        toggleShowsViewControllerWithClassname(KTSTR("QVInspectorPlayAlgo"));
        return true;
    }
    if (named(name, "QVToggleCorrectDefinitionToolAction")) {
        if (_hrmvView && _hrmvView->isMemberOfClassWithName(KTSTR("QVEditorView")))
            toggleCorrectDefinitionTool();
        return true;
    }
    if (!_hrmvView)
        return false;
    if (named(name, "KMToggleQuantizeAction")) {
        if (_hrmvView->getTimeDisplayMode() != 1)
            _hrmvView->setBeatSnapActive(!_hrmvView->isBeatSnapDefaultActive());
        updateControls(true);
        return true;
    }
    auto section = [&]() -> QVBarTimeDefinition* {
        KTDictionary* info = action->getUserInfo();
        return info ? dynamic_cast<QVBarTimeDefinition*>(info->getObjectForKey(KTSTR("barTimeDefinition"))) : nullptr;
    };
    if (named(name, "QVTransportBarSetTempoAction") || named(name, "QVTakeTempoAction")) {
        auto* field = dynamic_cast<KTTextField*>(action->getSendingControl());
        // A value still being dragged reports no failure; the finished entry does.
        _hrmvView->performSetTempo(action->getSenderFloatValue(), section(), true, !(field && field->isEditingByDragging()));
        return true;
    }
    if (named(name, "QVTransportBarSetNumeratorAction") || named(name, "QVTakeSignatureNumAction")) {
        _hrmvView->performSetBarNumerator(action->getSenderValue(), section());
        return true;
    }
    if (named(name, "QVTransportBarSetDenominatorAction") || named(name, "QVTakeSignatureDenomAction")) {
        _hrmvView->performSetBarDenominator(action->getSenderValue(), section());
        return true;
    }
    if (named(name, "QVToggleIsNoteAdaptionToTempoActiveAction")) {
        _hrmvView->performToggleIsNoteAdaptionToTempoActive();
        updateControls(true);
        return true;
    }
    if (named(name, "QVSetNoteAdaptionToTempoActiveAction")) {
        _hrmvView->performSetNoteAdaptionToTempoActive(action->getSenderFloatValue() > 0);
        return true;
    }
    return false;
}

void QVHrmvViewController::toggleCorrectDefinitionTool()
{
    auto* editor = dynamic_cast<QVEditorView*>(_hrmvView);
    if (!editor)
        return;
    if (editor->isInSimpleMelodyDefinitionMode()) {
        editor->stopSimpleMelodyDefinitionMode();
        updateMenu();
        return;
    }
    QVMelody* melody = editor->getCurrentMelody();
    if (!melody || melody->isEmpty())
        return;
    // One recording's analysis is corrected in one place at a time: two
    // editors would each write it back, and the later one would lose the
    // earlier one's corrections.
    if (QVHarmovaApplication* application = QVHarmovaApplication::getFamilyApplication()) {
        KTList* waves = melody->getAllSourceWaves();
        for (int i = 0; waves && i < waves->getCount(); ++i) {
            auto* wave = static_cast<QVSourceWave*>(waves->getObjectAtIndex(i));
            const char* refusal = nullptr;
            if (application->getMelodyDefineEditorForSourceWave(wave))
                refusal = "The QVD File for %@ is already open in a Definition Editor!";
            else if (application->getAnyEditorInSimpleMelodyDefinitionModeWithSourceWave(wave))
                refusal = "The QVD File for %@ is already in Definition State in another Editor!";
            if (!refusal)
                continue;
            KTFilePath* soundPath = wave->getSoundFilePath();
            KTString* fileName = soundPath ? soundPath->getLastPathComponent() : nullptr;
            application->runAlertPanel(KTLocale::getUserLocalizedCString("Correct Detection", "Melody"),
                KTString::createWithFormat(KTLocale::getUserLocalizedCString(refusal, "Melody")->getCString(), fileName ? fileName : KTSTR("")),
                nullptr, nullptr, nullptr);
            return;
        }
    }
    editor->startSimpleMelodyDefinitionMode();
    updateMenu();
}
