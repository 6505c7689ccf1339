#include "KTFoundation/Runtime/KTFoundationStartUp.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests fork; "threadsafe" re-runs the test binary so the child
    // starts from a clean process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KTFoundationStartUp();
    return RUN_ALL_TESTS();
}
