// The family application: its temporary playback switches and its answers as
// the resynthesis engine's host.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "Common/UserInterface/Application/QVAudioPlugInHostDelegate.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "Common/UserInterface/ImportExport/QVExportPanel.h"
#include "Common/Model/Melody/QVMelody.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"

KT_IMPLEMENT_CLASS(QVHarmovaApplication, KTApplication)

namespace {
// Made on the main thread together with the application, so that the audio
// thread's questions never create them.
QVExportPanel* exportPanelOfApplication = nullptr;
QVPreferences* preferencesOfApplication = nullptr;
} // namespace

void QVHarmovaApplication::initObject()
{
    KTApplication::initObject();
    exportPanelOfApplication = QVExportPanel::exportPanel();
    preferencesOfApplication = QVPreferences::si();
    QVResynthesisHost::setHost(this);
    // Plug-in hosting asks this application, no longer the headless default.
    KTAudioPlugInHostDelegate::setDelegate(QVAudioPlugInHostDelegate::getSharedDelegate());
}

void QVHarmovaApplication::releaseObjects()
{
    if (QVResynthesisHost::getHost() == this)
        QVResynthesisHost::setHost(nullptr);
    if (KTAudioPlugInHostDelegate::getDelegate() == QVAudioPlugInHostDelegate::getSharedDelegate())
        KTAudioPlugInHostDelegate::setDelegate(nullptr);
    KTApplication::releaseObjects();
}

bool QVHarmovaApplication::isExporting() const noexcept
{
    return exportPanelOfApplication && exportPanelOfApplication->isExporting();
}

bool QVHarmovaApplication::alwaysUseBestQuality() const noexcept
{
    return preferencesOfApplication && preferencesOfApplication->alwaysUseBestQuality();
}

bool QVHarmovaApplication::processStereoChannelsSeparately() const noexcept
{
    return preferencesOfApplication && preferencesOfApplication->processStereoChannelsSeparately();
}

//==============================================================================
// Transport

void QVHarmovaApplication::play() { KTAudioTimeManager::getTimeManager()->play(); }

void QVHarmovaApplication::stop()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    if (manager && manager->isPlaying())
        manager->stop();
}

void QVHarmovaApplication::setTemporaryPlayRange(double start, double end)
{
    _temporaryPlayRangeStart = start;
    _temporaryPlayRangeEnd = end;
}

void QVHarmovaApplication::doPlay()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    manager->setPlayRange(KTAudioTimeStamp::createWithSongTime(_temporaryPlayRangeStart),
        KTAudioTimeStamp::createWithSongTime(_temporaryPlayRangeEnd));
    manager->play();
}

void QVHarmovaApplication::validateWaveSegmentsAndMelodies()
{
    KTList* invalid = QVMelody::getInvalidMelodies();
    // Validating takes a melody out of the list.
    while (invalid && invalid->getCount() > 0)
        static_cast<QVMelody*>(invalid->getLastObject())->validate();
}

bool QVHarmovaApplication::isPlaying()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    return manager && manager->isPlaying();
}

double QVHarmovaApplication::getCurrentDisplaySongTime()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    KTAudioTimeStamp* stamp = manager ? manager->getCurrentTimeStamp() : nullptr;
    return stamp && stamp->isSongTimeValid() ? stamp->getSongTime() : 0;
}

int QVHarmovaApplication::getSmpteType() { return 0; }

void QVHarmovaApplication::updateAutoscrollingMenuItem() {}

// Current editor, documents and arrangement settings of the auxiliary windows
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "Common/UserInterface/Panels/QVOnlineHelp.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Events/KTEvent.h"

namespace {
QVArrangementDocument* arrangementDocumentOf(KTObject* document)
{
    if (!document)
        return nullptr;
    KTString* name = document->getClassDescription()->getClassname();
    return name->isEqualToCString("QVArrangementDocument") || name->isEqualToCString("QVDefArrangementDocument")
        ? static_cast<QVArrangementDocument*>(document)
        : nullptr;
}

// A drag sends many values; editing ends once, with the last one.
bool isInsideDrag()
{
    const KTEventType type = KTEvent::getCurrentEventType();
    return type == 1 || type == 5;
}
} // namespace

void QVHarmovaApplication::setCurrentHrmvViewController(QVHrmvViewController* controller)
{
    QVArrangement* previous = _currentArrangement;
    _currentHrmvViewController = controller;
    QVArrangementDocument* document = getCurrentArrangementDocument();
    _currentArrangement = document ? document->getArrangement() : nullptr;
    KTUndoManager::setCurrentUndoManager(document ? document->getUndoManager() : nullptr);
    if (_currentArrangement != previous)
        KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("QVCurrentArrangmentChangedNotification"), this, nullptr, KTPostNow);
}

QVHrmvViewController* QVHarmovaApplication::getCurrentHrmvViewController() { return _currentHrmvViewController; }

QVArrangement* QVHarmovaApplication::getCurrentArrangement() { return _currentArrangement; }

QVArrangementDocument* QVHarmovaApplication::getCurrentArrangementDocument()
{
    return _currentHrmvViewController ? arrangementDocumentOf(_currentHrmvViewController->getDocument()) : nullptr;
}

QVMelody* QVHarmovaApplication::getCurrentMelody()
{
    QVHrmvView* view = _currentHrmvViewController ? _currentHrmvViewController->getHrmvView() : nullptr;
    return view ? view->getCurrentMelody() : nullptr;
}

QVArrangementDocument* QVHarmovaApplication::getOpenArrangementDocumentForFilePath(KTFilePath* path)
{
    KTList* documents = getDocuments();
    for (int i = 0; path && documents && i < documents->getCount(); ++i) {
        QVArrangementDocument* document = arrangementDocumentOf(documents->getObjectAtIndex(i));
        if (document && document->getFilePath() && document->getFilePath()->isEqualTo(path))
            return document;
    }
    return nullptr;
}

void QVHarmovaApplication::closeAllArrangementsExcept(KTDocument* kept)
{
    KTRef<KTList> documents = KTRef<KTList>::adopt(KTNewObject<KTList>());
    if (KTList* open = getDocuments())
        documents->addObjectsFromList(open);
    for (int i = 0; i < documents->getCount(); ++i) {
        QVArrangementDocument* document = arrangementDocumentOf(documents->getObjectAtIndex(i));
        if (document && document != kept)
            document->close();
    }
}

KTList* QVHarmovaApplication::getOnlineHelpExecutableActionNames()
{
    static KTList* const names = [] {
        KTList* list = KTNewObject<KTList>();
        for (KTString* name : {QVOnlineHelp::getActionSetName(), KTSTR("KTOpenPreferencesPanel"), KTSTR("QVShowTransportBarAction"),
                 KTSTR("QVShowGlobalOffsetsPanelAction"), KTSTR("QVShowFileBrowserAction"), KTSTR("QVShowFileBrowserAndSelectTourFolderAction")})
            list->addObject(name);
        return list;
    }();
    return names;
}

void QVHarmovaApplication::setArrangementPlayRangeStartPos(double seconds)
{
    if (QVArrangement* arrangement = getCurrentArrangement())
        arrangement->setArrangementPlayRangeStartPos(seconds);
}

void QVHarmovaApplication::setArrangementPlayRangeEndPos(double seconds)
{
    if (QVArrangement* arrangement = getCurrentArrangement())
        arrangement->setArrangementPlayRangeEndPos(seconds);
}

void QVHarmovaApplication::setArrangementLoopMode(bool loop)
{
    QVArrangement* arrangement = getCurrentArrangement();
    if (!arrangement)
        return;
    arrangement->setArrangementLoopMode(loop);
    if (KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager()) {
        manager->setCycleRange(KTAudioTimeStamp::createWithSongTime(arrangement->getArrangementPlayRangeStartPos()),
            KTAudioTimeStamp::createWithSongTime(arrangement->getArrangementPlayRangeEndPos()));
        manager->setCycleMode(loop ? 1 : 0);
    }
}

void QVHarmovaApplication::setArrangementPitch(float factor)
{
    QVArrangement* arrangement = getCurrentArrangement();
    if (!arrangement)
        return;
    arrangement->setArrangementPitch(factor);
    if (!isInsideDrag())
        arrangement->arrangementPitchEditingFinished();
}

void QVHarmovaApplication::setArrangementFormant(float factor)
{
    if (QVArrangement* arrangement = getCurrentArrangement())
        arrangement->setArrangementFormant(factor);
}

double QVHarmovaApplication::setArrangementPlayTempo(double bpm)
{
    QVArrangement* arrangement = getCurrentArrangement();
    QVBarTimeDefinition* first = arrangement && arrangement->getTimeTrack() ? arrangement->getTimeTrack()->getFirstTimeDefinition() : nullptr;
    if (!first || first->getTempo() <= 0)
        return 1;
    const double factor = bpm / first->getTempo();
    arrangement->setArrangementPlayTempo(factor);
    if (!isInsideDrag())
        arrangement->arrangementPlayTempoEditingFinished();
    return factor;
}

void QVHarmovaApplication::setArrangementCurrentPosAndScrollIfNeeded(double seconds, bool scroll)
{
    QVArrangement* arrangement = getCurrentArrangement();
    if (!arrangement)
        return;
    arrangement->setArrangementCurrentPos(seconds);
    QVHrmvView* view = _currentHrmvViewController ? _currentHrmvViewController->getHrmvView() : nullptr;
    if (view && scroll)
        view->scrollToTimeIfNeeded(seconds, QVScrollingAlignment(2));
}

void QVHarmovaApplication::setArrangementCurrentPos(double seconds) { setArrangementCurrentPosAndScrollIfNeeded(seconds, false); }

float QVHarmovaApplication::getTestParameter(int index)
{
    QVArrangement* arrangement = getCurrentArrangement();
    return arrangement ? arrangement->getTestParameter(index) : 0;
}

void QVHarmovaApplication::takeTestParameter(int index, float value)
{
    if (QVArrangement* arrangement = getCurrentArrangement())
        arrangement->setTestParameter(index, value);
}
