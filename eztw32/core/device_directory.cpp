// SPDX-License-Identifier: MIT
#include "device_directory.h"

#include <algorithm>
#include <chrono>

#include "device_cache.h"
#include "log.h"
#include "settings.h"

namespace eztw {

namespace {

// The backend a device belongs to: SANE's dll backend names devices
// "backend:device" (an alias may name one otherwise: then none).
std::string backendOf(const std::string& deviceName) {
  // The part before the first colon, so "net:host:1" gives "net"; a name with no colon gives an
  // empty string, which ownBackends skips and which matches no backend that view() lists.
  const auto colon = deviceName.find(':');
  return colon == std::string::npos ? std::string() : deviceName.substr(0, colon);
}

// Wall-clock seconds since the epoch, the same measure as the foundAt stored in the cache file.
int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Ignores `first` and stop: one call to the lister gives the single answer, named after the first
// backend asked, else "sane".
void SingleListSearcher::run(const std::vector<std::string>& backends,
                             const std::vector<std::string>& /*first*/,
                             const std::function<void(BackendAnswer)>& answer,
                             const std::atomic<bool>&) {
  BackendAnswer a;
  a.backend = backends.empty() ? std::string("sane") : backends.front();
  const SANE_Status st = list_(a.devices);
  a.answered = st == SANE_STATUS_GOOD;
  // A failed listing drops whatever the lister half-filled, so that no device of a failed answer
  // is shown; the numeric status goes into the log text.
  if (!a.answered) {
    a.devices.clear();
    a.failure = "sane_get_devices failed with status " + std::to_string(st);
  }
  answer(std::move(a));
}

DeviceDirectory::DeviceDirectory() = default;

DeviceDirectory::~DeviceDirectory() {
  // Set before joining, so that a search running on thread_ ends soon instead of waiting for every
  // backend.
  stop_ = true;
  join();
}

void DeviceDirectory::join() {
  if (thread_.joinable()) thread_.join();
}

void DeviceDirectory::useSearcher(std::unique_ptr<DeviceSearcher> searcher, bool remember) {
  // The running search is stopped and joined before mutex_ is taken, because finish() on that
  // thread takes mutex_ and uses searcher_; stop_ is cleared after the join so that the next
  // search runs in full.
  stop_ = true;
  join();
  stop_ = false;
  std::lock_guard lock(mutex_);
  searcher_ = std::move(searcher);
  remember_ = remember;
  kept_.reset();
  backends_.clear();
  answers_.clear();
  // Cleared so that the next begin() loads the user's cache again when remember is set.
  lastSeen_.clear();
  lastSeenAt_ = 0;
}

void DeviceDirectory::begin() {
  std::vector<std::string> backends =
      searcher_ ? searcher_->backends() : std::vector<std::string>{};
  {
    std::lock_guard lock(mutex_);
    // What the last search found shows until its backend answers again.
    if (kept_) {
      lastSeen_ = *kept_;
    } else if (remember_ && lastSeen_.empty()) {
      if (auto cached = loadCachedDevices()) {
        lastSeen_ = std::move(cached->devices);
        lastSeenAt_ = cached->foundAt;
      }
    }
    backends_ = std::move(backends);
    // Cleared together with the new backends_ under one lock, so view() never pairs old answers
    // with new backends.
    answers_.clear();
    searching_ = true;
  }
}

DeviceDirectory::Listing DeviceDirectory::finish() {
  // Read before mutex_ is taken, since it reads the settings file.
  const std::string remembered = loadDefaultSource().deviceName;
  std::vector<std::string> backends, first;
  {
    std::lock_guard lock(mutex_);
    backends = backends_;
    first = ownBackends(remembered);
  }
  logf("  device search: asking %zu backend(s)", backends.size());
  if (searcher_)
    searcher_->run(
        backends, first,
        [this](BackendAnswer a) {
          if (!a.answered)
            logf("  device search: backend %s: %s", a.backend.c_str(), a.failure.c_str());
          // Each answer is stored as it arrives, so that view() on another thread shows progress
          // while run() still waits for other backends.
          std::lock_guard lock(mutex_);
          answers_.push_back(std::move(a));
        },
        stop_);
  Listing result;
  int answered = 0;
  bool complete = false;
  {
    std::lock_guard lock(mutex_);
    // In the order the backends are listed, whatever order they answered in.
    for (const auto& b : backends_)
      for (const auto& a : answers_)
        if (a.backend == b && a.answered) {
          // With backends [a, b] answering b then a, the devices come out as a's, then b's.
          ++answered;
          result.devices.insert(result.devices.end(), a.devices.begin(), a.devices.end());
        }
    // No backends at all is not a failure: the empty list is kept.
    result.failed = !backends_.empty() && answered == 0;
    // A search ended early has not heard every backend: what it has is no
    // list to keep, nor to replace the last one with.
    complete = !stop_;
    if (!result.failed && complete) {
      kept_ = result.devices;
      lastSeen_ = result.devices;
      lastSeenAt_ = now();
    }
  }
  logf("  device search: %zu device(s), %d of %zu backend(s) answered", result.devices.size(),
       answered, backends.size());
  // The file is written with no lock held.
  if (!result.failed && complete && remember_) saveCachedDevices({result.devices, lastSeenAt_});
  std::lock_guard lock(mutex_);
  // Cleared last, after kept_ is set, so a caller that sees no search running also sees its list.
  searching_ = false;
  return result;
}

std::vector<std::string> DeviceDirectory::ownBackends(const std::string& remembered) const {
  std::vector<std::string> out;
  auto add = [&](const std::string& device) {
    const std::string b = backendOf(device);
    // Duplicates are dropped and the first place kept: remembered "x:1" and last seen ["y:2",
    // "x:3"] give [x, y].
    if (!b.empty() && std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
  };
  add(remembered);
  for (const auto& d : lastSeen_) add(d.name);
  return out;
}

DeviceDirectory::Listing DeviceDirectory::list(bool refresh) {
  // Joined first, so that a search finished on thread_ counts as known and none runs twice.
  join();
  if (!refresh)
    if (auto k = known()) return {*k, false};
  begin();
  return finish();
}

std::optional<std::vector<DeviceInfo>> DeviceDirectory::known() const {
  std::lock_guard lock(mutex_);
  return kept_;
}

void DeviceDirectory::startSearch(bool refresh) {
  if (searching_) return;
  // Joins a finished thread before thread_ is assigned again, since assigning to a joinable
  // std::thread ends the program.
  join();
  if (!refresh && known()) return;
  begin();
  thread_ = std::thread([this] { finish(); });
}

DirectoryView DeviceDirectory::view() const {
  std::lock_guard lock(mutex_);
  DirectoryView v;
  v.searching = searching_;
  v.total = static_cast<int>(backends_.size());
  // Counts failed answers as well as good ones.
  v.answered = static_cast<int>(answers_.size());
  v.failed = static_cast<int>(
      std::count_if(answers_.begin(), answers_.end(), [](const auto& a) { return !a.answered; }));
  // A finished search with a kept list shows only that list, none of it marked last seen.
  if (!v.searching && kept_) {
    for (const auto& d : *kept_) v.devices.push_back({d, false});
    return v;
  }
  // While a search runs (or after one that failed): each backend's fresh
  // answer where it has given one, else what it had last time.
  auto answerOf = [&](const std::string& backend) -> const BackendAnswer* {
    for (const auto& a : answers_)
      if (a.backend == backend) return &a;
    return nullptr;
  };
  for (const auto& b : backends_) {
    if (const BackendAnswer* a = answerOf(b)) {
      for (const auto& d : a->devices) v.devices.push_back({d, false});
    } else {
      for (const auto& d : lastSeen_)
        if (backendOf(d.name) == b) v.devices.push_back({d, true});
    }
  }
  // Devices whose backend this search does not ask by that name stay
  // until it has ended.
  for (const auto& d : lastSeen_)
    if (std::find(backends_.begin(), backends_.end(), backendOf(d.name)) == backends_.end())
      v.devices.push_back({d, true});
  // The time is given only when some entry actually is last seen.
  if (std::any_of(v.devices.begin(), v.devices.end(), [](const auto& e) { return e.lastSeen; }))
    v.lastSeenAt = lastSeenAt_;
  return v;
}

LastError DeviceDirectory::defaultSource(DeviceInfo& out) {
  const RememberedSource chosen = loadDefaultSource();
  if (!chosen.deviceName.empty()) {
    // The remembered name needs no search: a guess from its text, replaced by the kept entry of
    // that device when one is known.
    out = infoFromName(chosen.sourceName.empty() ? chosen.deviceName : chosen.sourceName);
    out.name = chosen.deviceName;
    if (auto k = known())
      for (const auto& d : *k)
        if (d.name == chosen.deviceName) out = d;
    return kErrNone;
  }
  // May run a search and wait for it.
  const Listing found = list();
  if (found.failed) return kErrDriverStopped;
  if (found.devices.empty()) return kErrNoSource;
  out = found.devices.front();
  return kErrNone;
}

void DeviceDirectory::setDefaultSource(const DeviceInfo& info) {
  saveDefaultSource(info.name, info.sourceName());
}

std::optional<DeviceInfo> DeviceDirectory::findKnown(const std::string& key) const {
  std::lock_guard lock(mutex_);
  if (kept_)
    for (const auto& d : *kept_)
      if (matches(d, key)) return d;
  // A search still running: what its backends have answered, then what the
  // last one found, for the device's readable name.
  for (const auto& a : answers_)
    for (const auto& d : a.devices)
      if (matches(d, key)) return d;
  for (const auto& d : lastSeen_)
    if (matches(d, key)) return d;
  return std::nullopt;
}

DeviceInfo DeviceDirectory::infoFromName(const std::string& key) {
  DeviceInfo info;
  const auto open = key.rfind('(');
  // Uses the last '(': "Scanner A (net:host:1)" gives name "net:host:1" (the '(' and final ')'
  // dropped) and vendor "Scanner A" with trailing spaces trimmed.
  if (!key.empty() && key.back() == ')' && open != std::string::npos) {
    info.name = key.substr(open + 1, key.size() - open - 2);
    info.vendor = key.substr(0, open);
    while (!info.vendor.empty() && info.vendor.back() == ' ') info.vendor.pop_back();
  } else {
    info.name = key;
  }
  return info;
}

bool DeviceDirectory::matches(const DeviceInfo& d, const std::string& key) {
  const std::string paren = "(" + d.name + ")";
  return key == d.sourceName() || key == d.name ||
         (key.size() >= paren.size() &&
          key.compare(key.size() - paren.size(), paren.size(), paren) == 0);
}

}  // namespace eztw
