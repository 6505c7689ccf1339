// Mixers from arbitrary archive bytes, as documents and exports bring them:
// the read answers nil or a mixer whose tracks, groups, auxes and slots are
// in range, and that mixer attaches to the offline device, renders a few
// buffers and takes the common edits without looping through its groups,
// reading past its buffers or touching freed slots.
// Seeds in fuzz/corpus/fuzz_audio_mixer_archive are archives of small mixers
// (a track into a group with an aux and slots; a mixer with equalisers).
#include "FuzzSupport.h"

#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerAux.h"
#include "KTAudio/Mixer/KTAudioMixerInsert.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"

static void exercise(KTAudioMixer* mixer)
{
    KTRef<KTAudioNullDevice> device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
    device->setBufferSize(64);
    device->loadDriver();
    mixer->setReflectsTimeManager(false);
    mixer->setAudioDevice(device.get());
    device->run();
    for (int i = 0; i < 3; ++i)
        device->ping();
    for (int i = 0; i < mixer->getTrackCount(); ++i) {
        KTAudioMixerTrack* track = mixer->getTrackAtIndex(i);
        track->setIsSoloSyncingDependentTracks(true);
        track->setIsMutedSyncingDependentTracks(true);
        track->getOutChannelStringValue();
        track->setChannelFormat(KTAudioChannelFormatStereo);
    }
    device->ping();
    mixer->autoconfigInsertsAndAUXs();
    mixer->getOutChannelStrings();
    while (mixer->getTrackCount() > 0)
        mixer->removeTrack(mixer->getTrackAtIndex(mixer->getTrackCount() - 1));
    device->ping();
    device->stop();
    mixer->setAudioDevice(nullptr);
}

ZEPHRA_FUZZ_TARGET(fuzz_audio_mixer_archive)(const uint8_t* data, size_t size)
{
    static bool registered = (fuzzStartUp(), KTRegisterAudioClasses(), true);
    (void)registered;
    FuzzPool pool;
    KTObject* root = fuzzDecodeArchive(data, size, KTList::createWithObjects(KTSTR("KTAudioMixer"),
        KTSTR("KTAudioMixerTrack"), KTSTR("KTAudioMixerAux"), KTSTR("KTAudioMixerInsert"), KTSTR("KTAudioMixerEqualizer"),
        KTSTR("KTPeakingEqualizer"), KTSTR("KTLoShelfEqualizer"), KTSTR("KTHiShelfEqualizer"), KTSTR("KTList"),
        KTSTR("KTStorage"), KTSTR("KTString"), KTSTR("KTData"), KTSTR("KTNumber"), nullptr));
    if (KTAudioMixer* mixer = KTCast<KTAudioMixer>(root)) {
        KTRef<KTAudioMixer> keep = KTRef<KTAudioMixer>::retain(mixer);
        KTCatchException([&] { exercise(mixer); });
    }
    return 0;
}
