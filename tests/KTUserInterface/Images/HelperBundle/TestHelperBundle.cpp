// A tiny helper bundle for the tests: counts its initialisations and answers
// the colour panel by calling back with a fixed colour.
extern "C" {

int testHelperInitializeCount = 0;

__attribute__((visibility("default"))) void initializeKTUserInterfaceCocoaBundle() { ++testHelperInitializeCount; }

#ifndef TEST_HELPER_WITHOUT_COLOR_PANEL
__attribute__((visibility("default"))) int runColorPanel(void (*callback)(long, float, float, float, float), long refcon, float red,
    float green, float blue, float alpha)
{
    // Picks the complement of the colour it was started with.
    callback(refcon, 1 - red, 1 - green, 1 - blue, alpha);
    return 7;
}
#endif

__attribute__((visibility("default"))) int* testHelperInitializeCounter() { return &testHelperInitializeCount; }
}
