// QVArrangementPlayer: starting, rendering, swapping and updating an
// arrangement played through its own mixer.
#include "Common/Model/Arrangement/QVArrangementPlayer.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTRealTimeMailbox.h"
#include "KTFoundation/Threads/KTThread.h"

#include <cstring>

// Plays an arrangement through its own mixer and time manager, or a sound file through the base
// class when no arrangement is set. The main thread swaps arrangements while the audio thread
// renders, and two atomic flags keep them apart. Starting connects the processors to the time
// manager, sets the range and runs the mixer. Rendering then advances the shared time stamp, which
// a main loop timer reads to update the play segments. Passing the sound end is reported through
// the mailbox.
KT_IMPLEMENT_CLASS(QVArrangementPlayer, KTAudioFilePlayer)

void QVArrangementPlayer::initObject()
{
    KTAudioFilePlayer::initObject();
    _timeManager = KTNewObject<KTAudioTimeManager>();
    _timeStamp = KTNewObject<KTAudioTimeStamp>();
    _timeStamp->setSongTime(0);
    // The result is not used; the call makes the first lookup of the name happen here and not in
    // processSamples, which posts it.
    getDidPlayRangeNotificationName();
    _mailbox = new KTRealTimeMailbox(4);
}

void QVArrangementPlayer::releaseObjects()
{
    // The timer holds a plain pointer to this player, so it has to go before the objects its
    // callback uses.
    if (_updateTimer)
        if (KTMainLoop* loop = KTMainLoop::getMainLoop())
            loop->removeTimer(_updateTimer);
    _updateTimer = 0;
    // Must precede the releases below, because stopping the arrangement still uses the time
    // manager.
    if (_arrangement)
        setArrangement(nullptr);
    KTReleaseAndClear(_arrangementFilePath);
    KTReleaseAndClear(_timeManager);
    KTReleaseAndClear(_timeStamp);
    delete _mailbox;
    _mailbox = nullptr;
    KTAudioFilePlayer::releaseObjects();
}

void QVArrangementPlayer::setArrangementFilePath(KTFilePath* path)
{
    if (path != _arrangementFilePath)
        KTAssign(_arrangementFilePath, path);
}

// An arrangement counts as playing for as long as it is set, even after its end has been passed.
bool QVArrangementPlayer::isPlaying() { return _arrangement ? true : KTAudioFilePlayer::isPlaying(); }

void QVArrangementPlayer::setSoundFileAndRange(KTSoundFile* file, KTRange range, int32_t startIndex)
{
    setArrangement(nullptr);
    KTReleaseAndClear(_arrangementFilePath);
    KTAudioFilePlayer::setSoundFileAndRange(file, range, startIndex);
}

//==============================================================================
// Swapping (main thread)

void QVArrangementPlayer::setArrangement(QVArrangement* arrangement)
{
    // Only null on null is skipped. Passing the current arrangement again stops it and starts it
    // anew.
    if (!arrangement && !_arrangement)
        return;
    KTAudioFilePlayer::setSoundFileAndRange(nullptr, KTMakeRange(0, 0), 0);
    // The flag is raised before waiting: a render block that starts later sees it and leaves, and
    // one already running is waited for. Both sides write their own flag and then read the
    // other's, which needs sequentially consistent order; with weaker order each could miss the
    // other.
    _changingArrangement.store(true, std::memory_order_seq_cst);
    while (_isRendering.load(std::memory_order_seq_cst))
        KTThread::yieldToOtherThread();
    // Keeps the new arrangement alive through the stop and the disposal, which matters when it is
    // also the old one.
    KTRef<QVArrangement> keep = KTRef<QVArrangement>::retain(arrangement);
    if (_arrangement) {
        _stopArrangement();
        _arrangement->disposeTracks();
    }
    if (arrangement != _arrangement) {
        KTAssign(_arrangement, arrangement);
    }
    if (_arrangement)
        _startArrangement();
    // Lowered only after the start is complete; until then render calls return without writing to
    // the output.
    _changingArrangement.store(false, std::memory_order_seq_cst);
}

void QVArrangementPlayer::_startArrangement()
{
    QVArrangement* a = _arrangement;
    KTAudioMixer* mixer = a->getMixer();
    // Until a rate and a buffer size are set, 44100 and 512 stand in. The mixer gets the same
    // values, and processSamples repeats the rate fallback so that time and sound advance alike.
    const double rate = getSampleRate() > 0 ? getSampleRate() : 44100.0;
    const int32_t frames = getSampleFramesPerCycle() > 0 ? getSampleFramesPerCycle() : 512;
    _timeStamp->setSongTime(0);
    _timeManager->setCurrentBufferSongDuration(frames / rate * a->getArrangementPlayTempo());
    _timeManager->setCurrentTimeStamp(_timeStamp);
    _timeManager->_setPlayingDirectly(true);
    a->initProcess();
    KTList* tracks = a->getTracks();
    for (int i = 0; i < tracks->getCount(); ++i) {
        QVHarmovaProcessor* processor = static_cast<QVTrack*>(tracks->getObjectAtIndex(i))->getProcessor();
        processor->setFallBackTimeManager(_timeManager);
        processor->setTimeManager(_timeManager);
    }
    // The time track can be without a processor, unlike the tracks above, whose processors are
    // used unchecked.
    if (QVHarmovaProcessor* click = a->getTimeTrack()->getProcessor()) {
        click->setFallBackTimeManager(_timeManager);
        click->setTimeManager(_timeManager);
    }
    a->initProcess();
    KTRef<KTAudioTimeStamp> start = KTRef<KTAudioTimeStamp>::retain(KTAudioTimeStamp::createWithSongTime(a->getArrangementSoundStart()));
    _soundEnd = a->getArrangementSoundEnd();
    KTRef<KTAudioTimeStamp> end = KTRef<KTAudioTimeStamp>::retain(KTAudioTimeStamp::createWithSongTime(_soundEnd));
    _timeManager->setPlayRangeStartTime(KTAudioTimeStamp::createWithSongTime(0));
    _timeManager->setCycleMode(a->getArrangementLoopMode() ? 1 : 0);
    _timeManager->setCycleRange(start.get(), end.get());
    // The stamp moves to the sound start before the play segments are updated, so that they are
    // ready for the first block.
    _timeStamp->setSongTime(a->getArrangementSoundStart());
    a->updatePlaySegStructs(_timeStamp);
    mixer->setReflectsTimeManager(false);
    mixer->setSampleFramesPerCycle(frames);
    mixer->setSampleRate(rate);
    mixer->setOutputChannelFormat(KTAudioChannelFormatStereo);
    mixer->setInputChannelFormat(KTAudioChannelFormatStereo);
    mixer->setupProcessorChain();
    mixer->run();
    // Created once and kept across swaps until releaseObjects; without an arrangement its callback
    // does nothing.
    if (!_updateTimer)
        if (KTMainLoop* loop = KTMainLoop::getMainLoop())
            _updateTimer = loop->addTimer(kUpdateInterval, true, &QVArrangementPlayerUpdatePlaySegStructs, this);
}

void QVArrangementPlayer::_stopArrangement()
{
    if (_arrangement)
        _arrangement->getMixer()->stop();
    _timeManager->_setPlayingDirectly(false);
}

void QVArrangementPlayer::updatePlaySegStructs()
{
    if (_arrangement)
        _arrangement->updatePlaySegStructs(_timeStamp);
}

void QVArrangementPlayerUpdatePlaySegStructs(void* player) { static_cast<QVArrangementPlayer*>(player)->updatePlaySegStructs(); }

//==============================================================================
// Rendering (audio thread)

void QVArrangementPlayer::processSamples(float** input, float** output, int32_t frames)
{
    // Raised before the swap flag is read. In the opposite order a swap could begin between the
    // two steps and dispose tracks in the middle of a block.
    _isRendering.store(true, std::memory_order_seq_cst);
    if (_changingArrangement.load(std::memory_order_seq_cst)) {
        _isRendering.store(false, std::memory_order_seq_cst);
        return;
    }
    QVArrangement* a = _arrangement;
    if (!a) {
        // Lowered before the base class renders, so an arrangement swap does not wait for file
        // playback.
        _isRendering.store(false, std::memory_order_seq_cst);
        KTAudioFilePlayer::processSamples(input, output, frames);
        return;
    }
    a->getMixer()->processSamples(input, output, frames);
    const double rate = getSampleRate() > 0 ? getSampleRate() : 44100.0;
    // Song time runs with the tempo factor: 512 frames at 44100 last about 0.0116 seconds and
    // advance the song by about 0.0232 at factor 2. The factor is read per block, so a live change
    // takes effect here without a restart.
    const double songTime = _timeStamp->getSongTime() + frames / rate * a->getArrangementPlayTempo();
    _timeStamp->setSongTime(songTime);
    // Each block that ends beyond the sound end posts again, so receivers must cope with repeats.
    // The mailbox takes the message because this runs on the audio thread.
    if (songTime > _soundEnd)
        _mailbox->post(getDidPlayRangeNotificationName(), this);
    _isRendering.store(false, std::memory_order_seq_cst);
}
