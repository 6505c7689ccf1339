// What the detection stages' tests build and read: the regions and
// separations a stage returns, peak lists made by hand, and curves of
// plateaus.
#pragma once

#include "Common/Model/Analysis/QVDetectionRegion.h"
#include "Common/Model/Analysis/QVPitchMatrixPeak.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "KTFoundation/Collections/KTList.h"

#include <initializer_list>
#include <utility>
#include <vector>

inline QVDetectionRegion* regionAt(KTList* regions, int i)
{
    return static_cast<QVDetectionRegion*>(regions->getObjectAtIndex(i));
}

inline QVRawNoteSeparation* separationAt(KTList* list, int i)
{
    return static_cast<QVRawNoteSeparation*>(list->getObjectAtIndex(i));
}

// One column per entry, each a list of (bin, quality), best first.
inline KTList* makePeakLists(const std::vector<std::vector<std::pair<int, float>>>& columns)
{
    KTList* lists = KTList::createWithObjects(nullptr);
    for (size_t c = 0; c < columns.size(); ++c) {
        KTList* column = KTList::createWithObjects(nullptr);
        for (auto [bin, quality] : columns[c])
            column->addObject(QVPitchMatrixPeak::createWith(int(c), bin, quality));
        lists->addObject(column);
    }
    return lists;
}

// A curve of plateaus: (value, length in values) pairs.
inline std::vector<float> plateaus(std::initializer_list<std::pair<float, int>> parts)
{
    std::vector<float> curve;
    for (auto [value, length] : parts)
        curve.insert(curve.end(), size_t(length), value);
    return curve;
}
