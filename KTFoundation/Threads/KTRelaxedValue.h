// KTLoadRelaxed, KTStoreRelaxed: a plain field that one thread writes while
// another reads it without a lock (a gain the main thread sets and the audio
// thread reads every buffer) is read and written whole, as an atomic with no
// ordering. The field keeps its plain type, so archives and copies see it
// unchanged.
//
//     float getGain() const noexcept { return KTLoadRelaxed(_gain); }   // any thread
//     void setGain(float gain) noexcept { KTStoreRelaxed(_gain, gain); }
//
// Threads: any; orders nothing else. A pointer whose target the reader then
// uses is published with KTStoreRelease and read with KTLoadAcquire, so the
// reader sees the target as it was made before the store.
//
// KTRelaxedValue<T> is such a field whose every read and write is whole, for
// values that many expressions on both threads use as plain numbers:
//
//     KTRelaxedValue<double> timeStart = 0;   // read and assigned as a double
#pragma once

#include <atomic>

template <typename T>
inline T KTLoadRelaxed(const T& field) noexcept
{
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <typename T>
inline void KTStoreRelaxed(T& field, T value) noexcept
{
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

template <typename T>
inline T KTLoadAcquire(const T& field) noexcept
{
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_acquire);
}

template <typename T>
inline void KTStoreRelease(T& field, T value) noexcept
{
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

template <typename T>
class KTRelaxedValue {
public:
    KTRelaxedValue(T value = T()) noexcept : _value(value) {}
    KTRelaxedValue(const KTRelaxedValue& other) noexcept : _value(other) {}
    KTRelaxedValue& operator=(const KTRelaxedValue& other) noexcept { return *this = T(other); }
    operator T() const noexcept { return KTLoadRelaxed(_value); }
    KTRelaxedValue& operator=(T value) noexcept
    {
        KTStoreRelaxed(_value, value);
        return *this;
    }
    // A load and a store, not one step: for a field with one writer.
    KTRelaxedValue& operator+=(T delta) noexcept { return *this = T(*this) + delta; }

private:
    T _value;
};
