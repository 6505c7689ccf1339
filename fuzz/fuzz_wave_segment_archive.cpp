// Wave segments from arbitrary archive bytes, as arrangements and the notes
// pasteboard bring them: the read answers nil or a segment whose notes,
// settings and sizes take the segment's queries without dividing by zero or
// touching freed notes; a recording that cannot be found leaves a segment
// that plays nothing.
// Seeds in fuzz/corpus/fuzz_wave_segment_archive are archives of segments of
// two notes and of one note; the recording they name is gone when they are
// read, so they also take the missing-recording path.
#include "FuzzSupport.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"

ZEPHRA_FUZZ_TARGET(fuzz_wave_segment_archive)(const uint8_t* data, size_t size)
{
    static bool registered = [] {
        fuzzStartUp();
        QVRegisterCommonModelClasses();
        return true;
    }();
    (void)registered;
    FuzzPool pool;
    KTObject* root = fuzzDecodeArchive(data, size, KTList::createWithObjects(KTSTR("QVWaveSegment"), KTSTR("QVMelodyNote"),
        KTSTR("QVBezierTimeHandle"), KTSTR("TZBezierSegment"), KTSTR("QVPlayAlgorithmParams"), KTSTR("KTList"),
        KTSTR("KTString"), KTSTR("KTData"), KTSTR("QVTransformationFilter"), nullptr));
    if (QVWaveSegment* segment = KTCast<QVWaveSegment>(root)) {
        KTRef<QVWaveSegment> keep = KTRef<QVWaveSegment>::retain(segment);
        KTCatchException([&] {
            segment->sourceWaveWasNotFound();
            segment->getNotesTouchingSourceTimeRange(0, 10);
            segment->dataIndexForSourceTime(1.0);
            segment->getPlayAlgorithm()->getActualProcessingAlgorithm();
            if (segment->getSourceWave())
                segment->validate();
            // A decoded filter's counts never let the play struct read past its data.
            QVPlaySegStruct* play = segment->playStruct();
            play->lockPlaySegmentTables();
            if (play->transformationData) {
                const int record = play->transformationUsesPhases ? 2 * play->transformationPartialCount
                                                                  : play->transformationPartialCount;
                const float* values = static_cast<const float*>(play->transformationData);
                volatile float last = record > 0 && play->transformationPeriodCount > 0
                    ? values[size_t(record) * size_t(play->transformationPeriodCount) - 1]
                    : 0.0f;
                (void)last;
            }
            play->unlockPlaySegmentTables();
        });
        if (segment->getSourceWave())
            segment->_setSourceWave(nullptr);
    }
    QVWaveSegment::getInvalidWaveSegments()->removeAllObjects();
    return 0;
}
