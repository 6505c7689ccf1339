// Which sanitizer the test build runs under, the same for GCC and clang (GCC
// defines __SANITIZE_ADDRESS__, clang answers __has_feature).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KT_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KT_TEST_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define KT_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KT_TEST_THREAD_SANITIZER 1
#endif
#endif

#if defined(KT_TEST_ADDRESS_SANITIZER) || defined(KT_TEST_THREAD_SANITIZER)
#define KT_SANITIZER_OWNS_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(memory_sanitizer)
#define KT_SANITIZER_OWNS_MALLOC 1
#endif
#endif

// What the real-time check calls an allocation by operator new. Under
// ThreadSanitizer it hears of one only through the runtime's allocation hook,
// which cannot tell it from malloc.
#if defined(KT_TEST_THREAD_SANITIZER)
#define KT_TEST_OPERATOR_NEW_REPORT "malloc"
#else
#define KT_TEST_OPERATOR_NEW_REPORT "operator new"
#endif
