// Byte-order swaps for the big-endian file and wire formats, and the one pair
// of helpers that reads and writes big-endian values byte by byte.
#pragma once

#include <cstdint>
#include <cstring>

// How the bytes of an element array are swapped.
enum KTDataEncoding : int32_t {
    KTDataEncodingRaw = 0,
    KTDataEncodingInt32 = 1,
    KTDataEncodingFloat32 = 2,
    KTDataEncodingInt16 = 3,
    KTDataEncoding64 = 4,
};

char* KTSwapShort(char* bytes);
char* KTSwapInt(char* bytes);
char* KTSwapFloat(char* bytes);
// Reverses the 8 bytes in place and answers the swapped value.
double KTSwapDouble(char* bytes);
// Reverses each whole element of the array in place; a trailing partial
// element is left as it is.
void KTSwapArray(char* data, int64_t length, KTDataEncoding encoding);

// Big-endian reading and writing, independent of the host's byte order.
template <class T>
inline void KTWriteBigEndian(unsigned char* out, T value)
{
    static_assert(sizeof(T) <= 8);
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i)
        out[i] = (unsigned char)(bits >> (8 * (sizeof(T) - 1 - i)));
}

template <class T>
inline T KTReadBigEndian(const unsigned char* in)
{
    static_assert(sizeof(T) <= 8);
    uint64_t bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        bits = (bits << 8) | in[i];
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    return value;
}
