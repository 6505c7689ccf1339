// Sound-bank files (".zephra") from arbitrary bytes, opened as the instrument
// opens a registered bank: a file that is no archive leaves the bank
// unloaded; a bank that opens always has an identifier and a title, and its
// Info.plist values, agreement and colour can be read and stored without
// harm.
// Seeds in fuzz/corpus/fuzz_soundbank_file: banks with a full Info.plist, with
// an Info.plist that is no property list, without Info.plist, with an
// agreement and a folder of phrases, and a packed bank.
#include "FuzzSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "Orvo/OVInstrumentStartUp.h"
#include "Orvo/Soundbanks/OVSoundbank.h"

#include <cstdlib>

ZEPHRA_FUZZ_TARGET(fuzz_soundbank_file)(const uint8_t* data, size_t size)
{
    static bool registered = [] {
        fuzzStartUp();
        OVRegisterInstrumentClasses();
        return true;
    }();
    (void)registered;
    FuzzPool pool;
    KTFilePath* path = fuzzWriteScratchFile(data, size);
    if (!path)
        return 0;
    KTRef<OVSoundbank> bank = KTRef<OVSoundbank>::adopt(KTNewObject<OVSoundbank>());
    bank->setSourceFilePath(path);
    if (KTFileArchive* archive = bank->getFileArchive()) {
        if (!bank->getIdentifier() || !bank->getTitle() || bank->getIdentifier()->isMutable())
            abort();
        if (bank->getColorIdentifierForKey(KTSTR("sourceFilePosixPath"), 0))
            abort();
        bank->getIdentifier()->getLength();
        bank->getTitle()->getLength();
        if (KTString* color = bank->getAppearanceColorName())
            color->getLength();
        if (KTString* agreement = bank->getAgreement())
            agreement->getLength();
        // What the registry stores of the bank.
        KTDictionary* entry = KTDictionary::create();
        entry->setObjectForKey(bank->getIdentifier(), KTSTR("identifier"));
        entry->getXMLData();
        archive->getRootFilePath()->getDirectoryContent();
    } else if (bank->isLoaded() || !bank->getColorIdentifierForKey(KTSTR("sourceFilePosixPath"), 0)) {
        abort();
    }
    // Reopening after a change of the path reads everything anew.
    bank->setSourceFilePath(path);
    bank->getFileArchive();
    bank->unloadFileArchive();
    return 0;
}
