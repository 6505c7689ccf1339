// KTUIDLoader: finds interface-definition files by name in the resource
// folders and loads them. A load decodes the file's object graph, lets the
// caller's objects stand in for the file's named placeholders ("Files
// Owner" above all), makes the outlet and association connections, wakes
// every object and localises the windows. The caller's dictionary of named
// objects is the channel both ways: placeholders in, the file's named
// objects ("Window", "DisplayGroup", ...) out.
//
//     KTDictionary* objects = KTDictionary::createWithObjectsAndKeys(controller, KTSTR("Files Owner"), nullptr);
//     if (!KTUIDLoader::loadWithNameAndObjects(KTSTR("OVInfoPanel"), objects))
//         ...                                   // no such definition
//     KTWindow* window = (KTWindow*)KTUIDLoader::findLoadedWindow(controller, objects);
//
// A definition name is a single file name: names with "/" or NUL, "." and
// ".." are refused, so a name taken from a model value cannot reach outside
// the search folders.
//
// Threads: main thread only; the search folders and the switches are
// process-wide and unguarded.
#pragma once

#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"

class KTEditingContext;
class KTFilePath;
class KTLocale;
class KTUIDesignerDoc;

class KTUIDLoader : public KTObject, public KTKeyValueUnarchiverDelegate {
    KT_DECLARE_CLASS(KTUIDLoader)
public:
    void releaseObjects() override;

    //==============================================================================
    // Unarchiver delegate

    // A placeholder's caller object, an object of the custom class, the
    // program's own class description or the appearance's own image; nil
    // lets the unarchiver make one of the "@isa" class.
    KTObject* keyValueUnarchiverWillCreateObject(KTKeyValueUnarchiver* unarchiver, KTDictionary* entry) override;
    void keyValueUnarchiverWillDecodeObject(KTKeyValueUnarchiver* unarchiver, KTObject* object, KTDictionary* entry) override;
    void keyValueUnarchiverDidDecodeObject(KTKeyValueUnarchiver* unarchiver, KTObject* object, KTDictionary* entry) override;

    //==============================================================================
    // Search folders

    // Searched last added first.
    static void addSearchPath(KTFilePath* folder);
    static KTList* getSearchPaths();
    // In each folder the file named exactly so, then "<name>.ktui"; nil (and
    // the folders in the log) when none has it or the name is no file name.
    static KTFilePath* findFilePathForName(KTString* name);
    static bool isValidDefinitionName(KTString* name);

    //==============================================================================
    // Loading; each answers whether the file's root loaded. Decoding
    // failures raise through, after the load has put back what it changed.

    static bool loadWithNameAndObjects(KTString* name, KTDictionary* objects);
    static bool loadWithNameAndFilesOwner(KTString* name, KTObject* owner);
    static bool loadWithPathAndObjects(KTFilePath* path, KTDictionary* objects);
    static bool loadWithPathAndFilesOwner(KTFilePath* path, KTObject* owner);
    bool loadWithNamedObjects(KTFilePath* path, KTDictionary* objects);
    bool loadWithFilesOwner(KTFilePath* path, KTObject* owner);

    // The file's top-level dictionary as a property list, no object made.
    static KTDictionary* getObjectsFromFileWithName(KTString* name);
    static KTObject* getObjectFromFileWithNameForKey(KTString* name, KTString* key);

    //==============================================================================
    // What a load gave

    // Every value of objects of that kind, in the dictionary's order.
    static KTList* findLoadedObjectsWithClassname(KTObject* owner, KTDictionary* objects, KTString* classname);
    // The owner's "displayGroup" ("window"), else the only one among objects,
    // else (logged) the one named "DisplayGroup" ("Window") or the last.
    static KTObject* findLoadedDisplayGroup(KTObject* owner, KTDictionary* objects);
    static KTObject* findLoadedWindow(KTObject* owner, KTDictionary* objects);
    // Every display group among objects without an editing context gets the
    // context, and the context as fetch handler when it has none.
    static void propagateEditingContext(KTEditingContext* context, KTDictionary* objects);

    static void setAutolocalisationEnabled(bool enabled);
    static bool isAutolocalisationEnabled();

    // The decoded owner is told isControllingWindow = YES.
    void setMakesFilesOwnerAWindowController(bool flag) { _makesFilesOwnerAWindowController = flag; }
    bool makesFilesOwnerAWindowController() const { return _makesFilesOwnerAWindowController; }
    KTFilePath* getLoadingFilePath() const { return _loadingFilePath; }
    KTObject* getObjectWithName(KTString* name);
    KTList* getRootObjects();
    KTUIDesignerDoc* getRoot() const { return _root; }
    // Orders front every root object whose class is exactly KTWindow.
    void showWindows();
    // Localises every loaded object whose class is exactly KTWindow.
    void localizeWithLocal(KTLocale* locale, KTString* table);
    void _establishConnections();
    void _notifyObjects();

private:
    bool decode(KTFilePath* path, KTDictionary* objects);

    KTUIDesignerDoc* _root = nullptr;
    KTList* _loadedObjects = nullptr;
    KTDictionary* _namedObjects = nullptr;
    KTDictionary* _keptEntry = nullptr;
    bool _makesFilesOwnerAWindowController = false;
    KTFilePath* _loadingFilePath = nullptr;
};

KTObject* _KTNew_KTUIDLoader();
