// KTClassModel: a named, editable set of class descriptions arranged in a tree
// of models; name look-ups always search the whole tree from its root. The
// class registry keeps every registered description in its runtime class
// model; interface definitions carry a model of their custom classes; models
// are read from and written to class-model files (extension "omodel").
//
//     KTClassModel* model = KTClassModel::createWithContentsOfFile(path);
//     model->registerInRuntimeSystem();         // publish its descriptions
//
// Class-model file: a key-value archive whose root is a dictionary with
// "classdescriptions" (the list of the model's own descriptions, each archived
// by its persistent keys), "submodelnames" (a list of names) and, only when
// the model has one, "userInfo". A file whose root is not a dictionary is read
// as if it were the value of "classdescriptions". While a file is read, the
// descriptions of registered classes stand for themselves: the archive's
// references resolve to the registered description, which stays unchanged.
//
// Threads: main thread only; nothing is locked.
#pragma once

#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Runtime/KTObject.h"
#include "KTFoundation/Strings/KTString.h"

class KTFileType;
class KTFilePath;
class KTRelationship;

class KTClassModel : public KTObject, public KTKeyValueUnarchiverDelegate {
    KT_DECLARE_CLASS(KTClassModel)
    KT_DECLARE_METHOD_TABLE()
public:
    void initObject() override;
    void releaseObjects() override;
    // Descriptions without a class model join this one.
    void awakeAfterUsingCoder(KTCoder* coder) override;

    //==============================================================================
    // Name and descriptions

    virtual void setName(KTString* name) { KTAssign(_name, name); }
    virtual KTString* getName() { return _name; }
    // Copy the members without changing the descriptions' class model.
    virtual void setClassDescriptions(KTList* descriptions);
    virtual void initWithClassDescriptions(KTList* descriptions);
    virtual KTList* getClassDescriptions() { return _classDescriptions; }
    // The own descriptions, then each sub-model's, depth first.
    virtual KTList* getAllClassDescriptions();
    // The longest common prefix of the own non-empty class names; nil for none.
    virtual KTString* getCommonClassNamePrefix();
    // Nothing when the model already holds an equal description; otherwise
    // appends it and becomes its class model.
    virtual void addClassDescription(KTClassDescription* description);
    // Nothing for nil or a description not held; otherwise clears its model.
    virtual void removeClassDescription(KTClassDescription* description);
    // Announces the change to the editing context, then sets.
    virtual void _editClassDescriptions(KTList* descriptions);
    virtual void sortClassDescriptions();

    //==============================================================================
    // The tree

    virtual void setSubmodels(KTList* submodels);
    virtual KTList* getSubmodels() { return _submodels; }
    // Appends unless held; always becomes the model's super-model.
    virtual void addSubmodel(KTClassModel* model);
    virtual void removeSubmodel(KTClassModel* model);
    // Not retained.
    virtual void setSupermodel(KTClassModel* model) { _supermodel = model; }
    virtual KTClassModel* getSupermodel() { return _supermodel; }
    virtual KTClassModel* getRootModel();
    virtual void calculateSubmodelNames();
    virtual KTList* getSubmodelNames() { return _submodelNames; }
    virtual void setSubmodelNames(KTList* names);

    //==============================================================================
    // Look-ups

    // The first description of that name in the root's whole tree, own
    // descriptions before the sub-models', in list order.
    virtual KTClassDescription* getClassDescriptionNamed(KTString* name);
    virtual KTList* getClassDescriptionNames();
    // The own names, then each direct sub-model's own names.
    virtual KTList* getAllClassDescriptionNames();

    //==============================================================================
    // Editing

    virtual void setIsEditable(bool isEditable) { _isEditable = isEditable; }
    virtual bool isEditable() { return _isEditable; }
    virtual void _editIsEditable(bool isEditable);
    // Created empty on the first request.
    KTDictionary* getUserInfo();

    //==============================================================================
    // The registry

    // Each own description replaces any registration of its name and joins
    // the runtime class model.
    virtual void registerInRuntimeSystem();
    // Replaces each own description by the registered one of its name, if any.
    virtual void updateFromRuntimeSystem();
    // Copies the other model's own descriptions in, replacing same-named ones
    // anywhere in this tree, and adopts its sub-models.
    virtual void mergeModel(KTClassModel* other);

    //==============================================================================
    // Renaming: every own description that refers to the old name is edited to
    // the new one (undoable edits), then one notification is posted.

    virtual void classnameDidEditFromTo(KTClassDescription* description, KTString* oldName, KTString* newName);
    virtual void relationshipNameDidEditFromTo(KTRelationship* relationship, KTString* oldName, KTString* newName);

    //==============================================================================
    // Files

    // What the archiver answered: false when nothing could be written.
    virtual bool writeToFile(KTFilePath* path);
    // A file that cannot be read or does not hold a list of class descriptions
    // under "classdescriptions" leaves the model unchanged, with a log line.
    virtual void initWithContentsOfFile(KTFilePath* path);
    static KTClassModel* createWithContentsOfFile(KTFilePath* path);
    // "Class Model", extension "omodel"; one shared type.
    static KTFileType* getFileType();

    KTObject* keyValueUnarchiverWillCreateObject(KTKeyValueUnarchiver* unarchiver, KTDictionary* entry) override;
    void keyValueUnarchiverWillDecodeObject(KTKeyValueUnarchiver* unarchiver, KTObject* object, KTDictionary* entry) override;
    void keyValueUnarchiverDidDecodeObject(KTKeyValueUnarchiver* unarchiver, KTObject* object, KTDictionary* entry) override;

private:
    static void setUpClassDescription(KTClassDescription* d);
    void postRename(const char* notificationName, const char* subjectKey, KTObject* subject, KTString* oldName, KTString* newName);

    KTString* _name = nullptr;
    KTList* _classDescriptions = nullptr;
    KTClassModel* _supermodel = nullptr;
    KTList* _submodels = nullptr;
    KTList* _submodelNames = nullptr;
    bool _isEditable = false;
    KTDictionary* _savedEntry = nullptr;
    KTDictionary* _userInfo = nullptr;
};

KTObject* _KTNew_KTClassModel();
