// OVSoundbank: one registered sound bank of the instrument. A bank is a
// single-file archive (".zephra", a KTFileArchive) of analysed phrases: folders
// of sound files with their melody-definition files beside them, an
// "/Info.plist" that names the bank ("identifier", "title", "color") and an
// optional "agreement.txt" shown before the bank is added.
//
//     OVSoundbank* bank = OVSoundbank::createWithFilePath(path);   // nil, after an alert, when not loadable
//     if (bank && bank->isLoaded())
//         pool->registerFileArchiveWithIdentifier(bank->getFileArchive(), bank->getIdentifier());
//
// The archive opens on first use and stays open until the source path changes
// or the bank goes; identifier, title and colour are read each time it opens.
// A bank whose file is missing or is not an archive stays a bank, not loaded.
// Bank files are outside input: a damaged archive or Info.plist never raises
// out of the bank; the identifier then falls back to the file's path and the
// title to the file's name.
//
// Threads: main thread.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTFileArchive;
class KTFilePath;
class KTFileType;
class KTList;

class OVSoundbank : public KTObject {
    KT_DECLARE_CLASS(OVSoundbank)
public:
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // Class operations

    // A new autoreleased bank of the file, opened; nil for a nil path or
    // another extension than "zephra" (silently), and nil after the alert
    // "The soundbank '%@' is not loadable !" when the bank cannot be opened.
    static OVSoundbank* createWithFilePath(KTFilePath* path);
    // "Zephra Soundbank", extension "zephra"; made once.
    static KTFileType* getFileType();
    // The banks whose agreement the user accepted, for the life of the program.
    static KTList* getAcceptedSoundbanks();
    static void addAcceptedSoundbank(OVSoundbank* bank);

    //==============================================================================
    // The bank file

    KTString* getSourceFilePosixPath() const { return _sourceFilePosixPath; }
    // Closes the open archive first; stores the text when it differs.
    void setSourceFilePosixPath(KTString* path);
    void setSourceFilePath(KTFilePath* path);
    // Nil when the path is nil or empty.
    KTFilePath* getSourceFilePath();
    KTFilePath* getRootFilePath() const { return _rootFilePath; }
    void setRootFilePath(KTFilePath* path);

    //==============================================================================
    // Identity, read from the archive

    KTString* getIdentifier() const { return _identifier; }
    // Keeps an immutable copy of a mutable text.
    void setIdentifier(KTString* identifier);
    KTString* getTitle() const { return _title; }
    void setTitle(KTString* title);
    KTString* getAppearanceColorName() const { return _appearanceColorName; }
    void setAppearanceColorName(KTString* name);

    //==============================================================================
    // The archive

    // Opens the archive when needed and reads the metadata; nil when the file
    // is missing or is not an archive.
    KTFileArchive* getFileArchive();
    bool isLoaded() { return getFileArchive() != nullptr; }
    // What was wrong when the archive last opened or failed to open, as the
    // end of a sentence ("does not exist", "is not a file", "cannot be
    // opened: ...", "has no Info.plist", "has a damaged Info.plist", "names no
    // identifier in its Info.plist"); nil when the bank opened without a
    // fault or has not been opened.
    KTString* getProblem() const { return _problem; }
    // Forgets identifier and title; the archive stays open until the bank goes.
    void unloadFileArchive();
    // The text of "agreement.txt" at the archive's root; nil without one.
    KTString* getAgreement();
    // "invalidTextColor" for "sourceFilePosixPath" in context 0 (text colour)
    // while the archive cannot be opened; nil otherwise. Tables show the path
    // of a bank that cannot be opened in the appearance's invalid-text colour.
    KTString* getColorIdentifierForKey(KTString* key, int context);

private:
    static void setUpClassDescription(KTClassDescription* d);
    void readInfoPropertyList(KTFilePath* bankFile);
    void closeFileArchive();

    KTString* _title = nullptr;
    KTString* _identifier = nullptr;
    KTString* _sourceFilePosixPath = nullptr;
    KTFilePath* _rootFilePath = nullptr;
    KTFileArchive* _fileArchive = nullptr;
    KTString* _appearanceColorName = nullptr;
    KTString* _problem = nullptr;
};

KTObject* _KTNew_OVSoundbank();
