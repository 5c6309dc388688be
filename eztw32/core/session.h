// SPDX-License-Identifier: MIT
// The TWAIN state machine over SANE, free of Qt. The states and the calls
// that move between them; the table is in twain_state.cpp, and
// Session::moveTo applies and logs every step:
//
//   1 nothing loaded
//     | load manager          ^ unload manager
//   2 manager loaded
//     | open manager          ^ close manager
//   3 manager open
//     | open source           ^ close source; driver stopped (from 4 to 7)
//   4 source open
//     | enable                ^ disable (from 5, 6 or 7)
//   5 source enabled  <-------------------+
//     | start transfer                    | page ended: in with nothing
//     v                                   | pending, or failed
//   7 transferring  ----------------------+
//     | next sheet; end transfer    ^
//     v                             | start transfer
//   6 transfer ready  --------------+
//
//   abort all: from 5, 6 or 7 to 5
//
// SANE itself is started once, at first need, and ended only when the
// library goes away: backends leak descriptors on every init/exit cycle, so
// states 1 to 3 are bookkeeping. Device lists come from the device
// directory (device_directory.h), asked only when a list is needed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capabilities.h"
#include "device.h"
#include "device_directory.h"
#include "result.h"
#include "status.h"
#include "transfer.h"
#include "twain_state.h"

namespace eztw {

enum SaveFormat : int32_t {
  kSaveBmp = 2,
  kSaveJfif = 4,
};

// A text that any thread may read while another sets it.
class SharedText {
 public:
  explicit SharedText(std::string text = {}) : text_(std::move(text)) {}
  std::string get() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  void set(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// Settings are changed only by calls that hold the session, but read by
// queries from any thread: each is atomic on its own.
struct Settings {
  std::atomic<bool> hideUI = false;
  std::atomic<SaveFormat> saveFormat = kSaveBmp;
  std::atomic<int> jpegQuality = 75;
  std::atomic<bool> multiTransfer = false;
  std::atomic<bool> disableParent = true;
  std::atomic<bool> indicators = true;
  std::atomic<bool> suppressErrors = false;
  std::atomic<int32_t> units = kUnitsInches;
  std::atomic<int> pixelTypes = 0;  // allowed TWAIN pixel types as a bit mask, 0 any
  std::atomic<int> xferCount = -1;  // transfers wanted, -1 as many as there are
  std::atomic<bool> autoFeed = true;
  SharedText appTitle{"eztw32"};
  SharedText product;
};

// A transfer's outcome: the page's, and, when the page arrived but the
// feeder's next sheet could not be started (a jam, an open cover), why. An
// empty feeder ends a batch without a word.
struct PageResult {
  Status page = kSucceeded;
  Status nextSheet = kSucceeded;
};

// The steps that can fail return why (kSucceeded when they went through);
// the caller passes it on to the one place that records it.
class Session {
 public:
  static Session& instance();
  ~Session();
  // Tests hand in another SANE table; only in state 1. SANE started over
  // the previous table is ended first and the device list forgotten.
  bool useApi(const SaneApi& api);
  const SaneApi& api() const { return *api_; }

  int state() const { return state_; }
  // Whether the source manager can be loaded, without loading it: the
  // state stays as it is.
  bool managerAvailable();
  // Whether the call is accepted in the current state: a sequence error
  // when it is not.
  [[nodiscard]] Status accepts(Call call);
  [[nodiscard]] Status loadManager();    // to 2
  [[nodiscard]] Status openManager();    // to 3, loading first if needed
  [[nodiscard]] Status closeManager();   // to 2, closing the source first
  [[nodiscard]] Status unloadManager();  // to 1
  // Steps down to the given state, releasing what was taken on the way up.
  // Each step it takes is one the state accepts.
  void returnTo(int target);

  // The devices to choose from, and the default source.
  DeviceDirectory& directory() { return directory_; }

  // Opens by a full source name, a device name, or the device name in
  // parentheses at the end of a source name: straight with sane_open, and
  // through the device list only when that fails.
  [[nodiscard]] Status openSourceNamed(const std::string& name);
  [[nodiscard]] Status openSource(const DeviceInfo& info);  // to 4
  [[nodiscard]] Status closeSource();                       // to 3
  [[nodiscard]] Status enable();                            // 4 to 5
  [[nodiscard]] Status disable();                           // to 4
  Device* device() { return device_.get(); }
  const DeviceInfo& sourceInfo() const { return source_; }
  // Name of the open source, else of the last one opened.
  std::string lastSourceName() const;

  // One native transfer from state 5 or 6 into sink; goes to 7 while it
  // reads. With mayContinue and a feeder, the next sheet is started at once:
  // the state ends in 6 when one is there, else 5.
  [[nodiscard]] PageResult transfer(TransferProgress& progress, const Destination& sink,
                                    bool mayContinue);
  bool transferReady() const { return state_ == kStateTransferReady; }
  // To 5 or 6; the value is the transfers still pending.
  [[nodiscard]] Result<int32_t> endTransfer();
  [[nodiscard]] Status abortAll();  // to 5
  bool feederSelected() const;
  int transfersDone() const { return transfersDone_; }
  // Counts SANE jobs: a transfer that finds no sheet started begins a new
  // one. Tells a caller whether a pending sheet is still of its batch.
  int jobSerial() const { return jobSerial_; }
  void setTransferCount(int n) { settings.xferCount = n; }

  // One call at a time changes the session: enterCall is false while
  // another call holds it (re-entered from an event loop the call runs, or
  // from another thread), and waits for queries of other threads to end.
  bool enterCall();
  void leaveCall();
  // A query that reads the device: false while a call holds the session;
  // it never holds out the session's owner for longer than it runs.
  bool enterQuery();
  void leaveQuery();
  // Asks a running transfer to end as cancelled; false when none runs.
  bool requestCancel();

  // Source enumeration of TWAIN_GetSourceList / TWAIN_GetNextSourceName.
  [[nodiscard]] Status startEnumeration();
  // The next name; past the last one, the end-of-list result.
  [[nodiscard]] Status nextSource(std::string& name);

  Settings settings;

 private:
  Session();
  // The one writer of the state: applies the call's step from the current
  // state to `to`, checked against the table, and logs it. False (nothing
  // changed) for a step the table does not have.
  bool moveTo(TwainState to, Call call);
  // moveTo as a step's outcome: a step the table does not have is a
  // sequence error.
  Status stepTo(TwainState to, Call call);
  // The failure a SANE status stands for, logged with the call it came from.
  Status saneFailure(SANE_Status status, const char* what) const;
  // The device is gone with its driver's process: back to an open manager.
  void dropDevice();
  // Starts SANE once; callers hold saneMutex_.
  bool ensureSane();
  // The devices as the SANE table lists them; holds saneMutex_.
  SANE_Status listDevices(std::vector<DeviceInfo>& out);
  void endSane();
  bool openDevice(const DeviceInfo& info, SANE_Status& status);

  const SaneApi* api_;
  std::atomic<int> state_{kStateNothing};
  // SANE calls outside a transfer's reads; a search holds it while it runs.
  std::mutex saneMutex_;
  std::atomic<bool> saneStarted_{false};
  // After the mutex: its search may still take it while it ends.
  DeviceDirectory directory_;

  std::unique_ptr<Device> device_;
  DeviceInfo source_;
  mutable std::mutex nameMutex_;
  std::string lastSourceName_;
  bool frameStarted_ = false;  // the next sheet's sane_start has been called
  int transfersDone_ = 0;
  int jobSerial_ = 0;
  std::mutex enumerationMutex_;
  std::vector<std::string> enumeration_;
  std::size_t enumerationAt_ = 0;

  std::mutex gateMutex_;
  std::condition_variable queriesDone_;
  bool inCall_ = false;
  int queries_ = 0;
  std::mutex runningMutex_;
  TransferProgress* running_ = nullptr;
};

}  // namespace eztw
