// Start-up shared by the family's user-interface benchmarks: the foundation,
// the interface, the shared model and the shared interface classes, once per
// process.
#pragma once

#include "Common/Model/QVCommonModelStartUp.h"
#include "Common/UserInterface/QVCommonUserInterfaceStartUp.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTUserInterface/KTUserInterfaceStartUp.h"

inline void startCommonUserInterfaceBench()
{
    static bool started = [] {
        KTFoundationStartUp();
        KTRegisterUserInterfaceClasses();
        QVRegisterCommonModelClasses();
        QVRegisterCommonUserInterfaceClasses();
        return true;
    }();
    (void)started;
}
