// The phrase analyses inside a sound bank from arbitrary bytes, played as the
// instrument plays a bank it was given: the input's first byte picks one of
// the demo bank's melody-definition files (".qvd"), the rest takes its place
// in a copy of the bank, and the driver loads the demo program on that copy
// and plays every mapped key. A damaged analysis is refused (the program or
// the phrase, with a sentence) or plays; it never crashes, overflows or
// allocates without bound.
// Seeds in fuzz/corpus/fuzz_soundbank_analyses: each analysis of the demo
// bank as it is, behind its index.
#include "FuzzInstrument.h"

#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct BankMember {
    std::string posixPath;
    bool isFolder;
    std::string contents;
};

void collectMembers(KTFileArchive* archive, KTFilePath* folder, const std::string& posixFolder, std::vector<BankMember>* members)
{
    KTList* content = folder->getDirectoryContent();
    for (int i = 0; content && i < content->getCount(); ++i) {
        auto* entry = static_cast<KTFilePath*>(content->getObjectAtIndex(i));
        const std::string path = posixFolder + "/" + entry->getLastPathComponent()->getCString();
        if (entry->isDirectory()) {
            members->push_back({path, true, {}});
            collectMembers(archive, entry, path, members);
            continue;
        }
        KTFile* file = entry->getFileForReading();
        if (!file)
            continue;
        KTData* bytes = file->readDataToEndOfFile();
        file->close();
        members->push_back({path, false,
            bytes ? std::string(static_cast<const char*>(bytes->getBytes()), size_t(bytes->getLength())) : std::string()});
    }
}

// The demo bank's folders and files, in the order its tree lists them, read
// once for the process.
const std::vector<BankMember>& demoBankMembers()
{
    static const std::vector<BankMember> members = [] {
        std::vector<BankMember> read;
        const std::string path = std::string(ZEPHRA_RESOURCES_DIR) + "/Soundbanks/ZephraDemo.zephra";
        KTRef<KTFileArchive> bank = KTRef<KTFileArchive>::retain(KTFileArchive::createForReadingAtPath(KTFilePathForSystemPath(path.c_str())));
        if (bank)
            collectMembers(bank.get(), bank->getRootFilePath(), "", &read);
        return read;
    }();
    return members;
}

// Writes the demo bank with the analysis-th melody-definition file replaced
// by the bytes given, packed as banks travel; false when it cannot be written.
bool writeBankWithAnalysis(const std::string& bankPath, size_t analysis, const uint8_t* data, size_t size)
{
    const std::vector<BankMember>& members = demoBankMembers();
    std::vector<size_t> analyses;
    for (size_t i = 0; i < members.size(); ++i)
        if (!members[i].isFolder && members[i].posixPath.ends_with(".qvd"))
            analyses.push_back(i);
    if (analyses.empty())
        return false;
    const size_t replaced = analyses[analysis % analyses.size()];
    const std::string openForm = fuzzScratchPath("bank.open");
    std::remove(openForm.c_str());
    std::remove(bankPath.c_str());
    KTRef<KTFileArchive> archive = KTRef<KTFileArchive>::adopt(KTNewObject<KTFileArchive>());
    archive->initForWritingAtPath(KTFilePathForSystemPath(openForm.c_str()));
    bool written = true;
    for (size_t i = 0; i < members.size() && written; ++i) {
        KTFilePath* member = archive->getFilePathWithPosixPath(KTString::createWithCString(members[i].posixPath.c_str()));
        if (members[i].isFolder) {
            written = member->createDirectory();
            continue;
        }
        KTFile* file = member->getFileForWriting();
        if (!file)
            return false;
        const char* bytes = i == replaced ? reinterpret_cast<const char*>(data) : members[i].contents.data();
        const size_t length = i == replaced ? size : members[i].contents.size();
        written = length == 0 || file->writeBytes(bytes, int(length));
        file->close();
    }
    written = written && archive->deployToFilePath(KTFilePathForSystemPath(bankPath.c_str()));
    archive->close();
    std::remove(openForm.c_str());
    return written;
}

} // namespace

ZEPHRA_FUZZ_TARGET(fuzz_soundbank_analyses)(const uint8_t* data, size_t size)
{
    OVInstrumentDriver* driver = fuzzInstrumentDriver();
    if (size < 1)
        return 0;
    FuzzPool pool;
    QVSourceWavePool* waves = QVSourceWavePool::si();
    KTString* identifier = KTSTR("org.zephra.demo");
    static KTFileArchive* const demo = [&] {
        KTFileArchive* registered = waves->getFileArchiveRegisteredUnderIdentifier(identifier);
        if (registered)
            registered->retain();
        return registered;
    }();
    // One archive object reads every copy, so that the pool's entry for the
    // copy is replaced rather than added to with each input.
    static KTFileArchive* const copy = KTNewObject<KTFileArchive>();
    static const std::string bankPath = fuzzScratchPath("bank.zephra");
    if (copy->isOpen())
        copy->close();
    if (!writeBankWithAnalysis(bankPath, data[0], data + 1, size - 1))
        return 0;
    if (KTCatchException([&] { copy->initForReadingAtPath(KTFilePathForSystemPath(bankPath.c_str())); }))
        return 0;
    // The copy stands in for the demo bank under its identifier while the
    // demo program plays.
    waves->registerFileArchiveWithIdentifier(copy, identifier);
    const std::string program = std::string(ZEPHRA_RESOURCES_DIR) + "/Programs/Demo.zphd";
    KTString* error = nullptr;
    bool loaded = false;
    KTCatchException([&] { loaded = driver->loadProgramFile(KTFilePathForSystemPath(program.c_str()), &error); });
    if (loaded)
        fuzzRenderCurrentProgram();
    if (demo)
        waves->registerFileArchiveWithIdentifier(demo, identifier);
    return 0;
}
