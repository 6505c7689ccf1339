#include "Common/Model/QVCommonModelStartUp.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    KTFoundationStartUp();
    QVRegisterCommonModelClasses();
    return RUN_ALL_TESTS();
}
