// Interface-definition files from arbitrary bytes, in any of the three forms
// (XML or old-style property list, binary archive): the loader answers
// whether the file loaded or raises one of the documented exceptions, and
// either way puts back what it changed (decoded windows make no platform
// window here). What a file made is then taken apart without crashing.
#include "FuzzSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTUserInterface/Definitions/KTUIDCustomObject.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"
#include "KTUserInterface/Responders/KTResponder.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <cstdlib>

ZEPHRA_FUZZ_TARGET(fuzz_interface_definition)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    static bool registered = (KTRegisterUserInterfaceClasses(), true);
    (void)registered;
    FuzzPool pool;
    KTFilePath* path = fuzzWriteScratchFile(data, size);
    if (!path)
        return 0;
    const bool wrapped = KTWindow::createsWrappedWindowOnAwake();
    const bool caching = KTKeyValueUnarchiver::isCachingEnabled();
    KTWindow::setCreatesWrappedWindowOnAwake(false);
    KTRef<KTUIDCustomObject> owner = KTRef<KTUIDCustomObject>::adopt(KTNewObject<KTUIDCustomObject>());
    KTDictionary* objects = KTDictionary::createWithObjectsAndKeys(owner.get(), KTSTR("Files Owner"), nullptr);
    KTCatchException([&] { KTUIDLoader::loadWithPathAndObjects(path, objects); });
    // Whatever way the load ended, the switches it uses are as they were.
    if (KTWindow::createsWrappedWindowOnAwake() || KTKeyValueUnarchiver::isCachingEnabled() != caching)
        std::abort();
    KTWindow::setCreatesWrappedWindowOnAwake(wrapped);
    KTList* values = objects->getAllObjects();
    for (int i = 0; i < values->getCount(); ++i)
        if (auto* responder = KTCast<KTResponder>(values->getObjectAtIndex(i)))
            KTCatchException([&] { responder->responderHierarchyWillBeReleased(); });
    return 0;
}
