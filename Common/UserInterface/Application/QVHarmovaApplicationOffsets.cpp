// The family application's commands over the current arrangement's play offsets.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"

namespace {
// A play range shorter than this holds no note worth changing.
constexpr double kShortestFixableRange = 0.1;
} // namespace

void QVHarmovaApplication::resetArrangementPitch()
{
    if (QVArrangement* arrangement = getCurrentArrangement()) {
        arrangement->setArrangementPitch(1);
        arrangement->arrangementPitchEditingFinished();
    }
}

void QVHarmovaApplication::resetArrangementPlayTempo()
{
    if (QVArrangement* arrangement = getCurrentArrangement()) {
        arrangement->setArrangementPlayTempo(1.0);
        arrangement->arrangementPlayTempoEditingFinished();
    }
}

void QVHarmovaApplication::applyGlobalOffsetsToArrangement(bool onlyPlayRange)
{
    QVArrangement* arrangement = getCurrentArrangement();
    if (!arrangement)
        return;
    if (onlyPlayRange && arrangement->getArrangementPlayRangeEndPos() - arrangement->getArrangementPlayRangeStartPos() < kShortestFixableRange)
        return;
    // The notes change under the player: it must not run meanwhile.
    KTAudioTimeManager* transport = KTAudioTimeManager::getTimeManager();
    const bool wasPlaying = transport && transport->isPlaying();
    if (wasPlaying) {
        if (!transport->applicationCanStop())
            return;
        transport->stop();
    }
    arrangement->applyGlobalOffsetsToArrangement(onlyPlayRange);
    if (wasPlaying)
        play();
}
