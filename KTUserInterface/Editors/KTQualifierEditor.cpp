// The find editor: its view, tabs, rows, qualifier and presets.
#include "KTUserInterface/Editors/KTQualifierEditor.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTHighLevelQualifier.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTQualifier.h"
#include "KTFoundation/Model/KTQualifierOperator.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTProcessInfo.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Editors/KTDictionaryEditor.h"
#include "KTUserInterface/Editors/KTQualifierEditorAssoc.h"
#include "KTUserInterface/Editors/KTQualifierEditorLayout.h"
#include "KTUserInterface/Editors/KTQualifierEditorPreset.h"
#include "KTUserInterface/Editors/KTQualifierEditorRowCtrl.h"
#include "KTUserInterface/Editors/KTQualifierEditorTabsView.h"
#include "KTUserInterface/Editors/KTQualifierValueCtrl.h"
#include "KTUserInterface/Editors/KTQualifierValueQualifiers.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <cstring>

// Runs a find editor in which the user builds a search out of rows, grouped under tabs, and reads
// it back as one qualifier. The current preset is the model: each of its proxy groups gets a tab,
// and the selected group's qualifiers become the rows of the selected tab. adjustTabView carries
// the preset into the view, and adjustPresetFromInputController carries the rows back, so it has
// to run before the preset is read, copied or stored. Whoever changes rows calls performLayout
// afterwards, because the row buttons find their row through tags set there. Named presets lie in
// a tree of dictionaries that is loaded from and saved to the preferences under a name given by
// the owner.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTQualifierEditor, KTControl, KTQualifierEditor::setUpClassDescription)

namespace {
// Both images are made at the first request and then shared by the whole process. Each variable
// owns a reference to its image.
KTImage* gAddButtonImage = nullptr;
KTImage* gRemoveButtonImage = nullptr;

KTString* localized(const char* text) { return KTLocale::getUserLocalizedCString(text, "Qualifier"); }

// A disc of radius 5 at (7, 7) with white strokes of width 2.
KTImage* makeButtonImage(KTColor* disc, bool plus)
{
    // The caller gets the new image's own reference, with no autorelease. The getters below put it
    // straight into their global variable without another retain.
    KTImage* image = KTNewObject<KTImage>();
    image->initOffscreenBitmapWithSize(KTMakeSize(13, 13));
    image->lockFocus();
    // Without a drawing context the image stays blank, but lockFocus is still matched by
    // unlockFocus below.
    if (KTGraphicsContext* context = KTGraphicsContext::getCurrentContext()) {
        context->setColor(disc);
        context->fillCircle(KTMakePoint(7, 7), 5);
        context->setColor(KTColor::whiteColor());
        context->setLineWidth(2);
        // The stroke runs from 4 to 10, so it is centred on the disc's centre at 7 and ends 2
        // short of the disc's edge on either side (2 and 12).
        context->strokeLine(4, 7, 10, 7);
        if (plus)
            context->strokeLine(7, 4, 7, 10);
    }
    image->unlockFocus();
    return image;
}

// Preset menu items carry their preset in the user info under "identifier". An action that no menu
// item sent gives nil, which the preset actions take as nothing to do.
KTObject* getUserInfoIdentifier(KTAction* action)
{
    KTMenuItem* item = action ? action->getSendingMenuItem() : nullptr;
    return item ? item->getUserInfo()->getObjectForKey(KTSTR("identifier")) : nullptr;
}

// A tree read from outside holds only presets and folders of them.
bool isPresetTree(KTDictionary* tree, int depth)
{
    // The root has depth 0, so folders nested down to depth 64 pass and one at depth 65 fails the
    // whole tree. The limit also ends the recursion when a folder contains itself.
    if (depth > 64)
        return false;
    KTList* keys = tree->getAllKeys();
    for (int i = 0; keys && i < keys->getCount(); i++) {
        KTObject* value = tree->getObjectForKey(keys->getObjectAtIndex(i));
        // The folder test comes first, so only values that are not dictionaries have to pass as
        // presets. One bad value anywhere rejects the whole tree, and an empty folder passes.
        if (auto* folder = KTCast<KTDictionary>(value)) {
            if (!isPresetTree(folder, depth + 1))
                return false;
        } else if (!KTQualifierEditor::isWellFormedPreset(value)) {
            return false;
        }
    }
    return true;
}
} // namespace

void KTQualifierEditor::setUpClassDescription(KTClassDescription* d)
{
    // The class description, preset button and preset label are marked as not owned: they are
    // handed to the editor from elsewhere and not made by it. The members still hold a reference,
    // which releaseObjects gives back.
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditor, _objectClassDescription, "KTClassDescription", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditor, _tabView, "KTTabView", false);
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditor, _tabsView, "KTQualifierEditorTabsView", false);
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditor, _findButton, "KTButton", false);
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditor, _presetButton, "KTPullDownButton", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditor, _presetLabel, "KTLabel", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditor, _additionalQualifier, "KTQualifier", false);
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditor, _currentPreset, "KTQualifierEditorPreset", false);
    // Transient because the presets have their own store: loadPresets and savePresets keep them in
    // the preferences.
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditor, _presets, "KTDictionary", false)->setIsTransient(true);
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditor, _recentFinds, "KTList", true);
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditor, _templates, "KTQualifierEditorRowTemplate", true);
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTQualifierEditor, _presetsPreferencesName), "_presetsPreferencesName");
}

//==============================================================================
// Life

void KTQualifierEditor::initObject()
{
    KTControl::initObject();
    _templates = KTNewObject<KTList>();
    _recentFinds = KTNewObject<KTList>();
    _presets = KTNewObject<KTDictionary>();
    _presetListEditor = KTNewObject<KTDictionaryEditor>();
    // The list editor reports its OK under this name, and handleAction turns it into
    // presetControllerPerformedOK. The two strings have to match.
    _presetListEditor->setActionName(KTSTR("presetControllerPerformedOK"));
    _presetListEditor->setTitleKey(KTSTR("title"));
    _presetListEditor->setFileType(getFileType());
    // The list editor also decodes the archives from the preferences (see getRecordFromData), so
    // the class names and the value check set here apply to stored presets as well.
    KTList* allowed = getPresetArchiveClassnames();
    for (int i = 0; i < allowed->getCount(); i++)
        _presetListEditor->addArchiveClassname(static_cast<KTString*>(allowed->getObjectAtIndex(i)));
    _presetListEditor->setArchiveValueCheck(isWellFormedPreset);
    KTRef<KTTableColumn> autoSearch = KTRef<KTTableColumn>::adopt(KTNewObject<KTTableColumn>());
    autoSearch->setTitle(localized("AutoSearch"));
    // Equal minimum and maximum widths hold the column at 80.
    autoSearch->setMinWidth(80);
    autoSearch->setMaxWidth(80);
    autoSearch->setEditable(true);
    KTRef<KTSwitchButton> prototype = KTRef<KTSwitchButton>::adopt(KTNewObject<KTSwitchButton>());
    autoSearch->setDataPrototype(prototype.get());
    autoSearch->setDataPrototypeTracksMouseDown(true);
    // The column edits the presets' "autoSearch" key.
    autoSearch->setIdentifier(KTSTR("autoSearch"));
    _presetListEditor->addAdditionalColumn(autoSearch.get());
    // Must come before the first preset is made: adjustTabView, reached through setCurrentPreset,
    // uses _tabView without a check.
    makeView();
    // An editor made by code starts as one loaded from a definition does:
    // with a preset of one group.
    generateCurrentPresetFromItem();
}

void KTQualifierEditor::releaseObjects()
{
    // Observation ends before the members go, so that no notification reaches an editor whose
    // members are already released.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_objectClassDescription);
    KTReleaseAndClear(_templates);
    KTReleaseAndClear(_tabView);
    KTReleaseAndClear(_tabsView);
    KTReleaseAndClear(_presetsPreferencesName);
    KTReleaseAndClear(_presetButton);
    KTReleaseAndClear(_presetLabel);
    KTReleaseAndClear(_findButton);
    KTReleaseAndClear(_recentFinds);
    KTReleaseAndClear(_resultOutput);
    KTReleaseAndClear(_presets);
    KTReleaseAndClear(_currentPreset);
    KTReleaseAndClear(_presetListEditor);
    KTReleaseAndClear(_additionalQualifier);
    KTControl::releaseObjects();
}

// The order matters. The default rows are made from the loaded templates, their proxies are reset,
// and only then are those proxies gathered into the first preset. Setting that preset builds the
// rows once more, this time from the preset.
void KTQualifierEditor::awakeAfterUsingCoder(KTCoder* coder)
{
    KTControl::awakeAfterUsingCoder(coder);
    generateDefaultInputControllers();
    performLayout();
    resetQualifierProxies();
    generateCurrentPresetFromItem();
}

// Takes apart the links between the editor and the objects around it, such as menu items, the list
// editor, rows and delegates, while all of them still exist. Objects that hold each other would
// otherwise keep each other alive.
void KTQualifierEditor::responderHierarchyWillBeReleased()
{
    // Cutting the links below may drop the last outside reference to the editor, so it holds
    // itself until the method ends.
    KTRef<KTQualifierEditor> keep = KTRef<KTQualifierEditor>::retain(this);
    KTControl::responderHierarchyWillBeReleased();
    // The menu's items were added with the editor as their target.
    if (_presetButton && _presetButton->getMenu())
        _presetButton->getMenu()->removeAllItems();
    if (_findButton)
        _findButton->setResponder(nullptr);
    if (_presetListEditor) {
        _presetListEditor->setResponder(nullptr);
        _presetListEditor->responderHierarchyWillBeReleased();
    }
    _recentFinds->removeAllObjects();
    for (int i = 0; i < _templates->getCount(); i++) {
        auto* rowTemplate = static_cast<KTQualifierEditorRowTemplate*>(_templates->getObjectAtIndex(i));
        // The associations are disconnected while the templates are still in the list, because
        // emptying the list may release them.
        if (KTQualifierEditorRowCtrlAssoc* association = rowTemplate->getObjectsAssociation())
            association->breakConnection();
    }
    _templates->removeAllObjects();
    KTReleaseAndClear(_resultOutput);
    if (_tabView) {
        // A delegate that someone else has set is left in place.
        if (_tabView->getDelegate() == this)
            _tabView->setDelegate(nullptr);
        for (int i = 0; i < _tabView->getNumberOfItems(); i++) {
            KTTabViewItem* item = _tabView->getItemAtIndex(i);
            // The rows were created with this editor, so they are removed from each tab, not just
            // from the selected one, before the tab loses its identifier.
            if (auto* identifier = KTCast<KTQualifierEditorItem>(item->getIdentifier()))
                identifier->removeAllInputController();
            item->setIdentifier(nullptr);
        }
    }
    if (_tabsView)
        _tabsView->setQualifierEditor(nullptr);
}

//==============================================================================
// The view

void KTQualifierEditor::makeView()
{
    const _KTRect frame = getFrame();
    // A frame narrower than 250 is widened to 250, so the tabs and the find button have room. A
    // frame of width 100 ends up 250 wide, with a tab view of 238 that leaves 6 on either side.
    const float w = frame.width < 250 ? 250 : frame.width;
    // Autoresizing is off during the build. The subviews are already laid out for the final width,
    // and the setFrame at the end would otherwise stretch them a second time.
    setAutoresizesSubviews(false);
    // Taking the last subview each time is sound because every removal shortens the list; an index
    // running forward would skip views.
    while (getSubviews() && getSubviews()->getCount() > 0)
        static_cast<KTView*>(getSubviews()->getLastObject())->removeFromSuperview();

    KTReleaseAndClear(_tabsView);
    _tabsView = KTNewObject<KTQualifierEditorTabsView>();
    _tabsView->setFrame(KTMakeRect(6, 0, w - 12, 20));
    _tabsView->setQualifierEditor(this);
    _tabsView->setAutoresizingMask(2);
    _tabsView->setAutoresizesSubviews(true);
    addSubview(_tabsView);

    KTReleaseAndClear(_tabView);
    _tabView = KTNewObject<KTTabView>();
    _tabView->setFrame(KTMakeRect(6, 26, w - 12, 26));
    _tabView->setControlMode(0);
    _tabView->setAutoresizingMask(2);
    _tabView->setAutoresizesSubviews(true);
    _tabView->addItem(getNewTabViewItem());
    addSubview(_tabView);

    KTReleaseAndClear(_findButton);
    _findButton = KTNewObject<KTButton>();
    _findButton->setTitle(localized("Find"));
    _findButton->setFrame(KTMakeRect(0, 0, 62, 17));
    _findButton->setBorderStyle(7);
    // No responder of its own: a control retains its responder, and the
    // button lies in the editor, whose "find" its action reaches going up.
    _findButton->setActionName(KTSTR("find"));
    _findButton->setAutoresizingMask(1);

    // The height of 58 is the tab view's lower edge, 26 + 26 = 52, and the same margin of 6 as at
    // the sides.
    setFrame(KTMakeRect(frame.x, frame.y, w, 58));
    setAutoresizesSubviews(true);
    setAutoresizingMask(2);
}

// Makes a tab whose view is a row layout and whose identifier is the KTQualifierEditorItem that
// holds the tab's group and rows. The item is autoreleased, so the caller has to add it to the tab
// view to keep it.
KTTabViewItem* KTQualifierEditor::getNewTabViewItem()
{
    KTRef<KTQualifierEditorLayout> layout = KTRef<KTQualifierEditorLayout>::adopt(KTNewObject<KTQualifierEditorLayout>());
    // Only a starting size; the width follows the tab view through autoresizing.
    layout->setFrame(KTMakeRect(0, 0, 50, 1));
    layout->setBorder(KTMakeSize(0, 0));
    layout->setOffset(KTMakeSize(6, 6));
    layout->setAutoresizesSubviews(true);
    layout->setAutoresizingMask(2);
    KTTabViewItem* item = KTNewObject<KTTabViewItem>();
    item->setView(layout.get());
    KTRef<KTQualifierEditorItem> identifier = KTRef<KTQualifierEditorItem>::adopt(KTNewObject<KTQualifierEditorItem>());
    item->setIdentifier(identifier.get());
    item->autorelease();
    return item;
}

KTTabView* KTQualifierEditor::getTabView() { return _tabView; }
KTButton* KTQualifierEditor::getFindButton() { return _findButton; }

// Puts the find button into the lower right corner of the tab view's frame. It has to run again
// after every change of that frame, which is why performLayout ends with it.
void KTQualifierEditor::layoutFindButton()
{
    if (!_findButton || !_tabView)
        return;
    const _KTRect tab = _tabView->getFrame();
    const _KTRect button = _findButton->getFrame();
    // With the tab view at (6, 26), 238 wide and 26 high, and a button of 62 by 17, the button
    // lands at x = 6 + 238 - 62 = 182 and y = 26 + 26 - 17 - 2 = 33.
    _findButton->setFrame(KTMakeRect(tab.x + tab.width - button.width, tab.y + tab.height - button.height - 2, button.width, button.height));
    _findButton->setBorderStyle(7);
    // The button is held while it has no superview between the removal and the new addSubview.
    KTRef<KTButton> keep = KTRef<KTButton>::retain(_findButton);
    if (_findButton->getSuperview())
        _findButton->removeFromSuperview();
    addSubview(_findButton);
}

// The button is taken out before the resize, so it takes no part in the automatic layout. The next
// layoutFindButton computes its place afresh and puts it back.
void KTQualifierEditor::subviewWillChangeFrameSize(KTView* view, _KTSize delta, KTView* originator)
{
    if (_findButton && _findButton->getSuperview() == this)
        _findButton->removeFromSuperview();
    KTControl::subviewWillChangeFrameSize(view, delta, originator);
}

void KTQualifierEditor::drawRect(_KTRect rect)
{
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    if (context && appearance) {
        const _KTRect bounds = getBounds();
        context->saveState();
        // The clip leaves out the top 18, where the tabs lie (they are 20 high), so the border's
        // upper edge is not drawn and the tabs overlap the box by 2. The clip also reaches 18 past
        // the lower edge, where nothing is drawn.
        context->addClipRect(KTMakeRect(bounds.x, bounds.y + 18, bounds.width, bounds.height));
        context->setColor(appearance->getWindowBackgroundColor());
        context->fillRect(bounds);
        appearance->drawBorder(context, 2, bounds);
        // The clip must be undone before the superclass draws, or its drawing would lose the top
        // strip too.
        context->restoreState();
    }
    KTControl::drawRect(rect);
}

void KTQualifierEditor::wasAddedToRootView()
{
    // Presets come before the button, because adjustPresetButton lists them in the menu. A first
    // attempt that found no preferences name is repeated here.
    if (!_presetsLoaded)
        loadPresets();
    if (_presetButton)
        adjustPresetButton();
    layoutFindButton();
    if (KTRootView* root = getRootView())
        root->registerToolbarActionName(KTSTR("find"), this);
    KTControl::wasAddedToRootView();
}

void KTQualifierEditor::willRemoveFromRootView()
{
    if (KTRootView* root = getRootView())
        root->unregisterToolbarActionName(KTSTR("find"));
    if (_findButton && _findButton->getSuperview())
        _findButton->removeFromSuperview();
    KTControl::willRemoveFromRootView();
}

bool KTQualifierEditor::becomeKeyboardNavigationTarget()
{
    // The superclass's answer is returned unchanged; handing the focus on to the selected tab's
    // layout does not affect it.
    const bool became = KTControl::becomeKeyboardNavigationTarget();
    KTTabViewItem* item = _tabView ? _tabView->getSelectedItem() : nullptr;
    if (auto* layout = item ? KTCast<KTQualifierEditorLayout>(item->getView()) : nullptr)
        layout->becomeKeyboardNavigationTarget();
    return became;
}

// Links the views of the active rows into a ring, in row order. It must run after each change of
// rows, as performLayout does, since the links name the views themselves.
void KTQualifierEditor::buildKeyboardNavigationChainForSubviews()
{
    KTList* views = KTList::createWithObjects(nullptr);
    KTList* rows = getActiveControllers();
    for (int i = 0; i < rows->getCount(); i++)
        static_cast<KTQualifierEditorRowCtrl*>(rows->getObjectAtIndex(i))->addKeyboardNavigationViewsToList(views);
    const int count = views->getCount();
    // With three views the links go 0 to 1, 1 to 2 and, through the remainder, 2 back to 0. Fewer
    // than two views are left unlinked, since a single one would only point at itself.
    for (int i = 0; count >= 2 && i < count; i++) {
        auto* view = static_cast<KTView*>(views->getObjectAtIndex(i));
        auto* next = static_cast<KTView*>(views->getObjectAtIndex((i + 1) % count));
        view->setNextKeyboardNavigationTarget(next);
        next->setPreviousKeyboardNavigationTarget(view);
    }
}

//==============================================================================
// Actions

void KTQualifierEditor::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (isNamed(name, "makeView"))
        makeView();
    else if (isNamed(name, "find"))
        find();
    else if (isNamed(name, "addItem"))
        addItem();
    else if (isNamed(name, "removeItem"))
        removeItem();
    else if (isNamed(name, "findReset"))
        findReset();
    else if (isNamed(name, "addInputController"))
        addInputControllerFromControllerAtIndex(action->getSenderTag());
    else if (isNamed(name, "removeFindField"))
        removeInputControllerAtIndex(action->getSenderTag());
    else if (isNamed(name, "presetSaveNew"))
        presetSaveNew();
    else if (isNamed(name, "presetSaveAs"))
        presetSaveAs(KTCast<KTQualifierEditorPreset>(getUserInfoIdentifier(action)));
    else if (isNamed(name, "presetSave"))
        presetSave();
    else if (isNamed(name, "presetSelect"))
        presetSelect();
    else if (isNamed(name, "presetChange"))
        presetChange(KTCast<KTQualifierEditorPreset>(getUserInfoIdentifier(action)));
    else if (isNamed(name, "presetControllerPerformedOK"))
        presetControllerPerformedOK();
    else if (isNamed(name, "updateLogicalOperator"))
        updateLogicalOperator(action->getSendingMenuItem());
    else if (isNamed(name, "updateSubpresetOperator"))
        updateSubpresetOperator(action->getSendingMenuItem());
    else
        KTControl::handleAction(action);
}

// Most names are valid at any time. "presetSave" is valid only while the tree holds a preset with
// the current one's identifier, because otherwise there is nothing to overwrite.
bool KTQualifierEditor::validateActionName(KTString* name)
{
    static const char* const always[] = {"find", "addItem", "removeItem", "findReset", "toggleControls", "presetSaveNew",
        "presetSaveAs", "presetSelect", "presetChange", "updateLogicalOperator", "updateSubpresetOperator"};
    for (const char* candidate : always)
        if (isNamed(name, candidate))
            return true;
    if (isNamed(name, "presetSave")) {
        KTString* identifier = _currentPreset ? _currentPreset->getIdentifier() : nullptr;
        return identifier && getPresetForIdentifier(_presets, identifier);
    }
    return KTView::validateActionName(name);
}

// Sends the control's own action. The receiver is expected to ask for getQualifier, which reads
// the rows as they are at that moment.
void KTQualifierEditor::find() { sendAction(); }

void KTQualifierEditor::toggleControls() { KTLog("toggleControls"); }

//==============================================================================
// Tabs and groups

KTQualifierEditorItem* KTQualifierEditor::getActiveItem()
{
    KTTabViewItem* item = _tabView ? _tabView->getSelectedItem() : nullptr;
    return item ? KTCast<KTQualifierEditorItem>(item->getIdentifier()) : nullptr;
}

KTList* KTQualifierEditor::getActiveControllers()
{
    KTQualifierEditorItem* item = getActiveItem();
    // The list is the item's own, not a copy, so it changes while rows are added or removed.
    // Without an active item an empty list stands in, and callers need no nil check.
    return item ? item->getInputControllers() : KTList::getEmptyList();
}

KTList* KTQualifierEditor::getItems()
{
    KTList* items = KTList::createWithObjects(nullptr);
    for (int i = 0; _tabView && i < _tabView->getNumberOfItems(); i++)
        if (KTObject* identifier = _tabView->getItemAtIndex(i)->getIdentifier())
            items->addObject(identifier);
    return items;
}

// Adds a tab that starts as a copy of the selected one and selects it.
void KTQualifierEditor::addItem()
{
    KTQualifierEditorPreset* preset = getCurrentPreset();
    KTGroupQualifier* group = preset ? preset->getSelectedProxyGroup() : nullptr;
    if (!group)
        return;
    // The rows go into the preset before the group is copied, so the new tab starts with what the
    // user sees and not with the state last stored.
    preset->adjustPresetFromInputController(this);
    preset->adjustPresetFromResultOutput(this);
    auto* copy = KTCast<KTGroupQualifier>(KTQualifierEditorPreset::createCopyOfObject(group));
    if (!copy)
        return;
    preset->addProxyGroup(copy);
    preset->setSelectedProxyGroup(copy);
    adjustTabView();
}

void KTQualifierEditor::removeItem()
{
    KTQualifierEditorPreset* preset = getCurrentPreset();
    // The tabs show at least one group, as the rows keep at least one row.
    if (!preset || preset->getProxyGroups()->getCount() < 2)
        return;
    // With the selected group gone, adjustTabView finds no selection in the preset and falls back
    // to the first group if need be.
    preset->removeProxyGroup(preset->getSelectedProxyGroup());
    adjustTabView();
}

// The menu item's tag is the operator that joins the rows within the selected group.
// updateSubpresetOperator does the same for the operator that joins the group to the others.
void KTQualifierEditor::updateLogicalOperator(KTMenuItem* item)
{
    KTGroupQualifier* group = _currentPreset ? _currentPreset->getSelectedProxyGroup() : nullptr;
    if (group && item)
        group->setQualifierJoinOperator(item->getTag());
    updateTabViewItemNames();
}

void KTQualifierEditor::updateSubpresetOperator(KTMenuItem* item)
{
    KTGroupQualifier* group = _currentPreset ? _currentPreset->getSelectedProxyGroup() : nullptr;
    if (group && item)
        group->setGroupJoinOperator(item->getTag());
    updateTabViewItemNames();
}

// Makes the tabs match the current preset's groups: one tab for each group in the same order, the
// selected group's tab selected and its rows rebuilt. Rows not yet stored in the preset are lost,
// so callers store them first where they matter.
void KTQualifierEditor::adjustTabView()
{
    KTApplication* application = KTApplication::getApplication();
    const bool designer = application && application->isUserInterfaceDesigner();
    // The delegate is detached while tabs are removed and selected. Otherwise selectItemAtIndex
    // would call tabViewDidSelectItem, which calls this method again. In the user interface
    // designer this method leaves the delegate alone.
    if (!designer && _tabView->getDelegate() == this)
        _tabView->setDelegate(nullptr);
    KTList* groups = _currentPreset ? _currentPreset->getProxyGroups() : KTList::getEmptyList();
    const int n = groups->getCount();
    // Surplus tabs go from the end, with their rows removed first. Going from three groups to one
    // removes tabs 2 and 1 and keeps tab 0, which then gets the remaining group.
    while (_tabView->getNumberOfItems() > n && _tabView->getNumberOfItems() > 0) {
        KTTabViewItem* last = _tabView->getItemAtIndex(_tabView->getNumberOfItems() - 1);
        if (auto* identifier = KTCast<KTQualifierEditorItem>(last->getIdentifier()))
            identifier->removeAllInputController();
        _tabView->removeItem(last);
    }
    for (int i = 0; i < n; i++) {
        auto* group = static_cast<KTGroupQualifier*>(groups->getObjectAtIndex(i));
        // Existing tabs are reused by position, so tab i may now show another group than before.
        // Its old rows are replaced below if it is the selected one, and otherwise when it is next
        // selected.
        KTTabViewItem* item = i < _tabView->getNumberOfItems() ? _tabView->getItemAtIndex(i) : nullptr;
        if (!item) {
            item = getNewTabViewItem();
            _tabView->addItem(item);
        }
        auto* identifier = KTCast<KTQualifierEditorItem>(item->getIdentifier());
        if (!identifier) {
            KTRef<KTQualifierEditorItem> made = KTRef<KTQualifierEditorItem>::adopt(KTNewObject<KTQualifierEditorItem>());
            item->setIdentifier(made.get());
            identifier = made.get();
        }
        identifier->setProxyGroup(group);
    }
    int s = _currentPreset ? _currentPreset->getIndexOfProxyGroup(_currentPreset->getSelectedProxyGroup()) : -1;
    // The preset names no group of its own as selected, so the first one is taken. With no groups
    // at all s stays -1 and nothing is selected.
    if (s < 0 && n > 0) {
        _currentPreset->setSelectedProxyGroup(static_cast<KTGroupQualifier*>(groups->getObjectAtIndex(0)));
        s = 0;
    }
    if (s >= 0)
        _tabView->selectItemAtIndex(s);
    updateTabViewItemNames();
    // Comes after the selection, because rows are made for the selected tab.
    generateInputControllersFromPreset();
    performLayout();
    if (!designer)
        _tabView->setDelegate(this);
}

void KTQualifierEditor::updateTabViewItemNames()
{
    if (_tabsView)
        _tabsView->update();
    for (int i = 0; _tabView && i < _tabView->getNumberOfItems(); i++) {
        KTTabViewItem* item = _tabView->getItemAtIndex(i);
        auto* identifier = KTCast<KTQualifierEditorItem>(item->getIdentifier());
        KTGroupQualifier* group = identifier ? identifier->getProxyGroup() : nullptr;
        if (!group)
            continue;
        // The title names the operator between groups first and the one between rows second. Both
        // can change without a change of tabs, so the operator actions call this method directly.
        item->setTitle(KTString::createWithFormat("%s/%s", KTQualifier::getTitleForLogicalOperator(group->getGroupJoinOperator())->getCString(),
            KTQualifier::getTitleForLogicalOperator(group->getQualifierJoinOperator())->getCString()));
    }
    if (_tabView) {
        _tabView->tile();
        _tabView->setNeedsDisplay();
    }
}

// Runs while the old tab is still selected, the last moment at which getActiveControllers gives
// its rows. Without this step, edits would be lost on a change of tab.
void KTQualifierEditor::tabViewWillSelectItem(KTTabView*, KTTabViewItem*)
{
    if (_currentPreset)
        _currentPreset->adjustPresetFromInputController(this);
}

void KTQualifierEditor::tabViewDidSelectItem(KTTabView*, KTTabViewItem* item)
{
    auto* identifier = item ? KTCast<KTQualifierEditorItem>(item->getIdentifier()) : nullptr;
    if (_currentPreset && identifier)
        _currentPreset->setSelectedProxyGroup(identifier->getProxyGroup());
    // Selecting the group above is not enough: the rows of the newly shown tab are built here from
    // its group.
    adjustTabView();
}

//==============================================================================
// Rows

void KTQualifierEditor::addInputControllerWithTemplate(KTQualifierEditorRowTemplate* rowTemplate)
{
    KTAssert(rowTemplate);
    // The row goes into the active tab before its view is made and its content adjusted. The
    // caller lays the rows out afterwards.
    KTQualifierEditorRowCtrl* row = KTQualifierEditorRowCtrl::createWithTemplate(rowTemplate, this);
    addInputController(row);
    row->makeView();
    row->adjustContent();
}

void KTQualifierEditor::addInputControllerWithTemplate(KTQualifierEditorRowTemplate* rowTemplate, KTQualifier* qualifier)
{
    // The row count as index appends the new row, so a loop over a group's qualifiers keeps their
    // order.
    insertInputControllerWithTemplateAtIndex(rowTemplate, qualifier, getActiveControllers()->getCount());
}

// Makes a row for the template and fills it from the qualifier. With a nil copy the row keeps the
// content its template gave it.
void KTQualifierEditor::insertInputControllerWithTemplateAtIndex(KTQualifierEditorRowTemplate* rowTemplate, KTQualifier* qualifier, int index)
{
    KTAssert(rowTemplate);
    KTQualifierEditorRowCtrl* row = KTQualifierEditorRowCtrl::createWithTemplate(rowTemplate, this);
    insertInputControllerAtIndex(row, index);
    row->makeView();
    row->adjustContent();
    // The row edits a copy. Changes therefore reach the preset only through
    // adjustPresetFromInputController, and a row duplicated from another does not change the first
    // one.
    if (KTObject* copy = KTQualifierEditorPreset::createCopyOfObject(qualifier))
        row->getDisplayGroup()->setObject(copy);
    // The input field has to be adjusted once more, since the row's content was first adjusted
    // before the qualifier was set.
    if (row->getInputFieldController())
        row->getInputFieldController()->adjustContent();
}

void KTQualifierEditor::insertInputControllerAtIndex(KTQualifierEditorRowCtrl* row, int index)
{
    KTAssert(row);
    if (KTQualifierEditorItem* item = getActiveItem())
        item->insertInputControllerAtIndex(row, index);
}

void KTQualifierEditor::addInputController(KTQualifierEditorRowCtrl* row)
{
    KTAssert(row);
    if (KTQualifierEditorItem* item = getActiveItem())
        item->addInputController(row);
}

void KTQualifierEditor::removeInputController(KTQualifierEditorRowCtrl* row)
{
    if (KTQualifierEditorItem* item = getActiveItem())
        item->removeInputController(row);
    // Lays out again at once, so the tags of the rows below the removed one move up with their new
    // indexes.
    performLayout();
}

int KTQualifierEditor::getIndexOfInputController(KTQualifierEditorRowCtrl* row) { return getActiveControllers()->getIndexOfObjectIdenticalTo(row); }

void KTQualifierEditor::removeInputControllerAtIndex(int index)
{
    KTList* rows = getActiveControllers();
    // The last row stays, and a tag outside the list is ignored.
    if (rows->getCount() < 2 || index < 0 || index >= rows->getCount())
        return;
    removeInputController(static_cast<KTQualifierEditorRowCtrl*>(rows->getObjectAtIndex(index)));
}

// Duplicates a row through its template. A row without a key path, or whose template is gone,
// cannot be duplicated and the call does nothing.
void KTQualifierEditor::addInputControllerFromControllerAtIndex(int index)
{
    KTList* rows = getActiveControllers();
    if (index < 0 || index >= rows->getCount())
        return;
    auto* row = static_cast<KTQualifierEditorRowCtrl*>(rows->getObjectAtIndex(index));
    KTQualifierEditorRowTemplate* rowTemplate = row->getKeyPath() ? getTemplateForKeyPath(row->getKeyPath()) : nullptr;
    if (!rowTemplate)
        return;
    // The copy takes the old row's index and pushes the old row down: duplicating row 1 of three
    // puts the copy at 1 and the original at 2. performLayout then renumbers the tags.
    insertInputControllerWithTemplateAtIndex(rowTemplate, row->getQualifierProxy(), index);
    performLayout();
}

//==============================================================================
// Templates

void KTQualifierEditor::setTemplates(KTList* templates)
{
    if (templates == _templates)
        return;
    // The given list is held because removing the old templates may release whatever owns it.
    KTRef<KTList> keep = KTRef<KTList>::retain(templates);
    _templates->removeAllObjects();
    addTemplatesFromList(templates);
}

KTList* KTQualifierEditor::getTemplates() { return _templates; }

void KTQualifierEditor::addTemplate(KTQualifierEditorRowTemplate* rowTemplate)
{
    // The same template object is taken once. A different object with an equal key path is also
    // added, but getTemplateForKeyPath then finds the earlier one.
    if (rowTemplate && !_templates->containsObjectIdenticalTo(rowTemplate))
        _templates->addObject(rowTemplate);
}

void KTQualifierEditor::addTemplatesFromList(KTList* templates)
{
    for (int i = 0; templates && i < templates->getCount(); i++)
        addTemplate(KTCast<KTQualifierEditorRowTemplate>(templates->getObjectAtIndex(i)));
}

void KTQualifierEditor::removeTemplate(KTQualifierEditorRowTemplate* rowTemplate)
{
    if (rowTemplate)
        _templates->removeObjectIdenticalTo(rowTemplate);
}

void KTQualifierEditor::removeTemplatesFromList(KTList* templates)
{
    // Works on a copy because the argument may be the editor's own list from getTemplates, which
    // shrinks during the loop.
    KTRef<KTList> copy = KTRef<KTList>::retain(KTList::createWithList(templates));
    for (int i = 0; i < copy->getCount(); i++)
        removeTemplate(KTCast<KTQualifierEditorRowTemplate>(copy->getObjectAtIndex(i)));
}

void KTQualifierEditor::_editTemplatesByAddingController(KTQualifierEditorRowTemplate* rowTemplate)
{
    // The change is announced before the list is altered. Then the active tab's rows are rebuilt
    // from the default templates and laid out.
    willSetValueForKey(KTList::createWithObjects(rowTemplate, nullptr), KTSTR("templates"));
    addTemplate(rowTemplate);
    generateDefaultInputControllers();
    performLayout();
}

void KTQualifierEditor::_editTemplatesByRemovingController(KTQualifierEditorRowTemplate* rowTemplate)
{
    willSetValueForKey(KTList::createWithObjects(rowTemplate, nullptr), KTSTR("templates"));
    removeTemplate(rowTemplate);
    generateDefaultInputControllers();
    performLayout();
}

// The first template with an equal key path, or nil. Templates without a key path are passed over,
// and the argument must not be nil.
KTQualifierEditorRowTemplate* KTQualifierEditor::getTemplateForKeyPath(KTString* keyPath)
{
    KTAssert(keyPath);
    for (int i = 0; i < _templates->getCount(); i++) {
        auto* rowTemplate = static_cast<KTQualifierEditorRowTemplate*>(_templates->getObjectAtIndex(i));
        if (rowTemplate->getKeyPath() && rowTemplate->getKeyPath()->isEqualTo(keyPath))
            return rowTemplate;
    }
    return nullptr;
}

KTQualifierEditorRowTemplate* KTQualifierEditor::getTemplateAtIndex(int index)
{
    return index >= 0 && index < _templates->getCount() ? static_cast<KTQualifierEditorRowTemplate*>(_templates->getObjectAtIndex(index))
                                                         : nullptr;
}

KTList* KTQualifierEditor::getDefaultTemplates()
{
    KTList* defaults = KTList::createWithObjects(nullptr);
    for (int i = 0; i < _templates->getCount(); i++)
        if (static_cast<KTQualifierEditorRowTemplate*>(_templates->getObjectAtIndex(i))->isDefault())
            defaults->addObject(_templates->getObjectAtIndex(i));
    // With no template marked as default, the first one serves, so an editor that has templates
    // also has a row to show.
    if (defaults->getCount() == 0 && _templates->getCount() > 0)
        defaults->addObject(_templates->getObjectAtIndex(0));
    return defaults;
}

// Replaces the active tab's rows with one for each default template. It leaves the preset and the
// layout alone; the caller sees to both.
void KTQualifierEditor::generateDefaultInputControllers()
{
    KTQualifierEditorItem* item = getActiveItem();
    if (!item)
        return;
    item->removeAllInputController();
    KTList* defaults = getDefaultTemplates();
    for (int i = 0; i < defaults->getCount(); i++)
        addInputControllerWithTemplate(static_cast<KTQualifierEditorRowTemplate*>(defaults->getObjectAtIndex(i)));
}

// Replaces the active tab's rows with one for each qualifier of the selected group. The old rows
// go without being stored, and the caller lays out the new ones.
void KTQualifierEditor::generateInputControllersFromPreset()
{
    KTQualifierEditorItem* item = getActiveItem();
    if (!item)
        return;
    item->removeAllInputController();
    KTGroupQualifier* group = _currentPreset ? _currentPreset->getSelectedProxyGroup() : nullptr;
    KTList* qualifiers = group ? group->getQualifiers() : nullptr;
    for (int i = 0; qualifiers && i < qualifiers->getCount(); i++) {
        auto* qualifier = KTCast<KTHighLevelQualifier>(qualifiers->getObjectAtIndex(i));
        KTString* keyPath = qualifier ? qualifier->getKeyPath() : nullptr;
        KTQualifierEditorRowTemplate* rowTemplate = keyPath ? getTemplateForKeyPath(keyPath) : nullptr;
        // A stored preset may name a key path this editor does not offer:
        // that row is left out rather than breaking the editor.
        if (!rowTemplate) {
            KTLog("KTQualifierEditor: a preset row on '%s' has no template and is left out",
                keyPath ? keyPath->getCString() : "(no key path)");
            continue;
        }
        addInputControllerWithTemplate(rowTemplate, qualifier);
    }
}

// Fills the selected tab's layout with the views of the active rows, then places the find button
// and links the keyboard chain. Call it after each change of rows.
void KTQualifierEditor::performLayout()
{
    KTTabViewItem* selected = _tabView ? _tabView->getSelectedItem() : nullptr;
    auto* layout = selected ? KTCast<KTQualifierEditorLayout>(selected->getView()) : nullptr;
    if (!layout)
        return;
    while (layout->getSubviews() && layout->getSubviews()->getCount() > 0)
        static_cast<KTView*>(layout->getSubviews()->getLastObject())->removeFromSuperview();
    KTList* rows = getActiveControllers();
    for (int i = 0; i < rows->getCount(); i++) {
        auto* row = static_cast<KTQualifierEditorRowCtrl*>(rows->getObjectAtIndex(i));
        // The order is the one in which the layout receives a row's views. The two buttons have to
        // stay in front, because the tags below are set by position.
        KTView* views[] = {row->getAddButton(), row->getRemoveButton(), row->getLabelPopup(), row->getOperatorPopup(), row->getInputArea()};
        for (int k = 0; k < 5; k++) {
            KTView* view = views[k];
            if (!view)
                continue;
            // Keeps the view alive between leaving its old superview and joining the layout.
            KTRef<KTView> keep = KTRef<KTView>::retain(view);
            if (view->getSuperview())
                view->removeFromSuperview();
            // Only the add and remove buttons get the row's index as their tag. handleAction reads
            // it back, so tags left from an earlier layout would act on the wrong row.
            if (k < 2)
                static_cast<KTControl*>(view)->setTag(i);
            layout->addSubview(view);
        }
    }
    layout->performLayout();
    layoutFindButton();
    setNeedsDisplay();
    buildKeyboardNavigationChainForSubviews();
}

// Templates without a label are left out, so an index into this list need not be an index into the
// templates.
KTList* KTQualifierEditor::getAllLabels()
{
    KTList* labels = KTList::createWithObjects(nullptr);
    for (int i = 0; i < _templates->getCount(); i++)
        if (KTString* label = static_cast<KTQualifierEditorRowTemplate*>(_templates->getObjectAtIndex(i))->getLabel())
            labels->addObject(label);
    return labels;
}

void KTQualifierEditor::resetQualifierProxies()
{
    KTList* rows = getActiveControllers();
    for (int i = 0; i < rows->getCount(); i++)
        static_cast<KTQualifierEditorRowCtrl*>(rows->getObjectAtIndex(i))->resetQualifierProxy();
}

//==============================================================================
// The qualifier

void KTQualifierEditor::setObjectClassDescription(KTClassDescription* description) { KTAssign(_objectClassDescription, description); }

KTClassDescription* KTQualifierEditor::getObjectClassDescription() { return _objectClassDescription; }

void KTQualifierEditor::setAdditionalQualifier(KTQualifier* qualifier) { KTAssign(_additionalQualifier, qualifier); }

// Brings the preset up to date with the rows first, so the answer matches the screen. The
// additional qualifier is joined by And in front of the preset's own. If only one of them exists
// it is returned alone, and with neither the result is nil.
KTQualifier* KTQualifierEditor::getQualifier()
{
    KTQualifierEditorPreset* preset = getCurrentPreset();
    KTQualifier* q = nullptr;
    if (preset) {
        preset->adjustPresetFromInputController(this);
        q = preset->getQualifier();
    }
    if (!q)
        return _additionalQualifier;
    if (_additionalQualifier)
        return KTAndQualifier::createWithQualifierList(KTList::createWithObjects(_additionalQualifier, q, nullptr));
    return q;
}

void KTQualifierEditor::setResultOutput(KTView* view) { KTAssign(_resultOutput, view); }
KTView* KTQualifierEditor::getResultOutput() { return _resultOutput; }
void KTQualifierEditor::setPresetsPreferencesName(KTString* name) { KTAssign(_presetsPreferencesName, name); }

// Values other than presets, nil included, are ignored and leave the current preset as it is.
void KTQualifierEditor::setObjectValue(KTObject* value)
{
    if (auto* preset = KTCast<KTQualifierEditorPreset>(value))
        setCurrentPreset(preset);
}

KTObject* KTQualifierEditor::getObjectValue() { return _currentPreset; }

//==============================================================================
// Presets

KTQualifierEditorPreset* KTQualifierEditor::getCurrentPreset() { return _currentPreset; }

void KTQualifierEditor::_setCurrentPreset(KTQualifierEditorPreset* preset) { KTAssign(_currentPreset, preset); }

// Makes a copy of the preset current and shows it. Editing the copy leaves the stored preset
// untouched until one of the save actions replaces it. A value that cannot be copied raises an
// exception, with the old preset still in place.
void KTQualifierEditor::setCurrentPreset(KTQualifierEditorPreset* preset)
{
    auto* copy = KTCast<KTQualifierEditorPreset>(KTQualifierEditorPreset::createCopyOfObject(preset));
    if (!copy)
        KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"), "KTQualifierEditorPreset copy error");
    // The tabs need a group to show.
    if (copy->getProxyGroups()->getCount() == 0) {
        KTRef<KTGroupQualifier> group = KTRef<KTGroupQualifier>::adopt(KTNewObject<KTGroupQualifier>());
        copy->addProxyGroup(group.get());
    }
    // Has to come before adjustTabView, which reads the tabs and rows from _currentPreset.
    _setCurrentPreset(copy);
    adjustTabView();
    copy->adjustResultOutputFromPreset(this);
    if (_presetLabel)
        _presetLabel->setTitle(copy->getTitle() ? copy->getTitle() : KTSTR(""));
    // Runs the search last, when the rows and the result output already show the new preset.
    // Loading presets can therefore send the editor's action too, if the stored current preset has
    // autoSearch set.
    if (copy->getAutoSearch())
        find();
    setNeedsDisplay();
}

// Turns the active rows into a new preset with a single group. Without rows the group is empty,
// which still gives the editor one tab.
void KTQualifierEditor::generateCurrentPresetFromItem()
{
    KTRef<KTQualifierEditorPreset> preset = KTRef<KTQualifierEditorPreset>::adopt(KTNewObject<KTQualifierEditorPreset>());
    KTRef<KTGroupQualifier> group = KTRef<KTGroupQualifier>::adopt(KTNewObject<KTGroupQualifier>());
    KTList* rows = getActiveControllers();
    for (int i = 0; i < rows->getCount(); i++)
        if (KTHighLevelQualifier* proxy = static_cast<KTQualifierEditorRowCtrl*>(rows->getObjectAtIndex(i))->getQualifierProxy())
            group->getQualifiers()->addObject(proxy);
    preset->addProxyGroup(group.get());
    setCurrentPreset(preset.get());
}

// Stores the rows and the result output in the current preset and returns a copy of it, so what
// goes into the tree is a separate object from the one being edited. Nil without a current preset.
KTQualifierEditorPreset* KTQualifierEditor::storeRowsInCopyOfCurrentPreset()
{
    if (!_currentPreset)
        return nullptr;
    _currentPreset->adjustPresetFromInputController(this);
    _currentPreset->adjustPresetFromResultOutput(this);
    return KTCast<KTQualifierEditorPreset>(KTQualifierEditorPreset::createCopyOfObject(_currentPreset));
}

void KTQualifierEditor::presetSaveNew()
{
    KTQualifierEditorPreset* copy = storeRowsInCopyOfCurrentPreset();
    if (!copy)
        return;
    // The new identifier separates this entry from the preset it came from. The current preset, a
    // further copy, shares the identifier, and so a later presetSave finds the new entry.
    copy->setIdentifier(KTQualifierEditorPreset::createIdentifier());
    KTRef<KTQualifierEditorPreset> keep = KTRef<KTQualifierEditorPreset>::retain(copy);
    setCurrentPreset(copy);
    // The entry is added in memory only. The preferences are written when the preset list opened
    // below ends with OK, or at another call of savePresets.
    _presets->setObjectForKey(copy, localized("New Preset"));
    presetSelect();
}

// Searches the tree depth first for the target object itself, not an equal one. The owner and key
// are set only when the result is true.
bool KTQualifierEditor::findPreset(KTDictionary* dictionary, KTObject* target, KTDictionary** owner, KTString** key)
{
    KTList* keys = dictionary ? dictionary->getAllKeys() : nullptr;
    for (int i = 0; keys && i < keys->getCount(); i++) {
        KTObject* value = dictionary->getObjectForKey(keys->getObjectAtIndex(i));
        if (value == target) {
            *owner = dictionary;
            *key = KTCast<KTString>(keys->getObjectAtIndex(i));
            return true;
        }
        if (auto* folder = KTCast<KTDictionary>(value))
            if (findPreset(folder, target, owner, key))
                return true;
    }
    return false;
}

// Replaces the target, wherever it lies in the tree, by a copy of the current preset under the
// same key. A target no longer in the tree changes nothing.
void KTQualifierEditor::presetSaveAs(KTQualifierEditorPreset* target)
{
    if (!target)
        return;
    KTQualifierEditorPreset* copy = storeRowsInCopyOfCurrentPreset();
    KTDictionary* owner = nullptr;
    KTString* key = nullptr;
    if (copy && findPreset(_presets, target, &owner, &key)) {
        // The key came from the dictionary that is about to be changed, so it is held during the
        // call. The target may be released by the replacement and is not used after it.
        KTRef<KTString> keepKey = KTRef<KTString>::retain(key);
        owner->setObjectForKey(copy, key);
        savePresets();
        // savePresets only hands the archive to the preferences; this asks for it to be stored
        // right away.
        if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
            preferences->storeNow();
    }
    // The menu is built again because its entries may still refer to the preset that was just
    // replaced.
    adjustPresetButton();
}

// Finds the stored counterpart by identifier, because the current preset is a copy and never the
// object in the tree.
void KTQualifierEditor::presetSave()
{
    KTString* identifier = _currentPreset ? _currentPreset->getIdentifier() : nullptr;
    if (KTQualifierEditorPreset* stored = identifier ? getPresetForIdentifier(_presets, identifier) : nullptr)
        presetSaveAs(stored);
}

// Depth first, and the first match wins. Presets without an identifier are passed over, and a nil
// identifier finds nothing.
KTQualifierEditorPreset* KTQualifierEditor::getPresetForIdentifier(KTDictionary* dictionary, KTString* identifier)
{
    KTList* keys = dictionary ? dictionary->getAllKeys() : nullptr;
    for (int i = 0; keys && identifier && i < keys->getCount(); i++) {
        KTObject* value = dictionary->getObjectForKey(keys->getObjectAtIndex(i));
        if (auto* folder = KTCast<KTDictionary>(value)) {
            if (KTQualifierEditorPreset* found = getPresetForIdentifier(folder, identifier))
                return found;
        } else if (auto* preset = KTCast<KTQualifierEditorPreset>(value)) {
            if (preset->getIdentifier() && preset->getIdentifier()->isEqualTo(identifier))
                return preset;
        }
    }
    return nullptr;
}

void KTQualifierEditor::presetSelect()
{
    // The list retains its responder: it answers to the editor only while it runs.
    _presetListEditor->setResponder(this);
    _presetListEditor->setRootObject(_presets);
    _presetListEditor->setClassname(_objectClassDescription ? _objectClassDescription->getClassname() : nullptr);
    KTRootView* root = getRootView();
    // No second sheet is opened while the root view already runs one.
    if (root && !root->getSheetController())
        root->runSheetController(_presetListEditor);
}

void KTQualifierEditor::presetChange(KTQualifierEditorPreset* preset)
{
    if (preset)
        setCurrentPreset(preset);
}

void KTQualifierEditor::presetControllerPerformedOK()
{
    // The list editor holds the editor as its responder. Clearing that could drop the last
    // reference, so the editor holds itself until the end.
    KTRef<KTQualifierEditor> keep = KTRef<KTQualifierEditor>::retain(this);
    _presetListEditor->setResponder(nullptr);
    KTList* selected = _presetListEditor->getSelectedObjects();
    auto* preset = selected && selected->getCount() > 0 ? KTCast<KTQualifierEditorPreset>(selected->getObjectAtIndex(0)) : nullptr;
    // The first selected object counts, and only if it is a preset. With a folder or nothing
    // selected, neither the current preset nor the preferences change, but the menu is still
    // rebuilt.
    if (preset) {
        setCurrentPreset(preset);
        savePresets();
        if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
            preferences->storeNow();
    }
    adjustPresetButton();
}

// Builds the button's menu from the current tree and updates the label. It has to run after each
// change to _presets, as the menu does not follow the tree by itself.
void KTQualifierEditor::adjustPresetButton()
{
    if (_presetButton) {
        KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
        menu->addMenuItem(localized("Save New Preset"), KTSTR("presetSaveNew"), nullptr, this);
        menu->addMenuItem(localized("Open Preset List"), KTSTR("presetSelect"), nullptr, this);
        // Without stored presets there is nothing to overwrite or choose, so the menu ends after
        // its first two entries.
        if (_presets->getCount() > 0) {
            menu->addMenuItem(localized("Save"), KTSTR("presetSave"), nullptr, this);
            menu->addSeparatorItem();
            _presetListEditor->addObjectsToMenu(_presets, menu.get(), KTSTR("presetChange"), this);
        }
        _presetButton->setMenu(menu.get());
    }
    if (_presetLabel && _currentPreset)
        _presetLabel->setTitle(_currentPreset->getTitle() ? _currentPreset->getTitle() : KTSTR(""));
}

void KTQualifierEditor::setPresetButton(KTPullDownButton* button)
{
    KTAssign(_presetButton, button);
    // Loading first lets the new button list the stored presets at once. loadPresets may adjust
    // the button itself, so the call below matters most when nothing was loaded.
    if (!_presetsLoaded)
        loadPresets();
    adjustPresetButton();
}

void KTQualifierEditor::setPresetLabel(KTLabel* label)
{
    // The old label is emptied before it is let go, so it does not go on showing the title of a
    // preset.
    if (!label && _presetLabel)
        _presetLabel->setTitle(KTSTR(""));
    KTAssign(_presetLabel, label);
}

// The name "Orders" gives the key "KTQualifierEditor.Orders". Without a name the result is nil,
// and loading and saving then do nothing. Two editors with the same name share one record.
KTString* KTQualifierEditor::_getPresetsPreferencesName()
{
    return _presetsPreferencesName ? KTString::createWithFormat("KTQualifierEditor.%s", _presetsPreferencesName->getCString()) : nullptr;
}

// A preset read from outside: its groups are distinct and hold only the
// row qualifiers, never groups (a group inside itself would fold forever).
bool KTQualifierEditor::isWellFormedPreset(KTObject* value)
{
    auto* preset = KTCast<KTQualifierEditorPreset>(value);
    KTList* groups = preset ? preset->getProxyGroups() : nullptr;
    if (!groups || !KTDictionaryEditor::isPlainValue(preset->getOutputPreferences()))
        return false;
    for (int i = 0; i < groups->getCount(); i++) {
        auto* group = KTCast<KTGroupQualifier>(groups->getObjectAtIndex(i));
        // The index search finds the first occurrence. If one group stands at 0 and again at 2,
        // the search at i = 2 gives 0 and the preset is rejected.
        if (!group || groups->getIndexOfObjectIdenticalTo(group) != i)
            return false;
        KTList* qualifiers = group->getQualifiers();
        for (int k = 0; qualifiers && k < qualifiers->getCount(); k++) {
            KTObject* q = qualifiers->getObjectAtIndex(k);
            // A qualifier class newly used in rows has to be accepted here and listed in
            // getPresetArchiveClassnames, or presets that hold it will not load.
            if (!KTCast<KTValueQualifier>(q) && !KTCast<KTGlobalIDsQualifier>(q))
                return false;
        }
    }
    return true;
}

KTList* KTQualifierEditor::getPresetArchiveClassnames()
{
    // Built once and shared by all editors, so callers must not change the list.
    static KTList* names = [] {
        KTList* made = KTNewObject<KTList>();
        for (const char* name : {"KTDictionary", "KTList", "KTString", "KTNumber", "KTDate", "KTData", "KTQualifierEditorPreset",
                 "KTGroupQualifier", "KTStringValueQualifier", "KTNumberValueQualifier", "KTDateValueQualifier", "KTGlobalIDsQualifier",
                 "KTGlobalID"})
            made->addObject(KTString::createStaticWithConstCString(name));
        return made;
    }();
    return names;
}

KTDictionary* KTQualifierEditor::getRecordFromData(KTData* data)
{
    KTDictionary* record = _presetListEditor->getDictionaryFromArchiveData(data);
    auto* presets = record ? KTCast<KTDictionary>(record->getObjectForKey(KTSTR("presets"))) : nullptr;
    // One malformed entry in the tree discards the whole record. A record without "presets"
    // passes, and its other entries can still be used.
    if (presets && !isPresetTree(presets, 0))
        return nullptr;
    return record;
}

void KTQualifierEditor::loadPresets()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTString* key = _getPresetsPreferencesName();
    // Leaves _presetsLoaded false, so a later call tries again once a name has been set.
    if (!preferences || !key)
        return;
    KTDictionary* record = getRecordFromData(KTCast<KTData>(preferences->getObjectForKey(key)));
    if (record) {
        if (auto* presets = KTCast<KTDictionary>(record->getObjectForKey(KTSTR("presets")))) {
            KTAssign(_presets, presets);
        }
        // Presets are taken over before the current one is set, because setCurrentPreset may start
        // a search whose receiver then finds the tree already loaded.
        if (auto* current = KTCast<KTQualifierEditorPreset>(record->getObjectForKey(KTSTR("currentPreset"))))
            setCurrentPreset(current);
        if (auto* recent = KTCast<KTList>(record->getObjectForKey(KTSTR("recentFinds")))) {
            // The stored entries are copied into the editor's own list, which stays the same
            // object. The loaded list is held while that happens.
            KTRef<KTList> keep = KTRef<KTList>::retain(recent);
            _recentFinds->removeAllObjects();
            _recentFinds->addObjectsFromList(recent);
        }
        adjustPresetButton();
    }
    // Set even when nothing was stored: an empty record counts as loaded and is not read again by
    // the callers that test the flag.
    _presetsLoaded = true;
}

// Writes the tree, the current preset and the recent finds as one archive under the key that
// loadPresets reads. The rows are stored in the current preset first, so unsaved edits return with
// it the next time, while the tree keeps its own version.
void KTQualifierEditor::savePresets()
{
    if (_currentPreset) {
        _currentPreset->adjustPresetFromInputController(this);
        _currentPreset->adjustPresetFromResultOutput(this);
    }
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTString* key = _getPresetsPreferencesName();
    if (!preferences || !key)
        return;
    KTDictionary* record = KTDictionary::create();
    record->setObjectForKey(_presets, KTSTR("presets"));
    if (_currentPreset)
        record->setObjectForKey(_currentPreset, KTSTR("currentPreset"));
    record->setObjectForKey(_recentFinds, KTSTR("recentFinds"));
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    preferences->setObjectForKey(archiver->getDataForRootObject(record), key);
}

// Used as the moment to save: the state goes into the preferences, and the description returned is
// an empty dictionary.
KTObject* KTQualifierEditor::getGeometryDescription()
{
    savePresets();
    return KTDictionary::create();
}

// The description is ignored, as the state lies in the preferences. With a preset button the
// presets are read again even if they were loaded before, replacing the tree in memory.
void KTQualifierEditor::setGeometryWithDescription(KTObject*)
{
    KTApplication* application = KTApplication::getApplication();
    if (!application || !application->isUserInterfaceDesigner())
        _tabView->setDelegate(this);
    if (_presetButton)
        loadPresets();
    performLayout();
}

//==============================================================================
// Class-wide

KTFileType* KTQualifierEditor::getFileType()
{
    static KTFileType* type = [] {
        KTFileType* made = KTNewObject<KTFileType>();
        made->setTitle(localized("Qualifier Editor File Format"));
        made->setIdentifier(KTSTR("org.zephra.kt.qualifier-editor-preset"));
        made->addExtension(KTSTR("wqpreset"));
        return made;
    }();
    return type;
}

KTImage* KTQualifierEditor::getDefaultAddButtonImage()
{
    // A default image is drawn only if none was set. Setting nil through setDefaultAddButtonImage
    // brings the drawn one back at the next request, and the remove image works the same way.
    if (!gAddButtonImage)
        gAddButtonImage = makeButtonImage(KTColor::createWithRGBValues(0, 0.5f, 0), true);
    return gAddButtonImage;
}

KTImage* KTQualifierEditor::getDefaultRemoveButtonImage()
{
    if (!gRemoveButtonImage)
        gRemoveButtonImage = makeButtonImage(KTColor::createWithRGBValues(1, 0, 0), false);
    return gRemoveButtonImage;
}

// Applies to the whole process. Whether rows that already exist take the new image depends on when
// they ask for it.
void KTQualifierEditor::setDefaultAddButtonImage(KTImage* image) { KTAssign(gAddButtonImage, image); }
void KTQualifierEditor::setDefaultRemoveButtonImage(KTImage* image) { KTAssign(gRemoveButtonImage, image); }
