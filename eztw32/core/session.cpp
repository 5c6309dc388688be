// SPDX-License-Identifier: MIT
#include "session.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cctype>

#include "backend_search.h"
#include "log.h"
#include "settings.h"

namespace eztw {

Session& Session::instance() {
  static Session s;
  return s;
}

Session::Session() : api_(&engineSane()) { useApi(*api_); }

Session::~Session() {
  directory_.useSearcher(nullptr, false);
  std::lock_guard lock(saneMutex_);
  device_.reset();
  endSane();
}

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

bool Session::ensureSane() {
  if (saneStarted_) return true;
  SANE_Int version = 0;
  const SANE_Status st = api_->init(&version, nullptr);
  logf("  SANE sane_init: %s", api_->strstatus(st));
  saneStarted_ = st == SANE_STATUS_GOOD;
  return saneStarted_;
}

void Session::endSane() {
  if (!saneStarted_) return;
  api_->exit();
  saneStarted_ = false;
}

void Session::recordSuccess() { errors.result = kRcSuccess, errors.condition = kCcSuccess; }

void Session::record(const Status& s) {
  errors.result = s.result;
  errors.condition = s.condition;
  if (s.error != kErrNone) errors.lastError = s.error;
}

bool Session::accepts(Call call) {
  if (eztw::accepts(state_, call)) return true;
  logf("  %s refused in state %s", callName(call), stateName(state_));
  recordError(kErrSequence, kCcSeqError);
  return false;
}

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

void Session::dropDevice() {
  {
    std::lock_guard lock(saneMutex_);
    device_.reset();
  }
  frameStarted_ = false;
  moveTo(kStateManagerOpen, Call::DriverStopped);
}

void Session::recordSane(SANE_Status status, const char* what) {
  logf("  SANE %s: %s", what, api_->strstatus(status));
  record(translateSaneStatus(status));
}

void Session::recordError(LastError error, ConditionCode condition, ResultCode result) {
  logf("  error %d (%s), condition %d", error, lastErrorText(error), condition);
  errors.result = result;
  errors.condition = condition;
  errors.lastError = error;
}

bool Session::managerAvailable() {
  if (state_ >= kStateManagerLoaded || saneStarted_) return true;
  std::lock_guard lock(saneMutex_);
  return ensureSane();
}

bool Session::loadManager() {
  if (state_ >= kStateManagerLoaded) return true;  // loaded already
  bool ok;
  {
    std::lock_guard lock(saneMutex_);
    ok = ensureSane();
  }
  if (!ok) {
    recordError(kErrNoSource, kCcBummer);
    return false;
  }
  return moveTo(kStateManagerLoaded, Call::LoadManager);
}

bool Session::openManager() {
  if (state_ < kStateManagerLoaded && !loadManager()) return false;
  if (state_ == kStateManagerLoaded) moveTo(kStateManagerOpen, Call::OpenManager);
  recordSuccess();
  return true;
}

bool Session::closeManager() {
  if (!accepts(Call::CloseManager)) return false;
  if (state_ >= kStateSourceOpen) closeSource();
  return moveTo(kStateManagerLoaded, Call::CloseManager);
}

bool Session::unloadManager() {
  if (state_ >= kStateManagerOpen) closeManager();
  if (state_ == kStateManagerLoaded) moveTo(kStateNothing, Call::UnloadManager);
  return true;
}

void Session::returnTo(int target) {
  if (state_ >= kStateSourceEnabled && target < kStateSourceEnabled) disable();
  if (state_ >= kStateSourceOpen && target < kStateSourceOpen) closeSource();
  if (state_ >= kStateManagerOpen && target < kStateManagerOpen) closeManager();
  if (state_ >= kStateManagerLoaded && target < kStateManagerLoaded) unloadManager();
}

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

std::string trimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

}  // namespace

bool Session::openSourceNamed(const std::string& name) {
  if (!accepts(Call::OpenSource)) return false;
  const std::string key = trimmed(name);
  if (key.empty()) {
    recordError(kErrNoSource, kCcNoDs);
    return false;
  }
  if (const auto known = directory_.findKnown(key)) return openSource(*known);
  if (openSource(DeviceDirectory::infoFromName(key))) return true;
  // A device that exists but failed (busy, denied, or a driver that hung past
  // its deadline) is not looked for again: that would only fail again, later.
  if (errors.lastError != kErrNoSource) return false;
  // Not a device name SANE knows: look the name up among the devices.
  const auto found = directory_.list(directory_.known().has_value());
  for (const auto& d : found.devices)
    if (DeviceDirectory::matches(d, key)) return openSource(d);
  if (found.failed)
    recordError(kErrDriverStopped, kCcOperationError);
  else
    recordError(kErrNoSource, kCcNoDs);
  return false;
}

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

bool Session::openSource(const DeviceInfo& info) {
  if (!accepts(Call::OpenSource)) return false;
  if (!openManager()) return false;
  SANE_Status st = SANE_STATUS_GOOD;
  const bool opened = openDevice(info, st);
  recordSane(st, "sane_open");
  if (!opened) {
    if (st == SANE_STATUS_INVAL) errors.lastError = kErrNoSource;
    return false;
  }
  source_ = info;
  {
    std::lock_guard lock(nameMutex_);
    lastSourceName_ = info.sourceName();
  }
  transfersDone_ = 0;
  frameStarted_ = false;
  return moveTo(kStateSourceOpen, Call::OpenSource);
}

bool Session::closeSource() {
  if (!accepts(Call::CloseSource)) return false;
  if (state_ >= kStateSourceEnabled) disable();
  {
    std::lock_guard lock(saneMutex_);
    device_.reset();  // cancels and closes
  }
  logf("  SANE sane_close");
  return moveTo(kStateManagerOpen, Call::CloseSource);
}

bool Session::enable() {
  if (!accepts(Call::Enable)) return false;
  transfersDone_ = 0;
  errors.userClosedSource = false;
  return moveTo(kStateSourceEnabled, Call::Enable);
}

bool Session::disable() {
  if (!accepts(Call::Disable)) return false;
  if (frameStarted_ || state_ >= kStateTransferReady) api_->cancel(device_->handle());
  frameStarted_ = false;
  return moveTo(kStateSourceOpen, Call::Disable);
}

bool Session::feederSelected() const {
  if (!device_) return false;
  const auto source = currentSource(*device_);
  return source && source->feeder;
}

Status Session::transfer(TransferProgress& progress, const Destination& to, bool mayContinue) {
  if (!accepts(Call::StartTransfer)) return {kRcFailure, kCcSeqError, kErrSequence};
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
    record(r);
    if (r.error == kErrCancelled) errors.userClosedSource = true;
    return r;
  }
  ++transfersDone_;
  const bool more = mayContinue && feederSelected() && settings.autoFeed &&
                    (settings.xferCount < 0 || transfersDone_ < settings.xferCount);
  SANE_Status next = SANE_STATUS_NO_DOCS;
  // The next sheet is started now, so that an empty feeder is known before
  // the caller asks whether another transfer is ready.
  if (more) next = api_->start(device_->handle());
  recordSuccess();
  if (next == SANE_STATUS_GOOD) {
    frameStarted_ = true;
    moveTo(kStateTransferReady, Call::NextSheet);
  } else {
    if (more) logf("  SANE next sheet: %s", api_->strstatus(next));
    api_->cancel(device_->handle());
    moveTo(kStateSourceEnabled, Call::PageEnded);
    // An empty feeder ends a batch normally; anything else (a jam, an open
    // cover) is said, while this page stays delivered.
    if (more && next != SANE_STATUS_NO_DOCS) {
      const Status why = translateSaneStatus(next);
      errors.condition = why.condition;
      errors.lastError = why.error;
    }
  }
  return r;
}

int Session::endTransfer() {
  if (!accepts(Call::EndTransfer)) return 0;
  if (state_ == kStateTransferring) moveTo(kStateTransferReady, Call::EndTransfer);
  return state_ == kStateTransferReady ? 1 : 0;
}

bool Session::abortAll() {
  if (!accepts(Call::AbortAll)) return false;
  api_->cancel(device_->handle());
  frameStarted_ = false;
  return moveTo(kStateSourceEnabled, Call::AbortAll);
}

std::string Session::lastSourceName() const {
  std::lock_guard lock(nameMutex_);
  return lastSourceName_;
}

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

void Session::leaveQuery() {
  std::lock_guard lock(gateMutex_);
  if (--queries_ == 0) queriesDone_.notify_all();
}

bool Session::requestCancel() {
  std::lock_guard lock(runningMutex_);
  if (!running_) return false;
  if (!running_->cancel.exchange(true) && running_->interrupt) running_->interrupt();
  return true;
}

bool Session::startEnumeration() {
  std::vector<std::string> names;
  const auto found = directory_.list();
  for (const auto& d : found.devices) names.push_back(d.sourceName());
  std::lock_guard lock(enumerationMutex_);
  enumeration_ = std::move(names);
  enumerationAt_ = 0;
  if (found.failed) {
    recordError(kErrDriverStopped, kCcOperationError);
    return false;
  }
  if (enumeration_.empty()) recordError(kErrNoSource, kCcNoDs);
  return !enumeration_.empty();
}

bool Session::nextSource(std::string& name) {
  std::lock_guard lock(enumerationMutex_);
  if (enumerationAt_ >= enumeration_.size()) {
    errors.result = kRcEndOfList;
    return false;
  }
  name = enumeration_[enumerationAt_++];
  return true;
}

}  // namespace eztw
