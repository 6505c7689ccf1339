// KTClassModel: the tree of models and the lookups the class registry uses.
#include "KTFoundation/Model/KTClassModel.h"

#include "KTFoundation/Model/KTRelationship.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

KT_IMPLEMENT_CLASS(KTClassModel, KTObject)

void KTClassModel::initObject()
{
    KTObject::initObject();
    _classDescriptions = KTNewObject<KTList>();
    _submodels = KTNewObject<KTList>();
    _submodelNames = KTNewObject<KTList>();
    _isEditable = true;
}

void KTClassModel::releaseObjects()
{
    KTReleaseAndClear(_name);
    KTReleaseAndClear(_classDescriptions);
    KTReleaseAndClear(_submodels);
    KTReleaseAndClear(_submodelNames);
    KTObject::releaseObjects();
}

static void collectDescriptions(KTClassModel* model, KTList* into)
{
    if (model->getClassDescriptions())
        into->addObjectsFromList(model->getClassDescriptions());
    KTList* submodels = model->getSubmodels();
    for (int i = 0; submodels && i < submodels->getCount(); ++i)
        collectDescriptions(static_cast<KTClassModel*>(submodels->getObjectAtIndex(i)), into);
}

KTList* KTClassModel::getAllClassDescriptions()
{
    KTList* all = KTNewObject<KTList>();
    all->autorelease();
    collectDescriptions(this, all);
    return all;
}

void KTClassModel::addClassDescription(KTClassDescription* description)
{
    KTAssert(description);
    if (_classDescriptions->containsObject(description))
        return;
    _classDescriptions->addObject(description);
    description->setClassModel(this);
}

void KTClassModel::removeClassDescription(KTClassDescription* description)
{
    if (!description || !_classDescriptions->containsObject(description))
        return;
    description->setClassModel(nullptr);
    _classDescriptions->removeObject(description);
}

void KTClassModel::addSubmodel(KTClassModel* model)
{
    KTAssert(model);
    if (!_submodels->containsObject(model))
        _submodels->addObject(model);
    model->setSupermodel(this);
}

void KTClassModel::removeSubmodel(KTClassModel* model)
{
    KTAssert(model);
    model->setSupermodel(nullptr);
    if (_submodels->containsObject(model))
        _submodels->removeObject(model);
}

KTClassModel* KTClassModel::getRootModel()
{
    KTClassModel* model = this;
    while (model->getSupermodel())
        model = model->getSupermodel();
    return model;
}

// Walks the tree in the order of getAllClassDescriptions without building the
// list: the runtime model answers this for every superclass resolution.
static KTClassDescription* findNamed(KTClassModel* model, KTString* name)
{
    KTList* own = model->getClassDescriptions();
    for (int i = 0; own && i < own->getCount(); ++i) {
        auto* description = static_cast<KTClassDescription*>(own->getObjectAtIndex(i));
        if (description->getClassname() && description->getClassname()->isEqualTo(name))
            return description;
    }
    KTList* submodels = model->getSubmodels();
    for (int i = 0; submodels && i < submodels->getCount(); ++i)
        if (KTClassDescription* found = findNamed(static_cast<KTClassModel*>(submodels->getObjectAtIndex(i)), name))
            return found;
    return nullptr;
}

KTClassDescription* KTClassModel::getClassDescriptionNamed(KTString* name)
{
    KTAssert(name);
    return findNamed(getRootModel(), name);
}

void KTClassModel::relationshipNameDidEditFromTo(KTRelationship* relationship, KTString* oldName, KTString* newName)
{
    if (!oldName)
        return;
    KTList* descriptions = getAllClassDescriptions();
    for (int i = 0; descriptions && i < descriptions->getCount(); ++i) {
        KTList* relationships = static_cast<KTClassDescription*>(descriptions->getObjectAtIndex(i))->getRelationships();
        for (int j = 0; relationships && j < relationships->getCount(); ++j) {
            auto* other = static_cast<KTRelationship*>(relationships->getObjectAtIndex(j));
            if (other != relationship && other->getNameToSource() && other->getNameToSource()->isEqualTo(oldName))
                other->setNameToSource(newName);
        }
    }
}
