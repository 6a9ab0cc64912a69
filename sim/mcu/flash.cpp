/*
 * Backs the simulated flash with lazily allocated 2 KB pages. A missing page reads as all 0xFF,
 * and a complete erase frees its page again. Erase and program both pass through cutNow, which
 * counts every operation and fires an armed power loss exactly once. A test arms armPowerLoss,
 * runs the firmware, then reads back the partly erased or programmed state.
 */
#include "sim/mcu/flash.h"

#include <algorithm>
#include <cmath>

namespace rfkit::sim {

FlashMemory& FlashMemory::operator=(const FlashMemory& other) {
  if (this == &other) return *this;
  // Keeps pages that are already allocated and overwrites them in place rather than allocating
  // again.
  for (std::uint32_t p = 0; p < kPages; ++p) {
    if (!other.pages_[p]) {
      pages_[p].reset();
    } else if (pages_[p]) {
      *pages_[p] = *other.pages_[p];
    } else {
      pages_[p] = std::make_unique<Page>(*other.pages_[p]);
    }
  }
  // The counters and any armed loss are copied too, so a copy cuts the same future operation as
  // the original.
  operations_ = other.operations_;
  erases_ = other.erases_;
  programs_ = other.programs_;
  lossAt_ = other.lossAt_;
  lossFraction_ = other.lossFraction_;
  return *this;
}

std::size_t FlashMemory::bytes() const {
  std::size_t n = sizeof *this;
  for (const auto& p : pages_) n += p ? sizeof(Page) : 0;
  return n;
}

std::uint16_t FlashMemory::readHalfWord(std::uint32_t address) const {
  if (!contains(address, 2)) return 0xFFFF;  // unmapped reads as blank, not a crash
  return static_cast<std::uint16_t>(readByte(address) | (readByte(address + 1) << 8));
}

std::uint8_t FlashMemory::readByte(std::uint32_t address) const {
  if (!contains(address)) return 0xFF;
  const std::uint32_t o = address - kBase;
  const Page* page = pages_[o / kPageSize].get();
  return page != nullptr ? (*page)[o % kPageSize] : 0xFF;
}

FlashMemory::Page& FlashMemory::writablePage(std::uint32_t o) {
  auto& page = pages_[o / kPageSize];
  if (!page) {
    // A freshly allocated page is filled with 0xFF so it reads exactly like the missing page it
    // replaces.
    page = std::make_unique<Page>();
    page->fill(0xFF);
  }
  return *page;
}

std::vector<std::uint8_t> FlashMemory::read(std::uint32_t address, std::uint32_t length) const {
  std::vector<std::uint8_t> out(length, 0xFF);
  for (std::uint32_t i = 0; i < length; ++i) out[i] = readByte(address + i);
  return out;
}

void FlashMemory::load(std::uint32_t address, const std::vector<std::uint8_t>& data) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::uint32_t a = address + static_cast<std::uint32_t>(i);
    // Bytes that fall outside the flash are skipped.
    if (contains(a)) writablePage(a - kBase)[(a - kBase) % kPageSize] = data[i];
  }
}

bool FlashMemory::cutNow(double& fraction) {
  // The check happens before the increment, so operation index lossAt_ is the one cut.
  const bool cut = lossAt_ && *lossAt_ == operations_;
  ++operations_;
  if (cut) {
    fraction = lossFraction_;
    // Clearing the armed loss makes it fire only once.
    lossAt_.reset();
  }
  return cut;
}

FlashMemory::Result FlashMemory::erasePage(std::uint32_t address) {
  if (!contains(address)) return Result::AddressError;
  // Rounds down to the page start: offset 0x1234 (4660) lies in page 2, which starts at 4096.
  const std::uint32_t page = (address - kBase) / kPageSize * kPageSize;
  ++erases_;
  double fraction = 1.0;
  const bool cut = cutNow(fraction);
  // An erase cut short leaves the first part of the page blank and the rest
  // as it was (a deterministic stand-in for a partly discharged array).
  const auto done =
      static_cast<std::uint32_t>(std::floor(kPageSize * std::clamp(fraction, 0.0, 1.0)));
  if (!cut) {
    pages_[page / kPageSize].reset();
  } else if (pages_[page / kPageSize]) {
    std::fill_n(pages_[page / kPageSize]->begin(), done, 0xFF);
  }
  return cut ? Result::PowerLost : Result::Ok;
}

FlashMemory::Result FlashMemory::programHalfWord(std::uint32_t address, std::uint16_t value) {
  if (!contains(address, 2) || (address & 1u) != 0) return Result::AddressError;
  const std::uint16_t old = readHalfWord(address);
  // Only an erased half-word (or writing all zeros) can be programmed.
  if (old != 0xFFFF && value != 0) return Result::ProgramError;
  ++programs_;
  double fraction = 1.0;
  const bool cut = cutNow(fraction);
  std::uint16_t result = value;
  if (cut) {
    // Some bits reached their programmed (0) state, the others stay erased.
    const int bits = static_cast<int>(std::floor(16 * std::clamp(fraction, 0.0, 1.0)));
    // With fraction 0.5, bits is 8 and reached is 0x00FF. Programming 0x1234 onto 0xFFFF then
    // gives 0xFF34: the low byte is written, and the high byte stays erased.
    const std::uint16_t reached = static_cast<std::uint16_t>((1u << bits) - 1u);
    result = static_cast<std::uint16_t>(old & (value | static_cast<std::uint16_t>(~reached)));
  }
  const std::uint32_t o = address - kBase;
  Page& p = writablePage(o);  // a half-word never straddles two pages
  p[o % kPageSize] = static_cast<std::uint8_t>(result & 0xFF);
  p[o % kPageSize + 1] = static_cast<std::uint8_t>(result >> 8);
  return cut ? Result::PowerLost : Result::Ok;
}

void FlashMemory::armPowerLoss(std::uint64_t operation, double fraction) {
  // The index counts from the operations already done, so 0 cuts the very next erase or program.
  lossAt_ = operations_ + operation;
  lossFraction_ = fraction;
}

}  // namespace rfkit::sim
