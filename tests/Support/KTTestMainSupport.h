// What every test executable's main does before its tests run.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "KTSanitizers.h"

#if defined(KT_TEST_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

// A death-test child ends the process in the middle of its work on purpose;
// what it still holds then is no leak.
inline void ignoreLeaksInDeathTestChildren(int argc, char** argv)
{
#if defined(KT_TEST_ADDRESS_SANITIZER)
    for (int i = 1; i < argc; ++i)
        if (std::strstr(argv[i], "gtest_internal_run_death_test")) {
            __lsan_disable();
            return;
        }
#else
    (void)argc;
    (void)argv;
#endif
}

// Parses the test flags; death tests fork, and "threadsafe" re-runs the test
// binary so the child starts from a clean process.
inline void initTestMain(int& argc, char** argv)
{
    ignoreLeaksInDeathTestChildren(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
}
