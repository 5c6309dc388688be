// SPDX-License-Identifier: MIT
#include "environment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "log.h"

namespace eztw {

namespace {

// SANE's own defaults when $SANE_CONFIG_DIR is unset or ends in a colon.
constexpr const char* kSaneDefaultDirs = ".:/etc/sane.d";

}  // namespace

const char* pathFromEnvironment(const char* variable) { return ::secure_getenv(variable); }

std::string saneConfigPath() {
  const char* env = pathFromEnvironment("SANE_CONFIG_DIR");
  if (!env) return kSaneDefaultDirs;
  std::string path = env;
  if (!path.empty() && path.back() == ':') path += kSaneDefaultDirs;
  return path;
}

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto colon = path.find(':', start);
    out.push_back(path.substr(start, colon - start));
    if (colon == std::string::npos) return out;
    start = colon + 1;
  }
}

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

}  // namespace eztw
