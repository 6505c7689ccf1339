// KTClassModel: a named set of class descriptions arranged in a tree of
// models; name lookups search the whole tree from its root. The class
// registry keeps every registered description in its runtime class model.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTFoundation/Strings/KTString.h"

class KTRelationship;

class KTClassModel : public KTObject {
    KT_DECLARE_CLASS(KTClassModel)
public:
    void initObject() override;
    void releaseObjects() override;

    virtual void setName(KTString* name) { KTAssign(_name, name); }
    virtual KTString* getName() { return _name; }
    virtual KTList* getClassDescriptions() { return _classDescriptions; }
    // The own descriptions, then each sub-model's, depth first.
    virtual KTList* getAllClassDescriptions();
    // Nothing when the model already holds the description; otherwise appends
    // it and becomes its class model.
    virtual void addClassDescription(KTClassDescription* description);
    virtual void removeClassDescription(KTClassDescription* description);
    // A relationship was renamed from oldName to newName: every relationship of
    // the model whose name to source was oldName now leads back by newName.
    void relationshipNameDidEditFromTo(KTRelationship* relationship, KTString* oldName, KTString* newName);
    virtual KTList* getSubmodels() { return _submodels; }
    virtual void addSubmodel(KTClassModel* model);
    virtual void removeSubmodel(KTClassModel* model);
    virtual void setSupermodel(KTClassModel* model) { _supermodel = model; }
    virtual KTClassModel* getSupermodel() { return _supermodel; }
    virtual KTClassModel* getRootModel();
    // The first description of that name in the root's whole tree, own
    // descriptions before the sub-models', in list order.
    virtual KTClassDescription* getClassDescriptionNamed(KTString* name);

private:
    KTString* _name = nullptr;
    KTList* _classDescriptions = nullptr;
    KTClassModel* _supermodel = nullptr;
    KTList* _submodels = nullptr;
    KTList* _submodelNames = nullptr;
    bool _isEditable = false;
};

KTObject* _KTNew_KTClassModel();
