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
#include "Common/Model/Arrangement/QVArrangement.h"
#include "KTAudio/Mixer/KTAudioMixer.h"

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

// Control-surface transport and state

QVArrangement* QVHarmovaApplication::getCurrentArrangement() { return nullptr; }

QVHrmvView* QVHarmovaApplication::getCurrentHrmvView() { return nullptr; }

int QVHarmovaApplication::getTimeDisplayMode() { return 0; }

void QVHarmovaApplication::play(int32_t synchronisationMode) { KTAudioTimeManager::getTimeManager()->play(synchronisationMode); }

void QVHarmovaApplication::performFastForward(bool on) { performFastWinding(on, true); }

void QVHarmovaApplication::performFastRewind(bool on) { performFastWinding(on, false); }

void QVHarmovaApplication::performFastWinding(bool on, bool forward)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    const bool winding = forward ? manager->isFastForwarding() : manager->isRewinding();
    if (winding == on)
        return;
    if (on) {
        if (!(forward ? manager->applicationCanFastForward() : manager->applicationCanRewind()))
            return;
        _wasPlayingBeforeWinding = manager->isPlaying();
        if (!_wasPlayingBeforeWinding && !manager->applicationCanPlay())
            return;
        forward ? manager->setIsFastForwarding(true) : manager->setIsRewinding(true);
        if (!_wasPlayingBeforeWinding)
            play();
        return;
    }
    forward ? manager->setIsFastForwarding(false) : manager->setIsRewinding(false);
    if (!_wasPlayingBeforeWinding && manager->isPlaying() && manager->applicationCanStop())
        manager->stop();
}

void QVHarmovaApplication::setIsRecording(bool flag)
{
    QVArrangement* arrangement = getCurrentArrangement();
    KTAudioMixer* mixer = arrangement ? arrangement->getMixer() : nullptr;
    if (mixer)
        mixer->setRecordingMode(flag ? QVAudioMixerTrackInputRecording : QVAudioMixerNoRecording);
}

bool QVHarmovaApplication::isRecording()
{
    QVArrangement* arrangement = getCurrentArrangement();
    KTAudioMixer* mixer = arrangement ? arrangement->getMixer() : nullptr;
    return mixer && mixer->getRecordingMode() == QVAudioMixerTrackInputRecording;
}

bool QVHarmovaApplication::isRecordingEnabled()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    return !manager || manager->getClientMode() == 0;
}

void QVHarmovaApplication::handleJogWheel(int, double, double) {}
