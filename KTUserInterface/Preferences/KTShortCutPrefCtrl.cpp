// The shortcut preferences page and its outline.
#include "KTUserInterface/Preferences/KTShortCutPrefCtrl.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTActionPool.h"
#include "KTUserInterface/Responders/KTShortCutHandler.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTableHeaderView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

KT_IMPLEMENT_CLASS(KTShortCutTableView, KTOutlineView)
KT_IMPLEMENT_CLASS(KTShortCutPrefCtrl, KTPreferenceController)

namespace {

KTFileType* gShortCutFileType = nullptr;
float gPreferredHeight = 0;

KTString* localized(const char* text) { return KTLocale::getUserLocalizedCString(text, "Preferences"); }

KTShortCutHandler* handler() { return KTShortCutHandler::defaultShortCutHandler(); }

int runAlert(const char* title, KTString* text, const char* defaultButton, const char* cancelButton,
    int harmlessAnswer = KTAlertNoHarmlessAnswer)
{
    KTApplication* application = KTApplication::getApplication();
    KTAssert(application);
    return application->runAlertPanel(localized(title), text, defaultButton ? localized(defaultButton) : nullptr,
        cancelButton ? localized(cancelButton) : nullptr, nullptr, harmlessAnswer);
}

} // namespace

//==============================================================================
// The outline

bool KTShortCutTableView::handleEvent(KTEvent* event)
{
    if (event && event->getEventType() == KTKeyDownEvent) {
        KTResponder* page = getSuperresponder();
        return page ? page->handleEvent(event) : false;
    }
    return KTOutlineView::handleEvent(event);
}

void KTShortCutTableView::didBecomeFirstResponder() { KTOutlineView::didBecomeFirstResponder(); }

bool KTShortCutTableView::willResignFirstResponder() { return KTOutlineView::willResignFirstResponder(); }

//==============================================================================
// The page

void KTShortCutPrefCtrl::initObject()
{
    KTPreferenceController::initObject();
    if (gPreferredHeight == 0)
        gPreferredHeight = 300;
}

void KTShortCutPrefCtrl::releaseObjects()
{
    KTReleaseAndClear(_tableView);
    KTReleaseAndClear(_scrollView);
    KTReleaseAndClear(_optionsButton);
    KTPreferenceController::releaseObjects();
}

void KTShortCutPrefCtrl::setFileType(KTFileType* fileType) { KTAssign(gShortCutFileType, fileType); }

KTFileType* KTShortCutPrefCtrl::getFileType() { return gShortCutFileType; }

_KTSize KTShortCutPrefCtrl::getSizeForSize(_KTSize offered) { return KTMakeSize(offered.width, gPreferredHeight); }

void KTShortCutPrefCtrl::updateControls() { reloadTableView(); }

void KTShortCutPrefCtrl::reloadTableView()
{
    if (_tableView)
        _tableView->reload();
}

void KTShortCutPrefCtrl::addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect rect)
{
    KTPreferenceController::addViewsToPreferencesController(panel, rect);
    KTWindow* window = getPanelWindow();

    _scrollView = KTNewObject<KTScrollView>();
    _scrollView->setFrame(rect);
    _scrollView->setAutoresizingMask(18);
    _scrollView->setHasVerticalScroller(true);
    _scrollView->setHasHorizontalScroller(false);
    _scrollView->setBorderStyle(KTBorderStyle(2));

    _tableView = KTNewObject<KTShortCutTableView>();
    _tableView->setFrame(KTMakeRect(0, 0, 400, 200));
    _tableView->setNextResponder(this);
    _tableView->setOutlineViewDataSource(this);
    KTTableHeaderView* header = KTNewObject<KTTableHeaderView>();
    _scrollView->setHorizontalRulerView(header);
    header->release();
    _scrollView->setDocumentView(_tableView);
    window->addView(_scrollView);

    _tableView->addTableColumnWithTitle(localized("Action"), 140)->setIdentifier(KTSTR("title"));
    _tableView->addTableColumnWithTitle(localized("Key"), 60)->setIdentifier(KTSTR("key"));
    window->setFirstResponder(_tableView);
    _tableView->reload();

    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    menu->setAutoenablesItems(false);
    if (gShortCutFileType) {
        menu->addItem(KTMenuItem::createWithParameters(localized("Import ..."), KTSTR("KTShortCutCtrlImportAction"), nullptr, this));
        menu->addItem(KTMenuItem::createWithParameters(localized("Export ..."), KTSTR("KTShortCutCtrlExportAction"), nullptr, this));
    }
    menu->addItem(KTMenuItem::createWithParameters(localized("Clear Selected Short Cut"), KTSTR("KTDelete"), nullptr, this));
    menu->addItem(KTMenuItem::createWithParameters(localized("Reset to Factory Defaults"), KTSTR("KTShortCutCtrlResetAction"), nullptr, this));

    // As wide as the title needs, ending where the panel's place for it ends.
    const _KTRect place = panel->getPullDownButtonRect();
    _optionsButton = KTNewObject<KTPullDownButton>();
    _optionsButton->setTitle(localized("Options"));
    _optionsButton->setMenu(menu.get());
    _optionsButton->setFrame(KTMakeRect(place.x - (80 - place.width), place.y, 80, place.height));
    _optionsButton->setAutoresizingMask(33);
    window->addView(_optionsButton);

    _tableView->sizeColumnsToFit();
}

void KTShortCutPrefCtrl::removeViewsFromPreferencesController()
{
    if (_tableView && _scrollView) {
        if (KTWindow* window = _scrollView->getEffectiveWindow())
            window->setFirstResponder(window);
        _tableView->setNextResponder(nullptr);
        // The outline and the menu hold the page; neither may outlive the page's views.
        _tableView->setOutlineViewDataSource(nullptr);
        _scrollView->removeFromWindow();
        if (_optionsButton)
            _optionsButton->removeFromWindow();
        KTReleaseAndClear(_scrollView);
        KTReleaseAndClear(_optionsButton);
        KTReleaseAndClear(_tableView);
    }
    KTPreferenceController::removeViewsFromPreferencesController();
}

//==============================================================================
// The tree

KTList* KTShortCutPrefCtrl::getSubitemsForOutlineViewItem(KTOutlineView*, KTObject* item)
{
    KTList* groups = nullptr;
    KTList* subitems = KTList::createWithObjects(nullptr);
    if (!item) {
        groups = KTActionPool::getActionPool()->getRegisteredActionTopLevelGroups();
    } else if (auto* group = KTCast<KTActionGroup>(item)) {
        KTList* registrations = group->getActionRegistrations();
        for (int i = 0; registrations && i < registrations->getCount(); i++) {
            auto* registration = static_cast<KTActionRegistration*>(registrations->getObjectAtIndex(i));
            if (registration->getKeyboardShortCut())
                subitems->addObject(registration);
        }
        groups = group->getSubgroups();
    } else {
        return subitems;
    }
    for (int i = 0; groups && i < groups->getCount(); i++) {
        auto* group = static_cast<KTActionGroup*>(groups->getObjectAtIndex(i));
        if (group->containsActionRegistrationsWithKeyboardShortCuts())
            subitems->addObject(group);
    }
    return subitems;
}

KTObject* KTShortCutPrefCtrl::getValueForOutlineViewItem(KTOutlineView*, KTObject* item, KTTableColumn* column)
{
    KTObject* identifier = column ? column->getIdentifier() : nullptr;
    auto* registration = KTCast<KTActionRegistration>(item);
    if (identifier && identifier->isEqualTo(KTSTR("title"))) {
        if (registration)
            return registration->getTitle();
        if (auto* group = KTCast<KTActionGroup>(item))
            return group->getTitle();
        return nullptr;
    }
    if (identifier && identifier->isEqualTo(KTSTR("key")) && registration) {
        KTEvent* key = handler()->getKeyDownEventForActionName(registration->getActionName());
        return key ? key->getLocalizedKeyDescription() : nullptr;
    }
    return nullptr;
}

void KTShortCutPrefCtrl::setValueForOutlineViewItem(KTOutlineView*, KTObject*, KTObject*, KTTableColumn*) {}

//==============================================================================
// Keys and actions

bool KTShortCutPrefCtrl::validateActionName(KTString* name)
{
    if (isNamed(name, "KTDelete") || isNamed(name, "KTCut"))
        return true;
    return KTResponder::validateActionName(name);
}

void KTShortCutPrefCtrl::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (isNamed(name, "KTCut") || isNamed(name, "KTDelete"))
        chooseKeyDown(nullptr);
    else if (isNamed(name, "KTShortCutCtrlImportAction"))
        doImport();
    else if (isNamed(name, "KTShortCutCtrlExportAction"))
        doExport();
    else if (isNamed(name, "KTShortCutCtrlResetAction"))
        askToReset();
}

bool KTShortCutPrefCtrl::handleEvent(KTEvent* event)
{
    if (!event)
        return false;
    if (event->getEventType() == KTKeyUpEvent)
        return true;
    if (event->getEventType() != KTKeyDownEvent)
        return KTResponder::handleEvent(event);

    KTString* owner = handler()->getActionNameForKeyDown(event);
    if (!owner) {
        chooseKeyDown(event);
        return true;
    }
    auto* selected = _tableView ? KTCast<KTActionRegistration>(_tableView->getSelectedItem()) : nullptr;
    if (selected && owner->isEqualTo(selected->getActionName()))
        return true;
    KTString* ownerTitle = KTActionPool::getActionPool()->getActionTitleForActionName(owner);
    KTString* text = KTString::createWithFormatString(localized("The '%@' key is already used for '%@'. Change anyway?"),
        event->getLocalizedKeyDescription(), ownerTitle ? ownerTitle : owner);
    if (runAlert("Short Cut", text, "Yes", "No", KTAlertAlternateAnswer) == 0)
        chooseKeyDown(event);
    return true;
}

void KTShortCutPrefCtrl::chooseKeyDown(KTEvent* event)
{
    auto* selected = _tableView ? KTCast<KTActionRegistration>(_tableView->getSelectedItem()) : nullptr;
    if (!selected || !selected->getActionName() || !_tableView->hasSelectedRows())
        return;
    handler()->setKeyDownForActionName(event, selected->getActionName());
    reloadTableView();
    updateMainMenu();
}

void KTShortCutPrefCtrl::updateMainMenu()
{
    KTApplication* application = KTApplication::getApplication();
    if (KTMenu* mainMenu = application ? application->getMainMenu() : nullptr)
        handler()->updateMenu(mainMenu);
}

void KTShortCutPrefCtrl::askToReset()
{
    // "No" is the default button: a slip of the return key keeps the user's keys.
    if (runAlert("Short Cuts", localized("Reset to factory defaults?"), "No", "Yes", KTAlertDefaultAnswer) != 1)
        return;
    handler()->resetToDefaults();
    reloadTableView();
    updateMainMenu();
}

void KTShortCutPrefCtrl::doExport()
{
    KTApplication* application = KTApplication::getApplication();
    if (!application || !gShortCutFileType)
        return;
    KTString* name = KTString::createWithFormat("%@.%@", localized("MySetting"), gShortCutFileType->getExtension());
    KTFilePath* home = KTFilePath::homeDirectory();
    KTFilePath* proposed = home ? home->getPathToFileWithNameAndType(name, gShortCutFileType->getHFSType()) : nullptr;
    KTFilePath* path = application->runSavePanel(proposed, KTList::createWithObjects(gShortCutFileType, nullptr));
    if (path && !handler()->writeToFileAtPath(path))
        runAlert("Export", localized("Saving short cuts failed."), nullptr, nullptr);
}

void KTShortCutPrefCtrl::doImport()
{
    KTApplication* application = KTApplication::getApplication();
    if (!application || !gShortCutFileType)
        return;
    KTList* paths = application->runOpenPanel(KTFilePath::homeDirectory(), KTList::createWithObjects(gShortCutFileType, nullptr), false, false);
    if (paths && paths->getCount() > 0) {
        if (!handler()->readFromFileAtPath(static_cast<KTFilePath*>(paths->getLastObject())))
            runAlert("Import", localized("Loading short cuts failed."), nullptr, nullptr);
    }
    reloadTableView();
    updateMainMenu();
    if (_tableView)
        _tableView->setNeedsDisplay();
}
