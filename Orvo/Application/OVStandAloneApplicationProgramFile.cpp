// A program file named on the command line: loaded once the window is up,
// as the panel's "load" loads one. A missing or foreign file leaves the
// empty program and says so in the log.
#include "Orvo/Application/OVStandAloneApplication.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTProcessInfo.h"
#include "Orvo/Instrument/OVInstrument.h"

bool OVStandAloneApplication::loadProgramFile(KTFilePath* path)
{
    KTString* name = path ? path->getPosixPath() : KTSTR("(none)");
    if (!_instrument) {
        KTLog("The program file %s does not exist: the program stays empty.", name->getCString());
        return false;
    }
    // In the window a recording that cannot be found is the source-wave
    // pool's question to the user, as when the panel loads a program.
    switch (_instrument->loadProgramFile(path, false, nullptr, nullptr)) {
    case OVProgramFileLoaded:
        return true;
    case OVProgramFileMissing:
        KTLog("The program file %s does not exist: the program stays empty.", name->getCString());
        return false;
    case OVProgramFileUnreadable:
    case OVProgramFileNotAProgram:
        KTLog("The file %s is no Zephra program: the program stays empty.", name->getCString());
        return false;
    case OVProgramFileNotPlayable:
        break;
    }
    KTLog("The program of %s cannot be played: the program stays empty.", name->getCString());
    return false;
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
