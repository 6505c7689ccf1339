// Arrangement document files from arbitrary bytes, read as the instrument and
// the editor read them (a tagged file's "DATA" chunk, under the arrangement's
// class allow-list): the read answers nil or an arrangement whose tracks can
// be queried, chained for playing and disposed.
// Seeds in fuzz/corpus/fuzz_arrangement_document_file are tagged files around
// small arrangement archives ("VRSN" then "DATA", an unknown chunk before
// "DATA", no "VRSN").
#include "FuzzSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/QVCommonModelStartUp.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"

ZEPHRA_FUZZ_TARGET(fuzz_arrangement_document_file)(const uint8_t* data, size_t size)
{
    static bool registered = [] {
        fuzzStartUp();
        QVRegisterCommonModelClasses();
        return true;
    }();
    (void)registered;
    FuzzPool pool;
    KTFilePath* path = fuzzWriteScratchFile(data, size);
    if (!path)
        return 0;
    QVArrangement* arrangement = nullptr;
    KTCatchException([&] { arrangement = QVArrangement::createWithContentsOfFile(path); });
    if (arrangement) {
        KTRef<QVArrangement> keep = KTRef<QVArrangement>::retain(arrangement);
        KTCatchException([&] {
            for (int i = 0; i < arrangement->getTracks()->getCount(); ++i)
                arrangement->getTrackAtIndex(i)->getTrackName();
            arrangement->getArrangementSoundEnd();
            arrangement->getAllSourceWaves();
        });
        KTCatchException([&] { arrangement->disposeTracks(); });
    }
    return 0;
}
