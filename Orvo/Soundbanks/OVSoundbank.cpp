// OVSoundbank: opening a bank's archive, its identity and agreement.
#include "Orvo/Soundbanks/OVSoundbank.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTStringEncoding.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Values/KTData.h"
#include "Orvo/OVSentences.h"

#include <string>

// Opens a bank's archive on demand, reads its Info.plist into identifier, title and colour, and
// keeps a phrase that says what went wrong. getFileArchive is the centre: loading checks, the
// agreement and the colour of the path text go through it, so such a question may open the file.
// Setting the source path closes the archive, and the next request opens it again. The list of
// accepted banks is shared by the whole program and apart from any single bank.
KT_IMPLEMENT_CLASS_WITH_SETUP(OVSoundbank, KTObject, &OVSoundbank::setUpClassDescription)

namespace {

// Owned here from the first getAcceptedSoundbanks until the task's clean-up handler runs.
KTList* acceptedSoundbanks = nullptr;

void releaseAcceptedSoundbanks(void*)
{
    // Clearing the pointer as well as releasing it means that a later request makes a new list
    // instead of using a freed one.
    KTReleaseAndClear(acceptedSoundbanks);
}

// Why an archive cannot be opened, as the end of the bank's sentence: begun
// in lower case, without a full stop of its own.
KTString* soundbankReasonClause(KTString* reason)
{
    const std::string text = OVClauseOfSentence(reason ? KTSystemTextForString(reason) : std::string());
    // Without a usable reason the whole phrase becomes "cannot be opened: it is no sound bank".
    return text.empty() ? KTSTR("it is no sound bank") : KTStringForSystemText(text);
}

// The text of a string value of the Info.plist; nil for anything else, so a
// number or a list under "title" never reaches the views as a string.
KTString* stringValue(KTDictionary* dictionary, const char* key)
{
    KTObject* value = dictionary->getObjectForKey(KTString::createWithCString(key));
    return KTCast<KTString>(value);
}

// createWithString answers an immutable copy.
KTString* immutableCopy(KTString* text)
{
    // Null passes through, so setIdentifier(nullptr) clears the field. Text that is already
    // immutable is returned as it is, without a copy.
    if (!text || !text->isMutable())
        return text;
    return KTString::createWithString(text);
}

} // namespace

// Describes the identifier, the source path and the root path to the class description. Title,
// colour, problem and the open archive are not described.
void OVSoundbank::setUpClassDescription(KTClassDescription* d)
{
    KT_OBJECT_ATTRIBUTE_MEMBER(d, OVSoundbank, _identifier);
    KT_ATTRIBUTE_MEMBER(d, OVSoundbank, _sourceFilePosixPath);
    KT_RELATIONSHIP_MEMBER(d, OVSoundbank, _rootFilePath, "KTFilePath", false);
}

void OVSoundbank::initObject()
{
    KTObject::initObject();
    _identifier = nullptr;
    _sourceFilePosixPath = nullptr;
    _rootFilePath = nullptr;
}

void OVSoundbank::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_identifier);
    KTReleaseAndClear(_sourceFilePosixPath);
    KTReleaseAndClear(_rootFilePath);
    // The archive is closed as well as released, and this must come before the superclass releases
    // its own part.
    closeFileArchive();
    KTReleaseAndClear(_appearanceColorName);
    KTReleaseAndClear(_problem);
    KTObject::releaseObjects();
}

//==============================================================================
// Class operations

KTFileType* OVSoundbank::getFileType()
{
    // A function-local static is initialised once, at the first call. The type is never released,
    // so the pointer stays valid until the process ends.
    static KTFileType* const type = [] {
        KTFileType* t = KTNewObject<KTFileType>();
        t->setTitle(KTSTR("Zephra Soundbank"));
        t->setIdentifier(KTSTR("org.zephra.soundbank"));
        t->addExtension(KTSTR("zephra"));
        return t;
    }();
    return type;
}

OVSoundbank* OVSoundbank::createWithFilePath(KTFilePath* path)
{
    if (!path)
        return nullptr;
    KTString* extension = path->getFileExtension();
    if (!extension || !extension->isEqualTo(getFileType()->getExtension()))
        return nullptr;
    OVSoundbank* bank = KTNewObject<OVSoundbank>();
    bank->autorelease();
    bank->setSourceFilePath(path);
    // Called for its effect: a successful opening always leaves an identifier, if need be the
    // file's path. A new bank starts with none, so a missing identifier afterwards means that the
    // opening failed.
    bank->getFileArchive();
    if (bank->getIdentifier())
        return bank;
    KTString* format = KTLocale::getUserLocalizedCString("The soundbank '%@' is not loadable !", "Preferences");
    KTRunAlertPanel(KTSTR(""), KTString::createWithFormat(format->getCString(), path->getPosixPath()),
        KTLocale::getUserLocalizedCString("OK", "Preferences"), nullptr, nullptr);
    // The bank was autoreleased above, so nothing has to be released here.
    return nullptr;
}

KTList* OVSoundbank::getAcceptedSoundbanks()
{
    if (!acceptedSoundbanks) {
        acceptedSoundbanks = KTNewObject<KTList>();
        // Registered only when the list is made, so once per list.
        KTTask::getCurrentTask()->registerCleanUpHandler(&releaseAcceptedSoundbanks, nullptr);
    }
    return acceptedSoundbanks;
}

void OVSoundbank::addAcceptedSoundbank(OVSoundbank* bank)
{
    // Null is ignored. No check for a bank that is already listed is made here.
    if (bank)
        getAcceptedSoundbanks()->addObject(bank);
}

//==============================================================================
// The bank file

void OVSoundbank::setSourceFilePosixPath(KTString* path)
{
    // Closing comes before the comparison, so setting the same path again still makes the next
    // getFileArchive read the file anew, for instance after it was replaced on disk.
    closeFileArchive();
    if (path == _sourceFilePosixPath || (path && _sourceFilePosixPath && path->isEqualTo(_sourceFilePosixPath)))
        return;
    KTAssign(_sourceFilePosixPath, path);
}

void OVSoundbank::setSourceFilePath(KTFilePath* path)
{
    setSourceFilePosixPath(path ? path->getPosixPath() : nullptr);
}

KTFilePath* OVSoundbank::getSourceFilePath()
{
    if (!_sourceFilePosixPath || _sourceFilePosixPath->getLength() == 0)
        return nullptr;
    return KTFilePath::createWithPosixPath(_sourceFilePosixPath);
}

void OVSoundbank::setRootFilePath(KTFilePath* path)
{
    KTAssign(_rootFilePath, path);
}

void OVSoundbank::setIdentifier(KTString* identifier)
{
    KTAssign(_identifier, immutableCopy(identifier));
}

void OVSoundbank::setTitle(KTString* title)
{
    KTAssign(_title, title);
}

void OVSoundbank::setAppearanceColorName(KTString* name)
{
    KTAssign(_appearanceColorName, name);
}

//==============================================================================
// The archive

void OVSoundbank::closeFileArchive()
{
    if (!_fileArchive)
        return;
    // An explicit close does not wait for the last reference to the archive object to go.
    _fileArchive->close();
    KTReleaseAndClear(_fileArchive);
}

// Returns the open archive at once, or tries to open it. A failure is kept only as _problem, not
// as a state that stops further attempts: the next call, also through isLoaded, tries again, so a
// file that appears later is found. Without a source path the answer is null and _problem stays as
// it was.
KTFileArchive* OVSoundbank::getFileArchive()
{
    KTFilePath* path = getSourceFilePath();
    if (_fileArchive || !path)
        return _fileArchive;
    if (!path->isFile()) {
        // A folder (or anything else but a file) under the bank's name exists all the same.
        auto* hfsPath = KTCast<KTHFSFilePath>(path);
        const bool exists = path->isDirectory() || (hfsPath && hfsPath->getFSRefPtr());
        KTAssign(_problem, exists ? KTSTR("is not a file") : KTSTR("does not exist"));
        return nullptr;
    }
    // Cleared before the attempt, so that a refused archive leaves no identifier from an earlier
    // opening, and a good one no old problem.
    KTReleaseAndClear(_identifier);
    KTReleaseAndClear(_problem);
    // This reference belongs to the local variable until it either passes to _fileArchive or is
    // released in the failure branch.
    KTFileArchive* archive = KTNewObject<KTFileArchive>();
    // Bank files are outside input: whatever the archive's check refuses
    // leaves the bank unloaded, never raises out of it.
    KTException* failure = KTCatchException([&] { archive->initForReadingAtPath(path); });
    if (failure) {
        // The log names the file by its bytes, as standard error does.
        KTLogSystemText("Soundbank %s cannot be opened: %s", KTSystemTextForString(_sourceFilePosixPath).c_str(),
            KTSystemTextForString(failure->getReason()).c_str());
        KTAssign(_problem, KTString::createWithFormat("cannot be opened: %@", soundbankReasonClause(failure->getReason())));
        archive->release();
        return nullptr;
    }
    // Must be set before readInfoPropertyList, which looks up the Info.plist through _fileArchive.
    _fileArchive = archive;
    readInfoPropertyList(path);
    // A bank without usable metadata still counts as loaded. A new bank at "/banks/Piano.zephra"
    // without an Info.plist gets that path as identifier, "Piano" as title and the problem "has no
    // Info.plist".
    if (!_identifier)
        setIdentifier(_sourceFilePosixPath);
    if (!_title)
        setTitle(path->getLastPathComponentWithoutExtension());
    return _fileArchive;
}

// Faults found here are recorded in _problem but do not close the archive; the caller fills in a
// missing identifier or title afterwards.
void OVSoundbank::readInfoPropertyList(KTFilePath* bankFile)
{
    KTString* name = bankFile->getLastPathComponent();
    const char* fileName = name ? name->getCString() : "";
    KTFilePath* info = _fileArchive->getFilePathWithPosixPath(KTSTR("/Info.plist"));
    if (!info || !info->isFile()) {
        KTLog("Info.plist not found in %s", fileName);
        KTAssign(_problem, KTSTR("has no Info.plist"));
        return;
    }
    KTDictionary* dictionary = KTCast<KTDictionary>(KTDictionary::createWithXMLFilePath(info));
    if (!dictionary) {
        KTLog("Info.plist cannot be parsed from %s", fileName);
        KTAssign(_problem, KTSTR("has a damaged Info.plist"));
        return;
    }
    // Each key replaces its field, so an absent key clears what an earlier
    // opening read.
    // An empty identifier names no bank a program could find: it counts as none.
    KTString* identifier = stringValue(dictionary, "identifier");
    setIdentifier(identifier && identifier->getLength() > 0 ? identifier : nullptr);
    // The local identifier tells the two cases apart: non-null here means that the key held an
    // empty string, null that it was absent or not a string.
    if (!_identifier)
        KTAssign(_problem, identifier ? KTSTR("names an empty identifier in its Info.plist")
                                      : KTSTR("names no identifier in its Info.plist"));
    // A null title is allowed here, as getFileArchive then falls back to the file's name.
    setTitle(stringValue(dictionary, "title"));
    setAppearanceColorName(stringValue(dictionary, "color"));
}

void OVSoundbank::unloadFileArchive()
{
    // While the archive is open, getFileArchive returns it without reading the metadata again. The
    // fields are read anew once setSourceFilePosixPath has closed the archive.
    KTReleaseAndClear(_identifier);
    KTReleaseAndClear(_title);
}

KTString* OVSoundbank::getAgreement()
{
    KTFileArchive* archive = getFileArchive();
    if (!archive)
        return nullptr;
    KTFilePath* path = archive->getFilePathWithPosixPath(KTSTR("/agreement.txt"));
    if (!path || !path->isFile())
        return nullptr;
    KTFile* file = path->getFileForReading();
    if (!file)
        return nullptr;
    KTData* data = file->readDataToEndOfFile();
    // The content is already in memory as data, so the file can be closed before the text is
    // decoded, also when reading gave nothing.
    file->close();
    return data ? KTString::createWithDataAndEncoding(data, KTStringEncodingUTF8) : nullptr;
}

KTString* OVSoundbank::getColorIdentifierForKey(KTString* key, int context)
{
    // The archive is asked for last, so questions about other keys or contexts never open the
    // file.
    if (context == 0 && key && key->isEqualTo(KTSTR("sourceFilePosixPath")) && !getFileArchive())
        return KTSTR("invalidTextColor");
    return nullptr;
}
