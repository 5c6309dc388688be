// SPDX-License-Identifier: MIT
#include "session.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cctype>

#include "backend_search.h"
#include "log.h"
#include "settings.h"

namespace eztw {

// Runs a TWAIN-style state machine over a SANE function table. Each call first checks that the
// current state accepts it, does its SANE work under saneMutex_, and then steps state_ with
// moveTo, which refuses any step the transition table does not give. Downward calls close whatever
// lies above them first (closeManager closes the source, closeSource disables), so returnTo can
// descend several levels in one pass. SANE is started lazily by ensureSane and ended only when the
// table is swapped or the session is destroyed. After each page, transfer starts the next feeder
// sheet so that endTransfer can tell whether another page is ready. Separate mutexes guard the
// device, the running transfer, the last source name and the enumeration, while enterCall and
// enterQuery keep one call from overlapping running queries.
Session& Session::instance() {
  static Session s;
  return s;
}

// api_ is set before useApi runs, so any use of api_ inside useApi already finds the engine's
// table.
Session::Session() : api_(&engineSane()) { useApi(*api_); }

// The searcher is dropped first, then the device is closed under saneMutex_ while SANE is still
// started, and only after that is SANE ended.
Session::~Session() {
  directory_.useSearcher(nullptr, false);
  std::lock_guard lock(saneMutex_);
  device_.reset();
  endSane();
}

// Only allowed in the nothing state, so every source has already been closed through closeSource.
// The searcher is removed and SANE ended before api_ changes, so the old table is exited by itself
// and not by the new one.
bool Session::useApi(const SaneApi& api) {
  if (state_ != kStateNothing) return false;
  directory_.useSearcher(nullptr, false);
  std::lock_guard lock(saneMutex_);
  endSane();
  api_ = &api;
  // SANE in the engine is searched backend by backend, each in a process of
  // its own; another table (a test's) is asked as a whole.
  if (api_ == &engineSane())
    directory_.useSearcher(makeBackendSearcher(), true);
  else
    directory_.useSearcher(std::make_unique<SingleListSearcher>(
                               [this](std::vector<DeviceInfo>& out) { return listDevices(out); }),
                           false);
  return true;
}

// Callers hold saneMutex_. Only a successful init is remembered, so a failed sane_init is tried
// again on the next call.
bool Session::ensureSane() {
  if (saneStarted_) return true;
  SANE_Int version = 0;
  const SANE_Status st = api_->init(&version, nullptr);
  logf("  SANE sane_init: %s", api_->strstatus(st));
  saneStarted_ = st == SANE_STATUS_GOOD;
  return saneStarted_;
}

// Clearing the flag lets ensureSane start SANE again later, possibly on another table.
void Session::endSane() {
  if (!saneStarted_) return;
  api_->exit();
  saneStarted_ = false;
}

// A refused call leaves state_ unchanged and is logged with the call and state names.
Status Session::accepts(Call call) {
  if (eztw::accepts(state_, call)) return kSucceeded;
  logf("  %s refused in state %s", callName(call), stateName(state_));
  return kSequenceFailure;
}

// Returns false with state_ unchanged unless stepTarget maps (from, call) exactly to the requested
// state. A step that stays in the same state is taken silently.
bool Session::moveTo(TwainState to, Call call) {
  const int from = state_;
  if (stepTarget(from, call) != to) {
    logf("  state %s: no step to %s by %s", stateName(from), stateName(to), callName(call));
    return false;
  }
  if (from != to) logf("  state %s -> %s (%s)", stateName(from), stateName(to), callName(call));
  state_ = to;
  return true;
}

Status Session::stepTo(TwainState to, Call call) {
  return moveTo(to, call) ? kSucceeded : kSequenceFailure;
}

// The device is released under the lock. frameStarted_ is cleared because no started frame can
// continue, and the DriverStopped step puts the session back to manager-open without going through
// closeSource.
void Session::dropDevice() {
  {
    std::lock_guard lock(saneMutex_);
    device_.reset();
  }
  frameStarted_ = false;
  moveTo(kStateManagerOpen, Call::DriverStopped);
}

// Whatever SANE said, the caller always gets a failed Status back, because a status that does not
// count as failed becomes kInternalFailure.
Status Session::saneFailure(SANE_Status status, const char* what) const {
  logf("  SANE %s: %s", what, api_->strstatus(status));
  const Status why = translateSaneStatus(status);
  // Called for a call that failed: a status that does not say why (EOF
  // where none belongs) must still fail.
  return failed(why) ? why : kInternalFailure;
}

// Without taking the lock, returns true when already loaded or started. Otherwise it starts SANE
// as a side effect, which later loadManager calls reuse.
bool Session::managerAvailable() {
  if (state_ >= kStateManagerLoaded || saneStarted_) return true;
  std::lock_guard lock(saneMutex_);
  return ensureSane();
}

// Any state at or above loaded counts as loaded. A failed sane_init is reported as no source.
Status Session::loadManager() {
  if (state_ >= kStateManagerLoaded) return kSucceeded;  // loaded already
  bool ok;
  {
    std::lock_guard lock(saneMutex_);
    ok = ensureSane();
  }
  if (!ok) return {kRcFailure, kCcBummer, kErrNoSource};
  return stepTo(kStateManagerLoaded, Call::LoadManager);
}

// Loads the manager first if needed. At manager-open or any higher state it succeeds without
// moving.
Status Session::openManager() {
  if (state_ < kStateManagerLoaded)
    if (const Status why = loadManager(); failed(why)) return why;
  if (state_ == kStateManagerLoaded) return stepTo(kStateManagerOpen, Call::OpenManager);
  return kSucceeded;
}

Status Session::closeManager() {
  if (const Status why = accepts(Call::CloseManager); failed(why)) return why;
  if (state_ >= kStateSourceOpen)
    if (const Status why = closeSource(); failed(why)) return why;
  return stepTo(kStateManagerLoaded, Call::CloseManager);
}

// Cascades through closeManager, which also closes any open source, so unloading works from any
// state.
Status Session::unloadManager() {
  if (state_ >= kStateManagerOpen)
    if (const Status why = closeManager(); failed(why)) return why;
  if (state_ == kStateManagerLoaded) return stepTo(kStateNothing, Call::UnloadManager);
  return kSucceeded;
}

// Each condition reads state_ after the previous step has run. For example, from an enabled source
// with target kStateManagerLoaded, disable, closeSource and closeManager run, and unloadManager
// does not. Only the last status is kept, and it is dropped.
void Session::returnTo(int target) {
  // Each step is taken only from a state that accepts it, so none is
  // refused; what stepping down finds wrong is not the caller's failure.
  Status step = kSucceeded;
  if (state_ >= kStateSourceEnabled && target < kStateSourceEnabled) step = disable();
  if (state_ >= kStateSourceOpen && target < kStateSourceOpen) step = closeSource();
  if (state_ >= kStateManagerOpen && target < kStateManagerOpen) step = closeManager();
  if (state_ >= kStateManagerLoaded && target < kStateManagerLoaded) step = unloadManager();
  (void)step;
}

// Devices are appended to out, which is never cleared here, and only when sane_get_devices
// returned GOOD. Null strings become empty strings.
SANE_Status Session::listDevices(std::vector<DeviceInfo>& out) {
  std::lock_guard lock(saneMutex_);
  if (!ensureSane()) return SANE_STATUS_IO_ERROR;
  const SANE_Device** list = nullptr;
  const SANE_Status st = api_->getDevices(&list, SANE_FALSE);
  logf("  SANE sane_get_devices: %s", api_->strstatus(st));
  for (int i = 0; st == SANE_STATUS_GOOD && list && list[i]; ++i) {
    const SANE_Device* d = list[i];
    out.push_back({d->name ? d->name : "", d->vendor ? d->vendor : "", d->model ? d->model : "",
                   d->type ? d->type : ""});
  }
  return st;
}

namespace {

// Only trailing whitespace is removed; leading whitespace stays part of the name.
std::string trimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

}  // namespace

// Lookup order is: a device the directory already knows, then a direct sane_open of the name, then
// a full listing matched with DeviceDirectory::matches.
Status Session::openSourceNamed(const std::string& name) {
  if (const Status why = accepts(Call::OpenSource); failed(why)) return why;
  const std::string key = trimmed(name);
  if (key.empty()) return kNoSourceFailure;
  if (const auto known = directory_.findKnown(key)) return openSource(*known);
  const Status direct = openSource(DeviceDirectory::infoFromName(key));
  // A device that exists but failed (busy, denied, or a driver that hung past
  // its deadline) is not looked for again: that would only fail again, later.
  if (direct.error != kErrNoSource) return direct;
  // Not a device name SANE knows: look the name up among the devices.
  const auto found = directory_.list(directory_.known().has_value());
  for (const auto& d : found.devices)
    if (DeviceDirectory::matches(d, key)) return openSource(d);
  if (found.failed) return kDriverStoppedFailure;
  return kNoSourceFailure;
}

// Holds saneMutex_ across init, open and normaliseDefaults, so the new device is set up before any
// other SANE call. If SANE cannot start, status reports an I/O error.
bool Session::openDevice(const DeviceInfo& info, SANE_Status& status) {
  std::lock_guard lock(saneMutex_);
  if (!ensureSane()) {
    status = SANE_STATUS_IO_ERROR;
    return false;
  }
  SANE_Handle h = nullptr;
  status = api_->open(info.name.c_str(), &h);
  if (status != SANE_STATUS_GOOD) return false;
  device_ = std::make_unique<Device>(*api_, h);
  device_->normaliseDefaults();
  return true;
}

// After a successful open, the source is recorded and the per-source counters reset before the
// state step. lastSourceName_ has its own mutex so it can be read while other calls hold
// saneMutex_.
Status Session::openSource(const DeviceInfo& info) {
  if (const Status why = accepts(Call::OpenSource); failed(why)) return why;
  if (const Status why = openManager(); failed(why)) return why;
  SANE_Status st = SANE_STATUS_GOOD;
  if (!openDevice(info, st)) {
    Status why = saneFailure(st, "sane_open");
    // SANE refuses a name it does not know as an invalid argument.
    if (st == SANE_STATUS_INVAL) why.error = kErrNoSource;
    return why;
  }
  logf("  SANE sane_open: %s", api_->strstatus(st));
  source_ = info;
  {
    std::lock_guard lock(nameMutex_);
    lastSourceName_ = info.sourceName();
  }
  transfersDone_ = 0;
  frameStarted_ = false;
  return stepTo(kStateSourceOpen, Call::OpenSource);
}

Status Session::closeSource() {
  if (const Status why = accepts(Call::CloseSource); failed(why)) return why;
  if (state_ >= kStateSourceEnabled)
    if (const Status why = disable(); failed(why)) return why;
  {
    std::lock_guard lock(saneMutex_);
    device_.reset();  // cancels and closes
  }
  logf("  SANE sane_close");
  return stepTo(kStateManagerOpen, Call::CloseSource);
}

// transfersDone_ restarts here, so xferCount limits the pages of each enable separately.
Status Session::enable() {
  if (const Status why = accepts(Call::Enable); failed(why)) return why;
  transfersDone_ = 0;
  return stepTo(kStateSourceEnabled, Call::Enable);
}

// SANE is cancelled only when a frame was started or a transfer was pending, so a device with
// nothing in progress is not sent a cancel.
Status Session::disable() {
  if (const Status why = accepts(Call::Disable); failed(why)) return why;
  if (frameStarted_ || state_ >= kStateTransferReady) api_->cancel(device_->handle());
  frameStarted_ = false;
  return stepTo(kStateSourceOpen, Call::Disable);
}

bool Session::feederSelected() const {
  if (!device_) return false;
  const auto source = currentSource(*device_);
  return source && source->feeder;
}

// running_ is published under runningMutex_ so that requestCancel can reach progress while
// readImage blocks. frameStarted_ tells readImage whether the sheet was already started after the
// previous page, and jobSerial_ advances only when it was not.
PageResult Session::transfer(TransferProgress& progress, const Destination& to, bool mayContinue) {
  if (const Status why = accepts(Call::StartTransfer); failed(why)) return {why, kSucceeded};
  moveTo(kStateTransferring, Call::StartTransfer);
  if (!frameStarted_) ++jobSerial_;
  logf("  SANE sane_start");
  {
    std::lock_guard lock(runningMutex_);
    running_ = &progress;
  }
  const Status r = readImage(*device_, progress, to, frameStarted_);
  {
    std::lock_guard lock(runningMutex_);
    running_ = nullptr;
  }
  frameStarted_ = false;
  if (r.error != kErrNone) {
    // readImage cancelled the device already; when the driver's process
    // ended, the device went with it.
    if (r.error == kErrDriverStopped)
      dropDevice();
    else
      moveTo(kStateSourceEnabled, Call::PageEnded);
    return {r, kSucceeded};
  }
  ++transfersDone_;
  // For example, with xferCount 3, after the second page 2 < 3 lets the next sheet start, while
  // after the third page it stops. Any negative xferCount means no limit.
  const bool more = mayContinue && feederSelected() && settings.autoFeed &&
                    (settings.xferCount < 0 || transfersDone_ < settings.xferCount);
  SANE_Status next = SANE_STATUS_NO_DOCS;
  // The next sheet is started now, so that an empty feeder is known before
  // the caller asks whether another transfer is ready.
  if (more) next = api_->start(device_->handle());
  PageResult result{r, kSucceeded};
  if (next == SANE_STATUS_GOOD) {
    frameStarted_ = true;
    moveTo(kStateTransferReady, Call::NextSheet);
  } else {
    if (more) logf("  SANE next sheet: %s", api_->strstatus(next));
    api_->cancel(device_->handle());
    moveTo(kStateSourceEnabled, Call::PageEnded);
    // An empty feeder ends a batch normally; anything else (a jam, an open
    // cover) is said, while this page stays delivered.
    if (more && next != SANE_STATUS_NO_DOCS) result.nextSheet = translateSaneStatus(next);
  }
  return result;
}

// Reports 1 when another sheet is ready, because transfer already started it and left the session
// at transfer-ready. In any other accepted state it reports 0.
Result<int32_t> Session::endTransfer() {
  if (const Status why = accepts(Call::EndTransfer); failed(why))
    return Result<int32_t>::failed(0, why);
  if (state_ == kStateTransferring) moveTo(kStateTransferReady, Call::EndTransfer);
  return Result<int32_t>::of(state_ == kStateTransferReady ? 1 : 0);
}

// Cancels any started or pending sheet and goes back to an enabled source, dropping the rest of
// the batch.
Status Session::abortAll() {
  if (const Status why = accepts(Call::AbortAll); failed(why)) return why;
  api_->cancel(device_->handle());
  frameStarted_ = false;
  return stepTo(kStateSourceEnabled, Call::AbortAll);
}

std::string Session::lastSourceName() const {
  std::lock_guard lock(nameMutex_);
  return lastSourceName_;
}

// A second concurrent call is refused at once rather than queued. Setting inCall_ first stops new
// queries, so the wait ends once the queries already running have left.
bool Session::enterCall() {
  std::unique_lock lock(gateMutex_);
  if (inCall_) return false;
  inCall_ = true;
  // Queries end on their own: none waits for a window or for the owner.
  queriesDone_.wait(lock, [this] { return queries_ == 0; });
  return true;
}

void Session::leaveCall() {
  std::lock_guard lock(gateMutex_);
  inCall_ = false;
}

bool Session::enterQuery() {
  std::lock_guard lock(gateMutex_);
  if (inCall_) return false;
  ++queries_;
  return true;
}

// The last query to leave wakes a call waiting in enterCall.
void Session::leaveQuery() {
  std::lock_guard lock(gateMutex_);
  if (--queries_ == 0) queriesDone_.notify_all();
}

// exchange makes interrupt run only for the first cancel of a transfer. Returns false when no
// transfer is running.
bool Session::requestCancel() {
  std::lock_guard lock(runningMutex_);
  if (!running_) return false;
  if (!running_->cancel.exchange(true) && running_->interrupt) running_->interrupt();
  return true;
}

// The listing runs before enumerationMutex_ is taken, so a slow search does not block nextSource.
// The names found are kept even when the search reports a stopped driver.
Status Session::startEnumeration() {
  std::vector<std::string> names;
  const auto found = directory_.list();
  for (const auto& d : found.devices) names.push_back(d.sourceName());
  std::lock_guard lock(enumerationMutex_);
  enumeration_ = std::move(names);
  enumerationAt_ = 0;
  if (found.failed) return kDriverStoppedFailure;
  return enumeration_.empty() ? kNoSourceFailure : kSucceeded;
}

// Once the list is used up it returns kEndOfList and leaves name untouched.
Status Session::nextSource(std::string& name) {
  std::lock_guard lock(enumerationMutex_);
  if (enumerationAt_ >= enumeration_.size()) return kEndOfList;
  name = enumeration_[enumerationAt_++];
  return kSucceeded;
}

}  // namespace eztw
