// A program file named on the command line: loaded once the window is up,
// as the panel's "load" loads one. A missing or foreign file leaves the
// empty program and says so in an alert, in the words of the zephra
// program's standard error, and in the log.
#include "Orvo/Application/OVStandAloneApplication.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTProcessInfo.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/OVSentences.h"
#include "Orvo/Soundbanks/OVSoundbank.h"

bool OVStandAloneApplication::loadProgramFile(KTFilePath* path)
{
    KTString* name = path ? path->getPosixPath() : KTSTR("(none)");
    // In the window a recording that cannot be found is the source-wave
    // pool's question to the user, as when the panel loads a program.
    KTString* reason = nullptr;
    KTList* missing = nullptr;
    const OVProgramFileStatus status = _instrument ? _instrument->loadProgramFileAskingUser(path, &reason, &missing) : OVProgramFileMissing;
    switch (status) {
    case OVProgramFileLoaded:
        // The recordings the user chose to drop leave their keys silent.
        for (const std::string& sentence : OVDroppedRecordingSentences(_instrument->getCurrentProgram(), missing)) {
            KTLog("%s", sentence.c_str());
            runAlertPanel(nullptr, KTStringForSystemText(sentence), nullptr, nullptr, nullptr);
        }
        return true;
    case OVProgramFileRecordingNotFound:
        // The user cancelled the opening when asked for a recording.
        KTLog("The program %s was not opened: a recording it plays was not found.", name->getCString());
        return false;
    case OVProgramFileMissing:
        KTLogSystemText("The program file %s does not exist: the program stays empty.", KTSystemTextForString(name).c_str());
        break;
    case OVProgramFileUnreadable:
        KTLog("The program file %s cannot be read: the program stays empty.", name->getCString());
        break;
    case OVProgramFileNotAProgram:
        KTLogSystemText("The file %s is no Zephra program: the program stays empty.", KTSystemTextForString(name).c_str());
        break;
    case OVProgramFileNotPlayable:
        KTLogSystemText("The program of %s cannot be played: the program stays empty.", KTSystemTextForString(name).c_str());
        break;
    }
    // The window says what the command line says.
    const std::string sentence = OVProgramFileSentence(status, KTSystemTextForString(name), reason ? KTSystemTextForString(reason) : "");
    runAlertPanel(nullptr, KTStringForSystemText(sentence), nullptr, nullptr, nullptr);
    return false;
}

void OVStandAloneApplication::tellSoundbankProblems()
{
    KTList* banks = KTList::createWithObjects(nullptr);
    banks->addObjectsFromList(getSoundbanks());
    banks->addObjectsFromList(getEnvironmentSoundbanks());
    for (int i = 0; i < banks->getCount(); ++i) {
        auto* bank = KTCast<OVSoundbank>(banks->getObjectAtIndex(i));
        KTString* problem = bank ? bank->getProblem() : nullptr;
        KTString* path = bank ? bank->getSourceFilePosixPath() : nullptr;
        if (!problem || !path)
            continue;
        const std::string sentence = OVSoundbankProblemSentence(KTSystemTextForString(path), KTSystemTextForString(problem));
        KTLog("%s", sentence.c_str());
        runAlertPanel(nullptr, KTStringForSystemText(sentence), nullptr, nullptr, nullptr);
    }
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
