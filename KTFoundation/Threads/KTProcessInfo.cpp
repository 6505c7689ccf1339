/*
 * Builds a single process-wide object from argc and argv and answers the flag, path and name
 * lookups from the string list it keeps. The environment dictionary starts empty and is filled
 * separately by _setEnvironment, so variable lookups before that find nothing. Unique strings
 * combine a prefix cached for the whole process with the current time and a counter held by the
 * object.
 */
#include "KTFoundation/Threads/KTProcessInfo.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "Platform/System/PlatformInstallIdentity.h"

#include <ctime>
#include <unistd.h>

KT_IMPLEMENT_CLASS(KTProcessInfo, KTObject)

namespace {
// Set once by createWithArgs and not released here; callers of processInfo borrow it.
KTProcessInfo* gProcessInfo = nullptr;
// The leading components shared by every unique string of the process.
KTList* gUniqueStringPrefix = nullptr;

// Unix time of the framework's reference date, 2001-01-01 00:00:00 UTC.
constexpr double kReferenceDateUnixSeconds = 978307200.0;
} // namespace

// Creating the dictionary here lets _setEnvironment and the variable lookup use it without a nil
// check, unlike _arguments, which stays nil until setArguments.
KTProcessInfo::KTProcessInfo() { _environment = KTNewObject<KTDictionary>(); }

void KTProcessInfo::releaseObjects()
{
    KTReleaseAndClear(_arguments);
    KTReleaseAndClear(_environment);
    KTObject::releaseObjects();
}

KTProcessInfo* KTProcessInfo::createWithArgs(int argc, const char** argv)
{
    if (gProcessInfo)
        return gProcessInfo;
    KTProcessInfo* info = KTNewObject<KTProcessInfo>();
    KTList* arguments = KTNewObject<KTList>();
    // Collects the temporary strings of the loop; the list keeps its own references, so the
    // strings outlive the pool's release.
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    for (int i = 0; i < argc && argv; ++i)
        arguments->addObject(KTStringForSystemText(argv[i] ? argv[i] : ""));
    // setArguments takes its own reference, which is why the local one is released next.
    info->setArguments(arguments);
    arguments->release();
    pool->release();
    gProcessInfo = info;
    return info;
}

KTProcessInfo* KTProcessInfo::processInfo() { return gProcessInfo; }

void KTProcessInfo::setArguments(KTList* arguments) { KTAssign(_arguments, arguments); }
KTList* KTProcessInfo::getArguments() { return _arguments; }

KTString* KTProcessInfo::getArgumentForFlag(KTString* flag)
{
    KTAssert(flag);
    if (!_arguments)
        return nullptr;
    // With the arguments "app", "-f", "a.txt", the flag "-f" is at index 1 and the answer is index
    // 2. With only "app", "-f", index 1 + 1 equals the count of 2, so the answer is nil. The
    // following argument is returned as it is, even if it looks like a flag itself.
    int index = _arguments->getIndexOfObject(flag);
    if (index < 0 || index + 1 >= _arguments->getCount())
        return nullptr;
    return static_cast<KTString*>(_arguments->getObjectAtIndex(index + 1));
}

bool KTProcessInfo::isArgumentFlagAvailable(KTString* flag)
{
    KTAssert(flag);
    return _arguments && _arguments->containsObject(flag);
}

KTString* KTProcessInfo::getProcessPath()
{
    KTString* first = _arguments ? static_cast<KTString*>(_arguments->getFirstObject()) : nullptr;
    return first ? first->getStringByDeletingLastPathComponent() : nullptr;
}

KTString* KTProcessInfo::getProcessName()
{
    KTString* first = _arguments ? static_cast<KTString*>(_arguments->getFirstObject()) : nullptr;
    return first ? first->getLastPathComponent() : nullptr;
}

KTDictionary* KTProcessInfo::getEnvironment() { return _environment; }

void KTProcessInfo::_setEnvironment(char** variables)
{
    _environment->removeAllObjects();
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    for (int i = 0; variables && variables[i]; ++i) {
        KTString* entry = KTStringForSystemText(variables[i]);
        // "HOME=/root" gives two parts and is kept; "A=b=c" gives three and is skipped.
        KTList* parts = entry->getComponentsSeparatedByString(KTSTR("="), false);
        // The splitter drops an empty last part, so "A=" is not a pair either.
        if (parts->getCount() != 2)
            continue;
        // "=4" is a pair too: its value is kept under the empty name.
        _environment->setObjectForKey(parts->getObjectAtIndex(1), parts->getObjectAtIndex(0));
    }
    pool->release();
}

KTString* KTProcessInfo::getEnvironmentVariableForKey(KTString* key)
{
    if (!key)
        return nullptr;
    return static_cast<KTString*>(_environment->getObjectForKey(key));
}

KTString* KTProcessInfo::getGloballyUniqueString()
{
    // Built on the first call only. Without an identifier the list stays empty but is still
    // cached, so later calls do not ask again and their strings hold just time and counter.
    if (!gUniqueStringPrefix) {
        gUniqueStringPrefix = KTNewObject<KTList>();
        std::string identifier = Platform::getInstallIdentifier();
        if (!identifier.empty()) {
            gUniqueStringPrefix->addObject(KTString::createWithCString(identifier.c_str()));
            gUniqueStringPrefix->addObject(KTString::createWithFormat("%d", int(::getpid())));
        }
    }
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const double seconds = double(now.tv_sec) + double(now.tv_nsec) / 1e9 - kReferenceDateUnixSeconds;
    // Works on a copy, since appending to the shared prefix would make every later string longer.
    KTList* components = KTList::createWithList(gUniqueStringPrefix);
    // "%f" prints six decimals: Unix time 978307201.5 becomes "1.500000".
    components->addObject(KTString::createWithFormat("%f", seconds));
    components->addObject(KTString::createWithFormat("%d", _uniqueStringCounter));
    // Separates strings made within the same microsecond, or after the clock is set back.
    _uniqueStringCounter++;
    return KTString::createWithComponentsJoinedByString(components, KTSTR("_"));
}
