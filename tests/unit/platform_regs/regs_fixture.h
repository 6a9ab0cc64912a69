// Shared fixture: every test starts from the reset state of the register
// arrays. Addresses are spelled out from the reference manual so the tests
// do not borrow the port's own definitions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mcu.h"
#include "regtest.h"

namespace regs {

constexpr uint32_t kGpioA = 0x40010800, kGpioB = 0x40010C00;
constexpr uint32_t kCRL = 0x00, kCRH = 0x04, kODR = 0x0C, kBSRR = 0x10, kBRR = 0x14;
constexpr uint32_t kAfioMapr = 0x40010004, kAfioExticr1 = 0x40010008;
constexpr uint32_t kExtiImr = 0x40010400, kExtiEmr = 0x40010404, kExtiRtsr = 0x40010408,
                   kExtiFtsr = 0x4001040C, kExtiPr = 0x40010414;
constexpr uint32_t kRccCr = 0x40021000, kRccCfgr = 0x40021004, kRccApb2enr = 0x40021018,
                   kRccApb1enr = 0x4002101C;
constexpr uint32_t kFlashAcr = 0x40022000, kFlashKeyr = 0x40022004, kFlashSr = 0x4002200C,
                   kFlashCr = 0x40022010, kFlashAr = 0x40022014;
constexpr uint32_t kUsart1 = 0x40013800, kUsart3 = 0x40004800;
constexpr uint32_t kUsartSr = 0x00, kUsartBrr = 0x08, kUsartCr1 = 0x0C;
constexpr uint32_t kSpi1 = 0x40013000;
constexpr uint32_t kTim1 = 0x40012C00, kTim2 = 0x40000000;
constexpr uint32_t kAdc1 = 0x40012400;
constexpr uint32_t kNvicIser = 0xE000E100, kNvicIcer = 0xE000E180, kNvicIpr = 0xE000E400;
constexpr uint32_t kScbAircr = 0xE000ED0C;

using rfkit::regtest::Access;

class RegsTest : public ::testing::Test {
 protected:
  void SetUp() override { rfkit::regtest::reset(); }
};

}  // namespace regs
