// KTAssociation: the base of every association kind. An association ties one
// user-interface object (a control, a text view, a table, ...) to the model
// through display groups: each of its aspects ("value", "enabled", "action",
// ...) may be bound to a key path of one group. When a group changes it calls
// subjectChanged, and the kind pulls each aspect through getValueForAspect
// into its object; when the user changes the object, the kind writes back
// with setValueForAspect and performs its selector through the "action" aspect.
//
//     KTControlAssoc* association = KTNewObject<KTControlAssoc>();
//     association->setObject(slider);
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("gain"), group);
//     association->establishConnection();      // values arrive with the next refresh
//
// Objects and bindings are set only while the association is not established.
// A bound boolean aspect reads false for nil, an exact KTNumber's value, and
// true for anything else; an unbound one is true.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Responders/KTResponder.h"

class KTDisplayGroup;

// One binding: an aspect, the group that serves it and the key path there.
class KTAssociationBinding : public KTObject {
    KT_DECLARE_CLASS(KTAssociationBinding)
public:
    void releaseObjects() override;
    // "KTAssociationBinding: <aspect>: <class of the group's objects>::<key>"
    KTString* getObjectDescription() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    // Drops members an archive filled with objects of the wrong class.
    void awakeAfterUsingCoder(KTCoder* coder) override;

    // Replaces a differing key; forgets in every case whether the key is a
    // property.
    void setKey(KTString* key);
    KTString* getKey() const { return _key; }
    void setAspect(KTString* aspect);
    KTString* getAspect() const { return _aspect; }
    // Whether the key names an attribute or relationship of the group's
    // objects; false for key paths and for groups without a class description.
    bool keyIsProperty();
    // The state behind keyIsProperty: -1 unknown, 0 no, 1 yes.
    int getKeyIsPropertyState() const { return _keyIsPropertyState; }

    static void setUpClassDescription(KTClassDescription* d);

    KTString* _key = nullptr;
    KTString* _aspect = nullptr;
    // Not retained: the group lists the association instead.
    KTDisplayGroup* _displayGroup = nullptr;
    int32_t _keyIsPropertyState = -1;
};

class KTAssociation : public KTResponder {
    KT_DECLARE_CLASS(KTAssociation)
public:
    void initObject() override;
    // Warns when the association is still established.
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;
    // Ignores the older archives' dictionary of bindings, kept aside instead.
    void _setValueForKeyDirectly(KTObject* value, KTString* key, char inverse) override;
    void _initWithCoderDirectly(KTCoder* coder) override;
    void _encodeWithCoderDirectly(KTCoder* coder) override;
    // Breaks the connection and drops the object.
    void responderHierarchyWillBeReleased() override;

    //==============================================================================
    // What each kind answers or extends

    // The kind's display name.
    virtual KTString* getName();
    // A new, initialised instance of the receiver's class; the caller owns it.
    virtual KTAssociation* createAssociation();
    virtual bool isValidForObject(KTObject* object);
    virtual bool supportsMultipleAssociationsPerTarget();
    // The aspects that may be bound, as a new list.
    virtual KTList* getAspects();
    // For each aspect, the kinds of key it accepts: "A" attribute, "1" to-one,
    // "M" to-many.
    virtual KTList* getAspectSignatures();
    virtual bool canBindAspectToKeyOfDisplayGroup(KTString* aspect, KTString* key, KTDisplayGroup* group);
    // Binds or rebinds aspect; an aspect the kind does not list is logged and
    // changes nothing.
    virtual void bindAspectToKeyOfDisplayGroup(KTString* aspect, KTString* key, KTDisplayGroup* group);
    // Kinds install their hooks on the object and then call the base.
    virtual void establishConnection();
    virtual void breakConnection();
    virtual bool isEstablished();
    // Kinds pull every bound aspect into their object.
    virtual void subjectChanged();
    virtual bool canEdit();
    virtual void startEditing();
    virtual void endEditing();
    virtual bool needsUpdateForKey(KTString* keyPath);
    // Into the selected object, or every selected object when multiple
    // selection is supported and several are selected.
    virtual void setValueForAspect(KTObject* value, KTString* aspect);
    virtual bool validateValueForAspect(KTObject* value, KTString* aspect, KTDictionary** errors);
    // The object reached through "action" performs the selector; then the
    // group refreshes.
    virtual void makeObjectPerformSelectorForAspect(KTString* aspect);

    //==============================================================================
    // The object and the configuration

    void setObject(KTObject* object);
    KTObject* getObject() const { return _object; }
    bool isMultipleSelectionSupported() const { return _isMultipleSelectionSupported; }
    void setMultipleSelectionSupported(bool flag) { _isMultipleSelectionSupported = flag; }
    void setSelector(KTString* selector);
    KTString* getSelector() const { return _selector; }
    bool hasPendingTextEdit() const { return _hasPendingTextEdit; }
    void setHasPendingTextEdit(bool flag) { _hasPendingTextEdit = flag; }
    KTList* getBindings() const { return _bindings; }

    //==============================================================================
    // Bindings

    KTDisplayGroup* getDisplayGroupForAspect(KTString* aspect);
    KTString* getDisplayGroupKeyForAspect(KTString* aspect);
    KTAssociationBinding* _getBindingForAspect(KTString* aspect);
    int _getBindingCount();
    void unbind();
    // Told by a group that is going away: bindings to it keep no pointer.
    void _forgetDisplayGroup(KTDisplayGroup* group);

    //==============================================================================
    // Values through the bound groups

    // Applies the multiple-selection rules: "enabled" is false when any
    // selected object answers false; other aspects read the value the selected
    // objects share, else nil.
    KTObject* getValueForAspect(KTString* aspect);
    KTObject* getValueForAspectAtIndex(KTString* aspect, int index);
    void setValueForAspectAtIndex(KTObject* value, KTString* aspect, int index);
    bool isAllowedToShowValueForAspect(KTString* aspect);
    bool isAllowedToEditValueForAspect(KTString* aspect);
    bool isAllowedToPerformSelectorForAspect(KTString* aspect);
    // Not finished: each raises "KTNotImplementedException".
    bool isAllowedToShowValueForAspectAtIndex(KTString* aspect, int index);
    bool isAllowedToEditValueForAspectAtIndex(KTString* aspect, int index);
    // The boolean rule for an aspect: true unbound, else nil false, an exact
    // KTNumber its value, anything else true.
    bool getBoolValueForAspect(KTString* aspect);

    //==============================================================================
    // Refresh tests

    // True when some binding's key is a prefix of keyPath.
    bool hasBindingForKey(KTString* keyPath);
    // True when some binding's key is not known to be a property.
    bool hasBindingForNonePropertyKey();

    //==============================================================================
    // Prototype registry: one instance of every built-in kind, in a fixed order.

    static KTList* getPrototypes();
    static void addPrototype(KTAssociation* association);

    static void setUpClassDescription(KTClassDescription* d);

protected:
    KTList* _bindings = nullptr;
    KTObject* _object = nullptr;
    bool _isMultipleSelectionSupported = false;
    bool _isEstablished = false;
    KTString* _selector = nullptr;
    bool _hasPendingTextEdit = false;
    KTDictionary* _bindingDictionary = nullptr;

private:
    // Replaces an empty binding list by the older archive's dictionary values.
    void adoptBindingDictionary();
};

KTObject* _KTNew_KTAssociation();
KTObject* _KTNew_KTAssociationBinding();
