// SPDX-License-Identifier: MIT
// The SANE libraries the engine loads at run time. A device named
// backend:device needs only that backend's own library, loaded the way
// SANE's dll backend loads it: the engine then maps none of the libraries
// that libsane itself links (USB, XML, ICU, udev), which took half of the
// engine's start. Device lists, and names that only the dll backend can
// resolve (its aliases, a name without a backend), go through the system's
// libsane as before.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "sane_api.h"

namespace eztw::engine {

// A SANE library loaded, and its entry points. Never unloaded: backends
// leave threads and handlers behind, and the engine ends soon anyway.
struct SaneLibrary {
  void* handle = nullptr;
  SaneCalls api{};
};

// The system's libsane: every configured backend, through the dll backend.
std::unique_ptr<SaneLibrary> loadSaneDll();

// The library of one backend, libsane-BACKEND.so.1, looked for where the dll
// backend looks (the folders of LD_LIBRARY_PATH, then SANE's folder of
// backends), with its entry points named after it (sane_BACKEND_open); null
// when there is none or it lacks one.
std::unique_ptr<SaneLibrary> loadSaneBackend(const std::string& backend);

// The part of a device name before its first colon when that names a
// backend the engine may load itself, else empty.
std::string backendOf(const std::string& deviceName);

// Whether SANE's configuration has device aliases for the dll backend: it
// then renames and hides devices, and every name goes through it.
bool saneAliasesInUse();

// The engine's SANE: opens each device through its backend's own library,
// or through libsane when the dll backend must take part. SANE is started
// lazily, for the one library each request needs.
class SaneRouter {
 public:
  // An open device and the entry points that serve it.
  struct Device {
    SANE_Handle handle = nullptr;
    const SaneCalls* api = nullptr;
  };

  SaneRouter();
  ~SaneRouter();
  SaneRouter(const SaneRouter&) = delete;
  SaneRouter& operator=(const SaneRouter&) = delete;

  SANE_Status getDevices(const SANE_Device*** list, SANE_Bool localOnly);
  SANE_Status open(const std::string& name, Device& out);
  void close(const Device& device);
  // Ends SANE in every library started (none may be); devices are closed
  // by then.
  void exit();

 private:
  struct Backend {
    std::unique_ptr<SaneLibrary> library;
    bool started = false;
  };
  // The backend's own library, started; null when it has none (the dll
  // backend then answers), or with `status` its failure to start.
  const SaneCalls* backend(const std::string& name, SANE_Status& status);
  // libsane, started; null with `status` when it cannot be.
  const SaneCalls* dll(SANE_Status& status);
  // Ends SANE in each backend library started.
  void endBackends();

  std::map<std::string, Backend> backends_;
  std::unique_ptr<SaneLibrary> dll_;
  bool dllStarted_ = false;
  int openOnBackends_ = 0;  // devices open through backends' own libraries
  bool aliases_;
};

}  // namespace eztw::engine
