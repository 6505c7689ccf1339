// KTFileType: one kind of file (identifier, title, extensions, HFS type codes)
// and the process-wide registry in which each subsystem enters its formats at
// start-up, so that paths can answer their type and panels can filter by it.
//
//     KTFileType* wave = KTNewObject<KTFileType>();
//     wave->setIdentifier(KTSTR("global.audio.wave"));
//     wave->addExtension(KTSTR("wav"));
//     KTFileType::registerFileType(wave);
//     KTFileType::getFileTypeForExtension(KTSTR("WAV"));   // wave
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTDictionary;
class KTFilePath;
class KTList;
class KTString;

class KTFileType : public KTObject {
    KT_DECLARE_CLASS(KTFileType)
public:
    void initObject() override;
    void releaseObjects() override;
    // Equal identifiers; or, where one side has none, a single extension that
    // the other lists (so an unregistered type for x.wav equals the "wav" type).
    bool isEqualTo(KTObject* other) override;

    //==============================================================================
    // One type

    KTString* getIdentifier() const { return _identifier; }
    void setIdentifier(KTString* identifier);
    KTString* getTitle() const { return _title; }
    void setTitle(KTString* title);
    KTList* getExtensions();
    KTList* getHFSTypes();
    // The one added last, or nil.
    KTString* getExtension();
    KTString* getHFSType();
    void addExtension(KTString* extension);
    void addHFSType(KTString* hfsType);
    KTDictionary* getUserInfo();
    bool isRegistered();

    //==============================================================================
    // The registry

    // Replaces a registered type equal to it.
    static void registerFileType(KTFileType* type);
    static void registerFileTypes(KTList* types);
    // Exact first, then without regard to ASCII case.
    static KTFileType* getFileTypeForExtension(KTString* extension);
    static KTFileType* getFileTypeForHFSType(KTString* hfsType);
    static KTFileType* getFileTypeForIdentifier(KTString* identifier);
    static KTFileType* getFileTypeForFilePath(KTFilePath* path);
    // The registered type, or a new unregistered one titled "Unknown".
    static KTFileType* createFileTypeForFilePath(KTFilePath* path);
    // Types and extension strings into types; empty strings are left out.
    static KTList* createFileTypesForExtensions(KTList* list);
    static KTList* getExtensionsOfFileTypes(KTList* list);
    static KTString* getStringByDeletingFileExtensionFromString(KTString* string, KTList* list);
    static KTString* getTitleForUnregisteredTypes();
    static void setTitleForUnregisteredTypes(KTString* title);

private:
    static KTFileType* createUnregistered(KTString* extension, KTString* hfsType);
    // Drops the lookup tables when a registered type changes its keys.
    void didChangeKeys();

    KTDictionary* _userInfo = nullptr;
    KTString* _title = nullptr;
    KTString* _identifier = nullptr;
    KTList* _extensions = nullptr;
    KTList* _hfsTypes = nullptr;
};

KTObject* _KTNew_KTFileType();
