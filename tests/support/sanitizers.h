#pragma once
// Whether this test program, and the programs of its build that it runs, are built with
// a sanitizer (TEVRA_SANITIZE). The sanitizers reserve terabytes of address space for
// their shadow memory at start, so a limit on a process's memory cannot be tested there.

namespace tevra::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace tevra::test
