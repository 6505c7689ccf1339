#include "Orvo/OVInstrumentStartUp.h"
#include "../Support/KTTestMainSupport.h"
#include "Application/ClassRegistryListing.h"

int main(int argc, char** argv)
{
    initTestMain(argc, argv);
    OVStartUpWithEveryLayer();
    // The registry's test asks a fresh start of this executable for its listing.
    if (int status = 0; printClassRegistryIfAsked(argc, argv, &status))
        return status;
    return RUN_ALL_TESTS();
}
