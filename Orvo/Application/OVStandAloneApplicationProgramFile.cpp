// A program file named on the command line: loaded once the window is up,
// as the panel's "load" loads one. A missing or foreign file leaves the
// empty program and says so in the log.
#include "Orvo/Application/OVStandAloneApplication.h"

#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTProcessInfo.h"
#include "KTFoundation/Values/KTData.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/Programs/OVProgram.h"

bool OVStandAloneApplication::loadProgramFile(KTFilePath* path)
{
    KTString* name = path ? path->getPosixPath() : KTSTR("(none)");
    if (!_instrument || !path || !path->isFile()) {
        KTLog("The program file %s does not exist: the program stays empty.", name->getCString());
        return false;
    }
    KTData* data = nullptr;
    KTObject* root = nullptr;
    KTException* failure = KTCatchException([&] {
        data = KTData::createWithContentsOfFile(path);
        if (data) {
            KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
            root = unarchiver->getRootObjectForData(data);
        }
    });
    if (failure || !data || !KTCast<OVProgram>(root)) {
        KTLog("The file %s is no Zephra program: the program stays empty.", name->getCString());
        return false;
    }
    failure = KTCatchException([&] { _instrument->setLoadedProgram(KTCast<OVProgram>(root)); });
    if (failure) {
        KTLog("The program of %s cannot be played: the program stays empty.", name->getCString());
        return false;
    }
    return true;
}

void OVStandAloneApplication::loadProgramFileOfCommandLine()
{
    KTProcessInfo* info = KTProcessInfo::processInfo();
    KTList* arguments = info ? info->getArguments() : nullptr;
    // The first argument is the program itself; options begin with "-".
    for (int i = 1; arguments && i < arguments->getCount(); ++i) {
        auto* argument = KTCast<KTString>(arguments->getObjectAtIndex(i));
        if (argument && argument->hasSuffix(KTSTR(".zphd"))) {
            loadProgramFile(KTFilePath::createWithPosixPath(argument));
            return;
        }
    }
}
