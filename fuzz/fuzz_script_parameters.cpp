// The batch actions' parameters from arbitrary scripts: every action of a
// script that reads is given to each parameter reader; each either answers
// or raises "ScriptingException", never anything else, and never touches a
// file (no source path exists in the scratch folder the fuzzer writes, and
// the targets are only built, not written).
#include "FuzzSupport.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/UserInterface/Application/QVScriptParameters.h"
#include "Common/UserInterface/ImportExport/QVProcessSoundfileParams.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTActionQueue.h"

ZEPHRA_FUZZ_TARGET(fuzz_script_parameters)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTFilePath* path = fuzzWriteScratchFile(data, size);
    if (!path)
        return 0;
    KTActionQueue* queue = KTNewObject<KTActionQueue>();
    queue->autorelease();
    if (KTCatchException([&] { queue->initWithContentsOfFile(path); }))
        return 0;
    auto onlyScripting = [](KTException* raised) {
        if (raised && (!raised->getName() || !raised->getName()->isEqualToCString("ScriptingException")))
            std::abort();
    };
    KTList* actions = queue->getActions();
    for (int i = 0; i < actions->getCount(); ++i) {
        KTDictionary* info = static_cast<KTAction*>(actions->getObjectAtIndex(i))->getUserInfo();
        KTRef<QVProcessSoundfileParams> request = KTRef<QVProcessSoundfileParams>::adopt(KTNewObject<QVProcessSoundfileParams>());
        onlyScripting(KTCatchException([&] { QVScriptParameters::createDetectionParameters(info, nullptr); }));
        onlyScripting(KTCatchException([&] { QVScriptParameters::readSoundFileParameters(info, request.get(), nullptr); }));
        onlyScripting(KTCatchException([&] { QVScriptParameters::readRenderingChanges(info, request.get(), 120); }));
        onlyScripting(KTCatchException([&] { QVScriptParameters::getPlayAlgorithm(info); }));
        onlyScripting(KTCatchException([&] { QVScriptParameters::getTargetPath(info, "destinationSoundfile", "ProcessSoundfile"); }));
        onlyScripting(KTCatchException([&] { QVScriptParameters::getTargetPath(info, "destinationFolder", "ProcessSoundfile"); }));
        // A duration factor that was read is one the render can play.
        if (!(request->getDurationFactor() > 0))
            std::abort();
    }
    return 0;
}
