// SPDX-License-Identifier: MIT
#include "settings.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "environment.h"
#include "safe_file.h"

namespace eztw {

namespace {
std::string configDir() {
  if (const char* x = pathFromEnvironment("XDG_CONFIG_HOME"); x && *x == '/') return std::string(x);
  if (const char* h = pathFromEnvironment("HOME"); h && *h) return std::string(h) + "/.config";
  return {};
}
}  // namespace

// Returns an empty pair when no config folder is found or the path is not a regular file, so a
// FIFO or directory there is never opened. The first line is the device name and the second the
// source name; std::getline clears its string before reading, so a one-line file leaves sourceName
// empty.
RememberedSource loadDefaultSource() {
  const std::string dir = configDir();
  if (dir.empty()) return {};
  const std::string path = dir + "/eztw32/default-source";
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};  // never wait on a FIFO
  std::ifstream in(path);
  RememberedSource r;
  std::getline(in, r.deviceName);
  std::getline(in, r.sourceName);
  return r;
}

// The mkdir results are not checked, so an existing folder goes through. The file is written only
// when PendingFile::open reports Done, as a device line and then a source line.
void saveDefaultSource(const std::string& deviceName, const std::string& sourceName) {
  const std::string dir = configDir();
  if (dir.empty()) return;
  ::mkdir(dir.c_str(), 0700);
  ::mkdir((dir + "/eztw32").c_str(), 0700);
  PendingFile file;
  if (file.open(dir + "/eztw32/default-source") != FileWrite::Done) return;
  std::fprintf(file.stream(), "%s\n%s\n", deviceName.c_str(), sourceName.c_str());
  file.commit();
}

std::chrono::duration<double> discoveryLimit() {
  // With no usable value in the environment the limit is 60 seconds.
  return std::chrono::duration<double>(timeoutFromEnvironment("EZTW32_DISCOVERY_TIMEOUT", 60));
}

}  // namespace eztw
