// SPDX-License-Identifier: MIT
// The smallest host of the scanning library, for running setuid: it needs
// nothing but the C library (a privileged process ignores $ORIGIN, so it
// cannot find the wrapper beside itself), loads the library from the path it
// is given and loads the source manager, which starts the engine.
// Usage: eztw32_setuid_host /path/to/libeztw32.so.1; exits 0 when loaded.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  void* lib = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "%s\n", ::dlerror());
    return 1;
  }
  using LoadSourceManager = int32_t (*)();
  const auto load = reinterpret_cast<LoadSourceManager>(::dlsym(lib, "TWAIN_LoadSourceManager"));
  if (!load) return 1;
  return load() ? 0 : 2;
}
