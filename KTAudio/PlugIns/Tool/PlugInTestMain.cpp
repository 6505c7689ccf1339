// PlugInTest: tests one plug-in binary for the catalogue, in a process of its
// own. Started as "PlugInTest -testVst <path>" or "PlugInTest -testAU
// <identifier>"; its log reaches standard output, followed by the marker and
// the key-value archive of the descriptions found, and it exits with the
// test's status (0 passed, 1 nothing listed, 2 the first plug-in failed).
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/PlugIns/KTAudioPlugInBinary.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Values/KTData.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    KTFoundationStartUp();
    KTRegisterAudioClasses();
    if (argc != 3 || (std::strcmp(argv[1], "-testVst") != 0 && std::strcmp(argv[1], "-testAU") != 0)) {
        std::fprintf(stderr, "usage: %s -testVst <plug-in path> | -testAU <component identifier>\n", argv[0]);
        return 64;
    }
    KTScopedAutoreleasePool pool;
    const KTAudioPlugInKind kind = std::strcmp(argv[1], "-testVst") == 0 ? KTAudioPlugInKindVST : KTAudioPlugInKindAudioUnit;
    KTData* report = KTAudioPlugInBinary::test(kind, KTStringForSystemText(argv[2]));
    std::fflush(stdout);
    std::fputs(kKTAudioPlugInTestMarker, stdout);
    if (report && report->getLength() > 0)
        std::fwrite(report->getBytes(), 1, size_t(report->getLength()), stdout);
    std::fflush(stdout);
    KTTask::exitCurrentTask();
}
