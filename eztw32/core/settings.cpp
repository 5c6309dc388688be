// SPDX-License-Identifier: MIT
#include "settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include "log.h"
#include "safe_file.h"

namespace eztw {

namespace {
std::string configDir() {
  if (const char* x = pathFromEnvironment("XDG_CONFIG_HOME"); x && *x == '/') return std::string(x);
  if (const char* h = pathFromEnvironment("HOME"); h && *h) return std::string(h) + "/.config";
  return {};
}
}  // namespace

const char* pathFromEnvironment(const char* variable) { return ::secure_getenv(variable); }

std::optional<double> parseTimeoutSeconds(std::string_view text) {
  const std::string s(text);
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  // strtod reads "nan", "inf" and hexadecimal too; only finite values count.
  if (end == s.c_str() || *end != '\0' || !std::isfinite(v) || v < 0) return std::nullopt;
  return std::clamp(v, kMinTimeoutSeconds, kMaxTimeoutSeconds);
}

double timeoutFromEnvironment(const char* variable, double fallback) {
  const char* text = std::getenv(variable);
  if (!text) return fallback;
  if (const auto seconds = parseTimeoutSeconds(text)) return *seconds;
  // Deadlines are read at every request: one line per unusable value, once
  // the log is on.
  static std::mutex mutex;
  static std::map<std::string, std::string> logged;
  std::lock_guard lock(mutex);
  std::string& last = logged[variable];
  if (loggingOn() && last != text) {
    last = text;
    logf("  %s=\"%s\" is not a number of seconds; using %g", variable, text, fallback);
  }
  return fallback;
}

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

void saveDefaultSource(const std::string& deviceName, const std::string& sourceName) {
  const std::string dir = configDir();
  if (dir.empty()) return;
  ::mkdir(dir.c_str(), 0700);
  ::mkdir((dir + "/eztw32").c_str(), 0700);
  PendingFile file;
  if (file.open(dir + "/eztw32/default-source") != kFileOk) return;
  std::fprintf(file.stream(), "%s\n%s\n", deviceName.c_str(), sourceName.c_str());
  file.commit();
}

}  // namespace eztw
