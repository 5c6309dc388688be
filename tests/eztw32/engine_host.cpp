// SPDX-License-Identifier: MIT
// A host for the engine test: starts SANE through the library, from the main
// thread or from a thread that then ends, prints the engine's process id and
// waits to be killed. With "hung", a thread then opens a device whose
// sane_open never returns, so the engine is stuck inside the backend when its
// host dies. With "fsize N", it scans test:0 in colour at 75 dpi under a file
// size limit of N bytes and prints the image's size: 0 when it scanned, 3
// when the open failed. With "maps", it opens test:0 and prints how many
// mappings of SANE's libraries its own process holds, and how many of
// libsane and of the test backend's library its engine holds.
// Usage: engine_host main|thread|hung|fsize N|maps
#include <quillmere/eztw32fu.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// The child of this process named eztw32-engine, 0 if none.
long enginePid() {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "stat");
    std::string line;
    if (!std::getline(in, line) || line.find("(eztw32-engine)") == std::string::npos) continue;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state;
    long parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid()) return std::atol(e.path().filename().c_str());
  }
  return 0;
}

// The mappings in a process of files whose path holds `part`.
int mappings(const std::string& pid, const char* part) {
  std::ifstream in("/proc/" + pid + "/maps");
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "main";
  const bool fromThread = mode != "main";
  if (!eztw32_LoadDll()) return 1;
  if (mode == "maps") {
    if (!eztw32_OpenSource("test:0")) return 3;
    const std::string engine = std::to_string(enginePid());
    std::printf("host %d engine %d %d\n", mappings("self", "/libsane"),
                mappings(engine, "/libsane.so."), mappings(engine, "/libsane-test.so."));
    eztw32_CloseSource();
    return 0;
  }
  if (mode == "fsize" && argc > 2) {
    const rlim_t limit = std::strtoull(argv[2], nullptr, 10);
    const rlimit r{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &r) != 0) return 1;
    if (!eztw32_OpenSource("test:0")) return 3;
    eztw32_SetCurrentPixelType(2);
    eztw32_SetCurrentResolution(75);
    const int32_t dib = eztw32_AcquireNative(0, 0);
    if (!dib) return 4;
    std::printf("%d x %d\n", eztw32_DIB_Width(dib), eztw32_DIB_Height(dib));
    eztw32_FreeNative(dib);
    return 0;
  }
  bool loaded = false;
  if (fromThread)
    std::thread([&] { loaded = eztw32_LoadSourceManager(); }).join();
  else
    loaded = eztw32_LoadSourceManager();
  if (!loaded) return 2;
  if (mode == "hung") {
    ::setenv("EZTW32_OPEN_TIMEOUT", "600", 1);
    std::thread([] { eztw32_OpenSource("faulty:hang-open"); }).detach();
    ::sleep(1);  // time for the request to reach the backend
  }
  std::printf("%ld\n", enginePid());
  std::fflush(stdout);
  for (;;) ::pause();
}
