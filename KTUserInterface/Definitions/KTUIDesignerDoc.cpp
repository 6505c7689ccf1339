// The designer document: root of interface-definition files.
#include "KTUserInterface/Definitions/KTUIDesignerDoc.h"

#include "KTFoundation/Archives/KTArchiveCycles.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Model/KTClassModel.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Bindings/KTAssociation.h"
#include "KTUserInterface/Definitions/KTUIDAssocConnection.h"
#include "KTUserInterface/Definitions/KTUIDObjectConnection.h"

#include <cstring>

// Registered without a superclass name, with its members: the loader and the
// designer ask for KTUIDesignerDoc itself, and KTObject gives it no key.
_KT_IMPLEMENT_CLASS(KTUIDesignerDoc, (void)0, nullptr, KTUIDesignerDoc::setUpClassDescription)

namespace {

const char* const kSourceName = "KTUserInterface/KTUserInterfaceDesignerAdds";

// A null wanted value is a wildcard, not a search for an empty slot. Otherwise identity decides:
// two equal but distinct objects do not match.
bool matches(KTObject* wanted, KTObject* actual) { return !wanted || wanted == actual; }

// The wildcard rule holds for keys as well, but names compare by content. A connection without a
// property name therefore matches only when no key is asked for.
bool matchesKey(KTString* wanted, KTString* actual)
{
    return !wanted || (actual && actual->isEqualTo(wanted));
}

} // namespace

// _initWithCoderDirectly walks the persistent keys of this description, so a member has to be
// registered here to be read from a keyed file. _editingContext is not registered and is working
// state only. The last argument tells lists (true) from single objects (false), and decoding
// chooses the class it expects by that.
void KTUIDesignerDoc::setUpClassDescription(KTClassDescription* d)
{
    // The document retains all it is made of: a file in which one of them
    // leads back to the document (its own entry among its connections) is a
    // cycle the readers refuse.
    KTArchiveDeclareRetainedReference(d, KT_RELATIONSHIP_MEMBER(d, KTUIDesignerDoc, _rootObjects, "KTObject", true));
    KTArchiveDeclareRetainedReference(d, KT_RELATIONSHIP_MEMBER(d, KTUIDesignerDoc, _connections, "KTObject", true));
    KTArchiveDeclareRetainedReference(d, KT_RELATIONSHIP_MEMBER(d, KTUIDesignerDoc, _classModel, "KTClassModel", false));
    KTArchiveDeclareRetainedReference(d, KT_RELATIONSHIP_MEMBER(d, KTUIDesignerDoc, _objectNames, "KTDictionary", false));
    KTArchiveDeclareRetainedReference(
        d, KT_RELATIONSHIP_MEMBER(d, KTUIDesignerDoc, _objectCustomClassNames, "KTDictionary", false));
    KTArchiveDeclareRetainedReference(
        d, KT_RELATIONSHIP_MEMBER(d, KTUIDesignerDoc, _objectCustomAttributes, "KTDictionary", false));
}

// Makes every container up front, because the other methods use them without a null test. Decoding
// relies on this too: a value that is absent or of the wrong kind leaves the empty container made
// here in place. The editing context is the exception and waits for makeEditingContext.
void KTUIDesignerDoc::initObject()
{
    KTObject::initObject();
    _rootObjects = KTNewObject<KTList>();
    _connections = KTNewObject<KTList>();
    _classModel = KTNewObject<KTClassModel>();
    _objectNames = KTNewObject<KTDictionary>();
    _objectCustomClassNames = KTNewObject<KTDictionary>();
    _objectCustomAttributes = KTNewObject<KTDictionary>();
}

void KTUIDesignerDoc::releaseObjects()
{
    KTReleaseAndClear(_rootObjects);
    KTReleaseAndClear(_connections);
    KTReleaseAndClear(_classModel);
    KTReleaseAndClear(_objectNames);
    KTReleaseAndClear(_objectCustomClassNames);
    KTReleaseAndClear(_editingContext);
    KTReleaseAndClear(_objectCustomAttributes);
    KTObject::releaseObjects();
}

//==============================================================================
// Archives

KTList* KTUIDesignerDoc::_getKeysToBeEncodedDirectly(KTCoder* coder)
{
    // Works on a copy, so that taking out the two keys cannot alter the list the base class
    // answered. Only encoding is narrowed: _initWithCoderDirectly still reads both keys when a
    // file states them.
    KTList* keys = KTList::createWithList(KTObject::_getKeysToBeEncodedDirectly(coder));
    keys->removeObject(KTSTR("objectNames"));
    keys->removeObject(KTSTR("objectCustomClassNames"));
    return keys;
}

void KTUIDesignerDoc::_initWithCoderDirectly(KTCoder* coder)
{
    // A file states every key it has; what it leaves out stays as made.
    KTList* keys = getClassDescription()->getAllPersistentKeys();
    for (int i = 0; keys && i < keys->getCount(); ++i) {
        auto* key = static_cast<KTString*>(keys->getObjectAtIndex(i));
        if (!coder->hasObjectForKey(key))
            continue;
        // A value of the wrong kind (a damaged file) leaves the member as made.
        KTObject* value = coder->decodeObjectForKey(key);
        // The expected class depends on the kind of relationship. For "rootObjects", a to-many
        // key, the value must be a KTList, so a dictionary stored there is dropped and the empty
        // list stays. For "classModel", a to-one key, it must be a KTClassModel.
        KTRelationship* relationship = getClassDescription()->getRelationshipForKey(key);
        KTClassDescription* destination = relationship && relationship->isToMany()
            ? KTList::getClassDescriptionOfClass()
            : KTClassDescription::getRegisteredClassDescriptionWithName(relationship ? relationship->getDestinationClassname() : nullptr);
        if (value && destination && _KTIsKindOfClassDescription(value, destination))
            _setValueForKeyDirectly(value, key, false);
    }
    // The class descriptions are only parked in the coder's user info here. awakeAfterUsingCoder
    // picks them up under the same key, so the two strings must stay equal.
    if (coder->hasObjectForKey(KTSTR("classDescriptions"))) {
        if (KTList* descriptions = KTCast<KTList>(coder->decodeObjectForKey(KTSTR("classDescriptions")))) {
            KTDictionary* info = coder->getUserInfo();
            // The dictionary is fetched again after being set, so the entry goes into the one the
            // coder really holds, even if the coder keeps a copy.
            if (!info) {
                coder->setUserInfo(KTDictionary::create());
                info = coder->getUserInfo();
            }
            info->setObjectForKey(descriptions, KTSTR("KTUIDesignerDocClassDescriptions"));
        }
    }
}

// Second half of the hand-over begun in _initWithCoderDirectly. By now _classModel is the decoded
// one if the file had one; setting the descriptions earlier could have put them into a model that
// decoding then replaced. Without a coder, user info or a list under the key, the model stays as
// it is.
void KTUIDesignerDoc::awakeAfterUsingCoder(KTCoder* coder)
{
    KTObject::awakeAfterUsingCoder(coder);
    KTDictionary* info = coder ? coder->getUserInfo() : nullptr;
    if (KTList* descriptions = info ? KTCast<KTList>(info->getObjectForKey(KTSTR("KTUIDesignerDocClassDescriptions"))) : nullptr)
        _classModel->setClassDescriptions(descriptions);
}

void KTUIDesignerDoc::encodeWithCoder(KTCoder* coder)
{
    // Keyed coders use the registered members. What follows is the positional form, which carries
    // five members and does not include _objectCustomAttributes.
    if (coder->supportsKeyedEncoding())
        return KTObject::encodeWithCoder(coder);
    // The version tells initWithCoder which layout follows. A change to the order or number of the
    // values below needs a higher version and a matching branch in the reader.
    coder->setVersionForClassname(KTSTR("KTUIDesignerDoc"), 2);
    coder->encodeObject(_rootObjects);
    coder->encodeObject(_connections);
    coder->encodeObject(_classModel);
    coder->encodeObject(_objectNames);
    coder->encodeObject(_objectCustomClassNames);
}

void KTUIDesignerDoc::initWithCoder(KTCoder* coder)
{
    if (coder->supportsKeyedDecoding())
        return KTObject::initWithCoder(coder);
    // Archives up to version 1 have one more object in front. It is read and dropped to move the
    // coder on; without that, the first KTCast would see the extra object and each later member
    // would get its predecessor's value. Version 2 starts directly with the root objects.
    if (coder->getVersionForClassname(KTSTR("KTUIDesignerDoc")) <= 1)
        coder->decodeObject();
    // Wrong kinds read as absent: the made members stay.
    if (KTList* list = KTCast<KTList>(coder->decodeObject()))
        KTAssign(_rootObjects, list);
    if (KTList* list = KTCast<KTList>(coder->decodeObject()))
        KTAssign(_connections, list);
    if (KTClassModel* model = KTCast<KTClassModel>(coder->decodeObject()))
        KTAssign(_classModel, model);
    if (KTDictionary* names = KTCast<KTDictionary>(coder->decodeObject()))
        KTAssign(_objectNames, names);
    if (KTDictionary* names = KTCast<KTDictionary>(coder->decodeObject()))
        KTAssign(_objectCustomClassNames, names);
}

//==============================================================================
// By name

intptr_t KTUIDesignerDoc::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    // Selectors are compared as text, so a renamed method needs its string changed here as well.
    // The type strings given to the typed helpers likewise have to agree with the template types
    // beside them.
    auto is = [selector](const char* name) { return std::strcmp(selector, name) == 0; };
    if (is("getObjects"))
        return KTSetTypedResult<KTList*>("KTList *", arguments, getObjects());
    if (is("getRootObjects"))
        return KTSetTypedResult<KTList*>("KTList *", arguments, getRootObjects());
    if (is("getConnections"))
        return KTSetTypedResult<KTList*>("KTList *", arguments, getConnections());
    if (is("getClassDescriptions"))
        return KTSetTypedResult<KTList*>("KTList *", arguments, getClassDescriptions());
    if (is("getClassnames"))
        return KTSetTypedResult<KTList*>("KTList *", arguments, getClassnames());
    // The first real argument has index 1. The comma expression calls the void method and then
    // yields 0 as the result; the other setters and edit methods below follow the same pattern.
    if (is("setClassDescriptions"))
        return setClassDescriptions(KTGetTypedArgument<KTList*>("KTList *", 1, arguments)), 0;
    if (is("setRootObjects"))
        return setRootObjects(KTGetTypedArgument<KTList*>("KTList *", 1, arguments)), 0;
    if (is("addRootObject"))
        return addRootObject(KTGetTypedArgument<KTObject*>("KTObject *", 1, arguments)), 0;
    if (is("removeRootObject"))
        return removeRootObject(KTGetTypedArgument<KTObject*>("KTObject *", 1, arguments)), 0;
    if (is("_editObjectNames"))
        return _editObjectNames(KTGetTypedArgument<KTDictionary*>("KTDictionary *", 1, arguments)), 0;
    if (is("_editObjectCustomClassNames"))
        return _editObjectCustomClassNames(KTGetTypedArgument<KTDictionary*>("KTDictionary *", 1, arguments)), 0;
    if (is("_editConnectionsByAddingObject"))
        return _editConnectionsByAddingObject(KTGetTypedArgument<KTUIDObjectConnection*>("KTUIDObjectConnection *", 1, arguments)), 0;
    if (is("_editConnectionsByRemovingObject"))
        return _editConnectionsByRemovingObject(KTGetTypedArgument<KTUIDObjectConnection*>("KTUIDObjectConnection *", 1, arguments)), 0;
    if (is("removeFromConnections"))
        return removeFromConnections(KTGetTypedArgument<KTUIDObjectConnection*>("KTUIDObjectConnection *", 1, arguments)), 0;
    // Selectors not matched above go to the base class, so inherited methods stay callable by
    // name.
    return KTObject::invokeMethodWithArguments(selector, arguments);
}

bool KTUIDesignerDoc::respondsToSelector(const char* selector)
{
    for (const char* name : {"getObjects", "getRootObjects", "getConnections", "getClassDescriptions",
             "setClassDescriptions", "setRootObjects", "addRootObject", "removeRootObject"})
        if (std::strcmp(selector, name) == 0)
            return true;
    return KTObject::respondsToSelector(selector);
}

//==============================================================================
// Root objects and connections

void KTUIDesignerDoc::setRootObjects(KTList* objects)
{
    // The document keeps its own list, so later changes to the caller's list do not reach it. Null
    // becomes an empty list, which keeps _rootObjects usable without a test.
    KTList* copy = KTList::createWithList(objects ? objects : KTList::createWithObjects(nullptr));
    // Announced before the assignment, while the member still holds the old list. The edit methods
    // in this class keep the same order, so whoever handles the announcement can still read the
    // old state.
    willSetValueForKey(copy, KTSTR("rootObjects"));
    KTAssign(_rootObjects, copy);
}

void KTUIDesignerDoc::addRootObject(KTObject* object)
{
    // The announcement comes before the list grows, as in setRootObjects. Code that adds to
    // _rootObjects directly would bypass it.
    willAddObjectToRelationshipWithKey(object, KTSTR("rootObjects"));
    _rootObjects->addObject(object);
}

void KTUIDesignerDoc::removeRootObject(KTObject* object)
{
    // Membership is tested by identity, so an equal but different object removes nothing. The test
    // comes before the announcement, so no removal is reported that does not happen.
    if (!object || !_rootObjects->containsObjectIdenticalTo(object))
        return;
    willRemoveObjectFromRelationshipWithKey(object, KTSTR("rootObjects"));
    _rootObjects->removeObjectIdenticalTo(object);
}

// The quiet way to add: nothing is announced. _editConnectionsByAddingObject is the counterpart
// that reports the change to the "connections" relationship first.
void KTUIDesignerDoc::addConnection(KTUIDObjectConnection* connection) { _connections->addObject(connection); }

void KTUIDesignerDoc::removeConnection(KTUIDObjectConnection* connection)
{
    // The list may hold the last reference. The extra retain keeps the connection alive through
    // willRemove and the removal, until this method returns.
    KTRef<KTUIDObjectConnection> keep = KTRef<KTUIDObjectConnection>::retain(connection);
    if (!connection || !_connections->containsObjectIdenticalTo(connection))
        return;
    // The connection is told while it is still in the list. Unlike removeReportedConnection, this
    // path does not announce a change of the relationship.
    connection->willRemove();
    _connections->removeObjectIdenticalTo(connection);
}

void KTUIDesignerDoc::removeFromConnections(KTUIDObjectConnection* connection) { removeConnection(connection); }

void KTUIDesignerDoc::_editConnectionsByAddingObject(KTUIDObjectConnection* connection)
{
    willAddObjectToRelationshipWithKey(connection, KTSTR("connections"));
    _connections->addObject(connection);
}

void KTUIDesignerDoc::_editConnectionsByRemovingObject(KTUIDObjectConnection* connection) { removeReportedConnection(connection); }

// The announced removal behind the edit method and the removeConnection...For... family. The order
// is fixed: membership test, announcement, willRemove, then the list. A null or unknown connection
// ends at the test without any effect.
void KTUIDesignerDoc::removeReportedConnection(KTUIDObjectConnection* connection)
{
    if (!connection || !_connections->containsObjectIdenticalTo(connection))
        return;
    // Retained before the first call out, since the announcement or willRemove may run code that
    // lets go of the connection.
    KTRef<KTUIDObjectConnection> keep = KTRef<KTUIDObjectConnection>::retain(connection);
    willRemoveObjectFromRelationshipWithKey(connection, KTSTR("connections"));
    connection->willRemove();
    _connections->removeObjectIdenticalTo(connection);
}

void KTUIDesignerDoc::setConnections(KTList*) { _KTRaiseNotImplemented("setConnections", kSourceName); }

KTList* KTUIDesignerDoc::getObjects() { _KTRaiseNotImplemented("getObjects", kSourceName); }

void KTUIDesignerDoc::addConnectionForObjectAndTarget(KTObject* object, KTString* key, KTObject* target)
{
    // The flags are ownsTarget = true and needsToBeEstablished = false. The connection comes
    // autoreleased from the factory, so the list has to retain it for it to last.
    addConnection(KTUIDObjectConnection::createWithParameters(object, key, target, true, false));
}

KTUIDObjectConnection* KTUIDesignerDoc::getConnectionForObjectAndKey(KTObject* object, KTString* key)
{
    // The null target is the wildcard of matches(), so the first connection with this object and
    // key is found whatever it points to, including one without a target.
    return getConnectionForObjectAndTarget(object, key, nullptr);
}

// Answers the first match in list order, and each null argument widens the search. With
// connections (a, "x", t) and (a, "y", t), asking for (a, null, t) gives the first and (a, "y",
// null) the second. Three nulls give the first connection of all. Entries that are not connections
// are skipped.
KTUIDObjectConnection* KTUIDesignerDoc::getConnectionForObjectAndTarget(KTObject* object, KTString* key, KTObject* target)
{
    for (int i = 0; i < _connections->getCount(); ++i) {
        auto* connection = KTCast<KTUIDObjectConnection>(_connections->getObjectAtIndex(i));
        if (connection && matches(object, connection->getObject()) && matchesKey(key, connection->getPropertyName())
            && matches(target, connection->getTarget()))
            return connection;
    }
    return nullptr;
}

// Here null is no wildcard: the comparison is direct, so a null object finds the connections that
// have none. The result is a new list, empty when nothing matches, and can be walked while
// _connections changes.
KTList* KTUIDesignerDoc::getConnectionsWithObject(KTObject* object)
{
    KTList* found = KTList::createWithObjects(nullptr);
    for (int i = 0; i < _connections->getCount(); ++i)
        if (auto* connection = KTCast<KTUIDObjectConnection>(_connections->getObjectAtIndex(i)); connection && connection->getObject() == object)
            found->addObject(connection);
    return found;
}

// The counterpart for the other end, with the same direct comparison. Association connections are
// included if they point at the target; getAssocConnectionWithTarget filters them out of this
// result.
KTList* KTUIDesignerDoc::getConnectionsWithTarget(KTObject* target)
{
    KTList* found = KTList::createWithObjects(nullptr);
    for (int i = 0; i < _connections->getCount(); ++i)
        if (auto* connection = KTCast<KTUIDObjectConnection>(_connections->getObjectAtIndex(i)); connection && connection->getTarget() == target)
            found->addObject(connection);
    return found;
}

// Narrows the connections of a target to the first association of one class. The class description
// is compared by pointer, so an association of a subclass does not count.
KTUIDAssocConnection* KTUIDesignerDoc::getAssocConnectionWithTarget(KTObject* target, KTClassDescription* classDescription, KTString* aspect)
{
    KTList* candidates = getConnectionsWithTarget(target);
    for (int i = 0; i < candidates->getCount(); ++i) {
        auto* connection = KTCast<KTUIDAssocConnection>(candidates->getObjectAtIndex(i));
        KTAssociation* association = connection ? connection->getAssociation() : nullptr;
        if (!association || association->getClassDescription() != classDescription)
            continue;
        // Without an aspect the first association of the class will do. With one, the association
        // must have a display group key bound to it; otherwise the search goes on to the next
        // candidate.
        if (!aspect || association->getDisplayGroupKeyForAspect(aspect))
            return connection;
    }
    return nullptr;
}

// Removes at most one connection, the first that matches. The wildcards of the search apply here
// too: a null key removes the first connection of the object, whatever its property.
void KTUIDesignerDoc::removeConnectionForObjectAndKey(KTObject* object, KTString* key)
{
    if (KTUIDObjectConnection* connection = getConnectionForObjectAndKey(object, key))
        removeReportedConnection(connection);
}

// Also removes a single match. To clear everything that touches an object, use
// removeConnectionsForObject.
void KTUIDesignerDoc::removeConnectionForObjectAndTarget(KTObject* object, KTString* key, KTObject* target)
{
    if (KTUIDObjectConnection* connection = getConnectionForObjectAndTarget(object, key, target))
        removeReportedConnection(connection);
}

// Covers both directions: connections that start at the object and those that point to it. The
// walk runs backwards, so removing an entry does not shift those still to be visited.
void KTUIDesignerDoc::removeConnectionsForObject(KTObject* object)
{
    for (int i = _connections->getCount() - 1; i >= 0; --i) {
        // A removal calls out and may take further connections with it. If the list shrinks from 5
        // to 2 while i is 4, the indexes 3 and 2 are passed over and the walk resumes at 1.
        if (i >= _connections->getCount())
            continue;
        auto* connection = KTCast<KTUIDObjectConnection>(_connections->getObjectAtIndex(i));
        if (connection && (connection->getObject() == object || connection->getTarget() == object))
            removeReportedConnection(connection);
    }
}

void KTUIDesignerDoc::removeObsoleteConnections()
{
    for (int i = _connections->getCount() - 1; i >= 0; --i) {
        if (i >= _connections->getCount())
            continue;
        auto* connection = KTCast<KTUIDObjectConnection>(_connections->getObjectAtIndex(i));
        if (!connection)
            continue;
        KTObject* object = connection->getObject();
        KTObject* target = connection->getTarget();
        // A connection is kept only when both ends exist and the editing context contains them.
        // makeEditingContext therefore has to run before this method.
        if (_editingContext && object && target && _editingContext->containsObject(object) && _editingContext->containsObject(target))
            continue;
        if (!_editingContext || !object || !target)
            KTLog("KTUIDesignerDoc::removeObsoleteConnections() called without editing context.");
        removeReportedConnection(connection);
    }
}

//==============================================================================
// Names, custom classes, custom attributes

KTObject* KTUIDesignerDoc::getObjectWithName(KTString* name) { return name ? _objectNames->getObjectForKey(name) : nullptr; }

// Looks the dictionary up backwards, from value to key. An object with no name and one with
// several both give null; only the second case is logged, so null does not prove that the object
// is unnamed.
KTString* KTUIDesignerDoc::getNameForObject(KTObject* object)
{
    KTList* names = _objectNames->getKeysForObject(object);
    if (!names || names->getCount() == 0)
        return nullptr;
    if (names->getCount() > 1) {
        KTLog("KTUIDesignerDoc: multiple names for one object defined.");
        return nullptr;
    }
    return KTCast<KTString>(names->getObjectAtIndex(0));
}

// Answers a changed copy and leaves _objectNames alone, so that _editObjectNames can announce the
// new dictionary while the old one is still in place.
KTDictionary* KTUIDesignerDoc::namesWithoutObject(KTObject* object)
{
    KTDictionary* names = KTDictionary::createWithDictionary(_objectNames);
    names->removeKeysForObject(object);
    return names;
}

// All earlier names of the object go first, so it ends up with one name, or with none when name is
// null. A name that belongs to another object moves over to this one, because a dictionary key
// holds one value; setDefaultNameForObject avoids this by looking for a free name.
void KTUIDesignerDoc::setNameForObject(KTString* name, KTObject* object)
{
    KTDictionary* names = namesWithoutObject(object);
    if (name)
        names->setObjectForKey(object, name);
    _editObjectNames(names);
}

// The object must not be null, since its class description is read at once.
void KTUIDesignerDoc::setDefaultNameForObject(KTObject* object)
{
    KTString* classname = object->getClassDescription()->getClassname();
    // Drops a leading "KT" of two characters: "KTWindow" gives "Window", while "OVPanel" stays
    // whole.
    KTString* base = classname->hasPrefix(KTSTR("KT")) ? classname->getSubstringFromIndex(2) : classname;
    KTString* name = base;
    // Counts up until the name is free. With "Window" and "Window 1" taken, the loop tries
    // "Window", then "Window 1", and stops at "Window 2". An object's own present name counts as
    // taken, so a second call for the same object changes its name.
    for (int counter = 1; _objectNames->containsKey(name); ++counter)
        name = KTString::createWithFormat("%@ %i", base, counter);
    setNameForObject(name, object);
}

// Stores the dictionary passed in and makes no copy itself, so callers build a fresh one for each
// edit. It must not be null, because the name lookups use _objectNames untested.
void KTUIDesignerDoc::_editObjectNames(KTDictionary* names)
{
    willSetValueForKey(names, KTSTR("objectNames"));
    KTAssign(_objectNames, names);
}

// Same contract as _editObjectNames: a dictionary made for this edit, not null, and announced
// before it replaces the old one.
void KTUIDesignerDoc::_editObjectCustomClassNames(KTDictionary* names)
{
    willSetValueForKey(names, KTSTR("objectCustomClassNames"));
    KTAssign(_objectCustomClassNames, names);
}

// The dictionary is keyed by the object itself and searched by identity, so two equal objects can
// have different custom classes. Null means that the object has none.
KTString* KTUIDesignerDoc::getCustomClassNameForObject(KTObject* object)
{
    return object ? KTCast<KTString>(_objectCustomClassNames->getObjectForKeyIdenticalTo(object)) : nullptr;
}

void KTUIDesignerDoc::setCustomClassNameForObject(KTString* name, KTObject* object)
{
    KTDictionary* names = KTDictionary::createWithDictionary(_objectCustomClassNames);
    if (names->hasKeyIdenticalTo(object))
        names->removeObjectForKey(object);
    if (name)
        names->setObjectForKeyIdenticalTo(name, object);
    _editObjectCustomClassNames(names);
}

void KTUIDesignerDoc::setValueForKeyForCustomObject(KTObject* value, KTString* key, KTObject* object)
{
    auto* values = KTCast<KTDictionary>(_objectCustomAttributes->getObjectForKeyIdenticalTo(object));
    if (!values) {
        values = KTDictionary::create();
        _objectCustomAttributes->setObjectForKeyIdenticalTo(values, object);
    }
    willSetValueForKey(_objectCustomAttributes, KTSTR("objectCustomAttributes"));
    values->setObjectForKey(value, key);
}

// Null can mean that the object has no custom values at all or just none for this key;
// getValuesForCustomObject tells the two apart.
KTObject* KTUIDesignerDoc::getValueForKeyForCustomObject(KTString* key, KTObject* object)
{
    KTDictionary* values = getValuesForCustomObject(object);
    return values ? values->getObjectForKey(key) : nullptr;
}

// Answers the stored dictionary, not a copy, so a change made to it changes the document without
// an announcement.
KTDictionary* KTUIDesignerDoc::getValuesForCustomObject(KTObject* object)
{
    return object ? KTCast<KTDictionary>(_objectCustomAttributes->getObjectForKeyIdenticalTo(object)) : nullptr;
}

//==============================================================================
// The class model

KTList* KTUIDesignerDoc::getClassDescriptions() { return _classModel->getClassDescriptions(); }
KTList* KTUIDesignerDoc::getClassnames() { return _classModel->getClassDescriptionNames(); }
void KTUIDesignerDoc::setClassDescriptions(KTList* descriptions) { _classModel->setClassDescriptions(descriptions); }
void KTUIDesignerDoc::addClassDescription(KTClassDescription* description) { _classModel->addClassDescription(description); }
void KTUIDesignerDoc::removeClassDescription(KTClassDescription* description) { _classModel->removeClassDescription(description); }

// The document's own class model comes first, so a class described in the file hides a registered
// class of the same name.
KTClassDescription* KTUIDesignerDoc::getClassDescriptionWithClassname(KTString* name)
{
    if (!name)
        return nullptr;
    if (KTClassDescription* description = _classModel->getClassDescriptionNamed(name))
        return description;
    return KTClassDescription::getRegisteredClassDescriptionWithName(name);
}

// The custom class wins, but only if a description can be found for it. With an unknown custom
// name the object's real class is used, so an existing object still gets its own description.
KTClassDescription* KTUIDesignerDoc::getClassDescriptionForObject(KTObject* object)
{
    if (KTString* custom = getCustomClassNameForObject(object))
        if (KTClassDescription* description = getClassDescriptionWithClassname(custom))
            return description;
    return object ? object->getClassDescription() : nullptr;
}

// The relationship's own answer is preferred. Only when it has none is the class name looked up,
// which also finds classes known to this document's model alone.
KTClassDescription* KTUIDesignerDoc::getDestinationClassDescriptionForRelationship(KTRelationship* relationship)
{
    if (!relationship)
        return nullptr;
    if (KTClassDescription* description = relationship->getDestinationClassDescription())
        return description;
    return getClassDescriptionWithClassname(relationship->getDestinationClassname());
}

// Points each description at this document's model. Entries of another kind are skipped, and a
// missing list ends the loop at once.
void KTUIDesignerDoc::actualizeClassDescritpions()
{
    KTList* descriptions = _classModel->getClassDescriptions();
    for (int i = 0; descriptions && i < descriptions->getCount(); ++i)
        if (auto* description = KTCast<KTClassDescription>(descriptions->getObjectAtIndex(i)))
            description->setClassModel(_classModel);
}

//==============================================================================
// The editing context

KTEditingContext* KTUIDesignerDoc::makeEditingContext()
{
    // Made on first use and kept until releaseObjects, so repeated calls give the same context.
    // Root objects added later are not entered by this method.
    if (_editingContext)
        return _editingContext;
    _editingContext = KTNewObject<KTEditingContext>();
    _editingContext->addObject(this);
    // The document goes in first, and each further object is tested before it is added. This
    // covers objects the context already contains, including a root object listed twice.
    for (int i = 0; i < _rootObjects->getCount(); ++i)
        if (!_editingContext->containsObject(_rootObjects->getObjectAtIndex(i)))
            _editingContext->addObject(_rootObjects->getObjectAtIndex(i));
    if (!_editingContext->containsObject(_classModel))
        _editingContext->addObject(_classModel);
    return _editingContext;
}

//==============================================================================
// Class-level

KTFileType* KTUIDesignerDoc::getFileType()
{
    // Built on the first call by the lambda and shared from then on. The reference from
    // KTNewObject is kept for the life of the process, so callers must not release it.
    static KTFileType* type = [] {
        KTFileType* t = KTNewObject<KTFileType>();
        t->setTitle(KTSTR("KTUserInterface Document"));
        t->setIdentifier(KTSTR("org.zephra.kt.userinterface"));
        t->addExtension(KTSTR("ktui"));
        t->addHFSType(KTSTR("KTUI"));
        return t;
    }();
    return type;
}

// Reads the optional project file in the resource root. A null root, a missing file, an unreadable
// one or a missing list all end in null, so having no project file is not an error.
KTList* KTUIDesignerDoc::getAdditionalResourceDirectoriesForResourceRoot(KTFilePath* root)
{
    KTFilePath* info = root ? root->getSubpath(KTSTR("ProjectInfo.plist")) : nullptr;
    KTDictionary* project = info && info->isFile() ? KTDictionary::createWithXMLFilePath(info) : nullptr;
    KTList* roots = project ? KTCast<KTList>(project->getObjectForKey(KTSTR("additionalResourceRoots"))) : nullptr;
    if (!roots || roots->getCount() == 0)
        return nullptr;
    KTList* folders = KTList::createWithObjects(nullptr);
    for (int i = 0; i < roots->getCount(); ++i) {
        KTString* relative = KTCast<KTString>(roots->getObjectAtIndex(i));
        // Entries are resolved against the root, and only existing folders are kept; values that
        // are no strings are skipped. If entries are listed but none is usable, the result is an
        // empty list and not null, so callers have to handle both.
        KTFilePath* folder = relative ? root->getRelativePath(relative) : nullptr;
        if (folder && folder->isDirectory())
            folders->addObject(folder);
    }
    return folders;
}
