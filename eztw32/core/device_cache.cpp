// SPDX-License-Identifier: MIT
#include "device_cache.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "environment.h"
#include "safe_file.h"

namespace eztw {

namespace {

// The first line names the format and the time; then one device a line,
// its four fields separated by tabs, with backslash, tab and newline escaped.
constexpr const char* kMagic = "eztw32-devices 1";
// Far beyond any real list; a bigger file is not ours.
constexpr off_t kMaxBytes = 1 << 20;

std::string cacheFile(const char* name) {
  std::string dir;
  if (const char* x = pathFromEnvironment("XDG_CACHE_HOME"); x && *x == '/')
    dir = x;
  else if (const char* h = pathFromEnvironment("HOME"); h && *h == '/')
    dir = std::string(h) + "/.cache";
  return dir.empty() ? dir : dir + "/eztw32/" + name;
}

// A regular file of ours, not too big to be one; never a FIFO or a device.
bool readable(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_size <= kMaxBytes;
}

// Opens a cache file for writing, making its folders.
bool openCache(PendingFile& file, const std::string& path) {
  if (path.empty()) return false;
  const std::string dir = path.substr(0, path.rfind('/'));
  ::mkdir(dir.substr(0, dir.rfind('/')).c_str(), 0700);
  ::mkdir(dir.c_str(), 0700);
  return file.open(path) == FileWrite::Done;
}

std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// The fields of one line; false when the line is malformed.
bool fields(const std::string& line, std::vector<std::string>& out) {
  out.assign(1, {});
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      out.emplace_back();
    } else if (c == '\\') {
      if (++i >= line.size()) return false;
      const char e = line[i];
      if (e == 't')
        out.back() += '\t';
      else if (e == 'n')
        out.back() += '\n';
      else if (e == '\\')
        out.back() += '\\';
      else
        return false;
    } else {
      out.back() += c;
    }
  }
  return out.size() == 4 && !out[0].empty();
}

}  // namespace

std::optional<CachedDevices> loadCachedDevices() {
  const std::string path = cacheFile("devices");
  if (!readable(path)) return std::nullopt;
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line) || line.rfind(kMagic, 0) != 0) return std::nullopt;
  CachedDevices cached;
  std::istringstream head(line.substr(std::char_traits<char>::length(kMagic)));
  if (!(head >> cached.foundAt)) return std::nullopt;
  std::vector<std::string> f;
  while (std::getline(in, line)) {
    if (!fields(line, f)) return std::nullopt;
    cached.devices.push_back({f[0], f[1], f[2], f[3]});
  }
  return cached;
}

void saveCachedDevices(const CachedDevices& cached) {
  const FileSizeSignalHold hold;  // a long list flushes before the commit
  PendingFile file;
  if (!openCache(file, cacheFile("devices"))) return;
  std::FILE* out = file.stream();
  std::fprintf(out, "%s %lld\n", kMagic, static_cast<long long>(cached.foundAt));
  for (const auto& d : cached.devices)
    std::fprintf(out, "%s\t%s\t%s\t%s\n", escaped(d.name).c_str(), escaped(d.vendor).c_str(),
                 escaped(d.model).c_str(), escaped(d.type).c_str());
  file.commit();
}

std::map<std::string, double> loadBackendTimes() {
  std::map<std::string, double> times;
  const std::string path = cacheFile("backend-times");
  if (!readable(path)) return times;
  std::ifstream in(path);
  std::string name;
  double ms = 0;
  while (in >> name >> ms)
    if (ms >= 0) times[name] = ms;
  return times;
}

void saveBackendTimes(const std::map<std::string, double>& times) {
  const FileSizeSignalHold hold;
  PendingFile file;
  if (!openCache(file, cacheFile("backend-times"))) return;
  for (const auto& [name, ms] : times) std::fprintf(file.stream(), "%s %.0f\n", name.c_str(), ms);
  file.commit();
}

}  // namespace eztw
