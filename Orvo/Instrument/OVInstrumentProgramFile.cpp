// OVInstrument: reading a program file and making its program current, for
// the window and for the instrument without one alike.
#include "Orvo/Instrument/OVInstrument.h"

#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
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
    // The recordings the phrases miss are those of this read alone.
    pool->takeMissingRecordings();
    // The pool's policies are put back however the reading ends.
    struct PolicyRestorer {
        QVSourceWavePool* pool;
        bool dropped;
        bool listed;
        ~PolicyRestorer()
        {
            // The user is asked once for each missing recording of a read.
            pool->cleanupDroppedFileNames();
            pool->setDropsMissingRecordings(dropped);
            pool->setListsMissingRecordings(listed);
        }
    } restorer{pool, pool->dropsMissingRecordings(), pool->listsMissingRecordings()};
    if (dropsMissingRecordings)
        pool->setDropsMissingRecordings(true);
    pool->setListsMissingRecordings(true);
    // Recordings that moved along with the program are found beside it.
    QVSourceWavePool::DocumentScope document(path);

    KTData* data = nullptr;
    KTObject* root = nullptr;
    // Why the reading stopped, when a reader said so: a recording of a bank
    // that is not registered, for one.
    KTRef<KTString> readerReason;
    bool recordingNotFound = false;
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
        // A recording nowhere to be found, which the user would not drop
        // (or nobody was there to ask), ends the read: the bytes are whole.
        KTDictionary* info = unarchiver->getUserInfo();
        auto* cancelled = info ? KTCast<KTNumber>(info->getObjectForKey(KTSTR("QVUserCanceledKey"))) : nullptr;
        recordingNotFound = cancelled && cancelled->getBoolValue();
    });
    if (failure && failure->getReason() && failure->getReason()->getLength() > 0)
        readerReason = KTRef<KTString>::retain(failure->getReason());
    auto* program = failure ? nullptr : KTCast<OVProgram>(root);
    if (!program) {
        if (reason && readerReason && readerReason->getLength() > 0)
            *reason = KTString::createWithString(readerReason.get());
        return recordingNotFound ? OVProgramFileRecordingNotFound : OVProgramFileNotAProgram;
    }
    // The program just read becomes current with its parameters (reading
    // the data a second time would build every phrase twice).
    failure = KTCatchException([&] { setLoadedProgram(program); });
    KTList* missing = pool->takeMissingRecordings();
    if (failure) {
        if (reason && failure->getReason())
            *reason = KTString::createWithString(failure->getReason());
        return OVProgramFileNotPlayable;
    }
    if (missingRecordings)
        *missingRecordings = missing;
    return OVProgramFileLoaded;
}

OVProgramFileStatus OVInstrument::loadProgramFileAskingUser(KTFilePath* path, KTString** reason, KTList** missingRecordings)
{
    // The pool's setting is put back however the reading ends.
    struct PanelsRestorer {
        QVSourceWavePool* pool;
        bool autoruns;
        ~PanelsRestorer() { pool->setAutorunsPanels(autoruns); }
    } restorer{QVSourceWavePool::si(), QVSourceWavePool::si()->autorunsPanels()};
    restorer.pool->setAutorunsPanels(true);
    return loadProgramFile(path, false, reason, missingRecordings);
}
