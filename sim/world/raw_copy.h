// Copies of memory the address sanitizer must not check: the poisoned
// redzones of globals and stack frames, and the sanitizer's shadow of them.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define RFKIT_RAW_COPY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RFKIT_RAW_COPY_ASAN 1
#endif
#endif

namespace rfkit::sim {

#ifdef RFKIT_RAW_COPY_ASAN
// Byte by byte through volatile pointers: a loop the compiler turned into a
// memcpy call would meet the sanitizer's checking memcpy.
__attribute__((no_sanitize("address", "undefined"))) inline void rawCopy(void* dst, const void* src,
                                                                         std::size_t n) {
  auto* d = static_cast<volatile unsigned char*>(dst);
  const auto* s = static_cast<const volatile unsigned char*>(src);
  for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
}
#else
inline void rawCopy(void* dst, const void* src, std::size_t n) {
  std::memcpy(dst, src, n);
}
#endif

}  // namespace rfkit::sim
