// KTPasteboard: a named pasteboard over one platform pasteboard
// (Platform/Events/PlatformPasteboard.h) that moves typed data for copy and
// paste, the find string and drag and drop. Callers speak in framework type
// names; three of them map to the desktop's flavours, every other name is its
// own flavour. On top of raw data: objects through a pasteboard coder chosen
// by type, in-process object references, model objects of an editing context
// and data promised by a data source.
//
//     KTPasteboard* pasteboard = KTPasteboard::getGeneralPasteboard();
//     pasteboard->reset();                                            // every writer first
//     pasteboard->setObjectForType(KTSTR("hello"), KTSTR("KTStringPboardType"), 0);
//     KTString* text = (KTString*)pasteboard->getObjectForType(KTSTR("KTStringPboardType"));
//
// Writing numbers items from 1 on every call, so types written one after
// another become further flavours of the same items. Flags: bit 0 keeps the
// data inside this process (sender only).
//
// In-process references ("KTObjectReferencePboardType",
// "KTEditingContextReferencePboardType", setObjectReferenceForType) are 4-byte
// handles into this pasteboard's table of referenced objects, which retains
// each object until the next reset. They are honoured only on contents this
// process wrote: bytes from other programs never turn into object pointers.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class KTClassDescription;
class KTData;
class KTEditingContext;
class KTPasteboard;
class KTPasteboardCoder;

namespace Platform {
class Pasteboard;
}

// Promises data of a type and supplies it when a reader asks. Mixed into a
// KTObject subclass; the pasteboard retains the object until its next reset.
class KTPasteboardDataSource {
public:
    virtual ~KTPasteboardDataSource() = default;
    virtual bool providesPasteboardDatasOnSourceRelease(KTPasteboard* pasteboard, KTString* type);
    // The promised data of the item (counted from 0), or nil.
    virtual KTData* getPasteboardDataForTypeAndItem(KTPasteboard* pasteboard, KTString* type, int itemIndex);
    virtual void writePasteboardDatasForTypeToPasteboard(KTPasteboard* pasteboard, KTString* type);
    // Files for a receiver's folder are not supported: raises "KTNotImplementedException".
    virtual void writePasteboardDatasForTypeToDirectory(KTPasteboard* pasteboard, KTString* type, KTString* directory);
    virtual void dragIsCanceled(KTPasteboard* pasteboard, KTString* type);
};

class KTPasteboard : public KTObject {
    KT_DECLARE_CLASS(KTPasteboard)
public:
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // The named pasteboards

    // Nil for nil; otherwise the pasteboard of that name, made unbound on the first request.
    static KTPasteboard* getPasteboardNamed(KTString* name);
    // "generalClipboard" over the desktop's clipboard.
    static KTPasteboard* getGeneralPasteboard();
    // "findClipboard", private to the process.
    static KTPasteboard* getFindPasteboard();
    // "dragClipboard" over the running drag's data.
    static KTPasteboard* getDragPasteboard();

    static KTString* getSystemTypeForKTType(KTString* type);
    static KTString* getKTTypeForSystemType(KTString* flavor);

    //==============================================================================
    // Coders

    static void registerPasteboardCoderForType(KTPasteboardCoder* coder, KTString* type);
    // The registered coder, made and registered on the first request.
    static KTPasteboardCoder* getPasteboardCoderForType(KTString* type);

    //==============================================================================
    // Raw data

    void setDatasForType(KTList* datas, KTString* type, unsigned flags);
    void setDataForType(KTData* data, KTString* type, unsigned flags);
    // One data per item carrying a non-empty flavour of the type, in item
    // order (autoreleased); nil when there is none.
    KTList* getDatasForType(KTString* type);
    KTData* getDataForType(KTString* type);
    // One entry per flavour of every item, in order; empty when unbound.
    KTList* getTypes();
    KTString* getAvailableTypeFromList(KTList* list);

    //==============================================================================
    // Objects through the type's coder

    void setObjectsForType(KTList* objects, KTString* type, unsigned flags);
    void setObjectForType(KTObject* object, KTString* type, unsigned flags);
    // Nil when no object results.
    KTList* getObjectsForType(KTString* type);
    KTObject* getObjectForType(KTString* type);

    //==============================================================================
    // In-process references

    void setObjectReferenceForType(KTObject* object, KTString* type);
    // Nil without data, for contents another program wrote, or for a handle
    // that is not in the table.
    KTObject* getObjectReferenceForType(KTString* type);

    //==============================================================================
    // Model objects of an editing context

    void setObjectsOfEditingContext(KTList* objects, KTEditingContext* editingContext);
    bool canGetObjectsInEditingContext(KTEditingContext* editingContext, KTClassDescription* classDescription);
    KTList* getObjectsInEditingContext(KTEditingContext* editingContext, KTClassDescription* classDescription);
    [[noreturn]] KTList* getCopyOfObjectsInEditingContext(KTEditingContext* editingContext, KTClassDescription* classDescription);
    void setGlobalIDsOfObjects(KTList* objects);

    //==============================================================================
    // Promised data

    void setDataSourceForType(KTPasteboardDataSource* source, int itemCount, KTString* type);
    KTPasteboardDataSource* getDataSourceForType(KTString* type);
    void sourcesWillBeReleased();
    void dragIsCanceled();

    // Prepares for new contents: a fresh platform pasteboard for the drag
    // pasteboard, then the contents cleared, references and sources forgotten.
    void reset();

    //==============================================================================
    // The platform side

    bool isBound() const { return _platformPasteboard != nullptr; }
    Platform::Pasteboard* getPlatformPasteboard() const { return _platformPasteboard.get(); }
    std::shared_ptr<Platform::Pasteboard> getSharedPlatformPasteboard() const { return _platformPasteboard; }
    // Binds to another platform pasteboard (the drag's), letting go of the one held.
    void setPlatformPasteboard(std::shared_ptr<Platform::Pasteboard> platformPasteboard);
    // The platform's promise keeper, with the pasteboard as context.
    static int _keepPromise(Platform::Pasteboard& platformPasteboard, uint64_t item, const std::string& flavor, void* context);

    // Added for drops that move model objects between owners: the objects the
    // "KTObjectReferencePboardType" list names, resolved through this
    // pasteboard's own reference table, one entry per listed reference (nil
    // for one it does not know); empty when the list is missing, unreadable
    // or written by another program.
    std::vector<KTObject*> getReferencedObjectsOfEditingContext();

private:
    // The datas and whether they came from contents this process wrote.
    KTList* getDatasForTypeFromSource(KTString* type, bool* writtenByThisProcess);
    uint32_t addReferencedObject(KTObject* object);
    KTObject* getReferencedObject(uint32_t handle);
    // The handle in the first 4 bytes of the type's last data, 0 when none
    // or when another program wrote the contents.
    uint32_t getHandleForType(KTString* type);
    KTList* unarchiveListOfType(KTString* type, KTList* allowedClassnames);

    std::shared_ptr<Platform::Pasteboard> _platformPasteboard;
    KTList* _referencedObjects = nullptr;
    KTDictionary* _dataSources = nullptr;
    std::unordered_map<uint32_t, KTObject*> _handles;
};

KTObject* _KTNew_KTPasteboard();

// The registered coders, made with the key coder for "KTClassDescriptionPBoardType".
KTDictionary* KTPasteboardGetRegisteredPasteboardCoders();
void KTPasteboardRegisterCleanUpHandlerIfNecessary();
// Releases the named pasteboards and the coders; the task's clean-up calls it.
void KTPasteboardCleanUpHandler(void* unused);
