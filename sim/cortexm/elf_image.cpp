/*
 * Reads a 32-bit little-endian ARM ELF file into the bytes to load and a list of symbols. The
 * constructor reads the whole file and checks the header. It then copies each PT_LOAD segment that
 * has file bytes, keyed by its physical address. Next it walks each SHT_SYMTAB section, resolving
 * names through the linked string table, and sorts the symbols by address. symbol searches by name
 * from the front; describe relies on the sort to stop early.
 */
#include "sim/cortexm/elf_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace rfkit::sim::cortexm {

namespace {

constexpr std::uint16_t kMachineArm = 40;
constexpr std::uint32_t kPtLoad = 1;
constexpr std::uint32_t kShtSymtab = 2;
constexpr std::uint8_t kSttFunc = 2;
constexpr std::uint8_t kSttObject = 1;

// Reads that would run past the end of the buffer throw, so a bad offset in a header becomes
// std::runtime_error instead of a read out of bounds.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  if (at + 4 > b.size()) throw std::runtime_error("truncated ELF file");
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  if (at + 2 > b.size()) throw std::runtime_error("truncated ELF file");
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// The 52-byte size check comes first, so le16 at offset 18 (e_machine) cannot throw here; bytes 4
// and 5 are EI_CLASS and EI_DATA.
bool armHeader(const std::vector<std::uint8_t>& b) {
  return b.size() >= 52 &&
         std::memcmp(b.data(),
                     "\x7f"
                     "ELF",
                     4) == 0 &&
         b[4] == 1 /* 32-bit */ && b[5] == 1 /* little-endian */ && le16(b, 18) == kMachineArm;
}

}  // namespace

bool ElfImage::looksLikeArmElf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> head(52);
  // A file shorter than the 52-byte ELF32 header fails the read and gives false.
  if (!in.read(reinterpret_cast<char*>(head.data()), 52)) return false;
  return armHeader(head);
}

ElfImage::ElfImage(const std::string& path) : path_(path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  if (!armHeader(b)) throw std::runtime_error(path + " is no 32-bit little-endian ARM ELF file");
  // These are ELF32 header fields: e_entry at 24, e_phoff and e_shoff at 28 and 32, then entry
  // sizes and counts from 42 to 48.
  entry_ = le32(b, 24);
  const std::uint32_t phoff = le32(b, 28), shoff = le32(b, 32);
  const std::uint16_t phentsize = le16(b, 42), phnum = le16(b, 44);
  const std::uint16_t shentsize = le16(b, 46), shnum = le16(b, 48);
  for (std::uint32_t i = 0; i < phnum; ++i) {
    const std::size_t ph = phoff + std::size_t(i) * phentsize;
    if (le32(b, ph) != kPtLoad) continue;
    // p_paddr, the load address, is used rather than the virtual address, because the bytes are
    // placed where they sit in flash.
    const std::uint32_t offset = le32(b, ph + 4), paddr = le32(b, ph + 12),
                        filesz = le32(b, ph + 16);
    if (filesz == 0) continue;  // .bss, heap and stack: nothing to place
    if (std::size_t(offset) + filesz > b.size()) throw std::runtime_error("truncated ELF segment");
    segments_.push_back({paddr, {b.begin() + offset, b.begin() + offset + filesz}});
  }
  for (std::uint32_t i = 0; i < shnum; ++i) {
    const std::size_t sh = shoff + std::size_t(i) * shentsize;
    if (le32(b, sh + 4) != kShtSymtab) continue;
    const std::uint32_t off = le32(b, sh + 16), size = le32(b, sh + 20), link = le32(b, sh + 24),
                        entsize = le32(b, sh + 36);
    // The sh_link of a symbol table names its string table section.
    const std::size_t strSh = shoff + std::size_t(link) * shentsize;
    const std::uint32_t strOff = le32(b, strSh + 16), strSize = le32(b, strSh + 20);
    if (entsize < 16 || std::size_t(strOff) + strSize > b.size()) continue;
    for (std::uint32_t s = 0; s + entsize <= size; s += entsize) {
      const std::size_t e = off + s;
      const std::uint32_t nameAt = le32(b, e), value = le32(b, e + 4), symSize = le32(b, e + 8);
      const std::uint8_t type = b.at(e + 12) & 0xF;
      // Keeps function, object and untyped symbols; nameAt must fall inside the string table, and
      // strnlen stops the name at the table's end.
      if (nameAt >= strSize || (type != kSttFunc && type != kSttObject && type != 0)) continue;
      const char* name = reinterpret_cast<const char*>(b.data() + strOff + nameAt);
      const std::string n(name, strnlen(name, strSize - nameAt));
      if (n.empty() || n[0] == '$') continue;  // mapping symbols ($t, $d)
      const bool func = type == kSttFunc;
      // Functions drop the Thumb bit, so a value of 0x08000131 is stored as 0x08000130.
      symbols_.push_back({n, func ? value & ~1u : value, symSize, func});
    }
  }
  std::sort(symbols_.begin(), symbols_.end(),
            [](const ElfSymbol& a, const ElfSymbol& b) { return a.address < b.address; });
}

std::optional<std::uint32_t> ElfImage::symbol(const std::string& name) const {
  for (const ElfSymbol& s : symbols_) {
    if (s.name == name) return s.address;
  }
  return std::nullopt;
}

std::string ElfImage::describe(std::uint32_t address) const {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08x", address);
  const ElfSymbol* best = nullptr;
  for (const ElfSymbol& s : symbols_) {
    // The loop stops at the first symbol past address. best ends as the last symbol before that
    // point whose range covers address, so foo at 0x08000100 with size 0x40 turns 0x08000112 into
    // "0x08000112 (foo+0x12)". Symbols of size 0 never match.
    if (s.address > address) break;
    if (s.size != 0 && address < s.address + s.size) best = &s;
  }
  if (best == nullptr) return hex;
  char off[16];
  std::snprintf(off, sizeof off, "+0x%x", address - best->address);
  return std::string(hex) + " (" + best->name + off + ")";
}

}  // namespace rfkit::sim::cortexm
