// The launch's priming of the class registry: one instance of each framework
// class of the table is made with its plain constructor, asked for its class
// description (which registers the class by name with its factory) and
// deleted again, so that creation by name works before anything else runs.
// Classes of later subsystems join the table as they are built; classes
// outside it register on their first request.
//
//     KTPrimeClassRegistry();   // from KTApplicationWillCreate
//
// An application that registers classes of its own by the same means gives
// KTPrimeClasses a table of its own:
//
//     const KTPrimedClass classes[] = {KT_PRIMED(QVMelody), KT_PRIMED(QVTrack)};
//     KTPrimeClasses(classes, int(std::size(classes)));
//
// Threads: main thread, at launch.
#pragma once

#include "KTFoundation/Threads/KTThread.h"

// One class of a priming table, in the table's order.
struct KTPrimedClass {
    const char* name;
    void (*prime)();
};

// Makes one bare instance (no initObject), asks it for its class description
// and deletes it directly, as its own release would: the object was never
// initialised.
template <class T>
void KTPrimeClass()
{
    T* object = new T;
    object->getClassDescription();
    KTThread::_enterDeallocation();
    delete object;
    KTThread::_leaveDeallocation();
}

#define KT_PRIMED(Class) KTPrimedClass{#Class, &KTPrimeClass<Class>}

// Primes the table's classes in order (a class listed twice is primed twice);
// answers the count.
int KTPrimeClasses(const KTPrimedClass* table, int count);

// Answers the number of classes primed.
int KTPrimeClassRegistry();
// The primed classes' names, in priming order.
const char* const* KTGetPrimedClassNames(int* count);
