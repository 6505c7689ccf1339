#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Threads/KTTask.h"
#include "../Support/KTTestMainSupport.h"

int main(int argc, char** argv)
{
    initTestMain(argc, argv);
    KTFoundationStartUp();
    const int result = RUN_ALL_TESTS();
    // The process ends as a program does: the task's clean-up handlers run,
    // and the default swap file's private folder goes with them.
    KTTask::getCurrentTask()->cleanUp();
    return result;
}
