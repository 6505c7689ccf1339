// The rows of the find editor. A row template (from an interface definition)
// names a key path, its label and optionally the value input's class; a row
// controller made from it shows add and remove buttons, a label pop-up, an
// operator pop-up and the value input, and keeps its state in a qualifier
// proxy held by its own display group. A KTQualifierEditorItem is one tab's
// list of rows.
//
//     KTQualifierEditorRowCtrl* row = KTQualifierEditorRowCtrl::createWithTemplate(nameTemplate, editor);
//     row->makeView();
//     row->adjustContent();                        // value input and proxy
//     KTQualifier* q = row->getQualifier();        // nil until a value is given
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controllers/KTViewController.h"

class KTButton;
class KTGroupQualifier;
class KTHighLevelQualifier;
class KTPopUpButton;
class KTQualifier;
class KTQualifierEditor;
class KTQualifierEditorRowCtrlAssoc;
class KTQualifierValueCtrl;

class KTQualifierEditorRowTemplate : public KTObject {
    KT_DECLARE_CLASS(KTQualifierEditorRowTemplate)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    void setKeyPath(KTString* keyPath) { KTAssign(_keyPath, keyPath); }
    KTString* getKeyPath() const { return _keyPath; }
    void setLabel(KTString* label) { KTAssign(_label, label); }
    KTString* getLabel() const { return _label; }
    void setInputFieldCtrlClassname(KTString* name) { KTAssign(_inputFieldCtrlClassname, name); }
    KTString* getInputFieldCtrlClassname() const { return _inputFieldCtrlClassname; }
    void setIsDefault(bool flag) { _isDefault = flag; }
    bool isDefault() const { return _isDefault; }
    // Not retained: the association records itself while it is established.
    void setObjectsAssociation(KTQualifierEditorRowCtrlAssoc* association) { _objectsAssociation = association; }
    KTQualifierEditorRowCtrlAssoc* getObjectsAssociation() const { return _objectsAssociation; }

    // An autoreleased template.
    static KTQualifierEditorRowTemplate* createWithKeyPath(KTString* keyPath, KTString* label, KTString* classname, bool isDefault);

private:
    KTString* _keyPath = nullptr;
    KTString* _label = nullptr;
    KTString* _inputFieldCtrlClassname = nullptr;
    bool _isDefault = false;
    KTQualifierEditorRowCtrlAssoc* _objectsAssociation = nullptr;
};

class KTQualifierEditorRowCtrl : public KTViewController, public KTDisplayGroupDelegate {
    KT_DECLARE_CLASS(KTQualifierEditorRowCtrl)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void initObject() override;
    void releaseObjects() override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;
    KTList* getSubresponders() override;
    void responderHierarchyWillBeReleased() override;
    void handleAction(KTAction* action) override;
    // Asserts an editor.
    void makeView() override;

    // Asserts key path and label; autoreleased.
    static KTQualifierEditorRowCtrl* createWithKeyPath(KTString* keyPath, KTString* label, KTString* classname, bool isDefault);
    // Asserts the template; autoreleased, told the editor.
    static KTQualifierEditorRowCtrl* createWithTemplate(KTQualifierEditorRowTemplate* rowTemplate, KTQualifierEditor* editor);

    virtual void initFromTemplate(KTQualifierEditorRowTemplate* rowTemplate);
    virtual void setKeyPath(KTString* keyPath);
    virtual KTString* getKeyPath() { return _keyPath; }
    virtual void _editKeyPath(KTString* keyPath);
    virtual void setLabel(KTString* label);
    virtual KTString* getLabel() { return _label; }
    virtual KTString* getTitle();
    virtual void _editLabel(KTString* label);
    virtual void setInputFieldCtrlClassname(KTString* name);
    virtual KTString* getInputFieldCtrlClassname() { return _inputFieldCtrlClassname; }
    virtual void _editInputFieldCtrlClassname(KTString* name);
    // By the type of the attribute at the key path; nil when none fits.
    virtual KTString* getDefaultInputFieldCtrlClassname();
    virtual void setLabelPopup(KTPopUpButton* popup);
    virtual KTPopUpButton* getLabelPopup() { return _labelPopup; }
    virtual void setOperatorPopup(KTPopUpButton* popup);
    virtual KTPopUpButton* getOperatorPopup() { return _operatorPopup; }
    virtual void setInputArea(KTView* view);
    virtual KTView* getInputArea() { return _inputArea; }
    virtual void setRemoveButton(KTButton* button);
    virtual KTButton* getRemoveButton() { return _removeButton; }
    virtual void setAddButton(KTButton* button);
    virtual KTButton* getAddButton() { return _addButton; }
    virtual void setInputFieldController(KTQualifierValueCtrl* controller);
    virtual KTQualifierValueCtrl* getInputFieldController() { return _inputFieldController; }
    // Shared with the template it came from; not retained.
    virtual void setObjectsAssociation(KTQualifierEditorRowCtrlAssoc* association) { _objectsAssociation = association; }
    virtual KTQualifierEditorRowCtrlAssoc* getObjectsAssociation() { return _objectsAssociation; }
    // Not retained: the editor owns its rows.
    virtual void setQualifierEditor(KTQualifierEditor* editor) { _qualifierEditor = editor; }
    virtual KTQualifierEditor* getQualifierEditor() { return _qualifierEditor; }
    virtual void setIsDefault(bool flag) { _isDefault = flag; }
    virtual void _editIsDefault(bool flag);
    virtual bool isDefault() { return _isDefault; }
    virtual void adjustLabelPopup();
    virtual void adjustInputFieldController();
    virtual void adjustContent();
    // The proxy's primitive qualifier, nil without proxy.
    virtual KTQualifier* getQualifier();
    virtual void labelChanged();
    virtual void operatorChanged();
    virtual void removeController();
    // The attribute's class name for an attribute key path of object type.
    virtual KTString* getContentClassname();
    virtual void addKeyboardNavigationViewsToList(KTList* list);
    virtual KTDisplayGroup* getDisplayGroup() { return _displayGroup; }
    virtual KTHighLevelQualifier* getQualifierProxy();
    virtual void resetQualifierProxy();
    void displayGroupDidUpdateAssociationsForKey(KTDisplayGroup* group, KTString* key) override;
    virtual void removeAssociations();
    virtual void createAssociations();

private:
    void announceEdit(KTObject* value, const char* key);
    void makeProxy();

    KTString* _keyPath = nullptr;
    KTString* _label = nullptr;
    KTString* _inputFieldCtrlClassname = nullptr;
    KTPopUpButton* _labelPopup = nullptr;
    KTPopUpButton* _operatorPopup = nullptr;
    KTView* _inputArea = nullptr;
    KTButton* _removeButton = nullptr;
    KTButton* _addButton = nullptr;
    KTQualifierValueCtrl* _inputFieldController = nullptr;
    KTQualifierEditor* _qualifierEditor = nullptr;
    bool _isDefault = false;
    KTQualifierEditorRowCtrlAssoc* _objectsAssociation = nullptr;
    KTDisplayGroup* _displayGroup = nullptr;
};

// The identifier of one tab of the editor: its group and its rows.
class KTQualifierEditorItem : public KTObject {
    KT_DECLARE_CLASS(KTQualifierEditorItem)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void initObject() override;
    void releaseObjects() override;

    virtual void setProxyGroup(KTGroupQualifier* group);
    virtual KTGroupQualifier* getProxyGroup() { return _proxyGroup; }
    virtual void setInputControllers(KTList* rows);
    virtual KTList* getInputControllers() { return _inputControllers; }
    // Nil and present rows are ignored.
    virtual void addInputController(KTQualifierEditorRowCtrl* row);
    virtual void insertInputControllerAtIndex(KTQualifierEditorRowCtrl* row, int index);
    virtual void addInputControllersFromList(KTList* rows);
    // A present row lets go of its responder hierarchy first.
    virtual void removeInputController(KTQualifierEditorRowCtrl* row);
    virtual void removeInputControllersFromList(KTList* rows);
    virtual void removeAllInputController();

private:
    KTGroupQualifier* _proxyGroup = nullptr;
    KTList* _inputControllers = nullptr;
};

KTObject* _KTNew_KTQualifierEditorRowTemplate();
KTObject* _KTNew_KTQualifierEditorRowCtrl();
KTObject* _KTNew_KTFindInputController();
KTObject* _KTNew_KTQualifierEditorItem();
