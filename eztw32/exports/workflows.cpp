// SPDX-License-Identifier: MIT
#include "workflows.h"

#include <cmath>
#include <memory>

#include "capabilities.h"
#include "dib_table.h"
#include "error_state.h"
#include "gui.h"
#include "image_file.h"
#include "log.h"
#include "settings.h"

namespace eztw {

namespace {

Session& session() { return Session::instance(); }

// A feeder batch taken one call per page: the state its first call found,
// and the SANE job whose next sheet a call left started.
struct Batch {
  int home = kStateNothing;
  int job = -1;
} batch;

// What the device directory's answer means for the caller: no such device,
// or a search that failed.
Status directoryFailure(LastError found) {
  if (found == kErrNone) return kSucceeded;
  return {kRcFailure, found == kErrNoSource ? kCcNoDs : kCcOperationError, found};
}

// The remembered source straight by name; when that fails, or none is
// remembered, the first device found.
Status openDefault() {
  Session& s = session();
  if (const Status why = s.openManager(); failed(why)) return why;
  const RememberedSource chosen = loadDefaultSource();
  if (!chosen.deviceName.empty() && !failed(s.openSourceNamed(chosen.deviceName)))
    return kSucceeded;
  const auto found = s.directory().list();
  if (found.devices.empty())
    return directoryFailure(found.failed ? kErrDriverStopped : kErrNoSource);
  return s.openSource(found.devices.front());
}

// Applies the allowed pixel types: keeps the current one when it is allowed.
void negotiatePixelTypes(int32_t mask) {
  Device* d = session().device();
  if (!d || mask <= 0) return;
  const auto current = pixelType(*d);
  if (current && (mask & (1 << *current))) return;
  for (int t = kPtBw; t <= kPtRgb; ++t)
    if ((mask & (1 << t)) && setPixelType(*d, t)) return;
}

FileFormat formatOf(SaveFormat code) {
  return code == kSaveJfif ? FileFormat::Jpeg : FileFormat::Bmp;
}

constexpr Status kFileRefused{kRcFailure, kCcFileWriteError, kErrFile};
constexpr Status kFileNameRefused{kRcFailure, kCcBadValue, kErrFile};

// A scanned image into the image table: its handle, or 0 when the table
// has no room left for it.
Result<int32_t> stored(std::unique_ptr<Dib> dib) {
  const int32_t h = storeDib(std::move(dib));
  return h ? Result<int32_t>::of(h) : Result<int32_t>::failed(0, kNoMemoryFailure);
}

// What a one-call acquisition that delivered its page records: the result
// and condition codes clear, and a next sheet that jammed as the last error.
Status acquired(const PageResult& r) { return {kRcSuccess, kCcSuccess, r.nextSheet.error}; }

}  // namespace

bool uiShown() { return !session().settings.hideUI && ui::available(); }

void reportFailure(int32_t hwnd, const Status& why) {
  Session& s = session();
  if (s.settings.suppressErrors || why.error == kErrCancelled || why.error == kErrNone) return;
  ui::message(hwnd, std::string("Scanning failed: ") + lastErrorText(why.error),
              s.settings.appTitle.get());
}

Status openSource(const char* name) {
  Session& s = session();
  Status why = kSucceeded;
  ui::whileWorking([&] { why = name && *name ? s.openSourceNamed(name) : openDefault(); });
  return why;
}

Status enableSource(int32_t hwnd) {
  Session& s = session();
  if (const Status why = s.enable(); failed(why)) return why;
  errorState().userClosedSource = false;
  if (uiShown() &&
      !ui::sourceDialog(hwnd, *s.device(),
                        s.settings.appTitle.get() + " - " + s.sourceInfo().sourceName())) {
    // Enabled just now, the source accepts being disabled.
    (void)s.disable();
    errorState().userClosedSource = true;
    return kCancelledByUser;
  }
  return kSucceeded;
}

PageResult transferPage(int32_t hwnd, const Destination& to, bool mayContinue) {
  Session& s = session();
  if (const Status why = s.accepts(Call::StartTransfer); failed(why)) return {why, kSucceeded};
  Device& d = *s.device();
  // In a batch the next sheet's frame is already under way here; the engine
  // answers the reads a driver refuses meanwhile with the frame's settings.
  to.sink.xdpi = static_cast<int32_t>(std::lround(resolution(d, false)));
  to.sink.ydpi = static_cast<int32_t>(std::lround(resolution(d, true)));
  TransferProgress progress;
  progress.interrupt = [&api = d.api(), h = d.handle()] { api.cancel(h); };
  const bool show = s.settings.indicators && ui::available();
  Status nextSheet = kSucceeded;
  const Status page = ui::runTransfer(hwnd, show, s.settings.appTitle.get(), progress, [&] {
    const PageResult r = s.transfer(progress, to, mayContinue);
    nextSheet = r.nextSheet;
    return r.page;
  });
  if (page.error == kErrCancelled) errorState().userClosedSource = true;
  return {page, nextSheet};
}

Result<int32_t> waitForNativeXfer(int32_t hwnd) {
  DibSink sink;
  const PageResult r = transferPage(hwnd, {sink, kNoMemoryFailure}, true);
  if (failed(r.page)) return Result<int32_t>::failed(0, r.page);
  auto dib = sink.take();
  logf("  image %dx%d, %d bits, %d dpi", dib->width(), dib->height(), dib->depth(), dib->xDpi());
  Result<int32_t> handle = stored(std::move(dib));
  // The page is in: the codes say so, or say why the next sheet did not start.
  handle.onSuccess = Status{kRcSuccess, r.nextSheet.condition, r.nextSheet.error};
  return handle;
}

PageResult acquireInto(int32_t hwnd, int32_t pixelTypes, const Destination& to) {
  Session& s = session();
  if (const Status why = s.accepts(Call::Acquire); failed(why)) return {why, kSucceeded};
  const int start = s.state();
  // A call that finds a sheet of its batch pending continues it; any other
  // call begins a batch, which ends back in the state that call found. (A
  // sheet left by the caller's own state loop is the caller's to end.)
  const bool continuing = start == kStateTransferReady;
  if (!continuing || batch.job != s.jobSerial()) batch.home = start;
  Status why = start >= kStateSourceOpen ? kSucceeded : openSource(nullptr);
  if (!failed(why) && !continuing)
    negotiatePixelTypes(pixelTypes ? pixelTypes : s.settings.pixelTypes.load());
  if (!failed(why) && s.state() == kStateSourceOpen) why = enableSource(hwnd);
  // A one-call acquisition leaves no sheet pending behind it unless asked.
  const bool mayContinue = continuing || s.settings.multiTransfer;
  Status nextSheet = kSucceeded;
  if (!failed(why)) {
    const PageResult r = transferPage(hwnd, to, mayContinue);
    why = r.page;
    nextSheet = r.nextSheet;
  }
  // With the next sheet started, the batch stays one SANE job across calls:
  // the source stays ready (state 6) for the next call. Cancelling would end
  // the job, and a real feeder ejects the rest of the stack with it.
  if (!failed(why) && s.state() == kStateTransferReady) {
    batch.job = s.jobSerial();
  } else {
    batch.job = -1;
    s.returnTo(batch.home);
  }
  if (failed(why)) {
    reportFailure(hwnd, why);
    return {why, kSucceeded};
  }
  return {kSucceeded, nextSheet};
}

Result<int32_t> acquireDib(int32_t hwnd, int32_t pixelTypes) {
  DibSink sink;
  const PageResult r = acquireInto(hwnd, pixelTypes, {sink, kNoMemoryFailure});
  if (failed(r.page)) return Result<int32_t>::failed(0, r.page);
  Result<int32_t> handle = stored(sink.take());
  handle.onSuccess = acquired(r);
  return handle;
}

int32_t writeDibFile(int32_t hwnd, const Dib& dib, const char* fileName, SaveFormat format) {
  if (!fileName) return kFileOpenError;
  std::string path = fileName;
  if (path.empty()) {
    if (!ui::available()) return kFileOpenError;
    auto chosen = ui::askSaveFile(hwnd, formatOf(format), session().settings.appTitle.get());
    if (!chosen) return kSaveCancelled;
    path = *chosen;
  }
  return fileResultOf(
      writeImageFile(dib, path.c_str(), formatOf(format), session().settings.jpegQuality));
}

Result<int32_t> acquireToFile(int32_t hwnd, const char* fileName, SaveFormat format) {
  using R = Result<int32_t>;
  Session& s = session();
  if (!fileName) return R::failed(kFileOpenError, kFileNameRefused);
  std::string path = fileName;
  if (path.empty()) {
    if (!ui::available()) return R::failed(kFileOpenError, kFileNameRefused);
    auto chosen = ui::askSaveFile(hwnd, formatOf(format), s.settings.appTitle.get());
    if (!chosen) return R::failed(kSaveCancelled, kCancelledByUser);
    path = *chosen;
  }
  // The file is opened before scanning: a bad name costs no scan.
  // Left uninitialised: a small page touches only the part it fills.
  const auto buffer = std::make_unique_for_overwrite<char[]>(kFileBufferBytes);
  PendingFile file;
  if (file.open(path) != FileWrite::Done) return R::failed(kFileOpenError, kFileRefused);
  std::setvbuf(file.stream(), buffer.get(), _IOFBF, kFileBufferBytes);
  auto sink = makeFileSink(formatOf(format), file.stream(), s.settings.jpegQuality);
  const PageResult page = acquireInto(hwnd, 0, {*sink, kFileRefused});
  const Status why = page.page;
  sink.reset();
  R result = R::failed(kAcquireFailed, why);
  if (!failed(why)) {
    const int32_t rc = fileResultOf(file.commit());
    result = rc == kFileOk ? R::noting(rc, acquired(page)) : R::failed(rc, kFileRefused);
  } else if (why.error == kErrFile) {
    result.value = kFileWriteError;
  }
  logf("  file %s: %d", path.c_str(), result.value);
  return result;
}

Result<int32_t> acquireToClipboard(int32_t hwnd, int32_t pixelTypes) {
  using R = Result<int32_t>;
  DibSink sink;
  const PageResult r = acquireInto(hwnd, pixelTypes, {sink, kNoMemoryFailure});
  if (failed(r.page)) return R::failed(0, r.page);
  return ui::putOnClipboard(*sink.take()) ? R::noting(1, acquired(r))
                                          : R::failed(0, kInternalFailure);
}

Status selectSourceInteractive(int32_t hwnd) {
  Session& s = session();
  if (!ui::available()) {
    // Nobody to ask: the default stays, if there is one.
    DeviceInfo current;
    return directoryFailure(s.directory().defaultSource(current));
  }
  const RememberedSource remembered = loadDefaultSource();
  const auto chosen = ui::selectSource(hwnd, s, remembered.deviceName, s.settings.appTitle.get());
  if (!chosen) {
    const auto known = s.directory().known();
    return known && known->empty() ? kNoSourceFailure : kCancelledByUser;
  }
  s.directory().setDefaultSource(*chosen);
  return kSucceeded;
}

Status startSourceList() {
  Status why = kSucceeded;
  ui::whileWorking([&] { why = session().startEnumeration(); });
  return why;
}

Status defaultSourceName(std::string& out) {
  DeviceInfo info;
  LastError found = kErrNone;
  ui::whileWorking([&] { found = session().directory().defaultSource(info); });
  out = found == kErrNone ? info.sourceName() : std::string();
  return directoryFailure(found);
}

}  // namespace eztw
