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

//==============================================================================
// Scrubbing

void QVHarmovaApplication::play(KTAudioTimeSynchronisationMode mode) { KTAudioTimeManager::getTimeManager()->play(mode); }

void QVHarmovaApplication::setScrubTime(double seconds) { _scrubTime.store(seconds, std::memory_order_relaxed); }
