// KTProcessInfo: the one object that describes the running process: its
// command line as strings, flags looked up in it, the program's path and name,
// an environment dictionary and unique strings for identifiers. main creates
// it from argc and argv right after enabling multiprocessing; everything else
// asks processInfo().
//
//     KTProcessInfo::createWithArgs(argc, argv);
//     KTString* file = KTProcessInfo::processInfo()->getArgumentForFlag(KTSTR("-f"));
//
// Threads: made on the main thread before others start, then read anywhere; unique strings on the main thread.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTProcessInfo : public KTObject {
    KT_DECLARE_CLASS(KTProcessInfo)
public:
    KTProcessInfo();
    void releaseObjects() override;

    // Creates the instance on the first call; later calls answer it unchanged.
    static KTProcessInfo* createWithArgs(int argc, const char** argv);
    // The instance, or nil before createWithArgs.
    static KTProcessInfo* processInfo();

    virtual void setArguments(KTList* arguments);
    virtual KTList* getArguments();
    // The argument after the first one equal to flag; nil when flag is
    // missing or last.
    virtual KTString* getArgumentForFlag(KTString* flag);
    virtual bool isArgumentFlagAvailable(KTString* flag);
    // The first argument without its last path component.
    virtual KTString* getProcessPath();
    // The last path component of the first argument.
    virtual KTString* getProcessName();
    virtual KTDictionary* getEnvironment();
    // Empties the environment, then keeps each "name=value" entry of the
    // null-terminated array; entries without "=", with more than one or with
    // an empty side are skipped.
    virtual void _setEnvironment(char** variables);
    virtual KTString* getEnvironmentVariableForKey(KTString* key);
    // The installation's random identifier and the process id (when the
    // identifier is available), the seconds since 2001-01-01 and this object's
    // counter, joined with "_".
    virtual KTString* getGloballyUniqueString();

private:
    KTList* _arguments = nullptr;
    KTDictionary* _environment = nullptr;
    int32_t _uniqueStringCounter = 0;
};

KTObject* _KTNew_KTProcessInfo();
