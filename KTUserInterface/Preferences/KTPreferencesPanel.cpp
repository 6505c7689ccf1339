// The preferences window: groups of rows, their layout, the group pop-up and
// the hidden group.
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Preferences/KTPreferenceController.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTBoxView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <string>

KT_IMPLEMENT_CLASS(KTPreferencesPanel, KTWindowController)

namespace {

KTPreferencesPanel* gSharedPanel = nullptr;
// Everything typed while the code was looked for; it keeps growing so that
// the code is found after other characters too.
std::string gTypedCharacters;

constexpr const char* kHiddenGroupCode = "plovik";
constexpr int kPanelStyle = 37;

} // namespace

void KTPreferencesPanel::initObject()
{
    KTWindowController::initObject();
    _groups = KTNewObject<KTDictionary>();
    _groupTitles = KTNewObject<KTList>();
    _heightSizableTitles = KTNewObject<KTList>();
}

void KTPreferencesPanel::releaseObjects()
{
    KTReleaseAndClear(_groups);
    KTReleaseAndClear(_groupTitles);
    KTReleaseAndClear(_heightSizableTitles);
    KTReleaseAndClear(_groupPopUp);
    KTReleaseAndClear(_boxView);
    KTWindowController::releaseObjects();
}

KTPreferencesPanel* KTPreferencesPanel::getDefaultPreferencesController()
{
    if (!gSharedPanel)
        gSharedPanel = KTNewObject<KTPreferencesPanel>();
    return gSharedPanel;
}

void KTPreferencesPanel::_resetDefaultPreferencesController()
{
    if (gSharedPanel) {
        gSharedPanel->close();
        KTReleaseAndClear(gSharedPanel);
    }
    gTypedCharacters.clear();
}

KTString* KTPreferencesPanel::getHiddenGroupTitle() { return KTLocale::getUserLocalizedCString("Developer", "Preferences"); }

//==============================================================================
// Groups and rows

void KTPreferencesPanel::addPreferenceController(KTString* groupTitle, KTPreferenceController* row)
{
    KTAssert(_groups);
    KTAssert(_groupTitles);
    KTAssert(groupTitle);
    KTAssert(row);
    auto* rows = KTCast<KTList>(_groups->getObjectForKey(groupTitle));
    if (!rows) {
        _groupTitles->addObject(groupTitle);
        rows = KTList::createWithObjects(nullptr);
        _groups->setObjectForKey(rows, groupTitle);
    }
    rows->addObject(row);
}

void KTPreferencesPanel::setPreferenceControllerHeightSizable(KTString* groupTitle, bool sizable)
{
    if (!groupTitle)
        return;
    if (!_heightSizableTitles)
        _heightSizableTitles = KTNewObject<KTList>();
    const int index = _heightSizableTitles->getIndexOfObject(groupTitle);
    if (sizable && index < 0)
        _heightSizableTitles->addObject(groupTitle);
    else if (!sizable && index >= 0)
        _heightSizableTitles->removeObjectAtIndex(index);
}

KTList* KTPreferencesPanel::getPreferenceControllersForGroupTitle(KTString* title)
{
    return title ? KTCast<KTList>(_groups->getObjectForKey(title)) : nullptr;
}

KTList* KTPreferencesPanel::rowsAt(int index)
{
    if (index < 0 || index >= _groupTitles->getCount())
        return nullptr;
    return getPreferenceControllersForGroupTitle(static_cast<KTString*>(_groupTitles->getObjectAtIndex(index)));
}

//==============================================================================
// The window

void KTPreferencesPanel::makeWindow()
{
    const float w = _windowWidth;
    KTWindow* window = makeWindowWithStyle(kPanelStyle);
    window->setContentSize(KTMakeSize(w, 100));
    window->setTitle(KTLocale::getUserLocalizedCString("Preferences", "Preferences"));
    window->setIsWidthSizable(true);
    window->setIsHeightSizable(false);
    window->setMinContentSize(KTMakeSize(450, 150));

    KTReleaseAndClear(_boxView);
    _boxView = KTNewObject<KTBoxView>();
    _boxView->setFrame(KTMakeRect(6, 22, w - 12, 300));
    _boxView->setBorderStyle(3);
    _boxView->setAutoresizingMask(KTViewWidthSizable | KTViewHeightSizable);
    window->addView(_boxView);

    KTList* titles = KTList::createWithList(_groupTitles);
    if (!_hiddenGroupRevealed && titles->getCount() > 0) {
        auto* last = static_cast<KTString*>(titles->getLastObject());
        if (last->isEqualTo(getHiddenGroupTitle()))
            titles->removeObjectAtIndex(titles->getCount() - 1);
    }

    KTReleaseAndClear(_groupPopUp);
    _groupPopUp = KTNewObject<KTPopUpButton>();
    _groupPopUp->setFrame(KTMakeRect(26, 14, 150, 20));
    _groupPopUp->setItemTitles(titles);
    _groupPopUp->setActionName(KTSTR("KTChoosePreferenceGroupAction"));
    _groupPopUp->setResponder(this);
    window->addView(_groupPopUp);

    if (titles->getCount() > 0) {
        _groupPopUp->setSelectedIndex(_currentGroup);
        _addViewsForGroupAtIndex(_currentGroup);
    }
}

void KTPreferencesPanel::orderFront()
{
    if (!getWindow())
        makeWindow();
    KTAssert(getWindow());
    orderWindowFront();
}

void KTPreferencesPanel::_addViewsForGroupAtIndex(int index)
{
    KTWindow* window = getWindow();
    KTAssert(_boxView);
    KTAssert(window);
    const float w = _windowWidth;
    float y = 42;
    float offered = w - 52;
    KTList* rows = rowsAt(index);
    const int count = rows ? rows->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        auto* row = static_cast<KTPreferenceController*>(rows->getObjectAtIndex(i));
        const _KTSize size = row->getSizeForSize(KTMakeSize(offered, 300));
        row->addViewsToPreferencesController(this, KTMakeRect(26, y, size.width, size.height));
        offered = size.width;
        y += size.height;
        if (i < count - 1)
            y += 8;
    }
    float h = y + 26;
    if (h < 150)
        h = 150;
    _boxView->setFrame(KTMakeRect(14, 24, w - 28, h - 38));

    // The rows are placed already: sizing the content must not move them.
    window->setIsHeightSizable(true);
    KTRootView* root = window->getRootView();
    const bool autoresizes = root && root->autoresizesSubviews();
    if (root)
        root->setAutoresizesSubviews(false);
    window->setContentSize(KTMakeSize(w, h));
    if (root)
        root->setAutoresizesSubviews(autoresizes);
    KTString* title = index >= 0 && index < _groupTitles->getCount() ? static_cast<KTString*>(_groupTitles->getObjectAtIndex(index)) : nullptr;
    window->setIsHeightSizable(title && _heightSizableTitles->containsObject(title));
}

void KTPreferencesPanel::_removeViewsForGroupAtIndex(int index)
{
    KTList* rows = rowsAt(index);
    for (int i = 0; rows && i < rows->getCount(); ++i)
        static_cast<KTPreferenceController*>(rows->getObjectAtIndex(i))->removeViewsFromPreferencesController();
}

void KTPreferencesPanel::chooseGroupAtIndex(int index)
{
    if (index == _currentGroup)
        return;
    if (!getWindow()) {
        // The window shows this group when it is built.
        _currentGroup = index;
        return;
    }
    _removeViewsForGroupAtIndex(_currentGroup);
    _currentGroup = index;
    _addViewsForGroupAtIndex(index);
    if (_groupPopUp)
        _groupPopUp->setSelectedIndex(index);
    getWindow()->displayContent();
}

void KTPreferencesPanel::chooseGroupWithTitle(KTString* title)
{
    const int index = title ? _groupTitles->getIndexOfObject(title) : -1;
    if (index < 0) {
        KTLog("Preferences Group %s not found.", title ? title->getCString() : "(null)");
        return;
    }
    chooseGroupAtIndex(index);
}

_KTRect KTPreferencesPanel::getPullDownButtonRect()
{
    const _KTRect p = _groupPopUp ? _groupPopUp->getFrame() : KTMakeRect(26, 14, 150, 20);
    const float x = p.x + p.width + 8;
    return KTMakeRect(x, p.y, _windowWidth - x - 26, p.height);
}

void KTPreferencesPanel::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (name && name->isEqualToCString("KTChoosePreferenceGroupAction")) {
        KTAssert(_groupPopUp);
        KTAssert(getWindow());
        chooseGroupAtIndex(_groupPopUp->getSelectedIndex());
        return;
    }
    KTWindowController::handleAction(action);
}

bool KTPreferencesPanel::handleKeyDown(KTString* characters, int)
{
    if (_hiddenGroupRevealed)
        return false;
    const std::string typed = characters ? characters->getCString() : "";
    gTypedCharacters += typed;
    const std::string code = kHiddenGroupCode;
    if (gTypedCharacters.size() < code.size())
        return code.find(typed) != std::string::npos;
    if (gTypedCharacters.find(code) == std::string::npos)
        return false;
    if (_groupPopUp)
        _groupPopUp->setItemTitles(_groupTitles);
    _hiddenGroupRevealed = true;
    KTString* hidden = getHiddenGroupTitle();
    const int index = _groupTitles->getIndexOfObject(hidden);
    if (index < 0) {
        KTLog("Preferences Group %s not found.", hidden->getCString());
        return true;
    }
    KTList* rows = rowsAt(index);
    const bool shown = rows && rows->getCount() > 0 && static_cast<KTPreferenceController*>(rows->getObjectAtIndex(0))->getPanel();
    if (index == _currentGroup && !shown && getWindow()) {
        // The hidden group was the only one: current, but never laid out.
        _addViewsForGroupAtIndex(index);
        _groupPopUp->setSelectedIndex(index);
        getWindow()->displayContent();
    } else {
        chooseGroupWithTitle(hidden);
    }
    return true;
}

_KTSize KTPreferencesPanel::windowWillSizeContentTo(_KTSize size)
{
    const _KTSize answer = KTWindowController::windowWillSizeContentTo(size);
    _windowWidth = answer.width;
    return answer;
}

void KTPreferencesPanel::windowDidSize() { KTWindowController::windowDidSize(); }

void KTPreferencesPanel::responderHierarchyWillBeReleased()
{
    // Shown rows hold the panel and their controls answer to them.
    if (getWindow())
        _removeViewsForGroupAtIndex(_currentGroup);
    KTWindowController::responderHierarchyWillBeReleased();
    if (_groupPopUp)
        _groupPopUp->setResponder(nullptr);
    KTReleaseAndClear(_groupPopUp);
    KTReleaseAndClear(_boxView);
}
