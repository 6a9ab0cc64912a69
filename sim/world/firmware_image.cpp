#include "sim/world/firmware_image.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace rfkit::sim {

namespace {

// The module's bytes, read once per process.
const std::vector<char>& moduleBytes(const std::string& path) {
  static std::mutex m;
  static std::string cachedPath;
  static std::vector<char> bytes;
  std::lock_guard<std::mutex> lock(m);
  if (cachedPath != path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read firmware module " + path);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    cachedPath = path;
  }
  return bytes;
}

// ---- reuse of loaded copies ---------------------------------------------

// The writable part of a loaded copy as it was right after loading.
struct Segment {
  char* at;
  std::vector<char> pristine;
};
struct Loaded {
  std::string path;
  int fd;
  void* handle;
};

std::mutex poolMutex;
bool reuseModules = false;
std::vector<Loaded> idle;                        // released copies
std::map<void*, std::vector<Segment>> pristine;  // by handle

// Globals' redzones are poisoned for the sanitizer: these bytes are copied
// raw, as the loader wrote them.
__attribute__((no_sanitize("address", "undefined"))) void rawCopy(volatile char* dst,
                                                                  const volatile char* src,
                                                                  std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
}

struct FindSegments {
  ElfW(Addr) base;
  std::vector<Segment>* out;
};

// Writable load segments of the copy at `base`, less the part the loader made
// read-only after relocation.
int collectSegments(struct dl_phdr_info* info, std::size_t, void* data) {
  auto* find = static_cast<FindSegments*>(data);
  if (info->dlpi_addr != find->base) return 0;
  const auto page = static_cast<ElfW(Addr)>(sysconf(_SC_PAGESIZE));
  ElfW(Addr) relroEnd = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_GNU_RELRO)
      relroEnd = (info->dlpi_addr + ph.p_vaddr + ph.p_memsz) & ~(page - 1);
  }
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) == 0) continue;
    ElfW(Addr) from = info->dlpi_addr + ph.p_vaddr;
    const ElfW(Addr) to = from + ph.p_memsz;
    if (relroEnd > from) from = relroEnd;
    if (from >= to) continue;
    Segment seg{reinterpret_cast<char*>(from), std::vector<char>(to - from)};
    rawCopy(seg.pristine.data(), seg.at, seg.pristine.size());
    find->out->push_back(std::move(seg));
  }
  return 1;
}

}  // namespace

void FirmwareImage::setReuse(bool on) {
  std::lock_guard<std::mutex> lock(poolMutex);
  reuseModules = on;
}

std::string FirmwareImage::defaultPath() {
  if (const char* env = std::getenv("RFKIT_BOARD_MODULE")) return env;
  return RFKIT_BOARD_MODULE;
}

FirmwareImage::FirmwareImage(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(poolMutex);
    pooled_ = reuseModules;
    for (auto it = idle.begin(); pooled_ && it != idle.end(); ++it) {
      if (it->path != path) continue;
      fd_ = it->fd;
      handle_ = it->handle;
      idle.erase(it);
      for (auto& seg : pristine[handle_]) rawCopy(seg.at, seg.pristine.data(), seg.pristine.size());
      break;
    }
  }
  if (handle_ == nullptr) load(path);
  auto vectors = reinterpret_cast<const HostVectors* (*)()>(dlsym(handle_, "rfkit_board_vectors"));
  run_ = reinterpret_cast<int (*)(HostMcu*)>(dlsym(handle_, "rfkit_board_run"));
  if (vectors == nullptr || run_ == nullptr) throw std::runtime_error("not a firmware module");
  vectors_ = vectors();
  defaultSettings_ =
      reinterpret_cast<void (*)(userParams_ts*)>(dlsym(handle_, "rfkit_board_default_settings"));
  settingsCrc_ = reinterpret_cast<unsigned char (*)(const unsigned char*, unsigned)>(
      dlsym(handle_, "rfkit_board_settings_crc"));
  path_ = path;
}

void FirmwareImage::load(const std::string& path) {
  // The loader shares a module loaded twice from one file; an anonymous copy
  // per board gives every board its own globals.
  const auto& bytes = moduleBytes(path);
  fd_ = memfd_create("rfkit-board", MFD_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("memfd_create failed");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("cannot copy firmware module");
    done += static_cast<std::size_t>(n);
  }
  const std::string procPath = "/proc/self/fd/" + std::to_string(fd_);
  handle_ = dlopen(procPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
  if (pooled_) {
    struct link_map* map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
      throw std::runtime_error("dlinfo failed");
    std::vector<Segment> segs;
    FindSegments find{map->l_addr, &segs};
    dl_iterate_phdr(collectSegments, &find);
    std::lock_guard<std::mutex> lock(poolMutex);
    pristine[handle_] = std::move(segs);
  }
}

userParams_ts FirmwareImage::defaultSettings() const {
  if (defaultSettings_ == nullptr)
    throw std::runtime_error("firmware module has no settings entry");
  userParams_ts rec{};
  defaultSettings_(&rec);
  return rec;
}

std::uint8_t FirmwareImage::settingsCrc(const userParams_ts& rec) const {
  if (settingsCrc_ == nullptr) throw std::runtime_error("firmware module has no settings entry");
  return settingsCrc_(reinterpret_cast<const unsigned char*>(&rec), USER_PARAMS_CRC_LEN);
}

FirmwareImage::~FirmwareImage() {
  if (pooled_ && handle_ != nullptr) {
    std::lock_guard<std::mutex> lock(poolMutex);
    idle.push_back({path_, fd_, handle_});
    return;
  }
  if (handle_ != nullptr) dlclose(handle_);
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace rfkit::sim
