#include "sim/world/firmware_image.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace rfkit::sim {

namespace {

// Each module's bytes, read once per process (boards may run different
// builds); map nodes stay put, so the reference outlives the lock.
const std::vector<char>& moduleBytes(const std::string& path) {
  static std::mutex m;
  static std::map<std::string, std::vector<char>> cache;
  std::lock_guard<std::mutex> lock(m);
  auto it = cache.find(path);
  if (it == cache.end()) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read firmware module " + path);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    it = cache.emplace(path, std::move(bytes)).first;
  }
  return it->second;
}

}  // namespace

std::string FirmwareImage::defaultPath() {
  if (const char* env = std::getenv("RFKIT_BOARD_MODULE")) return env;
  return RFKIT_BOARD_MODULE;
}

FirmwareImage::FirmwareImage(const std::string& path) {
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
  auto vectors = reinterpret_cast<const HostVectors* (*)()>(dlsym(handle_, "rfkit_board_vectors"));
  run_ = reinterpret_cast<int (*)(HostMcu*)>(dlsym(handle_, "rfkit_board_run"));
  if (vectors == nullptr || run_ == nullptr) throw std::runtime_error("not a firmware module");
  vectors_ = vectors();
  defaultSettings_ =
      reinterpret_cast<void (*)(userParams_ts*)>(dlsym(handle_, "rfkit_board_default_settings"));
  settingsCrc_ = reinterpret_cast<unsigned char (*)(const unsigned char*, unsigned)>(
      dlsym(handle_, "rfkit_board_settings_crc"));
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
  if (handle_ != nullptr) dlclose(handle_);
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace rfkit::sim
