#include "sim/world/firmware_image.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "sim/world/raw_copy.h"

namespace rfkit::sim {

namespace {

int writeMemfd(const std::vector<char>& bytes) {
  const int fd = memfd_create("rfkit-board", MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memfd_create failed");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot copy firmware module");
    }
    done += static_cast<std::size_t>(n);
  }
  return fd;
}

// ---- private folder of loaded copies ------------------------------------------

// Each loaded copy is a real file in a folder of this process's own, so a
// debugger reads its symbols from the path the loader records (a memfd's
// /proc/self/fd/N would name one of the debugger's own descriptors). The
// folder goes when the process exits; folders of processes that died
// without cleaning up are removed by the next one.
class CopyFolder {
 public:
  static CopyFolder& get() {
    static CopyFolder folder;
    return folder;
  }
  // A new file path for a copy of `module` run by board `label`.
  std::string newPath(const std::string& module, const std::string& label) {
    std::lock_guard<std::mutex> lock(m_);
    if (dir_.empty()) create();
    const std::string base = module.substr(module.find_last_of('/') + 1);
    const std::string sub =
        dir_ + "/" + (label.empty() ? std::string("board") : label) + "." + std::to_string(++n_);
    if (::mkdir(sub.c_str(), 0700) != 0)
      throw std::runtime_error("cannot create " + sub + ": " + std::strerror(errno));
    return sub + "/" + base;
  }
  static void remove(const std::string& path) {
    ::unlink(path.c_str());
    ::rmdir(path.substr(0, path.find_last_of('/')).c_str());
  }
  ~CopyFolder() {
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored_);
  }

 private:
  void create() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string root = tmp && *tmp ? tmp : "/tmp";
    sweep(root);
    std::string pattern = root + "/rfkit-sim-" + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot create a folder in " + root + ": " + std::strerror(errno));
    dir_ = pattern;
  }
  // Folders left by processes that no longer run (killed, crashed): ours,
  // untouched for an hour (a process in another PID namespace sharing this
  // folder could look dead), and whose process is gone.
  static void sweep(const std::string& root) {
    std::error_code ec;
    const std::time_t hourAgo = std::time(nullptr) - 3600;
    for (const auto& e : std::filesystem::directory_iterator(root, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("rfkit-sim-", 0) != 0) continue;
      struct stat st {};
      if (::lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
          st.st_mtime > hourAgo)
        continue;
      const long pid = std::strtol(name.c_str() + 10, nullptr, 10);
      if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 ||
          errno != ESRCH)
        continue;
      std::error_code rm;
      std::filesystem::remove_all(e.path(), rm);
    }
  }
  std::mutex m_;
  std::string dir_;
  unsigned n_ = 0;
  std::error_code ignored_;
};

void writeFile(const std::string& path, const std::vector<char>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0500);
  if (fd < 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write " + path);
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Whether a debugger traces this process: it inserts breakpoints into a copy
// as the loader maps it, so the copy keeps its own code pages.
bool traced() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
  }
  return false;
}

// Each module's bytes, read once per process (boards may run different
// builds), and one copy of them in memory whose read-only pages every loaded
// copy maps in place of its own. Map nodes stay put, so the reference
// outlives the lock.
struct Module {
  std::vector<char> bytes;
  int sharedFd = -1;
};

const Module& module(const std::string& path) {
  static std::mutex m;
  static std::map<std::string, Module> cache;
  std::lock_guard<std::mutex> lock(m);
  auto it = cache.find(path);
  if (it == cache.end()) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read firmware module " + path);
    Module mod;
    mod.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    mod.sharedFd = writeMemfd(mod.bytes);
    it = cache.emplace(path, std::move(mod)).first;
  }
  return it->second;
}

// A segment's pages: where they are loaded and where they lie in the file.
struct Span {
  std::uintptr_t address;
  off_t offset;
  std::size_t length;
  int prot;
};

struct Segments {
  std::vector<Span> readOnly;  // never written after loading: code, constants
  std::vector<Span> writable;  // data, relocated pointers
};

// The loaded segments of a module without text relocations; none when that
// cannot be told.
Segments segments(const std::vector<char>& bytes, std::uintptr_t base) {
  Segments spans;
  Elf64_Ehdr eh;
  if (bytes.size() < sizeof eh) return spans;
  std::memcpy(&eh, bytes.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_phentsize != sizeof(Elf64_Phdr) ||
      eh.e_phoff + std::size_t{eh.e_phnum} * sizeof(Elf64_Phdr) > bytes.size()) {
    return spans;
  }
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    std::memcpy(&ph, bytes.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
    if (ph.p_type == PT_DYNAMIC) {
      // Relocated code would differ between copies.
      for (std::size_t o = ph.p_offset; o + sizeof(Elf64_Dyn) <= ph.p_offset + ph.p_filesz &&
                                        o + sizeof(Elf64_Dyn) <= bytes.size();
           o += sizeof(Elf64_Dyn)) {
        Elf64_Dyn d;
        std::memcpy(&d, bytes.data() + o, sizeof d);
        if (d.d_tag == DT_TEXTREL || (d.d_tag == DT_FLAGS && (d.d_un.d_val & DF_TEXTREL))) {
          return {};
        }
      }
    }
    if (ph.p_type != PT_LOAD) continue;
    const std::uintptr_t skew = ph.p_vaddr % page;
    if (ph.p_offset % page != skew) return {};
    const Span span{base + ph.p_vaddr - skew, static_cast<off_t>(ph.p_offset - skew),
                    (ph.p_filesz + skew + page - 1) / page * page,
                    PROT_READ | ((ph.p_flags & PF_X) ? PROT_EXEC : 0)};
    if ((ph.p_flags & PF_W) || ph.p_filesz != ph.p_memsz) {
      spans.writable.push_back(span);
    } else {
      spans.readOnly.push_back(span);
    }
  }
  return spans;
}

// ---- reuse of loaded copies ---------------------------------------------

// The writable part of a loaded copy as it was right after loading.
struct Segment {
  char* at;
  std::vector<char> pristine;
};
struct Loaded {
  std::string path;
  std::string copyPath;
  void* handle;
};

std::mutex poolMutex;
bool reuseModules = false;
std::vector<Loaded> idle;                        // released copies
std::map<void*, std::vector<Segment>> pristine;  // by handle

// Globals' redzones are poisoned for the sanitizer: their bytes are copied
// raw (rawCopy), as the loader wrote them.

struct FindSegments {
  ElfW(Addr) base;
  std::vector<FirmwareImage::Span>* out;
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
    find->out->push_back({reinterpret_cast<char*>(from), static_cast<std::size_t>(to - from)});
  }
  return 1;
}

std::vector<FirmwareImage::Span> writableSpans(void* handle) {
  struct link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
    throw std::runtime_error("dlinfo failed");
  std::vector<FirmwareImage::Span> spans;
  FindSegments find{map->l_addr, &spans};
  dl_iterate_phdr(collectSegments, &find);
  return spans;
}

}  // namespace

void FirmwareImage::setReuse(bool on) {
  std::lock_guard<std::mutex> lock(poolMutex);
  reuseModules = on;
}

namespace {

// The module where the build put it, or, when that build folder is gone (a
// fuzz target copied out with its modules, as fuzzing services run them),
// the file of the same name beside the program.
std::string builtModule(const std::string& built) {
  std::error_code ec;
  if (std::filesystem::exists(built, ec)) return built;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return built;
  const auto beside = self.parent_path() / std::filesystem::path(built).filename();
  return std::filesystem::exists(beside, ec) ? beside.string() : built;
}

}  // namespace

std::string FirmwareImage::defaultPath() {
  if (const char* env = std::getenv("RFKIT_BOARD_MODULE")) return env;
  return builtModule(RFKIT_BOARD_MODULE);
}

std::string FirmwareImage::variantPath(const std::string& variant) {
#if defined(RFKIT_BOARD_MODULE_CAPTURE) && defined(RFKIT_BOARD_MODULE_UART3)
  if (variant == "capture") return builtModule(RFKIT_BOARD_MODULE_CAPTURE);
  if (variant == "uart3") return builtModule(RFKIT_BOARD_MODULE_UART3);
#endif
  (void)variant;
  return {};
}

FirmwareImage::FirmwareImage(const std::string& path, const std::string& label) {
  {
    std::lock_guard<std::mutex> lock(poolMutex);
    pooled_ = reuseModules;
    for (auto it = idle.begin(); pooled_ && it != idle.end(); ++it) {
      if (it->path != path) continue;
      copyPath_ = it->copyPath;
      handle_ = it->handle;
      idle.erase(it);
      for (auto& seg : pristine[handle_]) rawCopy(seg.at, seg.pristine.data(), seg.pristine.size());
      break;
    }
  }
  if (handle_ == nullptr) load(path, label);
  auto vectors = reinterpret_cast<const HostVectors* (*)()>(dlsym(handle_, "rfkit_board_vectors"));
  run_ = reinterpret_cast<int (*)(HostMcu*)>(dlsym(handle_, "rfkit_board_run"));
  if (vectors == nullptr || run_ == nullptr) throw std::runtime_error("not a firmware module");
  vectors_ = vectors();
  defaultSettings_ =
      reinterpret_cast<void (*)(userParams_ts*)>(dlsym(handle_, "rfkit_board_default_settings"));
  settingsCrc_ = reinterpret_cast<unsigned char (*)(const unsigned char*, unsigned)>(
      dlsym(handle_, "rfkit_board_settings_crc"));
  pendingWork_ = reinterpret_cast<WorkQuery>(dlsym(handle_, "rfkit_board_pending_work"));
  eventsInHand_ = reinterpret_cast<WorkQuery>(dlsym(handle_, "rfkit_board_events_in_hand"));
  path_ = path;
  globals_ = writableSpans(handle_);
}

void FirmwareImage::load(const std::string& path, const std::string& label) {
  // The loader shares a module loaded twice from one file; a copy per board,
  // in its own file named after the board, gives every board its own globals.
  const Module& mod = module(path);
  copyPath_ = CopyFolder::get().newPath(path, label);
  writeFile(copyPath_, mod.bytes);
  handle_ = dlopen(copyPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    CopyFolder::remove(copyPath_);
    throw std::runtime_error(std::string("dlopen: ") + dlerror());
  }
  if (pooled_) {
    std::vector<Segment> segs;
    for (const Span& span : writableSpans(handle_)) {
      Segment seg{span.at, std::vector<char>(span.size)};
      rawCopy(seg.pristine.data(), seg.at, seg.pristine.size());
      segs.push_back(std::move(seg));
    }
    std::lock_guard<std::mutex> lock(poolMutex);
    pristine[handle_] = std::move(segs);
  }

  // Code and constants are the same bytes in every copy: map them from the
  // one shared copy, so boards share those pages (and the caches holding
  // them). Not under a debugger: the pages it put breakpoints into while the
  // loader mapped them must stay.
  if (traced()) return;
  link_map* map = nullptr;
  if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return;
  const Segments segs = segments(mod.bytes, map->l_addr);
  for (const auto& s : segs.readOnly) {
    void* at = mmap(reinterpret_cast<void*>(s.address), s.length, s.prot, MAP_PRIVATE | MAP_FIXED,
                    mod.sharedFd, s.offset);
    if (at == MAP_FAILED) throw std::runtime_error("cannot share firmware code pages");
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
    idle.push_back({path_, copyPath_, handle_});
    return;
  }
  if (handle_ != nullptr) dlclose(handle_);
  if (!copyPath_.empty()) CopyFolder::remove(copyPath_);
}

}  // namespace rfkit::sim
