// SPDX-License-Identifier: MIT
// Shared by the export files: the visibility of the 129 names, a guard
// that keeps every exception inside the library, and the gate that lets one
// call at a time change the session.
#pragma once

#include <eztw32_abi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "error_state.h"
#include "file_result.h"
#include "log.h"
#include "result.h"
#include "session.h"

#define EZ_API extern "C" __attribute__((visibility("default")))

namespace eztw {

using Reply = Result<int32_t>;

inline void recordFailure(const char* name, const Status& why) {
  logf("%s: error %d (%s), condition %d", name, why.error, lastErrorText(why.error), why.condition);
  record(why);
}

// An export's body returns either its plain value, when it cannot fail, or
// a Reply that carries its failure.
template <typename Fn>
Reply replyOf(Fn& fn) {
  if constexpr (std::is_same_v<std::invoke_result_t<Fn&>, Reply>)
    return fn();
  else
    return Reply::of(fn());
}

// A step that succeeds or fails as 1 or 0, with its failure.
inline Reply flagReply(const Status& why) {
  return why.error == kErrNone ? Reply::of(1) : Reply::failed(0, why);
}

// A step that reached the source manager or a device: its success clears
// the result and condition codes.
inline Reply reachedReply(const Status& why) {
  return why.error == kErrNone ? Reply::noting(1, kSucceeded) : Reply::failed(0, why);
}

// Runs one export: logs its name and result, records its failure (or what
// its success notes), turns an exception into the export's failure value.
template <typename Fn>
int32_t guarded(const char* name, int32_t fallback, Fn&& fn) noexcept {
  Reply reply = Reply::failed(fallback, kInternalFailure);
  try {
    reply = replyOf(fn);
  } catch (const std::bad_alloc&) {
    logf("%s: out of memory", name);
    reply.failure = kNoMemoryFailure;
  } catch (...) {
    logf("%s: internal error", name);
  }
  if (!reply.ok())
    recordFailure(name, reply.failure);
  else if (reply.onSuccess)
    record(*reply.onSuccess);
  logf("%s -> %d", name, reply.value);
  return reply.value;
}

// Runs one export that changes the session (opens, closes, acquires,
// changes settings). While another call is inside the library (a
// transfer, a search, a dialog: re-entered from the event loop it serves,
// or from another thread), it does nothing and fails with a sequence error.
template <typename Fn>
int32_t exclusive(const char* name, int32_t fallback, Fn&& fn) noexcept {
  return guarded(name, fallback, [&]() -> Reply {
    Session& s = Session::instance();
    if (!s.enterCall()) {
      logf("%s: refused, another call is in progress", name);
      return Reply::failed(fallback, kSequenceFailure);
    }
    struct Leave {
      ~Leave() { Session::instance().leaveCall(); }
    } leave;
    return replyOf(fn);
  });
}

// Runs one export that reads the open device without changing the session.
// While a call holds the session it does nothing and fails with a sequence
// error; a call that wants the session waits until the query has ended.
template <typename Fn>
int32_t query(const char* name, int32_t fallback, Fn&& fn) noexcept {
  return guarded(name, fallback, [&]() -> Reply {
    Session& s = Session::instance();
    if (!s.enterQuery()) {
      logf("%s: refused, another call is in progress", name);
      return Reply::failed(fallback, kSequenceFailure);
    }
    struct Leave {
      ~Leave() { Session::instance().leaveQuery(); }
    } leave;
    return replyOf(fn);
  });
}

// Copies a text into a caller's buffer of the given size, zero-terminated.
inline void copyOut(char* buffer, std::size_t size, const std::string& text) {
  if (!buffer || size == 0) return;
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// A file result code (kFileOk, or one of the negative codes) with the failure
// it stands for.
inline Reply fileReply(int32_t code) {
  switch (code) {
    case kFileOk:
      return Reply::of(code);
    case kSaveCancelled:
      return Reply::failed(code, kCancelledByUser);
    case kBadDib:
      return Reply::failed(code, kBadHandleFailure);
    default:
      return Reply::failed(code, kFileFailure);
  }
}

// Loads a BMP or JPEG file into the DIB table: its handle, or 0 and why.
Reply loadDibFile(const char* path);

// Source names travel in buffers of 256 bytes.
inline constexpr std::size_t kNameBuffer = 256;

}  // namespace eztw
