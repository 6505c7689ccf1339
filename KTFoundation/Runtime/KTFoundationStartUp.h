// The foundation's part of the application's start-up, run on the main thread
// before the application object exists: it seeds the random generator, creates
// the first autorelease pool, marks the main thread and registers every
// foundation class, so that objects can be created by class name from then on.
#pragma once

class KTAutoreleasePool;

// Answers the first pool, which the current task releases at clean-up.
// Calling it again answers the same pool and changes nothing; after the
// task's clean-up it makes a new first pool (and only that).
KTAutoreleasePool* KTFoundationStartUp();

// Registers the class descriptions of every foundation class (start-up
// already does; calling it again changes nothing).
void KTRegisterFoundationClasses();
