// KTClassModel: the tree of models, look-ups, publishing to the registry,
// merging, renaming and the class-model files.
#include "KTFoundation/Model/KTClassModel.h"
#include "KTFoundation/Runtime/KTMethodTable.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <cstring>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTClassModel, KTObject, KTClassModel::setUpClassDescription)

void KTClassModel::setUpClassDescription(KTClassDescription* d)
{
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTClassModel, _name), "_name", '@');
    KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTClassModel, _classDescriptions), "_classDescriptions", "KTClassDescription", true);
    KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTClassModel, _submodels), "_submodels", "KTClassModel", true);
    KTRelationship* supermodel = KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTClassModel, _supermodel), "_supermodel", "KTClassModel", false);
    supermodel->setSourceOwnsDestination(false);
    supermodel->setSourceRetainsDestination(false);
    KTAddAttributeMember(d, KT_MEMBER_OFFSET(KTClassModel, _isEditable), "_isEditable", 'b');
    KTAddRelationshipMember(d, KT_MEMBER_OFFSET(KTClassModel, _userInfo), "_userInfo", "KTDictionary", false);
}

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
    KTReleaseAndClear(_savedEntry);
    KTReleaseAndClear(_userInfo);
    KTObject::releaseObjects();
}

void KTClassModel::awakeAfterUsingCoder(KTCoder* coder)
{
    KTObject::awakeAfterUsingCoder(coder);
    for (int i = 0; _classDescriptions && i < _classDescriptions->getCount(); ++i) {
        auto* description = static_cast<KTClassDescription*>(_classDescriptions->getObjectAtIndex(i));
        if (!description->getClassModel())
            description->setClassModel(this);
    }
}

//==============================================================================
// Descriptions

void KTClassModel::setClassDescriptions(KTList* descriptions) { _classDescriptions->setObjects(descriptions); }
void KTClassModel::initWithClassDescriptions(KTList* descriptions) { setClassDescriptions(descriptions); }

void KTClassModel::_editClassDescriptions(KTList* descriptions)
{
    willSetValueForKey(descriptions, KTSTR("classDescriptions"));
    setClassDescriptions(descriptions);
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

static KTList* namesOf(KTList* descriptions, KTList* into)
{
    for (int i = 0; descriptions && i < descriptions->getCount(); ++i)
        if (KTString* name = static_cast<KTClassDescription*>(descriptions->getObjectAtIndex(i))->getClassname())
            into->addObject(name);
    return into;
}

KTList* KTClassModel::getClassDescriptionNames() { return namesOf(_classDescriptions, KTList::createWithObjects(nullptr)); }

KTList* KTClassModel::getAllClassDescriptionNames()
{
    KTList* names = getClassDescriptionNames();
    for (int i = 0; i < _submodels->getCount(); ++i)
        names->addObjectsFromList(static_cast<KTClassModel*>(_submodels->getObjectAtIndex(i))->getClassDescriptionNames());
    return names;
}

KTString* KTClassModel::getCommonClassNamePrefix()
{
    KTList* names = KTList::createWithObjects(nullptr);
    for (int i = 0; i < _classDescriptions->getCount(); ++i) {
        KTString* name = static_cast<KTClassDescription*>(_classDescriptions->getObjectAtIndex(i))->getClassname();
        if (name && name->getLength() > 0)
            names->addObject(name);
    }
    return names->getCount() > 0 ? KTString::getCommonPrefixOfStrings(names) : nullptr;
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

static int compareClassnames(KTObject* a, KTObject* b, void*)
{
    KTString* left = static_cast<KTClassDescription*>(a)->getClassname();
    KTString* right = static_cast<KTClassDescription*>(b)->getClassname();
    if (!left || !right)
        return left ? 1 : (right ? -1 : 0);
    return left->compareTo(right);
}

void KTClassModel::sortClassDescriptions() { _classDescriptions->sortByFunction(compareClassnames, nullptr); }

//==============================================================================
// The tree

void KTClassModel::setSubmodels(KTList* submodels) { _submodels->setObjects(submodels); }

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

void KTClassModel::calculateSubmodelNames()
{
    _submodelNames->removeAllObjects();
    for (int i = 0; i < _submodels->getCount(); ++i)
        if (KTString* name = static_cast<KTClassModel*>(_submodels->getObjectAtIndex(i))->getName())
            _submodelNames->addObject(name);
}

void KTClassModel::setSubmodelNames(KTList* names) { _submodelNames->setObjects(names); }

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

//==============================================================================
// Editing

void KTClassModel::_editIsEditable(bool isEditable)
{
    registerInverseMethodCall("_editIsEditable", "vb", int(_isEditable));
    setIsEditable(isEditable);
}

KTDictionary* KTClassModel::getUserInfo()
{
    if (!_userInfo)
        _userInfo = KTNewObject<KTDictionary>();
    return _userInfo;
}

//==============================================================================
// The registry

void KTClassModel::registerInRuntimeSystem()
{
    if (!_classDescriptions)
        return;
    // A copy: registering moves each description to the runtime model.
    KTList* descriptions = KTList::createWithList(_classDescriptions);
    for (int i = 0; i < descriptions->getCount(); ++i) {
        auto* description = static_cast<KTClassDescription*>(descriptions->getObjectAtIndex(i));
        description->setClassModel(nullptr);
        KTClassDescription::registerClassDescription(description);
    }
}

void KTClassModel::updateFromRuntimeSystem()
{
    for (int i = 0; i < _classDescriptions->getCount(); ++i) {
        auto* entry = static_cast<KTClassDescription*>(_classDescriptions->getObjectAtIndex(i));
        if (KTClassDescription* registered = KTClassDescription::getRegisteredClassDescriptionWithName(entry->getClassname()))
            if (registered != entry)
                _classDescriptions->setObjectAtIndex(registered, i);
    }
}

void KTClassModel::mergeModel(KTClassModel* other)
{
    KTAssert(other);
    KTList* incoming = KTList::createWithList(other->getClassDescriptions());
    for (int i = 0; i < incoming->getCount(); ++i) {
        auto* description = static_cast<KTClassDescription*>(incoming->getObjectAtIndex(i));
        // Only this model's own description of the name gives way: another
        // model of the tree (a file of its own) keeps what it holds.
        if (description->getClassname())
            if (KTClassDescription* existing = getClassDescriptionNamed(description->getClassname()))
                removeClassDescription(existing);
        addClassDescription(KTClassDescription::createWithClassDescription(description));
    }
    KTList* submodels = KTList::createWithList(other->getSubmodels());
    for (int i = 0; i < submodels->getCount(); ++i)
        addSubmodel(static_cast<KTClassModel*>(submodels->getObjectAtIndex(i)));
}

//==============================================================================
// Renaming

void KTClassModel::postRename(const char* notificationName, const char* subjectKey, KTObject* subject, KTString* oldName,
    KTString* newName)
{
    KTDictionary* userInfo = KTDictionary::create();
    if (subject)
        userInfo->setObjectForKey(subject, KTString::createWithCString(subjectKey));
    if (oldName)
        userInfo->setObjectForKey(oldName, KTSTR("oldName"));
    if (newName)
        userInfo->setObjectForKey(newName, KTSTR("newName"));
    KTNotificationCenter::getDefaultCenter()->postNotification(KTString::createWithCString(notificationName), this, userInfo, KTPostNow);
}

static bool sameName(KTString* name, KTString* other) { return name && other && name->isEqualTo(other); }

void KTClassModel::classnameDidEditFromTo(KTClassDescription* description, KTString* oldName, KTString* newName)
{
    KTList* descriptions = KTList::createWithList(_classDescriptions);
    for (int i = 0; i < descriptions->getCount(); ++i) {
        auto* d = static_cast<KTClassDescription*>(descriptions->getObjectAtIndex(i));
        if (sameName(oldName, d->getSuperClassname()))
            d->_editSuperClassname(newName);
        KTList* relationships = d->getRelationships();
        for (int j = 0; relationships && j < relationships->getCount(); ++j) {
            auto* relationship = static_cast<KTRelationship*>(relationships->getObjectAtIndex(j));
            if (sameName(oldName, relationship->getSourceClassname()))
                relationship->_editSourceClassname(newName);
            if (sameName(oldName, relationship->getDestinationClassname()))
                relationship->_editDestinationClassname(newName);
        }
    }
    postRename("KTClassModelClassnameDidEditFromToNotification", "classDescription", description, oldName, newName);
}

void KTClassModel::relationshipNameDidEditFromTo(KTRelationship* relationship, KTString* oldName, KTString* newName)
{
    for (int i = 0; i < _classDescriptions->getCount(); ++i) {
        KTList* relationships = static_cast<KTClassDescription*>(_classDescriptions->getObjectAtIndex(i))->getRelationships();
        for (int j = 0; relationships && j < relationships->getCount(); ++j) {
            auto* other = static_cast<KTRelationship*>(relationships->getObjectAtIndex(j));
            if (sameName(oldName, other->getNameToSource()))
                other->_editNameToSource(newName);
        }
    }
    postRename("KTClassModelRelationshipNameDidEditFromToNotification", "relationship", relationship, oldName, newName);
}

//==============================================================================
// Files

KTFileType* KTClassModel::getFileType()
{
    static KTFileType* type = nullptr;
    if (!type) {
        type = KTNewObject<KTFileType>();
        type->setTitle(KTSTR("Class Model"));
        type->setIdentifier(KTSTR("org.zephra.class-model"));
        type->addExtension(KTSTR("omodel"));
    }
    return type;
}

bool KTClassModel::writeToFile(KTFilePath* path)
{
    KTDictionary* root = KTDictionary::create();
    root->setObjectForKey(getClassDescriptions(), KTSTR("classdescriptions"));
    root->setObjectForKey(getSubmodelNames(), KTSTR("submodelnames"));
    if (_userInfo)
        root->setObjectForKey(_userInfo, KTSTR("userInfo"));
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    return archiver->writeObjectToFile(root, path);
}

static bool isListOfClassDescriptions(KTObject* value)
{
    auto* list = dynamic_cast<KTList*>(value);
    if (!list)
        return false;
    for (int i = 0; i < list->getCount(); ++i)
        if (!dynamic_cast<KTClassDescription*>(list->getObjectAtIndex(i)))
            return false;
    return true;
}

void KTClassModel::initWithContentsOfFile(KTFilePath* path)
{
    KTAssert(path);
    KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
    unarchiver->setKeyValueUnarchiverDelegate(this);
    KTObject* root = nullptr;
    KTException* failure = KTCatchException([&] { root = unarchiver->getRootObjectWithContentsOfFile(path); });
    KTReleaseAndClear(_savedEntry);
    KTString* where = path->getPosixPath() ? path->getPosixPath() : KTString::getEmptyString();
    if (failure || !root) {
        KTLog("KTClassModel: Cannot read class model file %s.", where->getCString());
        return;
    }
    auto* dictionary = dynamic_cast<KTDictionary*>(root);
    if (!dictionary || !dictionary->isMemberOfClassWithName(KTSTR("KTDictionary")))
        dictionary = KTDictionary::createWithObjectsAndKeys(root, KTSTR("classdescriptions"), nullptr);
    KTObject* descriptions = dictionary->getObjectForKey(KTSTR("classdescriptions"));
    if (!isListOfClassDescriptions(descriptions)) {
        KTLog("KTClassModel: %s holds no list of class descriptions.", where->getCString());
        return;
    }
    KTAssign(_classDescriptions, static_cast<KTList*>(descriptions));
    if (auto* userInfo = dynamic_cast<KTDictionary*>(dictionary->getObjectForKey(KTSTR("userInfo"))))
        KTAssign(_userInfo, userInfo);
    setName(path->getLastPathComponentWithoutExtension());
    if (auto* names = dynamic_cast<KTList*>(dictionary->getObjectForKey(KTSTR("submodelnames"))))
        _submodelNames->setObjects(names);
    for (int i = 0; i < _classDescriptions->getCount(); ++i)
        static_cast<KTClassDescription*>(_classDescriptions->getObjectAtIndex(i))->setClassModel(this);
}

KTClassModel* KTClassModel::createWithContentsOfFile(KTFilePath* path)
{
    KTClassModel* model = KTNewObject<KTClassModel>();
    model->autorelease();
    model->initWithContentsOfFile(path);
    return model;
}

KTObject* KTClassModel::keyValueUnarchiverWillCreateObject(KTKeyValueUnarchiver*, KTDictionary* entry)
{
    auto* isa = dynamic_cast<KTString*>(entry->getObjectForKey(KTSTR("@isa")));
    auto* classname = dynamic_cast<KTString*>(entry->getObjectForKey(KTSTR("classname")));
    if (!isa || !isa->isEqualToCString("KTClassDescription") || !classname)
        return nullptr;
    KTClassDescription* registered = KTClassDescription::getRegisteredClassDescriptionWithName(classname);
    if (!registered)
        return nullptr;
    entry->setObjectForKey(KTString::getEmptyString(), KTSTR("@isaRuntimeClass"));
    return registered;
}

void KTClassModel::keyValueUnarchiverWillDecodeObject(KTKeyValueUnarchiver*, KTObject*, KTDictionary* entry)
{
    KTReleaseAndClear(_savedEntry);
    if (!entry->containsKey(KTSTR("@isaRuntimeClass")))
        return;
    // Decoding from an empty entry leaves the registered description as it is.
    _savedEntry = KTDictionary::createWithDictionary(entry);
    _savedEntry->retain();
    entry->removeAllObjects();
}

void KTClassModel::keyValueUnarchiverDidDecodeObject(KTKeyValueUnarchiver*, KTObject*, KTDictionary* entry)
{
    if (!_savedEntry)
        return;
    entry->setObjects(_savedEntry);
    KTReleaseAndClear(_savedEntry);
}

//==============================================================================
// By name

KT_IMPLEMENT_METHOD_TABLE(KTClassModel, KTObject,
    KT_SETTER(KTClassModel, "setName", "KTString *", setName),
    KT_GETTER(KTClassModel, "getName", "KTString *", getName),
    KT_SETTER(KTClassModel, "_editClassDescriptions", "KTList *", _editClassDescriptions),
    KT_GETTER(KTClassModel, "getClassDescriptions", "KTList *", getClassDescriptions),
    KT_GETTER(KTClassModel, "getClassDescriptionNames", "KTList *", getClassDescriptionNames),
    KT_GETTER(KTClassModel, "getUserInfo", "KTDictionary *", getUserInfo),
    KT_SETTER(KTClassModel, "setIsEditable", "bool", setIsEditable),
    KT_SETTER(KTClassModel, "_editIsEditable", "bool", _editIsEditable),
    KT_GETTER(KTClassModel, "isEditable", "bool", isEditable))
