// SPDX-License-Identifier: MIT
#include "workflows.h"

#include <cmath>

#include "capabilities.h"
#include "dib_table.h"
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

// The remembered source straight by name; when that fails, or none is
// remembered, the first device found.
bool openDefault() {
  Session& s = session();
  if (!s.openManager()) return false;
  const RememberedSource chosen = loadDefaultSource();
  if (!chosen.deviceName.empty() && s.openSourceNamed(chosen.deviceName)) return true;
  const auto found = s.directory().list();
  if (found.devices.empty()) {
    if (found.failed)
      s.recordError(kErrDriverStopped, kCcOperationError);
    else
      s.recordError(kErrNoSource, kCcNoDs);
    return false;
  }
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
constexpr Status kNoMemory{kRcFailure, kCcLowMemory, kErrNoMemory};

}  // namespace

bool uiShown() { return !session().settings.hideUI && ui::available(); }

void reportFailure(int32_t hwnd) {
  Session& s = session();
  if (s.settings.suppressErrors || s.errors.lastError == kErrCancelled) return;
  ui::message(hwnd, std::string("Scanning failed: ") + lastErrorText(s.errors.lastError),
              s.settings.appTitle.get());
}

bool openSource(const char* name) {
  Session& s = session();
  bool ok = false;
  ui::whileWorking([&] { ok = name && *name ? s.openSourceNamed(name) : openDefault(); });
  return ok;
}

bool enableSource(int32_t hwnd) {
  Session& s = session();
  if (!s.enable()) return false;
  if (uiShown() &&
      !ui::sourceDialog(hwnd, *s.device(),
                        s.settings.appTitle.get() + " - " + s.sourceInfo().sourceName())) {
    s.disable();
    s.errors.userClosedSource = true;
    s.recordError(kErrCancelled, kCcSuccess, kRcCancel);
    return false;
  }
  return true;
}

bool transferPage(int32_t hwnd, const Destination& to, bool mayContinue) {
  Session& s = session();
  if (!s.accepts(Call::StartTransfer)) return false;
  Device& d = *s.device();
  to.sink.xdpi = static_cast<int32_t>(std::lround(resolution(d, false)));
  to.sink.ydpi = static_cast<int32_t>(std::lround(resolution(d, true)));
  TransferProgress progress;
  progress.interrupt = [&api = d.api(), h = d.handle()] { api.cancel(h); };
  const bool show = s.settings.indicators && ui::available();
  const Status r = ui::runTransfer(hwnd, show, s.settings.appTitle.get(), progress,
                                   [&] { return s.transfer(progress, to, mayContinue); });
  return r.error == kErrNone;
}

int32_t waitForNativeXfer(int32_t hwnd) {
  DibSink sink;
  if (!transferPage(hwnd, {sink, kNoMemory}, true)) return 0;
  auto dib = sink.take();
  logf("  image %dx%d, %d bits, %d dpi", dib->width(), dib->height(), dib->depth(), dib->xDpi());
  return storeDib(std::move(dib));
}

bool acquireInto(int32_t hwnd, int32_t pixelTypes, const Destination& to) {
  Session& s = session();
  if (!s.accepts(Call::Acquire)) return false;
  const int start = s.state();
  // A call that finds a sheet of its batch pending continues it; any other
  // call begins a batch, which ends back in the state that call found. (A
  // sheet left by the caller's own state loop is the caller's to end.)
  const bool continuing = start == kStateTransferReady;
  if (!continuing || batch.job != s.jobSerial()) batch.home = start;
  bool ok = start >= kStateSourceOpen || openSource(nullptr);
  if (ok && !continuing)
    negotiatePixelTypes(pixelTypes ? pixelTypes : s.settings.pixelTypes.load());
  if (ok && s.state() == kStateSourceOpen) ok = enableSource(hwnd);
  // A one-call acquisition leaves no sheet pending behind it unless asked.
  const bool mayContinue = continuing || s.settings.multiTransfer;
  if (ok) ok = transferPage(hwnd, to, mayContinue);
  // With the next sheet started, the batch stays one SANE job across calls:
  // the source stays ready (state 6) for the next call. Cancelling would end
  // the job, and a real feeder ejects the rest of the stack with it.
  if (ok && s.state() == kStateTransferReady) {
    batch.job = s.jobSerial();
  } else {
    batch.job = -1;
    s.returnTo(batch.home);
  }
  if (ok)
    s.recordSuccess();
  else
    reportFailure(hwnd);
  return ok;
}

std::unique_ptr<Dib> acquireDib(int32_t hwnd, int32_t pixelTypes) {
  DibSink sink;
  if (!acquireInto(hwnd, pixelTypes, {sink, kNoMemory})) return nullptr;
  return sink.take();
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

int32_t acquireToFile(int32_t hwnd, const char* fileName, SaveFormat format) {
  Session& s = session();
  if (!fileName) {
    s.recordError(kErrFile, kCcBadValue);
    return kFileOpenError;
  }
  std::string path = fileName;
  if (path.empty()) {
    if (!ui::available()) {
      s.recordError(kErrFile, kCcBadValue);
      return kFileOpenError;
    }
    auto chosen = ui::askSaveFile(hwnd, formatOf(format), s.settings.appTitle.get());
    if (!chosen) {
      s.recordError(kErrCancelled, kCcSuccess, kRcCancel);
      return kSaveCancelled;
    }
    path = *chosen;
  }
  // The file is opened before scanning: a bad name costs no scan.
  std::vector<char> buffer(std::size_t{1} << 20);
  PendingFile file;
  if (file.open(path) != FileWrite::Done) {
    s.recordError(kErrFile, kCcFileWriteError);
    return kFileOpenError;
  }
  std::setvbuf(file.stream(), buffer.data(), _IOFBF, buffer.size());
  auto sink = makeFileSink(formatOf(format), file.stream(), s.settings.jpegQuality);
  const bool scanned = acquireInto(hwnd, 0, {*sink, kFileRefused});
  sink.reset();
  int32_t rc = kAcquireFailed;
  if (scanned) {
    rc = fileResultOf(file.commit());
    if (rc != kFileOk) s.recordError(kErrFile, kCcFileWriteError);
  } else if (s.errors.lastError == kErrFile) {
    rc = kFileWriteError;
  }
  logf("  file %s: %d", path.c_str(), rc);
  return rc;
}

bool acquireToClipboard(int32_t hwnd, int32_t pixelTypes) {
  auto dib = acquireDib(hwnd, pixelTypes);
  return dib && ui::putOnClipboard(*dib);
}

bool selectSourceInteractive(int32_t hwnd) {
  Session& s = session();
  if (!ui::available()) {
    // Nobody to ask: the default stays, if there is one.
    DeviceInfo current;
    const LastError found = s.directory().defaultSource(current);
    if (found == kErrNone) return true;
    s.recordError(found, found == kErrNoSource ? kCcNoDs : kCcOperationError);
    return false;
  }
  const RememberedSource remembered = loadDefaultSource();
  const auto chosen = ui::selectSource(hwnd, s, remembered.deviceName, s.settings.appTitle.get());
  if (!chosen) {
    const auto known = s.directory().known();
    if (known && known->empty())
      s.recordError(kErrNoSource, kCcNoDs);
    else
      s.recordError(kErrCancelled, kCcSuccess, kRcCancel);
    return false;
  }
  s.directory().setDefaultSource(*chosen);
  return true;
}

bool startSourceList() {
  bool ok = false;
  ui::whileWorking([&] { ok = session().startEnumeration(); });
  return ok;
}

bool defaultSourceName(std::string& out) {
  DeviceInfo info;
  LastError found = kErrNone;
  ui::whileWorking([&] { found = session().directory().defaultSource(info); });
  out = found == kErrNone ? info.sourceName() : std::string();
  if (found != kErrNone)
    session().recordError(found, found == kErrNoSource ? kCcNoDs : kCcOperationError);
  return found == kErrNone;
}

}  // namespace eztw
