// OVInstrument: reading a program file and making its program current, for
// the window and for the instrument without one alike.
#include "Orvo/Instrument/OVInstrument.h"

#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "Orvo/Programs/OVProgram.h"
#include "Platform/Files/PlatformFileInfo.h"

OVProgramFileStatus OVInstrument::loadProgramFile(KTFilePath* path, bool dropsMissingRecordings, KTString** reason,
    KTList** missingRecordings)
{
    if (reason)
        *reason = nullptr;
    if (missingRecordings)
        *missingRecordings = nullptr;
    if (!path || !path->getPosixPath()
        || !Platform::getFileInfo(KTSystemTextForString(path->getPosixPath())).exists)
        return OVProgramFileMissing;
    QVSourceWavePool* pool = QVSourceWavePool::si();
    const bool dropped = pool->dropsMissingRecordings();
    if (dropsMissingRecordings) {
        pool->setDropsMissingRecordings(true);
        // The recordings the phrases miss are those of this read alone.
        pool->takeMissingRecordings();
    }
    // The pool's policy is put back however the reading ends.
    struct PolicyRestorer {
        QVSourceWavePool* pool;
        bool dropped;
        ~PolicyRestorer() { pool->setDropsMissingRecordings(dropped); }
    } restorer{pool, dropped};

    KTData* data = nullptr;
    KTObject* root = nullptr;
    // Why the reading stopped, when a reader said so: a recording of a bank
    // that is not registered, for one.
    KTRef<KTString> readerReason;
    // A pipe or a device put there is told, never read, and so is a file
    // larger than a program can be (junk after one, for instance).
    KTString* problem = nullptr;
    KTException* failure = KTCatchException(
        [&] { data = KTData::createWithContentsOfFile(path, kMostProgramFileBytes, &problem, "a program file"); });
    if (failure || !data) {
        if (reason && problem)
            *reason = KTString::createWithString(problem);
        return OVProgramFileUnreadable;
    }
    // What fails while the program is unpacked is damage in the file, told
    // with the reader's reason.
    failure = KTCatchException([&] {
        KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
        root = unarchiver->getRootObjectForData(data);
        readerReason = KTRef<KTString>::retain(unarchiver->getReasonString());
    });
    if (failure && failure->getReason() && failure->getReason()->getLength() > 0)
        readerReason = KTRef<KTString>::retain(failure->getReason());
    auto* program = failure ? nullptr : KTCast<OVProgram>(root);
    if (!program) {
        if (reason && readerReason && readerReason->getLength() > 0)
            *reason = KTString::createWithString(readerReason.get());
        return OVProgramFileNotAProgram;
    }
    // The program just read becomes current with its parameters (reading
    // the data a second time would build every phrase twice).
    failure = KTCatchException([&] { setLoadedProgram(program); });
    KTList* missing = dropsMissingRecordings ? pool->takeMissingRecordings() : nullptr;
    if (failure) {
        if (reason && failure->getReason())
            *reason = KTString::createWithString(failure->getReason());
        return OVProgramFileNotPlayable;
    }
    if (missingRecordings)
        *missingRecordings = missing;
    return OVProgramFileLoaded;
}
