// The find editor's rows, their templates and the per-tab row lists.
#include "KTUserInterface/Editors/KTQualifierEditorRowCtrl.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTAttributeType.h"
#include "KTFoundation/Model/KTHighLevelQualifier.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTProperty.h"
#include "KTFoundation/Model/KTQualifier.h"
#include "KTFoundation/Model/KTQualifierOperator.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTPopUpButtonAssoc.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Editors/KTQualifierEditor.h"
#include "KTUserInterface/Editors/KTQualifierValueCtrl.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <cstring>

// Turns templates into the rows of a find editor and each row into a qualifier. A row takes key
// path, label and field class name from a template; adjustContent then fills the label popup,
// creates a value controller by class name and puts a fresh proxy qualifier into the row's display
// group. The operator popup is bound to that proxy, and getQualifier reads the proxy back as a
// primitive qualifier. Changes to the proxy come back through the display group's delegate call,
// which refreshes the field and the editor's layout. A tab item keeps the rows of one tab beside
// its group qualifier, and takes a row out through responderHierarchyWillBeReleased, which must
// run before the row is dropped.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTQualifierEditorRowTemplate, KTObject, KTQualifierEditorRowTemplate::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTQualifierEditorRowCtrl, KTViewController, KTQualifierEditorRowCtrl::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTQualifierEditorItem, KTObject, KTQualifierEditorItem::setUpClassDescription)

KTObject* _KTNew_KTFindInputController() { return _KTNew_KTQualifierEditorRowCtrl(); }

namespace {
// "name" shows as "Name".
KTString* capitalised(KTString* text)
{
    // A null text gives an empty string, so callers can compare and display the result without a
    // check.
    if (!text || text->getLength() == 0)
        return text ? text : KTSTR("");
    std::string s = text->getCString();
    // Only a first byte from a to z changes. "zip code" gives "Zip code", while a digit, a capital
    // or a multibyte character stays as it is.
    if (s[0] >= 'a' && s[0] <= 'z')
        s[0] = char(s[0] - 'a' + 'A');
    return KTString::createWithCString(s.c_str());
}

// Null, "" and "   " are blank; a tab or any other character is not. adjustInputFieldController
// uses this to choose between the row's own field class name and the default.
bool isBlank(KTString* text)
{
    if (!text)
        return true;
    for (const char* c = text->getCString(); *c; c++)
        if (*c != ' ')
            return false;
    return true;
}
} // namespace

//==============================================================================
// Templates

void KTQualifierEditorRowTemplate::setUpClassDescription(KTClassDescription* d)
{
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTQualifierEditorRowTemplate, _keyPath), "_keyPath");
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTQualifierEditorRowTemplate, _label), "_label");
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTQualifierEditorRowTemplate, _inputFieldCtrlClassname), "_inputFieldCtrlClassname");
    KT_ATTRIBUTE_MEMBER(d, KTQualifierEditorRowTemplate, _isDefault);
}

void KTQualifierEditorRowTemplate::releaseObjects()
{
    KTReleaseAndClear(_keyPath);
    KTReleaseAndClear(_label);
    KTReleaseAndClear(_inputFieldCtrlClassname);
    // The pointer is only cleared, not released like the three strings above.
    _objectsAssociation = nullptr;
    KTObject::releaseObjects();
}

KTQualifierEditorRowTemplate* KTQualifierEditorRowTemplate::createWithKeyPath(KTString* keyPath, KTString* label, KTString* classname,
    bool isDefault)
{
    // The new object's reference is handed to the autorelease pool at the end, so a caller that
    // wants to keep the template must retain it.
    auto* made = KTNewObject<KTQualifierEditorRowTemplate>();
    made->setKeyPath(keyPath);
    made->setLabel(label);
    made->setInputFieldCtrlClassname(classname);
    made->setIsDefault(isDefault);
    made->autorelease();
    return made;
}

//==============================================================================
// Rows

void KTQualifierEditorRowCtrl::setUpClassDescription(KTClassDescription* d)
{
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTQualifierEditorRowCtrl, _keyPath), "_keyPath");
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTQualifierEditorRowCtrl, _label), "_label");
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTQualifierEditorRowCtrl, _inputFieldCtrlClassname), "_inputFieldCtrlClassname");
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditorRowCtrl, _labelPopup, "KTPopUpButton", false);
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditorRowCtrl, _operatorPopup, "KTPopUpButton", false);
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditorRowCtrl, _inputArea, "KTView", false);
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditorRowCtrl, _removeButton, "KTButton", false);
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditorRowCtrl, _addButton, "KTButton", false);
    // The editor owns its rows; a row only points back at it.
    KTRelationship* editor = KT_RELATIONSHIP_MEMBER(d, KTQualifierEditorRowCtrl, _qualifierEditor, "KTQualifierEditor", false);
    editor->setSourceOwnsDestination(false);
    editor->setSourceRetainsDestination(false);
    KT_ATTRIBUTE_MEMBER(d, KTQualifierEditorRowCtrl, _isDefault);
}

void KTQualifierEditorRowCtrl::initObject()
{
    // The display group exists from here until releaseObjects. adjustContent and makeProxy use it
    // without a null check, so a row must be initialised before either is called.
    KTViewController::initObject();
    _displayGroup = KTNewObject<KTDisplayGroup>();
}

void KTQualifierEditorRowCtrl::releaseObjects()
{
    // Only a link to this row is cut; a different delegate is left in place.
    if (_displayGroup && _displayGroup->getDelegate() == this)
        _displayGroup->setDelegate(nullptr);
    KTReleaseAndClear(_keyPath);
    KTReleaseAndClear(_label);
    KTReleaseAndClear(_inputFieldCtrlClassname);
    KTReleaseAndClear(_labelPopup);
    KTReleaseAndClear(_operatorPopup);
    KTReleaseAndClear(_inputArea);
    KTReleaseAndClear(_removeButton);
    KTReleaseAndClear(_addButton);
    KTReleaseAndClear(_inputFieldController);
    KTReleaseAndClear(_displayGroup);
    _qualifierEditor = nullptr;
    _objectsAssociation = nullptr;
    KTViewController::releaseObjects();
}

// Makes an autoreleased row without an editor. Key path and label are required, but the class name
// may be null, in which case the field class is derived from the property's type. That derivation
// and the label popup's items both need the editor, so set it before calling adjustContent.
KTQualifierEditorRowCtrl* KTQualifierEditorRowCtrl::createWithKeyPath(KTString* keyPath, KTString* label, KTString* classname, bool isDefault)
{
    KTAssert(keyPath);
    KTAssert(label);
    auto* row = KTNewObject<KTQualifierEditorRowCtrl>();
    row->setKeyPath(keyPath);
    row->setLabel(label);
    row->setInputFieldCtrlClassname(classname);
    row->setIsDefault(isDefault);
    row->autorelease();
    return row;
}

KTQualifierEditorRowCtrl* KTQualifierEditorRowCtrl::createWithTemplate(KTQualifierEditorRowTemplate* rowTemplate, KTQualifierEditor* editor)
{
    KTAssert(rowTemplate);
    auto* row = KTNewObject<KTQualifierEditorRowCtrl>();
    row->initFromTemplate(rowTemplate);
    row->setQualifierEditor(editor);
    row->autorelease();
    return row;
}

// Takes over the template's settings but builds nothing: adjustContent has to follow before popup,
// field and proxy match the new key path. The row's own default flag is left alone.
void KTQualifierEditorRowCtrl::initFromTemplate(KTQualifierEditorRowTemplate* rowTemplate)
{
    // Comes first so that the old operator popup and field bindings are gone before the key path
    // changes under them.
    removeAssociations();
    setKeyPath(rowTemplate->getKeyPath());
    setLabel(rowTemplate->getLabel());
    setInputFieldCtrlClassname(rowTemplate->getInputFieldCtrlClassname());
    setObjectsAssociation(rowTemplate->getObjectsAssociation());
}

void KTQualifierEditorRowCtrl::setKeyPath(KTString* keyPath) { KTAssign(_keyPath, keyPath); }
void KTQualifierEditorRowCtrl::setLabel(KTString* label) { KTAssign(_label, label); }
void KTQualifierEditorRowCtrl::setInputFieldCtrlClassname(KTString* name) { KTAssign(_inputFieldCtrlClassname, name); }
void KTQualifierEditorRowCtrl::setLabelPopup(KTPopUpButton* popup) { KTAssign(_labelPopup, popup); }
void KTQualifierEditorRowCtrl::setOperatorPopup(KTPopUpButton* popup) { KTAssign(_operatorPopup, popup); }
void KTQualifierEditorRowCtrl::setInputArea(KTView* view) { KTAssign(_inputArea, view); }
void KTQualifierEditorRowCtrl::setRemoveButton(KTButton* button) { KTAssign(_removeButton, button); }
void KTQualifierEditorRowCtrl::setAddButton(KTButton* button) { KTAssign(_addButton, button); }
void KTQualifierEditorRowCtrl::setInputFieldController(KTQualifierValueCtrl* controller) { KTAssign(_inputFieldController, controller); }
KTString* KTQualifierEditorRowCtrl::getTitle() { return _label ? _label : KTSTR(""); }

// The edit methods call this before their setter, so the change is announced while the old value
// is still in place.
void KTQualifierEditorRowCtrl::announceEdit(KTObject* value, const char* key)
{
    willSetValueForKey(value, KTString::createStaticWithConstCString(key));
}

// Unlike the plain setter, the edit variant announces the change and has the editor lay itself out
// again. A row without an editor just stores the value.
void KTQualifierEditorRowCtrl::_editKeyPath(KTString* keyPath)
{
    announceEdit(keyPath, "keyPath");
    setKeyPath(keyPath);
    if (_qualifierEditor)
        _qualifierEditor->performLayout();
}

void KTQualifierEditorRowCtrl::_editLabel(KTString* label)
{
    announceEdit(label, "label");
    setLabel(label);
    if (_qualifierEditor)
        _qualifierEditor->performLayout();
}

void KTQualifierEditorRowCtrl::_editInputFieldCtrlClassname(KTString* name)
{
    announceEdit(name, "inputFieldCtrlClassname");
    setInputFieldCtrlClassname(name);
    if (_qualifierEditor)
        _qualifierEditor->performLayout();
}

void KTQualifierEditorRowCtrl::_editIsDefault(bool flag)
{
    announceEdit(KTNumber::createWithBoolValue(flag), "isDefault");
    setIsDefault(flag);
    if (_qualifierEditor) {
        // The flag is already stored at this point, so the editor generates its default rows from
        // the new value, and the layout then works on the resulting rows.
        _qualifierEditor->generateDefaultInputControllers();
        _qualifierEditor->performLayout();
    }
}

// Maps selector names to the edit methods. Those return 0, getTitle returns its string pointer as
// an integer, and an unknown selector goes to the base class.
intptr_t KTQualifierEditorRowCtrl::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    if (!std::strcmp(selector, "_editKeyPath")) {
        _editKeyPath(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
        return 0;
    }
    if (!std::strcmp(selector, "_editLabel")) {
        _editLabel(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
        return 0;
    }
    if (!std::strcmp(selector, "_editInputFieldCtrlClassname")) {
        _editInputFieldCtrlClassname(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
        return 0;
    }
    if (!std::strcmp(selector, "_editIsDefault")) {
        _editIsDefault(KTGetTypedArgument<bool>("bool", 1, arguments));
        return 0;
    }
    if (!std::strcmp(selector, "getTitle"))
        return reinterpret_cast<intptr_t>(getTitle());
    return KTViewController::invokeMethodWithArguments(selector, arguments);
}

KTList* KTQualifierEditorRowCtrl::getSubresponders()
{
    // Works on a copy, so the additions do not change the list the base class returned. The
    // identity checks keep a responder from being listed twice.
    KTList* responders = KTList::createWithList(KTViewController::getSubresponders());
    if (_displayGroup && !responders->containsObjectIdenticalTo(_displayGroup))
        responders->addObject(_displayGroup);
    if (_inputFieldController && !responders->containsObjectIdenticalTo(_inputFieldController))
        responders->addObject(_inputFieldController);
    return responders;
}

// Undoes the links that would keep a discarded row alive or reachable: the label popup's
// responder, the keyboard ring, the display group's delegate and the bindings. The row owns its
// display group and the group retains the row as delegate, so without the delegate step the two
// would hold each other and releaseObjects would never run.
void KTQualifierEditorRowCtrl::responderHierarchyWillBeReleased()
{
    KTViewController::responderHierarchyWillBeReleased();
    if (_labelPopup)
        _labelPopup->setResponder(nullptr);
    // The editor links the rows' views into one retaining ring for the
    // keyboard; a row that goes takes its views out of it.
    KTList* views = KTList::createWithObjects(nullptr);
    // Uses the same list that builds the ring, and does so while the field controller is still
    // there to add its own views.
    addKeyboardNavigationViewsToList(views);
    for (int i = 0; i < views->getCount(); i++) {
        auto* view = static_cast<KTView*>(views->getObjectAtIndex(i));
        view->setNextKeyboardNavigationTarget(nullptr);
        view->setPreviousKeyboardNavigationTarget(nullptr);
    }
    // The display group retains its delegate, this row.
    if (_displayGroup)
        _displayGroup->setDelegate(nullptr);
    removeAssociations();
}

void KTQualifierEditorRowCtrl::awakeAfterUsingCoder(KTCoder* coder)
{
    KTViewController::awakeAfterUsingCoder(coder);
    // The images of decoded buttons are replaced with the editor's defaults. Either button may be
    // absent.
    if (_addButton)
        _addButton->setImage(KTQualifierEditor::getDefaultAddButtonImage());
    if (_removeButton)
        _removeButton->setImage(KTQualifierEditor::getDefaultRemoveButtonImage());
}

void KTQualifierEditorRowCtrl::handleAction(KTAction* action)
{
    // An action that is null or has no name falls through to the base class.
    KTString* name = action ? action->getName() : nullptr;
    if (name && name->isEqualToCString("labelChanged"))
        labelChanged();
    else if (name && name->isEqualToCString("removeController"))
        removeController();
    else
        KTViewController::handleAction(action);
}

// Builds the row's view in code. From left to right: add button 0 to 15, remove button 17 to 32,
// label popup 38 to 118, operator popup 124 to 204. Of the 365 units of width, 161 remain to the
// right. The value field is not added here; adjustInputFieldController makes it later.
void KTQualifierEditorRowCtrl::makeView()
{
    // The buttons' tag is the row's index in the editor, so the editor must be set before the view
    // is made.
    KTAssert(_qualifierEditor);
    // The adopting reference takes over the one from KTNewObject and gives it up at the end of the
    // method; the setters further down keep the controls alive for the row.
    KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
    view->setFrame(KTMakeRect(0, 0, 365, 20));
    view->setAutoresizingMask(2);
    view->setAutoresizesSubviews(true);
    const int tag = _qualifierEditor->getIndexOfInputController(this);

    KTRef<KTButton> add = KTRef<KTButton>::adopt(KTNewObject<KTButton>());
    add->setFrame(KTMakeRect(0, 0, 15, 15));
    add->setImage(KTQualifierEditor::getDefaultAddButtonImage());
    // The two buttons get no responder here, and handleAction does not treat their action names
    // itself. The tag tells which row was meant, as counted when the view was built.
    add->setActionName(KTSTR("addInputController"));
    add->setTag(tag);
    add->setAutoresizingMask(4);
    add->setBordered(false);
    KTRef<KTButton> remove = KTRef<KTButton>::adopt(KTNewObject<KTButton>());
    remove->setFrame(KTMakeRect(17, 0, 15, 15));
    remove->setImage(KTQualifierEditor::getDefaultRemoveButtonImage());
    remove->setActionName(KTSTR("removeFindField"));
    remove->setTag(tag);
    remove->setAutoresizingMask(4);
    remove->setBordered(false);
    KTRef<KTPopUpButton> label = KTRef<KTPopUpButton>::adopt(KTNewObject<KTPopUpButton>());
    label->setBordered(false);
    label->setFrame(KTMakeRect(38, 0, 80, 18));
    // Brings labelChanged to this row's handleAction. The pointer is taken back in
    // responderHierarchyWillBeReleased.
    label->setResponder(this);
    label->setActionName(KTSTR("labelChanged"));
    KTRef<KTPopUpButton> op = KTRef<KTPopUpButton>::adopt(KTNewObject<KTPopUpButton>());
    op->setBordered(false);
    op->setFrame(KTMakeRect(124, 0, 80, 18));
    for (KTView* subview : {static_cast<KTView*>(add.get()), static_cast<KTView*>(remove.get()), static_cast<KTView*>(label.get()),
             static_cast<KTView*>(op.get())})
        view->addSubview(subview);
    setAddButton(add.get());
    setRemoveButton(remove.get());
    setLabelPopup(label.get());
    setOperatorPopup(op.get());
    _setView(view.get());
    // Must come after setOperatorPopup, because createAssociations returns at once without a
    // popup.
    createAssociations();
}

// Binds the operator popup to the proxy in the display group: its selection to findOperator, its
// items to the titles of supportedOperators. Each call makes a new association, so call
// removeAssociations first when the popup may already be bound.
void KTQualifierEditorRowCtrl::createAssociations()
{
    if (!_operatorPopup || !_displayGroup)
        return;
    KTRef<KTPopUpButtonSelectionAssoc> association =
        KTRef<KTPopUpButtonSelectionAssoc>::adopt(KTNewObject<KTPopUpButtonSelectionAssoc>());
    association->setObject(_operatorPopup);
    // makeProxy can put in a proxy of another class with other operators, so the items have to be
    // loaded again when the subject changes.
    association->setShouldLoadItemsOnSubjectChanged(true);
    association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("findOperator"), _displayGroup);
    association->bindAspectToKeyOfDisplayGroup(KTSTR("objects"), KTSTR("supportedOperators.title"), _displayGroup);
    // The object and both aspects have to be set before the connection is established.
    association->establishConnection();
    _operatorPopup->setBordered(false);
}

// Cuts the operator popup's bindings, then lets the field controller remove its own. It can be
// called on a row that has no popup or field yet, and more than once.
void KTQualifierEditorRowCtrl::removeAssociations()
{
    if (_displayGroup && _operatorPopup) {
        _displayGroup->breakAssociationConnectionsForObject(_operatorPopup);
        _displayGroup->removeAssociationsForObject(_operatorPopup);
    }
    if (_inputFieldController)
        _inputFieldController->removeAssociations();
}

// Brings the whole row in line with its key path, label and class name. The field controller may
// be replaced on the way, so its own adjustContent comes last and reaches the new one.
void KTQualifierEditorRowCtrl::adjustContent()
{
    // From here on changes to the proxy reach displayGroupDidUpdateAssociationsForKey. It also
    // makes the group retain this row until responderHierarchyWillBeReleased clears the delegate.
    _displayGroup->setDelegate(this);
    adjustLabelPopup();
    adjustInputFieldController();
    if (_inputFieldController)
        _inputFieldController->adjustContent();
}

// Refills the popup with one item per template, in template order. labelChanged uses the popup's
// index as the template's index, so the order must not differ.
void KTQualifierEditorRowCtrl::adjustLabelPopup()
{
    if (!_labelPopup)
        return;
    _labelPopup->setBordered(false);
    _labelPopup->removeAllItems();
    KTList* templates = _qualifierEditor ? _qualifierEditor->getTemplates() : nullptr;
    // Both sides are capitalised before comparing, so a row labelled "name" finds a template
    // labelled "Name". With templates "title" and "name" the selected index becomes 1.
    KTString* own = capitalised(_label);
    int selected = -1;
    for (int i = 0; templates && i < templates->getCount(); i++) {
        auto* rowTemplate = static_cast<KTQualifierEditorRowTemplate*>(templates->getObjectAtIndex(i));
        KTString* title = capitalised(rowTemplate->getLabel());
        _labelPopup->addItemWithTitle(title);
        // The first match wins when templates share a label. A row without a label matches
        // nothing, not even a template with an empty one, and the index stays -1.
        if (selected < 0 && _label && title->isEqualTo(own))
            selected = i;
    }
    _labelPopup->setSelectedIndex(selected);
}

// Chooses the field class from the property at the end of the key path. A path that is not an
// attribute path, such as one ending in a relationship, gets the combo box; string, date and
// number attributes get their own classes. Null means there is no default, for instance without an
// editor, for a scalar or for another object class.
KTString* KTQualifierEditorRowCtrl::getDefaultInputFieldCtrlClassname()
{
    KTClassDescription* description = _qualifierEditor ? _qualifierEditor->getObjectClassDescription() : nullptr;
    if (!description || !_keyPath)
        return nullptr;
    if (!description->isAttributePath(_keyPath))
        return KTSTR("KTQualifierComboBoxValueCtrl");
    auto* attribute = KTCast<KTAttribute>(description->getLastProperty(_keyPath));
    KTAttributeType* type = attribute ? attribute->getType() : nullptr;
    KTString* cType = type ? type->getCType() : nullptr;
    // A missing C type or "@" stands for an object. Any other C type, for example "i", is a scalar
    // and has no default field.
    if (!type || (cType && !cType->isEqualToCString("@")))
        return nullptr;
    KTString* classname = type->getClassname();
    if (!classname)
        return nullptr;
    if (classname->isEqualToCString("KTString"))
        return KTSTR("KTQualifierCaseSensitiveStringValueCtrl");
    if (classname->isEqualToCString("KTDate"))
        return KTSTR("KTQualifierDateValueCtrl");
    if (classname->isEqualToCString("KTNumber"))
        return KTSTR("KTQualifierNumberValueCtrl");
    return nullptr;
}

// The class name of the attribute's values, by the same object test as the default field choice.
// Null for relationships and scalars, and when the editor or the key path is missing.
KTString* KTQualifierEditorRowCtrl::getContentClassname()
{
    KTClassDescription* description = _qualifierEditor ? _qualifierEditor->getObjectClassDescription() : nullptr;
    if (!description || !_keyPath || !description->isAttributePath(_keyPath))
        return nullptr;
    auto* attribute = KTCast<KTAttribute>(description->getLastProperty(_keyPath));
    KTAttributeType* type = attribute ? attribute->getType() : nullptr;
    KTString* cType = type ? type->getCType() : nullptr;
    return type && (!cType || cType->isEqualToCString("@")) ? type->getClassname() : nullptr;
}

// Creates the value controller that fits the row and then a proxy for it. A class name given by
// the template wins over the derived one unless it is blank. With neither, the method stops before
// it changes anything.
void KTQualifierEditorRowCtrl::adjustInputFieldController()
{
    KTString* classname = isBlank(_inputFieldCtrlClassname) ? getDefaultInputFieldCtrlClassname() : _inputFieldCtrlClassname;
    if (!classname)
        return;
    if (_inputFieldController)
        _inputFieldController->removeAssociations();
    // Unbinding before binding keeps the operator popup from ending up with two associations when
    // the content is adjusted again.
    removeAssociations();
    createAssociations();
    // The class is found by name at run time, so a field class named in a template must be
    // registered and able to create objects; otherwise no new controller is made.
    KTClassDescription* description = KTClassDescription::getRegisteredClassDescriptionWithName(classname);
    if (!description || !description->canCreateNewObjects())
        return;
    KTObject* made = description->newObject();
    made->_initNewObject();
    // Autoreleased before the type check, so an object of the wrong class is let go as well when
    // the method returns early.
    made->autorelease();
    auto* controller = KTCast<KTQualifierValueCtrl>(made);
    if (!controller)
        return;
    // The controller knows its row before it is asked for its view.
    controller->setRowController(this);
    setInputFieldController(controller);
    controller->makeView();
    setInputArea(controller->getView());
    // Has to follow setInputFieldController, since the proxy's class comes from the row's current
    // controller.
    makeProxy();
}

// Puts a fresh proxy into the display group in place of the old one, so the operator and value
// entered so far are dropped. The field controller decides the proxy's class.
void KTQualifierEditorRowCtrl::makeProxy()
{
    KTClassDescription* proxyClass = _inputFieldController ? _inputFieldController->getProxyClassDescription() : nullptr;
    if (!proxyClass || !proxyClass->canCreateNewObjects())
        return;
    _displayGroup->setObjectClassDescription(proxyClass);
    KTObject* proxy = proxyClass->newObject();
    proxy->_initNewObject();
    proxy->autorelease();
    // A proxy of another kind is still displayed but gets no key path, and getQualifierProxy
    // returns null for it.
    if (auto* qualifier = KTCast<KTHighLevelQualifier>(proxy))
        qualifier->setKeyPath(_keyPath);
    _displayGroup->setObject(proxy);
}

// Empties the row's search condition while keeping its field: the controller stays and only the
// proxy is new.
void KTQualifierEditorRowCtrl::resetQualifierProxy()
{
    if (_inputFieldController)
        makeProxy();
}

// The proxy is whatever object the display group has selected, not a member of the row. Null when
// nothing is selected or when the object is not a high-level qualifier.
KTHighLevelQualifier* KTQualifierEditorRowCtrl::getQualifierProxy()
{
    KTList* selected = _displayGroup ? _displayGroup->getSelectedObjects() : nullptr;
    return selected && selected->getCount() > 0 ? KTCast<KTHighLevelQualifier>(selected->getObjectAtIndex(0)) : nullptr;
}

// Null means that the row has no condition to offer, so callers must be ready to skip it.
KTQualifier* KTQualifierEditorRowCtrl::getQualifier()
{
    KTHighLevelQualifier* proxy = getQualifierProxy();
    return proxy ? proxy->getPrimitiveQualifier() : nullptr;
}

// Switches the row to the template picked in the popup. The row object stays the same, but its
// field and proxy are built again, so a value typed for the old property does not carry over to
// the new one.
void KTQualifierEditorRowCtrl::labelChanged()
{
    if (!_qualifierEditor || !_labelPopup)
        return;
    const int index = _labelPopup->getSelectedIndex();
    KTList* templates = _qualifierEditor->getTemplates();
    // An index of -1, meaning no selection, leaves the row's settings alone; the editor is still
    // laid out.
    if (templates && index >= 0 && index < templates->getCount()) {
        initFromTemplate(_qualifierEditor->getTemplateAtIndex(index));
        adjustContent();
    }
    _qualifierEditor->performLayout();
}

// Another operator may need other input views. The field therefore adjusts first, the keyboard
// chain is then rebuilt over the views it has now, and the layout comes last.
void KTQualifierEditorRowCtrl::operatorChanged()
{
    if (_inputFieldController)
        _inputFieldController->adjustContent();
    if (_qualifierEditor) {
        _qualifierEditor->buildKeyboardNavigationChainForSubviews();
        _qualifierEditor->performLayout();
    }
}

void KTQualifierEditorRowCtrl::removeController()
{
    if (_qualifierEditor)
        _qualifierEditor->removeInputController(this);
}

// Called by the display group, whose delegate is this row. For "findOperator" the field, keyboard
// chain and layout are all renewed; for "componentOperator" only the field is adjusted. Whatever
// the key, the field controller is then told as well and the editor is marked for redrawing.
void KTQualifierEditorRowCtrl::displayGroupDidUpdateAssociationsForKey(KTDisplayGroup* group, KTString* key)
{
    if (key && key->isEqualToCString("findOperator"))
        operatorChanged();
    else if (key && key->isEqualToCString("componentOperator") && _inputFieldController)
        _inputFieldController->adjustContent();
    if (_inputFieldController)
        _inputFieldController->displayGroupDidUpdateAssociationsForKey(group, key);
    if (_qualifierEditor)
        _qualifierEditor->setNeedsDisplay();
}

// The order here is the order of keyboard navigation: label, operator, the field's own views,
// remove, add. Teardown uses the same list to unlink the views, so a view that joins the ring must
// be added here too.
void KTQualifierEditorRowCtrl::addKeyboardNavigationViewsToList(KTList* list)
{
    if (!list)
        return;
    if (_labelPopup)
        list->addObject(_labelPopup);
    if (_operatorPopup)
        list->addObject(_operatorPopup);
    if (_inputFieldController)
        _inputFieldController->addKeyboardNavigationViewsToList(list);
    if (_removeButton)
        list->addObject(_removeButton);
    if (_addButton)
        list->addObject(_addButton);
}

//==============================================================================
// Tab items

void KTQualifierEditorItem::setUpClassDescription(KTClassDescription* d)
{
    // The last argument separates the single group from the list of rows.
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditorItem, _proxyGroup, "KTGroupQualifier", false);
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditorItem, _inputControllers, "KTQualifierEditorRowCtrl", true);
}

void KTQualifierEditorItem::initObject()
{
    KTObject::initObject();
    // The list is made once and kept until releaseObjects. The other methods use it without a null
    // check.
    _inputControllers = KTNewObject<KTList>();
}

void KTQualifierEditorItem::releaseObjects()
{
    KTReleaseAndClear(_proxyGroup);
    KTReleaseAndClear(_inputControllers);
    KTObject::releaseObjects();
}

void KTQualifierEditorItem::setProxyGroup(KTGroupQualifier* group) { KTAssign(_proxyGroup, group); }

// Copies the rows into the item's own list instead of adopting the one passed in, so later changes
// to either do not affect the other. Null leaves the item empty.
void KTQualifierEditorItem::setInputControllers(KTList* rows)
{
    // Without this check, passing the item's own list would clear it before its rows could be
    // copied.
    if (rows == _inputControllers)
        return;
    _inputControllers->removeAllObjects();
    if (rows)
        _inputControllers->addObjectsFromList(rows);
}

void KTQualifierEditorItem::addInputController(KTQualifierEditorRowCtrl* row)
{
    // Rows are compared by identity, so two rows with the same key path can stand side by side,
    // but one row cannot be in the list twice.
    if (row && !_inputControllers->containsObjectIdenticalTo(row))
        _inputControllers->addObject(row);
}

// A row that is already present stays where it is; this does not move it. The index is passed on
// unchecked, so the caller must keep it within the list.
void KTQualifierEditorItem::insertInputControllerAtIndex(KTQualifierEditorRowCtrl* row, int index)
{
    if (row && !_inputControllers->containsObjectIdenticalTo(row))
        _inputControllers->insertObjectAtIndex(row, index);
}

void KTQualifierEditorItem::addInputControllersFromList(KTList* rows)
{
    for (int i = 0; rows && i < rows->getCount(); i++)
        addInputController(static_cast<KTQualifierEditorRowCtrl*>(rows->getObjectAtIndex(i)));
}

void KTQualifierEditorItem::removeInputController(KTQualifierEditorRowCtrl* row)
{
    // A row that is not in this tab is ignored, so its links are not torn down by mistake.
    if (!row || !_inputControllers->containsObjectIdenticalTo(row))
        return;
    // Teardown clears the display group's hold on the row and the list then drops its own. This
    // extra reference keeps the row alive until both steps are done.
    KTRef<KTQualifierEditorRowCtrl> keep = KTRef<KTQualifierEditorRowCtrl>::retain(row);
    row->responderHierarchyWillBeReleased();
    _inputControllers->removeObjectIdenticalTo(row);
}

void KTQualifierEditorItem::removeInputControllersFromList(KTList* rows)
{
    // Walks a copy, because the argument may be the very list that shrinks. On a live list of a,
    // b, c, removing a at index 0 would move b there, and the next step at index 1 would take c
    // and leave b behind.
    KTRef<KTList> copy = KTRef<KTList>::retain(KTList::createWithList(rows));
    for (int i = 0; i < copy->getCount(); i++)
        removeInputController(static_cast<KTQualifierEditorRowCtrl*>(copy->getObjectAtIndex(i)));
}

// Passes the item's own list, which works because the callee copies it first. Every row goes
// through the full teardown, which clearing the list directly would skip.
void KTQualifierEditorItem::removeAllInputController() { removeInputControllersFromList(_inputControllers); }
