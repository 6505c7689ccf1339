// QVSourceWave: what the wave does with its sound file on disk: renaming it
// together with its definition file.
#include "Common/Model/SourceWaves/QVSourceWave.h"

#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"

namespace {
const char* cString(KTString* text) { return text ? text->getCString() : ""; }
const char* cString(KTFilePath* path) { return path ? cString(path->getPosixPath()) : ""; }
} // namespace

bool QVSourceWave::renameSoundFile(KTString* name)
{
    QVSourceWavePool* pool = QVSourceWavePool::si();
    KTFilePath* definitionPath = _soundFilePath ? pool->sourceWaveFilePathForSoundFilePath(_soundFilePath) : nullptr;
    if (!_soundFile || !definitionPath || !name)
        return false;
    KTFilePath* directory = _soundFilePath->getDirectory();
    KTFilePath* newPath = directory ? directory->getPathToFileWithNameAndType(name, nullptr) : nullptr;
    KTFilePath* newDefinitionPath = newPath ? pool->sourceWaveFilePathForSoundFilePath(newPath) : nullptr;
    if (!newDefinitionPath)
        return false;
    KTRef<KTFilePath> oldDefinitionPath = KTRef<KTFilePath>::retain(definitionPath);
    if (!definitionPath->moveToPath(newDefinitionPath)) {
        KTLog("Cannot move QVD from %s to %s", cString(definitionPath), cString(newDefinitionPath));
        return false;
    }
    if (_soundFile->moveFileToPath(newPath)) {
        setSoundFilePath(_soundFile->getFilePath() ? _soundFile->getFilePath() : newPath);
        return true;
    }
    KTLog("Cannot move soundfile from %s to %s", cString(getSoundFilePosixPath()), cString(newPath));
    if (!newDefinitionPath->moveToPath(oldDefinitionPath.get()))
        KTLog("Recovering QVD failed.");
    return false;
}
