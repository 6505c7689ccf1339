// QVSoundbank: the product family's record of a registered sound library, an
// archive of analysed phrases (a KTFileArchive) described by the dictionary
// of its "/Info.plist", merged with the Info.plist of the user's language
// ("/<Language>.lproj/Info.plist") when the archive has one. The class keeps
// the registry of libraries, saves it in the preferences
// ("QVSoundbankPreferences", a key-value archive of the list), registers each
// library's archive with the source-wave pool under its identifier so that
// its phrases can be opened, and finds libraries by identifier or archive.
//
//     QVSoundbank* library = KTNewObject<QVDunmarrowSoundbank>();
//     library->setupWithArchiveAtPath(path);        // identity from the archive
//     QVSoundbank::addSoundbank(library);           // registered, archive reachable
//     QVSoundbank::writeSoundbanksToPreferencesIfHavingChanges();
//
// QVBrevantSoundbank stands for the maker's own libraries and
// QVDunmarrowSoundbank for those of the firm the instrument is made for
// (the instrument's sound-bank file type). The instrument's own list of
// banks is held apart, as OVSoundbanks.
//
// Archives are outside input: a missing or damaged Info.plist leaves a
// library without identity; its web addresses are only ever https addresses
// of the vendors' sites, with the identifier's part percent-encoded.
//
// Threads: main thread.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTDictionary;
class KTFilePath;
class KTFileType;
class KTList;
class KTURL;

class QVSoundbank : public KTObject {
    KT_DECLARE_CLASS(QVSoundbank)
    KT_DECLARE_METHOD_TABLE()
public:
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // The registry

    // The registered libraries, in registration order.
    static KTList* getSoundbanks();
    static void setHasChanges(bool flag);
    static bool hasChanges();
    // Appends, raises the changed flag and registers the library's archive.
    static void addSoundbank(QVSoundbank* library);
    // Removes that very object and raises the changed flag (also when it was
    // not registered). Its archive stays registered with the pool.
    static void removeSoundbank(QVSoundbank* library);
    // The first registered library whose "identifier" equals the text.
    static QVSoundbank* getSoundbankWithIdentifier(KTString* identifier);
    // The registered library with the identifier of the archive's Info.plist.
    static QVSoundbank* getSoundbankForArchiveAtFilePath(KTFilePath* path);
    // The dictionary of the archive's "/Info.plist"; nil for a nil or missing
    // path, an archive that does not open, or a missing or damaged member.
    static KTDictionary* getInfoDictionaryForArchiveAtFilePath(KTFilePath* path);
    // The same for "/<user's language>.lproj/Info.plist".
    static KTDictionary* getLocalizedInfoDictionaryForArchiveAtFilePath(KTFilePath* path);
    // Appends the libraries stored in the preferences and registers their
    // archives; lowers the changed flag.
    static void initSoundbanksFromPreferences();
    static void writeSoundbanksToPreferences();
    static void writeSoundbanksToPreferencesIfHavingChanges();
    // "Harmova Soundbank", extension "hvs", HFS type "HVSB"; made once.
    static KTFileType* getFileType();
    // Forgets every library and the changed flag (between tests).
    static void _resetRegistryForTesting();

    //==============================================================================
    // A library

    // Reads the archive's Info.plist (and the user's language's) into the
    // info dictionary, makes the path the file path and raises the changed
    // flag; nothing without an Info.plist.
    virtual void setupWithArchiveAtPath(KTFilePath* path);
    // Sets up from the path and registers the archive, unless the path is
    // nil or the current one.
    virtual void updateFromFilePathIfNeeded(KTFilePath* path);
    virtual KTString* getVendorTitle();
    virtual KTString* getHelpText();
    // The localised "not found" without an existing file, else "OK".
    virtual KTString* getStatusDescription();
    virtual KTURL* getWebSiteURL();
    virtual KTURL* getProductWebSiteURL();

    KTFilePath* getFilePath() const { return _filePath; }
    KTDictionary* getInfoDictionary() const { return _infoDictionary; }
    // The info dictionary's "identifier" and "title" when they are texts.
    KTString* getIdentifier();
    KTString* getTitle();
    // Registers the archive with the pool under the identifier and posts
    // "QVSoundbankRegisteredArchiveNotification", unless the file is
    // missing, there is no identifier, the pool already has an archive under
    // exactly that identifier, or the archive does not open.
    void _registerFileArchive();

private:
    static void setUpClassDescription(KTClassDescription* d);

    KTFilePath* _filePath = nullptr;
    KTDictionary* _infoDictionary = nullptr;
};

class QVBrevantSoundbank : public QVSoundbank {
    KT_DECLARE_CLASS(QVBrevantSoundbank)
public:
    KTString* getVendorTitle() override;
    // The library's page on the maker's site, chosen by the identifier's last
    // dot-separated part and the user's language; nil without identifier.
    KTURL* getProductWebSiteURL() override;
};

class QVDunmarrowSoundbank : public QVSoundbank {
    KT_DECLARE_CLASS(QVDunmarrowSoundbank)
public:
    KTString* getVendorTitle() override;
    KTURL* getWebSiteURL() override;
    // "Zephra Soundbank", extension "zephra": the instrument's sound-bank files.
    static KTFileType* getFileType();
};

// The part of an https address made from outside text: every byte of its
// UTF-8 form other than letters, digits and "-._~" percent-encoded.
KTString* QVPercentEncodedURLComponent(KTString* text);

KTObject* _KTNew_QVSoundbank();
KTObject* _KTNew_QVBrevantSoundbank();
KTObject* _KTNew_QVDunmarrowSoundbank();
