// KTUIDesignerDoc: the root object of every interface-definition file. It
// holds the file's top-level objects, the connections the loader makes, a
// class model for classes known only to the file, and the names, custom
// classes and custom attributes a designer gives objects. The loader reads
// the root objects and connections; the editing operations are the
// designer's interface (each undoable one reports its change first).
//
//     KTRef<KTUIDesignerDoc> doc = KTRef<KTUIDesignerDoc>::adopt(KTNewObject<KTUIDesignerDoc>());
//     doc->addRootObject(window);
//     doc->setDefaultNameForObject(button);             // "Button", "Button 1", ...
//     doc->addConnectionForObjectAndTarget(owner, KTSTR("window"), window);
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"

class KTClassModel;
class KTEditingContext;
class KTFilePath;
class KTFileType;
class KTRelationship;
class KTUIDAssocConnection;
class KTUIDObjectConnection;

class KTUIDesignerDoc : public KTObject {
    KT_DECLARE_CLASS(KTUIDesignerDoc)
public:
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    //==============================================================================
    // Archives

    // Key-value form: every registered key but "objectNames" and
    // "objectCustomClassNames", which travel with each object's own entry.
    KTList* _getKeysToBeEncodedDirectly(KTCoder* coder) override;
    // Also hands an archived "classDescriptions" on through the coder's user
    // information, for awakeAfterUsingCoder to give the class model.
    void _initWithCoderDirectly(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    // Binary form, version 2: the root objects, connections, class model,
    // names and custom class names; version 1 led with one more object.
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    // The by-name operations of the designer; other names go to the object.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;
    bool respondsToSelector(const char* selector) override;

    //==============================================================================
    // What the loader reads

    KTList* getRootObjects() const { return _rootObjects; }
    KTList* getConnections() const { return _connections; }

    //==============================================================================
    // Root objects and connections

    // Keeps a copy of the list.
    void setRootObjects(KTList* objects);
    void addRootObject(KTObject* object);
    void removeRootObject(KTObject* object);
    // Not reported: the designer's undo goes through the _edit forms.
    void addConnection(KTUIDObjectConnection* connection);
    void removeConnection(KTUIDObjectConnection* connection);
    void removeFromConnections(KTUIDObjectConnection* connection);
    void _editConnectionsByAddingObject(KTUIDObjectConnection* connection);
    void _editConnectionsByRemovingObject(KTUIDObjectConnection* connection);
    // Both raise "KTNotImplementedException".
    [[noreturn]] void setConnections(KTList* connections);
    [[noreturn]] KTList* getObjects();
    // An outlet that owns its target and is not made at load time.
    void addConnectionForObjectAndTarget(KTObject* object, KTString* key, KTObject* target);
    // A nil argument matches any value.
    KTUIDObjectConnection* getConnectionForObjectAndKey(KTObject* object, KTString* key);
    KTUIDObjectConnection* getConnectionForObjectAndTarget(KTObject* object, KTString* key, KTObject* target);
    KTList* getConnectionsWithObject(KTObject* object);
    KTList* getConnectionsWithTarget(KTObject* target);
    // Among the connections to target, the first association connection whose
    // association is of exactly that class and, with an aspect, binds it.
    KTUIDAssocConnection* getAssocConnectionWithTarget(KTObject* target, KTClassDescription* classDescription, KTString* aspect);
    void removeConnectionForObjectAndKey(KTObject* object, KTString* key);
    void removeConnectionForObjectAndTarget(KTObject* object, KTString* key, KTObject* target);
    // Every connection whose object or target it is.
    void removeConnectionsForObject(KTObject* object);
    // Drops the connections whose ends are not both in the editing context.
    void removeObsoleteConnections();

    //==============================================================================
    // Names, custom classes, custom attributes

    KTDictionary* getObjectNames() const { return _objectNames; }
    KTObject* getObjectWithName(KTString* name);
    // Nil without a name, and (logged) with several.
    KTString* getNameForObject(KTObject* object);
    // Nil removes every name of the object.
    void setNameForObject(KTString* name, KTObject* object);
    // The class name without "KT", then "<name> 1", "<name> 2", ... until free.
    void setDefaultNameForObject(KTObject* object);
    void _editObjectNames(KTDictionary* names);
    void _editObjectCustomClassNames(KTDictionary* names);
    KTString* getCustomClassNameForObject(KTObject* object);
    void setCustomClassNameForObject(KTString* name, KTObject* object);
    void setValueForKeyForCustomObject(KTObject* value, KTString* key, KTObject* object);
    KTObject* getValueForKeyForCustomObject(KTString* key, KTObject* object);
    KTDictionary* getValuesForCustomObject(KTObject* object);

    //==============================================================================
    // The class model

    KTClassModel* getClassModel() const { return _classModel; }
    KTList* getClassDescriptions();
    KTList* getClassnames();
    void setClassDescriptions(KTList* descriptions);
    void addClassDescription(KTClassDescription* description);
    void removeClassDescription(KTClassDescription* description);
    // The model's description of the name, else the registered one.
    KTClassDescription* getClassDescriptionWithClassname(KTString* name);
    KTClassDescription* getClassDescriptionForObject(KTObject* object);
    KTClassDescription* getDestinationClassDescriptionForRelationship(KTRelationship* relationship);
    // The name is spelled so.
    void actualizeClassDescritpions();

    //==============================================================================
    // The designer's editing context, made once on request

    KTEditingContext* makeEditingContext();
    KTEditingContext* getEditingContext() const { return _editingContext; }

    //==============================================================================
    // Class-level

    // "KTUserInterface Document": extension "ktui", HFS type "KTUI".
    static KTFileType* getFileType();
    // The existing folders that "additionalResourceRoots" of the root's
    // "ProjectInfo.plist" names, relative to the root; nil without any.
    static KTList* getAdditionalResourceDirectoriesForResourceRoot(KTFilePath* root);

private:
    void removeReportedConnection(KTUIDObjectConnection* connection);
    KTDictionary* namesWithoutObject(KTObject* object);

    KTList* _rootObjects = nullptr;
    KTList* _connections = nullptr;
    KTClassModel* _classModel = nullptr;
    KTDictionary* _objectNames = nullptr;
    KTDictionary* _objectCustomClassNames = nullptr;
    KTEditingContext* _editingContext = nullptr;
    KTDictionary* _objectCustomAttributes = nullptr;
};

KTObject* _KTNew_KTUIDesignerDoc();
