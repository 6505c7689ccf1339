/*
 * Reverses the bytes of single values or whole arrays in place, whatever the host's byte order, so
 * swapping the same data twice restores it.
 */
#include "KTFoundation/Runtime/KTByteOrder.h"

#include <algorithm>

static inline void reverseBytes(char* bytes, int count)
{
    std::reverse(bytes, bytes + count);
}

char* KTSwapShort(char* bytes)
{
    reverseBytes(bytes, 2);
    return bytes;
}

char* KTSwapInt(char* bytes)
{
    reverseBytes(bytes, 4);
    return bytes;
}

char* KTSwapFloat(char* bytes)
{
    reverseBytes(bytes, 4);
    return bytes;
}

double KTSwapDouble(char* bytes)
{
    reverseBytes(bytes, 8);
    // The copy avoids reading a double through a char pointer that may not be aligned for one.
    double value;
    std::memcpy(&value, bytes, 8);
    return value;
}

void KTSwapArray(char* data, int64_t length, KTDataEncoding encoding)
{
    int elementSize;
    switch (encoding) {
    case KTDataEncodingInt32:
    case KTDataEncodingFloat32:
        elementSize = 4;
        break;
    case KTDataEncodingInt16:
        elementSize = 2;
        break;
    case KTDataEncoding64:
        elementSize = 8;
        break;
    default:
        return;
    }
    // length counts bytes: 10 bytes of Int32 data give 2 elements, and the last 2 bytes stay
    // unswapped.
    const int64_t count = length / elementSize;
    for (int64_t i = 0; i < count; ++i)
        reverseBytes(data + i * elementSize, elementSize);
}
