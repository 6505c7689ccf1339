// The launch's priming of the class registry: one instance of each framework
// class of the table is made with its plain constructor, asked for its class
// description (which registers the class by name with its factory) and
// deleted again, so that creation by name works before anything else runs.
// Classes of later subsystems join the table as they are built; classes
// outside it register on their first request.
//
//     KTPrimeClassRegistry();   // from KTApplicationWillCreate
//
// Threads: main thread, at launch.
#pragma once

// Answers the number of classes primed.
int KTPrimeClassRegistry();
// The primed classes' names, in priming order.
const char* const* KTGetPrimedClassNames(int* count);
