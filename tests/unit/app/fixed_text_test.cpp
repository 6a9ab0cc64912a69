// fixedText_format against the host C library's printf, which rounds %f
// exactly (ties to even) as the board's C library does.
#include "fixed_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

struct Format {
  uint8_t decimals;
  uint8_t width;
  fixedTextAlign_te align;
};

std::string printfText(double v, const Format& s) {
  const char* flag = s.align == FIXED_TEXT_LEFT ? "-" : s.align == FIXED_TEXT_ZERO ? "0" : "";
  char fmt[16];
  std::snprintf(fmt, sizeof fmt, "%%%s%u.%uf", flag, s.width, s.decimals);
  char buf[400];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

std::string fixedText(double v, const Format& s) {
  char buf[400];
  const int n = fixedText_format(buf, sizeof buf, v, s.decimals, s.width, s.align);
  EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
  return buf;
}

// The firmware's %f conversions, and the corners of the rounding and range.
const Format kFormats[] = {
    {2, 6, FIXED_TEXT_RIGHT}, {3, 7, FIXED_TEXT_RIGHT}, {3, 0, FIXED_TEXT_RIGHT},
    {1, 5, FIXED_TEXT_RIGHT}, {2, 6, FIXED_TEXT_LEFT},  {1, 5, FIXED_TEXT_ZERO},
    {0, 4, FIXED_TEXT_ZERO},  {0, 0, FIXED_TEXT_RIGHT},
};

TEST(FixedText, MatchesPrintfOnEdgeValues) {
  const double values[] = {
      0.0,
      -0.0,
      0.5,
      1.5,
      2.5,
      -2.5,
      0.125,
      0.375,
      0.0625,
      0.05,
      0.005,
      0.0005,
      0.95,
      9.995,
      99.95,
      99.95f,
      100.0,
      433.925f,
      433.92,
      868.0,
      4294.967295,
      4294967.295,
      1e-300,
      4.9406564584124654e-324,
      DBL_MIN,
      1e19,
      18446744073709551616.0,
      9223372036854775808.0,
      1e20,
      123456789012345678901234567890.0,
      FLT_MAX,
      -FLT_MAX,
      DBL_MAX,
      -DBL_MAX,
      INFINITY,
      -INFINITY,
      NAN,
      -1e-9,
      -0.004,
      -99.995,
  };
  for (const Format& s : kFormats) {
    for (double v : values) {
      EXPECT_EQ(fixedText(v, s), printfText(v, s))
          << "value " << v << " decimals " << +s.decimals << " width " << +s.width;
    }
  }
}

// Every frequency and rate the pages show goes through a float first: a
// sweep of those, and of random doubles across the whole exponent range.
TEST(FixedText, MatchesPrintfOnSweeps) {
  std::mt19937_64 rng(12);
  for (uint32_t hz = 400000000u; hz < 400000000u + 2000000u; hz += 997u) {
    const double mhz = static_cast<double>(static_cast<float>(hz) / 1000000.0f);
    ASSERT_EQ(fixedText(mhz, kFormats[0]), printfText(mhz, kFormats[0])) << hz;
    const double exact = static_cast<double>(static_cast<float>(hz)) / 1000000.0;
    ASSERT_EQ(fixedText(exact, kFormats[0]), printfText(exact, kFormats[0])) << hz;
  }
  for (uint32_t n = 1; n < 3000u; ++n) {
    for (uint32_t of : {n, n + 1u, n * 3u}) {
      const double rate =
          static_cast<double>(static_cast<float>(n) / static_cast<float>(of) * 100.0f);
      ASSERT_EQ(fixedText(rate, kFormats[3]), printfText(rate, kFormats[3])) << n << "/" << of;
      ASSERT_EQ(fixedText(rate, kFormats[5]), printfText(rate, kFormats[5])) << n << "/" << of;
    }
  }
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isnan(v)) continue;  // the sign of a NaN is the host's own
    const Format& s = kFormats[i % std::size(kFormats)];
    ASSERT_EQ(fixedText(v, s), printfText(v, s)) << std::hexfloat << v;
  }
}

TEST(FixedText, CutsToTheBufferAndReportsTheWholeLength) {
  char buf[6];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(fixedText_format(buf, sizeof buf, 433.92, 2, 8, FIXED_TEXT_RIGHT), 8);
  EXPECT_STREQ(buf, "  433");
  EXPECT_EQ(fixedText_format(buf, 1, 1.0, 1, 0, FIXED_TEXT_RIGHT), 3);
  EXPECT_STREQ(buf, "");
  buf[0] = 'x';
  EXPECT_EQ(fixedText_format(buf, 0, 1.0, 1, 0, FIXED_TEXT_RIGHT), 3);
  EXPECT_EQ(buf[0], 'x');
  // More decimals than it prints are cut to the most it prints.
  char wide[16];
  fixedText_format(wide, sizeof wide, 0.123456, 6, 0, FIXED_TEXT_RIGHT);
  EXPECT_STREQ(wide, "0.123");
}

}  // namespace
