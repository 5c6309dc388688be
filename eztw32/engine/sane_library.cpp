// SPDX-License-Identifier: MIT
#include "sane_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "environment.h"

namespace eztw::engine {

namespace {

// Entry points by their SANE names, in the order of SaneCalls.
constexpr const char* kEntryNames[] = {
    "init",           "exit",           "get_devices", "open", "close", "get_option_descriptor",
    "control_option", "get_parameters", "start",       "read", "cancel"};
static_assert(sizeof(SaneCalls) == std::size(kEntryNames) * sizeof(void*));

// Fills `api` with `prefix` + each entry's name looked up in `handle`.
bool resolve(void* handle, const std::string& prefix, SaneCalls& api) {
  void* entries[std::size(kEntryNames)];
  for (std::size_t i = 0; i < std::size(kEntryNames); ++i) {
    entries[i] = ::dlsym(handle, (prefix + kEntryNames[i]).c_str());
    if (!entries[i]) return false;
  }
  static_assert(std::is_trivially_copyable_v<SaneCalls>);
  std::memcpy(&api, entries, sizeof api);
  return true;
}

// The dll backend's way of loading: lazily bound, unless the user asks
// the loader for binding at once.
int loadMode() { return std::getenv("LD_BIND_NOW") ? RTLD_NOW : RTLD_LAZY; }

// Whether a configuration file has a line other than blanks and comments.
// C's streams: the engine starts sooner without iostreams' locale.
bool hasSettings(const std::string& file) {
  std::FILE* in = std::fopen(file.c_str(), "re");
  if (!in) return false;
  char* line = nullptr;
  std::size_t size = 0;
  bool found = false;
  while (!found && ::getline(&line, &size, in) >= 0) {
    const char* at = line + std::strspn(line, " \t\r\n");
    found = *at != '\0' && *at != '#';
  }
  std::free(line);
  std::fclose(in);
  return found;
}

}  // namespace

std::unique_ptr<SaneLibrary> loadSaneDll() {
  void* handle = ::dlopen("libsane.so.1", RTLD_LAZY | RTLD_GLOBAL);
  if (!handle) return nullptr;
  auto library = std::make_unique<SaneLibrary>();
  library->handle = handle;
  if (!resolve(handle, "sane_", library->api)) return nullptr;
  return library;
}

std::unique_ptr<SaneLibrary> loadSaneBackend(const std::string& backend) {
  if (backend.empty()) return nullptr;
  std::string folders = EZTW32_SANE_BACKEND_DIR;
  if (const char* extra = pathFromEnvironment("LD_LIBRARY_PATH"); extra && *extra)
    folders = std::string(extra) + ":" + folders;
  for (const std::string& folder : splitPath(folders)) {
    if (folder.empty()) continue;
    const std::string file = folder + "/libsane-" + backend + ".so.1";
    if (::access(file.c_str(), F_OK) != 0) continue;
    // The first one found is the one the dll backend would take.
    void* handle = ::dlopen(file.c_str(), loadMode());
    if (!handle) return nullptr;
    auto library = std::make_unique<SaneLibrary>();
    library->handle = handle;
    std::string prefix = "sane_" + backend + "_";
    if (resolve(handle, prefix, library->api)) return library;
    // As the dll backend: a name with dashes is also tried with underscores.
    if (backend.find('-') == std::string::npos) return nullptr;
    std::replace(prefix.begin(), prefix.end(), '-', '_');
    return resolve(handle, prefix, library->api) ? std::move(library) : nullptr;
  }
  return nullptr;
}

std::string backendOf(const std::string& deviceName) {
  const auto colon = deviceName.find(':');
  if (colon == 0 || colon == std::string::npos) return {};
  const std::string backend = deviceName.substr(0, colon);
  for (const char c : backend)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return {};
  return backend;
}

bool saneAliasesInUse() {
  for (const std::string& folder : splitPath(saneConfigPath()))
    if (hasSettings((folder.empty() ? std::string(".") : folder) + "/dll.aliases")) return true;
  return false;
}

SaneRouter::SaneRouter() : aliases_(saneAliasesInUse()) {}

SaneRouter::~SaneRouter() = default;

const SaneCalls* SaneRouter::backend(const std::string& name, SANE_Status& status) {
  auto at = backends_.find(name);
  if (at == backends_.end()) {
    auto library = loadSaneBackend(name);
    if (!library) return nullptr;
    at = backends_.emplace(name, Backend{std::move(library), false}).first;
  }
  Backend& b = at->second;
  if (!b.started) {
    SANE_Int version = 0;
    status = b.library->api.init(&version, nullptr);
    // As the dll backend: a backend of another major version is refused.
    if (status == SANE_STATUS_GOOD && SANE_VERSION_MAJOR(version) != SANE_CURRENT_MAJOR) {
      b.library->api.exit();
      status = SANE_STATUS_INVAL;
    }
    b.started = status == SANE_STATUS_GOOD;
  }
  return &b.library->api;
}

const SaneCalls* SaneRouter::dll(SANE_Status& status) {
  if (!dll_ && !(dll_ = loadSaneDll())) {
    status = SANE_STATUS_IO_ERROR;
    return nullptr;
  }
  if (!dllStarted_) {
    // The dll backend starts each backend it loads; one this engine started
    // itself is ended first, so that none is started twice. A device still
    // open through one keeps it.
    if (openOnBackends_ > 0) {
      status = SANE_STATUS_DEVICE_BUSY;
      return nullptr;
    }
    endBackends();
    SANE_Int version = 0;
    status = dll_->api.init(&version, nullptr);
    dllStarted_ = status == SANE_STATUS_GOOD;
    if (!dllStarted_) return nullptr;
  }
  return &dll_->api;
}

SANE_Status SaneRouter::getDevices(const SANE_Device*** list, SANE_Bool localOnly) {
  SANE_Status status = SANE_STATUS_GOOD;
  const SaneCalls* api = dll(status);
  return api ? api->getDevices(list, localOnly) : status;
}

SANE_Status SaneRouter::open(const std::string& name, Device& out) {
  SANE_Status status = SANE_STATUS_GOOD;
  const std::string backendName = backendOf(name);
  if (!backendName.empty() && !aliases_ && !dllStarted_) {
    if (const SaneCalls* api = backend(backendName, status)) {
      if (status != SANE_STATUS_GOOD) return status;
      SANE_Handle h = nullptr;
      status = api->open(name.c_str() + backendName.size() + 1, &h);
      if (status == SANE_STATUS_GOOD) out = {h, api}, ++openOnBackends_;
      return status;
    }
  }
  const SaneCalls* api = dll(status);
  if (!api) return status;
  SANE_Handle h = nullptr;
  status = api->open(name.c_str(), &h);
  if (status == SANE_STATUS_GOOD) out = {h, api};
  return status;
}

void SaneRouter::close(const Device& device) {
  device.api->close(device.handle);
  if (!dll_ || device.api != &dll_->api) --openOnBackends_;
}

void SaneRouter::endBackends() {
  for (auto& [name, b] : backends_)
    if (b.started) b.library->api.exit(), b.started = false;
}

void SaneRouter::exit() {
  endBackends();
  if (dllStarted_) dll_->api.exit(), dllStarted_ = false;
  openOnBackends_ = 0;
}

}  // namespace eztw::engine
