#include "fixed_text.h"

#include <string.h>

// The scaled value is a big integer: the mantissa times 10^decimals, shifted
// by the exponent. It is kept in 16-bit limbs so that dividing it by 10 000
// needs only the core's 32-bit divide.
enum {
  FIXED_TEXT_LIMBS = 66,     // 63 bits of scaled mantissa + a shift of up to 971
  FIXED_TEXT_GROUPS = 80,    // 4-digit groups of the largest double (309 digits)
  FIXED_TEXT_GROUP = 10000,  // one group
  FIXED_TEXT_GROUP_DIGITS = 4,
};

static const uint16_t fixedText_pow10[FIXED_TEXT_GROUP_DIGITS] = {1u, 10u, 100u, 1000u};

#define FIXED_TEXT_MANTISSA_BITS 52u
#define FIXED_TEXT_EXPONENT_MASK 0x7FFu
#define FIXED_TEXT_EXPONENT_BIAS 1075  // bias 1023 plus the 52 mantissa bits

typedef struct {
  char* out;
  size_t size;
  size_t len;
} fixedTextSink_ts;

static void fixedText_put(fixedTextSink_ts* s, char c, size_t count) {
  for (; count > 0; --count, ++s->len) {
    if (s->len + 1u < s->size) s->out[s->len] = c;
  }
}

// x * 2^-k rounded to an integer, a tie to even. x < 2^63.
static uint64_t fixedText_shiftRound(uint64_t x, unsigned k) {
  if (k == 0u) return x;
  if (k >= 64u) return 0u;  // x < 2^63 <= half of 2^k: below one half
  const uint64_t q = x >> k;
  const uint64_t rest = x & ((UINT64_C(1) << k) - 1u);
  const uint64_t half = UINT64_C(1) << (k - 1u);
  return (rest > half || (rest == half && (q & 1u))) ? q + 1u : q;
}

// Splits x * 2^shift into 4-digit groups, least significant first.
static size_t fixedText_groups(uint64_t x, unsigned shift, uint16_t* groups) {
  uint16_t limbs[FIXED_TEXT_LIMBS];
  memset(limbs, 0, sizeof limbs);
  const unsigned at = shift / 16u;
  const unsigned bit = shift % 16u;
  for (unsigned i = 0; i < 4u; ++i) {
    const uint32_t part = (uint32_t)((x >> (16u * i)) & 0xFFFFu) << bit;
    limbs[at + i] = (uint16_t)(limbs[at + i] | (part & 0xFFFFu));
    limbs[at + i + 1u] = (uint16_t)(part >> 16);
  }
  size_t n = at + 5u;
  size_t count = 0;
  for (;;) {
    while (n > 0 && limbs[n - 1u] == 0u) --n;
    if (n == 0) return count;
    uint32_t rem = 0;
    for (size_t i = n; i-- > 0;) {
      const uint32_t cur = (rem << 16) | limbs[i];
      limbs[i] = (uint16_t)(cur / FIXED_TEXT_GROUP);
      rem = cur % FIXED_TEXT_GROUP;
    }
    groups[count++] = (uint16_t)rem;
  }
}

int fixedText_format(char* out, size_t size, double value, uint8_t decimals, uint8_t width,
                     fixedTextAlign_te align) {
  if (decimals > FIXED_TEXT_DECIMALS_MAX) decimals = FIXED_TEXT_DECIMALS_MAX;
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0u;
  const unsigned biased = (unsigned)(bits >> FIXED_TEXT_MANTISSA_BITS) & FIXED_TEXT_EXPONENT_MASK;
  uint64_t mantissa = bits & ((UINT64_C(1) << FIXED_TEXT_MANTISSA_BITS) - 1u);

  const char* word = NULL;
  uint16_t groups[FIXED_TEXT_GROUPS];
  size_t ngroups = 0;
  size_t digits = 0;  // digits of the scaled integer, at least decimals + 1
  if (biased == FIXED_TEXT_EXPONENT_MASK) {
    word = mantissa != 0u ? "nan" : "inf";
  } else {
    int exponent = 1 - FIXED_TEXT_EXPONENT_BIAS;  // subnormal
    if (biased != 0u) {
      mantissa |= UINT64_C(1) << FIXED_TEXT_MANTISSA_BITS;
      exponent = (int)biased - FIXED_TEXT_EXPONENT_BIAS;
    }
    const uint64_t scaled = mantissa * fixedText_pow10[decimals];  // < 2^63
    if (exponent < 0) {
      ngroups = fixedText_groups(fixedText_shiftRound(scaled, (unsigned)-exponent), 0u, groups);
    } else {
      ngroups = fixedText_groups(scaled, (unsigned)exponent, groups);
    }
    if (ngroups > 0) {
      digits = FIXED_TEXT_GROUP_DIGITS * (ngroups - 1u) + 1u;
      for (unsigned d = 1;
           d < FIXED_TEXT_GROUP_DIGITS && groups[ngroups - 1u] >= fixedText_pow10[d]; ++d) {
        ++digits;
      }
    }
    if (digits < decimals + 1u) digits = decimals + 1u;
  }

  const size_t len = (negative ? 1u : 0u) + (word ? 3u : digits + (decimals ? 1u : 0u));
  const size_t pad = width > len ? width - len : 0u;
  fixedTextSink_ts s = {out, size, 0};
  // printf pads "inf" and "nan" with spaces even under the '0' flag.
  const bool zeros = align == FIXED_TEXT_ZERO && !word;
  if (align != FIXED_TEXT_LEFT && !zeros) fixedText_put(&s, ' ', pad);
  if (negative) fixedText_put(&s, '-', 1);
  if (zeros) fixedText_put(&s, '0', pad);
  if (word) {
    for (const char* c = word; *c; ++c) fixedText_put(&s, *c, 1);
  } else {
    for (size_t i = digits; i-- > 0;) {
      const size_t group = i / FIXED_TEXT_GROUP_DIGITS;
      const unsigned digit =
          group < ngroups ? groups[group] / fixedText_pow10[i % FIXED_TEXT_GROUP_DIGITS] % 10u : 0u;
      fixedText_put(&s, (char)('0' + digit), 1);
      if (i == decimals && decimals != 0u) fixedText_put(&s, '.', 1);
    }
  }
  if (align == FIXED_TEXT_LEFT) fixedText_put(&s, ' ', pad);
  if (size > 0) out[s.len < size ? s.len : size - 1u] = '\0';
  return (int)s.len;
}
