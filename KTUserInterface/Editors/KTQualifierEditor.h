// KTQualifierEditor: the find editor, a control with which the user composes
// a search over one class of model objects and hands the resulting qualifier
// to a display group. The search is a sentence of rows (label, operator,
// value) grouped into tabs; each tab edits one group qualifier whose join
// operators are chosen in the tab strip. The whole state is a preset; presets
// are kept in a named tree in the preferences, chosen from the preset button's
// menu, edited in a preset list and exchanged as ".wqpreset" files. A
// qualifier set from outside (the binding layer's qualifier association
// restricts the editor to the objects related to another group's selection)
// is always combined with the user's criteria.
//
//     editor->setObjectClassDescription(trackDescription);
//     editor->addTemplate(KTQualifierEditorRowTemplate::createWithKeyPath(KTSTR("name"), KTSTR("name"), nullptr, true));
//     editor->generateDefaultInputControllers();
//     editor->setAdditionalQualifier(onlyTheSelectedBanksTracks);
//     KTQualifier* q = editor->getQualifier();   // what "find" hands on
//
// Presets read from the preferences or from files are outside input: they are
// decoded with an allow-list, and a row whose key path has no template is
// dropped with a log line.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Views/KTTabView.h"

class KTButton;
class KTClassDescription;
class KTDictionary;
class KTDictionaryEditor;
class KTFileType;
class KTImage;
class KTLabel;
class KTPullDownButton;
class KTQualifier;
class KTQualifierEditorItem;
class KTQualifierEditorPreset;
class KTQualifierEditorRowCtrl;
class KTQualifierEditorRowTemplate;
class KTQualifierEditorTabsView;

class KTQualifierEditor : public KTControl, public KTTabViewDelegate {
    KT_DECLARE_CLASS(KTQualifierEditor)
public:
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    void awakeAfterUsingCoder(KTCoder* coder) override;
    void responderHierarchyWillBeReleased() override;
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    void subviewWillChangeFrameSize(KTView* view, _KTSize delta, KTView* originator) override;
    void drawRect(_KTRect rect) override;
    void willRemoveFromRootView() override;
    void wasAddedToRootView() override;
    bool becomeKeyboardNavigationTarget() override;
    void buildKeyboardNavigationChainForSubviews() override;
    KTObject* getGeometryDescription() override;
    void setGeometryWithDescription(KTObject* description) override;
    // A KTQualifierEditorPreset becomes current; anything else is ignored.
    void setObjectValue(KTObject* value) override;
    KTObject* getObjectValue() override;

    //==============================================================================
    // The view, the searched class and the tabs

    virtual void makeView();
    // The class of the objects searched; retained.
    virtual void setObjectClassDescription(KTClassDescription* description);
    virtual KTClassDescription* getObjectClassDescription();
    virtual KTQualifierEditorItem* getActiveItem();
    // The active tab's rows; a shared empty list without a tab.
    virtual KTList* getActiveControllers();
    virtual KTList* getItems();
    virtual void find();
    // A new tab that starts as a copy of the selected one.
    virtual void addItem();
    virtual void addInputControllerFromControllerAtIndex(int index);
    virtual void findReset() {}
    // Refused while the preset has a single group.
    virtual void removeItem();
    virtual void toggleControls();
    virtual void updateLogicalOperator(KTMenuItem* item);
    virtual void updateSubpresetOperator(KTMenuItem* item);

    //==============================================================================
    // Rows

    virtual void addInputControllerWithTemplate(KTQualifierEditorRowTemplate* rowTemplate);
    virtual void addInputControllerWithTemplate(KTQualifierEditorRowTemplate* rowTemplate, KTQualifier* qualifier);
    virtual void insertInputControllerWithTemplateAtIndex(KTQualifierEditorRowTemplate* rowTemplate, KTQualifier* qualifier, int index);
    virtual void insertInputControllerAtIndex(KTQualifierEditorRowCtrl* row, int index);
    virtual void addInputController(KTQualifierEditorRowCtrl* row);
    virtual void removeInputController(KTQualifierEditorRowCtrl* row);
    virtual int getIndexOfInputController(KTQualifierEditorRowCtrl* row);
    // Refused while the active tab has fewer than 2 rows.
    virtual void removeInputControllerAtIndex(int index);

    //==============================================================================
    // Templates

    virtual void setTemplates(KTList* templates);
    virtual KTList* getTemplates();
    virtual void addTemplate(KTQualifierEditorRowTemplate* rowTemplate);
    virtual void addTemplatesFromList(KTList* templates);
    virtual void removeTemplate(KTQualifierEditorRowTemplate* rowTemplate);
    virtual void removeTemplatesFromList(KTList* templates);
    virtual void _editTemplatesByAddingController(KTQualifierEditorRowTemplate* rowTemplate);
    virtual void _editTemplatesByRemovingController(KTQualifierEditorRowTemplate* rowTemplate);
    virtual KTQualifierEditorRowTemplate* getTemplateForKeyPath(KTString* keyPath);
    virtual KTQualifierEditorRowTemplate* getTemplateAtIndex(int index);
    virtual KTList* getDefaultTemplates();
    virtual void generateDefaultInputControllers();
    virtual void performLayout();
    virtual KTList* getAllLabels();

    //==============================================================================
    // The qualifier and the presets

    // The rows' qualifier ANDed with the additional one; either alone; nil for neither.
    virtual KTQualifier* getQualifier();
    virtual void adjustPresetButton();
    virtual void adjustTabView();
    virtual void loadPresets();
    virtual void savePresets();
    virtual KTString* _getPresetsPreferencesName();
    virtual void setResultOutput(KTView* view);
    virtual KTView* getResultOutput();
    virtual void setPresetButton(KTPullDownButton* button);
    virtual void setPresetLabel(KTLabel* label);
    virtual KTTabView* getTabView();
    virtual KTTabViewItem* getNewTabViewItem();
    virtual KTButton* getFindButton();
    virtual void layoutFindButton();
    void tabViewWillSelectItem(KTTabView* tabView, KTTabViewItem* item) override;
    void tabViewDidSelectItem(KTTabView* tabView, KTTabViewItem* item) override;
    void tabViewDidChangeNumberOfItems(KTTabView*) override {}
    virtual void updateTabViewItemNames();
    virtual KTQualifierEditorPreset* getCurrentPreset();
    // Copies the preset; raises "KTInternalInconsistencyException" ("KTQualifierEditorPreset
    // copy error") when it cannot, keeping the current one.
    virtual void setCurrentPreset(KTQualifierEditorPreset* preset);
    virtual void _setCurrentPreset(KTQualifierEditorPreset* preset);
    virtual void presetSaveNew();
    virtual void presetSelect();
    virtual void presetSaveAs(KTQualifierEditorPreset* target);
    virtual void presetChange(KTQualifierEditorPreset* preset);
    virtual void presetControllerPerformedOK();
    virtual void presetSave();
    virtual void resetQualifierProxies();
    virtual void generateCurrentPresetFromItem();
    virtual void generateInputControllersFromPreset();

    // The first stored preset with that identifier, searched depth-first.
    KTQualifierEditorPreset* getPresetForIdentifier(KTDictionary* dictionary, KTString* identifier);
    // ANDed with the editor's own qualifier; retained, nil removes it.
    void setAdditionalQualifier(KTQualifier* qualifier);
    KTQualifier* getAdditionalQualifier() const { return _additionalQualifier; }

    void setPresetsPreferencesName(KTString* name);
    KTString* getPresetsPreferencesName() const { return _presetsPreferencesName; }
    KTDictionary* getPresets() const { return _presets; }
    KTList* getRecentFinds() const { return _recentFinds; }
    KTQualifierEditorTabsView* getTabsView() const { return _tabsView; }
    KTPullDownButton* getPresetButton() const { return _presetButton; }
    KTLabel* getPresetLabel() const { return _presetLabel; }
    KTDictionaryEditor* getPresetListEditor() const { return _presetListEditor; }
    bool arePresetsLoaded() const { return _presetsLoaded; }

    //==============================================================================
    // Class-wide

    // "wqpreset", made once.
    static KTFileType* getFileType();
    // 13 x 13: a dark green disc with a plus, a red disc with a minus.
    static KTImage* getDefaultAddButtonImage();
    static KTImage* getDefaultRemoveButtonImage();
    static void setDefaultAddButtonImage(KTImage* image);
    static void setDefaultRemoveButtonImage(KTImage* image);
    // The classes a stored or exchanged preset tree may hold.
    static KTList* getPresetArchiveClassnames();
    // A preset from outside whose groups are distinct and hold row qualifiers only.
    static bool isWellFormedPreset(KTObject* value);

private:
    // A preset tree from outside, decoded with the allow-list; nil when it is none.
    KTDictionary* getRecordFromData(KTData* data);
    // Where target is stored in the tree: its dictionary and key.
    bool findPreset(KTDictionary* dictionary, KTObject* target, KTDictionary** owner, KTString** key);
    KTQualifierEditorPreset* storeRowsInCopyOfCurrentPreset();

    KTClassDescription* _objectClassDescription = nullptr;
    KTList* _templates = nullptr;
    KTTabView* _tabView = nullptr;
    KTQualifierEditorTabsView* _tabsView = nullptr;
    KTString* _presetsPreferencesName = nullptr;
    KTPullDownButton* _presetButton = nullptr;
    KTLabel* _presetLabel = nullptr;
    KTButton* _findButton = nullptr;
    KTList* _recentFinds = nullptr;
    KTView* _resultOutput = nullptr;
    KTDictionary* _presets = nullptr;
    KTQualifierEditorPreset* _currentPreset = nullptr;
    KTDictionaryEditor* _presetListEditor = nullptr;
    bool _presetsLoaded = false;
    KTQualifier* _additionalQualifier = nullptr;
};

KTObject* _KTNew_KTQualifierEditor();
