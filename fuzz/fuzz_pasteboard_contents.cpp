// Pasteboard contents another program put: the bytes of one input become the
// data of every type the framework reads (text, file URLs, archives of both
// kinds, object references, class names, editing-context references), over
// one or two items. Readers answer objects or nil; a foreign program's bytes
// never decode into a class off the allow-list and never resolve to an
// object of this process. Nothing crashes or ends the process.
#include "FuzzSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Pasteboard/KTPasteboardCoder.h"
#include "Platform/Events/PlatformPasteboard.h"

#include <cstdlib>

namespace {

const char* const kTypes[] = {
    "KTStringPboardType",
    "KTPosixPathPboardType",
    "KTClassDescriptionPBoardType",
    "TZMelodyPboardType",
    "QVNotesPboardType",
    "KTObjectClassnamesPboardType",
    "KTObjectReferencePboardType",
    "KTObjectIDsPboardType",
    "KTEditingContextReferencePboardType",
};

// Refuses anything off the coder's allow-list.
void checkAllowed(KTObject* object, KTList* allowed)
{
    if (object && !KTCast<KTString>(object) && !KTCast<KTFilePath>(object)
        && !allowed->containsObject(object->getClassDescription()->getClassname()))
        std::abort();
}

} // namespace

ZEPHRA_FUZZ_TARGET(fuzz_pasteboard_contents)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
    // The first byte picks one item or two, the rest is every type's data.
    const size_t itemCount = size > 0 && (data[0] & 1) ? 2 : 1;
    const std::vector<uint8_t> bytes(size > 0 ? data + 1 : data, data + size);
    std::vector<Platform::PasteboardForeignItem> items(itemCount);
    for (Platform::PasteboardForeignItem& item : items)
        for (const char* type : kTypes)
            item.flavors.push_back({KTPasteboard::getSystemTypeForKTType(KTString::createWithCString(type))->getCString(), bytes});
    pasteboard->getPlatformPasteboard()->setForeignContents(items);

    KTEditingContext* context = KTNewObject<KTEditingContext>();
    KTCatchException([&] {
        pasteboard->getTypes();
        for (const char* name : kTypes) {
            KTString* type = KTString::createWithCString(name);
            pasteboard->getDatasForType(type);
            if (KTList* objects = pasteboard->getObjectsForType(type))
                for (int i = 0; i < objects->getCount(); ++i)
                    checkAllowed(objects->getObjectAtIndex(i), KTPasteboard::getPasteboardCoderForType(type)->getAllowedClassnames());
            if (pasteboard->getObjectReferenceForType(type))
                std::abort();
        }
        pasteboard->canGetObjectsInEditingContext(context, KTEditingContext::getClassDescriptionOfClass());
        if (pasteboard->getObjectsInEditingContext(context, nullptr))
            std::abort();
        pasteboard->getObjectsInEditingContext(context, KTEditingContext::getClassDescriptionOfClass());
    });
    // The context is on the run loop until its owner tears it down, as
    // owners do; released alone it would stay for the process.
    context->responderHierarchyWillBeReleased();
    context->release();
    pasteboard->reset();
    return 0;
}
