// Cycles of retains among the objects an archive reader made, which nothing
// would ever free: readers refuse archives that make one.
#pragma once

class KTList;

// Whether a list, dictionary or set among the objects holds itself, directly
// or through other lists, dictionaries and sets; with followsOwnedMembers,
// objects read through their class description (direct coding) count too,
// with what they own by their members: their owned, retained relationships (a
// to-many one by its list) and their object attributes, so that an object
// that owns itself (a group qualifier among its own qualifiers) is a cycle as
// well. What an object merely refers to (relationships it does not own) is
// left out: the owners of such links break them themselves. No archive of ours
// needs a cycle of either kind.
bool KTArchiveContainsCycle(KTList* objects, bool followsOwnedMembers);
