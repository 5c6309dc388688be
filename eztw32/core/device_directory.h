// SPDX-License-Identifier: MIT
// The devices a user can choose from. A search asks every SANE backend;
// each backend answers on its own, and the directory shows what has
// answered so far beside what the last search found (marked as last seen),
// so a window can show devices at once and replace them as answers come.
// The list of a search that answered is kept for the process; one in which
// every backend failed is never kept. The default source (the user's last
// choice, else the first device) and the matching of names that callers
// give back live here too.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device.h"
#include "status.h"

namespace eztw {

// One backend's answer to a search.
struct BackendAnswer {
  std::string backend;
  bool answered = false;  // false: it failed, crashed or missed its deadline
  std::vector<DeviceInfo> devices;
  std::string failure;  // why it did not answer, for the log
};

// How a search reaches the backends.
class DeviceSearcher {
 public:
  virtual ~DeviceSearcher() = default;
  // The backends a search will ask, in the order SANE lists them.
  virtual std::vector<std::string> backends() = 0;
  // Asks them; calls answer once per backend, on the calling thread, as
  // each one answers or fails. Once stop is set it ends soon, the backends
  // not yet answered counted as failed. The backends in `first` (those of
  // the user's own devices) are asked before all others, in that order.
  virtual void run(const std::vector<std::string>& backends, const std::vector<std::string>& first,
                   const std::function<void(BackendAnswer)>& answer,
                   const std::atomic<bool>& stop) = 0;
};

// The whole of SANE as one backend, through a function that lists its
// devices (a SANE table the session holds).
class SingleListSearcher final : public DeviceSearcher {
 public:
  using Lister = std::function<SANE_Status(std::vector<DeviceInfo>&)>;
  explicit SingleListSearcher(Lister list) : list_(std::move(list)) {}
  std::vector<std::string> backends() override { return {"sane"}; }
  void run(const std::vector<std::string>& backends, const std::vector<std::string>& first,
           const std::function<void(BackendAnswer)>& answer, const std::atomic<bool>&) override;

 private:
  Lister list_;
};

// What a window shows while and after a search runs.
struct DirectoryView {
  struct Entry {
    DeviceInfo info;
    bool lastSeen = false;  // from an earlier search; its backend has not answered yet
  };
  std::vector<Entry> devices;
  int answered = 0;  // backends that answered or failed
  int failed = 0;    // of which failed
  int total = 0;     // backends asked
  bool searching = false;
  int64_t lastSeenAt = 0;  // when the last-seen devices were found, seconds since the epoch
};

class DeviceDirectory {
 public:
  DeviceDirectory();
  ~DeviceDirectory();
  DeviceDirectory(const DeviceDirectory&) = delete;
  DeviceDirectory& operator=(const DeviceDirectory&) = delete;

  // Replaces how devices are found and forgets the list; waits for a
  // running search first. With remember, each search's list is kept for
  // the user (see device_cache.h) and shown as last seen by the next.
  void useSearcher(std::unique_ptr<DeviceSearcher> searcher, bool remember);

  struct Listing {
    std::vector<DeviceInfo> devices;
    bool failed = false;  // every backend failed: the list says nothing
  };
  // The devices, from the process's list unless refresh or none is kept
  // yet; else a search, waited for (a running one is waited for first).
  Listing list(bool refresh = false);
  // The list kept for the process, without a search; nullopt before the
  // first search that answered.
  std::optional<std::vector<DeviceInfo>> known() const;
  // Starts a search on a thread of its own, unless one runs or (without
  // refresh) a list is kept already.
  void startSearch(bool refresh);
  bool searching() const { return searching_; }
  DirectoryView view() const;

  // The device the user chose last, else the first one found: kErrNone,
  // kErrNoSource when there is none, kErrDriverStopped when the search failed.
  LastError defaultSource(DeviceInfo& out);
  void setDefaultSource(const DeviceInfo& info);

  // The device a name given back by a caller names: from the kept list,
  // else from what a running search has found or the last one found.
  std::optional<DeviceInfo> findKnown(const std::string& key) const;
  // The device behind a name as callers give it back: the part in
  // parentheses at the end of a full source name, else the name itself.
  static DeviceInfo infoFromName(const std::string& key);
  // Whether key names d: its source name, its device name, or a text
  // ending in its device name in parentheses.
  static bool matches(const DeviceInfo& d, const std::string& key);

 private:
  // A search in two halves: begin() names the backends and what was seen
  // last, at once; finish() asks the backends, on the calling thread, and
  // keeps the list unless every backend failed.
  void begin();
  Listing finish();
  void join();

  // Backends to ask first: the remembered source's, then those of the
  // devices seen last (the devices the user is waiting for). The caller
  // holds mutex_.
  std::vector<std::string> ownBackends(const std::string& remembered) const;

  std::unique_ptr<DeviceSearcher> searcher_;
  bool remember_ = false;
  std::thread thread_;
  std::atomic<bool> searching_{false};
  std::atomic<bool> stop_{false};  // the directory is going or changing: end the search

  mutable std::mutex mutex_;  // everything below
  std::optional<std::vector<DeviceInfo>> kept_;
  // The search in progress, or the last one.
  std::vector<std::string> backends_;
  std::vector<BackendAnswer> answers_;
  // What the previous search found, shown until its backend answers.
  std::vector<DeviceInfo> lastSeen_;
  int64_t lastSeenAt_ = 0;
};

}  // namespace eztw
