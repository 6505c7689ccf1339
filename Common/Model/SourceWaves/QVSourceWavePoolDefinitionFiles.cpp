// QVSourceWavePool: where a sound file's melody-definition file lies, and
// whether it may be written there.
#include "Common/Model/SourceWaves/QVSourceWavePool.h"

#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"

#include <filesystem>
#include <system_error>

namespace {
// Appends ".qvd" to a sound file's whole name to find its definition file, so take.wav gives
// take.wav.qvd, and decides whether that file may be written. The current-form lookup only
// computes a path and does not check that a file lies there. The two lookups of existing files
// test that path on disk first and turn to the old form only when it holds no file.
KTString* definitionName(KTString* soundPosixPath) { return KTString::createWithFormat("%@.qvd", soundPosixPath); }

bool hasDirectory(KTString* posixPath)
{
    KTString* parent = posixPath->getStringByDeletingLastPathComponent();
    return parent && parent != posixPath && parent->getLength() > 0 && !parent->isEqualTo(posixPath);
}
} // namespace

// The identifier is not used: the bank is determined from the sound path itself.
KTFilePath* QVSourceWavePool::sourceWaveFilePathForSoundFilePath(KTString*, KTFilePath* soundPath)
{
    return sourceWaveFilePathForSoundFilePath(soundPath);
}

KTFilePath* QVSourceWavePool::sourceWaveFilePathForSoundFilePath(KTFilePath* soundPath)
{
    KTString* posixPath = soundPath ? soundPath->getPosixPath() : nullptr;
    if (!posixPath || posixPath->getLength() == 0)
        return nullptr;
    // Inside a bank known under one identifier the analysis travels with the
    // bank; any other path gets the file-system rule.
    if (KTString* identifier = getFileArchiveIdentifierForFilePath(soundPath)) {
        KTFileArchive* archive = getFileArchiveForIdentifier(identifier);
        // A bank path whose archive is not found gives none; it does not fall through to the
        // file-system rule.
        return archive ? archive->getFilePathWithPosixPath(definitionName(posixPath)) : nullptr;
    }
    // A bare name (take.wav) is a file of the current folder, and so is its
    // analysis.
    if (!hasDirectory(posixPath)) {
        // With an error code, current_path reports a failure through it instead of throwing, and
        // the failure ends as none.
        std::error_code failed;
        const std::filesystem::path folder = std::filesystem::current_path(failed);
        if (failed || folder.empty())
            return nullptr;
        posixPath = KTStringForSystemText((folder / KTSystemTextForString(posixPath)).string());
        if (!posixPath || !hasDirectory(posixPath))
            return nullptr;
    }
    KTFilePath* path = KTFilePath::createWithPosixPath(definitionName(posixPath));
    if (path)
        path->setHFSType(KTSTR("HVDD"));
    return path;
}

KTFilePath* QVSourceWavePool::sourceWaveFilePathForSoundFilePath_oldFashion(KTFilePath* soundPath)
{
    KTString* name = soundPath ? soundPath->getLastPathComponent() : nullptr;
    KTFilePath* directory = soundPath ? soundPath->getDirectory() : nullptr;
    if (!name || !directory)
        return nullptr;
    // Unlike the current-form lookup, this one requires both the definition and the sound file to
    // exist.
    KTFilePath* found = directory->getSubpath(KTString::createWithFormat("%@.qvd", name));
    if (!found || !found->isFile() || !soundPath->isFile())
        return nullptr;
    KTString* foundName = found->getLastPathComponent();
    return (foundName && !foundName->isEqualTo(name)) ? found : nullptr;
}

KTFilePath* QVSourceWavePool::getExistingSourceWaveFilePathForSoundFilePath(KTFilePath* soundPath)
{
    KTFilePath* current = sourceWaveFilePathForSoundFilePath(soundPath);
    if (current && current->isFile())
        return current;
    return sourceWaveFilePathForSoundFilePath_oldFashion(soundPath);
}

// Answers the old form only while no current-form file exists, so a caller that deletes the result
// does not touch a definition in current use.
KTFilePath* QVSourceWavePool::getExisting_OldFashion_SourceWaveFilePathForSoundFilePath(KTFilePath* soundPath)
{
    KTFilePath* current = sourceWaveFilePathForSoundFilePath(soundPath);
    if (current && current->isFile())
        return nullptr;
    return sourceWaveFilePathForSoundFilePath_oldFashion(soundPath);
}

bool QVSourceWavePool::isAllowedToWriteSourceWaveToPath(KTFilePath* path)
{
    // A definition inside a file archive is read but not written; no path counts as not allowed.
    return path && !isFilePathRelatingToFileArchive(path);
}

bool QVSourceWavePool::isAllowedToWriteSourceWave(QVSourceWave* wave)
{
    if (!wave || !wave->getSoundFile() || !wave->getSoundFilePath())
        return false;
    return isAllowedToWriteSourceWaveToPath(sourceWaveFilePathForSoundFilePath(wave->getSoundFilePath()));
}
