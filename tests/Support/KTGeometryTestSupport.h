// Comparing and printing rectangles in tests: a view's frame is set, not
// computed, so the coordinates must match to the bit.
#pragma once

#include "KTFoundation/Runtime/KTGeometry.h"

#include <string>

inline bool sameRect(_KTRect a, _KTRect b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }

inline std::string describe(_KTRect r)
{
    return "(" + std::to_string(int(r.x)) + ", " + std::to_string(int(r.y)) + ", " + std::to_string(int(r.width)) + ", "
        + std::to_string(int(r.height)) + ")";
}
