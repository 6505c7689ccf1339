// Cycles of retains among the objects an archive reader made, which nothing
// would ever free: readers refuse archives that make one.
#pragma once

#include <vector>

class KTClassDescription;
class KTList;
class KTObject;
class KTRelationship;

// Whether a list, dictionary or set among the objects holds itself, directly
// or through other lists, dictionaries and sets; with followsOwnedMembers,
// objects read through their class description (direct coding) count too,
// with what they own by their members: their owned, retained relationships (a
// to-many one by its list) and their object attributes, so that an object
// that owns itself (a group qualifier among its own qualifiers) is a cycle as
// well. What an object merely refers to (relationships it does not own) is
// left out: the owners of such links break them themselves. References that a
// class declares retained (below) are followed for every object, whatever
// reads it. No archive of ours needs a cycle of any of these kinds.
bool KTArchiveContainsCycle(KTList* objects, bool followsOwnedMembers);

// Declares that objects of the class (and its subclasses) retain the
// destination of the relationship, which an archive names by reference: a
// menu item its submenu, a connection its target. The cycle search follows
// it, so that an archive in which such a reference leads back to the object
// is refused instead of leaving the objects holding each other. Called where
// the class describes its members; any thread.
void KTArchiveDeclareRetainedReference(KTClassDescription* description, KTRelationship* relationship);

// After a failed read: each object the read made lets go of what it holds
// (releaseObjects), so that objects referring to each other in a cycle are
// freed with the read's tables; those in kept (the owner's) stay as they are.
// A half-read object that raises while it lets go is logged under the
// reader's name and the others go on: the read's own error is what the
// caller reports, and a raise out of a clean-up that runs while the read
// unwinds would end the program.
void KTArchiveBreakReferencesAmong(KTList* objects, const char* readerName, const std::vector<KTObject*>& kept = {});
