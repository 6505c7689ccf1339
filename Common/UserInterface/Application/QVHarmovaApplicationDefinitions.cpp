// Melody-definition editors: the analysis of one sound file opened in a
// definition document of its own, the lookups that keep a sound file from
// being defined in two editors at once, and the saving of analyses.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/Documents/QVDefArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVDefEditorController.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

namespace {

KTString* definitionEditorText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Application"); }

// The message with the file's last path component for its %s ("" without one).
KTString* definitionEditorMessageNamingFile(const char* format, KTFilePath* path)
{
    KTString* name = path ? path->getLastPathComponent() : nullptr;
    return KTString::createWithFormat(definitionEditorText(format)->getCString(), name ? name->getCString() : "");
}

QVMelody* firstNonEmptyMelodyOfDefinitionDocument(QVArrangementDocument* document)
{
    QVArrangement* arrangement = document ? document->getArrangement() : nullptr;
    KTList* melodies = arrangement ? arrangement->getNonEmptyMelodies() : nullptr;
    return melodies && melodies->getCount() > 0 ? static_cast<QVMelody*>(melodies->getObjectAtIndex(0)) : nullptr;
}

// Whether the file opens as sound at all: checked before a document is made,
// so that a file that cannot be read gives one alert and leaves nothing behind.
bool definitionSoundFileCanBeRead(KTFilePath* path)
{
    KTSoundFile* file = nullptr;
    if (KTCatchException([&] { file = KTSoundFile::createWithContentsOfFile(path); }))
        return false;
    return file != nullptr;
}

} // namespace

void QVHarmovaApplication::openQVD()
{
    KTList* chosen = runOpenPanel(nullptr, KTList::createWithObjects(getQVDFileType(), nullptr), false, false);
    KTFilePath* definition = chosen && chosen->getCount() > 0 ? KTCast<KTFilePath>(chosen->getObjectAtIndex(0)) : nullptr;
    if (!definition)
        return;
    if (KTFilePath* sound = QVSourceWavePool::si()->soundFilePathForSourceWaveFilePath(definition)) {
        openMelodyDefineEditorForSoundFilePath(sound);
        return;
    }
    runAlertPanel(definitionEditorText("Open"), definitionEditorMessageNamingFile("Cannot find Sound File for QVD %s.", definition), nullptr,
        nullptr, nullptr);
}

bool QVHarmovaApplication::openMelodyDefineEditor(KTFilePath* path, QVMelody* melody)
{
    QVSourceWavePool* pool = QVSourceWavePool::si();
    if (!path || !pool->isAllowedToWriteSourceWaveToPath(path))
        return false;
    if (QVSourceWave* pooled = pool->sourceWaveFromFileIfPresentInPool(path)) {
        if (QVHrmvViewController* defining = getAnyEditorInSimpleMelodyDefinitionModeWithSourceWave(pooled)) {
            runAlertPanel(definitionEditorText("Open QVD Editor"), definitionEditorText("This File is already in Definition State in another Editor!"),
                nullptr, nullptr, nullptr);
            defining->orderWindowFront();
            return false;
        }
        if (KTViewController* editor = getMelodyDefineEditorForSourceWave(pooled)) {
            editor->orderWindowFront();
            return true;
        }
    }

    KTRef<QVDefArrangementDocument> document = KTRef<QVDefArrangementDocument>::adopt(KTNewObject<QVDefArrangementDocument>());
    bool loaded = false;
    if (definitionSoundFileCanBeRead(path)) {
        willProcess();
        if (KTCatchException([&] { loaded = document->loadContentsOfFile(path); }))
            loaded = false;
        didProcess();
    }
    if (!loaded) {
        runAlertPanel(definitionEditorText("Open"), definitionEditorText("Cannot open Sound File"), nullptr, nullptr, nullptr);
        return false;
    }
    QVMelody* defined = firstNonEmptyMelodyOfDefinitionDocument(document.get());
    if (!defined || !defined->hasDetectedNotes()) {
        runAlertPanel(definitionEditorText("Open"), definitionEditorText("This File is not yet detected!"), nullptr, nullptr, nullptr);
        return false;
    }

    // Adding makes the document's one definition editor and awakes it.
    addDocument(document.get());
    document->openMelodyDefineEditor(melody);
    if (QVTrack* track = melody ? dynamic_cast<QVTrack*>(melody->getTrack()) : nullptr)
        document->takeIOConfigurationFromTrack(track);
    QVDefEditorController* editor = document->getDefinitionEditor();
    if (editor)
        editor->takeWindowTitleFromFilePath(pool->sourceWaveFilePathForSoundFilePath(path));
    QVArrangement* arrangement = document->getArrangement();
    arrangement->setArrangementPlayRange(arrangement->getArrangementSoundStart(), arrangement->getArrangementSoundEnd(), true);
    if (editor)
        editor->orderWindowFront();
    return true;
}

QVHrmvViewController* QVHarmovaApplication::getAnyEditorInSimpleMelodyDefinitionModeWithSourceWave(QVSourceWave* wave)
{
    if (!wave)
        return nullptr;
    KTList* controllers = getAllOpenHrmvViewControllers();
    for (int i = 0; i < controllers->getCount(); ++i) {
        auto* controller = static_cast<QVHrmvViewController*>(controllers->getObjectAtIndex(i));
        QVHrmvView* view = controller->getHrmvView();
        QVMelody* melody = view && view->isInSimpleMelodyDefinitionMode() ? view->getCurrentMelody() : nullptr;
        KTList* waves = melody ? melody->getAllSourceWaves() : nullptr;
        if (waves && waves->containsObjectIdenticalTo(wave))
            return controller;
    }
    return nullptr;
}

KTViewController* QVHarmovaApplication::getMelodyDefineEditorForSourceWave(QVSourceWave* wave)
{
    KTList* documents = wave ? getDocuments() : nullptr;
    for (int i = 0; documents && i < documents->getCount(); ++i) {
        auto* document = KTCast<QVDefArrangementDocument>(documents->getObjectAtIndex(i));
        QVMelody* melody = firstNonEmptyMelodyOfDefinitionDocument(document);
        QVWaveSegment* base = melody ? melody->baseWaveSegment() : nullptr;
        if (!base || base->getSourceWave() != wave)
            continue;
        if (QVDefEditorController* editor = document->getDefinitionEditor())
            return editor;
        KTList* controllers = document->getWindowControllers();
        return controllers && controllers->getCount() > 0 ? static_cast<KTViewController*>(controllers->getObjectAtIndex(0)) : nullptr;
    }
    return nullptr;
}

bool QVHarmovaApplication::saveSourceWave(QVSourceWave* wave)
{
    QVSourceWavePool* pool = QVSourceWavePool::si();
    if (!wave || !pool->isAllowedToWriteSourceWave(wave))
        return false;
    if (pool->writeSourceWaveToFile(wave))
        return true;
    runAlertPanel(definitionEditorText("Save"), definitionEditorMessageNamingFile("Saving melody definition of %s failed.", wave->getSoundFilePath()),
        nullptr, nullptr, nullptr);
    return false;
}
