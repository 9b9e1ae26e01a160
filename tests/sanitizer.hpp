#pragma once
// QUARNEL_SANITIZER is defined in a build under AddressSanitizer or
// ThreadSanitizer (GCC's and clang's spellings): their shadow memory and the
// address space they reserve make memory limits and sizes say nothing there.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARNEL_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUARNEL_SANITIZER 1
#endif
#endif
