// SPDX-License-Identifier: MIT
#include "beside.h"

#include <dlfcn.h>

#include <cstdlib>

#include "environment.h"

namespace eztw {

std::string besideLibrary(const char* file) {
  Dl_info info{};
  std::string folder = ".";
  // dladdr on this function's own address names the binary holding this code; when it fails or the
  // path has no slash, the folder stays ".", giving "./eztw32-engine".
  if (::dladdr(reinterpret_cast<void*>(&besideLibrary), &info) && info.dli_fname) {
    const std::string self = info.dli_fname;
    if (const auto slash = self.rfind('/'); slash != std::string::npos)
      folder = self.substr(0, slash);
  }
  return folder + "/" + file;
}

std::string engineExecutable() {
  // A set but empty EZTW32_ENGINE counts as unset.
  if (const char* v = pathFromEnvironment("EZTW32_ENGINE"); v && *v) return v;
  return besideLibrary("eztw32-engine");
}

}  // namespace eztw
