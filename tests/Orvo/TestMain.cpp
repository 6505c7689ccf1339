#include "Orvo/OVInstrumentStartUp.h"
#include "../Support/KTTestMainSupport.h"

int main(int argc, char** argv)
{
    initTestMain(argc, argv);
    OVStartUpWithEveryLayer();
    return RUN_ALL_TESTS();
}
