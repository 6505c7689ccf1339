// The loader of interface-definition files.
#include "KTUserInterface/Definitions/KTUIDLoader.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Definitions/KTUIDAssocConnection.h"
#include "KTUserInterface/Definitions/KTUIDCustomObject.h"
#include "KTUserInterface/Definitions/KTUIDObjectConnection.h"
#include "KTUserInterface/Definitions/KTUIDesignerDoc.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Finds an interface-definition file, decodes it and makes its objects ready for use. Loads by
// name resolve a path first; all loads then reach loadWithNamedObjects, which registers resource
// folders around decode. There the unarchiver calls the loader back to choose, shield and collect
// objects, after which connections are made, objects awakened and windows localized, in that
// order. The caller's dictionary serves as _namedObjects itself, so after a load it also holds the
// objects the file names.
KT_IMPLEMENT_CLASS(KTUIDLoader, KTObject)

namespace {

// Main thread only.
KTList* gSearchPaths = nullptr;
bool gAutolocalisationEnabled = true;

// A missing path gives an empty text, so the result can always go to a %s of the log.
const char* posixText(KTFilePath* path)
{
    KTString* posix = path ? path->getPosixPath() : nullptr;
    return posix ? posix->getCString() : "";
}

// Null for a missing entry, a missing key and a value that is not a string alike, so callers need
// a single test.
KTString* stringFor(KTDictionary* entry, const char* key)
{
    return entry ? KTCast<KTString>(entry->getObjectForKey(KTString::createStaticWithConstCString(key))) : nullptr;
}

// Compares the class itself, not its ancestors: an object of a KTWindow subclass is not exactly a
// KTWindow.
bool isExactly(KTObject* object, KTClassDescription* description)
{
    return object && object->getClassDescription() == description;
}

// The owner's value for key when it is of kind classname, else the only
// named object of that kind, else the one of fallbackName or the last.
KTObject* findLoaded(KTObject* owner, KTDictionary* objects, const char* key, const char* classname,
    const char* fallbackName, const char* message)
{
    KTString* kind = KTString::createStaticWithConstCString(classname);
    if (owner) {
        KTObject* value = nullptr;
        // An owner without the key is no failure.
        KTCatchException([&] { value = owner->getValueForKey(KTString::createStaticWithConstCString(key)); });
        // An owner's value of another kind is passed over and the search goes on among the named
        // objects.
        if (value && value->isKindOfClassWithName(kind))
            return value;
    }
    KTObject* last = nullptr;
    int count = 0;
    KTList* values = objects ? objects->getAllObjects() : nullptr;
    for (int i = 0; values && i < values->getCount(); ++i) {
        KTObject* value = values->getObjectAtIndex(i);
        if (value && value->isKindOfClassWithName(kind)) {
            last = value;
            ++count;
        }
    }
    // With windows named "Main" and "Window", the second is returned by its name. With "Main" and
    // "Extra" the message is logged and the last in the dictionary's order is taken. A single
    // match needs no name, and no match gives null.
    if (count > 1) {
        KTObject* named = objects->getObjectForKey(KTString::createStaticWithConstCString(fallbackName));
        if (named && named->isKindOfClassWithName(kind))
            return named;
        KTLog("%s", message);
        return last;
    }
    return last;
}

} // namespace

void KTUIDLoader::releaseObjects()
{
    KTReleaseAndClear(_root);
    KTReleaseAndClear(_loadedObjects);
    KTReleaseAndClear(_namedObjects);
    KTReleaseAndClear(_keptEntry);
    KTReleaseAndClear(_loadingFilePath);
    KTObject::releaseObjects();
}

//==============================================================================
// Search folders

void KTUIDLoader::addSearchPath(KTFilePath* folder)
{
    if (folder)
        getSearchPaths()->addObject(folder);
}

// The list is made on first use and kept from then on. findFilePathForName reads the variable
// directly and so copes with a list not made yet.
KTList* KTUIDLoader::getSearchPaths()
{
    if (!gSearchPaths)
        gSearchPaths = KTNewObject<KTList>();
    return gSearchPaths;
}

// Accepts a plain file name only, so the path built from it stays directly in a search folder:
// "details" passes, while "sub/details" and ".." do not. A zero character is refused because it
// would cut the name short as C text.
bool KTUIDLoader::isValidDefinitionName(KTString* name)
{
    if (!name || name->getLength() == 0 || name->isEqualToCString(".") || name->isEqualToCString(".."))
        return false;
    for (int i = 0; i < name->getLength(); ++i) {
        const char c = name->getCharAtIndex(i);
        if (c == '/' || c == 0)
            return false;
    }
    return true;
}

KTFilePath* KTUIDLoader::findFilePathForName(KTString* name)
{
    if (!isValidDefinitionName(name)) {
        KTLog("KTUIDLoader: %s is not the name of a definition.", name ? name->getCString() : "");
        return nullptr;
    }
    // Only logged: with a count of 0 the loops below do nothing and the result is null.
    if (!gSearchPaths || gSearchPaths->getCount() == 0)
        KTLog("KTUIDLoader: not resource search path available.");
    const int count = gSearchPaths ? gSearchPaths->getCount() : 0;
    KTString* withExtension = KTString::createWithFormat("%@.ktui", name);
    // The folder added last is searched first. If folders A and B were added in that order and
    // both hold the definition, B's file is used.
    for (int i = count - 1; i >= 0; --i) {
        auto* folder = KTCast<KTFilePath>(gSearchPaths->getObjectAtIndex(i));
        if (!folder)
            continue;
        // Two spellings are tried in each folder before the next one: for "details", the type
        // "KTUI" and then "details.ktui". The difference matters where file names are
        // case-sensitive.
        KTFilePath* exact = folder->getPathToFileWithNameAndType(name, KTSTR("KTUI"));
        if (exact && exact->isFile())
            return exact;
        KTFilePath* named = folder->getPathToFileWithNameAndType(withExtension, nullptr);
        if (named && named->isFile())
            return named;
    }
    KTLog("KTUIDLoader: %s not found in the following folders:", name->getCString());
    for (int i = 0; i < count; ++i)
        KTLog("%s", posixText(KTCast<KTFilePath>(gSearchPaths->getObjectAtIndex(i))));
    return nullptr;
}

//==============================================================================
// Loading

bool KTUIDLoader::loadWithNameAndObjects(KTString* name, KTDictionary* objects)
{
    KTFilePath* path = findFilePathForName(name);
    return path ? loadWithPathAndObjects(path, objects) : false;
}

bool KTUIDLoader::loadWithNameAndFilesOwner(KTString* name, KTObject* owner)
{
    return loadWithNameAndObjects(name, KTDictionary::createWithObjectsAndKeys(owner, KTSTR("Files Owner"), nullptr));
}

bool KTUIDLoader::loadWithPathAndObjects(KTFilePath* path, KTDictionary* objects)
{
    // This loader goes with the caller's autorelease pool. A caller who wants getObjectWithName or
    // showWindows afterwards makes its own loader and calls loadWithNamedObjects.
    KTUIDLoader* loader = KTNewObject<KTUIDLoader>();
    loader->autorelease();
    return loader->loadWithNamedObjects(path, objects);
}

bool KTUIDLoader::loadWithPathAndFilesOwner(KTFilePath* path, KTObject* owner)
{
    return loadWithPathAndObjects(path, KTDictionary::createWithObjectsAndKeys(owner, KTSTR("Files Owner"), nullptr));
}

bool KTUIDLoader::loadWithFilesOwner(KTFilePath* path, KTObject* owner)
{
    return loadWithNamedObjects(path, KTDictionary::createWithObjectsAndKeys(owner, KTSTR("Files Owner"), nullptr));
}

bool KTUIDLoader::loadWithNamedObjects(KTFilePath* path, KTDictionary* objects)
{
    // Required because keyValueUnarchiverDidDecodeObject looks names up in the dictionary and adds
    // to it without testing for null.
    KTAssert(objects);
    // Resources the file names (images, sounds, texts) are found beside it;
    // a language folder brings its parent along.
    KTList* folders = KTList::createWithObjects(nullptr);
    // A file in Main/German.lproj brings in German.lproj and then Main; a file in Main brings in
    // Main alone.
    if (KTFilePath* folder = path ? path->getDirectory() : nullptr) {
        folders->addObject(folder);
        KTString* posix = folder->getPosixPath();
        if (posix && posix->hasSuffix(KTSTR(".lproj")))
            if (KTFilePath* parent = folder->getDirectory())
                folders->addObject(parent);
    }
    // Without an application no folder is registered, but the load goes ahead.
    KTApplication* application = KTApplication::getApplication();
    if (application)
        for (int i = folders->getCount() - 1; i >= 0; --i)
            application->registerResourceDirectory(static_cast<KTFilePath*>(folders->getObjectAtIndex(i)));

    KTAssign(_loadingFilePath, path);
    bool loaded = false;
    // Caught only to reach the unregistering below; the exception is raised again afterwards.
    KTException* failure = KTCatchException([&] { loaded = decode(path, objects); });
    if (failure)
        failure->retain();

    // Put back on every way out, a raising decode included.
    if (application)
        for (int i = folders->getCount() - 1; i >= 0; --i)
            application->unregisterResourceDirectory(static_cast<KTFilePath*>(folders->getObjectAtIndex(i)));
    if (failure) {
        failure->autorelease();
        failure->raise();
    }
    return loaded;
}

// Steps 3 to 12 of a load: the pool, the cache switch and the unarchiver
// are put back whether or not decoding raises.
bool KTUIDLoader::decode(KTFilePath* path, KTDictionary* objects)
{
    // The classes every file may name are known before the file is read.
    KTUIDesignerDoc::getClassDescriptionOfClass();
    KTUIDObjectConnection::getClassDescriptionOfClass();
    KTUIDAssocConnection::getClassDescriptionOfClass();
    KTUIDCustomObject::getClassDescriptionOfClass();
    KTUIDCustomView::getClassDescriptionOfClass();
    // Whatever decoding autoreleases goes when this pool is released, so results that must outlast
    // it are retained in members or in the caller's dictionary.
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTAssign(_namedObjects, objects);
    KTReleaseAndClear(_root);
    KTReleaseAndClear(_loadedObjects);
    _loadedObjects = KTNewObject<KTList>();
    // Remembers whether this load turned the cache on. A load started during another finds it on
    // already and leaves it on for the outer one.
    const bool switchedCacheOn = !KTKeyValueUnarchiver::isCachingEnabled();
    if (switchedCacheOn)
        KTKeyValueUnarchiver::setChachingEnabled(true);

    KTKeyValueUnarchiver* unarchiver = KTNewObject<KTKeyValueUnarchiver>();
    // Awakening waits for the loop below: done by the unarchiver, it would come before the
    // connections exist.
    unarchiver->setAwakesObjectsAfterDecoding(false);
    unarchiver->setKeyValueUnarchiverDelegate(this);
    unarchiver->setUserInfo(KTDictionary::createWithObjectsAndKeys(KTNumber::createWithBoolValue(true),
        KTSTR("KTCoderLoadingUserInterface"), this, KTSTR("KTCoderLoadingKTUIDLoader"), nullptr));

    bool loaded = false;
    KTException* failure = KTCatchException([&] {
        KTObject* root = unarchiver->getRootObjectWithContentsOfFile(path);
        // A null root or one of another class is no exception: it is logged and the load returns
        // false.
        if (isExactly(root, KTUIDesignerDoc::getClassDescriptionOfClass())) {
            KTAssign(_root, static_cast<KTUIDesignerDoc*>(root));
            // Must come before the awakening, so that an object waking up finds its connections
            // made. A failure here raises and skips both awakening and localizing.
            _establishConnections();
            for (int i = 0; i < _loadedObjects->getCount(); ++i)
                _loadedObjects->getObjectAtIndex(i)->awakeAfterUsingCoder(unarchiver);
            loaded = true;
        } else {
            KTLog("KTUIDLoader: Cannot load resource from %s", posixText(path));
        }
        // Comes after the awakening, so it also covers texts that objects set while waking up.
        if (gAutolocalisationEnabled)
            localizeWithLocal(KTLocale::getUserLocale(), nullptr);
    });
    if (failure) {
        // Retained because the release of the pool below could free it. Dropping the root makes
        // getRootObjects return null after a failed load.
        failure->retain();
        KTReleaseAndClear(_root);
    }
    // Should anything still hold the unarchiver, it must not call back into this loader.
    unarchiver->setKeyValueUnarchiverDelegate(nullptr);
    unarchiver->release();
    if (switchedCacheOn)
        KTKeyValueUnarchiver::setChachingEnabled(false);
    // An exception between the two decoding callbacks can leave a kept entry behind.
    KTReleaseAndClear(_keptEntry);
    pool->release();
    if (failure) {
        // The inner pool is gone by now, so the exception joins the caller's pool and lives on
        // while it is raised.
        failure->autorelease();
        failure->raise();
    }
    return loaded;
}

//==============================================================================
// Unarchiver delegate

KTObject* KTUIDLoader::keyValueUnarchiverWillCreateObject(KTKeyValueUnarchiver*, KTDictionary* entry)
{
    if (!entry)
        return nullptr;
    // _namedObjects also grows during the load, so a second entry with the same name gets the
    // object decoded for the first.
    if (KTString* name = stringFor(entry, "UIDObjectName"))
        if (KTObject* supplied = _namedObjects ? _namedObjects->getObjectForKey(name) : nullptr)
            return supplied;

    if (KTString* custom = stringFor(entry, "UIDCustomClassName")) {
        KTClassDescription* description = KTClassDescription::getRegisteredClassDescriptionWithName(custom);
        // A class that is unknown or cannot be instantiated does not stop the load: it is logged
        // and the entry is decoded as the placeholder.
        if (!description || !description->canCreateNewObjects()) {
            KTLog("Cannot create a %s. ClassDescription not loaded.", custom->getCString());
            return nullptr;
        }
        KTObject* object = description->newObject();
        KTAssert(object);
        object->initNewObject();
        object->autorelease();
        return object;
    }

    KTString* isa = stringFor(entry, "@isa");
    if (isa && isa->isEqualToCString("KTClassDescription")) {
        KTString* classname = stringFor(entry, "classname");
        KTClassDescription* registered = classname ? KTClassDescription::getRegisteredClassDescriptionWithName(classname) : nullptr;
        // The key set below is a mark, and its presence alone counts:
        // keyValueUnarchiverWillDecodeObject then empties the entry, so that decoding finds
        // nothing to write into the shared object. An unregistered description is left to be
        // decoded from the file.
        if (registered) {
            // The program's own description stands; the file changes nothing of it.
            entry->setObjectForKey(KTString::getEmptyString(), KTSTR("@isaRuntimeClass"));
            return registered;
        }
    }
    if (isa && isa->isEqualToCString("KTImage")) {
        KTString* resourceName = stringFor(entry, "resourceName");
        KTAppearance* appearance = resourceName ? KTAppearance::getCurrentAppearance() : nullptr;
        // Without a resource name, an appearance or a matching image, the image is decoded from
        // the file like other objects.
        if (KTImage* image = appearance ? appearance->getImageWithName(resourceName) : nullptr) {
            // Decoding the appearance's own image must not change it.
            entry->setObjectForKey(KTString::getEmptyString(), KTSTR("@isaRuntimeClass"));
            return image;
        }
    }
    return nullptr;
}

// Runs between choosing an object and keyValueUnarchiverDidDecodeObject. A marked entry is copied
// to _keptEntry and emptied for the length of the decoding; the other callback fills it again.
// Entries without the mark pass through untouched.
void KTUIDLoader::keyValueUnarchiverWillDecodeObject(KTKeyValueUnarchiver*, KTObject*, KTDictionary* entry)
{
    KTReleaseAndClear(_keptEntry);
    if (entry && entry->containsKey(KTSTR("@isaRuntimeClass"))) {
        // The copy must be made before the entry is emptied, and it is retained because it has to
        // last until the next callback.
        _keptEntry = KTDictionary::createWithDictionary(entry);
        _keptEntry->retain();
        entry->removeAllObjects();
    }
}

void KTUIDLoader::keyValueUnarchiverDidDecodeObject(KTKeyValueUnarchiver*, KTObject* object, KTDictionary* entry)
{
    // This list feeds the awakening and the localizing at the end of decode.
    _loadedObjects->addObject(object);
    // An emptied entry has lost its name as well, so the kept copy is asked instead.
    KTString* name = stringFor(_keptEntry ? _keptEntry : entry, "UIDObjectName");
    // The first object under a name stays: neither a supplied object nor an earlier one from the
    // file is replaced.
    if (name && !_namedObjects->containsKey(name)) {
        _namedObjects->setObjectForKey(object, name);
        // Reached only if the caller supplied no "Files Owner", since a supplied one is already in
        // the dictionary.
        if (_makesFilesOwnerAWindowController && name->isEqualToCString("Files Owner"))
            object->setValueForKey(KTNumber::createWithBoolValue(true), KTSTR("isControllingWindow"));
    }
    if (_keptEntry && entry) {
        // The cached file stays as it was read, for the next load.
        entry->setObjects(_keptEntry);
        // The copy was taken with the mark in it. Left in place, the mark would empty the entry on
        // a later load even if no shared object was chosen.
        entry->removeObjectForKey(KTSTR("@isaRuntimeClass"));
        KTReleaseAndClear(_keptEntry);
    }
}

//==============================================================================
// After the decoding

void KTUIDLoader::_establishConnections()
{
    KTList* connections = _root ? _root->getConnections() : nullptr;
    for (int i = 0; connections && i < connections->getCount(); ++i) {
        // List entries that are not object connections are passed over, as are connections that
        // need no establishing.
        auto* connection = KTCast<KTUIDObjectConnection>(connections->getObjectAtIndex(i));
        if (!connection || !connection->needsToBeEstablished())
            continue;
        // One pool for each connection frees its temporary objects before the next is made.
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        KTException* failure = KTCatchException([&] { connection->establishConnection(); });
        // The exception has to outlive the connection's pool. The first failure ends the loop:
        // later connections are not made, and the error passes through decode to the caller.
        if (failure)
            failure->retain();
        pool->release();
        if (failure) {
            failure->autorelease();
            failure->raise();
        }
    }
}

void KTUIDLoader::_notifyObjects() {}

void KTUIDLoader::localizeWithLocal(KTLocale* locale, KTString*)
{
    // Only objects that are exactly KTWindow are localized, wherever they stand in the file. The
    // second argument is not used.
    KTClassDescription* window = KTWindow::getClassDescriptionOfClass();
    for (int i = 0; _loadedObjects && i < _loadedObjects->getCount(); ++i)
        if (isExactly(_loadedObjects->getObjectAtIndex(i), window))
            static_cast<KTWindow*>(_loadedObjects->getObjectAtIndex(i))->localizeWithLocal(locale, nullptr);
}

void KTUIDLoader::showWindows()
{
    // Looks at the document's root objects only, not at everything decoded. Before a load or after
    // a failed one there are none and nothing happens.
    KTList* roots = getRootObjects();
    KTClassDescription* window = KTWindow::getClassDescriptionOfClass();
    for (int i = 0; roots && i < roots->getCount(); ++i)
        if (isExactly(roots->getObjectAtIndex(i), window))
            static_cast<KTWindow*>(roots->getObjectAtIndex(i))->orderFront();
}

KTObject* KTUIDLoader::getObjectWithName(KTString* name)
{
    // Finds both the objects the caller supplied and those named in the file.
    return _namedObjects && name ? _namedObjects->getObjectForKey(name) : nullptr;
}

KTList* KTUIDLoader::getRootObjects() { return _root ? _root->getRootObjects() : nullptr; }

//==============================================================================
// Files read as property lists

KTDictionary* KTUIDLoader::getObjectsFromFileWithName(KTString* name)
{
    KTAssert(name);
    KTFilePath* path = findFilePathForName(name);
    // Returns the file's raw entries: no object is created from them, no connection made. Null if
    // the file is not found.
    return path ? KTDictionary::createWithXMLFilePath(path) : nullptr;
}

KTObject* KTUIDLoader::getObjectFromFileWithNameForKey(KTString* name, KTString* key)
{
    KTAssert(name);
    KTAssert(key);
    // The file is looked up and read again on every call; for several keys, call
    // getObjectsFromFileWithName once and keep its result.
    KTDictionary* objects = getObjectsFromFileWithName(name);
    return objects ? objects->getObjectForKey(key) : nullptr;
}

//==============================================================================
// Finding loaded objects

KTList* KTUIDLoader::findLoadedObjectsWithClassname(KTObject*, KTDictionary* objects, KTString* classname)
{
    // The result is a list even for a null dictionary or class name, and then it is empty. The
    // owner plays no part.
    KTList* found = KTList::createWithObjects(nullptr);
    KTList* values = objects ? objects->getAllObjects() : nullptr;
    for (int i = 0; values && classname && i < values->getCount(); ++i)
        if (KTObject* value = values->getObjectAtIndex(i); value && value->isKindOfClassWithName(classname))
            found->addObject(value);
    return found;
}

KTObject* KTUIDLoader::findLoadedDisplayGroup(KTObject* owner, KTDictionary* objects)
{
    return findLoaded(owner, objects, "displayGroup", "KTDisplayGroup", "DisplayGroup",
        "KTModuleView: loaded module was more than one displayGroup, but none is connected to the file owner, nor  do we have one named 'DisplayGroup'");
}

KTObject* KTUIDLoader::findLoadedWindow(KTObject* owner, KTDictionary* objects)
{
    return findLoaded(owner, objects, "window", "KTWindow", "Window",
        "KTModuleView: loaded module was more than one window, but none is connected to the file owner, nor  do we have one named 'Window'");
}

void KTUIDLoader::propagateEditingContext(KTEditingContext* context, KTDictionary* objects)
{
    KTList* values = objects ? objects->getAllObjects() : nullptr;
    for (int i = 0; context && values && i < values->getCount(); ++i) {
        auto* group = KTCast<KTDisplayGroup>(values->getObjectAtIndex(i));
        if (!group)
            continue;
        // Only gaps are filled, and each on its own: a group with its own editing context but no
        // fetch handler keeps the first and receives the second. A null context changes nothing.
        if (!group->getOwnEditingContext())
            group->setEditingContext(context);
        if (!group->getFetchHandler())
            group->setFetchHandler(context);
    }
}

// Shared by all loaders and read near the end of decode, so a change also affects a load already
// under way.
void KTUIDLoader::setAutolocalisationEnabled(bool enabled) { gAutolocalisationEnabled = enabled; }
bool KTUIDLoader::isAutolocalisationEnabled() { return gAutolocalisationEnabled; }
