// Linear reading of a segment's per-frame tables at a fractional frame. The
// tables hold a closing element one past the last frame, so a frame clamped
// into [0, frameCount - 1] may read its right neighbour; positions before
// frame 0 read frame 0, positions beyond the last frame read the last frame.
//
//     const float gain = QVInterpolateTable(segment->outEnvelope, frame, segment->frameCount);
//
// Threads: pure functions, any thread.
#pragma once

#include <cmath>

// The frame clamped into [0, frameCount - 1]; 0 for a negative frame.
inline double QVClampTableFrame(double frame, int frameCount) noexcept
{
    const double last = frameCount > 0 ? double(frameCount - 1) : 0.0;
    if (!(frame > 0))
        return 0;
    return frame > last ? last : frame;
}

template <class T>
inline double QVInterpolateTable(const T* table, double frame, int frameCount) noexcept
{
    const double clamped = QVClampTableFrame(frame, frameCount);
    const int i = int(clamped);
    const double fraction = clamped - i;
    const double a = double(table[i]);
    return fraction > 0 ? a + (double(table[i + 1]) - a) * fraction : a;
}
