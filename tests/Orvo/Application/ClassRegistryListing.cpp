/*
 * Turns the registered class descriptions into text, one line for each class, and writes them to a
 * file when the command line asks for it. printClassRegistryIfAsked finds the option and calls
 * listClassRegistry, which leaves out the test executable's own classes and has registryLineOf
 * describe the rest. The lines are sorted, so their order does not depend on the order of
 * registration.
 */
#include "ClassRegistryListing.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTAttributeType.h"
#include "KTFoundation/Model/KTProperty.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Strings/KTString.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>

namespace {

// A missing name becomes "-", so a class without a superclass reads "Name : -" and no field is
// left blank.
std::string registryTextOf(KTString* name) { return name ? std::string(name->getCString()) : std::string("-"); }

// The names the test executable records for itself, above the program's layers.
std::set<std::string> registryTestClassnames()
{
    std::set<std::string> names;
    // The comparison is strict: classes recorded in kKTLastClassLayer itself still belong to the
    // program and are listed.
    for (const _KTClassRecord* record = KTGetFirstClassRecord(); record; record = record->next)
        if (record->layer > kKTLastClassLayer)
            names.insert(record->classname);
    return names;
}

std::string registryTypeOf(KTAttribute* attribute)
{
    KTAttributeType* type = attribute->getType();
    if (!type)
        return "-";
    // A class name takes precedence; the C type is used only when there is none.
    if (type->getClassname())
        return registryTextOf(type->getClassname());
    return registryTextOf(type->getCType());
}

std::string registryCardinalityOf(KTCardinality c)
{
    // A minimum of 1 with a maximum of kKTCardinalityAny gives "1..*".
    auto count = [](int32_t n) { return n == kKTCardinalityAny ? std::string("*") : std::to_string(n); };
    return count(c.minimum) + ".." + count(c.maximum);
}

std::string registryLineOf(KTClassDescription* d)
{
    std::string line = registryTextOf(d->getClassname()) + " : " + registryTextOf(d->getSuperClassname());
    line += " | version " + std::to_string(d->getVersion());
    // Each heading is written even when its list is null or empty, so all lines have the same
    // sections. Entries keep the order of their list.
    line += " | members";
    if (KTStorage* members = d->getRegisteredMemberVariables())
        for (int i = 0; i < members->getCount(); ++i) {
            auto* info = static_cast<KTMemberVariableInfo*>(members->getElementAtIndex(i));
            line += " " + registryTextOf(info->name) + "/" + std::to_string(info->size);
        }
    line += " | attributes";
    if (KTList* attributes = d->getAttributes())
        for (int i = 0; i < attributes->getCount(); ++i) {
            auto* attribute = static_cast<KTAttribute*>(attributes->getObjectAtIndex(i));
            line += " " + registryTextOf(attribute->getKey()) + ":" + registryTypeOf(attribute);
        }
    line += " | relationships";
    if (KTList* relationships = d->getRelationships())
        for (int i = 0; i < relationships->getCount(); ++i) {
            auto* r = static_cast<KTRelationship*>(relationships->getObjectAtIndex(i));
            // An entry looks like "key->Destination 1..1 +owns -retains".
            line += " " + registryTextOf(r->getKey()) + "->" + registryTextOf(r->getDestinationClassname()) + " "
                + registryCardinalityOf(r->getDestinationCardinality()) + (r->sourceOwnsDestination() ? " +owns" : " -owns")
                + (r->sourceRetainsDestination() ? " +retains" : " -retains");
        }
    return line;
}

} // namespace

std::vector<std::string> listClassRegistry()
{
    // Declared first, so it is drained after the last use of the descriptions; the lines returned
    // are copies that outlive it.
    KTScopedAutoreleasePool pool;
    const std::set<std::string> ownClasses = registryTestClassnames();
    std::vector<std::string> lines;
    KTList* descriptions = KTClassDescription::getRegisteredClassDescriptions();
    for (int i = 0; i < descriptions->getCount(); ++i) {
        auto* d = static_cast<KTClassDescription*>(descriptions->getObjectAtIndex(i));
        if (!ownClasses.count(registryTextOf(d->getClassname())))
            lines.push_back(registryLineOf(d));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Returns whether the option was present and sets *status only then. The first match decides.
bool printClassRegistryIfAsked(int argc, char** argv, int* status)
{
    // An array, so sizeof gives its length with the closing zero; one less compares just the
    // prefix and, below, points at the path after the "=".
    static const char kOption[] = "--print-class-registry=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kOption, sizeof(kOption) - 1) != 0)
            continue;
        std::ofstream file(argv[i] + sizeof(kOption) - 1);
        for (const std::string& line : listClassRegistry())
            file << line << '\n';
        // Closing flushes the file, so a late write error still shows in the status.
        file.close();
        *status = file ? 0 : 1;
        return true;
    }
    return false;
}
