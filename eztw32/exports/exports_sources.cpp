// SPDX-License-Identifier: MIT
// Source manager, sources and transfer control.
#include "dib_table.h"
#include "exports.h"
#include "gui.h"
#include "session.h"
#include "workflows.h"

using namespace eztw;

namespace {
Session& session() { return Session::instance(); }

// Disabling or closing a device may wait on its driver: the host's windows
// stay painted meanwhile.
Reply closing(Status (Session::*step)()) {
  // The step runs through ui::whileWorking, which calls it directly when no GUI can be shown.
  // flagReply then turns its Status into the reply.
  Status why = kSucceeded;
  ui::whileWorking([&] { why = (session().*step)(); });
  return flagReply(why);
}
}  // namespace

EZ_API int32_t TWAIN_SelectImageSource(int32_t hwnd) {
  return exclusive("TWAIN_SelectImageSource", 0,
                   [&] { return flagReply(selectSourceInteractive(hwnd)); });
}

EZ_API int32_t TWAIN_GetSourceName(char* cName) {
  return guarded("TWAIN_GetSourceName", 0, [&] {
    const std::string name = session().lastSourceName();
    // The name is copied out even when it is empty. An empty name then fails with no-source.
    copyOut(cName, kNameBuffer, name);
    return name.empty() ? Reply::failed(0, kNoSourceFailure) : Reply::of(1);
  });
}

EZ_API int32_t TWAIN_SourceName(char* cName) { return TWAIN_GetSourceName(cName); }

EZ_API int32_t TWAIN_GetDefaultSourceName(char* cName) {
  return exclusive("TWAIN_GetDefaultSourceName", 0, [&] {
    std::string name;
    const Status why = defaultSourceName(name);
    // The name is copied out whether or not the search succeeded; defaultSourceName leaves it
    // empty on failure.
    copyOut(cName, kNameBuffer, name);
    return flagReply(why);
  });
}

EZ_API int32_t TWAIN_OpenSource(const char* cSourceName) {
  // A null or empty name opens the default source instead of a named one.
  return exclusive("TWAIN_OpenSource", 0, [&] { return reachedReply(openSource(cSourceName)); });
}

EZ_API int32_t TWAIN_OpenDefaultSource(void) {
  return exclusive("TWAIN_OpenDefaultSource", 0, [] { return reachedReply(openSource(nullptr)); });
}

EZ_API int32_t TWAIN_GetSourceList(void) {
  // This starts the enumeration. The names are then read one at a time through
  // TWAIN_GetNextSourceName.
  return exclusive("TWAIN_GetSourceList", 0, [] { return flagReply(startSourceList()); });
}

EZ_API int32_t TWAIN_GetNextSourceName(char* cName) {
  return guarded("TWAIN_GetNextSourceName", 0, [&] {
    std::string name;
    const Status why = session().nextSource(name);
    copyOut(cName, kNameBuffer, name);
    // Past the last name: 0, with the end-of-list result.
    return why.result == kRcSuccess ? Reply::of(1) : Reply::noting(0, why);
  });
}

EZ_API int32_t TWAIN_LoadSourceManager(void) {
  return exclusive("TWAIN_LoadSourceManager", 0, [] { return flagReply(session().loadManager()); });
}

EZ_API int32_t TWAIN_OpenSourceManager(int32_t hwnd) {
  return exclusive("TWAIN_OpenSourceManager", 0, [&] {
    (void)hwnd;
    return reachedReply(session().openManager());
  });
}

EZ_API int32_t TWAIN_EnableSource(int32_t hwnd) {
  return exclusive("TWAIN_EnableSource", 0, [&] { return flagReply(enableSource(hwnd)); });
}

// Mid-transfer, disabling and aborting are requests to cancel: the transfer
// ends as cancelled and delivers nothing.
namespace {
template <typename Fn>
int32_t stopOrCancel(const char* name, Fn&& fn) {
  return guarded(name, 0, [&]() -> int32_t {
    // When requestCancel reports a running transfer, the call returns 1 at once and skips
    // exclusive. Otherwise fn runs under exclusive like any other call.
    if (session().requestCancel()) {
      logf("%s: cancelling the running transfer", name);
      return 1;
    }
    return exclusive(name, 0, fn);
  });
}
}  // namespace

EZ_API int32_t TWAIN_DisableSource(void) {
  return stopOrCancel("TWAIN_DisableSource", [] { return closing(&Session::disable); });
}

EZ_API int32_t TWAIN_CloseSource(void) {
  // Unlike disabling, closing has no cancel path: it always goes through exclusive.
  return exclusive("TWAIN_CloseSource", 0, [] { return closing(&Session::closeSource); });
}

EZ_API int32_t TWAIN_CloseSourceManager(int32_t hwnd) {
  return exclusive("TWAIN_CloseSourceManager", 0, [&] {
    (void)hwnd;
    return closing(&Session::closeManager);
  });
}

EZ_API int32_t TWAIN_WaitForNativeXfer(int32_t hwnd) {
  return exclusive("TWAIN_WaitForNativeXfer", 0, [&] { return waitForNativeXfer(hwnd); });
}

// Read directly from the session, outside guarded.
EZ_API int32_t TWAIN_IsTransferReady(void) { return session().transferReady() ? 1 : 0; }

// Transfers run synchronously inside the acquisition calls, so the loop has
// nothing left to wait for: it reports whether the source is still enabled.
EZ_API int32_t TWAIN_ModalEventLoop(void) {
  // Returns 1 while the session is at kStateSourceEnabled or beyond, and 0 below it.
  return guarded("TWAIN_ModalEventLoop", 0,
                 [] { return session().state() >= kStateSourceEnabled ? 1 : 0; });
}

EZ_API int32_t TWAIN_EndXfer(void) {
  // endTransfer's result is returned as is.
  return exclusive("TWAIN_EndXfer", 0, [] { return session().endTransfer(); });
}

EZ_API int32_t TWAIN_AbortAllPendingXfers(void) {
  return stopOrCancel("TWAIN_AbortAllPendingXfers", [] { return flagReply(session().abortAll()); });
}

EZ_API int32_t TWAIN_NegotiateXferCount(int32_t nXfers) {
  return exclusive("TWAIN_NegotiateXferCount", 0, [&] {
    // Only -1 or a positive count is accepted. For example, 3 returns 1, while 0 or -5 returns 0
    // with a bad-value error.
    if (nXfers == 0 || nXfers < -1) return Reply::failed(0, kBadValueFailure);
    session().setTransferCount(nXfers);
    return Reply::of(1);
  });
}

EZ_API int32_t TWAIN_NegotiatePixelTypes(int32_t nPixTypes) {
  return exclusive("TWAIN_NegotiatePixelTypes", 0, [&] {
    // Only bits 0 to 2 may be set. For example, 5 (BW and RGB) is stored and 8 is refused. A mask
    // of 0 is stored too, and the acquisition code then leaves the pixel type alone.
    if (nPixTypes < 0 || (nPixTypes & ~7))  // only BW, grey and RGB exist here
      return Reply::failed(0, kBadValueFailure);
    session().settings.pixelTypes = nPixTypes;
    return Reply::of(1);
  });
}

EZ_API int32_t TWAIN_UnloadSourceManager(void) {
  // Unloading uses the same closing path as the other shutdown steps, so the host's windows stay
  // painted while it waits.
  return exclusive("TWAIN_UnloadSourceManager", 0, [] { return closing(&Session::unloadManager); });
}
