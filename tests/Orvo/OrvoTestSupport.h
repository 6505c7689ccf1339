// Helpers for the instrument's tests: a pool per test, and an instrument whose
// current program routes parameters by key zone.
#pragma once

#include "Common/Model/ModelTestSupport.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/Programs/OVParameterMapping.h"
#include "Orvo/Programs/OVProgram.h"

#include <vector>

// One parameter mapping: target and zone.
struct Route {
    int32_t target;
    int32_t minKey;
    int32_t maxKey;
};

inline KTRef<OVInstrument> makeInstrument()
{
    return KTRef<OVInstrument>::adopt(KTNewObject<OVInstrument>());
}

// Route i goes to parameter mapping i; the rest keep target none.
inline void setRoutes(OVProgram* program, const std::vector<Route>& routes)
{
    for (size_t i = 0; i < routes.size(); ++i) {
        OVParameterMapping* mapping = program->getParameterMappingAtIndex(int(i));
        mapping->setTarget(routes[i].target);
        mapping->setMinKey(routes[i].minKey);
        mapping->setMaxKey(routes[i].maxKey);
    }
}
