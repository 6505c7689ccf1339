// The class registry written out as text, one line per class, sorted by
// name: its superclass, class version, registered members with their widths,
// attributes with their types, relationships with destination, cardinality
// and whether the source owns and retains the destination. The test
// executable's own classes are left out.
//
//     KTMenuItem : KTObject | version 0 | members _isEnabled/1 _tag/4 ...
//         | attributes isEnabled:b tag:i title:KTString ...
//         | relationships menu->KTMenu 0..1 -owns -retains ...
//
// The test executable writes the listing of a fresh start with
// --print-class-registry=FILE and ends without running a test.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> listClassRegistry();

// True when the arguments ask for the listing; it is then written to the file
// named and *status says whether that worked.
bool printClassRegistryIfAsked(int argc, char** argv, int* status);
