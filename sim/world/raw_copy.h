// Copies of memory the address sanitizer must not check: the poisoned
// redzones of globals and stack frames, and the sanitizer's shadow of them.
#pragma once

#include <cstddef>
#include <cstdint>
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
// Through volatile pointers: a loop the compiler turned into a memcpy call
// would meet the sanitizer's checking memcpy. Eight bytes at a time, at any
// alignment: a fuzz target restores a stack's whole shadow (64 KB) before
// every input.
__attribute__((no_sanitize("address", "undefined"))) inline void rawCopy(void* dst, const void* src,
                                                                         std::size_t n) {
  typedef std::uint64_t Word __attribute__((may_alias, aligned(1)));
  auto* dw = static_cast<volatile Word*>(dst);
  const auto* sw = static_cast<const volatile Word*>(src);
  for (; n >= sizeof(Word); n -= sizeof(Word)) *dw++ = *sw++;
  auto* d = reinterpret_cast<volatile unsigned char*>(dw);
  const auto* s = reinterpret_cast<const volatile unsigned char*>(sw);
  while (n-- != 0) *d++ = *s++;
}
#else
inline void rawCopy(void* dst, const void* src, std::size_t n) {
  std::memcpy(dst, src, n);
}
#endif

}  // namespace rfkit::sim
