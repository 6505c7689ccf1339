// The framework's pasteboards over the platform pasteboards.
#include "KTUserInterface/Pasteboard/KTPasteboard.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTGlobalID.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Strings/KTStringEncoding.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Pasteboard/KTPasteboardCoder.h"
#include "Platform/Events/PlatformGtkPasteboard.h"
#include "Platform/Events/PlatformPasteboard.h"

#include <cstring>
#include <string>
#include <vector>

// Moves data, objects and object references between the program and a platform pasteboard. Writes
// end in setDatasForType and reads start in getDatasForTypeFromSource, with coders or keyed
// archives turning objects into bytes and back above them. Objects can also travel as handles,
// numbers that are looked up in this object's own table and mean something only in the process
// that wrote them. Empty data stands for a promise, which _keepPromise fills from the data source
// registered for the type. Named pasteboards and coders are shared by the whole process, and reset
// must come before new contents if the old ones are to go.
KT_IMPLEMENT_CLASS(KTPasteboard, KTObject)

namespace {

constexpr const char* kSource = "KTUserInterface/KTPasteboard";

// Owns the named pasteboards; the getters return pointers into it without a retain for the caller.
KTDictionary* gNamedPasteboards = nullptr;
KTDictionary* gRegisteredCoders = nullptr;
bool gIsCleanUpHandlerRegistered = false;
// Handles count up for the life of the process, so a handle from before a
// reset never finds a later object.
uint32_t gLastHandle = 0;

// The desktop's clipboard over a display, the in-memory pasteboards without.
Platform::PasteboardServer& pasteboardServer()
{
    // No event loop and a headless loop both lead to the in-memory server. The choice matters only
    // when a pasteboard is bound, because a bound one keeps its platform pasteboard.
    KTEventLoop* loop = KTEventLoop::getCurrentEventLoop();
    if (loop && !loop->getHeadlessLoop())
        return Platform::GtkPasteboardServer::shared();
    return Platform::InMemoryPasteboardServer::shared();
}

std::string utf8OfString(KTString* string) { return KTDisplayTextForString(string); }

KTString* stringOfUTF8(const std::string& text) { return KTStringForSystemText(text); }

// Returns a copy, so the bytes stay valid after the data's address is unlocked. Empty data gives
// an empty vector without locking.
std::vector<uint8_t> bytesOfData(KTData* data)
{
    const int64_t length = data->getLength();
    if (length <= 0)
        return {};
    data->lockAddress();
    const auto* bytes = reinterpret_cast<const uint8_t*>(data->getBytes());
    std::vector<uint8_t> copy(bytes, bytes + length);
    data->unlockAddress();
    return copy;
}

// Four bytes in the machine's own byte order. They are never empty, so even handle 0 is written as
// real data and not as a promise.
KTData* dataOfHandle(uint32_t handle) { return KTData::createWithBytes(&handle, sizeof handle); }

// Builds a new string for the lookup, so it relies on the list comparing by content and not by
// address. A nil list contains nothing.
bool listContainsType(KTList* types, const char* type) { return types && types->containsObject(KTString::createWithCString(type)); }

} // namespace

//==============================================================================
// The data-source interface's defaults

bool KTPasteboardDataSource::providesPasteboardDatasOnSourceRelease(KTPasteboard*, KTString*) { return false; }
// Nil means there is nothing to deliver; _keepPromise then puts no flavour.
KTData* KTPasteboardDataSource::getPasteboardDataForTypeAndItem(KTPasteboard*, KTString*, int) { return nullptr; }
// Reached from sourcesWillBeReleased only for a source that answered true to
// providesPasteboardDatasOnSourceRelease, so a source that overrides that one needs this one too.
void KTPasteboardDataSource::writePasteboardDatasForTypeToPasteboard(KTPasteboard*, KTString*) {}
void KTPasteboardDataSource::writePasteboardDatasForTypeToDirectory(KTPasteboard*, KTString*, KTString*)
{
    KTNotImplemented("writePasteboardDatasForTypeToDirectory", kSource);
}
void KTPasteboardDataSource::dragIsCanceled(KTPasteboard*, KTString*) {}

//==============================================================================
// Life

void KTPasteboard::initObject()
{
    KTObject::initObject();
    _referencedObjects = KTNewObject<KTList>();
    _dataSources = KTNewObject<KTDictionary>();
}

void KTPasteboard::releaseObjects()
{
    // Goes first, so that the platform can no longer call _keepPromise while the tables that it
    // uses are being released.
    setPlatformPasteboard(nullptr);
    _handles.clear();
    KTReleaseAndClear(_referencedObjects);
    KTReleaseAndClear(_dataSources);
    KTObject::releaseObjects();
}

void KTPasteboard::setPlatformPasteboard(std::shared_ptr<Platform::Pasteboard> platformPasteboard)
{
    // A platform pasteboard may outlive this object (the clipboard does): it
    // must not call back into it.
    if (_platformPasteboard)
        _platformPasteboard->forgetPromiseKeeperContext(this);
    // No promise keeper is installed here. setDatasForType does that on each write, so a new
    // platform pasteboard gets one with its first data.
    _platformPasteboard = std::move(platformPasteboard);
}

//==============================================================================
// The named pasteboards

void KTPasteboardRegisterCleanUpHandlerIfNecessary()
{
    if (gIsCleanUpHandlerRegistered)
        return;
    // Set before the registration, and checked above, so both lazily made dictionaries can ask for
    // the handler and it is still registered once.
    gIsCleanUpHandlerRegistered = true;
    KTTask::getCurrentTask()->registerCleanUpHandler(&KTPasteboardCleanUpHandler, nullptr);
}

// Drops the process-wide tables when the task cleans up. The argument is the nullptr given at
// registration and is not used.
void KTPasteboardCleanUpHandler(void*)
{
    KTReleaseAndClear(gNamedPasteboards);
    KTReleaseAndClear(gRegisteredCoders);
}

// Finds or makes the pasteboard for a name; the same name gives the same object. A new one has no
// platform pasteboard yet: until it gets one, writes to it do nothing, reads give nil and getTypes
// gives an empty list.
KTPasteboard* KTPasteboard::getPasteboardNamed(KTString* name)
{
    if (!name)
        return nullptr;
    if (!gNamedPasteboards) {
        KTPasteboardRegisterCleanUpHandlerIfNecessary();
        gNamedPasteboards = KTNewObject<KTDictionary>();
    }
    if (KTPasteboard* existing = KTCast<KTPasteboard>(gNamedPasteboards->getObjectForKey(name)))
        return existing;
    // The local reference ends with this method. The dictionary's own reference is what keeps the
    // returned pointer valid.
    KTRef<KTPasteboard> pasteboard = KTRef<KTPasteboard>::adopt(KTNewObject<KTPasteboard>());
    gNamedPasteboards->setObjectForKey(pasteboard.get(), name);
    return pasteboard.get();
}

KTPasteboard* KTPasteboard::getGeneralPasteboard()
{
    KTPasteboard* pasteboard = getPasteboardNamed(KTSTR("generalClipboard"));
    // Binding waits for the first use, since the server depends on the event loop that is current
    // at that moment. Later calls leave the binding alone.
    if (!pasteboard->isBound())
        pasteboard->setPlatformPasteboard(pasteboardServer().getPasteboard(Platform::kGeneralPasteboardName));
    return pasteboard;
}

KTPasteboard* KTPasteboard::getFindPasteboard()
{
    KTPasteboard* pasteboard = getPasteboardNamed(KTSTR("findClipboard"));
    if (!pasteboard->isBound())
        pasteboard->setPlatformPasteboard(pasteboardServer().getPasteboard(Platform::kFindPasteboardName));
    return pasteboard;
}

// Binds on first use like the other two, but reset gives this pasteboard a new platform
// pasteboard, so callers must not hold on to the old one.
KTPasteboard* KTPasteboard::getDragPasteboard()
{
    KTPasteboard* pasteboard = getPasteboardNamed(KTSTR("dragClipboard"));
    if (!pasteboard->isBound())
        pasteboard->setPlatformPasteboard(pasteboardServer().getPasteboard(std::string()));
    return pasteboard;
}

//==============================================================================
// Types and flavours

KTString* KTPasteboard::getSystemTypeForKTType(KTString* type)
{
    if (!type)
        return nullptr;
    // Three framework types have a system name, and others pass through unchanged. A string is
    // therefore written as public.utf8-plain-text, which other programs can read, while a type of
    // the program's own keeps its name.
    if (type->isEqualTo(KTSTR("KTStringPboardType")))
        return KTSTR("public.utf8-plain-text");
    if (type->isEqualTo(KTSTR("KTPosixPathPboardType")))
        return KTSTR("public.file-url");
    if (type->isEqualTo(KTSTR("KTPDFPboardType")))
        return KTSTR("com.adobe.pdf");
    return type;
}

// The way back for names found on the platform pasteboard. A flavour without a framework type
// keeps its name, and that name can be handed to the reading methods as it is, since
// getSystemTypeForKTType passes it through.
KTString* KTPasteboard::getKTTypeForSystemType(KTString* flavor)
{
    // PDF is not mapped back: it is listed under its flavour name.
    if (!flavor)
        return nullptr;
    if (flavor->isEqualTo(KTSTR("public.utf8-plain-text")))
        return KTSTR("KTStringPboardType");
    if (flavor->isEqualTo(KTSTR("public.file-url")))
        return KTSTR("KTPosixPathPboardType");
    return flavor;
}

//==============================================================================
// Coders

KTDictionary* KTPasteboardGetRegisteredPasteboardCoders()
{
    // Made on first use, with the key coder already entered, so a lookup for that type does not
    // fall through to the default coders.
    if (!gRegisteredCoders) {
        KTPasteboardRegisterCleanUpHandlerIfNecessary();
        gRegisteredCoders = KTNewObject<KTDictionary>();
        KTRef<KTPasteboardCoder> keyCoder = KTRef<KTPasteboardCoder>::adopt(KTNewObject<KTPasteboardKeyCoder>());
        gRegisteredCoders->setObjectForKey(keyCoder.get(), KTSTR("KTClassDescriptionPBoardType"));
    }
    return gRegisteredCoders;
}

// The table is shared, so the coder serves every KTPasteboard of the process. Registering also
// replaces a default coder that an earlier lookup had stored for the type.
void KTPasteboard::registerPasteboardCoderForType(KTPasteboardCoder* coder, KTString* type)
{
    KTAssert(coder);
    KTAssert(type);
    KTPasteboardGetRegisteredPasteboardCoders()->setObjectForKey(coder, type);
}

// Never answers nil for a type: a registered coder wins, and otherwise a default one is made, with
// special coders for strings and file paths.
KTPasteboardCoder* KTPasteboard::getPasteboardCoderForType(KTString* type)
{
    KTAssert(type);
    KTDictionary* coders = KTPasteboardGetRegisteredPasteboardCoders();
    if (KTPasteboardCoder* coder = KTCast<KTPasteboardCoder>(coders->getObjectForKey(type)))
        return coder;
    KTRef<KTPasteboardCoder> coder;
    if (type->isEqualTo(KTSTR("KTStringPboardType")))
        coder = KTRef<KTPasteboardCoder>::adopt(KTNewObject<KTStringPasteboardCoder>());
    else if (type->isEqualTo(KTSTR("KTPosixPathPboardType")))
        coder = KTRef<KTPasteboardCoder>::adopt(KTNewObject<KTFilePathPasteboardCoder>());
    else
        coder = KTRef<KTPasteboardCoder>::adopt(KTNewObject<KTPasteboardCoder>());
    // Stored under the type, so the next lookup returns this same coder. The table's reference
    // also keeps it alive after the local one ends.
    coders->setObjectForKey(coder.get(), type);
    return coder.get();
}

//==============================================================================
// Raw data

void KTPasteboard::setDatasForType(KTList* datas, KTString* type, unsigned flags)
{
    KTAssert(datas);
    KTAssert(type);
    // An unbound pasteboard drops the data without an error.
    if (!_platformPasteboard)
        return;
    Platform::Pasteboard& platform = *_platformPasteboard;
    // Installed before any flavour goes in, because an empty flavour below is a promise that needs
    // someone to keep it. A failure is only logged, and the data is still written.
    if (int status = platform.setPromiseKeeper(&KTPasteboard::_keepPromise, this))
        KTLog("PasteboardSetPromiseKeeper failed with error: %d", status);
    const std::string flavor = utf8OfString(getSystemTypeForKTType(type));
    // Bit 0 of flags keeps the flavour for the sender, as the handle types need; the other bits
    // are ignored.
    const unsigned flavorFlags = (flags & 1u) ? Platform::PasteboardFlavorSenderOnly : 0u;
    // Each call counts from 1 again, so different types written one after the other land on the
    // same items. Two strings followed by two paths give items 1 and 2, each with both flavours.
    Platform::PasteboardItemIdentifier item = 1;
    const int count = datas->getCount();
    for (int i = 0; i < count; ++i) {
        KTData* data = KTCast<KTData>(datas->getObjectAtIndex(i));
        if (!data)
            continue;
        // Length 0 is the sign of a promise, so data that is really empty cannot be written as
        // such through this method.
        const bool promised = data->getLength() == 0;
        const int status = platform.putItemFlavor(item, flavor, bytesOfData(data), promised, flavorFlags);
        // The number moves on only after a success, which leaves no gap. If the second of three
        // datas is refused, the third becomes item 2.
        if (status == Platform::PasteboardNoError)
            ++item;
        else
            KTLog("PasteboardPutItemFlavor failed with error: %d", status);
    }
}

void KTPasteboard::setDataForType(KTData* data, KTString* type, unsigned flags)
{
    KTAssert(data);
    KTAssert(type);
    setDatasForType(KTList::createWithObjects(data, nullptr), type, flags);
}

// The common read behind the data, object and handle getters. It collects the type's bytes from
// each item in item order. Nil means that no item had any, while a failed item count gives an
// empty list, so callers must cope with both. The flag is set on every path and tells whether
// handles in the data can mean anything here.
KTList* KTPasteboard::getDatasForTypeFromSource(KTString* type, bool* writtenByThisProcess)
{
    *writtenByThisProcess = false;
    if (!_platformPasteboard || !type)
        return nullptr;
    Platform::Pasteboard& platform = *_platformPasteboard;
    // Comes before the owner and the items are asked for, so both answers describe the current
    // contents and not those of an earlier read.
    platform.synchronize();
    *writtenByThisProcess = platform.isOwnedByThisProcess();
    size_t count = 0;
    if (int status = platform.getItemCount(count)) {
        KTLog("PasteboardGetItemCount failed with error: %d", status);
        return KTList::createWithObjects(nullptr);
    }
    const std::string flavor = utf8OfString(getSystemTypeForKTType(type));
    KTList* datas = nullptr;
    // Items are counted from 1 and the last index is count itself. An item that fails is logged
    // and skipped, and the others are still read.
    for (size_t index = 1; index <= count; ++index) {
        Platform::PasteboardItemIdentifier item = 0;
        if (int status = platform.getItemIdentifier(index, item)) {
            KTLog("PasteboardGetItemIdentifier failed with error: %d", status);
            continue;
        }
        std::vector<Platform::PasteboardFlavor> flavors;
        if (int status = platform.copyItemFlavors(item, flavors)) {
            KTLog("PasteboardCopyItemFlavors failed with error: %d", status);
            continue;
        }
        for (const Platform::PasteboardFlavor& candidate : flavors) {
            if (candidate.name != flavor)
                continue;
            // For a promised flavour this read may call back into _keepPromise, and so run code of
            // the data source.
            std::vector<uint8_t> bytes;
            if (int status = platform.copyItemFlavorData(item, flavor, bytes)) {
                KTLog("PasteboardCopyItemFlavorData failed with error: %d", status);
                continue;
            }
            // A promise that nobody filled comes back without bytes and is left out of the list.
            if (bytes.empty())
                continue;
            if (!datas)
                datas = KTList::createWithObjects(nullptr);
            datas->addObject(KTData::createWithBytes(bytes.data(), int64_t(bytes.size())));
        }
    }
    return datas;
}

KTList* KTPasteboard::getDatasForType(KTString* type)
{
    bool writtenByThisProcess = false;
    return getDatasForTypeFromSource(type, &writtenByThisProcess);
}

// With several items the last one wins: of three strings on the pasteboard, the third is returned.
KTData* KTPasteboard::getDataForType(KTString* type)
{
    KTList* datas = getDatasForType(type);
    return datas ? KTCast<KTData>(datas->getLastObject()) : nullptr;
}

// Lists the flavours of all items under their framework names, item by item. Duplicates stay in:
// two items that each hold a string give KTStringPboardType twice.
KTList* KTPasteboard::getTypes()
{
    KTList* types = KTList::createWithObjects(nullptr);
    if (!_platformPasteboard)
        return types;
    Platform::Pasteboard& platform = *_platformPasteboard;
    platform.synchronize();
    size_t count = 0;
    if (int status = platform.getItemCount(count)) {
        KTLog("PasteboardGetItemCount failed with error: %d", status);
        return types;
    }
    for (size_t index = 1; index <= count; ++index) {
        Platform::PasteboardItemIdentifier item = 0;
        if (int status = platform.getItemIdentifier(index, item)) {
            KTLog("PasteboardGetItemIdentifier failed with error: %d", status);
            continue;
        }
        std::vector<Platform::PasteboardFlavor> flavors;
        if (int status = platform.copyItemFlavors(item, flavors)) {
            KTLog("PasteboardCopyItemFlavors failed with error: %d", status);
            continue;
        }
        for (const Platform::PasteboardFlavor& flavor : flavors)
            if (KTString* name = stringOfUTF8(flavor.name))
                types->addObject(getKTTypeForSystemType(name));
    }
    return types;
}

// The order of the caller's list decides, not that of the pasteboard, so the preferred type goes
// first. The string returned is the caller's own object.
KTString* KTPasteboard::getAvailableTypeFromList(KTList* list)
{
    KTAssert(list != 0);
    KTList* types = getTypes();
    const int count = list->getCount();
    for (int i = 0; i < count; ++i) {
        KTString* type = KTCast<KTString>(list->getObjectAtIndex(i));
        if (type && types->containsObject(type))
            return type;
    }
    return nullptr;
}

//==============================================================================
// Objects

void KTPasteboard::setObjectsForType(KTList* objects, KTString* type, unsigned flags)
{
    if (!objects || !type)
        return;
    KTPasteboardCoder* coder = getPasteboardCoderForType(type);
    KTList* datas = KTList::createWithObjects(nullptr);
    const int count = objects->getCount();
    // An object that the coder cannot turn into data is left out, so the items can be fewer than
    // the objects.
    for (int i = 0; i < count; ++i)
        if (KTData* data = coder->getDataForObject(objects->getObjectAtIndex(i)))
            datas->addObject(data);
    // With nothing encoded the pasteboard is not touched. Nothing here clears it either; earlier
    // contents go only through reset.
    if (datas->getCount() > 0)
        setDatasForType(datas, type, flags);
}

void KTPasteboard::setObjectForType(KTObject* object, KTString* type, unsigned flags)
{
    if (!object || !type)
        return;
    setObjectsForType(KTList::createWithObjects(object, nullptr), type, flags);
}

// Decodes what the type's coder accepts and answers nil, not an empty list, when no object
// results. Skipped entries close up, so a position in the result need not be the item's position.
KTList* KTPasteboard::getObjectsForType(KTString* type)
{
    if (!type)
        return nullptr;
    bool writtenByThisProcess = false;
    KTList* datas = getDatasForTypeFromSource(type, &writtenByThisProcess);
    if (!datas)
        return nullptr;
    KTPasteboardCoder* coder = getPasteboardCoderForType(type);
    KTList* objects = nullptr;
    const int count = datas->getCount();
    for (int i = 0; i < count; ++i) {
        KTData* data = KTCast<KTData>(datas->getObjectAtIndex(i));
        // Declared inside the loop and cleared again after a failure, so one bad entry cannot pass
        // on the object of the entry before it.
        KTObject* object = nullptr;
        // Bytes that do not decode are another program's business: they are
        // logged and skipped like data the coder answers nil for.
        if (KTException* failure = KTCatchException([&] {
                object = writtenByThisProcess ? coder->getObjectForDataWrittenByThisProcess(data) : coder->getObjectForData(data);
            })) {
            failure->log();
            object = nullptr;
        }
        if (!object)
            continue;
        if (!objects)
            objects = KTList::createWithObjects(nullptr);
        objects->addObject(object);
    }
    return objects;
}

KTObject* KTPasteboard::getObjectForType(KTString* type)
{
    KTList* objects = getObjectsForType(type);
    return objects ? objects->getLastObject() : nullptr;
}

//==============================================================================
// In-process references

uint32_t KTPasteboard::addReferencedObject(KTObject* object)
{
    if (!object)
        return 0;
    // Zero means "no object", so the counter steps over it when it wraps: 4294967295 goes to 0 and
    // then on to 1. The first handle ever given is 1.
    if (++gLastHandle == 0)
        ++gLastHandle;
    // The list keeps the object alive and _handles finds it by number, so the two must be filled
    // and emptied together. Adding the same object twice gives two handles, both valid until
    // reset.
    _referencedObjects->addObject(object);
    _handles[gLastHandle] = object;
    return gLastHandle;
}

// Looks only in this pasteboard's table: a handle given out by another KTPasteboard is not found
// here. The result is not retained for the caller.
KTObject* KTPasteboard::getReferencedObject(uint32_t handle)
{
    if (handle == 0)
        return nullptr;
    auto found = _handles.find(handle);
    return found == _handles.end() ? nullptr : found->second;
}

uint32_t KTPasteboard::getHandleForType(KTString* type)
{
    bool writtenByThisProcess = false;
    KTList* datas = getDatasForTypeFromSource(type, &writtenByThisProcess);
    // Handles count up separately in each process, so a number written by another one could match
    // an unrelated object here. It is treated as no handle.
    if (!datas || !writtenByThisProcess)
        return 0;
    KTData* data = KTCast<KTData>(datas->getLastObject());
    uint32_t handle = 0;
    if (!data || data->getLength() < int64_t(sizeof handle))
        return 0;
    data->lockAddress();
    // Copied bytewise, because nothing promises that the data's address is aligned for a uint32_t.
    std::memcpy(&handle, data->getBytes(), sizeof handle);
    data->unlockAddress();
    return handle;
}

// Writes a handle in place of the object's contents, for the sender only. A nil object is written
// as handle 0, which reads back as nil. The pasteboard holds on to the object until reset or its
// own release.
void KTPasteboard::setObjectReferenceForType(KTObject* object, KTString* type)
{
    KTAssert(type);
    setDataForType(dataOfHandle(addReferencedObject(object)), type, 1);
}

// Gives back the very object that was put in, or nil if the data is from another process or the
// handle is gone after a reset.
KTObject* KTPasteboard::getObjectReferenceForType(KTString* type)
{
    KTAssert(type);
    return getReferencedObject(getHandleForType(type));
}

//==============================================================================
// Model objects of an editing context

KTList* KTPasteboard::unarchiveListOfType(KTString* type, KTList* allowedClassnames)
{
    // The flag is not looked at here: class names and global IDs make sense from another process
    // too. A caller that reads handles must check the origin itself.
    bool writtenByThisProcess = false;
    KTList* datas = getDatasForTypeFromSource(type, &writtenByThisProcess);
    KTData* data = datas ? KTCast<KTData>(datas->getLastObject()) : nullptr;
    if (!data)
        return nullptr;
    KTObject* root = nullptr;
    KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
    // Must be set before decoding. The callers name the list class and the one element class that
    // they expect.
    unarchiver->setAllowedClassnames(allowedClassnames);
    if (KTException* failure = KTCatchException([&] { root = unarchiver->getRootObjectForData(data); })) {
        failure->log();
        return nullptr;
    }
    // A root object that is not a list counts as no data, and so does an archive that raises. The
    // elements are not checked here, which is why the callers cast each one.
    return KTCast<KTList>(root);
}

// Writes the same objects in several forms, so the reader can choose: class names for a quick
// test, handles for the same objects within this process, and global IDs to load them into another
// context. A handle to the context itself tells the reader which of the two applies.
void KTPasteboard::setObjectsOfEditingContext(KTList* objects, KTEditingContext* editingContext)
{
    KTAssert(objects);
    KTList* classnames = KTList::createWithObjects(nullptr);
    KTList* handles = KTList::createWithObjects(nullptr);
    KTList* globalIDs = KTList::createWithObjects(nullptr);
    const int count = objects->getCount();
    for (int i = 0; i < count; ++i) {
        KTObject* object = objects->getObjectAtIndex(i);
        // Each class is listed once, so ten objects of one class give a single name.
        classnames->addObjectIfAbsent(object->getClassDescription()->getClassname());
        // The handle table retains the object, so a handle never outlives it.
        handles->addObject(KTNumber::createWithIntValue(int32_t(addReferencedObject(object))));
        // Objects without a global ID are left out, so positions in this list need not match those
        // in handles.
        if (KTGlobalID* globalID = object->getGlobalID())
            globalIDs->addObject(globalID);
    }
    auto archive = [](KTList* list) {
        KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
        KTData* data = archiver->getDataForRootObject(list);
        return data ? data : KTData::createWithSize(0);
    };
    // Class names, handles and the context handle go out with flag 1, for the sender only. The
    // global IDs have flag 0, so they alone are offered beyond it.
    setDataForType(archive(classnames), KTSTR("KTObjectClassnamesPboardType"), 1);
    setDataForType(archive(handles), KTSTR("KTObjectReferencePboardType"), 1);
    setDataForType(archive(globalIDs), KTSTR("KTObjectIDsPboardType"), 0);
    if (editingContext)
        setDataForType(dataOfHandle(addReferencedObject(editingContext)), KTSTR("KTEditingContextReferencePboardType"), 1);
}

// Answers from the types and the class names, without loading objects. The editing context plays
// no part. Without a class description, or without a list of names, it is enough that handles or
// global IDs are present.
bool KTPasteboard::canGetObjectsInEditingContext(KTEditingContext*, KTClassDescription* classDescription)
{
    KTList* types = getTypes();
    if (classDescription && listContainsType(types, "KTObjectClassnamesPboardType")) {
        KTList* classnames = unarchiveListOfType(KTSTR("KTObjectClassnamesPboardType"), KTList::createWithObjects(KTSTR("KTList"), KTSTR("KTString"), nullptr));
        if (!classnames || classnames->getCount() == 0)
            return false;
        const int count = classnames->getCount();
        for (int i = 0; i < count; ++i) {
            KTString* name = KTCast<KTString>(classnames->getObjectAtIndex(i));
            if (!name)
                continue;
            // A name that is not registered in this program is passed over. The first name that
            // matches settles the answer, and the rest are not looked at.
            KTClassDescription* description = KTClassDescription::getRegisteredClassDescriptionWithName(name);
            if (description && (description == classDescription || classDescription->hasSuperClassWithName(name)))
                return true;
        }
        return false;
    }
    return listContainsType(types, "KTObjectReferencePboardType") || listContainsType(types, "KTObjectIDsPboardType");
}

// Takes one of two ways: objects from the same context come back by handle as the same instances,
// others are loaded by global ID into the given context. Either way the result is complete or nil;
// one entry that cannot be resolved drops the whole list.
KTList* KTPasteboard::getObjectsInEditingContext(KTEditingContext* editingContext, KTClassDescription* classDescription)
{
    if (!canGetObjectsInEditingContext(editingContext, classDescription))
        return nullptr;
    KTList* types = getTypes();
    // The single objects are tested only when there was no list of class names for
    // canGetObjectsInEditingContext to judge by.
    const bool check = classDescription && !listContainsType(types, "KTObjectClassnamesPboardType");
    KTString* classname = classDescription ? classDescription->getClassname() : nullptr;

    // The context is tested for nil first, because a missing handle also looks up as nil and the
    // two would compare equal. getHandleForType answers 0 for data of another process, so a match
    // also shows that the handles below were made here.
    const bool sameContext = editingContext && listContainsType(types, "KTEditingContextReferencePboardType")
        && listContainsType(types, "KTObjectReferencePboardType")
        && getReferencedObject(getHandleForType(KTSTR("KTEditingContextReferencePboardType"))) == editingContext;
    if (sameContext) {
        KTList* handles = unarchiveListOfType(KTSTR("KTObjectReferencePboardType"), KTList::createWithObjects(KTSTR("KTList"), KTSTR("KTNumber"), nullptr));
        if (!handles)
            return nullptr;
        KTList* result = KTList::createWithObjects(nullptr);
        const int count = handles->getCount();
        for (int i = 0; i < count; ++i) {
            KTNumber* number = KTCast<KTNumber>(handles->getObjectAtIndex(i));
            // The archive holds the handle as a signed number and the cast restores it: handle
            // 4294967295 is stored as -1 and becomes 4294967295 again.
            KTObject* object = number ? getReferencedObject(uint32_t(number->getIntValue())) : nullptr;
            // Handles that no longer resolve end the call here; it does not go on to the global
            // IDs.
            if (!object || (check && !object->isKindOfClassWithName(classname)))
                return nullptr;
            result->addObject(object);
        }
        return result;
    }

    if (listContainsType(types, "KTObjectIDsPboardType") && editingContext) {
        KTList* globalIDs = unarchiveListOfType(KTSTR("KTObjectIDsPboardType"), KTList::createWithObjects(KTSTR("KTList"), KTSTR("KTGlobalID"), nullptr));
        // Objects without global IDs wrote an empty list: nothing to load.
        if (!globalIDs || globalIDs->getCount() == 0)
            return nullptr;
        KTList* result = KTList::createWithObjects(nullptr);
        const int count = globalIDs->getCount();
        for (int i = 0; i < count; ++i) {
            KTGlobalID* globalID = KTCast<KTGlobalID>(globalIDs->getObjectAtIndex(i));
            if (!globalID)
                return nullptr;
            KTObject* object = nullptr;
            // A raise while loading is not logged or passed on; the caller just gets nil.
            if (KTCatchException([&] { object = editingContext->getLoadedObjectForGlobalID(globalID); }))
                return nullptr;
            if (!object || (check && !object->isKindOfClassWithName(classname)))
                return nullptr;
            result->addObject(object);
        }
        return result;
    }
    return nullptr;
}

// Keeps one entry per handle, with nullptr where a handle no longer resolves, so callers must test
// each pointer. The pointers are not retained, and a reset can leave them dangling.
std::vector<KTObject*> KTPasteboard::getReferencedObjectsOfEditingContext()
{
    std::vector<KTObject*> objects;
    bool writtenByThisProcess = false;
    // This first read only settles whether the handles come from this process. The list is then
    // read and decoded by unarchiveListOfType.
    if (!getDatasForTypeFromSource(KTSTR("KTObjectReferencePboardType"), &writtenByThisProcess) || !writtenByThisProcess)
        return objects;
    KTList* handles = unarchiveListOfType(KTSTR("KTObjectReferencePboardType"), KTList::createWithObjects(KTSTR("KTList"), KTSTR("KTNumber"), nullptr));
    const int count = handles ? handles->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        KTNumber* number = KTCast<KTNumber>(handles->getObjectAtIndex(i));
        objects.push_back(number ? getReferencedObject(uint32_t(number->getIntValue())) : nullptr);
    }
    return objects;
}

KTList* KTPasteboard::getCopyOfObjectsInEditingContext(KTEditingContext*, KTClassDescription*)
{
    // Does not return, so no result follows.
    KTNotImplemented("getCopyOfObjectsInEditingContext", kSource);
}

// Archives the objects' global IDs into a file in the temporary directory and puts the file's path
// on the pasteboard, not the IDs themselves. Without any global ID, or if archiving or writing
// fails, the pasteboard stays as it was.
void KTPasteboard::setGlobalIDsOfObjects(KTList* objects)
{
    if (!objects || objects->getCount() == 0)
        return;
    KTList* globalIDs = KTList::createWithObjects(nullptr);
    const int count = objects->getCount();
    for (int i = 0; i < count; ++i)
        if (KTGlobalID* globalID = objects->getObjectAtIndex(i)->getGlobalID())
            globalIDs->addObject(globalID);
    if (globalIDs->getCount() == 0)
        return;
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    KTData* data = archiver->getDataForRootObject(globalIDs);
    if (!data)
        return;
    // The first object names the file, whatever classes follow it. The list is known not to be
    // empty here.
    KTString* classname = objects->getObjectAtIndex(0)->getClassDescription()->getClassname();
    // For a class named Song, one ID gives "Song.<id>.gids" and several give "Song.gids".
    // getFilenameForString then turns the text into a file name.
    KTString* name = globalIDs->getCount() == 1
        ? KTString::createWithFormat("%@.%@.gids", classname, globalIDs->getObjectAtIndex(0))
        : KTString::createWithFormat("%@.gids", classname);
    KTFilePath* path = KTFilePath::temporaryDirectory()->getSubpath(KTFilePath::getFilenameForString(name));
    if (path && data->writeToFile(path, true))
        setObjectForType(path, KTSTR("KTPosixPathPboardType"), 0);
}

//==============================================================================
// Promised data

void KTPasteboard::setDataSourceForType(KTPasteboardDataSource* source, int itemCount, KTString* type)
{
    if (!source || !type)
        return;
    // The interface is not a KTObject itself, but the dictionary stores KTObjects, so a source
    // must inherit from both. The assertion catches one that does not.
    KTObject* object = dynamic_cast<KTObject*>(source);
    KTAssert(object);
    // Entered before the promises are written, so the source can already be found if the platform
    // asks for the data at once. A second source for the same type takes the place of the first.
    _dataSources->setObjectForKey(object, type);
    // Empty datas are how setDatasForType recognises promises. An itemCount of 3 gives items 1 to
    // 3, and zero or less writes none.
    KTList* promises = KTList::createWithObjects(nullptr);
    for (int i = 0; i < itemCount; ++i)
        promises->addObject(KTData::createWithSize(0));
    setDatasForType(promises, type, 0);
}

// Casts back from the stored KTObject to the interface. A type without a source gives nil, since a
// dynamic_cast of nullptr is nullptr.
KTPasteboardDataSource* KTPasteboard::getDataSourceForType(KTString* type)
{
    if (!type)
        return nullptr;
    return dynamic_cast<KTPasteboardDataSource*>(_dataSources->getObjectForKey(type));
}

// The last chance for sources to replace their promises with real data. It does not remove them
// from _dataSources; reset does.
void KTPasteboard::sourcesWillBeReleased()
{
    // Works on a retained copy of the keys, because a source may register or reset on this
    // pasteboard while it is called. Each source is looked up again in its turn, so one that has
    // gone meanwhile is skipped.
    KTRef<KTList> types = KTRef<KTList>::retain(KTList::createWithList(_dataSources->getAllKeys()));
    const int count = types->getCount();
    for (int i = 0; i < count; ++i) {
        KTString* type = KTCast<KTString>(types->getObjectAtIndex(i));
        KTPasteboardDataSource* source = getDataSourceForType(type);
        if (source && source->providesPasteboardDatasOnSourceRelease(this, type))
            source->writePasteboardDatasForTypeToPasteboard(this, type);
    }
}

// Tells each source, once for every type that it is registered for. The promises and the sources
// themselves stay in place until reset.
void KTPasteboard::dragIsCanceled()
{
    KTRef<KTList> types = KTRef<KTList>::retain(KTList::createWithList(_dataSources->getAllKeys()));
    const int count = types->getCount();
    for (int i = 0; i < count; ++i) {
        KTString* type = KTCast<KTString>(types->getObjectAtIndex(i));
        if (KTPasteboardDataSource* source = getDataSourceForType(type))
            source->dragIsCanceled(this, type);
    }
}

// The platform calls this when a reader wants a promised flavour. The context is the KTPasteboard
// that setDatasForType passed in, unretained, which is why setPlatformPasteboard has it forgotten
// in time.
int KTPasteboard::_keepPromise(Platform::Pasteboard& platformPasteboard, uint64_t item, const std::string& flavor, void* context)
{
    auto* pasteboard = static_cast<KTPasteboard*>(context);
    int result = Platform::PasteboardNoPromiseKeeperError;
    // Called from inside the platform's read (GTK's C frames among them):
    // nothing may unwind through it, so a raise is logged and fails the read.
    KTException* failure = KTCatchException([&] {
        std::string location;
        // A reader that names a paste location wants files written there. That raises below, so
        // such a read ends with PasteboardNoPromiseKeeperError.
        const int locationStatus = platformPasteboard.copyPasteLocation(location);
        if (locationStatus == Platform::PasteboardNoError && !location.empty()) {
            KTLog("%s", location.c_str());
            KTNotImplemented("CarbonPromiseKeeperCallback", kSource);
        }
        result = locationStatus;
        KTString* type = getKTTypeForSystemType(stringOfUTF8(flavor));
        KTPasteboardDataSource* source = pasteboard->getDataSourceForType(type);
        if (!source)
            return;
        // Platform items count from 1 and the source's from 0: item 3 asks the source for index 2.
        KTData* data = source->getPasteboardDataForTypeAndItem(pasteboard, type, int(item) - 1);
        // Put under the same item and flavour with promised set to false, which replaces the
        // promise with real bytes. The status of this put becomes the answer.
        if (data)
            result = platformPasteboard.putItemFlavor(item, flavor, bytesOfData(data), false, 0);
    });
    if (failure) {
        failure->log();
        return Platform::PasteboardNoPromiseKeeperError;
    }
    return result;
}

//==============================================================================
// Reset

void KTPasteboard::reset()
{
    // Only the drag pasteboard is bound anew, and before the clear, so that the clear below meets
    // the new platform pasteboard. The others keep theirs and are just emptied.
    if (getPasteboardNamed(KTSTR("dragClipboard")) == this)
        setPlatformPasteboard(pasteboardServer().getPasteboard(std::string()));
    if (_platformPasteboard)
        _platformPasteboard->clear();
    // From here the handles given out before find nothing, and the objects lose the reference that
    // this pasteboard held. The sources go without being told: sourcesWillBeReleased or
    // dragIsCanceled must be called before reset if they are to hear of it.
    _handles.clear();
    _referencedObjects->removeAllObjects();
    _dataSources->removeAllObjects();
}
