// Arrangements from arbitrary archive bytes, as arrangement documents and
// program files bring them: the read answers nil or an arrangement whose
// tracks, time map, tone scale and factors are usable, and that arrangement
// answers its queries and takes range, factor and track edits without
// looping, dividing by zero or touching freed tracks.
// The same bytes are then read as a key-mapping file that holds a phrase:
// without a list of allowed classes, the phrase put on a key of the
// instrument with the demo sound bank registered and played a few buffers.
// Seeds in fuzz/corpus/fuzz_arrangement_archive are archives of small
// arrangements (an empty one; two tracks with notes, a changed map, factors,
// play range and a quantize master track) and the phrase of one key of the
// demo program, with its wave segment on the demo sound bank.
#include "FuzzInstrument.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"

static void exercise(QVArrangement* arrangement)
{
    arrangement->createUndoManager();
    KTList* tracks = arrangement->getTracks();
    for (int i = 0; i < tracks->getCount(); ++i) {
        QVTrack* track = arrangement->getTrackAtIndex(i);
        track->getTrackName();
        track->getTrackNumber();
        track->addAllWaveSegmentsOfMelody();
    }
    arrangement->getArrangementSoundStart(true);
    arrangement->getArrangementSoundEnd();
    arrangement->getAllSourceWaves();
    arrangement->getMixer();
    arrangement->getArrangementDisplayTempo();
    arrangement->setArrangementPlayRange(arrangement->getArrangementPlayRangeStartPos(), arrangement->getArrangementPlayRangeEndPos(), true, -1);
    arrangement->snapArrangementPlayRangeEndPos(1536);
    arrangement->moveArrangementPlayRange(1, true);
    arrangement->updateSoundRange();
    arrangement->arrangementTimeScaleChanged(0);
    arrangement->setArrangementPitch(arrangement->getArrangementPitch() * 1.5f);
    arrangement->applyGlobalOffsetsToArrangement(false);
    if (tracks->getCount() > 1)
        arrangement->removeTrack(arrangement->getTrackAtIndex(0));
    arrangement->addTrack();
    arrangement->getUndoManager()->newUndoFrame();
    arrangement->getUndoManager()->undo();
    arrangement->disposeTracks();
}

ZEPHRA_FUZZ_TARGET(fuzz_arrangement_archive)(const uint8_t* data, size_t size)
{
    static bool registered = [] {
        fuzzStartUp();
        QVRegisterCommonModelClasses();
        return true;
    }();
    (void)registered;
    FuzzPool pool;
    KTObject* root = fuzzDecodeArchive(data, size, KTList::createWithObjects(KTSTR("QVArrangement"), KTSTR("QVTrack"),
        KTSTR("QVMelody"), KTSTR("QVMelodyNote"), KTSTR("QVBezierTimeHandle"), KTSTR("TZBezierSegment"), KTSTR("QVTimeTrack"),
        KTSTR("QVBarTimeDefinition"), KTSTR("QVTimeMarker"), KTSTR("TZToneScale"), KTSTR("KTAudioMixer"), KTSTR("KTAudioMixerTrack"),
        KTSTR("KTAudioMixerAux"), KTSTR("KTDictionary"), KTSTR("KTList"), KTSTR("KTString"), KTSTR("KTNumber"), KTSTR("KTData"),
        KTSTR("KTStorage"), nullptr));
    if (QVArrangement* arrangement = KTCast<QVArrangement>(root)) {
        KTRef<QVArrangement> keep = KTRef<QVArrangement>::retain(arrangement);
        KTCatchException([&] { exercise(arrangement); });
        KTCatchException([&] { arrangement->disposeTracks(); });
        fuzzLoadAndRenderKeyFile(data, size);
    }
    return 0;
}
